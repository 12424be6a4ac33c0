/*
 * Checks the path helpers on Windows paths with drives, network shares, either separator and URLs.
 * Table-driven cases cover joining a folder and a name, splitting off folder, name and extension,
 * simplifying dot steps, quoting, and turning paths absolute or relative. Many helpers write into
 * the caller's 260-byte buffer, so the tests also check what stays there after a refusal. The last
 * group moves the process to a temporary folder, since absolute paths depend on it, and each test
 * puts the old folder back.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "compat/paths.h"
#include "general/camins.h"
#include "obre_taules.h"
#include "testenv.h"

namespace {

struct CasComposa {
    const char *carpeta;
    const char *nom;
    bool resol;
    const char *esperat; // null: the routine fails
};

class ComposaCami : public ::testing::TestWithParam<CasComposa> {};

// The joiner takes the name in a 260-byte buffer and writes the joined path over it. On failure
// the buffer must still hold the name, since callers may go on using it.
TEST_P(ComposaCami, Joins)
{
    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    const CasComposa &c = GetParam();
    char nom[260];
    strcpy(nom, c.nom);
    char *r = ComposaCamiFitxer(c.carpeta, nom, c.resol);
    if (!c.esperat) {
        EXPECT_EQ(r, nullptr);
        EXPECT_STREQ(nom, c.nom) << "a failed join leaves the name";
    } else {
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(nom, c.esperat);
        EXPECT_TRUE(tvtest::User().boxes.empty());
    }
}

// Going up is resolved only on request: "C:\\data\\sub" with "..\\..\\x.img" drops two folders and
// gives "C:\\x.img". If the steps climb above the root, the path is joined unresolved. A rooted
// name takes the drive or share of the folder. "C:x" joins a folder on C:, but "c:x" stays as it
// is, because the drive letters are compared exactly. A bare "C:" gets no separator, and a folder
// written with slashes gets a slash.
INSTANTIATE_TEST_SUITE_P(
    Taula, ComposaCami,
    ::testing::Values(CasComposa{"C:\\data", "x.img", false, "C:\\data\\x.img"},
                      CasComposa{"C:\\data\\", "x.img", false, "C:\\data\\x.img"},
                      CasComposa{"C:", "x.img", false, "C:x.img"},
                      CasComposa{"C:/data", "x.img", false, "C:/data/x.img"},
                      CasComposa{"C:\\data\\sub", "..\\..\\x.img", true, "C:\\x.img"},
                      CasComposa{"C:\\data\\sub", "..\\..\\x.img", false, "C:\\data\\sub\\..\\..\\x.img"},
                      CasComposa{"C:\\data", "..\\..\\x", true, "C:\\data\\..\\..\\x"},
                      CasComposa{"a", "..\\x", true, "x"},
                      CasComposa{"a\\b", "..\\x", true, "a\\x"},
                      CasComposa{"C:\\data\\sub", "..", true, "C:\\data"},
                      CasComposa{"\\data", "..\\x", true, "\\x"},
                      CasComposa{".\\a\\b", ".\\..\\x", true, "a\\x"},
                      CasComposa{"C:\\data", "\\x", false, "C:\\x"},
                      CasComposa{"\\\\srv\\share\\data", "\\x", false, "\\\\srv\\share\\x"},
                      CasComposa{"data", "\\x", false, "\\x"},
                      CasComposa{"C:\\data", "\\", false, "C:\\"},
                      CasComposa{"\\\\srv\\share\\data", "\\", false, "\\\\srv\\share"},
                      CasComposa{"C:\\data\\", ".", false, "C:\\data"},
                      CasComposa{"C:\\", ".", false, "C:\\"},
                      CasComposa{"C:\\data", "D:\\x", false, "D:\\x"},
                      CasComposa{"C:\\data", "\\\\srv\\s\\x", false, "\\\\srv\\s\\x"},
                      CasComposa{"C:\\data", "http://host/a", false, "http://host/a"},
                      CasComposa{"C:\\data", "C:x", false, "C:\\data\\x"},
                      CasComposa{"C:\\data", "D:x", false, "D:x"},
                      CasComposa{"C:\\data", "c:x", false, "c:x"},
                      CasComposa{"", "x.img", false, "x.img"},
                      CasComposa{"C:\\data", ".x", false, "C:\\data\\.x"},
                      CasComposa{"C:\\data", "a", false, "C:\\data\\a"},
                      CasComposa{"data/sub", "x", false, "data/sub/x"},
                      CasComposa{"C:\\data/sub", "x", false, "C:\\data/sub\\x"},
                      CasComposa{"data", "x", true, "data\\x"},
                      CasComposa{".\\.\\data/", ".\\x", true, "data/x"},
                      CasComposa{"C:", "..\\x", true, "C:..\\x"},
                      // A component of more than dots is a name, not a step: its dots stay.
                      CasComposa{"C:\\data\\sub", "..\\.git\\x", true, "C:\\data\\.git\\x"},
                      CasComposa{"C:\\data\\sub", "..\\..x\\y", true, "C:\\data\\..x\\y"},
                      CasComposa{"C:\\data\\sub", "..x", true, "C:\\data\\sub\\..x"},
                      CasComposa{"C:\\data\\sub", "...\\x", true, "C:\\x"}));

TEST(ComposaCamiFitxer, TheFolderMayBeTheNameItself)
{
    tvtest::ResetUser();
    char nom[260] = "sub";
    // Folder and output share one buffer here, so the joiner must read the folder before it writes
    // over it.
    ASSERT_EQ(ComposaCamiFitxer(nom, nom, true), nom);
    EXPECT_STREQ(nom, "sub\\sub");
    strcpy(nom, "a\\b");
    ASSERT_EQ(ComposaCamiFitxer(nom, nom, false), nom);
    EXPECT_STREQ(nom, "a\\b\\a\\b");
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST(ComposaCamiFitxer, RejectsNamesItCannotClassify)
{
    tvtest::ObreTaulesMissatges();
    for (const char *dolent : {"", "C:", "<x>", "|a"}) {
        // Boxes are cleared for each name, so the count below shows that each refusal gives
        // exactly one message.
        tvtest::ResetUser();
        char nom[260];
        strcpy(nom, dolent);
        EXPECT_EQ(ComposaCamiFitxer("C:\\data", nom, false), nullptr) << dolent;
        ASSERT_EQ(tvtest::User().boxes.size(), 1u) << dolent;
        std::string esperat = std::string("This program cannot consider '") + dolent + "' as a valid file name.";
        EXPECT_EQ(tvtest::DarreraCaixa(), esperat);
    }
}

TEST(ComposaCamiFitxer, NullArgumentsAndOverflow)
{
    tvtest::ResetUser();
    char nom[260] = "x";
    // A null folder or name fails without a message, unlike the malformed names.
    EXPECT_EQ(ComposaCamiFitxer(nullptr, nom, false), nullptr);
    EXPECT_EQ(ComposaCamiFitxer("C:\\", nullptr, false), nullptr);

    // A result of 260 characters does not fit: null, name unchanged, no message.
    std::string carpeta = "C:\\" + std::string(250, 'd');
    // The folder has 253 characters, so this name would make 253 + 1 + 7 = 261, past the 259 that
    // fit in 260 bytes with the terminator.
    strcpy(nom, "abcdefg");
    EXPECT_EQ(ComposaCamiFitxer(carpeta.c_str(), nom, false), nullptr);
    EXPECT_STREQ(nom, "abcdefg");
    strcpy(nom, "abcde"); // 253 + 1 + 5 = 259 characters fit
    ASSERT_NE(ComposaCamiFitxer(carpeta.c_str(), nom, false), nullptr);
    EXPECT_EQ(strlen(nom), 259u);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST(ComposaCamiFitxer, UrlPrefixStaysInFrontAndIsSkippedInTheResult)
{
    char nom[260] = "www.example.com";
    char *r = ComposaCamiFitxer("C:\\data", nom, false);
    ASSERT_NE(r, nullptr);
    // The joined path starts four characters into the buffer, so callers must go on with the
    // returned pointer and not with the start of their buffer.
    EXPECT_EQ(r, nom + 4);
    EXPECT_STREQ(r, "C:\\data\\example.com");
}

// Plain input and expected output, shared by several tables below.
struct CasText {
    const char *entrada;
    const char *esperat;
};

TEST(DonaDirectoriFitxer, Table)
{
    // The separator before the file is dropped except where it belongs to a root: "C:\\file.txt"
    // gives "C:\\", not "C:", which would mean the current folder of that drive. A bare share gets
    // a closing separator even if the input had none.
    const CasText casos[] = {
        {"C:\\dir\\file.txt", "C:\\dir"},    {"C:\\file.txt", "C:\\"},
        {"\\\\srv\\share\\file", "\\\\srv\\share\\"}, {"\\\\srv\\share", "\\\\srv\\share\\"},
        {"\\\\srv\\share\\", "\\\\srv\\share\\"},   {"\\\\srv\\share\\d\\f", "\\\\srv\\share\\d"},
        {"file", ""},                        {"C:file", "C:"},
        {"\\file", "\\"},                    {"   ", ""},
        {"a/b/c", "a/b"},                    {"ab\\file", "ab"},
        {"C:\\dir\\", "C:\\dir"},
    };
    for (const auto &c : casos) EXPECT_STREQ(DonaDirectoriFitxer(c.entrada), c.esperat) << c.entrada;
    EXPECT_STREQ(DonaDirectoriFitxer(nullptr), "");

    char petit[8];
    // Eight bytes hold seven characters, so the folder is cut to "C:\\dire".
    EXPECT_STREQ(ExtreuDirectori(petit, sizeof petit, "C:\\directori\\f"), "C:\\dire");
}

TEST(DonaDirectoriSenseSeparador, Table)
{
    // Unlike the function before, this one drops the separator of roots too, so "\\file" gives an
    // empty text. Null also differs: it gives null here, and an empty text there.
    const CasText casos[] = {{"C:\\file", "C:"},
                             {"\\\\srv\\share\\", "\\\\srv\\share"},
                             {"\\\\srv\\share", "\\\\srv\\share"},
                             {"\\file", ""},
                             {"C:file", "C:"},
                             {"C:\\a\\b", "C:\\a"},
                             {"name", ""}};
    for (const auto &c : casos) EXPECT_STREQ(DonaDirectoriSenseSeparador(c.entrada), c.esperat) << c.entrada;
    EXPECT_EQ(DonaDirectoriSenseSeparador(nullptr), nullptr);
}

TEST(DonaNomFitxer, SplitsAtTheLastSeparatorOrColon)
{
    const CasText casos[] = {{"C:\\a\\b.txt", "b.txt"}, {"C:abc", "abc"}, {"a/b", "b"}, {"plain", "plain"},
                             {"C:\\dir\\", ""}};
    for (const auto &c : casos) {
        EXPECT_STREQ(DonaNomFitxer(c.entrada), c.esperat) << c.entrada;
        // This variant returns a heap copy that the caller must free.
        char *h = treu_adreca(c.entrada);
        EXPECT_STREQ(h, c.esperat);
        free(h);
    }
    EXPECT_EQ(treu_adreca(nullptr), nullptr);
    // Results of different routines can be used together.
    EXPECT_STREQ(DonaNomFitxer(DonaNomSenseExtensio("C:\\d.x\\f.img")), "f");

    char out[4] = "zzz";
    // A null path returns null but still empties the buffer, so old contents cannot pass for a
    // name.
    EXPECT_EQ(ExtreuNomFitxer(out, sizeof out, nullptr), nullptr);
    EXPECT_STREQ(out, "");
    ExtreuNomFitxer(out, sizeof out, "C:\\long.txt");
    EXPECT_STREQ(out, "lon") << "a part that does not fit is cut and terminated";
}

TEST(ExtensionsCami, ReadingThem)
{
    char out[8];
    EXPECT_STREQ(DonaExtensioFitxer(out, 8, "a.jpeg"), "jpeg");
    // The short form takes at most three letters, and a longer extension counts as none.
    EXPECT_STREQ(DonaExtensioCurta("a.jpeg"), "");
    EXPECT_STREQ(DonaExtensioCurta("a.jpg"), "jpg");
    EXPECT_STREQ(DonaExtensioFitxer(out, 8, "dir.x\\file"), "");
    // An extension that does not fit is reported as empty instead of cut, so a cut one cannot be
    // mistaken for another extension.
    EXPECT_STREQ(DonaExtensioFitxer(out, 8, "a.toolongext"), "");
    EXPECT_EQ(DonaExtensioFitxer(out, 0, "a.b"), nullptr);
    EXPECT_EQ(DonaExtensioFitxer(out, 8, nullptr), nullptr);
    // Here the extension ends at the # sign. A long one is cut to seven characters, in contrast to
    // the reader above.
    EXPECT_STREQ(DonaExtensioFinsCoixinet("file.img#2"), "img");
    EXPECT_STREQ(DonaExtensioFinsCoixinet("file.abcdefghij"), "abcdefg");
    EXPECT_STREQ(DonaExtensioFinsCoixinet("dir.x\\file"), "");
    EXPECT_EQ(DonaExtensioFinsCoixinet(nullptr), nullptr);

    // Dots in folder names do not count; the search stays within the last name.
    EXPECT_STREQ(DonaNomSenseExtensio("C:\\d.x\\f.img"), "C:\\d.x\\f");
    EXPECT_STREQ(DonaNomSenseExtensio("C:\\d.x\\f"), "C:\\d.x\\f");
    char petit[5];
    // Five bytes hold four characters. "abc" fits once its extension is gone, but "abcdef" does
    // not, so its start is returned.
    EXPECT_STREQ(TreuExtensio(petit, sizeof petit, "abcdef.x"), "abcd") << "no room: the path cut";
    EXPECT_STREQ(TreuExtensio(petit, sizeof petit, "abc.x"), "abc");
}

TEST(ExtensionsCami, TestingThem)
{
    // The text after the last dot of the last name, whatever the case of its ASCII letters.
    struct Cas {
        // The whole extension must match: "relx" is not "rel", and "tif" is not "tiff". Null on
        // either side gives false.
        const char *cami, *extensio;
        bool te;
    } casos[] = {{"a.rel", "rel", true},          {"C:\\d\\A.REL", "rel", true}, {"d/a.Rel", "rEL", true},
                 {"a.rel.bak", "rel", false},     {"a.relx", "rel", false},      {"a.tif", "tiff", false},
                 {"a", "rel", false},             {"d.rel\\a", "rel", false},    {"d.rel/a", "rel", false},
                 {"a.toolongext", "toolongext", true}, {nullptr, "rel", false}, {"a.rel", nullptr, false}};
    for (const Cas &c : casos)
        EXPECT_EQ(TeExtensio(c.cami, c.extensio), c.te) << (c.cami ? c.cami : "(null)") << " " << (c.extensio ? c.extensio : "(null)");

    // Any of a list of extensions (a null one is none).
    struct CasLlista {
        // Null entries are skipped, but an empty one is a real entry: it matches "a.", whose last
        // dot has nothing after it.
        const char *cami, *primera, *segona;
        bool te;
    } llista[] = {{"C:\\d\\A.TIF", "tiff", "tif", true}, {"a.tiff", "tif", "geotiff", false},
                  {"d.img\\a", "img", nullptr, false},     {"d.img/a.Geotiff", "pnt", "geotiff", true},
                  {"a.rel", nullptr, "rel", true},         {"a.rel", nullptr, nullptr, false},
                  {"a.", "", "rel", true},                 {nullptr, "rel", nullptr, false},
                  {"a.Dbf", "dsn", "DBF", true},           {"a.dva", "dvp", "dv", false},
                  {"a.d", "dbf", "D", true},               {"a.", "rel", nullptr, false}};
    for (const CasLlista &c : llista)
        EXPECT_EQ(TeExtensioDeLlista(c.cami, {c.primera, c.segona}), c.te) << (c.cami ? c.cami : "(null)");

    // Any extension at all: a dot with something after it in the last name.
    struct CasAlguna {
        const char *cami;
        bool te;
    } alguna[] = {{"prog.exe", true}, {"C:\\bin\\prog", false}, {"prog.", false}, {"d.x\\prog", false},
                  {"d.x/prog", false}, {".perfil", true},        {"", false},      {nullptr, false}};
    // A name that starts with its only dot, like ".perfil", counts as having an extension, while
    // "prog." does not.
    for (const CasAlguna &c : alguna) EXPECT_EQ(TeAlgunaExtensio(c.cami), c.te) << (c.cami ? c.cami : "(null)");
}

TEST(ComposaCamiFitxer, IntoACopyLeavesTheNameAlone)
{
    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    struct Cas {
        const char *carpeta, *nom;
        bool resol;
        const char *esperat; // null: refused, out untouched
    } casos[] = {{"C:\\data", "x.img", false, "C:\\data\\x.img"},
                 {"C:/data", "x.img", false, "C:/data/x.img"},
                 {"C:\\data\\sub", "..\\..\\x.img", true, "C:\\x.img"},
                 {nullptr, "x.img", false, nullptr},
                 {"C:\\data", nullptr, false, nullptr}};
    for (const Cas &c : casos) {
        // The sentinel shows that a refusal leaves the output alone, for the character buffer and
        // for the std::string alike.
        char buffer[260] = "intacte";
        std::string text = "intacte";
        EXPECT_EQ(ComposaCamiCopia(c.carpeta, c.nom, c.resol, buffer), c.esperat != nullptr) << (c.nom ? c.nom : "(null)");
        EXPECT_EQ(ComposaCamiCopia(c.carpeta, c.nom, c.resol, &text), c.esperat != nullptr);
        EXPECT_STREQ(buffer, c.esperat ? c.esperat : "intacte");
        EXPECT_EQ(text, c.esperat ? c.esperat : "intacte");
    }
    // A name of 260 characters cannot be a path: refused before anything is composed.
    const std::string llarg(260, 'n');
    std::string text = "intacte";
    // The name alone would fill the 260 bytes with no room for the terminator.
    EXPECT_FALSE(ComposaCamiCopia("C:\\", llarg.c_str(), false, &text));
    EXPECT_EQ(text, "intacte");
    // A result that does not fit is refused too.
    const std::string carpeta = "C:\\" + std::string(250, 'd');
    EXPECT_FALSE(ComposaCamiCopia(carpeta.c_str(), "abcdefg", false, &text));
    EXPECT_EQ(text, "intacte");
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST(ExtensionsCami, ChangingThem)
{
    // One layout serves both tables: path, extension given and path expected after adding or
    // changing.
    struct Cas {
        const char *cami, *ext, *esperat;
    };
    // The extension may come with its dot, without it, or with text in front: "T.rel" is an ending
    // for the name itself, so "a" becomes "aT.rel". An ending already there, whatever its case, is
    // not added twice, and a blank one changes nothing. A different extension is kept and the new
    // one follows it.
    const Cas afegeix[] = {{"a", ".dbf", "a.dbf"}, {"a.DBF", "dbf", "a.DBF"}, {"a", "T.rel", "aT.rel"},
                           {"aT.rel", "T.rel", "aT.rel"}, {"a.img", "  ", "a.img"}, {"a.img", "doc", "a.img.doc"}};
    for (const auto &c : afegeix) {
        char p[260];
        strcpy(p, c.cami);
        EXPECT_STREQ(AfegeixExtensioSiCal(p, c.ext), c.esperat) << c.cami << " + " << c.ext;
    }
    char p[260] = "a";
    EXPECT_EQ(AfegeixExtensioSiCal(p, nullptr), nullptr);

    // Changing replaces the old extension where adding would follow it: "a.img" with "I.rel" gives
    // "aI.rel". In "d.x\\f" the dot belongs to the folder, so the new extension is simply added.
    const Cas canvia[] = {{"a.img", "doc", "a.doc"}, {"a.img", "I.rel", "aI.rel"}, {"a", ".txt", "a.txt"},
                          {"d.x\\f", "img", "d.x\\f.img"}};
    for (const auto &c : canvia) {
        strcpy(p, c.cami);
        EXPECT_STREQ(CanviaExtensioFitxer(p, c.ext), c.esperat) << c.cami << " -> " << c.ext;
    }
}

TEST(ExtensionsCami, RemovedByFilter)
{
    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    EXPECT_STREQ(TreuExtensioConcreta("C:\\a\\map.QXM", "qxm"), "C:\\a\\map");
    EXPECT_STREQ(TreuExtensioConcreta("C:\\a\\map.img", "qxm"), "C:\\a\\map.img");
    EXPECT_TRUE(tvtest::User().boxes.empty());
    // Nine letters are too many for an extension here: the result is empty and a box reports it.
    EXPECT_STREQ(TreuExtensioConcreta("a.b", "abcdefghi"), "");
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::DarreraCaixa().find("352"), std::string::npos);
    EXPECT_NE(tvtest::DarreraCaixa().find("NomsFitx"), std::string::npos);

    // The layout is that of a Windows file dialog filter: description and patterns alternate, each
    // ended by a NUL, and an extra NUL closes the list. Patterns may be separated by semicolons or
    // blanks and may be quoted. The *.* pattern names no extension, so "x.doc" keeps its own.
    static const char filtre[] = "Images\0*.img;*.jpg \"*.png\"\0All\0*.*\0";
    const CasText casos[] = {{"x.img", "x"}, {"x.JPG", "x"}, {"x.png", "x"}, {"x.doc", "x.doc"}, {"x", "x"}};
    for (const auto &c : casos) {
        char p[260];
        strcpy(p, c.entrada);
        EXPECT_STREQ(TreuExtensioSegonsFiltre(p, filtre), c.esperat) << c.entrada;
    }
    char p[260] = "x.img";
    // The literal holds two NUL bytes, its own and the one the compiler adds, which is a list with
    // no entries.
    EXPECT_STREQ(TreuExtensioSegonsFiltre(p, "\0"), "x.img") << "an empty list does nothing";
}

TEST(ArrelsCami, Table)
{
    struct Cas {
        const char *cami;
        int arrel;
    };
    // 1 marks a root, 0 any other path, and 2 a drive letter with its colon alone. A share counts
    // as a root without its closing separator but gives 0 with it, whereas a drive root is written
    // with its separator.
    const Cas casos[] = {{"\\\\srv\\share", 1}, {"\\\\srv\\share\\", 0}, {"C:", 2}, {"C:\\", 1}, {"", 1},
                         {"\\", 1},            {"/", 1},               {"C:\\a", 0}, {"abc", 0}};
    for (const auto &c : casos) EXPECT_EQ(EsArrelCami(c.cami), c.arrel) << c.cami;

    char out[260] = "sentinel";
    EXPECT_STREQ(DonaArrelCami(out, "C:\\a\\b"), "C:");
    EXPECT_STREQ(DonaArrelCami(out, "\\\\srv\\share\\dir"), "\\\\srv\\share");
    strcpy(out, "sentinel");
    // For a text too short to have a root, the answer is a separate empty text. Callers must read
    // the returned pointer, since the buffer keeps its old contents.
    EXPECT_STREQ(DonaArrelCami(out, "x"), "");
    EXPECT_STREQ(out, "sentinel") << "a short text leaves the buffer";
    EXPECT_EQ(DonaArrelCami(out, nullptr), nullptr);
    EXPECT_STREQ(DonaArrelUNC(out, "\\\\srv\\share"), "\\\\srv\\share");
    // A share root needs both server and share; the server alone gives an empty text.
    EXPECT_STREQ(DonaArrelUNC(out, "\\\\srv"), "");
    EXPECT_STREQ(DonaArrelUNC(out, "\\\\srv\\"), "");
    EXPECT_STREQ(DonaArrelUNC(out, "C:\\a"), "");

    // A drive letter is enough to count as absolute, even without a separator after it. A rooted
    // path without a drive is not absolute, since it still depends on the current drive.
    EXPECT_TRUE(EsCamiAbsolut("C:x"));
    EXPECT_TRUE(EsCamiAbsolut("\\\\srv\\s"));
    EXPECT_FALSE(EsCamiAbsolut("\\x"));
    EXPECT_FALSE(EsCamiAbsolut("x"));
    EXPECT_FALSE(EsCamiAbsolut(nullptr));
    // The first separator in the path decides, here the slash. The second argument is the answer
    // when there is none.
    EXPECT_EQ(DonaSeparadorCami("a/b\\c", '\\'), '/');
    EXPECT_EQ(DonaSeparadorCami("abc", '#'), '#');
}

TEST(SeparadorsCami, AddAndRemove)
{
    // Roots keep their separator: without it, "C:\\" would turn into the current folder of the
    // drive.
    const CasText treu[] = {{"C:\\a\\", "C:\\a"}, {"C:\\", "C:\\"}, {"\\", "\\"}, {"a", "a"},
                            {"\\\\s\\h\\", "\\\\s\\h"}, {"C:/a/", "C:/a"}};
    for (const auto &c : treu) {
        char p[260];
        strcpy(p, c.entrada);
        EXPECT_STREQ(TreuSeparadorFinal(p), c.esperat) << c.entrada;
    }
    // The added separator copies the one the path already uses, so "C:/a" gets a slash. An empty
    // path stays empty, as a lone separator would turn it into a root.
    const CasText afegeix[] = {{"C:", "C:\\"}, {"C:/a", "C:/a/"}, {"a\\", "a\\"}, {"", ""}};
    for (const auto &c : afegeix) {
        char p[260];
        strcpy(p, c.entrada);
        EXPECT_STREQ(AfegeixSeparadorFinal(p), c.esperat) << c.entrada;
    }
    // This buffer is changed in place and used again further down, where its separators are all
    // turned to slashes.
    char t[32] = "a/b\\c";
    EXPECT_STREQ(SeparadorsABarraInversa(t), "a\\b\\c");
    const CasText inverses[] = {{"//a//b/", "\\\\a\\\\b\\"}, {"/", "\\"}, {"", ""}, {"a.b", "a.b"}, {"c:\\x/y", "c:\\x\\y"}};
    for (const auto &c : inverses) {
        char p[32];
        strcpy(p, c.entrada);
        EXPECT_STREQ(SeparadorsABarraInversa(p), c.esperat) << c.entrada;
    }
    // A text with no separator to turn is only read: it may stand in memory that cannot be written.
    static const char kNomesLectura[] = "c:\\dades\\mapa.qxm";
    // The cast removes const just to fit the parameter type; a write to this text would be
    // undefined and would probably crash the test.
    EXPECT_STREQ(SeparadorsABarraInversa(const_cast<char *>(kNomesLectura)), "c:\\dades\\mapa.qxm");
    EXPECT_STREQ(SeparadorsABarra(t), "a/b/c");
    EXPECT_EQ(SeparadorsABarra(nullptr), nullptr);

    char out[260];
    // The result tells whether the path was a share root and was changed. The output receives the
    // text in both cases, so on 0 it holds a plain copy.
    EXPECT_EQ(AfegeixSeparadorArrelUNC(out, "\\\\srv\\share"), 1);
    EXPECT_STREQ(out, "\\\\srv\\share\\");
    EXPECT_EQ(TreuSeparadorArrelUNC(out, "\\\\srv\\share\\"), 1);
    EXPECT_STREQ(out, "\\\\srv\\share");
    EXPECT_EQ(AfegeixSeparadorArrelUNC(out, "C:\\a\\b\\c"), 0) << "three separators of a drive path are no share";
    EXPECT_STREQ(out, "C:\\a\\b\\c");
    EXPECT_EQ(TreuSeparadorArrelUNC(out, "\\\\srv\\share\\dir"), 0);
}

TEST(SimplificaCami, Table)
{
    struct Cas {
        const char *entrada, *esperat;
        int canvi;
    };
    // Each \"..\" cancels the folder before it. In "a\\..\\..\\b" the first step removes a and the
    // second has nothing left, so it stays in front: "..\\b". Directly below a root there is
    // nothing to cancel, so "C:\\..\\a" is unchanged. Names such as ".git" or "..x" are ordinary
    // components, and an empty component, as in "a\\\\..\\b", is not cancelled.
    const Cas casos[] = {
        {"C:\\a\\b\\..\\c", "C:\\a\\c", 1},   {"C:\\..\\a", "C:\\..\\a", 0},
        {".\\a\\.\\b", "a\\b", 1},            {"a\\.git\\b\\..\\c", "a\\.git\\c", 1},
        {".", "", 1},                         {"..\\..\\a\\..\\b", "..\\..\\b", 1},
        {"a\\b\\.", "a\\b\\", 1},             {"C:\\a\\..", "C:\\", 1},
        {"a\\..\\..\\b", "..\\b", 1},         {"C:.\\a", "C:a", 1},
        {"C:\\a\\..x\\b", "C:\\a\\..x\\b", 0}, {"\\..\\a", "\\..\\a", 0},
        {"a\\\\..\\b", "a\\\\..\\b", 0},      {"C:a\\..\\b", "C:b", 1},
        {"a/b/../c", "a/c", 1},               {"C:\\a\\b\\c", "C:\\a\\b\\c", 0},
        {"x\\..\\..\\..\\c", "..\\..\\c", 1},
    };
    for (const auto &c : casos) {
        char p[260];
        strcpy(p, c.entrada);
        // The result says whether the text was changed, which lets a caller skip further work on a
        // path already simple.
        EXPECT_EQ(SimplificaCami(p), c.canvi) << c.entrada;
        EXPECT_STREQ(p, c.esperat) << c.entrada;
    }
    EXPECT_EQ(SimplificaCami(nullptr), 0);
}

TEST(CometesCami, Table)
{
    char t[64];
    strcpy(t, " C:\\my dir ");
    // Outer blanks are trimmed before the check, so just inner spaces lead to quotes. A text that
    // already holds quotes is left alone.
    EXPECT_STREQ(PosaCometesSiTeEspais(t), "\"C:\\my dir\"");
    strcpy(t, "C:\\dir");
    EXPECT_STREQ(PosaCometesSiTeEspais(t), "C:\\dir");
    strcpy(t, "\"a b\" c");
    EXPECT_STREQ(PosaCometesSiTeEspais(t), "\"a b\" c");

    char *h = strdup("a b");
    // The quotes need two more bytes, so the function takes the address of the heap pointer and
    // may replace the block. The caller frees whatever h points to afterwards.
    EXPECT_STREQ(PosaCometesSiTeEspaisHeap(&h), "\"a b\"");
    free(h);

    strcpy(t, "\"a\" \"b\"");
    EXPECT_STREQ(TreuCometes(t), "a b");
    strcpy(t, "\"x\"");
    // The quote at each end is doubled, so the text must both begin and end with one and grows by
    // two characters.
    EXPECT_STREQ(DuplicaCometesExtremes(t), "\"\"x\"\"");
    strcpy(t, "\"");
    EXPECT_STREQ(DuplicaCometesExtremes(t), "\"") << "a lone quote is not a quoted text";

    EXPECT_EQ(ConteEspais("  ab  "), 0);
    EXPECT_EQ(ConteEspais(" a b "), 1);

    const char *p = "prog.exe /x";
    EXPECT_EQ(DonaLlargadaPrimeraParaula(&p), 8);
    const char *q = "\"C:\\a b\\p.exe\" /x";
    const char *orig = q;
    // For a quoted word the pointer moves past the opening quote, and the length, 12, covers the
    // text up to the closing one, spaces included. An unquoted word ends at the first space and
    // leaves the pointer where it was.
    EXPECT_EQ(DonaLlargadaPrimeraParaula(&q), 12);
    EXPECT_EQ(q, orig + 1);
    const char *r = "single";
    EXPECT_EQ(DonaLlargadaPrimeraParaula(&r), 6);
}

TEST(DonaLongitudPrefixURL, Table)
{
    struct Cas {
        const char *text;
        bool www;
        int esperat;
    };
    const Cas casos[] = {{"HTTP://a", false, 5},   {"https://a", false, 6}, {"ecwp://x", false, 5},
                         {"www.a.com", true, 4},  {"www.a.com", false, 0}, {"joe@mail.org", false, -1},
                         {"joe@mail", false, 0},  {"a b@c.d", false, 0},   {"C:\\x", false, 0},
                         {"javascript:x", false, 11}, {"MailTo:joe", false, 7}, {"sftp:", false, 5},
                         {"httpx://a", false, 0},  {"ftp", false, 0},       {"news", false, 0},
                         {"1http://a", false, 0}};
    for (const auto &c : casos) EXPECT_EQ(DonaLongitudPrefixURL(c.text, c.www), c.esperat) << c.text;
}

// Runs a test body with the process's current folder set to a Linux folder, restoring it afterwards.
class AmbDirectoriActual : public ::testing::Test {
protected:
    // The old folder is read before chdir, since TearDown needs it. The current folder belongs to
    // the whole process, so a test that failed to restore it would affect those that run after it.
    void SetUp() override
    {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        anterior_ = buf;
        carpeta_ = tvtest::NewFolder("cwd");
        ASSERT_EQ(chdir(carpeta_.c_str()), 0);
        // The same folder is kept in Windows form, because the functions under test return Windows
        // paths.
        carpeta_windows_ = compat::WindowsPath(carpeta_);
    }
    void TearDown() override { ASSERT_EQ(chdir(anterior_.c_str()), 0); }
    std::string anterior_, carpeta_, carpeta_windows_;
};

TEST_F(AmbDirectoriActual, DonaCamiAbsolut)
{
    char out[260];
    EXPECT_STREQ(DonaCamiAbsolut(out, ""), carpeta_windows_.c_str());
    EXPECT_STREQ(DonaCamiAbsolut(out, nullptr), carpeta_windows_.c_str());
    EXPECT_EQ(DonaCamiAbsolut(out, "x.txt"), out);
    EXPECT_EQ(std::string(out), carpeta_windows_ + "\\x.txt");
    DonaCamiAbsolut(out, "..\\y");
    // The expected parent is cut from the folder at run time, as the temporary folder has no fixed
    // name.
    std::string pare = carpeta_windows_.substr(0, carpeta_windows_.find_last_of('\\'));
    EXPECT_EQ(std::string(out), pare + "\\y");
    EXPECT_STREQ(DonaCamiAbsolut(out, "D:\\a\\b"), "D:\\a\\b");
    EXPECT_STREQ(DonaCamiAbsolut(out, "D:/a"), "D:/a");
    // A drive must be a letter, so a digit before the colon is refused with null.
    EXPECT_EQ(DonaCamiAbsolut(out, "1:\\a"), nullptr);
    EXPECT_STREQ(DonaCamiAbsolut(out, "\\\\srv\\s"), "\\\\srv\\s");
    EXPECT_EQ(DonaCamiAbsolut(out, "\\\\"), nullptr);
    // A rooted path takes the drive of the current folder, the two characters compared here.
    EXPECT_EQ(std::string(DonaCamiAbsolut(out, "\\a")), carpeta_windows_.substr(0, 2) + "\\a");
    // A drive that is not current: its current folder is its root.
    char altra = carpeta_windows_[0] == 'Q' ? 'R' : 'Q';
    // The letter chosen differs from the current drive, whichever that is, so the case holds
    // wherever the temporary folder lies.
    std::string unitat = std::string(1, altra) + ":";
    EXPECT_EQ(std::string(DonaCamiAbsolut(out, unitat.c_str())), unitat + "\\");
    EXPECT_EQ(std::string(DonaCamiAbsolut(out, (unitat + "f.txt").c_str())), unitat + "\\f.txt");
    // The current drive: its current folder is the process's.
    std::string propia = carpeta_windows_.substr(0, 2);
    EXPECT_EQ(std::string(DonaCamiAbsolut(out, propia.c_str())), carpeta_windows_);
    EXPECT_EQ(std::string(DonaCamiAbsolut(out, (propia + "f.txt").c_str())), carpeta_windows_ + "\\f.txt");
    EXPECT_EQ(DonaCamiAbsolut(nullptr, "x"), nullptr);
    // In place: the path and the result in one buffer; a path one byte too long for it is refused.
    for (const char *cami : {"D:\\a\\b", "\\\\srv\\s\\f.txt"}) {
        // The input is put into the output buffer, so the function must not clear its output
        // before it has read the path.
        std::strcpy(out, cami);
        EXPECT_STREQ(DonaCamiAbsolut(out, out), cami);
    }
    // Three characters plus 257 make 260, which leaves no room for the terminator. The first 259
    // of them are the longest path accepted.
    const std::string llarg = "D:\\" + std::string(sizeof out - 3, 'x');
    EXPECT_EQ(DonaCamiAbsolut(out, llarg.c_str()), nullptr);
    EXPECT_STREQ(DonaCamiAbsolut(out, llarg.substr(0, sizeof out - 1).c_str()), llarg.substr(0, sizeof out - 1).c_str());

    EXPECT_EQ(DonaDirectoriActualUnitat(out, '1'), nullptr);
    // Drive 0 stands for the current drive.
    EXPECT_STREQ(DonaDirectoriActualUnitat(out, 0), carpeta_windows_.c_str());
}

#ifndef _WIN32
// A rooted path without a drive is opened at the Linux root whatever the current folder: made absolute, it
// names that file (drive Z:), not one on the current folder's drive, and the current folder is not asked.
TEST(DonaCamiAbsolutArrel, UnitatDelSistemaINoLaDelDirectoriActual)
{
    char abans[4096];
    ASSERT_NE(getcwd(abans, sizeof abans), nullptr);
    // The folder lies inside the Linux folder that stands for drive C:. This gives the process a
    // current drive other than Z:, without which the two readings could not be told apart.
    const std::string carpeta_c = compat::DriveFolder('C') + "/arrel_cwd";
    tvtest::WriteFile(carpeta_c + "/f.txt", "c");
    ASSERT_EQ(chdir(carpeta_c.c_str()), 0);
    ASSERT_EQ(compat::WindowsPath(carpeta_c).substr(0, 2), "C:") << "the test's current folder is on drive C:";
    char out[260];
    for (const char *cami : {"/arrel_cwd/f.txt", "\\arrel_cwd\\f.txt"}) {
        ASSERT_NE(DonaCamiAbsolut(out, cami), nullptr) << cami;
        EXPECT_EQ(std::string(out), std::string("Z:") + cami) << cami;
        // Comparing the Linux paths shows that the absolute form opens the same file as the
        // original text.
        EXPECT_EQ(compat::LinuxPath(out), compat::LinuxPath(cami)) << "the file its opening reaches: " << cami;
    }
    ASSERT_EQ(chdir(abans), 0);
}
#endif

TEST_F(AmbDirectoriActual, DonaCamiRelatiu)
{
    struct Cas {
        const char *base, *cami, *esperat;
    };
    // For base "C:\\A\\B" and path "c:\\a\\x\\f.txt" the shared part is "C:\\A", ignoring case.
    // One base folder is left, so one \"..\" goes before "x\\f.txt". Whole components are
    // compared: "C:\\ab" does not begin with "C:\\a". Here accented letters fold as well, and
    // either separator matches the other. A path on another drive comes back unchanged.
    const Cas casos[] = {{"C:\\A\\B", "c:\\a\\x\\f.txt", "..\\x\\f.txt"},
                         {"C:\\a\\", "C:\\a", "."},
                         {"C:\\a", "D:\\x\\f", "D:\\x\\f"},
                         {"C:\\a\\b", "C:\\a\\b\\c\\d.txt", "c\\d.txt"},
                         {"C:\\ab", "C:\\a\\x", "..\\a\\x"},
                         {"C:\\a\\b", "C:\\a\\bc", "..\\bc"},
                         {"C:\\a\\b\\c", "C:\\x", "..\\..\\..\\x"},
                         {"C:\\a", "C:\\a\\b\\", "b"},
                         {"C:\\\xC0gua", "C:\\\xE0GUA\\f", "f"},
                         {"C:\\a/b\\c", "c:\\A\\B/x", "..\\x"},
                         {"C:\\dades\\mapes", "C:\\dades\\mapes\\taules\\t.dbf", "taules\\t.dbf"}};
    for (const auto &c : casos) {
        char p[260];
        strcpy(p, c.cami);
        EXPECT_EQ(DonaCamiRelatiu(c.base, p), p) << c.base << " " << c.cami;
        EXPECT_STREQ(p, c.esperat) << c.base << " " << c.cami;
    }
    // A result that does not fit the path's 260 bytes fails and leaves the path as it was.
    std::string fonda = "C:";
    // Ninety folders need ninety \"..\" steps of three characters each, 270 in all, before the
    // name is even added.
    for (int i = 0; i < 90; i++) fonda += "\\x";
    const std::string llarg = "C:\\y\\" + std::string(200, 'n');
    char llarg_p[260];
    strcpy(llarg_p, llarg.c_str());
    EXPECT_EQ(DonaCamiRelatiu(fonda.c_str(), llarg_p), nullptr);
    EXPECT_EQ(std::string(llarg_p), llarg);
    char p[260] = "";
    // An empty path is replaced by the base folder itself.
    EXPECT_STREQ(DonaCamiRelatiu("C:\\base", p), "C:\\base");
    EXPECT_EQ(DonaCamiRelatiu(nullptr, p), nullptr);

    char out[260];
    // Gives the way back: each folder becomes \"..\", with its separator kept, and the last name
    // stays. A drive letter in front stays too, while a path that starts at a root is returned as
    // it is.
    EXPECT_STREQ(DonaCamiInversRelatiu(out, "a\\b/c"), "..\\../c");
    EXPECT_STREQ(DonaCamiInversRelatiu(out, "C:a\\b"), "C:..\\b");
    EXPECT_STREQ(DonaCamiInversRelatiu(out, "C:\\a"), "C:\\a");
    EXPECT_STREQ(DonaCamiInversRelatiu(out, "\\a"), "\\a");
}

} // namespace
