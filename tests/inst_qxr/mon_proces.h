// The world of an installer road run in a child of the test through the installer's own entry (the
// medium's installer file named as its own), answered by the test user. A road works in a world of its own:
// on Linux a prefix of the platform layer (its drive C:, registry and profiles), on Windows keys under a key
// of the test that the predefined keys lead to, whose shell folders put the Start Menu and the Desktop in
// the road's folder. The world is read back through the system's own calls, the same on both.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <windows.h>
#include <shlobj.h>

#include "compat/paths.h"
#include "enllac_registre.h"
#include "testenv.h"

namespace rutes_proces {

namespace fs = std::filesystem;

// The sample medium. A cross build names the build folder by its Linux path, which Wine shows as drive Z:.
inline std::string MediProces()
{
#ifdef _WIN32
    return "Z:" + std::string(TALVERA_BINARY_DIR) + "/medium";
#else
    return std::string(TALVERA_BINARY_DIR) + "/medium";
#endif
}

// The files a world's folder holds for one run of the child: its script, its boxes and its exit code.
inline constexpr char kGuioProces[] = "guio.txt";
inline constexpr char kCaixesProces[] = "caixes.txt";
inline constexpr char kCodiProces[] = "codi.txt";
// Ends each box's text in the boxes' file (a box's text may hold line breaks).
inline constexpr char kFiCaixaProces = '\x1e';

#ifdef _WIN32
inline constexpr char kArrelMonsProces[] = "Software\\TalveraProves";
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
        std::string caixes;              // the text of each box, one a line
        std::vector<std::string> llista; // each box's text whole
    };
    // One run of the installer whose own file is `instalador` (a Windows path), in a child of this test,
    // in the working folder given (none: the child's own).
    Execucio Instalador(const std::string &instalador, const std::string &arguments, const std::string &guio,
                        const std::string &treball = "")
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
            args("TALVERA_RUTA_ARGUMENTS", arguments.c_str()), p("TALVERA_RUTA_PID", pid.c_str()),
            carpeta("TALVERA_RUTA_TREBALL", treball.empty() ? nullptr : treball.c_str());
        EXPECT_EQ(tvtest::RunChildTest("RutesProcesFill.DISABLED_ChildRunsTheInstaller"), 0);
        Execucio r;
        std::string codi = tvtest::ReadFile(carpeta_ + "/" + kCodiProces);
        if (!codi.empty()) r.codi = std::atoi(codi.c_str());
        const std::string caixes = tvtest::ReadFile(carpeta_ + "/" + kCaixesProces);
        for (size_t inici = 0, fi; (fi = caixes.find(kFiCaixaProces, inici)) != std::string::npos; inici = fi + 1) {
            r.llista.push_back(caixes.substr(inici, fi - inici));
            r.caixes += r.llista.back() + "\n";
        }
        return r;
    }
    // The same run of the installer of the sample medium.
    Execucio Medi(const std::string &arguments, const std::string &guio)
    {
        return Instalador(tvtest::W(MediProces()) + "\\inst_qx10.exe", arguments, guio);
    }

    // Every file and folder under a Windows folder of the world, with each file's size (or, asked for,
    // its permissions and bytes).
    static std::map<std::string, std::string> Arbre(const std::string &carpeta, bool bytes = false)
    {
        std::map<std::string, std::string> a;
        fs::path arrel(Local(carpeta));
        if (!fs::exists(arrel)) return a;
        for (auto &e : fs::recursive_directory_iterator(arrel)) {
            std::string &v = a[fs::relative(e.path(), arrel).generic_string()];
            if (e.is_directory()) v = "dir";
            else if (!bytes) v = std::to_string(e.file_size());
            else v = std::to_string(int(e.status().permissions())) + ":" + tvtest::ReadFile(e.path().string());
        }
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

inline std::string CarpetaEspecialProces(int csidl)
{
    char cami[MAX_PATH] = "";
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, cami))) return "";
    return cami;
}

// The special folders the shortcuts go in.
inline constexpr int kCarpetesEspecialsProces[] = {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS, CSIDL_COMMON_DESKTOPDIRECTORY,
                                                   CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_STARTUP, CSIDL_STARTUP};

// What the profiles the associations touch hold (WIN.INI, iexplore.ini); absent ones are left out. Under
// Windows the profiles are the machine's, shared by the tests that run at the same time in other worlds:
// only the lines that name this world's folder are its own.
inline std::map<std::string, std::string> PerfilsProces(const std::string &mon)
{
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    std::map<std::string, std::string> p;
    for (const char *nom : {"win.ini", "iexplore.ini"}) {
        std::string cami = MonProces::Local(std::string(windows) + "\\" + nom);
        if (!fs::exists(cami)) continue;
        std::string text = tvtest::ReadFile(cami);
#ifdef _WIN32
        auto minuscules = [](std::string t) {
            for (char &c : t) c = char(std::tolower((unsigned char)c));
            return t;
        };
        const std::string propi = minuscules(tvtest::W(mon));
        std::string linies;
        for (size_t i = 0; i < text.size();) {
            size_t f = text.find('\n', i);
            f = f == std::string::npos ? text.size() : f + 1;
            const std::string linia = text.substr(i, f - i);
            if (minuscules(linia).find(propi) != std::string::npos) linies += linia;
            i = f;
        }
        text = linies;
        if (text.empty()) continue;
#else
        (void)mon;
#endif
        p[nom] = text;
    }
    return p;
}

// The registry's keys that hold values: the Linux layer keeps no empty key, where Windows keeps the parents
// a removed key was made under.
inline Registre RegistreAmbValorsProces()
{
    Registre r = LlegeixRegistre();
    std::erase_if(r, [](const auto &clau) { return clau.second.empty(); });
    return r;
}

// A text value of the machine's registry, or "<absent>".
inline std::string TextRegistreProces(const std::string &clau, const char *valor)
{
    return DonaText(HKEY_LOCAL_MACHINE, clau, valor);
}

inline constexpr char kDesinstalacioProces[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Talvera";

// A text as a script types it: the script reads backslash escapes.
inline std::string TeclejaProces(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// The whole world as the installer could change it, read from inside it: every file under the world's
// folder and the special folders with its permissions and bytes, the registry's keys with values, and the
// profiles. The special folders are asked for first, so that a layer that makes them on demand has them.
inline std::map<std::string, std::string> EstatMonProces(const MonProces &m)
{
    MonProces::Dins dins(m);
    std::map<std::string, std::string> e;
    std::vector<std::string> carpetes = {tvtest::W(m.Mon())};
    for (int csidl : kCarpetesEspecialsProces) carpetes.push_back(CarpetaEspecialProces(csidl));
    for (const std::string &c : carpetes)
        for (auto &[cami, contingut] : MonProces::Arbre(c, true)) e["file " + c + "\\" + cami] = contingut;
    for (auto &[clau, valors] : RegistreAmbValorsProces())
        for (auto &[nom, dades] : valors) e["key " + clau + " : " + nom] = dades;
    for (auto &[nom, text] : PerfilsProces(m.Mon())) e["profile " + nom] = text;
    return e;
}

// What two readings of a world differ in, one line each; empty when they are the same.
inline std::string DiferenciesMonProces(const std::map<std::string, std::string> &abans,
                                        const std::map<std::string, std::string> &despres)
{
    std::string out;
    for (const auto &[nom, v] : despres) {
        auto it = abans.find(nom);
        if (it == abans.end()) out += "made: " + nom + "\n";
        else if (it->second != v) out += "changed: " + nom + "\n";
    }
    for (const auto &[nom, v] : abans)
        if (!despres.count(nom)) out += "gone: " + nom + "\n";
    return out;
}

// The shell link's target, arguments and working folder, read back through the system.
struct EnllacProces {
    bool llegit = false;
    std::string desti, arguments, treball;
};
inline EnllacProces LlegeixEnllacProces(const std::string &windows_path)
{
    EnllacProces e;
    CoInitialize(nullptr);
    IShellLinkA *l = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void **)&l))) {
        IPersistFile *f = nullptr;
        WCHAR ample[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, windows_path.c_str(), -1, ample, MAX_PATH);
        char buf[MAX_PATH * 2];
        if (SUCCEEDED(l->QueryInterface(IID_IPersistFile, (void **)&f)) && SUCCEEDED(f->Load(ample, STGM_READ))) {
            e.llegit = true;
            if (SUCCEEDED(l->GetPath(buf, sizeof buf, nullptr, SLGP_RAWPATH))) e.desti = buf;
            if (SUCCEEDED(l->GetArguments(buf, sizeof buf))) e.arguments = buf;
            if (SUCCEEDED(l->GetWorkingDirectory(buf, sizeof buf))) e.treball = buf;
        }
        if (f) f->Release();
        l->Release();
    }
    CoUninitialize();
    return e;
}

// The English language, then the answers of a local installation of one type into the folders given:
// the medium, and the maps folder.
inline constexpr char kAnglesProces[] = "[DialegIdiomaInstalacio] click 103\n[DialegIdiomaInstalacio] enter\n";
inline constexpr char kEstandardProces[] = "[DialegTipusInstalacio] click 700\n";
inline std::string GuioCarpetesProces(const std::string &tipus, const std::string &mapes)
{
    return kAnglesProces + tipus + "[DialegDirectoriInstalacioQX3] type 601 " + TeclejaProces(tvtest::W(MediProces())) +
           "\n[DialegDirectoriInstalacioQX3] type 622 " + TeclejaProces(mapes) +
           "\n[DialegDirectoriInstalacioQX3] enter\n";
}
// The six "create the folder?" questions of a fresh local installation.
inline constexpr char kSisCarpetesProces[] = "answer YES\nanswer YES\nanswer YES\nanswer YES\nanswer YES\nanswer YES\n";

// How many boxes a run showed that hold a text.
inline size_t CaixesAmbProces(const MonProces::Execucio &r, const std::string &text)
{
    return size_t(std::count_if(r.llista.begin(), r.llista.end(),
                                [&](const std::string &c) { return c.find(text) != std::string::npos; }));
}

// A file time given in seconds since 1970 (the file clock's own epoch differs between systems).
inline fs::file_time_type DataProces(long long segons)
{
    using namespace std::chrono;
    const auto ara = system_clock::now();
    return fs::file_time_type::clock::now() +
           duration_cast<fs::file_time_type::duration>(system_clock::time_point(seconds(segons)) - ara);
}

// Two Windows paths name the same file (case aside).
inline bool MateixCamiProces(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}

} // namespace rutes_proces
