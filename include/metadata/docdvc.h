// Documentation files of the IDRISI kind beside vector and raster layers: key lines ("key", blanks to 12
// characters, ": ", value) closed by a block of comment lines. This header holds the line primitives that
// both kinds share and the vector documentation record (".dvt", ".dva", ".dvn", ".dvp", ".dvc").
#pragma once

#include <cstdint>
#include <cstdio>

// ---- Key lines ----

// Report modes of the key readers: 0 silent; 1 every failure; 2 end of file and wrong key, but a missing
// blank after the colon silently.
#define DOC_INFORMA_RES 0
#define DOC_INFORMA_TOT 1
#define DOC_INFORMA_SENSE_BLANC 2

// Results of CercaClauDoc.
#define CLAU_DOC_TROBADA 0
#define CLAU_DOC_SENSE_MEMORIA 1
#define CLAU_DOC_FINAL_FITXER 2
#define CLAU_DOC_ALTRA_CLAU 3
#define CLAU_DOC_SENSE_BLANC 4

// Width of a key line's label, and the text that starts every comment line ("comment     : ").
#define AMPLADA_CLAU_DOC 12
#define PREFIX_COMENTARI_DOC "comment     : "
#define LLARGADA_PREFIX_COMENTARI_DOC 14

// The path given to the running reader: key messages name it. "" while no reader runs.
extern char NomDocActual[];
void EstableixNomDocActual(const char *path);
// Set once a history entry has been added to any record in this run.
extern bool HistoriaProcesAfegida;

int CercaClauDoc(FILE *f, const char *key, int mode);
// The value of the key line in buffer (at most size - 1 characters, trailing blanks, tabs and line ends
// removed). 0 done, 1 any failure.
int LlegeixClauDoc(char *buffer, int size, FILE *f, const char *key, int mode);
// Writes the table of value limits into buffer (at least 1024 bytes); the end of what was written.
char *EscriuLimitsClausDoc(char *buffer);

// Comment block: a new heap text with one more "comment     : " line (the old text released); the comments
// unchanged for a null text; null when out of memory (the old text is then kept by the caller).
char *AfegeixLiniaComentari(char *comments, const char *text);
// The "Command" entry of this run's program, unless the comments already end in one of this run. 0 done
// or nothing to add, 1 out of memory.
int AfegeixHistoriaProcesComentaris(char **comments);
char *AfegeixComentarisTolerancies(char *comments, float precision, float weed, float arc_snap, float undershoot,
                                   float node_snap, float dangle);

// One key of a file given as stem and extension, the n-th line of that key counted from 1.
// LlegeixValorDoc: 0 found, 2 not found, 1 the file cannot be opened; out receives the default first.
int LlegeixValorDoc(const char *stem, const char *extension, const char *key, char *out, const char *def, int n);
// Replaces the n-th line of the key (or appends one). 0 done, 1 failure. The file is rewritten beside itself
// and renamed over, so a failure leaves it whole.
int EscriuValorDoc(const char *stem, const char *extension, const char *key, const char *value, int n);
// Sets the first line of the key, or appends it; the file is created when missing. 0 done, 1 failure
// (messages when report is true).
int CanviaValorClauDoc(const char *path, const char *key, const char *value, bool report);

// Default reference system (80 bytes) and units (66 bytes) for a new record with this extent: the parameter
// file's [Metrica] values; a UTM system in metres over an extent within +-32000 is taken for pixels.
int DonaSistemaReferenciaPerDefecte(char *system, char *units, double min_x, double max_x, double min_y,
                                    double max_y);

// ---- Vector documentation ----

#define MIDA_TITOL_DOC 255
#define MIDA_NOM_CICLAT_DOC 260

#define FITXER_DOC_BINARI 1
#define FITXER_DOC_ASCII 2
#define FITXER_DOC_TOP_POL_BINARI 3

struct DOC_VECTOR {
    char titol[MIDA_TITOL_DOC];
    char TipusId[12];
    int16_t CodiTipusId; // 2 integer or long, 4 real, 0 string
    int16_t TipusFitxer; // FITXER_DOC_*
    char TipusObjecte[12];
    char SistemaReferencia[80];
    char UnitatsReferencia[66];
    float UnitatDistancia;
    double MinX, MaxX, MinY, MaxY;
    char ErrorPosicio[20];
    char resolucio[20];
    char tolerancia[20];
    char FontArcs[MIDA_NOM_CICLAT_DOC];
    int16_t nCiclats;
    char (*Ciclats)[MIDA_NOM_CICLAT_DOC];
    char *comentaris;
};

// The documentation extension of a layer extension (with or without the dot): ".dvt", ".dva", ".dvn",
// ".dvp", ".doc" for img, "" for anything else.
const char *DonaExtensioDoc(const char *extension);

DOC_VECTOR *LlegeixDocVector(const char *path, const char *extension, uint8_t flags);
// 0 done; 1 empty path or refused extension; 2 the file cannot be rewritten beside itself; 3 the file cannot
// be created; 4 a write failed (an existing file is left as it was).
int EscriuDocVector(DOC_VECTOR *doc, const char *path, const char *extension);
void AlliberaDocVector(DOC_VECTOR *doc);
void BuidaComentarisDocVector(DOC_VECTOR *doc);
void BuidaCiclatsDocVector(DOC_VECTOR *doc);
DOC_VECTOR *CopiaDocVector(const DOC_VECTOR *doc);
int AssignaTitolDocVector(DOC_VECTOR *doc, const char *text);
int AfegeixComentariDocVector(DOC_VECTOR *doc, const char *text);
int AfegeixCiclatDocVector(DOC_VECTOR *doc, const char *name);
int TreuCiclatDocVector(DOC_VECTOR *doc, int index);
int ActualitzaEnllacDocArcs(const char *arc_path, const char *polygon_path);
int CopiaDocCapa(const char *dest, const char *dest_extension, const char *src, const char *src_extension);
int CopiaDocNodesADocPunts(const char *point_path, const char *node_path);
void AssignaSistemaReferenciaPerDefecteDocVector(DOC_VECTOR *doc);

// Writes a whole text file beside path and renames it over path (owner, mode and links kept). In text mode
// every "\n" becomes CR LF, as a text stream writes it; otherwise the bytes go as they are. 0 done, 1 no file
// beside, 2 a write failed, 3 not renamed; nothing is reported and a failure leaves the old file whole.
int EscriuTextDocAlCostat(const char *path, const char *text, bool text_mode);
// The same for a text of llarg bytes, NULs included.
int EscriuTextDocAlCostat(const char *path, const char *text, size_t llarg, bool text_mode);
