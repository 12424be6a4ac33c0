/*
 * Checks where a parameter file is looked for and how the path of the launcher's file is built.
 * The search test puts a file of the same name in several folders and sees which path comes back,
 * then checks that EstableixFitxerParametres keeps the found path in a global. Both the current
 * folder and the fixed temporary folder belong to the whole process, so the tests put them back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "compat/paths.h"
#include "general/fitxer.h"
#include "general/fitxpar.h"
#include "general/temporal.h"
#include "testenv.h"

namespace {

std::string W(const std::string &linux_path) { return compat::WindowsPath(linux_path); }

// The second folder comes before the first in the arguments. An empty string is passed on as null,
// meaning no such folder, and the returned block is copied and freed here.
std::string Cerca(const char *nom, const std::string &segon, const std::string &primer)
{
    char *r = CercaFitxerEnDirectoris(nom, segon.empty() ? nullptr : segon.c_str(), primer.empty() ? nullptr : primer.c_str());
    std::string s = r ? r : "<null>";
    free(r);
    return s;
}

} // namespace

TEST(FitxerParametres, SearchOrderOfTheFolders)
{
    std::string dir = tvtest::NewFolder("par");
    std::string primer = W(dir + "/first"), segon = W(dir + "/second"), actual = dir + "/current";
    tvtest::WriteFile(dir + "/first/Talvera.par", "1");
    tvtest::WriteFile(dir + "/current/Talvera.par", "c");
    tvtest::WriteFile(dir + "/second/Talvera.par", "2");
    const std::filesystem::path antic = std::filesystem::current_path();
    std::filesystem::current_path(actual);

    EXPECT_EQ(Cerca("Talvera.par", segon, primer), primer + "\\Talvera.par");
    // The current folder is tried after the first and before the second, which also holds the
    // file.
    EXPECT_EQ(Cerca("Talvera.par", segon, W(dir + "/nowhere")), W(actual) + "\\Talvera.par");
    // A file found nowhere still gets a path, in the second folder; without that folder the bare
    // name comes back.
    EXPECT_EQ(Cerca("Other.par", segon, primer), segon + "\\Other.par");
    EXPECT_EQ(Cerca("Other.par", "", ""), "Other.par");
    // The second folder loses an "NT" level when the file is not there.
    EXPECT_EQ(Cerca("Talvera.par", W(dir + "/second/NT"), ""), W(actual) + "\\Talvera.par");
    EXPECT_EQ(Cerca("Missing.par", W(dir + "/second/NT"), ""), segon + "\\Missing.par");

    EXPECT_EQ(EstableixFitxerParametres("Talvera.par", segon.c_str(), primer.c_str()), 1);
    ASSERT_NE(NomFitxerParametres, nullptr);
    EXPECT_EQ(std::string(NomFitxerParametres), primer + "\\Talvera.par");
    EXPECT_EQ(EstableixFitxerParametres("None.par", nullptr, nullptr), 0);
    AlliberaFitxerParametres();
    EXPECT_EQ(NomFitxerParametres, nullptr);
    std::filesystem::current_path(antic);
}

TEST(FitxerParametres, LauncherFileInTheTemporaryFolder)
{
    std::string temporal = tvtest::NewFolder("launcher_tmp");
    char *abans = DirectoriTemporalFixat;
    // The fixed folder must be a heap copy because it is released with free below, before the
    // saved pointer returns.
    DirectoriTemporalFixat = strdup(W(temporal).c_str());
    char cami[MAX_PATH];
    EXPECT_STREQ(DonaNomFitxerParDirectQX(cami), (W(temporal) + "\\DirectQX.par").c_str());
    free(DirectoriTemporalFixat);
    DirectoriTemporalFixat = abans;

    std::string carpeta = tvtest::NewFolder("launcher_dir");
    EXPECT_STREQ(DonaNomFitxerParEnDirectori(cami, "DirectQX.par", W(carpeta).c_str(), 0),
                 (W(carpeta) + "\\DirectQX.par").c_str());
}
