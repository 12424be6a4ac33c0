// ISO 19139 documents checked from outside: for a raster, a vector layer and an image in the product's
// graphic system, the document written from the ISO template is well-formed XML for xmllint, and every
// code-list value in it is one of ISO 19115's lists (the fixture written from the published standard); the
// bands of a raster of eight bands as xmllint reads them back from the document, in English and Spanish;
// the projection parameters of a projected and of a geographic layer against PROJ's projinfo for the EPSG
// code that the document names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "general/memoria.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_plantilla.h"
#include "metadata/metadades.h"
#include "refsys/cataleg_sr.h"
#include "refsys/crea_sr.h"
#include "refsys/f_snyder.h"
#include "raster_vuit_bandes_md.h"
#include "registre_complet_md.h"
#include "rel/BDGneric.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

// list name -> ISO names, from the fixture written from the standard.
std::map<std::string, std::set<std::string>> LlistesISO()
{
    std::map<std::string, std::set<std::string>> llistes;
    std::ifstream f(tvtest::Fixture("iso19115/md_codelists.tsv"));
    std::string linia;
    while (std::getline(f, linia)) {
        if (linia.empty() || linia[0] == '#') continue;
        std::istringstream s(linia);
        std::string llista, codi, nom;
        std::getline(s, llista, '\t');
        std::getline(s, codi, '\t');
        std::getline(s, nom, '\t');
        llistes[llista].insert(nom);
    }
    return llistes;
}

enum Tipus { RASTER, VECTOR, GRAFIC };

void Capa(METADADES_CAPA *md, Tipus tipus)
{
    RegistreComplet(md);
    strcpy(md->FileIdentifier, "fid<&>\"'");
    md->VisioGeneral.Manteniment = (MANTENIMENT_CONTINGUT *)calloc(1, sizeof(MANTENIMENT_CONTINGUT));
    md->VisioGeneral.Manteniment->ContentMaintenanceCode = 0; // ISO's "unknown"
    md->VisioGeneral.CONSTRAINTS[1].Legal->accessConstraints = 0xFF;
    md->identificacio.topicCategory.bits = 1u << 0 | 1u << 9 | 1u << 18;
    md->metadades.Organismes[0].role = 0; // coordinator: written as ISO's nearest role
    md->VisioGeneral.objects = tipus == VECTOR ? 'P' : 'I';
    md->VisioGeneral.AspectesTecnics.columns = 200;
    md->VisioGeneral.AspectesTecnics.rows = 100;
    if (tipus == RASTER) {
        BD_GENERICA *g = (BD_GENERICA *)md->taula.descriptor;
        g->banda = CreaBandes(3);
        g->nBandes = 3;
    }
    if (tipus == GRAFIC) {
        md->SRH.tipus = SRH_SENSE_GEOREF;
        strcpy(md->SRH.HorizontalSystemIdentifier, "");
    }
}

TEST(DocumentISO19139, WellFormedWithCodeListValuesOfIso19115)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    ASSERT_EQ(tvtest::RunCommand("command -v xmllint > /dev/null"), 0) << "xmllint (libxml2-utils) is missing";
    tvtest::ResetUser();
    tvtest::ResWorkFolder carpeta;
    AlliberaTaulesCatalegSR();
    auto iso = LlistesISO();
    ASSERT_FALSE(iso["CI_RoleCode"].empty()) << "fixture iso19115/md_codelists.tsv without CI_RoleCode";
    std::string dir = tvtest::NewFolder("iso19139_md");
    const std::regex valor_llista("<gmd:(\\w+Code) codeList=\"[^\"]*\" codeListValue=\"([^\"]*)\"");
    const std::regex categoria("<gmd:MD_TopicCategoryCode>([^<]*)<");
    for (Tipus t : {RASTER, VECTOR, GRAFIC}) {
        METADADES_CAPA *md = CreaMetadades();
        ASSERT_NE(md, nullptr);
        Capa(md, t);
        const std::string document = dir + "/d" + std::to_string(t) + ".xml";
        char *informe = nullptr;
        EXPECT_EQ(EscriuDocumentMD(md, tvtest::W(document).c_str(),
                                   tvtest::W(tvtest::Fixture("mdhtml/iso19139.xml")).c_str(), "dades.rel", 1,
                                   "Generador", 0, "Prova", 0, 0, 1, &informe),
                  0)
            << t;
        AlliberaMemoriaGlobal(informe);
        const std::string text = tvtest::ReadFile(document);
        EXPECT_EQ(tvtest::RunCommand("xmllint --noout " + tvtest::QuoteForCommand(document)), 0) << text;
        int valors = 0;
        for (std::sregex_iterator i(text.begin(), text.end(), valor_llista), fi; i != fi; ++i, ++valors) {
            const std::string llista = (*i)[1], valor = (*i)[2];
            ASSERT_FALSE(iso[llista].empty()) << "the fixture has no list " << llista;
            EXPECT_TRUE(iso[llista].count(valor)) << llista << " \"" << valor << "\" in document " << t;
        }
        // Scope, role, maintenance frequency, eight restrictions and the distributor's role.
        EXPECT_EQ(valors, 12) << text;
        std::set<std::string> categories;
        for (std::sregex_iterator i(text.begin(), text.end(), categoria), fi; i != fi; ++i) {
            EXPECT_TRUE(iso["MD_TopicCategoryCode"].count((*i)[1])) << (*i)[1];
            categories.insert((*i)[1]);
        }
        EXPECT_EQ(categories, (std::set<std::string>{"farming", "imageryBaseMapsEarthCover", "utilitiesCommunication"}));
        AlliberaMetadades(md);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
    AlliberaTaulesCatalegSR();
    fs::remove_all(dir);
}

std::string XPath(const std::string &document, const std::string &expressio)
{
    std::string r = tvtest::CommandOutput("xmllint --xpath " + tvtest::QuoteForCommand(expressio) + " " +
                                          tvtest::QuoteForCommand(document) + " 2>&1");
    if (!r.empty() && r.back() == '\n') r.pop_back();
    return r;
}

// Each band of the raster in the ISO document and in the HTML page of each language: its name, data type
// and description of the language, its statistics and radiometry where it has them, and one quality
// report per measure of its own quality.
TEST(DocumentISO19139, EachBandOfARasterOfEightBandsInTwoLanguages)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    ASSERT_EQ(tvtest::RunCommand("command -v xmllint > /dev/null"), 0) << "xmllint (libxml2-utils) is missing";
    tvtest::ResetUser();
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_NE(md, nullptr);
    RegistreComplet(md);
    VuitBandes(md);
    BD_GENERICA *g = (BD_GENERICA *)md->taula.descriptor;
    // Band 6 has a measure of thematic accuracy (quantitative attribute accuracy, 6001).
    PARAMETRES_QUALITAT &q = g->banda[5].qualitat;
    q.n = 1;
    q.Parametres = (PARAMETRE_QUALITAT *)calloc(1, sizeof(PARAMETRE_QUALITAT));
    q.Parametres[0].etiqueta = ETIQUETA_STB{ETIQUETA_STB_NUMERO, nullptr, 6001};
    q.Parametres[0].nIndicadors = 1;
    q.Parametres[0].Indicadors = (INDICADOR_QUALITAT *)calloc(1, sizeof(INDICADOR_QUALITAT));
    INDICADOR_QUALITAT &ind = q.Parametres[0].Indicadors[0];
    ind.etiqueta = ETIQUETA_STB{ETIQUETA_STB_LITERAL, strdup("RMSE of the index"), 0};
    ind.nMesures = 1;
    ind.Mesures = (MESURA_QUALITAT *)calloc(1, sizeof(MESURA_QUALITAT));
    ind.Mesures[0].etiqueta = ETIQUETA_STB{ETIQUETA_STB_LITERAL, strdup("RMSE"), 0};
    ind.Mesures[0].TipusValor = 'S';
    strcpy(ind.Mesures[0].valor, "12");
    std::string dir = tvtest::NewFolder("bandes_md");
    const char *descripcio[2][8] = {
        {"Blue", "Green", "Red", "Near infrared", "Cloud mask", "Vegetation index", "Elevation", "slope"},
        {"Azul", "Verde", "Rojo", "Infrarrojo", "Nubes", "Vegetaci\xC3\xB3n", "Elevaci\xC3\xB3n", "Pendiente"}};
    const char *tipus[8] = {"byte-JPEG", "byte-JPEG", "byte-JPEG", "byte", "byte-RLE", "real", "long", "long-TIFF"};
    for (int slot = 0; slot < 2; slot++) {
        const std::string xml = dir + "/bandes" + std::to_string(slot) + ".xml";
        ASSERT_EQ(EscriuDocumentMD(md, tvtest::W(xml).c_str(),
                                   tvtest::W(tvtest::Fixture("mdhtml/bandes_iso19139.xml")).c_str(), "dades.rel", 1,
                                   nullptr, 0, "Prova", slot, 0, 1, nullptr),
                  0);
        const std::string text = tvtest::ReadFile(xml);
        ASSERT_EQ(tvtest::RunCommand("xmllint --noout " + tvtest::QuoteForCommand(xml)), 0) << text;
        // One line per text node, in document order; xmllint gives them in UTF-8 (the document is ISO-8859-1).
        std::string descripcions, tipus_esperats;
        for (int b = 0; b < 8; b++) {
            descripcions += std::string(b ? "\n" : "") + descripcio[slot][b];
            tipus_esperats += std::string(b ? "\n" : "") + tipus[b];
        }
        EXPECT_EQ(XPath(xml, "//*[local-name()='MD_Band']/*[local-name()='descriptor']/*/text()"), descripcions);
        EXPECT_EQ(XPath(xml, "//*[local-name()='MD_Band']//*[local-name()='TypeName']/*/*/text()"), tipus_esperats);
        // The scalar values in one reading: language, band count, band 6's statistics (the only band with
        // any), the bands with a bit depth, band 1's DN-to-radiance line, and band 6's one quality report
        // in the ISO element of its parameter, with the labels in the program's language and the kind of
        // values in the document's.
        const std::string b1 = "(//*[local-name()='MD_Band'])[1]", b6 = "(//*[local-name()='MD_Band'])[6]";
        EXPECT_EQ(XPath(xml, "concat(string(//*[local-name()='language']/*), '|', count(//*[local-name()='MD_Band']), '|', "
                             "string(" + b6 + "/*[local-name()='maxValue']), '|', string(" + b6 +
                                 "/*[local-name()='minValue']), '|', count(//*[local-name()='maxValue']), '|', "
                                 "count(//*[local-name()='bitsPerValue']), '|', string(" + b1 +
                                 "/*[local-name()='scaleFactor']), '|', string(" + b1 +
                                 "/*[local-name()='offset']), '|', count(//*[local-name()='report']), '|', "
                                 "name(//*[local-name()='report']/*), '|', string(//*[local-name()='nameOfMeasure']), "
                                 "'|', string(//*[local-name()='valueType']), '|', string(//*[local-name()='value']))"),
                  std::string(slot ? "spa" : "eng") + "|8|0.875|-0.25|1|3|0.0125|-1.5|1|gmd:DQ_QuantitativeAttributeAccuracy|"
                      "Accuracy (quantitative data):RMSE of the index:RMSE|" + (slot ? "Fuente" : "Font") + "|12");

        const std::string htm = dir + "/bandes" + std::to_string(slot) + ".htm";
        ASSERT_EQ(EscriuDocumentMD(md, tvtest::W(htm).c_str(), tvtest::W(tvtest::Fixture("mdhtml/bandes.htm")).c_str(),
                                   "dades.rel", 1, nullptr, 0, "Prova", slot, 0, 1, nullptr),
                  0);
        const std::string pagina = tvtest::ReadFile(htm);
        const std::regex fila("<TR><TD>([^<]*)</TD><TD>([^<]*)</TD><TD>([^<]*)</TD><TD>([^<]*)</TD><TD>([^<]*)</TD>"
                              "<TD>([^<]*)</TD><TD>([^<]*)</TD><TD>([^<]*)</TD></TR>");
        std::vector<std::smatch> files;
        for (std::sregex_iterator i(pagina.begin(), pagina.end(), fila), fi; i != fi; ++i) files.push_back(*i);
        ASSERT_EQ(files.size(), 8u) << pagina;
        EXPECT_EQ(files[3][5].str(), slot ? "S\xED -9999 Sea" : "Yes -9999 Sea");
        EXPECT_EQ(files[5][4].str(), slot ? "Cuantitativo continuo" : "Quantitative continuous");
        EXPECT_EQ(files[5][6].str(), "-0.25..0.875");
        EXPECT_EQ(files[1][7].str(), "0.55-0.62 um");
        EXPECT_EQ(files[6][8].str(), "45");
        EXPECT_EQ(files[7][8].str(), "");
        EXPECT_EQ(files[7][2].str(), slot ? "Pendiente" : "slope");
    }
    for (const auto &b : tvtest::User().boxes) ADD_FAILURE() << b.text;
    AlliberaMetadades(md);
    fs::remove_all(dir);
}

// The parameters of the system in the document (ISO name -> value) against those projinfo states for its
// EPSG code, by the EPSG names of the same parameters.
TEST(DocumentISO19139, ProjectionParametersAgreeWithProjinfo)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    ASSERT_EQ(tvtest::RunCommand("command -v xmllint > /dev/null"), 0) << "xmllint (libxml2-utils) is missing";
    ASSERT_EQ(tvtest::RunCommand("command -v projinfo > /dev/null"), 0) << "projinfo (proj-bin) is missing";
    tvtest::ResetUser();
    tvtest::ResWorkFolder carpeta;
    AlliberaTaulesCatalegSR();
    const std::map<std::string, std::string> noms_epsg = {{"falseEasting", "False easting"},
                                                          {"falseNorthing", "False northing"},
                                                          {"longitudeOfCentralMeridian", "Longitude of natural origin"},
                                                          {"latitudeOfProjectionOrigin", "Latitude of natural origin"},
                                                          {"scaleFactorAtCentralMeridian", "Scale factor at natural origin"}};
    const std::regex parametre("<(\\w+)><gco:Real>([^<]*)</gco:Real></\\1>");
    const std::regex parametre_proj("PARAMETER\\[\"([^\"]+)\",([-0-9.eE]+)");
    const std::regex epsg("EPSG/0/([0-9]+)");
    std::string dir = tvtest::NewFolder("parametres_md");
    const struct {
        const char *sistema, *epsg;
        size_t parametres;
    } casos[] = {{"UTM-31N-ETRS89", "25831", 5}, {"lat/long-ETRS89", "4258", 0}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.sistema);
        METADADES_CAPA *md = CreaMetadades();
        ASSERT_NE(md, nullptr);
        md->SRH.tipus = SRH_CARTOGRAFIC;
        strcpy(md->SRH.HorizontalSystemIdentifier, c.sistema);
        md->SRH.SistemaReferencia = CreaSistemaReferencia(c.sistema, nullptr, nullptr, CREA_SR_UTM_A_TM);
        ASSERT_NE(md->SRH.SistemaReferencia, nullptr);
        const std::string xml = dir + "/p.xml";
        ASSERT_EQ(EscriuDocumentMD(md, tvtest::W(xml).c_str(),
                                   tvtest::W(tvtest::Fixture("mdhtml/parametres_projeccio.xml")).c_str(), "dades.rel", 1,
                                   nullptr, 0, "Prova", 0, 0, 1, nullptr),
                  0);
        const std::string text = tvtest::ReadFile(xml);
        EXPECT_EQ(tvtest::RunCommand("xmllint --noout " + tvtest::QuoteForCommand(xml)), 0) << text;
        std::smatch codi;
        ASSERT_TRUE(std::regex_search(text, codi, epsg)) << text;
        EXPECT_EQ(codi[1].str(), c.epsg);
        std::map<std::string, double> proj;
        const std::string wkt =
            tvtest::CommandOutput("projinfo EPSG:" + codi[1].str() + " -o WKT2_2019 --single-line -q 2>&1");
        for (std::sregex_iterator i(wkt.begin(), wkt.end(), parametre_proj), fi; i != fi; ++i)
            proj[(*i)[1]] = std::stod((*i)[2]);
        ASSERT_EQ(proj.size(), c.parametres) << wkt;
        size_t comparats = 0;
        std::string ordre;
        for (std::sregex_iterator i(text.begin(), text.end(), parametre), fi; i != fi; ++i) {
            ordre += (*i)[1].str() + " ";
            auto n = noms_epsg.find((*i)[1]);
            if (n == noms_epsg.end() || !proj.count(n->second)) continue;
            EXPECT_NEAR(std::stod((*i)[2]), proj[n->second], 1e-9 * std::max(1.0, std::fabs(proj[n->second])))
                << (*i)[1];
            comparats++;
        }
        EXPECT_EQ(comparats, c.parametres) << ordre << "\n" << text;
        // The units of the false easting and northing, once, right after the first of them.
        const std::string unitats = "<falseEastingNorthingUnits><uomName>m</uomName></falseEastingNorthingUnits>";
        const size_t u = text.find(unitats);
        if (c.parametres) {
            ASSERT_NE(u, std::string::npos) << text;
            EXPECT_EQ(text.find(unitats, u + 1), std::string::npos) << text;
            const size_t fe = text.find("</falseEasting>"), fn = text.find("</falseNorthing>");
            const size_t despres = std::min(fe, fn) + std::string(fe < fn ? "</falseEasting>" : "</falseNorthing>").size();
            ASSERT_GE(u, despres) << text;
            EXPECT_EQ(text.substr(despres, u - despres).find_first_not_of(" \r\n"), std::string::npos) << text;
        } else {
            EXPECT_EQ(u, std::string::npos) << text;
        }
        AlliberaMetadades(md);
    }
    for (const auto &b : tvtest::User().boxes) ADD_FAILURE() << b.text;
    AlliberaTaulesCatalegSR();
    fs::remove_all(dir);
}

} // namespace
