// Helper of the package tests: writes a package of given members through the package writer.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "qxz/qxz.h"
#include "testenv.h"
#include "bytes_le.h"

namespace tvpaquet {

struct Membre {
    std::string nom;    // path in the package (internal code page)
    std::string dades;
    uint8_t tipus = UBICACIO_QXZ_DIRECTORI_COMU;
    std::optional<std::filesystem::file_time_type> temps{};  // the member's date; now when not given
    uint8_t arrel = 0;  // 1 on the package's main entry
};

// Bytes of mixed kinds (text runs and binary), the same for the same seed.
inline std::string Dades(size_t n, unsigned llavor)
{
    std::string s(n, '\0');
    uint32_t x = llavor * 2654435761u + 1;
    for (size_t i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        s[i] = (i % 3) ? char('a' + (x >> 24) % 7) : char(x >> 16);
    }
    return s;
}

inline char *Text(const std::string &s)
{
    char *t = static_cast<char *>(std::malloc(s.size() + 1));
    std::memcpy(t, s.c_str(), s.size() + 1);
    return t;
}

// Writes the members' files into carpeta/fonts and a package of them, carpeta/paquet.qxz, in the order a
// package writer follows; returns the package's Linux path.
inline std::string CreaPaquet(const std::string &carpeta, const std::vector<Membre> &membres, uint8_t major = 1,
                              uint8_t menor = 0, SECCIONS_QXZ *seccions = nullptr)
{
    DIRECTORI_QXZ *d = static_cast<DIRECTORI_QXZ *>(std::calloc(1, sizeof(DIRECTORI_QXZ)));
    d->versio_major = major;
    d->versio_menor = menor;
    d->capacitat = uint32_t(membres.size());
    d->entrades = static_cast<ENTRADA_QXZ *>(std::calloc(membres.size() + 1, sizeof(ENTRADA_QXZ)));
    d->seccions = seccions;
    std::filesystem::create_directories(carpeta + "/fonts");
    std::string paquet = carpeta + "/paquet.qxz";
    FILE *f = ObreFitxerQXZ(compat::WindowsPath(paquet).c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fseek(f, major == 1 && menor == 0 ? 16 : 40, SEEK_SET);
    for (size_t i = 0; i < membres.size(); i++) {
        std::string font = carpeta + "/fonts/" + std::to_string(i) + ".dat";
        tvtest::WriteFile(font, membres[i].dades);
        if (membres[i].temps) std::filesystem::last_write_time(font, *membres[i].temps);
        ENTRADA_QXZ &e = d->entrades[d->n_entrades];
        e.cami_disc = Text(compat::WindowsPath(font));
        e.cami_paquet = Text(membres[i].nom);
        e.tipus_ubicacio = membres[i].tipus;
        e.arrel = membres[i].arrel;
        EXPECT_EQ(AfegeixFitxerQXZ(&e, f, 6, nullptr, nullptr), 0);
        d->n_entrades++;
    }
    EXPECT_EQ(EscriuDirectoriQXZ(f, d), 0);
    std::fclose(f);
    AlliberaDirectoriQXZ(d);
    return paquet;
}

}  // namespace tvpaquet

namespace tvpaquet {

// One member of a package written byte by byte from the container's documented layout, without the
// package writer: every field given, so that a writer and a reader sharing one wrong layout cannot agree.
struct MembreCru {
    std::string nom;           // bytes of the name as stored (code page 850)
    std::string dades;         // bytes stored in the package (a raw deflate stream for method 8)
    uint32_t mida;             // declared uncompressed size
    uint32_t crc = 0;
    uint8_t metode = 0;        // 0 stored, 8 deflate
    uint8_t tipus = 5;         // placement kind
    uint8_t arrel = 0;
    uint8_t atributs = 0x20;
    int32_t data = 20240229;   // yyyymmdd
    uint8_t hora = 13, minut = 45, segons_2 = 17;
    std::string comentari{};
    std::string extra{};
};

// A "QXZ 1.0" package: header, data back to back, then the chained entry records.
inline std::string PaquetCru(const std::vector<MembreCru> &membres)
{
    std::string s(16, '\0');
    std::memcpy(s.data(), "QXZ 1.0", 7);
    std::vector<uint32_t> dades;
    for (const auto &m : membres) {
        dades.push_back(uint32_t(s.size()));
        s += m.dades;
    }
    tvtest::PutLE32(s, 8, membres.empty() ? 0xFFFFFFFFu : uint32_t(s.size()));
    for (size_t i = 0; i < membres.size(); i++) {
        const MembreCru &m = membres[i];
        size_t r = s.size();
        s += std::string(60, '\0');
        std::memcpy(&s[r], "QXZ", 3);
        tvtest::PutLE32(s, r + 12, dades[i]);
        tvtest::PutLE32(s, r + 20, uint32_t(m.data));
        s[r + 24] = char(m.hora);
        s[r + 25] = char(m.minut);
        s[r + 26] = char(m.segons_2);
        s[r + 27] = char(m.atributs);
        s[r + 28] = char(m.metode);
        s[r + 29] = char(m.arrel);
        s[r + 30] = char(m.tipus);
        tvtest::PutLE32(s, r + 32, m.crc);
        tvtest::PutLE32(s, r + 36, uint32_t(m.dades.size()));
        tvtest::PutLE32(s, r + 44, m.mida);
        s[r + 52] = char(m.nom.size() & 0xFF);
        s[r + 53] = char(m.nom.size() >> 8);
        s[r + 54] = char(m.comentari.size() & 0xFF);
        s[r + 55] = char(m.comentari.size() >> 8);
        tvtest::PutLE32(s, r + 56, uint32_t(m.extra.size()));
        s += m.nom + m.comentari + m.extra;
        tvtest::PutLE32(s, r + 4, i + 1 < membres.size() ? uint32_t(s.size()) : 0xFFFFFFFFu);
    }
    return s;
}

}  // namespace tvpaquet

namespace tvpaquet {

// One member of a zip written byte by byte (local header, data, central directory), so that its declared
// sizes and names can be anything an outside maker writes.
struct MembreZipCru {
    std::string nom;
    std::string dades;  // bytes as stored (a raw deflate stream for method 8)
    uint32_t mida;      // declared uncompressed size
    uint32_t crc = 0;
    uint16_t metode = 0;
};

inline std::string ZipCru(const std::vector<MembreZipCru> &membres)
{
    std::string s, central;
    for (const auto &m : membres) {
        uint32_t local = uint32_t(s.size());
        tvtest::AppendLE32(s, 0x04034b50);
        tvtest::AppendLE16(s, 20);
        tvtest::AppendLE16(s, 0);
        tvtest::AppendLE16(s, m.metode);
        tvtest::AppendLE16(s, 0x6000);  // 12:00
        tvtest::AppendLE16(s, 0x5821);  // 2024-01-01
        tvtest::AppendLE32(s, m.crc);
        tvtest::AppendLE32(s, uint32_t(m.dades.size()));
        tvtest::AppendLE32(s, m.mida);
        tvtest::AppendLE16(s, uint32_t(m.nom.size()));
        tvtest::AppendLE16(s, 0);
        s += m.nom + m.dades;
        tvtest::AppendLE32(central, 0x02014b50);
        tvtest::AppendLE16(central, 20);
        tvtest::AppendLE16(central, 20);
        tvtest::AppendLE16(central, 0);
        tvtest::AppendLE16(central, m.metode);
        tvtest::AppendLE16(central, 0x6000);
        tvtest::AppendLE16(central, 0x5821);
        tvtest::AppendLE32(central, m.crc);
        tvtest::AppendLE32(central, uint32_t(m.dades.size()));
        tvtest::AppendLE32(central, m.mida);
        tvtest::AppendLE16(central, uint32_t(m.nom.size()));
        tvtest::AppendLE16(central, 0);
        tvtest::AppendLE16(central, 0);
        tvtest::AppendLE16(central, 0);
        tvtest::AppendLE16(central, 0);
        tvtest::AppendLE32(central, 0);
        tvtest::AppendLE32(central, local);
        central += m.nom;
    }
    uint32_t inici = uint32_t(s.size());
    s += central;
    tvtest::AppendLE32(s, 0x06054b50);
    tvtest::AppendLE16(s, 0);
    tvtest::AppendLE16(s, 0);
    tvtest::AppendLE16(s, uint32_t(membres.size()));
    tvtest::AppendLE16(s, uint32_t(membres.size()));
    tvtest::AppendLE32(s, uint32_t(central.size()));
    tvtest::AppendLE32(s, inici);
    tvtest::AppendLE16(s, 0);
    return s;
}

}  // namespace tvpaquet
