// Rows of ".img" rasters: packing (the layouts' own worked cases), conversions from doubles, reading back
// through every path, reaching rows through arithmetic, a table, the row index and a scan, corrupt packed
// rows, refused codes and packing modes, and offsets past 2 GiB.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "general/fitxer.h"
#include "general/fitxmem.h"
#include "img_util.h"
#include "jpeg/indeximg.h"
#include "raster/LibImg.h"
#include "testenv.h"

namespace fs = std::filesystem;
using imgtest::Bytes;

namespace {

class FilesImg : public ::testing::Test {
protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("files_img");
    }
    void TearDown() override
    {
        for (FILE *f : oberts) fclose(f);
        fs::remove_all(dir);
    }
    FILE *Obre(const std::string &nom, const std::string &bytes, const char *mode = "w+b")
    {
        std::string cami = dir + "/" + nom;
        tvtest::WriteFile(cami, bytes);
        FILE *f = ObreFitxer(tvtest::W(cami).c_str(), mode[0] == 'w' ? "r+b" : mode);
        EXPECT_TRUE(f) << cami;
        if (f) oberts.push_back(f);
        return f;
    }
    std::string dir;
    std::vector<FILE *> oberts;
};

std::string Compacta(int8_t tipus, const std::vector<uint8_t> &fila, int mode)
{
    std::vector<unsigned char> out(fila.size() * 2 + 2);
    size_t n = CompactaFilaRLE(tipus, fila.data(), (int32_t)fila.size(), out.data(), mode);
    return std::string((const char *)out.data(), n);
}

TEST_F(FilesImg, BytePackingGivesTheWorkedLayouts)
{
    struct Cas {
        std::vector<uint8_t> fila;
        int mode;
        std::string esperat;
    } casos[] = {
        {std::vector<uint8_t>(300, 9), 1, Bytes({255, 9, 45, 9})},
        {{1, 2, 3, 4, 4}, 1, Bytes({0, 3, 1, 2, 3, 2, 4})},
        {{5, 6, 7, 8}, 1, Bytes({0, 4, 5, 6, 7, 8})},
        {{1, 2, 1, 1}, 1, Bytes({1, 1, 1, 2, 2, 1})},
        {{7, 8}, 1, Bytes({1, 7, 1, 8})},
        {{7, 8}, 0, Bytes({1, 7, 1, 8})},
        {{5, 6, 7, 8}, 0, Bytes({1, 5, 1, 6, 1, 7, 1, 8})},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(::testing::PrintToString(c.fila) + " mode " + std::to_string(c.mode));
        EXPECT_EQ(Compacta(-1, c.fila, c.mode), c.esperat);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty()) << imgtest::Caixa();
}

TEST_F(FilesImg, LiteralGroupsStopAt255Values)
{
    // 600 values that all differ from their neighbours: groups of 255, 255 and the last 90 (the last cell
    // joins the group that reaches the row's end).
    std::vector<uint8_t> fila(600);
    for (size_t i = 0; i < fila.size(); i++) fila[i] = (uint8_t)(i % 2);
    std::string p = Compacta(-1, fila, 1);
    ASSERT_EQ(p.size(), 2u + 255 + 2 + 255 + 2 + 90);
    EXPECT_EQ((unsigned char)p[0], 0);
    EXPECT_EQ((unsigned char)p[1], 255);
    EXPECT_EQ((unsigned char)p[257], 0);
    EXPECT_EQ((unsigned char)p[258], 255);
    EXPECT_EQ((unsigned char)p[514], 0);
    EXPECT_EQ((unsigned char)p[515], 90);
}

TEST_F(FilesImg, DoublesAreConvertedByTruncationKeepingTheLowBits)
{
    struct Cas {
        int8_t tipus;
        std::vector<double> fila;
        uint32_t bytes_fila;
        std::string esperat;
    } casos[] = {
        // A bit row of 10 cells with cells 0 and 9 set.
        {0, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 2, Bytes({0x01, 0x02})},
        {1, {300.7}, 0, Bytes({44})},
        // Byte cells: within the range the value's whole part, else its low bits; a NaN stores 0.
        {1, {0, 0.99, 255.9, 256, -1, -0.5, 1e19, std::nan("")}, 0, Bytes({0, 0, 255, 0, 0xFF, 0, 0x00, 0})},
        {5, {-1}, 0, Bytes({0xFF, 0xFF})},
        {2, {-2.9}, 0, Bytes({0xFE, 0xFF})},
        // Runs are found on the doubles: 1.2 and 1.7 are two runs of the value 1.
        {-2, {1.2, 1.7}, 0, Bytes({1, 1, 0, 1, 1, 0})},
        // Whole parts beyond 64 bits keep their low 32 bits (10**19 % 2**32 and -(2**70) % 2**32, by Python).
        {3, {1e19}, 0, Bytes({0x00, 0x00, 0xE8, 0x89})},
        {3, {-1180591620717411303424.0}, 0, Bytes({0, 0, 0, 0})},
        {4, {0.5}, 0, Bytes({0x00, 0x00, 0x00, 0x3F})},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE((int)c.tipus);
        FILE *f = Obre("d.img", "");
        ASSERT_EQ(EscriuFilaIMGDesDeDouble(f, c.fila.data(), 1, (int32_t)c.fila.size(), c.tipus, c.bytes_fila), 0)
            << imgtest::Caixa();
        EXPECT_EQ(imgtest::Llegeix(f), c.esperat);
    }
}

// Rows of every type written from doubles and read back by each reader, each row reached directly.
TEST_F(FilesImg, EveryTypeReadsBackThroughEveryPath)
{
    const int32_t columnes = 37, files = 6;
    struct Cas {
        int8_t tipus;
        double minim, maxim;
    } casos[] = {{0, 0, 1},          {1, 0, 255},        {-1, 0, 255},        {2, -32768, 32767},
                 {-2, -32768, 32767}, {3, -2e9, 2e9},     {-3, -2e9, 2e9},     {4, -1e6, 1e6},
                 {-4, -1e6, 1e6},     {5, 0, 65535},      {-5, 0, 65535},      {8, -1e300, 1e300},
                 {-8, -1e300, 1e300}};
    for (const Cas &c : casos) {
        for (bool index : {false, true}) {
            SCOPED_TRACE(std::to_string(c.tipus) + (index ? " with index" : ""));
            std::vector<std::vector<double>> valors(files, std::vector<double>(columnes));
            for (int r = 0; r < files; r++)
                for (int k = 0; k < columnes; k++) {
                    // Runs, literal stretches and extremes.
                    double v = (k / 5 + r) % 3 == 0 ? c.minim : (k % 7 == 0 ? c.maxim : (double)((k * 13 + r) % 2));
                    valors[r][k] = c.tipus == 0 ? (v != 0 ? 1 : 0) : v;
                }
            uint32_t bpf = (columnes + 7) / 8;
            FILE *f = Obre("t.img", "");
            std::vector<int32_t> desp;
            for (int r = 0; r < files; r++) {
                desp.push_back((int32_t)ftell(f));
                ASSERT_EQ(EscriuFilaIMGDesDeDouble(f, valors[r].data(), 1, columnes, c.tipus, bpf), 0);
            }
            desp.push_back((int32_t)ftell(f));
            if (index) { ASSERT_EQ(DesaIndexFilesIMG(0, f, nullptr, files, 1, desp.data()), 0); }
            fflush(f);
            if (c.tipus < 0) { EXPECT_EQ(EsPotSituarFilaIMG(f, files, c.tipus), index ? 0 : 1); }
            int32_t *taula = DonaTaulaDesplacamentsFilesIMG(f, columnes, files, c.tipus, bpf, 0);
            ASSERT_TRUE(taula) << imgtest::Caixa();
            for (int r = 0; r < files; r++) EXPECT_EQ(taula[r], desp[r]) << r;
            free(taula);
            for (int r : {5, 0, 3, 6, 1, 4, 2}) {
                SCOPED_TRACE(r);
                ASSERT_EQ(SituaFilaIMG(0, f, nullptr, columnes, files, c.tipus, bpf, 0, r, nullptr), 0)
                    << imgtest::Caixa();
                EXPECT_EQ(ftell(f), desp[r]);
                if (r == files) continue;
                std::vector<double> d(columnes, -7);
                ASSERT_EQ(LlegeixFilaIMGADouble(0, f, nullptr, d.data(), columnes, c.tipus, bpf), 0);
                EXPECT_EQ(d, valors[r]);
                ASSERT_EQ(SituaFilaIMG(0, f, nullptr, columnes, files, c.tipus, bpf, 0, r, desp.data()), 0);
                std::vector<unsigned char> cru(columnes * 8 + 8);
                uint32_t longitud = c.tipus < 0 ? (uint32_t)(desp[r + 1] - desp[r]) : bpf;
                for (uint32_t l : {longitud, c.tipus < 0 ? 0u : longitud}) {
                    ASSERT_EQ(SituaFilaIMG(0, f, nullptr, columnes, files, c.tipus, bpf, 0, r, desp.data()), 0);
                    ASSERT_EQ(LlegeixFilaIMG(f, cru.data(), columnes, c.tipus, l, 0, 0), 0) << imgtest::Caixa();
                    EXPECT_EQ(ftell(f), desp[r + 1]);
                }
            }
            EXPECT_TRUE(tvtest::User().boxes.empty()) << imgtest::Caixa();
            fclose(f);
            oberts.clear();
        }
    }
}

// A packed row whose packets describe more cells than the row, or an empty literal group, or that the file
// cuts short: every reader refuses it with its message, none reads past its data or loops.
TEST_F(FilesImg, CorruptPackedRowsAreRefused)
{
    const char *k101 = "Read error. File corrupted?";
    const char *k19 = "Error reading file.";
    struct Cas {
        const char *nom;
        std::string fila; // the first row of a byte-RLE file of 4 columns, a good second row after it
        const char *missatge;
    } casos[] = {
        {"run past the row", Bytes({3, 1, 2, 2}), k101},
        {"literal group past the row", Bytes({0, 5, 1, 2, 3, 4, 5}), k101},
        {"empty literal group", Bytes({0, 0, 0, 0, 0, 0, 0, 0}), k101},
        {"file ends inside the row", Bytes({1, 1}), k19},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        bool final = c.missatge == k19;
        FILE *f = Obre("c.img", final ? c.fila : c.fila + Bytes({4, 6}));
        unsigned char fila[4];
        double d[4];

        imgtest::Prepara();
        // Decoded from memory, a row whose packets pass the bytes given is corrupt too.
        EXPECT_EQ(LlegeixFilaIMG(f, fila, 4, -1, (uint32_t)c.fila.size(), 1, 0), 1);
        EXPECT_EQ(imgtest::Caixa(), k101);

        imgtest::Prepara();
        rewind(f);
        EXPECT_EQ(LlegeixFilaIMG(f, fila, 4, -1, 0, 1, 0), 1);
        EXPECT_EQ(imgtest::Caixa(), c.missatge);

        imgtest::Prepara();
        rewind(f);
        EXPECT_EQ(LlegeixFilaIMGADouble(0, f, nullptr, d, 4, -1, 0), 1);
        EXPECT_EQ(imgtest::Caixa(), c.missatge);

        imgtest::Prepara();
        EXPECT_EQ(SituaFilaIMG(0, f, nullptr, 4, 2, -1, 0, 1, 1, nullptr), 1);
        EXPECT_EQ(imgtest::Caixa(), c.missatge);

        imgtest::Prepara();
        EXPECT_EQ(DonaTaulaDesplacamentsFilesIMG(f, 4, 2, -1, 0, 1), nullptr);
        EXPECT_EQ(imgtest::Caixa(), c.missatge);
        fclose(f);
        oberts.clear();
    }
}

TEST_F(FilesImg, AByteRunPastTheRowIsTracedWithItsPosition)
{
    FILE *f = Obre("r.img", Bytes({1, 1, 0, 5, 1, 2, 3, 4, 5}));
    unsigned char fila[4];
    EXPECT_EQ(LlegeixFilaIMG(f, fila, 4, -1, 0, 1, 0), 1);
    EXPECT_EQ(imgtest::Caixes(), (std::vector<std::string>{"no-RLE: 4", "Read error. File corrupted?"}));
}

// A scan through many short rows reaches the last one, and a padded byte row skips its pad byte.
TEST_F(FilesImg, ScanAndPadding)
{
    std::string bytes;
    const int32_t files = 20000;
    for (int r = 0; r < files; r++) bytes += Bytes({255, r % 256, 255, 7, 90, 1});
    FILE *f = Obre("s.img", bytes);
    ASSERT_EQ(SituaFilaIMG(0, f, nullptr, 600, files, -1, 0, 1, files - 1, nullptr), 0) << imgtest::Caixa();
    EXPECT_EQ(ftell(f), 6L * (files - 1));
    ASSERT_EQ(SituaFilaIMG(0, f, nullptr, 600, files, -1, 0, 1, files, nullptr), 0) << imgtest::Caixa();
    EXPECT_EQ(ftell(f), 6L * files);

    FILE *g = Obre("p.img", Bytes({0, 3, 1, 2, 3, 0xEE, 1, 9}));
    unsigned char fila[4];
    ASSERT_EQ(LlegeixFilaIMG(g, fila, 4, -1, 0, 1, 1), 0) << imgtest::Caixa();
    EXPECT_EQ(std::string((char *)fila, 4), Bytes({1, 2, 3, 9}));
    rewind(g);
    ASSERT_EQ(LlegeixFilaIMG(g, fila, 4, -1, 8, 1, 1), 0) << imgtest::Caixa();
    EXPECT_EQ(std::string((char *)fila, 4), Bytes({1, 2, 3, 9}));
}

// A file held in memory is read and positioned as the stream is: through the scan and through the index.
TEST_F(FilesImg, AMemoryFileGivesTheSameRows)
{
    const int32_t columnes = 9, files = 5;
    for (int8_t tipus : {-1, -8, 2}) {
        for (bool index : {false, true}) {
            SCOPED_TRACE(std::to_string(tipus) + (index ? " with index" : ""));
            std::string cami = dir + "/m" + std::to_string(index) + std::to_string(tipus + 10) + ".img";
            FILE *f = ObreFitxer(tvtest::W(cami).c_str(), "wb");
            ASSERT_TRUE(f);
            std::vector<std::vector<double>> valors;
            std::vector<int32_t> desp;
            for (int r = 0; r < files; r++) {
                valors.push_back({1, 1, 1, (double)r, 4, 5, 6, 6, 10.0 + r});
                desp.push_back((int32_t)ftell(f));
                ASSERT_EQ(EscriuFilaIMGDesDeDouble(f, valors.back().data(), 1, columnes, tipus, 0), 0);
            }
            desp.push_back((int32_t)ftell(f));
            if (index) { ASSERT_EQ(DesaIndexFilesIMG(0, f, nullptr, files, 1, desp.data()), 0); }
            fclose(f);
            FITXER_MEMORIA *fm = ObreFitxerMemoria(tvtest::W(cami).c_str(), "rb");
            ASSERT_TRUE(fm);
            for (int r : {3, 0, 4, 1}) {
                ASSERT_EQ(SituaFilaIMG(1, nullptr, fm, columnes, files, tipus, 0, 0, r, nullptr), 0) << imgtest::Caixa();
                EXPECT_EQ(DonaPosicioFitxerMemoria(fm), (uint32_t)desp[r]);
                std::vector<double> d(columnes);
                ASSERT_EQ(LlegeixFilaIMGADouble(1, nullptr, fm, d.data(), columnes, tipus, 0), 0);
                EXPECT_EQ(d, valors[r]);
            }
            TancaFitxerMemoria(fm);
        }
    }
    EXPECT_TRUE(tvtest::User().boxes.empty()) << imgtest::Caixa();
}

// Row 0 of a packed file without index is at 0 whatever the file holds: a stream that cannot be read
// reaches it.
TEST_F(FilesImg, RowZeroOfAPackedFileIsReachedWithoutReading)
{
    std::string cami = dir + "/w.img";
    FILE *f = ObreFitxer(tvtest::W(cami).c_str(), "wb");
    ASSERT_TRUE(f);
    fputs("abc", f);
    EXPECT_EQ(SituaFilaIMG(0, f, nullptr, 10, 5, -2, 0, 2, 0, nullptr), 0);
    EXPECT_EQ(ftell(f), 0);
    fclose(f);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << imgtest::Caixa();
}

TEST_F(FilesImg, RefusedCodesAndModes)
{
    FILE *f = Obre("x.img", std::string(64, '\0'));
    unsigned char b[64] = {};
    double d[8] = {};
    int32_t taula[3] = {0, 8, 16};
    const std::string k165 = "Function not implemented for bit files in old format.\nPlease convert it to bit (new "
                             "format) using Raspel.";
    struct Cas {
        int8_t tipus;
        std::string missatge;
    } casos[] = {{10, k165}, {12, "Case not foreseen."}, {20, "Case not foreseen."}, {-20, "Case not foreseen."}};
    for (const Cas &c : casos) {
        SCOPED_TRACE((int)c.tipus);
        std::vector<std::function<int()>> operacions = {
            [&] { return LlegeixFilaIMG(f, b, 8, c.tipus, 8, 1, 0); },
            [&] { return LlegeixFilaIMGADouble(0, f, nullptr, d, 8, c.tipus, 8); },
            [&] { return EscriuFilaIMG(f, b, 1, 8, c.tipus, 8, 1); },
            [&] { return EscriuFilaIMGDesDeDouble(f, d, 1, 8, c.tipus, 8); },
            [&] { return SituaFilaIMG(0, f, nullptr, 8, 2, c.tipus, 8, 1, 1, taula); },
            [&] { return DonaTaulaDesplacamentsFilesIMG(f, 8, 2, c.tipus, 8, 1) ? 0 : 1; },
            [&] { return EsPotSituarFilaIMG(f, 2, c.tipus); },
        };
        for (size_t i = 0; i < operacions.size(); i++) {
            imgtest::Prepara();
            EXPECT_EQ(operacions[i](), 1) << i;
            EXPECT_EQ(imgtest::Caixes(), std::vector<std::string>{c.missatge}) << i;
        }
    }
    EXPECT_EQ(imgtest::Llegeix(f), std::string(64, '\0'));
}

// A packing mode other than 0 and 1, or a type that is not packed, is one internal error: one message, no
// bytes, and the writer writes nothing.
TEST_F(FilesImg, ABadPackingModeIsOneError)
{
    std::vector<uint8_t> fila = {1, 2, 3, 4, 5, 6, 6, 6};
    std::vector<double> dobles(fila.begin(), fila.end());
    unsigned char out[32];
    struct Cas {
        int8_t tipus;
        int mode;
    } casos[] = {{-1, 2}, {-1, -1}, {1, 1}, {-8, 7}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::to_string(c.tipus) + " mode " + std::to_string(c.mode));
        imgtest::Prepara();
        EXPECT_EQ(CompactaFilaRLE(c.tipus, fila.data(), 8, out, c.mode), 0u);
        ASSERT_EQ(imgtest::Caixes().size(), 1u);
        EXPECT_NE(imgtest::Caixa().find("Unexpected error in line "), std::string::npos) << imgtest::Caixa();
        EXPECT_NE(imgtest::Caixa().find("application 'LibImg'"), std::string::npos) << imgtest::Caixa();
        imgtest::Prepara();
        EXPECT_EQ(CompactaFilaDoubleRLE(c.tipus, dobles.data(), 8, out, c.mode), 0u);
        EXPECT_EQ(imgtest::Caixes().size(), 1u);
    }
    FILE *f = Obre("m.img", "");
    imgtest::Prepara();
    EXPECT_EQ(EscriuFilaIMG(f, fila.data(), 2, 8, -1, 0, 1), 1);
    EXPECT_EQ(EscriuFilaIMGDesDeDouble(f, dobles.data(), 2, 8, -1, 0), 1);
    EXPECT_EQ(imgtest::Caixes().size(), 2u);
    EXPECT_EQ(imgtest::Llegeix(f), "");
}

// Offsets of 2 GiB and more are reached in 64 bits: by arithmetic, from a table (as unsigned 32-bit
// offsets) and from a 4-byte row index; nothing needs to be there to seek.
TEST_F(FilesImg, RowsPast2GiBArePositioned)
{
    FILE *f = Obre("g.img", std::string(16, '\0'));
    ASSERT_EQ(SituaFilaIMG(0, f, nullptr, 100000, 4000, 8, 0, 8, 3000, nullptr), 0);
    EXPECT_EQ(_ftelli64(f), 2400000000LL);
    ASSERT_EQ(SituaFilaIMG(0, f, nullptr, 40000, 600000, 0, 5000, 0, 500000, nullptr), 0);
    EXPECT_EQ(_ftelli64(f), 2500000000LL);
    int32_t taula[2] = {0, (int32_t)0x90000000u};
    ASSERT_EQ(SituaFilaIMG(0, f, nullptr, 1, 1, -1, 0, 1, 1, taula), 0);
    EXPECT_EQ(_ftelli64(f), 0x90000000LL);

    // Two byte-RLE rows and an index whose second offset is 0x90000010, laid out by hand.
    std::string bytes = Bytes({1, 7, 1, 8});
    bytes += std::string(200, 'x');
    int32_t bloc = (int32_t)bytes.size();
    bytes += std::string("IMG 1.0\0", 8) + Bytes({2, 0, 0, 0, 4, 0, 0, 0}) + std::string(16, '\0');
    bytes += Bytes({0, 0, 0, 0, 0x10, 0, 0, 0x90});
    bytes += std::string(16, '\0') + std::string("IMG 1.0\0", 8) +
             Bytes({bloc & 255, bloc >> 8, 0, 0, 0, 0, 0, 0});
    FILE *g = Obre("i.img", bytes);
    ASSERT_EQ(SituaFilaIMG(0, g, nullptr, 1, 2, -1, 0, 1, 1, nullptr), 0) << imgtest::Caixa();
    EXPECT_EQ(_ftelli64(g), 0x90000010LL);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << imgtest::Caixa();
}

// A table that cannot hold the offsets of a file past 2 GiB is not given, rather than given wrong.
TEST_F(FilesImg, ATableOfOffsetsPast2GiBIsRefused)
{
    FILE *f = Obre("t.img", "");
    EXPECT_EQ(DonaTaulaDesplacamentsFilesIMG(f, 100000, 4000, 8, 0, 8), nullptr);
    EXPECT_EQ(imgtest::Caixa(), "The file size is greater than 2 Gbyte. This is not currently supported.");
}

} // namespace
