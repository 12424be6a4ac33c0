/*
 * Checks the functions that compare, read, set and copy file dates, together with the probes and
 * questions that come before a file is written or a folder used. Each test makes its files through
 * Linux calls, hands the Windows spelling of the same path to the function under test, and then
 * looks at the result again from Linux with stat or access. Messages and questions go to a
 * simulated user, whose recorded boxes are compared with the expected text and whose answers are
 * queued before the call that asks. The tests share that user and the process globals, so the
 * fixture resets the user before each one.
 */
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "compat/paths.h"
#include "general/datfitx.h"
#include "general/missatge.h"
#include "obre_taules.h"
#include "testenv.h"
#include "zona.h"

namespace {

// Gives the last access and the last write the same time, in seconds since 1970 UTC. It returns
// void because a fatal gtest assertion needs that, and a failure here leaves only this helper: the
// calling test goes on.
void PosaTemps(const std::string &linux, time_t t)
{
    struct utimbuf u{t, t};
    ASSERT_EQ(utime(linux.c_str(), &u), 0);
}

// Holds one new folder per test under two names: `carpeta_` is its Linux path and `w_` the Windows
// path derived from it. `L("a")` and `W("a")` therefore reach the same file, the first for
// preparing and checking, the second for the functions under test.
class ProvesDatesFitxers : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        carpeta_ = tvtest::NewFolder("datfitx");
        w_ = compat::WindowsPath(carpeta_);
    }
    std::string W(const std::string &nom) { return w_ + "\\" + nom; }
    std::string L(const std::string &nom) { return carpeta_ + "/" + nom; }
    std::string carpeta_, w_;
};

TEST_F(ProvesDatesFitxers, SameFile)
{
    // Letter case and a ".." step make no difference: both names come down to the same path.
    EXPECT_EQ(EsMateixFitxer("C:\\Data\\A.DBF", "c:\\data\\..\\data\\a.dbf", 0, nullptr), 1);
    EXPECT_EQ(EsMateixFitxer("<memory>", "<memory>x", 0, nullptr), 0);
    EXPECT_EQ(EsMateixFitxer("<memory>", "C:\\x", 0, nullptr), 0);
    EXPECT_EQ(EsMateixFitxer(nullptr, nullptr, 0, nullptr), 1);
    EXPECT_EQ(EsMateixFitxer("C:\\a", nullptr, 0, nullptr), 0);
    EXPECT_EQ(EsMateixFitxer("C:\\a", "C:/a", 0, nullptr), 1);
    // The matches above passed 0 as the third argument, so none of them showed a box; with 1 a
    // match is also reported, in the caller's text if one is given.
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_EQ(EsMateixFitxer("C:\\a", "c:\\A", 1, nullptr), 1);
    EXPECT_EQ(tvtest::DarreraCaixa(), "C:\\a and c:\\A files are the same file.");
    EXPECT_EQ(EsMateixFitxer("C:\\a", "c:\\A", 1, "Own text"), 1);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Own text");

    // A short component is expanded once before giving up.
    tvtest::WriteFile(L("Program Files~1/x"), "");
    EXPECT_EQ(EsMateixFitxer((w_ + "\\PROGRAM FILES~1\\X").c_str(), (w_ + "\\Program Files~1\\x").c_str(), 0, nullptr), 1);
}

TEST_F(ProvesDatesFitxers, DatesAndSizes)
{
    tvtest::WriteFile(L("a"), "1234");
    tvtest::WriteFile(L("b"), "abcd");
    tvtest::WriteFile(L("c"), "abcde");
    PosaTemps(L("a"), 1700000000);
    PosaTemps(L("b"), 1700000030);
    PosaTemps(L("c"), 1700000000);
    // The result is first date minus second, in seconds: 1700000000 - 1700000030 = -30. A
    // tolerance of 60 covers that gap and gives 0, while a tolerance of 0 lets it through.
    EXPECT_EQ(DiferenciaDatesFitxers(W("a").c_str(), W("b").c_str(), 60), 0);
    EXPECT_EQ(DiferenciaDatesFitxers(W("a").c_str(), W("b").c_str(), 0), -30);
    EXPECT_EQ(DiferenciaDatesFitxersExacta(W("b").c_str(), W("a").c_str()), 30);
    // INT32_MIN marks a file whose date cannot be had, so a caller must test for it before using
    // the result as a number of seconds.
    EXPECT_EQ(DiferenciaDatesFitxers(W("a").c_str(), W("absent").c_str(), 0), INT32_MIN);

    EXPECT_EQ(MateixaDataIMidaFitxers(W("a").c_str(), W("b").c_str(), 0), 0);
    PosaTemps(L("b"), 1700000000);
    EXPECT_EQ(MateixaDataIMidaFitxers(W("a").c_str(), W("b").c_str(), 0), 1);
    EXPECT_EQ(MateixaDataIMidaFitxers(W("a").c_str(), W("c").c_str(), 0), 0) << "sizes differ";
    // There are three results: 1 for same date and size, 0 for different, 2 when a file cannot be
    // opened. Treating any nonzero value as "same" would take a missing file for a match.
    EXPECT_EQ(MateixaDataIMidaFitxers(W("a").c_str(), W("absent").c_str(), 1), 2);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Cannot open " + W("absent") + " file.");
}

TEST_F(ProvesDatesFitxers, ReadingAndSettingTimes)
{
    tvtest::ZonaHoraria zona(tvtest::kZonaEuropa);
    tvtest::WriteFile(L("t"), "x");
    // The third field of SYSTEMTIME is the day of the week, left at 0 here, so these are 15 July
    // 10:20:30 and 2 January 03:04:05.
    SYSTEMTIME escriptura{2024, 7, 0, 15, 10, 20, 30, 0}, acces{2024, 1, 0, 2, 3, 4, 5, 0};
    ASSERT_EQ(PosaDatesFitxer(W("t").c_str(), nullptr, &escriptura, &acces, 0), 0);
    struct stat st;
    ASSERT_EQ(stat(L("t").c_str(), &st), 0);
    struct tm tm {};
    // struct tm counts years from 1900 and months from 0: 124 is 2024 and 6 is July.
    tm.tm_year = 124;
    tm.tm_mon = 6;
    tm.tm_mday = 15;
    tm.tm_hour = 10;
    tm.tm_min = 20;
    tm.tm_sec = 30;
    EXPECT_EQ(st.st_mtime, timegm(&tm)) << "the records are UTC";
    SYSTEMTIME w{}, a{};
    ASSERT_EQ(DonaDatesFitxer(W("t").c_str(), nullptr, &w, &a), 0);
    EXPECT_EQ(w.wHour, 10);
    EXPECT_EQ(a.wMonth, 1);

    // This function takes local time, unlike the records above: 10:20:30 in summer is 08:20:30
    // UTC, 7200 seconds earlier.
    ASSERT_EQ(PosaDataModificacioFitxer(W("t").c_str(), 2024, 7, 15, 10, 20, 30), 0);
    ASSERT_EQ(stat(L("t").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, timegm(&tm) - 2 * 3600) << "local summer time is two hours ahead";

    // With no place to put any date the call fails, even though the file exists.
    EXPECT_EQ(DonaDatesFitxerFILETIME(W("t").c_str(), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(PosaDatesFitxerFILETIME(W("absent").c_str(), nullptr, nullptr, nullptr), 1);
    FILETIME f;
    EXPECT_EQ(DonaDatesFitxerFILETIME(W("absent").c_str(), nullptr, &f, nullptr), 1);
    SYSTEMTIME dolent{2024, 13, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(PosaDatesFitxer(W("t").c_str(), nullptr, &dolent, nullptr, 0), 1);

    tvtest::WriteFile(L("u"), "y");
    // The source is made read-only to show that the copy carries the attribute as well as the
    // dates, and that such a source can still be read.
    chmod(L("t").c_str(), 0444);
    EXPECT_EQ(CopiaDatesFitxer(W("t").c_str(), W("u").c_str()), 0);
    struct stat su;
    stat(L("u").c_str(), &su);
    stat(L("t").c_str(), &st);
    EXPECT_EQ(su.st_mtime, st.st_mtime);
    EXPECT_EQ(su.st_atime, st.st_atime);
    EXPECT_EQ(su.st_mode & 0222, 0u) << "the read-only attribute goes with them";
    EXPECT_EQ(TreuAtributsFitxer(W("u").c_str()), 0);
    stat(L("u").c_str(), &su);
    EXPECT_NE(su.st_mode & 0200, 0u);
    // A missing file has no attributes to remove, and this counts as success.
    EXPECT_EQ(TreuAtributsFitxer(W("absent").c_str()), 0);
    chmod(L("t").c_str(), 0644);
}

// A file being written takes its last-write time through its own stream, local time as the same date by
// name: what the stream still holds is written first, so that closing it leaves the date as set.
TEST_F(ProvesDatesFitxers, AFileOpenForWritingTakesItsDateThroughItsStream)
{
    tvtest::ZonaHoraria zona(tvtest::kZonaEuropa);
    struct Cas {
        int any, mes, dia, hora, minut, segon;
        time_t utc; // `date -u -d` of the local time in Central Europe
    } casos[] = {
        {2024, 7, 15, 10, 20, 30, 1721031630}, // summer: two hours ahead
        {2019, 1, 2, 0, 0, 2, 1546383602},     // winter: one hour ahead, across the day
    };
    for (const Cas &c : casos) {
        FILE *f = std::fopen(L("obert").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // These 19 bytes stay in the stream's buffer until something writes them out. If that
        // happened only at fclose, the write would replace the date just set with the current
        // time; the size check below shows that the text did arrive.
        std::fputs("still in the buffer", f);
        EXPECT_EQ(PosaDataModificacioFitxerObert(f, c.any, c.mes, c.dia, c.hora, c.minut, c.segon), 0) << c.any;
        EXPECT_EQ(std::fclose(f), 0);
        struct stat st;
        ASSERT_EQ(stat(L("obert").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, c.utc) << c.any;
        EXPECT_EQ(st.st_size, 19) << c.any;
        // By name, the same date gives the same time.
        ASSERT_EQ(PosaDataModificacioFitxer(W("obert").c_str(), c.any, c.mes, c.dia, c.hora, c.minut, c.segon), 0);
        ASSERT_EQ(stat(L("obert").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, c.utc) << c.any;
    }
    EXPECT_EQ(PosaDataModificacioFitxerObert(nullptr, 2024, 7, 15, 10, 20, 30), 1);
}

TEST_F(ProvesDatesFitxers, WritableAndReadableProbes)
{
    tvtest::WriteFile(L("w"), "data");
    PosaTemps(L("w"), 1600000000);
    EXPECT_EQ(ComprovaFitxerEscrivible(W("w").c_str(), 1), 0);
    struct stat st;
    // The times are taken before the content is read back, since reading may move the last access.
    stat(L("w").c_str(), &st);
    EXPECT_EQ(st.st_mtime, 1600000000) << "the probe leaves no trace";
    EXPECT_EQ(st.st_atime, 1600000000);
    EXPECT_EQ(tvtest::ReadFile(L("w")), "data");

    // For a name that does not exist yet the probe succeeds and leaves no file behind. A folder is
    // accepted too, with or without its closing backslash.
    EXPECT_EQ(ComprovaFitxerEscrivible(W("new").c_str(), 1), 0);
    EXPECT_EQ(access(L("new").c_str(), F_OK), -1);
    EXPECT_EQ(ComprovaFitxerEscrivible((w_ + "\\").c_str(), 1), 0);
    EXPECT_EQ(ComprovaFitxerEscrivible(w_.c_str(), 1), 0);
    EXPECT_TRUE(tvtest::User().boxes.empty());

    chmod(L("w").c_str(), 0444);
    EXPECT_EQ(ComprovaFitxerEscrivible(W("w").c_str(), 0), 1);
    EXPECT_EQ(ComprovaFitxerEscrivible(W("w").c_str(), 1), 1);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Cannot write on file " + W("w"));
    chmod(L("w").c_str(), 0644);
    EXPECT_EQ(ComprovaFitxerEscrivible("  ", 1), 1);
    EXPECT_EQ(tvtest::DarreraCaixa(), "File name is empty.");

    EXPECT_EQ(ComprovaFitxerLlegible(W("w").c_str(), 1), 0);
    EXPECT_EQ(ComprovaFitxerLlegible(W("absent").c_str(), 1), 1);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Cannot open " + W("absent") + " file.");
    // A name of 300 characters exceeds the 260 of MAX_PATH. The explanation is added to a longer
    // message, so the test searches for it instead of comparing the whole text.
    std::string llarg = w_ + "\\" + std::string(300, 'n');
    EXPECT_EQ(ComprovaFitxerLlegible(llarg.c_str(), 1), 1);
    EXPECT_NE(tvtest::DarreraCaixa().find("\n\nThe name of the file is too long"), std::string::npos);
}

TEST_F(ProvesDatesFitxers, OverwriteQuestion)
{
    tvtest::WriteFile(L("o"), "x");
    // A result of 1 means go ahead. A missing file needs no question, an existing one with 0 as
    // second argument is refused without asking, and an empty folder has nothing to overwrite.
    EXPECT_EQ(ConfirmaSobreescriure(W("absent").c_str(), 1), 1);
    EXPECT_EQ(ConfirmaSobreescriure(W("o").c_str(), 0), 0);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << "no question in either case";
    std::string carpeta_buida = w_ + "\\empty";
    mkdir(L("empty").c_str(), 0777);
    EXPECT_EQ(ConfirmaSobreescriure(carpeta_buida.c_str(), CONFIRMA_DIRECTORI), 1);
    EXPECT_TRUE(tvtest::User().boxes.empty());

    tvtest::User().QueueAnswer(IDNO);
    EXPECT_EQ(ConfirmaSobreescriure(W("o").c_str(), 1), 0);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Overwrite " + W("o") + " file?");
    // The low four bits of a message box type hold its set of buttons; the icon and default button
    // lie in higher bits.
    EXPECT_EQ(tvtest::User().boxes.back().type & 0xF, UINT(MB_YESNO));
    EXPECT_FALSE(tvtest::User().beeps.empty());
    tvtest::User().QueueAnswer(IDYES);
    // The folder now holds "o" and "empty", so this time the question is asked.
    EXPECT_EQ(ConfirmaSobreescriure(w_.c_str(), CONFIRMA_DIRECTORI), 1);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Overwrite files in directory " + w_ + "?");

    tvtest::ResetUser();
    ModeMut = 1;
    ModeSAC = 1;
    EXPECT_EQ(ConfirmaSobreescriure(W("o").c_str(), 1), 1);
    ModeSAC = 0;
    EXPECT_EQ(ConfirmaSobreescriure(W("o").c_str(), 1), 1) << "a silenced question answers Yes";
    // These globals outlive the test, so both must be back at 0 for the tests that follow. The
    // checks in between are EXPECT, which lets a failed one still reach this line.
    ModeMut = 0;
    // NUL is a reserved Windows device name even with an extension, and the answer is 0.
    EXPECT_EQ(ConfirmaSobreescriure("C:\\dir\\nul.txt", 1), 0);
}

TEST_F(ProvesDatesFitxers, EnsureFolder)
{
    tvtest::WriteFile(L("fitxer"), "x");
    // A plain file does not pass for a folder when the second argument is 1; with 0 the same name
    // is accepted.
    EXPECT_FALSE(AsseguraDirectori(W("fitxer").c_str(), 1, 0));
    EXPECT_EQ(tvtest::DarreraCaixa(), "Directory '" + W("fitxer") + "' does not exist.");
    EXPECT_TRUE(AsseguraDirectori(W("fitxer").c_str(), 0, 0));
    EXPECT_TRUE(AsseguraDirectori(w_.c_str(), 1, 0));
    // The third argument allows creation: a missing folder fails with 0 and is made with 1. When
    // the second is 1 as well, the user is asked first, and No leaves the disk untouched.
    EXPECT_FALSE(AsseguraDirectori(W("nou").c_str(), 0, 0));
    EXPECT_TRUE(AsseguraDirectori(W("nou").c_str(), 0, 1));
    EXPECT_EQ(access(L("nou").c_str(), F_OK), 0);

    tvtest::ResetUser();
    tvtest::User().QueueAnswer(IDNO);
    EXPECT_FALSE(AsseguraDirectori(W("pregunta").c_str(), 1, 1));
    EXPECT_EQ(tvtest::DarreraCaixa(), "Directory '" + W("pregunta") + "' does not exist. Do you want to create it?");
    EXPECT_EQ(access(L("pregunta").c_str(), F_OK), -1);
    tvtest::User().QueueAnswer(IDYES);
    EXPECT_TRUE(AsseguraDirectori(W("pregunta").c_str(), 1, 1));
    EXPECT_FALSE(AsseguraDirectori(W("a\\b").c_str(), 0, 1)) << "only one level is made";
    tvtest::ResetUser();
    EXPECT_FALSE(AsseguraDirectori(W("a\\b").c_str(), 1, 1)) << "the default answer is No";
}

} // namespace
