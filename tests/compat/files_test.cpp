/*
 * Runs Win32 file, path, time, number-format and command-line calls on a Linux system and compares
 * them with POSIX calls, std::filesystem or fixed tables. The file tests share a fixture that
 * gives one folder two names, so a file made through one interface is examined through the other.
 * Times meet in the FILETIME helpers, which turn both sides into one count of 100-nanosecond
 * ticks. Error codes are read straight after the call that failed, because a later call may
 * replace them. Tests that change the time zone or the current folder put the old one back, since
 * both belong to the whole process.
 */
#include <cstring>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <utility>

#include <windows.h>

#include "compat/paths.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

// Sets TZ for the lifetime of the object and restores it afterwards. It changes the environment of
// the process, so it should not overlap with threads that read the time zone.
class ZonaTZ {
public:
    explicit ZonaTZ(const char *tz)
    {
        const char *old = getenv("TZ");
        // Remembers whether TZ existed at all: an unset variable and an empty one mean different
        // things to the C library, so the destructor must tell them apart.
        had_ = old;
        // Copied before setenv, because the pointer from getenv may no longer hold the old value
        // once the variable is replaced.
        if (old) old_ = old;
        setenv("TZ", tz, 1);
        // Makes the C library read TZ again; localtime_r is not required to do so by itself.
        tzset();
    }
    ~ZonaTZ()
    {
        if (had_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool had_;
    std::string old_;
};

// Joins the two halves into one number that can be compared and subtracted. The high half is
// widened before the shift, since shifting a 32-bit value by 32 is undefined.
int64_t Valor(const FILETIME &f) { return int64_t((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime); }
// The inverse of Valor. Going through an unsigned type keeps the bit pattern when v is negative.
FILETIME DeValor(int64_t v) { return FILETIME{DWORD(uint64_t(v) & 0xFFFFFFFF), DWORD(uint64_t(v) >> 32)}; }
// 11644473600 is the number of seconds from 1601, where FILETIME starts, to 1970, where time_t
// starts, and a second has 10000000 ticks. So t = 0 gives 116444736000000000.
FILETIME DeTimeT(time_t t) { return DeValor((int64_t(t) + 11644473600LL) * 10000000LL); }

// Gives each test its folder under two names: carpeta_ for Linux calls and w_ for Win32 calls. W()
// and L() build the matching names of one entry.
class FitxersKernel : public ::testing::Test {
protected:
    void SetUp() override
    {
        carpeta_ = tvtest::NewFolder("files");
        w_ = compat::WindowsPath(carpeta_);
    }
    // Only joins the parts; slashes inside n stay as they are, so a caller that needs backslashes
    // throughout converts them itself.
    std::string W(const std::string &n) { return w_ + "\\" + n; }
    std::string L(const std::string &n) { return carpeta_ + "/" + n; }
    std::string carpeta_, w_;
};

TEST_F(FitxersKernel, CreateReadWriteAndTimes)
{
    HANDLE h = CreateFileA(W("a.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    EXPECT_EQ(GetFileSize(h, nullptr), 11u);
    EXPECT_EQ(SetFilePointer(h, 5, nullptr, FILE_BEGIN), 5u);
    // Cuts the file at the current position, so the pointer had to be moved to 5 first: of the 11
    // bytes, "hello" remains.
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_TRUE(FlushFileBuffers(h));
    // The position is still 5, now the end of the file; without going back, the read would return
    // nothing.
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    // The length comes from n, not from a terminator: 16 bytes were asked for and 5 were there.
    EXPECT_EQ(std::string(buf, n), "hello");
    // With an OVERLAPPED the read starts at its offset, wherever the handle's position is; past the end it
    // reads what there is.
    OVERLAPPED at{};
    // Offset 1 of "hello" for 3 bytes is "ell". Further down, offset 3 with room for 16 gives the
    // last 2 bytes, "lo", and still succeeds.
    at.Offset = 1;
    ASSERT_TRUE(ReadFile(h, buf, 3, &n, &at));
    EXPECT_EQ(std::string(buf, n), "ell");
    at.Offset = 3;
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, &at));
    EXPECT_EQ(std::string(buf, n), "lo");

    FILETIME escriptura = DeTimeT(1600000000), acces = DeTimeT(1500000000);
    // Adds 0.1234567 seconds. That is finer than a microsecond, so a conversion through coarser
    // units would lose digits, yet below a second, so st_mtime is still 1600000000.
    escriptura = DeValor(Valor(escriptura) + 1234567);
    // The null creation time means that it is not to be changed.
    ASSERT_TRUE(SetFileTime(h, nullptr, &acces, &escriptura));
    FILETIME c, a, w;
    ASSERT_TRUE(GetFileTime(h, &c, &a, &w));
    EXPECT_EQ(Valor(w), Valor(escriptura)) << "100-nanosecond precision kept";
    EXPECT_EQ(Valor(a), Valor(acces));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h)) << "a closed handle is stale";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    struct stat st;
    // Checked through Linux after the handle is closed, so the times must have reached the file
    // itself and not just the handle.
    ASSERT_EQ(stat(L("a.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1600000000);
    EXPECT_EQ(st.st_atime, 1500000000);

    // CREATE_NEW refuses a name that exists, in contrast to OPEN_EXISTING below, which refuses one
    // that does not.
    EXPECT_EQ(CreateFileA(W("a.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    EXPECT_EQ(CreateFileA(W("absent").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    chmod(L("a.bin").c_str(), 0444);
    EXPECT_EQ(CreateFileA(W("a.bin").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << "read-only refuses writing, also to root";
    // Linux would let the owner of the folder unlink this file whatever its mode; Windows refuses
    // to delete a read-only file, and that is the rule expected here.
    EXPECT_FALSE(DeleteFileA(W("a.bin").c_str()));
    // Write permission has to come back, or the deletion at the end of the test would be refused
    // as well.
    chmod(L("a.bin").c_str(), 0644);
    EXPECT_EQ(CreateFileA(w_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    // A folder can be opened only with FILE_FLAG_BACKUP_SEMANTICS; the same call without it has
    // just failed.
    h = CreateFileA(w_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(DeleteFileA(W("a.bin").c_str()));
}

TEST_F(FitxersKernel, InformationByHandleNamesTheFile)
{
    tvtest::WriteFile(L("a.bin"), "12345");
    tvtest::WriteFile(L("b.bin"), "12345");
    // A second name for the same file, not a copy: it must report the index of "a.bin" and raise
    // its link count to 2.
    fs::create_hard_link(L("a.bin"), L("enllac.bin"));
    // Opens by name, queries and closes. An access of 0 is enough to ask for information, and the
    // backup flag lets the same helper open the folder. The handle is closed whether or not the
    // query succeeds.
    auto Info = [&](const std::string &w, BY_HANDLE_FILE_INFORMATION *out) {
        HANDLE h = CreateFileA(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        bool ok = GetFileInformationByHandle(h, out) != 0;
        CloseHandle(h);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION a, b, l, d;
    ASSERT_TRUE(Info(W("a.bin"), &a));
    ASSERT_TRUE(Info(W("b.bin"), &b));
    ASSERT_TRUE(Info(W("enllac.bin"), &l));
    ASSERT_TRUE(Info(w_, &d));
    struct stat st;
    ASSERT_EQ(stat(L("a.bin").c_str(), &st), 0);
    // The index in two halves is the inode number, which is what lets a caller recognise two names
    // of one file.
    EXPECT_EQ((uint64_t(a.nFileIndexHigh) << 32) | a.nFileIndexLow, uint64_t(st.st_ino));
    EXPECT_EQ(a.nFileSizeLow, 5u);
    EXPECT_EQ(a.nFileSizeHigh, 0u);
    EXPECT_EQ(a.nNumberOfLinks, 2u);
    EXPECT_EQ(b.nNumberOfLinks, 1u);
    EXPECT_FALSE(a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    // One folder: one volume; a link shares the index, another file does not.
    EXPECT_EQ(a.dwVolumeSerialNumber, b.dwVolumeSerialNumber);
    EXPECT_EQ(a.dwVolumeSerialNumber, l.dwVolumeSerialNumber);
    EXPECT_EQ(std::make_pair(a.nFileIndexHigh, a.nFileIndexLow), std::make_pair(l.nFileIndexHigh, l.nFileIndexLow));
    // "b.bin" has the same size and content as "a.bin", so only the index tells them apart.
    EXPECT_NE(std::make_pair(a.nFileIndexHigh, a.nFileIndexLow), std::make_pair(b.nFileIndexHigh, b.nFileIndexLow));
    // The expected value keeps the fraction of the second: whole seconds are moved to the 1601
    // origin, and nanoseconds are divided by 100 with the rest dropped, so 250 ns count as 2
    // ticks.
    EXPECT_EQ(Valor(a.ftLastWriteTime), (int64_t(st.st_mtim.tv_sec) + 11644473600LL) * 10000000LL +
                                            st.st_mtim.tv_nsec / 100);

    EXPECT_FALSE(GetFileInformationByHandle(INVALID_HANDLE_VALUE, &a));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(FitxersKernel, FindPatterns)
{
    for (const char *n : {"b.txt", "a.TXT", "c.doc", "noext", "d.txt.bak"}) tvtest::WriteFile(L(n), "");
    fs::create_directory(L("sub"));
    // Collects the names in the order in which they are returned. When the search cannot start it
    // returns an empty list at once, leaving the error code for the caller to read.
    auto troba = [&](const std::string &patro) {
        std::vector<std::string> noms;
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA(patro.c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) return noms;
        // FindFirstFileA already delivers the first entry, so it is stored before the next one is
        // asked for.
        do noms.push_back(fd.cFileName);
        while (FindNextFileA(h, &fd));
        // Tells a search that reached its end from one that broke off.
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
        FindClose(h);
        return noms;
    };
    // Matching ignores case, and the names come back sorted. "d.txt.bak" is left out because the
    // pattern must reach the end of the name.
    EXPECT_EQ(troba(W("*.txt")), (std::vector<std::string>{"a.TXT", "b.txt"}));
    // By the Windows rule "*.*" means every entry, also those without a dot such as "noext" and
    // "sub", and the two dot entries come along.
    EXPECT_EQ(troba(W("*.*")), (std::vector<std::string>{".", "..", "a.TXT", "b.txt", "c.doc", "d.txt.bak", "noext", "sub"}));
    EXPECT_EQ(troba(W("?.doc")), (std::vector<std::string>{"c.doc"}));
    // A dot at the end of the pattern stands for an empty extension, so it matches the name
    // without a dot.
    EXPECT_EQ(troba(W("noext.")), (std::vector<std::string>{"noext"}));
    EXPECT_EQ(troba(W("SUB")), (std::vector<std::string>{"sub"})) << "the entry itself, with its own case";
    EXPECT_TRUE(troba(W("*.xyz")).empty());
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(troba(W("absent\\*.*")).empty());
    // A missing folder gives a different error from a folder where nothing matches, which is the
    // case just before.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    // A path that ends in a backslash names no entry to look for, so the search fails and does not
    // list the folder.
    EXPECT_TRUE(troba(w_ + "\\").empty());

    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(W("sub").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    FindClose(h);
    ASSERT_EQ(symlink(L("sub").c_str(), L("lnk").c_str()), 0);
    h = FindFirstFileA(W("lnk").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    // The link carries both attributes because its target is a folder.
    EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    FindClose(h);
    // GetFileAttributes answers for the link too, as Windows does, also for a link that leads nowhere.
    EXPECT_TRUE(GetFileAttributesA(W("lnk").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_TRUE(GetFileAttributesA(W("lnk").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(GetFileAttributesA(W("sub").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
    ASSERT_EQ(symlink(L("absent").c_str(), L("lnk2").c_str()), 0);
    // Compared for equality and not by bit: with no target to look at, the folder attribute must
    // be absent.
    EXPECT_EQ(GetFileAttributesA(W("lnk2").c_str()), DWORD(FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_TRUE(DeleteFileA(W("lnk2").c_str()));
    EXPECT_TRUE(DeleteFileA(W("lnk").c_str())) << "the link itself goes";
    // Deleting the link must not reach through it to the folder.
    EXPECT_TRUE(fs::is_directory(L("sub")));
}

TEST_F(FitxersKernel, CopyMoveAndDelete)
{
    tvtest::WriteFile(L("src"), "content");
    // Puts the source well in the past, so a copy stamped with the current time would not pass the
    // check on st_mtime.
    struct utimbuf u{1600000000, 1600000000};
    utime(L("src").c_str(), &u);
    // TRUE means fail if the target exists; the same call repeated below must therefore be
    // refused.
    ASSERT_TRUE(CopyFileA(W("src").c_str(), W("dst").c_str(), TRUE));
    EXPECT_EQ(tvtest::ReadFile(L("dst")), "content");
    struct stat st;
    stat(L("dst").c_str(), &st);
    EXPECT_EQ(st.st_mtime, 1600000000);
    EXPECT_FALSE(CopyFileA(W("src").c_str(), W("dst").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    EXPECT_FALSE(CopyFileA(W("absent").c_str(), W("x").c_str(), FALSE));

    tvtest::WriteFile(L("other"), "other");
    // Without flags a move does not overwrite, and "other" stays in place for the next attempt,
    // which may replace the target.
    EXPECT_FALSE(MoveFileExA(W("other").c_str(), W("dst").c_str(), 0));
    EXPECT_TRUE(MoveFileExA(W("other").c_str(), W("dst").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(tvtest::ReadFile(L("dst")), "other");
    // A null target together with this flag asks for the file to be deleted at the next start of
    // the system; here it has to be gone when the call returns.
    EXPECT_TRUE(MoveFileExA(W("dst").c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) << "removed now";
    EXPECT_FALSE(fs::exists(L("dst")));
    fs::create_directories(L("full/x"));
    // A folder that is not empty is refused, and its content must survive the attempt.
    EXPECT_FALSE(MoveFileExA(W("full").c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_TRUE(fs::exists(L("full/x")));

    EXPECT_TRUE(CreateDirectoryA(W("nd").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(W("nd").c_str(), nullptr));
    EXPECT_FALSE(DeleteFileA(W("nd").c_str()));
    EXPECT_TRUE(RemoveDirectoryA(W("nd").c_str()));

    tvtest::WriteFile(L("t/a/b"), "x");
    // pFrom is a list of names, each ended by a null, with one more null to end the list. The
    // string holds the first and c_str() supplies the second; without the extra one the end of the
    // list would be undefined.
    std::string llista = W("t") + '\0';
    SHFILEOPSTRUCTA op{};
    op.wFunc = FO_DELETE;
    op.pFrom = llista.c_str();
    op.fFlags = FOF_NOCONFIRMATION;
    // Success is 0 here, the opposite of the other file calls in this test. The second call finds
    // nothing left to delete and must return something else.
    EXPECT_EQ(SHFileOperationA(&op), 0);
    EXPECT_FALSE(fs::exists(L("t")));
    EXPECT_NE(SHFileOperationA(&op), 0);
}

// Replacing a file keeps what the name was: a link stays a link and its target takes the new content, a
// name reached through a linked folder is replaced in that folder, and the mode of the file replaced goes
// to its replacement.
TEST_F(FitxersKernel, ReplaceKeepsLinksAndMode)
{
    ASSERT_TRUE(fs::create_directory(L("real")));
    ASSERT_EQ(symlink(L("real").c_str(), L("via").c_str()), 0);
    struct Cas {
        const char *nom;      // the name replaced, below the test folder
        const char *objectiu; // where the content must land
        const char *enllac;   // the name that must still be a link, or null
    };
    // A plain file, a link to a file in another folder, and a file reached through a linked
    // folder. For "link.txt" the new content has to arrive in "real/target.txt" while "link.txt"
    // itself remains a link.
    const Cas casos[] = {
        {"plain.txt", "plain.txt", nullptr},
        {"link.txt", "real/target.txt", "link.txt"},
        {"via/inner.txt", "real/inner.txt", "via"},
    };
    tvtest::WriteFile(L("real/target.txt"), "old");
    ASSERT_EQ(symlink(L("real/target.txt").c_str(), L("link.txt").c_str()), 0);
    tvtest::WriteFile(L("plain.txt"), "old");
    tvtest::WriteFile(L("real/inner.txt"), "old");
    for (const Cas &c : casos) {
        // The old file gets 0640 and its replacement 0600, so the mode found afterwards shows
        // which of the two was kept.
        ASSERT_EQ(chmod(L(c.objectiu).c_str(), 0640), 0) << c.nom;
        const std::string nou = std::string(c.nom) + ".new";
        tvtest::WriteFile(L(nou), "new");
        ASSERT_EQ(chmod(L(nou).c_str(), 0600), 0) << c.nom;
        std::string nom_w = W(c.nom), nou_w = W(nou);
        // The table uses Linux separators for L(); the Win32 call gets the same name with
        // backslashes.
        for (char &ch : nom_w)
            if (ch == '/') ch = '\\';
        for (char &ch : nou_w)
            if (ch == '/') ch = '\\';
        EXPECT_TRUE(ReplaceFileA(nom_w.c_str(), nou_w.c_str(), nullptr, 0, nullptr, nullptr)) << c.nom;
        EXPECT_EQ(tvtest::ReadFile(L(c.objectiu)), "new") << c.nom;
        // The replacement is moved, not copied, so its own name disappears.
        EXPECT_FALSE(fs::exists(L(nou))) << c.nom;
        struct stat st{};
        EXPECT_EQ(::stat(L(c.objectiu).c_str(), &st), 0) << c.nom;
        // The mask leaves only the permission bits and drops the file type that st_mode also
        // holds.
        EXPECT_EQ(st.st_mode & 07777, mode_t(0640)) << c.nom;
        if (c.enllac) {
            EXPECT_TRUE(fs::is_symlink(L(c.enllac))) << c.nom;
        }
    }
    // A name that is not there is not made by a replace.
    tvtest::WriteFile(L("orfe.new"), "new");
    // The call has to fail before anything is moved, so "absent.txt" must not appear.
    EXPECT_FALSE(ReplaceFileA(W("absent.txt").c_str(), W("orfe.new").c_str(), nullptr, 0, nullptr, nullptr));
    EXPECT_FALSE(fs::exists(L("absent.txt")));
}

// A rooted path is opened at the Linux root wherever the current folder is: its full form names drive Z:,
// the file that CreateFileA reaches, also from a current folder on drive C:.
TEST(FullPathsRooted, OnTheLinuxRootFromAnyDrive)
{
    // Saved to be restored at the end, because the current folder is shared by the tests that run
    // later in this process.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // A folder that lies on drive C:, so a result that merely took the current drive would read
    // "C:\top\a.txt" and fail.
    const std::string carpeta = compat::DriveFolder('C') + "/rooted_cwd";
    std::filesystem::create_directories(carpeta);
    ASSERT_EQ(chdir(carpeta.c_str()), 0);
    char out[MAX_PATH];
    for (const char *cami : {"\\top\\a.txt", "/top/a.txt"}) {
        // The return value is the length without the terminating null, 12 characters for both
        // spellings.
        EXPECT_EQ(GetFullPathNameA(cami, sizeof out, out, nullptr), DWORD(strlen("Z:\\top\\a.txt"))) << cami;
        EXPECT_STREQ(out, "Z:\\top\\a.txt") << cami;
        EXPECT_EQ(compat::LinuxPath(out), compat::LinuxPath(cami)) << cami;
    }
    ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(FitxersKernel, FullAndShortPaths)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(carpeta_.c_str()), 0);
    char out[MAX_PATH];
    struct Cas {
        std::string in, out;
    };
    char drive = w_[0];
    // A letter that is certain not to be the current drive: Q, unless the test folder happens to
    // be on Q, then R.
    char other = drive == 'Q' ? 'R' : 'Q';
    // On the current drive, "X:f" is relative to the current folder; on another drive it starts at
    // the root. ".." never climbs above the root, so "C:\a\..\..\b" becomes "C:\b". A trailing
    // separator is kept, a lower-case drive letter is raised, and a network share is left whole.
    std::vector<Cas> casos = {
        {"x.txt", w_ + "\\x.txt"},
        {"..\\y", w_.substr(0, w_.find_last_of('\\')) + "\\y"},
        {".\\a\\.\\b\\..\\c", w_ + "\\a\\c"},
        {std::string(1, other) + ":", std::string(1, other) + ":\\"},
        {std::string(1, other) + ":f", std::string(1, other) + ":\\f"},
        {std::string(1, drive) + ":", w_},
        {std::string(1, drive) + ":f", w_ + "\\f"},
        {"C:\\a\\..\\..\\b", "C:\\b"},
        {"c:/a/b/", "C:\\a\\b\\"},
        {"\\\\srv\\share\\a\\..\\b", "\\\\srv\\share\\b"},
        {"\\top", std::string(1, drive) + ":\\top"},
    };
    for (const auto &c : casos) {
        DWORD n = GetFullPathNameA(c.in.c_str(), sizeof out, out, nullptr);
        EXPECT_EQ(std::string(out), c.out) << c.in;
        EXPECT_EQ(n, c.out.size()) << c.in;
    }
    char *part = nullptr;
    GetFullPathNameA("dir\\file.txt", sizeof out, out, &part);
    ASSERT_NE(part, nullptr);
    // part points into out, at the last component of the full path, so it holds only as long as
    // out is not overwritten.
    EXPECT_STREQ(part, "file.txt");
    // With too small a buffer the result is the size to provide, including the null: the folder, a
    // backslash, "x" and the terminator, hence 3 more than the folder's length.
    EXPECT_EQ(GetFullPathNameA("x", 2, out, nullptr), DWORD(w_.size() + 3)) << "the size needed";
    ASSERT_EQ(chdir(cwd), 0);

    tvtest::WriteFile(L("Long File Name.txt"), "");
    std::string llarg = W("Long File Name.txt");
    // The path is returned unchanged, with no shortened name made up for it; a file that does not
    // exist gives 0.
    EXPECT_EQ(GetShortPathNameA(llarg.c_str(), out, sizeof out), DWORD(llarg.size()));
    EXPECT_EQ(std::string(out), llarg);
    EXPECT_EQ(GetShortPathNameA(W("absent").c_str(), out, sizeof out), 0u);
    EXPECT_GE(SetHandleCount(30), 20u);
}

TEST(TempsKernel, SystemTimesAgainstTheCLibrary)
{
    // A fixed seed makes the random instants repeat from run to run, so a failure can be
    // reproduced.
    std::mt19937_64 rng(99);
    // From one day after the start of 1601, the origin of FILETIME, to the last second of the year
    // 9999.
    std::uniform_int_distribution<int64_t> segons(-11644473600LL + 86400, 253402300799LL);
    for (int i = 0; i < 5000; i++) {
        time_t t = time_t(segons(rng));
        int ms = int(rng() % 1000);
        // Milliseconds are the finest unit of SYSTEMTIME, so the value is built from whole
        // milliseconds, 10000 ticks each. Anything finer would be lost on the way and break the
        // exact round trip below.
        FILETIME ft = DeValor((int64_t(t) + 11644473600LL) * 10000000LL + ms * 10000);
        SYSTEMTIME st;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
        struct tm g;
        gmtime_r(&t, &g);
        // struct tm counts years from 1900 and months from 0, SYSTEMTIME counts both as written;
        // the weekday starts with Sunday as 0 in both.
        ASSERT_EQ(st.wYear, g.tm_year + 1900) << t;
        ASSERT_EQ(st.wMonth, g.tm_mon + 1) << t;
        ASSERT_EQ(st.wDay, g.tm_mday) << t;
        ASSERT_EQ(st.wDayOfWeek, g.tm_wday) << t;
        ASSERT_EQ(st.wHour, g.tm_hour) << t;
        ASSERT_EQ(st.wMinute, g.tm_min) << t;
        ASSERT_EQ(st.wSecond, g.tm_sec) << t;
        ASSERT_EQ(st.wMilliseconds, ms);
        FILETIME back;
        ASSERT_TRUE(SystemTimeToFileTime(&st, &back));
        ASSERT_EQ(Valor(back), Valor(ft));
    }
    // The members are year, month, weekday, day, hour, minute, second and millisecond. Each row
    // breaks one limit: a year before 1601, 29 February in a year that is not a leap year, hour
    // 24, millisecond 1000 and month 0.
    SYSTEMTIME dolents[] = {{1600, 12, 0, 31, 0, 0, 0, 0}, {2023, 2, 0, 29, 0, 0, 0, 0}, {2024, 1, 0, 1, 24, 0, 0, 0},
                            {2024, 1, 0, 1, 0, 0, 0, 1000}, {2024, 0, 0, 1, 0, 0, 0, 0}};
    for (const auto &d : dolents) {
        FILETIME f;
        EXPECT_FALSE(SystemTimeToFileTime(&d, &f)) << d.wYear << "-" << d.wMonth << "-" << d.wDay;
    }
    // The first instant FILETIME can name, so its count must be exactly 0.
    SYSTEMTIME epoc{1601, 1, 1, 1, 0, 0, 0, 0};
    FILETIME f;
    ASSERT_TRUE(SystemTimeToFileTime(&epoc, &f));
    EXPECT_EQ(Valor(f), 0);
    FILETIME u = DeTimeT(0), v = DeTimeT(1);
    EXPECT_EQ(CompareFileTime(&u, &v), -1);
    EXPECT_EQ(CompareFileTime(&v, &u), 1);
    EXPECT_EQ(CompareFileTime(&u, &u), 0);
}

// Seconds east of UTC in force now.
long OffsetAra()
{
    time_t ara = time(nullptr);
    struct tm l;
    localtime_r(&ara, &l);
    return l.tm_gmtoff;
}

TEST(TempsKernel, LocalTimeFollowsTheZoneRules)
{
    // One hour east of UTC, with daylight time from the last Sunday of March to the last Sunday of
    // October at 3. The rule is spelled out, so no time zone database is needed.
    ZonaTZ zona("CET-1CEST,M3.5.0,M10.5.0/3");
    // Winter and summer instants, both sides of a change to daylight time, the epoch.
    for (time_t t : {time_t(1700000000), time_t(1720000000), time_t(1711846799), time_t(1711846800), time_t(0)}) {
        struct tm l;
        localtime_r(&t, &l);
        // System times convert by the offset of the instant's own season.
        struct tm g;
        gmtime_r(&t, &g);
        SYSTEMTIME utc{WORD(g.tm_year + 1900), WORD(g.tm_mon + 1), 0, WORD(g.tm_mday), WORD(g.tm_hour),
                       WORD(g.tm_min), WORD(g.tm_sec), 0};
        SYSTEMTIME local_st, back_st;
        // The null zone stands for the one in force, which the object above has set.
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local_st));
        EXPECT_EQ(local_st.wHour, l.tm_hour) << t;
        EXPECT_EQ(local_st.wDay, l.tm_mday) << t;
        ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local_st, &back_st));
        EXPECT_EQ(back_st.wHour, utc.wHour) << t;
        EXPECT_EQ(back_st.wDay, utc.wDay) << t;
        // File times, as on Windows, by the offset in force now, whatever the instant's season (a change of
        // season during the call would show as the offset before or after it).
        FILETIME u = DeTimeT(t), local, back;
        // The offset is read before and after the conversion, as the season could change between
        // them; either value is then right.
        long abans = OffsetAra();
        ASSERT_TRUE(FileTimeToLocalFileTime(&u, &local));
        long despres = OffsetAra();
        int64_t desfas = (Valor(local) - Valor(u)) / 10000000LL;
        EXPECT_TRUE(desfas == abans || desfas == despres) << t << ": " << desfas;
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
        // Both directions use the same current offset, so the round trip is exact even for an
        // instant in the other season.
        EXPECT_EQ(Valor(back), Valor(u)) << t;
    }
    TIME_ZONE_INFORMATION tzi;
    DWORD r = GetTimeZoneInformation(&tzi);
    time_t ara = time(nullptr);
    struct tm l;
    localtime_r(&ara, &l);
    EXPECT_EQ(r, DWORD(l.tm_isdst > 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD));
    // Bias is what must be added to local time to get UTC, in minutes, so its sign is opposite to
    // tm_gmtoff: an hour east is -60.
    EXPECT_EQ(tzi.Bias, -60);
    EXPECT_EQ(tzi.DaylightBias, -60);
    EXPECT_EQ(tzi.StandardBias, 0);
    // The season's part is added only while daylight time is in force: in summer -60 and -60 make
    // -120, matching an offset of 7200 seconds.
    EXPECT_EQ(tzi.Bias + (r == TIME_ZONE_ID_DAYLIGHT ? tzi.DaylightBias : 0), -l.tm_gmtoff / 60);
}

TEST(TempsKernel, ZonesWithoutDaylightTime)
{
    // In this notation the sign is reversed as well: "IST-5:30" lies east, with a Bias of -330,
    // and "<-03>3" lies west, with 180. The half hour shows that the Bias is not rounded to whole
    // hours.
    for (const char *tz : {"UTC0", "IST-5:30", "<-03>3"}) {
        ZonaTZ zona(tz);
        TIME_ZONE_INFORMATION tzi;
        EXPECT_EQ(GetTimeZoneInformation(&tzi), DWORD(TIME_ZONE_ID_UNKNOWN)) << tz << ": neither season, as on Windows";
        time_t ara = time(nullptr);
        struct tm l;
        localtime_r(&ara, &l);
        EXPECT_EQ(tzi.Bias, -l.tm_gmtoff / 60) << tz;
        EXPECT_EQ(tzi.DaylightBias, 0) << tz;
    }
}

TEST(FormatNombres, Table)
{
    struct Cas {
        const char *in, *out;
    };
    // Without a format the result has two decimals and groups of three digits. Halves round away
    // from zero, and the carry may add a group: "999.995" becomes "1,000.00". A value that rounds
    // to zero loses its sign, as "-0.001" does.
    const Cas casos[] = {{"1234567.891", "1,234,567.89"}, {"-1234.5", "-1,234.50"}, {"0.005", "0.01"},
                         {"999.995", "1,000.00"},        {"-0.001", "0.00"},       {".5", "0.50"},
                         {"12", "12.00"},                {"000123", "123.00"}};
    for (const auto &c : casos) {
        char out[64];
        EXPECT_GT(GetNumberFormatA(LOCALE_SYSTEM_DEFAULT, 0, c.in, nullptr, out, sizeof out), 0) << c.in;
        EXPECT_STREQ(out, c.out) << c.in;
    }
    // No decimals, groups of three separated by a space, and negative order 0, which means
    // parentheses. So -1234567.5 rounds to 1234568 and is written "(1 234 568)".
    NUMBERFMTA f{0, 0, 3, (LPSTR) ".", (LPSTR) " ", 0};
    char out[64];
    GetNumberFormatA(LOCALE_SYSTEM_DEFAULT, 0, "-1234567.5", &f, out, sizeof out);
    EXPECT_STREQ(out, "(1 234 568)");
    // Only plain decimal notation is accepted; an exponent is an invalid parameter.
    EXPECT_EQ(GetNumberFormatA(LOCALE_SYSTEM_DEFAULT, 0, "1e5", nullptr, out, sizeof out), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetNumberFormatA(LOCALE_SYSTEM_DEFAULT, 0, "12345", nullptr, out, 4), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // A size of 0 asks how much room is needed: "12,345.00" has 9 characters, and the null makes
    // 10.
    EXPECT_EQ(GetNumberFormatA(LOCALE_SYSTEM_DEFAULT, 0, "12345", nullptr, nullptr, 0), 10);
}

TEST(LiniaOrdres, NamesTheProgram)
{
    std::string linia = GetCommandLineA();
    char exe[4096];
    // readlink does not add a terminator, so one byte is held back for the null that is written
    // after the n bytes.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    std::string nom = fs::path(exe).filename().string();
    // Only the file name is looked for, since the program may have been started by a relative path
    // while /proc gives the absolute one.
    EXPECT_NE(linia.find(nom), std::string::npos) << linia;
}

} // namespace
