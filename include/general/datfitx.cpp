// File times and probes.
#include "general/datfitx.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#ifdef _WIN32
#include <io.h> // _get_osfhandle
#endif

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/stb.h"
#include "general/temporal.h"
#include "general/tempsis.h"

namespace {

// Decides whether two paths name the same file, compares and sets file times, and tests whether a
// path can be written, read, overwritten or used as a folder. The same-file test goes from plain
// text to normalized names to the volume and file index, and a prepared record lets many paths be
// compared with one without opening that one again. Time functions taking calendar records convert
// them and hand over to the FILETIME pair, which opens the file through one shared helper. Most
// probes return 0 for success, while the same-file, overwrite and folder tests return non-zero for
// yes.
constexpr size_t kPathDatfitx = 260;

// Opens only what already exists, and the caller closes the handle. The default flag is what lets
// CreateFileA open a folder as well as a file; a caller that wants folders refused passes other
// flags.
HANDLE ObreAmbGanxo(const char *path, DWORD access, DWORD share, DWORD flags = FILE_FLAG_BACKUP_SEMANTICS)
{
    char cami[kPathDatfitx];
    CopiaCadenaAcotada(cami, path, sizeof cami);
    // GanxoCami works on the local copy, so the caller's path stays as it was.
    GanxoCami(cami);
    return CreateFileA(cami, access, share, nullptr, OPEN_EXISTING, flags, nullptr);
}

// What a file is, whatever name reaches it: its volume and index (false when it cannot be opened).
bool IdentitatFitxer(const char *path, BY_HANDLE_FILE_INFORMATION *info)
{
    // Access 0 asks for neither reading nor writing, enough to query the identity, and sharing
    // everything keeps the opening from clashing with programs already using the file.
    HANDLE h = ObreAmbGanxo(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool be = GetFileInformationByHandle(h, info) != 0;
    CloseHandle(h);
    return be;
}

// The 64-bit file index comes in two halves and is unique only within its volume, so all three
// numbers must agree.
bool MateixaIdentitatFitxer(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// The names of EsMateixFitxer compared as text (absolute, simplified, short names expanded): 1 alike, 0 not,
// 2 out of memory.
int MateixNomFitxer(const char *path1, const char *path2)
{
    char *a = (char *)malloc(kPathDatfitx), *b = (char *)malloc(kPathDatfitx);
    if (!a || !b) {
        // One of the two allocations may have succeeded; free accepts the null one.
        free(a);
        free(b);
        return 2;
    }
    // A path that cannot be made absolute is compared as it is.
    if (!DonaCamiAbsolut(a, path1)) CopiaCadenaAcotada(a, path1, kPathDatfitx);
    if (!DonaCamiAbsolut(b, path2)) CopiaCadenaAcotada(b, path2, kPathDatfitx);
    SimplificaCami(a);
    SimplificaCami(b);
    // Separators are made uniform before comparing, so "C:/a/b" and "C:\a\b" count as one name.
    SeparadorsABarraInversa(a);
    SeparadorsABarraInversa(b);
    bool iguals = _stricmp(a, b) == 0;
    // Short names are expanded only when the texts differ and a tilde appears in either. Both
    // sides go through it, since either may hold the short form, as in "PROGRA~1" against "Program
    // Files".
    if (!iguals && (strchr(a, '~') || strchr(b, '~'))) {
        ExpandeixNomsCurts(a);
        ExpandeixNomsCurts(b);
        iguals = _stricmp(a, b) == 0;
    }
    free(a);
    free(b);
    return iguals ? 1 : 0;
}

// True only for a folder found under its own name; an entry reported as "." or ".." does not
// count. The attributes and name are looked at only after a successful search, and the search is
// closed whatever its result.
bool EsDirectoriTrobat(const char *path)
{
    FITXER_TROBAT ft;
    int r = CercaPrimerFitxer(path, &ft);
    TancaCercaFitxer(&ft);
    return r == 0 && (ft.atributs & FILE_ATTRIBUTE_DIRECTORY) && strcmp(ft.nom, ".") != 0 && strcmp(ft.nom, "..") != 0;
}

} // namespace

// The tests run from cheapest to dearest: nulls, text as given, normalized names, then the
// identity on disk. The result does not depend on show, which only decides whether a message
// appears for a match or for lack of memory.
int EsMateixFitxer(const char *path1, const char *path2, int show, const char *text)
{
    // Every match leaves through here, so the message and the result 1 stay together. The caller's
    // text, when given, replaces the standard message with both paths.
    auto mateix = [&]() {
        if (show) {
            if (text) {
                MostraMissatgeError(text);
            } else {
                std::string buf(1200, '\0');
                snprintf(buf.data(), buf.size(), stb(0, 88, 4), path1 ? path1 : "null", path2 ? path2 : "null");
                MostraMissatgeError(buf.c_str());
            }
        }
        return 1;
    };
    if (!path1 && !path2) return mateix();
    if (!path1 || !path2) return 0;
    // This comes before the '<' test so that two equal names starting with '<' still match; after
    // it, such a name is different from everything else and is never looked up on disk.
    if (_stricmp(path1, path2) == 0) return mateix();
    if (path1[0] == '<' || path2[0] == '<') return 0;
    int nom = MateixNomFitxer(path1, path2);
    if (nom == 2) {
        if (show) MostraErrorMancaMemoria();
        return 2;
    }
    bool iguals = nom == 1;
    // Two names can reach one file (a link, another drive letter for the same folder): files that exist
    // are compared by what they are, not only by name.
    // (By the system's file identity: the run-time's stat() gives no file number on Windows.)
    if (!iguals) {
        BY_HANDLE_FILE_INFORMATION ia, ib;
        // Both identities must be read before they are compared; if either file cannot be opened,
        // the paths count as different.
        iguals = IdentitatFitxer(path1, &ia) && IdentitatFitxer(path2, &ib) && MateixaIdentitatFitxer(ia, ib);
    }
    return iguals ? mateix() : 0;
}

namespace {

// The last component of a path, or null when it is not a plain name ("", "." or "..", or a short name
// that the comparison would expand).
const char *NomFinalComparable(const char *path)
{
    const char *nom = path;
    // Keeps the position after the last separator: "C:\a\b.txt" gives "b.txt", and "C:\a\" gives
    // an empty name, hence null. The result points into path and lives no longer than it.
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':') nom = p + 1;
    // The tilde is looked for in the whole path, not only in the last component.
    if (!*nom || std::strcmp(nom, ".") == 0 || std::strcmp(nom, "..") == 0 || std::strchr(path, '~')) return nullptr;
    return nom;
}

} // namespace

COMPARACIO_FITXER IniciaComparacioFitxer(const char *path)
{
    // existeix starts true, so a null path or one starting with '<' never takes the shortcut for
    // missing files and goes through the full comparison instead.
    COMPARACIO_FITXER c{path, true, false, {}, path ? NomFinalComparable(path) : nullptr};
    if (path && path[0] != '<') {
        char cami[kPathDatfitx];
        CopiaCadenaAcotada(cami, path, sizeof cami);
        GanxoCami(cami);
        c.existeix = GetFileAttributesA(cami) != INVALID_FILE_ATTRIBUTES;
        // What the file is, asked once for all the paths compared with it.
        if (c.existeix) c.amb_identitat = IdentitatFitxer(path, &c.identitat);
    }
    return c;
}

// Takes one of three routes: quick rejection by last component when the reference file was
// missing, the full EsMateixFitxer when no identity was stored, or the comparison with the stored
// identity.
bool EsMateixFitxerComparat(const COMPARACIO_FITXER *comparacio, const char *path)
{
    if (!comparacio) return false;
    // A file that did not exist has no identity to share, so only its name can match. With
    // "C:\x\new.txt" as reference, "D:\y\old.txt" is rejected here without touching the disk.
    if (!comparacio->existeix && comparacio->path && path && path[0] != '<') {
        // The names alone can make them one; differing last components cannot (the compared path's own
        // was taken when the comparison began).
        const char *a = NomFinalComparable(path), *b = comparacio->nom_final;
        if (a && b && _stricmp(a, b) != 0) return false;
    }
    if (!comparacio->amb_identitat || !path || !comparacio->path)
        return EsMateixFitxer(path, comparacio->path, 0, nullptr) == 1;
    // As EsMateixFitxer, with the identity of the file compared with taken when the comparison began.
    if (_stricmp(path, comparacio->path) == 0) return true;
    if (path[0] == '<' || comparacio->path[0] == '<') return false;
    int nom = MateixNomFitxer(path, comparacio->path);
    // 1 is a match and 2, out of memory, is taken as different; only 0 goes on to the identity,
    // where just the new path is opened.
    if (nom != 0) return nom == 1;
    BY_HANDLE_FILE_INFORMATION info;
    return IdentitatFitxer(path, &info) && MateixaIdentitatFitxer(info, comparacio->identitat);
}

int MateixaDataIMidaFitxers(const char *path1, const char *path2, int show)
{
    FITXER_TROBAT f1, f2;
    const char *paths[2] = {path1, path2};
    FITXER_TROBAT *fs[2] = {&f1, &f2};
    for (int i = 0; i < 2; i++) {
        // A null path is given the same result as a missing file, without a search.
        int r = paths[i] ? CercaPrimerFitxer(paths[i], fs[i]) : 2;
        if (paths[i]) TancaCercaFitxer(fs[i]);
        if (r != 0) {
            if (show) MostraMissatgeErrorAmbText(3, paths[i]);
            return 2;
        }
    }
    // Only the time and the size are compared, never the contents, so 1 does not prove that the
    // files are equal.
    return ComparaSYSTEMTIME(&f1.darrera_escriptura, &f2.darrera_escriptura) == 0 && f1.mida == f2.mida ? 1 : 0;
}

// Positive when path1 is the newer. Written at 10:00:05 and 10:00:02, the files give 3; a
// tolerance of 5 turns that into 0, but a tolerance of 3 leaves 3, because the difference must be
// strictly below it.
int32_t DiferenciaDatesFitxers(const char *path1, const char *path2, int32_t tolerance)
{
    FITXER_TROBAT f1, f2;
    int r1 = path1 ? CercaPrimerFitxer(path1, &f1) : 2;
    if (path1) TancaCercaFitxer(&f1);
    int r2 = path2 ? CercaPrimerFitxer(path2, &f2) : 2;
    if (path2) TancaCercaFitxer(&f2);
    // INT32_MIN marks a missing file or null path, so callers must test for it before reading the
    // result as an age.
    if (r1 != 0 || r2 != 0) return INT32_MIN;
    double d = difftime(SYSTEMTIME_a_TimeT(&f1.darrera_escriptura), SYSTEMTIME_a_TimeT(&f2.darrera_escriptura));
    int32_t s = int32_t(d);
    if (tolerance != 0 && abs(s) < tolerance) return 0;
    return s;
}

// Tolerance 0 switches the tolerance off; the result is still in whole seconds.
int32_t DiferenciaDatesFitxersExacta(const char *path1, const char *path2)
{
    return DiferenciaDatesFitxers(path1, path2, 0);
}

// A null output is skipped, but asking for none of the three is an error. Sharing only reading
// makes the opening fail while another handle has the file open for writing.
int DonaDatesFitxerFILETIME(const char *path, FILETIME *creation, FILETIME *last_write, FILETIME *last_access)
{
    if (!path || (!creation && !last_write && !last_access)) return 1;
    HANDLE h = ObreAmbGanxo(path, GENERIC_READ, FILE_SHARE_READ);
    if (h == INVALID_HANDLE_VALUE) return 1;
    // GetFileTime takes last access before last write, the reverse of this function's own
    // parameters; keep the swap when editing.
    BOOL ok = GetFileTime(h, creation, last_access, last_write);
    CloseHandle(h);
    return ok ? 0 : 1;
}

int PosaDatesFitxerFILETIME(const char *path, const FILETIME *creation, const FILETIME *last_write,
                            const FILETIME *last_access)
{
    if (!path || (!creation && !last_write && !last_access)) return 1;
    HANDLE h = ObreAmbGanxo(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (h == INVALID_HANDLE_VALUE) return 1;
    // Same swapped order as in reading. A null time leaves that date of the file unchanged.
    BOOL ok = SetFileTime(h, creation, last_access, last_write);
    CloseHandle(h);
    return ok ? 0 : 1;
}

// Only the times asked for are read and converted. If a later conversion fails, the earlier
// outputs have already been filled, so none should be used after a result of 1.
int DonaDatesFitxer(const char *path, SYSTEMTIME *creation, SYSTEMTIME *last_write, SYSTEMTIME *last_access)
{
    FILETIME c, w, a;
    if (DonaDatesFitxerFILETIME(path, creation ? &c : nullptr, last_write ? &w : nullptr, last_access ? &a : nullptr))
        return 1;
    if (creation && !FileTimeToSystemTime(&c, creation)) return 1;
    if (last_write && !FileTimeToSystemTime(&w, last_write)) return 1;
    if (last_access && !FileTimeToSystemTime(&a, last_access)) return 1;
    return 0;
}

int PosaDatesFitxer(const char *path, const SYSTEMTIME *creation, const SYSTEMTIME *last_write,
                    const SYSTEMTIME *last_access, int local)
{
    // The positions here match ft and the call at the end: 0 creation, 1 last write, 2 last
    // access. Entries for null inputs stay unset and are passed on as null.
    const SYSTEMTIME *in[3] = {creation, last_write, last_access};
    FILETIME ft[3];
    for (int i = 0; i < 3; i++) {
        if (!in[i]) continue;
        // An impossible date, such as 30 February, is refused here, before the file is opened, so
        // no date is changed.
        if (!SystemTimeToFileTime(in[i], &ft[i])) return 1;
        if (local) {
            FILETIME utc;
            if (FILETIME_Local_a_UTC(&ft[i], &utc)) ft[i] = utc;
        }
    }
    return PosaDatesFitxerFILETIME(path, creation ? &ft[0] : nullptr, last_write ? &ft[1] : nullptr,
                                   last_access ? &ft[2] : nullptr);
}

namespace {

// The day of the week and the milliseconds stay 0; SystemTimeToFileTime ignores the former. Ranges
// are not checked here but by that later conversion.
SYSTEMTIME DataLocalFitxer(int year, int month, int day, int hour, int minute, int second)
{
    SYSTEMTIME t{};
    t.wYear = WORD(year);
    t.wMonth = WORD(month);
    t.wDay = WORD(day);
    t.wHour = WORD(hour);
    t.wMinute = WORD(minute);
    t.wSecond = WORD(second);
    return t;
}

} // namespace

int PosaDataModificacioFitxer(const char *path, int year, int month, int day, int hour, int minute, int second)
{
    SYSTEMTIME t = DataLocalFitxer(year, month, day, hour, minute, second);
    // The null creation and last access keep those dates as they are; the final 1 says the record
    // is local time.
    return PosaDatesFitxer(path, nullptr, &t, nullptr, 1);
}

int PosaDataModificacioFitxerObert(FILE *f, int year, int month, int day, int hour, int minute, int second)
{
    if (!f) return 1;
    SYSTEMTIME t = DataLocalFitxer(year, month, day, hour, minute, second);
    FILETIME ft, utc;
    if (!SystemTimeToFileTime(&t, &ft)) return 1;
    if (FILETIME_Local_a_UTC(&ft, &utc)) ft = utc;
    // What the stream still holds would be written after the date, which would take it back.
    if (std::fflush(f) != 0) return 1;
    // The handle still belongs to the stream, so it is not closed here.
    HANDLE h = (HANDLE)_get_osfhandle(_fileno(f));
    return h != INVALID_HANDLE_VALUE && SetFileTime(h, nullptr, nullptr, &ft) ? 0 : 1;
}

// Dates go first and attributes last: a read-only attribute copied earlier would make opening the
// destination for writing fail. A failure at the attributes leaves the new dates in place.
int CopiaDatesFitxer(const char *source, const char *destination)
{
    FILETIME c, w, a;
    if (DonaDatesFitxerFILETIME(source, &c, &w, &a)) return 1;
    if (PosaDatesFitxerFILETIME(destination, &c, &w, &a)) return 1;
    DWORD atributs = DonaAtributsFitxer(source);
    if (atributs == INVALID_FILE_ATTRIBUTES) return 1;
    if (PosaAtributsFitxer(destination, atributs) == INVALID_FILE_ATTRIBUTES) return 1;
    return 0;
}

// A null or missing path returns 0, as there is nothing to clear. Failure shows its message
// unconditionally, since there is no show parameter.
int TreuAtributsFitxer(const char *path)
{
    if (!path || AccesFitxer(path, 0) != 0) return 0;
    if (PosaAtributsFitxer(path, 0) == INVALID_FILE_ATTRIBUTES) {
        char buf[1024];
        snprintf(buf, sizeof buf, "%s -> %s", stb(0, 93, 4), path);
        MostraMissatgeError(buf);
        return 1;
    }
    return 0;
}

// Tests by doing: a missing file or a folder is probed with a temporary file in the folder, an
// existing file by opening it. A path that exists but refuses access mode 2 matches no branch and
// stays not writable.
int ComprovaFitxerEscrivible(const char *path, int show)
{
    if (!path || EsCadenaBuida(path)) {
        if (show) MostraMissatgeError(stb(0, 34, 4));
        return 1;
    }
    bool ok = false;
    // A free name in a folder, created exclusively so that the probe never takes another's file.
    auto prova_carpeta = [](const char *carpeta) {
        // Another attempt is made only when the chosen name was taken between choosing and
        // creating it. If creation fails and nothing has that name, the folder itself refuses and
        // more attempts would not help.
        for (int intent = 0; intent < 10; intent++) {
            char *nom = DonaNomFitxerUnicNumerat(carpeta, "TMP_");
            if (!nom) return false;
            FILE *f = ObreFitxer(nom, "wbx");
            if (f) {
                // Closing and deleting must both succeed, so a folder that lets files in but not
                // out counts as not writable.
                bool escrit = fclose(f) == 0;
                if (EsborraFitxer(nom) != 0) escrit = false;
                free(nom);
                return escrit;
            }
            bool existeix = AccesFitxer(nom, 0) == 0;
            free(nom);
            if (!existeix) return false;
        }
        return false;
    };
    if (AccesFitxer(path, 0) != 0) {
        // A missing file is probed through its folder: making and removing the file itself would remove
        // (or empty) the file another program writes there in the meantime.
        char carpeta[MAX_PATH * 4];
        ExtreuDirectori(carpeta, sizeof carpeta, path);
        // A bare name such as "a.txt" has no folder part, so the current folder is probed.
        ok = prova_carpeta(EsCadenaBuida(carpeta) ? ".\\" : carpeta);
    } else if (AccesFitxer(path, 2) == 0) {
        // The empty path was turned away at the start, so n is at least 1 and path[n - 1] exists.
        size_t n = strlen(path);
        bool carpeta = EsSeparadorCami(path[n - 1]) || EsDirectoriTrobat(path);
        if (carpeta) {
            ok = prova_carpeta(path);
        } else {
            // Opened for writing as a file (a folder refuses), and its dates read and put back through the
            // same handle: a file that takes the name meanwhile is neither judged nor given these dates.
            // The probe shares deletion too, so another program that replaces the file meanwhile can.
            HANDLE h = ObreAmbGanxo(path, GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_ATTRIBUTE_NORMAL);
            if (h != INVALID_HANDLE_VALUE) {
                FILETIME c, w, a;
                // Writing back the very times just read exercises the write access without
                // changing the dates or the contents.
                ok = GetFileTime(h, &c, &a, &w) && SetFileTime(h, &c, &a, &w);
                if (!CloseHandle(h)) ok = false;
            }
        }
    }
    if (!ok && show) MostraMissatgeErrorAmbText(68, path);
    return ok ? 0 : 1;
}

int ComprovaFitxerLlegible(const char *path, int show)
{
    if (!path || EsCadenaBuida(path)) {
        if (show) MostraMissatgeError(stb(0, 34, 4));
        return 1;
    }
    auto falla = [&]() {
        if (show) {
            char buf[4096];
            snprintf(buf, sizeof buf, stb(0, 3, 4), path);
            AfegeixAvisCamiLlarg(path, buf, sizeof buf);
            MostraMissatgeError(buf);
        }
        return 1;
    };
    // The access test comes first, but only the real opening below shows that the file can be read
    // now, for instance when another program holds it without sharing.
    if (AccesFitxer(path, 4) != 0) return falla();
    FILE *f = ObreFitxer(path, "rb");
    if (!f) {
        if (show) MostraMissatgeErrorAmbText(3, path);
        return 1;
    }
    fclose(f);
    return 0;
}

// Null paths and reserved device names give 0. In silent mode, or when access mode 2 is refused,
// as for a missing path, the answer is 1 without a question. Flags of 0 mean 0 without asking; any
// other value leads to the question.
int ConfirmaSobreescriure(const char *path, int flags)
{
    if (!path) return 0;
    if (EsNomReservatDispositiu(path)) return 0;
    if ((ModeSAC && ModeMut) || AccesFitxer(path, 2) != 0) return 1;
    if (flags == 0) return 0;
    int id = 32;
    if (flags & CONFIRMA_DIRECTORI) {
        char patro[kPathDatfitx] = "*.*";
        // patro goes in as the pattern and comes out joined to the folder, ready for the search.
        if (ComposaCamiFitxer(path, patro, true)) {
            FITXER_TROBAT ft;
            int r = CercaPrimerFitxer(patro, &ft);
            // The entries "." and ".." do not make a folder hold something.
            while (r == 0 && (strcmp(ft.nom, ".") == 0 || strcmp(ft.nom, "..") == 0)) r = CercaSeguentFitxer(&ft);
            TancaCercaFitxer(&ft);
            // Nothing but "." and ".." was found: an empty folder has nothing to lose, so no
            // question is asked.
            if (r != 0) return 1;
        }
        id = 118;
    }
    FesSoMissatge(0xFFFFFFFF);
    std::string buf(1200, '\0');
    snprintf(buf.data(), buf.size(), stb(0, uint16_t(id), 4), path);
    int resposta = MostraCaixaMissatge(DonaFinestraPropietaria(), buf.c_str(), DonaBannerPrograma(), MB_YESNO | MB_ICONQUESTION, IDYES);
    // Only an explicit No refuses; any other result of the box allows the overwriting.
    return resposta == IDNO ? 0 : 1;
}

bool AsseguraDirectori(const char *folder, int ask, int create)
{
    if (!folder) return false;
    FITXER_TROBAT ft;
    int r = CercaPrimerFitxer(folder, &ft);
    TancaCercaFitxer(&ft);
    if (r == 0) {
        if ((ft.atributs & FILE_ATTRIBUTE_DIRECTORY) && strcmp(ft.nom, ".") != 0 && strcmp(ft.nom, "..") != 0)
            return true;
        if (ask) {
            MostraMissatgeErrorAmbText(869, folder);
            return false;
        }
        return true;
    }
    // From here on nothing exists under that name, and without create the folder is only reported
    // as absent.
    if (!create) return false;
    if (ask) {
        std::string buf(1200, '\0');
        snprintf(buf.data(), buf.size(), stb(0, 869, 4), folder);
        // Going through c_str() drops the zero padding of the 1200-byte buffer; appended after
        // that padding, the question would be cut off when shown.
        std::string pregunta = std::string(buf.c_str()) + " " + stb(1, 792, 4);
        int resposta = MostraCaixaMissatge(DonaFinestraPropietaria(), pregunta.c_str(), DonaBannerPrograma(),
                                           MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, IDNO);
        // Only Yes goes on to create the folder, and No is the default button.
        if (resposta != IDYES) return false;
    }
    if (CreaDirectori(folder) == 0) return true;
    if (ask) MostraMissatgeErrorAmbText(871, folder);
    return false;
}
