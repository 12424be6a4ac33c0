// Every XML document the engine writes, and every expected XML document beside the templates, is
// well-formed for xmllint (in the encoding its declaration names).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "mdhtml/htm_md_plantilla.h"
#include "metadata/metadades.h"
#include "registre_complet_md.h"
#include "testenv.h"

namespace fs = std::filesystem;

TEST(DocumentMDXmllint, WrittenXmlDocumentsAreWellFormed)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    ASSERT_EQ(tvtest::RunCommand("command -v xmllint > /dev/null"), 0) << "xmllint (libxml2-utils) is missing";
    tvtest::ResetUser();
    std::string dir = tvtest::NewFolder("xmllint_md");
    tvtest::ResWorkFolder carpeta; // the reference-system catalogue of the record's extent
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_NE(md, nullptr);
    RegistreComplet(md); // sufficient for INSPIRE: the document is written also without "continue"
    strcpy(md->FileIdentifier, "a&b<c>\"d'e\x92");
    for (int continua = 0; continua < 2; continua++) {
        std::string document = dir + "/d" + std::to_string(continua) + ".xml";
        char *informe = nullptr;
        ASSERT_EQ(EscriuDocumentMD(md, tvtest::W(document).c_str(), tvtest::W(tvtest::Fixture("mdhtml/document.xml")).c_str(),
                                   "dades.rel", 1, nullptr, 0, "Prova", 0, 0, continua, &informe),
                  0);
        AlliberaMemoriaGlobal(informe);
        EXPECT_EQ(tvtest::RunCommand("xmllint --noout " + tvtest::QuoteForCommand(document)), 0)
            << tvtest::ReadFile(document);
    }
    for (const char *esperat : {"document.esperat.xml", "document_sense_idiomes.esperat.xml"})
        EXPECT_EQ(tvtest::RunCommand("xmllint --noout " + tvtest::QuoteForCommand(tvtest::Fixture(std::string("mdhtml/") + esperat))), 0)
            << esperat;
    AlliberaMetadades(md);
    fs::remove_all(dir);
}
