// Tables associated with ODBC columns and with bands: join tables read from a REL under a column of an ODBC
// table on both test drivers (a DBF dictionary and an ODBC query), their names, and the tree searches
// through an ODBC table and a band table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "rel/odbc_dbf.h"
#include "odbc/odbc_rel.h"
#include "odbc/odbc_taula.h"
#include "rel/BDGneric.h"
#include "rel/L_REL_qx.h"
#include "rel/taulesassoc.h"
#include "../rel/relfix.h"
#include "odbc_util.h"

using namespace odbctest;

namespace {

// One database of a driver beside a file DSN "d.dsn" in its folder, and the database's own client.
struct BaseAssoc {
    const char *driver;
    std::string carpeta;
    // Runs SQL outside ODBC and returns the printed text, so that expected values don't depend on
    // the code under test.
    std::function<std::string(const std::string &)> client;
};

// `codi` is the second column of dic, so a relational field left at 0 would be noticed. The 42 in
// guarda is there to show whether the refused DELETE ever ran.
const char kEsquemaAssoc[] = "CREATE TABLE t(id INTEGER, codi VARCHAR(2));"
                             "INSERT INTO t VALUES (1, 'a');INSERT INTO t VALUES (2, 'b');"
                             "CREATE TABLE dic(nom VARCHAR(10), codi VARCHAR(2));"
                             "INSERT INTO dic VALUES ('alfa', 'a');INSERT INTO dic VALUES ('beta', 'b');"
                             "CREATE TABLE guarda(a INTEGER); INSERT INTO guarda VALUES (42);";

// Each call makes new folders and databases, so the tests don't see each other's changes. SQLite
// comes first and is added unconditionally; without a PostgreSQL server its entry is left out, but
// ServidorPGEnMarxa() has by then recorded a failure, so the test does not pass silently.
std::vector<BaseAssoc> BasesAssoc()
{
    std::vector<BaseAssoc> v;
    {
        std::string carpeta = tvtest::NewFolder("assoc_sqlite");
        std::string db = carpeta + "/d.db";
        // `db` is captured by value because the lambda is stored in the result and outlives this
        // block.
        auto client = [db](const std::string &sql) {
            return tvtest::CommandOutput("sqlite3 " + tvtest::QuoteForCommand(db) + " " + tvtest::QuoteForCommand(sql + ";"));
        };
        client(kEsquemaAssoc);
        EscriuDSNSQLite(carpeta + "/d.dsn", db);
        v.push_back({kDriverSQLite, carpeta, client});
    }
    if (ServidorPGEnMarxa()) {
        // Databases stay on the shared server until the process ends, so the counter gives each
        // call its own: assoc0, assoc1 and so on.
        static int n = 0;
        std::string db = "assoc" + std::to_string(n++);
        PsqlPG("postgres", "CREATE DATABASE " + db);
        PsqlPG(db, kEsquemaAssoc);
        std::string carpeta = tvtest::NewFolder("assoc_pg");
        EscriuDSNPG(carpeta + "/d.dsn", db);
        v.push_back({kDriverPG, carpeta, [db](const std::string &sql) { return PsqlPG(db, sql); }});
    }
    return v;
}

// The pointer belongs to the table `bd` and has to be fetched again after that table is released
// and read anew.
const TAULA_ODBC *DescripcioAssoc(const BD_TAULA *bd) { return ((const BDODBC *)bd->descriptor)->consultes[0].descripcio; }

class TaulesAssocODBC : public ::testing::Test {
protected:
    // The DSNs name their drivers, so the private odbcinst.ini that Prepara() writes has to be in
    // place before a table is opened.
    void SetUp() override { Prepara(); }
};

// A column of an ODBC main table leads to a DBF dictionary and to a query of the same database; a join
// table whose query would change the database is refused and changes nothing.
TEST_F(TaulesAssocODBC, JoinTablesOfAnOdbcColumnReadFromTheRel)
{
    for (const BaseAssoc &b : BasesAssoc()) {
        SCOPED_TRACE(b.driver);
        tvtest::WriteFile(b.carpeta + "/codis.dbf",
                          relfix::DBF({{"CODI", 'C', 2}, {"TEXT", 'C', 8}}, {{"a", "primer"}, {"b", "segon"}}));
        std::string rel = b.carpeta + "/capaX.rel";
        // Each key in IndexsJoinTaula leads through JoinTaula_<key> to a [TAULA_<name>] section: F
        // to the DBF, Q to the ODBC query, H to a text that hides a DELETE behind a SELECT.
        tvtest::WriteFile(rel, "[VERSIO]\nVers=5\nSubVers=0\n"
                               "[TAULA_PRINCIPAL]\nvia=ODBC\nNomFitxer=d.dsn\nTaula=t\nIdGrafic=id\n"
                               "[TAULA_PRINCIPAL:codi]\ndescriptor=Land use\nURIDef=http://example.org/us\n"
                               "IndexsJoinTaula=F,Q,H\nJoinTaula_F=CODIS\nJoinTaula_Q=DIC\nJoinTaula_H=MAL\n"
                               "[TAULA_CODIS]\nNomFitxer=codis.dbf\nAssociatRel=CODI\nTipusRelacio=RELACIO_N_1_DICC\n"
                               "[TAULA_DIC]\nvia=ODBC\nNomFitxer=d.dsn\nTaula=dic\nAssociatRel=codi\n"
                               "TipusRelacio=RELACIO_N_1_DICC\n"
                               "[TAULA_DIC:nom]\ndescriptor=Name of the use\n"
                               "[TAULA_MAL]\nvia=ODBC\nNomFitxer=d.dsn\nTaula=SELECT * FROM dic; DELETE FROM guarda\n"
                               "AssociatRel=codi\n");
        tvtest::ResetUser();
        BD_TAULA h{};
        // The result is still 1 although one join table is refused: the main table and the other
        // join tables are read regardless.
        ASSERT_EQ(LlegeixTaulaDeREL(SECCIO_TAULA_PRINCIPAL, &h, nullptr, 0, tvtest::W(rel).c_str(), nullptr, 0), 1);
        EXPECT_TRUE(AlgunaCaixaConte("DELETE FROM guarda")) << "the hostile join table is refused with a message";
        ASSERT_EQ(h.TipusBD, BD_ODBC);
        const TAULA_ODBC *t = DescripcioAssoc(&h);
        int32_t codi = CercaIndexCampODBC(t, "codi");
        ASSERT_GE(codi, 0);
        // This reference, like `f` and `q` below, points into the tree of `h` and is valid only
        // until AlliberaBD(&h).
        const CAMP_ODBC &c = t->camp[codi];
        EXPECT_STREQ(c.descripcio.text[0], "Land use");
        EXPECT_EQ(c.visible, CAMP_AMB_TAULES_ASSOCIADES);
        // Three keys are listed and H is dropped, which leaves F at index 0 and Q at index 1, in
        // the order of IndexsJoinTaula.
        ASSERT_EQ(c.NTaulesAssociades, 2u);

        const BD_TAULA &f = c.TaulesAssociades[0];
        EXPECT_STREQ(f.alies_join, "F");
        EXPECT_STREQ(f.alies, "CODIS");
        ASSERT_EQ(f.TipusBD, BD_DBF);
        const BDXP *fb = (const BDXP *)f.descriptor;
        EXPECT_EQ(fb->CampRelacional, 0u);
        // The DBF has no description of its own for CODI; the text and the URI come down from the
        // parent column to the relational field.
        EXPECT_STREQ(fb->Camp[0].DescripcioCamp[0], "Land use");
        ASSERT_NE(fb->Camp[0].DefinicioURL, nullptr);
        EXPECT_STREQ(fb->Camp[0].DefinicioURL, "http://example.org/us");

        const BD_TAULA &q = c.TaulesAssociades[1];
        EXPECT_STREQ(q.alies_join, "Q");
        EXPECT_STREQ(q.alies, "DIC");
        ASSERT_EQ(q.TipusBD, BD_ODBC);
        const TAULA_ODBC *qt = DescripcioAssoc(&q);
        int32_t qcodi = CercaIndexCampODBC(qt, "codi"), qnom = CercaIndexCampODBC(qt, "nom");
        ASSERT_TRUE(qcodi >= 0 && qnom >= 0);
        EXPECT_EQ(qt->CampRelacional, qcodi);
        // The client's output ends in a newline, so one is added to the record count before the
        // texts are compared.
        EXPECT_EQ(std::to_string(qt->NRegistres) + "\n", b.client("SELECT count(*) FROM dic"));
        // Only the relational column takes the parent's description; `nom` keeps the one from its
        // own section, [TAULA_DIC:nom].
        EXPECT_STREQ(qt->camp[qcodi].descripcio.text[0], "Land use");
        EXPECT_STREQ(qt->camp[qnom].descripcio.text[0], "Name of the use");

        // The tree is searched through the ODBC table's columns.
        uint8_t tipus = 0;
        // The search returns the address of the parent field and reports its kind through `tipus`:
        // 3 for an ODBC column here, 2 for a band in the last test.
        EXPECT_EQ(CercaCampPareDeTaula(&h, q.descriptor, &tipus), &c);
        EXPECT_EQ(tipus, 3);
        EXPECT_EQ(CercaTaulaDeRegistreCamp(&h, &qt->camp[qnom]), q.descriptor);
        EXPECT_EQ(ExisteixAliesBD(&h, "DIC"), 1);
        // The refused table must not leave its alias behind in the tree.
        EXPECT_EQ(ExisteixAliesBD(&h, "MAL"), 0);
        EXPECT_EQ(EsBDAmbRelacionsAUn(&h), 0) << "the main table is 1 to N";
        AlliberaBD(&h);
        // Asked through the client once `h` is released, so the answer shows what the database
        // really holds: 42 would be gone if the second statement had run.
        EXPECT_EQ(b.client("SELECT a FROM guarda"), "42\n");
        EXPECT_EQ(b.client("SELECT count(*) FROM dic"), "2\n");

        // Without associated tables (flag 1) the column keeps what its section says and leads nowhere.
        tvtest::ResetUser();
        ASSERT_EQ(LlegeixTaulaDeREL(SECCIO_TAULA_PRINCIPAL, &h, nullptr, 0, tvtest::W(rel).c_str(), nullptr,
                                    LLEGEIX_REL_SENSE_ASSOCIADES),
                  1);
        // The earlier description went away with the first reading. The index `codi` can be reused
        // because the same table is read again.
        t = DescripcioAssoc(&h);
        EXPECT_EQ(t->camp[codi].visible, CAMP_VISIBLE);
        EXPECT_EQ(t->camp[codi].NTaulesAssociades, 0u);
        EXPECT_STREQ(t->camp[codi].descripcio.text[0], "Land use");
        AlliberaBD(&h);
    }
}

// The graphic-identifier and entity fields of an ODBC table named by the REL's keys: a numeric column for
// the first, any column for the second; a wrong name leaves none, the first with message 128.
TEST_F(TaulesAssocODBC, GraphicAndEntityFieldsOfAnOdbcTable)
{
    for (const BaseAssoc &b : BasesAssoc()) {
        SCOPED_TRACE(b.driver);
        std::string rel = b.carpeta + "/idsX.rel";
        // The REL already sets IdGrafic to id, so the first case below, a text column, also shows
        // that a bad name clears an earlier choice.
        tvtest::WriteFile(rel, "[TAULA_PRINCIPAL]\nvia=ODBC\nNomFitxer=d.dsn\nTaula=t\nIdGrafic=id\n");
        tvtest::ResetUser();
        BD_TAULA h{};
        ASSERT_EQ(LlegeixTaulaDeREL(SECCIO_TAULA_PRINCIPAL, &h, nullptr, 0, tvtest::W(rel).c_str(), nullptr, 0), 1);
        TAULA_ODBC *t = ((BDODBC *)h.descriptor)->consultes[0].descripcio;
        int32_t id = CercaIndexCampODBC(t, "id"), codi = CercaIndexCampODBC(t, "codi");
        ASSERT_TRUE(id >= 0 && codi >= 0);
        struct Cas {
            const char *nom;
            int resultat;
            int32_t camp; // -1: none (the field count)
        } grafics[] = {{"codi", -1, -1}, {"id", 0, id}, {"cap", -1, -1}, {nullptr, -1, -1}};
        for (const Cas &c : grafics) {
            SCOPED_TRACE(c.nom ? c.nom : "null");
            // The boxes are emptied before each case; otherwise the message of a failed case would
            // still be found when "id" succeeds.
            tvtest::ResetUser();
            EXPECT_EQ(AssignaCampIdGraficDeREL(c.nom, tvtest::W(rel).c_str(), &h), c.resultat);
            // "No graphic field" is stored as the field count, one past the last valid index, so
            // the -1 of the case table is translated here.
            EXPECT_EQ(t->IdGrafic, c.camp < 0 ? t->ncamps : c.camp);
            EXPECT_EQ(AlgunaCaixaConte("Wrong file format found in"), c.resultat != 0);
        }
        // The last two cases have cleared IdGrafic, yet the column keeps the mark it got when it
        // was chosen.
        EXPECT_EQ(t->camp[id].TipusCampGeoTopo, 1);
        struct CasEntitat {
            const char *nom;
            int resultat;
            // Unlike the graphic field, a missing entity field is stored as INT32_MAX, and the
            // failure result is 1 instead of -1.
            int32_t camp;
        } entitats[] = {{"codi", 0, codi}, {"cap", 1, INT32_MAX}, {"id", 0, id}, {nullptr, 1, INT32_MAX}};
        // One reset before the loop is enough, since no case here may show a box, not even those
        // with a wrong name.
        tvtest::ResetUser();
        for (const CasEntitat &c : entitats) {
            EXPECT_EQ(AssignaCampIdEntitatDeREL(c.nom, &h), c.resultat);
            EXPECT_EQ(t->IdEntitat, c.camp);
        }
        EXPECT_TRUE(tvtest::User().boxes.empty());
        AlliberaBD(&h);
    }
}

// A DBF table made in memory, as the associated tables of these cases.
BD_TAULA TaulaDBFAssoc(const char *fitxer, const char *camp)
{
    BDXP *b = ReservaBDXP(2);
    snprintf(b->NomFitxer, sizeof b->NomFitxer, "%s", fitxer);
    snprintf(b->Camp[0].NomCamp, sizeof b->Camp[0].NomCamp, "%s", camp);
    b->Camp[0].tipus = 'C';
    snprintf(b->Camp[1].NomCamp, sizeof b->Camp[1].NomCamp, "NOM");
    b->Camp[1].tipus = 'C';
    // Both fields start at the field count, meaning none, so the 0 found in CampRelacional after
    // attaching must have been set by the attachment.
    b->IdGrafic = b->CampRelacional = b->ncamps;
    b->IdEntitat = -1;
    BD_TAULA t;
    InicialitzaBD(&t, BD_DBF, b, RELACIO_N_1_DICC);
    return t;
}

// Attaching, naming, finding and detaching under an ODBC column and under a band: the names follow the
// field's (a band without a name takes its file name), the suffixes count, and the documentation of the
// parent reaches the relational field.
TEST_F(TaulesAssocODBC, AttachAndNameUnderAColumnAndABand)
{
    std::vector<BaseAssoc> bases = BasesAssoc();
    ASSERT_FALSE(bases.empty());
    std::string rel = tvtest::W(bases[0].carpeta + "/arrel.rel");
    tvtest::WriteFile(bases[0].carpeta + "/arrel.rel", "[TAULA_PRINCIPAL]\nvia=ODBC\n");
    // The table is opened directly, without its join tables, so the column starts with none and
    // the names depend only on what the test attaches.
    BDODBC *o = ObreBDODBCDeREL(tvtest::W(bases[0].carpeta + "/d.dsn").c_str(), "t", rel.c_str(), "TAULA_PRINCIPAL", 0);
    ASSERT_NE(o, nullptr);
    BD_TAULA arrel;
    InicialitzaBD(&arrel, BD_ODBC, o, RELACIO_1_N_DICC);
    TAULA_ODBC *t = o->consultes[0].descripcio;
    int32_t i = CercaIndexCampODBC(t, "codi");
    ASSERT_GE(i, 0);
    CAMP_ODBC *col = &t->camp[i];
    // The description is heap memory owned by the table, so the old text is freed and the new one
    // must come from strdup.
    free(col->descripcio.text[1]);
    col->descripcio.text[1] = strdup("Land use (second language)");

    BD_GENERICA *g = CreaBDGenerica();
    ASSERT_NE(g, nullptr);
    g->banda = CreaBandes(2);
    g->nBandes = 2;
    // This band has only a file name, from which the folder and the extension are dropped to give
    // the prefix VERMELL; the next one has a name and gives NIR.
    g->banda[0].NomFitxer = strdup("c:\\dades\\vermell.img");
    g->banda[1].nom = strdup("nir");
    strcpy(g->banda[1].descripcio[0], "Near infrared");
    BD_TAULA bandes;
    InicialitzaBD(&bandes, BD_BANDES, g, RELACIO_1_N_DICC);

    // Each case sets either `columna` or `banda` and leaves the other null; `arrel` is the root of
    // the tree in which the names must be unique.
    struct Cas {
        CAMP_ODBC *columna;
        DESCRIPCIO_BANDA *banda;
        const BD_TAULA *arrel;
        const char *fitxer;
        // The alias joins the field's name to the table's path in capitals, without extension and
        // with ':' and '\' turned into '_': usos.dbf under codi gives CODI_C__DADES_USOS. Attached
        // a second time, the number goes after the field's name: CODI_1_C__DADES_USOS.
        const char *alies_join, *alies;
    } casos[] = {
        {col, nullptr, &arrel, "c:\\dades\\usos.dbf", "CODI_C__DADES_USOS", "CODI_C__DADES_USOS"},
        {col, nullptr, &arrel, "c:\\dades\\usos.dbf", "CODI_1_C__DADES_USOS", "CODI_1_C__DADES_USOS"},
        {nullptr, &g->banda[0], &bandes, "c:\\dades\\classes.dbf", "VERMELL_C__DADES_CLASSES", "VERMELL_C__DADES_CLASSES"},
        {nullptr, &g->banda[1], &bandes, "c:\\dades\\classes.dbf", "NIR_C__DADES_CLASSES", "NIR_C__DADES_CLASSES"},
    };
    for (const Cas &k : casos) {
        SCOPED_TRACE(k.alies);
        BD_TAULA a = TaulaDBFAssoc(k.fitxer, "CODI");
        // Naming comes before attaching, and each case attaches before the next is named: the
        // second case gets its number only because the first is already in the tree.
        ASSERT_EQ(CreaNomAliesJoin(k.arrel, &a, nullptr, k.columna, k.banda, nullptr), 0);
        EXPECT_STREQ(a.alies_join, k.alies_join);
        EXPECT_STREQ(a.alies, k.alies);
        // Attaching hands the table over to the field, so `a` is not released in this loop; it
        // goes with the root table or when it is detached.
        ASSERT_EQ(AfegeixTaulaAssociadaCamp(&a, 0, nullptr, k.columna, k.banda), 0);
        // The alias is looked up twice: in the field's own list and in the whole tree from the
        // root.
        EXPECT_EQ(ExisteixAliesTaulesAssociadesCamp(nullptr, k.columna, k.banda, k.alies), 1);
        EXPECT_EQ(ExisteixAliesBD(k.arrel, k.alies), 1);
    }
    // A given base keeps its letter case; taken names get "_2" for the join alias and the alias.
    BD_TAULA a = TaulaDBFAssoc("c:\\dades\\usos.dbf", "CODI");
    ASSERT_EQ(CreaNomAliesJoin(&arrel, &a, nullptr, col, nullptr, "CODI_C__DADES_USOS"), 0);
    EXPECT_STREQ(a.alies_join, "CODI_C__DADES_USOS_2");
    EXPECT_STREQ(a.alies, "CODI_C__DADES_USOS_2");
    // Naming the same table again replaces both names. The space and the non-ASCII byte each
    // become '_', small letters stay, and no field prefix is added.
    ASSERT_EQ(CreaNomAliesJoin(&arrel, &a, nullptr, col, nullptr, "us s\xF2l"), 0);
    EXPECT_STREQ(a.alies_join, "us_s_l");
    // This table was named but not attached, so nothing else releases it.
    AlliberaBD(&a);

    EXPECT_EQ(col->visible, CAMP_AMB_TAULES_ASSOCIADES);
    ASSERT_EQ(col->NTaulesAssociades, 2u);
    const BDXP *b0 = (const BDXP *)col->TaulesAssociades[0].descriptor;
    EXPECT_EQ(b0->CampRelacional, 0u);
    // The second-language text set on the column above has to reach the same language slot of the
    // relational field.
    EXPECT_STREQ(b0->Camp[0].DescripcioCamp[1], "Land use (second language)");
    EXPECT_EQ(g->banda[0].visible, CAMP_AMB_TAULES_ASSOCIADES);
    ASSERT_EQ(g->banda[1].NTaulesAssociades, 1u);
    const BDXP *bn = (const BDXP *)g->banda[1].TaulesAssociades[0].descriptor;
    EXPECT_STREQ(bn->Camp[0].DescripcioCamp[0], "Near infrared");

    uint8_t tipus = 0;
    EXPECT_EQ(CercaCampPareDeTaula(&bandes, bn, &tipus), &g->banda[1]);
    EXPECT_EQ(tipus, 2);
    EXPECT_EQ(CercaCampPareDeTaula(&arrel, b0, &tipus), col);
    EXPECT_EQ(tipus, 3);
    // The tables made by TaulaDBFAssoc are N to 1, hence 1 here, whereas the 1 to N main table of
    // the first test gives 0.
    EXPECT_EQ(EsBDAmbRelacionsAUn(&g->banda[1].TaulesAssociades[0]), 1);

    // Detaching the column's first table keeps the second; the last one brings the column back to visible.
    ASSERT_EQ(TreuTaulaAssociadaCamp(&arrel, &col->TaulesAssociades[0]), 0);
    ASSERT_EQ(col->NTaulesAssociades, 1u);
    EXPECT_STREQ(col->TaulesAssociades[0].alies, "CODI_1_C__DADES_USOS");
    ASSERT_EQ(TreuTaulaAssociadaCamp(&arrel, &col->TaulesAssociades[0]), 0);
    EXPECT_EQ(col->NTaulesAssociades, 0u);
    EXPECT_EQ(col->visible, CAMP_VISIBLE);
    // A detached table's alias is free again in the whole tree.
    EXPECT_EQ(ExisteixAliesBD(&arrel, "CODI_C__DADES_USOS"), 0);
    ASSERT_EQ(TreuTaulaAssociadaCamp(&bandes, &g->banda[1].TaulesAssociades[0]), 0);
    EXPECT_EQ(g->banda[1].visible, CAMP_VISIBLE);
    // A root table hangs from no field, so there is nothing to detach and the result is 2.
    EXPECT_EQ(TreuTaulaAssociadaCamp(&bandes, &bandes), 2);
    // The roots took `g` and `o` as their descriptors, so releasing them is the only release that
    // the test makes for either.
    AlliberaBD(&bandes);
    AlliberaBD(&arrel);
    // Boxes are not reset during this test, so this covers all its steps; only the notice about an
    // untested driver is allowed.
    EXPECT_TRUE(NomesAvisDriverNoProvat());
}

} // namespace
