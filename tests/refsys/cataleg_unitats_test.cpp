// Units and properties of a system from the catalogue: the system's own units, those of its projection,
// "?" and the empty answer without any Geodes table; the projection's properties; and the parameter-file
// setting of ellipsoidal measures, read once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cataleg_prova.h"
#include "general/fitxpar.h"
#include "general/ini.h"
#include "refsys/unitats_sr.h"

using namespace tvcat;

namespace {

// Each row ends the search for units at a different place: the system's own field, the
// projection's row when that field is blank, a projection whose units are blank too, a projection
// (Cap) with no row in kPrj, and a system that names no projection.
const Taula kGeodes = {
    {{"ID_GEODES", 40}, {"ID_PRJ", 20}, {"UNITATS", 20}},
    {
        {"UTM-31N-ETRS89", "UTM", "m"},
        {"SENSE-UNITATS", "UTM", ""},
        {"PRJ-SENSE-UNITATS", "Goode_Homolosine", ""},
        {"PRJ-DESCONEGUDA", "Cap", ""},
        {"SENSE-PRJ", "", ""},
    },
};

// UTM lends its m to SENSE-UNITATS, while Goode_Homolosine has nothing to lend, so its system ends
// at "?". The x in EQUIDISTAN stands where a number belongs and has to come out as 99, not as 0.
const Taula kPrj = {
    {{"ID_PRJ", 20}, {"UNITATS", 20}, {"CONFORME", -1}, {"EQUIVALENT", -1}, {"EQUIDISTAN", -1}},
    {
        {"UTM", "m", "3", "0", "0"},
        {"Goode_Homolosine", "", "0", "3", "x"},
    },
};

class UnitatsSR : public CatalegProva {};

} // namespace

TEST_F(UnitatsSR, UnitsOfTheSystemThenOfItsProjectionThenUnknown)
{
    Escriu("M_Geodes.dbf", kGeodes);
    Escriu("M_Prj.dbf", kPrj);
    struct Cas {
        const char *id;
        const char *sistema;
        const char *projeccio; // null: none
    } casos[] = {
        {"UTM-31N-ETRS89", "m", "m"},
        {"utm-31n-etrs89", "m", "m"},   // identifiers compared ignoring case
        {"SENSE-UNITATS", "m", "m"},    // blank units: those of the projection
        {"PRJ-SENSE-UNITATS", "?", nullptr},
        {"PRJ-DESCONEGUDA", "?", nullptr},
        {"SENSE-PRJ", "?", nullptr},
        {"NO-EXISTEIX", "?", nullptr},
    };
    for (const Cas &c : casos) {
        char out[66];
        EXPECT_STREQ(DonaUnitatsSistemaReferencia(out, sizeof out, c.id, nullptr), c.sistema) << c.id;
        EXPECT_STREQ(DonaUnitatsSistemaReferenciaEstatic(c.id, nullptr), c.sistema) << c.id;
        // The projection call says "no units" with a null pointer instead of "?", so the pointer
        // has to be tested before it is read.
        const char *p = DonaUnitatsProjeccio(c.id);
        if (c.projeccio) {
            EXPECT_STREQ(p, c.projeccio) << c.id;
        }
        else EXPECT_EQ(p, nullptr) << c.id;
    }
    EXPECT_EQ(DonaUnitatsProjeccio(nullptr), nullptr);
    // The two static buffers are apart: one result of each holds at once.
    char *s = DonaUnitatsSistemaReferenciaEstatic("PRJ-DESCONEGUDA", nullptr);
    char *p = DonaUnitatsProjeccio("UTM-31N-ETRS89");
    // Had the second call written over the first one's buffer, s would read m here.
    EXPECT_STREQ(s, "?");
    EXPECT_STREQ(p, "m");
    // A small buffer keeps size - 1 characters.
    char dos[2];
    EXPECT_STREQ(DonaUnitatsSistemaReferencia(dos, sizeof dos, "UTM-31N-ETRS89", nullptr), "m");
    // Unknown systems and projections are answered without a message as long as the tables
    // themselves are there.
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(UnitatsSR, UnitsFromAVersion4RelWhenTheCatalogueLacksTheSystem)
{
    Escriu("M_Geodes.dbf", kGeodes);
    Escriu("M_Prj.dbf", kPrj);
    // Both REL files carry the same units and no catalogue row is called PROPI, so only the
    // version can explain km from one and "?" from the other.
    Escriu("capa.rel", "[VERSIO]\nVers=4\nSubVers=3\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nGeodes.UNITATS=km\n");
    Escriu("vella.rel", "[VERSIO]\nVers=3\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nGeodes.UNITATS=km\n");
    char out[66];
    EXPECT_STREQ(DonaUnitatsSistemaReferencia(out, sizeof out, "PROPI", Cami("capa.rel").c_str()), "km");
    EXPECT_STREQ(DonaUnitatsSistemaReferencia(out, sizeof out, "PROPI", Cami("vella.rel").c_str()), "?");
    // The master table answers first.
    EXPECT_STREQ(DonaUnitatsSistemaReferencia(out, sizeof out, "UTM-31N-ETRS89", Cami("capa.rel").c_str()), "m");
}

TEST_F(UnitatsSR, WithoutAnyGeodesTableTheUnitsAreEmptyAndReportedEachTime)
{
    // The second pass shows that the failure is reported again, not just the first time. The reset
    // empties the boxes, so a message left by the first pass cannot satisfy the second.
    for (int vegada = 0; vegada < 2; vegada++) {
        tvtest::ResetUser();
        // Starts non-empty so that the empty result proves the buffer was written. Empty means
        // there was no table to look in, whereas "?" means the table had no answer.
        char out[66] = "x";
        EXPECT_STREQ(DonaUnitatsSistemaReferencia(out, sizeof out, "UTM-31N-ETRS89", nullptr), "");
        bool ambdos = false;
        for (auto &b : tvtest::User().boxes)
            if (b.text.find("m_Geodes.dbf or u_Geodes.dbf") != std::string::npos) ambdos = true;
        EXPECT_TRUE(ambdos) << vegada;
    }
    // With a REL file the REL answers.
    Escriu("capa.rel", "[VERSIO]\nVers=4\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nGeodes.UNITATS=ft\n");
    char out[66];
    EXPECT_STREQ(DonaUnitatsSistemaReferencia(out, sizeof out, "X", Cami("capa.rel").c_str()), "ft");
}

TEST_F(UnitatsSR, PropertiesOfTheProjection)
{
    Escriu("M_Geodes.dbf", kGeodes);
    Escriu("M_Prj.dbf", kPrj);
    // The 3 and 0 values are those of the kPrj rows. 99 is the answer when there is no number to
    // give: bad text, a missing projection or system, property codes 0 and 4, or a null
    // identifier.
    struct Cas {
        const char *id;
        int propietat;
        int esperat;
    } casos[] = {
        {"UTM-31N-ETRS89", PROPIETAT_PRJ_CONFORME, 3},
        {"UTM-31N-ETRS89", PROPIETAT_PRJ_EQUIVALENT, 0},
        {"UTM-31N-ETRS89", PROPIETAT_PRJ_EQUIDISTANT, 0},
        {"PRJ-SENSE-UNITATS", PROPIETAT_PRJ_EQUIVALENT, 3},
        {"PRJ-SENSE-UNITATS", PROPIETAT_PRJ_EQUIDISTANT, 99}, // not a number
        {"PRJ-DESCONEGUDA", PROPIETAT_PRJ_CONFORME, 99},
        {"NO-EXISTEIX", PROPIETAT_PRJ_CONFORME, 99},
        {"UTM-31N-ETRS89", 0, 99},
        {"UTM-31N-ETRS89", 4, 99},
        {nullptr, PROPIETAT_PRJ_CONFORME, 99},
    };
    for (const Cas &c : casos)
        EXPECT_EQ(DonaPropietatProjeccio(c.id, c.propietat), c.esperat) << (c.id ? c.id : "null") << " " << c.propietat;
}

TEST_F(UnitatsSR, AnUnknownPropertyIsAnsweredWithoutOpeningTheCatalogue)
{
    // No table exists: opening the catalogue would report it.
    EXPECT_EQ(DonaPropietatProjeccio("UTM-31N-ETRS89", 4), 99);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_EQ(CatalegSR[CATALEG_SR_GEODES].Mestra.Cami, nullptr);
}

TEST_F(UnitatsSR, EllipsoidalMeasuresSettingIsReadOnce)
{
    // The parameter-file name is a global that outlives this test. Each strdup copy put there is
    // freed and this pointer put back at once, so that nothing later reads freed memory.
    char *anterior = NomFitxerParametres;
    std::string par = carpeta + "/Talvera.par";
    struct Cas {
        const char *contingut;
        int esperat;
    } casos[] = {
        {"[KVT]\nCampsAmbMesuresEllipsoidals=0\n", 0},
        {"[KVT]\nCampsAmbMesuresEllipsoidals=1\n", 1},
        {"[KVT]\n", 1}, // default
        {"[Altres]\nx=0\n", 1},
    };
    for (const Cas &c : casos) {
        tvtest::WriteFile(par, c.contingut);
        // The same path is rewritten for each case, so earlier contents have to be dropped before
        // the setting is read, or a case could get the previous text.
        OblidaFitxerINI(Cami("Talvera.par").c_str());
        NomFitxerParametres = strdup(Cami("Talvera.par").c_str());
        LlegeixCampsAmbMesuresEllipsoidals();
        EXPECT_EQ(DonaCampsAmbMesuresEllipsoidals(), c.esperat) << c.contingut;
        free(NomFitxerParametres);
        NomFitxerParametres = anterior;
    }
    // Once read, a changed file changes nothing.
    tvtest::WriteFile(par, "[KVT]\nCampsAmbMesuresEllipsoidals=0\n");
    OblidaFitxerINI(Cami("Talvera.par").c_str());
    NomFitxerParametres = strdup(Cami("Talvera.par").c_str());
    LlegeixCampsAmbMesuresEllipsoidals();
    tvtest::WriteFile(par, "[KVT]\nCampsAmbMesuresEllipsoidals=1\n");
    // With the contents dropped again, a fresh look at the file would give 1; the 0 below can only
    // be the value kept by the reading call.
    OblidaFitxerINI(Cami("Talvera.par").c_str());
    EXPECT_EQ(DonaCampsAmbMesuresEllipsoidals(), 0);
    EXPECT_EQ(DonaCampsAmbMesuresEllipsoidals(), 0);
    free(NomFitxerParametres);
    NomFitxerParametres = anterior;
    OblidaFitxerINI(Cami("Talvera.par").c_str());
    // The setting outlives the test, so a last reading from a file without the key puts back the
    // default 1 in place of the 0 left above.
    tvtest::WriteFile(par, "[KVT]\n");
    NomFitxerParametres = strdup(Cami("Talvera.par").c_str());
    LlegeixCampsAmbMesuresEllipsoidals();
    free(NomFitxerParametres);
    NomFitxerParametres = anterior;
}
