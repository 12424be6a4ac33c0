// The zip archive reader of whole extractions: end records, central directory and local headers parsed
// field by field in little-endian order, every field bounded by the bytes actually read.
#include "qxz/arxiu_zip.h"

#include <algorithm>
#include <cstring>

#include "compat/octets.h"

namespace {

constexpr uint32_t kSignaturaFi = 0x06054b50;        // end of central directory
constexpr uint32_t kSignaturaLocalitzador64 = 0x07064b50;
constexpr uint32_t kSignaturaFi64 = 0x06064b50;
constexpr uint32_t kSignaturaCentral = 0x02014b50;
constexpr uint32_t kSignaturaLocal = 0x04034b50;
constexpr size_t kMidaFi = 22, kMidaLocalitzador64 = 20, kMidaFi64 = 56, kMidaCentral = 46, kMidaLocal = 30;
// The end record lies within its own size and the longest comment from the end.
constexpr size_t kCuaMaxima = kMidaFi + 0xFFFF;
constexpr uint32_t kMax32 = 0xFFFFFFFFu;
constexpr uint16_t kExtraZip64 = 0x0001;
// The central directory is read in pieces of this size when the archive's tail does not hold it.
constexpr size_t kPecaDirectori = size_t(1) << 20;
// The local extra field is read along with a small member's header and data when it is no longer than this.
constexpr size_t kMargeExtraLocal = 256;

using octets::U16;
using octets::U32;
using octets::U64;

// The zip library's date of a DOS date and time (its month counts from 0, and wraps below it).
tm_unz DataDOS(uint32_t dos)
{
    tm_unz t{};
    const uint32_t data = dos >> 16;
    t.tm_mday = uInt(data & 0x1F);
    t.tm_mon = uInt(((data & 0x1E0) / 0x20) - 1);
    t.tm_year = uInt(((data & 0xFE00) / 0x200) + 1980);
    t.tm_hour = uInt((dos & 0xF800) / 0x800);
    t.tm_min = uInt((dos & 0x7E0) / 0x20);
    t.tm_sec = uInt(2 * (dos & 0x1F));
    return t;
}

// One central record at p, with n bytes left in the directory: its length, or 0 when it is no whole record.
size_t LlegeixRegistreCentral(const uint8_t *p, size_t n, MembreArxiuZip *m)
{
    if (n < kMidaCentral || U32(p) != kSignaturaCentral) return 0;
    unz_file_info64 &i = m->info;
    i = unz_file_info64{};
    i.version = U16(p + 4);
    i.version_needed = U16(p + 6);
    i.flag = U16(p + 8);
    i.compression_method = U16(p + 10);
    i.dosDate = U32(p + 12);
    i.crc = U32(p + 16);
    i.compressed_size = U32(p + 20);
    i.uncompressed_size = U32(p + 24);
    i.size_filename = U16(p + 28);
    i.size_file_extra = U16(p + 30);
    i.size_file_comment = U16(p + 32);
    i.disk_num_start = U16(p + 34);
    i.internal_fa = U16(p + 36);
    i.external_fa = U32(p + 38);
    i.tmu_date = DataDOS(uint32_t(i.dosDate));
    m->offset_local = U32(p + 42);
    const size_t llarg = kMidaCentral + i.size_filename + i.size_file_extra + i.size_file_comment;
    if (llarg > n) return 0;
    const char *nom = reinterpret_cast<const char *>(p + kMidaCentral);
    m->nom.assign(nom, strnlen(nom, i.size_filename));
    // The ZIP64 field holds, in this order, each of the sizes and the offset whose own field is all ones.
    const uint8_t *x = p + kMidaCentral + i.size_filename, *fi_x = x + i.size_file_extra;
    while (fi_x - x >= 4) {
        const uint16_t id = U16(x), mida = U16(x + 2);
        const uint8_t *dades = x + 4;
        if (mida > fi_x - dades) break;
        if (id == kExtraZip64) {
            const uint8_t *q = dades, *fi = dades + mida;
            auto pren = [&](auto *camp) {
                if (*camp != kMax32 || fi - q < 8) return;
                *camp = U64(q);
                q += 8;
            };
            pren(&i.uncompressed_size);
            pren(&i.compressed_size);
            pren(&m->offset_local);
        }
        x = dades + mida;
    }
    return llarg;
}

} // namespace

std::unique_ptr<ArxiuZip> ArxiuZip::Obre(const std::string &cami)
{
    HANDLE f = CreateFileA(cami.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return nullptr;
    std::unique_ptr<ArxiuZip> a(new ArxiuZip);
    a->f_ = f;
    LARGE_INTEGER mida;
    if (!GetFileSizeEx(f, &mida) || mida.QuadPart < 0) return nullptr;
    a->mida_ = uint64_t(mida.QuadPart);
    if (!a->LlegeixDirectori()) return nullptr;
    return a;
}

ArxiuZip::~ArxiuZip()
{
    if (f_ != INVALID_HANDLE_VALUE) CloseHandle(f_);
}

// Every read is a whole record or a whole member's data at its own offset: one call of the system, no
// buffer in between.
bool ArxiuZip::LlegeixA(uint64_t offset, void *desti, size_t n)
{
    if (offset > mida_ || n > mida_ - offset) return false;
    for (size_t fet = 0; fet < n;) {
        const DWORD demanats = DWORD(std::min<size_t>(n - fet, 1u << 30));
        OVERLAPPED a{};
        a.Offset = DWORD(offset + fet);
        a.OffsetHigh = DWORD((offset + fet) >> 32);
        DWORD llegits = 0;
        if (!ReadFile(f_, static_cast<char *>(desti) + fet, demanats, &llegits, &a) || llegits != demanats) return false;
        fet += llegits;
    }
    return true;
}

bool ArxiuZip::LlegeixDirectori()
{
    // The archive's tail, in one read: the end record, its ZIP64 locator and most often the directory too.
    const size_t n_cua = size_t(std::min<uint64_t>(mida_, kCuaMaxima + 64 * 1024));
    const uint64_t inici_cua = mida_ - n_cua;
    std::vector<uint8_t> cua(n_cua);
    if (!LlegeixA(inici_cua, cua.data(), n_cua)) return false;
    // The end record, searched for from the end as the library searches.
    size_t fi = SIZE_MAX;
    for (size_t k = n_cua >= kMidaFi ? n_cua - kMidaFi + 1 : 0; k-- > 0 && n_cua - k <= kCuaMaxima;)
        if (U32(&cua[k]) == kSignaturaFi) {
            fi = k;
            break;
        }
    if (fi == SIZE_MAX) return false;
    const uint8_t *e = &cua[fi];
    const uint64_t pos_fi = inici_cua + fi;
    // An end record at the file's very start (an archive of no members) is none for the library either.
    if (pos_fi == 0) return false;
    uint64_t n_entrades = U16(e + 10), n_entrades_disc = U16(e + 8);
    uint32_t disc = U16(e + 4), disc_directori = U16(e + 6);
    uint64_t mida_directori = U32(e + 12), offset_directori = U32(e + 16);
    uint64_t pos_registres = pos_fi; // where the records that follow the directory begin
    // ZIP64: the locator just before the end record names the ZIP64 end record, which holds the real values.
    // A locator or record that does not hold leaves the end record's own values, as the library does.
    uint8_t l[kMidaLocalitzador64], r[kMidaFi64];
    if (pos_fi >= kMidaLocalitzador64 && LlegeixA(pos_fi - kMidaLocalitzador64, l, sizeof l) &&
        U32(l) == kSignaturaLocalitzador64 && U32(l + 4) == 0 && U32(l + 16) == 1) {
        const uint64_t pos64 = U64(l + 8);
        if (pos64 < pos_fi && LlegeixA(pos64, r, sizeof r) && U32(r) == kSignaturaFi64) {
            disc = U32(r + 16);
            disc_directori = U32(r + 20);
            n_entrades_disc = U64(r + 24);
            n_entrades = U64(r + 32);
            mida_directori = U64(r + 40);
            offset_directori = U64(r + 48);
            pos_registres = pos64;
        }
    }
    if (n_entrades != n_entrades_disc || disc != 0 || disc_directori != 0) return false;
    if (offset_directori > pos_registres || mida_directori > pos_registres - offset_directori) return false;
    abans_ = pos_registres - (offset_directori + mida_directori);
    // The records, from the directory's start up to the end records: those of the tail when it holds them,
    // else read in pieces, so that what a directory declares of itself never sizes a buffer beyond a piece
    // and a record.
    uint64_t cursor = offset_directori + abans_;
    const uint8_t *p = nullptr;
    size_t disponibles = 0; // bytes at the cursor in memory
    std::vector<uint8_t> peca;
    auto carrega = [&](size_t cal) {
        if (disponibles >= cal) return true;
        if (cursor >= inici_cua) {
            p = &cua[size_t(cursor - inici_cua)];
            disponibles = size_t(pos_registres - cursor);
            return disponibles >= cal;
        }
        const size_t n = size_t(std::min<uint64_t>(std::max(cal, kPecaDirectori), pos_registres - cursor));
        if (n < cal) return false;
        peca.resize(n);
        if (!LlegeixA(cursor, peca.data(), n)) return false;
        p = peca.data();
        disponibles = n;
        return true;
    };
    // The count bounds the walk only: no record is taken before it is read, and a record is at least 46 bytes.
    membres_.reserve(size_t(std::min<uint64_t>(n_entrades, mida_directori / kMidaCentral)));
    for (uint64_t k = 0; k < n_entrades; k++) {
        MembreArxiuZip m;
        size_t llarg = 0;
        if (carrega(kMidaCentral) && U32(p) == kSignaturaCentral) {
            const size_t cal = kMidaCentral + size_t(U16(p + 28)) + U16(p + 30) + U16(p + 32);
            if (carrega(cal)) llarg = LlegeixRegistreCentral(p, disponibles, &m);
        }
        if (llarg == 0) {
            error_directori_ = UNZ_BADZIPFILE;
            break;
        }
        p += llarg;
        disponibles -= llarg;
        cursor += llarg;
        membres_.push_back(std::move(m));
    }
    return true;
}

int ArxiuZip::ObreDades(const MembreArxiuZip &m, uint64_t *inici, std::vector<uint8_t> *dades, size_t maxim)
{
    const unz_file_info64 &i = m.info;
    const uint64_t local = m.offset_local + abans_;
    if (local > mida_ || mida_ - local < kMidaLocal) return UNZ_BADZIPFILE;
    // A small member: its header, a local extra field of a usual size and its data, in one read.
    const bool amb_dades = dades && i.compressed_size <= maxim;
    const size_t n_llegits = amb_dades ? size_t(std::min<uint64_t>(mida_ - local, kMidaLocal + i.size_filename +
                                                                                       kMargeExtraLocal + i.compressed_size))
                                       : kMidaLocal;
    std::vector<uint8_t> propi;
    std::vector<uint8_t> &b = amb_dades ? *dades : propi;
    b.resize(n_llegits);
    if (!LlegeixA(local, b.data(), n_llegits)) return UNZ_ERRNO;
    const uint8_t *h = b.data();
    // The local header must agree with the member's record, as the library requires before reading it.
    if (U32(h) != kSignaturaLocal || U16(h + 8) != i.compression_method || U16(h + 26) != i.size_filename)
        return UNZ_BADZIPFILE;
    if ((i.flag & 8) == 0) {
        const uint32_t crc = U32(h + 14), comprimida = U32(h + 18), mida = U32(h + 22);
        if (crc != uint32_t(i.crc) || (comprimida != kMax32 && comprimida != i.compressed_size) ||
            (mida != kMax32 && mida != i.uncompressed_size))
            return UNZ_BADZIPFILE;
    }
    const uint64_t cap = kMidaLocal + uint64_t(U16(h + 26)) + U16(h + 28);
    const uint64_t inici_dades = local + cap;
    if (inici_dades > mida_ || i.compressed_size > mida_ - inici_dades) return UNZ_BADZIPFILE;
    *inici = inici_dades;
    if (!amb_dades) return UNZ_OK;
    if (cap + i.compressed_size <= n_llegits) {
        b.erase(b.begin(), b.begin() + ptrdiff_t(cap));
        b.resize(size_t(i.compressed_size));
        return UNZ_OK;
    }
    // A longer local extra field: the data read on their own.
    b.resize(size_t(i.compressed_size));
    return LlegeixA(inici_dades, b.data(), b.size()) ? UNZ_OK : UNZ_ERRNO;
}
