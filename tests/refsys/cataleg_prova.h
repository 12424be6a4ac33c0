// Helpers of the catalogue tests: a folder that the catalogue searches first (the working data folder)
// with master and user tables written byte by byte, and a clean catalogue around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../dbf/dbf_util.h"
#include "general/ordres.h"
#include "refsys/cataleg_sr.h"
#include "testenv.h"

namespace tvcat {

// A table as text: field names with widths (all 'C' unless the width is negative: 'N' of that width),
// then records as values in field order.
struct Taula {
    std::vector<std::pair<std::string, int>> camps;
    std::vector<std::vector<std::string>> registres;
    std::vector<bool> esborrats = {};
};

inline std::string FesTaula(const Taula &t)
{
    std::vector<dbftest::CampCru> camps;
    for (auto &c : t.camps)
        camps.push_back({c.first, c.second < 0 ? 'N' : 'C', (uint32_t)(c.second < 0 ? -c.second : c.second)});
    std::vector<std::string> registres;
    for (auto &r : t.registres) {
        std::string bytes;
        for (size_t i = 0; i < camps.size(); i++) {
            std::string v = i < r.size() ? r[i] : "";
            size_t w = camps[i].amplada;
            if (v.size() > w) v.resize(w);
            if (camps[i].tipus == 'N') bytes += std::string(w - v.size(), ' ') + v;
            else bytes += v + std::string(w - v.size(), ' ');
        }
        registres.push_back(bytes);
    }
    std::string s = dbftest::FesDBF(camps, registres);
    // Deleted records carry '*' as their flag.
    if (!t.esborrats.empty()) {
        uint32_t capcalera = (uint8_t)s[8] | ((uint8_t)s[9] << 8);
        uint32_t llarg = (uint8_t)s[10] | ((uint8_t)s[11] << 8);
        for (size_t i = 0; i < t.esborrats.size(); i++)
            if (t.esborrats[i]) s[capcalera + i * llarg] = '*';
    }
    return s;
}

// Each test gets its own data folder, searched first, and a catalogue loaded afresh.
class CatalegProva : public ::testing::Test {
  protected:
    std::string carpeta; // Linux path
    char *directori_anterior = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        AlliberaTaulesCatalegSR();
        carpeta = tvtest::NewFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        directori_anterior = DirectoriTreball;
        directori_propi = strdup(dbftest::W(carpeta).c_str());
        DirectoriTreball = directori_propi;
    }
    void TearDown() override
    {
        AlliberaTaulesCatalegSR();
        DirectoriTreball = directori_anterior;
        free(directori_propi);
    }
    void Escriu(const std::string &nom, const std::string &bytes) { tvtest::WriteFile(carpeta + "/" + nom, bytes); }
    void Escriu(const std::string &nom, const Taula &t) { Escriu(nom, FesTaula(t)); }
    std::string Cami(const std::string &nom) const { return dbftest::W(carpeta + "/" + nom); }

    // The value of a lookup, or "<none>".
    static std::string Valor(const char *camp, const char *clau, int ocurrencia, int entrada, const char *camp_clau,
                             const char *rel, uint32_t flags, size_t mida = 80)
    {
        std::vector<char> out(mida + 1, '\x7F');
        char *r = LlegeixCampCatalegSR(out.data(), mida, camp, clau, ocurrencia, entrada, camp_clau, rel, flags);
        return r ? std::string(r) : std::string("<none>");
    }

  private:
    char *directori_propi = nullptr;
};

} // namespace tvcat
