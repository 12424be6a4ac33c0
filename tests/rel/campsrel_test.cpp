// Field descriptions of a table's REL following the edits of its fields, in both forms of REL.
#include <gtest/gtest.h>

#include <string>

#include "dbf/relcomu.h"
#include "general/ini.h"
#include "rel/campsrel.h"
#include "relfix.h"

namespace {

// SetUp clears the recorded boxes, and TearDown drops the INI cache so that no REL read in one
// test is served to the next.
class CampsREL : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
    }
    void TearDown() override { AlliberaCacheINI(); }
    // Each box text ends in a line feed, so an empty string means that no box was shown and an
    // expected message must end in one too.
    static std::string Caixes()
    {
        std::string t;
        for (auto &b : tvtest::User().boxes) t += b.text + "\n";
        return t;
    }
};

// A REL1 with comment lines before [PRINCIPAL], a field whose name begins with another's, a hidden field,
// two links and a colour block that refers to field 1.
const char kREL1[] = "; made by hand\r\n"
                     "[PRINCIPAL]\r\n"
                     "NOM=Name\r\n"
                     "NOMCURT=Short name\r\n"
                     ";CODI=Code\r\n"
                     "\r\n"
                     "[ASSOCIAT]\r\n"
                     "PrincipalRel=NOMCURT\r\n"
                     "NomFitxer=a.dbf\r\n"
                     "[ASSOCIAT]\r\n"
                     "PrincipalRel=NOM\r\n"
                     "NomFitxer=b.dbf\r\n"
                     "[COLOR_TEXT]\r\n"
                     "CampTextOQueIndexaColor=1\r\n"
                     "[ALTRES]\r\n"
                     "x=1\r\n";

TEST_F(CampsREL, EditsOfAnOldREL)
{
    // Each edit rewrites the file with [PRINCIPAL] first, then the links, the colour block, and
    // last the leading comment with the other sections. Names match whole: removing NOM leaves
    // NOMCURT but takes the link through NOM. The colour block goes when the index passed is the
    // one it refers to, 1 here. A rename keeps the line's place and its description, and the link
    // follows. A hidden field keeps its leading semicolon when described anew, and a last argument
    // of 1 adds ALT as hidden.
    struct Cas {
        const char *nom;
        int (*edita)(const char *dbf);
        const char *esperat;
    } casos[] = {
        {"remove NOM (index 0)", [](const char *dbf) { return EsborraDescripcioCampREL(dbf, "NOM", 0); },
         "[PRINCIPAL]\r\nNOMCURT=Short name\r\n;CODI=Code\r\n\r\n"
         "[ASSOCIAT]\r\nPrincipalRel=NOMCURT\r\nNomFitxer=a.dbf\r\n"
         "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=1\r\n"
         "; made by hand\r\n[ALTRES]\r\nx=1\r\n"},
        {"remove the hidden CODI (index 1)", [](const char *dbf) { return EsborraDescripcioCampREL(dbf, "CODI", 1); },
         "[PRINCIPAL]\r\nNOM=Name\r\nNOMCURT=Short name\r\n\r\n"
         "[ASSOCIAT]\r\nPrincipalRel=NOMCURT\r\nNomFitxer=a.dbf\r\n"
         "[ASSOCIAT]\r\nPrincipalRel=NOM\r\nNomFitxer=b.dbf\r\n"
         "; made by hand\r\n[ALTRES]\r\nx=1\r\n"},
        {"add ALT", [](const char *dbf) { return AfegeixDescripcioCampREL(dbf, "ALT", "Height", 1); },
         "[PRINCIPAL]\r\nNOM=Name\r\nNOMCURT=Short name\r\n;CODI=Code\r\n;ALT=Height\r\n\r\n"
         "[ASSOCIAT]\r\nPrincipalRel=NOMCURT\r\nNomFitxer=a.dbf\r\n"
         "[ASSOCIAT]\r\nPrincipalRel=NOM\r\nNomFitxer=b.dbf\r\n"
         "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=1\r\n"
         "; made by hand\r\n[ALTRES]\r\nx=1\r\n"},
        {"rename NOM (index 0) as TITOL", [](const char *dbf) { return CanviaNomCampREL(dbf, 0, "TITOL"); },
         "[PRINCIPAL]\r\nTITOL=Name\r\nNOMCURT=Short name\r\n;CODI=Code\r\n\r\n"
         "[ASSOCIAT]\r\nPrincipalRel=NOMCURT\r\nNomFitxer=a.dbf\r\n"
         "[ASSOCIAT]\r\nPrincipalRel=TITOL\r\nNomFitxer=b.dbf\r\n"
         "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=1\r\n"
         "; made by hand\r\n[ALTRES]\r\nx=1\r\n"},
        {"describe CODI (index 2)", [](const char *dbf) { return CanviaDescriptorCampREL(dbf, 2, "Road code"); },
         "[PRINCIPAL]\r\nNOM=Name\r\nNOMCURT=Short name\r\n;CODI=Road code\r\n\r\n"
         "[ASSOCIAT]\r\nPrincipalRel=NOMCURT\r\nNomFitxer=a.dbf\r\n"
         "[ASSOCIAT]\r\nPrincipalRel=NOM\r\nNomFitxer=b.dbf\r\n"
         "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=1\r\n"
         "; made by hand\r\n[ALTRES]\r\nx=1\r\n"},
    };
    for (const Cas &cas : casos) {
        SCOPED_TRACE(cas.nom);
        // The box check below is made per case, so boxes of an earlier case must not remain.
        tvtest::ResetUser();
        relfix::Carpeta c("campsrel_rel1");
        std::string dbf = c.Fitxer("t.dbf", relfix::DBF({{"NOM", 'C', 20}, {"NOMCURT", 'C', 8}, {"CODI", 'C', 4}}, {}));
        // Written again for each case, because every edit changes the file. The edits are given
        // the path of the DBF and work on the REL of the same name beside it.
        c.Fitxer("t.rel", kREL1);
        // These functions answer 1 for success and 0 for failure, the reverse of the 0 for success
        // common in the band table functions.
        EXPECT_EQ(cas.edita(dbf.c_str()), 1) << Caixes();
        // The bytes are read straight from disk, line ends included, so the edit must be complete
        // there when the call returns.
        EXPECT_EQ(tvtest::ReadFile(c.Linux() + "/t.rel"), cas.esperat);
        EXPECT_EQ(Caixes(), "");
    }
}

// Edge cases of the old form: trailing empty lines, two principal sections, the display width.
TEST_F(CampsREL, OldRELEdgeCases)
{
    relfix::Carpeta c("campsrel_vores");
    std::string dbf = c.Fitxer("t.dbf", relfix::DBF({{"NOM", 'C', 20}}, {}));
    // The new field goes right after the last described one, not after the empty lines, and the
    // three empty lines shrink to one. The last argument is 0 here, so ALT is written without a
    // semicolon.
    c.Fitxer("t.rel", "[PRINCIPAL]\r\nNOM=Name\r\n\r\n\r\n\r\n");
    EXPECT_EQ(AfegeixDescripcioCampREL(dbf.c_str(), "ALT", "Height", 0), 1);
    EXPECT_EQ(tvtest::ReadFile(c.Linux() + "/t.rel"), "[PRINCIPAL]\r\nNOM=Name\r\nALT=Height\r\n\r\n");

    // With two principal sections there is no telling which one describes the field, so the edit
    // is refused with 0 and a box, and the file must stay byte for byte the same.
    const std::string doble = "[PRINCIPAL]\r\nNOM=Name\r\n[PRINCIPAL]\r\nALT=Other\r\n";
    c.Fitxer("t.rel", doble);
    EXPECT_EQ(CanviaDescriptorCampREL(dbf.c_str(), 0, "x"), 0);
    EXPECT_EQ(Caixes(), "REL format is wrong.\n");
    EXPECT_EQ(tvtest::ReadFile(c.Linux() + "/t.rel"), doble);

    // Removes the box of the refusal above; the next comparison is with the full list of boxes.
    tvtest::ResetUser();
    std::string rel = c.Cami("t.rel");
    // This function takes the path of the REL, not of the DBF. The file still has its doubled
    // section, yet the message is about the old form, which is refused whatever the sections hold.
    EXPECT_EQ(CanviaAmpleVisualitzacioCampREL(rel.c_str(), "NOM", 12), 0);
    EXPECT_EQ(Caixes(), "This operation is not possible on a REL1 file format. Convert  layer to REL4 using ACTUADOC.\n");
}

// A field renamed in a REL4 takes every reference with it: its section and quality section, the graphic
// identifier and its geometric role; a field without section renames nothing and succeeds.
TEST_F(CampsREL, ARenameInARel4RenamesEveryReference)
{
    relfix::Carpeta c("campsrel_rel4");
    std::string dbf = c.Fitxer("t.dbf", relfix::DBF({{"ID", 'N', 5}, {"LONG", 'N', 8, 2}, {"NOM", 'C', 8}}, {}));
    // ID has a section, a quality section and the role of graphic identifier; LONG has a section
    // and a geometric role; NOM is only in the DBF and has no section at all.
    std::string rel = c.Fitxer("t.rel", "[VERSIO]\nVers=4\nSubVers=3\n"
                                        "[TAULA_PRINCIPAL]\nIdGrafic=ID\n"
                                        "[TAULA_PRINCIPAL:ID]\ndescriptor=Identifier\n"
                                        "[TAULA_PRINCIPAL:ID:QUALITY]\nx=1\n"
                                        "[TAULA_PRINCIPAL:LONG]\ndescriptor=Length\n"
                                        "[GEOMETRIA_I_TOPOLOGIA]\nNomCampLongitudArc=LONG\n");
    // The field is given by its position in the DBF: 0 is ID, 1 is LONG and 2 is NOM.
    EXPECT_EQ(CanviaNomCampREL(dbf.c_str(), 0, "ID2"), 1);
    EXPECT_EQ(CanviaNomCampREL(dbf.c_str(), 1, "LARG"), 1);
    EXPECT_EQ(CanviaNomCampREL(dbf.c_str(), 2, "TITOL"), 1);
    EXPECT_EQ(Caixes(), "");
    EXPECT_EQ(relcomu::Valor(rel.c_str(), "TAULA_PRINCIPAL", "IdGrafic"), "ID2");
    EXPECT_EQ(relcomu::Valor(rel.c_str(), "TAULA_PRINCIPAL:ID2", "descriptor"), "Identifier");
    EXPECT_EQ(relcomu::Valor(rel.c_str(), "TAULA_PRINCIPAL:ID2:QUALITY", "x"), "1");
    // The old sections must be gone, not just copied under the new name, or the field would be
    // described twice.
    EXPECT_FALSE(HiHaSeccioINI("TAULA_PRINCIPAL:ID", rel.c_str()));
    EXPECT_FALSE(HiHaSeccioINI("TAULA_PRINCIPAL:ID:QUALITY", rel.c_str()));
    EXPECT_EQ(relcomu::Valor(rel.c_str(), "GEOMETRIA_I_TOPOLOGIA", "NomCampLongitudArc"), "LARG");
    // Renaming a field without a section must not create an empty one for it.
    EXPECT_FALSE(HiHaSeccioINI("TAULA_PRINCIPAL:TITOL", rel.c_str()));

    // The field is now known to the REL as ID2, so the removal goes by that name. It has to take
    // the quality section along, which would otherwise describe a field that no longer exists.
    EXPECT_EQ(EsborraDescripcioCampREL(dbf.c_str(), "ID2", 0), 1);
    EXPECT_FALSE(HiHaSeccioINI("TAULA_PRINCIPAL:ID2", rel.c_str()));
    EXPECT_FALSE(HiHaSeccioINI("TAULA_PRINCIPAL:ID2:QUALITY", rel.c_str()));
    // LARG already has its section under the new name, and the width is added there as decimal
    // text.
    EXPECT_EQ(CanviaAmpleVisualitzacioCampREL(rel.c_str(), "LARG", 14), 1);
    EXPECT_EQ(relcomu::Valor(rel.c_str(), "TAULA_PRINCIPAL:LARG", "AmpleVisualitzacio"), "14");
}

} // namespace
