// The registry as text files under the prefix, and the profile files of KERNEL32.
//
// Hive file format (UTF-8, one item a line, in the manner of a registry export):
//   ; comment
//   [Software\Classes\.qxm]          a key, its path from the hive's root
//   @="Talvera.Mapa"                 the default value, a REG_SZ
//   "Content Type"="application/x-qxm"
//   "Path"=expand:"%SystemRoot%\x"   REG_EXPAND_SZ
//   "List"=multi:"a","b"             REG_MULTI_SZ
//   "HideFileExt"=dword:00000000     REG_DWORD
//   "EditFlags"=hex:00,00,01,00      REG_BINARY
//   "Odd"=hex(7):61,00               any type and bytes that the forms above cannot hold exactly
// Inside quotes: \\ \" \n \r \t and \xHH for the other control characters.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <windows.h>

#include "compat/hives.h"
#include "compat/paths.h"

#ifndef ERROR_REGISTRY_CORRUPT
#define ERROR_REGISTRY_CORRUPT 1015L
#endif

namespace {

// ---------------------------------------------------------------------------------------------------------
// Small helpers shared by the hives and the profile files.

unsigned char Fold(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
    }
}

std::string Folded(const std::string &s)
{
    std::string out(s);
    for (char &c : out) c = char(Fold((unsigned char)c));
    return out;
}

bool SameFolded(const std::string &a, const std::string &b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (Fold((unsigned char)a[i]) != Fold((unsigned char)b[i])) return false;
    return true;
}

bool MakeFolders(const std::string &linux_folder)
{
    struct stat st;
    // The usual case, on every change: the folder is there already.
    if (stat(linux_folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    std::string path;
    size_t i = 0;
    while (i <= linux_folder.size()) {
        size_t j = linux_folder.find('/', i);
        if (j == std::string::npos) j = linux_folder.size();
        path = linux_folder.substr(0, j);
        if (!path.empty() && mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
        i = j + 1;
    }
    return stat(linux_folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Space kept back on the disk of each folder where this process changes a hive or a shared profile of the
// Windows folder (as "win.ini"). A file is written there only once the folder holds a reserve of this
// process as large as the file will be (and a margin): a write the disk has no room for beside the reserve
// fails, leaving the reserve whole. A rewrite that then finds the disk full (a put back, the disk filled by
// other files since) spends the reserve, tries again and makes the reserve anew from what the old file gave
// back. So putting back what a program changed there never needs space it cannot get: each file written
// back is no larger than the reserve, and its rename frees what the change had taken.
// The reserve goes when the process ends; one a killed process left goes the next time any process of the
// prefix reads or writes in that folder.
constexpr off_t kMargeReserva = 64 << 10;
const char kPrefixReserva[] = ".talvera-reserve.";

struct Reserva {
    std::string cami;
    pid_t pid = 0; // a forked child makes its own
    off_t mida = 0;
    bool tornada = false;  // spent by a rewrite that found the disk full, not yet made again
    off_t mida_tornada = 0; // its size then
};
std::mutex g_mutex_reserves;
std::map<std::string, Reserva> &g_reserves = *new std::map<std::string, Reserva>;
// The largest size each file had while this process changed it: a write no larger puts the file back towards
// what it was (or shrinks it) and may spend the reserve; a larger one is a new change and never does.
std::map<std::string, off_t> &g_mides_maximes = *new std::map<std::string, off_t>;
std::set<std::string> &g_carpetes_netejades = *new std::set<std::string>;

std::string CarpetaDe(const std::string &linux_path) { return linux_path.substr(0, linux_path.find_last_of('/') + 1); }

// The reserves of processes that no longer run (called with the lock held).
void TreuReservesAbandonades(const std::string &carpeta)
{
    if (!g_carpetes_netejades.insert(carpeta).second) return;
    DIR *d = opendir(carpeta.c_str());
    if (!d) return;
    const size_t n = sizeof kPrefixReserva - 1;
    while (dirent *e = readdir(d)) {
        long pid = 0;
        char *fi = nullptr;
        if (strncmp(e->d_name, kPrefixReserva, n) == 0) {
            pid = strtol(e->d_name + n, &fi, 10);
            if (!fi || *fi) continue;
        } else {
            // A rewrite's temporary file, ".NAME.PID.XXXXXX", that its writer left when it was killed.
            const size_t l = strlen(e->d_name);
            if (e->d_name[0] != '.' || l < 10 || e->d_name[l - 7] != '.') continue;
            const char *punt = static_cast<const char *>(memrchr(e->d_name, '.', l - 7));
            if (!punt || punt == e->d_name) continue;
            pid = strtol(punt + 1, &fi, 10);
            if (fi != e->d_name + l - 7) continue;
        }
        if (pid <= 0 || pid == long(getpid())) continue;
        if (kill(pid_t(pid), 0) != 0 && errno == ESRCH) unlink((carpeta + e->d_name).c_str());
    }
    closedir(d);
}

void NetejaReserves(const std::string &linux_file)
{
    std::lock_guard<std::mutex> guard(g_mutex_reserves);
    TreuReservesAbandonades(CarpetaDe(linux_file));
}

// Makes the reserve at least `cal` bytes (called with the lock held); a Windows error when the disk has no room.
DWORD CreixReserva(Reserva &r, off_t cal)
{
    if (r.mida >= cal) return ERROR_SUCCESS;
    int fd = open(r.cami.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return compat::ErrorFromErrno(errno);
    int err = posix_fallocate(fd, 0, cal);
    if (err) {
        // What the file holds after the failure is what the reserve is; an empty one is no reserve.
        struct stat st;
        r.mida = fstat(fd, &st) == 0 ? st.st_size : 0;
        if (r.mida == 0) unlink(r.cami.c_str());
    }
    if (close(fd) != 0 && !err) err = errno;
    if (err) return err == ENOSPC || err == EFBIG ? ERROR_DISK_FULL : compat::ErrorFromErrno(err);
    r.mida = cal;
    r.tornada = false;
    return ERROR_SUCCESS;
}

Reserva &ReservaDe(const std::string &carpeta)
{
    Reserva &r = g_reserves[carpeta];
    if (r.pid != getpid()) r = Reserva{carpeta + kPrefixReserva + std::to_string(long(getpid())), getpid()};
    return r;
}

// Before the file is written with `mida` bytes (or, at a change not yet written, -1: as large as it is now):
// the folder's reserve covers it. A Windows error when the disk has no room for that, unless the reserve as
// it stands covers the write itself (a put back that grows the file a little: it may spend the reserve).
DWORD AsseguraReserva(const std::string &linux_file, off_t mida = -1)
{
    std::lock_guard<std::mutex> guard(g_mutex_reserves);
    const std::string carpeta = CarpetaDe(linux_file);
    TreuReservesAbandonades(carpeta);
    Reserva &r = ReservaDe(carpeta);
    struct stat st;
    const off_t ara = stat(linux_file.c_str(), &st) == 0 ? st.st_size : 0;
    off_t &maxima = g_mides_maximes[linux_file];
    maxima = std::max(maxima, ara);
    if (mida < 0) mida = ara;
    DWORD err = CreixReserva(r, mida + kMargeReserva);
    if (err == ERROR_DISK_FULL && mida <= maxima && r.mida >= mida) return ERROR_SUCCESS;
    return err;
}

// Whether a write of `mida` bytes to the file may spend the reserve: it makes the file no larger than it was.
bool PotGastarReserva(const std::string &linux_file, size_t mida)
{
    std::lock_guard<std::mutex> guard(g_mutex_reserves);
    auto it = g_mides_maximes.find(linux_file);
    return it != g_mides_maximes.end() && off_t(mida) <= it->second;
}

void AnotaMidaEscrita(const std::string &linux_file, size_t mida)
{
    std::lock_guard<std::mutex> guard(g_mutex_reserves);
    off_t &maxima = g_mides_maximes[linux_file];
    maxima = std::max(maxima, off_t(mida));
}

// The disk is full: the folder's reserve is given back. True when there was one.
bool TornaReserva(const std::string &linux_file)
{
    std::lock_guard<std::mutex> guard(g_mutex_reserves);
    auto it = g_reserves.find(CarpetaDe(linux_file));
    if (it == g_reserves.end() || it->second.pid != getpid() || it->second.tornada || it->second.mida == 0)
        return false;
    unlink(it->second.cami.c_str());
    it->second.tornada = true;
    it->second.mida_tornada = it->second.mida;
    it->second.mida = 0;
    return true;
}

// After a write that spent the reserve: it is made again, as large as it was, from what the rewrite freed.
void RefaReserva(const std::string &linux_file)
{
    std::lock_guard<std::mutex> guard(g_mutex_reserves);
    auto it = g_reserves.find(CarpetaDe(linux_file));
    if (it == g_reserves.end() || it->second.pid != getpid() || !it->second.tornada) return;
    CreixReserva(it->second, it->second.mida_tornada);
}

void TreuReserves()
{
    std::lock_guard<std::mutex> guard(g_mutex_reserves);
    for (auto &[carpeta, r] : g_reserves)
        if (r.mida > 0 && r.pid == getpid()) unlink(r.cami.c_str());
    g_reserves.clear();
}

DWORD EscriuFitxerNou(const std::string &linux_path, const std::string &bytes, const std::string &fixed_temp,
                      bool sync);

// Replaces a file with new content (see EscriuFitxerNou); a disk found full gives the folder's reserve back
// for one more try.
DWORD ReplaceFile(const std::string &linux_path, const std::string &bytes, const std::string &fixed_temp = "",
                  bool sync = true)
{
    DWORD err = EscriuFitxerNou(linux_path, bytes, fixed_temp, sync);
    if (err == ERROR_DISK_FULL && PotGastarReserva(linux_path, bytes.size()) && TornaReserva(linux_path)) {
        err = EscriuFitxerNou(linux_path, bytes, fixed_temp, sync);
        RefaReserva(linux_path);
    }
    if (err == ERROR_SUCCESS) AnotaMidaEscrita(linux_path, bytes.size());
    return err;
}

// Replaces a file with new content: a temporary file in the same folder renamed over the old one, so that a
// failure at any point leaves the old file whole. Like Windows, which writes its hives lazily, a hive is
// forced to the disk only when asked (RegFlushKey); profiles are forced every time. Returns a Windows error.
DWORD EscriuFitxerNou(const std::string &linux_path, const std::string &bytes, const std::string &fixed_temp,
                      bool sync)
{
    std::string folder = linux_path.substr(0, linux_path.find_last_of('/') + 1);
    std::string temp;
    int fd;
    if (!fixed_temp.empty()) {
        temp = fixed_temp;
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } else {
        // The writer's process in the name, so that what a killed one left can be told from a live one's.
        std::string pattern =
            folder + "." + linux_path.substr(folder.size()) + "." + std::to_string(long(getpid())) + ".XXXXXX";
        std::vector<char> tmpl(pattern.begin(), pattern.end());
        tmpl.push_back(0);
        fd = mkstemp(tmpl.data());
        temp = tmpl.data();
    }
    if (fd < 0) return compat::ErrorFromErrno(errno);
    struct stat old;
    if (stat(linux_path.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
    else fchmod(fd, 0644);
    const char *p = bytes.data();
    size_t left = bytes.size();
    int err = 0;
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        p += n;
        left -= size_t(n);
    }
    if (!err && sync && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && !err) err = errno;
    if (!err && rename(temp.c_str(), linux_path.c_str()) != 0) err = errno;
    if (err) {
        unlink(temp.c_str());
        return err == ENOSPC || err == EFBIG ? ERROR_DISK_FULL : compat::ErrorFromErrno(err);
    }
    return ERROR_SUCCESS;
}

// A lock shared by every process of the prefix, held around a read-modify-write of one of its files.
class PrefixLock {
public:
    explicit PrefixLock(const std::string &name)
    {
        std::string folder = compat::PrefixFolder() + "/registry";
        MakeFolders(folder);
        fd_ = open((folder + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0)
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~PrefixLock()
    {
        if (fd_ >= 0) close(fd_);
    }
    PrefixLock(const PrefixLock &) = delete;
    PrefixLock &operator=(const PrefixLock &) = delete;

private:
    int fd_ = -1;
};

// The prefix lock of the hives, taken once however deeply the calls that need it nest (a change may write
// what waits, and both hold it).
class HiveLock {
public:
    HiveLock()
    {
        if (depth_++ == 0) lock_ = new PrefixLock(".lock");
    }
    ~HiveLock()
    {
        if (--depth_ == 0) {
            delete lock_;
            lock_ = nullptr;
        }
    }
    HiveLock(const HiveLock &) = delete;
    HiveLock &operator=(const HiveLock &) = delete;

private:
    static inline int depth_ = 0; // the hives' mutex is held around every use
    static inline PrefixLock *lock_ = nullptr;
};

bool ReadWholeFileRegistry(const std::string &linux_path, std::string &out, struct stat *st_out)
{
    int fd = open(linux_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    // Read straight into the text, sized by the file (one that grows meanwhile is read to its end).
    out.clear();
    size_t used = 0;
    out.resize(size_t(st.st_size) + 1);
    for (;;) {
        if (used == out.size()) out.resize(out.size() * 2);
        ssize_t n = read(fd, out.data() + used, out.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        used += size_t(n);
    }
    out.resize(used);
    close(fd);
    if (st_out) *st_out = st;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Hives.

// Windows keeps keys at most 512 levels deep.
constexpr size_t kMaxDepth = 512;

struct ValueRegistry {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

struct Key {
    std::string name;
    std::string name_utf8;                             // as the file spells it
    std::vector<ValueRegistry> values;                         // in the order they were first set
    std::map<std::string, std::unique_ptr<Key>> subkeys; // by folded name, the order Windows enumerates
    // The key's own lines as last written (its header and values): a write of the hive formats again only
    // the keys that changed, so one change costs the copy of the file's bytes, not a new text for every key.
    std::string lines;
    bool lines_ok = false;

    ~Key()
    {
        // Deep trees are taken apart without recursion.
        std::vector<std::unique_ptr<Key>> pending;
        for (auto &entry : subkeys) pending.push_back(std::move(entry.second));
        subkeys.clear();
        while (!pending.empty()) {
            std::unique_ptr<Key> k = std::move(pending.back());
            pending.pop_back();
            for (auto &entry : k->subkeys) pending.push_back(std::move(entry.second));
            k->subkeys.clear();
        }
    }
    Key *Find(const std::string &sub) const
    {
        auto it = subkeys.find(Folded(sub));
        return it == subkeys.end() ? nullptr : it->second.get();
    }
    Key *Add(const std::string &sub)
    {
        auto k = std::make_unique<Key>();
        k->name = sub;
        k->name_utf8 = compat::Utf8From1252(sub);
        Key *raw = k.get();
        subkeys[Folded(sub)] = std::move(k);
        return raw;
    }
    ValueRegistry *FindValue(const std::string &n)
    {
        auto it = value_at.find(Folded(n));
        return it == value_at.end() ? nullptr : &values[it->second];
    }
    void AddValue(ValueRegistry v)
    {
        value_at[Folded(v.name)] = values.size();
        values.push_back(std::move(v));
        lines_ok = false;
    }
    void EraseValue(size_t i)
    {
        values.erase(values.begin() + long(i));
        value_at.clear();
        for (size_t j = 0; j < values.size(); j++) value_at[Folded(values[j].name)] = j;
        lines_ok = false;
    }

private:
    // Where each value sits, by folded name: a key of many values is looked up without a scan.
    std::unordered_map<std::string, size_t> value_at;
};

struct Stamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime_ns = 0;
    bool operator==(const Stamp &o) const
    {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime_ns == o.mtime_ns;
    }
};

Stamp StampOf(const struct stat *st)
{
    Stamp s;
    if (!st) return s;
    s.exists = true;
    s.dev = st->st_dev;
    s.ino = st->st_ino;
    s.size = st->st_size;
    s.mtime_ns = (long long)st->st_mtim.tv_sec * 1000000000LL + st->st_mtim.tv_nsec;
    return s;
}

struct Hive;
// A change to a hive's tree; sets its flag when it changed something. Kept until the hive is written, so that
// it can be made again on the file as another process left it.
using Change = std::function<LONG(Hive &, bool &)>;

struct Hive {
    explicit Hive(const char *name) : root_name(name) {}
    const char *root_name;
    std::string file; // Linux path the tree was read from
    Stamp stamp;
    bool loaded = false;
    bool corrupt = false; // a line could not be read: the file is never rewritten, so nothing is lost
    std::string text; // the buffer the hive is written through, kept so that the next write reuses it
    std::unique_ptr<Key> root = std::make_unique<Key>();
    // Changes are written when the last handle of the hive closes, when asked (RegFlushKey), before another
    // process starts, and at exit: a run of many values costs one write, not one write per value.
    std::vector<Change> pending;
    int open_handles = 0;
    bool Dirty() const { return !pending.empty(); }
};

Hive g_hives[2] = {Hive("HKEY_LOCAL_MACHINE"), Hive("HKEY_CURRENT_USER")};
std::mutex g_mutex_registry;

std::string HiveFile(const Hive &h) { return compat::PrefixFolder() + "/registry/" + h.root_name + ".reg"; }

// Appends a Windows-1252 text as a quoted UTF-8 string, straight into the output: a hive is written whole
// on every change, so no temporary copies are made here.
void AppendEscaped(std::string &out, std::string_view text1252)
{
    out += '"';
    for (size_t i = 0; i < text1252.size(); i++) {
        // A run of plain printable ASCII goes in at once.
        size_t run = i;
        while (run < text1252.size()) {
            unsigned char r = (unsigned char)text1252[run];
            if (r < 0x20 || r >= 0x7F || r == '\\' || r == '"') break;
            run++;
        }
        if (run > i) {
            out.append(text1252.data() + i, run - i);
            i = run - 1;
            continue;
        }
        unsigned char c = (unsigned char)text1252[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            } else if (c < 0x80) {
                out += char(c);
            } else {
                char one = char(c);
                out += compat::Utf8From1252(std::string_view(&one, 1));
            }
        }
    }
    out += '"';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text at pos (UTF-8 in the file, Windows-1252 out); pos moves past the closing quote. A hive
// is read again whenever another process wrote it: a line costs no more than its bytes.
bool ParseQuoted(std::string_view line, size_t &pos, std::string &out)
{
    if (pos >= line.size() || line[pos] != '"') return false;
    out.clear();
    bool high = false;
    size_t i = pos + 1;
    for (; i < line.size() && line[i] != '"'; i++) {
        char c = line[i];
        if (c != '\\') {
            high = high || (unsigned char)c >= 0x80;
            out += c;
            continue;
        }
        if (++i >= line.size()) return false;
        switch (line[i]) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            if (i + 2 >= line.size()) return false;
            int h = HexDigit(line[i + 1]), l = HexDigit(line[i + 2]);
            if (h < 0 || l < 0) return false;
            out += char(h * 16 + l);
            high = high || h >= 8;
            i += 2;
            break;
        }
        default: return false;
        }
    }
    if (i >= line.size()) return false;
    pos = i + 1;
    if (high) out = compat::Cp1252FromUtf8(out);
    return true;
}

bool ParseHexBytes(std::string_view s, std::string &out)
{
    out.clear();
    size_t i = 0;
    while (i < s.size()) {
        if (i + 2 > s.size()) return false;
        int h = HexDigit(s[i]), l = HexDigit(s[i + 1]);
        if (h < 0 || l < 0) return false;
        out += char(h * 16 + l);
        i += 2;
        if (i < s.size()) {
            if (s[i] != ',') return false;
            i++;
            if (i == s.size()) return false;
        }
    }
    return true;
}

bool IsPlainText(const std::string &data)
{
    // One terminating null and no other: the quoted form holds it exactly.
    return !data.empty() && data.back() == 0 && data.find('\0') == data.size() - 1;
}

bool IsPlainMulti(const std::string &data, std::vector<std::string> &items)
{
    items.clear();
    if (data.empty() || data.back() != 0) return false;
    size_t i = 0;
    while (i < data.size() - 1) {
        size_t z = data.find('\0', i);
        if (z == i) return false; // an empty item would end the list early
        items.push_back(data.substr(i, z - i));
        i = z + 1;
    }
    return i == data.size() - 1;
}

void WriteValue(std::string &out, const ValueRegistry &v)
{
    if (v.name.empty()) out += '@';
    else AppendEscaped(out, v.name);
    out += '=';
    std::vector<std::string> items;
    if (v.type == REG_SZ && IsPlainText(v.data)) {
        AppendEscaped(out, std::string_view(v.data).substr(0, v.data.size() - 1));
    } else if (v.type == REG_EXPAND_SZ && IsPlainText(v.data)) {
        out += "expand:";
        AppendEscaped(out, std::string_view(v.data).substr(0, v.data.size() - 1));
    } else if (v.type == REG_MULTI_SZ && IsPlainMulti(v.data, items)) {
        out += "multi:";
        for (size_t i = 0; i < items.size(); i++) {
            if (i) out += ',';
            AppendEscaped(out, items[i]);
        }
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        uint32_t d = 0;
        for (int i = 3; i >= 0; i--) d = (d << 8) | (unsigned char)v.data[size_t(i)];
        char buf[24];
        snprintf(buf, sizeof buf, "dword:%08x", d);
        out += buf;
    } else {
        char buf[24];
        if (v.type == REG_BINARY) snprintf(buf, sizeof buf, "hex:");
        else snprintf(buf, sizeof buf, "hex(%x):", unsigned(v.type));
        out += buf;
        for (size_t i = 0; i < v.data.size(); i++) {
            snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", (unsigned char)v.data[i]);
            out += buf;
        }
    }
    out += '\n';
}

// Keys that every Windows installation has: the layer keeps them for every program, so one that holds
// nothing is not written (a program that made it on the way to its own key leaves no trace once that goes).
bool StandardKey(const std::string &path_utf8)
{
    static const char *const kKeys[] = {
        "software", "software\\classes", "software\\classes\\mime", "software\\classes\\mime\\database",
        "software\\classes\\mime\\database\\content type", "software\\microsoft", "software\\microsoft\\windows",
        "software\\microsoft\\windows\\currentversion", "software\\microsoft\\windows\\currentversion\\uninstall",
        "software\\microsoft\\windows\\currentversion\\explorer",
        "software\\microsoft\\windows\\currentversion\\explorer\\fileexts"};
    // Compared in place: every write of a hive asks this of each of its keys that holds no value.
    for (std::string_view k : kKeys) {
        if (k.size() != path_utf8.size()) continue;
        size_t i = 0;
        while (i < k.size() && Fold((unsigned char)path_utf8[i]) == (unsigned char)k[i]) i++;
        if (i == k.size()) return true;
    }
    return false;
}

// A standard key with no value and nothing under it but such keys.
bool BareStandardKey(const Key &k, std::string &path_utf8)
{
    if (!k.values.empty() || !StandardKey(path_utf8)) return false;
    const size_t length = path_utf8.size();
    bool bare = true;
    for (const auto &entry : k.subkeys) {
        path_utf8 += '\\';
        path_utf8 += entry.second->name_utf8;
        bare = BareStandardKey(*entry.second, path_utf8);
        path_utf8.resize(length);
        if (!bare) break;
    }
    return bare;
}

// The path is one buffer that grows and shrinks along the walk (already in UTF-8), not a new text per key.
void WriteKey(std::string &out, Key &k, std::string &path_utf8)
{
    if (!path_utf8.empty() && BareStandardKey(k, path_utf8)) return;
    if (!k.lines_ok) {
        k.lines.clear();
        if (!path_utf8.empty()) {
            k.lines += '[';
            k.lines += path_utf8;
            k.lines += "]\n";
            for (const ValueRegistry &v : k.values) WriteValue(k.lines, v);
            k.lines += '\n';
        } else if (!k.values.empty()) {
            // Values of the root itself, before any key line.
            for (const ValueRegistry &v : k.values) WriteValue(k.lines, v);
            k.lines += '\n';
        }
        k.lines_ok = true;
    }
    out += k.lines;
    const size_t length = path_utf8.size();
    for (auto &entry : k.subkeys) {
        Key &s = *entry.second;
        if (length) path_utf8 += '\\';
        path_utf8 += s.name_utf8;
        WriteKey(out, s, path_utf8);
        path_utf8.resize(length);
    }
}

bool ParseValueLine(std::string_view line, ValueRegistry &v)
{
    size_t pos = 0;
    if (line[0] == '@') {
        v.name.clear();
        pos = 1;
    } else if (!ParseQuoted(line, pos, v.name)) {
        return false;
    }
    if (pos >= line.size() || line[pos] != '=') return false;
    pos++;
    std::string_view rest = line.substr(pos);
    auto starts = [&](std::string_view head) { return rest.substr(0, head.size()) == head; };
    if (!rest.empty() && rest[0] == '"') {
        if (!ParseQuoted(line, pos, v.data) || pos != line.size()) return false;
        v.type = REG_SZ;
        v.data += '\0';
    } else if (starts("expand:")) {
        size_t at = pos + 7;
        if (!ParseQuoted(line, at, v.data) || at != line.size()) return false;
        v.type = REG_EXPAND_SZ;
        v.data += '\0';
    } else if (starts("multi:")) {
        size_t at = pos + 6;
        v.type = REG_MULTI_SZ;
        v.data.clear();
        std::string s;
        while (at < line.size()) {
            if (!ParseQuoted(line, at, s)) return false;
            if (s.empty() || s.find('\0') != std::string::npos) return false;
            v.data += s;
            v.data += '\0';
            if (at == line.size()) break;
            if (line[at] != ',') return false;
            at++;
            if (at == line.size()) return false;
        }
        v.data += '\0';
    } else if (starts("dword:")) {
        std::string_view digits = rest.substr(6);
        if (digits.size() != 8) return false;
        uint32_t d = 0;
        for (char c : digits) {
            int h = HexDigit(c);
            if (h < 0) return false;
            d = (d << 4) | uint32_t(h);
        }
        v.type = REG_DWORD;
        v.data.assign(4, '\0');
        for (int i = 0; i < 4; i++) v.data[size_t(i)] = char((d >> (8 * i)) & 0xFF);
    } else if (starts("hex:")) {
        v.type = REG_BINARY;
        return ParseHexBytes(rest.substr(4), v.data);
    } else if (starts("hex(")) {
        size_t close = rest.find("):");
        if (close == std::string_view::npos || close == 4 || close > 12) return false;
        uint32_t t = 0;
        for (size_t i = 4; i < close; i++) {
            int h = HexDigit(rest[i]);
            if (h < 0) return false;
            t = (t << 4) | uint32_t(h);
        }
        v.type = t;
        return ParseHexBytes(rest.substr(close + 2), v.data);
    } else {
        return false;
    }
    return true;
}

std::vector<std::string> SplitPath(const std::string &path)
{
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('\\', i);
        if (j == std::string::npos) j = path.size();
        if (j > i) parts.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

// Builds the tree from the file's text; false when some line could not be read.
bool ParseHive(const std::string &text, Key &root)
{
    bool ok = true;
    Key *current = &root;
    size_t i = 0;
    while (i < text.size()) {
        size_t e = text.find('\n', i);
        if (e == std::string::npos) e = text.size();
        std::string_view line(text.data() + i, e - i);
        i = e + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            size_t close = line.rfind(']');
            if (close == std::string_view::npos || close < 1) {
                ok = false;
                current = nullptr;
                continue;
            }
            std::string_view path_text = line.substr(1, close - 1);
            // No key name holds a NUL or another control character: such a key would enumerate as a name
            // that reads shorter than it is, open as its parent and make a walk of the tree endless.
            bool control = false;
            for (unsigned char c : path_text) control = control || c < 0x20 || c == 0x7F;
            std::vector<std::string> parts = SplitPath(compat::Cp1252FromUtf8(path_text));
            if (control || parts.size() > kMaxDepth) {
                ok = false;
                current = nullptr;
                continue;
            }
            current = &root;
            for (const std::string &comp : parts) {
                Key *k = current->Find(comp);
                current = k ? k : current->Add(comp);
            }
            continue;
        }
        ValueRegistry v;
        if (!current || !ParseValueLine(line, v)) {
            ok = false;
            continue;
        }
        if (ValueRegistry *old = current->FindValue(v.name)) *old = v;
        else current->AddValue(std::move(v));
    }
    return ok;
}

DWORD WritePending(Hive &h, bool sync);

// Reads the tree from a file, unless the copy in memory is that file's content already.
void Load(Hive &h, const std::string &file)
{
    NetejaReserves(file);
    struct stat st;
    Stamp now = stat(file.c_str(), &st) == 0 ? StampOf(&st) : Stamp();
    if (h.loaded && file == h.file && now == h.stamp) return;
    h.root = std::make_unique<Key>();
    h.corrupt = false;
    h.file = file;
    h.stamp = Stamp();
    std::string text;
    if (now.exists && ReadWholeFileRegistry(file, text, &st)) {
        h.stamp = StampOf(&st);
        h.corrupt = !ParseHive(text, *h.root);
    }
    h.loaded = true;
}

// Reads the hive's file again and makes the first `count` waiting changes on it.
void Rebuild(Hive &h, size_t count)
{
    h.loaded = false;
    Load(h, h.file);
    if (h.corrupt) return;
    for (size_t i = 0; i < count; i++) {
        bool changed = false;
        h.pending[i](h, changed);
    }
}

// Drops the changes not yet written and reads the hive again: the file is as it was.
void Discard(Hive &h)
{
    h.pending.clear();
    h.loaded = false;
    Load(h, HiveFile(h));
}

// Brings a hive up to date with its file when another process (or an earlier prefix) changed it; the
// changes that wait to be written are made again on what that process wrote. They go to their own file
// before another prefix is read.
void Refresh(Hive &h)
{
    std::string file = HiveFile(h);
    if (h.Dirty()) {
        if (file != h.file) {
            if (WritePending(h, false) != ERROR_SUCCESS) h.pending.clear();
        } else {
            struct stat st;
            Stamp now = stat(file.c_str(), &st) == 0 ? StampOf(&st) : Stamp();
            if (!(now == h.stamp)) Rebuild(h, h.pending.size());
            return;
        }
    }
    Load(h, file);
}

DWORD Save(Hive &h, bool sync)
{
    std::string &out = h.text;
    out.clear();
    out += std::string("; Talvera registry: ") + h.root_name + "\n\n";
    std::string path;
    WriteKey(out, *h.root, path);
    std::string folder = compat::PrefixFolder() + "/registry";
    if (!MakeFolders(folder)) return compat::ErrorFromErrno(errno);
    DWORD err = AsseguraReserva(h.file, off_t(out.size()));
    if (err == ERROR_SUCCESS) err = ReplaceFile(h.file, out, h.file + ".tmp", sync);
    if (err == ERROR_SUCCESS) {
        struct stat st;
        if (stat(h.file.c_str(), &st) == 0) h.stamp = StampOf(&st);
        else h.loaded = false;
    }
    return err;
}

// Whether the hive's working file can be made, asked at every change: a hive that cannot be written refuses
// the change at its call, though the change is written later.
DWORD ProbeWritable(const Hive &h)
{
    if (!MakeFolders(compat::PrefixFolder() + "/registry")) return compat::ErrorFromErrno(errno);
    const std::string temp = h.file + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return compat::ErrorFromErrno(errno);
    close(fd);
    unlink(temp.c_str());
    return ERROR_SUCCESS;
}

// Writes the changes that wait. When another process wrote the file since it was read, the changes are
// made again on its content, so that neither process loses the other's. The caller drops them on a failure.
DWORD WritePending(Hive &h, bool sync)
{
    if (!h.Dirty()) return ERROR_SUCCESS;
    HiveLock lock;
    struct stat st;
    Stamp now = stat(h.file.c_str(), &st) == 0 ? StampOf(&st) : Stamp();
    if (!(now == h.stamp)) Rebuild(h, h.pending.size());
    if (h.corrupt) return ERROR_REGISTRY_CORRUPT;
    DWORD err = Save(h, sync);
    if (err == ERROR_SUCCESS) h.pending.clear();
    return err;
}

DWORD WriteOrDiscard(Hive &h, bool sync)
{
    DWORD err = WritePending(h, sync);
    if (err != ERROR_SUCCESS) Discard(h);
    return err;
}

// ---------------------------------------------------------------------------------------------------------
// Handles.

constexpr uint32_t kKeyMagic = 0x52454731; // "REG1"

struct KeyHandle {
    uint32_t magic = kKeyMagic;
    int hive = 0;
    std::vector<std::string> path; // from the hive's root
    REGSAM access = 0;
};

// Never taken apart: keys a program leaves open stay open to its end, when the hives are written.
std::set<KeyHandle *> &g_handles = *new std::set<KeyHandle *>;

struct Target {
    int hive = -1;
    std::vector<std::string> path;
    REGSAM access = 0;
};

// The hive and path of a handle; false for a handle that is neither predefined nor open.
bool Resolve(HKEY hkey, Target &t)
{
    if (hkey == HKEY_LOCAL_MACHINE) {
        t = {0, {}, KEY_ALL_ACCESS};
    } else if (hkey == HKEY_CLASSES_ROOT) {
        t = {0, {"Software", "Classes"}, KEY_ALL_ACCESS};
    } else if (hkey == HKEY_CURRENT_USER) {
        t = {1, {}, KEY_ALL_ACCESS};
    } else {
        auto *h = reinterpret_cast<KeyHandle *>(hkey);
        if (!g_handles.count(h)) return false;
        t = {h->hive, h->path, h->access};
    }
    return true;
}

bool IsPredefined(HKEY hkey)
{
    return hkey == HKEY_LOCAL_MACHINE || hkey == HKEY_CLASSES_ROOT || hkey == HKEY_CURRENT_USER ||
           hkey == HKEY_USERS;
}

Key *Walk(Key *k, const std::vector<std::string> &path, size_t count)
{
    for (size_t i = 0; i < count && k; i++) k = k->Find(path[i]);
    return k;
}

// The key a handle stands for: the base of a predefined key exists even when nothing was written under it.
Key *KeyOf(Hive &h, const Target &t, bool predefined)
{
    Key *k = Walk(h.root.get(), t.path, t.path.size());
    if (!k && predefined) {
        static Key empty;
        empty.values.clear();
        empty.subkeys.clear();
        return &empty;
    }
    return k;
}

LONG CheckName(const std::vector<std::string> &parts)
{
    for (const std::string &p : parts) {
        if (p.size() > 255) return ERROR_INVALID_PARAMETER;
        for (unsigned char c : p)
            if (c < 0x20) return ERROR_INVALID_PARAMETER;
    }
    return ERROR_SUCCESS;
}

HKEY NewHandleRegistry(int hive, std::vector<std::string> path, REGSAM access)
{
    auto *h = new KeyHandle;
    h->hive = hive;
    h->path = std::move(path);
    h->access = access;
    g_handles.insert(h);
    g_hives[hive].open_handles++;
    return reinterpret_cast<HKEY>(h);
}

std::string Str(LPCSTR s) { return s ? std::string(s) : std::string(); }

// Copies data out in the manner of RegQueryValueEx: the size always, the bytes when they fit.
LONG CopyData(const ValueRegistry &v, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (lpType) *lpType = v.type;
    if (!lpcbData) return lpData ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD need = DWORD(v.data.size());
    if (!lpData) {
        *lpcbData = need;
        return ERROR_SUCCESS;
    }
    if (*lpcbData < need) {
        *lpcbData = need;
        return ERROR_MORE_DATA;
    }
    memcpy(lpData, v.data.data(), need);
    // A text stored without its terminator still reads as a text when the buffer has room for one.
    bool text = v.type == REG_SZ || v.type == REG_EXPAND_SZ || v.type == REG_MULTI_SZ;
    if (text && (need == 0 || v.data.back() != 0) && *lpcbData > need) lpData[need] = 0;
    *lpcbData = need;
    return ERROR_SUCCESS;
}

// Runs a change under the prefix lock on a fresh copy of the hive. It is written at once when no handle
// of the hive is open (a change through a predefined key alone), else when the last one closes. A change
// that cannot be written is undone; a failed write leaves the file as it was and the copy in memory is
// read again.
LONG Modify(int hive, const Change &change, bool *changed_out = nullptr)
{
    HiveLock lock;
    Hive &h = g_hives[hive];
    Refresh(h);
    if (h.corrupt) return ERROR_REGISTRY_CORRUPT;
    bool changed = false;
    LONG r = change(h, changed);
    if (changed_out) *changed_out = changed;
    if (r != ERROR_SUCCESS || !changed) return r;
    DWORD err = ProbeWritable(h);
    if (err == ERROR_SUCCESS) err = AsseguraReserva(h.file);
    if (err != ERROR_SUCCESS) {
        Rebuild(h, h.pending.size());
        return LONG(err);
    }
    h.pending.push_back(change);
    if (h.open_handles == 0) return LONG(WriteOrDiscard(h, false));
    return ERROR_SUCCESS;
}

// Writes what waits when the process ends. Made at run time after the hives, it is taken apart before them.
struct WriteAtExit {
    WriteAtExit() noexcept {}
    ~WriteAtExit()
    {
        std::lock_guard<std::mutex> guard(g_mutex_registry);
        for (Hive &h : g_hives) WritePending(h, false);
        TreuReserves();
    }
} g_write_at_exit;

} // namespace

// -------------------------------------------------------------------------------------------------------------

LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult)
{
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::lock_guard<std::mutex> guard(g_mutex_registry);
    Target t;
    if (!Resolve(hKey, t)) return ERROR_INVALID_HANDLE;
    Hive &h = g_hives[t.hive];
    Refresh(h);
    if (!KeyOf(h, t, IsPredefined(hKey))) return ERROR_KEY_DELETED;
    std::vector<std::string> path = t.path;
    std::vector<std::string> sub = SplitPath(Str(lpSubKey));
    path.insert(path.end(), sub.begin(), sub.end());
    if (!sub.empty() && !Walk(h.root.get(), path, path.size())) return ERROR_FILE_NOT_FOUND;
    *phkResult = NewHandleRegistry(t.hive, path, samDesired & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY));
    return ERROR_SUCCESS;
}

LONG WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult)
{
    return RegOpenKeyExA(hKey, lpSubKey, 0, KEY_ALL_ACCESS, phkResult);
}

LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                            REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                            LPDWORD lpdwDisposition)
{
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::lock_guard<std::mutex> guard(g_mutex_registry);
    Target t;
    if (!Resolve(hKey, t)) return ERROR_INVALID_HANDLE;
    std::vector<std::string> sub = SplitPath(Str(lpSubKey));
    if (lpSubKey && lpSubKey[0] == '\\') return ERROR_BAD_PATHNAME;
    if (LONG r = CheckName(sub); r != ERROR_SUCCESS) return r;
    std::vector<std::string> path = t.path;
    path.insert(path.end(), sub.begin(), sub.end());
    if (path.size() > kMaxDepth) return ERROR_INVALID_PARAMETER;
    bool predefined = IsPredefined(hKey);
    bool created = false;
    LONG r = Modify(t.hive, [t, path, predefined](Hive &h, bool &changed) -> LONG {
        if (!predefined && !Walk(h.root.get(), t.path, t.path.size())) return ERROR_KEY_DELETED;
        if (Walk(h.root.get(), path, path.size())) return ERROR_SUCCESS;
        if (!predefined && !(t.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
        Key *k = h.root.get();
        for (const std::string &comp : path) {
            Key *next = k->Find(comp);
            k = next ? next : k->Add(comp);
        }
        changed = true;
        return ERROR_SUCCESS;
    }, &created);
    if (r != ERROR_SUCCESS) return r;
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *phkResult = NewHandleRegistry(t.hive, path, samDesired & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY));
    return ERROR_SUCCESS;
}

LONG WINAPI RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult)
{
    return RegCreateKeyExA(hKey, lpSubKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, phkResult, nullptr);
}

LONG WINAPI RegCloseKey(HKEY hKey)
{
    std::lock_guard<std::mutex> guard(g_mutex_registry);
    if (IsPredefined(hKey)) return ERROR_SUCCESS;
    auto *h = reinterpret_cast<KeyHandle *>(hKey);
    if (!g_handles.erase(h)) return ERROR_INVALID_HANDLE;
    Hive &hive = g_hives[h->hive];
    delete h;
    // The last handle of a hive writes what its changes left waiting.
    if (--hive.open_handles == 0) return LONG(WriteOrDiscard(hive, false));
    return ERROR_SUCCESS;
}

LONG WINAPI RegFlushKey(HKEY hKey)
{
    // Writes the hive's waiting changes and forces its file to the disk.
    std::lock_guard<std::mutex> guard(g_mutex_registry);
    Target t;
    if (!Resolve(hKey, t)) return ERROR_INVALID_HANDLE;
    Hive &h = g_hives[t.hive];
    if (h.Dirty()) return LONG(WriteOrDiscard(h, true));
    int fd = open(HiveFile(h).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        int err = fsync(fd) == 0 ? 0 : errno;
        close(fd);
        if (err) return LONG(compat::ErrorFromErrno(err));
    }
    return ERROR_SUCCESS;
}

void compat::WritePendingHives()
{
    std::lock_guard<std::mutex> guard(g_mutex_registry);
    for (Hive &h : g_hives) WriteOrDiscard(h, false);
}

LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE *lpData,
                           DWORD cbData)
{
    std::lock_guard<std::mutex> guard(g_mutex_registry);
    Target t;
    if (!Resolve(hKey, t)) return ERROR_INVALID_HANDLE;
    if (!(t.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (!lpData && cbData) return ERROR_NOACCESS;
    std::string name = Str(lpValueName);
    if (name.size() > 16383) return ERROR_INVALID_PARAMETER;
    std::string data(reinterpret_cast<const char *>(lpData ? lpData : (const BYTE *)""), cbData);
    bool predefined = IsPredefined(hKey);
    return Modify(t.hive, [t, name, data, dwType, predefined](Hive &h, bool &changed) -> LONG {
        Key *k = Walk(h.root.get(), t.path, t.path.size());
        if (!k && predefined) {
            k = h.root.get();
            for (const std::string &comp : t.path) {
                Key *next = k->Find(comp);
                k = next ? next : k->Add(comp);
            }
        }
        if (!k) return ERROR_KEY_DELETED;
        if (ValueRegistry *v = k->FindValue(name)) {
            if (v->type == dwType && v->data == data) return ERROR_SUCCESS; // nothing to write
            v->type = dwType;
            v->data = data;
            k->lines_ok = false;
        } else {
            k->AddValue({name, dwType, data});
        }
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                             LPDWORD lpcbData)
{
    std::lock_guard<std::mutex> guard(g_mutex_registry);
    Target t;
    if (!Resolve(hKey, t)) return ERROR_INVALID_HANDLE;
    if (!(t.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    Hive &h = g_hives[t.hive];
    Refresh(h);
    Key *k = KeyOf(h, t, IsPredefined(hKey));
    if (!k) return ERROR_KEY_DELETED;
    ValueRegistry *v = k->FindValue(Str(lpValueName));
    if (!v) return ERROR_FILE_NOT_FOUND;
    return CopyData(*v, lpType, lpData, lpcbData);
}

LONG WINAPI RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD cbData)
{
    if (dwType != REG_SZ || !lpData) return ERROR_INVALID_PARAMETER;
    HKEY sub = hKey;
    if (lpSubKey && *lpSubKey) {
        LONG r = RegCreateKeyExA(hKey, lpSubKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &sub, nullptr);
        if (r != ERROR_SUCCESS) return r;
    }
    LONG r = RegSetValueExA(sub, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(lpData), DWORD(strlen(lpData) + 1));
    if (sub != hKey) RegCloseKey(sub);
    return r;
}

LONG WINAPI RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData)
{
    HKEY sub = hKey;
    if (lpSubKey && *lpSubKey) {
        LONG r = RegOpenKeyExA(hKey, lpSubKey, 0, KEY_QUERY_VALUE, &sub);
        if (r != ERROR_SUCCESS) return r;
    }
    DWORD type = REG_NONE;
    DWORD size = lpcbData ? DWORD(*lpcbData) : 0;
    LONG r = RegQueryValueExA(sub, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(lpData), lpcbData ? &size : nullptr);
    if (sub != hKey) RegCloseKey(sub);
    if (r == ERROR_FILE_NOT_FOUND) {
        // A key without a default value reads as an empty text.
        if (lpcbData) {
            bool fits = *lpcbData >= 1;
            *lpcbData = 1;
            if (lpData && !fits) return ERROR_MORE_DATA;
            if (lpData) lpData[0] = 0;
        }
        return ERROR_SUCCESS;
    }
    if (lpcbData && (r == ERROR_SUCCESS || r == ERROR_MORE_DATA)) *lpcbData = LONG(size);
    if (r == ERROR_SUCCESS && type != REG_SZ) return ERROR_INVALID_DATA;
    return r;
}

LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName)
{
    std::lock_guard<std::mutex> guard(g_mutex_registry);
    Target t;
    if (!Resolve(hKey, t)) return ERROR_INVALID_HANDLE;
    if (!(t.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    std::string name = Str(lpValueName);
    return Modify(t.hive, [t, name, predefined = IsPredefined(hKey)](Hive &h, bool &changed) -> LONG {
        Key *k = Walk(h.root.get(), t.path, t.path.size());
        if (!k) return predefined ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
        for (size_t i = 0; i < k->values.size(); i++) {
            if (SameFolded(k->values[i].name, name)) {
                k->EraseValue(i);
                changed = true;
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey)
{
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(g_mutex_registry);
    Target t;
    if (!Resolve(hKey, t)) return ERROR_INVALID_HANDLE;
    std::vector<std::string> path = t.path;
    std::vector<std::string> sub = SplitPath(lpSubKey);
    path.insert(path.end(), sub.begin(), sub.end());
    if (path.empty() || (sub.empty() && IsPredefined(hKey))) return ERROR_ACCESS_DENIED;
    return Modify(t.hive, [path](Hive &h, bool &changed) -> LONG {
        Key *parent = Walk(h.root.get(), path, path.size() - 1);
        Key *k = parent ? parent->Find(path.back()) : nullptr;
        if (!k) return ERROR_FILE_NOT_FOUND;
        if (!k->subkeys.empty()) return ERROR_ACCESS_DENIED;
        parent->subkeys.erase(Folded(path.back()));
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                          LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime)
{
    if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(g_mutex_registry);
    Target t;
    if (!Resolve(hKey, t)) return ERROR_INVALID_HANDLE;
    if (!(t.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    Hive &h = g_hives[t.hive];
    Refresh(h);
    Key *k = KeyOf(h, t, IsPredefined(hKey));
    if (!k) return ERROR_KEY_DELETED;
    if (dwIndex >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    const std::string &name = std::next(k->subkeys.begin(), long(dwIndex))->second->name;
    if (name.size() + 1 > *lpcchName) return ERROR_MORE_DATA;
    memcpy(lpName, name.c_str(), name.size() + 1);
    *lpcchName = DWORD(name.size());
    if (lpClass && lpcchClass && *lpcchClass > 0) {
        lpClass[0] = 0;
        *lpcchClass = 0;
    }
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LONG WINAPI RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName)
{
    DWORD n = cchName;
    return RegEnumKeyExA(hKey, dwIndex, lpName, &n, nullptr, nullptr, nullptr, nullptr);
}

LONG WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                          LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (!lpValueName || !lpcchValueName) return ERROR_INVALID_PARAMETER;
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(g_mutex_registry);
    Target t;
    if (!Resolve(hKey, t)) return ERROR_INVALID_HANDLE;
    if (!(t.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    Hive &h = g_hives[t.hive];
    Refresh(h);
    Key *k = KeyOf(h, t, IsPredefined(hKey));
    if (!k) return ERROR_KEY_DELETED;
    if (dwIndex >= k->values.size()) return ERROR_NO_MORE_ITEMS;
    const ValueRegistry &v = k->values[dwIndex];
    if (v.name.size() + 1 > *lpcchValueName) {
        if (lpcbData && !lpData) *lpcbData = DWORD(v.data.size());
        return ERROR_MORE_DATA;
    }
    LONG r = CopyData(v, lpType, lpData, lpcbData);
    if (r != ERROR_SUCCESS) return r;
    memcpy(lpValueName, v.name.c_str(), v.name.size() + 1);
    *lpcchValueName = DWORD(v.name.size());
    return ERROR_SUCCESS;
}

LONG WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                             LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                             LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                             LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime)
{
    std::lock_guard<std::mutex> guard(g_mutex_registry);
    Target t;
    if (!Resolve(hKey, t)) return ERROR_INVALID_HANDLE;
    if (!(t.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    Hive &h = g_hives[t.hive];
    Refresh(h);
    Key *k = KeyOf(h, t, IsPredefined(hKey));
    if (!k) return ERROR_KEY_DELETED;
    size_t max_key = 0, max_name = 0, max_data = 0;
    for (const auto &entry : k->subkeys) max_key = std::max(max_key, entry.second->name.size());
    for (const ValueRegistry &v : k->values) {
        max_name = std::max(max_name, v.name.size());
        max_data = std::max(max_data, v.data.size());
    }
    if (lpClass && lpcchClass && *lpcchClass > 0) lpClass[0] = 0;
    if (lpcchClass) *lpcchClass = 0;
    if (lpcSubKeys) *lpcSubKeys = DWORD(k->subkeys.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = DWORD(max_key);
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = DWORD(k->values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = DWORD(max_name);
    if (lpcbMaxValueLen) *lpcbMaxValueLen = DWORD(max_data);
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

// =============================================================================================================
// Profile files.

namespace {

std::mutex g_profile_mutex;

std::string Trim(const std::string &s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) b++;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) e--;
    return s.substr(b, e - b);
}

// A profile file as its lines, so that a write keeps comments, order and line ends of the rest.
struct Profile {
    std::vector<std::string> lines; // without their line ends
    std::string eol = "\r\n";
    bool exists = false;

    static bool IsSection(const std::string &line, std::string *name)
    {
        std::string t = Trim(line);
        if (t.size() < 2 || t[0] != '[') return false;
        size_t close = t.find(']');
        if (close == std::string::npos) return false;
        if (name) *name = Trim(t.substr(1, close - 1));
        return true;
    }
    static bool IsKey(const std::string &line, std::string *key, std::string *value)
    {
        std::string t = Trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '[') return false;
        size_t eq = t.find('=');
        if (eq == std::string::npos) return false;
        if (key) *key = Trim(t.substr(0, eq));
        if (value) *value = Trim(t.substr(eq + 1));
        return true;
    }

    // [begin, end) of the lines of a section after its header; begin is npos when it is missing.
    std::pair<size_t, size_t> Section(const std::string &name) const
    {
        for (size_t i = 0; i < lines.size(); i++) {
            std::string s;
            if (IsSection(lines[i], &s) && SameFolded(s, name)) {
                size_t e = i + 1;
                while (e < lines.size() && !IsSection(lines[e], nullptr)) e++;
                return {i + 1, e};
            }
        }
        return {std::string::npos, 0};
    }

    size_t FindKey(std::pair<size_t, size_t> sec, const std::string &key) const
    {
        for (size_t i = sec.first; i < sec.second; i++) {
            std::string k;
            if (IsKey(lines[i], &k, nullptr) && SameFolded(k, key)) return i;
        }
        return std::string::npos;
    }
};

std::string ProfilePath(LPCSTR lpFileName)
{
    std::string name = lpFileName;
    if (name.find_first_of("\\/:") == std::string::npos) {
        char windows[MAX_PATH];
        GetWindowsDirectoryA(windows, MAX_PATH);
        name = std::string(windows) + "\\" + name;
    }
    return compat::LinuxPath(name);
}

Profile LoadProfile(const std::string &linux_path)
{
    NetejaReserves(linux_path);
    Profile p;
    std::string text;
    if (!ReadWholeFileRegistry(linux_path, text, nullptr)) return p;
    p.exists = true;
    if (text.find("\r\n") == std::string::npos && text.find('\n') != std::string::npos) p.eol = "\n";
    size_t i = 0;
    while (i < text.size()) {
        size_t e = text.find('\n', i);
        if (e == std::string::npos) e = text.size();
        std::string line = text.substr(i, e - i);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        p.lines.push_back(line);
        i = e + 1;
    }
    return p;
}

DWORD CopyList(const std::vector<std::string> &names, LPSTR out, DWORD size)
{
    if (size < 2) {
        if (size == 1) out[0] = 0;
        return 0;
    }
    DWORD used = 0;
    for (const std::string &n : names) {
        if (used + n.size() + 1 > size - 1) {
            // Cut: as much as fits, then the two nulls; the result is size - 2, as on Windows.
            size_t room = size - 1 - used;
            if (room > 0) {
                memcpy(out + used, n.data(), room - 1);
                out[used + room - 1] = 0;
            }
            out[size - 1] = 0;
            return size - 2;
        }
        memcpy(out + used, n.c_str(), n.size() + 1);
        used += DWORD(n.size() + 1);
    }
    out[used] = 0;
    return used;
}

bool HasLineBreak(LPCSTR s) { return s && strpbrk(s, "\r\n") != nullptr; }

} // namespace

DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                      LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName)
{
    if (!lpReturnedString || nSize == 0) return 0;
    if (!lpFileName) lpFileName = "win.ini";
    std::lock_guard<std::mutex> guard(g_profile_mutex);
    Profile p = LoadProfile(ProfilePath(lpFileName));
    if (!lpAppName || !lpKeyName) {
        std::vector<std::string> names;
        if (!lpAppName) {
            std::string s;
            for (const std::string &l : p.lines)
                if (Profile::IsSection(l, &s)) names.push_back(s);
        } else {
            auto sec = p.Section(lpAppName);
            std::string k;
            if (sec.first != std::string::npos)
                for (size_t i = sec.first; i < sec.second; i++)
                    if (Profile::IsKey(p.lines[i], &k, nullptr)) names.push_back(k);
        }
        return CopyList(names, lpReturnedString, nSize);
    }
    std::string value;
    bool found = false;
    auto sec = p.Section(lpAppName);
    if (sec.first != std::string::npos) {
        size_t i = p.FindKey(sec, lpKeyName);
        if (i != std::string::npos) {
            Profile::IsKey(p.lines[i], nullptr, &value);
            // A NUL ends the value as the caller sees it: the blanks before it go as those at a line's end
            // do, so that the value written back reads the same.
            if (value.find('\0') != std::string::npos) value = Trim(value.substr(0, value.find('\0')));
            if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
                value = value.substr(1, value.size() - 2);
            found = true;
        }
    }
    if (!found) {
        value = lpDefault ? lpDefault : "";
        while (!value.empty() && value.back() == ' ') value.pop_back();
    }
    size_t n = std::min<size_t>(value.size(), nSize - 1);
    memcpy(lpReturnedString, value.data(), n);
    lpReturnedString[n] = 0;
    SetLastError(found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return DWORD(n);
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName)
{
    if (!lpAppName) return lpKeyName || lpString ? FALSE : TRUE; // all null: nothing is cached, nothing to flush
    if (!lpFileName) lpFileName = "win.ini";
    // A line break, a "=" in a key or a "]" in a section would not read back as written and would
    // corrupt the file's structure.
    if (HasLineBreak(lpAppName) || HasLineBreak(lpKeyName) || HasLineBreak(lpString) || strchr(lpAppName, ']') ||
        (lpKeyName && (strchr(lpKeyName, '=') || !*lpKeyName))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(g_profile_mutex);
    std::string path = ProfilePath(lpFileName);
    PrefixLock lock(".profile.lock");
    Profile p = LoadProfile(path);
    auto sec = p.Section(lpAppName);
    bool changed = false;
    if (!lpKeyName) {
        if (sec.first != std::string::npos) {
            p.lines.erase(p.lines.begin() + long(sec.first - 1), p.lines.begin() + long(sec.second));
            changed = true;
        }
    } else if (!lpString) {
        if (sec.first != std::string::npos) {
            size_t i = p.FindKey(sec, lpKeyName);
            if (i != std::string::npos) {
                p.lines.erase(p.lines.begin() + long(i));
                changed = true;
            }
        }
    } else {
        std::string line = std::string(lpKeyName) + "=" + lpString;
        if (sec.first == std::string::npos) {
            if (!p.lines.empty() && !Trim(p.lines.back()).empty()) p.lines.push_back("");
            p.lines.push_back("[" + std::string(lpAppName) + "]");
            p.lines.push_back(line);
        } else {
            size_t i = p.FindKey(sec, lpKeyName);
            if (i != std::string::npos) {
                p.lines[i] = line;
            } else {
                size_t at = sec.second;
                while (at > sec.first && Trim(p.lines[at - 1]).empty()) at--;
                p.lines.insert(p.lines.begin() + long(at), line);
            }
        }
        changed = true;
    }
    if (!changed) return TRUE;
    std::string text;
    for (const std::string &l : p.lines) text += l + p.eol;
    // The system's shared profiles (the Windows folder's, as "win.ini") are put back like the hives.
    DWORD err = CarpetaDe(path) == CarpetaDe(ProfilePath("win.ini")) ? AsseguraReserva(path, off_t(text.size()))
                                                                      : ERROR_SUCCESS;
    if (err == ERROR_SUCCESS) err = ReplaceFile(path, text);
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return FALSE;
    }
    return TRUE;
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName)
{
    char buf[64];
    if (!lpAppName || !lpKeyName) return UINT(nDefault);
    DWORD n = GetPrivateProfileStringA(lpAppName, lpKeyName, "", buf, sizeof buf, lpFileName);
    if (n == 0) return UINT(nDefault);
    const char *s = buf;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+') s++;
    if (!isdigit((unsigned char)*s)) return 0;
    uint32_t v = 0;
    while (isdigit((unsigned char)*s)) v = v * 10 + uint32_t(*s++ - '0');
    return negative ? UINT(0u - v) : UINT(v);
}

DWORD WINAPI GetProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize)
{
    return GetPrivateProfileStringA(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, "win.ini");
}

BOOL WINAPI WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString)
{
    return WritePrivateProfileStringA(lpAppName, lpKeyName, lpString, "win.ini");
}

UINT WINAPI GetProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault)
{
    return GetPrivateProfileIntA(lpAppName, lpKeyName, nDefault, "win.ini");
}
