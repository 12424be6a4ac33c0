// The fields of the transfer's result table from the naming rules worked by hand: equal names merged without
// a layer letter, kept apart as NAME_A and NAME_B with letter B, the donor's identifier and MAPZ on request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "rel/taulesassoc.h"
#include "testenv.h"
#include "topogen/vudeziv2_registres.h"

namespace {

// One row of a table definition. TaulaCamps hands the first five values and the description to
// OmpleCampBDXP, except geotopo, which goes straight into TipusCampGeoTopo.
struct DefCamp {
    const char *nom;
    char tipus;
    uint32_t amplada;
    uint8_t decimals;
    uint8_t geotopo;
    const char *descripcio;
};

// Builds an in-memory table with one field per row of d, in the same order. The identifier must be
// the first row, because IdGrafic is fixed at 0. The caller releases the table with AlliberaBDXP.
BDXP *TaulaCamps(const std::vector<DefCamp> &d)
{
    BDXP *t = CreaBDXP(uint32_t(d.size()));
    for (uint32_t i = 0; i < d.size(); i++) {
        OmpleCampBDXP(&t->Camp[i], d[i].nom, d[i].descripcio, d[i].tipus, d[i].amplada, d[i].decimals, CAMP_VISIBLE);
        t->Camp[i].TipusCampGeoTopo = d[i].geotopo;
    }
    t->IdGrafic = 0;
    // The header is prepared last, once the fields and the identifier's index are set.
    PreparaCapcaleraBDXP(t);
    return t;
}

// A result field flattened together with its origin, so that one comparison covers both. emissor
// and receptor are field indices in the donor and receptor tables, with -1 where that table
// contributes nothing.
struct CampEsperat {
    std::string nom;
    char tipus;
    uint32_t amplada;
    int decimals, emissor, receptor, estructural;
    std::string descripcio;
};

// Holds a receptor and a donor table whose fields cover the naming cases: NOM against nom shows
// that names match whatever their case, VALOR differs in width and decimals, AREA is only in the
// receptor, and TIPUS and MAPZ only in the donor.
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
    // Releases whatever the two pointers hold at that moment, so a test may put other tables in
    // them, provided it releases the first ones itself.
    void TearDown() override
    {
        AlliberaBDXP(receptor);
        AlliberaBDXP(emissor);
    }
    // Runs the transfer without a links file and pairs field i of the result with entry i of the
    // origin array. The table and the array are both released here, and the returned strings are
    // copies.
    std::vector<CampEsperat> Resultat(int lletra, uint32_t opcions)
    {
        BDXP *r = nullptr;
        ORIGEN_CAMP_RESULTAT *o = nullptr;
        EXPECT_EQ(CreaTaulaResultatTransferencia(&r, &o, emissor, receptor, nullptr, lletra, opcions), 0);
        std::vector<CampEsperat> v;
        // The EXPECT above does not stop the function, so a null table has to be caught before its
        // fields are read.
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

// EXPECT_EQ on vectors of CampEsperat needs this operator, and PrintTo below makes a mismatch
// readable. Both sit in the namespace of the type so that argument-dependent lookup finds them.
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

// NOM takes the larger of 10 and 20 and the donor's description. VALOR keeps "value" because the
// donor's description is empty, and its width is max(6, 8) + (3 - 1) = 10. The donor's ID_GRAFIC
// and MAPZ do not appear, as no option asks for them.
TEST_F(CampsTransferencia, EqualNamesMergeWithoutALetter)
{
    // VALOR: the wider width, then two more for the two more decimals.
    EXPECT_EQ(Resultat(0, 0), (std::vector<CampEsperat>{{"ID_GRAFIC", 'N', 5, 0, -1, 0, 1, "id"},
                                                        {"NOM", 'C', 20, 0, 1, 1, 0, "donor name"},
                                                        {"AREA", 'N', 10, 2, -1, 2, 1, "area"},
                                                        {"VALOR", 'N', 10, 3, 2, 3, 0, "value"},
                                                        {"TIPUS", 'C', 4, 0, 3, -1, 0, "kind"}}));
}

// Only names found in both tables get a letter, so AREA and TIPUS stay as they are. The
// descriptions get the letter too, but the donor's empty one for VALOR_B stays empty.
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

// Links files: the identifier first, then each CampN in order, named by its first part, defined by the
// receptor field, the donor field or both merged.
TEST_F(CampsTransferencia, ALinksFileListsTheResultFields)
{
    const std::string dir = tvtest::NewFolder("camps_enllacos");
    // claus[k] becomes the key Camp(k + 1), and an empty string leaves that key out of the file.
    // caixes is the number of message boxes the call must raise, and esperat is not looked at when
    // retorn is not 0.
    struct Cas {
        const char *nom;
        std::vector<std::string> claus;
        int retorn;
        size_t caixes;
        std::vector<CampEsperat> esperat;
    };
    // A key's value reads as result name, receptor field, donor field. " ES_NOM , , nom " also
    // shows that blanks around the parts are dropped and that a part made only of blanks counts as
    // empty.
    const std::vector<Cas> casos = {
        {"receptor, donor and merged fields",
         {"NOM_R, NOM,", " ES_NOM , , nom ", "VALOR,VALOR,VALOR", "TIPUS,,TIPUS"},
         0,
         0,
         {{"ID_GRAFIC", 'N', 5, 0, -1, 0, 1, "id"},
          {"NOM_R", 'C', 10, 0, -1, 1, 0, "name"},
          {"ES_NOM", 'C', 20, 0, 1, -1, 0, "donor name"},
          {"VALOR", 'N', 10, 3, 2, 3, 0, "value"},
          {"TIPUS", 'C', 4, 0, 3, -1, 0, "kind"}}},
        {"without the second comma the donor part is empty", {"AREA,AREA"}, 0, 0,
         {{"ID_GRAFIC", 'N', 5, 0, -1, 0, 1, "id"}, {"AREA", 'N', 10, 2, -1, 2, 1, "area"}}},
        {"keys are read up to the first missing one", {"NOM,NOM", "", "TIPUS,,TIPUS"}, 0, 0,
         {{"ID_GRAFIC", 'N', 5, 0, -1, 0, 1, "id"}, {"NOM", 'C', 10, 0, -1, 1, 0, "name"}}},
        {"the first key missing: the identifier only, after a warning", {}, 0, 1,
         {{"ID_GRAFIC", 'N', 5, 0, -1, 0, 1, "id"}}},
        {"a receptor field not found", {"X,NOPE,"}, 1, 1, {}},
        {"a donor field not found", {"X,,NOPE"}, 1, 1, {}},
        {"no comma", {"NOM"}, 1, 1, {}},
        {"both fields empty", {"NOM,,"}, 1, 1, {}},
        {"a result name given twice", {"NOM,NOM,", "NOM,,TIPUS"}, 1, 1, {}},
    };
    int n = 0;
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        const std::string fitxer = dir + "/enllacos" + std::to_string(n++) + ".txt";
        std::string text = "[BASE_RESULTAT]\n";
        // The number comes from the position, so an empty entry leaves a gap: {"NOM,NOM", "",
        // "TIPUS,,TIPUS"} writes Camp1 and Camp3, and the reading must end before Camp3.
        for (size_t k = 0; k < c.claus.size(); k++)
            if (!c.claus[k].empty()) text += "Camp" + std::to_string(k + 1) + "=" + c.claus[k] + "\n";
        tvtest::WriteFile(fitxer, text);
        // The boxes are counted for each case, so those of the case before must not remain.
        tvtest::ResetUser();
        BDXP *r = nullptr;
        ORIGEN_CAMP_RESULTAT *o = nullptr;
        // Letter B is passed on purpose: the links file names the fields, so the merged VALOR must
        // come out without a suffix.
        EXPECT_EQ(CreaTaulaResultatTransferencia(&r, &o, emissor, receptor, fitxer.c_str(), 'B', 0), c.retorn);
        EXPECT_EQ(tvtest::User().boxes.size(), c.caixes);
        // On failure no table may be handed back, so there is nothing to release before the next
        // case.
        if (c.retorn) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        std::vector<CampEsperat> v;
        for (uint32_t i = 0; i < r->ncamps; i++) {
            const CAMP_BDXP &f = r->Camp[i];
            v.push_back({f.NomCamp, f.tipus, f.BytesPerCamp, f.decimals, o[i].CampEmissor, o[i].CampReceptor,
                         o[i].Estructural, f.DescripcioCamp[0]});
        }
        EXPECT_EQ(v, c.esperat);
        EXPECT_EQ(r->IdGrafic, 0u);
        AlliberaBDXP(r);
        free(o);
    }
    tvtest::ResetUser();
}

// With a layer letter: equally described fields say their layers; a field the previous layer's transfer left
// under the previous letter gets the donor's beside it; the donor's identifier described as the donor's.
TEST_F(CampsTransferencia, LetteredFieldsOfASeriesOfLayers)
{
    // The tables made by SetUp are released before their pointers are overwritten; TearDown then
    // releases the new ones.
    AlliberaBDXP(receptor);
    AlliberaBDXP(emissor);
    receptor = TaulaCamps({{"ID_GRAFIC", 'N', 5, 0, 1, "id"},
                           {"COTA", 'N', 8, 2, 0, "height"},
                           {"NOM_B", 'C', 10, 0, 0, "name (B)"}});
    emissor = TaulaCamps({{"ID_GRAFIC", 'N', 6, 0, 1, "id"},
                          {"ALTURA", 'N', 8, 2, 0, "height"},
                          {"NOM", 'C', 12, 0, 0, "name"}});
    // With letter C the previous layer is B, so the two fields described as "height" become
    // "height (B)" and "height (C)". ID_GRAFIC_C would have 11 characters, one more than a DBF
    // field name holds, and the expected name loses its first character.
    EXPECT_EQ(Resultat('C', TRANSFERENCIA_ID_GRAFIC_EMISSOR),
              (std::vector<CampEsperat>{{"ID_GRAFIC", 'N', 5, 0, -1, 0, 1, "Internal Graphic identifier"},
                                        {"COTA", 'N', 8, 2, -1, 1, 0, "height (B)"},
                                        {"NOM_B", 'C', 10, 0, -1, 2, 0, "name (B)"},
                                        {"D_GRAFIC_C", 'N', 6, 0, 0, -1, 0, "id (donor)"},
                                        {"ALTURA", 'N', 8, 2, 1, -1, 0, "height (C)"},
                                        {"NOM_C", 'C', 12, 0, 2, -1, 0, "name (C)"}}));
}

// A donor field kept apart from the receptor's field of its name keeps its associated tables, their aliases
// made unique in the result.
TEST_F(CampsTransferencia, AssociatedTablesOfLetteredFieldsGetFreeAliases)
{
    // Hangs a one-field table on a field, under the same text for both aliases. ASSERT_EQ returns
    // only from the lambda, which is why the lambda must return void.
    auto Associa = [](CAMP_BDXP *camp, const char *alies) {
        BD_TAULA t{};
        t.TipusBD = BD_DBF;
        BDXP *d = CreaBDXP(1);
        OmpleCampBDXP(&d->Camp[0], "CODI", "code", 'C', 4, 0, CAMP_VISIBLE);
        PreparaCapcaleraBDXP(d);
        t.descriptor = d;
        t.alies = strdup(alies);
        t.alies_join = strdup(alies);
        ASSERT_EQ(AfegeixTaulaAssociadaCamp(&t, 0, camp, nullptr, nullptr), 0);
    };
    // NOM and nom both bring the alias NOMS, which collides once the two fields stand in one
    // result. TIPUS has an alias of its own and must keep it.
    Associa(&receptor->Camp[1], "NOMS");
    Associa(&emissor->Camp[1], "NOMS");
    Associa(&emissor->Camp[3], "TIPUS");
    BDXP *r = nullptr;
    ORIGEN_CAMP_RESULTAT *o = nullptr;
    ASSERT_EQ(CreaTaulaResultatTransferencia(&r, &o, emissor, receptor, nullptr, 'B', 0), 0);
    std::vector<std::string> alies;
    // NTaulesAssociades is read only after visible says that the field has associated tables.
    for (uint32_t i = 0; i < r->ncamps; i++)
        for (uint32_t t = 0; r->Camp[i].visible == CAMP_AMB_TAULES_ASSOCIADES && t < r->Camp[i].NTaulesAssociades; t++)
            alies.push_back(std::string(r->Camp[i].NomCamp) + ":" + r->Camp[i].TaulesAssociades[t].alies + "/" +
                            r->Camp[i].TaulesAssociades[t].alies_join);
    // The receptor's field comes first and keeps NOMS; the donor's becomes NOMS_2 in both the
    // alias and the join alias.
    EXPECT_EQ(alies, (std::vector<std::string>{"NOM_A:NOMS/NOMS", "nom_B:NOMS_2/NOMS_2", "TIPUS:TIPUS/TIPUS"}));
    AlliberaBDXP(r);
    free(o);
}
