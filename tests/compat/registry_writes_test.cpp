// When the hives' files are written: a run of changes through open handles is written once, when the last
// handle closes, at RegFlushKey, or before another process starts; a write that fails there is reported
// and leaves the file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <windows.h>

#include "testenv.h"

namespace {

std::string LazyHive() { return tvtest::PrefixFolder() + "/registry/HKEY_CURRENT_USER.reg"; }

bool LazyHiveHas(const std::string &line) { return tvtest::ReadFile(LazyHive()).find(line) != std::string::npos; }

HKEY LazyOpen(const char *path)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << path;
    return key;
}

LONG LazySet(HKEY key, const char *name, const char *text)
{
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text), DWORD(strlen(text) + 1));
}

// Runs a program through the layer and waits for it; its exit code.
DWORD LazyRun(std::string line)
{
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return DWORD(-1);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = DWORD(-1);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

} // namespace

TEST(RegistryWrites, WaitForTheLastHandleAFlushOrANewProcess)
{
    HKEY a = LazyOpen("Software\\TalveraTest\\Lazy");
    HKEY b = LazyOpen("Software\\TalveraTest\\Lazy\\Sub");

    ASSERT_EQ(LazySet(a, "one", "1"), ERROR_SUCCESS);
    EXPECT_EQ(std::string(LazyHiveHas("\"one\"=\"1\"") ? "written" : "waiting"), "waiting");
    char buf[8] = {};
    DWORD size = sizeof buf;
    EXPECT_EQ(RegQueryValueExA(a, "one", nullptr, nullptr, reinterpret_cast<BYTE *>(buf), &size), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "1") << "the process sees its change at once";

    // Another handle of the hive is open: closing this one writes nothing yet.
    EXPECT_EQ(RegCloseKey(a), ERROR_SUCCESS);
    EXPECT_FALSE(LazyHiveHas("\"one\"=\"1\""));
    EXPECT_EQ(RegFlushKey(b), ERROR_SUCCESS);
    EXPECT_TRUE(LazyHiveHas("[Software\\TalveraTest\\Lazy]\n\"one\"=\"1\"\n"));

    // A program started meanwhile reads what waited.
    ASSERT_EQ(LazySet(b, "two", "2"), ERROR_SUCCESS);
    EXPECT_FALSE(LazyHiveHas("\"two\"=\"2\""));
    EXPECT_EQ(LazyRun("/bin/grep -q -F \"\\\"two\\\"=\\\"2\\\"\" " + LazyHive()), 0u);

    ASSERT_EQ(LazySet(b, "three", "3"), ERROR_SUCCESS);
    EXPECT_FALSE(LazyHiveHas("\"three\"=\"3\""));
    EXPECT_EQ(RegCloseKey(b), ERROR_SUCCESS);
    EXPECT_TRUE(LazyHiveHas("[Software\\TalveraTest\\Lazy\\Sub]\n\"two\"=\"2\"\n\"three\"=\"3\"\n"));

    // With no handle open, a change through a predefined key is written at its call.
    ASSERT_EQ(RegSetValueA(HKEY_CURRENT_USER, "Software\\TalveraTest\\Lazy\\Direct", REG_SZ, "d", 1), ERROR_SUCCESS);
    EXPECT_TRUE(LazyHiveHas("[Software\\TalveraTest\\Lazy\\Direct]\n@=\"d\"\n"));
}

TEST(RegistryWrites, WhatWaitsIsWrittenWhenTheProcessEnds)
{
    EXPECT_EQ(tvtest::RunChildTest("RegistryWritesChild.DISABLED_EndsWithAKeyOpen"), 0);
    EXPECT_TRUE(LazyHiveHas("[Software\\TalveraTest\\LazyExit]\n\"left\"=\"open\"\n"));
}

TEST(RegistryWritesChild, DISABLED_EndsWithAKeyOpen)
{
    if (!tvtest::AdoptParentPrefix()) GTEST_FAIL() << "runs only as the child of another test, which names it";
    HKEY key = LazyOpen("Software\\TalveraTest\\LazyExit");
    ASSERT_EQ(LazySet(key, "left", "open"), ERROR_SUCCESS);
    EXPECT_FALSE(LazyHiveHas("\"left\"=\"open\""));
}

TEST(RegistryWrites, AWriteThatFailsAtTheFlushIsReportedAndChangesNothing)
{
    HKEY key = LazyOpen("Software\\TalveraTest\\LazyFails");
    ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    const std::string before = tvtest::ReadFile(LazyHive());
    ASSERT_EQ(LazySet(key, "waits", "w"), ERROR_SUCCESS);

    // The working file cannot be made by the time the hive is written; each way of writing reports it.
    for (const char *how : {"flush", "close"}) {
        SCOPED_TRACE(how);
        if (!key) key = LazyOpen("Software\\TalveraTest\\LazyFails");
        ASSERT_EQ(LazySet(key, how, "lost"), ERROR_SUCCESS);
        std::filesystem::create_directory(LazyHive() + ".tmp");
        LONG r = std::string(how) == "flush" ? RegFlushKey(key) : RegCloseKey(key);
        if (std::string(how) == "close") key = nullptr;
        std::filesystem::remove(LazyHive() + ".tmp");
        EXPECT_NE(r, ERROR_SUCCESS);
        EXPECT_EQ(tvtest::ReadFile(LazyHive()), before);
        // The changes that failed are not in memory either, nor written by a later call.
        HKEY check = LazyOpen("Software\\TalveraTest\\LazyFails");
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueExA(check, how, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(RegQueryValueExA(check, "waits", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(RegCloseKey(check), ERROR_SUCCESS);
        EXPECT_EQ(tvtest::ReadFile(LazyHive()), before);
    }
}
