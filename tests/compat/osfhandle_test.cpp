// The file handle of a run-time descriptor (_get_osfhandle), and the time and size read through it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include "compat/crt.h"
#include "testenv.h"

TEST(OsfHandle, GivesTheTimeAndSizeOfTheFileAStreamReads)
{
    const std::string path = tvtest::NewFolder("osfhandle") + "/Dades.ini";
    tvtest::WriteFile(path, "[S]\r\nk=v\r\n");
    // 2021-03-04 05:06:07.1234567 UTC: 13,259,307,967 s after 1601-01-01, in 100 ns units.
    const struct timespec times[2] = {{1614834367, 123456700}, {1614834367, 123456700}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const uint64_t expected = 132593079671234567ull;

    FILE *fp = fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    const int fd = _fileno(fp);
    HANDLE h = (HANDLE)_get_osfhandle(fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ((HANDLE)_get_osfhandle(fd), h) << "one handle for the descriptor";
    FILETIME write{};
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &write));
    EXPECT_EQ((uint64_t(write.dwHighDateTime) << 32) | write.dwLowDateTime, expected);
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 10);
    // The handle is the descriptor's: the stream reads on after it was used.
    char text[4] = {};
    EXPECT_EQ(fread(text, 1, 3, fp), 3u);
    EXPECT_EQ(std::string(text), "[S]");
    fclose(fp);
    // A closed descriptor has no handle.
    EXPECT_EQ((HANDLE)_get_osfhandle(fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ((HANDLE)_get_osfhandle(-1), INVALID_HANDLE_VALUE);
}

TEST(OsfHandle, SizeOfWhatIsNoFile)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int folder = open(tvtest::NewFolder("osfhandle_folder").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    struct Case {
        const char *what;
        int fd;
        bool ok;
        DWORD error;
    } cases[] = {{"pipe", ends[0], false, ERROR_INVALID_FUNCTION}, {"folder", folder, true, 0}};
    for (const Case &c : cases) {
        HANDLE h = (HANDLE)_get_osfhandle(c.fd);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.what;
        LARGE_INTEGER size{};
        size.QuadPart = -1;
        SetLastError(0);
        EXPECT_EQ(GetFileSizeEx(h, &size) != FALSE, c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(size.QuadPart, 0) << c.what;
        }
        else EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    close(ends[0]);
    close(ends[1]);
    close(folder);
}

// The opening for reading looks at the file once; the reader that asks right after gets what it saw (the
// same time and size as the handle gives), and no one else does.
TEST(OsfHandle, AnOpeningForReadingKeepsWhatItSawForTheReaderRightAfter)
{
    const std::string dir = tvtest::NewFolder("osfhandle_opened");
    const std::string path = dir + "/Dades.ini", other = dir + "/Altre.ini";
    tvtest::WriteFile(path, "[S]\r\nk=v\r\n");
    tvtest::WriteFile(other, "[T]\r\n");
    const struct timespec times[2] = {{1614834367, 123456700}, {1614834367, 123456700}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const uint64_t expected = 132593079671234567ull;
    auto value = [](const FILETIME &t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };

    // Named in another case, as a Windows program may name it.
    FILE *fp = compat::fopen(tvtest::W(dir + "/DADES.INI").c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    FILETIME write{};
    int64_t size = -1;
    ASSERT_TRUE(compat::OpenedStatus(fp, &write, &size));
    EXPECT_EQ(value(write), expected);
    EXPECT_EQ(size, 10);
    BY_HANDLE_FILE_INFORMATION i{};
    ASSERT_TRUE(GetFileInformationByHandle((HANDLE)_get_osfhandle(_fileno(fp)), &i));
    EXPECT_EQ(value(i.ftLastWriteTime), value(write));
    EXPECT_EQ(i.nFileSizeLow, 10u);
    // Given once: a later question is the file's own.
    EXPECT_FALSE(compat::OpenedStatus(fp, &write, &size));

    // Another opening in between, or an opening for writing, leaves nothing to give.
    FILE *a = compat::fopen(tvtest::W(path).c_str(), "rb");
    ASSERT_NE(a, nullptr);
    FILE *b = compat::fopen(tvtest::W(other).c_str(), "rb");
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(compat::OpenedStatus(a, &write, &size));
    FILE *c = compat::fopen(tvtest::W(dir + "/Nou.ini").c_str(), "wb");
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(compat::OpenedStatus(b, &write, &size));
    EXPECT_FALSE(compat::OpenedStatus(c, &write, &size));
    // A stream the layer did not open has nothing kept either.
    FILE *d = ::fopen(other.c_str(), "rb");
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(compat::OpenedStatus(d, &write, &size));
    for (FILE *f : {fp, a, b, c, d}) fclose(f);
}
