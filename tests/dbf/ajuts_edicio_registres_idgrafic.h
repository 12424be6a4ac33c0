// What the tests of one record per graphic identifier share: small arc layers, dbfread's view, the fixture.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <algorithm>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "vector/f_dbf_idgrafic.h"
#include "rel/odbc_dbf.h"
#include "rel/L_REL_qx.h"
#include "dbf_util.h"
#include "general/fitxmem.h"
#include "general/ini.h"
#include "general/ordres.h"

using namespace dbftest;
namespace fs = std::filesystem;

// A named namespace: the test programs are built in batches of files, and the fixture must be one class
// whichever batch each of its three files falls in.
namespace idgrafic_prova {

// A record of the layer's table: the element, a name and a value; flag ' ' unless given.
struct Reg {
    std::string id, nom, valor;
    char marca = ' ';
};

// dbfread's view of each file, one line each: the field names, then each record's values joined by '/'.
inline std::vector<std::string> DbfreadValors(const std::vector<std::string> &camins)
{
    return LiniesPython("import sys, dbfread\n"
                        "for f in sys.argv[1:]:\n"
                        "    t = dbfread.DBF(f, load=True)\n"
                        "    print(','.join(t.field_names), end=';')\n"
                        "    print(';'.join('/'.join(str(v) for v in r.values()) for r in t.records))",
                        camins);
}

class IdGrafic : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("idgraf");
        desat = ModeGestioMemoriaTaulesParametres;
        ModeGestioMemoriaTaulesParametres = &mode_taules;
        // Choosing records records the running program in the layer's lineage: a run without arguments
        // asks no program for its build date (the test program would not answer).
        AlliberaArguments();
        PreparaArgumentsLiniaComandes("prova");
    }
    void TearDown() override
    {
        AlliberaArguments();
        AlliberaCacheINI();
        ModeGestioMemoriaTaulesParametres = desat;
        fs::remove_all(dir);
    }
    // An arc layer of n elements: capa.arc, capaA.dbf (ID_GRAFIC, NOM, V) and capaA.rel.
    void Capa(uint32_t n, const std::vector<Reg> &registres, const std::string &versio = " 1.1", std::string carpeta = "")
    {
        if (carpeta.empty()) carpeta = dir;
        std::string h = "ARC" + versio + '\0' + std::string(32, '\0');
        for (int i = 0; i < 4; i++) h += (char)((n >> (8 * i)) & 0xFF);
        h += std::string(4, '\0') + std::string(n * 8, 'e');
        tvtest::WriteFile(carpeta + "/capa.arc", h);
        std::vector<std::string> r;
        for (auto &x : registres) {
            std::string id = x.id, nom = x.nom, v = x.valor;
            id.insert(0, 5 - id.size(), ' ');
            nom.resize(6, ' ');
            v.insert(0, 3 - v.size(), ' ');
            r.push_back(id + nom + v);
        }
        std::string t = FesDBF({{"ID_GRAFIC", 'N', 5}, {"NOM", 'C', 6}, {"V", 'N', 3}}, r);
        uint32_t off = (uint8_t)t[8] | ((uint8_t)t[9] << 8);
        for (size_t k = 0; k < registres.size(); k++) t[off + k * 15] = registres[k].marca;
        tvtest::WriteFile(carpeta + "/capaA.dbf", t);
        tvtest::WriteFile(carpeta + "/capaA.rel", "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n"
                                              "[TAULA_PRINCIPAL:NOM]\ndescriptor=Name\n");
    }
    std::string Taula() const { return dir + "/capaA.dbf"; }
    std::string Caixes()
    {
        std::string s;
        for (auto &b : tvtest::User().boxes) s += b.text + "|";
        return s;
    }
    std::string dir;
    int mode_taules = 1;
    int *desat = nullptr;
};

inline const std::vector<Reg> kRepetits = {{"0", "a", "1"}, {"1", "b", "1"}, {"1", "b", "2"}, {"1", "b", "1"},
                                    {"2", "c", "5"}, {"2", "c", "5"}, {"2", "c", "7"}};

} // namespace idgrafic_prova

using namespace idgrafic_prova;
