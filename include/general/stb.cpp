// Message tables.
#include "general/stb.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/carac.h"
#include "general/cerca.h"
#include "general/codipag.h"
#include "general/fitxer.h"
#include "general/fitxpar.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/textcomu.h"

// Serves message texts by numeric code or by descriptor from three tables, in several languages.
// IniciaStb works out the paths, opens the files and loads them when asked; stb picks the table
// from the code and the slot from the language, then searches an index in memory or, without one,
// reads the files. Loading joins definitions (descriptor to code) with messages (descriptor to
// text) into an index sorted by code. TaulesStb is the shared state, and its slot 0 holds the
// language in force: CanviaIdiomaStb swaps another slot into it. FinalitzaStb releases everything,
// and IniciaStb calls it before it starts.
TAULES_STB TaulesStb = {
    .NomFitxerDefinicions = {},
    .FitxerDefinicions = {},
    .NomFitxerMissatges = {},
    .FitxerMissatges = {},
    .Index = {},
    .PoolTexts = {},
    .PoolDescriptors = {},
    .NEntrades = {},
    .Pista = {STB_SENSE_PISTA, STB_SENSE_PISTA, STB_SENSE_PISTA},
    .PistaDescriptor = {STB_SENSE_PISTA, STB_SENSE_PISTA, STB_SENSE_PISTA},
    .PistaExisteix = {STB_SENSE_PISTA, STB_SENSE_PISTA, STB_SENSE_PISTA},
    .MapaIdiomes = {3, 3, 3},
    .NSlots = 0,
    .IdiomaActual = IDIOMA_DESCONEGUT,
    .IdiomaInicial = IDIOMA_DESCONEGUT,
    .NomTaula = nullptr,
    .Resultat = {},
    .ResultatModul = {},
    .ResultatDescriptor = {},
    .Linia = {},
    .Descriptor = {},
};
// IniciaStb fills both and FinalitzaStb frees them. The directory keeps its final backslash, so a
// file name can be appended directly.
char *DirectoriExecutable = nullptr;
char *CamiExecutableSenseExtensio = nullptr;
const char *ContacteSuportTecnic = "";

namespace {

// The error texts of this module are fixed English literals: they cannot come from the tables that fail.
const char *const kNomTaula[STB_N_TAULES] = {"general", "private", "metadata"};
// Indexed by language number, these replace the last three characters of a table's path: language
// 1 turns "general.DST" into "general.sus". CanviaTresDarrers copies exactly three characters and
// a NUL, so each suffix must have that length.
const char *const kSufixIdioma[3] = {"sca", "sus", "ses"};
const char kActualitzar[] = "Probably this file should be updated.";
const char kNoEsTroba[] = "ERROR: Cannot find ";
const char kNoEsPotObrir[] = "ERROR: Cannot open ";
const char kSenseMemoria[] = "\n\aNot enough memory to run the program.";
const char kNomesMemoria[] = "Function only compatible with MANTENIR_MISSATGES_EN_MEMORIA style. Please contact "
                             "technical support";
const int kMaxErrorsMostrats = 2;

// Returned where there is no text to give. It is not heap memory, and AlliberaTextSTB recognises
// it by its address.
char g_buit[1] = "";
char g_error_idioma[512]; // composed by IniciaStbL for its callers, not shown
int g_errors_format = 0;

#define T_GEN STB_TAULA_GENERAL
#define T_PRG STB_TAULA_PROGRAMA
#define T_MET STB_TAULA_METADADES

void MostraErrorStb(const char *format, ...) __attribute__((format(printf, 1, 2)));
void MostraErrorStb(const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    MostraMissatgeError(text);
}

// A format error of a message file: the first ones are shown at once, the rest only counted.
void ComptaErrorFormatStb(const char *format, ...) __attribute__((format(printf, 1, 2)));
void ComptaErrorFormatStb(const char *format, ...)
{
    // The counter keeps rising after the boxes stop, so that MostraResumErrorsFormatStb can give
    // the full total.
    g_errors_format++;
    if (g_errors_format > kMaxErrorsMostrats) return;
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    MostraMissatgeError(text);
}

const char *NoNulStb(const char *s) { return s ? s : ""; }

// The ranges are half-open: a code equal to STB_PRIMER_ID_PROGRAMA already belongs to the
// program's table. LlegeixDefinicionsStb enforces the same limits, so a code found here can be
// sought in one table alone.
int TaulaDeId(uint16_t id)
{
    if (id < STB_PRIMER_ID_PROGRAMA) return T_GEN;
    if (id < STB_PRIMER_ID_METADADES) return T_PRG;
    return T_MET;
}

// A copy of path with its last three characters replaced by ext (three characters).
char *CanviaTresDarrers(const char *path, const char *ext)
{
    // A path under three characters gives null, which the callers handle as they do a lack of
    // memory. The result is released with free.
    size_t n = strlen(path);
    if (n < 3) return nullptr;
    char *p = (char *)malloc(n + 1);
    if (!p) return nullptr;
    memcpy(p, path, n - 3);
    memcpy(p + n - 3, ext, 4);
    return p;
}

void *NouBlocGlobal(size_t size)
{
    // The block is handed out locked and known by its pointer from then on, which is also what the
    // resizing and releasing calls receive.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!h) return nullptr;
    void *p = GlobalLock(h);
    if (!p) GlobalFree(h);
    return p;
}

// The character that a backslash escape of the message files stands for.
char CaracterEscapat(char n)
{
    switch (n) {
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    // Any other character stands for itself, which is how an escaped quote or an escaped backslash
    // gets into a text.
    default: return n;
    }
}

// Resolves the escapes of a message text in place, from just after its opening quote. Returns a pointer
// to the closing quote in the source, or null when there is none; *end_out receives the text's end.
char *ResolEscapes(char *src, char **end_out)
{
    // Writing in place works because w cannot overtake r: an escape reads two bytes and writes
    // one. So the text's end and the closing quote drift apart by one byte for each escape, and
    // the caller needs both: one to end the text, the other to check the rest of the line.
    char *r = src, *w = src;
    while (*r) {
        if (*r == '"') {
            *end_out = w;
            return r;
        }
        if (*r == '\\') {
            char n = r[1];
            if (n == 0 || n == '\n' || n == '\r') {
                *w++ = *r++; // a backslash at the end of the line stays
                continue;
            }
            *w++ = CaracterEscapat(n);
            r += 2;
            continue;
        }
        *w++ = *r++;
    }
    *end_out = w;
    return nullptr;
}

// The same escapes over a whole text (file-mode lookups): a backslash that ends the text stays.
void ResolEscapesText(char *text)
{
    char *r = text, *w = text;
    while (*r) {
        // The test on r[1] keeps the loop from stepping over the final NUL when a lone backslash
        // ends the text.
        if (*r == '\\' && r[1]) {
            char n = r[1];
            *w++ = CaracterEscapat(n);
            r += 2;
            continue;
        }
        *w++ = *r++;
    }
    *w = 0;
}

// A pool of NUL-terminated texts in one global block that grows in steps; entries keep offsets while
// the block may still move.
struct Pool {
    // mida is the size of the block and usat the part in use, NULs included, so usat is also the
    // offset that the next text will get.
    char *bloc = nullptr;
    size_t mida = 0;
    size_t usat = 0;
};

bool IniciaPool(Pool &p, size_t mida)
{
    p.bloc = (char *)NouBlocGlobal(mida);
    p.mida = p.bloc ? mida : 0;
    p.usat = 0;
    return p.bloc != nullptr;
}

// The pool's block cut to what it holds (it does not move afterwards).
void AjustaPool(Pool &p)
{
    if (!p.bloc || p.usat >= p.mida) return;
    // An empty pool still keeps one byte, because a non-null text pool is what marks a table as
    // loaded in CarregaTaulaStbEnMemoria. If the block cannot be cut, the larger one stays in use.
    char *petit = (char *)ReassignaMemoriaGlobal(p.bloc, std::max<size_t>(1, p.usat), GMEM_MOVEABLE);
    if (!petit) return;
    p.bloc = petit;
    p.mida = std::max<size_t>(1, p.usat);
}

void AlliberaPool(Pool &p)
{
    if (p.bloc) AlliberaMemoriaGlobal(p.bloc);
    p = Pool();
}

bool AfegeixAPool(Pool &p, const char *s, size_t n, uint32_t *offset)
{
    // The extra byte is for the NUL. A full pool grows by 5000 bytes, or by n + 1 when the text
    // needs more: a text of 6000 bytes adds 6001. Growing may move the block, so a pointer into it
    // taken earlier would dangle, while the offset handed back stays right.
    if (p.usat + n + 1 > p.mida) {
        size_t creix = std::max<size_t>(5000, n + 1);
        char *nou = (char *)ReassignaMemoriaGlobal(p.bloc, p.mida + creix, GMEM_MOVEABLE);
        if (!nou) return false;
        p.bloc = nou;
        p.mida += creix;
    }
    memcpy(p.bloc + p.usat, s, n);
    p.bloc[p.usat + n] = 0;
    *offset = uint32_t(p.usat);
    p.usat += n + 1;
    return true;
}

// A code and the offset of its descriptor in the descriptors pool.
struct Definicio {
    uint16_t id;
    uint32_t descriptor;
};

// Here the descriptor's offset refers to the temporary pool and the text's to the text pool.
// Offsets of the two structures lie in different blocks, so descriptors are compared as strings
// and not by offset.
struct MissatgeStb {
    uint32_t descriptor;
    uint32_t text;
};

int ComparaIdEntrada(const void *key, const void *element)
{
    uint16_t a = ((const ENTRADA_STB *)key)->id, b = ((const ENTRADA_STB *)element)->id;
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Hinted search of an identifier in an index; the hint follows the entry found. -1 when absent.
int32_t CercaIdAIndex(const ENTRADA_STB *index, uint32_t n, uint16_t id, uint16_t *hint)
{
    // An empty or missing index gives -1 before the hint is computed, since n - 1 would wrap
    // around for n = 0.
    if (!index || n == 0) return -1;
    // The first search starts in the middle: with 101 entries the hint becomes 50. Later ones
    // start from the last code found, which suits programs that ask for neighbouring codes.
    if (*hint == STB_SENSE_PISTA) *hint = uint16_t((n - 1) / 2);
    ENTRADA_STB key{};
    key.id = id;
    int32_t pos = CercaBinariaAmbPista(&key, index, n, sizeof(ENTRADA_STB), ComparaIdEntrada, *hint);
    if (pos < 0 || uint32_t(pos) >= n || index[pos].id != id) return -1;
    *hint = uint16_t(pos);
    return pos;
}

// The general table of slot 0 answers for the whole set: loading starts with it, and its index is
// non-null even without entries, because at least one is allocated.
bool MemoriaCarregada() { return TaulesStb.Index[T_GEN][0] != nullptr; }

int TancaFitxerStb(FILE **f)
{
    if (!*f) return 0;
    // The pointer is cleared even when fclose reports an error, since the stream cannot be used
    // after it; a second call then does nothing.
    int r = fclose(*f);
    *f = nullptr;
    return r == 0 ? 0 : 1;
}

// Releases one table of one slot: its index and pools, its message file and path, and (with
// with_definition) the table's definition file and path.
int AlliberaTaulaStb(int t, int slot, bool with_definition)
{
    TAULES_STB &T = TaulesStb;
    if (T.Index[t][slot]) AlliberaMemoriaGlobal(T.Index[t][slot]);
    if (T.PoolTexts[t][slot]) AlliberaMemoriaGlobal(T.PoolTexts[t][slot]);
    if (T.PoolDescriptors[t][slot]) AlliberaMemoriaGlobal(T.PoolDescriptors[t][slot]);
    T.Index[t][slot] = nullptr;
    T.PoolTexts[t][slot] = nullptr;
    T.PoolDescriptors[t][slot] = nullptr;
    T.NEntrades[t][slot] = 0;
    int r = TancaFitxerStb(&T.FitxerMissatges[t][slot]);
    free(T.NomFitxerMissatges[t][slot]);
    T.NomFitxerMissatges[t][slot] = nullptr;
    // Definition files belong to the table and not to a language, so they must be released with a
    // single slot; FinalitzaStb does it with slot 0, its last. The result counts the files that
    // failed to close.
    if (with_definition) {
        r += TancaFitxerStb(&T.FitxerDefinicions[t]);
        free(T.NomFitxerDefinicions[t]);
        T.NomFitxerDefinicions[t] = nullptr;
    }
    return r;
}

int TancaFitxersStb(int slot)
{
    int r = 0;
    for (int t = 0; t < STB_N_TAULES; t++) {
        r += TancaFitxerStb(&TaulesStb.FitxerDefinicions[t]);
        r += TancaFitxerStb(&TaulesStb.FitxerMissatges[t][slot]);
    }
    return r;
}

int TancaFitxersMissatgesSlot(int slot)
{
    int r = 0;
    for (int t = 0; t < STB_N_TAULES; t++) r += TancaFitxerStb(&TaulesStb.FitxerMissatges[t][slot]);
    return r;
}

FILE *ObreLectura(const char *path)
{
    if (!path || AccesFitxer(path, 4) != 0) return nullptr;
    return ObreFitxer(path, "rt");
}

// Opens (or rewinds) the definition and message files of a slot. Program files of further slots are
// opened quietly: their failure leaves the slot without that message file, and loading it then fails.
int ObreFitxersStb(int slot)
{
    TAULES_STB &T = TaulesStb;
    for (int t = 0; t < STB_N_TAULES; t++) {
        // A table without a definition path is not in use, as the metadata one when IniciaStb was
        // not asked for it.
        if (!T.NomFitxerDefinicions[t]) continue;
        if (T.FitxerDefinicions[t]) {
            rewind(T.FitxerDefinicions[t]);
        } else if (!(T.FitxerDefinicions[t] = ObreLectura(T.NomFitxerDefinicions[t]))) {
            const char *what = "Cannot open definitions file";
            char *text = (char *)malloc(300);
            if (text) {
                snprintf(text, 300, "%s (%s),\n", what, T.NomFitxerDefinicions[t]);
                MostraMissatgeError(text);
                free(text);
            } else {
                MostraMissatgeError(what);
            }
            // A definition file that cannot be opened ends the module for every slot. FinalitzaStb
            // frees the paths, so the message that quotes one has to be shown before it.
            FinalitzaStb();
            return 1;
        }
        char *&path = T.NomFitxerMissatges[t][slot];
        FILE *&f = T.FitxerMissatges[t][slot];
        if (!path) continue;
        if (f) {
            rewind(f);
            continue;
        }
        if ((f = ObreLectura(path)) != nullptr) continue;
        // With its path dropped here, this file stays null, and CarregaIdiomaStbEnMemoria refuses
        // the slot. For the other tables, and for slot 0, the failure is reported and returned at
        // once.
        if (t == T_PRG && slot != 0) {
            free(path);
            path = nullptr;
            continue;
        }
        MostraErrorStb("%s (%s).\n", "Cannot open messages file", path);
        return 1;
    }
    return 0;
}

// A table's file read whole from its start, cut into the lines fgets gives (each ending after its line feed,
// or at STB_MIDA_LINIA - 1 bytes): one read for the file instead of a call and a string for each line.
struct LiniesStb {
    // Each line is a start and a length into text, so no line is stored twice; Copia makes a
    // writable string of one when the parser needs it.
    std::string text;
    std::vector<std::pair<uint32_t, uint32_t>> trossos; // start and length of each line

    void Llegeix(FILE *f)
    {
        // Read straight into the text, sized by the file (one byte more, to see its end without growing).
        const long al_disc = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
        rewind(f);
        size_t llegit = 0;
        text.resize(al_disc > 0 ? size_t(al_disc) + 1 : 4096);
        for (size_t n; (n = fread(&text[llegit], 1, text.size() - llegit, f)) > 0;) {
            llegit += n;
            // Reached when the size was unknown or the file holds more than it announced: the
            // buffer doubles and reading goes on.
            if (llegit == text.size()) text.resize(2 * llegit);
        }
        text.resize(llegit);
        trossos.reserve(text.size() / 32);
        // Starts and lengths are 32 bits wide, so whatever lies beyond UINT32_MAX bytes is not cut
        // into lines.
        const size_t mida = std::min<size_t>(text.size(), UINT32_MAX);
        for (size_t i = 0; i < mida;) {
            // The limit leaves one byte of the caller's STB_MIDA_LINIA buffer for the NUL that
            // Copia adds. The line feed counts as part of its line: "ab\ncd" is cut into (0, 3)
            // and (3, 2).
            const size_t maxim = std::min<size_t>(mida - i, STB_MIDA_LINIA - 1);
            const void *salt = memchr(text.data() + i, '\n', maxim);
            const size_t n = salt ? size_t(static_cast<const char *>(salt) - (text.data() + i)) + 1 : maxim;
            trossos.emplace_back(uint32_t(i), uint32_t(n));
            i += n;
        }
    }
    // Line k into `linia` (STB_MIDA_LINIA bytes), ended by a NUL: it reads up to its first NUL, as the
    // line's string did.
    void Copia(size_t k, char *linia) const
    {
        memcpy(linia, text.data() + trossos[k].first, trossos[k].second);
        linia[trossos[k].second] = 0;
    }
};

// The "#define NAME number" lines of a table's definition file, each checked against the table's range
// of codes. False when memory runs out.
bool LlegeixDefinicionsStb(const LiniesStb &linies, int t, const char *taula, const char *cami_def,
                           Pool &descriptors, std::vector<Definicio> &definicions)
{
    char linia[STB_MIDA_LINIA];
    unsigned long n_linia = 0;
    // For "#define HELLO 12" the descriptor is HELLO and the code 12. Lines that do not start with
    // "#define" after blanks are passed over without a word; malformed ones are counted as format
    // errors and skipped, and the reading goes on. Running out of pool memory is what makes the
    // method return false.
    for (size_t k = 0; k < linies.trossos.size(); k++) {
        n_linia++;
        linies.Copia(k, linia);
        char *p = linia;
        while (EsBlanc(*p)) p++;
        if (strncmp(p, "#define", 7) != 0) continue;
        p += 7;
        char *desc = nullptr;
        size_t ldesc = 0;
        unsigned long valor = 0;
        bool ok = EsBlanc(*p);
        if (ok) {
            while (EsBlanc(*p)) p++;
            desc = p;
            while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '_') p++;
            ldesc = size_t(p - desc);
            ok = ldesc > 0 && ldesc <= 79 && EsBlanc(*p);
        }
        if (ok) {
            while (EsBlanc(*p)) p++;
            ok = *p >= '0' && *p <= '9';
            while (ok && *p >= '0' && *p <= '9') {
                valor = valor * 10 + unsigned(*p - '0');
                // Stopping at the first value above 65535 keeps the sum from overflowing, however
                // many digits follow, and makes the narrowing to 16 bits exact.
                if (valor > 0xFFFF) ok = false;
                p++;
            }
        }
        if (!ok) {
            ComptaErrorFormatStb("Wrong line format %lu in the %s DST file (%s)\n%s", n_linia, taula, cami_def,
                                 kActualitzar);
            continue;
        }
        uint16_t id = uint16_t(valor);
        // A code outside the table's range is refused because TaulaDeId would send its lookups to
        // another table, where it would not be found.
        if (t == T_GEN && id >= STB_PRIMER_ID_PROGRAMA) {
            ComptaErrorFormatStb("Wrong message code %hu in the %s DST file (%s)\nMust be less than %hu\n%s", id,
                                 taula, cami_def, (unsigned short)STB_PRIMER_ID_PROGRAMA, kActualitzar);
            continue;
        }
        if (t == T_PRG && (id < STB_PRIMER_ID_PROGRAMA || id >= STB_PRIMER_ID_METADADES)) {
            ComptaErrorFormatStb("Wrong message code %hu in the %s DST file (%s)\nMust be in between [%hu,%hu)\n%s",
                                 id, taula, cami_def, (unsigned short)STB_PRIMER_ID_PROGRAMA,
                                 (unsigned short)STB_PRIMER_ID_METADADES, kActualitzar);
            continue;
        }
        if (t == T_MET && id < STB_PRIMER_ID_METADADES) {
            ComptaErrorFormatStb("Wrong message code %hu in the %s DST file (%s)\nMust be bigger or equal than "
                                 "%hu\n%s",
                                 id, taula, cami_def, (unsigned short)STB_PRIMER_ID_METADADES, kActualitzar);
            continue;
        }
        Definicio d;
        d.id = id;
        if (!AfegeixAPool(descriptors, desc, ldesc, &d.descriptor)) {
            return false;
        }
        definicions.push_back(d);
    }
    return true;
}

// The 'NAME, "text"' lines of a table's message file, with its comments and escapes. False when memory
// runs out.
bool LlegeixMissatgesStb(const LiniesStb &linies, const char *taula, const char *cami_mis,
                         Pool &temporal, Pool &textos, std::vector<MissatgeStb> &missatges)
{
    char linia[STB_MIDA_LINIA];
    unsigned long n_linia = 0;
    bool dins_comentari = false;
    for (size_t k = 0; k < linies.trossos.size(); k++) {
        n_linia++;
        linies.Copia(k, linia);
        size_t llarg = strlen(linia);
        // True for a line that was cut at the buffer's size. It tells a text that is too long from
        // one that lacks its closing quote, as both reach the end without finding it.
        bool linia_plena = llarg == sizeof linia - 1 && linia[llarg - 1] != '\n';
        if (!dins_comentari && llarg < 3) continue;
        char *p = linia;
        // Comments: what precedes a "/*" is dropped; what follows a "*/" is read.
        for (;;) {
            if (dins_comentari) {
                char *fi = strstr(p, "*/");
                if (!fi) {
                    p = nullptr;
                    break;
                }
                p = fi + 2;
                dins_comentari = false;
            }
            char *obre = strstr(p, "/*");
            if (!obre) break;
            p = obre + 2;
            dins_comentari = true;
        }
        if (!p) continue;
        while (EsBlancOSalt(*p)) p++;
        if (!*p) continue;
        // The descriptor runs up to the comma, blanks before it included, and must equal the name
        // in the definition file byte for byte. A quote met before the comma counts as a missing
        // comma.
        char *desc = p;
        while (*p && *p != ',' && *p != '"') p++;
        if (*p != ',') {
            ComptaErrorFormatStb("ERROR: Wrong line %lu in %s. Missing comment token (/*) or comma (,).", n_linia,
                                 cami_mis);
            continue;
        }
        *p++ = 0;
        while (EsBlanc(*p)) p++;
        if (*p != '"') {
            ComptaErrorFormatStb("ERROR: Wrong line %lu form descriptor %s in %s. Missing comment token (/*) or "
                                 "quotation marks (\").",
                                 n_linia, desc, cami_mis);
            continue;
        }
        char *text = p + 1;
        char *fi_text = nullptr;
        char *cometa = ResolEscapes(text, &fi_text);
        if (!cometa) {
            if (linia_plena)
                ComptaErrorFormatStb("Text message too long (descriptor '%s', line: %hu) in %s message file (%s).",
                                     desc, (unsigned short)n_linia, taula, cami_mis);
            else
                ComptaErrorFormatStb("%sthe end of text message (descriptor '%s', line: %lu) in %s message file "
                                     "(%s).",
                                     kNoEsTroba, desc, n_linia, taula, cami_mis);
            continue;
        }
        char *resta = cometa + 1;
        *fi_text = 0;
        while (EsBlancOSalt(*resta)) resta++;
        // Trailing characters are reported, but the message is still stored.
        if (*resta)
            ComptaErrorFormatStb("There are some extra characters after the end of the message\n (descriptor '%s', "
                                 "line: %lu, message:\n%s\n) in %s message file (%s).",
                                 desc, n_linia, text, taula, cami_mis);
        size_t ltext = size_t(fi_text - text);
        // The length is measured after the escapes are resolved. A longer text is reported yet
        // stored whole; stb cuts it to STB_MIDA_RESULTAT when it copies it out.
        if (ltext > STB_MIDA_RESULTAT - 1)
            ComptaErrorFormatStb("Text message too long (descriptor '%s', line: %hu) in %s message file (%s).", desc,
                                 (unsigned short)n_linia, taula, cami_mis);
        MissatgeStb m;
        if (!AfegeixAPool(temporal, desc, strlen(desc), &m.descriptor) ||
            !AfegeixAPool(textos, text, ltext, &m.text)) {
            return false;
        }
        missatges.push_back(m);
    }
    return true;
}

// The table's index by code: definitions and messages matched by descriptor (within a run of equal
// descriptors the last one takes part), pointing into the pools. Null when memory runs out.
ENTRADA_STB *ConstrueixIndexStb(std::vector<Definicio> &definicions, std::vector<MissatgeStb> &missatges,
                                const Pool &descriptors, const Pool &temporal, const Pool &textos, const char *taula,
                                const char *cami_def, const char *cami_mis, uint32_t *n_entrades)
{
    uint32_t n_index = 0;
    const char *pd = descriptors.bloc, *pt = temporal.bloc;
    // The sort must be stable: equal descriptors then keep the order of the file, and the last of
    // a run is the one written last.
    std::stable_sort(definicions.begin(), definicions.end(), [pd](const Definicio &a, const Definicio &b) {
        return strcmp(pd + a.descriptor, pd + b.descriptor) < 0;
    });
    std::stable_sort(missatges.begin(), missatges.end(), [pt](const MissatgeStb &a, const MissatgeStb &b) {
        return strcmp(pt + a.descriptor, pt + b.descriptor) < 0;
    });
    for (size_t i = 1; i < definicions.size(); i++)
        if (strcmp(pd + definicions[i - 1].descriptor, pd + definicions[i].descriptor) == 0)
            ComptaErrorFormatStb("There are 2 equal descriptors (descriptor '%s') in %s message file (%s).",
                                 pd + definicions[i].descriptor, taula, cami_def);
    for (size_t i = 1; i < missatges.size(); i++)
        if (strcmp(pt + missatges[i - 1].descriptor, pt + missatges[i].descriptor) == 0)
            ComptaErrorFormatStb("There are 2 equal descriptors (descriptor '%s') in %s message file (%s).",
                                 pt + missatges[i].descriptor, taula, cami_mis);

    // Each entry uses up one definition and one message, so the shorter list bounds the index. At
    // least one entry is allocated, which keeps the pointer non-null for empty tables.
    size_t capacitat = std::max<size_t>(1, std::min(definicions.size(), missatges.size()));
    ENTRADA_STB *index = (ENTRADA_STB *)NouBlocGlobal(capacitat * sizeof(ENTRADA_STB));
    if (!index) return nullptr;
    // Within a run of equal descriptors the last one takes part.
    size_t i = 0, j = 0, nd = definicions.size(), nm = missatges.size();
    // Moves to the last of a run of equal descriptors: if positions 3, 4 and 5 share a name,
    // starting at 3 gives 5.
    auto darrer_def = [&](size_t k) {
        while (k + 1 < nd && strcmp(pd + definicions[k].descriptor, pd + definicions[k + 1].descriptor) == 0)
            k++;
        return k;
    };
    auto darrer_mis = [&](size_t k) {
        while (k + 1 < nm && strcmp(pt + missatges[k].descriptor, pt + missatges[k + 1].descriptor) == 0)
            k++;
        return k;
    };
    // A merge of two sorted lists. With definitions A, B, D and messages B, C, D, it reports A as
    // lacking a message, joins B, reports C as lacking a definition and joins D, so the index gets
    // two entries. Once one list is exhausted, the rest of the other is reported.
    while (i < nd || j < nm) {
        if (i < nd) i = darrer_def(i);
        if (j < nm) j = darrer_mis(j);
        int c = i >= nd ? 1 : (j >= nm ? -1 : strcmp(pd + definicions[i].descriptor, pt + missatges[j].descriptor));
        if (c == 0) {
            ENTRADA_STB &e = index[n_index++];
            e.id = definicions[i].id;
            e.descriptor = (char *)(uintptr_t)definicions[i].descriptor; // offset until the pools stop moving
            e.text = (char *)(uintptr_t)missatges[j].text;
            i++;
            j++;
        } else if (c < 0) {
            ComptaErrorFormatStb("Cannot find descriptor '%s' in %s message file (%s).",
                                 pd + definicions[i].descriptor, taula, cami_mis);
            i++;
        } else {
            ComptaErrorFormatStb("Cannot find descriptor '%s' in %s message file (%s).",
                                 pt + missatges[j].descriptor, taula, cami_def);
            j++;
        }
    }
    if (n_index < capacitat) {
        ENTRADA_STB *petit = (ENTRADA_STB *)ReassignaMemoriaGlobal(
            index, std::max<uint32_t>(1, n_index) * sizeof(ENTRADA_STB), GMEM_MOVEABLE);
        if (petit) index = petit;
    }
    // The offsets stored in the pointer fields become real addresses. From this point the two
    // pools must not be resized.
    for (uint32_t k = 0; k < n_index; k++) {
        index[k].descriptor = descriptors.bloc + (uintptr_t)index[k].descriptor;
        index[k].text = textos.bloc + (uintptr_t)index[k].text;
    }
    // The merge left the entries in descriptor order, while the binary search of CercaIdAIndex
    // needs them by code. Repeated codes are reported but both entries stay.
    std::stable_sort(index, index + n_index,
                     [](const ENTRADA_STB &a, const ENTRADA_STB &b) { return a.id < b.id; });
    for (uint32_t k = 1; k < n_index; k++)
        if (index[k - 1].id == index[k].id)
            ComptaErrorFormatStb("There are 2 equal indices (descriptor '%hu') in %s message file (%s).",
                                 index[k].id, taula, cami_def);
    *n_entrades = n_index;
    return index;
}

// One box that sums up the format errors counted while a table was read.
void MostraResumErrorsFormatStb()
{
    char resum[1024];
    int n = 0;
    if (g_errors_format >= kMaxErrorsMostrats)
        n = snprintf(resum, sizeof resum, "To many format error messages: %d.\nOnly the first %d were shown.\n\n",
                     g_errors_format, kMaxErrorsMostrats);
    // Continues after the heading that gives the total, or starts the text when n is 0.
    snprintf(resum + n, sizeof resum - size_t(n),
             "There are some problems with message files.\nYou can continue normally but you should upgrade your "
             "program and,\nif the problem persists, submit this mistake to:\n         %s\nfor its correction in "
             "next versions.",
             NoNulStb(ContacteSuportTecnic));
    MostraMissatgeError(resum);
    g_errors_format = 0;
}

// Reads one table's definition and message files of a slot into memory.
int CarregaTaulaStbEnMemoria(int t, int slot)
{
    TAULES_STB &T = TaulesStb;
    // A table already in memory is not read again, and its files need not be open in that case.
    if (T.PoolTexts[t][slot]) return 0;
    FILE *fdef = T.FitxerDefinicions[t];
    FILE *fmis = T.FitxerMissatges[t][slot];
    if (!fdef || !fmis) return 1;
    const char *taula = kNomTaula[t];
    const char *cami_def = NoNulStb(T.NomFitxerDefinicions[t]);
    const char *cami_mis = NoNulStb(T.NomFitxerMissatges[t][slot]);
    T.NomTaula = taula;

    Pool textos, descriptors, temporal;
    std::vector<Definicio> definicions;
    std::vector<MissatgeStb> missatges;
    bool sense_memoria = false;
    // Set to zero for each table, so the limit on shown errors applies to each load and not to the
    // run.
    g_errors_format = 0;
    ENTRADA_STB *index = nullptr;
    uint32_t n_index = 0;
    try {
        // Both files are read whole before any report: a report may look a message up in the same
        // files, which moves their position.
        LiniesStb linies_def, linies_mis;
        linies_def.Llegeix(fdef);
        linies_mis.Llegeix(fmis);
        definicions.reserve(linies_def.trossos.size());
        missatges.reserve(linies_mis.trossos.size());
        // Each pool sized once by the file its strings come from, which holds them all: grown a step at a
        // time, the blocks it left behind were pages of the program's memory for nothing.
        if (!IniciaPool(textos, linies_mis.text.size() + 1) ||
            !IniciaPool(descriptors, linies_def.text.size() + 1) ||
            !IniciaPool(temporal, linies_mis.text.size() + 1)) {
            // Any of the three may have failed, so all are released; AlliberaPool accepts one
            // without a block.
            AlliberaPool(textos);
            AlliberaPool(descriptors);
            AlliberaPool(temporal);
            MostraMissatgeError(kSenseMemoria);
            return 1;
        }
        sense_memoria = !LlegeixDefinicionsStb(linies_def, t, taula, cami_def, descriptors, definicions) ||
                        !LlegeixMissatgesStb(linies_mis, taula, cami_mis, temporal, textos, missatges);
        if (!sense_memoria) {
            // The two kept for the program's life hold what they were given, no more.
            AjustaPool(textos);
            AjustaPool(descriptors);
            index = ConstrueixIndexStb(definicions, missatges, descriptors, temporal, textos, taula, cami_def, cami_mis,
                                       &n_index);
            sense_memoria = !index;
        }
    } catch (const std::bad_alloc &) {
        sense_memoria = true;
    }
    // The temporary pool held the descriptors as the message file spells them, needed just for the
    // match. The index points to those of the definition file, so this block can go.
    AlliberaPool(temporal);
    if (g_errors_format > 0) MostraResumErrorsFormatStb();

    if (sense_memoria) {
        if (index) AlliberaMemoriaGlobal(index);
        AlliberaPool(textos);
        AlliberaPool(descriptors);
        MostraErrorMancaMemoria();
        return 1;
    }
    // The table is published here, after the last step that can fail, so a failed load leaves
    // TaulesStb as it was. Ownership of the blocks passes to it: Pool has no destructor, and
    // AlliberaTaulaStb frees them later.
    T.Index[t][slot] = index;
    T.NEntrades[t][slot] = n_index;
    T.PoolTexts[t][slot] = textos.bloc;
    T.PoolDescriptors[t][slot] = descriptors.bloc;
    return 0;
}

int CarregaIdiomaStbEnMemoria(int slot)
{
    TAULES_STB &T = TaulesStb;
    if (CarregaTaulaStbEnMemoria(T_GEN, slot) != 0) return 1;
    for (int t : {T_PRG, T_MET}) {
        // A table whose definition file is not open is taken as not in use and does not make the
        // load fail.
        if (!T.FitxerDefinicions[t]) continue;
        // A definition file without its message file makes the language incomplete. Everything
        // loaded for the slot is dropped, the general table read just before included, so that
        // lookups do not find half a language.
        if (!T.FitxerMissatges[t][slot] && !T.PoolTexts[t][slot]) {
            for (int k = 0; k < STB_N_TAULES; k++) {
                T.Index[k][slot] ? (void)AlliberaMemoriaGlobal(T.Index[k][slot]) : (void)0;
                T.PoolTexts[k][slot] ? (void)AlliberaMemoriaGlobal(T.PoolTexts[k][slot]) : (void)0;
                T.PoolDescriptors[k][slot] ? (void)AlliberaMemoriaGlobal(T.PoolDescriptors[k][slot]) : (void)0;
                T.Index[k][slot] = nullptr;
                T.PoolTexts[k][slot] = nullptr;
                T.PoolDescriptors[k][slot] = nullptr;
                T.NEntrades[k][slot] = 0;
            }
            return 1;
        }
        if (CarregaTaulaStbEnMemoria(t, slot) != 0) return 1;
    }
    return 0;
}

int CarregaTotesLesTaulesStb()
{
    // Before IniciaStb has finished, NSlots is still 0, and slot 0 is loaded all the same. Each
    // slot's files are opened, read and closed before the next one's turn.
    int slots = std::max<int>(1, TaulesStb.NSlots);
    for (int s = 0; s < slots; s++) {
        if (!TaulesStb.NomFitxerDefinicions[T_GEN]) return 1;
        if (ObreFitxersStb(s) != 0) return 1;
        int r = CarregaIdiomaStbEnMemoria(s);
        TancaFitxersStb(s);
        if (r != 0) return 1;
    }
    return 0;
}

// Reads one message from the files, without loading them: the definition file gives the descriptor of
// the identifier, the message file the text of the descriptor.
char *stbLlegeixDeFitxers(char *result, uint16_t id, const char *cami_def, const char *cami_mis, FILE *fdef,
                          FILE *fmis, const char *taula, bool convert, bool report)
{
    // Emptied first, so that each early return hands back an empty text.
    result[0] = 0;
    char linia[STB_MIDA_LINIA];
    char descriptor[82];
    bool def_propi = false, mis_propi = false;
    // A file passed in open is rewound and left open for its owner; one opened here from its path
    // is closed here, as def_propi and mis_propi record.
    if (fdef) {
        rewind(fdef);
    } else if ((fdef = ObreLectura(cami_def)) != nullptr) {
        def_propi = true;
    } else {
        if (report) MostraErrorStb("%s%s definition file (%s).", kNoEsPotObrir, taula, NoNulStb(cami_def));
        return result;
    }
    bool trobat = false;
    while (!trobat && fgets(linia, sizeof linia, fdef)) {
        char *h = strchr(linia, '#');
        if (!h) continue;
        char w1[STB_MIDA_LINIA], w2[STB_MIDA_LINIA], w3[STB_MIDA_LINIA];
        // For "#define HELLO 12" the three words are "define", "HELLO" and "12". The third must be
        // a number from end to end: "12x" is passed over.
        if (sscanf(h + 1, "%335s %335s %335s", w1, w2, w3) != 3) continue;
        if (strncmp(w1, "def", 3) != 0) continue;
        char *fi = nullptr;
        unsigned long v = strtoul(w3, &fi, 10);
        if (fi == w3 || *fi || v != id) continue;
        CopiaCadenaAcotada(descriptor, w2, sizeof descriptor);
        trobat = true;
    }
    if (def_propi) fclose(fdef);
    if (!trobat) {
        if (report)
            MostraErrorStb("%sindex message '%hu' in %s definition file (%s).\n%s", kNoEsTroba, id, taula, NoNulStb(cami_def),
                        kActualitzar);
        return result;
    }
    if (fmis) {
        rewind(fmis);
    } else if ((fmis = ObreLectura(cami_mis)) != nullptr) {
        mis_propi = true;
    } else {
        if (report) MostraErrorStb("%s%s message file (%s).", kNoEsPotObrir, taula, NoNulStb(cami_mis));
        return result;
    }
    size_t ldesc = strlen(descriptor);
    bool dins_comentari = false, fet = false;
    while (!fet && fgets(linia, sizeof linia, fmis)) {
        if (strlen(linia) < 3) continue;
        if (!dins_comentari && strstr(linia, "/*")) dins_comentari = true;
        if (dins_comentari) {
            if (strstr(linia, "*/")) dins_comentari = false;
            continue;
        }
        if (strncmp(linia, descriptor, ldesc) != 0) continue;
        char *coma = strchr(linia, ',');
        if (!coma) {
            if (report)
                MostraErrorStb("ERROR: Wrong line format in %s. Missing comment token (/*) or comma (,).", NoNulStb(cami_mis));
            continue;
        }
        // The comma must come right after the descriptor. When HELLO is sought, the line 'HELLO2,
        // "x"' passes the prefix test, but its comma is at position 6 and not 5.
        if (size_t(coma - linia) != ldesc) continue;
        fet = true;
        char *primera = strchr(coma, '"');
        // The text ends at the last quote of the line, so quotes inside it need no escape to be
        // kept in this mode.
        char *darrera = primera ? strrchr(primera + 1, '"') : nullptr;
        if (!primera) {
            if (report)
                MostraErrorStb("%sthe text message (descriptor '%s', id: %hu) in %s message file (%s).", kNoEsTroba,
                            descriptor, id, taula, NoNulStb(cami_mis));
            break;
        }
        if (!darrera) {
            if (report)
                MostraErrorStb("%sthe end of text message (descriptor '%s', id: %hu) in %s message file (%s).", kNoEsTroba,
                            descriptor, id, taula, NoNulStb(cami_mis));
            break;
        }
        *darrera = 0;
        ResolEscapesText(primera + 1);
        CopiaCadenaAcotada(result, primera + 1, STB_MIDA_RESULTAT);
    }
    if (mis_propi) fclose(fmis);
    if (!fet && report)
        MostraErrorStb("%sdescriptor message '%s'\n(id: %hu) in %s message file (%s)\n%s", kNoEsTroba, descriptor, id, taula,
                    NoNulStb(cami_mis), kActualitzar);
    if (convert) ConverteixTextANSIaOEM(result);
    return result;
}

void DesfaIdiomaStb(int slot)
{
    // Definition paths are shared by the slots and are dropped here whatever the slot. Afterwards
    // IniciaStbL returns 1 for a language not yet loaded, while the indexes in memory keep
    // serving. The message files of slot 0 are not touched.
    TAULES_STB &T = TaulesStb;
    for (int t = 0; t < STB_N_TAULES; t++) {
        TancaFitxerStb(&T.FitxerDefinicions[t]);
        free(T.NomFitxerDefinicions[t]);
        T.NomFitxerDefinicions[t] = nullptr;
        if (slot > 0 && slot < STB_N_SLOTS) {
            TancaFitxerStb(&T.FitxerMissatges[t][slot]);
            free(T.NomFitxerMissatges[t][slot]);
            T.NomFitxerMissatges[t][slot] = nullptr;
        }
    }
}

bool PreparaMemoria()
{
    // Loads on first need, for a program that started without keeping its messages in memory.
    // Lookups by descriptor and further languages depend on the indexes and go through here.
    return MemoriaCarregada() || CarregaTotesLesTaulesStb() == 0;
}

} // namespace

int FinalitzaStb(void)
{
    TAULES_STB &T = TaulesStb;
    int r = 0;
    // Every slot, not only those in use: a further language that failed half-way may have left parts.
    for (int s = STB_N_SLOTS - 1; s >= 0; s--)
        for (int t = 0; t < STB_N_TAULES; t++) r += AlliberaTaulaStb(t, s, s == 0);
    // A hint is a position in an index that has just been freed, so it means nothing for the next
    // one.
    for (int t = 0; t < STB_N_TAULES; t++) {
        T.Pista[t] = STB_SENSE_PISTA;
        T.PistaDescriptor[t] = STB_SENSE_PISTA;
        T.PistaExisteix[t] = STB_SENSE_PISTA;
    }
    T.NSlots = 0;
    free(DirectoriExecutable);
    free(CamiExecutableSenseExtensio);
    DirectoriExecutable = nullptr;
    CamiExecutableSenseExtensio = nullptr;
    return r;
}

namespace {

// The executable's path without a leading "\\?\"; empty when it is not available.
bool LlegeixCamiExecutable(char *out, size_t size)
{
    DWORD n = GetModuleFileNameA(nullptr, out, DWORD(size));
    // A count equal to the buffer's size means that the path was cut, and a cut path is treated as
    // none.
    if (n == 0 || n >= size) return false;
    if (strncmp(out, "\\\\?\\", 4) == 0) memmove(out, out + 4, strlen(out + 4) + 1);
    return true;
}

} // namespace

// Returns 0 when ready, 1 when loading into memory fails, 10 when a file cannot be opened, 254 for
// a path that is not usable and 255 when the paths cannot be allocated. It can be called again, as
// it first releases what an earlier call left.
int IniciaStb(const char *program, int flags)
{
    TAULES_STB &T = TaulesStb;
    if (FinalitzaStb() != 0) MostraMissatgeError("FinalitzaStb failure.");
    if (!program) program = "";

    // The program file.
    std::string fitxer;
    // A full path with an extension is used as given; otherwise the name is placed in the
    // executable's folder. With "tool" and "C:\app\main.exe" the file is "C:\app\tool.exe", and
    // its tables are "C:\app\tool.DST" and "C:\app\tool.STB".
    if (EsCamiAbsolut(program) && TeAlgunaExtensio(program)) {
        fitxer = strncmp(program, "\\\\?\\", 4) == 0 ? program + 4 : program;
    } else {
        char exe[4 * MAX_PATH];
        if (!LlegeixCamiExecutable(exe, sizeof exe)) return 254;
        char carpeta[4 * MAX_PATH], nom[4 * MAX_PATH];
        const char *barra = strrchr(exe, '\\');
        size_t lcarpeta = barra ? size_t(barra - exe) + 1 : 0;
        memcpy(carpeta, exe, lcarpeta);
        carpeta[lcarpeta] = 0;
        ExtreuNomFitxer(nom, sizeof nom, program);
        if (!nom[0]) ExtreuNomFitxer(nom, sizeof nom, exe); // no name given: the executable's own tables
        fitxer = std::string(carpeta) + nom;
        // CanviaTresDarrers overwrites the last three characters, so without an extension it would
        // eat into the name itself.
        if (!TeAlgunaExtensio(nom)) {
            char ext[MAX_PATH];
            DonaExtensioFitxer(ext, sizeof ext, exe);
            fitxer += ".";
            fitxer += ext[0] ? ext : "exe";
        }
    }
    // The folder is found by its last backslash, so forward slashes are turned first.
    std::replace(fitxer.begin(), fitxer.end(), '/', '\\');
    if (!(flags & STB_SENSE_TAULA_PROGRAMA) && fitxer.size() < 3) {
        MostraMissatgeError("\n\aWrong file name");
        return 254;
    }
    size_t barra = fitxer.find_last_of('\\');
    std::string carpeta = barra == std::string::npos ? std::string() : fitxer.substr(0, barra + 1);

    // The paths of the tables.
    bool ok = true;
    // After the first failure this returns null without trying again, so one check at the end
    // covers the whole group of paths.
    auto nou = [&ok](const std::string &s) {
        char *p = ok ? DuplicaText(s.c_str()) : nullptr;
        if (!p) ok = false;
        return p;
    };
    // The general and metadata tables are looked for in the folder of the program file, not in the
    // current directory.
    T.NomFitxerDefinicions[T_GEN] = nou(carpeta + "general.DST");
    if (ok) T.NomFitxerMissatges[T_GEN][0] = CanviaTresDarrers(T.NomFitxerDefinicions[T_GEN], "STB");
    ok = ok && T.NomFitxerMissatges[T_GEN][0];
    if (ok && !(flags & STB_SENSE_TAULA_PROGRAMA)) {
        T.NomFitxerMissatges[T_PRG][0] = CanviaTresDarrers(fitxer.c_str(), "STB");
        T.NomFitxerDefinicions[T_PRG] = CanviaTresDarrers(fitxer.c_str(), "DST");
        ok = T.NomFitxerMissatges[T_PRG][0] && T.NomFitxerDefinicions[T_PRG];
    }
    if (ok && (flags & STB_OBRE_METADADES)) {
        T.NomFitxerDefinicions[T_MET] = nou(carpeta + "metadata.DST");
        if (ok) T.NomFitxerMissatges[T_MET][0] = CanviaTresDarrers(T.NomFitxerDefinicions[T_MET], "STB");
        ok = ok && T.NomFitxerMissatges[T_MET][0];
    }
    if (!ok) {
        MostraMissatgeError(kSenseMemoria);
        FinalitzaStb();
        return 255;
    }
    // TreuSubdirectoriNT shortens a path in place, so it never needs a bigger block.
    for (int t = 0; t < STB_N_TAULES; t++)
        if (T.NomFitxerDefinicions[t]) TreuSubdirectoriNT(T.NomFitxerDefinicions[t]);
    if (T.NomFitxerMissatges[T_PRG][0]) TreuSubdirectoriNT(T.NomFitxerMissatges[T_PRG][0]);

    if (ObreFitxersStb(0) != 0) {
        FinalitzaStb();
        return 10;
    }
    // The flag is compared with its full mask, so a part of its bits does not start the load.
    if ((flags & MANTENIR_MISSATGES_EN_MEMORIA) == MANTENIR_MISSATGES_EN_MEMORIA && CarregaIdiomaStbEnMemoria(0) != 0) {
        FinalitzaStb();
        return 1;
    }
    if (flags & STB_TANCA_FITXERS) TancaFitxersStb(0);

    char exe[4 * MAX_PATH];
    if (!LlegeixCamiExecutable(exe, sizeof exe)) return 254;
    if (!TeAlgunaExtensio(exe)) strcat(exe, ".exe");
    if (!DirectoriExecutable) {
        const char *b = strrchr(exe, '\\');
        std::string c = b ? std::string(exe, size_t(b - exe) + 1) : std::string();
        DirectoriExecutable = DuplicaText(c.c_str());
    }
    if (!CamiExecutableSenseExtensio) {
        char sense[4 * MAX_PATH];
        TreuExtensio(sense, sizeof sense, exe);
        CamiExecutableSenseExtensio = DuplicaText(sense);
    }

    AjustaConversionsCodiPagina();

    // 3 marks a language that has no slot: a value below STB_N_SLOTS is read elsewhere as the slot
    // where the language is loaded.
    T.MapaIdiomes[0] = T.MapaIdiomes[1] = T.MapaIdiomes[2] = 3;
    // The tables name their own language in this message. It is asked with IDIOMA_DESCONEGUT,
    // which reads slot 0 directly, since no language is mapped yet. If the name matches none of
    // the three, the current language stays as it was.
    const char *idioma = stb(0, 8039, IDIOMA_DESCONEGUT);
    static const char *const kNomIdioma[3] = {"Catal\xE0", "English", "Castellano"};
    for (int l = 0; l < 3; l++) {
        if (_stricmp(idioma, kNomIdioma[l]) == 0) {
            T.MapaIdiomes[l] = 0;
            T.IdiomaActual = l;
            T.IdiomaInicial = l;
            break;
        }
    }
    T.NSlots = 1;
    return 0;
}

// The text lies in one of two static buffers, chosen by result_slot and overwritten by the next
// call that uses the same one; two slots allow two messages in one expression. Slots 100 and 101
// use the same buffers but convert to OEM according to FitxersTextEn1252 instead of ModeTextOEM.
char *stb(int result_slot, uint16_t id, int language)
{
    TAULES_STB &T = TaulesStb;
    if (language == IDIOMA_ACTUAL) language = T.IdiomaActual;
    int slot = 0;
    // A stated language needs the indexes in memory, even if it is the one in slot 0;
    // IDIOMA_DESCONEGUT takes slot 0 as it is and can work from files.
    if (language != IDIOMA_DESCONEGUT) {
        if (!MemoriaCarregada() && CarregaTotesLesTaulesStb() != 0) {
            MostraErrorStb("ERROR '%d'. Internal IniciaStbL() error. %s", language, kNomesMemoria);
            return g_buit;
        }
        if (language >= 0 && language <= 2) {
            if (T.MapaIdiomes[language] < STB_N_SLOTS)
                slot = T.MapaIdiomes[language];
            else if (IniciaStbL(language) == 0)
                slot = T.NSlots - 1;
        }
    }
    bool convertir = false;
    int r = result_slot;
    if (r == 0 || r == 1) {
        convertir = ModeTextOEM != 0;
    } else if (r == 100 || r == 101) {
        r -= 100;
        convertir = !FitxersTextEn1252;
    } else {
        // A wrong result slot is reported, and the call goes on with buffer 1.
        MostraErrorStb("ERROR '%hu'. Description is not available due to an internal stb() error. Please contact "
                    "technical support",
                    id);
        r = 1;
    }
    char *result = T.Resultat[r];
    result[0] = 0;
    int t = TaulaDeId(id);
    // The index decides the route. Without one, the tests below separate three cases that cannot
    // be answered (module not started, no program table, no metadata table) from the reading of
    // files.
    if (T.Index[t][slot]) {
        int32_t pos = CercaIdAIndex(T.Index[t][slot], T.NEntrades[t][slot], id, &T.Pista[t]);
        if (pos < 0) {
            MostraErrorStb("%sindex message '%hu' in %s definition file (%s).\n%s", kNoEsTroba, id, kNomTaula[t],
                        NoNulStb(T.NomFitxerDefinicions[t]), kActualitzar);
            return result;
        }
        CopiaCadenaAcotada(result, T.Index[t][slot][pos].text, STB_MIDA_RESULTAT);
    } else if (!T.NomFitxerDefinicions[T_GEN]) {
        MostraErrorStb("ERROR '%hu'. Description is not available because\nthe program did not call the IniciaStb() "
                    "function.\nPlease contact technical support.",
                    id);
        return result;
    } else if (t == T_PRG && !T.NomFitxerDefinicions[T_PRG]) {
        MostraErrorStb("ERROR: There is no private missage file for private index message '%hu'.", id);
        return result;
    } else if (t == T_MET && !T.NomFitxerDefinicions[T_MET]) {
        MostraErrorStb("ERROR: There is no metadata message file for private index message '%hu'.", id);
        return result;
    } else {
        // No conversion is asked for here: the text is converted once below, whichever way it was
        // obtained.
        stbLlegeixDeFitxers(result, id, T.NomFitxerDefinicions[t], T.NomFitxerMissatges[t][slot],
                            T.FitxerDefinicions[t], T.FitxerMissatges[t][slot], kNomTaula[t], false, true);
    }
    if (convertir) ConverteixTextANSIaOEM(result);
    return result;
}

int stbExisteixID(uint16_t id)
{
    TAULES_STB &T = TaulesStb;
    // Without indexes the question cannot be settled, and the answer is 1.
    if (!MemoriaCarregada()) return 1;
    int t = TaulaDeId(id);
    return CercaIdAIndex(T.Index[t][0], T.NEntrades[t][0], id, &T.PistaExisteix[t]) >= 0 ? 1 : 0;
}

char *stbDonaTextDeModul(int result_slot, uint16_t id, const char *module_path, int flags)
{
    TAULES_STB &T = TaulesStb;
    bool quiet = (flags & 1) != 0;
    if (result_slot < 0 || result_slot > 1) {
        MostraErrorStb("ERROR '%hu'. Description is not available due to an internal stb() error. Please contact "
                    "technical support",
                    id);
        result_slot = 1;
    }
    char *result = T.ResultatModul[result_slot];
    result[0] = 0;
    // Codes outside the program's range belong to the shared tables, so the module makes no
    // difference and stb answers.
    if (id < STB_PRIMER_ID_PROGRAMA || id >= STB_PRIMER_ID_METADADES || !module_path) {
        CopiaCadenaAcotada(result, stb(result_slot, id, IDIOMA_DESCONEGUT), STB_MIDA_RESULTAT);
        return result;
    }
    char base[4 * MAX_PATH];
    TreuExtensio(base, sizeof base, module_path);
    std::string cami_def = std::string(base) + ".dst";
    std::string cami_mis = std::string(base) + ".stb";
    // When the module is the program itself, its tables are the ones in use and stb serves the
    // text. For another module, say "C:\app\extra.dll", "extra.dst" and "extra.stb" are opened and
    // read on each call.
    if (T.NomFitxerDefinicions[T_PRG] && _stricmp(cami_def.c_str(), T.NomFitxerDefinicions[T_PRG]) == 0) {
        // Asked first because stb would show an error box for an unknown code, which bit 0 of
        // flags is meant to prevent.
        if (quiet && !stbExisteixID(id)) return result;
        CopiaCadenaAcotada(result, stb(result_slot, id, IDIOMA_DESCONEGUT), STB_MIDA_RESULTAT);
        return result;
    }
    return stbLlegeixDeFitxers(result, id, cami_def.c_str(), cami_mis.c_str(), nullptr, nullptr, "", ModeTextOEM != 0,
                               !quiet);
}

char *stbDonaDescriptorDeID(int result_slot, uint16_t id)
{
    TAULES_STB &T = TaulesStb;
    if (result_slot < 0 || result_slot > 1) {
        MostraErrorStb("ERROR '%hu'. Description is not available due to an internal stbDonaDescriptorDeID() error. "
                    "Please contact technical support",
                    id);
        result_slot = 1;
    }
    char *result = T.ResultatDescriptor[result_slot];
    result[0] = 0;
    if (!PreparaMemoria()) {
        MostraErrorStb("ERROR '%hu'. Internal stbDonaDescriptorDeID() error. %s", id, kNomesMemoria);
        return result;
    }
    int t = TaulaDeId(id);
    // Slot 0 serves for any language, since descriptors come from the definition file that the
    // slots share. This search has a hint of its own, so it does not disturb the one of stb.
    int32_t pos = CercaIdAIndex(T.Index[t][0], T.NEntrades[t][0], id, &T.PistaDescriptor[t]);
    if (pos < 0) {
        MostraErrorStb("%sindex message '%hu' in %s definition file (%s).\n%s", kNoEsTroba, id, kNomTaula[t],
                    NoNulStb(T.NomFitxerDefinicions[t]), kActualitzar);
        return result;
    }
    CopiaCadenaAcotada(result, T.Index[t][0][pos].descriptor, STB_MIDA_DESCRIPTOR);
    return result;
}

uint16_t stbCercaIDDeDescriptor(const char *descriptor)
{
    TAULES_STB &T = TaulesStb;
    if (!descriptor || !PreparaMemoria()) return STB_ID_NO_TROBAT;
    for (int t = 0; t < STB_N_TAULES; t++) {
        const ENTRADA_STB *index = T.Index[t][0];
        // The index is sorted by code, so a name needs a scan of the whole table, with case
        // respected. The tables are tried in order and the first match wins. stbDonaIDDeDescriptor
        // searches the same way but reports a failure.
        for (uint32_t k = 0; index && k < T.NEntrades[t][0]; k++)
            if (strcmp(index[k].descriptor, descriptor) == 0) return index[k].id;
    }
    return STB_ID_NO_TROBAT;
}

uint16_t stbDonaIDDeDescriptor(const char *descriptor)
{
    TAULES_STB &T = TaulesStb;
    if (!descriptor) descriptor = "";
    if (!PreparaMemoria()) {
        MostraErrorStb("ERROR '%s'. Internal stbDonaIDDeDescriptor() error. %s", descriptor, kNomesMemoria);
        return STB_ID_NO_TROBAT;
    }
    for (int t = 0; t < STB_N_TAULES; t++) {
        const ENTRADA_STB *index = T.Index[t][0];
        for (uint32_t k = 0; index && k < T.NEntrades[t][0]; k++)
            if (strcmp(index[k].descriptor, descriptor) == 0) return index[k].id;
    }
    MostraErrorStb("%sdescription message '%s' neither %s, %s nor %s definition files (%s, %s, %s).\n%s", kNoEsTroba,
                descriptor, kNomTaula[T_GEN], kNomTaula[T_PRG], kNomTaula[T_MET], NoNulStb(T.NomFitxerDefinicions[T_GEN]),
                NoNulStb(T.NomFitxerDefinicions[T_PRG]), NoNulStb(T.NomFitxerDefinicions[T_MET]), kActualitzar);
    return STB_ID_NO_TROBAT;
}

// Loads a further language into the next free slot without making it current. Returns 0 also when
// the language was already loaded, so the caller takes NSlots - 1 as its slot just after finding
// it unmapped.
int IniciaStbL(int language)
{
    TAULES_STB &T = TaulesStb;
    if (!PreparaMemoria()) {
        snprintf(g_error_idioma, sizeof g_error_idioma, "ERROR '%d'. Internal IniciaStbL() error. %s", language,
                 kNomesMemoria);
        return 1;
    }
    int slot = T.NSlots;
    if (language < 0 || language > 2) {
        snprintf(g_error_idioma, sizeof g_error_idioma, "ERROR '%d'. Internal IniciaStbL() error. Unknown language "
                 "identifier", language);
        DesfaIdiomaStb(slot);
        return 1;
    }
    // Loaded already, or no slot left: slots only grow, one per language.
    if (T.MapaIdiomes[language] < STB_N_SLOTS) return 0;
    if (slot >= STB_N_SLOTS || !T.NomFitxerDefinicions[T_GEN]) return 1;

    const char *sufix = kSufixIdioma[language];
    bool ok = true;
    for (int t = 0; t < STB_N_TAULES; t++) {
        // An earlier attempt that failed may have left its path in this slot.
        free(T.NomFitxerMissatges[t][slot]);
        T.NomFitxerMissatges[t][slot] = nullptr;
        // The general path is derived from its definition file and the others from the message
        // file of slot 0: for language 2, "tool.STB" gives "tool.ses". A table that has no index
        // in slot 0 gets no path, so further languages do not look for it.
        const char *origen = t == T_GEN ? T.NomFitxerDefinicions[T_GEN]
                                        : (T.Index[t][0] ? T.NomFitxerMissatges[t][0] : nullptr);
        if (!origen) continue;
        if (!(T.NomFitxerMissatges[t][slot] = CanviaTresDarrers(origen, sufix))) ok = false;
    }
    if (!ok) {
        MostraMissatgeError(kSenseMemoria);
        DesfaIdiomaStb(slot);
        return 1;
    }
    // Definition files that were closed after the first load are closed again once this one is read.
    bool definicions_tancades[STB_N_TAULES];
    for (int t = 0; t < STB_N_TAULES; t++) definicions_tancades[t] = !T.FitxerDefinicions[t];
    if (ObreFitxersStb(slot) != 0) {
        DesfaIdiomaStb(slot);
        return 1;
    }
    auto tanca_definicions = [&] {
        for (int t = 0; t < STB_N_TAULES; t++)
            if (definicions_tancades[t] && T.NSlots > 0) TancaFitxerStb(&T.FitxerDefinicions[t]);
    };
    if (CarregaIdiomaStbEnMemoria(slot) != 0) {
        tanca_definicions();
        if (language == IDIOMA_CATALA)
            DesfaIdiomaStb(slot);
        else
            TancaFitxersMissatgesSlot(slot);
        return 1;
    }
    TancaFitxersMissatgesSlot(slot);
    tanca_definicions();
    AjustaConversionsCodiPagina();
    // The language is mapped and the slot counted after the load has succeeded; after a failure
    // the language stays unmapped and the next attempt uses the same slot.
    T.MapaIdiomes[language] = uint8_t(slot);
    T.NSlots++;
    return 0;
}

int CanviaIdiomaStb(int language)
{
    TAULES_STB &T = TaulesStb;
    if (language == IDIOMA_DESCONEGUT) return 0;
    if (!PreparaMemoria()) {
        MostraErrorStb("ERROR '%d'. Internal IniciaStbL() error. %s", language, kNomesMemoria);
        return 1;
    }
    if (language < 0 || language > 2) return 1;
    int slot = T.MapaIdiomes[language];
    if (slot >= STB_N_SLOTS) {
        if (IniciaStbL(language) != 0) return 1;
        slot = T.NSlots - 1;
    }
    if (slot == 0) return 0;
    // Exchanging pointers puts the language in slot 0 without reading or copying texts, and the
    // former one stays available in the slot left free. Calls that pass IDIOMA_DESCONEGUT follow
    // the change, as they read slot 0.
    for (int t = 0; t < STB_N_TAULES; t++) {
        std::swap(T.NomFitxerMissatges[t][0], T.NomFitxerMissatges[t][slot]);
        std::swap(T.FitxerMissatges[t][0], T.FitxerMissatges[t][slot]);
        std::swap(T.Index[t][0], T.Index[t][slot]);
        std::swap(T.PoolTexts[t][0], T.PoolTexts[t][slot]);
        std::swap(T.PoolDescriptors[t][0], T.PoolDescriptors[t][slot]);
        std::swap(T.NEntrades[t][0], T.NEntrades[t][slot]);
    }
    // The former language must be moved before the new one gets 0, or both would be sent to slot.
    // With the map {3, 0, 1} and a change to language 2, slot is 1: the loop gives {3, 1, 1} and
    // the next line {3, 1, 0}.
    for (int l = 0; l < 3; l++)
        if (T.MapaIdiomes[l] == 0) T.MapaIdiomes[l] = uint8_t(slot);
    T.MapaIdiomes[language] = 0;
    T.IdiomaActual = language;
    return 0;
}

// Asking has an effect: a language not yet loaded is loaded to find out, and takes a slot if that
// works. Without the tables in memory the answer is 0, and no load is tried.
int stbIdiomaDisponible(int language)
{
    if (language < 0 || language > 2 || !MemoriaCarregada()) return 0;
    if (TaulesStb.MapaIdiomes[language] < STB_N_SLOTS) return 1;
    return IniciaStbL(language) == 0 ? 1 : 0;
}

int DonaIdiomaTaulesStb(void)
{
    // Checked first because FinalitzaStb leaves the map as it was, and an old 0 in it would name a
    // language that is gone.
    if (TaulesStb.NSlots == 0) return IDIOMA_DESCONEGUT;
    for (int l = 0; l < 3; l++)
        if (TaulesStb.MapaIdiomes[l] == 0) return l;
    return IDIOMA_DESCONEGUT;
}

int DonaPrimerIdiomaNoCarregat(void)
{
    // With no slot in use every language counts as not loaded, so the first one is returned.
    for (int l = IDIOMA_CATALA; l <= IDIOMA_CASTELLA; l++)
        if (TaulesStb.NSlots == 0 || TaulesStb.MapaIdiomes[l] >= STB_N_SLOTS) return l;
    return IDIOMA_DESCONEGUT;
}

const char *DonaCodiIdioma(int language)
{
    switch (language) {
    case IDIOMA_CATALA: return "CAT";
    case IDIOMA_ANGLES: return "ENG";
    case IDIOMA_CASTELLA: return "SPA";
    default: return "";
    }
}

int DonaIdiomaDeCodi(const char *code)
{
    if (!code) return IDIOMA_DESCONEGUT;
    if (_stricmp(code, "CAT") == 0) return IDIOMA_CATALA;
    if (_stricmp(code, "ENG") == 0) return IDIOMA_ANGLES;
    if (_stricmp(code, "SPA") == 0) return IDIOMA_CASTELLA;
    return IDIOMA_DESCONEGUT;
}

// A language other than English or Spanish, the unknown one included, gets the Catalan text. The
// order of the parameters is Catalan, Spanish, English.
const char *TriaTextSegonsIdioma(const char *catalan, const char *spanish, const char *english)
{
    if (TaulesStb.IdiomaActual == IDIOMA_ANGLES) return english;
    if (TaulesStb.IdiomaActual == IDIOMA_CASTELLA) return spanish;
    return catalan;
}

char *TradueixTextSTB(const char *text)
{
    if (!text) return g_buit;
    const char *font = text;
    if (_strnicmp(text, "STB#", 4) == 0) {
        uint16_t id = stbDonaIDDeDescriptor(text + 4);
        // "STB#NAME" becomes the text of NAME, or plain "NAME" if no table defines it, after the
        // error box of the search. Text without the prefix is copied as it is.
        font = id == STB_ID_NO_TROBAT ? text + 4 : stb(0, id, IDIOMA_ACTUAL);
    }
    char *copia = DuplicaText(font);
    if (!copia) {
        MostraErrorMancaMemoria();
        return g_buit;
    }
    return copia;
}

void AlliberaTextSTB(char *text)
{
    // Takes whatever TradueixTextSTB returned: a heap copy is freed, while null and the shared
    // empty string are left alone.
    if (text && text != g_buit) free(text);
}

int TradueixMenuSTB(HMENU menu)
{
    if (!menu) return 1;
    int n = GetMenuItemCount(menu);
    if (n < 0) return 1;
    int r = 0;
    for (int i = 0; i < n; i++) {
        HMENU sub = GetSubMenu(menu, i);
        // Submenus are translated first, by recursion. A failure in one is remembered in r, but
        // the remaining items are still processed.
        if (sub && TradueixMenuSTB(sub) != 0) r = 1;
        char text[STB_MIDA_RESULTAT];
        if (GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION) <= 0) continue;
        if (_strnicmp(text, "STB#", 4) != 0) continue;
        uint16_t id = stbDonaIDDeDescriptor(text + 4);
        if (id == STB_ID_NO_TROBAT) continue;
        // The item is put back at its place with its own state, command or submenu, and the new text.
        UINT state = GetMenuState(menu, UINT(i), MF_BYPOSITION);
        // The mask keeps the state bits that matter and drops the item count that GetMenuState
        // returns in the high byte for a submenu.
        UINT flags = MF_BYPOSITION | MF_STRING |
                     (state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBARBREAK | MF_MENUBREAK));
        UINT_PTR item = GetMenuItemID(menu, i);
        if (sub) {
            flags |= MF_POPUP;
            item = (UINT_PTR)sub;
        }
        // RemoveMenu detaches a submenu without destroying it, which DeleteMenu would do, so its
        // handle can be inserted again. The item returns to the same position, so i and n stay
        // valid for the loop.
        if (!RemoveMenu(menu, UINT(i), MF_BYPOSITION) || !InsertMenuA(menu, UINT(i), flags, item, stb(0, id, IDIOMA_ACTUAL)))
            r = 1;
    }
    return r;
}

// The std::string is a copy of its own, so it outlives the next call of stb on buffer 0. The code
// is cut to 16 bits.
std::string TextMissatgeActual(unsigned id) { return stb(0, uint16_t(id), IDIOMA_ACTUAL); }
