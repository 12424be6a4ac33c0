// The file handle of a run-time descriptor (_get_osfhandle), and the time and size read through it; files
// read with the status of their opening, and streams read without a buffer.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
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

// A file read at the system path with its status told from the opening: its size, last write and the
// attributes a search gives (0x20 archive, 0x01 read-only, 0x02 hidden for a name with a leading dot, 0x10 a
// folder), a link told by what it leads to; the bytes read are those the status asked for. A file that is
// not there fails without asking, errno saying so.
TEST(OsfHandle, AFileReadWithTheStatusOfItsOpening)
{
    const std::string dir = tvtest::NewFolder("osfhandle_status");
    const struct timespec times[2] = {{1614834367, 123456700}, {1614834367, 123456700}};
    const struct timespec own[2] = {{1000000000, 0}, {1000000000, 0}};
    const uint64_t expected = 132593079671234567ull;
    auto value = [](const FILETIME &t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    for (const char *name : {"Dades.ini", "lectura.ini", ".amagat.ini", "desti.ini"}) {
        tvtest::WriteFile(dir + "/" + name, "[S]\r\nk=v\r\n");
        ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/" + name).c_str(), times, 0), 0);
    }
    ASSERT_EQ(chmod((dir + "/lectura.ini").c_str(), 0444), 0);
    ASSERT_EQ(chmod((dir + "/desti.ini").c_str(), 0444), 0);
    ASSERT_EQ(symlink("desti.ini", (dir + "/enllac.ini").c_str()), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/enllac.ini").c_str(), own, AT_SYMLINK_NOFOLLOW), 0);
    ASSERT_EQ(mkdir((dir + "/carpeta").c_str(), 0755), 0);
    struct Cas {
        const char *name;
        size_t limit;
        DWORD attributes;
        uint64_t size;
        const char *read;
    };
    const Cas cases[] = {
        {"Dades.ini", 64, 0x20, 10, "[S]\r\nk=v\r\n"},
        {"Dades.ini", 4, 0x20, 10, "[S]\r"},
        {"lectura.ini", 64, 0x21, 10, "[S]\r\nk=v\r\n"},
        {".amagat.ini", 64, 0x22, 10, "[S]\r\nk=v\r\n"},
        {"enllac.ini", 64, 0x21, 10, "[S]\r\nk=v\r\n"},
        {"carpeta", 0, 0x10, 0, ""},
    };
    for (const Cas &c : cases) {
        compat::SystemFileStatus seen;
        int asked = 0;
        std::vector<uint8_t> out;
        EXPECT_TRUE(compat::ReadSystemFile((dir + "/" + c.name).c_str(),
                                           [&](const compat::SystemFileStatus &s) {
                                               seen = s;
                                               asked++;
                                               return c.limit;
                                           },
                                           &out))
            << c.name;
        EXPECT_EQ(asked, 1) << c.name;
        EXPECT_EQ(seen.attributes, c.attributes) << c.name;
        EXPECT_EQ(seen.size, c.size) << c.name;
        if (c.size) {
            EXPECT_EQ(value(seen.last_write), expected) << c.name;
        }
        EXPECT_EQ(std::string(out.begin(), out.end()), c.read) << c.name;
    }
    int asked = 0;
    std::vector<uint8_t> out;
    errno = 0;
    EXPECT_FALSE(compat::ReadSystemFile((dir + "/absent.ini").c_str(),
                                        [&](const compat::SystemFileStatus &) {
                                            asked++;
                                            return size_t(64);
                                        },
                                        &out));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(asked, 0);
    std::filesystem::remove_all(dir);
}

// A stream without a buffer of its own is read with one read of the system a call: a regular file gives
// what it holds up to the bytes asked, then nothing at its end. A stream without a descriptor is read as
// fread reads it.
TEST(OsfHandle, AnUnbufferedStreamReadOnceACall)
{
    const std::string dir = tvtest::NewFolder("osfhandle_unbuffered");
    tvtest::WriteFile(dir + "/Dades.ini", "[S]\r\nk=v\r\n");
    char text[] = "[S]\r\nk=v\r\n";
    FILE *file = compat::fopen(tvtest::W(dir + "/Dades.ini").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    FILE *memory = fmemopen(text, 10, "rb");
    ASSERT_NE(memory, nullptr);
    for (FILE *f : {file, memory}) {
        ASSERT_EQ(setvbuf(f, nullptr, _IONBF, 0), 0);
        char buffer[64] = {};
        bool error = true;
        // Each row: bytes asked, bytes given.
        const std::pair<size_t, size_t> reads[] = {{4, 4}, {64, 6}, {64, 0}};
        size_t at = 0;
        for (auto [asked, given] : reads) {
            EXPECT_EQ(compat::ReadUnbufferedStream(f, buffer + at, asked, &error), given);
            EXPECT_FALSE(error);
            at += given;
        }
        EXPECT_EQ(std::string(buffer, at), "[S]\r\nk=v\r\n");
        fclose(f);
    }
    std::filesystem::remove_all(dir);
}
