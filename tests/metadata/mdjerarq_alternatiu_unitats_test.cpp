// A REL read whose main table's fields take their units from the REL it names under "FitxerRELPropi": the
// record shows those units, and writing the REL read back leaves its own units keys as they were.
#include <gtest/gtest.h>

#include <string>

#include "rel/odbc_dbf.h"
#include "general/ini.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "../rel/relfix.h"
#include "prova_res.h"
#include "testenv.h"

namespace {

// Adds to the base fixture the writing of a REL, the reading of a single key back from disk, and
// the texts shown to the user, which go with a failed assertion.
class UnitatsAlternatiu : public ProvaMetadadesRes {
  protected:
    UnitatsAlternatiu() : ProvaMetadadesRes("unitatsalt_") {}
    std::string RelUA(const std::string &nom, const std::string &text)
    {
        tvtest::WriteFile(carpeta + "/" + nom, text);
        std::string r = w + "\\" + nom;
        OblidaFitxerINI(r.c_str());
        return r;
    }
    // Returns the value of one key, or "-" when the key is not there, so a missing key differs
    // from an empty one. The file is forgotten before the read, to see what was last written, and
    // again after it, to leave nothing behind for later readings.
    std::string ClauUA(const std::string &rel, const char *seccio, const char *clau)
    {
        OblidaFitxerINI(rel.c_str());
        char b[256];
        LlegeixCadenaINI(seccio, clau, "-", b, sizeof b, rel.c_str());
        OblidaFitxerINI(rel.c_str());
        return b;
    }
    std::string TextsUA()
    {
        std::string t;
        for (const auto &b : tvtest::User().boxes) t += b.text + "\n";
        return t;
    }
};

TEST_F(UnitatsAlternatiu, UnitsFromTheNamedRelAreNotWrittenBack)
{
    const std::string versio = "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n";
    // Both RELs get a table file with the same bytes, since the merge refuses main tables that
    // differ in their fields. AREA is the second field, at position 1.
    const std::string dbf = relfix::DBF({{"ID_GRAFIC", 'N', 5}, {"AREA", 'N', 10, 2}, {"PERIM", 'N', 10, 2}},
                                        {{"1", "12.5", "3.0"}});
    tvtest::WriteFile(carpeta + "/nomenatP.dbf", dbf);
    tvtest::WriteFile(carpeta + "/llegitP.dbf", dbf);
    const std::string taula = "[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n";
    // The units of AREA are documented in this REL and nowhere else; the DBF and the main section
    // are the same on both sides.
    std::string nomenat = versio + "[METADADES]\nFileIdentifier=nomenat_id\nMDIdiom=cat\n"
                                   "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=rius.arc\n" + taula +
                          "[TAULA_PRINCIPAL:AREA]\nunitats=m2\nMostrarUnitats=1\n";
    RelUA("nomenatP.rel", nomenat);
    std::string rel = RelUA("llegitP.rel", versio + "[METADADES]\nFileIdentifier=llegit_id\nMDIdiom=cat\n"
                                                    "FitxerRELPropi=nomenatP.rel\n" + taula +
                                               "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=rius.arc\n");
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), 0) << TextsUA();
    ASSERT_NE(md, nullptr);
    BDXP *b = DonaBDXPDeBD(&md->taula);
    ASSERT_NE(b, nullptr);
    // Asserted before the fields are indexed. Units at position 1 show that the named REL's
    // section reached the field called AREA.
    ASSERT_EQ(b->ncamps, 3u);
    EXPECT_STREQ(b->Camp[1].unitats, "m2");

    ASSERT_EQ(EscriuMetadades(rel.c_str(), md, 0), 0) << TextsUA();
    AlliberaMetadades(md);
    // The record written did hold m2, so finding no key proves that the writer told the borrowed
    // units from own ones.
    EXPECT_EQ(ClauUA(rel, "TAULA_PRINCIPAL:AREA", "unitats"), "-");
    // Compares the whole file, so any change the writer made to the named REL would show.
    EXPECT_EQ(tvtest::ReadFile(carpeta + "/nomenatP.rel"), nomenat);
}

} // namespace
