// Nodes and polygons keep their reference systems with their arcs: a node REL reads those of the arc file's
// REL beside it, a polygon REL those of its arc source's REL; without them, their own.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "general/cadenes.h"
#include "general/ini.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "prova_res.h"
#include "testenv.h"

namespace {

const char *const kVersioSA = "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n";

std::string SistemaSA(const char *id) { return std::string("[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=") + id + "\n"; }

class SistemaArcs : public ProvaMetadadesRes {
  protected:
    SistemaArcs() : ProvaMetadadesRes("srsarcs_") {}
    std::string RelSA(const std::string &nom, const std::string &text)
    {
        tvtest::WriteFile(carpeta + "/" + nom, std::string(kVersioSA) + "[METADADES]\nFileIdentifier=" + nom +
                                                   "\nMDIdiom=cat\n[EXTENT]\nMinX=0\nMaxX=10\nMinY=0\nMaxY=10\n" + text);
        std::string r = w + "\\" + nom;
        OblidaFitxerINI(r.c_str());
        return r;
    }
    std::string TextsSA()
    {
        std::string t;
        for (const auto &b : tvtest::User().boxes) t += b.text + "\n";
        return t;
    }
};

TEST_F(SistemaArcs, FromTheArcsRel)
{
    tvtest::WriteFile(carpeta + "/rius.arc", "x");
    RelSA("riusA.rel", SistemaSA("UTM-31N-ETRS89"));
    struct Cas {
        const char *nom;
        std::string text;
        const char *sistema;
        int error;
        const char *missatge;
    } casos[] = {
        {"riusN.rel", "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-30N-ETRS89\n", "UTM-31N-ETRS89", 0, ""},
        {"conquesP.rel", "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=rius.arc\n", "UTM-31N-ETRS89", 0, ""},
        // No arcs' REL beside the nodes: their own.
        {"llacsN.rel", "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-30N-ETRS89\n", "UTM-30N-ETRS89", 0, ""},
        // No arc source named: its own, after the message for the blank key.
        {"buitP.rel", "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=\n" + SistemaSA("UTM-30N-ETRS89"), "UTM-30N-ETRS89", MD_ERROR,
         "Wrong value  in key ArcSource in section [OVERVIEW:ASPECTES_TECNICS] in file @buitP.rel.\n"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        std::string rel = RelSA(c.nom, c.text);
        METADADES_CAPA *md = nullptr;
        int r = LlegeixMetadades(rel.c_str(), &md, nullptr, 0);
        ASSERT_NE(md, nullptr);
        EXPECT_EQ(r & MD_ERROR, c.error) << TextsSA();
        if (c.sistema[0]) {
            EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, c.sistema);
        }
        std::string m = c.missatge;
        size_t p = m.find('@');
        if (p != std::string::npos) m.replace(p, 1, w + "\\");
        EXPECT_EQ(TextsSA(), m);
        AlliberaMetadades(md);
    }
}

// Written with the flag that sends the systems to the arcs' REL, a node record reads back the same system.
TEST_F(SistemaArcs, WrittenToTheArcsRelAndReadBack)
{
    RelSA("camisA.rel", "");
    std::string rel = RelSA("camisN.rel", "");
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0) & MD_ERROR, 0) << TextsSA();
    CopiaCadenaAcotada(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89", sizeof md->SRH.HorizontalSystemIdentifier);
    md->SRH.tipus = 0;
    ASSERT_EQ(EscriuMetadades(rel.c_str(), md, 0x0020), 0) << TextsSA();
    AlliberaMetadades(md);
    AlliberaCacheINI();
    char b[64];
    LlegeixCadenaINI("SPATIAL_REFERENCE_SYSTEM:HORIZONTAL", "HorizontalSystemIdentifier", "-", b, sizeof b,
                     (w + "\\camisA.rel").c_str());
    EXPECT_STREQ(b, "UTM-31N-ETRS89");
    md = nullptr;
    ASSERT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0) & MD_ERROR, 0) << TextsSA();
    EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    AlliberaMetadades(md);
    AlliberaCacheINI();
}

} // namespace
