/*
 * Checks the conversions between code pages 1252, 850, UTF-8 and UTF-16, along with the letter
 * case, accent folding and encoding detection built on them. Where a standard mapping exists,
 * iconv supplies the expected bytes for one source byte at a time; the library's own choices are
 * spelled out in tables of cases. Small wrappers turn the in-place conversions into functions on
 * strings. The table from ANSI to OEM is state shared between calls, so the tests release it or
 * switch its replacement on purpose.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <cwctype>
#include <iconv.h>
#include <locale.h>
#include <random>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "general/carac.h"
#include "general/memoria.h"
#include "obre_taules.h"
#include "testenv.h"

namespace {

// iconv as the outside reference: the converted bytes, or false when iconv refuses the input.
bool Iconv(const char *from, const char *to, const std::string &in, std::string *out)
{
    // iconv_open takes the target first, the reverse of this helper's parameters.
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) return false;
    // Four output bytes for each input byte cover the conversions used here, the widest being one
    // byte to three in UTF-8. The extra 8 keep the buffer from being empty for empty input.
    std::string buffer(in.size() * 4 + 8, '\0');
    char *src = const_cast<char *>(in.data());
    size_t src_left = in.size();
    char *dst = &buffer[0];
    size_t dst_left = buffer.size();
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    if (r == (size_t)-1) return false;
    // dst_left is the unused room, so the subtraction leaves exactly the bytes written, embedded
    // zeros included.
    buffer.resize(buffer.size() - dst_left);
    *out = buffer;
    return true;
}

// Byte(0) is a string of length 1 that holds a NUL, which functions on C strings take as empty
// text.
std::string Byte(int b) { return std::string(1, char(b)); }

std::string OEMaANSI(std::string s)
{
    // The parameter is a copy, so literals can be passed although the conversion writes in place.
    // One byte becomes one byte, and the string's length stays right.
    ConverteixTextOEMaANSI(&s[0]);
    return s;
}

std::string ANSIaOEM(std::string s)
{
    ConverteixTextANSIaOEM(&s[0]);
    return s;
}

// Windows-1252 bytes that have no character (iconv refuses them; Windows maps them to C1 controls).
bool SenseCaracter1252(int b) { return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D; }

// Joins the bytes low one first, whatever the host's byte order. The casts to unsigned char stop a
// byte such as 0xE9 from being sign-extended over the upper half.
std::u16string Wide(const std::string &utf8)
{
    // The check below is an EXPECT because ASSERT returns without a value and can't be used in a
    // function that returns one.
    std::string bytes;
    EXPECT_TRUE(Iconv("UTF-8", "UTF-16LE", utf8, &bytes));
    std::u16string w;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) w += char16_t((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8));
    return w;
}

} // namespace

TEST(Carac, Oem850ToAnsiAgreesWithIconvWhereBothMap)
{
    for (int b = 0; b < 256; b++) {
        std::string mine = OEMaANSI(Byte(b));
        if (b == 0) continue;
        std::string utf8, ansi;
        ASSERT_TRUE(Iconv("CP850", "UTF-8", Byte(b), &utf8));
        // This has to come before the iconv branch: 1252 does have a no-break space, 0xA0, so
        // iconv would succeed and expect that instead.
        if (b == 0xFF) {
            EXPECT_EQ((unsigned char)mine[0], 0xB7) << "no-break space of 850 becomes the middle dot";
        } else if (Iconv("UTF-8", "CP1252", utf8, &ansi)) {
            EXPECT_EQ(mine, ansi) << "byte " << b;
        } else {
            // Box drawing and the other characters 1252 lacks become a visible mark.
            unsigned char m = (unsigned char)mine[0];
            EXPECT_TRUE(m == 0xA4 || m == 0xA6 || m == 0xB4) << "byte " << b;
        }
    }
    EXPECT_EQ(OEMaANSI("\x82\x85\xA4 \xC4\xFF abc"), "\xE9\xE0\xF1 \xA4\xB7 abc");
    std::string t = "\x82\x82";
    // The count limits the conversion to one byte, so the second 0x82 must stay as it was.
    ConverteixTextOEMaANSIN(&t[0], 1);
    EXPECT_EQ(t, "\xE9\x82");
}

TEST(Carac, AnsiToOem850AgreesWithIconvWhereBothMap)
{
    AlliberaTaulaANSIaOEM();
    // A kind other than 1 or 2 on a fresh table: the plain mapping, no substitutions.
    for (int b = 1; b < 256; b++) {
        std::string s = Byte(b);
        // With kind 0 the '#' must not be used. If it were, it would differ from iconv's answer at
        // every byte compared except 0x23, which is '#' itself.
        ConverteixTextANSIaOEMAmbSubstitut(&s[0], 0, '#');
        std::string utf8, oem;
        // The library turns the no-break space into the middle dot of 850, while iconv would give
        // 0xFF, so this byte is checked apart.
        if (b == 0xA0) {
            EXPECT_EQ((unsigned char)s[0], 0xFA);
            continue;
        }
        // 0x83, the florin sign, stays in the comparison because 850 has it too.
        if (b >= 0x80 && b <= 0x9F && b != 0x83) continue; // checked below, by the library's own rules
        ASSERT_TRUE(Iconv("CP1252", "UTF-8", Byte(b), &utf8));
        ASSERT_TRUE(Iconv("UTF-8", "CP850", utf8, &oem)) << b;
        EXPECT_EQ(s, oem) << "byte " << b;
    }
    // Curly quotes and dashes fall back to ASCII, and the bullet 0x95 to the middle dot 0xFA. 0x80
    // passes through unchanged because no substitution is asked for.
    struct Cas {
        int ansi, oem;
    } casos[] = {{0x91, '\''}, {0x92, '\''}, {0x93, '"'},  {0x94, '"'},  {0x95, 0xFA}, {0x96, '-'},
                 {0x97, '-'},  {0x86, 0xFD}, {0x87, 0xFC}, {0x9F, 0xED}, {0x8A, 0xCF}, {0x80, 0x80}};
    for (const Cas &c : casos) {
        std::string s = Byte(c.ansi);
        ConverteixTextANSIaOEMAmbSubstitut(&s[0], 0, '#');
        EXPECT_EQ((unsigned char)s[0], c.oem) << std::hex << c.ansi;
    }
    // Releases the table filled for kind 0, so the next user starts from a fresh one.
    AlliberaTaulaANSIaOEM();
}

TEST(Carac, SubstitutionKindsAndTheirReplacement)
{
    // These bytes get 207 (0xCF, the currency sign of 850) when the caller names neither kind nor
    // replacement.
    const unsigned char tipus1[] = {0x80, 0x81, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8C, 0x8D,
                                    0x8E, 0x8F, 0x90, 0x98, 0x99, 0x9C, 0x9D, 0x9E, 0x9F};
    for (unsigned char b : tipus1) EXPECT_EQ(ConverteixCaracterANSIaOEM(char(b)), 207) << int(b);
    // Only the euro byte 0x80 is replaced here. The curly quotes still become plain ones and the
    // no-break space still becomes 0xFA.
    EXPECT_EQ(ANSIaOEM("\x93text\x94 \x80\xA0"), "\"text\" \xCF\xFA");
    // Kind 2 puts "?" on the 30 bytes of its list, also on two that 850 could show.
    EXPECT_EQ(ConverteixCaracterANSIaOEMAmbSubstitut(char(0xD7), 2, '?'), '?');
    EXPECT_EQ(ConverteixCaracterANSIaOEMAmbSubstitut(char(0x92), 2, '?'), '?');
    EXPECT_EQ(ConverteixCaracterANSIaOEMAmbSubstitut(char(0xE9), 2, '?'), 0x82);
    // Asking again for kind 1 with another replacement must give that replacement, not a stale one.
    EXPECT_EQ(ConverteixCaracterANSIaOEMAmbSubstitut(char(0x80), 1, '#'), '#');
    // The call without arguments must go back to 207 after the '#' just used, so the replacement
    // of one call can't leak into the next.
    EXPECT_EQ(ConverteixCaracterANSIaOEM(char(0x80)), 207);
    EXPECT_EQ(ConverteixCaracterOEMaANSI(char(0x82)), 0xE9);
    EXPECT_EQ(ConverteixCaracterOEMaANSI('a'), 'a');
    EXPECT_EQ(RetornaCaracter(char(0xE9)), 0xE9);
    char text[] = "x";
    // EXPECT_EQ on char pointers compares addresses: the functions must return the very pointer
    // they were given, not a copy of the text.
    EXPECT_EQ(RetornaArgument(text), text);
    EXPECT_EQ(RetornaPrimerArgument(text, 850), text);
}

TEST(Carac, CaseOfAccentedLettersAgreesWithUnicode)
{
    // A locale object of its own gives towlower_l the Unicode rules without changing the locale of
    // the process, which other tests share.
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    ASSERT_NE(utf8, (locale_t)0);
    // In both code pages, every letter of the lists has as partner the Unicode case of the same letter.
    const unsigned char capitals[] = {0xC1, 0xC0, 0xC9, 0xC8, 0xCD, 0xCC, 0xD3, 0xD2, 0xDA, 0xD9, 0xCF, 0xDC, 0xC7, 0xD1,
                                      0xC4, 0xC3, 0xC2, 0xC5, 0xCB, 0xCA, 0xCE, 0xD6, 0xD4, 0xD5, 0xDB, 0xDD, 0xD0};
    for (unsigned char cap : capitals) {
        // For these letters the byte equals the Unicode code point, so it can be passed as a wide
        // character: 0xC1 gives 0xE1.
        unsigned char small = (unsigned char)towlower_l(cap, utf8); // Latin-1 and 1252 agree on these
        EXPECT_EQ((unsigned char)MinusculaAmbAccents(char(cap)), small) << int(cap);
        EXPECT_EQ((unsigned char)MajusculaAmbAccents(char(small)), cap) << int(small);
        EXPECT_TRUE(EsMajuscula(char(cap)) && !EsMinuscula(char(cap)));
        EXPECT_TRUE(EsMinuscula(char(small)) && !EsMajuscula(char(small)));
        // The 850 twins give the same letters once converted.
        char cap_oem = char(ConverteixCaracterANSIaOEM(char(cap)));
        // Both partners are converted on their own and then compared through the 850 functions.
        // For example 0xC9 and 0xE9 become 0x90 and 0x82, which must be each other's case.
        char small_oem = char(ConverteixCaracterANSIaOEM(char(small)));
        EXPECT_EQ(MinusculaOEM(cap_oem), small_oem) << int(cap);
        EXPECT_EQ(MajusculaOEM(small_oem), cap_oem) << int(small);
        EXPECT_TRUE(EsMajusculaOEM(cap_oem) && EsMinusculaOEM(small_oem));
        EXPECT_TRUE(EsLletraOEM(cap_oem) && EsLletraOEM(small_oem));
    }
    freelocale(utf8);
    // Anything outside the lists is left alone.
    for (int b = 0x80; b < 256; b++) {
        // The predicates decide what counts as listed, so the loop catches a byte that changes
        // case although neither predicate knows it.
        bool listed = EsMajuscula(char(b)) || EsMinuscula(char(b));
        if (!listed) {
            EXPECT_EQ(MajusculaAmbAccents(char(b)), char(b)) << b;
            EXPECT_EQ(MinusculaAmbAccents(char(b)), char(b)) << b;
        }
    }
    EXPECT_EQ(MajusculaAmbAccents('\xFF'), '\xFF'); // ÿ has no capital in the lists
    EXPECT_EQ(EsLletra('\xF0'), 0);                 // ð is not a letter of the 1252 list
    EXPECT_EQ(EsLletraOEM('\xD0'), 1);              // but it is of the 850 one
    EXPECT_EQ(EsLletra('\xFF'), 1);
    EXPECT_EQ(EsLletraOEM('\x98'), 1);
    EXPECT_EQ(EsLletra('1'), 0);
    // '{' comes right after 'z' in ASCII, so it shows an upper bound of the letter range that is
    // one too high.
    EXPECT_EQ(MajusculaAmbAccents('{'), '{');
}

// The tables that fast loops fold names by give the hooks' own answer for every byte.
TEST(Carac, CaseTablesAgreeWithTheCaseHooksForEveryByte)
{
    // The tables are indexed by the unsigned value of the byte, 0 to 255. A plain char of 0x80 or
    // more could be negative and must be cast before it is used as an index.
    const unsigned char *ansi = TaulaMajusculesAmbAccents(), *oem = TaulaMajusculesOEM();
    for (int b = 0; b < 256; b++) {
        EXPECT_EQ(ansi[b], (unsigned char)MajusculaAmbAccents(char(b))) << b;
        EXPECT_EQ(oem[b], (unsigned char)MajusculaOEM(char(b))) << b;
    }
}

TEST(Carac, TextCaseAndFolding)
{
    // A leading & is passed over, so the letter after it changes case. The rows "&" and "" check
    // that a text without any letter comes back unchanged.
    struct Cas {
        const char *entrada;
        char *(*funcio)(char *);
        const char *sortida;
    } casos[] = {
        {"\xE0\xE7\xF1", MajusculesAmbAccents, "\xC0\xC7\xD1"},
        {"\xC0\xC7\xD1 Ab", MinusculesAmbAccents, "\xE0\xE7\xF1 ab"},
        {"Cam\xED d'acc\xE9s", MajusculesSenseAccents, "CAMI D_ACCES"},
        {"Cam\xED d'acc\xE9s", TreuAccentsNom, "Cami d'acces"},
        {"\x93x\x94 \xB4y` \"z\" *", TreuAccentsNom, "'x' 'y' 'z' _"},
        {"l\xB7l a+b-c/d", TreuAccentsIdentificador, "l.l a+b-c_d"},
        {"&fitxer", PrimeraLletraMajuscula, "&Fitxer"},
        {"\xE0rea", PrimeraLletraMajuscula, "\xC0rea"},
        {"&Obre", PrimeraLletraMinuscula, "&obre"},
        {"&", PrimeraLletraMajuscula, "&"},
        {"", PrimeraLletraMajuscula, ""},
        {"\x85\x87\xA4", MajusculesOEM, "\xB7\x80\xA5"},
        {"\xB7\x80\xA5", MinusculesOEM, "\x85\x87\xA4"},
        {"\x85 \x87?", TextIdentificadorOEM, "a c_"},
    };
    for (const Cas &c : casos) {
        char buffer[64];
        // The functions write into their argument, so each row works on a writable copy.
        strcpy(buffer, c.entrada);
        // The result must be the buffer itself, which lets callers use the call directly as an
        // expression.
        EXPECT_EQ(c.funcio(buffer), buffer);
        EXPECT_STREQ(buffer, c.sortida) << c.entrada;
    }
    // Every letter of the folding table folds alike in both code pages.
    for (int b = 0x80; b < 256; b++) {
        char folded = CaracterIdentificador(char(b));
        if (folded == '_' || b == 0xFF) continue;
        // The same letter is folded by both routes: 0xE9 directly, and as 0x82 after conversion to
        // 850.
        EXPECT_EQ(CaracterIdentificadorOEM(char(ConverteixCaracterANSIaOEM(char(b)))), folded) << b;
    }
    EXPECT_EQ(CaracterIdentificadorOEM('\x98'), '_'); // the 850 table lacks ÿ
    EXPECT_EQ(CaracterIdentificador('\xFF'), 'y');
    EXPECT_EQ(CaracterNomSenseAccents('\xD1'), 'N');
}

TEST(Carac, EncodingOfTextFiles)
{
    tvtest::ObreTaulesMissatges();
    std::string folder = tvtest::NewFolder("codificacio");
    // The rows show which evidence wins. Control bytes don't make valid UTF-8 binary, and a byte
    // order mark decides even when an invalid byte follows. In text that isn't UTF-8, control
    // bytes mean binary; otherwise the accented letters separate ANSI from OEM, shown by one
    // sentence written in both pages. Texts with a zero byte need an explicit length, or the
    // string would stop there.
    struct Cas {
        const char *nom;
        std::string bytes;
        size_t maxim;
        int resultat;
    } casos[] = {
        {"buit.txt", "", 1000, CODIFICACIO_BUIT},
        {"ascii.txt", "plain text\r\n", 1000, CODIFICACIO_UTF8},
        {"controls.txt", std::string("a\0b\x01", 4), 1000, CODIFICACIO_UTF8},
        {"bom.txt", "\xEF\xBB\xBF\xE9", 1000, CODIFICACIO_UTF8},
        {"utf8.txt", "Cam\xC3\xAD", 1000, CODIFICACIO_UTF8},
        {"binari.txt", std::string("\xE9\xFF\0\x02", 4), 1000, CODIFICACIO_BINARI},
        {"ansi.txt", "Cam\xED d'acc\xE9s a l'\xE0rea", 1000, CODIFICACIO_ANSI},
        {"oem.txt", "Cam\xA1 d'acc\x82s a l'\x85rea", 1000, CODIFICACIO_OEM},
        // A sequence cut by the limit is not valid UTF-8.
        {"tallat.txt", "caf\xC3\xA9", 4, CODIFICACIO_ANSI},
        {"tab.txt", "a\tb\x07\x1A", 1000, CODIFICACIO_UTF8},
    };
    for (const Cas &c : casos) {
        std::string path = folder + "/" + c.nom;
        tvtest::WriteFile(path, c.bytes);
        // Clearing the boxes for each row ties any message to the file being tested.
        tvtest::ResetUser();
        EXPECT_EQ(DetectaCodificacioFitxerText(compat::WindowsPath(path).c_str(), c.maxim), c.resultat) << c.nom;
        EXPECT_TRUE(tvtest::User().boxes.empty()) << c.nom;
    }
    tvtest::ResetUser();
    EXPECT_EQ(DetectaCodificacioFitxerText((folder + "/missing.txt").c_str(), 100), CODIFICACIO_ERROR);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Cannot open the requested file.");
    // A null path gives the same error code as a file that can't be opened, but another message.
    EXPECT_EQ(DetectaCodificacioFitxerText(nullptr, 100), CODIFICACIO_ERROR);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Empty file");
}

TEST(Carac, Utf8FromAnsiAndOemAgreesWithIconv)
{
    for (int b = 1; b < 256; b++) {
        char out[8];
        std::string expected;
        if (!SenseCaracter1252(b)) {
            ASSERT_TRUE(Iconv("CP1252", "UTF-8", Byte(b), &expected));
            // The returned count includes the terminating NUL: 0xE9 takes two bytes in UTF-8, so
            // the result is 3.
            EXPECT_EQ(TextAUTF8(Byte(b).c_str(), out, sizeof out), int(expected.size() + 1)) << b;
            EXPECT_EQ(std::string(out), expected) << b;
        }
        ASSERT_TRUE(Iconv("CP850", "UTF-8", Byte(b), &expected));
        TextAUTF8DesDe(Byte(b).c_str(), out, sizeof out, 850);
        EXPECT_EQ(std::string(out), expected) << b;
    }
    // Random texts there and back.
    std::mt19937 rng(1234);
    // The fixed seed repeats the same texts on every run, so a failing round can be reproduced.
    // Lengths run from 0 to 39, which allows empty text.
    for (int round = 0; round < 200; round++) {
        std::string text;
        int length = int(rng() % 40);
        while (int(text.size()) < length) {
            int b = 1 + int(rng() % 255);
            // Bytes without a character are drawn again, because iconv would refuse the whole
            // text.
            if (!SenseCaracter1252(b)) text += char(b);
        }
        std::string expected;
        ASSERT_TRUE(Iconv("CP1252", "UTF-8", text, &expected));
        // A 1252 character needs at most three bytes in UTF-8, as the euro does, and one byte on
        // the way back. Each buffer has one more for the NUL.
        std::vector<char> utf8(text.size() * 3 + 1), back(text.size() + 1);
        TextAUTF8(text.c_str(), utf8.data(), utf8.size());
        EXPECT_EQ(std::string(utf8.data()), expected);
        TextUTF8AANSI(utf8.data(), back.data(), back.size());
        EXPECT_EQ(std::string(back.data()), text);
    }
    // Starting from null and 0 makes the conversion allocate the buffer. The second call receives
    // the same pair, and the caller releases the buffer with free at the end.
    char *buffer = nullptr;
    size_t capacity = 0;
    EXPECT_EQ(ConverteixAUTF8(&buffer, &capacity, "\x80 \xE9"), 0);
    // The source is three bytes and its NUL, so the bound is three output bytes for each of the
    // four, plus one: 13.
    EXPECT_GE(capacity, 4 * 3 + 1u);
    EXPECT_STREQ(buffer, "\xE2\x82\xAC \xC3\xA9");
    EXPECT_EQ(ConverteixAUTF8DesDe(&buffer, &capacity, "\x82", 850), 0);
    EXPECT_STREQ(buffer, "\xC3\xA9");
    free(buffer);
}

TEST(Carac, Utf8ToCodePagesWithCorrection)
{
    // The last field counts the characters left after correction, without NUL or byte order mark.
    // "cafe" with a combining acute is five code points but gives 4, because the accent joins its
    // letter. A character outside the page still counts as one: the four bytes of the emoji become
    // a single "?".
    struct Cas {
        const char *utf8;
        int joc;
        const char *sortida;
        int caracters;
    } casos[] = {
        {"cafe\xCC\x81", 1252, "caf\xE9", 4},
        {"\xEF\xBB\xBF" "cafe\xCC\x81", 1252, "caf\xE9", 4},
        {"cafe\xCC\x81", 850, "caf\x82", 4},
        {"N\xCC\x83u", 1252, "\xD1u", 2},
        // A circumflex has no row of its own: the letter the conversion found is kept.
        {"e\xCC\x82", 1252, "\xEA", 1},
        // No letter for the pair: the base letter, and the rest of the text stays in step.
        {"n\xCC\x86 e\xCC\x81", 1252, "n \xE9", 3},
        {"\xC5\x84 \xE1\xBA\xA1 \xC8\x9B", 1252, "n a t", 5},
        {"\xC5\x84", 850, "n", 1},
        {"\xE4\xB8\xAD\xC3\xA9", 1252, "?\xE9", 2},
        {"\xF0\x9F\x98\x80x", 1252, "?x", 2},
    };
    for (const Cas &c : casos) {
        char out[64];
        EXPECT_EQ(TextUTF8AJocCaractersCorregit(c.utf8, out, sizeof out, c.joc), c.caracters) << c.utf8;
        EXPECT_STREQ(out, c.sortida) << c.utf8;
    }
    char out[64];
    EXPECT_EQ(TextUTF8AANSICorregit("cafe\xCC\x81", out, sizeof out), 4);
    EXPECT_STREQ(out, "caf\xE9");
    // Not valid UTF-8: the walk says 0 and leaves the conversion as it is.
    strcpy(out, "a\xFF");
    EXPECT_EQ(CorregeixAccentsDescompostos("a\xFF", out, 1252), 0);
    // In place (the DBF conversions): only the conversion.
    char in_place[32] = "Cam\xC3\xAD";
    // The output overwrites the source, so no decomposed text is left to walk for the correction.
    // The result is then the plain conversion's count with the NUL, 5 for four characters, whereas
    // the corrected call above gives 4 for "café".
    EXPECT_EQ(TextUTF8AANSICorregit(in_place, in_place, sizeof in_place), 5);
    EXPECT_STREQ(in_place, "Cam\xED");
    // A buffer too small: a bounded copy of the source and its length.
    char small[4];
    // Four bytes hold three characters and the NUL, and the count here leaves the NUL out.
    EXPECT_EQ(TextUTF8AANSI("abcdef", small, sizeof small), 3);
    EXPECT_STREQ(small, "abc");
    // Towards UTF-8 a lack of room gives 0 and an empty text instead: three letters of two bytes
    // and a NUL need 7 bytes, and there are 4.
    EXPECT_EQ(TextAUTF8("\xE9\xE9\xE9", small, sizeof small), 0);
    EXPECT_STREQ(small, "");
}

TEST(Carac, Utf16AndBstr)
{
    for (int b = 1; b < 256; b++) {
        if (SenseCaracter1252(b)) continue;
        std::string utf8;
        ASSERT_TRUE(Iconv("CP1252", "UTF-8", Byte(b), &utf8));
        WCHAR wide[4];
        // The result 2 is one character and its NUL. A single unit is enough because no character
        // of 1252 needs a surrogate pair.
        EXPECT_EQ(TextANSIAWide(Byte(b).c_str(), wide, 4), 2);
        EXPECT_EQ(wide[0], Wide(utf8)[0]) << b;
        char back[4];
        EXPECT_EQ(WideAANSI(wide, back, sizeof back), 2);
        EXPECT_EQ((unsigned char)back[0], b);
    }
    WCHAR oem[4];
    TextAWide("\x82", oem, 4, 850);
    // Under 850 the byte 0x82 is é, so the page argument must reach the conversion; in 1252 the
    // same byte is a low quotation mark.
    EXPECT_EQ(oem[0], 0x00E9);
    char oem_back[4];
    WideATextJocCaracters(oem, oem_back, sizeof oem_back, 850);
    EXPECT_STREQ(oem_back, "\x82");

    WCHAR *wide = DonaWideDeText("Cam\xED");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide[3], 0x00ED);
    EXPECT_EQ(wide[4], 0);
    // Four bytes of text and the NUL.
    EXPECT_EQ(DonaMidaANSIDeWide(wide), 5);
    char *ansi = DonaANSIDeWide(wide);
    ASSERT_NE(ansi, nullptr);
    EXPECT_STREQ(ansi, "Cam\xED");
    // Both texts were allocated for the caller, who releases them with AlliberaMemoriaGlobal.
    AlliberaMemoriaGlobal(ansi);
    AlliberaMemoriaGlobal(wide);
    // The count takes two of the three characters, so the source needn't end where the conversion
    // does.
    WCHAR *counted = DonaWideDeANSI("abc", 2);
    ASSERT_NE(counted, nullptr);
    EXPECT_EQ(counted[0], 'a');
    EXPECT_EQ(counted[1], 'b');
    AlliberaMemoriaGlobal(counted);

    BSTR bstr = CadenaABSTR("\x80uro");
    ASSERT_NE(bstr, nullptr);
    // A BSTR carries its own length, which leaves out the NUL, and it must be released with
    // SysFreeString.
    EXPECT_EQ(SysStringLen(bstr), 4u);
    EXPECT_EQ(bstr[0], 0x20AC);
    SysFreeString(bstr);
}

TEST(Carac, UnicodeToAnsiFlags)
{
    tvtest::ObreTaulesMissatges();
    const WCHAR text[] = {'a', 'b', 'c', 0x4E2D, 0};
    char out[8];
    // A character that 1252 lacks becomes "?" without being an error: the result is still 0.
    EXPECT_EQ(ConverteixUnicodeAAnsi(text, out, sizeof out, 0), 0);
    EXPECT_STREQ(out, "abc?");

    // Four characters and a NUL don't fit in two bytes, so each row fails.
    // UNICODE_A_ANSI_AVISA_MIDA changes the result from 1 to 2, with or without the silent flag,
    // and a box appears only when neither flag is given.
    struct Cas {
        int flags, resultat;
        bool caixa;
    } casos[] = {{UNICODE_A_ANSI_AVISA_MIDA, 2, false},
                 {UNICODE_A_ANSI_SILENCIOS, 1, false},
                 {UNICODE_A_ANSI_AVISA_MIDA | UNICODE_A_ANSI_SILENCIOS, 2, false},
                 {0, 1, true}};
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        // Filled with 'x' so that the check below proves the failed call emptied the output.
        char small[2] = {'x', 'x'};
        EXPECT_EQ(ConverteixUnicodeAAnsi(text, small, sizeof small, c.flags), c.resultat) << c.flags;
        EXPECT_EQ(small[0], '\0');
        EXPECT_EQ(tvtest::User().boxes.size(), c.caixa ? 1u : 0u) << c.flags;
    }
    // The system's own text, as FormatMessage gives it.
    EXPECT_EQ(tvtest::DarreraCaixa().rfind("The data area passed to a system call is too small.", 0), 0u);
}

// Wide text into a code page, character by character as iconv maps it: a character the page lacks is "?" and
// is counted (UTF-8 lacks none). Mixed runs of ASCII and other characters, on the pages the platform knows.
TEST(Carac, WideTextToACodePageAgreesWithIconv)
{
    // Each text runs through all three pages, so the number of losses depends on the page: the row
    // with the euro and two Greek letters loses two characters in 1252, three in 850 and none in
    // UTF-8.
    struct Pagina {
        UINT joc;
        const char *iconv;
    } pagines[] = {{1252, "CP1252"}, {850, "CP850"}, {65001, "UTF-8"}};
    const char *textos[] = {"Parcel\xC2\xB7la 12", "plain ASCII, 0-9 ~{}", "\xC3\xA9s \xE2\x82\xAC 5 \xCE\xB1\xCE\xB2 z",
                            "\xC5\x91r \xC4\x8D", "", "a\xF0\x9F\x98\x80\x62"};
    for (const Pagina &p : pagines)
        for (const char *t : textos) {
            std::u16string w = Wide(t);
            std::string esperat;
            unsigned long perduts_esperats = 0;
            for (size_t i = 0; i < w.size(); i++) {
                // A high surrogate takes the next unit with it, so the emoji is converted whole
                // and counts as one lost character with one "?", not two.
                size_t n = w[i] >= 0xD800 && w[i] <= 0xDBFF && i + 1 < w.size() ? 2 : 1;
                // Takes the units as they lie in memory, which matches UTF-16LE on a little-endian
                // host.
                std::string u16(reinterpret_cast<const char *>(&w[i]), n * 2), b;
                if (Iconv("UTF-16LE", p.iconv, u16, &b)) {
                    esperat += b;
                } else {
                    esperat += '?';
                    perduts_esperats++;
                }
                // The loop itself advances one unit, so this adds only the second half of a pair.
                i += n - 1;
            }
            unsigned long perduts = 0;
            EXPECT_EQ(TextDeAmpleAJoc(reinterpret_cast<const WCHAR *>(w.c_str()), p.joc, &perduts), esperat)
                << p.iconv << ": " << t;
            // The count is checked apart from the text, since a "?" in the result could also come
            // from the source.
            EXPECT_EQ(perduts, perduts_esperats) << p.iconv << ": " << t;
        }
}
