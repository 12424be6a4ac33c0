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

namespace tvpaquet {

struct Membre {
    std::string nom;    // path in the package (internal code page)
    std::string dades;
    uint8_t tipus = UBICACIO_QXZ_DIRECTORI_COMU;
    std::optional<std::filesystem::file_time_type> temps{};  // the member's date; now when not given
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
        EXPECT_EQ(AfegeixFitxerQXZ(&e, f, 6, nullptr, nullptr), 0);
        d->n_entrades++;
    }
    EXPECT_EQ(EscriuDirectoriQXZ(f, d), 0);
    std::fclose(f);
    AlliberaDirectoriQXZ(d);
    return paquet;
}

}  // namespace tvpaquet
