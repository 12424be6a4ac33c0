// What the append tests share: tables written byte by byte, dbfread's view of them, and the fixture.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_afegeix.h"
#include "dbf_util.h"
#include "general/datahora.h"
#include "general/fitxmem.h"
#include "general/temporal.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

// dbfread's view of each file, one line each: "name:width" of the fields, then the records' values.
inline std::vector<std::string> DbfreadAmplades(const std::vector<std::string> &camins)
{
    return LiniesPython("import sys, dbfread\n"
                        "for f in sys.argv[1:]:\n"
                        "    t = dbfread.DBF(f, load=True)\n"
                        "    print(','.join('%s:%d' % (c.name, c.length) for c in t.fields), end=';')\n"
                        "    print(';'.join('/'.join(str(v) for v in r.values()) for r in t.records))",
                        camins);
}

// A table of a text field NOM (width w) and a number field V (width 4, decimals dec), records given as
// name and value texts.
inline std::string Taula(const std::vector<std::pair<std::string, std::string>> &registres, uint32_t w = 6, uint8_t dec = 0,
                  uint8_t codi_pagina = 0x58, const char *nom_v = "V", char tipus_v = 'N')
{
    std::vector<std::string> r;
    for (auto &[nom, v] : registres) {
        std::string a = nom, b = v;
        a.resize(w, ' ');
        b.insert(0, 4 - b.size(), ' ');
        r.push_back(a + b);
    }
    return FesDBF({{"NOM", 'C', w}, {nom_v, tipus_v, 4, dec}}, r, 3, codi_pagina);
}

class Afegeix : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("afeg");
        desat = ModeGestioMemoriaTaulesParametres;
        ModeGestioMemoriaTaulesParametres = &mode_taules;
    }
    void TearDown() override
    {
        ModeGestioMemoriaTaulesParametres = desat;
        fs::remove_all(dir);
    }
    std::string Caixes()
    {
        std::string s;
        for (auto &b : tvtest::User().boxes) s += b.text + "|";
        return s;
    }
    // No temporary copy is left in the temporary folder.
    void SenseCopies()
    {
        char temporal[MAX_PATH];
        DonaDirectoriTemporal(temporal);
        std::string carpeta = compat::LinuxPath(temporal);
        if (!fs::exists(carpeta)) return;
        for (auto &e : fs::directory_iterator(carpeta))
            EXPECT_NE(e.path().filename().string().rfind("FUS", 0), 0u) << e.path();
    }
    std::string dir;
    int mode_taules = 1;
    int *desat = nullptr;
};

const std::vector<std::pair<std::string, std::string>> kDesti = {{"t0", "1"}, {"t1", "2"}};
const std::vector<std::pair<std::string, std::string>> kOrigen = {{"s0", "7"}, {"s1", "8"}, {"s2", "9"}};

} // namespace
