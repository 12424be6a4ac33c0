// The file state a table header records, against the C library's look at plain files, read-only files and
// links (POSIX modes, symbolic links and file times with nanoseconds).
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "dbf/CapcaDBF.h"
#include "dbf_util.h"

using namespace dbftest;

// A header records the state a search of its file gives (what a later opening compares with): a plain or
// read-only table's as its opening saw it, a link's (which a search describes by its own attribute) as the
// search gives it. The size and the local time of the last write are those the C library reports.
TEST(EstatCapcalera, HeaderRecordsTheStateASearchGives)
{
    Prepara();
    const std::string dir = tvtest::NewFolder("estat_capcalera");
    const std::string cami = dir + "/t.dbf", nomes_lectura = dir + "/r.dbf", enllac = dir + "/enllac.dbf";
    tvtest::WriteFile(cami, FesDBF({{"ID", 'N', 5}, {"NOM", 'C', 6}}, {"    1Alfa  ", "   22Beta  "}));
    tvtest::WriteFile(nomes_lectura, tvtest::ReadFile(cami));
    const struct timespec temps[2] = {{1600000000, 0}, {1600000000, 123000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, cami.c_str(), temps, 0), 0);
    ASSERT_EQ(chmod(nomes_lectura.c_str(), 0444), 0);
    ASSERT_EQ(symlink(cami.c_str(), enllac.c_str()), 0);
    struct Cas {
        std::string cami;
        DWORD atribut;
    } casos[] = {{cami, FILE_ATTRIBUTE_ARCHIVE}, {nomes_lectura, FILE_ATTRIBUTE_READONLY},
                 {enllac, FILE_ATTRIBUTE_REPARSE_POINT}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.cami);
        BDXP *t = LlegeixCapcaleraBDXP(W(c.cami).c_str(), 0);
        ASSERT_NE(t, nullptr);
        ESTAT_FITXER cercat;
        ASSERT_EQ(DonaEstatFitxer(W(c.cami).c_str(), &cercat, 1), 1);
        const ESTAT_FITXER &e = t->EstatFitxer;
        EXPECT_EQ(e.trobat, 1);
        EXPECT_EQ(e.atributs, cercat.atributs);
        EXPECT_TRUE(e.atributs & c.atribut);
        EXPECT_EQ(e.mida_fitxer, cercat.mida_fitxer);
        EXPECT_EQ(std::memcmp(&e.darrera_escriptura, &cercat.darrera_escriptura, sizeof(SYSTEMTIME)), 0);
        struct stat st;
        ASSERT_EQ(stat(c.cami.c_str(), &st), 0);
        struct tm tm;
        localtime_r(&st.st_mtim.tv_sec, &tm);
        EXPECT_EQ(e.mida_fitxer, uint32_t(st.st_size));
        EXPECT_EQ(e.darrera_escriptura.wYear, tm.tm_year + 1900);
        EXPECT_EQ(e.darrera_escriptura.wDay, tm.tm_mday);
        EXPECT_EQ(e.darrera_escriptura.wHour, tm.tm_hour);
        EXPECT_EQ(e.darrera_escriptura.wSecond, tm.tm_sec);
        EXPECT_EQ(e.darrera_escriptura.wMilliseconds, st.st_mtim.tv_nsec / 1000000);
        AlliberaBDXP(t);
    }
    std::filesystem::remove_all(dir);
}
