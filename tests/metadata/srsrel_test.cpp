// Reference-system sections of a REL: the three defining keys, units, resolutions, factor, scale and the
// vertical units, read with the catalogue shipped in res/ and written back; the units text of a record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <windows.h>

#include "compat/paths.h"
#include "general/ini.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "general/temporal.h"
#include "rel/codisiso.h"
#include "metadata/convrel.h"
#include "metadata/srsrel.h"
#include "refsys/cataleg_sr.h"
#include "refsys/f_snyder.h"
#include "cataleg_res.h"
#include "testenv.h"

namespace {

// Works with the catalogue loaded by the base class, because identifiers such as EPSG:25831 are
// resolved through it. Each test gets its own folder and one record, md, which the cases of a test
// share, so a value left by one case is still there in the next unless it is cleared.
class SrsRel : public tvtest::CatalegRes {
  protected:
    std::string carpeta;
    METADADES_CAPA *md = nullptr;
    void SetUp() override
    {
        // The base class goes first, so the catalogue is ready before the record is created.
        tvtest::CatalegRes::SetUp();
        // The test name is part of the folder name, so the files of one test do not mix with those
        // of another.
        carpeta = tvtest::NewFolder(std::string("srsrel_") +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        md = CreaMetadades();
        ASSERT_NE(md, nullptr);
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the record, which may hold a system built from the catalogue,
        // goes before the base class closes.
        AlliberaMetadades(md);
        tvtest::CatalegRes::TearDown();
    }
    // A REL of metadata version 5 with the given horizontal keys.
    std::string Rel(const std::string &nom, const std::string &horitzontal, const std::string &altres = "")
    {
        // altres is appended as it is after the horizontal keys. It may therefore add further keys
        // to that section or open new ones.
        std::string rel = carpeta + "/" + nom;
        tvtest::WriteFile(rel, "[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\n" +
                                   horitzontal + altres);
        std::string w = tvtest::W(rel);
        // The file was written straight to disk, so anything the INI functions hold under this
        // name must go before the code reads it.
        OblidaFitxerINI(w.c_str());
        return w;
    }
    static std::string Clau(const std::string &rel, const char *seccio, const char *clau)
    {
        // Absence gets a text of its own, so a deleted key is told apart from one that is present
        // but empty.
        if (!HiHaClauINI(seccio, clau, rel.c_str())) return "<absent>";
        char b[512];
        LlegeixCadenaINI(seccio, clau, "", b, sizeof b, rel.c_str());
        return b;
    }
};

TEST_F(SrsRel, ReadsAndWritesTheHorizontalKeys)
{
    // One row is a full round trip: the keys as given, the record they must produce with the
    // number of messages, and the keys found after writing that record back. The written form is
    // the shortest that says the same. In the second row resolution 10 is read for both axes, so
    // ResolutionY is not written, and km is written as unitatsY because it differs from m.
    struct Cas {
        const char *claus;
        int tipus;
        const char *id, *unitats, *unitatsY;
        double res, resY;
        const char *res_unitats;
        int32_t escala;
        size_t caixes;
        // Keys after writing the record back (absent when deleted).
        const char *def_escrita, *unitats_escrites, *unitatsY_escrites, *res_escrita, *resY_escrita, *escala_escrita;
    } casos[] = {
        {"HorizontalSystemIdentifier=\n", SRH_LOCAL, "", "?", "?", 0, 0, "", 0, 0,
         "Local", "?", "<absent>", "<absent>", "<absent>", "<absent>"},
        {"HorizontalSystemDefinition=Local\nunitats=m\nunitatsY=km\nresolution=10\n", SRH_LOCAL, "", "m", "km", 10, 10,
         "m", 0, 0, "Local", "m", "km", "10", "<absent>", "<absent>"},
        {"HorizontalSystemDefinition=local\nunitats=m\nunitatsY=m\nresolution=0\nResolutionY=0\nResolutionUnits=km\n",
         SRH_LOCAL, "", "m", "m", 0, 0, "", 0, 0, "Local", "m", "<absent>", "<absent>", "<absent>", "<absent>"},
        {"HorizontalSystemDefinition=Local\nunitats=STB#T_pixels\n", SRH_LOCAL, "", "pixels", "pixels", 0, 0, "", 0,
         0, "Local", "STB#T_pixels", "<absent>", "<absent>", "<absent>", "<absent>"},
        {"HorizontalSystemDefinition=Local\nunitats=Pixels\nresolution=2\nResolutionY=4\nResolutionUnits=cm\n"
         "EquivalentScaleDenominator=-5\n",
         SRH_LOCAL, "", "pixels", "pixels", 2, 4, "cm", 0, 1, "Local", "STB#T_pixels", "<absent>", "2", "4", "<absent>"},
        {"HorizontalSystemIdentifier=EPSG:25831\nEquivalentScaleDenominator=5000\nunitats=km\n", SRH_CARTOGRAFIC,
         "UTM-31N-ETRS89", "m", "m", 0, 0, "", 5000, 0, "<absent>", "<absent>", "<absent>", "<absent>", "<absent>",
         "5000"},
        {"HorizontalSystemDefinition=Other\nunitats=m\nresolution=abc\n", SRH_LOCAL, "", "m", "m", 0, 0, "", 0, 2,
         "Local", "m", "<absent>", "<absent>", "<absent>", "<absent>"},
    };
    // Gives each case its own file, h0.rel, h1.rel and so on, so the keys written by one case
    // cannot show up in another.
    int n = 0;
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        std::string rel = Rel("h" + std::to_string(n++) + ".rel", c.claus);
        // md is shared by the rows; without this, an identifier or scale read from an earlier row
        // could pass for a value of this one.
        BuidaSRHCapa(&md->SRH);
        EXPECT_EQ(LlegeixSistemesReferenciaMetadades(rel.c_str(), md, 0), 0) << c.claus;
        EXPECT_EQ(md->SRH.tipus, c.tipus) << c.claus;
        EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, c.id) << c.claus;
        EXPECT_STREQ(md->SRH.unitats, c.unitats) << c.claus;
        EXPECT_STREQ(md->SRH.unitatsY, c.unitatsY) << c.claus;
        EXPECT_EQ(md->SRH.resolution, c.res) << c.claus;
        EXPECT_EQ(md->SRH.ResolutionY, c.resY) << c.claus;
        // The units only count beside a usable resolution: with resolution=0 the km of the third
        // row are dropped, and with no units given a resolution of 10 takes the m of the system.
        EXPECT_STREQ(md->SRH.ResolutionUnits, c.res_unitats) << c.claus;
        // The denominator -5 is turned down with one message and read as 0, and the write then
        // deletes the key. The valid 5000 goes through unchanged.
        EXPECT_EQ(md->SRH.EquivalentScaleDenominator, c.escala) << c.claus;
        EXPECT_EQ(md->SRH.FactorDistorsio, 1.0) << c.claus;
        // The last row gives two messages, one for the definition "Other", which falls back to a
        // local system, and one for the resolution "abc".
        EXPECT_EQ(tvtest::User().boxes.size(), c.caixes) << c.claus;
        // The file has no vertical section, and its units are then read as "?" and not as an empty
        // text.
        EXPECT_STREQ(md->SRVertical.unitats, "?");

        // Drops the messages of the read, so the check after the write sees only its own.
        tvtest::ResetUser();
        EXPECT_EQ(EscriuSistemesReferenciaMetadades(rel.c_str(), md), 0) << c.claus;
        EXPECT_TRUE(tvtest::User().boxes.empty()) << c.claus;
        const char *s = SECCIO_SRH_REL;
        // A cartographic system is written by its identifier alone. The definition and units keys
        // are deleted, since both follow from the catalogue; the km given for EPSG:25831 were
        // ignored on reading for the same reason.
        EXPECT_EQ(Clau(rel, s, "HorizontalSystemDefinition"), c.def_escrita) << c.claus;
        EXPECT_EQ(Clau(rel, s, "HorizontalSystemIdentifier"), c.id[0] ? c.id : "<absent>") << c.claus;
        EXPECT_EQ(Clau(rel, s, "unitats"), c.unitats_escrites) << c.claus;
        EXPECT_EQ(Clau(rel, s, "unitatsY"), c.unitatsY_escrites) << c.claus;
        EXPECT_EQ(Clau(rel, s, "resolution"), c.res_escrita) << c.claus;
        EXPECT_EQ(Clau(rel, s, "ResolutionY"), c.resY_escrita) << c.claus;
        // Written only when there are resolution units and they differ from those of the system:
        // cm beside pixels is kept, m beside m is left out.
        EXPECT_EQ(Clau(rel, s, "ResolutionUnits"), c.res_unitats[0] && strcmp(c.res_unitats, c.unitats) ? c.res_unitats : "<absent>")
            << c.claus;
        EXPECT_EQ(Clau(rel, s, "EquivalentScaleDenominator"), c.escala_escrita) << c.claus;
        // A factor of 1 is the default and gets no key.
        EXPECT_EQ(Clau(rel, s, "FactorDistorsio"), "<absent>") << c.claus;
    }
}

TEST_F(SrsRel, NoGeoreferenceAndItsFactor)
{
    // nivell is the hierarchy level set before reading, missatge the beginning of the expected
    // message, empty for none, and factor_escrit the key after writing. The factor
    // 1.0000000000000002 is the double next to 1: it is read exactly but written as if it were 1,
    // so the key disappears. Zero is a valid factor, and -0 is written as a plain "0". A value of
    // -1 gives a message and a factor of 1.
    struct Cas {
        const char *claus;
        int nivell;
        int tipus;
        double factor;
        const char *missatge;
        const char *factor_escrit;
    } casos[] = {
        {"HorizontalSystemDefinition=Grafic-Talvera\nunitats=m\nFactorDistorsio=1.0000000000000002\n", MD_SCOPE_DATASET,
         SRH_SENSE_GEOREF, 1.0000000000000002, "", "<absent>"},
        {"HorizontalSystemDefinition=Grafic-Talvera\nFactorDistorsio=2.5\n", MD_SCOPE_DATASET, SRH_SENSE_GEOREF, 2.5, "",
         "2.5"},
        {"HorizontalSystemDefinition=Grafic-Talvera\nFactorDistorsio=0\n", MD_SCOPE_DATASET, SRH_SENSE_GEOREF, 0.0, "", "0"},
        {"HorizontalSystemDefinition=Grafic-Talvera\nFactorDistorsio=-0\n", MD_SCOPE_DATASET, SRH_SENSE_GEOREF, 0.0, "", "0"},
        {"HorizontalSystemDefinition=Grafic-Talvera\nFactorDistorsio=-1\n", MD_SCOPE_DATASET, SRH_SENSE_GEOREF, 1.0,
         "Wrong value -1 in key FactorDistorsio in section [SPATIAL_REFERENCE_SYSTEM:HORIZONTAL] in file ", "<absent>"},
        {"HorizontalSystemDefinition=Grafic-Talvera\nunitats=m\n", MD_SCOPE_SERIES, SRH_LOCAL, 1.0,
         "HorizontalSystemDefinition [SPATIAL_REFERENCE_SYSTEM:HORIZONTAL] must be \"Cartographic\", or \"Local\".",
         "<absent>"},
    };
    int n = 0;
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        // Every file also carries resolution=5, to show that a system without georeference neither
        // reads the key nor keeps it.
        std::string rel = Rel("g" + std::to_string(n++) + ".rel", c.claus, "resolution=5\n");
        // The level decides whether a system without georeference is allowed. For a series the
        // same definition that a dataset accepts gives a message and becomes a local system.
        md->hierarchyLevel = (uint8_t)c.nivell;
        EXPECT_EQ(LlegeixSistemesReferenciaMetadades(rel.c_str(), md, 0), 0);
        EXPECT_EQ(md->SRH.tipus, c.tipus) << c.claus;
        EXPECT_EQ(md->SRH.FactorDistorsio, c.factor) << c.claus;
        if (c.missatge[0]) {
            ASSERT_EQ(tvtest::User().boxes.size(), 1u) << c.claus;
            // Checks only how the message starts, because the text about a wrong factor goes on
            // with the name of the file, which depends on the test folder.
            EXPECT_EQ(tvtest::User().boxes[0].text.rfind(c.missatge, 0), 0u) << tvtest::User().boxes[0].text;
        } else
            EXPECT_TRUE(tvtest::User().boxes.empty()) << c.claus;
        // The series row ends here: it became a local system, and what follows describes files
        // without georeference.
        if (c.tipus != SRH_SENSE_GEOREF) continue;
        EXPECT_EQ(md->SRH.resolution, 0.0); // not read for this kind
        EXPECT_EQ(EscriuSistemesReferenciaMetadades(rel.c_str(), md), 0);
        EXPECT_EQ(Clau(rel, SECCIO_SRH_REL, "HorizontalSystemDefinition"), "Grafic-Talvera");
        EXPECT_EQ(Clau(rel, SECCIO_SRH_REL, "FactorDistorsio"), c.factor_escrit) << c.claus;
        // The 5 that was in the file is deleted by the write, not just skipped by the read.
        EXPECT_EQ(Clau(rel, SECCIO_SRH_REL, "resolution"), "<absent>");
    }
}

TEST_F(SrsRel, BuildsTheSystemWithoutTellingTheLauncher)
{
    // A new, empty folder becomes the temporal directory, so any exchange file left there by
    // building the system would be noticed.
    std::string temporal = tvtest::NewFolder("srsrel_temporal");
    DefineixDirectoriTemporal((compat::WindowsPath(temporal) + "\\").c_str());
    std::string rel = Rel("c.rel", "HorizontalSystemIdentifier=UTM-31N-ETRS89\nCodOri_SR=PROJCS[\"x\"]\n");
    // With this flag the read also builds the system object in the record, besides filling in its
    // identifier and units.
    EXPECT_EQ(LlegeixSistemesReferenciaMetadades(rel.c_str(), md, LLEGEIX_MD_CREA_SR), 0);
    ASSERT_NE(md->SRH.SistemaReferencia, nullptr);
    // The original coding in CodOri_SR is carried to the system object as it stands, even though
    // this text is not a complete definition.
    EXPECT_STREQ(md->SRH.SistemaReferencia->CodificacioOriginal, "PROJCS[\"x\"]");
    EXPECT_TRUE(std::filesystem::is_empty(temporal)); // no exchange file for the launcher

    // The catalogue has no such identifier, so no object can be built from it.
    std::string dolent = Rel("d.rel", "HorizontalSystemDefinition=Cartographic\nHorizontalSystemIdentifier=NoSystem\n");
    tvtest::ResetUser();
    // The failure to build has its own result. The object left in the same record by the previous
    // read must be gone, while the unknown identifier is still kept as text.
    EXPECT_EQ(LlegeixSistemesReferenciaMetadades(dolent.c_str(), md, LLEGEIX_MD_CREA_SR), LLEGEIX_MD_SR_NO_CREAT);
    EXPECT_EQ(md->SRH.SistemaReferencia, nullptr);
    EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, "NoSystem");
}

TEST_F(SrsRel, VerticalUnitsAndTheUnitsText)
{
    // The third argument opens a second section, so this file has both horizontal and vertical
    // units.
    std::string rel = Rel("v.rel", "HorizontalSystemDefinition=Local\nunitats=m\n",
                          "[SPATIAL_REFERENCE_SYSTEM:VERTICAL]\nunitats=m\n");
    EXPECT_EQ(LlegeixSistemesReferenciaMetadades(rel.c_str(), md, 0), 0);
    EXPECT_STREQ(md->SRVertical.unitats, "m");
    // The vertical units are written only when they are real ones and the objects are not of kind
    // 'I'. The first case leaves "m" in the file, so the second must delete the key and not merely
    // omit it.
    struct Cas {
        char objectes;
        const char *unitats;
        const char *escrites;
    } casos[] = {{'P', "m", "m"}, {'I', "m", "<absent>"}, {'P', "pixels", "<absent>"}, {'P', "unknown", "<absent>"}};
    for (const Cas &c : casos) {
        md->VisioGeneral.objects = c.objectes;
        strcpy(md->SRVertical.unitats, c.unitats);
        EXPECT_EQ(EscriuSistemesReferenciaMetadades(rel.c_str(), md), 0);
        EXPECT_EQ(Clau(rel, SECCIO_SRV_REL, "unitats"), c.escrites) << c.objectes << c.unitats;
    }

    // Expected units text for each record. "?" reads as "unknown" for every kind tried here, and
    // units that are given are used as they are, even km for a system in metres. Empty units are
    // looked up for a cartographic identifier, which gives "m" for UTM-31N-ETRS89, and end as
    // "pixels" for "plane" and for a local system.
    struct Unitats {
        int tipus;
        const char *id, *unitats, *text;
    } textos[] = {
        {SRH_LOCAL, "", "", "pixels"},          {SRH_LOCAL, "", "?", "unknown"},
        {SRH_LOCAL, "local1", "km", "km"},      {SRH_SENSE_GEOREF, "", "?", "unknown"},
        {SRH_CARTOGRAFIC, "UTM-31N-ETRS89", "?", "unknown"},
        {SRH_CARTOGRAFIC, "UTM-31N-ETRS89", "", "m"},
        {SRH_CARTOGRAFIC, "UTM-31N-ETRS89", "km", "km"},
        {SRH_CARTOGRAFIC, "plane", "", "pixels"},
    };
    for (const Unitats &u : textos) {
        md->SRH.tipus = (uint8_t)u.tipus;
        strcpy(md->SRH.HorizontalSystemIdentifier, u.id);
        strcpy(md->SRH.unitats, u.unitats);
        // The buffer has the size fixed for metadata units, and the text is written into it.
        char b[MIDA_UNITATS_MD];
        EXPECT_STREQ(DonaUnitatsSRHMetadades(b, md, nullptr), u.text) << u.tipus << u.id << u.unitats;
    }
    // Depends on the order of the table: the last row leaves the kind as cartographic, and that is
    // enough here even with the identifier "plane".
    EXPECT_EQ(EsSRHCartografic(md), 1);
}

TEST_F(SrsRel, DefiningKeysOfOtherSections)
{
    std::string rel = Rel("s.rel", "");
    // Zeroed, so the fields not set below, such as the identifier and the resolutions, are empty.
    SRH_CAPA srh = {};
    srh.tipus = SRH_SENSE_GEOREF;
    strcpy(srh.unitats, "pixels");
    // POSICIO does not admit a system without georeference. The call still returns 0, but shows a
    // message and writes a local system with the units of the record; pixels are stored as the
    // token STB#T_pixels and not as plain text.
    EXPECT_EQ(EscriuSRHCapa(rel.c_str(), "POSICIO", SRH_LOCAL, &srh, 0, 0), 0);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text,
              "POSICIO [HorizontalSystemDefinition] must be \"Cartographic\", or \"Local\".");
    EXPECT_EQ(Clau(rel, "POSICIO", "HorizontalSystemDefinition"), "Local");
    EXPECT_EQ(Clau(rel, "POSICIO", "unitats"), "STB#T_pixels");
    // Same record with the last argument set to 1: the defining keys just written are removed
    // again.
    EXPECT_EQ(EscriuSRHCapa(rel.c_str(), "POSICIO", SRH_LOCAL, &srh, 0, 1), 0);
    EXPECT_EQ(Clau(rel, "POSICIO", "HorizontalSystemDefinition"), "<absent>");
    EXPECT_EQ(Clau(rel, "POSICIO", "unitats"), "<absent>");
    // Without a record, both the write and the read give 1.
    EXPECT_EQ(EscriuSRHCapa(rel.c_str(), "POSICIO", SRH_LOCAL, nullptr, 0, 0), 1);
    EXPECT_EQ(LlegeixSRHCapa(rel.c_str(), "POSICIO", "Local", nullptr, 0), 1);

    // A REL without a metadata version takes its data file's header: 6 when there is no data file.
    std::string antic = carpeta + "/anticA.rel";
    tvtest::WriteFile(antic, "[VERSIO]\nVers=4\n");
    tvtest::ResetUser();
    EXPECT_EQ(LlegeixSistemesReferenciaMetadades(tvtest::W(antic).c_str(), md, 0), 6);
    // The missing data file is told only by the result; no message is shown, so a caller that
    // wants one has to give it.
    EXPECT_EQ(tvtest::User().boxes.size(), 0u);
}

TEST_F(SrsRel, QualityTreesTravelWithTheSystem)
{
    // The quality section holds one complete parameter with two measures and then an indicator
    // whose parameter has no label of its own.
    std::string rel = Rel("q.rel", "HorizontalSystemDefinition=Local\nunitats=m\n",
                          "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:QUALITY]\nParameter1=Positional accuracy\n"
                          "Parameter1Indicator1=Absolute horizontal accuracy\nParameter1Indicator1Measure1=RMS\n"
                          "Parameter1Indicator1Measure1TypeValues=N\nParameter1Indicator1Measure1ResultValue=2.5\n"
                          "Parameter1Indicator1Measure2=Maximum error\nParameter1Indicator1Measure2TypeValues=N\n"
                          "Parameter1Indicator1Measure2ResultValue=7\n"
                          "Parameter2Indicator1=orphan\n");
    EXPECT_EQ(LlegeixSistemesReferenciaMetadades(rel.c_str(), md, 0), 0);
    // The checks on counts are asserted because the lines below index into these arrays.
    ASSERT_EQ(md->SRH.qualitat.n, 1u); // the second parameter has no label: the list ends before it
    ASSERT_EQ(md->SRH.qualitat.Parametres[0].nIndicadors, 1u);
    const INDICADOR_QUALITAT &ind = md->SRH.qualitat.Parametres[0].Indicadors[0];
    ASSERT_EQ(ind.nMesures, 2u);
    EXPECT_STREQ(DonaTextEtiquetaSTB(&ind.Mesures[1].etiqueta), "Maximum error");
    EXPECT_STREQ(ind.Mesures[0].valor, "2.5");
    EXPECT_EQ(EscriuSistemesReferenciaMetadades(rel.c_str(), md), 0);
    // The write replaces the whole section from the tree, so the orphan key, which was never read
    // into it, does not survive.
    EXPECT_EQ(Clau(rel, SECCIO_SRH_QUALITAT_REL, "Parameter2Indicator1"), "<absent>");
    // A second record reads the file just written, so the comparison covers the tree after a full
    // trip through the file.
    METADADES_CAPA *altre = CreaMetadades();
    ASSERT_NE(altre, nullptr);
    EXPECT_EQ(LlegeixSistemesReferenciaMetadades(rel.c_str(), altre, 0), 0);
    EXPECT_NE(ComparaQualitat(&altre->SRH.qualitat, &md->SRH.qualitat), 0);
    AlliberaMetadades(altre);
    // An empty tree clears the section.
    AlliberaQualitat(&md->SRH.qualitat);
    EXPECT_EQ(EscriuSistemesReferenciaMetadades(rel.c_str(), md), 0);
    // The section itself has to go, not just its keys.
    EXPECT_EQ(HiHaSeccioINI(SECCIO_SRH_QUALITAT_REL, rel.c_str()), 0);
}

} // namespace
