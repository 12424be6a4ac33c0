#include "testenv.h"

#include "data_compilacio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

#include "compat/paths.h"
#include "general/ini.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "topogen/enllac_analisi.h"

namespace fs = std::filesystem;

// AddressSanitizer's defaults for the test programs (ASAN_OPTIONS still overrides them). Its allocator hands
// freed pages back to the system every few seconds, and the next allocations fault them in afresh: on a busy
// machine that was a fifth of a test's page faults. Keeping them checks exactly the same.
extern "C" const char *__asan_default_options() { return "allocator_release_to_os_interval_ms=-1"; }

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
        std::string tmpl = (fs::temp_directory_path() / "talvera-test-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        if (!mkdtemp(buf.data())) std::abort();
        g_prefix = buf.data();
        // A death-test child started anew (the "threadsafe" style), or a child test that a parent runs,
        // often ends by exit() inside its test, which skips TearDown: its own prefix goes at exit instead.
        // A forked child shares its parent's prefix and must leave it alone.
        if (!GTEST_FLAG_GET(internal_run_death_test).empty() || getenv("TALVERA_CHILD_TEST"))
            std::atexit(RemovePrefix);
        fs::create_directories(g_prefix + "/drive_c");
        setenv("TALVERA_PREFIX", g_prefix.c_str(), 1);
        // The library's temporary folder is this process's own: tests that run at the same time cannot see
        // each other's temporary files, and a test can check that it left none.
        fs::create_directories(g_prefix + "/tmp");
        setenv("TMPDIR", (g_prefix + "/tmp").c_str(), 1);
        unsetenv("TALVERA_UI");
        auto driver = std::make_unique<compat::ui::ScriptDriver>();
        g_user = driver.get();
        compat::ui::SetDriver(std::move(driver));
    }
    void TearDown() override
    {
        // Profiles still cached are written back while their folder and the box driver are there, not at
        // exit into a folder already removed.
        AlliberaCacheINI();
        std::error_code ec;
        if (!getenv("TALVERA_KEEP_PREFIX")) fs::remove_all(g_prefix, ec);
    }
};

} // namespace

const std::string &PrefixFolder() { return g_prefix; }

std::string NewFolder(const std::string &name)
{
    static int counter = 0;
    std::string path = g_prefix + "/t" + std::to_string(++counter) + "_" + name;
    fs::create_directories(path);
    return path;
}

std::string W(const std::string &linux_path) { return compat::WindowsPath(linux_path); }

std::string ResFolder() { return std::string(TALVERA_SOURCE_DIR) + "/res"; }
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
std::string Fixture(const std::string &name) { return std::string(TALVERA_SOURCE_DIR) + "/tests/fixtures/" + name; }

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
    std::string filter = "--gtest_filter=" + test;
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::vector<std::string> env_text;
    for (char **e = environ; *e; e++) {
        // The child runs one named test: the parent's shard must not filter it out.
        if (strncmp(*e, "GTEST_SHARD_INDEX=", 18) == 0 || strncmp(*e, "GTEST_TOTAL_SHARDS=", 19) == 0) continue;
        env_text.push_back(*e);
    }
    env_text.push_back("TALVERA_PARENT_PREFIX=" + g_prefix);
    env_text.push_back("TALVERA_CHILD_TEST=1");
    std::vector<char *> env;
    for (std::string &e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    char self[] = "/proc/self/exe";
    std::vector<char *> argv{self, filter.data(), disabled.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), env.data()) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool AdoptParentPrefix()
{
    const char *parent = getenv("TALVERA_PARENT_PREFIX");
    if (!getenv("TALVERA_CHILD_TEST") || !parent) return false;
    setenv("TALVERA_PREFIX", parent, 1);
    return true;
}

namespace {
std::mutex g_servidors_mutex;
std::set<long> g_servidors;
} // namespace

void MarkServerProcess(long pid, bool server)
{
    std::lock_guard<std::mutex> l(g_servidors_mutex);
    if (server) g_servidors.insert(pid);
    else g_servidors.erase(pid);
}

bool WaitForChildProcesses()
{
    std::set<long> servidors;
    {
        std::lock_guard<std::mutex> l(g_servidors_mutex);
        servidors = g_servidors;
    }
    for (int i = 0; i < 60000; i++) {
        bool running = false;
        for (const fs::directory_entry &task : fs::directory_iterator("/proc/self/task")) {
            std::ifstream children(task.path() / "children");
            for (long pid; children >> pid && !running;) {
                if (servidors.count(pid)) continue;
                // The state is the field after the parenthesised command name: Z when it has ended.
                std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
                size_t end = stat.rfind(')');
                running = end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z' && stat[end + 2] != 'X';
            }
            if (running) break;
        }
        if (!running) return true;
        usleep(1000);
    }
    return false;
}

void WriteFile(const std::string &linux_path, const std::string &bytes)
{
    fs::path p(linux_path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(linux_path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ReadFile(const std::string &linux_path)
{
    // In blocks: test code is unoptimised, and a character at a time cost seconds on a program's copy.
    std::ifstream in(linux_path, std::ios::binary);
    std::string bytes;
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0) bytes.append(block, size_t(in.gcount()));
    return bytes;
}

std::string CommandOutput(const std::string &command)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::string BuildProgram(const std::string &name) { return std::string(TALVERA_BINARY_DIR) + "/" + name; }

int RunCommand(const std::string &command)
{
    int r = std::system(command.c_str());
    return r != -1 && WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

std::string QuoteForCommand(const std::string &arg)
{
    std::string out = "'";
    for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

SystemTurn::SystemTurn(const char *) {}
SystemTurn::~SystemTurn() = default;

compat::ui::ScriptDriver &User() { return *g_user; }

void ResetUser()
{
    g_user->Clear();
    g_user->answers_required = false;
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
