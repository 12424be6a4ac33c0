/*
 * Checks the folder and file helpers on a real tree on disk: wildcard search, local times, making
 * folders, removing files and trees, clean-up by age and copying. The fixture holds its folder in
 * two spellings, so the helpers are given the Windows path through W while the outcome is checked
 * with POSIX calls through L. Answers to questions are queued in the test user before the call
 * that asks, and the boxes shown are read back after it. The tests of time conversion set a zone
 * first and take localtime_r as the reference.
 */
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "compat/paths.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "obre_taules.h"
#include "testenv.h"
#include "unprivileged.h"
#include "zona.h"

namespace fs = std::filesystem;

namespace {

class Arbres : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        // Boxes and queued answers are shared by the whole process, so they are cleared before
        // each test.
        tvtest::ResetUser();
        carpeta_ = tvtest::NewFolder("arbres");
        w_ = compat::WindowsPath(carpeta_);
    }
    // W and L take the same relative name, with backslashes in one and slashes in the other:
    // W("data\\a.txt") is the file L("data/a.txt").
    std::string W(const std::string &nom) { return w_ + "\\" + nom; }
    std::string L(const std::string &nom) { return carpeta_ + "/" + nom; }
    // access follows links, so a link whose target is gone counts as absent.
    bool Existeix(const std::string &nom) { return access(L(nom).c_str(), F_OK) == 0; }
    std::set<std::string> Noms(const std::string &patro)
    {
        std::set<std::string> noms;
        FITXER_TROBAT ft;
        // The loop goes on while the result is 0, and the search is closed even when the first
        // call found nothing. A set is returned because a folder's order is not fixed.
        for (int r = CercaPrimerFitxer(patro.c_str(), &ft); r == 0; r = CercaSeguentFitxer(&ft)) noms.insert(ft.nom);
        TancaCercaFitxer(&ft);
        return noms;
    }
    std::string carpeta_, w_;
};

TEST_F(Arbres, Search)
{
    tvtest::WriteFile(L("data/a.txt"), "12345");
    tvtest::WriteFile(L("data/b.TXT"), "");
    tvtest::WriteFile(L("data/c.doc"), "");
    // The pattern ignores case: b.TXT matches *.txt.
    EXPECT_EQ(Noms(W("data\\*.txt")), (std::set<std::string>{"a.txt", "b.TXT"}));
    // The two dot entries are returned as well, so a caller that walks a tree has to skip them.
    EXPECT_EQ(Noms(W("data\\*.*")), (std::set<std::string>{".", "..", "a.txt", "b.TXT", "c.doc"}));

    FITXER_TROBAT ft;
    ASSERT_EQ(CercaPrimerFitxer(W("data\\").c_str(), &ft), 0) << "the final separator is dropped";
    EXPECT_STREQ(ft.nom, "data");
    EXPECT_TRUE(ft.atributs & FILE_ATTRIBUTE_DIRECTORY);
    TancaCercaFitxer(&ft);
    // The second close is deliberate: a record already closed must be accepted.
    TancaCercaFitxer(&ft);

    struct utimbuf u{1700000000, 1700000000};
    utime(L("data/a.txt").c_str(), &u);
    // A name without wildcards is a search too; the record gives the name as it is on disk, not as
    // it was asked for.
    ASSERT_EQ(CercaPrimerFitxer(W("data\\A.TXT").c_str(), &ft), 0);
    EXPECT_STREQ(ft.nom, "a.txt");
    EXPECT_EQ(ft.mida, 5u);
    time_t t = 1700000000;
    struct tm tm;
    localtime_r(&t, &tm);
    EXPECT_EQ(ft.darrera_escriptura.wHour, tm.tm_hour) << "local time";
    // The instant falls in the middle of November 2023, so the year is the same in every zone.
    EXPECT_EQ(ft.darrera_escriptura.wYear, 2023);
    // The end of a search is 1, while a search that finds nothing at the start gives 2, as below.
    EXPECT_EQ(CercaSeguentFitxer(&ft), 1);
    TancaCercaFitxer(&ft);

    // A missing folder and a pattern without matches give the same 2. The handle is then
    // INVALID_HANDLE_VALUE, and closing such a record must still work.
    EXPECT_EQ(CercaPrimerFitxer(W("absent\\*.*").c_str(), &ft), 2);
    EXPECT_EQ(ft.cerca, INVALID_HANDLE_VALUE);
    TancaCercaFitxer(&ft);
    EXPECT_EQ(CercaPrimerFitxer(W("data\\*.xyz").c_str(), &ft), 2);
    TancaCercaFitxer(&ft);
}

// Each time of the find record is the local time of its own instant, to the millisecond, whether it shares
// its second with the last write or falls in another season; the C library's zone is the reference.
TEST_F(Arbres, SearchTimesAreLocalEachForItsInstant)
{
    tvtest::ZonaHoraria zona(tvtest::kZonaEuropa);
    struct Cas {
        const char *nom;
        time_t acces;
        long ns_acces;
        time_t escriptura;
        long ns_escriptura;
    } casos[] = {
        {"the second of the write", 1700000000, 250000000, 1700000000, 999000000},
        {"the second of the write, before it", 1700000000, 0, 1700000000, 7000000},
        {"winter and summer", 1700000000, 0, 1690000000, 123456789},
        {"one second apart", 1700000001, 5000000, 1700000000, 5000000},
        {"the last second of summer time and the first of winter", 1698541199, 500000000, 1698541200, 500000000},
    };
    // Adding 1900 and 1 brings the C fields to the ranges of SYSTEMTIME; the weekday needs no
    // change, as both count from Sunday as 0. The division drops what is below a millisecond:
    // 123456789 ns gives 123.
    auto Local = [](time_t t, long ns) {
        struct tm tm;
        localtime_r(&t, &tm);
        return std::to_string(tm.tm_year + 1900) + "-" + std::to_string(tm.tm_mon + 1) + "-" +
               std::to_string(tm.tm_mday) + " (" + std::to_string(tm.tm_wday) + ") " + std::to_string(tm.tm_hour) +
               ":" + std::to_string(tm.tm_min) + ":" + std::to_string(tm.tm_sec) + "." + std::to_string(ns / 1000000);
    };
    // Same layout as Local, so a mismatch prints both times whole.
    auto Text = [](const SYSTEMTIME &s) {
        return std::to_string(s.wYear) + "-" + std::to_string(s.wMonth) + "-" + std::to_string(s.wDay) + " (" +
               std::to_string(s.wDayOfWeek) + ") " + std::to_string(s.wHour) + ":" + std::to_string(s.wMinute) + ":" +
               std::to_string(s.wSecond) + "." + std::to_string(s.wMilliseconds);
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::WriteFile(L("t.txt"), "x");
        // utimensat takes the access time first and the write time second.
        const struct timespec temps[2] = {{c.acces, c.ns_acces}, {c.escriptura, c.ns_escriptura}};
        ASSERT_EQ(utimensat(AT_FDCWD, L("t.txt").c_str(), temps, 0), 0);
        FITXER_TROBAT ft;
        ASSERT_EQ(CercaPrimerFitxer(W("t.txt").c_str(), &ft), 0);
        TancaCercaFitxer(&ft);
        EXPECT_EQ(Text(ft.darrer_acces), Local(c.acces, c.ns_acces));
        EXPECT_EQ(Text(ft.darrera_escriptura), Local(c.escriptura, c.ns_escriptura));
    }
}

// While a scope of local times lives, file times converted one after another are each the local time of
// their own instant, as the C library's zone gives it: one in the second of the time before with its own
// milliseconds, one in the next second across the change from summer to winter time, one in a nested
// scope. A scope's record ends with it: the same second converted under another zone in a later scope is
// that zone's.
TEST_F(Arbres, LocalTimesInAScopeEachForItsInstant)
{
    auto Local = [](time_t t, long ms) {
        struct tm tm;
        localtime_r(&t, &tm);
        return std::to_string(tm.tm_year + 1900) + "-" + std::to_string(tm.tm_mon + 1) + "-" +
               std::to_string(tm.tm_mday) + " (" + std::to_string(tm.tm_wday) + ") " + std::to_string(tm.tm_hour) +
               ":" + std::to_string(tm.tm_min) + ":" + std::to_string(tm.tm_sec) + "." + std::to_string(ms);
    };
    auto Convertit = [](time_t t, long ms) {
        // A FILETIME counts units of 100 ns from 1601, which is 11644473600 seconds before 1970,
        // and a millisecond is 10000 units. For 1698541198 and 250 ms the value is
        // 133430147982501234. The final 1234 is 0.1234 ms, which the conversion must drop and not
        // round into the milliseconds.
        const uint64_t v = (uint64_t(t) + 11644473600ull) * 10000000ull + uint64_t(ms) * 10000ull + 1234;
        FILETIME ft{DWORD(v & 0xFFFFFFFFu), DWORD(v >> 32)};
        SYSTEMTIME s;
        TempsFitxerLocal(ft, &s);
        return std::to_string(s.wYear) + "-" + std::to_string(s.wMonth) + "-" + std::to_string(s.wDay) + " (" +
               std::to_string(s.wDayOfWeek) + ") " + std::to_string(s.wHour) + ":" + std::to_string(s.wMinute) + ":" +
               std::to_string(s.wSecond) + "." + std::to_string(s.wMilliseconds);
    };
    struct Cas {
        const char *que;
        time_t t;
        long ms;
    };
    // The order of the rows matters, as each is converted just after the one before: the same
    // second, the next one, across the change of season, and back again.
    const Cas casos[] = {
        {"a time", 1698541198, 250},
        {"the same second, other milliseconds", 1698541198, 999},
        {"the last second of summer time", 1698541199, 0},
        {"the first second of winter time", 1698541200, 500},
        {"back in summer time", 1698541199, 7},
    };
    {
        tvtest::ZonaHoraria zona(tvtest::kZonaEuropa);
        // Declared after the zone, so it is destroyed before it and no record made under this zone
        // outlives the block.
        AmbitTempsLocal ambit;
        for (const Cas &c : casos) EXPECT_EQ(Convertit(c.t, c.ms), Local(c.t, c.ms)) << c.que;
        {
            AmbitTempsLocal interior;
            EXPECT_EQ(Convertit(1698541200, 1), Local(1698541200, 1)) << "nested";
        }
        // The end of the inner scope must leave the outer one working.
        EXPECT_EQ(Convertit(1698541200, 2), Local(1698541200, 2)) << "after the nested scope";
    }
    tvtest::ZonaHoraria zona(tvtest::kZonaNovaYork);
    AmbitTempsLocal ambit;
    // This second was already converted above under the European zone. In New York it is still
    // 21:00 on 28 October, so a record left from the earlier scope would show a wrong day.
    EXPECT_EQ(Convertit(1698541200, 3), Local(1698541200, 3)) << "another zone, a later scope";
}

TEST_F(Arbres, MakingFolders)
{
    mkdir(L("a").c_str(), 0777);
    // a is there already and only b and c are missing; the same call again, with nothing left to
    // make, is a success too.
    EXPECT_EQ(CreaDirectoriIPares(W("a\\b\\c").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(L("a/b/c")));
    EXPECT_EQ(CreaDirectoriIPares(W("a\\b\\c").c_str()), 0);
    EXPECT_EQ(CreaDirectoriIPares(W("x\\y\\").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(L("x/y")));
    EXPECT_EQ(CreaDirectoriIPares(nullptr), 1);
    tvtest::WriteFile(L("fitxer"), "");
    // A file stands where a parent folder is needed, so the path cannot be made.
    EXPECT_EQ(CreaDirectoriIPares(W("fitxer\\sub").c_str()), 1);

    // Neither p nor q exists yet; both are made before the file is opened.
    FILE *f = ObreFitxerCreantDirectori(W("p\\q\\r.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_TRUE(Existeix("p/q/r.txt"));
}

TEST_F(Arbres, RemovingAFileAndTheFoldersItLeavesEmpty)
{
    tvtest::WriteFile(L("w/a/b/f.txt"), "x");
    tvtest::WriteFile(L("w/keep.txt"), "x");
    // After the file go b and then a, each left empty by the step before; the climb ends at w, the
    // stop folder.
    EXPECT_EQ(EsborraFitxerIDirectorisBuits(W("w\\a\\b\\f.txt").c_str(), W("w").c_str()), 0);
    EXPECT_FALSE(Existeix("w/a"));
    EXPECT_TRUE(Existeix("w/keep.txt"));
    tvtest::WriteFile(L("v/a/f.txt"), "x");
    // The stop folder is given with a final separator and must still be recognised, or v, now
    // empty, would go as well.
    EXPECT_EQ(EsborraFitxerIDirectorisBuits(W("v\\a\\f.txt").c_str(), (W("v") + "\\").c_str()), 0);
    EXPECT_TRUE(Existeix("v")) << "the stop folder stays, also empty";
    tvtest::WriteFile(L("z/a/f.txt"), "x");
    tvtest::WriteFile(L("z/other"), "x");
    // Without a stop folder only a folder that is not empty ends the climb, so z/other also keeps
    // it from reaching the fixture's own folder.
    EXPECT_EQ(EsborraFitxerIDirectorisBuits(W("z\\a\\f.txt").c_str(), nullptr), 0);
    EXPECT_TRUE(Existeix("z/other")) << "the climb stops at a folder that is not empty";
    EXPECT_EQ(EsborraFitxerIDirectorisBuits(W("z\\absent").c_str(), nullptr), -1);

    tvtest::WriteFile(L("h/.hidden"), "x");
    // The hidden file is not counted, so the removal is tried and fails, yet the result is 0: a
    // caller cannot tell from it whether the folder is gone.
    EXPECT_EQ(EsborraDirectoriSiNoTeFitxers(W("h").c_str()), 0);
    EXPECT_TRUE(Existeix("h")) << "removal fails while a hidden file stays";
    tvtest::WriteFile(L("g/f"), "x");
    EsborraDirectoriSiNoTeFitxers(W("g").c_str());
    EXPECT_TRUE(Existeix("g/f"));
    mkdir(L("e").c_str(), 0777);
    EsborraDirectoriSiNoTeFitxers(W("e").c_str());
    EXPECT_FALSE(Existeix("e"));
}

TEST_F(Arbres, RemovingTrees)
{
    tvtest::WriteFile(L("t/a/b/f1"), "x");
    tvtest::WriteFile(L("t/a/f2"), "x");
    tvtest::WriteFile(L("t/.h"), "x");
    // A read-only file inside the tree must not stop the removal.
    chmod(L("t/a/f2").c_str(), 0444);
    EXPECT_EQ(EsborraFitxerOArbreAraOEnReiniciar(W("t").c_str()), 0);
    EXPECT_FALSE(Existeix("t"));
    // A path that does not exist counts as removed here, while EsborraAraOEnReiniciar gives 3 for
    // one.
    EXPECT_EQ(EsborraFitxerOArbreAraOEnReiniciar(W("absent").c_str()), 0);

    tvtest::WriteFile(L("f.txt"), "x");
    EXPECT_EQ(EsborraFitxerOArbre(W("f.txt").c_str()), 0);
    EXPECT_FALSE(Existeix("f.txt"));
    tvtest::WriteFile(L("u/v/w"), "x");
    EXPECT_EQ(EsborraFitxerOArbre(W("u").c_str()), 0);
    EXPECT_FALSE(Existeix("u"));

    tvtest::WriteFile(L("c/x/y"), "x");
    tvtest::WriteFile(L("c/z"), "x");
    EXPECT_EQ(EsborraContingutArbre(W("c").c_str()), 0);
    EXPECT_TRUE(Existeix("c"));
    EXPECT_TRUE(fs::is_empty(L("c")));

    tvtest::WriteFile(L("d/f"), "x");
    // This call empties the folder but leaves the folder itself, which then takes a call of its
    // own with ESBORRA_DIRECTORI.
    EXPECT_EQ(EsborraArbreAraOEnReiniciar(W("d").c_str()), 0);
    EXPECT_TRUE(Existeix("d"));
    EXPECT_FALSE(Existeix("d/f"));
    EXPECT_EQ(EsborraAraOEnReiniciar(W("d").c_str(), ESBORRA_DIRECTORI), 0);
    EXPECT_FALSE(Existeix("d"));
}

TEST_F(Arbres, LinksAreNotFollowed)
{
    // The link's target lies in a folder of its own, so a removal that went through the link would
    // show as the loss of precious.
    std::string fora = tvtest::NewFolder("fora");
    tvtest::WriteFile(fora + "/precious", "keep me");
    tvtest::WriteFile(L("l/own"), "x");
    ASSERT_EQ(symlink(fora.c_str(), L("l/link").c_str()), 0);
    EXPECT_EQ(EsborraFitxerOArbreAraOEnReiniciar(W("l").c_str()), 0);
    EXPECT_FALSE(Existeix("l"));
    EXPECT_EQ(tvtest::ReadFile(fora + "/precious"), "keep me");

    tvtest::WriteFile(L("m/own"), "x");
    ASSERT_EQ(symlink(fora.c_str(), L("m/link").c_str()), 0);
    EXPECT_EQ(EsborraContingutArbre(W("m").c_str()), 0);
    EXPECT_EQ(tvtest::ReadFile(fora + "/precious"), "keep me");
    EXPECT_TRUE(fs::is_empty(L("m")));

    ASSERT_EQ(symlink(fora.c_str(), L("n").c_str()), 0);
    // Here the path given is itself the link, not an entry found inside a tree.
    EXPECT_EQ(OperacioFitxerShell(nullptr, W("n").c_str(), 0), 0);
    EXPECT_EQ(tvtest::ReadFile(fora + "/precious"), "keep me");
}

TEST_F(Arbres, FailedRemovalIsReported)
{
    // A folder that still holds something can neither be removed now nor wait for a restart here.
    tvtest::WriteFile(L("full/f"), "x");
    EXPECT_EQ(EsborraAraOEnReiniciar(W("full").c_str(), ESBORRA_DIRECTORI), 3);
    EXPECT_EQ(tvtest::DarreraCaixa(), "The directory is not empty.\r\n");
    EXPECT_TRUE(Existeix("full/f"));
    EXPECT_EQ(EsborraAraOEnReiniciar(W("absent").c_str(), 0), 3);
    {
        tvtest::WriteFile(L("ro/f"), "x");
        // Root is not held back by mode bits, so the 0555 below refuses the removal only for an
        // ordinary user. The file is written before, while the folder still takes new entries.
        tvtest::Unprivileged nobody(carpeta_);
        chmod(L("ro").c_str(), 0555);
        // The same refusal is -1 from this call and 3 from the next.
        EXPECT_EQ(EsborraContingutArbre(W("ro").c_str()), -1);
        EXPECT_EQ(EsborraFitxerOArbreAraOEnReiniciar(W("ro").c_str()), 3);
        // The write permission is given back so that the folder can be cleared later.
        chmod(L("ro").c_str(), 0755);
    }
}

TEST_F(Arbres, ShellDeletion)
{
    tvtest::WriteFile(L("s/a/b"), "x");
    // The answer must be queued before the call, which asks while it runs.
    tvtest::User().QueueAnswer(IDNO);
    // A refusal gives 1 and leaves the tree whole; a missing path, at the end of this test, gives
    // 3.
    EXPECT_EQ(OperacioFitxerShell(nullptr, W("s").c_str(), 1 | 4), 1);
    EXPECT_TRUE(Existeix("s/a/b"));
    EXPECT_EQ(tvtest::DarreraCaixa(), W("s") + " will be deleted. Are you sure you want to continue?");
    tvtest::User().QueueAnswer(IDYES);
    EXPECT_EQ(OperacioFitxerShell(nullptr, W("s").c_str(), 1 | 8), 0);
    EXPECT_FALSE(Existeix("s"));

    tvtest::WriteFile(L("s2/a"), "x");
    tvtest::User().QueueAnswer(IDNO);
    EXPECT_EQ(OperacioFitxerShell(nullptr, W("s2").c_str(), 1), 1) << "the shell's own question";
    EXPECT_TRUE(Existeix("s2/a"));
    // No answer is queued for this call: with flags 0 the tree goes without one.
    EXPECT_EQ(OperacioFitxerShell(nullptr, W("s2").c_str(), 0), 0);
    EXPECT_FALSE(Existeix("s2"));
    // Boxes from the questions above are cleared, so the one found below can only come from the
    // failed call.
    tvtest::ResetUser();
    EXPECT_EQ(OperacioFitxerShell(nullptr, W("absent").c_str(), 0), 3);
    EXPECT_FALSE(tvtest::DarreraCaixa().empty());
}

TEST_F(Arbres, Housekeeping)
{
    tvtest::WriteFile(L("k/old1"), "x");
    tvtest::WriteFile(L("k/new1"), "x");
    tvtest::WriteFile(L("k/old22"), "x");
    // old1 and old22 are set three hours back; new1 keeps the time at which it was written.
    struct utimbuf u{time(nullptr) - 3 * 3600, time(nullptr) - 3 * 3600};
    utime(L("k/old1").c_str(), &u);
    utime(L("k/old22").c_str(), &u);
    // The last argument is the name length to match: old1 has 4 characters and goes, old22 has 5
    // and stays. The 0 used further down takes names of every length.
    EXPECT_EQ(EsborraFitxersAntics(W("k").c_str(), 60, 4), 0);
    EXPECT_FALSE(Existeix("k/old1"));
    EXPECT_TRUE(Existeix("k/new1"));
    EXPECT_TRUE(Existeix("k/old22")) << "another name length";
    EXPECT_EQ(EsborraFitxersAntics(W("k").c_str(), 60, 0), 0);
    EXPECT_FALSE(Existeix("k/old22"));
    // A path of blanks is refused with 1.
    EXPECT_EQ(EsborraFitxersAntics("  ", 60, 0), 1);

    auto data = [](int dies) {
        time_t t = time(nullptr) - time_t(dies) * 86400;
        struct tm tm;
        localtime_r(&t, &tm);
        char buf[16];
        strftime(buf, sizeof buf, "%Y%m%d", &tm);
        return std::string(buf);
    };
    // The limit of 7 days is inclusive: a folder dated 7 days ago is removed and one dated 6 days
    // ago stays.
    std::string vell = data(7) + "-ABC", nou = data(6) + "-ABC";
    tvtest::WriteFile(L("q/" + vell + "/f"), "x");
    tvtest::WriteFile(L("q/" + nou + "/f"), "x");
    // The names that follow are not dated and must stay, however old they look: no digits, seven
    // digits before the dash, and eight digits with no dash after them.
    tvtest::WriteFile(L("q/abc/f"), "x");
    tvtest::WriteFile(L("q/2024010-x/f"), "x");
    tvtest::WriteFile(L("q/20240101x/f"), "x");
    EXPECT_EQ(EsborraDirectorisDatatsAntics(W("q").c_str(), 7), 0);
    EXPECT_FALSE(Existeix("q/" + vell));
    EXPECT_TRUE(Existeix("q/" + nou));
    EXPECT_TRUE(Existeix("q/abc"));
    EXPECT_TRUE(Existeix("q/2024010-x"));
    EXPECT_TRUE(Existeix("q/20240101x"));

    char out[260];
    // On success the result is the caller's own buffer, filled with the full path of the new
    // folder.
    ASSERT_EQ(CreaDirectoriUnicDatat(w_.c_str(), out), out);
    std::string nom = std::string(out).substr(w_.size() + 1);
    // 39 is 8 for the date, 1 for the dash and 30 for the digits and capitals checked below.
    ASSERT_EQ(nom.size(), 39u);
    EXPECT_EQ(nom.substr(0, 8), data(0));
    EXPECT_EQ(nom[8], '-');
    // The cast is needed because isdigit is undefined for a negative char.
    for (char c : nom.substr(9)) EXPECT_TRUE(isdigit((unsigned char)c) || (c >= 'A' && c <= 'Z')) << nom;
    EXPECT_TRUE(fs::is_directory(compat::LinuxPath(out)));
    std::string absent = W("absent\\deeper");
    // The parent must exist: missing levels are not made, and the result is null.
    EXPECT_EQ(CreaDirectoriUnicDatat(absent.c_str(), out), nullptr);

    tvtest::WriteFile(L("src/a"), "A");
    tvtest::WriteFile(L("src/.h"), "H");
    tvtest::WriteFile(L("src/sub/x"), "X");
    mkdir(L("dst").c_str(), 0777);
    // Only the visible files directly in src are copied; the hidden file and the subfolder are
    // left out without counting as a failure.
    EXPECT_EQ(CopiaFitxersDirectori(W("src").c_str(), W("dst").c_str()), 0);
    EXPECT_EQ(tvtest::ReadFile(L("dst/a")), "A");
    EXPECT_FALSE(Existeix("dst/.h"));
    EXPECT_FALSE(Existeix("dst/sub"));
    // The target folder is not made by the copy, so a missing one gives 1.
    EXPECT_EQ(CopiaFitxersDirectori(W("src").c_str(), W("nodst").c_str()), 1);
}

TEST_F(Arbres, NetworkShares)
{
    // Neither a share that cannot be reached nor a local path, which needs no connection, may put
    // a box before the user.
    ConnectaRecursXarxa("\\\\nohost\\noshare\\f");
    ConnectaRecursXarxa("C:\\local");
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

} // namespace
