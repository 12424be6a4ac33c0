// Paths and file names.
#include "general/camins.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <windows.h>

#include "compat/paths.h"
#include "general/cadenes.h"
#include "general/carac.h"
#include "general/codipag.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/textcomu.h"

namespace {

// The capacity with the NUL, so the longest path has 259 characters. Output buffers passed without
// a size are taken to have this many bytes.
constexpr size_t kPathCamins = 260;
constexpr size_t kNo = size_t(-1);

// Shared result buffers: the next call of the function that fills one overwrites the former
// result, and threads share them too. A caller that needs the text for longer copies it, as
// CamiRelatiuAlFitxer does.
char g_nom_fitxer[kPathCamins];
char g_nom_sense_extensio[kPathCamins];
char g_directori_fitxer[kPathCamins];
char g_directori_sense_separador[kPathCamins];
char g_treu_extensio_concreta[kPathCamins];
char g_extensio_curta[4];
char g_extensio_fins_coixinet[8];
// What DonaArrelCami returns for a path too short to have a root.
char g_buida_camins[1];

// A character allowed in a path other than '.': what may start a relative name.
bool EsCaracterPla(char ch)
{
    // Unsigned, so that accented letters, from 128 up, are not taken for control characters. The
    // NUL fails the test against 32, so strchr is not asked about its own terminator.
    unsigned char c = (unsigned char)ch;
    if (c < 32 || c == '.') return false;
    return !strchr("\"/:<>\\|", c);
}

bool EsLletraUnitat(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Index where the file-name part begins: after the last separator, or after a ':' met first.
size_t IniciNom(const char *path)
{
    // "C:\a\f.txt" gives 5 and "C:f.txt" gives 2; a path that ends in a separator gives its
    // length, which means an empty name.
    size_t n = strlen(path);
    while (n > 0) {
        char c = path[n - 1];
        if (EsSeparadorCami(c) || c == ':') return n;
        n--;
    }
    return 0;
}

// Index of the '.' that starts the extension (after the last separator), or npos.
size_t PuntExtensio(const char *path)
{
    // "a.tar.gz" gives 5, its last dot. "a.b\c" has none, as the separator is met first, and
    // ".git" gives 0, so everything after that dot counts as extension.
    size_t n = strlen(path);
    while (n > 0) {
        char c = path[n - 1];
        if (EsSeparadorCami(c)) return kNo;
        if (c == '.') return n - 1;
        n--;
    }
    return kNo;
}

void CopiaTallada(char *out, size_t size, const char *text, size_t len)
{
    if (size == 0) return;
    if (len > size - 1) len = size - 1;
    // The text may lie in out itself, as when a path is cut in its own buffer, so the bytes are
    // moved and not copied.
    memmove(out, text, len);
    out[len] = 0;
}

void MostraMissatgeAmbText(int id, const char *text)
{
    // A long text is shown whole, never cut inside the message.
    MostraMissatgeError(FormataText(stb(0, id, 4), text ? text : "").c_str());
}

// A share root: '\\server\share' with or without one trailing separator.
bool EsArrelCompartida(const char *path)
{
    char arrel[kPathCamins];
    if (!path || strlen(path) >= kPathCamins) return false;
    DonaArrelUNC(arrel, path);
    if (!arrel[0]) return false;
    size_t n = strlen(arrel);
    // "\\s\d" and "\\s\d\" pass; "\\s\d\x" goes on below the share and "\\s" has no share, so both
    // fail.
    return strncmp(arrel, path, n) == 0 && (path[n] == 0 || (EsSeparadorCami(path[n]) && path[n + 1] == 0));
}

// folder + rest, with the folder's separator between unless the folder is 'X:' or already ends with one
// (as UneixCami joins them), written straight into out, a buffer apart from both: every reference of a
// dataset is joined so.
bool UneixCamins(const char *folder, const char *rest, char *out, size_t size)
{
    const size_t nf = strlen(folder), nr = strlen(rest);
    const bool drive_only = nf == 2 && folder[1] == ':';
    const char sep = !drive_only && nf > 0 && !EsSeparadorCami(folder[nf - 1]) ? DonaSeparadorCami(folder, '\\') : 0;
    // "C:\dades" and "a.txt" give 8 + 1 + 5 = 14 characters, and the NUL must fit too. A bare "C:"
    // takes no separator, because "C:a" is relative to the drive's current folder and "C:\a" is
    // not.
    const size_t n = nf + (sep ? 1 : 0) + nr;
    if (n + 1 > size) return false;
    memcpy(out, folder, nf);
    if (sep) out[nf] = sep;
    memcpy(out + n - nr, rest, nr + 1);
    return true;
}

// A text written in place of one it was taken from is moved, not copied; a path given as it is makes no
// string on the way.
bool EscriuResultat(char *dest, size_t size, std::string_view r)
{
    // Nothing is written when the result does not fit, so the caller's text stays whole.
    if (r.size() + 1 > size) return false;
    memmove(dest, r.data(), r.size());
    dest[r.size()] = 0;
    return true;
}

// The current folder of the process through the name hook, with '\' separators.
bool DirectoriActualProces(char *out)
{
    if (DonaDirectoriActual(kPathCamins, out) == 0) return false;
    SeparadorsABarraInversa(out);
    return true;
}

// Compares two roots without regard to case in code page 850, accented letters included.
bool MateixaArrel(const char *a, const char *b)
{
    // Copies, since the conversion, the folding and the change of separators all rewrite their
    // text in place.
    char ca[kPathCamins], cb[kPathCamins];
    CopiaCadenaAcotada(ca, a, kPathCamins);
    CopiaCadenaAcotada(cb, b, kPathCamins);
    MajusculesOEM(GanxoInternAOEM(ca));
    MajusculesOEM(GanxoInternAOEM(cb));
    SeparadorsABarraInversa(ca);
    SeparadorsABarraInversa(cb);
    return strcmp(ca, cb) == 0;
}

bool MateixCaracter(char a, char b)
{
    // Two separators match whatever their kinds, so the folding is left to the other characters.
    if (EsSeparadorCami(a) && EsSeparadorCami(b)) return true;
    return MajusculaOEM(GanxoCaracterInternAOEM(a)) == MajusculaOEM(GanxoCaracterInternAOEM(b));
}

} // namespace

// ---- Splitting ----

char *ExtreuNomFitxer(char *out, size_t size, const char *path)
{
    if (!path) {
        if (out && size > 0) out[0] = 0;
        return nullptr;
    }
    const char *part = path + IniciNom(path);
    // A part longer than the buffer is cut and terminated rather than left open.
    CopiaTallada(out, size, part, strlen(part));
    return out;
}

// A null path gives an empty text, where ExtreuNomFitxer gives null. The result lives in the
// shared buffer until the next call.
char *DonaNomFitxer(const char *path)
{
    if (!path) {
        g_nom_fitxer[0] = 0;
        return g_nom_fitxer;
    }
    ExtreuNomFitxer(g_nom_fitxer, kPathCamins, path);
    return g_nom_fitxer;
}

// Returns the name part as a heap text that the caller frees. Null can only come from a null path:
// when memory runs out the program shows a message and ends here.
char *treu_adreca(const char *path)
{
    if (!path) return nullptr;
    const char *part = path + IniciNom(path);
    char *copy = (char *)malloc(strlen(part) + 1);
    if (!copy) {
        MessageBoxA(nullptr, "ERROR in function treu_adreca()", DonaBannerPrograma(), MB_OK | MB_ICONERROR);
        exit(1);
    }
    strcpy(copy, part);
    return copy;
}

// out may be path itself, as CopiaTallada moves its bytes. Just the last extension goes, so
// "a.tar.gz" gives "a.tar", and the folder part stays in the result.
char *TreuExtensio(char *out, size_t size, const char *path)
{
    if (!path) {
        if (out && size > 0) out[0] = 0;
        return nullptr;
    }
    size_t punt = PuntExtensio(path);
    if (punt != kNo && punt + 1 <= size) CopiaTallada(out, size, path, punt);
    else CopiaTallada(out, size, path, strlen(path));
    return out;
}

char *DonaNomSenseExtensio(const char *path)
{
    if (!path) {
        g_nom_sense_extensio[0] = 0;
        return g_nom_sense_extensio;
    }
    TreuExtensio(g_nom_sense_extensio, kPathCamins, path);
    return g_nom_sense_extensio;
}

std::string DonaExtensioMinuscules(const char *path)
{
    // Room for 15 characters. DonaExtensioFitxer gives a longer extension as an empty text, not as
    // a cut one; for a null path the buffer keeps its initial empty text.
    char ext[16] = "";
    DonaExtensioFitxer(ext, sizeof ext, path);
    for (char *p = ext; *p; p++) *p = (char)tolower((unsigned char)*p);
    return ext;
}

std::string DarrerNomCami(const char *path)
{
    return path ? std::string(path + IniciNom(path)) : std::string();
}

// Does the work of DonaNomSenseExtensio without its shared buffer or its limit of 259 characters;
// here too the folder stays in the result.
std::string NomSenseExtensio(const char *path)
{
    if (!path) return std::string();
    const size_t punt = PuntExtensio(path);
    return std::string(path, punt != kNo ? punt : strlen(path));
}

char *DonaExtensioFitxer(char *out, size_t size, const char *path)
{
    if (!path || size == 0) return nullptr;
    size_t n = strlen(path);
    // The search looks back over the last size characters, so an extension that is found fits
    // whole. With size 4, "a.jpg" gives "jpg", but the dot of "a.jpeg" lies outside the window and
    // the result is empty.
    size_t inici = n > size ? n - size : 0;
    out[0] = 0;
    for (size_t i = n; i > inici; i--) {
        char c = path[i - 1];
        if (EsSeparadorCami(c)) break;
        if (c == '.') {
            CopiaTallada(out, size, path + i, n - i);
            break;
        }
    }
    return out;
}

char *DonaExtensioCurta(const char *path)
{
    g_extensio_curta[0] = 0;
    if (path) DonaExtensioFitxer(g_extensio_curta, sizeof g_extensio_curta, path);
    return g_extensio_curta;
}

// Stops at '#', so "a.html#top" gives "html". An extension of more than 7 characters is cut here,
// where DonaExtensioFitxer would give an empty text. Null gives null, and a name without a dot an
// empty text.
char *DonaExtensioFinsCoixinet(const char *path)
{
    if (!path) return nullptr;
    g_extensio_fins_coixinet[0] = 0;
    size_t punt = PuntExtensio(path);
    if (punt == kNo) return g_extensio_fins_coixinet;
    const char *e = path + punt + 1;
    size_t len = 0;
    while (e[len] && e[len] != '#' && len < 7) len++;
    CopiaTallada(g_extensio_fins_coixinet, sizeof g_extensio_fins_coixinet, e, len);
    return g_extensio_fins_coixinet;
}

// extension comes without its dot and is compared whole, without regard to case: "a.TIF" has "tif"
// but not "tiff".
bool TeExtensio(const char *path, const char *extension)
{
    if (!path || !extension) return false;
    const size_t punt = PuntExtensio(path);
    return punt != kNo && IgualsSenseMajuscules(path + punt + 1, extension);
}

bool TeExtensioDeLlista(const char *path, std::initializer_list<const char *> extensions)
{
    if (!path) return false;
    const size_t punt = PuntExtensio(path);
    if (punt == kNo) return false;
    const std::string_view propia(path + punt + 1);
    // Lists run to a score of kinds: one whose first letter differs is passed without being measured.
    const unsigned char primera = PlegaASCII((unsigned char)path[punt + 1]);
    for (const char *e : extensions)
        if (e && PlegaASCII((unsigned char)e[0]) == primera && IgualsSenseMajuscules(propia, std::string_view(e)))
            return true;
    return false;
}

// A final dot with nothing after it does not count: "name." gives false.
bool TeAlgunaExtensio(const char *path)
{
    if (!path) return false;
    const size_t punt = PuntExtensio(path);
    return punt != kNo && path[punt + 1] != 0;
}

// Gives the folder of a path, with a final separator just on roots: "C:\a\f" gives "C:\a", "C:\f"
// gives "C:\", "C:f" gives "C:", "f" gives an empty text and "\\s\d\f" gives "\\s\d\". out is
// emptied before path is read, so the two must be separate buffers.
char *ExtreuDirectori(char *out, size_t size, const char *path)
{
    if (size == 0) return out;
    out[0] = 0;
    if (!path || EsCadenaBuida(path)) return out;
    size_t n = strlen(path);
    bool xarxa = path[0] == '\\' && path[1] == '\\';
    if (xarxa) {
        if (size < n + 2) {
            CopiaTallada(out, size, path, n);
            return out;
        }
        // A share root is its own folder: cutting it at its last separator would leave the server
        // alone, which is no folder.
        if (EsArrelCompartida(path)) {
            memcpy(out, path, n + 1);
            if (!EsSeparadorCami(out[n - 1])) {
                out[n] = DonaSeparadorCami(path, '\\');
                out[n + 1] = 0;
            }
            return out;
        }
    }
    size_t sep = kNo;
    for (size_t i = n; i > 0; i--)
        if (EsSeparadorCami(path[i - 1])) {
            sep = i - 1;
            break;
        }
    if (sep == kNo) {
        if (n >= 2 && path[1] == ':') CopiaTallada(out, size, path, 2);
        return out;
    }
    // A root separator stays: '\file' gives '\', 'C:\file' gives 'C:\'.
    if (sep == 0 || (sep == 2 && path[1] == ':')) CopiaTallada(out, size, path, sep + 1);
    else CopiaTallada(out, size, path, sep);
    // Cutting "\\s\d\f" leaves the bare "\\s\d"; the separator is put back so that it ends like
    // the share root handled above.
    if (xarxa && EsArrelCompartida(out)) {
        size_t m = strlen(out);
        if (m + 2 <= size && !EsSeparadorCami(out[m - 1])) {
            out[m] = DonaSeparadorCami(path, '\\');
            out[m + 1] = 0;
        }
    }
    return out;
}

char *DonaDirectoriFitxer(const char *path) { return ExtreuDirectori(g_directori_fitxer, kPathCamins, path); }

// Like ExtreuDirectori, but roots lose their separator too: "C:\f" gives "C:", "\f" an empty text
// and "\\s\d\f" gives "\\s\d". The result is a shared buffer, or null for a null path.
char *DonaDirectoriSenseSeparador(const char *path)
{
    if (!path) return nullptr;
    char *out = g_directori_sense_separador;
    out[0] = 0;
    if (EsArrelCompartida(path)) {
        DonaArrelUNC(out, path);
        return out;
    }
    size_t n = strlen(path);
    for (size_t i = n; i > 0; i--) {
        char c = path[i - 1];
        if (EsSeparadorCami(c)) {
            CopiaTallada(out, kPathCamins, path, i - 1);
            break;
        }
        if (c == ':') {
            CopiaTallada(out, kPathCamins, path, i);
            break;
        }
    }
    return out;
}

// Writes the "\\server\share" that starts path, without a separator after it, or an empty text
// when the server or the share is missing. out needs 260 bytes and must not be path itself, since
// its first byte is cleared before path is read.
char *DonaArrelUNC(char *out, const char *path)
{
    out[0] = 0;
    if (!path || !EsSeparadorCami(path[0]) || !EsSeparadorCami(path[1]) || !path[2]) return out;
    const char *s1 = path + 2;
    while (*s1 && !EsSeparadorCami(*s1)) s1++;
    // A server must be followed by a share: "\\s" and "\\s\" have no root.
    if (!*s1 || !s1[1]) return out;
    const char *s2 = s1 + 1;
    while (*s2 && !EsSeparadorCami(*s2)) s2++;
    CopiaTallada(out, kPathCamins, path, size_t(s2 - path));
    return out;
}

// The returned pointer is the result, not out: a path of fewer than 2 characters gives the shared
// empty text and leaves out unwritten. A drive comes as "C:" and a share as "\\s\d", both without
// a final separator, so DonaCamiRelatiu can use the length as the place where its comparison
// starts.
char *DonaArrelCami(char *out, const char *path)
{
    if (!path) return nullptr;
    if (strlen(path) < 2) return g_buida_camins;
    if (path[1] == ':') {
        out[0] = path[0];
        out[1] = ':';
        out[2] = 0;
        return out;
    }
    return DonaArrelUNC(out, path);
}

// Returns 2 for a bare drive, 1 for the other roots and for an empty text, and 0 for the rest.
// Callers that just ask whether a path is a root test for non-zero.
int EsArrelCami(const char *path)
{
    if (!path) return 0;
    size_t n = strlen(path);
    if (n == 0) return 1;
    if (n == 1 && EsSeparadorCami(path[0])) return 1;
    if (n == 2 && path[1] == ':') return 2;
    if (n == 3 && EsSeparadorCami(path[2])) return 1;
    // The count starts after the two opening separators and the first letter of the server. One
    // separator more, not at the end, makes a share root: "\\s\d" gives 1, while "\\s\d\" has two
    // and gives 0.
    if (n >= 5 && EsSeparadorCami(path[0]) && EsSeparadorCami(path[1])) {
        int seps = 0;
        for (size_t i = 3; i < n; i++)
            if (EsSeparadorCami(path[i])) seps++;
        if (seps == 1 && !EsSeparadorCami(path[n - 1])) return 1;
    }
    return 0;
}

// A drive is enough, so "C:f" counts as absolute although its folder is still open; "\f" does not,
// as it names no drive.
bool EsCamiAbsolut(const char *path)
{
    if (!path || !path[0]) return false;
    return path[1] == ':' || (EsSeparadorCami(path[0]) && EsSeparadorCami(path[1]));
}

// The first separator decides, so that what is added to a path written with '/' gets '/' too. The
// default serves a path without separators, such as "C:", and a null one.
char DonaSeparadorCami(const char *path, char default_separator)
{
    if (path)
        for (const char *p = path; *p; p++)
            if (EsSeparadorCami(*p)) return *p;
    return default_separator;
}

int DonaLongitudPrefixURL(const char *text, bool accept_www)
{
    static const char *const kEsquemes[] = {"http:",   "https:", "ftp:",   "sftp:",       "mailto:",
                                            "telnet:", "news:",  "gopher:", "javascript:", "ecwp:"};
    if (!text) return 0;
    // Every scheme is letters and a colon: only a text that opens so is compared with them.
    size_t lletres = 0;
    while ((text[lletres] >= 'a' && text[lletres] <= 'z') || (text[lletres] >= 'A' && text[lletres] <= 'Z')) lletres++;
    // "C:\a" also starts with letters and a colon, but no scheme in the table is one letter long,
    // so a drive is not taken for one.
    if (text[lletres] == ':')
        for (const char *e : kEsquemes)
            if (strlen(e) == lletres + 1 && _strnicmp(text, e, lletres) == 0) return int(lletres + 1);
    if (accept_www && _strnicmp(text, "www.", 4) == 0) return 4;
    if (!strchr(text, ' ')) {
        const char *arroba = strchr(text, '@');
        if (arroba && strchr(arroba + 1, '.')) return -1;
    }
    return 0;
}

// ---- Changing ----

char *AfegeixExtensioSiCal(char *path, const char *extension)
{
    if (!path || !extension) return nullptr;
    if (extension[0] == '.') extension++;
    if (EsCadenaBuida(extension)) return path;
    char propia[8];
    DonaExtensioFitxer(propia, sizeof propia, path);
    if (IgualsSenseMajuscules(propia, extension)) return path;
    // Five characters with the dot in second place, as in "T.rel", are a suffix of the name and
    // are joined without another dot: "map" becomes "mapT.rel", while "rel" gives "map.rel".
    bool sufix = strlen(extension) == 5 && extension[1] == '.';
    // A name suffix already in place ("xT.rel" with "T.rel") is not added twice.
    if (sufix && AcabaAmbCadenaSenseMajuscules(path, extension)) return path;
    std::string r = path;
    if (!sufix) r += '.';
    r += extension;
    // A result that does not fit in 260 bytes leaves the path as it was.
    EscriuResultat(path, kPathCamins, r);
    return path;
}

char *CanviaExtensioFitxer(char *path, const char *extension)
{
    if (!path || !extension) return path;
    char base[kPathCamins];
    TreuExtensio(base, kPathCamins, path);
    std::string r = base;
    // An extension that holds a dot is joined as given: "a.shp" becomes "a.dbf" with either "dbf"
    // or ".dbf", and "aT.dbf" with "T.dbf".
    if (!strchr(extension, '.')) r += '.';
    r += extension;
    EscriuResultat(path, kPathCamins, r);
    return path;
}

// Wraps the extension in a filter of one entry and leaves the comparison to
// TreuExtensioSegonsFiltre, so case does not matter and a different extension stays. path is not
// changed; the result is a shared buffer, empty when an argument is null or the extension is too
// long.
char *TreuExtensioConcreta(const char *path, const char *extension)
{
    char *out = g_treu_extensio_concreta;
    out[0] = 0;
    if (!path || !extension) return out;
    char filtre[32];
    // The two texts take 12 + e and 3 + e bytes with their NULs, and the closing NUL one more: 16
    // + 2e in all. "rel" needs 22, and 8 letters fill the 32.
    size_t e = strlen(extension);
    // "Fitxer (*.ext)" NUL "*.ext" NUL NUL.
    if (16 + 2 * e > sizeof filtre) {
        char buf[512];
        snprintf(buf, sizeof buf, stb(0, 486, 4), 352L, "NomsFitx");
        MostraMissatgeError(buf);
        return out;
    }
    int a = snprintf(filtre, sizeof filtre, "Fitxer (*.%s)", extension);
    // Written after the NUL of the first text, which the list needs as its divider.
    int b = snprintf(filtre + a + 1, sizeof filtre - size_t(a) - 1, "*.%s", extension);
    filtre[a + 1 + b + 1] = 0;
    CopiaCadenaAcotada(out, path, kPathCamins);
    TreuExtensioSegonsFiltre(out, filtre);
    return out;
}

// filter is a list as the Windows file dialogs take it: descriptions and patterns in turn, each
// ended by a NUL, and an empty text to close. The extension goes when one of the patterns names
// it: with "*.jpg;*.png", "a.jpg" becomes "a" and "a.v2" stays.
char *TreuExtensioSegonsFiltre(char *path, const char *filter)
{
    if (!path || !filter) return path;
    // Total size of the list, up to and including its closing empty text.
    size_t total = 0;
    for (const char *p = filter; *p; p += strlen(p) + 1) total += strlen(p) + 1;
    total++;
    if (total <= 2) return path;
    char ext[8] = "";
    DonaExtensioFitxer(ext, sizeof ext, path);
    if (!ext[0]) return path;
    bool patro = false;
    // patro turns over with each text, so descriptions, which may hold dots of their own, are
    // passed over.
    for (const char *p = filter; *p; p += strlen(p) + 1, patro = !patro) {
        if (!patro) continue;
        for (const char *q = p; *q; q++) {
            if (*q != '.') continue;
            const char *item = q + 1;
            size_t len = 0;
            while (item[len] && item[len] != '"' && item[len] != ' ' && item[len] != ';') len++;
            // Both lengths must agree: without that test the pattern "*.tiff" would match an
            // extension "tif" by its beginning.
            if (len == strlen(ext) && _strnicmp(item, ext, len) == 0) {
                char sense[kPathCamins];
                TreuExtensio(sense, kPathCamins, path);
                strcpy(path, sense);
                return path;
            }
        }
    }
    return path;
}

char *TreuSeparadorFinal(char *path)
{
    if (!path || !path[0]) return path;
    size_t n = strlen(path);
    // Roots such as "C:\" keep their separator, since without it the text would mean the drive's
    // current folder.
    if (path[n - 1] == DonaSeparadorCami(path, '\\') && EsArrelCami(path) == 0) path[n - 1] = 0;
    return path;
}

// The buffer must have 260 bytes, as that is the limit the test below uses. An empty path stays
// empty, because a lone separator would turn it into a root.
char *AfegeixSeparadorFinal(char *path)
{
    if (!path || !path[0]) return path;
    size_t n = strlen(path);
    char sep = DonaSeparadorCami(path, '\\');
    if (path[n - 1] != sep && n + 2 <= kPathCamins) {
        path[n] = sep;
        path[n + 1] = 0;
    }
    return path;
}

char *SeparadorsABarraInversa(char *text)
{
    if (!text) return nullptr;
    // Most paths hold none: the search for one runs at the library's speed, and only they are written.
    for (char *p = strchr(text, '/'); p; p = strchr(p + 1, '/')) *p = '\\';
    return text;
}

char *SeparadorsABarra(char *text)
{
    if (!text) return nullptr;
    for (char *p = text; *p; p++)
        if (*p == '\\') *p = '/';
    return text;
}

namespace {

// 3 separators of the path's own kind: '\\server\share'; 4 with the last at the end: '\\server\share\'.
// Only texts that begin with two separators count.
int FormaArrelUNC(const char *path)
{
    if (!path || !EsSeparadorCami(path[0]) || !EsSeparadorCami(path[1])) return 0;
    char sep = DonaSeparadorCami(path, '\\');
    int n = ComptaCaracter(path, sep);
    size_t len = strlen(path);
    if (n == 3 && path[len - 1] != sep) return 3;
    if (n == 4 && path[len - 1] == sep) return 4;
    return 0;
}

} // namespace

// The result tells whether the text is a share root in either form, not whether a separator was
// added. out receives the copy even when the answer is 0, and passing the same buffer twice works
// in place.
int AfegeixSeparadorArrelUNC(char *out, const char *path)
{
    if (!out || !path) return 0;
    if (out != path) CopiaCadenaAcotada(out, path, kPathCamins);
    int forma = FormaArrelUNC(out);
    if (forma == 3) {
        size_t n = strlen(out);
        if (n + 2 <= kPathCamins) {
            out[n] = DonaSeparadorCami(out, '\\');
            out[n + 1] = 0;
        }
    }
    return forma ? 1 : 0;
}

int TreuSeparadorArrelUNC(char *out, const char *path)
{
    if (!out || !path) return 0;
    if (out != path) CopiaCadenaAcotada(out, path, kPathCamins);
    int forma = FormaArrelUNC(out);
    // The form with four separators is the one that ends in a separator, so its last character can
    // go without a further test.
    if (forma == 4) out[strlen(out) - 1] = 0;
    return forma ? 1 : 0;
}

// Takes "." and ".." steps out in place. One call makes one reduction and then calls itself on the
// shorter text, so the recursion ends: "C:\a\.\b\..\c" first becomes "C:\a\b\..\c" and then
// "C:\a\c". Returns 1 when something changed and 0 when there was nothing to reduce.
int SimplificaCami(char *path)
{
    if (!path) return 0;
    if (strcmp(path, ".") == 0) {
        path[0] = 0;
        return 1;
    }
    if (path[0] == '.' && EsSeparadorCami(path[1])) {
        memmove(path, path + 2, strlen(path + 2) + 1);
        SimplificaCami(path);
        return 1;
    }
    if (path[0] && path[1] == ':' && path[2] == '.' && EsSeparadorCami(path[3])) {
        // "C:.\x" becomes "C:x", which still means the drive's current folder.
        memmove(path + 2, path + 4, strlen(path + 4) + 1);
        SimplificaCami(path);
        return 1;
    }
    // Leading ".." steps stay.
    size_t inici = 0;
    // A step takes 3 characters with its separator, or 2 at the end of the text, so "..\..\x"
    // starts the search below at 6. There is no name before these steps that they could cancel.
    while (path[inici] == '.' && path[inici + 1] == '.' && (EsSeparadorCami(path[inici + 2]) || !path[inici + 2]))
        inici += path[inici + 2] ? 3 : 2;
    for (size_t i = inici; path[i]; i++) {
        if (!EsSeparadorCami(path[i]) || path[i + 1] != '.') continue;
        size_t c = i + 1, e = c;
        while (path[e] == '.') e++;
        size_t punts = e - c;
        if ((path[e] && !EsSeparadorCami(path[e])) || punts > 2) {
            // An ordinary name ('\.git', '\..x', '\...').
            while (path[e] && !EsSeparadorCami(path[e])) e++;
            if (!path[e]) return 0;
            // Goes back to the last character of the name, so that the loop's own step lands on
            // the separator after it and the next component is tested too.
            i = e - 1;
            continue;
        }
        if (punts == 1) {
            // The dot goes with the separator after it, so "a\.\b" gives "a\b"; at the end just
            // the dot goes, and "a\." gives "a\".
            if (path[e]) memmove(path + c, path + e + 1, strlen(path + e + 1) + 1);
            else path[c] = 0;
            SimplificaCami(path);
            return 1;
        }
        // '\..': nothing to climb right after the start, a drive or another separator.
        if (i == inici || (i > 0 && (path[i - 1] == ':' || EsSeparadorCami(path[i - 1])))) return 0;
        // p goes back to the start of the component that ".." cancels, and fi is where the text
        // goes on. In "C:\a\..\b", i is 4, p becomes 3 and fi is 8, and the move gives "C:\b".
        size_t p = i;
        while (p > inici && !EsSeparadorCami(path[p - 1]) && path[p - 1] != ':') p--;
        size_t fi = path[e] ? e + 1 : e;
        memmove(path + p, path + fi, strlen(path + fi) + 1);
        SimplificaCami(path);
        return 1;
    }
    return 0;
}

// ---- Quotes and words ----

char *PosaCometesSiTeEspais(char *text)
{
    if (!text) return nullptr;
    // The ends are trimmed first, so blanks there do not bring quotes. The buffer needs two bytes
    // more than the text for the quotes added below.
    TreuBlancsExtrems(text);
    if (text[0] == '"') return text;
    if (strchr(text, ' ') || strchr(text, '\t')) {
        size_t n = strlen(text);
        memmove(text + 1, text, n + 1);
        text[0] = '"';
        text[n + 1] = '"';
        text[n + 2] = 0;
    }
    return text;
}

char *PosaCometesSiTeEspaisHeap(char **text)
{
    if (!text || !*text) return nullptr;
    if (strchr(*text, ' ') || strchr(*text, '\t')) {
        // The 3 bytes are the two quotes and the NUL. The block may move, so the caller goes on
        // with *text or the returned pointer and drops older copies. When memory runs out, the old
        // block is returned without quotes.
        char *nou = (char *)realloc(*text, strlen(*text) + 3);
        if (!nou) {
            MostraErrorMancaMemoria();
            return *text;
        }
        *text = nou;
    }
    return PosaCometesSiTeEspais(*text);
}

char *TreuCometes(char *text)
{
    if (!text) return nullptr;
    char *w = text;
    // The writing place is at most level with the reading one, so the text can shrink inside its
    // own buffer.
    for (const char *r = text; *r; r++)
        if (*r != '"') *w++ = *r;
    *w = 0;
    return text;
}

char *DuplicaCometesExtremes(char *text)
{
    if (!text) return nullptr;
    size_t n = strlen(text);
    // A pair needs two characters, so a lone quote is left alone. A quoted text of 3 characters
    // becomes one of 5 with two quotes at each end; the buffer must have those two extra bytes.
    if (n >= 2 && text[0] == '"' && text[n - 1] == '"') {
        memmove(text + 1, text, n + 1);
        text[0] = '"';
        text[n + 1] = '"';
        text[n + 2] = 0;
    }
    return text;
}

int ConteEspais(const char *text)
{
    if (!text) return 0;
    // Trimming changes its text, so it is done on a copy; blanks at the ends do not count, just
    // those between words. The answer is 0 when memory runs out.
    char *copia = strdup(text);
    if (!copia) {
        MostraErrorMancaMemoria();
        return 0;
    }
    TreuBlancsExtrems(copia);
    int r = (strchr(copia, ' ') || strchr(copia, '\t')) ? 1 : 0;
    free(copia);
    return r;
}

// Leading blanks are not skipped: a text that starts with one gives 0. For a quoted word *text
// moves past the opening quote and the length stops before the closing one, so "C:\a b" x, with
// its quotes, gives 6 and *text at the C.
int DonaLlargadaPrimeraParaula(const char **text)
{
    if (!text || !*text) return 0;
    const char *t = *text;
    char fi = ' ';
    if (*t == '"') {
        t++;
        *text = t;
        fi = '"';
    }
    for (size_t i = 0; t[i]; i++)
        if (t[i] == fi || (fi == ' ' && t[i] == '\t')) return int(i);
    return int(strlen(t));
}

int DonaLlargadaPrimeraParaula(char **text)
{
    // The const version works on a local pointer. Its step past the quote is carried over as a
    // distance, so no const has to be cast away.
    const char *t = text ? *text : nullptr;
    int r = DonaLlargadaPrimeraParaula(&t);
    if (text && *text) *text += t - *text;
    return r;
}

// ---- Composing and resolving ----

std::string UneixCami(const char *folder, const char *name)
{
    // A bare drive gets a separator here: "C:" and "a" give "C:\a", where UneixCamins gives "C:a".
    // An empty folder adds nothing and the name stays relative.
    std::string r = folder;
    if (!r.empty() && !EsSeparadorCami(r.back())) r += DonaSeparadorCami(folder, '\\');
    return r += name;
}

bool ComposaCamiCopia(const char *folder, const char *name, bool resolve, char *out)
{
    // ComposaCamiFitxer writes its result over the name, so it gets the copy b and the caller's
    // name is kept. out needs 260 bytes and is written on success alone.
    if (!folder || !name || strlen(name) >= kPathCamins) return false;
    char b[kPathCamins];
    strcpy(b, name);
    if (!ComposaCamiFitxer(folder, b, resolve)) return false;
    strcpy(out, b);
    return true;
}

bool ComposaCamiCopia(const char *folder, const char *name, bool resolve, std::string *out)
{
    char b[kPathCamins];
    if (!ComposaCamiCopia(folder, name, resolve, b)) return false;
    *out = b;
    return true;
}

namespace {

// The name that is a lone separator: the root of the folder's drive or UNC share (the name as it is when
// the folder has neither).
char *ComposaArrelCami(const char *folder, const char *name, char *dest, size_t room)
{
    std::string r;
    size_t nf = strlen(folder);
    if (nf >= 3 && folder[1] == ':') {
        // A lone separator under "C:\a\b" gives "C:\", with the separator as it was typed.
        r = std::string(folder, 2) + name[0];
    } else if (EsSeparadorCami(folder[0]) && EsSeparadorCami(folder[1])) {
        char arrel[kPathCamins];
        DonaArrelUNC(arrel, folder);
        size_t na = strlen(arrel);
        // The folder must go on below the share with a separator; then the result is the bare root
        // "\\s\d". Otherwise the name stays as it is.
        if (na && EsSeparadorCami(folder[na])) r = arrel;
        else return dest;
    } else {
        return dest;
    }
    return EscriuResultat(dest, room, r) ? dest : nullptr;
}

// A name from the root (one separator first) on the folder's drive or UNC share (as it is without either).
char *ComposaDesDeArrelCami(const char *carpeta, const char *rest, char *dest, size_t room)
{
    std::string r;
    if (carpeta[0] && carpeta[1] == ':') {
        // "\b" on the folder "C:\a" gives "C:\b": just the drive is taken from the folder.
        r = std::string(carpeta, 2) + rest;
    } else if (EsSeparadorCami(carpeta[0]) && EsSeparadorCami(carpeta[1])) {
        char arrel[kPathCamins];
        DonaArrelUNC(arrel, carpeta);
        if (!arrel[0]) return dest;
        r = std::string(arrel) + rest;
    } else {
        return dest;
    }
    return EscriuResultat(dest, room, r) ? dest : nullptr;
}

// The folder and the name joined in dest; null when they do not fit.
char *UneixADesti(const char *carpeta, const char *rest, char *dest, size_t room)
{
    // rest lies inside dest, and UneixCamins needs an output apart from its inputs, so the join is
    // made here first. room is at most 260, so what passes its test fits in buf.
    char buf[kPathCamins];
    if (!UneixCamins(carpeta, rest, buf, room)) return nullptr;
    strcpy(dest, buf);
    return dest;
}

// The levels that the name's leading dots climb: each ".." and each further '.' of a run of dots one. A
// component that holds more than dots ('.git', '..x') is a name, where the remainder (*resta) starts.
int NivellsPujadaCami(const char *rest, const char **resta)
{
    int nivells = 0;
    const char *q = rest;
    while (*q == '.') {
        const char *p = q;
        int punts = 0;
        while (*p == '.') {
            punts++;
            p++;
        }
        if (*p && !EsSeparadorCami(*p)) break;
        // "..\..\x" gives 2 levels with "x" left over, and "...\x" gives 2 as well; a lone '.'
        // adds 0 and is passed over.
        nivells += punts - 1;
        q = p;
        while (EsSeparadorCami(*q)) q++;
    }
    *resta = q;
    return nivells;
}

// The folder `nivells` levels above carpeta in *pujada (empty: the current folder); false when it cannot
// climb so far (past a root or a drive).
bool PujaCarpetesCami(const char *carpeta, int nivells, std::string *pujada)
{
    *pujada = carpeta;
    // From "C:\a\b" one level gives "C:\a", two give "C:" and three fail. The second cut also
    // takes the separator of the root, which ResolPujadaCami puts back.
    for (int n = 0; n < nivells; n++) {
        // A root cannot be left.
        if (pujada->size() == 1 && EsSeparadorCami((*pujada)[0])) return false;
        // Cut at the last separator that is not the final character.
        size_t i = pujada->size() > 0 ? pujada->size() - 1 : 0;
        bool tallat = false;
        while (i > 0) {
            char c = (*pujada)[i - 1];
            if (c == ':') break;
            if (EsSeparadorCami(c)) {
                // Cutting '\data' keeps the root separator.
                pujada->resize(i == 1 ? 1 : i - 1);
                tallat = true;
                break;
            }
            i--;
        }
        if (tallat) continue;
        // There was no separator to cut at. A single relative name such as "a" can be left once,
        // on the last level, and gives the empty text; a drive cannot be left, and neither can a
        // further level be climbed.
        if (i > 0 || n + 1 < nivells || pujada->empty() || pujada->find(':') != std::string::npos) return false;
        pujada->clear();
    }
    return true;
}

// A name that climbs with "..", resolved against the folder (joined as it is when it climbs too far).
char *ResolPujadaCami(const char *carpeta, const char *rest, char sep_carpeta, char *dest, size_t room)
{
    const char *q = nullptr;
    const int nivells = NivellsPujadaCami(rest, &q);
    std::string pujada;
    if (!PujaCarpetesCami(carpeta, nivells, &pujada)) return UneixADesti(carpeta, rest, dest, room);
    std::string r;
    // A climb to the top of a drive ends in a bare "C:", so the separator is restored when the
    // folder had one there: "C:\a" with "..\b" gives "C:\b" and not "C:b".
    bool unitat_nua = pujada.size() == 2 && pujada[1] == ':';
    if (pujada.empty()) {
        // The climb used up a relative folder, so what is left of the name is relative to the
        // current folder; with nothing left, "." names that folder.
        r = *q ? q : ".";
    } else if (unitat_nua) {
        bool sep_tercer = EsSeparadorCami(carpeta[2]);
        r = pujada;
        if (sep_tercer) r += sep_carpeta;
        r += q;
    } else if (!*q) {
        r = pujada;
    } else {
        // q still points into the name being replaced, so the result is built in buf and r before
        // dest is written.
        char buf[kPathCamins];
        if (!UneixCamins(pujada.c_str(), q, buf, room)) return nullptr;
        r = buf;
    }
    return EscriuResultat(dest, room, r) ? dest : nullptr;
}

} // namespace

// Rewrites name as a path in folder, inside name's own buffer of 260 bytes, and chooses the way by
// how the name starts. A name that is already absolute comes back unchanged. The returned pointer
// is the place after a URL prefix, not always name itself; null means a null argument, a result
// that does not fit or a form that is not handled.
char *ComposaCamiFitxer(const char *folder, char *name, bool resolve)
{
    if (!folder || !name) return nullptr;
    // For "http:a.htm" under "C:\d", k is 5, the prefix stays and the result is "http:C:\d\a.htm",
    // with 255 bytes for the part after the prefix. An e-mail address gives -1 and is treated as
    // an ordinary name.
    int k = DonaLongitudPrefixURL(name, true);
    if (k < 0) k = 0;
    char *dest = name + k;
    size_t room = kPathCamins - size_t(k);
    const char *rest = dest;

    // The folder is only read, and wholly before the name is written: no copy of it is needed.
    const char *carpeta = folder;
    if (resolve) {
        while (carpeta[0] == '.' && EsSeparadorCami(carpeta[1])) carpeta += 2;
        while (rest[0] == '.' && EsSeparadorCami(rest[1])) rest += 2;
    }

    // Without a folder the name comes back as it was, a leading ".\" included, because rest has
    // moved but the text has not.
    if (!carpeta[0]) return dest;

    char sep_carpeta = DonaSeparadorCami(folder, '\\');

    if (EsSeparadorCami(name[0]) && !name[1]) return ComposaArrelCami(folder, name, dest, room);

    if (strcmp(name, ".") == 0) {
        std::string r = folder;
        // "." stands for the folder itself, given without its final separator unless it is a root.
        if (r.size() > 1 && EsSeparadorCami(r.back()) && !EsArrelCami(folder)) r.pop_back();
        return EscriuResultat(dest, room, r) ? dest : nullptr;
    }

    // The second character is read just when there is a first, so an empty name is not read past
    // its NUL.
    char c0 = rest[0], c1 = c0 ? rest[1] : 0;
    // Names that go straight after the folder: "a", "a.b", "a\b", ".git" and ".\a". A colon in
    // second place is left out because it marks a drive, and ".." because it may have to climb.
    bool relatiu = (EsCaracterPla(c0) && (EsCaracterPla(c1) || EsSeparadorCami(c1) || c1 == '.' || c1 == 0)) ||
                   (c0 == '.' && (EsCaracterPla(c1) || EsSeparadorCami(c1)));
    if (relatiu) return UneixADesti(carpeta, rest, dest, room);

    if (EsSeparadorCami(c0) && !EsSeparadorCami(c1)) return ComposaDesDeArrelCami(carpeta, rest, dest, room);

    if ((c0 && c1 == ':' && EsSeparadorCami(rest[2])) || (EsSeparadorCami(c0) && EsSeparadorCami(c1))) return dest;

    // "C:b" under "C:\a" gives "C:\a\b": rest + 2 drops the drive, which the folder already
    // brings. Under "D:\a" the name stays "C:b".
    if (c0 && c1 == ':' && rest[2]) {
        // A name relative to a drive's current folder: joined when the drive is the folder's.
        if (c0 == carpeta[0] && carpeta[1] == ':') return UneixADesti(carpeta, rest + 2, dest, room);
        return dest;
    }

    if (c0 == '.' && c1 == '.') {
        // Without resolve the steps stay in the text: "..\b" under "C:\a" gives "C:\a\..\b".
        if (!resolve) return UneixADesti(carpeta, rest, dest, room);
        return ResolPujadaCami(carpeta, rest, sep_carpeta, dest, room);
    }

    // An empty name, a bare "C:" or a name that starts with a character such as '<' ends here,
    // with the message and the name left as it was.
    MostraMissatgeAmbText(41, rest);
    return nullptr;
}

char *DonaDirectoriActualUnitat(char *out, int letter)
{
    if (!out) return nullptr;
    if (letter == 0) return DirectoriActualProces(out) ? out : nullptr;
    if (!EsLletraUnitat(char(letter))) return nullptr;
    char unitat[3] = {char(letter), ':', 0};
    // A bare "C:" is resolved to the current folder of that drive. The call returns the length
    // when the text fits and the size it needs when it does not, so both 0 and a value of 260 or
    // more are failures.
    DWORD n = GetFullPathNameA(unitat, kPathCamins, out, nullptr);
    if (n == 0 || n >= kPathCamins) return nullptr;
    // A folder in the form the process's current folder has: a final separator only on a root (Wine's
    // answer for the current drive keeps one).
    if (n > 3 && EsSeparadorCami(out[n - 1])) out[n - 1] = 0;
    GanxoNom(out);
    return out;
}

// Completes path with what it lacks, be it the folder or just the drive, and returns null when
// that cannot be found or the result does not fit. out needs 260 bytes. A path that is already
// absolute is copied as it stands, with its ".." steps; those that open a relative path are
// resolved by ComposaCamiFitxer.
char *DonaCamiAbsolut(char *out, const char *path)
{
    if (!out) return nullptr;
    char actual[kPathCamins];
    if (!path || !path[0]) {
        if (!DirectoriActualProces(out)) return nullptr;
        return out;
    }
    if (EsSeparadorCami(path[0]) && EsSeparadorCami(path[1])) {
        if (!path[2]) return nullptr;
        return EscriuResultat(out, kPathCamins, path) ? out : nullptr;
    }
    if (EsSeparadorCami(path[0])) {
        // Where the system opens a rooted path on one drive whatever the current folder, that drive: the
        // name made absolute is the file that its opening reaches, and the current folder is not asked.
        const std::string unitat = compat::DriveOfRootedPath();
        if (!unitat.empty()) return EscriuResultat(out, kPathCamins, unitat + path) ? out : nullptr;
        if (!DirectoriActualProces(actual)) return nullptr;
        std::string r;
        if (actual[1] == ':') {
            r = std::string(1, actual[0]) + ":" + path;
        } else {
            // The current folder is a share: its root plays the drive.
            char arrel[kPathCamins];
            DonaArrelUNC(arrel, actual);
            r = std::string(arrel) + path;
        }
        return EscriuResultat(out, kPathCamins, r) ? out : nullptr;
    }
    // path is not empty here, so path[1] is at worst the NUL. From "C:\a\b", "..\x" gives
    // "C:\a\x"; nom is needed because the name is rewritten in place.
    if (path[1] != ':') {
        if (!DirectoriActualProces(actual)) return nullptr;
        char nom[kPathCamins];
        if (strlen(path) >= kPathCamins) return nullptr;
        strcpy(nom, path);
        if (!ComposaCamiFitxer(actual, nom, true)) return nullptr;
        strcpy(out, nom);
        return out;
    }
    if (!path[2]) {
        if (!DonaDirectoriActualUnitat(actual, path[0])) return nullptr;
        SeparadorsABarraInversa(actual);
        strcpy(out, actual);
        return out;
    }
    if (EsSeparadorCami(path[2])) {
        if (!EsLletraUnitat(path[0])) return nullptr;
        return EscriuResultat(out, kPathCamins, path) ? out : nullptr;
    }
    if (!DonaDirectoriActualUnitat(actual, path[0])) return nullptr;
    // "C:x" with "C:\dades" as that drive's current folder gives "C:\dades\x". The drive in actual
    // is skipped because r starts with the letter as it was typed.
    const char *f = actual[0] && actual[1] == ':' ? actual + 2 : actual;
    std::string r = std::string(1, path[0]) + ":" + f;
    if (!r.empty() && !EsSeparadorCami(r.back())) r += DonaSeparadorCami(path, '\\');
    r += path + 2;
    return EscriuResultat(out, kPathCamins, r) ? out : nullptr;
}

// Writes the way back out of a relative folder: one ".." step for each separator passed, then what
// follows the last one. "a\b\" gives "..\..\", the form DonaCamiRelatiu uses, and "a\b\f" gives
// "..\..\f". A drive prefix stays in front, and a path that starts at a root is copied unchanged.
char *DonaCamiInversRelatiu(char *out, const char *path)
{
    if (!out) return nullptr;
    out[0] = 0;
    if (!path) return out;
    if ((path[0] && path[1] == ':' && EsSeparadorCami(path[2])) || EsSeparadorCami(path[0])) {
        CopiaCadenaAcotada(out, path, kPathCamins);
        return out;
    }
    std::string r;
    const char *p = path;
    if (path[0] && path[1] == ':') {
        r += path[0];
        r += ':';
        p += 2;
    }
    const char *darrer = p;
    for (const char *q = p; *q; q++) {
        if (*q == '\\') r += "..\\";
        else if (*q == '/') r += "../";
        else continue;
        darrer = q + 1;
    }
    r += darrer;
    CopiaCadenaAcotada(out, r.c_str(), kPathCamins);
    return out;
}

// Rewrites path, in its buffer of 260 bytes, as seen from the folder base. From "C:\a\b",
// "C:\a\c\f.txt" becomes "..\c\f.txt", "C:\a" becomes ".." and "C:\a\b" becomes ".". On another
// drive or share the path becomes absolute instead. Null leaves path as it was.
char *DonaCamiRelatiu(const char *base, char *path)
{
    if (!base || !path) return nullptr;
    // An empty path is filled with base as given, not made relative.
    if (!path[0]) {
        CopiaCadenaAcotada(path, base, kPathCamins);
        return path;
    }
    // abs_base has one byte more than a path, for the separator added below to a base of 259
    // characters.
    char abs_base[kPathCamins + 1], abs_cami[kPathCamins];
    if (!DonaCamiAbsolut(abs_base, base) || !DonaCamiAbsolut(abs_cami, path)) return nullptr;
    char arrel_base[kPathCamins], arrel_cami[kPathCamins];
    const char *ab = DonaArrelCami(arrel_base, abs_base);
    const char *ac = DonaArrelCami(arrel_cami, abs_cami);
    if (!MateixaArrel(ab, ac)) {
        strcpy(path, abs_cami);
        return path;
    }
    size_t nb = strlen(abs_base);
    // The final separator marks the last name of base as a folder, which then counts as a step to
    // climb; without it that name would be left at the end of the way back.
    if (nb > 0 && !EsSeparadorCami(abs_base[nb - 1])) {
        abs_base[nb] = DonaSeparadorCami(abs_base, '\\');
        abs_base[nb + 1] = 0;
    }
    // The roots are already known to be equal, so the comparison starts after them. darrer keeps
    // the last separator common to both: "C:\ab" and "C:\ac" part after "C:\", not in the middle
    // of a name.
    size_t i = strlen(ab);
    size_t darrer = i > 0 ? i - 1 : 0;
    // The same byte is the same character: only differing ones are folded.
    while (abs_base[i] && abs_cami[i] && (abs_base[i] == abs_cami[i] || MateixCaracter(abs_base[i], abs_cami[i]))) {
        if (EsSeparadorCami(abs_base[i])) darrer = i;
        i++;
    }
    const char *resta_base, *resta_cami;
    // The path ended where base has a separator, so it is base itself or a folder above it and its
    // last name is shared as well. For "C:\a" seen from "C:\a\b\", the rest of base is "b\" and
    // nothing is left of the path.
    if (!abs_cami[i] && EsSeparadorCami(abs_base[i])) {
        resta_base = abs_base + i + 1;
        resta_cami = "";
    } else {
        resta_base = abs_base + darrer + 1;
        resta_cami = abs_cami + darrer + 1;
    }
    // Joined in a buffer of its own: the result is only taken when it fits the path's.
    char r[2 * kPathCamins];
    DonaCamiInversRelatiu(r, resta_base);
    size_t n = strlen(r);
    const size_t nc = strlen(resta_cami);
    memcpy(r + n, resta_cami, nc);
    n += nc;
    // The way back ends in a separator when nothing follows it: "..\" becomes "..". An empty
    // result means that both are the same folder, which "." then names.
    if (n > 0 && EsSeparadorCami(r[n - 1])) n--;
    if (n == 0) r[n++] = '.';
    if (!EscriuResultat(path, kPathCamins, std::string_view(r, n))) return nullptr;
    return path;
}

std::string CamiRelatiuAlFitxer(const char *fitxer, const char *cami)
{
    char c[MAX_PATH];
    CopiaCadenaAcotada(c, cami, sizeof c);
    // Copied out of the shared buffer, which another call could overwrite. A file without a folder
    // gives an empty base, which DonaCamiAbsolut reads as the current folder; when no relative
    // path can be made, cami is returned as given.
    std::string dir = DonaDirectoriFitxer(fitxer);
    if (!DonaCamiRelatiu(dir.c_str(), c)) return cami;
    return c;
}

// Matches the two entries that Windows lists in a folder for itself and its parent; "..." and
// ".git" are ordinary names. nom must not be null.
bool EsNomPuntOPuntPunt(const char *nom) { return strcmp(nom, ".") == 0 || strcmp(nom, "..") == 0; }
