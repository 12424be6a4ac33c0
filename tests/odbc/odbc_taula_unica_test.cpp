// A single table whose linked table is reached through ODBC, on both drivers (SQLite's and PostgreSQL's):
// the linked rows are exported first and joined like a DBF's; the result read by dbfread equals the LEFT
// JOIN that the database's own client gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "metadata/f_dbf_unica.h"
#include "rel/odbc_dbf.h"
#include "general/ini.h"
#include "odbc/odbc_c.h"
#include "rel/L_REL_qx.h"
#include "odbc_util.h"

namespace {

using namespace odbctest;

// The explicit '|' separator makes the rows look like those of psql's unaligned output and of the
// dbfread script, so the texts can be compared directly.
std::string ClientTaulaUnica(const std::string &db, const std::string &sql)
{
    return tvtest::CommandOutput("sqlite3 -separator '|' " + tvtest::QuoteForCommand(db) + " " +
                                 tvtest::QuoteForCommand(sql));
}

// The parameter picks the driver. `db` holds a file path for SQLite but a database name for
// PostgreSQL, and Client() passes it on accordingly.
class TaulaUnicaODBC : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override { Prepara(); }
    void TearDown() override
    {
        // gtest runs TearDown even after an ASSERT has ended the body early, so `bd` may still
        // hold only its `{}` initializer here.
        AlliberaBD(&bd);
        AlliberaCacheINI();
    }
    // The parameter is a C string; wrapping it in std::string compares the text and not the
    // pointers.
    static bool EsPG() { return std::string(GetParam()) == "pg"; }
    // The database of the linked table, its file DSN and its client.
    void Base(const std::string &carpeta)
    {
        if (EsPG()) {
            ASSERT_TRUE(ServidorPGEnMarxa());
            // The server lives as long as the process and keeps its databases, so each call needs
            // a new name or CREATE DATABASE would fail.
            static int comptador = 0;
            db = "taula_unica_" + std::to_string(++comptador);
            // PsqlPG also captures the error output and runs psql quietly, so empty text means
            // that the statement succeeded.
            ASSERT_EQ(PsqlPG("postgres", "CREATE DATABASE " + db), "");
            EscriuDSNPG(carpeta + "/d.dsn", db);
        } else {
            db = carpeta + "/d.db";
            EscriuDSNSQLite(carpeta + "/d.dsn", db);
        }
    }
    std::string Client(const std::string &sql) { return EsPG() ? PsqlPG(db, sql) : ClientTaulaUnica(db, sql); }
    BD_TAULA bd{};
    std::string db;
};

TEST_P(TaulaUnicaODBC, ALinkedOdbcTableIsExportedAndJoined)
{
    ASSERT_EQ(tvtest::CommandOutput("/usr/bin/python3 -c 'import dbfread; print(1)' 2>/dev/null"), "1\n")
        << "dbfread is missing (python3 with python3-dbfread)";
    std::string carpeta = tvtest::NewFolder("taula_unica_odbc");
    // An ASSERT inside Base() returns only from Base(); this wrapper is what stops the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(Base(carpeta));
    Client("CREATE TABLE p(codi VARCHAR(2), nom VARCHAR(6));"
                         "INSERT INTO p VALUES ('a', 'alfa'), ('b', 'beta');"
                         "CREATE TABLE m(rid INTEGER, id VARCHAR(3), codi VARCHAR(2));"
                         "INSERT INTO m VALUES (0, '  1', 'a '), (1, '  2', 'z '), (2, '  3', 'b ');");
    tvtest::WriteFile(carpeta + "/pX.rel", "[VERSIO]\nVers=4\nSubVers=3\n"
                                           "[TAULA_PRINCIPAL]\nvia=ODBC\nNomFitxer=d.dsn\nTaula=p\n");
    BD_TAULA p{};
    ASSERT_EQ(LlegeixTaulaDeREL(SECCIO_TAULA_PRINCIPAL, &p, nullptr, 0, tvtest::W(carpeta + "/pX.rel").c_str(), nullptr,
                                LLEGEIX_REL_TOLERANT),
              1);
    ((BDODBC *)p.descriptor)->consultes[0].descripcio->CampRelacional = 0;
    // The REL gives neither AssociatRel nor TipusRelacio, so the join is completed by hand: column
    // 0 (codi) as the relational field, and this relation type.
    p.TipusRelacio = RELACIO_N_1_DICC;
    // The main table: ID N 3, CODI C 2.
    std::string m = std::string("\x03\x7c\x05\x11", 4) + std::string("\x03\0\0\0", 4) + std::string("\x61\0\x06\0", 4) +
                    std::string(20, '\0');
    m[29] = 0x58;
    auto Descriptor = [](const char *nom, char tipus, char amplada) {
        std::string d(32, '\0');
        for (size_t i = 0; nom[i]; i++) d[i] = nom[i];
        d[11] = tipus;
        d[16] = amplada;
        return d;
    };
    // The lengths in the header must agree with what is appended here: 0x61 = 97 = 32 + 2*32 + 1
    // for the closing "\r", and 6 bytes per record = 1 deletion flag + 3 + 2.
    m += Descriptor("ID", 'N', 3) + Descriptor("CODI", 'C', 2) + "\r" + "   1a " + "   2z " + "   3b " + "\x1a";
    tvtest::WriteFile(carpeta + "/m.dbf", m);
    BDXP *b = LlegeixBDXPAmbREL(tvtest::W(carpeta + "/m.dbf").c_str());
    ASSERT_NE(b, nullptr);
    b->Camp[1].visible = CAMP_AMB_TAULES_ASSOCIADES;
    b->Camp[1].NTaulesAssociades = 1;
    b->Camp[1].TaulesAssociades = (BD_TAULA *)calloc(1, sizeof(BD_TAULA));
    // The struct copy shares p's descriptor with the tree under `bd`, so TearDown releases `bd`
    // alone and p must not be released separately.
    b->Camp[1].TaulesAssociades[0] = p;
    InicialitzaBD(&bd, BD_DBF, b, RELACIO_1_1);
    std::string r = carpeta + "/unica.dbf";
    // Keeping unmatched rows is what makes the result a LEFT JOIN: code 'z' has no row in p and
    // must still come out, as "2|z|".
    uint8_t opcions = TAULA_UNICA_MANTE_SENSE_PARELLA;
    ASSERT_EQ(FesTaulaUnica(&bd, nullptr, 0, nullptr, nullptr, tvtest::W(r).c_str(), nullptr, &opcions, nullptr, 0), 0);
    std::string llegit = tvtest::CommandOutput(
        "/usr/bin/python3 -c \"import sys, dbfread\nt = dbfread.DBF(sys.argv[1])\n"
        "for r in t: print('|'.join(str(v).strip() for v in r.values()))\" " + tvtest::QuoteForCommand(r));
    EXPECT_EQ(llegit, Client("SELECT CAST(trim(m.id) AS INTEGER), trim(m.codi), COALESCE(p.nom, '') FROM m "
                             "LEFT JOIN p ON p.codi = trim(m.codi) ORDER BY m.rid;"));
    // A literal first row guards against both sides being empty or wrong in the same way.
    EXPECT_EQ(llegit.substr(0, 9), "1|a|alfa\n");
}

INSTANTIATE_TEST_SUITE_P(Drivers, TaulaUnicaODBC, ::testing::Values("sqlite", "pg"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

} // namespace
