// Accuracy and resolution texts of a record and its bands, and accuracy measures stored from numeric texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dbf/CapcaDBF.h"
#include "metadata/Fmetadata.h"
#include "rel/BDGneric.h"
#include "testenv.h"

namespace {

// A raster record owning a band table of n bands; the table is detached before the record is freed.
struct RasterExactitud {
    METADADES_CAPA *md = CreaMetadades();
    BD_GENERICA *bd = CreaBDGenerica();
    explicit RasterExactitud(uint32_t n)
    {
        md->VisioGeneral.objects = 'I';
        bd->banda = CreaBandes(n);
        bd->nBandes = n;
        md->taula.TipusBD = BD_BANDES;
        md->taula.descriptor = bd;
    }
    ~RasterExactitud()
    {
        md->taula.descriptor = nullptr;
        md->taula.TipusBD = BD_CAP;
        AlliberaBDGenerica(bd);
        AlliberaMetadades(md);
    }
};

TEST(FMetadataExactitud, StoredAccuracyIsFoundUnderItsNames)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    struct Cas {
        const char *valor;
        bool desat;
    } casos[] = {{"0.5", true}, {"+2", true}, {".25", true}, {" 3", true}, {"12 m", true},
                 {"-1", false}, {"abc", false}, {"", false}, {"e5", false}};
    for (const Cas &c : casos) {
        PARAMETRES_QUALITAT q{};
        ASSERT_EQ(AfegeixErrorPosicionalHoritzontal(&q, c.valor, "m"), 0) << c.valor;
        ASSERT_EQ(AfegeixErrorRelatiu(&q, c.valor, "K"), 0) << c.valor;
        EXPECT_STREQ(DonaValorMesuraQualitat(&q, "Positional accuracy", "Relative horizontal accuracy", "RMS"),
                     c.desat ? c.valor : "")
            << c.valor;
        EXPECT_STREQ(DonaValorMesuraQualitat(&q, "Accuracy (quantitative data)", "Relative accuracy", "RMS"),
                     c.desat ? c.valor : "")
            << c.valor;
        if (c.desat) {
            ASSERT_EQ(q.n, 2u);
            EXPECT_EQ(q.Parametres[0].Indicadors[0].Mesures[0].TipusValor, 'F');
            EXPECT_STREQ(q.Parametres[0].Indicadors[0].Mesures[0].unitats, "m");
            EXPECT_STREQ(q.Parametres[1].Indicadors[0].Mesures[0].unitats, "K");
        } else
            EXPECT_EQ(q.n, 0u);
        // A second value replaces the first.
        ASSERT_EQ(AfegeixErrorRelatiu(&q, "7", "K"), 0);
        EXPECT_STREQ(DonaValorMesuraQualitat(&q, "Accuracy (quantitative data)", "Relative accuracy", "RMS"), "7");
        AlliberaQualitat(&q);
    }
}

TEST(FMetadataExactitud, AccuracyTexts)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    RasterExactitud r(3);
    DESCRIPCIO_BANDA *b = r.bd->banda;
    // Band 0: quantitative, its RMS after another measure; band 1: quantitative, no RMS; band 2: categoric.
    for (uint32_t i = 0; i < 3; i++)
        b[i].TractamentVariable = i < 2 ? TRACTAMENT_VARIABLE_QC : TRACTAMENT_VARIABLE_CATEGORIC;
    ASSERT_EQ(AfegeixMesuraQualitat(&b[0].qualitat, "Accuracy (quantitative data)", "Absolute accuracy", "Bias", 'F',
                                    "9", "K", 0, 0, 1),
              0);
    ASSERT_EQ(AfegeixErrorRelatiu(&b[0].qualitat, "1.5", "K"), 0);
    ASSERT_EQ(AfegeixMesuraQualitat(&b[1].qualitat, "Accuracy (quantitative data)", "Absolute accuracy", "Bias", 'F', "",
                                    "K", 0, 0, 1),
              0);
    ASSERT_EQ(AfegeixMesuraQualitat(&b[1].qualitat, "Other", "Other", "Max", 'F', "4", "K", 0, 0, 1), 0);
    ASSERT_EQ(AfegeixErrorRelatiu(&b[2].qualitat, "2", "K"), 0);
    EXPECT_STREQ(DonaTextErrorBanda(r.md, 0), "1.5");
    EXPECT_STREQ(DonaTextErrorBanda(r.md, 1), "4");
    EXPECT_STREQ(DonaTextErrorBanda(r.md, 2), "unknown");
    EXPECT_STREQ(DonaTextErrorBanda(r.md, 3), "unknown");

    // Positional: the band's horizontal quality for a raster, the record's for others.
    ASSERT_EQ(AfegeixMesuraQualitat(&b[1].QualitatHoritzontal, "Positional accuracy", "Absolute horizontal accuracy",
                                    "RMS", 'F', "30", "m", 0, 0, 1),
              0);
    ASSERT_EQ(AfegeixErrorPosicionalHoritzontal(&b[1].QualitatHoritzontal, "0.25", "m"), 0);
    EXPECT_STREQ(DonaTextErrorPosicional(r.md, 1), "0.25");
    EXPECT_STREQ(DonaTextErrorPosicional(r.md, 0), "unknown");
    METADADES_CAPA *v = CreaMetadades();
    ASSERT_NE(v, nullptr);
    v->VisioGeneral.objects = 'P';
    EXPECT_STREQ(DonaTextErrorPosicional(v, 0), "unknown");
    ASSERT_EQ(AfegeixErrorPosicionalHoritzontal(&v->SRH.qualitat, "12", "m"), 0);
    EXPECT_STREQ(DonaTextErrorPosicional(v, 0), "12");
    AlliberaMetadades(v);
}

TEST(FMetadataExactitud, ResolutionTexts)
{
    struct Cas {
        double valor;
        const char *text;
    } casos[] = {{0.000001, "unknown"}, {0, "unknown"}, {-0.000002, "unknown"}, {0.5, "0.5"}, {30, "30"},
                 {-2.5, "-2.5"}, {123456789.125, "123456789.125"}};
    RasterExactitud r(1);
    METADADES_CAPA *v = CreaMetadades();
    ASSERT_NE(v, nullptr);
    v->VisioGeneral.objects = 'A';
    for (const Cas &c : casos) {
        r.bd->banda[0].resolucio = c.valor;
        v->SRH.resolution = c.valor;
        EXPECT_STREQ(DonaTextResolucio(r.md, 0), c.text) << c.valor;
        EXPECT_STREQ(DonaTextResolucio(v, 0), c.text) << c.valor;
    }
    // A raster reads its band's resolution, not the reference system's.
    r.md->SRH.resolution = 10;
    r.bd->banda[0].resolucio = 0;
    EXPECT_STREQ(DonaTextResolucio(r.md, 0), "unknown");
    EXPECT_STREQ(DonaTextResolucio(r.md, 1), "unknown");
    AlliberaMetadades(v);
}

} // namespace
