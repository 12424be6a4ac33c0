// Rows and row indexes written by the library, read by a separate reader written with Python's struct from
// the layout alone (tests/fixtures/img_rows.py); and an index whose write fails on a full disk (a file-size
// limit in a forked child) leaving the file as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "general/fitxer.h"
#include "img_util.h"
#include "raster/LibImg.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

class FilesImgPython : public ::testing::Test {
protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("files_img_python");
        cami = dir + "/r.img";
    }
    void TearDown() override { fs::remove_all(dir); }
    // Writes the rows from doubles, then the row index when asked; the offsets of the rows.
    std::vector<int32_t> Escriu(int8_t tipus, const std::vector<std::vector<double>> &files, bool index)
    {
        FILE *f = ObreFitxer(tvtest::W(cami).c_str(), "w+b");
        EXPECT_TRUE(f);
        std::vector<int32_t> desp;
        if (!f) return desp;
        int32_t columnes = (int32_t)files[0].size();
        for (auto &fila : files) {
            desp.push_back((int32_t)ftell(f));
            EXPECT_EQ(EscriuFilaIMGDesDeDouble(f, fila.data(), 1, columnes, tipus, (columnes + 7) / 8), 0);
        }
        desp.push_back((int32_t)ftell(f));
        if (index) {
            EXPECT_EQ(DesaIndexFilesIMG(0, f, nullptr, (int32_t)files.size(), 1, desp.data()), 0);
        }
        fclose(f);
        return desp;
    }
    std::string dir, cami;
};

// The worked packing cases as rows of one byte-RLE file with its index, as the separate reader reads them.
TEST_F(FilesImgPython, ByteRowsAndTheirIndexReadBySeparateReader)
{
    ASSERT_TRUE(imgtest::HiHaPython()) << "python3 is missing";
    Escriu(-1, {{1, 2, 3, 4, 4}, {9, 9, 9, 9, 9}, {5, 6, 7, 8, 9}, {1, 2, 1, 1, 3}}, true);
    EXPECT_EQ(imgtest::LiniesLector({"rows", cami, "-1", "5", "4"}),
              (std::vector<std::string>{"0: 1 2 3 4 4", "7: 9 9 9 9 9", "9: 5 6 7 8 9", "16: 1 2 1 1 3", "end 24"}));
    EXPECT_EQ(imgtest::LiniesLector({"index", cami}),
              (std::vector<std::string>{"block 24 kind 2 element 1 rows 0 group 0 next 0 marker 0", "offsets 0 7 9 16",
                                        "trailer 60 size 92"}));
    EXPECT_TRUE(tvtest::User().boxes.empty()) << imgtest::Caixa();
}

// Every data type, plain and packed: what the separate reader decodes is what was written.
TEST_F(FilesImgPython, EveryTypeAsTheSeparateReaderReadsIt)
{
    ASSERT_TRUE(imgtest::HiHaPython()) << "python3 is missing";
    struct Cas {
        int8_t tipus;
        std::vector<double> fila;
        std::string text;
    } casos[] = {
        {0, {1, 0, 0, 1, 1, 1, 1, 1, 1, 0, 1}, "1 0 0 1 1 1 1 1 1 0 1"},
        {1, {0, 255, 255, 255, 7, 8, 9, 0}, "0 255 255 255 7 8 9 0"},
        {-1, {0, 255, 255, 255, 7, 8, 9, 0}, "0 255 255 255 7 8 9 0"},
        {2, {-32768, 32767, 32767, -1, 0, 1}, "-32768 32767 32767 -1 0 1"},
        {-2, {-32768, 32767, 32767, -1, 0, 1}, "-32768 32767 32767 -1 0 1"},
        {3, {-2147483648.0, 2147483647.0, 5, 5, 5, 5, -6}, "-2147483648 2147483647 5 5 5 5 -6"},
        {-3, {-2147483648.0, 2147483647.0, 5, 5, 5, 5, -6}, "-2147483648 2147483647 5 5 5 5 -6"},
        {4, {2.5, -3.0, 0.0, 0.0, 1024.0, 1.25}, "2.5 -3.0 0.0 0.0 1024.0 1.25"},
        {-4, {2.5, -3.0, 0.0, 0.0, 1024.0, 1.25}, "2.5 -3.0 0.0 0.0 1024.0 1.25"},
        {5, {65535, 0, 0, 0, 3, 4, 5, 3}, "65535 0 0 0 3 4 5 3"},
        {-5, {65535, 0, 0, 0, 3, 4, 5, 3}, "65535 0 0 0 3 4 5 3"},
        {8, {1e+300, -0.5, -0.5, 7.0, 8.0, 9.0}, "1e+300 -0.5 -0.5 7.0 8.0 9.0"},
        {-8, {1e+300, -0.5, -0.5, 7.0, 8.0, 9.0}, "1e+300 -0.5 -0.5 7.0 8.0 9.0"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE((int)c.tipus);
        std::vector<std::vector<double>> files(300, c.fila);
        std::vector<int32_t> desp = Escriu(c.tipus, files, c.tipus < 0);
        std::string columnes = std::to_string(c.fila.size());
        auto linies = imgtest::LiniesLector({"rows", cami, std::to_string(c.tipus), columnes, "300",
                                             std::to_string((c.fila.size() + 7) / 8)});
        ASSERT_EQ(linies.size(), 301u) << linies[0];
        for (size_t r = 0; r < 300; r++) ASSERT_EQ(linies[r], std::to_string(desp[r]) + ": " + c.text) << r;
        EXPECT_EQ(linies[300], "end " + std::to_string(desp[300]));
        if (c.tipus < 0) {
            auto index = imgtest::LiniesLector({"index", cami});
            ASSERT_EQ(index.size(), 3u) << index[0];
            std::string offsets = "offsets";
            for (size_t r = 0; r < 300; r++) offsets += " " + std::to_string(desp[r]);
            EXPECT_EQ(index[1], offsets);
        }
    }
    EXPECT_TRUE(tvtest::User().boxes.empty()) << imgtest::Caixa();
}

// A write that the disk refuses takes back what it appended: no partial block or trailer is left, and the
// failure is reported.
TEST_F(FilesImgPython, AFailedIndexWriteLeavesTheFileAsItWas)
{
    const std::string bytes(130, 'r');
    for (rlim_t limit : {150, 180}) {
        SCOPED_TRACE(limit);
        tvtest::WriteFile(cami, bytes);
        int r = tvtest::RunUnderFileSizeLimit(limit, [&] {
            FILE *f = ObreFitxer(tvtest::W(cami).c_str(), "r+b");
            ASSERT_TRUE(f);
            int32_t desp[] = {0, 40, 90, 130};
            EXPECT_EQ(DesaIndexFilesIMG(0, f, nullptr, 3, 1, desp), 1);
            EXPECT_EQ(imgtest::Caixa(), "Write error. Disk error? Network error?");
            fclose(f);
        });
        EXPECT_EQ(r, 0);
        EXPECT_EQ(tvtest::ReadFile(cami), bytes);
    }
}

} // namespace
