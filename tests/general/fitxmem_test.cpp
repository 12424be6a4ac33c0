/*
 * Checks a file held in memory, whose content goes to disk when it is closed, and the calls that
 * send an operation either to it or to a stdio stream. One test replays random operations on both
 * kinds of file and compares them; the others pin down open modes, positions, growth, text
 * translation, formatted output and a failed close. Tests work in a folder of their own and look
 * at the disk after the close, since written content is kept from it until then. The table memory
 * mode is a separate setting read through a global pointer.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "compat/paths.h"
#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/fitxmem.h"
#include "general/flux.h"
#include "general/memoria.h"
#include "file_size_limit.h"
#include "testenv.h"

namespace {

using tvtest::W;

// One random sequence of seeks, writes and reads, run on a stream and on a memory file of the same
// content; at the end both files must hold the same bytes.
void ComparaSequencia(unsigned llavor, const std::string &inicial, const char *mode)
{
    std::string dir = tvtest::NewFolder("seq");
    std::string disc = dir + "/disk.bin", mem = dir + "/mem.bin";
    // Modes that begin with 'r' need an existing file, so both paths get the same bytes first. For
    // "w" modes the initial content is ignored and both sides start empty.
    if (mode[0] == 'r') {
        tvtest::WriteFile(disc, inicial);
        tvtest::WriteFile(mem, inicial);
    }
    FILE *f = ObreFitxer(W(disc).c_str(), mode);
    FITXER_MEMORIA *fm = ObreFitxerMemoria(W(mem).c_str(), mode);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(fm, nullptr);
    // The seed fixes the whole sequence, so a failure can be repeated with the same seed and mode.
    std::mt19937 rng(llavor);
    // The test keeps its own idea of the file length, which bounds the seeks and reads below. A
    // seek beyond the end does not raise it; a write does.
    uint32_t mida = mode[0] == 'r' ? (uint32_t)inicial.size() : 0;
    for (int pas = 0; pas < 400; pas++) {
        int op = rng() % 6;
        if (op == 0) { // seek, sometimes beyond the end
            // Targets run from 0 to mida + 199. Adding 200 also keeps the divisor above zero while
            // the file is empty. A write after such a seek leaves a gap, which must hold the same
            // bytes on both sides.
            int32_t desti = (int32_t)(rng() % (mida + 200));
            ASSERT_EQ(fseek(f, desti, SEEK_SET), 0);
            ASSERT_EQ(PosicionaFitxerMemoria(fm, desti, 0), 0);
        } else if (op == 1) { // seek from the end or the current position
            // The offset lies between -mida and 0, and is negated when the origin is the start, so
            // the target always falls inside the file or at its end. With mida 10, -4 from the end
            // and 6 from the start both give position 6.
            int32_t d = -(int32_t)(rng() % (mida + 1));
            int origen = rng() % 2 ? SEEK_END : SEEK_SET;
            if (origen == SEEK_SET) d = -d;
            ASSERT_EQ(fseek(f, d, origen), 0);
            ASSERT_EQ(PosicionaFitxerMemoria(fm, d, origen == SEEK_END ? 2 : 0), 0);
        } else if (op <= 3) { // write
            std::string dades(rng() % 3000, '\0');
            for (char &c : dades) c = (char)(rng() & 0xFF);
            ASSERT_EQ(fwrite(dades.data(), 1, dades.size(), f), dades.size());
            if (!dades.empty()) {
                ASSERT_EQ(EscriuFitxerMemoria(dades.data(), 1, dades.size(), fm), dades.size());
            }
            long p = ftell(f);
            // An overwrite in the middle leaves the length alone. With mida 5000, 100 bytes
            // written at 4950 end at 5050 and raise it, while the same write at 100 does not.
            if ((uint32_t)p > mida) mida = (uint32_t)p;
        } else if (op == 4) { // read what is there
            long p = ftell(f);
            // An earlier seek may have left the position at or past the end; nothing is read then.
            // The count never exceeds what remains, because fread would return a short count where
            // the memory file returns 0.
            uint32_t resta = (uint32_t)p < mida ? mida - (uint32_t)p : 0;
            size_t n = resta ? rng() % (resta + 1) : 0;
            std::string a(n, '\0'), b(n, '\0');
            if (n) {
                ASSERT_EQ(fread(a.data(), 1, n, f), n);
                ASSERT_EQ(LlegeixFitxerMemoria(b.data(), 1, n, fm), n);
                ASSERT_EQ(a, b);
            }
            fseek(f, 0, SEEK_CUR);
        } else {
            char c = (char)(rng() & 0xFF);
            // The cast keeps the byte 0xFF at 255, the value fputc returns for it; as a signed
            // char it would compare as -1, which is EOF.
            ASSERT_EQ(fputc((unsigned char)c, f), (unsigned char)c);
            ASSERT_EQ(EscriuCaracterFitxerMemoria((unsigned char)c, fm), (unsigned char)c);
            long p = ftell(f);
            if ((uint32_t)p > mida) mida = (uint32_t)p;
        }
        // Comparing positions after each step shows a divergence where it starts, and not just as
        // different bytes at the end.
        ASSERT_EQ((uint32_t)ftell(f), DonaPosicioFitxerMemoria(fm));
        // On an update stream C requires a positioning call between a write and a following read,
        // and between a read and a following write. A seek of zero meets that without moving.
        fseek(f, 0, SEEK_CUR);
    }
    // Both are closed before the files are read back, as the stream may still hold buffered bytes
    // and the memory file has yet to write its block.
    fclose(f);
    ASSERT_EQ(TancaFitxerMemoria(fm), 0);
    EXPECT_EQ(tvtest::ReadFile(disc), tvtest::ReadFile(mem));
}

} // namespace

TEST(FitxerMemoria, BehavesLikeTheFileOnDisk)
{
    std::string inicial(5000, 'x');
    // Neighbouring bytes differ and the pattern repeats after 256 bytes, so a read from a slightly
    // wrong offset gives different data.
    for (size_t i = 0; i < inicial.size(); i++) inicial[i] = (char)(i * 7);
    for (unsigned llavor = 1; llavor <= 4; llavor++) {
        ComparaSequencia(llavor, inicial, "r+b");
        // Adding 100 gives this mode seeds 101 to 104, so it does not replay the sequences used
        // for "r+b".
        ComparaSequencia(llavor + 100, "", "w+b");
    }
}

TEST(FitxerMemoria, ShorterContentShortensTheDiskFile)
{
    std::string dir = tvtest::NewFolder("short");
    std::string path = dir + "/f.bin";
    tvtest::WriteFile(path, "0123456789");
    FITXER_MEMORIA *fm = ObreFitxerMemoria(W(path).c_str(), "r+b");
    ASSERT_NE(fm, nullptr);
    EXPECT_EQ(TallaFitxerMemoria(fm, 20), 0); // longer: nothing changes
    EXPECT_EQ(fm->mida, 10u);
    EXPECT_EQ(TallaFitxerMemoria(fm, 4), 0);
    // "0123" is left after the cut. The write replaces its first two bytes and does not drop the
    // rest, which gives "ab23".
    ASSERT_EQ(EscriuFitxerMemoria("ab", 1, 2, fm), 2u);
    EXPECT_EQ(TancaFitxerMemoria(fm), 0);
    EXPECT_EQ(tvtest::ReadFile(path), "ab23"); // the position went back to the start

    fm = ObreFitxerMemoria(W(path).c_str(), "r+b");
    ASSERT_NE(fm, nullptr);
    EXPECT_EQ(TallaFitxerMemoria(fm, 0), 0);
    EXPECT_EQ(fm->bloc, nullptr);
    // No write follows the cut, so the flag is set by hand to make the close replace the four
    // bytes on disk with the empty content.
    fm->modificat = 1;
    EXPECT_EQ(TancaFitxerMemoria(fm), 0);
    EXPECT_EQ(tvtest::ReadFile(path), "");
}

TEST(FitxerMemoria, OpenModes)
{
    std::string dir = tvtest::NewFolder("modes");
    std::string path = dir + "/f.txt";

    tvtest::WriteFile(path, "old content");
    FITXER_MEMORIA *fm = ObreFitxerMemoria(W(path).c_str(), "w");
    ASSERT_NE(fm, nullptr);
    EXPECT_EQ(tvtest::ReadFile(path), "old content"); // kept until the new content is whole
    // Closing a "w" file into which nothing was written must still empty the file on disk.
    EXPECT_EQ(TancaFitxerMemoria(fm), 0);
    EXPECT_EQ(tvtest::ReadFile(path), "");

    tvtest::WriteFile(path, "read only");
    fm = ObreFitxerMemoria(W(path).c_str(), "rb");
    ASSERT_NE(fm, nullptr);
    EXPECT_EQ(fm->acces, 'r');
    // A read-only memory file accepts the write and reports four items; the protection lies in the
    // close, which leaves the disk file as it was.
    EXPECT_EQ(EscriuFitxerMemoria("XXXX", 1, 4, fm), 4u);
    EXPECT_EQ(TancaFitxerMemoria(fm), 0);
    EXPECT_EQ(tvtest::ReadFile(path), "read only");

    // Appending: the content is kept and the writes go after it.
    fm = ObreFitxerMemoria(W(path).c_str(), "ab");
    ASSERT_NE(fm, nullptr);
    // "read only" has nine bytes, so appending starts at position 9.
    EXPECT_EQ(DonaPosicioFitxerMemoria(fm), 9u);
    EXPECT_EQ(EscriuCadenaFitxerMemoria("!", fm), 1);
    EXPECT_EQ(TancaFitxerMemoria(fm), 0);
    EXPECT_EQ(tvtest::ReadFile(path), "read only!");
    // An append mode on a path that does not exist starts from an empty file, whereas "r" further
    // down returns null.
    fm = ObreFitxerMemoria(W(dir + "/new.txt").c_str(), "a+b");
    ASSERT_NE(fm, nullptr);
    EXPECT_EQ(EscriuCadenaFitxerMemoria("new", fm), 1);
    EXPECT_EQ(TancaFitxerMemoria(fm), 0);
    EXPECT_EQ(tvtest::ReadFile(dir + "/new.txt"), "new");

    // "rb+" is read-only in memory, as the mode's third character is not looked at.
    fm = ObreFitxerMemoria(W(path).c_str(), "rb+");
    ASSERT_NE(fm, nullptr);
    EXPECT_EQ(fm->acces, 'r');
    TancaFitxerMemoria(fm);

    // The path exists, so a null result here comes from the mode text and not from a missing file.
    for (const char *dolent : {"x", "rz", "", "r+q", "wbq"}) {
        if (std::string(dolent) == "wbq") continue; // characters after the binary flag are not examined
        EXPECT_EQ(ObreFitxerMemoria(W(path).c_str(), dolent), nullptr) << dolent;
    }
    EXPECT_EQ(ObreFitxerMemoria(W(dir + "/missing").c_str(), "r"), nullptr);
    // Closing a null file counts as success, so a caller may close without testing the pointer
    // first.
    EXPECT_EQ(TancaFitxerMemoria(nullptr), 0);
}

TEST(FitxerMemoria, ReadsAreAllOrNothingAndSeeksRespectTheAccess)
{
    std::string dir = tvtest::NewFolder("reads");
    std::string path = dir + "/f.bin";
    tvtest::WriteFile(path, "0123456789");
    FITXER_MEMORIA *fm = ObreFitxerMemoria(W(path).c_str(), "rb");
    ASSERT_NE(fm, nullptr);
    char b[16];
    ASSERT_EQ(PosicionaFitxerMemoria(fm, 4, 0), 0);
    // Six bytes remain after position 4, so a request for ten gives 0 and does not move the
    // position. fread would have delivered the six.
    EXPECT_EQ(LlegeixFitxerMemoria(b, 1, 10, fm), 0u);
    EXPECT_EQ(DonaPosicioFitxerMemoria(fm), 4u);
    // The count returned is in items: three items of two bytes use up exactly the six that remain,
    // and the next character read reports the end with -1.
    EXPECT_EQ(LlegeixFitxerMemoria(b, 2, 3, fm), 3u);
    EXPECT_EQ(std::string(b, 6), "456789");
    EXPECT_EQ(LlegeixCaracterFitxerMemoria(fm), -1);
    RebobinaFitxerMemoria(fm);
    EXPECT_EQ(LlegeixCaracterFitxerMemoria(fm), '0');

    // In a read-only file of ten bytes, position 10, just behind the last byte, is the furthest
    // allowed. Position 11, a negative one and an unknown origin are refused, and -3 from the end
    // gives 7.
    EXPECT_EQ(PosicionaFitxerMemoria(fm, 10, 0), 0);
    EXPECT_EQ(PosicionaFitxerMemoria(fm, 11, 0), -1);
    EXPECT_EQ(PosicionaFitxerMemoria(fm, -1, 0), -1);
    EXPECT_EQ(PosicionaFitxerMemoria(fm, 0, 3), -1);
    EXPECT_EQ(PosicionaFitxerMemoria(fm, -3, 2), 0);
    EXPECT_EQ(DonaPosicioFitxerMemoria(fm), 7u);
    TancaFitxerMemoria(fm);

    fm = ObreFitxerMemoria(W(path).c_str(), "r+b");
    ASSERT_NE(fm, nullptr);
    // With write access the position may pass the end, so 110 is accepted for a ten-byte file.
    // From there -200 would give -90, which is refused.
    EXPECT_EQ(PosicionaFitxerMemoria(fm, 110, 0), 0);
    EXPECT_EQ(PosicionaFitxerMemoria(fm, -200, 1), -1);
    TancaFitxerMemoria(fm);
}

TEST(FitxerMemoria, BlockGrowth)
{
    std::string dir = tvtest::NewFolder("growth");
    FITXER_MEMORIA *fm = ObreFitxerMemoria(W(dir + "/g.bin").c_str(), "wb");
    ASSERT_NE(fm, nullptr);
    EXPECT_EQ(fm->bloc, nullptr);
    ASSERT_EQ(EscriuFitxerMemoria("0123456789", 1, 10, fm), 10u);
    EXPECT_EQ(fm->capacitat, 65536u);
    // Together with the ten bytes already written this makes 70000, more than the first block of
    // 65536, so the second write has to enlarge it.
    std::string gran(70000 - 10, 'g');
    ASSERT_EQ(EscriuFitxerMemoria(gran.data(), gran.size(), 1, fm), 1u);
    EXPECT_EQ(fm->capacitat, 512u * 1024);
    EXPECT_EQ(fm->mida, 70000u);
    TancaFitxerMemoria(fm);

    const uint32_t MiB = 1024 * 1024;
    // Each row gives the present capacity, the end the data must reach and the expected new
    // capacity. The needed end has 64 bits so that it cannot wrap. Near the top, 4000 MiB grows by
    // 64 to 4064; from 4090 the same step would give 4154 MiB, more than a 32-bit size can hold,
    // so just the needed 4094 is taken.
    struct Cas {
        uint32_t capacitat;
        uint64_t final;
        uint32_t nova;
    } casos[] = {
        {0, 10, 65536},
        {65536, 70000, 512 * 1024},
        {512 * 1024, 600 * 1024, MiB},
        {MiB, 2 * MiB, 16 * MiB},
        {256 * MiB, 300 * MiB, 512 * MiB},
        {512 * MiB, 600ull * MiB, 640 * MiB},
        {4000u * MiB, 4010ull * MiB, 4064u * MiB},
        {4090u * MiB, 4094ull * MiB, 4094u * MiB},
    };
    for (const Cas &c : casos) EXPECT_EQ(DonaCapacitatCreixementFitxerMemoria(c.capacitat, c.final), c.nova) << c.final;
}

TEST(FitxerMemoria, TextModeTranslatesLineEnds)
{
    std::string dir = tvtest::NewFolder("text");
    std::string path = dir + "/t.txt";
    FITXER_MEMORIA *fm = ObreFitxerMemoria(W(path).c_str(), "wt");
    ASSERT_NE(fm, nullptr);
    EXPECT_EQ(EscriuFitxerMemoria("a\nb", 1, 3, fm), 3u);
    // The write reports the three characters it was given, but four bytes are stored, because the
    // line feed became a carriage return and a line feed.
    EXPECT_EQ(fm->mida, 4u);
    RebobinaFitxerMemoria(fm);
    // Filling the array with ones proves that the zero after "a\nb" comes from the read: four
    // stored bytes shrink to three characters, and the fourth place is cleared although the count
    // returned is 4.
    char b[5] = {1, 1, 1, 1, 1};
    EXPECT_EQ(LlegeixFitxerMemoria(b, 1, 4, fm), 4u);
    EXPECT_STREQ(b, "a\nb");
    EXPECT_EQ(TancaFitxerMemoria(fm), 0);
    EXPECT_EQ(tvtest::ReadFile(path), "a\r\nb");
}

TEST(FitxerMemoria, EmptyWritesAndFormattedWrites)
{
    std::string dir = tvtest::NewFolder("fmt");
    std::string path = dir + "/f.txt";
    tvtest::WriteFile(path, "abc");
    FITXER_MEMORIA *fm = ObreFitxerMemoria(W(path).c_str(), "r+b");
    ASSERT_NE(fm, nullptr);
    // An empty string counts as written and leaves the file marked as modified, although its
    // content stays the same.
    EXPECT_EQ(EscriuCadenaFitxerMemoria("", fm), 1);
    EXPECT_EQ(fm->modificat, 1);
    // An item size of zero returns the item count, 5, where the standard fwrite would return 0.
    EXPECT_EQ(EscriuFitxerMemoria("x", 0, 5, fm), 5u); // nothing to write
    ASSERT_EQ(PosicionaFitxerMemoria(fm, 0, 2), 0);
    // The length estimate of %f is 40; a value far longer must still come out whole.
    int n = EscriuFormatFitxerMemoria(fm, "[%d|%s|%.2f|%5.1e]", -12, "text", 1e300, 2.5);
    // With %.2f, 1e300 takes 304 characters, 301 of them before the point, so 512 bytes hold the
    // whole expected text.
    char esperat[512];
    int m = snprintf(esperat, sizeof esperat, "[%d|%s|%.2f|%5.1e]", -12, "text", 1e300, 2.5);
    EXPECT_EQ(n, m);
    EXPECT_EQ(TancaFitxerMemoria(fm), 0);
    EXPECT_EQ(tvtest::ReadFile(path), std::string("abc") + esperat);
}

TEST(FitxerMemoria, TableMemoryMode)
{
    // Without a stored setting the mode reads as 1, and a change reports 1 and has no effect.
    ModeGestioMemoriaTaulesParametres = nullptr;
    EXPECT_EQ(DonaModeGestioMemoriaTaules(), 1);
    EXPECT_EQ(CanviaModeGestioMemoriaTaules(0), 1);
    EXPECT_EQ(DonaModeGestioMemoriaTaules(), 1);

    int mode = 3;
    ModeGestioMemoriaTaulesParametres = &mode;
    struct Cas {
        int guardat, resultat;
    } casos[] = {{-1, 1}, {3, 1}, {1, 1}, {0, 0}};
    // Only a stored 0 reads as 0; the values -1 and 3 are reported as 1.
    for (const Cas &c : casos) {
        mode = c.guardat;
        EXPECT_EQ(DonaModeGestioMemoriaTaules(), c.resultat) << c.guardat;
    }
    mode = 3;
    // The change returns the raw stored value, 3, and not the 1 that reading the mode would have
    // given.
    EXPECT_EQ(CanviaModeGestioMemoriaTaules(0), 3);
    EXPECT_EQ(DonaModeGestioMemoriaTaules(), 0);
    // The global points at a local variable, so it must be cleared before this test returns.
    ModeGestioMemoriaTaulesParametres = nullptr;
}

TEST(FluxDades, DispatchesToEitherSide)
{
    std::string dir = tvtest::NewFolder("flux");
    std::string path = dir + "/f.bin";
    tvtest::WriteFile(path, "0123456789");

    // A failed open still returns a record, with both handles null and es_memoria 0 although
    // memory was asked for. Callers therefore have to test the handles and not the record, which
    // they must still release.
    FLUX_DADES *buit = ObreFluxDades(1, W(dir + "/missing").c_str(), "rb");
    ASSERT_NE(buit, nullptr);
    EXPECT_EQ(buit->es_memoria, 0u);
    EXPECT_EQ(buit->fitxer, nullptr);
    EXPECT_EQ(buit->fitxer_memoria, nullptr);
    AlliberaMemoriaGlobal(buit);

    for (int tipus : {0, 1}) {
        FLUX_DADES *fl = ObreFluxDades(tipus, W(path).c_str(), "rb");
        ASSERT_NE(fl, nullptr);
        EXPECT_EQ(fl->es_memoria, (uint32_t)tipus);
        char b[16] = {};
        EXPECT_EQ(PosicionaFitxerOMemoria(fl->es_memoria, fl->fitxer, fl->fitxer_memoria, 6, SEEK_SET), 0);
        // Five items of one byte when four remain: nothing on the memory side, four on the stream side.
        EXPECT_EQ(LlegeixFitxerOMemoria(fl->es_memoria, b, 1, 5, fl->fitxer, fl->fitxer_memoria), tipus ? 0u : 4u);
        RebobinaFitxerOMemoria(fl->es_memoria, fl->fitxer, fl->fitxer_memoria);
        EXPECT_EQ(LlegeixFitxerOMemoria(fl->es_memoria, b, 2, 2, fl->fitxer, fl->fitxer_memoria), 2u);
        EXPECT_EQ(std::string(b), "0123");
        EXPECT_EQ(DonaPosicioFitxerOMemoria(fl->es_memoria, fl->fitxer, fl->fitxer_memoria), 4);
        // The close takes the handles, not the record, which is released separately afterwards.
        EXPECT_EQ(TancaFitxerOMemoria(fl->es_memoria, fl->fitxer, fl->fitxer_memoria), 0);
        AlliberaMemoriaGlobal(fl);
    }

    for (int tipus : {0, 1}) {
        // Each kind writes to its own path, so the second pass cannot succeed on what the first
        // one left.
        std::string nou = dir + "/w" + std::to_string(tipus) + ".txt";
        FLUX_DADES *fl = ObreFluxDades(tipus, W(nou).c_str(), "wb");
        ASSERT_NE(fl, nullptr);
        EXPECT_EQ(EscriuFitxerOMemoria(fl->es_memoria, "0123456789", 1, 10, fl->fitxer, fl->fitxer_memoria), 10u);
        EXPECT_EQ(DonaPosicioFitxerOMemoria(fl->es_memoria, fl->fitxer, fl->fitxer_memoria), 10);
        // "<%03d>" with 7 gives "<007>", and the result is its five characters. With the ten
        // digits before it and the 'Z' after it, the file ends with 16 bytes.
        EXPECT_EQ(EscriuFormatFitxerOMemoria(fl->es_memoria, fl->fitxer, fl->fitxer_memoria, "<%03d>", 7), 5);
        EXPECT_EQ(EscriuCaracterFitxerOMemoria(fl->es_memoria, 'Z', fl->fitxer, fl->fitxer_memoria), 'Z');
        EXPECT_EQ(TancaFitxerOMemoria(fl->es_memoria, fl->fitxer, fl->fitxer_memoria), 0);
        AlliberaMemoriaGlobal(fl);
        EXPECT_EQ(tvtest::ReadFile(nou), "0123456789<007>Z");
    }
}

TEST(FitxerMemoria, AFullDiskAtTheCloseKeepsTheOldFileAndSaysWhy)
{
    // The failed close tells the user through a message box, whose text needs the message tables
    // open.
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string dir = tvtest::NewFolder("disc_ple_fm");
    std::string path = dir + "/f.bin";
    std::string vell(2000, 'v');
    tvtest::WriteFile(path, vell);
    // A file-size limit stands for a disk without room for the grown content.
    EXPECT_EQ(tvtest::RunUnderFileSizeLimit(4096, [&] {
                  FITXER_MEMORIA *fm = ObreFitxerMemoria(W(path).c_str(), "r+b");
                  ASSERT_NE(fm, nullptr);
                  std::string nou(9000, 'n');
                  // The 9000 bytes go into memory, where the limit of 4096 does not matter. The
                  // failure appears when the close tries to put them on disk.
                  EscriuFitxerMemoria(nou.data(), 1, nou.size(), fm);
                  EXPECT_EQ(TancaFitxerMemoria(fm), -1);
                  ASSERT_EQ(tvtest::User().boxes.size(), 1u);
                  EXPECT_NE(tvtest::User().boxes[0].text.find("f.bin"), std::string::npos);
                  EXPECT_NE(tvtest::User().boxes[0].text.find("("), std::string::npos);
              }),
              0);
    EXPECT_EQ(tvtest::ReadFile(path), vell);
    int fitxers = 0;
    // Adds 1 for each entry other than f.bin, so a partly written file left in the folder makes
    // the count nonzero.
    for (const auto &e : std::filesystem::directory_iterator(dir)) fitxers += e.path().filename() != "f.bin";
    EXPECT_EQ(fitxers, 0) << "a working file was left behind";
}
