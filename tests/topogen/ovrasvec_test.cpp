// Zonal statistics on small literal layers: the statistics fields of a categorical and of a quantitative
// band worked by hand, features without cells (outside the grid, smaller than a cell, over NODATA) left blank,
// records of one identifier sharing their statistics, the refusals, operations that are not available
// reported as failures, and an output that a failed run leaves as it was.
#include <gtest/gtest.h>
#include <shapefil.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "general/datfitx.h"
#include "general/ini.h"
#include "metadata/catgoria.h"
#include "metadata/escriumd.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/odbc_dbf.h"
#include "metadata/docmetadades.h"
#include "metadata/llegeixmd.h"
#include "ovrasvec_ajuts.h"
#include "testenv.h"
#include "topogen/ovrasvec.h"

namespace ovrasvec_prova {
namespace {

namespace fs = std::filesystem;
using ovrasvectest::Fila;
using ovrasvectest::Poligon;
using ovrasvectest::Raster;
using ovrasvectest::Rectangle;

class ZonalLiterals : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        dir = tvtest::NewFolder("ovrasvec");
    }
    void TearDown() override
    {
        AlliberaDocRaster(graella);
        AlliberaMetadades(md);
        fs::remove_all(dir);
    }
    std::string W(const std::string &nom) { return tvtest::W(dir + "/" + nom); }
    // The raster's band for a request, read as the file entry point reads it.
    void LlegeixBanda(const std::string &raster)
    {
        ASSERT_FALSE(LlegeixMetadades(W(raster).c_str(), &md, nullptr, 0) & MD_ERROR);
        uint32_t n = 0;
        char lletra = 0;
        const std::string rel = dir + "/" + raster.substr(0, raster.size() - 4) + "I.rel";
        DOC_RASTER *b = (DOC_RASTER *)ConverteixMetadadesADoc(md, tvtest::W(rel).c_str(), &n, &lletra);
        ASSERT_TRUE(b && n == 1 && lletra == 'I') << n << " " << lletra << " " << md->FitxerRELPropi;
        graella = CopiaDocRaster(&b[0]);
        AlliberaDocsDeMetadades(b, n, lletra);
    }
    int Superposa(const std::string &vector, const std::string &raster, const std::string &sortida, int operacio = 1,
                  int32_t mediana = 8)
    {
        if (!graella) LlegeixBanda(raster);
        const std::string v = W(vector), r = W(raster), s = W(sortida);
        PETICIO_SUPERPOSICIO p = {};
        p.sortida = s.c_str();
        p.raster = r.c_str();
        p.md_raster = md;
        p.graella = graella;
        p.vector = v.c_str();
        p.operacio = operacio;
        p.decimals = 6;
        p.opcio_mediana = mediana;
        return SuperposaRasterVector(&p);
    }
    std::string dir;
    METADADES_CAPA *md = nullptr;
    DOC_RASTER *graella = nullptr;
};

TEST_F(ZonalLiterals, BandaCategoricaModaPercentatgeIShannon)
{
    // Cells 1, 1, 2 under the polygon: mode 1 in 2 of 3 cells (67 %), Shannon's index 0.918 with the run's
    // decimals.
    Raster r;
    r.codi = 1, r.C = 3, r.R = 1, r.cel = {1, 1, 2}, r.tractament = 1;
    ovrasvectest::EscriuRaster(dir, "r", r);
    ovrasvectest::ImportaCapa(dir, "v", {{{Rectangle(0.2, 0.2, 2.8, 0.8)}, 1}});
    ASSERT_EQ(CalculaEstadistiquesZonalsFitxers(W("v.pol").c_str(), W("r.img").c_str(), W("s.pol").c_str()), 0)
        << ovrasvectest::Caixa();
    auto f = ovrasvectest::LlegeixSortida(dir + "/sP.dbf");
    ASSERT_EQ(f.count(1), 1u);
    EXPECT_EQ(f[1]["NREG_DADES"], "3");
    EXPECT_EQ(f[1]["MODA"], "1");
    EXPECT_EQ(f[1]["PCNT_MODA"], "67");
    EXPECT_EQ(f[1]["I_SHANNON"], "0.918296");
    EXPECT_EQ(f[1]["MIN"], "1");
    EXPECT_EQ(f[1]["MAX"], "2");
    EXPECT_EQ(f[1].count("MITJANA"), 0u);
    // The output's geometry is the vector's, and its documentation names the new table.
    EXPECT_EQ(tvtest::ReadFile(dir + "/s.pol"), tvtest::ReadFile(dir + "/v.pol"));
    EXPECT_TRUE(fs::exists(dir + "/sP.rel"));
    // Its title: the vector's, the words of the statistics and the raster's title.
    METADADES_CAPA *s = nullptr, *rm = nullptr;
    ASSERT_FALSE(LlegeixMetadades(W("s.pol").c_str(), &s, nullptr, 0) & MD_ERROR);
    ASSERT_FALSE(LlegeixMetadades(W("r.img").c_str(), &rm, nullptr, 0) & MD_ERROR);
    const std::string titol = s->identificacio.DatasetTitle[0], titol_raster = rm->identificacio.DatasetTitle[0];
    AlliberaMetadades(s);
    AlliberaMetadades(rm);
    ASSERT_FALSE(titol_raster.empty());
    // (The REL keeps no blank at the end of a value.)
    const std::string cua = "  enriched with statistical fields calculated from " + titol_raster;
    EXPECT_TRUE(titol.size() >= cua.size() && titol.compare(titol.size() - cua.size(), cua.size(), cua) == 0) << titol;
}

// A categorical band whose codes a legend describes: the mode, the minimum and the maximum are codes of the
// legend too, so each of them gets a copy of it in the output's folder; the count does not.
TEST_F(ZonalLiterals, BandaCategoricaDonaLaLlegendaAModaMinimIMaxim)
{
    Raster r;
    r.codi = 1, r.C = 3, r.R = 1, r.cel = {3, 3, 9}, r.tractament = 1;
    ovrasvectest::EscriuRaster(dir, "r", r);
    ovrasvectest::ImportaCapa(dir, "v", {{{Rectangle(0.2, 0.2, 2.8, 0.8)}, 1}});
    DBFHandle d = DBFCreate((dir + "/llegenda.dbf").c_str());
    ASSERT_NE(d, nullptr);
    DBFAddField(d, "CODI", FTInteger, 3, 0);
    DBFAddField(d, "NOM", FTString, 12, 0);
    DBFWriteIntegerAttribute(d, 0, 0, 3);
    DBFWriteStringAttribute(d, 0, 1, "tres");
    DBFWriteIntegerAttribute(d, 1, 0, 9);
    DBFWriteStringAttribute(d, 1, 1, "nou");
    DBFClose(d);
    LlegeixBanda("r.img");
    DESCRIPCIO_BANDA &b = static_cast<BD_GENERICA *>(md->taula.descriptor)->banda[0];
    ASSERT_EQ(b.TractamentVariable, TRACTAMENT_VARIABLE_CATEGORIC);
    BDXP *x = LlegeixCapcaleraBDXP(W("llegenda.dbf").c_str(), 0);
    ASSERT_NE(x, nullptr);
    x->CampRelacional = 0;
    b.visible = CAMP_AMB_TAULES_ASSOCIADES;
    b.NTaulesAssociades = 1;
    b.TaulesAssociades = static_cast<BD_TAULA *>(calloc(1, sizeof(BD_TAULA)));
    InicialitzaBD(&b.TaulesAssociades[0], BD_DBF, x, RELACIO_N_1_DICC);
    b.TaulesAssociades[0].alies = strdup("llegenda");
    // The legend's own documentation, with its title.
    const std::string rel_llegenda = W("llegenda.rel");
    ASSERT_EQ(EscriuCadenaINI("VERSIO", "Vers", "4", rel_llegenda.c_str()), 1);
    ASSERT_EQ(EscriuCadenaINI("VERSIO", "SubVers", "3", rel_llegenda.c_str()), 1);
    ASSERT_EQ(EscriuCadenaINI("TAULA_PRINCIPAL", "NomFitxer", "llegenda.dbf", rel_llegenda.c_str()), 1);
    ASSERT_EQ(EscriuCadenaINI("IDENTIFICATION", "DatasetTitle", "Classes", rel_llegenda.c_str()), 1);
    b.TaulesAssociades[0].NomREL = strdup(W("llegenda.rel").c_str());
    fs::create_directory(dir + "/sortida");
    ASSERT_EQ(Superposa("v.pol", "r.img", "sortida/s.pol"), 0) << ovrasvectest::Caixa();
    auto f = ovrasvectest::LlegeixSortida(dir + "/sortida/sP.dbf");
    EXPECT_EQ(f[1]["MODA"], "3");
    EXPECT_EQ(f[1]["MIN"], "3");
    EXPECT_EQ(f[1]["MAX"], "9");
    EXPECT_EQ(tvtest::ReadFile(dir + "/sortida/llegenda.dbf"), tvtest::ReadFile(dir + "/llegenda.dbf"));
    // Its documentation once for each field, named after the output and the field's word, titled by both.
    for (const char *paraula : {"Mode", "First", "Last"}) {
        char titol[256];
        LlegeixCadenaINI("IDENTIFICATION", "DatasetTitle", "", titol, sizeof titol,
                         W(std::string("sortida/s_") + paraula + ".rel").c_str());
        EXPECT_EQ(std::string(titol), std::string(paraula) + " - Classes");
    }
    // The output's documentation, read back: the three fields lead to the copy, the others to nothing.
    METADADES_CAPA *s = nullptr;
    ASSERT_FALSE(LlegeixMetadades(W("sortida/s.pol").c_str(), &s, nullptr, 0) & MD_ERROR);
    ASSERT_EQ(s->taula.TipusBD, BD_DBF);
    const BDXP *t = static_cast<const BDXP *>(s->taula.descriptor);
    for (uint32_t i = 0; i < t->ncamps; i++) {
        const std::string nom = t->Camp[i].NomCamp;
        SCOPED_TRACE(nom);
        const bool amb = nom == "MODA" || nom == "MIN" || nom == "MAX";
        ASSERT_EQ(t->Camp[i].NTaulesAssociades, amb ? 1u : 0u);
        if (!amb) continue;
        const BD_TAULA &a = t->Camp[i].TaulesAssociades[0];
        ASSERT_EQ(a.TipusBD, BD_DBF);
        EXPECT_EQ(EsMateixFitxer(static_cast<const BDXP *>(a.descriptor)->NomFitxer, W("sortida/llegenda.dbf").c_str(), 0, nullptr), 1)
            << static_cast<const BDXP *>(a.descriptor)->NomFitxer;
    }
    AlliberaMetadades(s);
}

TEST_F(ZonalLiterals, BandaQuantitativaEnteraRangMesU)
{
    // Values 2 and 5: range 5 - 2 + 1 for a band written as whole numbers; mean 3.5, population deviation 1.5.
    Raster r;
    r.codi = 2, r.C = 2, r.R = 1, r.cel = {2, 5};
    ovrasvectest::EscriuRaster(dir, "r", r);
    ovrasvectest::ImportaCapa(dir, "v", {{{Rectangle(0.1, 0.1, 1.9, 0.9)}, 1}});
    ASSERT_EQ(Superposa("v.pol", "r.img", "s.pol"), 0) << ovrasvectest::Caixa();
    auto f = ovrasvectest::LlegeixSortida(dir + "/sP.dbf");
    EXPECT_EQ(f[1]["NREG_DADES"], "2");
    EXPECT_EQ(f[1]["RANG"], "4");
    EXPECT_EQ(f[1]["MIN"], "2");
    EXPECT_EQ(f[1]["MAX"], "5");
    EXPECT_EQ(f[1]["SUMATORI"], "7");
    EXPECT_EQ(f[1]["MITJANA"], "3.500000");
    EXPECT_EQ(f[1]["DESV_EST"], "1.500000");
    EXPECT_EQ(f[1]["VARIANCIA"], "2.250000");
    EXPECT_EQ(f[1]["MEDIANA"], "4");  // 3.5, the mean of the two middle values, with the field's 0 decimals
}

TEST_F(ZonalLiterals, EntitatsSenseCellesBuides)
{
    // A polygon outside the grid, one smaller than a cell that holds no cell centre, one over NODATA cells
    // only, and one with a hole whose cells stay out.
    Raster r;
    r.codi = 4, r.C = 4, r.R = 4, r.amb_nodata = true, r.nodata = -9999;
    r.cel = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -9999, -9999, 15, 16};
    ovrasvectest::EscriuRaster(dir, "r", r);
    ovrasvectest::ImportaCapa(dir, "v",
                              {{{Rectangle(10, 10, 12, 12)}, 1},
                               {{Rectangle(2.6, 0.6, 2.9, 0.9)}, 2},
                               {{Rectangle(0.1, 0.1, 1.9, 0.9)}, 3},
                               {{Rectangle(0.1, 1.1, 3.9, 3.9), Rectangle(0.2, 1.2, 1.8, 2.8)}, 4}});
    ASSERT_EQ(Superposa("v.pol", "r.img", "s.pol"), 0) << ovrasvectest::Caixa();
    auto f = ovrasvectest::LlegeixSortida(dir + "/sP.dbf");
    // The table's record of polygon 0, the layer's outside, gets no statistics.
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[0]["ID_GRAFIC"], "0");
    EXPECT_EQ(f[0]["NREG_DADES"], "");
    for (int k : {1, 2, 3}) {
        EXPECT_EQ(f[k]["NREG_DADES"], "") << k;
        EXPECT_EQ(f[k]["MITJANA"], "") << k;
    }
    // Polygon 4 covers the three upper rows but the four cells of its hole (values 5, 6, 9 and 10).
    EXPECT_EQ(f[4]["NREG_DADES"], "8");
    EXPECT_EQ(f[4]["SUMATORI"], "48.000000");
    EXPECT_EQ(f[4]["MIN"], "1.000000");
    EXPECT_EQ(f[4]["MAX"], "12.000000");
}

TEST_F(ZonalLiterals, RegistresDUnMateixIdentificadorComparteixen)
{
    Raster r;
    r.codi = 1, r.C = 2, r.R = 1, r.cel = {3, 9};
    ovrasvectest::EscriuRaster(dir, "r", r);
    ovrasvectest::ImportaCapa(dir, "v", {{{Rectangle(0.1, 0.1, 0.9, 0.9)}, 1}, {{Rectangle(1.1, 0.1, 1.9, 0.9)}, 2}});
    // A second record of the last polygon, right after its first.
    DBFHandle d = DBFOpen((dir + "/vP.dbf").c_str(), "r+b");
    ASSERT_NE(d, nullptr);
    const int n = DBFGetRecordCount(d), id = DBFGetFieldIndex(d, "ID_GRAFIC");
    ASSERT_GE(id, 0);
    DBFWriteIntegerAttribute(d, n, id, DBFReadIntegerAttribute(d, n - 1, id));
    DBFWriteIntegerAttribute(d, n, DBFGetFieldIndex(d, "CLASSE"), 99);
    DBFClose(d);
    ASSERT_EQ(Superposa("v.pol", "r.img", "s.pol"), 0) << ovrasvectest::Caixa();
    auto f = ovrasvectest::LlegeixSortida(dir + "/sP.dbf");
    EXPECT_EQ(f[2]["MITJANA"], "9.000000");
    EXPECT_EQ(f[99]["MITJANA"], "9.000000");
    EXPECT_EQ(f[99]["NREG_DADES"], "1");
    EXPECT_EQ(f[1]["MITJANA"], "3.000000");
}

TEST_F(ZonalLiterals, ArcsRecorrenLesCellesQueTravessen)
{
    // An arc along the centres of the second row takes every cell it runs through, its first vertex's too, in
    // either direction.
    Raster r;
    r.codi = 2, r.C = 4, r.R = 2, r.cel = {1, 2, 3, 4, 10, 20, 30, 40};
    ovrasvectest::EscriuRaster(dir, "r", r);
    for (bool invers : {false, true}) {
        SCOPED_TRACE(invers ? "reversed" : "forward");
        std::vector<PUNT_2D> l = {{0.5, 0.5}, {3.5, 0.5}};
        if (invers) std::swap(l[0], l[1]);
        ovrasvectest::ImportaCapa(dir, "l", {{{l}, 1}}, true);
        ASSERT_EQ(Superposa("l.arc", "r.img", "s.arc"), 0) << ovrasvectest::Caixa();
        auto f = ovrasvectest::LlegeixSortida(dir + "/sA.dbf");
        ASSERT_EQ(f.count(1), 1u);
        EXPECT_EQ(f[1]["NREG_DADES"], "4");
        EXPECT_EQ(f[1]["SUMATORI"], "100");
        EXPECT_EQ(f[1]["MIN"], "10");
        EXPECT_EQ(f[1]["MAX"], "40");
    }
}

TEST_F(ZonalLiterals, IndexShannonAmbDecimals)
{
    // -sum p log2 p by hand: a half step (1.5) is written as such, not rounded to a whole number.
    const struct {
        std::vector<double> cel;
        const char *shannon;
    } casos[] = {
        {{1, 1, 2, 3}, "1.500000"},
        {{1, 2, 3, 4}, "2.000000"},
        {{1, 1, 1, 1}, "0.000000"},
        {{1, 1, 1, 2}, "0.811278"},
    };
    for (const auto &cas : casos) {
        SCOPED_TRACE(cas.shannon);
        Raster r;
        r.codi = 1, r.C = 4, r.R = 1, r.cel = cas.cel, r.tractament = 1;
        ovrasvectest::EscriuRaster(dir, "r", r);
        ovrasvectest::ImportaCapa(dir, "v", {{{Rectangle(0.2, 0.2, 3.8, 0.8)}, 1}});
        ASSERT_EQ(CalculaEstadistiquesZonalsFitxers(W("v.pol").c_str(), W("r.img").c_str(), W("s.pol").c_str()), 0)
            << ovrasvectest::Caixa();
        auto f = ovrasvectest::LlegeixSortida(dir + "/sP.dbf");
        EXPECT_EQ(f[1]["I_SHANNON"], cas.shannon);
    }
}

TEST_F(ZonalLiterals, MedianaIQuartilsNoDepenenDelsPoligonsAnteriors)
{
    // Four polygons over the same four values (an even count): with the alternating rule each still gets the
    // statistics the first one gets, one of the two middle values.
    Raster r;
    r.codi = 2, r.C = 4, r.R = 4;
    for (int i = 0; i < 4; i++) r.cel.insert(r.cel.end(), {1, 2, 3, 4});
    ovrasvectest::EscriuRaster(dir, "r", r);
    ovrasvectest::ImportaCapa(dir, "v",
                              {{{Rectangle(0.1, 0.1, 3.9, 0.9)}, 1},
                               {{Rectangle(0.1, 1.1, 3.9, 1.9)}, 2},
                               {{Rectangle(0.1, 2.1, 3.9, 2.9)}, 3},
                               {{Rectangle(0.1, 3.1, 3.9, 3.9)}, 4}});
    ASSERT_EQ(Superposa("v.pol", "r.img", "s.pol", 1, 1), 0) << ovrasvectest::Caixa();
    auto f = ovrasvectest::LlegeixSortida(dir + "/sP.dbf");
    ASSERT_EQ(f.count(1), 1u);
    EXPECT_TRUE(f[1]["MEDIANA"] == "2" || f[1]["MEDIANA"] == "3") << f[1]["MEDIANA"];
    for (int k : {2, 3, 4})
        for (const char *camp : {"QUARTIL_1", "MEDIANA", "QUARTIL_3"}) EXPECT_EQ(f[k][camp], f[1][camp]) << k << " " << camp;
}

TEST_F(ZonalLiterals, RefusosIOperacionsNoDisponiblesSonFallades)
{
    Raster r;
    r.codi = 1, r.C = 2, r.R = 1, r.cel = {3, 9};
    ovrasvectest::EscriuRaster(dir, "r", r);
    ovrasvectest::ImportaCapa(dir, "v", {{{Rectangle(0.1, 0.1, 1.9, 0.9)}, 1}});
    struct Cas {
        const char *vector, *sortida;
        int operacio;
        const char *missatge;
    } casos[] = {
        {"v.pol", "v.pol", 1, "Still not implemented."},
        {"v.pol", "s.pol", 2, "Still not implemented."},
        {"v.pol", "s.pol", 7, "Unexpected error"},
        {"v.pnt", "s.pnt", 1, "Unsupported vector format."},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::string(c.vector) + " -> " + c.sortida + " " + std::to_string(c.operacio));
        tvtest::ResetUser();
        EXPECT_EQ(Superposa(c.vector, "r.img", c.sortida, c.operacio), 1);
        EXPECT_EQ(ovrasvectest::Caixa().rfind(c.missatge, 0), 0u) << ovrasvectest::Caixa();
        EXPECT_FALSE(fs::exists(dir + "/sP.dbf"));
    }
    tvtest::ResetUser();
    EXPECT_EQ(CalculaEstadistiquesZonalsFitxers(W("v.pol").c_str(), W("r.img").c_str(), W("v.pol").c_str()), 1);
    EXPECT_EQ(ovrasvectest::Caixa(), "Input and output file names must be different.");
}

TEST_F(ZonalLiterals, FalladaDeixaLaSortidaAnteriorSencera)
{
    Raster r;
    r.codi = 1, r.C = 2, r.R = 2, r.cel = {3, 9, 4, 8};
    ovrasvectest::EscriuRaster(dir, "r", r);
    ovrasvectest::ImportaCapa(dir, "v", {{{Rectangle(0.1, 0.1, 1.9, 1.9)}, 1}});
    ASSERT_EQ(Superposa("v.pol", "r.img", "s.pol"), 0) << ovrasvectest::Caixa();
    const std::string taula = tvtest::ReadFile(dir + "/sP.dbf"), dades = tvtest::ReadFile(dir + "/s.pol");
    // The raster loses its last row: the run fails, says so, and the output of the earlier run stays whole.
    const std::string img = tvtest::ReadFile(dir + "/r.img");
    tvtest::WriteFile(dir + "/r.img", img.substr(0, 2));
    tvtest::ResetUser();
    EXPECT_EQ(Superposa("v.pol", "r.img", "s.pol"), 1);
    EXPECT_NE(ovrasvectest::Caixa().find("r.img"), std::string::npos) << ovrasvectest::Caixa();
    EXPECT_EQ(tvtest::ReadFile(dir + "/sP.dbf"), taula);
    EXPECT_EQ(tvtest::ReadFile(dir + "/s.pol"), dades);
    // Nothing of the failed run is left beside them.
    size_t fitxers = 0;
    for (const auto &e : fs::directory_iterator(dir)) fitxers += e.path().filename().string().rfind("s", 0) == 0;
    EXPECT_EQ(fitxers, 3u);  // s.pol, sP.dbf, sP.rel
}

TEST(ZonalParells, ExpansioDeParells)
{
    const CATEGORIA_ZONAL p[] = {{7, 2}, {3, 1}};
    uint32_t n = 0;
    double *v = nullptr;
    ASSERT_EQ(ExpandeixParellsValors(2, p, &n, &v), 1);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(v[0], 7);
    EXPECT_EQ(v[1], 7);
    EXPECT_EQ(v[2], 3);
    AlliberaValorsExpandits(&v);
    EXPECT_EQ(v, nullptr);
    // Empty input: done, the outputs untouched.
    n = 5;
    EXPECT_EQ(ExpandeixParellsValors(0, p, &n, &v), 1);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(v, nullptr);
}

}  // namespace
}  // namespace ovrasvec_prova
