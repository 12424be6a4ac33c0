// Unpacking a package: the one entry through which every caller extracts a package, the extraction of one
// member of an old package, and the removal of what an extraction wrote.
#pragma once

#include <string>

#include "qxz/qxz.h"

// Flag bit 0: extract every member of a ".qxzx" package, package-structure parts included.
#define EXTREU_QXZ_TOTS_ELS_MEMBRES 1
// Flag bit 1, for the installer's own extractions: a member that would land outside the target folder is
// refused with a message, without asking, and the rest are extracted.
#define EXTREU_QXZ_REFUSA_FORA 2

// Extracts the package into the target folder (or null) with the mode 0-3 (see AssignaCamiDiscEntradesQXZ).
// Returns the directory telling where every member went (working-file flag 1 for each member written and
// checked), or null after reporting. Members of an old package that would land outside the target folder
// are written only when the user agrees (kinds 1 and 5, unless EXTREU_QXZ_REFUSA_FORA) and refused
// otherwise; zip members outside it are always refused, and so are device names.
DIRECTORI_QXZ *DescomprimeixFitxerQXZ(const char *carpeta_desti, const char *paquet, int mode, int flags,
                                      PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres,
                                      void *context_sobreescriu, FUNCIO_SOBREESCRIU_QXZ funcio_sobreescriu,
                                      intptr_t dada_reubicacio, FUNCIO_TRIA_DIRECTORI_QXZ funcio_tria_directori);
// Writes one member of an old package to its path on disk and checks its size and CRC-32: 0 extracted and
// checked, 1 not extracted (skipped or failed; the working-file flag is cleared). Alone, the member is
// written into the folder its path names.
int DescomprimeixEntradaQXZ(ENTRADA_QXZ *entrada, FILE *paquet, PROGRES_DESCOMPRESSIO *progres,
                            FUNCIO_PROGRES_QXZ funcio_progres, void *context_sobreescriu,
                            FUNCIO_SOBREESCRIU_QXZ funcio_sobreescriu);

// The folder an extraction writes into, open for one run: every member file is made through it, in
// folders reached from it one step at a time, so that no link already on disk leads a member out of it.
struct DESTI_EXTRACCIO_QXZ;
// The target of a run (null: the current folder), made with its parents at the first member written.
DESTI_EXTRACCIO_QXZ *ObreDestiExtraccioQXZ(const char *carpeta);
void TancaDestiExtraccioQXZ(DESTI_EXTRACCIO_QXZ *desti);
// For a run that writes many members: drops the profile cache's files under the target folder once (their
// changes written first), so that the members written into it need not each be dropped (1 when done).
void OblidaINIsDestiQXZ(DESTI_EXTRACCIO_QXZ *desti, const char *carpeta);
int INIsOblidatsDestiQXZ(const DESTI_EXTRACCIO_QXZ *desti);
// Lets the run hold members until their references are rewritten, up to a budget in bytes (0: none).
void PermetRetencioDestiQXZ(DESTI_EXTRACCIO_QXZ *desti, int64_t pressupost);
// 1 when the member's whole text was seen (by RetenMembreQXZ) to hold no packing mark: nothing of it is
// rewritten.
int MembreSenseMarquesQXZ(const DESTI_EXTRACCIO_QXZ *desti, const ENTRADA_QXZ *entrada);
// 1 when a member of that size would fit what the run may still hold.
int PotRetenirMembreQXZ(const DESTI_EXTRACCIO_QXZ *desti, uint64_t mida);
// Holds a checked member's whole text (taken from *text) instead of writing it now, when the run lets it,
// the text may hold packing marks and the entry has a date: the rewrite of references writes its file once,
// through the target, its path judged then as any member's. 1 held (the entry counts as written), 0 the
// caller writes it (a text without any mark is remembered as such, MembreSenseMarquesQXZ).
int RetenMembreQXZ(DESTI_EXTRACCIO_QXZ *desti, const ENTRADA_QXZ *entrada, std::string *text);
// 1 with the bytes free on the disk that holds the target (or its nearest existing parent), else 0.
int EspaiLliureDestiQXZ(DESTI_EXTRACCIO_QXZ *desti, uint64_t *lliures);
// 1 when something has the member's path on disk (a link counts, wherever it leads).
int ExisteixMembreQXZ(DESTI_EXTRACCIO_QXZ *desti, const char *cami);
// Opens the working file of a member whose path on disk is cami (nom: its name for messages), beside that
// path, making the folders that are missing. The one place where the path is judged, as it is then used:
// by its name it lies inside the target, and no folder on the way is a link that leads out of it. Null
// after reporting (message 9311 with the name for a path that leaves the target, 51 otherwise). One
// working file at a time per target.
FILE *ObreFitxerTreballMembreQXZ(DESTI_EXTRACCIO_QXZ *desti, const char *cami, const char *nom);
// Gives the checked working file the entry's date and attributes (message 93 when they cannot be set) and
// puts it in the place of its path: a link of that name is itself replaced, never what it leads to. 0
// done; 1 after reporting message 40 (the working file is removed and the file of that path left as it was).
// *posada gets the last write time the file was given, when it was given one and all was set (*amb_posada).
int PosaFitxerTreballMembreQXZ(DESTI_EXTRACCIO_QXZ *desti, const ENTRADA_QXZ *entrada, FILETIME *posada = nullptr,
                               bool *amb_posada = nullptr);
// Closes and removes the working file of a member that failed.
void DescartaFitxerTreballMembreQXZ(DESTI_EXTRACCIO_QXZ *desti);
// DescomprimeixEntradaQXZ into a run's target.
int DescomprimeixEntradaDinsQXZ(ENTRADA_QXZ *entrada, FILE *paquet, DESTI_EXTRACCIO_QXZ *desti,
                                PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres,
                                void *context_sobreescriu, FUNCIO_SOBREESCRIU_QXZ funcio_sobreescriu);
// DescomprimeixMembreZip into a run's target.
int DescomprimeixMembreZipDins(ENTRADA_QXZ *entrada, void *zip, const char *paquet, DESTI_EXTRACCIO_QXZ *desti,
                               PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres,
                               void *context_sobreescriu, FUNCIO_SOBREESCRIU_QXZ funcio_sobreescriu);
// A zip archive read by our own reader (qxz/arxiu_zip.h) for a whole extraction: its directory read once,
// each member's data read in one go. Null when it cannot be opened as an archive (nothing reported).
struct ARXIU_ZIP_QXZ;
ARXIU_ZIP_QXZ *ObreArxiuZipQXZ(const char *paquet);
void TancaArxiuZipQXZ(ARXIU_ZIP_QXZ *zip);
// As LlegeixDirectoriZip, reporting the same way; the archive stays open in every case.
DIRECTORI_QXZ *LlegeixDirectoriArxiuZipQXZ(ARXIU_ZIP_QXZ *zip, const char *paquet, const char *carpeta,
                                           int32_t *arrel, int32_t *compte);
// The members' records, folders included, in archive order (those of a listed archive are all of them).
uint32_t NombreMembresArxiuZipQXZ(const ARXIU_ZIP_QXZ *zip);
// 1 when record k is a folder.
int EsCarpetaArxiuZipQXZ(const ARXIU_ZIP_QXZ *zip, uint32_t k);
// As DescomprimeixMembreZipDins for record k, with the same checks and reports; a null target extracts the
// member alone, as DescomprimeixMembreZip does.
int DescomprimeixMembreArxiuZipQXZ(ENTRADA_QXZ *entrada, ARXIU_ZIP_QXZ *zip, uint32_t k, const char *paquet,
                                   DESTI_EXTRACCIO_QXZ *desti, PROGRES_DESCOMPRESSIO *progres,
                                   FUNCIO_PROGRES_QXZ funcio_progres, void *context_sobreescriu,
                                   FUNCIO_SOBREESCRIU_QXZ funcio_sobreescriu);
// The folder a path names, with its final separator ("C:\a\" of "C:\a\b.txt"); empty for a bare name.
std::string CarpetaDelCamiQXZ(const char *cami);

// 1 when some component of the path is a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, any extension).
int EsNomDispositiuCami(const char *cami);
// 1 when a name is fit to be written into a package: a plain relative path (no "." or ".." step, no empty
// step, no drive or stream, no device name, no final separator) that every placement keeps inside the target.
int EsNomMembreSimpleQXZ(const char *nom);
// 1 when the path, with its "." and ".." steps resolved, lies inside the folder (null: the current folder,
// so the path must be relative and never climb above it).
int EsCamiDinsCarpeta(const char *cami, const char *carpeta);

// Removes the files that the extraction wrote (entries whose working-file flag is 1), then the folders they
// leave empty up to the stop folder (null: the temporary folder). 0 done, 1 the temporary folder is unknown.
int EsborraFitxersDirectoriQXZ(DIRECTORI_QXZ *directori, const char *carpeta_aturada);
// Removes the files that the extraction wrote into the temporary folder. 0.
int EsborraFitxersTemporalsQXZ(DIRECTORI_QXZ *directori);
