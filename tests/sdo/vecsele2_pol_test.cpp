// Selections of polygon layers saved as polygon layers over the source's arcs: the saved polygons keep
// their records and arc lists, the layer passes the independent topology check, every saved polygon is a
// face of GEOS's polygonize of its arcs, and the rebuilt polygon 0 runs along the boundary of the union of
// the saved polygons (GEOS), with one ring more for each unsaved area that the selection surrounds.
#include <gtest/gtest.h>
#include <geos_c.h>
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ajuts_seleccio.h"
#include "../topo/ajuts_ciclar.h"
#include "sdo/vecsele2.h"
#include "testenv.h"
#include "general/ini.h"
#include "general/temporal.h"
#include "metadata/docdvc.h"
#include "metadata/srhciclat.h"
#include "topo/ciclarX.h"
#include "validador_topologia.h"

namespace {

using ciclartest::Linia;
using tvtest::validador::F64;
using tvtest::validador::U32;

// A 3 x 3 grid of cells 10 units wide, its lines cut at the crossings, one inner line bent.
std::vector<Linia> QuadriculaSel()
{
    std::vector<Linia> l;
    for (int i = 0; i <= 3; i++)
        for (int t = 0; t < 3; t++) {
            l.push_back({{t * 10.0, i * 10.0}, {t * 10.0 + 10, i * 10.0}});
            if (i == 1 && t == 1)
                l.back() = {{10, 10}, {15, 11.5}, {20, 10}};
            l.push_back({{i * 10.0, t * 10.0}, {i * 10.0, t * 10.0 + 10}});
        }
    return l;
}

struct AnellSel {
    std::vector<std::pair<double, double>> v;
    bool exterior;
};

// The rings of polygon k of a .pol over the arcs of an .arc, read byte by byte.
std::vector<AnellSel> AnellsPoligon(const std::string &pol, const std::string &arc, uint32_t k)
{
    const uint32_t na = U32(arc, 40);
    const uint64_t o = 48 + 8ull * na + 64ull * k;
    const uint32_t n = U32(pol, o + 32), off = U32(pol, o + 44);
    std::vector<AnellSel> r;
    std::vector<std::pair<double, double>> a;
    for (uint32_t q = 0; q < n; q++) {
        const uint8_t f = uint8_t(pol[off + 5ull * q]);
        const uint32_t ai = U32(pol, off + 5ull * q + 1);
        const uint64_t ar = 48 + 56ull * ai;
        const uint32_t nv = U32(arc, ar + 32), ov = U32(arc, ar + 36);
        std::vector<std::pair<double, double>> v;
        for (uint32_t i = 0; i < nv; i++) v.emplace_back(F64(arc, ov + 16ull * i), F64(arc, ov + 16ull * i + 8));
        if (f & 0x04) std::reverse(v.begin(), v.end());
        a.insert(a.end(), v.begin() + (a.empty() ? 0 : 1), v.end());
        if (f & 0x02) {
            r.push_back({a, bool(f & 0x01)});
            a.clear();
        }
    }
    return r;
}

class SeleccioPol : public ciclartest::CarpetaCiclar {
  protected:
    SeleccioPol() : CarpetaCiclar("vecsele2_pol") {}
    std::string arcs, pol;
    GEOSContextHandle_t g = nullptr;
    // The files of the temporary folder, sorted.
    std::vector<std::string> TemporalsPol()
    {
        char tmp[MAX_PATH];
        std::string temporal = DonaDirectoriTemporal(tmp);
        std::replace(temporal.begin(), temporal.end(), '\\', '/');
        if (temporal.rfind("Z:", 0) == 0) temporal.erase(0, 2);
        std::vector<std::string> r;
        std::error_code ec;
        for (const auto &e : std::filesystem::directory_iterator(temporal, ec)) r.push_back(e.path().filename().string());
        std::sort(r.begin(), r.end());
        return r;
    }
    void SetUp() override
    {
        CarpetaCiclar::SetUp();
        g = GEOS_init_r();
        arcs = FesArcs("quad", QuadriculaSel());
        pol = dir + "/quad";
        ASSERT_EQ(ConstrueixPoligonsDesDArcs((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 0), 0) << Caixes();
    }
    void TearDown() override
    {
        GEOS_finish_r(g);
        CarpetaCiclar::TearDown();
    }
    int Desa(const std::string &desti, const std::vector<seltest::Cond> &conds, const std::vector<uint8_t> &nexes, int opcions = 0)
    {
        return seleccioprova::DesaSeleccio(desti + ".pol", pol + ".pol", seltest::Crea(conds, nexes), opcions);
    }
    // The polygon of the source whose envelope is [x0, x0 + 10] x [y0, y0 + 10].
    uint32_t PoligonCella(double x0, double y0)
    {
        std::string b, a;
        EXPECT_TRUE(tvtest::validador::LlegeixTot(pol + ".pol", &b));
        EXPECT_TRUE(tvtest::validador::LlegeixTot(arcs + ".arc", &a));
        const uint32_t na = U32(a, 40), np = U32(b, 40);
        for (uint32_t k = 1; k < np; k++) {
            const uint64_t o = 48 + 8ull * na + 64ull * k;
            if (F64(b, o) == x0 && F64(b, o + 16) == y0 && F64(b, o + 8) == x0 + 10) return k;
        }
        ADD_FAILURE() << "no cell at " << x0 << " " << y0;
        return 0;
    }
    GEOSGeometry *Anell(const std::vector<std::pair<double, double>> &v)
    {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(g, unsigned(v.size()), 2);
        for (size_t i = 0; i < v.size(); i++) GEOSCoordSeq_setXY_r(g, s, unsigned(i), v[i].first, v[i].second);
        return GEOSGeom_createLinearRing_r(g, s);
    }
    // The area of a polygon made of outer rings less its holes.
    GEOSGeometry *Poligon(const std::vector<AnellSel> &anells)
    {
        std::vector<GEOSGeometry *> ext, forats;
        for (const AnellSel &a : anells)
            (a.exterior ? ext : forats).push_back(GEOSGeom_createPolygon_r(g, Anell(a.v), nullptr, 0));
        GEOSGeometry *ec = GEOSGeom_createCollection_r(g, GEOS_GEOMETRYCOLLECTION, ext.data(), unsigned(ext.size()));
        GEOSGeometry *e = GEOSUnaryUnion_r(g, ec);
        GEOSGeom_destroy_r(g, ec);
        if (forats.empty()) return e;
        GEOSGeometry *fc = GEOSGeom_createCollection_r(g, GEOS_GEOMETRYCOLLECTION, forats.data(), unsigned(forats.size()));
        GEOSGeometry *f = GEOSUnaryUnion_r(g, fc);
        GEOSGeometry *d = GEOSDifference_r(g, e, f);
        GEOSGeom_destroy_r(g, e);
        GEOSGeom_destroy_r(g, f);
        GEOSGeom_destroy_r(g, fc);
        return d;
    }
    // Checks a saved layer against its source and GEOS; returns polygon 0's ring count.
    size_t Comprova(const std::string &desti, const std::vector<uint32_t> &desats)
    {
        const tvtest::ResultatValidacio v = tvtest::ValidaTopologia(arcs, desti);
        EXPECT_EQ(v.errors, "");
        std::string bd, bo, ba;
        EXPECT_TRUE(tvtest::validador::LlegeixTot(desti + ".pol", &bd));
        EXPECT_TRUE(tvtest::validador::LlegeixTot(pol + ".pol", &bo));
        EXPECT_TRUE(tvtest::validador::LlegeixTot(arcs + ".arc", &ba));
        EXPECT_EQ(U32(bd, 40), desats.size() + 1);
        // Each saved polygon: the source's row and rings, and its records with the new identifier.
        DBFHandle ho = DBFOpen((pol + "P.dbf").c_str(), "rb"), hd = DBFOpen((desti + "P.dbf").c_str(), "rb");
        EXPECT_TRUE(ho && hd);
        EXPECT_EQ(DBFGetRecordCount(hd), int(desats.size() + 1));
        const uint32_t na = U32(ba, 40);
        std::vector<GEOSGeometry *> poligons, arcs_usats;
        std::set<uint32_t> usats;
        for (size_t k = 0; k < desats.size(); k++) {
            const uint64_t od = 48 + 8ull * na + 64ull * (k + 1), oo = 48 + 8ull * na + 64ull * desats[k];
            EXPECT_EQ(bd.compare(od, 44, bo, oo, 44), 0) << k;
            const auto ad = AnellsPoligon(bd, ba, uint32_t(k + 1));
            const auto ao = AnellsPoligon(bo, ba, desats[k]);
            EXPECT_EQ(ad.size(), ao.size());
            if (ad.size() != ao.size()) continue;
            for (size_t i = 0; i < ad.size(); i++) EXPECT_EQ(ad[i].v, ao[i].v);
            poligons.push_back(Poligon(ad));
            for (int c = 0; ho && hd && c < DBFGetFieldCount(hd); c++) {
                char nom[12];
                DBFGetFieldInfo(hd, c, nom, nullptr, nullptr);
                if (strcmp(nom, "ID_GRAFIC") == 0) EXPECT_EQ(DBFReadIntegerAttribute(hd, int(k + 1), c), int(k + 1));
                else EXPECT_STREQ(DBFReadStringAttribute(hd, int(k + 1), c), DBFReadStringAttribute(ho, int(desats[k]), c)) << nom;
            }
            const uint32_t n = U32(bd, od + 32), off = U32(bd, od + 44);
            for (uint32_t q = 0; q < n; q++) usats.insert(U32(bd, off + 5ull * q + 1));
        }
        if (ho) DBFClose(ho);
        if (hd) DBFClose(hd);
        // GEOS polygonize of the saved polygons' arcs: every saved polygon is one of its faces.
        for (uint32_t a : usats) {
            const uint64_t ar = 48 + 56ull * a;
            const uint32_t nv = U32(ba, ar + 32), ov = U32(ba, ar + 36);
            GEOSCoordSequence *s = GEOSCoordSeq_create_r(g, nv, 2);
            for (uint32_t i = 0; i < nv; i++) GEOSCoordSeq_setXY_r(g, s, i, F64(ba, ov + 16ull * i), F64(ba, ov + 16ull * i + 8));
            arcs_usats.push_back(GEOSGeom_createLineString_r(g, s));
        }
        GEOSGeometry *cares = GEOSPolygonize_r(g, arcs_usats.data(), unsigned(arcs_usats.size()));
        for (GEOSGeometry *p : poligons) {
            int trobades = 0;
            for (int i = 0; i < GEOSGetNumGeometries_r(g, cares); i++) trobades += GEOSEquals_r(g, GEOSGetGeometryN_r(g, cares, i), p) == 1;
            EXPECT_EQ(trobades, 1);
        }
        // Polygon 0 runs along the boundary of the union of the saved polygons.
        GEOSGeometry *pc = GEOSGeom_createCollection_r(g, GEOS_GEOMETRYCOLLECTION, poligons.data(), unsigned(poligons.size()));
        GEOSGeometry *unio = GEOSUnaryUnion_r(g, pc);
        GEOSGeometry *vora = GEOSBoundary_r(g, unio);
        const auto a0 = AnellsPoligon(bd, ba, 0);
        std::vector<GEOSGeometry *> linies;
        for (const AnellSel &a : a0) {
            GEOSCoordSequence *s = GEOSCoordSeq_create_r(g, unsigned(a.v.size()), 2);
            for (size_t i = 0; i < a.v.size(); i++) GEOSCoordSeq_setXY_r(g, s, unsigned(i), a.v[i].first, a.v[i].second);
            linies.push_back(GEOSGeom_createLineString_r(g, s));
        }
        GEOSGeometry *l0 = GEOSGeom_createCollection_r(g, GEOS_MULTILINESTRING, linies.data(), unsigned(linies.size()));
        EXPECT_EQ(GEOSEquals_r(g, vora, l0), 1);
        // GEOS polygonize of polygon 0's arcs: the faces inside the saved polygons make up exactly their
        // union, so polygon 0 encloses the selection and nothing else.
        std::vector<GEOSGeometry *> linies0;
        for (GEOSGeometry *l : linies) linies0.push_back(l);
        GEOSGeometry *cares0 = GEOSPolygonize_r(g, linies0.data(), unsigned(linies0.size()));
        std::vector<GEOSGeometry *> dins;
        for (int i = 0; i < GEOSGetNumGeometries_r(g, cares0); i++) {
            const GEOSGeometry *f = GEOSGetGeometryN_r(g, cares0, i);
            GEOSGeometry *pt = GEOSPointOnSurface_r(g, f);
            if (GEOSWithin_r(g, pt, unio) == 1) dins.push_back(GEOSGeom_clone_r(g, f));
            GEOSGeom_destroy_r(g, pt);
        }
        GEOSGeometry *dc = GEOSGeom_createCollection_r(g, GEOS_GEOMETRYCOLLECTION, dins.data(), unsigned(dins.size()));
        GEOSGeometry *du = GEOSUnaryUnion_r(g, dc);
        EXPECT_EQ(GEOSEquals_r(g, du, unio), 1);
        for (GEOSGeometry *x : {cares0, dc, du}) GEOSGeom_destroy_r(g, x);
        for (GEOSGeometry *x : {cares, pc, unio, vora, l0}) GEOSGeom_destroy_r(g, x);
        for (GEOSGeometry *x : arcs_usats) GEOSGeom_destroy_r(g, x);
        return a0.size();
    }
};

TEST_F(SeleccioPol, TwoAdjacentCellsGivePolygon0WithOneRing)
{
    const uint32_t a = PoligonCella(0, 0), b = PoligonCella(10, 0);
    const std::string desti = dir + "/dues";
    ASSERT_EQ(Desa(desti, {{0, EQ, std::to_string(a)}, {0, EQ, std::to_string(b)}}, {NEXE_OR}), 0) << Caixes();
    EXPECT_EQ(Comprova(desti, {std::min(a, b), std::max(a, b)}), 1u);
    // The new layer is built over the source's arcs, and the arcs list it among their polygon files.
    char arc[MAX_PATH];
    ASSERT_NE(DonaArcSourceDePol(arc, (desti + ".pol").c_str())[0], 0) << Caixes();
    std::string cami = arc;
    std::replace(cami.begin(), cami.end(), '\\', '/');
    if (cami.rfind("Z:", 0) == 0) cami.erase(0, 2); // drive Z: is the Linux root
    EXPECT_EQ(std::filesystem::canonical(cami), std::filesystem::canonical(arcs + ".arc"));
    EXPECT_NE(tvtest::ReadFile(arcs + "A.rel").find("dues.pol"), std::string::npos) << tvtest::ReadFile(arcs + "A.rel");
}

// A ring of cells around an unsaved one: polygon 0 gets the outer boundary and the boundary of the enclosed
// cell, which becomes no polygon of its own.
TEST_F(SeleccioPol, RingAroundAnUnsavedCellGivesPolygon0TwoRings)
{
    const uint32_t centre = PoligonCella(10, 10);
    const std::string desti = dir + "/anell";
    ASSERT_EQ(Desa(desti, {{0, NO_EQ, std::to_string(centre)}}, {}), 0) << Caixes();
    std::vector<uint32_t> desats;
    for (uint32_t k = 1; k <= 9; k++)
        if (k != centre) desats.push_back(k);
    EXPECT_EQ(Comprova(desti, desats), 2u);
    // Polygon 0's row and record hold what was traced: its arc count is its entries.
    std::string bd, ba;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(desti + ".pol", &bd));
    ASSERT_TRUE(tvtest::validador::LlegeixTot(arcs + ".arc", &ba));
    const uint64_t o0 = 48 + 8ull * U32(ba, 40);
    EXPECT_EQ(U32(bd, o0 + 32), 12u + 4u);
    EXPECT_EQ(U32(bd, o0 + 40), 2u);
    DBFHandle h = DBFOpen((desti + "P.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DBFReadIntegerAttribute(h, 0, DBFGetFieldIndex(h, "ID_GRAFIC")), 0);
    EXPECT_EQ(DBFReadIntegerAttribute(h, 0, DBFGetFieldIndex(h, "N_ARCS")), 16);
    DBFClose(h);
}

// A source whose rings carry their marks, with two separate groups saved and a third around an unsaved
// cell: polygon 0 runs along the boundary of the union (GEOS), the independent check accepts its marks (the
// ring around the enclosed cell outer and clockwise, the groups' outlines holes of it), and its first ring
// starts at the topmost boundary arc, ties going to the higher arc number.
TEST_F(SeleccioPol, MarkedSourceGivesPolygon0TheMarksOfItsRings)
{
    // A 7 x 3 grid of cells 10 units wide.
    std::vector<Linia> l;
    for (int i = 0; i <= 3; i++)
        for (int t = 0; t < 7; t++) l.push_back({{t * 10.0, i * 10.0}, {t * 10.0 + 10, i * 10.0}});
    for (int i = 0; i <= 7; i++)
        for (int t = 0; t < 3; t++) l.push_back({{i * 10.0, t * 10.0}, {i * 10.0, t * 10.0 + 10}});
    arcs = FesArcs("ample", l);
    pol = dir + "/ample";
    ASSERT_EQ(ConstrueixPoligonsDesDArcs((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 0), 0) << Caixes();
    std::string bo;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(pol + ".pol", &bo));
    ASSERT_EQ(uint8_t(bo[7]) & 0x01, 0x01) << "the source's rings carry their marks";
    std::vector<uint32_t> desats;
    for (int x = 0; x < 3; x++)
        for (int y = 0; y < 3; y++)
            if (x != 1 || y != 1) desats.push_back(PoligonCella(10.0 * x, 10.0 * y));
    desats.push_back(PoligonCella(40, 10));
    desats.push_back(PoligonCella(60, 0));
    desats.push_back(PoligonCella(60, 10));
    std::sort(desats.begin(), desats.end());
    std::vector<seltest::Cond> conds;
    std::vector<uint8_t> nexes;
    for (uint32_t k : desats) {
        conds.push_back({0, EQ, std::to_string(k)});
        if (conds.size() > 1) nexes.push_back(NEXE_OR);
    }
    const std::string desti = dir + "/grups";
    const std::vector<std::string> abans = TemporalsPol();
    ASSERT_EQ(Desa(desti, conds, nexes), 0) << Caixes();
    // The boundary's work files go with the save.
    EXPECT_EQ(TemporalsPol(), abans);
    // Three outlines and the enclosed cell.
    EXPECT_EQ(Comprova(desti, desats), 4u);
    std::string bd, ba;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(desti + ".pol", &bd));
    ASSERT_TRUE(tvtest::validador::LlegeixTot(arcs + ".arc", &ba));
    const uint32_t na = U32(ba, 40);
    const uint64_t o0 = 48 + 8ull * na;
    const uint32_t n = U32(bd, o0 + 32), off = U32(bd, o0 + 44);
    // Outlines of 12, 4 and 6 arcs, and the enclosed cell's 4, the only outer ring.
    EXPECT_EQ(n, 12u + 4u + 6u + 4u);
    EXPECT_EQ(U32(bd, o0 + 36), 4u);
    EXPECT_EQ(U32(bd, o0 + 40), 4u);
    EXPECT_EQ(uint8_t(bd[7]) & 0x40, 0x40);
    const auto anells = AnellsPoligon(bd, ba, 0);
    size_t exteriors = 0;
    for (const AnellSel &a : anells)
        if (a.exterior) {
            exteriors++;
            const std::set<std::pair<double, double>> v(a.v.begin(), a.v.end()),
                esperat{{10, 10}, {20, 10}, {20, 20}, {10, 20}};
            EXPECT_EQ(v, esperat);
        }
    EXPECT_EQ(exteriors, 1u);
    // The start arc: the highest MaxY among polygon 0's arcs, the higher arc number on ties.
    double maxim = -1e300;
    uint32_t esperat = 0;
    for (uint32_t q = 0; q < n; q++) {
        const uint32_t a = U32(bd, off + 5ull * q + 1);
        const double y = F64(ba, 48 + 56ull * a + 24);
        if (y > maxim || (y == maxim && a > esperat)) {
            maxim = y;
            esperat = a;
        }
    }
    EXPECT_EQ(U32(bd, off + 1), esperat);
}

// A saved cell inside an unsaved area that saved cells surround, in a source whose rings carry their marks:
// polygon 0 has the outline (a hole of it), the enclosed area's boundary (outer) and the island's outline (a
// hole), each arc once, as GEOS has the boundary of the union.
TEST_F(SeleccioPol, IslandInsideAnEnclosedAreaIsAHoleOfPolygon0)
{
    std::vector<Linia> l;
    for (int i = 0; i <= 5; i++)
        for (int t = 0; t < 5; t++) {
            l.push_back({{t * 10.0, i * 10.0}, {t * 10.0 + 10, i * 10.0}});
            l.push_back({{i * 10.0, t * 10.0}, {i * 10.0, t * 10.0 + 10}});
        }
    arcs = FesArcs("illa", l);
    pol = dir + "/illa";
    ASSERT_EQ(ConstrueixPoligonsDesDArcs((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 0), 0) << Caixes();
    std::vector<uint32_t> desats;
    for (int x = 0; x < 5; x++)
        for (int y = 0; y < 5; y++)
            if (x == 0 || y == 0 || x == 4 || y == 4 || (x == 2 && y == 2)) desats.push_back(PoligonCella(10.0 * x, 10.0 * y));
    std::sort(desats.begin(), desats.end());
    std::vector<seltest::Cond> conds;
    std::vector<uint8_t> nexes;
    for (uint32_t k : desats) {
        conds.push_back({0, EQ, std::to_string(k)});
        if (conds.size() > 1) nexes.push_back(NEXE_OR);
    }
    const std::string desti = dir + "/illa_sel";
    ASSERT_EQ(Desa(desti, conds, nexes), 0) << Caixes();
    EXPECT_EQ(Comprova(desti, desats), 3u);
    std::string bd, ba;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(desti + ".pol", &bd));
    ASSERT_TRUE(tvtest::validador::LlegeixTot(arcs + ".arc", &ba));
    const uint64_t o0 = 48 + 8ull * U32(ba, 40);
    EXPECT_EQ(U32(bd, o0 + 32), 20u + 12u + 4u);
    EXPECT_EQ(U32(bd, o0 + 36), 12u);
    size_t exteriors = 0;
    for (const AnellSel &a : AnellsPoligon(bd, ba, 0)) exteriors += a.exterior;
    EXPECT_EQ(exteriors, 1u);
}

// A source whose rings carry no marks (not flagged as structured): polygon 0 is traced the same way but
// none of its entries is marked outer, and the header does not say that polygon 0 has an outer ring.
TEST_F(SeleccioPol, UnmarkedSourceGivesPolygon0NoOuterRing)
{
    std::string b;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(pol + ".pol", &b));
    ASSERT_EQ(uint8_t(b[7]) & 0x48, 0) << "the source is of unmarked kind";
    b[7] = char(uint8_t(b[7]) & ~0x01);
    tvtest::WriteFile(pol + ".pol", b);
    const uint32_t centre = PoligonCella(10, 10);
    const std::string desti = dir + "/sense_marques";
    ASSERT_EQ(Desa(desti, {{0, NO_EQ, std::to_string(centre)}}, {}), 0) << Caixes();
    std::string bd, ba;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(desti + ".pol", &bd));
    ASSERT_TRUE(tvtest::validador::LlegeixTot(arcs + ".arc", &ba));
    EXPECT_EQ(uint8_t(bd[7]) & 0x40, 0);
    const uint64_t o0 = 48 + 8ull * U32(ba, 40);
    const uint32_t n = U32(bd, o0 + 32), off = U32(bd, o0 + 44);
    EXPECT_EQ(n, 16u);
    EXPECT_EQ(U32(bd, o0 + 36), 0u);
    EXPECT_EQ(U32(bd, o0 + 40), 2u);
    for (uint32_t q = 0; q < n; q++) EXPECT_EQ(uint8_t(bd[off + 5ull * q]) & 0x01, 0) << q;
}

TEST_F(SeleccioPol, KeepModeLeavesPolygon0Empty)
{
    const uint32_t a = PoligonCella(20, 20);
    const std::string desti = dir + "/mante";
    ASSERT_EQ(Desa(desti, {{0, EQ, std::to_string(a)}}, {}, SELECCIO_MANTE_POLIGONS), 0) << Caixes();
    std::string bd, ba;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(desti + ".pol", &bd));
    ASSERT_TRUE(tvtest::validador::LlegeixTot(arcs + ".arc", &ba));
    const uint32_t na = U32(ba, 40);
    EXPECT_EQ(U32(bd, 40), 2u);
    EXPECT_EQ(U32(bd, 48 + 8ull * na + 32), 0u);
    // The saved polygon's arc list is the source's.
    const auto ad = AnellsPoligon(bd, ba, 1);
    std::string bo;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(pol + ".pol", &bo));
    const auto ao = AnellsPoligon(bo, ba, a);
    ASSERT_EQ(ad.size(), ao.size());
    EXPECT_EQ(ad[0].v, ao[0].v);
}

} // namespace

namespace {

// An append keeps the layer's polygons under their numbers, numbers the new ones after them, does not
// repeat a polygon saved again, and traces polygon 0 around them all.
TEST_F(SeleccioPol, AppendKeepsOldPolygonsAndNumbersNewOnesAfter)
{
    const uint32_t a = PoligonCella(10, 0), b = PoligonCella(0, 0), d = PoligonCella(10, 10);
    const std::string desti = dir + "/afegit";
    ASSERT_EQ(Desa(desti, {{0, EQ, std::to_string(a)}}, {}), 0) << Caixes();
    ASSERT_EQ(Desa(desti, {{0, EQ, std::to_string(b)}, {0, EQ, std::to_string(a)}, {0, EQ, std::to_string(d)}}, {NEXE_OR, NEXE_OR}), 0)
        << Caixes();
    std::vector<uint32_t> nous = {b, d};
    std::sort(nous.begin(), nous.end());
    EXPECT_EQ(Comprova(desti, {a, nous[0], nous[1]}), 1u);
}

// An append that cannot be made (the layer is built over another arc file) leaves the layer as it was.
TEST_F(SeleccioPol, FailedAppendLeavesTheLayerAsItWas)
{
    const std::string desti = dir + "/altre";
    ASSERT_EQ(Desa(desti, {{0, EQ, std::to_string(PoligonCella(0, 0))}}, {}), 0) << Caixes();
    // The same layer over a copy of the arcs.
    for (const char *s : {".arc", ".nod", "A.dbf", "N.dbf", "A.rel", "N.rel"}) std::filesystem::copy_file(arcs + s, dir + "/copia" + s);
    const std::string rel = tvtest::ReadFile(desti + "P.rel");
    const size_t p = rel.find("ArcSource=");
    ASSERT_NE(p, std::string::npos) << rel;
    tvtest::WriteFile(desti + "P.rel", rel.substr(0, p) + "ArcSource=copia.arc" + rel.substr(rel.find('\n', p)));
    std::map<std::string, std::string> abans;
    for (const char *s : {".pol", "P.dbf", "P.rel"}) abans[s] = tvtest::ReadFile(desti + s);
    EXPECT_EQ(Desa(desti, {{0, EQ, std::to_string(PoligonCella(20, 0))}}, {}), 1);
    EXPECT_NE(Caixes().find("ARC source"), std::string::npos) << Caixes();
    for (const char *s : {".pol", "P.dbf", "P.rel"}) EXPECT_EQ(tvtest::ReadFile(desti + s), abans[s]) << s;
}

} // namespace

namespace {

// Separate pieces: polygon 0 gets one ring around each.
TEST_F(SeleccioPol, SeparateCellsGivePolygon0OneRingEach)
{
    std::vector<uint32_t> cantons = {PoligonCella(0, 0), PoligonCella(20, 0), PoligonCella(0, 20), PoligonCella(20, 20)};
    std::vector<seltest::Cond> conds;
    for (uint32_t k : cantons) conds.push_back({0, EQ, std::to_string(k)});
    const std::string desti = dir + "/cantons";
    ASSERT_EQ(Desa(desti, conds, {NEXE_OR, NEXE_OR, NEXE_OR}), 0) << Caixes();
    std::sort(cantons.begin(), cantons.end());
    EXPECT_EQ(Comprova(desti, cantons), 4u);
}


// A polygon source documented in the older per-layer files: the saved layer's ".dvp" takes the selection
// title and names the source's arc file relative to its own folder, and the arc file's ".dva" lists it among
// the polygon files built from those arcs.
TEST_F(SeleccioPol, OlderDocumentationFilesNameTheArcFile)
{
    // The REL goes, and with it what the profile cache holds of it.
    EscriuCadenaINI(nullptr, nullptr, nullptr, (pol + "P.rel").c_str());
    std::filesystem::remove(pol + "P.rel");
    auto Doc = [](const char *titol, const char *objecte) {
        DOC_VECTOR *d = static_cast<DOC_VECTOR *>(calloc(1, sizeof(DOC_VECTOR)));
        strcpy(d->titol, titol);
        strcpy(d->TipusId, "integer");
        d->CodiTipusId = 2;
        d->TipusFitxer = FITXER_DOC_BINARI;
        strcpy(d->TipusObjecte, objecte);
        strcpy(d->SistemaReferencia, "UTM-31N-ETRS89");
        strcpy(d->UnitatsReferencia, "m");
        d->UnitatDistancia = 1;
        d->MaxX = d->MaxY = 30;
        return d;
    };
    DOC_VECTOR *d = Doc("Parcels", "polygon");
    strcpy(d->FontArcs, std::filesystem::path(arcs).filename().string().c_str());
    ASSERT_EQ(EscriuDocVector(d, (pol + ".dvp").c_str(), ".dvp"), 0);
    AlliberaDocVector(d);
    d = Doc("Boundaries", "arc");
    ASSERT_EQ(EscriuDocVector(d, (arcs + ".dva").c_str(), ".dva"), 0);
    AlliberaDocVector(d);
    const std::string desti = dir + "/antiga";
    ASSERT_EQ(Desa(desti, {{0, EQ, std::to_string(PoligonCella(0, 0))}}, {}), 0) << Caixes();
    // Both files lie in one folder: the saved layer names its arcs as the source does.
    DOC_VECTOR *font = LlegeixDocVector((pol + ".dvp").c_str(), ".dvp", 0);
    ASSERT_NE(font, nullptr);
    d = LlegeixDocVector((desti + ".dvp").c_str(), ".dvp", 0);
    ASSERT_NE(d, nullptr) << Caixes();
    EXPECT_STREQ(d->titol, "Selection of -> Parcels");
    EXPECT_STREQ(d->FontArcs, font->FontArcs);
    EXPECT_EQ(std::string(d->FontArcs).find('/'), std::string::npos) << d->FontArcs;
    AlliberaDocVector(font);
    EXPECT_EQ(d->MinX, 0);
    EXPECT_EQ(d->MaxX, 10);
    AlliberaDocVector(d);
    char arc[MAX_PATH];
    ASSERT_NE(DonaArcSourceDePol(arc, (desti + ".pol").c_str())[0], 0) << Caixes();
    EXPECT_NE(std::string(arc).find(std::filesystem::path(arcs).filename().string() + ".arc"), std::string::npos) << arc;
    d = LlegeixDocVector((arcs + ".dva").c_str(), ".dva", 0);
    ASSERT_NE(d, nullptr) << Caixes();
    bool llistada = false;
    for (int i = 0; i < d->nCiclats; i++) llistada = llistada || std::string(d->Ciclats[i]).find("antiga") != std::string::npos;
    EXPECT_TRUE(llistada);
    AlliberaDocVector(d);
}

} // namespace
