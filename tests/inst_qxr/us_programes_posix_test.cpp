// Every program of the build asked for "--help", or given an option it does not take, prints its usage on
// the error output and ends with status 2 having done nothing: no file appears in its working folder or
// anywhere in the prefix (the installer neither unpacks, nor asks, nor installs), run without a terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testenv.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> FitxersDelPrefix()
{
    std::set<std::string> noms;
    for (const auto &e : fs::recursive_directory_iterator(tvtest::PrefixFolder())) noms.insert(e.path().string());
    return noms;
}

struct CasUs {
    const char *programa;
    const char *arguments;
};

TEST(UsProgrames, HelpOrUnknownOptionPrintsUsageAndDoesNothing)
{
    const std::vector<CasUs> casos = {
        {"fes_portada", "--help"},
        {"fes_portada", "-o"},
        {"fes_font_paquet", "--help"},
        {"fes_font_paquet", "-x paquet.cpp"},
        {"fes_paquet_qxz", "--help"},
        {"fes_paquet_qxz", "sortida.qxz -0 fitxer.txt"},
        {"fes_taula_dbf", "--help"},
        {"fes_taula_dbf", "-v NOM:C:10 Andorra"},
        {"fes_cataleg_sr", "--help"},
        {"fes_taules_idiomes", "--help"},
        {"fes_icones_md", "--help"},
        {"fes_icones_md", "-o"},
        {"registra_arguments", "--help"},
        {"respon_data_compilacio", "--help"},
        {"fuzz_replay", "--help"},
        {"fuzz_replay", "fuzz_dbf --corpus"},
        {"qx_mostra", "--help"},
        {"inst_qx10", "--help"},
        {"inst_qx10", "-u"},
        {"inst_qx10", "/IDIOMA=ENG --help"},
        {"inst_qx10", "/DT=c:\\Talvera /UNINSTALL -q"},
        {"inst_qx10", "'/?'"},
        {"inst_qx10", "/IDIOMA=ENG '/?'"},
    };
    const std::string errors = tvtest::NewFolder("us_errors") + "/errors.txt";
    tvtest::WriteFile(errors, "");
    const std::string treball = tvtest::NewFolder("us_treball");
    for (const CasUs &c : casos) {
        SCOPED_TRACE(std::string(c.programa) + " " + c.arguments);
        const std::string programa = tvtest::BuildProgram(c.programa);
        ASSERT_TRUE(fs::exists(programa)) << programa << " is not built";
        const std::set<std::string> abans = FitxersDelPrefix();
        tvtest::EnvVariable ui("TALVERA_UI", nullptr);
        const std::string ordre = "cd " + tvtest::QuoteForCommand(treball) + " && " + tvtest::QuoteForCommand(programa) +
                                  " " + c.arguments + " </dev/null >/dev/null 2>" + tvtest::QuoteForCommand(errors);
        EXPECT_EQ(tvtest::RunCommand(ordre), 2);
        EXPECT_EQ(tvtest::ReadFile(errors).rfind("usage: ", 0), 0u) << tvtest::ReadFile(errors);
        EXPECT_EQ(FitxersDelPrefix(), abans);
    }
}

// The installer's own switches still reach it: a source package that does not exist is reported as such
// (status 0 after its message), not taken for an option.
TEST(UsProgrames, InstallerSwitchesAreNoOptions)
{
    const std::string errors = tvtest::NewFolder("us_errors_instalador") + "/errors.txt";
    const std::string ordre = tvtest::QuoteForCommand(tvtest::BuildProgram("inst_qx10")) +
                              " /IDIOMA=ENG /DT=c:\\Talvera c:\\no_such_package.qxz </dev/null >/dev/null 2>" +
                              tvtest::QuoteForCommand(errors);
    tvtest::EnvVariable ui("TALVERA_UI", "auto");
    EXPECT_NE(tvtest::RunCommand(ordre), 2);
    EXPECT_EQ(tvtest::ReadFile(errors).find("usage: "), std::string::npos);
    EXPECT_FALSE(fs::exists(tvtest::PrefixFolder() + "/drive_c/Talvera"));
}

} // namespace
