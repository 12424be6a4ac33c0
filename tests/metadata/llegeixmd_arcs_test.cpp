// The files that an arc or polygon REL names (its polygon files "Ciclat", a polygon file's "ArcSource"):
// read joined to the REL's folder with their extension, written back relative to it.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "general/cadenes.h"
#include "general/ini.h"
#include "metadata/copiamd.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades_rel.h"
#include "prova_res.h"
#include "testenv.h"

namespace {

const char *const kCapcaleraArcsMD =
    "[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\n[METADADES]\nFileIdentifier=x\n"
    "[EXTENT]\nMinX=0\nMaxX=10\nMinY=0\nMaxY=10\n[OVERVIEW:ASPECTES_TECNICS]\n";

class FitxersArcsMD : public ProvaMetadadesRes {
  protected:
    FitxersArcsMD() : ProvaMetadadesRes("arcsmd_") {}
    std::string Caixes()
    {
        std::string t;
        for (const auto &b : tvtest::User().boxes) t += b.text + "\n";
        return t;
    }
    std::string Clau(const std::string &rel, const char *clau)
    {
        OblidaFitxerINI(rel.c_str());
        char b[MAX_PATH];
        LlegeixCadenaINI("OVERVIEW:ASPECTES_TECNICS", clau, "-", b, sizeof b, rel.c_str());
        OblidaFitxerINI(rel.c_str());
        return b;
    }
};

TEST_F(FitxersArcsMD, NamedFilesJoinedToTheRelsFolder)
{
    tvtest::NewFolder(std::string("arcsmd_NamedFilesJoinedToTheRelsFolder/sub"));
    tvtest::WriteFile(carpeta + "/sub/rius.arc", "x");
    struct Cas {
        const char *nom, *claus;
        int resultat;
        const char *arc_source;             // as read, under the test folder ("" none)
        std::vector<std::string> ciclat;    // as read, under the test folder
        const char *escrita_arc, *escrita_ciclat2;
        const char *missatge; // "%s" stands for the REL
    } casos[] = {
        {"conquesP.rel", "ArcSource=sub\\rius\n", 0, "\\sub\\rius.arc", {}, "sub\\rius.arc", "-", ""},
        {"llacsP.rel", "ArcSource=sub\\no_hi_es.arc\n", 0, "\\sub\\no_hi_es.arc", {}, "sub\\no_hi_es.arc", "-", ""},
        {"riusA.rel", "Ciclat1=conques\nCiclat2=sub\\llacs.pol\nCiclat4=altres\n", 0, "", {"\\conques.pol", "\\sub\\llacs.pol"},
         "-", "sub\\llacs.pol", ""},
        // A polygon layer that does not name its arcs: message 398 and bit 0x04, the rest of the REL read.
        {"buitP.rel", "ArcSource=  \n", 0x04, "", {}, "-", "-",
         "Wrong value  in key ArcSource in section [OVERVIEW:ASPECTES_TECNICS] in file %s.\n"},
        {"senseP.rel", "", 0x04, "", {}, "-", "-",
         "Wrong value  in key ArcSource in section [OVERVIEW:ASPECTES_TECNICS] in file %s.\n"},
        {"senseA.rel", "", 0, "", {}, "-", "-", ""},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        std::string rel = w + "\\" + c.nom;
        tvtest::WriteFile(carpeta + "/" + c.nom, std::string(kCapcaleraArcsMD) + c.claus);
        OblidaFitxerINI(rel.c_str());
        METADADES_CAPA *md = nullptr;
        EXPECT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), c.resultat) << Caixes();
        ASSERT_NE(md, nullptr);
        const ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
        EXPECT_EQ(std::string(at.ArcSource), c.arc_source[0] ? w + c.arc_source : std::string());
        ASSERT_EQ(at.nCiclat, c.ciclat.size());
        for (size_t i = 0; i < c.ciclat.size(); i++) EXPECT_EQ(std::string(at.Ciclat[i]), w + c.ciclat[i]);
        std::string missatge = c.missatge;
        if (size_t p = missatge.find("%s"); p != std::string::npos) missatge.replace(p, 2, rel);
        EXPECT_EQ(Caixes(), missatge);

        EXPECT_EQ(EscriuMetadades(rel.c_str(), md, ESCRIU_MD_MANTE_DATA_ORGANISMES), 0) << Caixes();
        EXPECT_EQ(Clau(rel, "ArcSource"), c.escrita_arc);
        EXPECT_EQ(Clau(rel, "Ciclat2"), c.escrita_ciclat2);
        EXPECT_EQ(Clau(rel, "Ciclat3"), "-");
        METADADES_CAPA *altre = nullptr;
        EXPECT_EQ(LlegeixMetadades(rel.c_str(), &altre, nullptr, 0), c.resultat);
        ASSERT_NE(altre, nullptr);
        EXPECT_EQ(ComparaMetadades(md, altre, 0), 0);
        AlliberaMetadades(md);
        AlliberaMetadades(altre);
    }
}

} // namespace

namespace {

// Another layer's REL hands its reference systems to a record; a REL that does not read hands nothing.
TEST_F(FitxersArcsMD, ReferenceSystemsFromAnotherRel)
{
    tvtest::WriteFile(carpeta + "/riusA.rel", std::string(kCapcaleraArcsMD) +
                                                  "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=EPSG:25831\n");
    std::string rel = w + "\\riusA.rel";
    OblidaFitxerINI(rel.c_str());
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(CopiaSRHDeREL((w + "\\no_hi_esA.rel").c_str(), md, 0), 1);
    EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, "");
    EXPECT_EQ(CopiaSRHDeREL(rel.c_str(), md, 0), 0) << Caixes();
    EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    AlliberaMetadades(md);
}

} // namespace

namespace {

// Flag 0x0020: the reference systems of nodes and polygons also go into their arcs' REL, which keeps its
// other keys; an arc source outside the layer's folder is never written (message 868).
TEST_F(FitxersArcsMD, ReferenceSystemsIntoTheArcsRel)
{
    tvtest::NewFolder(std::string("arcsmd_ReferenceSystemsIntoTheArcsRel/sub"));
    std::string fora = tvtest::NewFolder("arcsmd_fora");
    const std::string srh = "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=EPSG:25831\n";
    const std::string arcs_original = std::string(kCapcaleraArcsMD) + "Ciclat1=conques.pol\n";
    struct Cas {
        const char *nom, *claus;
        int flags;
        const char *arcs; // the arcs' REL, under the test folder or beside it
        bool escrit;
    } casos[] = {
        {"xarxaN.rel", "", 0x0020, "xarxaA.rel", true},
        {"xarxaN.rel", "", 0, "xarxaA.rel", false},
        {"conquesP.rel", "ArcSource=sub\\rius.arc\n", 0x0020, "sub/riusA.rel", true},
        {"llacsP.rel", "ArcSource=..\\arcsmd_fora\\c.arc\n", 0x0020, "../arcsmd_fora/cA.rel", false},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::string(c.nom) + " " + std::to_string(c.flags));
        tvtest::ResetUser();
        std::string arcs_linux = carpeta + "/" + c.arcs;
        std::string arc = arcs_linux.substr(0, arcs_linux.size() - 5) + ".arc";
        tvtest::WriteFile(arc, "x");
        tvtest::WriteFile(arcs_linux, arcs_original);
        tvtest::WriteFile(carpeta + "/" + c.nom, std::string(kCapcaleraArcsMD) + c.claus + srh);
        std::string rel = w + "\\" + c.nom;
        OblidaFitxerINI(rel.c_str());
        METADADES_CAPA *md = nullptr;
        ASSERT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), 0) << Caixes();
        // The record read takes the systems of the arcs' REL, which has none: it is given the one in this REL.
        CopiaCadenaAcotada(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89", sizeof md->SRH.HorizontalSystemIdentifier);
        md->SRH.tipus = SRH_CARTOGRAFIC;
        EXPECT_EQ(EscriuMetadades(rel.c_str(), md, ESCRIU_MD_MANTE_DATA_ORGANISMES | c.flags), 0);
        AlliberaMetadades(md);
        std::string arcs = tvtest::W(arcs_linux);
        OblidaFitxerINI(arcs.c_str());
        METADADES_CAPA *llegit = CreaMetadades();
        ASSERT_NE(llegit, nullptr);
        EXPECT_EQ(CopiaSRHDeREL(arcs.c_str(), llegit, 0), 0);
        EXPECT_STREQ(llegit->SRH.HorizontalSystemIdentifier, c.escrit ? "UTM-31N-ETRS89" : "");
        AlliberaMetadades(llegit);
        OblidaFitxerINI(arcs.c_str());
        if (c.escrit) {
            char b[64];
            LlegeixCadenaINI("OVERVIEW:ASPECTES_TECNICS", "Ciclat1", "", b, sizeof b, arcs.c_str());
            EXPECT_STREQ(b, "conques.pol");
            OblidaFitxerINI(arcs.c_str());
        } else
            EXPECT_EQ(tvtest::ReadFile(arcs_linux), arcs_original);
        bool avis = c.flags && !c.escrit;
        EXPECT_EQ(Caixes(), avis ? "Cannot update Reference System metadata (stored in arc metadata file). If you have "
                                   "changed this metadata section these changes will be lost.\n"
                                 : "");
    }
}

} // namespace
