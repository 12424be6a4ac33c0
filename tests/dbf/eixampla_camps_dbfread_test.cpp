// Fields widened and inserted in front of other fields, the table read back by shapelib and dbfread: every
// field, its width and every value where the outside readers expect them. An extended table (a long field
// name, as the structuring's marker fields have) keeps its own descriptors: outside readers know only the
// classical form, so its header is turned classical here, byte by byte, before they read it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <shapefil.h>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_camps_edicio.h"
#include "dbf/f_dbf_tipus.h"
#include "dbf/lect_dbf.h"
#include "dbf_util.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

class EixamplaCamps : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("eixampla_camps");
        cami = dir + "/pol.dbf";
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir, cami;
};

// One reader's view: "name type width decimals" per field, then the cells of each record joined by '|'.
struct VistaEixampla {
    std::vector<std::string> camps;
    std::vector<std::string> registres;
};

VistaEixampla VistaShapelibEixampla(const std::string &cami)
{
    VistaEixampla v;
    DBFHandle h = DBFOpen(cami.c_str(), "rb");
    EXPECT_NE(h, nullptr) << "shapelib cannot open " << cami;
    if (!h) return v;
    for (int i = 0; i < DBFGetFieldCount(h); i++) {
        char nom[XBASE_FLDNAME_LEN_READ + 1];
        int w = 0, d = 0;
        DBFGetFieldInfo(h, i, nom, &w, &d);
        v.camps.push_back(std::string(nom) + " " + DBFGetNativeFieldType(h, i) + " " + std::to_string(w) + " " + std::to_string(d));
    }
    for (int r = 0; r < DBFGetRecordCount(h); r++) {
        std::string s;
        for (int i = 0; i < DBFGetFieldCount(h); i++) {
            // Text cells come whole, numbers trimmed: trailing blanks go as dbfread drops them.
            std::string c = DBFReadStringAttribute(h, r, i);
            c.erase(c.find_last_not_of(' ') + 1);
            s += (i ? "|" : "") + c;
        }
        v.registres.push_back(s);
    }
    DBFClose(h);
    return v;
}

VistaEixampla VistaDbfreadEixampla(const std::string &cami)
{
    VistaEixampla v;
    const std::vector<std::string> linies =
        LiniesPython("import sys, dbfread\n"
                     "t = dbfread.DBF(sys.argv[1], load=True)\n"
                     "for f in t.fields: print('F', f.name, f.type, f.length, f.decimal_count)\n"
                     "for r in t.records: print('R' + '|'.join(str(x) if x is not None else '' for x in r.values()))\n",
                     {cami});
    for (const std::string &l : linies) {
        if (l.rfind("F ", 0) == 0)
            v.camps.push_back(l.substr(2));
        else if (l.rfind("R", 0) == 0)
            v.registres.push_back(l.substr(1));
        else
            ADD_FAILURE() << "dbfread: " << l;
    }
    return v;
}

void ComparaAmbLectorsEixampla(const std::string &cami, const VistaEixampla &esperada)
{
    ASSERT_TRUE(HiHaDbfread());
    for (const auto &[lector, vista] : {std::pair{"shapelib", VistaShapelibEixampla(cami)}, std::pair{"dbfread", VistaDbfreadEixampla(cami)}}) {
        SCOPED_TRACE(lector);
        EXPECT_EQ(vista.camps, esperada.camps);
        EXPECT_EQ(vista.registres, esperada.registres);
    }
}

// The classical form of an extended file, from the layout of both forms: version 3, each text field's width
// moved from bytes 21-24 to byte 16, the long names dropped (the classical names stay), the records as they are.
std::string FormaClassicaEixampla(const std::string &estesa)
{
    EXPECT_EQ((uint8_t)estesa[0], 0x90);
    const size_t fi = estesa.find('\x0D', 32);
    EXPECT_EQ((fi - 32) % 32, 0u);
    const uint32_t n = uint32_t((fi - 32) / 32);
    const uint32_t capcalera = tvtest::ReadLE16(estesa, 8) | uint32_t(tvtest::ReadLE16(estesa, 30)) << 16;
    const uint32_t registre = tvtest::ReadLE16(estesa, 10) | uint32_t(tvtest::ReadLE16(estesa, 12)) << 16;
    std::string s = estesa.substr(0, 32 + 32 * n) + "\x0D";
    s[0] = 3;
    uint32_t suma = 1;
    for (uint32_t i = 0; i < n; i++) {
        const size_t d = 32 + 32 * i;
        if (s[d + 11] == 'C') {
            const uint32_t w = tvtest::ReadLE32(s, d + 21);
            EXPECT_EQ((uint8_t)s[d + 16], 0) << "field " << i;
            EXPECT_LE(w, 254u);
            s[d + 16] = char(w);
        }
        suma += (uint8_t)s[d + 16];
        for (size_t k = 21; k < 30; k++) s[d + k] = 0;
    }
    EXPECT_EQ(suma, registre);
    tvtest::PutLE16(s, 8, uint16_t(32 + 32 * n + 1));
    tvtest::PutLE16(s, 10, uint16_t(registre));
    tvtest::PutLE16(s, 12, 0);
    tvtest::PutLE16(s, 30, 0);
    return s + estesa.substr(capcalera);
}

// The merge's widenings and an inserted field, on a table whose widened fields have others after them.
void EixamplaIInsereix(const std::string &cami)
{
    BDXP *t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
    ASSERT_NE(t, nullptr);
    // A summed area outgrowing its width, then a text field made wider.
    EXPECT_EQ(CanviaAmpladaIDecimalsCamp(t, 1, 9, 1, 1, MODE_AMPLADA_ALINEA_DRETA), 0);
    EXPECT_EQ(CanviaAmpladaIDecimalsCamp(t, 2, 7, 0, 1, MODE_AMPLADA_MANTE_TEXTOS), 0);
    EXPECT_EQ(t->BytesPerRegistre, 1u + 3 + 9 + 7 + 1);
    AlliberaBDXP(t);
    CAMP_BDXP nou;
    InicialitzaCampBDXP(&nou);
    ASSERT_TRUE(OmpleCampBDXP(&nou, "COMARCA", "COMARCA", 'C', 6, 0, 1));
    EXPECT_TRUE(CreaCamp(W(cami).c_str(), 1, 0, &nou, 1, 1, 0, 0, 0)) << DarreraCaixa();
    AlliberaExtresCampBDXP(&nou);
}

const std::vector<std::string> kRegistresEixampla = {"  1 123.4abcdX", "  2  99.0efgh ", "  3      ijkl "};
const std::vector<std::string> kValorsEixampla = {"1||123.4|abcd|X", "2||99.0|efgh|", "3|||ijkl|"};

TEST_F(EixamplaCamps, ClassicalTableReadByShapelibAndDbfread)
{
    tvtest::WriteFile(cami, FesDBF({{"ID_GRAFIC", 'N', 3}, {"AREA", 'N', 6, 1}, {"NOM", 'C', 4}, {"MARCA", 'C', 1}}, kRegistresEixampla));
    EixamplaIInsereix(cami);
    if (HasFatalFailure()) return;
    const std::string b = tvtest::ReadFile(cami);
    EXPECT_EQ((uint8_t)b[0], 3);
    EXPECT_EQ(b.size(), 32u * 5 + 33 + 3u * 27 + 1);
    EXPECT_EQ((uint8_t)b[b.size() - 1], 0x1A);
    ComparaAmbLectorsEixampla(cami, {{"ID_GRAFIC N 3 0", "COMARCA C 6 0", "AREA N 9 1", "NOM C 7 0", "MARCA C 1 0"}, kValorsEixampla});
}

TEST_F(EixamplaCamps, ExtendedTableKeepsItsFormAndItsRecords)
{
    // The marker field as the structuring names it: '$' makes the name long and the table extended.
    tvtest::WriteFile(cami, FesDBF({{"ID_GRAFIC", 'N', 3}, {"AREA", 'N', 6, 1}, {"NOM", 'C', 4}, {"X___1", 'C', 1, 0, "X$$$1"}},
                                   kRegistresEixampla, 0x90));
    EixamplaIInsereix(cami);
    if (HasFatalFailure()) return;
    const std::string b = tvtest::ReadFile(cami);
    ASSERT_GT(b.size(), 32u * 6 + 6);
    EXPECT_EQ((uint8_t)b[0], 0x90);
    EXPECT_EQ(tvtest::ReadLE16(b, 8), 32u * 5 + 33 + 5); // the long name after the terminator
    EXPECT_EQ(tvtest::ReadLE16(b, 10), 27u);
    EXPECT_EQ(tvtest::ReadLE32(b, 4), 3u);
    EXPECT_EQ(b[32 + 32 * 5], '\x0D');
    EXPECT_EQ(b.substr(32 + 32 * 5 + 1, 5), "X$$$1");
    // The long name's offset and length in the marker's descriptor.
    EXPECT_EQ(tvtest::ReadLE32(b, 32 + 32 * 4 + 25), 32u * 5 + 33);
    EXPECT_EQ((uint8_t)b[32 + 32 * 4 + 29], 5);

    BDXP *t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->ncamps, 5u);
    EXPECT_STREQ(t->Camp[4].NomCamp, "X$$$1");
    EXPECT_EQ(t->Camp[4].BytesPerCamp, 1u);
    EXPECT_EQ(t->Camp[4].BytesAcumulats, 26u);
    char cella[32];
    ASSERT_EQ(LlegeixCellaBDXPText(t, -1, 4, 0, cella), 1);
    EXPECT_STREQ(cella, "X");
    AlliberaBDXP(t);

    const std::string classica = dir + "/classica.dbf";
    tvtest::WriteFile(classica, FormaClassicaEixampla(b));
    ComparaAmbLectorsEixampla(classica, {{"ID_GRAFIC N 3 0", "COMARCA C 6 0", "AREA N 9 1", "NOM C 7 0", "X___1 C 1 0"}, kValorsEixampla});
}

} // namespace
