// What the field edit tests share: the fixture of their table, a new field, and the cases of a structure edit.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_camps_edicio.h"
#include "dbf/f_dbf_tipus.h"
#include "dbf/lect_dbf.h"
#include "edicio_camps_util.h"
#include "general/fitxmem.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/winsis.h"

using namespace dbftest;
using namespace edtest;
namespace fs = std::filesystem;

namespace {

class EdicioCamps : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("edicio_camps");
    }
    void TearDown() override
    {
        OblidaFitxerINI(W(dir + "/t.rel").c_str());
        fs::remove_all(dir);
    }
    std::string Base()
    {
        std::string cami = dir + "/t.dbf";
        tvtest::WriteFile(cami, FesDBF(CampsBase(), RegistresBase()) + "\x1A");
        return cami;
    }
    // Only the table itself (and its REL) is left in the folder.
    void SenseRestes()
    {
        for (auto &e : fs::directory_iterator(dir)) {
            std::string nom = e.path().filename().string();
            EXPECT_TRUE(nom == "t.dbf" || nom == "t.rel" || nom == "esperat.dbf" || nom == "vistes") << nom;
        }
    }
    std::string dir;
};

inline CAMP_BDXP NouCamp(const char *nom, char tipus, uint32_t amplada, uint8_t decimals = 0, const char *descripcio = nullptr)
{
    CAMP_BDXP c;
    InicialitzaCampBDXP(&c);
    EXPECT_TRUE(OmpleCampBDXP(&c, nom, descripcio, tipus, amplada, decimals, 1));
    return c;
}

struct CasEstructura {
    const char *nom;
    std::function<bool(const std::string &)> edita; // on the table's Windows path
    std::vector<CampCru> camps;
    std::vector<std::string> registres;
};

} // namespace
