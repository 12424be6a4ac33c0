// Appending DBF tables: records of a source added to a target (made when it does not exist), fields
// widened on request, structures refused, and a real write failure that leaves the target as it was;
// every result read back by dbfread, the source never changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_afegeix.h"
#include "dbf_util.h"
#include "general/datahora.h"
#include "general/fitxmem.h"
#include "general/temporal.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

// dbfread's view of each file, one line each: "name:width" of the fields, then the records' values.
std::vector<std::string> DbfreadAmplades(const std::vector<std::string> &camins)
{
    return LiniesPython("import sys, dbfread\n"
                        "for f in sys.argv[1:]:\n"
                        "    t = dbfread.DBF(f, load=True)\n"
                        "    print(','.join('%s:%d' % (c.name, c.length) for c in t.fields), end=';')\n"
                        "    print(';'.join('/'.join(str(v) for v in r.values()) for r in t.records))",
                        camins);
}

// A table of a text field NOM (width w) and a number field V (width 4, decimals dec), records given as
// name and value texts.
std::string Taula(const std::vector<std::pair<std::string, std::string>> &registres, uint32_t w = 6, uint8_t dec = 0,
                  uint8_t codi_pagina = 0x58, const char *nom_v = "V", char tipus_v = 'N')
{
    std::vector<std::string> r;
    for (auto &[nom, v] : registres) {
        std::string a = nom, b = v;
        a.resize(w, ' ');
        b.insert(0, 4 - b.size(), ' ');
        r.push_back(a + b);
    }
    return FesDBF({{"NOM", 'C', w}, {nom_v, tipus_v, 4, dec}}, r, 3, codi_pagina);
}

class Afegeix : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("afeg");
        desat = ModeGestioMemoriaTaulesParametres;
        ModeGestioMemoriaTaulesParametres = &mode_taules;
    }
    void TearDown() override
    {
        ModeGestioMemoriaTaulesParametres = desat;
        fs::remove_all(dir);
    }
    std::string Caixes()
    {
        std::string s;
        for (auto &b : tvtest::User().boxes) s += b.text + "|";
        return s;
    }
    // No temporary copy is left in the temporary folder.
    void SenseCopies()
    {
        char temporal[MAX_PATH];
        DonaDirectoriTemporal(temporal);
        std::string carpeta = compat::LinuxPath(temporal);
        if (!fs::exists(carpeta)) return;
        for (auto &e : fs::directory_iterator(carpeta))
            EXPECT_NE(e.path().filename().string().rfind("FUS", 0), 0u) << e.path();
    }
    std::string dir;
    int mode_taules = 1;
    int *desat = nullptr;
};

const std::vector<std::pair<std::string, std::string>> kDesti = {{"t0", "1"}, {"t1", "2"}};
const std::vector<std::pair<std::string, std::string>> kOrigen = {{"s0", "7"}, {"s1", "8"}, {"s2", "9"}};

TEST_F(Afegeix, RecordsGoAfterTheTargetsLast)
{
    bool dbfread = HiHaDbfread();
    int dia, mes, any;
    DonaDataAvui(&dia, &mes, &any);
    struct Cas {
        const char *nom;
        std::string origen, desti; // desti "": no target
        int adapta;
        std::string esperat;       // dbfread's view of the target
    } casos[] = {
        {"same structure", Taula(kOrigen), Taula(kDesti), 0, "NOM:6,V:4;t0/1;t1/2;s0/7;s1/8;s2/9"},
        {"a target that does not exist", Taula(kOrigen), "", 0, "NOM:6,V:4;s0/7;s1/8;s2/9"},
        {"a narrower source", Taula(kOrigen, 10), Taula(kDesti, 12), FUSIONA_ADAPTA_AMPLADES,
         "NOM:12,V:4;t0/1;t1/2;s0/7;s1/8;s2/9"},
        {"a wider source widens the target", Taula(kOrigen, 12), Taula(kDesti, 10), FUSIONA_ADAPTA_AMPLADES,
         "NOM:12,V:4;t0/1;t1/2;s0/7;s1/8;s2/9"},
    };
    std::vector<std::string> resultats, esperats;
    for (int memoria = 0; memoria < 2; memoria++) {
        mode_taules = memoria;
        for (auto &c : casos) {
            SCOPED_TRACE(std::string(c.nom) + (memoria ? " (memory)" : " (stream)"));
            tvtest::ResetUser();
            std::string origen = dir + "/origen.dbf", desti = dir + "/desti" + std::to_string(resultats.size()) + ".dbf";
            tvtest::WriteFile(origen, c.origen);
            if (!c.desti.empty()) tvtest::WriteFile(desti, c.desti);
            EXPECT_TRUE(FusionaFitxersDBF(W(origen).c_str(), W(desti).c_str(), c.adapta)) << Caixes();
            EXPECT_EQ(Caixes(), "");
            EXPECT_TRUE(tvtest::ReadFile(origen) == c.origen);
            std::string t = tvtest::ReadFile(desti);
            ASSERT_GE(t.size(), 8u);
            EXPECT_EQ((int)(uint8_t)t[1] + 1900, any);
            EXPECT_EQ((int)(uint8_t)t[2], mes);
            EXPECT_EQ((int)(uint8_t)t[3], dia);
            resultats.push_back(desti);
            esperats.push_back(c.esperat);
            SenseCopies();
        }
    }
    if (dbfread) {
        std::vector<std::string> llegits = DbfreadAmplades(resultats);
        ASSERT_EQ(llegits.size(), resultats.size()) << (llegits.empty() ? "" : llegits.back());
        for (size_t k = 0; k < resultats.size(); k++) EXPECT_EQ(llegits[k], esperats[k]) << resultats[k];
    }
}

TEST_F(Afegeix, RefusedPairsLeaveBothTablesAlone)
{
    struct Cas {
        const char *nom;
        std::string origen, desti;
        int adapta;
        bool resultat;
        std::string caixa;
        const char *cami_desti = "/desti.dbf";
    } casos[] = {
        {"widths differ without adapting", Taula(kOrigen, 10), Taula(kDesti, 12), 0, false,
         "Tables to merge have different structure.|"},
        {"names differ", Taula(kOrigen, 6, 0, 0x58, "W"), Taula(kDesti), FUSIONA_ADAPTA_AMPLADES, false,
         "Tables to merge have different structure.|"},
        {"types differ", Taula(kOrigen, 6, 0, 0x58, "V", 'C'), Taula(kDesti), FUSIONA_ADAPTA_AMPLADES, false,
         "Tables to merge have different structure.|"},
        {"decimals differ", Taula(kOrigen, 6, 1), Taula(kDesti, 6, 0), FUSIONA_ADAPTA_AMPLADES, false,
         "Tables to merge have different structure.|"},
        {"field counts differ", FesDBF({{"NOM", 'C', 10}}, {"abc"}), Taula(kDesti), FUSIONA_ADAPTA_AMPLADES, false,
         "Tables to merge have different structure.|"},
        {"code pages differ", Taula(kOrigen, 6, 0, 0x14), Taula(kDesti, 6, 0, 0x58), 0, false,
         "Tables to merge have different structure. Character sets are different.|"},
        {"a source without records", Taula({}), Taula(kDesti), 0, true, "There are no records to merge.|"},
        {"a source without records, widths to adapt", Taula({}, 12), Taula(kDesti, 6), FUSIONA_ADAPTA_AMPLADES, true,
         "There are no records to merge.|"},
        {"the same table", Taula(kOrigen), "", 0, false, "", "/origen.dbf"},
        {"the same table spelt otherwise", Taula(kOrigen), "", 0, false, "", "/./ORIGEN.DBF"},
    };
    for (auto &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        std::string origen = dir + "/origen.dbf", desti = dir + c.cami_desti;
        tvtest::WriteFile(origen, c.origen);
        if (!c.desti.empty()) tvtest::WriteFile(desti, c.desti);
        EXPECT_EQ(FusionaFitxersDBF(W(origen).c_str(), W(desti).c_str(), c.adapta), c.resultat);
        if (c.caixa.empty()) {
            EXPECT_EQ(Caixes(), "Tables " + W(origen) + " and " + W(desti) + " cannot be equal.|");
        } else {
            EXPECT_EQ(Caixes(), c.caixa);
        }
        EXPECT_TRUE(tvtest::ReadFile(origen) == c.origen);
        if (!c.desti.empty()) {
            EXPECT_TRUE(tvtest::ReadFile(desti) == c.desti);
        }
        SenseCopies();
        fs::remove(dir + "/desti.dbf");
    }
}

// ---- A real write failure --------------------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> Molts(int n)
{
    std::vector<std::pair<std::string, std::string>> r;
    for (int i = 0; i < n; i++) r.push_back({"s" + std::to_string(i), std::to_string(i % 1000)});
    return r;
}

TEST_F(Afegeix, ChildAppendsUnderAFileSizeLimit)
{
    if (!tvtest::AdoptParentPrefix() || !getenv("DBF_AFEGEIX_LIMIT")) GTEST_SKIP() << "run by its parent test";
    tvtest::OpenMessageTables();
    mode_taules = atoi(getenv("DBF_AFEGEIX_MODE"));
    std::string carpeta = getenv("DBF_AFEGEIX_LIMIT");
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {2048, 2048};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    for (const char *desti : {"/igual.dbf", "/estreta.dbf", "/nova.dbf"}) {
        SCOPED_TRACE(desti);
        tvtest::ResetUser();
        EXPECT_FALSE(FusionaFitxersDBF(W(carpeta + "/origen.dbf").c_str(), W(carpeta + desti).c_str(),
                                       FUSIONA_ADAPTA_AMPLADES));
        EXPECT_NE(Caixes(), "");
    }
}

TEST_F(Afegeix, AFailedAppendLeavesTheTargetAsItWas)
{
    bool dbfread = HiHaDbfread();
    // The narrow target is small enough to be widened under the limit: the append fails after it, and the
    // widening has to be undone.
    std::string origen = Taula(Molts(400), 8), igual = Taula(kDesti, 8), estreta = Taula(Molts(50), 6);
    ASSERT_LT(Taula(Molts(50), 8).size(), 2048u);
    for (int memoria = 0; memoria < 2; memoria++) {
        SCOPED_TRACE(memoria ? "memory" : "stream");
        tvtest::WriteFile(dir + "/origen.dbf", origen);
        tvtest::WriteFile(dir + "/igual.dbf", igual);
        tvtest::WriteFile(dir + "/estreta.dbf", estreta);
        setenv("DBF_AFEGEIX_LIMIT", dir.c_str(), 1);
        setenv("DBF_AFEGEIX_MODE", memoria ? "1" : "0", 1);
        EXPECT_EQ(tvtest::RunChildTest("Afegeix.ChildAppendsUnderAFileSizeLimit"), 0);
        unsetenv("DBF_AFEGEIX_LIMIT");
        unsetenv("DBF_AFEGEIX_MODE");
        EXPECT_TRUE(tvtest::ReadFile(dir + "/origen.dbf") == origen);
        EXPECT_TRUE(tvtest::ReadFile(dir + "/igual.dbf") == igual);
        EXPECT_TRUE(tvtest::ReadFile(dir + "/estreta.dbf") == estreta);
        std::vector<std::string> fitxers;
        for (auto &e : fs::directory_iterator(dir)) fitxers.push_back(e.path().filename().string());
        std::sort(fitxers.begin(), fitxers.end());
        EXPECT_EQ(fitxers, (std::vector<std::string>{"estreta.dbf", "igual.dbf", "origen.dbf"}));
        SenseCopies();
    }
    if (dbfread) {
        std::vector<std::string> l = DbfreadAmplades({dir + "/igual.dbf"});
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0], "NOM:8,V:4;t0/1;t1/2");
    }
}

} // namespace
