// The reference-system catalogue: finding and loading master and user tables, field lookups through the
// master table, the REL file and the user table, descriptions by language, "STB#" texts, prefix searches,
// and tables whose header promises more than the file holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cataleg_prova.h"
#include "general/ini.h"
#include "general/stb.h"

using namespace tvcat;

namespace {

const Taula kGeodesMestra = {
    {{"ID_GEODES", 40}, {"DESCGEODES", 60}, {"DESCGEOENG", 60}, {"ID_PRJ", 40}, {"UNITATS", 20}},
    {
        {"UTM-31N-ETRS89", "UTM 31N ETRS89 (cat)", "UTM 31N ETRS89 (eng)", "UTM", "m"},
        {"lat/long-WGS84", "Lat/long WGS84", "", "lat/long", ""},
        {"DOBLE", "primer", "first", "UTM", "m"},
        {"DOBLE", "segon", "second", "UTM", "m"},
        {"ESBORRAT", "esborrat", "deleted", "UTM", "m"},
    },
    {false, false, false, false, true},
};

const Taula kGeodesUsuari = {
    {{"ID_GEODES", 40}, {"DESCGEODES", 60}, {"UNITATS", 20}},
    {
        {"UTM-31N-ETRS89", "overridden", "km"},
        {"MEU", "STB#1073", "ft"},
        {"DOBLE", "tercer", "m"},
        {"DOBLE", "quart", "m"},
        {"DOBLE", "cinque", "m"},
    },
};

class CatalegSR : public CatalegProva {};

} // namespace

TEST_F(CatalegSR, MasterAndUserTablesLoadAndAnswer)
{
    Escriu("M_Geodes.dbf", kGeodesMestra);
    EXPECT_EQ(ObreTaulesCatalegSR(CATALEG_SR_GEODES), 2); // no user table yet
    EXPECT_EQ(TaulaCatalegSRDisponible(CATALEG_SR_GEODES, TAULA_CATALEG_SR_MESTRA), 0);
    EXPECT_TRUE(tvtest::User().boxes.empty()); // the user table is looked for silently
    Escriu("U_Geodes.dbf", kGeodesUsuari);
    EXPECT_EQ(ObreTaulesCatalegSR(CATALEG_SR_GEODES), 0);
    EXPECT_EQ(TaulaCatalegSRDisponible(CATALEG_SR_GEODES, TAULA_CATALEG_SR_MESTRA), 1);
    EXPECT_EQ(TaulaCatalegSRDisponible(CATALEG_SR_GEODES, TAULA_CATALEG_SR_USUARI), 1);
    EXPECT_EQ(DonaNRegistresCatalegSR(CATALEG_SR_GEODES, TAULA_CATALEG_SR_MESTRA), 5u);
    EXPECT_EQ(DonaNRegistresCatalegSR(CATALEG_SR_GEODES, TAULA_CATALEG_SR_USUARI), 5u);

    struct Cas {
        const char *camp, *clau;
        int ocurrencia;
        uint32_t flags;
        const char *esperat;
    } casos[] = {
        {"UNITATS", "UTM-31N-ETRS89", -1, 3, "m"},             // the master table wins over the user one
        {"UNITATS", "UTM-31N-ETRS89", -1, 2, "km"},            // only the user table asked
        {"UNITATS", "MEU", -1, 3, "ft"},                       // only in the user table
        {"UNITATS", "MEU", -1, 1, "<none>"},
        {"UNITATS", "utm-31n-etrs89", -1, 3, "<none>"},        // case counts without 0x40
        {"UNITATS", "utm-31n-etrs89  ", -1, 0x41, "m"},        // 0x40: case and trailing blanks ignored
        {"DESCGEODES", "DOBLE", -1, 3, "<none>"},              // duplicates stop the search
        {"DESCGEODES", "DOBLE", 1, 3, "segon"},
        {"DESCGEODES", "DOBLE", 2, 3, "<none>"},               // past the master's matches: not the user's
        {"DESCGEODES", "DOBLE", 2, 2, "cinque"},
        {"DESCGEODES", "ESBORRAT", -1, 1, "esborrat"},         // deleted records still match
        {"NO_HI_ES", "UTM-31N-ETRS89", -1, 3, "<none>"},       // a field the table lacks
        {"UNITATS", "UTM-31N-ETRS89", -1, 0, "<none>"},        // no source asked
        {"DESCGEODES", "lat/long-WGS84", -1, 1, "Lat/long WGS84"},
        {"UNITATS", "lat/long-WGS84", -1, 1, ""},              // found, blank
        {"UNITATS", "UTM", -1, 1, "<none>"},                   // a key is never a prefix
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        EXPECT_EQ(Valor(c.camp, c.clau, c.ocurrencia, CATALEG_SR_GEODES, nullptr, nullptr, c.flags), c.esperat)
            << c.camp << " " << c.clau << " " << c.ocurrencia << " " << c.flags;
    }
    // Only the unique lookup of a duplicated key complains, naming the key and the master table.
    tvtest::ResetUser();
    Valor("DESCGEODES", "DOBLE", -1, CATALEG_SR_GEODES, nullptr, nullptr, 3);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("'DOBLE'"), std::string::npos);
    EXPECT_NE(tvtest::User().boxes[0].text.find("M_Geodes.dbf"), std::string::npos);
}
