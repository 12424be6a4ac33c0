/*
 * Checks the text helpers for quoting, escapes, lines, word wrapping, words, lists of strings and
 * labels, largely through tables of input and expected output. Many helpers change the text in
 * place, so EnBufferFormat gives them a writable buffer with spare room and returns what they
 * leave there. MultiCadena builds the zero-separated lists that the list tests take apart. Results
 * that must be released use the call that belongs to their function, either free or one of the
 * program's own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "general/cerca.h"
#include "general/formtext.h"
#include "general/memoria.h"
#include "obre_taules.h"
#include "testenv.h"

namespace {

// Runs an operation on a copy of the text. The buffer has three times the length plus 16 bytes, 31
// for a text of five, because quoting may double characters and add two. The 'Z' filling makes a
// lost terminator visible in the result.
template <typename F> std::string EnBufferFormat(const std::string &text, F op)
{
    std::vector<char> buffer(text.size() * 3 + 16, 'Z');
    memcpy(buffer.data(), text.c_str(), text.size() + 1);
    op(buffer.data());
    return buffer.data();
}

// Each text is followed by a zero and the list by one more, so {"one", "two"} takes nine bytes.
// The string's size counts all these zeros.
std::string MultiCadena(const std::vector<std::string> &texts)
{
    std::string m;
    for (const std::string &t : texts) m += t + '\0';
    return m + '\0';
}

} // namespace

TEST(FormText, Quotes)
{
    // Quote marks inside the text are doubled, so a[b]c becomes [a[[b]]c]. A length limit of 3
    // cuts abcdef before quoting, while -1 sets no limit. A value that starts with a quote is
    // wrapped by EncometaValorINI, since stripping would otherwise take that quote away;
    // EncometaSiTeBlancsExtrems leaves it alone.
    struct Cas {
        const char *in;
        // A lambda without captures converts to a plain function pointer, so each row can carry
        // its own call and arguments.
        std::string (*op)(const std::string &);
        const char *out;
    } casos[] = {
        {"a*b", [](const std::string &t) { return EnBufferFormat(t, [](char *b) { EncometaCadena(b, '*', '*'); }); }, "*a**b*"},
        {"a[b]c", [](const std::string &t) { return EnBufferFormat(t, [](char *b) { EncometaCadena(b, '[', ']'); }); }, "[a[[b]]c]"},
        {"abc", [](const std::string &t) { return EnBufferFormat(t, [](char *b) { EncometaCadena(b, '[', ']'); }); }, "[abc]"},
        {"abcdef", [](const std::string &t) { return EnBufferFormat(t, [](char *b) { EncometaCadenaDobles(b, 3); }); }, "\"abc\""},
        {"abc", [](const std::string &t) { return EnBufferFormat(t, [](char *b) { EncometaCadenaDobles(b, -1); }); }, "\"abc\""},
        {"abc", [](const std::string &t) { return EnBufferFormat(t, [](char *b) { EncometaCadenaDobles(b, 10); }); }, "\"abc\""},
        {"  a b", [](const std::string &t) { return EnBufferFormat(t, [](char *b) { EncometaSiConteSeparadors(b, '<', '>'); }); }, "<a b>"},
        {"  ab", [](const std::string &t) { return EnBufferFormat(t, [](char *b) { EncometaSiConteSeparadors(b, '<', '>'); }); }, "ab"},
        {"a-b", [](const std::string &t) { return EnBufferFormat(t, [](char *b) { EncometaSiConteSeparadors(b, '"', '"'); }); }, "\"a-b\""},
        {" x", [](const std::string &t) { return EnBufferFormat(t, EncometaSiTeBlancsExtrems); }, "\" x\""},
        {"x ", [](const std::string &t) { return EnBufferFormat(t, EncometaSiTeBlancsExtrems); }, "\"x \""},
        {"x y", [](const std::string &t) { return EnBufferFormat(t, EncometaSiTeBlancsExtrems); }, "x y"},
        {"\"q", [](const std::string &t) { return EnBufferFormat(t, EncometaValorINI); }, "\"\"q\""},
        {"\"q", [](const std::string &t) { return EnBufferFormat(t, EncometaSiTeBlancsExtrems); }, "\"q"},
        {"\"abc\"", [](const std::string &t) { return EnBufferFormat(t, TreuCometesExtremes); }, "abc"},
        {"\"abc", [](const std::string &t) { return EnBufferFormat(t, TreuCometesExtremes); }, "abc"},
        {"\"\"", [](const std::string &t) { return EnBufferFormat(t, TreuCometesExtremes); }, ""},
        {"\"", [](const std::string &t) { return EnBufferFormat(t, TreuCometesExtremes); }, "\""},
        {"abc\"", [](const std::string &t) { return EnBufferFormat(t, TreuCometesExtremes); }, "abc\""},
        {"'x'", [](const std::string &t) { return EnBufferFormat(t, TreuApostrofsExtrems); }, "x"},
    };
    for (const Cas &c : casos) EXPECT_EQ(c.op(c.in), c.out) << c.in;
    // Only a blank or tab at either end counts; one in the middle does not, and null and empty
    // texts give 0.
    struct CasBlancs {
        const char *text;
        int te;
    } blancs[] = {{" a", 1}, {"\ta", 1}, {"a ", 1}, {" ", 1}, {"\t", 1}, {"a", 0}, {"", 0}, {nullptr, 0}, {"a b", 0}};
    for (const CasBlancs &c : blancs) EXPECT_EQ(TeBlancsExtrems(c.text), c.te) << (c.text ? c.text : "null");

    char *heap = strdup(" x ");
    // Quoting makes the text two characters longer, so the block may move. The function receives
    // the address of the pointer, and the caller must go on with the updated pointer and free that
    // one.
    heap = EncometaCadenaDinamicaSiTeBlancs(&heap);
    EXPECT_STREQ(heap, "\" x \"");
    free(heap);
    heap = strdup("\"v");
    EXPECT_STREQ(EncometaValorINIDinamic(&heap), "\"\"v\"");
    free(heap);

    // An argument gets quotes when it holds a blank or a character with a meaning for the command
    // interpreter, such as & or |; a plain file name stays bare.
    struct CasOrdres {
        const char *in, *out;
    } ordres[] = {{"file.txt", "file.txt"}, {"my file", "\"my file\""}, {"a&b", "\"a&b\""},  {"x(1)", "\"x(1)\""},
                  {"a|b", "\"a|b\""},      {"a^b", "\"a^b\""},         {"me@x", "\"me@x\""}, {"a<b", "\"a<b\""}};
    for (const CasOrdres &c : ordres) {
        char out[64];
        EXPECT_STREQ(EncometaArgumentOrdres(out, c.in), c.out);
    }
}

TEST(FormText, Escapes)
{
    // The two interpreters differ on an unknown escape: the first keeps the backslash of \q and
    // the second drops it.
    EXPECT_EQ(EnBufferFormat("a\\qb", InterpretaSequenciesEscapament), "a\\qb");
    EXPECT_EQ(EnBufferFormat("a\\qb", InterpretaSequenciesC), "aqb");
    // A doubled backslash stays as two and the n after it is not taken for a line feed. A lone
    // backslash at the end is kept too.
    EXPECT_EQ(EnBufferFormat("1\\n2\\t3\\r\\\\n\\", InterpretaSequenciesEscapament), "1\n2\t3\r\\\\n\\");
    EXPECT_EQ(EnBufferFormat("\\a\\b\\f\\n\\r\\t\\\"\\\\", InterpretaSequenciesC), "\a\b\f\n\r\t\"\\");
    EXPECT_EQ(EnBufferFormat("x\\", InterpretaSequenciesC), "x\\");
    EXPECT_EQ(EnBufferFormat("\\", InterpretaSequenciesC), "\\");

    char text[32] = "\a\tq\"";
    EXPECT_STREQ(EscapaCaractersControl(text, sizeof text), "\\a\\tq\\\"");
    // The size is never exceeded: the tail goes to make room, on an exact-size heap buffer.
    struct Cas {
        // The size includes the terminator. In 5 bytes "ab", a tab and "c" would need 6, so the
        // "c" goes. For "abc" and a tab the escape itself does not fit and is dropped whole, never
        // leaving half of it.
        const char *in;
        size_t size;
        const char *out;
    } casos[] = {{"a\tb", 5, "a\\tb"}, {"ab\tc", 5, "ab\\t"}, {"abc\t", 5, "abc"}, {"\t\t\t", 5, "\\t\\t"},
                 {"x\vy", 8, "x\vy"},  {"", 1, ""}};
    for (const Cas &c : casos) {
        std::vector<char> buffer(c.size);
        memcpy(buffer.data(), c.in, strlen(c.in) + 1);
        EscapaCaractersControl(buffer.data(), c.size);
        EXPECT_STREQ(buffer.data(), c.out) << c.in;
    }
    // Escaping and then interpreting the C escapes gives the text back.
    std::mt19937 rng(19);
    const char alphabet[] = "ab\a\b\t\n\f\r\"\\ ";
    for (int i = 0; i < 300; i++) {
        std::string t;
        // The modulus leaves out the array's closing zero, which would cut the text short.
        for (int k = int(rng() % 20); k > 0; k--) t += alphabet[rng() % (sizeof alphabet - 1)];
        // An escape takes at most two characters here, so twice the length plus one holds
        // everything. A smaller buffer would lose the tail and the round trip would fail.
        std::vector<char> buffer(t.size() * 2 + 1);
        memcpy(buffer.data(), t.c_str(), t.size() + 1);
        EscapaCaractersControl(buffer.data(), buffer.size());
        InterpretaSequenciesC(buffer.data());
        EXPECT_EQ(std::string(buffer.data()), t);
    }
}

TEST(FormText, Lines)
{
    // A lone carriage return ends a line just as a line feed or the pair does. An end at the very
    // end of the text opens no further line, so "a\n" has one line and an empty text has none. The
    // longest length leaves out the line ends.
    struct Cas {
        std::string text;
        int n;
        std::vector<std::string> linies;
        size_t llarga;
    } casos[] = {
        {"a\r\nb\nc", 3, {"a", "b", "c"}, 1},
        {"a\n", 1, {"a"}, 1},
        {"", 0, {}, 0},
        {"one\r\rthree\n\n", 4, {"one", "", "three", ""}, 5},
        {"\n", 1, {""}, 0},
    };
    for (Cas &c : casos) {
        char **lines = nullptr;
        // Starting from 99 shows that a length of zero is really stored for the texts without
        // characters.
        size_t longest = 99;
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back('\0');
        EXPECT_EQ(SeparaLinies(text.data(), &lines, &longest), c.n) << c.text;
        EXPECT_EQ(longest, c.llarga) << c.text;
        ASSERT_NE(lines, nullptr);
        EXPECT_EQ(lines[0], text.data());
        // The array has one entry more than there are lines, pointing at the text's terminator.
        // For an empty text it is the only entry, which is why lines[0] is valid even then.
        EXPECT_EQ(lines[c.n], text.data() + c.text.size());
        for (int i = 0; i < c.n; i++) {
            // The pointers lead into the original text, which keeps its line ends, so each line is
            // cut at the first of them before comparing.
            std::string line(lines[i], strcspn(lines[i], "\r\n"));
            EXPECT_EQ(line, c.linies[size_t(i)]) << c.text;
        }
        AlliberaMemoriaGlobal(lines);
        // Both outputs may be null when only the number of lines is wanted.
        EXPECT_EQ(SeparaLinies(text.data(), nullptr, nullptr), c.n);
    }
    // More lines than the first block holds.
    std::string many;
    for (int i = 0; i < 70000; i++) many += (i % 2 ? "xy\r\n" : "z\n");
    char **lines = nullptr;
    size_t longest = 0;
    EXPECT_EQ(SeparaLinies(&many[0], &lines, &longest), 70000);
    EXPECT_EQ(longest, 2u);
    EXPECT_EQ(lines[69999], &many[many.size() - 4]);
    EXPECT_EQ(lines[70000], &many[0] + many.size());
    AlliberaMemoriaGlobal(lines);
}

TEST(FormText, WordWrap)
{
    // The width counts the line break: with 11, a run of 25 letters is cut into 10, 10 and 5. The
    // size counts the terminator: with 12, only the 11 characters of "the quick\nb" fit. With the
    // indent on, the first line starts with a blank and the next with a tab. A carriage return and
    // line feed in the input become two blanks.
    struct Cas {
        std::string text;
        int width;
        size_t size;
        int indent;
        const char *out;
    } casos[] = {
        {"the quick brown fox", 11, 100, 0, "the quick\nbrown fox"},
        {std::string(25, 'w'), 11, 100, 0, "wwwwwwwwww\nwwwwwwwwww\nwwwww"},
        {"line one\r\nline two", 40, 100, 0, "line one  line two"},
        {"the quick brown fox", 19, 100, 1, " the quick\n\tbrown fox"},
        {"the quick brown fox", 11, 12, 0, "the quick\nb"},
        {"short", 11, 3, 0, "sh"},
        {"a b", 1, 100, 0, "a\nb"}, // a line holds at least one character
    };
    for (Cas &c : casos) {
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back('\0');
        std::vector<char> out(c.size);
        EXPECT_STREQ(TallaTextEnLinies(text.data(), c.width, out.data(), c.size, c.indent), c.out) << c.text;
    }
}

TEST(FormText, Words)
{
    EXPECT_EQ(ComptaParaules("  one two\tthree "), 3);
    EXPECT_EQ(ComptaParaules(""), 0);
    EXPECT_EQ(ComptaParaules(nullptr), 0);
    // Blanks and punctuation are left out: 4 + 3 + 3 letters make 10.
    EXPECT_EQ(ComptaCaractersSignificatius("Land Use Map"), 10);
    EXPECT_EQ(ComptaCaractersSignificatius("a.b,c;d:e\"f\tg"), 7);
    EXPECT_EQ(ComptaCaractersSignificatius(nullptr), 0);
    struct Cas {
        const char *in;
        char *(*op)(char *);
        const char *out;
    } casos[] = {
        {"Hello big world  ", TreuDarreraParaula, "Hello big"},
        {"word", TreuDarreraParaula, ""},
        {"  ", TreuDarreraParaula, ""},
        {"a\t\tb   c", NormalitzaBlancs, "a b c"},
    };
    for (const Cas &c : casos) EXPECT_EQ(EnBufferFormat(c.in, c.op), c.out) << c.in;
    EXPECT_EQ(EnBufferFormat("r12 and 3x", [](char *b) { SubstitueixNombres(b, "<n>"); }), "r<n> and <n>x");
    // Each run of digits is replaced once, and the inserted "9" is not taken as another number, or
    // the call would not settle at "9a9".
    EXPECT_EQ(EnBufferFormat("1a22", [](char *b) { SubstitueixNombres(b, "9"); }), "9a9");

    char letters[8];
    // Takes the character at index 1 of each word, with the full stop also separating words: a, s
    // and a. The letters are compared by count, so no terminator is relied on.
    EXPECT_EQ(ExtreuLletraParaules("Land Use.Map", 1, letters, 8), 3);
    EXPECT_EQ(std::string(letters, 3), "asa");
    EXPECT_EQ(ExtreuLletraParaules("ab c", 1, letters, 8), 2);
    // The word "c" has no character at index 1, so an underscore holds its place.
    EXPECT_EQ(std::string(letters, 2), "b_");
    // Four words offer a letter, but the room for two ends the extraction there.
    EXPECT_EQ(ExtreuLletraParaules("a b c d", 0, letters, 2), 2);

    // Twelve characters fit in a length of 12, so the text is kept with underscores for its blanks
    // and the result is 1. Otherwise the words share the length in capitals: 9 gives LAN, USE and
    // MAP, while 5 gives LA, US and M. Accented letters lose their accents.
    struct CasAbreuja {
        const char *text;
        int length;
        const char *out;
        int copiat;
    } abreujats[] = {
        {"Land Use Map", 9, "LANUSEMAP", 0},
        {"Land Use Map", 12, "Land_Use_Map", 1},
        {"Land Use Map", 5, "LAUSM", 0},
        {"\xC0rea \xFAtil", 4, "ARUT", 0},
        {"Ab", 300, "Ab", 1},
        {"a . . bcdef", 6, "A_BC__", 0}, // slots no word reaches are filled
    };
    for (const CasAbreuja &c : abreujats) {
        char out[400];
        EXPECT_EQ(AbreujaText(c.text, out, c.length), c.copiat) << c.text;
        EXPECT_STREQ(out, c.out) << c.text;
    }
}

TEST(FormText, MultiStrings)
{
    char text[10] = "a,bc,,d";
    // The text and its terminator use eight bytes. The two marked ones show that the split adds
    // the zero that closes the list at index 8, so the buffer must have a byte to spare.
    memset(text + 8, 'Z', 2);
    EXPECT_EQ(SeparaCadenaEnMultiCadena(text, ','), 4);
    EXPECT_EQ(std::string(text, 9), std::string("a\0bc\0\0d\0\0", 9));
    EXPECT_EQ(UneixMultiCadena(text, ';'), 2); // the empty third text ends the list
    EXPECT_STREQ(text, "a;bc");

    std::string m = MultiCadena({"one", "two", "three"});
    // The three texts take 4 + 4 + 6 bytes and the closing zero makes 15, so the end pointer is at
    // index 14. Asking for a text beyond the last one gives this same place.
    EXPECT_EQ(DonaFinalMultiCadena(m.data()), m.data() + m.size() - 1);
    EXPECT_EQ(DonaMidaMultiCadena(m.data()), m.size());
    EXPECT_EQ(ComptaCadenesMultiCadena(m.data()), 3);
    EXPECT_STREQ(DonaCadenaNMultiCadena(m.data(), 2), "three");
    EXPECT_STREQ(DonaCadenaNMultiCadena(m.data(), 0), "one");
    EXPECT_EQ(DonaCadenaNMultiCadena(m.data(), 9), m.data() + m.size() - 1); // never past the end
    std::string joined = m;
    EXPECT_EQ(UneixMultiCadena(&joined[0], '|'), 3);
    EXPECT_STREQ(joined.c_str(), "one|two|three");

    // The first text is stepped over even when empty.
    std::string first_empty = std::string("\0x\0\0", 4);
    EXPECT_EQ(ComptaCadenesMultiCadena(first_empty.data()), 2);
    EXPECT_EQ(DonaMidaMultiCadena(first_empty.data()), 4u);

    char *copy = DuplicaMultiCadena(m.data());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(memcmp(copy, m.data(), m.size()), 0);
    free(copy);
    // The starting 9 shows that the count is written; a list without texts must set it to 0 as
    // well as return null.
    uint32_t count = 9;
    char **pointers = DonaPunterosMultiCadena(&count, m.data());
    ASSERT_NE(pointers, nullptr);
    EXPECT_EQ(count, 3u);
    EXPECT_STREQ(pointers[2], "three");
    free(pointers);
    EXPECT_EQ(DonaPunterosMultiCadena(&count, std::string(2, '\0').data()), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(DonaPunterosMultiCadena(&count, nullptr), nullptr);

    std::string accents = MultiCadena({"\xE9", "\x80"});
    WCHAR *wide = MultiCadenaAWide(accents.data());
    ASSERT_NE(wide, nullptr);
    // The bytes are read as Windows-1252, where 0x80 is the euro sign, U+20AC. The zero after each
    // text and the one closing the list are kept as wide characters.
    const WCHAR expected[] = {0x00E9, 0, 0x20AC, 0, 0};
    EXPECT_EQ(memcmp(wide, expected, sizeof expected), 0);
    AlliberaMemoriaGlobal(wide);
}

TEST(FormText, SplitIntoAList)
{
    struct Cas {
        const char *text, *separator;
        std::vector<std::string> camps;
    } casos[] = {
        {"a;b;c", ";", {"a", "b", "c"}},
        {"alone", ";", {"alone"}},
        {"k=>v=>w", "=>", {"k", "v", "w"}},
    };
    for (const Cas &c : casos) {
        uint32_t count = 0;
        char **fields = SeparaCadenaEnLlista(&count, c.text, c.separator);
        ASSERT_NE(fields, nullptr) << c.text;
        ASSERT_EQ(count, c.camps.size());
        for (uint32_t i = 0; i < count; i++) EXPECT_EQ(fields[i], c.camps[i]);
        AlliberaVectorBlocUnic(&fields, &count);
    }
    // An empty field at the start, middle or end makes the whole split fail with null and a count
    // of 0, unlike SeparaCadenaEnMultiCadena, which keeps empty fields.
    for (const char *bad : {"a;;b", ";a", "a;"}) {
        uint32_t count = 5;
        EXPECT_EQ(SeparaCadenaEnLlista(&count, bad, ";"), nullptr) << bad;
        EXPECT_EQ(count, 0u);
    }
}

TEST(FormText, Labels)
{
    char out[64];
    EXPECT_STREQ(TreuAmpersand(out, "&File"), "File");
    // Only the first ampersand is taken out: the doubled one becomes single and the one before
    // "exit" remains.
    EXPECT_STREQ(TreuAmpersand(out, "Save && &exit"), "Save & &exit");
    EXPECT_STREQ(TreuAmpersand(out, "  "), "");
    EXPECT_STREQ(TreuPuntsSuspensius(out, "Open..."), "Open");
    EXPECT_STREQ(TreuPuntsSuspensius(out, "..."), "");
    // The ending is removed only when it has three dots; two are left alone.
    EXPECT_STREQ(TreuPuntsSuspensius(out, "Open.."), "Open..");
    EXPECT_EQ(EnBufferFormat("path\\", [](char *b) { TreuCaracterFinal(b, '\\'); }), "path");
    EXPECT_EQ(EnBufferFormat("path", [](char *b) { TreuCaracterFinal(b, '\\'); }), "path");
    EXPECT_EQ(EnBufferFormat("", [](char *b) { TreuCaracterFinal(b, '\\'); }), "");
    EXPECT_STREQ(CopiaSenseCaracterFinal(out, "dir/", '/'), "dir");
    EXPECT_STREQ(CopiaSenseCaracterFinal(out, "dir", '/'), "dir");
    EXPECT_EQ(XorCadena("AB"), 'A' ^ 'B');
    // 0xFF ^ 0x0F is 0xF0, expected as the positive value 240, so the result must not be
    // sign-extended.
    EXPECT_EQ(XorCadena("\xFF\x0F"), 0xF0);
    EXPECT_EQ(XorCadena(""), 0);
    // The first digit is the high half: 4 * 16 + 15 is 0x4F. The casts matter for values such as
    // 0xA0, which would be negative in a signed char.
    EXPECT_EQ((unsigned char)DonaByteDeDigitsHex("4f"), 0x4F);
    EXPECT_EQ((unsigned char)DonaByteDeDigitsHex("A0"), 0xA0);
    EXPECT_EQ((unsigned char)DonaByteDeDigitsHex("09"), 0x09);
}
