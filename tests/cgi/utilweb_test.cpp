// Query strings, URL encoding and HTTP header values: literal cases, and Python's urllib.parse and
// http.client on every byte value and on long inputs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cgi/utilweb.h"
#include "general/fitxer.h"
#include "testenv.h"

namespace {

// Runs one lookup on a private copy of the query, because DonaValorParametreQuery takes writable
// text and can cut pairs out of it. A null result becomes "<null>", so found and absent cases
// compare as plain strings. mida is the size told to the function, terminator included; the vector
// holds one byte more.
std::string Valor(const std::string &query, const char *nom, int flags = 0, int occurrence = 0, size_t mida = 512)
{
    std::string q = query;
    std::vector<char> d(mida + 1, 'Z');
    char *r = DonaValorParametreQuery(d.data(), mida, nom, q.data(), occurrence, flags);
    return r ? std::string(r) : std::string("<null>");
}

TEST(QueryWeb, ReadsParametersAsWritten)
{
    // Flag 1 matches the name in any letter case: "request" finds REQUEST with it and nothing
    // without it. Flag 4 lets B be found in "A=1&B=2", which has no "?". occurrence counts from 0,
    // so 1 takes the second L and 2 finds none. Values are decoded: "a%2Bb+c%0D" gives "a+b c"
    // with the carriage return dropped, while the incomplete escape in "a%2" makes the lookup
    // fail.
    const struct {
        const char *query, *nom;
        int flags, occurrence;
        const char *esperat;
    } casos[] = {
        {"map?SERVICE=WMS&REQUEST=GetMap", "request", 1, 0, "GetMap"},
        {"map?SERVICE=WMS&REQUEST=GetMap", "request", 0, 0, "<null>"},
        {"A=1&B=2", "B", 0, 0, "<null>"},
        {"A=1&B=2", "B", 4, 0, "2"},
        {"A=1", "A", 0, 0, "1"},
        {"?L=a&L=b", "L", 0, 1, "b"},
        {"?L=a&L=b", "L", 0, 2, "<null>"},
        {"?N=a%2Bb+c%0D", "N", 0, 0, "a+b c"},
        {"?N=a=b", "N", 0, 0, "a=b"},
        {"?N=a%2", "N", 0, 0, "<null>"},
        {"?NN=1&N=2", "N", 0, 0, "2"},
        {"?N%3D=1&N=2", "N", 0, 0, "2"},   // an escaped "=" belongs to the name
        {"?N=1%262&M=3", "N", 0, 0, "1&2"}, // an escaped "&" belongs to the value
        {"x?a=1?b=2", "a", 0, 0, "1?b=2"},  // a second "?" is an ordinary character
    };
    for (const auto &c : casos)
        EXPECT_EQ(Valor(c.query, c.nom, c.flags, c.occurrence), c.esperat) << c.query << " " << c.nom;
    // A size of 4 leaves room for three characters and the terminator.
    EXPECT_EQ(Valor("?N=abcdef", "N", 0, 0, 4), "abc"); // cut to the buffer
    // Absent: the destination is left as it was.
    char d[8] = "keep";
    std::string q = "?A=1";
    // Valor hands back the returned text alone, so the untouched buffer needs a direct call.
    EXPECT_EQ(DonaValorParametreQuery(d, sizeof d, "B", q.data(), 0, 0), nullptr);
    EXPECT_STREQ(d, "keep");
}

TEST(QueryWeb, RemovesThePairsRead)
{
    std::string q = "map?SERVICE=WMS&REQUEST=GetMap&X=1";
    char v[64];
    // Flags 3 joins the any-case match (1) with the bit that takes the pair out of the text (2).
    // The calls share q, so X is looked for in what the removal of SERVICE left.
    ASSERT_NE(DonaValorParametreQuery(v, sizeof v, "SERVICE", q.data(), 0, 3), nullptr);
    EXPECT_STREQ(v, "WMS");
    // The text is shortened in place and q.size() keeps the old length, so the comparison goes
    // through c_str(), which stops at the new terminator.
    EXPECT_EQ(std::string(q.c_str()), "map?REQUEST=GetMap&X=1");
    ASSERT_NE(DonaValorParametreQuery(v, sizeof v, "X", q.data(), 0, 3), nullptr);
    // Removing the last pair also takes the "&" before it.
    EXPECT_EQ(std::string(q.c_str()), "map?REQUEST=GetMap");
    ASSERT_NE(DonaValorParametreQuery(v, sizeof v, "REQUEST", q.data(), 0, 3), nullptr);
    // When no pair remains the "?" goes too, leaving the bare "map".
    EXPECT_EQ(std::string(q.c_str()), "map");
    q = "srv?A=1&B=2&C=3";
    ASSERT_NE(DonaValorParametreQuery(v, sizeof v, "B", q.data(), 0, 3), nullptr);
    EXPECT_EQ(std::string(q.c_str()), "srv?A=1&C=3");
}

TEST(QueryWeb, WalksThePairs)
{
    char n[16], v[16];
    // The walk goes in the manner of strtok: a text starts it and nullptr continues from the last
    // stop, so two walks cannot be interleaved. 0 means a pair was written, 1 that none is left.
    // The second "=" is dropped here ("ab"), where DonaValorParametreQuery keeps it ("a=b").
    EXPECT_EQ(DonaParellQuery(n, sizeof n, v, sizeof v, "N=a=b"), 0);
    EXPECT_STREQ(n, "N");
    EXPECT_STREQ(v, "ab");
    // "solt" and "C" have no "=" and are passed over, so three calls give A, B and then the end.
    EXPECT_EQ(DonaParellQuery(n, sizeof n, v, sizeof v, "solt&A=1&B=x+y%41&C"), 0);
    EXPECT_STREQ(n, "A");
    EXPECT_STREQ(v, "1");
    EXPECT_EQ(DonaParellQuery(n, sizeof n, v, sizeof v, nullptr), 0);
    EXPECT_STREQ(n, "B");
    EXPECT_STREQ(v, "x yA");
    EXPECT_EQ(DonaParellQuery(n, sizeof n, v, sizeof v, nullptr), 1);
    // Long names and values are cut to their buffers, never written past them.
    std::string llarg = std::string(100, 'n') + "=" + std::string(100, 'v');
    char n4[4], v4[4];
    EXPECT_EQ(DonaParellQuery(n4, sizeof n4, v4, sizeof v4, llarg.c_str()), 0);
    EXPECT_STREQ(n4, "nnn");
    EXPECT_STREQ(v4, "vvv");
}

TEST(QueryWeb, LanguageAndHeaders)
{
    // Both the name and the value match in any letter case. 3 is the answer for a language outside
    // the known ones, such as "fr", and for a query with no LANGUAGE at all.
    EXPECT_EQ(DonaIdiomaQuery("?LANGUAGE=ENG"), 1);
    EXPECT_EQ(DonaIdiomaQuery("?language=cat"), 0);
    EXPECT_EQ(DonaIdiomaQuery("?LANGUAGE=Spa"), 2);
    EXPECT_EQ(DonaIdiomaQuery("?LANGUAGE=fr"), 3);
    EXPECT_EQ(DonaIdiomaQuery("  "), 3);
    // The search ends at the empty line, so X-Later behind it is not found. A name must be
    // followed by a colon and a space: "Name:value" does not match, and "Name2:  value" keeps its
    // second space as part of the value.
    const char *bloc = "HTTP/1.1 200 OK\r\ncontent-type: text/xml\r\nName:value\r\nName2:  value\r\n\r\nX-Later: no\r\n";
    char v[64];
    EXPECT_STREQ(DonaValorCapcaleraHTTP("Content-Type", v, sizeof v, bloc), "text/xml");
    EXPECT_EQ(DonaValorCapcaleraHTTP("X-Later", v, sizeof v, bloc), nullptr);
    // A failed header lookup empties the buffer, unlike a failed DonaValorParametreQuery, which
    // leaves it alone.
    EXPECT_STREQ(v, "");
    EXPECT_EQ(DonaValorCapcaleraHTTP("Name", v, sizeof v, bloc), nullptr);
    EXPECT_STREQ(DonaValorCapcaleraHTTP("Name2", v, sizeof v, bloc), " value");
    char v4[4];
    EXPECT_STREQ(DonaValorCapcaleraHTTP("Content-Type", v4, sizeof v4, bloc), "tex");
}

TEST(QueryWeb, EncodesForURLs)
{
    char out[64];
    // A space is written as %20, and a real "+" has to be escaped as %2B because the query reader
    // turns a bare "+" into a space.
    EXPECT_STREQ(CodificaURL(out, sizeof out, "a b&c=d+e%"), "a%20b%26c%3Dd%2Be%25");
    // E0 alone is not valid UTF-8, so it is read as Windows-1252: U+00E0, which is C3 A0 in UTF-8.
    EXPECT_STREQ(CodificaURL(out, sizeof out, "\xE0"), "%C3%A0");
    EXPECT_STREQ(CodificaURL(out, sizeof out, "\x80"), "%E2%82%AC"); // the euro sign: three bytes
    char petit[5];
    EXPECT_EQ(CodificaURL(petit, sizeof petit, "a b"), nullptr); // "a%20b" needs 6 bytes with its terminator
    EXPECT_STREQ(petit, "");
    EXPECT_STREQ(TreuPrefixCamiLlarg("\\\\?\\C:\\x"), "C:\\x");
    EXPECT_STREQ(TreuPrefixCamiLlarg("C:\\x"), "C:\\x");
}

// Python's urllib.parse: quote with the separators that CodificaURL keeps ("/", ":", ","), on every byte
// value of the code page and on texts of several bytes, UTF-8 or not; unquote_plus on the values that quote_plus writes for random bytes. http.client's header
// parser on a block of headers.
TEST(QueryWeb, SameAsPythonUrllibAndHttpClient)
{
    std::string carpeta = tvtest::NewFolder("url_python");
    // The script writes one case per line, as a letter, an input and the expected result: Q for
    // single bytes, T for texts, D for decoding, H for headers. Bytes that cp1252 leaves
    // undefined, such as 81, fall back to the character of the same number. Byte 0 is left out
    // because it would end a C string, and the fixed seed repeats the same random values on each
    // run.
    const std::string programa =
        "import sys, random, urllib.parse, http.client, io\n"
        "safe = '/:,'\n"
        "def cp(b):\n"
        "    try: return bytes([b]).decode('cp1252')\n"
        "    except UnicodeDecodeError: return chr(b)\n"
        "o = open(sys.argv[1], 'w')\n"
        "for b in range(1, 256):\n"
        "    o.write('Q %02x %s\\n' % (b, urllib.parse.quote(cp(b).encode('utf-8'), safe=safe).encode('latin-1').hex()))\n"
        "# Texts of several bytes: valid UTF-8 as it is, anything else character by character from the code page.\n"
        "for t in (b'caf\\xc3\\xa9', b'\\xe2\\x82\\xac', b'\\xf0\\x9f\\x98\\x80 a#b', b'na\\xc3\\xaff;x=1?y',\n"
        "          b'caf\\xe9', b'\\xc3', b'\\xe2\\x82', b'\\xc0\\xaf', b'\\xed\\xa0\\x80', b'\\xf4\\x90\\x80\\x80',\n"
        "          b'\\xc3\\xa9\\xe9', b'\\x80\\x93x\\x94', b'a\\x01b\\x7f\\x1f', b'image/png; mode=8bit'):\n"
        "    try:\n"
        "        u = t.decode('utf-8')\n"
        "        if u.isascii(): raise UnicodeDecodeError('utf-8', t, 0, 1, 'ascii')\n"
        "    except UnicodeDecodeError:\n"
        "        u = ''.join(cp(b) for b in t)\n"
        "    o.write('T %s %s\\n' % (t.hex(), urllib.parse.quote(u.encode('utf-8'), safe=safe)))\n"
        "r = random.Random(92)\n"
        "for n in (1, 2, 3, 10, 100, 400):\n"
        "    raw = bytes(r.randrange(1, 256) for _ in range(n))\n"
        "    enc = urllib.parse.quote_plus(raw)\n"
        "    dec = urllib.parse.unquote_to_bytes(enc.replace('+', ' '))\n"
        "    o.write('D %s %s\\n' % (enc, dec.replace(b'\\r', b'').hex()))\n"
        "block = b'HTTP/1.1 200 OK\\r\\nContent-Type: image/png\\r\\nX-Pad: a b c\\r\\nContent-Length: 12\\r\\n'\n"
        "block += b'Server: MapServer/8\\r\\n\\r\\n'\n"
        "f = io.BytesIO(block.split(b'\\r\\n', 1)[1])\n"
        "m = http.client.parse_headers(f)\n"
        "for k in ('content-type', 'X-PAD', 'Content-Length', 'Server', 'Absent'):\n"
        "    o.write('H %s %s\\n' % (k, (m.get(k) or '<null>').replace(' ', '_')))\n";
    tvtest::WriteFile(carpeta + "/prova.py", programa);
    ASSERT_EQ(tvtest::RunCommand("/usr/bin/python3 " + carpeta + "/prova.py " + carpeta + "/casos.txt"), 0)
        << "python3 (urllib.parse, http.client) did not run";
    // The same block as in the script, but with its status line: parse_headers is given the text
    // after that line, while DonaValorCapcaleraHTTP gets the whole response.
    const std::string bloc = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nX-Pad: a b c\r\nContent-Length: 12\r\n"
                             "Server: MapServer/8\r\n\r\n";
    // Cases of each kind are counted, since an empty or shortened output file would otherwise pass
    // with nothing compared.
    int q = 0, d = 0, h = 0, t = 0;
    for (const std::string &linia : tvtest::CommandOutputLines("cat " + carpeta + "/casos.txt")) {
        // The search starts at 2 to skip the space after the letter. "Q 20 253230" gives a = 4, x
        // = "20" and y = "253230", the hexadecimal form of "%20".
        const size_t a = linia.find(' ', 2);
        const std::string x = linia.substr(2, a - 2), y = linia.substr(a + 1);
        if (linia[0] == 'Q') {
            const char text[2] = {static_cast<char>(std::stoi(x, nullptr, 16)), '\0'};
            // The longest answer for one byte is three escaped UTF-8 bytes, 9 characters and a
            // terminator.
            char out[16];
            ASSERT_NE(CodificaURL(out, sizeof out, text), nullptr);
            std::string esperat;
            for (size_t i = 0; i + 1 < y.size(); i += 2) esperat.push_back(static_cast<char>(std::stoi(y.substr(i, 2), nullptr, 16)));
            EXPECT_EQ(out, esperat) << "byte " << x;
            q++;
        } else if (linia[0] == 'T') {
            std::string text;
            for (size_t i = 0; i + 1 < x.size(); i += 2) text.push_back(static_cast<char>(std::stoi(x.substr(i, 2), nullptr, 16)));
            // The macro gives the buffer size for a text of this length; a null result below would
            // mean that it was too small.
            std::vector<char> out(MIDA_CODIFICA_URL(text.size()));
            ASSERT_NE(CodificaURL(out.data(), out.size(), text.c_str()), nullptr) << x;
            // The choice of encoding is made for the whole text: "caf\xC3\xA9" is valid UTF-8 and
            // "caf\xE9" is not, yet both give "caf%C3%A9". In "\xC3\xA9\xE9" the stray last byte
            // sends the first two through the code page as well.
            EXPECT_EQ(std::string(out.data()), y) << "bytes " << x;
            t++;
        } else if (linia[0] == 'D') {
            std::string esperat;
            for (size_t i = 0; i + 1 < y.size(); i += 2) esperat.push_back(static_cast<char>(std::stoi(y.substr(i, 2), nullptr, 16)));
            // The added "&Q=1" checks that the value ends at the separator. The script removes
            // carriage returns from the expected bytes, as the reader drops them. 2000 bytes hold
            // the longest value, 400 bytes once decoded.
            EXPECT_EQ(Valor("?P=" + x + "&Q=1", "P", 0, 0, 2000), esperat) << x;
            d++;
        } else if (linia[0] == 'H') {
            char v[128];
            const char *r = DonaValorCapcaleraHTTP(x.c_str(), v, sizeof v, bloc.c_str());
            std::string s = r ? r : "<null>";
            for (char &c : s)
                if (c == ' ') c = '_';
            EXPECT_EQ(s, y) << x;
            h++;
        }
    }
    EXPECT_EQ(q, 255);
    EXPECT_EQ(t, 14);
    EXPECT_EQ(d, 6);
    EXPECT_EQ(h, 5);
}

TEST(QueryWeb, ImageCompanionsAndUniqueNames)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string carpeta = tvtest::NewFolder("companys_imatge");
    const struct {
        const char *imatge, *company;
    } casos[] = {{"mapa.png", "mapaG.rel"}, {"mapa.GIF", "mapaI.rel"}, {"mapa.JPEG", "mapaJ.rel"}, {"m.jpg", "mJ.rel"}};
    for (const auto &c : casos) {
        tvtest::WriteFile(carpeta + "/" + c.company, "[x]\n");
        // The image itself is never created here: the companion is found from the name alone. The
        // second call returns -1 because the first has already deleted it.
        EXPECT_EQ(EsborraRELImatge(tvtest::W(carpeta + "/" + c.imatge).c_str()), 0) << c.imatge;
        EXPECT_FALSE(ExisteixFitxer(tvtest::W(carpeta + "/" + c.company).c_str())) << c.company;
        EXPECT_EQ(EsborraRELImatge(tvtest::W(carpeta + "/" + c.imatge).c_str()), -1) << c.imatge;
    }
    tvtest::WriteFile(carpeta + "/f.png", "x");
    tvtest::WriteFile(carpeta + "/fG.rel", "[x]\n");
    EXPECT_EQ(EsborraImatgeIREL(tvtest::W(carpeta + "/f.png").c_str()), 0);
    EXPECT_FALSE(ExisteixFitxer(tvtest::W(carpeta + "/f.png").c_str()));
    // The name is reserved by creating the file, so it exists on return. The string belongs to the
    // caller, who releases it with free.
    char *nom = ReservaNomFitxerUnic(tvtest::W(carpeta).c_str(), "sortida", 6, 0);
    ASSERT_NE(nom, nullptr);
    EXPECT_TRUE(ExisteixFitxer(nom));
    free(nom);
}

} // namespace
