// What the tests of column cells share: the fixture that writes a table and opens it.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/lect_dbf.h"
#include "dbf_util.h"
#include "general/fitxer.h"
#include "general/fitxmem.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "rel/f_dbf_columnes.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

// Gives a test a folder and at most one loaded table, held in t. Taula writes the given fields and
// records to a DBF file in that folder and reads its header back into t; TearDown releases the
// table before deleting the folder that holds its file.
class CellesColumna : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("celles");
    }
    void TearDown() override
    {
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
        // The fixture keeps ownership: a pointer returned by an earlier call dangles after the
        // next one, and a test that releases t itself must null it.
        if (t) TancaIAlliberaBDXP(t);
        t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
        return t;
    }
    std::string dir, cami;
    BDXP *t = nullptr;
};

} // namespace
