/*
 * Records the state of a file on disk and compares two records, where a higher result means a
 * weightier difference. One scratch file is rewritten and given chosen modification times, so that
 * each comparison with the first record isolates size, day, time or the read-only attribute. A
 * missing path is the other case: it gives a message box and an unfound record that compares as 0
 * from either side.
 */
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <utime.h>

#include "compat/paths.h"
#include "general/canvifit.h"
#include "obre_taules.h"
#include "testenv.h"

namespace {

TEST(EstatFitxer, DifferencesInOrderOfWeight)
{
    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    std::string carpeta = tvtest::NewFolder("canvi");
    std::string f = carpeta + "/t.dbf", w = compat::WindowsPath(f);
    tvtest::WriteFile(f, "abcd");
    const time_t t0 = 1700000000; // 2023-11-14 22:13:20 UTC
    auto posa = [&](time_t t) {
        struct utimbuf u{t, t};
        ASSERT_EQ(utime(f.c_str(), &u), 0);
    };
    posa(t0);
    ESTAT_FITXER a, b;
    ASSERT_EQ(DonaEstatFitxer(w.c_str(), &a, 0), 1);
    ASSERT_EQ(DonaEstatFitxer(w.c_str(), &b, 2), 1);
    EXPECT_EQ(a.trobat, 1);
    EXPECT_EQ(a.mida_fitxer, 4u);
    EXPECT_EQ(ComparaEstatFitxer(&a, &b), 0);

    tvtest::WriteFile(f, "wxyz");
    // Writing stamps the file with the current time, so the chosen time has to be set after each
    // write.
    posa(t0 + 60);
    DonaEstatFitxer(w.c_str(), &b, 1);
    EXPECT_EQ(ComparaEstatFitxer(&a, &b), 2) << "same size a minute later";
    posa(t0 + 3 * 86400);
    DonaEstatFitxer(w.c_str(), &b, 0);
    EXPECT_EQ(ComparaEstatFitxer(&a, &b), 3) << "another day";
    tvtest::WriteFile(f, "abcde");
    posa(t0 + 60);
    DonaEstatFitxer(w.c_str(), &b, 0);
    EXPECT_EQ(ComparaEstatFitxer(&a, &b), 4) << "the size wins over the time";
    tvtest::WriteFile(f, "abcd");
    posa(t0);
    // Size and time match the first record again, which leaves the attribute as the difference to
    // find.
    chmod(f.c_str(), 0444);
    DonaEstatFitxer(w.c_str(), &b, 0);
    EXPECT_EQ(ComparaEstatFitxer(&a, &b), 1) << "read-only only";
    chmod(f.c_str(), 0644);
    posa(t0 + 0);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST(EstatFitxer, MissingFile)
{
    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    std::string absent = compat::WindowsPath(tvtest::PrefixFolder() + "/absent.dbf");
    ESTAT_FITXER e, bo;
    EXPECT_EQ(DonaEstatFitxer(absent.c_str(), &e, 0), 0);
    EXPECT_EQ(e.trobat, 0);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::DarreraCaixa(), "[" + absent + "]\nfindfirst error. Path/file missing. Path/file missing.");
    bo = e;
    bo.trobat = 1;
    // The sizes now differ, yet an unfound side yields 0 rather than 4.
    bo.mida_fitxer = 10;
    EXPECT_EQ(ComparaEstatFitxer(&e, &bo), 0);
    EXPECT_EQ(ComparaEstatFitxer(&bo, &e), 0);
}

} // namespace
