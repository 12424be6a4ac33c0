// Export of ODBC tables and queries into DBF files on both test drivers: the DBF written is read back by
// dbfread and compared with the rows that the database's own client prints for the same query.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_cella.h"
#include "rel/odbc_dbf.h"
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


// dbfread's reading of a table in the code page its header names (no encoding forced): the fields, "--",
// then the records as above, printed as UTF-8.
std::string LlegeixAmbDbfreadPagina(const std::string &cami)
{
    const char programa[] =
        "import sys, dbfread\n"
        "sys.stdout.reconfigure(encoding='utf-8')\n"
        "t = dbfread.DBF(sys.argv[1])\n"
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

// A client's UTF-8 text as the program's code page keeps it: what Windows-1252 cannot hold becomes '?'
// (Python's codec).
std::string EnPagina1252(const std::string &utf8)
{
    std::string fitxer = tvtest::NewFolder("pagina") + "/t";
    tvtest::WriteFile(fitxer, utf8);
    return tvtest::CommandOutput("/usr/bin/python3 -c " +
                                 tvtest::QuoteForCommand("import sys; sys.stdout.reconfigure(encoding='utf-8'); "
                                                         "t = open(sys.argv[1], encoding='utf-8').read(); "
                                                         "sys.stdout.write(t.encode('cp1252', 'replace').decode('cp1252'))") +
                                 " " + tvtest::QuoteForCommand(fitxer));
}

std::string InformeExportacioMostrat()
{
    std::string informe;
    for (auto &caixa : tvtest::User().boxes)
        if (caixa.text.find("not tested.") == std::string::npos) informe += caixa.text;
    return informe;
}

void ComprovaDbfreadExporta()
{
    ASSERT_EQ(tvtest::CommandOutput("/usr/bin/python3 -c 'import dbfread; print(1)' 2>/dev/null"), "1\n")
        << "dbfread (python3-dbfread) is missing";
}

// 64-bit integers keep every digit; texts reach the table in its code page, a character it cannot hold
// reported; a time column is kept as text.
TEST_F(ExportaODBC, SQLiteIntegersTextsAndTimesWhole)
{
    ComprovaDbfreadExporta();
    std::string carpeta = tvtest::NewFolder("exporta_perdues_sqlite");
    std::string db = carpeta + "/p.db";
    ClientSQLiteExporta(db, "CREATE TABLE p(id INTEGER, n INTEGER, t TEXT, h TIME);"
                            "INSERT INTO p VALUES (1, 9223372036854775807, 'café', '13:45:10');"
                            "INSERT INTO p VALUES (2, -9223372036854775808, 'naïve ✓', '08:00:00.5');");
    EscriuDSNSQLite(carpeta + "/p.dsn", db);
    tvtest::ResetUser();
    ASSERT_EQ(InformaExportacioODBCaDBF(tvtest::W(carpeta + "/p.dbf").c_str(), tvtest::W(carpeta + "/p.dsn").c_str(), "p"),
              0);
    std::string llegit = LlegeixAmbDbfreadPagina(carpeta + "/p.dbf");
    size_t separacio = llegit.find("--\n");
    ASSERT_NE(separacio, std::string::npos) << llegit;
    std::vector<std::string> camps = TallaExporta(llegit.substr(0, separacio), '\n');
    ASSERT_EQ(camps.size(), 4u) << llegit;
    EXPECT_EQ(camps[1], "n N 20 0");
    EXPECT_EQ(camps[3].substr(0, 4), "h C ");
    std::string client = ClientSQLiteExporta(db, "SELECT id, n, t, h FROM p ORDER BY id;");
    EXPECT_EQ(llegit.substr(separacio + 3), EnPagina1252(client));
    std::string informe = InformeExportacioMostrat();
    EXPECT_NE(informe.find("ODBC table p has 1 fields holding characters that the code page of the DBF table cannot "
                           "hold."),
              std::string::npos)
        << informe;
    EXPECT_NE(informe.find("replaced by '?'.\nList of affected fields (ODBC names):\nt\n"), std::string::npos) << informe;
    EXPECT_NE(informe.find("ODBC table p has 1 date fields containing time data."), std::string::npos) << informe;
}

// On PostgreSQL: times, money and timestamps with microseconds are kept as text and reported; a text
// longer than the size the driver gives its column is kept whole; a table named by a reserved word or in
// mixed case is the table of that name.
TEST_F(ExportaODBC, PostgreSQLValuesWholeAndNamesDelimited)
{
    ComprovaDbfreadExporta();
    if (!ServidorPGEnMarxa()) return;
    std::string db = "perdues";
    PsqlPG("postgres", "CREATE DATABASE " + db);
    PsqlPG(db, "CREATE TABLE p(id int, h time, diners money, ts timestamp, nom varchar(10));"
               "INSERT INTO p VALUES (1, '13:45:10', 12.34, '2020-01-02 03:04:05.123456', 'café');"
               "INSERT INTO p VALUES (2, '08:00:00.5', -1234.5, '2021-05-06 00:00:00', 'naïve ✓');"
               "CREATE TABLE llarga(t varchar); INSERT INTO llarga VALUES (repeat('x', 257) || 'é');"
               "CREATE TABLE \"user\"(a int); INSERT INTO \"user\" VALUES (1);"
               "CREATE TABLE \"MixedCase\"(a int); INSERT INTO \"MixedCase\" VALUES (2);"
               "CREATE TABLE \"select\"(a int); INSERT INTO \"select\" VALUES (3);");
    std::string carpeta = tvtest::NewFolder("exporta_perdues_pg");
    EscriuDSNPG(carpeta + "/p.dsn", db);
    std::string dsn = tvtest::W(carpeta + "/p.dsn");
    tvtest::ResetUser();
    ASSERT_EQ(InformaExportacioODBCaDBF(tvtest::W(carpeta + "/p.dbf").c_str(), dsn.c_str(), "p"), 0);
    std::string llegit = LlegeixAmbDbfreadPagina(carpeta + "/p.dbf");
    size_t separacio = llegit.find("--\n");
    ASSERT_NE(separacio, std::string::npos) << llegit;
    std::string client = PsqlPG(db, "SELECT id, h, diners, to_char(ts, 'DD-MM-YYYY ') || ts::time, nom FROM p ORDER BY id");
    EXPECT_EQ(llegit.substr(separacio + 3), EnPagina1252(client));
    std::vector<std::string> camps = TallaExporta(llegit.substr(0, separacio), '\n');
    ASSERT_EQ(camps.size(), 5u) << llegit;
    EXPECT_EQ(camps[2].substr(0, 9), "diners C ");
    std::string informe = InformeExportacioMostrat();
    EXPECT_NE(informe.find("ODBC table p has 2 date fields containing time data."), std::string::npos) << informe;
    EXPECT_NE(informe.find("ODBC table p has 1 fields holding values that their DBF type cannot hold.\nThey have been "
                           "exported as 'C' fields.\nList of affected fields (ODBC names):\ndiners\n"),
              std::string::npos)
        << informe;
    EXPECT_NE(informe.find(":\nnom\n"), std::string::npos) << informe;

    // Longer than the driver's 255: the whole text, in a field as wide (read back by the table engine).
    tvtest::ResetUser();
    INFORME_EXPORTACIO_ODBC inf{};
    BDXP *bd = nullptr;
    ASSERT_EQ(ExportaTaulaODBCaDBF(tvtest::W(carpeta + "/llarga.dbf").c_str(), &inf, dsn.c_str(), nullptr, "llarga",
                                   nullptr, &bd),
              0);
    ASSERT_NE(bd, nullptr);
    EXPECT_EQ(inf.NMassaLlargs, 0u);
    std::string esperat = EnPagina1252(PsqlPG(db, "SELECT t FROM llarga"));
    esperat.pop_back();
    EXPECT_EQ(bd->Camp[0].BytesPerCamp, 258u);
    uint32_t offset = bd->OffsetPrimerRegistre;
    AlliberaBDXPIBuffer(bd, nullptr, 0);
    AlliberaInformeExportacio(&inf);
    std::string fitxer = tvtest::ReadFile(carpeta + "/llarga.dbf");
    ASSERT_GE(fitxer.size(), offset + 1 + 258u);
    std::string cella = fitxer.substr(offset + 1, 258);
    FILE *f = fopen((carpeta + "/cella").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(cella.data(), 1, cella.size(), f);
    fclose(f);
    EXPECT_EQ(tvtest::CommandOutput("/usr/bin/python3 -c " +
                                    tvtest::QuoteForCommand("import sys; sys.stdout.reconfigure(encoding='utf-8'); "
                                                            "sys.stdout.write(open(sys.argv[1], 'rb').read().decode('cp1252'))") +
                                    " " + tvtest::QuoteForCommand(carpeta + "/cella")),
              esperat);

    struct Cas {
        const char *taula, *client;
    } casos[] = {{"user", "SELECT a FROM \"user\""}, {"MixedCase", "SELECT a FROM \"MixedCase\""},
                 {"select", "SELECT a FROM \"select\""}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.taula);
        tvtest::ResetUser();
        std::string cami = carpeta + "/t_" + std::to_string(&c - casos) + ".dbf";
        ASSERT_EQ(ExportaTaulaODBCaDBF(tvtest::W(cami).c_str(), nullptr, dsn.c_str(), nullptr, c.taula, nullptr, nullptr), 0);
        std::string t = LlegeixAmbDbfreadPagina(cami);
        EXPECT_EQ(t.substr(t.find("--\n") + 3), PsqlPG(db, c.client));
    }
}

// Column names that the table's code page cannot hold: the report names each by the source's own name, the
// characters outside the code page as their code points (as Python writes them), never as question marks.
TEST_F(ExportaODBC, ReportNamesColumnsByTheSourcesOwnNames)
{
    const std::vector<std::string> noms = {"Ελληνικά", "Ωμέγα", "café", "x\U0001F600"};
    std::string columnes, valors;
    for (const std::string &n : noms) {
        columnes += (columnes.empty() ? "\"" : ", \"") + n + "\" INTEGER";
        valors += valors.empty() ? "1" : ", 1";
    }
    std::string fitxer = tvtest::NewFolder("noms_font") + "/noms";
    std::string tots;
    for (const std::string &n : noms) tots += n + "\n";
    tvtest::WriteFile(fitxer, tots);
    // Python: each character the code page holds as itself, any other as <U+XXXX>; then in the code page.
    std::string esperats = tvtest::CommandOutput(
        "/usr/bin/python3 -c " +
        tvtest::QuoteForCommand("import sys; sys.stdout.reconfigure(encoding='latin-1')\n"
                                "def f(c):\n"
                                "    try: return c.encode('cp1252').decode('latin-1')\n"
                                "    except UnicodeEncodeError: return '<U+%04X>' % ord(c)\n"
                                "for l in open(sys.argv[1], encoding='utf-8').read().split('\\n')[:-1]: print(''.join(f(c) for c in l))") +
        " " + tvtest::QuoteForCommand(fitxer));
    std::vector<std::string> esperat = TallaExporta(esperats, '\n');
    ASSERT_EQ(esperat.size(), noms.size()) << esperats;
    for (const BaseExporta &b : BasesExporta()) {
        SCOPED_TRACE(b.driver);
        b.client("CREATE TABLE noms(" + columnes + "); INSERT INTO noms VALUES (" + valors + ")");
        tvtest::ResetUser();
        INFORME_EXPORTACIO_ODBC informe{};
        ASSERT_EQ(ExportaTaulaODBCaDBF(tvtest::W(b.carpeta + "/noms.dbf").c_str(), &informe, tvtest::W(b.dsn).c_str(),
                                       nullptr, "noms", nullptr, nullptr),
                  0);
        ASSERT_EQ(informe.NCamps, noms.size());
        for (size_t k = 0; k < noms.size(); k++) EXPECT_EQ(informe.NomsFont[k], esperat[k]);
        AlliberaInformeExportacio(&informe);

        tvtest::ResetUser();
        ASSERT_EQ(InformaExportacioODBCaDBF(tvtest::W(b.carpeta + "/noms2.dbf").c_str(), tvtest::W(b.dsn).c_str(), "noms"),
                  0);
        std::string text = InformeExportacioMostrat();
        for (size_t k = 0; k < noms.size(); k++) {
            if (k != 2) {
                EXPECT_NE(text.find("<- ODBC name " + esperat[k] + "\n"), std::string::npos) << text;
            }
        }
        EXPECT_EQ(text.find("ODBC name ?"), std::string::npos) << text;
    }
}

// What the hook does between the first reading and the writing of the rows.
std::function<void()> g_accio_canvi_exporta;
void CanviaEntrePassades(int moment)
{
    if (moment == 2 && g_accio_canvi_exporta) g_accio_canvi_exporta();
}

int ExportaAmbCanvi(const BaseExporta &b, const std::string &cami, const char *taula, const char *sql,
                    std::function<void()> canvi, BDXP **bd = nullptr)
{
    g_accio_canvi_exporta = std::move(canvi);
    GanxoExportacioODBC = CanviaEntrePassades;
    int r = ExportaTaulaODBCaDBF(tvtest::W(cami).c_str(), nullptr, tvtest::W(b.dsn).c_str(), nullptr, taula, sql, bd);
    GanxoExportacioODBC = nullptr;
    g_accio_canvi_exporta = nullptr;
    return r;
}

// Rows inserted, changed or deleted by another connection while the export runs: the export writes the
// rows as they stood when it began, whether it reads the source once or (for a value longer than the size
// the driver gives its column) twice.
TEST_F(ExportaODBC, ChangesFromAnotherConnectionDuringTheExportDoNotFailIt)
{
    ComprovaDbfreadExporta();
    const char *canvis[] = {"INSERT INTO e VALUES (5, 'nou', 1, NULL, NULL, NULL)",
                            "UPDATE e SET nom = 'gammagammagamma' WHERE id = 4", "DELETE FROM e WHERE id = 3"};
    for (const char *canvi : canvis) {
        for (const BaseExporta &b : BasesExporta()) {
            bool pg = std::string(b.driver) == kDriverPG;
            // "llarg" holds a text longer than the size the driver gives its column (in UTF-16 units, on
            // PostgreSQL: three characters outside the basic plane).
            b.client(pg ? "CREATE TABLE IF NOT EXISTS llarg(id int, t varchar(3)); DELETE FROM llarg; "
                          "INSERT INTO llarg VALUES (1, '\U0001F600\U0001F600\U0001F600'), (2, 'b')"
                        : "CREATE TABLE IF NOT EXISTS llarg(id INTEGER, t VARCHAR(20)); DELETE FROM llarg; "
                          "INSERT INTO llarg VALUES (1, printf('%.30c', 'x')); INSERT INTO llarg VALUES (2, 'b')");
            std::string canvi_llarg = std::string(canvi).find("INSERT") == 0 ? "INSERT INTO llarg VALUES (3, 'c')"
                                                                             : "UPDATE llarg SET t = 'z' WHERE id = 2";
            struct Cas {
                const char *taula, *sql;
                std::string canvi, esperat;
            } casos[] = {{"e", nullptr, canvi, b.client("SELECT id, nom FROM e ORDER BY id")},
                         {nullptr, "SELECT id, t FROM llarg ORDER BY id", canvi_llarg,
                          EnPagina1252(b.client("SELECT id, t FROM llarg ORDER BY id"))}};
            for (const Cas &c : casos) {
                SCOPED_TRACE(std::string(b.driver) + ": " + c.canvi);
                tvtest::ResetUser();
                std::string cami = b.carpeta + "/canvi.dbf";
                tvtest::WriteFile(cami, "old table");
                std::string canvi_fet;
                EXPECT_EQ(ExportaAmbCanvi(b, cami, c.taula, c.sql, [&]() { canvi_fet = b.client(c.canvi); }), 0)
                    << InformeExportacioMostrat();
                std::string llegit = LlegeixAmbDbfread(cami);
                std::string files;
                for (const std::string &fila : TallaExporta(llegit.substr(llegit.find("--\n") + 3), '\n')) {
                    std::vector<std::string> v = TallaExporta(fila, '|');
                    v.resize(2);
                    files += v[0] + "|" + v[1] + "\n";
                }
                EXPECT_EQ(files, c.esperat) << llegit;
            }
            // The change stands on PostgreSQL (SQLite's writer waits for the reading's lock and gives up).
            if (pg) {
                EXPECT_NE(b.client("SELECT id, nom FROM e ORDER BY id"), casos[0].esperat);
            }
        }
    }
}

// Values that change at every call export as the one reading saw them; only a second reading that does not
// see the first reading's values (a value longer than its column's size, changed by the call) is refused.
TEST_F(ExportaODBC, VolatileValuesExportAndOnlyAChangedRereadingIsRefused)
{
    for (const BaseExporta &b : BasesExporta()) {
        bool pg = std::string(b.driver) == kDriverPG;
        SCOPED_TRACE(b.driver);
        tvtest::ResetUser();
        std::string sql = pg ? "SELECT x AS id, now() AS ara, random() AS r, clock_timestamp() AS c FROM "
                               "generate_series(1, 3000) x"
                             : "SELECT id, random() AS r, strftime('%f', 'now') AS c FROM e";
        BDXP *bd = nullptr;
        ASSERT_EQ(ExportaTaulaODBCaDBF(tvtest::W(b.carpeta + "/volatil.dbf").c_str(), nullptr, tvtest::W(b.dsn).c_str(),
                                       nullptr, nullptr, sql.c_str(), &bd),
                  0)
            << InformeExportacioMostrat();
        ASSERT_NE(bd, nullptr);
        EXPECT_EQ(bd->nRegistres, pg ? 3000u : 4u);
        AlliberaBDXPIBuffer(bd, nullptr, 0);
        if (!pg) continue;
        tvtest::ResetUser();
        std::string cami = b.carpeta + "/refusat.dbf";
        tvtest::WriteFile(cami, "old table");
        EXPECT_EQ(ExportaTaulaODBCaDBF(tvtest::W(cami).c_str(), nullptr, tvtest::W(b.dsn).c_str(), nullptr, nullptr,
                                       "SELECT x AS id, (clock_timestamp() || repeat('x', 300))::varchar AS t FROM "
                                       "generate_series(1, 5) x",
                                       nullptr),
                  1);
        EXPECT_TRUE(AlgunaCaixaConte("changed while they were being exported")) << InformeExportacioMostrat();
        EXPECT_EQ(tvtest::ReadFile(cami), "old table");
    }
}

// A timestamp with time zone keeps its offset, in the session's time zone as the server's own client shows it,
// for a table and for a statement.
TEST_F(ExportaODBC, TimestampsWithTimeZoneKeepTheirOffset)
{
    ComprovaDbfreadExporta();
    ASSERT_TRUE(ServidorPGEnMarxa());
    PsqlPG("postgres", "CREATE DATABASE zones");
    PsqlPG("postgres", "ALTER DATABASE zones SET timezone TO 'Asia/Kolkata'");
    PsqlPG("zones", "CREATE TABLE tz(id int, ts timestamptz, nom varchar(5));"
                    "INSERT INTO tz VALUES (1, '2020-01-02 03:04:05+05:30', 'a'), (2, '2021-06-01 12:00:00.25+00', 'b'),"
                    "(3, NULL, 'c'), (4, '1999-12-31 18:30:00+00', 'd')");
    std::string carpeta = tvtest::NewFolder("exporta_zones");
    EscriuDSNPG(carpeta + "/z.dsn", "zones");
    std::string esperat = PsqlPG("zones", "SELECT id, to_char(ts, 'DD-MM-YYYY') || substr(ts::text, 11), nom FROM tz ORDER BY id");
    ASSERT_NE(esperat.find("+05:30"), std::string::npos) << esperat;
    for (const char *sql : {(const char *)nullptr, "SELECT * FROM tz ORDER BY id;"}) {
        SCOPED_TRACE(sql ? sql : "table");
        tvtest::ResetUser();
        std::string cami = carpeta + "/z.dbf";
        ASSERT_EQ(ExportaTaulaODBCaDBF(tvtest::W(cami).c_str(), nullptr, tvtest::W(carpeta + "/z.dsn").c_str(), nullptr,
                                       sql ? nullptr : "tz", sql, nullptr),
                  0)
            << InformeExportacioMostrat();
        std::string llegit = LlegeixAmbDbfread(cami);
        EXPECT_EQ(llegit.substr(llegit.find("--\n") + 3), esperat);
    }
}

// The heap while the first reading's cursor is open: the drivers hand over the rows without caching the
// whole result, whatever the DSN says.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void) __attribute__((weak));
size_t BytesMemoriaExporta()
{
    if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
    return mallinfo2().uordblks;
}
size_t g_memoria_exporta = 0;
void MesuraMemoriaExporta(int moment)
{
    if (moment == 1) g_memoria_exporta = BytesMemoriaExporta();
}

TEST_F(ExportaODBC, MemoryStaysBoundedWhateverTheDSNSays)
{
    const int kFiles = 40000;
    std::vector<BaseExporta> bases;
    {
        std::string carpeta = tvtest::NewFolder("exporta_memoria_sqlite");
        std::string db = carpeta + "/m.db";
        ClientSQLiteExporta(db, "CREATE TABLE gran(id INTEGER, t TEXT); WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                                "SELECT x + 1 FROM c WHERE x < " + std::to_string(kFiles) +
                                    ") INSERT INTO gran SELECT x, replace(printf('%200d', x), ' ', 'x') FROM c;");
        // The DSN asks for the whole result at once.
        tvtest::WriteFile(carpeta + "/m.dsn", std::string("[ODBC]\nDRIVER=") + kDriverSQLite + "\nDatabase=" + db +
                                                  "\nStepAPI=0\n");
        bases.push_back({kDriverSQLite, carpeta + "/m.dsn", carpeta, nullptr, ""});
    }
    if (ServidorPGEnMarxa()) {
        PsqlPG("postgres", "CREATE DATABASE memoria");
        PsqlPG("memoria", "CREATE TABLE gran(id int, t varchar(200)); INSERT INTO gran SELECT x, lpad(x::text, 200, 'x') "
                          "FROM generate_series(1, " + std::to_string(kFiles) + ") x");
        std::string carpeta = tvtest::NewFolder("exporta_memoria_pg");
        tvtest::WriteFile(carpeta + "/m.dsn", std::string("[ODBC]\nDRIVER=") + kDriverPG + "\nServername=" +
                                                  DonaServidorPG().carpeta + "\nPort=5432\nDatabase=memoria\nUsername=" +
                                                  kUsuariPG + "\nUseDeclareFetch=0\n");
        bases.push_back({kDriverPG, carpeta + "/m.dsn", carpeta, nullptr, ""});
    }
    for (const BaseExporta &b : bases) {
        SCOPED_TRACE(b.driver);
        tvtest::ResetUser();
        g_memoria_exporta = 0;
        size_t abans = BytesMemoriaExporta();
        GanxoExportacioODBC = MesuraMemoriaExporta;
        BDXP *bd = nullptr;
        int r = ExportaTaulaODBCaDBF(tvtest::W(b.carpeta + "/m.dbf").c_str(), nullptr, tvtest::W(b.dsn).c_str(), nullptr,
                                     "gran", nullptr, &bd);
        GanxoExportacioODBC = nullptr;
        ASSERT_EQ(r, 0);
        ASSERT_NE(bd, nullptr);
        EXPECT_EQ(bd->nRegistres, (uint32_t)kFiles);
        AlliberaBDXPIBuffer(bd, nullptr, 0);
        ASSERT_GT(g_memoria_exporta, 0u);
        // Cached whole, the rows take more than 10 MB in either driver; streamed, the export's block, the
        // driver's rows of one fetch and SQLite's page cache (2 MB at most) stay under 4 MB.
        EXPECT_LT(g_memoria_exporta > abans ? g_memoria_exporta - abans : 0, (size_t)4 << 20);
    }
}

// A password holding ';' and braces reaches the server in ODBC's braces; a wrong one is refused by it.
TEST_F(ExportaODBC, PasswordWithSeparatorsAndBraces)
{
    if (!ServidorPGEnMarxa()) return;
    PsqlPG("postgres", std::string("CREATE USER ") + kUsuariPGClau + " PASSWORD 'a;b}c{d=e}}'");
    PsqlPG("postgres", std::string("CREATE DATABASE clau OWNER ") + kUsuariPGClau);
    std::string carpeta = tvtest::NewFolder("exporta_clau");
    tvtest::WriteFile(carpeta + "/c.dsn", std::string("[ODBC]\nDRIVER=") + kDriverPG + "\nServername=" +
                                              DonaServidorPG().carpeta + "\nPort=5432\nDatabase=clau\n");
    std::string dsn = tvtest::W(carpeta + "/c.dsn");
    tvtest::ResetUser();
    BDODBC *bd = nullptr;
    ASSERT_EQ(ObreConnexioODBC(&bd, dsn.c_str(), kUsuariPGClau, "a;b}c{d=e}}", nullptr, 0, nullptr), 0)
        << InformeExportacioMostrat();
    SQLHSTMT s = ExecutaConsultaODBC(bd, 0, 0, 0, "SELECT current_user AS u", nullptr, 0, nullptr, nullptr, 0, 0);
    ASSERT_NE(s, nullptr);
    char **files = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(LlegeixFilesODBC(s, bd->consultes[0].descripcio, &files, 1, SQL_FETCH_NEXT, 0, &n, nullptr, nullptr), 1);
    ASSERT_EQ(n, 1u);
    EXPECT_STREQ(files[0], kUsuariPGClau);
    AlliberaFilesODBC(files);
    AlliberaBDODBC(bd);
    bd = nullptr;
    tvtest::ResetUser();
    EXPECT_EQ(ObreConnexioODBC(&bd, dsn.c_str(), kUsuariPGClau, "a;b}c{d=e}", nullptr, 0, nullptr), 1);
    EXPECT_TRUE(AlgunaCaixaConte("password authentication failed")) << InformeExportacioMostrat();
    EXPECT_EQ(bd, nullptr);
}

} // namespace
