// The uninstall entry and the product key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "enllac.h"
#include "enllac_registre.h"
#include "general/ordres.h"
#include "instalad.h"
#include "testenv.h"

namespace {

// The last component is the key name passed as second argument to RegistraDesinstalacio and to
// EsborraDesinstalacio.
const char *const kEntrada = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Talvera";

} // namespace

// Each case writes the entry, checks its values, feeds the stored uninstall command to the
// installer's own parser and removes the entry again. The registry must then equal the snapshot,
// so the cases do not affect one another.
TEST(EntradaDesinstalacio, EscritaAmbLesOrdresEntreCometesIEsborradaDeixaElRegistreComAbans)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    BuidaRegistreProva();
    // A foreign entry beside ours must stay.
    PosaText(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other", "", "x");
    // Taken after the foreign entry is added, so the comparison shows leftovers of ours as well as
    // damage to the other one.
    const Registre abans = LlegeixRegistre();

    struct Cas {
        const char *carpeta;
        const char *desinstala;
        const char *modifica;
        const char *icona;
    };
    // The three values differ in form: the uninstall command quotes program and folder, ModifyPath
    // quotes the program without its extension, and the icon path has no quotes.
    const Cas casos[] = {
        {"C:\\Talvera", "\"C:\\Talvera\\inst_qx10.exe\" /DT=\"C:\\Talvera\" /UNINSTALL", "\"C:\\Talvera\\inst_qx10\"",
         "C:\\Talvera\\inst_qx10.exe"},
        // A folder with blanks: the installer and the folder stay whole.
        {"C:\\Program Files\\Talvera",
         "\"C:\\Program Files\\Talvera\\inst_qx10.exe\" /DT=\"C:\\Program Files\\Talvera\" /UNINSTALL",
         "\"C:\\Program Files\\Talvera\\inst_qx10\"", "C:\\Program Files\\Talvera\\inst_qx10.exe"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.carpeta);
        ASSERT_EQ(RegistraDesinstalacio("Talvera 10", "Talvera", c.carpeta, "inst_qx10", "10"), 0);
        EXPECT_EQ(DonaText(HKEY_LOCAL_MACHINE, kEntrada, "UninstallString"), c.desinstala);
        EXPECT_EQ(DonaText(HKEY_LOCAL_MACHINE, kEntrada, "ModifyPath"), c.modifica);
        EXPECT_EQ(DonaText(HKEY_LOCAL_MACHINE, kEntrada, "DisplayIcon"), c.icona);
        EXPECT_EQ(DonaText(HKEY_LOCAL_MACHINE, kEntrada, "DisplayName"), "Talvera 10");
        EXPECT_EQ(DonaText(HKEY_LOCAL_MACHINE, kEntrada, "DisplayVersion"), "10");
        for (const char *v : {"URLInfoAbout", "URLUpdateInfo", "HelpLink", "Contact", "Publisher"})
            EXPECT_NE(DonaText(HKEY_LOCAL_MACHINE, kEntrada, v), "") << v;
        EXPECT_EQ(DonaText(HKEY_LOCAL_MACHINE, kEntrada, "URLInfoAbout"),
                  DonaText(HKEY_LOCAL_MACHINE, kEntrada, "HelpLink"));

        // The installer started by the entry reads the folder back whole and uninstalls.
        const std::string ordre = DonaText(HKEY_LOCAL_MACHINE, kEntrada, "UninstallString");
        // The search starts at 1 to skip the opening quote and find the one that closes the
        // program path; what follows is the argument part.
        const size_t fi_programa = ordre.find('"', 1);
        ASSERT_NE(fi_programa, std::string::npos);
        std::string resta = ordre.substr(fi_programa + 1);
        // The parser takes a writable, null-terminated line, so the text is copied and the
        // terminator added by hand.
        std::vector<char> linia(resta.begin(), resta.end());
        linia.push_back(0);
        // The parsed state is global. It is cleared before and after parsing, and the pointer is
        // set to null after free so that the next round does not release it twice.
        ReiniciaEstatInstalador();
        free(DirectoriTreball);
        DirectoriTreball = nullptr;
        EXPECT_EQ(LlegeixLiniaOrdresInstalador(linia.data()), 0);
        EXPECT_STREQ(EstatInstalador.DirDesti, c.carpeta);
        EXPECT_EQ(EstatInstalador.Desinstalar, 1);
        // The entry passes only the destination folder, so no source path may appear.
        EXPECT_EQ(EstatInstalador.CamiOrigen, nullptr);
        ReiniciaEstatInstalador();
        free(DirectoriTreball);
        DirectoriTreball = nullptr;

        EXPECT_EQ(EsborraDesinstalacio("Talvera"), 0);
        EXPECT_EQ(DiferenciesRegistre(abans, LlegeixRegistre()), "");
    }
    // Nothing to remove: 0 and no change.
    EXPECT_EQ(EsborraDesinstalacio("Talvera"), 0);
    EXPECT_EQ(DiferenciesRegistre(abans, LlegeixRegistre()), "");
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST(ClauProducte, EscritaILlegida)
{
    BuidaRegistreProva();
    char text[16] = "old";
    // Without the key the call returns 1 and empties the buffer, wiping "old". The length passed
    // leaves out the terminator, hence the - 1.
    EXPECT_EQ(LlegeixClauSetup(text, sizeof text - 1), 1);
    EXPECT_STREQ(text, "");

    ASSERT_EQ(EscriuClauSetup("C:\\Talvera"), 0);
    EXPECT_EQ(LlegeixClauSetup(text, sizeof text - 1), 0);
    EXPECT_STREQ(text, "C:\\Talvera");
    // A longer value is cut to the length asked for.
    char curt[5] = "";
    // Four characters and the terminator fill the five bytes exactly.
    EXPECT_EQ(LlegeixClauSetup(curt, 4), 0);
    EXPECT_STREQ(curt, "C:\\T");
    // A key without the value leaves the buffer as it was.
    BuidaRegistreProva();
    PosaText(HKEY_LOCAL_MACHINE, "Software\\Talvera", "other", "x");
    strcpy(text, "kept");
    // The return value 0 tells that the key exists, not that a text was read.
    EXPECT_EQ(LlegeixClauSetup(text, sizeof text - 1), 0);
    EXPECT_STREQ(text, "kept");
}
