// Requests against real clients and a real server: MapServer's CGI program behind a small HTTP server on a
// free local port serves a map file over a test raster. The requests that OWSLib and GDAL's WMS driver send
// are taken apart by our parser and compared with Python's own reading of them; the requests that our
// builders write are sent to MapServer, and the pictures it returns equal, pixel for pixel, those GDAL's WMS
// driver gets for the same box and size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../general/servidors.h"
#include "../mdhtml/raster_vuit_bandes_md.h"
#include "cataleg_res.h"
#include "cgi/qxs_qxn.h"
#include "cgi/utilweb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_icones.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/metadades.h"
#include "refsys/f_snyder.h"
#include "testenv.h"

namespace {

// The map server of one test: its folder, a raster in geographic degrees over (-10, 35) - (10, 45), the map
// file, the request log and the server itself.
class MapServerProva {
  public:
    // The server starts in the initialiser list, before the raster and the map file exist. The map
    // file needs Url(), and so the server's port, for its wms_onlineresource, which forces this
    // order. No request may be sent until the constructor has ended.
    explicit MapServerProva(const std::string &nom)
        : carpeta_(tvtest::NewFolder(nom)),
          servidor_("servidor_mapserver.py", {},
                    {{"TV_REGISTRE", carpeta_ + "/peticions.log"},
                     {"TV_MAPA", carpeta_ + "/prova.map"},
                     {"TV_CONFIG_MAPSERVER", carpeta_ + "/ms.conf"},
                     {"TV_DOCS", carpeta_ + "/docs"}})
    {
        // The extent follows from the grid: 100 columns x 0.2 = 20 degrees, from -10 to 10, and 50
        // rows x 0.2 = 10 degrees, from 35 to 45. The EXTENT of the map file and the DataWindow
        // given to GDAL repeat these numbers, so they have to change together.
        std::string asc = "ncols 100\nnrows 50\nxllcorner -10\nyllcorner 35\ncellsize 0.2\n";
        for (int r = 0; r < 50; r++) {
            // Neighbouring cells differ by 5 along a row and by 3 down a column, modulo 256, so a
            // picture shifted, flipped or with its axes exchanged does not compare equal by
            // chance. The modulo keeps the values within a byte: the last cell is 99 x 5 + 49 x 3
            // = 642, stored as 130.
            for (int c = 0; c < 100; c++) asc += std::to_string((c * 5 + r * 3) % 256) + (c < 99 ? " " : "\n");
        }
        tvtest::WriteFile(carpeta_ + "/relleu.asc", asc);
        // An ASCII grid carries no reference system, so it is assigned here. A failure is only
        // remembered in gdal_, because a constructor cannot return it; Preparat() reports it.
        gdal_ = tvtest::RunCommand("gdal_translate -q -ot Byte -a_srs EPSG:4326 " + carpeta_ + "/relleu.asc " +
                                   carpeta_ + "/relleu.tif") == 0;
        // MapServer accepts a map file only if its path matches this regular expression; a single
        // dot matches any path, wherever the test folder lies.
        tvtest::WriteFile(carpeta_ + "/ms.conf", "CONFIG\n  ENV\n    MS_MAP_PATTERN \".\"\n  END\nEND\n");
        // DATA is a bare name, which MapServer looks for beside the map file. The wms_srs list
        // holds the systems the tests ask for, EPSG:4326 and EPSG:25831, and wms_enable_request
        // has to be given because MapServer answers no WMS request without it.
        tvtest::WriteFile(carpeta_ + "/prova.map",
                          "MAP\n  NAME \"prova\"\n  EXTENT -10 35 10 45\n  SIZE 200 100\n"
                          "  PROJECTION \"init=epsg:4326\" END\n  WEB\n    METADATA\n      \"wms_title\" \"prova\"\n"
                          "      \"wms_onlineresource\" \"" + Url("/wms?") + "\"\n"
                          "      \"wms_srs\" \"EPSG:4326 EPSG:3857 EPSG:25831\"\n      \"wms_enable_request\" \"*\"\n"
                          "    END\n  END\n"
                          "  OUTPUTFORMAT NAME \"png\" DRIVER \"AGG/PNG\" MIMETYPE \"image/png\" IMAGEMODE RGB EXTENSION \"png\" END\n"
                          "  LAYER\n    NAME \"relleu\"\n    TYPE RASTER\n    STATUS ON\n    DATA \"relleu.tif\"\n"
                          "    PROJECTION \"init=epsg:4326\" END\n    METADATA \"wms_title\" \"relleu\" END\n  END\nEND\n");
    }
    // Each test asserts this before its first request: it is false when the raster could not be
    // converted or when the server has no port.
    bool Preparat() const { return gdal_ && servidor_.Port() != 0; }
    std::string Url(const std::string &cami) const { return servidor_.Url(cami); }
    const std::string &Carpeta() const { return carpeta_; }
    // The log is read anew at each call, so a later call also shows the requests made in between.
    // Each line is a path with its query, without host or port, in order of arrival: Url(line)
    // gives the whole address back, and back() is the latest request.
    std::vector<std::string> Peticions() const { return tvtest::CommandOutputLines("cat " + carpeta_ + "/peticions.log"); }
    // GDAL's WMS driver reading the box at that size into a PNG; the command's exit code. At 1.3.0 the driver
    // is told the latitude-first order of EPSG:4326, as it tells itself when it reads a server's capabilities.
    int LlegeixAmbGdal(const std::string &versio, const std::string &sortida) const
    {
        // Version 1.3.0 renamed the SRS parameter to CRS, so both the element's name and the axis
        // order depend on this flag.
        const bool v13 = versio == "1.3.0";
        // The window and the block are both 40 x 20 pixels, so one block covers the whole picture
        // and the driver sends a single GetMap, which the tests count on. A pixel is 20 / 40 = 0.5
        // degrees wide and 10 / 20 = 0.5 degrees high.
        tvtest::WriteFile(carpeta_ + "/gdal_" + versio + ".xml",
                          "<GDAL_WMS><Service name=\"WMS\"><Version>" + versio + "</Version><ServerUrl>" + Url("/wms?") +
                              "</ServerUrl><" + (v13 ? "CRS" : "SRS") +
                              ">EPSG:4326</" + (v13 ? "CRS" : "SRS") +
                              ">" + (v13 ? "<BBoxOrder>yxYX</BBoxOrder>" : "") + "<ImageFormat>image/png</ImageFormat><Layers>relleu</Layers><Styles></Styles>"
                              "</Service><DataWindow><UpperLeftX>-10</UpperLeftX><UpperLeftY>45</UpperLeftY>"
                              "<LowerRightX>10</LowerRightX><LowerRightY>35</LowerRightY><SizeX>40</SizeX>"
                              "<SizeY>20</SizeY></DataWindow><BlockSizeX>40</BlockSizeX><BlockSizeY>20</BlockSizeY>"
                              "<BandsCount>3</BandsCount></GDAL_WMS>\n");
        // The empty proxy variables make GDAL go straight to the local server even where the
        // user's environment sets a proxy. The cache lies in the test's own folder, so a picture
        // kept by another test cannot stand in for a request.
        return tvtest::RunCommand("GDAL_HTTP_PROXY= http_proxy= GDAL_DEFAULT_WMS_CACHE_PATH=" + carpeta_ +
                                  "/cache gdal_translate -q -of PNG " + carpeta_ + "/gdal_" + versio + ".xml " +
                                  sortida + " 2>&1");
    }

  private:
    // Must stay declared before servidor_: members are initialised in the order of declaration,
    // and the server's environment is built from this path.
    std::string carpeta_;
    tvtest::Servidor servidor_;
    bool gdal_ = false;
};

// Python's reading of a request: version, reference system, layers, styles, format and bounding box.
std::vector<std::string> LecturaPython(const std::string &carpeta, const std::vector<std::string> &urls)
{
    // One address per line goes in and one line of fields comes out, in the same order, so the
    // caller can pair them by index. An address must therefore hold no line break.
    std::string llista;
    for (const std::string &u : urls) llista += u + "\n";
    tvtest::WriteFile(carpeta + "/urls.txt", llista);
    // The parameters go into a dictionary by upper-case name, so the last of a repeated name wins,
    // and keep_blank_values keeps an empty STYLES. VERSION falls back to WMTVER and SRS to CRS,
    // which gives both WMS versions the same columns. The fields are joined with "|" for Camp() to
    // split, so no value may contain that character.
    tvtest::WriteFile(carpeta + "/llegeix.py",
                      "import sys, urllib.parse\n"
                      "for u in open(sys.argv[1]).read().split('\\n'):\n"
                      "    if not u: continue\n"
                      "    q = {k.upper(): v for k, v in urllib.parse.parse_qsl(urllib.parse.urlsplit(u).query, keep_blank_values=True)}\n"
                      "    print('|'.join([q.get('VERSION', q.get('WMTVER', '')), q.get('SRS', q.get('CRS', '')), q.get('LAYERS', ''),"
                      " q.get('STYLES', ''), q.get('FORMAT', ''), q.get('BBOX', '')]))\n");
    return tvtest::CommandOutputLines("/usr/bin/python3 " + carpeta + "/llegeix.py " + carpeta + "/urls.txt");
}

// Python's reading of a tile request: its parameters by upper-case name, sorted, the address's path first.
std::vector<std::string> LecturaTessela(const std::string &carpeta, const std::string &url)
{
    tvtest::WriteFile(carpeta + "/tessela.txt", url + "\n");
    // An explicit STYLE=default is printed like an empty STYLE, so the two spellings compare
    // equal, while a request with no STYLE at all still differs. Sorting by upper-case name makes
    // the order and the case of the parameters irrelevant; repeated ones stay visible because no
    // dictionary is built.
    tvtest::WriteFile(carpeta + "/tessela.py",
                      "import sys, urllib.parse\n"
                      "u = urllib.parse.urlsplit(open(sys.argv[1]).read().strip())\n"
                      "print(u.path)\n"
                      "for k, v in sorted((k.upper(), v) for k, v in urllib.parse.parse_qsl(u.query, keep_blank_values=True)):\n"
                      "    print(k, v if k != 'STYLE' or v != 'default' else '')\n");
    return tvtest::CommandOutputLines("/usr/bin/python3 " + carpeta + "/tessela.py " + carpeta + "/tessela.txt");
}

// Field n, counted from 0, of a line that LecturaPython printed. With "1.1.1|EPSG:4326|relleu" and
// n = 1, the start is 6, the next bar is at 15, and the 9 characters between them are "EPSG:4326".
std::string Camp(const std::string &linia, int n)
{
    size_t p = 0;
    // The field must exist: after a failed find, npos + 1 is 0 and the count would begin again at
    // the start of the line.
    for (int i = 0; i < n; i++) p = linia.find('|', p) + 1;
    // For the last field find gives npos, and npos - p is still longer than what remains, so
    // substr takes the rest of the line.
    return linia.substr(p, linia.find('|', p) - p);
}

// The RGB pixels of two pictures equal, by Python's PIL: "equal", or what differs.
std::string ComparaImatges(const std::string &carpeta, const std::string &a, const std::string &b)
{
    // Both pictures are converted to RGB first, so a palette or an alpha channel in one file does
    // not count as a difference. The sizes are compared before the pixels because zip would stop
    // silently at the end of the shorter picture.
    tvtest::WriteFile(carpeta + "/compara.py",
                      "import sys\nfrom PIL import Image\n"
                      "a, b = (Image.open(f).convert('RGB') for f in sys.argv[1:3])\n"
                      "if a.size != b.size: print('size', a.size, b.size)\n"
                      "else:\n"
                      "    d = sum(1 for p, q in zip(a.getdata(), b.getdata()) if p != q)\n"
                      "    print('equal' if d == 0 else '%d pixels differ' % d)\n");
    // Standard error is joined to the output, so a Python exception becomes the returned text and
    // appears in the failed comparison instead of being lost.
    std::string r = tvtest::CommandOutput("/usr/bin/python3 " + carpeta + "/compara.py " + a + " " + b + " 2>&1");
    while (!r.empty() && r.back() == '\n') r.pop_back();
    return r;
}

// Fetches an address into a file and gives the command's exit code, which is not 0 when the
// connection fails or the server answers with an HTTP error, as urlopen then raises. Python opens
// the file before it asks for the address, so a failed download leaves an empty file: callers must
// check the code. The file name goes in unquoted and must hold no blanks.
int Descarrega(const std::string &url, const std::string &fitxer)
{
    return tvtest::RunCommand("/usr/bin/python3 -c 'import sys, urllib.request; open(sys.argv[2], \"wb\").write("
                              "urllib.request.urlopen(sys.argv[1]).read())' " +
                              tvtest::QuoteForCommand(url) + " " + fitxer);
}

// Real clients send their requests, the server logs them, and each logged GetMap is read twice: by
// InterpretaPeticioServei into a PETICIO_SERVEI and by Python into fields. The two readings must
// agree field by field.
TEST(ServeiMapes, RequestsOfRealClientsParseAsTheySentThem)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    MapServerProva ms("wms_clients");
    ASSERT_TRUE(ms.Preparat()) << "the map server (python3, mapserv of cgi-mapserver, gdal_translate) did not start";
    const std::string d = ms.Carpeta();
    ASSERT_EQ(ms.LlegeixAmbGdal("1.1.1", d + "/gdal_111.png"), 0) << "GDAL's WMS driver failed";
    ASSERT_EQ(ms.LlegeixAmbGdal("1.3.0", d + "/gdal_130.png"), 0) << "GDAL's WMS driver failed";
    // The box is handed over with the x axis first at both versions; writing latitude first for
    // EPSG:4326 at 1.3.0 is left to OWSLib, and that choice is what the test observes. EPSG:25831
    // needs a box in metres and shows a 1.3.0 request whose axes stay as they are.
    tvtest::WriteFile(d + "/client_owslib.py",
                      "import sys\nfrom owslib.wms import WebMapService\n"
                      "for v, crs in (('1.1.1', 'EPSG:4326'), ('1.3.0', 'EPSG:4326'), ('1.3.0', 'EPSG:25831')):\n"
                      "    w = WebMapService(sys.argv[1], version=v)\n"
                      "    box = (-10, 35, 10, 45) if crs == 'EPSG:4326' else (200000, 3900000, 1900000, 5000000)\n"
                      "    w.getmap(layers=['relleu'], styles=[''], srs=crs, bbox=box, size=(40, 20), format='image/png',"
                      " transparent=True).read()\n");
    ASSERT_EQ(tvtest::RunCommand("/usr/bin/python3 " + d + "/client_owslib.py " + tvtest::QuoteForCommand(ms.Url("/wms")) +
                                 " 2>&1"),
              0)
        << "OWSLib (python3-owslib) failed";
    std::vector<std::string> urls;
    // The log also holds the capabilities requests OWSLib makes before its maps; only the GetMap
    // ones are kept, in either spelling of the name.
    for (const std::string &l : ms.Peticions())
        if (l.find("GetMap") != std::string::npos || l.find("getmap") != std::string::npos) urls.push_back(ms.Url(l));
    // Two requests from GDAL, one per version, and three from OWSLib. Another number means that a
    // client split, repeated or skipped a map, and the count of inverted axes below would lose its
    // meaning.
    ASSERT_EQ(urls.size(), 5u);
    const std::vector<std::string> python = LecturaPython(d, urls);
    ASSERT_EQ(python.size(), urls.size());
    int invertits = 0;
    for (size_t i = 0; i < urls.size(); i++) {
        PETICIO_SERVEI p{};
        ASSERT_EQ(InterpretaPeticioServei(urls[i].c_str(), &p), 0) << urls[i];
        char versio[16];
        // The third part of the version is kept as a character, not as a number, hence %c: 1, 3
        // and '0' print as "1.3.0".
        snprintf(versio, sizeof versio, "%d.%d.%c", p.versio_major, p.versio_minor, p.versio_tercer);
        EXPECT_EQ(versio, Camp(python[i], 0)) << urls[i];
        EXPECT_EQ(p.crs, Camp(python[i], 1)) << urls[i];
        EXPECT_EQ(p.capes, Camp(python[i], 2)) << urls[i];
        EXPECT_EQ(p.estils, Camp(python[i], 3)) << urls[i];
        EXPECT_EQ(p.format, Camp(python[i], 4)) << urls[i];
        // The axis order the client chose is the one our rule gives: latitude first for EPSG:4326 at 1.3.0.
        const bool invertit = EsCRSAmbEixosInvertits("WMS", p.crs, p.versio_major, p.versio_minor, 0);
        const std::string bbox = Camp(python[i], 5);
        if (std::string(p.crs) == "EPSG:4326") {
            // stod stops at the first comma, so only the first number of the box is compared: the
            // minimum latitude, 35, when the axes are inverted, and the minimum longitude, -10,
            // when they are not. The EPSG:25831 request is left out because its box is in metres.
            EXPECT_EQ(std::stod(bbox), invertit ? 35.0 : -10.0) << urls[i];
        }
        invertits += invertit;
        EXPECT_EQ(p.adreca[1], ms.Url("/wms")); // every parameter was read: the "?" goes with the last
        // Releases what the parser allocated inside the record; the record itself is a local of
        // the loop.
        AlliberaMembresPeticioServei(&p);
    }
    // The two are GDAL's and OWSLib's requests for EPSG:4326 at 1.3.0. The EPSG:25831 one at the
    // same version must not count, so a rule that looked at the version alone would give 3.
    EXPECT_EQ(invertits, 2);
}

// For each version, GDAL's driver and our builder ask for the same box at the same size, and the
// two pictures must coincide. A wrong axis order or a box off by a pixel shows up as differing
// pixels.
TEST(ServeiMapes, BuiltRequestsGetTheSamePictureAsGdal)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    MapServerProva ms("wms_imatges");
    ASSERT_TRUE(ms.Preparat()) << "the map server (python3, mapserv of cgi-mapserver, gdal_translate) did not start";
    const std::string d = ms.Carpeta();
    for (const char *versio : {"1.1.1", "1.3.0"}) {
        const std::string gdal = d + "/gdal_" + versio + ".png", nostra = d + "/nostra_" + versio + ".png";
        ASSERT_EQ(ms.LlegeixAmbGdal(versio, gdal), 0) << "GDAL's WMS driver failed";
        const bool v13 = std::string(versio) == "1.3.0";
        // The box and the size here are placeholders: DonaPeticioGetMap has to replace them with
        // the values it is given, not append a second BBOX or WIDTH.
        const std::string url = ms.Url(std::string("/wms?SERVICE=WMS&VERSION=") + versio + "&REQUEST=GetMap&LAYERS=relleu&STYLES=&" +
                                       (v13 ? "CRS" : "SRS") + "=EPSG:4326&FORMAT=image/png&BBOX=0,0,1,1&WIDTH=1&HEIGHT=1");
        PETICIO_SERVEI p{};
        ASSERT_EQ(InterpretaPeticioServei(url.c_str(), &p), 0);
        char peticio[2048];
        // The members go minimum x, maximum x, minimum y, maximum y, unlike the BBOX parameter,
        // which gives both minimums first.
        const ENVOLUPANT env{-10, 10, 35, 45};
        ASSERT_EQ(DonaPeticioGetMap(peticio, sizeof peticio, &p, &env, 40, 20, PETICIO_AMB_ADRECA), 0);
        // One envelope is written in two ways: at 1.3.0 EPSG:4326 puts latitude first,
        // 35,-10,45,10, and at 1.1.1 longitude first, -10,35,10,45. Checking the text before the
        // download tells a builder fault from a difference in drawing.
        EXPECT_NE(std::string(peticio).find(v13 ? "BBOX=35,-10,45,10" : "BBOX=-10,35,10,45"), std::string::npos)
            << peticio;
        ASSERT_EQ(Descarrega(peticio, nostra), 0) << peticio;
        // The log serves only the failure message, where it shows both requests one above the
        // other.
        std::string registre;
        for (const std::string &l : ms.Peticions()) registre += "\n  " + l;
        EXPECT_EQ(ComparaImatges(d, gdal, nostra), "equal") << versio << registre;
        AlliberaMembresPeticioServei(&p);
    }
}

// The situation map of a metadata document fetched from MapServer: the box in the request, in the order of
// the service's version, and the embedded picture equal to the one MapServer gives for that request.
class MapaSituacio : public tvtest::CatalegRes {
  protected:
    void SetUp() override
    {
        tvtest::CatalegRes::SetUp();
        md = CreaMetadades();
        ASSERT_NE(md, nullptr);
    }
    // The configuration is global and outlives a test. The service list may still point at arrays
    // local to a test body that has already ended, so it is emptied here before another test can
    // follow those pointers.
    void TearDown() override
    {
        ServeisMapaSituacioMD = {0, nullptr};
        DirectoriPlantillaMD[0] = '\0';
        AlliberaMetadades(md);
        tvtest::CatalegRes::TearDown();
    }
    // The fragment for one service request; the template folder holds the rectangle's picture.
    std::string Mapa(const MapServerProva &ms, const std::string &peticio)
    {
        const std::string plantilla = ms.Carpeta() + "/Template";
        tvtest::RunCommand("mkdir -p " + plantilla + " && /usr/bin/python3 -c 'import sys; from PIL import Image; "
                           "Image.new(\"P\", (1, 1), 1).save(sys.argv[1])' " + plantilla + "/c_situacio.gif");
        strcpy(DirectoriPlantillaMD, tvtest::W(plantilla).c_str());
        // The service list holds pointers to writable text, so the request is copied instead of
        // casting the const away.
        std::string copia = peticio;
        char *llista[1] = {copia.data()};
        // The list and the text it points at are locals of this function, so the global has to be
        // emptied again before returning.
        ServeisMapaSituacioMD = {1, llista};
        AmpladaMapaSituacioMD = 200;
        // Band -1 stands for the layer as a whole, so the extent comes from the layer's own
        // DescEspacial; an index from 0 upwards chooses a band.
        char *v = DonaMapaSituacio(md, -1);
        std::string r = v;
        AlliberaValorMD(v);
        ServeisMapaSituacioMD = {0, nullptr};
        return r;
    }
    // The map picture of a fragment against MapServer's answer to the last request it got.
    void ComprovaImatge(const MapServerProva &ms, const std::string &fragment)
    {
        const std::string marca = "data:image/png;base64,";
        const size_t a = fragment.find(marca);
        ASSERT_NE(a, std::string::npos) << fragment.substr(0, 200);
        // The base64 text runs from the end of the marker to the quote that closes the src
        // attribute, which cannot be part of it since base64 has no quotes.
        const size_t b = fragment.find('"', a);
        tvtest::WriteFile(ms.Carpeta() + "/mapa.b64", fragment.substr(a + marca.size(), b - a - marca.size()));
        ASSERT_EQ(tvtest::RunCommand("base64 -d " + ms.Carpeta() + "/mapa.b64 > " + ms.Carpeta() + "/mapa.png"), 0);
        // Read before the download below, which is a request to the same server too and is not the
        // one wanted.
        const std::vector<std::string> peticions = ms.Peticions();
        ASSERT_FALSE(peticions.empty());
        ASSERT_EQ(Descarrega(ms.Url(peticions.back()), ms.Carpeta() + "/directa.png"), 0);
        EXPECT_EQ(ComparaImatges(ms.Carpeta(), ms.Carpeta() + "/mapa.png", ms.Carpeta() + "/directa.png"), "equal");
    }
    // Created in SetUp and released in TearDown; the tests fill in its reference system and extent
    // but do not own it.
    METADADES_CAPA *md = nullptr;
};

TEST_F(MapaSituacio, GeographicLayerAtBothVersions)
{
    MapServerProva ms("mapa_situacio");
    ASSERT_TRUE(ms.Preparat()) << "the map server (python3, mapserv of cgi-mapserver, gdal_translate) did not start";
    md->SRH.tipus = SRH_CARTOGRAFIC;
    strcpy(md->SRH.HorizontalSystemIdentifier, "lat/long-WGS84");
    // One degree by one degree, well inside the raster, so the map with its margins still falls
    // wholly on data.
    md->DescEspacial.env = {0, 1, 40, 41};
    // The map adds 0.15 of the layer's side at each edge: 0 - 0.15 = -0.15 and 1 + 0.15 = 1.15 in
    // longitude, 39.85 and 41.15 in latitude. The box is then 1.3 degrees each way, so 200 pixels
    // of width ask for 200 of height. The second row holds the same numbers with latitude first.
    const struct {
        const char *versio, *parametre, *bbox;
    } casos[] = {{"1.1.1", "SRS", "BBOX=-0.15,39.85,1.15,41.15&WIDTH=200&HEIGHT=200"},
                 {"1.3.0", "CRS", "BBOX=39.85,-0.15,41.15,1.15&WIDTH=200&HEIGHT=200"}};
    for (const auto &c : casos) {
        const std::string fragment =
            Mapa(ms, ms.Url(std::string("/wms?SERVICE=WMS&VERSION=") + c.versio + "&REQUEST=GetMap&LAYERS=relleu&STYLES=&" +
                            c.parametre + "=EPSG:4326&FORMAT=image/png"));
        ASSERT_FALSE(fragment.empty()) << c.versio;
        // rfind with position 0 can match only at the very start, so this demands the whole
        // prefix: the sizes of the map's layer and a picture embedded as data, not linked.
        EXPECT_EQ(fragment.rfind("<div style=\"position:relative\"><div id=\"situacio\" style=\"position:absolute;left:0px;"
                                 "top:0px;width:200px;height:200px;visibility:visible;\"><img src=\"data:image/png;base64,",
                                 0),
                  0u);
        // The layer is the middle 1/1.3 of the map: left floor(0.15 x 200 / 1.3) = 23, right floor(1.15 x 200 / 1.3
        // + 1) = 177, a frame 154 pixels wide.
        EXPECT_NE(fragment.find("id=\"rectangle\" style=\"position:absolute;left:23px;top:23px;"), std::string::npos);
        EXPECT_NE(fragment.find("height=1 width=154>"), std::string::npos);
        // Taken before ComprovaImatge, whose own download would otherwise be the last request in
        // the log.
        const std::string darrera = ms.Peticions().back();
        EXPECT_NE(darrera.find(c.bbox), std::string::npos) << darrera;
        ComprovaImatge(ms, fragment);
    }
    // A service that cannot be reached: empty, and no box.
    tvtest::ResetUser();
    // Nothing is expected to listen on port 1 of the local machine, so the connection is refused
    // at once without waiting for a timeout.
    EXPECT_EQ(Mapa(ms, "http://127.0.0.1:1/wms?SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&LAYERS=relleu&SRS=EPSG:4326&"
                       "FORMAT=image/png"),
              "");
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

// The layer and its first band get different extents, so the box in the request tells which one
// was used. Then a band that does not exist must end before any request is sent.
TEST_F(MapaSituacio, ABandTakesItsOwnExtent)
{
    MapServerProva ms("mapa_situacio_banda");
    ASSERT_TRUE(ms.Preparat()) << "the map server (python3, mapserv of cgi-mapserver, gdal_translate) did not start";
    VuitBandes(md);
    md->SRH.tipus = SRH_CARTOGRAFIC;
    strcpy(md->SRH.HorizontalSystemIdentifier, "lat/long-WGS84");
    // With the layer's extent the box would start at 5 - 0.15 = 4.85; the expected -0.15 can come
    // only from the band's.
    md->DescEspacial.env = {5, 6, 40, 41};
    DonaBandesCapa(md)->banda[0].DescEspacial.env = {0, 1, 40, 41};
    const std::string peticio = ms.Url("/wms?SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&LAYERS=relleu&STYLES=&SRS=EPSG:4326&"
                                       "FORMAT=image/png");
    std::string copia = peticio;
    char *llista[1] = {copia.data()};
    // Set by hand because Mapa() asks for the whole layer only. The list stays in force for both
    // calls below, so the empty answer for the missing band cannot be due to a lack of services;
    // TearDown empties it.
    ServeisMapaSituacioMD = {1, llista};
    const std::string plantilla = ms.Carpeta() + "/Template";
    tvtest::RunCommand("mkdir -p " + plantilla + " && /usr/bin/python3 -c 'import sys; from PIL import Image; "
                       "Image.new(\"P\", (1, 1), 1).save(sys.argv[1])' " + plantilla + "/c_situacio.gif");
    strcpy(DirectoriPlantillaMD, tvtest::W(plantilla).c_str());
    char *v = DonaMapaSituacio(md, 0);
    EXPECT_NE(std::string(v), "");
    AlliberaValorMD(v);
    ASSERT_FALSE(ms.Peticions().empty());
    EXPECT_NE(ms.Peticions().back().find("BBOX=-0.15,39.85,1.15,41.15&"), std::string::npos) << ms.Peticions().back();
    // The number of requests so far; an equal number after the next call proves that the server
    // was not asked.
    const size_t abans = ms.Peticions().size();
    v = DonaMapaSituacio(md, 8); // no ninth band: empty, no service asked
    EXPECT_EQ(std::string(v), "");
    AlliberaValorMD(v);
    EXPECT_EQ(ms.Peticions().size(), abans);
}

// The layer is in metres and the service is asked in degrees, so the extent has to be transformed
// before the margins and the box are written. PROJ gives an independent position of two opposite
// corners.
TEST_F(MapaSituacio, LayerInUtm)
{
    MapServerProva ms("mapa_situacio_utm");
    ASSERT_TRUE(ms.Preparat()) << "the map server (python3, mapserv of cgi-mapserver, gdal_translate) did not start";
    md->SRH.tipus = SRH_CARTOGRAFIC;
    strcpy(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    // A square of 100 km, given as minimum and maximum easting, then minimum and maximum northing.
    md->DescEspacial.env = {400000, 500000, 4450000, 4550000};
    const std::string fragment = Mapa(ms, ms.Url("/wms?SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&LAYERS=relleu&"
                                                 "STYLES=&SRS=EPSG:4326&FORMAT=image/png"));
    ASSERT_FALSE(fragment.empty());
    // The box went to degrees: PROJ's cs2cs on the layer's corners lies inside the map's box.
    const std::string darrera = ms.Peticions().back();
    const size_t p = darrera.find("BBOX=");
    ASSERT_NE(p, std::string::npos) << darrera;
    double x0, y0, x1, y1;
    // At version 1.1.1 the box is longitude first, so x0 and x1 are longitudes and y0 and y1
    // latitudes.
    ASSERT_EQ(sscanf(darrera.c_str() + p, "BBOX=%lf,%lf,%lf,%lf", &x0, &y0, &x1, &y1), 4) << darrera;
    // cs2cs follows the axis order of the EPSG definitions: easting and northing go in, but
    // latitude comes out before longitude, which is why the results are read into lat before lon.
    const std::vector<std::string> graus = tvtest::CommandOutputLines(
        "printf '400000 4450000\\n500000 4550000\\n' | cs2cs -f %.9f EPSG:25831 +to EPSG:4326");
    ASSERT_EQ(graus.size(), 2u) << "PROJ's cs2cs (proj-bin) is missing";
    double lat0, lon0, lat1, lon1;
    ASSERT_EQ(sscanf(graus[0].c_str(), "%lf %lf", &lat0, &lon0), 2);
    ASSERT_EQ(sscanf(graus[1].c_str(), "%lf %lf", &lat1, &lon1), 2);
    EXPECT_LT(x0, lon0);
    EXPECT_GT(x1, lon1);
    EXPECT_LT(y0, lat0);
    EXPECT_GT(y1, lat1);
    // An upper bound, since a far too large box would also contain the corners. Here 100 km are
    // about 1.2 degrees of longitude; with 0.15 of margin at each side that makes some 1.5, below
    // 2.
    EXPECT_LT(x1 - x0, 2.0);
    ComprovaImatge(ms, fragment);
}

// The tiled service of the map server: a capabilities document (with the REST template of its tiles or
// without) and one tile for every tile request.
void EscriuServeiTessellat(const MapServerProva &ms)
{
    const std::string docs = ms.Carpeta() + "/docs";
    tvtest::RunCommand("mkdir -p " + docs + " && /usr/bin/python3 -c 'import sys; from PIL import Image; "
                       "Image.new(\"RGB\", (256, 256), (40, 90, 160)).save(sys.argv[1])' " + docs + "/tessela.png");
    // The two documents differ only in the ResourceURL element. Its presence is what leads a
    // client to REST addresses; without it the KVP operations are the only way to a tile.
    for (const bool rest : {false, true}) {
        std::string matrius;
        for (int m = 0; m < 2; m++) {
            // Pixel sizes in metres. The document carries them as scale denominators for the
            // standard 0.28 mm pixel: 20 / 0.00028 = 71428.571429 and 10 / 0.00028 = 35714.285714.
            const double res = m == 0 ? 20 : 10;
            matrius += "<TileMatrix><ows:Identifier>" + std::to_string(m) + "</ows:Identifier><ScaleDenominator>" +
                       std::to_string(res / 0.00028) +
                       "</ScaleDenominator><TopLeftCorner>400000 4700000</TopLeftCorner><TileWidth>256</TileWidth>"
                       "<TileHeight>256</TileHeight><MatrixWidth>" + std::to_string(2 << m) + "</MatrixWidth><MatrixHeight>" +
                       std::to_string(2 << m) + "</MatrixHeight></TileMatrix>";
        }
        // The lambda is called where it is written, with the operation's name, and the two results
        // are joined: capabilities and tiles share one KVP address.
        const std::string operacio = [&](const char *nom) {
            return std::string("<ows:Operation name=\"") + nom + "\"><ows:DCP><ows:HTTP><ows:Get xlink:href=\"" +
                   ms.Url("/wmts?") + "\"><ows:Constraint name=\"GetEncoding\"><ows:AllowedValues><ows:Value>KVP"
                   "</ows:Value></ows:AllowedValues></ows:Constraint></ows:Get></ows:HTTP></ows:DCP></ows:Operation>";
        }("GetCapabilities") + [&](const char *nom) {
            return std::string("<ows:Operation name=\"") + nom + "\"><ows:DCP><ows:HTTP><ows:Get xlink:href=\"" +
                   ms.Url("/wmts?") + "\"><ows:Constraint name=\"GetEncoding\"><ows:AllowedValues><ows:Value>KVP"
                   "</ows:Value></ows:AllowedValues></ows:Constraint></ows:Get></ows:HTTP></ows:DCP></ows:Operation>";
        }("GetTile");
        // The row comes before the column in this path, the reverse of the argument order of our
        // builders. The test that reads the log relies on this layout and on the /rest/orto/
        // prefix.
        const std::string plantilla = ms.Url("/rest/orto/{Style}/{TileMatrixSet}/{TileMatrix}/{TileRow}/{TileCol}.png");
        tvtest::WriteFile(
            docs + (rest ? "/rest_caps.xml" : "/kvp_caps.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Capabilities xmlns=\"http://www.opengis.net/wmts/1.0\" "
            "xmlns:ows=\"http://www.opengis.net/ows/1.1\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.0.0\">"
            "<ows:ServiceIdentification><ows:Title>prova</ows:Title><ows:ServiceType>OGC WMTS</ows:ServiceType>"
            "<ows:ServiceTypeVersion>1.0.0</ows:ServiceTypeVersion></ows:ServiceIdentification>"
            "<ows:OperationsMetadata>" + operacio + "</ows:OperationsMetadata><Contents><Layer><ows:Title>orto</ows:Title>"
            "<ows:WGS84BoundingBox><ows:LowerCorner>1.80 42.37</ows:LowerCorner><ows:UpperCorner>1.90 42.44</ows:UpperCorner>"
            "</ows:WGS84BoundingBox><ows:Identifier>orto</ows:Identifier><Style isDefault=\"true\"><ows:Identifier>default"
            "</ows:Identifier></Style><Format>image/png</Format><TileMatrixSetLink><TileMatrixSet>UTM31</TileMatrixSet>"
            "</TileMatrixSetLink>" +
                (rest ? "<ResourceURL format=\"image/png\" resourceType=\"tile\" template=\"" + plantilla + "\"/>" : std::string()) +
                "</Layer><TileMatrixSet><ows:Identifier>UTM31</ows:Identifier><ows:SupportedCRS>urn:ogc:def:crs:EPSG::25831"
                "</ows:SupportedCRS>" + matrius + "</TileMatrixSet></Contents></Capabilities>\n");
    }
}

// Tile requests of both clients are taken from the log and rebuilt. KVP ones are parsed, built
// again for the same tile and compared as Python reads them; REST ones are compared as text with
// the address our template gives.
TEST(ServeiMapes, TileRequestsOfRealClients)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    MapServerProva ms("wmts_clients");
    ASSERT_TRUE(ms.Preparat()) << "the map server (python3, mapserv of cgi-mapserver, gdal_translate) did not start";
    EscriuServeiTessellat(ms);
    const std::string d = ms.Carpeta();
    // OWSLib's tile request (KVP), and GDAL's WMTS driver on both documents: KVP, then the REST template.
    tvtest::WriteFile(d + "/client_wmts.py",
                      "import sys\nfrom owslib.wmts import WebMapTileService\n"
                      "w = WebMapTileService(sys.argv[1])\n"
                      "w.gettile(layer='orto', tilematrixset='UTM31', tilematrix='1', row=2, column=3, format='image/png').read()\n");
    ASSERT_EQ(tvtest::RunCommand("/usr/bin/python3 " + d + "/client_wmts.py " +
                                 tvtest::QuoteForCommand(ms.Url("/wmts?SERVICE=WMTS&REQUEST=GetCapabilities")) + " 2>&1"),
              0)
        << "OWSLib (python3-owslib) failed";
    for (const char *doc : {"/wmts?SERVICE=WMTS&REQUEST=GetCapabilities", "/rest/1.0.0/WMTSCapabilities.xml"})
        ASSERT_EQ(tvtest::RunCommand("GDAL_HTTP_PROXY= http_proxy= GDAL_DEFAULT_WMS_CACHE_PATH=" + d +
                                         "/cache gdal_translate -q -of PNG -outsize 64 64 " +
                                     tvtest::QuoteForCommand("WMTS:" + ms.Url(doc) + ",layer=orto") + " " + d + "/wmts.png 2>&1"),
                  0)
            << "GDAL's WMTS driver failed on " << doc;
    // Counted so that a client which sent no tile request of a kind makes the test fail, rather
    // than leaving the loop with nothing to check.
    int kvp = 0, rest = 0;
    for (const std::string &l : ms.Peticions()) {
        // Capabilities requests match neither branch and are passed over.
        if (l.find("GetTile") != std::string::npos) {
            // Every parameter as Python reads it; the kind, layer, style, set and format in our record.
            PETICIO_SERVEI p{};
            ASSERT_EQ(InterpretaPeticioServei(ms.Url(l).c_str(), &p), 0) << l;
            EXPECT_EQ(p.tipus, SERVEI_WMTS);
            EXPECT_STREQ(p.capes, "orto");
            ASSERT_NE(p.joc_matrius, nullptr);
            EXPECT_STREQ(p.joc_matrius->identificador, "UTM31");
            EXPECT_STREQ(p.format, "image/png");
            EXPECT_TRUE(std::string(p.estils).empty() || std::string(p.estils) == "default") << p.estils;
            // Built again for the same tile, the request names the same tile as the client's.
            char v[32];
            std::string copia = l;
            // Each call works on a fresh copy of the line, because DonaValorParametreQuery takes
            // writable text. The value comes through the shared buffer v and is returned as a
            // string of its own, so several calls can be used in one expression. A missing
            // parameter gives an empty string, on which std::stoi would throw.
            auto valor = [&](const char *nom) {
                std::string c = copia;
                return DonaValorParametreQuery(v, sizeof v, nom, c.data(), 0, 1) ? std::string(v) : std::string();
            };
            if (std::stoi(valor("TILECOL")) < 0 || std::stoi(valor("TILEROW")) < 0) {
                // A tile outside its matrix: a record names such a tile with no position at all.
                AlliberaMembresPeticioServei(&p);
                continue;
            }
            // A set with one matrix, carrying the identifier the client asked for, is lent to the
            // record so the builder can name it. It lives on the stack and must be detached before
            // the record's members are released.
            MATRIU_TESSELS m{};
            snprintf(m.identificador, sizeof m.identificador, "%s", valor("TILEMATRIX").c_str());
            p.joc_matrius->matrius = &m;
            p.joc_matrius->n_matrius = 1;
            char nostra[1024];
            ASSERT_EQ(DonaPeticioGetTile(nostra, sizeof nostra, &p, std::stoi(valor("TILECOL")), std::stoi(valor("TILEROW")),
                                         0, PETICIO_AMB_ADRECA),
                      0);
            // Both lists begin with the path and go on with the sorted parameters, so a different
            // address, an extra parameter or a missing one fails, while order and letter case do
            // not matter.
            const std::vector<std::string> a = LecturaTessela(d, ms.Url(l)), b = LecturaTessela(d, nostra);
            EXPECT_EQ(a, b) << l << "\n" << nostra;
            // Takes the borrowed matrix back, so that the release below does not reach memory that
            // the record does not own.
            p.joc_matrius->matrius = nullptr;
            p.joc_matrius->n_matrius = 0;
            AlliberaMembresPeticioServei(&p);
            kvp++;
        } else if (l.rfind("/rest/orto/", 0) == 0) {
            // The REST address GDAL asked for is the one our template gives for that tile.
            int m = -1, f = -1, c = -1;
            // The path gives matrix, row and column in that order; the result must be 3, or the
            // address does not follow the template.
            ASSERT_EQ(sscanf(l.c_str(), "/rest/orto/default/UTM31/%d/%d/%d.png", &m, &f, &c), 3) << l;
            PETICIO_SERVEI p{};
            // The record comes from a KVP request with the same layer, style, set and format, as
            // the parser reads parameters; the REST template is then put in by hand.
            ASSERT_EQ(InterpretaPeticioServei(ms.Url("/rest?SERVICE=WMTS&REQUEST=GetTile&LAYER=orto&STYLE=default&"
                                                     "TILEMATRIXSET=UTM31&FORMAT=image/png").c_str(),
                                              &p),
                      0);
            MATRIU_TESSELS mt{};
            snprintf(mt.identificador, sizeof mt.identificador, "%d", m);
            p.joc_matrius->matrius = &mt;
            p.joc_matrius->n_matrius = 1;
            // The capabilities' own template ("{Style}") and our spelling ("{style}"), with the style "default":
            // its segment stays, as GDAL asked for it.
            for (const char *plantilla : {"/rest/orto/{Style}/{TileMatrixSet}/{TileMatrix}/{TileRow}/{TileCol}.png",
                                          "/rest/orto/{style}/{TileMatrixSet}/{TileMatrix}/{TileRow}/{TileCol}.{format_extension}"}) {
                // The record owns its template as memory from malloc, so the former one is freed,
                // harmlessly if it is null, and the new one comes from strdup. The last one is
                // left for AlliberaMembresPeticioServei.
                free(p.plantilla_url);
                p.plantilla_url = strdup(ms.Url(plantilla).c_str());
                char adreca[1024];
                // Column before row here, though the path has them the other way round.
                ASSERT_EQ(DonaURLTesselaREST(adreca, sizeof adreca, &p, c, f, 0), 0);
                EXPECT_EQ(std::string(adreca), ms.Url(l)) << plantilla;
            }
            p.joc_matrius->matrius = nullptr;
            p.joc_matrius->n_matrius = 0;
            AlliberaMembresPeticioServei(&p);
            rest++;
        }
    }
    // At least one from each client. GDAL's number depends on how many tiles it chooses to read,
    // so no exact count is asked.
    EXPECT_GE(kvp, 2) << "OWSLib's and GDAL's KVP tile requests";
    EXPECT_GE(rest, 1) << "GDAL's REST tile requests";
}

// Scale denominators and pixel sizes of tile matrices: GDAL's WMTS driver reads the pixel size of the finest
// matrix of the served set, and our copy of the same set turns its scale denominators into the same sizes.
class MatriusTessels : public tvtest::CatalegRes {};

TEST_F(MatriusTessels, PixelSizesAsGdalReadsThem)
{
    MapServerProva ms("wmts_matrius");
    ASSERT_TRUE(ms.Preparat()) << "the map server (python3, mapserv of cgi-mapserver, gdal_translate) did not start";
    EscriuServeiTessellat(ms);
    const std::vector<std::string> info = tvtest::CommandOutputLines(
        "GDAL_HTTP_PROXY= http_proxy= GDAL_DEFAULT_WMS_CACHE_PATH=" + ms.Carpeta() + "/cache gdalinfo " +
        tvtest::QuoteForCommand("WMTS:" + ms.Url("/wmts?SERVICE=WMTS&REQUEST=GetCapabilities") + ",layer=orto") + " 2>&1");
    double gdal = 0;
    // Stops at the first line with a pixel size. If gdalinfo fails, no line matches, the value
    // stays 0 and the assertion below reports it.
    for (const std::string &l : info)
        if (sscanf(l.c_str(), "Pixel Size = (%lf,", &gdal) == 1) break;
    ASSERT_GT(gdal, 0) << "GDAL's WMTS driver (gdal-bin) gave no pixel size";
    JOC_MATRIUS_TESSELS joc{}, copia{};
    strcpy(joc.identificador, "UTM31");
    strcpy(joc.crs, "EPSG:25831");
    MATRIU_TESSELS m[2]{};
    m[0].denominador_escala = 20 / 0.00028; // as the served document writes them
    m[1].denominador_escala = 10 / 0.00028;
    joc.matrius = m;
    joc.n_matrius = joc.capacitat_matrius = 2;
    // With 1 as its last argument the copy turns scale denominators into pixel sizes, so
    // afterwards denominador_escala holds metres per pixel: 20 / 0.00028 becomes 20 again. The
    // set's own CRS gives the factor.
    ASSERT_EQ(CopiaJocMatriusTessels(&joc, &copia, 1), 0);
    // Matrix 1 is the finest, the one whose pixel size GDAL reports. The tolerance is relative
    // because GDAL's number has passed through printed text on both sides.
    EXPECT_NEAR(copia.matrius[1].denominador_escala, gdal, 1e-9 * gdal);
    EXPECT_NEAR(copia.matrius[0].denominador_escala, 20, 1e-12);
    // Only the copy has matrices of its own to release; joc points at the local array m.
    AlliberaJocMatriusTessels(&copia);
    // A CRS in metres: 1000 / 0.28; in degrees on WGS 84 (a = 6378137 m): a x 2 pi / 360 x 1000 / 0.28.
    EXPECT_NEAR(DonaFactorEscalaCRS("EPSG:25831", 0), 3571.428571428571, 1e-9);
    // One degree is about 111319.49 m on the equator, which makes the factor about 397569610. The
    // tolerance is wider than for metres because the number itself is some hundred thousand times
    // larger.
    EXPECT_NEAR(DonaFactorEscalaCRS("EPSG:4326", 0), 6378137.0 * 2 * M_PI / 360 * 1000 / 0.28, 1e-3);
    MATRIU_TESSELS una{};
    // The denominator of a 25 m pixel, about 89285.71. A single matrix has no CRS of its own, so
    // the copy below receives it as an argument.
    una.denominador_escala = 3571.428571428571 * 25;
    MATRIU_TESSELS d{};
    ASSERT_EQ(CopiaMatriuTessels(&una, &d, 1, "EPSG:25831"), 0);
    EXPECT_NEAR(d.denominador_escala, 25, 1e-9);
    // A null source is refused with 1 instead of being read.
    EXPECT_EQ(CopiaMatriuTessels(nullptr, &d, 1, "EPSG:25831"), 1);
}

// Requests taken apart and built again, read by Python's urllib.parse as servers read them: every value of
// the rebuilt request equals the last one of its name in the client's URL (layers, styles, format, reference
// system, dimensions; reserved characters, blanks, controls and UTF-8 text among them), each parameter
// appears once, nothing is cut into a fragment, and http.client accepts the address as it stands.
TEST(ServeiMapes, RebuiltRequestsReadAsUrllibReadsTheOriginal)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    // Each row pairs a client's URL with the names whose values must survive. The rows cover UTF-8
    // text, reserved characters, controls and blanks, repeated names in different letter case, SRS
    // beside CRS, and WMTVER beside VERSION. In the repeated ones the last value has to win: TIME
    // is 2011 and DIM_BAND is 2.
    const struct {
        const char *url, *noms;
    } casos[] = {
        {"http://s/w?request=GetMap&layers=%E2%82%AC&styles=&srs=EPSG:4326&format=image/png", "LAYERS STYLES SRS FORMAT"},
        {"http://s/w?request=GetMap&VERSION=1.3.0&layers=caf%C3%A9,%E2%80%9Cb%E2%80%9D&styles=na%C3%AFf&crs=EPSG:4326&"
         "format=image/png&TIME=2010%E2%80%932011",
         "LAYERS STYLES CRS FORMAT TIME"},
        {"http://s/w?request=GetMap&layers=a%23b&styles=s%23t&srs=EPSG:23031&format=image/png;%20mode%3D8bit",
         "LAYERS STYLES SRS FORMAT"},
        {"http://s/w?request=GetMap&layers=a%01b%20c+d%7F&styles=%3F%26%3D%25&srs=EPSG:1&format=image/png", "LAYERS STYLES SRS"},
        {"http://s/w?MAP=x&request=GetMap&layers=a&LAYERS=b&styles=x&STYLES=y&srs=EPSG:1&format=image/jpeg&FORMAT=image/png&"
         "TIME=2010&time=2011&DIM_BAND=1&DIM_BAND=2",
         "LAYERS STYLES FORMAT TIME DIM_BAND MAP"},
        {"http://s/w?request=GetMap&VERSION=1.3.0&SRS=EPSG:4326&CRS=EPSG:3857&layers=a&format=image/png", "CRS LAYERS"},
        {"http://s/w?request=GetMap&WMTVER=1.0.0&VERSION=1.1.1&layers=a&srs=EPSG:1&format=image/png", "VERSION LAYERS"},
    };
    const std::string carpeta = tvtest::NewFolder("peticions_urllib");
    // One line per case with three columns split by tabs. A raw tab or line break left in a
    // rebuilt URL would spoil the columns, so it could not pass unnoticed.
    std::string parells;
    for (const auto &c : casos) {
        PETICIO_SERVEI p{};
        ASSERT_EQ(InterpretaPeticioServei(c.url, &p), 0) << c.url;
        char out[4096];
        // No envelope is given, as this test compares only the values carried over from the
        // client's URL and not the box.
        ASSERT_EQ(DonaPeticioGetMap(out, sizeof out, &p, nullptr, 10, 10, PETICIO_AMB_ADRECA), 0) << c.url;
        AlliberaMembresPeticioServei(&p);
        parells += std::string(c.url) + "\t" + out + "\t" + c.noms + "\n";
    }
    tvtest::WriteFile(carpeta + "/parells.txt", parells);
    // The file is opened as ASCII, so a raw byte above 127 stops the script and the count of lines
    // below fails. For each name the rebuilt URL must hold a list with exactly one value, equal to
    // the last one in the original; a name written twice fails even if both values agree. Blanks
    // and controls left unescaped, or a "#" that begins a fragment, are reported apart.
    tvtest::WriteFile(carpeta + "/llegeix.py",
                      "import sys, re, urllib.parse\n"
                      "for linia in open(sys.argv[1], encoding='ascii'):\n"
                      "    orig, nova, noms = linia.rstrip('\\n').split('\\t')\n"
                      "    def llegeix(u):\n"
                      "        d = {}\n"
                      "        for k, v in urllib.parse.parse_qsl(urllib.parse.urlsplit(u).query, keep_blank_values=True):\n"
                      "            d.setdefault(k.upper(), []).append(v)\n"
                      "        return d\n"
                      "    a, b = llegeix(orig), llegeix(nova)\n"
                      "    errors = []\n"
                      "    if urllib.parse.urlsplit(nova).fragment or re.search('[\\x00-\\x20\\x7f-\\xff]', nova):\n"
                      "        errors.append('not a whole URL')\n"
                      "    for n in noms.split():\n"
                      "        if b.get(n) != [a[n][-1]]:\n"
                      "            errors.append('%s %r against %r' % (n, b.get(n), a[n]))\n"
                      "    if 'SRS' in b and 'CRS' in b: errors.append('both SRS and CRS')\n"
                      "    if 'WMTVER' in b and 'VERSION' in b: errors.append('both WMTVER and VERSION')\n"
                      "    print(' ; '.join(errors) or 'OK')\n");
    const std::vector<std::string> r =
        tvtest::CommandOutputLines("/usr/bin/python3 " + carpeta + "/llegeix.py " + carpeta + "/parells.txt");
    // The script prints one line per case, so fewer lines mean that it did not start or stopped
    // halfway, and indexing casos by line would pair the wrong rows.
    ASSERT_EQ(r.size(), std::size(casos)) << "python3 (urllib.parse) did not run";
    for (size_t i = 0; i < r.size(); i++) EXPECT_EQ(r[i], "OK") << casos[i].url;
}

} // namespace
