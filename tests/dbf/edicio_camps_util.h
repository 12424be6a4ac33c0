// Helpers of the field-edit tests: an independent reading of a DBF file's bytes, dbfread's view of the
// same file, and a table made byte by byte.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dbf_util.h"

namespace edtest {

struct CampLlegit {
    std::string nom = "";
    char tipus = 0;
    uint32_t amplada = 0;
    uint8_t decimals = 0;
    bool operator==(const CampLlegit &o) const
    {
        return nom == o.nom && tipus == o.tipus && amplada == o.amplada && decimals == o.decimals;
    }
};

// A DBF file as its bytes say, read without the engine.
struct Fitxer {
    uint8_t versio = 0;
    uint32_t capcalera = 0, registre = 0, n = 0;
    std::vector<CampLlegit> camps;
    std::vector<std::string> registres; // without the flag byte
    bool final_1a = false;               // the byte 0x1A right after the last record, and nothing beyond
    bool valid = false;
};

inline uint32_t L16(const std::string &s, size_t at) { return (uint8_t)s[at] | ((uint8_t)s[at + 1] << 8); }
inline uint32_t L32(const std::string &s, size_t at) { return L16(s, at) | (L16(s, at + 2) << 16); }

inline Fitxer Llegeix(const std::string &cami)
{
    Fitxer f;
    std::string s = tvtest::ReadFile(cami);
    if (s.size() < 33) return f;
    f.versio = (uint8_t)s[0];
    bool estesa = f.versio == 0x90;
    f.n = L32(s, 4);
    f.capcalera = L16(s, 8) | (estesa ? L16(s, 30) << 16 : 0);
    f.registre = L16(s, 10) | (estesa ? L16(s, 12) << 16 : 0);
    for (size_t p = 32; p + 32 <= s.size() && s[p] != 0x0D; p += 32) {
        CampLlegit c;
        c.nom = std::string(s.c_str() + p, strnlen(s.c_str() + p, 11));
        c.tipus = s[p + 11];
        c.amplada = (estesa && c.tipus == 'C') ? L32(s, p + 21) : (uint8_t)s[p + 16];
        c.decimals = (uint8_t)s[p + 17];
        uint8_t llarg = (uint8_t)s[p + 29];
        if (estesa && llarg) c.nom = s.substr(L32(s, p + 25), llarg).c_str();
        f.camps.push_back(c);
    }
    if ((uint64_t)f.capcalera + (uint64_t)f.n * f.registre > s.size()) return f;
    for (uint32_t r = 0; r < f.n; r++) f.registres.push_back(s.substr(f.capcalera + (size_t)r * f.registre + 1, f.registre ? f.registre - 1 : 0));
    size_t fi = f.capcalera + (size_t)f.n * f.registre;
    f.final_1a = s.size() == fi + 1 && s[fi] == 0x1A;
    uint32_t suma = 1;
    for (auto &c : f.camps) suma += c.amplada;
    f.valid = f.camps.empty() ? f.registre <= 1 : suma == f.registre;
    return f;
}


using dbftest::HiHaDbfread;

// dbfread's view of each file, in one run: one line per field ("name type width decimals"), then one per
// record with the values as dbfread converts them; "Error" and the reason when it cannot read a file.
inline std::vector<std::string> Dbfread(const std::vector<std::string> &camins, const std::string &dir)
{
    static const char script[] =
        "import sys, dbfread\n"
        "for cami in sys.argv[1:]:\n"
        "    try:\n"
        "        t = dbfread.DBF(cami, load=True, encoding='cp1252')\n"
        "        for f in t.fields: print(f.name, f.type, f.length, f.decimal_count)\n"
        "        for r in t.records: print('|'.join(repr(v) for v in r.values()))\n"
        "    except Exception as e:\n"
        "        print('Error', e)\n"
        "    print('\\f')\n";
    std::string py = dir + "/dbfread_vista.py";
    tvtest::WriteFile(py, script);
    std::string ordre = "/usr/bin/python3 " + py;
    for (auto &c : camins) ordre += " '" + c + "'";
    std::string sortida = tvtest::CommandOutput(ordre + " 2>&1");
    remove(py.c_str());
    std::vector<std::string> vistes;
    size_t p = 0, q;
    while ((q = sortida.find("\f\n", p)) != std::string::npos) {
        vistes.push_back(sortida.substr(p, q - p));
        p = q + 2;
    }
    vistes.resize(camins.size());
    return vistes;
}

// The standard table of the tests: ID N(5), NOM C(10), DATA D(8), OK L(1).
inline std::vector<dbftest::CampCru> CampsBase()
{
    return {{"ID", 'N', 5}, {"NOM", 'C', 10}, {"DATA", 'D', 8}, {"OK", 'L', 1}};
}
inline std::vector<std::string> RegistresBase()
{
    return {"    1Anna      19990102T", "   22Bernat    20240229F", "  333                  ?"};
}

} // namespace edtest
