// File associations: the table and its detected states, registering and undoing them in the registry
// and in the profiles of other programs, and the dialog driven by the script user.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "compat/paths.h"
#include "enllac.h"
#include "instalad.h"
#include "enllac_registre.h"
#include "general/camins.h"
#include "general/ordres.h"
#include "testenv.h"

namespace {

const char *const kClasses = "Software\\Classes";
const std::string kHKCR = "HKLM\\Software\\Classes\\";

std::string Programa(const char *w64, const char *w32)
{
    return std::string(kCarpeta) + "\\" + (EstatInstalador.Windows64 ? w64 : w32);
}
std::string QX() { return Programa("QX64.exe", "VI32.exe"); }

std::string Classe(const std::string &clau, const char *valor = nullptr)
{
    return DonaText(HKEY_CLASSES_ROOT, clau, valor);
}

std::string Perfil(const char *seccio, const char *clau, const char *fitxer = nullptr)
{
    char buf[512];
    if (fitxer)
        GetPrivateProfileStringA(seccio, clau, "<absent>", buf, sizeof buf, fitxer);
    else
        GetProfileStringA(seccio, clau, "<absent>", buf, sizeof buf);
    return buf;
}

void ComencaExtensions()
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    tvtest::User().Clear();
    BuidaRegistreProva();
#ifndef _WIN32
    compat::ForgetShellChanges();
#endif
    EstatInstalador.Windows64 = 1;
}

const std::string kNavegador = "Software\\Netscape\\Netscape Navigator";

// Links of other programs made before the installation: a class of another program for "shp" (kept),
// one for "qxm" (taken over), an older product in another folder for "qxz", the user's own choice for
// "dbf" and an entry of another program in WIN.INI.
void RegistraAltresProgrames()
{
    PosaText(HKEY_CLASSES_ROOT, ".shp", "", "ArcGIS.Shape");
    PosaText(HKEY_CLASSES_ROOT, "ArcGIS.Shape", "", "Shape file");
    PosaText(HKEY_CLASSES_ROOT, "ArcGIS.Shape\\DefaultIcon", "", "C:\\ArcGIS\\arcmap.exe,3");
    PosaText(HKEY_CLASSES_ROOT, "ArcGIS.Shape\\shell\\open\\command", "", "\"C:\\ArcGIS\\arcmap.exe\" \"%1\"");
    PosaText(HKEY_CLASSES_ROOT, ".qxm", "", "OldMaps.Map");
    PosaText(HKEY_CLASSES_ROOT, "OldMaps.Map\\shell\\open\\command", "", "C:\\OldMaps\\maps.exe %1");
    PosaText(HKEY_CLASSES_ROOT, ".qxz", "", "Old.Package");
    PosaText(HKEY_CLASSES_ROOT, "Old.Package\\shell\\open\\command", "",
             std::string("\"C:\\Old Talvera\\") + std::string(EstatInstalador.Windows64 ? "QX64.exe" : "VI32.exe") +
                 "\" \"%1\"");
    PosaText(HKEY_CLASSES_ROOT, ".jpeg", "", "jpegfile");
    PosaText(HKEY_CLASSES_ROOT, ".jpeg", "Content Type", "image/jpeg");
    PosaText(HKEY_CLASSES_ROOT, "jpegfile\\shell\\open\\command", "", "C:\\Windows\\viewer.exe \"%1\"");
    PosaText(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.dbf", "Application",
             "tables.exe");
    PosaText(HKEY_CLASSES_ROOT, "Applications\\tables.exe\\shell\\open\\command", "",
             "\"C:\\Tables\\tables.exe\" \"%1\"");
    WriteProfileStringA("Extensions", "shp", "C:\\ArcGIS\\arcmap.exe ^.shp");
    // A browser with its own list of viewers.
    PosaText(HKEY_CURRENT_USER, kNavegador, "", "");
    PosaText(HKEY_CURRENT_USER, kNavegador + "\\Viewers", "TYPE0", "text/html");
    PosaText(HKEY_CURRENT_USER, kNavegador + "\\Viewers", "application/x-qxz", "C:\\Packer\\packer.exe");
}

// Registers some rows of the table as the wizard's entry point does without its dialog: every row shows
// its extension and loses the user's own choice; the map rows are offered to the browsers. (Every row
// would make a thousand registry writes, each of which rewrites the hive.)
void RegistraFiles(std::initializer_list<const char *> extensions)
{
    TAULA_EXTENSIONS taula{};
    ASSERT_EQ(OmpleTaulaExtensions(&taula, "Talvera", kCarpeta, kCarpeta, 1), 0);
    for (FILA_EXTENSIO &f : taula.Fila) {
        f.BitsUsuari |= BITS_USUARI_MOSTRA_EXTENSIO;
        if (f.BitsUsuari & BITS_USUARI_TE_APLICACIO) f.BitsUsuari |= BITS_USUARI_TREU_APLICACIO;
    }
    for (const char *e : extensions)
        for (FILA_EXTENSIO &f : taula.Fila)
            if (std::string(f.Extensio) == e) {
                RegistraFilaExtensio(&f);
                if (std::string(e).rfind("qx", 0) == 0) {
                    RegistraVisorIExplore(kCarpeta, f.Descripcio, f.Extensio, f.TipusMIME);
                    RegistraVisorNetscape(f.Extensio, 1, f.TipusMIME);
                }
                if (std::string(e) == "qxzx") RegistraPropietatsOPC(f.Extensio);
            }
    for (FILA_EXTENSIO &f : taula.Fila) AlliberaFilaExtensio(&f);
}

} // namespace

TEST(EnllacExtensions, RegistrarIDesferDeixaElRegistreComAbans)
{
    ComencaExtensions();
    RegistraAltresProgrames();
    // A WIN.INI entry of another program for an extension the product takes over.
    WriteProfileStringA("Extensions", "qxz", "C:\\Packer\\packer.exe ^.qxz");
    const Registre abans = LlegeixRegistre();

    RegistraFiles({"qxm", "qxz", "qxzx", "img", "shp", "dbf", "jpeg", "pnt"});
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_EQ(Perfil("Extensions", "qxz"), std::string("\"") + QX() + "\" ^.qxz");

    // The product's own class, with quoted commands.
    EXPECT_EQ(Classe(".qxm"), "Talvera.Mapa");
    EXPECT_EQ(Classe(".qxm", "Talvera.bak"), "OldMaps.Map");
    EXPECT_EQ(Classe(".qxm", "Content Type"), "application/x-qxm");
    EXPECT_EQ(Classe("Talvera.Mapa"), "QXM: Talvera Map");
    EXPECT_EQ(Classe("Talvera.Mapa\\DefaultIcon"), QX() + ",0");
    EXPECT_EQ(Classe("Talvera.Mapa\\shell\\open\\command"),
              std::string("\"") + QX() + "\" /DT=\"C:\\Program Files\\Talvera\" \"%1\"");
    EXPECT_EQ(Classe("Talvera.Mapa\\shell\\edit\\command"), "\"notepad.exe\" %1");
    // The programs' own reader of "/DT=" takes the folder with its blanks whole from every verb that has it.
    for (const char *verb : {"Talvera.Mapa\\shell\\open\\command", "Talvera.Mapa\\shell\\print\\command",
                             "Talvera.Punts\\shell\\open\\command", "Talvera.Raster\\shell\\open\\command"}) {
        SCOPED_TRACE(verb);
        std::string ordre = Classe(verb);
        std::vector<char> linia(ordre.begin(), ordre.end());
        linia.push_back(0);
        char carpeta[MAX_PATH] = "";
        ASSERT_EQ(ExtreuParametreLiniaComandes(linia.data(), "/DT=", 0, 1, carpeta, sizeof carpeta, 0), 1);
        EXPECT_STREQ(TreuCometes(carpeta), kCarpeta);
    }
    EXPECT_EQ(Classe("Talvera.Mapa\\shell\\print\\command"),
              std::string("\"") + QX() + "\" /p /DT=\"C:\\Program Files\\Talvera\" \"%1\"");
    EXPECT_EQ(Classe("Talvera.Mapa\\shell\\Compress\\command"),
              "\"C:\\Program Files\\Talvera\\wQXZ.exe\" /FITXERACOMPRIMIR=\"%1\"");
    EXPECT_EQ(Classe("Talvera.Mapa", "AlwaysShowExt"), "");
    EXPECT_EQ(Classe("MIME\\Database\\Content Type\\application/x-qxz", "Extension"), ".qxz");
    EXPECT_EQ(Classe("Talvera.Punts\\shell\\edit\\command"), std::string("\"") + QX() + "\" /DIGITALITZAR %1");
    // An older product in another folder is taken over.
    EXPECT_EQ(Classe(".qxz"), "Talvera.MapaComprimit");
    EXPECT_EQ(Classe(".qxz", "Talvera.bak"), "Old.Package");
    // Another program's link is kept and gains the open-with verb only.
    EXPECT_EQ(Classe(".shp"), "ArcGIS.Shape");
    EXPECT_EQ(Classe(".shp", "Talvera.bak"), "<absent>");
    EXPECT_EQ(Classe("ArcGIS.Shape\\shell\\open\\command"), "\"C:\\ArcGIS\\arcmap.exe\" \"%1\"");
    EXPECT_EQ(Classe("ArcGIS.Shape\\shell\\open_Talvera\\command"), std::string("\"") + QX() + "\" %1");
    EXPECT_EQ(Classe("ArcGIS.Shape\\shell\\open_Talvera"), "Open with Talvera");
    EXPECT_EQ(Classe("ArcGIS.Shape\\DefaultIcon"), "C:\\ArcGIS\\arcmap.exe,3");
    EXPECT_EQ(Classe("ArcGIS.Shape"), "Shape file");
    EXPECT_FALSE(ExisteixClauProva(HKEY_CLASSES_ROOT, "Talvera.VectorSHP"));
    // The user's own choice is removed and kept.
    const std::string usuari = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.dbf";
    EXPECT_EQ(DonaText(HKEY_CURRENT_USER, usuari, "Application"), "<absent>");
    EXPECT_EQ(DonaText(HKEY_CURRENT_USER, usuari, "Talvera.bak"), "tables.exe");
    // WIN.INI and the document properties of map packages.
    EXPECT_EQ(Perfil("Extensions", "qxm"), std::string("\"") + QX() + "\" ^.qxm");
    EXPECT_EQ(Perfil("Extensions", "shp"), "C:\\ArcGIS\\arcmap.exe ^.shp");
    EXPECT_EQ(Classe(".qxzx", "PerceivedType"), "document");
    EXPECT_EQ(Classe("SystemFileAssociations\\.qxzx", "InfoTip"),
              "prop:Type;DocAuthor;DocTitle;DocSubject;DocComments;Size;Write");
    // The browser's keys name the product's viewer.
    EXPECT_NE(DonaText(HKEY_CURRENT_USER, kNavegador + "\\Viewers", "application/x-qxm"), "<absent>");
    EXPECT_NE(DonaText(HKEY_CURRENT_USER, kNavegador + "\\Viewers", "application/x-qxz"), "C:\\Packer\\packer.exe");
    EXPECT_EQ(DonaText(HKEY_CURRENT_USER, kNavegador + "\\Suffixes", "application/x-qxm"), "qxm");

    // Registering again keeps what was kept the first time.
    RegistraFiles({"qxm", "qxz", "qxzx", "img", "shp", "dbf", "jpeg", "pnt"});
    EXPECT_EQ(Classe(".qxm", "Talvera.bak"), "OldMaps.Map");
    EXPECT_EQ(DonaText(HKEY_CURRENT_USER, usuari, "Talvera.bak"), "tables.exe");

#ifdef _WIN32
    EXPECT_EQ(DesfesEnllacosExtensions(), 0);
#else
    // The layer keeps the shell notifications it is sent; Windows hands them to the shell.
    compat::ForgetShellChanges();
    EXPECT_EQ(DesfesEnllacosExtensions(), 0);
    ASSERT_FALSE(compat::ShellChanges().empty());
    EXPECT_EQ(compat::ShellChanges().back().event, SHCNE_ASSOCCHANGED);
#endif

    // Everything there before is there again, unchanged, and nothing else is left: the product's classes,
    // its verbs in other programs' classes, the MIME entries and the values added beside others' go.
    EXPECT_EQ(DiferenciesRegistre(abans, LlegeixRegistre()), "");
    EXPECT_EQ(Classe(".qxm"), "OldMaps.Map");
    EXPECT_EQ(Classe(".qxz"), "Old.Package");
    EXPECT_EQ(Classe(".jpeg", "Content Type"), "image/jpeg");
    EXPECT_EQ(Classe("ArcGIS.Shape"), "Shape file");
    EXPECT_EQ(Classe(".img"), "<absent>");
    EXPECT_FALSE(ExisteixClauProva(HKEY_CLASSES_ROOT, "Talvera.Raster"));
    EXPECT_FALSE(ExisteixClauProva(HKEY_CLASSES_ROOT, "ArcGIS.Shape\\shell\\open_Talvera"));
    EXPECT_EQ(DonaText(HKEY_CURRENT_USER, usuari, "Application"), "tables.exe");
    EXPECT_EQ(Perfil("Extensions", "qxm"), "<absent>");
    // WIN.INI entries of other programs stay.
    EXPECT_EQ(Perfil("Extensions", "shp"), "C:\\ArcGIS\\arcmap.exe ^.shp");
    EXPECT_EQ(Perfil("Extensions", "qxz"), "C:\\Packer\\packer.exe ^.qxz");
    WriteProfileStringA("Extensions", "qxz", nullptr);
}
