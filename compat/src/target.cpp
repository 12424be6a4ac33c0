// The folder an extraction run writes into (compat/target.h), over Linux descriptors: each folder is
// opened from its parent's descriptor, so that what was judged inside the target is the very folder the
// file is then made in.
#include "compat/target.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unordered_map>
#include <dirent.h>

#include "compat/paths.h"
#include "lookups.h"

namespace compat {

NameLookups CountedNameLookups()
{
    NameLookups n;
    n.lookups = g_name_lookups.load(std::memory_order_relaxed);
    n.listings = g_folder_listings.load(std::memory_order_relaxed);
    return n;
}

namespace {

// Open folders kept at once; past it the others are closed (their listings stay).
constexpr size_t kOpenFolders = 256;
// The working file's buffer, one for the run: most members go to disk in one write, and the stream asks
// the system nothing about the file to size a buffer of its own.
constexpr size_t kWriteBuffer = 64 * 1024;
constexpr int64_t kEpochDifference = 11644473600LL; // seconds from 1601-01-01 to 1970-01-01

// The key a name is matched by without regard to case; empty for a name that Windows-1252 cannot hold,
// which only its exact form matches.
std::string CaseKeyTarget(const std::string &name_1252)
{
    if (name_1252.find('?') != std::string::npos) return {};
    std::string k = name_1252;
    for (char &c : k) c = char(Upper1252((unsigned char)c));
    return k;
}

bool EndsWithExe(const std::string &name)
{
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0;
}

// The working file's stream writes straight to its descriptor: made by fdopen, it would ask the system
// for the descriptor's flags, one call more for every small member.
ssize_t WriteWorking(void *cookie, const char *buf, size_t n)
{
    int fd = int(reinterpret_cast<intptr_t>(cookie));
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(fd, buf + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = EIO;
            break;
        }
        done += size_t(w);
    }
    return ssize_t(done); // short: the stream's error is set and errno says why
}

int CloseWorking(void *cookie) { return ::close(int(reinterpret_cast<intptr_t>(cookie))); }

} // namespace

struct TargetFolder::State {
    struct Folder {
        int fd = -1;
        bool listed = false;
        std::unordered_map<std::string, std::string> names; // case key -> name on disk
    };

    std::string root;        // Windows form
    std::string linux_root;  // resolved once
    bool opened = false;
    int root_fd = -1;
    DWORD root_error = 0;
    struct stat root_st {};
    // Folders by their path below the root as found on disk ("" the root, "a/b"), and the step
    // (parent's path, '\0', the name asked for) each name asked for led to.
    std::unordered_map<std::string, Folder> folders;
    std::unordered_map<std::string, std::string> resolved;
    size_t open_count = 0;
    // The working file under way, and its permissions as made (-1: not known).
    FILE *stream = nullptr;
    int fd = -1;
    std::string folder, name, working; // working empty: the file was made under its own name
    int mode = -1;
    unsigned counter = 0;
    unsigned long pid = 0;
    std::unique_ptr<char[]> buffer; // left uncleared: a small member touches only the pages it writes
    int umask_bits = -2; // -2: not read yet, -1: not known

    // The process's file-creation mask, read once without changing it (a change would race with other
    // threads that make files).
    int Umask()
    {
        if (umask_bits != -2) return umask_bits;
        umask_bits = -1;
        if (FILE *f = std::fopen("/proc/self/status", "re")) {
            char line[256];
            unsigned v;
            while (std::fgets(line, sizeof line, f))
                if (std::sscanf(line, "Umask: %o", &v) == 1) {
                    umask_bits = int(v & 0777);
                    break;
                }
            std::fclose(f);
        }
        return umask_bits;
    }

    ~State()
    {
        for (auto &f : folders)
            if (f.second.fd >= 0 && f.second.fd != root_fd) ::close(f.second.fd);
        if (root_fd >= 0) ::close(root_fd);
    }

    const std::string &LinuxRoot()
    {
        if (linux_root.empty()) linux_root = root.empty() ? std::string(".") : LinuxPath(root);
        return linux_root;
    }

    // Opens the root, made with its parents when missing and `make` is set.
    bool OpenRoot(bool make)
    {
        if (root_fd >= 0) return true;
        if (opened && !make) return false;
        opened = true;
        const std::string &path = LinuxRoot();
        int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && make) {
            for (size_t i = 1; i <= path.size(); i++)
                if (i == path.size() || path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0777);
            fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        if (fd < 0 || fstat(fd, &root_st) != 0) {
            root_error = ErrorFromErrno(errno);
            if (fd >= 0) ::close(fd);
            return false;
        }
        root_fd = fd;
        folders[""].fd = fd;
        return true;
    }

    // Whether the open folder lies inside the root: its parents are climbed until the root or the top.
    bool Inside(int fd)
    {
        struct stat st;
        int cur = ::dup(fd);
        bool inside = false;
        for (int depth = 0; cur >= 0 && depth < 4096; depth++) {
            CountLookup();
            if (fstat(cur, &st) != 0) break;
            if (st.st_dev == root_st.st_dev && st.st_ino == root_st.st_ino) {
                inside = true;
                break;
            }
            int up = ::openat(cur, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct stat ust;
            bool top = up < 0 || fstat(up, &ust) != 0 || (ust.st_dev == st.st_dev && ust.st_ino == st.st_ino);
            ::close(cur);
            cur = up;
            if (top) break;
        }
        if (cur >= 0) ::close(cur);
        return inside;
    }

    void List(Folder &f)
    {
        f.listed = true;
        int fd = ::dup(f.fd);
        CountListing();
        DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
        if (!dir) {
            if (fd >= 0) ::close(fd);
            return;
        }
        while (struct dirent *e = readdir(dir)) {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            std::string k = CaseKeyTarget(Cp1252FromUtf8(n));
            if (!k.empty()) f.names.emplace(k, n);
        }
        closedir(dir);
    }

    // The name on disk a step asked for has in the folder: the exact one when it exists, else one that
    // differs only in case, else the exact one (nothing there). *st gets what is there (mode 0: nothing).
    std::string Find(Folder &f, const std::string &name_1252, struct stat *st)
    {
        std::string exact = Utf8From1252(name_1252);
        if (f.listed) {
            // The listing is kept up to date by the run's own writes: a key it lacks names nothing here.
            std::string k = CaseKeyTarget(name_1252);
            if (!k.empty() && f.names.find(k) == f.names.end()) {
                st->st_mode = 0;
                return exact;
            }
        }
        CountLookup();
        if (fstatat(f.fd, exact.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) return exact;
        st->st_mode = 0;
        if (errno != ENOENT) return exact;
        std::string k = CaseKeyTarget(name_1252);
        if (k.empty()) return exact;
        if (!f.listed) List(f);
        auto it = f.names.find(k);
        if (it == f.names.end()) return exact;
        CountLookup();
        if (fstatat(f.fd, it->second.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) return it->second;
        // Gone since the listing.
        st->st_mode = 0;
        f.names.erase(it);
        return exact;
    }

    void Remember(Folder &f, const std::string &name)
    {
        if (!f.listed) return;
        std::string k = CaseKeyTarget(Cp1252FromUtf8(name));
        if (!k.empty()) f.names.emplace(k, name);
    }

    void CloseSome()
    {
        if (open_count < kOpenFolders) return;
        for (auto &f : folders)
            if (f.second.fd >= 0 && f.second.fd != root_fd) {
                ::close(f.second.fd);
                f.second.fd = -1;
            }
        open_count = 0;
    }

    // Opens the folder at the path below the root (key), from the nearest open parent.
    int Reopen(const std::string &key)
    {
        Folder &f = folders[key];
        if (f.fd >= 0) return f.fd;
        size_t slash = key.rfind('/');
        std::string parent = slash == std::string::npos ? std::string() : key.substr(0, slash);
        std::string name = slash == std::string::npos ? key : key.substr(slash + 1);
        int pfd = Reopen(parent);
        if (pfd < 0) return -1;
        CountLookup();
        // Judged when first reached; a link met now would be a change under way: not followed.
        int fd = ::openat(pfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return -1;
        folders[key].fd = fd;
        open_count++;
        return fd;
    }

    // Walks the folder steps (all but the last), making the missing ones when `make` is set. The key of
    // the folder reached, or kOutside / kFailed.
    Result Walk(const std::vector<std::string> &steps, bool make, std::string *key, DWORD *error)
    {
        *error = 0;
        if (!OpenRoot(make)) {
            *error = root_error ? root_error : DWORD(ERROR_PATH_NOT_FOUND);
            return kFailed;
        }
        CloseSome();
        std::string cur;
        int fd = root_fd;
        for (size_t i = 0; i + 1 < steps.size(); i++) {
            std::string step_key = cur;
            step_key += '\0';
            step_key += steps[i];
            auto known = resolved.find(step_key);
            if (known != resolved.end()) {
                int next = Reopen(known->second);
                if (next >= 0) {
                    cur = known->second;
                    fd = next;
                    continue;
                }
                resolved.erase(known);
            }
            Folder &parent = folders[cur];
            if (parent.fd < 0) parent.fd = fd;
            struct stat st;
            std::string name = Find(parent, steps[i], &st);
            int next = -1;
            bool made = false;
            if (st.st_mode == 0) {
                if (!make) return kFailed;
                CountLookup();
                if (::mkdirat(fd, name.c_str(), 0777) == 0) made = true;
                else if (errno != EEXIST) {
                    *error = ErrorFromErrno(errno);
                    return kFailed;
                }
                Remember(parent, name);
                st.st_mode = S_IFDIR;
            }
            CountLookup();
            next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0 && (errno == ELOOP || errno == ENOTDIR)) {
                // A link: followed only to a folder inside the target, judged on the folder it opened.
                CountLookup();
                if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
                    CountLookup();
                    next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                    if (next >= 0 && !Inside(next)) {
                        ::close(next);
                        return kOutside;
                    }
                    if (next < 0 && errno == ENOENT && make) {
                        // A link that leads nowhere makes nothing where it leads.
                        return kOutside;
                    }
                } else {
                    errno = ENOTDIR;
                }
            }
            if (next < 0) {
                *error = ErrorFromErrno(errno);
                return kFailed;
            }
            cur = cur.empty() ? name : cur + "/" + name;
            Folder &child = folders[cur];
            if (child.fd >= 0 && child.fd != next) ::close(child.fd);
            else if (child.fd < 0) open_count++;
            child.fd = next;
            // A folder this run made holds nothing yet: no listing to read.
            if (made && !child.listed) {
                child.listed = true;
                child.names.clear();
            }
            resolved[step_key] = cur;
            fd = next;
        }
        *key = cur;
        return kDone;
    }
};

TargetFolder::TargetFolder(std::string_view root) : state_(std::make_unique<State>())
{
    state_->root = std::string(root);
}

TargetFolder::~TargetFolder() { Discard(); }

bool TargetFolder::Exists(const std::vector<std::string> &steps)
{
    if (steps.empty()) return false;
    std::string key;
    DWORD error;
    if (state_->Walk(steps, false, &key, &error) != kDone) return false;
    struct stat st;
    state_->Find(state_->folders[key], steps.back(), &st);
    return st.st_mode != 0;
}

TargetFolder::Result TargetFolder::Create(const std::vector<std::string> &steps, FILE **stream, DWORD *error)
{
    State &s = *state_;
    *stream = nullptr;
    Discard();
    if (steps.empty()) {
        *error = ERROR_INVALID_NAME;
        return kFailed;
    }
    std::string key;
    Result r = s.Walk(steps, true, &key, error);
    if (r != kDone) return r;
    State::Folder &f = s.folders[key];
    struct stat st;
    std::string name = s.Find(f, steps.back(), &st);
    if (S_ISDIR(st.st_mode)) {
        *error = ERROR_ACCESS_DENIED;
        return kFailed;
    }
    // A file replaced is written beside its name and renamed over it once whole, so that a failed write
    // leaves the old file as it was, and named as the library names what it writes beside a file, so that
    // what a killed run left is known. Where nothing has the name yet, the file is made under it,
    // exclusively (what appears there meanwhile is never opened), and removed again if it cannot be
    // completed: one entry of the folder is written instead of two (a working name, then the rename).
    int fd = -1;
    std::string working;
    if (s.pid == 0) s.pid = (unsigned long)getpid();
    if (st.st_mode == 0) {
        fd = ::openat(f.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Taken since it was looked at: written beside it as any file replaced.
        if (fd < 0 && errno == EEXIST) {
            CountLookup();
            if (fstatat(f.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) st.st_mode = 0;
            if (S_ISDIR(st.st_mode)) {
                *error = ERROR_ACCESS_DENIED;
                return kFailed;
            }
            s.Remember(f, name);
        } else if (fd < 0) {
            *error = ErrorFromErrno(errno);
            return kFailed;
        }
    }
    for (int k = 0; k < 50 && fd < 0; k++) {
        char suffix[48];
        snprintf(suffix, sizeof suffix, ".%lx-%x.tmp", s.pid, ++s.counter);
        working = name + suffix;
        fd = ::openat(f.fd, working.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        *error = ErrorFromErrno(errno);
        return kFailed;
    }
    // A file replaced keeps its owner, group and permissions; a link replaced leads nowhere any more.
    int mode = s.Umask() >= 0 ? 0666 & ~s.Umask() : -1;
    if (S_ISREG(st.st_mode)) {
        // What the new file already has (as a file this run wrote, mostly) is not set again: a look at it
        // costs less than a change of its owner or mode.
        struct stat nou;
        const bool vist = fstat(fd, &nou) == 0;
        if ((!vist || nou.st_uid != st.st_uid || nou.st_gid != st.st_gid) && fchown(fd, st.st_uid, st.st_gid) != 0)
            (void)!fchown(fd, (uid_t)-1, st.st_gid);
        if (vist && (nou.st_mode & 07777) == (st.st_mode & 07777)) mode = int(st.st_mode & 07777);
        else mode = fchmod(fd, st.st_mode & 07777) == 0 ? int(st.st_mode & 07777) : -1;
    }
    cookie_io_functions_t io{nullptr, WriteWorking, nullptr, CloseWorking};
    FILE *out = fopencookie(reinterpret_cast<void *>(intptr_t(fd)), "wb", io);
    if (!out) {
        *error = ErrorFromErrno(errno);
        ::close(fd);
        ::unlinkat(f.fd, working.empty() ? name.c_str() : working.c_str(), 0);
        return kFailed;
    }
    if (!s.buffer) s.buffer.reset(new char[kWriteBuffer]);
    setvbuf(out, s.buffer.get(), _IOFBF, kWriteBuffer);
    s.stream = out;
    s.fd = fd;
    s.mode = mode;
    s.folder = key;
    s.name = name;
    s.working = working;
    *stream = out;
    return kDone;
}

DWORD TargetFolder::Place(const FILETIME *last_write, DWORD attributes, bool *attributes_failed)
{
    State &s = *state_;
    *attributes_failed = false;
    if (!s.stream) return ERROR_INVALID_HANDLE;
    FILE *out = s.stream;
    s.stream = nullptr;
    int fd = s.fd;
    int err = std::fflush(out) == 0 ? 0 : errno;
    if (!err) {
        if (last_write) {
            int64_t v = int64_t((uint64_t(last_write->dwHighDateTime) << 32) | last_write->dwLowDateTime);
            struct timespec t[2];
            t[0].tv_sec = 0;
            t[0].tv_nsec = UTIME_OMIT;
            t[1].tv_sec = time_t(v / 10000000LL - kEpochDifference);
            t[1].tv_nsec = long(v % 10000000LL) * 100;
            if (futimens(fd, t) != 0) *attributes_failed = true;
        }
        struct stat st;
        int made = s.mode;
        if (made < 0 && fstat(fd, &st) == 0) made = int(st.st_mode & 07777);
        if (made >= 0) {
            mode_t mode = mode_t(made);
            if (attributes & FILE_ATTRIBUTE_READONLY) mode &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
            else mode |= S_IWUSR;
            // On Windows a program is a file named ".exe": put here, it must run here too.
            if (EndsWithExe(s.name)) mode |= (mode & 0444) >> 2;
            if (mode != mode_t(made) && fchmod(fd, mode) != 0) *attributes_failed = true;
        } else {
            *attributes_failed = true;
        }
    }
    if (s.working.empty()) {
        // Made under its own name, which was free: a file that cannot be completed goes again.
        if (std::fclose(out) != 0 && !err) err = errno;
        if (err) {
            int dir = s.Reopen(s.folder);
            if (dir >= 0) ::unlinkat(dir, s.name.c_str(), 0);
            return ErrorFromErrno(err);
        }
        s.Remember(s.folders[s.folder], s.name);
        return 0;
    }
    int dir = s.Reopen(s.folder);
    if (!err && dir < 0) err = errno ? errno : ENOENT;
    if (std::fclose(out) != 0 && !err) err = errno;
    // Renaming over the name replaces whatever has it, a link included, and never what a link leads to.
    if (!err && ::renameat(dir, s.working.c_str(), dir, s.name.c_str()) != 0) err = errno;
    if (err) {
        if (dir >= 0) ::unlinkat(dir, s.working.c_str(), 0);
        return ErrorFromErrno(err);
    }
    s.Remember(s.folders[s.folder], s.name);
    return 0;
}

bool TargetFolder::FreeSpace(uint64_t *bytes, DWORD *error)
{
    // A folder not made yet lies on the disk of its nearest existing parent.
    std::string folder = state_->LinuxRoot();
    struct statvfs vfs;
    while (::statvfs(folder.c_str(), &vfs) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            *error = ErrorFromErrno(errno);
            return false;
        }
        size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos) folder = ".";
        else if (slash == 0) folder = "/";
        else folder.resize(slash);
    }
    *bytes = uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize);
    return true;
}

void TargetFolder::Discard()
{
    State &s = *state_;
    if (!s.stream) return;
    std::fclose(s.stream);
    s.stream = nullptr;
    // A file made under its own name goes as a working file does.
    int dir = s.Reopen(s.folder);
    if (dir >= 0) ::unlinkat(dir, s.working.empty() ? s.name.c_str() : s.working.c_str(), 0);
}

} // namespace compat
