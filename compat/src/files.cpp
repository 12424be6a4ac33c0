// KERNEL32 files, folders and searches, and the MPR network calls, over Linux.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>
#include <dirent.h>

#include <windows.h>

#include "compat/filetimes.h"
#include "compat/handles.h"
#include "compat/paths.h"
#include "lookups.h"

namespace compat {

namespace {

// Windows has no file-size limit that kills a program: a write past the limit (ulimit -f) fails as on a full
// disk (EFBIG), and the program reports it, instead of dying of SIGXFSZ with its files half written.
[[maybe_unused]] const bool g_file_size_signal_ignored = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;

std::mutex g_objects_lock;
std::set<KernelObject *> &Objects()
{
    // Never taken apart: exit handlers of the program may still open and close files.
    static auto &objects = *new std::set<KernelObject *>;
    return objects;
}

} // namespace

HANDLE RegisterObject(KernelObject *object)
{
    std::lock_guard<std::mutex> lock(g_objects_lock);
    Objects().insert(object);
    return (HANDLE)object;
}

KernelObject *LookupObject(HANDLE handle)
{
    std::lock_guard<std::mutex> lock(g_objects_lock);
    auto it = Objects().find((KernelObject *)handle);
    return it == Objects().end() ? nullptr : *it;
}

bool CloseObject(HANDLE handle)
{
    KernelObject *object = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_objects_lock);
        auto it = Objects().find((KernelObject *)handle);
        if (it != Objects().end()) {
            object = *it;
            Objects().erase(it);
        }
    }
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    bool ok = object->Close();
    delete object;
    return ok;
}

} // namespace compat

namespace {

constexpr int64_t kEpochDifferenceFiles = 11644473600LL; // seconds from 1601-01-01 to 1970-01-01

BOOL Fail(int err)
{
    SetLastError(compat::ErrorFromErrno(err));
    return FALSE;
}

FILETIME ToFileTime(const struct timespec &ts)
{
    int64_t v = (int64_t(ts.tv_sec) + kEpochDifferenceFiles) * 10000000LL + ts.tv_nsec / 100;
    if (v < 0) v = 0;
    FILETIME ft;
    ft.dwLowDateTime = DWORD(uint64_t(v) & 0xFFFFFFFFu);
    ft.dwHighDateTime = DWORD(uint64_t(v) >> 32);
    return ft;
}

struct timespec ToTimespec(const FILETIME &ft)
{
    int64_t v = int64_t((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    struct timespec ts;
    ts.tv_sec = time_t(v / 10000000LL - kEpochDifferenceFiles);
    ts.tv_nsec = long(v % 10000000LL) * 100;
    return ts;
}

compat::CreationTimeSource g_creation_source = compat::CreationTimeSource::birth_or_change;

// Creation (birth where the file system keeps it, else the last status change), access and write times.
bool TimesOf(int dirfd, const char *path, int flags, FILETIME *creation, FILETIME *access, FILETIME *write,
             struct stat *st_out)
{
    struct statx sx;
    if (statx(dirfd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
    auto ts = [](const struct statx_timestamp &t) {
        struct timespec r;
        r.tv_sec = t.tv_sec;
        r.tv_nsec = t.tv_nsec;
        return r;
    };
    bool birth = (sx.stx_mask & STATX_BTIME) && g_creation_source == compat::CreationTimeSource::birth_or_change;
    if (creation) *creation = ToFileTime(ts(birth ? sx.stx_btime : sx.stx_ctime));
    if (access) *access = ToFileTime(ts(sx.stx_atime));
    if (write) *write = ToFileTime(ts(sx.stx_mtime));
    if (st_out) {
        memset(st_out, 0, sizeof *st_out);
        st_out->st_mode = sx.stx_mode;
        st_out->st_size = off_t(sx.stx_size);
        st_out->st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        st_out->st_ino = ino_t(sx.stx_ino);
        st_out->st_nlink = nlink_t(sx.stx_nlink);
    }
    return true;
}

bool ReadOnlyMode(mode_t mode) { return !(mode & (S_IWUSR | S_IWGRP | S_IWOTH)); }

DWORD AttributesOf(const std::string &name, mode_t mode)
{
    DWORD a = 0;
    if (S_ISDIR(mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
    else a |= FILE_ATTRIBUTE_ARCHIVE;
    if (ReadOnlyMode(mode)) a |= FILE_ATTRIBUTE_READONLY;
    if (name.size() > 1 && name[0] == '.' && name != "..") a |= FILE_ATTRIBUTE_HIDDEN;
    return a;
}

// A byte range locked through a file handle.
struct LockedRange {
    uint64_t start, length;
    bool exclusive;
};

struct FileObject : compat::KernelObject {
    int fd = -1;
    bool owns_fd = true; // false for the run-time's handle of a descriptor (_get_osfhandle)
    std::vector<LockedRange> locks;
    bool Close() override { return fd < 0 || !owns_fd || ::close(fd) == 0; }
};

FileObject *FileOf(HANDLE h)
{
    auto *o = dynamic_cast<FileObject *>(compat::LookupObject(h));
    if (!o) SetLastError(ERROR_INVALID_HANDLE);
    return o;
}

// ---- Searches ----

struct FindEntry {
    std::string linux_name;
    std::string name; // Windows-1252
};

struct FindObject : compat::KernelObject {
    std::string folder; // Linux
    std::vector<FindEntry> entries;
    size_t next = 0;
};

bool Fill(const std::string &folder, const FindEntry &e, LPWIN32_FIND_DATAA out)
{
    std::string full = folder.empty() ? e.linux_name : (folder == "/" ? "/" : folder + "/") + e.linux_name;
    if (e.linux_name == "." || e.linux_name == "..") full = folder.empty() ? e.linux_name : folder + "/" + e.linux_name;
    // The entry itself first: a link is then followed to what it leads to, and answers for itself when it
    // leads nowhere.
    struct stat st;
    FILETIME c, a, w;
    if (!TimesOf(AT_FDCWD, full.c_str(), AT_SYMLINK_NOFOLLOW, &c, &a, &w, &st)) return false;
    const bool link = S_ISLNK(st.st_mode);
    if (link) {
        struct stat target;
        FILETIME tc, ta, tw;
        if (TimesOf(AT_FDCWD, full.c_str(), 0, &tc, &ta, &tw, &target)) {
            st = target;
            c = tc;
            a = ta;
            w = tw;
        }
    }
    memset(out, 0, sizeof *out);
    out->dwFileAttributes = AttributesOf(e.linux_name, st.st_mode);
    if (link) out->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    out->ftCreationTime = c;
    out->ftLastAccessTime = a;
    out->ftLastWriteTime = w;
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
    out->nFileSizeHigh = DWORD(size >> 32);
    out->nFileSizeLow = DWORD(size & 0xFFFFFFFFu);
    snprintf(out->cFileName, sizeof out->cFileName, "%s", e.name.c_str());
    return true;
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

} // namespace

namespace compat {

void SetCreationTimeSource(CreationTimeSource source) { g_creation_source = source; }

DWORD FindAttributesOf(const std::string &linux_name, mode_t mode) { return AttributesOf(linux_name, mode); }

FILETIME FileTimeOf(const struct timespec &ts) { return ToFileTime(ts); }

void MarkProgram(const std::string &linux_path)
{
    size_t n = linux_path.size();
    if (n < 5 || linux_path[n - 4] != '.') return;
    const char *ext = linux_path.c_str() + n - 3;
    if (strcasecmp(ext, "exe") != 0 && strcasecmp(ext, "com") != 0) return;
    struct stat st;
    if (::stat(linux_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    mode_t mode = (st.st_mode & 07777) | ((st.st_mode & 0444) >> 2);
    if (mode != (st.st_mode & 07777)) ::chmod(linux_path.c_str(), mode);
}

} // namespace compat

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    if (!lpFileName || !*lpFileName) {
        SetLastError(lpFileName ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // A path that exists as written is its own resolution: only one that is not there is resolved without
    // regard to case and looked at again.
    std::string p = compat::ExactLinuxPath(lpFileName);
    bool want_read = dwDesiredAccess & GENERIC_READ;
    bool want_write = dwDesiredAccess & GENERIC_WRITE;
    struct stat st;
    bool exists = ::stat(p.c_str(), &st) == 0;
    if (!exists) {
        std::string resolved = compat::LinuxPath(lpFileName);
        if (resolved != p) {
            p = resolved;
            exists = ::stat(p.c_str(), &st) == 0;
        }
    }
    int flags = O_CLOEXEC;
    if (exists && S_ISDIR(st.st_mode)) {
        if (!(dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_RDONLY | O_DIRECTORY;
    } else {
        // A read-only file refuses writing, also to a privileged user, as on Windows.
        if (exists && want_write && ReadOnlyMode(st.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        flags |= want_write ? (want_read ? O_RDWR : O_WRONLY) : O_RDONLY;
        switch (dwCreationDisposition) {
        case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
        case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
        case OPEN_EXISTING: break;
        case OPEN_ALWAYS: flags |= O_CREAT; break;
        case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
        }
        if ((flags & O_TRUNC) && !want_write) flags = (flags & ~O_RDONLY) | O_WRONLY;
    }
    int fd = ::open(p.c_str(), flags, 0666);
    if (fd < 0) {
        Fail(errno);
        if (errno == EEXIST) SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    if (flags & O_CREAT) {
        compat::ForgetFolderListing(p);
        compat::MarkProgram(p);
    }
    auto *o = new FileObject;
    o->fd = fd;
    SetLastError((exists && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS))
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return compat::RegisterObject(o);
}

// Other parts of the layer may bring their own kinds of object; every kind registers in compat/handles.h.
BOOL WINAPI CloseHandle(HANDLE hObject) { return compat::CloseObject(hObject) ? TRUE : FALSE; }

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     void *lpOverlapped)
{
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    FileObject *f = FileOf(hFile);
    if (!f) return FALSE;
    // With an OVERLAPPED, a synchronous handle reads at its offset, in one call of the system (unlike
    // Windows, the handle's own position is left where it was: no caller here reads on from it).
    const OVERLAPPED *at = static_cast<const OVERLAPPED *>(lpOverlapped);
    const off_t offset = at ? off_t((uint64_t(at->OffsetHigh) << 32) | at->Offset) : 0;
    size_t done = 0;
    while (done < nNumberOfBytesToRead) {
        ssize_t n = at ? ::pread(f->fd, (char *)lpBuffer + done, nNumberOfBytesToRead - done, offset + off_t(done))
                       : ::read(f->fd, (char *)lpBuffer + done, nNumberOfBytesToRead - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(errno);
        }
        if (n == 0) break;
        done += size_t(n);
    }
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = DWORD(done);
    return TRUE;
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                      LPDWORD lpNumberOfBytesWritten, void *lpOverlapped)
{
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    FileObject *f = FileOf(hFile);
    if (!f) return FALSE;
    size_t done = 0;
    while (done < nNumberOfBytesToWrite) {
        ssize_t n = ::write(f->fd, (const char *)lpBuffer + done, nNumberOfBytesToWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(errno);
        }
        done += size_t(n);
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = DWORD(done);
    return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    FileObject *f = FileOf(hFile);
    struct stat st;
    if (!f || fstat(f->fd, &st) != 0) {
        if (f) Fail(errno);
        return INVALID_FILE_SIZE;
    }
    uint64_t size = uint64_t(st.st_size);
    if (lpFileSizeHigh) *lpFileSizeHigh = DWORD(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return DWORD(size & 0xFFFFFFFFu);
}

DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod)
{
    FileObject *f = FileOf(hFile);
    if (!f) return INVALID_SET_FILE_POINTER;
    int64_t dist = lpDistanceToMoveHigh ? (int64_t(*lpDistanceToMoveHigh) << 32) | uint32_t(lDistanceToMove)
                                        : int64_t(lDistanceToMove);
    int whence = dwMoveMethod == FILE_CURRENT ? SEEK_CUR : dwMoveMethod == FILE_END ? SEEK_END : SEEK_SET;
    off_t r = lseek(f->fd, off_t(dist), whence);
    if (r < 0) {
        Fail(errno);
        return INVALID_SET_FILE_POINTER;
    }
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = LONG(uint64_t(r) >> 32);
    SetLastError(ERROR_SUCCESS);
    return DWORD(uint64_t(r) & 0xFFFFFFFFu);
}

BOOL WINAPI SetEndOfFile(HANDLE hFile)
{
    FileObject *f = FileOf(hFile);
    if (!f) return FALSE;
    off_t pos = lseek(f->fd, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(f->fd, pos) != 0) return Fail(errno);
    return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE hFile)
{
    FileObject *f = FileOf(hFile);
    if (!f) return FALSE;
    return fsync(f->fd) == 0 || errno == EINVAL ? TRUE : Fail(errno);
}

BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                        LPFILETIME lpLastWriteTime)
{
    FileObject *f = FileOf(hFile);
    if (!f) return FALSE;
    if (!TimesOf(f->fd, "", AT_EMPTY_PATH, lpCreationTime, lpLastAccessTime, lpLastWriteTime, nullptr))
        return Fail(errno);
    return TRUE;
}

BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize)
{
    FileObject *f = FileOf(hFile);
    if (!f) return FALSE;
    if (!lpFileSize) return Fail(EINVAL);
    struct stat st;
    if (fstat(f->fd, &st) != 0) return Fail(errno);
    // A pipe or a device has no size to give, as on Windows.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    lpFileSize->QuadPart = S_ISDIR(st.st_mode) ? 0 : LONGLONG(st.st_size);
    return TRUE;
}

intptr_t _get_osfhandle(int fd)
{
    // One handle for each descriptor number, owned by the descriptor: closing the handle leaves the
    // descriptor open, and a descriptor closed and opened again is served by the same handle.
    struct Entry {
        HANDLE handle = nullptr;
        FileObject *object = nullptr; // kept for the life of the process, as the run-time keeps its table
    };
    static std::mutex mutex;
    static auto &handles = *new std::vector<Entry>; // never taken apart: handles stay valid until the end
    if (fd < 0 || fcntl(fd, F_GETFD) < 0) {
        errno = EBADF;
        SetLastError(ERROR_INVALID_HANDLE);
        return intptr_t(INVALID_HANDLE_VALUE);
    }
    std::lock_guard<std::mutex> guard(mutex);
    if (size_t(fd) >= handles.size()) handles.resize(size_t(fd) + 1);
    Entry &e = handles[size_t(fd)];
    if (!e.handle || compat::LookupObject(e.handle) != e.object) {
        e.object = new FileObject;
        e.object->fd = fd;
        e.object->owns_fd = false;
        e.handle = compat::RegisterObject(e.object);
    }
    return intptr_t(e.handle);
}

BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME *lpCreationTime, const FILETIME *lpLastAccessTime,
                        const FILETIME *lpLastWriteTime)
{
    FileObject *f = FileOf(hFile);
    if (!f) return FALSE;
    struct timespec t[2];
    t[0].tv_nsec = UTIME_OMIT;
    t[1].tv_nsec = UTIME_OMIT;
    if (lpLastAccessTime) t[0] = ToTimespec(*lpLastAccessTime);
    if (lpLastWriteTime) t[1] = ToTimespec(*lpLastWriteTime);
    if (futimens(f->fd, t) != 0) return Fail(errno);
    return TRUE;
}

BOOL WINAPI GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation)
{
    FileObject *f = FileOf(hFile);
    if (!f) return FALSE;
    if (!lpFileInformation) return Fail(EINVAL);
    // One look at the file gives its times and the rest alike.
    struct stat st;
    BY_HANDLE_FILE_INFORMATION &i = *lpFileInformation;
    memset(&i, 0, sizeof i);
    if (!TimesOf(f->fd, "", AT_EMPTY_PATH, &i.ftCreationTime, &i.ftLastAccessTime, &i.ftLastWriteTime, &st))
        return Fail(errno);
    i.dwFileAttributes = AttributesOf("", st.st_mode);
    i.dwVolumeSerialNumber = DWORD(uint64_t(st.st_dev) ^ (uint64_t(st.st_dev) >> 32));
    i.nFileSizeHigh = DWORD(uint64_t(st.st_size) >> 32);
    i.nFileSizeLow = DWORD(uint64_t(st.st_size) & 0xFFFFFFFFu);
    i.nNumberOfLinks = DWORD(st.st_nlink);
    i.nFileIndexHigh = DWORD(uint64_t(st.st_ino) >> 32);
    i.nFileIndexLow = DWORD(uint64_t(st.st_ino) & 0xFFFFFFFFu);
    return TRUE;
}

// Linux gives an open file one lock on the whole file (flock), which other open files of it respect. A
// handle's ranges are kept here: the file is locked exclusive while the handle holds an exclusive range,
// shared while it holds only shared ones. Two handles of one file thus conflict whenever one of them holds
// an exclusive range, wherever the ranges lie: stricter than Windows, never looser. (A byte-range fcntl
// lock would be exact, but it needs a handle open for writing to lock exclusive, which Windows does not.)
namespace {

bool Overlap(const LockedRange &r, uint64_t start, uint64_t length)
{
    if (r.length == 0 || length == 0) return false;
    return start < r.start + r.length && r.start < start + length;
}

// Brings the file's lock to what the handle's ranges ask; waits unless told not to.
bool SetFileLock(FileObject *f, bool wait)
{
    bool exclusive = false;
    for (const LockedRange &r : f->locks) exclusive = exclusive || r.exclusive;
    int op = f->locks.empty() ? LOCK_UN : exclusive ? LOCK_EX : LOCK_SH;
    if (!wait && op != LOCK_UN) op |= LOCK_NB;
    int r;
    while ((r = ::flock(f->fd, op)) != 0 && errno == EINTR) {
    }
    return r == 0;
}

} // namespace

BOOL WINAPI LockFileEx(HANDLE hFile, DWORD dwFlags, DWORD dwReserved, DWORD nNumberOfBytesToLockLow,
                       DWORD nNumberOfBytesToLockHigh, LPOVERLAPPED lpOverlapped)
{
    FileObject *f = FileOf(hFile);
    if (!f) return FALSE;
    if (dwReserved != 0 || !lpOverlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    LockedRange r{(uint64_t(lpOverlapped->OffsetHigh) << 32) | lpOverlapped->Offset,
                  (uint64_t(nNumberOfBytesToLockHigh) << 32) | nNumberOfBytesToLockLow,
                  (dwFlags & LOCKFILE_EXCLUSIVE_LOCK) != 0};
    // The handle's own ranges: an exclusive one overlaps none, a shared one no exclusive one. Windows would
    // wait for ever on such a range without LOCKFILE_FAIL_IMMEDIATELY; here it fails at once.
    for (const LockedRange &held : f->locks)
        if (Overlap(held, r.start, r.length) && (r.exclusive || held.exclusive)) {
            SetLastError(ERROR_LOCK_VIOLATION);
            return FALSE;
        }
    f->locks.push_back(r);
    if (!SetFileLock(f, !(dwFlags & LOCKFILE_FAIL_IMMEDIATELY))) {
        int err = errno;
        f->locks.pop_back();
        // A lost shared lock (a conversion is not atomic on Linux) is taken back.
        SetFileLock(f, true);
        SetLastError(err == EWOULDBLOCK ? ERROR_LOCK_VIOLATION : compat::ErrorFromErrno(err));
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI UnlockFileEx(HANDLE hFile, DWORD dwReserved, DWORD nNumberOfBytesToUnlockLow,
                         DWORD nNumberOfBytesToUnlockHigh, LPOVERLAPPED lpOverlapped)
{
    FileObject *f = FileOf(hFile);
    if (!f) return FALSE;
    if (dwReserved != 0 || !lpOverlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uint64_t start = (uint64_t(lpOverlapped->OffsetHigh) << 32) | lpOverlapped->Offset;
    uint64_t length = (uint64_t(nNumberOfBytesToUnlockHigh) << 32) | nNumberOfBytesToUnlockLow;
    auto it = std::find_if(f->locks.begin(), f->locks.end(),
                           [&](const LockedRange &r) { return r.start == start && r.length == length; });
    if (it == f->locks.end()) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    f->locks.erase(it);
    if (!SetFileLock(f, true)) return Fail(errno);
    return TRUE;
}

HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData)
{
    if (!lpFileName || !lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string pat = lpFileName;
    size_t cut = pat.find_last_of("\\/");
    std::string folder_w = cut == std::string::npos ? std::string() : pat.substr(0, cut + 1);
    std::string name_pat = cut == std::string::npos ? pat : pat.substr(cut + 1);
    if (cut == std::string::npos && pat.size() >= 2 && pat[1] == ':') {
        folder_w = pat.substr(0, 2);
        name_pat = pat.substr(2);
    }
    if (name_pat.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto *o = new FindObject;
    // The folder is resolved for a listing only: a name without wildcards is looked at through its own path,
    // which gives its folder too.
    auto ResolFolder = [&]() {
        o->folder = folder_w.empty() ? std::string() : compat::LinuxPath(folder_w);
        if (folder_w.size() >= 2 && folder_w[1] == ':' && folder_w.size() == 2) {
            // "X:name": relative to the drive's current folder, which the layer keeps as its root.
            char full[MAX_PATH];
            if (GetFullPathNameA(folder_w.c_str(), sizeof full, full, nullptr)) o->folder = compat::LinuxPath(full);
        }
    };
    if (name_pat.find_first_of("*?") == std::string::npos) {
        // Windows drops the dots and blanks that end a name ("name." is "name").
        std::string exact = pat;
        bool punts = name_pat.find_first_not_of('.') == std::string::npos;
        while (!punts && exact.size() > folder_w.size() + 1 && (exact.back() == '.' || exact.back() == ' ')) exact.pop_back();
        // Found as written, the name is its own resolution; otherwise resolved and looked at again. The
        // entry's own look (its status and times) tells whether it is there: one call for a name found.
        auto Mira = [&](const std::string &full) {
            size_t slash = full.find_last_of('/');
            std::string lname = slash == std::string::npos ? full : full.substr(slash + 1);
            o->folder = slash == std::string::npos ? std::string() : full.substr(0, slash == 0 ? 1 : slash);
            o->entries.assign(1, FindEntry{lname, compat::WindowsName(lname)});
            o->next = 1;
            return Fill(o->folder, o->entries[0], lpFindFileData);
        };
        std::string full = compat::ExactLinuxPath(exact);
        bool found = Mira(full);
        if (!found) {
            const int first = errno;
            std::string resolved = compat::LinuxPath(exact);
            if (resolved != full) found = Mira(resolved);
            else errno = first;
        }
        if (!found) {
            delete o;
            SetLastError(errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        SetLastError(ERROR_SUCCESS);
        return compat::RegisterObject(o);
    } else {
        ResolFolder();
        // A drive root lists no "." and "..", as on Windows.
        bool root = folder_w.size() == 3 && folder_w[1] == ':' && IsSep(folder_w[2]);
        root = root || o->folder == "/";
        DIR *dir = opendir(o->folder.empty() ? "." : o->folder.c_str());
        if (!dir) {
            int err = errno;
            delete o;
            SetLastError(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : compat::ErrorFromErrno(err));
            return INVALID_HANDLE_VALUE;
        }
        while (struct dirent *e = readdir(dir)) {
            std::string lname = e->d_name;
            if (root && (lname == "." || lname == "..")) continue;
            std::string wname = compat::WindowsName(lname);
            if (compat::MatchesFilePattern(name_pat.c_str(), wname.c_str())) o->entries.push_back({lname, wname});
        }
        closedir(dir);
        // Listed in name order, as NTFS does, with "." and ".." first.
        std::sort(o->entries.begin(), o->entries.end(), [](const FindEntry &a, const FindEntry &b) {
            auto rank = [](const std::string &n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
            if (rank(a.linux_name) != rank(b.linux_name)) return rank(a.linux_name) < rank(b.linux_name);
            return a.linux_name < b.linux_name;
        });
    }
    while (o->next < o->entries.size()) {
        if (Fill(o->folder, o->entries[o->next++], lpFindFileData)) {
            SetLastError(ERROR_SUCCESS);
            return compat::RegisterObject(o);
        }
    }
    delete o;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
}

BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData)
{
    auto *o = dynamic_cast<FindObject *>(compat::LookupObject(hFindFile));
    if (!o || !lpFindFileData) {
        SetLastError(o ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    while (o->next < o->entries.size())
        if (Fill(o->folder, o->entries[o->next++], lpFindFileData)) return TRUE;
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
}

BOOL WINAPI FindClose(HANDLE hFindFile)
{
    if (!dynamic_cast<FindObject *>(compat::LookupObject(hFindFile))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return compat::CloseObject(hFindFile) ? TRUE : FALSE;
}

BOOL WINAPI DeleteFileA(LPCSTR lpFileName)
{
    if (!lpFileName) return Fail(EINVAL);
    std::string p = compat::LinuxPath(lpFileName);
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) return Fail(errno);
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Windows refuses to delete a read-only file.
    if (ReadOnlyMode(st.st_mode) && !S_ISLNK(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    compat::ForgetFolderListing(p);
    return ::unlink(p.c_str()) == 0 ? TRUE : Fail(errno);
}

BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes)
{
    if (!lpPathName) return Fail(EINVAL);
    std::string p = compat::LinuxPath(lpPathName);
    compat::ForgetFolderListing(p);
    return ::mkdir(p.c_str(), 0777) == 0 ? TRUE : Fail(errno);
}

BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName)
{
    if (!lpPathName) return Fail(EINVAL);
    std::string p = compat::LinuxPath(lpPathName);
    compat::ForgetFolderListing(p);
    return ::rmdir(p.c_str()) == 0 ? TRUE : Fail(errno);
}

BOOL WINAPI CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists)
{
    if (!lpExistingFileName || !lpNewFileName) return Fail(EINVAL);
    std::string from = compat::LinuxPath(lpExistingFileName), to = compat::LinuxPath(lpNewFileName);
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Fail(errno);
    struct stat st;
    if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EACCES : errno;
        ::close(in);
        return Fail(err);
    }
    struct stat dst;
    if (::stat(to.c_str(), &dst) == 0) {
        // Opening the destination for writing would empty the source.
        if (dst.st_dev == st.st_dev && dst.st_ino == st.st_ino) {
            ::close(in);
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
        if (bFailIfExists) {
            ::close(in);
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
        if (ReadOnlyMode(dst.st_mode) || S_ISDIR(dst.st_mode)) {
            ::close(in);
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    compat::ForgetFolderListing(to);
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        int err = errno;
        ::close(in);
        return Fail(err);
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    int err = errno;
    struct timespec t[2] = {st.st_atim, st.st_mtim};
    if (ok) futimens(out, t);
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    ::close(in);
    if (!ok) return Fail(err);
    ::chmod(to.c_str(), st.st_mode & 07777);
    compat::MarkProgram(to);
    return TRUE;
}

BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags)
{
    if (!lpExistingFileName) return Fail(EINVAL);
    std::string from = compat::LinuxPath(lpExistingFileName);
    compat::ForgetFolderListing(from);
    if (!lpNewFileName) {
        if (!(dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT)) return Fail(EINVAL);
        struct stat st;
        if (lstat(from.c_str(), &st) != 0) return Fail(errno);
        int r = S_ISDIR(st.st_mode) ? ::rmdir(from.c_str()) : ::unlink(from.c_str());
        return r == 0 ? TRUE : Fail(errno);
    }
    std::string to = compat::LinuxPath(lpNewFileName);
    compat::ForgetFolderListing(to);
    struct stat st;
    if (lstat(to.c_str(), &st) == 0 && from != to) {
        if (!(dwFlags & MOVEFILE_REPLACE_EXISTING) || S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
    }
    if (::rename(from.c_str(), to.c_str()) == 0) {
        compat::MarkProgram(to);
        return TRUE;
    }
    if (errno == EXDEV && (dwFlags & MOVEFILE_COPY_ALLOWED)) {
        if (!CopyFileA(lpExistingFileName, lpNewFileName, FALSE)) return FALSE;
        return ::unlink(from.c_str()) == 0 ? TRUE : Fail(errno);
    }
    return Fail(errno);
}

BOOL WINAPI ReplaceFileA(LPCSTR lpReplacedFileName, LPCSTR lpReplacementFileName, LPCSTR lpBackupFileName,
                         DWORD dwReplaceFlags, LPVOID lpExclude, LPVOID lpReserved)
{
    if (!lpReplacedFileName || !lpReplacementFileName || lpBackupFileName) return Fail(EINVAL);
    std::string link = compat::LinuxPath(lpReplacedFileName);
    std::string from = compat::LinuxPath(lpReplacementFileName);
    // A name that is itself a link is replaced where the link leads (the link stays). Any other name is
    // replaced where it stands: a rename through linked folders reaches the same entry, so the real path
    // is not worked out a step at a time.
    struct stat st;
    if (::lstat(link.c_str(), &st) != 0) return Fail(errno);
    std::string to = link;
    if (S_ISLNK(st.st_mode)) {
        char real[PATH_MAX];
        if (!realpath(link.c_str(), real)) return Fail(errno);
        to = real;
        if (::stat(to.c_str(), &st) != 0) return Fail(errno);
    }
    if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
    // Owner and group first (a change of owner may clear the set-id bits), then the mode. Only the owner
    // can be kept by a user who is not root; a group change that is refused leaves the process's group.
    struct stat nou;
    if (::stat(from.c_str(), &nou) != 0) return Fail(errno);
    const bool other_owner = nou.st_uid != st.st_uid || nou.st_gid != st.st_gid;
    if (other_owner) {
        if (::chown(from.c_str(), st.st_uid, st.st_gid) != 0) (void)!::chown(from.c_str(), (uid_t)-1, st.st_gid);
    }
    // The mode already the same, with no owner change to clear bits, is not set again.
    if ((other_owner || (nou.st_mode & 07777) != (st.st_mode & 07777)) && ::chmod(from.c_str(), st.st_mode & 07777) != 0)
        return Fail(errno);
    if (::rename(from.c_str(), to.c_str()) == 0) {
        compat::MarkProgram(to);
        return TRUE;
    }
    if (errno != EXDEV) {
        int err = errno;
        SetLastError(err == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_UNABLE_TO_MOVE_REPLACEMENT);
        return FALSE;
    }
    // Another file system: the whole replacement is on disk already, so copying it in is the last step.
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Fail(errno);
    int out = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0) {
        int err = errno;
        ::close(in);
        return Fail(err);
    }
    char buf[65536];
    bool ok = true;
    int err = 0;
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            ok = false;
            err = errno;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf + done, size_t(n - done));
            if (w <= 0) {
                ok = false;
                err = w < 0 ? errno : ENOSPC;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    ::close(in);
    if (!ok) return Fail(err);
    ::unlink(from.c_str());
    compat::MarkProgram(to);
    return TRUE;
}

BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes)
{
    std::string folder = lpDirectoryName && *lpDirectoryName ? compat::LinuxPath(lpDirectoryName) : ".";
    // A folder not made yet lies on the disk of its nearest existing parent.
    struct statvfs vfs;
    while (::statvfs(folder.c_str(), &vfs) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) return Fail(errno);
        size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos) folder = ".";
        else if (slash == 0) folder = "/";
        else folder.resize(slash);
    }
    uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = uint64_t(vfs.f_bavail) * unit;
    if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = uint64_t(vfs.f_blocks) * unit;
    if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = uint64_t(vfs.f_bfree) * unit;
    return TRUE;
}

DWORD WINAPI GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR *lpFilePart)
{
    if (!lpFileName || !*lpFileName) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::string s = lpFileName;
    // The current folder only for the forms that are relative to it: a path with its drive or share, or
    // rooted, is absolute already.
    const bool de_unitat = s.size() >= 2 && s[1] == ':';
    const bool absolut = (s.size() >= 2 && IsSep(s[0]) && IsSep(s[1])) || (de_unitat && s.size() >= 3 && IsSep(s[2])) ||
                         (!de_unitat && IsSep(s[0]));
    char cwd[MAX_PATH * 4] = "";
    if (!absolut && !GetCurrentDirectoryA(sizeof cwd, cwd)) return 0;
    std::string root, rest;
    if (s.size() >= 2 && IsSep(s[0]) && IsSep(s[1])) {
        // \\server\share stays the root.
        size_t a = s.find_first_of("\\/", 2);
        size_t b = a == std::string::npos ? a : s.find_first_of("\\/", a + 1);
        root = s.substr(0, b);
        rest = b == std::string::npos ? "" : s.substr(b + 1);
    } else if (s.size() >= 2 && s[1] == ':') {
        char letter = char(toupper((unsigned char)s[0]));
        root = std::string(1, letter) + ":";
        if (s.size() >= 3 && IsSep(s[2])) {
            rest = s.substr(3);
        } else if (toupper((unsigned char)cwd[0]) == letter && cwd[1] == ':') {
            rest = std::string(cwd + 3) + "\\" + s.substr(2);
        } else {
            rest = s.substr(2);
        }
    } else if (IsSep(s[0])) {
        // The Linux root, as a rooted path is opened (not the current folder's drive).
        root = compat::DriveOfRootedPath();
        rest = s.substr(1);
    } else {
        std::string c = cwd;
        if (c.size() >= 2 && c[1] == ':') {
            root = c.substr(0, 2);
            rest = c.size() > 3 ? c.substr(3) + "\\" + s : s;
        } else {
            size_t a = c.find_first_of("\\/", 2);
            size_t b = a == std::string::npos ? a : c.find_first_of("\\/", a + 1);
            root = c.substr(0, b);
            rest = (b == std::string::npos ? "" : c.substr(b + 1) + "\\") + s;
        }
    }
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= rest.size()) {
        size_t j = rest.find_first_of("\\/", i);
        if (j == std::string::npos) j = rest.size();
        std::string comp = rest.substr(i, j - i);
        if (comp == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!comp.empty() && comp != ".") {
            parts.push_back(comp);
        }
        i = j + 1;
    }
    std::string out = root + "\\";
    for (size_t k = 0; k < parts.size(); k++) out += (k ? "\\" : "") + parts[k];
    // A name ending with a separator keeps it.
    if (!parts.empty() && IsSep(s.back())) out += "\\";
    if (!lpBuffer || out.size() + 1 > nBufferLength) return DWORD(out.size() + 1);
    memcpy(lpBuffer, out.c_str(), out.size() + 1);
    if (lpFilePart) {
        size_t slash = out.find_last_of('\\');
        *lpFilePart = slash + 1 < out.size() ? lpBuffer + slash + 1 : nullptr;
    }
    return DWORD(out.size());
}

DWORD WINAPI GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer)
{
    if (!lpszLongPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    struct stat st;
    if (::stat(compat::LinuxPath(lpszLongPath).c_str(), &st) != 0) {
        Fail(errno);
        return 0;
    }
    size_t n = strlen(lpszLongPath);
    if (!lpszShortPath || n + 1 > cchBuffer) return DWORD(n + 1);
    memmove(lpszShortPath, lpszLongPath, n + 1);
    return DWORD(n);
}

UINT WINAPI SetHandleCount(UINT uNumber)
{
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return uNumber;
    if (rl.rlim_cur != RLIM_INFINITY && uNumber > rl.rlim_cur) return UINT(rl.rlim_cur);
    return uNumber;
}

DWORD WINAPI WNetGetUniversalNameA(LPCSTR lpLocalPath, DWORD dwInfoLevel, LPVOID lpBuffer, LPDWORD lpBufferSize)
{
    return ERROR_NOT_CONNECTED;
}

DWORD WINAPI WNetAddConnectionA(LPCSTR lpRemoteName, LPCSTR lpPassword, LPCSTR lpLocalName)
{
    return ERROR_BAD_NET_NAME;
}

DWORD WINAPI WNetConnectionDialog(HWND hwnd, DWORD dwType) { return ERROR_NO_NETWORK; }
