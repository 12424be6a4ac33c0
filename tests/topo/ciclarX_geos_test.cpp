// Polygon layers built from generated arc-node sets against GEOS: GEOS polygonizes the same lines, and every
// face it finds must be one of our polygons with the same outer ring, holes, area and perimeter; the files
// are read back by the independent Python decoder of vector files.
#include <gtest/gtest.h>

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/PolygonArea.hpp>
#include <GeographicLib/TransverseMercator.hpp>
#include <geos_c.h>
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ajuts_ciclar.h"
#include "testenv.h"
#include "topo/ciclarX.h"

namespace {

using ciclartest::Linia;
using ciclartest::Quadrat;

struct AnellGeos {
    double area, longitud;
    ENVOLUPANT env;
};
struct CaraGeos {
    AnellGeos exterior;
    std::vector<AnellGeos> forats;
    double area, perimetre;
};

AnellGeos LlegeixAnellGeos(GEOSContextHandle_t h, const GEOSGeometry *anell)
{
    AnellGeos a{};
    GEOSGeometry *pol = GEOSGeom_createPolygon_r(h, GEOSGeom_clone_r(h, anell), nullptr, 0);
    GEOSArea_r(h, pol, &a.area);
    GEOSLength_r(h, anell, &a.longitud);
    GEOSGeom_getXMin_r(h, anell, &a.env.MinX);
    GEOSGeom_getXMax_r(h, anell, &a.env.MaxX);
    GEOSGeom_getYMin_r(h, anell, &a.env.MinY);
    GEOSGeom_getYMax_r(h, anell, &a.env.MaxY);
    GEOSGeom_destroy_r(h, pol);
    return a;
}

std::vector<CaraGeos> PoligonitzaGeos(const std::vector<Linia> &linies)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> g;
    for (const Linia &l : linies) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(l.size()), 2);
        for (size_t i = 0; i < l.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), l[i].x, l[i].y);
        g.push_back(GEOSGeom_createLineString_r(h, s));
    }
    GEOSGeometry *r = GEOSPolygonize_r(h, g.data(), unsigned(g.size()));
    std::vector<CaraGeos> cares;
    for (int i = 0; r && i < GEOSGetNumGeometries_r(h, r); i++) {
        const GEOSGeometry *p = GEOSGetGeometryN_r(h, r, i);
        CaraGeos c{};
        c.exterior = LlegeixAnellGeos(h, GEOSGetExteriorRing_r(h, p));
        for (int k = 0; k < GEOSGetNumInteriorRings_r(h, p); k++)
            c.forats.push_back(LlegeixAnellGeos(h, GEOSGetInteriorRingN_r(h, p, k)));
        GEOSArea_r(h, p, &c.area);
        GEOSLength_r(h, p, &c.perimetre);
        cares.push_back(c);
    }
    if (r) GEOSGeom_destroy_r(h, r);
    for (GEOSGeometry *x : g) GEOSGeom_destroy_r(h, x);
    GEOS_finish_r(h);
    return cares;
}

// A ring is known by its envelope and its area, rounded well below the coordinates' grid.
using Clau = std::tuple<long long, long long, long long, long long, long long>;
Clau ClauAnell(const ENVOLUPANT &e, double area)
{
    auto r = [](double v) { return std::llround(v * 1000); };
    return {r(e.MinX), r(e.MinY), r(e.MaxX), r(e.MaxY), r(std::fabs(area))};
}

// Every GEOS face against our polygons; the text says what differs ("" when they agree).
std::string ComparaAmbGeos(const ciclartest::CapaLlegida &capa, const std::vector<CaraGeos> &cares, size_t components)
{
    std::string d;
    if (capa.estat != "ok") return "decoder: " + capa.estat;
    if (capa.poligons.size() != cares.size() + 1)
        return "polygons " + std::to_string(capa.poligons.size()) + ", GEOS faces + 1 " + std::to_string(cares.size() + 1);
    const ciclartest::PoligonLlegit &p0 = capa.poligons[0];
    if (!p0.exteriors.empty() || p0.forats.size() != components)
        d += "polygon 0 has " + std::to_string(p0.exteriors.size()) + " outer rings and " + std::to_string(p0.forats.size()) +
             " holes;";
    std::map<Clau, size_t> nostres;
    for (size_t i = 1; i < capa.poligons.size(); i++) {
        const ciclartest::PoligonLlegit &p = capa.poligons[i];
        if (p.exteriors.size() != 1) return "polygon " + std::to_string(i) + " without one outer ring";
        nostres[ClauAnell(p.exteriors[0].env, p.exteriors[0].area)] = i;
        if (p.exteriors[0].area >= 0) d += "outer ring of " + std::to_string(i) + " not clockwise;";
        for (const auto &f : p.forats)
            if (f.area <= 0) d += "hole of " + std::to_string(i) + " not counterclockwise;";
    }
    for (const CaraGeos &c : cares) {
        auto it = nostres.find(ClauAnell(c.exterior.env, c.exterior.area));
        if (it == nostres.end()) {
            d += "GEOS face at " + std::to_string(c.exterior.env.MinX) + "," + std::to_string(c.exterior.env.MinY) + " missing;";
            continue;
        }
        const ciclartest::PoligonLlegit &p = capa.poligons[it->second];
        const double tol = 1e-9 * std::fmax(1.0, c.perimetre * c.perimetre);
        if (std::fabs(p.area - c.area) > tol) d += "area of " + std::to_string(it->second) + ";";
        if (std::fabs(p.perimetre - c.perimetre) > 1e-9 * std::fmax(1.0, c.perimetre))
            d += "perimeter of " + std::to_string(it->second) + ";";
        std::multiset<Clau> a, b;
        for (const auto &f : p.forats) a.insert(ClauAnell(f.env, f.area));
        for (const auto &f : c.forats) b.insert(ClauAnell(f.env, f.area));
        if (a != b) d += "holes of " + std::to_string(it->second) + ";";
        if (p.anells != int(1 + p.forats.size())) d += "N_POLIG of " + std::to_string(it->second) + ";";
        nostres.erase(it);
    }
    if (!nostres.empty()) d += std::to_string(nostres.size()) + " polygons GEOS does not find;";
    return d;
}

class CiclarGeos : public ciclartest::CarpetaCiclar {
  protected:
    CiclarGeos() : CarpetaCiclar("ciclar_geos") {}
    // Builds the polygons of the lines and compares them with GEOS.
    void Comprova(const std::string &nom, const std::vector<Linia> &linies, size_t components, bool directe = false)
    {
        ASSERT_EQ(tvtest::RunCommand("/usr/bin/python3 -c 'import struct' > /dev/null 2>&1"), 0) << "python3 is missing";
        const std::string arcs = directe ? EscriuArcs(nom, linies) : FesArcs(nom, linies);
        const std::string pol = dir + "/" + nom;
        ASSERT_EQ(ConstrueixPoligonsDesDArcs(pol.c_str(), (arcs + ".arc").c_str(), 0), 0) << Caixes();
        const ciclartest::CapaLlegida capa = ciclartest::LlegeixCapaPython(pol, arcs);
        EXPECT_EQ(ComparaAmbGeos(capa, PoligonitzaGeos(linies), components), "");
    }
};

} // namespace

TEST_F(CiclarGeos, NestedHolesAndIslandsInHoles)
{
    // A square with a square hole holding an island that has a hole with an island in it; beside it a
    // square whose hole holds two islands.
    Comprova("nius",
             {Quadrat(0, 0, 100), Quadrat(10, 10, 80), Quadrat(20, 20, 60), Quadrat(30, 30, 40), Quadrat(40, 40, 20),
              Quadrat(200, 0, 100), Quadrat(210, 10, 80), Quadrat(220, 20, 20), Quadrat(260, 60, 20)},
             2);
}

TEST_F(CiclarGeos, TouchingRingsAndSharedEdges)
{
    // Two squares touching at one corner (both loops start there), and a block of four cells sharing edges.
    const std::vector<Linia> l = {
        {{10, 10}, {10, 0}, {0, 0}, {0, 10}, {10, 10}},
        {{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}},
        {{50, 0}, {60, 0}, {70, 0}},
        {{70, 0}, {70, 10}, {70, 20}},
        {{70, 20}, {60, 20}, {50, 20}},
        {{50, 20}, {50, 10}, {50, 0}},
        {{50, 10}, {60, 10}},
        {{60, 10}, {70, 10}},
        {{60, 0}, {60, 10}},
        {{60, 10}, {60, 20}},
    };
    Comprova("tocants", l, 2);
}

TEST_F(CiclarGeos, DanglesAreLeftOut)
{
    // A square with a dangle into it and a chain of three dangling arcs out of it, and a lone line.
    const std::vector<Linia> l = {
        {{0, 0}, {10, 0}, {10, 10}},
        {{10, 10}, {0, 10}, {0, 0}},
        {{0, 0}, {5, 5}},
        {{10, 10}, {15, 15}},
        {{15, 15}, {20, 15}},
        {{20, 15}, {20, 20}},
        {{30, 0}, {40, 0}},
    };
    Comprova("penjants", l, 1);
}

TEST_F(CiclarGeos, CurvedArcsWithManyVertices)
{
    // Rings of more than 8,000 segments, so that every block level of the ring lists serves, and an island
    // inside each.
    auto Cercle = [](double cx, double cy, double r, int n) {
        Linia l;
        for (int i = 0; i <= n; i++) {
            const double a = 2 * M_PI * (i % n) / n;
            l.push_back({std::round((cx + r * std::cos(a)) * 1000) / 1000, std::round((cy + r * std::sin(a)) * 1000) / 1000});
        }
        return l;
    };
    Comprova("cercles", {Cercle(0, 0, 1000, 9000), Quadrat(-10, -10, 20), Cercle(3000, 0, 1000, 450), Quadrat(2990, 500, 20)}, 2);
}

TEST_F(CiclarGeos, HundredThousandPolygons)
{
    // A grid of 317 x 316 cells, every cell edge an arc.
    const int nx = 317, ny = 316;
    std::vector<Linia> l;
    for (int j = 0; j <= ny; j++)
        for (int i = 0; i < nx; i++) l.push_back({{double(i), double(j)}, {double(i + 1), double(j)}});
    for (int i = 0; i <= nx; i++)
        for (int j = 0; j < ny; j++) l.push_back({{double(i), double(j)}, {double(i), double(j + 1)}});
    Comprova("graella", l, 1, true);
}

TEST_F(CiclarGeos, LongDanglingChainIsTakenOutWithoutDeepRecursion)
{
    // A square with a chain of 200,000 arcs rising from its top corner: the chain is the highest part, the
    // first ring traced meets it, and taking its tip out takes out the whole chain.
    std::vector<Linia> l = {{{0, 0}, {10, 0}, {10, 10}}, {{10, 10}, {0, 10}, {0, 0}}};
    for (int k = 0; k < 200000; k++) l.push_back({{10, 10.0 + k}, {10, 11.0 + k}});
    Comprova("cadena", l, 1, true);
}

TEST_F(CiclarGeos, EllipsoidalMeasuresAgreeWithGeographicLib)
{
    // Two polygons in UTM zone 31 north on ETRS89 (GRS80): a large square with a hole, and a thin triangle.
    // Their edges have a vertex every kilometre, as mapped lines do: the measures of the straight map edges
    // then agree, whatever curve each side draws between two vertices.
    auto Densifica = [](const Linia &l) {
        Linia d;
        for (size_t i = 0; i + 1 < l.size(); i++) {
            const int n = int(std::ceil(std::hypot(l[i + 1].x - l[i].x, l[i + 1].y - l[i].y) / 1000));
            for (int k = 0; k < n; k++)
                d.push_back({l[i].x + (l[i + 1].x - l[i].x) * k / n, l[i].y + (l[i + 1].y - l[i].y) * k / n});
        }
        d.push_back(l.back());
        return d;
    };
    const std::vector<Linia> l = {
        Densifica({{400000, 4500000}, {400000, 4600000}, {500000, 4600000}, {500000, 4500000}, {400000, 4500000}}),
        Densifica({{420000, 4520000}, {480000, 4520000}, {480000, 4580000}, {420000, 4580000}, {420000, 4520000}}),
        Densifica({{600000, 4500000}, {610000, 4700000}, {605000, 4500000}, {600000, 4500000}}),
    };
    EscriuVec(dir + "/utm", ciclartest::TextVec(l), "line", "unknown", "UTM-31N-ETRS89");
    const std::string arcs = dir + "/utm_arcs";
    ASSERT_EQ(tessimtest::FeinaDirecta({dir + "/utm.vec"}, arcs, 0.001f), 0) << Caixes();
    ASSERT_EQ(ConstrueixPoligonsDesDArcs((dir + "/utm").c_str(), (arcs + ".arc").c_str(), 0), 0) << Caixes();
    DBFHandle h = DBFOpen((dir + "/utmP.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    const int id = DBFGetFieldIndex(h, "ID_GRAFIC"), pe = DBFGetFieldIndex(h, "PERIMETREE"), ae = DBFGetFieldIndex(h, "AREAE");
    ASSERT_GE(pe, 0) << "no ellipsoidal perimeter field";
    ASSERT_GE(ae, 0) << "no ellipsoidal area field";
    // GeographicLib on the same rings taken to geographic coordinates by its own transverse Mercator.
    const double a = 6378137, f = 1 / 298.257222101;
    const GeographicLib::Geodesic g(a, f);
    const GeographicLib::TransverseMercator tm(a, f, 0.9996);
    auto Mesura = [&](const std::vector<Linia> &anells, double &perimetre, double &area) {
        perimetre = area = 0;
        for (const Linia &r : anells) {
            GeographicLib::PolygonArea p(g);
            for (size_t i = 0; i + 1 < r.size(); i++) {
                double lat, lon;
                tm.Reverse(3, r[i].x - 500000, r[i].y, lat, lon);
                p.AddPoint(lat, lon);
            }
            double per, ar;
            p.Compute(false, true, per, ar);
            perimetre += per;
            area += std::fabs(ar) * (&r == &anells[0] ? 1 : -1);
        }
    };
    struct Cas {
        std::vector<Linia> anells;
        double area_plana;
    };
    const std::vector<Cas> casos = {{{l[0], l[1]}, 1e10 - 3.6e9}, {{l[2]}, 5e8}, {{l[1]}, 3.6e9}};
    // Checked as built, and again after the standard fields were blanked and recomputed from the files.
    for (int passada = 0; passada < 2; passada++) {
    SCOPED_TRACE(passada ? "recomputed" : "built");
    if (passada) {
        DBFClose(h);
        h = DBFOpen((dir + "/utmP.dbf").c_str(), "r+b");
        ASSERT_NE(h, nullptr);
        for (int r = 0; r < DBFGetRecordCount(h); r++)
            for (const char *camp : {"PERIMETREE", "AREAE", "AREA"}) DBFWriteDoubleAttribute(h, r, DBFGetFieldIndex(h, camp), 0);
        DBFClose(h);
        ASSERT_EQ(ActualitzaCampsPoligons((dir + "/utm.pol").c_str(), -1, nullptr, nullptr), 0) << Caixes();
        h = DBFOpen((dir + "/utmP.dbf").c_str(), "rb");
        ASSERT_NE(h, nullptr);
    }
    std::map<double, std::pair<double, double>> nostres; // by planar area
    const int planar = DBFGetFieldIndex(h, "AREA");
    for (int r = 0; r < DBFGetRecordCount(h); r++)
        if (DBFReadIntegerAttribute(h, r, id) > 0)
            nostres[std::round(DBFReadDoubleAttribute(h, r, planar))] = {DBFReadDoubleAttribute(h, r, pe),
                                                                        DBFReadDoubleAttribute(h, r, ae)};
    ASSERT_EQ(nostres.size(), casos.size());
    for (const Cas &c : casos) {
        double per, ar;
        Mesura(c.anells, per, ar);
        ASSERT_EQ(nostres.count(c.area_plana), 1u) << c.area_plana;
        // Perimeters within a millimetre (the table keeps 3 decimals). The ellipsoidal area sums each segment
        // as a straight line in authalic coordinates, GeographicLib as a geodesic: on 1-km segments the two
        // differ by less than one part in a million.
        EXPECT_NEAR(nostres[c.area_plana].first, per, 1e-3 + 1e-9 * per) << c.area_plana;
        EXPECT_NEAR(nostres[c.area_plana].second, ar, 1 + 1e-6 * ar) << c.area_plana;
    }
    }
    DBFClose(h);
}

TEST_F(CiclarGeos, StandardFieldsRecomputedFromTheFiles)
{
    // Squares (five vertices a ring): nested, and side by side. Their table is blanked and
    // recomputed; each polygon must then carry GEOS's area and perimeter of its face and five vertices a ring.
    const std::vector<Linia> l = {Quadrat(0, 0, 100), Quadrat(10, 10, 30), Quadrat(50, 50, 20), Quadrat(200, 0, 10),
                                  Quadrat(220, 0, 10)};
    const std::string arcs = EscriuArcs("camps", l);
    const std::string pol = dir + "/camps";
    ASSERT_EQ(ConstrueixPoligonsDesDArcs(pol.c_str(), (arcs + ".arc").c_str(), 0), 0) << Caixes();
    DBFHandle h = DBFOpen((pol + "P.dbf").c_str(), "r+b");
    ASSERT_NE(h, nullptr);
    const int nv = DBFGetFieldIndex(h, "N_VERTEXS"), per = DBFGetFieldIndex(h, "PERIMETRE"), area = DBFGetFieldIndex(h, "AREA");
    ASSERT_TRUE(nv >= 0 && per >= 0 && area >= 0);
    for (int r = 0; r < DBFGetRecordCount(h); r++) {
        DBFWriteIntegerAttribute(h, r, nv, 0);
        DBFWriteDoubleAttribute(h, r, per, 0);
        DBFWriteDoubleAttribute(h, r, area, 0);
    }
    DBFClose(h);
    ASSERT_EQ(ActualitzaCampsPoligons((pol + ".pol").c_str(), -1, nullptr, nullptr), 0) << Caixes();
    const ciclartest::CapaLlegida capa = ciclartest::LlegeixCapaPython(pol, arcs);
    ASSERT_EQ(capa.estat, "ok");
    std::map<Clau, const CaraGeos *> geos;
    const std::vector<CaraGeos> cares = PoligonitzaGeos(l);
    for (const CaraGeos &c : cares) geos[ClauAnell(c.exterior.env, c.exterior.area)] = &c;
    h = DBFOpen((pol + "P.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(size_t(DBFGetRecordCount(h)), capa.poligons.size());
    for (size_t i = 1; i < capa.poligons.size(); i++) {
        const ciclartest::PoligonLlegit &p = capa.poligons[i];
        ASSERT_EQ(p.exteriors.size(), 1u);
        const CaraGeos *c = geos[ClauAnell(p.exteriors[0].env, p.exteriors[0].area)];
        ASSERT_NE(c, nullptr) << i;
        EXPECT_EQ(DBFReadIntegerAttribute(h, int(i), nv), 5 * p.anells) << i;
        EXPECT_NEAR(DBFReadDoubleAttribute(h, int(i), per), c->perimetre, 1e-3) << i;
        EXPECT_NEAR(DBFReadDoubleAttribute(h, int(i), area), c->area, 1e-3) << i;
    }
    DBFClose(h);
}

TEST_F(CiclarGeos, ManySeparateIslandsArePlacedAtLinearCost)
{
    // 20,000 squares apart from one another, and one holding a smaller one: placing each component tests a
    // bounded number of polygons, not every polygon traced before it.
    std::vector<Linia> l;
    for (int j = 0; j < 100; j++)
        for (int i = 0; i < 200; i++) l.push_back(Quadrat(3.0 * i, 3.0 * j, 2));
    l.push_back(Quadrat(0.5, 0.5, 1));
    ProvesPoligonsCiclar = 0;
    Comprova("illes", l, 20000, true);
    EXPECT_LE(ProvesPoligonsCiclar, 10u * l.size());
}

namespace {

class RenumeraGeos : public ciclartest::RefaCiclar {
  protected:
    RenumeraGeos() : RefaCiclar("ciclar_renumera_geos") {}
};

} // namespace

TEST_F(RenumeraGeos, GroupsOfEqualTouchingCellsAsGeosUnitesThem)
{
    // A grid of 7 x 7 cells of side 10, one arc per cell side; the value of a cell by a pattern that makes
    // clusters joined along sides, clusters joined only at a corner, and cells alone.
    const int n = 7;
    std::vector<Linia> l;
    for (int j = 0; j <= n; j++)
        for (int i = 0; i < n; i++) {
            l.push_back({{i * 10.0, j * 10.0}, {i * 10.0 + 10, j * 10.0}});
            l.push_back({{j * 10.0, i * 10.0}, {j * 10.0, i * 10.0 + 10}});
        }
    auto Valor = [](int i, int j) { return ((i / 2 + j) % 3 == 0) ? std::string("ROURE") : ((i + j) % 2 ? "PI" : "ALZINA"); };
    CONTEXT_CICLAR c;
    ASSERT_TRUE(Prepara(c, "graella", l)) << Caixes();
    ASSERT_EQ(c.NPoligons, uint32_t(n * n + 1));
    std::vector<std::string> noms(c.NPoligons, "-");
    for (uint32_t p = 1; p < c.NPoligons; p++)
        noms[p] = Valor(int(c.Poligons[p].envolupant.MinX / 10), int(c.Poligons[p].envolupant.MinY / 10));
    Taula(c, noms);
    c.ModeCiclat = MODE_CICLAT_REFA_SENSE_GRUPS;
    c.IndexCampAgrupacio = 1;

    // GEOS: the faces of the same lines, joined when they have one value and intersect (a side or a corner).
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> g;
    for (const Linia &x : l) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, 2, 2);
        for (unsigned k = 0; k < 2; k++) GEOSCoordSeq_setXY_r(h, s, k, x[k].x, x[k].y);
        g.push_back(GEOSGeom_createLineString_r(h, s));
    }
    GEOSGeometry *cares = GEOSPolygonize_r(h, g.data(), unsigned(g.size()));
    ASSERT_NE(cares, nullptr);
    const int nc = GEOSGetNumGeometries_r(h, cares);
    ASSERT_EQ(nc, n * n);
    std::vector<std::string> valor(nc);
    std::vector<int> arrel(nc);
    for (int k = 0; k < nc; k++) {
        double x, y;
        GEOSGeom_getXMin_r(h, GEOSGetGeometryN_r(h, cares, k), &x);
        GEOSGeom_getYMin_r(h, GEOSGetGeometryN_r(h, cares, k), &y);
        valor[k] = Valor(int(std::lround(x / 10)), int(std::lround(y / 10)));
        arrel[k] = k;
    }
    std::function<int(int)> Arrel = [&](int k) { return arrel[k] == k ? k : arrel[k] = Arrel(arrel[k]); };
    for (int a = 0; a < nc; a++)
        for (int b = a + 1; b < nc; b++)
            if (valor[a] == valor[b] && GEOSIntersects_r(h, GEOSGetGeometryN_r(h, cares, a), GEOSGetGeometryN_r(h, cares, b)) == 1)
                arrel[Arrel(a)] = Arrel(b);
    std::map<int, std::vector<GEOSGeometry *>> grups;
    for (int k = 0; k < nc; k++) grups[Arrel(k)].push_back(GEOSGeom_clone_r(h, GEOSGetGeometryN_r(h, cares, k)));
    std::vector<double> esperades;
    bool multiples = false;
    for (auto &[arrel_grup, membres] : grups) {
        multiples = multiples || membres.size() > 1;
        GEOSGeometry *col = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, membres.data(), unsigned(membres.size()));
        GEOSGeometry *u = GEOSUnaryUnion_r(h, col);
        double a = 0;
        GEOSArea_r(h, u, &a);
        esperades.push_back(a);
        GEOSGeom_destroy_r(h, u);
        GEOSGeom_destroy_r(h, col);
    }
    GEOSGeom_destroy_r(h, cares);
    for (GEOSGeometry *x : g) GEOSGeom_destroy_r(h, x);
    GEOS_finish_r(h);
    std::sort(esperades.begin(), esperades.end());

    ASSERT_EQ(RenumeraPoligons(&c), 0) << Caixes();
    EXPECT_EQ(c.NPoligons, uint32_t(esperades.size() + 1));
    const std::vector<double> arees = Arees(c);
    ASSERT_EQ(arees.size(), esperades.size());
    for (size_t k = 0; k < arees.size(); k++) EXPECT_NEAR(arees[k], esperades[k], 1e-6) << k;
    EXPECT_EQ((c.Opcions & CICLAR_ANELLS_EXTERIORS_MULTIPLES) != 0, multiples);
    EXPECT_GT(esperades.size(), 3u); // the pattern leaves several groups
    TancaIAlliberaBDXP(t);
    t = nullptr;
    Tanca(c);
}

// Planar areas of ring lists far from the origin, against GEOS: map coordinates of millions of metres,
// rings of a few metres with a hole. Summed on raw coordinates the products of ten-million-metre values
// cancel and leave errors of tenths of a square metre.
TEST(AreaAnellsPoligon, FarFromTheOriginAgreesWithGeos)
{
    struct Origen {
        double x, y;
    } origens[] = {{0, 0}, {431234.567, 4581234.891}, {35123456.789, 9876543.21}, {-2.5e7, 7.3e6}};
    for (const Origen &o : origens) {
        // A clockwise star of 240 vertices and a counterclockwise hole, closed by repeating the first vertex.
        std::vector<PUNT_2D> exterior, forat;
        for (int k = 0; k <= 240; k++) {
            const double t = -2 * M_PI * (k % 240) / 240, r = 2 + 0.7 * std::sin(7 * t) + 0.013 * (k % 5);
            exterior.push_back({o.x + r * std::cos(t), o.y + r * std::sin(t)});
        }
        for (int k = 0; k <= 4; k++) {
            const double t = 2 * M_PI * (k % 4) / 4 + 0.3;
            forat.push_back({o.x + 0.1 + 0.37 * std::cos(t), o.y - 0.05 + 0.37 * std::sin(t)});
        }
        auto punters = [](const std::vector<PUNT_2D> &v) {
            std::vector<const PUNT_2D *> p;
            for (const PUNT_2D &q : v) p.push_back(&q);
            return p;
        };
        std::vector<const PUNT_2D *> pe = punters(exterior), pf = punters(forat);
        ANELL_VERTEXS anells[2] = {};
        anells[0].NVertexs = uint32_t(pe.size());
        anells[0].Vertexs = pe.data();
        anells[0].Seguent = &anells[1];
        anells[1].NVertexs = uint32_t(pf.size());
        anells[1].Vertexs = pf.data();
        ANELLS_POLIGON ap = {};
        ap.PrimerAnell = &anells[0];
        ap.DarrerAnell = &anells[1];
        ap.NAnells = 2;

        GEOSContextHandle_t h = GEOS_init_r();
        auto anell_geos = [h](const std::vector<PUNT_2D> &v) {
            GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(v.size()), 2);
            for (size_t i = 0; i < v.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), v[i].x, v[i].y);
            return GEOSGeom_createLinearRing_r(h, s);
        };
        GEOSGeometry *forats[] = {anell_geos(forat)};
        GEOSGeometry *pol = GEOSGeom_createPolygon_r(h, anell_geos(exterior), forats, 1);
        double ref = 0;
        ASSERT_EQ(GEOSArea_r(h, pol, &ref), 1);
        GEOSGeom_destroy_r(h, pol);
        GEOS_finish_r(h);
        // Clockwise outer ring positive, the hole subtracting.
        EXPECT_NEAR(AreaAnellsPoligon(&ap), ref, 1e-9 * ref) << o.x << "," << o.y;
    }
}
