// The band sections of raster RELs against literal texts: a band table through the table handle, the
// reader's edge cases and refusals (an image wider than the type among them), angles, an empty NODATA, a
// band's own keys written back, and the band that a data file is.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ajuts_bandes_rel.h"
#include "general/ini.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/BDGneric_rel.h"
#include "rel/L_REL_qx.h"
#include "rel/e_rel_qx.h"
#include "relfix.h"

namespace bandes_rel_prova {
namespace {

// Through the table reader and writer: the band table is the handle's descriptor, and the written REL is
// read back equal.
TEST_F(BandesREL, TableHandleOfABandTable)
{
    relfix::Carpeta c("bandes_rel_taula");
    BandesFesTIFF(c.Linux() + "/rgb.tif", 4, 3, 3);
    const CasBandes &k = BandesCasos()[1];
    std::string rel = c.Fitxer(k.rel, k.text);
    CapaBandes capa;
    BD_TAULA bd{};
    ASSERT_EQ(LlegeixTaulaDeREL(SECCIO_ATTRIBUTE_DATA, &bd, nullptr, 0, rel.c_str(), capa.md, 0), 1) << tvtest::DarreraCaixa();
    ASSERT_EQ(bd.TipusBD, BD_BANDES);
    EXPECT_EQ(capa.md->taula.TipusBD, BD_BANDES);
    std::string rel2 = c.Fitxer("copiaF.rel", "");
    ASSERT_EQ(EscriuTaulaAREL(SECCIO_ATTRIBUTE_DATA, &bd, rel2.c_str(), capa.md, 0), 1) << tvtest::DarreraCaixa();
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel2.c_str());
    BD_TAULA bd2{};
    CapaBandes capa2;
    ASSERT_EQ(LlegeixTaulaDeREL(SECCIO_ATTRIBUTE_DATA, &bd2, nullptr, 0, rel2.c_str(), capa2.md, 0), 1)
        << tvtest::DarreraCaixa();
    EXPECT_EQ(ComparaBDGenerica((BD_GENERICA *)bd.descriptor, (BD_GENERICA *)bd2.descriptor, 0), 0);
    AlliberaBD(&bd);
    AlliberaBD(&bd2);
    OblidaFitxerINI(rel.c_str());
}

// Values read against the defaults of the layer and the refusals.
TEST_F(BandesREL, EdgeCasesOfTheReader)
{
    relfix::Carpeta c("bandes_rel_casos");
    struct Cas {
        const char *nom;
        const char *text;
        bool llegeix;
        const char *missatge; // a piece of the last box, or "" for none
    } casos[] = {
        {"columns 0 in the only band",
         "[ATTRIBUTE_DATA]\nTipusCompressio=byte-RLE\nIndexsNomsCamps=1\nNomCamp_1=1\n[ATTRIBUTE_DATA:1]\ncolumns=0\n", false,
         "does not contain (or they are badly defined) keys \"IndexsNomsCamps=\" and/or \"NomCamp_=\""},
        {"an unknown data type",
         "[ATTRIBUTE_DATA]\nTipusCompressio=byte-XYZ\nIndexsNomsCamps=1\nNomCamp_1=1\n", false,
         "Wrong value byte-XYZ in key TipusCompressio in section [ATTRIBUTE_DATA]"},
        {"an image that cannot be read is left out",
         "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\nNomCamp_1=1\n[ATTRIBUTE_DATA:1]\nNomFitxer=absent.jpg\n", false,
         "does not contain"},
        {"a multiband REL whose band has no file",
         "[ATTRIBUTE_DATA]\nTipusCompressio=byte-RLE\nIndexsNomsCamps=1,2\nNomCamp_1=a\nNomCamp_2=b\n"
         "[ATTRIBUTE_DATA:a]\nNomFitxer=a.img\n",
         true, ""},
        {"MaxX below MinX",
         "[ATTRIBUTE_DATA]\nTipusCompressio=byte-RLE\nNomFitxer=x.img\nIndexsNomsCamps=1\nNomCamp_1=1\n"
         "[ATTRIBUTE_DATA:1:EXTENT]\nMinX=10\nMaxX=5\n",
         false, "does not contain"},
    };
    for (const Cas &k : casos) {
        SCOPED_TRACE(k.nom);
        tvtest::ResetUser();
        std::string rel = c.Fitxer("casI.rel", k.text);
        CapaBandes capa;
        uint32_t errors = 0;
        BD_GENERICA *bd = LlegeixBDGenericaDeREL(rel.c_str(), capa.md, &errors, 0);
        EXPECT_EQ(bd != nullptr, k.llegeix);
        if (*k.missatge) {
            EXPECT_NE(tvtest::DarreraCaixa().find(k.missatge), std::string::npos) << tvtest::DarreraCaixa();
        }
        if (bd) AlliberaBDGenerica(bd);
        OblidaFitxerINI(rel.c_str());
    }
}

// A band whose TIFF is wider than a 32-bit signed size: refused with a message that names the image (tiffinfo
// reads the width 2147483648; gdalinfo refuses the file as too large).
TEST_F(BandesREL, AnImageWiderThanTheTypeIsRefusedNamingIt)
{
    relfix::Carpeta c("bandes_rel_gran");
    std::string t("II*\0\x08\0\0\0", 8);
    auto u16 = [&](uint32_t v) { t += char(v & 0xFF), t += char(v >> 8); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    const uint32_t entrades[][3] = {{256, 4, 0x80000000u}, {257, 4, 1}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                                    {273, 4, 110}, {278, 4, 1}, {279, 4, 0x80000000u}};
    u16(8);
    for (const auto &e : entrades) {
        u16(e[0]), u16(e[1]), u32(1);
        if (e[1] == 3) u16(e[2]), u16(0);
        else u32(e[2]);
    }
    u32(0);
    t += std::string(16, '\x05');
    c.Fitxer("gran.tif", t);
    tvtest::ResetUser();
    std::string rel = c.Fitxer("gran.rel", "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\nNomCamp_1=1\n[ATTRIBUTE_DATA:1]\nNomFitxer=gran.tif\n");
    CapaBandes capa;
    uint32_t errors = 0;
    BD_GENERICA *bd = LlegeixBDGenericaDeREL(rel.c_str(), capa.md, &errors, 0);
    EXPECT_EQ(bd, nullptr);
    if (bd) AlliberaBDGenerica(bd);
    bool nomenada = false;
    for (const auto &b : tvtest::User().boxes)
        nomenada = nomenada || (b.text.find("gran.tif (2147483648 columns by 1 rows)") != std::string::npos);
    EXPECT_TRUE(nomenada) << tvtest::DarreraCaixa();
    OblidaFitxerINI(rel.c_str());
}

// An azimuth of -90 reads as 270; an empty NODATA in a band of a layer whose NODATA is 0 leaves the band
// without one, and is written again as an empty value.
TEST_F(BandesREL, AnglesAndAnEmptyNodata)
{
    relfix::Carpeta c("bandes_rel_nodata");
    std::string rel = c.Fitxer("ndI.rel", "[ATTRIBUTE_DATA]\nTipusCompressio=byte-RLE\nNomFitxer=nd.img\nNODATA=0\n"
                                          "IndexsNomsCamps=1,2\nNomCamp_1=1\nNomCamp_2=2\n"
                                          "[ATTRIBUTE_DATA:1]\nNODATA=\nIluminationAzimuthAngle=-90\n");
    CapaBandes capa;
    uint32_t errors = 0;
    BD_GENERICA *bd = LlegeixBDGenericaDeREL(rel.c_str(), capa.md, &errors, 0);
    ASSERT_TRUE(bd) << tvtest::DarreraCaixa();
    ASSERT_EQ(bd->nBandes, 2u);
    EXPECT_EQ(bd->banda[0].HiHaNoData, 0);
    EXPECT_EQ(bd->banda[1].HiHaNoData, 1);
    EXPECT_DOUBLE_EQ(bd->banda[0].IluminationAzimuthAngle, 270.0);
    std::string text = BandesEscriu(c, "nd2I.rel", bd, capa.md);
    EXPECT_NE(text.find("[ATTRIBUTE_DATA:1]\nNODATA=\nIluminationAzimuthAngle=270\n"), std::string::npos) << text;
    AlliberaBDGenerica(bd);
    OblidaFitxerINI(rel.c_str());
}

// A band's file named with a final separator keeps it when written relative to the REL: without it the
// name would read back as another file (here a TIFF, of another data type).
TEST_F(BandesREL, AFileNameEndingWithASeparatorIsWrittenWhole)
{
    struct {
        const char *text, *escrit;
    } casos[] = {
        {"[ATTRIBUTE_DATA]\nTipusCompressio=byte-RLE\nNomFitxer=rgb.tif/\nIndexsNomsCamps=1\nNomCamp_1=1\n",
         "NomFitxer=rgb.tif/\n"},
        {"[ATTRIBUTE_DATA]\nTipusCompressio=byte-RLE\nIndexsNomsCamps=1,2\nNomCamp_1=1\nNomCamp_2=2\n"
         "[ATTRIBUTE_DATA:1]\nNomFitxer=a.img\n[ATTRIBUTE_DATA:2]\nNomFitxer=sub\\b.img\\\n",
         "[ATTRIBUTE_DATA:2]\nNomFitxer=sub\\b.img\\\n"},
    };
    for (const auto &cas : casos) {
        SCOPED_TRACE(cas.text);
        relfix::Carpeta c("bandes_rel_separador");
        BandesFesTIFF(c.Linux() + "/rgb.tif", 4, 3, 3);
        std::string rel = c.Fitxer("sepI.rel", cas.text);
        CapaBandes capa;
        uint32_t errors = 0;
        BD_GENERICA *bd = LlegeixBDGenericaDeREL(rel.c_str(), capa.md, &errors, 0);
        ASSERT_TRUE(bd) << tvtest::DarreraCaixa();
        std::string text = BandesEscriu(c, "sep2I.rel", bd, capa.md);
        EXPECT_NE(text.find(cas.escrit), std::string::npos) << text;
        AlliberaBDGenerica(bd);
        OblidaFitxerINI(rel.c_str());
    }
}

// A band's dates that give no text (a period without a begin year, as "2024.101" reads) are not written as
// an empty key, which would read back as the layer's dates and be deleted by the next write.
TEST_F(BandesREL, BandDatesWithoutTextAreNotWrittenEmpty)
{
    relfix::Carpeta c("bandes_rel_dates");
    std::string rel = c.Fitxer("dtI.rel", "[ATTRIBUTE_DATA]\nTipusCompressio=byte-RLE\nNomFitxer=d.img\n"
                                          "IndexsNomsCamps=1\nNomCamp_1=1\n[ATTRIBUTE_DATA:1:TEMPORAL]\n"
                                          "ContentDate=2024.101\n");
    CapaBandes capa;
    uint32_t errors = 0;
    BD_GENERICA *bd = LlegeixBDGenericaDeREL(rel.c_str(), capa.md, &errors, 0);
    ASSERT_TRUE(bd) << tvtest::DarreraCaixa();
    std::string text = BandesEscriu(c, "dt2I.rel", bd, capa.md);
    EXPECT_EQ(text.find("ContentDate"), std::string::npos) << text;
    AlliberaBDGenerica(bd);
    OblidaFitxerINI(rel.c_str());
}

// A band's name is its section's: one holding "]" cannot be a section name (it would end the header there
// and the band would read back without its keys), so the writer refuses the list, naming the value,
// before the old list goes.
TEST_F(BandesREL, ABandNameThatCannotNameASectionIsRefused)
{
    relfix::Carpeta c("bandes_rel_claudator");
    std::string rel = c.Fitxer("clI.rel", "[ATTRIBUTE_DATA]\nTipusCompressio=byte-RLE\nIndexsNomsCamps=1,2\n"
                                          "NomCamp_1=a\nNomCamp_2=x]y\n[ATTRIBUTE_DATA:a]\nNomFitxer=a.img\n"
                                          "[ATTRIBUTE_DATA:x]\nNomFitxer=b.img\n");
    CapaBandes capa;
    uint32_t errors = 0;
    BD_GENERICA *bd = LlegeixBDGenericaDeREL(rel.c_str(), capa.md, &errors, 0);
    ASSERT_TRUE(bd) << tvtest::DarreraCaixa();
    ASSERT_EQ(bd->nBandes, 2u);
    EXPECT_STREQ(bd->banda[1].nom, "x]y");
    const std::string abans = "[ATTRIBUTE_DATA]\nIndexsNomsCamps=B\nNomCamp_B=b\n[ATTRIBUTE_DATA:b]\ncanal=1\n";
    std::string copia = c.Fitxer("copiaI.rel", abans);
    tvtest::ResetUser();
    EXPECT_EQ(EscriuBDGenericaAREL(bd, copia.c_str(), capa.md, 0), 0x100);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u) << tvtest::DarreraCaixa();
    EXPECT_EQ(tvtest::User().boxes[0].text.rfind("Wrong value x]y in key NomCamp_2 in section [ATTRIBUTE_DATA] in file ", 0),
              0u)
        << tvtest::DarreraCaixa();
    char b[64];
    LlegeixCadenaINI("ATTRIBUTE_DATA", "NomCamp_B", "", b, sizeof b, copia.c_str());
    EXPECT_STREQ(b, "b");
    EXPECT_EQ(HiHaSeccioINI("ATTRIBUTE_DATA:b", copia.c_str()), 1);
    OblidaFitxerINI(copia.c_str());
    AlliberaBDGenerica(bd);
    OblidaFitxerINI(rel.c_str());
}

// A layer's azimuth below -360 is kept as read, out of range, with 360 added: written back it is the
// file's value again, which reads back as the same angle (written as held, it moved 360 at every rewrite).
TEST_F(BandesREL, AnOutOfRangeLayerAzimuthIsWrittenAsRead)
{
    relfix::Carpeta c("bandes_rel_azimut");
    std::string rel = c.Fitxer("azI.rel", "[ATTRIBUTE_DATA]\nTipusCompressio=byte-RLE\nNomFitxer=az.img\n"
                                          "IndexsNomsCamps=1\nNomCamp_1=1\nIluminationAzimuthAngle=-905\n");
    CapaBandes capa;
    uint32_t errors = 0;
    BD_GENERICA *bd = LlegeixBDGenericaDeREL(rel.c_str(), capa.md, &errors, 0);
    ASSERT_TRUE(bd) << tvtest::DarreraCaixa();
    EXPECT_DOUBLE_EQ(bd->IluminationAzimuthAngle, -545.0);
    std::string text = BandesEscriu(c, "az2I.rel", bd, capa.md);
    EXPECT_NE(text.find("[ATTRIBUTE_DATA]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIluminationAzimuthAngle=-905\n"), std::string::npos) << text;
    BD_GENERICA *bd2 = LlegeixBDGenericaDeREL(c.Cami("az2I.rel").c_str(), capa.md, &errors, 0);
    ASSERT_TRUE(bd2) << tvtest::DarreraCaixa();
    EXPECT_DOUBLE_EQ(bd2->IluminationAzimuthAngle, -545.0);
    AlliberaBDGenerica(bd2);
    AlliberaBDGenerica(bd);
    OblidaFitxerINI(rel.c_str());
    OblidaFitxerINI(c.Cami("az2I.rel").c_str());
}

// Keys of a band that differ from the layer's (size, resolution, extent, statistics, visibility, where it
// lies, angles) are written back as they were read, each in its section; the keys the layer gives are not.
TEST_F(BandesREL, KeysOfABandThatDifferFromTheLayerAreWrittenBack)
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> seccions = {
        {"[ATTRIBUTE_DATA:1]",
         {"columns=8", "rows=6", "resolution=50", "ResolutionY=25", "EquivalentScaleDenominator=5000", "visible=0",
          "URIDef=http://example.org/banda", "UbicacioAlternativa=d:\\alt", "min=1", "max=9",
          "IluminationElevationAngle=45"}},
        {"[ATTRIBUTE_DATA:1:EXTENT]", {"MinX=10", "MaxX=390", "MinY=20", "MaxY=280"}},
        {"[ATTRIBUTE_DATA:2]", {"visible=2"}},
    };
    std::string text = "[ATTRIBUTE_DATA]\nTipusCompressio=byte-RLE\nNomFitxer=kb.img\nIndexsNomsCamps=1,2\nNomCamp_1=1\n"
                       "NomCamp_2=2\n";
    for (const auto &s : seccions) {
        text += s.first + "\n";
        for (const std::string &l : s.second) text += l + "\n";
    }
    relfix::Carpeta c("bandes_rel_claus");
    std::string rel = c.Fitxer("kbI.rel", text);
    CapaBandes capa;
    uint32_t errors = 0;
    BD_GENERICA *bd = LlegeixBDGenericaDeREL(rel.c_str(), capa.md, &errors, 0);
    ASSERT_TRUE(bd) << tvtest::DarreraCaixa();
    ASSERT_EQ(bd->nBandes, 2u);
    std::string escrit = BandesEscriu(c, "kb2I.rel", bd, capa.md);
    // Each section's lines as written.
    std::map<std::string, std::set<std::string>> per_seccio;
    std::string seccio;
    for (size_t a = 0, b; a < escrit.size(); a = b + 1) {
        b = escrit.find('\n', a);
        if (b == std::string::npos) b = escrit.size();
        std::string l = escrit.substr(a, b - a);
        if (!l.empty() && l[0] == '[') seccio = l;
        else per_seccio[seccio].insert(l);
    }
    for (const auto &s : seccions)
        for (const std::string &l : s.second) EXPECT_EQ(per_seccio[s.first].count(l), 1u) << s.first << " " << l << "\n" << escrit;
    // Band 2 has the layer's size and extent: none of its own.
    for (const char *k : {"columns=", "rows=", "resolution=", "MinX="})
        for (const std::string &l : per_seccio["[ATTRIBUTE_DATA:2]"]) EXPECT_NE(l.rfind(k, 0), 0u) << l;
    EXPECT_EQ(per_seccio.count("[ATTRIBUTE_DATA:2:EXTENT]"), 0u) << escrit;
    const std::string rel2 = c.Cami("kb2I.rel");
    BD_GENERICA *bd2 = LlegeixBDGenericaDeREL(rel2.c_str(), capa.md, &errors, 0);
    ASSERT_TRUE(bd2) << tvtest::DarreraCaixa();
    EXPECT_EQ(ComparaBDGenerica(bd, bd2, 0), 0);
    AlliberaBDGenerica(bd);
    AlliberaBDGenerica(bd2);
    OblidaFitxerINI(rel.c_str());
    OblidaFitxerINI(rel2.c_str());
}

TEST_F(BandesREL, BandOfADataFile)
{
    relfix::Carpeta c("bandes_rel_fitxer");
    std::string rel = c.Fitxer("mI.rel", "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1,2\nNomCamp_1=u\nNomCamp_2=dos\n"
                                         "[ATTRIBUTE_DATA:u]\nNomFitxer=u.img\n[ATTRIBUTE_DATA:dos]\nNomFitxer=d.img\n");
    tvtest::WriteFile(c.Linux() + "/u.img", "x");
    tvtest::WriteFile(c.Linux() + "/d.img", "y");
    char nom[MAX_PATH];
    uint32_t n = 0;
    EXPECT_STREQ(DonaNomBandaDeFitxer(nom, &n, c.Cami("d.img").c_str(), rel.c_str()), "dos");
    EXPECT_EQ(n, 2u);
    EXPECT_STREQ(DonaNomBandaDeFitxer(nom, &n, c.Cami("z.img").c_str(), rel.c_str()), "");
    OblidaFitxerINI(rel.c_str());
}

} // namespace
} // namespace bandes_rel_prova
