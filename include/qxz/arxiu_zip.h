// Our own reader of a zip archive, for whole extractions: the end records and the central directory are
// read in one go (one read more when the directory lies farther back than the archive's tail), and each
// member's local header and data in one read. ZIP64 records are understood as the zip library understands
// them. Every count, size and offset read from the file is checked against the file before it is used.
// Codes are the zip library's (UNZ_...), so that what is reported reads as it did when it did the reading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <minizip/unzip.h>
#include <windows.h>

struct MembreArxiuZip {
    unz_file_info64 info;    // as the zip library fills it: sizes and offset out of their ZIP64 fields
    std::string nom;         // as stored (up to a NUL byte, as the library gives it)
    uint64_t offset_local;   // of the member's local header in the file
};

class ArxiuZip {
  public:
    // Opens the file (a path after the path hook) and reads its directory. Null when it is no zip archive the library would
    // open (no end record, a directory outside the file, several disks, counts that disagree).
    static std::unique_ptr<ArxiuZip> Obre(const std::string &cami);
    ~ArxiuZip();
    ArxiuZip(const ArxiuZip &) = delete;
    ArxiuZip &operator=(const ArxiuZip &) = delete;

    // The members whose records were read, in archive order.
    const std::vector<MembreArxiuZip> &Membres() const { return membres_; }
    // UNZ_OK when every record the end record counts was read; else the code met at the first that was not.
    int ErrorDirectori() const { return error_directori_; }

    // The byte range of a member's data (after its local header, checked against its record): UNZ_OK or
    // UNZ_BADZIPFILE / UNZ_ERRNO. With `dades`, a member of at most `maxim` bytes of data is read along with
    // its header, in the same read, into *dades.
    int ObreDades(const MembreArxiuZip &m, uint64_t *inici, std::vector<uint8_t> *dades = nullptr,
                  size_t maxim = 0);
    // Reads n bytes at an offset: false when the file has fewer.
    bool LlegeixA(uint64_t offset, void *desti, size_t n);

  private:
    ArxiuZip() = default;
    bool LlegeixDirectori();

    HANDLE f_ = INVALID_HANDLE_VALUE;
    uint64_t mida_ = 0;
    uint64_t abans_ = 0;  // bytes before the archive proper (a self-extracting stub): added to every offset
    std::vector<MembreArxiuZip> membres_;
    int error_directori_ = UNZ_OK;
};
