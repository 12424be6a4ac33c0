// What the fuzz targets of table edits share: a working folder of their own for the whole run, quiet
// boxes, the input written as a file, every table an edit leaves read again, and the check of what an
// edit reported against what it left.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "carpeta_fuzz.h"
#include "dbf/CapcaDBF.h"
#include "dbf/lect_dbf.h"
#include "general/missatge.h"

namespace fuzzdbf {

// Made on the first call (removed at exit): carpetafuzz::FesCarpeta's, with boxes silenced; bad input is
// reported, and the report is not under test.
inline const std::string &Carpeta(const char *nom)
{
    static std::string carpeta;
    if (carpeta.empty()) {
        carpeta = carpetafuzz::FesCarpeta(nom);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(carpeta, ec);
        });
        carpetafuzz::SilenciaCaixes();
    }
    return carpeta;
}

inline void Escriu(const std::string &linux_path, const uint8_t *data, size_t size)
{
    FILE *f = ::fopen(linux_path.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
}

// The table an edit left must read again, whole.
inline void Rellegeix(const std::string &cami)
{
    BDXP *t = LlegeixCapcaleraBDXP(cami.c_str(), 0);
    if (!t) return;
    if (t->BytesPerRegistre <= (1u << 16)) {
        std::vector<char> registre(t->BytesPerRegistre + 1);
        for (uint32_t r = 0; r < t->nRegistres && r < 16; r++)
            if (!LlegeixRegistreBDXPObrint(t, r, registre.data())) break;
    }
    AlliberaBDXP(t);
}

// What an edit may change: the table's shape, or the whole file when the table does not read.
struct Forma {
    bool llegeix = false;
    uint32_t registres = 0, bytes_registre = 0, camps = 0;
};

inline Forma DonaForma(const std::string &cami)
{
    Forma f;
    BDXP *t = LlegeixCapcaleraBDXP(cami.c_str(), 0);
    if (!t) return f;
    f = {true, t->nRegistres, t->BytesPerRegistre, t->ncamps};
    AlliberaBDXP(t);
    return f;
}

inline std::string Bytes(const std::string &linux_path)
{
    std::string b;
    FILE *f = ::fopen(linux_path.c_str(), "rb");
    if (!f) return b;
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) b.append(buf, n);
    fclose(f);
    return b;
}

// An edit that failed left the file as it was; one that succeeded left a table that reads, with the shape
// the check expects of it (given the shape before).
template <typename Comprova>
void ComprovaEdicio(bool fet, const std::string &linux_path, const std::string &cami, const uint8_t *data,
                    size_t size, const Forma &abans, Comprova comprova)
{
    if (!fet) {
        std::string b = Bytes(linux_path);
        if (b.size() != size || (size && b.compare(0, size, reinterpret_cast<const char *>(data), size) != 0)) abort();
        return;
    }
    Forma despres = DonaForma(cami);
    if (!despres.llegeix || !comprova(abans, despres)) abort();
}

} // namespace fuzzdbf
