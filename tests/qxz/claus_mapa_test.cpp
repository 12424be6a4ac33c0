// File keys of maps re-based when a map moves to another folder, symbolisation keys read through their
// fallbacks, one-layer raster maps, and field numbers of symbolisation keys following a reordered table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "general/ini.h"
#include "qxz/claus_mapa.h"

#include "testenv.h"

namespace {

// The default text tells a missing key from one that is present but empty.
std::string ValorClauMapa(const std::string &seccio, const std::string &clau, const std::string &fitxer)
{
    char valor[512];
    LlegeixCadenaINI(seccio.c_str(), clau.c_str(), "(absent)", valor, sizeof valor, tvtest::W(fitxer).c_str());
    return valor;
}

// A dBASE III table with character fields of these names and no records.
std::string TaulaDBFClaus(const std::vector<std::string> &camps)
{
    // Bytes that are not set below stay zero, among them the record count. Four fields give a
    // header of 32 + 4 * 32 + 1 = 161 bytes and records of 1 + 4 * 10 = 41 bytes.
    std::string s(32, '\0');
    s[0] = 0x03;
    s[1] = 124, s[2] = 1, s[3] = 1;
    // The extra byte of the header is the 0x0D that closes the field list; the extra byte of a
    // record is its deletion mark.
    uint16_t capcalera = uint16_t(32 + 32 * camps.size() + 1), registre = uint16_t(1 + 10 * camps.size());
    // Both lengths are stored low byte first: 161 goes in as 0xA1, 0x00.
    s[8] = char(capcalera & 0xFF), s[9] = char(capcalera >> 8);
    s[10] = char(registre & 0xFF), s[11] = char(registre >> 8);
    for (const std::string &c : camps) {
        std::string d(32, '\0');
        // A name has 11 bytes including its closing zero, so it may have at most 10 characters; a
        // longer one would run into the type byte at 11.
        std::memcpy(d.data(), c.c_str(), c.size());
        d[11] = 'C';
        // This width must agree with the 10 bytes per field counted in the record length above.
        d[16] = 10;
        s += d;
    }
    s += '\x0D';
    s += '\x1A';
    return s;
}

} // namespace

TEST(ClausMapa, AMapCopiedToAnotherFolderKeepsNamingTheSameFiles)
{
    // The map moves from maps/a to out, so a relative value has to go up one level and down into
    // the old folder: img\x.img becomes ..\maps\a\img\x.img.
    std::string f = tvtest::NewFolder("claus_mapa_copia");
    std::string origen = f + "/maps/a/m1.qxm", desti = f + "/out/mosaic.qxm";
    tvtest::WriteFile(origen, "[VECTOR_1]\r\nFitxer=img\\x.img\r\nPaleta=<Automatic>\r\nColor_Paleta=pal\\c.pal\r\n"
                              "FitxerR=Q:\\dades\\y.img\r\nTaulaSimbols=..\\simb\\t.dbf\r\nAltre=no\\canvia.txt\r\n"
                              "[RASTER_1]\r\nFitxer=.\\r.img\r\n");
    // The target starts empty, so each value read back from it was put there by the copy.
    tvtest::WriteFile(desti, "");
    ASSERT_EQ(CopiaMapaReubicant(tvtest::W(desti).c_str(), tvtest::W(origen).c_str()), 0);
    // Paths are also tidied on the way: ..\simb\t.dbf seen from maps\a becomes ..\maps\simb\t.dbf,
    // and the dot of .\r.img disappears. The word <Automatic> is kept, not treated as a file name.
    struct Cas {
        const char *seccio, *clau, *valor;
    } casos[] = {
        {"VECTOR_1", "Fitxer", "..\\maps\\a\\img\\x.img"},
        {"VECTOR_1", "Paleta", "<Automatic>"},
        {"VECTOR_1", "Color_Paleta", "..\\maps\\a\\pal\\c.pal"},
        {"VECTOR_1", "FitxerR", "Q:\\dades\\y.img"},    // another drive: stays absolute
        {"VECTOR_1", "TaulaSimbols", "..\\maps\\simb\\t.dbf"},
        {"VECTOR_1", "Altre", "no\\canvia.txt"},         // not a file key
        {"RASTER_1", "Fitxer", "..\\maps\\a\\r.img"},
    };
    for (const Cas &c : casos) EXPECT_EQ(ValorClauMapa(c.seccio, c.clau, desti), c.valor) << c.seccio << " " << c.clau;

    // Source and target in one folder: nothing changes.
    std::string germa = f + "/maps/a/m2.qxm";
    tvtest::WriteFile(germa, "");
    ASSERT_EQ(CopiaMapaReubicant(tvtest::W(germa).c_str(), tvtest::W(origen).c_str()), 0);
    EXPECT_EQ(ValorClauMapa("VECTOR_1", "Fitxer", germa), "img\\x.img");
    EXPECT_EQ(ValorClauMapa("VECTOR_1", "TaulaSimbols", germa), "..\\simb\\t.dbf");
}

TEST(ClausMapa, ASymbolisationKeyIsLookedForInItsOrder)
{
    std::string f = tvtest::NewFolder("claus_mapa_simbolitzacio");
    std::string rel = f + "/capaI.rel";
    std::string carpeta = tvtest::W(f);
    // The order is Color_Paleta and then Paleta in [COLOR_TEXT:B], followed by the same two keys
    // in [COLOR_TEXT]. A relative file name comes back with the folder of the file it was read
    // from in front, while an empty value and <Automatic> come back as written. A section for
    // another field, such as [COLOR_TEXT:C], is not consulted, and finding nothing gives 1.
    struct Cas {
        const char *contingut;
        int resultat;
        std::string valor;
    } casos[] = {
        {"[COLOR_TEXT:B]\r\nColor_Paleta=a.pal\r\nPaleta=b.pal\r\n[COLOR_TEXT]\r\nColor_Paleta=c.pal\r\n", 0,
         carpeta + "\\a.pal"},
        {"[COLOR_TEXT:B]\r\nPaleta=b.pal\r\n[COLOR_TEXT]\r\nColor_Paleta=c.pal\r\n", 0, carpeta + "\\b.pal"},
        {"[COLOR_TEXT]\r\nColor_Paleta=c.pal\r\nPaleta=d.pal\r\n", 0, carpeta + "\\c.pal"},
        {"[COLOR_TEXT]\r\nPaleta=d.pal\r\n", 0, carpeta + "\\d.pal"},
        // Present but empty stops the search.
        {"[COLOR_TEXT:B]\r\nColor_Paleta=\r\nPaleta=b.pal\r\n", 0, ""},
        {"[COLOR_TEXT:B]\r\nColor_Paleta=<Automatic>\r\n", 0, "<Automatic>"},
        {"[COLOR_TEXT:C]\r\nColor_Paleta=a.pal\r\n", 1, ""},
    };
    int n = 0;
    for (const Cas &c : casos) {
        // Each case has a file of its own, so no key of an earlier case can answer for it.
        std::string fitxer = rel + std::to_string(n++);
        tvtest::WriteFile(fitxer, c.contingut);
        // The buffer starts with a text, so an empty result shows that the call cleared it, also
        // when it returns 1.
        char valor[260] = "x";
        EXPECT_EQ(LlegeixClauSimbolitzacio(valor, "COLOR_TEXT", "B", "Color_", "Paleta", 1, 1, tvtest::W(fitxer).c_str()),
                  c.resultat)
            << c.contingut;
        EXPECT_EQ(valor, c.valor) << c.contingut;
    }
}

TEST(ClausMapa, OneLayerRasterMaps)
{
    std::string f = tvtest::NewFolder("claus_mapa_raster");
    // The limits go in the order MinX, MaxX, MinY, MaxY, as the keys read back below show.
    ENVOLUPANT vista{0.1, 1000.25, -5e6, 4.5e6};
    std::string mapa = f + "/mapes/r.qxm";
    tvtest::WriteFile(mapa, "");
    ASSERT_EQ(EscriuMapaRaster(tvtest::W(mapa).c_str(), tvtest::W(f + "/dades/r.img").c_str(), "<Automatic>", "Relleu",
                               &vista),
              0);
    EXPECT_EQ(ValorClauMapa("DOCUMENT", "Titol", mapa), "Relleu");
    EXPECT_EQ(ValorClauMapa("RASTER_1", "Fitxer", mapa), "..\\dades\\r.img");
    EXPECT_EQ(ValorClauMapa("RASTER_1", "Paleta", mapa), "<Automatic>");
    // Both view sections must hold the same limits. The comparison is exact, so the text written
    // for a value such as 0.1 has to give back the very same double.
    for (const char *seccio : {"VISTA", "VISTA_GENERAL"}) {
        EXPECT_EQ(std::stod(ValorClauMapa(seccio, "MinX", mapa)), 0.1);
        EXPECT_EQ(std::stod(ValorClauMapa(seccio, "MaxX", mapa)), 1000.25);
        EXPECT_EQ(std::stod(ValorClauMapa(seccio, "MinY", mapa)), -5e6);
        EXPECT_EQ(std::stod(ValorClauMapa(seccio, "MaxY", mapa)), 4.5e6);
    }
    std::string rgb = f + "/mapes/rgb.qxm";
    tvtest::WriteFile(rgb, "");
    // The three bands lie in the map's folder, in its parent and in a subfolder, which covers each
    // shape of relative path: v.img, ..\g.img and b\b.img.
    ASSERT_EQ(EscriuMapaRasterRGB(tvtest::W(rgb).c_str(), tvtest::W(f + "/mapes/v.img").c_str(),
                                  tvtest::W(f + "/g.img").c_str(), tvtest::W(f + "/mapes/b/b.img").c_str(), "RGB",
                                  &vista),
              0);
    EXPECT_EQ(ValorClauMapa("RASTER_RGB_1", "FitxerR", rgb), "v.img");
    EXPECT_EQ(ValorClauMapa("RASTER_RGB_1", "FitxerG", rgb), "..\\g.img");
    EXPECT_EQ(ValorClauMapa("RASTER_RGB_1", "FitxerB", rgb), "b\\b.img");
    // An RGB map uses its own section and must not leave a single-band one beside it.
    EXPECT_EQ(ValorClauMapa("RASTER_1", "Fitxer", rgb), "(absent)");
}

TEST(ClausMapa, FieldNumbersFollowTheNewTable)
{
    std::string f = tvtest::NewFolder("claus_mapa_camps");
    // Field numbers count from 0. The old table has ID 0, NOM 1, AREA 2, COST 3 and the new one
    // AREA 0, ID 1, ALTRE 2, NOM 3, so 2 becomes 0 and 1 becomes 3. The calls name .pnt files, and
    // the tables are found beside them with T.dbf after the base name.
    tvtest::WriteFile(f + "/anticT.dbf", TaulaDBFClaus({"ID", "NOM", "AREA", "COST"}));
    tvtest::WriteFile(f + "/nouT.dbf", TaulaDBFClaus({"AREA", "ID", "ALTRE", "NOM"}));
    std::string mapa = f + "/m.qxm";
    // The last three keys cover values that must stay as they are: a field with no counterpart, a
    // number equal to the field count, and a text that is not a number.
    tvtest::WriteFile(mapa, "[VECTOR_1]\r\nCampTextOQueIndexaColor=2\r\nColor_CampTextOQueIndexaColor=1\r\n"
                            "Font_CampTextOQueIndexaColor=3\r\nTrames_CampTextOQueIndexaColor=4\r\n"
                            "ColorVores_CampTextOQueIndexaColor=x1\r\n");
    ASSERT_EQ(ReindexaCampsSimbolitzacio("VECTOR_1", tvtest::W(mapa).c_str(), tvtest::W(f + "/nou.pnt").c_str(),
                                         tvtest::W(f + "/antic.pnt").c_str()),
              0);
    EXPECT_EQ(ValorClauMapa("VECTOR_1", "CampTextOQueIndexaColor", mapa), "0");        // AREA
    EXPECT_EQ(ValorClauMapa("VECTOR_1", "Color_CampTextOQueIndexaColor", mapa), "3");  // NOM
    EXPECT_EQ(ValorClauMapa("VECTOR_1", "Font_CampTextOQueIndexaColor", mapa), "3");   // COST: not in the new one
    EXPECT_EQ(ValorClauMapa("VECTOR_1", "Trames_CampTextOQueIndexaColor", mapa), "4"); // not below the count
    EXPECT_EQ(ValorClauMapa("VECTOR_1", "ColorVores_CampTextOQueIndexaColor", mapa), "x1");
    // A table that cannot be read; an extension of no vector kind.
    EXPECT_EQ(ReindexaCampsSimbolitzacio("VECTOR_1", tvtest::W(mapa).c_str(), tvtest::W(f + "/cap.pnt").c_str(),
                                         tvtest::W(f + "/antic.pnt").c_str()),
              1);
    EXPECT_EQ(ReindexaCampsSimbolitzacio("VECTOR_1", tvtest::W(mapa).c_str(), tvtest::W(f + "/nou.img").c_str(),
                                         tvtest::W(f + "/antic.img").c_str()),
              0);
}

TEST(ClausMapa, PaletteAndTitleOfARasterLayer)
{
    std::string f = tvtest::NewFolder("claus_mapa_paleta");
    tvtest::WriteFile(f + "/b1.img", "x");
    tvtest::WriteFile(f + "/b2.img", "x");
    // The image leads to its band through NomFitxer, and the band's field name picks the section
    // of the palette. So b2.img gives pend and its own [COLOR_TEXT:pend], while b1.img gives alt,
    // which has no section, and falls back to [COLOR_TEXT].
    tvtest::WriteFile(f + "/capaI.rel", "[IDENTIFICATION]\r\nDatasetTitle=Relleu\r\n"
                                        "[ATTRIBUTE_DATA]\r\nIndexsNomsCamps=1,2\r\nNomCamp_1=alt\r\nNomCamp_2=pend\r\n"
                                        "[ATTRIBUTE_DATA:alt]\r\nNomFitxer=b1.img\r\n"
                                        "[ATTRIBUTE_DATA:pend]\r\nNomFitxer=b2.img\r\n"
                                        "[COLOR_TEXT:pend]\r\nColor_Paleta=pal\\pend.pal\r\n"
                                        "[COLOR_TEXT]\r\nPaleta=<Automatic>\r\n");
    char paleta[260], titol[255];
    ASSERT_EQ(DonaPaletaITitolCapa(paleta, titol, tvtest::W(f + "/b2.img").c_str()), 0);
    EXPECT_EQ(std::string(paleta), tvtest::W(f) + "\\pal\\pend.pal");
    EXPECT_STREQ(titol, "Relleu");
    ASSERT_EQ(DonaPaletaITitolCapa(paleta, titol, tvtest::W(f + "/b1.img").c_str()), 0);
    EXPECT_STREQ(paleta, "<Automatic>");
    // A file that no band holds.
    tvtest::WriteFile(f + "/b3.img", "x");
    // The image exists and lies beside the REL, but no NomFitxer names it, and that alone makes
    // the call return 1. No title is asked for here.
    EXPECT_EQ(DonaPaletaITitolCapa(paleta, nullptr, tvtest::W(f + "/b3.img").c_str()), 1);
}
