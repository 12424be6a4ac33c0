// Tables written by GDAL's ogr2ogr (tests/fixtures/externs, remade by its fes.sh): a shapefile's DBF in
// UTF-8 as its ".cpg" says, with a long text field, numbers, a date, a one-digit flag field and a record
// deleted in place; and a table alone in ISO-8859-1. Expected cells are what ogr2ogr was given
// (fonts/*.csv), in the internal code page, as GDAL lays them out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/lect_dbf.h"
#include "dbf_util.h"

using namespace dbftest;

namespace {

struct CampGDAL {
    const char *nom;
    char tipus;
    uint32_t amplada;
    uint8_t decimals;
};

// Opens a table of the fixture folder, checks its fields and gives every cell of every record as text,
// the record's deletion flag first.
std::vector<std::vector<std::string>> CellesTaulaGDAL(const std::string &fitxer, const std::vector<CampGDAL> &camps,
                                                      BDXP **taula)
{
    std::vector<std::vector<std::string>> files;
    BDXP *t = LlegeixCapcaleraBDXP(W(tvtest::Fixture("externs/gdal/" + fitxer)).c_str(), 0);
    *taula = t;
    EXPECT_NE(t, nullptr) << fitxer << ": " << DarreraCaixa();
    if (!t) return files;
    EXPECT_EQ(t->ncamps, camps.size()) << fitxer;
    if (t->ncamps != camps.size()) return files;
    for (uint32_t i = 0; i < t->ncamps; i++) {
        EXPECT_STREQ(DonaNomCampBDXP(t, -1, i, 0), camps[i].nom) << fitxer << " " << i;
        EXPECT_EQ(DonaTipusCampBDXP(t, -1, i), camps[i].tipus) << camps[i].nom;
        EXPECT_EQ(DonaAmpladaCampBDXP(t, -1, i), camps[i].amplada) << camps[i].nom;
        EXPECT_EQ(DonaDecimalsCampBDXP(t, -1, i), camps[i].decimals) << camps[i].nom;
    }
    std::vector<char> registre(t->BytesPerRegistre + 1, '\0'), cella(DonaAmpladaMaximaCampsBDXP(t, -1) + 1, '\0');
    for (uint32_t r = 0; r < t->nRegistres; r++) {
        std::vector<std::string> fila;
        EXPECT_EQ(LlegeixRegistreBDXPObrint(t, r, registre.data()), 1) << fitxer << " " << r;
        fila.push_back(std::string(1, registre[0]));
        for (uint32_t i = 0; i < t->ncamps; i++) {
            EXPECT_EQ(LlegeixCellaBDXPText(t, -1, i, r, cella.data()), 1) << fitxer << " " << r << " " << i;
            std::string c = cella.data();
            c.erase(0, c.find_first_not_of(' '));
            c.erase(c.find_last_not_of(' ') + 1);
            fila.push_back(c);
        }
        files.push_back(fila);
    }
    return files;
}

} // namespace

TEST(TaulesGDAL, ShapefileTableInUtf8WithALongTextAndADeletedRecord)
{
    Prepara();
    BDXP *t = nullptr;
    auto files = CellesTaulaGDAL("poblacions.dbf",
                                 {{"ID", 'N', 5, 0}, {"NOM", 'C', 20, 0}, {"DESCRIPCIO", 'C', 200, 0},
                                  {"POBLACIO", 'N', 9, 0}, {"ALTITUD", 'N', 8, 3}, {"DATA", 'D', 8, 0},
                                  {"CAPITAL", 'N', 1, 0}},
                                 &t);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->EsUTF8, 1);
    EXPECT_EQ(t->nRegistres, 4u);
    EXPECT_EQ(t->OffsetPrimerRegistre, 257u);
    EXPECT_EQ(t->BytesPerRegistre, 252u);
    // GDAL writes a missing date as zeros and the CSV's true and false as 1 and 0 in a numeric field.
    const std::vector<std::vector<std::string>> esperades = {
        {" ", "1", "Girona",
         "Ciutat a la conflu\xE8ncia de l'Onyar, el Ter, el G\xFC" "ell i el Galligants; capital de la comarca del "
         "Giron\xE8s i de la prov\xEDncia, amb el barri vell sobre la riba dreta.",
         "103369", "75.500", "20210615", "1"},
        {" ", "2", "Lleida", "Ciutat de la plana, sobre el Segre.", "140403", "155.250", "19991231", "1"},
        {"*", "3", "Esborrada", "Aquest registre s'esborra.", "1", "1.000", "20000101", "0"},
        {" ", "4", "Tremp", "", "6076", "-0.125", "00000000", "0"},
    };
    EXPECT_EQ(files, esperades);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << DarreraCaixa();
    AlliberaBDXP(t);
}

TEST(TaulesGDAL, TableAloneInLatin1AsItsCodePageFileSays)
{
    Prepara();
    BDXP *t = nullptr;
    auto files = CellesTaulaGDAL("comarques.dbf",
                                 {{"CODI", 'N', 3, 0}, {"NOM", 'C', 30, 0}, {"SUPERFICIE", 'N', 7, 1}, {"CREADA", 'D', 8, 0}},
                                 &t);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->EsUTF8, 0);
    const std::vector<std::vector<std::string>> esperades = {
        {" ", "1", "Alt Empord\xE0", "1357.5", "19360827"},
        {" ", "2", "Pallars Juss\xE0", "1343.1", "19360827"},
        {" ", "33", "Vall d'Aran", "633.6", "19360827"},
    };
    EXPECT_EQ(files, esperades);
    EXPECT_EQ(DonaLanguageDriverDeCPG(W(tvtest::Fixture("externs/gdal/comarques.dbf")).c_str()), 88);
    EXPECT_EQ(DonaLanguageDriverDeCPG(W(tvtest::Fixture("externs/gdal/poblacions.dbf")).c_str()), 0xFF);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << DarreraCaixa();
    AlliberaBDXP(t);
}
