// Names found without regard to case come from a kept listing of their folder: many missing names in one
// folder list it once, and whatever changes the folder afterwards (this process, another process, a plain
// system call behind the layer's back) is seen by the next look-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include "compat/crt.h"
#include "compat/paths.h"
#include "compat/target.h"
#include "testenv.h"

namespace {

namespace fs = std::filesystem;

// Waits until the kernel's coarse clock has passed the folder's last change, the moment from which a
// listing of it can be kept (a change in the same clock tick could leave its times as they were).
void EsperaCarpetaQuieta(const std::string &carpeta)
{
    struct stat st;
    ASSERT_EQ(::stat(carpeta.c_str(), &st), 0) << carpeta;
    for (int i = 0; i < 100000; i++) {
        struct timespec ara;
        clock_gettime(CLOCK_REALTIME_COARSE, &ara);
        bool passat = st.st_ctim.tv_nsec == 0 ? ara.tv_sec > st.st_ctim.tv_sec + 2
                                               : (ara.tv_sec > st.st_ctim.tv_sec ||
                                                  (ara.tv_sec == st.st_ctim.tv_sec && ara.tv_nsec > st.st_ctim.tv_nsec));
        if (passat) return;
        usleep(1000);
    }
    FAIL() << "the clock never passed the last change of " << carpeta;
}

void CreaPosix(const std::string &cami)
{
    int fd = ::open(cami.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << cami;
    ::close(fd);
}

// Runs fes in a child process and waits for it; the child's exit status (0: all went well).
int EnUnFill(const std::function<int()> &fes)
{
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) _exit(fes());
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Runs a shell command with the folder as $1 in another program; its exit status.
int PerShell(const char *ordre, const std::string &carpeta)
{
    return EnUnFill([&] {
        execl("/bin/sh", "sh", "-c", ordre, "sh", carpeta.c_str(), (char *)nullptr);
        return 127;
    });
}

// Why a folder would be listed again after names were made in it.
const char *const kSenseVigilancia = "the folder was listed again: no inotify watch could be had on it";

} // namespace

TEST(PathsLlistes, ChangesBehindAKeptListingAreSeen)
{
    struct Cas {
        const char *nom;
        const char *cercat;                             // the Windows name looked up
        const char *abans;                              // the name it gives before the change
        std::function<void(const std::string &)> canvi; // what happens to the folder after it was listed
        const char *trobat;                             // the name the look-up gives after it
    } casos[] = {
        {"posix create", "BETA.TXT", "BETA.TXT", [](const std::string &d) { CreaPosix(d + "/Beta.txt"); }, "Beta.txt"},
        {"child process create", "BETA.TXT", "BETA.TXT",
         [](const std::string &d) {
             pid_t pid = fork();
             ASSERT_GE(pid, 0);
             if (pid == 0) {
                 int fd = ::open((d + "/bEta.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                 _exit(fd >= 0 ? 0 : 1);
             }
             int status = 0;
             ASSERT_EQ(waitpid(pid, &status, 0), pid);
             ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
         },
         "bEta.txt"},
        {"posix rename to another case", "alpha.txt", "Alpha.txt",
         [](const std::string &d) { ASSERT_EQ(::rename((d + "/Alpha.txt").c_str(), (d + "/ALPHA.txt").c_str()), 0); },
         "ALPHA.txt"},
        {"posix delete", "DELTA.TXT", "Delta.txt", [](const std::string &d) { ASSERT_EQ(::unlink((d + "/Delta.txt").c_str()), 0); },
         "DELTA.TXT"},
        {"child process delete", "delta.txt", "Delta.txt",
         [](const std::string &d) { ASSERT_EQ(EnUnFill([&] { return ::unlink((d + "/Delta.txt").c_str()) == 0 ? 0 : 1; }), 0); },
         "delta.txt"},
        {"shell rename to another case", "ALPHA.TXT", "Alpha.txt",
         [](const std::string &d) { ASSERT_EQ(PerShell("mv -- \"$1/Alpha.txt\" \"$1/aLPHA.txt\"", d), 0); }, "aLPHA.txt"},
        {"shell create", "GAMMA.TXT", "GAMMA.TXT", [](const std::string &d) { ASSERT_EQ(PerShell(": > \"$1/gAmma.txt\"", d), 0); },
         "gAmma.txt"},
        // Each name of an exchange is reported as moved away and then back: both are still there.
        {"names exchanged", "DELTA.TXT", "Delta.txt",
         [](const std::string &d) {
             ASSERT_EQ(renameat2(AT_FDCWD, (d + "/Alpha.txt").c_str(), AT_FDCWD, (d + "/Delta.txt").c_str(), RENAME_EXCHANGE), 0);
         },
         "Delta.txt"},
        {"folder replaced", "beta.txt", "beta.txt",
         [](const std::string &d) {
             fs::rename(d, d + ".old");
             fs::create_directory(d);
             CreaPosix(d + "/BeTa.txt");
             fs::remove_all(d + ".old");
         },
         "BeTa.txt"},
        {"our own create", "BETA.TXT", "BETA.TXT",
         [](const std::string &d) {
             HANDLE h = CreateFileA((tvtest::W(d) + "\\beTA.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
             ASSERT_NE(h, INVALID_HANDLE_VALUE);
             CloseHandle(h);
         },
         "beTA.txt"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        std::string d = tvtest::NewFolder(std::string("llistes_") + std::to_string(&c - casos));
        tvtest::WriteFile(d + "/Alpha.txt", "a");
        tvtest::WriteFile(d + "/Delta.txt", "d");
        EsperaCarpetaQuieta(d);
        std::string w = tvtest::W(d) + "\\";
        // Listed and kept: a second missing name lists nothing.
        EXPECT_EQ(compat::LinuxPath(w + c.cercat), d + "/" + c.abans);
        compat::NameLookups abans = compat::CountedNameLookups();
        EXPECT_EQ(compat::LinuxPath(w + "gamma.txt"), d + "/gamma.txt");
        EXPECT_EQ(compat::CountedNameLookups().listings, abans.listings);
        c.canvi(d);
        EXPECT_EQ(compat::LinuxPath(w + c.cercat), d + "/" + c.trobat);
        fs::remove_all(d);
    }
}

// Many missing names in one folder list it once, however many files it holds; the names found are those of
// the folder, whatever case is asked.
TEST(PathsLlistes, ManyMissingNamesListTheirFolderOnce)
{
    std::string d = tvtest::NewFolder("llistes_moltes");
    for (int i = 0; i < 1000; i++) CreaPosix(d + "/Full" + std::to_string(i) + ".rel");
    EsperaCarpetaQuieta(d);
    std::string w = tvtest::W(d) + "\\";
    EXPECT_EQ(compat::LinuxPath(w + "FULL7.REL"), d + "/Full7.rel");
    compat::NameLookups abans = compat::CountedNameLookups();
    for (int i = 0; i < 1000; i += 37) {
        std::string n = std::to_string(i);
        EXPECT_EQ(compat::LinuxPath(w + "full" + n + ".REL"), d + "/Full" + n + ".rel");
        EXPECT_EQ(compat::LinuxPath(w + "Absent" + n + ".rel"), d + "/Absent" + n + ".rel");
    }
    EXPECT_EQ(compat::CountedNameLookups().listings, abans.listings);
    fs::remove_all(d);
}

// The layer's own creates in the temporary folder, where packing and extraction make their working files,
// are seen by the next look-up of a name kept as missing in that folder's listing.
TEST(PathsLlistes, OwnCreatesInTheTemporaryFolderAreSeen)
{
    char temporal[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof temporal, temporal), 0u);
    const std::string w = temporal; // ends with '\'
    const std::string d = compat::LinuxPath(w.substr(0, w.size() - 1));
    ASSERT_TRUE(fs::is_directory(d)) << d;
    tvtest::WriteFile(d + "/font_llistes.txt", "f");
    struct Cas {
        const char *nom;
        const char *cercat, *creat;
        std::function<bool(const std::string &)> crea; // makes the Windows path given
    } casos[] = {
        {"fopen", "FOPEN_NOU.TMP", "fopen_nou.tmp",
         [](const std::string &p) {
             FILE *f = compat::fopen(p.c_str(), "wb");
             return f && std::fclose(f) == 0;
         }},
        {"_lcreat", "LCREAT_NOU.TMP", "lcreat_Nou.tmp",
         [](const std::string &p) {
             HFILE h = _lcreat(p.c_str(), 0);
             return h != HFILE_ERROR && _lclose(h) == 0;
         }},
        {"CreateDirectoryA", "CARPETA_NOVA", "carpeta_Nova",
         [](const std::string &p) { return CreateDirectoryA(p.c_str(), nullptr) != 0; }},
        {"CopyFileA", "COPIA_NOVA.TMP", "copia_nova.TMP",
         [w](const std::string &p) { return CopyFileA((w + "font_llistes.txt").c_str(), p.c_str(), TRUE) != 0; }},
        {"MoveFileExA", "MOGUT_NOU.TMP", "Mogut_nou.tmp",
         [w](const std::string &p) {
             std::string font = w + "per_moure.txt";
             FILE *f = compat::fopen(font.c_str(), "wb");
             return f && std::fclose(f) == 0 && MoveFileExA(font.c_str(), p.c_str(), 0) != 0;
         }},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        EsperaCarpetaQuieta(d);
        // Listed and kept: the name is missing, and a second missing name lists nothing.
        EXPECT_EQ(compat::LinuxPath(w + c.cercat), d + "/" + c.cercat);
        compat::NameLookups abans = compat::CountedNameLookups();
        EXPECT_EQ(compat::LinuxPath(w + "absent.tmp"), d + "/absent.tmp");
        EXPECT_EQ(compat::CountedNameLookups().listings, abans.listings);
        ASSERT_TRUE(c.crea(w + c.creat));
        EXPECT_EQ(compat::LinuxPath(w + c.cercat), d + "/" + c.creat);
        fs::remove_all(d + "/" + c.creat);
    }
    fs::remove(d + "/font_llistes.txt");
}

// A folder where names keep being made, by the layer and by others, is listed once: each name made is seen
// by the next look-up without listing the folder again, however recent the change (no waiting here).
TEST(PathsLlistes, NamesMadeInAListedFolderKeepItsListing)
{
    std::string d = tvtest::NewFolder("llistes_creixent");
    tvtest::WriteFile(d + "/Primer.txt", "p");
    std::string w = tvtest::W(d) + "\\";
    EXPECT_EQ(compat::LinuxPath(w + "PRIMER.TXT"), d + "/Primer.txt");
    compat::NameLookups abans = compat::CountedNameLookups();
    for (int i = 0; i < 200; i++) {
        SCOPED_TRACE(i);
        std::string n = std::to_string(i);
        EXPECT_EQ(compat::LinuxPath(w + "NOU" + n + ".TXT"), d + "/NOU" + n + ".TXT");
        HANDLE h = CreateFileA((w + "Nou" + n + ".txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        CloseHandle(h);
        CreaPosix(d + "/Altre" + n + ".TXT");
        if (i % 3 == 0) {
            ASSERT_EQ(::unlink((d + "/Altre" + n + ".TXT").c_str()), 0);
        }
        EXPECT_EQ(compat::LinuxPath(w + "nou" + n + ".TXT"), d + "/Nou" + n + ".txt");
        EXPECT_EQ(compat::LinuxPath(w + "altre" + n + ".txt"), d + "/" + (i % 3 == 0 ? "altre" + n + ".txt" : "Altre" + n + ".TXT"));
    }
    EXPECT_EQ(compat::CountedNameLookups().listings, abans.listings) << kSenseVigilancia;
    fs::remove_all(d);
}

// A name that fails to open, in a folder whose listing is kept, opens once another process makes the file,
// in the case asked or another, and fails again once the file is gone: through the run-time's open, its
// access check and a search, with the path written plainly or with a step that is resolved.
TEST(PathsLlistes, AFailedOpeningSeesTheFileAnotherProcessMakesThen)
{
    struct Cas {
        const char *nom;
        const char *pas;    // written between the folder and the name
        const char *cercat; // the Windows name asked for
        const char *fet;    // the name the other process makes
    } casos[] = {
        {"plain path, same name", "", "Sigma.cpg", "Sigma.cpg"},
        {"plain path, another case", "", "SIGMA.CPG", "sIgma.cpg"},
        {"a step resolved, same name", ".\\", "Sigma.cpg", "Sigma.cpg"},
        {"a step resolved, another case", ".\\", "sigma.CPG", "SIGMA.cpg"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        std::string d = tvtest::NewFolder(std::string("llistes_obertura_") + std::to_string(&c - casos));
        tvtest::WriteFile(d + "/Alpha.txt", "a");
        const std::string w = tvtest::W(d) + "\\" + c.pas + c.cercat;
        auto Obre = [&]() {
            FILE *f = compat::fopen(w.c_str(), "rb");
            if (f) fclose(f);
            return f != nullptr;
        };
        auto Troba = [&]() {
            WIN32_FIND_DATAA fd;
            HANDLE h = FindFirstFileA(w.c_str(), &fd);
            if (h == INVALID_HANDLE_VALUE) return std::string();
            FindClose(h);
            return std::string(fd.cFileName);
        };
        EXPECT_FALSE(Obre());
        EXPECT_NE(compat::access(w.c_str(), 0), 0);
        EXPECT_EQ(Troba(), "");
        ASSERT_EQ(PerShell((std::string("echo s > \"$1/") + c.fet + "\"").c_str(), d), 0);
        EXPECT_TRUE(Obre());
        EXPECT_EQ(compat::access(w.c_str(), 4), 0);
        EXPECT_EQ(Troba(), c.fet);
        ASSERT_EQ(PerShell((std::string("rm -- \"$1/") + c.fet + "\"").c_str(), d), 0);
        EXPECT_FALSE(Obre());
        EXPECT_NE(compat::access(w.c_str(), 0), 0);
        EXPECT_EQ(Troba(), "");
        fs::remove_all(d);
    }
}

// Linux keeps names that differ only in case apart: with one of two such names gone, the other is found.
TEST(PathsLlistes, TwoNamesOfOneKeyWhenOneGoes)
{
    std::string d = tvtest::NewFolder("llistes_dues");
    tvtest::WriteFile(d + "/Beta.txt", "1");
    tvtest::WriteFile(d + "/BETA.txt", "2");
    std::string w = tvtest::W(d) + "\\";
    std::string primer = compat::LinuxPath(w + "beta.TXT");
    ASSERT_TRUE(primer == d + "/Beta.txt" || primer == d + "/BETA.txt") << primer;
    std::string altre = primer == d + "/Beta.txt" ? d + "/BETA.txt" : d + "/Beta.txt";
    compat::NameLookups abans = compat::CountedNameLookups();
    ASSERT_EQ(::unlink(primer.c_str()), 0);
    EXPECT_EQ(compat::LinuxPath(w + "beta.TXT"), altre);
    ASSERT_EQ(::rename(altre.c_str(), (d + "/bEtA.txt").c_str()), 0);
    EXPECT_EQ(compat::LinuxPath(w + "beta.TXT"), d + "/bEtA.txt");
    ASSERT_EQ(::unlink((d + "/bEtA.txt").c_str()), 0);
    EXPECT_EQ(compat::LinuxPath(w + "beta.TXT"), d + "/beta.TXT");
    EXPECT_EQ(compat::CountedNameLookups().listings, abans.listings) << kSenseVigilancia;
    fs::remove_all(d);
}

// A listed folder whose parent is renamed, and another put in its place, is not the folder the path leads
// to any more: its listing is not used.
TEST(PathsLlistes, ARenamedAncestorIsSeen)
{
    std::string d = tvtest::NewFolder("llistes_avant");
    fs::create_directories(d + "/Pare/Fill");
    tvtest::WriteFile(d + "/Pare/Fill/Alpha.txt", "a");
    std::string w = tvtest::W(d) + "\\Pare\\Fill\\";
    EXPECT_EQ(compat::LinuxPath(w + "BETA.TXT"), d + "/Pare/Fill/BETA.TXT");
    fs::rename(d + "/Pare", d + "/Pare.vell");
    fs::create_directories(d + "/Pare/Fill");
    tvtest::WriteFile(d + "/Pare/Fill/beTa.txt", "b");
    EXPECT_EQ(compat::LinuxPath(w + "BETA.TXT"), d + "/Pare/Fill/beTa.txt");
    EXPECT_EQ(compat::LinuxPath(w + "ALPHA.TXT"), d + "/Pare/Fill/ALPHA.TXT");
    fs::remove_all(d);
}

// A child process has its parent's watches' queue: what it looks up and makes must leave the parent's
// pending changes to the parent, which then still finds them without listing the folder again.
TEST(PathsLlistes, AChildLeavesTheParentsChangesToIt)
{
    std::string d = tvtest::NewFolder("llistes_fill");
    tvtest::WriteFile(d + "/Alpha.txt", "a");
    std::string w = tvtest::W(d) + "\\";
    EXPECT_EQ(compat::LinuxPath(w + "EPSILON.TXT"), d + "/EPSILON.TXT");
    compat::NameLookups abans = compat::CountedNameLookups();
    CreaPosix(d + "/Epsilon.txt"); // pending for the parent
    int fill = EnUnFill([&] {
        if (compat::LinuxPath(w + "ZETA.TXT") != d + "/ZETA.TXT") return 1;
        if (compat::LinuxPath(w + "epsilon.TXT") != d + "/Epsilon.txt") return 2;
        HANDLE h = CreateFileA((w + "Zeta.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (h == INVALID_HANDLE_VALUE) return 3;
        CloseHandle(h);
        if (compat::LinuxPath(w + "ZETA.TXT") != d + "/Zeta.txt") return 4;
        return 0;
    });
    EXPECT_EQ(fill, 0);
    EXPECT_EQ(compat::LinuxPath(w + "EPSILON.TXT"), d + "/Epsilon.txt");
    EXPECT_EQ(compat::LinuxPath(w + "zeta.TXT"), d + "/Zeta.txt");
    EXPECT_EQ(compat::CountedNameLookups().listings, abans.listings) << kSenseVigilancia;
    fs::remove_all(d);
}
