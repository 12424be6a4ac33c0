// Most frequent band values and NODATA values by data type.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "metadata/bandesmd.h"

namespace {

// Checks the choice of the most frequent value for several member types, and the fitting of NODATA
// values to a data type. The selectors get the member's address in the first record and the record
// size, so the same functions serve any layout. The NODATA functions return 0 on success and write
// the value together with a heap text, which the caller frees.
struct Banda {
    double resolucio;
    int32_t columnes;
    char unitats[8];
};

TEST(BandesMD, MostFrequentValue)
{
    // Repeats need not be adjacent: in 5, 6, 6, 5, 5 the 5 wins by three to two. When each value
    // occurs once the first is returned, and the exact comparison on 0.1 + 0.2 shows that it is
    // that element and not 0.3.
    struct Cas {
        std::vector<double> valors;
        double esperat;
    } casos[] = {{{10, 20, 20}, 20}, {{10, 20, 30}, 10}, {{7}, 7}, {{5, 6, 6, 5, 5}, 5}, {{1, 2, 2, 3, 3, 3}, 3},
                 {{0.1 + 0.2, 0.3, 9}, 0.1 + 0.2}};
    for (const Cas &c : casos) {
        std::vector<Banda> b(c.valors.size());
        for (size_t i = 0; i < b.size(); i++) b[i].resolucio = c.valors[i];
        const double *r = DonaValorMesFrequentDouble(&b[0].resolucio, sizeof(Banda), uint32_t(b.size()));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(*r, c.esperat);
    }
    Banda b[3] = {{0, 100, "m"}, {0, 200, "km"}, {0, 200, "km"}};
    EXPECT_EQ(*DonaValorMesFrequentEnter(&b[0].columnes, sizeof(Banda), 3), 200);
    EXPECT_STREQ(DonaTextInternMesFrequent(b[0].unitats, sizeof(Banda), 3), "km");
    // A plain byte array is walked with a step of 1.
    uint8_t bytes[] = {3, 3, 4};
    EXPECT_EQ(*DonaValorMesFrequentByte(bytes, 1, 3), 3);
}

// Out-of-range numbers go to the nearest limit of the type, such as 70000 to 65535 for code 5. NaN
// is kept for codes 4 and 8 and refused with 1 for code 1, as is any value for code 9; a refusal
// leaves the text null.
TEST(BandesMD, NoDataByType)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Cas {
        int8_t codi;
        double valor;
        int resultat;
        double esperat;
        const char *text;
    } casos[] = {
        {1, 300, 0, 255, "255"},          {11, -5, 0, 0, "0"},
        {0, 7, 0, 1, "1"},                {2, -40000, 0, -32768, "-32768"},
        {5, 70000, 0, 65535, "65535"},    {3, 3e9, 0, 2147483647, "2147483647"},
        {4, 1e39, 0, 3.4028234663852886e38, nullptr},
        {8, -2.9e301, 0, -2.9e301, nullptr},
        {4, nan, 0, nan, "nan"},          {8, nan, 0, nan, "nan"},
        {1, nan, 1, 0, nullptr},          {9, 1, 1, 0, nullptr},
    };
    for (const Cas &c : casos) {
        double v = 0;
        char *text = nullptr;
        EXPECT_EQ(AjustaNoDataATipus(c.codi, c.valor, &v, &text), c.resultat) << int(c.codi) << " " << c.valor;
        if (c.resultat == 0) {
            // NaN is unequal even to itself, so it needs its own test.
            if (std::isnan(c.esperat))
                EXPECT_TRUE(std::isnan(v));
            else
                EXPECT_EQ(v, c.esperat) << int(c.codi);
            ASSERT_NE(text, nullptr);
            // Real values: their text reads back as the value stored.
            if (c.text)
                EXPECT_STRCASEEQ(text, c.text) << int(c.codi);
            else
                EXPECT_EQ(c.codi == 4 ? double(strtof(text, nullptr)) : strtod(text, nullptr), v) << text;
        } else {
            EXPECT_EQ(text, nullptr);
        }
        // After a refusal text is null, which free accepts.
        free(text);
    }
    struct Defecte {
        int8_t codi;
        double valor;
    } defectes[] = {{0, 1}, {1, 255}, {2, 32767}, {3, 2147483647}, {5, 65535}, {4, double(-5.3e37f)}, {8, -2.9e301}};
    for (const Defecte &d : defectes) {
        double v = 0;
        // The earlier text is on the heap, and the call must put the default's text in its place.
        char *text = strdup("abans");
        EXPECT_EQ(DonaNoDataPerDefecte(d.codi, &v, &text), 0);
        EXPECT_EQ(v, d.valor) << int(d.codi);
        EXPECT_STRNE(text, "abans");
        free(text);
    }
    double v = 3;
    char *text = nullptr;
    // Code 7 has no default: the result is 1 and the value keeps its 3.
    EXPECT_EQ(DonaNoDataPerDefecte(7, &v, &text), 1);
    EXPECT_EQ(v, 3);
}

} // namespace
