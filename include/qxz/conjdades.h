// Dataset file lists: from one starting file, every file that makes up a raster, vector, shapefile, GML
// dataset, table or map, each with the file that brought it in and the kind of that relation. The package
// writer stores the listed files, extraction rewrites their references and dataset removal deletes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "qxz/qxz.h"

// Relation kinds (written as the package relationship of the same name; 0 is "others").
#define RELACIO_CONJUNT_ALTRES 0
#define RELACIO_CONJUNT_MAPA 1
#define RELACIO_CONJUNT_VECTOR 2
#define RELACIO_CONJUNT_ARC 3
#define RELACIO_CONJUNT_NODE 4
#define RELACIO_CONJUNT_RASTER 5
#define RELACIO_CONJUNT_TAULA_PRINCIPAL 6
#define RELACIO_CONJUNT_TAULA_ASSOCIADA 7
#define RELACIO_CONJUNT_TAULA_SIMBOLITZACIO 8
#define RELACIO_CONJUNT_REL 9
#define RELACIO_CONJUNT_REL_MULTIBANDA 10
#define RELACIO_CONJUNT_REL_DISTRIBUIT 11
#define RELACIO_CONJUNT_DOCUMENTACIO 12
#define RELACIO_CONJUNT_METADADES 13
#define RELACIO_CONJUNT_LLINATGE 14
#define RELACIO_CONJUNT_HIPERTEXT 15
#define RELACIO_CONJUNT_HIPERVINCLE 16
#define RELACIO_CONJUNT_ATRIBUT 17
#define RELACIO_CONJUNT_FITXER_MON 18
#define RELACIO_CONJUNT_INDEX 19
#define RELACIO_CONJUNT_PROJECCIO 20
#define RELACIO_CONJUNT_APLICACIO 21
#define RELACIO_CONJUNT_MISSATGES 22
#define RELACIO_CONJUNT_AJUDA 23
#define RELACIO_CONJUNT_LLISTA 24
#define RELACIO_CONJUNT_CERTIFICACIO 25
// Given as a kind: no relation for a file already listed, kind 0 when the generic rule adds it.
#define RELACIO_CONJUNT_CAP 999

// Flags of a list: byte A (ODBC and spatial-database conversions) and byte B.
#define LLISTA_CONJUNT_ODBC_FITXER 0x0001
#define LLISTA_CONJUNT_ODBC_DSN 0x0002
#define LLISTA_CONJUNT_BD_ESPACIAL 0x0004
#define LLISTA_CONJUNT_PAQUET 0x0100
#define LLISTA_CONJUNT_LLINATGE_COMPLET 0x0200
#define LLISTA_CONJUNT_SENSE_MAPA 0x0400
#define LLISTA_CONJUNT_SENSE_CAMPS 0x0800
#define LLISTA_CONJUNT_REL_SUPERFICIAL 0x1000
#define LLISTA_CONJUNT_SENSE_RASTER_1 0x2000

// Pairs (path as referenced, path on disk), sorted by the first without regard to case.
struct TAULA_REUBICACIO {
    char **noms_paquet;
    char **noms_disc;
    uint32_t n;
    const char *carpeta_desti; // borrowed, unpacking only: the folder every rewritten reference stays in
};

struct RELACIO_FITXER_CONJUNT {
    int32_t fill;
    uint32_t tipus;
};

// The caller zeroes it, may attach the two borrowed tables and set the flags, and releases it with
// AlliberaLlistaFitxersConjuntDades.
struct LLISTA_FITXERS_CONJUNT_DADES {
    char **noms;             // owned; an entry's index never changes
    int32_t n;
    int32_t capacitat;       // entries that every per-entry array below holds
    TAULA_REUBICACIO *taula_substitucio; // borrowed, or null
    SECCIONS_QXZ *variables;             // borrowed path variables of a package, or null
    uint32_t flags;
    char **substituts;       // per entry: the file whose content the entry takes, or null
    int32_t *nivells;        // per entry: the current level when it was added
    int32_t nivell;          // nesting of the collectors
    int32_t *n_relacions;    // per entry: relations it has as parent
    // Grouped by parent, in parent order, each group in the order it was added: made by
    // AgrupaRelacionsLlista from the relations as added, and read only after it.
    RELACIO_FITXER_CONJUNT *relacions;
    int32_t n_rel;           // relations recorded
    int32_t capacitat_rel;   // of relacions
    // The relations in the order they were added, each parent's chained from its first: an add appends, so
    // a map that names thousands of files moves none of the relations after its own.
    RELACIO_FITXER_CONJUNT *rel_afegides;
    int32_t *seguent_rel;    // per added relation: the next one of the same parent + 1, 0 for none
    int32_t capacitat_afegides;
    int32_t *primera_rel;    // per entry: its first added relation + 1, 0 for none
    int32_t *darrera_rel;    // per entry: its last added relation + 1, 0 for none
    uint8_t sense_memoria;   // set when an add failed for lack of memory; the list stays whole
    uint8_t massa_profund;   // set when a file was not followed for nesting deeper than the bound (reported)
    // Look-up index by ClauCamiLlista: open addressing, each slot two values, the entry index + 1 (0 empty)
    // and the low 32 bits of the name's hash. It covers entries 0 .. n_index-1; one that lags behind n (or
    // none, for lack of memory) is rebuilt or bypassed, so the list never depends on it.
    int32_t *index;
    uint32_t capacitat_index; // slots, a power of two
    int32_t n_index;
    // Where each parent's group starts in relacions (entries 0 .. n_inici_rel, the last one n_rel), made with
    // it; relacions and these starts hold n_agrupades relations and n_inici_rel entries.
    int32_t *inici_rel;
    int32_t capacitat_inici_rel;
    int32_t n_inici_rel;
    int32_t n_agrupades;
};

// The allocator of the list's arrays and names (a test may make it fail); it zero-fills what it adds.
extern void *(*ReassignaLlistaConjuntDades)(void *bloc, size_t mida_nova, size_t mida_antiga);

// Index of the entry (added or found) after recording (parent, entry, kind); -1 after message 264, and
// then the list is as it was before the call (sense_memoria is set).
int32_t AfegeixFitxerLlista(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *nom, int32_t pare, uint32_t tipus);
// Index of the first entry that names the same path (ComparaCamiLlista), or -1.
int32_t CercaFitxerLlista(const LLISTA_FITXERS_CONJUNT_DADES *llista, const char *nom);
// 0 when both name one path as the system names them: case ignored as the list always did, and '/' and
// '\' one separator. A map may name a table with one and its REL with the other.
int ComparaCamiLlista(const char *a, const char *b);
// The path as ComparaCamiLlista sees it (lower case, '\' for '/'), a key for maps and sets of paths.
std::string ClauCamiLlista(const char *nom);
// A hash of the path as ComparaCamiLlista sees it: names it takes for one path hash alike.
uint64_t HashCamiLlista(const char *nom);
// The same key for the first n bytes of nom, written into clau (room for n bytes, no terminator added).
void PlegaClauCamiLlista(char *clau, const char *nom, size_t n);
// 0 done or nothing to do, 1 no memory (message 264, the relation not recorded).
int AfegeixRelacioLlista(LLISTA_FITXERS_CONJUNT_DADES *llista, int32_t pare, int32_t fill, uint32_t tipus);
// Groups the relations added so far into relacions (nothing to do when they are already): 0 done, 1 no
// memory (message 264, relacions as before and not to be read).
int AgrupaRelacionsLlista(LLISTA_FITXERS_CONJUNT_DADES *llista);
// 1 when relacions holds every relation recorded, grouped.
int RelacionsLlistaAgrupades(const LLISTA_FITXERS_CONJUNT_DADES *llista);
// Index in relacions of the first relation of entry `pare` (the count before it when it has none).
int32_t IniciRelacionsLlista(const LLISTA_FITXERS_CONJUNT_DADES *llista, int32_t pare);
// Frees every array and zeroes counts, capacities and level; the borrowed tables and the flags stay.
void AlliberaLlistaFitxersConjuntDades(LLISTA_FITXERS_CONJUNT_DADES *llista);
// Frees both arrays of the table and their texts; the count becomes 0.
void AlliberaTaulaReubicacio(TAULA_REUBICACIO *taula);
// Sorts the pairs of a table by the name as referenced, without regard to case.
void OrdenaTaulaReubicacio(TAULA_REUBICACIO *taula);

// The file on disk for a name (a 260-byte buffer whose '/' become '\' unless it is a URL): the table's file
// when the table holds the name, else the name itself. DonaFitxerSubstitut gives null instead of the name.
char *DonaFitxerReal(char *nom, const TAULA_REUBICACIO *taula);
char *DonaFitxerSubstitut(char *nom, const TAULA_REUBICACIO *taula);
// A reference read from inside a file (260-byte buffer, changed in place): marks, line ends, blanks and
// quotes taken off, joined to the folder of the referring file unless marked. 0 usable, 1 not.
int NormalitzaReferenciaFitxer(char *referencia, const char *fitxer_referent);
// 0 when the reference (260-byte buffer, changed in place) names a readable file; without a referring file
// the reference is only cleaned (0 unless it is a URL).
int ResolReferenciaFitxer(char *referencia, const char *fitxer_referent, const TAULA_REUBICACIO *taula);
// 1 when the text holds no control character and none of '"', '<', '>', '|'.
int EsTextDeCami(const char *text);
// Takes off an HTML anchor, a "/R" switch of a table and HTML markup from a reference (in place).
void TreuSufixReferencia(char *referencia, const char *extensio);
// 0 when the name's file on disk exists; otherwise reported (AvisaFitxerNoTrobat) and 1.
int ComprovaFitxerExisteix(const LLISTA_FITXERS_CONJUNT_DADES *llista, const char *nom);
// Message 3 with the name, then the system's text for the current error.
void AvisaFitxerNoTrobat(const LLISTA_FITXERS_CONJUNT_DADES *llista, const char *nom);

// The dispatch by extension, the entry point of every caller: 0 done, 1 failure.
int AfegeixFitxerConjuntDades(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare,
                              uint32_t tipus);
// Collectors: 0 done, 1 failure (also for a file of another extension, without a message).
int AfegeixFitxersIMG(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus);
int AfegeixFitxersJPEG(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus);
int AfegeixFitxersBMP(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus);
int AfegeixFitxersTIFF(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus);
int AfegeixFitxersVEC(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus);
int AfegeixFitxersPNT(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus);
int AfegeixFitxersNOD(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus);
int AfegeixFitxersARC(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus);
int AfegeixFitxersPOL(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus);
int AfegeixFitxersSHP(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus);
int AfegeixFitxersGML(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus);
// Field names whose character fields a table collector reads for file names. No list at all, or one with
// LLISTA_NOMS_CAMPS_TOTS, reads every character field; otherwise only the fields named (case ignored), and
// none when it names none.
#define LLISTA_NOMS_CAMPS_TOTS 0x01
struct LLISTA_NOMS_CAMPS {
    uint32_t n;
    char **noms; // owned
    uint32_t flags;
};
void AlliberaLlistaNomsCamps(LLISTA_NOMS_CAMPS *camps);

// One character field of a table to read for file names: its width, where it lies in the first record,
// and the step from its end to the same field of the next record.
struct CAMP_A_LLEGIR_BDXP {
    uint32_t amplada;
    uint64_t posicio;
    uint32_t pas;
};

struct BDXP;
// The character fields that the list admits, in field order (array freed with free, null when none).
// 0 done, 1 no memory (message 264).
int DonaCampsCaracterBDXP(const BDXP *bd, uint32_t *n, CAMP_A_LLEGIR_BDXP **camps, const LLISTA_NOMS_CAMPS *noms);
// A table and what its character fields name, resolved against the base file when given (a table converted
// from another source), else against the table. 0 done, 1 failure.
int AfegeixFitxersDBF(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, const char *fitxer_base,
                      const LLISTA_NOMS_CAMPS *camps, int32_t pare, uint32_t tipus);
// The hyperlink and embedded-content fields of a table from the sections "<prefix>:<field>" of its REL
// (every character field for a REL older than 4.2). 0 done (the list may be empty), 1 the REL cannot be
// read (reported).
int LlegeixCampsHipervincle(const char *prefix_seccio, const char *taula, const char *rel, LLISTA_NOMS_CAMPS *camps,
                            const LLISTA_FITXERS_CONJUNT_DADES *llista);
// The fields FI_PATRO, FI_ICONA and FI_SIMBOL of a symbol table. 0 done, 1 unreadable (reported) or no memory.
int LlegeixCampsTaulaSimbols(LLISTA_NOMS_CAMPS *camps, const char *taula, const LLISTA_FITXERS_CONJUNT_DADES *llista);
// A REL file and the data files, tables, palettes, symbol tables, parent metadata, lineage sources and
// arc files it names. 0 done, 1 failure.
int AfegeixFitxersREL(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus);
// The file that the key prefix+key of a REL section names (valor: 260 bytes). 0 the key is empty or its
// file was added; 1 its file was not added and the list is whole; 2 the list ran out of memory.
int AfegeixFitxerClauREL(const char *seccio, const char *prefix, const char *clau, int salta_automatic, char *valor,
                         const char *rel_disc, LLISTA_FITXERS_CONJUNT_DADES *llista, const char *rel_llistat,
                         int32_t pare, uint32_t tipus);
// The arc file of a polygon layer (arc: 260 bytes), from its REL's ArcSource or its ".dvp"; null after a
// message.
char *DonaFitxerArcsDePoligons(char *arc, const char *poligons, const TAULA_REUBICACIO *taula);
// The n-th line (from 1) of base+extension that begins with the key, from its 15th character on (valor:
// 255 bytes, the default until found). 0 found, 1 file missing or unreadable, 2 not found.
int LlegeixValorDocumentacio(const char *base, const char *extensio, const char *clau, char *valor,
                             const char *per_defecte, int n, const TAULA_REUBICACIO *taula);
// A map and the layers, palettes and symbol tables its lines name: 0 done, 1 failure (the list whole), 2 the
// list ran out of memory.
int AfegeixFitxersMapa(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus);
// 1 when the line begins with prefix+key+"=": the rest goes to valor (260 bytes); 0 otherwise, and 0 for
// "<Automatic>" when asked to skip it.
int LlegeixValorClauLinia(char *valor, const char *prefix, const char *clau, int salta_automatic, const char *linia);
// An HTML document and the pages, style sheets, scripts and images it links to: 0 done, 1 failure.
int AfegeixFitxersHTML(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus);
// A line of an HTML document being walked, and the place in it.
struct CURSOR_HTML {
    char linia[516];
    char *p;
};
// Scans the tag from the cursor for the attribute (null: only skips the tag), reading further lines of
// the document as needed; valor: 260 bytes. The value, or null; the cursor is left on the tag's '>'.
char *LlegeixAtributEtiquetaHTML(FILE *f, CURSOR_HTML *cursor, const char *atribut, char *valor);
// The REL of a raster among the files of an extracted package: the name as referenced of the "I.rel" or
// "J.rel" whose band keys name the raster; else DonaNomFitxerREL. A static buffer.
char *CercaRELRasterSubstitucio(const char *raster, const TAULA_REUBICACIO *taula);
