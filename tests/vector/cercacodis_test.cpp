// Code-list rows found by the standard's name of the value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vector/cercacodis.h"

namespace {

TEST(CercaNomLlistaCodis, FindsWholeNamesIgnoringCase)
{
    // The rows of the on-line function list as ISO 19115 spells them.
    struct Cas {
        const char *text;
        uint8_t defecte;
        uint8_t esperat;
    } casos[] = {
        {"download", 0, 1}, {"DOWNLOAD", 0, 1}, {"Download", 0, 1}, {"unknown", 9, 0},
        {"offlineaccess", 0, 3}, {"search", 0, 5}, {"down", 0, 0}, {"downloads", 7, 7},
        {"", 13, 13}, {"pointOfContact", 13, 13},
    };
    for (auto &c : casos) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CercaNomLlistaCodis(c.text, CI_OnLineFunctionCode, N_CI_OnLineFunctionCode, c.defecte), c.esperat);
    }
    // The role list keeps the product's own order: pointOfContact is its ninth row.
    EXPECT_EQ(CercaNomLlistaCodis("POINTOFCONTACT", CI_RoleCode, N_CI_RoleCode, 13), 8);
}

TEST(CercaNomLlistaCodis, EmptyListsAndRepeatedNames)
{
    // No row is read when there are none: a list that is not there is never touched.
    EXPECT_EQ(CercaNomLlistaCodis("download", nullptr, 0, 200), 200);
    const ENTRADA_LLISTA_CODIS files[] = {{1, 1, "alpha"}, {2, 2, "beta"}, {3, 3, "Beta"}};
    EXPECT_EQ(CercaNomLlistaCodis("BETA", files, 3, 0), 1);
    EXPECT_EQ(CercaNomLlistaCodis("beta", files, 1, 0), 0); // only the rows counted are looked at
    // A name that fills the whole field has no terminator inside the row.
    ENTRADA_LLISTA_CODIS llarg{};
    memset(llarg.NomISO, 'a', sizeof llarg.NomISO);
    ENTRADA_LLISTA_CODIS dues[] = {llarg, {5, 5, "z"}};
    EXPECT_EQ(CercaNomLlistaCodis(std::string(sizeof llarg.NomISO, 'A').c_str(), dues, 2, 9), 0);
    EXPECT_EQ(CercaNomLlistaCodis("z", dues, 2, 9), 1);
}

} // namespace
