// The installer's roads on a full disk: whole runs of the installer program on the sample medium, each in a
// prefix of the Linux layer of its own, under a file-size limit (setrlimit) that plays the full disk, read
// by their wait status. The roads that need no such limit run on both systems (rutes_proces_test.cpp,
// rutes_fallides_proces_test.cpp).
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
#include <sys/resource.h>
#include <sys/wait.h>
#include <utime.h>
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
        int engegat;
        {
            // A file-size limit plays a full disk: the child inherits it, and ignores the signal so that its
            // writes fail as they would on a full disk.
            tvtest::FileSizeLimit limit(limit_fitxers);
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

INSTANTIATE_TEST_SUITE_P(Medis, RutaFallida,
                         ::testing::Values(Fallada{"disc_ple", nullptr, false, 2 << 20}),
                         [](const ::testing::TestParamInfo<Fallada> &i) { return std::string(i.param.nom); });

} // namespace
