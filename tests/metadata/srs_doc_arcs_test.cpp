// The reference system of an arc layer documented the old way is written into its documentation header;
// a REL of no metadata version of any other kind has nowhere to keep it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "general/ini.h"
#include "metadata/metadades.h"
#include "metadata/srsrel.h"
#include "vector/docdvc.h"
#include "prova_res.h"
#include "testenv.h"

namespace {

// Header text for the arc layer. The system and units lines are what the write replaces; title,
// max. X and resolution are read back afterwards to show that the rewrite keeps them.
const char *const kDva = "file title  : Roads of the valley\r\nref. system : plane\r\nref. units  : km\r\n"
                         "unit dist.  : 1.000000\r\nmin. X      : 10.5\r\nmax. X      : 20.25\r\n"
                         "min. Y      : -3\r\nmax. Y      : 7\r\npos'n error : 1 m\r\nresolution  : 0.1\r\n"
                         "tolerance   : 0.5\r\n";

class SrsDocArcs : public ProvaMetadadesRes {
  protected:
    SrsDocArcs() : ProvaMetadadesRes("srsarcs_") {}
    // Joins the texts of the recorded message boxes, one per line, so that a failed expectation
    // shows what the user was told.
    std::string Caixes()
    {
        std::string t;
        for (const auto &b : tvtest::User().boxes) t += b.text + "\n";
        return t;
    }
};

TEST_F(SrsDocArcs, TheArcHeaderTakesTheSystem)
{
    // The first three fields go into the record and the last two are expected in the header. A
    // local system with an empty identifier is stored as "plane", while one named "obra" keeps its
    // name. A null unitats_doc means that the units are not checked.
    struct Cas {
        int tipus;
        const char *id, *unitats;
        const char *sistema_doc, *unitats_doc;
    } casos[] = {
        {SRH_CARTOGRAFIC, "UTM-31N-ETRS89", "m", "UTM-31N-ETRS89", "m"},
        {SRH_LOCAL, "", "ft", "plane", "ft"},
        {SRH_LOCAL, "obra", "m", "obra", "m"},
        {SRH_SENSE_GEOREF, "", "", "Grafic-Talvera", nullptr},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.sistema_doc);
        tvtest::ResetUser();
        tvtest::WriteFile(carpeta + "/vies.arc", "x");
        tvtest::WriteFile(carpeta + "/vies.dva", kDva);
        tvtest::WriteFile(carpeta + "/viesA.rel", "[VERSIO]\nVers=3\n");
        std::string rel = w + "\\viesA.rel";
        // The REL has just been rewritten directly on disk under the same path as in the previous
        // round, so the INI functions must not go on with what they held for it.
        OblidaFitxerINI(rel.c_str());
        METADADES_CAPA *md = CreaMetadades();
        md->SRH.tipus = (uint8_t)c.tipus;
        strcpy(md->SRH.HorizontalSystemIdentifier, c.id);
        strcpy(md->SRH.unitats, c.unitats);
        EXPECT_EQ(EscriuSistemesReferenciaMetadades(rel.c_str(), md), 0) << Caixes();
        EXPECT_TRUE(tvtest::User().boxes.empty()) << Caixes();
        // The header is read back from disk, so the checks cover what was really stored.
        DOC_VECTOR *doc = LlegeixDocVector((w + "\\vies.arc").c_str(), ".arc", 0);
        ASSERT_NE(doc, nullptr);
        EXPECT_STREQ(doc->SistemaReferencia, c.sistema_doc);
        if (c.unitats_doc) EXPECT_STREQ(doc->UnitatsReferencia, c.unitats_doc);
        // The rest of the header stays.
        EXPECT_STREQ(doc->titol, "Roads of the valley");
        EXPECT_EQ(doc->MaxX, 20.25);
        EXPECT_STREQ(doc->resolucio, "0.1");
        AlliberaDocVector(doc);
        AlliberaMetadades(md);
        // The REL is not made a metadata REL.
        EXPECT_EQ(tvtest::ReadFile(carpeta + "/viesA.rel"), "[VERSIO]\nVers=3\n");
    }
}

TEST_F(SrsDocArcs, OtherLayersAndMissingHeadersFail)
{
    tvtest::WriteFile(carpeta + "/parcels.pol", "x");
    tvtest::WriteFile(carpeta + "/parcelsP.rel", "[VERSIO]\nVers=3\n");
    tvtest::WriteFile(carpeta + "/camins.arc", "x");
    METADADES_CAPA *md = CreaMetadades();
    strcpy(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    std::string pol = w + "\\parcelsP.rel";
    OblidaFitxerINI(pol.c_str());
    // A polygon layer is refused with 1 and a single message naming the application to use.
    EXPECT_EQ(EscriuSistemesReferenciaMetadades(pol.c_str(), md), 1);
    // Asserted, not just expected, because the next line indexes the first box.
    ASSERT_EQ(tvtest::User().boxes.size(), 1u) << Caixes();
    EXPECT_NE(tvtest::User().boxes[0].text.find("application 'metadata'"), std::string::npos) << Caixes();
    // An arc layer without its documentation header.
    tvtest::ResetUser();
    // Only camins.arc was written for this layer, with no .dva beside it, so there is no header to
    // update and the result is 1.
    std::string arcs = w + "\\caminsA.rel";
    EXPECT_EQ(EscriuSistemesReferenciaMetadades(arcs.c_str(), md), 1);
    AlliberaMetadades(md);
}

} // namespace
