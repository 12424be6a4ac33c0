/*
 * Checks the compat layer that lets code written for Windows paths and calls run on a Linux file
 * system. Path tests compare the mapping with folders under tvtest::PrefixFolder(), where a drive
 * is a subfolder such as drive_c and Z: is the Linux root. File tests make a folder with
 * NewFolder, turn its name into Windows form with WindowsPath, act through that form and look at
 * the result through the Linux name. A few tests change process-wide state, namely TMPDIR,
 * TALVERA_PREFIX and the current folder, so the order of steps inside them matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <windows.h>

#include "compat/crt.h"
#include "compat/paths.h"
#include "testenv.h"

namespace fs = std::filesystem;

// Z: paths and paths that are already Linux ones come out without the prefix, and a relative path
// stays relative. A ".." cannot climb out of its drive: "C:\..\..\a" still lands in drive_c/a. The
// "\\?\" marker is dropped before the drive is read, so it is not taken for a server name.
TEST(Paths, DrivesMapUnderThePrefix)
{
    const std::string &p = tvtest::PrefixFolder();
    struct Case {
        const char *windows;
        std::string linux_path;
    } cases[] = {
        {"C:\\Talvera\\x.par", p + "/drive_c/Talvera/x.par"},
        {"c:/Talvera/x.par", p + "/drive_c/Talvera/x.par"},
        {"D:\\data", p + "/drive_d/data"},
        {"Z:\\etc\\hostname", "/etc/hostname"},
        {"/etc/hostname", "/etc/hostname"},
        {"\\\\server\\share\\a.txt", p + "/unc/server/share/a.txt"},
        {"\\\\?\\C:\\a", p + "/drive_c/a"},
        {"C:\\a\\.\\b\\..\\c", p + "/drive_c/a/c"},
        {"C:\\..\\..\\a", p + "/drive_c/a"},
        {"rel\\dir\\f.txt", "rel/dir/f.txt"},
        {"C:\\", p + "/drive_c"},
        {"Z:\\", "/"},
    };
    for (const Case &c : cases) EXPECT_EQ(compat::LinuxPath(c.windows), c.linux_path) << c.windows;
}

// The exact form looks nothing up: every step as written, "." and ".." taken lexically, separators of
// either kind, doubled or at the end, dropped; names in the code page come out in UTF-8.
TEST(Paths, ExactFormTakesEveryStepAsWritten)
{
    const std::string &p = tvtest::PrefixFolder();
    // In "C:\abcd\..\x" the separator before the dots is the eighth byte and the dots are the
    // ninth and tenth. In "C:\abcd]\x\" the eighth byte is ']' (0x5D), one code above the
    // backslash (0x5C), and has to come out as part of the name. A \x escape swallows any hex
    // digits that follow it, so a byte added here must be followed by some other character, as the
    // '.' after \xa9.
    struct Case {
        const char *windows;
        std::string linux_path;
    } cases[] = {
        {"C:\\Dades\\Mapa.QXM", p + "/drive_c/Dades/Mapa.QXM"},
        {"c:/Dades/x", p + "/drive_c/Dades/x"},
        {"D:\\a\\b/c\\d.e", p + "/drive_d/a/b/c/d.e"},
        {"Z:\\etc\\hostname", "/etc/hostname"},
        {"z:/tmp", "/tmp"},
        {"C:\\.amagat\\..x\\...\\f", p + "/drive_c/.amagat/..x/.../f"},
        {"C:\\a\\.\\b", p + "/drive_c/a/b"},
        {"C:\\a\\b\\..\\c", p + "/drive_c/a/c"},
        {"C:\\a\\..", p + "/drive_c"},
        {"C:\\a\\.", p + "/drive_c/a"},
        {"C:\\a\\\\b", p + "/drive_c/a/b"},
        {"C:\\a\\", p + "/drive_c/a"},
        {"Z:\\", "/"},
        {"C:\\", p + "/drive_c"},
        {"C:\\Cam\xed\\\xa9.txt", p + "/drive_c/Cam\xc3\xad/\xc2\xa9.txt"},
        {"rel\\x", "rel/x"},
        // Long paths: a step to drop or a code page name far from the start, past any run of bytes.
        {"C:\\carpeta-llarga\\subcarpeta\\altra\\..\\nom-del-fitxer.dbf", p + "/drive_c/carpeta-llarga/subcarpeta/nom-del-fitxer.dbf"},
        {"C:\\carpeta-llarga\\subcarpeta\\altra\\.\\nom-del-fitxer.dbf", p + "/drive_c/carpeta-llarga/subcarpeta/altra/nom-del-fitxer.dbf"},
        {"C:\\carpeta-llarga\\subcarpeta\\altra/nom-del-fitxer.dbf\\", p + "/drive_c/carpeta-llarga/subcarpeta/altra/nom-del-fitxer.dbf"},
        {"C:\\carpeta-llarga\\subcarpeta\\altra\\nom-del-fitxer-\xe0.dbf", p + "/drive_c/carpeta-llarga/subcarpeta/altra/nom-del-fitxer-\xc3\xa0.dbf"},
        {"C:\\carpeta-llarga\\subcarpeta\\altra\\..", p + "/drive_c/carpeta-llarga/subcarpeta"},
        {"C:\\carpeta-llarga\\subcarpeta\\altra\\.x", p + "/drive_c/carpeta-llarga/subcarpeta/altra/.x"},
        {"C:\\carpeta-llarga\\subcarpeta\\altra\\..x", p + "/drive_c/carpeta-llarga/subcarpeta/altra/..x"},
        // Steps and names across the eighth and sixteenth bytes.
        {"C:\\abcd\\..\\x", p + "/drive_c/x"},
        {"C:\\abcd\\\\x", p + "/drive_c/abcd/x"},
        {"C:\\abcdefghijkl\\.\\x", p + "/drive_c/abcdefghijkl/x"},
        {"C:\\abcdefghijkl\\..", p + "/drive_c"},
        {"C:\\abcde\xe9", p + "/drive_c/abcde\xc3\xa9"},
        {"C:\\abcdefghijklm\xe9", p + "/drive_c/abcdefghijklm\xc3\xa9"},
        {"C:\\abcd]\\x\\", p + "/drive_c/abcd]/x"},
    };
    for (const Case &c : cases) EXPECT_EQ(compat::ExactLinuxPath(c.windows), c.linux_path) << c.windows;
}

// The prefix itself lies under the Linux root, so a path inside it fits Z: as well; the drive or
// share form has to win, and Z: is left for the rest. A drive's own folder gets a closing
// backslash, "C:\", because "C:" alone means the current folder of that drive on Windows.
TEST(Paths, LinuxPathsComeBackInWindowsForm)
{
    const std::string &p = tvtest::PrefixFolder();
    EXPECT_EQ(compat::WindowsPath(p + "/drive_c/Talvera/x.par"), "C:\\Talvera\\x.par");
    EXPECT_EQ(compat::WindowsPath(p + "/drive_c"), "C:\\");
    EXPECT_EQ(compat::WindowsPath("/etc/hostname"), "Z:\\etc\\hostname");
    EXPECT_EQ(compat::WindowsPath(p + "/unc/server/share"), "\\\\server\\share");
    EXPECT_EQ(compat::WindowsPath("a/b"), "a\\b");
    // Round trip of a Windows path.
    EXPECT_EQ(compat::WindowsPath(compat::LinuxPath("C:\\Dir\\f.txt")), "C:\\Dir\\f.txt");
}

TEST(Paths, MissingComponentsAreFoundWithoutRegardToCase)
{
    std::string folder = tvtest::NewFolder("case");
    // Both files lie in subfolders that NewFolder did not make, so the test relies on WriteFile to
    // create the folders on the way.
    tvtest::WriteFile(folder + "/Sub Dir/Fitxer.TXT", "x");
    tvtest::WriteFile(folder + "/\xc3\x80rea/\xc3\xa9s.txt", "y"); // "Àrea/és.txt" in UTF-8
    std::string w = compat::WindowsPath(folder);
    EXPECT_EQ(compat::LinuxPath(w + "\\sub dir\\fitxer.txt"), folder + "/Sub Dir/Fitxer.TXT");
    // "SUB DIR" is matched to the existing "Sub Dir", while "new.txt" matches nothing and keeps
    // the spelling asked for. That is what lets a new file be created inside a folder named in
    // another case.
    EXPECT_EQ(compat::LinuxPath(w + "\\SUB DIR\\new.txt"), folder + "/Sub Dir/new.txt");
    // Windows-1252 names: "\xe0rea" is "àrea", "\xc9S.TXT" is "ÉS.TXT".
    EXPECT_EQ(compat::LinuxPath(w + "\\\xe0rea\\\xc9S.TXT"), folder + "/\xc3\x80rea/\xc3\xa9s.txt");
    // An exact name wins over another that differs only in case.
    tvtest::WriteFile(folder + "/sub dir/other", "z");
    // "Sub Dir" and "sub dir" now stand side by side, and "other" is in the second alone; taking
    // the first match without regard to case could end in the wrong folder.
    EXPECT_EQ(compat::LinuxPath(w + "\\sub dir\\other"), folder + "/sub dir/other");
}

TEST(Paths, Cp1252AndUtf8)
{
    // Byte 0x80 is the euro sign in Windows-1252 and takes three bytes in UTF-8, e2 82 ac; 0x9c
    // takes two, c5 93. Neither equals its Latin-1 code point, so a plain widening of bytes would
    // fail here.
    EXPECT_EQ(compat::Utf8From1252("Catal\xe0 \x80 \x9c"), "Catal\xc3\xa0 \xe2\x82\xac \xc5\x93");
    EXPECT_EQ(compat::Cp1252FromUtf8("Catal\xc3\xa0 \xe2\x82\xac \xc5\x93"), "Catal\xe0 \x80 \x9c");
    // Characters outside the code page and broken sequences become '?'.
    EXPECT_EQ(compat::Cp1252FromUtf8("\xe4\xb8\xad-\xc3"), "?-?");
    // Every byte but 0 has to survive the trip out and back, including the few that Windows-1252
    // leaves unassigned, such as 0x81; otherwise a file name holding one could not be found again.
    for (int c = 1; c < 256; c++) {
        std::string one(1, char(c));
        EXPECT_EQ(compat::Cp1252FromUtf8(compat::Utf8From1252(one)), one) << c;
    }
}

// A file read in text mode gives its bytes as the Windows run-time does: the CR of each CR LF is dropped,
// any other CR stays (one at the very end too), and a Ctrl+Z ends the text; a large file the same.
TEST(Crt, TextModeReadsEachCrLfAsLfAndStopsAtCtrlZ)
{
    std::string folder = tvtest::NewFolder("crt_text");
    std::string llarg, llarg_llegit;
    for (int i = 0; i < 30000; i++) {
        llarg += "line " + std::to_string(i) + (i % 7 == 3 ? "\r" : "") + "\r\n";
        llarg_llegit += "line " + std::to_string(i) + (i % 7 == 3 ? "\r" : "") + "\n";
    }
    // In "\r\r\n\n\r" the first CR is followed by another CR and stays, the second stands before
    // LF and goes, the lone LF stays, and so does the last CR, with nothing after it: "\r\n\n\r".
    // In the case with \x1A, the "y" line behind the Ctrl+Z is never delivered.
    const struct {
        std::string al_disc, llegit;
    } casos[] = {
        {"", ""},
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb\nc", "a\rb\nc"},
        {"a\r", "a\r"},
        {"\r\r\n\n\r", "\r\n\n\r"},
        {"x\r\n\x1Ay\r\n", "x\n"},
        {llarg, llarg_llegit},
    };
    int n = 0;
    for (const auto &c : casos) {
        const std::string nom = folder + "/t" + std::to_string(n++) + ".txt";
        tvtest::WriteFile(nom, c.al_disc);
        FILE *f = compat::fopen(compat::WindowsPath(nom).c_str(), "rt");
        ASSERT_NE(f, nullptr) << nom;
        std::string llegit;
        char bloc[4096];
        // The stream from compat::fopen is read with the ordinary fread and closed with fclose, so
        // the translation has to happen beneath the FILE. Reading ends at the first call that
        // gives 0 bytes, which is also how a Ctrl+Z must show.
        for (size_t k; (k = fread(bloc, 1, sizeof bloc, f)) > 0;) llegit.append(bloc, k);
        fclose(f);
        // EXPECT_TRUE with the two sizes keeps a mismatch in the long text from printing both
        // strings in full.
        EXPECT_TRUE(llegit == c.llegit) << nom << ": " << llegit.size() << " bytes against " << c.llegit.size();
    }
}

TEST(Crt, FilesThroughWindowsPaths)
{
    std::string folder = tvtest::NewFolder("crt");
    std::string w = compat::WindowsPath(folder);
    FILE *f = compat::fopen((w + "\\Nou.txt").c_str(), "wt");
    ASSERT_NE(f, nullptr);
    fputs("hola\n", f);
    fclose(f);
    EXPECT_EQ(tvtest::ReadFile(folder + "/Nou.txt"), "hola\r\n") << "text mode, as on Windows";
    // Mode 6 asks for reading and writing, mode 0 just for existence. The last error checked below
    // comes from the failed call for "missing.txt", so no other call may be put between the two
    // lines.
    EXPECT_EQ(compat::access((w + "\\NOU.TXT").c_str(), 6), 0);
    EXPECT_EQ(compat::access((w + "\\missing.txt").c_str(), 0), -1);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);

    // rename does not replace an existing file; a missing source changes nothing.
    tvtest::WriteFile(folder + "/other.txt", "o");
    // The first two calls have to leave "Nou.txt" where it is, since the third one moves it.
    EXPECT_EQ(compat::rename((w + "\\nou.txt").c_str(), (w + "\\other.txt").c_str()), -1);
    EXPECT_EQ(compat::rename((w + "\\absent.txt").c_str(), (w + "\\x.txt").c_str()), -1);
    EXPECT_EQ(compat::rename((w + "\\nou.txt").c_str(), (w + "\\renamed.txt").c_str()), 0);
    EXPECT_TRUE(fs::exists(folder + "/renamed.txt"));

    // The four calls work on one folder under three spellings. It has to outlive the failed mkdir
    // and remove for rmdir to succeed at the end.
    EXPECT_EQ(compat::mkdir((w + "\\Dir").c_str()), 0);
    EXPECT_EQ(compat::mkdir((w + "\\dir").c_str()), -1); // exists already, in another case
    EXPECT_EQ(compat::remove((w + "\\dir").c_str()), -1); // remove() takes files only
    EXPECT_EQ(compat::rmdir((w + "\\DIR").c_str()), 0);
    EXPECT_EQ(compat::remove((w + "\\RENAMED.txt").c_str()), 0);
}

TEST(Crt, FindFirstAndNextMatchWithoutRegardToCase)
{
    std::string folder = tvtest::NewFolder("find");
    for (const char *n : {"a.REL", "b.rel", "c.img", "noext"}) tvtest::WriteFile(folder + "/" + n, "x");
    std::string w = compat::WindowsPath(folder);
    // Gives the names that match a pattern as a set, so the order in which the folder is read does
    // not matter. findfirst fills fd with the first match itself, hence the do-while: findnext is
    // asked only after that name is stored. A result of -1 means no match and leaves no handle to
    // close.
    auto names = [&](const std::string &pattern) {
        std::set<std::string> found;
        compat::finddata_t fd;
        intptr_t h = compat::findfirst((w + "\\" + pattern).c_str(), &fd);
        if (h == -1) return found;
        do found.insert(fd.name);
        while (compat::findnext(h, &fd) == 0);
        compat::findclose(h);
        return found;
    };
    EXPECT_EQ(names("*.rel"), (std::set<std::string>{"a.REL", "b.rel"}));
    EXPECT_EQ(names("?.IMG"), (std::set<std::string>{"c.img"}));
    // As on Windows, "*.*" also takes names without a dot, such as "noext", and the entries "."
    // and "..".
    EXPECT_EQ(names("*.*"), (std::set<std::string>{".", "..", "a.REL", "b.rel", "c.img", "noext"}));
    EXPECT_TRUE(names("*.dbf").empty());
}

TEST(Kernel, ModuleTempAndCurrentFolders)
{
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(compat::LinuxPath(buf), fs::canonical("/proc/self/exe").string());
    char small[5];
    // With 5 bytes of room the call writes 4 characters and the terminating null, returns the
    // buffer size instead of the full length, and sets the error that tells a cut name from a
    // whole one.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 5u);
    EXPECT_EQ(std::string(small), std::string(buf, 4));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);

    // TMPDIR holds a Linux path and the answer is in Windows form: the folder drive_c becomes
    // "C:\", 3 characters, with no second backslash added. With too little room the result counts
    // the null as well, hence 4.
    setenv("TMPDIR", (tvtest::PrefixFolder() + "/drive_c").c_str(), 1);
    n = GetTempPathA(sizeof buf, buf);
    EXPECT_STREQ(buf, "C:\\");
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(GetTempPathA(2, buf), 4u); // too small: the size needed
    unsetenv("TMPDIR");

    std::string folder = tvtest::NewFolder("cwd");
    std::string w = compat::WindowsPath(folder);
    ASSERT_TRUE(SetCurrentDirectoryA(w.c_str()));
    ASSERT_GT(GetCurrentDirectoryA(sizeof buf, buf), 0u);
    EXPECT_EQ(std::string(buf), w);
    EXPECT_FALSE(SetCurrentDirectoryA("C:\\does\\not\\exist"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST(Kernel, ErrorTexts)
{
    char buf[256];
    ASSERT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED, 0,
                             buf, sizeof buf, nullptr),
              0u);
    // The system's messages end in CR LF, which callers have to expect when they show them.
    EXPECT_STREQ(buf, "Access is denied.\r\n");
    SetLastError(1234);
    EXPECT_EQ(GetLastError(), 1234u);
}

TEST(Paths, ANewPrefixHasItsDriveCOnFirstUse)
{
    std::string abans = tvtest::PrefixFolder();
    std::string nou = tvtest::NewFolder("prefix_nou") + "/encara/no/fet";
    // The variable takes effect on the next call, within the same process. Between here and the
    // line that puts the old value back the checks are EXPECT, not ASSERT: an ASSERT returns from
    // the test at once and would leave the tests after it on this prefix.
    setenv("TALVERA_PREFIX", nou.c_str(), 1);
    // Three levels of the new prefix do not exist yet, and CreateDirectoryA makes a single level
    // on Windows, so success shows that the prefix and drive_c were laid out first.
    EXPECT_TRUE(CreateDirectoryA("C:\\Dades", nullptr)) << GetLastError();
    HANDLE h = CreateFileA("C:\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    setenv("TALVERA_PREFIX", abans.c_str(), 1);
    EXPECT_TRUE(fs::is_directory(nou + "/drive_c/Dades"));
    EXPECT_TRUE(fs::exists(nou + "/drive_c/new.txt"));
    // None of these folders was asked for by the calls above; they come with the first use of a
    // new prefix.
    for (const char *carpeta : {"Windows/System32", "Program Files", "ProgramData", "Users"})
        EXPECT_TRUE(fs::is_directory(nou + "/drive_c/" + carpeta)) << carpeta;
}
