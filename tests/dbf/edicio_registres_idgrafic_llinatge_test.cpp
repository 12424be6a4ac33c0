// Keeping one chosen record per graphic identifier is recorded as a step of the layer's lineage.
#include <gtest/gtest.h>

#include "ajuts_edicio_registres_idgrafic.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat.h"

// A repeated layer is reduced to the last record of each element while the process holds a
// prepared command line, and the step is then looked for in the REL, first as text and then
// through LlegeixMetadades. The one process found must name the copied program and split "/SEL=-1"
// into identifier "SEL" and value "-1".
TEST_F(IdGrafic, TheChoiceOfRecordsIsALineageStep)
{
    tvtest::ResetUser();
    std::string eina = tvtest::NewFolder("idgraf_eina") + "/eina.exe";
    fs::copy_file(tvtest::BuildProgram("respon_data_compilacio"), eina);
    AlliberaArguments();
    PreparaArgumentsLiniaComandes(("\"" + W(eina) + "\" /SEL=-1").c_str());
    Capa(3, kRepetits);
    std::string rel_abans = tvtest::ReadFile(dir + "/capaA.rel");
    // The metadata version goes right after the "Vers=4" line, inside the same section. The REL
    // has to contain that text, as replace throws when find returns npos.
    tvtest::WriteFile(dir + "/capaA.rel", rel_abans.replace(rel_abans.find("Vers=4"), 6, "Vers=4\nVersMetaDades=4\nSubVersMetaDades=3"));
    ASSERT_EQ(UnificaRegistresPerIdGrafic(W(Taula()).c_str(), 1, -1, 0, nullptr, 0), 0);
    EXPECT_EQ(Caixes(), "");
    AlliberaCacheINI();
    std::string rel = tvtest::ReadFile(dir + "/capaA.rel");
    EXPECT_NE(rel.find("TipusRelacio=RELACIO_1_1_DICC"), std::string::npos) << rel;
    EXPECT_NE(rel.find("[QUALITY:LINEAGE:PROCESS1]"), std::string::npos) << rel;
    METADADES_CAPA *md = nullptr;
    EXPECT_EQ(LlegeixMetadades(W(dir + "/capaA.rel").c_str(), &md, nullptr, 0), 0);
    ASSERT_NE(md, nullptr);
    ASSERT_EQ(md->llinatge.nProcessos, 1u);
    const PROCES_LLINATGE &p = md->llinatge.Processos[0];
    EXPECT_STREQ(p.NomFitxer, W(eina).c_str());
    ASSERT_EQ(p.nParametres, 1u);
    EXPECT_STREQ(p.Parametres[0].identifier, "SEL");
    EXPECT_STREQ(p.Parametres[0].ResultValue, "-1");
    EXPECT_NE(p.SoftwareReference, nullptr);
    AlliberaMetadades(md);
}
