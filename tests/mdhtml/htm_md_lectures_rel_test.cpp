// A whole document of a layer reads the layer's REL from disk once: its getters, however many of them
// look at the REL and however often, are served by the profile cache after the first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "general/ini.h"
#include "general/memoria.h"
#include "mdhtml/htm_md_plantilla.h"
#include "metadata/metadades.h"
#include "refsys/cataleg_sr.h"
#include "registre_complet_md.h"
#include "rel/BDGneric.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

// Keys whose values come from the REL and the files it names, each asked for twice.
const char *const kClausDelREL =
    "<p>a <!-- ##ReadClauText:OVERVIEW:ASPECTES_TECNICS:ClauDeduida_MidaCapaIDesc## --></p>\r\n"
    "<p>b <!-- ##ReadClauText:OVERVIEW:ASPECTES_TECNICS:ClauDeduida_MidaCapa## --></p>\r\n"
    "<p>c <!-- ##ReadClauText:OVERVIEW:CreationDateTimeISO_deduida## --></p>\r\n"
    "<p>d <!-- ##ReadClauText:OVERVIEW:ASPECTES_TECNICS:ClauDeduida_MidaCapaIDesc## --></p>\r\n"
    "<p>e <!-- ##ReadClauText:OVERVIEW:CreationDateTimeISO_deduida## --></p>\r\n";

TEST(LecturesRELDocumentMD, AWholeDocumentReadsItsRelOnce)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    tvtest::ResWorkFolder res;
    AlliberaTaulesCatalegSR();
    const std::string dir = tvtest::NewFolder("lectures_rel_md");
    const std::string versio = "[VERSIO]\nVers=4\nSubVers=3\n";
    // Two layers: the first document also loads what every document shares (catalogues, settings).
    for (const char *nom : {"a", "b"}) {
        tvtest::WriteFile(dir + "/" + nom + "I.rel", versio);
        tvtest::WriteFile(dir + "/" + nom + ".img", std::string(1000 - versio.size(), 'x'));
    }
    // The ISO template followed by the keys that read the REL.
    const std::string plantilla = dir + "/plantilla.htm";
    tvtest::WriteFile(plantilla, tvtest::ReadFile(tvtest::Fixture("mdhtml/iso19139.xml")) + kClausDelREL);
    for (const char *nom : {"a", "b"}) {
        SCOPED_TRACE(nom);
        METADADES_CAPA *md = CreaMetadades();
        ASSERT_NE(md, nullptr);
        RegistreComplet(md);
        md->VisioGeneral.objects = 'I';
        md->VisioGeneral.AspectesTecnics.columns = 40;
        md->VisioGeneral.AspectesTecnics.rows = 25;
        BD_GENERICA *g = (BD_GENERICA *)md->taula.descriptor;
        ASSERT_NE(g, nullptr);
        g->banda = CreaBandes(1);
        g->nBandes = 1;
        g->banda[0].NomFitxer = strdup(tvtest::W(dir + "/" + nom + ".img").c_str());
        const std::string rel = tvtest::W(dir + "/" + nom + "I.rel");
        OblidaFitxerINI(rel.c_str());
        const std::string document = dir + "/" + nom + ".htm";
        const uint64_t abans = FitxersLlegitsINI();
        char *informe = nullptr;
        EXPECT_EQ(EscriuDocumentMD(md, tvtest::W(document).c_str(), tvtest::W(plantilla).c_str(), rel.c_str(), 1,
                                   "Generador", 1, "Prova", 0, 0, 1, &informe),
                  0);
        const uint64_t llegits = FitxersLlegitsINI() - abans;
        AlliberaMemoriaGlobal(informe);
        const std::string text = tvtest::ReadFile(document);
        // The REL was looked at: the layer's files and their size (the image and its REL, 1,000 bytes).
        EXPECT_NE(text.find(std::string("d 1000 bytes (") + nom + ".img, *I.rel)"), std::string::npos) << text;
        if (std::string(nom) == "b") {
            EXPECT_EQ(llegits, 1u);
        }
        AlliberaMetadades(md);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
    AlliberaTaulesCatalegSR();
    fs::remove_all(dir);
}

} // namespace
