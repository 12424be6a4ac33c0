// Splitting and merging polygons on generated layers: after each edit the layer's faces are GEOS's
// polygonize of its arcs (areas one for one), a split's two pieces are valid and sum to the polygon, a merge
// is the union of the two, the validator finds the layer sound, the records of polygons left alone are
// unchanged (read back by the tests' own DBF reader), a failure at any write leaves the layer as it was,
// and undo gives back the files byte for byte.
#include <gtest/gtest.h>
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ajuts_gira.h"
#include "dbf/f_dbf_camps_edicio.h"
#include "dbf/f_dbf_tipus.h"
#include "testenv.h"
#include "topo/GiraArc.h"
#include "topo/GiraPol.h"
#include "topo/GiraPol_fusio.h"
#include "topo/ciclarX.h"
#include "topogen/estructura_linies.h"
#include "validador_topologia.h"
#include "vector/LibTop_topologia.h"
#include "general/temporal.h"
#include "geometry/mesurpla.h"
#include "compat/paths.h"

namespace {

using Linia = std::vector<PUNT_2D>;
using tvtest::validador::F64;
using tvtest::validador::U32;

// GEOS's faces (polygonize) of the arc file's arcs that bound a polygon (those of no polygon on either side
// left out): their areas, sorted, and whether each is valid.
std::vector<double> CaresGeosParteix(const std::string &arcs, const std::string &pol, bool *valides)
{
    const std::string b = tvtest::ReadFile(arcs + ".arc"), bp = tvtest::ReadFile(pol + ".pol");
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> g;
    for (uint32_t i = 0; i < U32(b, 40); i++) {
        if (int32_t(U32(bp, 48 + 8ull * i)) == -1 && int32_t(U32(bp, 52 + 8ull * i)) == -1) continue;
        const uint32_t nv = U32(b, 48 + 56ull * i + 32), off = U32(b, 48 + 56ull * i + 36);
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, nv, 2);
        for (uint32_t k = 0; k < nv; k++) GEOSCoordSeq_setXY_r(h, s, k, F64(b, off + 16ull * k), F64(b, off + 16ull * k + 8));
        g.push_back(GEOSGeom_createLineString_r(h, s));
    }
    GEOSGeometry *r = GEOSPolygonize_r(h, g.data(), unsigned(g.size()));
    std::vector<double> areas;
    *valides = r != nullptr;
    for (int i = 0; r && i < GEOSGetNumGeometries_r(h, r); i++) {
        double a = 0;
        GEOSArea_r(h, GEOSGetGeometryN_r(h, r, i), &a);
        *valides = *valides && GEOSisValid_r(h, GEOSGetGeometryN_r(h, r, i)) == 1;
        areas.push_back(a);
    }
    if (r) GEOSGeom_destroy_r(h, r);
    for (GEOSGeometry *x : g) GEOSGeom_destroy_r(h, x);
    GEOS_finish_r(h);
    std::sort(areas.begin(), areas.end());
    return areas;
}

class ParteixUneix : public giratest::CarpetaGira {
  protected:
    ParteixUneix() : CarpetaGira("parteix_pol") {}
    void TearDown() override
    {
        GanxoEscripturaGiraArc = nullptr;
        AlliberaDiariDesfer(&diari);
        AlliberaEstructuraTopologica(&e);
        CarpetaGira::TearDown();
    }
    void Llegeix()
    {
        AlliberaEstructuraTopologica(&e);
        e = ESTRUCTURA_TOPOLOGICA{};
        ASSERT_EQ(ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e), 0);
    }
    // The line added through the arc editing; the new arcs along it (no polygon on either side yet).
    std::vector<uint32_t> AfegeixTall(const Linia &l)
    {
        const uint8_t opcions[3] = {OPCIO0_INTERSECCIONS, OPCIO2_SENSE_DIARI, 0};
        Linia v = l;
        EXPECT_EQ(AfegeixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), v.data(), uint32_t(v.size()), nullptr, 0, nullptr, nullptr, 0,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, opcions),
                  0)
            << Caixes();
        Llegeix();
        const std::string b = tvtest::ReadFile(pol + ".pol");
        std::vector<uint32_t> r;
        for (uint32_t a = 0; a < e.NArcs; a++)
            if (int32_t(U32(b, 48 + 8ull * a)) < 0 && int32_t(U32(b, 52 + 8ull * a)) < 0) r.push_back(a);
        return r;
    }
    // The areas of polygons 1.. read by the independent decoder, sorted.
    std::vector<double> AreesCapa()
    {
        const ciclartest::CapaLlegida c = ciclartest::LlegeixCapaPython(pol, arcs);
        EXPECT_EQ(c.estat, "ok");
        std::vector<double> r;
        for (size_t i = 1; i < c.poligons.size(); i++) r.push_back(std::fabs(c.poligons[i].area));
        std::sort(r.begin(), r.end());
        return r;
    }
    void EsComGeos()
    {
        bool valides = false;
        const std::vector<double> geos = CaresGeosParteix(arcs, pol, &valides);
        EXPECT_TRUE(valides);
        const std::vector<double> nostres = AreesCapa();
        ASSERT_EQ(nostres.size(), geos.size());
        for (size_t i = 0; i < geos.size(); i++) EXPECT_NEAR(nostres[i], geos[i], 1e-6 * std::max(1.0, geos[i])) << i;
        EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
    }
    // Each record's bytes by ID_GRAFIC, in record order.
    std::vector<std::pair<long long, std::string>> Registres()
    {
        tvtest::validador::Taula t;
        std::string errors;
        EXPECT_TRUE(tvtest::validador::LlegeixTaula(pol + "P.dbf", &t, &errors)) << errors;
        std::vector<std::pair<long long, std::string>> r;
        for (uint32_t i = 0; i < t.n; i++) {
            long long id = -1;
            t.Valor(i, "ID_GRAFIC", &id);
            r.push_back({id, t.b.substr(t.capcalera + uint64_t(i) * t.registre, t.registre)});
        }
        return r;
    }
    // A polygon whose envelope holds the point.
    uint32_t PoligonA(double x, double y)
    {
        for (uint32_t q = 1; q < e.NPoligons; q++) {
            const ENVOLUPANT &v = e.Poligons[q].envolupant;
            if (x > v.MinX && x < v.MaxX && y > v.MinY && y < v.MaxY && e.Poligons[q].NArcsExterior > 0) return q;
        }
        return 0;
    }
    int Parteix(const std::vector<uint32_t> &tall, const std::vector<uint32_t> &per_cadena)
    {
        return ParteixPoligon((pol + ".pol").c_str(), (arcs + ".arc").c_str(), tall.data(), per_cadena.data(), uint32_t(per_cadena.size()),
                              nullptr, 0, nullptr, 9999, nullptr, &e, 0, 1);
    }
    int Uneix(uint32_t a, uint32_t b, const uint8_t *opcions)
    {
        return UneixPoligons((pol + ".pol").c_str(), (arcs + ".arc").c_str(), a, b, nullptr, 9999, 9999, -1, nullptr, 0, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, &e, opcions);
    }
    std::string arcs, pol;
    ESTRUCTURA_TOPOLOGICA e{};
    DIARI_DESFER diari{};
};

} // namespace

// An open cut across a cell of a jittered grid, and a closed cut inside another cell: each split leaves
// the layer's faces equal to GEOS's, the two pieces' areas summing to the polygon's; the polygons left
// alone keep their records byte for byte and the new polygon gets a copy of the split one's.
TEST_F(ParteixUneix, SplitsEqualGeosAndKeepOtherRecords)
{
    FesCapa("g", giratest::Xarxa(3, 3), &arcs, &pol);
    Llegeix();
    const uint32_t n0 = e.NPoligons;
    const std::vector<uint32_t> tall = AfegeixTall({{0, 1}, {5, 0}});
    ASSERT_EQ(tall.size(), 1u);
    // Taken once the cut is in: its noding changes the outside's counts.
    const auto registres_abans = Registres();
    const uint32_t p = PoligonA(1, 0.5);
    ASSERT_GT(p, 0u);
    const double area_p = std::fabs(e.Poligons[p].AREA);
    ASSERT_EQ(Parteix(tall, {1}), PARTEIX_POL_FET) << Caixes();
    ASSERT_EQ(e.NPoligons, n0 + 1);
    EXPECT_NEAR(std::fabs(e.Poligons[p].AREA) + std::fabs(e.Poligons[n0].AREA), area_p, 1e-7);
    EXPECT_GT(e.Poligons[n0].AREA, 0);
    EsComGeos();
    const auto registres = Registres();
    ASSERT_EQ(registres.size(), registres_abans.size() + 1);
    for (size_t i = 0; i < registres_abans.size(); i++)
        if (registres_abans[i].first != p) {
            EXPECT_EQ(registres[i], registres_abans[i]) << i;
        }
    EXPECT_EQ(registres.back().first, n0);
    // A loop inside another cell: a hole of it and a new polygon inside.
    const uint32_t n1 = e.NPoligons;
    const std::vector<uint32_t> bucle = AfegeixTall(ciclartest::Quadrat(23, 3, 2));
    ASSERT_EQ(bucle.size(), 1u);
    ASSERT_EQ(Parteix(bucle, {1}), PARTEIX_POL_FET) << Caixes();
    ASSERT_EQ(e.NPoligons, n1 + 1);
    EXPECT_NEAR(std::fabs(e.Poligons[n1].AREA), 4.0, 1e-9);
    EsComGeos();
}

// A split whose every write fails in turn leaves the layer's files as they were (the table stage
// included); the last run, with no failure, splits. The entry beside the merge tells a failed split (2)
// from a cut that splits nothing (1) and from success (0).
TEST_F(ParteixUneix, FailedWritesLeaveTheLayerAndResultsTellThemApart)
{
    FesCapa("f", giratest::Xarxa(5, 2), &arcs, &pol);
    const std::vector<uint32_t> tall = AfegeixTall({{0, 1}, {5, 0}});
    ASSERT_EQ(tall.size(), 1u);
    const uint32_t n0 = e.NPoligons;
    giratest::FallaACadaEscriptura(dir, [&] { return Parteix(tall, {1}); }, PARTEIX_POL_ERROR);
    EXPECT_EQ(e.NPoligons, n0 + 1);
    EsComGeos();
    // A loop outside every polygon: nothing to split.
    const std::vector<uint32_t> cadena = AfegeixTall(ciclartest::Quadrat(100, 100, 2));
    ASSERT_EQ(cadena.size(), 1u);
    const auto abans = giratest::Fitxers(dir);
    tvtest::ResetUser();
    EXPECT_EQ(ParteixPoligonPerTall((pol + ".pol").c_str(), (arcs + ".arc").c_str(), cadena.data(), std::vector<uint32_t>{1}.data(), 1,
                                    nullptr, 9999, nullptr, &e),
              1);
    EXPECT_TRUE(giratest::Fitxers(dir) == abans);
    // A split that fails at its first write answers 2, never success.
    std::vector<uint32_t> tall2 = AfegeixTall({{20, 1}, {15, 0}});
    // The loop keeps its sides of no polygon: only the new cut is the cut.
    tall2.erase(std::remove_if(tall2.begin(), tall2.end(), [&](uint32_t a) { return e.Arcs[a].envolupant.MinX >= 100; }), tall2.end());
    ASSERT_EQ(tall2.size(), 1u);
    GanxoEscripturaGiraArc = [] { return false; };
    tvtest::ResetUser();
    const int r = ParteixPoligonPerTall((pol + ".pol").c_str(), (arcs + ".arc").c_str(), tall2.data(), std::vector<uint32_t>{1}.data(), 1,
                                        nullptr, 9999, nullptr, &e);
    GanxoEscripturaGiraArc = nullptr;
    EXPECT_EQ(r, 2);
    EXPECT_NE(Caixes(), "");
}

// Merging two neighbouring cells of a grid: the merged polygon is GEOS's union of the two, the layer's
// faces GEOS's polygonize once the shared arcs are gone, the numbers above the removed one lower by one in
// the table; undo gives the files back byte for byte.
TEST_F(ParteixUneix, MergeIsTheUnionAndUndoGivesTheFilesBack)
{
    FesCapa("m", giratest::Xarxa(9, 3), &arcs, &pol);
    Llegeix();
    const uint32_t a = PoligonA(5, 5), b = PoligonA(15, 5);
    ASSERT_GT(a, 0u);
    ASSERT_GT(b, 0u);
    ASSERT_NE(a, b);
    const double area = std::fabs(e.Poligons[a].AREA) + std::fabs(e.Poligons[b].AREA);
    const uint32_t n0 = e.NPoligons;
    const auto registres_abans = Registres();
    const auto abans = giratest::Fitxers(dir);
    AdjuntaDiariDesfer(0, ELEMENT_DIARI_POLIGONS, (pol + ".pol").c_str(), (arcs + ".arc").c_str(), &diari, 1);
    const uint8_t opcions[3] = {0, 0, 0};
    ASSERT_EQ(Uneix(a, b, opcions), UNEIX_POL_FET) << Caixes();
    ASSERT_EQ(e.NPoligons, n0 - 1);
    const uint32_t mn = std::min(a, b), mx = std::max(a, b);
    EXPECT_NEAR(std::fabs(e.Poligons[mn].AREA), area, 1e-7);
    // The arcs that both cells shared have no polygon on either side now: taken out, GEOS sees the layer.
    EsComGeos();
    const auto registres = Registres();
    ASSERT_EQ(registres.size(), registres_abans.size() - 1);
    for (size_t i = 0, j = 0; i < registres_abans.size(); i++) {
        if (registres_abans[i].first == static_cast<long long>(mx)) continue;
        if (registres_abans[i].first > static_cast<long long>(mx)) {
            EXPECT_EQ(registres[j].first, registres_abans[i].first - 1);
        } else if (registres_abans[i].first != static_cast<long long>(mn)) {
            EXPECT_EQ(registres[j], registres_abans[i]);
        }
        j++;
    }
    ASSERT_EQ(DesfesDarrerPasDesfer(&diari), 0) << Caixes();
    EXPECT_TRUE(giratest::Fitxers(dir) == abans);
}

// A merge whose every write fails in turn leaves the layer as it was; polygons that share no arc are
// not merged (1, nothing changed); the same polygon twice is refused with a message.
TEST_F(ParteixUneix, FailedMergeWritesAndRefusedMerges)
{
    FesCapa("r", giratest::Xarxa(4, 3), &arcs, &pol);
    Llegeix();
    const uint32_t a = PoligonA(5, 5), b = PoligonA(15, 15), c = PoligonA(25, 25);
    ASSERT_GT(a * b * c, 0u);
    const uint8_t opcions[3] = {0, OPCIO2_SENSE_DIARI, 0};
    const auto abans = giratest::Fitxers(dir);
    EXPECT_EQ(Uneix(a, c, opcions), UNEIX_POL_RES) << Caixes();
    EXPECT_TRUE(giratest::Fitxers(dir) == abans);
    tvtest::ResetUser();
    EXPECT_EQ(Uneix(a, a, opcions), UNEIX_POL_ERROR);
    EXPECT_NE(Caixes(), "");
    const uint32_t d = PoligonA(15, 5);
    giratest::FallaACadaEscriptura(dir, [&] { return Uneix(a, d, opcions); }, UNEIX_POL_ERROR);
    EsComGeos();
}

// The kept polygon without records of its own: the removed polygon's records are not lost but take the
// kept number; a merged perimeter wider than its column widens it instead of being cut.
TEST_F(ParteixUneix, RecordsOfTheRemovedPolygonSurviveWhenTheKeptOneHasNone)
{
    FesCapa("s", giratest::Xarxa(6, 3), &arcs, &pol);
    Llegeix();
    const uint32_t a = PoligonA(5, 5), b = PoligonA(15, 5);
    const uint32_t mn = std::min(a, b), mx = std::max(a, b);
    // The kept polygon's record taken out of the table.
    tvtest::validador::Taula t;
    std::string errors;
    ASSERT_TRUE(tvtest::validador::LlegeixTaula(pol + "P.dbf", &t, &errors)) << errors;
    std::string bytes = t.b;
    uint32_t fila = t.n;
    for (uint32_t i = 0; i < t.n; i++) {
        long long id = -1;
        if (t.Valor(i, "ID_GRAFIC", &id) && id == static_cast<long long>(mn)) fila = i;
    }
    ASSERT_LT(fila, t.n);
    bytes.erase(t.capcalera + uint64_t(fila) * t.registre, t.registre);
    const uint32_t n = t.n - 1;
    for (int k = 0; k < 4; k++) bytes[4 + k] = char((n >> (8 * k)) & 0xFF);
    tvtest::WriteFile(pol + "P.dbf", bytes);
    const auto abans = Registres();
    std::string de_mx;
    for (const auto &[id, r] : abans)
        if (id == static_cast<long long>(mx)) de_mx = r;
    ASSERT_FALSE(de_mx.empty());
    const uint8_t opcions[3] = {0, OPCIO2_SENSE_DIARI, 0};
    ASSERT_EQ(Uneix(a, b, opcions), UNEIX_POL_FET) << Caixes();
    const auto despres = Registres();
    EXPECT_EQ(despres.size(), abans.size());
    bool trobat = false;
    for (const auto &[id, r] : despres) trobat = trobat || id == static_cast<long long>(mn);
    EXPECT_TRUE(trobat);
    // The merged perimeter is read back whole, as the decoder measures it.
    ASSERT_TRUE(tvtest::validador::LlegeixTaula(pol + "P.dbf", &t, &errors)) << errors;
    const ciclartest::CapaLlegida c = ciclartest::LlegeixCapaPython(pol, arcs);
    ASSERT_EQ(c.estat, "ok");
    for (uint32_t i = 0; i < t.n; i++) {
        long long id = -1;
        if (!t.Valor(i, "ID_GRAFIC", &id) || id != static_cast<long long>(mn)) continue;
        const auto &cp = t.camps.at("PERIMETRE");
        const double per = std::stod(t.b.substr(t.capcalera + uint64_t(i) * t.registre + cp.first, cp.second));
        EXPECT_NEAR(per, c.poligons[mn].perimetre, 1e-3);
    }
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
}

// The polygons that a selection of arcs encloses are GEOS's polygonize of those arcs alone.
TEST_F(ParteixUneix, PolygonsOfSelectedArcsEqualGeosPolygonize)
{
    FesCapa("p", giratest::Xarxa(8, 3), &arcs, &pol);
    Llegeix();
    // The arcs of the grid's left column and the island, whatever lies elsewhere.
    std::vector<uint32_t> triats;
    for (uint32_t k = 0; k < e.NArcs; k++)
        if (e.Arcs[k].envolupant.MaxX <= 12.5) triats.push_back(k);
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, (pol + ".pol").c_str(), (arcs + ".arc").c_str(), nullptr);
    CONTEXT_CICLAR ctx{};
    ASSERT_EQ(ConstrueixPoligonsArcsSeleccionats(&c, &e, &ctx, uint32_t(triats.size()), triats.data(), 0, 1), 0) << Caixes();
    // GEOS over the same arcs.
    const std::string b = tvtest::ReadFile(arcs + ".arc");
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> g;
    for (uint32_t i : triats) {
        const uint32_t nv = U32(b, 48 + 56ull * i + 32), off = U32(b, 48 + 56ull * i + 36);
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, nv, 2);
        for (uint32_t k = 0; k < nv; k++) GEOSCoordSeq_setXY_r(h, s, k, F64(b, off + 16ull * k), F64(b, off + 16ull * k + 8));
        g.push_back(GEOSGeom_createLineString_r(h, s));
    }
    GEOSGeometry *r = GEOSPolygonize_r(h, g.data(), unsigned(g.size()));
    std::vector<double> geos;
    for (int i = 0; r && i < GEOSGetNumGeometries_r(h, r); i++) {
        double a = 0;
        GEOSArea_r(h, GEOSGetGeometryN_r(h, r, i), &a);
        geos.push_back(a);
    }
    if (r) GEOSGeom_destroy_r(h, r);
    for (GEOSGeometry *x : g) GEOSGeom_destroy_r(h, x);
    GEOS_finish_r(h);
    // Our faces' areas from their arc lists' rings.
    std::vector<double> nostres;
    uint32_t k = 0;
    for (uint32_t q = 0; q < ctx.NPoligons; q++) {
        std::vector<ENTRADA_LLISTA_ARCS> l;
        for (uint32_t j = k; j < k + ctx.Poligons[q].N_ARCS; j++)
            l.push_back(ENTRADA_LLISTA_ARCS{ctx.LlistaArcsPoligons[j].Indicadors, ctx.LlistaArcsPoligons[j].Arc});
        k += ctx.Poligons[q].N_ARCS;
        if (q == 0) continue;
        REGISTRE_POLIGON rp{};
        uint64_t nv = 0;
        FILE *f = fopen((arcs + ".arc").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(CalculaRegistrePoligonDeLlista(&rp, &nv, nullptr, nullptr, nullptr, l.data(), uint32_t(l.size()), e.Arcs, e.NArcs, f), 0);
        fclose(f);
        nostres.push_back(std::fabs(rp.AREA));
    }
    AlliberaPoligonsArcsSeleccionats(&ctx);
    std::sort(geos.begin(), geos.end());
    std::sort(nostres.begin(), nostres.end());
    ASSERT_EQ(nostres.size(), geos.size());
    ASSERT_GT(geos.size(), 2u);
    for (size_t i = 0; i < geos.size(); i++) EXPECT_NEAR(nostres[i], geos[i], 1e-6 * std::max(1.0, geos[i]));
}

namespace {

// Two squares 9 wide side by side, drawn in pieces so that the middle line is noded at its ends.
std::vector<Linia> DosQuadratsParteix()
{
    return {{{0, 0}, {9, 0}}, {{9, 0}, {18, 0}}, {{18, 0}, {18, 9}}, {{18, 9}, {9, 9}}, {{9, 9}, {0, 9}}, {{0, 9}, {0, 0}}, {{9, 0}, {9, 9}}};
}

// GEOS's area and validity of the union of two polygons of the layer, read from their rings.
double AreaUnioGeosParteix(const std::string &pol, const std::string &arcs, const ESTRUCTURA_TOPOLOGICA &e, uint32_t a, uint32_t b,
                           bool *valida)
{
    GEOSContextHandle_t h = GEOS_init_r();
    FILE *fpol = fopen((pol + ".pol").c_str(), "rb"), *farc = fopen((arcs + ".arc").c_str(), "rb");
    GEOSGeometry *u = nullptr;
    for (uint32_t q : {a, b}) {
        PUNT_2D *v = nullptr;
        uint32_t *nv = nullptr, na = 0, cv = 0, ca = 0;
        EXPECT_EQ(LlegeixAnellsRegistrePoligon(&v, &nv, &na, &cv, &ca, fpol, &e.Poligons[q], farc, e.Arcs, e.NArcs), 0);
        // Rings one after another: even-odd as the layer reads them, through GEOS's symmetric difference.
        GEOSGeometry *g = nullptr;
        for (uint32_t k = 0, o = 0; k < na; o += nv[k], k++) {
            GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, nv[k], 2);
            for (uint32_t i = 0; i < nv[k]; i++) GEOSCoordSeq_setXY_r(h, s, i, v[o + i].x, v[o + i].y);
            GEOSGeometry *p = GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
            GEOSGeometry *x = g ? GEOSSymDifference_r(h, g, p) : GEOSGeom_clone_r(h, p);
            if (g) GEOSGeom_destroy_r(h, g);
            GEOSGeom_destroy_r(h, p);
            g = x;
        }
        free(v);
        free(nv);
        GEOSGeometry *x = u ? GEOSUnion_r(h, u, g) : g;
        if (u) {
            GEOSGeom_destroy_r(h, u);
            GEOSGeom_destroy_r(h, g);
        }
        u = x;
    }
    fclose(fpol);
    fclose(farc);
    double area = 0;
    GEOSArea_r(h, u, &area);
    *valida = GEOSisValid_r(h, u) == 1;
    GEOSGeom_destroy_r(h, u);
    GEOS_finish_r(h);
    return area;
}

} // namespace

// A polygon and the island in its hole: the merge is GEOS's union of the two (the hole filled), one ring
// left; the island's own hole stays a hole of the merged polygon.
TEST_F(ParteixUneix, MergingAnIslandFillsTheHole)
{
    FesCapa("i", {ciclartest::Quadrat(0, 0, 30), ciclartest::Quadrat(10, 10, 10), ciclartest::Quadrat(13, 13, 2)}, &arcs, &pol);
    Llegeix();
    uint32_t fora = 0, illa = 0;
    for (uint32_t q = 1; q < e.NPoligons; q++) {
        if (e.Poligons[q].envolupant.MaxX == 30) fora = q;
        if (e.Poligons[q].envolupant.MaxX == 20) illa = q;
    }
    ASSERT_GT(fora * illa, 0u);
    bool valida = false;
    const double unio = AreaUnioGeosParteix(pol, arcs, e, fora, illa, &valida);
    EXPECT_TRUE(valida);
    const uint8_t opcions[3] = {0, OPCIO2_SENSE_DIARI, 0};
    ASSERT_EQ(Uneix(illa, fora, opcions), UNEIX_POL_FET) << Caixes();
    const uint32_t mn = std::min(fora, illa);
    EXPECT_NEAR(std::fabs(e.Poligons[mn].AREA), unio, 1e-9);
    EXPECT_NEAR(unio, 900 - 4, 1e-9);
    EXPECT_EQ(e.Poligons[mn].N_POLIG, 2u);
    EsComGeos();
}

// Dissolving a polygon into the outside: the polygon and its records go, the outside takes its place,
// the layer stays sound; grouping two polygons that share no arc makes one polygon of two parts.
TEST_F(ParteixUneix, DissolvingIntoTheOutsideAndGrouping)
{
    FesCapa("d", {ciclartest::Quadrat(0, 0, 10), ciclartest::Quadrat(20, 0, 10), ciclartest::Quadrat(40, 0, 10)}, &arcs, &pol);
    Llegeix();
    ASSERT_EQ(e.NPoligons, 4u);
    const auto registres = Registres();
    const uint8_t opcions[3] = {0, OPCIO2_SENSE_DIARI, 0};
    ASSERT_EQ(Uneix(0, 2, opcions), UNEIX_POL_FET) << Caixes();
    ASSERT_EQ(e.NPoligons, 3u);
    EsComGeos();
    const auto despres = Registres();
    EXPECT_EQ(despres.size(), registres.size() - 1);
    for (const auto &[id, r] : despres) EXPECT_LT(id, 3);
    // The two squares left share no arc: nothing without the option, a group of two parts with it.
    const auto abans = giratest::Fitxers(dir);
    EXPECT_EQ(Uneix(1, 2, opcions), UNEIX_POL_RES);
    EXPECT_TRUE(giratest::Fitxers(dir) == abans);
    const uint8_t agrupa[3] = {0, OPCIO2_SENSE_DIARI | OPCIO1_AGRUPA_SENSE_ARCS, 0};
    ASSERT_EQ(Uneix(1, 2, agrupa), UNEIX_POL_RES) << Caixes();
    ASSERT_EQ(e.NPoligons, 2u);
    EXPECT_EQ(e.Poligons[1].N_POLIG, 2u);
    EXPECT_NEAR(e.Poligons[1].AREA, 200, 1e-9);
    EXPECT_TRUE(tvtest::ReadFile(pol + ".pol")[7] & VEC_POL_GRUPS);
    // Grouping without the check, of polygons that share arcs, is refused with its message.
    FesCapa("d2", DosQuadratsParteix(), &arcs, &pol);
    Llegeix();
    tvtest::ResetUser();
    EXPECT_EQ(UneixPoligonsFitxers((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 1, 2, nullptr, 9999, 9999, -1, nullptr, 0, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, &e, agrupa, 1),
              UNEIX_POL_RES);
    EXPECT_NE(Caixes().find("not currently supported"), std::string::npos) << Caixes();
}

namespace {

// A field added to the polygon table, with a value per polygon written in its cells.
void AfegeixCampParteix(const std::string &dbf, const char *nom, char tipus, uint32_t amplada, uint8_t decimals,
                        const std::vector<std::pair<long long, std::string>> &valors)
{
    CAMP_BDXP c{};
    snprintf(c.NomCamp, sizeof c.NomCamp, "%s", nom);
    snprintf(c.NomCampClassic, sizeof c.NomCampClassic, "%s", nom);
    c.tipus = tipus;
    c.BytesPerCamp = amplada;
    c.decimals = decimals;
    c.CampDescHipervincle = -1;
    c.CampPropietariAssociat = -1;
    ASSERT_TRUE(CreaCamp(dbf.c_str(), 1, DARRER_CAMP_DBF, &c, 0, 1, 0, 0, 0)) << dbf;
    tvtest::validador::Taula t;
    std::string errors;
    ASSERT_TRUE(tvtest::validador::LlegeixTaula(dbf, &t, &errors)) << errors;
    std::string b = t.b;
    const auto camp = t.camps.at(nom);
    for (uint32_t i = 0; i < t.n; i++) {
        long long id = -1;
        t.Valor(i, "ID_GRAFIC", &id);
        for (const auto &[q, v] : valors)
            if (q == id) {
                std::string s = v;
                s.insert(0, camp.second - std::min<size_t>(camp.second, s.size()), ' ');
                b.replace(t.capcalera + uint64_t(i) * t.registre + camp.first, camp.second, s);
            }
    }
    tvtest::WriteFile(dbf, b);
}

std::string CellaParteix(const tvtest::validador::Taula &t, uint32_t i, const char *nom)
{
    const auto c = t.camps.at(nom);
    std::string s = t.b.substr(t.capcalera + uint64_t(i) * t.registre + c.first, c.second);
    const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

} // namespace

// Records of the two polygons that stand for the same thing (equal key) become one whose summed field is
// the sum of both, in either order of the arguments; with the blank-records option, a record blank but for
// the geometric fields goes next to one with content.
TEST_F(ParteixUneix, RecordsCombinedByKeyAndBlankOnesDropped)
{
    for (int ordre = 0; ordre < 3; ordre++) {
        SCOPED_TRACE(ordre);
        FesCapa("k" + std::to_string(ordre), DosQuadratsParteix(), &arcs, &pol);
        if (ordre < 2) {
            AfegeixCampParteix(pol + "P.dbf", "CLAU", 'C', 4, 0, {{1, "AB"}, {2, "AB"}});
            AfegeixCampParteix(pol + "P.dbf", "VALOR", 'N', 8, 2, {{1, "1.25"}, {2, "2.50"}});
        } else
            AfegeixCampParteix(pol + "P.dbf", "CLAU", 'C', 4, 0, {{2, "XY"}});
        Llegeix();
        tvtest::validador::Taula t;
        std::string errors;
        ASSERT_TRUE(tvtest::validador::LlegeixTaula(pol + "P.dbf", &t, &errors)) << errors;
        uint32_t clau = 0, valor = 0, k = 0;
        // Field indices in table order: the standard fields first, then those added.
        std::vector<std::pair<uint32_t, std::string>> ordre_camps;
        for (const auto &[nom, c] : t.camps) ordre_camps.emplace_back(c.first, nom);
        std::sort(ordre_camps.begin(), ordre_camps.end());
        for (const auto &[o, nom] : ordre_camps) {
            if (nom == "CLAU") clau = k;
            if (nom == "VALOR") valor = k;
            k++;
        }
        const uint8_t opcions[3] = {uint8_t(ordre == 2 ? OPCIO0_TREU_REGISTRES_BUITS : 0), OPCIO2_SENSE_DIARI, 0};
        const uint32_t primer = ordre == 1 ? 2 : 1, segon = ordre == 1 ? 1 : 2;
        ASSERT_EQ(UneixPoligons((pol + ".pol").c_str(), (arcs + ".arc").c_str(), primer, segon, nullptr, ordre < 2 ? clau : 9999,
                                ordre < 2 ? valor : 9999, -1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &e, opcions),
                  UNEIX_POL_FET)
            << Caixes();
        ASSERT_TRUE(tvtest::validador::LlegeixTaula(pol + "P.dbf", &t, &errors)) << errors;
        std::vector<uint32_t> de1;
        for (uint32_t i = 0; i < t.n; i++) {
            long long id = -1;
            t.Valor(i, "ID_GRAFIC", &id);
            if (id == 1) de1.push_back(i);
        }
        ASSERT_EQ(de1.size(), 1u);
        if (ordre < 2) EXPECT_EQ(std::stod(CellaParteix(t, de1[0], "VALOR")), 3.75);
        else EXPECT_EQ(CellaParteix(t, de1[0], "CLAU"), "XY");
        EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
    }
}

// A merged area wider than its column: the column is widened and holds the whole number, not its first
// characters.
TEST_F(ParteixUneix, AWideMergedNumberWidensItsColumn)
{
    FesCapa("w", DosQuadratsParteix(), &arcs, &pol);
    tvtest::validador::Taula t;
    std::string errors;
    ASSERT_TRUE(tvtest::validador::LlegeixTaula(pol + "P.dbf", &t, &errors)) << errors;
    std::vector<std::pair<uint32_t, std::string>> ordre_camps;
    for (const auto &[nom, c] : t.camps) ordre_camps.emplace_back(c.first, nom);
    std::sort(ordre_camps.begin(), ordre_camps.end());
    uint32_t iarea = 0;
    for (uint32_t k = 0; k < ordre_camps.size(); k++)
        if (ordre_camps[k].second == "AREA") iarea = k;
    // Two characters without decimals: 81 fits, 162 does not.
    ASSERT_TRUE(CanviaAmpladaCampFitxerDBF((pol + "P.dbf").c_str(), iarea, 2, 0, 0, 0, MODE_AMPLADA_ALINEA_DRETA));
    ASSERT_TRUE(tvtest::validador::LlegeixTaula(pol + "P.dbf", &t, &errors)) << errors;
    ASSERT_EQ(t.camps.at("AREA").second, 2u);
    Llegeix();
    const uint8_t opcions[3] = {0, OPCIO2_SENSE_DIARI, 0};
    ASSERT_EQ(Uneix(1, 2, opcions), UNEIX_POL_FET) << Caixes();
    ASSERT_TRUE(tvtest::validador::LlegeixTaula(pol + "P.dbf", &t, &errors)) << errors;
    for (uint32_t i = 0; i < t.n; i++) {
        long long id = -1;
        t.Valor(i, "ID_GRAFIC", &id);
        if (id == 1) {
            EXPECT_EQ(CellaParteix(t, i, "AREA"), "162");
        }
    }
    EXPECT_EQ(t.camps.at("AREA").second, 3u);
}

// Two chains between the two islands of a polygon: the strip between them becomes the new polygon and the
// polygon gets the islands and the strip as one new hole; a cut across a polygon with an island on each
// side gives each piece its island as a hole. Both against GEOS's faces.
TEST_F(ParteixUneix, CutsBetweenHolesAndAcrossThemEqualGeos)
{
    FesCapa("h", {ciclartest::Quadrat(0, 0, 30), ciclartest::Quadrat(5, 10, 5), ciclartest::Quadrat(20, 10, 5)}, &arcs, &pol);
    AfegeixTall({{10, 12}, {20, 12}});
    const std::vector<uint32_t> tall = AfegeixTall({{10, 14}, {20, 14}});
    ASSERT_EQ(tall.size(), 2u);
    const uint32_t n0 = e.NPoligons;
    ASSERT_EQ(Parteix(tall, {1, 1}), PARTEIX_POL_FET) << Caixes();
    ASSERT_EQ(e.NPoligons, n0 + 1);
    EXPECT_NEAR(e.Poligons[n0].AREA, 20, 1e-9);
    EsComGeos();

    FesCapa("x", {ciclartest::Quadrat(0, 0, 40), ciclartest::Quadrat(3, 5, 5), ciclartest::Quadrat(30, 30, 5)}, &arcs, &pol);
    const std::vector<uint32_t> tall2 = AfegeixTall({{10, 0}, {10, 40}});
    ASSERT_EQ(tall2.size(), 1u);
    const uint32_t n1 = e.NPoligons;
    uint32_t p = 0;
    for (uint32_t q = 1; q < e.NPoligons; q++)
        if (e.Poligons[q].envolupant.MaxX == 40) p = q;
    ASSERT_EQ(Parteix(tall2, {1}), PARTEIX_POL_FET) << Caixes();
    ASSERT_EQ(e.NPoligons, n1 + 1);
    EXPECT_EQ(e.Poligons[p].N_POLIG, 2u);
    EXPECT_EQ(e.Poligons[n1].N_POLIG, 2u);
    EXPECT_NEAR(e.Poligons[p].AREA + e.Poligons[n1].AREA, 1600 - 50, 1e-9);
    EsComGeos();
}

// A shared field is shared out in proportion to the pieces' areas, and each of the polygon's records is
// rewritten in place and copied, in order, for the new polygon.
TEST_F(ParteixUneix, SharedFieldByAreaAndEveryRecordCopied)
{
    FesCapa("v", {ciclartest::Quadrat(0, 0, 40), ciclartest::Quadrat(3, 5, 5)}, &arcs, &pol);
    Llegeix();
    uint32_t p = 0;
    for (uint32_t q = 1; q < e.NPoligons; q++)
        if (e.Poligons[q].envolupant.MaxX == 40) p = q;
    ASSERT_GT(p, 0u);
    AfegeixCampParteix(pol + "P.dbf", "VALOR", 'N', 10, 3, {{p, "100.000"}});
    AfegeixCampParteix(pol + "P.dbf", "NOM", 'C', 6, 0, {{p, "prim"}});
    // Two more records of the polygon, beside its first.
    tvtest::validador::Taula t;
    std::string errors;
    ASSERT_TRUE(tvtest::validador::LlegeixTaula(pol + "P.dbf", &t, &errors)) << errors;
    std::string b = t.b;
    for (uint32_t i = 0; i < t.n; i++) {
        long long id = -1;
        t.Valor(i, "ID_GRAFIC", &id);
        if (id != static_cast<long long>(p)) continue;
        const uint64_t o = t.capcalera + uint64_t(i) * t.registre;
        std::string r2 = b.substr(o, t.registre), r3 = r2;
        const auto nom = t.camps.at("NOM");
        r2.replace(nom.first, nom.second, "segon ");
        r3.replace(nom.first, nom.second, "tercer");
        b.insert(o + t.registre, r2 + r3);
        break;
    }
    for (int k = 0; k < 4; k++) b[4 + k] = char(((t.n + 2) >> (8 * k)) & 0xFF);
    tvtest::WriteFile(pol + "P.dbf", b);
    uint32_t valor = 0, k = 0;
    ASSERT_TRUE(tvtest::validador::LlegeixTaula(pol + "P.dbf", &t, &errors)) << errors;
    std::vector<std::pair<uint32_t, std::string>> ordre_camps;
    for (const auto &[nom, c] : t.camps) ordre_camps.emplace_back(c.first, nom);
    std::sort(ordre_camps.begin(), ordre_camps.end());
    for (const auto &[o, nom] : ordre_camps) {
        if (nom == "VALOR") valor = k;
        k++;
    }
    const std::vector<uint32_t> tall = AfegeixTall({{10, 0}, {10, 40}});
    ASSERT_EQ(tall.size(), 1u);
    const uint32_t n0 = e.NPoligons;
    const double area = e.Poligons[p].AREA;
    ASSERT_EQ(ParteixPoligon((pol + ".pol").c_str(), (arcs + ".arc").c_str(), tall.data(), std::vector<uint32_t>{1}.data(), 1, nullptr, 0,
                             nullptr, valor, nullptr, &e, 0, 1),
              PARTEIX_POL_FET)
        << Caixes();
    EsComGeos();
    ASSERT_TRUE(tvtest::validador::LlegeixTaula(pol + "P.dbf", &t, &errors)) << errors;
    std::vector<std::string> noms_p, noms_nou;
    double suma = 0;
    for (uint32_t i = 0; i < t.n; i++) {
        long long id = -1;
        t.Valor(i, "ID_GRAFIC", &id);
        if (id != static_cast<long long>(p) && id != static_cast<long long>(n0)) continue;
        const double v = std::stod(CellaParteix(t, i, "VALOR"));
        const double a = id == static_cast<long long>(p) ? e.Poligons[p].AREA : e.Poligons[n0].AREA;
        EXPECT_NEAR(v, 100 * a / area, 1e-3);
        if (id == static_cast<long long>(p)) suma += v;
        (id == static_cast<long long>(p) ? noms_p : noms_nou).push_back(CellaParteix(t, i, "NOM"));
    }
    const std::vector<std::string> esperats = {"prim", "segon", "tercer"};
    EXPECT_EQ(noms_p, esperats);
    EXPECT_EQ(noms_nou, esperats);
    EXPECT_NEAR(suma / 3 + 100 * e.Poligons[n0].AREA / area, 100, 1e-3);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
}

// Whether a cut splits a polygon, asked silently: yes across a polygon, no for a loop outside them all.
TEST_F(ParteixUneix, AskingWhetherACutSplitsIsSilent)
{
    FesCapa("q", {ciclartest::Quadrat(0, 0, 10), ciclartest::Quadrat(20, 0, 10)}, &arcs, &pol);
    const std::vector<uint32_t> tall = AfegeixTall({{5, 0}, {5, 10}});
    ASSERT_EQ(tall.size(), 1u);
    tvtest::ResetUser();
    const uint32_t u = 1;
    EXPECT_EQ(EsPotParteixPoligon((pol + ".pol").c_str(), (arcs + ".arc").c_str(), tall.data(), &u, 1, &e), 1);
    std::vector<uint32_t> bucle = AfegeixTall(ciclartest::Quadrat(50, 50, 2));
    bucle.erase(std::remove_if(bucle.begin(), bucle.end(), [&](uint32_t a) { return e.Arcs[a].envolupant.MinX < 50; }), bucle.end());
    ASSERT_EQ(bucle.size(), 1u);
    tvtest::ResetUser();
    EXPECT_EQ(EsPotParteixPoligon((pol + ".pol").c_str(), (arcs + ".arc").c_str(), bucle.data(), &u, 1, &e), 0);
    EXPECT_EQ(Caixes().find("Unexpected"), std::string::npos) << Caixes();
}

namespace {

// The temporary folder's files (none when it does not exist yet).
std::map<std::string, std::string> CarpetaTemporalParteix(const char *temporal)
{
    const std::string c = compat::LinuxPath(temporal);
    return std::filesystem::exists(c) ? giratest::Fitxers(c) : std::map<std::string, std::string>{};
}

} // namespace

// The polygon that an island's outline closes with the outside's arcs in it is the island's outline
// alone, without holes; nothing is left in the temporary folder.
TEST_F(ParteixUneix, PolygonClosedByARingOfTheOutside)
{
    FesCapa("t", {ciclartest::Quadrat(0, 0, 10), ciclartest::Quadrat(20, 0, 10), ciclartest::Quadrat(40, 0, 10)}, &arcs, &pol);
    Llegeix();
    char temporal[MAX_PATH] = "";
    ASSERT_NE(DonaDirectoriTemporal(temporal), nullptr);
    const auto abans = CarpetaTemporalParteix(temporal);
    // Polygon 0's ring round the middle square, named by its closing arc.
    FILE *f = fopen((pol + ".pol").c_str(), "rb");
    std::vector<ENTRADA_LLISTA_ARCS> l0(e.Poligons[0].N_ARCS);
    ASSERT_EQ(fseek(f, long(e.Poligons[0].OffsetLlistaArcs), SEEK_SET), 0);
    ASSERT_EQ(fread(l0.data(), MIDA_ENTRADA_LLISTA_ARCS, l0.size(), f), l0.size());
    fclose(f);
    uint32_t ref = UINT32_MAX;
    for (const ENTRADA_LLISTA_ARCS &x : l0)
        if (e.Arcs[x.arc].envolupant.MinX == 20) ref = x.arc;
    ASSERT_NE(ref, UINT32_MAX);
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, (pol + ".pol").c_str(), (arcs + ".arc").c_str(), nullptr);
    PUNT_2D *v = nullptr;
    uint32_t *nv = nullptr, na = 0, cv = 0, ca = 0, nr = 0;
    ENTRADA_LLISTA_ARCS *r = nullptr;
    ASSERT_EQ(ConstrueixPoligonTancatPerAnell(&c, 0, ref, nullptr, &e, &v, &nv, &na, &cv, &ca, &r, &nr), 0) << Caixes();
    ASSERT_EQ(na, 1u);
    EXPECT_NEAR(std::fabs(AreaPoligonPla(v, nv, 1)), 100, 1e-9);
    ASSERT_EQ(nr, 1u);
    EXPECT_EQ(r[0].arc, ref);
    free(v);
    free(nv);
    free(r);
    EXPECT_TRUE(CarpetaTemporalParteix(temporal) == abans);
}

// Two polygons that together surround a third: merged, the third's outline becomes a hole of the merged
// polygon, as GEOS's union of the two has it.
TEST_F(ParteixUneix, TwoPolygonsSurroundingAThirdMergeAroundIt)
{
    // Drawn in pieces that meet at their ends, as the arc-node job here nodes them.
    FesCapa("u",
            {{{0, 0}, {15, 0}}, {{15, 0}, {30, 0}}, {{30, 0}, {30, 30}}, {{30, 30}, {15, 30}}, {{15, 30}, {0, 30}}, {{0, 30}, {0, 0}},
             {{10, 10}, {15, 10}}, {{15, 10}, {20, 10}}, {{20, 10}, {20, 20}}, {{20, 20}, {15, 20}}, {{15, 20}, {10, 20}},
             {{10, 20}, {10, 10}}, {{15, 0}, {15, 10}}, {{15, 20}, {15, 30}}},
            &arcs, &pol);
    Llegeix();
    std::vector<uint32_t> u;
    for (uint32_t q = 1; q < e.NPoligons; q++)
        if (e.Poligons[q].envolupant.MinY == 0) u.push_back(q);
    ASSERT_EQ(u.size(), 2u);
    bool valida = false;
    const double unio = AreaUnioGeosParteix(pol, arcs, e, u[0], u[1], &valida);
    EXPECT_TRUE(valida);
    EXPECT_NEAR(unio, 800, 1e-9);
    const uint8_t opcions[3] = {0, OPCIO2_SENSE_DIARI, 0};
    ASSERT_EQ(Uneix(u[1], u[0], opcions), UNEIX_POL_FET) << Caixes();
    EXPECT_NEAR(std::fabs(e.Poligons[u[0]].AREA), unio, 1e-9);
    EXPECT_EQ(e.Poligons[u[0]].N_POLIG, 2u);
    EsComGeos();
}

// A table stage that fails after the polygon file is rewritten (a table whose graphic identifier field is
// gone) leaves the polygon file as it was too: split and merge alike.
TEST_F(ParteixUneix, ATableFailureLeavesThePolygonFileAsItWas)
{
    FesCapa("tf", DosQuadratsParteix(), &arcs, &pol);
    const std::vector<uint32_t> tall = AfegeixTall({{0, 0}, {9, 9}});
    ASSERT_EQ(tall.size(), 1u);
    tvtest::validador::Taula t;
    std::string errors;
    ASSERT_TRUE(tvtest::validador::LlegeixTaula(pol + "P.dbf", &t, &errors)) << errors;
    std::vector<std::pair<uint32_t, std::string>> ordre_camps;
    for (const auto &[nom, c] : t.camps) ordre_camps.emplace_back(c.first, nom);
    std::sort(ordre_camps.begin(), ordre_camps.end());
    uint32_t iid = 0;
    for (uint32_t k = 0; k < ordre_camps.size(); k++)
        if (ordre_camps[k].second == "ID_GRAFIC") iid = k;
    ASSERT_TRUE(CanviaNomCamp((pol + "P.dbf").c_str(), iid, "ALTRE", 0, 0));
    const auto abans = giratest::Fitxers(dir);
    tvtest::ResetUser();
    EXPECT_EQ(Parteix(tall, {1}), PARTEIX_POL_ERROR);
    // Refused at the table stage, after the polygon file was rewritten.
    EXPECT_NE(Caixes().find("IdGrafic"), std::string::npos) << Caixes();
    EXPECT_TRUE(giratest::Fitxers(dir) == abans);
    const uint8_t opcions[3] = {0, OPCIO2_SENSE_DIARI, 0};
    tvtest::ResetUser();
    EXPECT_EQ(Uneix(1, 2, opcions), UNEIX_POL_ERROR);
    // Refused at the table stage, after the polygon file was rewritten.
    EXPECT_NE(Caixes().find("IdGrafic"), std::string::npos) << Caixes();
    EXPECT_TRUE(giratest::Fitxers(dir) == abans);
}

// A query that writes its polygons to a temporary polygon file and then fails (its reference arc on no
// built polygon) leaves no file behind.
TEST_F(ParteixUneix, AFailedQueryLeavesNoTemporaryPolygonFile)
{
    FesCapa("tq", {ciclartest::Quadrat(0, 0, 10), ciclartest::Quadrat(20, 0, 10)}, &arcs, &pol);
    Llegeix();
    char temporal[MAX_PATH] = "";
    ASSERT_NE(DonaDirectoriTemporal(temporal), nullptr);
    const auto abans = CarpetaTemporalParteix(temporal);
    FILE *f = fopen((pol + ".pol").c_str(), "rb");
    std::vector<ENTRADA_LLISTA_ARCS> l0(e.Poligons[0].N_ARCS);
    ASSERT_EQ(fseek(f, long(e.Poligons[0].OffsetLlistaArcs), SEEK_SET), 0);
    ASSERT_EQ(fread(l0.data(), MIDA_ENTRADA_LLISTA_ARCS, l0.size(), f), l0.size());
    fclose(f);
    // The ring round the first square; the reference arc the second square's, which that ring leaves out.
    uint32_t dins = UINT32_MAX, fora = UINT32_MAX;
    for (const ENTRADA_LLISTA_ARCS &x : l0) (e.Arcs[x.arc].envolupant.MinX == 0 ? dins : fora) = x.arc;
    ASSERT_NE(dins, UINT32_MAX);
    ASSERT_NE(fora, UINT32_MAX);
    const Linia anell = ciclartest::Quadrat(-1, -1, 12);
    std::vector<ENTRADA_LLISTA_ARCS> r(l0.size() + 1);
    r[0] = ENTRADA_LLISTA_ARCS{0, fora};
    uint32_t nr = 0;
    int32_t triat = 0;
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, (pol + ".pol").c_str(), (arcs + ".arc").c_str(), nullptr);
    CONTEXT_CICLAR ctx{};
    tvtest::ResetUser();
    EXPECT_EQ(ConstrueixPoligonArcsInteriors(&c, &e, nullptr, anell.data(), uint32_t(anell.size()), r.data(), &nr, l0.data(),
                                             uint32_t(l0.size()), &ctx, &triat, 1),
              1);
    AlliberaPoligonsArcsSeleccionats(&ctx);
    EXPECT_NE(Caixes().find("11540"), std::string::npos) << Caixes();
    EXPECT_TRUE(CarpetaTemporalParteix(temporal) == abans);
}

// The analysis by file names: a closed chain of two arcs is analysed (the analysis on a set refuses it), an
// arc number out of range answers 9 after its message, and a chain whose arcs do not follow one another 1
// without one.
TEST_F(ParteixUneix, AnalysisByFileNames)
{
    FesCapa("af", {ciclartest::Quadrat(0, 0, 30), ciclartest::Quadrat(40, 0, 10)}, &arcs, &pol);
    AfegeixTall({{10, 10}, {20, 10}, {20, 20}});
    std::vector<uint32_t> tall = AfegeixTall({{20, 20}, {10, 20}, {10, 10}});
    ASSERT_EQ(tall.size(), 2u);
    const std::vector<uint32_t> per_cadena = {2};
    auto Analitza = [&](const std::vector<uint32_t> &t, const std::vector<uint32_t> &pc, bool fitxers) {
        uint8_t *sentits = nullptr, tancat = 9;
        uint32_t total = 0, na = 0, cv = 0, ca = 0, te = 0, ti = 0, nt = 0, nn = 0, p = 0;
        PUNT_2D *v = nullptr;
        uint32_t *nv = nullptr;
        ENTRADA_LLISTA_ARCS *l = nullptr, *to = nullptr, *no = nullptr;
        CONJUNT_FITXERS_VECTOR c;
        InicialitzaConjuntFitxersVector(&c, (pol + ".pol").c_str(), (arcs + ".arc").c_str(), nullptr);
        const int r = fitxers ? AnalitzaTallPoligonFitxers((pol + ".pol").c_str(), (arcs + ".arc").c_str(), t.data(), pc.data(),
                                                           uint32_t(pc.size()), &e, 1, &sentits, &total, &tancat, &v, &nv, &na, &cv, &ca,
                                                           &l, &to, &no, &te, &ti, &nt, &nn, nullptr, 1)
                              : AnalitzaTallPoligon(&c, t.data(), pc.data(), uint32_t(pc.size()), &e, 1, &sentits, &total, &tancat, &p,
                                                    &v, &nv, &na, &cv, &ca, &l, &to, &no, &te, &ti, &nt, &nn, 0, 1);
        for (void *x : {(void *)sentits, (void *)v, (void *)nv, (void *)l, (void *)to, (void *)no}) free(x);
        return r;
    };
    // The two halves of a square loop: the first arc added is the one from (10,10).
    std::vector<uint32_t> bucle;
    for (uint32_t a = 0; a < e.NArcs; a++)
        if (e.Arcs[a].envolupant.MinX == 10 && e.Arcs[a].envolupant.MaxX == 20) bucle.push_back(a);
    ASSERT_EQ(bucle.size(), 2u);
    tvtest::ResetUser();
    EXPECT_EQ(Analitza(bucle, per_cadena, false), TALL_NO_PARTEIX);
    EXPECT_EQ(Analitza(bucle, per_cadena, true), TALL_ANALITZAT) << Caixes();
    tvtest::ResetUser();
    EXPECT_EQ(Analitza({e.NArcs + 5}, {1}, true), TALL_NO_PARTEIX);
    EXPECT_NE(Caixes(), "");
    // Two arcs that share no node as one chain.
    uint32_t lluny = 0;
    for (uint32_t a = 0; a < e.NArcs; a++)
        if (e.Arcs[a].envolupant.MinX >= 40) lluny = a;
    tvtest::ResetUser();
    EXPECT_EQ(Analitza({bucle[0], lluny}, {2}, true), TALL_ERROR);
    EXPECT_EQ(Caixes(), "");
}

namespace {

// A polygon's rings read from the layer: vertices in walk order and whether its list flags it outer.
struct AnellFusio {
    std::vector<PUNT_2D> v;
    bool exterior = false;
};

std::vector<AnellFusio> AnellsPoligonFusio(const std::string &pol, const std::string &arcs, const ESTRUCTURA_TOPOLOGICA &e, uint32_t q)
{
    std::vector<AnellFusio> r;
    const std::string bp = tvtest::ReadFile(pol + ".pol"), ba = tvtest::ReadFile(arcs + ".arc");
    const REGISTRE_POLIGON &p = e.Poligons[q];
    std::vector<PUNT_2D> v;
    for (uint32_t k = 0; k < p.N_ARCS; k++) {
        const uint64_t o = p.OffsetLlistaArcs + 5ull * k;
        const uint8_t f = uint8_t(bp[o]);
        const uint32_t a = U32(bp, o + 1);
        const uint32_t nv = U32(ba, 48 + 56ull * a + 32), off = U32(ba, 48 + 56ull * a + 36);
        std::vector<PUNT_2D> w;
        for (uint32_t i = 0; i < nv; i++) w.push_back({F64(ba, off + 16ull * i), F64(ba, off + 16ull * i + 8)});
        if (f & LLISTA_ARC_INVERTIT) std::reverse(w.begin(), w.end());
        if (!v.empty()) {
            // Each arc starts where the ring's walk stands.
            EXPECT_EQ(v.back().x, w.front().x) << "ring of polygon " << q << " broken at arc " << a;
            EXPECT_EQ(v.back().y, w.front().y) << "ring of polygon " << q << " broken at arc " << a;
            w.erase(w.begin());
        }
        v.insert(v.end(), w.begin(), w.end());
        if (f & LLISTA_ARC_TANCA_ANELL) {
            EXPECT_TRUE(v.front().x == v.back().x && v.front().y == v.back().y) << "ring of polygon " << q << " not closed";
            r.push_back({v, (f & LLISTA_ARC_EXTERIOR) != 0});
            v.clear();
        }
    }
    EXPECT_TRUE(v.empty()) << "last ring of polygon " << q << " without its closing flag";
    return r;
}

// Twice the signed area: positive for a clockwise walk (the polygon on its right).
double DobleAreaHorariaFusio(const std::vector<PUNT_2D> &v)
{
    double s = 0;
    for (size_t i = 0; i + 1 < v.size(); i++) s += v[i + 1].x * v[i].y - v[i].x * v[i + 1].y;
    return s;
}

GEOSGeometry *GeometriaAnellsFusio(GEOSContextHandle_t h, const std::vector<AnellFusio> &anells)
{
    // Even-odd over the rings, as the layer reads them.
    GEOSGeometry *g = nullptr;
    for (const AnellFusio &a : anells) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(a.v.size()), 2);
        for (size_t i = 0; i < a.v.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), a.v[i].x, a.v[i].y);
        GEOSGeometry *p = GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
        GEOSGeometry *x = g ? GEOSSymDifference_r(h, g, p) : GEOSGeom_clone_r(h, p);
        if (g) GEOSGeom_destroy_r(h, g);
        GEOSGeom_destroy_r(h, p);
        g = x;
    }
    return g;
}

// A merge on a layer drawn from lines: the two polygons are those whose envelopes hold the two points.
struct CasFusio {
    const char *nom;
    std::vector<Linia> linies;
    PUNT_2D a, b;
    uint32_t anells; // simple rings of the merged polygon
    double area;     // of GEOS's union, from the drawing
};

} // namespace

// Merges whose rings are traced again through the nodes: side by side, an island into its hole, two
// polygons around a third, two polygons that share two separate stretches (the union has a hole bounded by
// both), polygons with holes of their own, and a hole of the union that touches its outline at a node. The
// merged polygon is GEOS's union of the two (their symmetric difference has no area), its outer rings run
// clockwise and its holes counterclockwise, each ring is closed and continuous, and the layer stays sound.
TEST_F(ParteixUneix, RetracedRingsAreTheUnionOfTheTwo)
{
    const std::vector<CasFusio> casos = {
        {"costat", DosQuadratsParteix(), {4, 4}, {13, 4}, 1, 162},
        {"illa", {ciclartest::Quadrat(0, 0, 30), ciclartest::Quadrat(10, 10, 10), ciclartest::Quadrat(13, 13, 2)}, {25, 25}, {11, 11}, 2,
         896},
        {"volta",
         {{{0, 0}, {15, 0}}, {{15, 0}, {30, 0}}, {{30, 0}, {30, 30}}, {{30, 30}, {15, 30}}, {{15, 30}, {0, 30}}, {{0, 30}, {0, 0}},
          {{10, 10}, {15, 10}}, {{15, 10}, {20, 10}}, {{20, 10}, {20, 20}}, {{20, 20}, {15, 20}}, {{15, 20}, {10, 20}},
          {{10, 20}, {10, 10}}, {{15, 0}, {15, 10}}, {{15, 20}, {15, 30}}},
         {2, 2},
         {28, 28},
         2,
         800},
        // Two diagonal cuts, each of two arcs, from the corners to the inner square.
        {"diagonals",
         {{{0, 0}, {30, 0}, {30, 30}}, {{30, 30}, {0, 30}, {0, 0}}, {{10, 10}, {20, 10}, {20, 20}}, {{20, 20}, {10, 20}, {10, 10}},
          {{0, 0}, {5, 5}}, {{5, 5}, {10, 10}}, {{20, 20}, {25, 25}}, {{25, 25}, {30, 30}}},
         {25, 5},
         {5, 25},
         2,
         800},
        // Each square has a hole with an island in it; the islands stay out of the merge.
        {"forats",
         {{{0, 0}, {10, 0}}, {{10, 0}, {20, 0}, {20, 10}, {10, 10}}, {{10, 10}, {0, 10}, {0, 0}}, {{10, 0}, {10, 10}},
          ciclartest::Quadrat(2, 2, 4), ciclartest::Quadrat(12, 2, 4),
          ciclartest::Quadrat(3, 3, 1), ciclartest::Quadrat(13, 3, 1)},
         {1, 9},
         {19, 9},
         3,
         200 - 32},
        // A diamond whose lowest vertex lies on the outline: the union's hole touches its outer ring there.
        {"toca",
         {{{0, 0}, {15, 0}}, {{15, 0}, {30, 0}}, {{30, 0}, {30, 30}}, {{30, 30}, {15, 30}}, {{15, 30}, {0, 30}}, {{0, 30}, {0, 0}},
          {{15, 0}, {20, 10}}, {{20, 10}, {15, 20}}, {{15, 20}, {10, 10}}, {{10, 10}, {15, 0}}, {{15, 20}, {15, 30}}},
         {2, 28},
         {28, 28},
         2,
         900 - 100},
    };
    for (const CasFusio &cas : casos) {
        SCOPED_TRACE(cas.nom);
        FesCapa(cas.nom, cas.linies, &arcs, &pol);
        Llegeix();
        // The polygon that holds the point, by its rings.
        auto Poligon = [&](PUNT_2D p) {
            CONJUNT_FITXERS_VECTOR c;
            InicialitzaConjuntFitxersVector(&c, (pol + ".pol").c_str(), (arcs + ".arc").c_str(), nullptr);
            for (uint32_t q = 1; q < e.NPoligons; q++)
                if (PuntDinsPoligonDeCapa(&c, &e, q, &p, 0) == PUNT_DINS_POLIGON_CAPA) return q;
            return 0u;
        };
        const uint32_t a = Poligon(cas.a), b = Poligon(cas.b);
        ASSERT_GT(a, 0u);
        ASSERT_GT(b, 0u);
        ASSERT_NE(a, b);
        GEOSContextHandle_t h = GEOS_init_r();
        GEOSGeometry *ga = GeometriaAnellsFusio(h, AnellsPoligonFusio(pol, arcs, e, a)), *gb = GeometriaAnellsFusio(h, AnellsPoligonFusio(pol, arcs, e, b));
        GEOSGeometry *unio = GEOSUnion_r(h, ga, gb);
        ASSERT_NE(unio, nullptr);
        double area_unio = 0;
        GEOSArea_r(h, unio, &area_unio);
        EXPECT_NEAR(area_unio, cas.area, 1e-9);
        const uint8_t opcions[3] = {0, OPCIO2_SENSE_DIARI, 0};
        ASSERT_EQ(Uneix(a, b, opcions), UNEIX_POL_FET) << Caixes();
        const uint32_t mn = std::min(a, b);
        const std::vector<AnellFusio> anells = AnellsPoligonFusio(pol, arcs, e, mn);
        EXPECT_EQ(anells.size(), size_t(cas.anells));
        EXPECT_EQ(e.Poligons[mn].N_POLIG, uint32_t(anells.size()));
        double suma = 0;
        int32_t entrades_exteriors = 0;
        for (const AnellFusio &r : anells) {
            const double s = DobleAreaHorariaFusio(r.v);
            EXPECT_EQ(r.exterior, s > 0) << "ring of area " << s / 2;
            suma += s / 2;
        }
        for (const AnellFusio &r : anells) entrades_exteriors += r.exterior ? 1 : 0;
        EXPECT_GT(entrades_exteriors, 0);
        EXPECT_NEAR(suma, area_unio, 1e-9);
        EXPECT_NEAR(std::fabs(e.Poligons[mn].AREA), area_unio, 1e-9);
        // GEOS reads the rings as the union itself.
        {
            GEOSGeometry *g = GeometriaAnellsFusio(h, anells);
            ASSERT_NE(g, nullptr);
            GEOSGeometry *d = GEOSSymDifference_r(h, g, unio);
            ASSERT_NE(d, nullptr);
            double area_d = 1;
            GEOSArea_r(h, d, &area_d);
            EXPECT_NEAR(area_d, 0, 1e-9);
            GEOSGeom_destroy_r(h, d);
            GEOSGeom_destroy_r(h, g);
        }
        GEOSGeom_destroy_r(h, unio);
        GEOSGeom_destroy_r(h, ga);
        GEOSGeom_destroy_r(h, gb);
        GEOS_finish_r(h);
        EsComGeos();
    }
}

// Dissolving into the outside a polygon with a hole (an island inside it), in either order of the
// arguments: every ring left to the outside is one of its holes, the island's outline included, walked
// with the outside on its right (counterclockwise); the header keeps no outer ring of polygon 0.
TEST_F(ParteixUneix, DissolvingAPolygonWithAHoleLeavesTheOutsideOnlyHoles)
{
    for (int ordre = 0; ordre < 2; ordre++) {
        SCOPED_TRACE(ordre);
        FesCapa(ordre ? "fo1" : "fo0",
                {{{0, 0}, {10, 0}}, {{10, 0}, {20, 0}, {20, 10}, {10, 10}}, {{10, 10}, {0, 10}, {0, 0}}, {{10, 0}, {10, 10}},
                 ciclartest::Quadrat(12, 2, 6)},
                &arcs, &pol);
        Llegeix();
        ASSERT_EQ(e.NPoligons, 4u);
        uint32_t b = 0;
        for (uint32_t q = 1; q < e.NPoligons; q++)
            if (e.Poligons[q].envolupant.MaxX == 20 && e.Poligons[q].envolupant.MinX == 10) b = q;
        ASSERT_GT(b, 0u);
        const uint8_t opcions[3] = {0, OPCIO2_SENSE_DIARI, 0};
        ASSERT_EQ(ordre ? Uneix(b, 0, opcions) : Uneix(0, b, opcions), UNEIX_POL_FET) << Caixes();
        ASSERT_EQ(e.NPoligons, 3u);
        const std::vector<AnellFusio> anells = AnellsPoligonFusio(pol, arcs, e, 0);
        // The left square's outline and the island's.
        ASSERT_EQ(anells.size(), 2u);
        for (const AnellFusio &r : anells) {
            EXPECT_FALSE(r.exterior);
            EXPECT_LT(DobleAreaHorariaFusio(r.v), 0);
        }
        EXPECT_EQ(e.Poligons[0].NArcsExterior, 0);
        EXPECT_FALSE(tvtest::ReadFile(pol + ".pol")[7] & VEC_POL_0_AMB_EXTERIOR);
        EsComGeos();
    }
}

// Lenient splits along lines that split nothing (one inside a cell touching no boundary, one outside every
// polygon): the split answers 9 without a message and writes nothing, and the entry beside the merge
// answers 1 (a cut that splits nothing), not 2 (a failure).
TEST_F(ParteixUneix, LenientCutsThatSplitNothingAnswerNine)
{
    FesCapa("nn", {ciclartest::Quadrat(0, 0, 10), ciclartest::Quadrat(20, 0, 10)}, &arcs, &pol);
    const struct {
        const char *nom;
        Linia linia;
    } casos[] = {{"inside a cell", {{3, 3}, {6, 6}}}, {"outside every polygon", {{40, 40}, {45, 48}}}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nom);
        std::vector<uint32_t> tall = AfegeixTall(c.linia);
        // The line of an earlier case keeps its sides of no polygon: only this one is the cut.
        tall.erase(std::remove_if(tall.begin(), tall.end(), [&](uint32_t a) { return e.Arcs[a].envolupant.MinX != c.linia[0].x; }),
                   tall.end());
        ASSERT_EQ(tall.size(), 1u);
        const auto abans = giratest::Fitxers(dir);
        tvtest::ResetUser();
        EXPECT_EQ(Parteix(tall, {1}), TALL_NO_PARTEIX);
        EXPECT_EQ(Caixes(), "");
        EXPECT_EQ(ParteixPoligonPerTall((pol + ".pol").c_str(), (arcs + ".arc").c_str(), tall.data(), std::vector<uint32_t>{1}.data(), 1,
                                        nullptr, 9999, nullptr, &e),
                  1);
        EXPECT_EQ(Caixes(), "");
        EXPECT_TRUE(giratest::Fitxers(dir) == abans);
    }
}

namespace {

// GEOS's envelope of the faces (polygonize) of the arcs that bound a polygon.
ENVOLUPANT EnvolupantGeosParteix(const std::string &arcs, const std::string &pol)
{
    const std::string b = tvtest::ReadFile(arcs + ".arc"), bp = tvtest::ReadFile(pol + ".pol");
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> g;
    for (uint32_t i = 0; i < U32(b, 40); i++) {
        if (int32_t(U32(bp, 48 + 8ull * i)) < 0 && int32_t(U32(bp, 52 + 8ull * i)) < 0) continue;
        const uint32_t nv = U32(b, 48 + 56ull * i + 32), off = U32(b, 48 + 56ull * i + 36);
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, nv, 2);
        for (uint32_t k = 0; k < nv; k++) GEOSCoordSeq_setXY_r(h, s, k, F64(b, off + 16ull * k), F64(b, off + 16ull * k + 8));
        g.push_back(GEOSGeom_createLineString_r(h, s));
    }
    GEOSGeometry *r = GEOSPolygonize_r(h, g.data(), unsigned(g.size()));
    ENVOLUPANT env{0, 0, 0, 0};
    if (r) {
        GEOSGeom_getXMin_r(h, r, &env.MinX);
        GEOSGeom_getXMax_r(h, r, &env.MaxX);
        GEOSGeom_getYMin_r(h, r, &env.MinY);
        GEOSGeom_getYMax_r(h, r, &env.MaxY);
        GEOSGeom_destroy_r(h, r);
    }
    for (GEOSGeometry *x : g) GEOSGeom_destroy_r(h, x);
    GEOS_finish_r(h);
    return env;
}

void EsEnvolupantParteix(const std::string &b, size_t o, const ENVOLUPANT &env)
{
    EXPECT_EQ(F64(b, o), env.MinX);
    EXPECT_EQ(F64(b, o + 8), env.MaxX);
    EXPECT_EQ(F64(b, o + 16), env.MinY);
    EXPECT_EQ(F64(b, o + 24), env.MaxY);
}

} // namespace

// The polygon file's extent and the outside's envelope are the polygons' (GEOS's envelope of the faces):
// arcs added that bound no polygon (a dangle outside the layer, one from its boundary outwards) widen
// neither, nor the extent in the polygon file's documentation.
TEST_F(ParteixUneix, ThePolygonFileExtentIsThePolygons)
{
    FesCapa("ex", {ciclartest::Quadrat(0, 0, 10)}, &arcs, &pol);
    auto Comprova = [&] {
        const std::string b = tvtest::ReadFile(pol + ".pol");
        const uint32_t n_arcs = U32(tvtest::ReadFile(arcs + ".arc"), 40);
        const ENVOLUPANT geos = EnvolupantGeosParteix(arcs, pol);
        {
            SCOPED_TRACE("header");
            EsEnvolupantParteix(b, 8, geos);
        }
        SCOPED_TRACE("polygon 0");
        EsEnvolupantParteix(b, 48 + 8ull * n_arcs, geos);
    };
    const struct {
        const char *nom;
        Linia linia;
    } penjants[] = {{"a dangle outside the layer", {{40, 40}, {45, 48}}}, {"a dangle from the boundary outwards", {{0, 5}, {-6, 7}}}};
    const std::string rel = tvtest::ReadFile(pol + "P.rel");
    for (const auto &p : penjants) {
        SCOPED_TRACE(p.nom);
        AfegeixTall(p.linia);
        Comprova();
        EXPECT_EQ(tvtest::ReadFile(pol + "P.rel"), rel);
    }
}

namespace {

// The polygon as GEOS reads its rings: each outer ring a shell with the holes that lie in it; valid when
// GEOS says so (a ring through one point twice is not).
bool PoligonValidGeosParteix(const std::vector<AnellFusio> &anells, std::string *motiu)
{
    GEOSContextHandle_t h = GEOS_init_r();
    auto Anell = [&](const AnellFusio &a) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(a.v.size()), 2);
        for (size_t i = 0; i < a.v.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), a.v[i].x, a.v[i].y);
        return GEOSGeom_createLinearRing_r(h, s);
    };
    std::vector<GEOSGeometry *> peces;
    std::vector<const AnellFusio *> forats;
    for (const AnellFusio &a : anells)
        if (!a.exterior) forats.push_back(&a);
    bool valid = true;
    for (const AnellFusio &a : anells) {
        if (!a.exterior) continue;
        GEOSGeometry *closca = GEOSGeom_createPolygon_r(h, Anell(a), nullptr, 0);
        std::vector<GEOSGeometry *> dins;
        for (const AnellFusio *f : forats) {
            GEOSGeometry *pf = GEOSGeom_createPolygon_r(h, Anell(*f), nullptr, 0);
            GEOSGeometry *pt = GEOSPointOnSurface_r(h, pf);
            if (GEOSIntersects_r(h, closca, pt) == 1) dins.push_back(Anell(*f));
            GEOSGeom_destroy_r(h, pt);
            GEOSGeom_destroy_r(h, pf);
        }
        GEOSGeom_destroy_r(h, closca);
        peces.push_back(GEOSGeom_createPolygon_r(h, Anell(a), dins.data(), unsigned(dins.size())));
    }
    for (GEOSGeometry *g : peces) {
        if (GEOSisValid_r(h, g) != 1) {
            valid = false;
            char *m = GEOSisValidReason_r(h, g);
            if (m) {
                *motiu += m;
                GEOSFree_r(h, m);
            }
        }
        GEOSGeom_destroy_r(h, g);
    }
    GEOS_finish_r(h);
    return valid && !peces.empty();
}

} // namespace

// A closed line inside a cell that touches the cell's side at one of its vertices: built from the lines,
// structured from a layer of them, or split off the cell, every polygon's rings are simple, as GEOS reads them valid (the cell an outer ring
// with the triangle as a hole touching it at that vertex), and the layer's faces are GEOS's.
TEST_F(ParteixUneix, ALoopTouchingItsPolygonAtAVertexLeavesSimpleRings)
{
    const Linia cella = {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, triangle = {{5, 0}, {7, 4}, {3, 4}, {5, 0}};
    auto ComprovaValids = [&](const char *qui) {
        SCOPED_TRACE(qui);
        Llegeix();
        for (uint32_t q = 1; q < e.NPoligons; q++) {
            std::string motiu;
            EXPECT_TRUE(PoligonValidGeosParteix(AnellsPoligonFusio(pol, arcs, e, q), &motiu)) << "polygon " << q << ": " << motiu;
        }
        EsComGeos();
    };
    FesCapa("vb", {cella, triangle}, &arcs, &pol);
    ComprovaValids("built");
    // Structured from a layer of the two lines: its arc-node set and polygons under one stem.
    EscriuVec(dir + "/ve", ciclartest::TextVec({cella, triangle}));
    const std::string entrada = dir + "/ve.vec";
    const char *entrades[] = {entrada.c_str()};
    arcs = pol = dir + "/vs";
    ASSERT_EQ(EstructuraCapesDeLinies((pol + ".pol").c_str(), entrades, 1, nullptr, 0), 0) << Caixes();
    ComprovaValids("structured");
    FesCapa("vp", {cella}, &arcs, &pol);
    const std::vector<uint32_t> tall = AfegeixTall(triangle);
    ASSERT_EQ(tall.size(), 1u);
    ASSERT_EQ(Parteix(tall, {1}), PARTEIX_POL_FET) << Caixes();
    ComprovaValids("split");
}
