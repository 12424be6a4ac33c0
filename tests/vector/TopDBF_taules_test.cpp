// The standard topology fields of vector tables: widths from the data, descriptions, visibility, units and
// GeoTopo roles, and the refusal of an arc table whose ellipsoidal flag disagrees with its lengths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_vector.h"
#include "dbf/CapcaDBF.h"
#include "vector/TopDBF_taules.h"

namespace {

// Checks the field definitions that the DefineixCamps functions put in a BDXP for arcs, nodes,
// points and polygons, mostly without writing a table. Each test builds records whose extreme
// values fix the widths, calls the function on a new BDXP and passes the returned count to
// ComprovaCamps, which compares the fields in order with a list of CampEsperat. The last two tests
// cover the assignment of roles and units by field name, and an arc table that must be refused
// before it leaves a file.
class TaulesTopo : public vectest::Carpeta {
protected:
    TaulesTopo() : Carpeta("taules_topo") {}
};

// A null descripcio or unitats means the text is not compared, while an empty unitats requires the
// field to have no units.
struct CampEsperat {
    const char *nom;
    uint32_t amplada;
    uint8_t decimals, visible, geotopo;
    const char *descripcio, *unitats;
};

// Widths of measures: a sign, the integer part of log10 of the larger magnitude (at least 1), one more digit,
// and the decimals with their point.
void ComprovaCamps(const BDXP *bd, int n, const std::vector<CampEsperat> &esperats, const char *que)
{
    // The count is the one the function returned, not the capacity given to CreaBDXP, which may be
    // larger. Stopping on a mismatch keeps the loop within the defined fields.
    ASSERT_EQ(n, (int)esperats.size()) << que;
    for (size_t i = 0; i < esperats.size(); i++) {
        const CAMP_BDXP &c = bd->Camp[i];
        const CampEsperat &e = esperats[i];
        EXPECT_STREQ(c.NomCamp, e.nom) << que;
        EXPECT_EQ(c.tipus, 'N') << que << " " << e.nom;
        EXPECT_EQ(c.BytesPerCamp, e.amplada) << que << " " << e.nom;
        EXPECT_EQ(c.decimals, e.decimals) << que << " " << e.nom;
        EXPECT_EQ(c.visible, e.visible) << que << " " << e.nom;
        EXPECT_EQ(c.TipusCampGeoTopo, e.geotopo) << que << " " << e.nom;
        if (e.descripcio) {
            EXPECT_STREQ(c.DescripcioCamp[0], e.descripcio) << que << " " << e.nom;
        }
        if (e.unitats) {
            EXPECT_STREQ(c.unitats, e.unitats) << que << " " << e.nom;
        }
    }
    // ID_GRAFIC is the first field in these layouts, so its index must be 0.
    EXPECT_EQ(bd->IdGrafic, 0u) << que;
}

} // namespace

TEST_F(TaulesTopo, ArcFieldsFromTheData)
{
    BDXP *bd = CreaBDXP(6);
    ASSERT_NE(bd, nullptr);
    double buit = 0;
    REGISTRE_ARC cap{};
    // Zero arcs, but with valid pointers to zeroed data, which is not the same as null pointers.
    // Counts get width 1, and a length of 0 takes the minimum: 1 + 1 + 7 for the point and six
    // decimals = 9.
    int n = DefineixCampsTaulaArcs(bd, &cap, &buit, 0, 0, false, false, 6, "m");
    ComprovaCamps(bd, n,
                  {{"ID_GRAFIC", 1, 0, 0, 0, "Internal Graphic identifier", ""},
                   {"N_VERTEXS", 1, 0, 0, 4, "Number of vertices", ""},
                   {"LONG_ARC", 9, 6, 1, 5, "Length of arc", "m"},
                   {"NODE_INI", 1, 0, 0, 7, "Initial node", ""},
                   {"NODE_FI", 1, 0, 0, 8, "Final node", ""}},
                  "no arcs");
    AlliberaBDXP(bd);

    std::vector<REGISTRE_ARC> arcs(1200);
    for (uint32_t i = 0; i < arcs.size(); i++) {
        arcs[i].N_VERTEXS = 2 + i % 50;
        arcs[i].LONG_ARC = 0.5 * i;
    }
    // One outlier in each array sets the width, so the whole array has to be scanned: without them
    // the vertices would need two digits and the plane lengths three before the point.
    arcs[7].N_VERTEXS = 12345;
    arcs[9].LONG_ARC = 123456.25;
    std::vector<double> ell(arcs.size(), 1.0);
    ell[3] = 98765.4321;
    bd = CreaBDXP(6);
    // 123456.25 has log10 5, so 5 + 1 + 7 = 13; 98765.4321 with three decimals gives 4 + 1 + 4 =
    // 9. The node fields follow the count 100000, six digits, although the last identifier from 0
    // would be 99999.
    n = DefineixCampsTaulaArcs(bd, arcs.data(), ell.data(), 1200, 100000, true, true, 6, "\xB0");
    // "%s (%s)" of the length and the plane or the ellipsoid; the ellipsoidal length in metres, the shown one.
    ComprovaCamps(bd, n,
                  {{"ID_GRAFIC", 4, 0, 0, 0, nullptr, ""},
                   {"N_VERTEXS", 5, 0, 0, 4, nullptr, ""},
                   {"LONG_ARC", 13, 6, 0, 5, "Length of arc (projection)", "\xB0"},
                   {"LONG_ARCE", 9, 3, 1, 6, "Length of arc (ellipsoid)", "m"},
                   {"NODE_INI", 6, 0, 0, 7, nullptr, ""},
                   {"NODE_FI", 6, 0, 0, 8, nullptr, ""}},
                  "1200 arcs");
    AlliberaBDXP(bd);

    // Without records every width is 21, and the decimals stay as given.
    bd = CreaBDXP(5);
    // Null records, not the count of 10, lead to the fixed width.
    n = DefineixCampsTaulaArcs(bd, nullptr, nullptr, 10, 10, false, false, 6, "m");
    ComprovaCamps(bd, n,
                  {{"ID_GRAFIC", 21, 0, 0, 0, nullptr, nullptr},
                   {"N_VERTEXS", 21, 0, 0, 4, nullptr, nullptr},
                   {"LONG_ARC", 21, 6, 1, 5, nullptr, nullptr},
                   {"NODE_INI", 21, 0, 0, 7, nullptr, nullptr},
                   {"NODE_FI", 21, 0, 0, 8, nullptr, nullptr}},
                  "no data");
    AlliberaBDXP(bd);
}

TEST_F(TaulesTopo, NodeAndPointFields)
{
    BDXP *bd = CreaBDXP(3);
    std::vector<REGISTRE_NODE> nodes(15);
    for (auto &nd : nodes) nd.ARCS_A_NOD = 3;
    // A single node with 120 arcs widens ARCS_A_NOD to 3; the others need one digit.
    nodes[4].ARCS_A_NOD = 120;
    int n = DefineixCampsTaulaNodes(bd, nodes.data(), 15);
    ComprovaCamps(bd, n,
                  {{"ID_GRAFIC", 2, 0, 0, 0, "Internal Graphic identifier", ""},
                   {"ARCS_A_NOD", 3, 0, 1, 9, "Number of arcs to node", ""},
                   {"TIPUS_NODE", 1, 0, 1, 10, "Node type", ""}},
                  "nodes");
    EXPECT_EQ(bd->Camp[2].TractamentVariable, 1); // categorical
    EXPECT_EQ(bd->Camp[1].TractamentVariable, 3);
    EXPECT_EQ(bd->Camp[0].TractamentVariable, 2);
    AlliberaBDXP(bd);
    bd = CreaBDXP(1);
    EXPECT_EQ(DefineixCampsTaulaPunts(bd, 100000, 0), 1);
    EXPECT_EQ(bd->Camp[0].BytesPerCamp, 6u);
    // The same table is defined again. With the last argument at 1 the width is 21 whatever the
    // count; with 0 it was the six digits of 100000.
    EXPECT_EQ(DefineixCampsTaulaPunts(bd, 100000, 1), 1);
    EXPECT_EQ(bd->Camp[0].BytesPerCamp, 21u);
    AlliberaBDXP(bd);
}

TEST_F(TaulesTopo, PolygonFieldsByMeasureKind)
{
    // Refills both arrays from scratch, so a value changed for one case does not reach the next.
    auto Poligons = [](uint32_t n, std::vector<REGISTRE_POLIGON> &p, std::vector<MESURES_POLIGON> &m) {
        p.assign(n, REGISTRE_POLIGON{});
        m.assign(n, MESURES_POLIGON{});
        for (uint32_t i = 0; i < n; i++) {
            p[i].N_ARCS = 3;
            p[i].N_POLIG = 1;
            p[i].PERIMETRE = 40;
            p[i].AREA = 100;
            m[i] = {4, 41, 101};
        }
    };
    std::vector<REGISTRE_POLIGON> p;
    std::vector<MESURES_POLIGON> m;
    Poligons(1000, p, m);
    p[0].AREA = -2500.5; // the universal polygon's area is negative
    BDXP *bd = CreaBDXP(8);
    // Kind 3 has a single perimeter and a single area. The negative area adds a column for the
    // sign: 1 + 3 + 1 + 7 = 12 for -2500.5. The identifier takes 4, the digits of the count 1000.
    int n = DefineixCampsTaulaPoligons(bd, p.data(), m.data(), 1000, 3, 6, "m");
    ComprovaCamps(bd, n,
                  {{"ID_GRAFIC", 4, 0, 0, 0, nullptr, ""},
                   {"N_VERTEXS", 1, 0, 0, 4, "Number of vertices", ""},
                   {"PERIMETRE", 9, 6, 1, 11, "Perimeter of the polygon", "m"},
                   {"AREA", 12, 6, 1, 13, "Area of the polygon", "m\xB2"},
                   {"N_ARCS", 1, 0, 0, 15, "Number of arcs", ""},
                   {"N_POLIG", 1, 0, 0, 16, "Number of elemental polygons", ""}},
                  "kind 3");
    AlliberaBDXP(bd);

    // One polygon fewer brings the identifier down to 3 digits, and the refill removes the
    // negative area, so AREA goes back to 2 + 1 + 7 = 10 for 100.
    Poligons(999, p, m);
    for (int tipus : {0, 1, 2}) {
        bd = CreaBDXP(8);
        n = DefineixCampsTaulaPoligons(bd, p.data(), m.data(), 999, tipus, 6, "\xB0");
        // Kinds 0, 1 and 2 define both pairs of measures and differ in which is visible: the plane
        // pair for kind 2, the ellipsoidal pair for 0 and 1.
        uint8_t pla = tipus == 2 ? 1 : 0;
        ComprovaCamps(bd, n,
                      {{"ID_GRAFIC", 3, 0, 0, 0, nullptr, ""},
                       {"N_VERTEXS", 1, 0, 0, 4, nullptr, ""},
                       {"PERIMETRE", 9, 6, pla, 11, "Perimeter of the polygon (projection)", "\xB0"},
                       {"PERIMETREE", 6, 3, uint8_t(1 - pla), 12, "Perimeter of the polygon (ellipsoid)", "m"},
                       {"AREA", 10, 6, pla, 13, "Area of the polygon (projection)", "\xB0\xB2"},
                       {"AREAE", 7, 3, uint8_t(1 - pla), 14, "Area of the polygon (ellipsoid)", "m\xB2"},
                       {"N_ARCS", 1, 0, 0, 15, nullptr, ""},
                       {"N_POLIG", 1, 0, 0, 16, nullptr, ""}},
                      tipus == 2 ? "kind 2" : "kind 0 or 1");
        AlliberaBDXP(bd);
    }
}

TEST_F(TaulesTopo, GraphicIdentifierInLowerCaseAndUnits)
{
    BDXP *bd = CreaBDXP(3);
    OmpleCampBDXP(&bd->Camp[0], "ALTRE", "", 'C', 4, 0, 1);
    OmpleCampBDXP(&bd->Camp[1], "id_grafic", "", 'N', 5, 0, 1);
    OmpleCampBDXP(&bd->Camp[2], "AREA", "", 'N', 12, 2, 1);
    // Works on fields that already exist, recognising them by name without regard to case for the
    // identifier. ALTRE gets role 0 just like id_grafic, so the index in IdGrafic is what tells
    // them apart.
    EXPECT_EQ(EstableixPropietatsCampsGeoTopo(bd, "km"), 0);
    EXPECT_EQ(bd->IdGrafic, 1u);
    EXPECT_EQ(bd->Camp[1].TipusCampGeoTopo, 0);
    EXPECT_EQ(bd->Camp[1].TractamentVariable, 2);
    EXPECT_EQ(bd->Camp[0].TipusCampGeoTopo, 0);
    EXPECT_EQ(bd->Camp[2].TipusCampGeoTopo, 13);
    EXPECT_STREQ(bd->Camp[2].unitats, "km\xB2");
    EXPECT_EQ(bd->Camp[2].MostrarUnitats, 1);
    AlliberaBDXP(bd);

    char u[MIDA_UNITATS_CAMP];
    struct Cas {
        int tipus;
        // The second column is the unit of length and the first its power: 1 keeps it and 2
        // appends the squared sign. Other values, or a null unit, give an empty text.
        const char *unitats, *esperat;
    } casos[] = {{0, "m", ""}, {1, "m", "m"}, {2, "m", "m\xB2"}, {3, "m", ""}, {1, nullptr, ""}};
    for (const Cas &c : casos) {
        EXPECT_EQ(DonaUnitatsCampGeoTopo(u, c.tipus, c.unitats), 0);
        EXPECT_STREQ(u, c.esperat) << c.tipus;
    }
}

TEST_F(TaulesTopo, EllipsoidalFlagWithoutLengthsWritesNothing)
{
    REGISTRE_ARC arc{};
    arc.N_VERTEXS = 2;
    std::string base = dir + "/capa";
    // The flag asks for ellipsoidal lengths but the pointer is null. The call must return 1 and
    // report it, and the empty folder shows that the refusal comes before any file is created.
    EXPECT_EQ(EscriuTaulaArcs(base.c_str(), &arc, 1, 2, nullptr, true, "m", 0), 1);
    EXPECT_NE(Caixes().find("Unexpected error in line 987, application 'TopDBF'"), std::string::npos) << Caixes();
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}
