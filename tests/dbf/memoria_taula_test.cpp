// Small tables held in memory: loading (found in the data folders or by name), sorting by the raw bytes
// of a field, binary search of a key cut or filled to the field's width, cells read from memory (compared
// with dbfread), refusals of files that are missing, short or not DBF, and the release routines.
#include <gtest/gtest.h>

#include "ajuts_memoria_taula.h"

TEST_F(MemoriaTaula, SortedByRawBytesAndSearchedByKeyFilledOrCutToTheWidth)
{
    ASSERT_EQ(CarregaDBFEnMemoria(&t, W(cami).c_str(), DBF_MEMORIA_AVISA), 0);
    ASSERT_EQ(OrdenaDBFEnMemoriaPerCamp(&t, 0), 0);
    // Raw bytes, unsigned: upper case before lower case, "cat  " before "catal".
    std::vector<std::string> ordre;
    for (uint32_t r = 0; r < kRegistres.size(); r++) ordre.push_back(Cella(0, r));
    // 'C' is 0x43 and 'c' is 0x63, so "CAT" leads; "cat" is stored as "cat  ", and its blank
    // (0x20) sorts before the 'a' (0x61) of "catal".
    EXPECT_EQ(ordre, (std::vector<std::string>{"CAT", "cat", "catal", "eng", "spa"}));

    // The key is brought to the field's five bytes before comparing: "catalan" and "catala" are
    // both cut to "catal" and find the same record, while "ca" becomes "ca   " and matches none.
    // Case and leading blanks count, so "Cat" and " cat" are not found.
    struct Cas {
        const char *clau;
        const char *nom; // nullptr: not found
    } casos[] = {
        {"cat", "Catala"},     {"CAT", "Majuscul"}, {"Cat", nullptr},   {"catalan", "Catalan"}, {"catala", "Catalan"},
        {"cat  ", "Catala"},   {" cat", nullptr},   {"eng", "English"}, {"spa", "Castella"},   {"zzz", nullptr},
        {"", nullptr},         {"ca", nullptr},
    };
    for (const Cas &c : casos) {
        int32_t p = CercaDBFEnMemoria(&t, 0, c.clau);
        if (!c.nom) {
            EXPECT_EQ(p, -1) << c.clau;
            continue;
        }
        ASSERT_GE(p, 0) << c.clau;
        // The position found is one in the sorted order, the same numbering that the cell reader
        // uses, so it can be passed on directly. It is not the record's number in the file.
        EXPECT_EQ(Cella(1, (uint32_t)p), c.nom) << c.clau;
    }

    // Sorting by another field reorders the pointers; the block keeps the file order.
    ASSERT_EQ(OrdenaDBFEnMemoriaPerCamp(&t, 1), 0);
    EXPECT_EQ(Cella(1, 0), "Castella");
    EXPECT_EQ(Cella(1, 4), "Majuscul");
    // The file's first record is the "spa" one. Byte 0 of the block is its deletion mark, so the
    // field starts at byte 1, and it is still there after two sorts.
    EXPECT_EQ(memcmp(t.block + 1, "spa", 3), 0);
    // A binary search needs the table sorted by the very field searched. This one on field 1 is
    // valid only because the last sort was by field 1.
    int32_t p = CercaDBFEnMemoria(&t, 1, "English");
    ASSERT_GE(p, 0);
    EXPECT_EQ(Cella(0, (uint32_t)p), "eng");
}

TEST_F(MemoriaTaula, CellsOutOfRangeGiveAnEmptyTextAndOne)
{
    // The text starts as "x" so that an empty result proves that the call wrote it; the loop below
    // puts the "x" back before each case for the same reason.
    char text[32] = "x";
    EXPECT_EQ(DonaCellaDBFEnMemoria(&t, 0, 0, text), 1) << "nothing loaded";
    EXPECT_STREQ(text, "");
    ASSERT_EQ(CarregaDBFEnMemoria(&t, W(cami).c_str(), 0), 0);
    // With five records and three fields, position 4 is the last valid one, and position 5 and
    // field 3 are the first beyond. 0xFFFFFFFF is the largest position: adding one to it wraps
    // round to 0, so a bound check written that way would let it through.
    struct Cas {
        uint32_t camp, posicio;
        int resultat;
    } casos[] = {{0, 4, 0}, {0, 5, 1}, {3, 0, 1}, {2, 0xFFFFFFFF, 1}};
    for (const Cas &c : casos) {
        strcpy(text, "x");
        EXPECT_EQ(DonaCellaDBFEnMemoria(&t, c.camp, c.posicio, text), c.resultat) << c.camp << " " << c.posicio;
        if (c.resultat) {
            EXPECT_STREQ(text, "");
        }
    }
    // Field 3 is one past the last. The sort reports failure with 1, but the search has to answer
    // -1, since 1 would be a valid position.
    EXPECT_EQ(OrdenaDBFEnMemoriaPerCamp(&t, 3), 1);
    EXPECT_EQ(CercaDBFEnMemoria(&t, 3, "cat"), -1);
}

TEST_F(MemoriaTaula, NothingLoadedSortsNothingAndFindsNoRecord)
{
    // Sorting with nothing loaded is a failure (1), unlike sorting a loaded table that has no
    // records, which succeeds with 0.
    EXPECT_EQ(OrdenaDBFEnMemoriaPerCamp(&t, 0), 1);
    // A position would be taken for a record found.
    EXPECT_EQ(CercaDBFEnMemoria(&t, 0, "cat"), -1);
}

TEST_F(MemoriaTaula, ASecondLoadReadsNothing)
{
    ASSERT_EQ(CarregaDBFEnMemoria(&t, W(cami).c_str(), 0), 0);
    // The block's address is kept to compare after the second load. The file is rewritten with a
    // single record in between, so a fresh reading would show in the record count and in the first
    // cell too.
    uint8_t *bloc = t.block;
    std::string canviat = FesDBF(kCamps, {"xxx  Altre    9"});
    tvtest::WriteFile(cami, canviat);
    ASSERT_EQ(CarregaDBFEnMemoria(&t, W(cami).c_str(), 0), 0);
    EXPECT_EQ(t.block, bloc);
    EXPECT_EQ(t.table->nRegistres, kRegistres.size());
    EXPECT_EQ(Cella(1, 0), "Castella");
}

TEST_F(MemoriaTaula, AnEmptyTableLoadsAndFindsNothing)
{
    std::string buida = dir + "/buida.dbf";
    tvtest::WriteFile(buida, FesDBF(kCamps, {}));
    ASSERT_EQ(CarregaDBFEnMemoria(&t, W(buida).c_str(), 0), 0);
    // The record array exists even with zero records; this is how a loaded empty table differs
    // from one that was not loaded.
    EXPECT_NE(t.records, nullptr);
    EXPECT_EQ(OrdenaDBFEnMemoriaPerCamp(&t, 0), 0);
    EXPECT_EQ(CercaDBFEnMemoria(&t, 0, "cat"), -1);
    char text[16];
    EXPECT_EQ(DonaCellaDBFEnMemoria(&t, 0, 0, text), 1);
}

TEST_F(MemoriaTaula, FilesThatAreNotDBFLoadNothing)
{
    // The bytes are those of a valid table and only the name is unsuitable. The load answers 0, as
    // on success, so a caller must look at the table or records pointer to know whether anything
    // was loaded.
    for (const char *nom : {"/language.txt", "/language", "/language.dbfx"}) {
        std::string altre = dir + nom;
        tvtest::WriteFile(altre, FesDBF(kCamps, kRegistres));
        DBF_EN_MEMORIA m{};
        EXPECT_EQ(CarregaDBFEnMemoria(&m, W(altre).c_str(), DBF_MEMORIA_AVISA), 0) << nom;
        EXPECT_EQ(m.table, nullptr);
        EXPECT_EQ(m.records, nullptr);
        AlliberaDBFEnMemoria(&m);
    }
    // The extension is compared without regard to case.
    std::string majuscules = dir + "/LANG.DBF";
    tvtest::WriteFile(majuscules, FesDBF(kCamps, kRegistres));
    ASSERT_EQ(CarregaDBFEnMemoria(&t, W(majuscules).c_str(), 0), 0);
    EXPECT_NE(t.records, nullptr);
    // Covers the loads above as well: a name without the DBF extension shows no box even when
    // warnings were asked for.
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(MemoriaTaula, FailuresAreReportedOnlyWhenAsked)
{
    struct Cas {
        const char *nom;
        std::string bytes; // empty: no file
        int flags;
        const char *missatge; // part of the box shown, nullptr none
    } casos[] = {
        {"falta.dbf", "", 0, nullptr},
        {"falta.dbf", "", DBF_MEMORIA_AVISA, "Cannot open"},
        // The header promises more records than the file holds: refused whatever the flags.
        {"curta.dbf", FesDBF(kCamps, kRegistres).substr(0, 32 * 4 + 1 + 18 * 2), 0, "Error reading"},
        {"curta.dbf", FesDBF(kCamps, kRegistres).substr(0, 32 * 4 + 1 + 18 * 2), DBF_MEMORIA_AVISA, "Error reading"},
    };
    // The short file keeps 32 * 4 + 1 = 129 bytes of header and 36 of records, 165 in all, while
    // its header still counts five records. Each case starts with the boxes cleared and any
    // earlier file removed, so one case cannot satisfy the next.
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        std::string f = dir + "/" + c.nom;
        fs::remove(f);
        if (!c.bytes.empty()) tvtest::WriteFile(f, c.bytes);
        DBF_EN_MEMORIA m{};
        EXPECT_EQ(CarregaDBFEnMemoria(&m, W(f).c_str(), c.flags), 1) << c.nom;
        // A failed load leaves no half-filled buffers behind, and releasing the structure
        // afterwards is still allowed.
        EXPECT_EQ(m.records, nullptr);
        EXPECT_EQ(m.block, nullptr);
        if (c.missatge) {
            EXPECT_TRUE(AlgunaCaixaConte(c.missatge)) << c.nom << ": " << DarreraCaixa();
        }
        else EXPECT_TRUE(tvtest::User().boxes.empty()) << c.nom << ": " << DarreraCaixa();
        AlliberaDBFEnMemoria(&m);
    }
    // A header record count far beyond the file sizes nothing.
    std::string enorme = FesDBF(kCamps, kRegistres);
    // Bytes 4 to 7 of a DBF header hold the record count, low byte first. This writes
    // 4,294,967,280 over the real count of five.
    tvtest::PutLE32(enorme, 4, 0xFFFFFFF0u);
    std::string f = dir + "/enorme.dbf";
    tvtest::WriteFile(f, enorme);
    DBF_EN_MEMORIA m{};
    EXPECT_EQ(CarregaDBFEnMemoria(&m, W(f).c_str(), 0), 1);
    EXPECT_EQ(m.records, nullptr);
    AlliberaDBFEnMemoria(&m);
}

TEST_F(MemoriaTaula, TheDataFoldersAreSearchedFirstTheWorkingOne)
{
    std::string treball = tvtest::NewFolder("memoria-treball"), programa = tvtest::NewFolder("memoria-programa");
    // The same name in both folders, with different contents, shows which folder wins; the name
    // present only in the program's folder shows that the search goes on to the second.
    tvtest::WriteFile(treball + "/sin.dbf", FesDBF(kCamps, {"tre  Treball   1"}));
    tvtest::WriteFile(programa + "/sin.dbf", FesDBF(kCamps, {"pro  Programa  1"}));
    tvtest::WriteFile(programa + "/nomes.dbf", FesDBF(kCamps, {"pro  Programa  2"}));
    // The two folder globals are borrowed for the test and must be put back. The checks up to that
    // point are EXPECT ones on purpose to keep: a failing ASSERT would return early and leave the
    // globals on the test's own copies.
    char *treball_desat = DirectoriTreball, *programa_desat = DirectoriExecutable;
    DirectoriTreball = strdup(W(treball).c_str());
    // This folder ends in a backslash and the working one does not, so joining folder and name is
    // tried in both forms.
    DirectoriExecutable = strdup((W(programa) + "\\").c_str());
    struct Cas {
        const char *nom, *cella;
    } casos[] = {{"sin.dbf", "Treball"}, {"nomes.dbf", "Programa"}};
    for (const Cas &c : casos) {
        DBF_EN_MEMORIA m{};
        EXPECT_EQ(CarregaDBFEnMemoria(&m, c.nom, DBF_MEMORIA_CERCA_CARPETES), 0) << c.nom;
        char text[16] = "";
        EXPECT_EQ(DonaCellaDBFEnMemoria(&m, 1, 0, text), 0) << c.nom;
        EXPECT_STREQ(text, c.cella);
        AlliberaDBFEnMemoria(&m);
    }
    // Without the flag the name is used as it stands.
    DBF_EN_MEMORIA m{};
    // The file exists only in the program's folder, so opening the bare name fails once the search
    // is not asked for.
    EXPECT_EQ(CarregaDBFEnMemoria(&m, "nomes.dbf", DBF_MEMORIA_AVISA), 1);
    AlliberaDBFEnMemoria(&m);
    free(DirectoriTreball);
    free(DirectoriExecutable);
    DirectoriTreball = treball_desat;
    DirectoriExecutable = programa_desat;
    fs::remove_all(treball);
    fs::remove_all(programa);
}

TEST_F(MemoriaTaula, ADescriptorIsClosedAndReleasedWithItsText)
{
    for (int avisa : {0, 1}) {
        tvtest::ResetUser();
        BDXP *bd = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
        ASSERT_NE(bd, nullptr);
        // The descriptor is handed over with its file open, together with a text on the heap. The
        // release call takes both, so neither may be used or freed after it.
        ASSERT_EQ(ObreFitxerBDXP(bd, -1), 0);
        AlliberaBDXPIText(bd, strdup("a text"), avisa);
        EXPECT_EQ(AlgunaCaixaConte("Probably the table is corrupted"), avisa == 1);
    }
    tvtest::ResetUser();
    // A null descriptor and a null text are accepted and show nothing.
    AlliberaBDXPIText(nullptr, nullptr, 0);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}
