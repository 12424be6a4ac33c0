// The DBF file format: classical and extended tables written and read back, compared with shapelib and
// dbfread on the same files; headers from outside that disagree with themselves or with the file; header
// rewrites that move the records, with a real write failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <shapefil.h>

#include "dbf/CapcaDBF.h"
#include "dbf/lect_dbf.h"
#include "dbf_util.h"
#include "general/codipag.h"
#include "file_size_limit.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

class FormatDBF : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("format");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

// Writes a table of the given fields and records (each record given whole, flag byte first).
BDXP *EscriuTaula(const std::string &cami, const std::vector<CampCru> &camps, const std::vector<std::string> &registres,
                  uint8_t codi_pagina = 0x58)
{
    BDXP *t = CreaBDXP((uint32_t)camps.size());
    t->CharSet = codi_pagina;
    for (size_t i = 0; i < camps.size(); i++)
        EXPECT_TRUE(OmpleCampBDXP(&t->Camp[i], camps[i].nom.c_str(), nullptr, camps[i].tipus, camps[i].amplada,
                                  camps[i].decimals, 1));
    EXPECT_EQ(CreaDBFDeBDXP(t, W(cami).c_str(), 1), 1);
    for (size_t r = 0; r < registres.size(); r++) {
        std::string reg = registres[r];
        reg.resize(t->BytesPerRegistre, ' ');
        EXPECT_EQ(EscriuRegistreBDXPObrint(t, (uint32_t)r, reg.data()), 1);
    }
    t->nRegistres = (uint32_t)registres.size();
    EXPECT_EQ(DesaNRegistresBDXP(t), 1);
    return t;
}


// dbfread's view of a file: fields, records (deleted ones marked) and the encoding it chose.
std::string LecturaDbfread(const std::string &cami, const std::string &dir)
{
    static const char script[] =
        "import sys, dbfread\n"
        "t = dbfread.DBF(sys.argv[1], load=True)\n"
        "print('E', t.encoding)\n"
        "for f in t.fields: print('F', f.name, f.type, f.length, f.decimal_count)\n"
        "for r in t.records: print('R', '|'.join(ascii(v) for v in r.values()))\n"
        "for r in t.deleted: print('D', '|'.join(ascii(v) for v in r.values()))\n";
    std::string py = dir + "/llegeix.py";
    tvtest::WriteFile(py, script);
    return tvtest::CommandOutput("/usr/bin/python3 " + py + " '" + cami + "' 2>&1");
}

} // namespace

TEST_F(FormatDBF, ClassicalTableAsShapelibAndDbfreadReadIt)
{
    ASSERT_EQ(access("/usr/bin/python3", X_OK), 0) << "python3 is missing: the outside DBF reader runs on it";
    std::string cami = dir + "/pobles.dbf";
    std::vector<CampCru> camps = {{"NOM", 'C', 20}, {"Habitants", 'N', 10, 2}, {"FUNDACIO", 'D', 8}, {"CAPITAL", 'L', 1}};
    // Code page 850 in the file: \x82 and \xA1 are the accented e and i.
    std::string r0 = std::string(" ") + "Lleida \x82s aqu\xA1      " + "   1234.50" + "19950305" + "T";
    std::string r1 = std::string("*") + "Esborrat            " + "     -7.25" + "        " + "F";
    std::string r2 = std::string(" ") + "                    " + "          " + "20240229" + "?";
    BDXP *t = EscriuTaula(cami, camps, {r0, r1, r2}, 0x14);
    EXPECT_EQ(t->versio, 3);
    EXPECT_EQ(t->OffsetPrimerRegistre, 32u * 4 + 33);
    EXPECT_EQ(t->BytesPerRegistre, 40u);
    AlliberaBDXP(t);

    // Our reading.
    BDXP *l = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->ncamps, 4u);
    EXPECT_EQ(l->nRegistres, 3u);
    EXPECT_EQ(l->CharSet, 0x14);
    EXPECT_STREQ(l->Camp[1].NomCamp, "Habitants");
    EXPECT_STREQ(l->Camp[1].NomCampClassic, "HABITANTS");
    char cella[64];
    ASSERT_EQ(LlegeixCellaBDXPText(l, -1, 0, 0, cella), 1);
    EXPECT_STREQ(cella, "Lleida \xE9s aqu\xED      ");
    ASSERT_EQ(LlegeixCellaBDXPText(l, -1, 1, 1, cella), 1);
    EXPECT_STREQ(cella, "     -7.25");
    ASSERT_EQ(LlegeixCellaBDXPText(l, -1, 2, 1, cella), 1);
    EXPECT_STREQ(cella, "");

    // shapelib on the same file.
    DBFHandle h = DBFOpen(cami.c_str(), "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DBFGetFieldCount(h), 4);
    EXPECT_EQ(DBFGetRecordCount(h), 3);
    EXPECT_STREQ(DBFGetCodePage(h), "LDID/20");
    char nom[12];
    int amplada, decimals;
    EXPECT_EQ(DBFGetFieldInfo(h, 1, nom, &amplada, &decimals), FTDouble);
    EXPECT_STREQ(nom, "Habitants");
    EXPECT_EQ(amplada, 10);
    EXPECT_EQ(decimals, 2);
    EXPECT_EQ(DBFGetFieldInfo(h, 2, nom, &amplada, &decimals), FTDate);
    EXPECT_EQ(DBFGetFieldInfo(h, 3, nom, &amplada, &decimals), FTLogical);
    EXPECT_FALSE(DBFIsRecordDeleted(h, 0));
    EXPECT_TRUE(DBFIsRecordDeleted(h, 1));
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++) {
            std::string nostre(l->Camp[c].BytesPerCamp + 1, '\0');
            ASSERT_EQ(LlegeixCellaBDXPText(l, -1, c, r, nostre.data()), 1);
            nostre.resize(strlen(nostre.c_str()));
            if (l->Camp[c].tipus == 'C') ConverteixTextANSIaOEM(nostre.data()); // shapelib gives the bytes
            // shapelib takes a '?' logical cell as null.
            if (DBFIsAttributeNULL(h, r, c) && nostre == "?") continue;
            std::string seu = DBFIsAttributeNULL(h, r, c) ? "" : DBFReadStringAttribute(h, r, c);
            // shapelib trims numbers; both keep text cells whole.
            std::string a = nostre, b = seu;
            auto retalla = [](std::string &s) {
                s.erase(0, s.find_first_not_of(' '));
                s.erase(s.find_last_not_of(' ') + 1);
            };
            retalla(a);
            retalla(b);
            EXPECT_EQ(a, b) << "record " << r << " field " << c;
        }
    DBFClose(h);
    AlliberaBDXP(l);

    // dbfread on the same file: code page 850 from byte 29, values by type, the deleted record apart.
    std::string d = LecturaDbfread(cami, dir);
    EXPECT_NE(d.find("E cp850"), std::string::npos) << d;
    EXPECT_NE(d.find("F Habitants N 10 2"), std::string::npos) << d;
    EXPECT_NE(d.find("F FUNDACIO D 8 0"), std::string::npos) << d;
    EXPECT_NE(d.find("R 'Lleida \\xe9s aqu\\xed'|1234.5|datetime.date(1995, 3, 5)|True"), std::string::npos) << d;
    EXPECT_NE(d.find("D 'Esborrat'|-7.25|None|False"), std::string::npos) << d;
    EXPECT_NE(d.find("R ''|None|datetime.date(2024, 2, 29)|None"), std::string::npos) << d;
}

TEST_F(FormatDBF, ExtendedTablesRoundTrip)
{
    std::string cami = dir + "/estesa.dbf";
    std::vector<CampCru> camps = {{"nom camp", 'C', 300}, {"_ID", 'N', 9}, {"MUNICIPALITY", 'C', 5},
                                  {"MUNICIPALITY_2", 'C', 4}, {"Name", 'C', 254}};
    std::string text(300, 'x');
    text[299] = 'Z';
    BDXP *t = EscriuTaula(cami, camps, {" " + text + "       42" + "Tremp" + "abcd"});
    EXPECT_EQ(t->versio, 0x90);
    EXPECT_STREQ(t->Camp[0].NomCampClassic, "NOM_CAMP");
    EXPECT_STREQ(t->Camp[1].NomCampClassic, "0ID");
    EXPECT_STREQ(t->Camp[2].NomCampClassic, "MUNICIPALI");
    EXPECT_STREQ(t->Camp[3].NomCampClassic, "MUNICIPA_3"); // the same text gets a numbered suffix
    AlliberaBDXP(t);

    std::string bytes = tvtest::ReadFile(cami);
    ASSERT_GT(bytes.size(), 32u);
    EXPECT_EQ((uint8_t)bytes[0], 0x90);
    const char *d0 = bytes.data() + 32;
    EXPECT_EQ(d0[16], 0);                   // extended 'C' width
    EXPECT_EQ((uint8_t)d0[21] | ((uint8_t)d0[22] << 8), 300);
    EXPECT_EQ(bytes[32 + 5 * 32], '\x0D');
    EXPECT_EQ(bytes.substr(32 + 5 * 32 + 1, 8), "nom camp");
    uint32_t capcalera = (uint8_t)bytes[8] | ((uint8_t)bytes[9] << 8) | ((uint8_t)bytes[30] << 16);
    EXPECT_EQ(capcalera, 32u * 5 + 33 + 8 + 3 + 12 + 14);
    uint32_t registre = (uint8_t)bytes[10] | ((uint8_t)bytes[11] << 8) | ((uint8_t)bytes[12] << 16);
    EXPECT_EQ(registre, 1u + 300 + 9 + 5 + 4 + 254);

    BDXP *l = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->ncamps, 5u);
    EXPECT_STREQ(l->Camp[0].NomCamp, "nom camp");
    EXPECT_STREQ(l->Camp[0].NomCampClassic, "NOM_CAMP");
    EXPECT_EQ(l->Camp[0].BytesPerCamp, 300u);
    EXPECT_STREQ(l->Camp[3].NomCamp, "MUNICIPALITY_2");
    EXPECT_STREQ(l->Camp[4].NomCamp, "Name");
    std::vector<char> cella(301);
    ASSERT_EQ(LlegeixCellaBDXPText(l, -1, 0, 0, cella.data()), 1);
    EXPECT_EQ(std::string(cella.data()), text);
    ASSERT_EQ(LlegeixCellaBDXPText(l, -1, 3, 0, cella.data()), 1);
    EXPECT_STREQ(cella.data(), "abcd");

    // Without a reason for the extended form the table is written classical again, records in place.
    CanviaNCampsBDXP(l, 5);
    strcpy(l->Camp[0].NomCamp, "A");
    l->Camp[0].NomCampClassic[0] = 0;
    strcpy(l->Camp[1].NomCamp, "B");
    strcpy(l->Camp[2].NomCamp, "C");
    strcpy(l->Camp[3].NomCamp, "D");
    l->Camp[0].BytesPerCamp = 300; // still wide: stays extended
    EXPECT_EQ(EscriuCapcaleraDBF(l, 0, 1), 1);
    EXPECT_EQ(l->versio, 0x90);
    EXPECT_EQ(l->OffsetPrimerRegistre, 32u * 5 + 33);
    BDXP *m = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->Camp[3].NomCamp, "D");
    ASSERT_EQ(LlegeixCellaBDXPText(m, -1, 0, 0, cella.data()), 1);
    EXPECT_EQ(std::string(cella.data()), text);
    ASSERT_EQ(LlegeixCellaBDXPText(m, -1, 2, 0, cella.data()), 1);
    EXPECT_STREQ(cella.data(), "Tremp");
    AlliberaBDXP(m);
    AlliberaBDXP(l);
}

TEST_F(FormatDBF, FormChosenByFieldCountWidthAndNames)
{
    struct Cas {
        uint32_t n;
        uint32_t amplada;
        const char *nom;
        uint8_t versio;
        const char *escrit; // bytes 0-10 of the first descriptor
    } casos[] = {
        {255, 1, nullptr, 3, nullptr}, {256, 1, nullptr, 0x90, nullptr}, {1, 254, nullptr, 3, nullptr},
        {1, 255, nullptr, 0x90, nullptr}, {1, 5, "Name", 3, "Name"}, {1, 5, "nom camp", 0x90, "NOM_CAMP"},
    };
    for (const Cas &c : casos) {
        std::string cami = dir + "/forma.dbf";
        BDXP *t = CreaBDXP(c.n);
        for (uint32_t i = 0; i < c.n; i++) t->Camp[i].BytesPerCamp = c.amplada;
        if (c.nom) strcpy(t->Camp[0].NomCamp, c.nom);
        ASSERT_EQ(CreaDBFDeBDXP(t, W(cami).c_str(), 1), 1);
        std::string bytes = tvtest::ReadFile(cami);
        EXPECT_EQ((uint8_t)bytes[0], c.versio) << c.n << " " << c.amplada;
        if (c.escrit) {
            EXPECT_EQ(std::string(bytes.data() + 32), c.escrit);
        }
        AlliberaBDXP(t);
        fs::remove(cami);
    }
    // The year byte wraps at 256.
    BDXP *t = CreaBDXP(1);
    std::string cami = dir + "/any.dbf";
    ASSERT_EQ(CreaDBFDeBDXP(t, W(cami).c_str(), 1), 1);
    t->any = 2024;
    EXPECT_TRUE(DesaDataActualitzacioBDXP(t));
    EXPECT_EQ((uint8_t)tvtest::ReadFile(cami)[1], 124);
    t->any = 2156;
    EXPECT_TRUE(DesaDataActualitzacioBDXP(t));
    EXPECT_EQ((uint8_t)tvtest::ReadFile(cami)[1], 0);
    AlliberaBDXP(t);
}

TEST_F(FormatDBF, OtherProducersAndCodePageFiles)
{
    // A header with a 263-byte trailer after the terminator (as FoxPro writes): read through the widths,
    // and its version byte written back unchanged.
    std::string cami = dir + "/fox.dbf";
    std::vector<CampCru> camps = {{"ID", 'N', 5}, {"NAME", 'C', 6}};
    tvtest::WriteFile(cami, FesDBF(camps, {"    1Alfa  ", "    2Beta  "}, 0x30, 0x03, 32 * 2 + 33 + 263));
    BDXP *t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ncamps, 2u);
    EXPECT_EQ(t->OffsetPrimerRegistre, 32u * 2 + 33 + 263);
    char cella[8];
    ASSERT_EQ(LlegeixCellaBDXPText(t, -1, 1, 1, cella), 1);
    EXPECT_STREQ(cella, "Beta  ");
    t->ModeLectura[0] = 0;
    strcpy(t->ModeLectura, "r+b");
    ASSERT_EQ(EscriuCapcaleraDBF(t, 0, 1), 1);
    EXPECT_EQ((uint8_t)tvtest::ReadFile(cami)[0], 0x30);
    AlliberaBDXP(t);
    t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(LlegeixCellaBDXPText(t, -1, 1, 1, cella), 1);
    EXPECT_STREQ(cella, "Beta  "); // the records moved with the shorter header
    AlliberaBDXP(t);

    // Code page byte 0: the ".cpg" file decides.
    struct Cas {
        const char *cpg;
        uint8_t byte;
        const char *cella; // the cell as read
    } casos[] = {{"utf8", 0xFF, "Ca\xE7"}, {" ISO-8859-1\r\n", 88, "Ca\xC3\xA7"}, {nullptr, 0, "Ca\xC3\xA7"}};
    for (const Cas &c : casos) {
        std::string taula = dir + "/cp.dbf";
        tvtest::WriteFile(taula, FesDBF({{"T", 'C', 4}}, {"Ca\xC3\xA7"}, 3, 0));
        fs::remove(dir + "/cp.cpg");
        if (c.cpg) tvtest::WriteFile(dir + "/cp.cpg", c.cpg);
        BDXP *b = LlegeixCapcaleraBDXP(W(taula).c_str(), 0);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->CharSet, c.byte);
        EXPECT_EQ(b->EsUTF8, c.byte == 0xFF ? 1 : 0);
        char text[8] = {0};
        ASSERT_EQ(LlegeixCellaBDXPText(b, -1, 0, 0, text), 1);
        EXPECT_STREQ(text, c.cella);
        AlliberaBDXP(b);
        DBFHandle h = DBFOpen(taula.c_str(), "rb");
        ASSERT_NE(h, nullptr);
        if (c.byte == 0xFF) {
            EXPECT_STREQ(DBFGetCodePage(h), "utf8");
        }
        DBFClose(h);
    }
}

// Text written to a UTF-8 table (by its code-page byte or by a ".cpg" file) is stored as UTF-8: our reader
// gives it back, and dbfread reads it as UTF-8 too; so are new long field names.
TEST_F(FormatDBF, TextWrittenToUtf8TablesIsUtf8)
{
    ASSERT_TRUE(HiHaDbfread()) << "dbfread (python3-dbfread) is missing";
    struct Cas {
        uint8_t byte;
        const char *cpg;
    } casos[] = {{0xFF, nullptr}, {0, "UTF-8\r\n"}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.cpg ? "cpg" : "byte");
        std::string cami = dir + "/u.dbf";
        fs::remove(dir + "/u.cpg");
        if (c.cpg) tvtest::WriteFile(dir + "/u.cpg", c.cpg);
        tvtest::WriteFile(cami, FesDBF({{"NOM", 'C', 6}, {"N", 'N', 3}}, {"x       1", "y       2"}, 3, c.byte));
        BDXP *t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
        ASSERT_NE(t, nullptr);
        char nino[] = "Ni\xF1o", llarg[] = "Ni\xF1o\xF1\xF1"; // the second is cut before a character it cannot hold
        EXPECT_EQ(EscriuCellaBDXPObrint(t, 0, 0, nino), 1);
        EXPECT_EQ(EscriuCellaBDXPObrint(t, 0, 1, llarg), 1);
        // dbfread reads classical tables only: it reads the cells before the long name makes the table extended.
        std::vector<std::string> linies = LiniesPython(
            "import sys, dbfread\n"
            "for r in dbfread.DBF(sys.argv[1], encoding='utf-8'): print(ascii(r['NOM']), r['N'])",
            {cami});
        EXPECT_EQ(linies, (std::vector<std::string>{"'Ni\\xf1o' 1", "'Ni\\xf1o' 2"}));
        strcpy(t->Camp[1].NomCamp, "Any_ni\xF1o");
        t->Camp[1].NomCampClassic[0] = 0;
        strcpy(t->ModeLectura, "r+b");
        ASSERT_EQ(EscriuCapcaleraDBF(t, 0, 1), 1);
        AlliberaBDXP(t);

        t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->Camp[1].NomCamp, "Any_ni\xF1o");
        char cella[16];
        ASSERT_EQ(LlegeixCellaBDXPText(t, -1, 0, 0, cella), 1);
        EXPECT_STREQ(cella, "Ni\xF1o ");
        ASSERT_EQ(LlegeixCellaBDXPText(t, -1, 0, 1, cella), 1);
        EXPECT_STREQ(cella, "Ni\xF1o ");
        ASSERT_EQ(LlegeixCellaBDXPText(t, -1, 1, 1, cella), 1);
        EXPECT_STREQ(cella, "  2");
        AlliberaBDXP(t);
        EXPECT_NE(tvtest::ReadFile(cami).find("Any_ni\xC3\xB1o"), std::string::npos);
    }
}

TEST_F(FormatDBF, RecordLengthsThatDisagreeWithTheFields)
{
    std::vector<CampCru> camps = {{"A", 'C', 3}, {"B", 'C', 4}};
    struct Cas {
        int64_t registre, capcalera;
        bool llegeix;
        uint32_t camps;
        bool avis;
    } casos[] = {
        {8, -1, true, 2, false},          // exact
        {9, -1, true, 2, false},          // one byte longer: the last field ends inside the record
        {7, -1, false, 0, true},          // shorter than the fields: refused after message 9289
        {6, 32 * 2 + 34, false, 0, true}, // one byte after the terminator, widths too long
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        std::string cami = dir + "/reg.dbf";
        tvtest::WriteFile(cami, FesDBF(camps, {"abcdefg"}, 3, 0x58, c.capcalera, c.registre));
        BDXP *t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
        EXPECT_EQ(t != nullptr, c.llegeix) << c.registre;
        if (t) {
            EXPECT_EQ(t->ncamps, c.camps);
        }
        EXPECT_EQ(AlgunaCaixaConte("is not equal to the sum of the field sizes plus 1"), c.avis) << c.registre;
        AlliberaBDXP(t);
    }
    // A header length of 32 k + 34 whose widths do not fill the record length gives k fields by the
    // second pass.
    tvtest::ResetUser();
    std::string cami = dir + "/k.dbf";
    tvtest::WriteFile(cami, FesDBF(camps, {"abcdefg"}, 3, 0x58, 32 * 2 + 34, 30));
    BDXP *t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ncamps, 2u);
    AlliberaBDXP(t);
}

TEST_F(FormatDBF, UntrustedHeadersAreRefusedOrReadWithinBounds)
{
    struct Cas {
        const char *nom;
        std::string bytes;
        bool llegeix;
        const char *missatge;
    };
    std::vector<CampCru> camps = {{"A", 'C', 3}};
    std::string base = FesDBF(camps, {"abc"});
    std::string zero = base;
    zero[32 + 16] = 0;
    std::string estesa_zero = FesDBF({{"N", 'N', 3}}, {"123"}, 0x90);
    estesa_zero[32 + 16] = 0;
    // An extended text field whose long width (bytes 21-24) is zero too.
    std::string estesa_zero_c = FesDBF({{"T", 'C', 3}}, {"abc"}, 0x90);
    estesa_zero_c[32 + 16] = 0;
    for (int i = 21; i < 25; i++) estesa_zero_c[32 + i] = 0;
    std::string capcalera_enorme = FesDBF(camps, {"abc"}, 0x90);
    capcalera_enorme[30] = (char)0xFF; // header length high word: the descriptors are not in the file
    capcalera_enorme[10] = 2;          // and the fields do not fit the record: the second pass counts by it
    std::string nom_fora = FesDBF({{"A", 'C', 3, 0, "LONG_NAME_A"}}, {"abc"}, 0x90);
    nom_fora[32 + 25] = (char)0xF0; // long-name offset past the file, inside the stated header length
    nom_fora[32 + 26] = 0;
    std::string tres = FesDBF({{"A", 'C', 3}, {"B", 'N', 4}, {"C", 'C', 5}}, {"abc   1xy"});
    std::string sense_terminador = FesDBF(camps, {std::string(60, '\x01')}, 3, 0x58, -1, 60);
    sense_terminador[32 + 32] = 'X'; // the count runs through the records into the end of the file
    // The same with its records deleted: the count would run straight into the end of the file. Both are
    // counted within their header length, which lies in the file, and read alike.
    std::string sense_terminador_buida = FesDBF(camps, {}, 3, 0x58, -1, 60);
    sense_terminador_buida[32 + 32] = 'X';
    // A descriptor past the header length is record bytes, here of a second field of no width: it does
    // not refuse the table (deleting the record before it once did).
    std::string cua(60, 'k');
    cua[11] = '\0'; // the width byte of a descriptor at offset 64
    std::string cola_zero = FesDBF(camps, {"abc" + cua}, 3, 0x58, -1, 64);
    cola_zero[32 + 32] = 'k';
    // A header length inside the fixed header: records written there would overwrite it.
    std::string capcalera_zero = FesDBF(camps, {}, 3, 0x58, -1, 4);
    capcalera_zero[8] = capcalera_zero[9] = 0;
    // A record longer than its fields, with bytes after the terminator that would read as a wide field.
    std::string registre_llarg = FesDBF(camps, {"abc" + std::string(60, '\x05')}, 3, 0x58, -1, 64);
    std::vector<Cas> casos = {
        {"curt", base.substr(0, 20), false, "Wrong file format"},
        {"tallat als descriptors", tres.substr(0, 32 + 48), false, "Wrong file format"},
        {"tallat al terminador", tres.substr(0, 32 + 96), false, "Wrong file format"},
        {"compte fins al final", sense_terminador, true, nullptr},
        {"compte fins al final sense registres", sense_terminador_buida, true, nullptr},
        {"capcalera dins els 32 octets", capcalera_zero, false, "Wrong file format"},
        {"descriptor buit als registres", cola_zero, true, nullptr},
        {"registre llarg", registre_llarg, true, nullptr},
        {"zero classic", zero, false, "Zero length field in classical DBF (field 1, A)"},
        {"zero estesa", estesa_zero, false, "Zero length field in extended DBF for non-extended field (field 1, N)"},
        {"zero estesa text", estesa_zero_c, false, "Zero length field in extended DBF (field 1, T)"},
        {"capcalera enorme", capcalera_enorme, false, "Wrong file format"},
        {"nom llarg fora", nom_fora, true, nullptr},
        {"buit", std::string(), false, "Wrong file format"},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        std::string cami = dir + "/dolent.dbf";
        tvtest::WriteFile(cami, c.bytes);
        BDXP *t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
        EXPECT_EQ(t != nullptr, c.llegeix) << c.nom;
        if (t) {
            EXPECT_EQ(t->ncamps, 1u) << c.nom;
        }
        if (c.missatge) {
            EXPECT_TRUE(AlgunaCaixaConte(c.missatge)) << c.nom << ": " << DarreraCaixa();
        }
        AlliberaBDXP(t);
    }

    // A record count far beyond the file: reading every record refuses before sizing anything by it.
    std::string cami = dir + "/compte.dbf";
    std::string b = base;
    b[4] = b[5] = b[6] = (char)0xFF;
    b[7] = 0x7F;
    tvtest::WriteFile(cami, b);
    BDXP *t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
    ASSERT_NE(t, nullptr);
    char **files = nullptr;
    tvtest::ResetUser();
    EXPECT_EQ(LlegeixValorsCampsBDXP(t, -1, nullptr, &files, 0, nullptr), 0);
    EXPECT_EQ(files, nullptr);
    EXPECT_TRUE(AlgunaCaixaConte("Error reading file."));
    char cella[4];
    EXPECT_EQ(LlegeixCellaBDXPObrint(t, 0, 5, cella), 0); // past the end of the file
    AlliberaBDXP(t);
}

// Header rewrites that move the records.

TEST_F(FormatDBF, HeaderGrowthMovesTheRecordsThroughAFileBeside)
{
    std::string cami = dir + "/creix.dbf";
    std::vector<std::string> registres;
    for (int i = 0; i < 200; i++) registres.push_back(" " + std::string(5 - std::to_string(i).size(), ' ') + std::to_string(i) + "val" + std::to_string(i % 10));
    BDXP *t = EscriuTaula(cami, {{"ID", 'N', 5}, {"V", 'C', 4}}, registres);
    for (int memoria = 0; memoria < 2; memoria++) {
        // A long name makes the header longer: every record must follow it.
        strcpy(t->Camp[1].NomCamp, memoria ? "a longer value name" : "value name");
        t->Camp[1].NomCampClassic[0] = 0;
        t->ModeAcces = memoria ? MODE_ACCES_MEMORIA : MODE_ACCES_FLUX;
        ASSERT_EQ(ObreFitxerBDXP(t, -1), 0);
        ASSERT_EQ(EscriuCapcaleraDBF(t, 0, 1), 1);
        EXPECT_EQ(t->versio, 0x90);
        TancaFitxerBDXP(t, -1);
        BDXP *l = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
        ASSERT_NE(l, nullptr);
        EXPECT_STREQ(l->Camp[1].NomCamp, t->Camp[1].NomCamp);
        EXPECT_EQ(l->OffsetPrimerRegistre, t->OffsetPrimerRegistre);
        char cella[8];
        for (uint32_t r : {0u, 7u, 199u}) {
            ASSERT_EQ(LlegeixCellaBDXPText(l, -1, 1, r, cella), 1);
            EXPECT_EQ(std::string(cella), "val" + std::to_string(r % 10));
        }
        AlliberaBDXP(l);
    }
    AlliberaBDXP(t);
    for (auto &e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename().string().rfind("TMP", 0), std::string::npos);
}

TEST_F(FormatDBF, AFailedRewriteLeavesTheOldTableWhole)
{
    std::string cami = dir + "/limit.dbf";
    std::vector<std::string> registres;
    for (int i = 0; i < 5000; i++) registres.push_back(std::string(16, 'a' + i % 26));
    tvtest::WriteFile(cami, FesDBF({{"ID", 'C', 16}}, registres));
    std::string abans = tvtest::ReadFile(cami);
    // A file-size limit smaller than the rewritten table.
    EXPECT_EQ(tvtest::RunUnderFileSizeLimit(abans.size() + 10, [&] {
                  BDXP *t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
                  ASSERT_NE(t, nullptr);
                  strcpy(t->Camp[0].NomCamp, "a much longer name for the identifier field");
                  t->Camp[0].NomCampClassic[0] = 0;
                  strcpy(t->ModeLectura, "r+b");
                  EXPECT_EQ(EscriuCapcaleraDBF(t, 0, 1), 0);
                  EXPECT_TRUE(AlgunaCaixaConte("Write error in file")) << DarreraCaixa();
                  AlliberaBDXP(t);
              }),
              0);
    EXPECT_EQ(tvtest::ReadFile(cami), abans);
    for (auto &e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename().string().rfind("TMP", 0), std::string::npos);
}
