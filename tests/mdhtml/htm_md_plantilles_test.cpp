// The templates that the product ships (sample/Template), filled from a full record of a raster as a host
// program writes them beside their pictures: each page parses as HTML for libxml2, shows every value of the
// record that its sections name (the complete templates name them all), shows no key in place of a value,
// and refers only to pictures that exist beside it or are embedded in it.
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <libxml/HTMLparser.h>
#include <png.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "general/fitxpar.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_plantilla.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_llinatge.h"
#include "refsys/cataleg_sr.h"
#include "refsys/f_snyder.h"
#include "registre_complet_md.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

// Base names without extension, used both to copy the templates in SetUp and to drive the page
// test. The prefix matters: a name beginning with PlantillaCompleta is held to the stricter
// checks, so a new one under that prefix must name every key of kValors.
const char *const kPlantilles[] = {"PlantillaCompleta",     "PlantillaCompletaKestoPlus",
                                   "PlantillaCompletaInterna", "PlantillaCompletaInternaKestoPlus",
                                   "PlantillaResum",        "PlantillaResumKestoPlus",
                                   "PlantillaCoreISO",      "PlantillaCoreISOKestoPlus"};

// A value of the full record and the key that shows it.
struct ValorRegistre {
    const char *clau, *text;
};
// The texts must agree with what RegistreComplet and Completa put in the record; changing a value
// there means changing it here. They are searched for in the parsed page, where libxml2 holds text
// as UTF-8, hence the degree sign written as the two bytes C2 B0.
const ValorRegistre kValors[] = {
    {"IDENTIFICATION:DatasetTitle", "Orthophoto"},
    {"IDENTIFICATION:AlternateTitle", "Orto"},
    {"IDENTIFICATION:dataSetIdentifier:code", "ES.ICC.ORTO"},
    {"IDENTIFICATION:Keyword", "Orthoimagery"},
    {"OVERVIEW:summary", "A summary"},
    {"OVERVIEW:purpose", "A purpose"},
    {"OVERVIEW:ORGANISME:organisationName", "Survey"},
    {"OVERVIEW:ORGANISME:ADDRESS:electronicMailAddress", "survey@example.org"},
    {"OVERVIEW:CONSTRAINTS:LIMITATIONS:useLimitation", "No limitations"},
    {"METADADES:FileIdentifier", "ES.ICC.ORTO.MD"},
    {"METADADES:ORGANISME:organisationName", "Cartographic Office"},
    {"METADADES:ORGANISME:ADDRESS:electronicMailAddress", "info@example.org"},
    {"METADADES:ORGANISME:PHONE:voice", "+34 930 000 000"},
    {"METADADES:ORGANISME:ADDRESS:city", "Girona"},
    {"SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:HorizontalSystemIdentifier", "lat/long-ETRS89"},
    {"EXTENT:MinLat", "40\xC2\xB0 30' 0''"},
    {"EXTENT:MaxLat", "42\xC2\xB0 52' 30''"},
    {"QUALITY:LINEAGE:LineageStatement", "Flight of 2019"},
    {"QUALITY:LINEAGE:History", "Aerotriangulation"},
    {"DISTRIBUTION_INFO:ORGANISME:organisationName", "Distribution Centre"},
    {"DISTRIBUTION_INFO:ORGANISME:TRANSFER_OPTIONS:ONLINE_RESOURCE:linkage", "https://example.org/download"},
    {"DISTRIBUTION_INFO:FORMAT:name", "GeoTIFF"},
    {"DISTRIBUTION_INFO:TRANSFER_OPTIONS:ONLINE_RESOURCE:linkage", "https://example.org/layer"},
    {"NomCamp", "nir"},
};

// What the summary and core templates must name at least.
const char *const kClausMinimes[] = {"IDENTIFICATION:DatasetTitle", "OVERVIEW:summary", "OVERVIEW:ORGANISME:organisationName",
                                     "METADADES:ORGANISME:organisationName",
                                     "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:HorizontalSystemIdentifier", "EXTENT:MinLat",
                                     "QUALITY:LINEAGE:LineageStatement",
                                     "DISTRIBUTION_INFO:TRANSFER_OPTIONS:ONLINE_RESOURCE:linkage"};

// Keys whose getters come with the section and situation-map pictures: until then they show their name.
bool ClauDImatgePendent(const std::string &clau)
{
    // A match at position 0 is a prefix test. The trailing colon in "IDENTIFICATION:Keyword:"
    // keeps the plain key IDENTIFICATION:Keyword outside the exemption, so that one is still
    // checked.
    return clau.rfind("Icon_", 0) == 0 || clau.find("AmbIcones") != std::string::npos ||
           clau == "IDENTIFICATION:KeywordsNOThemesINSPIRE" || clau.rfind("IDENTIFICATION:Keyword:", 0) == 0 ||
           clau == "IDENTIFICATION:Keyword_type" || clau == "EXTENT:ExtensioComAMapa";
}

// Walks a node, its following siblings and, by recursion, their children, appending in document
// order. Text pieces are joined with no separator, so a value split by inline markup is still
// found whole. Both outputs accumulate; the caller passes them empty.
void TextDOM(xmlNodePtr n, std::string &text, std::vector<std::string> &imatges)
{
    for (; n; n = n->next) {
        if (n->type == XML_TEXT_NODE && n->content) text += (const char *)n->content;
        if (n->type == XML_ELEMENT_NODE && !xmlStrcasecmp(n->name, BAD_CAST "img")) {
            xmlChar *src = xmlGetProp(n, BAD_CAST "src");
            // An img without src is recorded as an empty string rather than dropped, so the
            // picture check later rejects it. The text is copied before xmlFree because xmlGetProp
            // returns an allocated string that the caller owns.
            imatges.push_back(src ? (const char *)src : "");
            xmlFree(src);
        }
        // Style rules are not text a reader sees, so their content is left out of the search; the
        // loop still goes on to the next sibling.
        if (n->type == XML_ELEMENT_NODE && !xmlStrcasecmp(n->name, BAD_CAST "style")) continue;
        TextDOM(n->children, text, imatges);
    }
}

// Gives each test its own folder, record and parameter file. The program finds the parameter file
// through the global NomFitxerParametres, which is redirected during the test and put back
// afterwards.
class PlantillesMD : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        AlliberaTaulesCatalegSR();
        dir = tvtest::NewFolder("plantilles_md");
        md = CreaMetadades();
        ASSERT_NE(md, nullptr);
        // Must run before Completa, which writes into the first organisation, the first
        // distributor and the table descriptor without allocating them.
        RegistreComplet(md);
        Completa();
        // The template folder as the installer leaves it: the templates and the pictures drawn for them.
        plantilles = dir + "/Template";
        fs::create_directories(plantilles);
        for (const char *p : kPlantilles)
            fs::copy_file(std::string(TALVERA_SOURCE_DIR) + "/sample/Template/" + p + ".htm",
                          plantilles + "/" + p + ".htm");
        const fs::path imatges = fs::path(TALVERA_BINARY_DIR) / "installer" / "Template";
        ASSERT_TRUE(fs::exists(imatges / "blanc.gif")) << "the pictures are drawn by the build: " << imatges;
        // The recursive copy brings the picture subfolders too. Files already present are kept, so
        // the templates taken from the source tree win over any of the same name in the build
        // folder.
        fs::copy(imatges, plantilles, fs::copy_options::recursive | fs::copy_options::skip_existing);
        par = tvtest::W(dir + "/Talvera.par");
        tvtest::WriteFile(dir + "/Talvera.par", "[Talvera]\r\nPlantillaDir=" + tvtest::W(plantilles) + "\r\n");
        abans = NomFitxerParametres;
        // The global points into the buffer of the member par, so par must not be reassigned or
        // destroyed while the global refers to it.
        NomFitxerParametres = par.data();
    }
    void TearDown() override
    {
        // Restored here, while par still exists, because the fixture's strings are destroyed after
        // TearDown.
        NomFitxerParametres = abans;
        AlliberaMetadades(md);
        AturaGeneracioMD = 0;
        AlliberaTaulesCatalegSR();
        fs::remove_all(dir);
    }
    // The record of the fixture made fuller: two bands, a contact's telephone and city, a lineage process,
    // a distributor's name, a format and a transfer option of the layer.
    void Completa()
    {
        strcpy(md->FileIdentifier, "ES.ICC.ORTO.MD");
        BD_GENERICA *g = (BD_GENERICA *)md->taula.descriptor;
        // The count passed to CreaBandes has to match nBandes. Having two bands is what the
        // "Multiband image" check on the complete templates relies on.
        g->banda = CreaBandes(2);
        g->nBandes = 2;
        g->banda[0].nom = strdup("red");
        g->banda[1].nom = strdup("nir");
        md->VisioGeneral.objects = 'I';
        DADES_ORGANISME &o = md->metadades.Organismes[0];
        o.nPhoneVoice = 1;
        // phoneVoice is an array of fixed-size character rows; one zeroed row matches the count of
        // 1 set above.
        o.phoneVoice = (char(*)[MIDA_TELEFON])calloc(1, MIDA_TELEFON);
        strcpy(o.phoneVoice[0], "+34 930 000 000");
        strcpy(o.city, "Girona");
        LLINATGE &ll = md->llinatge;
        ll.nProcessos = 1;
        // The zeroed allocation leaves the members not set here as null or zero; the date is then
        // initialised through its own function instead of being left as zero bytes.
        ll.Processos = (PROCES_LLINATGE *)calloc(1, sizeof(PROCES_LLINATGE));
        ll.Processos[0].history = strdup("Aerotriangulation");
        IniciaPeriode(&ll.Processos[0].date);
        strcpy(md->distribucio.Distributors[0].organisme.OrganisationName, "Distribution Centre");
        md->distribucio.nFormat = 1;
        md->distribucio.Format = (FORMAT_DISTRIBUCIO *)calloc(1, sizeof(FORMAT_DISTRIBUCIO));
        md->distribucio.Format[0].name.text[0] = strdup("GeoTIFF");
        md->distribucio.nTransferOptions = 1;
        md->distribucio.TransferOptions = (OPCIO_TRANSFERENCIA *)calloc(1, sizeof(OPCIO_TRANSFERENCIA));
        md->distribucio.TransferOptions[0].nRecursos = 1;
        md->distribucio.TransferOptions[0].Recursos = (RECURS_EN_LINIA *)calloc(1, sizeof(RECURS_EN_LINIA));
        strcpy(md->distribucio.TransferOptions[0].Recursos[0].linkage, "https://example.org/layer");
    }
    tvtest::ResWorkFolder res; // the reference-system catalogue
    std::string dir, plantilles, par;
    char *abans = nullptr;
    METADADES_CAPA *md = nullptr;
};

// What a page must show is derived from its own template: the keys are collected from the markers,
// the page is written and parsed, and the record's value is sought for each key named. kValors and
// kClausMinimes then set which keys a template may not omit.
TEST_F(PlantillesMD, EachShippedTemplateMakesAPageOfTheRecord)
{
    for (const char *nom : kPlantilles) {
        SCOPED_TRACE(nom);
        const std::string plantilla = tvtest::ReadFile(plantilles + "/" + nom + ".htm");
        // The keys that the template's value markers name.
        std::set<std::string> claus;
        // Group 1 is the bare key: "ReadClauText:MAJ:EXTENT:MinLat## -->" gives EXTENT:MinLat, the
        // optional MAJ: being dropped. The marker may end in "-->" or "--!". Collecting into a set
        // merges repeated keys.
        static const std::regex marcador("ReadClauText:(?:MAJ:)?([^#]+)## --[>!]");
        for (std::sregex_iterator i(plantilla.begin(), plantilla.end(), marcador), fi; i != fi; ++i)
            claus.insert((*i)[1]);
        // The page goes to a folder other than the template's, so a picture found beside it later
        // cannot simply be the template's own copy.
        const std::string document = dir + "/doc/" + nom + ".htm";
        ASSERT_EQ(EscriuDocumentMD(md, tvtest::W(document).c_str(), tvtest::W(plantilles + "/" + nom + ".htm").c_str(),
                                   "dades.rel", 1, "Talvera", 0, "Prova", 0, 0, 1, nullptr),
                  0);
        const std::string pagina = tvtest::ReadFile(document);

        htmlParserCtxtPtr ctxt = htmlNewParserCtxt();
        ASSERT_TRUE(ctxt);
        // The flags silence the reporting of errors and forbid network access; errors are still
        // recorded in the context.
        htmlDocPtr doc = htmlCtxtReadMemory(ctxt, pagina.data(), (int)pagina.size(), "doc.htm", nullptr,
                                            HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
        ASSERT_TRUE(doc) << pagina;
        // The HTML parser repairs bad markup and still returns a tree, so a non-null document
        // proves little. These two fields must be read before the context is freed.
        EXPECT_TRUE(ctxt->wellFormed) << pagina;
        EXPECT_EQ(ctxt->errNo, 0) << pagina;
        std::string text;
        std::vector<std::string> imatges;
        TextDOM(xmlDocGetRootElement(doc), text, imatges);
        // The context does not own the finished tree, so both are released. The collected text and
        // picture names are copies and stay valid.
        xmlFreeDoc(doc);
        htmlFreeParserCtxt(ctxt);

        // Every value its sections name; the complete templates name them all, the others the essentials.
        const bool completa = std::string(nom).rfind("PlantillaCompleta", 0) == 0;
        for (const ValorRegistre &v : kValors) {
            if (completa) {
                EXPECT_TRUE(claus.count(v.clau)) << "not named: " << v.clau;
            }
            // A summary or core template is checked only for the values it names, so leaving out
            // an optional key is not a failure.
            if (claus.count(v.clau)) {
                EXPECT_NE(text.find(v.text), std::string::npos) << v.clau << "\n" << text;
            }
        }
        for (const char *c : kClausMinimes) EXPECT_TRUE(claus.count(c)) << "not named: " << c;
        // The complete templates draw the theme tree of the layer's table with its pictures.
        if (completa) {
            EXPECT_NE(text.find("Multiband image"), std::string::npos) << "no theme tree\n" << text;
        }
        // No marker left and no key in place of its value.
        EXPECT_EQ(pagina.find("##"), std::string::npos) << pagina;
        for (const std::string &c : claus)
            if (c.find(':') != std::string::npos && !ClauDImatgePendent(c)) {
                // The lookahead stops a key from matching inside a longer one:
                // IDENTIFICATION:Keyword is not found in IDENTIFICATION:Keyword_type. Keys enter
                // the expression unescaped, so they must hold no regex metacharacters. Keys
                // without a colon, such as NomCamp, are skipped because they could be ordinary
                // words.
                EXPECT_FALSE(std::regex_search(text, std::regex(c + "(?![A-Za-z0-9_:])"))) << c << "\n" << text;
            }
        // Pictures: embedded, or beside the page.
        if (completa) {
            // Without this, a page with no pictures at all would pass the loop below unexamined.
            EXPECT_FALSE(imatges.empty());
        }
        for (const std::string &src : imatges) {
            if (src.rfind("data:image/", 0) == 0) continue;
            // Only a bare file name passes: "blanc.gif" is accepted if it exists in doc, while
            // "Template/blanc.gif" fails on the slash and a web address on its colon.
            EXPECT_TRUE(!src.empty() && src.find_first_of("/\\:") == std::string::npos &&
                        fs::exists(fs::path(dir) / "doc" / src))
                << src;
        }
    }
    const auto &caixes = tvtest::User().boxes;
    EXPECT_TRUE(caixes.empty()) << (caixes.empty() ? std::string() : caixes[0].text);
}

// The pictures shipped beside the templates decode with giflib and libpng to the sizes the pages expect.
TEST_F(PlantillesMD, ShippedPicturesDecode)
{
    const fs::path imatges = fs::path(plantilles);
    for (const char *nom : {"blanc.gif", "blanc1p1.gif", "ico_banda.gif", "ico_camp_dbf.gif", "ico_camp_odbc.gif",
                            "ico_dbf.gif", "ico_multibanda.gif", "ico_odbc.gif", "ico_rel.gif", "l_bifurca.gif",
                            "l_canto.gif", "l_vertical.gif"}) {
        int error = 0;
        GifFileType *gif = DGifOpenFileName((imatges / nom).string().c_str(), &error);
        ASSERT_TRUE(gif) << nom << " " << error;
        // Opening reads just the header; DGifSlurp decodes the image data and fills in the image
        // records, so the count of 1 below is meaningful only after it.
        EXPECT_EQ(DGifSlurp(gif), GIF_OK) << nom;
        const int mida = std::string(nom) == "blanc1p1.gif" ? 1 : 16;
        EXPECT_EQ(gif->SWidth, mida) << nom;
        EXPECT_EQ(gif->SHeight, mida) << nom;
        EXPECT_EQ(gif->ImageCount, 1) << nom;
        DGifCloseFile(gif, &error);
    }
    size_t n = 0;
    for (const char *carpeta : {"pestanyes", "topic_category", "IS"})
        for (const auto &f : fs::directory_iterator(imatges / carpeta)) {
            png_image im;
            // The simplified libpng interface requires a zeroed structure with the version set
            // before the first call.
            memset(&im, 0, sizeof im);
            im.version = PNG_IMAGE_VERSION;
            ASSERT_TRUE(png_image_begin_read_from_file(&im, f.path().string().c_str())) << f.path();
            // Set after the header is read, since that call fills in the file's own format, and
            // before the buffer is sized, since PNG_IMAGE_SIZE depends on it: 24 x 24 pixels of 4
            // bytes make 2304 bytes.
            im.format = PNG_FORMAT_RGBA;
            std::vector<png_byte> px(PNG_IMAGE_SIZE(im));
            EXPECT_TRUE(png_image_finish_read(&im, nullptr, px.data(), 0, nullptr)) << f.path() << im.message;
            EXPECT_EQ(im.width, 24u);
            EXPECT_EQ(im.height, 24u);
            n++;
        }
    // Every entry of the three folders is decoded and counted, 62 in total, so adding or removing
    // a picture means updating this sum.
    EXPECT_EQ(n, 8u + 20u + 34u);
    for (const char *nom : {"pestanyes/metadata.png", "pestanyes/distribution.png", "topic_category/farming.png",
                            "topic_category/utilities.png", "IS/AD.png", "IS/US.png"})
        EXPECT_TRUE(fs::exists(imatges / nom)) << nom;
}

} // namespace
