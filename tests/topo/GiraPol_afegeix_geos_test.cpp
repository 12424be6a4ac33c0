// Polygons added from rings: the new polygon against GEOS's polygon of the same rings (holes and several
// outer rings), its list flags and arc sides by orientation, the layer sound by the validator after every
// addition, the untouched polygons' records as they were, bad rings refused, and a failed write at any
// point leaving the layer as it was.
#include <gtest/gtest.h>
#include <geos_c.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ajuts_gira.h"
#include "testenv.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_es.h"
#include "topo/GiraPol.h"
#include "validador_topologia.h"

namespace {

using tvtest::validador::F64;
using tvtest::validador::U32;
using Linia = std::vector<PUNT_2D>;

Linia QuadratAntihorari(double x0, double y0, double costat)
{
    return {{x0, y0}, {x0 + costat, y0}, {x0 + costat, y0 + costat}, {x0, y0 + costat}, {x0, y0}};
}
Linia QuadratHorari(double x0, double y0, double costat)
{
    Linia l = QuadratAntihorari(x0, y0, costat);
    return Linia(l.rbegin(), l.rend());
}

// GEOS's area and length of the rings as polygons: each outer ring with the holes it contains.
void MesuresGeosAfegeix(const std::vector<Linia> &anells, const std::vector<uint8_t> &ext, double *area, double *longitud)
{
    GEOSContextHandle_t h = GEOS_init_r();
    auto Anell = [&](const Linia &l) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(l.size()), 2);
        for (size_t i = 0; i < l.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), l[i].x, l[i].y);
        return GEOSGeom_createLinearRing_r(h, s);
    };
    std::vector<GEOSGeometry *> pols;
    for (size_t k = 0; k < anells.size(); k++) {
        if (!ext[k]) continue;
        GEOSGeometry *shell = Anell(anells[k]);
        GEOSGeometry *pla = GEOSGeom_createPolygon_r(h, GEOSGeom_clone_r(h, shell), nullptr, 0);
        std::vector<GEOSGeometry *> forats;
        for (size_t j = 0; j < anells.size(); j++) {
            if (ext[j]) continue;
            GEOSGeometry *f = Anell(anells[j]);
            if (GEOSContains_r(h, pla, f) == 1) forats.push_back(f);
            else GEOSGeom_destroy_r(h, f);
        }
        GEOSGeom_destroy_r(h, pla);
        pols.push_back(GEOSGeom_createPolygon_r(h, shell, forats.data(), unsigned(forats.size())));
    }
    GEOSGeometry *m = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, pols.data(), unsigned(pols.size()));
    EXPECT_EQ(GEOSisValid_r(h, m), 1);
    GEOSArea_r(h, m, area);
    GEOSLength_r(h, m, longitud);
    GEOSGeom_destroy_r(h, m);
    GEOS_finish_r(h);
}

// The validator's findings but those about polygon 0 on a side of the arcs from the first new one on: a
// polygon added from rings shares no arc with the others and polygon 0, the outside of its rings, does not
// list them (the layer is no longer topologically structured).
std::string ErrorsAfegeix(const std::string &arcs, const std::string &pol, uint32_t primer_nou)
{
    std::string e = tvtest::ValidaTopologia(arcs, pol).errors, r;
    size_t i = 0;
    while (i < e.size()) {
        const size_t j = e.find(';', i);
        const std::string m = e.substr(i, j == std::string::npos ? std::string::npos : j - i + 1);
        i = j == std::string::npos ? e.size() : j + 1;
        unsigned a = 0;
        char resta[64] = "";
        if (sscanf(m.c_str(), ".pol: arc %u has polygon 0 on a side whose list lacks it%63s", &a, resta) == 2 && a >= primer_nou)
            continue;
        r += m;
    }
    return r;
}

class AfegeixPoligon : public giratest::CarpetaGira {
  protected:
    AfegeixPoligon() : CarpetaGira("afegeix_pol") {}
    void TearDown() override
    {
        GanxoEscripturaGiraArc = nullptr;
        CarpetaGira::TearDown();
    }
    int Afegeix(const std::vector<Linia> &anells, const uint8_t *ext, const uint8_t *opcions = kOpcions)
    {
        std::vector<PUNT_2D> v;
        std::vector<uint32_t> n;
        for (const Linia &l : anells) {
            v.insert(v.end(), l.begin(), l.end());
            n.push_back(uint32_t(l.size()));
        }
        return AfegeixPoligonAnells((pol + ".pol").c_str(), (arcs + ".arc").c_str(), v.data(), n.data(), uint32_t(n.size()), ext,
                                    nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, opcions);
    }
    // The polygon's record and list from the file.
    struct Llegit {
        double area, perimetre;
        uint32_t n_arcs, n_polig;
        int32_t exteriors;
        std::vector<std::pair<uint8_t, uint32_t>> llista;
    };
    Llegit Poligon(uint32_t p)
    {
        const std::string b = tvtest::ReadFile(pol + ".pol");
        const uint32_t n_arcs_fitxer = U32(tvtest::ReadFile(arcs + ".arc"), 40);
        const uint64_t o = 48 + 8ull * n_arcs_fitxer + 64ull * p;
        Llegit l{F64(b, o + 56), F64(b, o + 48), U32(b, o + 32), U32(b, o + 40), int32_t(U32(b, o + 36)), {}};
        const uint32_t off = U32(b, o + 44);
        for (uint32_t i = 0; i < l.n_arcs; i++) l.llista.push_back({uint8_t(b[off + 5 * i]), U32(b, off + 5 * i + 1)});
        return l;
    }
    std::pair<int32_t, int32_t> Costats(uint32_t a)
    {
        const std::string b = tvtest::ReadFile(pol + ".pol");
        return {int32_t(U32(b, 48 + 8ull * a)), int32_t(U32(b, 48 + 8ull * a + 4))};
    }
    static constexpr uint8_t kOpcions[3] = {0, OPCIO2_SENSE_DIARI, 0};
    std::string arcs, pol;
};

} // namespace

// Polygons with holes and several outer rings added beside a jittered grid: each equals GEOS's polygon of
// its rings, the layer stays sound, and the table records of the polygons already there stay byte for byte.
TEST_F(AfegeixPoligon, PolygonsOfRingsEqualGeos)
{
    FesCapa("g", giratest::Xarxa(5, 3), &arcs, &pol);
    ASSERT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
    const uint32_t n0 = U32(tvtest::ReadFile(pol + ".pol"), 40), a0 = U32(tvtest::ReadFile(arcs + ".arc"), 40);
    tvtest::validador::Taula t0;
    std::string errors;
    ASSERT_TRUE(tvtest::validador::LlegeixTaula(pol + "P.dbf", &t0, &errors)) << errors;
    struct Cas {
        std::vector<Linia> anells;
        std::vector<uint8_t> exteriors;
        bool amb_indicadors;
    };
    const std::vector<Cas> casos = {
        {{QuadratAntihorari(40, 0, 10)}, {1}, false},
        {{QuadratHorari(60, 0, 20), QuadratAntihorari(62, 2, 5), QuadratHorari(70, 10, 4)}, {1, 0, 0}, false},
        // A hole listed first, two outer rings (an island beside), the hole touching its outline at a corner.
        {{{{100, 0}, {105, 2}, {102, 5}, {100, 0}}, QuadratAntihorari(100, 0, 20), QuadratHorari(130, 0, 5)}, {0, 1, 1}, true},
    };
    uint32_t k = 0;
    for (const Cas &c : casos) {
        SCOPED_TRACE(k);
        ASSERT_EQ(Afegeix(c.anells, c.amb_indicadors ? c.exteriors.data() : nullptr), 0) << Caixes();
        EXPECT_EQ(ErrorsAfegeix(arcs, pol, a0), "");
        double area = 0, longitud = 0;
        MesuresGeosAfegeix(c.anells, c.exteriors, &area, &longitud);
        const Llegit p = Poligon(n0 + k);
        EXPECT_NEAR(p.area, area, 1e-9 * area);
        EXPECT_NEAR(p.perimetre, longitud, 1e-9 * longitud);
        EXPECT_EQ(p.n_polig, c.anells.size());
        EXPECT_EQ(p.n_arcs, c.anells.size());
        int32_t exteriors = 0;
        for (uint8_t x : c.exteriors) exteriors += x;
        EXPECT_EQ(p.exteriors, exteriors);
        // Outer rings first in the list.
        for (size_t i = 0; i < p.llista.size(); i++) EXPECT_EQ((p.llista[i].first & 0x01) != 0, int32_t(i) < exteriors);
        const uint8_t flags = uint8_t(tvtest::ReadFile(pol + ".pol")[7]);
        EXPECT_EQ(flags & 0x01, 0);
        EXPECT_EQ((flags & 0x08) != 0, k > 0);
        k++;
    }
    tvtest::validador::Taula t1;
    ASSERT_TRUE(tvtest::validador::LlegeixTaula(pol + "P.dbf", &t1, &errors)) << errors;
    ASSERT_EQ(t1.n, t0.n + 3);
    ASSERT_EQ(t1.registre, t0.registre);
    EXPECT_EQ(t1.b.substr(t1.capcalera, size_t(t0.n) * t0.registre), t0.b.substr(t0.capcalera, size_t(t0.n) * t0.registre));
    long long id = 0, n_polig = 0;
    ASSERT_TRUE(t1.Valor(t0.n + 1, "ID_GRAFIC", &id));
    EXPECT_EQ(id, n0 + 1);
    ASSERT_TRUE(t1.Valor(t0.n + 1, "N_POLIG", &n_polig));
    EXPECT_EQ(n_polig, 3);
}

// One clockwise ring keeps its direction (entry 0x03, sides 0 left and the polygon right); one digitised
// counterclockwise is walked backwards (entry 0x07, sides the other way), its area positive.
TEST_F(AfegeixPoligon, DirectionOfASingleRing)
{
    FesCapa("s", {ciclartest::Quadrat(0, 0, 10)}, &arcs, &pol);
    for (int antihorari = 0; antihorari < 2; antihorari++) {
        SCOPED_TRACE(antihorari);
        const uint32_t a = U32(tvtest::ReadFile(arcs + ".arc"), 40), n = U32(tvtest::ReadFile(pol + ".pol"), 40);
        const double x = 20 + 20 * antihorari;
        ASSERT_EQ(Afegeix({antihorari ? QuadratAntihorari(x, 0, 5) : QuadratHorari(x, 0, 5)}, nullptr), 0) << Caixes();
        EXPECT_EQ(ErrorsAfegeix(arcs, pol, 1), "");
        const Llegit p = Poligon(n);
        ASSERT_EQ(p.llista.size(), 1u);
        EXPECT_EQ(p.llista[0].first, antihorari ? 0x07 : 0x03);
        EXPECT_EQ(p.llista[0].second, a);
        EXPECT_EQ(p.area, 25);
        EXPECT_EQ(Costats(a), antihorari ? std::make_pair(int32_t(n), 0) : std::make_pair(0, int32_t(n)));
    }
}

// Rings that are not closed or are too short are refused with their message, the layer untouched; a write
// that fails at any point of the addition leaves every file of the layer as it was.
TEST_F(AfegeixPoligon, BadRingsAndFailedWritesLeaveTheLayer)
{
    FesCapa("f", giratest::Xarxa(3, 2), &arcs, &pol);
    const auto abans = giratest::Fitxers(dir);
    Linia obert = QuadratHorari(40, 0, 5);
    obert.back().x += 1;
    EXPECT_EQ(Afegeix({obert}, nullptr), 1);
    EXPECT_NE(Caixes().find("close"), std::string::npos) << Caixes();
    tvtest::ResetUser();
    EXPECT_EQ(Afegeix({{{40, 0}, {40, 5}, {40, 0}}}, nullptr), 1);
    EXPECT_NE(Caixes().find("4 vertices"), std::string::npos) << Caixes();
    EXPECT_TRUE(giratest::Fitxers(dir) == abans);
    giratest::FallaACadaEscriptura(
        dir, [&] { return Afegeix({QuadratHorari(40, 0, 10), QuadratAntihorari(42, 2, 3)}, nullptr); }, 1);
    EXPECT_EQ(ErrorsAfegeix(arcs, pol, U32(abans.at("f_arcs.arc"), 40)), "");
}

// A ring noded against the arcs it crosses would become several arcs, and the polygon's list could not walk
// it: the addition fails with its message and the layer stays as it was.
TEST_F(AfegeixPoligon, RingSplitByTheExistingArcsIsRefused)
{
    FesCapa("x", giratest::Xarxa(9, 2), &arcs, &pol);
    const auto abans = giratest::Fitxers(dir);
    const uint8_t nodant[3] = {OPCIO0_INTERSECCIONS, OPCIO2_SENSE_DIARI, 0};
    EXPECT_EQ(Afegeix({QuadratHorari(15, 15, 10)}, nullptr, nodant), 1);
    EXPECT_NE(Caixes().find("GiraPol"), std::string::npos) << Caixes();
    EXPECT_TRUE(giratest::Fitxers(dir) == abans);
}
