// File-name checks and display forms.
#include "general/nomfitx.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/carac.h"
#include "general/datfitx.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"

namespace {

// Checks file names and paths against the Windows rules and rewrites them for storage, display or
// matching. The character tests widen step by step: a pattern also admits * and ?, and a path
// admits separators and colons as well. Checking and repairing a name share the character test and
// the search for device names, which shows a message when it finds one. Several functions consult
// the disk or the network, so their answer depends on the machine as well as on the text. Those
// that rewrite a path or name do it in the caller's buffer.
constexpr size_t kPathNomfitx = 260;

// The mask makes a negative char count as 128 to 255, so accented letters are not taken for
// control characters. The terminator does count as one, which keeps it away from strchr, where it
// would be found at the end of the set.
bool Control(int c) { return (c & 0xFF) < 32; }

const char *const kReservats[] = {"com1", "com2", "com3", "com4", "com5", "com6", "com7", "com8",
                                  "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7",
                                  "lpt8", "lpt9", "prn",  "nul",  "con",  "aux"};

} // namespace

int EsCaracterValidNomFitxer(int c)
{
    if (Control(c)) return 0;
    return strchr("\"|*/:<>?\\", c & 0xFF) ? 0 : 1;
}

int EsCaracterValidPatro(int c)
{
    if (Control(c)) return 0;
    return strchr("\"|/:<>\\", c & 0xFF) ? 0 : 1;
}

int EsCaracterValidCami(int c)
{
    if (Control(c)) return 0;
    return strchr("\"|<>", c & 0xFF) ? 0 : 1;
}

// Compares the name without folder or extension and without regard to case, so "Con.txt" is
// reserved too. A match also shows an error message, so callers need not add one. Without memory
// for the copy the answer is 0.
int EsNomReservatDispositiu(const char *path)
{
    if (!path) return 0;
    char *copia = strdup(path);
    if (!copia) {
        MostraErrorMancaMemoria();
        return 0;
    }
    const char *nom = DonaNomSenseExtensio(DonaNomFitxer(copia));
    bool reservat = false;
    for (const char *r : kReservats)
        if (_stricmp(nom, r) == 0) reservat = true;
    // nom may point into the copy, so this has to wait until the comparisons are done.
    free(copia);
    if (!reservat) return 0;
    MostraMissatgeErrorAmbText(102, path);
    return 1;
}

// The device test comes last because it can show a message; a name with a forbidden character is
// refused silently.
int EsNomFitxerValid(const char *name)
{
    if (!name || !name[0]) return 0;
    for (const char *p = name; *p; p++)
        if (!EsCaracterValidNomFitxer((unsigned char)*p)) return 0;
    return EsNomReservatDispositiu(name) ? 0 : 1;
}

// Tidies path in place while checking it, and the changes remain even when a later check fails.
// Texts with a URL prefix are refused before the separators are turned into backslashes.
int EsCamiValidExistent(char *path, int extension_required)
{
    if (!path) return 0;
    for (const char *p = path; *p; p++)
        if (!EsCaracterValidCami((unsigned char)*p)) return 0;
    TreuBlancsExtrems(path);
    TreuCometes(path);
    if (EsCadenaBuida(path)) return 0;
    if (DonaLongitudPrefixURL(path, true) != 0) return 0;
    if (extension_required) {
        char ext[kPathNomfitx];
        DonaExtensioFitxer(ext, sizeof ext, path);
        if (!ext[0]) return 0;
    }
    SeparadorsABarraInversa(path);
    return strlen(path) < kPathNomfitx && AccesFitxer(path, 0) == 0 ? 1 : 0;
}

// Points are replaced too, so "a.b:c" with "_" becomes "a_b_c". The replacement must itself be
// free of points and forbidden characters; otherwise name is left untouched and the result is
// false. name needs room for 260 bytes, as a long replacement makes it grow.
bool SubstitueixCaractersNoValids(char *name, const char *replacement)
{
    if (!name || !replacement) return false;
    for (const char *p = replacement; *p; p++)
        if (!EsCaracterValidNomFitxer((unsigned char)*p) || *p == '.') return false;
    // A replacement of several characters shifts the rest; the result stays within a path buffer.
    std::string r;
    for (const char *p = name; *p; p++) {
        if (!EsCaracterValidNomFitxer((unsigned char)*p) || *p == '.') r += replacement;
        else r += *p;
    }
    if (r.size() > kPathNomfitx - 1) r.resize(kPathNomfitx - 1);
    strcpy(name, r.c_str());
    // A device name has no forbidden characters and passes the loop unchanged; with "_" as
    // replacement "con" becomes "con_".
    if (EsNomReservatDispositiu(name)) ConcatenaCadenaAcotada(name, replacement, kPathNomfitx);
    return true;
}

// Tests each component for at most 8 characters, then one point and at most 3 more, without
// blanks: "README.TXT" passes and "index.html" fails on its extension. The server and share of a
// network path are skipped, as the limit is not applied to them.
int EsNomCurt83(const char *path)
{
    if (!path) return 0;
    const char *p = path;
    if (EsSeparadorCami(p[0]) && EsSeparadorCami(p[1])) {
        char arrel[kPathNomfitx];
        DonaArrelUNC(arrel, p);
        p += strlen(arrel);
    }
    char sep = DonaSeparadorCami(path, '\\');
    while (*p) {
        const char *fi = strchr(p, sep);
        size_t len = fi ? size_t(fi - p) : strlen(p);
        std::string comp(p, len);
        if (comp.find(' ') != std::string::npos) return 0;
        // The position of the point is also the length of the part before it.
        size_t punt = comp.find('.');
        if (punt == std::string::npos) {
            if (comp.size() > 8) return 0;
        } else {
            if (comp.find('.', punt + 1) != std::string::npos) return 0;
            if (punt > 8 || comp.size() - punt - 1 > 3) return 0;
        }
        if (!fi) break;
        p = fi + 1;
    }
    return 1;
}

char *DonaNomCurt(char *path)
{
    if (!path || !path[0] || EsArrelCami(path) || AccesFitxer(path, 0) != 0) return path;
    char curt[kPathNomfitx];
    DWORD n = GetShortPathNameA(path, curt, kPathNomfitx);
    // On success the call returns the length, on failure 0, and with too small a buffer the size
    // it needs, so both ends are tested before copying.
    if (n > 0 && n < kPathNomfitx) strcpy(path, curt);
    return path;
}

// FindFirstFileA gives the long form of the last component only, so the loop takes that name, cuts
// it from copia and repeats with the parent folder. cua gathers the long names from right to left
// until the root is reached.
char *ExpandeixNomsCurts(char *path)
{
    if (!path || !strchr(path, '~') || EsArrelCami(path) || AccesFitxer(path, 0) != 0) return path;
    char sep = DonaSeparadorCami(path, '\\');
    std::string copia = path;
    // FindFirstFileA fails on a path that ends in a backslash.
    if (!copia.empty() && copia.back() == sep) copia.pop_back();
    std::string cua;
    for (;;) {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA(copia.c_str(), &fd);
        // A component that is not found ends the climb; the names already expanded are kept and
        // joined to the rest as it was.
        if (h == INVALID_HANDLE_VALUE) break;
        FindClose(h);
        char nom[kPathNomfitx];
        CopiaCadenaAcotada(nom, fd.cFileName, sizeof nom);
        GanxoNom(nom);
        if (nom[0] == '.') {
            copia += sep;
            break;
        }
        cua = cua.empty() ? std::string(nom) : std::string(nom) + sep + cua;
        copia = DonaDirectoriFitxer(copia.c_str());
        if (copia.empty() || EsSeparadorCami(copia.back())) break;
    }
    if (cua.size() > kPathNomfitx) MostraMissatgeInformacio(stb(0, 902, 4));
    if (cua.empty()) return path;
    std::string r = copia;
    // A root already ends in a separator, and a backslash after a bare drive colon would turn a
    // relative path into an absolute one.
    if (!r.empty() && !EsSeparadorCami(r.back()) && r.back() != ':') r += sep;
    r += cua;
    if (copia.size() + cua.size() < 3 * kPathNomfitx) CopiaCadenaAcotada(path, r.c_str(), kPathNomfitx);
    else path[0] = 0;
    return path;
}

// A file can also be found through its 8.3 alias. Comparing the name found with the one asked for
// gives 0 for "PROGRA~1" when the entry is really called "Program Files".
int ExisteixAmbNomPropi(const char *path)
{
    if (!path) return 0;
    FITXER_TROBAT ft;
    int r = CercaPrimerFitxer(path, &ft);
    TancaCercaFitxer(&ft);
    if (r != 0) return 0;
    return _stricmp(ft.nom, DonaNomFitxer(path)) == 0 ? 1 : 0;
}

bool AdmetNomsLlargs(const char *folder)
{
    const char *carpeta = (!folder || EsCadenaBuida(folder)) ? "." : folder;
    if (AccesFitxer(carpeta, 0) != 0) {
        std::string text = std::string(stb(0, 108, 4)) + ": " + carpeta;
        MostraMissatgeError(text.c_str());
        return false;
    }
    // The names have 8 and 9 characters and differ only in the last one. Where names are cut to 8,
    // creating the long one makes the short one appear instead.
    char curt[kPathNomfitx] = "$%%$$%%$", llarg[kPathNomfitx] = "$%%$$%%$$";
    if (!ComposaCamiFitxer(carpeta, curt, true) || !ComposaCamiFitxer(carpeta, llarg, true)) return false;
    // Leftovers of either name would falsify the test below, so both are removed before the file
    // is created.
    EsborraFitxer(curt);
    EsborraFitxer(llarg);
    FILE *f = ObreFitxer(llarg, "wt");
    if (f) fclose(f);
    bool llargs = AccesFitxer(llarg, 0) == 0 && AccesFitxer(curt, 0) != 0;
    if (AccesFitxer(llarg, 2) == 0) EsborraFitxer(llarg);
    if (AccesFitxer(curt, 2) == 0) EsborraFitxer(curt);
    return llargs;
}

// A doubtful answer counts as yes: errors that say the network is missing, unavailable or
// unsupported also give true. Other errors, such as the one for a drive that is not redirected,
// give false.
bool PotSerCamiDeXarxa(const char *path)
{
    if (!path) return false;
    if (path[0] == '\\' && path[1] == '\\') return true;
    char buf[512];
    DWORD mida = sizeof buf;
    DWORD r = WNetGetUniversalNameA(path, UNIVERSAL_NAME_INFO_LEVEL, buf, &mida);
    if (r == NO_ERROR) return true;
    return r == ERROR_NOT_SUPPORTED || r == ERROR_BAD_DEVICE || r == ERROR_CONNECTION_UNAVAIL ||
           r == ERROR_EXTENDED_ERROR || r == ERROR_NO_NETWORK;
}

// Keeps the root and the file name and puts "[...]" where folders are left out, adding back as
// many of the last folders as fit. A negative limit means none, and a path that fits is not
// touched.
char *EscurcaCamiPerMostrar(char *path, int16_t max_length)
{
    if (!path || max_length == -1 || max_length < 0) return path;
    size_t n = size_t(max_length);
    size_t len = strlen(path);
    if (len <= n) return path;
    const std::string marca = "[...]";
    std::string part = DonaNomFitxer(path);
    // Only two characters before the name, as in a drive and its colon, leave no separator to
    // show.
    if (len != part.size() + 2) part = "\\" + part;
    std::string r;
    if (marca.size() + part.size() >= n) {
        std::string t = marca + part;
        // Without room for mark and name, the end of the name is what remains: "document.txt" with
        // a limit of 10 gives "cument.txt".
        r = t.substr(t.size() - n);
    } else {
        std::string arrel;
        size_t inici_carpeta = 0;
        if (len >= 2 && path[1] == ':') {
            arrel += path[0];
            arrel += ':';
            if (path[2] == '\\') arrel += '\\';
            inici_carpeta = arrel.size();
        } else if (path[0] == '\\' && path[1] == '\\') {
            char unc[kPathNomfitx];
            DonaArrelUNC(unc, path);
            arrel = std::string(unc) + "\\";
            inici_carpeta = arrel.size();
        }
        if (arrel.size() + marca.size() + part.size() >= n) {
            // The root is cut so that the result has exactly n characters. The branch above has
            // ruled out mark and name filling n, so the subtraction cannot wrap.
            arrel.resize(n - marca.size() - part.size());
            r = arrel + marca + part;
        } else {
            std::string carpeta = DonaDirectoriFitxer(path);
            std::string resta = inici_carpeta < carpeta.size() ? carpeta.substr(inici_carpeta) : std::string();
            std::vector<std::string> comps;
            size_t i = 0;
            while (i <= resta.size()) {
                size_t j = resta.find_first_of("\\/", i);
                if (j == std::string::npos) j = resta.size();
                comps.push_back(resta.substr(i, j - i));
                i = j + 1;
            }
            std::string mig;
            // From the last component backwards; the first one after the root is never added.
            for (size_t k = comps.size(); k-- > 1;) {
                std::string c = "\\" + comps[k];
                if (arrel.size() + marca.size() + c.size() + mig.size() + part.size() > n) break;
                mig = c + mig;
            }
            r = arrel + marca + mig + part;
        }
    }
    // The result has at most n characters and n is below len, so it fits where the original path
    // was.
    CopiaCadenaAcotada(path, r.c_str(), len + 1);
    return path;
}

char *AfegeixAvisCamiLlarg(const char *path, char *text, size_t size)
{
    if (!path || !text) return text;
    if (strlen(path) >= kPathNomfitx) {
        ConcatenaCadenaAcotada(text, "\n\n", size);
        ConcatenaCadenaAcotada(text, stb(0, 902, 4), size);
    }
    return text;
}

bool CoincideixComodins(const char *text, const char *patro, char (*plega)(char), bool punt_estrella)
{
    // Greedy: each star takes as little as it can, and on a mismatch only the last star takes one character
    // more. A later star can take whatever an earlier one would have, so the earlier ones never need to be
    // tried again, and the cost stays at most the product of both lengths, never exponential.
    const char *estrella = nullptr, *represa = nullptr;
    for (;;) {
        if (*patro == '*') {
            while (*patro == '*') patro++;
            // A star that ends the pattern takes all the rest. With punt_estrella a final ".*"
            // counts as part of it, so "*.*" also matches names without a point.
            if (!*patro || (punt_estrella && strcmp(patro, ".*") == 0)) return true;
            estrella = patro;
            represa = text;
            continue;
        }
        if (!*text) return !*patro;
        if (*patro && (*patro == '?' || plega(*patro) == plega(*text))) {
            patro++;
            text++;
            continue;
        }
        if (!estrella) return false;
        // With "*ab" on "aab", the b meets the second a; the star then takes the first a and the
        // comparison starts again from there, this time to the end.
        patro = estrella;
        text = ++represa;
    }
}

// The pattern is a list parted by semicolons, such as "*.img; *.rel", and one match is enough.
// Blanks around each part are trimmed, empty parts are skipped, and a part has to cover the whole
// of path.
int CoincideixAmbPatro(const char *path, const char *pattern)
{
    if (!path || !pattern) return 0;
    std::string llista = pattern;
    size_t i = 0;
    while (i <= llista.size()) {
        size_t j = llista.find(';', i);
        if (j == std::string::npos) j = llista.size();
        std::string p = llista.substr(i, j - i);
        size_t a = p.find_first_not_of(" \t"), b = p.find_last_not_of(" \t");
        if (a != std::string::npos) {
            p = p.substr(a, b - a + 1);
            if (CoincideixComodins(path, p.c_str(), MajusculaAmbAccents, true)) return 1;
        }
        i = j + 1;
    }
    return 0;
}

// 0 means that a is the same file as b or c, 1 that only b and c coincide, and -1 that all three
// differ, so the result cannot be read as true or false.
int ComprovaTresFitxersDiferents(const char *a, const char *b, const char *c)
{
    if (EsMateixFitxer(a, b, 1, nullptr) || EsMateixFitxer(a, c, 1, nullptr)) return 0;
    if (EsMateixFitxer(b, c, 1, nullptr)) return 1;
    return -1;
}

const char *DonaExtensioNormalitzada(const char *extension)
{
    static const char *const kClaus[] = {
        "qxm", "qxz", "par", "dbf",   "rel",   "dsn", "mdb", "accdb", "htm",   "html", "xml",  "vec", "dvc",
        "pnt", "dvt", "T.dbf", "T.rel", "arc", "dva", "A.dbf", "A.rel", "nod",  "dvn",  "N.dbf", "N.rel",
        "pol", "dvp", "P.dbf", "P.rel", "img", "doc", "I.rel", "jpg",   "jpeg", "J.rel", "jp2", "2.rel",
        "jpc", "j2c", "C.rel", "png",   "G.rel", "sid", "S.rel", "bmp", "B.rel", "ecw",  "W.rel", "rst",
        "rdc", "gif", "lst",   "cor",   "zip", "tif", "tiff",  "geotiff", "shp", "bat", "txt", "ini", "exe",
        "gpkg"};
    // Built once, in the order of kClaus, so one index serves both. Keys with a point in second
    // place, such as "T.dbf", stay as they are and the others get a point in front. The pointers
    // returned remain valid because the list does not change afterwards.
    static std::vector<std::string> formes = [] {
        std::vector<std::string> v;
        for (const char *k : kClaus) v.push_back(strlen(k) > 2 && k[1] == '.' ? std::string(k) : std::string(".") + k);
        return v;
    }();
    if (!extension) return "";
    const char *e = extension;
    // "tif" and ".TIF" both give ".tif": one leading point is skipped, case is ignored, and the
    // spelling returned is the list's. An extension not in the list gives an empty text.
    if (e[0] == '.' && e[1] != '.') e++;
    for (size_t i = 0; i < sizeof kClaus / sizeof kClaus[0]; i++)
        if (_stricmp(e, kClaus[i]) == 0) return formes[i].c_str();
    return "";
}
