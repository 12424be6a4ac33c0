// The fields of the transfer's result table from the naming rules worked by hand: equal names merged without
// a layer letter, kept apart as NAME_A and NAME_B with letter B, the donor's identifier and MAPZ on request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "testenv.h"
#include "topogen/vudeziv2_registres.h"

namespace {

struct DefCamp {
    const char *nom;
    char tipus;
    uint32_t amplada;
    uint8_t decimals;
    uint8_t geotopo;
    const char *descripcio;
};

BDXP *TaulaCamps(const std::vector<DefCamp> &d)
{
    BDXP *t = CreaBDXP(uint32_t(d.size()));
    for (uint32_t i = 0; i < d.size(); i++) {
        OmpleCampBDXP(&t->Camp[i], d[i].nom, d[i].descripcio, d[i].tipus, d[i].amplada, d[i].decimals, CAMP_VISIBLE);
        t->Camp[i].TipusCampGeoTopo = d[i].geotopo;
    }
    t->IdGrafic = 0;
    PreparaCapcaleraBDXP(t);
    return t;
}

struct CampEsperat {
    std::string nom;
    char tipus;
    uint32_t amplada;
    int decimals, emissor, receptor, estructural;
    std::string descripcio;
};

class CampsTransferencia : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        receptor = TaulaCamps({{"ID_GRAFIC", 'N', 5, 0, 1, "id"},
                               {"NOM", 'C', 10, 0, 0, "name"},
                               {"AREA", 'N', 10, 2, 13, "area"},
                               {"VALOR", 'N', 6, 1, 0, "value"}});
        emissor = TaulaCamps({{"ID_GRAFIC", 'N', 5, 0, 1, "id"},
                              {"nom", 'C', 20, 0, 0, "donor name"},
                              {"VALOR", 'N', 8, 3, 0, ""},
                              {"TIPUS", 'C', 4, 0, 0, "kind"},
                              {"MAPZ", 'N', 10, 2, 17, "z"}});
    }
    void TearDown() override
    {
        AlliberaBDXP(receptor);
        AlliberaBDXP(emissor);
    }
    std::vector<CampEsperat> Resultat(int lletra, uint32_t opcions)
    {
        BDXP *r = nullptr;
        ORIGEN_CAMP_RESULTAT *o = nullptr;
        EXPECT_EQ(CreaTaulaResultatTransferencia(&r, &o, emissor, receptor, nullptr, lletra, opcions), 0);
        std::vector<CampEsperat> v;
        if (!r) return v;
        for (uint32_t i = 0; i < r->ncamps; i++) {
            const CAMP_BDXP &c = r->Camp[i];
            v.push_back({c.NomCamp, c.tipus, c.BytesPerCamp, c.decimals, o[i].CampEmissor, o[i].CampReceptor,
                         o[i].Estructural, c.DescripcioCamp[0]});
        }
        EXPECT_EQ(r->IdGrafic, 0u);
        AlliberaBDXP(r);
        free(o);
        return v;
    }
    BDXP *receptor = nullptr, *emissor = nullptr;
};

bool operator==(const CampEsperat &a, const CampEsperat &b)
{
    return a.nom == b.nom && a.tipus == b.tipus && a.amplada == b.amplada && a.decimals == b.decimals &&
           a.emissor == b.emissor && a.receptor == b.receptor && a.estructural == b.estructural &&
           a.descripcio == b.descripcio;
}
void PrintTo(const CampEsperat &c, std::ostream *os)
{
    *os << c.nom << " " << c.tipus << c.amplada << "." << c.decimals << " e" << c.emissor << " r" << c.receptor << " s"
        << c.estructural << " '" << c.descripcio << "'";
}

} // namespace

TEST_F(CampsTransferencia, EqualNamesMergeWithoutALetter)
{
    // VALOR: the wider width, then two more for the two more decimals.
    EXPECT_EQ(Resultat(0, 0), (std::vector<CampEsperat>{{"ID_GRAFIC", 'N', 5, 0, -1, 0, 1, "id"},
                                                        {"NOM", 'C', 20, 0, 1, 1, 0, "donor name"},
                                                        {"AREA", 'N', 10, 2, -1, 2, 1, "area"},
                                                        {"VALOR", 'N', 10, 3, 2, 3, 0, "value"},
                                                        {"TIPUS", 'C', 4, 0, 3, -1, 0, "kind"}}));
}

TEST_F(CampsTransferencia, WithLetterBTheTwoStayApart)
{
    EXPECT_EQ(Resultat('B', TRANSFERENCIA_CAMPS_MAPZ),
              (std::vector<CampEsperat>{{"ID_GRAFIC", 'N', 5, 0, -1, 0, 1, "id"},
                                        {"NOM_A", 'C', 10, 0, -1, 1, 0, "name (A)"},
                                        {"AREA", 'N', 10, 2, -1, 2, 1, "area"},
                                        {"VALOR_A", 'N', 6, 1, -1, 3, 0, "value (A)"},
                                        {"nom_B", 'C', 20, 0, 1, -1, 0, "donor name (B)"},
                                        {"VALOR_B", 'N', 8, 3, 2, -1, 0, ""},
                                        {"TIPUS", 'C', 4, 0, 3, -1, 0, "kind"},
                                        {"MAPZ", 'N', 10, 2, 4, -1, 0, "z"}}));
}

TEST_F(CampsTransferencia, ALinksFileIsNotOfferedYetAndSaysSo)
{
    tvtest::ResetUser();
    BDXP *r = nullptr;
    ORIGEN_CAMP_RESULTAT *o = nullptr;
    EXPECT_EQ(CreaTaulaResultatTransferencia(&r, &o, emissor, receptor, "enllacos.ini", 0, 0), 1);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);
}
