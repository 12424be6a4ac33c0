// A small complete catalogue for the tests of records and identifiers: systems on ETRS89, ED50 (a
// similarity and a translation) and WGS84, a sphere, an alternative ellipsoid, a system without
// projection, an output-only one; their projections, parameters and instances; official identifiers and
// thesaurus keywords. Values are those EPSG publishes for the same objects.
#pragma once

#include <string>

#include "cataleg_prova.h"

namespace tvcrea {

using tvcat::Taula;

// GRS80 and WGS84 share the semi-axis and differ only from the sixth decimal of the reciprocal
// flattening (298.257222 against 298.257223), so a mix-up between them shows there alone. The
// sphere leaves the flattening blank; SENSE-A has one but no semi-axis.
inline const Taula kEllip = {
    {{"ID_ELLIP", 30}, {"DESC_ELLIP", 40}, {"DESC_ELENG", 40}, {"SMAJORAXIS", 20}, {"RECFLATT", 20}, {"SRC", 20}},
    {
        {"GRS80", "GRS 1980", "GRS 1980", "6378137.0", "298.257222101", "EPSG:7019"},
        {"WGS84", "WGS 84", "WGS 84", "6378137.0", "298.257223563", "EPSG:7030"},
        {"Internacional 1924", "Internacional 1924", "International 1924", "6378388.0", "297", "EPSG:7022"},
        {"Esfera", "Esfera", "Sphere", "6371000", "", ""},
        {"SENSE-A", "Sense semieix", "No axis", "", "300", ""},
    },
};

// Joins a datum group to its ellipsoid: kParDtm rows point here by ID_GRUP, and ID_ELLIP has to
// match a kEllip identifier. SENSEA is there to lead to the ellipsoid without semi-axis.
inline const Taula kDatum = {
    {{"ID_GRUP", 30}, {"DESC_DATUM", 50}, {"DESC_DAENG", 50}, {"ID_ELLIP", 30}},
    {
        {"ETRS89", "ETRS89", "European Terrestrial Reference System 1989", "GRS80"},
        {"WGS84", "WGS84", "World Geodetic System 1984", "WGS84"},
        {"ED50", "ED50", "European Datum 1950", "Internacional 1924"},
        {"SENSEA", "Sense semieix", "No axis", "SENSE-A"},
    },
};

// ED50-ICC and ED50-T belong to one group, so the group alone does not tell which shift applies.
// ED50-ICC fills both directions, the reverse being the direct set with its signs changed
// (-116.641 and 116.641), and has an x in place of its third sigma. ED50-T leaves rotations and
// scale blank instead of zero. Rows may stop early: the first two and D-SENSEA give no reverse
// set.
inline const Taula kParDtm = {
    {{"ID_DATUM", 30}, {"ID_GRUP", 30}, {"LLOCS", 30}, {"LLOCSENG", 30}, {"DELTA_X", 16}, {"DELTA_Y", 16},
     {"DELTA_Z", 16}, {"OMEGA", 16}, {"FI", 16}, {"KAPPA", 16}, {"ESCALAT", 16}, {"S_DELTA_X", 10},
     {"S_DELTA_Y", 10}, {"S_DELTA_Z", 10}, {"R_DELTA_X", 16}, {"R_DELTA_Y", 16}, {"R_DELTA_Z", 16}, {"R_OMEGA", 16},
     {"R_FI", 16}, {"R_KAPPA", 16}, {"R_ESCALAT", 16}, {"N_SAT", -4}, {"SRC", 20}},
    {
        {"WGS 1984", "WGS84", "Món", "World", "0", "0", "0", "0", "0", "0", "0"},
        {"ETRS89", "ETRS89", "Europa", "Europe", "0", "0", "0", "0", "0", "0", "0"},
        // ED50 to ETRS89 in Catalonia, coordinate frame (EPSG:5166 style), with its reverse and sigmas.
        {"ED50-ICC", "ED50", "Catalunya", "Catalonia", "-116.641", "-56.931", "-110.559", "0.893", "0.921",
         "-0.917", "-3.52", "0.1", "0.2", "x", "116.641", "56.931", "110.559", "-0.893", "-0.921", "0.917", "3.52",
         "7", "EPSG:5166"},
        // ED50 to WGS 84 (1), EPSG:1133: translations only.
        {"ED50-T", "ED50", "Europa", "Europe", "-87", "-98", "-121", "", "", "", "", "", "", "", "87", "98", "121"},
        {"D-SENSEA", "SENSEA", "", "", "1", "2", "3"},
    },
};

// The two logical columns mix T, F and a lower-case y, so reading them is tried with each form.
// UTM has F under ESFERICA, yet the system ALT-ELL pairs it with the sphere.
inline const Taula kPrj = {
    {{"ID_PRJ", 40}, {"DESC_PRJ", 40}, {"DESC_PRENG", 40}, {"UNITATS", 10}, {"CONFORME", -1}, {"EQUIVALENT", -1},
     {"EQUIDISTAN", -1}, {"ESFERICA", 1}, {"ELLIPSDAL", 1}},
    {
        {"UTM", "UTM", "Universal Transverse Mercator", "m", "3", "0", "1", "F", "T"},
        {"Transverse_Mercator", "Transversa de Mercator", "Transverse Mercator", "m", "3", "0", "0", "T", "T"},
        {"lat/long", "Geogràfiques", "Geographic", "deg", "0", "0", "2", "T", "T"},
        {"Lambert_Conformal_Conic", "Cònica conforme de Lambert", "Lambert Conformal Conic", "m", "3", "0", "0",
         "y", "T"},
    },
};

// One row per parameter, with a default for what a kValPrj section does not give: [UTM:30N] has no
// c_tissot, which leaves 0.9996. The default of Lambert's fals_est is a word, not a number, but
// the AND section supplies 500000; the fi_2 of that section has no row here.
inline const Taula kParPrj = {
    {{"ID_PRJ", 40}, {"ID_PARPRJ", 20}, {"DESCPARPRJ", 40}, {"DESCPARENG", 40}, {"VALOR_DEF", 12}, {"UNITATS", 8},
     {"N_ISO19115", 40}},
    {
        {"UTM", "c_tissot", "Factor d'escala", "Scale factor", "0.9996", "", "scaleFactorAtCentralMeridian"},
        {"UTM", "zone", "Fus", "Zone", "31", "", "zone"},
        {"UTM", "hemisphere", "Hemisferi", "Hemisphere", "N", "", "hemisphere"},
        {"Transverse_Mercator", "lambda_0", "Meridià central", "Central meridian", "0", "deg",
         "longitudeOfCentralMeridian"},
        {"Transverse_Mercator", "fi_0", "Latitud d'origen", "Latitude of origin", "0", "deg",
         "latitudeOfProjectionOrigin"},
        {"Transverse_Mercator", "c_tissot", "Factor d'escala", "Scale factor", "1", "", "scaleFactorAtCentralMeridian"},
        {"Transverse_Mercator", "fals_est", "Fals est", "False easting", "0", "m", "falseEasting"},
        {"Transverse_Mercator", "fals_nord", "Fals nord", "False northing", "0", "m", "falseNorthing"},
        {"Lambert_Conformal_Conic", "lambda_0", "Meridià central", "Central meridian", "0", "deg", ""},
        {"Lambert_Conformal_Conic", "fi_0", "Latitud d'origen", "Latitude of origin", "0", "deg", ""},
        {"Lambert_Conformal_Conic", "fi_1", "Paral·lel 1", "Parallel 1", "33", "deg", ""},
        {"Lambert_Conformal_Conic", "k_0", "Factor", "Factor", "1", "", ""},
        {"Lambert_Conformal_Conic", "fals_est", "Fals est", "False easting", "nombre", "m", ""},
        {"Lambert_Conformal_Conic", "fals_nord", "Fals nord", "False northing", "0", "m", ""},
    },
};

// A section is named by the projection and the ID_VALPRJ of kGeodes: UTM with 31N leads to
// [UTM:31N]. UTM zones run from 1 to 60 with their central meridian at zone * 6 - 183, so 31 gives
// 3 degrees, while the 0 of ZONA0 would give -183, outside the range of longitudes.
inline const char kValPrj[] = "[UTM:31N]\r\ndescriptor=Fus 31 Nord\r\nSRC=EPSG\r\nzone=31\r\nhemisphere=N\r\n"
                              "[UTM:31S]\r\ndescriptor=STB#1629\r\nzone=31\r\nhemisphere=S\r\n"
                              "[UTM:30N]\r\nzone=30\r\nhemisphere=N\r\n"
                              "[UTM:ZONA0]\r\nzone=0\r\n"
                              "[Lambert_Conformal_Conic:AND]\r\nlambda_0=1.5\r\nfi_0=42.5\r\nfi_1=42.5\r\nfi_2=42.5\r\n"
                              "fals_est=500000\r\nfals_nord=0\r\n";

// These rows tie the other tables together: UTM-31N-ED50 takes UTM from kPrj, [UTM:31N] from
// kValPrj and ED50-ICC from kParDtm, which leads to ED50 and Internacional 1924. Blank units in
// UTM-30N-ETRS89 leave those of UTM, while UTM-31N-KM sets km against the projection's m. Bonne
// has no row in kPrj, utm-minuscula names UTM in lower case, and ALT-ELL names an ellipsoid other
// than its datum's. An identifier renamed here has to be renamed in kIdOfic and kGeoKW too.
inline const Taula kGeodes = {
    {{"ID_GEODES", 40}, {"ID_GEOGRUP", 20}, {"DESCGEODES", 50}, {"DESCGEOENG", 50}, {"ID_PRJ", 40},
     {"ID_VALPRJ", 20}, {"UNITATS", 10}, {"ID_DATUM", 30}, {"ID_ELL_ALT", 30}, {"NOMESORTID", 1}},
    {
        {"UTM-31N-ETRS89", "ETRS89-31N", "UTM 31N ETRS89", "UTM zone 31 North, ETRS89", "UTM", "31N", "m", "ETRS89"},
        {"UTM-31N-ED50", "ED50-31N", "UTM 31N ED50", "UTM zone 31 North, ED50", "UTM", "31N", "m", "ED50-ICC"},
        {"UTM-31N-ED50-T", "ED50-31N", "UTM 31N ED50 (T)", "", "UTM", "31N", "m", "ED50-T"},
        {"UTM-31S-ED50-T", "", "UTM 31S ED50", "", "UTM", "31S", "m", "ED50-T"},
        {"UTM-30N-ETRS89", "ETRS89-30N", "UTM 30N ETRS89", "", "UTM", "30N", "", "ETRS89"},
        {"UTM-31N-KM", "", "UTM 31N en km", "", "UTM", "31N", "km", "ETRS89"},
        {"UTM-ZONA0", "", "Fus 0", "", "UTM", "ZONA0", "m", "ETRS89"},
        {"utm-minuscula", "", "utm", "", "utm", "31N", "m", "ETRS89"},
        {"lat/long-WGS84", "WGS84", "Geogràfiques WGS84", "Geographic WGS84", "lat/long", "", "deg", "WGS 1984"},
        {"SENSE-PRJ", "", "Sense projecció", "", "", "", "m", "ETRS89"},
        {"PRJ-DESCONEGUDA", "", "Projecció desconeguda", "", "Bonne", "", "m", "ETRS89"},
        {"ALT-ELL", "", "El·lipsoide alternatiu", "", "UTM", "31N", "m", "ED50-T", "Esfera"},
        {"SENSE-A", "", "Sense semieix", "", "UTM", "31N", "m", "D-SENSEA"},
        {"LCC-AND", "", "Cònica", "", "Lambert_Conformal_Conic", "AND", "m", "ETRS89"},
        {"NOMES-SORTIDA", "", "Només sortida", "Output only", "UTM", "31N", "m", "ETRS89", "", "S"},
    },
};

// A system may have several identifiers, and the code 23031 is given to two systems: as EPSG:23031
// to UTM-31N-ED50 and as a URN to UTM-31N-ED50-T, so the form of the text matters in a lookup.
inline const Taula kIdOfic = {
    {{"PSIDGEODES", 60}, {"ID_GEODES", 40}, {"NOTA_CAT", 30}, {"NOTA_ENG", 30}},
    {
        {"EPSG:25831", "UTM-31N-ETRS89", "", ""},
        {"http://www.opengis.net/def/crs/EPSG/0/3043", "UTM-31N-ETRS89", "TM", "TM code"},
        {"EPSG:23031", "UTM-31N-ED50", "Antic", "Old code"},
        {"urn:ogc:def:crs:EPSG::23031", "UTM-31N-ED50-T", "", ""},
        {"EPSG:25830", "UTM-30N-ETRS89", "", ""},
        {"EPSG:4326", "lat/long-WGS84", "", ""},
        {"CRS:84", "lat/long-WGS84", "", ""},
        {"EPSG:99999", "NOMES-SORTIDA", "", ""},
    },
};

// UTM-31N-ETRS89 gathers the awkward cases: 5 twice, 99 which neither thesaurus table has, and a
// blank number.
inline const Taula kGeoKW = {
    {{"ID_GEODES", 40}, {"ID_KEYWORD", -10}},
    {
        {"UTM-31N-ETRS89", "5"},
        {"UTM-31N-ETRS89", "1000002"},
        {"UTM-31N-ETRS89", "5"},
        {"UTM-31N-ETRS89", "99"},
        {"UTM-31N-ETRS89", ""},
        {"lat/long-WGS84", "1"},
    },
};

// The thesaurus: numbers right-aligned and in order.
inline const Taula kMKW = {
    {{"ID", -8}, {"KEYWORD_CA", 30}, {"KEYWORD_ES", 30}, {"KEYWORD_US", 30}, {"ORIGEN", -2}, {"CONCEPTURL", 60}},
    {
        {"1", "geogràfiques", "geográficas", "geographic", "1", "http://example.org/kw/1"},
        {"3", "mapa", "mapa", "map", "1", ""},
        {"5", "projecció", "proyección", "projection", "2", "http://example.org/kw/5"},
        {"7", "datum", "datum", "datum", "1", ""},
        {"1000002", "no", "no", "not here", "1", ""},
    },
};

// 1000002 also stands in kMKW, as "not here" against "zone" in this table, so the word obtained
// tells which of the two was searched.
inline const Taula kUKW = {
    {{"ID", -8}, {"KEYWORD_CA", 30}, {"KEYWORD_ES", 30}, {"KEYWORD_US", 30}, {"ORIGEN", -2}, {"CONCEPTURL", 60}},
    {
        {"1000001", "meu", "mío", "mine", "3", ""},
        {"1000002", "fus", "huso", "zone", "3", "http://example.org/u/2"},
    },
};

// Writes the whole master catalogue into the test's folder.
class Cataleg : public tvcat::CatalegProva {
  protected:
    // The class does not call this itself, so a test has to do so before looking anything up. The
    // set is written whole because its rows refer to one another: without M_Datum.dbf, say, no
    // kParDtm row would lead to an ellipsoid.
    void EscriuCataleg()
    {
        Escriu("M_Ellip.dbf", kEllip);
        Escriu("M_Datum.dbf", kDatum);
        Escriu("M_ParDtm.dbf", kParDtm);
        Escriu("M_Prj.dbf", kPrj);
        Escriu("M_ParPrj.dbf", kParPrj);
        Escriu("M_ValPrj.ini", std::string(kValPrj));
        Escriu("M_Geodes.dbf", kGeodes);
        Escriu("M_IdOfic.dbf", kIdOfic);
        Escriu("M_Geo_KW.dbf", kGeoKW);
        Escriu("m_kw.dbf", kMKW);
        Escriu("u_kw.dbf", kUKW);
    }
    // Texts of the boxes shown since the last call.
    std::vector<std::string> Caixes()
    {
        std::vector<std::string> v;
        for (const auto &b : tvtest::User().boxes) v.push_back(b.text);
        // Emptying the list makes the next call return only later boxes; the texts are copied
        // first because clearing destroys them.
        tvtest::User().boxes.clear();
        return v;
    }
};

} // namespace tvcrea
