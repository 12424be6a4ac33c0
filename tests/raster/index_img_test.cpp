// The "IMG 1.0" row index as written: the worked layouts byte for byte, the element size by the last
// offset, grouped tables, the lookup of what was written, and offsets that 32 bits cannot hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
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

// Appends row indexes to filler bytes in a temporary file, then checks the result by its bytes or
// size and by searching for the index again. SetUp clears the recorded message boxes and makes the
// folder that TearDown removes; Obre fills a file there and returns it open for the caller to
// close. The index must be saved before CercaIndexFilesIMG is called, which returns the element
// size and leaves the file position on the first stored offset.
class IndexImg : public ::testing::Test {
protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("index_img");
    }
    void TearDown() override { fs::remove_all(dir); }
    FILE *Obre(const std::string &bytes)
    {
        cami = dir + "/i.img";
        tvtest::WriteFile(cami, bytes);
        return ObreFitxer(tvtest::W(cami).c_str(), "r+b");
    }
    std::string dir, cami;
};

// The explicit length keeps the final NUL, which is part of the 8 bytes stored.
const std::string kMagic("IMG 1.0\0", 8);

TEST_F(IndexImg, ThreeRowsGiveTheWorkedBlockAndTrailer)
{
    FILE *f = Obre(std::string(130, 'r'));
    ASSERT_TRUE(f);
    int32_t desp[] = {0, 40, 90, 130};
    ASSERT_EQ(DesaIndexFilesIMG(0, f, nullptr, 3, 1, desp), 0) << imgtest::Caixa();
    // Only the three row starts are stored, 40 as 0x28 and 90 as 0x5A; the 130 in the trailer is
    // the position of the block.
    std::string esperat = std::string(130, 'r') + kMagic + Bytes({2, 0, 0, 0, 1, 0, 0, 0}) + std::string(16, '\0') +
                          Bytes({0x00, 0x28, 0x5A}) + std::string(16, '\0') + kMagic + Bytes({130, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(imgtest::Llegeix(f), esperat);
    // 130 data + 32 header + 3 offsets + 32 trailer.
    EXPECT_EQ(esperat.size(), 197u);
    EXPECT_EQ(CercaIndexFilesIMG(0, f, nullptr, 3, nullptr, nullptr), 1);
    EXPECT_EQ(ftell(f), 162);
    fclose(f);
}

TEST_F(IndexImg, TheElementSizeFollowsTheLastOffset)
{
    // The top value of a width already takes the next one: 254 fits 1 byte but 255 takes 2, and
    // 65535 takes 4.
    struct Cas {
        int32_t ultim;
        int32_t element;
    } casos[] = {{254, 1}, {255, 2}, {65534, 2}, {65535, 4}, {2000000000, 4}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.ultim);
        FILE *f = Obre(std::string(300, 'r'));
        ASSERT_TRUE(f);
        int32_t desp[] = {0, 100, c.ultim};
        ASSERT_EQ(DesaIndexFilesIMG(0, f, nullptr, 3, 0, desp), 0) << imgtest::Caixa();
        std::string b = imgtest::Llegeix(f);
        ASSERT_EQ(b.size(), 300u + 32 + 3 * (size_t)c.element + 32);
        // The element size sits 12 bytes into the block, which starts at 300.
        EXPECT_EQ((unsigned char)b[312], c.element);
        EXPECT_EQ(CercaIndexFilesIMG(0, f, nullptr, 3, nullptr, nullptr), c.element);
        EXPECT_EQ(ftell(f), 332);
        fclose(f);
    }
}

TEST_F(IndexImg, StripsAreGroupedAndLookedUpWithoutARowCount)
{
    FILE *f = Obre(std::string(700, 's'));
    ASSERT_TRUE(f);
    // 100 rows in groups of 16 make 7 strips, the last of 4 rows. Offset 600 needs two bytes, low
    // byte first: 88 + 2 * 256.
    int32_t desp[] = {0, 100, 200, 300, 400, 500, 600};
    ASSERT_EQ(DesaIndexFilesIMG(0, f, nullptr, 100, 16, desp), 0) << imgtest::Caixa();
    std::string b = imgtest::Llegeix(f);
    EXPECT_EQ(b.substr(700), kMagic + Bytes({2, 0, 0, 0, 2, 0, 0, 0, 100, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}) +
                                 Bytes({0, 0, 100, 0, 200, 0, 44, 1, 144, 1, 244, 1, 88, 2}) + std::string(16, '\0') +
                                 kMagic + Bytes({0xBC, 0x02, 0, 0, 0, 0, 0, 0}));
    int32_t files = 0, grup = 0;
    // The row count passed is 0, so 100 and 16 must come from the block.
    EXPECT_EQ(CercaIndexFilesIMG(0, f, nullptr, 0, &files, &grup), 2);
    EXPECT_EQ(files, 100);
    EXPECT_EQ(grup, 16);
    fclose(f);
}

TEST_F(IndexImg, AMemoryFileGetsTheSameIndex)
{
    tvtest::WriteFile(dir + "/m.img", std::string(130, 'r'));
    FITXER_MEMORIA *fm = ObreFitxerMemoria(tvtest::W(dir + "/m.img").c_str(), "r+b");
    ASSERT_TRUE(fm);
    int32_t desp[] = {0, 40, 90, 130};
    ASSERT_EQ(DesaIndexFilesIMG(1, nullptr, fm, 3, 1, desp), 0) << imgtest::Caixa();
    EXPECT_EQ(CercaIndexFilesIMG(1, nullptr, fm, 3, nullptr, nullptr), 1);
    EXPECT_EQ(DonaPosicioFitxerMemoria(fm), 162u);
    EXPECT_EQ(fm->mida, 197u);
    TancaFitxerMemoria(fm);
}

// Offsets of 2 GiB and more cannot be stored (4-byte elements, a trailer whose high word must be 0): no
// index is written and the file stays as it was.
TEST_F(IndexImg, OffsetsPast2GiBAreNotIndexed)
{
    FILE *f = Obre(std::string(50, 'r'));
    ASSERT_TRUE(f);
    // 2^31 is one past the int32_t maximum, so the offset arrives negative.
    int32_t desp[] = {0, 10, (int32_t)0x80000000u};
    EXPECT_EQ(DesaIndexFilesIMG(0, f, nullptr, 3, 1, desp), 1);
    EXPECT_EQ(imgtest::Caixa(), "The file size is greater than 2 Gbyte. This is not currently supported.");
    // The block writer reports the same refusal as -1, not 1.
    EXPECT_EQ(EscriuBlocIndexFilesIMG(0, f, nullptr, 3, 1, desp, 0), -1);
    EXPECT_EQ(imgtest::Llegeix(f), std::string(50, 'r'));
    fclose(f);
}

} // namespace
