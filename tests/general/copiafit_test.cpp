/*
 * Checks the file helpers that move blocks inside a file, read and write whole files, change
 * lengths, copy files and estimate the length of formatted text. Block moves run on both a stream
 * and a memory file and are compared with fixed results or with a plain string model. Tests work
 * in a folder made by the fixture, and compare what is on disk after the stream or memory file has
 * been closed. Message boxes are recorded in the test user, so the tests can tell a silent failure
 * from a reported one.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>

#include "compat/paths.h"
#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/fitxmem.h"
#include "general/temporal.h"
#include "obre_taules.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

using tvtest::W;

// Gives each test the message tables, an empty record of message boxes and a folder for its files.
// Tests that count boxes rely on that empty start.
class Copia : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        dir = tvtest::NewFolder("copy");
    }
    std::string dir;
};

// The same move on a string, as the reference.
std::string MouReferencia(std::string s, uint32_t a, uint32_t desde, uint64_t nombre)
{
    // A move onto itself or of zero bytes changes nothing, not even the length.
    if (a == desde || nombre == 0) return s;
    uint64_t l = s.size();
    // Moving towards the start to a point past the end pads with zeros up to that point. With 10
    // bytes, to 15 and from 20, the result has 15 bytes.
    if (a < desde && l < a) return s + std::string(a - l, '\0');
    if (l < desde) return s;
    // The sum is done in 64 bits, so a count of 0xFFFFFFFF does not wrap. It must be taken before
    // the count is cut to the bytes that exist.
    bool fins_final = desde + nombre >= l;
    if (nombre > l - desde) nombre = l - desde;
    // The block is copied out first, so overlapping source and target ranges do not disturb each
    // other.
    std::string tros = s.substr(desde, nombre);
    if (s.size() < a + nombre) s.resize(a + nombre, '\0');
    s.replace(a, nombre, tros);
    // A block that reached the end and moved towards the start leaves nothing after it. Moving
    // from 5 to 2 in ABCDEFGHIJ with the largest count takes FGHIJ, gives ABFGHIJ and cuts the
    // file to 7 bytes.
    if (a < desde && fins_final) s.resize(a + nombre);
    return s;
}

} // namespace

TEST_F(Copia, MovesInsideAFileAndAMemoryFile)
{
    // The count may go past the end and is then cut to what is there. A move towards the end
    // overwrites and, if needed, lengthens the file: from 2 to 8, eight bytes make it 16 long.
    struct Cas {
        uint32_t a, desde, nombre;
        const char *resultat;
    } casos[] = {
        {2, 5, 3, "ABFGHFGHIJ"},
        {2, 5, 0xFFFFFFFFu, "ABFGHIJ"},
        {5, 2, 3, "ABCDECDEIJ"},
        {8, 2, 0xFFFFFFFFu, "ABCDEFGHCDEFGHIJ"},
        {4, 4, 3, "ABCDEFGHIJ"},
        {1, 3, 0, "ABCDEFGHIJ"},
        {2, 12, 3, "ABCDEFGHIJ"},  // from beyond the end: nothing
        {3, 10, 5, "ABC"},          // from the very end towards the start: cut at to
    };
    for (bool memoria : {false, true}) {
        for (const Cas &c : casos) {
            std::string path = dir + "/m.bin";
            // The previous case changed the file, so it is written again before each move.
            tvtest::WriteFile(path, "ABCDEFGHIJ");
            if (memoria) {
                FITXER_MEMORIA *fm = ObreFitxerMemoria(W(path).c_str(), "r+b");
                ASSERT_NE(fm, nullptr);
                EXPECT_EQ(DesplacaBlocFitxerMemoria(fm, c.a, c.desde, c.nombre, "m.bin"), 0);
                // The flag is set by hand before closing, as the comparison below reads what
                // closing has left on disk.
                fm->modificat = 1;
                TancaFitxerMemoria(fm);
            } else {
                FILE *f = ObreFitxer(W(path).c_str(), "r+b");
                ASSERT_NE(f, nullptr);
                EXPECT_EQ(DesplacaBlocFitxer(f, c.a, c.desde, c.nombre, "m.bin"), 0);
                fclose(f);
            }
            EXPECT_EQ(tvtest::ReadFile(path), c.resultat) << memoria << " " << c.a << " " << c.desde;
        }
    }
    // Moves that find nothing to do count as successes and show no message.
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

// The stream position is carried along with the data. Moving from 5 to 2, positions up to 2 stay,
// those between 2 and 5 become 2, and later ones drop by 3, so 9 becomes 6. One byte is moved each
// time, which leaves the length at 10 for the next case.
TEST_F(Copia, PositionFollowsTheMove)
{
    std::string path = dir + "/p.bin";
    tvtest::WriteFile(path, "ABCDEFGHIJ");
    FILE *f = ObreFitxer(W(path).c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    struct Cas {
        long abans, despres;
    } casos[] = {{1, 1}, {2, 2}, {4, 2}, {5, 2}, {9, 6}};
    for (const Cas &c : casos) {
        fseek(f, c.abans, SEEK_SET);
        ASSERT_EQ(DesplacaBlocFitxer(f, 2, 5, 1, nullptr), 0);
        EXPECT_EQ(ftell(f), c.despres) << c.abans;
    }
    // Towards the end from beyond the end: nothing moves and the position stays at the end.
    fseek(f, 1, SEEK_SET);
    EXPECT_EQ(DesplacaBlocFitxer(f, 30, 20, 5, nullptr), 0);
    EXPECT_EQ(ftell(f), 10);
    // Towards the start from beyond the end to a point beyond it: the file grows to that point.
    fseek(f, 3, SEEK_SET);
    EXPECT_EQ(DesplacaBlocFitxer(f, 15, 20, 5, nullptr), 0);
    EXPECT_EQ(ftell(f), 3);
    fclose(f);
    // The size is looked up by name, so it is read after closing has flushed the stream.
    EXPECT_EQ(fs::file_size(path), 15u);
}

// Uses more than 5 MB so that a move cannot fit in a small buffer, with overlaps in both
// directions. The fixed seed repeats the same moves on each run.
TEST_F(Copia, LargeRandomMovesMatchTheReference)
{
    std::mt19937 rng(3);
    std::string inicial(5 * 1024 * 1024 + 123, '\0');
    for (char &c : inicial) c = (char)(rng() & 0xFF);
    std::string path = dir + "/big.bin";
    for (int prova = 0; prova < 6; prova++) {
        uint32_t l = (uint32_t)inicial.size();
        uint32_t desde = rng() % l, a = rng() % l;
        // Every third round asks for everything up to the end. The others may ask for up to 999
        // bytes more than remain, which exercises the cut at the end of the file.
        uint64_t nombre = prova % 3 == 0 ? 0xFFFFFFFFu : rng() % (l - desde + 1000);
        std::string esperat = MouReferencia(inicial, a, desde, nombre);
        for (bool memoria : {false, true}) {
            tvtest::WriteFile(path, inicial);
            if (memoria) {
                FITXER_MEMORIA *fm = ObreFitxerMemoria(W(path).c_str(), "r+b");
                ASSERT_EQ(DesplacaBlocFitxerMemoria(fm, a, desde, (uint32_t)nombre, nullptr), 0);
                fm->modificat = 1;
                TancaFitxerMemoria(fm);
            } else {
                FILE *f = ObreFitxer(W(path).c_str(), "r+b");
                ASSERT_EQ(DesplacaBlocFitxer(f, a, desde, (uint32_t)nombre, nullptr), 0);
                fclose(f);
            }
            // Compares inside ASSERT_TRUE so that a failure prints the move's numbers and not two
            // strings of 5 MB.
            ASSERT_TRUE(tvtest::ReadFile(path) == esperat) << memoria << " " << a << " " << desde << " " << nombre;
        }
    }
}

TEST_F(Copia, MoveBeyondTwoGigabytesIsRefused)
{
    std::string path = dir + "/g.bin";
    tvtest::WriteFile(path, "ABCDEFGHIJ");
    FILE *f = ObreFitxer(W(path).c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // The end of the target would be 2147483643 + 10 = 2147483653, above the signed 32-bit limit
    // of 2147483647. The move is refused before any byte is written.
    EXPECT_EQ(DesplacaBlocFitxer(f, 0x7FFFFFFBu, 0, 10, "g.bin"), 1);
    fclose(f);
    EXPECT_EQ(tvtest::ReadFile(path), "ABCDEFGHIJ");
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::DarreraCaixa().find("2 Gbyte"), std::string::npos);
}

TEST_F(Copia, WholeFilesAndStreams)
{
    std::string buit = dir + "/empty", ple = dir + "/full";
    tvtest::WriteFile(buit, "");
    tvtest::WriteFile(ple, std::string("a\0b\r\nc", 6));

    // An empty file gives an allocated empty string, which the caller frees; a null pointer is
    // kept for failure.
    char *t = LlegeixFitxerSencer(W(buit).c_str(), 1);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "");
    free(t);
    t = LlegeixFitxerSencer(W(ple).c_str(), 1);
    ASSERT_NE(t, nullptr);
    // Seven bytes are compared: the six of the file, with its inner zero and CR LF untouched, and
    // the terminator added after them.
    EXPECT_EQ(std::string(t, 7), std::string("a\0b\r\nc\0", 7));
    free(t);
    // The last argument decides whether a failure shows a message; the result is null either way.
    EXPECT_EQ(LlegeixFitxerSencer(W(dir + "/missing").c_str(), 0), nullptr);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_EQ(LlegeixFitxerSencer(W(dir + "/missing").c_str(), 1), nullptr);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);

    EXPECT_EQ(EscriuCadenaAFitxer(W(dir + "/s.txt").c_str(), "text\n", 1), 0);
    EXPECT_EQ(tvtest::ReadFile(dir + "/s.txt"), "text\n");
    EXPECT_EQ(EscriuCadenaAFitxer(W(dir + "/no/such/folder/s.txt").c_str(), "x", 1), 1);

    EXPECT_EQ(DonaMidaFitxer(W(ple).c_str()), 6);
    EXPECT_EQ(DonaMidaFitxer(W(dir + "/missing").c_str()), -2);

    FILE *o = ObreFitxer(W(buit).c_str(), "rb");
    FILE *d = ObreFitxer(W(dir + "/dest").c_str(), "wb");
    EXPECT_EQ(CopiaContingutFlux(o, d, "empty", "dest", 1), 0);
    fclose(o);
    fclose(d);
    EXPECT_EQ(fs::file_size(dir + "/dest"), 0u);

    // Appending keeps the source's position.
    tvtest::WriteFile(dir + "/a", "first-");
    FILE *desti = ObreFitxer(W(dir + "/a").c_str(), "r+b");
    FILE *origen = ObreFitxer(W(ple).c_str(), "rb");
    fseek(origen, 2, SEEK_SET);
    // The whole source is appended although its position is 2, and that position is then put back.
    // The target was opened at its start, so the function has to go to the end itself: 6 + 6 bytes
    // make 12.
    EXPECT_EQ(AfegeixFitxerAFitxer(desti, origen, "a", "full"), 0);
    EXPECT_EQ(ftell(origen), 2);
    fclose(desti);
    fclose(origen);
    EXPECT_EQ(tvtest::ReadFile(dir + "/a"), std::string("first-a\0b\r\nc", 12));

    FILE *s = ObreFitxer(W(ple).c_str(), "rb");
    FITXER_MEMORIA fm{};
    // The odd start value shows that the length is really written.
    uint32_t llargada = 99;
    EXPECT_EQ(CarregaFitxerABlocGlobal(s, &fm, &llargada, 1), 1);
    EXPECT_EQ(llargada, 6u);
    // The block has one zero byte beyond the contents, so it can be read as a string.
    EXPECT_EQ(fm.bloc[6], 0);
    AlliberaBlocFitxerMemoria(&fm);
    EXPECT_EQ(fm.bloc, nullptr);
    fclose(s);
    s = ObreFitxer(W(buit).c_str(), "rb");
    // An empty file also returns 1, but without a block and with length 0. A null block alone is
    // therefore no sign of failure.
    EXPECT_EQ(CarregaFitxerABlocGlobal(s, &fm, &llargada, 0), 1);
    EXPECT_EQ(fm.bloc, nullptr);
    EXPECT_EQ(llargada, 0u);
    fclose(s);
}

// The same rules hold by name and by handle: a longer length is filled with zeros, and a negative
// one is refused with -1 and leaves the file alone.
TEST_F(Copia, ChangingTheLength)
{
    std::string path = dir + "/len.bin";
    tvtest::WriteFile(path, "0123456789");
    EXPECT_EQ(CanviaMidaFitxerNom(W(path).c_str(), 4), 0);
    EXPECT_EQ(tvtest::ReadFile(path), "0123");
    EXPECT_EQ(CanviaMidaFitxerNom(W(path).c_str(), 6), 0);
    EXPECT_EQ(tvtest::ReadFile(path), std::string("0123\0\0", 6));
    EXPECT_EQ(CanviaMidaFitxerNom(W(path).c_str(), -1), -1);
    EXPECT_EQ(CanviaMidaFitxerNom(W(dir + "/missing").c_str(), 1), -1);

    FILE *f = ObreFitxer(W(path).c_str(), "r+b");
    fseek(f, 5, SEEK_SET);
    // The position, 5, lies beyond the new length of 2, and the function still returns the same
    // stream for further use.
    EXPECT_EQ(TallaFitxerFlux(f, 2, "len.bin"), f);
    fclose(f);
    EXPECT_EQ(tvtest::ReadFile(path), "01");

    HANDLE h = CreateFileA(W(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CanviaMidaFitxerHandle(h, 2), 0);
    EXPECT_EQ(CanviaMidaFitxerHandle(h, 5), 0);
    EXPECT_EQ(CanviaMidaFitxerHandle(h, -3), -1);
    CloseHandle(h);
    EXPECT_EQ(fs::file_size(path), 5u);
}

TEST_F(Copia, CopyingFiles)
{
    std::string font = dir + "/src.dat";
    tvtest::WriteFile(font, "some bytes");
    // A read-only source shows that copying asks for no write access to it.
    chmod(font.c_str(), 0444);
    struct stat st {};
    stat(font.c_str(), &st);

    for (int mode : {1, 0}) {
        std::string desti = dir + "/dst" + std::to_string(mode) + ".dat";
        EXPECT_EQ(CopiaFitxer(W(font).c_str(), W(desti).c_str(), mode), 0);
        EXPECT_EQ(tvtest::ReadFile(desti), "some bytes");
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_EQ(CopiaFitxer(W(dir + "/missing").c_str(), W(dir + "/x").c_str(), 1), 2);
    EXPECT_EQ(CopiaFitxer(W(dir + "/missing").c_str(), W(dir + "/x").c_str(), 0), 2);
    EXPECT_EQ(CopiaFitxer(W(font).c_str(), W(dir + "/no/folder/x").c_str(), 1), 3);

    tvtest::ResetUser();
    // Copying a file onto itself must be refused before the target is opened for writing, which
    // would empty the only copy.
    EXPECT_EQ(CopiaFitxer(W(font).c_str(), W(font).c_str(), 1), 5);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::ReadFile(font), "some bytes");
    tvtest::ResetUser();
    // This function takes the destination first, the reverse of CopiaFitxer. It refuses the same
    // file with 2 and shows no message, even with the last argument set.
    EXPECT_EQ(CopiaFitxerAmbDates(W(font).c_str(), W(font).c_str(), 1), 2);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_EQ(tvtest::ReadFile(font), "some bytes");

    // With its times, into folders that do not exist yet.
    std::string desti = dir + "/new/sub/copy.dat";
    EXPECT_EQ(CopiaFitxerAmbDates(W(desti).c_str(), W(font).c_str(), 1), 0);
    EXPECT_EQ(tvtest::ReadFile(desti), "some bytes");
    struct stat sd {};
    stat(desti.c_str(), &sd);
    EXPECT_EQ(sd.st_mtime, st.st_mtime);
    // A source that cannot be read leaves no destination behind.
    std::string sense = dir + "/orphan.dat";
    EXPECT_EQ(CopiaFitxerAmbDates(W(sense).c_str(), W(dir + "/missing").c_str(), 1), 1);
    EXPECT_FALSE(fs::exists(sense));
    chmod(font.c_str(), 0644);
}

TEST_F(Copia, AMissingSourceLeavesTheDestination)
{
    tvtest::WriteFile(dir + "/desti.dat", "keep me");
    // The source has to be opened before the destination is emptied, or a wrong source name would
    // destroy an existing file.
    EXPECT_EQ(CopiaFitxerAmbDates(W(dir + "/desti.dat").c_str(), W(dir + "/absent.dat").c_str(), 0), 1);
    EXPECT_EQ(tvtest::ReadFile(dir + "/desti.dat"), "keep me");
}

// A local file is its own local copy; network files are in copiafit_linux_test.cpp.
TEST_F(Copia, ALocalFileIsItsOwnCopy)
{
    char cami[MAX_PATH];
    std::string local = dir + "/c.txt";
    tvtest::WriteFile(local, "x");
    // The path buffer may be rewritten by the call; for a local file it must come back unchanged,
    // with result 0.
    snprintf(cami, sizeof cami, "%s", W(local).c_str());
    EXPECT_EQ(DonaCopiaLocalFitxerXarxa(cami), 0);
    EXPECT_EQ(W(local), cami);
}

// The estimate is an upper bound that leaves out the terminator. %d counts 11, the length of
// -2147483648, and %s the real length of its argument. A width is added and not compared, so
// [%-20s] with "hi" gives 2 + 20 + 2 = 24. Arguments must match the format, as they are read from
// it.
TEST(EstimaFormat, UpperEstimates)
{
    EXPECT_EQ(EstimaLlargadaFormatArguments("abc%%"), 4u);
    EXPECT_EQ(EstimaLlargadaFormatArguments("%d|%hd|%I8d|%lld", 1, 2, 3, (long long)4), 11u + 1 + 6 + 1 + 3 + 1 + 20);
    EXPECT_EQ(EstimaLlargadaFormatArguments("%x%I64X", 1u, (unsigned long long)2), 30u);
    EXPECT_EQ(EstimaLlargadaFormatArguments("%o%c%p", 8u, 'c', (void *)0), 31u);
    EXPECT_EQ(EstimaLlargadaFormatArguments("%e%G%f", 1.0, 2.0, 3.0), 88u);
    EXPECT_EQ(EstimaLlargadaFormatArguments("%Lf%Le", (long double)1, (long double)2), 128u);
    EXPECT_EQ(EstimaLlargadaFormatArguments("[%s]", "hello"), 7u);
    EXPECT_EQ(EstimaLlargadaFormatArguments("[%-20s]", "hi"), 24u);
    EXPECT_EQ(EstimaLlargadaFormatArguments("%*d", 30, 5), 41u);
    // Every estimate covers what is actually written for ordinary values.
    char b[512];
    int n = snprintf(b, sizeof b, "%d %u %x %s %.3f %e %c", -2147483647, 4294967295u, 0xFFFFFFFFu, "text", -12345.678, 1e-300, 'x');
    EXPECT_GE(EstimaLlargadaFormatArguments("%d %u %x %s %.3f %e %c", -2147483647, 4294967295u, 0xFFFFFFFFu, "text", -12345.678,
                                            1e-300, 'x'),
              (size_t)n);
}
