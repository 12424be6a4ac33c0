// ExtractIconExA: the icons of an icon file (".ico", one icon of one or more images) or of a Windows
// program or library (one icon per group-icon resource). Anything else, an ELF program included, has none.
// Files are read one field at a time, little-endian, and every read is checked against the file size, so
// a damaged or crafted file gives no icons rather than a wild read.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <windows.h>

#include "compat/octets.h"
#include "compat/paths.h"

namespace {

// A regular file opened for reading; a missing file, a folder or a device reads as empty.
class File {
public:
    explicit File(const std::string &linux_path)
    {
        fd_ = open(linux_path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = uint64_t(st.st_size);
    }
    ~File()
    {
        if (fd_ >= 0) close(fd_);
    }
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    uint64_t Size() const { return size_; }

    bool Bytes(uint64_t at, void *out, size_t n) const
    {
        if (at > size_ || n > size_ - at) return false;
        auto *p = static_cast<unsigned char *>(out);
        while (n > 0) {
            ssize_t got = pread(fd_, p, n, off_t(at));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false; // the file shrank under us
            p += got;
            n -= size_t(got);
            at += uint64_t(got);
        }
        return true;
    }
    bool U16(uint64_t at, uint32_t *v) const
    {
        unsigned char b[2];
        if (!Bytes(at, b, 2)) return false;
        *v = octets::U16(b);
        return true;
    }
    bool U32(uint64_t at, uint32_t *v) const
    {
        unsigned char b[4];
        if (!Bytes(at, b, 4)) return false;
        *v = octets::U32(b);
        return true;
    }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Icon files: a 6-byte header (reserved 0, type 1, image count), then 16 bytes per image.

bool IsIconFile(const File &f)
{
    uint32_t reserved, type, count;
    if (!f.U16(0, &reserved) || !f.U16(2, &type) || !f.U16(4, &count)) return false;
    if (reserved != 0 || type != 1 || count == 0) return false;
    uint64_t table_end = 6 + 16 * uint64_t(count);
    for (uint32_t i = 0; i < count; i++) {
        uint64_t entry = 6 + 16 * uint64_t(i);
        uint32_t bytes, offset;
        if (!f.U32(entry + 8, &bytes) || !f.U32(entry + 12, &offset)) return false;
        // Each image must lie after the table and inside the file.
        if (bytes == 0 || offset < table_end || uint64_t(offset) + bytes > f.Size()) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Programs and libraries: the resource tree named by data directory 2 of the optional header.

constexpr uint32_t kGroupIcon = 14;
constexpr uint32_t kHighBit = 0x80000000u;

struct Section {
    uint32_t va = 0, raw_size = 0, raw_ptr = 0;
};

struct ResourceEntry {
    uint32_t name = 0;   // an ID, or a name offset when the high bit is set
    uint32_t target = 0; // a subdirectory offset when the high bit is set, else a data entry offset
};

class Program {
public:
    explicit Program(const File &f) : f_(f) {}

    // Reads the headers and finds the resource tree; false when there is none to read.
    bool Open()
    {
        uint32_t magic, lfanew, signature;
        if (!f_.U16(0, &magic) || magic != 0x5A4D) return false; // "MZ"
        if (!f_.U32(0x3C, &lfanew) || !f_.U32(lfanew, &signature) || signature != 0x00004550) return false;
        uint64_t coff = uint64_t(lfanew) + 4;
        uint32_t nsections, opt_size;
        if (!f_.U16(coff + 2, &nsections) || !f_.U16(coff + 16, &opt_size)) return false;
        uint64_t opt = coff + 20;
        uint32_t opt_magic, nrva;
        if (!f_.U16(opt, &opt_magic)) return false;
        uint64_t dirs;
        if (opt_magic == 0x10B) { // 32-bit
            if (!f_.U32(opt + 92, &nrva)) return false;
            dirs = opt + 96;
        } else if (opt_magic == 0x20B) { // 64-bit
            if (!f_.U32(opt + 108, &nrva)) return false;
            dirs = opt + 112;
        } else {
            return false;
        }
        // The resource directory entry must be present and inside the optional header.
        if (nrva < 3 || dirs + 3 * 8 > opt + opt_size) return false;
        uint32_t res_rva;
        if (!f_.U32(dirs + 2 * 8, &res_rva) || res_rva == 0) return false;

        uint64_t table = opt + opt_size;
        if (table + 40 * uint64_t(nsections) > f_.Size()) return false;
        sections_.reserve(nsections);
        for (uint32_t i = 0; i < nsections; i++) {
            Section s;
            uint64_t at = table + 40 * uint64_t(i);
            if (!f_.U32(at + 12, &s.va) || !f_.U32(at + 16, &s.raw_size) || !f_.U32(at + 20, &s.raw_ptr))
                return false;
            sections_.push_back(s);
        }
        return Map(res_rva, &base_, &limit_);
    }

    // The group-icon resources in directory order (named ones first, then IDs, as the tree keeps them).
    bool Groups(std::vector<ResourceEntry> *groups) const
    {
        std::vector<ResourceEntry> types;
        if (!Directory(0, &types)) return false;
        for (const auto &t : types) {
            if (t.name == kGroupIcon) {
                if (!(t.target & kHighBit)) return false;
                return Directory(t.target & ~kHighBit, groups);
            }
        }
        groups->clear(); // a program without icons
        return true;
    }

    // Whether a group's data (first language) is a readable group header with at least one image.
    bool GroupReadable(const ResourceEntry &group) const
    {
        uint32_t data = group.target;
        if (data & kHighBit) {
            std::vector<ResourceEntry> languages;
            if (!Directory(data & ~kHighBit, &languages) || languages.empty()) return false;
            data = languages[0].target;
            if (data & kHighBit) return false; // the tree has three levels, no more
        }
        uint32_t rva, size;
        if (!TreeU32(data, &rva) || !TreeU32(uint64_t(data) + 4, &size)) return false;
        uint64_t at, limit;
        if (!Map(rva, &at, &limit) || size < 6 || at + size > limit) return false;
        uint32_t reserved, type, count;
        if (!f_.U16(at, &reserved) || !f_.U16(at + 2, &type) || !f_.U16(at + 4, &count)) return false;
        return reserved == 0 && type == 1 && count > 0 && 6 + 14 * uint64_t(count) <= size;
    }

private:
    // Relative address -> file offset, and the end of its section's bytes in the file.
    bool Map(uint32_t rva, uint64_t *at, uint64_t *limit) const
    {
        for (const auto &s : sections_) {
            if (rva >= s.va && rva - s.va < s.raw_size) {
                *at = uint64_t(s.raw_ptr) + (rva - s.va);
                *limit = std::min<uint64_t>(uint64_t(s.raw_ptr) + s.raw_size, f_.Size());
                return *at < *limit;
            }
        }
        return false;
    }

    // A field at an offset in the resource tree, kept within the tree's section.
    bool TreeU32(uint64_t offset, uint32_t *v) const
    {
        return base_ + offset + 4 <= limit_ && f_.U32(base_ + offset, v);
    }

    bool Directory(uint32_t offset, std::vector<ResourceEntry> *entries) const
    {
        uint64_t at = base_ + offset;
        uint32_t named, ids;
        if (at + 16 > limit_ || !f_.U16(at + 12, &named) || !f_.U16(at + 14, &ids)) return false;
        uint64_t n = uint64_t(named) + ids;
        if (at + 16 + 8 * n > limit_) return false;
        // One read for the whole table; its size was checked against the section, so it fits in the file.
        std::vector<unsigned char> b(size_t(8 * n));
        if (n && !f_.Bytes(at + 16, b.data(), b.size())) return false;
        auto u32 = [&](size_t i) {
            return uint32_t(b[i]) | uint32_t(b[i + 1]) << 8 | uint32_t(b[i + 2]) << 16 | uint32_t(b[i + 3]) << 24;
        };
        entries->clear();
        for (size_t i = 0; i < n; i++) entries->push_back({u32(8 * i), u32(8 * i + 4)});
        return true;
    }

    const File &f_;
    std::vector<Section> sections_;
    uint64_t base_ = 0, limit_ = 0;
};

// ---------------------------------------------------------------------------------------------------------

// The icons of a file: for each, whether it can be extracted, and its resource ID (0 when it has none).
struct IconSlot {
    bool readable = false;
    uint32_t id = 0;
};

std::vector<IconSlot> IconsOf(const std::string &linux_path)
{
    File f(linux_path);
    uint32_t magic;
    if (f.U16(0, &magic) && magic == 0x5A4D) {
        Program program(f);
        std::vector<ResourceEntry> groups;
        if (!program.Open() || !program.Groups(&groups)) return {};
        std::vector<IconSlot> slots;
        for (const auto &g : groups)
            slots.push_back({program.GroupReadable(g), (g.name & kHighBit) ? 0 : g.name});
        return slots;
    }
    if (IsIconFile(f)) return {IconSlot{true, 0}};
    return {};
}

// An icon handle of the layer's own kind, named as the shell names icon locations ("file,index").
HICON NewIcon(const std::string &file, size_t index, int size)
{
    std::string name = file + "," + std::to_string(index);
    return (HICON)LoadImageA(nullptr, name.c_str(), IMAGE_ICON, size, size, LR_DEFAULTCOLOR);
}

} // namespace

UINT WINAPI ExtractIconExA(LPCSTR lpszFile, int nIconIndex, HICON *phiconLarge, HICON *phiconSmall, UINT nIcons)
{
    if (!lpszFile || !*lpszFile) return 0;
    std::vector<IconSlot> icons = IconsOf(compat::LinuxPath(lpszFile));
    if (nIconIndex == -1 && !phiconLarge && !phiconSmall) return UINT(icons.size());
    if ((!phiconLarge && !phiconSmall) || nIcons == 0) return 0;

    // A negative index names a resource ID; extraction starts at that icon.
    size_t first = icons.size();
    if (nIconIndex >= 0) {
        first = size_t(nIconIndex);
    } else {
        uint32_t id = 0u - uint32_t(nIconIndex);
        for (size_t i = 0; i < icons.size(); i++)
            if (icons[i].id != 0 && icons[i].id == id) {
                first = i;
                break;
            }
    }

    int large = GetSystemMetrics(SM_CXICON), small = GetSystemMetrics(SM_CXSMICON);
    UINT done = 0;
    // The arrays are filled without gaps, so extraction stops at the first icon that cannot be read.
    for (size_t i = first; i < icons.size() && done < nIcons && icons[i].readable; i++, done++) {
        if (phiconLarge) phiconLarge[done] = NewIcon(lpszFile, i, large);
        if (phiconSmall) phiconSmall[done] = NewIcon(lpszFile, i, small);
    }
    return done;
}
