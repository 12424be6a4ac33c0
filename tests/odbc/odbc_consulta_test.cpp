// Queries through both test drivers (SQLite's, and PostgreSQL's on a server of the tests): catalogue,
// execution and descriptions, fetching, opening, counting and reading values, each compared with what the
// database's own client returns for the same rows. Hostile names and values bring back nothing but the
// intended rows and leave the database unchanged.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "rel/accescamp.h"
#include "rel/f_dbf_seleccio.h"
#include "dbf/fdbf_inc.h"
#include "rel/odbc_dbf.h"
#include "general/memoria.h"
#include "odbc/odbc_consulta.h"
#include "odbc/odbc_cursor.h"
#include "odbc/odbc_drivers.h"
#include "odbc/odbc_tria.h"
#include "odbc/odbc_rel.h"
#include "rel/L_REL_qx.h"
#include "general/temporal.h"
#include "odbc_util.h"

using namespace odbctest;

namespace {

// One database of a driver with a file DSN, and its own client for the checks.
struct BaseProva {
    const char *driver;
    std::string dsn;
    std::function<std::string(const std::string &)> client; // rows as "a|b\n", in the client's order
    bool pg;
};

std::string ClientSQLite(const std::string &db, const std::string &sql)
{
    return tvtest::CommandOutput("sqlite3 " + tvtest::QuoteForCommand(db) + " " + tvtest::QuoteForCommand(sql));
}

// The same table on both drivers: t(id, nom, valor, data, llarg) with a NULL and a long text, a view, a
// second table that hostile values could try to change, and a table whose name holds a quote and blanks.
const char kEsquema[] =
    "CREATE TABLE t(id INTEGER, nom VARCHAR(20), valor DOUBLE PRECISION, llarg TEXT);"
    "INSERT INTO t VALUES (1, 'alfa', 1.5, 'x');"
    "INSERT INTO t VALUES (2, 'be''ta', 2.25, 'yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy');"
    "INSERT INTO t VALUES (3, NULL, -4, NULL);"
    "INSERT INTO t VALUES (4, 'gamma', 10, 'zz');"
    "CREATE VIEW v AS SELECT id, nom FROM t WHERE id < 3;"
    "CREATE TABLE guarda(a INTEGER); INSERT INTO guarda VALUES (42);"
    "CREATE TABLE \"ta\"\"ula rara\"(\"co l\" INTEGER); INSERT INTO \"ta\"\"ula rara\" VALUES (7);";

BaseProva BaseSQLite()
{
    std::string carpeta = tvtest::NewFolder("consulta_sqlite");
    std::string db = carpeta + "/d.db";
    ClientSQLite(db, kEsquema);
    EscriuDSNSQLite(carpeta + "/d.dsn", db);
    return {kDriverSQLite, carpeta + "/d.dsn", [db](const std::string &sql) { return ClientSQLite(db, sql + ";"); },
            false};
}

BaseProva BasePG()
{
    static int n = 0;
    std::string db = "consulta" + std::to_string(n++);
    PsqlPG("postgres", "CREATE DATABASE " + db);
    PsqlPG(db, kEsquema);
    std::string carpeta = tvtest::NewFolder("consulta_pg");
    EscriuDSNPG(carpeta + "/d.dsn", db);
    return {kDriverPG, carpeta + "/d.dsn", [db](const std::string &sql) { return PsqlPG(db, sql); }, true};
}

class ConsultaODBC : public ::testing::Test {
protected:
    void SetUp() override { Prepara(); }
    void TearDown() override { AlliberaBDODBC(bd); }
    BDODBC *bd = nullptr;

    void Connecta(const BaseProva &b)
    {
        AlliberaBDODBC(bd);
        bd = nullptr;
        ASSERT_EQ(ObreConnexioODBC(&bd, tvtest::W(b.dsn).c_str(), nullptr, nullptr, nullptr, 0, nullptr), 0);
    }
};

std::vector<BaseProva> Bases()
{
    std::vector<BaseProva> b{BaseSQLite()};
    if (ServidorPGEnMarxa()) b.push_back(BasePG());
    return b;
}

// The rows of query slot k as the client prints them: values of the taking-part fields joined by '|'.
std::string Files(const BDODBC *bd, uint32_t k, bool nomes_primera_columna = false)
{
    const CONSULTA_SQL &q = bd->consultes[k];
    std::string r;
    for (uint32_t f = 0; f < q.NFiles; f++) {
        bool primer = true;
        for (int32_t i = 0; i < q.descripcio->ncamps; i++) {
            if (!EsTipusDBFCampODBC(q.descripcio, i)) continue;
            if (!primer) r += "|";
            r += q.files[f] + q.descripcio->camp[i].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
            primer = false;
            if (nomes_primera_columna) break;
        }
        r += "\n";
    }
    return r;
}

TEST_F(ConsultaODBC, CatalogueListsTablesAndViewsAndTheirColumns)
{
    for (const BaseProva &b : Bases()) {
        SCOPED_TRACE(b.driver);
        Connecta(b);
        tvtest::ResetUser();
        CONNEXIO_ODBC *c = &bd->connexions[0];
        uint16_t ultima = (uint16_t)(c->NSentencies - 1);
        ASSERT_TRUE(LlegeixTaulesODBC(bd, 0, ultima, 0));
        EXPECT_EQ(c->NSentencies, ultima) << "the last statement is dropped";
        std::set<std::string> noms;
        for (uint16_t t = 0; t < c->NTaules; t++) {
            ASSERT_NE(c->taules[t].TipusTaula, nullptr);
            EXPECT_TRUE(!strcmp(c->taules[t].TipusTaula, "TABLE") || !strcmp(c->taules[t].TipusTaula, "VIEW"));
            noms.insert(c->taules[t].taula);
        }
        std::string esperat = b.client(b.pg ? "SELECT table_name FROM information_schema.tables WHERE "
                                              "table_schema='public' ORDER BY table_name"
                                            : "SELECT name FROM sqlite_master WHERE type IN ('table','view') "
                                              "ORDER BY name");
        std::string llista;
        for (const std::string &n : noms) llista += n + "\n";
        EXPECT_EQ(llista, esperat);
        EXPECT_FALSE(LlegeixTaulesODBC(bd, 0, 0, 0)) << "a second reading is refused";

        ASSERT_TRUE(ReservaSentenciaODBC(bd, 0, 0xFFFF, nullptr));
        uint16_t k = 0;
        while (k < c->NTaules && strcmp(c->taules[k].taula, "t") != 0) k++;
        ASSERT_LT(k, c->NTaules);
        ASSERT_TRUE(LlegeixCampsTaulaODBC(bd, 0, 0, k));
        const TAULA_ODBC &t = c->taules[k];
        ASSERT_EQ(t.ncamps, 4);
        const char *noms_camps[] = {"id", "nom", "valor", "llarg"};
        const char tipus_dbf[] = {'N', 'C', 'N', 'C'};
        for (int i = 0; i < 4; i++) {
            EXPECT_STREQ(t.camp[i].NomCamp, noms_camps[i]);
            EXPECT_EQ(TipusDBFDeTipusSQL(&t.camp[i]), tipus_dbf[i]) << i;
        }
        EXPECT_EQ(t.camp[2].escala, t.camp[2].EscalaOriginal ? t.camp[2].EscalaOriginal : 16)
            << "a double with no decimal digits has 16";
        tvtest::ResetUser();
        EXPECT_FALSE(LlegeixCampsTaulaODBC(bd, 0, 0, c->NTaules));
        EXPECT_TRUE(AlgunaCaixaConte("Wrong table index."));

        EXPECT_EQ(LlegeixTipusDadesODBC(bd, 0), 0);
        EXPECT_GT(c->NTipusDades, 0u);
        std::set<std::string> tipus;
        for (uint32_t d = 0; d < c->NTipusDades; d++) tipus.insert(c->TipusDades[d].NomTipus);
        EXPECT_TRUE(tipus.count("varchar")) << "varchar is a type of both products";
        EXPECT_EQ(bd->NConsultesSQL, 0u) << "the temporary query slot is removed";
    }
}

// A table opened by name on both drivers reads the rows the client reads; the table with a hostile name
// is reached through its delimited name.
TEST_F(ConsultaODBC, OpensATableAndReadsTheClientsRows)
{
    for (const BaseProva &b : Bases()) {
        SCOPED_TRACE(b.driver);
        for (uint32_t bloc : {0u, 3u}) {
            AlliberaBDODBC(bd);
            bd = nullptr;
            tvtest::ResetUser();
            ASSERT_EQ(ObreTaulaODBC(&bd, tvtest::W(b.dsn).c_str(), nullptr, "t", nullptr, bloc, 0, 0), 0);
            const TAULA_ODBC *t = bd->consultes[0].descripcio;
            EXPECT_STREQ(t->comentari, "SELECT TAULA_QXM.* from \"t\" TAULA_QXM");
            EXPECT_EQ(t->NRegistres, 4u);
            EXPECT_EQ(bd->consultes[0].NFiles, 4u);
            EXPECT_EQ(Files(bd, 0, true), b.client("SELECT id FROM t ORDER BY id"));
            // The long text is measured: its whole value is there.
            int32_t llarg = CercaIndexCampODBC(t, "llarg");
            ASSERT_GE(llarg, 0);
            EXPECT_EQ(std::string(bd->consultes[0].files[1] +
                                  t->camp[llarg].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles) + "\n",
                      b.client("SELECT llarg FROM t WHERE id=2"));
            EXPECT_EQ(std::to_string(t->camp[llarg].AmpladaReal) + "\n", b.client("SELECT max(length(llarg)) FROM t"));
            // NULL is an empty text and does not count in the real width.
            int32_t nom = CercaIndexCampODBC(t, "nom");
            EXPECT_STREQ(bd->consultes[0].files[2] + t->camp[nom].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles, "");
            EXPECT_EQ(t->camp[nom].AmpladaReal, 5u);
            EXPECT_TRUE(NomesAvisDriverNoProvat());
            }
        tvtest::ResetUser();
        ASSERT_EQ(ObreTaulaODBC(&bd, nullptr, nullptr, "ta\"ula rara", nullptr, 0, 0, 0), 0);
        EXPECT_EQ(Files(bd, 0), b.client("SELECT * FROM \"ta\"\"ula rara\""));
        EXPECT_EQ(bd->connexions[0].NSentencies, 1);
        EXPECT_EQ(bd->NConsultesSQL, 1u);
    }
}

TEST_F(ConsultaODBC, ExecutionDescribesResultsAndFailsCleanly)
{
    for (const BaseProva &b : Bases()) {
        SCOPED_TRACE(b.driver);
        Connecta(b);
        tvtest::ResetUser();
        SQLHSTMT s = ExecutaConsultaODBC(bd, 0, 0, 0xFFFF, "select id, nom, id, id from t", nullptr, 0, nullptr,
                                         nullptr, 0, 0);
        ASSERT_NE(s, nullptr);
        const TAULA_ODBC *t = bd->consultes[0].descripcio;
        ASSERT_EQ(t->ncamps, 4);
        EXPECT_STREQ(t->camp[2].NomCamp, "id_1");
        EXPECT_STREQ(t->camp[3].NomCamp, "id_2");
        int avisos = 0;
        for (auto &c : tvtest::User().boxes) avisos += c.text.find("contains equal field names (id") != std::string::npos;
        EXPECT_EQ(avisos, 3);
        EXPECT_STREQ(t->TipusTaula, "select");

        // A statement that is not a SELECT runs with no fields and the driver's row count.
        ASSERT_NE(ExecutaConsultaODBC(bd, 1, 0, 0xFFFF, "UPDATE guarda SET a=a", nullptr, 0, nullptr, nullptr, 0, 0),
                  nullptr);
        EXPECT_STREQ(bd->consultes[1].descripcio->TipusTaula, "UPDATE");
        EXPECT_EQ(bd->consultes[1].descripcio->ncamps, 0);
        EXPECT_EQ(bd->consultes[1].descripcio->NRegistres, 1u);
        tvtest::ResetUser();
        uint32_t n = 0;
        char **files = nullptr;
        EXPECT_EQ(LlegeixFilesODBC(s, bd->consultes[1].descripcio, &files, 1, SQL_FETCH_NEXT, 0, &n, nullptr, nullptr), 1);
        EXPECT_TRUE(AlgunaCaixaConte("The SQL sentence 'UPDATE' did not generate results."));
        EXPECT_EQ(files, nullptr);

        // A failing statement removes its slot and sets the failure reason.
        tvtest::ResetUser();
        EXPECT_EQ(ExecutaConsultaODBC(bd, 2, 0, 0xFFFF, "SELECT * FROM no_such_table", nullptr, 0, nullptr, nullptr, 0, 0),
                  nullptr);
        EXPECT_EQ(bd->NConsultesSQL, 2u);
        EXPECT_EQ(DonaDarrerErrorConsultaODBC(), 2);
        EXPECT_EQ(DonaDarrerErrorConsultaODBC(), 0);
        EXPECT_FALSE(tvtest::User().boxes.empty());

        // The count runs on a derived table on both products and leaves nothing behind.
        uint16_t sentencies = bd->connexions[0].NSentencies;
        EXPECT_EQ(ComptaRegistresConsultaODBC(bd, 0, 0), 0);
        EXPECT_EQ(bd->consultes[0].descripcio->NRegistres, 4u);
        EXPECT_EQ(bd->NConsultesSQL, 2u);
        EXPECT_EQ(bd->connexions[0].NSentencies, sentencies);
        EXPECT_EQ(b.client("SELECT a FROM guarda"), "42\n");
    }
}

// Reading values with a condition: the rows are those the client returns for the same condition written
// by hand, and hostile values are only values.
TEST_F(ConsultaODBC, ValuesWithConditionsAndHostileValues)
{
    for (const BaseProva &b : Bases()) {
        SCOPED_TRACE(b.driver);
        AlliberaBDODBC(bd);
        bd = nullptr;
        ASSERT_EQ(ObreTaulaODBC(&bd, tvtest::W(b.dsn).c_str(), nullptr, "t", nullptr, 0, 0, 0), 0);
        struct Cas {
            uint8_t condicio;
            const char *valor;
            const char *sql;
        } casos[] = {
            {EQ, "alfa", "SELECT nom FROM t WHERE nom='alfa' ORDER BY nom"},
            {EQ, "be'ta", "SELECT nom FROM t WHERE nom='be''ta' ORDER BY nom"},
            {NO_EQ, "alfa", "SELECT nom FROM t WHERE nom<>'alfa' ORDER BY nom"},
            {EQ_SUBCADENA, "a", "SELECT nom FROM t WHERE nom LIKE '%a%' ORDER BY nom"},
            {EQ, "x' OR '1'='1", "SELECT nom FROM t WHERE nom='x'' OR ''1''=''1' ORDER BY nom"},
            {EQ, "'); DELETE FROM guarda; --", "SELECT nom FROM t WHERE nom='''); DELETE FROM guarda; --' ORDER BY nom"},
            {EQ_SUBCADENA, "%' OR 1=1 --", "SELECT nom FROM t WHERE nom LIKE '%%'' OR 1=1 --%' ORDER BY nom"},
        };
        uint32_t nom = (uint32_t)CercaIndexCampODBC(bd->consultes[0].descripcio, "nom");
        for (const Cas &c : casos) {
            SCOPED_TRACE(c.valor);
            char **files = nullptr;
            uint32_t n = 0;
            int32_t amplada = 0;
            ASSERT_EQ(LlegeixValorsCampsODBC(bd, 1, &nom, nom, c.condicio, c.valor, &files, &n, &amplada,
                                             VALORS_ODBC_TREU_BLANCS | VALORS_ODBC_AMB_ZERO | VALORS_ODBC_DISTINCT),
                      1);
            std::string r;
            for (uint32_t f = 0; f < n; f++) r += std::string(files[f]) + "\n";
            EXPECT_EQ(r, b.client(c.sql));
            if (files) AlliberaMatriu2DGlobal(files);
            EXPECT_EQ(bd->NConsultesSQL, 1u);
            EXPECT_EQ(bd->connexions[0].NSentencies, 1);
        }
        // Ordered comparisons take numbers as numbers, and anything else as a quoted text.
        uint32_t id = (uint32_t)CercaIndexCampODBC(bd->consultes[0].descripcio, "id");
        struct Ordenat {
            uint8_t condicio;
            const char *valor, *sql;
        } ordenats[] = {
            {GT_EQ, "2", "SELECT id FROM t WHERE id>=2 ORDER BY id"},
            {INTERVAL, "2,3", "SELECT id FROM t WHERE id>=2 AND id<=3 ORDER BY id"},
            {INTERVAL, "3", "SELECT id FROM t WHERE id>=3 AND id<=3 ORDER BY id"},
        };
        for (const Ordenat &o : ordenats) {
            char **files = nullptr;
            uint32_t n = 0;
            int32_t amplada = 0;
            ASSERT_EQ(LlegeixValorsCampsODBC(bd, 1, &id, id, o.condicio, o.valor, &files, &n, &amplada,
                                             VALORS_ODBC_TREU_BLANCS | VALORS_ODBC_AMB_ZERO | VALORS_ODBC_DISTINCT),
                      1);
            std::string r;
            for (uint32_t f = 0; f < n; f++) r += std::string(files[f]) + "\n";
            EXPECT_EQ(r, b.client(o.sql)) << o.valor;
            if (files) AlliberaMatriu2DGlobal(files);
        }
        tvtest::ResetUser();
        char **files = nullptr;
        uint32_t n = 0;
        int32_t amplada = 0;
        // A hostile "number" is a text literal: the statement fails on a type mismatch or finds nothing, and
        // never runs what follows the value.
        LlegeixValorsCampsODBC(bd, 1, &id, id, LT, "1); DELETE FROM guarda; --", &files, &n, &amplada, 3);
        if (files) AlliberaMatriu2DGlobal(files);
        EXPECT_EQ(b.client("SELECT a FROM guarda"), "42\n");

        // An index outside the fields is refused before any statement runs.
        tvtest::ResetUser();
        uint32_t fora = (uint32_t)bd->consultes[0].descripcio->ncamps;
        EXPECT_EQ(LlegeixValorsCampsODBC(bd, 1, &fora, 0, 99, nullptr, &files, &n, &amplada, 0), 0);
        EXPECT_TRUE(AlgunaCaixaConte("j>taula_odbc_ori->ncamps"));

        LECTURA_CAMPS_BD l{};
        ASSERT_EQ(PreparaLecturaCampsODBC(bd, &l), 1);
        EXPECT_EQ(l.n_camps, 4u);
        EXPECT_EQ(l.n_registres, 4u);
        EXPECT_STREQ(l.files[0] + l.offsets[1], "alfa");
        EXPECT_EQ(CercaCampEnLlistaODBC(bd, "nom", &l), 1);
        tvtest::ResetUser();
        EXPECT_EQ(CercaCampEnLlistaODBC(bd, "NOM", &l), -1);
        EXPECT_TRUE(AlgunaCaixaConte("Cannot find the field NOM"));
        AlliberaLecturaCampsBD(&l);
    }
}

// Fetching in blocks: a short last block is replaced by the last full one; mode 99 ends quietly; blocks of
// a counted total never store more rows than were counted; a fetch that fails is a failure.
TEST_F(ConsultaODBC, BlockFetchingModes)
{
    std::string carpeta = tvtest::NewFolder("blocs");
    std::string db = carpeta + "/b.db";
    ClientSQLite(db, "CREATE TABLE n(a INTEGER);"
                     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<100) INSERT INTO n SELECT x FROM c;");
    ASSERT_EQ(ClientSQLite(db, "SELECT count(*) FROM n;"), "100\n");
    EscriuDSNSQLite(carpeta + "/b.dsn", db);
    Connecta({kDriverSQLite, carpeta + "/b.dsn", nullptr, false});

    auto executa = [&](const char *sql) {
        SQLHSTMT s = ExecutaConsultaODBC(bd, 0, 0, 0, sql, nullptr, 0, nullptr, nullptr, 0, 0);
        EXPECT_NE(s, nullptr);
        return s;
    };
    auto valors = [&](char **files, uint32_t n) {
        std::string r;
        for (uint32_t f = 0; f < n; f++) r += std::string(files[f]) + ",";
        return r;
    };
    SQLHSTMT s = executa("SELECT a FROM n WHERE a<=25 ORDER BY a");
    TAULA_ODBC *t = bd->consultes[0].descripcio;
    char **files = nullptr;
    uint32_t n = 0;
    std::vector<std::string> blocs;
    for (int k = 0; k < 3; k++) {
        ASSERT_EQ(LlegeixFilesODBC(s, t, &files, 10, SQL_FETCH_NEXT, 0, &n, nullptr, nullptr), 1);
        ASSERT_NE(files, nullptr);
        blocs.push_back(valors(files, n));
    }
    EXPECT_EQ(blocs[0], "1,2,3,4,5,6,7,8,9,10,");
    EXPECT_EQ(blocs[2], "16,17,18,19,20,21,22,23,24,25,");
    tvtest::ResetUser();
    EXPECT_EQ(LlegeixFilesODBC(s, t, &files, 10, 99, 0, &n, nullptr, nullptr), 1);
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    AlliberaFilesODBC(files);
    files = nullptr;

    struct PerBlocs {
        uint32_t total, bloc, esperades;
    } per_blocs[] = {{100, 30, 100}, {100, 1, 100}, {40, 30, 40}};
    for (const PerBlocs &p : per_blocs) {
        s = executa("SELECT a FROM n ORDER BY a");
        t = bd->consultes[0].descripcio;
        ASSERT_EQ(LlegeixFilesODBCPerBlocs(s, t, &files, p.total, p.bloc, &n, nullptr), 1);
        EXPECT_EQ(n, p.esperades);
        EXPECT_STREQ(files[n - 1], std::to_string(p.esperades).c_str());
        AlliberaFilesODBC(files);
        files = nullptr;
    }

    s = executa("SELECT a FROM n ORDER BY a");
    ASSERT_EQ(LlegeixTotesFilesODBC(s, bd->consultes[0].descripcio, &files, &n, nullptr, 0), 0);
    EXPECT_EQ(n, 100u);
    AlliberaFilesODBC(files);
    files = nullptr;
}

// A table that asks for wide text gets its text columns so from the driver: the rows hold them in its code
// page ("?" for a character the page lacks, the width measured in that page) and the wide text as the
// server holds it, through every reader; numbers and nulls read as before.
TEST_F(ConsultaODBC, TextFetchedWideIntoACodePage)
{
    ASSERT_TRUE(ServidorPGEnMarxa());
    static int n_base = 0;
    std::string db = "ample" + std::to_string(n_base++);
    ASSERT_EQ(PsqlPG("postgres", "CREATE DATABASE " + db), "");
    ASSERT_EQ(PsqlPG(db, "CREATE TABLE t(id integer, nom varchar(8));"
                         "INSERT INTO t VALUES (1, 'Pla\u00e7a'), (2, '\u0141\u00f3d\u017a \u2192'), (3, NULL), (4, '5 \u20ac')"),
              "");
    std::string carpeta = tvtest::NewFolder("ample_pg");
    EscriuDSNPG(carpeta + "/d.dsn", db);
    Connecta({kDriverPG, carpeta + "/d.dsn", nullptr, true});
    tvtest::ResetUser();
    // The server's texts as UTF-16, by the C library's converter.
    std::vector<std::u16string> servidor;
    for (const std::string &l : tvtest::CommandOutputLines(
             "psql -X -q -A -t -h " + tvtest::QuoteForCommand(DonaServidorPG().carpeta) + " -U " + kUsuariPG + " -d " + db +
             " -c 'SELECT coalesce(nom, $$$$) FROM t ORDER BY id' 2>&1")) {
        iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
        ASSERT_NE(cd, (iconv_t)-1);
        std::string out(l.size() * 4 + 4, '\0');
        char *in = const_cast<char *>(l.data()), *o = &out[0];
        size_t n_in = l.size(), n_out = out.size();
        ASSERT_NE(iconv(cd, &in, &n_in, &o, &n_out), (size_t)-1) << l;
        iconv_close(cd);
        out.resize(out.size() - n_out);
        std::u16string w(out.size() / 2, u'\0');
        memcpy(&w[0], out.data(), out.size());
        servidor.push_back(w);
    }
    ASSERT_EQ(servidor.size(), 4u);
    const std::vector<std::string> esperat = {"Pla\xe7" "a", "?\xf3" "d? ?", "", "5 \x80"};
    auto comprova = [&](const char *lector, TAULA_ODBC *t, char **files, uint32_t n) {
        ASSERT_EQ(n, 4u) << lector;
        for (uint32_t f = 0; f < n; f++) {
            EXPECT_STREQ(files[f] + t->camp[0].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles, std::to_string(f + 1).c_str()) << lector;
            EXPECT_EQ(TextAmpleFilaODBC(t, files[f], 0), nullptr) << lector;
            EXPECT_EQ(std::string(files[f] + t->camp[1].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles), esperat[f]) << lector << f;
            const SQLWCHAR *w = TextAmpleFilaODBC(t, files[f], 1);
            ASSERT_NE(w, nullptr) << lector;
            std::u16string llegit;
            for (; *w; w++) llegit += (char16_t)*w;
            EXPECT_EQ(llegit, servidor[f]) << lector << f;
        }
        // "\u0141\u00f3d\u017a \u2192" is 6 characters, 6 bytes in the page (9 in UTF-8).
        EXPECT_EQ(t->camp[1].AmpladaReal, 6u) << lector;
    };
    const char *sql = "SELECT id, nom FROM t ORDER BY id";
    for (int lector = 0; lector < 3; lector++) {
        SQLHSTMT s = ExecutaConsultaODBC(bd, 0, 0, 0, sql, nullptr, 0, nullptr, nullptr, 0, 0);
        ASSERT_NE(s, nullptr);
        TAULA_ODBC *t = bd->consultes[0].descripcio;
        t->JocTextAmple = 1252;
        char **files = nullptr;
        uint32_t n = 0;
        if (lector == 0) {
            ASSERT_EQ(LlegeixFilesODBC(s, t, &files, 10, 99, 0, &n, nullptr, nullptr), 1);
            comprova("blocks", t, files, n);
        } else if (lector == 1) {
            ASSERT_EQ(LlegeixFilesODBCPerBlocs(s, t, &files, 4, 3, &n, nullptr), 1);
            comprova("counted blocks", t, files, n);
        } else {
            ASSERT_EQ(LlegeixTotesFilesODBC(s, t, &files, &n, nullptr, 0), 0);
            comprova("all rows", t, files, n);
        }
        AlliberaFilesODBC(files);
    }
    std::vector<std::string> caixes;
    for (const auto &b : tvtest::User().boxes) caixes.push_back(b.text);
    EXPECT_TRUE(caixes.empty()) << ::testing::PrintToString(caixes);
}

// A fetch that fails half-way (a server cursor read two rows at a time, and a division by zero on the fourth
// row) is a failure of the whole reading, not a success with the rows before it.
TEST_F(ConsultaODBC, AFetchThatFailsIsAFailure)
{
    ASSERT_TRUE(ServidorPGEnMarxa());
    PsqlPG("postgres", "CREATE DATABASE fetch_falla");
    std::string carpeta = tvtest::NewFolder("fetch_falla");
    EscriuDSNPG(carpeta + "/f.dsn", "fetch_falla");
    tvtest::WriteFile(carpeta + "/f.dsn", tvtest::ReadFile(carpeta + "/f.dsn") + "UseDeclareFetch=1\nFetch=2\n");
    Connecta({kDriverPG, carpeta + "/f.dsn", nullptr, true});
    SQLHSTMT s = ExecutaConsultaODBC(bd, 0, 0, 0, "SELECT CASE WHEN a>3 THEN 1/(a-a) ELSE a END AS v FROM "
                                     "generate_series(1,10) a", nullptr, 0, nullptr, nullptr, 0, 0);
    ASSERT_NE(s, nullptr);
    char **files = nullptr;
    uint32_t n = 0;
    tvtest::ResetUser();
    EXPECT_EQ(LlegeixTotesFilesODBC(s, bd->consultes[0].descripcio, &files, &n, nullptr, 0), 1);
    EXPECT_EQ(files, nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(AlgunaCaixaConte("division by zero"));
}

// The cursor of each statement is the one the driver offers first in the system's order, read back from the
// statement, and the driver's ODBC version is kept.
TEST_F(ConsultaODBC, StatementCursorsOnBothDrivers)
{
    for (const BaseProva &b : Bases()) {
        SCOPED_TRACE(b.driver);
        Connecta(b);
        CONNEXIO_ODBC *c = &bd->connexions[0];
        EXPECT_EQ(c->Versio_ODBC_suportada, 3u);
        SQLUINTEGER opcions = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetInfo(c->connexio, SQL_SCROLL_OPTIONS, &opcions, sizeof opcions, nullptr)));
        bool conegut = false;
        EXPECT_EQ(c->TipusCursor, TipusCursorDeOpcionsScroll(opcions, &conegut));
        SQLULEN tipus = 99;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetStmtAttr(c->sentencies[0], SQL_ATTR_CURSOR_TYPE, &tipus, 0, nullptr)));
        EXPECT_EQ(tipus, c->TipusCursor);

        // Concurrency from a mask: the first bit in the order values, row versions, locking, read only.
        struct Cas {
            uint32_t mascara, versio;
            BOOL resultat;
            const char *missatge;
        } casos[] = {
            {0x01, 3, TRUE, nullptr},
            {0, 3, TRUE, nullptr},
            {0x20, 3, FALSE, "QX ODBC error 2620: Cursor type module (32)"},
            {0x20, 2, FALSE, "QX ODBC error 2678: Cursor type module"},
            {0x01, 4, FALSE, "QX ODBC error 2684: Cursor type module"},
        };
        for (const Cas &k : casos) {
            tvtest::ResetUser();
            EXPECT_EQ(EstableixConcurrenciaODBC(c->sentencies[0], k.mascara, k.versio), k.resultat) << k.mascara;
            if (k.missatge) {
                EXPECT_TRUE(AlgunaCaixaConte(k.missatge)) << k.missatge;
            }
            else // the driver check warns once per driver and process
                for (const auto &caixa : tvtest::User().boxes)
                    if (caixa.text.find("not tested") == std::string::npos) ADD_FAILURE() << caixa.text;
        }
        tvtest::ResetUser();
        uint32_t mascara = 0;
        EXPECT_FALSE(DonaAtributsCursorODBC(c->connexio, &mascara, 3, 7));
        EXPECT_TRUE(AlgunaCaixaConte("QX ODBC error 2720: Cursor type module"));
    }
}

} // namespace

namespace {

// A table handle of the ODBC kind answers through its first query, on both drivers: fields, records,
// values, the connection text, copies, and the table-qualified SQL form of a selection.
TEST_F(ConsultaODBC, TableHandleOfAnOdbcQuery)
{
    for (const BaseProva &b : Bases()) {
        SCOPED_TRACE(b.driver);
        Connecta(b);
        ASSERT_TRUE(LlegeixTaulesODBC(bd, 0, 0, 0));
        ASSERT_EQ(ObreTaulaODBC(&bd, nullptr, nullptr, nullptr, "SELECT * from t", 0, 0, 0), 0);
        BD_TAULA h;
        InicialitzaBD(&h, BD_ODBC, bd, 0);
        bd = nullptr; // the handle owns it now
        EXPECT_EQ(DonaNCampsBD(&h), 4u);
        EXPECT_EQ(DonaNRegistresBD(&h), 4u);
        EXPECT_STREQ(DonaNomCampBD(&h, 1, 0), "nom");
        EXPECT_EQ(DonaTipusCampBD(&h, 0, 0), 'N');
        EXPECT_EQ(DonaTipusCampBD(&h, 0, 1), 'C');
        EXPECT_EQ(CercaIndexCampBD(&h, "VALOR"), 2);
        EXPECT_STREQ(DonaNomTaulaBD(&h), "t");
        std::string dsn = tvtest::W(b.dsn);
        EXPECT_EQ(std::string(DonaTextConnexioBD(&h)), dsn.substr(0, dsn.size() - 4) + ", t");

        uint32_t camps[] = {1};
        char **files = nullptr;
        int32_t amplada = 0;
        ASSERT_EQ(LlegeixValorsCampsBD(&h, 1, camps, &files, 1, &amplada), 1);
        // A value fills its width, as a cell does.
        EXPECT_EQ(std::string(files[0]), "alfa ");
        EXPECT_EQ(std::string(files[0], 4) + "\n", b.client("SELECT nom FROM t WHERE id=1"));
        AlliberaMatriu2DGlobal(files);

        LECTURA_CAMPS_BD l{};
        ASSERT_EQ(PreparaLecturaCampsBD(&h, &l), 1);
        EXPECT_EQ(l.n_registres, 4u);
        EXPECT_STREQ(l.files[3] + l.offsets[1], "gamma");
        AlliberaLecturaCampsBD(&l);

        BD_TAULA copia;
        ASSERT_EQ(CopiaBD(&copia, &h), 0);
        EXPECT_EQ(ComparaBD(&copia, &h, 0), 0);
        AlliberaBD(&copia);

        // The table-qualified condition: the table and field names delimited, the value a literal.
        SELECCIO_REGISTRES s{};
        s.estat = 0;
        PAS_ACCES_CAMP_BD4 pas{1, -1};
        s.condicio[0].acces.n_passos = 1;
        s.condicio[0].acces.pas = &pas;
        s.condicio[0].operador = EQ;
        char valor[] = "be'ta";
        s.condicio[0].valor = valor;
        char *text = nullptr;
        size_t mida = 0;
        tvtest::ResetUser();
        ASSERT_NE(ConverteixSeleccioASQL(&text, &mida, &s, nullptr, &h, nullptr, nullptr, SELECCIO_SQL_TAULES_ODBC),
                  nullptr);
        std::string condicio = text;
        AlliberaMemoriaGlobal(text);
        EXPECT_NE(condicio.find("\"t\".\"nom\""), std::string::npos) << condicio;
        EXPECT_EQ(b.client("SELECT nom FROM t WHERE " + condicio), "be'ta\n");
        char nom0[MAX_PATH] = "";
        char *noms[] = {nom0};
        uint32_t n = 0;
        EXPECT_EQ(DonaNomsTaulesODBCSeleccio(&s, &h, 1, &n, noms, 1), 0);
        EXPECT_EQ(n, 1u);
        EXPECT_STREQ(nom0, "\"t\"");
        AlliberaBD(&h);
    }
}

} // namespace

namespace {

std::vector<std::string> FitxersDSNTemporals()
{
    char carpeta[MAX_PATH] = "";
    DonaDirectoriTemporal(carpeta);
    std::string llista = tvtest::CommandOutput("ls " + tvtest::QuoteForCommand(CamiPerAODBC(carpeta)) + " 2>/dev/null");
    std::vector<std::string> dsn;
    size_t p = 0;
    for (size_t q; (q = llista.find('\n', p)) != std::string::npos; p = q + 1) {
        std::string nom = llista.substr(p, q - p);
        if (nom.size() > 4 && nom.substr(nom.size() - 4) == ".dsn") dsn.push_back(nom);
    }
    return dsn;
}

// A data file opens through the driver that declares its extension, with a file DSN that is gone afterwards;
// a file no driver declares is refused naming it.
TEST_F(ConsultaODBC, DataFileConnections)
{
    std::string carpeta = tvtest::NewFolder("fitxer_dades");
    std::string db = carpeta + "/Dades.DB";
    ClientSQLite(db, "CREATE TABLE t(a INTEGER, b VARCHAR(5)); INSERT INTO t VALUES (1,'u'),(2,'dos');");
    std::vector<std::string> abans = FitxersDSNTemporals();
    ASSERT_EQ(ObreTaulaODBC(&bd, nullptr, tvtest::W(db).c_str(), "t", nullptr, 0, 0, 0), 0);
    EXPECT_EQ(FitxersDSNTemporals(), abans);
    const CONNEXIO_ODBC &c = bd->connexions[0];
    EXPECT_STREQ(c.szNomFitxerDSN, tvtest::W(db).c_str());
    EXPECT_EQ(c.UsFitxer, 2u);
    EXPECT_EQ(Files(bd, 0), ClientSQLite(db, "SELECT a, b FROM t;"));
    bool trobat = false;
    for (int16_t d = 0; d < bd->NDrivers; d++)
        trobat = trobat || (bd->drivers[d].descripcio && std::string(bd->drivers[d].descripcio) == kDriverSQLite &&
                            bd->drivers[d].FileExtns && std::string(bd->drivers[d].FileExtns) == "*.db,*.sqlite");
    EXPECT_TRUE(trobat);
    AlliberaBDODBC(bd);
    bd = nullptr;

    tvtest::ResetUser();
    std::string desconegut = carpeta + "/dades.qqq";
    tvtest::WriteFile(desconegut, "x");
    EXPECT_EQ(ObreTaulaODBC(&bd, nullptr, tvtest::W(desconegut).c_str(), "t", nullptr, 0, 0, 0), 1);
    EXPECT_EQ(bd, nullptr);
    EXPECT_TRUE(AlgunaCaixaConte("Cannot open " + tvtest::W(desconegut) + " file.\nNo driver list found on this machine.\n"));
    EXPECT_EQ(FitxersDSNTemporals(), abans);
}

} // namespace

namespace {

// With neither a statement nor a table the user chooses in the dialog: a table from the list, or a
// statement typed; the dialog remembers the last choice, and a cancel is a decline.
TEST_F(ConsultaODBC, TableOrStatementChosenInTheDialog)
{
    for (const BaseProva &b : Bases()) {
        SCOPED_TRACE(b.driver);
        Connecta(b);
        AlliberaTriaTaulaOSQL();
        ASSERT_TRUE(LlegeixTaulesODBC(bd, 0, 0, 0));
        ASSERT_TRUE(ReservaSentenciaODBC(bd, 0, 0xFFFF, nullptr));
        const CONNEXIO_ODBC *c = &bd->connexions[0];
        int guarda = -1;
        for (int t = 0; t < c->NTaules; t++)
            if (!strcmp(c->taules[t].taula, "guarda")) guarda = t;
        ASSERT_GE(guarda, 0);

        tvtest::ResetUser();
        ASSERT_TRUE(tvtest::User().Queue("choose 121 #" + std::to_string(guarda)));
        ASSERT_TRUE(tvtest::User().Queue("click 1"));
        SQLHSTMT s = ExecutaConsultaODBC(bd, 0, 0, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, 0);
        ASSERT_NE(s, nullptr);
        ASSERT_FALSE(tvtest::User().windows.empty());
        EXPECT_EQ(tvtest::User().windows.back().name, NOM_DIALEG_TRIA_TAULA_O_SQL);
        EXPECT_STREQ(bd->consultes[0].descripcio->comentari, "SELECT * from \"guarda\"");
        EXPECT_EQ(bd->consultes[0].TaulaOrigen, &c->taules[guarda]);

        // The next time the same entry is proposed; a typed statement runs as typed.
        tvtest::ResetUser();
        ASSERT_TRUE(tvtest::User().Queue("click 102"));
        ASSERT_TRUE(tvtest::User().Queue("type 131   SELECT a FROM guarda WHERE a=42  "));
        ASSERT_TRUE(tvtest::User().Queue("click 1"));
        s = ExecutaConsultaODBC(bd, 0, 0, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, 0);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(bd->consultes[0].descripcio->comentari, "SELECT a FROM guarda WHERE a=42");

        // A blank statement keeps the dialog open with its message; cancel then declines.
        tvtest::ResetUser();
        ASSERT_TRUE(tvtest::User().Queue("type 131  "));
        ASSERT_TRUE(tvtest::User().Queue("click 1"));
        ASSERT_TRUE(tvtest::User().Queue("click 2"));
        EXPECT_EQ(ExecutaConsultaODBC(bd, 0, 0, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, 0), nullptr);
        EXPECT_TRUE(AlgunaCaixaConte("You should select a table or type an SQL sentence."));
        EXPECT_EQ(DonaDarrerErrorConsultaODBC(), 1);
        AlliberaTriaTaulaOSQL();
    }
}

TEST(TriaTaulaODBC, KindLettersAndPresets)
{
    tvtest::OpenMessageTables();
    struct Cas {
        const char *tipus;
        char lletra;
    } casos[] = {{"TABLE", 'T'}, {"view", 'V'}, {"SELECT", 'S'}, {"UPDATE", 'U'}, {"SYSTEM TABLE", 0}, {nullptr, 0}};
    for (const Cas &c : casos) {
        TAULA_ODBC t{};
        t.TipusTaula = (char *)c.tipus;
        EXPECT_EQ(DonaLletraTipusTaulaODBC(&t), c.lletra) << (c.tipus ? c.tipus : "null");
    }
    tvtest::ResetUser();
    EXPECT_EQ(ReservaTriaTaulaOSQL("SELECT * FROM t"), 1);
    EXPECT_EQ(ReservaTriaTaulaOSQL("roads"), 1);
    PARAMETRES_TRIA_TAULA_O_SQL p{"reserva", nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(MostraTriaTaulaOSQL(nullptr, &p), 0);
    EXPECT_TRUE(AlgunaCaixaConte("Unexpected error in line"));
    AlliberaTriaTaulaOSQL();
}

} // namespace

namespace {

// A REL names an ODBC table: a table name or one SELECT, on a connection that only reads; anything more in
// the text, or a query that would write, leaves the database as it was.
TEST_F(ConsultaODBC, TablesNamedByARel)
{
    for (const BaseProva &b : Bases()) {
        SCOPED_TRACE(b.driver);
        if (b.pg)
            b.client("CREATE FUNCTION escriu() RETURNS integer AS 'INSERT INTO guarda VALUES (1); SELECT 1' "
                     "LANGUAGE sql VOLATILE");
        std::string carpeta = tvtest::NewFolder("rel_odbc");
        std::string rel = tvtest::W(carpeta + "/capa.rel");
        tvtest::WriteFile(carpeta + "/capa.rel", "[TAULA_PRINCIPAL]\nvia=ODBC\n");
        std::string dsn = tvtest::W(b.dsn);
        BDODBC *r = ObreBDODBCDeREL(dsn.c_str(), "t", rel.c_str(), "TAULA_PRINCIPAL", 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->consultes[0].descripcio->NRegistres, 4u);
        EXPECT_EQ(r->consultes[0].descripcio->IdGrafic, 4);
        AlliberaBDODBC(r);

        struct Cas {
            const char *taula;
            bool pg_only;
        } hostils[] = {
            {"SELECT * FROM t; DELETE FROM guarda", false},
            {"SELECT * FROM t;DELETE FROM guarda;", false},
            {"SELECT * INTO copia FROM t", false},
            {"SELECT escriu()", true},
        };
        for (const Cas &c : hostils) {
            if (c.pg_only && !b.pg) continue;
            SCOPED_TRACE(c.taula);
            tvtest::ResetUser();
            EXPECT_EQ(ObreBDODBCDeREL(dsn.c_str(), c.taula, rel.c_str(), "TAULA_PRINCIPAL", 0), nullptr);
            EXPECT_FALSE(tvtest::User().boxes.empty());
            EXPECT_EQ(b.client("SELECT a FROM guarda"), "42\n");
        }
        EXPECT_EQ(b.client(b.pg ? "SELECT count(*) FROM information_schema.tables WHERE table_name='copia'"
                                : "SELECT count(*) FROM sqlite_master WHERE name='copia'"),
                  "0\n");
        // A statement that only reads, with a ';' inside a text and one at the end, runs.
        r = ObreBDODBCDeREL(dsn.c_str(), "SELECT nom FROM t WHERE nom <> 'a;b';", rel.c_str(), "TAULA_PRINCIPAL", 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->consultes[0].descripcio->NRegistres, 3u);
        AlliberaBDODBC(r);
    }
}

TEST_F(ConsultaODBC, TableDescribedInARel)
{
    std::string carpeta = tvtest::NewFolder("rel_descrita");
    std::string rel = carpeta + "/d.rel";
    tvtest::WriteFile(rel, "[TAULA_PRINCIPAL]\nDBMS_Nom=DBASE\nDelimitadorCampSQL=[\nnFitxes=*\n"
                           "NomCamp_1=nom\nNomCamp_2=valor\nNomCamp_4=perdut\n"
                           "[TAULA_PRINCIPAL:nom]\nTipus=12\nPrecisio=20\nEscala=0\nEscala_Original=0\nNullable=1\n"
                           "Display_Size=20\nTipusOriginal=VARCHAR\n"
                           "[TAULA_PRINCIPAL:valor]\nTipus=8\nPrecisio=15\nEscala=0\nEscala_Original=0\nNullable=1\n");
    // A dBASE table whose name holds a blank is opened after the question is answered yes.
    tvtest::User().QueueAnswer(IDYES);
    BDODBC *r = ObreBDODBCDeREL("C:\\no\\font.dsn", "my table", tvtest::W(rel).c_str(), "TAULA_PRINCIPAL", 1);
    ASSERT_NE(r, nullptr);
    const TAULA_ODBC *t = r->consultes[0].descripcio;
    EXPECT_STREQ(t->comentari, "SELECT * from [my table]");
    EXPECT_EQ(t->NRegistres, UINT32_MAX);
    ASSERT_EQ(t->ncamps, 2);
    EXPECT_STREQ(t->camp[0].NomCamp, "NOM");
    EXPECT_STREQ(t->camp[0].descripcio.text[0], "nom");
    EXPECT_EQ(t->camp[0].Display_Size, 20u);
    EXPECT_EQ(t->camp[1].Display_Size, 255u);
    EXPECT_STREQ(t->camp[1].unitats, "?");
    EXPECT_EQ(r->connexions[0].connexio, nullptr);
    AlliberaBDODBC(r);

    rel = carpeta + "/sense_escala.rel";
    tvtest::WriteFile(rel, "[TAULA_PRINCIPAL]\nnFitxes=0\nNomCamp_1=a\n[TAULA_PRINCIPAL:a]\nTipus=4\nPrecisio=10\n"
                           "Escala=0\nNullable=1\n");
    tvtest::ResetUser();
    EXPECT_EQ(ObreBDODBCDeREL("C:\\no\\font.dsn", "t", tvtest::W(rel).c_str(), "TAULA_PRINCIPAL", 1), nullptr);
    EXPECT_TRUE(AlgunaCaixaConte("Could not determine resulting field type from SQL sentence."));

    BD_TAULA h{};
    rel = carpeta + "/altre_rel.rel";
    tvtest::WriteFile(rel, "[TAULA_PRINCIPAL]\nNomFitxer=altre.rel\n");
    tvtest::ResetUser();
    EXPECT_EQ(ObreTaulaODBCDeREL(&h, "TAULA_PRINCIPAL", tvtest::W(rel).c_str(), "SELECT 1"), 1);
    EXPECT_TRUE(AlgunaCaixaConte("Wrong value altre.rel in key NomFitxer"));
}

} // namespace

namespace {

// A layer's REL whose main table is reached through ODBC: the REL reader opens the connection file beside
// the REL, runs the table or query and finds the identifier, relational and entity fields by name.
TEST_F(ConsultaODBC, LayerWhoseRelNamesAnOdbcTable)
{
    struct Cas {
        const char *claus;     // keys of [TAULA_PRINCIPAL] after via and NomFitxer
        int resultat;
        const char *recompte;  // the same rows counted by the database's own client; null when the read fails
        int32_t id_grafic, id_entitat;
        const char *missatge;  // a box that must be shown, or null for none
    } casos[] = {
        {"Taula=t\nIdGrafic=id\nIdEntitat=nom\n", 1, "SELECT count(*) FROM t", 0, 1, nullptr},
        {"Taula=SELECT nom, id FROM t WHERE id < 3 ; \nIdGrafic=ID\n", 1, "SELECT count(*) FROM t WHERE id < 3", 1,
         INT32_MAX, "This  ';'  should be removed"},
        {"Taula=t\nIdGrafic=id\nIdEntitat=cap\n", 1, "SELECT count(*) FROM t", 0, INT32_MAX, "cap"},
        {"Taula=  \nIdGrafic=id\n", 0, nullptr, 0, 0, "Cannot find the key Taula in section [TAULA_PRINCIPAL]"},
        {"Taula=t\nIdGrafic=nom\n", 0, nullptr, 0, 0, "Wrong file format found in"},
        {"Taula=t\n", 0, nullptr, 0, 0, "Wrong file format found in"},
        {"Taula=SELECT * FROM t; DELETE FROM guarda\nIdGrafic=id\n", 0, nullptr, 0, 0, "DELETE FROM guarda"},
    };
    for (const BaseProva &b : Bases()) {
        SCOPED_TRACE(b.driver);
        std::string carpeta = b.dsn.substr(0, b.dsn.rfind('/'));
        int n = 0;
        for (const Cas &c : casos) {
            SCOPED_TRACE(c.claus);
            std::string rel = carpeta + "/capa" + std::to_string(n++) + ".rel";
            tvtest::WriteFile(rel, std::string("[TAULA_PRINCIPAL]\nvia=ODBC\nNomFitxer=d.dsn\n") + c.claus);
            tvtest::ResetUser();
            BD_TAULA h{};
            ASSERT_EQ(LlegeixTaulaDeREL(SECCIO_TAULA_PRINCIPAL, &h, nullptr, 0, tvtest::W(rel).c_str(), nullptr, 0),
                      c.resultat);
            if (c.missatge) {
                EXPECT_TRUE(AlgunaCaixaConte(c.missatge));
            }
            else // the driver check warns once per driver and process
                for (const auto &caixa : tvtest::User().boxes)
                    if (caixa.text.find("not tested") == std::string::npos) ADD_FAILURE() << caixa.text;
            if (c.resultat) {
                ASSERT_EQ(h.TipusBD, BD_ODBC);
                ASSERT_NE(h.descriptor, nullptr);
                const TAULA_ODBC *t = ((BDODBC *)h.descriptor)->consultes[0].descripcio;
                EXPECT_EQ(std::to_string(t->NRegistres) + "\n", b.client(c.recompte));
                EXPECT_EQ(t->IdGrafic, c.id_grafic);
                EXPECT_EQ(t->CampRelacional, c.id_grafic);
                EXPECT_EQ(t->IdEntitat, c.id_entitat);
                EXPECT_STREQ(h.alies, "PRINCIPAL");
            } else {
                EXPECT_EQ(h.descriptor, nullptr);
                EXPECT_EQ(h.alies, nullptr);
            }
            AlliberaBD(&h);
            EXPECT_EQ(b.client("SELECT a FROM guarda"), "42\n");
        }
    }
}

} // namespace

namespace {

// The field sections of an ODBC main table document its columns as they do a DBF's, and the geometry and
// topology section gives its columns their roles.
TEST_F(ConsultaODBC, FieldSectionsAndRolesOfAnOdbcTable)
{
    for (const BaseProva &b : Bases()) {
        SCOPED_TRACE(b.driver);
        std::string carpeta = b.dsn.substr(0, b.dsn.rfind('/'));
        std::string rel = carpeta + "/odbcX.rel";
        tvtest::WriteFile(rel, "[VERSIO]\nVers=5\nSubVers=0\n"
                               "[TAULA_PRINCIPAL]\nvia=ODBC\nNomFitxer=d.dsn\nTaula=t\nIdGrafic=id\n"
                               "[TAULA_PRINCIPAL:nom]\ndescriptor=Place name\nvisible=0\n"
                               "[TAULA_PRINCIPAL:llarg]\nURIDef=http://example.org/llarg\nsimbolitzable=0\n"
                               "[GEOMETRIA_I_TOPOLOGIA]\nNomCampCoordX=valor\n");
        tvtest::ResetUser();
        BD_TAULA h{};
        ASSERT_EQ(LlegeixTaulaDeREL(SECCIO_TAULA_PRINCIPAL, &h, nullptr, 0, tvtest::W(rel).c_str(), nullptr, 0), 1);
        ASSERT_EQ(h.TipusBD, BD_ODBC);
        const TAULA_ODBC *t = ((BDODBC *)h.descriptor)->consultes[0].descripcio;
        int32_t id = CercaIndexCampODBC(t, "id"), nom = CercaIndexCampODBC(t, "nom"), valor = CercaIndexCampODBC(t, "valor"),
                llarg = CercaIndexCampODBC(t, "llarg");
        ASSERT_TRUE(id >= 0 && nom >= 0 && valor >= 0 && llarg >= 0);
        EXPECT_STREQ(t->camp[nom].descripcio.text[0], "Place name");
        EXPECT_EQ(t->camp[nom].visible, 0);
        EXPECT_EQ(t->camp[id].visible, 1);
        EXPECT_STREQ(DonaDescripcioONomCampODBC(t, id, 0), "id") << "a field without section keeps its name";
        ASSERT_NE(t->camp[llarg].DefinicioURL, nullptr);
        EXPECT_STREQ(t->camp[llarg].DefinicioURL, "http://example.org/llarg");
        EXPECT_EQ(t->camp[llarg].simbolitzable, 0);
        EXPECT_EQ(t->camp[id].TipusCampGeoTopo, 1);
        EXPECT_EQ(t->camp[valor].TipusCampGeoTopo, 2);
        EXPECT_EQ(t->camp[nom].TipusCampGeoTopo, 0);
        AlliberaBD(&h);
    }
}

} // namespace

// A statement runs on the table handle's first connection as given; a value is quoted only for a text,
// date or logical field; the driver's functions and the data sources are read on both drivers.
TEST_F(ConsultaODBC, StatementsValuesFunctionsAndDataSources)
{
    for (const BaseProva &b : Bases()) {
        SCOPED_TRACE(b.driver);
        Connecta(b);
        SQLUSMALLINT *funcions = nullptr;
        ASSERT_TRUE(DonaFuncionsODBC(bd, 0, SQL_API_SQLFETCHSCROLL, &funcions));
        EXPECT_EQ(funcions[0], SQL_TRUE);
        free(funcions);
        funcions = nullptr;
        ASSERT_TRUE(DonaFuncionsODBC(bd, 0, SQL_API_ALL_FUNCTIONS, &funcions));
        EXPECT_EQ(funcions[SQL_API_SQLEXECDIRECT], SQL_TRUE);
        free(funcions);
        funcions = nullptr;
        tvtest::ResetUser();
        EXPECT_FALSE(DonaFuncionsODBC(bd, 0, SQL_API_ODBC3_ALL_FUNCTIONS, &funcions));
        EXPECT_TRUE(AlgunaCaixaConte("Pointer to NULL."));
        tvtest::ResetUser();
        EXPECT_FALSE(DonaFuncionsODBC(bd, 1, SQL_API_SQLFETCHSCROLL, &funcions));
        EXPECT_TRUE(AlgunaCaixaConte("Invalid HDBC index."));
        EXPECT_EQ(funcions, nullptr);

        char *fonts = nullptr;
        ASSERT_TRUE(LlegeixFontsDadesODBC(&bd->entorn, &fonts));
        EXPECT_EQ(fonts[0], '\0'); // the tests register no data source by name
        tvtest::ResetUser();
        EXPECT_FALSE(LlegeixFontsDadesODBC(&bd->entorn, &fonts));
        EXPECT_TRUE(AlgunaCaixaConte("Pointer to NULL."));
        free(fonts);

        ASSERT_EQ(ObreTaulaODBC(&bd, nullptr, nullptr, nullptr, "SELECT id, nom FROM t", 0, 0, 0), 0);
        BD_TAULA h;
        InicialitzaBD(&h, BD_ODBC, bd, 0);
        bd = nullptr; // the handle owns it now
        EXPECT_EQ(ExecutaSentenciaODBC(&h, "UPDATE guarda SET a = 43"), 0);
        EXPECT_EQ(b.client("SELECT a FROM guarda"), "43\n");
        tvtest::ResetUser();
        EXPECT_EQ(ExecutaSentenciaODBC(&h, "UPDATE no_hi_es SET a = 1"), 1);
        EXPECT_FALSE(tvtest::User().boxes.empty());
        EXPECT_EQ(b.client("SELECT a FROM guarda"), "43\n");

        char text[16] = "it's";
        EXPECT_STREQ(EncometaValorSQLSegonsTipus(text, sizeof text, &h, 0, 1), "'it''s'");
        char numero[16] = "12";
        EXPECT_STREQ(EncometaValorSQLSegonsTipus(numero, sizeof numero, &h, 0, 0), "12");
        char justet[6] = "it's";
        EXPECT_EQ(EncometaValorSQLSegonsTipus(justet, sizeof justet, &h, 0, 1), nullptr);
        EXPECT_STREQ(justet, "it's");
        AlliberaBD(&h);
    }
}
