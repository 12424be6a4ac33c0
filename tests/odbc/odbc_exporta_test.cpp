// Export of ODBC tables and queries into DBF files on both test drivers: the DBF written is read back by
// dbfread and compared with the rows that the database's own client prints for the same query.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_cella.h"
#include "dbf/odbc_dbf.h"
#include "metadata/odbc_dbf_exporta.h"
#include "odbc/odbc_consulta.h"
#include "odbc_util.h"

using namespace odbctest;

namespace {

struct BaseExporta {
    const char *driver;
    std::string dsn, carpeta;
    std::function<std::string(const std::string &)> client;
    // The client's query that prints, per row of e, what the DBF should hold: id, nom, valor, the date of
    // ts0 as YYYY-MM-DD and ts1 as DD-MM-YYYY HH:MM:SS.
    std::string esperat;
};

// ts0 is at midnight in every row; ts1 holds a time of day in one row; bin has no DBF type.
const char kEsquemaExporta[] =
    "CREATE TABLE e(id INTEGER, nom VARCHAR(20), valor DOUBLE PRECISION, ts0 TIMESTAMP, ts1 TIMESTAMP, bin %s);"
    "INSERT INTO e VALUES (1, 'alfa', 1.5, '2020-01-02 00:00:00', '2020-01-02 00:00:00', NULL);"
    "INSERT INTO e VALUES (2, 'be''ta', 2.25, '2021-12-31 00:00:00', '2020-01-03 00:00:01', NULL);"
    "INSERT INTO e VALUES (3, NULL, 3.000, NULL, NULL, NULL);"
    "INSERT INTO e VALUES (4, 'gamma', NULL, '1999-02-28 00:00:00', '1999-02-28 13:45:10', NULL);"
    "CREATE TABLE guarda(a INTEGER); INSERT INTO guarda VALUES (42);"
    "CREATE TABLE \"ex\"\"p rara\"(\"co l\" INTEGER); INSERT INTO \"ex\"\"p rara\" VALUES (7);";

std::string EsquemaExporta(const char *binari)
{
    char b[2048];
    snprintf(b, sizeof b, kEsquemaExporta, binari);
    return b;
}

std::string ClientSQLiteExporta(const std::string &db, const std::string &sql)
{
    return tvtest::CommandOutput("sqlite3 " + tvtest::QuoteForCommand(db) + " " + tvtest::QuoteForCommand(sql));
}

BaseExporta BaseExportaSQLite()
{
    std::string carpeta = tvtest::NewFolder("exporta_sqlite");
    std::string db = carpeta + "/d.db";
    ClientSQLiteExporta(db, EsquemaExporta("BLOB"));
    EscriuDSNSQLite(carpeta + "/d.dsn", db);
    return {kDriverSQLite, carpeta + "/d.dsn", carpeta,
            [db](const std::string &sql) { return ClientSQLiteExporta(db, sql + ";"); },
            "SELECT id, nom, valor, date(ts0), strftime('%d-%m-%Y %H:%M:%S', ts1) FROM e ORDER BY id"};
}

BaseExporta BaseExportaPG()
{
    static int n = 0;
    std::string db = "exporta" + std::to_string(n++);
    PsqlPG("postgres", "CREATE DATABASE " + db);
    PsqlPG(db, EsquemaExporta("BYTEA"));
    std::string carpeta = tvtest::NewFolder("exporta_pg");
    EscriuDSNPG(carpeta + "/d.dsn", db);
    return {kDriverPG, carpeta + "/d.dsn", carpeta, [db](const std::string &sql) { return PsqlPG(db, sql); },
            "SELECT id, nom, valor, to_char(ts0, 'YYYY-MM-DD'), to_char(ts1, 'DD-MM-YYYY HH24:MI:SS') FROM e "
            "ORDER BY id"};
}

std::vector<BaseExporta> BasesExporta()
{
    std::vector<BaseExporta> b{BaseExportaSQLite()};
    if (ServidorPGEnMarxa()) b.push_back(BaseExportaPG());
    return b;
}

// dbfread's reading of a table: first the fields as "name type width decimals", then "--", then each
// record's values joined by '|' (None and blanks as nothing, dates as YYYY-MM-DD).
std::string LlegeixAmbDbfread(const std::string &cami)
{
    const char programa[] =
        "import sys, dbfread\n"
        "t = dbfread.DBF(sys.argv[1], encoding='latin-1')\n"
        "for f in t.fields: print(f.name, f.type, f.length, f.decimal_count)\n"
        "print('--')\n"
        "def v(x):\n"
        "    if x is None: return ''\n"
        "    if hasattr(x, 'isoformat'): return x.isoformat()\n"
        "    return str(x).strip()\n"
        "for r in t: print('|'.join(v(x) for x in r.values()))\n";
    return tvtest::CommandOutput("/usr/bin/python3 -c " + tvtest::QuoteForCommand(programa) + " " +
                                 tvtest::QuoteForCommand(cami) + " 2>&1");
}

std::vector<std::string> TallaExporta(const std::string &text, char separador)
{
    std::vector<std::string> r;
    size_t p = 0;
    for (size_t q; (q = text.find(separador, p)) != std::string::npos; p = q + 1) r.push_back(text.substr(p, q - p));
    if (p < text.size()) r.push_back(text.substr(p));
    return r;
}

// Rows equal field by field; numbers compared as numbers (the client may print 3 where dbfread prints 3.0).
void ComparaFilesExporta(const std::string &dbf, const std::string &client, const std::vector<bool> &numeric)
{
    std::vector<std::string> a = TallaExporta(dbf, '\n'), b = TallaExporta(client, '\n');
    ASSERT_EQ(a.size(), b.size()) << dbf << "\nclient:\n" << client;
    for (size_t f = 0; f < a.size(); f++) {
        std::vector<std::string> x = TallaExporta(a[f], '|'), y = TallaExporta(b[f], '|');
        x.resize(numeric.size());
        y.resize(numeric.size());
        for (size_t i = 0; i < numeric.size(); i++) {
            if (numeric[i] && !x[i].empty() && !y[i].empty())
                EXPECT_DOUBLE_EQ(strtod(x[i].c_str(), nullptr), strtod(y[i].c_str(), nullptr)) << a[f] << " / " << b[f];
            else
                EXPECT_EQ(x[i], y[i]) << a[f] << " / " << b[f];
        }
    }
}

bool ExisteixExporta(const std::string &cami)
{
    struct stat s;
    return stat(cami.c_str(), &s) == 0;
}

class ExportaODBC : public ::testing::Test {
protected:
    void SetUp() override { Prepara(); }
};

// Dates all at midnight stay dates; a time of day turns the column into text; floating columns get the
// decimals of their values; a column without DBF type is left out and reported.
TEST_F(ExportaODBC, TableExportedAsTheClientPrintsIt)
{
    ASSERT_EQ(tvtest::CommandOutput("/usr/bin/python3 -c 'import dbfread; print(1)' 2>/dev/null"), "1\n")
        << "dbfread (python3-dbfread) is missing";
    for (const BaseExporta &b : BasesExporta()) {
        SCOPED_TRACE(b.driver);
        tvtest::ResetUser();
        std::string cami = b.carpeta + "/e.dbf";
        ASSERT_EQ(InformaExportacioODBCaDBF(tvtest::W(b.carpeta + "/e").c_str(), tvtest::W(b.dsn).c_str(), "e"), 0);
        std::string llegit = LlegeixAmbDbfread(cami);
        size_t separacio = llegit.find("--\n");
        ASSERT_NE(separacio, std::string::npos) << llegit;
        std::string amplada_nom = b.client("SELECT max(length(nom)) FROM e");
        std::string camps = "id N 1 0\nnom C " + amplada_nom.substr(0, amplada_nom.find('\n')) +
                            " 0\n";
        std::vector<std::string> definicions = TallaExporta(llegit.substr(0, separacio), '\n');
        ASSERT_EQ(definicions.size(), 5u) << llegit;
        EXPECT_EQ(definicions[0] + "\n" + definicions[1] + "\n", camps);
        EXPECT_EQ(definicions[2].substr(0, 8), "valor N ");
        EXPECT_EQ(definicions[2].substr(definicions[2].size() - 2), " 2") << "1.5, 2.25 and 3.000 give 2 decimals";
        EXPECT_EQ(definicions[3], "ts0 D 8 0");
        EXPECT_EQ(definicions[4], "ts1 C 23 0");
        ComparaFilesExporta(llegit.substr(separacio + 3), b.client(b.esperat), {true, false, true, false, false});
        // The report: one date column with times, one column left out.
        std::string informe;
        for (auto &caixa : tvtest::User().boxes)
            if (caixa.text.find("not tested.") == std::string::npos) informe += caixa.text;
        EXPECT_NE(informe.find("ODBC table e has 1 date fields containing time data."), std::string::npos) << informe;
        EXPECT_NE(informe.find("(ODBC names):\nts1\n"), std::string::npos) << informe;
        EXPECT_NE(informe.find("ODBC table e has 1 fields that cannot be exported to a DBF field."), std::string::npos)
            << informe;
        EXPECT_NE(informe.find("(ODBC names):\nbin\n"), std::string::npos) << informe;
        EXPECT_FALSE(ExisteixExporta(b.carpeta + "/e")) << "the extension is added";
    }
}

// Names that differ only in letter case get the field index; a hostile table name is only a name; the
// database is not changed.
TEST_F(ExportaODBC, NamesAndHostileTables)
{
    for (const BaseExporta &b : BasesExporta()) {
        SCOPED_TRACE(b.driver);
        tvtest::ResetUser();
        NoComprovaNomsCampsRepetitsODBC = 1;
        INFORME_EXPORTACIO_ODBC informe{};
        int r = ExportaTaulaODBCaDBF(tvtest::W(b.carpeta + "/noms.dbf").c_str(), &informe, tvtest::W(b.dsn).c_str(),
                                     nullptr, nullptr, "SELECT id AS nom, nom AS \"NOM\" FROM e ORDER BY id", nullptr);
        NoComprovaNomsCampsRepetitsODBC = 0;
        ASSERT_EQ(r, 0);
        ASSERT_EQ(informe.NCamps, 2u);
        EXPECT_STREQ(informe.NomsDBF[0], "nom");
        EXPECT_STREQ(informe.NomsDBF[1], "NOM_1");
        EXPECT_STREQ(informe.NomsODBC[1], "NOM");
        AlliberaInformeExportacio(&informe);
        EXPECT_EQ(informe.NCamps, 0u);

        BDXP *bd = nullptr;
        ASSERT_EQ(ExportaTaulaODBCaDBF(tvtest::W(b.carpeta + "/rara.dbf").c_str(), nullptr, tvtest::W(b.dsn).c_str(),
                                       nullptr, "ex\"p rara", nullptr, &bd),
                  0);
        ASSERT_NE(bd, nullptr);
        EXPECT_EQ(bd->nRegistres, 1u);
        AlliberaBDXPIBuffer(bd, nullptr, 0);
        std::string llegit = LlegeixAmbDbfread(b.carpeta + "/rara.dbf");
        EXPECT_EQ(llegit.substr(llegit.find("--\n") + 3), b.client("SELECT \"co l\" FROM \"ex\"\"p rara\""));
        for (const char *hostil : {"e\" TAULA_QXM; DELETE FROM guarda; --", "e; DROP TABLE guarda"})
            EXPECT_EQ(ExportaTaulaODBCaDBF(tvtest::W(b.carpeta + "/hostil.dbf").c_str(), nullptr,
                                           tvtest::W(b.dsn).c_str(), nullptr, hostil, nullptr, nullptr),
                      1)
                << hostil;
        EXPECT_FALSE(ExisteixExporta(b.carpeta + "/hostil.dbf"));
        EXPECT_EQ(b.client("SELECT a FROM guarda"), "42\n");
    }
}

// A failed export leaves an older table at the path whole and nothing beside it; a handle turned into a
// DBF handle reads the exported rows.
TEST_F(ExportaODBC, FailureKeepsTheOldTableAndConversion)
{
    for (const BaseExporta &b : BasesExporta()) {
        SCOPED_TRACE(b.driver);
        tvtest::ResetUser();
        std::string cami = b.carpeta + "/vella.dbf";
        tvtest::WriteFile(cami, "old table");
        const std::string ls = "ls -A " + tvtest::QuoteForCommand(b.carpeta), abans = tvtest::CommandOutput(ls);
        EXPECT_EQ(ExportaTaulaODBCaDBF(tvtest::W(cami).c_str(), nullptr, tvtest::W(b.dsn).c_str(), nullptr,
                                       nullptr, "SELECT bin FROM e", nullptr),
                  1);
        EXPECT_TRUE(AlgunaCaixaConte("All selected fields are empty. File not created."));
        EXPECT_EQ(tvtest::ReadFile(cami), "old table");
        EXPECT_EQ(tvtest::CommandOutput(ls), abans) << "nothing is left beside the table";

        BDODBC *o = nullptr;
        ASSERT_EQ(ObreTaulaODBC(&o, tvtest::W(b.dsn).c_str(), nullptr, "e", nullptr, 0, 0, 1), 0);
        BD_TAULA t{};
        InicialitzaBD(&t, BD_ODBC, o, RELACIO_1_1);
        ASSERT_EQ(ConverteixBDODBCaDBF(tvtest::W(b.carpeta + "/convertida.dbf").c_str(), &t), 0);
        EXPECT_EQ(t.TipusBD, BD_DBF);
        EXPECT_EQ(DonaNRegistresBD(&t), 4u);
        EXPECT_EQ(DonaNCampsBD(&t), 5u);
        EXPECT_STREQ(DonaNomCampBD(&t, 4, 0), "ts1");
        AlliberaBD(&t);
        EXPECT_EQ(ConverteixBDODBCaDBF(tvtest::W(b.carpeta + "/x.dbf").c_str(), &t), 1) << "not an ODBC handle";
    }
}

} // namespace
