// The label point layer of built polygon layers: every label read back from the .pnt lies in exactly one GEOS
// face of the same lines, each face gets one label, and the table read by shapelib carries that face's
// polygon record (its AREA agrees with GEOS's) under the label's number.
#include <gtest/gtest.h>

#include <geos_c.h>
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ajuts_ciclar.h"
#include "testenv.h"
#include "topo/ciclarX.h"
#include "general/memoria.h"
#include "topo/etiquet2.h"

namespace {

using ciclartest::Linia;
using ciclartest::Quadrat;

// The header's count is kept apart from the points: when fewer points follow than it announces,
// the vector is emptied and n stays, so comparing the two reveals a truncated file. A file that
// cannot be opened leaves n at 0.
struct PntLlegit {
    uint8_t flags = 0;
    // In the order minimum X, maximum X, minimum Y, maximum Y.
    double env[4] = {0, 0, 0, 0};
    uint32_t n = 0;
    std::vector<PUNT_2D> punts;
};

// The .pnt read by hand: the header (type at 0, flag byte at 7, extent at 8, count at 40), then X,Y pairs.
PntLlegit LlegeixPntEtiq(const std::string &nom)
{
    PntLlegit r;
    FILE *f = fopen(nom.c_str(), "rb");
    if (!f) return r;
    unsigned char cap[48];
    if (fread(cap, 1, 48, f) == 48) {
        r.flags = cap[7];
        memcpy(r.env, cap + 8, 32);
        memcpy(&r.n, cap + 40, 4);
        r.punts.resize(r.n);
        // The points go straight from the file into the vector, which relies on PUNT_2D being two
        // doubles, 16 bytes, with no padding.
        if (fread(r.punts.data(), 16, r.n, f) != r.n) r.punts.clear();
    }
    fclose(f);
    return r;
}

class EtiquetesCapaGeos : public ciclartest::CarpetaCiclar {
  protected:
    EtiquetesCapaGeos() : CarpetaCiclar("etiquet2") {}
    // With copia at 1 the label table must carry the polygon's fields; with 0 it holds ID_GRAFIC
    // alone. A failed ASSERT leaves only this function, so a caller's loop goes on to its next
    // case.
    void Comprova(const std::string &nom, const std::vector<Linia> &linies, int copia)
    {
        const std::string arcs = FesArcs(nom, linies);
        const std::string pol = dir + "/" + nom, pnt = dir + "/" + nom + "_etiq";
        ASSERT_EQ(ConstrueixPoligonsDesDArcs(pol.c_str(), (arcs + ".arc").c_str(), 0), 0) << Caixes();
        ASSERT_EQ(EtiquetaPoligons(pnt.c_str(), pol.c_str(), copia, nullptr, 0, nullptr, nullptr, nullptr), 0) << Caixes();
        const PntLlegit p = LlegeixPntEtiq(pnt + ".pnt");
        ASSERT_EQ(p.punts.size(), p.n);
        ASSERT_GE(p.n, 1u);
        EXPECT_EQ(p.flags, 5);
        // Label 0 stands for polygon 0, which is no face, and is placed far away from the data.
        // The loop over labels therefore starts at 1.
        EXPECT_EQ(p.punts[0].x, -1e10);

        // GEOS's faces of the same lines.
        GEOSContextHandle_t h = GEOS_init_r();
        ASSERT_NE(h, nullptr) << "GEOS is missing";
        std::vector<GEOSGeometry *> g;
        for (const Linia &l : linies) {
            GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(l.size()), 2);
            for (size_t i = 0; i < l.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), l[i].x, l[i].y);
            g.push_back(GEOSGeom_createLineString_r(h, s));
        }
        // The collection takes ownership of the line strings, as each of these did of its
        // coordinate sequence, so destroying col releases them all.
        GEOSGeometry *col = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, g.data(), unsigned(g.size()));
        // The union splits the lines where they meet and merges repeated stretches; polygonizing
        // needs edges that touch only at their ends.
        GEOSGeometry *nodat = GEOSUnaryUnion_r(h, col);
        GEOSGeometry *cares = GEOSPolygonize_r(h, &nodat, 1);
        const int n_cares = GEOSGetNumGeometries_r(h, cares);
        EXPECT_EQ(p.n, unsigned(n_cares) + 1) << "one label per face and polygon 0's";

        DBFHandle d = DBFOpen((pnt + "T.dbf").c_str(), "rb");
        ASSERT_NE(d, nullptr) << "shapelib cannot read the label table";
        const int id = DBFGetFieldIndex(d, "ID_GRAFIC"), area = DBFGetFieldIndex(d, "AREA");
        ASSERT_GE(id, 0);
        if (copia == 1) ASSERT_GE(area, 0);
        else EXPECT_EQ(DBFGetFieldCount(d), 1);
        EXPECT_EQ(DBFGetRecordCount(d), int(p.n));

        std::set<int> vistes;
        // Inverted limits, so that the first label replaces all four.
        double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
        for (uint32_t e = 1; e < p.n; e++) {
            const PUNT_2D &q = p.punts[e];
            xmin = std::min(xmin, q.x), xmax = std::max(xmax, q.x), ymin = std::min(ymin, q.y), ymax = std::max(ymax, q.y);
            GEOSGeometry *pt = GEOSGeom_createPointFromXY_r(h, q.x, q.y);
            int cara = -1, n_dins = 0;
            for (int k = 0; k < n_cares; k++)
                if (GEOSContains_r(h, GEOSGetGeometryN_r(h, cares, k), pt) == 1) {
                    cara = k;
                    n_dins++;
                }
            GEOSGeom_destroy_r(h, pt);
            EXPECT_EQ(n_dins, 1) << nom << ": label " << e << " at " << q.x << "," << q.y;
            if (cara < 0) continue;
            // Distinct faces, together with a count of one label more than the faces, make the
            // match one to one.
            EXPECT_TRUE(vistes.insert(cara).second) << nom << ": two labels in one face";
            EXPECT_EQ(DBFReadIntegerAttribute(d, int(e), id), int(e));
            if (copia == 1) {
                double a = 0;
                GEOSArea_r(h, GEOSGetGeometryN_r(h, cares, cara), &a);
                // The margin is a thousandth of the area, but never below 0.001: the ring between
                // the squares of side 100 and 80 has area 3600 and a margin of 3.6.
                EXPECT_NEAR(DBFReadDoubleAttribute(d, int(e), area), a, 1e-3 * std::max(1.0, a)) << nom << ": label " << e;
            }
        }
        EXPECT_EQ(DBFReadIntegerAttribute(d, 0, id), 0);
        DBFClose(d);
        // The extent leaves out label 0, whose far position would swamp it. Exact equality holds
        // because the limits are picked from the same doubles, not computed.
        if (p.n > 1) {
            EXPECT_EQ(p.env[0], xmin);
            EXPECT_EQ(p.env[1], xmax);
            EXPECT_EQ(p.env[2], ymin);
            EXPECT_EQ(p.env[3], ymax);
        }
        GEOSGeom_destroy_r(h, cares);
        GEOSGeom_destroy_r(h, nodat);
        GEOSGeom_destroy_r(h, col);
        GEOS_finish_r(h);
        EXPECT_TRUE(std::filesystem::exists(pnt + "T.rel"));
    }
};

} // namespace

TEST_F(EtiquetesCapaGeos, NestedRingsAndCShapes)
{
    // Nested squares (faces that are rings), a C shape beside them, and a thin sliver.
    const std::vector<Linia> l = {
        Quadrat(0, 0, 100), Quadrat(10, 10, 80), Quadrat(20, 20, 60), Quadrat(30, 30, 40),
        {{200, 0}, {200, 100}, {300, 100}, {300, 80}, {220, 80}, {220, 20}, {300, 20}, {300, 0}, {200, 0}},
        {{400, 0}, {400, 0.01}, {500, 100.01}, {500, 100}, {400, 0}},
    };
    // Four nested faces, the C and the sliver make 6 faces and so 7 labels. The C's centroid, near
    // (240.8, 50), falls in its opening, so a label placed there would fail. The suffix keeps the
    // files of the two runs apart.
    for (int copia : {1, 0}) Comprova("capa" + std::to_string(copia), l, copia);
}

TEST_F(EtiquetesCapaGeos, GridOfSharedEdges)
{
    // One line per grid edge: the lines meet only at their ends.
    std::vector<Linia> l;
    // Seven grid lines of six edges in each direction give 84 lines around 36 cells, hence 37
    // labels.
    for (int i = 0; i <= 6; i++)
        for (int j = 0; j < 6; j++) {
            l.push_back({{j * 10.0, i * 10.0}, {j * 10.0 + 10, i * 10.0}});
            l.push_back({{i * 10.0, j * 10.0}, {i * 10.0, j * 10.0 + 10}});
        }
    Comprova("reixa", l, 1);
}

TEST_F(EtiquetesCapaGeos, LabelsOutsideTheFilterPolygonsAreListed)
{
    std::vector<Linia> l;
    for (int j = 0; j < 4; j++) l.push_back(Quadrat(j * 20.0, 0, 10));
    const std::string arcs = FesArcs("filtre", l);
    const std::string pol = dir + "/filtre", pnt = dir + "/filtre_etiq";
    ASSERT_EQ(ConstrueixPoligonsDesDArcs(pol.c_str(), (arcs + ".arc").c_str(), 0), 0) << Caixes();
    // The layer filtered by its own polygons 1 and 3: the labels of 2 and 4 lie inside none of them.
    const uint32_t filtre[] = {1, 3};
    // The count starts at a wrong value and the list at null, so a call that fills in neither is
    // noticed.
    uint32_t n_fora = 99, *fora = nullptr;
    ASSERT_EQ(EtiquetaPoligons(pnt.c_str(), pol.c_str(), 0, pol.c_str(), 2, filtre, &n_fora, &fora), 0) << Caixes();
    ASSERT_NE(fora, nullptr);
    // Fatal, because the two reads below need both entries. They also fix the order of the list as
    // ascending.
    ASSERT_EQ(n_fora, 2u);
    EXPECT_EQ(fora[0], 2u);
    EXPECT_EQ(fora[1], 4u);
    // The list is allocated by the call and belongs to the caller, who returns it through the
    // library's own release function.
    AlliberaMemoriaGlobal(fora);
}
