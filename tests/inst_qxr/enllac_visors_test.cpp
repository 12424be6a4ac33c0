// Registering one extension beyond its class: the user's own Explorer choice and its kept copy, verbs added
// to other classes, the browsers' viewer lists and the document properties of map packages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <windows.h>

#include "compat/paths.h"
#include "enllac.h"
#include "enllac_registre.h"
#include "testenv.h"

namespace {

// Ends in the dot of the extension, so appending "qxm" gives the key "...\FileExts\.qxm".
const std::string kUsuari = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.";

void ComencaVisors()
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    BuidaRegistreProva();
}

// The second argument picks the value: the choice in force by default, or its kept copy with
// "Talvera.bak".
std::string Aplicacio(const char *extensio, const char *valor = "Application")
{
    return DonaText(HKEY_CURRENT_USER, kUsuari + extensio, valor);
}

// Gives a Windows path, as the profile functions take it; file access from the test passes it
// through compat::LinuxPath first.
std::string Finestres(const char *nom)
{
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    return std::string(windows) + "\\" + nom;
}

// The default "<absent>" tells a missing entry from one that is there with an empty text, which
// the SDI_Viewers check below depends on.
std::string ValorPerfil(const std::string &fitxer, const char *seccio, const char *clau)
{
    char buf[512];
    GetPrivateProfileStringA(seccio, clau, "<absent>", buf, sizeof buf, fitxer.c_str());
    return buf;
}

} // namespace

// Follows one extension through setting, setting again, removing and restoring. The functions
// return 1 when they changed the choice and 0 when there was nothing to change. The copy in
// "Talvera.bak" is written once and survives until the restore uses it up.
TEST(AplicacioUsuari, EsDesaIEsTornaAPosar)
{
    ComencaVisors();
    EXPECT_EQ(TreuAplicacioUsuari("qxm", 1), 0);  // no key
    EXPECT_EQ(RestauraAplicacioUsuari("qxm"), 0); // no key

    PosaText(HKEY_CURRENT_USER, kUsuari + "qxm", "Application", "maps.exe");
    ASSERT_EQ(EstableixAplicacioUsuari("qxm", "C:\\Talvera\\QX64.exe", 1), 1);
    EXPECT_EQ(Aplicacio("qxm"), "C:\\Talvera\\QX64.exe");
    EXPECT_EQ(Aplicacio("qxm", "Talvera.bak"), "maps.exe");
    // Installing again elsewhere keeps the copy of the choice from before any installation.
    ASSERT_EQ(EstableixAplicacioUsuari("qxm", "D:\\Talvera\\QX64.exe", 1), 1);
    EXPECT_EQ(Aplicacio("qxm", "Talvera.bak"), "maps.exe");
    // The value removed here is the D: path of the second installation, but the copy already there
    // is not replaced by it.
    ASSERT_EQ(TreuAplicacioUsuari("qxm", 1), 1);
    EXPECT_EQ(Aplicacio("qxm"), "<absent>");
    EXPECT_EQ(Aplicacio("qxm", "Talvera.bak"), "maps.exe");
    // Restoring moves the copy back rather than duplicating it: the choice is "maps.exe" again and
    // "Talvera.bak" is gone, so a later installation can keep a fresh copy.
    EXPECT_EQ(RestauraAplicacioUsuari("qxm"), 1);
    EXPECT_EQ(Aplicacio("qxm"), "maps.exe");
    EXPECT_EQ(Aplicacio("qxm", "Talvera.bak"), "<absent>");

    // Without the keep flag nothing is kept; the same program is not kept as its own copy.
    ASSERT_EQ(EstableixAplicacioUsuari("img", "C:\\Talvera\\QX64.exe", 0), 1);
    // The keep flag is set this time, but the old value equals the new one, so there is no earlier
    // choice worth a copy.
    ASSERT_EQ(EstableixAplicacioUsuari("img", "C:\\Talvera\\QX64.exe", 1), 1);
    EXPECT_EQ(Aplicacio("img", "Talvera.bak"), "<absent>");
    ASSERT_EQ(TreuAplicacioUsuari("img", 0), 1);
    EXPECT_EQ(Aplicacio("img", "Talvera.bak"), "<absent>");
    EXPECT_EQ(TreuAplicacioUsuari("img", 1), 0); // nothing left to delete
}

// Where a verb lands depends on the default value of the extension key: a missing key gets a new
// class, an empty default makes the key serve as its own class, and a named class is used as it
// is. The test goes through these cases with AfegeixVerbExtensio, then checks how the option bits
// of RegistraExtensio choose what is written, and at the end undoes one registration.
TEST(RegistraExtensio, ClassesIVerbs)
{
    ComencaVisors();
    // No extension key: the class is named after the extension.
    ASSERT_EQ(AfegeixVerbExtensio("abc", "\"C:\\T\\QX64.exe\" %1", "Open with Talvera"), 1);
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, ".abc", ""), "abcfile");
    // A class without a description gets one made from the extension, here "abc" and " File".
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, "abcfile", ""), "abc File");
    // The verb's text is itself the key name, blanks included; RegistraExtensio below uses the key
    // "open_Talvera" and stores the text as its default value.
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, "abcfile\\shell\\Open with Talvera\\command", ""), "\"C:\\T\\QX64.exe\" %1");
    // An extension key with an empty class: the verbs go to that key itself.
    PosaText(HKEY_CLASSES_ROOT, ".def", "", "");
    ASSERT_EQ(AfegeixVerbExtensio("def", "\"C:\\T\\QX64.exe\" %1", "Metadata"), 1);
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, ".def\\shell\\Metadata\\command", ""), "\"C:\\T\\QX64.exe\" %1");
    // The default value of ".def" is both its class name and, as the key stands in for the class,
    // the place of the description, so the empty text is replaced.
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, ".def", ""), "def File");
    // A class with a description keeps it.
    PosaText(HKEY_CLASSES_ROOT, ".ghi", "", "Ghi.Class");
    PosaText(HKEY_CLASSES_ROOT, "Ghi.Class", "", "Ghi document");
    ASSERT_EQ(AfegeixVerbExtensio("ghi", "x", "Open with Talvera"), 1);
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, "Ghi.Class", ""), "Ghi document");

    // The open-with verb alone: an existing class stays the class; without one the ProgID becomes it.
    ASSERT_EQ(RegistraExtensio("ghi", "Talvera.Ghi", "C:\\T\\QX64.exe", "Talvera", nullptr, -1, OPCIO_REGISTRE_OBRE_AMB,
                               "Ghi", "text/ghi", nullptr, nullptr, BITS_USUARI_DESA_CLASSE),
              1);
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, ".ghi", ""), "Ghi.Class");
    // The command is quoted even though this path has no blanks.
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, "Ghi.Class\\shell\\open_Talvera\\command", ""), "\"C:\\T\\QX64.exe\" %1");
    // The call passes "text/ghi", but with the open-with option alone the content type of a class
    // that belongs to another program is not written.
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, ".ghi", "Content Type"), "<absent>");
    ASSERT_EQ(RegistraExtensio("jkl", "Talvera.Jkl", "C:\\T\\QX64.exe", "Talvera", nullptr, -1, OPCIO_REGISTRE_OBRE_AMB,
                               nullptr, nullptr, nullptr, nullptr, BITS_USUARI_DESA_CLASSE),
              1);
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, ".jkl", ""), "Talvera.Jkl");
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, "Talvera.Jkl\\shell\\open_Talvera", ""), "Open with Talvera");

    // A class that already is the ProgID is not kept as its own copy; without a description the class
    // gets "%s File", and the edit verb falls back to the program registered for text files.
    PosaText(HKEY_CLASSES_ROOT, ".mno", "", "Talvera.Mno");
    // Gives the edit verb its fallback: RegistraExtensio gets no editor here and has to find one
    // through ".txt", its class and that class's open command.
    PosaText(HKEY_CLASSES_ROOT, ".txt", "", "txtfile");
    PosaText(HKEY_CLASSES_ROOT, "txtfile\\shell\\open\\command", "", "C:\\Editors\\pad.exe %1");
    ASSERT_EQ(RegistraExtensio("mno", "Talvera.Mno", "C:\\Program Files\\T\\QX64.exe", "Talvera", nullptr, 4,
                               OPCIO_REGISTRE_CLASSE | OPCIO_REGISTRE_EDITA | OPCIO_REGISTRE_IMPRIMEIX, nullptr,
                               nullptr, nullptr, nullptr, BITS_USUARI_DESA_CLASSE),
              1);
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, ".mno", "Talvera.bak"), "<absent>");
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, "Talvera.Mno", ""), "mno File");
    // The icon number 4 passed above follows the path after a comma, and here the path is not
    // quoted, unlike in the commands.
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, "Talvera.Mno\\DefaultIcon", ""), "C:\\Program Files\\T\\QX64.exe,4");
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, "Talvera.Mno\\shell\\open\\command", ""),
              "\"C:\\Program Files\\T\\QX64.exe\" %1");
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, "Talvera.Mno\\shell\\print\\command", ""),
              "\"C:\\Program Files\\T\\QX64.exe\" /p %1");
    // The text files' command was stored without quotes; the program part comes back quoted and
    // the "%1" after it is kept.
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, "Talvera.Mno\\shell\\edit\\command", ""), "\"C:\\Editors\\pad.exe\" %1");
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, "Talvera.Mno\\shell\\edit", ""), "Edit");
    // Undoing an extension whose class was the ProgID before: its default goes, and so does the class the
    // registering made; the text files' class it only read stays.
    EXPECT_EQ(DesfesEnllacExtensio("mno", OPCIO_REGISTRE_CLASSE, "Talvera.Mno"), 1);
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, ".mno", ""), "<absent>");
    EXPECT_FALSE(ExisteixClauProva(HKEY_CLASSES_ROOT, "Talvera.Mno"));
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, "txtfile\\shell\\open\\command", ""), "C:\\Editors\\pad.exe %1");
}

// EditFlags is kept as four bytes, lowest first. Registering may change one bit of it, 0x00010000,
// and has to leave the others of an existing value alone. The last part checks when the value is
// not created at all.
TEST(RegistraExtensio, EditFlagsBinarisDeQuatreBytes)
{
    ComencaVisors();
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "Talvera.Pqr", &h), ERROR_SUCCESS);
    // Read lowest byte first this is 0x80010001: the bit the option controls, plus bits 0 and 31,
    // which stand for settings made by others.
    const BYTE flags[4] = {0x01, 0x00, 0x01, 0x80};
    RegSetValueExA(h, "EditFlags", 0, REG_BINARY, flags, 4);
    RegCloseKey(h);
    struct Cas {
        uint32_t opcions;
        uint32_t esperat;
    };
    // The order matters, since the second case starts from the result of the first. Without the
    // option 0x80010001 loses 0x00010000 and becomes 0x80000001; with it the bit comes back.
    for (const Cas &c : {Cas{OPCIO_REGISTRE_CLASSE, 0x80000001u},
                         Cas{OPCIO_REGISTRE_CLASSE | OPCIO_REGISTRE_EDIT_FLAGS, 0x80010001u}}) {
        ASSERT_EQ(RegistraExtensio("pqr", "Talvera.Pqr", "C:\\T\\QX64.exe", "Talvera", nullptr, -1, c.opcions, "Pqr",
                                   nullptr, nullptr, nullptr, 0),
                  1);
        ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Talvera.Pqr", 0, KEY_READ, &h), ERROR_SUCCESS);
        // Larger than the four bytes expected, so a value written too long is read whole and fails
        // the size check instead of the query.
        BYTE b[8] = {};
        DWORD mida = sizeof b, tipus = 0;
        ASSERT_EQ(RegQueryValueExA(h, "EditFlags", nullptr, &tipus, b, &mida), ERROR_SUCCESS);
        RegCloseKey(h);
        EXPECT_EQ(tipus, DWORD(REG_BINARY));
        ASSERT_EQ(mida, 4u);
        // The casts come before the shifts because 0x80 << 24 does not fit in a signed int.
        EXPECT_EQ(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24, c.esperat);
    }
    // Without the flags the value is not created; without full Win32 it is not touched.
    ASSERT_EQ(RegistraExtensio("stu", "Talvera.Stu", "C:\\T\\QX64.exe", "Talvera", nullptr, -1, OPCIO_REGISTRE_CLASSE,
                               "Stu", "text/stu", nullptr, nullptr, 0),
              1);
    ASSERT_EQ(RegistraExtensio("vwx", "Talvera.Vwx", "C:\\T\\QX64.exe", "Talvera", nullptr, -1,
                               OPCIO_REGISTRE_CLASSE | OPCIO_REGISTRE_EDIT_FLAGS | OPCIO_REGISTRE_SENSE_TIPUS, "Vwx",
                               "text/vwx", nullptr, nullptr, 0),
              1);
    // The two classes cover both reasons for having no value: "stu" was registered without the
    // flags option, "vwx" with it but also with OPCIO_REGISTRE_SENSE_TIPUS.
    for (const char *classe : {"Talvera.Stu", "Talvera.Vwx"}) {
        ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, classe, 0, KEY_READ, &h), ERROR_SUCCESS);
        EXPECT_EQ(RegQueryValueExA(h, "EditFlags", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND) << classe;
        RegCloseKey(h);
    }
    // The same option decides the content type: both calls passed one, and only the call without
    // OPCIO_REGISTRE_SENSE_TIPUS wrote it.
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, ".stu", "Content Type"), "text/stu");
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, ".vwx", "Content Type"), "<absent>");
}

// The browser's profile has a numbered list of types, TYPE0, TYPE1 and so on, and further sections
// with the type as the key. Registering has to add a type to the list once and fill those sections
// even when the type was listed before.
TEST(VisorsNavegadors, InternetExplorer)
{
    ComencaVisors();
    const std::string ini = Finestres("iexplore.ini");
    // Without the browser's profile there is nothing to do.
    EXPECT_EQ(RegistraVisorIExplore("C:\\Talvera", "QXZ file", "qxz", "application/x-qxz"), 1);
    // The call must not create the profile as a side effect of writing to it.
    EXPECT_FALSE(std::filesystem::exists(compat::LinuxPath(ini)));

    // TYPE1 holds the type in other letter case, to check that the search of the list ignores
    // case.
    tvtest::WriteFile(compat::LinuxPath(ini), "[Viewers]\r\nTYPE0=image/png\r\nTYPE1=Application/X-QXZ\r\n");
    ASSERT_NE(RegistraVisorIExplore("C:\\Talvera", "QXZ file", "qxz", "application/x-qxz"), 0);
    ASSERT_NE(RegistraVisorIExplore("C:\\Talvera", "Map", "qxm", "application/x-qxm"), 0);
    // The same call again: TYPE2 was the first free number after TYPE0 and TYPE1, and the repeat
    // must find it there instead of adding TYPE3.
    ASSERT_NE(RegistraVisorIExplore("C:\\Talvera", "Map", "qxm", "application/x-qxm"), 0);
    EXPECT_EQ(ValorPerfil(ini, "Viewers", "TYPE1"), "Application/X-QXZ"); // listed already: no second entry
    EXPECT_EQ(ValorPerfil(ini, "Viewers", "TYPE2"), "application/x-qxm");
    EXPECT_EQ(ValorPerfil(ini, "Viewers", "TYPE3"), "<absent>");
    // The check covers the folder alone, since the program's name depends on the kind of Windows.
    EXPECT_NE(ValorPerfil(ini, "Viewers", "application/x-qxz").find("C:\\Talvera\\"), std::string::npos);
    // This browser's suffix has the dot; the Netscape entries below are written without it.
    EXPECT_EQ(ValorPerfil(ini, "Suffixes", "application/x-qxz"), ".qxz");
    EXPECT_EQ(ValorPerfil(ini, "Encodings", "application/x-qxz"), "8bit");
    EXPECT_EQ(ValorPerfil(ini, "MIME Descriptions", "application/x-qxz"), "QXZ file");
    // Expects an entry that exists with an empty text; a missing one would read "<absent>".
    EXPECT_EQ(ValorPerfil(ini, "SDI_Viewers", "application/x-qxz"), "");
}

// RegistraVisorNetscape takes the program from the open command registered for the extension, so
// the class has to exist before the call. It then writes to two places: the profile named in
// WIN.INI and, if the flag asks for it, the browser's keys in the registry. It returns 1 when
// there is nothing to do and 0 when done.
TEST(VisorsNavegadors, Netscape)
{
    ComencaVisors();
    // Nothing registered for the extension: nothing to do.
    EXPECT_EQ(RegistraVisorNetscape("qxm", 1, "application/x-qxm"), 1);

    PosaText(HKEY_CLASSES_ROOT, ".qxm", "", "Talvera.Mapa");
    // The quotes and the "%1" must not reach the browser's lists: the checks below expect the bare
    // path C:\Talvera\QX64.exe.
    PosaText(HKEY_CLASSES_ROOT, "Talvera.Mapa\\shell\\open\\command", "", "\"C:\\Talvera\\QX64.exe\" \"%1\"");
    const std::string ini = "C:\\Netscape\\netscape.ini";
    tvtest::WriteFile(compat::LinuxPath(ini), "[Viewers]\r\nTYPE0=text/html\r\nTYPE1=\r\n");
    // WIN.INI leads to the browser's profile, which can be in a folder other than the Windows one.
    WriteProfileStringA("Netscape", "ini", ini.c_str());
    const std::string navegador = "Software\\Netscape\\Netscape Navigator";
    PosaText(HKEY_CURRENT_USER, navegador, "", "");
    // The two lists differ on purpose: the registry already has the type at TYPE0, while the
    // profile has a free slot at TYPE1, so a single call shows both outcomes.
    PosaText(HKEY_CURRENT_USER, navegador + "\\Viewers", "TYPE0", "application/x-qxm");

    EXPECT_EQ(RegistraVisorNetscape("qxm", 1, "application/x-qxm"), 0);
    // In this section the program's path is the key and the consent is the value.
    EXPECT_EQ(ValorPerfil(ini, "User Trusted External Applications", "C:\\Talvera\\QX64.exe"), "Yes");
    EXPECT_EQ(ValorPerfil(ini, "Suffixes", "application/x-qxm"), "qxm");
    EXPECT_EQ(ValorPerfil(ini, "Viewers", "application/x-qxm"), "C:\\Talvera\\QX64.exe");
    EXPECT_EQ(ValorPerfil(ini, "Viewers", "TYPE1"), "application/x-qxm"); // the first empty slot
    EXPECT_EQ(DonaText(HKEY_CURRENT_USER, navegador + "\\Suffixes", "application/x-qxm"), "qxm");
    EXPECT_EQ(DonaText(HKEY_CURRENT_USER, navegador + "\\Viewers", "application/x-qxm"), "C:\\Talvera\\QX64.exe");
    EXPECT_EQ(DonaText(HKEY_CURRENT_USER, navegador + "\\Viewers", "TYPE1"), "<absent>"); // listed already
    EXPECT_EQ(DonaText(HKEY_CURRENT_USER, navegador + "\\User Trusted External Applications", "C:\\Talvera\\QX64.exe"),
              "Yes");
    // Without the registry flag the browser's keys stay as they are.
    BuidaRegistreProva();
    // The clean start also removed the classes and WIN.INI, so the extension needs its open
    // command again, and no profile is named this time.
    PosaText(HKEY_CLASSES_ROOT, ".qxz", "", "Talvera.MapaComprimit");
    PosaText(HKEY_CLASSES_ROOT, "Talvera.MapaComprimit\\shell\\open\\command", "", "\"C:\\Talvera\\QX64.exe\" \"%1\"");
    PosaText(HKEY_CURRENT_USER, navegador, "", "");
    EXPECT_EQ(RegistraVisorNetscape("qxz", 0, "application/x-qxz"), 0);
    // Setup made the browser's key without subkeys, so a "Suffixes" key could come from the call
    // alone.
    EXPECT_FALSE(ExisteixClauProva(HKEY_CURRENT_USER, navegador + "\\Suffixes"));
}

// Map packages borrow the shell handlers registered for ".pptx": the default text of a handler key
// is copied under the new extension. The descriptive property lists are written as well, whether
// or not a handler was found.
TEST(PropietatsOPC, CopiaElsGestorsDeLesPresentacions)
{
    ComencaVisors();
    PosaText(HKEY_CLASSES_ROOT, ".pptx\\ShellEx\\{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}", "", "{AAAA}");
    PosaText(HKEY_CLASSES_ROOT, ".pptx\\ShellEx\\PropertyHandler", "", "");
    EXPECT_EQ(RegistraPropietatsOPC("qxzx"), 0);
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, ".qxzx\\ShellEx\\{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}", ""), "{AAAA}");
    EXPECT_FALSE(ExisteixClauProva(HKEY_CLASSES_ROOT, ".qxzx\\ShellEx\\PropertyHandler")); // empty: not copied
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, ".qxzx", "PerceivedType"), "document");
    const std::string s = "SystemFileAssociations\\.qxzx";
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, s, "ExtendedTileInfo"),
              "prop:System.CanonicalType;System.Size;System.DateModified;System.Author;System.OfflineAvailability");
    // A search from the end limited to position 0 finds the text only at the very start, so this
    // checks how the list begins, whatever follows.
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, s, "PreviewDetails").rfind("prop:System.Title;System.Author;", 0), 0u);
    EXPECT_NE(DonaText(HKEY_CLASSES_ROOT, s, "FullDetails").find(";System.ComputerName"), std::string::npos);
}
