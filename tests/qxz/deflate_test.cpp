/*
 * Exercises the memory and stream compressors, the CRC-computing copy and the CRC of a stretch of
 * a stream, with zlib as the reference for validity and size. Most compression tests go through
 * Comprimeix, then read the result back with zlib's inflater. The stream tests write to temporary
 * files and inspect three things left behind by the call: the running CRC, the log of progress
 * calls and the texts of the message boxes. That state outlives a call, so the log is cleared, and
 * the texts reset, before the operation whose traces are checked.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <thread>
#include <vector>

#include "ajuts_deflate.h"
#include "qxz/crc32.h"
#include "qxz/deflate.h"
#include "qxz/inflate.h"

using tvdeflate::Bytes;
using tvdeflate::CRCEnCurs;

namespace {

// Compresses in memory and returns just the bytes written. Without `codi` anything but success
// fails the test; with it the result code goes to the caller, who can then expect an error.
Bytes Comprimeix(const Bytes &dades, int nivell, int *codi = nullptr)
{
    Bytes font(dades);
    // Room for data that does not shrink: 100000 source bytes get 100000 + 12500 + 1024 = 113524.
    // The constant part leaves space for the stream of an empty source.
    Bytes sortida(dades.size() + dades.size() / 8 + 1024);
    size_t escrits = 0;
    int r = ComprimeixMemoria(font.data(), font.size(), sortida.data(), sortida.size(), nivell, &escrits);
    if (codi) *codi = r;
    else EXPECT_EQ(r, DEFLAT_CORRECTE);
    sortida.resize(escrits);
    return sortida;
}

// Ours at a level, read back through zlib; `zlib` gets zlib's stream of the same data at the same level.
Bytes ComprimeixLlegibleZlib(const Bytes &dades, int nivell, Bytes *zlib)
{
    Bytes c = Comprimeix(dades, nivell);
    Bytes z;
    // These checks do not stop the helper, so the caller still gets both streams and can report
    // their sizes as well.
    EXPECT_TRUE(tvdeflate::InflateZlib(c, dades.size(), &z));
    EXPECT_TRUE(z == dades);
    *zlib = tvdeflate::DeflateZlib(dades, nivell);
    return c;
}


} // namespace

TEST(Deflate, ZlibReadsEveryLevel)
{
    for (const auto &m : tvdeflate::Mostres()) {
        for (int nivell = 1; nivell <= 9; nivell++) {
            SCOPED_TRACE(std::string(m.nom) + " level " + std::to_string(nivell));
            Bytes c = Comprimeix(m.dades, nivell);
            Bytes z;
            size_t consumits = 0;
            ASSERT_TRUE(tvdeflate::InflateZlib(c, m.dades.size(), &z, &consumits));
            ASSERT_TRUE(z == m.dades);
            // zlib has to stop exactly at the end of our stream, so extra bytes after the final
            // block would show here.
            EXPECT_EQ(consumits, c.size());
            // And our own inflater agrees.
            Bytes propi(m.dades.size());
            // The buffer has exactly the original size, so the inflater must manage without a
            // spare byte.
            size_t escrits = 0;
            EXPECT_EQ(InflaMemoria(c.data(), c.size(), propi.data(), propi.size(), &escrits, nullptr), INFLAT_CORRECTE);
            EXPECT_EQ(escrits, m.dades.size());
            EXPECT_TRUE(propi == m.dades);
        }
    }
}

TEST(Deflate, BlockKindFollowsTheData)
{
    // Random bytes are stored, a few bytes take the fixed codes, prose gets codes of its own.
    struct Cas {
        // The block type as deflate numbers it: 0 stored, 1 fixed codes, 2 codes carried in the
        // block.
        const char *nom;
        Bytes dades;
        int tipus;
    } casos[] = {
        {"random", tvdeflate::Aleatori(100000, 7), 0},
        {"tiny", {'a', 'b', 'c', 'a', 'b', 'c'}, 1},
        {"text", tvdeflate::Text(50000, 7), 2},
    };
    for (const Cas &cas : casos) {
        for (int nivell : {1, 6, 9}) {
            Bytes c = Comprimeix(cas.dades, nivell);
            EXPECT_EQ(tvdeflate::TipusPrimerBloc(c), cas.tipus) << cas.nom << " level " << nivell;
        }
    }
    // Stored blocks cost only their five-byte headers.
    const Bytes &aleatori = casos[0].dades;
    Bytes c = Comprimeix(aleatori, 6);
    // One header is allowed per started 16384 bytes: for 100000 bytes that is 5 * (6 + 1) = 35
    // bytes over the source size.
    EXPECT_LE(c.size(), aleatori.size() + 5 * (aleatori.size() / 16384 + 1));
}

TEST(Deflate, EmptyAndUniformSources)
{
    // The shortest deflate stream: the low three bits of 0x03 mark a final block with fixed codes,
    // and the seven zero bits after them are the end-of-block code. That makes 10 bits, padded to
    // two bytes.
    for (int nivell = 1; nivell <= 9; nivell++) EXPECT_EQ(Comprimeix({}, nivell), (Bytes{0x03, 0x00}));

    FILE *font = tvdeflate::FluxAmb({});
    FILE *desti = std::tmpfile();
    tvdeflate::Crides().clear();
    // The result is the count of compressed bytes, here the two of the empty stream. With nothing
    // read, no progress is reported and the CRC stays 0.
    EXPECT_EQ(ComprimeixDeflate(font, desti, 6, 0, nullptr, tvdeflate::AnotaProgres), 2);
    EXPECT_EQ(CRCEnCurs(), 0u);
    EXPECT_TRUE(tvdeflate::Crides().empty());
    EXPECT_EQ(tvdeflate::LlegeixTot(desti), (Bytes{0x03, 0x00}));
    std::fclose(font);
    std::fclose(desti);

    const Bytes iguals(100000, 'z');
    Bytes c = Comprimeix(iguals, 9);
    // A deflate match covers at most 258 bytes, so the run takes about 388 matches. The limit
    // holds only if they are that long and cost a few bits each.
    EXPECT_LT(c.size(), 500u);
    Bytes z;
    ASSERT_TRUE(tvdeflate::InflateZlib(c, iguals.size(), &z));
    EXPECT_TRUE(z == iguals);
}

TEST(Deflate, StreamsFromTheSourcePositionWithCRCAndProgress)
{
    for (const auto &m : tvdeflate::Mostres()) {
        // An empty sample would log no progress calls, and the check below that the log is not
        // empty would fail.
        if (m.dades.size() < 2) continue;
        for (int nivell : {1, 6, 9}) {
            SCOPED_TRACE(std::string(m.nom) + " level " + std::to_string(nivell));
            // What lies before the source's position is not compressed.
            const size_t salt = m.dades.size() / 3;
            FILE *font = tvdeflate::FluxAmb(m.dades);
            std::fseek(font, long(salt), SEEK_SET);
            FILE *desti = std::tmpfile();
            // Four bytes already in the destination show that the stream is written from the
            // current position on and that the returned count leaves them out.
            std::fputs("head", desti);
            tvdeflate::Crides().clear();
            // Only its address matters here: every progress call must hand back this same pointer.
            PROGRES_DESCOMPRESSIO progres{};
            const int32_t esperada = int32_t(m.dades.size() - salt);
            int32_t n = ComprimeixDeflate(font, desti, nivell, esperada, &progres, tvdeflate::AnotaProgres);
            Bytes resta(m.dades.begin() + long(salt), m.dades.end());
            // The CRC is that of the uncompressed bytes from the source position on, not of the
            // skipped part or of the compressed output.
            EXPECT_EQ(CRCEnCurs(), tvdeflate::CRCZlib(resta));

            Bytes escrit = tvdeflate::LlegeixTot(desti);
            ASSERT_EQ(escrit.size(), size_t(n) + 4);
            Bytes c(escrit.begin() + 4, escrit.end());
            Bytes z;
            ASSERT_TRUE(tvdeflate::InflateZlib(c, resta.size(), &z));
            EXPECT_TRUE(z == resta);

            ASSERT_FALSE(tvdeflate::Crides().empty());
            // Starting from 0 makes the first report positive as well. Each later one must be
            // larger than the last, and the final one must reach the total.
            int32_t anterior = 0;
            for (const auto &crida : tvdeflate::Crides()) {
                EXPECT_FALSE(crida.amb_text);
                EXPECT_EQ(crida.total, esperada);
                EXPECT_EQ(crida.progres, &progres);
                EXPECT_GT(crida.fet, anterior);
                anterior = crida.fet;
            }
            EXPECT_EQ(anterior, esperada);
            std::fclose(font);
            std::fclose(desti);
        }
    }
}

TEST(Deflate, SizeStaysCloseToZlib)
{
    // Not a speed test: the sizes are deterministic. Level 6 against zlib's level 6, within 0.2%.
    for (const auto &m : tvdeflate::Mostres()) {
        // On a stream under 500 bytes 0.2% is less than one byte, so a tiny sample would have no
        // slack at all.
        if (m.dades.size() < 1000) continue;
        Bytes nostre = Comprimeix(m.dades, 6);
        Bytes zlib = tvdeflate::DeflateZlib(m.dades, 6);
        EXPECT_LE(double(nostre.size()), 1.002 * double(zlib.size()))
            << m.nom << ": " << nostre.size() << " against " << zlib.size();
    }
}

TEST(Deflate, MatchesAfterALongStretchOfRandomBytesAreFound)
{
    // Data that compresses, or repeats what came before, after tens of kilobytes that do not: zlib's level 6
    // finds those matches, and so must ours at the lazy levels, within the size rule.
    const Bytes aleatori = tvdeflate::Aleatori(40000, 11);
    // Puts a tail after the same 40000 random bytes, which are more than deflate's 32 KB window.
    // In the first case below the copy starts at 40000 and its original at 20000, a distance still
    // within reach.
    auto amb = [&](const Bytes &cua) {
        Bytes b = aleatori;
        b.insert(b.end(), cua.begin(), cua.end());
        return b;
    };
    struct Cas {
        const char *nom;
        Bytes dades;
    } casos[] = {
        {"random bytes, then their last 20 KB again", amb(Bytes(aleatori.end() - 20000, aleatori.end()))},
        {"random bytes, then text", amb(tvdeflate::Text(60000, 12))},
        {"random bytes, then a run", amb(Bytes(30000, 'r'))},
        {"random bytes, then binary records", amb(tvdeflate::Binari(50000, 13))},
    };
    for (const Cas &cas : casos) {
        for (int nivell : {4, 6, 9}) {
            SCOPED_TRACE(std::string(cas.nom) + " level " + std::to_string(nivell));
            Bytes zlib;
            Bytes c = ComprimeixLlegibleZlib(cas.dades, nivell, &zlib);
            EXPECT_LE(double(c.size()), 1.002 * double(zlib.size())) << c.size() << " against " << zlib.size();
        }
    }
}

TEST(Deflate, RunsOfEveryLengthCompressAsZlibDoes)
{
    // Runs of one byte of every length from 4 to 700, each of another value than the one before and after
    // a literal or two, so that runs start at odd and even positions and cross the ends of the window: a
    // run's positions are entered in the chains in bulk, and an entry entered wrong loses the matches that
    // follow it. zlib's stream of the same data is the measure, within the size rule.
    Bytes b;
    std::mt19937 g(21);
    // Lengths go up by one and wrap from 700 to 4. A full cycle is about 245000 bytes, so 400000
    // take in every length once and a good part of a second cycle at other positions.
    for (unsigned n = 4; b.size() < 400000; n = n >= 700 ? 4 : n + 1) {
        // The count is 0, 1 or 2, so some runs follow the previous one directly.
        for (unsigned k = g() % 3; k-- > 0;) b.push_back(uint8_t(g()));
        // Consecutive lengths differ modulo 9, so neighbouring runs differ in value. The wrap
        // keeps this too: 700 gives 8 and 4 gives 5.
        b.insert(b.end(), n, uint8_t(1 + n % 9));
    }
    for (int nivell : {4, 6, 9}) {
        SCOPED_TRACE("level " + std::to_string(nivell));
        Bytes zlib;
        Bytes c = ComprimeixLlegibleZlib(b, nivell, &zlib);
        EXPECT_LE(double(c.size()), 1.002 * double(zlib.size())) << c.size() << " against " << zlib.size();
    }
}

TEST(Deflate, MatchesDeepInAChainAreFound)
{
    // Records written with four letters, then each again in the same order after two other letters: every
    // four bytes of a copy recur some 25 times between the original and the copy (every three bytes some 90),
    // so its original lies that far down the chains, within zlib's reach. A copy not found is made of short
    // matches that cost over a hundred bytes more. Also after enough data for the window to have moved on
    // several times.
    auto registres = [](uint32_t llavor) {
        // Values are taken straight from the generator, whose sequence the C++ standard fixes, so
        // a seed gives the same records everywhere and the sizes stay comparable.
        std::mt19937 g(llavor);
        std::vector<Bytes> r(20);
        for (Bytes &b : r)
            for (int i = 0; i < 300; i++) b.push_back(uint8_t("ACGT"[g() % 4]));
        Bytes d;
        for (const Bytes &b : r) d.insert(d.end(), b.begin(), b.end());
        // The originals fill 20 * 300 = 6000 bytes and each copy takes 302 with its two letters. A
        // copy therefore lies between 6002 and 6040 bytes after its original, well inside the
        // window.
        for (const Bytes &b : r) {
            d.push_back(uint8_t('a' + g() % 26));
            d.push_back(uint8_t('a' + g() % 26));
            d.insert(d.end(), b.begin(), b.end());
        }
        return d;
    };
    // Takes the first part by value, so the append works on its own copy. The 150000 bytes used
    // below are over four windows of 32 KB.
    auto despres = [](Bytes abans, const Bytes &d) {
        abans.insert(abans.end(), d.begin(), d.end());
        return abans;
    };
    struct Cas {
        const char *nom;
        Bytes dades;
    } casos[] = {
        {"records", registres(21)},
        {"records after 150 KB of binary records", despres(tvdeflate::Binari(150000, 22), registres(23))},
    };
    for (const Cas &cas : casos) {
        for (int nivell : {6, 9}) {
            SCOPED_TRACE(std::string(cas.nom) + " level " + std::to_string(nivell));
            Bytes zlib;
            Bytes c = ComprimeixLlegibleZlib(cas.dades, nivell, &zlib);
            // The allowance is smaller than the cost of one missed copy, so with the rest equal to
            // zlib a single loss is enough to fail.
            EXPECT_LT(c.size(), zlib.size() + 100) << c.size() << " against " << zlib.size();
        }
    }
}

TEST(Deflate, BadLevelsAreRefused)
{
    ASSERT_TRUE(tvdeflate::ObreTaules());
    const Bytes dades = tvdeflate::Text(1000, 3);
    for (int nivell : {0, 10, -1}) {
        SCOPED_TRACE(nivell);
        int codi = -1;
        // Passing `codi` turns off the helper's own check for success, as an error is expected
        // here.
        Bytes c = Comprimeix(dades, nivell, &codi);
        EXPECT_EQ(codi, DEFLAT_NIVELL_INVALID);
        EXPECT_TRUE(c.empty());

        // Done at every level, so the list compared below holds the one text of this refusal.
        tvtest::ResetUser();
        FILE *font = tvdeflate::FluxAmb(dades);
        FILE *desti = std::tmpfile();
        EXPECT_EQ(ComprimeixDeflate(font, desti, nivell, 1000, nullptr, nullptr), -1);
        EXPECT_TRUE(tvdeflate::LlegeixTot(desti).empty());
        // The level must be refused before anything is read: the source has not moved and the
        // destination is empty.
        EXPECT_EQ(std::ftell(font), 0);
        EXPECT_EQ(tvdeflate::TextsCaixes(), std::vector<std::string>{tvdeflate::Missatge(197)});
        std::fclose(font);
        std::fclose(desti);
    }
}

TEST(Deflate, FullDestinations)
{
    ASSERT_TRUE(tvdeflate::ObreTaules());
    const Bytes &gran = tvdeflate::Mostres().back().dades;
    Bytes c = Comprimeix(gran, 6);
    // The last capacity is the tight one: a single byte short must still be reported as full.
    // Whatever was written before that must stay within the capacity.
    for (size_t capacitat : {size_t(0), size_t(1), c.size() / 2, c.size() - 1}) {
        Bytes petit(capacitat);
        size_t escrits = 0;
        EXPECT_EQ(ComprimeixMemoria(gran.data(), gran.size(), petit.data(), petit.size(), 6, &escrits),
                  DEFLAT_SORTIDA_PLENA)
            << capacitat;
        EXPECT_LE(escrits, capacitat);
    }

    std::string cami = tvtest::NewFolder("deflate") + "/nomeslectura";
    // The file must exist for the "rb" open below to succeed. A stream opened that way accepts no
    // writes, so the compressor meets a failing destination.
    tvtest::WriteFile(cami, "x");
    // Reset once, before both rounds, so the texts of the two operations add up to the two
    // expected at the end.
    tvtest::ResetUser();
    for (int volta = 0; volta < 2; volta++) {
        FILE *font = tvdeflate::FluxAmb(gran);
        FILE *desti = std::fopen(cami.c_str(), "rb");
        EXPECT_EQ(ComprimeixDeflate(font, desti, 6, int32_t(gran.size()), nullptr, nullptr), -1);
        std::fclose(font);
        std::fclose(desti);
    }
    // Once per operation.
    EXPECT_EQ(tvdeflate::TextsCaixes(), std::vector<std::string>(2, tvdeflate::Missatge(90)));
}

TEST(Deflate, CopyWithCRC)
{
    const Bytes dades = tvdeflate::Aleatori(100000, 8);
    struct Cas {
        int32_t n;
        size_t copiats;
    } casos[] = {{0, 0}, {1, 1}, {32768, 32768}, {70000, 70000}, {100000, 100000}, {250000, 100000}};
    for (const Cas &cas : casos) {
        SCOPED_TRACE(cas.n);
        FILE *font = tvdeflate::FluxAmb(dades);
        FILE *desti = std::tmpfile();
        tvdeflate::Crides().clear();
        EXPECT_EQ(CopiaDadesAmbCRC(font, desti, cas.n, nullptr, tvdeflate::AnotaProgres), int32_t(cas.copiats));
        Bytes esperat(dades.begin(), dades.begin() + long(cas.copiats));
        EXPECT_TRUE(tvdeflate::LlegeixTot(desti) == esperat);
        EXPECT_EQ(CRCEnCurs(), tvdeflate::CRCZlib(esperat));
        // Pieces of at most 32 KiB, each reported.
        std::vector<int32_t> fets;
        for (const auto &c : tvdeflate::Crides()) {
            // The total reported is the count asked for, even when the source ends sooner.
            EXPECT_EQ(c.total, cas.n);
            fets.push_back(c.fet);
        }
        std::vector<int32_t> esperats;
        // Full pieces first, then the remainder: 70000 bytes give 32768, 65536 and 70000. With
        // exactly 32768 the loop adds nothing and the line after it gives the single report; with
        // 0 there is none.
        for (size_t k = 32768; k < cas.copiats; k += 32768) esperats.push_back(int32_t(k));
        if (cas.copiats) esperats.push_back(int32_t(cas.copiats));
        EXPECT_EQ(fets, esperats);
        std::fclose(font);
        std::fclose(desti);
    }
    // No progress callback is needed.
    FILE *font = tvdeflate::FluxAmb(dades);
    FILE *desti = std::tmpfile();
    EXPECT_EQ(CopiaDadesAmbCRC(font, desti, 5000, nullptr, nullptr), 5000);
    std::fclose(font);
    std::fclose(desti);
}

TEST(Deflate, CopyToAStreamThatStoresNothingFails)
{
    ASSERT_TRUE(tvdeflate::ObreTaules());
    std::string cami = tvtest::NewFolder("copia") + "/nomeslectura";
    tvtest::WriteFile(cami, "x");
    tvtest::ResetUser();
    FILE *font = tvdeflate::FluxAmb(tvdeflate::Aleatori(50000, 1));
    FILE *desti = std::fopen(cami.c_str(), "rb");
    // 50000 bytes would take two pieces of up to 32 KiB, yet the failure must bring up just one
    // message.
    EXPECT_EQ(CopiaDadesAmbCRC(font, desti, 50000, nullptr, nullptr), -1);
    EXPECT_EQ(tvdeflate::TextsCaixes(), std::vector<std::string>{tvdeflate::Missatge(90)});
    std::fclose(font);
    std::fclose(desti);
}

TEST(Deflate, CRCOfAStretch)
{
    const Bytes dades = tvdeflate::Binari(90000, 4);
    struct Cas {
        long inici;
        int32_t n;
        size_t llegits;
    } casos[] = {{0, 0, 0}, {0, 90000, 90000}, {1234, 40000, 40000}, {80000, 50000, 10000}};
    for (const Cas &cas : casos) {
        FILE *f = tvdeflate::FluxAmb(dades);
        std::fseek(f, cas.inici, SEEK_SET);
        tvdeflate::Crides().clear();
        uint32_t crc = CalculaCRCFlux(f, cas.n, nullptr, tvdeflate::AnotaProgres);
        Bytes tros(dades.begin() + cas.inici, dades.begin() + cas.inici + long(cas.llegits));
        EXPECT_EQ(crc, tvdeflate::CRCZlib(tros)) << cas.inici << " " << cas.n;
        // The returned CRC is also left as the running value.
        EXPECT_EQ(CRCEnCurs(), crc);
        if (cas.llegits) {
            ASSERT_FALSE(tvdeflate::Crides().empty());
            EXPECT_EQ(tvdeflate::Crides().back().fet, int32_t(cas.llegits));
        }
        std::fclose(f);
    }
}

TEST(Deflate, ThreadsCompressAtOnce)
{
    // Fetched once before any thread starts; the threads only read the samples.
    const auto &mostres = tvdeflate::Mostres();
    std::vector<std::thread> fils;
    std::vector<int> correctes(4, 0);
    for (int t = 0; t < 4; t++) {
        // `t` is captured by value because the loop goes on changing it. The rest is shared by
        // reference and outlives the threads, which are joined below.
        fils.emplace_back([&, t] {
            const Bytes &dades = mostres[size_t(t) % mostres.size()].dades;
            int bons = 0;
            for (int volta = 0; volta < 3; volta++) {
                Bytes sortida(dades.size() + dades.size() / 8 + 1024);
                size_t escrits = 0;
                // Even threads use level 1 and odd ones level 5, so two different levels run at
                // the same time.
                if (ComprimeixMemoria(dades.data(), dades.size(), sortida.data(), sortida.size(), 1 + 4 * (t % 2),
                                      &escrits) != DEFLAT_CORRECTE)
                    continue;
                // With one byte to spare, output that is too long shows up as a wrong count.
                Bytes tornat(dades.size() + 1);
                size_t n = 0;
                if (InflaMemoria(sortida.data(), escrits, tornat.data(), tornat.size(), &n, nullptr) == 0 &&
                    n == dades.size() && std::equal(dades.begin(), dades.end(), tornat.begin()))
                    bons++;
            }
            // Each thread writes only its own element of a vector that is never resized, so no
            // lock is needed.
            correctes[size_t(t)] = bons;
        });
    }
    // All threads must have finished before the counts are read.
    for (auto &f : fils) f.join();
    EXPECT_EQ(correctes, std::vector<int>(4, 3));
}
