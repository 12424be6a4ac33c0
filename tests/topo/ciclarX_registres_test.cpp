// The record comparisons of rebuilds: attribute fields only, blanks matching anything in the first pass,
// value sets, the records of two old polygons read from their table, a cell that cannot be read never taken
// for an equal value, and the outer-polygon test on a side without records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ajuts_ciclar.h"
#include "dbf/CapcaDBF.h"
#include "dbf/lect_dbf.h"
#include "topo/ciclarX.h"
#include "vector/TopDBF.h"

namespace {

class RegistresCiclar : public ciclartest::CarpetaCiclar {
  protected:
    RegistresCiclar() : CarpetaCiclar("ciclar_registres") {}
    void SetUp() override
    {
        CarpetaCiclar::SetUp();
        t = CreaBDXP(3);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(OmpleCampBDXP(&t->Camp[0], "ID_GRAFIC", nullptr, 'N', 5, 0, 1));
        ASSERT_TRUE(OmpleCampBDXP(&t->Camp[1], "NOM", nullptr, 'C', 6, 0, 1));
        ASSERT_TRUE(OmpleCampBDXP(&t->Camp[2], "AREA", nullptr, 'N', 8, 2, 1));
        t->Camp[2].TipusCampGeoTopo = 13;
        t->IdGrafic = 0;
        PreparaCapcaleraBDXP(t);
        ASSERT_EQ(t->BytesPerRegistre, 20u);
    }
    void TearDown() override
    {
        TancaIAlliberaBDXP(t);
        CarpetaCiclar::TearDown();
    }
    // The table written to a file, one record per text.
    void Escriu(const std::vector<std::string> &registres)
    {
        const std::string nom = dir + "/vellP.dbf";
        strcpy(t->ModeLectura, "w+b");
        t->nRegistres = 0;
        ASSERT_TRUE(CreaDBFDeBDXP(t, nom.c_str(), 1));
        TancaFitxerBDXP(t, -1);
        strcpy(t->ModeLectura, "r+b");
        ASSERT_EQ(ObreFitxerBDXP(t, -1), 0);
        for (size_t i = 0; i < registres.size(); i++) ASSERT_TRUE(EscriuRegistreBDXP(t, uint32_t(i), registres[i].data()));
        t->nRegistres = uint32_t(registres.size());
        ASSERT_TRUE(DesaNRegistresBDXP(t));
    }
    INDEX_ID_GRAFIC Index(uint32_t primer, uint32_t n) { return {t->OffsetPrimerRegistre + primer * t->BytesPerRegistre, n}; }
    BDXP *t = nullptr;
};

std::string R(const char *id, const char *nom, const char *area)
{
    char b[32];
    snprintf(b, sizeof b, " %5s%-6s%8s", id, nom, area);
    return b;
}

} // namespace

TEST_F(RegistresCiclar, AttributeFieldsOnlyAndBlanks)
{
    struct Cas {
        std::string a, b;
        int iguals, amb_blancs;
    };
    const std::vector<Cas> casos = {
        {R("1", "ROURE", "10.00"), R("2", "ROURE", "99.00"), 1, 1}, // identifier and area do not count
        {R("1", "ROURE", "10.00"), R("1", "", "10.00"), 0, 1},      // a blank matches in the first pass only
        {R("1", "ROURE", "10.00"), R("1", "PI", "10.00"), 0, 0},
    };
    for (const Cas &c : casos) {
        EXPECT_EQ(SonRegistresIguals(t, c.a.data(), c.b.data()), c.iguals) << c.a << "|" << c.b;
        EXPECT_EQ(SonRegistresIgualsAmbBlancs(t, c.a.data(), c.b.data()), c.amb_blancs) << c.a << "|" << c.b;
    }
    EXPECT_EQ(EsRegistreBuit(t, R("7", "", "12.00").data()), 1);
    EXPECT_EQ(EsRegistreBuit(t, R("7", "PI", "").data()), 0);
}

TEST_F(RegistresCiclar, ValueSets)
{
    char a[] = "A", a2[] = "A", b[] = "B", b2[] = "B", a3[] = "A";
    char *esq[] = {a, a2, b}, *dre[] = {b2, a3};
    EXPECT_EQ(ComparaValorsPoligons(3, esq, 2, dre), 1);
    EXPECT_EQ(ComparaValorsPoligons(0, nullptr, 0, nullptr), 1);
    EXPECT_EQ(ComparaValorsPoligons(1, esq, 0, nullptr), 0);
    EXPECT_EQ(ComparaValorsPoligons(1, esq + 2, 1, dre + 1), 0);
}

TEST_F(RegistresCiclar, RecordsOfTwoOldPolygons)
{
    // Polygon 1: ROURE and PI; polygon 2: PI; polygon 3: ROURE, PI; polygon 4 ROURE with a blank name copy.
    Escriu({R("1", "ROURE", "1.00"), R("1", "PI", "1.00"), R("2", "PI", "2.00"), R("3", "PI", "3.00"),
            R("3", "ROURE", "3.00"), R("4", "", "4.00")});
    const std::vector<INDEX_ID_GRAFIC> index = {{0, 0}, Index(0, 2), Index(2, 1), Index(3, 2), Index(5, 1), Index(40, 1)};
    std::vector<std::string> m1(2, std::string(t->BytesPerRegistre + 1, ' ')), m2 = m1;
    char *esq[] = {m1[0].data(), m1[1].data()}, *dre[] = {m2[0].data(), m2[1].data()};
    EXPECT_EQ(ComparaRegistresPoligons(t, index.data(), COSTATS_ARC{1, 3}, dre, esq), 0); // same records, any order
    EXPECT_EQ(ComparaRegistresPoligons(t, index.data(), COSTATS_ARC{1, 2}, dre, esq), 1); // PI in both, counts differ
    EXPECT_EQ(ComparaRegistresPoligons(t, index.data(), COSTATS_ARC{2, 1}, dre, esq), 2); // ROURE not on the left
    EXPECT_EQ(ComparaRegistresPoligons(t, index.data(), COSTATS_ARC{2, 4}, dre, esq), 1); // blank matches PI first only
    EXPECT_EQ(ComparaRegistresPoligons(t, index.data(), COSTATS_ARC{1, 5}, dre, esq), 3); // past the end of the table
}

TEST_F(RegistresCiclar, UnreadableCellIsNeverEqual)
{
    Escriu({R("1", "ROURE", "1.00"), R("2", "ROURE", "2.00")});
    // Polygon 2's record lies past the end of the table: its value cannot be read.
    const std::vector<INDEX_ID_GRAFIC> index = {{0, 0}, Index(0, 1), Index(30, 1), Index(1, 1)};
    std::vector<std::string> m1(1, std::string(64, ' ')), m2 = m1;
    char *esq[] = {m1[0].data()}, *dre[] = {m2[0].data()};
    EXPECT_EQ(ComparaValorsCampPoligons(t, index.data(), COSTATS_ARC{1, 3}, esq, dre, -1, 1), 1);
    EXPECT_EQ(ComparaValorsCampPoligons(t, index.data(), COSTATS_ARC{1, 2}, esq, dre, -1, 1), -1);
}

TEST_F(RegistresCiclar, OuterPolygonSideWithoutRecordsIsBlank)
{
    // The buffer still holds a record from an earlier comparison; a side without records must not use it.
    std::string antic = R("9", "ROURE", "1.00");
    char *dre[] = {antic.data()};
    EXPECT_EQ(MantenirArcEntreRegistresIguals(t, COSTATS_ARC{0, 5}, 0, dre), 0);
    EXPECT_EQ(MantenirArcEntreRegistresIguals(t, COSTATS_ARC{0, 5}, 1, dre), 1);
    std::string blanc = R("5", "", "1.00");
    char *dre_blanc[] = {blanc.data()};
    EXPECT_EQ(MantenirArcEntreRegistresIguals(t, COSTATS_ARC{5, 0}, 1, dre_blanc), 0);
    EXPECT_EQ(MantenirArcEntreRegistresIguals(t, COSTATS_ARC{4, 5}, 1, dre), 0);
}
