// ISO 19139 documents checked from outside: for a raster, a vector layer and an image in the product's
// graphic system, the document written from the ISO template is well-formed XML for xmllint, and every
// code-list value in it is one of ISO 19115's lists (the fixture written from the published standard).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "general/memoria.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_plantilla.h"
#include "metadata/metadades.h"
#include "refsys/cataleg_sr.h"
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

} // namespace
