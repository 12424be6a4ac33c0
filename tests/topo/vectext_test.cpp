// Joining two line features of a vector text file, against hand-worked files: the joined feature at the
// first one's place, the second gone, the lines turned as their ends ask; lines that do not meet leave the
// file as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "general/nombtext.h"
#include "testenv.h"
#include "topo/vectext.h"

namespace {

// Offset of the header line of the n-th feature (from 0) of a text.
uint32_t OffsetElementVec(const std::string &t, int n)
{
    size_t pos = 0;
    for (int k = 0; k < n; k++) {
        const int v = atoi(t.c_str() + t.find(' ', pos) + 1);
        for (int i = 0; i <= v; i++) pos = t.find('\n', pos) + 1;
    }
    return uint32_t(pos);
}

class LiniesVec : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        dir = tvtest::NewFolder("vectext");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Caixes()
    {
        std::string s;
        for (auto &b : tvtest::User().boxes) s += b.text + ";";
        return s;
    }
    std::string dir;
};

} // namespace

TEST_F(LiniesVec, JoinedLinesTakeTheFirstOnesPlace)
{
    const std::string c = "7 2\n5 5\n6 6\n";
    const struct {
        const char *nom;
        std::string text;
        int primer, segon;
        int resultat;
        std::string esperat;
    } casos[] = {
        {"A-B then B-C", "1 2\n0 0\n1 0\n2 2\n1 0\n2 0\n" + c + "0 0\n", 0, 1, 0, "1 3\n0.0 0.0\n1.0 0.0\n2.0 0.0\n" + c + "0 0\n"},
        {"ends meet: the second turned", "1 2\n0 0\n1 0\n2 2\n2 0\n1 0\n" + c + "0 0\n", 0, 1, 0, "1 3\n0.0 0.0\n1.0 0.0\n2.0 0.0\n" + c + "0 0\n"},
        {"starts meet: the first turned", "1 2\n1 0\n0 0\n2 2\n1 0\n2 0\n" + c + "0 0\n", 0, 1, 0, "1 3\n0.0 0.0\n1.0 0.0\n2.0 0.0\n" + c + "0 0\n"},
        {"start meets end: both turned", "1 2\n1 0\n0 0\n2 2\n2 0\n1 0\n" + c + "0 0\n", 0, 1, 0, "1 3\n0.0 0.0\n1.0 0.0\n2.0 0.0\n" + c + "0 0\n"},
        // The first (B-C) starts where the second (A-B) ends: both turned, C-B-A.
        {"second before first", c + "1 2\n0 0\n1 0\n2 2\n1 0\n2 0\n0 0\n", 2, 1, 0, c + "2 3\n2.0 0.0\n1.0 0.0\n0.0 0.0\n0 0\n"},
        {"ends 0.5e-5 apart meet", "1 2\n0 0\n1 0\n2 2\n1.000005 0\n2 0\n0 0\n", 0, 1, 0, "1 3\n0.0 0.0\n1.0 0.0\n2.0 0.0\n0 0\n"},
        {"ends 1e-5 apart do not", "1 2\n0 0\n1 0\n2 2\n1.00001 0\n2 0\n0 0\n", 0, 1, 1, "1 2\n0 0\n1 0\n2 2\n1.00001 0\n2 0\n0 0\n"},
        {"Z kept, NODATA kept", "1 2\n0 0 5\n1 0 NODATA\n2 2\n1 0 NODATA\n2 0 7\n0 0\n", 0, 1, 0,
         "1 3\n0.0 0.0 5.0\n1.0 0.0 NODATA\n2.0 0.0 7.0\n0 0\n"},
    };
    for (const auto &k : casos) {
        SCOPED_TRACE(k.nom);
        const std::string f = dir + "/l.vec";
        tvtest::WriteFile(f, k.text);
        LINIA_VEC_UNIDA u{};
        EXPECT_EQ(UneixLiniesVec(f.c_str(), OffsetElementVec(k.text, k.primer), OffsetElementVec(k.text, k.segon), -1, -1, -1, 1,
                                 "\n", &u, nullptr),
                  k.resultat);
        EXPECT_EQ(tvtest::ReadFile(f), k.esperat);
        if (k.resultat == 0) {
            ASSERT_EQ(u.NVertexs, 3u);
            const size_t l = k.esperat.find(" 3\n") + 3;
            EXPECT_EQ(u.Vertexs[0].x, atof(k.esperat.c_str() + l));
            EXPECT_EQ(u.Vertexs[1].x, 1);
        }
        free(u.Vertexs);
    }
}

TEST_F(LiniesVec, SignificantDigitsWhenNoDecimalsAreGiven)
{
    const std::string f = dir + "/d.vec";
    const std::string text = "1 2\n0.5 0.25\n1.126 0\n2 2\n1.126 0\n2.5 3\n0 0\n";
    tvtest::WriteFile(f, text);
    // Three significant digits for X, two for Y, by the library's writer of significant digits.
    ASSERT_EQ(UneixLiniesVecFitxer(f.c_str(), 0, OffsetElementVec(text, 1), 3, 2, 0, -1, "\r\n", nullptr), 0) << Caixes();
    auto X = [](int d, double v) {
        char b[64];
        RealACadenaXifresSignificatives(b, d, v);
        return std::string(b);
    };
    EXPECT_EQ(tvtest::ReadFile(f), "1 3\r\n" + X(3, 0.5) + " " + X(2, 0.25) + "\r\n" + X(3, 1.126) + " " + X(2, 0) + "\r\n" + X(3, 2.5) +
                                       " " + X(2, 3) + "\r\n0 0\n");
    EXPECT_EQ(X(3, 1.126), "1.13");
}

TEST_F(LiniesVec, RefusedRequestsLeaveTheFileWhole)
{
    const std::string text = "1 2\n0 0\n1 0\n2 2\n1 0\n2 0\n0 0\n";
    const std::string f = dir + "/r.vec";
    tvtest::WriteFile(f, text);
    // One feature with itself: a failure, said in a message.
    EXPECT_EQ(UneixLiniesVecFitxer(f.c_str(), 0, 0, -1, -1, -1, 2, "\n", nullptr), UNEIX_LINIES_VEC_ERROR);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);
    // An offset that is not a feature's header.
    tvtest::ResetUser();
    EXPECT_EQ(UneixLiniesVecFitxer(f.c_str(), 0, 4, -1, -1, -1, 2, "\n", nullptr), UNEIX_LINIES_VEC_ERROR);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);
    // Another extension.
    tvtest::ResetUser();
    const std::string g = dir + "/r.txt";
    tvtest::WriteFile(g, text);
    EXPECT_EQ(UneixLiniesVecFitxer(g.c_str(), 0, 16, -1, -1, -1, 2, "\n", nullptr), UNEIX_LINIES_VEC_ERROR);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::ReadFile(f), text);
    EXPECT_EQ(tvtest::ReadFile(g), text);
}
