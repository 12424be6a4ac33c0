// Whole roads of the installer, each run of it in a child process of this test through the installer's own
// entry (the medium's installer file named as its own), answered by the test user. A road works in a world of
// its own: on Linux a prefix of the platform layer (its drive C:, registry and profiles), on Windows keys under
// a key of the test that the predefined keys lead to, whose shell folders put the Start Menu and the Desktop
// in the road's folder. The world is read back through the system's own calls, the same on both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>
#include <shlobj.h>

#include "compat/paths.h"
#include "enllac_registre.h"
#include "instalad.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

// A cross build names the build folder by its Linux path, which Wine shows as drive Z:.
#ifdef _WIN32
const std::string kMediProces = "Z:" + std::string(TALVERA_BINARY_DIR) + "/medium";
#else
const std::string kMediProces = std::string(TALVERA_BINARY_DIR) + "/medium";
#endif

// The files a world's folder holds for one run of the child: its script, its boxes and its exit code.
const char kGuioProces[] = "guio.txt";
const char kCaixesProces[] = "caixes.txt";
const char kCodiProces[] = "codi.txt";

#ifdef _WIN32
const char kArrelMonsProces[] = "Software\\TalveraProves";
#endif

class MonProces {
public:
    // A new world in a new folder of the test, or (empty name) the world of the folder the parent named.
    explicit MonProces(const std::string &nom)
        : carpeta_(nom.empty() ? std::string(getenv("TALVERA_RUTA_MON")) : tvtest::NewFolder("ruta_" + nom))
    {
#ifdef _WIN32
        clau_ = std::string(kArrelMonsProces) + "\\" + fs::path(carpeta_).filename().string() + "_" +
                std::to_string(nom.empty() ? std::atoi(getenv("TALVERA_RUTA_PID")) : int(GetCurrentProcessId()));
#endif
    }
    ~MonProces()
    {
        if (!getenv("TALVERA_RUTA_MON")) Esborra();
    }
    MonProces(const MonProces &) = delete;
    MonProces &operator=(const MonProces &) = delete;

    const std::string &Carpeta() const { return carpeta_; }
    // The folder the world's own files go in (the program folder, and on Windows its special folders);
    // the child's script, boxes and code stay beside it.
    std::string Mon() const { return carpeta_ + "/mon"; }

    // While it lives, this process works in the world: its registry, special folders and drive C:.
    class Dins {
    public:
        explicit Dins(const MonProces &m)
#ifdef _WIN32
        {
            HKEY arrel = Crea(HKEY_CURRENT_USER, m.clau_), maquina = Crea(arrel, "HKLM"), usuari = Crea(arrel, "HKCU"),
                 classes = Crea(maquina, "Software\\Classes");
            const std::string carpeta = tvtest::W(m.Mon());
            // The user's and the machine's shell folders, in both keys the shell reads.
            const char *const kUsuari[][2] = {{"Programs", "Menu\\Programs"}, {"Start Menu", "Menu"},
                                              {"Startup", "Menu\\Programs\\Startup"}, {"Desktop", "Desktop"}};
            const char *const kMaquina[][2] = {{"Common Programs", "Common Menu\\Programs"},
                                               {"Common Start Menu", "Common Menu"},
                                               {"Common Startup", "Common Menu\\Programs\\Startup"},
                                               {"Common Desktop", "Common Desktop"}};
            for (const char *clau : {"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                                     "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"}) {
                for (auto &v : kUsuari) Posa(usuari, clau, v[0], carpeta + "\\" + v[1]);
                for (auto &v : kMaquina) Posa(maquina, clau, v[0], carpeta + "\\" + v[1]);
            }
            for (auto &v : kUsuari) fs::create_directories(m.Mon() + "\\" + v[1]);
            for (auto &v : kMaquina) fs::create_directories(m.Mon() + "\\" + v[1]);
            RegOverridePredefKey(HKEY_LOCAL_MACHINE, maquina);
            RegOverridePredefKey(HKEY_CURRENT_USER, usuari);
            RegOverridePredefKey(HKEY_CLASSES_ROOT, classes);
            for (HKEY h : {arrel, maquina, usuari, classes}) RegCloseKey(h);
        }
        ~Dins()
        {
            for (HKEY k : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT}) RegOverridePredefKey(k, nullptr);
        }
#else
            : prefix_("TALVERA_PREFIX", (m.carpeta_ + "/prefix").c_str())
        {
        }
#endif
        Dins(const Dins &) = delete;
        Dins &operator=(const Dins &) = delete;

    private:
#ifdef _WIN32
        static HKEY Crea(HKEY pare, const std::string &nom)
        {
            HKEY h = nullptr;
            EXPECT_EQ(RegCreateKeyExA(pare, nom.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
                      ERROR_SUCCESS)
                << nom;
            return h;
        }
        static void Posa(HKEY arrel, const char *clau, const char *nom, const std::string &valor)
        {
            HKEY h = Crea(arrel, clau);
            RegSetValueExA(h, nom, 0, REG_SZ, reinterpret_cast<const BYTE *>(valor.c_str()), DWORD(valor.size() + 1));
            RegCloseKey(h);
        }
#else
        tvtest::EnvVariable prefix_;
#endif
    };

    struct Execucio {
        int codi = -1;
        std::string caixes; // the text of each box, one a line
    };
    // One run of the installer whose own file is `instalador` (a Windows path), in a child of this test.
    Execucio Instalador(const std::string &instalador, const std::string &arguments, const std::string &guio)
    {
        tvtest::WriteFile(carpeta_ + "/" + kGuioProces, guio);
        fs::remove(carpeta_ + "/" + kCaixesProces);
        fs::remove(carpeta_ + "/" + kCodiProces);
        const std::string pid = std::to_string(
#ifdef _WIN32
            int(GetCurrentProcessId())
#else
            0
#endif
        );
        tvtest::EnvVariable mon("TALVERA_RUTA_MON", carpeta_.c_str()), programa("TALVERA_RUTA_INSTALADOR", instalador.c_str()),
            args("TALVERA_RUTA_ARGUMENTS", arguments.c_str()), p("TALVERA_RUTA_PID", pid.c_str());
        EXPECT_EQ(tvtest::RunChildTest("RutesProcesFill.ChildRunsTheInstaller"), 0);
        Execucio r;
        std::string codi = tvtest::ReadFile(carpeta_ + "/" + kCodiProces);
        if (!codi.empty()) r.codi = std::atoi(codi.c_str());
        r.caixes = tvtest::ReadFile(carpeta_ + "/" + kCaixesProces);
        return r;
    }

    // Every file and folder under a Windows folder of the world, with each file's size.
    static std::map<std::string, std::string> Arbre(const std::string &carpeta)
    {
        std::map<std::string, std::string> a;
        fs::path arrel(Local(carpeta));
        if (!fs::exists(arrel)) return a;
        for (auto &e : fs::recursive_directory_iterator(arrel))
            a[fs::relative(e.path(), arrel).generic_string()] = e.is_directory() ? "dir" : std::to_string(e.file_size());
        return a;
    }
    // A Windows path of the world as this test's file calls take it.
    static std::string Local(const std::string &windows_path)
    {
#ifdef _WIN32
        return windows_path;
#else
        return compat::LinuxPath(windows_path);
#endif
    }

private:
    void Esborra()
    {
#ifdef _WIN32
        RegDeleteTreeA(HKEY_CURRENT_USER, clau_.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, kArrelMonsProces); // only when no other process has keys there
#endif
        std::error_code ec;
        fs::remove_all(carpeta_, ec);
    }

    std::string carpeta_;
#ifdef _WIN32
    std::string clau_;
#endif
};

std::string CarpetaEspecialProces(int csidl)
{
    char cami[MAX_PATH] = "";
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, cami))) return "";
    return cami;
}

// What the profiles the associations touch hold (WIN.INI, iexplore.ini); absent ones are left out.
std::map<std::string, std::string> PerfilsProces()
{
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    std::map<std::string, std::string> p;
    for (const char *nom : {"win.ini", "iexplore.ini"}) {
        std::string cami = MonProces::Local(std::string(windows) + "\\" + nom);
        if (fs::exists(cami)) p[nom] = tvtest::ReadFile(cami);
    }
    return p;
}

// The registry's keys that hold values: the Linux layer keeps no empty key, where Windows keeps the parents
// a removed key was made under.
Registre RegistreAmbValorsProces()
{
    Registre r = LlegeixRegistre();
    std::erase_if(r, [](const auto &clau) { return clau.second.empty(); });
    return r;
}

std::string TextRegistreProces(const char *clau, const char *valor)
{
    return DonaText(HKEY_LOCAL_MACHINE, clau, valor);
}

// A text as a script types it: the script reads backslash escapes.
std::string TeclejaProces(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

const char kDesinstalacioProces[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Talvera";

// The run itself, in the child: the script's lines go to the test user, the boxes' texts and the exit code
// to the world's folder for the parent.
TEST(RutesProcesFill, ChildRunsTheInstaller)
{
    if (!tvtest::AdoptParentPrefix() || !getenv("TALVERA_RUTA_MON")) GTEST_SKIP() << "run by its parent test";
    MonProces m("");
    MonProces::Dins dins(m);
    tvtest::ResetUser();
    std::istringstream guio(tvtest::ReadFile(m.Carpeta() + "/" + kGuioProces));
    for (std::string linia; std::getline(guio, linia);) {
        if (!linia.empty()) {
            ASSERT_TRUE(tvtest::User().Queue(linia)) << linia;
        }
    }
    tvtest::User().answers_required = true;
    tvtest::User().trace = true;
    const std::string instalador = getenv("TALVERA_RUTA_INSTALADOR");
    const std::string arguments = getenv("TALVERA_RUTA_ARGUMENTS") ? getenv("TALVERA_RUTA_ARGUMENTS") : "";
    int codi = ExecutaInstalador(GetModuleHandleA(nullptr), instalador.c_str(), arguments.c_str(), SW_SHOWNORMAL);
    std::string caixes;
    for (const auto &c : tvtest::User().boxes) caixes += c.text + "\n";
    tvtest::WriteFile(m.Carpeta() + "/" + kCaixesProces, caixes);
    tvtest::WriteFile(m.Carpeta() + "/" + kCodiProces, std::to_string(codi));
}

class RutesProces : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(kMediProces + "/inst_qx10.exe")) << "the sample medium is not built";
    }
#ifdef _WIN32
    // The associations write the machine's shared profiles: the processes that make them take turns.
    tvtest::SystemTurn torn_{"TalveraProvesAssociacions"};
#endif
};

// A standard installation in a folder whose name holds a blank, then its uninstall: the files, the
// shortcuts, the associations and the uninstall entry come and go, and the world is as it was.
TEST_F(RutesProces, StandardInstallThenUninstallLeavesTheWorldAsBefore)
{
    MonProces m("estandard");
    fs::create_directories(m.Mon());
    const std::string programa = tvtest::W(m.Mon()) + "\\Program Talvera";
    const std::string medi = tvtest::W(kMediProces);
    // A first run cancelled at the type dialog: the world then holds what any run makes of it.
    auto r = m.Instalador(medi + "\\inst_qx10.exe", "/DT=\"" + programa + "\"",
                          "[DialegIdiomaInstalacio] click 103\n[DialegIdiomaInstalacio] enter\n"
                          "[DialegTipusInstalacio] escape\nanswer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    ASSERT_NE(r.caixes.find("Unfinished installation."), std::string::npos) << r.caixes;

    Registre registre;
    std::map<std::string, std::string> perfils;
    std::string grup, escriptori;
    std::vector<std::string> carpetes; // the world's folder and the special folders the shortcuts go in
    std::map<std::string, std::map<std::string, std::string>> arbres;
    {
        MonProces::Dins dins(m);
        registre = RegistreAmbValorsProces();
        perfils = PerfilsProces();
        grup = CarpetaEspecialProces(CSIDL_COMMON_PROGRAMS) + "\\Talvera";
        escriptori = CarpetaEspecialProces(CSIDL_COMMON_DESKTOPDIRECTORY) + "\\Talvera.lnk";
        carpetes = {tvtest::W(m.Mon())};
        for (int csidl : {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY,
                          CSIDL_COMMON_STARTUP, CSIDL_STARTUP}) {
            std::string c = CarpetaEspecialProces(csidl);
            ASSERT_FALSE(c.empty()) << csidl;
#ifdef _WIN32
            // The world's own folders, not the machine's.
            ASSERT_EQ(c.rfind(tvtest::W(m.Mon()), 0), 0u) << c;
#endif
            carpetes.push_back(c);
        }
        for (const std::string &c : carpetes) arbres[c] = MonProces::Arbre(c);
    }

    r = m.Instalador(medi + "\\inst_qx10.exe", "/DT=\"" + programa + "\"",
                     std::string("[DialegIdiomaInstalacio] click 103\n[DialegIdiomaInstalacio] enter\n"
                                 "[DialegTipusInstalacio] click 700\n"
                                 "[DialegDirectoriInstalacioQX3] type 601 ") +
                         TeclejaProces(medi) + "\n[DialegDirectoriInstalacioQX3] type 622 " +
                         TeclejaProces(programa + "\\Maps") + "\n"
                         "[DialegDirectoriInstalacioQX3] enter\n[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\n"
                         "answer YES\nanswer YES\nanswer YES\nanswer YES\nanswer YES\nanswer YES\nanswer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    EXPECT_NE(r.caixes.find("Installation successful."), std::string::npos) << r.caixes;
    {
        MonProces::Dins dins(m);
        for (const char *f : {"QX64.exe", "VI32.exe", "inst_qx10.exe", "Talvera.par", "Taules\\paisos.dbf",
                              "Taules\\rius.dbf", "Template\\PlantillaResum.htm", "Palettes\\Terreny.p25",
                              "general.DST", "m_ValPrj.ini"})
            EXPECT_TRUE(fs::exists(MonProces::Local(programa + "\\" + f))) << f;
        EXPECT_FALSE(fs::exists(MonProces::Local(programa + "\\INST_QX3.000"))) << "the manifest is removed";
        for (const char *f : {"1 Talvera.lnk", "2 Veidata.lnk", "3 Talvera web site.url", "4 Uninstall.lnk"})
            EXPECT_TRUE(fs::exists(MonProces::Local(grup + "\\" + f))) << f;
        EXPECT_TRUE(fs::exists(MonProces::Local(escriptori)));
        // The uninstall entry runs the copied installer on its quoted folder.
        EXPECT_EQ(TextRegistreProces(kDesinstalacioProces, "UninstallString"),
                  "\"" + programa + "\\inst_qx10.exe\" /DT=\"" + programa + "\" /UNINSTALL");
        bool classes = false;
        for (auto &[clau, valors] : LlegeixRegistre())
            classes = classes || (clau.find("Software\\Classes\\Talvera.") != std::string::npos && !valors.empty());
        EXPECT_TRUE(classes) << "the associations were made";
    }

    r = m.Instalador(programa + "\\inst_qx10.exe", "/DT=\"" + programa + "\" /UNINSTALL /IDIOMA=ENG",
                     "[DialegDirectoriNomesPrograma] enter\nanswer OK\n"
                     "[DialegDirectoriAccessosDirectes] click 1\nanswer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    EXPECT_EQ(r.caixes.find("Unfinished"), std::string::npos) << r.caixes;
    EXPECT_NE(r.caixes.find("Uninstallation successful."), std::string::npos) << r.caixes;
    {
        MonProces::Dins dins(m);
        EXPECT_FALSE(fs::exists(MonProces::Local(programa)));
        for (const std::string &c : carpetes) EXPECT_EQ(MonProces::Arbre(c), arbres[c]) << c;
        // Everything the installation made goes, the associations (classes, verbs, MIME entries, WIN.INI) too.
        EXPECT_EQ(DiferenciesRegistre(registre, RegistreAmbValorsProces()), "");
        EXPECT_EQ(PerfilsProces(), perfils);
    }
}

} // namespace
