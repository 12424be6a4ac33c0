// File access through the path hook: every path handed to the system passes through GanxoCami, and
// every name handed back through GanxoNom. The wrappers report nothing: they return what the call
// returns, and the caller reports.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include <windows.h>

#include "compat/crt.h"

FILE *ObreFitxer(const char *path, const char *mode);
// n bytes written whole: true, or false after message `missatge` (a short write is a loss, never a success).
bool EscriuTotFitxer(FILE *f, const void *p, size_t n, unsigned missatge = 24);
// Mode 0 exists, 2 writable, 4 readable, 6 both; 0 when the path has that permission, -1 otherwise.
int AccesFitxer(const char *path, int mode);
// A non-empty path that names something that exists (AccesFitxer mode 0).
bool ExisteixFitxer(const char *path);
int EsborraFitxer(const char *path);

// While one lives on a thread, the answers of AccesFitxer on that thread that found a path there (mode 0)
// or readable (mode 4) are kept by the path as written, so that a run that asks about the same files many
// times (a packing: its collectors, then the rewriting of references) asks the system once. Only those
// answers are kept: a missing file is asked again. Removing a file through this module forgets its answer,
// renaming or removing a folder forgets them all. Nested ones share the outermost's memory.
class AmbitAccesFitxers {
  public:
    AmbitAccesFitxers();
    ~AmbitAccesFitxers();
    AmbitAccesFitxers(const AmbitAccesFitxers &) = delete;
    AmbitAccesFitxers &operator=(const AmbitAccesFitxers &) = delete;
    // Forgets what is kept of a path, so that the next question asks the system.
    static void Oblida(const char *path);
    // Keeps the path as there and readable without asking the system: a file the caller holds and is
    // about to write there. Nothing when none is open.
    static void Recorda(const char *path);
};
// While one lives on a thread, whole file texts that readers on that thread have just read (a table's
// header reader, the profile reader) are kept by the path as written, with the last write time and the
// attributes their opening saw, up to a budget in bytes, so that a later reader of the same file (a
// packing's reference rewrite) takes the text instead of opening the file again. A text is given once:
// taking it frees its bytes. Writing, replacing or removing a file, or setting its attributes or date,
// through this module forgets its text, under any path with the same last step (another spelling may name
// the same file); renaming anything or removing a folder forgets them all. Nested ones share the
// outermost's memory and budget.
class AmbitTextsFitxers {
  public:
    explicit AmbitTextsFitxers(int64_t budget);
    ~AmbitTextsFitxers();
    AmbitTextsFitxers(const AmbitTextsFitxers &) = delete;
    AmbitTextsFitxers &operator=(const AmbitTextsFitxers &) = delete;
    // Whether one is open on this thread: a reader makes no copy for nobody.
    static bool Obert();
    // Keeps a copy of a file's whole text; nothing when none is open or the text does not fit the budget.
    static void Guarda(const char *path, const void *text, size_t size, const FILETIME &last_write, DWORD attributes);
    // Takes a path's kept text (the last write time and attributes too, when asked): false when none is kept.
    static bool Pren(const char *path, std::string *text, FILETIME *last_write = nullptr, DWORD *attributes = nullptr);
    static void Oblida(const char *path);
    // The bytes the kept texts hold now, counted with their paths.
    static int64_t Retingut();
};
int CanviaNomFitxer(const char *old_path, const char *new_path);
int CreaDirectori(const char *path);
int EsborraDirectori(const char *path);
int CanviaDirectoriTreball(const char *path);
BOOL CanviaDirectoriActual(const char *path);
DWORD DonaAtributsFitxer(const char *path);
DWORD PosaAtributsFitxer(const char *path, DWORD attributes);
int DonaDadesFitxer(const char *path, struct stat *out);
// times: access and modification time, or null for now.
int CanviaDataFitxer(const char *path, const time_t times[2]);
// The command's exit code, as on Windows; -1 when it could not run.
int ExecutaOrdreSistema(const char *command);

// Reads n bytes at a byte offset of the stream; false when the stream cannot give them all.
bool LlegeixAPosicio(FILE *f, uint64_t offset, void *buffer, size_t n);
// Bytes from the current position to the end of the stream, the position kept; -1 when it cannot tell.
long long BytesFinsAlFinal(FILE *f);

// Whether the process of that id runs (an id that is in use again by another process counts as running).
bool ProcesEnMarxa(DWORD pid);
// The first time in a process that a file of a folder is written: what killed writers of this program left
// in the folder is finished or undone (the journals of EscripturaConjunta, general/substfitx.h), then the
// working files of ObreFitxerAlCostat ("<name>.<pid>-<n>.tmp", hexadecimal) of processes that no longer
// run go, whatever the file they were for.
void EsborraTreballsAbandonats(const char *path);
// Opens a new file beside a file (same folder, so that it can be renamed over it) for writing in binary;
// its name goes to temp_name (size bytes). Null when none can be made there.
FILE *ObreFitxerAlCostat(const char *path, char *temp_name, size_t size);
// Puts a complete temporary file in the place of a file, which keeps its owner, group, permission bits and
// the links that point to it; a path that does not exist yet simply gets the file. 0 done; otherwise the
// Windows error, the temporary file is removed and the old file is left whole.
DWORD SubstitueixFitxer(const char *path, const char *temp_name);

// What tells one state of a file from another: the file itself (volume and index: a file renamed over
// it is another one), its length and its last write time.
struct ESTAT_IDENTITAT_FITXER {
    DWORD volum, index_alt, index_baix, mida_alta, mida_baixa;
    FILETIME escrit;
};
// False when there is no file of that path (or it cannot be asked).
bool DonaEstatIdentitatFitxer(const char *path, ESTAT_IDENTITAT_FITXER *e);
inline bool EstatsIdentitatIguals(const ESTAT_IDENTITAT_FITXER &a, const ESTAT_IDENTITAT_FITXER &b)
{
    return a.volum == b.volum && a.index_alt == b.index_alt && a.index_baix == b.index_baix && a.mida_alta == b.mida_alta &&
           a.mida_baixa == b.mida_baixa && a.escrit.dwLowDateTime == b.escrit.dwLowDateTime &&
           a.escrit.dwHighDateTime == b.escrit.dwHighDateTime;
}

// Whether a path (in the system's form) still names the file open through h: the same volume and file index.
bool CamiEsDelFitxerObert(HANDLE h, const char *cami_sistema);

// An exclusive lock that the programs writing a file take in turn (a byte-range lock on one byte far past
// any data, as DBF programs lock: a lock on the data itself would also bar this process's own streams on
// Windows). A file replaced by renaming while a program waited is locked again under its path. Released
// when the record goes. A file this thread holds already is held again at once (a writer called by another
// that holds its table), and released by the outer holder only.
struct BloqueigFitxer {
    HANDLE h = INVALID_HANDLE_VALUE;
    // Pren's ways: make the file when there is none (the handle may then also write), and give up at
    // once when another holds the lock instead of waiting.
    static constexpr unsigned kCrea = 1, kSenseEspera = 2;
    bool repetit = false; // held by an outer holder of this thread
    // True when held; false when the file cannot be opened or locked (nothing is reported).
    bool Pren(const char *path, unsigned maneres = 0);
    void Deixa();
    BloqueigFitxer() = default;
    BloqueigFitxer(const BloqueigFitxer &) = delete;
    BloqueigFitxer &operator=(const BloqueigFitxer &) = delete;
    ~BloqueigFitxer() { Deixa(); }
};

// The run-time library's find block: the found entry, the search under way and the attribute mask
// (entries with the hidden, system or folder attribute are found only when the mask holds it).
struct BLOC_CERCA_FITXER {
    compat::finddata_t dades;
    intptr_t cerca;
    unsigned mascara;
};
// 0 when a file was found (its name, in dades.name, through GanxoNom).
int CercaPrimerFitxerBloc(const char *pattern, BLOC_CERCA_FITXER *block, unsigned attribute_mask);
int CercaSeguentFitxerBloc(BLOC_CERCA_FITXER *block);
// Ends a search before its last entry; a search that ran out is closed already.
void TancaCercaFitxerBloc(BLOC_CERCA_FITXER *block);

char *DonaDirectoriTreball(char *buffer, int size);
DWORD DonaDirectoriActual(DWORD size, char *buffer);
DWORD DonaCamiTemporalSistema(DWORD size, char *buffer);
// A name for a temporary file in the system's temporary folder; a null buffer gives a static one.
char *DonaNomTemporalSistema(char *buffer);
