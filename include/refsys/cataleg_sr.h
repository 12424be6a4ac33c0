// The reference-system catalogue: nine entries (eight DBF tables with a key field and one profile file),
// each a master file that ships with the product ("M_" prefix) and, for most entries, a user file ("U_")
// where users add their own systems. A table is read whole on first use and kept until the process ends;
// lookups scan its records in memory. A layer's REL file of version 4 can complete the catalogue for the
// layer's own system. Every other module of the reference systems reads the catalogue through these calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct BDXP;

// Entries, by number.
#define CATALEG_SR_GEODES 0
#define CATALEG_SR_DATUM 1
#define CATALEG_SR_PARDTM 2
#define CATALEG_SR_ELLIP 3
#define CATALEG_SR_PARPRJ 4
#define CATALEG_SR_PRJ 5
#define CATALEG_SR_IDOFIC 6
#define CATALEG_SR_VALPRJ 7
#define CATALEG_SR_GEO_KW 8
#define N_ENTRADES_CATALEG_SR 9

// Which table of an entry (TaulaCatalegSRDisponible and the record access below).
#define TAULA_CATALEG_SR_MESTRA 1
#define TAULA_CATALEG_SR_USUARI 2

// Flags of LlegeixCampCatalegSR.
#define CATALEG_SR_CERCA_MESTRA 0x1
#define CATALEG_SR_CERCA_USUARI 0x2
#define CATALEG_SR_SENSE_MAJUSCULES 0x40 // keys compared ignoring case and trailing blanks
#define CATALEG_SR_REL_ALTERNATIU 0x80   // the "_alt" keys of the REL file

// Prefixes of the two files of an entry.
#define PREFIX_CATALEG_SR_MESTRA "M_"
#define PREFIX_CATALEG_SR_USUARI "U_"

// The section of a REL file that describes the layer's own system.
#define SECCIO_REL_SR_HORIZONTAL "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL"

// The longest text the prefix search compares.
#define MAX_PREFIX_CATALEG_SR 254

// One file of an entry, as loaded.
struct TAULA_CATALEG_SR {
    char *Cami;        // path of the file, set when it was found; owned
    BDXP *Taula;       // table descriptor; owned (null for the profile file)
    char **Registres;  // one pointer per record into Bloc; owned
    char *Bloc;        // every record, record count x record length bytes; owned
};

struct ENTRADA_CATALEG_SR {
    const char *NomFitxer;  // without prefix, "Geodes.dbf"
    const char *CampClau;   // null for the profile file
    TAULA_CATALEG_SR Mestra;
    TAULA_CATALEG_SR Usuari;
    uint32_t TaulaUsuariPermesa;
};

// The process-wide catalogue.
extern ENTRADA_CATALEG_SR CatalegSR[N_ENTRADES_CATALEG_SR];

// Finds and loads the entry's master file (reporting failures) and, where allowed, its user file
// (silently). 0 both ready (or master ready where no user file is allowed); 1 master unavailable; 2 master
// ready, user file unavailable. Loaded tables stay loaded; failed ones are tried again on the next call.
int ObreTaulesCatalegSR(int entrada);
// 1 when ObreTaulesCatalegSR gives 0 for the entry and the path of the master (quina 1) or user (quina 2)
// file is known; else 0.
int TaulaCatalegSRDisponible(int entrada, int quina);

// The value of a field of the record whose key field (camp_clau, null: the entry's key field) holds clau,
// looked for in the master table (flag 1), then the REL file (version 4 or later, whatever the flags),
// then the user table (flag 2). ocurrencia -1 asks for the only record with that key (duplicates: message
// 9068 and none); n >= 0 for the n-th in table order. For the profile entry, clau names the section and
// camp the key. out holds mida + 1 bytes; the result is trimmed of blanks and tabs at both ends. Gives out,
// or null when nothing matched.
char *LlegeixCampCatalegSR(char *out, size_t mida, const char *camp, const char *clau, int ocurrencia, int entrada,
                           const char *camp_clau, const char *rel, uint32_t flags);

// Answers that depend on the loaded tables alone (a system's official name, its units), kept by a key of the
// caller's so that reading many layers of one system searches the tables once. Every answer is forgotten
// when a table is found, loaded or released, or when the case or code-page hooks change. Null when none is
// kept for the key.
const std::string *RespostaRecordadaCatalegSR(const std::string &clau);
void RecordaRespostaCatalegSR(const std::string &clau, const std::string &resposta);
// Changes whenever a table is found, loaded or released: an answer is kept only when its lookups left it
// as it was.
uint64_t GeneracioCatalegSR(void);

// Where the last answer of LlegeixCampCatalegSR came from: the master table, the REL, the user table, or
// none (no answer).
#define FONT_CATALEG_SR_CAP 0
#define FONT_CATALEG_SR_MESTRA 1
#define FONT_CATALEG_SR_REL 2
#define FONT_CATALEG_SR_USUARI 3
int FontRespostaCatalegSR(void);

// The description columns of an entry for the current language: one for the master table and one for
// the user table (the English or Spanish column where that table has it, else the base column). Each
// output holds 11 bytes. 0 done, 1 the entry has no description columns.
int DonaCampsDescripcioCatalegSR(int entrada, char *camp_mestra, char *camp_usuari);
// The description of the record with that key in the current language: the master column from the
// master table (flags 1 | extra), then the user column from the user table (flags 2 | extra); extra may
// carry 0x40 and 0x80. The REL file, when given, is consulted by each lookup as LlegeixCampCatalegSR says.
// out holds mida + 1 bytes. *quina, when given, gets 1 (master), 2 (user) or 3 (none). Gives out or null.
char *LlegeixDescripcioCatalegSR(char *out, size_t mida, const char *clau, int ocurrencia, int entrada,
                                 const char *camp_clau, const char *rel, uint32_t extra, int *quina);
// The column of IdOfic notes for the current language: "NOTA_ENG", "NOTA_SPA" or "NOTA_CAT".
const char *DonaCampNotaIdOficialSR(void);

// A new copy of a catalogue text; "STB#" (any case) followed by a number n becomes message n in the current
// language and n goes to *numero; any other text is copied and 0 written. Null without memory (message 264).
char *DuplicaTextAmbSTB(const char *text, int16_t *numero);

// 1 when the master Geodes table gives a description for the system, 2 when only the user table does, 3
// when neither does.
int DonaTaulaDescripcioSR(const char *id_geodes);

// Direct access to a loaded table, for lists and prefix searches.
// Record count of the table (0 when not loaded).
uint32_t DonaNRegistresCatalegSR(int entrada, int quina);
// The field of record i of the table, converted to the program's code page and trimmed at both ends
// (at most mida characters; out holds mida + 1 bytes). Null when the table, record or field is missing.
char *LlegeixCampRegistreCatalegSR(char *out, size_t mida, int entrada, int quina, uint32_t registre,
                                   const char *camp);
// Indices of the records whose field, trimmed of trailing blanks and tabs, begins with prefix (itself
// trimmed likewise and at most 254 characters), ignoring case. *indexs is a new array (free) or null when
// there is no match; *n its count. 0 done (any count), 1 out of memory (message 264).
int CercaPrefixCatalegSR(int entrada, int quina, const char *camp, const char *prefix, uint32_t **indexs,
                         uint32_t *n);

// The path where the catalogue looks for a file of that name (the working data folder, then the name as
// given, then the program's folder): a new heap text, even when no file exists there (the last
// candidate); null without memory (message 264). The keyword thesaurus tables are found this way too.
char *CercaFitxerCatalegSR(const char *nom);

// Releases every table of the catalogue (registered to run at process exit; callable earlier, after which
// the next request finds and loads the files again).
void AlliberaTaulesCatalegSR(void);
