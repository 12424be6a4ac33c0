// What the tests of a column's distinct values share: the fixture that writes a table and opens it.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "rel/accescamp.h"
#include "rel/odbc_dbf.h"
#include "dbf_util.h"
#include "general/cerca.h"
#include "general/fitxmem.h"
#include "general/ini.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "rel/f_dbf_columnes.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

// Supports tests that compare a column's values held in arrays the fixture owns. Taula writes a
// DBF file and loads its header into t, Textos copies strings out of textos for comparison, and
// TearDown releases the arrays and the table before deleting the folder. Hex spells bytes as
// lowercase digits, two for each byte.
inline std::string Hex(const std::string &s)
{
    static const char d[] = "0123456789abcdef";
    std::string h;
    // Unsigned, so that a byte of 0x80 or more still indexes d within 0 to 15: 0xE9 gives 14 and
    // 9, hence "e9".
    for (unsigned char c : s) {
        h += d[c >> 4];
        h += d[c & 15];
    }
    return h;
}

class ValorsColumna : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("columnes");
    }
    void TearDown() override
    {
        AlliberaValorsColumna(&textos, &doubles);
        if (t) TancaIAlliberaBDXP(t);
        EscriuCadenaINI(nullptr, nullptr, nullptr, nullptr);
        DesaTotsFitxersINI();
        AlliberaCacheINI();
        fs::remove_all(dir);
    }
    BDXP *Taula(const std::string &nom, const std::vector<CampCru> &camps, const std::vector<std::string> &registres,
                uint8_t codi_pagina = 0x58)
    {
        cami = dir + "/" + nom;
        tvtest::WriteFile(cami, FesDBF(camps, registres, 3, codi_pagina));
        if (t) TancaIAlliberaBDXP(t);
        t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
        return t;
    }
    // The strings are copied, so the result outlives textos. n must not exceed the strings textos
    // holds; with n at 0 a null textos is never read.
    std::vector<std::string> Textos(uint32_t n)
    {
        std::vector<std::string> v;
        for (uint32_t i = 0; i < n; i++) v.push_back(textos[i]);
        return v;
    }
    std::string dir, cami;
    BDXP *t = nullptr;
    char **textos = nullptr;
    double *doubles = nullptr;
    uint32_t n_dif = 0, n_no = 0;
};

} // namespace
