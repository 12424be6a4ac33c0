// The most frequent value over band records for every kind of member: word pairs, pointers, heap texts,
// quality trees, period lists, values behind pointers, and the selectors that only count the elements
// whose flag byte says the value is given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "metadata/bandesmd.h"
#include "testenv.h"

namespace {

// Checks the functions that choose the most frequent value of one member across an array of
// records. Each takes the address of the member in the first record, or of an array of pointers,
// and the lists and plain members also need the record size as the step to the next one. Most
// results are pointers to the chosen element, so the tests can tell which of several equal ones
// was picked. On a tie the first wins, and the conditional variants skip elements whose flag byte
// does not qualify.
struct BandaSeleccio {
    uint32_t paraules[2];
    void *punter;
    char *text;
    PARAMETRES_QUALITAT qualitat;
    int32_t nPeriodes;
    PERIODE *periodes;
    double valor;
    uint8_t marca;
    char unitats[8];
    uint8_t byte;
};

// Turns a pointer to a member back into its record's index. Taking away the member's offset leaves
// a whole number of records, so the member of record 1 gives sizeof / sizeof = 1.
size_t IndexBanda(const BandaSeleccio *b, const void *membre, size_t offset)
{
    return size_t((const char *)membre - (const char *)b - offset) / sizeof(BandaSeleccio);
}

} // namespace

TEST(BandesMDSeleccio, PlainMembers)
{
    // a and a2 hold the same letters at different addresses, so they count as equal only if the
    // characters are compared.
    char a[] = "a", a2[] = "a", b[] = "b";
    int x = 0, y = 0;
    BandaSeleccio bandes[4] = {};
    // The pair {1, 3} occurs twice and the others once. The first word alone would favour 1, found
    // in bands 0 to 2, and give band 0, so both words have to be compared.
    const uint32_t paraules[4][2] = {{1, 2}, {1, 3}, {1, 3}, {2, 3}};
    void *punters[4] = {&x, &y, &x, &y};
    char *textos[4] = {nullptr, a, a2, nullptr};
    for (int i = 0; i < 4; i++) {
        memcpy(bandes[i].paraules, paraules[i], sizeof paraules[i]);
        bandes[i].punter = punters[i];
        bandes[i].text = textos[i];
    }
    const size_t pas = sizeof(BandaSeleccio);
    EXPECT_EQ(IndexBanda(bandes, DonaValorMesFrequent64(bandes[0].paraules, pas, 4), offsetof(BandaSeleccio, paraules)), 1u);
    // x and y both twice: the first one wins.
    EXPECT_EQ(*DonaPunterMesFrequent(&bandes[0].punter, pas, 4), &x);
    // Two nulls and two equal texts: the first of the equally frequent (null) wins.
    EXPECT_EQ(*DonaTextMesFrequent(&bandes[0].text, pas, 4), nullptr);
    // The texts are now null, "a", "a" and "b": null no longer ties, and "a" wins with two.
    bandes[3].text = b;
    EXPECT_STREQ(*DonaTextMesFrequent(&bandes[0].text, pas, 4), "a");
    // One element: itself.
    EXPECT_EQ(*DonaPunterMesFrequent(&bandes[3].punter, pas, 1), &y);
}

TEST(BandesMDSeleccio, QualityTreesAndPeriodLists)
{
    // The known quality elements are named by messages.
    ASSERT_TRUE(tvtest::OpenMessageTables());
    BandaSeleccio bandes[3] = {};
    // The trees differ just in the measured value; 4.0 occurs twice, so the tree of band 1 is
    // chosen.
    const char *valors[3] = {"2.5", "4.0", "4.0"};
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(AfegeixMesuraQualitat(&bandes[i].qualitat, "Positional accuracy", "Absolute", "RMS", 'F', valors[i], "m",
                                        0, 0, 1),
                  0);
    const size_t pas = sizeof(BandaSeleccio);
    EXPECT_EQ(DonaQualitatMesFrequent(&bandes[0].qualitat, pas, 3), &bandes[1].qualitat);
    // The chosen tree belongs to its band and is not a copy, so the trees are released after the
    // comparison.
    for (BandaSeleccio &b : bandes) AlliberaQualitat(&b.qualitat);

    PERIODE p[3] = {};
    for (PERIODE &q : p) IniciaPeriode(&q);
    p[0].inici.any = 2020;
    p[1].inici.any = 2021;
    p[2].inici.any = 2021;
    bandes[0].nPeriodes = 1, bandes[0].periodes = &p[0];
    bandes[1].nPeriodes = 1, bandes[1].periodes = &p[1];
    bandes[2].nPeriodes = 1, bandes[2].periodes = &p[2];
    // The outputs start with values that the call must replace: a count of 1 and the chosen list.
    int32_t n = -1;
    const PERIODE *tria = nullptr;
    DonaLlistaPeriodesMesFrequent(&bandes[0].nPeriodes, &bandes[0].periodes, pas, 3, &n, &tria);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(tria, &p[1]);
    // The lists are now one of 2020, an empty one and one of 2021. Each occurs once, so the first
    // is chosen.
    bandes[1].nPeriodes = 0, bandes[1].periodes = nullptr;
    DonaLlistaPeriodesMesFrequent(&bandes[0].nPeriodes, &bandes[0].periodes, pas, 3, &n, &tria);
    EXPECT_EQ(tria, &p[0]);
}

TEST(BandesMDSeleccio, ValuesBehindPointers)
{
    // The value 7 is held in two variables, so it wins only if the pointed bytes are compared. The
    // result is the address of the entry in the pointer array, not of the value.
    uint8_t u1 = 7, u2 = 7, u3 = 9;
    const void *bytes[4] = {&u3, &u1, nullptr, &u2};
    EXPECT_EQ(DonaValorApuntatMesFrequent(bytes, 4, 1), &bytes[1]);
    // The last argument is the value size. Null and 512 both occur twice, and null comes first. On
    // a little-endian machine the first byte of all three numbers is 0, so comparing one byte
    // would choose entry 1 instead.
    int32_t e1 = 256, e2 = 512, e3 = 512;
    const void *enters[5] = {nullptr, &e1, nullptr, &e2, &e3};
    EXPECT_EQ(DonaValorApuntatMesFrequent(enters, 5, 4), &enters[0]);
}

// A double counts when its flag is exactly 1; a flag of 3 does not qualify. In the first case 10
// occurs three times in all but once with the flag, so 20 wins. With no qualifying element the
// result is null.
TEST(BandesMDSeleccio, OnlyGivenValuesCount)
{
    struct Cas {
        const char *nom;
        std::vector<double> valors;
        std::vector<uint8_t> marques;
        int esperat; // index, -1 for none
    } casos[] = {
        {"given values only", {10, 20, 20, 10, 10}, {1, 1, 1, 0, 0}, 1},
        {"first of equally frequent", {10, 20, 20, 10}, {1, 1, 1, 1}, 0},
        {"a value without flag is never chosen", {5, 5, 7}, {0, 0, 1}, 2},
        {"none given", {5, 5}, {0, 3}, -1},
        {"one given", {5}, {1}, 0},
        {"one not given", {5}, {0}, -1},
    };
    const size_t pas = sizeof(BandaSeleccio);
    for (const Cas &c : casos) {
        std::vector<BandaSeleccio> b(c.valors.size());
        for (size_t i = 0; i < b.size(); i++) b[i].valor = c.valors[i], b[i].marca = c.marques[i];
        const double *r = DonaValorMesFrequentCondicionat(&b[0].valor, &b[0].marca, pas, uint32_t(b.size()));
        if (c.esperat < 0) {
            EXPECT_EQ(r, nullptr) << c.nom;
        }
        else EXPECT_EQ(r, &b[size_t(c.esperat)].valor) << c.nom;
    }
    BandaSeleccio u[4] = {};
    const char *unitats[4] = {"m", "km", "km", "m"};
    const uint8_t marques[4] = {3, 1, 3, 3};
    for (int i = 0; i < 4; i++) strcpy(u[i].unitats, unitats[i]), u[i].marca = marques[i], u[i].byte = uint8_t(i % 2);
    // The text variant is told which flag value to count. Flag 3 leaves m, km and m, so "m" wins;
    // flag 1 leaves band 1 alone, and flag 2 leaves none.
    EXPECT_STREQ(DonaTextMesFrequentCondicionat(u[0].unitats, &u[0].marca, 3, pas, 4), "m");
    EXPECT_EQ(DonaTextMesFrequentCondicionat(u[0].unitats, &u[0].marca, 1, pas, 4), u[1].unitats);
    EXPECT_EQ(DonaTextMesFrequentCondicionat(u[0].unitats, &u[0].marca, 2, pas, 4), nullptr);
    // Bytes 0, 1, 0, 1 of which the second is not given: 0 twice against 1 once.
    EXPECT_EQ(DonaByteMesFrequentCondicionat(&u[0].byte, &u[0].marca, pas, 4), &u[0].byte);
}
