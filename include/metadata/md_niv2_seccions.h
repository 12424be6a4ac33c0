// The level-2 sections of a REL (alternate titles, languages, summary and purpose, graphic overviews,
// dates, maintenance, responsible parties, coverage type, constraints, user size, extent identifiers and
// the distribution information): reading them into a metadata record and writing them back, with the
// small operations the two share.
#pragma once

#include <cstdint>

#include "general/datahora.h"

struct METADADES_CAPA;
struct CONFIG_HTM;
struct CONFIG_XML;

// Flags of the level-2 readers and writers.
#define NIVELL2_SUFIX_SLOT_0 0x200       // every language slot, slot 0 included, takes its key suffix
#define NIVELL2_SENSE_ORGANISME 0x80     // writer: the configured organisation is not added
#define NIVELL2_DATA_CREACIO_TAL_QUAL 0x80 // creation date written as the record holds it
#define NIVELL2_ESBORRA_DATA_CREACIO 0x10 // writer: CreationDate is deleted
// Result bits of the readers.
#define NIVELL2_SENSE_MEMORIA 0x1
#define NIVELL2_VALOR_ERRONI 0x10

// The documentary-database marker and the sentinel that tells an absent key from an empty one.
#define MARCA_BD_DOCUMENTAL_N2 "#BD_DOCUMENTAL#"
#define SENTINELLA_CLAU_ABSENT "@#&%$|``|$%&#@"
// The undefined transfer size: the single-precision 5.3e37.
#define MIDA_TRANSFERENCIA_NO_DEFINIDA 5.300000002951899e37

// Reads the level-2 sections of the REL into a fresh record (languages, kind letter and own-REL name
// set). Bits: 1 out of memory (the reading stopped), 0x10 a wrong value reported; the record keeps what
// was read.
int LlegeixSeccionsNivell2(const char *rel, METADADES_CAPA *md, int flags);
// Writes the record's own (level 0) level-2 parts, deleting what the file held of them first. 0; bit
// 0x10 a write failed (message 40); exactly 1 when the temporal quality tree could not be written.
int EscriuSeccionsNivell2(const char *rel, METADADES_CAPA *md, int flags);

// The distribution information ([DISTRIBUTION_INFO] and its sub-sections).
int LlegeixInfoDistribucio(const char *rel, METADADES_CAPA *md, int flags);
int EscriuInfoDistribucio(const char *rel, const METADADES_CAPA *md, int flags);

// [OVERVIEW] CreationDate: 0, or 0x10 when present and unreadable.
int LlegeixDataCreacio(const char *rel, METADADES_CAPA *md);
// 0, or 1 out of memory or a failed write. Without flag 0x80 the date is first taken from the creation
// times of the data files the REL documents.
int EscriuDataCreacio(const char *rel, METADADES_CAPA *md, int flags);
// [EXTENT] geographic identifiers, description, nominal scene centre and principal point. Bits: 1 out of
// memory, 0x10 a wrong principal point.
int LlegeixIdentificadorsExtent(const char *rel, METADADES_CAPA *md, int flags);
// The number of parties the writer writes as the record's own.
uint32_t ComptaOrganismesPropis(const METADADES_CAPA *md);
// Deletes the keys of [OVERVIEW:CONSTRAINTSn], the numbered keys without a language suffix included.
void EsborraClausRestriccions(const char *rel, uint32_t n);
// The index of the last period that begins later than the one before it; -1 for an empty list.
int32_t DonaIndexDarrerPeriode(const PERIODE *periodes, int32_t n);
// Frees the five texts of one presentation-file entry (its template and its four per-language documents)
// and nulls them; the entry's other settings are left as they are. Null does nothing.
void AlliberaFitxerPresentacio(CONFIG_HTM *entrada);
void AlliberaFitxerPresentacio(CONFIG_XML *entrada);

// A point as one line of text with its reference system: degrees, minutes and seconds for a geographic
// system, plain X and Y otherwise. 0; 1 for a null argument (the text is then emptied).
int FormataCoordenadesText(char *text, double y, double x, const char *id_sr);
// Reads such a text. 0 when it has one of the two forms; 1 otherwise. x and y start undefined.
int LlegeixCoordenadesText(const char *text, double *x, double *y, char *id_sr, size_t mida_id);

// The metadata of a BMP image without a REL, from its header: 0 with a new raster record in *md; 1 after
// the message that says why (none for a null argument), *md untouched.
int LlegeixCapcaleraBMP(const char *fitxer, METADADES_CAPA **md);
