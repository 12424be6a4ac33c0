// The test environment of a Windows build: every test process works in a temporary folder of its own,
// finds the real message tables in res/, and has the script user driver answer the real boxes and dialogs
// of the test thread (user.cpp).
#include "testenv.h"

#include "data_compilacio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <process.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include "compat/paths.h"
#include "general/ini.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "topogen/enllac_analisi.h"
#include "user.h"

namespace fs = std::filesystem;

namespace tvtest {

namespace {

std::string g_prefix;
compat::ui::ScriptDriver *g_user = nullptr;

void RemovePrefix()
{
    std::error_code ec;
    if (!g_prefix.empty() && !getenv("TALVERA_KEEP_PREFIX")) fs::remove_all(g_prefix, ec);
}

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        fs::path base = fs::temp_directory_path();
        for (unsigned n = GetCurrentProcessId() * 7919u + GetTickCount();; n++) {
            fs::path p = base / ("talvera-test-" + std::to_string(n));
            std::error_code ec;
            if (fs::create_directory(p, ec)) {
                g_prefix = p.string();
                break;
            }
            if (ec && ec != std::errc::file_exists) std::abort();
        }
        // A death-test child, or a child test that a parent runs, often ends by exit() inside its test, which
        // skips TearDown: its own folder goes at exit instead.
        if (!GTEST_FLAG_GET(internal_run_death_test).empty() || getenv("TALVERA_CHILD_TEST")) std::atexit(RemovePrefix);
        // The library's temporary folder is this process's own, as on Linux.
        fs::create_directories(g_prefix + "\\tmp");
        _putenv_s("TMP", (g_prefix + "\\tmp").c_str());
        _putenv_s("TEMP", (g_prefix + "\\tmp").c_str());
        _putenv_s("TALVERA_UI", "");
        auto driver = std::make_unique<compat::ui::ScriptDriver>();
        g_user = driver.get();
        compat::ui::SetDriver(std::move(driver));
        win32::StartUser();
    }
    void TearDown() override
    {
        // Profiles still cached are written back while their folder and the box driver are there: at exit
        // the folder is gone, and a box shown after the run-time has begun to shut down never returns.
        AlliberaCacheINI();
        RemovePrefix();
    }
};

} // namespace

const std::string &PrefixFolder() { return g_prefix; }

std::string SourceFolder();

std::string NewFolder(const std::string &name)
{
    static int counter = 0;
    std::string path = g_prefix + "\\t" + std::to_string(++counter) + "_" + name;
    fs::create_directories(path);
    return path;
}

// The source tree: a cross build names it by its Linux path, which Wine shows as drive Z:.
std::string SourceFolder()
{
    std::string s = TALVERA_SOURCE_DIR;
    return s.size() > 0 && s[0] == '/' ? "Z:" + s : s;
}

std::string W(const std::string &linux_path) { return compat::WindowsPath(linux_path); }

std::string ResFolder() { return SourceFolder() + "/res"; }
std::string ResFile(const std::string &name) { return ResFolder() + "/" + name; }
ResWorkFolder::ResWorkFolder() : previous_(DirectoriTreball), res_(strdup(W(ResFolder()).c_str()))
{
    DirectoriTreball = res_;
}
ResWorkFolder::~ResWorkFolder()
{
    DirectoriTreball = previous_;
    free(res_);
}
std::string Fixture(const std::string &name) { return SourceFolder() + "/tests/fixtures/" + name; }

bool OpenMessageTables()
{
    static bool open = false;
    if (!open && IniciaStb(compat::WindowsPath(ResFile("inst_qx10.exe")).c_str(), 13) == 0) {
        CanviaIdiomaStb(1);
        open = true;
    }
    return open;
}

int RunChildTest(const std::string &test)
{
    // The child runs one named test: the parent's shard must not filter it out.
    std::string shards = getenv("GTEST_TOTAL_SHARDS") ? getenv("GTEST_TOTAL_SHARDS") : "";
    std::string index = getenv("GTEST_SHARD_INDEX") ? getenv("GTEST_SHARD_INDEX") : "";
    _putenv_s("GTEST_TOTAL_SHARDS", "");
    _putenv_s("GTEST_SHARD_INDEX", "");
    _putenv_s("TALVERA_PARENT_PREFIX", g_prefix.c_str());
    _putenv_s("TALVERA_CHILD_TEST", "1");
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string filter = "--gtest_filter=" + test;
    std::string quoted = "\"" + std::string(self) + "\"";
    const char *argv[] = {quoted.c_str(), filter.c_str(), "--gtest_also_run_disabled_tests", nullptr};
    intptr_t r = _spawnv(_P_WAIT, self, argv);
    _putenv_s("TALVERA_CHILD_TEST", "");
    _putenv_s("TALVERA_PARENT_PREFIX", "");
    _putenv_s("GTEST_TOTAL_SHARDS", shards.c_str());
    _putenv_s("GTEST_SHARD_INDEX", index.c_str());
    return int(r);
}

bool AdoptParentPrefix()
{
    const char *parent = getenv("TALVERA_PARENT_PREFIX");
    if (!getenv("TALVERA_CHILD_TEST") || !parent || !*parent) return false;
    _putenv_s("TALVERA_PREFIX", parent);
    return true;
}

void WriteFile(const std::string &path, const std::string &bytes)
{
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ReadFile(const std::string &path)
{
    // In blocks: test code is unoptimised, and a character at a time cost seconds on a program's copy.
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0) bytes.append(block, size_t(in.gcount()));
    return bytes;
}

bool WaitForChildProcesses()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    bool ended = true;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ParentProcessID != GetCurrentProcessId()) continue;
        HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID);
        if (!child) continue; // already gone
        if (WaitForSingleObject(child, 60000) != WAIT_OBJECT_0) ended = false;
        CloseHandle(child);
    }
    CloseHandle(snapshot);
    return ended;
}

std::string CommandOutput(const std::string &command)
{
    std::string out;
    FILE *p = _popen(command.c_str(), "rb");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    _pclose(p);
    return out;
}

compat::ui::ScriptDriver &User() { return *g_user; }

void ResetUser()
{
    g_user->Clear();
    g_user->answers_required = false;
}

// The build folder, like the source tree, is a Linux path that Wine shows as drive Z:.
std::string BuildProgram(const std::string &name)
{
    std::string s = TALVERA_BINARY_DIR;
    if (!s.empty() && s[0] == '/') s = "Z:" + s;
    return compat::WindowsPath(s + "/" + name + ".exe");
}

// The run-time's system() gives the command's exit code itself. cmd.exe /c drops the first and the last
// quote of a line that starts with one: the extra pair keeps the quotes of the command's own arguments.
int RunCommand(const std::string &command) { return std::system(("\"" + command + "\"").c_str()); }

std::string QuoteForCommand(const std::string &arg)
{
    // Always quoted, for cmd.exe's own special characters; the backslashes before a quote, or before the
    // closing one, doubled, as the run-time splits a command line.
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            backslashes++;
            continue;
        }
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        out += c;
        backslashes = 0;
    }
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

SystemTurn::SystemTurn(const char *name) : mutex_(CreateMutexA(nullptr, FALSE, name))
{
    if (mutex_) WaitForSingleObject(mutex_, INFINITE);
}

SystemTurn::~SystemTurn()
{
    if (!mutex_) return;
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
}

} // namespace tvtest

int main(int argc, char **argv)
{
    if (int code; tvtest::AnswerBuildDateQuery(argc, argv, &code)) return code;
    EnllacaCapesAnalisi();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new tvtest::Environment);
    return RUN_ALL_TESTS();
}
