// Appending DBF tables: the pairs of structures refused, which leave both tables alone. The appends
// themselves, read back by dbfread, and a real write failure are in edicio_registres_afegeix_posix_test.cpp.
#include <gtest/gtest.h>

#include "ajuts_edicio_registres_afegeix.h"

namespace {

// Each case writes a source and a destination table, calls FusionaFitxersDBF and checks its
// result, the text of the boxes shown and the bytes of both files. The width flag excuses only
// differing widths: names, types, decimals or field counts that differ are still refused with it
// set. A source without records counts as success, with a notice, and also leaves the destination
// as it was. A table is not merged into itself, even when its path is spelt with another case or
// an extra "./".
TEST_F(Afegeix, RefusedPairsLeaveBothTablesAlone)
{
    struct Cas {
        const char *nom;
        std::string origen, desti;
        int adapta;
        bool resultat;
        std::string caixa;
        // The last two cases point this at the source itself and leave desti empty, so no second
        // file is written.
        const char *cami_desti = "/desti.dbf";
    } casos[] = {
        {"widths differ without adapting", Taula(kOrigen, 10), Taula(kDesti, 12), 0, false,
         "Tables to merge have different structure.|"},
        {"names differ", Taula(kOrigen, 6, 0, 0x58, "W"), Taula(kDesti), FUSIONA_ADAPTA_AMPLADES, false,
         "Tables to merge have different structure.|"},
        {"types differ", Taula(kOrigen, 6, 0, 0x58, "V", 'C'), Taula(kDesti), FUSIONA_ADAPTA_AMPLADES, false,
         "Tables to merge have different structure.|"},
        {"decimals differ", Taula(kOrigen, 6, 1), Taula(kDesti, 6, 0), FUSIONA_ADAPTA_AMPLADES, false,
         "Tables to merge have different structure.|"},
        {"field counts differ", FesDBF({{"NOM", 'C', 10}}, {"abc"}), Taula(kDesti), FUSIONA_ADAPTA_AMPLADES, false,
         "Tables to merge have different structure.|"},
        {"code pages differ", Taula(kOrigen, 6, 0, 0x14), Taula(kDesti, 6, 0, 0x58), 0, false,
         "Tables to merge have different structure. Character sets are different.|"},
        {"a source without records", Taula({}), Taula(kDesti), 0, true, "There are no records to merge.|"},
        {"a source without records, widths to adapt", Taula({}, 12), Taula(kDesti, 6), FUSIONA_ADAPTA_AMPLADES, true,
         "There are no records to merge.|"},
        {"the same table", Taula(kOrigen), "", 0, false, "", "/origen.dbf"},
        {"the same table spelt otherwise", Taula(kOrigen), "", 0, false, "", "/./ORIGEN.DBF"},
    };
    for (auto &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        std::string origen = dir + "/origen.dbf", desti = dir + c.cami_desti;
        tvtest::WriteFile(origen, c.origen);
        if (!c.desti.empty()) tvtest::WriteFile(desti, c.desti);
        EXPECT_EQ(FusionaFitxersDBF(W(origen).c_str(), W(desti).c_str(), c.adapta), c.resultat);
        // An empty caixa stands for the same-table message, which quotes both paths as they were
        // given and so depends on the folder made at run time.
        if (c.caixa.empty()) {
            EXPECT_EQ(Caixes(), "Tables " + W(origen) + " and " + W(desti) + " cannot be equal.|");
        } else {
            EXPECT_EQ(Caixes(), c.caixa);
        }
        EXPECT_TRUE(tvtest::ReadFile(origen) == c.origen);
        if (!c.desti.empty()) {
            EXPECT_TRUE(tvtest::ReadFile(desti) == c.desti);
        }
        SenseCopies();
        // The next case must not find this destination; in the same-table cases there is none, and
        // fs::remove then just returns false.
        fs::remove(dir + "/desti.dbf");
    }
}

} // namespace
