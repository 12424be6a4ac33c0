/*
 * Compares MultiByteToWideChar and WideCharToMultiByte with iconv, an independent reference for
 * the single-byte code pages and for random well-formed UTF-8. Where the result follows Windows
 * rules, as for malformed input, short buffers, default characters and combining marks, the
 * expected values are written out instead. Iconv does the reference conversions, Utf16 turns its
 * bytes into WCHAR units, and RandomUtf8 uses it to encode code points. BSTR lengths, terminators
 * and null handling are checked at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iconv.h>
#include <random>
#include <string>
#include <vector>

#include <windows.h>

namespace {

// Returns false and leaves *out alone if iconv does not know a page or rejects the input.
bool Iconv(const char *from, const char *to, const std::string &in, std::string *out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) return false;
    // The conversions used here give at most 3 bytes for each input byte, as for the euro sign
    // from CP1252, so 4 times the input plus 8 is enough.
    std::string buffer(in.size() * 4 + 8, '\0');
    char *src = const_cast<char *>(in.data());
    size_t src_left = in.size();
    char *dst = &buffer[0];
    size_t dst_left = buffer.size();
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    if (r == (size_t)-1) return false;
    buffer.resize(buffer.size() - dst_left);
    *out = buffer;
    return true;
}

std::vector<WCHAR> Utf16(const std::string &utf8)
{
    std::string bytes;
    // Naming the byte order keeps iconv from putting a byte order mark in front, which would count
    // as one more unit.
    EXPECT_TRUE(Iconv("UTF-8", "UTF-16LE", utf8, &bytes));
    std::vector<WCHAR> w;
    // Low byte first: AC 20 becomes 0x20AC. The casts to unsigned char keep a low byte of 0x80 or
    // more from sign-extending over the high one.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) w.push_back(WCHAR((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8)));
    return w;
}

// Draws 0 to 11 code points, with equal chances for the ranges that take 1, 2, 3 and 4 bytes in
// UTF-8.
std::string RandomUtf8(std::mt19937 &rng)
{
    std::string out;
    for (int k = int(rng() % 12); k > 0; k--) {
        uint32_t cp;
        switch (rng() % 4) {
        case 0: cp = 0x20 + rng() % 0x5F; break;
        case 1: cp = 0x80 + rng() % 0x780; break;
        case 2: cp = 0x800 + rng() % 0xF000; break;
        default: cp = 0x10000 + rng() % 0x100000; break;
        }
        // The three-byte range includes the surrogates, which have no UTF-8 form; skipping them
        // makes the string shorter than drawn.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string utf8;
        uint32_t c32 = cp;
        std::string raw(reinterpret_cast<const char *>(&c32), 4);
        if (Iconv("UTF-32LE", "UTF-8", raw, &utf8)) out += utf8;
    }
    return out;
}

} // namespace

TEST(Nls, CodePagesOfTheLayer)
{
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(GetOEMCP(), 850u);
    EXPECT_TRUE(IsValidCodePage(CP_UTF8));
    EXPECT_FALSE(IsValidCodePage(932));
    WCHAR w[4];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(932, 0, "a", -1, w, 4), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(Nls, SingleByteCodePagesAgreeWithIconv)
{
    for (const char *page : {"CP1252", "CP850"}) {
        // The layer's ANSI and OEM pages are 1252 and 850, as the test above checks, so both
        // pseudo code pages are covered as well.
        UINT cp = strcmp(page, "CP850") == 0 ? CP_OEMCP : CP_ACP;
        for (int b = 1; b < 256; b++) {
            std::string byte(1, char(b)), utf8;
            WCHAR w[2];
            ASSERT_EQ(MultiByteToWideChar(cp, 0, byte.c_str(), 1, w, 2), 1);
            // iconv refuses bytes the page leaves unassigned, such as 0x81 in CP1252, which is
            // expected as U+0081 and not converted back.
            if (!Iconv(page, "UTF-8", byte, &utf8)) {
                EXPECT_EQ(w[0], WCHAR(b)) << page << " " << b; // as Windows: the C1 control of that value
                continue;
            }
            EXPECT_EQ(w[0], Utf16(utf8)[0]) << page << " " << b;
            char back[2];
            ASSERT_EQ(WideCharToMultiByte(cp, 0, w, 1, back, 2, nullptr, nullptr), 1);
            EXPECT_EQ((unsigned char)back[0], b);
        }
    }
}

TEST(Nls, Utf8AgreesWithIconv)
{
    // The fixed seed gives the same strings in every run, so a failure can be repeated.
    std::mt19937 rng(23);
    for (int round = 0; round < 500; round++) {
        std::string utf8 = RandomUtf8(rng);
        std::vector<WCHAR> expected = Utf16(utf8);
        // A null buffer of size 0 asks for the length. With an explicit byte count no NUL is
        // added, and a character above U+FFFF counts as 2 units.
        int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.c_str(), int(utf8.size()), nullptr, 0);
        ASSERT_EQ(n, int(expected.size())) << utf8;
        std::vector<WCHAR> got(size_t(n) + 1);
        if (n) { EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), int(utf8.size()), got.data(), n), n); }
        got.resize(size_t(n));
        EXPECT_EQ(got, expected);
        // A length of 0 is an error to these calls, not an empty result, so an empty string is not
        // converted back.
        if (n == 0) continue;
        int m = WideCharToMultiByte(CP_UTF8, 0, expected.data(), n, nullptr, 0, nullptr, nullptr);
        ASSERT_EQ(m, int(utf8.size()));
        std::string back(size_t(m), '\0');
        WideCharToMultiByte(CP_UTF8, 0, expected.data(), n, &back[0], m, nullptr, nullptr);
        EXPECT_EQ(back, utf8);
    }
}

TEST(Nls, MalformedUtf8)
{
    struct Cas {
        const char *bytes;
        std::vector<WCHAR> wide;
    } casos[] = {
        {"a\xFF" "b", {'a', 0xFFFD, 'b'}},
        {"\xC3", {0xFFFD}},
        {"\xE2\x82", {0xFFFD}},
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},     // overlong
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}}, // a surrogate written as UTF-8
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"\xE2\x82\xAC", {0x20AC}},
    };
    for (const Cas &c : casos) {
        WCHAR w[8];
        int n = MultiByteToWideChar(CP_UTF8, 0, c.bytes, int(strlen(c.bytes)), w, 8);
        EXPECT_EQ(std::vector<WCHAR>(w, w + n), c.wide) << c.bytes;
        // The euro sign is the one well-formed row; the others must fail once MB_ERR_INVALID_CHARS
        // is set.
        bool valid = c.wide.size() == 1 && c.wide[0] == 0x20AC;
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes, -1, w, 8) != 0, valid) << c.bytes;
        if (!valid) { EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION)); }
    }
    const WCHAR lone[] = {'x', 0xD800, 'y', 0};
    char out[16];
    // One byte for x, three for the U+FFFD that replaces the lone surrogate, one for y and one for
    // the NUL make 6.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, -1, out, sizeof out, nullptr, nullptr), 6);
    EXPECT_STREQ(out, "x\xEF\xBF\xBDy");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, out, sizeof out, nullptr, nullptr), 0);
    // As on Windows, UTF-8 takes no composition flag and no default character.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_COMPOSITECHECK, lone, -1, out, sizeof out, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FLAGS));
}

TEST(Nls, SizesAndShortBuffers)
{
    WCHAR w[8];
    // With -1 the text runs to its NUL, which is counted too: 4, against 3 for an explicit length.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 0), 3);
    SetLastError(0);
    // Three units would hold the letters but not the NUL, and that is a failure.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, w, 3), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 0, w, 8), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    const WCHAR text[] = {'a', 0x20AC, 0};
    // The euro sign is a single byte in 1252, so the size is 2 plus the NUL.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr), 3);
    char two[2];
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, two, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

TEST(Nls, DefaultCharacterAndComposition)
{
    const WCHAR chinese[] = {0x4E2D, 'x', 0};
    char out[8];
    BOOL used = FALSE;
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, chinese, -1, out, sizeof out, nullptr, &used), 3);
    EXPECT_STREQ(out, "?x");
    EXPECT_TRUE(used);
    used = FALSE;
    EXPECT_EQ(WideCharToMultiByte(CP_OEMCP, 0, chinese, -1, out, sizeof out, "#", &used), 3);
    EXPECT_STREQ(out, "#x");
    const WCHAR plain[] = {'a', 0};
    // used is still TRUE from the call before, so this also shows that the call clears it.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, plain, -1, out, sizeof out, nullptr, &used), 2);
    EXPECT_FALSE(used);
    // A surrogate pair is one character: one default character.
    const WCHAR pair[] = {0xD83D, 0xDE00, 0};
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, pair, -1, out, sizeof out, nullptr, nullptr), 2);
    EXPECT_STREQ(out, "?");

    // With WC_COMPOSITECHECK a letter and its mark become one byte if the page has the composed
    // letter: e with acute is E9 in 1252 and 82 in 850. If it has not, as for n with breve, the
    // mark alone becomes "?"; WC_DISCARDNS drops the mark, and WC_DEFAULTCHAR puts one "?" for the
    // pair.
    struct Cas {
        std::vector<WCHAR> wide;
        UINT cp;
        DWORD flags;
        const char *out;
    } casos[] = {
        {{'e', 0x0301, 0}, CP_ACP, WC_COMPOSITECHECK, "\xE9"},
        {{'e', 0x0301, 0}, CP_OEMCP, WC_COMPOSITECHECK, "\x82"},
        {{'S', 0x030C, 0}, CP_ACP, WC_COMPOSITECHECK, "\x8A"},
        {{'S', 0x030C, 0}, CP_OEMCP, WC_COMPOSITECHECK, "S?"},
        {{'e', 0x0301, 0}, CP_ACP, 0, "e?"},
        {{'n', 0x0306, 0}, CP_ACP, WC_COMPOSITECHECK, "n?"},
        {{'n', 0x0306, 0}, CP_ACP, WC_COMPOSITECHECK | WC_DISCARDNS, "n"},
        {{'n', 0x0306, 0}, CP_ACP, WC_COMPOSITECHECK | WC_DEFAULTCHAR, "?"},
        {{0x0301, 'a', 0}, CP_ACP, WC_COMPOSITECHECK, "?a"},
    };
    for (const Cas &c : casos) {
        char buffer[8];
        ASSERT_GT(WideCharToMultiByte(c.cp, c.flags, c.wide.data(), -1, buffer, sizeof buffer, nullptr, nullptr), 0);
        EXPECT_STREQ(buffer, c.out);
    }
}

TEST(Nls, Bstr)
{
    const OLECHAR text[] = {'a', 0x20AC, 'c', 0};
    BSTR b = SysAllocString(text);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 3u);
    // sizeof text takes in the final 0, so the terminator is compared as well.
    EXPECT_EQ(memcmp(b, text, sizeof text), 0);
    SysFreeString(b);
    // Without a source the 5 units have no promised content, but the terminator after them is
    // still set.
    b = SysAllocStringLen(nullptr, 5);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 5u);
    EXPECT_EQ(b[5], 0);
    SysFreeString(b);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}
