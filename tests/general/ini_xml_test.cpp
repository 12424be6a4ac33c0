#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "compat/paths.h"
#include "general/docxml.h"
#include "general/ini.h"
#include "obre_taules.h"
#include "testenv.h"

namespace {

std::string Valor(const char *seccio, const char *clau, const char *fitxer)
{
    char b[256];
    LlegeixCadenaINI(seccio, clau, "<none>", b, sizeof b, fitxer);
    return b;
}

std::string TextNode(DOCUMENT_XML *d, const char *xpath)
{
    char *t = nullptr;
    LlegeixTextNodeXMLAlloc(d->DocumentDOM, &t, xpath, 0);
    std::string s = t ? t : "<null>";
    free(t);
    return s;
}

} // namespace

TEST(ObreINIDeNodeXML, ReadWriteAndFlushIntoTheNode)
{
    tvtest::OpenMessageTables();
    std::string dir = tvtest::NewFolder("inixml");
    std::string fitxer = dir + "/doc.xml";
    // As the profile writer leaves it: the prefix, then the section markers as text.
    tvtest::WriteFile(fitxer, "<?xml version=\"1.0\"?>\n<doc><perfil>TVINI &lt;![CDATA[\n[General]\nNom=Mapa ]]&amp;gt; x\n"
                              "; comment\nEscala=25000\n[Altres]\nA=1\n]]&gt;</perfil><buit/>"
                              "<ma><![CDATA[[Fet]\nA=b]]></ma></doc>\n");
    DOCUMENT_XML d;
    ASSERT_EQ(ObreDocumentXML(&d, compat::WindowsPath(fitxer).c_str(), nullptr, nullptr, 0), 0);
    char *pseudo = nullptr;
    EXPECT_EQ(ObreINIDeNodeXML(&d, "doc/perfil", "OTHER", &pseudo), 1); // another prefix: not a profile
    EXPECT_EQ(pseudo, nullptr);
    ASSERT_EQ(ObreINIDeNodeXML(&d, "doc/perfil", "tvini", &pseudo), 0);
    ASSERT_NE(pseudo, nullptr);
    EXPECT_EQ(pseudo[0], ':');
    EXPECT_NE(std::string(pseudo).find("(doc/perfil)"), std::string::npos);
    EXPECT_EQ(Valor("General", "Nom", pseudo), "Mapa ]]> x");
    EXPECT_EQ(Valor("General", "Escala", pseudo), "25000");
    EXPECT_EQ(Valor("Altres", "A", pseudo), "1");
    // Opening again reuses the cached entry.
    char *segon = nullptr;
    ASSERT_EQ(ObreINIDeNodeXML(&d, "doc/perfil", "TVINI", &segon), 0);
    EXPECT_STREQ(segon, pseudo);
    free(segon);

    ASSERT_EQ(EscriuCadenaINI("General", "Escala", "50000", pseudo), 1);
    ASSERT_EQ(EscriuCadenaINI("Nova", "B", "x]]>y", pseudo), 1);
    EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, pseudo), 0); // written into the node, still cached
    std::string text = TextNode(&d, "doc/perfil");
    EXPECT_EQ(text.substr(0, 24), "tvini<![CDATA[[General]\n") << text;
    EXPECT_NE(text.find("Escala=50000"), std::string::npos) << text;
    EXPECT_NE(text.find("; comment"), std::string::npos) << text;
    EXPECT_EQ(Valor("Nova", "B", pseudo), "x]]>y");

    // The node's new text reads back as the same profile.
    ASSERT_EQ(OblidaINIDeNodeXML(pseudo), 0);
    EXPECT_EQ(OblidaINIDeNodeXML(pseudo), 1);
    char *tercer = nullptr;
    ASSERT_EQ(ObreINIDeNodeXML(&d, "doc/perfil", "TVINI", &tercer), 0);
    EXPECT_EQ(Valor("General", "Escala", tercer), "50000");
    EXPECT_EQ(Valor("General", "Nom", tercer), "Mapa ]]> x");
    EXPECT_EQ(Valor("Nova", "B", tercer), "x]]>y");
    free(tercer);

    // An empty node holds an empty profile; a missing node none.
    char *buit = nullptr;
    ASSERT_EQ(ObreINIDeNodeXML(&d, "doc/buit", nullptr, &buit), 0);
    EXPECT_EQ(Valor("S", "K", buit), "<none>");
    ASSERT_EQ(EscriuCadenaINI("S", "K", "v", buit), 1);
    DesaTotsFitxersINI();
    EXPECT_EQ(TextNode(&d, "doc/buit"), "<![CDATA[[S]\nK=v\n]]>");
    free(buit);
    // A section written by hand in the document holds a plain profile.
    char *ma = nullptr;
    ASSERT_EQ(ObreINIDeNodeXML(&d, "doc/ma", nullptr, &ma), 0);
    EXPECT_EQ(Valor("Fet", "A", ma), "b");
    free(ma);
    char *cap = nullptr;
    EXPECT_EQ(ObreINIDeNodeXML(&d, "doc/none", nullptr, &cap), 1);
    // Releasing the document forgets its profiles, unwritten.
    char *quart = nullptr;
    ASSERT_EQ(ObreINIDeNodeXML(&d, "doc/perfil", "TVINI", &quart), 0);
    EscriuCadenaINI("General", "Escala", "1", quart);
    AlliberaDocumentXML(&d);
    EXPECT_EQ(Valor("General", "Escala", quart), "<none>");
    free(quart);
    free(pseudo);
}
