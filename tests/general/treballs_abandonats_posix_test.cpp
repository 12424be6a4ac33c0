// What a killed writer left in a folder: the working files beside a file ("name.<pid>-<n>.tmp") and the
// journals of a layer written as one. The first write in the folder removes the working files of processes
// that no longer run, whatever their file, finishes a layer whose renames had begun and removes what a run
// that never got there made; nothing else.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "general/fitxer.h"
#include "general/substfitx.h"
#include "escriptors_morts.h"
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
    // Another file's working files go too: the folder is cleaned the first time it is written.
    const std::vector<std::string> van = {"t.dbf." + Hex(mort) + "-1.tmp", "T.DBF." + Hex(mort) + "-2a.TMP",
                                          "u.dbf." + Hex(mort) + "-1.tmp", "xt.dbf." + Hex(mort) + "-1.tmp"};
    const std::vector<std::string> queden = {
        "t.dbf." + Hex(viu) + "-1.tmp",                 // its process runs
        "t.dbf." + Hex(getpid()) + "-7.tmp",            // this process's own
        "t.dbf." + Hex(mort) + "-1.tmp.bak",            // not the working name
        "t.dbf." + Hex(mort) + ".tmp",                  // nor this
        "t.dbf.x" + Hex(mort) + "-1.tmp",               // nor this
        "t.dbf.123456789-1.tmp",                        // no process id
        "altre.jrn",                                    // another program's journal
        "l.arc." + Hex(mort) + "-1.jrn",                // nor this, whatever its name
    };
    for (const auto &n : van) tvtest::WriteFile(dir + "/" + n, "x");
    // A killed run's working folder, with the working folder of a pass run inside it (a layer built there):
    // both go, whole; a live run's folder stays.
    const std::string carpeta_morta = "v.pol." + Hex(mort) + "-3.tmp", carpeta_viva = "v.pol." + Hex(viu) + "-4.tmp";
    fs::create_directories(dir + "/" + carpeta_morta + "/c.pol." + Hex(mort) + "-5.tmp");
    tvtest::WriteFile(dir + "/" + carpeta_morta + "/c.arc", "x");
    tvtest::WriteFile(dir + "/" + carpeta_morta + "/c.pol." + Hex(mort) + "-5.tmp/MCP0001.POL", "x");
    fs::create_directories(dir + "/" + carpeta_viva + "/d");
    tvtest::WriteFile(dir + "/" + carpeta_viva + "/d/e.arc", "x");
    for (const auto &n : queden) tvtest::WriteFile(dir + "/" + n, "x");
    tvtest::WriteFile(dir + "/altre.jrn", "ESCRIPTURA\nT t.dbf\n");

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
    esperat.push_back(carpeta_viva);
    std::sort(esperat.begin(), esperat.end());
    EXPECT_EQ(noms, esperat);
    EXPECT_TRUE(fs::exists(dir + "/" + carpeta_viva + "/d/e.arc"));

    close(porta[1]);
    EXPECT_EQ(waitpid(viu, nullptr, 0), viu);
    fs::remove_all(dir);
}

// The files of a small layer, old and new.
const std::vector<std::string> kFitxersCapa = {"l.arc", "l.nod", "lA.dbf", "lA.rel"};

std::vector<std::string> NomsCarpeta(const std::string &dir)
{
    std::vector<std::string> noms;
    for (auto &e : fs::directory_iterator(dir)) noms.push_back(e.path().filename().string());
    std::sort(noms.begin(), noms.end());
    return noms;
}

void EscriuCapaVella(const std::string &dir)
{
    for (const auto &n : kFitxersCapa) tvtest::WriteFile(dir + "/" + n, "old " + n);
}

// Whether every file of the layer holds what the writer with that mark wrote.
bool CapaDe(const std::string &dir, const std::string &marca)
{
    for (const auto &n : kFitxersCapa)
        if (tvtest::ReadFile(dir + "/" + n) != marca + " " + n) return false;
    return true;
}

// Writes the layer with the mark as one, with a scratch file of a name of its own beside it. 0 done.
int EscriuCapa(const std::string &dir, const std::string &marca)
{
    EscripturaConjunta e(tvtest::W(dir + "/l.arc").c_str());
    if (!e.Anota(tvtest::W(dir + "/TMP0001.pol").c_str())) return 3;
    tvtest::WriteFile(dir + "/TMP0001.pol", "scratch");
    for (const auto &n : kFitxersCapa) {
        FILE *f = e.Obre(tvtest::W(dir + "/" + n).c_str());
        if (!f) return 4;
        fputs((marca + " " + n).c_str(), f);
        fclose(f);
    }
    return e.Substitueix() == 0 ? 0 : 6;
}

TEST(EscripturaConjunta, AKilledWriterIsFinishedOrUndoneAtEachStep)
{
    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    // Stopped with everything written and nothing in place, then after the record and each rename.
    int intent = 0;
    for (size_t pas : {kAbansDeSubstituir, size_t(0), size_t(1), size_t(2), size_t(3), size_t(4)}) {
        SCOPED_TRACE(pas == kAbansDeSubstituir ? -1 : (int)pas);
        const std::string dir = tvtest::NewFolder("conjunta_pas" + std::to_string(intent++));
        EscriuCapaVella(dir);
        ASSERT_TRUE(tvtest::MataEscriptorAlPas(pas, [&] { return EscriuCapa(dir, "new"); }));
        ASSERT_TRUE(tvtest::NetejaCarpetaDesDAltreProces(dir));
        // Killed before the record: the old layer; after it: the new one, however many were renamed.
        EXPECT_TRUE(pas == kAbansDeSubstituir ? CapaDe(dir, "old") : CapaDe(dir, "new"));
        std::vector<std::string> esperat = kFitxersCapa;
        std::sort(esperat.begin(), esperat.end());
        EXPECT_EQ(NomsCarpeta(dir), esperat);
        fs::remove_all(dir);
    }
}

TEST(EscripturaConjunta, TwoWritersAtOnceLeaveTheLayerOfOne)
{
    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    const std::string dir = tvtest::NewFolder("conjunta_dos");
    EscriuCapaVella(dir);
    EXPECT_TRUE(tvtest::DosEscriptorsAlhora([&] { return EscriuCapa(dir, "A"); }, [&] { return EscriuCapa(dir, "B"); }));
    EXPECT_TRUE(CapaDe(dir, "A") || CapaDe(dir, "B")) << tvtest::ReadFile(dir + "/l.arc") << " / "
                                                     << tvtest::ReadFile(dir + "/lA.rel");
    std::vector<std::string> esperat = kFitxersCapa;
    std::sort(esperat.begin(), esperat.end());
    EXPECT_EQ(NomsCarpeta(dir), esperat);
    fs::remove_all(dir);
}

TEST(EscripturaConjunta, ALiveWritersFilesAreKept)
{
    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    const std::string dir = tvtest::NewFolder("conjunta_viu");
    EscriuCapaVella(dir);
    // Stopped with everything written, alive: the folder is cleaned meanwhile, and nothing of it goes.
    int avis = -1, espera = -1;
    const pid_t fill = tvtest::escriptors_morts::Engega(kAbansDeSubstituir, [&] { return EscriuCapa(dir, "new"); },
                                                        &avis, &espera);
    ASSERT_GT(fill, 0);
    char c;
    ASSERT_EQ(read(avis, &c, 1), 1);
    const std::vector<std::string> abans = NomsCarpeta(dir);
    ASSERT_TRUE(tvtest::NetejaCarpetaDesDAltreProces(dir));
    EXPECT_EQ(NomsCarpeta(dir), abans);
    ASSERT_EQ(write(espera, "g", 1), 1);
    int s = 0;
    ASSERT_EQ(waitpid(fill, &s, 0), fill);
    EXPECT_TRUE(WIFEXITED(s) && WEXITSTATUS(s) == 0);
    close(avis);
    close(espera);
    EXPECT_TRUE(CapaDe(dir, "new"));
    std::vector<std::string> esperat = kFitxersCapa;
    std::sort(esperat.begin(), esperat.end());
    EXPECT_EQ(NomsCarpeta(dir), esperat);
    fs::remove_all(dir);
}

} // namespace
