// File times and probes: same-file tests, comparisons by last-write time, reading and setting the three
// file times, clearing attributes, writable and readable probes, the overwrite question and making sure
// that a folder exists. Several times are always given in the order creation, last write, last access.
#pragma once

#include <cstdint>
#include <cstdio>

#include <windows.h>

// Flag of ConfirmaSobreescriure: the path is a folder.
#define CONFIRMA_DIRECTORI 0x100

// 1 same file, 0 different, 2 out of memory.
int EsMateixFitxer(const char *path1, const char *path2, int show, const char *text);
// Many paths compared with one (EsMateixFitxer without messages, 2 taken as different): whether that one
// exists is looked up once, and while it has no file only a name that spells it can be it, so a path whose
// last component differs is told apart without opening anything. A file that exists is opened once for what
// it is (its volume and index), and each path is then opened alone: the file must stay the same while the
// comparison is used.
struct COMPARACIO_FITXER {
    const char *path; // borrowed
    bool existeix;
    bool amb_identitat;
    BY_HANDLE_FILE_INFORMATION identitat;
    const char *nom_final; // the path's last name when it is a plain one, else null (inside path)
};
COMPARACIO_FITXER IniciaComparacioFitxer(const char *path);
bool EsMateixFitxerComparat(const COMPARACIO_FITXER *comparacio, const char *path);
// 1 same last-write time and size, 0 different, 2 a file is missing.
int MateixaDataIMidaFitxers(const char *path1, const char *path2, int show);
// Seconds from path2's last write to path1's; 0 below a non-zero tolerance; INT32_MIN when one is missing.
int32_t DiferenciaDatesFitxers(const char *path1, const char *path2, int32_t tolerance);
int32_t DiferenciaDatesFitxersExacta(const char *path1, const char *path2);

int DonaDatesFitxerFILETIME(const char *path, FILETIME *creation, FILETIME *last_write, FILETIME *last_access);
int PosaDatesFitxerFILETIME(const char *path, const FILETIME *creation, const FILETIME *last_write,
                            const FILETIME *last_access);
// SYSTEMTIME records in UTC.
int DonaDatesFitxer(const char *path, SYSTEMTIME *creation, SYSTEMTIME *last_write, SYSTEMTIME *last_access);
// With local set, the records are local times.
int PosaDatesFitxer(const char *path, const SYSTEMTIME *creation, const SYSTEMTIME *last_write,
                    const SYSTEMTIME *last_access, int local);
int PosaDataModificacioFitxer(const char *path, int year, int month, int day, int hour, int minute, int second);
// The same local time given to a file open for writing, through its stream (flushed first): no second
// opening by name. 0 done, 1 not.
int PosaDataModificacioFitxerObert(FILE *f, int year, int month, int day, int hour, int minute, int second);
int CopiaDatesFitxer(const char *source, const char *destination);
int TreuAtributsFitxer(const char *path);

// 0 writable / readable, 1 not.
int ComprovaFitxerEscrivible(const char *path, int show);
int ComprovaFitxerLlegible(const char *path, int show);
// 1 may be written over, 0 not.
int ConfirmaSobreescriure(const char *path, int flags);
bool AsseguraDirectori(const char *folder, int ask, int create);
