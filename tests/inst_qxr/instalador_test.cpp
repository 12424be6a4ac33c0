// The installer's modules in process: the command line, the parameter file around the unpacking, the
// overwrite decision, the splash picture's reader, the package check and the shortcut arguments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utime.h>
#include <vector>

#include <windows.h>
#include <shlobj.h>

#include "compat/paths.h"
#include "general/ini.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "instalad.h"
#include "qxz/qxz.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

using tvtest::W;

class Instalador : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        ReiniciaEstatInstalador();
        ReiniciaRespostesSobreescriure();
    }
    void TearDown() override { ReiniciaEstatInstalador(); }
    const std::vector<compat::ui::MessageBoxRequest> &Caixes() { return tvtest::User().boxes; }
};

TEST_F(Instalador, CommandLineSwitchesAndTarget)
{
    struct Cas {
        const char *linia;
        const char *desti;
        int idioma;
        char desinstalar;
    } casos[] = {
        {"", "c:\\Talvera", 3, 0},
        {"/DT=\"d:\\Program Files\\Talvera\\\" /IDIOMA=eng", "d:\\Program Files\\Talvera", 1, 0},
        {"/dt=d:\\ /UNINSTALL", "d:\\", 3, 1},
        {"/IDIOMA=xyz /DT=c:\\QX\\", "c:\\QX", 3, 0},
        {"/IDIOMA=CAT", "c:\\Talvera", 0, 0},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.linia);
        ReiniciaEstatInstalador();
        free(DirectoriTreball);
        DirectoriTreball = nullptr;
        std::vector<char> linia(c.linia, c.linia + strlen(c.linia) + 1);
        ASSERT_EQ(LlegeixLiniaOrdresInstalador(linia.data()), 0);
        EXPECT_STREQ(EstatInstalador.DirDesti, c.desti);
        EXPECT_EQ(EstatInstalador.IdiomaLiniaComandes, c.idioma);
        EXPECT_EQ(EstatInstalador.Desinstalar, c.desinstalar);
        EXPECT_EQ(EstatInstalador.CamiOrigen, nullptr);
    }
}

TEST_F(Instalador, ASourcePackageMustExistAndTakesTheInstallersFolder)
{
    free(DirectoriTreball);
    DirectoriTreball = nullptr;
    std::string carpeta = tvtest::NewFolder("origen");
    std::string paquet = carpeta + "/prova.qxz";
    tvtest::WriteFile(paquet, "x");
    CamiInstalador = strdup("c:\\Medi\\inst_qx10.exe");
    std::string linia_text = "/DT=c:\\Altre \"" + W(paquet) + "\"";
    std::vector<char> linia(linia_text.begin(), linia_text.end());
    linia.push_back(0);
    ASSERT_EQ(LlegeixLiniaOrdresInstalador(linia.data()), 0);
    ASSERT_NE(EstatInstalador.CamiOrigen, nullptr);
    EXPECT_EQ(EstatInstalador.CamiOrigen, W(paquet));
    EXPECT_STREQ(EstatInstalador.DirDesti, "c:\\Medi");

    ReiniciaEstatInstalador();
    char absent[] = "c:\\no\\such.qxz";
    EXPECT_EQ(LlegeixLiniaOrdresInstalador(absent), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0].text, "Cannot open c:\\no\\such.qxz file.");
    free(CamiInstalador);
    CamiInstalador = nullptr;
    free(DirectoriTreball);
    DirectoriTreball = nullptr;
}

// The parameter file: kept aside before the unpacking, merged into the new one after it, or put back.
TEST_F(Instalador, ParameterFileMergeAndRestore)
{
    std::string dir = tvtest::NewFolder("par");
    std::string par = dir + "/Talvera.par", pak = dir + "/Talvera.PAK";
    tvtest::WriteFile(par, "[Talvera]\r\nPropi=vell\r\nComu=vell\r\n[Usuari]\r\nA=1\r\nB=2\r\n");
    ASSERT_EQ(DesaCopiaFitxerParametres(W(dir).c_str()), 0);
    EXPECT_FALSE(fs::exists(par));
    ASSERT_TRUE(fs::exists(pak));
    // The unpacking brings a new file: merged, the old keys added, the new values kept.
    tvtest::WriteFile(par, "[Talvera]\r\nComu=nou\r\nNova=1\r\n");
    ASSERT_EQ(CombinaORecuperaFitxerParametres(W(dir).c_str(), 1), 0);
    char valor[64];
    auto llegeix = [&](const char *seccio, const char *clau) {
        LlegeixCadenaINI(seccio, clau, "-", valor, sizeof valor, W(par).c_str());
        return std::string(valor);
    };
    EXPECT_EQ(llegeix("Talvera", "Propi"), "vell");
    EXPECT_EQ(llegeix("Talvera", "Comu"), "nou");
    EXPECT_EQ(llegeix("Talvera", "Nova"), "1");
    EXPECT_EQ(llegeix("Usuari", "A"), "1");
    EXPECT_EQ(llegeix("Usuari", "B"), "2");
    EXPECT_TRUE(fs::exists(pak)) << "kept until the installation is over: a later failure puts it back";
    ConfirmaCanvisInstalacio();
    EXPECT_FALSE(fs::exists(pak)) << "merged, the backup does not stay in the folder";

    // Without the option, the saved file comes back over the unpacked one (left in the backup, the
    // user's configuration would be lost while the installation reports success).
    tvtest::WriteFile(pak, "[Talvera]\r\nPropi=desat\r\n");
    tvtest::WriteFile(par, "[Talvera]\r\nPropi=paquet\r\n");
    ASSERT_EQ(CombinaORecuperaFitxerParametres(W(dir).c_str(), 0), 0);
    EXPECT_EQ(llegeix("Talvera", "Propi"), "desat");
    EXPECT_FALSE(fs::exists(pak));

    // A cancelled unpacking: the same.
    ASSERT_EQ(DesaCopiaFitxerParametres(W(dir).c_str()), 0);
    tvtest::WriteFile(par, "[Talvera]\r\nPropi=a mitges\r\n");
    ASSERT_EQ(RecuperaCopiaFitxerParametres(W(dir).c_str()), 0);
    EXPECT_EQ(llegeix("Talvera", "Propi"), "desat");
    EXPECT_FALSE(fs::exists(pak));

    // No parameter file: no backup, and nothing to put back.
    std::string buida = tvtest::NewFolder("sense_par");
    EXPECT_EQ(DesaCopiaFitxerParametres(W(buida).c_str()), 0);
    EXPECT_EQ(CombinaORecuperaFitxerParametres(W(buida).c_str(), 0), 0);
    EXPECT_TRUE(fs::is_empty(buida));
}

TEST_F(Instalador, StartMenuReferenceListAndTemplates)
{
    std::string dir = tvtest::NewFolder("menu");
    std::string par = dir + "/Talvera.par";
    tvtest::WriteFile(par, "[MENUS]\r\nMenuInicial=3\r\n[MENU_3]\r\nTitol=&Reduit\r\n");
    EXPECT_EQ(ActualitzaMenuInicial(W(dir).c_str(), 0), 0);
    char valor[16];
    LlegeixCadenaINI("MENUS", "MenuInicial", "-", valor, sizeof valor, W(par).c_str());
    EXPECT_STREQ(valor, "0");
    EXPECT_TRUE(Caixes().empty());
    tvtest::WriteFile(par, "[MENUS]\r\nMenuInicial=3\r\n[MENU_3]\r\nTitol=&Reduit\r\n");
    EscriuCadenaINI(nullptr, nullptr, nullptr, W(par).c_str());
    tvtest::User().QueueAnswer(IDNO);
    EXPECT_EQ(ActualitzaMenuInicial(W(dir).c_str(), 1), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_NE(Caixes()[0].text.find("'Reduit'"), std::string::npos) << Caixes()[0].text;

    // The user reference list must be dated 12 March 2003 or later.
    struct Cas {
        int dia;
        int resultat;
    } casos[] = {{11, 1}, {12, 0}};
    for (const Cas &c : casos) {
        std::string llista = dir + "/m_ValPrj.ini";
        tvtest::WriteFile(llista, "x");
        struct tm t{};
        t.tm_year = 103, t.tm_mon = 2, t.tm_mday = c.dia, t.tm_hour = 12;
        time_t quan = mktime(&t);
        utimbuf u{quan, quan};
        utime(llista.c_str(), &u);
        tvtest::ResetUser();
        EXPECT_EQ(ComprovaDataTaulesReferencia(W(dir).c_str(), W(dir).c_str()), c.resultat) << c.dia;
        EXPECT_EQ(Caixes().size(), size_t(c.resultat)) << c.dia;
    }

    tvtest::ResetUser();
    EXPECT_EQ(ComprovaPlantillesMetadades(W(dir).c_str()), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_NE(Caixes()[0].text.find("PlantillaCompleta.htm is not in its place"), std::string::npos);
    EXPECT_NE(Caixes()[0].text.find("template.qxz"), std::string::npos) << Caixes()[0].text;

    // The old backups go with a finished installation; a failed one puts them back.
    tvtest::WriteFile(dir + "/m_Geodes.dbK", "k");
    EXPECT_EQ(EsborraCopiesTaulesReferencia(W(dir).c_str()), 0);
    EXPECT_FALSE(fs::exists(dir + "/m_Geodes.dbK"));
    DesfesCanvisInstalacio();
    EXPECT_EQ(tvtest::ReadFile(dir + "/m_Geodes.dbK"), "k");
    EXPECT_EQ(EsborraCopiesTaulesReferencia(W(dir).c_str()), 0);
    ConfirmaCanvisInstalacio();
    for (auto &e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().rfind("m_Geodes", 0), std::string::npos) << e.path();

    EXPECT_EQ(EscriuDirectoriParametres(W(dir).c_str(), (W(dir) + "\\Mapes\\Nous").c_str(), "ImgDir"), 0);
    LlegeixCadenaINI("Talvera", "ImgDir", "-", valor, sizeof valor, W(par).c_str());
    EXPECT_STREQ(valor, "Mapes\\Nous");
}

// The overwrite callback: an older disk file is replaced, the same date (an hour apart counts) and size is
// kept, anything else is asked; yes to all answers the later questions.
TEST_F(Instalador, OverwriteDecision)
{
    std::string dir = tvtest::NewFolder("sobreescriu");
    auto fitxer = [&](const char *nom, const char *bytes, int hora) {
        std::string cami = dir + "/" + nom;
        tvtest::WriteFile(cami, bytes);
        struct tm t{};
        t.tm_year = 120, t.tm_mon = 5, t.tm_mday = 1, t.tm_hour = hora;
        t.tm_isdst = -1; // the local clock of that day, daylight time or not
        time_t quan = mktime(&t);
        utimbuf u{quan, quan};
        utime(cami.c_str(), &u);
        return W(cami);
    };
    auto entrada = [](std::string &cami, int hora, int32_t mida) {
        ENTRADA_QXZ e{};
        e.cami_disc = cami.data();
        e.data = 20200601;
        e.hora = uint8_t(hora);
        e.mida = mida;
        return e;
    };
    std::string antic = fitxer("antic.txt", "abc", 8);
    ENTRADA_QXZ e = entrada(antic, 10, 3);
    EXPECT_EQ(PreguntaSobreescriure(&e, nullptr), 1);
    std::string hora = fitxer("hora.txt", "abc", 11);
    e = entrada(hora, 10, 3);
    EXPECT_EQ(PreguntaSobreescriure(&e, nullptr), 0);
    EXPECT_TRUE(tvtest::User().windows.empty());

    // Same date, another size: the question says so; "Yes to all" then answers by itself.
    e = entrada(hora, 11, 7);
    tvtest::User().Queue("[DialegSobreEscriure] click 680");
    EXPECT_EQ(PreguntaSobreescriure(&e, nullptr), 1);
    ASSERT_EQ(tvtest::User().windows.size(), 1u);
    const compat::ui::ControlView *text = tvtest::User().windows[0].Find(650);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(text->text.find("has the same date than the compressed one"), std::string::npos) << text->text;
    std::string posterior = fitxer("posterior.txt", "abc", 15);
    e = entrada(posterior, 10, 3);
    EXPECT_EQ(PreguntaSobreescriure(&e, nullptr), 1);
    EXPECT_EQ(tvtest::User().windows.size(), 1u);
    std::string absent = W(dir + "/absent.txt");
    e = entrada(absent, 10, 3);
    EXPECT_EQ(PreguntaSobreescriure(&e, nullptr), 0);
}

// The splash picture's reader: a BMP must start with "BM", and a header that promises more than the file
// holds is refused before anything is painted from it.
TEST_F(Instalador, BitmapReader)
{
    auto bmp = [](int bits, int ample, int alt, int colors, size_t talla) {
        int fila = (ample * bits + 31) / 32 * 4;
        std::string b = "BM";
        auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) b += char(v >> (8 * i)); };
        auto u16 = [&](uint16_t v) { b += char(v), b += char(v >> 8); };
        uint32_t taula = uint32_t(colors) * 4, dades = uint32_t(fila * alt);
        u32(14 + 40 + taula + dades), u32(0), u32(14 + 40 + taula);
        u32(40), u32(uint32_t(ample)), u32(uint32_t(alt)), u16(1), u16(uint16_t(bits)), u32(0), u32(dades), u32(0), u32(0),
            u32(uint32_t(colors)), u32(0);
        for (int i = 0; i < colors; i++) u32(uint32_t(i * 0x010203));
        b.append(dades, '\x7f');
        if (talla) b.resize(b.size() - talla);
        return b;
    };
    std::string dir = tvtest::NewFolder("bmp");
    auto llegeix = [&](const std::string &bytes) {
        tvtest::WriteFile(dir + "/p.bmp", bytes);
        return LlegeixFitxerBMP(W(dir + "/p.bmp").c_str());
    };

    HGLOBAL h = llegeix(bmp(24, 533, 295, 0, 0));
    ASSERT_NE(h, nullptr);
    const void *dib = GlobalLock(h);
    EXPECT_EQ(DonaAmpladaDIB(dib), 533);
    EXPECT_EQ(DonaAlcadaDIB(dib), 295);
    EXPECT_EQ(DonaBitsPixelDIB(dib), 24);
    EXPECT_EQ(DonaNombreColorsDIB(dib), 0u);
    EXPECT_EQ(DonaBitsDIB(dib), static_cast<const BYTE *>(dib) + 40);
    GlobalUnlock(h), GlobalUnlock(h), GlobalFree(h);

    h = llegeix(bmp(8, 10, 4, 256, 0));
    ASSERT_NE(h, nullptr);
    dib = GlobalLock(h);
    std::vector<BYTE> buf(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    LOGPALETTE *paleta = reinterpret_cast<LOGPALETTE *>(buf.data());
    OmplePaletaDIB(dib, paleta);
    EXPECT_EQ(paleta->palNumEntries, 256);
    EXPECT_EQ(paleta->palPalEntry[1].peRed, 1);
    EXPECT_EQ(paleta->palPalEntry[1].peGreen, 2);
    EXPECT_EQ(paleta->palPalEntry[1].peBlue, 3);
    EXPECT_EQ(DonaBitsDIB(dib), static_cast<const BYTE *>(dib) + 40 + 1024);
    GlobalUnlock(h), GlobalUnlock(h), GlobalFree(h);

    std::string no_bm = bmp(24, 4, 4, 0, 0);
    no_bm[0] = 'X';
    EXPECT_EQ(llegeix(no_bm), nullptr);
    EXPECT_EQ(llegeix(bmp(24, 533, 295, 0, 100)), nullptr) << "a short file";
    std::string menteix = bmp(24, 4, 4, 0, 0);
    menteix[18] = char(0xFF), menteix[19] = char(0x7F); // width 32767 in a file of 4 by 4 pixels
    EXPECT_EQ(llegeix(menteix), nullptr);
    // The file size in the header bounds nothing: a picture that claims 4 GB, or nothing, is read from what
    // the file holds, and pixels placed after a gap are found where the header's offset puts them.
    for (uint32_t afirmada : {0xFFFFFFFFu, 0u}) {
        std::string b = bmp(24, 3, 2, 0, 0);
        for (int i = 0; i < 4; i++) b[2 + i] = char(afirmada >> (8 * i));
        h = llegeix(b);
        ASSERT_NE(h, nullptr) << afirmada;
        EXPECT_EQ(GlobalSize(h), 40u + 12 * 2);
        dib = GlobalLock(h);
        EXPECT_EQ(0, memcmp(dib, b.data() + 14, 40 + 24));
        GlobalUnlock(h), GlobalUnlock(h), GlobalFree(h);
    }
    std::string buit = bmp(24, 3, 2, 0, 0);
    buit.insert(14 + 40, "gap!");
    buit[10] = char(14 + 40 + 4);
    h = llegeix(buit);
    ASSERT_NE(h, nullptr);
    dib = GlobalLock(h);
    EXPECT_EQ(std::string(static_cast<const char *>(dib) + 40, 24), std::string(24, '\x7f'));
    GlobalUnlock(h), GlobalUnlock(h), GlobalFree(h);
    EXPECT_TRUE(Caixes().empty());

    OmplePaletaDIB(nullptr, paleta);
    EXPECT_EQ(paleta->palNumEntries, 256);
    EXPECT_EQ(paleta->palPalEntry[200].peGreen, 200);
}

TEST_F(Instalador, PackageHoldingTheProgramAndUninstallArguments)
{
    std::string dir = tvtest::NewFolder("paquets");
    auto paquet = [&](const char *nom, const char *membre) {
        std::string f = dir + "/" + membre;
        tvtest::WriteFile(f, "x");
        std::string p = dir + "/" + nom;
        std::string ordre = tvtest::QuoteForCommand(tvtest::BuildProgram("fes_paquet_qxz")) + " " +
                            tvtest::QuoteForCommand(p) + " " + tvtest::QuoteForCommand(f + "=" + membre);
        EXPECT_EQ(tvtest::RunCommand(ordre), 0);
        return W(p);
    };
    EstatInstalador.Windows64 = 1;
    EXPECT_EQ(PaquetInstallaPrograma(paquet("a.qxz", "QX64.exe").c_str()), 1);
    EXPECT_EQ(PaquetInstallaPrograma(paquet("b.qxz", "talvera.PAR").c_str()), 1);
    EXPECT_EQ(PaquetInstallaPrograma(paquet("c.qxz", "dades.dbf").c_str()), 0);
    EstatInstalador.Windows64 = 0;
    EXPECT_EQ(PaquetInstallaPrograma(paquet("d.qxz", "QX64.exe").c_str()), 0);
    EXPECT_EQ(PaquetInstallaPrograma((W(dir) + "\\absent.qxz").c_str()), 1);
    ASSERT_EQ(Caixes().size(), 1u);

    char arguments[600];
    ArgumentsDesinstalacio(arguments, sizeof arguments, "c:\\Program Files\\Talvera");
    EXPECT_STREQ(arguments, "/DT=\"c:\\Program Files\\Talvera\" /UNINSTALL");
    // The installer reads the quoted folder back whole.
    ReiniciaEstatInstalador();
    free(DirectoriTreball);
    DirectoriTreball = nullptr;
    EXPECT_EQ(LlegeixLiniaOrdresInstalador(arguments), 0);
    EXPECT_STREQ(EstatInstalador.DirDesti, "c:\\Program Files\\Talvera");
    EXPECT_EQ(EstatInstalador.Desinstalar, 1);
    free(DirectoriTreball);
    DirectoriTreball = nullptr;
}

} // namespace

namespace {

// The close-programs question of a first installation: nothing is updated, so it speaks of an installation,
// and Enter goes on with it rather than opening the list of files.
TEST_F(Instalador, TheCloseProgramsQuestionOfAFirstInstallation)
{
    EXPECT_EQ(DialogBoxParamA(nullptr, "DialegTancaAplicacions", nullptr, ProcDialegTancaAplicacions, 0), IDOK);
    ASSERT_EQ(tvtest::User().windows.size(), 1u);
    const compat::ui::WindowView &v = tvtest::User().windows[0];
    EXPECT_EQ(v.default_id, IDOK);
    ASSERT_NE(v.Find(650), nullptr);
    EXPECT_EQ(v.Find(650)->text, "To proceed the installation, close all currently running Talvera, Kesto+, Veidata, "
                                 "etc. applications.\n\nYou can see the list of files that are going to be installed "
                                 "with the button 'Files...'.");
}

} // namespace

// The folder browsers of the wizard start at the folder of the edit, or at the nearest folder above it that
// is there: the folders proposed are mostly still to be made.
TEST_F(Instalador, TheFolderBrowserStartsAtTheNearestFolderThatIsThere)
{
    const std::string linux_a = tvtest::NewFolder("navegador_proper");
    std::filesystem::create_directories(linux_a + "/b");
    const std::string a = compat::WindowsPath(linux_a);
    const struct {
        std::string cami, inici;
    } casos[] = {
        {a, a},
        {a + "\\b", a + "\\b"},
        {a + "\\b\\no\\such", a + "\\b"},
        {a + "\\no\\", a},
        {"c:\\no_such_folder_here\\Talvera", "C:\\"},
    };
    for (const auto &c : casos) {
        LPITEMIDLIST llista = nullptr;
        ASSERT_EQ(DonaIDListCarpetaPropera(&llista, c.cami.c_str()), 1) << c.cami;
        char cami[MAX_PATH] = "";
        EXPECT_TRUE(SHGetPathFromIDListA(llista, cami));
        EXPECT_EQ(_stricmp(cami, c.inici.c_str()), 0) << c.cami << " -> " << cami;
        CoTaskMemFree(llista);
    }
    LPITEMIDLIST llista = nullptr;
    EXPECT_EQ(DonaIDListCarpetaPropera(&llista, ""), 0);
    EXPECT_EQ(llista, nullptr);
}
