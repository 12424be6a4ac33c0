// The palette reference and the symbolisation sections copied between RELs of different folders: the
// values written are the paths of the files from the destination's folder, checked as literal texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "general/ini.h"
#include "raster/simbolitzacio_rel.h"
#include "img_util.h"

namespace simbolitzacio_rel_prova {
namespace {

namespace fs = std::filesystem;

class SimbolitzacioREL : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("simb_rel");
        fs::create_directories(dir + "/a/pal");
        fs::create_directories(dir + "/b");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Clau(const std::string &rel, const char *seccio, const char *clau)
    {
        char valor[512] = "";
        LlegeixCadenaINI(seccio, clau, "(cap)", valor, sizeof valor, tvtest::W(rel).c_str());
        return valor;
    }
    std::string dir;
};

TEST_F(SimbolitzacioREL, PaletteReferenceFromTheDestinationsFolder)
{
    struct Cas {
        const char *valor, *esperat;
    } casos[] = {
        {"pal\\x.p25", "..\\a\\pal\\x.p25"},
        {"  pal\\x.p25  ", "..\\a\\pal\\x.p25"},
        {"<Automatic>", "<Automatic>"},
    };
    int k = 0;
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.valor);
        // Files of their own for each case: the profile cache keeps what it read.
        const std::string origen = dir + "/a/capa" + std::to_string(k) + "I.rel";
        const std::string desti = dir + "/b/copia" + std::to_string(k++) + "I.rel";
        tvtest::WriteFile(origen, std::string("[COLOR_TEXT]\r\nColor_Paleta=") + c.valor + "\r\n");
        tvtest::WriteFile(desti, "[ALTRE]\r\nx=1\r\n");
        ASSERT_EQ(CopiaPaletaRel(tvtest::W(desti).c_str(), tvtest::W(origen).c_str()), 0);
        EXPECT_EQ(Clau(desti, "COLOR_TEXT", "Color_Paleta"), c.esperat);
        EXPECT_EQ(Clau(desti, "COLOR_TEXT", "Simb_Vers"), "4");
        EXPECT_EQ(Clau(desti, "COLOR_TEXT", "Simb_SubVers"), "10");
        EXPECT_EQ(Clau(desti, "ALTRE", "x"), "1");
    }
    EXPECT_TRUE(tvtest::User().boxes.empty()) << imgtest::Caixa();
}

TEST_F(SimbolitzacioREL, SectionsAndTheSeriesLinkAreCopied)
{
    tvtest::WriteFile(dir + "/a/serie.rel", "[VISU_LLEGENDA]\r\nTitol=de la serie\r\n");
    tvtest::WriteFile(dir + "/a/capaI.rel",
                      "[COLOR_TEXT]\r\nColor_Paleta=pal\\x.p25\r\n"
                      "[IDENTIFICATION:AGGREGATION_INFO1]\r\nassociationType=002\r\n"
                      "[IDENTIFICATION:AGGREGATION_INFO2]\r\nassociationType=003\r\nEsRelDeSerie=1\r\n"
                      "aggregateDatasetIdentifierFile=serie.rel\r\n");
    tvtest::WriteFile(dir + "/b/copiaI.rel", "[ALTRE]\r\nx=1\r\n");
    ASSERT_EQ(CopiaSimbolitzacioRel(tvtest::W(dir + "/b/copiaI.rel").c_str(), tvtest::W(dir + "/a/capaI.rel").c_str(), 0,
                                    0, 0),
              0);
    const std::string desti = dir + "/b/copiaI.rel";
    EXPECT_EQ(Clau(desti, "COLOR_TEXT", "Color_Paleta"), "..\\a\\pal\\x.p25");
    EXPECT_EQ(Clau(desti, "IDENTIFICATION:AGGREGATION_INFO2", "associationType"), "003");
    EXPECT_EQ(Clau(desti, "IDENTIFICATION:AGGREGATION_INFO2", "EsRelDeSerie"), "1");
    EXPECT_EQ(Clau(desti, "IDENTIFICATION:AGGREGATION_INFO1", "associationType"), "(cap)");
    // The series' legend, through the link.
    EXPECT_EQ(Clau(desti, "VISU_LLEGENDA", "Titol"), "de la serie");
    // Moving takes the sections from the source.
    tvtest::WriteFile(dir + "/b/movidaI.rel", "[ALTRE]\r\nx=1\r\n");
    ASSERT_EQ(CopiaSimbolitzacioRel(tvtest::W(dir + "/b/movidaI.rel").c_str(), tvtest::W(dir + "/a/capaI.rel").c_str(), 1,
                                    1, 0),
              0);
    EXPECT_EQ(Clau(dir + "/b/movidaI.rel", "COLOR_TEXT", "Color_Paleta"), "..\\a\\pal\\x.p25");
    EXPECT_EQ(Clau(dir + "/b/movidaI.rel", "VISU_LLEGENDA", "Titol"), "(cap)"); // the link is kept, not followed
    EXPECT_EQ(Clau(dir + "/a/capaI.rel", "COLOR_TEXT", "Color_Paleta"), "(cap)");
}

TEST_F(SimbolitzacioREL, ASeriesThatNamesItselfEnds)
{
    // Two series that name each other: each is copied once.
    tvtest::WriteFile(dir + "/a/s1.rel",
                      "[VISU_LLEGENDA]\r\nTitol=u\r\n[IDENTIFICATION:AGGREGATION_INFO1]\r\nassociationType=003\r\n"
                      "EsRelDeSerie=1\r\naggregateDatasetIdentifierFile=s2.rel\r\n");
    tvtest::WriteFile(dir + "/a/s2.rel",
                      "[VISU_LLEGENDA]\r\nTitol=dos\r\n[IDENTIFICATION:AGGREGATION_INFO1]\r\nassociationType=003\r\n"
                      "EsRelDeSerie=1\r\naggregateDatasetIdentifierFile=s1.rel\r\n");
    tvtest::WriteFile(dir + "/b/copiaI.rel", "[ALTRE]\r\nx=1\r\n");
    ASSERT_EQ(CopiaSimbolitzacioRel(tvtest::W(dir + "/b/copiaI.rel").c_str(), tvtest::W(dir + "/a/s1.rel").c_str(), 0, 0, 0),
              0);
    EXPECT_EQ(Clau(dir + "/b/copiaI.rel", "VISU_LLEGENDA", "Titol"), "dos");
}

} // namespace
} // namespace simbolitzacio_rel_prova
