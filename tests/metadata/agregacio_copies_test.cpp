// Copies of the graphic overviews and of the keywords of an identification part: new arrays holding the
// same items, which outlive the source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "metadata/md_niv2.h"
#include "metadata/metadata_agregacio.h"
#include "refsys/f_snyder.h"

namespace {

// Checks that copying the graphic overviews and the keywords of an identification part gives the
// target arrays of its own. Each case fills a zeroed source, byte-copies it into the target, calls
// both copy functions, compares the contents and the addresses, frees the source and then reads
// the target again. The order matters: until the copy functions run, the target's pointers are the
// source's, and freeing both parts would release the same blocks twice.
TEST(CopiesIdentificacio, GraphicOverviewsAndKeywords)
{
    // In {2, 3, 5, 4} the keyword array has room for 5 but holds 3, so the capacity must be
    // carried over apart from the count.
    struct Cas {
        uint32_t vistes, paraules, capacitat, registres;
    } casos[] = {{0, 0, 0, 0}, {1, 1, 1, 0}, {2, 3, 5, 4}, {0, 2, 2, 1}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::to_string(c.vistes) + " " + std::to_string(c.paraules));
        IDENTIFICACIO_MD *origen = (IDENTIFICACIO_MD *)calloc(1, sizeof(IDENTIFICACIO_MD));
        if (c.vistes) origen->GraphicOverview = (GRAPHIC_OVERVIEW *)calloc(c.vistes, sizeof(GRAPHIC_OVERVIEW));
        origen->nGraphicOverview = c.vistes;
        for (uint32_t i = 0; i < c.vistes; i++) {
            snprintf(origen->GraphicOverview[i].fileName, MIDA_CAMI_MD, "vista%u.png", i);
            strcpy(origen->GraphicOverview[i].fileDescription[2], "Overview");
            strcpy(origen->GraphicOverview[i].fileType, "png");
            // A different mark and file name per item let the byte comparison notice a wrong
            // order.
            origen->GraphicOverview[i].Marca = uint8_t(i);
        }
        if (c.capacitat)
            origen->ParaulesClau = (PARAULA_CLAU_TESAURE *)calloc(c.capacitat, sizeof(PARAULA_CLAU_TESAURE));
        origen->nParaulesClau = c.paraules;
        origen->nMaxParaulesClau = c.capacitat;
        for (uint32_t i = 0; i < c.paraules; i++) {
            snprintf(origen->ParaulesClau[i].keyword[0], 255, "paraula %u", i);
            origen->ParaulesClau[i].keyword_id = 1000 + i;
        }
        TAULA_PARAULES_CLAU &t = origen->TaulaParaulesClau1;
        t.LongRegistre = 8;
        if (c.registres) {
            t.registres = (char *)malloc(size_t(c.registres) * 8);
            // The records are 8 bytes each with no terminator between them. Four records take 32
            // bytes, so the letters run from a to z and the last six are a to f again.
            for (uint32_t i = 0; i < c.registres * 8; i++) t.registres[i] = char('a' + i % 26);
        }
        t.nRegistres = c.registres;
        for (int k = 0; k < N_CONFIGURACIO_TAULA_PARAULES_CLAU; k++) t.configuracio[k] = 10 + k;
        origen->TaulaParaulesClau2.configuracio[7] = 77;

        // The target starts as a byte copy of the source, as a copied part does.
        IDENTIFICACIO_MD *desti = (IDENTIFICACIO_MD *)malloc(sizeof(IDENTIFICACIO_MD));
        memcpy(desti, origen, sizeof *desti);
        ASSERT_EQ(CopiaLlistaVistesGrafiques(desti, origen), 0);
        ASSERT_EQ(CopiaParaulesClauMetadades(desti, origen), 0);

        ASSERT_EQ(desti->nGraphicOverview, c.vistes);
        if (c.vistes) {
            EXPECT_NE(desti->GraphicOverview, origen->GraphicOverview);
            // The source came from calloc, so unused bytes and padding are zero and whole records
            // can be compared, not just the fields filled above.
            EXPECT_EQ(memcmp(desti->GraphicOverview, origen->GraphicOverview, c.vistes * sizeof(GRAPHIC_OVERVIEW)), 0);
        } else {
            EXPECT_EQ(desti->GraphicOverview, nullptr);
        }
        ASSERT_EQ(desti->nParaulesClau, c.paraules);
        EXPECT_EQ(desti->nMaxParaulesClau, c.capacitat);
        if (c.paraules) {
            EXPECT_NE(desti->ParaulesClau, origen->ParaulesClau);
            EXPECT_EQ(memcmp(desti->ParaulesClau, origen->ParaulesClau, c.paraules * sizeof(PARAULA_CLAU_TESAURE)), 0);
        }
        EXPECT_EQ(ComparaTaulaParaulesClau(&desti->TaulaParaulesClau1, &origen->TaulaParaulesClau1, 5), 0);
        EXPECT_EQ(ComparaTaulaParaulesClau(&desti->TaulaParaulesClau2, &origen->TaulaParaulesClau2, 8), 0);
        if (c.registres) {
            // Equal contents would also be found with a shared block, so the address is checked
            // too. t refers into origen and must not be used once origen is freed.
            EXPECT_NE(desti->TaulaParaulesClau1.registres, t.registres);
        }

        // Each is released on its own: nothing is shared.
        free(origen->GraphicOverview);
        free(origen->ParaulesClau);
        AlliberaTaulaParaulesClau(&origen->TaulaParaulesClau1);
        AlliberaTaulaParaulesClau(&origen->TaulaParaulesClau2);
        free(origen);
        if (c.vistes) {
            EXPECT_STREQ(desti->GraphicOverview[c.vistes - 1].fileType, "png");
        }
        if (c.paraules) {
            // Reads the last keyword after the source is gone; with 3 keywords its identifier is
            // 1000 + 3 - 1 = 1002.
            EXPECT_EQ(desti->ParaulesClau[c.paraules - 1].keyword_id, 1000 + c.paraules - 1);
        }
        free(desti->GraphicOverview);
        free(desti->ParaulesClau);
        AlliberaTaulaParaulesClau(&desti->TaulaParaulesClau1);
        AlliberaTaulaParaulesClau(&desti->TaulaParaulesClau2);
        free(desti);
    }
}

} // namespace
