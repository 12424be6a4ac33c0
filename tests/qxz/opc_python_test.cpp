// Zip packages with their content types, package relationships and core properties, checked by readers that
// are not ours: Python's zipfile with xml.etree (tests/qxz/comprova_opc.py, after ECMA-376 Part 2) and
// Info-ZIP's unzip; and packages that Python's zipfile wrote, read by the package module.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

#include "qxz/qxz.h"
#include "qxz/qxz_opc.h"

#include "testenv.h"

namespace {

// Standard error is merged into the result, and a failing script adds a line of its own. A missing
// interpreter therefore shows up as a readable difference in the caller's comparison.
std::string ComprovaOPCPython(const std::string &paquet)
{
    std::string script = std::string(TALVERA_SOURCE_DIR) + "/tests/qxz/comprova_opc.py";
    return tvtest::CommandOutput("/usr/bin/python3 " + tvtest::QuoteForCommand(script) + " " + tvtest::QuoteForCommand(paquet) +
                                 " 2>&1 || echo 'python3 failed (is python3 installed?)'");
}

// Uses malloc because the copies are stored in structures that the package module's own Allibera
// functions release. The extra byte carries the terminating zero.
char *CopiaTextOPC(const std::string &s)
{
    char *t = static_cast<char *>(std::malloc(s.size() + 1));
    std::memcpy(t, s.c_str(), s.size() + 1);
    return t;
}

// A directory of the package writer: each file on disk under its path in the package.
DIRECTORI_QXZ *DirectoriOPC(const std::vector<std::pair<std::string, std::string>> &fitxers)
{
    // Zeroed memory matters here: n_entrades starts at 0 and serves as the insertion index below,
    // and entry fields that are not set stay zero. The caller releases the result with
    // AlliberaDirectoriQXZ.
    auto *d = static_cast<DIRECTORI_QXZ *>(std::calloc(1, sizeof(DIRECTORI_QXZ)));
    d->versio_major = 4;
    d->versio_menor = 1;
    d->capacitat = uint32_t(fitxers.size());
    // One element more than capacitat is allocated, so an empty list still asks for a nonzero
    // size.
    d->entrades = static_cast<ENTRADA_QXZ *>(std::calloc(fitxers.size() + 1, sizeof(ENTRADA_QXZ)));
    for (const auto &[disc, paquet] : fitxers) {
        ENTRADA_QXZ &e = d->entrades[d->n_entrades++];
        // The disk path goes through tvtest::W, while the package path is copied as given,
        // backslashes included.
        e.cami_disc = CopiaTextOPC(tvtest::W(disc));
        e.cami_paquet = CopiaTextOPC(paquet);
    }
    return d;
}

// Returns void because gtest's ASSERT macros leave the function without a value. A failure here
// ends this helper, not the test that called it.
void PosaTipusContingutRegistre(const char *extensio, const char *tipus)
{
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, extensio, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS);
    // The size of a REG_SZ value includes its terminator: "text/plain" is 10 characters, so 11
    // bytes are stored.
    ASSERT_EQ(RegSetValueExA(k, "Content Type", 0, REG_SZ, reinterpret_cast<const BYTE *>(tipus), DWORD(std::strlen(tipus) + 1)),
              ERROR_SUCCESS);
    RegCloseKey(k);
}

} // namespace

TEST(PaquetOPCPython, PartsOfAWrittenPackageFollowTheConventions)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    // Must come before the content types are written: the registered type is what yields
    // text/plain for txt, whereas the unregistered jpg is expected as application/x-jpg.
    PosaTipusContingutRegistre(".txt", "text/plain");
    std::string f = tvtest::NewFolder("opc_python_parts");
    // The dataset's files: extensions that differ only in case, the ones the fixed lines cover, "jpg",
    // one registered with Windows, and a file without extension.
    std::vector<std::pair<std::string, std::string>> dades = {
        {f + "/d/mapa.qxm", "dades\\mapa.qxm"}, {f + "/d/capa.DBF", "dades\\capa.DBF"},
        {f + "/d/taula.dbf", "dades\\taula.dbf"}, {f + "/d/foto.jpg", "dades\\foto.jpg"},
        {f + "/d/doc.XML", "dades\\doc.XML"},    {f + "/d/nota.txt", "dades\\nota.txt"},
        {f + "/d/LLEGEIX", "dades\\LLEGEIX \xE9s"}};
    // Holds pointers into the strings of dades, so dades must not change while noms is in use.
    std::vector<const char *> noms;
    for (const auto &[disc, paquet] : dades) {
        tvtest::WriteFile(disc, "contingut de " + paquet);
        noms.push_back(paquet.c_str());
    }
    // The content types are worked out from package names alone. The byte E9 in the last name is
    // expected as %C3%A9, that is, converted to UTF-8 and then percent-encoded, with the space as
    // %20 and the backslash as a slash.
    ASSERT_EQ(EscriuTipusContingutOPC(tvtest::W(f + "/ct.xml").c_str(), noms.data(), uint32_t(noms.size())), 0);
    ASSERT_EQ(EscriuRelacionsPaquetOPC(tvtest::W(f + "/rels.xml").c_str(), "dades\\mapa.qxm"), 0);
    // Zeroing leaves the properties that are not set null or 0. The minor version stays 0, which
    // is why the expected text says 1.0.
    PROPIETATS_NUCLI_QXZ p{};
    p.title = CopiaTextOPC("Rius & <canals> de Pa\xEDsos > 2");
    // The literal is split after \xE0 because the following f is a hexadecimal digit and would be
    // read as part of the escape.
    p.creator = CopiaTextOPC("Institut \"Cartogr\xE0" "fic\"");
    p.identifier = CopiaTextOPC("id&1");
    p.language = CopiaTextOPC("cat");
    p.version_major = 1;
    p.revision = 3;
    // A date of only year and month must pass through unchanged, without being completed to a full
    // date.
    std::strcpy(p.created, "2024-05");
    std::strcpy(p.modified, "2024-05-01T10:20:30Z");
    p.contentStatus = CopiaTextOPC("Final");
    ASSERT_EQ(EscriuPropietatsNucliOPC(tvtest::W(f + "/core.xml").c_str(), &p), 0);
    // The properties are already on disk in core.xml, and the package is built from that file, so
    // the structure can go now.
    AlliberaPropietatsNucli(&p);

    // The three generated files join the dataset as ordinary entries, under the names that readers
    // of the format look for.
    auto fitxers = dades;
    fitxers.push_back({f + "/ct.xml", "[Content_Types].xml"});
    fitxers.push_back({f + "/rels.xml", "_rels\\.rels"});
    fitxers.push_back({f + "/core.xml", "qxzProps\\core.xml"});
    DIRECTORI_QXZ *d = DirectoriOPC(fitxers);
    std::string paquet = f + "/paquet.qxzx";
    ASSERT_EQ(EscriuPaquet(tvtest::W(paquet).c_str(), d, 6, nullptr, nullptr), 0);
    AlliberaDirectoriQXZ(d);

    // What the conventions and the package's own choices give, written down from them: no line starting
    // with "error".
    const std::string esperat =
        "type rels=application/vnd.openxmlformats-package.relationships+xml\n"
        "type xml=application/xml\n"
        "type jpeg=image/jpeg\n"
        "type DBF=application/x-dbf\n"
        "type jpg=application/x-jpg\n"
        "type qxm=application/x-qxm\n"
        "type txt=text/plain\n"
        "override /qxzProps/core.xml=application/vnd.openxmlformats-package.core-properties+xml\n"
        "override /dades/LLEGEIX%20%C3%A9s=application/octet-stream\n"
        "rel _rels/.rels rId3 http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties "
        "qxzProps/core.xml found\n"
        "rel _rels/.rels rId2 http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail "
        "qxzProps/thumbnail.jpeg missing\n"
        "rel _rels/.rels rId1 " URI_RELACIO_ARREL_QXZ " dades/mapa.qxm found\n"
        "core title=Rius & <canals> de Pa\xC3\xADsos > 2\n"
        "core creator=Institut \"Cartogr\xC3\xA0" "fic\"\n"
        "core language=cat\n"
        "core revision=3\n"
        "core version=1.0\n"
        "core identifier=id&1\n"
        "core created=2024-05\n"
        "core modified=2024-05-01T10:20:30Z\n"
        "core contentStatus=Final\n";
    // The comparison is exact, order included. capa.DBF and taula.dbf share one type line in the
    // first spelling met, doc.XML falls under the fixed xml line, and LLEGEIX, having no
    // extension, needs an override. The thumbnail relationship is written although this package
    // has no such part, so "missing" is the expected answer there.
    EXPECT_EQ(ComprovaOPCPython(paquet), esperat);
    // The -t option makes unzip decompress the entries and check their CRCs without writing files.
    std::string unzip = tvtest::CommandOutput("unzip -t " + tvtest::QuoteForCommand(paquet) +
                                              " 2>&1 || echo 'unzip failed (is unzip installed?)'");
    EXPECT_NE(unzip.find("No errors detected"), std::string::npos) << unzip;

    // And the package module reads back what it wrote.
    PROPIETATS_NUCLI_QXZ l;
    // The structure is passed in uninitialised, so the reader has to set the fields itself,
    // including those absent from the package.
    ASSERT_EQ(LlegeixPropietatsPaquetZip(&l, tvtest::W(paquet).c_str()), 0);
    // The text was stored as UTF-8 and comes back in the single-byte form it was given in, with
    // the XML entities resolved.
    EXPECT_STREQ(l.title, "Rius & <canals> de Pa\xEDsos > 2");
    EXPECT_STREQ(l.creator, "Institut \"Cartogr\xE0" "fic\"");
    EXPECT_STREQ(l.identifier, "id&1");
    EXPECT_EQ(l.revision, 3);
    EXPECT_EQ(l.version_major, 1);
    EXPECT_EQ(l.version_minor, 0);
    EXPECT_STREQ(l.created, "2024-05");
    EXPECT_STREQ(l.modified, "2024-05-01T10:20:30Z");
    // A property that was never written reads back as null, not as an empty string.
    EXPECT_EQ(l.subject, nullptr);
    AlliberaPropietatsNucli(&l);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST(PaquetOPCPython, CorePropertiesOfPackagesThatZipfileWroteAreRead)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    std::string f = tvtest::NewFolder("opc_python_llegeix");
    // Folder members before the part (the reader walks entries and members together), and a root element
    // with the usual prefix, or the core-properties namespace as the default one.
    std::string script = f + "/fes.py";
    // The arguments come in pairs, package path then core XML. Empty XML writes a package without
    // the core part, which is the last case.
    tvtest::WriteFile(script,
                      "import sys, zipfile\n"
                      "for paquet, core in zip(sys.argv[1::2], sys.argv[2::2]):\n"
                      "  with zipfile.ZipFile(paquet, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                      "    z.writestr('docs/', '')\n"
                      "    z.writestr('docs/a.txt', 'a')\n"
                      "    z.writestr('qxzProps/', '')\n"
                      "    if core: z.writestr('qxzProps/core.xml', core.encode('utf-8'))\n"
                      "    z.writestr('z.txt', 'z')\n");
    const std::string dc = " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\"";
    // The version text splits into major, minor and letter: "2.5.b" gives 2, 5 and 'b', and "3.1"
    // leaves the letter at 0. The unreadable "x" gives 1 and 0, while a package without the part
    // gives 0 and 0.
    struct Cas {
        std::string core;
        const char *title, *lastModifiedBy, *keywords;
        int revision;
        uint8_t major, menor;
        char lletra;
        const char *modified;
    } casos[] = {
        {"<cp:coreProperties xmlns:cp=\"" NS_PROPIETATS_NUCLI_OPC "\"" + dc +
             "><dc:title>Pla\xC3\xA7" "a &amp; &#60;mar&gt;</dc:title><cp:lastModifiedBy>Anna</cp:lastModifiedBy>"
             "<cp:keywords>rius</cp:keywords><cp:revision>7</cp:revision><cp:version>2.5.b</cp:version>"
             "<dcterms:modified>2023-01-02T03:04:05Z</dcterms:modified></cp:coreProperties>",
         "Pla\xE7" "a & <mar>", "Anna", "rius", 7, 2, 5, 'b', "2023-01-02T03:04:05Z"},
        {"<q:coreProperties xmlns:q=\"" NS_PROPIETATS_NUCLI_OPC "\"" + dc +
             "><dc:title>T</dc:title><q:lastModifiedBy>Pere</q:lastModifiedBy><q:version>3.1</q:version>"
             "</q:coreProperties>",
         "T", "Pere", nullptr, 0, 3, 1, 0, ""},
        {"<coreProperties xmlns=\"" NS_PROPIETATS_NUCLI_OPC "\"" + dc +
             "><dc:title>U</dc:title><lastModifiedBy>Rosa</lastModifiedBy><keywords>k</keywords>"
             "<version>x</version></coreProperties>",
         "U", "Rosa", "k", 0, 1, 0, 0, ""},
        {"", nullptr, nullptr, nullptr, 0, 0, 0, 0, ""},
    };
    std::string ordre = "/usr/bin/python3 " + tvtest::QuoteForCommand(script);
    // The empty core text must still arrive as an argument of its own: Python's zip stops at the
    // shorter list, so without it p3.qxzx would not be written.
    for (size_t i = 0; i < std::size(casos); i++)
        ordre += " " + tvtest::QuoteForCommand(f + "/p" + std::to_string(i) + ".qxzx") + " " +
                 tvtest::QuoteForCommand(casos[i].core);
    ASSERT_EQ(tvtest::RunCommand(ordre), 0) << "python3 with zipfile is needed";
    int n = 0;
    // The number in the file name follows the order of casos, matching the names built for the
    // script above.
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.core);
        std::string paquet = f + "/p" + std::to_string(n++) + ".qxzx";
        PROPIETATS_NUCLI_QXZ p;
        // A package without core properties is not an error: the last case also expects 0, with
        // null strings and zero numbers.
        ASSERT_EQ(LlegeixPropietatsPaquetZip(&p, tvtest::W(paquet).c_str()), 0);
        // EXPECT_STREQ accepts null pointers and treats null as equal only to null, so a null in
        // the table demands an absent property, not an empty one.
        EXPECT_STREQ(p.title, c.title);
        EXPECT_STREQ(p.lastModifiedBy, c.lastModifiedBy);
        EXPECT_STREQ(p.keywords, c.keywords);
        EXPECT_EQ(p.revision, c.revision);
        EXPECT_EQ(p.version_major, c.major);
        EXPECT_EQ(p.version_minor, c.menor);
        EXPECT_EQ(p.version_lletra, c.lletra);
        EXPECT_STREQ(p.modified, c.modified);
        // Released on each pass, since the next one declares a fresh structure for the reader to
        // fill.
        AlliberaPropietatsNucli(&p);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
}
