// Typed values in profile files.
#include "general/initip.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "compat/cnumbers.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/numeric.h"
#include "general/stb.h"

namespace {

// Numbers are read and written with the C conventions whatever the user's locale.
std::string Formata(const char *format, ...)
{
    compat::CNumbersScope c;
    va_list args;
    va_start(args, format);
    std::string s = FormataTextV(format, args);
    va_end(args);
    return s;
}

// LlegeixDecimalSimple is tried first, and StrtodC handles whatever it declines. The fallback only
// asks that at least one character was consumed, so text after a leading number is ignored there,
// and valor is left unwritten when it fails.
bool LlegeixDoubleInitip(const char *text, double *valor)
{
    if (LlegeixDecimalSimple(text, valor)) return true;
    char *fi;
    double v = compat::StrtodC(text, &fi);
    if (fi == text) return false;
    *valor = v;
    return true;
}

// Parses straight to float instead of narrowing a double, so the decimal text is rounded only
// once.
bool LlegeixFloatInitip(const char *text, float *valor)
{
    char *fi;
    float v = compat::StrtofC(text, &fi);
    if (fi == text) return false;
    *valor = v;
    return true;
}

// Printing a null pointer with %s is undefined, so names given by the caller pass through here
// before they reach a message.
const char *NoNulInitip(const char *t) { return t ? t : ""; }

// The arguments go in the order key, file, default, and the message text has to use them in that
// order. per_defecte is not guarded against null.
void Missatge206(const char *fitxer, const char *clau, const char *per_defecte)
{
    MostraMissatgeError(Formata(stb(0, 206, 3), NoNulInitip(clau), NoNulInitip(fitxer), per_defecte).c_str());
}

void Missatge457Initip(const char *fitxer, const char *seccio, const char *clau, const char *per_defecte)
{
    MostraMissatgeError(Formata(stb(0, 457, 3), NoNulInitip(clau), NoNulInitip(seccio), NoNulInitip(fitxer), per_defecte).c_str());
}

// mida is the capacity handed to the profile read, terminator included. Requests up to 512 bytes
// use the stack buffer, larger ones the heap.
std::string Llegeix(const char *fitxer, const char *seccio, const char *clau, const char *per_defecte, size_t mida)
{
    char petit[512];
    std::vector<char> gran;
    char *b = petit;
    if (mida > sizeof petit) {
        gran.assign(mida, 0);
        b = gran.data();
    }
    // Leaves a valid empty string should the read write nothing.
    b[0] = 0;
    LlegeixCadenaINI(seccio, clau, per_defecte, b, (DWORD)mida, fitxer);
    return b;
}

std::string TextDouble(double v, int xifres)
{
    char b[512];
    RealACadenaXifresSignificatives(b, xifres, v);
    return b;
}

std::string TextFloat(float v, int xifres)
{
    char b[512];
    RealFloatACadenaXifresSignificatives(b, xifres, v);
    return b;
}

// Turns a nonzero success result into the 0 = done, 1 = failed convention of the writers.
// INI_SENSE_MISSATGE silences the message but does not change the result.
int ResultatEscriptura(int escrit, int flags)
{
    if (escrit) return 0;
    if (!(flags & INI_SENSE_MISSATGE)) MostraMissatgeError(stb(0, 24, 3));
    return 1;
}

// Keeps empty pieces, so n commas give n + 1 pieces: "1,,3" yields "1", "" and "3", and an empty
// text yields one empty piece.
std::vector<std::string> Separa(const std::string &text)
{
    std::vector<std::string> peces;
    size_t inici = 0;
    for (;;) {
        size_t coma = text.find(',', inici);
        peces.push_back(text.substr(inici, coma == std::string::npos ? std::string::npos : coma - inici));
        if (coma == std::string::npos) return peces;
        inici = coma + 1;
    }
}

} // namespace

// The default travels as text through the profile read, so a missing key parses back to it without
// a message. Message 206 is for text that does not start with a number.
uint32_t LlegeixNaturalINI(const char *fitxer, const char *seccio, const char *clau, uint32_t per_defecte)
{
    std::string d = Formata("%u", per_defecte);
    std::string t = Llegeix(fitxer, seccio, clau, d.c_str(), 512);
    unsigned v;
    // Comparing with 1 covers both a mismatch (0) and an empty text (EOF). Characters after the
    // number are ignored: "12px" reads as 12.
    if (sscanf(t.c_str(), "%u", &v) != 1) {
        Missatge206(fitxer, clau, d.c_str());
        return per_defecte;
    }
    return v;
}

int32_t LlegeixEnterINI(const char *fitxer, const char *seccio, const char *clau, int32_t per_defecte)
{
    std::string d = Formata("%d", per_defecte);
    std::string t = Llegeix(fitxer, seccio, clau, d.c_str(), 512);
    int v;
    if (sscanf(t.c_str(), "%d", &v) != 1) {
        Missatge206(fitxer, clau, d.c_str());
        return per_defecte;
    }
    return v;
}

int32_t LlegeixEnterRangINI(const char *fitxer, const char *seccio, const char *clau, int32_t minim, int32_t maxim,
                            int32_t per_defecte)
{
    std::string d = Formata("%d", per_defecte);
    std::string t = Llegeix(fitxer, seccio, clau, d.c_str(), 512);
    int v;
    if (sscanf(t.c_str(), "%d", &v) != 1) {
        Missatge206(fitxer, clau, d.c_str());
        return per_defecte;
    }
    // Both limits are inclusive. A missing key is checked too: with limits 1 and 10 and a default
    // of 0, it reads "0", shows message 207 and returns 0. Keep the default inside the range for a
    // silent fallback.
    if (v < minim || v > maxim) {
        MostraMissatgeError(Formata(stb(0, 207, 3), NoNulInitip(clau), NoNulInitip(fitxer), minim, maxim, per_defecte).c_str());
        return per_defecte;
    }
    return v;
}

uint32_t LlegeixNaturalRangINI(const char *fitxer, const char *seccio, const char *clau, uint32_t minim,
                               uint32_t maxim, uint32_t per_defecte)
{
    std::string d = Formata("%u", per_defecte);
    std::string t = Llegeix(fitxer, seccio, clau, d.c_str(), 512);
    unsigned v;
    if (sscanf(t.c_str(), "%u", &v) != 1) {
        Missatge457Initip(fitxer, seccio, clau, d.c_str());
        return per_defecte;
    }
    // %u accepts a minus sign and wraps, so "-1" arrives here as 4294967295 and it is the upper
    // limit that rejects it.
    if (v < minim || v > maxim) {
        MostraMissatgeError(
            Formata(stb(0, 1280, 3), NoNulInitip(clau), NoNulInitip(seccio), NoNulInitip(fitxer), minim, maxim, per_defecte).c_str());
        return per_defecte;
    }
    return v;
}

namespace {

// Reads a real number of the profile: false (after message 206) when the text is not a number. A missing
// key reads as its default written with the given digits; the default is written out only then, as most
// keys are there.
template <typename T>
bool LlegeixReal(const char *fitxer, const char *seccio, const char *clau, T per_defecte, int xifres, T *v)
{
    std::string t = Llegeix(fitxer, seccio, clau, "", 512);
    std::string d;
    // Formats the default on demand. The result is kept in d, so it is formatted at most once per
    // call.
    auto text_defecte = [&] {
        if constexpr (std::is_same_v<T, float>) return TextFloat(per_defecte, xifres);
        else return TextDouble(per_defecte, xifres);
    };
    // An empty first read means the key is missing or has no value. The second read, now with the
    // real default, settles it: if the text is still empty, the parse below fails and the message
    // is shown.
    if (t.empty()) {
        d = text_defecte();
        t = Llegeix(fitxer, seccio, clau, d.c_str(), 512);
    }
    bool llegit;
    // The choice must be made at compile time, because v is a pointer to T and would not fit the
    // parser of the other type.
    if constexpr (std::is_same_v<T, float>) llegit = LlegeixFloatInitip(DonaNumeroCompletatPrecisioFloat(t.c_str()), v);
    else llegit = LlegeixDoubleInitip(DonaNumeroCompletatPrecisioDouble(t.c_str()), v);
    if (llegit) return true;
    if (d.empty()) d = text_defecte();
    Missatge206(fitxer, clau, d.c_str());
    return false;
}

// The range check of the real readers: the value, or the default after message 208.
double DinsRang(double v, const char *fitxer, const char *clau, double minim, double maxim, double per_defecte)
{
    // Written as a positive test so that a NaN, for which every comparison is false, ends up as
    // the default.
    if (v >= minim && v <= maxim) return v;
    MostraMissatgeError(Formata(stb(0, 208, 3), NoNulInitip(clau), NoNulInitip(fitxer), minim, maxim, per_defecte).c_str());
    return per_defecte;
}

} // namespace

double LlegeixDoubleINI(const char *fitxer, const char *seccio, const char *clau, double per_defecte, int xifres)
{
    double v;
    // v has no value when the read fails, so it may be used only on the true branch. A missing key
    // returns the default after its trip through text with xifres digits, while a failed parse
    // returns the exact per_defecte.
    return LlegeixReal(fitxer, seccio, clau, per_defecte, xifres, &v) ? v : per_defecte;
}

float LlegeixFloatINI(const char *fitxer, const char *seccio, const char *clau, float per_defecte, int xifres)
{
    float v;
    return LlegeixReal(fitxer, seccio, clau, per_defecte, xifres, &v) ? v : per_defecte;
}

double LlegeixDoubleRangINI(const char *fitxer, const char *seccio, const char *clau, double minim, double maxim,
                            double per_defecte, int xifres)
{
    double v;
    if (!LlegeixReal(fitxer, seccio, clau, per_defecte, xifres, &v)) return per_defecte;
    return DinsRang(v, fitxer, clau, minim, maxim, per_defecte);
}

float LlegeixFloatRangINI(const char *fitxer, const char *seccio, const char *clau, float minim, float maxim,
                          float per_defecte, int xifres)
{
    float v;
    if (!LlegeixReal(fitxer, seccio, clau, per_defecte, xifres, &v)) return per_defecte;
    return float(DinsRang(v, fitxer, clau, minim, maxim, per_defecte)); // exact: float -> double -> float
}

// Takes its arguments in another order than the readers above: section, key, default, file. It
// shows no message, and a present value that is not a number gives 0, not the default.
uint32_t LlegeixUnsignedINI(const char *seccio, const char *clau, uint32_t per_defecte, const char *fitxer)
{
    // The backtick stands for "key missing", as no number can be written that way. Twelve bytes
    // hold the ten digits of 4294967295, the terminator and one spare character.
    std::string t = Llegeix(fitxer, seccio, clau, "`", 12);
    if (t.empty() || t == "`") return per_defecte;
    unsigned v;
    return sscanf(t.c_str(), "%u", &v) == 1 ? v : 0;
}

int64_t LlegeixEnter64INI(const char *seccio, const char *clau, int64_t per_defecte, const char *fitxer)
{
    // Twenty characters plus the terminator: exactly the length of -9223372036854775808.
    std::string t = Llegeix(fitxer, seccio, clau, "`", 21);
    if (t.empty() || t == "`") return per_defecte;
    long long v;
    return sscanf(t.c_str(), "%lld", &v) == 1 ? (int64_t)v : 0;
}

uint64_t LlegeixUnsigned64INI(const char *seccio, const char *clau, uint64_t per_defecte, const char *fitxer)
{
    std::string t = Llegeix(fitxer, seccio, clau, "`", 21);
    if (t.empty() || t == "`") return per_defecte;
    unsigned long long v;
    return sscanf(t.c_str(), "%llu", &v) == 1 ? (uint64_t)v : 0;
}

// Reads two numbers, or three when tercer is given, separated by commas. Returns 0 when all were
// read, 1 when three were expected and just two came, and 2 for a single piece, too many pieces or
// a piece that is not a number. Pieces without a usable number receive per_defecte.
int LlegeixParellDoublesINI(const char *fitxer, const char *seccio, const char *clau, double per_defecte,
                            double *primer, double *segon, double *tercer)
{
    size_t esperats = tercer ? 3 : 2;
    std::string td = TextDouble(per_defecte, 15);
    std::string d = tercer ? td + "," + td + "," + td : td + "," + td;
    std::string t = Llegeix(fitxer, seccio, clau, d.c_str(), 512);
    double *sortides[3] = {primer, segon, tercer};
    size_t comes = 0;
    for (char c : t)
        if (c == ',') comes++;
    int resultat = 0;
    size_t llegir = esperats;
    // With three expected, "4,5" has one comma: llegir becomes 2, the third output gets the
    // default and the result is 1. A lone "4" gives 2, though its value is still read below.
    if (comes + 1 < esperats) {
        llegir = comes + 1;
        for (size_t i = llegir; i < esperats; i++)
            if (sortides[i]) *sortides[i] = per_defecte;
        resultat = comes == 0 ? 2 : 1;
    } else if (comes + 1 > esperats) {
        // The surplus is reported but not fatal: the first expected values are still stored.
        MostraMissatgeError(Formata(stb(0, 455, 3), NoNulInitip(clau), NoNulInitip(seccio), NoNulInitip(fitxer)).c_str());
        resultat = 2;
    }
    std::vector<std::string> peces = Separa(t);
    for (size_t i = 0; i < llegir && i < peces.size(); i++) {
        // TreuBlancsExtrems needs a writable, terminated buffer, hence the copy of the piece.
        std::vector<char> b(peces[i].begin(), peces[i].end());
        b.push_back(0);
        TreuBlancsExtrems(b.data());
        double v;
        if (!LlegeixDoubleInitip(DonaNumeroCompletatPrecisioDouble(b.data()), &v)) {
            Missatge206(fitxer, clau, td.c_str());
            v = per_defecte;
            resultat = 2;
        }
        // A null output is skipped only here, so its piece is still parsed and can still raise the
        // message and the result.
        if (sortides[i]) *sortides[i] = v;
    }
    return resultat;
}

// r is both the default and the output, and it changes only if four non-negative numbers were
// read. The result counts the numbers parsed: "10,20,30" returns 3 and leaves r alone, and four
// numbers with a negative one return 4 with r also unchanged.
static int LlegeixQuatreEnters(const char *fitxer, const char *seccio, const char *clau, int32_t r[4])
{
    std::string d = Formata("%d,%d,%d,%d", r[0], r[1], r[2], r[3]);
    // Four 11-character integers and three commas take 47 characters, which fits in 52 with the
    // terminator.
    std::string t = Llegeix(fitxer, seccio, clau, d.c_str(), 52);
    int v[4];
    int n = sscanf(t.c_str(), "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]);
    if (n != 4 || v[0] < 0 || v[1] < 0 || v[2] < 0 || v[3] < 0) {
        Missatge457Initip(fitxer, seccio, clau, d.c_str());
        // sscanf returns EOF, a negative value, for an empty text; callers get 0.
        return n < 0 ? 0 : n;
    }
    for (int i = 0; i < 4; i++) r[i] = v[i];
    return n;
}

int LlegeixRectangleINI(const char *fitxer, const char *seccio, const char *clau, RECT *rectangle)
{
    int32_t r[4] = {rectangle->left, rectangle->top, rectangle->right, rectangle->bottom};
    int n = LlegeixQuatreEnters(fitxer, seccio, clau, r);
    // Copying back needs no check of n, since r still holds the original sides when the text was
    // rejected.
    rectangle->left = r[0];
    rectangle->top = r[1];
    rectangle->right = r[2];
    rectangle->bottom = r[3];
    return n;
}

int LlegeixRectangleIntINI(const char *fitxer, const char *seccio, const char *clau, int32_t rectangle[4])
{
    return LlegeixQuatreEnters(fitxer, seccio, clau, rectangle);
}

// Returns 0 on success and 1 on failure, with color untouched. The opening parenthesis is optional
// and the closing one is not checked. Red goes in the low byte: "(255,128,0)" becomes 0x000080FF
// before any palette flag.
int InterpretaColorRGB(const char *text, COLORREF *color, int paleta)
{
    if (!text || !color) return 1;
    if (*text == '(') text++;
    short r, g, b;
    if (sscanf(text, "%hd,%hd,%hd", &r, &g, &b) != 3) return 1;
    // Must come before the masking, which would turn each -1 into 255 and give white instead of
    // "no colour". This case also returns without the palette flag.
    if (r == -1 && g == -1 && b == -1) {
        *color = COLOR_SENSE_COLOR;
        return 0;
    }
    *color = (COLORREF)(r & 0xFF) | ((COLORREF)(g & 0xFF) << 8) | ((COLORREF)(b & 0xFF) << 16);
    if (paleta) *color |= COLOR_FLAG_PALETA;
    return 0;
}

// color must hold the default on entry and keeps it if the text cannot be read; no message is
// shown.
int LlegeixColorINI(const char *seccio, const char *clau, COLORREF *color, const char *fitxer, int paleta)
{
    // The default is written as the writer would: "no colour" must read back as itself.
    char d[32];
    // Only the three channels are written, so the palette flag of the result depends on paleta,
    // not on the incoming colour.
    TextColorRGBINI(d, *color);
    std::string t = Llegeix(fitxer, seccio, clau, d, 30);
    const char *p = t.c_str();
    while (*p == ' ' || *p == '\t') p++;
    return InterpretaColorRGB(p, color, paleta);
}

// The longest text is "(255,255,255)", so buffer needs at least 14 bytes. The bits above the three
// channels are dropped.
char *TextColorRGBINI(char *buffer, COLORREF color)
{
    if (color == COLOR_SENSE_COLOR || color == 0xFFFFFFFFu) sprintf(buffer, "(%d,%d,%d)", -1, -1, -1);
    else sprintf(buffer, "(%hd,%hd,%hd)", (short)(color & 0xFF), (short)((color >> 8) & 0xFF), (short)((color >> 16) & 0xFF));
    return buffer;
}

int EscriuColorINI(const char *seccio, const char *clau, COLORREF color, const char *fitxer)
{
    char t[32];
    TextColorRGBINI(t, color);
    return EscriuCadenaINI(seccio, clau, t, fitxer) ? 0 : 1;
}

// The text lives in one static buffer that the next call overwrites, so copy it before asking for
// another colour. Unlike TextColorRGBINI, it has no special case for COLOR_SENSE_COLOR.
char *DonaTextColorRGB(COLORREF color, int amb_parentesis)
{
    static char text[32];
    sprintf(text, amb_parentesis ? "(%hd,%hd,%hd)" : "%hd,%hd,%hd", (short)(color & 0xFF), (short)((color >> 8) & 0xFF),
            (short)((color >> 16) & 0xFF));
    return text;
}

int EscriuEnterINI(const char *fitxer, const char *seccio, const char *clau, int32_t valor, int32_t per_defecte,
                   int flags)
{
    // A null value drops the key. Later reads then return whatever default they are given, so
    // reader and writer must agree on it.
    if ((flags & INI_ESBORRA_SI_DEFECTE) && valor == per_defecte)
        return ResultatEscriptura(EscriuCadenaINI(seccio, clau, nullptr, fitxer), flags);
    return ResultatEscriptura(EscriuCadenaINI(seccio, clau, Formata("%d", valor).c_str(), fitxer), flags);
}

int EscriuDoubleINI(const char *fitxer, const char *seccio, const char *clau, double valor, int xifres,
                    double per_defecte, int flags)
{
    if ((flags & INI_ESBORRA_SI_DEFECTE) &&
        DoublesIguals(valor, per_defecte))
        return ResultatEscriptura(EscriuCadenaINI(seccio, clau, nullptr, fitxer), flags);
    char b[512];
    RealACadenaXifresSignificatives(b, xifres, valor);
    TreuZerosDecimalsFinals(b);
    return ResultatEscriptura(EscriuCadenaINI(seccio, clau, b, fitxer), flags);
}

int EscriuFloatINI(const char *fitxer, const char *seccio, const char *clau, float valor, int xifres,
                   float per_defecte, int flags)
{
    // The tolerance is relative, about 3e-6 of the larger magnitude: with a default of 1, the
    // value 1.000002 counts as equal. Against a default of 0 only 0 itself matches, and that is
    // why the comparison is <= and not <.
    if ((flags & INI_ESBORRA_SI_DEFECTE) &&
        fabsf(valor - per_defecte) <= 25 * FLT_EPSILON * (float)MaximDouble(fabsf(valor), fabsf(per_defecte)))
        return ResultatEscriptura(EscriuCadenaINI(seccio, clau, nullptr, fitxer), flags);
    char b[512];
    RealFloatACadenaXifresSignificatives(b, xifres, valor);
    TreuZerosDecimalsFinals(b);
    return ResultatEscriptura(EscriuCadenaINI(seccio, clau, b, fitxer), flags);
}

// The options are tried in order: an empty value under INI_NO_ESCRIU_BUIT leaves the file as it is
// and counts as success, before the comparison with the default can remove the key.
int EscriuCadenaINIAmbOpcions(const char *fitxer, const char *seccio, const char *clau, const char *valor,
                              const char *per_defecte, int flags)
{
    if ((flags & INI_NO_ESCRIU_BUIT) && (!valor || EsCadenaBuida(valor))) return 0;
    if ((flags & INI_ESBORRA_SI_DEFECTE) && valor && per_defecte && strcmp(valor, per_defecte) == 0)
        return ResultatEscriptura(EscriuCadenaINI(seccio, clau, nullptr, fitxer), flags);
    // A null value is written as an empty string; passed on as null, it would remove the key.
    std::string text = valor ? valor : "";
    // The path is made relative to the folder of the profile itself. The work is done on a copy,
    // so text keeps the full path when DonaCamiRelatiu fails.
    if ((flags & INI_CAMI_RELATIU) && !text.empty()) {
        char cami[MAX_PATH];
        CopiaCadenaAcotada(cami, text.c_str(), sizeof cami);
        char directori[MAX_PATH];
        ExtreuDirectori(directori, sizeof directori, fitxer);
        if (DonaCamiRelatiu(directori, cami)) text = cami;
    }
    return ResultatEscriptura(EscriuCadenaINI(seccio, clau, text.c_str(), fitxer), flags);
}

// "ample=20" gives "ample" and returns 5. A line without '=' is still copied whole but returns -1.
// The copy is cut to mida - 1 characters, and the result is the length after the cut.
int ExtreuClauDeLinia(char *sortida, const char *linia, size_t mida)
{
    if (!sortida || mida == 0) return -1;
    const char *igual = strchr(linia, '=');
    size_t n = igual ? size_t(igual - linia) : strlen(linia);
    if (n > mida - 1) n = mida - 1;
    memcpy(sortida, linia, n);
    sortida[n] = 0;
    return igual ? (int)n : -1;
}

// Returns the position of '=', not the length of the value: "ample=20" gives "20" and 5. sortida
// may be null when only the position is wanted, and it is left empty if there is no '='.
int ExtreuValorDeLinia(char *sortida, const char *linia, size_t mida)
{
    if (mida > 32767) mida = 32767;
    if (sortida && mida) sortida[0] = 0;
    const char *igual = strchr(linia, '=');
    if (!igual) return -1;
    if (sortida && mida) CopiaCadenaAcotada(sortida, igual + 1, mida);
    return (int)(igual - linia);
}

int TreuComentarisInicialsINI(const char *fitxer)
{
    // The all-null call is the Windows profile convention for flushing cached changes, so it has
    // to come before the file is opened directly.
    EscriuCadenaINI(nullptr, nullptr, nullptr, fitxer);
    // Binary mode makes the ftell offsets plain byte counts, as the later shift needs.
    FILE *f = ObreFitxer(fitxer, "r+b");
    if (!f) {
        MostraMissatgeError(Formata(stb(0, 3, 3), NoNulInitip(fitxer)).c_str());
        return 1;
    }
    const size_t kMida = 32767;
    char *linia = (char *)malloc(kMida);
    if (!linia) {
        fclose(f);
        MostraErrorMancaMemoria();
        return 1;
    }
    int64_t primera_altra = -1;
    bool alguna = false;
    for (;;) {
        // Taken before reading, so it is where the line starts, not where it ends.
        long inici = ftell(f);
        if (!fgets(linia, (int)kMida, f)) break;
        size_t n = strlen(linia);
        // The rest of a line longer than the buffer belongs to the same line.
        bool sencera = n > 0 && linia[n - 1] == '\n';
        // Without this, the tail of a very long comment would be judged as a line of its own and
        // could pass for the first real one.
        while (!sencera) {
            int c = fgetc(f);
            if (c == EOF || c == '\n') break;
        }
        TreuSaltsDeLiniaFinals(linia);
        // Only a ';' in the first column marks a comment; blank lines are skipped along with them.
        if (linia[0] == ';' || EsCadenaBuida(linia)) {
            alguna = true;
            continue;
        }
        primera_altra = inici;
        break;
    }
    free(linia);
    int resultat = 0;
    // For ";a", a blank line and "[x]" with CR LF ends, the first kept line starts at byte 6 and
    // the rest of the file moves from there to 0. A file with nothing but comments leaves
    // primera_altra at -1 and is not changed.
    if (alguna && primera_altra > 0) resultat = DesplacaRestaFitxer(f, 0, (uint32_t)primera_altra, fitxer);
    // Buffered data may reach the disk only on closing, so a failure here counts as a failed
    // rewrite.
    if (fclose(f) != 0) resultat = 1;
    return resultat;
}
