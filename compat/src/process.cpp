// Processes, events and kernel handles over Linux processes (posix_spawn), without a command interpreter.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <windows.h>

#include "compat/handles.h"
#include "compat/hives.h"
#include "compat/paths.h"

// Implements the Win32 and C run-time calls for processes, events and system information on top of
// Linux calls. A start goes from CreateProcessA, WinExec or the spawn calls through FindProgram,
// which turns a Windows name into a Linux path, to StartProcess, which spawns the child and
// registers handles for it. Handles of one child or event share a state object, so closing one
// leaves the others usable. A child whose state object goes first moves to a shared list, which
// later starts and waits clear of ended children. The parent puts the exact command line into an
// environment variable, from which GetCommandLineA takes it in the child.
extern char **environ;

namespace compat {

namespace {

// Children whose handles were all closed before they ended: reaped whenever a process call runs.
std::mutex g_orphans_mutex;
// Guarded by g_orphans_mutex. An entry stays until its child has been collected; until then the
// kernel cannot give the same pid to another process.
std::vector<pid_t> g_orphans;

void ReapOrphans()
{
    std::lock_guard<std::mutex> lock(g_orphans_mutex);
    // The predicate does the reaping itself. WNOHANG gives 0 for a child that still runs, which
    // keeps the entry; the pid (reaped just now) or ECHILD (nothing left to reap) drops it.
    g_orphans.erase(std::remove_if(g_orphans.begin(), g_orphans.end(),
                                   [](pid_t pid) {
                                       int status;
                                       pid_t r = waitpid(pid, &status, WNOHANG);
                                       return r == pid || (r < 0 && errno == ECHILD);
                                   }),
                    g_orphans.end());
}

// A child process; each of its handles (process and thread) holds it.
class ProcessState {
public:
    explicit ProcessState(pid_t pid, bool other = false) : pid_(pid), other_(other) {}
    // Hands a child not yet seen to end to the orphan list instead of waiting for it, so closing a
    // handle does not block. A process opened by id is not ours to reap and is left out. Locks are
    // taken in the order mutex_, then g_orphans_mutex; ReapOrphans takes only the second, so the
    // two cannot deadlock.
    ~ProcessState()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!done_ && !other_) {
            std::lock_guard<std::mutex> orphans(g_orphans_mutex);
            g_orphans.push_back(pid_);
        }
    }

    pid_t pid() const { return pid_; }

    // Sleeps without holding mutex_, which is taken only inside Poll, so other threads can query
    // or terminate the same process during a long wait.
    DWORD Wait(DWORD ms)
    {
        if (Poll()) return WAIT_OBJECT_0;
        if (ms == 0) return WAIT_TIMEOUT;
        auto start = std::chrono::steady_clock::now();
        // A pidfd lets poll() sleep until the child ends; without one, look every few milliseconds.
        int pidfd = int(syscall(SYS_pidfd_open, pid_, 0));
        int step = 1;
        for (;;) {
            // -1 stands for no limit. With a limit of 200 ms and 150 ms spent, left is 50; at 0 or
            // below the loop ends.
            long long left = -1;
            if (ms != INFINITE) {
                long long spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start)
                                      .count();
                left = (long long)ms - spent;
                if (left <= 0) break;
            }
            if (pidfd >= 0) {
                struct pollfd p = {pidfd, POLLIN, 0};
                // An endless wait is cut into slices of one second with a fresh look after each.
                // poll() takes an int, so a remainder above INT_MAX is sliced the same way; a
                // remainder of 250 is slept in one go.
                int slice = left < 0 || left > INT_MAX ? 1000 : int(left);
                poll(&p, 1, slice);
            } else {
                // The pause grows 1, 2, 4, 8, 16, 32, then stays at 50 ms, so short children are
                // noticed quickly and long ones cost little. Taking the smaller of pause and
                // remainder keeps the last sleep within the limit.
                int slice = left < 0 ? step : int(std::min<long long>(left, step));
                std::this_thread::sleep_for(std::chrono::milliseconds(slice));
                step = std::min(step * 2, 50);
            }
            if (Poll()) {
                if (pidfd >= 0) close(pidfd);
                return WAIT_OBJECT_0;
            }
        }
        if (pidfd >= 0) close(pidfd);
        // A last look, since the child may have ended after the previous one and before the time
        // ran out.
        return Poll() ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }

    // True once the child has ended (and was reaped here).
    bool Poll()
    {
        // Only one thread at a time may call waitpid here. Of two racing threads one would get
        // ECHILD and record the exit code as lost.
        std::lock_guard<std::mutex> lock(mutex_);
        if (done_) return true;
        if (other_) {
            // Not our child: it is there for as long as signals can reach it; its code is not ours to know.
            if (kill(pid_, 0) != 0 && errno == ESRCH) done_ = true;
            return done_;
        }
        int status = 0;
        pid_t r;
        // A result of 0 means the child still runs: neither branch below applies and done_ stays
        // false.
        do r = waitpid(pid_, &status, WNOHANG);
        while (r < 0 && errno == EINTR);
        if (r == pid_) {
            done_ = true;
            // The code given to Terminate goes before the real status; otherwise a child ended by
            // SIGKILL would report 128 + 9 = 137. A normal exit carries only the low 8 bits, so
            // exit(256) is seen as 0.
            if (terminated_) exit_code_ = terminate_code_;
            else if (WIFEXITED(status)) exit_code_ = DWORD(WEXITSTATUS(status));
            else if (WIFSIGNALED(status)) exit_code_ = 128 + DWORD(WTERMSIG(status));
            else exit_code_ = 1;
        } else if (r < 0) {
            // Reaped elsewhere: its code is lost.
            done_ = true;
            exit_code_ = terminated_ ? terminate_code_ : 1;
        }
        return done_;
    }

    DWORD ExitCode()
    {
        // Poll locks mutex_ itself and the mutex is not recursive, so it has to run before the
        // lock below. done_ never goes back to false, which makes the code read afterwards final.
        if (!Poll()) return STILL_ACTIVE;
        std::lock_guard<std::mutex> lock(mutex_);
        return exit_code_;
    }

    // Kills the process and returns once it is gone. One already known to have ended counts as
    // success and keeps its own exit code; false means the signal could not be sent, for example
    // for lack of permission.
    bool Terminate(UINT code)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (done_) return true;
            // Recorded before the signal goes out and under the mutex, so whichever thread reaps
            // the child finds the code. The same lock keeps another thread from reaping it through
            // this object between the done_ check and kill.
            terminated_ = true;
            terminate_code_ = code;
            if (kill(pid_, SIGKILL) != 0 && errno != ESRCH) return false;
        }
        // The inner block has released mutex_ by now. Wait goes through Poll, which locks it
        // again, and would deadlock inside that block.
        Wait(INFINITE);
        return true;
    }

private:
    pid_t pid_;
    bool other_; // opened by OpenProcess, never reaped here
    std::mutex mutex_;
    bool done_ = false;
    bool terminated_ = false;
    DWORD terminate_code_ = 0;
    DWORD exit_code_ = 0;
};

// What a process or thread handle refers to. StartProcess registers two of these on one state, so
// waiting on the thread handle is the same as waiting for the process.
class ProcessHandle : public Waitable {
public:
    explicit ProcessHandle(std::shared_ptr<ProcessState> state) : state(std::move(state)) {}
    DWORD Wait(DWORD ms) override { return state->Wait(ms); }
    std::shared_ptr<ProcessState> state;
};

// A Win32 event. A manual one stays signalled until it is reset and lets all waiters through; an
// automatic one is reset by the first wait that succeeds.
class EventState {
public:
    EventState(bool manual, bool initial) : manual_(manual), signalled_(initial) {}
    // Closing the descriptor gives up this holder's shared lock on the file of a named event,
    // which is how other processes can tell that it is gone.
    ~EventState()
    {
        if (lock_fd_ >= 0) close(lock_fd_);
    }

    DWORD Wait(DWORD ms)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Both waits test this first and after each wake-up, so an event already signalled returns
        // at once, a stray wake-up does no harm, and a wait of 0 ms is a plain test.
        auto ready = [this] { return signalled_; };
        if (ms == INFINITE) cond_.wait(lock, ready);
        else if (!cond_.wait_for(lock, std::chrono::milliseconds(ms), ready)) return WAIT_TIMEOUT;
        // Still under the mutex: when Set wakes several waiters, the first one clears the signal
        // and the others find it off and go on waiting.
        if (!manual_) signalled_ = false;
        return WAIT_OBJECT_0;
    }
    void Set(bool on)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = on;
        if (on) cond_.notify_all();
    }

    // Lock file of a named event, or -1 for none. CreateEventA sets it before the event is put in
    // the map or gets a handle, so no other thread sees it change.
    int lock_fd_ = -1;

private:
    bool manual_;
    bool signalled_;
    std::mutex mutex_;
    std::condition_variable cond_;
};

class EventHandle : public Waitable {
public:
    explicit EventHandle(std::shared_ptr<EventState> state) : state(std::move(state)) {}
    DWORD Wait(DWORD ms) override { return state->Wait(ms); }
    std::shared_ptr<EventState> state;
};

std::mutex g_events_mutex;
// Guarded by g_events_mutex. The weak pointers do not keep an event alive: after its last handle
// is closed lock() gives null, and the name can be created afresh.
std::map<std::string, std::weak_ptr<EventState>> g_named_events;

bool IsExeExtension(const std::string &name)
{
    // The name must be longer than the ending, so ".exe" alone does not count and cutting the
    // ending off never leaves an empty name.
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0;
}

// Only a dot after the last slash counts: "c:\dir.x\tool" has no extension, "c:\dir\tool.com" has
// one.
bool HasExtension(const std::string &name)
{
    size_t slash = name.find_last_of("\\/");
    size_t dot = name.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// Checks one candidate file: 0 when it is a program, else the Windows error that applies.
DWORD CheckCandidate(const std::string &linux_path)
{
    struct stat st;
    if (::stat(linux_path.c_str(), &st) != 0) {
        if (errno == ENOTDIR) return ERROR_PATH_NOT_FOUND;
        // The folder missing altogether is a path error, as on Windows.
        std::string folder = linux_path.substr(0, linux_path.find_last_of('/'));
        struct stat fs;
        if (!folder.empty() && ::stat(folder.c_str(), &fs) != 0) return ERROR_PATH_NOT_FOUND;
        return ERROR_FILE_NOT_FOUND;
    }
    // Has to come before the access test, because folders usually carry the execute bit and would
    // pass as programs.
    if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
    if (access(linux_path.c_str(), X_OK) != 0) return ERROR_BAD_EXE_FORMAT;
    return ERROR_SUCCESS;
}

// The names to try for a program: as written, with ".exe" when it has no extension, and without ".exe".
std::vector<std::string> NameVariants(const std::string &name)
{
    // The order is the order of preference. "tool" gives tool and tool.exe, "tool.exe" gives
    // tool.exe and tool, "tool.com" only itself. The last form lets a Windows name find a Linux
    // program that has no ending.
    std::vector<std::string> v{name};
    if (!HasExtension(name)) v.push_back(name + ".exe");
    if (IsExeExtension(name)) v.push_back(name.substr(0, name.size() - 4));
    return v;
}

std::string ExeFolderWindows()
{
    char buf[PATH_MAX];
    // readlink does not terminate what it writes, so one byte is kept back for the null added
    // below.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    buf[n] = 0;
    std::string p = buf;
    return compat::WindowsPath(p.substr(0, p.find_last_of('/')));
}

std::string Str(LPCSTR s) { return s ? std::string(s) : std::string(); }

bool IsBlankProcess(char c) { return c == ' ' || c == '\t'; }

} // namespace

// -------------------------------------------------------------------------------------------------------------

bool FindProgram(const std::string &name, bool search, std::string &linux_path, DWORD &error)
{
    error = ERROR_FILE_NOT_FOUND;
    if (name.empty()) return false;
    // A drive colon counts as a folder too: "tool" is searched for, "c:tool" is not.
    bool has_folder = name.find_first_of("\\/:") != std::string::npos;
    std::vector<std::string> folders; // Windows form
    if (has_folder || !search) {
        // The empty folder makes the loop below try the name just as it was given.
        folders.push_back("");
    } else {
        // The order decides which program runs when several folders hold the name: the running
        // program's folder, the current one, the system and Windows folders, then PATH.
        folders.push_back(ExeFolderWindows());
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) folders.push_back(compat::WindowsPath(cwd));
        char sys[MAX_PATH];
        // These calls return the length written, or the size needed when the buffer is too small;
        // a result of MAX_PATH or more means sys holds no usable path.
        if (GetSystemDirectoryA(sys, MAX_PATH) < MAX_PATH) folders.push_back(sys);
        if (GetWindowsDirectoryA(sys, MAX_PATH) < MAX_PATH) folders.push_back(sys);
        if (const char *path = getenv("PATH")) {
            std::string p = path;
            size_t i = 0;
            // Walks the entries between colons and skips empty and relative ones: "/usr/bin::bin"
            // adds only /usr/bin. At the last entry j equals the size, so i passes the end and the
            // loop stops.
            while (i <= p.size()) {
                size_t j = p.find(':', i);
                if (j == std::string::npos) j = p.size();
                if (j > i && p[i] == '/') folders.push_back(compat::WindowsPath(p.substr(i, j - i)));
                i = j + 1;
            }
        }
    }
    DWORD first_error = 0;
    for (const std::string &folder : folders) {
        for (const std::string &variant : NameVariants(name)) {
            std::string windows = folder.empty() ? variant : folder + "\\" + variant;
            std::string candidate = compat::LinuxPath(windows);
            DWORD e = CheckCandidate(candidate);
            if (e == ERROR_SUCCESS) {
                linux_path = candidate;
                return true;
            }
            // A file that is there but cannot run says more than a name that is not there.
            if (e == ERROR_BAD_EXE_FORMAT || e == ERROR_ACCESS_DENIED) first_error = e;
            else if (!first_error && has_folder) first_error = e;
        }
    }
    error = first_error ? first_error : ERROR_FILE_NOT_FOUND;
    return false;
}

// Returns the name in the form the line has it, not the Linux path, so the caller still has to
// look it up. If no candidate exists it returns the first word, and the caller's own lookup then
// yields the error.
std::string ProgramOfCommandLine(std::string_view line)
{
    size_t i = 0;
    while (i < line.size() && IsBlankProcess(line[i])) i++;
    std::vector<std::string> words = SplitCommandLine(line.substr(i), true);
    if (words.empty()) return "";
    if (line[i] == '"') return words[0];
    // Unquoted: "c:\program files\x\y.exe a" names c:\program.exe, then "c:\program files\x\y.exe", ...
    std::string_view rest = line.substr(i);
    // Runs up to and including the size, so that the whole line is tried as the last candidate.
    for (size_t pos = 0; pos <= rest.size(); pos++) {
        if (pos < rest.size() && !IsBlankProcess(rest[pos])) continue;
        std::string candidate(rest.substr(0, pos));
        // Each later candidate starts with this one, so it would hold the same quote or be longer
        // still; going on is pointless.
        if (candidate.find('"') != std::string::npos || candidate.size() >= MAX_PATH) break;
        std::string found;
        DWORD err;
        if (FindProgram(candidate, true, found, err)) return candidate;
        if (pos == rest.size()) break;
    }
    return words[0];
}

// Returns a Windows error code and leaves the last error alone, so that each caller can translate
// it. The arguments are in the ANSI code page; environment is a block of strings or null to
// inherit. Without info no handles are made, and the child goes to the orphan list on return.
DWORD StartProcess(const std::string &linux_program, const std::vector<std::string> &argv,
                   const std::string &command_line, const std::string &directory, const char *environment,
                   bool inherit_handles, PROCESS_INFORMATION *info)
{
    ReapOrphans();
    // The child reads the registry from its files: what this process changed goes there first.
    compat::WritePendingHives();
    std::string program = linux_program;
    // The child changes folder before it starts the program: a relative name must not follow it.
    if (!program.empty() && program[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) program = std::string(cwd) + "/" + program;
    }
    std::vector<std::string> args = argv;
    if (args.empty()) args.push_back(linux_program);
    // Arguments come in the ANSI code page and Linux programs read UTF-8; the suite's own programs turn
    // them back when they build their command line.
    for (std::string &a : args) a = compat::Utf8From1252(a);
    // These pointers lead into the strings of args, which must not be changed or resized until
    // posix_spawn has returned. The same holds for cenv and env.
    std::vector<char *> cargv;
    for (std::string &a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    // The child's environment, with the command line it comes from in place of any inherited one.
    std::vector<std::string> env;
    // The "=" belongs to the comparison; without it a variable whose name merely begins the same
    // way would be dropped too.
    const std::string variable = std::string(kCommandLineVariable) + "=";
    auto keep = [&](const char *e) {
        if (strncmp(e, variable.c_str(), variable.size()) != 0) env.push_back(e);
    };
    // The block is a run of null-terminated strings closed by an empty one: "A=1\0B=2\0\0" gives
    // two entries, with p stepping over each terminator.
    if (environment)
        for (const char *p = environment; *p; p += strlen(p) + 1) keep(p);
    else
        for (char **e = environ; *e; e++) keep(*e);
    // An environment string ends at its first null, so a line containing one would arrive cut
    // short. It is left out, and the child builds its line from the arguments.
    if (command_line.find('\0') == std::string::npos) env.push_back(variable + command_line);
    std::vector<char *> cenv;
    for (std::string &e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    char **envp = cenv.data();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string linux_dir;
    if (!directory.empty()) {
        linux_dir = compat::LinuxPath(directory);
        struct stat st;
        // Checked before the spawn to give a distinct error: a failed folder change in the child
        // would come back as ENOENT, just like a missing program.
        if (::stat(linux_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            posix_spawn_file_actions_destroy(&actions);
            return ERROR_DIRECTORY;
        }
        posix_spawn_file_actions_addchdir_np(&actions, linux_dir.c_str());
    }
    // Windows hands a child nothing that was not marked inheritable.
    if (!inherit_handles) posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Ignored signals and the signal mask survive exec. Without this reset a child of a process
    // that ignores SIGPIPE would ignore it as well.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // The two sets above take effect only with these flags.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    // The error number is the return value, not errno. The path is used as it stands, with no
    // search through PATH.
    int err = posix_spawn(&pid, program.c_str(), &actions, &attr, cargv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0) {
        switch (err) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
        case EACCES: return ERROR_ACCESS_DENIED;
        case ENOMEM:
        case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
        case E2BIG: return ERROR_FILENAME_EXCED_RANGE;
        default: return compat::ErrorFromErrno(err);
        }
    }
    auto process = std::make_shared<ProcessState>(pid);
    // The caller owns both handles and must close each. The thread id equals the pid, as it does
    // for the first thread of a Linux process.
    if (info) {
        info->hProcess = RegisterObject(new ProcessHandle(process));
        info->hThread = RegisterObject(new ProcessHandle(process));
        info->dwProcessId = DWORD(pid);
        info->dwThreadId = DWORD(pid);
    }
    return ERROR_SUCCESS;
}

// The run-time's spawn calls.
intptr_t spawnv(int mode, const char *path, const char *const *argv)
{
    if (!path || !argv || !argv[0]) {
        errno = EINVAL;
        return -1;
    }
    if (mode != P_WAIT && mode != P_NOWAIT && mode != P_NOWAITO && mode != P_DETACH) {
        errno = EINVAL;
        return -1;
    }
    // Arguments are joined with single blanks and no quotes, then split again for the child. One
    // that holds blanks must bring its own quotes, or "a b" arrives as two.
    std::string line;
    for (const char *const *a = argv; *a; a++) {
        if (a != argv) line += ' ';
        line += *a;
    }
    // The Windows command line holds at most 32767 characters.
    if (line.size() > 32766) {
        errno = E2BIG;
        return -1;
    }
    std::string program;
    DWORD error;
    if (!FindProgram(path, false, program, error)) {
        errno = error == ERROR_BAD_EXE_FORMAT || error == ERROR_ACCESS_DENIED ? ENOEXEC : ENOENT;
        return -1;
    }
    PROCESS_INFORMATION info{};
    DWORD e = StartProcess(program, SplitCommandLine(line, true), line, "", nullptr, true, &info);
    if (e != ERROR_SUCCESS) {
        errno = e == ERROR_BAD_EXE_FORMAT ? ENOEXEC : e == ERROR_NOT_ENOUGH_MEMORY ? ENOMEM : ENOENT;
        return -1;
    }
    CloseHandle(info.hThread);
    if (mode != P_WAIT) {
        // Closing the handle does not touch the child; it runs on and is reaped later from the
        // orphan list.
        if (mode == P_NOWAITO || mode == P_DETACH) {
            CloseHandle(info.hProcess);
            return 0;
        }
        // The caller now owns this process handle and has to close it.
        return reinterpret_cast<intptr_t>(info.hProcess);
    }
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    return intptr_t(code);
}

intptr_t spawnl(int mode, const char *path, const char *arg0, ...)
{
    // The list must end in a null pointer. With a null arg0 nothing more is read, and spawnv
    // rejects the empty list with EINVAL.
    std::vector<const char *> argv{arg0};
    va_list ap;
    va_start(ap, arg0);
    if (arg0)
        while (const char *a = va_arg(ap, const char *)) argv.push_back(a);
    va_end(ap);
    argv.push_back(nullptr);
    return spawnv(mode, path, argv.data());
}

} // namespace compat

// =============================================================================================================

BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                           LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                           LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                           LPPROCESS_INFORMATION lpProcessInformation)
{
    if (!lpProcessInformation || (!lpApplicationName && !lpCommandLine)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Refused rather than ignored: the caller would count on a child that is stopped or being
    // debugged, while this one would run at once.
    if (dwCreationFlags & (CREATE_SUSPENDED | DEBUG_PROCESS | DEBUG_ONLY_THIS_PROCESS)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // StartProcess reads the block as byte strings and would take a wide one apart at the zero
    // byte of each character.
    if (dwCreationFlags & CREATE_UNICODE_ENVIRONMENT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string line = compat::Str(lpCommandLine);
    std::string program = lpApplicationName ? std::string(lpApplicationName) : compat::ProgramOfCommandLine(line);
    if (program.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::string linux_program;
    DWORD error;
    // With an application name Windows takes it as given; without one it searches.
    if (!compat::FindProgram(program, !lpApplicationName, linux_program, error)) {
        SetLastError(error);
        return FALSE;
    }
    // The arguments come from the command line alone, even with an application name, so argv[0]
    // may differ from the program that runs.
    std::vector<std::string> argv = compat::SplitCommandLine(line, true);
    if (argv.empty()) argv.push_back(program);
    error = compat::StartProcess(linux_program, argv, line, compat::Str(lpCurrentDirectory),
                                 static_cast<const char *>(lpEnvironment), bInheritHandles != FALSE,
                                 lpProcessInformation);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

// Built on the first call and kept for the life of the process, so each call returns the same
// pointer and callers may hold on to it.
LPSTR WINAPI GetCommandLineA(void)
{
    static std::string line = [] {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> args;
        // The kernel ends each argument with a null: "tool\0-a\0" gives tool and -a, and empty
        // arguments are kept.
        for (size_t start = 0, i = 0; i < raw.size(); i++)
            if (raw[i] == 0) {
                args.push_back(raw.substr(start, i - start));
                start = i + 1;
            }
        // Started by this layer: the very line the parent gave, as Windows hands it over, as long as it
        // still names these arguments (a line inherited from further up does not).
        // Its words reached us in UTF-8 (see StartProcess).
        if (const char *given = getenv(compat::kCommandLineVariable)) {
            std::vector<std::string> words = compat::SplitCommandLine(given);
            for (std::string &w : words) w = compat::Utf8From1252(w);
            if (words == args) return std::string(given);
        }
        // Started from Linux: the arguments as a person would type them, in Windows form; the program itself
        // as GetModuleFileName would give it.
        for (size_t i = 0; i < args.size(); i++)
            args[i] = i == 0 && !args[i].empty() && args[i][0] == '/' ? compat::WindowsPath(args[i])
                                                                      : compat::Cp1252FromUtf8(args[i]);
        return compat::TypedCommandLine(args);
    }();
    return line.data();
}

UINT WINAPI WinExec(LPCSTR lpCmdLine, UINT uCmdShow)
{
    if (!lpCmdLine) return 0;
    // A copy, because CreateProcessA takes a writable line.
    std::string line = lpCmdLine;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = WORD(uCmdShow);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return UINT(e);
        if (e == ERROR_BAD_EXE_FORMAT || e == ERROR_ACCESS_DENIED) return ERROR_BAD_FORMAT;
        return 0;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // WinExec reports success by a value above 31; smaller ones are errors.
    return 33;
}

namespace {

// An unknown handle and one of another kind both end in a null cast and ERROR_INVALID_HANDLE. The
// returned pointer shares ownership, so the state outlives a handle closed by another thread
// during the call.
std::shared_ptr<compat::ProcessState> ProcessOf(HANDLE h)
{
    auto *p = dynamic_cast<compat::ProcessHandle *>(compat::LookupObject(h));
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return p->state;
}

std::shared_ptr<compat::EventState> EventOf(HANDLE h)
{
    auto *e = dynamic_cast<compat::EventHandle *>(compat::LookupObject(h));
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return e->state;
}

} // namespace

BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode)
{
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // This pseudo handle is answered without a lookup: a process that can ask is still running.
    if (hProcess == GetCurrentProcess()) {
        *lpExitCode = STILL_ACTIVE;
        return TRUE;
    }
    auto p = ProcessOf(hProcess);
    if (!p) return FALSE;
    *lpExitCode = p->ExitCode();
    return TRUE;
}

BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode)
{
    auto p = ProcessOf(hProcess);
    if (!p) return FALSE;
    if (!p->Terminate(uExitCode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI WaitForInputIdle(HANDLE hProcess, DWORD dwMilliseconds)
{
    // Answers at once for any process handle; the time limit plays no part.
    return ProcessOf(hProcess) ? 0 : WAIT_FAILED;
}

// Zero and ids above INT_MAX are turned away before kill, which would take 0 or a negative number
// as a process group. The state is marked as not our child, so it is never reaped here.
HANDLE WINAPI OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId)
{
    // As on Windows: a process that does not exist is an invalid parameter; one that exists but belongs
    // to another user can still be told to run.
    if (dwProcessId == 0 || dwProcessId > DWORD(INT_MAX) || (kill(pid_t(dwProcessId), 0) != 0 && errno == ESRCH)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return compat::RegisterObject(new compat::ProcessHandle(std::make_shared<compat::ProcessState>(pid_t(dwProcessId), true)));
}

HANDLE WINAPI GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(intptr_t(-1)); }
DWORD WINAPI GetCurrentProcessId(void) { return DWORD(getpid()); }

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    compat::ReapOrphans();
    // Any object derived from Waitable can be waited on, so processes, threads and events all come
    // through here.
    auto *object = dynamic_cast<compat::Waitable *>(compat::LookupObject(hHandle));
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->Wait(dwMilliseconds);
}

// A name already in use in this process is found through the map, one used by another process
// through a lock file. The file tells only that the name is taken; the signalled state lives in
// each process's own EventState.
HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                           LPCSTR lpName)
{
    using compat::EventHandle;
    using compat::EventState;
    if (!lpName || !*lpName) {
        SetLastError(ERROR_SUCCESS);
        return compat::RegisterObject(new EventHandle(std::make_shared<EventState>(bManualReset, bInitialState)));
    }
    std::string name = lpName;
    // Held until the end, so that two threads creating the same name cannot both find it missing.
    std::lock_guard<std::mutex> lock(compat::g_events_mutex);
    // The existing event keeps its mode and state; the arguments of this call are not applied.
    if (auto existing = compat::g_named_events[name].lock()) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return compat::RegisterObject(new EventHandle(existing));
    }
    auto event = std::make_shared<EventState>(bManualReset, bInitialState);
    // Other processes: every holder keeps a shared lock on a file named after the event; whoever can take
    // the lock alone is the first.
    std::string folder = compat::PrefixFolder() + "/objects";
    mkdir(compat::PrefixFolder().c_str(), 0777);
    mkdir(folder.c_str(), 0777);
    std::string file = folder + "/event-";
    // "A/" becomes "412f". The unsigned type keeps bytes above 127 from turning negative and
    // printing as more than two digits.
    for (unsigned char c : name) {
        // The name is outside text: hex-encoded, it can never leave the folder.
        char buf[3];
        snprintf(buf, sizeof buf, "%02x", c);
        file += buf;
    }
    bool existed = false;
    int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        // The lock decides, not the file: one left over from an earlier run has no holder. The
        // first creator goes from exclusive to shared so that others can join.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            flock(fd, LOCK_SH);
        } else {
            existed = true;
            // The first creator may still hold the lock alone for a moment, so the shared lock is
            // tried up to 100 times, 1 ms apart.
            for (int i = 0; i < 100 && flock(fd, LOCK_SH | LOCK_NB) != 0; i++) usleep(1000);
        }
        event->lock_fd_ = fd;
    }
    compat::g_named_events[name] = event;
    HANDLE h = compat::RegisterObject(new EventHandle(event));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

BOOL WINAPI SetEvent(HANDLE hEvent)
{
    auto e = EventOf(hEvent);
    if (!e) return FALSE;
    e->Set(true);
    return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE hEvent)
{
    auto e = EventOf(hEvent);
    if (!e) return FALSE;
    e->Set(false);
    return TRUE;
}

// -------------------------------------------------------------------------------------------------------------
// System information.

namespace {

// Gives the width of the system, not of this process. The variable decides if it is 32 or 64;
// otherwise the machine name does, as in x86_64 or aarch64, with s390x named apart because it
// lacks the digits.
int WindowsBits()
{
    if (const char *v = getenv("TALVERA_WINDOWS_BITS")) {
        if (strcmp(v, "32") == 0) return 32;
        if (strcmp(v, "64") == 0) return 64;
    }
    struct utsname u;
    if (uname(&u) == 0 && (strstr(u.machine, "64") || strcmp(u.machine, "s390x") == 0)) return 64;
    return sizeof(void *) == 8 ? 64 : 32;
}

// Without native the answer is a 32-bit Intel machine whatever the hardware. With it, a 64-bit
// system is described as ARM64 or AMD64, and a 32-bit one still as Intel.
void FillSystemInfo(LPSYSTEM_INFO si, bool native)
{
    memset(si, 0, sizeof *si);
    bool arm = false;
    struct utsname u;
    if (uname(&u) == 0) arm = strncmp(u.machine, "aarch64", 7) == 0 || strncmp(u.machine, "arm", 3) == 0;
    bool wide = native && WindowsBits() == 64;
    if (wide) {
        si->wProcessorArchitecture = arm ? PROCESSOR_ARCHITECTURE_ARM64 : PROCESSOR_ARCHITECTURE_AMD64;
        si->dwProcessorType = arm ? 0 : PROCESSOR_AMD_X8664;
        si->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t(0x7FFFFFFEFFFFULL));
    } else {
        si->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
        si->dwProcessorType = PROCESSOR_INTEL_PENTIUM;
        si->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t(0x7FFEFFFF));
    }
    si->dwPageSize = 4096;
    si->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t(0x10000));
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    if (cpus < 1) cpus = 1;
    if (cpus > 32) cpus = 32; // the mask of a 32-bit process
    si->dwNumberOfProcessors = DWORD(cpus);
    // One bit for each processor: 4 give (1 << 4) - 1 = 0xF. 32 is handled apart, since shifting a
    // 32-bit value by its full width is undefined.
    si->dwActiveProcessorMask = cpus >= 32 ? DWORD_PTR(0xFFFFFFFFu) : (DWORD_PTR(1) << cpus) - 1;
    si->dwAllocationGranularity = 65536;
    si->wProcessorLevel = 6;
}

} // namespace

void WINAPI GetSystemInfo(LPSYSTEM_INFO lpSystemInfo)
{
    if (lpSystemInfo) FillSystemInfo(lpSystemInfo, false);
}

void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO lpSystemInfo)
{
    if (lpSystemInfo) FillSystemInfo(lpSystemInfo, true);
}

BOOL WINAPI IsWow64Process(HANDLE hProcess, PBOOL Wow64Process)
{
    // The handle only has to be known; the answer does not depend on which process it names.
    // Programs here count as 32-bit, so a 64-bit system means TRUE.
    if (!Wow64Process || (hProcess != GetCurrentProcess() && !compat::LookupObject(hProcess))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *Wow64Process = WindowsBits() == 64 ? TRUE : FALSE;
    return TRUE;
}
