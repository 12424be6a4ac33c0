// A REL that names another one under "FitxerRELPropi": the reader completes its record from the named REL
// with the level 7, and writing the record back leaves the parts taken from the named REL out of the REL
// read, and the named REL untouched.
#include <gtest/gtest.h>

#include <string>

#include "general/ini.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/mdjerarq.h"
#include "prova_res.h"
#include "testenv.h"

namespace {

const char *const kVersioAlternatiu = "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n";

class RelAlternatiu : public ProvaMetadadesRes {
  protected:
    RelAlternatiu() : ProvaMetadadesRes("relalt_") {}
    std::string EscriuRelAlt(const std::string &nom, const std::string &text)
    {
        tvtest::WriteFile(carpeta + "/" + nom, text);
        std::string r = w + "\\" + nom;
        OblidaFitxerINI(r.c_str());
        return r;
    }
    std::string TextsAlt()
    {
        std::string t;
        for (const auto &b : tvtest::User().boxes) t += b.text + "\n";
        return t;
    }
};

const char *const kRelNomenat =
    "[METADADES]\nFileIdentifier=nomenat_id\nMDIdiom=cat\n"
    "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=EPSG:25831\nresolution=7\n"
    "[EXTENT]\nMinX=400000\nMaxX=400400\nMinY=4600000\nMaxY=4600200\n"
    "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=nomenat_rius.arc\n";

TEST_F(RelAlternatiu, ReadRecordTakesTheNamedRelWithLevel7AndWritesNoneOfIt)
{
    std::string nomenat = std::string(kVersioAlternatiu) + kRelNomenat;
    EscriuRelAlt("nomenatP.rel", nomenat);
    std::string rel = EscriuRelAlt("llegitP.rel", std::string(kVersioAlternatiu) +
                                                       "[METADADES]\nFileIdentifier=llegit_id\nMDIdiom=cat,eng\n"
                                                       "FitxerRELPropi=nomenatP.rel\n");
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), 0) << TextsAlt();
    ASSERT_NE(md, nullptr);
    EXPECT_STREQ(md->FileIdentifier, "llegit_id");
    EXPECT_STREQ(md->FitxerRELPropi, "nomenatP.rel");
    EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    EXPECT_EQ(md->SRH.resolution, 7.0);
    EXPECT_EQ(md->SRH.MarcaDefinicio, NIVELL_HERENCIA_REL_ALTERNATIU);
    EXPECT_EQ(md->DescEspacial.env.MinX, 400000.0);
    EXPECT_EQ(md->DescEspacial.env.MaxY, 4600200.0);
    EXPECT_EQ(md->DescEspacial.FlagEnv, NIVELL_HERENCIA_REL_ALTERNATIU);
    EXPECT_STREQ(md->VisioGeneral.AspectesTecnics.ArcSource, "nomenat_rius.arc");
    EXPECT_EQ(md->VisioGeneral.AspectesTecnics.MarcaArcSource, NIVELL_HERENCIA_REL_ALTERNATIU);

    ASSERT_EQ(EscriuMetadades(rel.c_str(), md, 0), 0) << TextsAlt();
    AlliberaMetadades(md);
    AlliberaCacheINI();
    std::string text = tvtest::ReadFile(carpeta + "/llegitP.rel");
    for (const char *pres : {"25831", "UTM-31N", "resolution", "400000", "4600200", "nomenat_rius", "MinX"})
        EXPECT_EQ(text.find(pres), std::string::npos) << pres << "\n" << text;
    EXPECT_NE(text.find("FitxerRELPropi=nomenatP.rel"), std::string::npos) << text;
    EXPECT_NE(text.find("llegit_id"), std::string::npos) << text;
    EXPECT_EQ(tvtest::ReadFile(carpeta + "/nomenatP.rel"), nomenat);

    // Read again, the written REL gives the same parts from the named REL.
    md = nullptr;
    ASSERT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), 0) << TextsAlt();
    EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    EXPECT_EQ(md->DescEspacial.env.MinX, 400000.0);
    AlliberaMetadades(md);
}

// The named REL's languages must be among the REL read's: otherwise the merge is refused and the reading
// fails; the flag that reads one REL alone leaves the named REL out.
TEST_F(RelAlternatiu, NamedRelLanguagesOutsideTheReadOnesFailTheReading)
{
    EscriuRelAlt("nomenatP.rel", std::string(kVersioAlternatiu) + "[METADADES]\nMDIdiom=cat,spa\n"
                                 "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=EPSG:25831\n");
    std::string rel = EscriuRelAlt("llegitP.rel", std::string(kVersioAlternatiu) +
                                                       "[METADADES]\nMDIdiom=cat,eng\nFitxerRELPropi=nomenatP.rel\n");
    METADADES_CAPA *md = nullptr;
    EXPECT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0) & MD_ERROR, MD_ERROR);
    AlliberaMetadades(md);
    EXPECT_EQ(TextsAlt(), "The metadata languages in alternative REL should be the same set of languages in own REL "
                          "or a subset of them.\n");

    tvtest::ResetUser();
    md = nullptr;
    EXPECT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, LLEGEIX_MD_NOMES_AQUEST_REL), 0) << TextsAlt();
    ASSERT_NE(md, nullptr);
    EXPECT_STRNE(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    AlliberaMetadades(md);
}

} // namespace
