// Dataset file lists of REL sections whose tables live in databases reached through ODBC (SQLite files and
// file DSNs): what each source brings in, the message for a source that only a conversion can take, and
// the conversion of a table into a DBF that travels in place of its database. Expected lists are written
// out by hand; the converted table is read back by dbfread and the rewritten REL by Python's configparser.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "qxz/conjdades.h"
#include "qxz/conjdades_odbc.h"
#include "ajuts_conjunt.h"
#include "ajuts_extreu.h"
#include "../dbf/dbf_util.h"
#include "../odbc/odbc_util.h"

namespace {

// A SQLite database of one table whose second column names files, made by the sqlite3 client.
std::string BaseLlistaODBC(const std::string &d)
{
    std::string db = d + "/dades.db";
    std::string sql = "CREATE TABLE t(nom VARCHAR(10), foto VARCHAR(40), n INTEGER);"
                      "INSERT INTO t VALUES ('a', 'fotos/x.jpg', 1);"
                      "INSERT INTO t VALUES ('b', 'doc.htm', 2);"
                      "INSERT INTO t VALUES ('c', 'http://h/y.jpg', 3);";
    std::string sortida = tvtest::CommandOutput("sqlite3 " + tvtest::QuoteForCommand(db) + " " + tvtest::QuoteForCommand(sql) + " 2>&1");
    EXPECT_EQ(sortida, "") << "the sqlite3 client (Debian package sqlite3) made no database";
    tvtest::WriteFile(d + "/fotos/x.jpg", "x");
    tvtest::WriteFile(d + "/doc.htm", "<img src=\"p.png\">");
    tvtest::WriteFile(d + "/p.png", "x");
    return db;
}

// The boxes shown, less the notes that a driver outside the tested releases is in use.
std::string CaixesODBC()
{
    std::string t;
    for (const auto &b : tvtest::User().boxes)
        if (b.text.find("not tested.") == std::string::npos) t += b.text + "\n";
    return t;
}

} // namespace

TEST(DatasetFileListOdbc, EachSourceBringsWhatItNames)
{
    Taules();
    odbctest::Prepara();
    std::string d = tvtest::NewFolder("llista_odbc");
    std::string db = BaseLlistaODBC(d);
    tvtest::WriteFile(d + "/server.dsn", std::string("[ODBC]\r\nDRIVER=") + odbctest::kDriverPG + "\r\nSERVER=localhost\r\n");
    tvtest::WriteFile(d + "/dbq.dsn", std::string("[ODBC]\r\nDRIVER=") + odbctest::kDriverSQLite + "\r\nDatabase=" + db +
                                          "\r\nDBQ=dades.db\r\n");
    std::filesystem::create_directories(d + "/sub");
    tvtest::WriteFile(d + "/dir.dsn", std::string("[ODBC]\r\nDRIVER=") + odbctest::kDriverSQLite + "\r\nDefaultDir=sub\r\n");
    tvtest::WriteFile(d + "/r.rel", "[VERSIO]\r\nVers=4\r\nVersMetaDades=5\r\n"
                                    "[TAULA_A]\r\nvia=ODBC\r\nNomFitxer=dades.db\r\nTaula=t\r\n"
                                    "[TAULA_B]\r\nvia=ODBC\r\nNomFitxer=server.dsn\r\nTaula=t\r\n"
                                    "[TAULA_C]\r\nvia=ODBC\r\nNomFitxer=dbq.dsn\r\nTaula=t\r\n"
                                    "[TAULA_D]\r\nvia=ODBC\r\nNomFitxer=dir.dsn\r\nTaula=SELECT * FROM t\r\n");
    std::string w = W(d) + "\\";
    tvtest::ResetUser();
    LLISTA_FITXERS_CONJUNT_DADES l{};
    EXPECT_EQ(AfegeixFitxerConjuntDades(&l, (w + "r.rel").c_str(), -1, 0), 0) << CaixesODBC();
    // The database's values are added alone (an image without its companions), a document through its
    // collector; a server source lists its data source only; a data source naming a file brings both.
    std::vector<EntradaLlista> esperat = {{"r.rel", -1, 0, 0},       {"dades.db", 0, 7, 1},   {"fotos\\x.jpg", 1, 17, 2},
                                          {"doc.htm", 1, 15, 2},     {"p.png", 3, 16, 3},     {"server.dsn", 0, 7, 1},
                                          {"dbq.dsn", 0, 7, 1}};
    EXPECT_EQ(LlegeixLlistaConjunt(l, w), esperat);
    EXPECT_EQ(l.nivell, 0);
    // A query over a folder source whose driver lists its extensions is taken only by a conversion.
    EXPECT_EQ(CaixesODBC(), "nom_dsn!=NULL, nom_fitxer==NULL, sentencia_sql!=NULL, directori!=NULL, extensions!=NULL\n"
                            "Still not implemented. Only DBF transformation allowed.\n");
    AlliberaLlistaFitxersConjuntDades(&l);
}

TEST(DatasetFileListOdbc, AConvertedTableTravelsAsADbfBesideItsSource)
{
    Taules();
    odbctest::Prepara();
    if (!dbftest::HiHaDbfread()) return;
    std::string d = tvtest::NewFolder("llista_odbc_dbf");
    BaseLlistaODBC(d);
    tvtest::WriteFile(d + "/r.rel", "[VERSIO]\r\nVers=4\r\nVersMetaDades=5\r\n"
                                    "[TAULA_A]\r\nvia=ODBC\r\nNomFitxer=dades.db\r\nTaula=t\r\n"
                                    "[TAULA_A:foto]\r\nEsHipervincle=1\r\n");
    std::string w = W(d) + "\\";
    tvtest::ResetUser();
    LLISTA_FITXERS_CONJUNT_DADES l{};
    struct Allibera {
        LLISTA_FITXERS_CONJUNT_DADES *l;
        ~Allibera()
        {
            // The working files the conversion made are the caller's to remove.
            for (int32_t i = 0; i < l->n; i++)
                if (l->substituts[i]) std::filesystem::remove(compat::LinuxPath(l->substituts[i]));
            AlliberaLlistaFitxersConjuntDades(l);
        }
    } allibera{&l};
    l.flags = LLISTA_CONJUNT_ODBC_FITXER;
    EXPECT_EQ(AfegeixFitxerConjuntDades(&l, (w + "r.rel").c_str(), -1, 0), 0) << CaixesODBC();
    // The table's entry is named after the database and the table, beside the database; the files its
    // values name are collected as a table's are (an image with its collector).
    std::vector<EntradaLlista> esperat = {{"r.rel", -1, 0, 0},      {"dades_t.dbf", 0, 7, 1}, {"fotos\\x.jpg", 1, 5, 2},
                                          {"doc.htm", 1, 15, 2},    {"p.png", 3, 16, 3}};
    EXPECT_EQ(LlegeixLlistaConjunt(l, w), esperat);
    EXPECT_EQ(CaixesODBC(), "");
    ASSERT_GE(l.n, 2);
    ASSERT_NE(l.substituts[0], nullptr);
    ASSERT_NE(l.substituts[1], nullptr);
    std::string dbf = compat::LinuxPath(l.substituts[1]), rel = compat::LinuxPath(l.substituts[0]);
    std::vector<std::string> taula = dbftest::LiniesPython(
        "import sys, dbfread\n"
        "t = dbfread.DBF(sys.argv[1])\n"
        "print(' '.join(f.name for f in t.fields))\n"
        "for r in t: print('|'.join(str(x).strip() for x in r.values()))\n",
        {dbf});
    ASSERT_EQ(taula.size(), 4u) << ::testing::PrintToString(taula);
    EXPECT_EQ(taula[1], "a|fotos/x.jpg|1");
    EXPECT_EQ(taula[3], "c|http://h/y.jpg|3");
    std::string camp_foto = taula[0].substr(taula[0].find(' ') + 1);
    camp_foto = camp_foto.substr(0, camp_foto.find(' '));
    // The REL's copy points at the table by its new name, and its field section follows the field's name
    // in the table.
    std::vector<std::string> copia = dbftest::LiniesPython(
        "import sys, configparser\n"
        "c = configparser.ConfigParser(interpolation=None)\n"
        "c.optionxform = str\n"
        "c.read(sys.argv[1], encoding='latin-1')\n"
        "s = c['TAULA_A']\n"
        "print(s.get('NomFitxer'), s.get('via'), s.get('Taula'))\n"
        "print(sorted(x for x in c.sections() if x.startswith('TAULA_A:')))\n",
        {rel});
    ASSERT_EQ(copia.size(), 2u) << ::testing::PrintToString(copia);
    EXPECT_EQ(copia[0], "dades_t.dbf None None");
    EXPECT_EQ(copia[1], "['TAULA_A:" + camp_foto + "']");
    // The original REL is as it was.
    EXPECT_EQ(tvtest::ReadFile(d + "/r.rel").find("via=ODBC") != std::string::npos, true);
}

TEST(DatasetFileListOdbc, InvalidFileCharactersOfAConvertedNameBecomeUnderscores)
{
    struct Cas {
        const char *text;
        const char *esperat;
    };
    const Cas casos[] = {{"dades_a/b:c", "dades_a_b_c"}, {"x*y?z\"<>|", "x_y_z____"}, {"net", "net"}};
    for (const Cas &c : casos) {
        char b[64];
        std::strcpy(b, c.text);
        SubstitueixCaractersNoValidsNom(b, '_');
        EXPECT_STREQ(b, c.esperat) << c.text;
    }
}
