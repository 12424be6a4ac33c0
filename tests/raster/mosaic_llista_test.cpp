// The mosaic's list of inputs: the plain lines of a list file, or the names and envelopes of its envelope
// index, which is read only when current, or also built when missing or stale.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "general/datfitx.h"
#include "general/ini.h"
#include "raster/mosaic2.h"
#include "vector/envllista.h"
#include "testenv.h"

namespace mosaic_llista_prova {
namespace {

struct EnvLlista {
    double MinX, MaxX, MinY, MaxY;
};

class LlistaEntradesMosaic : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::OpenMessageTables();
        tvtest::ResetUser();
        dir = tvtest::NewFolder("mosaic_llista");
    }
    std::string P(const std::string &nom) const { return tvtest::W(dir + "/" + nom); }
    // A raster t<i>.img whose REL gives its envelope (forgotten by the profile cache, so that a rewrite is read).
    void Raster(int i, const EnvLlista &e)
    {
        const std::string b = "t" + std::to_string(i);
        tvtest::WriteFile(dir + "/" + b + ".img", "x");
        char text[512];
        snprintf(text, sizeof text,
                 "[VERSIO]\r\nVersMetaDades=4\r\n[EXTENT]\r\nMinX=%.17g\r\nMaxX=%.17g\r\nMinY=%.17g\r\nMaxY=%.17g\r\n",
                 e.MinX, e.MaxX, e.MinY, e.MaxY);
        tvtest::WriteFile(dir + "/" + b + "I.rel", text);
        OblidaFitxerINI(P(b + "I.rel").c_str());
    }
    std::string dir;
};

struct ResultatLlista {
    char **noms = nullptr;
    uint32_t n = 0;
    ENVOLUPANT *env = nullptr;
    int r = -1;
    ~ResultatLlista() { Buida(); }
    void Buida()
    {
        if (r >= 0) AlliberaLlistaEntradesMosaic(noms, n, env, r);
        noms = nullptr;
        env = nullptr;
        n = 0;
        r = -1;
    }
    void Llegeix(const std::string &fitxer, bool amb_envolupants, int construeix)
    {
        Buida();
        r = LlegeixLlistaEntradesMosaic(&noms, &n, fitxer.c_str(), amb_envolupants ? &env : nullptr, nullptr,
                                        construeix, 1, 1);
    }
};

void EsperaEnvLlista(const ENVOLUPANT &e, const EnvLlista &x, const std::string &cas)
{
    EXPECT_EQ(e.MinX, x.MinX) << cas;
    EXPECT_EQ(e.MaxX, x.MaxX) << cas;
    EXPECT_EQ(e.MinY, x.MinY) << cas;
    EXPECT_EQ(e.MaxY, x.MaxY) << cas;
}

// Without envelopes asked for, or without a current index when it may not be built, the list is its
// non-blank lines as written; an unreadable list gives an empty one after message 128.
TEST_F(LlistaEntradesMosaic, PlainLinesWhenNoIndexIsUsed)
{
    tvtest::WriteFile(dir + "/l.txt", "  t0.img \r\n\r\n \t\r\nt1.img\r\n");
    ResultatLlista r;
    for (bool amb : {false, true}) {
        r.Llegeix(P("l.txt"), amb, 0);
        EXPECT_EQ(r.r, 0) << amb;
        ASSERT_EQ(r.n, 2u) << amb;
        EXPECT_STREQ(r.noms[0], "t0.img");
        EXPECT_STREQ(r.noms[1], "t1.img");
        EXPECT_EQ(r.env, nullptr);
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/l.tx{")) << "reading only never writes the index";
    EXPECT_TRUE(tvtest::User().boxes.empty());

    r.Llegeix(P("absent.txt"), true, 0);
    EXPECT_EQ(r.r, 0);
    EXPECT_EQ(r.n, 0u);
    EXPECT_EQ(r.noms, nullptr);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("Wrong file format found in"), std::string::npos)
        << tvtest::User().boxes[0].text;
}

// With the index allowed to be built, a list gets its index and the envelopes come from it; an index made
// stale by a later change of the list (a minute or more) is not read, and is rebuilt with what the listed
// files say now.
TEST_F(LlistaEntradesMosaic, IndexBuiltAndAStaleOneRebuilt)
{
    Raster(0, {10, 20, 5, 8});
    Raster(1, {0, 4, 1, 3});
    tvtest::WriteFile(dir + "/m.txt", "t0.img\r\nt1.img\r\n");
    ASSERT_EQ(PosaDataModificacioFitxer(P("m.txt").c_str(), 2024, 3, 1, 12, 0, 0), 0);

    ResultatLlista r;
    r.Llegeix(P("m.txt"), true, 1);
    ASSERT_EQ(r.r, 1);
    ASSERT_EQ(r.n, 2u);
    ASSERT_NE(r.env, nullptr);
    EXPECT_EQ(std::string(r.noms[0]), P("t0.img"));
    EXPECT_EQ(std::string(r.noms[1]), P("t1.img"));
    EsperaEnvLlista(r.env[0], {10, 20, 5, 8}, "t0 built");
    EsperaEnvLlista(r.env[1], {0, 4, 1, 3}, "t1 built");
    ASSERT_TRUE(std::filesystem::exists(dir + "/m.tx{"));
    EXPECT_EQ(DiferenciaDatesFitxersExacta(P("m.txt").c_str(), P("m.tx{").c_str()), 0);

    // Current: read without building, and a changed data file does not show through it.
    Raster(1, {0, 40, 1, 30});
    r.Llegeix(P("m.txt"), true, 0);
    ASSERT_EQ(r.r, 1);
    ASSERT_EQ(r.n, 2u);
    EsperaEnvLlista(r.env[1], {0, 4, 1, 3}, "t1 from the current index");

    // The list touched a minute later: the stale index is not read, and when it may be built it is rebuilt.
    ASSERT_EQ(PosaDataModificacioFitxer(P("m.txt").c_str(), 2024, 3, 1, 12, 1, 0), 0);
    r.Llegeix(P("m.txt"), true, 0);
    EXPECT_EQ(r.r, 0);
    EXPECT_EQ(r.env, nullptr);
    ASSERT_EQ(r.n, 2u);
    EXPECT_STREQ(r.noms[1], "t1.img");
    r.Llegeix(P("m.txt"), true, 1);
    ASSERT_EQ(r.r, 1);
    ASSERT_EQ(r.n, 2u);
    EsperaEnvLlista(r.env[0], {10, 20, 5, 8}, "t0 rebuilt");
    EsperaEnvLlista(r.env[1], {0, 40, 1, 30}, "t1 rebuilt");
    EXPECT_EQ(DiferenciaDatesFitxersExacta(P("m.txt").c_str(), P("m.tx{").c_str()), 0);
    // And the rebuilt index is current again.
    r.Llegeix(P("m.txt"), true, 0);
    ASSERT_EQ(r.r, 1);
    EsperaEnvLlista(r.env[1], {0, 40, 1, 30}, "t1 from the rebuilt index");
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

} // namespace
} // namespace mosaic_llista_prova
