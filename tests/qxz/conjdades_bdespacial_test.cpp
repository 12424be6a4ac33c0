// Spatial-database layers in dataset file lists: the import, which this build cannot do, says so; files
// imported under temporary names take the layer's names with the temporary files standing in for them.
#include <gtest/gtest.h>

#include <string>

#include "qxz/conjdades.h"
#include "qxz/conjdades_bdespacial.h"

#include "ajuts_extreu.h"
#include "testenv.h"

TEST(CapesBDEspacial, ImportIsNotAvailableAndImportedFilesTakeTheLayersNames)
{
    Taules();
    tvtest::ResetUser();
    std::string f = tvtest::NewFolder("bd_espacial");
    LLISTA_FITXERS_CONJUNT_DADES l{};
    int32_t principal = -7;
    std::string rel = W(f + "/parcels.rel");
    EXPECT_EQ(ImportaCapaBDEspacial(&l, rel.c_str(), nullptr, -1, 0, 0, &principal, nullptr), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("(ImportaCapaBDEspacial)"), std::string::npos);
    EXPECT_EQ(l.n, 0);

    // Imported files under temporary names take the layer's names; the temporary files stand in for them.
    std::string tmp = W(f + "/SDO!0001");
    for (const char *s : {".pol", "P.dbf", "P.rel"}) {
        tvtest::WriteFile(f + "/SDO!0001" + s, s);
        ASSERT_GE(AfegeixFitxerLlista(&l, (tmp + s).c_str(), -1, 0), 0);
    }
    struct Cas {
        const char *sufix;
        int32_t index;
    } casos[] = {{".pol", 0}, {"p.DBF", 1}, {"P.rel", 2}, {".arc", 3}};
    for (const Cas &c : casos) {
        EXPECT_EQ(ReanomenaFitxerImportat(&l, 0, tmp.c_str(), c.sufix, rel.c_str()), c.index) << c.sufix;
        if (c.index == 3) continue;
        EXPECT_EQ(std::string(l.noms[c.index]), W(f + "/parcels") + c.sufix);
        EXPECT_EQ(std::string(l.substituts[c.index]), tmp + (c.index == 1 ? "P.dbf" : c.sufix));
    }
    AlliberaLlistaFitxersConjuntDades(&l);
}
