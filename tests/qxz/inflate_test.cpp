#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

#include "ajuts_deflate.h"
#include "qxz/crc32.h"
#include "qxz/inflate.h"

using tvdeflate::Bytes;
using tvdeflate::CRCEnCurs;
using tvdeflate::EscriptorBits;

namespace {

struct Expansio {
    int codi;
    Bytes dades;
    size_t consumits;
};

Expansio Infla(const Bytes &comprimit, size_t capacitat)
{
    Expansio e;
    // Exact sizes, so that the sanitizer sees any access past either buffer.
    Bytes entrada(comprimit);
    e.dades.resize(capacitat);
    size_t escrits = 0;
    e.codi = InflaMemoria(entrada.data(), entrada.size(), e.dades.data(), e.dades.size(), &escrits, &e.consumits);
    e.dades.resize(escrits);
    return e;
}

// Expands through file streams; the output stream is left for the caller to read.
int32_t InflaFlux(const Bytes &comprimit, FILE *sortida, int32_t esperada)
{
    FILE *entrada = tvdeflate::FluxAmb(comprimit);
    int32_t r = DescomprimeixDeflate(entrada, sortida, esperada, nullptr, tvdeflate::AnotaProgres);
    std::fclose(entrada);
    return r;
}


// Canonical codes (most-significant bit first) of a set of code lengths.
std::vector<unsigned> CodisCanonics(const std::vector<uint8_t> &longituds)
{
    unsigned compte[16] = {}, seguent[16] = {};
    for (uint8_t l : longituds) compte[l]++;
    compte[0] = 0;
    for (unsigned l = 1; l < 16; l++) seguent[l] = (seguent[l - 1] + compte[l - 1]) << 1;
    std::vector<unsigned> codis(longituds.size());
    for (size_t s = 0; s < longituds.size(); s++)
        if (longituds[s]) codis[s] = seguent[longituds[s]]++;
    return codis;
}

// The header of a dynamic block whose precode gives the lengths 0-15 four bits each, followed by the two
// lists of code lengths written one by one.
void PosaCapcaleraDinamica(EscriptorBits &w, bool final, const std::vector<uint8_t> &litlen,
                           const std::vector<uint8_t> &dist)
{
    static const uint8_t ordre[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    w.Posa(final ? 1 : 0, 1);
    w.Posa(2, 2);
    w.Posa(unsigned(litlen.size() - 257), 5);
    w.Posa(unsigned(dist.size() - 1), 5);
    w.Posa(19 - 4, 4);
    for (uint8_t s : ordre) w.Posa(s < 16 ? 4 : 0, 3);
    for (uint8_t l : litlen) w.PosaCodi(l, 4);
    for (uint8_t l : dist) w.PosaCodi(l, 4);
}

std::vector<uint8_t> Longituds(size_t n, std::initializer_list<std::pair<unsigned, uint8_t>> codis)
{
    std::vector<uint8_t> l(n, 0);
    for (auto [s, len] : codis) l[s] = len;
    return l;
}

// A dynamic block of literals only, with the given code lengths.
Bytes BlocDinamic(const std::vector<uint8_t> &litlen, const std::vector<uint8_t> &dist, const std::string &text)
{
    EscriptorBits w;
    PosaCapcaleraDinamica(w, true, litlen, dist);
    auto codis = CodisCanonics(litlen);
    for (unsigned char c : text) w.PosaCodi(codis[c], litlen[c]);
    w.PosaCodi(codis[256], litlen[256]);
    return w.bytes;
}

} // namespace

TEST(Inflate, ReadsZlibAtEveryLevelAndStrategy)
{
    const int estrategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const auto &m : tvdeflate::Mostres()) {
        for (int nivell = 0; nivell <= 9; nivell++) {
            for (int estrategia : estrategies) {
                SCOPED_TRACE(std::string(m.nom) + " level " + std::to_string(nivell) + " strategy " +
                             std::to_string(estrategia));
                Bytes c = tvdeflate::DeflateZlib(m.dades, nivell, estrategia);
                Expansio e = Infla(c, m.dades.size());
                ASSERT_EQ(e.codi, INFLAT_CORRECTE);
                ASSERT_TRUE(e.dades == m.dades);
                EXPECT_EQ(e.consumits, c.size());
            }
        }
    }
}

TEST(Inflate, ReadsEveryBlockKind)
{
    const Bytes &text = tvdeflate::Mostres()[3].dades;
    struct Cas {
        int nivell, estrategia, tipus;
    } casos[] = {{0, Z_DEFAULT_STRATEGY, 0}, {6, Z_FIXED, 1}, {6, Z_DEFAULT_STRATEGY, 2}};
    for (const Cas &cas : casos) {
        Bytes c = tvdeflate::DeflateZlib(text, cas.nivell, cas.estrategia);
        ASSERT_EQ(tvdeflate::TipusPrimerBloc(c), cas.tipus);
        Expansio e = Infla(c, text.size());
        EXPECT_EQ(e.codi, INFLAT_CORRECTE);
        EXPECT_TRUE(e.dades == text) << "block type " << cas.tipus;
    }
    // Full flushes put empty stored blocks between blocks of every kind.
    for (int nivell : {0, 1, 6, 9}) {
        const Bytes &gran = tvdeflate::Mostres().back().dades;
        Bytes c = tvdeflate::DeflateZlib(gran, nivell, Z_DEFAULT_STRATEGY, 50000);
        Expansio e = Infla(c, gran.size());
        EXPECT_EQ(e.codi, INFLAT_CORRECTE) << "level " << nivell;
        EXPECT_TRUE(e.dades == gran) << "level " << nivell;
    }
}

TEST(Inflate, StreamsGiveLengthAndCRC)
{
    for (const auto &m : tvdeflate::Mostres()) {
        SCOPED_TRACE(m.nom);
        Bytes c = tvdeflate::DeflateZlib(m.dades, 6);
        // Bytes after the stream belong to whatever follows the member; they are read but not used.
        c.insert(c.end(), {'Q', 'X', 'Z', 0, 1, 2, 3});
        FILE *sortida = std::tmpfile();
        tvdeflate::Crides().clear();
        int32_t n = InflaFlux(c, sortida, int32_t(m.dades.size()));
        EXPECT_EQ(n, int32_t(m.dades.size()));
        EXPECT_EQ(CRCEnCurs(), tvdeflate::CRCZlib(m.dades));
        EXPECT_TRUE(tvdeflate::LlegeixTot(sortida) == m.dades);
        std::fclose(sortida);
        for (const auto &crida : tvdeflate::Crides()) {
            EXPECT_FALSE(crida.amb_text);
            EXPECT_EQ(crida.total, int32_t(m.dades.size()));
        }
        // Checking only: the same length and CRC, nothing written.
        tvdeflate::Crides().clear();
        EXPECT_EQ(InflaFlux(c, nullptr, 0), int32_t(m.dades.size()));
        EXPECT_EQ(CRCEnCurs(), tvdeflate::CRCZlib(m.dades));
    }
}

TEST(Inflate, WritesAndReportsInPiecesOf32KiB)
{
    struct Cas {
        size_t mida;
        std::vector<int32_t> progres;
    } casos[] = {
        {0, {}},
        {1000, {1000}},
        {65536, {32768, 65536}},
        {100000, {32768, 65536, 98304, 100000}},
    };
    for (const Cas &cas : casos) {
        Bytes dades = tvdeflate::Text(cas.mida, 9);
        tvdeflate::Crides().clear();
        FILE *sortida = std::tmpfile();
        EXPECT_EQ(InflaFlux(tvdeflate::DeflateZlib(dades, 9), sortida, int32_t(cas.mida) + 77), int32_t(cas.mida));
        std::fclose(sortida);
        std::vector<int32_t> vist;
        for (const auto &c : tvdeflate::Crides()) {
            vist.push_back(c.fet);
            EXPECT_EQ(c.total, int32_t(cas.mida) + 77);
        }
        EXPECT_EQ(vist, cas.progres) << "size " << cas.mida;
    }
}

TEST(Inflate, WritesNothingPastTheExpectedSize)
{
    struct Cas {
        size_t mida;
        int32_t esperada;
    } casos[] = {{100000, 1000}, {100000, 0}, {40000, 32768}, {1 << 20, 65535}};
    for (const Cas &cas : casos) {
        Bytes dades = tvdeflate::Text(cas.mida, 3);
        FILE *sortida = std::tmpfile();
        EXPECT_EQ(InflaFlux(tvdeflate::DeflateZlib(dades, 9), sortida, cas.esperada), -1) << cas.mida;
        EXPECT_LE(std::ftell(sortida), long(cas.esperada)) << cas.mida;
        std::fclose(sortida);
    }
}

TEST(Inflate, HandMadeStreams)
{
    struct Cas {
        const char *nom;
        Bytes flux;
        std::string esperat;
    };
    std::vector<Cas> casos;
    casos.push_back({"empty member", {0x03, 0x00}, ""});
    {
        // 'x', then 258 bytes at distance 1.
        EscriptorBits w;
        w.Posa(1, 1);
        w.Posa(1, 2);
        w.PosaLiteralFix('x');
        w.PosaLiteralFix(285);
        w.PosaCodi(0, 5);
        w.PosaLiteralFix(256);
        casos.push_back({"run at distance 1", w.bytes, std::string(259, 'x')});
    }
    {
        // An empty stored block, then a stored block of three bytes.
        EscriptorBits w;
        w.Posa(0, 3);
        w.Posa(0, 5);
        w.Posa(0x0000, 16);
        w.Posa(0xFFFF, 16);
        w.Posa(1, 3);
        w.Posa(0, 5);
        w.Posa(3, 16);
        w.Posa(0xFFFC, 16);
        for (char c : std::string("abc")) w.Posa(uint8_t(c), 8);
        casos.push_back({"stored blocks", w.bytes, "abc"});
    }
    // A code of a single symbol of length 1 counts as complete.
    casos.push_back({"single distance code",
                     BlocDinamic(Longituds(257, {{'a', 1}, {256, 1}}), Longituds(1, {{0, 1}}), "aa"), "aa"});
    casos.push_back({"only the end-of-block code", BlocDinamic(Longituds(257, {{256, 1}}), Longituds(1, {}), ""), ""});

    for (const Cas &cas : casos) {
        SCOPED_TRACE(cas.nom);
        Expansio e = Infla(cas.flux, cas.esperat.size());
        EXPECT_EQ(e.codi, INFLAT_CORRECTE);
        EXPECT_EQ(std::string(e.dades.begin(), e.dades.end()), cas.esperat);
        EXPECT_EQ(e.consumits, cas.flux.size());
        Bytes esperat(cas.esperat.begin(), cas.esperat.end());
        tvdeflate::Crides().clear();
        EXPECT_EQ(InflaFlux(cas.flux, nullptr, 0), int32_t(cas.esperat.size()));
        EXPECT_EQ(CRCEnCurs(), tvdeflate::CRCZlib(esperat));
        if (cas.esperat.empty()) {
            EXPECT_TRUE(tvdeflate::Crides().empty());
        }
    }
}

// Codes up to 15 bits long, past the decoder's first level: several longer codes behind one first-level
// slot, of different lengths, and slots whose codes are all of one length. Each stream is checked against
// zlib and against the text written.
TEST(Inflate, CodesOfEveryLengthUpTo15Bits)
{
    struct Cas {
        const char *nom;
        std::vector<std::pair<unsigned, uint8_t>> codis;  // symbol, length: a complete code
    };
    const Cas casos[] = {
        // One code of each length 1 to 14, two of 15: the last slot of 11 bits leads to codes of 12 to 15.
        {"one code of each length",
         {{'a', 1}, {'b', 2}, {'c', 3}, {'d', 4}, {'e', 5}, {'f', 6}, {'g', 7}, {'h', 8}, {'i', 9}, {'j', 10},
          {'k', 11}, {'l', 12}, {'m', 13}, {'n', 14}, {'o', 15}, {256, 15}}},
        // Lengths 1 to 10, then 12, 13 x5 and 14 x2: one slot holds 12, 13 and 13, the next 13 x3 and 14 x2.
        {"two slots of longer codes",
         {{'a', 1}, {'b', 2}, {'c', 3}, {'d', 4}, {'e', 5}, {'f', 6}, {'g', 7}, {'h', 8}, {'i', 9}, {'j', 10},
          {'k', 12}, {'l', 13}, {'m', 13}, {'n', 13}, {'o', 13}, {'p', 13}, {256, 14}, {'q', 14}}},
        // Fifteen codes of 4 bits and two of 5: every code far shorter than the first level.
        {"short codes only",
         {{'a', 4}, {'b', 4}, {'c', 4}, {'d', 4}, {'e', 4}, {'f', 4}, {'g', 4}, {'h', 4}, {'i', 4}, {'j', 4},
          {'k', 4}, {'l', 4}, {'m', 4}, {'n', 4}, {'p', 4}, {'o', 5}, {256, 5}}},
    };
    for (const Cas &cas : casos) {
        SCOPED_TRACE(cas.nom);
        std::vector<uint8_t> litlen(257, 0);
        std::string text;
        for (auto [s, l] : cas.codis) {
            litlen[s] = l;
            if (s < 256) text += std::string(3, char(s));
        }
        text += text;
        std::reverse(text.begin() + 10, text.end());
        Bytes c = BlocDinamic(litlen, Longituds(1, {{0, 1}}), text);
        Bytes z;
        ASSERT_TRUE(tvdeflate::InflateZlib(c, text.size(), &z));
        EXPECT_EQ(std::string(z.begin(), z.end()), text);
        Expansio e = Infla(c, text.size());
        EXPECT_EQ(e.codi, INFLAT_CORRECTE);
        EXPECT_EQ(std::string(e.dades.begin(), e.dades.end()), text);
        EXPECT_EQ(InflaFlux(c, nullptr, 0), int32_t(text.size()));
        EXPECT_EQ(CRCEnCurs(), tvdeflate::CRCZlib(Bytes(text.begin(), text.end())));
    }
}

TEST(Inflate, CorruptStreamsAreReported)
{
    ASSERT_TRUE(tvdeflate::ObreTaules());
    struct Cas {
        const char *nom;
        Bytes flux;
        int codi;
        const char *previ;  // text shown before the message, or null
        uint16_t missatge;
    };
    std::vector<Cas> casos;
    auto fix = [](std::initializer_list<unsigned> simbols, std::initializer_list<unsigned> distancies) {
        // A final fixed block: symbols, each length symbol followed by the next distance code (no extra bits).
        EscriptorBits w;
        w.Posa(1, 1);
        w.Posa(1, 2);
        auto d = distancies.begin();
        for (unsigned s : simbols) {
            w.PosaLiteralFix(s);
            if (s > 256 && d != distancies.end()) w.PosaCodi(*d++, 5);
        }
        return w.bytes;
    };
    {
        EscriptorBits w;
        w.Posa(1, 1);
        w.Posa(3, 2);
        w.Posa(0, 16);
        casos.push_back({"block type 3", w.bytes, INFLAT_BLOC_INVALID, nullptr, 199});
    }
    {
        EscriptorBits w;
        w.Posa(1, 3);
        w.Posa(0, 5);
        w.Posa(5, 16);
        w.Posa(0x1234, 16);
        w.Posa(0, 40);
        casos.push_back({"stored length not complemented", w.bytes, INFLAT_CODI_INVALID, nullptr, 199});
    }
    {
        Bytes c = tvdeflate::DeflateZlib(tvdeflate::Mostres()[3].dades, 6);
        c.resize(c.size() / 2);
        casos.push_back({"cut in the middle", c, INFLAT_ENTRADA_CURTA, nullptr, 89});
        Bytes s = tvdeflate::DeflateZlib(tvdeflate::Mostres()[3].dades, 0);
        s.resize(s.size() - 1);
        casos.push_back({"stored block cut short", s, INFLAT_ENTRADA_CURTA, nullptr, 89});
    }
    casos.push_back({"no input", {}, INFLAT_ENTRADA_CURTA, nullptr, 89});
    {
        EscriptorBits w;
        w.Posa(0, 1);
        w.Posa(1, 2);
        w.PosaLiteralFix('a');
        w.PosaLiteralFix(256);
        casos.push_back({"no final block", w.bytes, INFLAT_ENTRADA_CURTA, nullptr, 89});
    }
    casos.push_back({"distance before the start", fix({'a', 257, 256}, {1}), INFLAT_CODI_INVALID, nullptr, 199});
    casos.push_back({"match with no data yet", fix({257, 256}, {0}), INFLAT_CODI_INVALID, nullptr, 199});
    casos.push_back({"fixed literal/length code 286", fix({'a', 286, 256}, {}), INFLAT_CODI_INVALID, nullptr, 199});
    casos.push_back({"fixed distance code 30", fix({'a', 257, 256}, {30}), INFLAT_CODI_INVALID, nullptr, 199});
    for (unsigned hlit : {30u, 31u}) {
        EscriptorBits w;
        w.Posa(1, 1);
        w.Posa(2, 2);
        w.Posa(hlit, 5);
        w.Posa(0, 5);
        w.Posa(0, 4);
        w.Posa(0, 40);
        casos.push_back({"HLIT above 286", w.bytes, INFLAT_CODI_INVALID, nullptr, 199});
    }
    {
        EscriptorBits w;
        w.Posa(1, 1);
        w.Posa(2, 2);
        w.Posa(29, 5);
        w.Posa(30, 5);
        w.Posa(0, 4);
        w.Posa(0, 40);
        casos.push_back({"HDIST above 30", w.bytes, INFLAT_CODI_INVALID, nullptr, 199});
    }
    {
        // Precode: 16, 17 and 18 all of length 1.
        EscriptorBits w;
        w.Posa(1, 1);
        w.Posa(2, 2);
        w.Posa(0, 5);
        w.Posa(0, 5);
        w.Posa(0, 4);
        for (unsigned l : {1, 1, 1, 0}) w.Posa(l, 3);
        w.Posa(0, 40);
        casos.push_back({"over-subscribed precode", w.bytes, INFLAT_BLOC_INVALID, nullptr, 199});
    }
    {
        // Precode: 0, 1, 2 and 18 of two bits; then two runs of 138 zeros for 258 lengths.
        EscriptorBits w;
        w.Posa(1, 1);
        w.Posa(2, 2);
        w.Posa(0, 5);
        w.Posa(0, 5);
        w.Posa(15, 4);
        static const uint8_t ordre[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        for (uint8_t s : ordre) w.Posa(s == 0 || s == 1 || s == 2 || s == 18 ? 2 : 0, 3);
        // Canonical two-bit codes in symbol order: 0 -> 00, 1 -> 01, 2 -> 10, 18 -> 11.
        w.PosaCodi(3, 2);
        w.Posa(127, 7);
        w.PosaCodi(3, 2);
        w.Posa(127, 7);
        w.Posa(0, 40);
        casos.push_back({"repeat past the last length", w.bytes, INFLAT_CODI_INVALID, nullptr, 199});
    }
    {
        // The first code length is a repeat of the previous one, which does not exist (zlib: "invalid bit
        // length repeat"); the lengths after it give a working code for 'a' and the end of block.
        EscriptorBits w;
        w.Posa(1, 1);
        w.Posa(2, 2);
        w.Posa(0, 5);
        w.Posa(0, 5);
        w.Posa(15, 4);
        static const uint8_t ordre[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        for (uint8_t s : ordre) w.Posa(s == 0 || s == 1 || s == 16 || s == 18 ? 2 : 0, 3);
        // Canonical two-bit codes in symbol order: 0 -> 00, 1 -> 01, 16 -> 10, 18 -> 11.
        w.PosaCodi(2, 2);  // lengths 0-2: three times the previous length
        w.Posa(0, 2);
        w.PosaCodi(3, 2);  // lengths 3-96: zero
        w.Posa(94 - 11, 7);
        w.PosaCodi(1, 2);  // 'a': 1
        w.PosaCodi(3, 2);  // lengths 98-255: zero
        w.Posa(127, 7);
        w.PosaCodi(3, 2);
        w.Posa(20 - 11, 7);
        w.PosaCodi(1, 2);  // end of block: 1
        w.PosaCodi(1, 2);  // distance 0: 1
        w.PosaCodi(0, 1);  // 'a', 'a', end of block
        w.PosaCodi(0, 1);
        w.PosaCodi(1, 1);
        Bytes z;
        EXPECT_FALSE(tvdeflate::InflateZlib(w.bytes, 1 << 20, &z));
        casos.push_back({"repeat before the first length", w.bytes, INFLAT_CODI_INVALID, nullptr, 199});
    }
    casos.push_back({"over-subscribed literal code",
                     BlocDinamic(Longituds(257, {{'a', 1}, {'b', 1}, {256, 1}}), Longituds(1, {{0, 1}}), "a"),
                     INFLAT_BLOC_INVALID, nullptr, 199});
    casos.push_back({"incomplete literal code",
                     BlocDinamic(Longituds(257, {{'a', 1}, {256, 2}}), Longituds(1, {{0, 1}}), "a"),
                     INFLAT_CODI_INVALID, "incomplete literal tree\n", 199});
    casos.push_back({"incomplete distance code",
                     BlocDinamic(Longituds(258, {{'a', 1}, {256, 2}, {257, 2}}), Longituds(3, {{0, 2}, {1, 2}, {2, 2}}), "a"),
                     INFLAT_CODI_INVALID, "incomplete distance tree\n", 199});

    for (const Cas &cas : casos) {
        SCOPED_TRACE(cas.nom);
        Expansio e = Infla(cas.flux, 1 << 20);
        EXPECT_EQ(e.codi, cas.codi);

        tvtest::ResetUser();
        FILE *sortida = std::tmpfile();
        EXPECT_EQ(InflaFlux(cas.flux, sortida, 0), -1);
        std::fclose(sortida);
        std::vector<std::string> esperat;
        if (cas.previ) esperat.push_back(cas.previ);
        esperat.push_back(tvdeflate::Missatge(cas.missatge));
        EXPECT_EQ(tvdeflate::TextsCaixes(), esperat);
        EXPECT_FALSE(esperat.back().empty());
    }
}

TEST(Inflate, OutputBufferTooSmall)
{
    for (const auto &m : tvdeflate::Mostres()) {
        if (m.dades.empty()) continue;
        for (int nivell : {0, 6}) {
            SCOPED_TRACE(std::string(m.nom) + " level " + std::to_string(nivell));
            Bytes c = tvdeflate::DeflateZlib(m.dades, nivell);
            Expansio e = Infla(c, m.dades.size() - 1);
            EXPECT_EQ(e.codi, INFLAT_SORTIDA_PLENA);
            EXPECT_LE(e.dades.size(), m.dades.size() - 1);
            EXPECT_TRUE(std::equal(e.dades.begin(), e.dades.end(), m.dades.begin()));
        }
    }
}

TEST(Inflate, WriteErrorIsReportedOncePerExpansion)
{
    ASSERT_TRUE(tvdeflate::ObreTaules());
    const Bytes &dades = tvdeflate::Mostres()[3].dades;
    Bytes c = tvdeflate::DeflateZlib(dades, 6);
    std::string cami = tvtest::NewFolder("inflate") + "/nomeslectura";
    tvtest::WriteFile(cami, "x");
    tvtest::ResetUser();
    for (int volta = 0; volta < 2; volta++) {
        // A stream opened for reading stores nothing.
        FILE *sortida = std::fopen(cami.c_str(), "rb");
        EXPECT_EQ(InflaFlux(c, sortida, -1), -1);
        std::fclose(sortida);
    }
    std::vector<std::string> esperat(2, tvdeflate::Missatge(90));
    EXPECT_EQ(tvdeflate::TextsCaixes(), esperat);
}

TEST(Inflate, DamagedStreamsNeverGoOutOfBounds)
{
    // Streams of every kind with bytes changed or cut: whatever the result, the sanitizer sees no stray
    // access, and a stream that zlib still reads gives the same bytes here.
    std::mt19937 g(2024);
    std::vector<Bytes> fonts;
    for (const auto &m : tvdeflate::Mostres()) {
        if (m.dades.size() > 200000) continue;
        for (int nivell : {0, 1, 9}) fonts.push_back(tvdeflate::DeflateZlib(m.dades, nivell));
        fonts.push_back(tvdeflate::DeflateZlib(m.dades, 6, Z_FIXED));
    }
    for (int i = 0; i < 400; i++) {
        Bytes c = fonts[g() % fonts.size()];
        if (c.empty()) continue;
        if (i % 3 == 0) {
            c.resize(g() % c.size());
        } else {
            for (unsigned k = 0; k < 1 + g() % 4; k++) c[g() % c.size()] ^= uint8_t(1u << (g() % 8));
        }
        Expansio e = Infla(c, 300000);
        Bytes z;
        if (tvdeflate::InflateZlib(c, 300000, &z)) {
            EXPECT_EQ(e.codi, INFLAT_CORRECTE) << "case " << i;
            EXPECT_TRUE(e.dades == z) << "case " << i;
        }
    }
}

namespace {

// A literal (len 0: `valor` is the byte) or a match of `len` bytes at distance `valor`.
struct Item {
    unsigned len, valor;
};

// Length and distance codes as RFC 1951 lists them: base and extra bits.
const unsigned BasesLongitud[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const unsigned ExtresLongitud[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const unsigned BasesDistancia[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                     33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                     1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const unsigned ExtresDistancia[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The items of a block with the given code lengths, then its end-of-block code.
void PosaItems(EscriptorBits &w, const std::vector<uint8_t> &litlen, const std::vector<uint8_t> &dist,
               const std::vector<Item> &items)
{
    auto cl = CodisCanonics(litlen), cd = CodisCanonics(dist);
    for (const Item &it : items) {
        if (it.len == 0) {
            w.PosaCodi(cl[it.valor], litlen[it.valor]);
            continue;
        }
        unsigned k = 0;
        while (k < 28 && BasesLongitud[k + 1] <= it.len) k++;
        w.PosaCodi(cl[257 + k], litlen[257 + k]);
        w.Posa(it.len - BasesLongitud[k], ExtresLongitud[k]);
        unsigned d = 0;
        while (d < 29 && BasesDistancia[d + 1] <= it.valor) d++;
        w.PosaCodi(cd[d], dist[d]);
        w.Posa(it.valor - BasesDistancia[d], ExtresDistancia[d]);
    }
    w.PosaCodi(cl[256], litlen[256]);
}

// The fixed codes, and a dynamic code whose literals are short enough that two fit one look-up.
std::vector<uint8_t> LongitudsFixes()
{
    std::vector<uint8_t> l(288);
    for (unsigned s = 0; s < 288; s++) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    return l;
}

Bytes FluxItems(bool dinamic, const Bytes &historia, const std::vector<Item> &items)
{
    EscriptorBits w;
    if (!historia.empty()) {
        // A stored block first: the history that far matches reach back into.
        w.Posa(0, 3);
        w.Posa(0, 5);
        w.Posa(historia.size(), 16);
        w.Posa(~historia.size() & 0xFFFF, 16);
        for (uint8_t b : historia) w.Posa(b, 8);
    }
    if (!dinamic) {
        w.Posa(1, 1);
        w.Posa(1, 2);
        PosaItems(w, LongitudsFixes(), std::vector<uint8_t>(30, 5), items);
        return w.bytes;
    }
    // Complete codes: 256 literals of 5 and 9 bits would not fit, so only the literals used get codes.
    std::vector<uint8_t> litlen(286, 0), dist(30, 5);
    for (const Item &it : items)
        if (it.len == 0) litlen[it.valor] = 1;
    unsigned literals = 0;
    for (unsigned s = 0; s < 256; s++) literals += litlen[s];
    EXPECT_EQ(literals, 16u);  // 16 literals of 5 bits, 2 + 28 other symbols of 5 and 6 bits
    for (unsigned s = 0; s < 256; s++) litlen[s] = litlen[s] ? 5 : 0;
    for (unsigned s = 256; s < 286; s++) litlen[s] = s < 258 ? 5 : 6;
    dist[0] = dist[1] = 4;
    PosaCapcaleraDinamica(w, true, litlen, dist);
    PosaItems(w, litlen, dist, items);
    return w.bytes;
}

} // namespace

TEST(Inflate, OverlappingAndFarCopiesMatchZlib)
{
    // Copies whose source overlaps what they write (distances 1 to 16, lengths around word sizes and the
    // longest), and copies from as far back as the format reaches, in fixed and dynamic blocks, read
    // through memory with exact buffers and through file streams; zlib gives the expected bytes.
    const unsigned llargades[] = {3, 4, 5, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 63, 64, 65, 130, 227, 257, 258};
    std::vector<Item> properes, llunyanes, abans_inici;
    for (unsigned i = 0; i < 16; i++) properes.push_back({0, 0x41u + 7 * i});
    for (unsigned d = 1; d <= 16; d++)
        for (unsigned l : llargades) {
            properes.push_back({l, d});
            properes.push_back({0, 0x41u + 7 * (d - 1)});
        }
    std::mt19937 g(54);
    Bytes historia(40000);
    for (auto &b : historia) b = uint8_t(g());
    for (unsigned d : {32768u, 32767u, 24577u, 16385u, 16384u, 1025u, 9u})
        for (unsigned l : {3u, 17u, 258u}) llunyanes.push_back({l, d});
    for (unsigned i = 0; i < 16; i++) llunyanes.push_back({0, 0x41u + 7 * i});
    // The same near copies with one reaching a byte before the start, early enough for the fast loop.
    abans_inici = properes;
    abans_inici[16 + 2 * 5] = {9, 1000};

    struct Cas {
        const char *nom;
        Bytes flux;
        bool valid;
    } casos[] = {
        {"overlapping, fixed", FluxItems(false, {}, properes), true},
        {"overlapping, dynamic", FluxItems(true, {}, properes), true},
        {"far, fixed", FluxItems(false, Bytes(historia.begin(), historia.begin() + 33000), llunyanes), true},
        {"far, dynamic", FluxItems(true, Bytes(historia.begin(), historia.begin() + 33000), llunyanes), true},
        {"before the start, fixed", FluxItems(false, {}, abans_inici), false},
        {"before the start, dynamic", FluxItems(true, {}, abans_inici), false},
    };
    for (const Cas &cas : casos) {
        SCOPED_TRACE(cas.nom);
        Bytes z;
        ASSERT_EQ(tvdeflate::InflateZlib(cas.flux, 1 << 20, &z), cas.valid);
        if (!cas.valid) {
            EXPECT_EQ(Infla(cas.flux, 1 << 20).codi, INFLAT_CODI_INVALID);
            EXPECT_EQ(InflaFlux(cas.flux, nullptr, 0), -1);
            continue;
        }
        Expansio e = Infla(cas.flux, z.size());
        EXPECT_EQ(e.codi, INFLAT_CORRECTE);
        EXPECT_TRUE(e.dades == z);
        EXPECT_EQ(e.consumits, cas.flux.size());
        e = Infla(cas.flux, z.size() - 1);
        EXPECT_EQ(e.codi, INFLAT_SORTIDA_PLENA);
        EXPECT_TRUE(std::equal(e.dades.begin(), e.dades.end(), z.begin()));
        EXPECT_EQ(InflaFlux(cas.flux, nullptr, 0), int32_t(z.size()));
        EXPECT_EQ(CRCEnCurs(), tvdeflate::CRCZlib(z));
        // Cut anywhere, the stream is refused as short, and what was written is the start of the bytes.
        for (size_t tall = 1; tall < cas.flux.size(); tall += 1 + tall / 16) {
            Bytes tallat(cas.flux.begin(), cas.flux.begin() + ptrdiff_t(tall));
            Expansio t = Infla(tallat, z.size());
            EXPECT_EQ(t.codi, INFLAT_ENTRADA_CURTA) << "cut at " << tall;
            EXPECT_TRUE(std::equal(t.dades.begin(), t.dades.end(), z.begin())) << "cut at " << tall;
        }
    }
}
