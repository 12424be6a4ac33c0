// Clipping the arc list to a polygon layer, against GEOS: a 10 x 10 square with a 4 x 4 hole that is no
// polygon of the layer (the hole is polygon 0's, as in any layer). Lines are read with the layer as clip
// input, noded and clipped; what is left must be GEOS's intersection of the lines with the polygon, noded
// (GEOSNode), as undirected segments within the tolerance. The clip rings are rebuilt from the clip rows as
// the crossing search left them; a rebuild that fails at any allocation keeps the rings it had.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../geometry/peer_geos.h"
#include "../vector/ajuts_anells.h"
#include "ajuts_tessim.h"
#include "segments_nodats.h"
#include "ajuts_triats.h"
#include "general/temporal.h"
#include "geometry/geometri.h"
#include "testenv.h"
#include "topo/ciclarX.h"
#include "topo/tessim2.h"

namespace {

using anellstest::ArcFix;
using anellstest::PolFix;
using Linia = std::vector<PUNT_2D>;
using SegmentRetall = nodattest::Segment;

const Linia kExterior = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
const Linia kForat = {{3, 3}, {3, 7}, {7, 7}, {7, 3}, {3, 3}};
constexpr float kPrecisioRetall = 1e-5f;

std::vector<SegmentRetall> NormalitzaRetall(std::vector<SegmentRetall> s, double tol)
{
    std::vector<SegmentRetall> r;
    for (SegmentRetall x : s) {
        if (std::hypot(x.a.x - x.b.x, x.a.y - x.b.y) < tol) continue;
        if (x.b.x < x.a.x || (x.b.x == x.a.x && x.b.y < x.a.y)) std::swap(x.a, x.b);
        bool repetit = false;
        for (const SegmentRetall &y : r)
            repetit = repetit || (std::hypot(x.a.x - y.a.x, x.a.y - y.a.y) < tol && std::hypot(x.b.x - y.b.x, x.b.y - y.b.y) < tol);
        if (!repetit) r.push_back(x);
    }
    return r;
}

std::string FaltenRetall(const std::vector<SegmentRetall> &de, const std::vector<SegmentRetall> &a, double tol, const char *on)
{
    std::string r;
    for (const SegmentRetall &x : de) {
        bool trobat = false;
        for (const SegmentRetall &y : a)
            trobat = trobat || (std::hypot(x.a.x - y.a.x, x.a.y - y.a.y) < tol && std::hypot(x.b.x - y.b.x, x.b.y - y.b.y) < tol);
        if (!trobat)
            r += "missing in " + std::string(on) + ": (" + std::to_string(x.a.x) + "," + std::to_string(x.a.y) + ")-(" +
                 std::to_string(x.b.x) + "," + std::to_string(x.b.y) + ")\n";
    }
    return r;
}

// GEOS: the lines cut to the polygon with its hole (or to the square alone), then noded.
std::vector<SegmentRetall> RetallaGeos(const std::vector<Linia> &linies, bool amb_forat = true)
{
    const geotest::Geos g;
    std::vector<PUNT_2D> anells = kExterior;
    anells.insert(anells.end(), kForat.begin(), kForat.end());
    const uint32_t n[2] = {5, 5};
    GEOSGeometry *pol = g.Poligon(anells.data(), n, amb_forat ? 2 : 1);
    std::vector<GEOSGeometry *> gs;
    for (const Linia &l : linies) gs.push_back(g.Linia(l.data(), uint32_t(l.size())));
    GEOSGeometry *col = GEOSGeom_createCollection_r(g.h(), GEOS_MULTILINESTRING, gs.data(), uint32_t(gs.size()));
    GEOSGeometry *tall = GEOSIntersection_r(g.h(), col, pol);
    GEOSGeometry *nodat = tall ? GEOSNode_r(g.h(), tall) : nullptr;
    std::vector<SegmentRetall> s = nodattest::SegmentsDeLinies(g, nodat);
    g.Allibera(nodat);
    g.Allibera(tall);
    g.Allibera(col);
    g.Allibera(pol);
    return s;
}

// Every allocation of arc-node building and of polygon building counted together; the n-th fails.
uint64_t gComptador = 0, gFalla = 0;
bool ControlComu(size_t)
{
    return ++gComptador != gFalla;
}

class RetallGeos : public tessimtest::CarpetaTessim {
  protected:
    RetallGeos() : CarpetaTessim("tessim_retall_geos") {}
    void SetUp() override
    {
        CarpetaTessim::SetUp();
        temporal = dir + "/tmp";
        std::filesystem::create_directory(temporal);
        ASSERT_EQ(DefineixDirectoriTemporal(temporal.c_str()), 0);
        // The arcs (outer ring, hole) by the direct job, so that they carry their table and REL.
        std::string text;
        int id = 1;
        for (const Linia *l : {&kExterior, &kForat}) {
            text += std::to_string(id++) + " 5\n";
            for (const PUNT_2D &p : *l) text += std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
        }
        EscriuVec(dir + "/anells", text + "0 0\n");
        capa = dir + "/forat";
        ASSERT_EQ(tessimtest::FeinaDirecta({dir + "/anells.vec"}, capa, kPrecisioRetall), 0) << Caixes();
        // Polygon 1: the outer ring and the hole; polygon 0, the outline, holds the hole's inside.
        const std::vector<ArcFix> arcs = {{kExterior, {}}, {kForat, {}}};
        const std::vector<PolFix> pols = {{{{0x03, 0}}, 1}, {{{0x03, 0}, {0x02, 1}}, 1}};
        anellstest::EscriuCapa(dir + "/pol", arcs, pols, false);
        std::string pol = tvtest::ReadFile(dir + "/pol.pol");
        const int32_t costats[2][2] = {{1, 0}, {0, 1}};
        for (int a = 0; a < 2; a++)
            for (int k = 0; k < 2; k++) {
                std::string b;
                tvtest::AppendLE32(b, uint32_t(costats[a][k]));
                pol.replace(48 + 8 * a + 4 * k, 4, b);
            }
        tvtest::WriteFile(capa + ".pol", pol);
        tvtest::WriteFile(capa + "P.rel", "[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\nVers=4\nSubVers=3\n"
                                         "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=forat.arc\n"
                                         "[EXTENT]\nMinX=0\nMaxX=10\nMinY=0\nMaxY=10\n");
    }
    void TearDown() override
    {
        AlliberaContextTessim(&c);
        EstableixControlAssignacioTessim(nullptr);
        EstableixControlAssignacioCiclar(nullptr);
        AlliberaDirectoriTemporal();
        CarpetaTessim::TearDown();
    }
    // The lines as an ASCII input and the layer as clip input, read and intersected (rings kept). The phase's
    // result; -1 when the job could not be set up.
    int Feina(const std::vector<Linia> &linies, uint32_t opcions, const std::string &retall = "")
    {
        AlliberaContextTessim(&c);
        c = CONTEXT_TESSIM{};
        std::string text;
        for (size_t i = 0; i < linies.size(); i++) {
            text += std::to_string(i + 1) + " " + std::to_string(linies[i].size()) + "\n";
            for (const PUNT_2D &p : linies[i]) {
                char b[80];
                snprintf(b, sizeof b, "%.17g %.17g\n", p.x, p.y);
                text += b;
            }
        }
        EscriuVec(dir + "/linies", text + "0 0\n");
        c.Entrada = static_cast<ENTRADA_TESSIM *>(calloc(2, sizeof(ENTRADA_TESSIM)));
        c.NEntrades = 2;
        if (InicialitzaEntradaTessim(&c.Entrada[0], (dir + "/linies.vec").c_str(), 1)) return -1;
        if (InicialitzaEntradaTessim(&c.Entrada[1], retall.empty() ? (capa + ".pol").c_str() : retall.c_str(), 0)) return -1;
        c.Entrada[0].TipusElements = 1;
        c.Entrada[1].EsRetall = 1;
        c.Entrada[1].TipusElements = 3;
        c.Opcions = TESSIM_ARCS | opcions;
        c.ExtensioSortida = ExtensioArcTessim;
        c.Tolerancies.Precisio = kPrecisioRetall;
        c.Tolerancies.OpcionsTolerancies = TOLERANCIA_UNICA;
        if (LlegeixEntradesTessim(&c, 0)) return -1;
        c.Opcions |= TESSIM_CONSERVA_RETALL | TESSIM_SENSE_ESCRIPTURA;
        // Only the intersection phase's allocations are counted (and failed) when a test asks.
        if (amb_control) {
            EstableixControlAssignacioTessim(ControlComu);
            EstableixControlAssignacioCiclar(ControlComu);
        }
        const int r = CalculaInterseccionsTessim(&c);
        EstableixControlAssignacioTessim(nullptr);
        EstableixControlAssignacioCiclar(nullptr);
        return r;
    }
    std::vector<SegmentRetall> Segments() const
    {
        std::vector<SegmentRetall> s;
        for (uint32_t r = 0; r < c.NArcs; r++) {
            const PUNT_2D *v = VertexsArc(&c, &c.Arc[r]);
            for (uint32_t k = 0; k + 1 < c.Arc[r].NVertexs; k++) s.push_back({v[k], v[k + 1]});
        }
        return s;
    }
    std::string Compara(const std::vector<Linia> &linies, uint32_t opcions)
    {
        const int r = Feina(linies, opcions);
        if (r) return "the job failed: " + std::to_string(r) + " " + Caixes();
        const double tol = 4.0 * kPrecisioRetall;
        const std::vector<SegmentRetall> g = NormalitzaRetall(RetallaGeos(linies), tol), t = NormalitzaRetall(Segments(), tol);
        return FaltenRetall(g, t, tol, "the clipped rows") + FaltenRetall(t, g, tol, "GEOS");
    }
    std::vector<std::vector<PUNT_2D>> Anells() const
    {
        std::vector<std::vector<PUNT_2D>> r;
        uint32_t k = 0;
        for (uint32_t i = 0; i < c.NAnellsRetall; i++) {
            r.emplace_back(c.VertexRetall + k, c.VertexRetall + k + c.NVertexsAnellRetall[i]);
            k += c.NVertexsAnellRetall[i];
        }
        return r;
    }
    int Dins(double x, double y) const
    {
        const PUNT_2D p{x, y};
        return PuntDinsPoligon(c.VertexRetall, c.NVertexsAnellRetall, c.NAnellsRetall, &p, &c.EnvBlocsRetall, 0);
    }
    std::vector<std::string> Temporals() const
    {
        std::vector<std::string> r;
        for (const auto &e : std::filesystem::directory_iterator(temporal)) r.push_back(e.path().filename().string());
        return r;
    }
    std::string capa, temporal;
    bool amb_control = false;
    CONTEXT_TESSIM c{};
};

const std::vector<Linia> kCasosRetall = {
    {{-2, 1.5}, {12, 1.5}},          // across the square, below the hole
    {{-2, 5.2}, {12, 5.3}},          // across the square and the hole
    {{5, 5}, {6, 6}},                // inside the hole: nothing of it
    {{1, 1}, {2, 2.5}},              // inside the square
    {{-5, -5}, {-1, 20}},            // beside
    {{-1, 9}, {1, 11}},              // across a corner
    {{5.5, -3}, {5.5, 5}},           // ending inside the hole
    {{8.5, 2}, {8.5, 8}, {1.5, 8.2}}, // a bend round the hole
    {{0.5, 0.5}, {9.5, 9.5}},        // across the hole's corners
};

} // namespace

TEST_F(RetallGeos, ChosenLinesClipLikeGeosWithEitherSearch)
{
    for (uint32_t opcions : {uint32_t(TESSIM_PARELLES), uint32_t(0)}) {
        EXPECT_EQ(Compara(kCasosRetall, opcions), "") << "options " << opcions;
        EXPECT_EQ(Temporals(), std::vector<std::string>{}) << "temporary files left behind";
    }
}

TEST_F(RetallGeos, RandomLinesClipLikeGeos)
{
    std::mt19937 gen(145);
    std::uniform_real_distribution<double> d(-4, 14);
    for (int cas = 0; cas < 4; cas++) {
        std::vector<Linia> linies;
        for (int i = 0; i < 12; i++) linies.push_back({{d(gen), d(gen)}, {d(gen), d(gen)}});
        EXPECT_EQ(Compara(linies, TESSIM_PARELLES), "") << "case " << cas;
    }
}

// The clip rings after clipping are those rebuilt from the clip rows: the outer ring carries the line's end,
// 3e-6 from its side, which the crossing search put into its row as a vertex; the hole stays a hole (its
// face, whose inside lies outside the old region, is left out).
TEST_F(RetallGeos, TheRingsAreRebuiltFromTheCutClipRows)
{
    ASSERT_EQ(Feina({{{-2, 4}, {0.000003, 4.000002}}}, TESSIM_PARELLES), 0) << Caixes();
    const auto r = Anells();

    ASSERT_EQ(r.size(), 2u);
    size_t vertexs = 0;
    bool amb_tall = false;
    for (const auto &a : r) {
        vertexs += a.size();
        for (const PUNT_2D &p : a) amb_tall = amb_tall || (p.x == 0.000003 && p.y == 4.000002);
    }
    EXPECT_EQ(vertexs, 11u) << Caixes();
    EXPECT_TRUE(amb_tall);
    EXPECT_EQ(Dins(5, 5), 0);
    EXPECT_EQ(Dins(1, 1), 1);
    EXPECT_EQ(Dins(11, 5), 0);
    EXPECT_EQ(Temporals(), std::vector<std::string>{});
}

// Every allocation of the intersection phase failed in turn: when the phase still ends well, the failure fell
// in the rebuild, and the rings are either the old ones (the five-vertex square and hole) or the rebuilt ones
// (the outer ring with the line's end as a vertex), the clipped rows the same, and no temporary file is left.
TEST_F(RetallGeos, AFailedRebuildKeepsTheRings)
{
    const std::vector<Linia> linies = {{{-2, 4}, {0.000003, 4.000002}}, {{1, 1}, {2, 2}}};
    gComptador = 0;
    gFalla = 0;
    amb_control = true;
    ASSERT_EQ(Feina(linies, TESSIM_PARELLES), 0) << Caixes();
    const uint64_t total = gComptador;
    const double tol = 4.0 * kPrecisioRetall;
    const std::vector<SegmentRetall> esperat = NormalitzaRetall(RetallaGeos(linies), tol);
    int antics = 0, refets = 0;
    for (uint64_t n = 1; n <= total; n++) {
        tvtest::User().boxes.clear();
        gComptador = 0;
        gFalla = n;
        const int r = Feina(linies, TESSIM_PARELLES);
        gFalla = 0;
        EXPECT_EQ(Temporals(), std::vector<std::string>{}) << "allocation " << n;
        if (r) continue;
        const auto a = Anells();
        ASSERT_EQ(a.size(), 2u) << "allocation " << n;
        const size_t vertexs = a[0].size() + a[1].size();
        antics += vertexs == 10;
        refets += vertexs == 11;
        EXPECT_TRUE(vertexs == 10 || vertexs == 11) << "allocation " << n << ": " << vertexs;
        EXPECT_EQ(Dins(5, 5), 0) << "allocation " << n;
        EXPECT_EQ(Dins(1, 1), 1) << "allocation " << n;
        const std::vector<SegmentRetall> t = NormalitzaRetall(Segments(), tol);
        EXPECT_EQ(FaltenRetall(esperat, t, tol, "the clipped rows") + FaltenRetall(t, esperat, tol, "GEOS"), "")
            << "allocation " << n;
    }
    EXPECT_GT(antics, 0) << "no failure fell in the rebuild";
    EXPECT_GT(refets, 0) << "no rebuild ended well";
}

// An ASCII clip input clips to its first element, read as a polygon: the square alone, the second element (a
// square away from every line) taking no part.
TEST_F(RetallGeos, AnAsciiClipInputClipsToItsFirstElement)
{
    EscriuVec(dir + "/retall",
              "A 5\n0 0\n10 0\n10 10\n0 10\n0 0\nB 5\n20 20\n20 25\n25 25\n25 20\n20 20\n0 0\n", "polygon");
    ASSERT_EQ(Feina(kCasosRetall, TESSIM_PARELLES, dir + "/retall.vec"), 0) << Caixes();
    const double tol = 4.0 * kPrecisioRetall;
    const std::vector<SegmentRetall> g = NormalitzaRetall(RetallaGeos(kCasosRetall, false), tol),
                                     t = NormalitzaRetall(Segments(), tol);
    EXPECT_EQ(FaltenRetall(g, t, tol, "the clipped rows") + FaltenRetall(t, g, tol, "GEOS"), "");
    EXPECT_EQ(c.NAnellsRetall, 1u);
    EXPECT_EQ(Dins(5, 5), 1);
    EXPECT_EQ(Dins(22, 22), 0);
    EXPECT_EQ(Temporals(), std::vector<std::string>{});
}

// ---- A clip layer with a selection: only the chosen polygons clip, each with its holes ----

namespace {

// GEOS: the lines cut to one polygon of the chosen-polygon layer, then noded.
std::vector<SegmentRetall> RetallaGeosTriat(const std::vector<Linia> &linies, char nom)
{
    const geotest::Geos g;
    GEOSGeometry *pol = triatstest::GeosPoligonTriat(g, nom);
    std::vector<GEOSGeometry *> gs;
    for (const Linia &l : linies) gs.push_back(g.Linia(l.data(), uint32_t(l.size())));
    GEOSGeometry *col = GEOSGeom_createCollection_r(g.h(), GEOS_MULTILINESTRING, gs.data(), uint32_t(gs.size()));
    GEOSGeometry *tall = GEOSIntersection_r(g.h(), col, pol);
    GEOSGeometry *nodat = tall ? GEOSNode_r(g.h(), tall) : nullptr;
    std::vector<SegmentRetall> s = nodattest::SegmentsDeLinies(g, nodat);
    g.Allibera(nodat);
    g.Allibera(tall);
    g.Allibera(col);
    g.Allibera(pol);
    return s;
}

class RetallTriat : public triatstest::CapaTriada {
  protected:
    RetallTriat() : CapaTriada("tessim_retall_triat") {}
    void SetUp() override
    {
        CapaTriada::SetUp();
        temporal = dir + "/tmp";
        std::filesystem::create_directory(temporal);
        ASSERT_EQ(DefineixDirectoriTemporal(temporal.c_str()), 0);
        FesCapaTriada();
    }
    void TearDown() override
    {
        AlliberaContextTessim(&c);
        AlliberaDirectoriTemporal();
        CapaTriada::TearDown();
    }
    // The lines read with the layer as clip input choosing one polygon, intersected (rings kept). The phase's
    // result; -1 when the job could not be set up.
    int Feina(const std::vector<Linia> &linies, uint32_t opcions, void *seleccio)
    {
        AlliberaContextTessim(&c);
        c = CONTEXT_TESSIM{};
        EscriuVec(dir + "/linies", ciclartest::TextVec(linies));
        c.Entrada = static_cast<ENTRADA_TESSIM *>(calloc(2, sizeof(ENTRADA_TESSIM)));
        c.NEntrades = 2;
        if (InicialitzaEntradaTessim(&c.Entrada[0], (dir + "/linies.vec").c_str(), 1)) return -1;
        if (InicialitzaEntradaTessim(&c.Entrada[1], (capa_triada + ".pol").c_str(), 0)) return -1;
        c.Entrada[0].TipusElements = 1;
        c.Entrada[1].EsRetall = 1;
        c.Entrada[1].TipusElements = 3;
        c.Entrada[1].Seleccio = seleccio;
        c.Opcions = TESSIM_ARCS | TESSIM_PARELLES | opcions;
        c.ExtensioSortida = ExtensioArcTessim;
        c.Tolerancies.Precisio = kPrecisioRetall;
        c.Tolerancies.OpcionsTolerancies = TOLERANCIA_UNICA;
        if (LlegeixEntradesTessim(&c, 0)) return -1;
        c.Opcions |= TESSIM_CONSERVA_RETALL | TESSIM_SENSE_ESCRIPTURA;
        return CalculaInterseccionsTessim(&c);
    }
    std::string Compara(const std::vector<Linia> &linies, uint32_t opcions, char nom)
    {
        const int r = Feina(linies, opcions, Tria(nom));
        if (r) return "the job failed: " + std::to_string(r) + " " + Caixes();
        std::vector<SegmentRetall> s;
        for (uint32_t i = 0; i < c.NArcs; i++) {
            const PUNT_2D *v = VertexsArc(&c, &c.Arc[i]);
            for (uint32_t k = 0; k + 1 < c.Arc[i].NVertexs; k++) s.push_back({v[k], v[k + 1]});
        }
        const double tol = 4.0 * kPrecisioRetall;
        const std::vector<SegmentRetall> g = NormalitzaRetall(RetallaGeosTriat(linies, nom), tol), t = NormalitzaRetall(s, tol);
        return FaltenRetall(g, t, tol, "the clipped rows") + FaltenRetall(t, g, tol, "GEOS");
    }
    std::vector<std::string> Temporals() const
    {
        std::vector<std::string> r;
        for (const auto &e : std::filesystem::directory_iterator(temporal)) r.push_back(e.path().filename().string());
        return r;
    }
    std::string temporal;
    CONTEXT_TESSIM c{};
};

const std::vector<Linia> kLiniesTriades = {
    {{-2, 1.5}, {22, 1.5}},           // across A and C, below the hole
    {{-2, 5.2}, {22, 5.3}},           // across A, the island and C
    {{5, 5}, {6, 6}},                 // inside the island
    {{1, 1}, {2, 2.5}},               // inside A
    {{15, -3}, {15, 13}},             // across C
    {{5.5, -3}, {5.5, 5}},            // ending inside the island
    {{8.5, 2}, {8.5, 8}, {1.5, 8.2}}, // a bend round the hole
    {{0.5, 0.5}, {19.5, 9.5}},        // across everything
};

} // namespace

// Each polygon chosen in turn clips like GEOS's intersection with that polygon alone (A with its hole, the
// island, C), whether the clip layer is used by its polygons or by its outline.
TEST_F(RetallTriat, OnlyTheChosenPolygonClips)
{
    for (uint32_t opcions : {uint32_t(0), uint32_t(TESSIM_RETALL_CONTORN)})
        for (char nom : {'A', 'B', 'C'}) {
            tvtest::User().boxes.clear();
            EXPECT_EQ(Compara(kLiniesTriades, opcions, nom), "") << "polygon " << nom << ", options " << opcions;
            EXPECT_EQ(Temporals(), std::vector<std::string>{}) << "temporary files left behind";
        }
}

// The reading phase reads of the clip layer only the arcs that bound the chosen polygon, and the chosen
// polygon is the input's polygon list; the rows of the clip layer do not count as read.
TEST_F(RetallTriat, OnlyTheArcsOfTheChosenPolygonAreRead)
{
    ASSERT_EQ(Feina({{{1, 1}, {2, 2}}}, 0, Tria('B')), 0) << Caixes();
    const ENTRADA_TESSIM &e = c.Entrada[1];
    ASSERT_EQ(e.NPoligonsSeleccio, 1u);
    EXPECT_EQ(e.PoligonsSeleccio[0], numero[1]);
    EXPECT_EQ(e.NArcsSeleccio, 1u) << "the island is bounded by one arc";
    EXPECT_EQ(c.NAnellsRetall, 1u);
    // With a clip region the clip layer's rows are not counted as read: only the line is.
    EXPECT_EQ(c.NArcsLlegits, 1);
}
