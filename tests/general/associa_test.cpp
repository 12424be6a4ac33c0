/*
 * Checks how a file extension leads to a program, an icon and a content type through the Windows
 * registry. Each test writes the keys it needs under its own extension, then asks the lookup
 * functions. Command lines found there are split into program and arguments, with the %1
 * placeholder dropped. The sources have an order of precedence: the choice made in Explorer comes
 * before the registered class, and WIN.INI comes last.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "general/associa.h"
#include "obre_taules.h"
#include "testenv.h"

namespace {

// Writes the default value of a key, creating the key if it is not there. A failed ASSERT leaves
// just this helper, so the calling test would run on.
void PosaDefecte(HKEY arrel, const std::string &clau, const std::string &valor)
{
    ASSERT_EQ(RegSetValueA(arrel, clau.c_str(), REG_SZ, valor.c_str(), (DWORD)valor.size()), ERROR_SUCCESS);
}

struct Resultat {
    int r;
    std::string ordre;
    std::string args; // "<null>" when none came back
};

// The splitter cuts the command in place, so it works on a writable copy; the text must be shorter
// than MAX_PATH. The arguments come back as a heap block owned by the caller, copied into the
// result before being freed.
Resultat Separa(const char *text)
{
    char ordre[MAX_PATH];
    strcpy(ordre, text);
    char *args = nullptr;
    int r = SeparaOrdreObrir(ordre, &args);
    Resultat res{r, ordre, args ? args : "<null>"};
    free(args);
    return res;
}

} // namespace

TEST(SeparaOrdreObrir, Table)
{
    struct Cas {
        const char *ordre;
        int r;
        const char *programa, *args;
    };
    // With /dde "%1" /x the placeholder goes and the rest closes up to "/dde /x". A program
    // without an extension loses its arguments, so "viewer -a" gives just "viewer". An unclosed
    // quote returns 0 and leaves the text whole, while a leading space returns 0 with an empty
    // program.
    const Cas casos[] = {
        {"\"C:\\Program Files\\Viewer\\view.exe\" \"%1\"", 1, "C:\\Program Files\\Viewer\\view.exe", "<null>"},
        {"\"C:\\Program Files\\Viewer\\view.exe\" /dde \"%1\" /x", 1, "C:\\Program Files\\Viewer\\view.exe", "/dde /x"},
        {"rundll32.exe shimgvw.dll,ImageView_Fullscreen %1", 1, "rundll32.exe", "shimgvw.dll,ImageView_Fullscreen"},
        {"C:\\Tools\\EDIT.EXE %1 %2", 1, "C:\\Tools\\EDIT.EXE", "<null>"},
        {"\"C:\\a\\run.cmd\" -q", 1, "C:\\a\\run.cmd", "-q"},
        {"\"C:\\Prog\\viewer\" -a -b", 1, "\"C:\\Prog\\viewer\"", "<null>"},
        {"\"C:\\Prog\\viewer -a", 0, "\"C:\\Prog\\viewer -a", "<null>"},
        {"viewer -a", 1, "viewer", "<null>"},
        {" viewer", 0, "", "<null>"},
        {"viewer", 1, "viewer", "<null>"},
    };
    for (const Cas &c : casos) {
        Resultat r = Separa(c.ordre);
        EXPECT_EQ(r.r, c.r) << c.ordre;
        EXPECT_EQ(r.ordre, c.programa) << c.ordre;
        EXPECT_EQ(r.args, c.args) << c.ordre;
    }
}

TEST(DonaProgramaAssociat, ExecutableExtensionsRunThemselves)
{
    for (const char *ext : {"exe", "EXE", "Bat", "cmd", "pif", "com"}) {
        char ordre[MAX_PATH] = "x";
        char *args = nullptr;
        EXPECT_EQ(DonaProgramaAssociat(ordre, ext, &args, 1), 1) << ext;
        // The command comes back empty with result 1: such a file is itself the program. The "x"
        // put in beforehand shows that the buffer was really cleared.
        EXPECT_STREQ(ordre, "") << ext;
        EXPECT_EQ(args, nullptr);
    }
}

TEST(DonaProgramaAssociat, ClassVerbWinIniAndMailto)
{
    tvtest::OpenMessageTables();
    PosaDefecte(HKEY_CLASSES_ROOT, ".tvq", "TvqFile");
    // The default value of the shell key names the verb to use. Here it is edit, so the edit
    // command must win although an open command is registered too.
    PosaDefecte(HKEY_CLASSES_ROOT, "TvqFile\\shell", "edit");
    PosaDefecte(HKEY_CLASSES_ROOT, "TvqFile\\shell\\edit\\command", "\"C:\\Ed\\ed.exe\" -e \"%1\"");
    PosaDefecte(HKEY_CLASSES_ROOT, "TvqFile\\shell\\open\\command", "\"C:\\Ed\\open.exe\" \"%1\"");
    char ordre[MAX_PATH];
    char *args = nullptr;
    EXPECT_EQ(DonaProgramaAssociat(ordre, "tvq", &args, 0), 1);
    EXPECT_STREQ(ordre, "C:\\Ed\\ed.exe");
    ASSERT_NE(args, nullptr);
    EXPECT_STREQ(args, "-e");
    free(args);

    // The key of the extension itself serves as the class when its default value is empty.
    PosaDefecte(HKEY_CLASSES_ROOT, ".tvr", "");
    PosaDefecte(HKEY_CLASSES_ROOT, ".tvr\\shell\\open\\command", "C:\\R\\r.exe %1");
    // A null argument pointer is allowed when the caller wants the program alone.
    EXPECT_EQ(DonaProgramaAssociat(ordre, "tvr", nullptr, 0), 1);
    EXPECT_STREQ(ordre, "C:\\R\\r.exe");

    PosaDefecte(HKEY_CLASSES_ROOT, "mailto", "URL:MailTo Protocol");
    PosaDefecte(HKEY_CLASSES_ROOT, "mailto\\shell\\open\\command", "\"C:\\Mail\\mail.exe\" /m \"%1\"");
    // A name without a dot in the registry, such as mailto, is found as a class of its own.
    EXPECT_EQ(DonaProgramaAssociat(ordre, "mailto", &args, 0), 1);
    EXPECT_STREQ(ordre, "C:\\Mail\\mail.exe");
    EXPECT_STREQ(args, "/m");
    free(args);

    // Nothing registered: the [Extensions] section of WIN.INI is the last place asked.
    EXPECT_EQ(DonaProgramaAssociat(ordre, "tvnone", nullptr, 0), 0);
    // The ^.tvw after the program is WIN.INI's placeholder for the file name, and it must not end
    // up in the result.
    ASSERT_TRUE(WriteProfileStringA("Extensions", "tvw", "C:\\W\\w.exe ^.tvw"));
    EXPECT_EQ(DonaProgramaAssociat(ordre, "tvw", nullptr, 0), 1);
    EXPECT_STREQ(ordre, "C:\\W\\w.exe");
}

TEST(DonaProgramaAssociat, OpenWithChoiceComesFirst)
{
    PosaDefecte(HKEY_CLASSES_ROOT, ".tvo", "TvoFile");
    PosaDefecte(HKEY_CLASSES_ROOT, "TvoFile\\shell\\open\\command", "\"C:\\Reg\\reg.exe\" \"%1\"");
    HKEY k;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.tvo", &k),
              ERROR_SUCCESS);
    const char app[] = "chosen.exe";
    // The size given is sizeof, which counts the terminator, as the registry expects for REG_SZ
    // data.
    ASSERT_EQ(RegSetValueExA(k, "Application", 0, REG_SZ, (const BYTE *)app, sizeof app), ERROR_SUCCESS);
    RegCloseKey(k);
    // The Explorer choice holds just a program name; its command line is found under Applications
    // in the classes root.
    PosaDefecte(HKEY_CLASSES_ROOT, "Applications\\chosen.exe\\shell\\open\\command", "\"C:\\Ch\\chosen.exe\" \"%1\"");
    char ordre[MAX_PATH];
    EXPECT_EQ(DonaProgramaTriatExplorador(ordre, "tvo", nullptr), 1);
    EXPECT_STREQ(ordre, "C:\\Ch\\chosen.exe");
    // Both a class command and an Explorer choice exist now, and the general lookup must return
    // the choice.
    EXPECT_EQ(DonaProgramaAssociat(ordre, "tvo", nullptr, 0), 1);
    EXPECT_STREQ(ordre, "C:\\Ch\\chosen.exe");
}

TEST(DonaIconaAssociada, FileAndIndex)
{
    PosaDefecte(HKEY_CLASSES_ROOT, ".tvi", "TviFile");
    PosaDefecte(HKEY_CLASSES_ROOT, "TviFile\\DefaultIcon", "\"C:\\Prog\\view.exe\",3");
    // With an empty class name the icon is looked for under the key of the extension itself.
    PosaDefecte(HKEY_CLASSES_ROOT, ".tvj", "");
    PosaDefecte(HKEY_CLASSES_ROOT, ".tvj\\DefaultIcon", "C:\\Icons\\j.ico");
    char fitxer[MAX_PATH];
    int32_t index = -1;
    EXPECT_EQ(DonaIconaAssociada(fitxer, &index, "tvi"), 1);
    EXPECT_STREQ(fitxer, "C:\\Prog\\view.exe");
    EXPECT_EQ(index, 3);
    EXPECT_EQ(DonaIconaAssociada(fitxer, &index, "tvj"), 1);
    EXPECT_STREQ(fitxer, "C:\\Icons\\j.ico");
    // A value without a comma means icon 0. The variable still held 3 from the call before, so
    // this shows that it is written.
    EXPECT_EQ(index, 0);
    EXPECT_EQ(DonaIconaAssociada(fitxer, &index, "tvnoicon"), 0);
}

TEST(DonaTipusContingut, WithAndWithoutDot)
{
    HKEY k;
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, ".tvx", &k), ERROR_SUCCESS);
    const char tipus[] = "application/x-talvera";
    ASSERT_EQ(RegSetValueExA(k, "Content Type", 0, REG_SZ, (const BYTE *)tipus, sizeof tipus), ERROR_SUCCESS);
    RegCloseKey(k);
    char out[64];
    EXPECT_EQ(DonaTipusContingut(out, sizeof out, "tvx"), 1);
    EXPECT_STREQ(out, "application/x-talvera");
    EXPECT_EQ(DonaTipusContingut(out, sizeof out, ".tvx"), 1);
    char curt[8];
    EXPECT_EQ(DonaTipusContingut(curt, sizeof curt, "tvx"), 0); // does not fit: nothing half read
    // A failed lookup must leave the caller's buffer as it was, so callers can fill in a default
    // beforehand.
    strcpy(out, "kept");
    EXPECT_EQ(DonaTipusContingut(out, sizeof out, "tvmissing"), 0);
    EXPECT_STREQ(out, "kept");
}

TEST(MostrarExtensionsExplorador, ReadAndWrite)
{
    HKEY k;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced", &k),
              ERROR_SUCCESS);
    // The value is deleted so that the first read meets its absence, which counts as extensions
    // not shown.
    RegDeleteValueA(k, "HideFileExt");
    RegCloseKey(k);
    EXPECT_EQ(DonaMostrarExtensionsExplorador(), 0);
    EXPECT_EQ(CanviaMostrarExtensionsExplorador(1), 1);
    EXPECT_EQ(DonaMostrarExtensionsExplorador(), 1);
    // The 1 returned by the setter means that the write worked; it is not the new setting.
    EXPECT_EQ(CanviaMostrarExtensionsExplorador(0), 1);
    EXPECT_EQ(DonaMostrarExtensionsExplorador(), 0);
}
