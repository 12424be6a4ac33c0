/*
 * Exercises the registry and INI-profile calls of a Windows API implementation that runs on Linux,
 * against real files in a test prefix. Most registry tests create a key of their own, change it
 * through the API, and then check both what the API reads back and the hive's text on disk,
 * sometimes from a second process. The machine hive is overwritten by two of the tests, which save
 * its text first and write it back last. The profile tests do the same with INI files, comparing
 * their exact bytes after each group of edits.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <windows.h>

#include "compat/paths.h"
#include "file_size_limit.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

// A hive is one text file per root key, so `root` is the root's full name, such as
// "HKEY_CURRENT_USER". Tests use this path to read, edit or block the file without going through
// the API.
std::string HiveFile(const char *root) { return tvtest::PrefixFolder() + "/registry/" + root + ".reg"; }


// Opens the key with full access, creating it if needed. EXPECT records a failure but does not
// stop the test, so a failed call hands back a null key. The caller closes the handle.
HKEY Create(HKEY root, const char *path)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS)
        << path;
    return key;
}

// Returns the raw stored bytes, terminator included, which is why callers compare against strings
// built with an explicit length, such as std::string("1\0", 2). Any error reads as "<missing>",
// including a value larger than the 512-byte buffer. `type` is written only on success.
std::string Text(HKEY key, const char *name, DWORD *type = nullptr)
{
    char buf[512];
    DWORD size = sizeof buf, t = 0;
    if (RegQueryValueExA(key, name, nullptr, &t, reinterpret_cast<LPBYTE>(buf), &size) != ERROR_SUCCESS)
        return "<missing>";
    if (type) *type = t;
    return std::string(buf, size);
}

// One registry value to store and expect back. `data` holds the exact bytes passed to the API,
// with a terminator only where the case spells one out.
struct ValueCase {
    const char *name;
    DWORD type;
    std::string data;
};

// Every kind the product writes, and bytes that a text file must keep exactly.
const std::vector<ValueCase> &ValueCases()
{
    // Each length is given by hand because a plain literal would be cut at its first null.
    // "Talvera.Mapa\0" is 12 characters and a null, so 13. Some cases are irregular on purpose: a
    // REG_SZ with no terminator, one with a null inside, a REG_DWORD of two bytes and a value of
    // no bytes. All must come back unaltered.
    static const std::vector<ValueCase> cases = {
        {"", REG_SZ, std::string("Talvera.Mapa\0", 13)},
        {"Content Type", REG_SZ, std::string("application/x-qxm\0", 18)},
        {"Accents", REG_SZ, std::string("\xc0rea de treball \x80 \x81\0", 20)},
        {"Escapes", REG_SZ, std::string("a\"b\\c\nd\re\tf\x01g\0", 14)},
        {"AlwaysShowExt", REG_SZ, std::string("\0", 1)},
        {"NoTerminator", REG_SZ, std::string("abc", 3)},
        {"InnerNull", REG_SZ, std::string("ab\0cd\0", 6)},
        {"Path", REG_EXPAND_SZ, std::string("%SystemRoot%\\notepad.exe\0", 25)},
        {"List", REG_MULTI_SZ, std::string("one\0two words\0\0", 15)},
        {"EmptyList", REG_MULTI_SZ, std::string("\0", 1)},
        {"HideFileExt", REG_DWORD, std::string("\x01\x00\x00\x00", 4)},
        {"EditFlags", REG_BINARY, std::string("\x00\x00\x01\x00", 4)},
        {"Blob", REG_BINARY, std::string("\xff\x00\x7f\n", 4)},
        {"Nothing", REG_BINARY, std::string()},
        {"Quad", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
        {"ShortDword", REG_DWORD, std::string("\x01\x02", 2)},
    };
    return cases;
}

// Compares type, size and bytes of each case, for the process that wrote them and for the child
// that reads them from the file. An ASSERT here leaves only this function, not the calling test.
void ExpectValues(HKEY key)
{
    for (const ValueCase &c : ValueCases()) {
        // Eight spare bytes let a wrongly long answer show up as a size mismatch, and keep the
        // buffer pointer non-null for the empty value; a null pointer would turn the query into a
        // question about size only.
        std::vector<BYTE> buf(c.data.size() + 8, 0xCC);
        DWORD size = DWORD(buf.size()), type = 0;
        ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, buf.data(), &size), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<char *>(buf.data()), size), c.data) << c.name;
    }
}

} // namespace

// Checks the same values at three stages: through the handle that wrote them, as text in the hive
// after the key is closed, and in a new process that can know them only from the file.
TEST(Registry, EveryValueKindSurvivesTheFileAndANewProcess)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\TalveraTest\\Kinds");
    for (const ValueCase &c : ValueCases())
        ASSERT_EQ(RegSetValueExA(key, c.name, 0, c.type, reinterpret_cast<const BYTE *>(c.data.data()),
                                 DWORD(c.data.size())),
                  ERROR_SUCCESS)
            << c.name;
    ExpectValues(key);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // The hive is readable text.
    std::string text = tvtest::ReadFile(HiveFile("HKEY_CURRENT_USER"));
    // The default value, whose name is empty, is written as `@`. An ordinary string loses its
    // terminating null in the quoted form, and reading must add it again.
    EXPECT_NE(text.find("[Software\\TalveraTest\\Kinds]\n@=\"Talvera.Mapa\"\n\"Content Type\"=\"application/x-qxm\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"HideFileExt\"=dword:00000001\n"), std::string::npos);
    EXPECT_NE(text.find("\"EditFlags\"=hex:00,00,01,00\n"), std::string::npos);
    // Strings are held in the Windows-1252 code page but written as UTF-8: byte C0 becomes C3 80,
    // 80 (the euro sign) becomes E2 82 AC, and 81, which has no character of its own there,
    // becomes C2 81 so that it can be turned back.
    EXPECT_NE(text.find("\"Accents\"=\"\xc3\x80rea de treball \xe2\x82\xac \xc2\x81\"\n"), std::string::npos);
    EXPECT_NE(text.find("\"Escapes\"=\"a\\\"b\\\\c\\nd\\re\\tf\\x01g\"\n"), std::string::npos);
    EXPECT_NE(text.find("\"List\"=multi:\"one\",\"two words\"\n"), std::string::npos);
    // Quoted text could not tell an inner null from the final one, so this value falls back to its
    // bytes. The 1 in `hex(1)` is the number of REG_SZ, which keeps the type.
    EXPECT_NE(text.find("\"InnerNull\"=hex(1):61,62,00,63,64,00\n"), std::string::npos);

    EXPECT_EQ(tvtest::RunChildTest("RegistryChild.DISABLED_ReadsEveryValueKind"), 0);
}

// The DISABLED_ prefix keeps googletest from running this in an ordinary run; the parent test
// starts it by name. The parent's prefix must be adopted before the first registry call, or the
// values would be looked for in another place.
TEST(RegistryChild, DISABLED_ReadsEveryValueKind)
{
    if (!tvtest::AdoptParentPrefix()) GTEST_FAIL() << "runs only as the child of another test, which names it";
    HKEY key;
    // The key was created as "Software\TalveraTest\Kinds"; the different case here checks that key
    // paths ignore case after a reload too.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\talveratest\\KINDS", 0, KEY_READ, &key), ERROR_SUCCESS);
    ExpectValues(key);
    RegCloseKey(key);
}

TEST(Registry, QueriesReportSizesAndMissingValuesAsWindowsDoes)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\TalveraTest\\Query");
    const char text[] = "Talvera";
    ASSERT_EQ(RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE *>(text), sizeof text), ERROR_SUCCESS);

    // With no data buffer the call succeeds and gives the size needed, here 8: seven letters and
    // the null.
    DWORD size = 0, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof text);
    char small[4];
    // The size goes in as the buffer's capacity and comes out as the value's size. Four bytes are
    // too few for eight, so the call fails but still reports 8, and a caller can retry with enough
    // room.
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<LPBYTE>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof text);
    size = 16;
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, reinterpret_cast<LPBYTE>(small), &size),
              ERROR_FILE_NOT_FOUND);
    // Names ignore case.
    EXPECT_EQ(Text(key, "NAME"), std::string(text, sizeof text));

    // The old call: a key without a default reads as empty, a default that is not REG_SZ says so.
    char buf[64];
    // For the old call too the length is both input and output, so it is set again before each
    // query whose result is checked. An empty default gives length 1, the terminator alone.
    LONG len = sizeof buf;
    EXPECT_EQ(RegQueryValueA(HKEY_CURRENT_USER, "Software\\TalveraTest\\Query", buf, &len), ERROR_SUCCESS);
    EXPECT_EQ(len, 1);
    EXPECT_STREQ(buf, "");
    // This call creates the subkey and sets its default value. The text is read back whole below
    // although the size passed is 0, so the length must come from the string's terminator.
    ASSERT_EQ(RegSetValueA(key, "DefaultIcon", REG_SZ, "C:\\Talvera\\VI32.exe,7", 0), ERROR_SUCCESS);
    len = sizeof buf;
    EXPECT_EQ(RegQueryValueA(key, "DefaultIcon", buf, &len), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "C:\\Talvera\\VI32.exe,7");
    HKEY icon = Create(key, "ExpandIcon");
    const char expand[] = "%SystemRoot%\\x.dll,2";
    RegSetValueExA(icon, nullptr, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE *>(expand), sizeof expand);
    len = sizeof buf;
    // The error concerns the type only: the buffer is still filled, and with the text as stored,
    // `%SystemRoot%` not expanded.
    EXPECT_EQ(RegQueryValueA(key, "ExpandIcon", buf, &len), ERROR_INVALID_DATA);
    EXPECT_STREQ(buf, expand);
    EXPECT_EQ(RegQueryValueA(key, "NoSuchKey", buf, &len), ERROR_FILE_NOT_FOUND);
    RegCloseKey(icon);
    RegCloseKey(key);
}

TEST(Registry, EnumerationListsKeysSortedAndValuesInOrder)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\TalveraTest\\Enum");
    // Created out of order so that the sorted result below cannot come from insertion order. The
    // last name starts with a byte above ASCII and must sort after "zeta".
    for (const char *sub : {"zeta", "Alpha", "beta", "\xc9s"}) RegCloseKey(Create(key, sub));
    for (const char *name : {"z", "a", "m"}) RegSetValueExA(key, name, 0, REG_DWORD, (const BYTE *)"\1\0\0\0", 4);

    std::vector<std::string> keys;
    char name[32];
    for (DWORD i = 0;; i++) {
        // The length goes in as the buffer's size and comes out as the name's length without its
        // null, so it has to be reset on each turn; otherwise a short name would leave too little
        // room for a longer one.
        DWORD n = sizeof name;
        LONG r = RegEnumKeyExA(key, i, name, &n, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(r, ERROR_SUCCESS);
        EXPECT_EQ(n, strlen(name));
        keys.push_back(name);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "zeta", "\xc9s"}));
    // The first key, "Alpha", needs six characters with its null, so three must give
    // ERROR_MORE_DATA rather than a cut name.
    DWORD tiny = 3;
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &tiny, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    std::vector<std::string> values;
    for (DWORD i = 0;; i++) {
        DWORD n = sizeof name, size = 0, type = 0;
        // A null data pointer with a size asks only how large the value is, so type and size are
        // checked without fetching the bytes.
        LONG r = RegEnumValueA(key, i, name, &n, nullptr, &type, nullptr, &size);
        if (r == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(r, ERROR_SUCCESS);
        EXPECT_EQ(type, DWORD(REG_DWORD));
        EXPECT_EQ(size, 4u);
        values.push_back(name);
    }
    // Unlike subkeys, values keep the order in which they were first written.
    EXPECT_EQ(values, (std::vector<std::string>{"z", "a", "m"}));

    DWORD subkeys = 0, count = 0, longest = 0;
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, &longest, nullptr, &count, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 4u);
    EXPECT_EQ(count, 3u);
    // The longest subkey name is counted without its null: "Alpha" gives 5.
    EXPECT_EQ(longest, 5u);
    RegCloseKey(key);
}

TEST(Registry, DeletingFollowsWindowsNtRules)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\TalveraTest\\Delete");
    // One call creates both levels, and the handle refers to Grandchild, not Child. The steps
    // below depend on that: Grandchild is deleted while this handle is still open.
    HKEY child = Create(key, "Child\\Grandchild");
    RegSetValueExA(key, "v", 0, REG_SZ, (const BYTE *)"x", 2);

    EXPECT_EQ(RegDeleteValueA(key, "V"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "v"), ERROR_FILE_NOT_FOUND);
    // A key with subkeys stays.
    EXPECT_EQ(RegDeleteKeyA(key, "Child"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(key, "child\\grandchild"), ERROR_SUCCESS);
    // The handle to a deleted key no longer reaches anything.
    EXPECT_EQ(RegSetValueExA(child, "x", 0, REG_SZ, (const BYTE *)"x", 2), ERROR_KEY_DELETED);
    // The same call was refused above; it succeeds now because the only subkey has gone.
    EXPECT_EQ(RegDeleteKeyA(key, "Child"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(key, "Child"), ERROR_FILE_NOT_FOUND);
    HKEY gone;
    EXPECT_EQ(RegOpenKeyExA(key, "Child", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    // A deleted key's handle is still a valid handle and has to be closed. Closing it a second
    // time is an error, which shows that the first close really released it.
    EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(child), ERROR_INVALID_HANDLE);
    RegCloseKey(key);
}

TEST(Registry, ClassesRootIsTheMachineClassesAndHandlesKeepTheirRights)
{
    HKEY cls = Create(HKEY_CLASSES_ROOT, ".tvreg");
    // The size counts the terminator: 11 characters and a null make 12.
    RegSetValueExA(cls, nullptr, 0, REG_SZ, (const BYTE *)"Talvera.Reg", 12);
    RegCloseKey(cls);
    HKEY machine;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\.TVREG", 0, KEY_READ, &machine), ERROR_SUCCESS);
    EXPECT_EQ(Text(machine, nullptr), std::string("Talvera.Reg\0", 12));

    // A key opened for reading refuses writes; creating under it needs the right too.
    EXPECT_EQ(RegSetValueExA(machine, "x", 0, REG_SZ, (const BYTE *)"x", 2), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(machine, nullptr), ERROR_ACCESS_DENIED);
    HKEY sub;
    EXPECT_EQ(RegCreateKeyExA(machine, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
    // Rights work in both directions: a handle with only KEY_SET_VALUE may not read, not even to
    // ask for a size.
    HKEY write_only;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".tvreg", 0, KEY_SET_VALUE, &write_only), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(write_only, nullptr, nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    RegCloseKey(write_only);
    RegCloseKey(machine);

    DWORD disposition = 0;
    // Creating a key that exists opens it, and the disposition tells the two outcomes apart. Read
    // access is enough here, as nothing new is made.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, ".tvreg", 0, nullptr, 0, KEY_READ, nullptr, &sub, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    RegCloseKey(sub);
    EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(0x1234), "x", 0, KEY_READ, &sub), ERROR_INVALID_HANDLE);
}

TEST(Registry, ChangesOfOtherProcessesAreSeenAndNoneIsLost)
{
    static int run = 0; // a key of its own for every run of the test
    // Without a fresh key, values left by an earlier round in the same process, as with
    // --gtest_repeat, would already be there and the count below could hide a lost write.
    std::string shared = "Software\\TalveraTest\\Shared" + std::to_string(++run);
    HKEY key = Create(HKEY_CURRENT_USER, shared.c_str());
    const int kEach = 40;
    // Two processes write at once: each change is a read, a change and a write under the prefix lock.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    bool child = pid == 0;
    // Both processes run this loop after the fork, each with its own name prefix, so no value
    // overwrites another's and any loss shows in the count. A failed write ends the child with
    // status 1; in the parent it shows up as a missing value.
    for (int i = 0; i < kEach; i++) {
        std::string name = std::string(child ? "child" : "parent") + std::to_string(i);
        DWORD v = DWORD(i);
        if (RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4) != ERROR_SUCCESS &&
            child)
            _exit(1);
    }
    // A process that ends without its exit handlers writes what waits first.
    if (child) _exit(RegFlushKey(key) == ERROR_SUCCESS ? 0 : 1);
    // The parent has to wait before it counts, since the child may still be writing. Its exit
    // status also tells whether the child's last flush succeeded.
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    DWORD count = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    // 40 values from each process make 80. A process that wrote back a stale copy of the hive
    // would drop some of the other's.
    EXPECT_EQ(count, DWORD(2 * kEach));
    DWORD v = 0, size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "child39", nullptr, nullptr, reinterpret_cast<LPBYTE>(&v), &size), ERROR_SUCCESS);
    EXPECT_EQ(v, 39u);

    // An edit of the file by hand is read on the next call.
    std::string file = HiveFile("HKEY_CURRENT_USER");
    std::string text = tvtest::ReadFile(file);
    size_t at = text.find("\"child0\"=dword:00000000\n");
    ASSERT_NE(at, std::string::npos);
    // The 24 characters replaced are the whole line, newline included: 8 for the quoted name, 1
    // for `=`, 6 for `dword:`, 8 digits and the newline. One line changes and one is new, so both
    // kinds of edit are checked through a handle opened long before.
    text.replace(at, 24, "\"child0\"=dword:0000abcd\n\"byhand\"=\"1\"\n");
    tvtest::WriteFile(file, text);
    EXPECT_EQ(Text(key, "byhand"), std::string("1\0", 2));
    size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "child0", nullptr, nullptr, reinterpret_cast<LPBYTE>(&v), &size), ERROR_SUCCESS);
    EXPECT_EQ(v, 0xabcdu);
    RegCloseKey(key);
}

TEST(Registry, AFailedWriteLeavesTheOldFileWholeAndTheChangeUndone)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\TalveraTest\\Safe");
    RegSetValueExA(key, "kept", 0, REG_SZ, (const BYTE *)"yes", 4);
    // The flush puts "kept" in the file before its text is saved for comparison; a change still
    // waiting would make later comparisons fail for the wrong reason.
    ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    std::string file = HiveFile("HKEY_CURRENT_USER");
    std::string before = tvtest::ReadFile(file);

    // The temporary file cannot be made.
    fs::create_directory(file + ".tmp");
    EXPECT_NE(RegSetValueExA(key, "lost", 0, REG_SZ, (const BYTE *)"no", 3), ERROR_SUCCESS);
    // The directory must go again, since it holds the name of the temporary file and would make
    // the next writes fail as well.
    fs::remove(file + ".tmp");
    EXPECT_EQ(tvtest::ReadFile(file), before);
    EXPECT_EQ(Text(key, "lost"), "<missing>");

    // The disk fills up halfway through the temporary file.
    EXPECT_EQ(tvtest::RunUnderFileSizeLimit(before.size() / 2, [&] {
                  // The value alone is as long as the whole old hive, while the limit is half of
                  // that, so the new file cannot fit whatever else it holds.
                  std::string big(before.size(), 'x');
                  // The change is taken, and its write, when the key is flushed, finds the disk full.
                  LONG r = RegSetValueExA(key, "big", 0, REG_SZ, reinterpret_cast<const BYTE *>(big.c_str()),
                                          DWORD(big.size() + 1));
                  if (r == ERROR_SUCCESS) r = RegFlushKey(key);
                  EXPECT_EQ(r, ERROR_DISK_FULL);
              }),
              0);
    EXPECT_EQ(tvtest::ReadFile(file), before);
    // A half-written temporary file must not be left behind, and the queries after this check that
    // memory has dropped the failed value while keeping the earlier one.
    EXPECT_FALSE(fs::exists(file + ".tmp"));
    EXPECT_EQ(Text(key, "big"), "<missing>");
    EXPECT_EQ(Text(key, "kept"), std::string("yes\0", 4));
    RegCloseKey(key);
}

TEST(Registry, AHiveWithABadLineIsReadButNeverRewritten)
{
    // The machine hive is left to this test alone: it is put back afterwards.
    std::string file = HiveFile("HKEY_LOCAL_MACHINE");
    std::string saved = tvtest::ReadFile(file);
    // Two lines are wrong: a dword with two digits instead of eight, and a line of no known form.
    // The valid lines around them must still be read.
    std::string bad = "[Software\\Hand]\n\"good\"=\"1\"\n\"broken\"=dword:12\nnot a line\n[Software\\Hand\\Sub]\n";
    tvtest::WriteFile(file, bad);
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Hand", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(Text(key, "good"), std::string("1\0", 2));
    EXPECT_EQ(Text(key, "broken"), "<missing>");
    EXPECT_EQ(RegSetValueExA(key, "new", 0, REG_SZ, (const BYTE *)"x", 2), 1015); // ERROR_REGISTRY_CORRUPT
    // The refused write must leave the file byte for byte as it was, bad lines included, so that
    // whoever edited it by hand can still correct them.
    EXPECT_EQ(tvtest::ReadFile(file), bad);
    RegCloseKey(key);
    tvtest::WriteFile(file, saved);
}

TEST(Registry, KeyNamesWithControlCharactersAreRefusedWhenAHiveIsRead)
{
    std::string file = HiveFile("HKEY_LOCAL_MACHINE");
    std::string saved = tvtest::ReadFile(file);
    // Explicit lengths keep the nulls inside the names: in the middle, at the end and as the whole
    // name. The \x01 case covers a control character that is not a null.
    const std::string noms[] = {std::string("Soft\0ware", 9), std::string("Software\\A\0", 12), "Software\\B\x01",
                                std::string("\0", 1)};
    for (const std::string &nom : noms) {
        // The bad section comes after a good one, so the check at the end of each round can show
        // that one bad name does not cost the rest of the hive.
        std::string text = "[Software\\Walk]\n\"v\"=\"1\"\n[" + nom + "]\n\"w\"=\"2\"\n";
        tvtest::WriteFile(file, text);
        // A walk of the whole tree ends and meets no key whose name reads shorter than it is.
        std::vector<HKEY> pendents = {HKEY_LOCAL_MACHINE};
        int claus = 0;
        while (!pendents.empty() && claus < 100) {
            HKEY k = pendents.back();
            pendents.pop_back();
            for (DWORD i = 0;; i++) {
                char name[300];
                DWORD n = sizeof name;
                if (RegEnumKeyExA(k, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
                EXPECT_EQ(n, std::strlen(name)) << "in " << text;
                EXPECT_GT(n, 0u) << "in " << text;
                HKEY sub;
                if (n && RegOpenKeyExA(k, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) pendents.push_back(sub);
                claus++;
            }
            // The root is a predefined handle that this test did not open; every other key on the
            // stack came from RegOpenKeyExA and is closed once visited.
            if (k != HKEY_LOCAL_MACHINE) RegCloseKey(k);
        }
        EXPECT_LT(claus, 100) << "the walk does not end";
        // Entries remain only if the limit stopped the walk; their handles are closed here.
        for (HKEY k : pendents) RegCloseKey(k);
        HKEY key;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Walk", 0, KEY_READ, &key), ERROR_SUCCESS);
        EXPECT_EQ(Text(key, "v"), std::string("1\0", 2));
        RegCloseKey(key);
    }
    tvtest::WriteFile(file, saved);
}

// -------------------------------------------------------------------------------------------------------------

TEST(Profiles, WritesKeepTheRestOfTheFile)
{
    std::string folder = tvtest::NewFolder("profiles");
    std::string linux = folder + "/test.ini";
    // The profile calls take a Windows path, while the test reads and writes the same file by its
    // Linux path.
    std::string windows = compat::WindowsPath(linux);
    tvtest::WriteFile(linux, "; comment\r\n[Viewers]\r\nTYPE0=image/x\r\n\r\n[Other]\r\nkey = \"quoted value\" \r\n");
    const char *w = windows.c_str();

    struct Step {
        const char *section, *key, *value;
    } steps[] = {
        {"viewers", "TYPE1", "application/x-qxz"}, // into the existing section, after its last key
        {"Viewers", "type0", "image/y"},           // replaced in place
        {"New", "a", "1"},                         // a new section at the end
        {"Other", "gone", nullptr},                // deleting what is not there changes nothing
    };
    for (const Step &s : steps) EXPECT_TRUE(WritePrivateProfileStringA(s.section, s.key, s.value, w)) << s.key;
    // TYPE1 goes before the blank line that closes its section, and the replaced key takes the
    // spelling of the new call, `type0`. The comment, the CRLF line ends and the odd spacing in
    // [Other] stay as they were.
    EXPECT_EQ(tvtest::ReadFile(linux), "; comment\r\n[Viewers]\r\ntype0=image/y\r\nTYPE1=application/x-qxz\r\n\r\n"
                                       "[Other]\r\nkey = \"quoted value\" \r\n\r\n[New]\r\na=1\r\n");

    char buf[64];
    struct Read {
        const char *section, *key, *def;
        const char *expected;
    } reads[] = {
        {"OTHER", "KEY", "", "quoted value"}, // case ignored, blanks and quotes removed
        {"Viewers", "TYPE9", "none  ", "none"},
        {"Missing", "x", nullptr, ""},
    };
    // A default loses its trailing blanks just as a stored value does, and a null default reads as
    // an empty string. The returned count leaves out the terminator.
    for (const Read &r : reads) {
        DWORD n = GetPrivateProfileStringA(r.section, r.key, r.def, buf, sizeof buf, w);
        EXPECT_STREQ(buf, r.expected) << r.key;
        EXPECT_EQ(n, strlen(r.expected));
    }
    // Lists of sections and of keys, each ended by a null, then a second one.
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, nullptr, buf, sizeof buf, w);
    // The count includes the null after each name but not the closing one: 8 + 6 + 4 = 18, so n +
    // 1 takes in all 19 bytes.
    EXPECT_EQ(std::string(buf, n + 1), std::string("Viewers\0Other\0New\0\0", 19));
    n = GetPrivateProfileStringA("Viewers", nullptr, nullptr, buf, sizeof buf, w);
    EXPECT_EQ(std::string(buf, n + 1), std::string("type0\0TYPE1\0\0", 13));
    // Cut texts: a value keeps size - 1 characters, a list ends with two nulls at size - 2.
    EXPECT_EQ(GetPrivateProfileStringA("Viewers", "TYPE1", "", buf, 6, w), 5u);
    EXPECT_STREQ(buf, "appli");
    // Six bytes hold four characters and the two closing nulls, so "Viewers" is cut to "View" and
    // the call returns 4.
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, nullptr, buf, 6, w), 4u);
    EXPECT_EQ(std::string(buf, 6), std::string("View\0\0", 6));
    EXPECT_EQ(GetPrivateProfileIntA("New", "a", 7, w), 1u);
    EXPECT_EQ(GetPrivateProfileIntA("New", "b", 7, w), 7u);

    // A null key removes the whole section, header included. A null value removes only that key,
    // so [New] stays as an empty section.
    EXPECT_TRUE(WritePrivateProfileStringA("Viewers", nullptr, nullptr, w));
    EXPECT_TRUE(WritePrivateProfileStringA("New", "a", nullptr, w));
    EXPECT_EQ(tvtest::ReadFile(linux), "; comment\r\n[Other]\r\nkey = \"quoted value\" \r\n\r\n[New]\r\n");

    // A text that would break the file's lines is refused and the file stays.
    std::string before = tvtest::ReadFile(linux);
    // Written as given, this value would add a section and a key of its own. The next two calls
    // try an `=` in a key and a `]` in a section name, which would make the line read back as
    // something else.
    EXPECT_FALSE(WritePrivateProfileStringA("New", "a", "x\r\n[Evil]\r\nb=1", w));
    EXPECT_FALSE(WritePrivateProfileStringA("New", "a=b", "1", w));
    EXPECT_FALSE(WritePrivateProfileStringA("Ne]w", "a", "1", w));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(tvtest::ReadFile(linux), before);
}

TEST(Profiles, ANulEndsAValueAndTheBlanksBeforeItGo)
{
    std::string folder = tvtest::NewFolder("profiles");
    std::string linux = folder + "/nul.ini";
    std::string windows = compat::WindowsPath(linux);
    // The length, 39, carries the text past its two nulls. For `q` the order of steps matters: the
    // value is cut at the null, then the blank before it goes, and only then does the text end in
    // a quote, so that the pair can be removed and `a b` is left.
    tvtest::WriteFile(linux, std::string("[S]\r\nURL=http://  \0  * x\r\nq=\"a b\" \0 y\r\n", 39));
    char buf[64];
    EXPECT_EQ(GetPrivateProfileStringA("S", "URL", "", buf, sizeof buf, windows.c_str()), 7u);
    EXPECT_STREQ(buf, "http://");
    EXPECT_EQ(GetPrivateProfileStringA("S", "q", "", buf, sizeof buf, windows.c_str()), 3u);
    EXPECT_STREQ(buf, "a b");
}

TEST(Profiles, WinIniLivesInTheWindowsFolder)
{
    ASSERT_TRUE(WriteProfileStringA("Extensions", "qxm", "C:\\Talvera\\VI32.exe ^.qxm"));
    std::string linux = tvtest::PrefixFolder() + "/drive_c/Windows/win.ini";
    // With no file name given, the call writes to win.ini under the prefix's Windows folder,
    // creating the section if it is missing, with CRLF line ends.
    EXPECT_NE(tvtest::ReadFile(linux).find("[Extensions]\r\nqxm=C:\\Talvera\\VI32.exe ^.qxm\r\n"), std::string::npos);
    char buf[MAX_PATH];
    EXPECT_GT(GetProfileStringA("extensions", "QXM", "", buf, sizeof buf), 0u);
    EXPECT_STREQ(buf, "C:\\Talvera\\VI32.exe ^.qxm");
    // A bare file name is in the Windows folder too.
    EXPECT_GT(GetPrivateProfileStringA("Extensions", "qxm", "", buf, sizeof buf, "WIN.INI"), 0u);
    // Removes the entry so that the prefix is left without it; the read that follows gets the
    // empty default and so a length of 0.
    EXPECT_TRUE(WriteProfileStringA("Extensions", "qxm", nullptr));
    EXPECT_EQ(GetProfileStringA("Extensions", "qxm", "", buf, sizeof buf), 0u);
}
