// Appending DBF tables: records of a source added to a target (made when it does not exist), fields
// widened on request, every result read back by dbfread (a Python program), the source never changed; and
// a real write failure (a file-size limit in a child process) that leaves the target as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ajuts_edicio_registres_afegeix.h"
#include "dbf/f_dbf_ordena.h"
#include "file_size_limit.h"

namespace {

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

// ---- A real write failure --------------------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> Molts(int n)
{
    std::vector<std::pair<std::string, std::string>> r;
    for (int i = 0; i < n; i++) r.push_back({"s" + std::to_string(i), std::to_string(i % 1000)});
    return r;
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
        EXPECT_EQ(tvtest::RunUnderFileSizeLimit(2048, [&] {
                      mode_taules = memoria;
                      for (const char *desti : {"/igual.dbf", "/estreta.dbf", "/nova.dbf"}) {
                          SCOPED_TRACE(desti);
                          tvtest::ResetUser();
                          EXPECT_FALSE(FusionaFitxersDBF(W(dir + "/origen.dbf").c_str(), W(dir + desti).c_str(),
                                                         FUSIONA_ADAPTA_AMPLADES));
                          EXPECT_NE(Caixes(), "");
                      }
                  }),
                  0);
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

TEST_F(Afegeix, TwoProcessesAppendingAtOnceLoseNoRecord)
{
    ASSERT_TRUE(HiHaDbfread()) << "python3-dbfread is missing";
    constexpr int kPerProces = 300;
    for (int memoria = 0; memoria < 2; memoria++) {
        SCOPED_TRACE(memoria ? "memory" : "stream");
        const std::string desti = dir + "/desti" + std::to_string(memoria) + ".dbf";
        tvtest::WriteFile(desti, Taula({}));
        int porta[2];
        ASSERT_EQ(pipe(porta), 0);
        pid_t fills[2];
        for (int p = 0; p < 2; p++) {
            const std::string origen = dir + "/origen" + std::to_string(p) + ".dbf";
            tvtest::WriteFile(origen, Taula({{"p" + std::to_string(p), std::to_string(p)}}));
            fills[p] = fork();
            ASSERT_GE(fills[p], 0);
            if (fills[p] == 0) {
                // Both start when the parent closes the gate.
                close(porta[1]);
                char c;
                while (read(porta[0], &c, 1) > 0) {
                }
                mode_taules = memoria;
                int fets = 0;
                for (int i = 0; i < kPerProces; i++) fets += FusionaFitxersDBF(W(origen).c_str(), W(desti).c_str(), 0) ? 1 : 0;
                _exit(fets == kPerProces ? 0 : 1);
            }
        }
        close(porta[0]);
        close(porta[1]);
        for (pid_t f : fills) {
            int estat = 0;
            ASSERT_EQ(waitpid(f, &estat, 0), f);
            EXPECT_TRUE(WIFEXITED(estat) && WEXITSTATUS(estat) == 0) << "an append reported a failure";
        }
        // dbfread's records: every one that was reported as written.
        std::vector<std::string> l = LiniesPython("import sys, dbfread, collections\n"
                                                  "t = dbfread.DBF(sys.argv[1], load=True)\n"
                                                  "c = collections.Counter(r['NOM'] for r in t.records)\n"
                                                  "print(len(t.records), c['p0'], c['p1'])",
                                                  {desti});
        EXPECT_EQ(l, (std::vector<std::string>{"600 300 300"}));
    }
}

// A sort in place replaces the table: an append that runs meanwhile waits for it (and it for the append),
// so that every record reported as appended is in the sorted table. An append that keeps finding the table
// replaced while it waits may give up with a message (a sorter that never pauses wins the lock's race),
// but never counts as done without its records.
TEST_F(Afegeix, AnAppendWhileTheTableIsSortedInPlaceLosesNoRecord)
{
    ASSERT_TRUE(HiHaDbfread()) << "python3-dbfread is missing";
    constexpr int kAfegits = 300;
    for (int memoria = 0; memoria < 2; memoria++) {
        SCOPED_TRACE(memoria ? "memory" : "stream");
        const std::string desti = dir + "/ordenada" + std::to_string(memoria) + ".dbf";
        const std::string origen = dir + "/afegit" + std::to_string(memoria) + ".dbf";
        const std::string comptador = dir + "/fets" + std::to_string(memoria);
        tvtest::WriteFile(desti, Taula({{"z", "1"}}));
        tvtest::WriteFile(origen, Taula({{"a", "2"}}));
        // The gate starts both; the appender holds the other pipe open while it works, so that the sorter
        // sorts for as long as the appends go on.
        int porta[2], viu[2];
        ASSERT_EQ(pipe(porta), 0);
        ASSERT_EQ(pipe(viu), 0);
        pid_t fills[2];
        for (int p = 0; p < 2; p++) {
            fills[p] = fork();
            ASSERT_GE(fills[p], 0);
            if (fills[p] != 0) continue;
            close(porta[1]);
            char c;
            while (read(porta[0], &c, 1) > 0) {
            }
            mode_taules = memoria;
            if (p == 0) {
                close(viu[0]);
                int fets = 0;
                for (int i = 0; i < kAfegits; i++) fets += FusionaFitxersDBF(W(origen).c_str(), W(desti).c_str(), 0) ? 1 : 0;
                tvtest::WriteFile(comptador, std::to_string(fets));
                _exit(0);
            }
            close(viu[1]);
            const uint32_t camp = 0;
            const uint8_t descendent = 0;
            int ordenacions = 0, fallides = 0;
            for (;;) {
                if (!OrdenaDBF(W(desti).c_str(), 1, &camp, &descendent, nullptr, 0, 1)) fallides++;
                ordenacions++;
                pollfd pf{viu[0], POLLIN, 0};
                if (ordenacions >= 3 && poll(&pf, 1, 0) == 1) break; // the appender is done
            }
            _exit(fallides == 0 ? 0 : 1);
        }
        close(porta[0]);
        close(viu[0]);
        close(viu[1]);
        close(porta[1]);
        for (pid_t f : fills) {
            int estat = 0;
            ASSERT_EQ(waitpid(f, &estat, 0), f);
            EXPECT_TRUE(WIFEXITED(estat) && WEXITSTATUS(estat) == 0) << (f == fills[0] ? "an append" : "a sort")
                                                                         << " reported a failure";
        }
        std::vector<std::string> l = LiniesPython("import sys, dbfread, collections\n"
                                                  "t = dbfread.DBF(sys.argv[1], load=True)\n"
                                                  "c = collections.Counter(r['NOM'] for r in t.records)\n"
                                                  "print(len(t.records), c['z'], c['a'])",
                                                  {desti});
        const int fets = std::stoi(tvtest::ReadFile(comptador));
        EXPECT_GT(fets, 0) << "no append got the table";
        const std::string n = std::to_string(fets);
        EXPECT_EQ(l, (std::vector<std::string>{std::to_string(fets + 1) + " 1 " + n}))
            << "the records of " << n << " appends reported as done, and the one record sorted";
    }
}

} // namespace
