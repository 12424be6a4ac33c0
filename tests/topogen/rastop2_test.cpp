// Raster vectorisation on hand-drawn rasters whose arcs, nodes and tables are worked out by hand: the ring of
// a one-value raster and its node list's padding, islands, corners of three and four values, mask mode,
// several inputs, arcs and nodes only, the raster of NODATA alone, the internal errors of a second output
// name, the tables read back by dbfread, a record that does not fit its fields, and an output that a failed
// run leaves whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "rastop2_ajuts.h"
#include "testenv.h"
#include "topogen/rastop2.h"
#include "vector/TopDBF_taules.h"

namespace {

using rastop2test::Raster;
using tvtest::validador::U16;
using tvtest::validador::U32;

struct NodeLlegit {
    uint16_t arcs;
    uint8_t tipus;
    std::vector<uint32_t> llista;
};

class Vectoritzacio : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        dir = tvtest::NewFolder("vectoritzacio");
    }
    void TearDown() override
    {
        for (METADADES_CAPA *m : mds) AlliberaMetadades(m);
        std::filesystem::remove_all(dir);
    }
    std::string Caixes()
    {
        std::string s;
        for (auto &b : tvtest::User().boxes) s += b.text + ";";
        return s;
    }
    // The inputs (each written as a raster), vectorised into sortida with the options; the driver's result.
    int Vectoritza(const std::vector<Raster> &rs, const std::string &sortida, uint8_t indicadors,
                   const char *generalitzada = nullptr, uint32_t conserva = 0, const std::vector<std::string> &titols = {},
                   void (*prepara)(METADADES_CAPA *) = nullptr)
    {
        noms.clear();
        punters.clear();
        std::vector<METADADES_CAPA *> m;
        std::vector<int32_t> bandes;
        for (size_t i = 0; i < rs.size(); i++) {
            const std::string base = dir + "/" + sortida + "_e" + std::to_string(i);
            rastop2test::EscriuRaster(base, rs[i]);
            noms.push_back(tvtest::W(base));
            METADADES_CAPA *md = nullptr;
            EXPECT_EQ(LlegeixMetadades(tvtest::W(base + ".img").c_str(), &md, nullptr, LLEGEIX_MD_SENSE_NIVELL2) & MD_ERROR, 0);
            mds.push_back(md);
            m.push_back(md);
            bandes.push_back(0);
            if (md && prepara) prepara(md);
            if (md && i < titols.size())
                for (int l = 0; l < N_IDIOMES_MD; l++)
                    snprintf(md->identificacio.DatasetTitle[l], sizeof md->identificacio.DatasetTitle[l], "%s", titols[i].c_str());
        }
        for (std::string &n : noms) punters.push_back(n.data());
        std::string sortida_w = tvtest::W(dir + "/" + sortida), gen = generalitzada ? tvtest::W(dir + "/" + generalitzada) : "";
        PARAMETRES_VECTORITZACIO p{};
        p.ConservaNomsBandes = conserva;
        p.NImatges = uint32_t(rs.size());
        p.NomsImatges = punters.data();
        p.NomSortida = sortida_w.data();
        p.NomSortidaGeneralitzada = generalitzada ? gen.data() : nullptr;
        p.Metadades = m.data();
        p.Bandes = bandes.data();
        p.Indicadors = indicadors;
        return VectoritzaRaster(&p);
    }
    std::vector<NodeLlegit> Nodes(const std::string &base)
    {
        std::string b;
        EXPECT_TRUE(tvtest::validador::LlegeixTot(base + ".nod", &b));
        std::vector<NodeLlegit> v;
        if (b.size() < 48) return v;
        const uint32_t n = U32(b, 40);
        for (uint32_t i = 0; i < n; i++) {
            NodeLlegit k{U16(b, 48 + 8ull * i), uint8_t(b[48 + 8ull * i + 2]), {}};
            const uint32_t off = U32(b, 48 + 8ull * i + 4);
            for (uint32_t j = 0; j < k.arcs; j++) k.llista.push_back(U32(b, off + 4ull * j));
            v.push_back(k);
        }
        return v;
    }
    std::multiset<int> ArcsPerNode(const std::string &base)
    {
        std::multiset<int> s;
        for (const NodeLlegit &n : Nodes(base)) s.insert(n.arcs);
        return s;
    }
    std::string dir;
    std::vector<std::string> noms;
    std::vector<char *> punters;
    std::vector<METADADES_CAPA *> mds;
    tvtest::ResWorkFolder res;
};

Raster Fes(int C, int R, std::vector<int> cel, double min_x = 0, double min_y = 0, double cela = 1)
{
    Raster r;
    r.C = C;
    r.R = R;
    r.cel = std::move(cel);
    r.min_x = min_x;
    r.min_y = min_y;
    r.cela = cela;
    return r;
}

TEST_F(Vectoritzacio, OneValueRasterIsOneRingWithItsNodeAtTheTopLeftCorner)
{
    ASSERT_EQ(Vectoritza({Fes(5, 3, std::vector<int>(15, 9), 100, 200, 10)}, "un", VECTORITZA_CAMPS_DIRECTES), 0) << Caixes();
    const std::string base = dir + "/un";
    const std::vector<NodeLlegit> nodes = Nodes(base);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].arcs, 1);
    EXPECT_EQ(nodes[0].tipus, 2); // a ring closing on itself
    EXPECT_EQ(nodes[0].llista, std::vector<uint32_t>{0});
    // One 4-byte list padded to 8: header, one record, the list.
    EXPECT_EQ(std::filesystem::file_size(base + ".nod"), 48u + 8u + 8u);
    // The arc: from the top-left corner (100, 230) round the 50 x 30 border and back, 5 vertices, length 160.
    std::string b;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(base + ".arc", &b));
    ASSERT_EQ(U32(b, 40), 1u);
    EXPECT_EQ(U32(b, 48 + 32), 5u);
    const uint32_t off = U32(b, 48 + 36);
    EXPECT_EQ(off, 48u + 56u);
    EXPECT_EQ(tvtest::validador::F64(b, off), 100);
    EXPECT_EQ(tvtest::validador::F64(b, off + 8), 230);
    EXPECT_EQ(tvtest::validador::F64(b, 48 + 48), 160);
    EXPECT_EQ(rastop2test::ErrorsTopologia(base), "");
    // The tables as dbfread reads them.
    const std::vector<std::string> a = rastop2test::RegistresDbf(dir, base + "A.dbf");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0], "ID_GRAFIC N_VERTEXS LONG_ARC NODE_INI NODE_FI");
    EXPECT_EQ(a[1], "ID_GRAFIC=0 N_VERTEXS=5 LONG_ARC=160.0 NODE_INI=0 NODE_FI=0");
    const std::vector<std::string> n = rastop2test::RegistresDbf(dir, base + "N.dbf");
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0], "ID_GRAFIC ARCS_A_NOD TIPUS_NODE");
    EXPECT_EQ(n[1], "ID_GRAFIC=0 ARCS_A_NOD=1 TIPUS_NODE=2");
    // One polygon inside, of area 1500 and the raster's value.
    std::string errors;
    EXPECT_EQ(rastop2test::PecesNostres(dir, base, "", &errors), (rastop2test::Peces{{9, 1500000}}));
    EXPECT_EQ(errors, "");
}

TEST_F(Vectoritzacio, IslandRingHasItsNodeAtTheIslandsTopLeftCorner)
{
    // A 2 x 2 island of 2 in a 4 x 4 raster of 1.
    ASSERT_EQ(Vectoritza({Fes(4, 4, {1, 1, 1, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 1, 1, 1})}, "illa", VECTORITZA_CAMPS_DIRECTES), 0)
        << Caixes();
    const std::string base = dir + "/illa";
    const std::vector<NodeLlegit> nodes = Nodes(base);
    ASSERT_EQ(nodes.size(), 2u);
    for (const NodeLlegit &k : nodes) {
        EXPECT_EQ(k.arcs, 1);
        EXPECT_EQ(k.tipus, 2);
    }
    // The island's ring starts at (1, 3).
    const std::vector<std::string> a = rastop2test::RegistresDbf(dir, base + "A.dbf");
    ASSERT_EQ(a.size(), 3u);
    std::string b;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(base + ".arc", &b));
    bool trobat = false;
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t off = U32(b, 48 + 56ull * i + 36);
        if (U32(b, 48 + 56ull * i + 32) == 5 && tvtest::validador::F64(b, off) == 1 && tvtest::validador::F64(b, off + 8) == 3)
            trobat = true;
    }
    EXPECT_TRUE(trobat);
    std::string errors;
    EXPECT_EQ(rastop2test::PecesNostres(dir, base, "", &errors), (rastop2test::Peces{{1, 12000}, {2, 4000}}));
    EXPECT_EQ(rastop2test::ErrorsTopologia(base), "");
}

TEST_F(Vectoritzacio, CornersOfFourAndThreeValuesAreNodesOfFourAndThreeArcs)
{
    // Four values: the centre a node of four arcs, each border midpoint a node of three; 4 spokes and 4
    // border arcs.
    ASSERT_EQ(Vectoritza({Fes(2, 2, {1, 2, 3, 4})}, "quatre", VECTORITZA_NOMES_ARCS | VECTORITZA_CAMPS_DIRECTES), 0) << Caixes();
    EXPECT_EQ(ArcsPerNode(dir + "/quatre"), (std::multiset<int>{3, 3, 3, 3, 4}));
    EXPECT_EQ(rastop2test::RegistresDbf(dir, dir + "/quatreA.dbf").size(), 1u + 8u);
    // A T: 1 | 2 above 3 3: the centre of three arcs, the three border ends of three.
    ASSERT_EQ(Vectoritza({Fes(2, 2, {1, 2, 3, 3})}, "te", VECTORITZA_NOMES_ARCS | VECTORITZA_CAMPS_DIRECTES), 0) << Caixes();
    EXPECT_EQ(ArcsPerNode(dir + "/te"), (std::multiset<int>{3, 3, 3, 3}));
    // Diagonal: two cells of 1 meeting at a corner, a node of four arcs; the faces stay apart until the
    // rebuild joins them at that node.
    ASSERT_EQ(Vectoritza({Fes(2, 2, {1, 2, 2, 1})}, "diagonal", VECTORITZA_CAMPS_DIRECTES), 0) << Caixes();
    EXPECT_EQ(ArcsPerNode(dir + "/diagonal"), (std::multiset<int>{3, 3, 3, 3, 4}));
    std::string errors;
    EXPECT_EQ(rastop2test::PecesNostres(dir, dir + "/diagonal", "", &errors), (rastop2test::Peces{{1, 2000}, {2, 2000}}));
    // With arcs and nodes only there is no polygon file.
    EXPECT_FALSE(std::filesystem::exists(dir + "/quatre.pol"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/quatre.nod"));
}

TEST_F(Vectoritzacio, MaskModeTracesOnlyTheLimitsOfData)
{
    // Three values with data and a NODATA cell on the right: one ring round the data, values 1.
    ASSERT_EQ(Vectoritza({Fes(4, 1, {1, 2, 3, 0})}, "mascara", VECTORITZA_MASCARA | VECTORITZA_CAMPS_DIRECTES), 0) << Caixes();
    const std::string base = dir + "/mascara";
    EXPECT_EQ(ArcsPerNode(base), (std::multiset<int>{1}));
    std::string errors;
    EXPECT_EQ(rastop2test::PecesNostres(dir, base, "", &errors), (rastop2test::Peces{{1, 3000}}));
    EXPECT_EQ(errors, "");
    EXPECT_EQ(rastop2test::ErrorsTopologia(base), "");
}

TEST_F(Vectoritzacio, SeveralInputsBreakWhereAnyOfThemChanges)
{
    // 1 1 2 over 5 6 6: three polygons, (1,5), (1,6), (2,6), each with both values.
    ASSERT_EQ(Vectoritza({Fes(3, 1, {1, 1, 2}), Fes(3, 1, {5, 6, 6})}, "dues", VECTORITZA_CAMPS_DIRECTES), 0) << Caixes();
    const std::string base = dir + "/dues";
    tvtest::WriteFile(dir + "/dues.py", "from dbfread import DBF\nimport sys\nt = DBF(sys.argv[1])\n"
                                        "print(' '.join(t.field_names[-2:]))\n"
                                        "for r in t:\n"
                                        "    if r[t.field_names[-1]] is not None:\n"
                                        "        print(r[t.field_names[-2]], r[t.field_names[-1]], r['AREA'])\n");
    std::vector<std::string> l = tvtest::CommandOutputLines("/usr/bin/python3 " + tvtest::QuoteForCommand(dir + "/dues.py") + " " +
                                                                  tvtest::QuoteForCommand(base + "P.dbf") + " 2>&1");
    // Two bands under one descriptor: the second field is numbered for its input.
    ASSERT_EQ(l.size(), 4u);
    std::sort(l.begin() + 1, l.end());
    EXPECT_NE(l[0].find("ATR_L_002"), std::string::npos) << l[0];
    EXPECT_EQ(l[1], "1 5 1.0");
    EXPECT_EQ(l[2], "1 6 1.0");
    EXPECT_EQ(l[3], "2 6 1.0");
    EXPECT_EQ(rastop2test::ErrorsTopologia(base), "");
}

TEST_F(Vectoritzacio, SeveralInputsComposeTheTitleOfTheTables)
{
    // Further titles lower-cased at their first letter, unless their second is a capital; the last after "and".
    const std::vector<Raster> rs = {Fes(2, 1, {1, 2}), Fes(2, 1, {1, 1}), Fes(2, 1, {3, 3})};
    ASSERT_EQ(Vectoritza(rs, "titol", VECTORITZA_NOMES_ARCS | VECTORITZA_CAMPS_DIRECTES, nullptr, 0,
                         {"Land cover", "Vegetation", "SOILS map"}),
              0)
        << Caixes();
    char b[512];
    LlegeixCadenaINI("IDENTIFICATION", "DatasetTitle", "", b, sizeof b, tvtest::W(dir + "/titolA.rel").c_str());
    EXPECT_STREQ(b, "Land cover, vegetation and SOILS map");
    LlegeixCadenaINI("IDENTIFICATION", "DatasetTitle", "", b, sizeof b, tvtest::W(dir + "/titolN.rel").c_str());
    EXPECT_STREQ(b, "Land cover, vegetation and SOILS map");
    // Band names kept: the first input's title stays.
    ASSERT_EQ(Vectoritza(rs, "conserva", VECTORITZA_NOMES_ARCS | VECTORITZA_CAMPS_DIRECTES, nullptr, 1,
                         {"Land cover", "Vegetation", "SOILS map"}),
              0)
        << Caixes();
    LlegeixCadenaINI("IDENTIFICATION", "DatasetTitle", "", b, sizeof b, tvtest::W(dir + "/conservaA.rel").c_str());
    EXPECT_STREQ(b, "Land cover");
}

// A legend joined to the band: a DBF table of two fields.
void UneixLlegenda(METADADES_CAPA *md)
{
    DESCRIPCIO_BANDA &b = static_cast<BD_GENERICA *>(md->taula.descriptor)->banda[0];
    b.visible = 3;
    b.NTaulesAssociades = 1;
    b.TaulesAssociades = static_cast<BD_TAULA *>(calloc(1, sizeof(BD_TAULA)));
    BDXP *x = CreaBDXP(2);
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(OmpleCampBDXP(&x->Camp[0], "CLASS", "Class", 'N', 3, 0, 1));
    ASSERT_TRUE(OmpleCampBDXP(&x->Camp[1], "LABEL", "Label", 'C', 40, 0, 1));
    InicialitzaBD(&b.TaulesAssociades[0], BD_DBF, x, RELACIO_N_1_DICC);
    b.TaulesAssociades[0].alies = strdup("legend");
}

TEST_F(Vectoritzacio, NodataOfABandWithJoinedTablesIsAValueOfItsField)
{
    // A NODATA pocket of 2 x 2 cells inside cells of 1: blank and left out as a hole for a plain band; for
    // a band whose values index a joined legend, a polygon of the NODATA value, which the legend may name.
    const Raster r = Fes(4, 4, {1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1});
    ASSERT_EQ(Vectoritza({r}, "plana", VECTORITZA_CAMPS_DIRECTES), 0) << Caixes();
    std::string errors;
    EXPECT_EQ(rastop2test::PecesNostres(dir, dir + "/plana", "", &errors), (rastop2test::Peces{{1, 12000}}));
    ASSERT_EQ(Vectoritza({r}, "unida", VECTORITZA_CAMPS_DIRECTES, nullptr, 0, {}, UneixLlegenda), 0) << Caixes();
    EXPECT_EQ(rastop2test::PecesNostres(dir, dir + "/unida", "", &errors), (rastop2test::Peces{{0, 4000}, {1, 12000}}));
    EXPECT_EQ(errors, "");
    // The polygon table's field keeps the join.
    EXPECT_NE(tvtest::ReadFile(dir + "/unidaP.rel").find("legend"), std::string::npos);
    EXPECT_EQ(tvtest::ReadFile(dir + "/planaP.rel").find("legend"), std::string::npos);
    // Two inputs joined to tables of one name: the second field's is renamed.
    ASSERT_EQ(Vectoritza({r, r}, "dues_unides", VECTORITZA_CAMPS_DIRECTES, nullptr, 0, {}, UneixLlegenda), 0) << Caixes();
    const std::string rel = tvtest::ReadFile(dir + "/dues_unidesP.rel");
    EXPECT_NE(rel.find("legend_2"), std::string::npos) << rel;
    EXPECT_EQ(rel.find("legend_3"), std::string::npos);
}

TEST_F(Vectoritzacio, RasterOfNodataAloneFindsNoBoundaryAndLeavesNoArcFile)
{
    const std::string antic = "an older layer";
    tvtest::WriteFile(dir + "/buit.arc", antic);
    tvtest::ResetUser();
    EXPECT_EQ(Vectoritza({Fes(3, 2, std::vector<int>(6, 0))}, "buit", VECTORITZA_CAMPS_DIRECTES), -1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u) << Caixes();
    const std::string text = tvtest::User().boxes[0].text;
    EXPECT_EQ(text.rfind("No value change has been detecteted in the image file ", 0), 0u) << text;
    EXPECT_NE(text.find("buit_e0.img"), std::string::npos) << text;
    // The older output stays whole; the run left nothing of its own.
    EXPECT_EQ(tvtest::ReadFile(dir + "/buit.arc"), antic);
    EXPECT_FALSE(std::filesystem::exists(dir + "/buit.nod"));
    for (auto &e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    // Two inputs: the message for any image.
    tvtest::ResetUser();
    EXPECT_EQ(Vectoritza({Fes(3, 2, std::vector<int>(6, 0)), Fes(3, 2, std::vector<int>(6, 0))}, "buits", 0), -1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text.rfind("No value change has been detecteted in any image file.", 0), 0u);
}

TEST_F(Vectoritzacio, ARasterShorterThanItsRowsFailsAndLeavesTheOlderLayerWhole)
{
    // A first layer; then a raster whose file lacks its last row, over the same output.
    ASSERT_EQ(Vectoritza({Fes(3, 2, {1, 2, 2, 1, 1, 2})}, "curt", VECTORITZA_CAMPS_DIRECTES), 0) << Caixes();
    const std::string arc = tvtest::ReadFile(dir + "/curt.arc"), pol = tvtest::ReadFile(dir + "/curt.pol"),
                      taula = tvtest::ReadFile(dir + "/curtP.dbf");
    Raster r = Fes(3, 3, {5, 5, 6, 5, 6, 6, 6, 6, 6});
    const std::string base = dir + "/curt_e0";
    rastop2test::EscriuRaster(base, r);
    std::filesystem::resize_file(base + ".img", 6);
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadades(tvtest::W(base + ".img").c_str(), &md, nullptr, LLEGEIX_MD_SENSE_NIVELL2) & MD_ERROR, 0);
    mds.push_back(md);
    std::string nom = tvtest::W(base), sortida = tvtest::W(dir + "/curt");
    char *noms_e[1] = {nom.data()};
    METADADES_CAPA *m[1] = {md};
    int32_t bandes[1] = {0};
    PARAMETRES_VECTORITZACIO p{};
    p.NImatges = 1;
    p.NomsImatges = noms_e;
    p.NomSortida = sortida.data();
    p.Metadades = m;
    p.Bandes = bandes;
    p.Indicadors = VECTORITZA_CAMPS_DIRECTES;
    tvtest::ResetUser();
    EXPECT_EQ(VectoritzaRaster(&p), 1);
    EXPECT_FALSE(tvtest::User().boxes.empty());
    EXPECT_EQ(tvtest::ReadFile(dir + "/curt.arc"), arc);
    EXPECT_EQ(tvtest::ReadFile(dir + "/curt.pol"), pol);
    EXPECT_EQ(tvtest::ReadFile(dir + "/curtP.dbf"), taula);
    for (auto &e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(Vectoritzacio, ASecondOutputNameWithDirectFieldsOrArcsOnlyIsAnInternalError)
{
    for (uint8_t opcio : {uint8_t(VECTORITZA_CAMPS_DIRECTES), uint8_t(VECTORITZA_NOMES_ARCS)}) {
        tvtest::ResetUser();
        EXPECT_EQ(Vectoritza({Fes(2, 1, {1, 2})}, "segona", opcio, "generalitzada"), 1);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_EQ(tvtest::User().boxes[0].text.rfind("Unexpected error in line", 0), 0u) << Caixes();
        EXPECT_FALSE(std::filesystem::exists(dir + "/segona.arc"));
        EXPECT_FALSE(std::filesystem::exists(dir + "/generalitzada.arc"));
    }
}

TEST_F(Vectoritzacio, AnOutputIsReplacedWholeByTheNewLayer)
{
    // A first layer, then a second run over it with another raster: every file is the new one.
    ASSERT_EQ(Vectoritza({Fes(2, 2, {1, 2, 3, 4})}, "capa", VECTORITZA_CAMPS_DIRECTES), 0) << Caixes();
    ASSERT_EQ(Vectoritza({Fes(2, 1, {7, 7})}, "capa", VECTORITZA_CAMPS_DIRECTES), 0) << Caixes();
    std::string errors;
    EXPECT_EQ(rastop2test::PecesNostres(dir, dir + "/capa", "", &errors), (rastop2test::Peces{{7, 2000}}));
    EXPECT_EQ(ArcsPerNode(dir + "/capa"), (std::multiset<int>{1}));
    EXPECT_EQ(rastop2test::ErrorsTopologia(dir + "/capa"), "");
}

TEST_F(Vectoritzacio, ATableRecordLongerThanItsFieldsIsRefusedNotCut)
{
    // A record of 12 bytes cannot take 13 characters: nothing is written, the failure is said.
    char registre[12];
    memset(registre, 'x', sizeof registre);
    EXPECT_EQ(PosaRegistreVectoritzat(registre, 12, " 123456789012"), 1);
    EXPECT_EQ(std::string(registre, 12), std::string(12, 'x'));
    EXPECT_EQ(PosaRegistreVectoritzat(registre, 12, " 12"), 0);
    EXPECT_EQ(std::string(registre, 12), " 12         ");
    // Through the node table: a node type wider than its one-digit field stops the table with its message, and
    // no table is left.
    ASSERT_EQ(Vectoritza({Fes(2, 1, {1, 2})}, "model", VECTORITZA_NOMES_ARCS | VECTORITZA_CAMPS_DIRECTES), 0) << Caixes();
    REGISTRE_NODE nodes[2] = {{3, 0, 0, 0}, {3, 10, 0, 0}};
    PARAMETRES_VECTORITZACIO p{};
    METADADES_CAPA *m[1] = {mds.back()};
    int32_t bandes[1] = {0};
    std::string treball = tvtest::W(dir + "/llarg");
    p.NImatges = 1;
    p.Metadades = m;
    p.Bandes = bandes;
    p.NomTreball = treball.data();
    p.NomSortida = treball.data();
    p.RegistresNodes = nodes;
    p.NNodes = 2;
    p.EnvolupantNodes = ENVOLUPANT{0, 1, 0, 1};
    tvtest::ResetUser();
    EXPECT_EQ(EscriuTaulaNodesVectoritzats(&p), 1);
    const std::string caixes = Caixes();
    EXPECT_NE(caixes.find("La fitxa 1 del fitxer DBF de nodes"), std::string::npos) << caixes;
    EXPECT_FALSE(std::filesystem::exists(dir + "/llargN.dbf"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/llargN.rel"));
}

TEST_F(Vectoritzacio, ArcsOnlyWithoutDirectFieldsAreSimplifiedWithTheCellWidth)
{
    // A staircase of unit cells under the diagonal of a 6 x 6 raster: traced, the inner boundary turns at
    // every corner; simplified with the cell width as tolerance (its steps lie within 0.71 of the diagonal)
    // it keeps its two ends only.
    std::vector<int> cel(36);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 6; x++) cel[size_t(y) * 6 + x] = x > y ? 2 : 1;
    auto Vertexs = [&](const std::string &base) {
        std::string b;
        EXPECT_TRUE(tvtest::validador::LlegeixTot(base + ".arc", &b));
        std::vector<uint32_t> v;
        for (uint32_t i = 0; b.size() >= 48 && i < U32(b, 40); i++) v.push_back(U32(b, 48 + 56ull * i + 32));
        std::sort(v.begin(), v.end());
        return v;
    };
    ASSERT_EQ(Vectoritza({Fes(6, 6, cel)}, "tracat", VECTORITZA_NOMES_ARCS | VECTORITZA_CAMPS_DIRECTES), 0) << Caixes();
    ASSERT_EQ(Vectoritza({Fes(6, 6, cel)}, "simplificat", VECTORITZA_NOMES_ARCS), 0) << Caixes();
    // Three arcs between the nodes at (1, 6) and (6, 1): the staircase (11 vertices traced, 2 kept), the
    // border of the 2s round the top-right corner (3, kept: the corner is 3.5 off the chord) and that of the
    // 1s round the three other corners (5; of them (0, 0) is kept, while (0, 6) and (6, 0) lie 0.99 off the
    // chords left).
    EXPECT_EQ(Vertexs(dir + "/tracat"), (std::vector<uint32_t>{3, 5, 11}));
    EXPECT_EQ(Vertexs(dir + "/simplificat"), (std::vector<uint32_t>{2, 3, 3}));
    EXPECT_EQ(rastop2test::ErrorsTopologia(dir + "/simplificat"), "");
    // The table counts the kept vertices; the file holds no more than the records name.
    const std::vector<std::string> a = rastop2test::RegistresDbf(dir, dir + "/simplificatA.dbf");
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(std::filesystem::file_size(dir + "/simplificat.arc"), 48u + 3 * 56u + (2 + 3 + 3) * 16u);
    EXPECT_FALSE(std::filesystem::exists(dir + "/simplificat.pol"));
}

TEST_F(Vectoritzacio, WithoutDirectFieldsTheLayerIsGeneralisedIntoTheSecondName)
{
    // A block of 2 in a raster of 1: the generalised layer keeps both polygons and their values; the first
    // output never appears.
    std::vector<int> cel(64, 1);
    for (int y = 2; y < 6; y++)
        for (int x = 2; x < 6; x++) cel[size_t(y) * 8 + x] = 2;
    ASSERT_EQ(Vectoritza({Fes(8, 8, cel)}, "primera", 0, "generalitzada"), 0) << Caixes();
    EXPECT_FALSE(std::filesystem::exists(dir + "/primera.arc"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/primera.pol"));
    ASSERT_TRUE(std::filesystem::exists(dir + "/generalitzada.pol"));
    std::string errors;
    const rastop2test::Peces p = rastop2test::PecesNostres(dir, dir + "/generalitzada", "", &errors);
    ASSERT_EQ(p.size(), 2u) << errors;
    EXPECT_EQ(p[0].first, 1);
    EXPECT_EQ(p[1].first, 2);
    // Smoothing rounds the block's corners: its area is near the 16 cells, the total stays 64.
    EXPECT_NEAR(p[1].second / 1000.0, 16, 2);
    EXPECT_EQ(p[0].second + p[1].second, 64000);
}

TEST_F(Vectoritzacio, EllipsoidalLengthsInAProjectedSystemAgreeWithGeod)
{
    ASSERT_EQ(tvtest::CommandOutput("command -v cs2cs >/dev/null && command -v geod >/dev/null && echo si"), "si\n")
        << "cs2cs and geod (proj-bin) are needed for the geodesic lengths";
    // Three by two cells of 1 km in UTM 31N (ETRS89): one ring, 10 km round.
    Raster r = Fes(3, 2, std::vector<int>(6, 4), 430000, 4580000, 1000);
    r.sistema = "UTM-31N-ETRS89";
    ASSERT_EQ(Vectoritza({r}, "utm", VECTORITZA_CAMPS_DIRECTES), 0) << Caixes();
    const std::vector<std::string> a = rastop2test::RegistresDbf(dir, dir + "/utmA.dbf");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0], "ID_GRAFIC N_VERTEXS LONG_ARC LONG_ARCE NODE_INI NODE_FI");
    const size_t i = a[1].find("LONG_ARCE=");
    ASSERT_NE(i, std::string::npos) << a[1];
    const double nostra = atof(a[1].c_str() + i + 10);
    // The ring's corners through cs2cs, the edges through geod.
    const std::vector<PUNT_2D> anell = {{430000, 4582000}, {433000, 4582000}, {433000, 4580000}, {430000, 4580000}, {430000, 4582000}};
    std::string entrada;
    for (const PUNT_2D &q : anell) entrada += FormataText("%.6f %.6f\\n", q.x, q.y);
    std::istringstream s(tvtest::CommandOutput("printf '" + entrada + "' | cs2cs -f %.12f +proj=utm +zone=31 +ellps=GRS80 +to +proj=longlat +ellps=GRS80"));
    std::vector<std::pair<double, double>> ll;
    double lon, lat, z;
    while (s >> lon >> lat >> z) ll.push_back({lon, lat});
    ASSERT_EQ(ll.size(), anell.size());
    double esperada = 0;
    for (size_t k = 1; k < ll.size(); k++)
        esperada += atof(tvtest::CommandOutput(FormataText("echo '%.12f %.12f %.12f %.12f' | geod -I -f %%.12f +ellps=GRS80 | awk '{print $3}'",
                                                           ll[k - 1].second, ll[k - 1].first, ll[k].second, ll[k].first))
                             .c_str());
    EXPECT_NEAR(nostra, esperada, 0.002);
    EXPECT_NE(nostra, 10000); // the projection's scale shows
    // Planar lengths turned off by nothing: LONG_ARC is the grid's own 10 km.
    EXPECT_NE(a[1].find("LONG_ARC=10000.0"), std::string::npos) << a[1];
}

} // namespace
