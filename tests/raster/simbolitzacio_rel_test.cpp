// The palette reference and the symbolisation sections copied between RELs of different folders: the
// values written are the paths of the files from the destination's folder, checked as literal texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "general/ini.h"
#include "metadata/escriumd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "raster/simbolitzacio_rel.h"
#include "img_util.h"

namespace simbolitzacio_rel_prova {
namespace {

namespace fs = std::filesystem;

// Folders a (the source) and b (the destination) are siblings, so a file beside a layer in a can
// only be named from b by climbing first: pal\x.p25 becomes ..\a\pal\x.p25. The tests write RELs
// into them, copy from a to b and read the result back key by key with Clau.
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
    // The default "(cap)" comes back when the section or the key is missing, so a test can tell an
    // absent key from an empty one and can assert that something was not copied.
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
    // A relative path is rewritten from the other folder, blanks around the value do not reach the
    // result, and a word in angle brackets is no path and passes unchanged.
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
        // k advances only here, after the source's name has used it, so both files of a case share
        // a number: capa0I.rel with copia0I.rel, then capa1I.rel with copia1I.rel.
        const std::string desti = dir + "/b/copia" + std::to_string(k++) + "I.rel";
        tvtest::WriteFile(origen, std::string("[COLOR_TEXT]\r\nColor_Paleta=") + c.valor + "\r\n");
        // The destination starts with an unrelated section, read again after the copy to show that
        // the rest of the REL is kept.
        tvtest::WriteFile(desti, "[ALTRE]\r\nx=1\r\n");
        ASSERT_EQ(CopiaPaletaRel(tvtest::W(desti).c_str(), tvtest::W(origen).c_str()), 0);
        EXPECT_EQ(Clau(desti, "COLOR_TEXT", "Color_Paleta"), c.esperat);
        // The source has no version keys, so 4 and 10 are written by the copy itself and not
        // carried over.
        EXPECT_EQ(Clau(desti, "COLOR_TEXT", "Simb_Vers"), "4");
        EXPECT_EQ(Clau(desti, "COLOR_TEXT", "Simb_SubVers"), "10");
        EXPECT_EQ(Clau(desti, "ALTRE", "x"), "1");
    }
    EXPECT_TRUE(tvtest::User().boxes.empty()) << imgtest::Caixa();
}

TEST_F(SimbolitzacioREL, SectionsAndTheSeriesLinkAreCopied)
{
    // The layer's own REL has no VISU_LLEGENDA, so a title found in the copy can only have come
    // from this file.
    tvtest::WriteFile(dir + "/a/serie.rel", "[VISU_LLEGENDA]\r\nTitol=de la serie\r\n");
    // Of the two aggregation sections only the second is marked EsRelDeSerie=1. That one must be
    // copied, and its file is where the legend is looked for.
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
    // The section keeps its number 2 in the destination even though number 1 is not copied; it is
    // not renumbered to fill the gap.
    EXPECT_EQ(Clau(desti, "IDENTIFICATION:AGGREGATION_INFO2", "associationType"), "003");
    EXPECT_EQ(Clau(desti, "IDENTIFICATION:AGGREGATION_INFO2", "EsRelDeSerie"), "1");
    EXPECT_EQ(Clau(desti, "IDENTIFICATION:AGGREGATION_INFO1", "associationType"), "(cap)");
    // The series' legend, through the link.
    EXPECT_EQ(Clau(desti, "VISU_LLEGENDA", "Titol"), "de la serie");
    // Moving takes the sections from the source.
    tvtest::WriteFile(dir + "/b/movidaI.rel", "[ALTRE]\r\nx=1\r\n");
    // The third and fourth arguments are now 1 where the plain copy had 0. This call must come
    // after the checks of the copy, because it removes the palette section from capaI.rel.
    ASSERT_EQ(CopiaSimbolitzacioRel(tvtest::W(dir + "/b/movidaI.rel").c_str(), tvtest::W(dir + "/a/capaI.rel").c_str(), 1,
                                    1, 0),
              0);
    EXPECT_EQ(Clau(dir + "/b/movidaI.rel", "COLOR_TEXT", "Color_Paleta"), "..\\a\\pal\\x.p25");
    EXPECT_EQ(Clau(dir + "/b/movidaI.rel", "VISU_LLEGENDA", "Titol"), "(cap)"); // the link is kept, not followed
    EXPECT_EQ(Clau(dir + "/a/capaI.rel", "COLOR_TEXT", "Color_Paleta"), "(cap)");
}

// The links form a ring, s1 to s2 and back to s1. The expected title shows the order: s1 writes
// "u", s2 then overwrites it with "dos", and the walk stops there. A second pass through s1 would
// leave "u" again.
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

// A layer of bands a, b and c in dir/a (its REL named after the first band's file), or of one band d in dir/b.
void FesCapa(const std::string &carpeta, const std::vector<std::string> &fitxers)
{
    // The ASSERT macros leave a function with a plain return, so this helper has to stay void to
    // be able to use them.
    METADADES_CAPA *md = CreaMetadadesRaster(2, nullptr, "m", uint32_t(fitxers.size()),
                                             tvtest::W(carpeta + "/" + fitxers[0]).c_str(), 4, 2, 1, 1, nullptr);
    ASSERT_NE(md, nullptr);
    BD_GENERICA *bd = static_cast<BD_GENERICA *>(md->taula.descriptor);
    for (size_t i = 0; i < fitxers.size(); i++) {
        // The band owns its file name as heap memory, so the old text is freed before a strdup
        // copy takes its place. A pointer to the temporary string would dangle after the
        // statement.
        free(bd->banda[i].NomFitxer);
        bd->banda[i].NomFitxer = strdup(tvtest::W(carpeta + "/" + fitxers[i]).c_str());
        bd->banda[i].canal = 0;
        // Eight bytes fill the 4 × 2 cells, one byte each, that the layer is created with.
        tvtest::WriteFile(carpeta + "/" + fitxers[i], "12345678");
    }
    // Written only after every band has its file name, so that the REL holds them. The REL takes
    // its name from the first file: a.img gives aI.rel, which the tests then open.
    ASSERT_EQ(EscriuMetadades(tvtest::W(carpeta + "/" + fitxers[0]).c_str(), md, 0), 0) << imgtest::Caixa();
    AlliberaMetadades(md);
}

TEST_F(SimbolitzacioREL, PerBandSectionsOfTheSourcesBand)
{
    FesCapa(dir + "/a", {"a.img", "b.img", "c.img"});
    FesCapa(dir + "/b", {"d.img"});
    const std::string origen = tvtest::W(dir + "/a/aI.rel"), desti = tvtest::W(dir + "/b/dI.rel");
    // The band of a.img, and another band.
    char clau_a[64] = "", clau_b[64] = "";
    // The list holds the band names separated by commas, in band order. These names are the
    // suffixes of the per-band sections, as in COLOR_TEXT:name.
    LlegeixCadenaINI("ATTRIBUTE_DATA", "IndexsNomsCamps", "", clau_a, sizeof clau_a, origen.c_str());
    const std::string claus = clau_a;
    // Without a comma, npos + 1 wraps to 0 and the remainder below would be the whole list again,
    // making the second band the same as the first.
    ASSERT_NE(claus.find(','), std::string::npos) << "bands of the source: " << claus;
    const std::string banda_a = claus.substr(0, claus.find(',')), resta = claus.substr(claus.find(',') + 1);
    // The second name ends at the next comma or, if there is none, at the end of the text, since
    // substr accepts npos as a length. From "p,q,r" the two names are "p" and "q".
    snprintf(clau_b, sizeof clau_b, "%s", resta.substr(0, resta.find(',')).c_str());
    const std::string banda_b = clau_b;
    EscriuCadenaINI(("COLOR_TEXT:" + banda_a).c_str(), "Color_Paleta", "pal\\x.p25", origen.c_str());
    EscriuCadenaINI(("VISU_LLEGENDA:" + banda_a).c_str(), "Titol", "de la banda a", origen.c_str());
    EscriuCadenaINI(("COLOR_TEXT:" + banda_b).c_str(), "Color_Paleta", "pal\\b.p25", origen.c_str());
    // In the Windows profile calls a null section, key and value flush the cached file; here the
    // call closes the edits before the copy reads the source.
    EscriuCadenaINI(nullptr, nullptr, nullptr, origen.c_str());

    // Data files of a band of several and of a one-band layer: the source band's sections become the
    // destination's own, their files from the destination's folder.
    ASSERT_EQ(CopiaSimbolitzacioRel(tvtest::W(dir + "/b/d.img").c_str(), tvtest::W(dir + "/a/a.img").c_str(), 0, 0, 1), 0);
    EXPECT_EQ(Clau(dir + "/b/dI.rel", "COLOR_TEXT", "Color_Paleta"), "..\\a\\pal\\x.p25");
    EXPECT_EQ(Clau(dir + "/b/dI.rel", "VISU_LLEGENDA", "Titol"), "de la banda a");
    // The suffix is dropped on the way, and neither the source band's suffixed section nor that of
    // the other band may appear in the destination.
    EXPECT_EQ(Clau(dir + "/b/dI.rel", ("COLOR_TEXT:" + banda_a).c_str(), "Color_Paleta"), "(cap)");
    EXPECT_EQ(Clau(dir + "/b/dI.rel", ("COLOR_TEXT:" + banda_b).c_str(), "Color_Paleta"), "(cap)");

    // RELs named as such: every band's sections under their own names.
    FesCapa(dir + "/b", {"e.img"});
    // The last argument is 1 as before; only the names differ, RELs in place of data files, and
    // that alone switches from one band's sections to those of all bands. The new layer e.img
    // keeps the earlier results out of the checks.
    ASSERT_EQ(CopiaSimbolitzacioRel(tvtest::W(dir + "/b/eI.rel").c_str(), origen.c_str(), 0, 0, 1), 0);
    EXPECT_EQ(Clau(dir + "/b/eI.rel", ("COLOR_TEXT:" + banda_a).c_str(), "Color_Paleta"), "..\\a\\pal\\x.p25");
    EXPECT_EQ(Clau(dir + "/b/eI.rel", ("VISU_LLEGENDA:" + banda_a).c_str(), "Titol"), "de la banda a");
    EXPECT_EQ(Clau(dir + "/b/eI.rel", ("COLOR_TEXT:" + banda_b).c_str(), "Color_Paleta"), "..\\a\\pal\\b.p25");
    // No band is singled out in this form, so none of the suffixed sections may turn into the
    // layer's general one.
    EXPECT_EQ(Clau(dir + "/b/eI.rel", "COLOR_TEXT", "Color_Paleta"), "(cap)");
    // Without the flag no band section goes.
    FesCapa(dir + "/b", {"f.img"});
    // The source still has its band sections, because the earlier calls copied and did not move,
    // so their absence here is due to the last argument being 0.
    ASSERT_EQ(CopiaSimbolitzacioRel(tvtest::W(dir + "/b/fI.rel").c_str(), origen.c_str(), 0, 0, 0), 0);
    EXPECT_EQ(Clau(dir + "/b/fI.rel", ("COLOR_TEXT:" + banda_a).c_str(), "Color_Paleta"), "(cap)");
}

} // namespace
} // namespace simbolitzacio_rel_prova
