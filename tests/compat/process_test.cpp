/*
 * Tries the compat versions of the Windows process, shell, event and library calls on real Linux
 * programs. Many tests make a Recorder, a script that stores its arguments, start it through
 * CreateProcessA, spawnl or ShellExecuteExA, wait for it to end, and compare Read() with what was
 * sent. RegisterText puts file classes and address schemes in the registry for the ShellExecute
 * tests to find. Tests named DISABLED_ in ProcessesChild and EventsChild are the other half of a
 * parent test, which runs them in a second process of this program; started alone they fail.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <windows.h>
#include <zlib.h>

#include "compat/paths.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

// A program that writes each argument it gets, in brackets, one a line, into a file beside it.
struct Recorder {
    // The script and its output are reached here by their Linux names; windows_path names the same
    // script in the form handed to the calls under test.
    std::string linux_path, windows_path, output;
    explicit Recorder(const std::string &name, const std::string &folder = "")
    {
        // Without a folder the script gets a new one. With one it goes there, which a test needs
        // when the command reaches the script by a fixed path.
        std::string dir = folder.empty() ? tvtest::NewFolder("recorder") : folder;
        fs::create_directories(dir);
        linux_path = dir + "/" + name;
        output = dir + "/" + name + ".out";
        // printf repeats its format for each argument, and "$@" in quotes keeps blanks and empty
        // arguments as they came. The ">" empties the file first, so a second run replaces the
        // result of the one before. The output path stands in single quotes in the script, so
        // neither folder nor name may contain one.
        tvtest::WriteFile(linux_path, "#!/bin/sh\nprintf '[%s]\\n' \"$@\" > '" + output + "'\n");
        // Without the execute permission the system would refuse to start the script.
        chmod(linux_path.c_str(), 0755);
        windows_path = compat::WindowsPath(linux_path);
    }
    // Takes the stored lines apart again. For "[a]\n[b c]\n" the first end mark is at 2, which
    // gives the 1 character from 1 and moves i to 4; the next is at 8, which gives the 3
    // characters from 5, "b c". The mark is "]" with a newline, so an argument holding that pair
    // would be read as two.
    Args Read() const
    {
        Args args;
        std::string text = tvtest::ReadFile(output);
        size_t i = 0;
        while (i < text.size()) {
            size_t e = text.find("]\n", i);
            if (e == std::string::npos) break;
            args.push_back(text.substr(i + 1, e - i - 1));
            i = e + 2;
        }
        return args;
    }
};

// Starts a command line, waits without limit for the program and gives its exit code. A failed
// start is recorded as a test failure and returns DWORD(-1). A null directory or environment means
// the caller's own; otherwise the environment is a run of "NAME=value" strings, each ended by a
// null, with one more null at the end.
DWORD RunAndWait(const std::string &line, const char *directory = nullptr, const char *environment = nullptr)
{
    // CreateProcessA takes the command line as a writable buffer, so it gets a copy and not the
    // caller's constant string.
    std::string copy = line;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, copy.data(), nullptr, nullptr, FALSE, 0, (LPVOID)environment, directory, &si, &pi)) {
        ADD_FAILURE() << "cannot start " << line << ": " << GetLastError();
        return DWORD(-1);
    }
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

// Each argument is quoted on its own before the blanks go in between, so a blank or a quote inside
// one does not split it later.
std::string Line(const Args &args)
{
    std::string line;
    for (const std::string &a : args) line += (line.empty() ? "" : " ") + compat::QuoteArgument(a);
    return line;
}


// Sets one text value under HKEY_CLASSES_ROOT, making the key and its parents if needed; a null
// name means the key's default value. The size includes the terminating null, as the registry
// expects for strings. A failed ASSERT leaves this function only, and the calling test goes on.
void RegisterText(const char *key, const char *name, const std::string &value, DWORD type = REG_SZ)
{
    HKEY h;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(h, name, 0, type, reinterpret_cast<const BYTE *>(value.c_str()), DWORD(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(h);
}

// ShellExecuteEx that waits for the program it started.
BOOL ShellRunAndWait(const char *verb, const std::string &file, const char *params, INT_PTR *inst = nullptr)
{
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    // Without this flag ShellExecuteExA gives no process handle and there would be nothing to wait
    // for.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = verb;
    info.lpFile = file.c_str();
    info.lpParameters = params;
    info.nShow = SW_SHOWNORMAL;
    BOOL ok = ShellExecuteExA(&info);
    // Stored on failure too, when hInstApp holds one of the SE_ERR_ codes. After a failed start
    // nothing here makes another system call, so the caller can still read GetLastError.
    if (inst) *inst = reinterpret_cast<INT_PTR>(info.hInstApp);
    // A successful call may come without a process, so the handle is tested as well. The wait is
    // limited to ten seconds, so a program that hangs fails the test instead of stopping the run.
    if (ok && info.hProcess) {
        EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
        CloseHandle(info.hProcess);
    }
    return ok;
}

} // namespace

TEST(CommandLine, SplitsByTheDocumentedRules)
{
    // Backslashes count only before a quote. Three and a quote, as in a\\\"b, give one backslash
    // and a plain quote: a\"b. Four and a quote give two backslashes, and the quote opens a quoted
    // part, so the blank in "b c" does not split. Inside quotes a doubled quote gives one quote
    // and the quoted part goes on, which is why a"b"" c d is a single argument, ab" c d.
    struct Case {
        const char *line;
        Args args;
    } cases[] = {
        {"prog \"a b c\" d e", {"prog", "a b c", "d", "e"}},
        {"prog \"ab\\\"c\" \"\\\\\" d", {"prog", "ab\"c", "\\", "d"}},
        {"prog a\\\\\\b d\"e f\"g h", {"prog", "a\\\\\\b", "de fg", "h"}},
        {"prog a\\\\\\\"b c d", {"prog", "a\\\"b", "c", "d"}},
        {"prog a\\\\\\\\\"b c\" d e", {"prog", "a\\\\b c", "d", "e"}},
        {"prog a\"b\"\" c d", {"prog", "ab\" c d"}},
        {"prog \"\" x \"\"", {"prog", "", "x", ""}},
        {"prog\t a \t b  ", {"prog", "a", "b"}},
        {"prog \"unterminated arg", {"prog", "unterminated arg"}},
        // The program name: quotes group, backslashes are plain.
        {"\"C:\\Program Files\\Talvera\\VI32.exe\" /DT=C:\\x", {"C:\\Program Files\\Talvera\\VI32.exe", "/DT=C:\\x"}},
        {"C:\\dir\\x.exe\\ a", {"C:\\dir\\x.exe\\", "a"}},
        {"  \"C:\\a b\"\\c.exe", {"C:\\a b\\c.exe"}},
        {"", {}},
    };
    for (const Case &c : cases) EXPECT_EQ(compat::SplitCommandLine(c.line), c.args) << c.line;
    EXPECT_EQ(compat::SplitCommandLine("\"a b\" c", false), (Args{"a b", "c"}));
}

TEST(CommandLine, QuotedArgumentsComeBackAsTheyWere)
{
    // These are the places where quoting is delicate: an empty argument, a backslash at the end,
    // and backslashes before a quote. For the two backslashes and quote of back\\"quote to come
    // back, five backslashes before the quote do it: four make two, and the fifth makes the quote
    // plain.
    Args args = {"prog", "plain", "two words", "", "\"quoted\"", "trailing\\", "back\\\\\"quote", "tab\there", "%1"};
    EXPECT_EQ(compat::SplitCommandLine(Line(args)), args);
}

TEST(Processes, AChildGetsItsArgumentsWithoutAShell)
{
    Recorder rec("args.sh");
    // A shell on the way would replace $HOME and `id`, expand * and run the part after the
    // semicolon. The recorder is a shell script itself, but it passes "$@" on without expanding it
    // again.
    Args args = {"$HOME", "a b", "\"q\"", "back\\", "", "*", ";echo x", "`id`", "\xe9s"};
    Args line = {rec.windows_path};
    line.insert(line.end(), args.begin(), args.end());
    EXPECT_EQ(RunAndWait(Line(line)), 0u);
    Args got = rec.Read();
    // An ASSERT, because the loop below indexes got by the size of args. That loop stops before
    // the last argument, whose bytes are meant to differ.
    ASSERT_EQ(got.size(), args.size());
    for (size_t i = 0; i + 1 < args.size(); i++) EXPECT_EQ(got[i], args[i]);
    // "\xe9" is one Windows-1252 byte; a Linux program reads it in UTF-8.
    EXPECT_EQ(got.back(), "\xc3\xa9s");
}

// An accented argument passed between the suite's own programs arrives as it left.
TEST(Processes, AccentedArgumentsReachTheSuitesProgramsIntact)
{
    char exe[PATH_MAX];
    // readlink writes no terminating null, so one byte is held back for it and set by hand.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    std::string sortida = tvtest::NewFolder("accents") + "/linia.txt";
    // The second word also has a blank, so it has to be quoted on the command line, and it runs
    // from the low end of the upper half of the code page, 0x80, to its last byte, 0xff.
    const std::string mots[] = {"\xe9t\xe9", "\x80 \xfc\xdf\xff"};
    for (const std::string &mot : mots) {
        // Removed before each run, so that a file left by the first word cannot stand in for the
        // second.
        std::filesystem::remove(sortida);
        // The child runs the one test, whatever the parent's shard.
        std::string entorn;
        // With the shard variables copied, the child might count its one test as belonging to
        // another shard and skip it. The lengths 18 and 19 take in the "=", so a longer name with
        // the same start is kept.
        for (char **e = environ; *e; e++)
            if (strncmp(*e, "GTEST_SHARD_INDEX=", 18) != 0 && strncmp(*e, "GTEST_TOTAL_SHARDS=", 19) != 0)
                entorn += std::string(*e) + '\0';
        // The null is added as a character, since one inside the literal would end it early. After
        // the last string, c_str() supplies the second null that closes the block.
        entorn += std::string("TALVERA_CHILD_TEST=1") + '\0';
        entorn += std::string("GTEST_ALSO_RUN_DISABLED_TESTS=1") + '\0';
        // The child splits its own command line and takes the last two arguments as file and word,
        // so these two must stay last and in this order.
        EXPECT_EQ(RunAndWait(Line({compat::WindowsPath(exe), "--gtest_filter=ProcessesChild.DISABLED_WritesItsLastArgument",
                                   sortida, mot}),
                             nullptr, entorn.c_str()),
                  0u);
        EXPECT_EQ(tvtest::ReadFile(sortida), mot);
    }
}

TEST(ProcessesChild, DISABLED_WritesItsLastArgument)
{
    if (!getenv("TALVERA_CHILD_TEST")) GTEST_FAIL() << "runs only as the child of another test, which names it";
    // The arguments come from GetCommandLineA, not from argv, since it is the line in the Windows
    // code page that is under test. For program, filter, file and word, size() - 2 is 2, the file.
    Args args = compat::SplitCommandLine(GetCommandLineA());
    ASSERT_GE(args.size(), 2u);
    tvtest::WriteFile(args[args.size() - 2], args.back());
}

TEST(Processes, ExitCodesWaitingAndTermination)
{
    EXPECT_EQ(RunAndWait("Z:\\bin\\sh -c \"exit 7\""), 7u);
    // A program ended by a signal gives 128 plus the signal's number, the way a shell reports it:
    // 137 for signal 9.
    EXPECT_EQ(RunAndWait("/bin/sh -c \"kill -9 $$\""), 128u + 9u);

    std::string line = "/bin/sleep 30";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_NE(pi.dwProcessId, 0u);
    // The sleep of 30 seconds is far longer than this wait of 50 ms, so the process is still
    // running for the next two checks.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 50), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, DWORD(STILL_ACTIVE));
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 42));
    // The thread handle follows the process: once the process has ended it is signalled too, here
    // with no time allowed for waiting.
    EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(CloseHandle(pi.hThread));
    EXPECT_TRUE(CloseHandle(pi.hProcess));
    // After closing, the same value has to be refused, both by a second CloseHandle and by a wait.
    EXPECT_FALSE(CloseHandle(pi.hProcess));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(Processes, WorkingFolderAndEnvironmentBlock)
{
    std::string folder = tvtest::NewFolder("work dir");
    std::string windows = compat::WindowsPath(folder);
    // The redirection names a relative file, so here.txt turns up in the folder just if the child
    // really started there. The folder's name has a blank on purpose of the same check, as pwd
    // prints it back.
    EXPECT_EQ(RunAndWait("/bin/sh -c \"pwd > here.txt\"", windows.c_str()), 0u);
    EXPECT_EQ(tvtest::ReadFile(folder + "/here.txt"), folder + "\n");

    // The literal ends in \0 and the compiler adds another null, which together close the block.
    // The block replaces the environment and does not add to it, so $HOME comes out empty.
    const char env[] = "A=one\0B=two words\0";
    EXPECT_EQ(RunAndWait("/bin/sh -c \"echo \\\"$A|$B|$HOME\\\" > env.txt\"", windows.c_str(), env), 0u);
    EXPECT_EQ(tvtest::ReadFile(folder + "/env.txt"), "one|two words|\n");

    std::string line = "/bin/true";
    STARTUPINFOA si{};
    PROCESS_INFORMATION pi{};
    // The program exists and the working folder does not, and the error must tell which:
    // ERROR_DIRECTORY, not a file that was not found.
    EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, "C:\\no\\such\\folder", &si, &pi));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
}

TEST(Processes, ProgramsAreFoundAsWindowsFindsThem)
{
    std::string tools = tvtest::PrefixFolder() + "/drive_c/Program Files/Tool Box";
    fs::create_directories(tools);
    // create_symlink throws if the name is taken, so a link left in the prefix by an earlier run
    // of the test goes first.
    fs::remove(tools + "/runner");
    fs::create_symlink("/bin/sh", tools + "/runner");
    // "runner.exe" is not there as written: the program without its extension is.
    EXPECT_EQ(RunAndWait("\"C:\\Program Files\\Tool Box\\runner.exe\" -c \"exit 3\""), 3u);
    EXPECT_EQ(RunAndWait("\"c:\\program files\\tool box\\RUNNER\" -c \"exit 4\""), 4u);
    // Unquoted blanks: the shortest run of words that names a program.
    EXPECT_EQ(compat::ProgramOfCommandLine("C:\\Program Files\\Tool Box\\runner.exe -c x"),
              "C:\\Program Files\\Tool Box\\runner.exe");
    EXPECT_EQ(compat::ProgramOfCommandLine("C:\\Nothing Here\\x.exe a"), "C:\\Nothing");
    // A bare name is looked for in PATH; the system folder of the prefix comes first.
    EXPECT_EQ(RunAndWait("sh.exe -c \"exit 6\""), 6u);
    // WinExec reports success with a value above 31; lower ones are error codes.
    EXPECT_GT(WinExec("sh -c \"exit 0\"", SW_SHOWNORMAL), 31u);
}

TEST(Processes, FailuresGiveTheWindowsErrors)
{
    std::string folder = tvtest::NewFolder("fail");
    tvtest::WriteFile(folder + "/data.txt", "just text");
    std::string w = compat::WindowsPath(folder);
    // A missing file and a missing folder on the way to it have errors of their own. WinExec gives
    // the same numbers, 2 and 3, for those, but for a file that is no program it answers 11 where
    // GetLastError says ERROR_BAD_EXE_FORMAT.
    struct Case {
        std::string line;
        DWORD error;
        UINT winexec;
    } cases[] = {
        {w + "\\missing.exe", ERROR_FILE_NOT_FOUND, 2},
        {"\"" + w + "\\no folder\\x.exe\"", ERROR_PATH_NOT_FOUND, 3},
        {w + "\\data.txt", ERROR_BAD_EXE_FORMAT, 11},
        {"no-such-program-anywhere.exe /x", ERROR_FILE_NOT_FOUND, 2},
    };
    for (const Case &c : cases) {
        std::string line = c.line;
        STARTUPINFOA si{};
        PROCESS_INFORMATION pi{};
        // Cleared for each case, so that a code left by the one before cannot pass for the answer.
        SetLastError(0);
        EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) << c.line;
        EXPECT_EQ(GetLastError(), c.error) << c.line;
        EXPECT_EQ(WinExec(c.line.c_str(), SW_SHOW), c.winexec) << c.line;
    }
    errno = 0;
    // spawnl reports through errno, not just the last error, and its argument list must end in a
    // null pointer.
    EXPECT_EQ(compat::spawnl(P_WAIT, (w + "\\missing.exe").c_str(), "missing.exe", nullptr), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(compat::spawnl(P_WAIT, (w + "\\data.txt").c_str(), "data.txt", nullptr), -1);
    EXPECT_EQ(errno, ENOEXEC);
}

TEST(Processes, SpawnJoinsItsArgumentsLikeTheWindowsRunTime)
{
    // The arguments are joined with blanks and split again by the child: quotes are the caller's.
    EXPECT_EQ(compat::spawnl(P_WAIT, "/bin/sh", "sh", "-c", "\"exit 5\"", nullptr), 5);
    Recorder rec("spawn.sh");
    // "rec" stands in the place of the program's name and does not show up in what the script
    // records, while "a b" arrives as two arguments.
    EXPECT_EQ(compat::spawnl(P_WAIT, rec.windows_path.c_str(), "rec", "a b", "\"c d\"", nullptr), 0);
    EXPECT_EQ(rec.Read(), (Args{"a", "b", "c d"}));
    // With P_NOWAIT the result is a process handle, not an exit code; the caller waits on it and
    // has to close it.
    intptr_t h = compat::spawnl(P_NOWAIT, "/bin/sh", "sh", "-c", "\"exit 9\"", nullptr);
    ASSERT_NE(h, -1);
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(h), INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(reinterpret_cast<HANDLE>(h), &code);
    EXPECT_EQ(code, 9u);
    CloseHandle(reinterpret_cast<HANDLE>(h));
}

TEST(ShellExecute, ADocumentOpensWithTheCommandOfItsClass)
{
    Recorder rec("open.sh");
    static int run = 0; // a class of its own for every run of the test
    std::string cls = "Talvera.Document" + std::to_string(++run);
    RegisterText(".tvdoc", nullptr, cls);
    // "%1" takes the document and %* the parameters given with the call, here p1 and "p 2" as two
    // arguments.
    RegisterText((cls + "\\shell\\open\\command").c_str(), nullptr, "\"" + rec.windows_path + "\" /open \"%1\" %*");
    RegisterText((cls + "\\shell\\print\\command").c_str(), nullptr, "\"" + rec.windows_path + "\" /p %1");

    // A name with blanks and quotes stays one argument: the command is split before the name goes in.
    std::string folder = tvtest::NewFolder("docs");
    tvtest::WriteFile(folder + "/my \"odd\" doc.TVDOC", "x");
    // The file's extension is in capitals and the class was registered for ".tvdoc", so the lookup
    // has to ignore case.
    std::string doc = compat::WindowsPath(folder + "/my \"odd\" doc.TVDOC");
    // With no verb given and no default set yet, "open" is used. This has to run before the
    // default verb "view" is registered below.
    ASSERT_TRUE(ShellRunAndWait(nullptr, doc, "p1 \"p 2\""));
    EXPECT_EQ(rec.Read(), (Args{"/open", doc, "p1", "p 2"}));
    ASSERT_TRUE(ShellRunAndWait("print", doc, nullptr));
    EXPECT_EQ(rec.Read(), (Args{"/p", doc}));

    // The class's default verb wins over "open"; a REG_EXPAND_SZ command is expanded.
    Recorder win("view.sh", tvtest::PrefixFolder() + "/drive_c/Windows/tvtest");
    RegisterText((cls + "\\shell").c_str(), nullptr, "view");
    RegisterText((cls + "\\shell\\view\\command").c_str(), nullptr, "\"%SystemRoot%\\tvtest\\view.sh\" -v",
                 REG_EXPAND_SZ);
    ASSERT_TRUE(ShellRunAndWait(nullptr, doc, nullptr));
    // The command has no %1, and the document is still passed, added at the end.
    EXPECT_EQ(win.Read(), (Args{"-v", doc}));

    char exe[MAX_PATH];
    DWORD n = sizeof exe;
    EXPECT_EQ(AssocQueryStringA(0, ASSOCSTR_EXECUTABLE, ".tvdoc", "open", exe, &n), S_OK);
    EXPECT_EQ(std::string(exe), rec.windows_path);
    // A buffer of 4 characters is too small for the command, and n comes back with the size
    // needed.
    n = 4;
    EXPECT_EQ(AssocQueryStringA(0, ASSOCSTR_COMMAND, ".tvdoc", nullptr, exe, &n), E_POINTER);
    EXPECT_GT(n, 4u);
}

TEST(ShellExecute, ProgramsAddressesAndFailures)
{
    Recorder rec("prog.sh");
    ASSERT_TRUE(ShellRunAndWait("open", rec.windows_path, "a \"b c\""));
    EXPECT_EQ(rec.Read(), (Args{"a", "b c"}));
    // A quoted program path, as taken from a command line; a bare name is looked for in PATH.
    ASSERT_TRUE(ShellRunAndWait(nullptr, "\"" + rec.windows_path + "\"", "x"));
    EXPECT_EQ(rec.Read(), (Args{"x"}));
    // The single quotes around the output path are for sh itself; the double ones keep the script
    // together as one argument after -c.
    ASSERT_TRUE(ShellRunAndWait(nullptr, "sh", ("-c \"echo ok > '" + rec.output + "'\"").c_str()));
    EXPECT_EQ(tvtest::ReadFile(rec.output), "ok\n");

    Recorder url("url.sh");
    // The presence of the value "URL Protocol" marks the key as an address scheme; its text is
    // empty.
    RegisterText("tvurl", "URL Protocol", "");
    RegisterText("tvurl\\shell\\open\\command", nullptr, "\"" + url.windows_path + "\" \"%1\"");
    ASSERT_TRUE(ShellRunAndWait(nullptr, "tvurl://host/a b&c=\"d\"", nullptr));
    EXPECT_EQ(url.Read(), (Args{"tvurl://host/a b&c=\"d\""}));

    std::string folder = tvtest::NewFolder("shellfail");
    tvtest::WriteFile(folder + "/x.unknownext", "x");
    std::string w = compat::WindowsPath(folder);
    // The file x.unknownext does exist, so its failure is about the association and not the file.
    // An address with an unregistered scheme fails the same way and is not looked for as a file.
    struct Case {
        std::string file;
        INT_PTR inst;
        DWORD error;
    } cases[] = {
        {w + "\\x.unknownext", SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
        {w + "\\missing.tvdoc", SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
        {w + "\\no\\missing.tvdoc", SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
        {"nourl://x", SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
    };
    for (const Case &c : cases) {
        INT_PTR inst = 0;
        EXPECT_FALSE(ShellRunAndWait(nullptr, c.file, nullptr, &inst)) << c.file;
        EXPECT_EQ(inst, c.inst) << c.file;
        EXPECT_EQ(GetLastError(), c.error) << c.file;
        // ShellExecuteA has no structure to fill and returns the same code in place of an instance
        // handle.
        EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, nullptr, c.file.c_str(), nullptr, nullptr, SW_SHOW)),
                  c.inst);
    }
}

TEST(Events, SignalsAndNamesSeenByOtherProcesses)
{
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 10), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0); // manual reset stays signalled
    EXPECT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    CloseHandle(e);

    // CreateEventA gives a valid handle whether it makes the event or opens an existing one; the
    // last error alone tells which, so it is read straight after each call.
    HANDLE first = CreateEventA(nullptr, TRUE, FALSE, "Director Talvera");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    HANDLE second = CreateEventA(nullptr, TRUE, FALSE, "Director Talvera");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // The child runs while both handles are open and must find the event. A named event lasts
    // until its last handle is closed, so after the two CloseHandle calls the second child has to
    // make it afresh.
    EXPECT_EQ(tvtest::RunChildTest("EventsChild.DISABLED_FindsTheEventOfItsParent"), 0);
    CloseHandle(second);
    CloseHandle(first);
    EXPECT_EQ(tvtest::RunChildTest("EventsChild.DISABLED_MakesTheEventAnew"), 0);
}

TEST(EventsChild, DISABLED_FindsTheEventOfItsParent)
{
    if (!tvtest::AdoptParentPrefix()) GTEST_FAIL() << "runs only as the child of another test, which names it";
    HANDLE h = CreateEventA(nullptr, TRUE, FALSE, "Director Talvera");
    // A handle alone proves little, as CreateEventA would also give one for a new event; the error
    // below shows that the name crossed from the other process.
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    CloseHandle(h);
}

TEST(EventsChild, DISABLED_MakesTheEventAnew)
{
    if (!tvtest::AdoptParentPrefix()) GTEST_FAIL() << "runs only as the child of another test, which names it";
    HANDLE h = CreateEventA(nullptr, TRUE, FALSE, "Director Talvera");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    CloseHandle(h);
}

TEST(Libraries, SystemModulesVendorLibrariesAndMissingOnes)
{
    HMODULE kernel = LoadLibraryA("KERNEL32.DLL");
    ASSERT_NE(kernel, nullptr);
    // Loaded by bare name and by full path, the module is the same and is counted twice. So two
    // FreeLibrary calls succeed below and the third, with no reference left, fails.
    EXPECT_EQ(LoadLibraryA("C:\\Windows\\System32\\kernel32.dll"), kernel);
    // Through void (*)(void), as callers of GetProcAddress cast.
    auto is_wow64 = reinterpret_cast<BOOL(WINAPI *)(HANDLE, PBOOL)>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(kernel, "IsWow64Process")));
    ASSERT_NE(is_wow64, nullptr);
    BOOL wow = FALSE;
    EXPECT_TRUE(is_wow64(GetCurrentProcess(), &wow));
    EXPECT_EQ(GetProcAddress(kernel, "NoSuchEntry"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(kernel));
    EXPECT_TRUE(FreeLibrary(kernel));
    EXPECT_FALSE(FreeLibrary(kernel));
    HMODULE shlwapi = LoadLibraryA("Shlwapi.dll");
    EXPECT_NE(GetProcAddress(shlwapi, "AssocQueryStringA"), nullptr);
    FreeLibrary(shlwapi);
    HMODULE user = LoadLibraryA("user32.dll");
    EXPECT_NE(GetProcAddress(user, "DisableProcessWindowsGhosting"), nullptr);
    FreeLibrary(user);

    // "z.dll" is the shared object libz.so of this system.
    HMODULE z = LoadLibraryA("z.dll");
    ASSERT_NE(z, nullptr);
    auto version =
        reinterpret_cast<const char *(*)()>(reinterpret_cast<void (*)(void)>(GetProcAddress(z, "zlibVersion")));
    ASSERT_NE(version, nullptr);
    // The test program is linked with zlib too, so the text from the loaded library can be
    // compared with that of a direct call.
    EXPECT_STREQ(version(), zlibVersion());
    FreeLibrary(z);

    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("NCSEcw.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    std::string folder = tvtest::NewFolder("vendor");
    // The file is there but cannot be loaded on this system, which must give another error than a
    // file that is absent.
    tvtest::WriteFile(folder + "/lti_dsdk.dll", "MZ not for this system");
    EXPECT_EQ(LoadLibraryA((compat::WindowsPath(folder) + "\\lti_dsdk.dll").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT));
    EXPECT_EQ(LoadLibraryA((compat::WindowsPath(folder) + "\\absent.dll").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
}

TEST(Libraries, TheProgramSeesA32BitProcessOnTheWindowsChosen)
{
    struct Case {
        const char *bits;
        BOOL wow64;
        WORD native;
    } cases[] = {{"64", TRUE, PROCESSOR_ARCHITECTURE_AMD64}, {"32", FALSE, PROCESSOR_ARCHITECTURE_INTEL}};
    for (const Case &c : cases) {
        // The setting is read while the program runs, so both cases can be tried in one process.
        setenv("TALVERA_WINDOWS_BITS", c.bits, 1);
        // Neither TRUE nor FALSE, so a call that leaves the variable untouched is noticed.
        BOOL wow = 2;
        EXPECT_TRUE(IsWow64Process(GetCurrentProcess(), &wow));
        EXPECT_EQ(wow, c.wow64) << c.bits;
        SYSTEM_INFO si;
        GetNativeSystemInfo(&si);
#if defined(__x86_64__) || defined(__i386__)
        EXPECT_EQ(si.wProcessorArchitecture, c.native) << c.bits;
#endif
        GetSystemInfo(&si);
        // GetSystemInfo describes the machine as a 32-bit program sees it, so the answer is the
        // same in both cases; only GetNativeSystemInfo follows the chosen Windows.
        EXPECT_EQ(si.wProcessorArchitecture, WORD(PROCESSOR_ARCHITECTURE_INTEL));
        EXPECT_GE(si.dwNumberOfProcessors, 1u);
    }
    unsetenv("TALVERA_WINDOWS_BITS");
}
