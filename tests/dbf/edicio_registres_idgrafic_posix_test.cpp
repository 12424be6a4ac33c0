// One record per graphic identifier on small arc layers (an element file, its table and its REL): the
// three modes, every result read back by dbfread (a Python program), and a real write failure (a file-size
// limit in a child process) in each mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "ajuts_edicio_registres_idgrafic.h"
#include "file_size_limit.h"
#include "metadata/taula_capa.h"

namespace {

TEST_F(IdGrafic, TheThreeModes)
{
    bool dbfread = HiHaDbfread();
    std::vector<std::string> resultats, esperats;
    struct Cas {
        const char *nom;
        std::vector<Reg> registres;
        int mode; // 1 fields, 2 repeats, 0 the chosen record
        int16_t selector;
        std::vector<uint32_t> camps; // mode 2: fields left out; {99} for no list (whole records)
        uint32_t n_registres;        // the record count in the header
        std::string esperat;         // dbfread's view (deleted records left out)
        const char *relacio;         // TipusRelacio written into the REL, or null when the REL stays
    } casos[] = {
        {"repeats go, order kept", {{"0", "A", "1"}, {"0", "A", "1"}, {"0", "B", "1"}, {"0", "A", "1"}, {"1", "z", "0"}},
         2, 0, {99}, 3, "ID_GRAFIC,NOM,V;0/A/1;0/B/1;1/z/0", nullptr},
        {"a listed field takes no part", {{"0", "a", "1"}, {"0", "a", "2"}, {"1", "b", "3"}}, 2, 0, {2}, 2,
         "ID_GRAFIC,NOM,V;0/a/1;1/b/3", nullptr},
        {"the record flag counts in whole records", {{"0", "a", "1"}, {"0", "a", "1", '*'}, {"1", "b", "3"}}, 2, 0,
         {99}, 3, "ID_GRAFIC,NOM,V;0/a/1;1/b/3", nullptr},
        {"the record flag does not count field by field", {{"0", "a", "1"}, {"0", "a", "1", '*'}, {"1", "b", "3"}}, 2,
         0, {}, 2, "ID_GRAFIC,NOM,V;0/a/1;1/b/3", nullptr},
        {"records the index leaves out stay", {{"", "x", "0"}, {"0", "a", "1"}, {"0", "a", "1"}, {"1", "b", "2"}, {"", "y", "9"}},
         2, 0, {99}, 4, "ID_GRAFIC,NOM,V;None/x/0;0/a/1;1/b/2;None/y/9", nullptr},
        {"the last record of each element", kRepetits, 0, -1, {}, 3, "ID_GRAFIC,NOM,V;0/a/1;1/b/1;2/c/7", "RELACIO_1_1_DICC"},
        {"the third record, or the first", kRepetits, 0, 2, {}, 3, "ID_GRAFIC,NOM,V;0/a/1;1/b/1;2/c/7", "RELACIO_1_1_DICC"},
        {"the second record", kRepetits, 0, 1, {}, 3, "ID_GRAFIC,NOM,V;0/a/1;1/b/2;2/c/5", "RELACIO_1_1_DICC"},
        {"the first record", kRepetits, 0, 0, {}, 3, "ID_GRAFIC,NOM,V;0/a/1;1/b/1;2/c/5", "RELACIO_1_1_DICC"},
        {"fields that differ go", kRepetits, 1, 0, {}, 3, "ID_GRAFIC,NOM;0/a;1/b;2/c", ""},
        {"the identifier stays even when nothing else does",
         {{"0", "a", "1"}, {"0", "b", "2"}, {"1", "c", "3"}}, 1, 0, {}, 2, "ID_GRAFIC;0;1", ""},
    };
    for (int memoria = 0; memoria < 2; memoria++) {
        mode_taules = memoria;
        for (auto &c : casos) {
            SCOPED_TRACE(std::string(c.nom) + (memoria ? " (memory)" : " (stream)"));
            tvtest::ResetUser();
            uint32_t n = 0;
            for (auto &r : c.registres)
                if (!r.id.empty()) n = std::max<uint32_t>(n, (uint32_t)atoi(r.id.c_str()) + 1);
            Capa(n, c.registres);
            std::string rel_abans = tvtest::ReadFile(dir + "/capaA.rel");
            // An empty list still is a list: the comparison goes field by field.
            static const uint32_t cap = 0;
            bool sense_llista = !c.camps.empty() && c.camps[0] == 99;
            const uint32_t *camps = sense_llista ? nullptr : c.camps.empty() ? &cap : c.camps.data();
            EXPECT_EQ(UnificaRegistresPerIdGrafic(W(Taula()).c_str(), 1, c.selector, c.mode, camps,
                                                  sense_llista ? 0 : (uint32_t)c.camps.size()),
                      0);
            EXPECT_EQ(Caixes(), "");
            EXPECT_EQ(LlegeixNRegistresDBF(W(Taula()).c_str()), c.n_registres);
            // Each result is kept for one reading by dbfread at the end.
            resultats.push_back(dir + "/resultat" + std::to_string(resultats.size()) + ".dbf");
            esperats.push_back(c.esperat);
            fs::copy_file(Taula(), resultats.back());
            AlliberaCacheINI();
            std::string rel = tvtest::ReadFile(dir + "/capaA.rel");
            if (!c.relacio) {
                EXPECT_EQ(rel, rel_abans);
            } else {
                if (c.relacio[0]) {
                    EXPECT_NE(rel.find(std::string("TipusRelacio=") + c.relacio), std::string::npos) << rel;
                }
                EXPECT_NE(rel.find("descriptor=Name"), std::string::npos) << rel;
                // The layer opens again through its REL, with the table as it now is.
                BD_TAULA bd;
                InicialitzaBD(&bd, BD_CAP, nullptr, 0);
                ASSERT_EQ(ObreTaulaDeCapa(W(dir + "/capaA.rel").c_str(), &bd, nullptr, 0), 0) << Caixes();
                BDXP *b = DonaBDXPDeBD(&bd);
                ASSERT_NE(b, nullptr);
                EXPECT_EQ(b->ncamps, (uint32_t)std::count(c.esperat.begin(), c.esperat.begin() + c.esperat.find(';'), ',') + 1);
                EXPECT_EQ(b->nRegistres, c.n_registres);
                EXPECT_STREQ(b->Camp[b->IdGrafic].NomCamp, "ID_GRAFIC");
                if (c.mode == 0) {
                    EXPECT_EQ(bd.TipusRelacio, RELACIO_1_1_DICC);
                }
                AlliberaBD(&bd);
                AlliberaCacheINI();
            }
            for (auto &e : fs::directory_iterator(dir))
                EXPECT_TRUE(e.path().extension() == ".dbf" || e.path().extension() == ".rel" ||
                            e.path().extension() == ".arc")
                    << e.path();
        }
    }
    if (dbfread) {
        std::vector<std::string> llegits = DbfreadValors(resultats);
        ASSERT_EQ(llegits.size(), resultats.size()) << (llegits.empty() ? "" : llegits.back());
        for (size_t k = 0; k < resultats.size(); k++) EXPECT_EQ(llegits[k], esperats[k]) << resultats[k];
    }
}

// ---- A real write failure --------------------------------------------------------------------------------

std::vector<Reg> TaulaGran()
{
    std::vector<Reg> r;
    for (int i = 0; i < 600; i++)
        for (int k = 0; k < 3; k++) r.push_back({std::to_string(i), "n" + std::to_string(k % 2), std::to_string(k % 2)});
    return r;
}

TEST_F(IdGrafic, AFailedRewriteLeavesTheTableAsItWas)
{
    // In a child under a file-size limit below every rewritten table: the table of each mode's folder fails
    // to be rewritten, and says so.
    auto reescriu_sota_limit = [&](rlim_t mida, int memoria) {
        EXPECT_EQ(tvtest::RunUnderFileSizeLimit(mida, [&] {
                      mode_taules = memoria;
                      for (int mode : {1, 2, 0}) {
                          SCOPED_TRACE(mode);
                          if (!fs::exists(dir + "/m" + std::to_string(mode))) continue;
                          tvtest::ResetUser();
                          std::string taula = dir + "/m" + std::to_string(mode) + "/capaA.dbf";
                          EXPECT_EQ(UnificaRegistresPerIdGrafic(W(taula).c_str(), 1, 1, mode, nullptr, 0), 1);
                          EXPECT_NE(Caixes(), "");
                      }
                  }),
                  0);
    };
    bool dbfread = HiHaDbfread();
    for (int memoria = 0; memoria < 2; memoria++) {
        SCOPED_TRACE(memoria ? "memory" : "stream");
        std::map<int, std::pair<std::string, std::string>> abans;
        for (int mode : {1, 2, 0}) {
            std::string carpeta = dir + "/m" + std::to_string(mode);
            Capa(600, TaulaGran(), " 1.1", carpeta);
            abans[mode] = {tvtest::ReadFile(carpeta + "/capaA.dbf"), tvtest::ReadFile(carpeta + "/capaA.rel")};
        }
        reescriu_sota_limit(2048, memoria);
        for (int mode : {1, 2, 0}) {
            SCOPED_TRACE(mode);
            std::string carpeta = dir + "/m" + std::to_string(mode);
            EXPECT_TRUE(tvtest::ReadFile(carpeta + "/capaA.dbf") == abans[mode].first);
            EXPECT_EQ(tvtest::ReadFile(carpeta + "/capaA.rel"), abans[mode].second);
            std::vector<std::string> fitxers;
            for (auto &e : fs::directory_iterator(carpeta)) fitxers.push_back(e.path().filename().string());
            std::sort(fitxers.begin(), fitxers.end());
            EXPECT_EQ(fitxers, (std::vector<std::string>{"capa.arc", "capaA.dbf", "capaA.rel"}));
        }
        if (dbfread && memoria) {
            std::vector<std::string> l = DbfreadValors({dir + "/m1/capaA.dbf"});
            ASSERT_EQ(l.size(), 1u);
            EXPECT_EQ(l[0].substr(0, 30), "ID_GRAFIC,NOM,V;0/n0/0;0/n1/1;");
        }
    }
    // The header of the reduced table cannot be written: the fields are not removed, nothing changes.
    fs::remove_all(dir + "/m2");
    fs::remove_all(dir + "/m0");
    std::string carpeta = dir + "/m1";
    Capa(600, TaulaGran(), " 1.1", carpeta);
    std::string taula = tvtest::ReadFile(carpeta + "/capaA.dbf"), rel = tvtest::ReadFile(carpeta + "/capaA.rel");
    reescriu_sota_limit(64, 0);
    EXPECT_TRUE(tvtest::ReadFile(carpeta + "/capaA.dbf") == taula);
    EXPECT_EQ(tvtest::ReadFile(carpeta + "/capaA.rel"), rel);
    EXPECT_EQ(std::distance(fs::directory_iterator(carpeta), fs::directory_iterator()), 3);
}

} // namespace
