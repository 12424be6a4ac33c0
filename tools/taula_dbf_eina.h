// The small dBASE III writer that the build-time tools share: text fields in Windows-1252, a fixed header
// date so that a table written twice from the same data has the same bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace einadbf {

// The name the messages of the running tool start with.
inline const char *programa = "tool";

[[noreturn]] inline void Falla(const std::string &text)
{
    std::fprintf(stderr, "%s: %s\n", programa, text.c_str());
    std::exit(1);
}

// Texts come in UTF-8; the tables are Windows-1252. Characters it lacks become '?'.
inline std::string A1252(const std::string &s)
{
    static const std::map<uint32_t, uint8_t> kEspecials = {
        {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
        {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
        {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
        {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
        {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};
    std::string r;
    for (size_t i = 0; i < s.size();) {
        uint8_t c = (uint8_t)s[i];
        uint32_t cp;
        size_t n;
        if (c < 0x80) cp = c, n = 1;
        else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, n = 2;
        else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, n = 3;
        else cp = c & 0x07, n = 4;
        for (size_t k = 1; k < n && i + k < s.size(); k++) cp = (cp << 6) | ((uint8_t)s[i + k] & 0x3F);
        i += n;
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) r += (char)cp;
        else if (kEspecials.count(cp)) r += (char)kEspecials.at(cp);
        else r += '?';
    }
    return r;
}

struct Camp {
    std::string nom;
    char tipus; // 'C', 'N', 'L'
    int amplada;
    int decimals;
};

struct Taula {
    std::vector<Camp> camps;
    std::vector<std::vector<std::string>> files;
    std::set<std::string> claus_unic; // keys already written, upper case, when the first field is unique
    bool clau_unica = false;
    void Afegeix(std::vector<std::string> fila)
    {
        if (fila.size() != camps.size()) Falla("row of " + std::to_string(fila.size()) + " values");
        if (clau_unica) {
            std::string c = fila[0];
            for (char &ch : c) ch = (char)std::toupper((unsigned char)ch);
            if (!claus_unic.insert(c).second) Falla("duplicate key " + fila[0]);
        }
        files.push_back(std::move(fila));
    }
};

inline void U16(std::string &v, uint32_t x) { v += char(x & 0xFF), v += char((x >> 8) & 0xFF); }
inline void U32(std::string &v, uint32_t x) { U16(v, x & 0xFFFF), U16(v, x >> 16); }

inline void EscriuFitxer(const std::string &cami, const std::string &bytes)
{
    FILE *f = std::fopen(cami.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
        Falla("cannot write " + cami);
}

// Text fields of width 0 take the width of their longest value.
inline void EscriuDBF(const std::string &cami, Taula t)
{
    for (size_t i = 0; i < t.camps.size(); i++) {
        if (t.camps[i].amplada != 0) continue;
        size_t w = 1;
        for (const auto &fila : t.files) w = std::max(w, A1252(fila[i]).size());
        if (w > 254) Falla("value too wide for " + t.camps[i].nom);
        t.camps[i].amplada = (int)w;
    }
    uint32_t registre = 1;
    for (const Camp &c : t.camps) registre += (uint32_t)c.amplada;
    std::string v;
    v += char(3);
    v += char(122), v += char(1), v += char(1); // a fixed date keeps the output reproducible
    U32(v, (uint32_t)t.files.size());
    U16(v, (uint32_t)(32 + 32 * t.camps.size() + 1));
    U16(v, registre);
    v += std::string(17, '\0');
    v += char(0x58); // Windows-1252
    v += std::string(2, '\0');
    for (const Camp &c : t.camps) {
        if (c.nom.size() > 10) Falla("field name " + c.nom);
        std::string d(32, '\0');
        std::memcpy(&d[0], c.nom.data(), c.nom.size());
        d[11] = c.tipus;
        d[16] = (char)c.amplada;
        d[17] = (char)c.decimals;
        v += d;
    }
    v += char(0x0D);
    for (const auto &fila : t.files) {
        v += ' ';
        for (size_t i = 0; i < t.camps.size(); i++) {
            const Camp &c = t.camps[i];
            std::string valor = A1252(fila[i]);
            if ((int)valor.size() > c.amplada) Falla("value '" + fila[i] + "' too wide for " + c.nom + " in " + cami);
            if (c.tipus == 'N') v += std::string(c.amplada - valor.size(), ' ') + valor;
            else v += valor + std::string(c.amplada - valor.size(), ' ');
        }
    }
    v += char(0x1A);
    EscriuFitxer(cami, v);
}

} // namespace einadbf
