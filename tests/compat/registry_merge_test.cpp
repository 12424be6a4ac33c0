// Many writes to one hive from two processes at once, in the installer's manner (a key opened, one value
// written, the key closed), and failed writes on the large hive that results.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include "file_size_limit.h"
#include "testenv.h"

namespace {

const int kMergeEach = 500;
const char kMergeKey[] = "Software\\TalveraTest\\Merge";

std::string MergeHive() { return tvtest::PrefixFolder() + "/registry/HKEY_CURRENT_USER.reg"; }

std::string MergeName(const char *who, int i) { return std::string(who) + std::to_string(i); }
std::string MergeData(const char *who, int i) { return "value " + std::to_string(i) + " of the " + who; }

// One value through a key of its own; false on any failure.
bool MergeWrite(const std::string &name, const std::string &data)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kMergeKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG r = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(data.c_str()),
                            DWORD(data.size() + 1));
    // The last handle's close writes the hive: a write that fails there is the value's failure.
    LONG closed = RegCloseKey(key);
    return r == ERROR_SUCCESS && closed == ERROR_SUCCESS;
}

std::string MergeRead(const std::string &name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kMergeKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
    char buf[256];
    DWORD size = sizeof buf, type = 0;
    LONG r = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || type != REG_SZ || size == 0) return "<missing>";
    return std::string(buf, size - 1);
}

// Every value of both writers, as they wrote it, beside `others` values of the test's own; the first wrong
// one is reported.
void ExpectEveryMergedValue(DWORD others)
{
    DWORD count = 0;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kMergeKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(count, DWORD(2 * kMergeEach) + others);
    for (const char *who : {"parent", "child"})
        for (int i = 0; i < kMergeEach; i++)
            ASSERT_EQ(MergeRead(MergeName(who, i)), MergeData(who, i)) << who << " " << i;
}

} // namespace

TEST(RegistryMerge, TwoProcessesWritingFiveHundredValuesEachLoseNone)
{
    // The user's hive exists with a mode of its own, which every rewrite keeps.
    ASSERT_TRUE(MergeWrite("first", "before the writers"));
    ASSERT_EQ(chmod(MergeHive().c_str(), 0600), 0);

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    const bool child = pid == 0;
    const char *who = child ? "child" : "parent";
    for (int i = 0; i < kMergeEach; i++) {
        if (!MergeWrite(MergeName(who, i), MergeData(who, i))) {
            if (child) _exit(1);
            ADD_FAILURE() << "write " << i << " failed";
            break;
        }
    }
    if (child) _exit(0);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ExpectEveryMergedValue(1);
    // A new process reads the same from the file.
    EXPECT_EQ(tvtest::RunChildTest("RegistryMergeChild.DISABLED_ReadsEveryValue"), 0);
    struct stat st;
    ASSERT_EQ(stat(MergeHive().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A write that fails on this large hive leaves the file byte for byte as it was, and a later write does
    // not carry the failed change with it.
    const std::string before = tvtest::ReadFile(MergeHive());
    std::filesystem::create_directory(MergeHive() + ".tmp");
    EXPECT_FALSE(MergeWrite("lost", "never stored"));
    std::filesystem::remove(MergeHive() + ".tmp");
    EXPECT_EQ(tvtest::ReadFile(MergeHive()), before);
    EXPECT_EQ(MergeRead("lost"), "<missing>");

    // The disk fills up halfway through the new file.
    EXPECT_EQ(tvtest::RunUnderFileSizeLimit(before.size() / 2,
                                            [] { EXPECT_FALSE(MergeWrite("full", "never stored either")); }),
              0);
    EXPECT_EQ(tvtest::ReadFile(MergeHive()), before);
    EXPECT_FALSE(std::filesystem::exists(MergeHive() + ".tmp"));

    ASSERT_TRUE(MergeWrite("after", "written last"));
    EXPECT_EQ(MergeRead("lost"), "<missing>");
    EXPECT_EQ(MergeRead("full"), "<missing>");
    EXPECT_EQ(MergeRead("after"), "written last");
    ExpectEveryMergedValue(2);
}

TEST(RegistryMergeChild, DISABLED_ReadsEveryValue)
{
    if (!tvtest::AdoptParentPrefix()) GTEST_FAIL() << "runs only as the child of another test, which names it";
    ExpectEveryMergedValue(1);
    EXPECT_EQ(MergeRead("first"), "before the writers");
}
