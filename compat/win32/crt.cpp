// Run-time file calls for a Windows build: the paths are Windows paths already, so each call is the
// run-time's own.
#include "compat/crt.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <direct.h>
#include <fcntl.h>
#include <string>
#include <io.h>
#include <sys/stat.h>
#include <sys/utime.h>

#include <windows.h>
// After <windows.h>: RtlGenRandom (advapi32).
#include <ntsecapi.h>

namespace compat {

namespace {

void Fill(finddata_t *out, const _finddata64i32_t &f)
{
    out->attrib = f.attrib;
    out->time_create = f.time_create;
    out->time_access = f.time_access;
    out->time_write = f.time_write;
    out->size = f.size;
    strncpy(out->name, f.name, sizeof out->name - 1);
    out->name[sizeof out->name - 1] = '\0';
}

} // namespace

namespace {

// The last stream opened for reading and the path it was opened by.
// Plain data with the path in place: a thread-local object with a destructor crashes a thread's exit under
// this toolchain. A longer path is not kept (the reader then asks the file itself).
struct OpenedStream {
    FILE *stream = nullptr;
    char path[1024] = "";
};
thread_local OpenedStream g_opened;

void KeepOpenedPath(FILE *f, const char *path)
{
    g_opened.stream = nullptr;
    const size_t n = strlen(path);
    if (n >= sizeof g_opened.path) return;
    memcpy(g_opened.path, path, n + 1);
    g_opened.stream = f;
}

} // namespace

FILE *fopen(const char *path, const char *mode)
{
    g_opened.stream = nullptr;
    // The run-time knows no 'x' (create, failing when the file exists): the library relies on it for
    // its temporary and beside-written files, so it is an exclusive open here.
    if (!path || !mode || !strchr(mode, 'x')) {
        FILE *f = ::fopen(path, mode);
        if (f && path && mode && mode[0] == 'r') KeepOpenedPath(f, path);
        return f;
    }
    std::string m;
    for (const char *c = mode; *c; c++)
        if (*c != 'x') m += *c;
    if (m.empty() || (m[0] != 'w' && m[0] != 'a')) {
        errno = EINVAL;
        return nullptr;
    }
    bool plus = m.find('+') != std::string::npos;
    int flags = _O_CREAT | _O_EXCL | (plus ? _O_RDWR : _O_WRONLY) | (m[0] == 'a' ? _O_APPEND : 0) |
                (m.find('b') != std::string::npos ? _O_BINARY : _O_TEXT);
    int fd = ::_open(path, flags, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    FILE *f = ::_fdopen(fd, m.c_str());
    if (!f) ::_close(fd);
    return f;
}
// Windows paths are the system's own; the time and size come from the open file.
bool OpenedStatus(FILE *f, FILETIME *last_write, int64_t *size, std::string *system_path, DWORD *attributes,
                  bool *link)
{
    const OpenedStream &o = g_opened;
    const bool kept = f && o.stream == f;
    g_opened.stream = nullptr;
    if (!kept) return false;
    BY_HANDLE_FILE_INFORMATION i;
    HANDLE h = (HANDLE)_get_osfhandle(_fileno(f));
    if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &i)) return false;
    if (last_write) *last_write = i.ftLastWriteTime;
    if (size) *size = int64_t((uint64_t(i.nFileSizeHigh) << 32) | i.nFileSizeLow);
    if (attributes) *attributes = i.dwFileAttributes;
    if (link) {
        // The handle is that of what the name leads to: the name's own attributes tell a link.
        DWORD own = GetFileAttributesA(o.path);
        *link = own == INVALID_FILE_ATTRIBUTES || (own & FILE_ATTRIBUTE_REPARSE_POINT);
    }
    if (system_path) *system_path = o.path;
    return true;
}
size_t ReadUnbufferedStream(FILE *f, void *buffer, size_t n, bool *error)
{
    size_t r = std::fread(buffer, 1, n, f);
    *error = std::ferror(f) != 0;
    return r;
}

bool MakeOwnerOnly(FILE *f) { return f != nullptr; }

FILE *CreateNewPrivateFile(const char *path)
{
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
    // _O_EXCL (CREATE_NEW) fails on any name already there, a link included.
    int fd = ::_open(path, _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    FILE *f = ::_fdopen(fd, "w+b");
    if (!f) {
        const int e = errno;
        ::_close(fd);
        ::_unlink(path);
        errno = e;
    }
    return f;
}

bool SystemRandomBytes(void *buffer, size_t n)
{
    unsigned char *p = static_cast<unsigned char *>(buffer);
    while (n > 0) {
        const ULONG part = n > 0x10000 ? 0x10000 : ULONG(n);
        if (!RtlGenRandom(p, part)) return false;
        p += part;
        n -= part;
    }
    return true;
}
int access(const char *path, int mode) { return ::_access(path, mode & 6); }
int remove(const char *path) { return ::remove(path); }
int rename(const char *old_path, const char *new_path) { return ::rename(old_path, new_path); }
int mkdir(const char *path) { return ::_mkdir(path); }
int rmdir(const char *path) { return ::_rmdir(path); }
int chdir(const char *path) { return ::_chdir(path); }

char *getcwd(char *buffer, int size)
{
    if (size <= 0) {
        errno = ERANGE;
        return nullptr;
    }
    return ::_getcwd(buffer, size);
}

int stat(const char *path, struct ::stat *out) { return ::stat(path, out); }

int utime(const char *path, const time_t times[2])
{
    if (!times) return ::_utime(path, nullptr);
    struct _utimbuf t;
    t.actime = times[0];
    t.modtime = times[1];
    return ::_utime(path, &t);
}

int system(const char *command) { return ::system(command); }

intptr_t findfirst(const char *pattern, finddata_t *out)
{
    _finddata64i32_t f;
    intptr_t h = ::_findfirst64i32(pattern, &f);
    if (h != -1) Fill(out, f);
    return h;
}

int findnext(intptr_t handle, finddata_t *out)
{
    _finddata64i32_t f;
    int r = ::_findnext64i32(handle, &f);
    if (r == 0) Fill(out, f);
    return r;
}

int findclose(intptr_t handle) { return ::_findclose(handle); }

} // namespace compat
