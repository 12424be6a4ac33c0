// Ring order of a polygon: each container followed by the holes whose nearest container it is (checked with
// GEOS: every hole lies within the container before it, and within no smaller outer ring that does not
// hold that container), the rings read from the files when no vertices are given, and a hole outside every
// container refused with the arrays untouched.
#include <gtest/gtest.h>

#include <geos_c.h>

#include <string>
#include <vector>

#include "ajuts_gira.h"
#include "testenv.h"
#include "topo/GiraPol_ordena.h"
#include "validador_topologia.h"

namespace {

using tvtest::validador::U32;

struct AnellProva {
    char nom;
    bool exterior;
    double x0, y0, x1, y1;
};

std::vector<PUNT_2D> RectangleOrdena(const AnellProva &a)
{
    return {{a.x0, a.y0}, {a.x1, a.y0}, {a.x1, a.y1}, {a.x0, a.y1}, {a.x0, a.y0}};
}

GEOSGeometry *PoligonGeosOrdena(GEOSContextHandle_t h, const AnellProva &a)
{
    const auto p = RectangleOrdena(a);
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(p.size()), 2);
    for (unsigned k = 0; k < p.size(); k++) GEOSCoordSeq_setXY_r(h, s, k, p[k].x, p[k].y);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
}

class OrdenaAnells : public giratest::CarpetaGira {
  protected:
    OrdenaAnells() : CarpetaGira("ordena_anells") {}
    // The rings as one polygon's list (one entry each) with their vertices; the ring names in the order
    // left, or "" after a failure.
    std::string Ordena(const std::vector<AnellProva> &anells, uint32_t poligon, int *resultat)
    {
        std::vector<ENTRADA_LLISTA_ARCS> l;
        std::vector<PUNT_2D> v;
        std::vector<uint32_t> nv;
        for (const AnellProva &a : anells) {
            l.push_back(ENTRADA_LLISTA_ARCS{uint8_t(LLISTA_ARC_TANCA_ANELL | (a.exterior ? LLISTA_ARC_EXTERIOR : 0)), 0});
            const auto p = RectangleOrdena(a);
            v.insert(v.end(), p.begin(), p.end());
            nv.push_back(uint32_t(p.size()));
        }
        const auto l0 = l;
        const auto v0 = v;
        CONJUNT_FITXERS_VECTOR c;
        InicialitzaConjuntFitxersVector(&c, (pol + ".pol").c_str(), (arcs + ".arc").c_str(), nullptr);
        *resultat = OrdenaAnellsPoligon(&c, &e, l.data(), uint32_t(l.size()), v.data(), nv.data(), uint32_t(nv.size()), poligon);
        std::string r;
        if (*resultat) {
            EXPECT_EQ(memcmp(l.data(), l0.data(), l.size() * sizeof l[0]), 0);
            EXPECT_EQ(memcmp(v.data(), v0.data(), v.size() * sizeof v[0]), 0);
            return r;
        }
        // Each ring known again by its first vertex and its flag.
        for (uint32_t k = 0, o = 0; k < nv.size(); o += nv[k], k++)
            for (const AnellProva &a : anells)
                if (v[o].x == a.x0 && v[o].y == a.y0 && nv[k] == 5 && bool(l[k].flags & LLISTA_ARC_EXTERIOR) == a.exterior) r += a.nom;
        return r;
    }
    void SetUp() override
    {
        CarpetaGira::SetUp();
        FesCapa("l", giratest::Xarxa(1, 2), &arcs, &pol);
        ASSERT_EQ(ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e), 0);
    }
    void TearDown() override
    {
        AlliberaEstructuraTopologica(&e);
        CarpetaGira::TearDown();
    }
    std::string arcs, pol;
    ESTRUCTURA_TOPOLOGICA e{};
};

// Every hole within the container before it (GEOS), and within no smaller outer ring than it that leaves
// that container out.
void ComprovaOrdreGeos(const std::vector<AnellProva> &anells, const std::string &ordre)
{
    GEOSContextHandle_t h = GEOS_init_r();
    auto De = [&](char n) { return *std::find_if(anells.begin(), anells.end(), [&](const AnellProva &a) { return a.nom == n; }); };
    char contenidor = 0;
    for (char n : ordre) {
        const AnellProva a = De(n);
        if (a.exterior) {
            contenidor = n;
            continue;
        }
        ASSERT_NE(contenidor, 0);
        GEOSGeometry *c = PoligonGeosOrdena(h, De(contenidor)), *f = PoligonGeosOrdena(h, a);
        EXPECT_EQ(GEOSContains_r(h, c, f), 1) << n << " in " << contenidor;
        double area_c = 0;
        GEOSArea_r(h, c, &area_c);
        for (const AnellProva &s : anells) {
            if (!s.exterior || s.nom == contenidor) continue;
            GEOSGeometry *g = PoligonGeosOrdena(h, s);
            double area_s = 0;
            GEOSArea_r(h, g, &area_s);
            if (area_s < area_c) {
                EXPECT_FALSE(GEOSContains_r(h, g, f) == 1) << n << " nearer " << s.nom;
            }
            GEOSGeom_destroy_r(h, g);
        }
        GEOSGeom_destroy_r(h, c);
        GEOSGeom_destroy_r(h, f);
    }
    GEOS_finish_r(h);
}

} // namespace

TEST_F(OrdenaAnells, EachContainerIsFollowedByItsOwnHoles)
{
    struct Cas {
        std::vector<AnellProva> anells;
        std::string esperat;
    };
    const Cas casos[] = {
        {{{'A', true, 0, 0, 10, 10}}, "A"},
        {{{'A', true, 0, 0, 10, 10}, {'B', true, 20, 0, 30, 10}, {'h', false, 22, 2, 28, 8}, {'g', false, 2, 2, 8, 8}}, "AgBh"},
        {{{'A', true, 0, 0, 100, 100}, {'h', false, 30, 30, 70, 70}, {'B', true, 20, 20, 80, 80}, {'H', false, 10, 10, 90, 90}},
         "AHBh"},
        // Containers keep their list order.
        {{{'h', false, 30, 30, 70, 70}, {'B', true, 20, 20, 80, 80}, {'H', false, 10, 10, 90, 90}, {'A', true, 0, 0, 100, 100}},
         "BhAH"},
    };
    for (const Cas &c : casos) {
        int r = -1;
        const std::string o = Ordena(c.anells, 3, &r);
        ASSERT_EQ(r, 0) << Caixes();
        EXPECT_EQ(o, c.esperat);
        ComprovaOrdreGeos(c.anells, o);
    }
}

TEST_F(OrdenaAnells, OuterPolygonWithoutOuterRingsKeepsItsOrder)
{
    int r = -1;
    EXPECT_EQ(Ordena({{'a', false, 0, 0, 10, 10}, {'b', false, 20, 0, 30, 10}}, 0, &r), "ab");
    EXPECT_EQ(r, 0);
}

TEST_F(OrdenaAnells, AHoleOutsideEveryContainerIsRefused)
{
    int r = -1;
    EXPECT_EQ(Ordena({{'A', true, 0, 0, 10, 10}, {'h', false, 20, 0, 30, 10}}, 2, &r), "");
    EXPECT_EQ(r, 1);
    EXPECT_NE(Caixes().find("GiraPol"), std::string::npos) << Caixes();
}

TEST_F(OrdenaAnells, RingsReadFromTheFilesWhenNoVerticesAreGiven)
{
    // The polygon around the island: its hole put first, then ordered back behind the outer ring.
    const std::string b = tvtest::ReadFile(pol + ".pol");
    for (uint32_t q = 1; q < e.NPoligons; q++) {
        if (e.Poligons[q].N_POLIG < 2 && e.Poligons[q].NArcsExterior == int32_t(e.Poligons[q].N_ARCS)) continue;
        std::vector<ENTRADA_LLISTA_ARCS> l(e.Poligons[q].N_ARCS);
        for (uint32_t k = 0; k < l.size(); k++) DescodificaEntradaLlistaArcs(&l[k], reinterpret_cast<const uint8_t *>(b.data()) + e.Poligons[q].OffsetLlistaArcs + 5ull * k);
        const auto original = l;
        // Rings rotated: the last ring first.
        uint32_t ultim = 0;
        for (uint32_t k = 0; k + 1 < l.size(); k++)
            if (l[k].flags & LLISTA_ARC_TANCA_ANELL) ultim = k + 1;
        std::rotate(l.begin(), l.begin() + ultim, l.end());
        CONJUNT_FITXERS_VECTOR c;
        InicialitzaConjuntFitxersVector(&c, (pol + ".pol").c_str(), (arcs + ".arc").c_str(), nullptr);
        ASSERT_EQ(OrdenaAnellsPoligon(&c, &e, l.data(), uint32_t(l.size()), nullptr, nullptr, 0, q), 0) << Caixes();
        EXPECT_TRUE(l.front().flags & LLISTA_ARC_EXTERIOR);
        EXPECT_EQ(memcmp(l.data(), original.data(), l.size() * sizeof l[0]), 0);
        return;
    }
    FAIL() << "no polygon with a hole";
}
