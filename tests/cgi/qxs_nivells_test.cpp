// Resolution levels of map-server layers: level files by decreasing resolution, the image format of an
// untiled pyramid, and the tile matrices a tiled pyramid fills, from pyramids written for each case with
// PNG tiles that Python's PIL draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "cataleg_res.h"
#include "cgi/qxs_qxn.h"
#include "rel/nomrel.h"
#include "testenv.h"

namespace {

// Builds small pyramids on disk (PNG tiles, the REL files with their envelopes and the lists that
// name them) and reads them at growing scope: the levels of one style entry, a layer's GetMap and
// GetFeatureInfo descriptions, and the layer table of a whole configuration. Tessela, Escriu and W
// make the files and their Windows paths. The entry e is shared by a test's steps and must be
// emptied between two reads.
class NivellsEntrada : public tvtest::CatalegRes {
  protected:
    void SetUp() override
    {
        tvtest::CatalegRes::SetUp();
        // A new folder for each test, so that the profile cache never meets a path it has already
        // read.
        carpeta = tvtest::NewFolder("nivells_" + std::to_string(comptador++));
    }
    void TearDown() override
    {
        // Done here so that the entry is released even when a fatal assertion ends the test early.
        // A test that never filled e passes it as it was zeroed at its declaration.
        BuidaEntradaEstil(&e);
        tvtest::CatalegRes::TearDown();
    }
    // A tile of 256 x 256 pixels with its REL envelope: x0, y0 the lower left corner, of side costat.
    void Tessela(const std::string &relatiu, double x0, double y0, double costat)
    {
        // The path goes into the shell command without quotes, so neither the folder nor relatiu
        // may hold blanks or characters special to the shell.
        const std::string f = carpeta + "/" + relatiu;
        // A fatal assertion in this helper leaves the helper only; the test that called it goes on
        // with the tile missing.
        ASSERT_EQ(tvtest::RunCommand("mkdir -p \"$(dirname " + f + ")\" && /usr/bin/python3 -c 'import sys; from PIL import "
                                     "Image; Image.new(\"RGB\", (256, 256)).save(sys.argv[1])' " + f),
                  0)
            << "python3-pil is missing";
        // The library tells which REL file belongs to the image, so the test does not repeat the
        // naming rule. The name comes in the Windows form, and the sed command below drops "Z:"
        // and turns the backslashes before the file is written.
        const std::string rel = DonaNomFitxerREL(tvtest::W(f).c_str(), nullptr, 0);
        ASSERT_FALSE(rel.empty());
        char text[256];
        snprintf(text, sizeof text, "[VERSIO]\nVersMetaDades=5\n[EXTENT]\nMinX=%.3f\nMaxX=%.3f\nMinY=%.3f\nMaxY=%.3f\n", x0,
                 x0 + costat, y0, y0 + costat);
        tvtest::WriteFile(tvtest::CommandOutputLines("printf '%s' " + tvtest::QuoteForCommand(rel) +
                                                     " | sed 's|^Z:||; s|\\\\|/|g'")[0],
                          text);
    }
    void Escriu(const std::string &nom, const std::string &text) { tvtest::WriteFile(carpeta + "/" + nom, text); }
    std::string W(const std::string &nom) const { return tvtest::W(carpeta + "/" + nom); }
    std::string carpeta;
    ENTRADA_ESTIL e{};
    static int comptador;
};
int NivellsEntrada::comptador = 0;

TEST_F(NivellsEntrada, UntiledLevelsAndFormat)
{
    Tessela("n/a.png", 0, 0, 100);
    Escriu("n100.lst", "n\\a.png\n");
    // This list begins with an empty line and a blank before the name; neither may stop the reader
    // from finding the tile.
    Escriu("n50.lst", "\n n\\a.png\n");
    Escriu("n25.lst", "n\\a.png\n");
    // The levels stand as 100, 25, 50 in the file and must come out as 100, 50, 25. The section
    // [GetMap:buit] is there for the read without levels below.
    Escriu("capa.rel", "[GetMap]\nFitxer_100=n100.lst\nFitxer_25=n25.lst\nFitxer_50=n50.lst\n[GetMap:buit]\nTitle=x\n");
    char format[32] = "";
    // With no tile matrix sets passed the pyramid is read as untiled: format receives the image
    // type of its files and index_joc stays at -1.
    ASSERT_EQ(LlegeixNivellsEntradaEstil("GetMap", "Fitxer_", &e, 0, nullptr, nullptr, 0, format, W("capa.rel").c_str()), 0);
    ASSERT_EQ(e.n_nivells, 3u);
    EXPECT_EQ(e.nivells[0].resolucio, 100);
    EXPECT_EQ(e.nivells[1].resolucio, 50);
    EXPECT_EQ(e.nivells[2].resolucio, 25);
    EXPECT_NE(std::string(e.nivells[1].fitxer).find("n50.lst"), std::string::npos);
    EXPECT_EQ(e.resolucio_minima, 25);
    EXPECT_EQ(e.resolucio_maxima, 100);
    EXPECT_STREQ(format, "image/png");
    EXPECT_EQ(e.index_joc, -1);
    // The same entry is filled again next, so what it holds has to be released first.
    BuidaEntradaEstil(&e);
    ASSERT_EQ(LlegeixNivellsEntradaEstil("GetMap:buit", "Fitxer_", &e, 0, nullptr, nullptr, 0, format, W("capa.rel").c_str()), 0);
    EXPECT_EQ(e.n_nivells, 0u);
    // Without levels there is nothing to bound the scale, and the entry keeps the full range from
    // 0 to 900000000.
    EXPECT_EQ(e.resolucio_minima, 0);
    EXPECT_EQ(e.resolucio_maxima, 900000000);
    BuidaEntradaEstil(&e);
    Escriu("tif.lst", "x.tif\n");
    Escriu("tif.rel", "[GetMap]\nFitxer_10=tif.lst\n");
    // A list that names a .tif gives the result 1, not a format.
    EXPECT_EQ(LlegeixNivellsEntradaEstil("GetMap", "Fitxer_", &e, 0, nullptr, nullptr, 0, format, W("tif.rel").c_str()), 1);
}

TEST_F(NivellsEntrada, TiledLevelsFillTheirMatrices)
{
    // Level 20: two by two tiles of 5120 m from (400000, 4690000); level 10: one tile of 2560 m.
    for (int c = 0; c < 2; c++)
        for (int f = 0; f < 2; f++) Tessela("t/0/" + std::to_string(c) + std::to_string(f) + ".png", 400000 + c * 5120.0, 4689760 + f * 5120.0, 5120);
    // A side is 256 pixels by the resolution: 256 x 20 = 5120 and 256 x 10 = 2560. Both levels
    // share the upper left corner: 4697440 + 2560 = 4700000, and the upper row of level 20 ends at
    // 4689760 + 2 x 5120 = 4700000.
    Tessela("t/1/00.png", 400000, 4697440, 2560);
    // The folder that holds the tiles, 0 or 1, becomes the identifier of the matrix in the set.
    Escriu("t20.lst", "t\\0\\00.png\nt\\0\\01.png\nt\\0\\10.png\nt\\0\\11.png\n");
    Escriu("t10.lst", "t\\1\\00.png\n");
    Escriu("tessel.rel", "[GetMap]\nFitxer_20=t20.lst\nFitxer_10=t10.lst\n");
    JOC_MATRIUS_TESSELS joc{};
    strcpy(joc.identificador, "UTM31");
    strcpy(joc.crs, "EPSG:25831");
    // The envelope starts inside out, with huge minimums and hugely negative maximums, so that the
    // first tile replaces all four.
    joc.envolupant = {2.9e301, -2.9e301, 2.9e301, -2.9e301};
    // The entry asks for its set by name, and "utm31" must find "UTM31" whatever the case.
    strcpy(e.joc_matrius, "utm31");
    ASSERT_EQ(LlegeixNivellsEntradaEstil("GetMap", "Fitxer_", &e, 1, &joc, nullptr, 0, nullptr, W("tessel.rel").c_str()), 0);
    EXPECT_EQ(e.index_joc, 0);
    ASSERT_EQ(joc.n_matrius, 2u);
    EXPECT_STREQ(joc.matrius[0].identificador, "0");
    EXPECT_STREQ(joc.matrius[1].identificador, "1");
    EXPECT_EQ(joc.matrius[0].amplada_tessela, 256u);
    // 20 m a pixel in metres: 20 x 1000 / 0.28.
    EXPECT_NEAR(joc.matrius[0].denominador_escala, 20 / 0.00028, 1e-6);
    EXPECT_NEAR(joc.matrius[1].denominador_escala, 10 / 0.00028, 1e-6);
    // The size of a matrix counts tiles: level 20 covers 10240 m, two tiles of 5120 m, in both
    // directions.
    EXPECT_EQ(joc.matrius[0].amplada_matriu, 2u);
    EXPECT_EQ(joc.matrius[0].alcada_matriu, 2u);
    EXPECT_EQ(joc.matrius[1].amplada_matriu, 1u);
    EXPECT_EQ(joc.matrius[0].vora_esquerra, 400000);
    EXPECT_EQ(joc.matrius[0].vora_superior, 4700000);
    // The envelope of the set covers its levels together; the lowest y comes from the lower row of
    // level 20, as the tile of level 10 begins higher up.
    EXPECT_EQ(joc.envolupant.MinY, 4689760);
    // Another pyramid naming the same set with another folder for a level: refused.
    BuidaEntradaEstil(&e);
    Tessela("u/z/00.png", 400000, 4689760, 5120);
    Escriu("u20.lst", "u\\z\\00.png\n");
    // The set still holds the matrices of the first pyramid, where the level of 20 m has the
    // identifier 0. This list puts the same resolution in folder z, and one matrix cannot have two
    // identifiers.
    Escriu("altra.rel", "[GetMap]\nFitxer_20=u20.lst\n");
    strcpy(e.joc_matrius, "UTM31");
    EXPECT_EQ(LlegeixNivellsEntradaEstil("GetMap", "Fitxer_", &e, 1, &joc, nullptr, 0, nullptr, W("altra.rel").c_str()), 1);
    // A set the configuration does not have.
    BuidaEntradaEstil(&e);
    strcpy(e.joc_matrius, "GM");
    EXPECT_EQ(LlegeixNivellsEntradaEstil("GetMap", "Fitxer_", &e, 1, &joc, nullptr, 0, nullptr, W("tessel.rel").c_str()), 1);
    AlliberaJocMatriusTessels(&joc);
}

// GetMap and GetFeatureInfo descriptions of layer files.
TEST_F(NivellsEntrada, GetMapDescriptionOfAnUntiledLayer)
{
    Tessela("n/a.png", 0, 0, 100);
    Escriu("n10.lst", "n\\a.png\n");
    // The blanks before "Imatge" must not hide the object type, and "*" counts as a keyword like
    // "aigua".
    Escriu("simple.rel", "[GetMap]\nTitle=Rius\nTipusObj=  Imatge\nKeywords=aigua,*\nFitxer_10=n10.lst\n"
                         "TileMatrixSets=UTM31\nQXZ=p.qxz\nQXZLimitdX=2.5\n");
    uint8_t tipus = 0;
    // The description is allocated by the reader: AlliberaDescripcioGetMap releases its contents
    // and free the record itself, in that order.
    DESCRIPCIO_GETMAP *gm = LlegeixDescripcioGetMap(W("simple.rel").c_str(), &tipus, 0, nullptr, 0, nullptr);
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ(tipus, CAPA_SERVIDOR_WMS); // no sets in the configuration: untiled whatever the file says
    EXPECT_STREQ(gm->titol, "Rius");
    EXPECT_EQ(gm->es_imatge, 1);
    EXPECT_STREQ(gm->format, "image/png");
    ASSERT_EQ(gm->n_estils, 1u);
    // Levels written straight in [GetMap] make a style without a name.
    EXPECT_EQ(gm->estils[0].nom, nullptr);
    ASSERT_EQ(gm->estils[0].n_entrades, 1u);
    EXPECT_EQ(gm->estils[0].entrades[0].n_nivells, 1u);
    ASSERT_EQ(gm->n_paraules_clau, 2u);
    ASSERT_NE(gm->paquet, nullptr);
    // The package is given as a bare name and comes out completed with a path.
    EXPECT_NE(std::string(gm->paquet->fitxer).find("p.qxz"), std::string::npos);
    EXPECT_EQ(gm->paquet->limit_dx, 2.5);
    AlliberaDescripcioGetMap(gm);
    free(gm);

    // The default names a style that does not exist, so the first style left, at position 0, is
    // the default.
    Escriu("estils.rel", "[GetMap]\ndefault=cap\n[GetMap:a]\nTitle=Estil A\nFitxer_10=n10.lst\n[GetMap:b]\nTitle=B\n");
    gm = LlegeixDescripcioGetMap(W("estils.rel").c_str(), &tipus, 0, nullptr, 0, nullptr);
    ASSERT_NE(gm, nullptr);
    ASSERT_EQ(gm->n_estils, 1u); // b has no levels
    EXPECT_STREQ(gm->estils[0].nom, "a");
    EXPECT_STREQ(gm->estils[0].titol, "Estil A");
    EXPECT_EQ(gm->estil_defecte, 0u);
    // The description already has image/png from its files. The list repeats it twice, once in
    // capitals, and ends with an empty text; those three add nothing and still return 0. The five
    // others make 6.
    for (const char *f : {"image/png", "image/jpeg", "IMAGE/PNG", "image/gif", "a/b", "c/d", "e/f", ""})
        EXPECT_EQ(AfegeixFormatGetMap(gm, f), 0);
    EXPECT_EQ(gm->n_formats, 6u);
    AlliberaDescripcioGetMap(gm);
    free(gm);
    Escriu("sense.rel", "[GetFeatureInfo]\nX=1\n");
    // A layer file without a GetMap section gives no description at all, so there is nothing to
    // release.
    EXPECT_EQ(LlegeixDescripcioGetMap(W("sense.rel").c_str(), &tipus, 0, nullptr, 0, nullptr), nullptr);
}

TEST_F(NivellsEntrada, GetMapDescriptionOfATiledLayer)
{
    Tessela("t/0/00.png", 400000, 4689760, 5120);
    Escriu("x.lst", "t\\0\\00.png\n");
    Escriu("y.lst", "t\\0\\00.png\n");
    // The styles key sets the order, with the blank after the comma ignored. Both styles show the
    // same tile, so they fill the same set and the format must be listed once.
    Escriu("tes.rel", "[GetMap]\nTileMatrixSets=UTM31\nstyles=x, y\n[GetMap:x]\nFitxer_20=x.lst\n[GetMap:y]\nFitxer_20=y.lst\n");
    JOC_MATRIUS_TESSELS joc{};
    strcpy(joc.identificador, "UTM31");
    strcpy(joc.crs, "EPSG:25831");
    joc.envolupant = {2.9e301, -2.9e301, 2.9e301, -2.9e301};
    uint8_t tipus = 0;
    DESCRIPCIO_GETMAP *gm = LlegeixDescripcioGetMap(W("tes.rel").c_str(), &tipus, 1, &joc, 0, nullptr);
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ(tipus, CAPA_SERVIDOR_WMTS);
    ASSERT_EQ(gm->n_estils, 2u);
    EXPECT_STREQ(gm->estils[1].nom, "y");
    EXPECT_EQ(gm->estils[1].entrades[0].index_joc, 0);
    ASSERT_EQ(gm->n_formats, 1u);
    EXPECT_STREQ(gm->formats[0].text1, "image/png");
    // The type comes from the layer file alone here, with no sets passed.
    EXPECT_EQ(DonaTipusCapaServidor(W("tes.rel").c_str()), CAPA_SERVIDOR_WMTS);
    AlliberaDescripcioGetMap(gm);
    free(gm);
    // The matrices read with the layer belong to the set and not to the description, so they are
    // released separately.
    AlliberaJocMatriusTessels(&joc);
}

TEST_F(NivellsEntrada, GetFeatureInfoDescription)
{
    // The resolution is part of the key, decimals included: IdGrafic_25 and IdGrafic_2.5 are two
    // levels.
    Escriu("gfi.rel", "[GetFeatureInfo]\nTaulaPrincipal=t.dbf\nIdGrafic_25=id25.img\nIdGrafic_2.5=id2.img\nIdFitxer=ids.dbf\n");
    DESCRIPCIO_GETFEATUREINFO *g = LlegeixDescripcioGetFeatureInfo(W("gfi.rel").c_str(), 0, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_NE(std::string(g->fitxer_principal).find("t.dbf"), std::string::npos);
    ASSERT_EQ(g->n_id_grafic, 2u);
    EXPECT_EQ(g->id_grafic[0].resolucio, 25);
    EXPECT_NE(std::string(g->id_grafic[1].fitxer).find("id2.img"), std::string::npos);
    EXPECT_NE(std::string(g->fitxer_identificadors).find("ids.dbf"), std::string::npos);
    AlliberaDescripcioGetFeatureInfo(g);
    free(g);
    // With a raster of values as the main file, the identifier file is left out even though the
    // section names one.
    Escriu("raster.rel", "[GetFeatureInfo]\nRasterDeValors=v.img\nIdFitxer=ids.dbf\n");
    g = LlegeixDescripcioGetFeatureInfo(W("raster.rel").c_str(), 0, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_NE(std::string(g->fitxer_principal).find("v.img"), std::string::npos);
    EXPECT_STREQ(g->fitxer_identificadors, "");
    AlliberaDescripcioGetFeatureInfo(g);
    free(g);
}

// The layer table and the typical queries of a configuration.
TEST_F(NivellsEntrada, LayerTableOfTheConfiguration)
{
    Tessela("n/a.png", 400000, 4600000, 1000);
    Escriu("n10.lst", "n\\a.png\n");
    Escriu("capa.rel", "[GetMap]\nFitxer_10=n10.lst\n");
    Escriu("tes.rel", "[GetMap]\nTileMatrixSets=UTM31\nFitxer_10=n10.lst\n");
    // Four of these sections become layers: Roads, Rius, Camins and Dues\nLinies. Service, LIMITS,
    // VERSIO and the tile matrix set are not layers, Buida and Blancs have no CRS after the colon,
    // SenseColon has no colon, Perduda points to a missing file, and Tessel is tiled while only
    // WMS layers are asked for. The name ends at the first colon, so Camins keeps "CRS:84" whole.
    std::string config = "[Service]\nTitle=x\n[LIMITS]\nncol=1\n[TileMatrixSet:a]\nCRS=EPSG:25831\n[VERSIO]\nVers=5\n"
                         "[Roads:25831]\nFitxer=capa.rel\n[Rius:EPSG:25831]\nFitxer=capa.rel\nVisibleAGetCapabilities=00\n"
                         "[Camins:CRS:84]\nFitxer=capa.rel\nVisibleAGetCapabilities=si\n[Buida:]\nFitxer=capa.rel\n"
                         "[Blancs:  ]\nFitxer=capa.rel\n[Dues\\nLinies:25831]\nFitxer=capa.rel\n"
                         "[Perduda:25831]\nFitxer=no_hi_es.rel\n[Tessel:25831]\nFitxer=tes.rel\n[SenseColon]\nFitxer=capa.rel\n";
    // These bring the table to 30 layers, enough to check that it grows; the capacity is larger
    // than the count.
    for (int i = 0; i < 26; i++) config += "[C" + std::to_string(i) + ":25831]\nFitxer=capa.rel\n";
    Escriu("config.ini", config);
    CONFIGURACIO_SERVIDOR c;
    memset(&c, 0, sizeof c);
    InicialitzaConfiguracioServidor(&c, 1);
    snprintf(c.fitxer, sizeof c.fitxer, "%s", W("config.ini").c_str());
    // The count of messages below must hold only those of this read.
    tvtest::ResetUser();
    ASSERT_EQ(LlegeixCapesServei(&c, CAPES_SERVEI_WMS), 0);
    ASSERT_EQ(c.n_capes, 4u + 26u);
    EXPECT_EQ(c.capacitat_capes, 50);
    EXPECT_STREQ(c.capes[0].nom, "Roads");
    EXPECT_STREQ(c.capes[0].crs[0].crs, "EPSG:25831");
    EXPECT_EQ(c.capes[0].visible, 1);
    EXPECT_STREQ(c.capes[1].crs[0].crs, "EPSG:25831");
    // "00" reads as not visible and "si" as visible; a layer without the key, such as Roads, is
    // visible.
    EXPECT_EQ(c.capes[1].visible, 0);
    EXPECT_STREQ(c.capes[2].crs[0].crs, "CRS:84");
    EXPECT_EQ(c.capes[2].visible, 1);
    // In the file the name has a backslash and an n, which the reader turns into a line end.
    EXPECT_STREQ(c.capes[3].nom, "Dues\nLinies");
    // The envelope of the current CRS from the finest level's files.
    EXPECT_EQ(c.capes[0].crs[0].envolupant.MinX, 400000);
    // The tile begins at 4600000 and has a side of 1000, which gives 4601000.
    EXPECT_EQ(c.capes[0].crs[0].envolupant.MaxY, 4601000);
    ASSERT_NE(c.capes[0].getmap, nullptr);
    // The missing layer file is reported and left out; the tiled one is left out without a word.
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("no_hi_es.rel"), std::string::npos);
    EXPECT_EQ(DeterminaCRSCapaServidor(&c.capes[0]), 1); // the tile's REL names no system
    AlliberaConfiguracioServidor(&c);
    EXPECT_EQ(c.capes, nullptr);
}

TEST_F(NivellsEntrada, TypicalQueriesOfTheConfiguration)
{
    // Camp2 has neither descriptor nor buffer and is kept with an empty descriptor; the empty
    // Camp3 is not a field, so two are counted.
    Escriu("q1.ini", "[DonaConsultaTipica]\nFitxer=dades.dbf\nCamp1=NOM\ndescriptor1=Nom\nbuffer1=10\nCamp2=CODI\nCamp3=\n");
    // One of the three queries is kept. Q1 has the bare code 4326, completed to EPSG:4326. Q2 has
    // a CRS but no file, and Q3 has a file but no CRS; just one message is expected, the one for
    // Q2.
    Escriu("config.ini", "[ConsultaTipica]\nQ1:4326=q1.ini\nQ2:EPSG:25831=\nQ3:=q1.ini\n");
    CONFIGURACIO_SERVIDOR c;
    memset(&c, 0, sizeof c);
    InicialitzaConfiguracioServidor(&c, 1);
    snprintf(c.fitxer, sizeof c.fitxer, "%s", W("config.ini").c_str());
    tvtest::ResetUser();
    ASSERT_EQ(LlegeixConsultesTipiquesServei(&c), 0);
    ASSERT_EQ(c.n_consultes, 1u);
    EXPECT_STREQ(c.consultes[0].nom, "Q1");
    EXPECT_STREQ(c.consultes[0].crs, "EPSG:4326");
    ASSERT_NE(c.consultes[0].consulta, nullptr);
    // The reference points into the configuration and cannot be used once it is released at the
    // end.
    const DONA_CONSULTA_TIPICA &d = *c.consultes[0].consulta;
    ASSERT_EQ(d.n_camps, 2u);
    EXPECT_STREQ(d.camps[0].camp, "NOM");
    EXPECT_STREQ(d.camps[0].descriptor, "Nom");
    EXPECT_EQ(d.camps[0].buffer, 10);
    EXPECT_STREQ(d.camps[1].descriptor, "");
    EXPECT_NE(std::string(d.fitxer).find("dades.dbf"), std::string::npos);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u); // Q2's empty file: message 3 with an empty name
    EXPECT_NE(tvtest::User().boxes[0].text.find("Cannot open  file."), std::string::npos) << tvtest::User().boxes[0].text;
    AlliberaConfiguracioServidor(&c);
}

// Copies and comparisons of the records of a layer.
TEST_F(NivellsEntrada, CopiesAndComparisons)
{
    Tessela("n/a.png", 400000, 4600000, 1000);
    Escriu("n.lst", "n\\a.png\n");
    Escriu("capa.rel", "[GetMap]\nTitle=Rius\nParamNames=TIME\nParamDefaults=2010\n%TIME%:Fitxer_25=n.lst\n"
                       "[Param:TIME:2010]\ndesc=x\n[GetFeatureInfo]\nTaulaPrincipal=t.dbf\n");
    Escriu("config.ini", "[Rius:25831]\nFitxer=capa.rel\n");
    CONFIGURACIO_SERVIDOR c;
    memset(&c, 0, sizeof c);
    InicialitzaConfiguracioServidor(&c, 1);
    snprintf(c.fitxer, sizeof c.fitxer, "%s", W("config.ini").c_str());
    ASSERT_EQ(LlegeixCapesServei(&c, CAPES_SERVEI_WMS), 0);
    ASSERT_EQ(c.n_capes, 1u);
    CAPA_SERVIDOR copia;
    InicialitzaCapaServidor(&copia);
    // The copy must own its memory: it is changed below without touching the original, and both
    // are released.
    ASSERT_EQ(CopiaCapaServidor(&c.capes[0], &copia), 0);
    EXPECT_EQ(ComparaDescripcioGetMap(c.capes[0].getmap, copia.getmap), 0);
    EXPECT_EQ(ComparaDescripcioGetFeatureInfo(c.capes[0].getfeatureinfo, copia.getfeatureinfo), 0);
    EXPECT_EQ(ComparaParametresCapa(c.capes[0].parametres, c.capes[0].n_parametres, copia.parametres, copia.n_parametres), 0);
    EXPECT_EQ(copia.crs[0].envolupant.MinX, 400000);
    // A level resolution within 25 epsilons is the same; 25.0001 is not.
    NIVELL_RESOLUCIO &nv = copia.getmap->estils[0].entrades[0].nivells[0];
    nv.resolucio = 25 * (1 + 1e-15);
    EXPECT_EQ(ComparaDescripcioGetMap(c.capes[0].getmap, copia.getmap), 0);
    nv.resolucio = 25.0001;
    EXPECT_EQ(ComparaDescripcioGetMap(c.capes[0].getmap, copia.getmap), 1);
    // Put back so that the title is the only difference left for the next comparison.
    nv.resolucio = 25;
    copia.getmap->titol[0] = 'r';
    EXPECT_EQ(ComparaDescripcioGetMap(c.capes[0].getmap, copia.getmap), 1); // titles compare with case
    copia.parametres[0].nom[0] = 't';
    EXPECT_EQ(ComparaParametreCapa(&c.capes[0].parametres[0], &copia.parametres[0]), 0); // parameters without
    copia.parametres[0].n_llistes = 1;
    EXPECT_EQ(ComparaParametreCapa(&c.capes[0].parametres[0], &copia.parametres[0]), 1);
    // The copy has no list behind that count. It goes back to 0 before the copy is released, so
    // that the release does not look for one.
    copia.parametres[0].n_llistes = 0;
    // A style with room for three entries and one entry: three slots copied.
    ESTIL_GETMAP &e = c.capes[0].getmap->estils[0];
    ASSERT_GE(e.capacitat_entrades, 1);
    e.capacitat_entrades = 3;
    // The entries are enlarged with realloc because the record's memory is later freed by
    // AlliberaConfiguracioServidor. The two new slots hold undefined bytes until memset clears
    // them, and copying them before that would follow stray pointers.
    e.entrades = static_cast<ENTRADA_ESTIL *>(realloc(e.entrades, 3 * sizeof(ENTRADA_ESTIL)));
    memset(&e.entrades[1], 0, 2 * sizeof(ENTRADA_ESTIL));
    // A mark in the third slot, beyond the single entry in use. Finding it in the copy shows that
    // copying goes by capacity and not by count.
    e.entrades[2].resolucio_maxima = 7;
    DESCRIPCIO_GETMAP gm{};
    ASSERT_EQ(CopiaDescripcioGetMap(c.capes[0].getmap, &gm), 0);
    EXPECT_EQ(gm.estils[0].capacitat_entrades, 3);
    EXPECT_EQ(gm.estils[0].n_entrades, 1u);
    EXPECT_EQ(gm.estils[0].entrades[2].resolucio_maxima, 7);
    AlliberaDescripcioGetMap(&gm);
    AlliberaCapaServidor(&copia);
    AlliberaConfiguracioServidor(&c);
    // A typical query's "buffer" compares exactly.
    DONA_CONSULTA_TIPICA a{}, b{};
    CAMP_CONSULTA_TIPICA ca{const_cast<char *>("NOM"), const_cast<char *>(""), 10};
    // a borrows a local field with literal texts, so it must never go to
    // AlliberaDonaConsultaTipica; only b, which holds its own copies, is released.
    a.camps = &ca;
    a.n_camps = a.capacitat_camps = 1;
    ASSERT_EQ(CopiaDonaConsultaTipica(&a, &b), 0);
    EXPECT_EQ(ComparaDonaConsultaTipica(&a, &b), 0);
    // The change is far below the tolerance used for resolutions and yet counts as a difference.
    b.camps[0].buffer = 10 * (1 + 1e-15);
    EXPECT_EQ(ComparaDonaConsultaTipica(&a, &b), 1);
    AlliberaDonaConsultaTipica(&b);
    // Two null records are equal, and a null one differs from a real one.
    EXPECT_EQ(ComparaDonaConsultaTipica(nullptr, nullptr), 0);
    EXPECT_EQ(ComparaDonaConsultaTipica(&a, nullptr), 1);
}

// The CRS of a list of files, from the REL files of the files it names (a polygon file through its arcs).
TEST_F(NivellsEntrada, CrsOfAListOfFiles)
{
    // Gives the path of the REL file that belongs to a data file, turned from the Windows form
    // into the one WriteFile needs.
    auto rel_de = [&](const char *nom) {
        const std::string r = DonaNomFitxerREL(W(nom).c_str(), nullptr, 0);
        return tvtest::CommandOutputLines("printf '%s' " + tvtest::QuoteForCommand(r) + " | sed 's|^Z:||; s|\\\\|/|g'")[0];
    };
    // Both data files are empty, so the CRS can come only from their REL files.
    Escriu("pol.pol", "");
    Escriu("arcs.arc", "");
    // The polygon's REL names no reference system, only its arcs, without extension. The reader
    // has to go on to the REL of arcs.arc, whose UTM-31N-ETRS89 is EPSG:25831.
    tvtest::WriteFile(rel_de("pol.pol"), "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=arcs\n");
    tvtest::WriteFile(rel_de("arcs.arc"), "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-31N-ETRS89\n");
    Escriu("llista.lst", "pol.pol\n");
    char crs[80] = "";
    ASSERT_TRUE(DonaCRSLlistaFitxers(W("llista.lst").c_str(), crs, sizeof crs));
    EXPECT_STREQ(crs, "EPSG:25831");
    // The list names a file that was never written, so no CRS is found and the result is false.
    Escriu("buida.lst", "cap.pol\n");
    EXPECT_FALSE(DonaCRSLlistaFitxers(W("buida.lst").c_str(), crs, sizeof crs));
}

} // namespace
