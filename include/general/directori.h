// Directory trees and file search: the find record, making folders with their parents, removing files
// with the folders they leave empty, removing trees (now, or at the next restart where the system offers
// it), the shell's delete, network shares, and the housekeeping of working folders.
#pragma once

#include <cstdint>
#include <cstdio>

#include <windows.h>

// The record of a running search; times are local.
struct FITXER_TROBAT {
    HANDLE cerca;
    uint32_t atributs;
    SYSTEMTIME creacio;
    SYSTEMTIME darrer_acces;
    SYSTEMTIME darrera_escriptura;
    uint32_t mida;
    char nom[256];
};

// A file time as the find record gives it (local).
void TempsFitxerLocal(const FILETIME &ft, SYSTEMTIME *out);
// While one lives on a thread, a file time of the same second as the last one converted to local time on
// that thread (by TempsFitxerLocal or a search) takes that conversion, with its own milliseconds, instead
// of asking the zone again: a run over many files written together (a packing) asks the zone about once.
// The zone must not change while one lives. Nested ones share the outermost's record.
class AmbitTempsLocal {
  public:
    AmbitTempsLocal();
    ~AmbitTempsLocal();
    AmbitTempsLocal(const AmbitTempsLocal &) = delete;
    AmbitTempsLocal &operator=(const AmbitTempsLocal &) = delete;
};
// 0 found, 1 no more files, 2 not found or error. The record must be closed also after a failure.
int CercaPrimerFitxer(const char *pattern, FITXER_TROBAT *found);
int CercaSeguentFitxer(FITXER_TROBAT *found);
void TancaCercaFitxer(FITXER_TROBAT *found);

int CreaDirectoriIPares(const char *path);
FILE *ObreFitxerCreantDirectori(const char *path, const char *mode);
// 0 done, -1 the file was not removed.
int EsborraFitxerIDirectorisBuits(const char *file, const char *stop_folder);
int EsborraDirectoriSiNoTeFitxers(const char *folder);

// Flags of EsborraAraOEnReiniciar.
#define ESBORRA_DIRECTORI 1
#define ESBORRA_TREU_ATRIBUTS 2
// 0 removed now, 2 removal scheduled at restart, 3 failed.
int EsborraAraOEnReiniciar(const char *path, int flags);
int EsborraArbreAraOEnReiniciar(const char *folder);
int EsborraFitxerOArbreAraOEnReiniciar(const char *path);
int EsborraFitxerOArbre(const char *path);
int EsborraContingutArbre(const char *folder);

// Flags of OperacioFitxerShell: 1 ask first, 2 to the recycle bin, 4 delete (now or at restart) by the
// library, 8 delete files now by the library.
int OperacioFitxerShell(HWND owner, const char *path, int flags);
void ConnectaRecursXarxa(const char *path);

int EsborraFitxersAntics(const char *folder, int32_t minutes, int name_length);
int EsborraDirectorisDatatsAntics(const char *folder, int32_t days);
char *CreaDirectoriUnicDatat(const char *folder, char *out);
int CopiaFitxersDirectori(const char *source, const char *destination);
