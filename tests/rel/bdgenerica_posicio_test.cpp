// Band table: a band found by its file and channel, and bands copied to a position or appended as copies
// (names, keys and files worked out by hand from the naming rules).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rel/BDGneric.h"
#include "testenv.h"
#include "../general/obre_taules.h"

namespace {

struct BandesPosicio : public ::testing::Test {
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        bd = CreaBDGenerica();
        ASSERT_TRUE(bd);
        const char *noms[] = {"A", "B", "C"}, *claus[] = {"1", "2", "3"};
        const char *fitxers[] = {"c:\\dades\\b1.img", "c:\\dades\\b1.img", "c:\\dades\\b2.img"};
        bd->banda = CreaBandes(3);
        ASSERT_TRUE(bd->banda);
        bd->nBandes = 3;
        for (uint32_t i = 0; i < 3; i++) {
            bd->banda[i].nom = strdup(noms[i]);
            bd->banda[i].descriptor = strdup(claus[i]);
            bd->banda[i].NomFitxer = strdup(fitxers[i]);
            bd->banda[i].canal = i == 1 ? 1 : 0;
            bd->banda[i].columnes = int32_t(10 + i);
        }
        strcpy(bd->banda[0].descripcio[0], "Red");
    }
    void TearDown() override { AlliberaBDGenerica(bd); }
    std::string Noms() const
    {
        std::string s;
        for (uint32_t i = 0; i < bd->nBandes; i++) s += std::string(bd->banda[i].nom) + "/" + bd->banda[i].descriptor + " ";
        return s;
    }
    BD_GENERICA *bd = nullptr;
};

TEST_F(BandesPosicio, BandOfAFileAndChannel)
{
    struct Cas {
        const char *fitxer;
        uint32_t canal;
        int32_t banda;
    } casos[] = {
        {"c:\\dades\\b1.img", 0, 0},
        {"C:\\DADES\\B1.IMG", 1, 1},        // another case, the second channel
        {"c:/dades/b2.img", 0, 2},          // other separators
        {"c:\\dades\\sub\\..\\b2.img", 0, 2}, // the same file through a folder and back
        {"c:\\dades\\b2.img", 1, -1},       // no such channel
        {"c:\\dades\\b3.img", 0, -1},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.fitxer);
        EXPECT_EQ(DonaBandaDeFitxer(bd, c.fitxer, c.canal), c.banda);
    }
    EXPECT_EQ(DonaBandaDeFitxer(nullptr, "c:\\dades\\b1.img", 0), -1);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(BandesPosicio, CopiesToAPositionAndAppended)
{
    // Band A into position 3: its values, the file given, and the name and key of the position ("3" is free
    // once C is replaced).
    ASSERT_EQ(CopiaBandaAPosicio(bd, nullptr, "c:\\dades\\nou.img", 0, 2), 0);
    EXPECT_EQ(Noms(), "A/1 B/2 3/3 ");
    EXPECT_STREQ(bd->banda[2].NomFitxer, "c:\\dades\\nou.img");
    EXPECT_EQ(bd->banda[2].columnes, 10);
    EXPECT_STREQ(bd->banda[2].descripcio[0], "Red");
    EXPECT_NE(bd->banda[2].nom, bd->banda[0].nom);

    // A band copied onto itself under a given name; its own key, carried by the copy, is taken.
    ASSERT_EQ(CopiaBandaAPosicio(bd, "Nova", "c:\\dades\\b1.img", 1, 1), 0);
    EXPECT_EQ(Noms(), "A/1 Nova/2_2 3/3 ");
    EXPECT_EQ(bd->banda[1].canal, 1u);

    struct Refusada {
        const char *nom, *fitxer;
        uint32_t origen, desti;
    } refusades[] = {
        {"A", "c:\\x.img", 1, 2},       // a taken name
        {nullptr, nullptr, 0, 1},       // no file name
        {nullptr, "c:\\x.img", 3, 1},   // source out of range
        {nullptr, "c:\\x.img", 0, 3},   // target out of range
    };
    for (const Refusada &r : refusades) {
        EXPECT_EQ(CopiaBandaAPosicio(bd, r.nom, r.fitxer, r.origen, r.desti), 1);
        EXPECT_EQ(Noms(), "A/1 Nova/2_2 3/3 ") << "a refused copy changes nothing";
    }
    EXPECT_EQ(CopiaBandaAPosicio(nullptr, nullptr, "c:\\x.img", 0, 0), 1);

    ASSERT_EQ(AfegeixCopiaBanda(bd, nullptr, "c:\\dades\\quart.img", 2), 0);
    EXPECT_EQ(Noms(), "A/1 Nova/2_2 3/3 4/4 ");
    EXPECT_STREQ(bd->banda[3].NomFitxer, "c:\\dades\\quart.img");
    EXPECT_EQ(bd->banda[3].columnes, 10);
    ASSERT_EQ(AfegeixCopiaBanda(bd, "Cinquena", "c:\\dades\\b2.img", 0), 0);
    EXPECT_EQ(Noms(), "A/1 Nova/2_2 3/3 4/4 Cinquena/5 ");
    EXPECT_EQ(AfegeixCopiaBanda(bd, "A", "c:\\dades\\b2.img", 0), 1);
    EXPECT_EQ(AfegeixCopiaBanda(bd, nullptr, "c:\\dades\\b2.img", 5), 1);
    EXPECT_EQ(bd->nBandes, 5u);
    EXPECT_EQ(DonaBandaDeFitxer(bd, "c:\\DADES\\quart.img", 0), 3);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

} // namespace
