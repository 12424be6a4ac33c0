// The installer's command line read for a request of its usage: its switches start with '/', and what is
// left after them names a source package; left text that starts with '-' is an option it does not take.
#include <gtest/gtest.h>

#include "instalad.h"

namespace {

TEST(UsInstalador, OptionsAfterTheSwitches)
{
    const struct {
        const char *linia;
        bool us;
    } casos[] = {
        {"", false},
        {"--help", true},
        {"-h", true},
        {"  -x", true},
        {"\"--help\"", true},
        {"/IDIOMA=ENG --help", true},
        {"/DT=\"c:\\Program Files\\Talvera\" /UNINSTALL -q", true},
        {"/DT=c:\\Talvera", false},
        {"/DT=\"c:\\a -b\" /UNINSTALL", false},
        {"/UNINSTALL /IDIOMA=CAT", false},
        {"d:\\medi\\aplic.qxz", false},
        {"/IDIOMA=SPA \"d:\\medi -2\\aplic.qxz\"", false},
        {"/?", true},
        {"  /? ", true},
        {"/IDIOMA=ENG /?", true},
        {"\"/?\"", true},
        {"/?x", false},
        {"/home/medi/aplic.qxz", false},
    };
    for (const auto &c : casos) EXPECT_EQ(DemanaUsInstalador(c.linia), c.us) << c.linia;
}

} // namespace
