// The rollback journal of files changed in place: a writer killed (kill -9) after any record leaves a hot
// journal that the next one rolls back to the files' bytes before the change; a torn journal (a header
// not whole, a record cut or damaged) is told by its checksums and rolls back no more than its whole
// records; a change that fails halfway is undone in the process; a commit leaves the new bytes and no
// journal; and the journal is never made through a link under its name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "compat/paths.h"
#include "general/diarirev.h"
#include "testenv.h"

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> FitxersDiari(const std::string &dir)
{
    std::map<std::string, std::string> r;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.is_regular_file()) r[e.path().filename().string()] = tvtest::ReadFile(e.path().string());
    return r;
}

// Bytes written in place, as an edit's writer does (the journal told first).
bool EscriuA(DiariReversio &d, const std::string &nom, uint64_t offset, const std::string &b)
{
    if (!d.AbansDEscriure(compat::WindowsPath(nom).c_str(), offset, b.size())) return false;
    const int fd = open(nom.c_str(), O_WRONLY | O_CREAT, 0644);
    const bool be = fd >= 0 && pwrite(fd, b.data(), b.size(), off_t(offset)) == ssize_t(b.size());
    if (fd >= 0) close(fd);
    return be;
}

bool Talla(DiariReversio &d, const std::string &nom, uint64_t mida)
{
    return d.AbansDeTallar(compat::WindowsPath(nom).c_str(), mida) && truncate(nom.c_str(), off_t(mida)) == 0;
}

class DiariRev : public ::testing::Test {
  protected:
    void SetUp() override
    {
        tvtest::ResetUser();
        dir = tvtest::NewFolder("diarirev");
        capa = dir + "/capa.arc";
        tvtest::WriteFile(capa, std::string(5000, 'a') + std::string(5000, 'b'));
        tvtest::WriteFile(dir + "/capa.nod", "0123456789abcdefghij");
        tvtest::WriteFile(dir + "/capaA.dbf", std::string(300, 'x'));
        abans = FitxersDiari(dir);
    }
    void TearDown() override
    {
        GanxoDiariReversio = nullptr;
        fs::remove_all(dir);
    }
    // The change: ranges overwritten (some twice, some overlapping), one file grown, one cut, one made.
    bool Canvia(DiariReversio &d)
    {
        for (const char *f : {"capa.arc", "capa.nod", "capaA.dbf", "capaN.dbf"}) d.Registra(compat::WindowsPath(dir + "/" + f).c_str());
        // Touched in another order than they were named.
        return EscriuA(d, dir + "/capa.nod", 5, "-----") && EscriuA(d, capa, 100, std::string(50, 'X')) &&
               EscriuA(d, capa, 120, std::string(100, 'Y')) && EscriuA(d, capa, 9990, std::string(30, 'Z')) &&
               Talla(d, dir + "/capaA.dbf", 120) && EscriuA(d, dir + "/capaA.dbf", 200, "after the cut") &&
               EscriuA(d, dir + "/capaN.dbf", 0, "a new file") && EscriuA(d, capa, 100, std::string(10, 'W'));
    }
    // Runs the change in a child killed at its k-th synced record (0: once the change is written, before the
    // commit); false when the child ended without getting there.
    bool MataAlRegistre(size_t k)
    {
        int p[2];
        if (pipe(p) != 0) return false;
        const pid_t fill = fork();
        if (fill == 0) {
            close(p[0]);
            static int avis;
            static size_t pas, vistos;
            avis = p[1];
            pas = k;
            vistos = 0;
            GanxoDiariReversio = [](size_t) {
                if (pas && ++vistos == pas) {
                    if (write(avis, "k", 1) != 1) _exit(3);
                    pause();
                }
            };
            DiariReversio d(compat::WindowsPath(capa).c_str());
            if (!Canvia(d)) _exit(2);
            if (write(avis, "k", 1) != 1) _exit(3);
            pause();
            _exit(0);
        }
        close(p[1]);
        char c;
        const bool hi_es = read(p[0], &c, 1) == 1;
        kill(fill, SIGKILL);
        waitpid(fill, nullptr, 0);
        close(p[0]);
        return hi_es;
    }
    std::string dir, capa;
    std::map<std::string, std::string> abans;
};

} // namespace

TEST_F(DiariRev, AHotJournalIsRolledBackByteForByteAfterAKillAtEveryRecord)
{
    // The change through once, to count its records and to know the files after it.
    size_t registres = 0;
    static size_t *comptador;
    comptador = &registres;
    GanxoDiariReversio = [](size_t r) {
        if (r != kDiariReversioConfirma) ++*comptador;
    };
    std::map<std::string, std::string> despres;
    {
        DiariReversio d(compat::WindowsPath(capa).c_str());
        ASSERT_TRUE(Canvia(d));
        despres = FitxersDiari(dir);
        EXPECT_EQ(despres.erase("capa.arc.rev"), 1u);
        ASSERT_TRUE(d.Confirma());
    }
    GanxoDiariReversio = nullptr;
    EXPECT_TRUE(FitxersDiari(dir) == despres);
    EXPECT_FALSE(fs::exists(capa + ".rev"));
    ASSERT_GE(registres, 6u);
    for (size_t k = 0; k <= registres; k++) {
        SCOPED_TRACE(k);
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const auto &[nom, b] : abans) tvtest::WriteFile(dir + "/" + nom, b);
        ASSERT_TRUE(MataAlRegistre(k));
        EXPECT_TRUE(fs::exists(capa + ".rev"));
        // Another process finds the journal hot (its writer is gone) and rolls it back.
        EXPECT_TRUE(RecuperaDiariReversio(compat::WindowsPath(capa).c_str()));
        EXPECT_TRUE(FitxersDiari(dir) == abans);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(DiariRev, ATornJournalRollsBackOnlyItsWholeRecords)
{
    // Killed once its fourth record is synced, before the write that record is for: the journal's last
    // record is one whose range the file still holds as it was.
    ASSERT_TRUE(MataAlRegistre(4));
    const std::string rev = capa + ".rev", diari = tvtest::ReadFile(rev);
    ASSERT_GT(diari.size(), 100u);
    const auto mig = FitxersDiari(dir);
    struct Cas {
        const char *nom;
        std::function<std::string(const std::string &)> malmet;
        bool res_desfet; // a header that is not whole: the files as they stand
    } casos[] = {
        {"header cut", [](const std::string &j) { return j.substr(0, 20); }, true},
        {"header damaged", [](std::string j) { j[17] ^= 1; return j; }, true},
        {"empty", [](const std::string &) { return std::string(); }, true},
        {"last record cut", [](const std::string &j) { return j.substr(0, j.size() - 7); }, false},
        {"last record damaged", [](std::string j) { j[j.size() - 2] ^= 0x40; return j; }, false},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const auto &[nom, b] : mig)
            if (nom != "capa.arc.rev") tvtest::WriteFile(dir + "/" + nom, b);
        tvtest::WriteFile(rev, c.malmet(diari));
        EXPECT_TRUE(RecuperaDiariReversio(compat::WindowsPath(capa).c_str()));
        EXPECT_FALSE(fs::exists(rev));
        auto ara = FitxersDiari(dir);
        if (c.res_desfet) {
            auto esperat = mig;
            esperat.erase("capa.arc.rev");
            EXPECT_TRUE(ara == esperat);
        } else {
            EXPECT_TRUE(ara == abans);
        }
    }
}

TEST_F(DiariRev, AChangeThatFailsHalfwayIsUndoneInTheProcess)
{
    {
        DiariReversio d(compat::WindowsPath(capa).c_str());
        for (const char *f : {"capa.arc", "capa.nod"}) d.Registra(compat::WindowsPath(dir + "/" + f).c_str());
        ASSERT_TRUE(EscriuA(d, capa, 10, "changed"));
        ASSERT_TRUE(EscriuA(d, dir + "/capa.nod", 3, "changed too"));
        // A file the journal does not keep is not its business.
        EXPECT_TRUE(d.AbansDEscriure(compat::WindowsPath(dir + "/other.dat").c_str(), 0, 10));
        EXPECT_TRUE(fs::exists(capa + ".rev"));
        // The next step fails: the journal goes out of scope unconfirmed.
    }
    EXPECT_TRUE(FitxersDiari(dir) == abans);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(DiariRev, AChangedFileIsRefusedAtItsFirstWrite)
{
    ESTAT_IDENTITAT_FITXER estat{};
    ASSERT_TRUE(DonaEstatIdentitatFitxer(compat::WindowsPath(capa).c_str(), &estat));
    // Another writer renames a new file over it.
    tvtest::WriteFile(capa + ".nou", abans["capa.arc"]);
    fs::rename(capa + ".nou", capa);
    DiariReversio d(compat::WindowsPath(capa).c_str());
    d.Registra(compat::WindowsPath(capa).c_str(), &estat);
    EXPECT_FALSE(d.AbansDEscriure(compat::WindowsPath(capa).c_str(), 0, 4));
    EXPECT_EQ(d.Error(), ErrorDiariReversio::kCanviat);
    EXPECT_FALSE(d.Confirma());
}

TEST_F(DiariRev, TheJournalIsNeverMadeThroughALink)
{
    const std::string desti = dir + "/elsewhere.txt";
    tvtest::WriteFile(desti, "not a journal");
    fs::create_symlink(desti, capa + ".rev");
    {
        DiariReversio d(compat::WindowsPath(capa).c_str());
        d.Registra(compat::WindowsPath(capa).c_str());
        EXPECT_FALSE(d.AbansDEscriure(compat::WindowsPath(capa).c_str(), 0, 4));
    }
    EXPECT_EQ(tvtest::ReadFile(desti), "not a journal");
    EXPECT_EQ(tvtest::ReadFile(capa), abans["capa.arc"]);
    fs::remove(capa + ".rev");
}
