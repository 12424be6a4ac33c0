// Installations that fail after the packages are unpacked, or in the copies made while unpacking, for causes
// that rest on the Linux layer: a full disk (a file-size limit, setrlimit, in a forked child) in a network
// client's copy from its server, the installer's own copy for a client's uninstall entry, the parameter
// file's merge and its language version; a registry hive of the layer whose working file cannot be made (the
// uninstall entry, the associations). The run ends with exit status 1 and one box naming what could not be
// written, and the prefix (its files and its registry) is as it was before the run. The failures that rest
// on neither run on both systems (rutes_fallides_proces_test.cpp).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "file_size_limit.h"
#include "testenv.h"

extern char **environ;

namespace desfa_posterior {

namespace fs = std::filesystem;

const std::string kMediMostra = std::string(TALVERA_BINARY_DIR) + "/medium";

struct Resultat {
    int estat = -1;
    std::string sortida;
};

// A Linux folder as a script types it: its Windows form, backslashes escaped.
std::string TecleigCarpeta(const std::string &linux_path)
{
    std::string out;
    for (char c : tvtest::W(linux_path)) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// One machine: a prefix of its own and the working files of its runs beside it.
class Maquina {
public:
    explicit Maquina(const std::string &nom)
        : carpeta_(tvtest::NewFolder(nom)), prefix_(carpeta_ + "/prefix"), temporal_(carpeta_ + "/tmp")
    {
        fs::create_directories(prefix_ + "/drive_c");
        fs::create_directories(temporal_);
    }
    std::string C(const std::string &relatiu) const { return prefix_ + "/drive_c/" + relatiu; }
    std::string Registre(const std::string &fitxer) const { return prefix_ + "/registry/" + fitxer; }
    const std::string &Temporal() const { return temporal_; }

    // Runs a program of the machine, answered by the script, in a forked child whose files cannot grow
    // beyond the limit (the signal ignored, so that the writes fail as on a full disk).
    Resultat Executa(const std::string &programa, const std::vector<std::string> &arguments, const std::string &guio,
                     rlim_t limit = RLIM_INFINITY)
    {
        const std::string n = std::to_string(++n_);
        const std::string fitxer_guio = carpeta_ + "/guio" + n + ".txt";
        const std::string fitxer_sortida = carpeta_ + "/sortida" + n + ".txt";
        tvtest::WriteFile(fitxer_guio, guio);
        std::vector<std::string> entorn, args = {programa};
        for (char **e = environ; *e; e++) {
            std::string v = *e;
            if (v.rfind("TALVERA_PREFIX=", 0) != 0 && v.rfind("TALVERA_UI=", 0) != 0 && v.rfind("TMPDIR=", 0) != 0)
                entorn.push_back(v);
        }
        entorn.push_back("TALVERA_PREFIX=" + prefix_);
        entorn.push_back("TALVERA_UI=script:" + fitxer_guio);
        entorn.push_back("TMPDIR=" + temporal_);
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char *> env, argv;
        for (auto &v : entorn) env.push_back(v.data());
        for (auto &a : args) argv.push_back(a.data());
        env.push_back(nullptr);
        argv.push_back(nullptr);
        Resultat r;
        int sortida = open(fitxer_sortida.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (sortida < 0) return r;
        pid_t fill = fork();
        if (fill == 0) {
            dup2(sortida, 1);
            dup2(sortida, 2);
            tvtest::FileSizeLimit fins(limit);
            execve(programa.c_str(), argv.data(), env.data());
            _exit(127);
        }
        close(sortida);
        int estat = 0;
        if (fill > 0 && waitpid(fill, &estat, 0) == fill)
            r.estat = WIFEXITED(estat) ? WEXITSTATUS(estat) : 128 + WTERMSIG(estat);
        r.sortida = tvtest::ReadFile(fitxer_sortida);
        return r;
    }

    // The prefix as a whole: every file with its mode and bytes, every folder, and the registry's hives as
    // their keys with their values. Left out: what the platform layer makes for any program the first time
    // it is asked (the special folders themselves, kernel32's stand-in, the registry's lock files), and keys
    // without values (a hive may keep the bare path of a removed key).
    std::map<std::string, std::string> Estat() const
    {
        static const char *const kDeLaCapa[] = {
            "drive_c/Program Files/Common Files", "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs",
            "drive_c/Users/Public/Desktop", "drive_c/Windows/System32/kernel32.dll", "registry/.lock",
            "registry/.profile.lock"};
        std::map<std::string, std::string> a;
        for (auto &e : fs::recursive_directory_iterator(prefix_)) {
            const std::string rel = fs::relative(e.path(), prefix_).string();
            bool capa = e.is_directory() && rel.rfind("drive_c/Users/", 0) == 0 &&
                        (rel.find("/AppData") != std::string::npos || rel.find('/', 14) == std::string::npos);
            for (const char *c : kDeLaCapa) {
                const std::string cami = c;
                capa = capa || rel == cami || (e.is_directory() && cami.rfind(rel + "/", 0) == 0);
            }
            if (capa) continue;
            if (e.is_directory()) {
                a[rel] = "folder";
            } else if (e.path().extension() == ".reg" && rel.rfind("registry/", 0) == 0) {
                std::istringstream in(tvtest::ReadFile(e.path().string()));
                std::map<std::string, std::set<std::string>> claus;
                std::string linia, clau;
                while (std::getline(in, linia)) {
                    if (linia.empty() || linia[0] == ';') continue;
                    if (linia[0] == '[') clau = linia;
                    else claus[clau].insert(linia);
                }
                for (auto &[k, valors] : claus)
                    for (const std::string &v : valors) a[rel + " " + k] += v + "\n";
            } else {
                a[rel] = std::to_string(int(fs::status(e.path()).permissions())) + ":" +
                         tvtest::ReadFile(e.path().string());
            }
        }
        return a;
    }

private:
    std::string carpeta_, prefix_, temporal_;
    int n_ = 0;
};

// The answers of the runs.
const char kAnglesFallida[] = "[DialegIdiomaInstalacio] click 103\n[DialegIdiomaInstalacio] enter\n";
const char kSisCarpetesNoves[] = "answer YES\nanswer YES\nanswer YES\nanswer YES\nanswer YES\nanswer YES\n";

// A local installation into c:\Talvera from the sample medium, of one type; the options screen's answers
// follow the type when it is a custom one.
std::string GuioLocal(const std::string &tipus, bool carpetes_noves)
{
    return std::string(kAnglesFallida) + tipus + "[DialegDirectoriInstalacioQX3] type 601 " +
           TecleigCarpeta(kMediMostra) + "\n[DialegDirectoriInstalacioQX3] enter\n[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\n" +
           (carpetes_noves ? kSisCarpetesNoves : "");
}

const char kEstandard[] = "[DialegTipusInstalacio] click 700\n";

// A network server in c:\Servidor, and the program that marks its folder as a server's.
void InstallaServidor(Maquina &m)
{
    Resultat r = m.Executa(kMediMostra + "/inst_qx10.exe", {},
                           std::string(kAnglesFallida) +
                               "[DialegTipusInstalacio] click 718\n[DialegTipusInstalacio] click 700\n"
                               "[DialegDirectoriFontQXZIPrograma] type 601 " + TecleigCarpeta(kMediMostra) +
                               "\n[DialegDirectoriFontQXZIPrograma] type 604 c:\\Servidor\n"
                               "[DialegDirectoriFontQXZIPrograma] enter\n[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\n"
                               "answer YES\nanswer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
    tvtest::WriteFile(m.C("Servidor/QX_WNT.exe"), "client");
}

void InstallaLocal(Maquina &m, const std::string &tipus, const std::string &final)
{
    Resultat r = m.Executa(kMediMostra + "/inst_qx10.exe", {}, GuioLocal(tipus, true) + final + "answer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
    ASSERT_NE(r.sortida.find("Installation successful."), std::string::npos) << r.sortida;
}

// A run that stops before anything is installed: the prefix then holds what any run makes of it.
void PreparaMaquina(Maquina &m)
{
    Resultat r = m.Executa(kMediMostra + "/inst_qx10.exe", {},
                           std::string(kAnglesFallida) + "[DialegTipusInstalacio] escape\nanswer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
}

// The client's run from the server's folder: its configuration and maps folders are new.
Resultat InstallaClient(Maquina &m, rlim_t limit)
{
    return m.Executa(m.C("Servidor/inst_qx10.exe"), {"/IDIOMA=ENG", "/DT=c:\\Client"},
                     "[DialegTipusInstalacio] click 700\n"
                     "[DialegDirectoriInstalacioClientLAN] type 622 c:\\Client\\Maps\n"
                     "[DialegDirectoriInstalacioClientLAN] enter\n[DLG_DADES_ORGANISME] escape\n"
                     "answer YES\nanswer YES\nanswer YES\nanswer OK\n",
                     limit);
}

// A standard installation over the one in c:\Talvera, run by its own copy of the installer: the files of
// the medium are those installed, so that nothing is unpacked again, and the user's parameter file is merged
// into the new one.
Resultat ReinstallaDesDelPrograma(Maquina &m, rlim_t limit, const std::string &respostes = "")
{
    return m.Executa(m.C("Talvera/inst_qx10.exe"), {},
                     "[DialegIdiomaInstalacio] enter\n[DialegTipusInstalacio] click 700\n"
                     "[DialegDirectoriInstalacioQX3] type 601 " + TecleigCarpeta(kMediMostra) +
                         "\n[DialegDirectoriInstalacioQX3] enter\n[DialegTancaAplicacions] click 1\n" + respostes +
                         "[DLG_DADES_ORGANISME] escape\nanswer OK\n",
                     limit);
}

// The limits: above what every run writes to start (its own package, tables and splash picture in the
// temporary folder), below the file that is to fail.
constexpr rlim_t kLimitTaula = 600 << 10, kLimitInstalador = 1 << 20;

struct CasFallida {
    const char *nom;
    // What the machine holds before the run, the fault included.
    std::function<void(Maquina &)> prepara;
    std::function<Resultat(Maquina &)> executa;
    const char *nomenat;  // what the box names
    int preguntes;        // the questions answered before the failure (new folders)
};

const CasFallida kCasosFallida[] = {
    {"client_copy",
     [](Maquina &m) {
         InstallaServidor(m);
         // The server's largest reference table, larger than the client's disk has room for.
         tvtest::WriteFile(m.C("Servidor/m_Geodes.dbf"), std::string(700 << 10, 'g'));
     },
     [](Maquina &m) { return InstallaClient(m, kLimitTaula); }, "c:\\Client\\m_Geodes.dbf", 3},
    {"client_uninstaller", [](Maquina &m) { InstallaServidor(m); },
     [](Maquina &m) { return InstallaClient(m, kLimitInstalador); }, "c:\\Client\\inst_qx10.exe", 3},
    {"parameter_file",
     [](Maquina &m) {
         InstallaLocal(m, kEstandard, "");
         // The user's configuration has grown: merged with the new file, it no longer fits.
         std::string par = tvtest::ReadFile(m.C("Talvera/Talvera.par")) + "[Usuari]\r\n";
         for (int i = 0; i < 100; i++) par += "Nota" + std::to_string(i) + "=" + std::string(7000, 'n') + "\r\n";
         tvtest::WriteFile(m.C("Talvera/Talvera.par"), par);
     },
     [](Maquina &m) { return ReinstallaDesDelPrograma(m, kLimitTaula); }, "Talvera\\Talvera.par", 0},
    {"uninstall_entry",
     [](Maquina &m) {
         PreparaMaquina(m);
         // The machine's hive cannot be written: its working file cannot be made.
         fs::create_directories(m.Registre("HKEY_LOCAL_MACHINE.reg.tmp"));
     },
     [](Maquina &m) {
         return m.Executa(kMediMostra + "/inst_qx10.exe", {}, GuioLocal(kEstandard, true) + "answer OK\n");
     },
     "CurrentVersion\\Uninstall\\Talvera", 6},
    {"associations",
     [](Maquina &m) {
         // An installation without associations, whose uninstall entry the new run finds as it would write it.
         InstallaLocal(m,
                       "[DialegTipusInstalacio] click 701\n[DialegOpcionsInstalacio] uncheck 712\n"
                       "[DialegOpcionsInstalacio] click 1\n",
                       "[DialegDirectoriAccessosDirectes] click 1\nanswer YES\n");
         fs::create_directories(m.Registre("HKEY_LOCAL_MACHINE.reg.tmp"));
     },
     [](Maquina &m) {
         return m.Executa(kMediMostra + "/inst_qx10.exe", {}, GuioLocal(kEstandard, false) + "answer OK\n");
     },
     "HKEY_CLASSES_ROOT\\.", 0},
    {"language_parameter_file",
     [](Maquina &m) {
         InstallaLocal(m, kEstandard, "");
         // The user kept an English parameter file of their own, too large for the disk to copy.
         tvtest::WriteFile(m.C("Talvera/Talvera.pus"), tvtest::ReadFile(m.C("Talvera/Talvera.pus")) +
                                                           std::string(700 << 10, ';'));
     },
     [](Maquina &m) { return ReinstallaDesDelPrograma(m, kLimitTaula, "[DialegSobreEscriure] click 7\n"); },
     "Talvera\\Talvera.par", 0},
    {"reference_table_backups",
     [](Maquina &m) {
         // An earlier update's backup of a reference table; the machine's hive can no longer be written.
         InstallaLocal(m, kEstandard, "");
         tvtest::WriteFile(m.C("Talvera/m_Geodes.dbK"), "an earlier update's backup");
         fs::create_directories(m.Registre("HKEY_LOCAL_MACHINE.reg.tmp"));
     },
     [](Maquina &m) {
         return m.Executa(kMediMostra + "/inst_qx10.exe", {}, GuioLocal(kEstandard, false) + "answer OK\n");
     },
     "HKEY_CLASSES_ROOT\\.", 0},
};

void PrintTo(const CasFallida &c, std::ostream *os) { *os << c.nom; }

class InstalacioFallida : public ::testing::TestWithParam<CasFallida> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(kMediMostra + "/inst_qx10.exe")) << "the sample medium is not built";
    }
};

TEST_P(InstalacioFallida, EndsWithOneBoxAFailureStatusAndThePrefixAsBefore)
{
    const CasFallida &c = GetParam();
    Maquina m(std::string("fallida_") + c.nom);
    c.prepara(m);
    if (HasFatalFailure()) return;
    const auto abans = m.Estat();
    Resultat r = c.executa(m);

    EXPECT_EQ(r.estat, 1) << r.sortida;
    EXPECT_EQ(r.sortida.find("successful"), std::string::npos) << r.sortida;
    EXPECT_EQ(r.sortida.find("Unfinished"), std::string::npos) << r.sortida;
    EXPECT_EQ(r.sortida.find("ERROR '"), std::string::npos) << r.sortida;
    // One box names what could not be written, with a cause; the only other boxes are the questions the
    // run asked before (the folders it was to make).
    size_t at = r.sortida.find(" could not be installed.");
    ASSERT_NE(at, std::string::npos) << r.sortida;
    EXPECT_EQ(r.sortida.find(" could not be installed.", at + 1), std::string::npos) << r.sortida;
    const std::string caixa = r.sortida.substr(r.sortida.rfind('\n', at) + 1);
    EXPECT_NE(caixa.substr(0, at).find(c.nomenat), std::string::npos) << caixa;
    EXPECT_GT(caixa.find(" -> "), caixa.find('\n')) << "the cause follows the name: " << caixa;
    size_t caixes = 0;
    for (size_t p = 0; (p = r.sortida.find(" -> ", p)) != std::string::npos; p++) caixes++;
    EXPECT_EQ(caixes, size_t(c.preguntes) + 1) << r.sortida;

    const auto despres = m.Estat();
    for (const auto &[cami, contingut] : despres) {
        auto it = abans.find(cami);
        EXPECT_TRUE(it != abans.end() && it->second == contingut)
            << cami << (it == abans.end() ? " was made" : " changed");
    }
    for (const auto &[cami, contingut] : abans) EXPECT_TRUE(despres.count(cami)) << cami << " is gone";
}

INSTANTIATE_TEST_SUITE_P(Passos, InstalacioFallida, ::testing::ValuesIn(kCasosFallida),
                         [](const ::testing::TestParamInfo<CasFallida> &i) { return std::string(i.param.nom); });

// Before anything is installed, the installer writes its own package, message tables and splash picture to
// the temporary folder; a disk too full for them ends the run with one box naming the file and the cause,
// in the system's words (the tables are not there to word it), and leaves nothing behind.
TEST(InstalacioFallidaEnPreparar, ADiskTooFullForTheInstallersOwnFilesEndsWithOneBox)
{
    ASSERT_TRUE(fs::exists(kMediMostra + "/inst_qx10.exe")) << "the sample medium is not built";
    const struct {
        rlim_t limit;
        const char *nomenat; // the file named: the package, or its largest member
    } kLimits[] = {{64 << 10, ".QXZ"}, {300 << 10, "portada.bmp"}};
    for (const auto &c : kLimits) {
        SCOPED_TRACE(c.nomenat);
        Maquina m(std::string("fallida_preparacio_") + std::to_string(c.limit));
        const auto abans = m.Estat();
        Resultat r = m.Executa(kMediMostra + "/inst_qx10.exe", {}, "answer OK\n", c.limit);
        EXPECT_EQ(r.estat, 1) << r.sortida;
        EXPECT_EQ(r.sortida.find("ERROR '"), std::string::npos) << r.sortida;
        size_t caixes = 0;
        for (size_t p = 0; (p = r.sortida.find(" -> ", p)) != std::string::npos; p++) caixes++;
        EXPECT_EQ(caixes, 1u) << r.sortida;
        EXPECT_NE(r.sortida.find(c.nomenat), std::string::npos) << r.sortida;
        EXPECT_NE(r.sortida.find("There is not enough space on the disk."), std::string::npos) << r.sortida;
        EXPECT_EQ(m.Estat(), abans);
        EXPECT_TRUE(fs::is_empty(m.Temporal())) << "the installer's files are left in the temporary folder";
    }
}

} // namespace desfa_posterior
