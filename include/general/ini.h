// The profile cache: every profile file (REL files, the parameter file, map files, state files) is read
// whole into memory on first use, read and changed there, and written back when it is flushed, evicted or
// the program ends. Comments and the order of sections and keys survive a write-back.
#pragma once

#include <cstdint>

#include <windows.h>

struct DOCUMENT_XML;

// The source of a profile kept inside a node of an XML document.
struct FONT_XML_INI {
    DOCUMENT_XML *document;
    char *prefix;
    char *xpath;
};

// Texts of keys and sections point into their section's text block.
struct CLAU_INI {
    char *nom;
    uint32_t llarg_nom;
    char *valor;
    uint32_t llarg_valor;
    char *comentari; // the lines before the key line, or null
    uint32_t llarg_comentari;
    uint32_t ordre; // position of the key in its section, in file order
};

struct SECCIO_INI {
    char *nom;
    uint32_t llarg_nom;
    char *bloc; // NUL-terminated texts: comment, name, and each key's comment, name and value
    uint32_t capacitat_bloc;
    uint32_t usat_bloc;
    uint32_t inici_lliure;
    char *comentari; // the text before the header line, or null
    uint32_t llarg_comentari;
    uint32_t n_claus;
    uint32_t capacitat_claus;
    CLAU_INI *claus; // sorted by name without regard to case
    uint32_t seguent_ordre_clau;
    uint32_t ordre; // position of the section in the file
};

struct CANVIS_INI;
struct MEMORIA_INI;

const uint32_t kPistesSeccions = 32;
struct FITXER_INI {
    char *clau; // absolute path, upper case: the cache's sort key
    char *cami;
    FONT_XML_INI *font_xml; // null for a file
    FILETIME data_fitxer;   // last write when read; zero when the file did not exist
    uint32_t modificat;
    uint32_t n_seccions;
    uint32_t capacitat_seccions;
    SECCIO_INI *seccions; // sorted by name without regard to case
    uint32_t seguent_ordre_seccio;
    uint32_t pista_seccio;
    // Where sections asked before were found, by a few bytes of their names: hints, checked as pista_seccio is.
    uint32_t pistes_seccions[kPistesSeccions];
    char *text_final; // the text after the last key of the last section
    uint32_t llarg_text_final;
    uint32_t recencia; // 0 for the file used last
    CANVIS_INI *canvis; // what this process changed since the file was read, or null
    MEMORIA_INI *memoria; // the key arrays and text blocks of the sections as read, or null
};

// Reading. A null key lists the keys of the section, a null section the sections (NUL after each name,
// one more at the end). Results are cut to the buffer.
DWORD LlegeixCadenaINI(const char *seccio, const char *clau, const char *per_defecte, char *buffer, DWORD mida,
                       const char *fitxer);
DWORD LlegeixCadenaINIAmbMida(const char *seccio, const char *clau, const char *per_defecte, char *buffer,
                              DWORD mida, const char *fitxer, DWORD *mida_necessaria);
// As LlegeixCadenaINI; when the buffer is filled, the whole result goes to a new heap block in *llarg
// (the caller frees it), else *llarg is null.
DWORD GPPS_QL(const char *seccio, const char *clau, const char *per_defecte, char *buffer, DWORD mida,
              const char *fitxer, char **llarg);
// The keys of a section as "key=value" texts, NUL after each, one more at the end.
DWORD LlegeixSeccioINI(const char *seccio, char *sortida, DWORD mida, const char *fitxer, DWORD *mida_necessaria);
int HiHaSeccioINI(const char *seccio, const char *fitxer);
int HiHaClauINI(const char *seccio, const char *clau, const char *fitxer);
// Which of n keys the section holds (presents[k] 1 when LlegeixCadenaINI would find key k, else 0), the file
// and the section looked up once: for a reader of many keys most of which are absent.
void ClausPresentsINI(const char *seccio, const char *const *claus, uint32_t n, uint8_t *presents,
                      const char *fitxer);
int CompteClausNumeradesINI(const char *seccio, const char *prefix, const char *fitxer, int compta_buides);
int CompteSeccionsNumeradesINI(const char *prefix, const char *fitxer);
int CompteSeccionsNumerades0INI(const char *prefix, const char *fitxer);
// Names in file order; element 0 also owns the block of all names.
char **DonaLlistaSeccionsINI(const char *fitxer, uint32_t *n);
char **DonaLlistaClausINI(const char *fitxer, const char *seccio, uint32_t *n);
void AlliberaLlistaSeccionsINI(char **llista);
void AlliberaLlistaClausINI(char **llista);
// Heap copies of the section names that begin (end) with the text, without it when treu is set.
char **DonaLlistaSeccionsAmbPrefix(const char *fitxer, uint32_t *n, const char *prefix, int treu);
char **DonaLlistaSeccionsAmbSufix(const char *fitxer, uint32_t *n, const char *sufix, int treu);
char *DonaPrimeraSeccioAmbPrefix(const char *fitxer, const char *prefix, int treu);
void AlliberaLlistaCadenes(char **llista, uint32_t n);

// Writing. A null value deletes the key, a null key the section; a null section writes the file back and
// drops it from the cache (result 0). 1 done, 0 failed.
int EscriuCadenaINI(const char *seccio, const char *clau, const char *valor, const char *fitxer);
// The same for a value stored exactly as given: EscriuCadenaINI trims its value and takes off a pair of
// quotes around it, so a value read as "'x'" (or with blanks at its ends) would be stored as another.
int EscriuCadenaLiteralINI(const char *seccio, const char *clau, const char *valor, const char *fitxer);
// The section's keys become those of the list ("key=value" texts ended by an empty text).
int EscriuSeccioINI(const char *seccio, const char *llista, const char *fitxer);
int CanviaNomSeccioINI(const char *nou_nom, const char *nom_antic, const char *fitxer);
int CopiaSeccioINIAFitxer(const char *seccio, const char *fitxer_desti, const char *fitxer_origen, int esborra);
int EsborraClausNumerades(const char *seccio, const char *prefix, const char *fitxer, uint32_t primer,
                          uint32_t darrer);
int EsborraSeccionsNumerades(const char *prefix, const char *fitxer, uint32_t primer, uint32_t darrer);
void EsborraSeccionsBuidesINI(const char *fitxer);

// Cache control.
FITXER_INI *DonaFitxerINIMemoria(const char *cami, int per_escriure);
void OblidaFitxerINI(const char *cami);
// Drops every cached file that lies under the folder, as EscriuCadenaINI with null section, key and value
// drops one (its changes written first): before many files of a folder are replaced at once.
void OblidaFitxersINIDinsCarpeta(const char *carpeta);
int OblidaINIDeNodeXML(const char *pseudo_cami);
// Drops, unwritten, every profile held in a document's nodes (the document is being released).
void OblidaINIsDeDocumentXML(const DOCUMENT_XML *document);
void DesaTotsFitxersINI(void);
// 1 when a profile held in the cache has changes not yet written to its file, else 0.
int HiHaCanvisPendentsINI(void);
void AlliberaCacheINI(void);

// The file text.
int LlegeixFitxerINI(FITXER_INI *fitxer, const char *cami, int per_escriure);
// Mode 0 appends a new section to fitxer, 1 refills seccio keeping its order number, 2 fills a
// free-standing seccio. *fi may move back: lines after the last key belong to what follows.
int LlegeixSeccioBlocINI(FITXER_INI *fitxer, SECCIO_INI *seccio, const char *inici, const char **fi, int mode,
                         uint32_t pista);
int LlegeixClauINI(SECCIO_INI *seccio, const char *inici, const char **fi, uint32_t pista);
int CompactaSeccioINI(SECCIO_INI *seccio, uint32_t espai);
int FusionaSeccionsDuplicadesINI(FITXER_INI *fitxer);
const char *TextSeccionsINI(SECCIO_INI *seccions, uint32_t n);
int TreuClausDuplicadesINI(SECCIO_INI *seccio, const char *cami);
// Sections and keys moved within their arrays by the merges of repeated names above, since the process
// began: with each moved at most once, the count grows as the file does.
uint64_t RegistresMogutsINI(void);
// Large blocks (file texts, section and key arrays) asked of the system since the process began: a file
// read again finds the blocks its last reading left, however large it is.
uint64_t BlocsDemanatsINI(void);
// Profile files opened and read from disk since the process began (each read of the same file counts): a
// file served from the cache adds nothing.
uint64_t FitxersLlegitsINI(void);
int EsborraClauDeSeccioINI(CLAU_INI *clau, SECCIO_INI *seccio);
int DesaFitxerINIMemoria(FITXER_INI *fitxer);
// A profile held in the text of an XML node (after an optional prefix, usually as character data) enters
// the cache under the pseudo-path ":document path(XPath)" given back in *pseudo_cami (heap); writes go
// back into the node. 0 opened, 1 not a profile or failed. The document must outlive the cached entry
// (OblidaINIDeNodeXML before releasing it).
int ObreINIDeNodeXML(DOCUMENT_XML *document, const char *xpath, const char *prefix, char **pseudo_cami);
char *ExtreuTextRetallat(char *text);
