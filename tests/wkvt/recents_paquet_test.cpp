// A package in the recent-file lists is described by its core properties: a package that Python's zipfile
// wrote, with the parts a packed dataset carries, gives the entry's title, extent, topics, date and party.
#include <gtest/gtest.h>

#include <string>

#include "carpeta_recents.h"
#include "testenv.h"

// Each package is reported through Aplica, and the entry it leaves is read back with Clau. The
// first package carries a core properties part and the second has none, so the two entries show
// both outcomes side by side.
TEST(RecentFileListsPackage, APackageIsDescribedByItsCoreProperties)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    CarpetaRecents c("recents_paquet");
    const std::string script = c.Linux() + "/fes.py";
    // The script takes the package path and the XML text as its two arguments. An empty second
    // argument leaves the core part out, so one script makes both packages.
    tvtest::WriteFile(script,
                      "import sys, zipfile\n"
                      "core = sys.argv[2]\n"
                      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                      "  z.writestr('rius.img', 'x')\n"
                      "  if core: z.writestr('qxzProps/core.xml', core.encode('utf-8'))\n");
    // The creator is written in UTF-8, where C3 B2 is one accented letter. The check below expects
    // the single byte F2, so the stored value has to be converted and not copied byte for byte.
    const std::string core =
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\""
        " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\">"
        "<dc:title>Rius de Catalunya</dc:title><dc:creator>Servei Hidrol\xC3\xB2gic</dc:creator>"
        "<cp:keywords>inlandWaters</cp:keywords><dcterms:created>2024-05-06T07:08:09Z</dcterms:created>"
        "<cp:category>Catalunya</cp:category></cp:coreProperties>";
    for (const char *nom : {"rius.qxzx", "buit.qxzx"}) {
        const bool amb = std::string(nom) == "rius.qxzx";
        // The XML holds spaces and double quotes, so it must be quoted to reach the script as one
        // argument. The empty text is quoted too, since sys.argv[2] has to exist.
        ASSERT_EQ(tvtest::RunCommand("/usr/bin/python3 " + tvtest::QuoteForCommand(script) + " " +
                                     tvtest::QuoteForCommand(c.Linux() + "/" + nom) + " " +
                                     tvtest::QuoteForCommand(amb ? core : "")),
                  0)
            << "python3 with zipfile is needed";
        // The section name picks the list, not the place in it: the second package is also
        // reported under number 1 but is read back as entry 2.
        ASSERT_EQ(c.Aplica("RECENT_USED_FILE_1", c.W() + "\\" + nom, "2026-03-01T10:00:00.000Z", 1), 0);
    }
    EXPECT_EQ(c.Clau("RECENT_USED_FILE_1", "Titol"), "Rius de Catalunya");
    EXPECT_EQ(c.Clau("RECENT_USED_FILE_1", "EXTENT"), "Catalunya");
    EXPECT_EQ(c.Clau("RECENT_USED_FILE_1", "topicCategory"), "inlandWaters");
    EXPECT_EQ(c.Clau("RECENT_USED_FILE_1", "ContentDate"), "2024-05-06T07:08:09Z");
    EXPECT_EQ(c.Clau("RECENT_USED_FILE_1", "OrganisationName"), "Servei Hidrol\xF2gic");
    // A package without core properties is listed with no description.
    EXPECT_EQ(c.Clau("RECENT_USED_FILE_2", "file"), c.W() + "\\buit.qxzx");
    for (const char *clau : {"Titol", "EXTENT", "topicCategory", "ContentDate", "OrganisationName"})
        EXPECT_EQ(c.Clau("RECENT_USED_FILE_2", clau), "") << clau;
    EXPECT_TRUE(tvtest::User().boxes.empty());
}
