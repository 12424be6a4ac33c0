// The reference-system keys of the metadata documents in English and in Spanish: the horizontal system
// and its units, the "SiDifX" keys, resolutions, cell sides and scales of the layer and of a band, the
// projection parameters and the catalogue values of a system loaded from the catalogue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_claus.h"
#include "mdhtml/htm_md_families.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/bandesmd.h"
#include "metadata/metadades.h"
#include "refsys/cataleg_sr.h"
#include "refsys/crea_sr.h"
#include "refsys/f_snyder.h"
#include "rel/BDGneric.h"
#include "testenv.h"

namespace {

// Base of the reference-system tests. Each test fills the record's horizontal system, a band or a
// loaded system directly and reads keys back through Valor, often changing one member between two
// calls to see its effect alone.
class SistemaReferenciaMD : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        // The catalogue tables outlive a record, so they are released before and after each test;
        // a system loaded by one test then leaves nothing for the next.
        AlliberaTaulesCatalegSR();
        md = CreaMetadades();
        ASSERT_NE(md, nullptr);
    }
    void TearDown() override
    {
        AlliberaMetadades(md);
        AlliberaTaulesCatalegSR();
    }
    // The first index, i1, names the band for the ATTRIBUTE_DATA keys and the projection parameter
    // for the PARAMETRESPROJECCIO, M_PARPRJ and M_VALPRJ keys. Spanish also selects slot 1 of the
    // record's texts, and any other language slot 0.
    std::string Valor(const char *clau, int llengua = IDIOMA_ANGLES, uint32_t i1 = 0, uint8_t sortida = 2)
    {
        char *v = ValorClauMetadades(clau, md, "dades.rel", i1, 0, 0, 0, nullptr, 0, "Prova", sortida, llengua,
                                     llengua == IDIOMA_CASTELLA ? 1 : 0, 1, nullptr, nullptr);
        // Copies the text before the value is released, so the result does not depend on the
        // released memory.
        std::string r = v;
        AlliberaValorMD(v);
        return r;
    }
    // As a member it is constructed before SetUp and destroyed after TearDown, so it is in place
    // for the whole time the catalogue may be read or released.
    tvtest::ResWorkFolder carpeta;
    METADADES_CAPA *md = nullptr;
};

TEST_F(SistemaReferenciaMD, HorizontalSystemUnitsAndResolutionInTwoLanguages)
{
    SRH_CAPA &s = md->SRH;
    s.tipus = SRH_CARTOGRAFIC;
    strcpy(s.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    strcpy(s.unitats, "m");
    // Differs from the X units, yet the table expects "m" for UnitatsY: while the system is
    // cartographic the stored Y units are ignored. They show up further down, once the type is
    // SRH_SENSE_GEOREF.
    strcpy(s.unitatsY, "ft");
    // Equal values on both axes make the "SiDifX" key answer "Not applicable"; the Y value is
    // written only when it differs from X.
    s.resolution = s.ResolutionY = 30;
    // The trailing blank is part of the case: ResolutionUnits returns the units as stored, "m ",
    // while the joined text of the resolution is "30 m" without it.
    strcpy(s.ResolutionUnits, "m ");
    s.EquivalentScaleDenominator = 25000;
    md->VisioGeneral.AspectesTecnics.AmpladaCella = md->VisioGeneral.AspectesTecnics.AlcadaCella = 0.5;
    strcpy(md->SRVertical.unitats, "ft");
    // Accented letters are single bytes, \xED for i acute and \xE1 for a acute. "Cartogr\xE1" and
    // "fico" are separate literals because a hex escape takes in every hex digit that follows, and
    // the f would become part of it.
    const struct {
        const char *clau, *angles, *castella;
    } casos[] = {
        {"SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:HiHaHorizontalSystemCartographic", "yes", "s\xED"},
        {"SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:HorizontalSystemDefinition", "Cartographic", "Cartogr\xE1" "fico"},
        {"SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:HorizontalSystemIdentifier", "UTM-31N-ETRS89", "UTM-31N-ETRS89"},
        // EPSG 25831 is ETRS89 / UTM zone 31N.
        {"SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:HorizontalSystemIdentifierComAURIEPSG",
         "http://www.opengis.net/def/crs/EPSG/0/25831", "http://www.opengis.net/def/crs/EPSG/0/25831"},
        {"SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:AxisLabels", "X Y", "X Y"},
        {"SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:DescUnitats", "meters", "metros"},
        // Only the graphic system has units of its own for Y.
        {"SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:DescUnitatsYSiDifX", "", ""},
        {"SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:UnitatsY", "m", "m"},
        {"SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:FactorDistorsio", "", ""},
        {"SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:resolution", "30 m", "30 m"},
        {"SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:resolutionISO", "30", "30"},
        {"SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:ResolutionYSiDifX", "Not applicable", "No aplicable"},
        {"SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:ClauDeduida_CostatCellaYSiDifX", "Not applicable", "No aplicable"},
        {"SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:ClauDeduida_CostatCella", "0.5 m", "0.5 m"},
        {"SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:EquivalentScaleDenominator", "1:25000", "1:25000"},
        {"SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:EquivalentScaleDenominatorISO", "25000", "25000"},
        {"SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:ResolutionUnits", "m ", "m "},
        {"SPATIAL_REFERENCE_SYSTEM:VERTICAL:DescUnitats", "feed", "pies"},
        {"SPATIAL_REFERENCE_SYSTEM:VERTICAL:Unitats", "ft", "ft"},
        // No band table: the band keys do not apply.
        {"ATTRIBUTE_DATA:CAMP:resolution", "Not applicable", "No aplicable"},
        // Nothing loaded from the catalogue yet.
        {"PARAMETRESPROJECCIO:NomISOParametre", "", ""},
        {"HihaGeodes", "", ""},
        {"M_ELLIP:SMAJORAXIS", "", ""},
    };
    // Each key is read in both languages from the same record, so rows with equal columns show
    // values that are not translated, such as identifiers, numbers and unit symbols.
    for (const auto &c : casos) {
        EXPECT_EQ(Valor(c.clau, IDIOMA_ANGLES), c.angles) << c.clau;
        EXPECT_EQ(Valor(c.clau, IDIOMA_CASTELLA), c.castella) << c.clau;
    }
    // A difference of one millionth is enough for Y to count as different from X, and the text
    // keeps all six decimals.
    s.ResolutionY = 30.000001;
    EXPECT_EQ(Valor("SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:ResolutionYSiDifX"), "30.000001 m");
    // With a resolution of zero there is nothing to measure, so the units are left out although "m
    // " is still stored.
    s.resolution = s.ResolutionY = 0;
    EXPECT_EQ(Valor("SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:ResolutionUnits"), "");
    // For another type of system the "HiHa" key gives an empty text and not a "no", so a template
    // can test it for being empty.
    s.tipus = SRH_LOCAL;
    EXPECT_EQ(Valor("SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:HiHaHorizontalSystemCartographic"), "");
    EXPECT_EQ(Valor("SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:HorizontalSystemDefinition"), "Local");
    s.tipus = SRH_SENSE_GEOREF;
    EXPECT_EQ(Valor("SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:HorizontalSystemDefinition"), "Talvera Graphic");
    EXPECT_EQ(Valor("SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:DescUnitatsYSiDifX"), "feed");
    // A factor of exactly 1 means no distortion and is not written, the same as the unset factor
    // in the table above; 0.9996 is.
    s.FactorDistorsio = 1.0;
    EXPECT_EQ(Valor("SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:FactorDistorsio"), "");
    s.FactorDistorsio = 0.9996;
    EXPECT_EQ(Valor("SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:FactorDistorsio"), "0.9996");
    // The units are in capitals here and still count as degrees, which turns the axis labels from
    // "X Y" into "Lat Long".
    strcpy(s.unitats, "DEG");
    EXPECT_EQ(Valor("SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:AxisLabels"), "Lat Long");
    // A unit without a description of its own is written as stored, whereas "?" is translated into
    // the words for unknown units.
    strcpy(md->SRVertical.unitats, "furlong");
    EXPECT_EQ(Valor("SPATIAL_REFERENCE_SYSTEM:VERTICAL:DescUnitats"), "furlong");
    strcpy(md->SRVertical.unitats, "?");
    EXPECT_EQ(Valor("SPATIAL_REFERENCE_SYSTEM:VERTICAL:DescUnitats"), "Unknown units");
}

// The same kinds of key as for the layer, now read from the band named by i1. Only band 1 is
// filled in; band 0 stays as created and index 2 is past the end.
TEST_F(SistemaReferenciaMD, BandKeysReadTheirBand)
{
    BD_GENERICA *g = CreaBDGenericaDeTaula(&md->taula);
    ASSERT_NE(g, nullptr);
    g->banda = CreaBandes(2);
    g->nBandes = 2;
    strcpy(md->SRH.unitats, "m");
    // X and Y differ here, 20 against 10, so the Y key gives a value. The two cell sides below are
    // equal, so their Y key does not apply.
    g->banda[1].resolucio = 20;
    g->banda[1].resolucioY = 10;
    strcpy(g->banda[1].UnitatsResolucio, "m");
    g->banda[1].AmpladaCella = g->banda[1].AlcadaCella = 20;
    g->banda[1].EquivalentScaleDenominator = 50000;
    EXPECT_EQ(Valor("ATTRIBUTE_DATA:CAMP:resolution", IDIOMA_ANGLES, 1), "20 m");
    EXPECT_EQ(Valor("ATTRIBUTE_DATA:CAMP:ResolutionYSiDifX", IDIOMA_ANGLES, 1), "10 m");
    EXPECT_EQ(Valor("ATTRIBUTE_DATA:CAMP:ClauDeduida_CostatCellaYSiDifX", IDIOMA_CASTELLA, 1), "No aplicable");
    EXPECT_EQ(Valor("ATTRIBUTE_DATA:CAMP:EquivalentScaleDenominator", IDIOMA_ANGLES, 1), "1:50000");
    EXPECT_EQ(Valor("ATTRIBUTE_DATA:CAMP:DescResolutionUnits", IDIOMA_CASTELLA, 1), "metros");
    // A band that exists but has no resolution answers "Not applicable", while the next line, for
    // a band that does not exist, expects an empty text.
    EXPECT_EQ(Valor("ATTRIBUTE_DATA:CAMP:ResolutionUnits", IDIOMA_ANGLES, 0), "Not applicable");
    EXPECT_EQ(Valor("ATTRIBUTE_DATA:CAMP:resolution", IDIOMA_ANGLES, 2), "");
    // The layer's value of a raster of several bands carries the modal note.
    md->SRH.EquivalentScaleDenominator = 5000;
    EXPECT_EQ(Valor("SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:EquivalentScaleDenominator"), "1:5000 (modal data)");
}

TEST_F(SistemaReferenciaMD, ProjectionParametersAndCatalogueOfALoadedSystem)
{
    strcpy(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    // The record takes hold of the created system: the test never releases it, and later changes
    // are made through the record.
    md->SRH.SistemaReferencia = CreaSistemaReferencia("UTM-31N-ETRS89", nullptr, nullptr, CREA_SR_UTM_A_TM);
    ASSERT_NE(md->SRH.SistemaReferencia, nullptr);
    const SISTEMA_REFERENCIA *sr = md->SRH.SistemaReferencia;
    EXPECT_EQ(Valor("HihaGeodes"), "yes");
    EXPECT_EQ(Valor("HihaGeodes", IDIOMA_CASTELLA), "s\xED");
    // GRS80: a = 6378137 m, 1/f = 298.257222101.
    EXPECT_EQ(Valor("M_ELLIP:SMAJORAXIS"), "6378137");
    // Despite its "Hiha" prefix this key gives the semi-major axis itself, not the "yes" that
    // HihaGeodes gives.
    EXPECT_EQ(Valor("M_ELLIP:HihaEllipsoideISO"), "6378137");
    EXPECT_EQ(Valor("M_ELLIP:RELFLATT"), "298.257222101");
    EXPECT_EQ(Valor("M_ELLIP:ClauDeduidaTipus"), "Ellipsoidal");
    // The central meridian held in radians, in a catalogue whose units for it are degrees.
    for (uint32_t i = 0; i < sr->Projeccio.NParametres; i++)
        if (!strcmp(sr->Projeccio.Parametres[i].Nom, "lambda_0")) {
            strcpy(md->SRH.SistemaReferencia->Projeccio.Parametres[i].Unitats, "deg");
            // Three degrees in radians: 3 x pi / 180 = 0.0523598... The value key has to convert
            // it because the units say degrees, and the search for "=3;" below depends on this
            // assignment coming first.
            md->SRH.SistemaReferencia->Projeccio.Parametres[i].Valor = 0.05235987755982989;
            EXPECT_EQ(Valor("M_PARPRJ:UNITATS", IDIOMA_ANGLES, i), "\xB0");
        }
    // The counter is global and is not reset by reading keys, so it is cleared here to make the
    // total below cover this loop only.
    NParamsProjeccioMD = 0;
    std::string tags, valors;
    for (uint32_t i = 0; i < sr->Projeccio.NParametres; i++) {
        // Opening and closing elements are read in pairs. A parameter without an ISO name adds
        // nothing to the text, and the count of 2 shows how many do have one.
        tags += Valor("PARAMETRESPROJECCIO:TagNomISOParametre", IDIOMA_ANGLES, i) +
                Valor("PARAMETRESPROJECCIO:FiTagNomISOParametre", IDIOMA_ANGLES, i);
        // Each value is enclosed between "=" and ";", so a search for "=3;" cannot match a longer
        // number such as 31.
        valors += Valor("M_PARPRJ:ID_PARPRJ", IDIOMA_ANGLES, i) + "=" + Valor("M_VALPRJ:Valor", IDIOMA_ANGLES, i) + ";";
    }
    EXPECT_EQ(NParamsProjeccioMD, 2) << tags;
    EXPECT_NE(tags.find("<falseEasting></falseEasting>"), std::string::npos) << tags;
    // UTM zone 31: false easting 500000 m, central meridian 3 degrees.
    EXPECT_NE(valors.find("=500000;"), std::string::npos) << valors;
    EXPECT_NE(valors.find("=3;"), std::string::npos) << valors;
    // The index equals the number of parameters, the first one past the end, and gives an empty
    // text.
    EXPECT_EQ(Valor("PARAMETRESPROJECCIO:NomISOParametre", IDIOMA_ANGLES, sr->Projeccio.NParametres), "");
    // A zero rotation is left out rather than written as "0"; the small value that follows is
    // written in scientific form with a capital E.
    md->SRH.SistemaReferencia->Datum.Directe[DATUM_OMEGA] = 0;
    EXPECT_EQ(Valor("M_PARDTM:OMEGA"), "");
    md->SRH.SistemaReferencia->Datum.Directe[DATUM_OMEGA] = 1.5e-6;
    EXPECT_EQ(Valor("M_PARDTM:OMEGA"), "1.5E-06");
}

// The projection's properties as the catalogue flags them, the part of its instance after the colon, and
// the datum's shifts and satellite count.
TEST_F(SistemaReferenciaMD, CatalogueProjectionPropertiesAndDatumShifts)
{
    strcpy(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    md->SRH.SistemaReferencia = CreaSistemaReferencia("UTM-31N-ETRS89", nullptr, nullptr, CREA_SR_UTM_A_TM);
    ASSERT_NE(md->SRH.SistemaReferencia, nullptr);
    SISTEMA_REFERENCIA *sr = md->SRH.SistemaReferencia;
    // Once any property is set, a column whose flag is missing says "No". With no flags at all the
    // columns are empty, which keeps "not known" apart from "No".
    const struct {
        uint32_t propietats;
        const char *clau;
        const char *esperat;
    } casos[] = {
        // The catalogue's own words for its yes and no columns.
        {PRJ_CONFORME | PRJ_ELLIPSOIDAL, "M_PRJ:CONFORME", "Yes"},
        {PRJ_CONFORME | PRJ_ELLIPSOIDAL, "M_PRJ:EQUIVALENT", "No"},
        {PRJ_CONFORME | PRJ_ELLIPSOIDAL, "M_PRJ:EQUIDISTAN", "No"},
        {PRJ_CONFORME | PRJ_ELLIPSOIDAL, "M_PRJ:ESFERICA", "No"},
        {PRJ_CONFORME | PRJ_ELLIPSOIDAL, "M_PRJ:ELLIPSDAL", "Yes"},
        {PRJ_EQUIVALENT | PRJ_ESFERICA, "M_PRJ:EQUIVALENT", "Yes"},
        {PRJ_EQUIVALENT | PRJ_ESFERICA, "M_PRJ:CONFORME", "No"},
        {PRJ_EQUIVALENT | PRJ_ESFERICA, "M_PRJ:ESFERICA", "Yes"},
        // Without properties the catalogue says nothing of them.
        {0, "M_PRJ:CONFORME", ""},
        {0, "M_PRJ:ELLIPSDAL", ""},
    };
    for (const auto &c : casos) {
        // Only the flags are replaced; the rest of the loaded system stays, so each row shows the
        // effect of its flags alone.
        sr->Projeccio.Propietats = c.propietats;
        EXPECT_EQ(Valor(c.clau), c.esperat) << c.clau << " " << c.propietats;
    }
    strcpy(sr->Projeccio.Instancia, "UTM:31N");
    EXPECT_EQ(Valor("M_VALPRJ:IdVal"), "31N");
    // Without a colon there is nothing to cut off, and the whole text is the identifier.
    strcpy(sr->Projeccio.Instancia, "SENSE");
    EXPECT_EQ(Valor("M_VALPRJ:IdVal"), "SENSE");
    sr->Datum.Directe[DATUM_DX] = 0;
    // The three shifts lie in consecutive entries from DATUM_DX on, so +1 is the Y shift and +2
    // the Z shift.
    sr->Datum.Directe[DATUM_DX + 1] = -96.5;
    sr->Datum.Directe[DATUM_DX + 2] = 120;
    EXPECT_EQ(Valor("M_PARDTM:DELTA_Y"), "-96.5");
    EXPECT_EQ(Valor("M_PARDTM:DELTA_Z"), "120");
    // Zero satellites counts as not known and gives an empty text, not "0".
    sr->Datum.NSatellits = 0;
    EXPECT_EQ(Valor("M_PARDTM:N_SAT"), "");
    sr->Datum.NSatellits = 24;
    EXPECT_EQ(Valor("M_PARDTM:N_SAT"), "24");
}

} // namespace
