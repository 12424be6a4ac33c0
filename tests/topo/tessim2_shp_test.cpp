// Shapefiles as inputs of arc-node building, written by shapelib's own writer: their parts and points become
// rows (repeated vertices dropped or moved apart, the format's no-data Z made missing, each row linked to
// record k of the .dbf for shape k), a table shorter than the shapes is refused, a whole job structures them,
// and a polygon shapefile clips like GEOS's intersection with its polygons.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../geometry/peer_geos.h"
#include "ajuts_tessim.h"
#include "segments_nodats.h"
#include "general/temporal.h"
#include "testenv.h"
#include "topo/tessim2.h"
#include "vector/LibTop.h"

namespace {

using LiniaShp = std::vector<PUNT_2D>;

struct FormaShp {
    std::vector<LiniaShp> parts;
    std::vector<double> z; // one per vertex of all parts, or empty
};

// base.shp/.shx of the type with the shapes, and base.dbf with one numeric field and n_registres records.
void EscriuShp(const std::string &base, int tipus, const std::vector<FormaShp> &formes, int n_registres)
{
    SHPHandle h = SHPCreate(base.c_str(), tipus);
    ASSERT_NE(h, nullptr);
    for (const FormaShp &f : formes) {
        std::vector<double> x, y;
        std::vector<int> inicis;
        for (const LiniaShp &p : f.parts) {
            inicis.push_back(int(x.size()));
            for (const PUNT_2D &q : p) {
                x.push_back(q.x);
                y.push_back(q.y);
            }
        }
        const bool punts = tipus == SHPT_POINT || tipus == SHPT_POINTZ || tipus == SHPT_MULTIPOINT;
        SHPObject *o = SHPCreateObject(tipus, -1, punts ? 0 : int(inicis.size()), punts ? nullptr : inicis.data(), nullptr,
                                       int(x.size()), x.data(), y.data(), f.z.empty() ? nullptr : const_cast<double *>(f.z.data()),
                                       nullptr);
        ASSERT_NE(o, nullptr);
        EXPECT_GE(SHPWriteObject(h, -1, o), 0);
        SHPDestroyObject(o);
    }
    SHPClose(h);
    DBFHandle d = DBFCreate(base.c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(DBFAddField(d, "NUM", FTInteger, 6, 0), 0);
    for (int i = 0; i < n_registres; i++) DBFWriteIntegerAttribute(d, i, 0, 100 + i);
    DBFClose(d);
}

class TessimShp : public tessimtest::CarpetaTessim {
  protected:
    TessimShp() : CarpetaTessim("tessim_shp") {}
    void TearDown() override
    {
        AlliberaContextTessim(&c);
        CarpetaTessim::TearDown();
    }
    // One shapefile input of the kind given, read as the relation tests read theirs (no input check).
    int Llegeix(const std::string &shp, uint8_t tipus, int atributs, uint32_t opcions = TESSIM_ARCS)
    {
        AlliberaContextTessim(&c);
        c = CONTEXT_TESSIM{};
        c.Opcions = opcions;
        c.ExtensioSortida = ExtensioArcTessim;
        c.NEntrades = 1;
        c.Entrada = static_cast<ENTRADA_TESSIM *>(calloc(1, sizeof(ENTRADA_TESSIM)));
        if (InicialitzaEntradaTessim(&c.Entrada[0], shp.c_str(), 1)) return -1;
        c.Entrada[0].TipusElements = tipus;
        c.Tolerancies.Precisio = 1e-5f;
        return LlegeixEntradesTessim(&c, atributs);
    }
    // A whole job on the shapefiles, their inputs checked as the callers check them, writing the arc-node set
    // `sortida` (its arcs read back into *arcs, the caller frees them).
    void Feina(const std::vector<std::string> &shps, const std::string &sortida, uint32_t opcions,
               CAPCALERA_VECTOR *cap, REGISTRE_ARC **arcs)
    {
        AlliberaContextTessim(&c);
        tessimtest::PreparaContextFeina(&c, opcions, sortida, shps.size());
        for (size_t i = 0; i < shps.size(); i++)
            ASSERT_EQ(InicialitzaEntradaTessim(&c.Entrada[i], shps[i].c_str(), 1), 0) << Caixes();
        ASSERT_EQ(ComprovaSistemaReferenciaEntrades(&c, 2, 0), 0) << Caixes();
        for (size_t i = 0; i < shps.size(); i++) EXPECT_EQ(c.Entrada[i].TipusElements, 1) << "a line shapefile";
        c.Tolerancies.Precisio = c.Tolerancies.Pseudogeneralitzacio = 1e-5f;
        ASSERT_NE(c.FitxerSortida = fopen((sortida + ".arc").c_str(), "w+b"), nullptr);
        ASSERT_EQ(LlegeixEntradesTessim(&c, 1), 0) << Caixes();
        ASSERT_EQ(CalculaInterseccionsTessim(&c), 0) << Caixes();
        ASSERT_EQ(EscriuArcsNodesTessim(&c, 0), 0) << Caixes();
        FILE *f = fopen((sortida + ".arc").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(LlegeixCapcaleraVector(f, ".arc", cap), 0);
        *arcs = LlegeixArcsVector(f, cap->nElements, nullptr, false);
        fclose(f);
        ASSERT_NE(*arcs, nullptr);
    }
    CONTEXT_TESSIM c{};
};

// The DBF layout: a header of 32 bytes, 32 per field and the terminator, records of the deletion byte and
// the fields' widths.
constexpr int32_t kCapcaleraDbfShp = 32 + 32 * 1 + 1, kRegistreDbfShp = 1 + 6;

} // namespace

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

namespace {

using SegmentShp = nodattest::Segment;

std::vector<SegmentShp> NormalitzaSegmentsShp(std::vector<SegmentShp> s, double tol)
{
    std::vector<SegmentShp> r;
    for (SegmentShp x : s) {
        if (std::hypot(x.a.x - x.b.x, x.a.y - x.b.y) < tol) continue;
        if (x.b.x < x.a.x || (x.b.x == x.a.x && x.b.y < x.a.y)) std::swap(x.a, x.b);
        r.push_back(x);
    }
    return r;
}

std::string FaltenSegmentsShp(const std::vector<SegmentShp> &de, const std::vector<SegmentShp> &a, double tol, const char *on)
{
    std::string r;
    for (const SegmentShp &x : de) {
        bool trobat = false;
        for (const SegmentShp &y : a)
            trobat = trobat || (std::hypot(x.a.x - y.a.x, x.a.y - y.a.y) < tol && std::hypot(x.b.x - y.b.x, x.b.y - y.b.y) < tol);
        if (!trobat)
            r += "missing in " + std::string(on) + ": (" + std::to_string(x.a.x) + "," + std::to_string(x.a.y) + ")-(" +
                 std::to_string(x.b.x) + "," + std::to_string(x.b.y) + ")\n";
    }
    return r;
}

// The shapefile's polygon: a 10 x 10 square (clockwise, as the format has outer rings) with a 4 x 4 hole.
const LiniaShp kExteriorShp = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
const LiniaShp kForatShp = {{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}};

std::vector<SegmentShp> RetallaGeosShp(const std::vector<LiniaShp> &linies)
{
    const geotest::Geos g;
    std::vector<PUNT_2D> v = kExteriorShp;
    v.insert(v.end(), kForatShp.begin(), kForatShp.end());
    const uint32_t n[2] = {5, 5};
    GEOSGeometry *pol = g.Poligon(v.data(), n, 2);
    std::vector<GEOSGeometry *> gs;
    for (const LiniaShp &l : linies) gs.push_back(g.Linia(l.data(), uint32_t(l.size())));
    GEOSGeometry *col = GEOSGeom_createCollection_r(g.h(), GEOS_MULTILINESTRING, gs.data(), uint32_t(gs.size()));
    GEOSGeometry *tall = GEOSIntersection_r(g.h(), col, pol);
    GEOSGeometry *nodat = tall ? GEOSNode_r(g.h(), tall) : nullptr;
    std::vector<SegmentShp> s = nodattest::SegmentsDeLinies(g, nodat);
    g.Allibera(nodat);
    g.Allibera(tall);
    g.Allibera(col);
    g.Allibera(pol);
    return s;
}

} // namespace

// A polygon shapefile as clip input: its rings (the hole too) are the clip region, and the lines are clipped
// like GEOS's intersection with its polygon; no temporary file is left.
TEST_F(TessimShp, APolygonShapefileClipsLikeGeos)
{
    const std::string temporal = dir + "/tmp";
    std::filesystem::create_directory(temporal);
    ASSERT_EQ(DefineixDirectoriTemporal(temporal.c_str()), 0);
    EscriuShp(dir + "/retall", SHPT_POLYGON, {{{kExteriorShp, kForatShp}, {}}}, 1);
    const std::vector<LiniaShp> linies = {
        {{-2, 1.5}, {12, 1.5}}, {{-2, 5.2}, {12, 5.3}}, {{5, 5}, {6, 6}},         {{1, 1}, {2, 2.5}},
        {{-5, -5}, {-1, 20}},   {{-1, 9}, {1, 11}},     {{5.5, -3}, {5.5, 5}},    {{8.5, 2}, {8.5, 8}, {1.5, 8.2}},
    };
    std::string text;
    for (size_t i = 0; i < linies.size(); i++) {
        text += std::to_string(i + 1) + " " + std::to_string(linies[i].size()) + "\n";
        for (const PUNT_2D &p : linies[i]) text += std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
    }
    EscriuVec(dir + "/linies", text + "0 0\n");
    c = CONTEXT_TESSIM{};
    c.Entrada = static_cast<ENTRADA_TESSIM *>(calloc(2, sizeof(ENTRADA_TESSIM)));
    c.NEntrades = 2;
    ASSERT_EQ(InicialitzaEntradaTessim(&c.Entrada[0], (dir + "/linies.vec").c_str(), 1), 0) << Caixes();
    ASSERT_EQ(InicialitzaEntradaTessim(&c.Entrada[1], (dir + "/retall.shp").c_str(), 0), 0) << Caixes();
    c.Entrada[0].TipusElements = 1;
    c.Entrada[1].EsRetall = 1;
    c.Entrada[1].TipusElements = 3;
    c.Opcions = TESSIM_ARCS | TESSIM_PARELLES;
    c.ExtensioSortida = ExtensioArcTessim;
    c.Tolerancies.Precisio = 1e-5f;
    c.Tolerancies.OpcionsTolerancies = TOLERANCIA_UNICA;
    ASSERT_EQ(LlegeixEntradesTessim(&c, 0), 0) << Caixes();
    EXPECT_EQ(c.NAnellsRetall, 2u);
    c.Opcions |= TESSIM_CONSERVA_RETALL | TESSIM_SENSE_ESCRIPTURA;
    ASSERT_EQ(CalculaInterseccionsTessim(&c), 0) << Caixes();
    std::vector<SegmentShp> s;
    for (uint32_t r = 0; r < c.NArcs; r++) {
        const PUNT_2D *v = VertexsArc(&c, &c.Arc[r]);
        for (uint32_t k = 0; k + 1 < c.Arc[r].NVertexs; k++) s.push_back({v[k], v[k + 1]});
    }
    const double tol = 4e-5;
    const std::vector<SegmentShp> g = NormalitzaSegmentsShp(RetallaGeosShp(linies), tol), t = NormalitzaSegmentsShp(s, tol);
    EXPECT_EQ(FaltenSegmentsShp(g, t, tol, "the clipped rows") + FaltenSegmentsShp(t, g, tol, "GEOS"), "");
    EXPECT_TRUE(std::filesystem::is_empty(temporal)) << "temporary files left behind";
    AlliberaDirectoriTemporal();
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
