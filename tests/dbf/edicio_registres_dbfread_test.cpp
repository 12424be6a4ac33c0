// The record edits of DBF tables read back by dbfread (a Python program): the order of the records it
// finds after each edit, in both access modes.
#include "ajuts_edicio_registres.h"

namespace {

TEST_F(EdicioRegistres, EditsGiveTheRecordOrderDbfreadReads)
{
    ASSERT_TRUE(HiHaDbfread());
    std::vector<std::string> fets, esperats;
    for (int memoria = 0; memoria < 2; memoria++) {
        mode_taules = memoria;
        for (const Cas &c : Casos()) {
            SCOPED_TRACE(std::string(c.nom) + (memoria ? " (memory)" : " (stream)"));
            fets.push_back(dir + "/taula" + std::to_string(fets.size()) + ".dbf");
            esperats.push_back(c.esperat);
            FesCas(c, fets.back());
        }
    }
    std::vector<std::string> llegits = OrdresDbfread(fets);
    ASSERT_EQ(llegits.size(), fets.size()) << (llegits.empty() ? "" : llegits.back());
    for (size_t k = 0; k < fets.size(); k++) EXPECT_EQ(llegits[k], esperats[k]) << fets[k];
}

} // namespace
