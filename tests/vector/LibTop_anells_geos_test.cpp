// The rings of a hand-made polygon layer against GEOS: GEOS polygonizes the layer's arcs into faces, and
// every polygon that our rings make (outer rings with the holes we placed in them) must be the union of the
// faces it covers, each face belonging to one polygon; polygon 0's rings, all holes in none, must cover
// every face; and each hole's outer ring must be the first that GEOS finds covering the hole's first vertex.
#include <gtest/gtest.h>

#include <geos_c.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ajuts_anells.h"
#include "ajuts_vector.h"
#include "testenv.h"
#include "vector/LibTop_anells.h"
#include "vector/LibTop_estructurat.h"

namespace {

using anellstest::ArcFix;
using anellstest::PolFix;

ArcFix QuadratGeos(double x0, double y0, double costat)
{
    return {{{x0, y0}, {x0 + costat, y0}, {x0 + costat, y0 + costat}, {x0, y0 + costat}, {x0, y0}}, {}};
}

// A square with a square hole holding an island, a square of three arcs beside it, and a polygon of two
// separate squares; polygon 0 has every outer boundary as a hole.
const std::vector<ArcFix> kArcsGeos = {
    QuadratGeos(0, 0, 10),
    QuadratGeos(3, 3, 4),
    QuadratGeos(4, 4, 2),
    {{{20, 0}, {25, 0}, {30, 0}, {30, 5}, {30, 10}}, {}},
    {{{30, 10}, {25, 10}, {20, 10}}, {}},
    {{{20, 10}, {20, 5}, {20, 2}, {20, 0}}, {}},
    QuadratGeos(40, 0, 3),
    QuadratGeos(50, 0, 3),
};

const std::vector<PolFix> kPolsGeos = {
    {{{0x06, 0}, {0x04, 5}, {0x04, 4}, {0x06, 3}, {0x06, 6}, {0x06, 7}}, 4},
    {{{0x03, 0}, {0x06, 1}}, 2},
    {{{0x03, 1}, {0x06, 2}}, 2},
    {{{0x03, 2}}, 1},
    {{{0x01, 3}, {0x01, 4}, {0x03, 5}}, 1},
    {{{0x03, 6}, {0x03, 7}}, 1},
};

class GeosAnells {
public:
    GeosAnells() : h(GEOS_init_r()) {}
    ~GeosAnells()
    {
        for (GEOSGeometry *g : propies) GEOSGeom_destroy_r(h, g);
        GEOS_finish_r(h);
    }
    GeosAnells(const GeosAnells &) = delete;
    GeosAnells &operator=(const GeosAnells &) = delete;
    GEOSGeometry *Guarda(GEOSGeometry *g)
    {
        if (g) propies.push_back(g);
        return g;
    }
    GEOSGeometry *Anell(const PUNT_2D *p, uint32_t n) const
    {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, n, 2);
        for (uint32_t i = 0; i < n; i++) GEOSCoordSeq_setXY_r(h, s, i, p[i].x, p[i].y);
        return GEOSGeom_createLinearRing_r(h, s);
    }
    GEOSGeometry *Linia(const std::vector<PUNT_2D> &p) const
    {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, (unsigned)p.size(), 2);
        for (size_t i = 0; i < p.size(); i++) GEOSCoordSeq_setXY_r(h, s, (unsigned)i, p[i].x, p[i].y);
        return GEOSGeom_createLineString_r(h, s);
    }
    GEOSGeometry *Poligon(const PUNT_2D *p, uint32_t n) const
    {
        return GEOSGeom_createPolygon_r(h, Anell(p, n), nullptr, 0);
    }
    GEOSContextHandle_t h;

private:
    std::vector<GEOSGeometry *> propies;
};

class AnellsGeos : public vectest::Carpeta {
protected:
    AnellsGeos() : Carpeta("anells_geos") {}
};

} // namespace

TEST_F(AnellsGeos, PolygonsAreTheFacesGeosBuildsFromTheArcs)
{
    GeosAnells g;
    ASSERT_NE(g.h, nullptr) << "GEOS";
    const std::string base = dir + "/illes";
    anellstest::EscriuCapa(base, kArcsGeos, kPolsGeos, false);

    // GEOS's faces of the arcs.
    std::vector<const GEOSGeometry *> linies;
    for (const ArcFix &a : kArcsGeos) linies.push_back(g.Guarda(g.Linia(a.v)));
    GEOSGeometry *cares = g.Guarda(GEOSPolygonize_r(g.h, linies.data(), (unsigned)linies.size()));
    ASSERT_NE(cares, nullptr) << "GEOS";
    const int n_cares = GEOSGetNumGeometries_r(g.h, cares);
    ASSERT_EQ(n_cares, 6) << "GEOS";
    std::vector<int> propietari(n_cares, -1);

    FILE *fpol = fopen((base + ".pol").c_str(), "rb"), *farc = fopen((base + ".arc").c_str(), "rb");
    ASSERT_TRUE(fpol && farc);
    PUNT_2D *v = nullptr;
    uint32_t *nva = nullptr, n = 0, ext = 0;
    INDICADOR_ANELL *ind = nullptr;
    CAPACITAT_ANELLS cap{};
    for (uint32_t pol = 0; pol < kPolsGeos.size(); pol++) {
        ASSERT_EQ(LlegeixAnellsPoligon(&v, &nva, &n, &ext, nullptr, &ind, nullptr, nullptr, nullptr, fpol, farc,
                                       nullptr, nullptr, nullptr, pol, false, 0, &cap),
                  0)
            << pol << Caixes();
        std::vector<uint32_t> inici(n);
        for (uint32_t r = 0, s = 0; r < n; s += nva[r], r++) inici[r] = s;
        // Each hole's outer ring: the first outer ring that covers its first vertex, by GEOS.
        for (uint32_t r = 0; r < n; r++) {
            if (ind[r].exterior) {
                EXPECT_EQ(ind[r].AnellExterior, -1) << pol << " " << r;
                continue;
            }
            int32_t esperat = -1;
            GEOSGeometry *punt = g.Guarda(GEOSGeom_createPointFromXY_r(g.h, v[inici[r]].x, v[inici[r]].y));
            for (uint32_t x = 0; x < n && esperat < 0; x++)
                if (ind[x].exterior && GEOSCovers_r(g.h, g.Guarda(g.Poligon(v + inici[x], nva[x])), punt) == 1)
                    esperat = (int32_t)x;
            EXPECT_EQ(ind[r].AnellExterior, esperat) << pol << " " << r;
        }
        if (pol == 0) {
            // The outer polygon: its rings, as areas, cover exactly what the faces cover.
            EXPECT_EQ(ext, 0u);
            std::vector<GEOSGeometry *> parts;
            for (uint32_t r = 0; r < n; r++) parts.push_back(g.Poligon(v + inici[r], nva[r]));
            GEOSGeometry *illes = g.Guarda(
                GEOSGeom_createCollection_r(g.h, GEOS_MULTIPOLYGON, parts.data(), (unsigned)parts.size()));
            EXPECT_EQ(GEOSEquals_r(g.h, g.Guarda(GEOSUnaryUnion_r(g.h, illes)), g.Guarda(GEOSUnaryUnion_r(g.h, cares))),
                      1);
            continue;
        }
        // Our polygon: each outer ring with the holes placed in it.
        std::vector<GEOSGeometry *> parts;
        for (uint32_t x = 0; x < n; x++) {
            if (!ind[x].exterior) continue;
            std::vector<GEOSGeometry *> forats;
            for (uint32_t r = 0; r < n; r++)
                if (!ind[r].exterior && ind[r].AnellExterior == (int32_t)x) forats.push_back(g.Anell(v + inici[r], nva[r]));
            parts.push_back(GEOSGeom_createPolygon_r(g.h, g.Anell(v + inici[x], nva[x]), forats.data(),
                                                     (unsigned)forats.size()));
        }
        EXPECT_EQ(parts.size(), ext) << pol;
        GEOSGeometry *nostre =
            g.Guarda(GEOSGeom_createCollection_r(g.h, GEOS_MULTIPOLYGON, parts.data(), (unsigned)parts.size()));
        std::vector<GEOSGeometry *> meves;
        for (int c = 0; c < n_cares; c++) {
            const GEOSGeometry *cara = GEOSGetGeometryN_r(g.h, cares, c);
            GEOSGeometry *interior = g.Guarda(GEOSPointOnSurface_r(g.h, cara));
            if (GEOSCovers_r(g.h, nostre, interior) != 1) continue;
            EXPECT_EQ(propietari[c], -1) << "face " << c << " in polygons " << propietari[c] << " and " << pol;
            propietari[c] = (int)pol;
            meves.push_back(GEOSGeom_clone_r(g.h, cara));
        }
        ASSERT_FALSE(meves.empty()) << pol;
        GEOSGeometry *unio = g.Guarda(GEOSUnaryUnion_r(
            g.h, g.Guarda(GEOSGeom_createCollection_r(g.h, GEOS_MULTIPOLYGON, meves.data(), (unsigned)meves.size()))));
        EXPECT_EQ(GEOSEquals_r(g.h, nostre, unio), 1) << pol;
        double a_nostre = -1, a_unio = -2;
        ASSERT_EQ(GEOSArea_r(g.h, nostre, &a_nostre), 1) << "GEOS";
        ASSERT_EQ(GEOSArea_r(g.h, unio, &a_unio), 1) << "GEOS";
        EXPECT_DOUBLE_EQ(a_nostre, a_unio) << pol;
    }
    for (int c = 0; c < n_cares; c++) EXPECT_NE(propietari[c], -1) << "face " << c << " in no polygon";
    AlliberaAnellsPoligon(&v, &nva, nullptr, &ind, nullptr, &n, nullptr, nullptr, &cap);
    fclose(fpol);
    fclose(farc);
}

// The area a polygon writer stores for small rings at map coordinates (x near 5e5, y near 4.6e6): squares of
// 1 to 25 square metres, upright and turned, agree with GEOS to 1e-9 relative.
TEST(AreesGeos, SmallRingsAtMapCoordinatesKeepTheAreaGeosGives)
{
    GeosAnells g;
    ASSERT_NE(g.h, nullptr) << "GEOS";
    for (int costat = 1; costat <= 5; costat++)
        for (int gir = 0; gir < 4; gir++)
            for (int lloc = 0; lloc < 3; lloc++) {
                const double x0 = 500000.37 + 1234.567 * lloc, y0 = 4600000.61 + 987.654 * lloc;
                const double a = 0.3 * gir, c = costat * std::cos(a), s = costat * std::sin(a);
                // Clockwise (X east, Y north): up the left side first.
                const PUNT_2D anell[] = {{x0, y0}, {x0 - s, y0 + c}, {x0 - s + c, y0 + c + s}, {x0 + c, y0 + s}, {x0, y0}};
                REGISTRE_POLIGON pol;
                InicialitzaRegistrePoligon(&pol);
                for (int k = 1; k < 5; k++) AcumulaLongitudIArea(&pol, &pol, &anell[k - 1], &anell[k], &anell[0]);
                const double area = pol.AREA / 2;
                double esperada = 0;
                ASSERT_EQ(GEOSArea_r(g.h, g.Guarda(g.Poligon(anell, 5)), &esperada), 1) << "GEOS";
                EXPECT_LE(std::fabs(area - esperada), 1e-9 * esperada)
                    << "side " << costat << ", turn " << gir << ", place " << lloc << ": " << area << " against "
                    << esperada;
            }
}
