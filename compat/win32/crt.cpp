// Run-time file calls for a Windows build: the paths are Windows paths already, so each call is the
// run-time's own.
#include "compat/crt.h"

#include <cerrno>
#include <cstring>
#include <direct.h>
#include <io.h>
#include <sys/utime.h>

#include <windows.h>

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

FILE *fopen(const char *path, const char *mode) { return ::fopen(path, mode); }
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
