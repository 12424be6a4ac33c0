// The arc and node tables as shapelib's DBF reader sees them, and the REL files written beside them.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <string>
#include <vector>

#include "ajuts_vector.h"
#include "general/ini.h"
#include "vector/TopDBF_taules.h"

namespace {

// Writes arc and node tables with EscriuTaulaArcs and EscriuTaulaNodes, then reads them back
// through shapelib instead of the project's own DBF code. Each test fills records in memory,
// writes them under a base path in the test folder, has ComprovaEstructuraShp compare the field
// layout and then compares the values record by record. The suffix A or N after the base path
// tells the arc files from the node files, and the REL file beside each table is checked for the
// field names it records.
class TaulesTopoShp : public vectest::Carpeta {
protected:
    TaulesTopoShp() : Carpeta("taules_topo_shp") {}
};

struct CampShp {
    const char *nom;
    int amplada, decimals;
};

void ComprovaEstructuraShp(DBFHandle h, const std::vector<CampShp> &camps)
{
    // A fatal failure here leaves only this helper; the calling test goes on. It keeps the loop
    // from asking shapelib for fields the table lacks.
    ASSERT_EQ(DBFGetFieldCount(h), (int)camps.size()) << "shapelib";
    for (int i = 0; i < (int)camps.size(); i++) {
        // A DBF header gives a field name 11 bytes; the twelfth is for the terminator.
        char nom[12];
        int amplada = 0, decimals = 0;
        DBFFieldType tipus = DBFGetFieldInfo(h, i, nom, &amplada, &decimals);
        EXPECT_EQ(tipus, camps[i].decimals ? FTDouble : FTInteger) << camps[i].nom;
        EXPECT_STREQ(nom, camps[i].nom);
        EXPECT_EQ(amplada, camps[i].amplada) << camps[i].nom;
        EXPECT_EQ(decimals, camps[i].decimals) << camps[i].nom;
    }
}

} // namespace

TEST_F(TaulesTopoShp, ArcTableReadByShapelib)
{
    std::vector<REGISTRE_ARC> arcs(12);
    std::vector<double> ell(12);
    for (uint32_t i = 0; i < 12; i++) {
        arcs[i].N_VERTEXS = 2 + i;
        // Multiples of 0.125 are exact in binary and fit in six decimals, so the text in the table
        // reads back as the same double. Arc 11 gets 115.625.
        arcs[i].LONG_ARC = 10.5 * i + 0.125;
        arcs[i].NODE_INI = i;
        arcs[i].NODE_FI = (i + 1) % 12;
        ell[i] = 10.25 * i;
    }
    for (bool ellipsoidal : {false, true}) {
        std::string base = dir + (ellipsoidal ? "/ell" : "/pla");
        ASSERT_EQ(EscriuTaulaArcs(base.c_str(), arcs.data(), 12, 12, ellipsoidal ? ell.data() : nullptr, ellipsoidal,
                                  "m", 0),
                  0)
            << Caixes();
        DBFHandle h = DBFOpen((base + "A.dbf").c_str(), "rb");
        ASSERT_NE(h, nullptr) << "shapelib";
        // LONG_ARC is 10 wide because 115.625 needs three integer digits, a point and six
        // decimals. LONG_ARCE reaches 112.75 with three decimals, hence 7.
        std::vector<CampShp> camps{{"ID_GRAFIC", 2, 0}, {"N_VERTEXS", 2, 0}, {"LONG_ARC", 10, 6}};
        if (ellipsoidal) camps.push_back({"LONG_ARCE", 7, 3});
        camps.push_back({"NODE_INI", 2, 0});
        camps.push_back({"NODE_FI", 2, 0});
        ComprovaEstructuraShp(h, camps);
        ASSERT_EQ(DBFGetRecordCount(h), 12);
        // LONG_ARCE comes before the node fields, so it moves NODE_INI from index 3 to 4.
        int k = ellipsoidal ? 4 : 3;
        for (int i = 0; i < 12; i++) {
            EXPECT_EQ(DBFReadIntegerAttribute(h, i, 0), i);
            EXPECT_EQ(DBFReadIntegerAttribute(h, i, 1), 2 + i);
            EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(h, i, 2), 10.5 * i + 0.125);
            if (ellipsoidal) {
                EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(h, i, 3), 10.25 * i);
            }
            EXPECT_EQ(DBFReadIntegerAttribute(h, i, k), i);
            EXPECT_EQ(DBFReadIntegerAttribute(h, i, k + 1), (i + 1) % 12);
        }
        DBFClose(h);
        char valor[64] = "";
        // The default is empty, so a missing key cannot pass for the expected name.
        LlegeixCadenaINI("GEOMETRIA_I_TOPOLOGIA", "NomCampNodeIni", "", valor, sizeof valor, (base + "A.rel").c_str());
        EXPECT_STREQ(valor, "NODE_INI");
    }
}

TEST_F(TaulesTopoShp, NodeTableReadByShapelibReplacesTheOldOne)
{
    std::string base = dir + "/capa";
    std::vector<REGISTRE_NODE> nodes(3);
    for (int pas = 0; pas < 2; pas++) {
        // A second writing replaces the first table whole.
        nodes[0] = {uint16_t(3 + pas), 0, 0, 0};
        nodes[1] = {2, 1, 0, 0};
        nodes[2] = {1, 3, 0, 0};
        // The second pass writes two records instead of three and gives node 0 four arcs instead
        // of three, so a leftover record or an old value would show.
        ASSERT_EQ(EscriuTaulaNodes(base.c_str(), nodes.data(), 3 - pas, 0), 0) << Caixes();
        DBFHandle h = DBFOpen((base + "N.dbf").c_str(), "rb");
        ASSERT_NE(h, nullptr) << "shapelib";
        ComprovaEstructuraShp(h, {{"ID_GRAFIC", 1, 0}, {"ARCS_A_NOD", 1, 0}, {"TIPUS_NODE", 1, 0}});
        ASSERT_EQ(DBFGetRecordCount(h), 3 - pas);
        for (int i = 0; i < 3 - pas; i++) {
            EXPECT_EQ(DBFReadIntegerAttribute(h, i, 0), i);
            EXPECT_EQ(DBFReadIntegerAttribute(h, i, 1), nodes[i].ARCS_A_NOD);
            EXPECT_EQ(DBFReadIntegerAttribute(h, i, 2), nodes[i].TIPUS_NODE);
        }
        DBFClose(h);
    }
    char valor[64] = "";
    LlegeixCadenaINI("GEOMETRIA_I_TOPOLOGIA", "NomCampTipusNode", "", valor, sizeof valor, (base + "N.rel").c_str());
    EXPECT_STREQ(valor, "TIPUS_NODE");
    LlegeixCadenaINI("VERSIO", "VersMetaDades", "", valor, sizeof valor, (base + "N.rel").c_str());
    EXPECT_STREQ(valor, "5");
}
