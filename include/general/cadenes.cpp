// Core text helpers.
#include "general/cadenes.h"

#include <cstdlib>
#include <cstring>

#include <windows.h>

#include "general/missatge.h"
#include "general/stb.h"
#include "general/textcomu.h"

// Null counts as blank, so a caller can test a pointer and its text in one call.
int EsCadenaBuida(const char *text)
{
    if (!text) return 1;
    for (; *text; text++)
        if (!EsBlanc(*text)) return 0;
    return 1;
}

int PosicioCaracter(const char *text, char c)
{
    // strchr finds the terminator when asked for 0; the test keeps that from counting as a
    // position.
    if (!text || c == 0) return -1;
    const char *p = strchr(text, c);
    return p ? int(p - text) : -1;
}

char *CercaSubcadenaSenseMajuscules(const char *text, const char *sought)
{
    if (!text || !sought) return nullptr;
    size_t n = strlen(sought);
    // An empty sought is found at the start of the text, as strstr does.
    if (n == 0) return const_cast<char *>(text);
    unsigned char first = PlegaASCII((unsigned char)sought[0]);
    for (const char *p = text; *p; p++) {
        if (PlegaASCII((unsigned char)*p) != first) continue;
        // The rest of sought may not run past the text's NUL: a mismatch on the NUL stops it first.
        if (IgualsSenseMajusculesN(p + 1, sought + 1, n - 1)) return const_cast<char *>(p);
    }
    return nullptr;
}

char *CercaDarreraSubcadena(const char *text, const char *sought)
{
    if (!text || !sought) return nullptr;
    if (*sought == 0) return const_cast<char *>(text);
    const char *last = nullptr;
    // The search goes on one byte after a match, not after its end, so overlapping matches count:
    // the last "aa" of "aaa" is at 1.
    for (const char *p = strstr(text, sought); p; p = strstr(p + 1, sought)) last = p;
    return const_cast<char *>(last);
}

char *AcabaAmbCadena(const char *text, const char *ending)
{
    if (!text || !ending) return nullptr;
    size_t lt = strlen(text), le = strlen(ending);
    // Keeps the unsigned subtraction below from wrapping. An empty ending passes and gives a
    // pointer to the terminator, not null.
    if (le > lt) return nullptr;
    const char *tail = text + (lt - le);
    return memcmp(tail, ending, le) == 0 ? const_cast<char *>(tail) : nullptr;
}

char *AcabaAmbCadenaSenseMajuscules(const char *text, const char *ending)
{
    if (!text || !ending) return nullptr;
    size_t lt = strlen(text), le = strlen(ending);
    if (le > lt) return nullptr;
    const char *tail = text + (lt - le);
    return IgualsSenseMajusculesN(tail, ending, le) ? const_cast<char *>(tail) : nullptr;
}

int ComptaCaracter(const char *text, char c)
{
    if (!text || c == 0) return 0;
    int n = 0;
    for (; *text; text++)
        if (*text == c) n++;
    return n;
}

int ComptaSubcadena(const char *text, const char *sought)
{
    if (!text || !sought || !*sought) return 0;
    size_t len = strlen(sought);
    int n = 0;
    // Matches do not overlap here: "aaa" holds one "aa". DonaLlargadaAmbSubstitucio relies on it,
    // as SubstitueixSubcadena too goes on after the whole match.
    for (const char *p = strstr(text, sought); p; p = strstr(p + len, sought)) n++;
    return n;
}

char *TreuBlancsInicials(char *text)
{
    if (!text) return nullptr;
    size_t i = 0;
    while (EsBlanc(text[i])) i++;
    // The two ranges overlap, hence memmove; the + 1 takes the terminator along.
    if (i) memmove(text, text + i, strlen(text + i) + 1);
    return text;
}

char *TreuBlancsFinals(char *text)
{
    if (!text) return nullptr;
    size_t n = strlen(text);
    while (n > 0 && EsBlanc(text[n - 1])) n--;
    text[n] = 0;
    return text;
}

char *TreuBlancsExtrems(char *text)
{
    if (!text) return nullptr;
    // The end goes first, which leaves less text to move at the start.
    TreuBlancsFinals(text);
    return TreuBlancsInicials(text);
}

// Trims a field of n characters. When a blank goes, the text ends with the field: "  abcd" with n
// = 4 gives "ab". Without a leading blank nothing is touched, not even what follows the field.
char *TreuBlancsInicialsN(char *text, size_t n)
{
    if (!text) return nullptr;
    size_t i = 0;
    while (i < n && EsBlanc(text[i])) i++;
    if (i == 0) return text;
    size_t j = 0;
    for (size_t k = i; k < n && text[k]; k++) text[j++] = text[k];
    text[j] = 0;
    return text;
}

char *TreuBlancsFinalsN(char *text, size_t length)
{
    if (!text) return nullptr;
    // A length past the text would read beyond its NUL: the text itself is the field then.
    size_t len = strlen(text);
    if (length > len) length = len;
    if (length == 0 || !EsBlanc(text[length - 1])) return text;
    // "ab  cd" with length 4 is cut at 2 and gives "ab"; with length 2 the field ends in a letter
    // and the whole text stays. A field of nothing but blanks ends empty.
    size_t i = length - 1;
    while (i > 0 && EsBlanc(text[i - 1])) i--;
    text[i] = 0;
    return text;
}

// Takes off '\r' and '\n' in whatever order they come and returns 1 when at least one went. The
// NUL is written inside the field, so text after length is lost in that case.
int TreuSaltsDeLiniaFinalsN(char *text, size_t length)
{
    if (!text) return 0;
    size_t len = strlen(text);
    if (length > len) length = len;
    int removed = 0;
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) {
        text[--length] = 0;
        removed = 1;
    }
    return removed;
}

int TreuSaltsDeLiniaFinals(char *text)
{
    if (!text) return 0;
    return TreuSaltsDeLiniaFinalsN(text, strlen(text));
}

// The zero fill writes the whole of size, so size must be the real capacity of dest even when src
// is short. A null src gives an empty text.
char *CopiaCadenaAcotada(char *dest, const char *src, size_t size)
{
    if (!dest) return dest;
    if (size == 0) {
        dest[0] = 0;
        return dest;
    }
    if (!src) src = "";
    // As strncpy with the last byte kept for the terminator, zeros after the text included; spelt out, as
    // GCC takes a deliberate cut for a mistake once the call is inlined with constant sizes.
    size_t n = strnlen(src, size - 1);
    memcpy(dest, src, n);
    memset(dest + n, 0, size - n);
    return dest;
}

char *ConcatenaCadenaAcotada(char *dest, const char *src, size_t size)
{
    if (!dest) return dest;
    if (size == 0) {
        dest[0] = 0;
        return dest;
    }
    size_t len = strlen(dest);
    if (src && len < size - 1) {
        // "abc" and "defg" with size 6 leave room for 2, which gives "abcde".
        size_t room = size - 1 - len;
        size_t n = strnlen(src, room);
        memcpy(dest + len, src, n);
        dest[len + n] = 0;
    }
    // A dest that was already longer than size - 1 is cut here.
    dest[size - 1] = 0;
    return dest;
}

// Differs from ConcatenaCadenaAcotada in size 0: dest stays as it is, where the other empties it.
char *ConcatenaCadenaLimitada(char *dest, const char *src, size_t size)
{
    if (size == 0) return dest;
    return ConcatenaCadenaAcotada(dest, src, size);
}

// Cuts at the first c and returns the text after it, which may be empty; null means that c was not
// found and nothing was cut. Both parts stay in the caller's buffer.
char *TallaCadenaAlCaracter(char *text, char c)
{
    if (!text || c == 0) return nullptr;
    char *p = strchr(text, c);
    if (!p) return nullptr;
    *p = 0;
    return p + 1;
}

char *TallaCadenaALaSubcadena(char *text, const char *separator)
{
    if (!text || !separator || !*separator) return nullptr;
    char *p = strstr(text, separator);
    if (!p) return nullptr;
    *p = 0;
    return p + 1;
}

char *SubstitueixCaracter(char *text, char old_c, char new_c)
{
    if (!text || old_c == 0) return text;
    for (char *p = text; *p; p++)
        if (*p == old_c) *p = new_c;
    return text;
}

// Works in place and does not know the capacity: when new_s is longer than old_s, the caller must
// have room for DonaLlargadaAmbSubstitucio characters and the NUL.
char *SubstitueixSubcadena(char *text, const char *old_s, const char *new_s)
{
    if (!text || !old_s || !*old_s) return text;
    if (!new_s) new_s = "";
    size_t lo = strlen(old_s), ln = strlen(new_s);
    char *p = text;
    while ((p = strstr(p, old_s)) != nullptr) {
        if (lo != ln) memmove(p + ln, p + lo, strlen(p + lo) + 1);
        memcpy(p, new_s, ln);
        // Going on after the inserted text keeps it from being searched again; replacing "a" by
        // "aa" would otherwise not end.
        p += ln;
    }
    return text;
}

int DonaLlargadaAmbSubstitucio(const char *text, const char *old_s, const char *new_s)
{
    if (!text) return 0;
    int len = int(strlen(text));
    if (!old_s || !*old_s) return len;
    int lo = int(strlen(old_s)), ln = new_s ? int(strlen(new_s)) : 0;
    if (lo == ln) return len;
    // "a,b,c" with "," made ", " gives 5 + 2 * (2 - 1) = 7, the terminator not counted.
    return len + ComptaSubcadena(text, old_s) * (ln - lo);
}

// Expects bare LF ends and grows the text in its own buffer, which must have one spare byte for
// each LF. Returns the new size with its NUL, so "a\nb" gives 5, or -1 on failure.
int ConverteixLFaCRLF(char *text)
{
    if (!text) return -1;
    size_t len = strlen(text);
    // A text of nothing but LF doubles, which is the largest result; the + 1 is for the NUL.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 2 * len + 1);
    char *work = h ? (char *)GlobalLock(h) : nullptr;
    if (!work) {
        if (h) GlobalFree(h);
        MostraErrorMancaMemoria();
        return -1;
    }
    size_t j = 0;
    for (size_t i = 0; i < len; i++) {
        if (text[i] == '\n') work[j++] = '\r';
        work[j++] = text[i];
    }
    work[j] = 0;
    memcpy(text, work, j + 1);
    GlobalUnlock(h);
    GlobalFree(h);
    return int(j + 1);
}

char *ConverteixCRLFaLF(char *text)
{
    if (!text) return text;
    size_t j = 0;
    for (size_t i = 0; text[i]; i++) {
        // The CR is passed over and its LF copied on the next turn; a CR without an LF stays.
        if (text[i] == '\r' && text[i + 1] == '\n') continue;
        text[j++] = text[i];
    }
    text[j] = 0;
    return text;
}

char *ReajustaCadena(char *block, size_t length)
{
    // When realloc fails the old block is still alive and still the caller's, so its pointer must
    // not be overwritten with the null result. When the block grows, the bytes between the old end
    // and length are not set.
    char *p = (char *)realloc(block, length + 1);
    if (!p) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    p[length] = 0;
    return p;
}

char *DuplicaCadenaAmbPrefix(const char *text, char c)
{
    if (!text) return nullptr;
    size_t len = strlen(text);
    char *p = (char *)malloc(len + 2);
    if (!p) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    p[0] = c;
    memcpy(p + 1, text, len + 1);
    return p;
}

// The block is not enlarged here: it must already hold both texts and a NUL. The text moves before
// the prefix is written over its old place.
char *AfegeixPrefixCadena(char *text, const char *prefix)
{
    if (!text) return nullptr;
    if (!prefix || !*prefix) return text;
    size_t lp = strlen(prefix);
    memmove(text + lp, text, strlen(text) + 1);
    memcpy(text, prefix, lp);
    return text;
}

char *DuplicaCadenaAmbMidaMinima(const char *text, size_t minimum)
{
    if (!text) text = "";
    size_t len = strlen(text);
    // At least minimum bytes are allocated, so the caller can lengthen the text in place. Failure
    // shows no message here, unlike in DuplicaCadenaAmbPrefix.
    size_t size = len + 1 > minimum ? len + 1 : minimum;
    char *p = (char *)malloc(size);
    if (!p) return nullptr;
    memcpy(p, text, len + 1);
    return p;
}

// Returns 0 when done and 1 on failure, in which case a text already in *text_ref is still valid.
// A null *text_ref starts a new text. addition must not point into the old text, as realloc may
// move that block before addition is read.
int AfegeixACadenaDinamica(char **text_ref, const char *addition)
{
    if (!text_ref) return 1;
    if (!addition) addition = "";
    size_t la = strlen(addition);
    if (!*text_ref) {
        char *p = (char *)malloc(la + 1);
        if (!p) return 1;
        memcpy(p, addition, la + 1);
        *text_ref = p;
        return 0;
    }
    size_t lt = strlen(*text_ref);
    char *p = (char *)realloc(*text_ref, lt + la + 1);
    if (!p) return 1;
    memcpy(p + lt, addition, la + 1);
    *text_ref = p;
    return 0;
}

int MostraErrorMancaMemoria(void) { return MostraMissatgeError(stb(0, 264, 3)); }
