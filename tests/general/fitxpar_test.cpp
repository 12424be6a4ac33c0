/*
 * Checks that TreuSubdirectoriNT takes out a folder named exactly "NT", in either case, standing
 * just before the file name. The path stays as it is when the file exists there or when "NT" lies
 * directly under the drive root.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compat/paths.h"
#include "general/fitxpar.h"
#include "testenv.h"

TEST(FitxPar, RemovesTheNtFolderOfMissingFiles)
{
    // Drive C: lives in the prefix: a file there makes its path readable.
    tvtest::WriteFile(compat::LinuxPath("C:\\PROGSNT\\NT\\Talvera.par"), "[Talvera]\n");
    struct Cas {
        const char *path, *result;
    } casos[] = {
        {"C:\\PROGS\\NT\\Talvera.par", "C:\\PROGS\\Talvera.par"},
        {"c:\\progs\\nt\\talvera.par", "c:\\progs\\talvera.par"},
        {"C:\\PROGSNT\\NT\\Talvera.par", "C:\\PROGSNT\\NT\\Talvera.par"}, // the file exists there
        {"C:\\NT\\x.par", "C:\\NT\\x.par"},
        {"C:\\PROGS\\ANT\\x.par", "C:\\PROGS\\ANT\\x.par"},
        {"C:\\PROGS\\NT", "C:\\PROGS\\NT"},
        {"Talvera.par", "Talvera.par"},
        {"", ""},
    };
    for (const auto &c : casos) {
        char buf[260];
        // The function edits its argument in place, so it gets a writable copy.
        strcpy(buf, c.path);
        EXPECT_STREQ(TreuSubdirectoriNT(buf), c.result) << c.path;
    }
    EXPECT_EQ(TreuSubdirectoriNT(nullptr), nullptr);
}
