// Map-service requests: URLs taken apart into their record, versions and axis orders, and requests built
// again, parameter by parameter, within their buffers.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cgi/qxs_qxn.h"
#include "testenv.h"

namespace {

// Checks both directions of the service requests: an address parsed into a PETICIO_SERVEI, and a
// record written out again as GetMap, GetFeatureInfo, GetTile or a tile address. The fixture
// serves the parsing tests, which share the record p and read the last message box to see why an
// address was refused. The construction tests mostly fill their own records by hand, and the last
// one parses and rebuilds to check the character encoding across both steps. A record that was
// parsed has to be released before it is used again.
class PeticioServei : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
    }
    void TearDown() override { AlliberaMembresPeticioServei(&p); }
    std::string DarreraCaixa() const
    {
        return tvtest::User().boxes.empty() ? std::string() : tvtest::User().boxes.back().text;
    }
    PETICIO_SERVEI p{};
};

TEST_F(PeticioServei, ParsesAWmsGetMap)
{
    // The address gives no VERSION and the record gets 1.1.1, although DonaVersioServeiURL falls
    // back to 1.3.0 for a WMS address without one.
    ASSERT_EQ(InterpretaPeticioServei("http://srv/wms?service=wms&request=GetMap&layers=a,b&styles=&srs=EPSG:23031&"
                                      "format=image/png&bbox=0,0,1,1&width=10&height=10&MAP=x",
                                      &p),
              0);
    EXPECT_EQ(p.tipus, SERVEI_WMS);
    EXPECT_EQ(p.versio_major, 1);
    EXPECT_EQ(p.versio_minor, 1);
    EXPECT_EQ(p.versio_tercer, '1');
    EXPECT_STREQ(p.crs, "EPSG:23031");
    EXPECT_STREQ(p.capes, "a,b");
    EXPECT_STREQ(p.estils, "");
    EXPECT_STREQ(p.format, "image/png");
    EXPECT_EQ(p.es_jpeg, 0);
    EXPECT_EQ(p.reservat1, -1);
    // Parameters that the record understands are taken out of the base address, here even bbox,
    // width and height; the unknown MAP=x stays, and every entry of adreca gets the same text.
    for (auto &a : p.adreca) EXPECT_STREQ(a, "http://srv/wms?MAP=x");
}

TEST_F(PeticioServei, VersionsDimensionsAndJpeg)
{
    ASSERT_EQ(InterpretaPeticioServei("http://s/w?request=map&layers=a&srs=EPSG:4326&format=image/JPEG", &p), 0);
    // The third version part is stored as a character, so '0' is subtracted before the parts are
    // joined: request=map without a version gives 1.0.0, that is 100.
    EXPECT_EQ(p.versio_major * 100 + p.versio_minor * 10 + (p.versio_tercer - '0'), 100);
    EXPECT_EQ(p.es_jpeg, 1);
    // The members are released before the record is zeroed, because zeroing first would lose the
    // pointers to them.
    AlliberaMembresPeticioServei(&p);
    p = {};
    ASSERT_EQ(InterpretaPeticioServei("http://s/w?request=GetMap&VERSION=1.3.0&layers=a&crs=EPSG:4326&format=image/png&"
                                      "TIME=2010&DIM_BAND=3&elevation=5",
                                      &p),
              0);
    EXPECT_EQ(p.versio_minor, 3);
    EXPECT_EQ(p.versio_tercer, '0');
    ASSERT_EQ(p.n_dimensions, 3u);
    // The dimensions keep the order of the address. DIM_ is removed from DIM_BAND, while TIME and
    // elevation need no prefix and keep their case.
    const char *esperat[3][2] = {{"TIME", "2010"}, {"BAND", "3"}, {"elevation", "5"}};
    for (int i = 0; i < 3; i++) {
        EXPECT_STREQ(p.dimensions[i].text1, esperat[i][0]);
        EXPECT_STREQ(p.dimensions[i].text2, esperat[i][1]);
    }
    // The builders write the dimensions from the list: the base address does not carry them a second time.
    EXPECT_STREQ(p.adreca[1], "http://s/w");
    // A name that only begins with TIME is no dimension: it stays in the base address as it was written.
    AlliberaMembresPeticioServei(&p);
    p = {};
    ASSERT_EQ(InterpretaPeticioServei("http://s/w?request=GetMap&VERSION=1.1.1&layers=a&srs=EPSG:4326&format=image/png&"
                                      "TIMEOUT=30",
                                      &p),
              0);
    EXPECT_EQ(p.n_dimensions, 0u);
    EXPECT_STREQ(p.adreca[1], "http://s/w?TIMEOUT=30");
}

TEST_F(PeticioServei, RefusesWhatItCannotServe)
{
    // Each address lacks or spoils one thing, so the message shows which check stopped it. GetMap
    // is refused under WMTS although it is valid for WMS, and a layer list of only %20 counts as
    // not indicated.
    const struct {
        const char *url, *missatge;
    } casos[] = {
        {"srv/wms?request=GetMap", "Online resource web server"},
        {"http://s/w?layers=a", "Parameter 'REQUEST' has not been indicated"},
        {"http://s/w?request=GetCapabilities&layers=a", "Parameter 'REQUEST' is incorrect."},
        {"http://s/w?service=WMTS&request=GetMap&layer=a", "Parameter 'REQUEST' is incorrect."},
        {"http://s/w?request=GetMap&layers=a&format=image/png", "Parameter 'CRS' has not been indicated"},
        {"http://s/w?request=GetMap&srs=EPSG:1&layers=%20&format=image/png", "Parameter 'LAYERS' has not been indicated"},
        {"http://s/w?request=GetMap&srs=EPSG:1&layers=a", "Parameter 'FORMAT' has not been indicated"},
        {"http://s/w?service=WMTS&request=GetTile&format=image/png", "Parameter 'LAYER' has not been indicated"},
        {"http://s/w?service=WMTS&request=GetTile&layer=a&format=image/png",
         "Parameter 'TILEMATRIXSET' has not been indicated"},
    };
    for (const auto &c : casos) {
        tvtest::ResetUser();
        // Each case has a fresh record, so nothing from the previous address can hide a missing
        // parameter; it is released even though the parse failed.
        PETICIO_SERVEI q{};
        EXPECT_EQ(InterpretaPeticioServei(c.url, &q), 1) << c.url;
        EXPECT_NE(DarreraCaixa().find(c.missatge), std::string::npos) << c.url << ": " << DarreraCaixa();
        // This picks the two GetTile cases: a refusal for a missing LAYER or TILEMATRIXSET must
        // leave no tile matrix set in the record.
        if (strstr(c.url, "WMTS") && !strstr(c.url, "GetMap")) {
            EXPECT_EQ(q.joc_matrius, nullptr) << c.url;
        }
        AlliberaMembresPeticioServei(&q);
    }
    EXPECT_EQ(InterpretaPeticioServei(nullptr, &p), 1);
}

TEST_F(PeticioServei, ValuesLongerThanTheirFieldsAreRefusedNotCut)
{
    const std::string crs(100, 'C');
    tvtest::ResetUser();
    EXPECT_EQ(InterpretaPeticioServei(("http://s/w?request=GetMap&layers=a&format=image/png&srs=" + crs).c_str(), &p), 1);
    EXPECT_NE(DarreraCaixa().find("Parameter 'CRS' is incorrect."), std::string::npos) << DarreraCaixa();
    AlliberaMembresPeticioServei(&p);
    p = {};
    // MAP has no field of its own: it stays in the base address, so its 300 characters overflow
    // that address and the message is about the online resource, not about a parameter.
    const std::string resta(300, 'x');
    tvtest::ResetUser();
    EXPECT_EQ(InterpretaPeticioServei(
                  ("http://s/w?request=GetMap&layers=a&format=image/png&srs=EPSG:1&MAP=" + resta).c_str(), &p),
              1);
    EXPECT_NE(DarreraCaixa().find("Online resource web server"), std::string::npos) << DarreraCaixa();
}

TEST_F(PeticioServei, ParsesAWmtsGetTile)
{
    // The WMTS names land in the same fields as the WMS ones, LAYER in capes and STYLE in estils.
    // TILEMATRIX, TILEROW and TILECOL leave the base address without becoming dimensions, so only
    // k=1 remains there.
    ASSERT_EQ(InterpretaPeticioServei("https://s/wmts?SERVICE=WMTS&REQUEST=GetTile&VERSION=1.0.0&LAYER=orto&STYLE=default&"
                                      "TILEMATRIXSET=GM&TILEMATRIX=5&TILEROW=3&TILECOL=4&FORMAT=image/jpeg&k=1",
                                      &p),
              0);
    EXPECT_EQ(p.tipus, SERVEI_WMTS);
    EXPECT_STREQ(p.capes, "orto");
    EXPECT_STREQ(p.estils, "default");
    ASSERT_NE(p.joc_matrius, nullptr);
    EXPECT_STREQ(p.joc_matrius->identificador, "GM");
    EXPECT_STREQ(p.adreca[2], "https://s/wmts?k=1");
    EXPECT_EQ(p.n_dimensions, 0u);
}

TEST(VersioServei, NormalisesWmsVersions)
{
    // The result n is how many version parts the address holds: 2 for "1.0", 0 when there is none.
    // For WMS the version is moved to one of the supported ones: 1.1.7 and 1.2.0 become 1.1.1, 1.4
    // and 3 become 1.3.0. A null service turns 0.9 into 1.0.0, and WMTS keeps 2.5.1 as it is.
    const struct {
        const char *url, *servei;
        int n;
        uint32_t a, b, c;
    } casos[] = {
        {"x?VERSION=1.1.7", "WMS", 3, 1, 1, 1}, {"x?WMTVER=1.0", "WMS", 2, 1, 0, 0},
        {"x?A=1", "WMS", 0, 1, 3, 0},          {"x?VERSION=2.5.1", "WMTS", 3, 2, 5, 1},
        {"x?version=0.9", nullptr, 2, 1, 0, 0}, {"x?VERSION=1.2.0", "WMS", 3, 1, 1, 1},
        {"x?VERSION=1.4", "WMS", 2, 1, 3, 0},  {"x?VERSION=3", "WMS", 1, 1, 3, 0},
        {"x?VERSION=1.1.0", "WMS", 3, 1, 1, 0}, {"x?A=1", "WMTS", 0, 1, 0, 0},
    };
    for (const auto &c : casos) {
        // The outputs start at 9, which no case expects, so a part left unwritten makes the
        // comparison fail.
        uint32_t a = 9, b = 9, t = 9;
        EXPECT_EQ(DonaVersioServeiURL(c.url, c.servei, &a, &b, &t), c.n) << c.url;
        EXPECT_EQ(a * 100 + b * 10 + t, c.a * 100 + c.b * 10 + c.c) << c.url;
    }
}

TEST(VersioServei, LatitudeFirstReferenceSystems)
{
    // The same EPSG:4326 changes with the version: inverted in WMS 1.3 and 3.0 but not in 1.1 or
    // 2.0, so the rule is not simply "1.3 or later". The code is recognised in brackets, in lower
    // case, in a URN with or without a version and in an address. CRS:84 and EPSG:25831 are never
    // inverted here.
    const struct {
        const char *servei, *crs;
        uint32_t major, minor;
        bool esperat;
    } casos[] = {
        {"WMS", "EPSG:4326", 1, 3, true},
        {"WMS", "EPSG:4326", 1, 1, false},
        {"WMS", "EPSG:4326", 2, 0, false},
        {"WMS", "EPSG:4326", 3, 0, true},
        {"wms", "[epsg:4258]", 1, 3, true},
        {"WMTS", "urn:ogc:def:crs:EPSG::4258", 1, 0, true},
        {"WMTS", "urn:ogc:def:crs:EPSG:6.3:3035", 1, 0, true},
        {"WMTS", "http://www.opengis.net/def/crs/EPSG/0/4230", 1, 0, true},
        {"WMS", "EPSG:25831", 1, 3, false},
        {"WMS", "CRS:84", 1, 3, false},
        {"WMTS", "urn:ogc:def:crs:EPSG::25831", 1, 0, false},
    };
    for (const auto &c : casos)
        EXPECT_EQ(EsCRSAmbEixosInvertits(c.servei, c.crs, c.major, c.minor, 0), c.esperat) << c.crs << " " << c.minor;
}

// Gives a record with one layer, no style, no dimensions and null pointers, so its users have
// nothing to release. The text of crs must fit its field, since strcpy does not check the length.
PETICIO_SERVEI RegistreWms(uint8_t major, uint8_t minor, char tercer, const char *crs)
{
    PETICIO_SERVEI r{};
    r.tipus = SERVEI_WMS;
    r.versio_major = major;
    r.versio_minor = minor;
    r.versio_tercer = tercer;
    strcpy(r.crs, crs);
    strcpy(r.capes, "L");
    strcpy(r.format, "image/png");
    return r;
}

TEST(ConstruccioPeticio, GetMapInEveryVersion)
{
    char out[1024];
    // The members go minimum x, maximum x, minimum y, maximum y, while BBOX wants both minimums
    // first: {1, 3, 2, 4} is written as 1,2,3,4.
    const ENVOLUPANT env{1, 3, 2, 4};
    PETICIO_SERVEI r = RegistreWms(1, 1, '1', "R");
    ASSERT_EQ(DonaPeticioGetMap(out, sizeof out, &r, &env, 10, 20, 0), 0);
    const std::string esperat = "VERSION=1.1.1&REQUEST=GetMap&SRS=R&SERVICE=WMS&LAYERS=L&FORMAT=image/png&STYLES=&"
                                "BBOX=1,2,3,4&WIDTH=10&HEIGHT=20&TRANSPARENT=TRUE";
    EXPECT_EQ(std::string(out), esperat);
    // One byte short of the whole request: refused, the parameters before the one that failed kept.
    EXPECT_EQ(DonaPeticioGetMap(out, esperat.size(), &r, &env, 10, 20, 0), 1);
    EXPECT_EQ(std::string(out), "VERSION=1.1.1&REQUEST=GetMap&SRS=R&SERVICE=WMS&LAYERS=L&FORMAT=image/png&STYLES=&"
                                "BBOX=1,2,3,4&WIDTH=10&HEIGHT=20&");
    // The one byte added to the length is for the terminator, so this is the smallest buffer that
    // works.
    ASSERT_EQ(DonaPeticioGetMap(out, esperat.size() + 1, &r, &env, 10, 20, 0), 0);
    // Version 1.3.0 writes CRS in place of SRS, and EPSG:4326 puts y before x, so the same
    // envelope becomes 2,1,4,3.
    PETICIO_SERVEI r13 = RegistreWms(1, 3, '0', "EPSG:4326");
    ASSERT_EQ(DonaPeticioGetMap(out, sizeof out, &r13, &env, 10, 20, 0), 0);
    EXPECT_NE(std::string(out).find("&CRS=EPSG:4326&"), std::string::npos) << out;
    EXPECT_NE(std::string(out).find("&BBOX=2,1,4,3&"), std::string::npos) << out;
    PETICIO_SERVEI r10 = RegistreWms(1, 0, '0', "R");
    // The casts only satisfy the field type: the texts are literals and must not be written
    // through or released. The records merely borrow dim, which has to outlive the calls that use
    // it.
    PARELL_TEXTOS dim{const_cast<char *>("BAND"), const_cast<char *>("3 4")};
    r10.n_dimensions = 1;
    r10.dimensions = &dim;
    ASSERT_EQ(DonaPeticioGetMap(out, sizeof out, &r10, nullptr, 10, 20, 0), 0);
    EXPECT_EQ(std::string(out).rfind("WMTVER=1.0.0&REQUEST=map&SRS=R&LAYERS=L", 0), 0u) << out;
    // In version 1.0.0 a dimension held in the record is left out of the request without an error.
    EXPECT_EQ(std::string(out).find("BAND"), std::string::npos) << out;
    r.n_dimensions = 1;
    r.dimensions = &dim;
    r.es_jpeg = 1;
    strcpy(r.estils, "DEFAULT");
    // Checks how numbers are written: no trailing zeros, so 12.000 gives 12, and no exponent, so
    // 1e6 gives 1000000.
    const ENVOLUPANT env2{0.5, 12.000, -3.25, 1e6};
    // The flag turns the style DEFAULT into an empty STYLES; without it, as in the next call, the
    // name is written. BAND gets its DIM_ prefix back and the blank in its value becomes %20.
    ASSERT_EQ(DonaPeticioGetMap(out, sizeof out, &r, &env2, 10, 20, PETICIO_ESTIL_DEFAULT_BUIT), 0);
    EXPECT_NE(std::string(out).find("STYLES=&DIM_BAND=3%204&BBOX=0.5,-3.25,12,1000000&WIDTH=10&HEIGHT=20"),
              std::string::npos)
        << out;
    // Nothing may follow HEIGHT: TRANSPARENT is left out because es_jpeg is set, even though the
    // format text still says image/png.
    EXPECT_EQ(std::string(out).substr(strlen(out) - 9), "HEIGHT=20") << out;
    ASSERT_EQ(DonaPeticioGetMap(out, sizeof out, &r, nullptr, 10, 20, 0), 0);
    EXPECT_NE(std::string(out).find("STYLES=DEFAULT&"), std::string::npos) << out;
    // A time dimension is recognised in lower case, goes out without DIM_ and keeps its spelling.
    dim.text1 = const_cast<char *>("time");
    dim.text2 = const_cast<char *>("2010");
    ASSERT_EQ(DonaPeticioGetMap(out, sizeof out, &r, nullptr, 10, 20, 0), 0);
    EXPECT_NE(std::string(out).find("&time=2010&"), std::string::npos) << out;
}

TEST(ConstruccioPeticio, BaseAddressesAndFeatureInfo)
{
    char out[1024];
    PETICIO_SERVEI r = RegistreWms(1, 1, '1', "R");
    const struct {
        // The three addresses cover the joining character: a question mark when there is no query,
        // an ampersand after an existing parameter, and nothing when the address already ends in a
        // question mark.
        const char *adreca, *inici;
    } casos[] = {{"srv/wms", "srv/wms?VERSION="}, {"srv/wms?MAP=x", "srv/wms?MAP=x&VERSION="}, {"srv/wms?", "srv/wms?VERSION="}};
    for (const auto &c : casos) {
        // The GetMap builder takes its base from adreca[1]; the tile address further down uses
        // adreca[2].
        strcpy(r.adreca[1], c.adreca);
        ASSERT_EQ(DonaPeticioGetMap(out, sizeof out, &r, nullptr, 1, 1, PETICIO_AMB_ADRECA), 0);
        EXPECT_EQ(std::string(out).rfind(c.inici, 0), 0u) << out;
    }
    strcpy(r.format_info, "text/html");
    ASSERT_EQ(DonaPeticioGetFeatureInfo(out, sizeof out, &r, nullptr, 10, 10, 5, 7), 0);
    // The expected ending is 45 characters long, so the comparison also proves that Y is the last
    // parameter.
    EXPECT_EQ(std::string(out).substr(strlen(out) - 45), "&QUERY_LAYERS=L&INFO_FORMAT=text/html&X=5&Y=7") << out;
    EXPECT_NE(std::string(out).find("REQUEST=GetFeatureInfo&"), std::string::npos);
    r.versio_minor = 3;
    ASSERT_EQ(DonaPeticioGetFeatureInfo(out, sizeof out, &r, nullptr, 10, 10, 5, 7), 0);
    EXPECT_EQ(std::string(out).substr(strlen(out) - 8), "&I=5&J=7") << out;
}

TEST(ConstruccioPeticio, GetTileAndTheTileTemplate)
{
    char out[1024];
    PETICIO_SERVEI r{};
    r.tipus = SERVEI_WMTS;
    // The minor version stays at the zero given by the initialisation, which makes 1.0.0.
    r.versio_major = 1;
    r.versio_tercer = '0';
    strcpy(r.capes, "L");
    strcpy(r.format, "F");
    JOC_MATRIUS_TESSELS joc{};
    strcpy(joc.identificador, "GM");
    MATRIU_TESSELS m{};
    strcpy(m.identificador, "0");
    joc.n_matrius = 1;
    joc.matrius = &m;
    r.joc_matrius = &joc;
    // The column is passed before the row, but the request writes TILEROW first: 3, 2 gives
    // TILEROW=2 and TILECOL=3. The next argument is the position of the matrix in the set, and its
    // identificador is what gets written.
    ASSERT_EQ(DonaPeticioGetTile(out, sizeof out, &r, 3, 2, 0, 0), 0);
    EXPECT_STREQ(out, "VERSION=1.0.0&SERVICE=WMTS&REQUEST=GetTile&LAYER=L&STYLE=&FORMAT=F&TILEMATRIXSET=GM&"
                      "TILEMATRIX=0&TILEROW=2&TILECOL=3");
    EXPECT_EQ(DonaPeticioGetTile(out, sizeof out, &r, 3, 2, 1, 0), 1); // no second matrix in the set
    strcpy(r.format_info, "text/plain");
    ASSERT_EQ(DonaPeticioGetFeatureInfoWMTS(out, sizeof out, &r, 3, 2, 0, 8, 9), 0);
    EXPECT_NE(std::string(out).find("REQUEST=GetFeatureInfo&LAYER=L&"), std::string::npos) << out;
    EXPECT_NE(std::string(out).find("TILECOL=3&INFO_FORMAT=text/plain&I=8&J=9"), std::string::npos) << out;
    strcpy(r.adreca[2], "https://t/wmts");
    strcpy(r.estils, "default");
    strcpy(r.format, "image/jpeg");
    // A writable array is used because the record holds a pointer to non-constant text. The
    // extension jpg comes from the format image/jpeg.
    char plantilla[] = "{WMTSBaseURL}/{layer}/{style}/{TileMatrixSet}/{TileMatrix}/{TileRow}/{TileCol}.{format_extension}";
    r.plantilla_url = plantilla;
    ASSERT_EQ(DonaURLTesselaREST(out, sizeof out, &r, 3, 2, 0), 0);
    EXPECT_STREQ(out, "https://t/wmts/L/default/GM/0/2/3.jpg"); // the style "default" keeps its segment
    r.estils[0] = '\0';
    ASSERT_EQ(DonaURLTesselaREST(out, sizeof out, &r, 3, 2, 0), 0);
    EXPECT_STREQ(out, "https://t/wmts/L/GM/0/2/3.jpg"); // no style, no segment
    strcpy(r.estils, "gris");
    // A column of -1 means not given, so its placeholder stays in the address while the row and
    // matrix are filled in.
    ASSERT_EQ(DonaURLTesselaREST(out, sizeof out, &r, -1, 2, 0), 0);
    EXPECT_STREQ(out, "https://t/wmts/L/gris/GM/0/2/{TileCol}.jpg");
    // The base address alone has 14 characters, so 10 bytes cannot hold the result and the call
    // fails.
    EXPECT_EQ(DonaURLTesselaREST(out, 10, &r, 3, 2, 0), 1);
    // A negative row or column (other than -1, not given) names no tile: refused, never written as a
    // large unsigned number.
    const struct {
        // The pairs include -2, the first value below the permitted -1, and the lowest 32-bit
        // integer. Taken as unsigned, -5 would appear as 4294967291.
        int32_t columna, fila;
    } negatius[] = {{3, -5}, {-2, 2}, {-7, -7}, {INT32_MIN, 0}};
    // The record still has its template, matrix set and formats from above, so only the row or
    // column can cause these refusals.
    for (const auto &n : negatius) {
        EXPECT_EQ(DonaPeticioGetTile(out, sizeof out, &r, n.columna, n.fila, 0, 0), 1) << n.columna << "," << n.fila;
        EXPECT_EQ(DonaPeticioGetFeatureInfoWMTS(out, sizeof out, &r, n.columna, n.fila, 0, 1, 1), 1);
        EXPECT_EQ(DonaURLTesselaREST(out, sizeof out, &r, n.columna, n.fila, 0), 1);
    }
    // The largest 32-bit integer is still a valid column and must come out with all its digits.
    ASSERT_EQ(DonaPeticioGetTile(out, sizeof out, &r, 2147483647, 0, 0, 0), 0);
    EXPECT_NE(std::string(out).find("&TILEROW=0&TILECOL=2147483647"), std::string::npos) << out;
    // Both pointers lead to local variables of this test, so the record drops them instead of
    // releasing them.
    r.plantilla_url = nullptr;
    r.joc_matrius = nullptr;
}

// Values the record holds in the Windows code page whose UTF-8 form takes three bytes (the euro sign, the
// typographic quotes and dashes): each written whole, in layers, styles and dimensions, and a value that the
// output cannot hold refuses the request instead of emptying the value.
TEST(ConstruccioPeticio, ValuesOfThreeByteCharactersWrittenWhole)
{
    PETICIO_SERVEI r = RegistreWms(1, 3, '0', "EPSG:25831");
    strcpy(r.capes, "\x80");
    strcpy(r.estils, "\x93x\x94");
    // The literal is split after \x96 because a hexadecimal escape takes every hexadecimal digit
    // that follows and would swallow 2011.
    PARELL_TEXTOS dim{const_cast<char *>("TIME"), const_cast<char *>("2010\x96" "2011")};
    r.n_dimensions = 1;
    r.dimensions = &dim;
    char out[2048];
    ASSERT_EQ(DonaPeticioGetMap(out, sizeof out, &r, nullptr, 10, 10, 0), 0);
    EXPECT_NE(std::string(out).find("&LAYERS=%E2%82%AC&FORMAT=image/png&STYLES=%E2%80%9Cx%E2%80%9D&"
                                    "TIME=2010%E2%80%932011&"),
              std::string::npos)
        << out;
    // A full field of euro signs: 259 of them, nine bytes each.
    memset(r.capes, '\x80', sizeof r.capes - 1);
    r.capes[sizeof r.capes - 1] = '\0';
    std::string euros;
    for (size_t i = 0; i + 1 < sizeof r.capes; i++) euros += "%E2%82%AC";
    // The layers alone take 259 times 9, or 2331 bytes, which is more than the 2048 of out.
    std::vector<char> gran(8192);
    ASSERT_EQ(DonaPeticioGetMap(gran.data(), gran.size(), &r, nullptr, 10, 10, 0), 0);
    EXPECT_NE(std::string(gran.data()).find("&LAYERS=" + euros + "&"), std::string::npos);
    // The position of &FORMAT= equals the number of characters before it, so a buffer of that size
    // holds the last encoded layer but not the terminator. The parameter has to be dropped whole,
    // its name included.
    const size_t fins_capes = std::string(gran.data()).find("&FORMAT=");
    EXPECT_EQ(DonaPeticioGetMap(gran.data(), fins_capes, &r, nullptr, 10, 10, 0), 1);
    EXPECT_EQ(std::string(gran.data()).find("LAYERS"), std::string::npos) << "no emptied value is written";
}

// Text already in UTF-8 is sent as it is; text in the Windows code page is sent in its UTF-8 form.
TEST(ConstruccioPeticio, Utf8SentAsItIsWindowsTextInItsUtf8Form)
{
    // The bytes decide how a layer is read. %C3%A9 is valid UTF-8 and passes unchanged, while a
    // lone %E9 is not, so it is taken from the code page and becomes %C3%A9. A lone %C3 begins a
    // sequence that never ends, so it too is read from the code page and gives %C3%83.
    const struct {
        const char *url, *esperat;
    } casos[] = {
        {"http://s/w?request=GetMap&layers=caf%C3%A9&srs=EPSG:1&format=image/png", "&LAYERS=caf%C3%A9&"},
        {"http://s/w?request=GetMap&layers=caf%E9&srs=EPSG:1&format=image/png", "&LAYERS=caf%C3%A9&"},
        {"http://s/w?request=GetMap&layers=%F0%9F%98%80&srs=EPSG:1&format=image/png", "&LAYERS=%F0%9F%98%80&"},
        {"http://s/w?request=GetMap&layers=%C3&srs=EPSG:1&format=image/png", "&LAYERS=%C3%83&"},
        {"http://s/w?request=GetMap&layers=%80&srs=EPSG:1&format=image/png", "&LAYERS=%E2%82%AC&"},
    };
    // Each address makes the full trip: the parser undoes the percent signs and the builder writes
    // them again, so a mistake in either step changes the result.
    for (const auto &c : casos) {
        PETICIO_SERVEI p{};
        ASSERT_EQ(InterpretaPeticioServei(c.url, &p), 0) << c.url;
        char out[1024];
        ASSERT_EQ(DonaPeticioGetMap(out, sizeof out, &p, nullptr, 10, 10, 0), 0);
        EXPECT_NE(std::string(out).find(c.esperat), std::string::npos) << c.url << "\n" << out;
        AlliberaMembresPeticioServei(&p);
    }
}

} // namespace
