// Small text jobs shared by every layer.
#include "general/textcomu.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "general/cadenes.h"
#include "general/carac.h"

// Tests, trims, copies and compares 8-bit texts, keeping no state between calls. Overloads that
// take a C string settle the null case and then pass to the counted version, so the real work sits
// in the std::string_view functions. The copying family rests on DuplicaText, and its variants
// differ only in how they tell the caller that memory ran out. Functions that take a pointer and a
// length read by count, so their fields need no closing NUL.
bool EsTextBlanc(const char *text) { return !text || EsTextBlanc(std::string_view(text)); }

bool EsTextBlanc(std::string_view text)
{
    for (char c : text)
        if (!EsBlanc(c)) return false;
    return true;
}

bool EsCampDEspais(const char *p, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (p[i] != ' ') return false;
    return true;
}

bool EsCampDEspaisONuls(const char *p, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (p[i] != ' ' && p[i] != '\0') return false;
    return true;
}

std::string RetallaBlancs(std::string_view text)
{
    size_t i = 0, j = text.size();
    while (i < j && EsBlanc(text[i])) i++;
    while (j > i && EsBlanc(text[j - 1])) j--;
    // With blanks alone the first loop brings i up to j and the second does not run, giving "".
    // For "  a " i is 2 and j is 3, so one byte is kept.
    return std::string(text.substr(i, j - i));
}

std::string RetallaBlancsISaltsFinals(std::string_view text)
{
    size_t i = 0, j = text.size();
    while (i < j && EsBlanc(text[i])) i++;
    while (j > i && EsBlancOSalt(text[j - 1])) j--;
    return std::string(text.substr(i, j - i));
}

std::string RetallaEspais(const char *text)
{
    if (!text) return {};
    return RetallaEspais(std::string_view(text));
}

std::string RetallaEspais(std::string_view t)
{
    size_t i = t.find_first_not_of(' ');
    // Without this exit a text of spaces alone would reach substr with npos, which throws.
    if (i == std::string_view::npos) return {};
    return std::string(t.substr(i, t.find_last_not_of(' ') - i + 1));
}

std::string RetallaBlancsCamp(const char *p, size_t n)
{
    size_t fi = 0;
    while (fi < n && p[fi]) fi++;
    return RetallaBlancs(std::string_view(p, fi));
}

char *DuplicaText(const char *text)
{
    if (!text) return nullptr;
    size_t n = strlen(text) + 1;
    char *c = static_cast<char *>(malloc(n));
    if (c) memcpy(c, text, n);
    return c;
}

// The copy passes through a C string, so a std::string with a NUL inside is copied only up to it.
char *DuplicaText(const std::string &text) { return DuplicaText(text.c_str()); }

char *DuplicaTextOAvisa(const char *text)
{
    char *c = DuplicaText(text);
    // Null for a null text is a normal result; only a non-null text without a copy means that
    // memory ran out.
    if (text && !c) MostraErrorMancaMemoria();
    return c;
}

char *DuplicaTextOAvisa(const std::string &text) { return DuplicaTextOAvisa(text.c_str()); }

char *DuplicaTextAcumulant(const char *text, bool *falla)
{
    char *c = DuplicaText(text);
    if (text && !c) *falla = true;
    return c;
}

char *DuplicaTextAcumulant(const std::string &text, bool *falla) { return DuplicaTextAcumulant(text.c_str(), falla); }

bool IgualsSenseMajuscules(const char *a, const char *b)
{
    return IgualsSenseMajuscules(std::string_view(a ? a : ""), std::string_view(b ? b : ""));
}

bool IgualsSenseMajuscules(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (PlegaASCII((unsigned char)a[i]) != PlegaASCII((unsigned char)b[i])) return false;
    return true;
}

bool IgualsSenseMajusculesN(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        unsigned char x = PlegaASCII((unsigned char)a[i]), y = PlegaASCII((unsigned char)b[i]);
        if (x != y) return false;
        // x equals y here, so a zero ends both texts; going on would read past their ends.
        if (x == 0) return true;
    }
    return true;
}

bool EsCampDeBlancsONuls(const char *p, size_t n)
{
    for (size_t k = 0; k < n; k++)
        if (p[k] != ' ' && p[k] != '\t' && p[k] != '\0') return false;
    return true;
}

std::string SenseSaltsFinals(const std::string &text)
{
    size_t n = text.size();
    while (n && (text[n - 1] == '\r' || text[n - 1] == '\n')) n--;
    return text.substr(0, n);
}

void TreuTotesLesAparicions(std::string &text, const std::string &que)
{
    // find reports an empty text at position 0 each time, so the loop below would not end.
    if (que.empty()) return;
    // Each search starts again from the beginning, so a match formed by an erasure goes too:
    // taking "ab" out of "aabb" leaves "ab", then "".
    for (size_t p; (p = text.find(que)) != std::string::npos;) text.erase(p, que.size());
}

std::string MajusculesASCII(std::string text)
{
    // The cast matters: toupper is undefined for negative values, which bytes above 127 give where
    // char is signed.
    for (char &c : text) c = (char)toupper((unsigned char)c);
    return text;
}

std::string MinusculesAmbAccentsText(std::string text)
{
    for (char &c : text) c = MinusculaAmbAccents(c);
    return text;
}

bool TextsDiferents(const char *a, const char *b)
{
    if (!a || !b) return a != b;
    return strcmp(a, b) != 0;
}

int CopiaTextNou(const char *text, char **out)
{
    // The text must not be null. Whatever *out pointed to is overwritten without being freed.
    size_t l = strlen(text);
    *out = (char *)malloc(l + 1);
    if (!*out) return 1;
    memcpy(*out, text, l + 1);
    return 0;
}

void CopiaTextABuffer(char *desti, size_t mida, const std::string &text)
{
    snprintf(desti, mida, "%s", text.c_str());
}
