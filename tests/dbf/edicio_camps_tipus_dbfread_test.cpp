// Width and decimal changes of DBF fields, and an extended table made classical, read by dbfread (a Python
// program).
#include "ajuts_edicio_camps_tipus.h"

namespace {

// Each case edits the same working path, so its result is copied aside before the next one
// overwrites it. One dbfread run then reads all the copies and returns its views in the order of
// the paths, so index k pairs a view with its case.
TEST_F(EdicioTipus, WidthAndDecimalChangesAsDbfreadReadsThem)
{
    ASSERT_TRUE(HiHaDbfread());
    const std::vector<CasAmplada> casos = CasosAmplada();
    std::vector<std::string> vistes;
    for (const CasAmplada &cas : casos) {
        SCOPED_TRACE(cas.nom);
        Taula(cas.camp, cas.cells);
        FesCasAmplada(cas, cami);
        // The name uses the size before the push, so the first copy is r0.dbf and back() is the
        // path just added.
        vistes.push_back(dir + "/r" + std::to_string(vistes.size()) + ".dbf");
        fs::copy_file(cami, vistes.back());
    }
    std::vector<std::string> llegides = Dbfread(vistes, dir);
    for (size_t k = 0; k < vistes.size(); k++) {
        EXPECT_EQ(llegides[k].find("Error"), std::string::npos) << casos[k].nom << llegides[k];
        EXPECT_NE(llegides[k].find(std::string(casos[k].esperat.nom) + " " + casos[k].esperat.tipus), std::string::npos)
            << llegides[k];
    }
}

TEST_F(EdicioTipus, AnExtendedTableMadeClassicalAsDbfreadReadsIt)
{
    ASSERT_TRUE(HiHaDbfread());
    std::vector<std::string> registres;
    tvtest::WriteFile(cami, TaulaEstesa(&registres));
    tvtest::ResetUser();
    int canviat = 0, interactiu = 0;
    ASSERT_EQ(ConverteixDBFEstesaAClassica(W(cami).c_str(), &canviat, &interactiu), 0);
    EXPECT_EQ(canviat, 1);
    std::string vista = Dbfread({cami}, dir)[0];
    EXPECT_EQ(vista.find("Error"), std::string::npos) << vista.substr(0, 300);
    // The view prints each value with Python's repr, joined by '|'. The quotes therefore pin the
    // text at exactly 100 letters, with nothing left over from a wider field.
    EXPECT_NE(vista.find("'" + std::string(100, 'c') + "'|'nom2'"), std::string::npos) << vista.substr(0, 300);
}

} // namespace
