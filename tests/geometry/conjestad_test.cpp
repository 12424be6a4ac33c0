/*
 * Exercises a table of statistics through its working cycle: the caller sets flags and parameters,
 * the table is initialised, and then it is restarted before each zone of values is accumulated.
 * Initialisation keeps the requests and adds names, functions and starting values, so flags and
 * parameters come first. Numeric results are read from Valor and text results from Text, which the
 * table holds until its texts are released. The total of examined records lies outside the table
 * and is set once per process, so the test that uses it needs it still unset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "geometry/conjestad.h"
#include "geometry/estadist.h"
#include "geometry/ordestad.h"

namespace {

// The parameter is a reference to the whole array, so sizeof covers all entries; a pointer would
// clear only a few bytes. Text pointers are zeroed without being freed, so the table must hold no
// texts at this point.
void Nou(CONJUNT_ESTADISTICS &c, uint32_t demanats_flags = 0)
{
    memset(c, 0, sizeof c);
    for (auto &e : c) e.Flags = demanats_flags;
}

} // namespace

TEST(ConjuntEstadistics, InitialisationTable)
{
    CONJUNT_ESTADISTICS c;
    Nou(c, ESTADISTIC_DEMANAT | ESTADISTIC_REAL);
    c[EST_PERCENTIL].Parametre = 90;
    c[EST_RANG].Flags |= ESTADISTIC_ENTER;
    EXPECT_EQ(InicialitzaConjuntEstadistics(c), &c[0]);
    const uint16_t noms[] = {9244, 9245, 674, 625, 637, 636, 624, 626, 627, 628,
                             629,  630,  631, 655, 656, 657, 673, 687, 689, 690};
    for (uint32_t i = 0; i < N_ESTADISTICS; i++) {
        EXPECT_EQ(c[i].Index, i);
        EXPECT_EQ(c[i].IdNom, noms[i]);
        EXPECT_EQ(c[i].Text, nullptr);
        EXPECT_TRUE(c[i].Flags & ESTADISTIC_DEMANAT); // never changed
        EXPECT_TRUE(c[i].FuncioValor && c[i].FuncioText);
    }
    // The mask 6 covers ESTADISTIC_ENTER and ESTADISTIC_REAL. Entries came in with REAL: the count
    // is switched to ENTER, the mean stays REAL, and the range still has both bits.
    EXPECT_EQ(c[EST_N_EXAMINATS].Flags & 6u, uint32_t(ESTADISTIC_ENTER));
    EXPECT_EQ(c[EST_MITJANA].Flags & 6u, uint32_t(ESTADISTIC_REAL));
    EXPECT_EQ(c[EST_RANG].Flags & 6u, 6u); // kept as the caller set it
    EXPECT_EQ(c[EST_MINIM].Valor, 2.9e301);
    EXPECT_EQ(c[EST_MAXIM].Valor, -2.9e301);
    EXPECT_EQ(c[EST_MEDIANA].Valor, 2.9e301);
    // A percentile starts with its own parameter in Valor, which is why one that isn't computed
    // still shows it.
    EXPECT_EQ(c[EST_PERCENTIL].Valor, 90);
    EXPECT_EQ(c[EST_MITJANA].FuncioValor, CalculaMitjana);
    EXPECT_EQ(c[EST_MODA].FuncioText, ModaText);
}

TEST(ConjuntEstadistics, QuantitativeZones)
{
    CONJUNT_ESTADISTICS c;
    Nou(c, ESTADISTIC_DEMANAT);
    c[EST_PERCENTIL].Parametre = 90;
    c[EST_PERCENTIL_INFERIOR].Parametre = 10;
    c[EST_PERCENTIL_SUPERIOR].Parametre = 150; // outside 0..100: kept
    c[EST_MEDIANA].Flags |= ESTADISTIC_INFERIOR;
    InicialitzaConjuntEstadistics(c);
    // The values 1 to 10 in disorder: the 90th percentile is 9, the 10th is 1, and the lower-value
    // rule picks 5 from the middle pair 5 and 6. Their sum is 55.
    std::vector<double> v{7, 3, 10, 1, 5, 2, 9, 4, 8, 6};
    ReiniciaConjuntEstadistics(c);
    EXPECT_EQ(AcumulaEstadistiquesQuantitatives(c, 12, 10, v.data(), 0), 0);
    EXPECT_EQ(c[EST_PERCENTIL].Valor, 9);
    EXPECT_EQ(c[EST_PERCENTIL_INFERIOR].Valor, 1);
    EXPECT_EQ(c[EST_PERCENTIL_SUPERIOR].Valor, 150);
    EXPECT_EQ(c[EST_MEDIANA].Valor, 5);
    EXPECT_EQ(c[EST_N_EXAMINATS].Valor, 12);
    EXPECT_EQ(c[EST_N_AMB_DADES].Valor, 10);
    EXPECT_EQ(c[EST_SUMATORI].Valor, 55);

    // Zone [2, 4, 4, 5] with the mean rule.
    Nou(c, ESTADISTIC_DEMANAT);
    c[EST_MEDIANA].Flags |= ESTADISTIC_MITJANA;
    InicialitzaConjuntEstadistics(c);
    for (bool enter : {false, true}) {
        if (enter) c[EST_RANG].Flags |= ESTADISTIC_ENTER;
        ReiniciaConjuntEstadistics(c);
        std::vector<double> z{5, 4, 2, 4};
        EXPECT_EQ(AcumulaEstadistiquesQuantitatives(c, 4, 4, z.data(), 1), 0);
        // The mean is 15 / 4. The squared deviations add up to 3.0625 + 2 * 0.0625 + 1.5625 =
        // 4.75, divided by all 4 values, not by 3.
        EXPECT_EQ(c[EST_MITJANA].Valor, 3.75);
        EXPECT_EQ(c[EST_VARIANCIA].Valor, 1.1875);
        EXPECT_DOUBLE_EQ(c[EST_DESV_ESTANDARD].Valor, std::sqrt(1.1875));
        EXPECT_EQ(c[EST_MEDIANA].Valor, 4);
        EXPECT_EQ(c[EST_MINIM].Valor, 2);
        EXPECT_EQ(c[EST_MAXIM].Valor, 5);
        // With the integer flag the range counts both ends, 5 - 2 + 1 = 4; otherwise it is 5 - 2 =
        // 3.
        EXPECT_EQ(c[EST_RANG].Valor, enter ? 4 : 3);
        EXPECT_EQ(c[EST_MODA].Valor, 4);
        EXPECT_EQ(c[EST_PERCENT_MODA].Valor, 50);
        EXPECT_EQ(c[EST_PRIMER_QUARTIL].Valor, 3); // (2 + 4) / 2
        // The mean distance to the median 4: (2 + 0 + 0 + 1) / 4.
        EXPECT_EQ(c[EST_DESV_ABS_MEDIANA].Valor, 0.75);
    }
    // A failing order statistic is reported by the result.
    ReiniciaConjuntEstadistics(c);
    std::vector<double> dolent{1, 2.9e301, 2.9e301};
    EXPECT_EQ(AcumulaEstadistiquesQuantitatives(c, 3, 3, dolent.data(), 0), 1);

    ReiniciaConjuntEstadistics(c);
    std::vector<double> q{3, 1, 3};
    EXPECT_EQ(AcumulaEstadistiquesQualitatives(c, 3, 3, q.data(), 1), 0);
    EXPECT_EQ(c[EST_MODA].Valor, 3);
    EXPECT_EQ(c[EST_MINIM].Valor, 1);
    EXPECT_EQ(c[EST_SUMATORI].Valor, 0); // no sum for class values
}

// The total of examined records latches once per process: the whole sequence in one test.
TEST(ConjuntEstadistics, ExaminedTotalLatchAndTexts)
{
    CONJUNT_ESTADISTICS c;
    Nou(c, 0);
    InicialitzaConjuntEstadistics(c);
    std::vector<double> v(50, 1.0);
    // Everything below depends on the total being unset, so the test stops here if something else
    // in the process has set it.
    ASSERT_EQ(NTotalRegistresExaminats, 0xFFFFFFFFu);
    CalculaEstadistiquesBasiques(c, 60, 50, v.data(), 0, ORDRE_INFERIOR);
    EXPECT_EQ(c[EST_PERCENT_VALIDS].Valor, 0);
    // Each text call hands back a string that the caller must free.
    char *t = nullptr;
    EXPECT_EQ(PercentDadesValidesText(50, nullptr, &t), 0);
    EXPECT_STREQ(t, "0");
    free(t);
    // This call fixes the total at 200; the 7 passed below no longer changes it.
    EXPECT_EQ(NRegistresExaminatsText(200, nullptr, &t), 0);
    EXPECT_STREQ(t, "200");
    free(t);
    double out;
    NRegistresExaminats(7, nullptr, &out, 0); // already latched
    EXPECT_EQ(out, 200);
    CalculaEstadistiquesBasiques(c, 60, 50, v.data(), 0, ORDRE_INFERIOR);
    // The percentage uses the fixed total, 50 / 200 = 25 %, not the 60 examined records passed in
    // the call.
    EXPECT_EQ(c[EST_PERCENT_VALIDS].Valor, 25);
    EXPECT_EQ(PercentDadesValidesText(50, nullptr, &t), 0);
    EXPECT_STREQ(t, "25.000000");
    free(t);

    // Texts: only requested entries, freed by the release with flag 1 only.
    Nou(c, 0);
    InicialitzaConjuntEstadistics(c);
    // EST_MODA is left out on purpose: its Text must stay null.
    for (uint32_t i : {EST_MINIM, EST_MAXIM, EST_N_AMB_DADES, EST_MEDIANA}) c[i].Flags |= ESTADISTIC_DEMANAT;
    std::string a = "b", b = "A", d = "c";
    char *textos[] = {a.data(), b.data(), d.data()};
    EXPECT_EQ(CalculaEstadistiquesText(c, 3, textos), 0);
    EXPECT_STREQ(c[EST_MINIM].Text, "A");
    EXPECT_STREQ(c[EST_MAXIM].Text, "c");
    EXPECT_STREQ(c[EST_N_AMB_DADES].Text, "3");
    EXPECT_STREQ(c[EST_MEDIANA].Text, "b");
    EXPECT_EQ(c[EST_MODA].Text, nullptr);
    EXPECT_EQ(CalculaEstadistiquesText(c, 3, textos), 0); // a second call replaces, not leaks
    AlliberaTextsEstadistics(c, 0);
    EXPECT_NE(c[EST_MINIM].Text, nullptr);
    AlliberaTextsEstadistics(c, 1);
    // Released entries must end as null, not merely freed, so that a later call can't free them
    // again.
    for (auto &e : c) EXPECT_EQ(e.Text, nullptr);
}
