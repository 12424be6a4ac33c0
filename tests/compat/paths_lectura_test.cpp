// Reads open a path as written before resolving it without regard to case: the file reached, and what is
// read from it, are those that the resolved path gives, and what other programs do to the folder between
// two reads is seen.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <windows.h>

#include "compat/crt.h"
#include "compat/paths.h"
#include "testenv.h"

namespace {

std::string LecturaCompleta(const std::string &windows_path)
{
    FILE *f = compat::fopen(windows_path.c_str(), "rb");
    if (!f) return "<" + std::to_string(GetLastError()) + ">";
    std::string text;
    char buf[256];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    fclose(f);
    return text;
}

} // namespace

TEST(PathsLectura, ReadsFindTheFileTheResolvedPathNames)
{
    const std::string dir = tvtest::NewFolder("paths_lectura");
    std::filesystem::create_directories(dir + "/Sub");
    tvtest::WriteFile(dir + "/Sub/File.rel", "upper");
    tvtest::WriteFile(dir + "/Sub/lower.rel", "lower");
    const std::string w = tvtest::W(dir);
    struct Cas {
        const char *relatiu;
        std::string linux_path; // what the path resolves to
        std::string llegit;     // what a read gives; "<2>" nothing there (ERROR_FILE_NOT_FOUND)
    } casos[] = {
        {"\\Sub\\File.rel", dir + "/Sub/File.rel", "upper"},
        {"\\SUB\\FILE.REL", dir + "/Sub/File.rel", "upper"},
        {"\\sub\\LOWER.rel", dir + "/Sub/lower.rel", "lower"},
        {"/Sub/./x/../File.rel", dir + "/Sub/File.rel", "upper"},
        {"\\Sub\\Missing.rel", dir + "/Sub/Missing.rel", "<2>"},
        {"\\SUB\\Missing\\x.rel", dir + "/Sub/Missing/x.rel", "<2>"},
        // A folder is no file: refused as Windows refuses it (ERROR_ACCESS_DENIED).
        {"\\sub", dir + "/Sub", "<5>"},
    };
    for (const Cas &c : casos) {
        std::string cami = w + c.relatiu;
        EXPECT_EQ(compat::LinuxPath(cami), c.linux_path) << c.relatiu;
        EXPECT_EQ(LecturaCompleta(cami), c.llegit) << c.relatiu;
    }

    // Another program replaces a file, with the same size, and makes one under a name that differs in case
    // from the one asked for: the next reads see both.
    tvtest::WriteFile(dir + "/Sub/File.rel.new", "UPPER");
    std::filesystem::rename(dir + "/Sub/File.rel.new", dir + "/Sub/File.rel");
    EXPECT_EQ(LecturaCompleta(w + "\\sub\\file.rel"), "UPPER");
    EXPECT_EQ(LecturaCompleta(w + "\\Sub\\New.rel"), "<2>");
    tvtest::WriteFile(dir + "/Sub/NEW.REL", "new");
    EXPECT_EQ(LecturaCompleta(w + "\\Sub\\New.rel"), "new");
    // A file of the exact name made beside it is the one read from then on, as its resolved path says.
    tvtest::WriteFile(dir + "/Sub/New.rel", "exact");
    EXPECT_EQ(compat::LinuxPath(w + "\\Sub\\New.rel"), dir + "/Sub/New.rel");
    EXPECT_EQ(LecturaCompleta(w + "\\Sub\\New.rel"), "exact");
    std::filesystem::remove_all(dir);
}
