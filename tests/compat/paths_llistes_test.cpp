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
