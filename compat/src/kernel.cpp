// KERNEL32 services: errors, module and temporary paths, the current folder, attributes, time.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <windows.h>

#include "compat/paths.h"

namespace {

// Carries out a set of KERNEL32 calls with Linux ones. A failing call usually translates errno or
// picks a Windows code and leaves it in this per-thread value, which GetLastError reads; most
// successes leave the old value alone, so it means something only right after a failure. Paths
// from the caller are turned into Linux form before use, and paths handed back into Windows form.
// The two folder queries share CopyOut, and the two clock calls share FillSystemTime.
thread_local DWORD g_last_error = 0;

// Copies text to a caller's buffer the way the A functions do: the length without NUL when it fits,
// else the size needed (NUL included) and nothing written.
DWORD CopyOut(const std::string &text, DWORD size, LPSTR buffer)
{
    // A caller tells the cases apart by comparing the result with its size: "abc" returns 3 with a
    // size of 4, but 4 with a size of 3. A null buffer always gets the needed size.
    if (!buffer || text.size() + 1 > size) return DWORD(text.size() + 1);
    memcpy(buffer, text.c_str(), text.size() + 1);
    return DWORD(text.size());
}

// Returns static text without a line end, which FormatMessageA adds, or null for a code that is
// not listed.
const char *SystemErrorText(DWORD code)
{
    switch (code) {
    case ERROR_SUCCESS: return "The operation completed successfully.";
    case ERROR_INVALID_FUNCTION: return "Incorrect function.";
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
    case ERROR_TOO_MANY_OPEN_FILES: return "The system cannot open the file.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_HANDLE: return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough memory resources are available to process this command.";
    case ERROR_OUTOFMEMORY: return "Not enough memory resources are available to complete this operation.";
    case ERROR_INVALID_DRIVE: return "The system cannot find the drive specified.";
    case ERROR_NOT_SAME_DEVICE: return "The system cannot move the file to a different disk drive.";
    case ERROR_NO_MORE_FILES: return "There are no more files.";
    case ERROR_WRITE_PROTECT: return "The media is write protected.";
    case ERROR_SHARING_VIOLATION: return "The process cannot access the file because it is being used by another process.";
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return "There is not enough space on the disk.";
    case ERROR_NOT_SUPPORTED: return "The request is not supported.";
    case ERROR_FILE_EXISTS: return "The file exists.";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    case ERROR_CALL_NOT_IMPLEMENTED: return "This function is not supported on this system.";
    case ERROR_INSUFFICIENT_BUFFER: return "The data area passed to a system call is too small.";
    case ERROR_INVALID_NAME: return "The filename, directory name, or volume label syntax is incorrect.";
    case ERROR_MOD_NOT_FOUND: return "The specified module could not be found.";
    case ERROR_PROC_NOT_FOUND: return "The specified procedure could not be found.";
    case ERROR_DIR_NOT_EMPTY: return "The directory is not empty.";
    case ERROR_ALREADY_EXISTS: return "Cannot create a file when that file already exists.";
    case ERROR_FILENAME_EXCED_RANGE: return "The filename or extension is too long.";
    case ERROR_MORE_DATA: return "More data is available.";
    case ERROR_NO_MORE_ITEMS: return "No more data is available.";
    case ERROR_DIRECTORY: return "The directory name is invalid.";
    case ERROR_CANCELLED: return "The operation was canceled by the user.";
    case ERROR_NOT_FOUND: return "Element not found.";
    default: return nullptr;
    }
}

} // namespace

DWORD WINAPI GetLastError(void) { return g_last_error; }
void WINAPI SetLastError(DWORD dwErrCode) { g_last_error = dwErrCode; }

// Only system messages are served, and the texts hold no inserts, so the source, language and
// arguments are ignored. The result is the length without the NUL, or 0 on failure.
DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                            LPSTR lpBuffer, DWORD nSize, void *Arguments)
{
    if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char *text = SystemErrorText(dwMessageId);
    if (!text) {
        SetLastError(ERROR_NOT_FOUND);
        return 0;
    }
    std::string s = std::string(text) + "\r\n";
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // With this flag lpBuffer is really the address of a char pointer, which receives the new
        // block. The caller owns that block and releases it with LocalFree; nSize plays no part.
        char *p = (char *)LocalAlloc(LMEM_FIXED, s.size() + 1);
        if (!p) return 0;
        memcpy(p, s.c_str(), s.size() + 1);
        *(char **)lpBuffer = p;
        return DWORD(s.size());
    }
    if (!lpBuffer || s.size() + 1 > nSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    memcpy(lpBuffer, s.c_str(), s.size() + 1);
    return DWORD(s.size());
}

// Describes the running executable whatever hModule is, since the path comes from /proc/self/exe.
DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize)
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n < 0) {
        SetLastError(compat::ErrorFromErrno(errno));
        return 0;
    }
    // readlink does not terminate what it writes; the byte held back above leaves room for this
    // NUL.
    buf[n] = 0;
    std::string w = compat::WindowsPath(buf);
    // Must come before the cut below, where nSize - 1 would wrap around for 0.
    if (nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // As on Windows: a name that does not fit is cut, terminated, and nSize returned.
    if (w.size() + 1 > nSize) {
        // With nSize 4, three characters and a NUL are written and 4 is returned. A name that fits
        // returns at most nSize - 1, so a result equal to nSize means it was cut.
        memcpy(lpFilename, w.c_str(), nSize - 1);
        lpFilename[nSize - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    memcpy(lpFilename, w.c_str(), w.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return DWORD(w.size());
}

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName)
{
    // Only the address matters: it is a non-null handle that stays the same for the life of the
    // process.
    static int self;
    return lpModuleName ? nullptr : (HMODULE)&self;
}

DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer)
{
    const char *tmp = getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    std::string w = compat::WindowsPath(folder);
    // Callers append a file name straight to the result, so it must end in exactly one separator.
    if (w.empty() || w.back() != '\\') w += '\\';
    return CopyOut(w, nBufferLength, lpBuffer);
}

DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer)
{
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) {
        SetLastError(compat::ErrorFromErrno(errno));
        return 0;
    }
    return CopyOut(compat::WindowsPath(buf), nBufferLength, lpBuffer);
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName)
{
    // The null test comes first, so errno is consulted only when chdir has really run and failed.
    if (!lpPathName || chdir(compat::LinuxPath(lpPathName).c_str()) != 0) {
        SetLastError(lpPathName ? compat::ErrorFromErrno(errno) : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName)
{
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    // The path as written first: found so, it is its own resolution; otherwise resolved and looked at again.
    std::string p = compat::ExactLinuxPath(lpFileName);
    struct stat st, lst;
    // lstat does not follow a final link, so a link can be recognised before its target is looked
    // at.
    bool hi_es = lstat(p.c_str(), &lst) == 0;
    // Only a missing name or folder is worth a second lookup; other errors, such as denied access,
    // go on to the stat below, which sets the code.
    if (!hi_es && (errno == ENOENT || errno == ENOTDIR)) {
        std::string resolved = compat::LinuxPath(lpFileName);
        if (resolved != p) {
            p = resolved;
            hi_es = lstat(p.c_str(), &lst) == 0;
        }
    }
    // As on Windows, a link answers for itself: it is marked a reparse point, even when it leads nowhere.
    const bool enllac = hi_es && S_ISLNK(lst.st_mode);
    // For a link, stat fetches the target, whose type and permissions are added to the reparse
    // mark. When nothing was found, stat fails again and supplies the errno to report.
    if (hi_es && !enllac) st = lst;
    else if (stat(p.c_str(), &st) != 0) {
        if (enllac) return FILE_ATTRIBUTE_REPARSE_POINT;
        SetLastError(compat::ErrorFromErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD a = enllac ? FILE_ATTRIBUTE_REPARSE_POINT : 0;
    if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
    else a |= FILE_ATTRIBUTE_ARCHIVE;
    // Read-only means that nobody has write permission: 0444 is marked, 0644 is not. The caller's
    // own rights are not considered.
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) a |= FILE_ATTRIBUTE_READONLY;
    size_t slash = p.find_last_of('/');
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    // Dot files count as hidden, but "." and ".." are folder references and do not.
    if (name.size() > 1 && name[0] == '.' && name != "..") a |= FILE_ATTRIBUTE_HIDDEN;
    return a;
}

BOOL WINAPI SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes)
{
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only the read-only bit has a Linux counterpart: the write permissions.
    std::string p = compat::LinuxPath(lpFileName);
    struct stat st;
    if (stat(p.c_str(), &st) != 0) {
        SetLastError(compat::ErrorFromErrno(errno));
        return FALSE;
    }
    // Keeps the permission, set-ID and sticky bits and drops the file type, which chmod does not
    // take.
    mode_t mode = st.st_mode & 07777;
    // Setting and then clearing the bit is not a round trip: 0664 becomes 0444, then 0644, because
    // only the owner regains write permission.
    if (dwFileAttributes & FILE_ATTRIBUTE_READONLY) mode &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
    else mode |= S_IWUSR;
    if (chmod(p.c_str(), mode) != 0) {
        SetLastError(compat::ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

// struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1; weekdays
// start at Sunday as 0 in both. Nanoseconds are cut, not rounded, so milliseconds never reach
// 1000.
static void FillSystemTime(const struct tm &t, long nsec, LPSYSTEMTIME out)
{
    out->wYear = WORD(t.tm_year + 1900);
    out->wMonth = WORD(t.tm_mon + 1);
    out->wDayOfWeek = WORD(t.tm_wday);
    out->wDay = WORD(t.tm_mday);
    out->wHour = WORD(t.tm_hour);
    out->wMinute = WORD(t.tm_min);
    out->wSecond = WORD(t.tm_sec);
    out->wMilliseconds = WORD(nsec / 1000000);
}

void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm t;
    localtime_r(&ts.tv_sec, &t);
    FillSystemTime(t, ts.tv_nsec, lpSystemTime);
}

void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm t;
    gmtime_r(&ts.tv_sec, &t);
    FillSystemTime(t, ts.tv_nsec, lpSystemTime);
}

DWORD WINAPI GetTickCount(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The monotonic clock is immune to changes of the wall clock. The sum is made in 64 bits and
    // then cut to 32, so it wraps to 0 after 4294967296 ms, about 49.7 days; unsigned subtraction
    // still gives correct shorter intervals.
    return DWORD(uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000);
}

void WINAPI Sleep(DWORD dwMilliseconds)
{
    // 1500 ms becomes 1 s and 500000000 ns, keeping the nanoseconds below the one second that
    // nanosleep requires.
    struct timespec ts{time_t(dwMilliseconds / 1000), long(dwMilliseconds % 1000) * 1000000L};
    // A signal ends nanosleep early with the time left written back to ts, so the loop sleeps only
    // the remainder.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

int WINAPI lstrlenA(LPCSTR lpString) { return lpString ? int(strlen(lpString)) : 0; }

int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b)
{
    // Null sorts before any string, and two nulls are equal.
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    int r = strcasecmp(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

VOID WINAPI ExitProcess(UINT uExitCode)
{
    std::fflush(nullptr);
    // exit runs the atexit handlers and static destructors, and a Linux parent sees only the low 8
    // bits of the code: 256 arrives as 0.
    std::exit(int(uExitCode));
}
