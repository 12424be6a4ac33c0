// Data types applied to one band: NODATA from text and the text widths of its values.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "rel/odbc_dbf.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"
#include "testenv.h"
#include "../general/obre_taules.h"

namespace {

const TIPUS_DADA *TipusDeCodi(int8_t codi)
{
    const TIPUS_DADA *f = nullptr;
    DonaTipusDada(&f, codi);
    return f;
}

TEST(NoDataBanda, TextsOnBandsOfEachKind)
{
    tvtest::ObreTaulesMissatges();
    struct Cas {
        int8_t codi;
        const char *text;
        int resultat;
        uint8_t definit;
        double valor;
        const char *text_desat;
        const char *caixa;
    } casos[] = {
        // A value the type cannot hold leaves the band without NODATA; NaN is one only on real kinds.
        {1, "300", 3, 0, 0, nullptr, ""},
        {5, "-1", 3, 0, 0, nullptr, ""},
        {4, "nan", 0, 1, std::nan(""), "nan", ""},
        {1, "nan", 3, 0, 0, nullptr, ""},
        {1, "254", 0, 1, 254, "254", ""},
        {1, "abc", 2, 0, 0, nullptr, ""},
        {30, "5", 1, 0, 0, nullptr, "Case not foreseen."},
    };
    for (const Cas &cas : casos) {
        SCOPED_TRACE(std::string(cas.text) + " on code " + std::to_string(cas.codi));
        tvtest::ResetUser();
        DESCRIPCIO_BANDA *b = CreaBandes(1);
        ASSERT_NE(b, nullptr);
        b->TipusDada = TipusDeCodi(cas.codi);
        ASSERT_NE(b->TipusDada, nullptr);
        EXPECT_EQ(EstableixNoDataBanda(b, 1, cas.text, "Outside"), cas.resultat);
        EXPECT_EQ(b->HiHaNoData, cas.definit);
        if (cas.definit) {
            if (std::isnan(cas.valor)) {
                EXPECT_TRUE(std::isnan(b->NoData));
            } else {
                EXPECT_EQ(b->NoData, cas.valor);
            }
            ASSERT_NE(b->TextNoData, nullptr);
            // The exponent's letter is the writer's choice: compared in lower case.
            std::string desat = b->TextNoData;
            for (char &c : desat) c = char(tolower((unsigned char)c));
            EXPECT_EQ(desat, cas.text_desat);
            EXPECT_STREQ(b->DefinicioNoData, "Outside");
        }
        EXPECT_EQ(tvtest::DarreraCaixa(), cas.caixa);
        AlliberaContingutBanda(b);
        free(b);
    }
}

// Widths worked out by hand from the rule: 1 + the largest digit count of the bounds, of the last value
// and of NODATA, plus the decimals and their point; at most 20.
TEST(NoDataBanda, TextWidthsOfBandValues)
{
    struct Cas {
        double minim, maxim;
        int decimals;
        bool nodata;
        double valor_nodata;
        int amplada;
    } casos[] = {
        {0, 255, 0, false, 0, 3},
        {-12.5, 1000, 2, true, -9999, 8},
        {VALOR_INDEFINIT, -VALOR_INDEFINIT, 0, false, 0, 5},  // the statistics: 3 to 99999
        {0, 1e30, 6, false, 0, 20},
    };
    for (const Cas &cas : casos) {
        DESCRIPCIO_BANDA *b = CreaBandes(1);
        ASSERT_NE(b, nullptr);
        b->estadistics.Minim = 3;
        b->estadistics.Maxim = 99999;
        b->HiHaNoData = cas.nodata;
        b->NoData = cas.valor_nodata;
        EXPECT_EQ(DonaAmpladaTextBanda(b, cas.minim, cas.maxim, cas.decimals), cas.amplada) << cas.maxim;
        free(b);
    }
    // The width of one value by type, also through the table handle of the band table.
    BD_TAULA t;
    InicialitzaBD(&t, BD_CAP, nullptr, 0);
    BD_GENERICA *g = CreaBDGenericaDeTaula(&t);
    ASSERT_NE(g, nullptr);
    g->banda = CreaBandes(2);
    ASSERT_NE(g->banda, nullptr);
    g->nBandes = 2;
    g->banda[0].TipusDada = TipusDeCodi(1);
    g->banda[1].TipusDada = TipusDeCodi(8);
    EXPECT_EQ(DonaAmpladaCampBD(&t, 0, 0), 3u);
    EXPECT_EQ(DonaAmpladaCampBD(&t, 0, 1), 40u);
    AlliberaBD(&t);
}

} // namespace
