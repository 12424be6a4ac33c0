// The reader's flag that builds the reference-system definition of a cartographic horizontal system: the
// definition is there with the flag and absent without it, whichever way the system reached the record
// (its own REL, the REL named by FitxerRELPropi, a series sibling, the Multiseries of a Layer-sheet).
#include <gtest/gtest.h>

#include <string>

#include "general/ini.h"
#include "metadata/llegeixmd.h"
#include "metadata/mdjerarq.h"
#include "refsys/cataleg_sr.h"
#include "prova_res.h"
#include "testenv.h"

namespace {

const char *const kVersioSR = "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n";
const char *const kCartograficSR = "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-31N-ETRS89\n";
const char *const kLocalSR = "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemDefinition=Local\n";

class SistemaReferenciaLectura : public ProvaMetadadesRes {
  protected:
    SistemaReferenciaLectura() : ProvaMetadadesRes("llegsr_") {}
    void RelSR(const std::string &nom, const std::string &text)
    {
        tvtest::WriteFile(carpeta + "/" + nom, std::string(kVersioSR) + text);
        OblidaFitxerINI((w + "\\" + nom).c_str());
    }
};

TEST_F(SistemaReferenciaLectura, DefinitionBuiltOnlyWithTheFlag)
{
    RelSR("multi.rel", std::string("[METADADES]\nMDIdiom=cat\nhierarchyLevel=006\nhierarchyLevelName=##Multiserie##\n") +
                           kCartograficSR);
    RelSR("propiT.rel", std::string("[METADADES]\nMDIdiom=cat\n") + kCartograficSR);
    RelSR("localT.rel", std::string("[METADADES]\nMDIdiom=cat\n") + kLocalSR);
    RelSR("alternatiuT.rel", "[METADADES]\nMDIdiom=cat\nFitxerRELPropi=propiT.rel\n");
    // An arc file without a system whose polygon sibling inherits the Multiseries' one.
    RelSR("xarxaP.rel", std::string("[METADADES]\nMDIdiom=cat\nhierarchyLevel=005\nhierarchyLevelName=##CapaFull##\n"
                                    "parentIdentifierFile1=multi.rel\n[OVERVIEW:ASPECTES_TECNICS]\nArcSource=xarxa.arc\n") +
                           kLocalSR);
    RelSR("xarxaA.rel", std::string("[METADADES]\nMDIdiom=cat\n") + kLocalSR);
    // A Layer-sheet that inherits the Multiseries' system.
    RelSR("fullP.rel", std::string("[METADADES]\nMDIdiom=cat\nhierarchyLevel=005\nhierarchyLevelName=##CapaFull##\n"
                                   "parentIdentifierFile1=multi.rel\n[OVERVIEW:ASPECTES_TECNICS]\nArcSource=full.arc\n") +
                          kLocalSR);
    struct Cas {
        const char *rel;
        bool cartografic;
    } casos[] = {
        {"propiT.rel", true}, {"localT.rel", false}, {"alternatiuT.rel", true}, {"xarxaA.rel", true}, {"fullP.rel", true},
    };
    for (const Cas &c : casos)
        for (int flags : {0, LLEGEIX_MD_AMB_SISTEMA_REFERENCIA}) {
            tvtest::ResetUser();
            METADADES_CAPA *md = nullptr;
            EXPECT_EQ(LlegeixMetadades((w + "\\" + c.rel).c_str(), &md, nullptr, flags), 0) << c.rel << " " << flags;
            ASSERT_NE(md, nullptr) << c.rel;
            EXPECT_TRUE(tvtest::User().boxes.empty()) << c.rel << ": " << tvtest::User().boxes[0].text;
            EXPECT_EQ(std::string(md->SRH.HorizontalSystemIdentifier), c.cartografic ? "UTM-31N-ETRS89" : "")
                << c.rel << " " << flags;
            EXPECT_EQ(md->SRH.SistemaReferencia != nullptr, c.cartografic && flags) << c.rel << " " << flags;
            AlliberaMetadades(md);
        }
}

TEST_F(SistemaReferenciaLectura, CatalogueSystemsReadTheSameEveryTime)
{
    // Layers of a few systems read in turns, and again after the catalogue's tables were released: each
    // gets its own system's name and units (the catalogue's; a cartographic system's own REL units do not
    // count) every time.
    RelSR("utmT.rel", std::string("[METADADES]\nMDIdiom=cat\n") + kCartograficSR);
    RelSR("epsgT.rel", "[METADADES]\nMDIdiom=cat\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\n"
                       "HorizontalSystemIdentifier=EPSG:25831\nunitats=km\n");
    RelSR("geoT.rel", "[METADADES]\nMDIdiom=cat\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\n"
                      "HorizontalSystemIdentifier=lat/long-WGS84\n");
    RelSR("localT.rel", std::string("[METADADES]\nMDIdiom=cat\n") + kLocalSR + "unitats=km\n");
    struct Cas {
        const char *rel, *id, *unitats;
        int tipus;
    } casos[] = {
        {"utmT.rel", "UTM-31N-ETRS89", "m", SRH_CARTOGRAFIC},   {"geoT.rel", "lat/long-WGS84", "\xB0", SRH_CARTOGRAFIC},
        {"epsgT.rel", "UTM-31N-ETRS89", "m", SRH_CARTOGRAFIC},  {"utmT.rel", "UTM-31N-ETRS89", "m", SRH_CARTOGRAFIC},
        {"localT.rel", "", "km", SRH_LOCAL},                     {"geoT.rel", "lat/long-WGS84", "\xB0", SRH_CARTOGRAFIC},
        {"epsgT.rel", "UTM-31N-ETRS89", "m", SRH_CARTOGRAFIC},
    };
    for (int volta = 0; volta < 2; volta++) {
        if (volta) AlliberaTaulesCatalegSR();
        for (const Cas &c : casos) {
            tvtest::ResetUser();
            METADADES_CAPA *md = nullptr;
            EXPECT_EQ(LlegeixMetadades((w + "\\" + c.rel).c_str(), &md, nullptr, 0), 0) << c.rel;
            ASSERT_NE(md, nullptr) << c.rel;
            EXPECT_TRUE(tvtest::User().boxes.empty()) << c.rel << ": " << tvtest::User().boxes[0].text;
            EXPECT_EQ(md->SRH.tipus, c.tipus) << c.rel << " " << volta;
            EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, c.id) << c.rel << " " << volta;
            EXPECT_STREQ(md->SRH.unitats, c.unitats) << c.rel << " " << volta;
            AlliberaMetadades(md);
            OblidaFitxerINI((w + "\\" + c.rel).c_str());
        }
    }
}

} // namespace
