// Directory trees and file search.
#include "general/directori.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <shellapi.h>

#include <shlobj.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "general/tempsis.h"
#include "general/winsis.h"

namespace {

// Size of the path buffers here, terminator included, so a path of up to 259 characters fits.
constexpr size_t kPathDirectori = 260;
// Tested with &, so one of the three bits is enough: the housekeeping functions pass over folders,
// hidden entries and system entries alike.
constexpr DWORD kAmagat = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// One of these bits on an entry makes the tree removals ask for ESBORRA_TREU_ATRIBUTS, because
// Windows refuses to delete a read-only file.
constexpr DWORD kProtegit = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

constexpr uint64_t kTicsSegon = 10000000; // 100-nanosecond units

// The high half is widened before the shift: a 32-bit value cannot be shifted by 32 places.
uint64_t TicsFitxer(const FILETIME &ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

// The last local time converted on this thread while an AmbitTempsLocal lives. Plain data: a thread-local
// object with a destructor crashes a thread's exit under the Windows toolchain.
struct TempsLocalRecordat {
    // Number of AmbitTempsLocal objects alive on this thread; at 0 nothing is recorded.
    unsigned nivell;
    // The two fields below mean something only while this is true.
    bool recordat;
    // The UTC file time in whole seconds (ticks divided by kTicsSegon), the key that a new time is
    // compared with.
    uint64_t segon;
    SYSTEMTIME local;
};
thread_local TempsLocalRecordat g_temps_local{};

// The local record of a file time; false when it has none (the zone's offset applies to whole seconds).
bool TempsLocal(const FILETIME &ft, SYSTEMTIME *out)
{
    // On failure *out may be partly written, so both callers clear it or take another way when
    // this returns false.
    TempsLocalRecordat &r = g_temps_local;
    const uint64_t tics = TicsFitxer(ft);
    if (r.recordat && tics / kTicsSegon == r.segon) {
        *out = r.local;
        // The ticks left over from the second become milliseconds: 1234567 / 10000 gives 123.
        out->wMilliseconds = WORD(tics % kTicsSegon / 10000);
        return true;
    }
    SYSTEMTIME utc;
    // 30827 is the last year a SYSTEMTIME may hold; a later one counts as no local time.
    const bool be = FileTimeToSystemTime(&ft, &utc) && SYSTEMTIME_UTC_a_Local(&utc, out) && out->wYear <= 30827;
    // Without a living AmbitTempsLocal nothing is kept, so a change of zone between two plain
    // calls is seen by the second.
    if (be && r.nivell > 0) {
        r.recordat = true;
        r.segon = tics / kTicsSegon;
        r.local = *out;
    }
    return be;
}

// A file's other times in the second of its last write (the usual case: one write makes it) take that
// conversion with their own milliseconds: the zone is asked once, not three times.
void OmpleTemps(const FILETIME &ft, const FILETIME &escriptura, const SYSTEMTIME *local_escriptura, SYSTEMTIME *out)
{
    // A null local_escriptura says the last write had no local time to borrow; the time is then
    // converted by itself.
    if (local_escriptura && TicsFitxer(ft) / kTicsSegon == TicsFitxer(escriptura) / kTicsSegon) {
        *out = *local_escriptura;
        out->wMilliseconds = WORD(TicsFitxer(ft) % kTicsSegon / 10000);
        return;
    }
    TempsFitxerLocal(ft, out);
}

// Fills all of the record except cerca, which belongs to the search functions. The last write is
// converted first because the other two times may borrow its result.
void OmpleTrobat(const WIN32_FIND_DATAA &fd, FITXER_TROBAT *out)
{
    out->atributs = fd.dwFileAttributes;
    const bool escriptura = TempsLocal(fd.ftLastWriteTime, &out->darrera_escriptura);
    if (!escriptura) memset(&out->darrera_escriptura, 0, sizeof out->darrera_escriptura);
    // Points into the record being filled, or is null when the conversion failed, so that a zeroed
    // time is not handed on as a real one.
    const SYSTEMTIME *local = escriptura ? &out->darrera_escriptura : nullptr;
    OmpleTemps(fd.ftCreationTime, fd.ftLastWriteTime, local, &out->creacio);
    OmpleTemps(fd.ftLastAccessTime, fd.ftLastWriteTime, local, &out->darrer_acces);
    out->mida = fd.nFileSizeLow;
    CopiaCadenaAcotada(out->nom, fd.cFileName, sizeof out->nom);
    GanxoNom(out->nom);
}

// The entries of a folder (without "." and ".."), read before anything is changed in it.
std::vector<FITXER_TROBAT> Entrades(const char *folder)
{
    // The copies carry the value of a search handle that is closed before returning; use their
    // names, times and attributes, not cerca.
    std::vector<FITXER_TROBAT> v;
    char patro[kPathDirectori] = "*.*";
    // A path that cannot be composed gives an empty list, which callers cannot tell from an empty
    // folder.
    if (!ComposaCamiFitxer(folder, patro, true)) return v;
    FITXER_TROBAT ft;
    // An error in the middle of the search ends the loop just as the last entry does, and what was
    // read so far is returned.
    for (int r = CercaPrimerFitxer(patro, &ft); r == 0; r = CercaSeguentFitxer(&ft))
        if (!EsNomPuntOPuntPunt(ft.nom)) v.push_back(ft);
    TancaCercaFitxer(&ft);
    return v;
}

// Deletes a file at once and gives 0 or -1, not the 0, 2, 3 scale of the restart removals.
// OblidaFitxerINI runs before the deletion, as in the other file removals.
void OblidaIEsborra(const char *path, int *resultat)
{
    OblidaFitxerINI(path);
    *resultat = EsborraFitxer(path) == 0 ? 0 : -1;
}

// A link is removed as a link: what it points at lies outside the tree.
bool EsEnllac(const FITXER_TROBAT &ft) { return ft.atributs & FILE_ATTRIBUTE_REPARSE_POINT; }

// Gives 0 or 3, the scale of the restart removals; callers that answer with -1 translate it. The
// path is const, so GanxoCami works on a copy.
int EsborraEnllac(const char *path)
{
    char cami[kPathDirectori];
    CopiaCadenaAcotada(cami, path, sizeof cami);
    GanxoCami(cami);
    return DeleteFileA(cami) ? 0 : 3;
}

void MostraErrorSistemaDirectori()
{
    char text[512];
    if (DonaTextDarrerErrorSistema(text, sizeof text) != 0) snprintf(text, sizeof text, "Error %lu", (unsigned long)GetLastError());
    MostraMissatgeError(text);
}

// Picks the parent of a dialog: the caller's window, else the program's main window, else the
// thread's active one, which may be null.
HWND PropietariDirectori(HWND owner)
{
    if (owner) return owner;
    return FinestraPrincipalPrograma ? FinestraPrincipalPrograma : GetActiveWindow();
}

// Compares two paths as text: trailing separators, slash direction and case do not count, so
// "C:/Temp/" equals "c:\temp". A lone separator is kept, and relative paths are not resolved.
bool SenseSeparadorFinalIgual(const char *a, const char *b)
{
    std::string x = a, y = b;
    while (x.size() > 1 && EsSeparadorCami(x.back())) x.pop_back();
    while (y.size() > 1 && EsSeparadorCami(y.back())) y.pop_back();
    for (char &c : x)
        if (c == '/') c = '\\';
    for (char &c : y)
        if (c == '/') c = '\\';
    return _stricmp(x.c_str(), y.c_str()) == 0;
}

} // namespace

AmbitTempsLocal::AmbitTempsLocal()
{
    // Only the outermost object drops what an earlier scope recorded; a nested one goes on using
    // the record.
    if (g_temps_local.nivell++ == 0) g_temps_local.recordat = false;
}

AmbitTempsLocal::~AmbitTempsLocal()
{
    if (--g_temps_local.nivell == 0) g_temps_local.recordat = false;
}

// A time that cannot be converted comes out as all zeros, so year 0 marks a missing time.
void TempsFitxerLocal(const FILETIME &ft, SYSTEMTIME *out)
{
    if (!TempsLocal(ft, out)) memset(out, 0, sizeof *out);
}

int CercaPrimerFitxer(const char *pattern, FITXER_TROBAT *found)
{
    // Set before anything can fail, so TancaCercaFitxer can be called on the record after each
    // outcome. found itself must not be null.
    found->cerca = INVALID_HANDLE_VALUE;
    if (!pattern) return 2;
    char patro[kPathDirectori];
    CopiaCadenaAcotada(patro, pattern, sizeof patro);
    size_t n = strlen(patro);
    // FindFirstFile does not accept a final separator: "C:\data\" is searched as "C:\data". A root
    // keeps its own, since it is part of the name.
    if (n > 0 && EsSeparadorCami(patro[n - 1]) && !EsArrelCami(patro)) patro[n - 1] = 0;
    GanxoCami(patro);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(patro, &fd);
    if (h == INVALID_HANDLE_VALUE) {
        // errno says why, as the run-time's findfirst sets it: callers report the missing file from it, and
        // the system's search does not touch errno.
        DWORD e = GetLastError();
        // Errors other than these leave errno as it was.
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_NO_MORE_FILES) errno = ENOENT;
        else if (e == ERROR_TOO_MANY_OPEN_FILES) errno = EMFILE;
        return e == ERROR_NO_MORE_FILES ? 1 : 2;
    }
    found->cerca = h;
    OmpleTrobat(fd, found);
    return 0;
}

// Goes on with the search stored in the record and overwrites its other fields. At the end or on
// an error the last entry's data stay, and the handle stays open until TancaCercaFitxer.
int CercaSeguentFitxer(FITXER_TROBAT *found)
{
    if (!found || found->cerca == INVALID_HANDLE_VALUE) return 2;
    WIN32_FIND_DATAA fd;
    if (!FindNextFileA(found->cerca, &fd)) return GetLastError() == ERROR_NO_MORE_FILES ? 1 : 2;
    OmpleTrobat(fd, found);
    return 0;
}

void TancaCercaFitxer(FITXER_TROBAT *found)
{
    if (!found || found->cerca == INVALID_HANDLE_VALUE) return;
    FindClose(found->cerca);
    // Marks the record as closed, so a second call does nothing.
    found->cerca = INVALID_HANDLE_VALUE;
}

// Tries the folder itself first and climbs only when that fails. For "C:\a\b" with neither
// present, the inner call makes "C:\a" and the outer one then makes "C:\a\b". Returns 0 when the
// path exists at the end, 1 otherwise.
int CreaDirectoriIPares(const char *path)
{
    if (!path) return 1;
    if (EsArrelCami(path)) return AccesFitxer(path, 0) == 0 ? 0 : 1;
    if (AccesFitxer(path, 0) == 0) return 0;
    if (CreaDirectori(path) == 0) return 0;
    char pare[kPathDirectori];
    CopiaCadenaAcotada(pare, DonaDirectoriFitxer(path), sizeof pare);
    // Ends the recursion when there is no parent left, or when the parent is the path itself and a
    // further call would repeat this one for ever.
    if (strcmp(pare, path) == 0 || !pare[0]) return 1;
    int r = CreaDirectoriIPares(pare);
    if (r) return r;
    if (CreaDirectori(path) == 0) return 0;
    // A path with a final separator names the parent just made.
    return AccesFitxer(path, 0) == 0 ? 0 : 1;
}

FILE *ObreFitxerCreantDirectori(const char *path, const char *mode)
{
    // The folder is made only after a failed open, so the usual case costs one call. With a
    // reading mode the second open finds no file either, but the folders stay.
    FILE *f = ObreFitxer(path, mode);
    if (f || !path) return f;
    char carpeta[kPathDirectori];
    CopiaCadenaAcotada(carpeta, DonaDirectoriFitxer(path), sizeof carpeta);
    if (carpeta[0] && CreaDirectoriIPares(carpeta) == 0) f = ObreFitxer(path, mode);
    return f;
}

int EsborraFitxerIDirectorisBuits(const char *file, const char *stop_folder)
{
    if (!file) return -1;
    OblidaFitxerINI(file);
    // Only this failure is reported. Removing the folders afterwards is an extra whose failure
    // still gives 0.
    if (EsborraFitxer(file) != 0) return -1;
    char carpeta[kPathDirectori];
    CopiaCadenaAcotada(carpeta, DonaDirectoriFitxer(file), sizeof carpeta);
    while (carpeta[0] && !EsArrelCami(carpeta)) {
        // stop_folder itself is kept; without it the climb ends at a root or at the first folder
        // that cannot be removed.
        if (stop_folder && SenseSeparadorFinalIgual(carpeta, stop_folder)) break;
        // A folder that still holds something cannot be removed, and this is what ends the climb
        // in normal use.
        if (EsborraDirectori(carpeta) != 0) break;
        char pare[kPathDirectori];
        CopiaCadenaAcotada(pare, DonaDirectoriFitxer(carpeta), sizeof pare);
        // A parent equal to the folder would make the loop run for ever.
        if (strcmp(pare, carpeta) == 0) break;
        strcpy(carpeta, pare);
    }
    return 0;
}

// One entry that is neither folder, hidden nor system keeps the folder. Otherwise removal is tried
// and its result ignored: 0 is returned in each case.
int EsborraDirectoriSiNoTeFitxers(const char *folder)
{
    if (!folder) return 0;
    for (const FITXER_TROBAT &ft : Entrades(folder))
        if (!(ft.atributs & kAmagat)) return 0;
    EsborraDirectori(folder);
    return 0;
}

int EsborraAraOEnReiniciar(const char *path, int flags)
{
    if (!path) return 3;
    // Done before the first attempt, since a read-only attribute alone would make it fail and send
    // the file to the restart list.
    if (flags & ESBORRA_TREU_ATRIBUTS) TreuAtributsFitxer(path);
    int r;
    if (flags & ESBORRA_DIRECTORI) {
        r = EsborraDirectori(path);
    } else {
        OblidaFitxerINI(path);
        r = EsborraFitxer(path);
    }
    if (r == 0) return 0;
    // The layer's systems all keep removals in the system: the Windows 95 file WININIT.INI is never needed.
    char absolut[kPathDirectori];
    // The removal happens at startup, when this process's current folder no longer exists, so the
    // path is made absolute if possible.
    if (!DonaCamiAbsolut(absolut, path)) CopiaCadenaAcotada(absolut, path, sizeof absolut);
    // A null destination with this flag means "delete at the next start". The system keeps the
    // list in a machine-wide place, so the call needs administrator rights.
    if (!MoveFileExA(absolut, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        char text[512];
        if (DonaTextDarrerErrorSistema(text, sizeof text) != 0)
            snprintf(text, sizeof text, "Error %lu", (unsigned long)GetLastError());
        GanxoANSIAIntern(text);
        MostraMissatgeError(text);
        return 3;
    }
    return 2;
}

// Empties a folder, leaving the folder itself to the caller. Contents go before their folder
// because the system carries out scheduled removals in the order they were recorded, and a folder
// must be empty by its turn. The result is the worst of all entries: 0 removed, 2 waiting for
// restart, 3 failed.
int EsborraArbreAraOEnReiniciar(const char *folder)
{
    int resultat = 0;
    for (const FITXER_TROBAT &ft : Entrades(folder)) {
        char cami[kPathDirectori];
        if (!ComposaCamiCopia(folder, ft.nom, true, cami)) return 3;
        int r;
        if (EsEnllac(ft)) {
            r = EsborraEnllac(cami);
        } else if (!(ft.atributs & FILE_ATTRIBUTE_DIRECTORY)) {
            r = EsborraAraOEnReiniciar(cami, (ft.atributs & kProtegit) ? ESBORRA_TREU_ATRIBUTS : 0);
        } else {
            r = EsborraArbreAraOEnReiniciar(cami);
            // After a failure below, the folder cannot become empty, so it is not tried. With 2 it
            // is: its own removal is scheduled behind its contents.
            if (r != 3) {
                int flags = ESBORRA_DIRECTORI | ((ft.atributs & kProtegit) ? ESBORRA_TREU_ATRIBUTS : 0);
                int r2 = EsborraAraOEnReiniciar(cami, flags);
                if (r2 > r) r = r2;
            }
        }
        if (r > resultat) resultat = r;
        // The first failure stops the work; entries already removed or scheduled stay so.
        if (resultat == 3) break;
    }
    return resultat;
}

int EsborraFitxerOArbreAraOEnReiniciar(const char *path)
{
    FITXER_TROBAT ft;
    // The search serves only to read the attributes of the path, so it is closed at once.
    int r = CercaPrimerFitxer(path, &ft);
    TancaCercaFitxer(&ft);
    // A path that is not found counts as already removed.
    if (r != 0) return 0;
    if (EsEnllac(ft)) return EsborraEnllac(path);
    int flags = (ft.atributs & kProtegit) ? ESBORRA_TREU_ATRIBUTS : 0;
    if (!(ft.atributs & FILE_ATTRIBUTE_DIRECTORY)) return EsborraAraOEnReiniciar(path, flags);
    int resultat = EsborraArbreAraOEnReiniciar(path);
    if (resultat == 3) return 3;
    int r2 = EsborraAraOEnReiniciar(path, flags | ESBORRA_DIRECTORI);
    return r2 > resultat ? r2 : resultat;
}

// Differs from EsborraFitxerOArbreAraOEnReiniciar for a single file or link: it is deleted now or
// the answer is -1, with nothing scheduled. A folder still takes the restart way, so 2 and 3 are
// possible too.
int EsborraFitxerOArbre(const char *path)
{
    FITXER_TROBAT ft;
    int r = CercaPrimerFitxer(path, &ft);
    TancaCercaFitxer(&ft);
    if (r != 0) return 0;
    if (EsEnllac(ft)) return EsborraEnllac(path) == 0 ? 0 : -1;
    if (!(ft.atributs & FILE_ATTRIBUTE_DIRECTORY)) {
        int resultat;
        OblidaIEsborra(path, &resultat);
        return resultat;
    }
    int resultat = EsborraArbreAraOEnReiniciar(path);
    if (resultat == 3) return 3;
    int flags = ESBORRA_DIRECTORI | ((ft.atributs & kProtegit) ? ESBORRA_TREU_ATRIBUTS : 0);
    int r2 = EsborraAraOEnReiniciar(path, flags);
    return r2 > resultat ? r2 : resultat;
}

// Deletes what a folder holds without scheduling anything or clearing attributes. A failed entry
// does not stop the others; the result is 0 or -1.
int EsborraContingutArbre(const char *folder)
{
    int resultat = 0;
    for (const FITXER_TROBAT &ft : Entrades(folder)) {
        char cami[kPathDirectori];
        if (!ComposaCamiCopia(folder, ft.nom, true, cami)) return -1;
        int r;
        if (EsEnllac(ft)) {
            r = EsborraEnllac(cami) == 0 ? 0 : -1;
        } else if (!(ft.atributs & FILE_ATTRIBUTE_DIRECTORY)) {
            OblidaIEsborra(cami, &r);
        } else {
            // A failure anywhere below is the result: a tree left in part is not a success.
            r = EsborraContingutArbre(cami);
            if (EsborraDirectori(cami) != 0) r = -1;
        }
        if (r != 0) resultat = r;
    }
    return resultat;
}

int OperacioFitxerShell(HWND owner, const char *path, int flags)
{
    if (!path) return 3;
    // With 4 or 8 the library deletes and the shell is not used; flag 2, the recycle bin, then has
    // no effect. If both are given, 4 wins.
    if (flags & (4 | 8)) {
        if (flags & 1) {
            char buf[1200];
            snprintf(buf, sizeof buf, stb(0, 876, 4), path);
            std::string pregunta = std::string(buf) + " " + stb(1, 510, 4);
            if (MostraCaixaMissatge(PropietariDirectori(owner), pregunta.c_str(), DonaBannerPrograma(),
                                    MB_YESNO | MB_ICONQUESTION, IDYES) == IDNO)
                return 1;
        }
        return (flags & 4) ? EsborraFitxerOArbreAraOEnReiniciar(path) : EsborraFitxerOArbre(path);
    }
    // The two extra bytes leave room for the second terminator that the shell's list needs.
    char cami[kPathDirectori], absolut[kPathDirectori + 2];
    CopiaCadenaAcotada(cami, path, sizeof cami);
    GanxoCami(cami);
    if (!DonaCamiAbsolut(absolut, cami)) CopiaCadenaAcotada(absolut, cami, kPathDirectori);
    size_t n = strlen(absolut);
    // pFrom is a list of names closed by an empty name; without this second zero the shell would
    // read on past the path.
    absolut[n + 1] = 0;
    SHFILEOPSTRUCTA op{};
    op.hwnd = PropietariDirectori(owner);
    op.wFunc = FO_DELETE;
    op.pFrom = absolut;
    // The shell asks and shows progress only when flag 1 is given and ModeSAC is off.
    if (!(flags & 1) || ModeSAC) op.fFlags |= FOF_SILENT | FOF_NOCONFIRMATION;
    if ((flags & 2) || ModeMut) op.fFlags |= FOF_ALLOWUNDO;
    if (SHFileOperationA(&op) != 0) {
        MostraErrorSistemaDirectori();
        return 3;
    }
    // 1 means the user stopped it, as with a "no" to the question above.
    if (op.fAnyOperationsAborted) return 1;
    SHChangeNotify(0x1000, 20, absolut, nullptr);
    return 0;
}

void ConnectaRecursXarxa(const char *path)
{
    // Acts only on "\\server\share" paths that cannot be read yet; others return at once.
    if (!path || path[0] != '\\' || path[1] != '\\' || AccesFitxer(path, 4) == 0) return;
    char recurs[kPathDirectori];
    DonaArrelUNC(recurs, path);
    if (!recurs[0]) return;
    // No drive letter, user or password is given, so the current user's credentials are tried. A
    // refused password opens the connection dialog; other errors are dropped, and the caller finds
    // out when it next uses the path.
    if (WNetAddConnectionA(recurs, nullptr, nullptr) == ERROR_INVALID_PASSWORD) {
        char buf[1024];
        snprintf(buf, sizeof buf, stb(0, 515, 4), recurs);
        MostraMissatgeError(buf);
        WNetConnectionDialog(GetActiveWindow(), RESOURCETYPE_DISK);
    }
}

int EsborraFitxersAntics(const char *folder, int32_t minutes, int name_length)
{
    if (!folder || EsCadenaBuida(folder)) return 1;
    time_t ara = time(nullptr);
    for (const FITXER_TROBAT &ft : Entrades(folder)) {
        if (ft.atributs & kAmagat) continue;
        // A name_length of 0 accepts names of each length.
        if (name_length && strlen(ft.nom) != size_t(name_length)) continue;
        // The age is measured from the last write: with 90 minutes, a file written 5400 seconds
        // ago or more is deleted and a younger one stays.
        if (difftime(ara, SYSTEMTIME_a_TimeT(&ft.darrera_escriptura)) < double(minutes) * 60.0) continue;
        char cami[kPathDirectori];
        if (ComposaCamiCopia(folder, ft.nom, true, cami)) EsborraFitxer(cami);
    }
    return 0;
}

// Removes folders named like those of CreaDirectoriUnicDatat, "YYYYMMDD-...", whose date is the
// given number of days back or earlier. Age comes from the name, not from the file times.
int EsborraDirectorisDatatsAntics(const char *folder, int32_t days)
{
    if (!folder) return 0;
    time_t tall_t = time(nullptr) - time_t(days) * 86400;
    struct tm tm;
    localtime_s(&tm, &tall_t);
    // Year, month and day in one decimal number order as dates do: year 2001, month 2, day 3 gives
    // 20010203.
    long tall = long(tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
    for (const FITXER_TROBAT &ft : Entrades(folder)) {
        // Links are passed over, so the files of a folder they point at are not deleted.
        if (!(ft.atributs & FILE_ATTRIBUTE_DIRECTORY) || EsEnllac(ft)) continue;
        bool datat = strlen(ft.nom) >= 9 && ft.nom[8] == '-';
        for (int i = 0; datat && i < 8; i++)
            if (ft.nom[i] < '0' || ft.nom[i] > '9') datat = false;
        if (!datat || atol(std::string(ft.nom, 8).c_str()) > tall) continue;
        char sub[kPathDirectori];
        if (!ComposaCamiCopia(folder, ft.nom, true, sub)) continue;
        // Goes one level down. A subfolder that remains there keeps the dated folder from being
        // removed.
        for (const FITXER_TROBAT &e : Entrades(sub)) {
            char cami[kPathDirectori];
            if (ComposaCamiCopia(sub, e.nom, true, cami)) EsborraFitxer(cami);
        }
        EsborraDirectori(sub);
    }
    return 0;
}

char *CreaDirectoriUnicDatat(const char *folder, char *out)
{
    if (!folder || !out) return nullptr;
    srand(unsigned(time(nullptr)));
    time_t ara = time(nullptr);
    struct tm tm;
    localtime_s(&tm, &ara);
    // An existing name makes CreaDirectori fail and the next round draws another; after ten
    // failures the result is null, and out may hold the last path tried.
    for (int intent = 0; intent < 10; intent++) {
        char nom[64];
        int n = snprintf(nom, sizeof nom, "%04d%02d%02d-", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        for (int i = 0; i < 30; i++) {
            // 0 to 29 give a digit (r % 10) and 30 to 55 a letter: 47 gives 'A' + 17, which is
            // 'R'.
            int r = rand() % 56;
            nom[n++] = r >= 30 ? char('A' + (r - 30)) : char('0' + r % 10);
        }
        nom[n] = 0;
        if (!ComposaCamiCopia(folder, nom, true, out)) continue;
        if (CreaDirectori(out) == 0) return out;
    }
    return nullptr;
}

// Copies the ordinary files of one folder, without its subfolders, over files of the same name.
// The first failure returns 1 and leaves the copies already made.
int CopiaFitxersDirectori(const char *source, const char *destination)
{
    if (!source || !destination) return 1;
    for (const FITXER_TROBAT &ft : Entrades(source)) {
        if (ft.atributs & kAmagat) continue;
        char de[kPathDirectori], a[kPathDirectori];
        if (!ComposaCamiCopia(source, ft.nom, true, de) || !ComposaCamiCopia(destination, ft.nom, true, a)) return 1;
        if (!CopyFileA(de, a, FALSE)) return 1;
    }
    return 0;
}
