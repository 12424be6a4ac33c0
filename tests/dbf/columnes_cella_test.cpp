// Column search over a stream and a memory-held file, display texts of cells (linked ones made of the
// related record's fields) and percentage fields per graphic identifier, checked with dbfread.
#include <gtest/gtest.h>

#include "ajuts_columnes_cella.h"

// Runs the same searches through both implementations, the one on a FILE and the one on a file
// held in memory, and expects identical answers from them.
TEST_F(CellesColumna, ACellEqualsTheTextIgnoringOuterBlanksOnAStreamAndInMemory)
{
    // Code page 850: \x82 is e acute there, \xe9 in the program's code page.
    ASSERT_NE(Taula("t.dbf", {{"ID", 'N', 2}, {"NOM", 'C', 6}},
                    {" 0AB    ", " 1  AB  ", " 2AB\t   ", " 3ab    ", " 4A B   ", " 5      ", " 6caf\x82  ", " 7ABC   "},
                    0x02),
              nullptr);
    // File position of the NOM cell in the first record; the search steps from there by
    // BytesPerRegistre, reading six bytes of each record.
    const uint64_t offset = t->OffsetPrimerRegistre + t->Camp[1].BytesAcumulats;
    // The expected indices are those of the leading digit in each row. Case counts ("ab" finds row
    // 3 alone), inner blanks count ("A B"), an empty or blank text finds the blank cell, and "AB"
    // does not match the longer "ABC".
    struct Cas {
        const char *text;
        std::vector<int32_t> trobats;
    } casos[] = {
        {"AB", {0, 1, 2}}, {"  AB", {0, 1, 2}}, {"ab", {3}},       {"A B", {4}}, {"", {5}},
        {"   ", {5}},      {"caf\xe9", {6}},   {"AC", {}},        {"ABCD", {}},
        // Bytes are compared up to the end of the shorter: a blank in the text against a tab in the cell differs.
        {"AB  ", {0, 1}},
    };
    FILE *f = ObreFitxer(W(cami).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    FITXER_MEMORIA *fm = ObreFitxerMemoria(W(cami).c_str(), "rb");
    ASSERT_NE(fm, nullptr);
    // Odd positions unrelated to any cell, checked again after the loop: a caller in the middle of
    // reading must find its place untouched by a search.
    fseek(f, 7, SEEK_SET);
    PosicionaFitxerMemoria(fm, 5, SEEK_SET);
    for (const Cas &c : casos) {
        for (int memoria : {0, 1}) {
            // One call shape for both variants, so that the checks below are written once.
            auto cerca = [&](uint32_t *n, int32_t **llista) {
                return memoria ? CercaTextEnColumnaDBFMemoria(fm, t->nRegistres, offset, 6, t->BytesPerRegistre, c.text, n, llista)
                               : CercaTextEnColumnaDBF(f, t->nRegistres, offset, 6, t->BytesPerRegistre, c.text, n, llista);
            };
            int32_t primer = c.trobats.empty() ? -1 : c.trobats[0];
            // Without output pointers the call still returns the index of the first match, or -1
            // when there is none.
            EXPECT_EQ(cerca(nullptr, nullptr), primer) << c.text << " memory " << memoria;
            // Preset so that a search without matches has to store a zero; otherwise the vector
            // below would be built from 99 elements.
            uint32_t n = 99;
            int32_t *llista = nullptr;
            EXPECT_EQ(cerca(&n, &llista), primer) << c.text;
            EXPECT_EQ(std::vector<int32_t>(llista, llista + n), c.trobats) << c.text << " memory " << memoria;
            free(llista);
        }
    }
    EXPECT_EQ(ftell(f), 7) << "the stream's position is restored";
    EXPECT_EQ(DonaPosicioFitxerMemoria(fm), 5u);
    uint32_t n = 9;
    // A pointer that is plainly not an allocation: reading null afterwards proves that the call
    // overwrote it even with zero records to look at.
    int32_t *llista = (int32_t *)1;
    EXPECT_EQ(CercaTextEnColumnaDBF(f, 0, offset, 6, t->BytesPerRegistre, "", &n, &llista), -1);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(llista, nullptr);
    // A header promising more records than the file holds stops at the end of the file.
    EXPECT_EQ(CercaTextEnColumnaDBF(f, 1000, offset, 6, t->BytesPerRegistre, "ABC", nullptr, nullptr), 7);
    // With no match in the eight real records the search runs into the end of the file, and that
    // ends as "not found" although 1000 records were announced.
    EXPECT_EQ(CercaTextEnColumnaDBF(f, 1000, offset, 6, t->BytesPerRegistre, "XYZ", nullptr, nullptr), -1);
    fclose(f);
    TancaFitxerMemoria(fm);
}

TEST_F(CellesColumna, DisplayTextsOfCellsByType)
{
    ASSERT_NE(Taula("t.dbf", {{"NOM", 'C', 6}, {"X", 'N', 6, 2}, {"DATA", 'D', 8}, {"SI", 'L', 1}, {"MEMO", 'M', 10}},
                    {std::string("  ab  ") + " -1.50" + "19950305" + "T" + "0000000001",
                     std::string("      ") + "      " + "20240229" + "F" + "          "}),
              nullptr);
    std::vector<char> registre(t->BytesPerRegistre + 1);
    ASSERT_EQ(LlegeixRegistreBDXPObrint(t, 0, registre.data()), 1);
    // The fields in table order. Texts lose their outer blanks, a number keeps its written
    // decimals, a date is turned to day first and a memo cell gives an empty text in place of its
    // block number.
    struct Cas {
        uint32_t camp;
        const char *text;
    } casos[] = {{0, "ab"}, {1, "-1.50"}, {2, "05-03-1995"}, {3, "T"}, {4, ""}};
    char text[64];
    for (const Cas &c : casos) {
        // Without flags the function receives the whole record and locates the cell by itself;
        // with TEXT_CELLA_BYTES_CELLA, as below, the pointer must already stand on the cell.
        EXPECT_STREQ(DonaTextCellaBDXP(t, text, c.camp, registre.data(), nullptr, "; ", 0), c.text) << c.camp;
        // The same from the cell's own bytes.
        EXPECT_STREQ(DonaTextCellaBDXP(t, text, c.camp, registre.data() + t->Camp[c.camp].BytesAcumulats, nullptr, "; ",
                                       TEXT_CELLA_BYTES_CELLA),
                     c.text);
    }
    ASSERT_EQ(LlegeixRegistreBDXPObrint(t, 1, registre.data()), 1);
    EXPECT_STREQ(DonaTextCellaBDXP(t, text, 0, registre.data(), nullptr, "; ", 0), "");
    // Stored as year, month, day without separators; the leap day passes through unchanged.
    EXPECT_STREQ(DonaTextCellaBDXP(t, text, 2, registre.data(), nullptr, "; ", 0), "29-02-2024");
}

TEST_F(CellesColumna, ALinkedCellShowsTheRelatedRecord)
{
    tvtest::WriteFile(dir + "/zones.dbf", FesDBF({{"CLAU", 'C', 3}, {"NOM", 'C', 8}, {"AREA", 'N', 7, 1}, {"DATA", 'D', 8}},
                                                 {std::string("B01") + "Bosc    " + "   12.5" + "19950305",
                                                  std::string("P02") + "  Prat  " + "    3.0" + "        "}));
    ASSERT_NE(Taula("parceles.dbf", {{"ID", 'N', 3}, {"ZONA", 'C', 3}}, {"  1P02", "  2B01", "  3X99"}), nullptr);
    // The link joins ZONA of the main table to CLAU of zones.dbf. The fields listed after it (NOM,
    // AREA, DATA) are the ones that make up the displayed text, which is why the key itself does
    // not appear in it.
    tvtest::WriteFile(dir + "/parceles.rel", "[PRINCIPAL]\n\nZONA=Zona\n"
                                             "[ASSOCIAT]\nNomFitxer=zones.dbf\nAssociatRel=CLAU\nPrincipalRel=ZONA\n"
                                             "NOM=Nom\nAREA=Area\nDATA=Data\n");
    // The descriptor made by Taula was read before the .rel file existed, so it is released and
    // the table is loaded again together with its relations.
    TancaIAlliberaBDXP(t);
    t = LlegeixBDXPAmbREL(W(cami).c_str());
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(LlegeixEnllacosREL1(t), 0);
    // Checked as a precondition: unless field 1 is marked as linked, the calls below would show
    // its own three characters.
    ASSERT_EQ(t->Camp[1].visible, CAMP_AMB_FITXER_ASSOCIAT);
    // The second buffer takes a record of the associated table, whose length differs from that of
    // the main one.
    std::vector<char> registre(t->BytesPerRegistre + 1), relacionat(t->Camp[1].BytesPerRegistreAssociat + 1);
    char text[128];

    // Record 0 points to P02, which is the second row of zones.dbf, so the match goes by key and
    // not by position. Its empty date still leaves the separator, giving "Prat; 3.0; ". X99 has no
    // zone.
    struct Cas {
        uint32_t registre;
        int flags;
        const char *text; // nullptr: no related record
    } casos[] = {
        {0, 0, "Prat; 3.0; "},
        {1, 0, "Bosc; 12.5; 05-03-1995"},
        {1, TEXT_CELLA_NOMES_C, "Bosc"},
        {2, 0, nullptr},
    };
    for (const Cas &c : casos) {
        ASSERT_EQ(LlegeixRegistreBDXPObrint(t, c.registre, registre.data()), 1);
        // A leftover "x" would betray a failed call that returns null without emptying the text.
        strcpy(text, "x");
        char *r = DonaTextCellaBDXP(t, text, 1, registre.data(), relacionat.data(), "; ", c.flags);
        if (!c.text) {
            EXPECT_EQ(r, nullptr) << c.registre;
            EXPECT_STREQ(text, "");
        } else {
            EXPECT_EQ(r, text);
            EXPECT_STREQ(text, c.text) << c.registre;
        }
    }
    char clau[16];
    // Here the related record is given by its index, 0 being the Bosc row, instead of being sought
    // through a main record; the key is handed back apart, in clau.
    EXPECT_STREQ(DonaTextRegistreRelacionat(t, text, clau, 1, 0, relacionat.data(), " | ", 0), "Bosc | 12.5 | 05-03-1995");
    EXPECT_STREQ(clau, "B01");
    // The associated table has two records, so index 5 does not exist and the outcome equals that
    // of a key without a match.
    EXPECT_EQ(DonaTextRegistreRelacionat(t, text, clau, 1, 5, relacionat.data(), " | ", 0), nullptr);
    EXPECT_STREQ(text, "");
}

TEST_F(CellesColumna, PercentagesAreRefusedWithoutIdentifierOrUpdateMode)
{
    std::string original = FesDBF({{"ID", 'N', 3}, {"BASE", 'N', 4}, {"PART", 'N', 6}, {"PCT", 'N', 5, 1}},
                                  {"  1  30    10     "});
    // In the first case the mode is right and the identifier field is left unset; in the others
    // the field is set and the mode is wrong. Opening with "w+b" would empty the file, and "r+t"
    // asks for text translation, which on Windows alters line-end bytes.
    struct Cas {
        bool id_grafic;
        const char *mode;
        const char *caixa;
    } casos[] = {
        {false, "r+b", "Field name to link with IdGrafic not found in database"},
        {true, "rb", "Wrong \"ModeLectura\". (99)"},
        {true, "w+b", "Wrong \"ModeLectura\". (99)"},
        {true, "r+t", "Wrong \"ModeLectura\". (99)"},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        cami = dir + "/pct.dbf";
        tvtest::WriteFile(cami, original);
        // The fixture's t is used for each descriptor in turn, so the former one is released
        // before its pointer is replaced.
        if (t) TancaIAlliberaBDXP(t);
        t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
        ASSERT_NE(t, nullptr);
        if (c.id_grafic) t->IdGrafic = 0;
        strcpy(t->ModeLectura, c.mode);
        EXPECT_EQ(CalculaPercentatgesPerIdGrafic(t, 1, 2, 3, 1), 1) << c.mode;
        EXPECT_TRUE(AlgunaCaixaConte(c.caixa)) << c.mode << ": " << DarreraCaixa();
        // A refusal must come before anything is written: the file is compared byte for byte with
        // what was put there.
        EXPECT_EQ(tvtest::ReadFile(cami), original) << c.mode;
    }
}
