// The envelope of a map file and the writing of its views, envelope rings in the ASCII vector format, and
// the symbol extents of a point layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ajuts_envfitxer.h"
#include "general/fitxer.h"
#include "geometry/vistamapa.h"
#include "vector/envanells.h"
#include "vector/envmapa.h"
#include "vector/envsimbols.h"

namespace {

using envtest::Env4;
using envtest::EsperaEnvolupant;
using envtest::kInd;
using envtest::kV4;

class EnvolupantMapa : public envtest::EnvolupantFitxer {
protected:
    void Vector(const std::string &nom, const std::string &rel, const std::string &extent)
    {
        tvtest::WriteFile(dir + "/" + nom, "x");
        Rel(rel, std::string(kV4) + "[EXTENT]\r\n" + extent);
    }
    ENVOLUPANT Mapa(const std::string &text)
    {
        Rel("m.qxm", text);
        ENVOLUPANT e;
        EXPECT_EQ(CalculaEnvolupantMapa(&e, P("m.qxm").c_str()), 0);
        ENVOLUPANT f;
        EXPECT_EQ(CalculaEnvolupantFitxer(&f, P("m.qxm").c_str()), 0);
        EXPECT_EQ(memcmp(&e, &f, sizeof e), 0) << "through the file kind";
        return e;
    }
};

TEST_F(EnvolupantMapa, GeneralViewThenLayers)
{
    Vector("v1.pnt", "v1T.rel", "MinX=10\r\nMaxX=20\r\nMinY=30\r\nMaxY=40\r\n");
    Vector("v2.arc", "v2A.rel", "MinX=-5\r\nMaxX=15\r\nMinY=35\r\nMaxY=50\r\n");
    Vector("v4.arc", "v4A.rel", "MinX=-500\r\nMaxX=500\r\nMinY=-500\r\nMaxY=500\r\n");
    tvtest::WriteFile(dir + "/r.img", "x");
    Rel("rI.rel", std::string(kV4) + "[EXTENT]\r\nMinX=100\r\nMaxX=200\r\nMinY=0\r\nMaxY=10\r\n");
    tvtest::WriteFile(dir + "/g.img", "x");
    Rel("gI.rel", std::string(kV4) + "[EXTENT]\r\nMinX=-1000\r\nMaxX=1000\r\nMinY=-1000\r\nMaxY=1000\r\n");
    const std::string capes = "[VECTOR_1]\r\nFitxer=v1.pnt\r\n[VECTOR_2]\r\nFitxer=v2.arc\r\n[VECTOR_4]\r\nFitxer=v4.arc\r\n";
    struct Cas {
        const char *que;
        std::string text;
        Env4 esperat;
    } casos[] = {
        {"whole view", "[VISTA_GENERAL]\r\nMinX=1\r\nMaxX=2\r\nMinY=3\r\nMaxY=4\r\n" + capes, {1, 2, 3, 4}},
        // VECTOR_4 is never reached: the list ends at the missing VECTOR_3.
        {"layers", capes, {-5, 20, 30, 50}},
        {"X range kept and widened", "[VISTA_GENERAL]\r\nMinX=0\r\nMaxX=18\r\n" + capes, {-5, 20, 30, 50}},
        {"a minimum without maximum is ignored", "[VISTA_GENERAL]\r\nMinX=-50\r\n" + capes, {-5, 20, 30, 50}},
        {"raster and vectors", "[RASTER_1]\r\nFitxer=r.img\r\n" + capes, {-5, 200, 0, 50}},
        {"colour composite alone", "[RASTER_RGB_1]\r\nFitxerR=r.img\r\n", {100, 200, 0, 10}},
        {"unreadable map", "", {kInd, -kInd, kInd, -kInd}},
    };
    for (const Cas &c : casos) {
        ENVOLUPANT e = Mapa(c.text);
        EsperaEnvolupant(e, c.esperat, c.que);
    }
    EXPECT_TRUE(geotest::Caixes().empty()) << geotest::DarreraCaixa();

    // Both a raster and a colour composite: the conflict is shown and the composite left out.
    ENVOLUPANT e = Mapa("[RASTER_1]\r\nFitxer=r.img\r\n[RASTER_RGB_1]\r\nFitxerR=g.img\r\n");
    EsperaEnvolupant(e, {100, 200, 0, 10}, "conflict");
    // Once for each of the two calls that Mapa makes.
    ASSERT_EQ(geotest::Caixes().size(), 2u);
    EXPECT_NE(geotest::DarreraCaixa().find("combinar una secci\xF3 RASTER_RGB_1 amb una seccio RASTER_1"),
              std::string::npos)
        << geotest::DarreraCaixa();
}

TEST_F(EnvolupantMapa, UnsizedRasterLeavesTheOtherLayersExtent)
{
    // A picture without REL and without a readable header: its maxima are the undefined value.
    tvtest::WriteFile(dir + "/foto.jpg", "no picture");
    Vector("v1.pnt", "v1T.rel", "MinX=10\r\nMaxX=20\r\nMinY=30\r\nMaxY=40\r\n");
    ENVOLUPANT e = Mapa("[RASTER_1]\r\nFitxer=foto.jpg\r\n[VECTOR_1]\r\nFitxer=v1.pnt\r\n");
    // The picture's own minima (0, from no extent) still count; its undefined maxima do not.
    EsperaEnvolupant(e, {0, 20, 0, 40}, "unsized raster");
}

TEST_F(EnvolupantMapa, ViewsAreWrittenWithFifteenDigitsAndFailuresReported)
{
    tvtest::WriteFile(dir + "/v.qxm", "[VISTA_GENERAL]\r\nMinX=7\r\n");
    const ENVOLUPANT vista{0.1, 2, -3.5, 400000};
    EXPECT_EQ(EscriuVistaMapa(&vista, nullptr, P("v.qxm").c_str()), 0);
    const std::string t = tvtest::ReadFile(dir + "/v.qxm");
    for (const char *k : {"MinX=0.100000000000000", "MaxX=2.00000000000000", "MinY=-3.50000000000000",
                          "MaxY=400000.000000000"})
        EXPECT_NE(t.find(k), std::string::npos) << k << "\n" << t;
    // The general view was not given: left as it was.
    EXPECT_NE(t.find("[VISTA_GENERAL]\r\nMinX=7\r\n"), std::string::npos) << t;
    EXPECT_TRUE(geotest::Caixes().empty()) << geotest::DarreraCaixa();

    // A map that cannot be written: reported, and the caller told.
    const std::string sense = P("no_such_folder/m.qxm");
    EXPECT_EQ(EscriuVistaMapa(&vista, &vista, sense.c_str()), 1);
    EXPECT_FALSE(geotest::Caixes().empty());
    EXPECT_NE(AccesFitxer(sense.c_str(), 0), 0);
}

// The ring files are text files: their lines end as the system's text files do (CR LF).
std::string Linies(const std::string &t)
{
    std::string r;
    for (char c : t) {
        if (c == '\n') r += '\r';
        r += c;
    }
    return r;
}

class EnvolupantAnells : public envtest::EnvolupantFitxer {
protected:
    // The documentation writer looks the reference system up in the product's tables.
    tvtest::ResWorkFolder res;
};

TEST_F(EnvolupantAnells, OneRingAndItsDocumentation)
{
    const ENVOLUPANT e{0, 10, 0, 5};
    ASSERT_EQ(EscriuEnvolupantComAnell(P("a.vec").c_str(), &e, nullptr, "", nullptr, nullptr), 0)
        << geotest::DarreraCaixa();
    EXPECT_EQ(tvtest::ReadFile(dir + "/a.vec"), Linies("ENV 5\n0.000000 0.000000\n0.000000 5.000000\n10.000000 5.000000\n"
                                                       "10.000000 0.000000\n0.000000 0.000000\n0 0\n"));
    const std::string d = tvtest::ReadFile(dir + "/a.dvc");
    for (const char *k : {"id type     : string", "file type   : ascii", "object type : polygon",
                          "ref. system : plane", "ref. units  : pixels", "max. X      : 10", "max. Y      : 5",
                          "pos'n error : unknown", "resolution  : unknown"})
        EXPECT_NE(d.find(k), std::string::npos) << k << "\n" << d;
    EXPECT_TRUE(geotest::Caixes().empty()) << geotest::DarreraCaixa();
}

TEST_F(EnvolupantAnells, RingsOfAListNameEachFileQuotedWhenItHasBlanks)
{
    tvtest::WriteFile(dir + "/t1.img", "x");
    Rel("t1I.rel", std::string(kV4) + "[EXTENT]\r\nMinX=1\r\nMaxX=2\r\nMinY=3\r\nMaxY=4\r\n");
    tvtest::WriteFile(dir + "/dos mots.img", "x");
    Rel("dos motsI.rel", std::string(kV4) + "[EXTENT]\r\nMinX=-1\r\nMaxX=0\r\nMinY=0\r\nMaxY=1\r\n");
    tvtest::WriteFile(dir + "/tiles.txt", "t1.img\r\n\"dos mots.img\"\r\n");
    ASSERT_EQ(EscriuAnellsLlistaFitxers(P("tiles.txt").c_str()), 0) << geotest::DarreraCaixa();
    EXPECT_EQ(tvtest::ReadFile(dir + "/tiles_list.vec"),
              Linies(P("t1.img") + " 5\n1.000000 3.000000\n2.000000 3.000000\n2.000000 4.000000\n1.000000 4.000000\n"
                            "1.000000 3.000000\n\"" +
                  P("dos mots.img") +
                  "\" 5\n-1.000000 0.000000\n0.000000 0.000000\n0.000000 1.000000\n-1.000000 1.000000\n"
                  "-1.000000 0.000000\n0 0\n"));
    const std::string d = tvtest::ReadFile(dir + "/tiles_list.dvc");
    for (const char *k : {"min. X      : -1", "max. X      : 2", "min. Y      : 0", "max. Y      : 4"})
        EXPECT_NE(d.find(k), std::string::npos) << k << "\n" << d;
    EXPECT_TRUE(geotest::Caixes().empty()) << geotest::DarreraCaixa();
}

// A 24-bit BMP of the given size, all black.
std::string Bmp(int amplada, int alcada)
{
    const int fila = (amplada * 3 + 3) / 4 * 4, dades = fila * alcada;
    std::string b(54 + dades, '\0');
    auto u32 = [&](size_t o, uint32_t v) {
        for (int i = 0; i < 4; i++) b[o + i] = char(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    u32(2, 54 + dades);
    u32(10, 54);
    u32(14, 40);
    u32(18, amplada);
    u32(22, alcada);
    b[26] = 1;
    b[28] = 24;
    u32(34, dades);
    return b;
}

// A point file of the given points.
std::string Pnt(const std::vector<std::pair<double, double>> &punts)
{
    std::string b(48, '\0');
    memcpy(&b[0], "PNT 1.1", 7);
    const uint32_t n = (uint32_t)punts.size();
    for (int i = 0; i < 4; i++) b[40 + i] = char(n >> (8 * i));
    for (const auto &p : punts) {
        for (double v : {p.first, p.second}) {
            uint64_t u;
            memcpy(&u, &v, 8);
            for (int i = 0; i < 8; i++) b += char(u >> (8 * i));
        }
    }
    return b;
}

TEST_F(EnvolupantAnells, OneSymbolForEveryPoint)
{
    tvtest::WriteFile(dir + "/simbols/s.bmp", Bmp(32, 16));
    tvtest::WriteFile(dir + "/p.pnt", Pnt({{100, 200}, {0, 0}}));
    // A relative name in quotes, with blanks around it.
    Rel("pT.rel", std::string(kV4) + "[COLOR_TEXT]\r\nFitxerSimbol= \"simbols\\s.bmp\" \r\n");
    char **noms = nullptr;
    uint32_t n = 0;
    ENVOLUPANT *e = CalculaEnvolupantsSimbolsPunts(P("p.pnt").c_str(), &noms, &n, 2, 3);
    ASSERT_NE(e, nullptr) << geotest::DarreraCaixa();
    ASSERT_EQ(n, 2u);
    EsperaEnvolupant(e[0], {68, 132, 176, 224}, "point 0");
    EsperaEnvolupant(e[1], {-32, 32, -24, 24}, "point 1");
    EXPECT_EQ(std::string(noms[0]), P("simbols/s.bmp"));
    EXPECT_EQ(std::string(noms[1]), std::string(noms[0]));
    free(e);
    free(noms[0]);
    free(noms);

    // No symbol named: message 128 with the point file.
    Rel("pT.rel", std::string(kV4) + "[COLOR_TEXT]\r\nFitxerSimbol=\"  \"\r\n");
    geotest::IniciaCaixes();
    EXPECT_EQ(CalculaEnvolupantsSimbolsPunts(P("p.pnt").c_str(), &noms, &n, 2, 3), nullptr);
    EXPECT_EQ(noms, nullptr);
    EXPECT_NE(geotest::DarreraCaixa().find("Wrong file format found in " + P("p.pnt")), std::string::npos)
        << geotest::DarreraCaixa();

    // A header that claims more points than the file holds is refused before anything is sized by it.
    std::string corta = Pnt({{1, 2}});
    corta[40] = char(200);
    tvtest::WriteFile(dir + "/p.pnt", corta);
    Rel("pT.rel", std::string(kV4) + "[COLOR_TEXT]\r\nFitxerSimbol=simbols\\s.bmp\r\n");
    EXPECT_EQ(CalculaEnvolupantsSimbolsPunts(P("p.pnt").c_str(), &noms, &n, 2, 3), nullptr);
}

} // namespace
