// What the record-edit tests share: tables whose records say their first place, their order read straight
// from the bytes or by dbfread, the fixture, and the table of edits with the order each gives.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_registres_edicio.h"
#include "dbf/lect_dbf.h"
#include "dbf_util.h"
#include "general/datahora.h"
#include "general/fitxmem.h"

using namespace dbftest;
namespace fs = std::filesystem;

// The fixture is one class for every file that uses it (gtest keeps one fixture per suite), so it stands
// outside the unnamed namespace.
class EdicioRegistres : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("edreg");
        desat = ModeGestioMemoriaTaulesParametres;
        ModeGestioMemoriaTaulesParametres = &mode_taules;
    }
    void TearDown() override
    {
        ModeGestioMemoriaTaulesParametres = desat;
        fs::remove_all(dir);
    }
    // Nothing but the tables is left in the folder.
    void NomesTaules()
    {
        for (auto &e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().extension(), ".dbf") << e.path();
    }
    std::string dir;
    int mode_taules = 1;
    int *desat = nullptr;
};

namespace {

constexpr uint32_t kAmplada = 6; // the ID field; records are 1 + 6 + 4 bytes

// A table whose record k holds "r<k>" in its ID field and k in its N field.
inline std::string TaulaDeN(uint32_t n)
{
    std::vector<std::string> r;
    for (uint32_t k = 0; k < n; k++) {
        std::string id = "r" + std::to_string(k);
        id.resize(kAmplada, ' ');
        std::string v = std::to_string(k % 10000);
        r.push_back(id + std::string(4 - v.size(), ' ') + v);
    }
    return FesDBF({{"ID", 'C', kAmplada}, {"V", 'N', 4}}, r);
}

// The ID fields of a table file as "r0,r1,_,..." ('_' a blank record), read straight from the bytes.
inline std::string Ordre(const std::string &bytes)
{
    uint32_t off = (uint8_t)bytes[8] | ((uint8_t)bytes[9] << 8);
    uint32_t l = (uint8_t)bytes[10] | ((uint8_t)bytes[11] << 8);
    uint32_t n = (uint8_t)bytes[4] | ((uint8_t)bytes[5] << 8) | ((uint8_t)bytes[6] << 16) | ((uint32_t)(uint8_t)bytes[7] << 24);
    std::string s;
    for (uint32_t k = 0; k < n && off + (uint64_t)(k + 1) * l <= bytes.size(); k++) {
        std::string id = bytes.substr(off + (size_t)k * l + 1, kAmplada);
        while (!id.empty() && id.back() == ' ') id.pop_back();
        s += (k ? "," : "") + (id.empty() ? std::string("_") : id);
    }
    return s;
}

// dbfread's reading of files, one line each in the form of Ordre: the ID of every record.
inline std::vector<std::string> OrdresDbfread(const std::vector<std::string> &camins)
{
    return LiniesPython("import sys, dbfread\n"
                        "for f in sys.argv[1:]:\n"
                        "    t = dbfread.DBF(f, load=True)\n"
                        "    print(','.join((r['ID'] or '_') for r in t.records))",
                        camins);
}
inline std::string OrdreDbfread(const std::string &cami)
{
    auto l = OrdresDbfread({cami});
    return l.size() == 1 ? l[0] : std::string("?");
}

inline std::string Sequencia(std::initializer_list<int> ids)
{
    std::string s;
    for (int k : ids) s += (s.empty() ? "" : ",") + (k < 0 ? std::string("_") : "r" + std::to_string(k));
    return s;
}


struct Cas {
    const char *nom;
    uint32_t registres;
    std::function<bool(const std::string &)> fes; // on the table's Windows path
    std::string esperat;
    enum { AVUI, IGUAL, DONADA } data = AVUI; // the update date: today's, unchanged, or 2021-08-09
};

inline std::vector<Cas> Casos()
{
    auto bdxp = [](std::function<int(BDXP *)> f) {
        return [f](const std::string &w) {
            BDXP *t = LlegeixCapcaleraBDXP(w.c_str(), 0);
            if (!t) return false;
            strcpy(t->ModeLectura, "r+b");
            EstableixModeAccesBDXP(t);
            int r = f(t);
            AlliberaBDXP(t);
            return r == 0;
        };
    };
    static char a[] = " n0    1111", b[] = " n1    2222";
    static char *nous[] = {a, b};
    auto escriu = [](int32_t despres) {
        return [despres](const std::string &w) {
            BDXP *t = LlegeixCapcaleraBDXP(w.c_str(), 0);
            if (!t) return false;
            strcpy(t->ModeLectura, "r+b");
            EstableixModeAccesBDXP(t);
            int r = EscriuRegistresNousBDXP(t, 2, nous, despres, 9, 8, 2021);
            bool be = r == 1 && t->nRegistres == LlegeixNRegistresDBF(w.c_str()) && t->any == 2021;
            AlliberaBDXP(t);
            return be;
        };
    };
    return {
        {"remove a middle range", 8, [](auto &w) { return EsborraRangRegistresFitxerDBF(w.c_str(), 2, 4, 1); },
         Sequencia({0, 1, 5, 6, 7})},
        {"remove the last records", 8, [](auto &w) { return EsborraRangRegistresFitxerDBF(w.c_str(), 5, 7, 1); },
         Sequencia({0, 1, 2, 3, 4})},
        {"remove the first record", 3, [](auto &w) { return EsborraRangRegistresFitxerDBF(w.c_str(), 0, 0, 1); },
         Sequencia({1, 2})},
        {"remove every record", 4, [](auto &w) { return EsborraRangRegistresFitxerDBF(w.c_str(), 0, 3, 1); }, ""},
        {"blank room before the first record", 10,
         [](auto &w) { return InsereixRegistresFitxerDBF(w.c_str(), -1, 3, 1, 1); },
         Sequencia({-1, -1, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {"room that keeps the records moved up", 6,
         [](auto &w) { return InsereixRegistresFitxerDBF(w.c_str(), 3, 2, 1, 0); }, Sequencia({0, 1, 2, 3, 4, 5, 4, 5})},
        {"room past the end of the table", 3, [](auto &w) { return InsereixRegistresFitxerDBF(w.c_str(), 1, 3, 1, 0); },
         Sequencia({0, 1, 2, -1, -1, 2})},
        {"room after the last record", 2, [](auto &w) { return InsereixRegistresFitxerDBF(w.c_str(), 1, 2, 1, 1); },
         Sequencia({0, 1, -1, -1})},
        {"no room asked", 2, [](auto &w) { return InsereixRegistresFitxerDBF(w.c_str(), 0, 0, 1, 1); },
         Sequencia({0, 1}), Cas::IGUAL},
        {"move a block forward", 8, [](auto &w) { return MouRegistresFitxerDBF(w.c_str(), 0, 2, 5, 1); },
         Sequencia({2, 3, 4, 5, 0, 1, 6, 7})},
        {"move a block to the front", 8, [](auto &w) { return MouRegistresFitxerDBF(w.c_str(), 5, 2, -1, 1); },
         Sequencia({5, 6, 0, 1, 2, 3, 4, 7})},
        {"move a block behind the last record", 5, [](auto &w) { return MouRegistresFitxerDBF(w.c_str(), 1, 2, 4, 1); },
         Sequencia({0, 3, 4, 1, 2})},
        {"copy a block into itself", 5, bdxp([](BDXP *t) { return MouOCopiaRegistresBDXP(t, 2, 2, 2, 1, 1); }),
         Sequencia({0, 1, 2, 2, 3, 3, 4})},
        {"copy a block to the front", 4, bdxp([](BDXP *t) { return MouOCopiaRegistresBDXP(t, 2, 2, -1, 1, 1); }),
         Sequencia({2, 3, 0, 1, 2, 3})},
        {"duplicate a block once", 5, [](auto &w) { return DuplicaRegistresFitxerDBF(w.c_str(), 2, 2, 1, 1); },
         Sequencia({0, 1, 2, 3, 2, 3, 4})},
        {"duplicate the last record three times", 3,
         [](auto &w) { return DuplicaRegistresFitxerDBF(w.c_str(), 2, 1, 3, 1); }, Sequencia({0, 1, 2, 2, 2, 2})},
        {"blank a range", 4, [](auto &w) { return BuidaRangRegistresFitxerDBF(w.c_str(), 1, 2, 1); },
         Sequencia({0, -1, -1, 3}), Cas::IGUAL},
        {"blank an empty table", 0, [](auto &w) { return BuidaRangRegistresFitxerDBF(w.c_str(), 3, 1, 1); }, "", Cas::IGUAL},
        {"given records appended", 3, escriu(7), Sequencia({0, 1, 2}) + ",n0,n1", Cas::DONADA},
        {"given records after the last", 3, escriu(2), Sequencia({0, 1, 2}) + ",n0,n1", Cas::DONADA},
        {"given records in front", 3, escriu(-1), "n0,n1," + Sequencia({0, 1, 2}), Cas::DONADA},
        {"given records in the middle", 3, escriu(0), "r0,n0,n1,r1,r2", Cas::DONADA},
        {"given records into an empty table", 0, escriu(-1), "n0,n1", Cas::DONADA},
    };
}

// Runs one case on a new table at a Linux path, in the access mode the fixture holds; what is done to the
// table first (its permission bits, say) is given by the caller. The table's bytes before the edit.
inline std::string FesCas(const Cas &c, const std::string &cami, const std::function<void()> &abans_de_fer = {})
{
    tvtest::WriteFile(cami, TaulaDeN(c.registres));
    if (abans_de_fer) abans_de_fer();
    std::string abans = tvtest::ReadFile(cami);
    EXPECT_TRUE(c.fes(W(cami)));
    EXPECT_TRUE(tvtest::User().boxes.empty()) << DarreraCaixa();
    return abans;
}

} // namespace
