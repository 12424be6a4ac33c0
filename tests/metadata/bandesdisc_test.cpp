// Writing a raster's metadata never drops, unasked, band files that its REL on disk documents.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/ini.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "rel/BDGneric.h"
#include "prova_res.h"
#include "testenv.h"

namespace {

// Checks the question raised before a raster's metadata replaces a REL that documents more band
// files. The fixture writes this REL of three bands before each test. One test gives the check a
// list of file names, the other writes a whole record and expects the same question. A queued
// answer stands for the user, and the collected box texts show what was asked. Result 4 means that
// bands would be lost and the write must not go on; 0 lets it continue.
const char *const kRelTresBandes =
    "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n[METADADES]\nFileIdentifier=b\n"
    "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=2\nrows=2\n"
    "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1,2,3\nNomCamp_1=B1\nNomCamp_2=B2\nNomCamp_3=B3\n"
    "[ATTRIBUTE_DATA:B1]\nNomFitxer=b1.img\n[ATTRIBUTE_DATA:B2]\nNomFitxer=b2.img\n[ATTRIBUTE_DATA:B3]\nNomFitxer=b3.img\n";

class BandesDisc : public ProvaMetadadesRes {
  protected:
    BandesDisc() : ProvaMetadadesRes("bandesdisc_") {}
    void SetUp() override
    {
        ProvaMetadadesRes::SetUp();
        tvtest::WriteFile(carpeta + "/mdtI.rel", kRelTresBandes);
        // carpeta and w name the same folder: the first serves the test's own file access, the
        // second gives the backslash paths passed to the functions under test.
        rel = w + "\\mdtI.rel";
        OblidaFitxerINI(rel.c_str());
    }
    // Joins the texts of the boxes shown, so an empty result means that nothing was asked.
    std::string Text()
    {
        std::string t;
        for (const auto &b : tvtest::User().boxes) t += b.text;
        return t;
    }
    // perdudes holds one line per lost band: four spaces, the full path and a line break.
    std::string Pregunta(const std::string &perdudes)
    {
        return "There are some bands on metadata previously saved on disk that are not within the bands described on "
               "metadata to be written. Information referring those bands will be lost and they would not be able for "
               "opening again. Affected bands:\n\n" +
               perdudes + "\nAre you sure you want to continue?";
    }
    std::string rel;
};

TEST_F(BandesDisc, NamesGivenByTheCaller)
{
    std::string b1 = w + "\\b1.img", b2 = w + "\\b2.img", b3 = w + "\\b3.img";
    const char *dues[] = {b1.c_str(), b2.c_str()};
    const char *totes[] = {b3.c_str(), b1.c_str(), b2.c_str()};
    // dues lacks b3: without permission to ask the result is 4 at once, and with it the answer
    // decides. totes has the three files in another order and passes without a box. An empty list
    // or type 3 gives 2, also without a box.
    struct Cas {
        int tipus;
        const char *const *noms;
        uint32_t n;
        int pregunta, resposta, resultat;
        bool caixa;
    } casos[] = {
        {2, dues, 2, 0, 0, 4, false},
        {2, dues, 2, 1, IDNO, 4, true},
        {2, dues, 2, 1, IDYES, 0, true},
        {2, totes, 3, 1, 0, 0, false},
        {2, dues, 0, 1, 0, 2, false},
        {3, dues, 2, 1, 0, 2, false},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::to_string(c.tipus) + " " + std::to_string(c.n) + " " + std::to_string(c.resposta));
        tvtest::ResetUser();
        // An answer is queued just for the rows that expect a box; 0 stands for no answer.
        if (c.resposta) tvtest::User().QueueAnswer(c.resposta);
        EXPECT_EQ(ComprovaBandesMetadadesDisc(rel.c_str(), c.tipus, c.noms, c.n, c.pregunta), c.resultat) << Text();
        EXPECT_EQ(Text(), c.caixa ? Pregunta("    " + b3 + "\n") : "");
    }
    // No REL on disk: nothing to lose.
    EXPECT_EQ(ComprovaBandesMetadadesDisc((w + "\\no_hi_esI.rel").c_str(), 2, dues, 2, 0), 0);
}

// A record of bands B1 and B2 written over a REL of B1, B2 and B3: the question names B3; No leaves the REL
// as it was (result 4).
TEST_F(BandesDisc, WritingARecordOfFewerBands)
{
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_NE(md, nullptr);
    md->VisioGeneral.objects = 'I';
    // The band table is created inside the record's own table, so the single AlliberaMetadades at
    // the end covers both.
    BD_GENERICA *g = CreaBDGenericaDeTaula(&md->taula);
    ASSERT_NE(g, nullptr);
    g->banda = CreaBandes(2);
    ASSERT_NE(g->banda, nullptr);
    g->nBandes = 2;
    g->banda[0].NomFitxer = strdup((w + "\\b1.img").c_str());
    // The capitals differ from b2.img in the REL, yet the question names b3 alone: file names
    // match regardless of case.
    g->banda[1].NomFitxer = strdup((w + "\\B2.IMG").c_str());
    tvtest::User().QueueAnswer(IDNO);
    EXPECT_EQ(EscriuMetadades(rel.c_str(), md, 0x0040), 4);
    EXPECT_EQ(Text(), Pregunta("    " + w + "\\b3.img\n"));
    // The whole text is compared, so answering No must leave the file unchanged to the last byte.
    EXPECT_EQ(tvtest::ReadFile(carpeta + "/mdtI.rel"), kRelTresBandes);
    AlliberaMetadades(md);
}

} // namespace
