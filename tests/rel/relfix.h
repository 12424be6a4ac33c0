// Small REL and data file sets made by the tests, in a folder of their own under the test prefix.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "general/ini.h"
#include "testenv.h"
#include "../general/obre_taules.h"

namespace relfix {

struct Camp {
    std::string nom; // up to 10 characters
    char tipus;
    uint32_t amplada;
    uint8_t decimals = 0;
};

// A classical DBF (version 3): header, field descriptors, records of cells padded to their widths.
inline std::string DBF(const std::vector<Camp> &camps, const std::vector<std::vector<std::string>> &registres)
{
    auto u16 = [](std::string &s, size_t at, uint32_t v) {
        s[at] = char(v & 0xFF);
        s[at + 1] = char((v >> 8) & 0xFF);
    };
    std::string h(32, '\0');
    h[0] = 3;
    h[1] = 126;
    h[2] = 12;
    h[3] = 14;
    for (int i = 0; i < 4; i++) h[4 + i] = char((registres.size() >> (8 * i)) & 0xFF);
    uint32_t llarg = 1;
    for (const Camp &c : camps) llarg += c.amplada;
    u16(h, 8, uint32_t(32 * camps.size() + 33));
    u16(h, 10, llarg);
    h[29] = 0x58;
    std::string s = h;
    for (const Camp &c : camps) {
        std::string d(32, '\0');
        for (size_t i = 0; i < c.nom.size() && i < 10; i++) d[i] = c.nom[i];
        d[11] = c.tipus;
        d[16] = char(c.amplada);
        d[17] = char(c.decimals);
        s += d;
    }
    s += '\r';
    for (const auto &r : registres) {
        s += ' ';
        for (size_t i = 0; i < camps.size(); i++) {
            std::string v = i < r.size() ? r[i] : "";
            v.resize(camps[i].amplada, ' ');
            s += v;
        }
    }
    s += '\x1a';
    return s;
}

class Carpeta {
public:
    explicit Carpeta(const std::string &nom) : dir_(tvtest::NewFolder(nom)) {}
    // Writes a file; its Windows path.
    std::string Fitxer(const std::string &nom, const std::string &text) const
    {
        tvtest::WriteFile(dir_ + "/" + nom, text);
        OblidaFitxerINI(Cami(nom).c_str());
        return Cami(nom);
    }
    std::string Cami(const std::string &nom) const { return compat::WindowsPath(dir_ + "/" + nom); }
    const std::string &Linux() const { return dir_; }

private:
    std::string dir_;
};

} // namespace relfix
