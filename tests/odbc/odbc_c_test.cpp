// The ODBC base on the SQLite ODBC driver: connections through file DSNs, statements, query slots,
// copies and comparisons, and the reports that never show a password.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>

#include "odbc/odbc_c.h"
#include "odbc_util.h"

using namespace odbctest;

namespace {

// Drives the ODBC base through one pointer, bd, which starts null and is filled by
// ObreConnexioODBC or CreaBDODBC. The connection tests make a database with its own command-line
// client, write a file DSN for it, open it and read a row back, so what the code under test
// returns is set against an independent reading. The slot and name tests work on the structures
// inside the base, and messages are checked through the boxes the test user collects. TearDown
// releases bd, so a test that releases it earlier must set it back to null.
class BaseODBC : public ::testing::Test {
protected:
    void SetUp() override { Prepara(); }
    void TearDown() override { AlliberaBDODBC(bd); }
    BDODBC *bd = nullptr;
};

std::string DirectoriActual()
{
    // An empty string stands for a failed getcwd; callers compare the folder before and after a
    // connection.
    char b[PATH_MAX];
    return getcwd(b, sizeof b) ? b : "";
}

// The rows of a SQLite file as its own command-line client gives them.
std::string Files(const std::string &db, const std::string &sql)
{
    // The output keeps the client's final newline, which is why a single value is compared as
    // "7\n".
    return tvtest::CommandOutput("sqlite3 " + tvtest::QuoteForCommand(db) + " " + tvtest::QuoteForCommand(sql));
}

TEST_F(BaseODBC, OpensAFileDSNWhoseRelativeDatabaseFollowsTheDSNFolder)
{
    std::string carpeta = tvtest::NewFolder("dsn_relatiu");
    Files(carpeta + "/dades.db", "CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (7);");
    ASSERT_EQ(Files(carpeta + "/dades.db", "SELECT a FROM t;"), "7\n") << "sqlite3 command-line client";
    // The DSN holds the bare name dades.db, with no folder, so opening it works only if the name
    // is resolved against the DSN's own folder.
    EscriuDSNSQLite(carpeta + "/font.dsn", "dades.db");
    std::string abans = DirectoriActual();

    // The full connection text is handed over to the caller, who releases it with free.
    char *completa = nullptr;
    ASSERT_EQ(ObreConnexioODBC(&bd, tvtest::W(carpeta + "/font.dsn").c_str(), nullptr, nullptr, &completa, 1,
                               nullptr),
              0);
    // Resolving the relative name must not leave the process in another working directory, since
    // that would change what later relative paths mean.
    EXPECT_EQ(DirectoriActual(), abans);
    ASSERT_NE(bd, nullptr);
    ASSERT_EQ(bd->Num_Connec, 1);
    const CONNEXIO_ODBC &c = bd->connexions[0];
    EXPECT_NE(c.connexio, nullptr);
    // A new connection already owns one statement, at index 0; the tests run their queries on it
    // without reserving another.
    EXPECT_EQ(c.NSentencies, 1);
    EXPECT_STREQ(c.DBMS_Nom, "SQLite");
    EXPECT_EQ(c.DelimitadorCampSQL, '"');
    EXPECT_STREQ(c.szNomFitxerDSN, tvtest::W(carpeta + "/font.dsn").c_str());
    ASSERT_NE(completa, nullptr);
    EXPECT_NE(std::string(completa).find("dades.db"), std::string::npos);
    free(completa);

    // The relative database is the one in the DSN's folder: its row is there.
    SQLHSTMT s = c.sentencies[0];
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(s, (SQLCHAR *)"SELECT a FROM t", SQL_NTS)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(s)));
    SQLINTEGER a = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(s, 1, SQL_C_SLONG, &a, 0, nullptr)));
    EXPECT_EQ(a, 7);
    // The drivers of the tests are not among the tested releases: an information box says so, nothing else.
    EXPECT_TRUE(AlgunaCaixaConte("Driver SQLite not tested."));
    EXPECT_TRUE(NomesAvisDriverNoProvat());
}

// Two data sources of one driver, "bona" and "altra", each with a table t of one row (1 and 2); a file DSN
// for "bona"; the path of "altra" as a connection keyword would name it; the row of "altra" read by the
// driver's own client.
struct Fonts {
    const char *driver;
    std::string dsn, altra;
    // A function rather than a stored value: each call asks the database again, so the row can be
    // compared before and after the connection attempts.
    std::function<std::string()> fila_altra;
};

Fonts FontsSQLite(const std::string &carpeta)
{
    Files(carpeta + "/bona.db", "CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (1);");
    Files(carpeta + "/altra.db", "CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (2);");
    EscriuDSNSQLite(carpeta + "/font.dsn", carpeta + "/bona.db");
    std::string altra = carpeta + "/altra.db";
    // The lambda captures altra by value because the local string is gone when Fonts is used.
    return {kDriverSQLite, carpeta + "/font.dsn", altra, [altra] { return Files(altra, "SELECT a FROM t;"); }};
}

Fonts FontsPG(const std::string &carpeta)
{
    // The server outlives a single call, so the counter gives each call its own pair of names:
    // bona0 and altra0, then bona1 and altra1. A repeated name would make CREATE DATABASE fail.
    static int n = 0;
    std::string bona = "bona" + std::to_string(n), altra = "altra" + std::to_string(n);
    n++;
    for (const auto &[db, valor] : {std::pair{bona, "1"}, std::pair{altra, "2"}}) {
        // The database is created while connected to "postgres"; its table needs a second call,
        // connected to the new database.
        PsqlPG("postgres", "CREATE DATABASE " + db);
        PsqlPG(db, std::string("CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (") + valor + ")");
    }
    EscriuDSNPG(carpeta + "/font.dsn", bona);
    return {kDriverPG, carpeta + "/font.dsn", altra, [altra] { return PsqlPG(altra, "SELECT a FROM t"); }};
}

// A user or a password holding separators or braces cannot name another database or driver, and no box ever
// shows it; on both drivers. The PostgreSQL driver takes such a value whole in ODBC's braces; the SQLite
// driver splits its text on every ';' whatever the braces say, and is never given one.
TEST_F(BaseODBC, HostileUserAndPasswordCannotRedirectTheConnectionAndAreNeverShown)
{
    ASSERT_TRUE(ServidorPGEnMarxa());
    for (auto fa : {FontsSQLite, FontsPG}) {
        Fonts f = fa(tvtest::NewFolder("hostil"));
        SCOPED_TRACE(f.driver);
        ASSERT_EQ(f.fila_altra(), "2\n");
        const std::string &altra = f.altra;
        bool pg = f.driver == kDriverPG;
        std::string usuari = pg ? kUsuariPG : "u";
        struct Cas {
            std::string usuari, contrasenya;
            bool portable; // no separator nor brace
        } casos[] = {
            {usuari, "x=Database=" + altra, true},
            {usuari, "x=y Database=" + altra + " ' \"", true},
            {usuari, "x;Database=" + altra, false},
            {usuari + ";Database=" + altra, "SecretPa55", false},
            {usuari, "x};Database=" + altra + ";{", false},
            {usuari, "{x}};DRIVER={No such};Database=" + altra, false},
            {usuari, "{x{Database=" + altra, false},
            {usuari, "x}Database=" + altra, false},
        };
        for (const Cas &cas : casos) {
            SCOPED_TRACE(cas.usuari + " " + cas.contrasenya);
            tvtest::ResetUser();
            int r = ObreConnexioODBC(&bd, tvtest::W(f.dsn).c_str(), cas.usuari.c_str(), cas.contrasenya.c_str(),
                                     nullptr, 0, nullptr);
            // Placed before the branches below so that it covers refused connections as well as
            // those that open.
            EXPECT_FALSE(AlgunaCaixaConte(cas.contrasenya));
            // Of the eight cases, six hold a ';' or a brace. On SQLite those six stop here with no
            // base created and the other two connect; on PostgreSQL seven connect and the one with
            // the altered user name fails in the next branch.
            if (!cas.portable && !pg) {
                EXPECT_EQ(r, 1);
                EXPECT_EQ(bd, nullptr);
                EXPECT_TRUE(AlgunaCaixaConte("holds a ';' or a brace"));
                continue;
            }
            if (cas.usuari != usuari) {
                // The whole text is the user's name, which the server does not know.
                EXPECT_EQ(r, 1);
                EXPECT_EQ(bd, nullptr);
                EXPECT_TRUE(AlgunaCaixaConte("does not exist"));
                continue;
            }
            ASSERT_EQ(r, 0);
            SQLHSTMT s = bd->connexions[0].sentencies[0];
            ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(s, (SQLCHAR *)"SELECT a FROM t", SQL_NTS)));
            ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(s)));
            SQLINTEGER a = 0;
            ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(s, 1, SQL_C_SLONG, &a, 0, nullptr)));
            // The row tells which database answered: 1 is "bona", named by the DSN, and 2 would
            // mean that the value had switched the connection to "altra".
            EXPECT_EQ(a, 1);
            AlliberaBDODBC(bd);
            // The next case must start from a null pointer, and TearDown must not release the same
            // base again.
            bd = nullptr;
        }
        EXPECT_EQ(f.fila_altra(), "2\n");
    }

    // A connection that fails reports the driver's errors, never the password.
    tvtest::ResetUser();
    std::string carpeta = tvtest::NewFolder("sense_driver");
    // The DSN names a driver that is not installed, so the failure comes before any server or file
    // is reached.
    tvtest::WriteFile(carpeta + "/cap.dsn", "[ODBC]\nDRIVER=No such driver\n");
    std::string abans = DirectoriActual();
    EXPECT_EQ(ObreConnexioODBC(&bd, tvtest::W(carpeta + "/cap.dsn").c_str(), "usuari", "SecretPa55", nullptr, 0,
                               nullptr),
              1);
    EXPECT_EQ(bd, nullptr);
    EXPECT_EQ(DirectoriActual(), abans);
    // Without at least one box, the check that no box holds the password would pass with nothing
    // examined.
    EXPECT_FALSE(tvtest::User().boxes.empty());
    EXPECT_FALSE(AlgunaCaixaConte("SecretPa55"));
}

// A user name holding ';', braces, a quote or a backslash logs in to the real server as that very role (the
// PostgreSQL driver would keep the braces of "UID={...}" as part of the name).
TEST_F(BaseODBC, UserNameWithSeparatorsLogsInAsThatRole)
{
    ASSERT_TRUE(ServidorPGEnMarxa());
    PsqlPG("postgres", "CREATE DATABASE rols");
    std::string carpeta = tvtest::NewFolder("rols");
    EscriuDSNPG(carpeta + "/r.dsn", "rols");
    for (const char *rol : {"us;er", "a}b{c;", "o'k\\;x", "{claus}"}) {
        SCOPED_TRACE(rol);
        // Builds the role as a quoted SQL identifier, doubling inner double quotes, so that us;er
        // becomes "us;er" and its ';' does not end the statement.
        std::string q = "\"";
        for (const char *p = rol; *p; p++) q += *p == '"' ? std::string("\"\"") : std::string(1, *p);
        q += "\"";
        // LOGIN is needed because a role made by CREATE ROLE cannot connect by default. Empty
        // output means that the client reported nothing.
        ASSERT_EQ(PsqlPG("postgres", "CREATE ROLE " + q + " LOGIN"), "");
        tvtest::ResetUser();
        ASSERT_EQ(ObreConnexioODBC(&bd, tvtest::W(carpeta + "/r.dsn").c_str(), rol, nullptr, nullptr, 0, nullptr), 0)
            << tvtest::User().boxes.size();
        SQLHSTMT s = bd->connexions[0].sentencies[0];
        // The server itself says which role it accepted; a name cut at the ';' or keeping extra
        // braces would differ from rol.
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(s, (SQLCHAR *)"SELECT current_user", SQL_NTS)));
        ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(s)));
        char nom[64] = "";
        SQLLEN l = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(s, 1, SQL_C_CHAR, nom, sizeof nom, &l)));
        EXPECT_STREQ(nom, rol);
        AlliberaBDODBC(bd);
        bd = nullptr;
    }
}

// What each driver tells of its connection, as its own client sees the same database.
TEST_F(BaseODBC, ConnectionInformationOnBothDrivers)
{
    ASSERT_TRUE(ServidorPGEnMarxa());
    for (auto fa : {FontsSQLite, FontsPG}) {
        Fonts f = fa(tvtest::NewFolder("info"));
        SCOPED_TRACE(f.driver);
        bool pg = f.driver == kDriverPG;
        char *completa = nullptr;
        ASSERT_EQ(ObreConnexioODBC(&bd, tvtest::W(f.dsn).c_str(), nullptr, nullptr, &completa, 1, nullptr), 0);
        const CONNEXIO_ODBC &c = bd->connexions[0];
        EXPECT_STREQ(c.DBMS_Nom, pg ? "PostgreSQL" : "SQLite");
        EXPECT_EQ(c.DelimitadorCampSQL, '"');
        if (pg) {
            ASSERT_NE(c.Usuari, nullptr);
            // No user was given to the connection, so its user must be the one psql reports; the
            // newline matches the end of psql's output.
            EXPECT_EQ(std::string(c.Usuari) + "\n", PsqlPG("postgres", "SELECT current_user"));
            ASSERT_NE(c.DB_Nom, nullptr);
            // Only the start is compared, because FontsPG adds its counter to the name, as in
            // bona0.
            EXPECT_EQ(std::string(c.DB_Nom).rfind("bona", 0), 0u);
        }
        ASSERT_NE(completa, nullptr);
        EXPECT_NE(std::string(completa).find(pg ? "bona" : "bona.db"), std::string::npos);
        free(completa);
        EXPECT_TRUE(AlgunaCaixaConte(pg ? "Driver PostgreSQL not tested." : "Driver SQLite not tested."));
        EXPECT_TRUE(NomesAvisDriverNoProvat());
        AlliberaBDODBC(bd);
        bd = nullptr;
    }
}

TEST_F(BaseODBC, OneEnvironmentPerBasePointer)
{
    ASSERT_TRUE(CreaBDODBC(&bd));
    BDODBC *abans = bd;
    // A second call on a filled pointer fails and must leave the first base in place; replacing it
    // would lose its environment.
    EXPECT_FALSE(CreaBDODBC(&bd));
    EXPECT_TRUE(AlgunaCaixaConte("Only one HENV allowed."));
    // A failed opening keeps a base that existed before the call, unlike the failures from a null
    // pointer in the tests above, which leave it null.
    EXPECT_EQ(ObreConnexioODBC(&bd, "C:\\no.dsn", nullptr, nullptr, nullptr, 0, nullptr), 1);
    EXPECT_EQ(bd, abans);
    EXPECT_NE(bd->entorn, nullptr);
}

TEST_F(BaseODBC, StatementSlots)
{
    std::string carpeta = tvtest::NewFolder("sentencies");
    EscriuDSNSQLite(carpeta + "/font.dsn", carpeta + "/d.db");
    ASSERT_EQ(ObreConnexioODBC(&bd, tvtest::W(carpeta + "/font.dsn").c_str(), nullptr, nullptr, nullptr, 0, nullptr), 0);
    uint16_t j = 0;
    ASSERT_TRUE(ReservaSentenciaODBC(bd, 0, 1, &j));
    // 0xFFFF asks for a free index instead of naming one. Index 0 came with the connection and 1
    // was just reserved, so it gives 2, and the first case below gives 3.
    ASSERT_TRUE(ReservaSentenciaODBC(bd, 0, 0xFFFF, &j));
    EXPECT_EQ(j, 2);
    struct Cas {
        uint16_t j;
        bool ok;
        uint16_t resultat;
        const char *missatge;
    } casos[] = {
        {0xFFFF, true, 3, nullptr},
        {1, false, 0, "Invalid handle (HSTMT)."},
        {6, false, 0, "Invalid HSTMT index."},
    };
    for (const Cas &cas : casos) {
        tvtest::ResetUser();
        uint16_t r = 0;
        EXPECT_EQ(ReservaSentenciaODBC(bd, 0, cas.j, &r) != 0, cas.ok) << cas.j;
        if (cas.ok) {
            EXPECT_EQ(r, cas.resultat);
        }
        else EXPECT_TRUE(AlgunaCaixaConte(cas.missatge)) << cas.j;
    }
    // Slots 0 to 3; the two refused requests added nothing.
    EXPECT_EQ(bd->connexions[0].NSentencies, 4);
    EXPECT_TRUE(AlliberaSentenciaODBC(bd, 0, 1, SQL_DROP));
    // Dropping a statement empties its slot but keeps the count, so the indexes of the later
    // statements stay valid. An empty slot can be dropped again without error and reserved again
    // by its index.
    EXPECT_EQ(bd->connexions[0].NSentencies, 4);
    EXPECT_EQ(bd->connexions[0].sentencies[1], nullptr);
    EXPECT_TRUE(AlliberaSentenciaODBC(bd, 0, 1, SQL_DROP));
    EXPECT_TRUE(ReservaSentenciaODBC(bd, 0, 1, &j));
    EXPECT_NE(bd->connexions[0].sentencies[1], nullptr);
    // SQL_CLOSE closes the cursor and keeps the statement, here found by its handle instead of its
    // index.
    EXPECT_TRUE(AlliberaSentenciaODBCDonada(bd, 0, bd->connexions[0].sentencies[2], SQL_CLOSE));
    tvtest::ResetUser();
    EXPECT_FALSE(AlliberaSentenciaODBC(bd, 1, 0, SQL_DROP));
    EXPECT_TRUE(AlgunaCaixaConte("Invalid HDBC index."));
    EXPECT_FALSE(ReservaSentenciaODBC(nullptr, 0, 0xFFFF, nullptr));
    EXPECT_TRUE(AlgunaCaixaConte("Pointer to NULL."));
}

TEST_F(BaseODBC, QuerySlotsCopiesAndComparisons)
{
    ASSERT_TRUE(CreaBDODBC(&bd));
    ASSERT_TRUE(ReservaConsultaSQL(bd, 0));
    // The description and the row are built by hand with the C allocator, with no query run. The
    // base owns them from here on, so the test does not free them.
    bd->consultes[0].descripcio = (TAULA_ODBC *)calloc(1, sizeof(TAULA_ODBC));
    bd->consultes[0].descripcio->taula = strdup("carrers");
    bd->consultes[0].descripcio->ncamps = 1;
    bd->consultes[0].descripcio->camp = (CAMP_ODBC *)calloc(1, sizeof(CAMP_ODBC));
    bd->consultes[0].descripcio->camp[0].NomCamp = strdup("NOM");
    bd->consultes[0].files = (char **)calloc(1, sizeof(char *));
    bd->consultes[0].files[0] = strdup("fila");
    EXPECT_EQ(DonaNCampsConsultaSQL(bd, 0), 1u);
    EXPECT_STREQ(DonaNomTaulaConsultaODBC(bd), "carrers");

    // Reserving index 3 when only slot 0 exists grows the array to four. The skipped slots 1 and 2
    // must be empty too, since a null description is what counts as zero fields.
    ASSERT_TRUE(ReservaConsultaSQL(bd, 3));
    EXPECT_EQ(bd->NConsultesSQL, 4u);
    for (uint32_t k = 1; k < 4; k++) EXPECT_EQ(bd->consultes[k].descripcio, nullptr);
    EXPECT_EQ(DonaNCampsConsultaSQL(bd, 3), 0u);

    BDODBC copia{};
    ASSERT_EQ(CopiaBDODBC(&copia, bd), 0);
    // The heap block takes over the pointers held in copia, so only c is released; releasing both
    // would free the same arrays twice.
    BDODBC *c = (BDODBC *)malloc(sizeof(BDODBC));
    *c = copia;
    EXPECT_EQ(c->entorn, nullptr);
    EXPECT_EQ(c->consultes[0].files, nullptr);
    EXPECT_NE(c->consultes[0].descripcio, bd->consultes[0].descripcio);
    // The copy has no environment and no rows, yet it compares equal: those two are not part of
    // the comparison. Taking away its last query, which leaves three against four, makes it
    // differ.
    EXPECT_EQ(ComparaBDODBC(bd, c, 0), 0);
    TreuDarreraConsultaSQL(c);
    EXPECT_EQ(ComparaBDODBC(bd, c, 0), 1);
    AlliberaBDODBC(c);

    TreuConsultaSQL(bd, 1);
    // One removal has already left three queries, so index 2 is now the last. Removing it leaves
    // two, and the null pointer after it removes nothing.
    TreuConsultaSQLDonada(bd, &bd->consultes[2]);
    TreuConsultaSQLDonada(bd, nullptr);
    EXPECT_EQ(bd->NConsultesSQL, 2u);
    TreuConsultaSQL(bd, 1);
    TreuConsultaSQL(bd, 0);
    EXPECT_EQ(bd->NConsultesSQL, 0u);
    // Removing the last query also clears the array pointer, and the table name then reads as an
    // empty string, not null.
    EXPECT_EQ(bd->consultes, nullptr);
    EXPECT_STREQ(DonaNomTaulaConsultaODBC(bd), "");
}

TEST_F(BaseODBC, NamesOfTheDataSource)
{
    ASSERT_TRUE(CreaBDODBC(&bd));
    EXPECT_STREQ(DonaNomFontDadesODBC(bd), "");
    EXPECT_TRUE(AlgunaCaixaConte("DataBase name not found"));
    char out[600];
    EXPECT_EQ(DonaTextFontDadesODBC(out, bd), 1);
    EXPECT_STREQ(out, "Still not implemented. --> [Num_Connec!=1 || NConsultesSQL!=1]");

    std::string carpeta = tvtest::NewFolder("noms");
    EscriuDSNSQLite(carpeta + "/font.dsn", carpeta + "/d.db");
    std::string dsn = tvtest::W(carpeta + "/font.dsn");
    // This call takes the base itself, so the base must exist already, and it returns nonzero on
    // success, the reverse of ObreConnexioODBC.
    ASSERT_TRUE(ConnectaFitxerDSN(bd, dsn.c_str(), nullptr, nullptr, nullptr, 0, nullptr));
    // With one connection and one query the condition quoted in the message above no longer holds,
    // so the source's name can be given.
    ASSERT_TRUE(ReservaConsultaSQL(bd, 0));
    EXPECT_STREQ(DonaNomFontDadesODBC(bd), dsn.c_str());
    EXPECT_EQ(DonaTextFontDadesODBC(out, bd), 0);
    EXPECT_STREQ(out, dsn.c_str());
    EXPECT_EQ(IniciaTransaccioODBC(bd, 0), 0);
    EXPECT_EQ(AcabaTransaccioODBC(bd, 0, SQL_ROLLBACK), 0);
    // Only connection 0 exists, so index 4 is refused.
    EXPECT_EQ(IniciaTransaccioODBC(bd, 4), 1);
}

TEST_F(BaseODBC, ReturnCodeNames)
{
    struct Cas {
        SQLRETURN codi;
        const char *nom;
    } casos[] = {{SQL_SUCCESS, "SQL_SUCCESS\n"},   {SQL_SUCCESS_WITH_INFO, "SQL_SUCCESS_WITH_INFO\n"},
                 {SQL_NO_DATA, "SQL_NO_DATA\n"},   {SQL_INVALID_HANDLE, "SQL_INVALID_HANDLE\n"},
                 {SQL_ERROR, "SQL_ERROR\n"},       {42, "Unknown error."}};
    for (const Cas &cas : casos) {
        // Clearing the boxes for each code makes box 0 the one of this case.
        tvtest::ResetUser();
        MostraCodiRetornODBC(cas.codi);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_EQ(tvtest::User().boxes[0].text, cas.nom);
    }
    tvtest::ResetUser();
    // With null handles there is no diagnostic record to read, and the message falls back to the
    // one for an unknown code.
    MostraDiagnosticODBC(nullptr, nullptr, nullptr);
    EXPECT_TRUE(AlgunaCaixaConte("Unknown error."));
}

} // namespace
