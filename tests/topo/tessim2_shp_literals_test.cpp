// Shapefiles as inputs of arc-node building, written by shapelib's own writer: their parts and points become
// rows (repeated vertices dropped or moved apart, the format's no-data Z made missing, each row linked to
// record k of the .dbf for shape k), a table shorter than the shapes is refused, whole jobs structure them,
// and a selection on a shapefile clip input is refused.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ajuts_tessim.h"
#include "ajuts_tessim_shp.h"
#include "testenv.h"
#include "topo/tessim2.h"
#include "vector/LibTop.h"

namespace tessim_shp_prova {
namespace {

// Lines: each part a row; a two-vertex part of one point keeps two vertices, the second moved 5e-6 in X; a
// part of three equal vertices keeps two (the second dropped, the third moved); each row links to record k.
TEST_F(TessimShp, PartsOfLinesBecomeRows)
{
    EscriuShp(dir + "/linies", SHPT_ARC,
              {{{{{0, 0}, {10, 0}}, {{0, 5}, {2, 5}, {2, 5}, {4, 6}}}, {}},
               {{{{7, 7}, {7, 7}}}, {}},
               {{{{3, 3}, {3, 3}, {3, 3}}}, {}}},
              3);
    ASSERT_EQ(Llegeix(dir + "/linies.shp", 1, 1), 0) << Caixes();
    const std::vector<tessimtest::Fila> f = tessimtest::LlegeixFiles(c);
    ASSERT_EQ(f.size(), 4u);
    const std::vector<std::vector<PUNT_2D>> esperat = {
        {{0, 0}, {10, 0}}, {{0, 5}, {2, 5}, {4, 6}}, {{7, 7}, {7 + 5e-6, 7}}, {{3, 3}, {3 + 5e-6, 3}}};
    const int forma[] = {0, 0, 1, 2};
    for (size_t i = 0; i < f.size(); i++) {
        ASSERT_EQ(f[i].v.size(), esperat[i].size()) << "row " << i;
        for (size_t k = 0; k < f[i].v.size(); k++) {
            EXPECT_EQ(f[i].v[k].x, esperat[i][k].x) << "row " << i << " vertex " << k;
            EXPECT_EQ(f[i].v[k].y, esperat[i][k].y) << "row " << i << " vertex " << k;
        }
        ASSERT_EQ(f[i].enllacos.size(), 1u);
        EXPECT_EQ(f[i].enllacos[0].Registre, kCapcaleraDbfShp + forma[i] * kRegistreDbfShp) << "row " << i;
        EXPECT_EQ(c.Arc[i].Ordre, 0u);
    }
    EXPECT_EQ(c.NArcsLlegits, 4);
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
}

// Z: each vertex's own value; the format's no-data values (at most -1e38, or 1e308) become missing.
TEST_F(TessimShp, ZValuesOfShapesAndTheirNoData)
{
    EscriuShp(dir + "/z", SHPT_ARCZ, {{{{{0, 0}, {1, 0}, {2, 1}, {3, 1}}}, {5, -1e39, 1e308, 7.5}}}, 1);
    ASSERT_EQ(Llegeix(dir + "/z.shp", 1, 0), 0) << Caixes();
    ASSERT_EQ(c.NArcs, 1u);
    const tessimtest::Fila f = tessimtest::LlegeixFila(c, 0);
    ASSERT_EQ(f.nz, 1);
    EXPECT_EQ(f.z, (std::vector<double>{5, -1e300, -1e300, 7.5}));
    EXPECT_TRUE(c.Opcions & TESSIM_3D);
}

// Points: every vertex of every point shape a row whose envelope is the point.
TEST_F(TessimShp, PointShapesBecomePointRows)
{
    EscriuShp(dir + "/punts", SHPT_MULTIPOINT, {{{{{1, 2}, {3, 4}}}, {}}, {{{{5, 6}}}, {}}}, 2);
    ASSERT_EQ(Llegeix(dir + "/punts.shp", 2, 1, TESSIM_PUNTS), 0) << Caixes();
    ASSERT_EQ(c.NArcs, 3u);
    const double x[] = {1, 3, 5}, y[] = {2, 4, 6};
    const int forma[] = {0, 0, 1};
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(c.Arc[i].NVertexs, 0u);
        EXPECT_EQ(c.Arc[i].EnvBlocs.EnvTotal.MinX, x[i]);
        EXPECT_EQ(c.Arc[i].EnvBlocs.EnvTotal.MaxY, y[i]);
        EXPECT_EQ(tessimtest::LlegeixFila(c, i).enllacos.at(0).Registre, kCapcaleraDbfShp + forma[i] * kRegistreDbfShp);
    }
}

// Records of two tables read in turn for a whole result: a grid of ten horizontal lines (first shapefile) and
// ten vertical ones (second) cut each other into 220 arcs, and every arc's record carries the NUM of the line
// it lies on (100 + the line's number), read from the table of its own shapefile.
TEST_F(TessimShp, EveryArcOfATwoInputJobCarriesItsLinesRecord)
{
    std::vector<FormaShp> h, v;
    for (int i = 0; i < 10; i++) {
        h.push_back({{{{-1, double(i)}, {10, double(i)}}}, {}});
        v.push_back({{{{i + 0.5, -1}, {i + 0.5, 10}}}, {}});
    }
    EscriuShp(dir + "/h", SHPT_ARC, h, 10);
    EscriuShp(dir + "/v", SHPT_ARC, v, 10);
    CAPCALERA_VECTOR cap;
    REGISTRE_ARC *arcs = nullptr;
    ASSERT_NO_FATAL_FAILURE(Feina({dir + "/h.shp", dir + "/v.shp"}, dir + "/graella", TESSIM_ARCS | TESSIM_AUTOMATIC, &cap, &arcs));
    std::unique_ptr<REGISTRE_ARC, decltype(&free)> allibera(arcs, &free);
    ASSERT_EQ(cap.nElements, 220u);
    DBFHandle d = DBFOpen((dir + "/graellaA.dbf").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(DBFGetRecordCount(d), 220);
    const int camp = DBFGetFieldIndex(d, "NUM");
    ASSERT_GE(camp, 0);
    for (uint32_t a = 0; a < cap.nElements; a++) {
        const ENVOLUPANT &e = arcs[a].envolupant;
        const bool horitzontal = e.MinY == e.MaxY;
        const int linia = horitzontal ? int(e.MinY) : int(e.MinX - 0.5);
        EXPECT_EQ(DBFReadIntegerAttribute(d, int(a), camp), 100 + linia) << "arc " << a << (horitzontal ? " (horizontal)" : " (vertical)");
    }
    DBFClose(d);
}

// The lengths in the result's table are the arcs' own lengths as printf writes them at the field's width and
// decimals: bent lines of awkward lengths, side by side, each one arc.
TEST_F(TessimShp, TheTablesLengthsAreWrittenAsPrintfWritesThem)
{
    std::vector<FormaShp> l;
    for (int i = 0; i < 60; i++) {
        const double y = 2.0 * i, a = 0.1 + 0.7137 * i + 1e-7 * i * i, b = 0.3 + 0.011 * i;
        l.push_back({{{{0, y}, {a, y + b}, {a * 2.5 + 1.0 / 3.0, y}}}, {}});
    }
    EscriuShp(dir + "/llargs", SHPT_ARC, l, 60);
    CAPCALERA_VECTOR cap;
    REGISTRE_ARC *arcs = nullptr;
    ASSERT_NO_FATAL_FAILURE(Feina({dir + "/llargs.shp"}, dir + "/llargs_arcs", TESSIM_ARCS | TESSIM_AUTOMATIC, &cap, &arcs));
    std::unique_ptr<REGISTRE_ARC, decltype(&free)> allibera(arcs, &free);
    ASSERT_EQ(cap.nElements, 60u);
    DBFHandle d = DBFOpen((dir + "/llargs_arcsA.dbf").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    const int camp = DBFGetFieldIndex(d, "LONG_ARC");
    ASSERT_GE(camp, 0);
    int amplada = 0, decimals = 0;
    DBFGetFieldInfo(d, camp, nullptr, &amplada, &decimals);
    ASSERT_GT(decimals, 0);
    for (uint32_t a = 0; a < cap.nElements; a++) {
        char esperat[512];
        const int n = snprintf(esperat, sizeof esperat, "%*.*f", amplada, decimals, arcs[a].LONG_ARC);
        EXPECT_EQ(n, amplada) << "arc " << a << ": " << esperat;
        // shapelib hands the cell back without its padding.
        const char *xifres = esperat + strspn(esperat, " ");
        const char *cella = DBFReadStringAttribute(d, int(a), camp);
        ASSERT_NE(cella, nullptr);
        EXPECT_STREQ(cella + strspn(cella, " "), xifres) << "arc " << a;
    }
    DBFClose(d);
}

// A table with fewer records than shapes would link rows to records it does not hold: refused, naming both
// files' counts. Without attributes no link is made and the shapes are read.
TEST_F(TessimShp, ATableShorterThanTheShapesIsRefused)
{
    EscriuShp(dir + "/curta", SHPT_ARC, {{{{{0, 0}, {1, 0}}}, {}}, {{{{0, 1}, {1, 1}}}, {}}}, 1);
    EXPECT_EQ(Llegeix(dir + "/curta.shp", 1, 1), 1);
    EXPECT_NE(Caixes().find("The number of records in table"), std::string::npos) << Caixes();
    tvtest::User().boxes.clear();
    ASSERT_EQ(Llegeix(dir + "/curta.shp", 1, 0), 0) << Caixes();
    EXPECT_EQ(c.NArcs, 2u);
}

// A whole job, the input checked as its callers check it: two crossing lines become four arcs meeting at
// (5, 5), each carrying the record of its line.
TEST_F(TessimShp, AJobStructuresAShapefile)
{
    EscriuShp(dir + "/creu", SHPT_ARC, {{{{{0, 0}, {10, 10}}}, {}}, {{{{0, 10}, {10, 0}}}, {}}}, 2);
    CAPCALERA_VECTOR cap;
    REGISTRE_ARC *arcs = nullptr;
    ASSERT_NO_FATAL_FAILURE(Feina({dir + "/creu.shp"}, dir + "/creu_arcs", TESSIM_ARCS | TESSIM_PARELLES, &cap, &arcs));
    EXPECT_EQ(cap.nElements, 4u);
    for (uint32_t i = 0; i < cap.nElements; i++) {
        const ENVOLUPANT &e = arcs[i].envolupant;
        EXPECT_TRUE((e.MinX == 5 || e.MaxX == 5) && (e.MinY == 5 || e.MaxY == 5)) << "arc " << i << " does not end at (5, 5)";
    }
    free(arcs);
}

// A selection needs a polygon layer's table: on a shapefile clip input it is refused, naming the file.
TEST_F(TessimShp, ASelectionOnAShapefileClipInputIsRefused)
{
    EscriuShp(dir + "/retall", SHPT_POLYGON, {{{kExteriorShp}, {}}}, 1);
    c = CONTEXT_TESSIM{};
    c.Entrada = static_cast<ENTRADA_TESSIM *>(calloc(1, sizeof(ENTRADA_TESSIM)));
    c.NEntrades = 1;
    ASSERT_EQ(InicialitzaEntradaTessim(&c.Entrada[0], (dir + "/retall.shp").c_str(), 0), 0) << Caixes();
    c.Entrada[0].EsRetall = 1;
    c.Entrada[0].TipusElements = 3;
    int condicio = 0; // any selection record: it is refused before it is read
    c.Entrada[0].Seleccio = &condicio;
    c.Tolerancies.Precisio = 1e-5f;
    EXPECT_EQ(LlegeixEntradesTessim(&c, 0), 1);
    EXPECT_NE(Caixes().find("retall.shp"), std::string::npos) << Caixes();
    c.Entrada[0].Seleccio = nullptr;
}

} // namespace
} // namespace tessim_shp_prova
