// Band tables copied, compared and released, alone and in their table handle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/CapcaDBF.h"
#include "rel/odbc_dbf.h"
#include "rel/BDGneric.h"
#include "dbf/relcomu.h"
#include "relfix.h"

namespace {

// Two bands with texts, separators, NODATA, statistics and an extent of their own.
BD_GENERICA *TaulaDeBandes()
{
    BD_GENERICA *g = CreaBDGenerica();
    if (!g) return nullptr;
    // If the band array cannot be made, the table goes back with a null banda, so callers test
    // both g and g->banda before using it.
    g->banda = CreaBandes(2);
    if (!g->banda) return g;
    g->nBandes = 2;
    g->NomFitxer = strdup("rgb.img");
    g->HiHaNoData = 1;
    g->TextNoData = strdup("-9999");
    g->NoData = -9999;
    for (uint32_t i = 0; i < 2; i++) {
        DESCRIPCIO_BANDA &b = g->banda[i];
        b.nom = strdup(i ? "verd" : "vermell");
        b.descriptor = strdup(i ? "2" : "1");
        b.NomFitxer = strdup("/tmp/rgb.img");
        // Channels count from 0 in memory: a REL's canal=1 reads as 0, so these two bands are
        // channels 1 and 2 of the file.
        b.canal = i;
        strcpy(b.descripcio[0], i ? "Green" : "Red");
        b.separador.text[0] = strdup("Band\r\n");
        b.URIDef = strdup("http://bands");
        b.columnes = 3;
        b.files = 2;
        b.DescEspacial.env = {0, 30, 0, 20};
        b.estadistics.Minim = 1;
        b.estadistics.Maxim = 250;
        // Differs from the table's own -9999, so the two levels hold distinct NODATA texts.
        b.TextNoData = strdup("0");
        b.HiHaNoData = 1;
    }
    return g;
}

TEST(CopiaBandes, ACopyIsEqualAndOwnsEverything)
{
    tvtest::ObreTaulesMissatges();
    BD_TAULA a, b;
    InicialitzaBD(&a, BD_CAP, nullptr, 0);
    BD_GENERICA *g = CreaBDGenericaDeTaula(&a);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(a.TipusBD, BD_BANDES);
    EXPECT_EQ(a.TipusRelacio, RELACIO_1_1_DICC);
    // The empty table made for the handle gives way to the filled one; the type and relation
    // already set in the handle stay valid for it.
    AlliberaBDGenerica(g);
    a.descriptor = g = TaulaDeBandes();
    ASSERT_TRUE(g && g->banda);
    ASSERT_EQ(CopiaBD(&b, &a), 0);
    EXPECT_EQ(ComparaBD(&a, &b, 0), 0);
    EXPECT_EQ(DonaNCampsBD(&b), 2u);
    // Fields of a band table are its bands, counted from 0: index 1 is the second band, "verd".
    EXPECT_STREQ(DonaNomCampBD(&b, 1, 0), "verd");
    const BD_GENERICA *c = (const BD_GENERICA *)b.descriptor;
    // Pointers are checked at three depths: the band array, a text of a band and a text inside its
    // separator. Any one shared would be released twice, with b and again with a.
    EXPECT_NE(c->banda, g->banda);
    EXPECT_NE(c->banda[0].nom, g->banda[0].nom);
    EXPECT_NE(c->banda[0].separador.text[0], g->banda[0].separador.text[0]);
    // One field of one band, or of the table, makes them differ.
    struct Cas {
        const char *nom;
        void (*canvia)(BD_GENERICA *);
    } casos[] = {
        {"show units", [](BD_GENERICA *t) { t->MostrarUnitats ^= 1; }},
        {"channel", [](BD_GENERICA *t) { t->banda[1].canal = 5; }},
        {"descriptor", [](BD_GENERICA *t) { t->banda[0].descripcio[0][0] = 'r'; }},
        {"maximum", [](BD_GENERICA *t) { t->banda[1].estadistics.Maxim = 251; }},
        {"extent", [](BD_GENERICA *t) { t->banda[0].DescEspacial.env.MaxX = 31; }},
        {"NODATA text", [](BD_GENERICA *t) { t->banda[0].TextNoData[0] = '1'; }},
    };
    for (const Cas &cas : casos) {
        BD_TAULA d;
        ASSERT_EQ(CopiaBD(&d, &a), 0);
        // Each case alters a new copy, so changes do not add up and a stays the reference.
        cas.canvia((BD_GENERICA *)d.descriptor);
        EXPECT_EQ(ComparaBD(&a, &d, 0), 1) << cas.nom;
        AlliberaBD(&d);
    }
    AlliberaBD(&b);
    AlliberaBD(&a);
}

// The files of temporary join tables belong to the band that made them: releasing a copy keeps them.
TEST(CopiaBandes, ACopyDeletesNoTemporaryJoinFile)
{
    tvtest::ObreTaulesMissatges();
    relfix::Carpeta c("bandes_temporals");
    std::string dbf = c.Fitxer("k0001.dbf", relfix::DBF({{"V", 'N', 3}}, {{"1"}}));
    BD_GENERICA *g = TaulaDeBandes();
    ASSERT_TRUE(g && g->banda);
    DESCRIPCIO_BANDA &b = g->banda[0];
    BDXP *t = CreaBDXP(0);
    ASSERT_NE(t, nullptr);
    snprintf(t->NomFitxer, sizeof t->NomFitxer, "%s", dbf.c_str());
    b.TaulesAssociades = (BD_TAULA *)calloc(1, sizeof(BD_TAULA));
    ASSERT_NE(b.TaulesAssociades, nullptr);
    // The handle takes t as its descriptor, so t is released through the band and not here.
    InicialitzaBD(&b.TaulesAssociades[0], BD_DBF, t, RELACIO_N_1_DICC);
    b.NTaulesAssociades = 1;
    b.visible = 3;
    // Marks the join tables' files as this band's to delete on release.
    b.TaulesTemporals = 1;
    BD_GENERICA *copia = (BD_GENERICA *)calloc(1, sizeof(BD_GENERICA));
    ASSERT_NE(copia, nullptr);
    ASSERT_EQ(CopiaBDGenerica(copia, g), 0);
    // Equal although the flag is 1 in g and 0 in the copy: the comparison does not count
    // TaulesTemporals.
    EXPECT_EQ(ComparaBDGenerica(copia, g, 0), 0);
    EXPECT_EQ(copia->banda[0].TaulesTemporals, 0);
    // The copy goes first, while g still needs the file; only the release of g, whose flag is set,
    // removes it.
    AlliberaBDGenerica(copia);
    EXPECT_TRUE(relcomu::Existeix(dbf.c_str()));
    AlliberaBDGenerica(g);
    EXPECT_FALSE(relcomu::Existeix(dbf.c_str()));
}

} // namespace
