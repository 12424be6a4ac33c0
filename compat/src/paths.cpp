// Drives and paths: Windows-form paths of the product become Linux paths here.
#include "compat/paths.h"
#include "lookups.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <csignal>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <windows.h>

namespace compat {

std::atomic<uint64_t> g_name_lookups{0};
std::atomic<uint64_t> g_folder_listings{0};

namespace {

// Unicode code points of Windows-1252 bytes 0x80-0x9F (0 where the code page has no character).
const char16_t kHigh1252[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

} // namespace

void AppendUtf8(std::string &out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

unsigned char Upper1252(unsigned char c)
{
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
    }
}

bool MatchesFilePattern(const char *pat, const char *name)
{
    if (*pat == 0) return *name == 0;
    if (*pat == '*') {
        if (strcmp(pat, "*.*") == 0 || strcmp(pat, "*") == 0) return true;
        for (const char *n = name;; n++) {
            if (MatchesFilePattern(pat + 1, n)) return true;
            if (*n == 0) return false;
        }
    }
    if (*name == 0) {
        if (*pat == '.' || *pat == '?') return MatchesFilePattern(pat + 1, name);
        return false;
    }
    if (*pat == '?' || Upper1252((unsigned char)*pat) == Upper1252((unsigned char)*name))
        return MatchesFilePattern(pat + 1, name + 1);
    return false;
}

namespace {

bool Exists(const std::string &path)
{
    struct stat st;
    CountLookup();
    return lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string &folder, const std::string &name)
{
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The key under which a name is found without regard to case. A name that Windows-1252 cannot hold
// (it became '?') matches only itself, so its key is the exact name behind a mark no 1252 text starts with.
std::string CaseKey(const std::string &utf8_name)
{
    std::string key = Cp1252FromUtf8(utf8_name);
    if (key.find('?') != std::string::npos) return std::string(1, '\0') + utf8_name;
    for (char &c : key) c = char(Upper1252((unsigned char)c));
    return key;
}

bool SameTime(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The names of a folder that share one case key: the first in listing order, as one scan would find it,
// then any others (Linux file systems can hold names that differ only in case).
struct SameKey {
    std::string first;
    std::vector<std::string> more;
};

// A folder's names by case key. The listing holds while the folder is the same (device, inode) and, with a
// watch (wd), as long as the watch reports every change; without one, while the folder's modification and
// change times are those it had when listed.
struct Listing {
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime = {}, ctime = {};
    int wd = -1;
    std::unordered_map<std::string, SameKey> names;

    void Add(const std::string &name)
    {
        auto [it, added] = names.try_emplace(CaseKey(name));
        if (added) it->second.first = name;
        else if (it->second.first != name &&
                 std::find(it->second.more.begin(), it->second.more.end(), name) == it->second.more.end())
            it->second.more.push_back(name);
    }

    void Remove(const std::string &name)
    {
        auto it = names.find(CaseKey(name));
        if (it == names.end()) return;
        SameKey &k = it->second;
        if (k.first == name) {
            if (k.more.empty()) {
                names.erase(it);
                return;
            }
            k.first = std::move(k.more.front());
            k.more.erase(k.more.begin());
        } else {
            k.more.erase(std::remove(k.more.begin(), k.more.end(), name), k.more.end());
        }
    }
};

bool Unchanged(const Listing &l, const struct stat &st)
{
    return l.dev == st.st_dev && l.ino == st.st_ino && SameTime(l.mtime, st.st_mtim) && SameTime(l.ctime, st.st_ctim);
}

// Folder times come from the kernel's coarse clock: a change in the same tick as the listing could leave
// them as they were, so a listing without a watch is kept only when the folder last changed before the
// listing began. A whole-second time (a file system that keeps no fractions) is trusted only once two
// seconds have passed.
bool Settled(const struct timespec &changed, const struct timespec &listed)
{
    if (changed.tv_nsec == 0) return changed.tv_sec + 2 < listed.tv_sec;
    return changed.tv_sec < listed.tv_sec || (changed.tv_sec == listed.tv_sec && changed.tv_nsec < listed.tv_nsec);
}

// A watch sees the changes made on this machine only: folders of file systems that another machine may
// change (network ones, FUSE) are kept by their times instead.
bool LocalFileSystem(int fd)
{
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0) return false;
    switch ((unsigned long)fs.f_type) {
    case 0xEF53UL:     // ext2, ext3, ext4
    case 0x58465342UL: // xfs
    case 0x9123683EUL: // btrfs
    case 0x01021994UL: // tmpfs
    case 0x858458F6UL: // ramfs
    case 0x794C7630UL: // overlayfs
    case 0xF2F52010UL: // f2fs
    case 0x2FC12FC1UL: // zfs
    case 0xCA451A4EUL: // bcachefs
    case 0x3153464AUL: // jfs
    case 0x52654973UL: // reiserfs
    case 0x4D44UL:     // vfat
    case 0x2011BAB0UL: // exfat
    case 0x5346544EUL: // ntfs
        return true;
    default:
        return false;
    }
}

// Listings by folder path: finding many missing names in one folder lists it once, not once per name.
// One inotify descriptor for the process holds a watch on each listed folder, added before the folder is
// read, so that every change made after it (by this process or any other) is queued for the listing; the
// queue is read before each use. All of it under the one mutex.
constexpr size_t kMaxListings = 256;
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_ONLYDIR;
std::mutex g_listings_mutex;
std::unordered_map<std::string, Listing> g_listings;
int g_inotify = -1;
pid_t g_inotify_pid = 0;
// Set in a child process by the fork handler: the descriptor it holds is its parent's. Without the handler
// the process id tells, at the cost of asking for it at each use.
volatile sig_atomic_t g_inotify_inherited = 0;
bool g_fork_handler = false;
void MarkInotifyInherited() { g_inotify_inherited = 1; }
std::unordered_map<int, std::vector<std::string>> g_watched; // the listings each watch keeps

void DropListing(std::unordered_map<std::string, Listing>::iterator it)
{
    int wd = it->second.wd;
    if (wd >= 0) {
        auto w = g_watched.find(wd);
        if (w != g_watched.end()) {
            w->second.erase(std::remove(w->second.begin(), w->second.end(), it->first), w->second.end());
            if (w->second.empty()) {
                inotify_rm_watch(g_inotify, wd);
                g_watched.erase(w);
            }
        }
    }
    g_listings.erase(it);
}

// Drops the listings of a watch that no longer reports (its folder gone or moved, or the watch removed).
void DropWatch(int wd, bool removed)
{
    auto w = g_watched.find(wd);
    if (w == g_watched.end()) return;
    for (const std::string &folder : w->second) g_listings.erase(folder);
    if (!removed) inotify_rm_watch(g_inotify, wd);
    g_watched.erase(w);
}

// Drops every listing and the descriptor with its watches.
void DropAll()
{
    g_listings.clear();
    g_watched.clear();
    if (g_inotify >= 0) ::close(g_inotify);
    g_inotify = -1;
}

void ApplyEvent(const struct inotify_event &e)
{
    auto w = g_watched.find(e.wd);
    if (w == g_watched.end()) return; // a watch already dropped
    if (e.mask & IN_IGNORED) return DropWatch(e.wd, true);
    if (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) return DropWatch(e.wd, false);
    if (e.len == 0 || e.name[0] == 0) return;
    std::string name = e.name;
    for (const std::string &folder : w->second) {
        auto it = g_listings.find(folder);
        if (it == g_listings.end()) continue;
        if (e.mask & (IN_CREATE | IN_MOVED_TO)) {
            it->second.Add(name);
        } else if (e.mask & IN_DELETE) {
            it->second.Remove(name);
        } else if (e.mask & IN_MOVED_FROM) {
            // Two names exchanged report each as moved from and then to its place, the same as two renames
            // one after the other; what is there now tells them apart.
            it->second.Remove(name);
            struct stat st;
            CountLookup();
            if (lstat(Join(folder.empty() ? "." : folder, name).c_str(), &st) == 0) it->second.Add(name);
        }
    }
}

// Brings the kept listings up to date with the changes queued since the last use. A child process has the
// parent's descriptor, whose queue it must leave to the parent: it drops what it inherited and starts its own.
void CatchUp()
{
    if (g_inotify < 0) return;
    if (g_inotify_inherited || (!g_fork_handler && g_inotify_pid != getpid())) return DropAll();
    alignas(struct inotify_event) char buf[16384];
    for (;;) {
        ssize_t n = ::read(g_inotify, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto *e = reinterpret_cast<const struct inotify_event *>(buf + at);
            at += ssize_t(sizeof(struct inotify_event) + e->len);
            // Changes were lost: nothing kept can be trusted.
            if (e->mask & IN_Q_OVERFLOW) return DropAll();
            ApplyEvent(*e);
        }
    }
}

// Watches the open folder fd; -1 when no watch can be had (no inotify, the limit of watches reached).
int Watch(int fd)
{
    if (g_inotify < 0) {
        g_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (g_inotify < 0) return -1;
        g_inotify_pid = getpid();
        g_inotify_inherited = 0;
        if (!g_fork_handler) g_fork_handler = pthread_atfork(nullptr, nullptr, MarkInotifyInherited) == 0;
    }
    // Through the descriptor, so that the folder watched is the very one then read.
    char proc[40];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    int wd = inotify_add_watch(g_inotify, proc, kWatchMask);
    return wd < 0 ? -1 : wd;
}

// The entry of folder whose name equals name without regard to case, or name itself. *folder_there, when
// given, tells whether the folder itself could be looked at.
std::string ResolveComponent(const std::string &folder, const std::string &name, bool *folder_there = nullptr)
{
    if (folder_there) *folder_there = false;
    std::string open_as = folder.empty() ? "." : folder;
    std::string key = CaseKey(name);
    // Callers report the error of their own failed call: reading the empty queue leaves EAGAIN behind.
    struct KeepErrno {
        int saved = errno;
        ~KeepErrno() { errno = saved; }
    } keep_errno;
    std::lock_guard<std::mutex> lock(g_listings_mutex);
    CatchUp();
    auto cached = g_listings.find(open_as);
    if (cached != g_listings.end()) {
        struct stat st;
        CountLookup();
        // The path must still lead to the same folder (an ancestor may have been renamed).
        const Listing &l = cached->second;
        if (::stat(open_as.c_str(), &st) == 0 && l.dev == st.st_dev && l.ino == st.st_ino &&
            (l.wd >= 0 || Unchanged(l, st))) {
            if (folder_there) *folder_there = true;
            auto found = l.names.find(key);
            return found == l.names.end() ? name : found->second.first;
        }
        DropListing(cached);
    }
    struct timespec listed;
    clock_gettime(CLOCK_REALTIME_COARSE, &listed);
    int fd = ::open(open_as.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return name;
    if (folder_there) *folder_there = true;
    CountListing();
    if (g_listings.size() >= kMaxListings) DropAll();
    struct stat st;
    bool known = fstat(fd, &st) == 0;
    int wd = known && LocalFileSystem(fd) ? Watch(fd) : -1;
    DIR *dir = fdopendir(fd);
    if (!dir) {
        ::close(fd);
        if (wd >= 0 && g_watched.find(wd) == g_watched.end()) inotify_rm_watch(g_inotify, wd);
        return name;
    }
    Listing l;
    while (struct dirent *e = readdir(dir)) l.Add(e->d_name);
    closedir(dir);
    auto found = l.names.find(key);
    std::string result = found == l.names.end() ? name : found->second.first;
    if (wd >= 0 || (known && Settled(st.st_mtim, listed) && Settled(st.st_ctim, listed))) {
        l.dev = st.st_dev;
        l.ino = st.st_ino;
        l.mtime = st.st_mtim;
        l.ctime = st.st_ctim;
        l.wd = wd;
        if (wd >= 0) g_watched[wd].push_back(open_as);
        g_listings.emplace(open_as, std::move(l));
    }
    return result;
}

std::string RealFolder(const std::string &path)
{
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf)) return buf;
    return path;
}

// Maps an absolute Linux path under a drive or UNC folder of the prefix; false when it is under none.
bool MapUnderPrefix(const std::string &path, const std::string &prefix, std::string &out)
{
    if (prefix.empty() || path.compare(0, prefix.size(), prefix) != 0) return false;
    if (path.size() > prefix.size() && path[prefix.size()] != '/') return false;
    std::string rest = path.substr(prefix.size());
    if (rest.compare(0, 7, "/drive_") == 0 && rest.size() >= 8 && isalpha((unsigned char)rest[7]) &&
        (rest.size() == 8 || rest[8] == '/')) {
        out.assign(1, char(toupper((unsigned char)rest[7])));
        out += ":\\";
        if (rest.size() > 9) out += rest.substr(9);
    } else if (rest.compare(0, 5, "/unc/") == 0 && rest.size() > 5) {
        out = "\\\\" + rest.substr(5);
    } else {
        return false;
    }
    return true;
}

} // namespace

void ForgetFolderListing(const std::string &linux_path)
{
    size_t slash = linux_path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : linux_path.substr(0, slash);
    std::lock_guard<std::mutex> lock(g_listings_mutex);
    // A watched listing learns of the change from its watch.
    auto it = g_listings.find(folder);
    if (it != g_listings.end() && it->second.wd < 0) DropListing(it);
}

std::string PrefixFolder()
{
    std::string prefix;
    if (const char *env = getenv("TALVERA_PREFIX"); env && *env) {
        prefix = env;
    } else {
        const char *home = getenv("HOME");
        prefix = std::string(home && *home ? home : "/tmp") + "/.talvera";
    }
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    return prefix;
}

namespace {

// A new prefix gets its drive C: on first use, with the folders a fresh Windows has there, so that a path
// on C: works before anything else has made its folder.
void PrepareDriveC(const std::string &prefix)
{
    static std::mutex mutex;
    static std::string prepared;
    std::lock_guard<std::mutex> lock(mutex);
    if (prepared == prefix) return;
    std::string drive = prefix + "/drive_c";
    struct stat st;
    if (::stat(drive.c_str(), &st) != 0) {
        // The prefix itself and its parents, then the drive's own folders.
        for (size_t i = 1; i <= prefix.size(); i++)
            if (i == prefix.size() || prefix[i] == '/') ::mkdir(prefix.substr(0, i).c_str(), 0755);
        for (const char *sub : {"", "/Windows", "/Windows/System32", "/Program Files", "/Program Files/Common Files",
                                "/ProgramData", "/Users", "/Users/Public"})
            ::mkdir((drive + sub).c_str(), 0755);
    }
    prepared = prefix;
}

} // namespace

std::string PathMapping() { return PrefixFolder(); }

// A rooted path is the Linux root's, drive Z:.
std::string DriveOfRootedPath() { return "Z:"; }

std::string DriveFolder(char letter)
{
    letter = char(tolower((unsigned char)letter));
    if (letter == 'z') return "/";
    std::string prefix = PrefixFolder();
    if (letter == 'c') PrepareDriveC(prefix);
    return prefix + "/drive_" + letter;
}

std::string Utf8From1252(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x80) out += char(c);
        else if (c < 0xA0) AppendUtf8(out, kHigh1252[c - 0x80] ? kHigh1252[c - 0x80] : c);
        else AppendUtf8(out, c);
    }
    return out;
}

std::string Cp1252FromUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = text[i];
        uint32_t cp;
        size_t len;
        if (c < 0x80) { cp = c; len = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
        else { out += '?'; i++; continue; }
        bool ok = i + len <= text.size();
        for (size_t k = 1; ok && k < len; k++) {
            unsigned char t = text[i + k];
            if ((t & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (t & 0x3F);
        }
        if (!ok) { out += '?'; i++; continue; }
        i += len;
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) { out += char(cp); continue; }
        char mapped = '?';
        for (int k = 0; k < 32; k++)
            if (kHigh1252[k] == cp) { mapped = char(0x80 + k); break; }
        // Control characters 0x80-0x9F that the code page leaves undefined pass through.
        if (mapped == '?' && cp >= 0x80 && cp < 0xA0 && kHigh1252[cp - 0x80] == 0) mapped = char(cp);
        out += mapped;
    }
    return out;
}

namespace {

// A Windows path taken apart: the Linux folder it starts from and its steps, "." dropped and ".." taken
// lexically, as Windows does.
struct PathSteps {
    std::string base;
    std::vector<std::string> parts;
    bool absolute = true;
};

PathSteps StepsOf(std::string_view windows_path)
{
    PathSteps p;
    std::string s = Utf8From1252(windows_path);
    if (s.compare(0, 8, "\\\\?\\UNC\\") == 0) s = "\\\\" + s.substr(8);
    else if (s.compare(0, 4, "\\\\?\\") == 0) s = s.substr(4);

    size_t pos = 0;
    if (s.size() >= 2 && isalpha((unsigned char)s[0]) && s[1] == ':') {
        p.base = DriveFolder(s[0]);
        pos = 2;
    } else if (s.size() >= 2 && s[0] == '\\' && IsSeparator(s[1])) {
        p.base = PrefixFolder() + "/unc";
        pos = 2;
    } else if (!s.empty() && IsSeparator(s[0])) {
        p.base = "/";
    } else {
        p.absolute = false;
    }
    size_t i = pos;
    while (i <= s.size()) {
        size_t j = i;
        while (j < s.size() && !IsSeparator(s[j])) j++;
        std::string_view comp(s.data() + i, j - i);
        if (comp == "..") {
            if (!p.parts.empty() && p.parts.back() != "..") p.parts.pop_back();
            else if (!p.absolute) p.parts.emplace_back(comp);
        } else if (!comp.empty() && comp != ".") {
            p.parts.emplace_back(comp);
        }
        i = j + 1;
    }
    return p;
}

// The steps joined as Join joins them, into one string: every file call passes here.
std::string ExactPath(const PathSteps &p)
{
    size_t n = p.base.size();
    for (const std::string &comp : p.parts) n += comp.size() + 1;
    std::string out;
    out.reserve(n);
    out = p.base;
    for (const std::string &comp : p.parts) {
        if (!out.empty() && out.back() != '/') out += '/';
        out += comp;
    }
    if (out.empty()) out = p.absolute ? "/" : ".";
    return out;
}

} // namespace

namespace {

// A byte 0x80 where a byte of x is a separator, for bytes below 0x80 (no carry crosses a byte).
uint64_t SeparatorBytes(uint64_t x)
{
    const uint64_t low = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t a = x ^ 0x5C5C5C5C5C5C5C5Cull, b = x ^ 0x2F2F2F2F2F2F2F2Full;
    return ~(((a & low) + low) | a | low) | ~(((b & low) + low) | b | low);
}

// A drive path in plain ASCII whose every step is a name (no empty, "." or ".." step, no separator at the
// end) maps character for character under its drive's folder: the usual path, taken without splitting it.
bool IsPlainDrivePath(std::string_view w)
{
    if (w.size() < 4 || !isalpha((unsigned char)w[0]) || w[1] != ':' || !IsSeparator(w[2])) return false;
    const size_t n = w.size();
    // The step that begins after the separator at k: not empty, ".", nor "..".
    auto plain_step = [&](size_t k) {
        const size_t j = k + 1;
        if (j >= n || IsSeparator(w[j])) return false;
        return !(w[j] == '.' && (j + 1 == n || IsSeparator(w[j + 1]) ||
                                 (w[j + 1] == '.' && (j + 2 == n || IsSeparator(w[j + 2])))));
    };
    // Every path asked for goes through here: its bytes are taken eight at a time, and only the
    // separators among them looked at.
    if constexpr (std::endian::native == std::endian::little) {
        for (size_t base = 0; base < n; base += 8) {
            uint64_t x = 0;
            memcpy(&x, w.data() + base, std::min<size_t>(8, n - base));
            if (x & 0x8080808080808080ull) return false;
            for (uint64_t s = SeparatorBytes(x); s; s &= s - 1) {
                const size_t k = base + size_t(std::countr_zero(s)) / 8;
                if (k < n && !plain_step(k)) return false;
            }
        }
        return true;
    }
    for (size_t i = 2; i < n; i++) {
        if ((unsigned char)w[i] >= 0x80) return false;
        if (IsSeparator(w[i]) && !plain_step(i)) return false;
    }
    return true;
}

} // namespace

std::string ExactLinuxPath(std::string_view windows_path)
{
    if (windows_path.empty()) return std::string();
    if (IsPlainDrivePath(windows_path)) {
        std::string out = DriveFolder(windows_path[0]);
        // A drive at the root ("/") takes the steps without doubling the separator.
        const size_t i = !out.empty() && out.back() == '/' ? 3 : 2, inici = out.size();
        // Copied with the separators turned in one pass without branches, which the compiler widens.
        out.resize(inici + windows_path.size() - i);
        const char *de = windows_path.data() + i;
        char *a = out.data() + inici;
        for (size_t k = 0, n = windows_path.size() - i; k < n; k++) a[k] = de[k] == '\\' ? '/' : de[k];
        return out;
    }
    return ExactPath(StepsOf(windows_path));
}

namespace {

// Whether a path is there as written, or else the name of its last step as its folder holds it: the usual
// cases, which spare the walk step by step (each other step then exists as named, and the walk would keep
// every other name as it is). False when the folder itself is not there as written.
bool ResolvedInItsFolder(const std::string &exact, bool exact_missing, std::string *out)
{
    if (!exact_missing && Exists(exact)) {
        *out = exact;
        return true;
    }
    size_t slash = exact.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : slash == 0 ? "/" : exact.substr(0, slash);
    bool folder_there = false;
    std::string name = ResolveComponent(folder, exact.substr(slash + 1), &folder_there);
    if (!folder_there) return false;
    *out = Join(folder, name);
    return true;
}

std::string ResolvePath(std::string_view windows_path, bool exact_missing)
{
    if (windows_path.empty()) return std::string();
    // A plain drive path's exact form holds its folder and last step as they are: it is not taken apart.
    const bool plain = IsPlainDrivePath(windows_path);
    std::string found;
    if (plain && ResolvedInItsFolder(ExactLinuxPath(windows_path), exact_missing, &found)) return found;
    PathSteps p = StepsOf(windows_path);
    if (!plain && !p.parts.empty()) {
        if (!exact_missing) {
            std::string exact = ExactPath(p);
            if (Exists(exact)) return exact;
        }
        // Next most usual: only the last step is missing or named in another case, its folder being there
        // as written (the look at the folder for its listing tells).
        if (p.parts.back() != "..") {
            std::string folder = p.base;
            for (size_t i = 0; i + 1 < p.parts.size(); i++) folder = Join(folder, p.parts[i]);
            bool folder_there = false;
            std::string name = ResolveComponent(folder, p.parts.back(), &folder_there);
            if (folder_there) return Join(folder, name);
        }
    }
    std::string out = p.base;
    bool parent_exists = p.absolute ? Exists(p.base.empty() ? "/" : p.base) : true;
    for (const std::string &comp : p.parts) {
        std::string name = comp;
        bool exact_found = false;
        if (parent_exists && comp != "..") {
            std::string exact = Join(out, comp);
            exact_found = Exists(exact);
            if (!exact_found) name = ResolveComponent(out, comp);
        }
        out = Join(out, name);
        if (parent_exists && !exact_found) parent_exists = Exists(out);
    }
    if (out.empty()) out = p.absolute ? "/" : ".";
    return out;
}

} // namespace

std::string LinuxPath(std::string_view windows_path) { return ResolvePath(windows_path, false); }

std::string LinuxPathOfMissing(std::string_view windows_path) { return ResolvePath(windows_path, true); }

std::string WindowsName(std::string_view linux_name) { return Cp1252FromUtf8(linux_name); }

std::string WindowsPath(std::string_view linux_path)
{
    std::string path(linux_path);
    std::string out;
    if (path.empty() || path[0] != '/') {
        out = Cp1252FromUtf8(path);
        for (char &c : out)
            if (c == '/') c = '\\';
        return out;
    }
    std::string prefix = PrefixFolder();
    std::string mapped;
    if (MapUnderPrefix(path, prefix, mapped) || MapUnderPrefix(path, RealFolder(prefix), mapped)) {
        out = mapped;
    } else {
        out = "Z:" + path;
    }
    for (char &c : out)
        if (c == '/') c = '\\';
    return Cp1252FromUtf8(out);
}

unsigned long ErrorFromErrno(int err)
{
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EFBIG: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBUSY: return ERROR_BUSY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    default: return ERROR_INVALID_FUNCTION;
    }
}

} // namespace compat
