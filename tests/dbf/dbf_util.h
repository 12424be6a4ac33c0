// Helpers of the table tests: message tables, Windows paths of test files, and DBF files built byte by
// byte (independently of the engine's writer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compat/paths.h"
#include "general/stb.h"
#include "testenv.h"
#include "bytes_le.h"

namespace dbftest {

using tvtest::W;

// Whether python3 reads DBF files with dbfread, the outside reader that the table tests compare with. Set-up
// installs it: where it is missing, the test fails and says so.
inline bool HiHaDbfread()
{
    // Asked once a process: each asking starts python3.
    static const bool hi_ha =
        tvtest::CommandOutput("/usr/bin/python3 -c 'import dbfread; print(1)' 2>/dev/null") == "1\n";
    if (!hi_ha) ADD_FAILURE() << "dbfread is missing (python3 with python3-dbfread): the table cannot be compared";
    return hi_ha;
}

// The lines that a python3 program prints, given the table paths as its arguments (errors included).
inline std::vector<std::string> LiniesPython(const std::string &programa, const std::vector<std::string> &camins)
{
    std::string ordre = "/usr/bin/python3 -c \"" + programa + "\"";
    for (auto &c : camins) ordre += " '" + c + "'";
    return tvtest::CommandOutputLines(ordre + " 2>&1");
}

inline void Prepara()
{
    tvtest::OpenMessageTables();
    tvtest::ResetUser();
}

inline std::string DarreraCaixa()
{
    return tvtest::User().boxes.empty() ? std::string() : tvtest::User().boxes.back().text;
}

inline bool AlgunaCaixaConte(const std::string &text)
{
    for (auto &b : tvtest::User().boxes)
        if (b.text.find(text) != std::string::npos) return true;
    return false;
}

struct CampCru {
    std::string nom; // up to 11 bytes in the descriptor
    char tipus;
    uint32_t amplada;
    uint8_t decimals = 0;
    std::string llarg = ""; // extended form: long name stored after the terminator
};

// A DBF in the classical form (version 3) or the extended one (0x90), records given as their bytes
// without the flag (a space is put in front of each). Header and record lengths can be forced.
inline std::string FesDBF(const std::vector<CampCru> &camps, const std::vector<std::string> &registres,
                          uint8_t versio = 3, uint8_t codi_pagina = 0x58, int64_t capcalera_forcada = -1,
                          int64_t registre_forcat = -1)
{
    bool estesa = versio == 0x90;
    std::string h(32, '\0');
    h[0] = (char)versio;
    h[1] = 124;
    h[2] = 5;
    h[3] = 17;
    tvtest::PutLE32(h, 4, (uint32_t)registres.size());
    uint32_t longitud = 1;
    for (auto &c : camps) longitud += c.amplada;
    std::string desc, noms;
    uint32_t comptador = 32 * (uint32_t)camps.size() + 33;
    for (auto &c : camps) {
        std::string d(32, '\0');
        for (size_t i = 0; i < c.nom.size() && i < 11; i++) d[i] = c.nom[i];
        d[11] = c.tipus;
        if (estesa && c.tipus == 'C') tvtest::PutLE32(d, 21, c.amplada);
        else d[16] = (char)c.amplada;
        d[17] = (char)c.decimals;
        if (!c.llarg.empty()) {
            tvtest::PutLE32(d, 25, comptador);
            d[29] = (char)c.llarg.size();
            comptador += (uint32_t)c.llarg.size();
            noms += c.llarg;
        }
        desc += d;
    }
    uint32_t capcalera = capcalera_forcada >= 0 ? (uint32_t)capcalera_forcada : comptador;
    uint32_t registre = registre_forcat >= 0 ? (uint32_t)registre_forcat : longitud;
    tvtest::PutLE16(h, 8, capcalera & 0xFFFF);
    tvtest::PutLE16(h, 10, registre & 0xFFFF);
    if (estesa) {
        tvtest::PutLE16(h, 12, registre >> 16);
        tvtest::PutLE16(h, 30, capcalera >> 16);
    }
    h[29] = (char)codi_pagina;
    std::string s = h + desc + "\x0D" + noms;
    if (s.size() < capcalera) s.resize(capcalera, '\0');
    s.resize(capcalera);
    for (auto &r : registres) {
        std::string reg = " " + r;
        reg.resize(registre, ' ');
        s += reg;
    }
    return s;
}

} // namespace dbftest
