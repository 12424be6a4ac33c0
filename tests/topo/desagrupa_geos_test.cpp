// Ungrouping of a grouped polygon layer against GEOS: every face of the lines becomes a polygon of its own,
// with its holes; the tables read by shapelib repeat the group's record with the part's own measures, and
// the layer passes the independent topology check.
#include <gtest/gtest.h>

#include <geos_c.h>
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_ciclar.h"
#include "testenv.h"
#include "topo/ciclarX.h"
#include "topo/desagrupa.h"
#include "validador_topologia.h"

namespace {

using ciclartest::Linia;
using ciclartest::Quadrat;

uint8_t FlagsPolDesagrupa(const std::string &pol)
{
    std::string b;
    if (!tvtest::validador::LlegeixTot(pol, &b) || b.size() < 8) return 0xFF;
    return uint8_t(b[7]);
}

class DesagrupaGeos : public ciclartest::CarpetaCiclar {
  protected:
    DesagrupaGeos() : CarpetaCiclar("desagrupa") {}
    // The layer rewritten as a groups file: the polygons of `grup` become one polygon (at the first one's
    // place) whose arc list is theirs one after the other; the table (by shapelib) gets a field NOM holding
    // valor[old polygon] and the records renumbered.
    void Agrupa(const std::string &pol, uint32_t n_arcs, const std::vector<uint32_t> &grup, const std::vector<std::string> &valor)
    {
        std::string b;
        ASSERT_TRUE(tvtest::validador::LlegeixTot(pol + ".pol", &b));
        using tvtest::validador::U32;
        const uint32_t np = U32(b, 40);
        const uint64_t o_reg = 48 + 8ull * n_arcs;
        std::vector<int32_t> nou(np);
        std::vector<uint32_t> vells; // old polygon of each new one
        for (uint32_t p = 0; p < np; p++) {
            if (std::find(grup.begin() + 1, grup.end(), p) != grup.end()) continue;
            nou[p] = int32_t(vells.size());
            vells.push_back(p);
        }
        for (size_t k = 1; k < grup.size(); k++) nou[grup[k]] = nou[grup[0]];
        const uint32_t npn = uint32_t(vells.size());
        std::string cos(8ull * n_arcs + 64ull * npn, '\0'), llistes;
        for (uint32_t a = 0; a < 2 * n_arcs; a++) {
            const int32_t v = int32_t(U32(b, 48 + 4ull * a));
            const int32_t w = v >= 0 ? nou[uint32_t(v)] : v;
            memcpy(&cos[4ull * a], &w, 4);
        }
        const uint64_t inici_llistes = 48 + cos.size();
        for (uint32_t q = 0; q < npn; q++) {
            std::vector<uint32_t> membres = {vells[q]};
            if (vells[q] == grup[0]) membres = grup;
            std::string r = b.substr(size_t(o_reg + 64ull * membres[0]), 64);
            uint32_t n_arcs_p = 0, n_ext = 0, n_polig = 0;
            const uint32_t offset = uint32_t(inici_llistes + llistes.size());
            for (uint32_t m : membres) {
                const uint64_t o = o_reg + 64ull * m;
                const uint32_t na = U32(b, o + 32);
                n_arcs_p += na;
                n_ext += U32(b, o + 36);
                n_polig += U32(b, o + 40);
                llistes += b.substr(size_t(U32(b, o + 44)), 5ull * na);
            }
            llistes.append((8 - llistes.size() % 8) % 8, '\0');
            memcpy(&r[32], &n_arcs_p, 4);
            memcpy(&r[36], &n_ext, 4);
            memcpy(&r[40], &n_polig, 4);
            memcpy(&r[44], &offset, 4);
            memcpy(&cos[8ull * n_arcs + 64ull * q], r.data(), 64);
        }
        std::string h = b.substr(0, 48);
        h[7] = char(uint8_t(h[7]) | 0x08);
        memcpy(&h[40], &npn, 4);
        tvtest::WriteFile(pol + ".pol", h + cos + llistes);

        const std::string dbf = pol + "P.dbf";
        DBFHandle v = DBFOpen(dbf.c_str(), "rb");
        ASSERT_NE(v, nullptr);
        const std::string temporal = dir + "/nou.dbf";
        DBFHandle n = DBFCreate(temporal.c_str());
        ASSERT_NE(n, nullptr);
        const int nc = DBFGetFieldCount(v), id = DBFGetFieldIndex(v, "ID_GRAFIC");
        for (int i = 0; i < nc; i++) {
            char nom[12];
            int w = 0, dec = 0;
            const DBFFieldType t = DBFGetFieldInfo(v, i, nom, &w, &dec);
            ASSERT_GE(DBFAddField(n, nom, t, w, dec), 0);
        }
        ASSERT_GE(DBFAddField(n, "NOM", FTString, 8, 0), 0);
        ASSERT_EQ(DBFGetRecordCount(v), int(np));
        for (uint32_t q = 0; q < npn; q++) {
            for (int i = 0; i < nc; i++) {
                std::string cella = DBFReadStringAttribute(v, int(vells[q]), i);
                DBFWriteAttributeDirectly(n, int(q), i, cella.data());
            }
            DBFWriteIntegerAttribute(n, int(q), id, int(q));
            DBFWriteStringAttribute(n, int(q), nc, valor[vells[q]].c_str());
        }
        DBFClose(v);
        DBFClose(n);
        std::filesystem::rename(temporal, dbf);
    }
};

// Faces by GEOS: area and number of holes, sorted.
std::vector<std::pair<double, int>> CaresGeosDesagrupa(const std::vector<Linia> &linies)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> g;
    for (const Linia &l : linies) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(l.size()), 2);
        for (size_t i = 0; i < l.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), l[i].x, l[i].y);
        g.push_back(GEOSGeom_createLineString_r(h, s));
    }
    GEOSGeometry *r = GEOSPolygonize_r(h, g.data(), unsigned(g.size()));
    std::vector<std::pair<double, int>> c;
    for (int i = 0; r && i < GEOSGetNumGeometries_r(h, r); i++) {
        double a = 0;
        GEOSArea_r(h, GEOSGetGeometryN_r(h, r, i), &a);
        c.push_back({std::round(a * 1000) / 1000, GEOSGetNumInteriorRings_r(h, GEOSGetGeometryN_r(h, r, i))});
    }
    if (r) GEOSGeom_destroy_r(h, r);
    for (GEOSGeometry *x : g) GEOSGeom_destroy_r(h, x);
    GEOS_finish_r(h);
    std::sort(c.begin(), c.end());
    return c;
}

} // namespace

TEST_F(DesagrupaGeos, GroupedPartsBecomePolygonsOfTheirOwn)
{
    // A, B, C side by side, D apart, E apart with a hole holding F. A, D and E share a value: the rebuild
    // makes them one polygon of three outer rings; B, C and F keep their own.
    const std::vector<Linia> l = {
        {{10, 0}, {0, 0}, {0, 10}, {10, 10}}, {{10, 0}, {10, 10}}, {{10, 0}, {20, 0}}, {{10, 10}, {20, 10}},
        {{20, 0}, {20, 10}}, {{20, 0}, {30, 0}, {30, 10}, {20, 10}}, Quadrat(40, 0, 10), Quadrat(60, 0, 20),
        Quadrat(65, 5, 5)};
    const std::string arcs = FesArcs("g", l), pol = dir + "/g";
    ASSERT_EQ(ConstrueixPoligonsDesDArcs((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 0), 0) << Caixes();
    // A, D and E (polygons found by where they lie) make one group.
    const ciclartest::CapaLlegida abans = ciclartest::LlegeixCapaPython(pol, arcs);
    ASSERT_EQ(abans.estat, "ok");
    std::vector<std::string> valor;
    std::vector<uint32_t> grup(3, 0);
    for (uint32_t p = 0; p < abans.poligons.size(); p++) {
        const ciclartest::PoligonLlegit &q = abans.poligons[p];
        const double x = q.exteriors.empty() ? -1 : q.exteriors[0].env.MinX;
        if (x == 0) grup[0] = p;
        if (x == 40) grup[1] = p;
        if (x == 60) grup[2] = p;
        valor.push_back(x == 0 || x == 40 || x == 60 ? "ROURE" : ("V" + std::to_string(int(x))));
    }
    ASSERT_TRUE(grup[0] && grup[1] && grup[2]);
    std::string arc;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(arcs + ".arc", &arc));
    Agrupa(pol, tvtest::validador::U32(arc, 40), grup, valor);
    const ciclartest::CapaLlegida agrupada = ciclartest::LlegeixCapaPython(pol, arcs);
    ASSERT_EQ(agrupada.estat, "ok");
    ASSERT_EQ(agrupada.poligons.size(), abans.poligons.size() - 2);

    const std::string desti = dir + "/d";
    char *nom_camp = nullptr;
    ASSERT_EQ(DesagrupaPoligons((pol + ".pol").c_str(), (desti + ".pol").c_str(), 1, &nom_camp, nullptr), 0) << Caixes();
    ASSERT_NE(nom_camp, nullptr);
    const std::string camp_origen = nom_camp;
    free(nom_camp);
    EXPECT_EQ(FlagsPolDesagrupa(desti + ".pol") & 0x08, 0);

    // Every GEOS face is one polygon, with its holes.
    const ciclartest::CapaLlegida capa = ciclartest::LlegeixCapaPython(desti, arcs);
    ASSERT_EQ(capa.estat, "ok");
    std::vector<std::pair<double, int>> nostres;
    for (size_t i = 1; i < capa.poligons.size(); i++) {
        const ciclartest::PoligonLlegit &p = capa.poligons[i];
        EXPECT_EQ(p.exteriors.size(), 1u) << "polygon " << i;
        nostres.push_back({std::round(std::fabs(p.area) * 1000) / 1000, int(p.forats.size())});
    }
    std::sort(nostres.begin(), nostres.end());
    EXPECT_EQ(nostres, CaresGeosDesagrupa(l));

    // The table: one record per polygon, the group's value on each part, the part's own measures, and
    // the source number in the added field.
    DBFHandle t = DBFOpen((desti + "P.dbf").c_str(), "rb");
    ASSERT_NE(t, nullptr);
    const int id = DBFGetFieldIndex(t, "ID_GRAFIC"), area = DBFGetFieldIndex(t, "AREA"), npolig = DBFGetFieldIndex(t, "N_POLIG"),
              nom = DBFGetFieldIndex(t, "NOM"), origen = DBFGetFieldIndex(t, camp_origen.c_str());
    ASSERT_GE(origen, 0) << camp_origen;
    ASSERT_EQ(DBFGetRecordCount(t), int(capa.poligons.size()));
    int roures = 0;
    for (int k = 0; k < DBFGetRecordCount(t); k++) {
        EXPECT_EQ(DBFReadIntegerAttribute(t, k, id), k);
        if (k == 0) {
            EXPECT_TRUE(DBFIsAttributeNULL(t, 0, origen)) << "polygon 0's source number is blank";
            continue;
        }
        EXPECT_NEAR(std::fabs(DBFReadDoubleAttribute(t, k, area)), std::fabs(capa.poligons[size_t(k)].area), 1e-3);
        EXPECT_EQ(DBFReadIntegerAttribute(t, k, npolig), capa.poligons[size_t(k)].anells);
        if (std::string(DBFReadStringAttribute(t, k, nom)) == "ROURE") roures++;
    }
    EXPECT_EQ(roures, 3);
    DBFClose(t);
    const tvtest::ResultatValidacio v = tvtest::ValidaTopologia(arcs, desti);
    EXPECT_EQ(v.errors, "");
}
