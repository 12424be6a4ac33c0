// The horizontal system of a record set from a name (with the catalogue shipped in res/), and the
// arc-polygon links in the layers' RELs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/ini.h"
#include "general/ordres.h"
#include "metadata/Fmetadata.h"
#include "metadata/srhciclat.h"
#include "refsys/cataleg_sr.h"
#include "metadata/docdvc.h"
#include "prova_res.h"
#include "testenv.h"

namespace {

class SrhCiclat : public ProvaMetadadesRes {
  protected:
    SrhCiclat() : ProvaMetadadesRes("ciclat_") {}
    std::string Clau(const std::string &rel, const char *clau)
    {
        std::string r = w + "\\" + rel;
        if (!HiHaClauINI("OVERVIEW:ASPECTES_TECNICS", clau, r.c_str())) return "<absent>";
        char b[300];
        LlegeixCadenaINI("OVERVIEW:ASPECTES_TECNICS", clau, "", b, sizeof b, r.c_str());
        return b;
    }
};

TEST_F(SrhCiclat, SystemFromAName)
{
    struct Cas {
        const char *nom;
        int tipus;
        const char *id, *unitats;
    } casos[] = {
        {"plane", SRH_LOCAL, "plane", "was"},
        {"Grafic-Talvera", SRH_SENSE_GEOREF, "", "was"},
        {"UTM-31N-ETRS89", SRH_CARTOGRAFIC, "UTM-31N-ETRS89", "m"},
        {"EPSG:25831", SRH_CARTOGRAFIC, "UTM-31N-ETRS89", "m"},
        {"lat/long-WGS84", SRH_CARTOGRAFIC, "lat/long-WGS84", "\xB0"},
        {"NoSystem", SRH_LOCAL, "NoSystem", "was"},
    };
    for (const Cas &c : casos) {
        METADADES_CAPA *md = CreaMetadades();
        strcpy(md->SRH.unitats, "was");
        strcpy(md->SRH.unitatsY, "was");
        md->SRH.FactorDistorsio = 3;
        AssignaSRHMetadades(md, c.nom);
        EXPECT_EQ(md->SRH.tipus, c.tipus) << c.nom;
        EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, c.id) << c.nom;
        EXPECT_STREQ(md->SRH.unitats, c.unitats) << c.nom;
        EXPECT_STREQ(md->SRH.unitatsY, c.unitats) << c.nom;
        EXPECT_EQ(md->SRH.FactorDistorsio, c.tipus == SRH_CARTOGRAFIC ? 1.0 : 3.0) << c.nom;
        AlliberaMetadades(md);
    }
}

TEST_F(SrhCiclat, PolygonFilesListedForTheirArcFile)
{
    // A REL made by the table writer carries "Vers" only: the link is still kept in its keys, and read back
    // from there.
    tvtest::WriteFile(carpeta + "/riusA.rel", "[VERSIO]\nVers=4\n");
    tvtest::NewFolder("ciclat_PolygonFilesListedForTheirArcFile/sub");
    std::string arc = w + "\\rius.arc";
    EXPECT_EQ(AfegeixCiclatAArc(arc.c_str(), (w + "\\sub\\conques").c_str()), 0);
    EXPECT_EQ(AfegeixCiclatAArc(arc.c_str(), (w + "\\sub\\conques.pol").c_str()), 0);
    EXPECT_EQ(AfegeixCiclatAArc(arc.c_str(), (w + "\\zones.POL").c_str()), 0);
    EXPECT_EQ(Clau("riusA.rel", "Ciclat1"), "sub\\conques.pol");
    EXPECT_EQ(Clau("riusA.rel", "Ciclat2"), "zones.POL");
    EXPECT_EQ(Clau("riusA.rel", "Ciclat3"), "<absent>");
    // Flushed at once.
    EXPECT_NE(tvtest::ReadFile(carpeta + "/riusA.rel").find("Ciclat2=zones.POL"), std::string::npos);

    EXPECT_EQ(AssignaCiclatAArc(arc.c_str(), (w + "\\altre.pol").c_str()), 0);
    EXPECT_EQ(Clau("riusA.rel", "Ciclat1"), "altre.pol");
    EXPECT_EQ(Clau("riusA.rel", "Ciclat2"), "<absent>");

}

// Layers still documented the old way keep both links in their documentation files.
TEST_F(SrhCiclat, LinksOfLayersDocumentedTheOldWay)
{
    const std::string capcalera = "file title  : Rivers\r\nref. system : plane\r\nref. units  : m\r\n"
                                  "unit dist.  : 1.000000\r\nmin. X      : 0\r\nmax. X      : 10\r\nmin. Y      : 0\r\n"
                                  "max. Y      : 10\r\npos'n error : 1 m\r\nresolution  : 0.1\r\ntolerance   : 0.5\r\n";
    tvtest::WriteFile(carpeta + "/vellA.rel", "[VERSIO]\nVers=3\n");
    tvtest::WriteFile(carpeta + "/vell.dva", capcalera + "Nr Ciclats  : 0\r\n");
    std::string arc = w + "\\vell.arc";
    auto llistats = [&]() {
        std::string t;
        DOC_VECTOR *d = LlegeixDocVector(arc.c_str(), nullptr, 0);
        if (!d) return std::string("<not read>");
        for (int i = 0; i < d->nCiclats; i++) t += std::string(d->Ciclats[i]) + ";";
        AlliberaDocVector(d);
        return t;
    };
    tvtest::ResetUser();
    EXPECT_EQ(AfegeixCiclatAArc(arc.c_str(), (w + "\\p.pol").c_str()), 0);
    EXPECT_EQ(AfegeixCiclatAArc(arc.c_str(), (w + "\\q.pol").c_str()), 0);
    EXPECT_EQ(llistats(), "p.pol;q.pol;");
    EXPECT_EQ(AssignaCiclatAArc(arc.c_str(), (w + "\\r.pol").c_str()), 0);
    EXPECT_EQ(llistats(), "r.pol;");
    EXPECT_EQ(tvtest::User().boxes.size(), 0u);
    // No documentation file to read: nothing written.
    EXPECT_EQ(AssignaCiclatAArc((w + "\\absent.arc").c_str(), (w + "\\r.pol").c_str()), 1);

    // A polygon layer's arc file from its "ARC source" line, with the same rules as the REL key.
    struct Cas {
        const char *nom, *dvp;
        std::string esperat, missatge;
    } casos[] = {
        {"a", "ARC source  : ..\\rius.ARC  \r\n", w.substr(0, w.rfind('\\')) + "\\rius.arc", ""},
        {"b", "ARC source  : vell\r\n", w + "\\vell.arc", ""},
        {"c", "", "", "Error de format 0 al fitxer de documentaci\xF3: " + w + "\\c.dvp\nCannot find the parameter"},
        {"d", nullptr, "", "Cannot open " + w + "\\d.dvp file."},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        tvtest::WriteFile(carpeta + "/" + c.nom + "P.rel", "[VERSIO]\nVers=3\n");
        if (c.dvp) tvtest::WriteFile(carpeta + "/" + c.nom + ".dvp", capcalera + c.dvp);
        char out[MIDA_CAMI_MD];
        EXPECT_EQ(std::string(DonaArcSourceDePol(out, (w + "\\" + c.nom + ".pol").c_str())), c.esperat);
        std::string caixes;
        for (const auto &b : tvtest::User().boxes) caixes += b.text;
        EXPECT_EQ(caixes, c.missatge);
    }
}

TEST_F(SrhCiclat, ArcSourceOfAPolygonFile)
{
    tvtest::NewFolder("ciclat_ArcSourceOfAPolygonFile/altra");
    struct Cas {
        const char *valor;
        const char *pol;
        std::string esperat;
    } casos[] = {
        {"rius.arc", "conquesP.rel", w + "\\rius.arc"},
        {"rius", "conquesP.rel", w + "\\rius.arc"},
        {" ..\\rius.ARC ", "altra\\conquesP.rel", w + "\\rius.arc"},
        {"c:\\dades\\x.arc", "conquesP.rel", "c:\\dades\\x.arc"},
    };
    for (const Cas &c : casos) {
        std::string cami_rel = carpeta + "/" + c.pol;
        for (char &ch : cami_rel) if (ch == '\\') ch = '/';
        tvtest::WriteFile(cami_rel, std::string("[VERSIO]\nVersMetaDades=5\n[OVERVIEW:ASPECTES_TECNICS]\nArcSource=") +
                                        c.valor + "\n");
        std::string rel_w = tvtest::W(cami_rel);
        OblidaFitxerINI(rel_w.c_str());
        std::string pol = rel_w.substr(0, rel_w.size() - 5) + ".pol";
        char out[MIDA_CAMI_MD];
        EXPECT_EQ(std::string(DonaArcSourceDePol(out, pol.c_str())), c.esperat) << c.valor;
    }
    tvtest::WriteFile(carpeta + "/buitP.rel", "[VERSIO]\nVersMetaDades=5\n");
    tvtest::ResetUser();
    char out[MIDA_CAMI_MD];
    EXPECT_STREQ(DonaArcSourceDePol(out, (w + "\\buit.pol").c_str()), "");
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Wrong value  in key ArcSource in section [OVERVIEW:ASPECTES_TECNICS] in file " +
                                                w + "\\buitP.rel.");
}

// A polygon layer documented in a working folder and then moved: its link is rewritten as it reads from the
// file it becomes, so that the moved REL still leads to the same arcs.
TEST_F(SrhCiclat, ArcSourceOfAMovedPolygonFile)
{
    tvtest::NewFolder("ciclat_ArcSourceOfAMovedPolygonFile/treball");
    tvtest::NewFolder("ciclat_ArcSourceOfAMovedPolygonFile/altra");
    struct Cas {
        const char *final_pol, *clau;
    } casos[] = {
        {"zones.pol", "rius.arc"},
        {"altra\\zones.pol", "..\\rius.arc"},
        {"treball\\zones.pol", "..\\rius.arc"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.final_pol);
        tvtest::WriteFile(carpeta + "/treball/zonesP.rel",
                          "[VERSIO]\nVersMetaDades=5\n[OVERVIEW:ASPECTES_TECNICS]\nArcSource=..\\rius.arc\n");
        const std::string rel_w = w + "\\treball\\zonesP.rel";
        OblidaFitxerINI(rel_w.c_str());
        ASSERT_EQ(ReubicaArcSourceDePol((w + "\\treball\\zones.pol").c_str(), (w + "\\" + c.final_pol).c_str()), 0);
        EXPECT_EQ(Clau("treball\\zonesP.rel", "ArcSource"), c.clau);
        // The REL in its final place reads the arcs it named before the move.
        std::string final_rel = carpeta + "/" + std::string(c.final_pol);
        for (char &ch : final_rel) if (ch == '\\') ch = '/';
        final_rel = final_rel.substr(0, final_rel.size() - 4) + "P.rel";
        const std::string text = tvtest::ReadFile(carpeta + "/treball/zonesP.rel");
        tvtest::WriteFile(final_rel, text);
        OblidaFitxerINI(tvtest::W(final_rel).c_str());
        char out[MIDA_CAMI_MD];
        EXPECT_EQ(std::string(DonaArcSourceDePol(out, (w + "\\" + c.final_pol).c_str())), w + "\\rius.arc");
    }
    // A REL that names no arcs is said, and the run fails.
    tvtest::WriteFile(carpeta + "/treball/buitP.rel", "[VERSIO]\nVersMetaDades=5\n");
    OblidaFitxerINI((w + "\\treball\\buitP.rel").c_str());
    tvtest::ResetUser();
    EXPECT_EQ(ReubicaArcSourceDePol((w + "\\treball\\buit.pol").c_str(), (w + "\\buit.pol").c_str()), 1);
    EXPECT_FALSE(tvtest::User().boxes.empty());
}

// The two directions of the link tell a REL of the current form the same way, by either version key: the
// polygon layer's "ArcSource" is read from the REL that the arc side writes its "Ciclat" keys into, and
// neither looks for documentation headers (there are none here).
TEST_F(SrhCiclat, BothDirectionsTellTheRelFormAlike)
{
    struct Cas {
        const char *nom;
        const char *versio;
    } casos[] = {{"v", "[VERSIO]\nVers=4\n"}, {"m", "[VERSIO]\nVersMetaDades=5\n"}, {"d", "[VERSIO]\nVers=4\nVersMetaDades=5\n"}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.versio);
        tvtest::ResetUser();
        std::string n = c.nom;
        tvtest::WriteFile(carpeta + "/" + n + "P.rel", std::string(c.versio) + "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=" + n + ".arc\n");
        tvtest::WriteFile(carpeta + "/" + n + "A.rel", c.versio);
        char out[MIDA_CAMI_MD];
        EXPECT_EQ(std::string(DonaArcSourceDePol(out, (w + "\\" + n + ".pol").c_str())), w + "\\" + n + ".arc");
        EXPECT_EQ(AfegeixCiclatAArc((w + "\\" + n + ".arc").c_str(), (w + "\\" + n + ".pol").c_str()), 0);
        EXPECT_EQ(Clau(n + "A.rel", "Ciclat1"), n + ".pol");
        EXPECT_EQ(tvtest::User().boxes.size(), 0u);
    }
}

TEST_F(SrhCiclat, RemovingCiclatEntries)
{
    METADADES_CAPA *md = CreaMetadades();
    ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    at.Ciclat = (char(*)[MIDA_CAMI_MD])calloc(1, MIDA_CAMI_MD);
    at.nCiclat = 1;
    EXPECT_EQ(EsborraCiclatMetadades(md, 0), 0);
    EXPECT_EQ(at.nCiclat, 0u);
    EXPECT_EQ(at.Ciclat, nullptr);
    AlliberaMetadades(md);
}

} // namespace
