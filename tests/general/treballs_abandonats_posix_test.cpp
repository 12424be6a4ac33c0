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
    std::sort(esperat.begin(), esperat.end());
    EXPECT_EQ(noms, esperat);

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

// In a child: writes the layer with the mark as one (a scratch file of a name of its own beside it), and
// says on the pipe when it has written it all, before putting it in place.
[[noreturn]] void EscriuCapaFill(const std::string &dir, const std::string &marca, int avis)
{
    {
        EscripturaConjunta e(tvtest::W(dir + "/l.arc").c_str());
        const std::string brossa = tvtest::W(dir + "/TMP0001.pol");
        if (!e.Anota(brossa.c_str())) _exit(3);
        FILE *b = fopen((dir + "/TMP0001.pol").c_str(), "wb");
        if (!b) _exit(3);
        fclose(b);
        for (const auto &n : kFitxersCapa) {
            FILE *f = e.Obre(tvtest::W(dir + "/" + n).c_str());
            if (!f) _exit(4);
            fputs((marca + " " + n).c_str(), f);
            fclose(f);
        }
        if (avis >= 0 && write(avis, "w", 1) != 1) _exit(5);
        if (e.Substitueix() != 0) _exit(6);
    }
    _exit(0);
}

int g_avis_fill = -1, g_espera_fill = -1;
size_t g_atura_despres = 0;

// The hook of the child: says how far it got, then waits for ever (until killed).
void AturaFill(size_t posats)
{
    if (posats != g_atura_despres) return;
    if (write(g_avis_fill, "r", 1) != 1) _exit(7);
    char c;
    while (read(g_espera_fill, &c, 1) > 0) {
    }
    _exit(8);
}

void NetejaCarpetaProva(const std::string &dir)
{
    // The first write in the folder by this process: a file of another name there.
    char temporal[4096];
    FILE *f = ObreFitxerAlCostat(tvtest::W(dir + "/altre.dbf").c_str(), temporal, sizeof temporal);
    ASSERT_NE(f, nullptr);
    fclose(f);
    EsborraFitxer(temporal);
}

TEST(EscripturaConjunta, AKilledWriterIsFinishedOrUndoneAtEachStep)
{
    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    // Stopped while writing (before the record: -1), and after 0 to all of the renames.
    for (int pas = -1; pas <= (int)kFitxersCapa.size(); pas++) {
        SCOPED_TRACE(pas);
        const std::string dir = tvtest::NewFolder("conjunta_pas" + std::to_string(pas + 1));
        EscriuCapaVella(dir);
        int avis[2], espera[2];
        ASSERT_EQ(pipe(avis), 0);
        ASSERT_EQ(pipe(espera), 0);
        pid_t fill = fork();
        ASSERT_GE(fill, 0);
        if (fill == 0) {
            close(avis[0]);
            close(espera[1]);
            g_avis_fill = avis[1];
            g_espera_fill = espera[0];
            if (pas < 0) {
                // Written, then waits before putting anything in place.
                EscripturaConjunta e(tvtest::W(dir + "/l.arc").c_str());
                for (const auto &n : kFitxersCapa) {
                    FILE *f = e.Obre(tvtest::W(dir + "/" + n).c_str());
                    if (!f) _exit(4);
                    fputs(("new " + n).c_str(), f);
                    fclose(f);
                }
                if (write(avis[1], "w", 1) != 1) _exit(5);
                char x;
                while (read(espera[0], &x, 1) > 0) {
                }
                _exit(8);
            }
            g_atura_despres = (size_t)pas;
            GanxoEscripturaConjunta = AturaFill;
            EscriuCapaFill(dir, "new", -1);
        }
        close(avis[1]);
        close(espera[0]);
        char c;
        ASSERT_EQ(read(avis[0], &c, 1), 1);
        kill(fill, SIGKILL);
        ASSERT_EQ(waitpid(fill, nullptr, 0), fill);
        close(avis[0]);
        close(espera[1]);
        // Killed before the record: the old layer; after it: the new one, however many were renamed.
        NetejaCarpetaProva(dir);
        EXPECT_TRUE(pas < 0 ? CapaDe(dir, "old") : CapaDe(dir, "new"));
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
    // The first stops after its first rename; the second is let go then, and the first once the second is
    // about to put its layer in place.
    int avis[2], espera[2], avis_b[2];
    ASSERT_EQ(pipe(avis), 0);
    ASSERT_EQ(pipe(espera), 0);
    ASSERT_EQ(pipe(avis_b), 0);
    pid_t a = fork();
    ASSERT_GE(a, 0);
    if (a == 0) {
        close(avis[0]);
        close(espera[1]);
        g_avis_fill = avis[1];
        g_espera_fill = espera[0];
        g_atura_despres = 1;
        GanxoEscripturaConjunta = [](size_t posats) {
            if (posats != 1) return;
            if (write(g_avis_fill, "r", 1) != 1) _exit(7);
            char x;
            if (read(g_espera_fill, &x, 1) != 1) _exit(7);
        };
        EscriuCapaFill(dir, "A", -1);
    }
    close(avis[1]);
    close(espera[0]);
    char c;
    ASSERT_EQ(read(avis[0], &c, 1), 1);
    pid_t b = fork();
    ASSERT_GE(b, 0);
    if (b == 0) {
        close(avis_b[0]);
        EscriuCapaFill(dir, "B", avis_b[1]);
    }
    close(avis_b[1]);
    ASSERT_EQ(read(avis_b[0], &c, 1), 1);
    ASSERT_EQ(write(espera[1], "g", 1), 1);
    int sa = 0, sb = 0;
    ASSERT_EQ(waitpid(a, &sa, 0), a);
    ASSERT_EQ(waitpid(b, &sb, 0), b);
    EXPECT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0);
    EXPECT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0);
    for (int p : {avis[0], espera[1], avis_b[0]}) close(p);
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
    int avis[2], espera[2];
    ASSERT_EQ(pipe(avis), 0);
    ASSERT_EQ(pipe(espera), 0);
    pid_t fill = fork();
    ASSERT_GE(fill, 0);
    if (fill == 0) {
        close(avis[0]);
        close(espera[1]);
        {
            EscripturaConjunta e(tvtest::W(dir + "/l.arc").c_str());
            if (!e.Anota(tvtest::W(dir + "/TMP0001.pol").c_str())) _exit(3);
            tvtest::WriteFile(dir + "/TMP0001.pol", "scratch");
            for (const auto &n : kFitxersCapa) {
                FILE *f = e.Obre(tvtest::W(dir + "/" + n).c_str());
                if (!f) _exit(4);
                fputs(("new " + n).c_str(), f);
                fclose(f);
            }
            if (write(avis[1], "w", 1) != 1) _exit(5);
            char x;
            if (read(espera[0], &x, 1) != 1) _exit(5);
            if (e.Substitueix() != 0) _exit(6);
        }
        _exit(0);
    }
    close(avis[1]);
    close(espera[0]);
    char c;
    ASSERT_EQ(read(avis[0], &c, 1), 1);
    const std::vector<std::string> abans = NomsCarpeta(dir);
    NetejaCarpetaProva(dir);
    EXPECT_EQ(NomsCarpeta(dir), abans);
    ASSERT_EQ(write(espera[1], "g", 1), 1);
    int s = 0;
    ASSERT_EQ(waitpid(fill, &s, 0), fill);
    EXPECT_TRUE(WIFEXITED(s) && WEXITSTATUS(s) == 0);
    close(avis[0]);
    close(espera[1]);
    EXPECT_TRUE(CapaDe(dir, "new"));
    std::vector<std::string> esperat = kFitxersCapa;
    std::sort(esperat.begin(), esperat.end());
    EXPECT_EQ(NomsCarpeta(dir), esperat);
    fs::remove_all(dir);
}

} // namespace
