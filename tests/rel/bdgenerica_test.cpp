// Band table: defaults, band order, unique names and keys, and the linear conversion between an image
// file's box and a band's extent (values worked out by hand).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/odbc_dbf.h"
#include "geometry/env.h"
#include "rel/BDGneric.h"
#include "testenv.h"
#include "../general/obre_taules.h"

namespace {

// The fixture owns bd: TearDown releases it whenever it is not null, so a test that releases the
// table itself must set bd back to null. SetUp clears the recorded message boxes, which lets a
// test that expects silence simply check that the list is empty.
struct BandesFixture : public ::testing::Test {
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
    }
    void TearDown() override
    {
        if (bd) AlliberaBDGenerica(bd);
    }
    // A table whose bands carry these names and keys.
    void Omple(const std::vector<const char *> &noms, const std::vector<const char *> &claus = {})
    {
        // The old value of bd is overwritten without being released, so a caller that fills a
        // second table must first free the previous one, as the loop of MouIIntercanvia does.
        bd = CreaBDGenerica();
        ASSERT_TRUE(bd);
        bd->banda = CreaBandes(uint32_t(noms.size()));
        ASSERT_TRUE(bd->banda);
        // The count is set only once the array exists. If CreaBandes failed, the table would still
        // say zero bands when TearDown releases it.
        bd->nBandes = uint32_t(noms.size());
        for (size_t i = 0; i < noms.size(); i++) {
            // Each band gets heap copies of its own, never the literals of the test. When claus is
            // shorter than noms, the remaining bands keep the key that CreaBandes gave them.
            bd->banda[i].nom = strdup(noms[i]);
            if (i < claus.size()) bd->banda[i].descriptor = strdup(claus[i]);
        }
    }
    // Joins the band names into one string, so a whole order is compared at once. Every band needs
    // a name here, because appending a null pointer to a std::string is undefined.
    std::string Ordre() const
    {
        std::string s;
        for (uint32_t i = 0; i < bd->nBandes; i++) s += bd->banda[i].nom;
        return s;
    }
    BD_GENERICA *bd = nullptr;
};

TEST_F(BandesFixture, ValorsInicials)
{
    bd = CreaBDGenerica();
    ASSERT_TRUE(bd);
    EXPECT_EQ(bd->nBandes, 0u);
    EXPECT_EQ(bd->banda, nullptr);
    EXPECT_STREQ(bd->unitats, "?");
    EXPECT_STREQ(bd->unitatsWavelength, "?");
    EXPECT_STREQ(bd->unitatsL, "?");
    EXPECT_EQ(bd->ToneGradation, -1);
    EXPECT_EQ(bd->CalibRadiom, 3);
    EXPECT_EQ(bd->IluminationElevationAngle, 2.9e301);
    EXPECT_EQ(bd->IluminationAzimuthAngle, 2.9e301);
    // Released as created: only the record (the sanitizer sees any leak or double release).
    AlliberaBDGenerica(bd);
    // Without this TearDown would release the same table a second time.
    bd = nullptr;

    DESCRIPCIO_BANDA *b = CreaBandes(2);
    ASSERT_TRUE(b);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(b[i].visible, 1);
        EXPECT_EQ(b[i].TractamentVariable, 3);
        EXPECT_STREQ(b[i].unitats, "?");
        EXPECT_STREQ(b[i].UnitatsResolucio, "?");
        EXPECT_EQ(b[i].DescEspacial.toler_env, 0);
        for (double v : b[i].DescEspacial.ValorsNoDefinits) EXPECT_EQ(v, 2.9e301);
        EXPECT_EQ(b[i].IluminationAzimuthAngle, 2.9e301);
        // This releases what a band holds, not the band record itself. The records are one block
        // that belongs to no table here, so the single free after the loop ends them.
        AlliberaContingutBanda(&b[i]);
    }
    free(b);
}

TEST_F(BandesFixture, MouIIntercanvia)
{
    // "mou" takes band a out and puts it back at position b while those between shift: 0 to 2
    // turns ABC into BCA, 2 to 0 gives CAB. "canvia" swaps the two and leaves the rest, so 0 and 2
    // give CBA. Equal positions succeed with 0 and change nothing; a position past the last band,
    // as source or target, answers 1 and keeps the order.
    struct {
        const char *op;
        uint32_t a, b;
        int resultat;
        const char *ordre;
    } casos[] = {
        {"mou", 1, 1, 0, "ABC"}, {"mou", 0, 2, 0, "BCA"}, {"mou", 2, 0, 0, "CAB"}, {"mou", 3, 0, 1, "ABC"},
        {"mou", 0, 3, 1, "ABC"}, {"canvia", 0, 2, 0, "CBA"}, {"canvia", 1, 1, 0, "ABC"}, {"canvia", 0, 5, 1, "ABC"},
    };
    for (auto &c : casos) {
        SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.a) + " " + std::to_string(c.b));
        // A new table for each case, since the case before has reordered its own.
        Omple({"A", "B", "C"});
        int r = std::string(c.op) == "mou" ? MouBanda(bd, c.a, c.b) : IntercanviaBandes(bd, c.a, c.b);
        EXPECT_EQ(r, c.resultat);
        EXPECT_EQ(Ordre(), c.ordre);
        AlliberaBDGenerica(bd);
        bd = nullptr;
    }
}

TEST_F(BandesFixture, NomsIClausUnics)
{
    // A taken name gets a number from 2 upwards until one is free: B and B_2 are both held, so the
    // answer is B_3, while C goes straight to C_2. Keys follow the same rule, 2 and 2_2 giving
    // 2_3. A free name or key comes back as it was.
    Omple({"B", "B_2", "C"}, {"1", "2", "2_2"});
    EXPECT_STREQ(DonaNomBandaUnic(bd, "B"), "B_3");
    EXPECT_STREQ(DonaNomBandaUnic(bd, "D"), "D");
    EXPECT_STREQ(DonaNomBandaUnic(bd, "C"), "C_2");
    EXPECT_STREQ(DonaClauBandaUnica(bd, "2"), "2_3");
    EXPECT_STREQ(DonaClauBandaUnica(bd, "3"), "3");
    EXPECT_EQ(EsNomBandaLliure(bd, "B_2", 1), 1); // only the excepted band holds it
    EXPECT_EQ(EsNomBandaLliure(bd, "B_2", 0), 0);
    // With -1 no band is excepted, so the key held by band 0 counts as taken.
    EXPECT_EQ(EsClauBandaLliure(bd, "1", -1), 0);
    EXPECT_EQ(EsClauBandaLliure(bd, "b", -1), 1); // exact comparison
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST(ConversioLinealEnvolupants, EscalesIDesplacaments)
{
    const double U = 2.9e301, INF = INFINITY;
    // Boxes are min X, max X, min Y, max Y. In the first case X runs over 100 in the file and 200
    // in the band: scale 100/200 = 0.5, offset 0 - 0.5*1000 = -500, and back again scale 2, offset
    // 1000. An axis whose two ranges agree is stored as scale 0 and offset 0, not as 1 and 0, so a
    // zero scale means "unchanged".
    struct {
        ENVOLUPANT fitxer, banda;
        int resultat;
        double c[8]; // file-from-band X scale, offset, Y scale, offset; band-from-file the same
    } casos[] = {
        {{0, 100, 0, 50}, {1000, 1200, 500, 600}, 0, {0.5, -500, 0.5, -250, 2, 1000, 2, 500}},
        {{0, 10, 0, 10}, {0, 10, 5, 15}, 0, {0, 0, 1, -5, 0, 0, 1, 5}}, // X the identity, Y shifted
        {{2, 4, -1, 1}, {2, 4, -1, 1}, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        // Boxes without extent are refused: the old values stay.
        {{5, 5, 0, 10}, {0, 10, 0, 10}, 1, {9, 9, 9, 9, 9, 9, 9, 9}},
        {{0, 10, 3, 3}, {0, 10, 0, 10}, 1, {9, 9, 9, 9, 9, 9, 9, 9}},
        {{U, -U, U, -U}, {0, 10, 0, 10}, 1, {9, 9, 9, 9, 9, 9, 9, 9}},
        {{0, INF, 0, 10}, {0, 10, 0, 10}, 1, {9, 9, 9, 9, 9, 9, 9, 9}},
        {{0, NAN, 0, 10}, {0, 10, 0, 10}, 1, {9, 9, 9, 9, 9, 9, 9, 9}},
        {{0, 10, 0, 10}, {4, 4, 0, 10}, 1, {9, 9, 9, 9, 9, 9, 9, 9}},
    };
    for (auto &c : casos) {
        SCOPED_TRACE(&c - casos);
        DESCRIPCIO_ESPACIAL d{};
        d.env = c.banda;
        // The 9s show both outcomes: a refused call must leave them, and an identity axis must
        // really write its zeros.
        for (double &v : d.ConversioLineal) v = 9;
        EXPECT_EQ(CalculaConversioLinealEnvolupants(&c.fitxer, &d), c.resultat);
        for (int i = 0; i < 8; i++) EXPECT_DOUBLE_EQ(d.ConversioLineal[i], c.c[i]) << i;
    }
    // The box an envelope starts as is empty too.
    ENVOLUPANT buit;
    InicialitzaEnvolupant(&buit);
    DESCRIPCIO_ESPACIAL d{};
    d.env = {0, 1, 0, 1};
    EXPECT_EQ(CalculaConversioLinealEnvolupants(&buit, &d), 1);
    // The refused call must not have left the result of a division by an empty extent.
    for (double v : d.ConversioLineal) EXPECT_TRUE(std::isfinite(v));
}

// The data-source text of a raster's band table labels it by its number of bands, with no error box.
TEST(TextConnexioBandes, EtiquetaPerNombreDeBandes)
{
    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    // One and two bands lie on either side of the change of label; 60 shows that a large count
    // adds nothing new.
    for (uint32_t n : {1u, 2u, 60u}) {
        BD_TAULA t{};
        BD_GENERICA *g = CreaBDGenericaDeTaula(&t);
        ASSERT_TRUE(g);
        g->banda = CreaBandes(n);
        g->nBandes = n;
        EXPECT_STREQ(DonaTextConnexioBD(&t), n >= 2 ? "Multiband image" : "Monoband image") << n;
        // The band table hangs from t, so releasing t releases g too; g must not be freed on its
        // own.
        AlliberaBD(&t);
    }
    const auto &caixes = tvtest::User().boxes;
    EXPECT_TRUE(caixes.empty()) << (caixes.empty() ? std::string() : caixes[0].text);
}

} // namespace
