// Whole runs of the installer program on the sample medium, one per road, answered by the script driver:
// each checks the files, the registry entries, the shortcuts and the uninstall entry left behind, and an
// uninstall after an install leaves the prefix as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <utime.h>
#include <vector>

#include <windows.h>

#include "compat/paths.h"
#include "general/ini.h"
#include "metadata/metadades_rel.h"
#include "metadata/qualitat_organisme.h"
#include "testenv.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

const std::string kMedi = std::string(TALVERA_BINARY_DIR) + "/medium";

struct Execucio {
    int estat = -1;
    std::string sortida;
};


// One installation world: a prefix of its own, with the work files beside it.
class Mon {
public:
    explicit Mon(const std::string &nom)
        : carpeta_(tvtest::NewFolder(nom)), prefix_(carpeta_ + "/prefix"), temporal_(carpeta_ + "/tmp")
    {
        fs::create_directories(prefix_ + "/drive_c");
        fs::create_directories(temporal_);
    }
    const std::string &Prefix() const { return prefix_; }
    std::string C(const std::string &relatiu) const { return prefix_ + "/drive_c/" + relatiu; }

    // Runs a program of the world (a Linux path) with its arguments, answered by the script.
    Execucio Executa(const std::string &programa, const std::vector<std::string> &arguments,
                     const std::string &guio, rlim_t limit_fitxers = RLIM_INFINITY)
    {
        std::string fitxer_guio = carpeta_ + "/guio" + std::to_string(++n_) + ".txt";
        std::string fitxer_sortida = carpeta_ + "/sortida" + std::to_string(n_) + ".txt";
        tvtest::WriteFile(fitxer_guio, guio);
        std::vector<std::string> entorn;
        for (char **e = environ; *e; e++) {
            std::string v = *e;
            if (v.rfind("TALVERA_PREFIX=", 0) == 0 || v.rfind("TALVERA_UI=", 0) == 0 || v.rfind("TMPDIR=", 0) == 0)
                continue;
            entorn.push_back(v);
        }
        entorn.push_back("TALVERA_PREFIX=" + prefix_);
        entorn.push_back("TALVERA_UI=script:" + fitxer_guio);
        entorn.push_back("TMPDIR=" + temporal_);
        std::vector<char *> env, argv;
        for (auto &v : entorn) env.push_back(v.data());
        env.push_back(nullptr);
        std::vector<std::string> args = {programa};
        args.insert(args.end(), arguments.begin(), arguments.end());
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t accions;
        posix_spawn_file_actions_init(&accions);
        posix_spawn_file_actions_addopen(&accions, 1, fitxer_sortida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&accions, 1, 2);
        pid_t pid;
        Execucio r;
        // A file-size limit plays a full disk: the child inherits it, and ignores the signal so that its
        // writes fail as they would on a full disk.
        rlimit abans{};
        getrlimit(RLIMIT_FSIZE, &abans);
        void (*senyal)(int) = signal(SIGXFSZ, SIG_IGN);
        if (limit_fitxers != RLIM_INFINITY) {
            rlimit limit = abans;
            limit.rlim_cur = limit_fitxers;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        int engegat = posix_spawn(&pid, programa.c_str(), &accions, nullptr, argv.data(), env.data());
        setrlimit(RLIMIT_FSIZE, &abans);
        signal(SIGXFSZ, senyal);
        if (engegat == 0) {
            int estat = 0;
            waitpid(pid, &estat, 0);
            r.estat = WIFEXITED(estat) ? WEXITSTATUS(estat) : 128 + WTERMSIG(estat);
        }
        posix_spawn_file_actions_destroy(&accions);
        r.sortida = tvtest::ReadFile(fitxer_sortida);
        return r;
    }

    Execucio Instalador(const std::vector<std::string> &arguments, const std::string &guio,
                        const std::string &medi = kMedi, rlim_t limit_fitxers = RLIM_INFINITY)
    {
        return Executa(medi + "/inst_qx10.exe", arguments, guio, limit_fitxers);
    }

    // Every file and folder of the prefix with the bytes of each file, the registry's hives included.
    std::map<std::string, std::string> Contingut() const
    {
        std::map<std::string, std::string> a;
        for (auto &e : fs::recursive_directory_iterator(prefix_)) {
            std::string rel = fs::relative(e.path(), prefix_).string();
            std::string mode = std::to_string(int(fs::status(e.path()).permissions()));
            a[rel] = e.is_directory() ? "dir" : mode + ":" + tvtest::ReadFile(e.path().string());
        }
        return a;
    }

    // What in the prefix is not what the platform layer keeps for every program: the special folders it
    // makes when a program first asks for them, its stand-in "kernel32.dll", the registry's lock files and
    // its hives, which must hold no key.
    std::vector<std::string> NoDeLaCapa() const
    {
        static const char *const kCapa[] = {"drive_c/Program Files/Common Files",
                                            "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs",
                                            "drive_c/Users/Public/Desktop",
                                            "drive_c/Users/*/AppData/Roaming/Microsoft/Windows/Start Menu/Programs",
                                            "drive_c/Windows/System32/kernel32.dll",
                                            "registry/.lock",
                                            "registry/.profile.lock",
                                            "registry/HKEY_LOCAL_MACHINE.reg",
                                            "registry/HKEY_CURRENT_USER.reg"};
        auto cap = [](const std::string &patro, const std::string &rel) {
            // rel is the path or one of its parents; "*" is one whole step.
            std::vector<std::string> p, r;
            std::istringstream a(patro), b(rel);
            for (std::string x; std::getline(a, x, '/');) p.push_back(x);
            for (std::string x; std::getline(b, x, '/');) r.push_back(x);
            if (r.size() > p.size()) return false;
            for (size_t i = 0; i < r.size(); i++)
                if (p[i] != "*" && p[i] != r[i]) return false;
            return true;
        };
        std::vector<std::string> altres;
        for (auto &e : fs::recursive_directory_iterator(prefix_)) {
            std::string rel = fs::relative(e.path(), prefix_).string();
            bool de_la_capa = false;
            for (const char *c : kCapa) de_la_capa = de_la_capa || cap(c, rel);
            if (de_la_capa && e.path().extension() == ".reg" &&
                tvtest::ReadFile(e.path().string()).find("\n[") != std::string::npos)
                de_la_capa = false;
            if (!de_la_capa) altres.push_back(rel);
        }
        return altres;
    }

    // Runs a command the installer wrote as the system runs it, answered by the script: the process call
    // with the whole line (an uninstall entry), or the shell's start of a program with its arguments and
    // working folder (a shortcut). Its exit code; the run's boxes go to this test's error output.
    int Ordre(const std::string &linia, const std::string &guio) { return Llanca(guio, [&](DWORD &codi) {
            std::string copia = linia;
            STARTUPINFOA si{};
            si.cb = sizeof si;
            PROCESS_INFORMATION pi{};
            if (!CreateProcessA(nullptr, copia.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
                return false;
            WaitForSingleObject(pi.hProcess, INFINITE);
            GetExitCodeProcess(pi.hProcess, &codi);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
            return true;
        });
    }
    // The same for a shell verb of a document (none: the default one).
    int Programa(const std::string &programa, const std::string &arguments, const std::string &carpeta,
                 const std::string &guio, const char *verb = nullptr)
    {
        return Llanca(guio, [&](DWORD &codi) {
            SHELLEXECUTEINFOA info{};
            info.cbSize = sizeof info;
            info.fMask = SEE_MASK_NOCLOSEPROCESS;
            info.lpVerb = verb;
            info.lpFile = programa.c_str();
            info.lpParameters = arguments.c_str();
            info.lpDirectory = carpeta.c_str();
            info.nShow = SW_SHOWNORMAL;
            if (!ShellExecuteExA(&info) || !info.hProcess) return false;
            WaitForSingleObject(info.hProcess, INFINITE);
            GetExitCodeProcess(info.hProcess, &codi);
            CloseHandle(info.hProcess);
            return true;
        });
    }

    // Every file and folder of the prefix with the size of each file; the registry, and the folders and
    // files the platform layer makes the first time a special folder is asked for (a Windows installation
    // has them from the start), are left out.
    std::map<std::string, std::string> Arbre() const
    {
        static const char *const kSistema[] = {"drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs",
                                               "drive_c/Users/Public/Desktop", "drive_c/Windows/System32/kernel32.dll"};
        std::map<std::string, std::string> a;
        for (auto &e : fs::recursive_directory_iterator(prefix_)) {
            std::string rel = fs::relative(e.path(), prefix_).string();
            if (rel.rfind("registry", 0) == 0) continue;
            bool sistema = e.is_directory() && rel.rfind("drive_c/Users/", 0) == 0 &&
                           (rel.find("/AppData") != std::string::npos ||
                            std::count(rel.begin(), rel.end(), '/') == 2);
            for (const char *c : kSistema)
                if (std::string(c).rfind(rel, 0) == 0) sistema = true;
            if (sistema) continue;
            a[rel] = e.is_directory() ? "dir" : std::to_string(e.file_size());
        }
        return a;
    }
    // The registry as key -> values, empty keys left out (a hive may keep the bare path of a removed key).
    std::map<std::string, std::set<std::string>> Registre() const
    {
        std::map<std::string, std::set<std::string>> r;
        if (!fs::exists(prefix_ + "/registry")) return r;
        for (auto &e : fs::directory_iterator(prefix_ + "/registry")) {
            if (e.path().extension() != ".reg") continue;
            std::istringstream in(tvtest::ReadFile(e.path().string()));
            std::string linia, clau;
            while (std::getline(in, linia)) {
                if (linia.empty() || linia[0] == ';') continue;
                if (linia[0] == '[') clau = e.path().stem().string() + "\\" + linia;
                else r[clau].insert(linia);
            }
        }
        return r;
    }
    std::string Valor(const std::string &clau, const std::string &nom) const
    {
        auto r = Registre();
        auto it = r.find("HKEY_LOCAL_MACHINE\\[" + clau + "]");
        if (it == r.end()) return "";
        for (const std::string &v : it->second)
            if (v.rfind("\"" + nom + "\"=", 0) == 0) return v.substr(nom.size() + 3);
        return "";
    }

private:
    // This process works in the world for the call (its drive C: and registry are the world's), and the
    // program started inherits the world with the script.
    template <class Crida> int Llanca(const std::string &guio, Crida crida)
    {
        std::string fitxer_guio = carpeta_ + "/guio" + std::to_string(++n_) + ".txt";
        tvtest::WriteFile(fitxer_guio, guio);
        const std::string ui_guio = "script:" + fitxer_guio;
        tvtest::EnvVariable prefix("TALVERA_PREFIX", prefix_.c_str()), ui("TALVERA_UI", ui_guio.c_str()),
            tmp("TMPDIR", temporal_.c_str());
        DWORD codi = DWORD(-1);
        if (!crida(codi)) return -1;
        return int(codi);
    }

    std::string carpeta_, prefix_, temporal_;
    int n_ = 0;
};

// A value as the hive file writes it, back to its text.
std::string TextValor(const std::string &escrit)
{
    std::string t;
    size_t i = escrit.size() >= 2 && escrit.front() == '"' ? 1 : 0;
    size_t fi = i ? escrit.size() - 1 : escrit.size();
    for (; i < fi; i++) {
        if (escrit[i] == '\\' && i + 1 < fi) i++;
        t += escrit[i];
    }
    return t;
}

// A Linux folder as the text a script types: its Windows form, backslashes escaped.
std::string Finestra(const std::string &linux_path)
{
    std::string w = compat::WindowsPath(linux_path), out;
    for (char c : w) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// The shell link's target and arguments, read back through the layer.
struct Enllac {
    bool llegit = false;
    std::string desti, arguments, treball;
};
Enllac LlegeixEnllac(const std::string &linux_path)
{
    Enllac e;
    CoInitialize(nullptr);
    IShellLinkA *l = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void **)&l))) {
        IPersistFile *f = nullptr;
        std::string w = compat::WindowsPath(linux_path);
        WCHAR ample[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, w.c_str(), -1, ample, MAX_PATH);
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

const char kGrup[] = "ProgramData/Microsoft/Windows/Start Menu/Programs/Talvera";
const char kEscriptoriComu[] = "Users/Public/Desktop/Talvera.lnk";

// The English language, then the answers of a local installation into c:\Talvera with its user folders
// inside the program folder (so that an uninstall takes them too).
const char kAngles[] = "[DialegIdiomaInstalacio] click 103\n[DialegIdiomaInstalacio] enter\n";
std::string GuioCarpetes(const std::string &origen, const std::string &tipus = "[DialegTipusInstalacio] click 700\n",
                         const std::string &mapes = "c:\\Talvera\\Maps")
{
    return kAngles + tipus + std::string("[DialegDirectoriInstalacioQX3] type 601 ") + origen +
           "\n"
           "[DialegDirectoriInstalacioQX3] type 622 " + mapes + "\n"
           "[DialegDirectoriInstalacioQX3] enter\n";
}
// The six "create the folder?" questions of a fresh local installation.
const char kSisCarpetes[] = "answer YES\nanswer YES\nanswer YES\nanswer YES\nanswer YES\nanswer YES\n";

class Rutes : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(kMedi + "/inst_qx10.exe")) << "the sample medium is not built"; }

    // A first run cancelled at the type dialog: the prefix then holds what any run makes of it.
    void Prepara(Mon &m)
    {
        Execucio r = m.Instalador({}, "[DialegIdiomaInstalacio] click 103\n[DialegIdiomaInstalacio] enter\n"
                                      "[DialegTipusInstalacio] escape\nanswer OK\n");
        ASSERT_EQ(r.estat, 0) << r.sortida;
        ASSERT_NE(r.sortida.find("Unfinished installation."), std::string::npos) << r.sortida;
    }

    Execucio Estandard(Mon &m)
    {
        return m.Instalador({}, GuioCarpetes(Finestra(kMedi)) + "[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\n" +
                                    kSisCarpetes + "answer OK\n");
    }

    Execucio Desinstala(Mon &m, const std::string &extra = "")
    {
        return m.Executa(m.C("Talvera/inst_qx10.exe"), {"/DT=c:\\Talvera", "/UNINSTALL", "/IDIOMA=ENG"},
                         "[DialegDirectoriNomesPrograma] enter\nanswer OK\n"
                         "[DialegDirectoriAccessosDirectes] click 1\n" +
                             extra + "answer OK\n");
    }

    void ComprovaInstalacio(Mon &m)
    {
        for (const char *f : {"Talvera/QX64.exe", "Talvera/VI32.exe", "Talvera/inst_qx10.exe", "Talvera/Talvera.par",
                              "Talvera/Taules/paisos.dbf", "Talvera/Taules/rius.dbf", "Talvera/Template/PlantillaResum.htm",
                              "Talvera/Palettes/Terreny.p25", "Talvera/general.DST", "Talvera/m_ValPrj.ini"})
            EXPECT_TRUE(fs::exists(m.C(f))) << f;
        EXPECT_FALSE(fs::exists(m.C("Talvera/INST_QX3.000"))) << "the manifest is removed after unpacking";
        std::string par = tvtest::ReadFile(m.C("Talvera/Talvera.par"));
        EXPECT_NE(par.find("ImgDir=Maps"), std::string::npos) << par;
        EXPECT_NE(par.find("CollecDir1=Maps\\FavoriteCollections"), std::string::npos) << par;
        EXPECT_NE(par.find("PalDir=Palettes"), std::string::npos) << par;
        EXPECT_NE(par.find("Idioma=ENG"), std::string::npos) << "the English parameter file: " << par;
        // The uninstall entry runs the copied installer; its path is quoted.
        std::string desinstal = m.Valor("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Talvera",
                                        "UninstallString");
        EXPECT_EQ(desinstal.rfind("\"\\\"c:\\\\Talvera\\\\inst_qx10.exe\\\"", 0), 0u) << desinstal;
        // So is its folder, whatever it holds (the hive file escapes quotes and backslashes).
        EXPECT_NE(desinstal.find("/DT=\\\"c:\\\\Talvera\\\" /UNINSTALL"), std::string::npos) << desinstal;
    }

    void ComprovaAccessos(Mon &m, bool hi_son)
    {
        std::string grup = m.C(kGrup);
        EXPECT_EQ(fs::exists(grup + "/1 Talvera.lnk"), hi_son);
        EXPECT_EQ(fs::exists(grup + "/2 Veidata.lnk"), hi_son);
        EXPECT_EQ(fs::exists(grup + "/3 Talvera web site.url"), hi_son);
        EXPECT_EQ(fs::exists(grup + "/4 Uninstall.lnk"), hi_son);
        EXPECT_EQ(fs::exists(m.C(kEscriptoriComu)), hi_son);
        if (!hi_son) return;
        Enllac u = LlegeixEnllac(grup + "/4 Uninstall.lnk");
        ASSERT_TRUE(u.llegit);
        EXPECT_EQ(u.desti, "c:\\Talvera\\inst_qx10.exe");
        // Quoted: a program folder with blanks must reach the installer as one argument.
        EXPECT_EQ(u.arguments, "/DT=\"c:\\Talvera\" /UNINSTALL");
        EXPECT_EQ(u.treball, "c:\\Talvera");
        Enllac p = LlegeixEnllac(grup + "/1 Talvera.lnk");
        EXPECT_EQ(p.desti, "c:\\Talvera\\QX64.exe");
    }
};

TEST_F(Rutes, StandardInstallThenUninstallLeavesThePrefixAsBefore)
{
    Mon m("estandard");
    Prepara(m);
    auto arbre = m.Arbre();
    auto registre = m.Registre();

    Execucio r = Estandard(m);
    ASSERT_EQ(r.estat, 0) << r.sortida;
    EXPECT_NE(r.sortida.find("Installation successful."), std::string::npos) << r.sortida;
    ComprovaInstalacio(m);
    ComprovaAccessos(m, true);
    // The associations were made: the product's classes are there.
    size_t classes = 0;
    for (auto &[clau, valors] : m.Registre())
        if (clau.find("Software\\Classes\\Talvera.") != std::string::npos && !valors.empty()) classes++;
    EXPECT_GT(classes, 0u);

    r = Desinstala(m);
    ASSERT_EQ(r.estat, 0) << r.sortida;
    EXPECT_EQ(r.sortida.find("Unfinished"), std::string::npos) << r.sortida;
    EXPECT_NE(r.sortida.find("Uninstallation successful."), std::string::npos) << r.sortida;
    EXPECT_FALSE(fs::exists(m.C("Talvera")));
    ComprovaAccessos(m, false);
    // Everything the installation made goes, the associations (classes, verbs, MIME entries, WIN.INI) too.
    EXPECT_EQ(m.Arbre(), arbre);
    EXPECT_EQ(m.Valor("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Talvera", "UninstallString"), "");
    auto despres = m.Registre();
    for (auto &[clau, valors] : despres) {
        auto abans = registre.find(clau);
        EXPECT_TRUE(abans != registre.end() ? abans->second == valors : valors.empty()) << clau;
    }
    for (auto &[clau, valors] : registre) EXPECT_TRUE(valors.empty() || despres.count(clau)) << clau;
}

// The commands the installer writes run as the system runs them, for a program folder that holds blanks and
// a quote: the uninstall entry through the process call with its whole line, the uninstall shortcut through
// the shell with its program, arguments and working folder. Either removes that installation and leaves
// the prefix as it was.
class DesinstalacioEscrita : public Rutes, public ::testing::WithParamInterface<bool> {};

TEST_P(DesinstalacioEscrita, RemovesTheInstallationOfAFolderWithBlanksAndAQuote)
{
    const bool per_enllac = GetParam();
    Mon m(per_enllac ? "desinstal_enllac" : "desinstal_entrada");
    Prepara(m);
    auto arbre = m.Arbre();
    auto registre = m.Registre();
    const std::string carpeta = "c:\\L'Oficina de Talvera";
    Execucio r = m.Instalador({"/DT=" + carpeta}, GuioCarpetes(Finestra(kMedi), "[DialegTipusInstalacio] click 700\n",
                                                               "c:\\\\L'Oficina de Talvera\\\\Maps") +
                                                      "[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\n" + kSisCarpetes +
                                                      "answer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
    ASSERT_NE(r.sortida.find("Installation successful."), std::string::npos) << r.sortida;
    ASSERT_TRUE(fs::exists(m.C("L'Oficina de Talvera/QX64.exe")));
    const std::string entrada = TextValor(m.Valor("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Talvera",
                                                  "UninstallString"));
    EXPECT_EQ(entrada, "\"" + carpeta + "\\inst_qx10.exe\" /DT=\"" + carpeta + "\" /UNINSTALL");
    Enllac u = LlegeixEnllac(m.C(std::string(kGrup) + "/4 Uninstall.lnk"));
    ASSERT_TRUE(u.llegit);
    EXPECT_EQ(u.desti, carpeta + "\\inst_qx10.exe");
    EXPECT_EQ(u.arguments, "/DT=\"" + carpeta + "\" /UNINSTALL");

    const std::string guio = std::string(kAngles) +
                             "[DialegDirectoriNomesPrograma] enter\nanswer OK\n[DialegDirectoriAccessosDirectes] click 1\n"
                             "answer OK\n";
    EXPECT_EQ(per_enllac ? m.Programa(u.desti, u.arguments, u.treball, guio) : m.Ordre(entrada, guio), 0);
    EXPECT_FALSE(fs::exists(m.C("L'Oficina de Talvera")));
    ComprovaAccessos(m, false);
    EXPECT_EQ(m.Arbre(), arbre);
    auto despres = m.Registre();
    for (auto &[clau, valors] : despres) {
        auto abans = registre.find(clau);
        EXPECT_TRUE(abans != registre.end() ? abans->second == valors : valors.empty()) << clau;
    }
    for (auto &[clau, valors] : registre) EXPECT_TRUE(valors.empty() || despres.count(clau)) << clau;
}

// The shell verbs the installer registers for the product's main program, run by the shell on a document,
// reach the program with the working folder (blanks and a quote in it) and the document whole. The program
// is a child of this test that reports its command line as the product's programs read it.
TEST_F(Rutes, VerbsReachTheProgramAsWritten)
{
    Mon m("verbs");
    const std::string carpeta = "c:\\L'Oficina de Talvera";
    Execucio r = m.Instalador({"/DT=" + carpeta}, GuioCarpetes(Finestra(kMedi), "[DialegTipusInstalacio] click 700\n",
                                                               "c:\\\\L'Oficina de Talvera\\\\Maps") +
                                                      "[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\n" + kSisCarpetes +
                                                      "answer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
    const std::string programa = m.C("L'Oficina de Talvera/QX64.exe");
    ASSERT_TRUE(fs::remove(programa));
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), programa);
    const std::string informe = m.C("informe.txt");
    tvtest::EnvVariable filtre("GTEST_FILTER", "LiniaOrdresFill.LlegeixComUnPrograma"), sortida("TALVERA_LINIA_SORTIDA", informe.c_str());
    tvtest::EnvVariable index("GTEST_SHARD_INDEX", nullptr), total("GTEST_TOTAL_SHARDS", nullptr);
    struct Cas {
        const char *document, *verb, *llegit;
    } casos[] = {
        {"prova.qxm", nullptr, "DT=c:\\L'Oficina de Talvera\nc:\\Mapes\\prova.qxm\n"},
        {"prova.qxm", "print", "DT=c:\\L'Oficina de Talvera\n/p\nc:\\Mapes\\prova.qxm\n"},
        {"prova.img", "open", "DT=c:\\L'Oficina de Talvera\nc:\\Mapes\\prova.img\n"},
        {"prova.pnt", "edit", "DT=\n/DIGITALITZAR\nc:\\Mapes\\prova.pnt\n"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::string(c.document) + " " + (c.verb ? c.verb : "(default)"));
        tvtest::WriteFile(m.C(std::string("Mapes/") + c.document), "x");
        tvtest::WriteFile(informe, "");
        EXPECT_EQ(m.Programa(std::string("c:\\Mapes\\") + c.document, "", "", "", c.verb), 0);
        EXPECT_EQ(tvtest::ReadFile(informe), c.llegit);
    }
}

INSTANTIATE_TEST_SUITE_P(Ordres, DesinstalacioEscrita, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "Shortcut" : "Entry"; });

// A package that names a member outside the folder it is extracted into: written by the package tool with
// a harmless name of the same length, which is then changed in place.
std::string PaquetMalintencionat(const std::string &carpeta)
{
    std::string manifest = carpeta + "/INST_QX3.000", bo = carpeta + "/bo.txt", dolent = carpeta + "/dolent.txt";
    tvtest::WriteFile(manifest, "manifest");
    utimbuf antic{1577836800, 1577836800}; // 2020: any installer may install it
    utime(manifest.c_str(), &antic);
    tvtest::WriteFile(bo, "inside");
    tvtest::WriteFile(dolent, "outside");
    std::string paquet = carpeta + "/malicios.qxz";
    std::string ordre = std::string(TALVERA_BINARY_DIR) + "/fes_paquet_qxz " + paquet + " " + manifest +
                        "=INST_QX3.000 " + bo + "=bo.txt " + dolent + "=xx\\\\xx\\\\xx\\\\fora.txt";
    if (std::system(ordre.c_str()) != 0) return "";
    std::string bytes = tvtest::ReadFile(paquet);
    size_t at = bytes.find("xx\\xx\\xx\\fora.txt");
    if (at == std::string::npos) return "";
    bytes.replace(at, 9, "..\\..\\..\\");
    fs::remove(paquet);
    tvtest::WriteFile(paquet, bytes);
    fs::remove(manifest), fs::remove(bo), fs::remove(dolent);
    return paquet;
}

// A server installation: no folder keys, console links, associations or shortcuts; the packages are
// unpacked into the program folder and the uninstall entry is written.
TEST_F(Rutes, NetworkServerInstallsOnlyTheProgramFolder)
{
    Mon m("servidor");
    Execucio r = m.Instalador({}, std::string(kAngles) +
                                      "[DialegTipusInstalacio] click 718\n[DialegTipusInstalacio] click 700\n"
                                      "[DialegDirectoriFontQXZIPrograma] type 601 " + Finestra(kMedi) +
                                      "\n[DialegDirectoriFontQXZIPrograma] enter\n"
                                      "[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\nanswer YES\nanswer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
    EXPECT_NE(r.sortida.find("Installation successful."), std::string::npos) << r.sortida;
    EXPECT_TRUE(fs::exists(m.C("Talvera/QX64.exe")));
    EXPECT_TRUE(fs::exists(m.C("Talvera/Taules/rius.dbf")));
    std::string par = tvtest::ReadFile(m.C("Talvera/Talvera.par"));
    EXPECT_EQ(par.find("ImgDir"), std::string::npos) << par;
    ComprovaAccessos(m, false);
    EXPECT_FALSE(fs::exists(m.C("Windows/win.ini")));
    EXPECT_NE(m.Valor("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Talvera", "UninstallString"), "");
    EXPECT_EQ(m.Registre().count("HKEY_LOCAL_MACHINE\\[Software\\Classes\\.qxm]"), 0u);
}

// The medium is outside input: a member naming a place outside the program folder is refused without a
// question, and the rest of the package is installed.
TEST_F(Rutes, APackageCannotWriteOutsideTheProgramFolder)
{
    Mon m("malicios");
    std::string medi = tvtest::NewFolder("medi_malicios");
    std::string paquet = PaquetMalintencionat(medi);
    ASSERT_FALSE(paquet.empty());
    Execucio r = m.Instalador({}, std::string(kAngles) +
                                      "[DialegTipusInstalacio] click 718\n[DialegTipusInstalacio] click 700\n"
                                      "[DialegDirectoriFontQXZIPrograma] type 601 " + Finestra(medi) +
                                      "\n[DialegDirectoriFontQXZIPrograma] enter\nanswer YES\nanswer OK\nanswer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
    EXPECT_TRUE(fs::exists(m.C("Talvera/bo.txt")));
    for (auto &e : fs::recursive_directory_iterator(tvtest::PrefixFolder()))
        EXPECT_NE(e.path().filename(), "fora.txt") << e.path();
    EXPECT_NE(r.sortida.find("fora.txt"), std::string::npos) << "the refusal names the member: " << r.sortida;
    EXPECT_NE(r.sortida.find("Installation successful."), std::string::npos) << r.sortida;
}

// Over an installation: an update of the files keeps the user's configuration (the option to extend it is
// off, so the saved file comes back over the unpacked one); a cancel at the unpacking puts the saved file
// back; removing the files keeps the shortcuts and the uninstall entry.
TEST_F(Rutes, UpdateCancelAndRemoveFilesOverAnInstallation)
{
    Mon m("actualitza");
    ASSERT_EQ(Estandard(m).estat, 0);
    std::string par = m.C("Talvera/Talvera.par");
    std::string propi = tvtest::ReadFile(par) + "[Usuari]\r\nPropi=1\r\n";
    tvtest::WriteFile(par, propi);

    // Update files: nothing asked about files of the same date and size, the configuration kept.
    Execucio r = m.Instalador({}, GuioCarpetes(Finestra(kMedi), "[DialegTipusInstalacio] click 703\n") +
                                      "[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\nanswer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
    EXPECT_NE(r.sortida.find("Installation successful."), std::string::npos) << r.sortida;
    EXPECT_EQ(tvtest::ReadFile(par), propi);
    EXPECT_FALSE(fs::exists(m.C("Talvera/Talvera.PAK")));

    // A cancel when asked to close the programs: the unpacking ends, the saved configuration is back.
    r = m.Instalador({}, GuioCarpetes(Finestra(kMedi)) + "[DialegTancaAplicacions] click 2\nanswer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
    EXPECT_NE(r.sortida.find("Unfinished installation."), std::string::npos) << r.sortida;
    EXPECT_EQ(tvtest::ReadFile(par), propi);
    EXPECT_FALSE(fs::exists(m.C("Talvera/Talvera.PAK")));

    // A cancel at the folders dialog changes nothing.
    r = m.Instalador({}, std::string(kAngles) + "[DialegTipusInstalacio] click 700\n"
                                                "[DialegDirectoriInstalacioQX3] escape\nanswer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
    EXPECT_NE(r.sortida.find("Unfinished installation."), std::string::npos) << r.sortida;
    EXPECT_EQ(tvtest::ReadFile(par), propi);

    // Remove files: the folder goes, the shortcuts and the uninstall entry stay.
    r = m.Instalador({}, std::string(kAngles) + "[DialegTipusInstalacio] click 723\n"
                                                "[DialegDirectoriNomesPrograma] enter\nanswer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
    EXPECT_FALSE(fs::exists(m.C("Talvera")));
    EXPECT_TRUE(fs::exists(m.C(std::string(kGrup) + "/1 Talvera.lnk")));
    EXPECT_NE(m.Valor("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Talvera", "UninstallString"), "");

    // Uninstalling a folder without the product refuses before anything else.
    r = m.Instalador({"/UNINSTALL", "/IDIOMA=ENG"}, "[DialegDirectoriNomesPrograma] enter\nanswer YES\nanswer OK\n"
                                                    "answer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
    EXPECT_NE(r.sortida.find("has not detected file QX64.exe or VI32.exe"), std::string::npos) << r.sortida;
    EXPECT_NE(r.sortida.find("Unfinished uninstallation."), std::string::npos) << r.sortida;
}

// The association dialog, accepted page after page.
std::string AcceptaAssociacions()
{
    std::string g;
    for (int i = 0; i < 9; i++) g += "[DialegEnllacExtensions] enter\n";
    return g;
}

// A complete installation asks about the associations and the shortcuts: the group goes under the common
// programs folder with a desktop link for all users.
TEST_F(Rutes, CompleteInstallAsksForAssociationsAndShortcuts)
{
    Mon m("completa");
    Execucio r = m.Instalador({}, GuioCarpetes(Finestra(kMedi), "[DialegTipusInstalacio] click 702\n") +
                                      "[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\n" + kSisCarpetes + AcceptaAssociacions() +
                                      "[DialegDirectoriAccessosDirectes] click 1\nanswer YES\nanswer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
    EXPECT_NE(r.sortida.find("Installation successful."), std::string::npos) << r.sortida;
    ComprovaInstalacio(m);
    ComprovaAccessos(m, true);
    EXPECT_EQ(m.Registre().count("HKEY_LOCAL_MACHINE\\[Software\\Classes\\.qxm]"), 1u);
}

// A cancel in the association dialog stops the road with "Unfinished installation."; skipping the program
// group leaves the installation without shortcuts.
TEST_F(Rutes, CancelAtAssociationsAndSkipTheShortcuts)
{
    Mon m("cancela_associacions");
    Execucio r = m.Instalador({}, GuioCarpetes(Finestra(kMedi), "[DialegTipusInstalacio] click 702\n") +
                                      "[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\n" + kSisCarpetes +
                                      "[DialegEnllacExtensions] escape\nanswer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
    EXPECT_NE(r.sortida.find("Unfinished installation."), std::string::npos) << r.sortida;
    EXPECT_EQ(r.sortida.find("Installation successful."), std::string::npos) << r.sortida;
    ComprovaAccessos(m, false);

    // Custom without associations, the group dialog skipped.
    r = m.Instalador({}, GuioCarpetes(Finestra(kMedi), "[DialegTipusInstalacio] click 701\n"
                                                       "[DialegOpcionsInstalacio] uncheck 712\n"
                                                       "[DialegOpcionsInstalacio] click 1\n") +
                             "[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\n[DialegDirectoriAccessosDirectes] click 2\n"
                             "answer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
    EXPECT_NE(r.sortida.find("Installation successful."), std::string::npos) << r.sortida;
    ComprovaAccessos(m, false);
}

// The user's organisation entered when the parameter file is merged goes to its [ORGANISME], read back as a
// responsible party.
TEST_F(Rutes, TheOrganisationEnteredAtInstallGoesToTheParameterFile)
{
    Mon m("organisme");
    Execucio r = m.Instalador({}, GuioCarpetes(Finestra(kMedi)) +
                                      "[DialegTancaAplicacions] click 1\n"
                                      "[DLG_DADES_ORGANISME] type 1005 Anna Puig\n"
                                      "[DLG_DADES_ORGANISME] type 1009 Servei de Cartografia\n"
                                      "[DLG_DADES_ORGANISME] click 1014\n"
                                      "[DLG_DADES_ORGANISME] type 1017 http://www.example.cat/wms\n"
                                      "[DLG_DADES_ORGANISME] choose 1021 Download\n"
                                      "[DLG_DADES_ORGANISME] enter\n" +
                                      kSisCarpetes + "answer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
    EXPECT_NE(r.sortida.find("Installation successful."), std::string::npos) << r.sortida;
    const std::string par = m.C("Talvera/Talvera.par");
    const std::string text = tvtest::ReadFile(par);
    EXPECT_NE(text.find("[ORGANISME]"), std::string::npos) << text;
    EXPECT_NE(text.find("IndividualName=Anna Puig"), std::string::npos) << text;
    EXPECT_NE(text.find("OrganisationName=Servei de Cartografia"), std::string::npos) << text;
    const DADES_ORGANISME *o = DonaOrganismeAmbRol(par.c_str(), ROL_ORGANISME_DESCONEGUT);
    ASSERT_NE(o, nullptr) << text;
    EXPECT_STREQ(o->IndividualName, "Anna Puig");
    EXPECT_STREQ(o->PositionName, "");
    EXPECT_STREQ(o->OrganisationName, "Servei de Cartografia");
    ASSERT_EQ(o->nRecursos, 1u);
    EXPECT_STREQ(o->Recursos[0].linkage, "http://www.example.cat/wms");
    EXPECT_EQ(o->Recursos[0].function, 1);
    OblidaFitxerINI(par.c_str());
}

// A custom installation with one option cleared does everything but that (one run per option, so that
// the runs go side by side).
struct OpcioApagada {
    int casella;
    const char *nom;
};
class RutaPersonalitzada : public Rutes, public ::testing::WithParamInterface<OpcioApagada> {};

TEST_P(RutaPersonalitzada, DoesEverythingButTheOptionCleared)
{
    const OpcioApagada c = GetParam();
    Mon m(std::string("personalitzada_") + c.nom);
    std::string tipus = "[DialegTipusInstalacio] click 701\n[DialegOpcionsInstalacio] uncheck " +
                        std::to_string(c.casella) + "\n[DialegOpcionsInstalacio] click 1\n";
    std::string guio;
    if (c.casella == 710) {
        // Nothing unpacked: the folders dialog has no row for the packages, and the templates are missing.
        guio = kAngles + tipus + "[DialegDirectoriInstalacio] type 622 c:\\Talvera\\Maps\n"
                                 "[DialegDirectoriInstalacio] enter\n" + kSisCarpetes + "answer OK\n";
    } else {
        // The user's organisation is asked for only when the parameter file is updated.
        guio = GuioCarpetes(Finestra(kMedi), tipus) + "[DialegTancaAplicacions] click 1\n" +
               (c.casella != 711 ? "[DLG_DADES_ORGANISME] escape\n" : "") + kSisCarpetes;
    }
    if (c.casella != 712) guio += AcceptaAssociacions();
    if (c.casella != 713) guio += "[DialegDirectoriAccessosDirectes] click 1\nanswer YES\n";
    guio += "answer OK\n";
    Execucio r = m.Instalador({}, guio);
    ASSERT_EQ(r.estat, 0) << r.sortida;
    EXPECT_NE(r.sortida.find("Installation successful."), std::string::npos) << r.sortida;
    EXPECT_EQ(fs::exists(m.C("Talvera/QX64.exe")), c.casella != 710);
    EXPECT_EQ(m.Registre().count("HKEY_LOCAL_MACHINE\\[Software\\Classes\\.qxm]"), c.casella != 712 ? 1u : 0u);
    EXPECT_EQ(fs::exists(m.C(std::string(kGrup) + "/1 Talvera.lnk")), c.casella != 713);
    // The folder keys are written whatever the options.
    EXPECT_NE(tvtest::ReadFile(m.C("Talvera/Talvera.par")).find("ImgDir=Maps"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Opcions, RutaPersonalitzada,
                         ::testing::Values(OpcioApagada{710, "copy"}, OpcioApagada{711, "configuration"},
                                           OpcioApagada{712, "extensions"}, OpcioApagada{713, "shortcuts"}),
                         [](const ::testing::TestParamInfo<OpcioApagada> &i) { return std::string(i.param.nom); });

// A network client runs the installer copied into a server's program folder: nothing is unpacked, the
// server's parameter file and reference list come to the client's configuration folder.
TEST_F(Rutes, NetworkClientFromAServer)
{
    Mon m("client");
    Execucio r = m.Instalador({}, std::string(kAngles) +
                                      "[DialegTipusInstalacio] click 718\n[DialegTipusInstalacio] click 700\n"
                                      "[DialegDirectoriFontQXZIPrograma] type 601 " + Finestra(kMedi) +
                                      "\n[DialegDirectoriFontQXZIPrograma] type 604 c:\\Servidor\n"
                                      "[DialegDirectoriFontQXZIPrograma] enter\n"
                                      "[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\nanswer YES\nanswer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
    const std::string entrada_servidor =
        TextValor(m.Valor("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Talvera", "UninstallString"));
    ASSERT_EQ(entrada_servidor, "\"c:\\Servidor\\inst_qx10.exe\" /DT=\"c:\\Servidor\" /UNINSTALL");
    tvtest::WriteFile(m.C("Servidor/QX_WNT.exe"), "client");
    r = m.Executa(m.C("Servidor/inst_qx10.exe"), {"/IDIOMA=ENG", "/DT=c:\\Client"},
                  "[DialegTipusInstalacio] click 700\n"
                  "[DialegDirectoriInstalacioClientLAN] type 622 c:\\Client\\Maps\n"
                  "[DialegDirectoriInstalacioClientLAN] enter\n[DLG_DADES_ORGANISME] escape\n"
                  "answer YES\nanswer YES\n" // the configuration and maps folders
                  "answer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
    EXPECT_NE(r.sortida.find("Installation successful."), std::string::npos) << r.sortida;
    EXPECT_TRUE(fs::exists(m.C("Client/Talvera.par")));
    EXPECT_TRUE(fs::exists(m.C("Client/m_ValPrj.ini")));
    EXPECT_TRUE(fs::exists(m.C("Client/m_Geodes.dbf")));
    EXPECT_FALSE(fs::exists(m.C("Client/QX64.exe")));
    std::string par = tvtest::ReadFile(m.C("Client/Talvera.par"));
    EXPECT_NE(par.find("ImgDir=Maps"), std::string::npos) << par;
    EXPECT_NE(par.find("PalDir=..\\Servidor\\Palettes"), std::string::npos) << par;
    Enllac p = LlegeixEnllac(m.C(std::string(kGrup) + "/1 Talvera.lnk"));
    EXPECT_EQ(p.desti, "C:\\Servidor\\QX64.exe");
    EXPECT_EQ(p.treball, "c:\\Client");

    // The client's uninstall entry and shortcut run the client's own copy of the installer on the client's
    // folder, under an entry of the client's own: the machine's entry (here the server's) stays as it was.
    const std::string uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    EXPECT_EQ(TextValor(m.Valor(uninstall + "Talvera", "UninstallString")), entrada_servidor);
    const std::string entrada = TextValor(m.Valor(uninstall + "Talvera (c:/Client)", "UninstallString"));
    EXPECT_EQ(entrada, "\"c:\\Client\\inst_qx10.exe\" /DT=\"c:\\Client\" /UNINSTALL");
    EXPECT_EQ(TextValor(m.Valor(uninstall + "Talvera (c:/Client)", "DisplayName")), "Talvera (c:\\Client)");
    EXPECT_TRUE(fs::exists(m.C("Client/inst_qx10.exe")));
    Enllac u = LlegeixEnllac(m.C(std::string(kGrup) + "/4 Uninstall.lnk"));
    EXPECT_EQ(u.desti, "c:\\Client\\inst_qx10.exe");
    EXPECT_EQ(u.arguments, "/DT=\"c:\\Client\" /UNINSTALL");
    EXPECT_EQ(m.Registre().count("HKEY_LOCAL_MACHINE\\[Software\\Classes\\.qxm]"), 1u);

    // Run by its entry, the client's uninstall removes the client's folder, shortcuts, associations and
    // entry; the server's installation and its entry stay.
    EXPECT_EQ(m.Ordre(entrada, std::string(kAngles) + "[DialegDirectoriNomesPrograma] enter\nanswer OK\n"
                                                     "[DialegDirectoriAccessosDirectes] click 1\nanswer OK\n"),
              0);
    EXPECT_FALSE(fs::exists(m.C("Client")));
    ComprovaAccessos(m, false);
    EXPECT_EQ(m.Registre().count("HKEY_LOCAL_MACHINE\\[Software\\Classes\\.qxm]"), 0u);
    EXPECT_EQ(m.Valor(uninstall + "Talvera (c:/Client)", "UninstallString"), "");
    EXPECT_EQ(TextValor(m.Valor(uninstall + "Talvera", "UninstallString")), entrada_servidor);
    EXPECT_TRUE(fs::exists(m.C("Servidor/QX64.exe")));
    EXPECT_TRUE(fs::exists(m.C("Servidor/inst_qx10.exe")));
    EXPECT_TRUE(fs::exists(m.C("Servidor/Talvera.par")));
}

// The Linux path of a path on drive C: of the world.
std::string LinuxDeC(const Mon &m, std::string windows)
{
    if (windows.size() < 3 || tolower((unsigned char)windows[0]) != 'c' || windows[1] != ':') return "";
    std::string rel = windows.substr(3);
    for (char &c : rel)
        if (c == '\\') c = '/';
    return m.C(rel);
}

// A local installation with the default maps folder, in one language (the radio of the language dialog,
// or none to keep the one it proposes), with the six "create the folder?" questions when the folders are new.
std::string GuioIdioma(const std::string &medi, int radio, bool carpetes_noves)
{
    std::string g = radio ? "[DialegIdiomaInstalacio] click " + std::to_string(radio) + "\n" : "";
    g += "[DialegIdiomaInstalacio] enter\n[DialegTipusInstalacio] click 700\n"
         "[DialegDirectoriInstalacioQX3] type 601 " + Finestra(medi) + "\n[DialegDirectoriInstalacioQX3] enter\n"
         "[DialegTancaAplicacions] click 1\n";
    // A first installation asks for the user's organisation next; a reinstall asks about its files first.
    if (carpetes_noves) g += std::string("[DLG_DADES_ORGANISME] escape\n") + kSisCarpetes;
    return g;
}

// Every program a shortcut or an association names starts: the stand-ins are on the medium, and the
// programs installed keep a mode that lets them run.
TEST_F(Rutes, InstalledProgramsStartFromTheirShortcutsAndAssociations)
{
    Mon m("programes");
    Execucio r = Estandard(m);
    ASSERT_EQ(r.estat, 0) << r.sortida;
    std::set<std::string> programes;
    for (const std::string &enllac : {m.C(std::string(kGrup) + "/1 Talvera.lnk"),
                                      m.C(std::string(kGrup) + "/2 Veidata.lnk"), m.C(kEscriptoriComu)}) {
        Enllac e = LlegeixEnllac(enllac);
        ASSERT_TRUE(e.llegit) << enllac;
        programes.insert(e.desti);
    }
    // The commands of the associations quote their program first.
    for (auto &[clau, valors] : m.Registre()) {
        if (clau.size() < 10 || clau.compare(clau.size() - 9, 9, "\\command]") != 0) continue;
        for (const std::string &v : valors) {
            size_t inici = v.find("=\"\\\"");
            if (v.rfind("@=", 0) != 0 || inici == std::string::npos) continue;
            size_t fi = v.find("\\\"", inici + 4);
            std::string cami = v.substr(inici + 4, fi - inici - 4), net;
            for (size_t i = 0; i < cami.size(); i++) net += cami[i], i += cami[i] == '\\' ? 1 : 0;
            if (net.rfind("c:\\Talvera\\", 0) == 0) programes.insert(net);
        }
    }
    EXPECT_GT(programes.size(), 4u);
    for (const std::string &p : programes) {
        std::string linux_path = LinuxDeC(m, p);
        ASSERT_TRUE(fs::exists(linux_path)) << p << " is named but not installed";
        Execucio e = m.Executa(linux_path, {}, "");
        EXPECT_EQ(e.estat, 0) << p << ": " << e.sortida;
        EXPECT_NE(e.sortida.find("Talvera (sample program)"), std::string::npos) << p << ": " << e.sortida;
    }
}

// In every language the parameter file names the folders the packages filled, no empty folder of a
// translated name is made, no template is reported missing, and a reinstall that keeps the language the
// dialog proposes keeps the language of the installation and leaves no backup of its parameter file.
TEST_F(Rutes, EveryLanguageNamesTheFoldersTheFilesAreInAndAReinstallKeepsIt)
{
    const struct {
        int radio;
        const char *codi;
    } kIdiomes[] = {{101, "CAT"}, {102, "SPA"}, {103, "ENG"}};
    for (const auto &c : kIdiomes) {
        SCOPED_TRACE(c.codi);
        Mon m(std::string("idioma_") + c.codi);
        // Answered as asked: a false warning would take the final answer and stop the script.
        Execucio r = m.Instalador({}, GuioIdioma(kMedi, c.radio, true) + "answer OK\n");
        ASSERT_EQ(r.estat, 0) << r.sortida;
        std::string par = tvtest::ReadFile(m.C("Talvera/Talvera.par"));
        for (const char *clau : {"PalDir=Palettes\r\n", "SimbolDir=Symbols\r\n", "PlantillaDir=Template\r\n"})
            EXPECT_NE(par.find(clau), std::string::npos) << clau << par;
        EXPECT_NE(par.find(std::string("Idioma=") + c.codi), std::string::npos) << par;
        std::set<std::string> carpetes;
        for (auto &e : fs::directory_iterator(m.C("Talvera")))
            if (e.is_directory()) carpetes.insert(e.path().filename().string());
        EXPECT_EQ(carpetes, (std::set<std::string>{"Palettes", "Symbols", "Taules", "Template"}));
        EXPECT_TRUE(fs::exists(m.C("Talvera/Palettes/Terreny.p25")));

        // The message tables installed in the language differ from the packaged ones: kept.
        // (English ones are the packaged ones: nothing is asked about them.)
        r = m.Instalador({}, GuioIdioma(kMedi, 0, false) +
                                 (c.radio != 103 ? "[DialegSobreEscriure] click 681\n" : "") +
                                 "[DLG_DADES_ORGANISME] escape\nanswer OK\n");
        ASSERT_EQ(r.estat, 0) << r.sortida;
        par = tvtest::ReadFile(m.C("Talvera/Talvera.par"));
        EXPECT_NE(par.find(std::string("Idioma=") + c.codi), std::string::npos) << par << r.sortida;
        EXPECT_FALSE(fs::exists(m.C("Talvera/Talvera.PAK")));
    }
}

// A run killed while it unpacked leaves its working files beside the members ("name.<process>-<n>.tmp"); the
// next run removes them, and only them.
TEST_F(Rutes, ANewRunRemovesTheWorkingFilesOfAStoppedOne)
{
    Mon m("temporals");
    ASSERT_EQ(Estandard(m).estat, 0);
    const char *const kDeixats[] = {"Talvera/VI32.exe.1a2b-3.tmp", "Talvera/QX64.exe.4c1-1f.tmp",
                                    "Talvera/Taules/rius.dbf.77-2.tmp", "Talvera/inst_qx10.exe.9-1.tmp"};
    const char *const kDelUsuari[] = {"Talvera/notes.1-2.tmp", "Talvera/VI32.exe.copia.tmp", "Talvera/VI32.exe.tmp"};
    for (const char *f : kDeixats) tvtest::WriteFile(m.C(f), "half a member");
    for (const char *f : kDelUsuari) tvtest::WriteFile(m.C(f), "the user's");
    Execucio r = m.Instalador({}, GuioCarpetes(Finestra(kMedi), "[DialegTipusInstalacio] click 703\n") +
                                      "[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\nanswer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
    for (const char *f : kDeixats) EXPECT_FALSE(fs::exists(m.C(f))) << f;
    for (const char *f : kDelUsuari) EXPECT_TRUE(fs::exists(m.C(f))) << f;
}

// Install and uninstall on a new prefix, with the maps folder where the installer proposes it (outside the
// program folder): what is left is only what the platform layer keeps for every program.
TEST_F(Rutes, UninstallLeavesOnlyWhatThePlatformLayerKeeps)
{
    Mon m("res_despres");
    Execucio r = m.Instalador({}, GuioIdioma(kMedi, 103, true) + "answer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
    ASSERT_TRUE(fs::exists(m.C("Maps/FavoriteCollections")));
    r = Desinstala(m);
    ASSERT_EQ(r.estat, 0) << r.sortida;
    EXPECT_EQ(m.NoDeLaCapa(), std::vector<std::string>{});
}

// A medium whose installation fails: a package cut to half, a package with a damaged member, and a full
// disk (a file-size limit smaller than the installer's own copy).
struct Fallada {
    const char *nom;
    const char *paquet; // the package damaged, or null
    bool meitat;        // cut to half, else one byte of the middle changed
    rlim_t limit;
};
class RutaFallida : public Rutes, public ::testing::WithParamInterface<Fallada> {
protected:
    std::string Medi()
    {
        const Fallada f = GetParam();
        std::string medi = tvtest::NewFolder(std::string("medi_") + f.nom);
        for (auto &e : fs::directory_iterator(kMedi)) fs::copy(e.path(), medi + "/" + e.path().filename().string());
        if (f.paquet) {
            std::string cami = medi + "/" + f.paquet, bytes = tvtest::ReadFile(cami);
            if (f.meitat) bytes.resize(bytes.size() / 2);
            else bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5A);
            fs::remove(cami);
            tvtest::WriteFile(cami, bytes);
        }
        return medi;
    }
    // The run fails with one box that names the file, and an exit status that says so.
    void ComprovaFallada(const Execucio &r, const std::string &guio_abans)
    {
        EXPECT_EQ(r.estat, 1) << r.sortida;
        EXPECT_EQ(r.sortida.find("successful"), std::string::npos) << r.sortida;
        size_t at = r.sortida.find("could not be installed.");
        ASSERT_NE(at, std::string::npos) << r.sortida;
        std::string linia = r.sortida.substr(r.sortida.rfind('\n', at) + 1);
        const Fallada f = GetParam();
        EXPECT_NE(linia.find(f.paquet && f.meitat ? f.paquet : ".exe"), std::string::npos) << linia;
        // Every box after the folders' questions: the failure's, and no other.
        size_t caixes = 0;
        for (size_t p = 0; (p = r.sortida.find(" -> ", p)) != std::string::npos; p++) caixes++;
        size_t preguntes = 0;
        for (size_t p = 0; (p = guio_abans.find("answer YES", p)) != std::string::npos; p++) preguntes++;
        EXPECT_EQ(caixes, preguntes + 1) << r.sortida;
    }
};

TEST_P(RutaFallida, LeavesANewMachineAsItWas)
{
    Mon m(std::string("fallida_nova_") + GetParam().nom);
    std::string medi = Medi(), guio = GuioIdioma(medi, 103, true);
    Execucio r = m.Instalador({}, guio + "answer OK\n", medi, GetParam().limit);
    ComprovaFallada(r, guio);
    EXPECT_EQ(m.NoDeLaCapa(), std::vector<std::string>{});
}

TEST_P(RutaFallida, LeavesTheEarlierInstallationAsItWas)
{
    Mon m(std::string("fallida_sobre_") + GetParam().nom);
    Execucio r = m.Instalador({}, GuioIdioma(kMedi, 103, true) + "answer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
    // Older programs of the earlier installation, which the new ones replace without a question (one of
    // them a program of its own).
    tvtest::WriteFile(m.C("Talvera/QX64.exe"), "the earlier program");
    utimbuf antic{978307200, 978307200}; // 2001
    for (auto &e : fs::directory_iterator(m.C("Talvera")))
        if (e.path().extension() == ".exe") utime(e.path().c_str(), &antic);
    auto abans = m.Contingut();
    std::string medi = Medi(), guio = GuioIdioma(medi, 0, false);
    r = m.Instalador({}, guio + "answer OK\n", medi, GetParam().limit);
    ComprovaFallada(r, guio);
    auto despres = m.Contingut();
    for (auto &[cami, contingut] : despres) {
        auto it = abans.find(cami);
        EXPECT_TRUE(it != abans.end() && it->second == contingut) << cami;
    }
    for (auto &[cami, contingut] : abans) EXPECT_TRUE(despres.count(cami)) << cami;
}

INSTANTIATE_TEST_SUITE_P(Medis, RutaFallida,
                         ::testing::Values(Fallada{"truncat", "general.qxz", true, RLIM_INFINITY},
                                           Fallada{"malmes", "aplic.qxz", false, RLIM_INFINITY},
                                           Fallada{"disc_ple", nullptr, false, 2 << 20}),
                         [](const ::testing::TestParamInfo<Fallada> &i) { return std::string(i.param.nom); });

} // namespace
