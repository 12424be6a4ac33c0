// What the extraction tests share: extracting a package into a folder, the message tables the boxes read
// from, and raw members built by hand.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

#include <compat/paths.h>

#include "general/stb.h"
#include "qxz/extreu.h"
#include "qxz/qxz.h"
#include "ajuts_deflate.h"
#include "ajuts_paquet.h"
#include "testenv.h"

namespace {

using tvpaquet::CreaPaquet;
using tvpaquet::Dades;
using tvpaquet::Membre;

using tvtest::W;

inline DIRECTORI_QXZ *Extreu(const std::string &desti, const std::string &paquet, int mode = 0,
                      FUNCIO_SOBREESCRIU_QXZ sobreescriu = nullptr, int flags = 0)
{
    return DescomprimeixFitxerQXZ(W(desti).c_str(), W(paquet).c_str(), mode, flags, nullptr, nullptr, nullptr,
                                  sobreescriu, 0, nullptr);
}

// The real message tables, in English, so that the boxes read as the user sees them.
inline void Taules()
{
    static bool fet = false;
    if (fet) return;
    std::string real = compat::WindowsPath(tvtest::ResFile("inst_qx10.exe"));
    ASSERT_EQ(IniciaStb(real.c_str(), 13), 0);
    CanviaIdiomaStb(IDIOMA_ANGLES);
    fet = true;
}

inline std::string TextsCaixes()
{
    std::string t;
    for (const auto &b : tvtest::User().boxes) t += b.text + "\n";
    return t;
}

inline int NoSobreescriu(ENTRADA_QXZ *, void *) { return 0; }
inline int Sobreescriu(ENTRADA_QXZ *, void *) { return 1; }

using tvpaquet::MembreCru;
using tvpaquet::MembreZipCru;

inline uint32_t CRC(const std::string &s) { return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(s.data()), uInt(s.size()))); }

inline std::string Deflate(const std::string &s)
{
    tvdeflate::Bytes b(s.begin(), s.end());
    tvdeflate::Bytes c = tvdeflate::DeflateZlib(b, 9);
    return std::string(c.begin(), c.end());
}

inline MembreCru Cru(const std::string &nom, const std::string &dades, uint8_t tipus = 5)
{
    MembreCru m;
    m.nom = nom;
    m.dades = dades;
    m.mida = uint32_t(dades.size());
    m.crc = CRC(dades);
    m.tipus = tipus;
    return m;
}

inline MembreZipCru ZipMembre(const std::string &nom, const std::string &dades)
{
    return {nom, dades, uint32_t(dades.size()), CRC(dades), 0};
}

// Every regular file under a folder, as paths relative to it.
inline std::vector<std::string> Fitxers(const std::string &carpeta)
{
    std::vector<std::string> r;
    if (!std::filesystem::exists(carpeta)) return r;
    for (const auto &e : std::filesystem::recursive_directory_iterator(carpeta))
        if (!e.is_directory()) r.push_back(std::filesystem::relative(e.path(), carpeta).generic_string());
    std::sort(r.begin(), r.end());
    return r;
}

} // namespace
