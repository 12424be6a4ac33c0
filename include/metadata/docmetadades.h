// The older per-layer documentation headers (".doc" per raster band, ".dvt"/".dva"/".dvn"/".dvp"/".dvc" per
// vector layer) made from a metadata record, written beside the data, and the record made back from them.
#pragma once

#include <cstdint>

#include "metadata/docdvc.h"
#include "metadata/metadades.h"
#include "metadata/catgoria.h"

struct BD_TAULA;
struct LLINATGE;
struct DESCRIPCIO_BANDA;
struct CAMP_BDXP;

// Result bits of EscriuDocsDesDeMetadades.
#define ESCRIU_DOC_SENSE_DADES 6
#define ESCRIU_DOC_ERROR_TAULA 8
#define ESCRIU_DOC_ERROR_ESCRIPTURA 0x100

// One DOC_RASTER per band (one when the record has no band table); null after message 264.
DOC_RASTER *CreaDocRasterDesDeMetadades(const METADADES_CAPA *md, const char *rel);
// The layer's DOC_VECTOR, or null after a message (10 for a REL name that shows no kind letter).
DOC_VECTOR *CreaDocVectorDesDeMetadades(const METADADES_CAPA *md, const char *rel);
// By the record's kind letter: "I" the array of CreaDocRasterDesDeMetadades (*n bands), any other the
// DOC_VECTOR (*n = 1). Null on failure. *lletra gets the kind letter.
void *ConverteixMetadadesADoc(const METADADES_CAPA *md, const char *rel, uint32_t *n, char *lletra);
void AlliberaDocsDeMetadades(void *docs, uint32_t n, char lletra);
// Appends to a header's comment lines the comment text, line by line, and for each process of the lineage
// with a command line and a dated period its topology line (when it has parameters), the "Command" line of
// its period and its command line (cut to 254 characters, ending "..."). 0; 1 out of memory (message 264).
int AfegeixLlinatgeADocVector(char **comentaris, const char *comentari, const LLINATGE *llinatge);
// Writes the headers (docs, or built here when null) beside the data: all of them or none (a failure at a
// band puts the headers written before it back as they were). 0, or the bits above.
int EscriuDocsDesDeMetadades(const char *rel, const METADADES_CAPA *md, void *docs, int flags);

// A header's resolution and positional error given to a band of a record whose system is cartographic or
// local (for any other system nothing changes). False when such a record's resolution does not read as a
// number: the band's resolution is then left as it was.
bool ResolucioIErrorBanda(const METADADES_CAPA *md, DESCRIPCIO_BANDA *b, const char *resolucio, const char *error);

// A raster record from the headers of its n bands (band file names of 260 bytes each, or null); null after
// a message. Flag bit 1: the record only, without bands.
METADADES_CAPA *CreaMetadadesDeDocRaster(DOC_RASTER *docs, const char (*noms)[260], uint32_t n, const char *separador,
                                         const char *organisme, int flags);
// A vector record from its documentation header, for the kind letter ("T", "A", "N", "P", or "V" for a text
// vector file, whose letter then follows the header's object type); fitxer is the data file or null. Null after
// a message (508 for "I"). Flag bit 1: no band table for "V".
METADADES_CAPA *CreaMetadadesVector(DOC_VECTOR *doc, char lletra, const char *fitxer, const char *separador,
                                    const char *organisme, int flags);
// The metadata of a layer without a metadata REL, from the documentation headers of the REL's data files (nom_rel:
// the reader was given the REL's own name). *documentacio, when given, receives the headers read (DOC_RASTER
// array for "I", else the DOC_VECTOR). 0; 5 a header that does not read; 6 no data file; bits 0x0C the table
// did not open, 0x20 the reference system was not built.
int LlegeixMetadadesDeDocumentacio(const char *rel, char lletra, int nom_rel, METADADES_CAPA **md, void **documentacio,
                                   int flags);
// The value table of a categorical band's legend: a DBF of "VALUE" and "CATEGORY" (one record per category
// with a text) and its REL, made into *bd (a DBF table, N:1). Its place is beside the band file; an existing
// table or REL there is used only when nomes_si_lliure is 0 and the user agrees to write over it (never in
// silent mode): otherwise a new name is made. nom_estes is the visibility the "VALUE" field is filled with
// (0: hidden). taula_md and banda, when both given, name the join alias. 0 done; 1 failed (message shown).
int CreaTaulaValorsCategories(BD_TAULA *bd, const char *fitxer_banda, const char *descriptor,
                              const char *const *categories, uint32_t n, int hi_ha_nodata, double nodata,
                              int nomes_si_lliure, int nom_estes, BD_TAULA *taula_md, DESCRIPCIO_BANDA *banda);
// The value table of a field whose values are codes of a raster legend: the table of CreaTaulaValorsCategories
// made at (or, when that place is taken, beside) the path given, with its REL, and associated with the field
// by its "VALUE" field; the field becomes categorical. taula_md, when given, is the tree the field belongs
// to, under which the join alias is made unique. 0 done; 1 failed (message shown; the field as it was).
#define CATEGORIES_CAMP_CLAU_VISIBLE 0x01 // the "VALUE" field is shown
int CreaTaulaCategoriesCamp(CAMP_BDXP *camp, const char *taula, const char *descriptor, const char *const *categories,
                            uint32_t n, int hi_ha_indicador, double indicador, int flags, BD_TAULA *taula_md);
// The legend categories of band i from its attribute table (a DBF or an ODBC table): a new list of *n texts
// (null slots for values without one), indexed by value and freed by the caller (each text, then the list);
// several records of one value are joined by the separator. descriptor (133 bytes) gets the text fields'
// descriptions, *primer_camp the first text field. 0 (also without a table or records); 1 failure.
int DonaCategoriesDeTaulaBanda(char ***categories, uint32_t *n, char *descriptor, const char *separador,
                               const METADADES_CAPA *md, uint32_t i_banda, int32_t *primer_camp);
// Releases band i's attribute tables, removing their files when they were made for it. 0; 1 no such band.
int AlliberaTaulesAtributsBanda(METADADES_CAPA *md, uint32_t i_banda);
// The world file of a band file from its metadata: its name, or null.
const char *EscriuFitxerGeoreferenciaDesDeMetadades(const char *fitxer, const char *extensio);
