// Reference systems of shapefiles' .prj files: files written by GDAL for EPSG codes (tests/fixtures/prj,
// each made by ogr2ogr -a_srs CODE) recognised as the system the catalogue gives for the same code, and
// hand-made texts for the forms GDAL does not write (authorities, split lines, parameters).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ajuts_vector.h"
#include "testenv.h"
#include "vector/prjshp.h"
#include "refsys/ids_sr.h"

namespace {

class PrjShp : public vectest::Carpeta {
  protected:
    PrjShp() : Carpeta("prjshp") {}
    tvtest::ResWorkFolder res_;
    // Writes the text as a .prj in the test's folder; its path as the library takes it.
    std::string Prj(const std::string &text, const char *nom = "capa.prj")
    {
        tvtest::WriteFile(dir + "/" + nom, text);
        return tvtest::W(dir + "/" + nom);
    }
    static std::string Reconeix(const std::string &prj, int *resultat)
    {
        char id[80] = "previous";
        *resultat = ReconeixSistemaReferenciaPrj(prj.c_str(), id);
        return id;
    }
};

const char kUtm31[] =
    "PROJCS[\"ETRS_1989_UTM_Zone_31N\",GEOGCS[\"GCS_ETRS_1989\",DATUM[\"D_ETRS_1989\",SPHEROID[\"GRS_1980\","
    "6378137.0,298.257222101]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],PROJECTION["
    "\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\",0.0],PARAMETER["
    "\"Central_Meridian\",3.0],PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT["
    "\"Meter\",1.0]]";

} // namespace

// Each file as GDAL writes it (one line, no authority), the identifier expected, and the EPSG code whose
// catalogue system it must be (0: a code the recogniser gives up on).
TEST_F(PrjShp, FilesWrittenByGdalGiveTheCatalogueSystemOfTheirCode)
{
    struct Cas {
        const char *fitxer;
        int resultat;
        const char *id;
        bool com_el_cataleg; // the catalogue's system for the same EPSG code
    } casos[] = {
        {"EPSG_25828", 0, "UTM-28N-ETRS89", true},
        {"EPSG_25829", 0, "UTM-29N-ETRS89", true},
        {"EPSG_25830", 0, "UTM-30N-ETRS89", true},
        {"EPSG_25831", 0, "UTM-31N-ETRS89", true},
        {"EPSG_25832", 0, "UTM-32N-ETRS89", true},
        {"EPSG_23029", 0, "UTM-29N-ED50", true},
        {"EPSG_23030", 0, "UTM-30N-ED50", true},
        {"EPSG_23031", 0, "UTM-31N-ED50", true},
        {"EPSG_23032", 0, "UTM-32N-ED50", true},
        {"EPSG_32628", 0, "UTM-28N-WGS84", true},
        {"EPSG_32629", 0, "UTM-29N-WGS84", true},
        {"EPSG_32631", 0, "UTM-31N-WGS84", true},
        {"EPSG_32633", 0, "UTM-33N-WGS84", true},
        {"EPSG_32723", 0, "UTM-23S-WGS84", true},
        {"EPSG_3042", 0, "UTM-30N-ETRS89", true}, // ETRS-TM30: UTM zone 30N by another name
        {"EPSG_3043", 0, "UTM-31N-ETRS89", true},
        {"EPSG_4326", 0, "lat/long-WGS84", true},
        {"EPSG_4258", 0, "lat/long-ETRS89", true},
        {"EPSG_4230", 0, "lat/long-ED50", true},
        {"EPSG_3035", 0, "LAEA_Europe-ETRS89", true},
        {"EPSG_3034", 0, "LCC_Europe-ETRS89", true},
        {"EPSG_3763", 0, "Portugal_TM06-ETRS89", true},
        {"EPSG_3395", 0, "World_Mercator-WGS84", true},
        {"EPSG_4937", 0, "lat/long-ETRS89", false},                     // 3D: the catalogue has the 2D system
        {"EPSG_2100", 0, "TransverseMercator-Greece-GGRS87", false},    // a code the catalogue lacks
        {"EPSG_26918", 1, "", false}, // NAD83: no datum the recogniser knows
        {"EPSG_4269", 1, "", false},
        {"EPSG_27563", 1, "", false},
        {"EPSG_2062", 1, "", false},
        {"ESRI_54012", 2, "", false}, // Eckert IV
    };
    for (const Cas &c : casos) {
        int r = -1;
        const std::string id = Reconeix(tvtest::W(tvtest::Fixture(std::string("prj/") + c.fitxer + ".prj")), &r);
        EXPECT_EQ(r, c.resultat) << c.fitxer;
        EXPECT_EQ(id, c.id) << c.fitxer;
        if (c.com_el_cataleg) {
            char oficial[80];
            snprintf(oficial, sizeof oficial, "EPSG:%s", strchr(c.fitxer, '_') + 1);
            ASSERT_EQ(ConverteixAIdGeodes(oficial, sizeof oficial, nullptr, 0), 1) << c.fitxer;
            EXPECT_EQ(id, oficial) << c.fitxer;
        }
    }
    EXPECT_EQ(Caixes(), "");
}

TEST_F(PrjShp, TextsWithoutGdalForm)
{
    const std::string utm31_ed50 = std::string(kUtm31).replace(std::string(kUtm31).find("D_ETRS_1989"), 11,
                                                                "D_European_1950");
    std::string utm32_ed50 = utm31_ed50;
    utm32_ed50.replace(utm32_ed50.find("Zone_31N"), 8, "Zone_32N");
    const std::string portugal =
        "PROJCS[\"x\",GEOGCS[\"g\",DATUM[\"D_ETRS_1989\",SPHEROID[\"GRS_1980\",6378137,298.257222101]]],"
        "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"Central_Meridian\", -8.13310833333333 ],"
        "PARAMETER[\"Latitude_Of_Origin\",39.6682583333333]]";
    std::string portugal_ed50 = portugal;
    portugal_ed50.replace(portugal_ed50.find("D_ETRS_1989"), 11, "D_European_1950");
    struct Cas {
        std::string text;
        int resultat;
        const char *id;
    } casos[] = {
        // The last EPSG authority is the system's own (the datum's comes first).
        {"PROJCS[\"ETRS89 / UTM zone 31N\",GEOGCS[\"ETRS89\",DATUM[\"European_Terrestrial_Reference_System_1989\","
         "AUTHORITY[\"EPSG\",\"6258\"]],AUTHORITY[\"EPSG\",\"4258\"]],AUTHORITY[\"EPSG\",\"25831\"]]",
         0, "UTM-31N-ETRS89"},
        {"PROJCS[\"x\",AUTHORITY[\"EPSG\",\"999999\"]]", 1, ""}, // a code the catalogue does not know
        {kUtm31, 0, "UTM-31N-ETRS89"},
        {utm31_ed50, 0, "UTM-31N-ED50"},
        {utm32_ed50, 0, "UTM-32N-ED50"},
        {"GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]]]", 0,
         "lat/long-WGS84"},
        // Split between the key and the zone, and between two parts of the datum clause.
        {"PROJCS[\"ETRS_1989_UTM_Zone_\n31N\",GEOGCS[\"GCS_ETRS_1989\",DATUM[\"D_ETRS_1989\"]],PROJECTION[\"Tr"
         "ansverse_Mercator\"],PARAMETER[\"False_Northing\",0.0],PARAMETER[\"Central_Meridian\",3.0]]\n",
         0, "UTM-31N-ETRS89"},
        {"GEOGCS[\"GCS_North_American_1983\",DATUM[\"D_North_American_1983\"]]", 1, ""},
        {"PROJCS[\"World_Eckert_IV\",PROJECTION[\"Eckert_IV\"]]", 2, ""},
        {portugal, 0, "Portugal_TM06-ETRS89"},
        {portugal_ed50, 0, "TRANSVERSA_MERCATOR-ED50"},
        // A zone named by "TM" whose hemisphere comes from the false northing.
        {"PROJCS[\"ETRS_1989_ETRS-TM31\",GEOGCS[\"g\",DATUM[\"D_ETRS_1989\"]],PROJECTION[\"Transverse_Mercator\"],"
         "PARAMETER[\"False_Northing\",10000000.0]]",
         0, "UTM-31S-ETRS89"},
        // ...and one whose false northing tells no hemisphere names no system.
        {"PROJCS[\"ETRS_1989_ETRS-TM31\",GEOGCS[\"g\",DATUM[\"D_ETRS_1989\"]],PROJECTION[\"Transverse_Mercator\"],"
         "PARAMETER[\"False_Northing\",5.0]]",
         1, ""},
        {"", 1, ""},
    };
    for (const Cas &c : casos) {
        int r = -1;
        EXPECT_EQ(Reconeix(Prj(c.text), &r), c.id) << c.text;
        EXPECT_EQ(r, c.resultat) << c.text;
    }
    EXPECT_EQ(Caixes(), "");
}

TEST_F(PrjShp, MissingFileLeavesTheIdentifierAndShapefileNamesFindTheirPrj)
{
    int r = -1;
    EXPECT_EQ(Reconeix(tvtest::W(dir + "/cap.prj"), &r), "previous");
    EXPECT_EQ(r, 1);
    char id[80] = "previous";
    DonaSistemaReferenciaShp(tvtest::W(dir + "/capa.shp").c_str(), id);
    EXPECT_STREQ(id, "previous"); // no .prj
    Prj(kUtm31);
    DonaSistemaReferenciaShp(tvtest::W(dir + "/capa.dbf").c_str(), id);
    EXPECT_STREQ(id, "UTM-31N-ETRS89");
    Prj("GEOGCS[\"GCS_North_American_1983\",DATUM[\"D_North_American_1983\"]]");
    DonaSistemaReferenciaShp(tvtest::W(dir + "/capa.shp").c_str(), id);
    EXPECT_STREQ(id, ""); // unrecognised
    strcpy(id, "kept");
    DonaSistemaReferenciaShp("  ", id);
    EXPECT_STREQ(id, "kept");
    EXPECT_EQ(Caixes(), "");
}

TEST_F(PrjShp, ParameterValues)
{
    char v[32];
    struct Cas {
        const char *wkt, *nom;
        int trobat;
        const char *valor;
    } casos[] = {
        {"PARAMETER[\"Central_Meridian\", 3.0]", "Central_Meridian", 1, "3.0"},
        {"PARAMETER[\"central_meridian\",\t-8.5 \t]]", "Central_Meridian", 1, "-8.5"},
        {"PARAMETER[\"Central_Meridian\",3.0", "Central_Meridian", 0, ""}, // no closing bracket
        {"PARAMETER[\"Scale_Factor\",1]", "Central_Meridian", 0, ""},
    };
    for (const Cas &c : casos) {
        strcpy(v, "x");
        EXPECT_EQ(ValorParametreWKT(c.wkt, c.nom, v, sizeof v), c.trobat) << c.wkt;
        EXPECT_STREQ(v, c.valor) << c.wkt;
    }
    // In a file, a clause split over two lines is found in the lines joined.
    const std::string prj = Prj("PROJCS[\"x\",PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"Central_M\n"
                                "eridian\",3.0]]\n\nPARAMETER[\"Scale_Factor\",1]\n");
    EXPECT_EQ(LlegeixParametrePrj(prj.c_str(), "Central_Meridian", v, sizeof v), 1);
    EXPECT_STREQ(v, "3.0");
    EXPECT_EQ(LlegeixParametrePrj(prj.c_str(), "Scale_Factor", v, sizeof v), 0); // after an empty line
    EXPECT_EQ(Caixes(), "");
    EXPECT_EQ(LlegeixParametrePrj(tvtest::W(dir + "/no.prj").c_str(), "Scale_Factor", v, sizeof v), 0);
    EXPECT_NE(Caixes().find("no.prj"), std::string::npos) << Caixes();
}

TEST_F(PrjShp, UtmZones)
{
    struct Cas {
        const char *linia, *seguent;
        int n;
        const char *clau;
        int trobat;
        const char *zona;
    } casos[] = {
        {"PROJCS[\"UTM_Zone_31N\"", "", 3, "UTM_Zone_", 1, "31N"},
        {"PROJCS[\"UTM_Zone_3xN\"", "", 3, "UTM_Zone_", 0, ""},
        {"PROJCS[\"UTM_Zone_31Q\"", "", 3, "UTM_Zone_", 0, ""},
        {"UTM_Zone_31", "s rest", 3, "UTM_Zone_", 1, "31s"},
        {"UTM_Zone_3", "1N", 3, "UTM_Zone_", 1, "31N"},
        {"UTM_Zone_3", "1", 3, "UTM_Zone_", 0, ""},
        {"UTM_Zone_", "30S,", 3, "UTM_Zone_", 1, "30S"},
        {"utm zone 29n\",", "", 3, "UTM Zone ", 1, "29n"},
        // Exactly the zone's characters end the line: the hemisphere is the next line's first character.
        {"UTM_Zone_31N", "S", 3, "UTM_Zone_", 1, "31S"},
        {"WGS_1984_ETRS-TM30\"", "", 2, "TM", 1, "30"},
        {"no key here", "UTM_Zone_31N", 3, "UTM_Zone_", 0, ""},
        {"UTM_Zone_31N", "", 4, "UTM_Zone_", 0, ""},
    };
    for (const Cas &c : casos) {
        char z[8] = "";
        EXPECT_EQ(DonaZonaUTMPrj(c.linia, c.seguent, c.n, c.clau, z), c.trobat) << c.linia;
        if (c.trobat) {
            EXPECT_STREQ(z, c.zona) << c.linia;
        }
    }
}
