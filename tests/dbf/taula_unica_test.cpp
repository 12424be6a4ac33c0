// A single table from a table and its linked tables, read back by dbfread and compared with SQLite's LEFT
// JOIN of the same rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "compat/dialogs.h"
#include "dbf/CapcaDBF.h"
#include "metadata/f_dbf_unica.h"
#include "rel/odbc_dbf.h"
#include "dbf_util.h"
#include "general/ini.h"
#include "sqlite_util.h"

using namespace dbftest;

namespace {

std::vector<std::string> FilesTaulaUnica(const std::string &cami)
{
    return LiniesPython("import sys, dbfread\nt = dbfread.DBF(sys.argv[1], raw=True)\nprint('|'.join(t.field_names))\n"
                        "for r in t: print('|'.join(v.decode('latin-1') for v in r.values()))",
                        {cami});
}

BD_TAULA TaulaLligada(const std::string &dbf, uint32_t relacional, uint8_t relacio)
{
    BDXP *b = LlegeixBDXPAmbREL(W(dbf).c_str());
    if (b) b->CampRelacional = relacional;
    BD_TAULA t;
    InicialitzaBD(&t, BD_DBF, b, relacio);
    return t;
}

class TaulaUnica : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("taula_unica");
        // Main M(ID, CODI, NOM), A(CODI, DESC, NOM) one row at most per code, B(CODI, X) several rows per code.
        tvtest::WriteFile(dir + "/m.dbf", FesDBF({{"ID", 'N', 3}, {"CODI", 'C', 2}, {"NOM", 'C', 4}},
                                                 {"  1a nm1 ", "  2b nm2 ", "  3z nm3 ", "  4a nm4 "}));
        tvtest::WriteFile(dir + "/a.dbf", FesDBF({{"CODI", 'C', 2}, {"DESC", 'C', 5}, {"NOM", 'C', 3}},
                                                 {"a alfa na ", "b beta nb "}));
        tvtest::WriteFile(dir + "/b.dbf", FesDBF({{"CODI", 'C', 2}, {"X", 'N', 2}}, {"a  1", "b  2", "a  3"}));
        sql = "CREATE TABLE m(rid, ID, CODI, NOM); CREATE TABLE a(rid, CODI, DESC, NOM); CREATE TABLE b(rid, CODI, X);"
              "INSERT INTO m VALUES(0,'  1','a ','nm1 '),(1,'  2','b ','nm2 '),(2,'  3','z ','nm3 '),(3,'  4','a ','nm4 ');"
              "INSERT INTO a VALUES(0,'a ','alfa ','na '),(1,'b ','beta ','nb ');"
              "INSERT INTO b VALUES(0,'a ',' 1'),(1,'b ',' 2'),(2,'a ',' 3');";
    }
    void TearDown() override
    {
        AlliberaBD(&bd);
        AlliberaBD(&sortida);
        AlliberaCacheINI();
    }
    // The main table with its field CODI linked to A and then to B.
    void Enllaca()
    {
        BDXP *m = LlegeixBDXPAmbREL(W(dir + "/m.dbf").c_str());
        ASSERT_NE(m, nullptr);
        m->IdGrafic = 0;
        CAMP_BDXP &c = m->Camp[1];
        c.visible = CAMP_AMB_TAULES_ASSOCIADES;
        c.NTaulesAssociades = 2;
        c.TaulesAssociades = (BD_TAULA *)calloc(2, sizeof(BD_TAULA));
        c.TaulesAssociades[0] = TaulaLligada(dir + "/a.dbf", 0, RELACIO_N_1_DICC);
        c.TaulesAssociades[1] = TaulaLligada(dir + "/b.dbf", 0, RELACIO_1_N);
        InicialitzaBD(&bd, BD_DBF, m, RELACIO_1_1);
    }
    std::string dir, sql;
    BD_TAULA bd{}, sortida{};
};

// The fields of the linked tables follow the linking field, A's before B's, without their relational fields
// unless asked; an inserted field named like another gets a name of its own; the rows are SQLite's LEFT JOIN
// (or JOIN) of the same rows, in the main table's order, and the record map follows them back to the main
// table. The out handle's relation type follows the multiplied records, and the REL names the main table.
TEST_F(TaulaUnica, LinkedTablesJoinedAsSqliteJoinsThem)
{
    ASSERT_TRUE(HiHaDbfread());
    struct Cas {
        uint8_t opcions;
        const char *capcalera, *columnes, *unio;
    } casos[] = {
        {TAULA_UNICA_MANTE_SENSE_PARELLA, "ID|CODI|DESC|NOM2|X|NOM",
         "m.ID, m.CODI, IFNULL(a.DESC, '     '), IFNULL(a.NOM, '   '), IFNULL(b.X, '  '), m.NOM", "LEFT JOIN"},
        {0, "ID|CODI|DESC|NOM2|X|NOM", "m.ID, m.CODI, a.DESC, a.NOM, b.X, m.NOM", "JOIN"},
                // B is joined first: its key field is named before A's.
        {TAULA_UNICA_MANTE_SENSE_PARELLA | TAULA_UNICA_TOTS_ELS_CAMPS, "ID|CODI|CODI3|DESC|NOM2|CODI2|X|NOM",
         "m.ID, m.CODI, IFNULL(a.CODI, '  '), IFNULL(a.DESC, '     '), IFNULL(a.NOM, '   '), IFNULL(b.CODI, '  '), "
         "IFNULL(b.X, '  '), m.NOM",
         "LEFT JOIN"},
    };
    int n = 0;
    for (const Cas &k : casos) {
        SCOPED_TRACE(k.capcalera + std::string(" ") + k.unio);
        AlliberaBD(&bd);
        AlliberaBD(&sortida);
        Enllaca();
        std::string r = dir + "/unica" + std::to_string(n++) + ".dbf";
        uint8_t opcions = k.opcions;
        LLISTA_REGISTRES llista{};
        ASSERT_EQ(FesTaulaUnica(&bd, nullptr, 0, nullptr, &sortida, W(r).c_str(), &llista, &opcions, nullptr, 0), 0)
            << DarreraCaixa();
        std::string unio = std::string(" FROM m ") + k.unio + " a ON a.CODI = m.CODI " + k.unio +
                           " b ON b.CODI = m.CODI ORDER BY m.rid, b.rid;";
        std::vector<std::string> esperat = {k.capcalera};
        for (auto &l : FilesSqlite(sql + "SELECT " + k.columnes + unio)) esperat.push_back(l);
        EXPECT_EQ(FilesTaulaUnica(r), esperat);
        std::string mapa;
        for (uint32_t i = 0; i < llista.n; i++) mapa += std::to_string(llista.registres[i]) + "\n";
        std::string mapa_sqlite;
        for (auto &l : FilesSqlite(sql + "SELECT m.rid" + unio)) mapa_sqlite += l + "\n";
        // One entry per record of the result: a main record dropped for want of a match leaves the map too.
        EXPECT_EQ(mapa, mapa_sqlite);
        BuidaLlistaRegistres(&llista);
        free(llista.registres);
        EXPECT_EQ(sortida.TipusRelacio, RELACIO_1_N);
        EXPECT_EQ(sortida.flags & BD_TAULA_UNICA_AMB_ORIGEN, BD_TAULA_UNICA_AMB_ORIGEN);
        char *principal = DonaTaulaPrincipalREL(W(r).c_str());
        ASSERT_NE(principal, nullptr);
        EXPECT_EQ(std::string(principal), W(dir + "/m.dbf"));
        free(principal);
    }
    EXPECT_EQ(tvtest::CommandOutput("ls " + dir),
              "a.dbf\nb.dbf\nm.dbf\nunica0.dbf\nunica0.rel\nunica1.dbf\nunica1.rel\nunica2.dbf\nunica2.rel\n");
}

// With documentation, the fields of the result are described with their type and the table they came from,
// in the result's REL; without an out handle the REL gets the relation type.
TEST_F(TaulaUnica, TheResultIsDocumentedInItsREL)
{
    Enllaca();
    std::string r = dir + "/doc.dbf";
    uint8_t opcions = TAULA_UNICA_MANTE_SENSE_PARELLA | TAULA_UNICA_DOCUMENTA;
    ASSERT_EQ(FesTaulaUnica(&bd, nullptr, 0, nullptr, nullptr, W(r).c_str(), nullptr, &opcions, nullptr, 0), 0)
        << DarreraCaixa();
    std::string rel = W(dir + "/doc.rel");
    auto Valor = [&](const char *seccio, const char *clau) {
        char b[600] = "";
        LlegeixCadenaINI(seccio, clau, "", b, sizeof b, rel.c_str());
        return std::string(b);
    };
    EXPECT_EQ(Valor("TAULA_PRINCIPAL:DESC", "descriptor"), "DESC (C) (" + W(dir + "/a.dbf") + ")");
    EXPECT_EQ(Valor("TAULA_PRINCIPAL:X", "descriptor"), "X (N) (" + W(dir + "/b.dbf") + ")");
    EXPECT_EQ(Valor("TAULA_PRINCIPAL", "TaulaPrincipal"), W(dir + "/m.dbf"));
    EXPECT_EQ(Valor("TAULA_PRINCIPAL", "IdGrafic"), "ID");
    EXPECT_EQ(Valor("TAULA_PRINCIPAL", "TipusRelacio"), "RELACIO_1_N");
    EXPECT_EQ(Valor("VERSIO", "Vers"), "5");
    EXPECT_EQ(Valor("VERSIO", "VersMetaDades"), "5");
}

// Without links and without an output path nothing is written; with an output path the result is a copy of
// the main table with a REL naming it.
TEST_F(TaulaUnica, ATableWithoutLinks)
{
    ASSERT_TRUE(HiHaDbfread());
    BDXP *m = LlegeixBDXPAmbREL(W(dir + "/m.dbf").c_str());
    ASSERT_NE(m, nullptr);
    InicialitzaBD(&bd, BD_DBF, m, RELACIO_1_1);
    uint8_t opcions = 0;
    ASSERT_EQ(FesTaulaUnica(&bd, nullptr, 0, nullptr, nullptr, nullptr, nullptr, &opcions, nullptr, 0), 0);
    EXPECT_EQ(tvtest::CommandOutput("ls " + dir), "a.dbf\nb.dbf\nm.dbf\n");
    std::string r = dir + "/copia.dbf";
    ASSERT_EQ(FesTaulaUnica(&bd, nullptr, 0, nullptr, nullptr, W(r).c_str(), nullptr, &opcions, nullptr, 0), 0)
        << DarreraCaixa();
    EXPECT_EQ(FilesTaulaUnica(r), FilesTaulaUnica(dir + "/m.dbf"));
    char *principal = DonaTaulaPrincipalREL(W(r).c_str());
    ASSERT_NE(principal, nullptr);
    EXPECT_EQ(std::string(principal), W(dir + "/m.dbf"));
    free(principal);
}

// Paths of fields: only the linked tables they go through are joined and only the fields they reach stay, in
// the order of their indexes; the out order gives the caller's path of each field.
TEST_F(TaulaUnica, PathsChooseTheFieldsOfTheResult)
{
    ASSERT_TRUE(HiHaDbfread());
    PAS_ACCES_CAMP_BD4 nom[] = {{2, -1}}, x[] = {{1, 1}, {1, -1}}, id[] = {{0, -1}};
    struct Cas {
        std::vector<AccesACampBD4> camins;
        const char *capcalera, *columnes;
        std::vector<uint32_t> ordre;
    } casos[] = {
        {{{1, nom}, {1, id}}, "ID|NOM", "m.ID, m.NOM FROM m ORDER BY m.rid", {1, 0}},
        {{{1, nom}, {2, x}, {1, id}}, "ID|X|NOM",
         "m.ID, IFNULL(b.X, '  '), m.NOM FROM m LEFT JOIN b ON b.CODI = m.CODI ORDER BY m.rid, b.rid", {2, 1, 0}},
    };
    int n = 0;
    for (const Cas &k : casos) {
        SCOPED_TRACE(k.capcalera);
        AlliberaBD(&bd);
        Enllaca();
        std::string r = dir + "/cami" + std::to_string(n++) + ".dbf";
        uint8_t opcions = TAULA_UNICA_MANTE_SENSE_PARELLA;
        uint32_t *ordre = nullptr;
        ASSERT_EQ(FesTaulaUnica(&bd, k.camins.data(), (uint32_t)k.camins.size(), &ordre, nullptr, W(r).c_str(), nullptr,
                                &opcions, nullptr, 0),
                  0)
            << DarreraCaixa();
        std::vector<std::string> esperat = {k.capcalera};
        for (auto &l : FilesSqlite(sql + "SELECT " + k.columnes + ";")) esperat.push_back(l);
        EXPECT_EQ(FilesTaulaUnica(r), esperat);
        ASSERT_NE(ordre, nullptr);
        EXPECT_EQ(std::vector<uint32_t>(ordre, ordre + k.ordre.size()), k.ordre);
        free(ordre);
    }
}

// The order of access paths: field first, then linked table; a prefix comes after the longer path; equal
// paths never compare equal.
TEST(OrdreAccesTaulaUnica, PathsCompareStepByStep)
{
    PAS_ACCES_CAMP_BD4 p1[] = {{2, 0}, {1, -1}}, p2[] = {{2, 1}, {0, -1}}, p3[] = {{2, 0}}, p4[] = {{3, -1}};
    AccesACampBD4 a{2, p1}, b{2, p2}, c{1, p3}, d{1, p4};
    struct Cas {
        const AccesACampBD4 *x, *y;
        int signe;
    } casos[] = {{&a, &b, -1}, {&b, &a, 1}, {&a, &c, -1}, {&c, &a, 1}, {&a, &d, -1}, {&a, &a, 1}};
    for (const Cas &k : casos) {
        int r = ComparaOrdreAccesACampBD4(k.x, k.y);
        EXPECT_EQ(r < 0 ? -1 : r > 0 ? 1 : 0, k.signe);
        const AccesACampBD4 *px = k.x, *py = k.y;
        int q = ComparaOrdrePunterAccesACampBD4(&px, &py);
        EXPECT_EQ(q < 0 ? -1 : q > 0 ? 1 : 0, k.signe);
    }
}

// The progress dialog of a single table: a shown modeless dialog whose bar records every position set, and
// whose procedure notes a message it posted itself at its start, which only the operation dispatches.
std::vector<int> g_posicions_taula_unica;
bool g_despatxat_taula_unica = false;
WNDPROC g_barra_taula_unica = nullptr;

const compat::DialogRegistration kProgresTaulaUnica({"ProvaProgresTaulaUnica",
                                                     "Single table",
                                                     0,
                                                     0,
                                                     0,
                                                     200,
                                                     40,
                                                     {{"msctls_progress32", "", 723, 0, 7, 7, 180, 10}}});

LRESULT CALLBACK BarraTaulaUnica(HWND h, UINT missatge, WPARAM wp, LPARAM lp)
{
    if (missatge == PBM_SETPOS) g_posicions_taula_unica.push_back((int)wp);
    return CallWindowProcA(g_barra_taula_unica, h, missatge, wp, lp);
}

INT_PTR CALLBACK ProcProgresTaulaUnica(HWND dlg, UINT missatge, WPARAM wp, LPARAM)
{
    if (missatge == WM_INITDIALOG) {
        PostMessageA(dlg, WM_COMMAND, 900, 0);
        return TRUE;
    }
    if (missatge == WM_COMMAND && LOWORD(wp) == 900) {
        g_despatxat_taula_unica = true;
        return TRUE;
    }
    return FALSE;
}

// The bar starts at 0, moves by joins done x 100 / (joins to make + 1) after each join and ends at 100:
// without paths every linked table is joined (A and B: 2 joins); with paths only the tables they go through
// (B, reached by one path).
TEST_F(TaulaUnica, TheProgressDialogFollowsTheJoins)
{
    ASSERT_TRUE(HiHaDbfread());
    PAS_ACCES_CAMP_BD4 nom[] = {{2, -1}}, x[] = {{1, 1}, {1, -1}};
    struct Cas {
        std::vector<AccesACampBD4> camins;
        std::vector<int> posicions;
    } casos[] = {
        {{}, {0, 33, 66, 100}},
        {{{1, nom}, {2, x}}, {0, 50, 100}},
    };
    int n = 0;
    for (const Cas &k : casos) {
        SCOPED_TRACE(n);
        AlliberaBD(&bd);
        Enllaca();
        HWND dlg = CreateDialogParamA(nullptr, "ProvaProgresTaulaUnica", nullptr, ProcProgresTaulaUnica, 0);
        ASSERT_NE(dlg, nullptr);
        ShowWindow(dlg, SW_SHOW);
        HWND barra = GetDlgItem(dlg, 723);
        g_barra_taula_unica = (WNDPROC)SetWindowLongPtrA(barra, GWLP_WNDPROC, (LONG_PTR)BarraTaulaUnica);
        g_posicions_taula_unica.clear();
        g_despatxat_taula_unica = false;
        std::string r = dir + "/progres" + std::to_string(n++) + ".dbf";
        uint8_t opcions = TAULA_UNICA_MANTE_SENSE_PARELLA;
        EXPECT_EQ(FesTaulaUnica(&bd, k.camins.empty() ? nullptr : k.camins.data(), (uint32_t)k.camins.size(), nullptr,
                                nullptr, W(r).c_str(), nullptr, &opcions, dlg, 723),
                  0)
            << DarreraCaixa();
        EXPECT_EQ(g_posicions_taula_unica, k.posicions);
        EXPECT_EQ(SendMessageA(barra, PBM_GETPOS, 0, 0), 100);
        EXPECT_TRUE(g_despatxat_taula_unica);
        DestroyWindow(dlg);
    }
}

} // namespace
