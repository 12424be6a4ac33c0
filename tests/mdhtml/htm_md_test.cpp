// The metadata documents' text buffers: growth, the test for visible content and the count of parties with
// a role.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "mdhtml/htm_md.h"
#include "metadata/qualitat_organisme.h"

TEST(TextBuffersMD, GrowthKeepsTheTextAndAnEqualCapacityChangesNothing)
{
    // Six bytes hold five letters and their terminator while the capacity says 5, so the capacity
    // counts characters without the final zero.
    char *text = static_cast<char *>(malloc(6));
    strcpy(text, "abcde");
    size_t capacitat = 5;
    char *abans = text;
    // Asking for the capacity already held must not move the block, which is why the pointer
    // itself is compared.
    EXPECT_EQ(AmpliaTextDinamic(&text, &capacitat, 5), 0);
    EXPECT_EQ(text, abans);
    EXPECT_EQ(capacitat, 5u);
    EXPECT_EQ(AmpliaTextDinamic(&text, &capacitat, 40), 0);
    EXPECT_EQ(capacitat, 40u);
    EXPECT_STREQ(text, "abcde");
    free(text);
}

TEST(TextBuffersMD, ContentIsAnythingButBlanksTabsAndLineFeeds)
{
    const struct {
        const char *text;
        int contingut;
    } casos[] = {{"", 0}, {" \t\n \n", 0}, {"\r", 1}, {"  x ", 1}, {nullptr, 0}};
    for (const auto &c : casos) EXPECT_EQ(TeContingutText(c.text), c.contingut) << (c.text ? c.text : "null");
}

TEST(TextBuffersMD, PartiesWithARoleAreCountedAndTheFirstFound)
{
    DADES_ORGANISME o[4];
    memset(o, 0, sizeof o);
    const uint8_t rols[4] = {0, 4, 7, 4};
    for (int i = 0; i < 4; i++) o[i].role = rols[i];
    uint32_t primer = 99;
    EXPECT_EQ(ComptaOrganismesAmbRol(4, 4, o, &primer), 2u);
    EXPECT_EQ(primer, 1u);
    // 99 is a marker: when no party matches, the index must be left untouched.
    primer = 99;
    EXPECT_EQ(ComptaOrganismesAmbRol(13, 4, o, &primer), 0u);
    EXPECT_EQ(primer, 99u);
    // The index is optional; a null pointer asks for the count alone, here the one party with role
    // 0.
    EXPECT_EQ(ComptaOrganismesAmbRol(0, 4, o, nullptr), 1u);
}
