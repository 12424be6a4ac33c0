// The corporate table of the parameter file: a user's group found in a DBF with the fields "USUARI" and
// "GRUP" (tables built byte by byte), directly and through the corporate configuration of a parameter file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "dbf_util.h"
#include "general/LecQXPar.h"

using namespace dbftest;

namespace {

// Looks up users in small DBF tables written to a fresh folder and checks the code and the group
// that come back. Fila pads a user and a group to one record, and EscriuTaula turns such records
// into the table that a search then opens by its path. The last test reaches the table through a
// parameter file instead, so its files must be in place before the configuration is read.
std::string Fila(const std::string &usuari, const std::string &grup)
{
    // The widths 12 and 10 must match the fields given to EscriuTaula: "anna" gets 8 blanks and
    // "GIS" 7, 22 characters in all. A longer text would wrap the unsigned subtraction and make
    // std::string throw.
    return usuari + std::string(12 - usuari.size(), ' ') + grup + std::string(10 - grup.size(), ' ');
}

class UsuariCorporatiu : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("corporatiu");
    }
    std::string EscriuTaula(const std::vector<CampCru> &camps, const std::vector<std::string> &files)
    {
        // The name is fixed because the parameter file in the last test refers to usuaris.dbf.
        const std::string cami = dir + "/usuaris.dbf";
        tvtest::WriteFile(cami, FesDBF(camps, files));
        return cami;
    }
    std::string dir;
};

TEST_F(UsuariCorporatiu, TheGroupOfTheFirstRecordOfTheUserIsFound)
{
    const std::string taula = W(EscriuTaula({{"USUARI", 'C', 12}, {"GRUP", 'C', 10}},
                                            {Fila("anna", "GIS"), Fila("pere", ""), Fila("marta", "  Carto "),
                                             Fila("marta", "Altres")}));
    struct Cas {
        const char *usuari;
        int resultat;
        const char *grup;
    } casos[] = {
        {"anna", 1, "GIS"},      // listed with a group
        {"pere", 3, nullptr},    // listed without one
        {"marta", 1, "Carto"},   // the first record, trimmed at both ends
        {"joan", 2, nullptr},    // not listed
    };
    for (const Cas &c : casos) {
        // Starts at null in each case, so results 2 and 3 also show that no group was handed back.
        // When there is one, the caller frees it.
        char *grup = nullptr;
        EXPECT_EQ(CercaGrupUsuariCorporatiu(c.usuari, taula.c_str(), &grup), c.resultat) << c.usuari;
        if (c.grup) {
            ASSERT_NE(grup, nullptr) << c.usuari;
            EXPECT_STREQ(grup, c.grup);
        } else {
            EXPECT_EQ(grup, nullptr) << c.usuari;
        }
        free(grup);
    }
}

TEST_F(UsuariCorporatiu, AMissingFieldOrTableIsAFailureThatSaysWhy)
{
    // The user is in the table, so the failure can come only from the field EQUIP standing where
    // GRUP is expected.
    const std::string sense_grup = W(EscriuTaula({{"USUARI", 'C', 12}, {"EQUIP", 'C', 10}}, {Fila("anna", "GIS")}));
    char *grup = nullptr;
    EXPECT_EQ(CercaGrupUsuariCorporatiu("anna", sense_grup.c_str(), &grup), 5);
    EXPECT_EQ(grup, nullptr);
    EXPECT_TRUE(AlgunaCaixaConte("GRUP")) << DarreraCaixa();
    EXPECT_EQ(CercaGrupUsuariCorporatiu("anna", W(dir + "/no_hi_es.dbf").c_str(), &grup), 5);
    EXPECT_EQ(grup, nullptr);
}

TEST_F(UsuariCorporatiu, TheParameterFileLaysTheGroupAndUserFilesNamedByTheTable)
{
    char usuari[MIDA_NOM_USUARI_CORPORATIU] = "";
    DWORD n = sizeof usuari;
    ASSERT_TRUE(GetUserNameA(usuari, &n));
    // Must come before Fila, which cannot pad a name of more than 12 characters.
    ASSERT_LE(strlen(usuari), 12u) << "the table's user field is 12 wide";
    // The row of another user comes first, so taking the first record blindly would give "Altres"
    // and miss GIS_Talvera.par.
    EscriuTaula({{"USUARI", 'C', 12}, {"GRUP", 'C', 10}}, {Fila("algu", "Altres"), Fila(usuari, "GIS")});
    tvtest::WriteFile(dir + "/Talvera.par", "[Talvera]\r\ncfg_corporativa=usuaris.dbf\r\n");
    tvtest::WriteFile(dir + "/GIS_Talvera.par", "[Talvera]\r\n");
    tvtest::WriteFile(dir + "/" + std::string(usuari) + "_Talvera.par", "[Talvera]\r\n");
    char fitxer_grup[MAX_PATH], fitxer_usuari[MAX_PATH], nom[MIDA_NOM_USUARI_CORPORATIU], taula[MAX_PATH],
        queixa[MAX_PATH], info[MAX_PATH], registre[MAX_PATH];
    EXPECT_EQ(LlegeixConfiguracioCorporativa(W(dir + "/Talvera.par").c_str(), fitxer_grup, fitxer_usuari, nom, taula,
                                             queixa, info, registre, 1),
              CORPORATIU_GRUP_I_USUARI)
        << DarreraCaixa();
    // The group goes before the parameter file's own name, in the same folder: "GIS" and
    // "Talvera.par" give "GIS_Talvera.par".
    EXPECT_EQ(std::string(fitxer_grup), W(dir + "/GIS_Talvera.par"));
    EXPECT_EQ(std::string(fitxer_usuari), W(dir + "/" + std::string(usuari) + "_Talvera.par"));
}

} // namespace
