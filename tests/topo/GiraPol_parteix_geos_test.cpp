// Splitting and merging polygons on generated layers: after each edit the layer's faces are GEOS's
// polygonize of its arcs (areas one for one), a split's two pieces are valid and sum to the polygon, a merge
// is the union of the two, the validator finds the layer sound, the records of polygons left alone are
// unchanged (read back by the tests' own DBF reader), a failure at any write leaves the layer as it was,
// and undo gives back the files byte for byte.
#include <gtest/gtest.h>
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ajuts_gira.h"
#include "testenv.h"
#include "topo/GiraArc.h"
#include "topo/GiraPol.h"
#include "topo/GiraPol_fusio.h"
#include "topo/ciclarX.h"
#include "validador_topologia.h"
#include "vector/LibTop_topologia.h"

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
        if (registres_abans[i].first != p) EXPECT_EQ(registres[i], registres_abans[i]) << i;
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
        if (registres_abans[i].first > static_cast<long long>(mx)) EXPECT_EQ(registres[j].first, registres_abans[i].first - 1);
        else if (registres_abans[i].first != static_cast<long long>(mn)) EXPECT_EQ(registres[j], registres_abans[i]);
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
