// Numbers as text.
#include "general/nombtext.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "compat/cnumbers.h"
#include "general/cadenes.h"
#include "general/numeric.h"
#include "general/stb.h"

// Converts numbers to text and text back to numbers, with the point as decimal mark. The
// significant-digit writers print in scientific notation, read the rounded exponent from that
// text, and rewrite in fixed notation when the value lies in a range set by the digit count.
// Reading a double tries a direct conversion first and leaves unusual texts to strtod. Functions
// that fill a caller's buffer without a size argument rely on it being large enough. The
// width-bound writers share DecimalsReduits, which each call resets, so it has to be read before
// the next one.
int DecimalsReduits = 0;

namespace {

// printf and scanf under the "C" locale for the calling thread, whatever the program's locale says.
using LocaleC = compat::CNumbersScope;

// Formats into a small stack buffer and repeats on the heap only when the text needs 128 bytes or
// more with its terminator. The first vsnprintf consumes args, so the second pass needs its own
// copy of the list. A formatting error gives an empty string.
std::string FormatNombtext(const char *format, ...)
{
    LocaleC c;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    char small[128];
    int n = vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string out;
    if (n < 0) {
        va_end(copy);
        return out;
    }
    if (size_t(n) < sizeof small) {
        out.assign(small, size_t(n));
    } else {
        // The extra byte is for the terminator vsnprintf writes; the last resize drops it, so
        // size() counts text alone.
        out.resize(size_t(n) + 1);
        vsnprintf(&out[0], out.size(), format, copy);
        out.resize(size_t(n));
    }
    va_end(copy);
    return out;
}

// Copies the text with its terminator, so buffer needs text.size() + 1 bytes; the returned length
// leaves the terminator out.
int EscriuNombtext(char *buffer, const std::string &text)
{
    memcpy(buffer, text.c_str(), text.size() + 1);
    return int(text.size());
}

// Reads the common plain form without touching the locale; anything that is refused goes to
// strtod, which gives 0 for a text holding no number.
double LlegeixDoubleNombtext(const char *text)
{
    double v;
    if (LlegeixDecimalSimple(text, &v)) return v;
    LocaleC c;
    return strtod(text, nullptr);
}

// strtof rounds once, straight to float. Reading a double and narrowing it could round twice and
// give a neighbouring float.
float LlegeixFloatNombtext(const char *text)
{
    LocaleC c;
    return strtof(text, nullptr);
}

// Powers of ten that bound the fixed notation: for doubles 10^1..10^17 and 10^-1..10^-18, for floats
// 10^1..10^9 and 10^-1..10^-10.
const double kPotenciesDouble[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
// The index is the exponent without its sign: element 3 is 1e-3. With n digits, from 1 to 17, the
// lower bound is element 18 - n, so n = 3 reaches down to 1e-15.
const double kPotenciesNegativesDouble[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9,
                                            1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18};
const float kPotenciesFloat[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f};
const float kPotenciesNegativesFloat[] = {1e0f, 1e-1f, 1e-2f, 1e-3f, 1e-4f, 1e-5f,
                                          1e-6f, 1e-7f, 1e-8f, 1e-9f, 1e-10f};

// Takes the exponent from a text with a capital E: "1.50E+03" gives 3 and "1.50E-03" gives -3.
// Without an E the result is 0.
int ExponentDeText(const std::string &text)
{
    size_t e = text.find('E');
    return e == std::string::npos ? 0 : atoi(text.c_str() + e + 1);
}

} // namespace

bool LlegeixDecimalSimple(const char *text, double *valor)
{
    // The standard's conversion rounds as strtod does; it differs in blanks, a '+', a point first and
    // hexadecimal, which are left out here, and in values out of range, which it does not convert.
    if (!((*text >= '0' && *text <= '9') || (*text == '-' && text[1] >= '0' && text[1] <= '9'))) return false;
    double v;
    std::from_chars_result r = std::from_chars(text, text + strlen(text), v, std::chars_format::general);
    // "0x10" converts as 0 and stops at the x, where strtod would read 16, so such texts are
    // refused. Other trailing characters are accepted and ignored, as strtod does: "12 m" gives
    // 12.
    if (r.ec != std::errc() || *r.ptr == 'x' || *r.ptr == 'X') return false;
    *valor = v;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Writing numbers.

namespace {

// printf's "%.*E" and "%.*f" of a number in the fixed range (the C locale's, as the standard's conversion is),
// without a pass through the formatter and the locale: false when the text does not fit.
bool TextCientific(std::string &text, int decimals, double x)
{
    char b[64];
    std::to_chars_result r = std::to_chars(b, b + sizeof b, x, std::chars_format::scientific, decimals);
    if (r.ec != std::errc()) return false;
    // to_chars writes a small e, while printf's %E and the search in ExponentDeText use the
    // capital.
    for (char *p = b; p < r.ptr; p++)
        if (*p == 'e') *p = 'E';
    text.assign(b, r.ptr);
    return true;
}

// A result over 128 characters returns false with text unchanged, and the caller then formats it
// through FormatNombtext.
bool TextFix(std::string &text, int decimals, double x)
{
    char b[128];
    std::to_chars_result r = std::to_chars(b, b + sizeof b, x, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return false;
    text.assign(b, r.ptr);
    return true;
}

} // namespace

// With n = 3, 12.345 becomes "1.23E+01"; the exponent 1 leaves 3 - 1 - 1 = 1 decimal, and the
// result is "12.3". 1234.5 is above 10^3 and stays "1.23E+03".
int RealACadenaXifresSignificatives(char *buffer, int n, double x)
{
    if (EsNaN(x)) return EscriuNombtext(buffer, "NAN");
    if (EsInfinit(x)) return EscriuNombtext(buffer, "INF");
    if (n < 1) return EscriuNombtext(buffer, x == 0.0 && n == 0 ? "0" : "0.0");
    // The standard's conversions with a precision write what printf's "%.*f" and "%.*E" write (in the C
    // locale), so no number here needs the formatter: the undefined values a missing key reads as are far
    // outside the fixed range, and zeros are common.
    std::string text;
    // Zero has no leading digit to count from, so n is taken as the number of decimals: n = 3
    // gives "0.000". This comes before n is limited, so a large n can overflow TextFix and need
    // the formatter.
    if (x == 0.0) {
        if (!TextFix(text, n, x)) text = FormatNombtext("%.*f", n, x);
        return EscriuNombtext(buffer, text);
    }
    // 17 digits are enough to identify any double, and the limit also keeps n and 18 - n inside
    // the tables of powers.
    if (n > 17) n = 17;
    double a = std::fabs(x);
    // A whole number of at most n digits (a REL's resolutions, extents, sizes) is its digits padded with
    // zeros to n: what the two conversions below give it, as both are exact for it.
    if (a >= 1 && a < 1e17 && a == std::floor(a)) {
        // 1500 with n = 6 has 4 digits, so it gets a point and 2 zeros: "1500.00". With n = 4 it
        // is "1500" without a point; with n = 3 it does not fit and goes on to the scientific
        // form.
        char xifres[24];
        const int nx = int(std::to_chars(xifres, xifres + sizeof xifres, uint64_t(a)).ptr - xifres);
        if (nx <= n) {
            if (x < 0) text += '-';
            text.append(xifres, size_t(nx));
            if (n > nx) {
                text += '.';
                text.append(size_t(n - nx), '0');
            }
            return EscriuNombtext(buffer, text);
        }
    }
    if (!TextCientific(text, n - 1, x)) text = FormatNombtext("%.*E", n - 1, x);
    if (!(kPotenciesNegativesDouble[18 - n] <= a && a <= kPotenciesDouble[n])) return EscriuNombtext(buffer, text);
    // The exponent is read after rounding because rounding can raise it: 9.996 with n = 3 prints
    // as "1.00E+01", so one decimal is left and the result is "10.0". The exponent of the original
    // value would give "10.00", a digit too many.
    int e = ExponentDeText(text);
    char padded[41];
    CompletaZerosPrecisioDouble(padded, sizeof padded, text.c_str());
    // This is negative at the upper bound, which is included: 1000 with n = 3 gives 3 - 1 - 3 =
    // -1, taken as 0 below, and is written "1000".
    int decimals = n - 1 - e;
    // The fixed form is made from the number already rounded to n digits, not from x, so both
    // notations show the same digits.
    double v = LlegeixDoubleNombtext(padded);
    if (!TextFix(text, decimals > 0 ? decimals : 0, v)) text = FormatNombtext("%.*f", decimals > 0 ? decimals : 0, v);
    return EscriuNombtext(buffer, text);
}

// Follows the steps of the double version with a limit of 9 digits and the float tables, where n
// digits reach from 10^(n - 10) to 10^n. Widening to double for the formatter is exact, and the
// padded text is read back as a float.
int RealFloatACadenaXifresSignificatives(char *buffer, int n, float x)
{
    if (EsNaNFloat(x)) return EscriuNombtext(buffer, "NAN");
    if (EsInfinitFloat(x)) return EscriuNombtext(buffer, "INF");
    if (n < 1) return EscriuNombtext(buffer, x == 0.0f && n == 0 ? "0" : "0.0");
    if (x == 0.0f) return EscriuNombtext(buffer, FormatNombtext("%.*f", n, double(x)));
    if (n > 9) n = 9;
    std::string text = FormatNombtext("%.*E", n - 1, double(x));
    float a = std::fabs(x);
    if (kPotenciesNegativesFloat[10 - n] <= a && a <= kPotenciesFloat[n]) {
        int e = ExponentDeText(text);
        char padded[21];
        CompletaZerosPrecisioFloat(padded, sizeof padded, text.c_str());
        int decimals = n - 1 - e;
        text = FormatNombtext("%.*f", decimals > 0 ? decimals : 0, double(LlegeixFloatNombtext(padded)));
    }
    return EscriuNombtext(buffer, text);
}

char *RealSimpleACadena(char *buffer, double x)
{
    if (EsNaN(x)) EscriuNombtext(buffer, "NAN");
    else RealACadenaXifresSignificatives(buffer, 9, x);
    return buffer;
}

namespace {

int Decimals(char *buffer, int decimals, double x, bool nan, bool inf, double high, double low)
{
    if (nan) return EscriuNombtext(buffer, "NAN");
    if (inf) return EscriuNombtext(buffer, "INF");
    double a = std::fabs(x);
    // Zero is below low but must not get an exponent, hence the separate test.
    if (x != 0.0 && (a > high || a < low)) return EscriuNombtext(buffer, FormatNombtext("%.*E", decimals, x));
    return EscriuNombtext(buffer, FormatNombtext("%.*f", decimals, x));
}

// Writes with the decimals asked for and, when the text is too long, drops as many as it exceeds
// the width. 123.456 in width 6 with 4 decimals is "123.4560", two too long, so 2 decimals are
// tried and "123.46" fits.
int Amplada(char *out, int width, int decimals, double x, bool nan, bool inf, double high, double low)
{
    DecimalsReduits = 0;
    if (nan || inf) {
        // Both words take three characters and are written without padding, so a wider field is
        // not filled.
        if (width > 2) return EscriuNombtext(out, nan ? "NAN" : "INF");
        out[0] = '\0';
        return -1;
    }
    double a = std::fabs(x);
    const char *format = (x == 0.0 || (low <= a && a <= high)) ? "%*.*f" : "%*.*E";
    std::string text = FormatNombtext(format, width, decimals, x);
    int length = int(text.size());
    if (length <= width) return EscriuNombtext(out, text);
    if (decimals >= length - width) {
        // Fewer decimals; rounding may carry into a new digit, so keep dropping while it does not fit.
        for (int d = decimals + width - length; d >= 0; d--) {
            text = FormatNombtext(format, width, d, x);
            // 99.96 in width 4 with 2 decimals first tries 1, which rounds up to "100.0" and is
            // still too long; 0 decimals then give " 100".
            if (int(text.size()) <= width) {
                DecimalsReduits = 1;
                return EscriuNombtext(out, text);
            }
        }
    }
    out[0] = '\0';
    return -1;
}

} // namespace

int RealACadenaDecimals(char *buffer, int decimals, double x)
{
    return Decimals(buffer, decimals, x, EsNaN(x), EsInfinit(x), 1e17, 1e-17);
}

int RealFloatACadenaDecimals(char *buffer, int decimals, float x)
{
    return Decimals(buffer, decimals, x, EsNaNFloat(x), EsInfinitFloat(x), 1e9, 1e-9);
}

int RealACadenaAmplada(char *out, int width, int decimals, double x)
{
    return Amplada(out, width, decimals, x, EsNaN(x), EsInfinit(x), 1e17, 1e-17);
}

int RealFloatACadenaAmplada(char *out, int width, int decimals, float x)
{
    return Amplada(out, width, decimals, x, EsNaNFloat(x), EsInfinitFloat(x), 1e9, 1e-9);
}

// Inserts the width after the first character of format. The result lives in one static buffer of
// 30 bytes: the next call overwrites it, and a longer text is cut.
char *FormatAmbAmplada(const char *format, int width)
{
    static char result[30];
    // With an empty format, format + 1 would point past the terminator, so an empty rest is used.
    if (width < 0) snprintf(result, sizeof result, "%c*%s", format[0], format[0] ? format + 1 : "");
    else snprintf(result, sizeof result, "%c%d%s", format[0], width, format[0] ? format + 1 : "");
    return result;
}

namespace {

// "%0*lld" and "%0*llu" for a width of at least 0: the digits, padded with zeros after the sign.
template <typename T>
int EnterAmbZeros(char *buffer, int width, T value)
{
    char b[32] = {};
    std::to_chars_result r = std::to_chars(b, b + sizeof b, value);
    int n = int(r.ptr - b);
    int signe = b[0] == '-' ? 1 : 0;
    // The width counts the sign: -42 in width 6 has 3 characters, takes 3 zeros and becomes
    // "-00042". A number already as wide gets none and is never cut.
    int zeros = width > n ? width - n : 0;
    char *p = buffer;
    if (signe) *p++ = '-';
    memset(p, '0', size_t(zeros));
    memcpy(p + zeros, b + signe, size_t(n - signe));
    p[zeros + n - signe] = 0;
    return n + zeros;
}

} // namespace

// The digits can take more room than the width: up to 20 characters, so buffer needs the larger of
// 20 and the width's magnitude, plus the terminator.
int EnterSenseSigne64ACadena(char *buffer, int width, uint64_t value)
{
    // A negative width pads on the right with blanks, as printf does.
    if (width < 0) return EscriuNombtext(buffer, FormatNombtext("%0*llu", width, (unsigned long long)value));
    return EnterAmbZeros(buffer, width, value);
}

int Enter64ACadena(char *buffer, int width, int64_t value)
{
    if (width < 0) return EscriuNombtext(buffer, FormatNombtext("%0*lld", width, (long long)value));
    return EnterAmbZeros(buffer, width, value);
}

void AfegeixEnterAmplada(std::string *text, int amplada, uint64_t valor)
{
    char b[24];
    const std::to_chars_result r = std::to_chars(b, b + sizeof b, valor);
    const int n = int(r.ptr - b);
    if (amplada > n) text->append(size_t(amplada - n), ' ');
    text->append(b, r.ptr);
}

void AfegeixRealAmplada(std::string *text, int amplada, int decimals, double valor)
{
    // A whole number below 2^53 has every digit exact: the decimals are zeros.
    if (decimals >= 0 && decimals <= 64 && std::isfinite(valor) && valor == std::trunc(valor) && std::fabs(valor) < 9007199254740992.0) {
        // Room for sign and digits, the point and at most 64 decimals; the limit on decimals in
        // the condition above keeps the writes inside it.
        char b[24 + 1 + 64];
        char *q = b;
        // signbit also catches minus zero, which a comparison with 0 would miss: with 2 decimals
        // it is "-0.00", as printf writes it.
        if (std::signbit(valor)) *q++ = '-';
        q = std::to_chars(q, b + 24, uint64_t(std::fabs(valor))).ptr;
        if (decimals) {
            *q++ = '.';
            memset(q, '0', size_t(decimals));
            q += decimals;
        }
        const int n = int(q - b);
        if (amplada > n) text->append(size_t(amplada - n), ' ');
        text->append(b, q);
        return;
    }
    char b[512];
    const int n = snprintf(b, sizeof b, "%*.*f", amplada, decimals, valor);
    if (n < 0) return;
    if (size_t(n) < sizeof b) {
        text->append(b, size_t(n));
        return;
    }
    const size_t abans = text->size();
    // snprintf writes its terminator too, so the text grows by one byte more than it keeps.
    text->resize(abans + size_t(n) + 1);
    snprintf(text->data() + abans, size_t(n) + 1, "%*.*f", amplada, decimals, valor);
    text->resize(abans + size_t(n));
}

std::string TextAmbNumero(const char *base, const char *sufix, uint32_t n)
{
    std::string text = base ? base : "";
    if (sufix) text += sufix;
    char b[16];
    std::to_chars_result r = std::to_chars(b, b + sizeof b, n);
    text.append(b, r.ptr);
    return text;
}

// ---------------------------------------------------------------------------------------------------
// Tidying and padding.

char *TreuZerosDecimalsFinals(char *text)
{
    // Shortens the text in place: "1.500E+03" becomes "1.5E+03" and "2.000" becomes "2". "100" has
    // no point before the exponent, so its zeros are part of the value and stay.
    if (!text) return text;
    char *exponent = strchr(text, 'E');
    if (!exponent) exponent = strchr(text, 'e');
    // The exponent is copied out because it moves left within the same buffer and the two places
    // may overlap.
    std::string tail = exponent ? std::string(exponent) : std::string();
    size_t end = exponent ? size_t(exponent - text) : strlen(text);
    char *point = (char *)memchr(text, '.', end);
    if (!point || end == 0 || text[end - 1] != '0') return text;
    while (end > 0 && text[end - 1] == '0') end--;
    // No decimals are left, so the point goes as well. When the text began with the point, as in
    // ".000", a zero takes its place so that the result is not empty.
    if (text + end - 1 == point) {
        end--;
        if (point == text) text[end++] = '0';
    }
    memcpy(text + end, tail.c_str(), tail.size() + 1);
    return text;
}

namespace {

// Copies a number and adds zeros until it has target significant digits, keeping its value.
// Leading zeros do not count: "0.0012" with target 17 has 2 digits and gets 15 zeros. A number
// that already has enough digits gets none.
char *Completa(char *out, size_t size, const char *text, int target)
{
    if (size == 0 || !out) return nullptr;
    std::string r;
    const char *p = text;
    while (*p == ' ' || *p == '\t') p++;
    int significant = 0;
    bool point = false, significant_seen = false;
    auto pad = [&]() {
        if (significant >= target) return;
        // Without a point the zeros would multiply the value: "15" has to become "15.000...", not
        // "15000...".
        if (!point) r += '.';
        r.append(size_t(target - significant), '0');
        significant = target;
    };
    for (;; p++) {
        char c = *p;
        if (c == '+' || c == '-') {
            r += c;
        } else if (c >= '0' && c <= '9') {
            if (c != '0') significant_seen = true;
            if (significant_seen) significant++;
            r += c;
        } else if (c == '.') {
            point = true;
            r += c;
        } else if (c == 'E' || c == 'e') {
            // The zeros belong to the mantissa and so go in before the exponent is copied.
            pad();
            r += c;
            for (p++; *p == '+' || *p == '-' || (*p >= '0' && *p <= '9'); p++) r += *p;
            break;
        } else if (c == '\0') {
            // A blank text stays empty instead of becoming a point followed by zeros.
            if (!r.empty()) pad();
            break;
        } else {
            // A word such as "NAN" is copied unchanged. Once a significant digit or a point has
            // been seen, the number ends here and the rest is dropped: "12 m" keeps only the
            // padded 12.
            if (!significant_seen && !point) {
                CopiaCadenaAcotada(out, text, size);
                return out;
            }
            pad();
            break;
        }
    }
    CopiaCadenaAcotada(out, r.c_str(), size);
    return out;
}

} // namespace

char *CompletaZerosPrecisioDouble(char *out, size_t size, const char *text) { return Completa(out, size, text, 17); }
char *CompletaZerosPrecisioFloat(char *out, size_t size, const char *text) { return Completa(out, size, text, 9); }

// The result stays valid until the next call of this function. The float version has its own
// static buffer, so the two do not overwrite each other.
char *DonaNumeroCompletatPrecisioDouble(const char *text)
{
    static char result[41];
    return CompletaZerosPrecisioDouble(result, sizeof result, text);
}

char *DonaNumeroCompletatPrecisioFloat(const char *text)
{
    static char result[21];
    return CompletaZerosPrecisioFloat(result, sizeof result, text);
}

// ---------------------------------------------------------------------------------------------------
// Reading and classifying.

int ClassificaCadenaNumerica(char *text, int *decimals)
{
    // -1 means that no decimal separator was seen, so "1E5" is real with -1 decimals, while "1."
    // is real with 0. Integers set it to 0 further down.
    int d = -1;
    auto result = [&](int r) {
        if (decimals) *decimals = (r == CLASSE_NO_NUMERO) ? 0 : d;
        return r;
    };
    if (!text || !*text) return result(CLASSE_BUIDA);
    char *p = text;
    while (*p == ' ') p++;
    if (!*p) return result(CLASSE_BUIDA);
    char *start = p;
    bool real = false, separator = false, exponent = false, ended = false;
    for (; *p; p++) {
        char c = *p;
        // Trailing blanks are allowed but nothing may follow them: "12 34" is not a number.
        if (ended) {
            if (c != ' ') return result(CLASSE_NO_NUMERO);
            continue;
        }
        if (c == ' ') {
            ended = true;
        } else if (c >= '0' && c <= '9') {
            // Digits of the exponent are not decimals: "1.25E10" has 2.
            if (separator && !exponent) d++;
        } else if (c == '+' || c == '-') {
            // A sign is accepted only at the start or right after the exponent letter, which may
            // also be the D used by Fortran.
            bool after_exponent = p > start && (p[-1] == 'E' || p[-1] == 'e' || p[-1] == 'D' || p[-1] == 'd');
            if (p != start && !after_exponent) return result(CLASSE_NO_NUMERO);
        } else if (c == '.' || c == ',') {
            if (separator) return result(CLASSE_NO_NUMERO);
            separator = real = true;
            d = 0;
            *p = '.';
        } else if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
            if (exponent) return result(CLASSE_NO_NUMERO);
            exponent = real = true;
        } else {
            return result(CLASSE_NO_NUMERO);
        }
    }
    if (real) return result(CLASSE_REAL);
    d = 0;
    // strtoll stops at its own limits on overflow, so an integer of any length still lands in
    // CLASSE_ENTER. 32767 is short and 32768 is not.
    long long v = strtoll(text, nullptr, 10);
    return result(v >= -32768 && v <= 32767 ? CLASSE_ENTER_CURT : CLASSE_ENTER);
}

// Counts the digits from the first point to the first other character, so "1.250E3" has 3; a
// decimal comma is not recognised.
int DonaNombreDecimals(const char *text)
{
    if (!text) return 0;
    const char *p = strchr(text, '.');
    if (!p) return 0;
    int n = 0;
    for (p++; *p >= '0' && *p <= '9'; p++) n++;
    return n;
}

// Null gives 0 but an empty text gives 1, since no character fails the test.
int EsCadenaDeDigits(const char *text)
{
    if (!text) return 0;
    for (; *text; text++)
        if (*text < '0' || *text > '9') return 0;
    return 1;
}

// A null decimal separator leaves the choice to the current language; an empty one or "." changes
// nothing. Otherwise the first separator becomes a point after the thousands marks to its left are
// removed.
char *NormalitzaSeparadorDecimal(char *text, const char *decimal_separator, const char *thousands_separator)
{
    if (!text) return text;
    if (!decimal_separator)
        return ConverteixSeparadorsSegonsIdioma(text, TaulesStb.IdiomaActual == IDIOMA_ANGLES ? 1 : 2);
    if (!decimal_separator[0] || strcmp(decimal_separator, ".") == 0) return text;
    char *sep = strchr(text, decimal_separator[0]);
    if (!sep) return text;
    size_t d = size_t(sep - text);
    if (thousands_separator && thousands_separator[0]) {
        for (size_t k = 4; k <= d; k += 4) {
            // In "1.234.567,89" the comma is at 9, so the marks are looked for at 5 and 1.
            // Removing one shifts only what lies to its right, so positions counted from the
            // original d remain correct.
            size_t at = d - k;
            if (text[at] != thousands_separator[0]) break;
            memmove(text + at, text + at + 1, strlen(text + at + 1) + 1);
            sep--;
        }
    }
    // A separator may take several bytes. When only its first byte matches, just that byte is
    // replaced.
    size_t n = strncmp(sep, decimal_separator, strlen(decimal_separator)) == 0 ? strlen(decimal_separator) : 1;
    *sep = '.';
    if (n > 1) memmove(sep + 1, sep + n, strlen(sep + n) + 1);
    return text;
}

// The rule matters only when commas appear without a point: "1,234" gives "1234" under rule 1 and
// "1.234" under rule 2. With both marks the one further right is the decimal one, so "1,234.5" and
// "1.234,5" both give "1234.5".
char *ConverteixSeparadorsSegonsIdioma(char *text, int rule)
{
    if (!text) return text;
    char *p = text;
    while (*p == ' ' || *p == '\t') p++;
    char *number = p;
    if (*p == '+' || *p == '-') p++;
    while ((*p >= '0' && *p <= '9') || *p == '.' || *p == ',') p++;
    char *number_end = p;
    // The search stops at the end of the number, so commas in the text after it are left alone.
    char *comma = (char *)memchr(number, ',', size_t(number_end - number));
    char *point = (char *)memchr(number, '.', size_t(number_end - number));
    if (!comma && !point) return text;
    // Removes every c between from and the end of the number (thousands separators of several groups).
    auto remove_all = [&](char *from, char c) {
        char *w = from;
        for (char *r = from; r < number_end; r++)
            if (*r != c) *w++ = *r;
        size_t removed = size_t(number_end - w);
        memmove(w, number_end, strlen(number_end) + 1);
        number_end -= removed;
    };
    if (comma && !point) {
        if (rule == 1) remove_all(comma, ',');
        else *comma = '.';
    } else if (comma && point) {
        if (comma < point) {
            remove_all(comma, ',');
        } else {
            *comma = '.';
            // Every point before the decimal comma separates thousands.
            char *w = point;
            for (char *r = point; r < comma; r++)
                if (*r != '.') *w++ = *r;
            // The comma was overwritten with a point above, so this move brings the new decimal
            // point along with the rest of the text.
            memmove(w, comma, strlen(comma) + 1);
        }
    }
    return text;
}

// Joins groups of digits parted by single blanks: "1 234 567" becomes "1234567". Leading blanks
// are kept, and a blank after the sign leaves the text as it is.
char *TreuSeparadorsMilersEspai(char *text)
{
    if (!text) return text;
    char *r = text, *w = text;
    while (*r == ' ' || *r == '\t') *w++ = *r++;
    bool stop = false;
    if (*r == '+' || *r == '-') {
        *w++ = *r++;
        if (*r == ' ' || *r == '\t') stop = true;
    }
    int group = 0, groups = 0;
    while (!stop && *r) {
        char c = *r;
        if (c >= '0' && c <= '9') {
            if (++group > 4) break;
            *w++ = *r++;
        } else if (c == ' ' || c == '\t') {
            // The first group may have 1 to 3 digits and later ones exactly 3. In "1234 567" the
            // first has 4, so the blank stays.
            bool ok = group > 0 && (groups == 0 ? group <= 3 : group == 3);
            if (!ok) break;
            r++; // the blank between groups goes
            groups++;
            group = 0;
        } else {
            break;
        }
    }
    if (w != r) memmove(w, r, strlen(r) + 1);
    return text;
}

// The end comes before the start in the arguments. Leading blanks are skipped first so that they
// do not use up the 40 characters read; an empty or reversed slice gives 0.
double ConverteixTrosCadenaAReal(const char *end, const char *start)
{
    while (start < end && (*start == ' ' || *start == '\t')) start++;
    char buffer[41];
    size_t n = end > start ? size_t(end - start) : 0;
    if (n > 40) n = 40;
    memcpy(buffer, start, n);
    buffer[n] = '\0';
    TreuBlancsExtrems(buffer);
    return LlegeixDoubleNombtext(buffer);
}

int32_t ConverteixTrosCadenaAEnter(const char *end, const char *start)
{
    while (start < end && (*start == ' ' || *start == '\t')) start++;
    char buffer[12];
    size_t n = end > start ? size_t(end - start) : 0;
    // 11 characters hold the longest 32-bit value, "-2147483648". Longer digit runs are cut, and
    // values out of range are held at the nearest limit below.
    if (n > 11) n = 11;
    memcpy(buffer, start, n);
    buffer[n] = '\0';
    TreuBlancsExtrems(buffer);
    long long v = strtoll(buffer, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

// Scans a terminated copy, so the conversion cannot run on into the text after the slice. Slices
// under 40 bytes stay on the stack.
int LlegeixFormatTrosCadena(const char *text, const char *format, void *out, size_t length)
{
    char local[40];
    char *buffer = local;
    size_t n = length;
    if (length >= sizeof local) {
        buffer = (char *)malloc(length + 1);
        if (!buffer) {
            // After the error message the scan still goes ahead, on the first 39 characters.
            MostraErrorMancaMemoria();
            buffer = local;
            n = sizeof local - 1;
        }
    }
    // The text may end before length, and nothing past its terminator is read.
    size_t available = strnlen(text, n);
    memcpy(buffer, text, available);
    buffer[available] = '\0';
    int result;
    {
        LocaleC c;
        result = sscanf(buffer, format, out);
    }
    if (buffer != local) free(buffer);
    return result;
}

std::string TextDecimalSenseZeros(double valor)
{
    // "%f" writes every integer digit: up to 309 of them before the point.
    char b[400];
    // "%f" has 6 decimals, so 2.5 becomes "2.500000" and then "2.5", while 1e-7 ends as "0".
    snprintf(b, sizeof b, "%f", valor);
    TreuZerosDecimalsFinals(b);
    return b;
}

// 15 digits hide the binary remainder of decimal fractions: 0.1 + 0.2 is written
// "0.300000000000000" and tidied to "0.3".
std::string TextSignificatiuSenseZeros(double valor)
{
    char b[64];
    RealACadenaXifresSignificatives(b, 15, valor);
    TreuZerosDecimalsFinals(b);
    return b;
}
