// Working files that a killed process left beside a file ("name.<pid>-<n>.tmp"): the next write of that file
// removes those of processes that no longer run, and nothing else.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "general/fitxer.h"
#include "obre_taules.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

std::string Hex(pid_t pid)
{
    char b[32];
    snprintf(b, sizeof b, "%lx", (unsigned long)pid);
    return b;
}

TEST(TreballsAbandonats, TheNextWriteRemovesThoseOfProcessesThatNoLongerRun)
{
    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    const std::string dir = tvtest::NewFolder("treballs");
    // A process that has ended (and was reaped), and one that runs until the test lets it go.
    pid_t mort = fork();
    ASSERT_GE(mort, 0);
    if (mort == 0) _exit(0);
    ASSERT_EQ(waitpid(mort, nullptr, 0), mort);
    int porta[2];
    ASSERT_EQ(pipe(porta), 0);
    pid_t viu = fork();
    ASSERT_GE(viu, 0);
    if (viu == 0) {
        close(porta[1]);
        char c;
        while (read(porta[0], &c, 1) > 0) {
        }
        _exit(0);
    }
    close(porta[0]);
    tvtest::WriteFile(dir + "/t.dbf", "old");
    const std::vector<std::string> van = {"t.dbf." + Hex(mort) + "-1.tmp", "T.DBF." + Hex(mort) + "-2a.TMP"};
    const std::vector<std::string> queden = {
        "t.dbf." + Hex(viu) + "-1.tmp",                 // its process runs
        "t.dbf." + Hex(getpid()) + "-7.tmp",            // this process's own
        "u.dbf." + Hex(mort) + "-1.tmp",                // another file's
        "t.dbf." + Hex(mort) + "-1.tmp.bak",            // not the working name
        "t.dbf." + Hex(mort) + ".tmp",                  // nor this
        "t.dbf.x" + Hex(mort) + "-1.tmp",               // nor this
        "xt.dbf." + Hex(mort) + "-1.tmp",               // another file's
        "t.dbf.123456789-1.tmp",                        // no process id
    };
    for (const auto &n : van) tvtest::WriteFile(dir + "/" + n, "x");
    for (const auto &n : queden) tvtest::WriteFile(dir + "/" + n, "x");

    char temporal[4096];
    FILE *f = ObreFitxerAlCostat(tvtest::W(dir + "/t.dbf").c_str(), temporal, sizeof temporal);
    ASSERT_NE(f, nullptr);
    fclose(f);
    EsborraFitxer(temporal);

    std::vector<std::string> noms;
    for (auto &e : fs::directory_iterator(dir)) noms.push_back(e.path().filename().string());
    std::sort(noms.begin(), noms.end());
    std::vector<std::string> esperat = queden;
    esperat.push_back("t.dbf");
    std::sort(esperat.begin(), esperat.end());
    EXPECT_EQ(noms, esperat);

    close(porta[1]);
    EXPECT_EQ(waitpid(viu, nullptr, 0), viu);
    fs::remove_all(dir);
}

} // namespace
