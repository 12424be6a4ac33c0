// Opening and closing tables, and cell and record access.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "dbf/CapcaDBF.h"
#include "dbf/lect_dbf.h"
#include "dbf_util.h"
#include "general/fitxer.h"
#include "general/fitxmem.h"
#include "general/memoria.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

class Acces : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("acces");
        cami = dir + "/t.dbf";
        tvtest::WriteFile(cami, FesDBF({{"ID", 'N', 5}, {"NOM", 'C', 6}, {"DATA", 'D', 8}},
                                       {"    1Alfa  19950305", "   22Beta  20240229", "  333      20000101"}));
    }
    void TearDown() override
    {
        ModeAvisosBD = 0;
        fs::remove_all(dir);
    }
    BDXP *LlegeixCapcalera() { return LlegeixCapcaleraBDXP(W(cami).c_str(), 0); }
    void Toca(int segons)
    {
        fs::last_write_time(cami, fs::last_write_time(cami) + std::chrono::seconds(segons));
    }
    std::string dir, cami;
};

TEST_F(Acces, AFileChangedOnDiskIsRefusedAcceptedOrAskedAbout)
{
    struct Cas {
        int mode;
        int resposta; // queued answer, 0 none
        int resultat;
        bool caixa;
    } casos[] = {{0, 0, 1, false}, {2, 0, 0, false}, {1, IDNO, 0, true}, {1, IDYES, 1, true}};
    for (const Cas &c : casos) {
        BDXP *t = LlegeixCapcalera();
        ASSERT_NE(t, nullptr);
        strcpy(t->ModeLectura, "rb");
        Toca(10);
        tvtest::ResetUser();
        if (c.resposta) tvtest::User().QueueAnswer(c.resposta);
        ModeAvisosBD = c.mode;
        EXPECT_EQ(ObreFitxerBDXP(t, -1), c.resultat) << c.mode;
        EXPECT_EQ(AlgunaCaixaConte("has changed. Reload from disk?"), c.caixa) << c.mode;
        if (c.resultat == 0) {
            TancaFitxerBDXP(t, -1);
            // The snapshot was renewed: the next open sees no change.
            ModeAvisosBD = 0;
            EXPECT_EQ(ObreFitxerBDXP(t, -1), 0);
            TancaFitxerBDXP(t, -1);
        }
        AlliberaBDXP(t);
    }
    // A size change is always refused; with reports the user is told.
    BDXP *t = LlegeixCapcalera();
    tvtest::WriteFile(cami, tvtest::ReadFile(cami) + "X");
    ModeAvisosBD = 2;
    EXPECT_EQ(ObreFitxerBDXP(t, -1), 1);
    tvtest::ResetUser();
    ModeAvisosBD = 1;
    EXPECT_EQ(ObreFitxerBDXP(t, -1), 1);
    EXPECT_TRUE(AlgunaCaixaConte("has changed and will be reloaded from disk."));
    AlliberaBDXP(t);
    // ReobreBDXP reads a changed table again.
    t = LlegeixCapcalera();
    ASSERT_NE(t, nullptr);
    tvtest::WriteFile(cami, tvtest::ReadFile(cami) + "YY");
    ModeAvisosBD = 0;
    EXPECT_EQ(ReobreBDXP(&t, -1), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(EsFitxerBDXPObert(t));
    // A table opened to be written anew is never compared.
    TancaFitxerBDXP(t, -1);
    tvtest::WriteFile(cami, tvtest::ReadFile(cami) + "Z");
    strcpy(t->ModeLectura, "wb");
    t->ModeAcces = MODE_ACCES_FLUX;
    EXPECT_EQ(ObreFitxerBDXP_Avis(t, -1, 1), 0);
    TancaFitxerBDXP(t, -1);
    AlliberaBDXP(t);
}

TEST_F(Acces, MemoryModeWritesBackBeforeTheSnapshot)
{
    BDXP *t = LlegeixCapcalera();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ModeAcces, (uint32_t)MODE_ACCES_MEMORIA); // the program's default for small files
    strcpy(t->ModeLectura, "r+b");
    ASSERT_EQ(ObreFitxerBDXP(t, -1), 0);
    ASSERT_NE(t->pfmBD, nullptr);
    char nom[] = "Gamma ";
    ASSERT_EQ(EscriuCellaBDXP(t, 1, 2, nom, 1), 1);
    TancaFitxerBDXP(t, -1);
    EXPECT_EQ(ObreFitxerBDXP(t, -1), 0); // unchanged for the next open
    char cella[8] = {0};
    ASSERT_EQ(LlegeixCellaBDXP(t, 1, 2, cella), 1);
    EXPECT_STREQ(cella, "Gamma ");
    TancaFitxerBDXP(t, -1);
    // Only read, the table is read through a stream: no copy of the file is held.
    strcpy(t->ModeLectura, "rb");
    ASSERT_EQ(ObreFitxerBDXP(t, -1), 0);
    EXPECT_EQ(t->pfmBD, nullptr);
    EXPECT_NE(t->pfBD, nullptr);
    ASSERT_EQ(LlegeixCellaBDXP(t, 1, 2, cella), 1);
    EXPECT_STREQ(cella, "Gamma ");
    TancaFitxerBDXP(t, -1);
    AlliberaBDXP(t);
    EXPECT_NE(tvtest::ReadFile(cami).find("Gamma"), std::string::npos);
}

TEST_F(Acces, CellsAndRecords)
{
    BDXP *t = LlegeixCapcalera();
    ASSERT_NE(t, nullptr);
    char cella[16] = {0};
    // Record 0 of field 0 lies at the header length + 1.
    ASSERT_EQ(LlegeixCellaBDXPObrint(t, 0, 0, cella), 1);
    EXPECT_STREQ(cella, "    1");
    EXPECT_EQ(tvtest::ReadFile(cami).substr(t->OffsetPrimerRegistre + 1, 5), "    1");
    EXPECT_FALSE(EsFitxerBDXPObert(t));
    // The raw cell is terminated right after its width, whatever the buffer held (the 'C' cell is also
    // converted, which must stop at the cell's end).
    for (uint32_t camp : {0u, 1u, 2u}) {
        memset(cella, 'x', sizeof cella - 1);
        cella[sizeof cella - 1] = '\0';
        ASSERT_EQ(LlegeixCellaBDXPObrint(t, camp, 1, cella), 1) << camp;
        EXPECT_EQ(strlen(cella), t->Camp[camp].BytesPerCamp) << camp;
    }
    EXPECT_STREQ(cella, "20240229");
    ASSERT_EQ(LlegeixCellaBDXPText(t, -1, 1, 2, cella), 1);
    EXPECT_STREQ(cella, ""); // a blank cell
    EXPECT_EQ(LlegeixCellaBDXPText(t, -1, 7, 2, cella), 0);

    // Runs of one graphic identifier: k counts from the end when negative; the run may be given by its
    // first byte offset.
    EXPECT_STREQ(LlegeixCellaDUnIdGrafic_DBF(cella, t, -1, 0, -1, 0, 3), "  333");
    EXPECT_STREQ(LlegeixCellaDUnIdGrafic_DBF(cella, t, -1, 0, 0, -(int64_t)(t->OffsetPrimerRegistre + t->BytesPerRegistre), 2), "   22");
    EXPECT_EQ(LlegeixCellaDUnIdGrafic_DBF(cella, t, -1, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(LlegeixCellaDUnIdGrafic_DBF(cella, t, -1, 0, 3, 0, 3), nullptr);

    std::string registre(t->BytesPerRegistre, '?');
    ASSERT_EQ(LlegeixRegistreBDXPObrint(t, 1, registre.data()), 1);
    EXPECT_EQ(registre, "    22Beta  20240229");
    struct Cas {
        const char *camp, *text, *cella;
    } casos[] = {{"ID", "12", "   12"}, {"nom", "12", "12    "}, {"NOM", "1234567", "123456"}};
    for (const Cas &c : casos) {
        std::string r(t->BytesPerRegistre, '#');
        ASSERT_EQ(EscriuValorCampARegistre(t, r.data(), c.camp, c.text), 0);
        int32_t i = CercaIndexCamp(t, -1, c.camp);
        EXPECT_EQ(r.substr(t->Camp[i].BytesAcumulats, t->Camp[i].BytesPerCamp), c.cella);
    }
    tvtest::ResetUser();
    std::string r(t->BytesPerRegistre, ' ');
    EXPECT_EQ(EscriuValorCampARegistre(t, r.data(), "NO_HI_ES", "x"), 1);
    EXPECT_TRUE(AlgunaCaixaConte("Cannot find the field NO_HI_ES"));

    // Whole records and records of spaces.
    std::string nou = "  4444Delta 19991231";
    ASSERT_EQ(EscriuRegistreBDXPObrint(t, 2, nou.data()), 1);
    ASSERT_EQ(EscriuRegistreBDXPObrint(t, 0, nullptr), 1);
    ASSERT_EQ(LlegeixRegistreBDXPObrint(t, 0, registre.data()), 1);
    EXPECT_EQ(registre, std::string(t->BytesPerRegistre, ' '));
    ASSERT_EQ(LlegeixRegistreBDXPObrint(t, 2, registre.data()), 1);
    EXPECT_EQ(registre, nou);
    EXPECT_EQ(DonaLongitudMaximaTextCamp(t, 1), 5);
    EXPECT_EQ(DonaLongitudMaximaTextCamp(t, 0), -3);
    EXPECT_EQ(DonaLongitudMaximaTextCamp(t, 9), -2);
    EXPECT_EQ(DonaLongitudMaximaTextCampDBF(W(cami.substr(0, cami.size() - 4)).c_str(), 1), 5);
    AlliberaBDXP(t);
}

TEST_F(Acces, RowsOfChosenFields)
{
    BDXP *t = LlegeixCapcalera();
    ASSERT_NE(t, nullptr);
    char **files = nullptr;
    uint32_t longitud = 0;
    uint32_t llista[] = {2, 0};
    ASSERT_EQ(LlegeixValorsCampsBDXP_Opcions(t, 2, llista, &files, 1, 1, 0, &longitud), 1);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(longitud, 1u + 8 + 1 + 5 + 1 + 1);
    EXPECT_EQ(std::string(files[1], longitud), std::string(" 20240229\0   22\0\0", longitud));
    AlliberaMatriu2DGlobal(files);

    // All fields, no separators, trailing blanks cut.
    ASSERT_EQ(LlegeixValorsCampsBDXP(t, -1, nullptr, &files, VALORS_CAMPS_TREU_FINALS, &longitud), 1);
    EXPECT_EQ(longitud, 5u + 6 + 8 + 1);
    EXPECT_EQ(std::string(files[0], 5), "    1");
    EXPECT_STREQ(files[0] + 5, "Alfa");
    AlliberaMatriu2DGlobal(files);

    // Leading blanks removed through the process-wide setting.
    TreuBlancsInicialsCamps = 1;
    uint32_t un[] = {0};
    ASSERT_EQ(LlegeixValorsCampsBDXP_Opcions(t, 1, un, &files, 1, 0, 0, &longitud), 1);
    TreuBlancsInicialsCamps = 0;
    EXPECT_STREQ(files[2], "333");
    AlliberaMatriu2DGlobal(files);

    uint32_t dolent[] = {7};
    tvtest::ResetUser();
    EXPECT_EQ(LlegeixValorsCampsBDXP(t, 1, dolent, &files, 0, nullptr), 0);
    EXPECT_TRUE(AlgunaCaixaConte("i>bd_xp->ncamps"));
    uint32_t *offsets = DonaOffsetsCampsBDXP(VALORS_CAMPS_SEPARATS, t);
    ASSERT_NE(offsets, nullptr);
    EXPECT_EQ(offsets[0], 0u);
    EXPECT_EQ(offsets[1], 6u);
    EXPECT_EQ(offsets[2], 13u);
    AlliberaMemoriaGlobal(offsets);
    AlliberaBDXP(t);

    EXPECT_EQ(NormalitzaValorLogic('S', '?'), 'T');
    EXPECT_EQ(NormalitzaValorLogic('n', '?'), 'F');
    EXPECT_EQ(NormalitzaValorLogic('X', '?'), '?');
}

TEST_F(Acces, TextCellsTravelInTheTableCodePage)
{
    tvtest::WriteFile(cami, FesDBF({{"NOM", 'C', 4}}, {"\x82t\xA1 "}, 3, 0x14)); // code page 850
    BDXP *t = LlegeixCapcalera();
    ASSERT_NE(t, nullptr);
    char cella[8] = {0};
    ASSERT_EQ(LlegeixCellaBDXPObrint(t, 0, 0, cella), 1);
    EXPECT_STREQ(cella, "\xE9t\xED ");
    char nou[] = "\xC0ja ";
    ASSERT_EQ(EscriuCellaBDXPObrint(t, 0, 0, nou), 1);
    AlliberaBDXP(t);
    EXPECT_EQ(tvtest::ReadFile(cami).substr(32 + 32 + 1 + 1, 4), "\xB7ja ");
}

} // namespace

namespace {

// A table of nRegistres records of one 100-byte text field: 34 + 101 n bytes, plus the end mark.
std::string TaulaDeRegistres(int n)
{
    std::vector<std::string> registres(size_t(n), std::string(100, 'r'));
    return FesDBF({{"TEXT", 'C', 100}}, registres);
}

} // namespace

// A header read while a scope of kept texts lives leaves the table's bytes for a later reader when the read
// took the whole table (a small one); a table larger than the header's first read leaves nothing, and a
// header read outside a scope keeps nothing.
TEST_F(Acces, HeaderReadInAScopeOfKeptTextsLeavesASmallTable)
{
    struct Cas {
        const char *que;
        int registres;
        bool ambit, guardat;
    };
    const Cas casos[] = {
        {"the fixture's table", 0, true, true},
        {"200 records (20 KB)", 200, true, true},
        {"1000 records (100 KB)", 1000, true, false},
        {"outside a scope", 0, false, false},
    };
    for (const Cas &c : casos) {
        if (c.registres > 0) tvtest::WriteFile(cami, TaulaDeRegistres(c.registres));
        const std::string disc = tvtest::ReadFile(cami);
        std::optional<AmbitTextsFitxers> ambit;
        if (c.ambit) ambit.emplace(int64_t(1) << 20);
        BDXP *bd = LlegeixCapcalera();
        ASSERT_NE(bd, nullptr) << c.que;
        std::string text;
        bool pres = c.ambit && AmbitTextsFitxers::Pren(bd->NomFitxer, &text);
        EXPECT_EQ(pres, c.guardat) << c.que;
        if (pres) {
            EXPECT_EQ(text, disc) << c.que;
        }
        TancaIAlliberaBDXP(bd);
    }
}
