// Applying a record selection to a DBF table and to a table handle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "metadata/taula_capa.h"
#include "rel/f_dbf_seleccio.h"
#include "dbf/lect_dbf.h"
#include "general/ini.h"
#include "rel/taulesassoc.h"
#include "seleccio_util.h"

using namespace dbftest;
using namespace seltest;
namespace fs = std::filesystem;

namespace {

class Aplica : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("aplica");
    }
    void TearDown() override
    {
        AlliberaCacheINI();
        fs::remove_all(dir);
    }
    BDXP *Taula(const std::string &nom, const std::vector<CampCru> &camps, const std::vector<std::string> &regs)
    {
        std::string cami = dir + "/" + nom;
        tvtest::WriteFile(cami, FesDBF(camps, regs));
        BDXP *b = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
        EXPECT_NE(b, nullptr);
        return b;
    }
    std::string dir;
};

struct Resultat {
    int codi;
    std::vector<int32_t> registres;
    uint32_t seleccionats;
};

// With amb_nombre the number of selected records is asked for too.
Resultat Aplica_(BDXP *b, BD_TAULA *bd, SELECCIO_REGISTRES *s, bool amb_nombre = true)
{
    Resultat r{};
    uint32_t n = 0;
    int32_t *regs = nullptr;
    r.codi = AplicaSeleccioRegistres(b, bd, s, amb_nombre ? &r.seleccionats : nullptr, &n, &regs);
    r.registres.assign(regs, regs + n);
    free(regs);
    return r;
}

// Random selections of every operator, link and priority order, on a table with blank cells, against the
// same selections decided record by record; over the DBF descriptor and over a table handle.
TEST_F(Aplica, RandomSelectionsMatchTheRecordByRecordDecision)
{
    std::mt19937 g(20261214);
    std::vector<std::string> regs = RegistresAleatoris(g, 60);
    std::vector<std::vector<std::string>> cel = Cel(regs);
    BDXP *b = Taula("aleat.dbf", CampsAleatoris(), regs);
    ASSERT_NE(b, nullptr);
    BD_TAULA bd;
    BDXP *b2 = LlegeixCapcaleraBDXP(W(dir + "/aleat.dbf").c_str(), 0);
    InicialitzaBD(&bd, BD_DBF, b2, 0);
    std::vector<char> tipus = {'N', 'C', 'N', 'D'};
    for (int prova = 0; prova < 150; prova++) {
        size_t n = 1 + g() % 6;
        std::vector<Cond> conds;
        for (size_t i = 0; i < n; i++) conds.push_back(CondicioAleatoria(g));
        std::vector<uint8_t> nexes;
        std::vector<uint16_t> prior;
        NexesAleatoris(g, n - 1, &nexes, &prior);
        // Over the descriptor with and without the number selected (each condition listed and the lists
        // merged, or each record decided at once), and over the handle.
        for (int manera = 0; manera < 3; manera++) {
            bool per_handle = manera == 2;
            SELECCIO_REGISTRES *s = Crea(conds, nexes, prior);
            s->actiu = 7;
            Resultat r = per_handle ? Aplica_(nullptr, &bd, s) : Aplica_(b, nullptr, s, manera == 0);
            std::vector<int32_t> esperat = Decideix(cel, tipus, conds, nexes, prior, per_handle);
            std::string desc;
            for (size_t i = 0; i < n; i++)
                desc += std::to_string(conds[i].camp) + " op" + std::to_string(conds[i].op) + " '" + conds[i].valor + "' " +
                        (i + 1 < n ? std::string(nexes[i] == NEXE_AND ? "AND" : "OR") + "/p" + std::to_string(prior[i]) + " "
                                   : "");
            ASSERT_EQ(r.codi, 0) << desc << DarreraCaixa();
            ASSERT_EQ(r.registres, esperat) << desc << " way " << manera;
            EXPECT_EQ(s->actiu, manera == 1 ? 7 : esperat.empty() ? 0 : 1);
            Allibera(s);
        }
    }
    AlliberaBDXP(b);
    AlliberaBD(&bd);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << DarreraCaixa();
}

TEST_F(Aplica, LinksCombineByTheirPriorities)
{
    // Field 0 holds the record's number; records 0..9.
    std::vector<std::string> regs;
    for (int i = 0; i < 10; i++) regs.push_back(std::to_string(i));
    BDXP *b = Taula("n.dbf", {{"N", 'N', 1}}, regs);
    ASSERT_NE(b, nullptr);
    struct Cas {
        std::vector<Cond> conds;
        std::vector<uint8_t> nexes;
        std::vector<uint16_t> prior;
        std::vector<int32_t> esperat;
    } casos[] = {
        // c0 AND c1 OR c2: priorities 2, 1 give c0 AND (c1 OR c2); 1, 2 give (c0 AND c1) OR c2.
        {{{0, LT, "5"}, {0, EQ, "2"}, {0, EQ, "7"}}, {NEXE_AND, NEXE_OR}, {1, 0}, {2}},
        {{{0, LT, "5"}, {0, EQ, "2"}, {0, EQ, "7"}}, {NEXE_AND, NEXE_OR}, {0, 1}, {2, 7}},
        {{{0, INTERVAL, "3,5"}, {0, INTERVAL, "5,7"}}, {NEXE_AND}, {0}, {5}},
        {{{0, INTERVAL, "3,5"}, {0, INTERVAL, "5,7"}}, {NEXE_OR}, {0}, {3, 4, 5, 6, 7}},
        {{{0, GT, "9"}, {0, EQ, "4"}}, {NEXE_AND}, {0}, {}},
        {{{0, EQ, "4"}, {0, GT, "9"}}, {NEXE_AND}, {0}, {}},
        {{{0, GT_EQ, "8"}, {0, LT, "1"}, {0, EQ, "5"}, {0, EQ, "8"}}, {NEXE_OR, NEXE_AND, NEXE_OR}, {2, 0, 1}, {8, 9}},
        {{{0, NO_EQ, "3"}}, {}, {}, {0, 1, 2, 4, 5, 6, 7, 8, 9}},
    };
    for (const Cas &c : casos)
        for (bool amb_nombre : {true, false}) {
            SELECCIO_REGISTRES *s = Crea(c.conds, c.nexes, c.prior);
            Resultat r = Aplica_(b, nullptr, s, amb_nombre);
            EXPECT_EQ(r.codi, 0);
            EXPECT_EQ(r.registres, c.esperat);
            Allibera(s);
        }
    AlliberaBDXP(b);
}

TEST_F(Aplica, CountOfSelectedRecords)
{
    BDXP *b = Taula("f.dbf", {{"F1", 'N', 2}, {"F2", 'N', 2}}, {" 1 1", " 2 2", " 3 1", " 1 2"});
    ASSERT_NE(b, nullptr);
    struct Cas {
        std::vector<Cond> conds;
        std::vector<uint8_t> nexes;
        uint32_t seleccionats;
        size_t registres;
    } casos[] = {
        {{{0, EQ, "1"}, {0, EQ, "2"}}, {NEXE_OR}, 3, 3},  // each accepting test counts
        {{{0, EQ, "1"}, {0, EQ, "1"}}, {NEXE_OR}, 2, 2},  // equal values: the distinct records
        {{{0, EQ, "1"}, {1, EQ, "2"}}, {NEXE_OR}, 3, 3},  // two fields
        {{{0, EQ, "1"}, {0, LT, "3"}}, {NEXE_OR}, 3, 3},  // not all EQ
        {{{0, EQ, "1"}, {0, EQ, "2"}}, {NEXE_AND}, 0, 0},
        {{{0, EQ, "1"}}, {}, 2, 2},
    };
    for (const Cas &c : casos) {
        SELECCIO_REGISTRES *s = Crea(c.conds, c.nexes);
        Resultat r = Aplica_(b, nullptr, s);
        EXPECT_EQ(r.codi, 0);
        EXPECT_EQ(r.seleccionats, c.seleccionats);
        EXPECT_EQ(r.registres.size(), c.registres);
        EXPECT_EQ(s->actiu, c.registres ? 1 : 0);
        Allibera(s);
    }
    // Without asking for the number the active flag is left alone.
    SELECCIO_REGISTRES *s = Crea({{0, EQ, "9"}});
    s->actiu = 1;
    uint32_t n;
    int32_t *regs;
    EXPECT_EQ(AplicaSeleccioRegistres(b, nullptr, s, nullptr, &n, &regs), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(regs, nullptr);
    EXPECT_EQ(s->actiu, 1);
    Allibera(s);
    AlliberaBDXP(b);
}

// Values are left by the evaluation as the testers saw them.
TEST_F(Aplica, ValuesAreTrimmedAndEmptiedInPlace)
{
    BDXP *b = Taula("v.dbf", {{"NOM", 'C', 4}, {"POB", 'N', 3}, {"DATA", 'D', 8}}, {"ab    1        ", "ab      19950305"});
    ASSERT_NE(b, nullptr);
    SELECCIO_REGISTRES *s = Crea({{0, EQ, "ab  "}, {1, EQ, "   "}, {2, EQ, "  "}}, {NEXE_AND, NEXE_AND});
    Resultat r = Aplica_(b, nullptr, s);
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.registres, std::vector<int32_t>{});
    EXPECT_STREQ(s->condicio[0].valor, "ab");
    EXPECT_STREQ(s->condicio[1].valor, "");
    EXPECT_STREQ(s->condicio[2].valor, "");
    Allibera(s);
    // A single condition keeps table order; blank cells match a blank value.
    s = Crea({{1, EQ, ""}});
    r = Aplica_(b, nullptr, s);
    EXPECT_EQ(r.registres, std::vector<int32_t>{1});
    Allibera(s);
    AlliberaBDXP(b);
}

TEST_F(Aplica, RefusedSelectionsAndOperators)
{
    BDXP *b = Taula("e.dbf", {{"NOM", 'C', 4}, {"POB", 'N', 3}}, {"ab    1", "cd    2"});
    ASSERT_NE(b, nullptr);
    BD_TAULA bd;
    InicialitzaBD(&bd, BD_DBF, LlegeixCapcaleraBDXP(W(dir + "/e.dbf").c_str(), 0), 0);
    struct Cas {
        std::vector<Cond> conds;
        std::vector<uint8_t> nexes;
        std::vector<uint16_t> prior;
        const char *caixa;
    } casos[] = {
        {{{0, EQ, "a"}, {0, EQ, "b"}, {0, EQ, "c"}}, {NEXE_AND, NEXE_OR}, {0, 0},
         "Priority index 1 appears more than once in different logical operators.\nPriority indices have to be "
         "correlative starting from 1."},
        {{{0, EQ, "a"}, {0, EQ, "b"}, {0, EQ, "c"}}, {NEXE_AND, NEXE_OR}, {0, 2},
         "Priority index 2 has not been assigned to any logical operator."},
        // A substring of a number is refused with an error, and the program goes on.
        {{{1, EQ_SUBCADENA, "1"}}, {}, {}, "EQ_SUBCADENA (POB)"},
        {{{1, NO_EQ_SUBCADENA, "1"}}, {}, {}, "NO_EQ_SUBCADENA (POB)"},
        {{{1, EQ_SUBCADENA_MAJUSCULES, "1"}}, {}, {}, "9 (POB)"},
        {{{0, EQ_LLISTA, "1"}}, {}, {}, "13 (NOM)"},
        {{{0, EQ, "a"}, {0, EQ, "b"}}, {7}, {0}, "Unexpected error in line"},
    };
    for (const Cas &c : casos) {
        for (int manera = 0; manera < 3; manera++) {
            bool per_handle = manera == 2;
            tvtest::ResetUser();
            SELECCIO_REGISTRES *s = Crea(c.conds, c.nexes, c.prior);
            Resultat r = per_handle ? Aplica_(nullptr, &bd, s) : Aplica_(b, nullptr, s, manera == 0);
            EXPECT_EQ(r.codi, 1) << c.caixa;
            EXPECT_TRUE(r.registres.empty());
            EXPECT_TRUE(AlgunaCaixaConte(c.caixa)) << DarreraCaixa();
            Allibera(s);
        }
    }
    // Both tables or neither; a named condition over a descriptor.
    SELECCIO_REGISTRES *s = Crea({{0, EQ, "ab"}});
    tvtest::ResetUser();
    EXPECT_EQ(Aplica_(b, &bd, s).codi, 1);
    EXPECT_TRUE(AlgunaCaixaConte("line 111, application '\\INCLUDE\\dbf/fdbf_inc'")) << DarreraCaixa();
    EXPECT_EQ(Aplica_(nullptr, nullptr, s).codi, 1);
    s->condicio[0].taula = s->condicio[0].camp = CONDICIO_PER_NOM;
    tvtest::ResetUser();
    EXPECT_EQ(Aplica_(b, nullptr, s).codi, 1);
    EXPECT_TRUE(AlgunaCaixaConte("REL1")) << DarreraCaixa();
    Allibera(s);
    // An empty selection selects nothing and fails nothing.
    s = Crea({});
    Resultat r = Aplica_(b, nullptr, s);
    EXPECT_EQ(r.codi, 0);
    EXPECT_TRUE(r.registres.empty());
    Allibera(s);
    AlliberaBD(&bd);
    AlliberaBDXP(b);
}

// A condition on a field of an associated file (the old REL1 link) reads the related record of each record
// through its key; records without one are skipped, whatever the operator.
// A table that holds fewer records than its header says: the evaluation fails with an error, whichever
// way it reads the table, and returns nothing.
TEST_F(Aplica, TruncatedTables)
{
    std::string dbf = FesDBF({{"NOM", 'C', 4}, {"POB", 'N', 3}}, {"ab    1", "cd    2", "ef    3"});
    tvtest::WriteFile(dir + "/t.dbf", dbf.substr(0, dbf.size() - 5));
    BDXP *b = LlegeixCapcaleraBDXP(W(dir + "/t.dbf").c_str(), 0);
    ASSERT_NE(b, nullptr);
    BD_TAULA bd;
    InicialitzaBD(&bd, BD_DBF, LlegeixCapcaleraBDXP(W(dir + "/t.dbf").c_str(), 0), 0);
    for (int manera = 0; manera < 3; manera++) {
        SELECCIO_REGISTRES *s = Crea({{1, GT, "0"}, {0, NO_EQ, "x"}}, {NEXE_AND});
        tvtest::ResetUser();
        Resultat r = manera == 2 ? Aplica_(nullptr, &bd, s) : Aplica_(b, nullptr, s, manera == 0);
        EXPECT_EQ(r.codi, 1) << manera;
        EXPECT_TRUE(r.registres.empty());
        EXPECT_FALSE(tvtest::User().boxes.empty()) << manera;
        EXPECT_FALSE(EsFitxerBDXPObert(b));
        Allibera(s);
    }
    AlliberaBD(&bd);
    AlliberaBDXP(b);

    // A table without records selects nothing, and fails nothing.
    tvtest::WriteFile(dir + "/buida.dbf", FesDBF({{"NOM", 'C', 4}, {"POB", 'N', 3}}, {}));
    b = LlegeixCapcaleraBDXP(W(dir + "/buida.dbf").c_str(), 0);
    ASSERT_NE(b, nullptr);
    InicialitzaBD(&bd, BD_DBF, LlegeixCapcaleraBDXP(W(dir + "/buida.dbf").c_str(), 0), 0);
    for (int manera = 0; manera < 3; manera++) {
        SELECCIO_REGISTRES *s = Crea({{1, GT, "0"}, {0, NO_EQ, "x"}}, {NEXE_OR});
        Resultat r = manera == 2 ? Aplica_(nullptr, &bd, s) : Aplica_(b, nullptr, s, manera == 0);
        EXPECT_EQ(r.codi, 0) << manera << DarreraCaixa();
        EXPECT_TRUE(r.registres.empty());
        Allibera(s);
    }
    AlliberaBD(&bd);
    AlliberaBDXP(b);
}

TEST_F(Aplica, FieldsOfAnAssociatedFile)
{
    tvtest::WriteFile(dir + "/codis.dbf", FesDBF({{"CODI", 'C', 3}, {"DESC", 'C', 8}},
                                                 {"002Bosc    ", "001Conreu  ", "003Aigua   "}));
    tvtest::WriteFile(dir + "/usos.dbf", FesDBF({{"ID", 'N', 3}, {"CODI", 'C', 3}}, {"  1001", "  2003", "  3009", "  4002", "  5001"}));
    tvtest::WriteFile(dir + "/usos.rel", "[PRINCIPAL]\n\nID=Id\nCODI=Codi\n"
                                         "[ASSOCIAT]\nNomFitxer=codis.dbf\nAssociatRel=CODI\nPrincipalRel=CODI\nDESC=Descripcio\n");
    BDXP *b = LlegeixBDXPAmbREL(W(dir + "/usos.dbf").c_str());
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(LlegeixEnllacosREL1(b), 0);
    ASSERT_EQ(b->Camp[1].visible, CAMP_AMB_FITXER_ASSOCIAT);
    int32_t desc = CercaIndexCamp(b, 1, "DESC");
    ASSERT_GE(desc, 0);
    struct Cas {
        uint8_t op;
        const char *valor;
        std::vector<int32_t> esperat;
    } casos[] = {
        {EQ, "Conreu", {0, 4}},
        {NO_EQ, "Conreu", {1, 3}}, // record 2 has no related record
        {GT_EQ, "Bosc", {0, 3, 4}},
        {EQ_SUBCADENA, "o", {0, 3, 4}},
    };
    for (const Cas &c : casos)
        for (bool amb_nombre : {true, false}) {
            SELECCIO_REGISTRES *s = Crea({{desc, c.op, c.valor}});
            s->condicio[0].taula = 1;
            Resultat r = Aplica_(b, nullptr, s, amb_nombre);
            EXPECT_EQ(r.codi, 0) << DarreraCaixa();
            EXPECT_EQ(r.registres, c.esperat) << c.valor;
            Allibera(s);
        }
    // With a main-table condition: the files are closed between conditions.
    SELECCIO_REGISTRES *s = Crea({{desc, EQ, "Conreu"}, {0, GT, "1"}}, {NEXE_AND});
    s->condicio[0].taula = 1;
    for (bool amb_nombre : {true, false}) {
        Resultat r = Aplica_(b, nullptr, s, amb_nombre);
        EXPECT_EQ(r.registres, std::vector<int32_t>{4});
        EXPECT_FALSE(EsFitxerBDXPObert(b));
    }
    Allibera(s);
    TancaIAlliberaBDXP(b);
}

// Over a table handle a field may lie in a linked table: each main record is tested on the values its key
// reaches there.
TEST_F(Aplica, FieldsOfLinkedTables)
{
    tvtest::WriteFile(dir + "/comarques.dbf", FesDBF({{"CODI", 'N', 2}, {"NOM", 'C', 8}, {"SUP", 'N', 5}},
                                                     {" 3Osona   1260", " 1Garraf   185", " 2Selva    995"}));
    tvtest::WriteFile(dir + "/municipis.dbf", FesDBF({{"ID", 'N', 2}, {"COM", 'N', 4}},
                                                     {" 1   1", " 2 2.0", " 3   9", " 4    ", " 5   3", " 6   1"}));
    BD_TAULA bd;
    InicialitzaBD(&bd, BD_DBF, LlegeixCapcaleraBDXP(W(dir + "/municipis.dbf").c_str(), 0), 0);
    BD_TAULA t;
    InicialitzaBD(&t, BD_DBF, LlegeixCapcaleraBDXP(W(dir + "/comarques.dbf").c_str(), 0), RELACIO_N_1_DICC);
    ASSERT_EQ(AfegeixTaulaAssociadaCamp(&t, 0, &DonaBDXPDeBD(&bd)->Camp[1], nullptr, nullptr), 0);
    struct Cas {
        int camp;
        uint8_t op;
        const char *valor;
        std::vector<int32_t> esperat;
    } casos[] = {
        {1, EQ, "Garraf", {0, 5}},
        {1, NO_EQ, "Garraf", {1, 4}}, // no linked record: not tested
        {2, GT, "900", {1, 4}},       // 2.0 reaches the key 2
        {1, INTERVAL, "G,P", {0, 4, 5}},
    };
    for (const Cas &c : casos) {
        SELECCIO_REGISTRES *s = Crea({{c.camp, c.op, c.valor}});
        AlliberaAccesACampBD4(&s->condicio[0].acces);
        s->condicio[0].taula = s->condicio[0].camp = CONDICIO_PER_NOM;
        s->condicio[0].acces.pas = (PAS_ACCES_CAMP_BD4 *)malloc(2 * sizeof(PAS_ACCES_CAMP_BD4));
        s->condicio[0].acces.n_passos = 2;
        s->condicio[0].acces.pas[0] = {1, 0};
        s->condicio[0].acces.pas[1] = {(uint32_t)c.camp, -1};
        Resultat r = Aplica_(nullptr, &bd, s);
        EXPECT_EQ(r.codi, 0) << DarreraCaixa();
        EXPECT_EQ(r.registres, c.esperat) << c.valor;
        Allibera(s);
    }
    AlliberaBD(&bd);
}

TEST_F(Aplica, GraphicIdentifiersOfTheSelection)
{
    tvtest::WriteFile(dir + "/ids.dbf", FesDBF({{"ID_GRAFIC", 'N', 3}, {"V", 'N', 2}},
                                               {"  1 1", "  1 1", "  2 1", " -1 1", "  9 1", "  3 1", "  4 2"}));
    tvtest::WriteFile(dir + "/ids.rel", "[PRINCIPAL]\n\nID_GRAFIC=Id\nIdGrafic=ID_GRAFIC\nV=Valor\n");
    SELECCIO_REGISTRES *s = Crea({{1, EQ, "1"}});
    uint32_t n = 9;
    int32_t *ids = nullptr;
    // The layer's data file names the table; its extension is replaced by ".dbf".
    ASSERT_EQ(SeleccionaRegistresDeFitxer(W(dir + "/ids.pnt").c_str(), 5, s, &n, &ids), 0) << DarreraCaixa();
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 2);
    free(ids);

    // Nothing selected.
    Allibera(s);
    s = Crea({{1, EQ, "7"}});
    tvtest::ResetUser();
    EXPECT_EQ(SeleccionaRegistresDeFitxer(W(dir + "/ids.pnt").c_str(), 5, s, &n, &ids), 1);
    EXPECT_TRUE(AlgunaCaixaConte("Cannot generate any clip frame from the file")) << DarreraCaixa();
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(ids, nullptr);
    Allibera(s);

    // A selection that names its fields is applied through the table's handle.
    s = Crea({{1, EQ, "1"}});
    AlliberaAccesACampBD4(&s->condicio[0].acces);
    s->condicio[0].taula = s->condicio[0].camp = CONDICIO_PER_NOM;
    s->condicio[0].NomCamp = strdup("v");
    tvtest::ResetUser();
    ASSERT_EQ(SeleccionaRegistresDeFitxer(W(dir + "/ids.dbf").c_str(), 5, s, &n, &ids), 0) << DarreraCaixa();
    EXPECT_EQ(std::vector<int32_t>(ids, ids + n), (std::vector<int32_t>{1, 2}));
    free(ids);
    free(s->condicio[0].NomCamp);
    s->condicio[0].NomCamp = strdup("CAP");
    AlliberaAccesACampBD4(&s->condicio[0].acces);
    tvtest::ResetUser();
    EXPECT_EQ(SeleccionaRegistresDeFitxer(W(dir + "/ids.dbf").c_str(), 5, s, &n, &ids), 1);
    EXPECT_TRUE(AlgunaCaixaConte("Wrong access to field (CAP)")) << DarreraCaixa();
    Allibera(s);

    // A table whose records cannot be read: the failure is the call's.
    BDXP *b = LlegeixCapcaleraBDXP(W(dir + "/ids.dbf").c_str(), 0);
    ASSERT_NE(b, nullptr);
    b->IdGrafic = 0;
    int32_t registres[] = {0, 40};
    tvtest::ResetUser();
    EXPECT_EQ(DonaIdGraficsSeleccio(&n, &ids, b, 100, 2, registres), 1);
    EXPECT_TRUE(AlgunaCaixaConte("Error reading")) << DarreraCaixa();
    EXPECT_EQ(ids, nullptr);
    // Records 0..n-1 without a list; the relational field's twin.
    EXPECT_EQ(DonaIdGraficsSeleccio(&n, &ids, b, 100, 7, nullptr), 0);
    EXPECT_EQ(std::vector<int32_t>(ids, ids + n), (std::vector<int32_t>{1, 2, 9, 3, 4}));
    free(ids);
    EXPECT_EQ(DonaValorsCampRelacionalSeleccio(&n, &ids, b, 100, 7, nullptr), 0); // no relational field
    EXPECT_EQ(n, 0u);
    b->CampRelacional = 1;
    EXPECT_EQ(DonaValorsCampRelacionalSeleccio(&n, &ids, b, 100, 7, nullptr), 0);
    EXPECT_EQ(std::vector<int32_t>(ids, ids + n), (std::vector<int32_t>{1, 2}));
    free(ids);
    AlliberaBDXP(b);
}

// Numeric cells are read as strtod reads them, to the last bit: a cell is never below and always at most
// the value strtod gives for its own text.
TEST_F(Aplica, NumericCellsReadAsStrtodReadsThem)
{
    std::vector<std::string> textos = {"0", "-0", "0.1", "  12.25", "-3.50", "+7", "007", ".5", "5.", "1e3", "0x10",
                                       "123456789012345", "1234567890123456", "0.000000000000000000001",
                                       "99999999999999.99", "1.7976931348623157e308", "9007199254740993", " \t5",
                                       "4.35", "0.3", "2.675", "1.0000000000000002", "inf", "-nan", "12abc"};
    std::mt19937 g(7);
    for (int i = 0; i < 3000; i++) {
        std::string t = std::string(g() % 3, ' ') + (g() % 2 ? "-" : "");
        int enters = 1 + g() % 12, decimals = g() % 12;
        for (int k = 0; k < enters; k++) t += (char)('0' + g() % 10);
        if (decimals) t += '.';
        for (int k = 0; k < decimals; k++) t += (char)('0' + g() % 10);
        textos.push_back(t);
    }
    FUNCIO_COMPROVA_REGISTRE lt = DonaComprovadorRegistre(LT, 1), lt_eq = DonaComprovadorRegistre(LT_EQ, 1);
    for (const std::string &t : textos) {
        AVALUACIO_CONDICIO c;
        IniciaAvaluacioCondicio(&c);
        std::vector<char> cella(t.begin(), t.end());
        cella.push_back('\0');
        c.text_cella = cella.data();
        c.valor = strtod(t.c_str(), nullptr);
        if (std::isnan(c.valor)) continue;
        ASSERT_EQ(lt(&c, 0), 0);
        ASSERT_EQ(lt_eq(&c, 1), 0);
        EXPECT_EQ(c.n, 1u) << t;
        if (c.n) {
            EXPECT_EQ(c.registres[0], 1) << t;
        }
        free(c.registres);
    }
}

TEST_F(Aplica, RecordNumbersCompareUnsigned)
{
    int32_t v[] = {5, -3, 0, 7, -1};
    qsort(v, 5, sizeof v[0], ComparaNumRegistres);
    EXPECT_EQ(std::vector<int32_t>(v, v + 5), (std::vector<int32_t>{0, 5, 7, -3, -1}));
}

} // namespace
