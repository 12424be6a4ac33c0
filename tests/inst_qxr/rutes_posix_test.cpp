// The installer's roads on a full disk: whole runs of the installer program on the sample medium, each in a
// prefix of the Linux layer of its own, under a file-size limit (setrlimit) that plays the full disk, read
// by their wait status. The roads that need no such limit run on both systems (rutes_proces_test.cpp,
// rutes_fallides_proces_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <signal.h>
#include <map>
#include <set>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <cstring>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <thread>
#include <vector>

#include <windows.h>

#include "compat/paths.h"
#include "file_size_limit.h"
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
    // The system's temporary folder of the world's programs.
    const std::string &Temporal() const { return temporal_; }
    std::string C(const std::string &relatiu) const { return prefix_ + "/drive_c/" + relatiu; }

    // Runs a program of the world (a Linux path) with its arguments, answered by the script.
    Execucio Executa(const std::string &programa, const std::vector<std::string> &arguments,
                     const std::string &guio, rlim_t limit_fitxers = RLIM_INFINITY, bool senyal_ignorat = true)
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
        int engegat;
        {
            // A file-size limit plays a full disk: the child inherits it, and ignores the signal so that its
            // writes fail as they would on a full disk.
            tvtest::FileSizeLimit limit(limit_fitxers);
            // A shell's "ulimit -f" leaves the signal to its default, which ends the program: the program must
            // then ignore it itself.
            if (!senyal_ignorat) std::signal(SIGXFSZ, SIG_DFL);
            engegat = posix_spawn(&pid, programa.c_str(), &accions, nullptr, argv.data(), env.data());
        }
        if (engegat == 0) {
            int estat = 0;
            waitpid(pid, &estat, 0);
            r.estat = WIFEXITED(estat) ? WEXITSTATUS(estat) : 128 + WTERMSIG(estat);
        }
        posix_spawn_file_actions_destroy(&accions);
        r.sortida = tvtest::ReadFile(fitxer_sortida);
        return r;
    }

    // The installer of the sample medium at a terminal, as a person starts it: the console driver shows its
    // windows on a pseudo-terminal whose other side the test reads and types into. -1 when it did not start.
    pid_t InstaladorAlTerminal(int *terminal, const std::string &programa_triat = "",
                               const std::vector<std::string> &arguments = {})
    {
        std::vector<std::string> entorn;
        for (char **e = environ; *e; e++) {
            std::string v = *e;
            if (v.rfind("TALVERA_PREFIX=", 0) == 0 || v.rfind("TALVERA_UI=", 0) == 0 || v.rfind("TMPDIR=", 0) == 0)
                continue;
            entorn.push_back(v);
        }
        entorn.push_back("TALVERA_PREFIX=" + prefix_);
        entorn.push_back("TALVERA_UI=console");
        entorn.push_back("TMPDIR=" + temporal_);
        std::vector<char *> env;
        for (auto &v : entorn) env.push_back(v.data());
        env.push_back(nullptr);
        std::string programa = programa_triat.empty() ? kMedi + "/inst_qx10.exe" : programa_triat;
        std::vector<std::string> args = {programa};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = forkpty(terminal, nullptr, nullptr, nullptr);
        if (pid == 0) {
            execve(argv[0], argv.data(), env.data());
            _exit(127);
        }
        return pid;
    }

    Execucio Instalador(const std::vector<std::string> &arguments, const std::string &guio,
                        const std::string &medi = kMedi, rlim_t limit_fitxers = RLIM_INFINITY,
                        bool senyal_ignorat = true)
    {
        return Executa(medi + "/inst_qx10.exe", arguments, guio, limit_fitxers, senyal_ignorat);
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

private:
    std::string carpeta_, prefix_, temporal_;
    int n_ = 0;
};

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

// The six "create the folder?" questions of a fresh local installation.
const char kSisCarpetes[] = "answer YES\nanswer YES\nanswer YES\nanswer YES\nanswer YES\nanswer YES\n";

class Rutes : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(kMedi + "/inst_qx10.exe")) << "the sample medium is not built"; }
};

// A local installation with the default maps folder, in one language (the radio of the language dialog,
// or none to keep the one it proposes), with the six "create the folder?" questions when the folders are new.
std::string GuioIdioma(const std::string &medi, int radio, bool carpetes_noves)
{
    std::string g = radio ? "[DialegIdiomaInstalacio] click " + std::to_string(radio) + "\n" : "";
    g += "[DialegIdiomaInstalacio] enter\n[DialegTipusInstalacio] click 700\n"
         "[DialegDirectoriInstalacioQX3] type 601 " + Finestra(medi) + "\n[DialegDirectoriInstalacioQX3] enter\n"
         "[DialegTancaAplicacions] click 1\n";
    // A first installation asks for the user's organisation next.
    if (carpetes_noves) g += std::string("[DLG_DADES_ORGANISME] escape\n") + kSisCarpetes;
    return g;
}

// A medium whose installation fails on a full disk (a file-size limit smaller than the installer's own
// copy). The damaged media run on both systems (RutesProcesMediFallit).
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

// The same full disk played by a shell's "ulimit -f", whose SIGXFSZ would end the program in the middle of a
// write: the run ends as on a full disk, with one box, a failure status and nothing of it left.
TEST_P(RutaFallida, UnderAShellsFileSizeLimitEndsAsOnAFullDisk)
{
    Mon m(std::string("fallida_ulimit_") + GetParam().nom);
    std::string medi = Medi(), guio = GuioIdioma(medi, 103, true);
    Execucio r = m.Instalador({}, guio + "answer OK\n", medi, GetParam().limit, false);
    ComprovaFallada(r, guio);
    EXPECT_EQ(m.NoDeLaCapa(), std::vector<std::string>{});
    std::vector<std::string> temporals;
    for (auto &e : fs::recursive_directory_iterator(m.Temporal())) temporals.push_back(e.path().string());
    EXPECT_EQ(temporals, std::vector<std::string>{}) << "the temporary folder keeps nothing of the run";
}

// Reads from the terminal until the text appears after `des_de` or the program closes its terminal (it ended);
// everything read is kept. No clock: a program that waits for ever is ended by the test's own time-out.
bool EsperaTerminal(int fd, std::string *pantalla, const std::string &text, size_t des_de = 0)
{
    while (pantalla->find(text, des_de) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return pantalla->find(text, des_de) != std::string::npos;
        pantalla->append(buffer, size_t(n));
    }
    return true;
}

void Tecleja(int fd, const std::string &linia)
{
    std::string l = linia + "\n";
    ASSERT_EQ(write(fd, l.data(), l.size()), ssize_t(l.size()));
}

// The status of an ended child.
int EstatFill(pid_t pid)
{
    int estat = 0;
    waitpid(pid, &estat, 0);
    return WIFEXITED(estat) ? WEXITSTATUS(estat) : 128 + WTERMSIG(estat);
}

// At a terminal the keys the screens offer do what they say: Escape on the language screen leaves the run
// as a cancel does, and once the server place disables "Full" the footer no longer offers it for Enter.
TEST_F(Rutes, AtATerminalTheOfferedKeysDoWhatTheySay)
{
    Mon m("terminal");
    int fd = -1;
    pid_t pid = m.InstaladorAlTerminal(&fd);
    ASSERT_GE(pid, 0);
    std::string pantalla;
    ASSERT_TRUE(EsperaTerminal(fd, &pantalla, "[DialegIdiomaInstalacio]")) << pantalla;
    ASSERT_TRUE(EsperaTerminal(fd, &pantalla, "? helps.")) << pantalla;
    EXPECT_NE(pantalla.find("esc: cancel."), std::string::npos) << pantalla;
    size_t des_de = pantalla.size();
    Tecleja(fd, "esc");
    ASSERT_TRUE(EsperaTerminal(fd, &pantalla, "Choice (Enter = *): ", des_de)) << pantalla.substr(des_de);
    EXPECT_NE(pantalla.find("Unfinished installation.", des_de), std::string::npos) << pantalla.substr(des_de);
    EXPECT_EQ(pantalla.find("[DialegTipusInstalacio]", des_de), std::string::npos) << pantalla.substr(des_de);
    Tecleja(fd, "");
    EsperaTerminal(fd, &pantalla, "\x04never", des_de); // reads to the end of the output
    EXPECT_EQ(EstatFill(pid), 0) << pantalla.substr(des_de);
    close(fd);

    pid = m.InstaladorAlTerminal(&fd);
    ASSERT_GE(pid, 0);
    pantalla.clear();
    ASSERT_TRUE(EsperaTerminal(fd, &pantalla, "? helps.")) << pantalla;
    Tecleja(fd, "103");
    ASSERT_TRUE(EsperaTerminal(fd, &pantalla, "> ", pantalla.find("? helps.") + 8)) << pantalla;
    Tecleja(fd, "");
    ASSERT_TRUE(EsperaTerminal(fd, &pantalla, "[DialegTipusInstalacio]")) << pantalla;
    des_de = pantalla.find("[DialegTipusInstalacio]");
    ASSERT_TRUE(EsperaTerminal(fd, &pantalla, "? helps.", des_de)) << pantalla.substr(des_de);
    EXPECT_NE(pantalla.find("Enter: 702 Full.", des_de), std::string::npos) << pantalla.substr(des_de);
    des_de = pantalla.size();
    Tecleja(fd, "718");
    ASSERT_TRUE(EsperaTerminal(fd, &pantalla, "? helps.", des_de)) << pantalla.substr(des_de);
    const std::string servidor = pantalla.substr(des_de);
    EXPECT_NE(servidor.find("(o) 718"), std::string::npos) << servidor;
    const size_t full = servidor.find("[702");
    ASSERT_NE(full, std::string::npos) << servidor;
    EXPECT_NE(servidor.substr(full, servidor.find('\n', full) - full).find("(disabled)"), std::string::npos) << servidor;
    EXPECT_EQ(servidor.find("Enter: 702"), std::string::npos) << servidor;
    des_de = pantalla.size();
    Tecleja(fd, "esc");
    ASSERT_TRUE(EsperaTerminal(fd, &pantalla, "Choice (Enter = *): ", des_de)) << pantalla.substr(des_de);
    Tecleja(fd, "");
    EsperaTerminal(fd, &pantalla, "\x04never", des_de);
    EXPECT_EQ(EstatFill(pid), 0) << pantalla.substr(des_de);
    close(fd);
    EXPECT_EQ(m.NoDeLaCapa(), std::vector<std::string>{});
}

// A run killed while it unpacks over an earlier installation leaves half of it (the installer's copy, the
// programs and tables it replaced, the parameter file set aside, the manifest): the next run says so and puts
// the installation back as it was, whatever its user then chooses (here, to cancel at once).
TEST_F(Rutes, ARunKilledWhileUnpackingIsUndoneByTheNextRun)
{
    Mon m("interrompuda");
    Execucio r = m.Instalador({}, GuioIdioma(kMedi, 103, true) + "answer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
    // The earlier installation's programs and table of countries are older than the medium's (replaced without
    // a question); its table of rivers was changed by the user since (the run asks about it, and waits).
    utimbuf antic{978307200, 978307200}, nou{1893456000, 1893456000}; // 2001, 2030
    for (auto &e : fs::directory_iterator(m.C("Talvera")))
        if (e.path().extension() == ".exe") utime(e.path().c_str(), &antic);
    tvtest::WriteFile(m.C("Talvera/Taules/paisos.dbf"), "an older table of countries");
    utime(m.C("Talvera/Taules/paisos.dbf").c_str(), &antic);
    tvtest::WriteFile(m.C("Talvera/Taules/rius.dbf"), "the user's rivers");
    utime(m.C("Talvera/Taules/rius.dbf").c_str(), &nou);
    const auto abans = m.Contingut();

    int fd = -1;
    pid_t pid = m.InstaladorAlTerminal(&fd);
    ASSERT_GE(pid, 0);
    std::string pantalla;
    size_t des_de = 0;
    // Each screen, then what the person types there.
    const std::pair<const char *, std::string> kPantalles[] = {
        {"[DialegIdiomaInstalacio]", ""},
        {"[DialegTipusInstalacio]", "700"},
        {"[DialegDirectoriInstalacioQX3]", "601=" + Finestra(kMedi)},
        {"? helps.", ""},
        {"[DialegTancaAplicacions]", ""}};
    for (const auto &[marca, tecles] : kPantalles) {
        ASSERT_TRUE(EsperaTerminal(fd, &pantalla, marca, des_de)) << pantalla.substr(des_de);
        size_t on = pantalla.find(marca, des_de);
        ASSERT_TRUE(EsperaTerminal(fd, &pantalla, "? helps.", on)) << pantalla.substr(des_de);
        des_de = pantalla.find("? helps.", on) + 8;
        Tecleja(fd, tecles);
    }
    // The unpacking waits for the answer about the user's table: the run is killed there.
    ASSERT_TRUE(EsperaTerminal(fd, &pantalla, "[DialegSobreEscriure]", des_de)) << pantalla.substr(des_de);
    kill(pid, SIGKILL);
    EXPECT_EQ(EstatFill(pid), 128 + SIGKILL);
    close(fd);
    ASSERT_NE(m.Contingut(), abans) << "the killed run changed nothing";

    r = m.Instalador({}, "[DialegIdiomaInstalacio] enter\n[DialegTipusInstalacio] escape\nanswer OK\nanswer OK\n");
    EXPECT_EQ(r.estat, 0) << r.sortida;
    EXPECT_NE(r.sortida.find("was interrupted"), std::string::npos) << r.sortida;
    EXPECT_NE(r.sortida.find("Unfinished installation."), std::string::npos) << r.sortida;
    const auto despres = m.Contingut();
    for (auto &[cami, contingut] : despres) {
        auto it = abans.find(cami);
        EXPECT_TRUE(it != abans.end() && it->second == contingut) << cami << (it == abans.end() ? " was made" : " changed");
    }
    for (auto &[cami, contingut] : abans) EXPECT_TRUE(despres.count(cami)) << cami << " is gone";
}

// A screen of the installer at the terminal and what the person types there; `sempre` answers it each time
// it shows, else once.
struct Resposta {
    std::string marca, tecles;
    bool sempre = false;
};

// Reads what the terminal has next (waiting for it); false once the program closed it.
bool LlegeixTerminal(int fd, std::string *pantalla)
{
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        pantalla->append(buffer, size_t(n));
        return true;
    }
}

// Answers the installer's screens at the terminal, each by the first answer whose mark it shows, until a
// screen shows `fi` (1; it is left waiting there) or the program ends (0); -1 for a screen without an answer
// (the program waits there).
int ResponFins(int fd, std::string *pantalla, size_t *des_de, std::vector<Resposta> respostes, const std::string &fi)
{
    for (;;) {
        // The next prompt: a window's ("? helps." then "> ") or a box's.
        size_t finestra, caixa;
        for (;;) {
            finestra = pantalla->find("? helps.", *des_de);
            if (finestra != std::string::npos) finestra = pantalla->find("> ", finestra);
            caixa = pantalla->find("Choice (Enter = *): ", *des_de);
            if (finestra != std::string::npos || caixa != std::string::npos) break;
            if (!LlegeixTerminal(fd, pantalla)) return 0;
        }
        const std::string kCaixa = "Choice (Enter = *): ";
        const size_t fi_pantalla = finestra < caixa ? finestra + 2 : caixa + kCaixa.size();
        const std::string text = pantalla->substr(*des_de, fi_pantalla - *des_de);
        if (text.find(fi) != std::string::npos) return 1;
        auto r = std::find_if(respostes.begin(), respostes.end(),
                              [&](const Resposta &x) { return text.find(x.marca) != std::string::npos; });
        if (r == respostes.end()) {
            ADD_FAILURE() << "no answer for the screen:\n" << text;
            return -1;
        }
        *des_de = fi_pantalla;
        Tecleja(fd, r->tecles);
        if (!r->sempre) respostes.erase(r);
    }
}

// A complete installation at the terminal in a new world, answered up to its shortcuts' folder: by then its
// uninstall entry and its associations (the registry, WIN.INI) are written.
std::vector<Resposta> FinsAlsAccessos()
{
    return {{"[DialegIdiomaInstalacio]", "103"}, {"[DialegIdiomaInstalacio]", ""},
            {"[DialegTipusInstalacio]", "702"},  {"[DialegDirectoriInstalacioQX3]", "601=" + Finestra(kMedi)},
            {"[DialegDirectoriInstalacioQX3]", ""}, {"Do you want to create it?", "yes", true},
            {"[DialegTancaAplicacions]", ""},    {"[DLG_DADES_ORGANISME]", "esc"},
            {"[DialegEnllacExtensions]", "", true}};
}

// The world's hives and WIN.INI hold what the run registered.
bool HiHaRegistre(const Mon &m)
{
    const std::string maquina = tvtest::ReadFile(m.Prefix() + "/registry/HKEY_LOCAL_MACHINE.reg");
    return maquina.find("Uninstall\\Talvera]") != std::string::npos && maquina.find("Classes\\.qxm]") != std::string::npos;
}

// A run killed in its registration steps (its uninstall entry, associations and WIN.INI lines written, its
// shortcuts not yet made): the next run says so and puts all of it back, the registry and WIN.INI too.
TEST_F(Rutes, ARunKilledInItsRegistrationStepsIsUndoneByTheNextRun)
{
    Mon m("interrompuda_registre");
    int fd = -1;
    pid_t pid = m.InstaladorAlTerminal(&fd);
    ASSERT_GE(pid, 0);
    std::string pantalla;
    size_t des_de = 0;
    const bool arribat = ResponFins(fd, &pantalla, &des_de, FinsAlsAccessos(), "[DialegDirectoriAccessosDirectes]") == 1;
    kill(pid, SIGKILL);
    EXPECT_EQ(EstatFill(pid), 128 + SIGKILL);
    close(fd);
    ASSERT_TRUE(arribat) << pantalla.substr(des_de);
    ASSERT_TRUE(HiHaRegistre(m)) << "the killed run registered nothing";

    Execucio r = m.Instalador({}, "[DialegIdiomaInstalacio] enter\n[DialegTipusInstalacio] escape\nanswer OK\nanswer OK\n");
    EXPECT_EQ(r.estat, 0) << r.sortida;
    EXPECT_NE(r.sortida.find("was interrupted"), std::string::npos) << r.sortida;
    // Nothing of the run is left: no uninstall entry, no association, no backup of one, no WIN.INI.
    EXPECT_EQ(m.NoDeLaCapa(), std::vector<std::string>{});
}

// Whether a process waits for a lock (as /proc/locks shows a waiter: "->").
bool EsperaPany(pid_t pid)
{
    std::ifstream locks("/proc/locks");
    const std::string sufix = " " + std::to_string(long(pid)) + " ";
    for (std::string linia; std::getline(locks, linia);)
        if (linia.find("->") != std::string::npos && linia.find(sufix) != std::string::npos) return true;
    return false;
}

// A run killed in WIN.INI's step: the profile lock held by the test stops it at its first write there (its
// journal already says what that write changes); the kill leaves WIN.INI as that write makes it and the
// temporary file of the write after. The next run puts it all back: no WIN.INI, where there was none, and no
// temporary file.
TEST_F(Rutes, ARunKilledInWinIniIsUndoneByTheNextRun)
{
    Mon m("interrompuda_win_ini");
    fs::create_directories(m.Prefix() + "/registry");
    int pany = open((m.Prefix() + "/registry/.profile.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(pany, 0);
    int fd = -1;
    pid_t pid = m.InstaladorAlTerminal(&fd);
    ASSERT_GE(pid, 0);
    std::string pantalla;
    size_t des_de = 0;
    std::vector<Resposta> respostes = FinsAlsAccessos();
    respostes.pop_back(); // the associations' dialog is where the lock is taken
    const bool arribat = ResponFins(fd, &pantalla, &des_de, respostes, "[DialegEnllacExtensions]") == 1;
    ASSERT_EQ(flock(pany, LOCK_EX), 0);
    // The associations' dialogs answered on the side, while this thread waits for the run to wait for the
    // lock (no clock: the test's own time-out ends a run that never does).
    std::string pantalla_associacions;
    size_t des_de_associacions = 0;
    Tecleja(fd, "");
    std::thread respon([&] {
        ResponFins(fd, &pantalla_associacions, &des_de_associacions, {{"[DialegEnllacExtensions]", "", true}},
                   "\x04never");
    });
    bool espera = false;
    while (arribat && !(espera = EsperaPany(pid))) {
        int estat = 0;
        if (waitpid(pid, &estat, WNOHANG) == pid) break;
        sched_yield();
    }
    kill(pid, SIGKILL);
    EstatFill(pid);
    respon.join();
    close(fd);
    EXPECT_TRUE(espera) << pantalla_associacions;
    flock(pany, LOCK_UN);
    close(pany);
    ASSERT_TRUE(arribat) << pantalla.substr(des_de);
    // The extension the run was writing, from its journal's last entry of WIN.INI.
    std::string extensio;
    std::istringstream diari(tvtest::ReadFile(m.C("Talvera/inst_qx10.jrn")));
    for (std::string linia; std::getline(diari, linia);)
        if (linia.rfind("P ", 0) == 0) {
            extensio.clear();
            const std::string hex = linia.substr(2, linia.find(',') - 2);
            for (size_t i = 0; i + 1 < hex.size(); i += 2) extensio += char(std::stoi(hex.substr(i, 2), nullptr, 16));
        }
    ASSERT_FALSE(extensio.empty()) << "the journal names no entry of WIN.INI";
    const std::string windows = m.C("Windows");
    ASSERT_FALSE(fs::exists(windows + "/win.ini"));
    const std::string linies = "[Extensions]\r\n" + extensio + "=c:\\Talvera\\QX64.exe ^." + extensio + "\r\n";
    tvtest::WriteFile(windows + "/win.ini", linies);
    tvtest::WriteFile(windows + "/.win.ini." + std::to_string(long(pid)) + ".k3Xq9Z", linies + "qxm=c:\\Talvera\\QX64.exe ^.qxm\r\n");

    Execucio r = m.Instalador({}, "[DialegIdiomaInstalacio] enter\n[DialegTipusInstalacio] escape\nanswer OK\nanswer OK\n");
    EXPECT_EQ(r.estat, 0) << r.sortida;
    EXPECT_NE(r.sortida.find("was interrupted"), std::string::npos) << r.sortida;
    EXPECT_EQ(m.NoDeLaCapa(), std::vector<std::string>{});
}

// An uninstall killed on its way (its registration undone, at the program group's question) leaves the
// installed copy of the installer in the product's folder: the next uninstall, started as before, finishes
// it, and nothing of the installation is left.
TEST_F(Rutes, AnUninstallKilledOnItsWayIsFinishedByTheNextOne)
{
    Mon m("desinstalacio_interrompuda");
    Execucio r = m.Instalador({}, GuioIdioma(kMedi, 103, true) + "answer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
    const std::string copia = m.C("Talvera/inst_qx10.exe");
    int fd = -1;
    pid_t pid = m.InstaladorAlTerminal(&fd, copia, {"/UNINSTALL", "/IDIOMA=ENG"});
    ASSERT_GE(pid, 0);
    std::string pantalla;
    size_t des_de = 0;
    const bool arribat = ResponFins(fd, &pantalla, &des_de,
                                    {{"[DialegDirectoriNomesPrograma]", ""}, {"will be deleted", ""}},
                                    "[DialegDirectoriAccessosDirectes]") == 1;
    kill(pid, SIGKILL);
    EXPECT_EQ(EstatFill(pid), 128 + SIGKILL);
    close(fd);
    ASSERT_TRUE(arribat) << pantalla.substr(des_de);
    ASSERT_TRUE(fs::exists(copia)) << "the killed uninstall took the installer away";

    r = m.Executa(copia, {"/UNINSTALL", "/IDIOMA=ENG"},
                  "[DialegDirectoriNomesPrograma] enter\nanswer OK\n[DialegDirectoriAccessosDirectes] click 1\nanswer OK\n");
    EXPECT_EQ(r.estat, 0) << r.sortida;
    EXPECT_EQ(m.NoDeLaCapa(), std::vector<std::string>{});
}

// The prefix as its files and its registry hold it: a hive as its keys with the set of their values (the
// order of keys and values in the file, and keys without values, left out), every other file with its bytes;
// the layer's folders of the user left out.
std::map<std::string, std::string> EstatRegistreIFitxers(const Mon &m)
{
    std::map<std::string, std::string> a;
    for (auto &[cami, contingut] : m.Contingut()) {
        // The user's special folders, which the platform layer makes the first time a program asks.
        if (contingut == "dir" && cami.rfind("drive_c/Users/", 0) == 0) continue;
        if (cami.rfind("registry/", 0) != 0 || cami.size() < 4 || cami.substr(cami.size() - 4) != ".reg") {
            a[cami] = contingut;
            continue;
        }
        std::istringstream in(contingut.substr(contingut.find(':') + 1));
        std::map<std::string, std::set<std::string>> claus;
        std::string clau;
        for (std::string linia; std::getline(in, linia);) {
            if (linia.empty() || linia[0] == ';') continue;
            if (linia[0] == '[') clau = linia;
            else claus[clau].insert(linia);
        }
        for (auto &[k, valors] : claus)
            for (const std::string &v : valors) a[cami + " " + k] += v + "\n";
    }
    return a;
}

// The same over an earlier installation with its associations: the values the run replaced (the uninstall
// entry, the associations, WIN.INI's lines) come back as they were.
TEST_F(Rutes, ARunKilledInItsRegistrationStepsOverAnInstallationIsUndoneByTheNextRun)
{
    Mon m("interrompuda_registre_sobre");
    Execucio r = m.Instalador({}, GuioIdioma(kMedi, 103, true) + "answer OK\n");
    ASSERT_EQ(r.estat, 0) << r.sortida;
    ASSERT_TRUE(HiHaRegistre(m));
    // The earlier installation's entry and WIN.INI line differ from what the run writes over them.
    const std::string hive = m.Prefix() + "/registry/HKEY_LOCAL_MACHINE.reg", win_ini = m.C("Windows/win.ini");
    std::string text = tvtest::ReadFile(hive), ini = tvtest::ReadFile(win_ini);
    const size_t versio = text.find("\"DisplayVersion\"=\"10\"");
    const size_t qxm = ini.find("\nqxm=");
    ASSERT_NE(versio, std::string::npos) << text;
    ASSERT_NE(qxm, std::string::npos) << ini;
    text.replace(versio, 21, "\"DisplayVersion\"=\"9\"");
    ini.insert(qxm + 5, "c:\\Older\\QX.exe ^.qxm ; ");
    tvtest::WriteFile(hive, text);
    tvtest::WriteFile(win_ini, ini);
    const auto abans = EstatRegistreIFitxers(m);

    int fd = -1;
    pid_t pid = m.InstaladorAlTerminal(&fd);
    ASSERT_GE(pid, 0);
    std::string pantalla;
    size_t des_de = 0;
    std::vector<Resposta> respostes = FinsAlsAccessos();
    respostes.push_back({"[DialegSobreEscriure]", "", true});
    const bool arribat = ResponFins(fd, &pantalla, &des_de, respostes, "[DialegDirectoriAccessosDirectes]") == 1;
    kill(pid, SIGKILL);
    EXPECT_EQ(EstatFill(pid), 128 + SIGKILL);
    close(fd);
    ASSERT_TRUE(arribat) << pantalla.substr(des_de);

    r = m.Instalador({}, "[DialegIdiomaInstalacio] enter\n[DialegTipusInstalacio] escape\nanswer OK\nanswer OK\n");
    EXPECT_EQ(r.estat, 0) << r.sortida;
    EXPECT_NE(r.sortida.find("was interrupted"), std::string::npos) << r.sortida;
    const auto despres = EstatRegistreIFitxers(m);
    for (auto &[cami, contingut] : despres) {
        auto it = abans.find(cami);
        EXPECT_TRUE(it != abans.end() && it->second == contingut) << cami << (it == abans.end() ? " was made" : " changed");
    }
    for (auto &[cami, contingut] : abans) EXPECT_TRUE(despres.count(cami)) << cami << " is gone";
}

// A tmpfs of its own mounted on a folder while it lives (we run as root); `error` says why not.
class Tmpfs {
public:
    Tmpfs(const std::string &carpeta, const char *mida) : carpeta_(carpeta)
    {
        fs::create_directories(carpeta);
        const std::string opcions = std::string("size=") + mida + ",mode=0755";
        if (mount("tmpfs", carpeta.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opcions.c_str()) == 0) muntat_ = true;
        else error = strerror(errno);
    }
    ~Tmpfs()
    {
        if (muntat_) umount2(carpeta_.c_str(), MNT_DETACH);
    }
    Tmpfs(const Tmpfs &) = delete;
    Tmpfs &operator=(const Tmpfs &) = delete;
    bool Muntat() const { return muntat_; }
    std::string error;

private:
    std::string carpeta_;
    bool muntat_ = false;
};

// Fills the file system of a folder to its last block; the filler's path.
std::string OmpleDisc(const std::string &carpeta)
{
    const std::string ple = carpeta + "/ple";
    int f = open(ple.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::string bloc(1 << 20, 'p');
    for (size_t mida = bloc.size(); f >= 0 && mida >= 512;) {
        if (write(f, bloc.data(), mida) != ssize_t(mida)) mida /= 2;
    }
    if (f >= 0) close(f);
    return ple;
}

// A disk that is really full when the shortcuts are made (a file system of its own, filled to its last block
// then, not a per-file limit): the run ends with one box and status 1, and its registration goes back too,
// though the disk has no room for the hives and WIN.INI to be written again.
TEST_F(Rutes, ARunOnAReallyFullDiskPutsItsRegistrationBack)
{
    Mon m("disc_ple");
    Tmpfs tmpfs(m.Prefix(), "64m");
    if (!tmpfs.Muntat()) FAIL() << "a tmpfs cannot be mounted on " << m.Prefix() << " (" << tmpfs.error
                                 << "): the test of a really full disk needs one";
    fs::create_directories(m.Prefix() + "/drive_c");
    int fd = -1;
    pid_t pid = m.InstaladorAlTerminal(&fd);
    ASSERT_GE(pid, 0);
    std::string pantalla;
    size_t des_de = 0;
    const bool arribat = ResponFins(fd, &pantalla, &des_de, FinsAlsAccessos(), "[DialegDirectoriAccessosDirectes]") == 1;
    const bool registrat = arribat && HiHaRegistre(m);
    if (!registrat) {
        kill(pid, SIGKILL);
        EstatFill(pid);
        close(fd);
    }
    ASSERT_TRUE(arribat) << pantalla.substr(des_de);
    ASSERT_TRUE(registrat) << "the run registered nothing";
    const std::string ple = OmpleDisc(m.Prefix());
    // The shortcuts' folder accepted, its group made: their files find the disk full.
    const size_t abans = des_de;
    // Any other box is answered too (and counted below): the run must end.
    if (ResponFins(fd, &pantalla, &des_de,
                   {{"[DialegDirectoriAccessosDirectes]", "1"}, {"Do you want to create it?", "yes", true},
                    {"Choice (Enter = *): ", "", true}},
                   "\x04never") < 0)
        kill(pid, SIGKILL);
    EsperaTerminal(fd, &pantalla, "\x04never", des_de);
    EXPECT_EQ(EstatFill(pid), 1) << pantalla.substr(abans);
    close(fd);
    const std::string sortida = pantalla.substr(abans);
    size_t caixes = 0;
    for (size_t p = 0; (p = sortida.find("Choice (Enter = *): ", p)) != std::string::npos; p++) caixes++;
    size_t fallada = sortida.find("could not be installed.");
    EXPECT_NE(fallada, std::string::npos) << sortida;
    EXPECT_EQ(sortida.find("could not all be put back"), std::string::npos) << sortida;
    // The group's question, then the failure's box alone.
    EXPECT_LE(caixes, 2u) << sortida;
    EXPECT_EQ(sortida.find("Choice (Enter = *): ", fallada), sortida.rfind("Choice (Enter = *): ")) << sortida;
    fs::remove(ple);
    // No registry entry of the run, no association backup key, no WIN.INI lines: nothing of it at all.
    EXPECT_EQ(m.NoDeLaCapa(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Medis, RutaFallida,
                         ::testing::Values(Fallada{"disc_ple", nullptr, false, 2 << 20}),
                         [](const ::testing::TestParamInfo<Fallada> &i) { return std::string(i.param.nom); });

} // namespace
