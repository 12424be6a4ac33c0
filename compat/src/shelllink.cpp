// COM as far as the shell links need it: initialisation, task memory, and the two classes the product
// creates, the shell link (".lnk", the documented binary form) and the internet shortcut (".url", an INI
// text).
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <windows.h>

#include "compat/octets.h"
#include "compat/paths.h"

namespace {

// ---------------------------------------------------------------------------------------------------------
// The binary form.

constexpr uint32_t kHeaderSize = 0x4C;
constexpr uint8_t kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Bits of the flags word at offset 20 of the header. They tell the parser which optional parts
// follow the header and in which encoding the texts are. The parts are stored in a fixed order, so
// a set bit whose part is missing shifts everything read after it.
enum LinkFlags : uint32_t {
    HasLinkTargetIDList = 0x1,
    HasLinkInfo = 0x2,
    HasName = 0x4,
    HasRelativePath = 0x8,
    HasWorkingDir = 0x10,
    HasArguments = 0x20,
    HasIconLocation = 0x40,
    IsUnicode = 0x80,
    ForceNoLinkInfo = 0x100,
};

// These two bits sit inside the link information block, not in the header. They say whether the
// target is recorded as a local path or as a network share with a suffix.
constexpr uint32_t kVolumeIDAndLocalBasePath = 0x1, kCommonNetworkRelativeLinkAndPathSuffix = 0x2;
constexpr uint32_t kDriveFixed = 3;

void Put16(std::string &out, uint16_t v)
{
    out += char(v & 0xFF);
    out += char(v >> 8);
}
void Put32(std::string &out, uint32_t v)
{
    // Lowest byte first, whatever the byte order of the machine: 0x4C goes out as 4C 00 00 00. The
    // mask keeps each shifted value within one byte before the cast.
    for (int i = 0; i < 4; i++) out += char((v >> (8 * i)) & 0xFF);
}
void Put64(std::string &out, uint64_t v)
{
    for (int i = 0; i < 8; i++) out += char((v >> (8 * i)) & 0xFF);
}

// Reads little-endian fields within bounds.
class Reader {
public:
    Reader(std::string_view bytes) : b_(bytes) {}
    // Subtracting after the first test avoids computing at + n, which could wrap for a huge n
    // taken from a file and then pass as small.
    bool Has(size_t at, size_t n) const { return at <= b_.size() && n <= b_.size() - at; }
    uint16_t U16(size_t at) const { return octets::U16(Octets(at)); }
    uint32_t U32(size_t at) const { return octets::U32(Octets(at)); }
    uint64_t U64(size_t at) const { return uint64_t(U32(at)) | (uint64_t(U32(at + 4)) << 32); }
    // A null-terminated text starting at at and ending before limit.
    bool Text(size_t at, size_t limit, std::string &out) const
    {
        // The terminator has to lie before limit, not merely somewhere in the buffer. Otherwise a
        // text without an end would run on into the block that follows it.
        if (at >= limit || limit > b_.size()) return false;
        size_t z = b_.find('\0', at);
        if (z == std::string_view::npos || z >= limit) return false;
        out.assign(b_.substr(at, z - at));
        return true;
    }
    // The UTF-16 counterpart of Text: it collects units until a zero one and converts the result
    // to code page 1252, the form in which the rest of this code keeps its texts. Reaching limit
    // before the zero unit is a failure, and out is then left as it was.
    bool Text16(size_t at, size_t limit, std::string &out) const
    {
        std::u16string w;
        for (size_t i = at;; i += 2) {
            if (i + 2 > limit || limit > b_.size()) return false;
            char16_t c = U16(i);
            if (!c) break;
            w += c;
        }
        out = compat::Cp1252FromUtf16(w.data(), w.size());
        return true;
    }
    std::string_view Bytes() const { return b_; }

private:
    const uint8_t *Octets(size_t at) const { return reinterpret_cast<const uint8_t *>(b_.data()) + at; }

    std::string_view b_;
};

// Yields the UTF-16 units in little-endian order without a terminator, because the texts after the
// header carry a count in front instead. FormatShellLink writes the count of 1252 characters, so
// it relies on each of them giving one unit here.
std::string Utf16Bytes(const std::string &text1252)
{
    std::u16string w = compat::Utf16From1252(text1252);
    std::string out;
    for (char16_t c : w) Put16(out, uint16_t(c));
    return out;
}

// Builds the block that ParseLinkInfo reads back. All offsets are worked out before anything is
// written and are relative to the start of the block, so the order of the Put32 calls and of the
// appended texts must match the sums. A change to one field's size means changing the sums too.
std::string LinkInfoBlock(const std::string &target)
{
    std::string info;
    if (target.size() > 2 && target[0] == '\\' && target[1] == '\\') {
        // \\server\share\rest: the share in the network link, the rest as the common suffix.
        size_t server_end = target.find('\\', 2);
        // For "\\srv\share\dir\a.exe", server_end is 5 and share_end is 11, so net is
        // "\\srv\share" and suffix is "dir\a.exe". With no second separator share_end stays npos,
        // and substr then takes the whole target as the network name.
        size_t share_end = server_end == std::string::npos ? std::string::npos : target.find('\\', server_end + 1);
        std::string net = target.substr(0, share_end);
        std::string suffix = share_end == std::string::npos ? "" : target.substr(share_end + 1);
        // Odd names (a share ending in "\", nothing after it) go whole into the network name, so that
        // the reader's joining gives them back exactly.
        if (suffix.empty() || net.back() == '\\') {
            net = target;
            suffix.clear();
        }
        // The network link has 0x14 bytes of fixed fields, then the name and its null. With the 11
        // characters of "\\srv\share" that is 32 bytes, so the suffix starts at 28 + 32 = 60, and
        // a suffix of 9 characters gives a total of 70.
        uint32_t cnrl_size = uint32_t(0x14 + net.size() + 1);
        uint32_t suffix_offset = 0x1C + cnrl_size;
        uint32_t total = uint32_t(suffix_offset + suffix.size() + 1);
        Put32(info, total);
        Put32(info, 0x1C);
        Put32(info, kCommonNetworkRelativeLinkAndPathSuffix);
        Put32(info, 0);    // VolumeIDOffset
        Put32(info, 0);    // LocalBasePathOffset
        Put32(info, 0x1C); // CommonNetworkRelativeLinkOffset
        Put32(info, suffix_offset);
        Put32(info, cnrl_size);
        Put32(info, 0);    // flags: no device name, no provider type
        Put32(info, 0x14); // NetNameOffset
        Put32(info, 0);    // DeviceNameOffset
        Put32(info, 0);    // NetworkProviderType
        info += net;
        info += '\0';
        info += suffix;
        info += '\0';
        return info;
    }
    // The fixed part of the volume record is 0x10 bytes, and the one extra byte is the null of the
    // label. For "C:\a.exe" the path then starts at 28 + 17 = 45, the suffix at 45 + 8 + 1 = 54,
    // and the block is 55 bytes long.
    const uint32_t volume_size = 0x10 + 1; // an empty label
    uint32_t base_offset = 0x1C + volume_size;
    uint32_t suffix_offset = uint32_t(base_offset + target.size() + 1);
    uint32_t total = suffix_offset + 1;
    Put32(info, total);
    Put32(info, 0x1C);
    Put32(info, kVolumeIDAndLocalBasePath);
    Put32(info, 0x1C); // VolumeIDOffset
    Put32(info, base_offset);
    Put32(info, 0); // CommonNetworkRelativeLinkOffset
    Put32(info, suffix_offset);
    Put32(info, volume_size);
    Put32(info, kDriveFixed);
    Put32(info, 0);    // DriveSerialNumber
    Put32(info, 0x10); // VolumeLabelOffset
    info += '\0';      // label
    info += target;
    info += '\0';
    // The whole path is already in the base, so the suffix is empty, but its null must still be
    // there: the reader looks for a text at suffix_offset and refuses the block if it finds none.
    info += '\0'; // CommonPathSuffix
    return info;
}

// Reads the block at at, puts the joined path into target and sets next to the first byte after
// the block. On failure it returns false with next and target unchanged, and with a reason in
// error if the caller gave one. With neither location bit set it succeeds and leaves target alone,
// since the block may say nothing about the path.
bool ParseLinkInfo(const Reader &r, size_t at, size_t &next, std::string &target, std::string *error)
{
    auto fail = [&](const char *why) {
        if (error) *error = why;
        return false;
    };
    if (!r.Has(at, 0x1C)) return fail("link information cut short");
    uint32_t size = r.U32(at), header = r.U32(at + 4), flags = r.U32(at + 8);
    // From here on any offset below size is known to be inside the buffer. The header may be
    // longer than 0x1C, and a length of 0x24 or more announces two further offsets, to UTF-16
    // forms of the base path and of the suffix.
    if (size < 0x1C || !r.Has(at, size) || header < 0x1C || header > size) return fail("bad link information size");
    size_t end = at + size;
    // Offsets and sizes in 64 bits: their sums must not wrap.
    uint64_t volume_off = r.U32(at + 12), base_off = r.U32(at + 16), cnrl_off = r.U32(at + 20),
             suffix_off = r.U32(at + 24);
    std::string base, suffix;
    if (flags & kVolumeIDAndLocalBasePath) {
        // Requiring 16 bytes before the read below makes sure that the size field itself is in
        // range. Offsets below header would point into the fixed fields and are refused.
        if (volume_off < header || volume_off + 16 > size) return fail("bad volume information");
        uint64_t volume_size = r.U32(at + volume_off);
        if (volume_size < 0x10 || volume_off + volume_size > size) return fail("bad volume information");
        // The UTF-16 path is preferred when the longer header has a nonzero offset for it. The
        // test of header has to come first, because in a short header the bytes at 0x1C already
        // belong to the data.
        bool unicode_base = header >= 0x24 && r.U32(at + 0x1C) != 0;
        if (unicode_base) {
            uint64_t off = r.U32(at + 0x1C);
            if (off < header || off >= size || !r.Text16(at + off, end, base)) return fail("bad local base path");
        } else if (base_off < header || base_off >= size || !r.Text(at + base_off, end, base)) {
            return fail("bad local base path");
        }
    }
    if (flags & kCommonNetworkRelativeLinkAndPathSuffix) {
        if (cnrl_off < header || cnrl_off + 0x14 > size) return fail("bad network link");
        size_t c = at + cnrl_off;
        uint64_t csize = r.U32(c), net_off = r.U32(c + 8);
        if (csize < 0x14 || cnrl_off + csize > size || net_off < 0x14 || net_off >= csize)
            return fail("bad network link");
        // A name starting right after the 0x14 fixed bytes leaves no room for the optional
        // offsets. Only when it starts later, and the record has at least 0x1C bytes, is the field
        // at 0x14 read as the offset of a UTF-16 name. Offsets here count from the start of the
        // network link, not of the whole block.
        bool unicode_net = net_off > 0x14 && csize >= 0x1C && r.U32(c + 0x14) != 0;
        if (unicode_net) {
            uint64_t off = r.U32(c + 0x14);
            if (off < 0x14 || off >= csize || !r.Text16(c + off, c + csize, base)) return fail("bad network name");
        } else if (!r.Text(c + net_off, c + csize, base)) {
            return fail("bad network name");
        }
    }
    if (flags & (kVolumeIDAndLocalBasePath | kCommonNetworkRelativeLinkAndPathSuffix)) {
        bool unicode_suffix = header >= 0x24 && r.U32(at + 0x20) != 0;
        if (unicode_suffix) {
            uint64_t off = r.U32(at + 0x20);
            if (off < header || off >= size || !r.Text16(at + off, end, suffix)) return fail("bad path suffix");
        } else if (suffix_off < header || suffix_off >= size || !r.Text(at + suffix_off, end, suffix)) {
            return fail("bad path suffix");
        }
        // A share name is stored without its trailing separator, so "\\srv\share" and "dir\a.exe"
        // need a "\" between them. A local base path is joined to its suffix exactly as stored.
        bool network = !(flags & kVolumeIDAndLocalBasePath);
        target = base;
        if (!suffix.empty()) {
            if (network && !target.empty() && target.back() != '\\') target += '\\';
            target += suffix;
        }
    }
    // The position moves by the size the block declares, not by what was read from it, so fields
    // unknown to this code are stepped over.
    next = end;
    return true;
}

// Windows-form path helpers for the relative path of a link.
std::vector<std::string> Components(const std::string &path)
{
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find_first_of("\\/", i);
        if (j == std::string::npos) j = path.size();
        if (j > i) parts.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

// The target relative to the link's folder ("..\x\y.exe"), or empty when they are on different drives.
std::string RelativeTo(const std::string &link_file, const std::string &target)
{
    if (link_file.size() < 3 || target.size() < 3 || link_file[1] != ':' || target[1] != ':' ||
        toupper((unsigned char)link_file[0]) != toupper((unsigned char)target[0]))
        return "";
    std::vector<std::string> from = Components(link_file.substr(2)), to = Components(target.substr(2));
    if (from.empty() || to.empty()) return "";
    from.pop_back(); // the link's own name
    size_t common = 0;
    // Stopping at to.size() - 1 keeps the target's last name out of the common part, so the result
    // always ends with it. The subtraction is sound only because an empty list was turned away
    // above. Names are compared without regard to case, as Windows does for paths.
    while (common < from.size() && common < to.size() - 1 && lstrcmpiA(from[common].c_str(), to[common].c_str()) == 0)
        common++;
    std::string rel;
    if (common == from.size()) rel = ".";
    for (size_t i = common; i < from.size(); i++) rel += rel.empty() ? ".." : "\\..";
    for (size_t i = common; i < to.size(); i++) rel += "\\" + to[i];
    return rel;
}

// Decides whether SetPath leaves a path as it is. Anything with a colon in second place counts,
// and so does a leading slash of either kind, which covers network names.
bool IsAbsoluteShelllink(const std::string &p)
{
    return (p.size() >= 2 && p[1] == ':') || (!p.empty() && (p[0] == '\\' || p[0] == '/'));
}

// FILETIME (100 ns since 1601) of a Linux time.
uint64_t FileTimeOf(const struct timespec &ts)
{
    // 11644473600 is the number of seconds from 1601 to 1970. One second and 500 ns after the
    // Linux epoch gives 116444736010000005. A time before 1970 also comes out right, because the
    // unsigned addition wraps back into range.
    return (uint64_t(ts.tv_sec) + 11644473600ULL) * 10000000ULL + uint64_t(ts.tv_nsec / 100);
}

// A null name becomes an empty path, which the Load methods then turn down with E_INVALIDARG, so
// they need no test of their own for null.
std::string PathFromWide(LPCOLESTR name)
{
    if (!name) return "";
    size_t n = 0;
    while (name[n]) n++;
    return compat::Cp1252FromUtf16(reinterpret_cast<const char16_t *>(name), n);
}

// Returns a null-terminated copy in task memory, which the caller must release with CoTaskMemFree.
// The result is null when the allocation fails. The copy relies on OLECHAR being 16 bits wide,
// like the units of the string.
LPOLESTR WideCopy(const std::string &text)
{
    std::u16string w = compat::Utf16From1252(text);
    auto *out = static_cast<LPOLESTR>(CoTaskMemAlloc((w.size() + 1) * sizeof(OLECHAR)));
    if (out) memcpy(out, w.c_str(), (w.size() + 1) * sizeof(OLECHAR));
    return out;
}

// cch counts the terminator, so at most cch - 1 characters are copied: "abcdef" into a buffer of 4
// gives "abc". A text that had to be cut still returns S_OK, and the output is always terminated.
HRESULT CopyText(const std::string &text, LPSTR out, int cch)
{
    if (!out || cch <= 0) return E_INVALIDARG;
    size_t n = std::min(text.size(), size_t(cch - 1));
    memcpy(out, text.data(), n);
    out[n] = 0;
    return S_OK;
}

// Maps errno to the storage codes that callers of IPersistFile expect. ReadWholeFileShelllink
// handles ENOENT itself, since for reading it means a missing file, while here it means a missing
// folder.
HRESULT StorageError(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR: return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS: return STG_E_ACCESSDENIED;
    default: return STG_E_WRITEFAULT;
    }
}

// Writes a whole file through a temporary one renamed over it, so that a failed save keeps the old link.
HRESULT WriteWholeFile(const std::string &windows_path, const std::string &bytes)
{
    std::string linux = compat::LinuxPath(windows_path);
    // The temporary file sits in the same folder as the link, because rename works only within one
    // file system. mkstemp replaces the X characters in place, which is why the name is copied
    // into a writable, null-terminated vector.
    std::string pattern = linux + ".XXXXXX";
    std::vector<char> tmpl(pattern.begin(), pattern.end());
    tmpl.push_back(0);
    int fd = mkstemp(tmpl.data());
    if (fd < 0) return StorageError(errno);
    // mkstemp creates the file readable by its owner alone. Without this the finished link would
    // keep that mode after the rename, and other users could not read it.
    fchmod(fd, 0644);
    size_t done = 0;
    int err = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        done += size_t(n);
    }
    // close can report a write error that was delayed until then, so its result counts as well.
    // The first error is the one kept, and it is held in err because later calls may overwrite
    // errno.
    if (close(fd) != 0 && !err) err = errno;
    if (!err && rename(tmpl.data(), linux.c_str()) != 0) err = errno;
    if (err) {
        unlink(tmpl.data());
        return StorageError(err);
    }
    return S_OK;
}

HRESULT ReadWholeFileShelllink(const std::string &windows_path, std::string &bytes)
{
    std::string linux = compat::LinuxPath(windows_path);
    int fd = open(linux.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? STG_E_FILENOTFOUND : StorageError(errno);
    bytes.clear();
    char buf[16384];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buf, size_t(n));
        // The size is tested after each chunk, so memory use stays within 16 MiB plus one buffer
        // even when the name leads to something endless.
        if (bytes.size() > (16u << 20)) break; // no link is that large
    }
    close(fd);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------------
// COM objects.

thread_local int t_com_count = 0;
thread_local DWORD t_com_mode = 0;

// Supplies the reference counting for the interfaces a class lists. An object starts with one
// reference, held by whoever created it, and deletes itself when the last one is released, so it
// must be made with new. The virtual destructor makes delete this run the destructor of the
// derived class.
template <class... Interfaces> class ComObject : public Interfaces... {
public:
    virtual ~ComObject() = default;
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG n = ULONG(--refs_);
        if (n == 0) delete this;
        return n;
    }

private:
    std::atomic<long> refs_{1};
};

class ShellLink final : public ComObject<IShellLinkA, IPersistFile> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override
    {
        if (!ppv) return E_POINTER;
        // Each interface is a separate base with its own address, so the casts are needed to give
        // the caller the right one. IUnknown has to yield the same pointer on every request, since
        // COM clients compare it to tell whether two interfaces belong to one object.
        if (riid == IID_IUnknown || riid == IID_IShellLinkA) *ppv = static_cast<IShellLinkA *>(this);
        else if (riid == IID_IPersist || riid == IID_IPersistFile) *ppv = static_cast<IPersistFile *>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    // IShellLinkA
    HRESULT STDMETHODCALLTYPE GetPath(LPSTR pszFile, int cch, WIN32_FIND_DATAA *pfd, DWORD) override
    {
        if (pfd) {
            // What the link recorded of its target when it was saved.
            memset(pfd, 0, sizeof *pfd);
            pfd->dwFileAttributes = data_.file_attributes;
            // The 64-bit time is split into its low and high halves; the cast to DWORD drops the
            // upper bits for the first.
            pfd->ftCreationTime = {DWORD(data_.creation_time), DWORD(data_.creation_time >> 32)};
            pfd->ftLastAccessTime = {DWORD(data_.access_time), DWORD(data_.access_time >> 32)};
            pfd->ftLastWriteTime = {DWORD(data_.write_time), DWORD(data_.write_time >> 32)};
            pfd->nFileSizeLow = data_.file_size;
            size_t slash = data_.target.find_last_of('\\');
            std::string name = slash == std::string::npos ? data_.target : data_.target.substr(slash + 1);
            CopyText(name, pfd->cFileName, MAX_PATH);
        }
        HRESULT r = CopyText(data_.target, pszFile, cch);
        return r == S_OK && data_.target.empty() ? S_FALSE : r;
    }
    HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE *ppidl) override
    {
        if (!ppidl) return E_POINTER;
        *ppidl = data_.target.empty() ? nullptr : ILCreateFromPathA(data_.target.c_str());
        return *ppidl ? S_OK : S_FALSE;
    }
    // Only the path behind the item list is kept, and it goes through SetPath, so the same checks
    // and the dirty mark apply. A list that has no file system path is refused.
    HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE pidl) override
    {
        char path[MAX_PATH];
        if (!SHGetPathFromIDListA(pidl, path)) return E_INVALIDARG;
        return SetPath(path);
    }
    HRESULT STDMETHODCALLTYPE GetDescription(LPSTR s, int cch) override { return CopyText(data_.description, s, cch); }
    HRESULT STDMETHODCALLTYPE SetDescription(LPCSTR s) override { return Set(data_.description, s); }
    HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPSTR s, int cch) override { return CopyText(data_.working_dir, s, cch); }
    HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCSTR s) override { return Set(data_.working_dir, s); }
    HRESULT STDMETHODCALLTYPE GetArguments(LPSTR s, int cch) override { return CopyText(data_.arguments, s, cch); }
    HRESULT STDMETHODCALLTYPE SetArguments(LPCSTR s) override { return Set(data_.arguments, s); }
    HRESULT STDMETHODCALLTYPE GetHotkey(WORD *w) override
    {
        if (!w) return E_POINTER;
        *w = data_.hotkey;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetHotkey(WORD w) override
    {
        data_.hotkey = w;
        dirty_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetShowCmd(int *p) override
    {
        if (!p) return E_POINTER;
        *p = int(data_.show_command);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetShowCmd(int cmd) override
    {
        data_.show_command = uint32_t(cmd);
        dirty_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIconLocation(LPSTR s, int cch, int *index) override
    {
        if (!index) return E_POINTER;
        *index = data_.icon_index;
        return CopyText(data_.icon_location, s, cch);
    }
    HRESULT STDMETHODCALLTYPE SetIconLocation(LPCSTR s, int index) override
    {
        // The index changes only when the text was accepted, so the pair always belongs together.
        HRESULT r = Set(data_.icon_location, s);
        if (r == S_OK) data_.icon_index = index;
        return r;
    }
    // The hint is kept apart from data_: Save writes it in place of the computed relative path for
    // as long as it is set, and Load clears it.
    HRESULT STDMETHODCALLTYPE SetRelativePath(LPCSTR s, DWORD) override { return Set(relative_hint_, s); }
    HRESULT STDMETHODCALLTYPE Resolve(HWND, DWORD) override
    {
        struct stat st;
        if (data_.target.empty()) return S_FALSE;
        return stat(compat::LinuxPath(data_.target).c_str(), &st) == 0 ? S_OK : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    HRESULT STDMETHODCALLTYPE SetPath(LPCSTR s) override
    {
        if (!s) return E_INVALIDARG;
        std::string path = s;
        // Windows keeps a full path: a relative one is taken from the current folder.
        if (!path.empty() && !IsAbsoluteShelllink(path)) {
            char cwd[MAX_PATH];
            if (GetCurrentDirectoryA(MAX_PATH, cwd) > 0) {
                std::string base = cwd;
                // A drive's root already ends in a backslash and must not get a second one. With
                // the current folder "C:\work", "tools\a.exe" is stored as "C:\work\tools\a.exe".
                // An empty path skips this step and clears the target.
                if (!base.empty() && base.back() != '\\') base += '\\';
                path = base + path;
            }
        }
        return Set(data_.target, path.c_str());
    }

    // IPersistFile
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID *id) override
    {
        if (!id) return E_POINTER;
        *id = CLSID_ShellLink;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR name, DWORD mode) override
    {
        std::string path = PathFromWide(name);
        if (path.empty()) return E_INVALIDARG;
        std::string bytes;
        if (HRESULT r = ReadWholeFileShelllink(path, bytes); r != S_OK) return r;
        // Parsing goes into a local first, so a damaged file leaves the object with its earlier
        // contents, file name and dirty state.
        compat::ShellLinkData d;
        if (!compat::ParseShellLink(bytes, d, nullptr)) return STG_E_INVALIDHEADER;
        data_ = d;
        relative_hint_.clear();
        file_ = path;
        dirty_ = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Save(LPCOLESTR name, BOOL remember) override
    {
        std::string path = name ? PathFromWide(name) : file_;
        if (path.empty()) return E_INVALIDARG;
        // The recorded values go into a copy, so saving does not change what the getters of this
        // object report. If the target cannot be found, the copy keeps the attributes, times and
        // size from the last load.
        compat::ShellLinkData d = data_;
        d.relative_path = relative_hint_.empty() ? RelativeTo(path, d.target) : relative_hint_;
        // The header repeats the target's attributes, times and size, as the shell records them.
        struct stat st;
        if (!d.target.empty() && stat(compat::LinuxPath(d.target).c_str(), &st) == 0) {
            d.file_attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
            d.creation_time = FileTimeOf(st.st_ctim);
            d.access_time = FileTimeOf(st.st_atim);
            d.write_time = FileTimeOf(st.st_mtim);
            d.file_size = uint32_t(st.st_size);
        }
        HRESULT r = WriteWholeFile(path, compat::FormatShellLink(d));
        if (r != S_OK) return r;
        // With a name and remember false this is only an export: the object stays attached to its
        // earlier file and remains dirty. A null name means saving to the current file, which
        // always counts as remembered.
        if (remember || !name) {
            file_ = path;
            dirty_ = false;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR *out) override
    {
        if (!out) return E_POINTER;
        *out = WideCopy(file_);
        if (!*out) return E_OUTOFMEMORY;
        return file_.empty() ? S_FALSE : S_OK;
    }

private:
    // Common path of the text setters. An empty string is valid and removes the text from the next
    // save, whereas a null pointer is refused and leaves both the field and the dirty mark alone.
    HRESULT Set(std::string &field, LPCSTR s)
    {
        if (!s) return E_INVALIDARG;
        if (strlen(s) > 0xFFFF) return E_INVALIDARG; // the file counts characters in 16 bits
        field = s;
        dirty_ = true;
        return S_OK;
    }

    compat::ShellLinkData data_;
    std::string relative_hint_;
    std::string file_;
    bool dirty_ = false;
};

bool HasControl(const std::string &s)
{
    // The loop variable is unsigned so that characters above 0x7F, such as accented letters in
    // code page 1252, do not turn negative and count as control characters.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

class InternetShortcut final : public ComObject<IUniformResourceLocatorA, IShellLinkA, IPersistFile> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IUniformResourceLocatorA)
            *ppv = static_cast<IUniformResourceLocatorA *>(this);
        else if (riid == IID_IShellLinkA) *ppv = static_cast<IShellLinkA *>(this);
        else if (riid == IID_IPersist || riid == IID_IPersistFile) *ppv = static_cast<IPersistFile *>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    // IUniformResourceLocatorA
    HRESULT STDMETHODCALLTYPE SetURL(LPCSTR url, DWORD flags) override
    {
        if (!url) {
            url_.clear();
            dirty_ = true;
            return S_OK;
        }
        std::string u = url;
        // A line break would end the value in the file and start lines of its own.
        if (HasControl(u)) return URL_E_INVALID_SYNTAX;
        size_t colon = u.find(':');
        // The scheme must have at least two characters, so the drive letter in "C:\x" is not taken
        // for one. The loop then allows only letters, digits and "+-." up to the colon. An address
        // without a scheme is accepted only if the flags permit adding one, and the "ftp." guess
        // comes before the general default.
        bool scheme = colon != std::string::npos && colon >= 2 && isalpha((unsigned char)u[0]);
        for (size_t i = 1; scheme && i < colon; i++)
            if (!isalnum((unsigned char)u[i]) && !strchr("+-.", u[i])) scheme = false;
        if (!scheme) {
            if ((flags & IURL_SETURL_FL_GUESS_PROTOCOL) && strncasecmp(u.c_str(), "ftp.", 4) == 0) u = "ftp://" + u;
            else if (flags & (IURL_SETURL_FL_GUESS_PROTOCOL | IURL_SETURL_FL_USE_DEFAULT_PROTOCOL)) u = "http://" + u;
            else return URL_E_INVALID_SYNTAX;
        }
        url_ = u;
        dirty_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetURL(LPSTR *out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (url_.empty()) return S_FALSE;
        *out = static_cast<LPSTR>(CoTaskMemAlloc(url_.size() + 1));
        if (!*out) return E_OUTOFMEMORY;
        memcpy(*out, url_.c_str(), url_.size() + 1);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InvokeCommand(PURLINVOKECOMMANDINFOA info) override
    {
        if (!info || url_.empty()) return E_INVALIDARG;
        HINSTANCE r = ShellExecuteA(info->hwndParent, info->pcszVerb, url_.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        // ShellExecute returns a number in the guise of a handle; values above 32 mean success.
        return reinterpret_cast<intptr_t>(r) > 32 ? S_OK : E_FAIL;
    }

    // IShellLinkA: the address stands for the path; what an internet shortcut does not keep is refused.
    HRESULT STDMETHODCALLTYPE GetPath(LPSTR s, int cch, WIN32_FIND_DATAA *, DWORD) override { return CopyText(url_, s, cch); }
    HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDescription(LPSTR, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDescription(LPCSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPSTR s, int cch) override { return CopyText(working_dir_, s, cch); }
    HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCSTR s) override
    {
        // The same rule as for the address: a control character such as a line break would damage
        // the INI text when the value is saved.
        if (!s || HasControl(s)) return E_INVALIDARG;
        working_dir_ = s;
        dirty_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetArguments(LPSTR, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetArguments(LPCSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHotkey(WORD *w) override
    {
        if (!w) return E_POINTER;
        *w = hotkey_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetHotkey(WORD w) override
    {
        hotkey_ = w;
        dirty_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetShowCmd(int *p) override
    {
        if (!p) return E_POINTER;
        *p = show_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetShowCmd(int cmd) override
    {
        show_ = cmd;
        dirty_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIconLocation(LPSTR s, int cch, int *index) override
    {
        if (!index) return E_POINTER;
        *index = icon_index_;
        return CopyText(icon_file_, s, cch);
    }
    HRESULT STDMETHODCALLTYPE SetIconLocation(LPCSTR s, int index) override
    {
        if (!s || HasControl(s)) return E_INVALIDARG;
        icon_file_ = s;
        icon_index_ = index;
        dirty_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetRelativePath(LPCSTR, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Resolve(HWND, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetPath(LPCSTR) override { return E_NOTIMPL; }

    // IPersistFile: the [InternetShortcut] section of an INI text; other sections of the file are kept.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID *id) override
    {
        if (!id) return E_POINTER;
        *id = CLSID_InternetShortcut;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR name, DWORD) override
    {
        std::string path = PathFromWide(name);
        if (path.empty()) return E_INVALIDARG;
        struct stat st;
        // The profile functions answer with their defaults for a missing file, so without this
        // test a wrong name would load as an empty shortcut. The defaults used below match the
        // values for which Save leaves a key out.
        if (stat(compat::LinuxPath(path).c_str(), &st) != 0) return STG_E_FILENOTFOUND;
        const char *sec = "InternetShortcut";
        char buf[4096];
        GetPrivateProfileStringA(sec, "URL", "", buf, sizeof buf, path.c_str());
        // All three texts share buf, so each must be copied out before the next call overwrites
        // it.
        url_ = buf;
        GetPrivateProfileStringA(sec, "WorkingDirectory", "", buf, sizeof buf, path.c_str());
        working_dir_ = buf;
        GetPrivateProfileStringA(sec, "IconFile", "", buf, sizeof buf, path.c_str());
        icon_file_ = buf;
        icon_index_ = int(GetPrivateProfileIntA(sec, "IconIndex", 0, path.c_str()));
        show_ = int(GetPrivateProfileIntA(sec, "ShowCommand", SW_SHOWNORMAL, path.c_str()));
        hotkey_ = WORD(GetPrivateProfileIntA(sec, "HotKey", 0, path.c_str()));
        file_ = path;
        dirty_ = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Save(LPCOLESTR name, BOOL remember) override
    {
        std::string path = name ? PathFromWide(name) : file_;
        if (path.empty()) return E_INVALIDARG;
        std::string linux = compat::LinuxPath(path);
        struct stat st;
        // For a name without a slash, find_last_of returns npos, and adding 1 wraps it to 0. The
        // folder is then empty and the check is skipped, which leaves the current folder to be
        // used.
        std::string folder = linux.substr(0, linux.find_last_of('/') + 1);
        if (!folder.empty() && stat(folder.c_str(), &st) != 0) return STG_E_PATHNOTFOUND;
        const char *sec = "InternetShortcut";
        char number[16];
        // A null value tells WritePrivateProfileString to delete the key. That way a setting that
        // was cleared also vanishes from a file that already held it, instead of surviving from
        // the earlier save.
        auto put = [&](const char *key, const std::string &value, bool keep) {
            return WritePrivateProfileStringA(sec, key, keep ? value.c_str() : nullptr, path.c_str()) != FALSE;
        };
        bool ok = put("URL", url_, true) && put("WorkingDirectory", working_dir_, !working_dir_.empty());
        // Windows writes the show command only when it is not the normal one.
        snprintf(number, sizeof number, "%d", show_);
        ok = ok && put("ShowCommand", number, show_ != SW_SHOWNORMAL);
        snprintf(number, sizeof number, "%d", icon_index_);
        // The icon index has no meaning without a file, so both keys depend on icon_file_ and are
        // written or removed together.
        ok = ok && put("IconIndex", number, !icon_file_.empty()) && put("IconFile", icon_file_, !icon_file_.empty());
        snprintf(number, sizeof number, "%u", unsigned(hotkey_));
        ok = ok && put("HotKey", number, hotkey_ != 0);
        // Once a write fails, the && chains skip the remaining ones, so the last error still
        // belongs to the write that failed.
        if (!ok) return GetLastError() == ERROR_ACCESS_DENIED ? STG_E_ACCESSDENIED : STG_E_WRITEFAULT;
        if (remember || !name) {
            file_ = path;
            dirty_ = false;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR *out) override
    {
        if (!out) return E_POINTER;
        *out = WideCopy(file_);
        if (!*out) return E_OUTOFMEMORY;
        return file_.empty() ? S_FALSE : S_OK;
    }

private:
    std::string url_, working_dir_, icon_file_, file_;
    int icon_index_ = 0;
    int show_ = SW_SHOWNORMAL;
    WORD hotkey_ = 0;
    bool dirty_ = false;
};

} // namespace

// =============================================================================================================

namespace compat {

// Writes the header, the link information if there is a target, the counted texts and the closing
// block, in the order in which ParseShellLink reads them. The flags are worked out from the fields
// that are filled; link.flags is not consulted, so flags and contents cannot disagree.
std::string FormatShellLink(const ShellLinkData &link)
{
    uint32_t flags = IsUnicode;
    if (!link.target.empty()) flags |= HasLinkInfo;
    if (!link.description.empty()) flags |= HasName;
    if (!link.relative_path.empty()) flags |= HasRelativePath;
    if (!link.working_dir.empty()) flags |= HasWorkingDir;
    if (!link.arguments.empty()) flags |= HasArguments;
    if (!link.icon_location.empty()) flags |= HasIconLocation;
    uint32_t show = link.show_command == SW_SHOWMAXIMIZED || link.show_command == SW_SHOWMINNOACTIVE
                        ? link.show_command
                        : uint32_t(SW_SHOWNORMAL);
    std::string out;
    Put32(out, kHeaderSize);
    out.append(reinterpret_cast<const char *>(kLinkClsid), sizeof kLinkClsid);
    Put32(out, flags);
    Put32(out, link.file_attributes);
    Put64(out, link.creation_time);
    Put64(out, link.access_time);
    Put64(out, link.write_time);
    Put32(out, link.file_size);
    Put32(out, uint32_t(link.icon_index));
    Put32(out, show);
    Put16(out, link.hotkey);
    // Ten reserved bytes complete the header: 66 bytes have been written up to the hot key, and 66
    // + 10 gives the 0x4C announced in the first field.
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    if (flags & HasLinkInfo) out += LinkInfoBlock(link.target);
    // This order is fixed by the format and must match the arrays in ParseShellLink. Skipping
    // empty texts agrees with the flags above, which are set only for filled ones.
    for (const std::string *s : {&link.description, &link.relative_path, &link.working_dir, &link.arguments,
                                 &link.icon_location}) {
        if (s->empty()) continue;
        // The count field has 16 bits. A longer text is cut so that the count and the characters
        // written after it still agree; otherwise the parts behind it would be read from the wrong
        // place.
        size_t n = std::min<size_t>(s->size(), 0xFFFF);
        Put16(out, uint16_t(n));
        out += Utf16Bytes(s->substr(0, n));
    }
    Put32(out, 0); // terminal block
    return out;
}

// Reads a link into a local structure and copies it to link only at the end, so on failure the
// caller's data is untouched. The position at walks through the optional parts in file order, and
// each one is checked with Has before it is read. error may be null.
bool ParseShellLink(std::string_view bytes, ShellLinkData &link, std::string *error)
{
    auto fail = [&](const char *why) {
        if (error) *error = why;
        return false;
    };
    Reader r(bytes);
    if (!r.Has(0, kHeaderSize)) return fail("shorter than a link header");
    if (r.U32(0) != kHeaderSize) return fail("not a link: header size");
    if (memcmp(bytes.data() + 4, kLinkClsid, sizeof kLinkClsid) != 0) return fail("not a link: class");
    ShellLinkData d;
    d.flags = r.U32(20);
    d.file_attributes = r.U32(24);
    d.creation_time = r.U64(28);
    d.access_time = r.U64(36);
    d.write_time = r.U64(44);
    d.file_size = r.U32(52);
    d.icon_index = int32_t(r.U32(56));
    // Any show command but these two is read as the normal one, as Windows reads it and as it is written.
    d.show_command = r.U32(60);
    if (d.show_command != SW_SHOWMAXIMIZED && d.show_command != SW_SHOWMINNOACTIVE) d.show_command = SW_SHOWNORMAL;
    d.hotkey = r.U16(64);
    size_t at = kHeaderSize;
    // The item list is stepped over, not interpreted; the target comes from the link information
    // alone. Its 2-byte size does not count itself, hence 2 + n.
    if (d.flags & HasLinkTargetIDList) {
        if (!r.Has(at, 2)) return fail("item list cut short");
        size_t n = r.U16(at);
        if (!r.Has(at + 2, n)) return fail("item list cut short");
        at += 2 + n;
    }
    if (d.flags & HasLinkInfo) {
        std::string target;
        size_t next = at;
        if (!ParseLinkInfo(r, at, next, target, error)) return false;
        // With ForceNoLinkInfo the block is still present and still checked, but its path is
        // ignored. The position must move past it either way.
        if (!(d.flags & ForceNoLinkInfo)) d.target = target;
        at = next;
    }
    // The two arrays run in parallel and in file order: entry i of bits tells whether the text for
    // entry i of fields is present.
    std::string *fields[] = {&d.description, &d.relative_path, &d.working_dir, &d.arguments, &d.icon_location};
    const uint32_t bits[] = {HasName, HasRelativePath, HasWorkingDir, HasArguments, HasIconLocation};
    for (int i = 0; i < 5; i++) {
        if (!(d.flags & bits[i])) continue;
        if (!r.Has(at, 2)) return fail("text cut short");
        size_t n = r.U16(at);
        at += 2;
        // The stored count is in characters, so a Unicode text takes twice as many bytes: a count
        // of 5 moves the position by 10. The older form holds one byte per character and is taken
        // over unchanged.
        if (d.flags & IsUnicode) {
            if (!r.Has(at, n * 2)) return fail("text cut short");
            std::u16string w;
            for (size_t k = 0; k < n; k++) w += char16_t(r.U16(at + 2 * k));
            *fields[i] = Cp1252FromUtf16(w.data(), w.size());
            at += n * 2;
        } else {
            if (!r.Has(at, n)) return fail("text cut short");
            fields[i]->assign(bytes.substr(at, n));
            at += n;
        }
    }
    link = d;
    return true;
}

} // namespace compat

// -------------------------------------------------------------------------------------------------------------

HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit)
{
    if (t_com_count > 0 && t_com_mode != dwCoInit) return RPC_E_CHANGED_MODE;
    t_com_mode = dwCoInit;
    return t_com_count++ == 0 ? S_OK : S_FALSE;
}

HRESULT WINAPI CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void WINAPI CoUninitialize(void)
{
    // The test keeps a surplus call from making the count negative, which would make a later
    // CoInitializeEx return the wrong result and leave CoCreateInstance working when it should
    // refuse.
    if (t_com_count > 0) t_com_count--;
}

// Clears *ppv before any other check, so every failure leaves the caller with null. Both classes
// live in this process, so a context without CLSCTX_INPROC_SERVER finds nothing.
HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID *ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (t_com_count == 0) return CO_E_NOTINITIALIZED;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    IUnknown *object;
    if (rclsid == CLSID_ShellLink) object = static_cast<IShellLinkA *>(new ShellLink);
    else if (rclsid == CLSID_InternetShortcut) object = static_cast<IUniformResourceLocatorA *>(new InternetShortcut);
    else return REGDB_E_CLASSNOTREG;
    HRESULT r = object->QueryInterface(riid, ppv);
    // Drops the reference the object was created with. After a successful query the count goes
    // from 2 to 1, and the caller holds the one left; after a failed one it goes from 1 to 0, and
    // the object is destroyed here.
    object->Release();
    return r;
}

// malloc may return null for a size of zero, which a caller would take for a lack of memory, so at
// least one byte is requested.
LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb) { return malloc(cb ? cb : 1); }
LPVOID WINAPI CoTaskMemRealloc(LPVOID pv, SIZE_T cb) { return realloc(pv, cb ? cb : 1); }
void WINAPI CoTaskMemFree(LPVOID pv) { free(pv); }
