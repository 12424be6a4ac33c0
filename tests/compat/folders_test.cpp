/*
 * Checks the shell's special folders both as Windows paths and as directories on the Linux side.
 * ScopedEnv sets USER or TALVERA_PREFIX for the length of a block, and the expected results follow
 * from those values, so it has to be constructed before the calls under test. The first test
 * requests each folder as a path and as an item list and compares the answers with one string. The
 * others cover failures, buffer sizes, parsing of display names and the record of change
 * notifications.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <windows.h>

#include "compat/paths.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

// Restores an environment variable at the end of a test.
class ScopedEnv {
public:
    // Just the name's pointer is kept, so the name must outlive the object, as the string literals
    // passed here do. The value is used inside the constructor alone, so a temporary's c_str() is
    // enough.
    ScopedEnv(const char *name, const char *value) : name_(name)
    {
        // The old value is copied before setenv runs, because setenv may invalidate the pointer
        // getenv returned.
        if (const char *old = getenv(name)) old_ = old, had_ = true;
        setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        // An empty old value differs from an unset variable, so had_ decides, not whether old_ is
        // empty.
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char *name_;
    std::string old_;
    bool had_ = false;
};

} // namespace

TEST(SpecialFolders, AllWaysOfAskingGiveOneCreatedFolderUnderDriveC)
{
    ScopedEnv user("USER", "maria");
    struct Case {
        int csidl;
        const char *path;
    } cases[] = {
        {CSIDL_DESKTOPDIRECTORY, "C:\\Users\\maria\\Desktop"},
        {CSIDL_PROGRAMS, "C:\\Users\\maria\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
        {CSIDL_STARTUP, "C:\\Users\\maria\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
        {CSIDL_STARTMENU, "C:\\Users\\maria\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
        {CSIDL_APPDATA, "C:\\Users\\maria\\AppData\\Roaming"},
        {CSIDL_PERSONAL, "C:\\Users\\maria\\Documents"},
        {CSIDL_COMMON_PROGRAMS, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
        {CSIDL_COMMON_STARTUP, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
        {CSIDL_COMMON_DESKTOPDIRECTORY, "C:\\Users\\Public\\Desktop"},
        {CSIDL_COMMON_APPDATA, "C:\\ProgramData"},
        {CSIDL_WINDOWS, "C:\\Windows"},
        {CSIDL_SYSTEM, "C:\\Windows\\System32"},
        {CSIDL_PROGRAM_FILES, "C:\\Program Files"},
    };
    for (const Case &c : cases) {
        char path[MAX_PATH] = "";
        EXPECT_EQ(SHGetFolderPathA(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, path), S_OK) << c.path;
        EXPECT_STREQ(path, c.path);
        // LinuxPath turns the Windows path into the host's path, so this checks the disk and not
        // just the string.
        EXPECT_TRUE(fs::is_directory(compat::LinuxPath(path))) << c.path;

        char special[MAX_PATH] = "";
        EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, special, c.csidl, FALSE));
        EXPECT_STREQ(special, c.path);

        LPITEMIDLIST pidl = nullptr;
        ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, c.csidl, &pidl), S_OK) << c.path;
        char from_list[MAX_PATH] = "";
        EXPECT_TRUE(SHGetPathFromIDListA(pidl, from_list));
        EXPECT_STREQ(from_list, c.path);
        CoTaskMemFree(pidl);
    }
    // The desktop itself is the empty list, whose path is the desktop folder.
    LPITEMIDLIST desktop = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop), S_OK);
    // An empty list is just its terminator, a 16-bit size of zero, hence 2 bytes.
    EXPECT_EQ(ILGetSize(desktop), 2u);
    char path[MAX_PATH];
    EXPECT_TRUE(SHGetPathFromIDListA(desktop, path));
    EXPECT_STREQ(path, "C:\\Users\\maria\\Desktop");
    ILFree(desktop);
}

TEST(SpecialFolders, VirtualFoldersHaveNoPathAndAMissingDriveFails)
{
    LPITEMIDLIST printers = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_PRINTERS, &printers), S_OK);
    // The buffer starts as "x" so that the empty string below proves the failed call cleared it.
    char path[MAX_PATH] = "x";
    EXPECT_FALSE(SHGetPathFromIDListA(printers, path));
    EXPECT_STREQ(path, "");
    ILFree(printers);
    EXPECT_TRUE(FAILED(SHGetFolderPathA(nullptr, CSIDL_PRINTERS, nullptr, 0, path)));
    EXPECT_TRUE(FAILED(SHGetFolderPathA(nullptr, 0x7777, nullptr, 0, path)));

    // A prefix under a plain file cannot hold drive C: the folder is unavailable, as the callers expect.
    std::string folder = tvtest::NewFolder("nodrive");
    tvtest::WriteFile(folder + "/file", "x");
    {
        ScopedEnv prefix("TALVERA_PREFIX", (folder + "/file/prefix").c_str());
        EXPECT_TRUE(FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0, path)));
        EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PROGRAMS, TRUE));
        // A non-null start value shows that the failing call itself sets the pointer to null.
        LPITEMIDLIST pidl = reinterpret_cast<LPITEMIDLIST>(1);
        EXPECT_TRUE(FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_PROGRAMS, &pidl)));
        EXPECT_EQ(pidl, nullptr);
    }
}

TEST(SpecialFolders, AUserNameCannotLeaveItsFolder)
{
    // Slash, backslash and colon each become an underscore while the dots stay: ../a\b:c turns
    // into .._a_b_c, a single folder name under Users.
    ScopedEnv user("USER", "../a\\b:c");
    char path[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_PROFILE, nullptr, 0, path), S_OK);
    EXPECT_STREQ(path, "C:\\Users\\.._a_b_c");
    EXPECT_TRUE(fs::is_directory(tvtest::PrefixFolder() + "/drive_c/Users/.._a_b_c"));
}

TEST(SpecialFolders, WindowsAndSystemFoldersFollowTheBufferRules)
{
    char buf[MAX_PATH];
    // On success the result leaves out the terminator: C:\Windows has 10 characters, and \System32
    // adds 9 to make 19.
    EXPECT_EQ(GetWindowsDirectoryA(buf, sizeof buf), 10u);
    EXPECT_STREQ(buf, "C:\\Windows");
    EXPECT_EQ(GetSystemDirectoryA(buf, sizeof buf), 19u);
    EXPECT_STREQ(buf, "C:\\Windows\\System32");
    // Too small: the size needed, the terminator included, and nothing written.
    char small[5] = "abcd";
    // Five bytes cannot hold 10 characters and a terminator, so the result is 11.
    EXPECT_EQ(GetWindowsDirectoryA(small, sizeof small), 11u);
    EXPECT_STREQ(small, "abcd");
}

TEST(SpecialFolders, TheDesktopFolderParsesExistingPaths)
{
    std::string folder = tvtest::NewFolder("parse folder");
    tvtest::WriteFile(folder + "/f\xc3\xa9.txt", "x");
    // The file on disk is named in lower case and UTF-8, while this path has upper case and one
    // byte, 0xC9, for the accented letter; parsing has to bridge both.
    std::string windows = compat::WindowsPath(folder) + "\\F\xc9.TXT";

    IShellFolder *desktop = nullptr;
    ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
    WCHAR wide[MAX_PATH];
    ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, windows.c_str(), -1, wide, MAX_PATH), 0);
    LPITEMIDLIST pidl = nullptr;
    ULONG eaten = 0, attributes = SFGAO_FOLDER | SFGAO_FILESYSTEM;
    ASSERT_EQ(desktop->ParseDisplayName(nullptr, nullptr, wide, &eaten, &pidl, &attributes), S_OK);
    EXPECT_EQ(eaten, windows.size());
    // The attributes go in as a question and come back as the answer: the folder bit is dropped
    // because the path names a file.
    EXPECT_EQ(attributes, ULONG(SFGAO_FILESYSTEM));
    char back[MAX_PATH];
    EXPECT_TRUE(SHGetPathFromIDListA(pidl, back));
    // The list gives back the spelling that was parsed, not the one on disk.
    EXPECT_EQ(std::string(back), windows);
    STRRET name;
    ASSERT_EQ(desktop->GetDisplayNameOf(pidl, SHGDN_NORMAL, &name), S_OK);
    ASSERT_EQ(name.uType, UINT(STRRET_WSTR));
    char shown[MAX_PATH];
    WideCharToMultiByte(CP_ACP, 0, name.pOleStr, -1, shown, sizeof shown, nullptr, nullptr);
    EXPECT_STREQ(shown, "F\xc9.TXT");
    CoTaskMemFree(name.pOleStr);
    LPITEMIDLIST copy = ILClone(pidl);
    EXPECT_EQ(desktop->CompareIDs(0, pidl, copy), S_OK);
    ILFree(copy);
    ILFree(pidl);

    const char *missing = "C:\\no\\such\\folder";
    MultiByteToWideChar(CP_ACP, 0, missing, -1, wide, MAX_PATH);
    pidl = reinterpret_cast<LPITEMIDLIST>(1);
    EXPECT_TRUE(FAILED(desktop->ParseDisplayName(nullptr, nullptr, wide, nullptr, &pidl, nullptr)));
    EXPECT_EQ(pidl, nullptr);
    desktop->Release();

    // A list made from a path that need not exist gives it back; lists of other origins give nothing.
    LPITEMIDLIST made = ILCreateFromPathA("C:\\Talvera\\Grup");
    EXPECT_TRUE(SHGetPathFromIDListA(made, back));
    EXPECT_STREQ(back, "C:\\Talvera\\Grup");
    ILFree(made);
    const BYTE foreign[] = {6, 0, 0x1F, 0x50, 0xE0, 0x4F, 0, 0};
    EXPECT_FALSE(SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(foreign), back));
}

TEST(SpecialFolders, ShellNotificationsAreKept)
{
    // Clears whatever was recorded earlier, so that the count of one below is due to this test's
    // call alone.
    compat::ForgetShellChanges();
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    auto changes = compat::ShellChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].event, LONG(SHCNE_ASSOCCHANGED));
    EXPECT_EQ(changes[0].flags, UINT(SHCNF_IDLIST));
}
