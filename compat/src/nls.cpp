// Code-page conversions of the layer: code pages 1252 (ANSI) and 850 (OEM), UTF-8 and UTF-16; BSTR texts.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "compat/paths.h"

namespace {

// Bytes 0x80 to 0xFF of each code page as UTF-16.
const uint16_t k850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Indexed by the byte less 0x80, so 0x80 gives U+20AC. The bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D
// map to the control of the same number, which lets them survive a round trip; from 0xA0 on, the
// value equals the byte.
const uint16_t k1252[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// A base letter and a combining mark that make one precomposed letter of the two code pages
// (WC_COMPOSITECHECK).
struct Composition {
    uint16_t base, mark, letter;
};
// Holds letters of either page, so a match does not promise a byte in the page wanted: S with
// U+030C gives U+0160, which is 0x8A in 1252 but absent from 850. The caller still has to ask
// ByteOf.
const Composition kCompositions[] = {
    {0x0041, 0x0300, 0x00C0}, {0x0041, 0x0301, 0x00C1}, {0x0041, 0x0302, 0x00C2}, {0x0041, 0x0303, 0x00C3},
    {0x0041, 0x0308, 0x00C4}, {0x0041, 0x030A, 0x00C5}, {0x0043, 0x0327, 0x00C7}, {0x0045, 0x0300, 0x00C8},
    {0x0045, 0x0301, 0x00C9}, {0x0045, 0x0302, 0x00CA}, {0x0045, 0x0308, 0x00CB}, {0x0049, 0x0300, 0x00CC},
    {0x0049, 0x0301, 0x00CD}, {0x0049, 0x0302, 0x00CE}, {0x0049, 0x0308, 0x00CF}, {0x004E, 0x0303, 0x00D1},
    {0x004F, 0x0300, 0x00D2}, {0x004F, 0x0301, 0x00D3}, {0x004F, 0x0302, 0x00D4}, {0x004F, 0x0303, 0x00D5},
    {0x004F, 0x0308, 0x00D6}, {0x0055, 0x0300, 0x00D9}, {0x0055, 0x0301, 0x00DA}, {0x0055, 0x0302, 0x00DB},
    {0x0055, 0x0308, 0x00DC}, {0x0059, 0x0301, 0x00DD}, {0x0061, 0x0300, 0x00E0}, {0x0061, 0x0301, 0x00E1},
    {0x0061, 0x0302, 0x00E2}, {0x0061, 0x0303, 0x00E3}, {0x0061, 0x0308, 0x00E4}, {0x0061, 0x030A, 0x00E5},
    {0x0063, 0x0327, 0x00E7}, {0x0065, 0x0300, 0x00E8}, {0x0065, 0x0301, 0x00E9}, {0x0065, 0x0302, 0x00EA},
    {0x0065, 0x0308, 0x00EB}, {0x0069, 0x0300, 0x00EC}, {0x0069, 0x0301, 0x00ED}, {0x0069, 0x0302, 0x00EE},
    {0x0069, 0x0308, 0x00EF}, {0x006E, 0x0303, 0x00F1}, {0x006F, 0x0300, 0x00F2}, {0x006F, 0x0301, 0x00F3},
    {0x006F, 0x0302, 0x00F4}, {0x006F, 0x0303, 0x00F5}, {0x006F, 0x0308, 0x00F6}, {0x0075, 0x0300, 0x00F9},
    {0x0075, 0x0301, 0x00FA}, {0x0075, 0x0302, 0x00FB}, {0x0075, 0x0308, 0x00FC}, {0x0079, 0x0301, 0x00FD},
    {0x0079, 0x0308, 0x00FF}, {0x0053, 0x030C, 0x0160}, {0x0073, 0x030C, 0x0161}, {0x0059, 0x0308, 0x0178},
    {0x005A, 0x030C, 0x017D}, {0x007A, 0x030C, 0x017E},
};

enum class Page { Ansi, Oem, Utf8, Unknown };

// Folds the symbolic code pages and their numbers into one value. Both converters refuse Unknown
// with ERROR_INVALID_PARAMETER.
Page PageOf(UINT code_page)
{
    switch (code_page) {
    case CP_ACP:
    case CP_THREAD_ACP:
    case 1252: return Page::Ansi;
    case CP_OEMCP:
    case 850: return Page::Oem;
    case CP_UTF8: return Page::Utf8;
    default: return Page::Unknown;
    }
}

// Any page but Oem gets the 1252 table, so callers must deal with Utf8 and Unknown first.
const uint16_t *TableOf(Page page) { return page == Page::Oem ? k850 : k1252; }

// The byte of a code page for a UTF-16 unit, or -1 when the code page lacks it.
int ByteOf(Page page, uint32_t unit)
{
    // ASCII is the same in both pages and needs no search. For U+00E9 the 850 table matches at
    // index 2, giving 0x82, while 1252 gives 0xE9. Surrogates are in neither table and yield -1.
    if (unit < 0x80) return int(unit);
    const uint16_t *table = TableOf(page);
    for (int i = 0; i < 128; i++)
        if (table[i] == unit) return 0x80 + i;
    return -1;
}

bool IsCombiningMark(uint32_t unit) { return unit >= 0x0300 && unit <= 0x036F; }

// Zero means that the pair has no precomposed letter; no table entry has that value.
uint32_t Compose(uint32_t base, uint32_t mark)
{
    for (const Composition &c : kCompositions)
        if (c.base == base && c.mark == mark) return c.letter;
    return 0;
}

const uint32_t kReplacement = 0xFFFD;

// Decodes UTF-8; false at the first malformed sequence when strict, else each one becomes U+FFFD.
bool DecodeUtf8(const unsigned char *s, size_t n, bool strict, std::vector<WCHAR> &out)
{
    size_t i = 0;
    while (i < n) {
        unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(b);
            i++;
            continue;
        }
        size_t need = 0;
        uint32_t cp = 0, min = 0;
        // The lead byte fixes how many bytes follow and the lowest value that length may encode.
        // Bytes that cannot lead (0x80 to 0xC1, 0xF5 to 0xFF) leave need at 0. For E2 82 AC, need
        // is 2 and cp goes 0x02, 0x82, 0x20AC.
        if (b >= 0xC2 && b <= 0xDF) need = 1, cp = b & 0x1F, min = 0x80;
        else if (b >= 0xE0 && b <= 0xEF) need = 2, cp = b & 0x0F, min = 0x800;
        else if (b >= 0xF0 && b <= 0xF4) need = 3, cp = b & 0x07, min = 0x10000;
        // Counts the bytes accepted so far, lead included; when the loop breaks off it is the
        // length of the good prefix, which the recovery below skips.
        size_t j = 1;
        bool ok = need > 0;
        for (; ok && j <= need; j++) {
            if (i + j >= n || (s[i + j] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (s[i + j] & 0x3F);
            // Reject overlong forms, surrogates and values past U+10FFFF as early as their second byte.
            if (j == 1 && ((need == 2 && ((b == 0xE0 && s[i + 1] < 0xA0) || (b == 0xED && s[i + 1] > 0x9F))) ||
                           (need == 3 && ((b == 0xF0 && s[i + 1] < 0x90) || (b == 0xF4 && s[i + 1] > 0x8F))))) {
                // The limits in numbers: E0 9F would start a value below 0x800, ED A0 is the start
                // of U+D800, F0 8F stays below 0x10000 and F4 90 would reach 0x110000.
                ok = false;
                break;
            }
        }
        if (!ok || cp < min) {
            // In E2 82 41 the third byte fails with j at 2: one replacement stands for E2 82 and
            // decoding resumes at 41. In ED A0 80 it fails with j at 1, and the two bytes left
            // over are each replaced in turn, three replacements in all.
            if (strict) return false;
            out.push_back(WCHAR(kReplacement));
            i += need == 0 ? 1 : j; // a maximal ill-formed prefix gives one replacement
            continue;
        }
        if (cp >= 0x10000) {
            // Split into a surrogate pair: U+1F600 leaves 0xF600, whose upper part 0x3D gives D83D
            // and whose low ten bits 0x200 give DE00.
            cp -= 0x10000;
            out.push_back(WCHAR(0xD800 + (cp >> 10)));
            out.push_back(WCHAR(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(WCHAR(cp));
        }
        i += need + 1;
    }
    return true;
}

bool IsHigh(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Counts UTF-16 units up to the zero, not characters: a surrogate pair counts as two.
size_t WideLength(LPCWSTR s)
{
    size_t n = 0;
    while (s[n]) n++;
    return n;
}

} // namespace

UINT WINAPI GetACP(void) { return 1252; }
UINT WINAPI GetOEMCP(void) { return 850; }
// Takes real code page numbers only; the symbolic CP_ACP and CP_OEMCP give FALSE here, although
// the converters accept them through PageOf.
BOOL WINAPI IsValidCodePage(UINT CodePage) { return CodePage == 1252 || CodePage == 850 || CodePage == CP_UTF8; }

// The whole text is converted into a vector before the caller's buffer is touched, so a failure
// leaves that buffer unchanged. The same pass serves to measure and to convert. A result of 0
// means failure, with the cause in the last error.
int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar)
{
    Page page = PageOf(CodePage);
    if (page == Page::Unknown || !lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (page == Page::Utf8 && (dwFlags & ~DWORD(MB_ERR_INVALID_CHARS))) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // A length of -1 takes in the terminating zero, so "abc" converts to 4 units. With an explicit
    // length, zeros inside the text are converted like other bytes and no terminator is added.
    size_t n = cbMultiByte == -1 ? strlen(lpMultiByteStr) + 1 : size_t(cbMultiByte);
    const unsigned char *s = (const unsigned char *)lpMultiByteStr;
    std::vector<WCHAR> wide;
    // Enough for every case: no byte yields more than one unit, and a four-byte UTF-8 sequence
    // yields two.
    wide.reserve(n);
    if (page == Page::Utf8) {
        if (!DecodeUtf8(s, n, (dwFlags & MB_ERR_INVALID_CHARS) != 0, wide)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else {
        const uint16_t *table = TableOf(page);
        for (size_t i = 0; i < n; i++) wide.push_back(s[i] < 0x80 ? s[i] : table[s[i] - 0x80]);
    }
    // A size of 0 asks only for the number of units needed.
    if (cchWideChar == 0) return int(wide.size());
    if (wide.size() > size_t(cchWideChar)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    memcpy(lpWideCharStr, wide.data(), wide.size() * sizeof(WCHAR));
    return int(wide.size());
}

// Mirrors MultiByteToWideChar: the bytes are gathered in a string first, and the output buffer is
// written only once they are known to fit. The UTF-8 and code-page branches accept different flags
// and default-character arguments.
int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                               LPBOOL lpUsedDefaultChar)
{
    Page page = PageOf(CodePage);
    if (page == Page::Unknown || !lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = cchWideChar == -1 ? WideLength(lpWideCharStr) + 1 : size_t(cchWideChar);
    std::string out;
    out.reserve(n);
    if (page == Page::Utf8) {
        // As on Windows, UTF-8 takes no composition flags and no default character.
        if (dwFlags & ~DWORD(WC_ERR_INVALID_CHARS)) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        if (lpDefaultChar || lpUsedDefaultChar) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        for (size_t i = 0; i < n; i++) {
            uint32_t u = lpWideCharStr[i];
            // The pair is joined into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // U+1F600. The bound on i + 1 means that a high surrogate at the very end of the input
            // is treated as a lone one.
            if (IsHigh(u) && i + 1 < n && IsLow(lpWideCharStr[i + 1])) {
                compat::AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lpWideCharStr[i + 1] - 0xDC00));
                i++;
            } else if (IsHigh(u) || IsLow(u)) {
                // A lone surrogate has no valid UTF-8 form: it fails the call if the flag asks for
                // that, and otherwise becomes U+FFFD.
                if (dwFlags & WC_ERR_INVALID_CHARS) {
                    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                    return 0;
                }
                compat::AppendUtf8(out, kReplacement);
            } else {
                compat::AppendUtf8(out, u);
            }
        }
    } else {
        char fallback = lpDefaultChar ? *lpDefaultChar : '?';
        BOOL used = FALSE;
        bool compose = (dwFlags & WC_COMPOSITECHECK) != 0;
        for (size_t i = 0; i < n; i++) {
            uint32_t u = lpWideCharStr[i];
            // Looks at a base followed by one mark. With e and U+0301, Compose gives U+00E9,
            // written as 0xE9 in 1252 or 0x82 in 850, and the extra step of i consumes the mark. A
            // mark cannot itself act as a base.
            if (compose && i + 1 < n && IsCombiningMark(lpWideCharStr[i + 1]) && !IsCombiningMark(u)) {
                uint32_t letter = Compose(u, lpWideCharStr[i + 1]);
                int b = letter ? ByteOf(page, letter) : -1;
                if (b >= 0) {
                    out += char(b);
                    i++;
                    continue;
                }
                // Reached when the pair has no single byte in this page. This flag is tested
                // before WC_DISCARDNS and so wins if both are set; base and mark together become
                // one default character.
                if (dwFlags & WC_DEFAULTCHAR) {
                    out += fallback;
                    used = TRUE;
                    i++;
                    continue;
                }
                if (dwFlags & WC_DISCARDNS) {
                    // The mark is dropped and the base kept: q with U+0301 becomes a plain q.
                    // Losing the mark does not count as using the default; only a base without a
                    // byte does.
                    int base = ByteOf(page, u);
                    if (base < 0) used = TRUE;
                    out += base >= 0 ? char(base) : fallback;
                    i++;
                    continue;
                }
                // WC_SEPCHARS, the default: base and mark are converted one by one below.
            }
            // Only the index moves on; u still holds the high surrogate, which no table contains,
            // so ByteOf fails and exactly one default is written for the pair.
            if (IsHigh(u) && i + 1 < n && IsLow(lpWideCharStr[i + 1])) i++; // one character, one default
            int b = ByteOf(page, u);
            if (b < 0) {
                out += fallback;
                used = TRUE;
            } else {
                out += char(b);
            }
        }
        // Set before the size checks, so the caller also learns it from a call that only asks for
        // the size or whose buffer proves too small.
        if (lpUsedDefaultChar) *lpUsedDefaultChar = used;
    }
    if (cbMultiByte == 0) return int(out.size());
    if (out.size() > size_t(cbMultiByte)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Copies just the converted bytes. The output ends in a zero only if the input included one,
    // as it does with a length of -1.
    memcpy(lpMultiByteStr, out.data(), out.size());
    return int(out.size());
}

// The block holds a 32-bit count of bytes, then the text, then a zero that the count leaves out.
// For 3 two-byte units that is 4 + 8 = 12 bytes with a count of 6. The pointer returned is to the
// text, past the start of the block, so it must be released with SysFreeString and not with free.
BSTR WINAPI SysAllocStringLen(const OLECHAR *strIn, UINT ui)
{
    char *block = (char *)malloc(sizeof(uint32_t) + (size_t(ui) + 1) * sizeof(OLECHAR));
    if (!block) return nullptr;
    uint32_t bytes = uint32_t(ui * sizeof(OLECHAR));
    memcpy(block, &bytes, sizeof bytes);
    BSTR text = (BSTR)(block + sizeof(uint32_t));
    // Exactly ui units are copied, zeros among them included, so strIn must hold that many. A null
    // strIn gives a zeroed text of that length for the caller to fill.
    if (strIn) memcpy(text, strIn, ui * sizeof(OLECHAR));
    else memset(text, 0, ui * sizeof(OLECHAR));
    text[ui] = 0;
    return text;
}

// The length comes from the first zero, so a text with zeros inside must go through
// SysAllocStringLen instead.
BSTR WINAPI SysAllocString(const OLECHAR *psz)
{
    if (!psz) return nullptr;
    return SysAllocStringLen(psz, UINT(WideLength(psz)));
}

void WINAPI SysFreeString(BSTR bstrString)
{
    // Steps back over the count to the address malloc returned. Null is accepted and ignored.
    if (bstrString) free((char *)bstrString - sizeof(uint32_t));
}

// Reads the stored count instead of searching for a zero, so zeros inside the text are counted. It
// holds only for texts made by the allocators above; null counts as empty.
UINT WINAPI SysStringLen(BSTR pbstr)
{
    if (!pbstr) return 0;
    uint32_t bytes;
    memcpy(&bytes, (char *)pbstr - sizeof(uint32_t), sizeof bytes);
    return bytes / sizeof(OLECHAR);
}
