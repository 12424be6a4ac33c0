// The language tables shipped in res/: regenerating them from Debian's ISO 639-2 data gives the same bytes;
// every language of that data is in them with its codes and names as Python reads the data (json and
// gettext) and dbfread reads the tables; and the product's tables normalise the other forms of a code.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "general/ordres.h"
#include "metadata/idiomes.h"
#include "testenv.h"

namespace {

const char *const kIsoJson = "/usr/share/iso-codes/json/iso_639-2.json";

// Python with its json and gettext modules as the reader of the ISO data, dbfread as the reader of a
// table; both print one line per row.
std::string ExecutaPythonIdiomes(const std::string &programa, const std::string &arguments)
{
    std::string dir = tvtest::NewFolder("idiomes_py");
    std::string py = dir + "/llegeix.py";
    tvtest::WriteFile(py, programa);
    std::string r = tvtest::CommandOutput("/usr/bin/python3 '" + py + "' " + arguments + " 2>&1");
    std::remove(py.c_str());
    return r;
}

} // namespace

TEST(IdiomesRes, RegeneratingFromIsoCodesGivesTheSameBytes)
{
    struct stat st;
    ASSERT_EQ(stat(kIsoJson, &st), 0) << kIsoJson << " is missing (iso-codes)";
    std::string carpeta = tvtest::NewFolder("regenera_idiomes");
    std::string ordre = std::string(TALVERA_BINARY_DIR) + "/fes_taules_idiomes '" + carpeta + "'";
    ASSERT_EQ(std::system(ordre.c_str()), 0) << ordre;
    for (const char *f : {"language.dbf", "lang_sin.dbf"}) {
        std::string nou = tvtest::ReadFile(carpeta + "/" + f);
        EXPECT_FALSE(nou.empty()) << f;
        EXPECT_TRUE(nou == tvtest::ReadFile(tvtest::ResFile(f)))
            << f << " differs from the one in res/: run fes_taules_idiomes res";
        std::remove((carpeta + "/" + f).c_str());
    }
}

TEST(IdiomesRes, TablesHoldEveryLanguageOfTheIsoDataAsPythonReadsIt)
{
    struct stat st;
    ASSERT_EQ(stat(kIsoJson, &st), 0) << kIsoJson << " is missing (iso-codes)";
    // What the ISO data says: the bibliographic code where a language has two, the two-letter code, the
    // names in Catalan, Spanish and English (untranslated names stay English), and the other forms.
    std::string esperat = ExecutaPythonIdiomes(
        "import sys, json, gettext\n"
        "tr = [gettext.translation('iso_639-2', '/usr/share/locale', languages=[l]) for l in ('ca', 'es')]\n"
        "sin = []\n"
        "for l in json.load(open(sys.argv[1], encoding='utf-8'))['639-2']:\n"
        "    a3 = l['alpha_3']\n"
        "    if len(a3) != 3: continue\n"
        "    i = l.get('bibliographic', a3)\n"
        "    n = l['name']\n"
        "    print('|'.join([i, l.get('alpha_2', ''), tr[0].gettext(n), tr[1].gettext(n), n]))\n"
        "    if 'alpha_2' in l: sin.append(l['alpha_2'] + '>' + i)\n"
        "    if i != a3: sin.append(a3 + '>' + i)\n"
        "print('\\n'.join(sin))\n",
        std::string("'") + kIsoJson + "'");
    std::string llegit = ExecutaPythonIdiomes(
        "import sys, dbfread\n"
        "for r in dbfread.DBF(sys.argv[1], encoding='cp1252'):\n"
        "    print('|'.join([r['ID_LANG'], r['639_1'], r['NOM_CA'], r['NOM_ES'], r['NOM_US']]))\n"
        "for r in dbfread.DBF(sys.argv[2], encoding='cp1252'):\n"
        "    print(r['CODI'] + '>' + r['ID_LANG'])\n",
        "'" + tvtest::ResFile("language.dbf") + "' '" + tvtest::ResFile("lang_sin.dbf") + "'");
    ASSERT_EQ(llegit.find("No module named"), std::string::npos) << "dbfread is missing (python3-dbfread)";
    ASSERT_EQ(esperat.find("Traceback"), std::string::npos) << esperat;
    EXPECT_EQ(llegit, esperat);
    // A few rows written down from ISO 639-2 itself.
    for (const char *fila : {"cat|ca|català; valencià|", "ger|de|alemany|Alemán|German\n", "|Spanish; Castilian\n",
                             "eng|en|", "\nde>ger\n", "\ndeu>ger\n", "\nfra>fre\n"})
        EXPECT_NE(llegit.find(fila), std::string::npos) << fila;
}

TEST(IdiomesRes, ProductTablesNormaliseTheOtherFormsOfACode)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    TancaTaulesIdiomes();
    char *anterior = DirectoriTreball;
    char *res = strdup(tvtest::W(tvtest::ResFolder()).c_str());
    DirectoriTreball = res;
    ASSERT_EQ(ObreTaulaIdiomes(), 0);
    for (const char *c : {"cat", "spa", "eng"}) EXPECT_GE(DonaRegistreIdiomaPrincipal(c), 0) << c;
    const char *casos[][2] = {{"ca", "cat"}, {"es", "spa"}, {"deu", "ger"}, {"fra", "fre"}, {"nld", "dut"},
                              {"ger", "ger"}, {"eus", "baq"}, {"zz", "zz"}};
    for (auto &c : casos) {
        char b[8] = {};
        strcpy(b, c[0]);
        EXPECT_STREQ(NormalitzaCodiIdioma(b), c[1]) << c[0];
    }
    TancaTaulesIdiomes();
    DirectoriTreball = anterior;
    free(res);
}
