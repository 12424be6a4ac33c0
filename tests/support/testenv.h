// The test environment: every test process runs with a temporary TALVERA_PREFIX and the script user
// driver, and finds the real message tables in res/.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "compat/ui.h"

namespace tvtest {

// The Linux folder of the prefix of this test process (removed at exit).
const std::string &PrefixFolder();
// A new empty folder under the prefix for one test; Linux path.
std::string NewFolder(const std::string &name);
// The Windows form of a Linux path, as the library takes it.
std::string W(const std::string &linux_path);
// The Linux path of the source tree's res/ folder, and of a file in it.
std::string ResFolder();
std::string ResFile(const std::string &name);
// res/ as the working data folder while the object lives, so the product's own tables are found there.
class ResWorkFolder {
  public:
    ResWorkFolder();
    ~ResWorkFolder();
    ResWorkFolder(const ResWorkFolder &) = delete;
    ResWorkFolder &operator=(const ResWorkFolder &) = delete;

  private:
    char *previous_;
    char *res_;
};
// The Linux path of tests/fixtures/NAME.
std::string Fixture(const std::string &name);

// Opens the real message tables of res/ once per test process, in English; false when they fail to open.
bool OpenMessageTables();

// Runs one test of this binary in a new process (not a fork: it starts with nothing cached) on the
// prefix of this process; its exit status. A child's test is named as gtest's disabled tests are
// ("Suite.DISABLED_Name"), so that a run of the whole binary lists it as disabled instead of skipping it.
int RunChildTest(const std::string &test);
// In a child started by RunChildTest: works on the parent's prefix; false when not such a child.
bool AdoptParentPrefix();

// Waits until every process that this one started has ended (a child that has ended but is not yet
// reaped counts as ended); false when one still runs after a minute. A test that checks that a call ran
// nothing waits on this first: whatever the call started has then done all it would do.
bool WaitForChildProcesses();
// A process of this one's that runs on purpose while the tests do (a test server, which lives as long as
// the test process): WaitForChildProcesses does not wait for it while it is marked. Its starter unmarks it
// when it stops it, before it is reaped and its number can come back.
void MarkServerProcess(long pid, bool server);

// Writes a file (bytes as given) at a Linux path, creating its folders.
void WriteFile(const std::string &linux_path, const std::string &bytes);
std::string ReadFile(const std::string &linux_path);

// What a shell command prints on its standard output (for outside tools that check our files).
std::string CommandOutput(const std::string &command);
// The same output as lines, without their line feeds; a last line without one counts too.
inline std::vector<std::string> CommandOutputLines(const std::string &command)
{
    std::string output = CommandOutput(command);
    std::vector<std::string> lines;
    size_t p = 0;
    for (size_t q; (q = output.find('\n', p)) != std::string::npos; p = q + 1) lines.push_back(output.substr(p, q - p));
    if (p < output.size()) lines.push_back(output.substr(p));
    return lines;
}

// The path of a program of the build (its name without ".exe"), in the form this system runs it.
std::string BuildProgram(const std::string &name);
// Runs a command line through the system's command interpreter (as std::system): the command's exit
// code, or -1 when it could not run or did not end normally.
int RunCommand(const std::string &command);
// One argument of such a command line, quoted so that the program gets it as it stands.
std::string QuoteForCommand(const std::string &arg);

// A turn at what the whole desktop shares on Windows (the clipboard, the launcher's window, the
// associations in the registry): test processes holding a turn of one name run one at a time. The Linux
// layer keeps each of those per process, and there a turn costs nothing.
class SystemTurn {
  public:
    explicit SystemTurn(const char *name);
    ~SystemTurn();
    SystemTurn(const SystemTurn &) = delete;
    SystemTurn &operator=(const SystemTurn &) = delete;

  private:
    [[maybe_unused]] void *mutex_ = nullptr; // the Windows form's; unused on Linux
};
// The turn of the tests that put text on the clipboard and read it back.
inline constexpr char kClipboardTurn[] = "TalveraProvaPortaretalls";

// The script driver installed for the whole test process: boxes shown and sounds made are kept here.
compat::ui::ScriptDriver &User();
// Forgets the boxes, sounds and queued answers of earlier tests.
void ResetUser();

// An environment variable of this process set (or, without a value, removed) while it lives, for the
// children a test starts; put back afterwards.
class EnvVariable {
  public:
    EnvVariable(const char *name, const char *value) : name_(name)
    {
        if (const char *v = getenv(name)) old_ = v, had_ = true;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvVariable()
    {
        if (had_) setenv(name_.c_str(), old_.c_str(), 1);
        else unsetenv(name_.c_str());
    }
    EnvVariable(const EnvVariable &) = delete;
    EnvVariable &operator=(const EnvVariable &) = delete;

  private:
    std::string name_, old_;
    bool had_ = false;
};

} // namespace tvtest
