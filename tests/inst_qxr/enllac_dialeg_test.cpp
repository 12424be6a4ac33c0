// The association dialog driven by the script user, and the states it starts from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <windows.h>

#include "compat/ui.h"
#include "enllac.h"
#include "instalad.h"
#include "enllac_registre.h"
#include "testenv.h"

namespace {


std::string NomQX() { return EstatInstalador.Windows64 ? "QX64.exe" : "VI32.exe"; }
std::string NomQXAltraAmplada() { return EstatInstalador.Windows64 ? "VI32.exe" : "QX64.exe"; }

void Comenca()
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    tvtest::User().Clear();
    BuidaRegistreProva();
    EstatInstalador.Windows64 = 1;
}

void RegistraOrdre(const char *extensio, const std::string &classe, const std::string &ordre)
{
    PosaText(HKEY_CLASSES_ROOT, std::string(".") + extensio, "", classe);
    PosaText(HKEY_CLASSES_ROOT, classe + "\\shell\\open\\command", "", ordre);
}

// A table built from the registry as it stands, released at the end.
struct Taula {
    TAULA_EXTENSIONS t{};
    Taula() { EXPECT_EQ(OmpleTaulaExtensions(&t, "Talvera", kCarpeta, kCarpeta, 1), 0); }
    ~Taula()
    {
        for (FILA_EXTENSIO &f : t.Fila) AlliberaFilaExtensio(&f);
    }
    FILA_EXTENSIO &Fila(const char *extensio)
    {
        for (FILA_EXTENSIO &f : t.Fila)
            if (f.Extensio && std::string(f.Extensio) == extensio) return f;
        ADD_FAILURE() << extensio;
        return t.Fila[0];
    }
};

// "HideFileExt" of the user's Explorer, or -1 when it is not a REG_DWORD.
long AmagaExtensions()
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced", 0,
                      KEY_READ, &h) != ERROR_SUCCESS)
        return -1;
    DWORD valor = 0, mida = sizeof valor, tipus = 0;
    LONG r = RegQueryValueExA(h, "HideFileExt", nullptr, &tipus, reinterpret_cast<BYTE *>(&valor), &mida);
    RegCloseKey(h);
    return r == ERROR_SUCCESS && tipus == REG_DWORD ? long(valor) : -1;
}

INT_PTR Dialeg(Taula &taula)
{
    return DialogBoxParamA(GetModuleHandleA(nullptr), "DialegEnllacExtensions", nullptr, ProcDialegEnllacExtensions,
                           reinterpret_cast<LPARAM>(&taula.t));
}

} // namespace

TEST(TaulaExtensions, EstatSegonsElProgramaRegistrat)
{
    struct Cas {
        const char *extensio;
        std::string ordre; // empty: nothing registered
        uint32_t estat;    // on 32-bit and on 64-bit Windows
        uint32_t estat64;
        bool te_actual;
    };
    for (char w64 : {0, 1}) {
        EstatInstalador.Windows64 = w64;
        const std::string qx = std::string(kCarpeta) + "\\" + NomQX();
        const std::string altre = std::string("\"C:\\Other\\");
        const Cas casos[] = {
            {"img", "", 0x11, 0x11, false},                                     // nothing registered
            {"img", std::string("\"") + qx + "\" \"%1\"", 0x11, 0x11, false},  // this very program
            {"tif", "C:\\Viewer\\view.exe /dde \"%1\"", 0x20, 0x20, true},      // another program: kept
            {"tif", altre + NomQX() + "\" %1", 0x10, 0x10, true},              // the product elsewhere
            {"tif", altre + NomQXAltraAmplada() + "\" %1", 0x10, 0x10, true},  // the other width
            {"qxz", altre + NomQX() + "\" %1", 0x12, 0x12, true},              // always linked
            {"qxz", "C:\\Archiver\\zipper.exe %1", 0x10, 0x10, true},           // taken over
            {"rel", "C:\\Editor\\edit.exe %1", 0x10, 0x10, true},               // taken over
            {"P25", "C:\\Windows\\notepad.exe %1", 0x11, 0x11, false},          // Notepad
            // The same name elsewhere; on 64-bit Windows the other width of the data viewer.
            {"dbf", "C:\\Other\\Veid.exe /x %1", 0x11, 0x10, true},
            {"dbf", "C:\\Other\\Veid_64.exe /x %1", 0x10, 0x11, true},
        };
        for (const Cas &c : casos) {
            SCOPED_TRACE(std::string(c.extensio) + " " + c.ordre + (w64 ? " (64)" : " (32)"));
            Comenca();
            EstatInstalador.Windows64 = w64;
            if (!c.ordre.empty()) RegistraOrdre(c.extensio, "Other.Class", c.ordre);
            Taula taula;
            FILA_EXTENSIO &f = taula.Fila(c.extensio);
            EXPECT_EQ(f.EstatEnllac, w64 ? c.estat64 : c.estat);
            EXPECT_EQ(f.ProgramaActual != nullptr, c.te_actual);
            EXPECT_EQ(f.BitsUsuari, uint32_t(BITS_USUARI_DESA_CLASSE));
        }
    }
    EstatInstalador.Windows64 = 1;
}

TEST(TaulaExtensions, FilesVerbsIIcones)
{
    Comenca();
    // A spreadsheet program for the "xls" verb, and an icon for INI files.
    RegistraOrdre("xls", "Sheet.File", "\"C:\\Office\\sheet.exe\" /e \"%1\"");
    PosaText(HKEY_CLASSES_ROOT, ".ini", "", "inifile");
    PosaText(HKEY_CLASSES_ROOT, "inifile\\DefaultIcon", "", "\"C:\\Windows\\system32\\shell32.dll\",-151");
    Taula taula;
    for (const FILA_EXTENSIO &f : taula.t.Fila) {
        ASSERT_NE(f.Extensio, nullptr);
        EXPECT_NE(f.Descripcio, nullptr);
        EXPECT_NE(f.IdPrograma, nullptr);
        EXPECT_EQ(std::string(f.IdPrograma).rfind("Talvera.", 0), 0u) << f.IdPrograma;
        EXPECT_NE(f.TextOpcions, nullptr);
        // Every command quotes its program.
        for (const char *o : {f.OrdreVerb2, f.OrdreVerb3, f.ProgramaEdicio})
            if (o) {
                EXPECT_EQ(o[0], '"') << f.Extensio << ": " << o;
            }
    }
    FILA_EXTENSIO &dbf = taula.Fila("dbf");
    ASSERT_NE(dbf.OrdreVerb2, nullptr);
    EXPECT_STREQ(dbf.EtiquetaVerb2, "Open with Excel");
    EXPECT_STREQ(dbf.OrdreVerb2, "\"C:\\Office\\sheet.exe\" /e %1");
    EXPECT_STREQ(dbf.EtiquetaVerb3, "Open points in table");
    EXPECT_STREQ(dbf.TextOpcions, "Open, Open with Excel, Open points in table");
    EXPECT_STREQ(taula.Fila("qxm").TextOpcions, "Open, Edit, Print, Compress");
    FILA_EXTENSIO &par = taula.Fila("PAR");
    EXPECT_STREQ(par.FitxerIcona, "C:\\Windows\\system32\\shell32.dll");
    EXPECT_EQ(int32_t(par.IndexIcona), -151);
    FILA_EXTENSIO &qxc = taula.Fila("QXC");
    EXPECT_STREQ(qxc.Arguments, "/DT=\"C:\\Program Files\\Talvera\"  /FITXERACALCULAR=");
    EXPECT_STREQ(taula.Fila("pnt").ProgramaEdicio,
                 (std::string("\"") + std::string(kCarpeta) + "\\" + NomQX() + "\" /DIGITALITZAR").c_str());
    // Without the full-Win32 flag no row writes MIME types or edit flags.
    TAULA_EXTENSIONS sense{};
    ASSERT_EQ(OmpleTaulaExtensions(&sense, "Talvera", kCarpeta, kCarpeta, 0), 0);
    for (FILA_EXTENSIO &f : sense.Fila) {
        EXPECT_TRUE(f.OpcionsRegistre & OPCIO_REGISTRE_SENSE_TIPUS) << f.Extensio;
        AlliberaFilaExtensio(&f);
    }
    // Without "xls" registered the table verb is left out.
    Comenca();
    Taula sense_xls;
    EXPECT_EQ(sense_xls.Fila("dbf").EtiquetaVerb2, nullptr);
    EXPECT_STREQ(sense_xls.Fila("dbf").EtiquetaVerb3, "Open points in table");
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST(DialegExtensions, PrimeraPlanaIAcceptarDespresDeLaDarrera)
{
    Comenca();
    RegistraOrdre("qxz", "Old.Package", std::string("\"C:\\Old\\") + NomQX() + "\" %1");
    RegistraOrdre("jpeg", "jpegfile", "C:\\Viewer\\view.exe \"%1\"");
    PosaText(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced", "", "");
    Taula taula;
    // Nothing queued: Enter presses ">>" page after page, and at the last page OK.
    EXPECT_EQ(Dialeg(taula), IDOK);
    ASSERT_FALSE(tvtest::User().windows.empty());
    const compat::ui::WindowView &v = tvtest::User().windows[0];
    EXPECT_EQ(v.name, "DialegEnllacExtensions");
    EXPECT_EQ(v.caption, "File extension management");
    EXPECT_EQ(v.default_id, 301);
    ASSERT_NE(v.Find(IDOK), nullptr);
    EXPECT_FALSE(v.Find(IDOK)->enabled);
    EXPECT_FALSE(v.Find(300)->enabled);
    EXPECT_EQ(v.Find(170)->text, "Page 1/9");
    EXPECT_EQ(v.Find(100)->text, "Extension QXM: Talvera Map");
    EXPECT_EQ(v.Find(412)->text, "Link to Talvera with the options:");
    EXPECT_EQ(v.Find(116)->text, "Open, Edit, Print, Compress");
    EXPECT_EQ(v.Find(412)->check, BST_CHECKED);
    EXPECT_FALSE(v.Find(413)->enabled); // nothing to keep
    EXPECT_EQ(v.Find(414)->text, "Do not link");
    // qxz: the product of another folder, linked for good.
    EXPECT_EQ(v.Find(422)->check, BST_CHECKED);
    EXPECT_FALSE(v.Find(424)->enabled);
    EXPECT_EQ(v.Find(424)->text, "Do not change");
    // jpeg: another program, kept by default.
    EXPECT_EQ(v.Find(453)->check, BST_CHECKED);
    EXPECT_TRUE(v.Find(453)->enabled);
    EXPECT_EQ(v.Find(453)->text, "Keep current link to");
    EXPECT_EQ(v.Find(109)->text, "C:\\Viewer\\view.exe");
    EXPECT_EQ(v.Find(130)->text, "Open with Talvera");
    EXPECT_FALSE(v.Find(173)->enabled);
    EXPECT_EQ(v.Find(172)->check, BST_CHECKED);
    EXPECT_EQ(v.Find(171)->check, BST_UNCHECKED);
    EXPECT_EQ(v.Find(180)->check, BST_CHECKED);
    // OK: every row shows its extension; Explorer's setting follows box 171.
    for (const FILA_EXTENSIO &f : taula.t.Fila) EXPECT_TRUE(f.BitsUsuari & BITS_USUARI_MOSTRA_EXTENSIO);
    EXPECT_EQ(AmagaExtensions(), 1);
    EXPECT_EQ(taula.Fila("jpeg").EstatEnllac, 0x20u);
}

TEST(DialegExtensions, TriesPerFilaIUsuariActual)
{
    Comenca();
    RegistraOrdre("shp", "ArcGIS.Shape", "C:\\ArcGIS\\arcmap.exe %1");
    PosaText(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.gpx", "Application",
             "gps.exe");
    PosaText(HKEY_CLASSES_ROOT, "Applications\\gps.exe\\shell\\open\\command", "", "C:\\Gps\\gps.exe %1");
    PosaText(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced", "", "");
    Taula taula;
    ASSERT_EQ(taula.Fila("shp").EstatEnllac, 0x20u);
    ASSERT_EQ(taula.Fila("gpx").BitsUsuari & BITS_USUARI_TE_APLICACIO, uint32_t(BITS_USUARI_TE_APLICACIO));
    for (const char *l : {"click 414",                           // qxm: do not link
                          "click 301", "click 301", "click 301", // page 4: rows 15 to 19
                          "click 181",                           // current user: kept links become do-not-link
                          "click 180",                           // back to all users: they stay so
                          "click 432",                           // shp (row 17, slot 2): link
                          "click 301", "click 301", "click 301", "click 301", "click 301", "click 300",
                          "click 301", // back from the last page and forth again
                          "uncheck 172", "check 171", "click 1"})
        ASSERT_TRUE(tvtest::User().Queue(l)) << l;
    EXPECT_EQ(Dialeg(taula), IDOK);
    EXPECT_EQ(taula.Fila("qxm").EstatEnllac & ESTAT_ENLLAC_TRIES, uint32_t(ESTAT_ENLLAC_NO_ENLLACA));
    EXPECT_EQ(taula.Fila("shp").EstatEnllac & ESTAT_ENLLAC_TRIES, uint32_t(ESTAT_ENLLAC_ENLLACA));
    EXPECT_EQ(taula.t.NomesUsuariActual & 1, 0u);
    for (const FILA_EXTENSIO &f : taula.t.Fila) EXPECT_FALSE(f.BitsUsuari & BITS_USUARI_MOSTRA_EXTENSIO);
    // 173 was checked again when going back to all users: the user's own choice goes.
    EXPECT_TRUE(taula.Fila("gpx").BitsUsuari & BITS_USUARI_TREU_APLICACIO);
    EXPECT_EQ(AmagaExtensions(), 0);
}

TEST(DialegExtensions, UsuariActualRegistraNomesLesEleccionsDeLUsuari)
{
    Comenca();
    RegistraOrdre("shp", "ArcGIS.Shape", "C:\\ArcGIS\\arcmap.exe %1");
    // The user's own choice for "qxz": an older copy of the product in another folder, taken over.
    const std::string usuari = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";
    PosaText(HKEY_CURRENT_USER, usuari + ".qxz", "Application", NomQX());
    PosaText(HKEY_CLASSES_ROOT, "Applications\\" + NomQX() + "\\shell\\open\\command", "",
             "\"C:\\Old Talvera\\" + NomQX() + "\" %1");
    const Registre abans = LlegeixRegistre();
    for (const char *l : {"click 181", "click 301", "click 301", "click 301", "click 301", "click 301", "click 301",
                          "click 301", "click 301", "click 1"})
        ASSERT_TRUE(tvtest::User().Queue(l)) << l;
    ASSERT_EQ(EnllacaExtensions("Talvera", kCarpeta, kCarpeta, ENLLACA_PREGUNTA | ENLLACA_WIN32_COMPLET), IDOK);
    EXPECT_EQ(DonaText(HKEY_CURRENT_USER, usuari + ".qxm", "Application"), std::string(kCarpeta) + "\\" + NomQX());
    EXPECT_EQ(DonaText(HKEY_CURRENT_USER, usuari + ".qxz", "Application"), std::string(kCarpeta) + "\\" + NomQX());
    EXPECT_EQ(DonaText(HKEY_CURRENT_USER, usuari + ".shp", "Application"), "<absent>"); // kept became do-not-link
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, ".qxm", ""), "<absent>");
    EXPECT_EQ(DonaText(HKEY_CLASSES_ROOT, ".shp", ""), "ArcGIS.Shape");
    // Undoing takes the user's choices away again and puts back the one there was: the registry is as before.
    DesfesEnllacosExtensions();
    EXPECT_EQ(DonaText(HKEY_CURRENT_USER, usuari + ".qxm", "Application"), "<absent>");
    EXPECT_EQ(DonaText(HKEY_CURRENT_USER, usuari + ".qxz", "Application"), NomQX());
    EXPECT_EQ(DiferenciesRegistre(abans, LlegeixRegistre()), "");
}

TEST(DialegExtensions, CancelarNoEscriuRes)
{
    Comenca();
    const Registre abans = LlegeixRegistre();
    ASSERT_TRUE(tvtest::User().Queue("escape"));
    EXPECT_EQ(EnllacaExtensions("Talvera", kCarpeta, kCarpeta, ENLLACA_PREGUNTA | ENLLACA_WIN32_COMPLET), IDCANCEL);
    EXPECT_EQ(DiferenciesRegistre(abans, LlegeixRegistre()), "");
}

TEST(DialegExtensions, AcceptarNoEsPotAbansDeLaDarreraPlana)
{
    Comenca();
    // The child presses OK on page 8: the user driver refuses a disabled button and stops the program.
    EXPECT_EQ(tvtest::RunChildTest("DialegExtensionsFill.DISABLED_AcceptaALaPlanaVuit"), 3);
}

TEST(DialegExtensionsFill, DISABLED_AcceptaALaPlanaVuit)
{
    if (!tvtest::AdoptParentPrefix()) GTEST_FAIL() << "runs only as the child of another test, which names it";
    ASSERT_TRUE(tvtest::OpenMessageTables());
    Taula taula;
    for (int i = 0; i < 7; i++) ASSERT_TRUE(tvtest::User().Queue("click 301"));
    ASSERT_TRUE(tvtest::User().Queue("click 1"));
    Dialeg(taula);
    exit(0); // not reached: the refused click ends the process with status 3
}
