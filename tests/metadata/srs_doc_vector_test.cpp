// The horizontal system of a record taken from a vector documentation header (with the catalogue shipped
// in res/), directly and through a REL of no metadata version; and written back into an arc layer's header.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "general/ini.h"
#include "metadata/metadades.h"
#include "metadata/qualitat.h"
#include "metadata/srsrel.h"
#include "metadata/docdvc.h"
#include "prova_res.h"
#include "testenv.h"

namespace {

// Header of the arc layer used by the write tests. Its system and units lines get replaced; the
// title, max. X and resolution lines must come through unchanged.
const char *const kDva = "file title  : Roads of the valley\r\nref. system : plane\r\nref. units  : km\r\n"
                         "unit dist.  : 1.000000\r\nmin. X      : 10.5\r\nmax. X      : 20.25\r\n"
                         "min. Y      : -3\r\nmax. Y      : 7\r\npos'n error : 1 m\r\nresolution  : 0.1\r\n"
                         "tolerance   : 0.5\r\n";

class SrsDocVector : public ProvaMetadadesRes {
  protected:
    SrsDocVector() : ProvaMetadadesRes("srsdoc_") {}
    // Adds a line break after each box text, so comparing the result with one expected text also
    // checks how many boxes were shown.
    std::string CaixesDoc()
    {
        std::string t;
        for (const auto &b : tvtest::User().boxes) t += b.text + "\n";
        return t;
    }
};

TEST_F(SrsDocVector, SystemFromTheHeader)
{
    // Ends in a line break because CaixesDoc adds one after each box. The match is exact, so a
    // second box would make it fail.
    const std::string avis = "Documented units (km) do not correspond to those referred by the reference system used "
                             "(UTM-31N-ETRS89 -> m). They will be ignored.\n";
    // The first four fields are header texts and the others are what the record must hold after
    // the conversion. "plane" gives a local system, "Grafic-Talvera" one without georeference and
    // an empty identifier, and other names a cartographic one. EPSG:25831 is stored under its
    // catalogue name UTM-31N-ETRS89, whose metres replace the documented km with a warning.
    struct Cas {
        const char *sistema, *unitats, *resolucio, *error;
        int tipus;
        const char *id, *unitats_srh;
        double resolucio_srh;
        const char *unitats_resolucio, *rms;
        std::string missatge;
    } casos[] = {
        {"plane", "m", "5", "2.5", SRH_LOCAL, "plane", "m", 5, "m", "2.5", ""},
        {"plane", "unknown", "+0.5", "", SRH_LOCAL, "plane", "?", 0.5, "?", "", ""},
        {"Grafic-Talvera", "pixels", "5", "2.5", SRH_SENSE_GEOREF, "", "pixels", 0, "", "", ""},
        {"UTM-31N-ETRS89", "m", "abc", "1 m", SRH_CARTOGRAFIC, "UTM-31N-ETRS89", "m", 0, "", "1 m", ""},
        {"EPSG:25831", "km", "-1", "x", SRH_CARTOGRAFIC, "UTM-31N-ETRS89", "m", 0, "", "", avis},
        // A name the catalogue does not know keeps the header's units.
        {"NoSystem", "ft", "2", "", SRH_CARTOGRAFIC, "NoSystem", "ft", 2, "ft", "", ""},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::string(c.sistema) + " " + c.unitats);
        tvtest::ResetUser();
        // Value-initialised, so the header fields that are not filled below are empty texts and
        // zeros.
        DOC_VECTOR doc{};
        strcpy(doc.SistemaReferencia, c.sistema);
        strcpy(doc.UnitatsReferencia, c.unitats);
        strcpy(doc.resolucio, c.resolucio);
        strcpy(doc.ErrorPosicio, c.error);
        METADADES_CAPA *md = CreaMetadades();
        // This and the next two values are deliberately not the expected ones: the conversion has
        // to reset them to an empty text, a factor of 1 and a mark of 0, which a fresh record
        // might already hold.
        strcpy(md->SRVertical.unitats, "m");
        md->SRH.FactorDistorsio = 3;
        md->SRH.MarcaDefinicio = 1;
        AssignaSRHDesDeDocVector(&doc, md);
        EXPECT_EQ(md->SRH.tipus, c.tipus);
        EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, c.id);
        EXPECT_STREQ(md->SRH.unitats, c.unitats_srh);
        // The header has a single units text, so both axes get the same units.
        EXPECT_STREQ(md->SRH.unitatsY, c.unitats_srh);
        EXPECT_EQ(md->SRH.FactorDistorsio, 1.0);
        EXPECT_EQ(md->SRH.MarcaDefinicio, 0);
        // The text must be a usable positive number: "+0.5" gives 0.5, while "abc" and "-1" give 0
        // and leave the resolution units empty. Without georeference even a valid "5" is dropped.
        EXPECT_EQ(md->SRH.resolution, c.resolucio_srh);
        EXPECT_EQ(md->SRH.ResolutionY, c.resolucio_srh);
        EXPECT_STREQ(md->SRH.ResolutionUnits, c.unitats_resolucio);
        // The position error is kept as text under the RMS measure, so "1 m" stays whole, unit
        // included. The text "x" is not stored, and neither is "2.5" when the system has no
        // georeference.
        EXPECT_STREQ(DonaValorMesuraQualitat(&md->SRH.qualitat, "Positional accuracy", "Relative horizontal accuracy", "RMS"),
                     c.rms);
        EXPECT_STREQ(md->SRVertical.unitats, "");
        EXPECT_EQ(CaixesDoc(), c.missatge);
        AlliberaMetadades(md);
    }
}

// A REL of no metadata version: the system comes from its data file's documentation header; no data file
// gives 6, a header that cannot be read 5.
TEST_F(SrsDocVector, OlderRelTakesTheHeadersSystem)
{
    // Polygon header, stored with the .dvp extension. "plane", "m" and 0.1 are the values expected
    // in the record when the read succeeds.
    const std::string dvp = "file title  : Parcels\r\nref. system : plane\r\nref. units  : m\r\nunit dist.  : 1.000000\r\n"
                            "min. X      : 10.5\r\nmax. X      : 20.25\r\nmin. Y      : -3\r\nmax. Y      : 7\r\n"
                            "pos'n error : 1 m\r\nresolution  : 0.1\r\ntolerance   : 0.5\r\nARC source  : parcels\r\n";
    // dades and doc tell which of the two files is written beside the REL. The identifier "abans"
    // in the failing rows is the one set before the call, so those rows also check that a failure
    // leaves it alone.
    struct Cas {
        const char *nom;
        bool dades, doc;
        int resultat;
        const char *id;
    } casos[] = {
        {"parcels", true, true, 0, "plane"},
        {"sense_dades", false, true, 6, "abans"},
        {"sense_doc", true, false, 5, "abans"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        // The file names are tied together: the REL is the base name plus P.rel, and its data file
        // and header are the same base name with .pol and .dvp.
        std::string base = carpeta + "/" + c.nom;
        tvtest::WriteFile(base + "P.rel", "[VERSIO]\nVers=3\n");
        // In the sense_dades row the header exists but the data file does not, and the result is
        // still 6: a header alone is not enough.
        if (c.dades) tvtest::WriteFile(base + ".pol", "x");
        if (c.doc) tvtest::WriteFile(base + ".dvp", dvp);
        std::string rel = w + "\\" + c.nom + "P.rel";
        OblidaFitxerINI(rel.c_str());
        METADADES_CAPA *md = CreaMetadades();
        // A marker that the header does not contain: it must turn into "plane" on success and stay
        // on failure.
        strcpy(md->SRH.HorizontalSystemIdentifier, "abans");
        EXPECT_EQ(LlegeixSistemesReferenciaMetadades(rel.c_str(), md, 0), c.resultat) << CaixesDoc();
        EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, c.id);
        // These values come from the header, so they can be checked only when it was read.
        if (c.resultat == 0) {
            EXPECT_EQ(md->SRH.tipus, SRH_LOCAL);
            EXPECT_STREQ(md->SRH.unitats, "m");
            EXPECT_EQ(md->SRH.resolution, 0.1);
        }
        AlliberaMetadades(md);
    }
}

// An arc layer documented the old way keeps its system in its documentation header; a REL of no metadata
// version of any other kind has nowhere to keep it.
TEST_F(SrsDocVector, TheArcHeaderTakesTheSystem)
{
    // tipus, id and unitats fill the record; the last two fields are the header texts expected
    // after the write. An empty local identifier becomes "plane", and a system without
    // georeference becomes "Grafic-Talvera", with its units left unchecked by a null pointer.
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
        // Each round writes this same path again without going through the INI functions, so they
        // have to drop the file before it is looked up.
        OblidaFitxerINI(rel.c_str());
        METADADES_CAPA *md = CreaMetadades();
        md->SRH.tipus = (uint8_t)c.tipus;
        strcpy(md->SRH.HorizontalSystemIdentifier, c.id);
        strcpy(md->SRH.unitats, c.unitats);
        EXPECT_EQ(EscriuSistemesReferenciaMetadades(rel.c_str(), md), 0) << CaixesDoc();
        EXPECT_TRUE(tvtest::User().boxes.empty()) << CaixesDoc();
        // Reading the header again from disk shows that the write reached the file and left it
        // readable.
        DOC_VECTOR *doc = LlegeixDocVector((w + "\\vies.arc").c_str(), ".arc", 0);
        // Stops the test here if the header cannot be read, since the following lines dereference
        // the pointer.
        ASSERT_NE(doc, nullptr);
        EXPECT_STREQ(doc->SistemaReferencia, c.sistema_doc);
        if (c.unitats_doc) {
            EXPECT_STREQ(doc->UnitatsReferencia, c.unitats_doc);
        }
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

TEST_F(SrsDocVector, OtherLayersAndMissingHeadersFail)
{
    tvtest::WriteFile(carpeta + "/parcels.pol", "x");
    tvtest::WriteFile(carpeta + "/parcelsP.rel", "[VERSIO]\nVers=3\n");
    tvtest::WriteFile(carpeta + "/camins.arc", "x");
    METADADES_CAPA *md = CreaMetadades();
    strcpy(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    std::string pol = w + "\\parcelsP.rel";
    OblidaFitxerINI(pol.c_str());
    // The REL has no metadata version and its layer is of polygons, so the system cannot be
    // stored: the result is 1 and one message points to the application that can do it.
    EXPECT_EQ(EscriuSistemesReferenciaMetadades(pol.c_str(), md), 1);
    // The size must hold before the first box is read on the next line.
    ASSERT_EQ(tvtest::User().boxes.size(), 1u) << CaixesDoc();
    EXPECT_NE(tvtest::User().boxes[0].text.find("application 'metadata'"), std::string::npos) << CaixesDoc();
    // An arc layer without its documentation header.
    tvtest::ResetUser();
    // Neither a .dva nor this REL was written, only camins.arc. The missing header is reported
    // through the result 1, and the messages are not checked here.
    std::string arcs = w + "\\caminsA.rel";
    EXPECT_EQ(EscriuSistemesReferenciaMetadades(arcs.c_str(), md), 1);
    AlliberaMetadades(md);
}

} // namespace
