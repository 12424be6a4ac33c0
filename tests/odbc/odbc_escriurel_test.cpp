/*
 * Checks that the description of an ODBC table survives being written to a REL file and read back.
 * The test builds a two-row SQLite table, describes it in a small handwritten REL, reads that REL,
 * saves it as a first copy, reads the copy and saves a second one, which is read in turn. Keys of
 * the first copy are compared as text, the handles of both copies with each other, and the columns
 * of the first reading with those of the last. The three handles live in the fixture, which
 * releases them after the test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rel/odbc_dbf.h"
#include "general/ini.h"
#include "odbc/odbc_c.h"
#include "odbc/odbc_taula.h"
#include "rel/L_REL_qx.h"
#include "rel/e_rel_qx.h"
#include "dbf/relcomu.h"
#include "odbc_util.h"
#include "metadata/taula_capa.h"

namespace {

using namespace odbctest;

std::string SQLiteEscriuREL(const std::string &db, const std::string &sql)
{
    // Both arguments are quoted for the shell because the SQL holds spaces, semicolons and single
    // quotes, and must reach sqlite3 as one argument.
    return tvtest::CommandOutput("sqlite3 " + tvtest::QuoteForCommand(db) + " " + tvtest::QuoteForCommand(sql));
}

// The table read from the REL's main section; 1 read.
int LlegeixPrincipalODBC(const std::string &rel, BD_TAULA *bd)
{
    return LlegeixTaulaDeREL(SECCIO_TAULA_PRINCIPAL, bd, nullptr, 0, tvtest::W(rel).c_str(), nullptr, 0);
}

// The columns of an ODBC table read from a REL on the SQLite driver, written with a full rewrite into a new
// REL and read back from it, are the same columns with the same documentation; the type keys are those of
// the ODBC standard for the columns' SQL types.
std::string CaixesEscriuRELODBC()
{
    // Joins the text of the message boxes recorded so far, one per line, so that a failed
    // assertion shows what the user would have been told.
    std::string t;
    for (auto &b : tvtest::User().boxes) t += b.text + "\n";
    return t;
}

class EscriuRELODBC : public ::testing::Test {
protected:
    void SetUp() override { Prepara(); }
    void TearDown() override
    {
        // A failed ASSERT leaves the test body at once, so the release is done here; some handles
        // may then still be in their zeroed initial state.
        AlliberaBD(&h);
        AlliberaBD(&h1);
        AlliberaBD(&h2);
        AlliberaCacheINI();
    }
    // One handle per reading: h from the handwritten REL, h1 from the first copy, h2 from the copy
    // of that copy.
    BD_TAULA h{}, h1{}, h2{};
};

TEST_F(EscriuRELODBC, ColumnsWrittenAndReadBackAreEqual)
{
    std::string carpeta = tvtest::NewFolder("escriurel_odbc");
    std::string db = carpeta + "/d.db";
    SQLiteEscriuREL(db, "CREATE TABLE t(id INTEGER, nom VARCHAR(20), valor DOUBLE PRECISION);"
                        "INSERT INTO t VALUES (1, 'alfa', 1.5); INSERT INTO t VALUES (2, 'beta', 2.25);");
    EscriuDSNSQLite(carpeta + "/d.dsn", db);
    std::string rel = carpeta + "/odbcX.rel";
    // Only nom and valor get a section of their own; id has none, yet the copy must still describe
    // it with its SQL type.
    tvtest::WriteFile(rel, "[VERSIO]\nVers=4\nSubVers=3\n"
                           "[TAULA_PRINCIPAL]\nvia=ODBC\nNomFitxer=d.dsn\nTaula=t\nIdGrafic=id\n"
                           "[TAULA_PRINCIPAL:nom]\ndescriptor=Place name\nvisible=0\nTractamentVariable=Ordinal\n"
                           "[TAULA_PRINCIPAL:valor]\ndescriptor=Value\n"
                           "URIDef=http://example.org/valor\n"
                           "[GEOMETRIA_I_TOPOLOGIA]\nNomCampCoordX=valor\n");
    ASSERT_EQ(LlegeixPrincipalODBC(rel, &h), 1) << CaixesEscriuRELODBC();
    ASSERT_TRUE(NomesAvisDriverNoProvat()) << CaixesEscriuRELODBC();

    // The copies go in the same folder as the original because the REL names its DSN by the
    // relative name d.dsn, which is expected to be kept unchanged.
    std::string copia1 = carpeta + "/copiaX.rel", copia2 = carpeta + "/tornaX.rel";
    // Saving reports success with 0, while reading reports it with 1.
    ASSERT_EQ(DesaRELDeTaula(tvtest::W(copia1).c_str(), &h, ESCRIU_REL_COMPLET), 0);
    ASSERT_TRUE(NomesAvisDriverNoProvat()) << CaixesEscriuRELODBC();
    std::string w1 = tvtest::W(copia1);
    struct Clau {
        // Section, key and expected text; numbers are compared as text too. Several keys, such as
        // nFitxes, NomCamp_1 and Tipus, are not in the handwritten REL, so they must come from the
        // table itself: nFitxes is 2 for the two inserted rows.
        const char *seccio, *clau, *valor;
    } claus[] = {
        {"TAULA_PRINCIPAL", "via", "ODBC"},
        {"TAULA_PRINCIPAL", "NomFitxer", "d.dsn"},
        {"TAULA_PRINCIPAL", "Taula", "t"},
        {"TAULA_PRINCIPAL", "IdGrafic", "id"},
        {"TAULA_PRINCIPAL", "DescritaAlREL", "1"},
        {"TAULA_PRINCIPAL", "DBMS_Nom", "SQLite"},
        {"TAULA_PRINCIPAL", "nFitxes", "2"},
        {"TAULA_PRINCIPAL", "NomCamp_1", "id"},
        {"TAULA_PRINCIPAL", "NomCamp_2", "nom"},
        {"TAULA_PRINCIPAL", "NomCamp_3", "valor"},
        // SQL_INTEGER 4, SQL_VARCHAR 12, SQL_DOUBLE 8
        {"TAULA_PRINCIPAL:id", "Tipus", "4"},
        {"TAULA_PRINCIPAL:nom", "Tipus", "12"},
        {"TAULA_PRINCIPAL:nom", "Precisio", "20"},
        {"TAULA_PRINCIPAL:nom", "descriptor", "Place name"},
        {"TAULA_PRINCIPAL:nom", "visible", "0"},
        {"TAULA_PRINCIPAL:valor", "Tipus", "8"},
        {"TAULA_PRINCIPAL:nom", "TractamentVariable", "Ordinal"},
        {"TAULA_PRINCIPAL:valor", "URIDef", "http://example.org/valor"},
        {"GEOMETRIA_I_TOPOLOGIA", "NomCampCoordX", "valor"},
    };
    for (const Clau &k : claus)
        EXPECT_EQ(relcomu::Valor(w1.c_str(), k.seccio, k.clau), k.valor) << k.seccio << " " << k.clau;
    AlliberaCacheINI();

    ASSERT_EQ(LlegeixPrincipalODBC(copia1, &h1), 1);
    ASSERT_EQ(DesaRELDeTaula(tvtest::W(copia2).c_str(), &h1, ESCRIU_REL_COMPLET), 0);
    ASSERT_EQ(LlegeixPrincipalODBC(copia2, &h2), 1);
    EXPECT_EQ(ComparaBD(&h1, &h2, COMPARA_BD_MOSTRA), 0);
    // The columns as read through the driver and as described in the REL.
    const TAULA_ODBC *t = ((BDODBC *)h.descriptor)->consultes[0].descripcio;
    const TAULA_ODBC *t2 = ((BDODBC *)h2.descriptor)->consultes[0].descripcio;
    // This has to stop the test on a mismatch, since the loop indexes both column arrays up to the
    // first one's count.
    ASSERT_EQ(t->ncamps, t2->ncamps);
    for (int32_t i = 0; i < t->ncamps; i++) {
        const CAMP_ODBC &a = t->camp[i], &b = t2->camp[i];
        SCOPED_TRACE(a.NomCamp);
        EXPECT_STREQ(a.NomCamp, b.NomCamp);
        EXPECT_EQ(a.TipusDadesSQL, b.TipusDadesSQL);
        EXPECT_EQ(a.precisio, b.precisio);
        EXPECT_EQ(a.escala, b.escala);
        EXPECT_EQ(a.nullable, b.nullable);
        EXPECT_EQ(a.visible, b.visible);
        EXPECT_EQ(a.TractamentVariable, b.TractamentVariable);
        EXPECT_EQ(a.TipusCampGeoTopo, b.TipusCampGeoTopo);
        // EXPECT_STREQ tells a null pointer from an empty string, so a missing text is turned into
        // "" first and both count as no description.
        EXPECT_STREQ(a.descripcio.text[0] ? a.descripcio.text[0] : "", b.descripcio.text[0] ? b.descripcio.text[0] : "");
        EXPECT_STREQ(a.DefinicioURL ? a.DefinicioURL : "", b.DefinicioURL ? b.DefinicioURL : "");
    }
    EXPECT_EQ(t->IdGrafic, t2->IdGrafic);
    EXPECT_EQ(t2->NRegistres, 2u);
}

} // namespace
