// Character tables and code pages.
#include "general/carac.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <windows.h>

#include "general/cadenes.h"
#include "general/fitxer.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/winsis.h"

namespace {

// Code page 850 -> Windows-1252, bytes 0x80 to 0xFF. Box-drawing bytes without a counterpart become the
// broken bar or the currency sign, so that a converted table keeps a visible mark.
const unsigned char kOemAAnsi[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0xD7, 0x83,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xAE, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0xA4, 0xA4, 0xA4, 0xA6, 0xA6, 0xC1, 0xC2, 0xC0, 0xA9, 0xA6, 0xA6, 0xA4, 0xA4, 0xA2, 0xA5, 0xA4,
    0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xE3, 0xC3, 0xA4, 0xA4, 0xA4, 0xA4, 0xA6, 0xA4, 0xA4, 0xA4,
    0xF0, 0xD0, 0xCA, 0xCB, 0xC8, 0xB4, 0xCD, 0xCE, 0xCF, 0xA4, 0xA4, 0xA4, 0xA4, 0xA6, 0xCC, 0xA4,
    0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0xFE, 0xDE, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0xB4,
    0xAD, 0xB1, 0xA4, 0xBE, 0xB6, 0xA7, 0xF7, 0xB8, 0xB0, 0xA8, 0xB7, 0xB9, 0xB3, 0xB2, 0xA4, 0xB7,
};

// Windows-1252 -> code page 850, bytes 0x80 to 0xFF. Typographic quotes and dashes fall back to ASCII.
const unsigned char kAnsiAOem[128] = {
    0x80, 0x81, 0xCF, 0x9F, 0xCF, 0xCF, 0xFD, 0xFC, 0x88, 0xCF, 0xCF, 0xCF, 0xCF, 0x8D, 0x8E, 0x8F,
    0x90, 0x27, 0x27, 0x22, 0x22, 0xFA, 0x2D, 0x2D, 0x98, 0x99, 0xCF, 0xCF, 0xCF, 0x9D, 0x9E, 0xED,
    0xFA, 0xAD, 0xBD, 0x9C, 0xCF, 0xBE, 0xDD, 0xF5, 0xF9, 0xB8, 0xA6, 0xAE, 0xAA, 0xF0, 0xA9, 0xEE,
    0xF8, 0xF1, 0xFD, 0xFC, 0xEF, 0xE6, 0xF4, 0xFA, 0xF7, 0xFB, 0xA7, 0xAF, 0xAC, 0xAB, 0xF3, 0xA8,
    0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80, 0xD4, 0x90, 0xD2, 0xD3, 0xDE, 0xD6, 0xD7, 0xD8,
    0xD1, 0xA5, 0xE3, 0xE0, 0xE2, 0xE5, 0x99, 0x9E, 0x9D, 0xEB, 0xE9, 0xEA, 0x9A, 0xED, 0xE8, 0xE1,
    0x85, 0xA0, 0x83, 0xC6, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,
    0xD0, 0xA4, 0x95, 0xA2, 0x93, 0xE4, 0x94, 0xF6, 0x9B, 0x97, 0xA3, 0x96, 0x81, 0xEC, 0xE7, 0x98,
};

// Windows-1252 bytes that code page 850 cannot show, by kind.
const unsigned char kInconvertiblesTipus1[] = {0x80, 0x81, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8C, 0x8D,
                                                0x8E, 0x8F, 0x90, 0x98, 0x99, 0x9C, 0x9D, 0x9E, 0x9F};
const unsigned char kInconvertiblesTipus2[] = {0x80, 0x81, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B,
                                                0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x91, 0x92, 0x95, 0x97, 0x98,
                                                0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xA0, 0xD7, 0xF7};

// The cached Windows-1252 -> 850 table with its substitutions.
unsigned char *TaulaANSIaOEM = nullptr;
// Kind the cached table was built with, or -1 for the plain table and for no table. The
// replacement below has a meaning only together with kind 1 or 2.
int TipusTaulaANSIaOEM = -1;
unsigned char SubstitutTaulaANSIaOEM = 0;

// Returns the one shared table, never null. A later call with another kind or replacement rewrites
// it in place, so a caller must finish with the pointer before asking again.
const unsigned char *DonaTaulaANSIaOEM(int kind, char replacement)
{
    unsigned char repl = (unsigned char)replacement;
    // A kind other than 1 or 2 accepts the cached table as it stands, substitutions included; it
    // gets the plain one only when nothing is cached.
    if (TaulaANSIaOEM && (kind != 1 && kind != 2)) return TaulaANSIaOEM;
    // The replacement is part of what the table was built with: a call asking for another one rebuilds it.
    if (TaulaANSIaOEM && kind == TipusTaulaANSIaOEM && repl == SubstitutTaulaANSIaOEM) return TaulaANSIaOEM;
    if (!TaulaANSIaOEM) {
        // One entry for each byte from 0x80 to 0xFF. The block is reused by later rebuilds, so it
        // is allocated only once until AlliberaTaulaANSIaOEM.
        TaulaANSIaOEM = (unsigned char *)malloc(128);
        if (!TaulaANSIaOEM) {
            MostraErrorMancaMemoria();
            exit(1);
        }
    }
    // Each rebuild starts from the plain table. Otherwise, going from kind 2 to kind 1, bytes such
    // as 0x91 would keep the old replacement.
    memcpy(TaulaANSIaOEM, kAnsiAOem, 128);
    TipusTaulaANSIaOEM = -1;
    SubstitutTaulaANSIaOEM = 0;
    if (kind == 1 || kind == 2) {
        const unsigned char *list = kind == 1 ? kInconvertiblesTipus1 : kInconvertiblesTipus2;
        size_t n = kind == 1 ? sizeof kInconvertiblesTipus1 : sizeof kInconvertiblesTipus2;
        // The lists hold bytes from 0x80 up, so the index stays within 0 to 127: 0x85 writes entry
        // 5.
        for (size_t i = 0; i < n; i++) TaulaANSIaOEM[list[i] - 128] = repl;
        TipusTaulaANSIaOEM = kind;
        SubstitutTaulaANSIaOEM = repl;
    }
    return TaulaANSIaOEM;
}

// Letter lists, the nth lower-case letter being the lower case of the nth capital:
// ÁÀÉÈÍÌÓÒÚÙÏÜÇÑÄÃÂÅËÊÎÖÔÕÛÝÐ and áàéèíìóòúùïüçñäãâåëêîöôõûýð.
const unsigned char kMajusculesANSI[27] = {0xC1, 0xC0, 0xC9, 0xC8, 0xCD, 0xCC, 0xD3, 0xD2, 0xDA,
                                           0xD9, 0xCF, 0xDC, 0xC7, 0xD1, 0xC4, 0xC3, 0xC2, 0xC5,
                                           0xCB, 0xCA, 0xCE, 0xD6, 0xD4, 0xD5, 0xDB, 0xDD, 0xD0};
const unsigned char kMinusculesANSI[27] = {0xE1, 0xE0, 0xE9, 0xE8, 0xED, 0xEC, 0xF3, 0xF2, 0xFA,
                                           0xF9, 0xEF, 0xFC, 0xE7, 0xF1, 0xE4, 0xE3, 0xE2, 0xE5,
                                           0xEB, 0xEA, 0xEE, 0xF6, 0xF4, 0xF5, 0xFB, 0xFD, 0xF0};
// Same letters in the same order as the Windows-1252 lists: place 0 is 0xB5 and 0xA0 here, 0xC1
// and 0xE1 there. A new letter has to go into both lists of a page at the same place, and the
// length 27 is repeated in the functions that search them.
const unsigned char kMajusculesOEM[27] = {0xB5, 0xB7, 0x90, 0xD4, 0xD6, 0xDE, 0xE0, 0xE3, 0xE9,
                                          0xEB, 0xD8, 0x9A, 0x80, 0xA5, 0x8E, 0xC7, 0xB6, 0x8F,
                                          0xD3, 0xD2, 0xD7, 0x99, 0xE2, 0xE5, 0xEA, 0xED, 0xD1};
const unsigned char kMinusculesOEM[27] = {0xA0, 0x85, 0x82, 0x8A, 0xA1, 0x8D, 0xA2, 0x95, 0xA3,
                                          0x97, 0x8B, 0x81, 0x87, 0xA4, 0x84, 0xC6, 0x83, 0x86,
                                          0x89, 0x88, 0x8C, 0x94, 0x93, 0xE4, 0x96, 0xEC, 0xD0};
// The y with dieresis has no capital in these lists, so it stands apart: EsLletra accepts it,
// EsMinuscula does not, and Majuscula returns it unchanged.
const unsigned char kYDieresiANSI = 0xFF, kEthMinusculaANSI = 0xF0;
const unsigned char kYDieresiOEM = 0x98;

// Folding of accented letters (and the middle dot) into plain ASCII, in both code pages.
const unsigned char kPlegatANSI[56] = {
    0xE0, 0xE9, 0xE8, 0xED, 0xF3, 0xF2, 0xFA, 0xE7, 0xC0, 0xC9, 0xC8, 0xCD, 0xD3, 0xD2, 0xDA, 0xC7,
    0xEF, 0xFC, 0xCF, 0xDC, 0xB7, 0xF1, 0xE1, 0xD1, 0xC1, 0xE4, 0xE3, 0xE2, 0xE5, 0xEB, 0xEA, 0xEC,
    0xEE, 0xF6, 0xF4, 0xF5, 0xF9, 0xFB, 0xC4, 0xC3, 0xC2, 0xC5, 0xCB, 0xCA, 0xCC, 0xCE, 0xD6, 0xD4,
    0xD5, 0xD9, 0xDB, 0xFF, 0xFD, 0xDD, 0xF0, 0xD0};
// Matched by position with kPlegatANSI: place 0 turns 0xE0 into 'a', and place 20 turns the middle
// dot 0xB7 into a full stop.
const char kPlegatANSIA[] = "aeeiooucAEEIOOUCiuIU.naNAaaaaeeiiooouuAAAAEEIIOOOUUyyYdD";
const unsigned char kPlegatOEM[55] = {
    0x85, 0x82, 0x8A, 0xA1, 0xA2, 0x95, 0xA3, 0x87, 0xB7, 0x90, 0xD4, 0xD6, 0xE0, 0xE3, 0xE9, 0x80,
    0x8B, 0x81, 0xD8, 0x9A, 0xFA, 0xA4, 0xA0, 0xA5, 0xB5, 0x84, 0xC6, 0x83, 0x86, 0x89, 0x88, 0x8D,
    0x8C, 0x94, 0x93, 0xE4, 0x97, 0x96, 0x8E, 0xC7, 0xB6, 0x8F, 0xD3, 0xD2, 0xDE, 0xD7, 0x99, 0xE2,
    0xE5, 0xEB, 0xEA, 0xEC, 0xED, 0xD0, 0xD1};
// One entry shorter than the Windows-1252 pair because the y with dieresis, 0x98, is not listed:
// it has no folding in this code page.
const char kPlegatOEMA[] = "aeeiooucAEEIOOUCiuIU.naNAaaaaeeiiooouuAAAAEEIIOOOUUyYdD";
// The string's terminator is left out of the count. Plega uses a place in one list as an index
// into the other, so unequal lengths would pair letters wrongly or read past the end.
static_assert(sizeof kPlegatANSIA - 1 == sizeof kPlegatANSI, "folding table of Windows-1252");
static_assert(sizeof kPlegatOEMA - 1 == sizeof kPlegatOEM, "folding table of code page 850");

// Gives the first place of the byte, or -1. The cast matters where char is signed: 0xE9 would
// otherwise be compared as -23 and never match.
int PosicioEnLlista(const unsigned char *list, size_t n, char c)
{
    for (size_t i = 0; i < n; i++)
        if (list[i] == (unsigned char)c) return int(i);
    return -1;
}

// The lists of one code page, so that the same functions serve both. It owns nothing; the pointers
// lead to the constant tables above. The case lists have 27 entries by convention, while the
// folding list carries its length because it differs between the pages.
struct LletresCodiPagina {
    const unsigned char *majuscules, *minuscules;
    const unsigned char *plegat;
    size_t n_plegat;
    const char *plegat_a;
};
const LletresCodiPagina kANSI = {kMajusculesANSI, kMinusculesANSI, kPlegatANSI, sizeof kPlegatANSI, kPlegatANSIA};
const LletresCodiPagina kOEM = {kMajusculesOEM, kMinusculesOEM, kPlegatOEM, sizeof kPlegatOEM, kPlegatOEMA};

// ASCII is settled before the search, and a byte without a pair comes back unchanged. In
// Windows-1252, 0xE9 is found at place 2 of the small letters and gives 0xC9, place 2 of the
// capitals.
char Majuscula(const LletresCodiPagina &cp, char c)
{
    if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
    if ((unsigned char)c < 128) return c;
    int i = PosicioEnLlista(cp.minuscules, 27, c);
    return i >= 0 ? char(cp.majuscules[i]) : c;
}

// The upper case of every byte at once, for loops that fold many names: built from the same lists as
// Majuscula, the first place of a byte in the list deciding as it does there.
struct TaulaMajuscules {
    // Must be indexed with an unsigned char: a negative char would read before the array.
    unsigned char t[256];
    explicit TaulaMajuscules(const LletresCodiPagina &cp)
    {
        // Every byte starts as itself, so those that are not small letters need no further care.
        for (int c = 0; c < 256; c++) t[c] = (unsigned char)c;
        for (int c = 'a'; c <= 'z'; c++) t[c] = (unsigned char)(c - 'a' + 'A');
        // Runs from the last place to the first, so that for a byte listed twice the lowest place
        // is written last and stays.
        for (int i = 26; i >= 0; i--)
            if (cp.minuscules[i] >= 128) t[cp.minuscules[i]] = cp.majuscules[i];
    }
};

char MinusculaCarac(const LletresCodiPagina &cp, char c)
{
    if (c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
    if ((unsigned char)c < 128) return c;
    int i = PosicioEnLlista(cp.majuscules, 27, c);
    return i >= 0 ? char(cp.minuscules[i]) : c;
}

// Returns an int so that -1 can mean "no folding" without clashing with a character. The lists
// hold no ASCII, so callers must deal with ASCII before or after the call.
int Plega(const LletresCodiPagina &cp, char c)
{
    int i = PosicioEnLlista(cp.plegat, cp.n_plegat, c);
    return i >= 0 ? cp.plegat_a[i] : -1;
}

// Gives one character for each character, so texts can be changed in place. The full stop is not
// among those kept and becomes '_', yet the middle dot folds into a full stop.
char Identificador(const LletresCodiPagina &cp, char c)
{
    if (c == ' ' || c == '+' || c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
        (c >= 'A' && c <= 'Z'))
        return c;
    int f = Plega(cp, c);
    return f >= 0 ? char(f) : '_';
}

bool EsLletraASCII(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

// ---------------------------------------------------------------------------------------------------
// Code page 850 and Windows-1252.

char *ConverteixTextOEMaANSIN(char *text, size_t count)
{
    if (!text) return text;
    // With an explicit count the loop does not stop at a NUL, so a buffer holding several strings
    // can be converted at once; the NUL bytes stay as they are.
    if (count == FINS_AL_NUL) count = strlen(text);
    for (size_t i = 0; i < count; i++) {
        unsigned char b = (unsigned char)text[i];
        // For example, 0x82 reads entry 2 and becomes 0xE9. One byte replaces one byte, so the
        // length never changes.
        if (b >= 128) text[i] = char(kOemAAnsi[b - 128]);
    }
    return text;
}

char *ConverteixTextOEMaANSI(char *text) { return ConverteixTextOEMaANSIN(text, FINS_AL_NUL); }

// Takes a table already chosen, so the cache is consulted once for each text and not for each
// byte. The text must not be null; the callers test it.
static char *ConverteixTextANSIaOEMAmbTaula(char *text, size_t count, const unsigned char *taula)
{
    if (count == FINS_AL_NUL) count = strlen(text);
    for (size_t i = 0; i < count; i++) {
        unsigned char b = (unsigned char)text[i];
        if (b >= 128) text[i] = char(taula[b - 128]);
    }
    return text;
}

char *ConverteixTextANSIaOEMAmbSubstitut(char *text, int kind, char replacement)
{
    if (!text) return text;
    return ConverteixTextANSIaOEMAmbTaula(text, FINS_AL_NUL, DonaTaulaANSIaOEM(kind, replacement));
}

// 207 is 0xCF, the byte the plain table already gives for many characters without a counterpart.
// Kind 1 extends it to bytes the plain table lets through, such as 0x80.
char *ConverteixTextANSIaOEM(char *text) { return ConverteixTextANSIaOEMAmbSubstitut(text, 1, char(207)); }

char *ConverteixTextANSIaOEMN(char *text, size_t count)
{
    if (!text) return text;
    return ConverteixTextANSIaOEMAmbTaula(text, count, DonaTaulaANSIaOEM(1, char(207)));
}

// The result lies between 0 and 255, never negative. ASCII returns before the table is asked for,
// so it neither builds nor changes the cache.
int ConverteixCaracterANSIaOEMAmbSubstitut(char c, int kind, char replacement)
{
    unsigned char b = (unsigned char)c;
    if (b < 128) return b;
    return DonaTaulaANSIaOEM(kind, replacement)[b - 128];
}

int ConverteixCaracterANSIaOEM(char c) { return ConverteixCaracterANSIaOEMAmbSubstitut(c, 1, char(207)); }

int ConverteixCaracterOEMaANSI(char c)
{
    unsigned char b = (unsigned char)c;
    return b < 128 ? b : kOemAAnsi[b - 128];
}

char *RetornaArgument(char *text) { return text; }
char *RetornaPrimerArgument(char *text, int other) { return text; }
// Widens without a sign: 0xE9 comes back as 233.
int RetornaCaracter(char c) { return (unsigned char)c; }

// Pointers got earlier from DonaTaulaANSIaOEM are dead after this. The next conversion builds the
// table anew, and calling this twice in a row does no harm.
void AlliberaTaulaANSIaOEM(void)
{
    free(TaulaANSIaOEM);
    TaulaANSIaOEM = nullptr;
    TipusTaulaANSIaOEM = -1;
    SubstitutTaulaANSIaOEM = 0;
}

// ---------------------------------------------------------------------------------------------------
// Case and letters.

char MajusculaAmbAccents(char c) { return Majuscula(kANSI, c); }
const unsigned char *TaulaMajusculesAmbAccents(void)
{
    // Built at the first call and kept until the program ends, so callers may hold the pointer and
    // must not free it.
    static const TaulaMajuscules t(kANSI);
    return t.t;
}
char MinusculaAmbAccents(char c) { return MinusculaCarac(kANSI, c); }

int EsMajuscula(char c) { return (c >= 'A' && c <= 'Z') || PosicioEnLlista(kMajusculesANSI, 27, c) >= 0; }
int EsMinuscula(char c) { return (c >= 'a' && c <= 'z') || PosicioEnLlista(kMinusculesANSI, 27, c) >= 0; }

int EsLletra(char c)
{
    if (EsLletraASCII(c)) return 1;
    unsigned char b = (unsigned char)c;
    if (b == kYDieresiANSI) return 1;
    // Has to come before the list search, which would find 0xF0 in the last place of
    // kMinusculesANSI.
    if (b == kEthMinusculaANSI) return 0; // the lower-case eth is not in the letter list of this code page
    return PosicioEnLlista(kMajusculesANSI, 27, c) >= 0 || PosicioEnLlista(kMinusculesANSI, 27, c) >= 0;
}

char *MajusculesAmbAccents(char *text)
{
    if (!text) return text;
    for (char *p = text; *p; p++) *p = MajusculaAmbAccents(*p);
    return text;
}

char *MinusculesAmbAccents(char *text)
{
    if (!text) return text;
    for (char *p = text; *p; p++) *p = MinusculaAmbAccents(*p);
    return text;
}

// Changes the first letter in place through the conversion given. One leading '&', the Windows
// mark for a shortcut key, is stepped over: "&obre" becomes "&Obre".
static char *PrimeraLletra(char *text, char (*conversio)(char))
{
    if (!text || !*text) return text;
    char *p = text[0] == '&' ? text + 1 : text;
    // A text made of '&' alone ends here, with p on the terminator.
    if (*p) *p = conversio(*p);
    return text;
}

char *PrimeraLletraMajuscula(char *text) { return PrimeraLletra(text, MajusculaAmbAccents); }
char *PrimeraLletraMinuscula(char *text) { return PrimeraLletra(text, MinusculaAmbAccents); }

char CaracterIdentificador(char c) { return Identificador(kANSI, c); }

char *TreuAccentsIdentificador(char *text)
{
    if (!text) return text;
    for (char *p = text; *p; p++) *p = CaracterIdentificador(*p);
    return text;
}

// Looser than CaracterIdentificador: it also keeps the punctuation listed below and turns quotes
// into an apostrophe instead of '_'.
char CaracterNomSenseAccents(char c)
{
    // strchr also matches the terminator, so a NUL character is returned unchanged.
    if (c == ' ' || EsLletraASCII(c) || (c >= '0' && c <= '9') || strchr("-+/\\().:,;'", c)) return c;
    int f = Plega(kANSI, c);
    if (f >= 0) return char(f);
    unsigned char b = (unsigned char)c;
    // Double quote, grave and acute accents and the four typographic quotes 0x91 to 0x94 all
    // become an apostrophe.
    if (c == '"' || c == '`' || (b >= 0x91 && b <= 0x94) || b == 0xB4) return '\'';
    return '_';
}

char *TreuAccentsNom(char *text)
{
    if (!text) return text;
    for (char *p = text; *p; p++) *p = CaracterNomSenseAccents(*p);
    return text;
}

char *MajusculesSenseAccents(char *text)
{
    if (!text) return text;
    // Folding first leaves nothing but ASCII, so the plain a to z step that follows is enough:
    // "Càlcul.1" becomes "Calcul_1" and then "CALCUL_1".
    TreuAccentsIdentificador(text);
    for (char *p = text; *p; p++)
        if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
    return text;
}

char MajusculaOEM(char c) { return Majuscula(kOEM, c); }
const unsigned char *TaulaMajusculesOEM(void)
{
    // A table apart from the Windows-1252 one, since the same byte stands for different letters:
    // 0x82 maps to 0x90 here and to itself there.
    static const TaulaMajuscules t(kOEM);
    return t.t;
}
char MinusculaOEM(char c) { return MinusculaCarac(kOEM, c); }
int EsMajusculaOEM(char c) { return (c >= 'A' && c <= 'Z') || PosicioEnLlista(kMajusculesOEM, 27, c) >= 0; }
int EsMinusculaOEM(char c) { return (c >= 'a' && c <= 'z') || PosicioEnLlista(kMinusculesOEM, 27, c) >= 0; }

// Unlike EsLletra, it makes no exception for the small eth: 0xD0 is found in kMinusculesOEM and
// counts as a letter.
int EsLletraOEM(char c)
{
    return EsLletraASCII(c) || (unsigned char)c == kYDieresiOEM || PosicioEnLlista(kMajusculesOEM, 27, c) >= 0 ||
           PosicioEnLlista(kMinusculesOEM, 27, c) >= 0;
}

char *MajusculesOEM(char *text)
{
    if (!text) return text;
    for (char *p = text; *p; p++) *p = MajusculaOEM(*p);
    return text;
}

char *MinusculesOEM(char *text)
{
    if (!text) return text;
    for (char *p = text; *p; p++) *p = MinusculaOEM(*p);
    return text;
}

char CaracterIdentificadorOEM(char c) { return Identificador(kOEM, c); }

char *TextIdentificadorOEM(char *text)
{
    if (!text) return text;
    for (char *p = text; *p; p++) *p = CaracterIdentificadorOEM(*p);
    return text;
}

// ---------------------------------------------------------------------------------------------------
// Encoding of a text file.

namespace {

// Checks the shape only: a lead byte followed by as many continuation bytes as it announces. Pure
// ASCII passes, and so do zero bytes.
bool SonTotsUTF8(const unsigned char *s, size_t n)
{
    size_t i = 0;
    while (i < n) {
        unsigned char b = s[i];
        size_t seguents;
        // The high bits of the lead byte give the number of bytes that follow: 0xC3 announces one,
        // 0xE2 two, 0xF0 three. A continuation byte in the lead place ends the check with false.
        if (b < 0x80) seguents = 0;
        else if ((b & 0xE0) == 0xC0) seguents = 1;
        else if ((b & 0xF0) == 0xE0) seguents = 2;
        else if ((b & 0xF8) == 0xF0) seguents = 3;
        else return false;
        // With n = 10, a 0xC3 at i = 9 would need s[10], so the answer is false before anything
        // past the end is read.
        if (i + seguents >= n && seguents > 0) return false; // cut by the end of the bytes read
        for (size_t k = 1; k <= seguents; k++)
            if ((s[i + k] & 0xC0) != 0x80) return false;
        i += seguents + 1;
    }
    return true;
}

// Bytes that count as a vote for code page 850. This list and the next share no byte, so a byte
// never votes for both.
const unsigned char kLletresOEM[] = {0x80, 0x82, 0x85, 0x87, 0x8A, 0x90, 0x95, 0xA0, 0xA1,
                                     0xA2, 0xA3, 0xA4, 0xA5, 0xB5, 0xB7, 0xD4, 0xD6, 0xE3};
const unsigned char kLletresANSI[] = {0xC0, 0xC1, 0xC7, 0xC8, 0xC9, 0xCD, 0xD1, 0xD2, 0xD3,
                                      0xDA, 0xE1, 0xE7, 0xE8, 0xED, 0xF1, 0xF2, 0xF3};

} // namespace

// Decides from the first bytes of the file, at most maximum of them. The tests go from the firmest
// evidence to the weakest: empty, byte order mark, valid UTF-8, control bytes, and last a count of
// typical letters. Each failure shows its message and gives CODIFICACIO_ERROR.
int DetectaCodificacioFitxerText(const char *path, size_t maximum)
{
    if (!path) {
        MostraMissatgeError(stb(0, 901, 3));
        return CODIFICACIO_ERROR;
    }
    FILE *f = ObreFitxer(path, "rb");
    if (!f) {
        MostraMissatgeError(stb(0, 0, 3));
        return CODIFICACIO_ERROR;
    }
    // Stays an error until a test decides, so the failure branches need only show a message and
    // break.
    int result = CODIFICACIO_ERROR;
    unsigned char *bytes = nullptr;
    // Not a loop: it runs once, and break leads to the shared closing of the file and release of
    // the block.
    do {
        if (_fseeki64(f, 0, SEEK_END) != 0) {
            MostraMissatgeError(stb(0, 19, 3));
            break;
        }
        int64_t length = _ftelli64(f);
        if (length == 0) {
            result = CODIFICACIO_BUIT;
            break;
        }
        if (length < 0) {
            MostraMissatgeError(stb(0, 901, 3));
            break;
        }
        // The limit applies to the whole file, even when maximum would read only a small part of
        // it.
        if (uint64_t(length) > UINT32_MAX) {
            MostraMissatgeError(stb(0, 276, 3));
            break;
        }
        size_t n = size_t(length) < maximum ? size_t(length) : maximum;
        // Windows cannot lock a movable block of zero bytes, hence at least one byte when maximum
        // is 0.
        bytes = (unsigned char *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE, n ? n : 1));
        if (!bytes) {
            MostraErrorMancaMemoria();
            break;
        }
        if (_fseeki64(f, 0, SEEK_SET) != 0 || fread(bytes, 1, n, f) != n) {
            MostraMissatgeError(stb(0, 19, 3));
            break;
        }
        if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
            result = CODIFICACIO_UTF8;
            break;
        }
        // A text with nothing but ASCII is reported as UTF-8 here, so the tests below see only
        // bytes that fail as UTF-8.
        if (SonTotsUTF8(bytes, n)) {
            result = CODIFICACIO_UTF8;
            break;
        }
        result = CODIFICACIO_ANSI;
        size_t oem = 0, ansi = 0;
        for (size_t i = 0; i < n; i++) {
            unsigned char b = bytes[i];
            // Line ends, tab, bell and 0x1A, the DOS end-of-file mark, are accepted in a text;
            // another byte below 0x20 makes the file binary at once.
            if (b < 0x20 && b != '\r' && b != '\n' && b != '\t' && b != 0x07 && b != 0x1A) {
                result = CODIFICACIO_BINARI;
                break;
            }
            if (memchr(kLletresOEM, b, sizeof kLletresOEM)) oem++;
            if (memchr(kLletresANSI, b, sizeof kLletresANSI)) ansi++;
        }
        // A tie stays with Windows-1252: three votes each give CODIFICACIO_ANSI, four against
        // three give CODIFICACIO_OEM.
        if (result == CODIFICACIO_ANSI && oem > ansi) result = CODIFICACIO_OEM;
    } while (false);
    fclose(f);
    AlliberaMemoriaGlobal(bytes);
    return result;
}

// ---------------------------------------------------------------------------------------------------
// UTF-8, UTF-16 and BSTR through the system's conversions.

namespace {

// 1252 selects the system's ANSI page and any other number its OEM page, so results follow the
// settings of the machine and not the tables above.
UINT CodiPaginaSistema(int code_page) { return code_page == 1252 ? CP_ACP : CP_OEMCP; }

// Conversions to 8 bits compose a letter followed by a combining accent into one precomposed letter.
const DWORD kFlagsA8Bits = WC_COMPOSITECHECK;

// Fallback when a conversion fails: the bytes are copied unconverted and cut to fit. The length
// returned leaves out the terminator, whereas the system's conversions with length -1 count it.
int CopiaAcotadaILlargada(char *out, const char *text, size_t size)
{
    if (!out || size == 0) return 0;
    CopiaCadenaAcotada(out, text, size);
    return int(strlen(out));
}

const char *SaltaMarcaOrdre(const char *utf8)
{
    const unsigned char *s = (const unsigned char *)utf8;
    // The tests stop at the first mismatch, so a text shorter than three bytes is not read past
    // its terminator.
    return (s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF) ? utf8 + 3 : utf8;
}

} // namespace

// Goes through UTF-16, as Windows has no direct conversion between two byte encodings. On success
// the result counts the terminator: "abc" gives 4.
int TextAUTF8DesDe(const char *text, char *out, size_t size, int code_page)
{
    size_t length = strlen(text);
    // One byte yields at most one UTF-16 unit, so the length plus a terminator is enough: 8 bytes
    // for "abc".
    WCHAR *wide = (WCHAR *)malloc(2 * length + 2);
    if (!wide) return CopiaAcotadaILlargada(out, text, size);
    int n = MultiByteToWideChar(CodiPaginaSistema(code_page), 0, text, -1, wide, int(length + 1));
    if (n == 0) {
        free(wide);
        return CopiaAcotadaILlargada(out, text, size);
    }
    int written = WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, int(size), nullptr, nullptr);
    free(wide);
    if (written == 0 && out && size > 0) out[0] = '\0'; // never leave a text without its end
    return written;
}

int TextAUTF8(const char *text, char *out, size_t size) { return TextAUTF8DesDe(text, out, size, 1252); }

// Grows the caller's buffer when needed and never shrinks it, so one buffer can serve many texts.
// The text must not lie inside that buffer, because realloc may move it. Returns 0, or 1 when
// memory runs out.
int ConverteixAUTF8DesDe(char **buffer, size_t *capacity, const char *text, int code_page)
{
    // Allows four bytes of UTF-8 for each input byte and one for the terminator: "abc" asks for
    // 13.
    size_t needed = 4 * strlen(text) + 1;
    if (!*buffer || *capacity < needed) {
        // Kept in a separate variable so that, on failure, the caller's buffer and capacity remain
        // valid and still belong to the caller.
        char *grown = (char *)realloc(*buffer, needed);
        if (!grown) {
            MostraErrorMancaMemoria();
            return 1;
        }
        *buffer = grown;
        *capacity = needed;
    }
    TextAUTF8DesDe(text, *buffer, *capacity, code_page);
    return 0;
}

int ConverteixAUTF8(char **buffer, size_t *capacity, const char *text)
{
    return ConverteixAUTF8DesDe(buffer, capacity, text, 1252);
}

// The output may be the input buffer, since the whole text is in the wide copy before anything is
// written. If the conversion fails, the UTF-8 bytes themselves are copied, cut to size.
int TextUTF8AJocCaracters(const char *utf8, char *out, size_t size, int code_page)
{
    const char *source = SaltaMarcaOrdre(utf8);
    size_t length = strlen(source);
    WCHAR *wide = (WCHAR *)malloc(2 * length + 2);
    if (!wide) return CopiaAcotadaILlargada(out, source, size);
    int n = MultiByteToWideChar(CP_UTF8, 0, source, -1, wide, int(length + 1));
    int written = 0;
    if (n > 0) written = WideCharToMultiByte(CodiPaginaSistema(code_page), kFlagsA8Bits, wide, -1, out, int(size),
                                             nullptr, nullptr);
    free(wide);
    if (written == 0) {
        // The source may be the output buffer itself: copy through a local copy.
        std::vector<char> copy(source, source + length + 1);
        return CopiaAcotadaILlargada(out, copy.data(), size);
    }
    return written;
}

int TextUTF8AANSI(const char *utf8, char *out, size_t size) { return TextUTF8AJocCaracters(utf8, out, size, 1252); }

namespace {

// Letters that a UTF-8 text may hold in a form the conversion cannot show: a sequence of up to 3 bytes
// (2-byte ones padded with 0) and its Windows-1252 letter. Rows 0 to 25 are a letter followed by a
// combining accent, 26 to 30 two-byte letters, 31 to 43 three-byte letters.
struct CorreccioUTF8 {
    // Compared byte by byte with the source, never with the converted text.
    unsigned char seq[3];
    // Rows 0 to 25 give the accented letter, the rest a plain ASCII letter without its accent.
    unsigned char ansi;
};
// CorregeixAccentsDescompostos names the row ranges by number, so adding or moving a row means
// adjusting them there.
const CorreccioUTF8 kCorreccions[44] = {
    {{'a', 0xCC, 0x80}, 0xE0}, {{'e', 0xCC, 0x80}, 0xE8}, {{'i', 0xCC, 0x80}, 0xEC}, {{'o', 0xCC, 0x80}, 0xF2},
    {{'u', 0xCC, 0x80}, 0xF9}, {{'a', 0xCC, 0x81}, 0xE1}, {{'e', 0xCC, 0x81}, 0xE9}, {{'i', 0xCC, 0x81}, 0xED},
    {{'o', 0xCC, 0x81}, 0xF3}, {{'u', 0xCC, 0x81}, 0xFA}, {{'A', 0xCC, 0x80}, 0xC0}, {{'E', 0xCC, 0x80}, 0xC8},
    {{'I', 0xCC, 0x80}, 0xCC}, {{'O', 0xCC, 0x80}, 0xD2}, {{'U', 0xCC, 0x80}, 0xD9}, {{'A', 0xCC, 0x81}, 0xC1},
    {{'E', 0xCC, 0x81}, 0xC9}, {{'I', 0xCC, 0x81}, 0xCD}, {{'O', 0xCC, 0x81}, 0xD3}, {{'U', 0xCC, 0x81}, 0xDA},
    {{'c', 0xCC, 0xA7}, 0xE7}, {{'C', 0xCC, 0xA7}, 0xC7}, {{'n', 0xCC, 0x83}, 0xF1}, {{'N', 0xCC, 0x83}, 0xD1},
    {{'u', 0xCC, 0x88}, 0xFC}, {{'U', 0xCC, 0x88}, 0xDC},
    {{0xC3, 0xBD, 0}, 'y'}, {{0xC5, 0x84, 0}, 'n'}, {{0xC7, 0xB5, 0}, 'g'}, {{0xC8, 0x9B, 0}, 't'},
    {{0xC9, 0x99, 0}, 'a'},
    {{0xE1, 0xB8, 0xA4}, 'H'}, {{0xE1, 0xBB, 0xA5}, 'u'}, {{0xE1, 0xBA, 0xA1}, 'a'}, {{0xE1, 0xBA, 0xA3}, 'a'},
    {{0xE1, 0xBA, 0xA7}, 'a'}, {{0xE1, 0xBA, 0xB1}, 'a'}, {{0xE1, 0xBA, 0xB5}, 'a'}, {{0xE1, 0xBA, 0xBB}, 'e'},
    {{0xE1, 0xBA, 0xBF}, 'e'}, {{0xE1, 0xBB, 0x8B}, 'i'}, {{0xE1, 0xBB, 0x8D}, 'o'}, {{0xE1, 0xBB, 0x99}, 'o'},
    {{0xE1, 0xBB, 0x93}, 'o'},
};

// The letter of a row in the code page asked for (code page 850 through the substitutions of kind 2).
char LletraCorreccio(const CorreccioUTF8 &row, int code_page)
{
    if (code_page == 1252) return char(row.ansi);
    // This leaves the shared table built with kind 2 and '?'; the next ConverteixTextANSIaOEM
    // rebuilds it with its own substitution.
    return char(ConverteixCaracterANSIaOEMAmbSubstitut(char(row.ansi), 2, '?'));
}

// Both ends of the range are included. With bytes = 2 the padding zero of a row is not compared.
int CercaCorreccio(const unsigned char *s, size_t bytes, int first, int last)
{
    for (int r = first; r <= last; r++)
        if (memcmp(kCorreccions[r].seq, s, bytes) == 0) return r;
    return -1;
}

bool EsContinuacio(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

} // namespace

// Walks the UTF-8 source and its converted text side by side, i counting source bytes and pos
// converted characters, and mends the letters the conversion lost. The two must be separate
// buffers. The text can only keep its length or shrink, so no size is needed.
int CorregeixAccentsDescompostos(const char *source, char *text, int code_page)
{
    const unsigned char *s = (const unsigned char *)SaltaMarcaOrdre(source);
    size_t n = strlen((const char *)s);
    size_t out_length = strlen(text);
    size_t i = 0, pos = 0;
    int characters = 0;
    while (i < n) {
        unsigned char b = s[i];
        if (b < 0x80 && i + 2 < n && (s[i + 1] == 0xCC || s[i + 1] == 0xCD) && EsContinuacio(s[i + 2])) {
            // A letter and a combining accent. When the conversion found no letter for the pair it wrote
            // the letter and the accent apart: the accent's character goes, so that the walk stays on step.
            if (pos < out_length) {
                // The bare letter still being there shows that the pair was not composed. From
                // 'a', 0xCC, 0x80, 'b' the conversion may leave "a?b": the '?' is removed, giving
                // "ab", and row 0 then turns the 'a' into 0xE0.
                if (text[pos] == char(b) && pos + 1 < out_length) {
                    // The count takes in the terminator: for "a?b" with pos 0 it moves two bytes,
                    // 'b' and the NUL.
                    memmove(text + pos + 1, text + pos + 2, out_length - pos - 1);
                    out_length--;
                }
                int r = CercaCorreccio(s + i, 3, 0, 25);
                if (r >= 0) text[pos] = LletraCorreccio(kCorreccions[r], code_page);
                else if (text[pos] == '?') text[pos] = char(b);
            }
            i += 3;
        } else if (b < 0x80) {
            i += 1;
        } else if (b >= 0xC0 && b <= 0xDF && i + 1 < n && EsContinuacio(s[i + 1])) {
            // Only a '?' is replaced, so a letter the code page could show is left alone. A
            // question mark of the source itself is ASCII and went through the branch above.
            if (pos < out_length && text[pos] == '?') {
                int r = CercaCorreccio(s + i, 2, 26, 30);
                if (r >= 0) text[pos] = LletraCorreccio(kCorreccions[r], code_page);
            }
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF && i + 2 < n && EsContinuacio(s[i + 1]) && EsContinuacio(s[i + 2])) {
            if (pos < out_length && text[pos] == '?') {
                int r = CercaCorreccio(s + i, 3, 31, 43);
                if (r >= 0) text[pos] = LletraCorreccio(kCorreccions[r], code_page);
            }
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF7 && i + 3 < n && EsContinuacio(s[i + 1]) && EsContinuacio(s[i + 2]) &&
                   EsContinuacio(s[i + 3])) {
            i += 4;
        } else {
            // Malformed bytes stop the walk, as the two positions can no longer be matched.
            // Corrections made so far stay in the text.
            return 0;
        }
        // Every accepted sequence, whatever its length in bytes, counts as one position in the
        // converted text.
        pos++;
        characters++;
    }
    return characters;
}

int TextUTF8AJocCaractersCorregit(const char *utf8, char *out, size_t size, int code_page)
{
    // When converting in place the source is overwritten, and the correction would have nothing to
    // compare with, so it is left out.
    if (out == utf8) return TextUTF8AJocCaracters(utf8, out, size, code_page);
    int written = TextUTF8AJocCaracters(utf8, out, size, code_page);
    if (written <= 0) return written;
    // From here the result is a number of characters without the terminator, or 0 for malformed
    // UTF-8, even though the text has been written.
    return CorregeixAccentsDescompostos(utf8, out, code_page);
}

int TextUTF8AANSICorregit(const char *utf8, char *out, size_t size)
{
    return TextUTF8AJocCaractersCorregit(utf8, out, size, 1252);
}

// The count is in wide characters and includes the terminator. A result of 0 means failure, for
// example an output that is too short.
int TextAWide(const char *text, WCHAR *out, int count, int code_page)
{
    return MultiByteToWideChar(CodiPaginaSistema(code_page), 0, text, -1, out, count);
}

int TextANSIAWide(const char *text, WCHAR *out, int count) { return TextAWide(text, out, count, 1252); }

int WideATextJocCaracters(const WCHAR *wide, char *out, int size, int code_page)
{
    return WideCharToMultiByte(CodiPaginaSistema(code_page), kFlagsA8Bits, wide, -1, out, size, nullptr, nullptr);
}

// Code pages whose first 128 bytes are ASCII's: a character below 0x80 is its own byte there.
static bool EsJocSobreASCII(UINT joc)
{
    return (joc >= 1250 && joc <= 1258) || joc == 437 || joc == 850 || joc == 852 || joc == 65001 ||
           (joc >= 28591 && joc <= 28605);
}

// Converts one character at a time, so that each loss becomes one '?' and can be counted. The
// counter is optional and is added to, not reset; a null text gives an empty string.
std::string TextDeAmpleAJoc(const WCHAR *ample, UINT joc, unsigned long *perduts)
{
    std::string r;
    const bool ascii = EsJocSobreASCII(joc);
    for (size_t i = 0; ample && ample[i]; i++) {
        if (ascii && ample[i] < 0x80) {
            r += (char)ample[i];
            continue;
        }
        // A surrogate pair has to be converted as one unit of two. Looking at the next element is
        // within bounds, since it is at the latest the terminator.
        int n = ample[i] >= 0xD800 && ample[i] <= 0xDBFF && ample[i + 1] >= 0xDC00 && ample[i + 1] <= 0xDFFF ? 2 : 1;
        char b[8] = "";
        BOOL perdut = FALSE;
        // UTF-8 takes no default character (the call would fail for every character): it loses none.
        int k = joc == CP_UTF8 ? WideCharToMultiByte(joc, 0, ample + i, n, b, sizeof b, nullptr, nullptr)
                               : WideCharToMultiByte(joc, 0, ample + i, n, b, sizeof b, "?", &perdut);
        if (k <= 0 || perdut) {
            r += '?';
            if (perduts) (*perduts)++;
        } else
            r.append(b, (size_t)k);
        // Steps over the second half of a pair: with n = 2 this adds 1 and the loop adds the
        // other.
        i += (size_t)n - 1;
    }
    return r;
}

int WideAANSI(const WCHAR *wide, char *out, int size) { return WideATextJocCaracters(wide, out, size, 1252); }

static void MostraErrorSistemaCarac(void)
{
    char text[512];
    // If the system's text cannot be had, the box is shown empty rather than with an unset buffer.
    if (DonaTextDarrerErrorSistema(text, sizeof text) != 0) text[0] = '\0';
    MostraMissatgeError(text);
}

// Converts exactly count bytes, so the result ends in a NUL only if the count covers one, as
// DonaWideDeText sees to. The caller releases the block with AlliberaMemoriaGlobal; null comes
// after an error box.
WCHAR *DonaWideDeANSI(const char *text, int count)
{
    WCHAR *wide = (WCHAR *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE, size_t(count > 0 ? count : 1) * 2));
    if (!wide) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    if (count > 0 && MultiByteToWideChar(CP_ACP, 0, text, count, wide, count) == 0) {
        MostraErrorSistemaCarac();
        AlliberaMemoriaGlobal(wide);
        return nullptr;
    }
    return wide;
}

WCHAR *DonaWideDeText(const char *text) { return DonaWideDeANSI(text, int(strlen(text) + 1)); }

BSTR CadenaABSTR(const char *text)
{
    WCHAR *wide = DonaWideDeText(text);
    if (!wide) return nullptr;
    // SysAllocString makes its own copy, so the wide text can go at once. The caller owns the BSTR
    // and frees it with SysFreeString.
    BSTR result = SysAllocString(wide);
    AlliberaMemoriaGlobal(wide);
    if (!result) MostraErrorMancaMemoria();
    return result;
}

// The size includes the terminator, so even an empty text gives 1 and 0 can only mean failure.
int DonaMidaANSIDeWide(const WCHAR *wide)
{
    int n = WideCharToMultiByte(CP_ACP, kFlagsA8Bits, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n == 0) MostraErrorSistemaCarac();
    return n;
}

char *DonaANSIDeWide(const WCHAR *wide)
{
    int n = DonaMidaANSIDeWide(wide);
    // The message has already been shown by DonaMidaANSIDeWide.
    if (n == 0) return nullptr;
    char *text = (char *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size_t(n)));
    if (!text) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    // Uses the same page and flags as the measuring call; with others the text might not fit in n
    // bytes.
    if (WideCharToMultiByte(CP_ACP, kFlagsA8Bits, wide, -1, text, n, nullptr, nullptr) == 0) {
        MostraErrorSistemaCarac();
        AlliberaMemoriaGlobal(text);
        return nullptr;
    }
    return text;
}

// Returns 0 when converted, 2 when the output is too small and the flags ask to be told, and 1 for
// other failures, with a message unless silenced.
int ConverteixUnicodeAAnsi(const WCHAR *wide, char *out, int size, int flags)
{
    if (out && size > 0) out[0] = '\0';
    if (WideCharToMultiByte(CP_ACP, kFlagsA8Bits, wide, -1, out, size, nullptr, nullptr) != 0) return 0;
    // Read at once, before another call can change it.
    DWORD error = GetLastError();
    // A failed conversion may have written part of the text, so the output is emptied again.
    if (out && size > 0) out[0] = '\0';
    // Comes before the silent test, so with both flags a short output still gives 2: "Hola" needs
    // 5 bytes and fails with 4.
    if ((flags & UNICODE_A_ANSI_AVISA_MIDA) && error == ERROR_INSUFFICIENT_BUFFER) return 2;
    if (flags & UNICODE_A_ANSI_SILENCIOS) return 1;
    MostraErrorSistemaCarac();
    return 1;
}
