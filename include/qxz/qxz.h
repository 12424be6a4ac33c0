// Packages of the product: the directory of a package and its entries, the progress record and the
// callbacks that every long package operation reports through, and the old container (".qxz"): a
// header, the members' data, a chained directory of entry records and, from version 4, optional sections.
#pragma once

#include <cstdint>
#include <cstdio>

#include <windows.h>

// Placement kinds: how the path in the package becomes a path on disk.
#define UBICACIO_QXZ_CAMI 1           // the path in the package, relative paths joined to the target folder
#define UBICACIO_QXZ_DIRECTORI_COMU 2 // relative to the folder common to the entries
#define UBICACIO_QXZ_SENSE_UNITAT 3   // drive or network prefix neutralised, joined to the target folder
#define UBICACIO_QXZ_NOM 4            // the file name, with parent folders only as needed to tell names apart
#define UBICACIO_QXZ_INTACTE 5        // unchanged; no extraction mode overrides it

// Methods of member data.
#define METODE_QXZ_EMMAGATZEMAT 0
#define METODE_QXZ_DEFLATE 8

// Attribute bits carried by entries: read-only, hidden, system, archive.
#define ATRIBUTS_QXZ 0x27

// A path variable: a named folder that references inside the packed files use instead of a literal folder.
struct VARIABLE_CAMI_QXZ {
    int32_t seguent;        // file offset of the next variable record; -1 for the last
    char *nom;              // as written in references
    char *valor;            // the folder it stands for; null when read from a package
    char *directori_triat;  // 260-byte buffer, filled when the user chooses a folder
    char *descripcio;       // shown when the user is asked for the folder
    uint32_t n_candidats;
    char **candidats;       // folders tried in order before the user is asked
};

struct PARELL_CLAU_VALOR_QXZ {
    char *clau;
    char *valor;
};

// The optional sections of a version 4 package.
struct SECCIONS_QXZ {
    int32_t offset_descripcio;  // -1 none
    char *descripcio;
    int32_t offset_variables;   // first variable record; -1 none
    uint32_t n_variables;
    VARIABLE_CAMI_QXZ *variables;
    int32_t offset_clau_valor;  // -1 none
    uint32_t data_clau_valor;   // yyyymmdd; today's date whenever the section is written
    uint32_t primer_nombre;     // carried unchanged
    uint32_t segon_nombre;      // carried unchanged
    uint32_t n_parells;
    PARELL_CLAU_VALOR_QXZ *parells;
};

// One member file.
struct ENTRADA_QXZ {
    int32_t seguent;          // file offset of the next entry record; -1 for the last
    uint32_t offset_dades;    // file offset of the member's data
    int32_t data;             // yyyymmdd of the last write (local time); 0 when none
    uint8_t hora;
    uint8_t minut;
    uint8_t segons_2;         // seconds in two-second units (0-29)
    uint8_t atributs;         // 1 read-only, 2 hidden, 4 system, 0x20 archive
    uint8_t metode;           // 0 stored, 8 deflate
    uint8_t arrel;            // 1 on the package's main entry
    uint8_t tipus_ubicacio;   // UBICACIO_QXZ_...
    uint32_t crc32;           // of the uncompressed data
    int32_t mida_comprimida;
    int32_t mida;
    int32_t llargada_extra;
    char *cami_disc;          // read when packing, written when extracting; may be cami_paquet itself
    char *cami_paquet;        // the member's name in the package, folders separated by '\' or '/'
    char *comentari;          // or null
    uint8_t *extra;           // llargada_extra opaque bytes, or null
    uint8_t fitxer_de_treball; // the file at cami_disc was made by the current operation
    uint8_t referencies_pendents; // packing: its references are rewritten into a working copy when it is stored
};

// One package.
struct DIRECTORI_QXZ {
    uint8_t versio_major;     // 1 or 4 in what this system writes; readers take 1 to 4
    uint8_t versio_menor;     // 0 to 9
    uint8_t variant;          // carried; 0 in what this system writes
    uint32_t offset_directori; // first entry record; 0xFFFFFFFF when there are no entries
    uint32_t n_entrades;
    uint32_t capacitat;       // entry slots allocated
    ENTRADA_QXZ *entrades;
    SECCIONS_QXZ *seccions;   // null for version 1.0
    // After an extraction: members not extracted for a fault of the package (bad size or CRC-32, unknown
    // method, unreadable data, a name that leaves the target or repeats another, a decompression bomb),
    // each reported; members the user chose not to write do not count. Nonzero: the package is damaged.
    uint32_t n_membres_fallits;
};

// Progress of a package job, owned by the caller's progress dialog. Package code never reads or writes it:
// it only hands it to the progress callback.
struct PROGRES_DESCOMPRESSIO {
    int32_t total;        // bytes of the whole job
    int32_t fet_abans;    // bytes done before the current file
    int32_t fet;          // bytes done
    HWND hDialeg;         // the dialog, whose messages the callback pumps
    HWND hBarraTotal;     // overall progress bar
    HWND hTextTotal;      // overall percentage
    HWND hBarraFitxer;    // progress bar of the current file
    HWND hTextFitxer;     // percentage of the current file
    HWND hNomFitxer;      // name of the current file
};

// Progress callback: (text or null, amount done, amount in all, progress record). The calls: (the entry's
// path, 0, size) when an entry begins; (null, bytes so far, size) while data move; a text beginning with
// "*" when a file ends ("*" after an extraction, "*%3d%%" with the percentage saved after an addition).
typedef void (*FUNCIO_PROGRES_QXZ)(const char *text, int32_t fet, int32_t total, PROGRES_DESCOMPRESSIO *progres);
// Overwrite callback: (entry, caller's context) -> nonzero to write the entry's file over the existing one.
typedef int (*FUNCIO_SOBREESCRIU_QXZ)(ENTRADA_QXZ *entrada, void *context);
// Folder-selection callback: (variable, text, caller's integer) -> nonzero when a folder was chosen into the
// variable's chosen-folder buffer.
typedef int (*FUNCIO_TRIA_DIRECTORI_QXZ)(VARIABLE_CAMI_QXZ *variable, const char *text, intptr_t dada);

// ---- Directory and entries ----

void AlliberaDirectoriQXZ(DIRECTORI_QXZ *directori);
void AlliberaEntradaQXZ(ENTRADA_QXZ *entrada);
void AlliberaVariableCamiQXZ(VARIABLE_CAMI_QXZ *variable);
void AlliberaParellClauValorQXZ(PARELL_CLAU_VALOR_QXZ *parell);
// 0 done, 1 out of memory (reported; what was copied is released with the destination).
int CopiaEntradaQXZ(ENTRADA_QXZ *desti, const ENTRADA_QXZ *font);
// Date, time and attributes of the entry's file on disk; 1 (and all of them 0) when it is not found.
// trobat (may be null) gets the whole record of the status call (its search closed), size and kind included.
struct FITXER_TROBAT;
int LlegeixDataIAtributsEntradaQXZ(ENTRADA_QXZ *entrada, FITXER_TROBAT *trobat = nullptr);
// The same from what an opening of the file saw: its last write time and attributes.
void PosaDataIAtributsDeFitxerQXZ(ENTRADA_QXZ *entrada, const FILETIME &darrera_escriptura, uint32_t atributs);
// Gives the entry's file its date (when not 0) and attributes: 0 done, 1 the date failed, 2 the attributes.
int PosaDataIAtributsEntradaQXZ(ENTRADA_QXZ *entrada);
FILE *ObreFitxerQXZ(const char *cami, const char *mode);
// 1 when the file is 2 GiB or longer, 0 when it is shorter or cannot be opened.
int EsFitxerMassaGranQXZ(const char *cami);

// ---- Old container ----

// Readers take a stream opened for binary reading at offset 0; each failure is reported, what was built
// is released and the stream is left for the caller to close.
DIRECTORI_QXZ *LlegeixCapcaleraQXZ(FILE *f);
DIRECTORI_QXZ *LlegeixNomesCapcaleraQXZ(FILE *f);
DIRECTORI_QXZ *LlegeixDirectoriQXZ(FILE *f);
int32_t CompteEntradesQXZ(FILE *f);
int32_t CompteVariablesCamiQXZ(FILE *f);
SECCIONS_QXZ *LlegeixSeccionsQXZ(FILE *f, DIRECTORI_QXZ *directori);
// Writes the header, the entry records and the sections after the members' data. 0 done, 1 failure.
int EscriuDirectoriQXZ(FILE *f, DIRECTORI_QXZ *directori);
// Appends the entry's file at the package's position, compressed at a level of 1 to 9: 0 added, 1 the
// file cannot be read (the caller drops the entry), 2 failure.
int AfegeixFitxerQXZ(ENTRADA_QXZ *entrada, FILE *paquet, int nivell, PROGRES_DESCOMPRESSIO *progres,
                     FUNCIO_PROGRES_QXZ funcio_progres);
// Appends a member taken as it is from another package (or, with no source entry, the entry's file).
int AfegeixEntradaDePaquetQXZ(ENTRADA_QXZ *entrada, FILE *paquet, int nivell, const ENTRADA_QXZ *font,
                              FILE *paquet_font, PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres);
// Writes one version 4.0 package with the members of several; the first of equal names (ignoring case) wins.
int FusionaPaquetsQXZ(const char *sortida, const char *const *entrades, int n_entrades);

// ---- Zip container (".zip" and ".qxzx") ----
// Archives are minizip handles: an unzFile for reading, a zipFile for writing (both void pointers).

// OPC part kinds of a path in the package.
#define PART_OPC_CAP 0               // a file of the packaged dataset
#define PART_OPC_TIPUS_CONTINGUT 1   // "[Content_Types].xml"
#define PART_OPC_RELACIONS_PAQUET 2  // "_rels/.rels"
#define PART_OPC_RELACIONS_MEMBRE 3  // <folder>/_rels/<name>.rels
#define PART_OPC_PROPIETATS_NUCLI 4  // "qxzProps/core.xml"
#define PART_OPC_MINIATURA 5         // "qxzProps/thumbnail.jpeg"

#define NS_RELACIONS_OPC "http://schemas.openxmlformats.org/package/2006/relationships"
// The product's own relationship types; writers and readers of the relationships must use these.
#define URI_TIPUS_RELACIO_QXZ "http://www.talvera.org/schemas/qxzDocument/2013/relationships/"
#define URI_RELACIO_ARREL_QXZ URI_TIPUS_RELACIO_QXZ "rootTalvera"

struct DESTI_EXTRACCIO_QXZ;
// 0 when the disk that holds the folder has room for the bytes; 1 after reporting that it has not. With the
// run's target (or null), the target answers for the folder.
int ComprovaEspaiDiscQXZ(const char *carpeta, uint64_t necessaris, DESTI_EXTRACCIO_QXZ *desti = nullptr);
// A write error that is a full disk (the C library's errno).
bool EsDiscPleQXZ(int error);
// The box of a full disk met while writing a file: its folder, the file and the bytes it needs.
void MostraDiscPleQXZ(const char *fitxer, uint64_t necessaris);
// The file that the expansion or copy running on this thread writes, named when the disk fills; null: none.
extern thread_local const char *FitxerEscritQXZ;

// Message 20 with the package, then a line naming the zip library's call and its error code.
void MostraErrorZipQXZ(const char *paquet, const char *crida, int error);
// Message 3 with a file that cannot be packed, then "Ignored.": the member is left out.
void MostraFitxerIgnoratQXZ(const char *cami);

// Opens a package for reading through the path hook with minizip's standard 64-bit file functions: the
// unzFile, or null (nothing reported; the caller shows message 3).
void *ObreLecturaZipQXZ(const char *paquet);
// Creates a new archive through the path hook with minizip's standard 64-bit file functions (zipOpen2_64):
// the zipFile, or null (nothing reported).
void *ObreEscripturaZipQXZ(const char *paquet);
// Lists an open archive: one entry per member that is not a folder, in archive order, each placed under
// the folder (null: the temporary folder). arrel (may be null) gets the index of the first ".qxm" member or
// -1; compte (may be null) the number of shapefile and TIFF members. Null after reporting, and then the
// archive is closed; on success it stays open and belongs to the caller.
DIRECTORI_QXZ *LlegeixDirectoriZip(void *zip, const char *paquet, const char *carpeta, int32_t *arrel,
                                   int32_t *compte);
// 1 when the archive's current member is a folder.
int EsCarpetaMembreZip(void *zip, const char *paquet);
// Writes the archive's current member to the entry's path on disk and checks its size and CRC-32: 0
// extracted or skipped (working-file flag 1 only when written), 1 failure (reported; flag 0). A member
// whose own name would leave the folder it is listed under, names a device or is no file name is refused.
// Nothing is written past the member's declared size, and the file of that path is replaced only by a
// member that checked out. The archive stays open and belongs to the caller in every case.
int DescomprimeixMembreZip(ENTRADA_QXZ *entrada, void *zip, const char *paquet, PROGRES_DESCOMPRESSIO *progres,
                           FUNCIO_PROGRES_QXZ funcio_progres, void *context_sobreescriu,
                           FUNCIO_SOBREESCRIU_QXZ funcio_sobreescriu);
// Adds the entry's file to an archive opened with zipOpen2_64, copying through the caller's buffer: 0
// stored, 1 the file cannot be read or stored (reported; the caller drops the entry).
int AfegeixFitxerZip(ENTRADA_QXZ *entrada, void *zip, void *buffer, uint32_t mida_buffer,
                     PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres);
// Files of a run of entries read and compressed ahead on worker threads, while the writer stores them in
// order with AfegeixFitxerZipAvancat (k: the entry's place in the run). Null when it cannot start: the
// writer then stores every file itself. The entries' paths must stay as they are until AcabaAvancZipQXZ.
// The bytes the run holds at once (files read, compressed streams not yet written) stay within the budget:
// workers wait while the next file would not fit, and files above a quarter of it are streamed by the
// writer instead. `fils` workers, or 0: one a processor, up to 8. The package written is the same whatever
// the workers, and the same as without the run.
struct AVANC_ZIP_QXZ;
constexpr int64_t kPressupostAvancZipQXZ = int64_t(16) << 20;
AVANC_ZIP_QXZ *IniciaAvancZipQXZ(const ENTRADA_QXZ *entrades, uint32_t n, int64_t pressupost = kPressupostAvancZipQXZ,
                                 unsigned fils = 0);
void AcabaAvancZipQXZ(AVANC_ZIP_QXZ *avanc);
// The most bytes the run held at once so far, and the bytes of files it read ahead.
int64_t MaximRetingutAvancZipQXZ(AVANC_ZIP_QXZ *avanc);
int64_t LlegitAvancZipQXZ(AVANC_ZIP_QXZ *avanc);
// As AfegeixFitxerZip (same results and reports), taking the file's compressed stream from the workers
// when they have it.
int AfegeixFitxerZipAvancat(ENTRADA_QXZ *entrada, uint32_t k, AVANC_ZIP_QXZ *avanc, void *zip, void *buffer,
                            uint32_t mida_buffer, PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres);
// Stores an entry whose text is already in memory (a rewritten copy of its file, whose date and attributes
// it takes: asked of the file, or as the entry holds them with amb_data), compressed through the run's
// writer stream when there is one: 0 stored, 1 failure (reported).
int AfegeixTextZipAvancat(ENTRADA_QXZ *entrada, const void *dades, size_t mida, AVANC_ZIP_QXZ *avanc, void *zip,
                          PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres, int amb_data = 0);
// Writes a new package with the files of the entries: a zip archive for ".zip" and ".qxzx", the old
// container (at the compression level 1-9) otherwise. Entries naming the package itself and files that
// cannot be read are dropped from the directory. 0 written, 1 failure.
int EscriuPaquet(const char *paquet, DIRECTORI_QXZ *directori, int nivell, PROGRES_DESCOMPRESSIO *progres,
                 FUNCIO_PROGRES_QXZ funcio_progres);
// PART_OPC_... of a path in the package (either separator, case ignored).
int TipusPartOPC(const char *cami_paquet);
// Marks the root entry named by the package relationships (their file on disk is removed when it is a
// working file): 0 found; 1 not found, and then the first entry is the root.
int MarcaArrelOPC(DIRECTORI_QXZ *directori);
// As MarcaArrelOPC, first extracting the package relationships of an open, listed archive into a working
// file of the temporary folder. 0 or 1.
int MarcaArrelZipObert(const char *paquet, DIRECTORI_QXZ *directori, void *zip);
