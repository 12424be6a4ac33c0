// The lost-bands check of a raster REL, asked with a list of band files as the multiband join asks it: a
// REL4 that documents two files, against lists that keep or drop one of them, with and without the question.
#include <gtest/gtest.h>

#include <string>

#include "metadata/bandesperdudes.h"
#include "metadata/escriumd.h"
#include "metadata/metadades.h"
#include "metadata/mdraster.h"
#include "metadata/rasterrel.h"
#include "relfix.h"

namespace {

// Fixture for the lost-bands check: the message tables are opened and the recorded boxes cleared
// before the test, so the box counts below start from zero.
class BandesPerdudesREL : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::OpenMessageTables();
        tvtest::ResetUser();
    }
    tvtest::ResWorkFolder res_;
};

TEST_F(BandesPerdudesREL, ListsThatKeepOrLoseBands)
{
    relfix::Carpeta c("bandes_perdudes");
    for (const char *nom : {"camp_1", "camp_2"}) {
        // Twelve bytes fill the 4 by 3 raster described below, at one byte per cell.
        tvtest::WriteFile(c.Linux() + "/" + nom + ".img", std::string(12, '\1'));
        std::string fitxer = c.Cami(std::string(nom) + ".img");
        METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, "plane", "m", 1, fitxer.c_str(), 4, 3, 1, 1, nullptr);
        ASSERT_TRUE(md);
        ASSERT_EQ(EscriuMetadades(fitxer.c_str(), md, 0), 0);
        AlliberaMetadades(md);
    }
    // No camp_3.img is ever written; it stands for a listed file that the REL does not document.
    // The arrays below hold pointers into these strings, which must outlive them.
    std::string f1 = c.Cami("camp_1.img"), f2 = c.Cami("camp_2.img"), f3 = c.Cami("camp_3.img");
    const char *dos[] = {f1.c_str(), f2.c_str()};
    ASSERT_EQ(CreaRELMultibanda(nullptr, 2, dos, 0), 0) << tvtest::DarreraCaixa();
    std::string rel = c.Cami("camp_I.rel");
    tvtest::WriteFile(c.Linux() + "/antic.rel", "[VERSIO]\nVers=1\n");
    // The full list is in reverse order with an extra name, so neither order nor additions may
    // count as a loss; the short list drops camp_2.img.
    const char *tots[] = {f2.c_str(), f1.c_str(), f3.c_str()}, *un[] = {f1.c_str()};
    struct Cas {
        const char *nom;
        std::string rel;
        int tipus;
        const char *const *fitxers;
        uint32_t n;
        // Expected results: 0 to go on, 4 when a band is lost and not accepted, 2 for an empty
        // list or a kind other than 2. A nonzero answer also means that one box is expected.
        int pregunta, resposta, resultat;
    } casos[] = {
        {"every band kept", rel, 2, tots, 3, 0, 0, 0},
        {"one lost, no question", rel, 2, un, 1, 0, 0, 4},
        {"one lost, the user goes on", rel, 2, un, 1, 1, IDYES, 0},
        {"one lost, the user stops", rel, 2, un, 1, 1, IDNO, 4},
        {"no such REL", c.Cami("cap_I.rel"), 2, un, 1, 0, 0, 0},
        {"not a REL4", c.Cami("antic.rel"), 2, un, 1, 0, 0, 0},
        {"no names", rel, 2, nullptr, 0, 0, 0, 2},
        {"another kind", rel, 3, un, 1, 0, 0, 2},
    };
    for (const Cas &k : casos) {
        SCOPED_TRACE(k.nom);
        tvtest::ResetUser();
        // The answer must be queued before the call, which asks its question while it runs.
        if (k.resposta) tvtest::User().QueueAnswer(k.resposta);
        EXPECT_EQ(ComprovaBandesPerdudesREL(k.rel.c_str(), k.tipus, k.fitxers, k.n, k.pregunta), k.resultat);
        if (k.resposta) {
            ASSERT_EQ(tvtest::User().boxes.size(), 1u);
            // The question has to name the file being lost, not just report a loss.
            EXPECT_NE(tvtest::User().boxes[0].text.find(c.Cami("camp_2.img")), std::string::npos)
                << tvtest::User().boxes[0].text;
        } else
            EXPECT_TRUE(tvtest::User().boxes.empty()) << tvtest::DarreraCaixa();
    }
}

} // namespace
