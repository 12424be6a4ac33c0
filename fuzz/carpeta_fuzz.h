// The scratch folder of a fuzz target: made at the first input, with the silent driver, and removed when the
// process ends; files are written into it whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "compat/ui.h"
#include "general/missatge.h"
#ifdef _WIN32
#include "win32/user.h"
#endif

namespace carpetafuzz {

inline std::string g_carpeta;

struct Neteja {
    ~Neteja()
    {
        if (!g_carpeta.empty()) std::filesystem::remove_all(g_carpeta);
    }
};
inline Neteja g_neteja;

// A folder made anew for this process: <nom>_ and 16 random hexadecimal digits, in the system's temporary
// folder; a name already taken, by a folder, a file or a link, is passed over for another.
inline std::string FesCarpeta(const char *nom)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path temporal = fs::temp_directory_path(error);
    if (error) abort();
    std::random_device aleatori;
    for (int intent = 0; intent < 100; intent++) {
        char sufix[17];
        snprintf(sufix, sizeof sufix, "%08x%08x", unsigned(aleatori()), unsigned(aleatori()));
        const fs::path carpeta = temporal / (std::string(nom) + "_" + sufix);
        // create_directory answers false, without an error, for a folder already there.
        if (fs::create_directory(carpeta, error)) {
            fs::permissions(carpeta, fs::perms::owner_all, error);
            if (error) abort();
            return carpeta.string();
        }
        if (error && error != std::errc::file_exists) abort();
    }
    abort();
}

// Boxes get their default button, written to the error output; on Windows the real ones too, through the
// test support's watch on this thread. Bad input is reported; the report is not under test.
inline void SilenciaCaixes()
{
    static bool fet = false;
    if (!fet) {
        compat::ui::SetDriver(compat::ui::MakeDriver("auto"));
#ifdef _WIN32
        tvtest::win32::StartUser();
#endif
        fet = true;
    }
    ModeMut = 1;
}

// Makes the folder (FesCarpeta) on the first call, which returns true; later calls return false.
inline bool Prepara(const char *nom)
{
    if (!g_carpeta.empty()) return false;
    g_carpeta = FesCarpeta(nom);
    SilenciaCaixes();
    return true;
}

// The whole file; empty when it cannot be read.
inline std::string LlegeixFitxer(const std::string &cami)
{
    std::string t;
    FILE *f = fopen(cami.c_str(), "rb");
    if (!f) return t;
    char b[4096];
    for (size_t n; (n = fread(b, 1, sizeof b, f)) > 0;) t.append(b, n);
    fclose(f);
    return t;
}

inline void EscriuFitxer(const std::string &cami, const char *dades, size_t mida)
{
    FILE *f = fopen(cami.c_str(), "wb");
    if (!f) abort();
    if (mida) fwrite(dades, 1, mida, f);
    fclose(f);
}

inline void EscriuFitxer(const std::string &cami, const std::string &text)
{
    EscriuFitxer(cami, text.data(), text.size());
}

// An input that makes two files: its first 4 bytes (little-endian) give the length of the first, the rest
// goes to the second. The folder is emptied first. Returns false for an input too short to say.
inline bool EscriuDosFitxers(const uint8_t *data, size_t size, const std::string &primer, const std::string &segon)
{
    if (size < 4) return false;
    size_t tall = size_t(data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t(data[3]) << 24));
    data += 4;
    size -= 4;
    if (tall > size) tall = size;
    std::filesystem::remove_all(g_carpeta);
    std::filesystem::create_directories(g_carpeta);
    EscriuFitxer(primer, reinterpret_cast<const char *>(data), tall);
    EscriuFitxer(segon, reinterpret_cast<const char *>(data) + tall, size - tall);
    return true;
}

} // namespace carpetafuzz
