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
#include <vector>

#include <zlib.h>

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

namespace {

uint32_t U32Diari(const std::string &b, size_t p)
{
    return uint32_t(uint8_t(b[p])) | uint32_t(uint8_t(b[p + 1])) << 8 | uint32_t(uint8_t(b[p + 2])) << 16 |
           uint32_t(uint8_t(b[p + 3])) << 24;
}

uint32_t Crc(uint32_t c, const std::string &b, size_t p, size_t n)
{
    return uint32_t(crc32(c, reinterpret_cast<const Bytef *>(b.data() + p), uInt(n)));
}

// A journal's header and records without its salt and checksums (which differ from one journal to the
// next), every checksum checked on the way.
std::vector<std::string> RegistresSenseSal(const std::string &j)
{
    std::vector<std::string> r;
    EXPECT_GE(j.size(), 32u);
    if (j.size() < 32) return r;
    EXPECT_EQ(Crc(0, j, 0, 24), U32Diari(j, 24));
    r.push_back(j.substr(0, 16));
    const uint32_t sal = Crc(0, j, 16, 8);
    size_t p = 32;
    while (p + 28 <= j.size()) {
        const size_t n = U32Diari(j, p + 20);
        if (p + 28 + n > j.size()) break;
        EXPECT_EQ(Crc(sal, j, p, 24 + n), U32Diari(j, p + 24 + n)) << p;
        r.push_back(j.substr(p, 24 + n));
        p += 28 + n;
    }
    EXPECT_EQ(p, j.size());
    return r;
}

} // namespace

// The original bytes taken from the image the writer holds of the file (whole, or only its start, the
// rest then read from the file) make the journal that reading them from the file makes, record for record;
// and that journal, found hot by the next opener, rolls the file back.
TEST_F(DiariRev, AJournalFromTheWritersImageIsTheOneReadFromTheFile)
{
    std::string original(2600000, '\0');
    uint32_t x = 12345;
    for (char &c : original) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    tvtest::WriteFile(capa, original);
    const std::string nom = compat::WindowsPath(capa);
    const std::vector<uint8_t> imatge(original.begin(), original.end());
    // Each range as the writer notes it: some noted with one sync, one overlapping what is noted, one
    // longer than a record's payload, one past the end, and the cut.
    const auto Nota = [&](DiariReversio &d, size_t mida_imatge) {
        const uint8_t *im = mida_imatge ? imatge.data() : nullptr;
        const auto Rang = [&](uint64_t a, uint64_t n, bool sinc) {
            return im ? d.AbansDEscriure(nom.c_str(), a, n, im, mida_imatge, sinc) : d.AbansDEscriure(nom.c_str(), a, n, sinc);
        };
        return Rang(100, 50, false) && Rang(5000, 2200000, false) && Rang(9000, 100, false) && d.Sincronitza() &&
               Rang(original.size() - 10, 500, true) &&
               (im ? d.AbansDeTallar(nom.c_str(), original.size() - 1000, im, mida_imatge)
                   : d.AbansDeTallar(nom.c_str(), original.size() - 1000));
    };
    // Every noted range written over, and the file cut.
    const auto Malmet = [&]() {
        const int fd = open(capa.c_str(), O_WRONLY);
        bool be = fd >= 0;
        for (const auto &[a, n] : {std::pair<size_t, size_t>{100, 50}, {5000, 2200000}, {original.size() - 10, 10}}) {
            const std::string z(n, 'Z');
            be = be && pwrite(fd, z.data(), n, off_t(a)) == ssize_t(n);
        }
        if (fd >= 0) close(fd);
        return be && truncate(capa.c_str(), off_t(original.size() - 1000)) == 0;
    };
    std::vector<std::vector<std::string>> diaris;
    std::string hot;
    for (const size_t mida_imatge : {size_t(0), imatge.size(), size_t(1) << 20}) {
        SCOPED_TRACE(mida_imatge);
        {
            DiariReversio d(nom.c_str());
            d.Registra(nom.c_str());
            ASSERT_TRUE(Nota(d, mida_imatge));
            const std::string j = tvtest::ReadFile(capa + ".rev");
            diaris.push_back(RegistresSenseSal(j));
            // Written over, then undone in the process.
            ASSERT_TRUE(Malmet());
            if (mida_imatge == imatge.size()) hot = j;
        }
        EXPECT_TRUE(tvtest::ReadFile(capa) == original);
    }
    ASSERT_EQ(diaris.size(), 3u);
    EXPECT_GE(diaris[0].size(), 6u);
    EXPECT_TRUE(diaris[1] == diaris[0]);
    EXPECT_TRUE(diaris[2] == diaris[0]);
    // The journal left by a writer that died: the next one rolls it back.
    ASSERT_TRUE(Malmet());
    tvtest::WriteFile(capa + ".rev", hot);
    EXPECT_TRUE(RecuperaDiariReversio(nom.c_str()));
    EXPECT_TRUE(tvtest::ReadFile(capa) == original);
    EXPECT_FALSE(fs::exists(capa + ".rev"));
    EXPECT_TRUE(tvtest::User().boxes.empty());
}
