// Whole-table operations of the table handle on DBF and ODBC handles: the files of a tree of DBF tables, and
// the entry points that ODBC tables refuse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/CapcaDBF.h"
#include "rel/odbc_dbf.h"
#include "metadata/odbc_dbf_operacions.h"
#include "odbc_util.h"

using namespace odbctest;

namespace {

// A main table whose first field links n handles over the same DBF file.
BD_TAULA ArbreOperacions(const std::string &dbf, uint32_t n)
{
    // Value-initialised, so the handle starts empty before InicialitzaBD fills it. The header
    // passed in becomes reachable through descriptor, which the next lines dereference without a
    // check, so the DBF must be readable.
    BD_TAULA arrel{};
    InicialitzaBD(&arrel, BD_DBF, LlegeixCapcaleraBDXP(dbf.c_str(), 0), RELACIO_1_1);
    BDXP *b = (BDXP *)arrel.descriptor;
    b->Camp[0].visible = CAMP_AMB_TAULES_ASSOCIADES;
    b->Camp[0].NTaulesAssociades = n;
    // The array is zeroed, so each linked handle also starts empty. NTaulesAssociades must equal
    // its length, because FitxersOberts loops up to that count.
    b->Camp[0].TaulesAssociades = (BD_TAULA *)calloc(n, sizeof(BD_TAULA));
    // The file is read once per link, so each handle has a header of its own with its own open
    // state and can be counted separately.
    for (uint32_t i = 0; i < n; i++)
        InicialitzaBD(&b->Camp[0].TaulesAssociades[i], BD_DBF, LlegeixCapcaleraBDXP(dbf.c_str(), 0), RELACIO_1_1);
    // The copy returned shares the header and the linked array with the local handle, so the tree
    // is released once, through the caller's handle.
    return arrel;
}

// Files open in the tree: the main table's and every linked one's.
uint32_t FitxersOberts(const BD_TAULA &arrel)
{
    const BDXP *b = (const BDXP *)arrel.descriptor;
    uint32_t n = EsFitxerBDXPObert(b) ? 1 : 0;
    for (uint32_t i = 0; i < b->Camp[0].NTaulesAssociades; i++)
        n += EsFitxerBDXPObert((const BDXP *)b->Camp[0].TaulesAssociades[i].descriptor) ? 1 : 0;
    return n;
}

TEST(OperacionsTaulaODBC, FilesOfATreeOpenOnlyUpTo40Tables)
{
    Prepara();
    std::string dbf = tvtest::NewFolder("operacions") + "/comarques.dbf";
    tvtest::WriteFile(dbf, tvtest::ReadFile(tvtest::Fixture("externs/gdal/comarques.dbf")));
    std::string cami = tvtest::W(dbf);
    // The main table counts towards the limit: 39 links make 40 tables, which all open with result
    // 0. With 40 links there are 41 tables; the result is 2 and no file stays open, not even the
    // first 40.
    struct Cas {
        uint32_t enllacades;
        int resultat;
        uint32_t oberts;
    } casos[] = {{39, 0, 40}, {40, 2, 0}};
    for (const Cas &c : casos) {
        BD_TAULA arrel = ArbreOperacions(cami, c.enllacades);
        ASSERT_NE(arrel.descriptor, nullptr);
        EXPECT_EQ(ObreFitxersArbreBDSiCap(&arrel), c.resultat) << c.enllacades;
        EXPECT_EQ(FitxersOberts(arrel), c.oberts) << c.enllacades;
        // Closing runs after the refused case too, where nothing is open, and the count must be
        // zero both times.
        TancaFitxersArbreBD(&arrel);
        EXPECT_EQ(FitxersOberts(arrel), 0u);
        AlliberaBD(&arrel);
    }
}

// A field made through the DBF-or-ODBC entry point goes after the table's last field, as dbfread reads it.
TEST(OperacionsTaulaODBC, FieldAddedAfterTheLastOne)
{
    Prepara();
    std::string dbf = tvtest::NewFolder("operacions_camp") + "/comarques.dbf";
    tvtest::WriteFile(dbf, tvtest::ReadFile(tvtest::Fixture("externs/gdal/comarques.dbf")));
    // Prints two lines: the field names joined by commas, then the record count and the number of
    // distinct NOU values. Without NOU the second part is empty, so the line is the count followed
    // by one space.
    const std::string noms = "import sys, dbfread\nt = dbfread.DBF(sys.argv[1], encoding='latin-1')\nprint(','.join(t.field_names))\n"
                             "print(len(t), len(set(r['NOU'] for r in t)) if 'NOU' in t.field_names else '')";
    std::string ordre = "/usr/bin/python3 -c " + tvtest::QuoteForCommand(noms) + " " + tvtest::QuoteForCommand(dbf) + " 2>&1";
    std::string abans = tvtest::CommandOutput(ordre);
    ASSERT_NE(abans.find('\n'), std::string::npos) << abans;
    CAMP_BDXP camp{};
    InicialitzaCampBDXP(&camp);
    ASSERT_TRUE(OmpleCampBDXP(&camp, "NOU", "", 'C', 12, 0, CAMP_VISIBLE));
    tvtest::ResetUser();
    // The refused call comes first because abans describes the file without NOU. The same camp
    // then serves the DBF call.
    EXPECT_EQ(Crea_Camp_BDXP_O_BDODBC(tvtest::W(dbf).c_str(), &camp, BD_ODBC), 0);
    EXPECT_EQ(tvtest::CommandOutput(ordre), abans) << "refused for ODBC";
    EXPECT_EQ(Crea_Camp_BDXP_O_BDODBC(tvtest::W(dbf).c_str(), &camp, BD_DBF), 1);
    std::string despres = tvtest::CommandOutput(ordre);
    EXPECT_EQ(despres.substr(0, despres.find('\n')), abans.substr(0, abans.find('\n')) + ",NOU");
    // Every record keeps its place, the new cells blank (one distinct value).
    std::string registres = abans.substr(abans.find('\n') + 1);
    // With 5 records, registres would be "5 " plus a newline; the text before the space is "5", so
    // the expected line is "5 1".
    EXPECT_EQ(despres.substr(despres.find('\n') + 1), registres.substr(0, registres.find(' ')) + " 1\n");
    AlliberaExtresCampBDXP(&camp);
}

TEST(OperacionsTaulaODBC, OdbcHandlesAreRefusedAndLeaveTheirArguments)
{
    Prepara();
    tvtest::ResetUser();
    // A known text in the buffer shows whether the refused call wrote to it.
    char desti[MAX_PATH] = "abans";
    EXPECT_EQ(Desa_Nom_DBF_o_TaulaODBC(desti, "nou.dbf", BD_ODBC), 0);
    EXPECT_STREQ(desti, "abans");
    EXPECT_TRUE(AlgunaCaixaConte("Still not implemented. (Desa_Nom_DBF_o_TaulaODBC() for ODBC)"));
    EXPECT_EQ(Desa_Nom_DBF_o_TaulaODBC(desti, "nou.dbf", BD_DBF), 1);
    EXPECT_STREQ(desti, "nou.dbf");
    BD_TAULA odbc{};
    InicialitzaBD(&odbc, BD_ODBC, nullptr, RELACIO_1_1);
    tvtest::ResetUser();
    // The return value is 1 for both values of the second argument; only the message differs. The
    // reset between the calls makes the empty box list speak for the second one alone.
    EXPECT_EQ(ObreFitxerBD(&odbc, 1), 1);
    EXPECT_TRUE(AlgunaCaixaConte("Still not implemented. (ODBC a [PRINCIPAL])"));
    tvtest::ResetUser();
    EXPECT_EQ(ObreFitxerBD(&odbc, 0), 1);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_EQ(Llegeix_Capcalera_BDXP_O_BDODBC(&odbc, "x.dbf"), 0);
    EXPECT_EQ(odbc.descriptor, nullptr);
    EXPECT_EQ(AfegeixCamps_BDXP_O_BDODBC(nullptr, BD_DBF, 1), 0);
    EXPECT_TRUE(AlgunaCaixaConte("Internal Error. Program will abort."));
    // The first argument comes back as the result, even with a null handle.
    EXPECT_EQ(AlliberaBDODBCIRetorna(7, nullptr), 7);
}

} // namespace
