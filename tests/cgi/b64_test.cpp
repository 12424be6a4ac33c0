// Base64 coder: literal cases from RFC 4648, and Python's base64 module on every byte value, on random
// inputs of every length up to a few groups and on a long input, with and without line breaks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cgi/b64.h"
#include "testenv.h"

namespace {

// Checks the Base64 coder from both sides: fixed texts with known answers, then large or random
// inputs compared with independent programs. The helpers call the coder twice, first without a
// buffer to learn the size and then with one of that size, so the tests that use them exercise the
// measuring too. Tests about short buffers, error positions and status codes call the coder
// directly, because the helpers would hide those details. The last two tests write files in
// folders of their own and need python3 and the base64 command on the machine.
std::string CodificaB64(const std::string &bytes, uint32_t flags = B64_F_LINE_LEN_INFINITE, int32_t *rc = nullptr)
{
    size_t n = b64_encode2(bytes.data(), bytes.size(), nullptr, 0, flags, 0, nullptr);
    std::string s(n, '\0');
    size_t m = b64_encode2(bytes.data(), bytes.size(), s.data(), s.size(), flags, 0, rc);
    EXPECT_EQ(m, n);
    s.resize(m);
    return s;
}

std::string DescodificaB64(const std::string &text, uint32_t flags = 0, int32_t *rc = nullptr,
                           const char **dolent = nullptr)
{
    // The measured size is only room enough; the second call tells how many bytes were really
    // decoded, and the string is cut to that. A decoding that fails therefore comes back as an
    // empty string.
    size_t n = b64_decode2(text.data(), text.size(), nullptr, 0, flags, nullptr, nullptr);
    std::string s(n, '\0');
    size_t m = b64_decode2(text.data(), text.size(), s.data(), s.size(), flags, dolent, rc);
    s.resize(m);
    return s;
}

std::string DeHex(const std::string &hex)
{
    std::string s;
    // Takes two digits at a time, so "4d61" gives "Ma"; an odd digit at the end would be ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) s.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return s;
}

TEST(B64, LiteralGroupsAndPadding)
{
    // The lengths cover the three endings: a remainder of one byte takes two equals signs, of two
    // bytes one, and a full group none.
    const struct {
        const char *bytes, *text;
    } casos[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"Man", "TWFu"}, {"Ma", "TWE="}, {"M", "TQ=="}};
    for (const auto &c : casos) {
        EXPECT_EQ(CodificaB64(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(DescodificaB64(c.text), c.bytes) << c.text;
    }
    // Starts at a value that is not success, so the check proves that the coder wrote it. An empty
    // input gives length 0 just as a failure does, and only the code tells them apart.
    int32_t rc = -1;
    EXPECT_EQ(b64_encode_core("", 0, nullptr, 0, 76, &rc), 0u);
    EXPECT_EQ(rc, B64_RC_OK);
}

TEST(B64, LinesOf76)
{
    // 57 bytes make 19 groups, exactly one line of 76 characters, and no break may follow it. One
    // byte more makes 20 groups: 80 characters plus a carriage return and line feed, 82.
    std::string b57(57, 'x'), b58(58, 'x');
    std::string t57 = CodificaB64(b57, B64_F_LINE_LEN_76);
    EXPECT_EQ(t57.size(), 76u);
    EXPECT_EQ(t57.find('\r'), std::string::npos);
    EXPECT_EQ(b64_encode2(b58.data(), b58.size(), nullptr, 0, B64_F_LINE_LEN_76, 0, nullptr), 82u);
    std::string t58 = CodificaB64(b58, B64_F_LINE_LEN_76);
    ASSERT_EQ(t58.size(), 82u);
    EXPECT_EQ(t58.substr(76, 2), "\r\n");
    // The 58th byte stands alone in the last group, at positions 78 to 81, so the text ends in two
    // equals signs.
    EXPECT_EQ(t58.substr(80), "==");
    EXPECT_EQ(DescodificaB64(t58), b58);
}

TEST(B64, ForeignCharactersAndFlags)
{
    int32_t rc = -1;
    const char *dolent = nullptr;
    EXPECT_EQ(DescodificaB64("TW Fu", 0, &rc), "Man");
    // Kept in a variable because dolent points into the text given: the position is worked out
    // below, when a temporary string would be gone.
    const std::string amb_blanc = "TW Fu";
    EXPECT_EQ(DescodificaB64(amb_blanc, B64_F_STOP_ON_BAD_CHAR, &rc, &dolent), "");
    EXPECT_EQ(rc, B64_RC_DATA_ERROR);
    // Called directly with a buffer of 6 bytes, so the 0 comes from the blank and not from lack of
    // room.
    EXPECT_EQ(b64_decode2(amb_blanc.data(), amb_blanc.size(), std::string(6, 0).data(), 6, B64_F_STOP_ON_BAD_CHAR,
                          &dolent, &rc),
              0u);
    ASSERT_NE(dolent, nullptr);
    // The blank is the third character, so the pointer stands 2 past the start.
    EXPECT_EQ(dolent - amb_blanc.data(), 2);
    // The two flags stop at different things: this one halts at a blank but skips an asterisk,
    // while the other halts at the asterisk. Line breaks pass under both together.
    EXPECT_EQ(DescodificaB64("TW*Fu", B64_F_STOP_ON_BAD_CHAR, &rc), "Man");
    EXPECT_EQ(DescodificaB64("TW*Fu", B64_F_STOP_ON_UNKNOWN_CHAR, &rc), "");
    EXPECT_EQ(rc, B64_RC_DATA_ERROR);
    EXPECT_EQ(DescodificaB64("TW\r\nFu", B64_F_STOP_ON_BAD_CHAR | B64_F_STOP_ON_UNKNOWN_CHAR, &rc), "Man");
    EXPECT_EQ(DescodificaB64("TWE=TWFu"), "Ma"); // stops at the padded group
}

TEST(B64, BuffersOneByteShort)
{
    char buf[16];
    int32_t rc = -1;
    // Three bytes need four characters and get room for three; below, four characters decode to
    // three bytes and get room for two. Both must give 0 with the code for a short buffer.
    EXPECT_EQ(b64_encode_core("Man", 3, buf, 3, 0, &rc), 0u);
    EXPECT_EQ(rc, B64_RC_INSUFFICIENT_BUFFER);
    const char *dolent;
    EXPECT_EQ(b64_decode_core("TWFu", 4, buf, 2, 0, &dolent, &rc), 0u);
    EXPECT_EQ(rc, B64_RC_INSUFFICIENT_BUFFER);
    // A line length that is not a multiple of 4 never writes past the size it reports.
    std::string bytes(100, 'a');
    size_t n = b64_encode_core(bytes.data(), bytes.size(), nullptr, 0, 10, &rc);
    // Exactly the reported size, with nothing to spare, so that a coder that needed more would
    // fail or write outside the vector.
    std::vector<char> d(n);
    EXPECT_EQ(b64_encode_core(bytes.data(), bytes.size(), d.data(), n, 10, &rc), n);
    // Decoded without flags, which skips the line breaks wherever a line length of 10 has put
    // them.
    EXPECT_EQ(DescodificaB64(std::string(d.begin(), d.end())), bytes);
}

TEST(B64, ErrorTexts)
{
    EXPECT_STREQ(b64_error_text(1), "The given translation buffer was not of sufficient size");
    EXPECT_EQ(b64_error_text_length(1), strlen(b64_error_text(1)));
    // Checks for each code from 0 to 3 that the separate length function agrees with the text.
    for (int32_t c = 0; c < 4; c++) EXPECT_EQ(b64_error_text_length(c), strlen(b64_error_text(c))) << c;
    // Starts at 99 to show that an unknown code sets the length to 0 instead of leaving it alone.
    size_t len = 99;
    EXPECT_STREQ(b64_error_lookup(7, &len), "");
    EXPECT_EQ(len, 0u);
}

// Python's base64 on the same bytes: b64encode for the text without breaks, encodebytes for lines of 76
// (its line feeds become carriage return and line feed, its final line feed goes).
TEST(B64, SameAsPythonBase64)
{
    std::string carpeta = tvtest::NewFolder("b64_python");
    std::string sortida = carpeta + "/casos.txt";
    // Each case goes on one line as hexadecimal bytes, plain text and text in lines. The breaks
    // within the last are written as a vertical bar, which Base64 does not use, so that a case
    // never spreads over several lines. The fixed seed gives the same inputs on every run.
    const std::string programa =
        "import base64, random, sys\n"
        "r = random.Random(92)\n"
        "casos = [bytes(range(256)), bytes(range(255, -1, -1))]\n"
        "casos += [bytes(r.randrange(256) for _ in range(n)) for n in range(0, 40)]\n"
        "casos += [bytes(r.randrange(256) for _ in range(n)) for n in (57, 58, 114, 115, 1000, 200000)]\n"
        "with open(sys.argv[1], 'w') as f:\n"
        "    for c in casos:\n"
        "        l = base64.encodebytes(c).decode().replace('\\n', '\\r\\n')\n"
        "        if l.endswith('\\r\\n'): l = l[:-2]\n"
        "        f.write(c.hex() + ' ' + base64.b64encode(c).decode() + ' ' + l.replace('\\r\\n', '|') + '\\n')\n";
    tvtest::WriteFile(carpeta + "/prova.py", programa);
    ASSERT_EQ(tvtest::RunCommand("/usr/bin/python3 " + carpeta + "/prova.py " + sortida), 0)
        << "python3 (the peer base64) did not run";
    std::string text = tvtest::ReadFile(sortida);
    size_t p = 0, casos = 0;
    for (size_t q; (q = text.find('\n', p)) != std::string::npos; p = q + 1, casos++) {
        std::string linia = text.substr(p, q - p);
        // The empty input leaves a line of just two blanks: a is 0, b is 1 and the three parts
        // come out empty, as they should.
        size_t a = linia.find(' '), b = linia.find(' ', a + 1);
        std::string bytes = DeHex(linia.substr(0, a));
        std::string pla = linia.substr(a + 1, b - a - 1);
        std::string linies = linia.substr(b + 1);
        for (size_t k; (k = linies.find('|')) != std::string::npos;) linies.replace(k, 1, "\r\n");
        EXPECT_EQ(CodificaB64(bytes), pla) << "case " << casos;
        EXPECT_EQ(CodificaB64(bytes, B64_F_LINE_LEN_76), linies) << "case " << casos;
        EXPECT_EQ(DescodificaB64(pla), bytes) << "case " << casos;
        // With both flags set, the decoder must still accept the line breaks that the coder itself
        // puts in.
        EXPECT_EQ(DescodificaB64(linies, B64_F_STOP_ON_BAD_CHAR | B64_F_STOP_ON_UNKNOWN_CHAR), bytes)
            << "case " << casos;
    }
    // 2 fixed, 40 short and 6 longer inputs make 48. Without this count an empty results file
    // would pass, since the loop would check nothing.
    EXPECT_EQ(casos, 48u);
}

TEST(B64, FileAsBase64)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string carpeta = tvtest::NewFolder("b64_fitxer");
    char error[512], estat[32];
    int64_t llarg = 0;
    // A missing file gives no text, a length of -1, a status ready for a web answer and a message
    // that names the file.
    EXPECT_EQ(LlegeixFitxerEnBase64(tvtest::W(carpeta + "/no_hi_es.png").c_str(), error, &llarg, estat), nullptr);
    EXPECT_STREQ(estat, "404 Not found");
    EXPECT_NE(std::string(error).find("no_hi_es.png"), std::string::npos) << error;
    EXPECT_EQ(llarg, -1);
    tvtest::WriteFile(carpeta + "/buit.png", "");
    // An empty file gives no text either, but its status is empty: that is what tells it from a
    // missing one.
    EXPECT_EQ(LlegeixFitxerEnBase64(tvtest::W(carpeta + "/buit.png").c_str(), error, &llarg, estat), nullptr);
    EXPECT_STREQ(estat, "");
    tvtest::WriteFile(carpeta + "/man.bin", "Man");
    // The error and status buffers may be null, and further down the length too. The text returned
    // belongs to the caller, who releases it with free.
    char *t = LlegeixFitxerEnBase64(tvtest::W(carpeta + "/man.bin").c_str(), nullptr, &llarg, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "TWFu");
    EXPECT_EQ(llarg, 4);
    free(t);
    // The peer: the base64 program of coreutils on a picture-sized file of every byte value.
    std::string bytes;
    // As 37 is odd, each run of 256 steps goes through all the byte values, and i / 256 shifts
    // every run by one so that they are not alike. 5000 bytes leave a remainder of two, so the
    // padding is tested as well.
    for (int i = 0; i < 5000; i++) bytes.push_back(static_cast<char>((i * 37 + i / 256) & 0xFF));
    tvtest::WriteFile(carpeta + "/gran.bin", bytes);
    t = LlegeixFitxerEnBase64(tvtest::W(carpeta + "/gran.bin").c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(t, nullptr);
    // With -w0 the command writes no line feed at all; echo adds the one that is matched on the
    // left.
    EXPECT_EQ(std::string(t) + "\n", tvtest::CommandOutput("base64 -w0 " + carpeta + "/gran.bin; echo"));
    free(t);
}

} // namespace
