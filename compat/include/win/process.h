// KERNEL32 processes and events; the run-time's spawn calls; system information.
//
// A process is a Linux process started without a command interpreter: the command line is split into an
// argument vector by the Windows rules (CommandLineToArgv), and the program, a Windows or Linux path, is
// mapped through compat::LinuxPath. A program named "x.exe" that does not exist as written is tried as
// "x"; a name without a folder is looked for in the program's own folder, the current folder, the system
// and Windows folders of the prefix and the folders of PATH. Arguments reach the child as written, in
// Windows form; the child sees the same argument vector a Windows program would parse from the line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "types.h"
#include "user.h"
#include "../compat/cmdline.h"

#ifndef ERROR_BAD_FORMAT
#define ERROR_BAD_FORMAT 11L
#endif
#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#endif


typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

#define STARTF_USESHOWWINDOW 0x00000001
#define STARTF_USESIZE 0x00000002
#define STARTF_USEPOSITION 0x00000004
#define STARTF_USESTDHANDLES 0x00000100

#define DEBUG_PROCESS 0x00000001
#define DEBUG_ONLY_THIS_PROCESS 0x00000002
#define CREATE_SUSPENDED 0x00000004
#define DETACHED_PROCESS 0x00000008
#define CREATE_NEW_CONSOLE 0x00000010
#define NORMAL_PRIORITY_CLASS 0x00000020
#define CREATE_NEW_PROCESS_GROUP 0x00000200
#define CREATE_UNICODE_ENVIRONMENT 0x00000400
#define CREATE_DEFAULT_ERROR_MODE 0x04000000
#define CREATE_NO_WINDOW 0x08000000

#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
#define STILL_ACTIVE 0x00000103L
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000

typedef struct _STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

typedef struct _PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// lpApplicationName, when given, is the program; otherwise the first word of the command line (quoted, or
// the shortest run of unquoted words that names an existing program). lpEnvironment is an ANSI block of
// "NAME=value" texts ended by an empty one. Standard handles, creation flags and the show command have no
// Linux counterpart and are ignored; CREATE_SUSPENDED is refused (ERROR_NOT_SUPPORTED).
BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                           LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                           LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                           LPPROCESS_INFORMATION lpProcessInformation);
// Above 31 when started; 0, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND or ERROR_BAD_FORMAT otherwise.
UINT WINAPI WinExec(LPCSTR lpCmdLine, UINT uCmdShow);
// The exit code, or STILL_ACTIVE. A child ended by a signal other than TerminateProcess gives 128 + signal.
BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode);
// There is no message queue to wait for in a child: returns 0 at once for a process.
DWORD WINAPI WaitForInputIdle(HANDLE hProcess, DWORD dwMilliseconds);
// A handle of a running process (any, not only a child): null with ERROR_INVALID_PARAMETER when no process
// has that id. Its exit code is STILL_ACTIVE while it runs, 0 once it has ended.
HANDLE WINAPI OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
HANDLE WINAPI GetCurrentProcess(void);
DWORD WINAPI GetCurrentProcessId(void);

// Processes and events are kernel objects of compat/handles.h: CloseHandle closes them.
DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

// Events. A named event also tells other processes of the prefix that it exists (ERROR_ALREADY_EXISTS for
// a second creator while the first one holds it open); its signal is seen only inside this process.
HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                           LPCSTR lpName);
BOOL WINAPI SetEvent(HANDLE hEvent);
BOOL WINAPI ResetEvent(HANDLE hEvent);

// System information. The product is a 32-bit program: on a 64-bit machine it sees itself as a 32-bit
// process on 64-bit Windows (IsWow64Process TRUE, GetSystemInfo x86, GetNativeSystemInfo x64).
// TALVERA_WINDOWS_BITS=32 or 64 chooses the Windows it sees.
#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_IA64 6
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12
#define PROCESSOR_ARCHITECTURE_UNKNOWN 0xFFFF
#define PROCESSOR_INTEL_PENTIUM 586
#define PROCESSOR_AMD_X8664 8664

typedef struct _SYSTEM_INFO {
    union {
        DWORD dwOemId;
        struct {
            WORD wProcessorArchitecture;
            WORD wReserved;
        };
    };
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;

void WINAPI GetSystemInfo(LPSYSTEM_INFO lpSystemInfo);
void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO lpSystemInfo);
BOOL WINAPI IsWow64Process(HANDLE hProcess, PBOOL Wow64Process);

namespace compat {

// The run-time's spawn calls (_spawnl, _spawnv). As the Windows run-time does, the arguments are joined
// with single blanks, without quoting, into the child's command line, which the child splits again.
// P_WAIT gives the exit code, P_NOWAIT the process handle; -1 with errno (ENOENT, ENOEXEC, E2BIG, ENOMEM,
// EINVAL) on failure. The program is not looked for in PATH; without an extension ".exe" is tried.
#define P_WAIT 0
#define P_NOWAIT 1
#define P_OVERLAY 2
#define P_NOWAITO 3
#define P_DETACH 4
intptr_t spawnl(int mode, const char *path, const char *arg0, ...);
intptr_t spawnv(int mode, const char *path, const char *const *argv);

// Finds the Linux file of a program named in Windows (or Linux) form, as CreateProcess does; false with
// the Windows error (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_BAD_EXE_FORMAT, ERROR_ACCESS_DENIED).
bool FindProgram(const std::string &name, bool search, std::string &linux_path, DWORD &error);
// The program of a command line without an application name: its first word, or for an unquoted line
// with blanks the shortest run of words that names an existing program (the whole first word otherwise).
std::string ProgramOfCommandLine(std::string_view line);

// Starts a program with an argument vector (argv[0] included); fills the process information.
// command_line is the Windows command line those arguments come from: a program of this layer gets it
// from GetCommandLineA as it stands, as on Windows, when it splits into the same arguments.
// directory is a Windows path or empty; environment an ANSI block or null. Returns a Windows error.
DWORD StartProcess(const std::string &linux_program, const std::vector<std::string> &argv,
                   const std::string &command_line, const std::string &directory, const char *environment,
                   bool inherit_handles, PROCESS_INFORMATION *info);
// The environment variable that carries that command line to the child.
inline constexpr char kCommandLineVariable[] = "TALVERA_COMMAND_LINE";

} // namespace compat
