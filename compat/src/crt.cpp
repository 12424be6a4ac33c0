// Run-time file calls taking Windows-form paths.
#include "compat/crt.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/random.h>
#include <sys/wait.h>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <windows.h>

#include "compat/paths.h"
#include "lookups.h"
#include "textmode.h"

namespace compat {

namespace {

int Fail()
{
    SetLastError(ErrorFromErrno(errno));
    return -1;
}

struct FindState {
    DIR *dir = nullptr;
    std::string folder;  // Linux
    std::string pattern; // Windows-1252
    bool root = false;
};
// Never taken apart: a destructor run at exit cost the pages of its code in every program.
std::map<intptr_t, FindState> &g_finds = *new std::map<intptr_t, FindState>;

// The status that the last opening for reading took of its file (to refuse a folder), kept for the
// reader that asks for it right after: one look at the file serves both.
// Plain data with the path in place: a thread-local object with a destructor crashes a thread's exit under
// the Windows toolchain, and this record is written as the Windows one is. A longer path is not kept (the
// reader then asks the file itself).
struct OpenedStream {
    FILE *stream = nullptr;
    int fd = -1;
    struct timespec write {};
    int64_t size = 0;
    mode_t mode = 0;
    char linux_path[PATH_MAX] = "";
};
thread_local OpenedStream g_opened;

void KeepOpened(FILE *f, const struct ::stat &st, const std::string &linux_path)
{
    g_opened.stream = nullptr;
    if (linux_path.size() >= sizeof g_opened.linux_path) return;
    g_opened.stream = f;
    g_opened.fd = ::fileno(f);
    g_opened.write = st.st_mtim;
    g_opened.size = int64_t(st.st_size);
    g_opened.mode = st.st_mode;
    std::memcpy(g_opened.linux_path, linux_path.c_str(), linux_path.size() + 1);
}
intptr_t g_next_find = 1;

unsigned AttributesOf(const std::string &linux_path, const std::string &name, const struct ::stat &st)
{
    unsigned a = 0;
    if (S_ISDIR(st.st_mode)) a |= _A_SUBDIR;
    if (::access(linux_path.c_str(), W_OK) != 0) a |= _A_RDONLY;
    if (name.size() > 1 && name[0] == '.' && name != "..") a |= _A_HIDDEN;
    if (!S_ISDIR(st.st_mode)) a |= _A_ARCH;
    return a;
}

bool NextMatch(FindState &fs, finddata_t *out)
{
    while (struct dirent *e = readdir(fs.dir)) {
        std::string lname = e->d_name;
        if (fs.root && (lname == "." || lname == "..")) continue;
        std::string wname = WindowsName(lname);
        if (!MatchesFilePattern(fs.pattern.c_str(), wname.c_str())) continue;
        std::string full = fs.folder.empty() ? lname : fs.folder + "/" + lname;
        struct ::stat st;
        if (::stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) continue;
        out->attrib = AttributesOf(full, lname, st);
        out->time_create = st.st_ctime;
        out->time_access = st.st_atime;
        out->time_write = st.st_mtime;
        out->size = uint32_t(st.st_size);
        snprintf(out->name, sizeof out->name, "%s", wname.c_str());
        return true;
    }
    return false;
}

} // namespace

FILE *fopen(const char *path, const char *mode)
{
    // glibc knows no 't' and treats every stream as binary: text mode is added over it.
    std::string m;
    for (const char *p = mode; *p; p++)
        if (*p != 't') m += *p;
    bool text = IsTextMode(mode);
    FILE *f = nullptr;
    std::string linux_path;
    // A read makes no file: the path as written is opened at once, and resolved without regard to case
    // only when that finds nothing.
    if (m[0] == 'r') {
        linux_path = ExactLinuxPath(path);
        f = ::fopen(linux_path.c_str(), m.c_str());
        if (!f && errno != ENOENT && errno != ENOTDIR) return Fail(), nullptr;
    }
    if (!f) {
        std::string resolved = m[0] == 'r' ? LinuxPathOfMissing(path) : LinuxPath(path);
        if (resolved != linux_path || m[0] != 'r') f = ::fopen(resolved.c_str(), m.c_str());
        linux_path = resolved;
    }
    if (!f) return Fail(), nullptr;
    if (m[0] != 'r') ForgetFolderListing(linux_path);
    // Windows opens no folder as a file; here a read would give a size no file has.
    struct ::stat st;
    bool status = m[0] == 'r' && ::fstat(::fileno(f), &st) == 0;
    if (status && S_ISDIR(st.st_mode)) {
        ::fclose(f);
        errno = EACCES;
        return Fail(), nullptr;
    }
    if (m[0] == 'w') MarkProgram(linux_path);
    if (text && !(f = OpenTextStream(f, m[0]))) return Fail(), nullptr;
    g_opened.stream = nullptr;
    if (status) KeepOpened(f, st, linux_path);
    return f;
}

bool OpenedStatus(FILE *f, FILETIME *last_write, int64_t *size, std::string *system_path, DWORD *attributes,
                  bool *link)
{
    const OpenedStream &o = g_opened;
    const bool kept = f && o.stream == f && o.fd == ::fileno(f);
    g_opened.stream = nullptr;
    if (!kept) return false;
    if (last_write) *last_write = FileTimeOf(o.write);
    if (size) *size = o.size;
    if (attributes) {
        const char *slash = std::strrchr(o.linux_path, '/');
        *attributes = FindAttributesOf(slash ? slash + 1 : o.linux_path, o.mode);
    }
    if (link) {
        // The opening followed the name: only the name's own look tells a link.
        struct ::stat own;
        *link = ::lstat(o.linux_path, &own) != 0 || S_ISLNK(own.st_mode);
    }
    if (system_path) *system_path = o.linux_path;
    return true;
}

bool MakeOwnerOnly(FILE *f) { return f && ::fchmod(fileno(f), S_IRUSR | S_IWUSR) == 0; }

FILE *CreateNewPrivateFile(const char *path)
{
    if (!path) {
        errno = EINVAL;
        return Fail(), nullptr;
    }
    const std::string linux_path = LinuxPath(path);
    // O_EXCL with O_CREAT fails on any name already there, a link included, and never follows one.
    int fd = ::open(linux_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return Fail(), nullptr;
    FILE *f = ::fdopen(fd, "w+b");
    if (!f) {
        const int e = errno;
        ::close(fd);
        ::unlink(linux_path.c_str());
        errno = e;
        return Fail(), nullptr;
    }
    ForgetFolderListing(linux_path);
    return f;
}

bool SystemRandomBytes(void *buffer, size_t n)
{
    unsigned char *p = static_cast<unsigned char *>(buffer);
    while (n > 0) {
        const ssize_t r = ::getrandom(p, n, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += r;
        n -= size_t(r);
    }
    return true;
}

int access(const char *path, int mode)
{
    int how = F_OK;
    if (mode & 2) how |= W_OK;
    if (mode & 4) how |= R_OK;
    // The path as written is asked at once, as a read opens it: a name found as it stands would resolve
    // to itself, so only one that is not there is resolved without regard to case and asked again.
    std::string p = ExactLinuxPath(path);
    if (::access(p.c_str(), how) != 0) {
        int first = errno;
        if (first != ENOENT && first != ENOTDIR) return Fail();
        std::string resolved = LinuxPathOfMissing(path);
        if (resolved == p) {
            errno = first;
            return Fail();
        }
        if (::access(resolved.c_str(), how) != 0) return Fail();
        p = resolved;
    }
    // Root may write anything; a file without write bits is still read-only, as the attribute says.
    struct ::stat st;
    if ((mode & 2) && ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) {
        errno = EACCES;
        return Fail();
    }
    return 0;
}

int remove(const char *path)
{
    // The run-time's remove() deletes files only.
    std::string p = LinuxPath(path);
    struct ::stat st;
    if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EACCES;
        return Fail();
    }
    ForgetFolderListing(p);
    return ::unlink(p.c_str()) == 0 ? 0 : Fail();
}

int rename(const char *old_path, const char *new_path)
{
    std::string from = LinuxPath(old_path), to = LinuxPath(new_path);
    struct ::stat st;
    // Windows does not replace an existing file by renaming onto it.
    if (::lstat(to.c_str(), &st) == 0 && from != to) {
        errno = EEXIST;
        return Fail();
    }
    ForgetFolderListing(from);
    ForgetFolderListing(to);
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : Fail();
}

int mkdir(const char *path)
{
    std::string p = LinuxPath(path);
    ForgetFolderListing(p);
    return ::mkdir(p.c_str(), 0777) == 0 ? 0 : Fail();
}

int rmdir(const char *path)
{
    std::string p = LinuxPath(path);
    ForgetFolderListing(p);
    return ::rmdir(p.c_str()) == 0 ? 0 : Fail();
}
int chdir(const char *path) { return ::chdir(LinuxPath(path).c_str()) == 0 ? 0 : Fail(); }

char *getcwd(char *buffer, int size)
{
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) {
        Fail();
        return nullptr;
    }
    std::string w = WindowsPath(buf);
    if (size <= 0 || w.size() + 1 > size_t(size)) {
        errno = ERANGE;
        Fail();
        return nullptr;
    }
    memcpy(buffer, w.c_str(), w.size() + 1);
    return buffer;
}

namespace {

// Reads up to `limit` bytes of an open file into *out; false when a read fails.
bool ReadOpenFile(int fd, size_t limit, std::vector<uint8_t> *out)
{
    out->resize(limit);
    size_t n = 0;
    bool ok = true;
    while (n < limit) {
        const size_t asked = limit - n;
        ssize_t r = ::read(fd, out->data() + n, asked);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) ok = false;
        if (r <= 0) break;
        n += size_t(r);
        // A file gives less than asked only at its end: no read more to hear so.
        if (size_t(r) < asked) break;
    }
    out->resize(n);
    return ok;
}

} // namespace

bool ReadSystemFile(const char *system_path, size_t limit, std::vector<uint8_t> *out)
{
    out->clear();
    int fd = ::open(system_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ReadOpenFile(fd, limit, out);
    ::close(fd);
    return ok;
}

bool ReadSystemFile(const char *system_path, const std::function<size_t(const SystemFileStatus &)> &limit,
                    std::vector<uint8_t> *out)
{
    out->clear();
    int fd = ::open(system_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct ::stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    SystemFileStatus status;
    status.size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
    status.last_write = FileTimeOf(st.st_mtim);
    const char *slash = std::strrchr(system_path, '/');
    status.attributes = FindAttributesOf(slash ? slash + 1 : system_path, st.st_mode);
    const size_t n = limit(status);
    bool ok = n == 0 || ReadOpenFile(fd, n, out);
    ::close(fd);
    return ok;
}

size_t ReadUnbufferedStream(FILE *f, void *buffer, size_t n, bool *error)
{
    *error = false;
    const int fd = ::fileno(f);
    if (fd < 0) {
        size_t r = std::fread(buffer, 1, n, f);
        *error = std::ferror(f) != 0;
        return r;
    }
    for (;;) {
        ssize_t r = ::read(fd, buffer, n);
        if (r >= 0) return size_t(r);
        if (errno == EINTR) continue;
        *error = true;
        return 0;
    }
}

int stat(const char *path, struct ::stat *out)
{
    // As access does: the path as written first, resolved without regard to case only when it is not there.
    std::string p = ExactLinuxPath(path);
    if (::stat(p.c_str(), out) == 0) return 0;
    const int first = errno;
    if (first != ENOENT && first != ENOTDIR) return Fail();
    std::string resolved = LinuxPath(path);
    if (resolved == p) {
        errno = first;
        return Fail();
    }
    return ::stat(resolved.c_str(), out) == 0 ? 0 : Fail();
}

int utime(const char *path, const time_t times[2])
{
    std::string p = LinuxPath(path);
    if (!times) return ::utime(p.c_str(), nullptr) == 0 ? 0 : Fail();
    struct utimbuf t;
    t.actime = times[0];
    t.modtime = times[1];
    return ::utime(p.c_str(), &t) == 0 ? 0 : Fail();
}

int system(const char *command)
{
    if (!command) return ::system(nullptr);
    // As the Windows run-time: the command's exit code, not a wait status; -1 when it could not run or
    // was killed.
    int status = ::system(Utf8From1252(command).c_str());
    if (status == -1) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

intptr_t findfirst(const char *pattern, finddata_t *out)
{
    std::string pat = pattern;
    size_t cut = pat.find_last_of("\\/");
    std::string folder_w = cut == std::string::npos ? std::string() : pat.substr(0, cut + 1);
    std::string name_pat = cut == std::string::npos ? pat : pat.substr(cut + 1);
    FindState fs;
    fs.folder = folder_w.empty() ? std::string() : LinuxPath(folder_w);
    fs.root = fs.folder == "/";
    fs.pattern = name_pat;
    fs.dir = opendir(fs.folder.empty() ? "." : fs.folder.c_str());
    if (!fs.dir) {
        Fail();
        return -1;
    }
    if (!NextMatch(fs, out)) {
        closedir(fs.dir);
        errno = ENOENT;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return -1;
    }
    intptr_t h = g_next_find++;
    g_finds[h] = fs;
    return h;
}

int findnext(intptr_t handle, finddata_t *out)
{
    auto it = g_finds.find(handle);
    if (it == g_finds.end()) {
        errno = EINVAL;
        return Fail();
    }
    if (!NextMatch(it->second, out)) {
        errno = ENOENT;
        SetLastError(ERROR_NO_MORE_FILES);
        return -1;
    }
    return 0;
}

int findclose(intptr_t handle)
{
    auto it = g_finds.find(handle);
    if (it == g_finds.end()) {
        errno = EINVAL;
        return Fail();
    }
    closedir(it->second.dir);
    g_finds.erase(it);
    return 0;
}

} // namespace compat

// The run-time's own names for calls that the standards lack (win/crt.h).
int _stricmp(const char *a, const char *b) { return strcasecmp(a, b); }
int _strnicmp(const char *a, const char *b, size_t n) { return strncasecmp(a, b, n); }
int _fseeki64(FILE *f, int64_t offset, int origin) { return fseeko(f, off_t(offset), origin); }
int64_t _ftelli64(FILE *f) { return int64_t(ftello(f)); }
int _fileno(FILE *f) { return fileno(f); }
int _chsize_s(int fd, int64_t size)
{
    if (size < 0) return EINVAL;
    return ftruncate(fd, off_t(size)) == 0 ? 0 : errno;
}
char *strtok_s(char *text, const char *separators, char **state) { return strtok_r(text, separators, state); }
int localtime_s(struct tm *out, const time_t *time) { return localtime_r(time, out) ? 0 : EINVAL; }
int gmtime_s(struct tm *out, const time_t *time) { return gmtime_r(time, out) ? 0 : EINVAL; }
