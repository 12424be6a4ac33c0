// Distinct values of a column: texts and numbers read from the file (compared with dbfread), from an
// associated file and through access paths; repeats placed after the distinct values without taking a
// genuine value for a repeat; refusals; the conversions of values to texts.
#include <gtest/gtest.h>

#include "ajuts_columnes_valors.h"

// Checks the layout of the result: the distinct values come first in ascending order, and the
// slots of the repeats follow with a mark, so n_dif is the limit up to which a caller may read.
TEST_F(ValorsColumna, RepeatsGoAfterTheDistinctValuesMarked)
{
    ASSERT_NE(Taula("t.dbf", {{"NOM", 'C', 3}, {"X", 'N', 5, 2}}, {"B   1.50", "A    abc", "B    1.5"}), nullptr);
    uint32_t amplada = 0;
    char tipus = 0;
    uint8_t decimals = 9;
    char etiqueta[MIDA_DESCRIPCIO_CAMP_BDXP], nom[MAX_PATH];
    int codi = 0;
    // Passes all the optional outputs; the -1 selects the table itself, as opposed to the index of
    // a linked field.
    ASSERT_EQ(LlegeixColumnaBDXP(&textos, &doubles, &n_dif, &n_no, &amplada, &tipus, &decimals, etiqueta, nom, &codi,
                                 t, -1, 0),
              VALORS_COLUMNA_TEXTOS);
    EXPECT_EQ(n_dif, 2u);
    EXPECT_EQ(Textos(2), (std::vector<std::string>{"A", "B"}));
    // Three records were read and "B" occurs twice, so the third slot belongs to the repeat and
    // begins with the mark byte.
    EXPECT_EQ((unsigned char)textos[2][0], 0xFF);
    EXPECT_EQ(textos[1], textos[0] + 4) << "slots of width + 1 bytes";
    EXPECT_EQ(amplada, 3u);
    EXPECT_EQ(tipus, 'C');
    // It was preset to 9, so the zero was stored by the call; a text column has no decimals.
    EXPECT_EQ(decimals, 0);
    EXPECT_STREQ(etiqueta, "NOM");
    EXPECT_STREQ(nom, t->NomFitxer);
    EXPECT_EQ(codi, 1252);
    AlliberaValorsColumna(&textos, &doubles);

    // In X the cell "abc" is no number and is counted in n_no, while "1.50" and "1.5" are one
    // value. Of the two numbers read, the first slot keeps 1.5 and the second gets the repeat
    // mark.
    ASSERT_EQ(LlegeixColumnaBDXP(&textos, &doubles, &n_dif, &n_no, nullptr, nullptr, &decimals, nullptr, nullptr,
                                 nullptr, t, -1, 1),
              VALORS_COLUMNA_DOUBLES);
    EXPECT_EQ(n_dif, 1u);
    EXPECT_EQ(n_no, 1u);
    EXPECT_EQ(doubles[0], 1.5);
    EXPECT_EQ(doubles[1], VALOR_DBF_INDEFINIT);
    EXPECT_EQ(decimals, 2);
    EXPECT_FALSE(EsFitxerBDXPObert(t)) << "a file opened for the call is closed";
}

TEST_F(ValorsColumna, AGenuineValueIsNeverTakenForARepeat)
{
    // The first byte of a repeat's mark (0xFF, y with diaeresis) can start a genuine value; the undefined
    // value and NaN can be genuine numbers.
    struct Cas {
        // The texts as read, one per record, with the expected distinct ones beside them. In
        // {"\xFF", "A", "A", "A"} the genuine "\xFF" sorts after "A" and must survive although it
        // looks exactly like a mark; an all-empty column has one value, the empty text.
        std::vector<std::string> valors;
        std::vector<std::string> diferents;
    } casos[] = {
        {{"A", "A", "\xFFx"}, {"A", "\xFFx"}},
        {{"\xFF", "A", "A", "A"}, {"A", "\xFF"}},
        {{"\xFF", "\xFF", "\xFF" "A"}, {"\xFF", "\xFF" "A"}},
        {{"b", "a", "c"}, {"a", "b", "c"}},
        {{"", "", ""}, {""}},
    };
    for (const Cas &c : casos) {
        // Three characters and the terminator: strcpy below stays inside the slot, as the longest
        // value has two characters.
        const size_t slot = 4;
        // The function gets pointers into one block, the shape in which the column reader hands
        // out its texts. The vector owns the bytes, so at the end only the pointer array is freed.
        char **t = (char **)malloc(c.valors.size() * sizeof(char *));
        std::vector<char> bloc(c.valors.size() * slot, '\0');
        for (size_t i = 0; i < c.valors.size(); i++) {
            t[i] = bloc.data() + i * slot;
            strcpy(t[i], c.valors[i].c_str());
        }
        uint32_t n = 0;
        DonaValorsDiferents(t, nullptr, &n, (uint32_t)c.valors.size(), 0, 'C', slot);
        std::vector<std::string> obtingut;
        for (uint32_t i = 0; i < n; i++) obtingut.push_back(t[i]);
        EXPECT_EQ(obtingut, c.diferents) << Hex(c.valors[0]);
        // From n onwards the slots belong to repeats and must all carry the mark; a genuine value
        // beginning with the same byte is told apart by lying before n.
        for (size_t i = n; i < c.valors.size(); i++) EXPECT_EQ((unsigned char)t[i][0], 0xFF);
        free(t);
    }

    // NaN differs from itself under ==, so two of them count as one value only if the comparison
    // provides for it; it is expected last. Zero and minus zero compare equal and give one value.
    struct CasDoubles {
        std::vector<double> valors;
        std::vector<double> diferents;
    } numeros[] = {
        {{2.0, VALOR_DBF_INDEFINIT, 2.0, 1.0}, {1.0, 2.0, VALOR_DBF_INDEFINIT}},
        {{NAN, 3.0, NAN, -1.0, 3.0}, {-1.0, 3.0, NAN}},
        {{0.0, -0.0}, {0.0}},
    };
    for (const CasDoubles &c : numeros) {
        std::vector<double> v = c.valors;
        v.push_back(0); // an unread cell leaves its slot unused
        uint32_t n = 0;
        // The 1 says how many slots at the end were never filled. If the extra 0 were taken as a
        // value, the first case would yield four distinct numbers in place of three.
        DonaValorsDiferents(nullptr, v.data(), &n, (uint32_t)v.size(), 1, 'N', sizeof(double));
        ASSERT_EQ(n, c.diferents.size());
        for (uint32_t i = 0; i < n; i++) {
            // EXPECT_EQ on two NaNs fails, so this case needs its own test.
            if (std::isnan(c.diferents[i])) {
                EXPECT_TRUE(std::isnan(v[i]));
            }
            else EXPECT_EQ(v[i], c.diferents[i]) << i;
        }
        // Stops before the extra slot, which is neither a value nor a repeat.
        for (size_t i = n; i < c.valors.size(); i++) EXPECT_EQ(v[i], VALOR_DBF_INDEFINIT);
    }

    // Width 0: one empty value whenever there is any.
    char vuit[8] = "";
    char *slots[8];
    // A slot one byte long has room for the terminator alone, so the eight pointers are one byte
    // apart and each is an empty string.
    for (int i = 0; i < 8; i++) slots[i] = vuit + i;
    uint32_t n = 9;
    DonaValorsDiferents(slots, nullptr, &n, 8, 0, 'C', 1);
    EXPECT_EQ(n, 1u);
    // Without values the count has to go from the previous 1 to 0.
    DonaValorsDiferents(slots, nullptr, &n, 0, 0, 'C', 1);
    EXPECT_EQ(n, 0u);
}

TEST_F(ValorsColumna, RefusalsReleaseEverythingAndReport)
{
    // One refusal per row: no records, a text column without somewhere to put texts, a numeric one
    // without an array for numbers, a file shorter than its header says, and a field index beyond
    // the two fields. The nom also serves as the file name.
    struct Cas {
        const char *nom;
        std::vector<std::string> registres;
        int64_t capcalera_registres; // -1 as written
        bool amb_textos, amb_doubles;
        uint32_t camp;
        const char *caixa;
    } casos[] = {
        {"buida", {}, -1, true, true, 0, "No records to show."},
        {"sense_textos", {"ab   1"}, -1, false, true, 0, "Unexpected error in line 2052"},
        {"sense_doubles", {"ab   1"}, -1, true, false, 1, "Unexpected error in line 2026"},
        {"curta", {"ab   1"}, 1000000, true, true, 0, "Error reading"},
        {"camp", {"ab   1"}, -1, true, true, 7, "Unexpected error"},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        std::string bytes = FesDBF({{"NOM", 'C', 2}, {"X", 'N', 4}}, c.registres);
        // Bytes 4 to 7 of a DBF header hold the number of records, low byte first. Announcing
        // 1000000 over a single stored record makes the read fail partway.
        if (c.capcalera_registres >= 0) tvtest::PutLE32(bytes, 4, (uint32_t)c.capcalera_registres);
        cami = dir + "/" + c.nom + ".dbf";
        tvtest::WriteFile(cami, bytes);
        BDXP *b = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
        ASSERT_NE(b, nullptr) << c.nom;
        // Values that are not null and not allocations: after a refusal the caller may release its
        // pointers without looking, so they must have been set to null.
        textos = (char **)1;
        doubles = (double *)1;
        // A null address is passed for the output that the case withholds.
        EXPECT_EQ(LlegeixColumnaBDXP(c.amb_textos ? &textos : nullptr, c.amb_doubles ? &doubles : nullptr, &n_dif,
                                     &n_no, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, b, -1, c.camp),
                  0)
            << c.nom;
        // Checked only if its address was passed; otherwise the variable still holds the 1 put
        // there above.
        if (c.amb_textos) {
            EXPECT_EQ(textos, nullptr) << c.nom;
        }
        if (c.amb_doubles) {
            EXPECT_EQ(doubles, nullptr) << c.nom;
        }
        // Takes out the fake value 1 where the call had no access to the member, so that nothing
        // later tries to free it.
        textos = nullptr;
        doubles = nullptr;
        EXPECT_TRUE(AlgunaCaixaConte(c.caixa)) << c.nom << ": " << DarreraCaixa();
        EXPECT_FALSE(EsFitxerBDXPObert(b)) << c.nom;
        AlliberaBDXP(b);
    }
    // No records is said in the information box.
    ASSERT_NE(Taula("buida2.dbf", {{"NOM", 'C', 2}}, {}), nullptr);
    tvtest::ResetUser();
    EXPECT_EQ(LlegeixColumnaBDXP(&textos, &doubles, &n_dif, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, t, -1, 0),
              0);
    // An assertion, because back() on an empty list would be undefined.
    ASSERT_FALSE(tvtest::User().boxes.empty());
    // The icon is isolated with the mask, since the type of a message box combines it with its
    // buttons and other flags.
    EXPECT_EQ(tvtest::User().boxes.back().type & MB_ICONMASK, (UINT)MB_ICONINFORMATION);
}

TEST_F(ValorsColumna, AFileAlreadyOpenStaysOpenAndAColumnOfAnAssociatedFileIsRead)
{
    // The third record's SUP is "x9", not a number, and "Bosc" occurs twice. The last argument
    // marks the file as code page 850, unlike the main table, so the reported code page reveals
    // which file was read.
    tvtest::WriteFile(dir + "/codis.dbf", FesDBF({{"CODI", 'C', 3}, {"DESC", 'C', 6}, {"SUP", 'N', 4}},
                                                 {"001Bosc     2", "002Prat     2", "003Bosc    x9"}, 3, 0x02));
    ASSERT_NE(Taula("usos.dbf", {{"ID", 'N', 3}, {"CODI", 'C', 3}}, {"  1001", "  2003", "  3002"}), nullptr);
    tvtest::WriteFile(dir + "/usos.rel", "[PRINCIPAL]\n\nCODI=Codi\n"
                                         "[ASSOCIAT]\nNomFitxer=codis.dbf\nAssociatRel=CODI\nPrincipalRel=CODI\n"
                                         "DESC=Descripcio\nSUP=Superficie\n");
    // Loaded a second time so that the relation file written after Taula is taken into account.
    TancaIAlliberaBDXP(t);
    t = LlegeixBDXPAmbREL(W(cami).c_str());
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(LlegeixEnllacosREL1(t), 0);
    ASSERT_EQ(t->Camp[1].visible, CAMP_AMB_FITXER_ASSOCIAT);
    // These are field indices within the associated table reached through field 1 of the main one,
    // and the same pair, link field and index, is what the reader receives below.
    int32_t desc = CercaIndexCamp(t, 1, "DESC"), sup = CercaIndexCamp(t, 1, "SUP");
    ASSERT_GE(desc, 0);
    ASSERT_GE(sup, 0);

    char etiqueta[MIDA_DESCRIPCIO_CAMP_BDXP], nom[MAX_PATH];
    int codi = 0;
    ASSERT_EQ(LlegeixColumnaBDXP(&textos, &doubles, &n_dif, &n_no, nullptr, nullptr, nullptr, etiqueta, nom, &codi, t,
                                 1, (uint32_t)desc),
              VALORS_COLUMNA_TEXTOS);
    EXPECT_EQ(Textos(n_dif), (std::vector<std::string>{"Bosc", "Prat"}));
    // The label comes from the .rel file, where DESC is given the name Descripcio, and not from
    // the field name.
    EXPECT_STREQ(etiqueta, "Descripcio");
    EXPECT_NE(strstr(nom, "codis.dbf"), nullptr) << nom;
    EXPECT_EQ(codi, 850);
    // The associated file was opened for the call and must not stay attached to the link.
    EXPECT_EQ(t->Camp[1].FitxerAssociat, nullptr);
    AlliberaValorsColumna(&textos, &doubles);

    ASSERT_EQ(LlegeixColumnaBDXP(&textos, &doubles, &n_dif, &n_no, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, t, 1, (uint32_t)sup),
              VALORS_COLUMNA_DOUBLES);
    // The two cells with 2 make one value, and "x9" is the one unread.
    EXPECT_EQ(n_dif, 1u);
    EXPECT_EQ(n_no, 1u);
    AlliberaValorsColumna(&textos, &doubles);

    // The table's own file, open before the call, is left open where it stood.
    ASSERT_EQ(ObreFitxerBDXP(t, -1), 0);
    // Position 3 is inside the header, where reading the column would hardly leave the file by
    // chance.
    ASSERT_EQ(PosicionaFitxerBDXP(t, 3), 0);
    ASSERT_EQ(LlegeixColumnaBDXP(&textos, &doubles, &n_dif, &n_no, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, t, -1, 0),
              VALORS_COLUMNA_DOUBLES);
    EXPECT_EQ(n_dif, 3u);
    EXPECT_TRUE(EsFitxerBDXPObert(t));
    // Depending on the access mode the table is held by a stream or in memory, so the position is
    // asked of whichever handle is in use.
    EXPECT_EQ(t->pfBD ? ftello(t->pfBD) : (off_t)DonaPosicioFitxerMemoria(t->pfmBD), 3);
    TancaFitxerBDXP(t, -1);
}

TEST_F(ValorsColumna, ThroughAnAccessPath)
{
    // The first row stands for a heading inside the data: "capc" as a name and "abc" in the
    // numeric column, where it cannot be read as a number.
    ASSERT_NE(Taula("t.dbf", {{"NOM", 'C', 4}, {"X", 'N', 6, 2}}, {"capc  abc ", "B      1.5", "A     2.25", "B     1.50", "A        3"}),
              nullptr);
    BD_TAULA bd;
    InicialitzaBD(&bd, BD_DBF, t, 0);
    AccesACampBD4 nom{}, x{};
    ASSERT_NE(Cadena_a_AccesACampBD4(&bd, &nom, "NOM", 7, 1), 0);
    ASSERT_NE(Cadena_a_AccesACampBD4(&bd, &x, "X", 7, 1), 0);
    uint32_t amplada = 0;
    int max_decimals = -1;

    // Skipping the first row removes "capc" from the texts and lowers the unread numbers from 1 to
    // 0, while the distinct numbers remain 1.5, 2.25 and 3. The blanks in "A   " are expected, in
    // contrast to the column reader, which gives "A".
    struct Cas {
        AccesACampBD4 *acces;
        int flags;
        int resultat;
        std::vector<std::string> textos;
        std::vector<double> numeros;
        uint32_t no_llegits;
        int decimals;
    } casos[] = {
        {&nom, 0, VALORS_COLUMNA_TEXTOS, {"A   ", "B   ", "capc"}, {}, 0, 0},
        {&nom, VALORS_ACCES_SENSE_PRIMERA_FILA, VALORS_COLUMNA_TEXTOS, {"A   ", "B   "}, {}, 0, 0},
        {&x, 0, VALORS_COLUMNA_DOUBLES, {}, {1.5, 2.25, 3}, 1, 2},
        {&x, VALORS_ACCES_SENSE_PRIMERA_FILA, VALORS_COLUMNA_DOUBLES, {}, {1.5, 2.25, 3}, 0, 2},
    };
    for (const Cas &c : casos) {
        ASSERT_EQ(LlegeixValorsAccesACampBD4(&textos, &doubles, &n_dif, &n_no, &amplada, &max_decimals, &bd, c.acces,
                                             c.flags),
                  c.resultat);
        if (c.resultat == VALORS_COLUMNA_TEXTOS) {
            EXPECT_EQ(Textos(n_dif), c.textos) << "texts are not trimmed";
            EXPECT_EQ(amplada, 4u);
        } else {
            EXPECT_EQ(std::vector<double>(doubles, doubles + n_dif), c.numeros);
            EXPECT_EQ(n_no, c.no_llegits);
            EXPECT_EQ(max_decimals, c.decimals);
            EXPECT_EQ(amplada, 6u);
        }
        AlliberaValorsColumna(&textos, &doubles);
    }
    // A path without steps names no field, so there is nothing to read and the result is 0.
    AccesACampBD4 buit{};
    EXPECT_EQ(LlegeixValorsAccesACampBD4(&textos, &doubles, &n_dif, &n_no, &amplada, &max_decimals, &bd, &buit, 0), 0);
    tvtest::ResetUser();
    // The path leads to a text field but no place for texts is given.
    EXPECT_EQ(LlegeixValorsAccesACampBD4(nullptr, &doubles, &n_dif, &n_no, nullptr, nullptr, &bd, &nom, 0), 0);
    EXPECT_TRUE(AlgunaCaixaConte("Unexpected error in line 1763")) << DarreraCaixa();

    // Two steps: through the associated table of field NOM to its field X.
    BDXP *altra = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
    ASSERT_NE(altra, nullptr);
    BD_TAULA associada;
    InicialitzaBD(&associada, BD_DBF, altra, 0);
    // The association is built by hand: a second descriptor of the same file plays the associated
    // table, which is enough to follow a path of two steps.
    t->Camp[0].TaulesAssociades = &associada;
    t->Camp[0].NTaulesAssociades = 1;
    // Each step is a field and the associated table to continue in. {0, 0} goes from field 0 into
    // its first table, and {1, -1} stops at field 1 of that table.
    PAS_ACCES_CAMP_BD4 passos[2] = {{0, 0}, {1, -1}};
    AccesACampBD4 dos{2, passos};
    EXPECT_EQ(DonaTipusCampAccesACampBD4(&bd, &dos), 'N');
    uint32_t camp = 9;
    // The result is the table where the path ends, with the field's index in that table stored in
    // camp.
    EXPECT_EQ(ResolCampAccesACampBD4(&bd, &dos, &camp), &associada);
    EXPECT_EQ(camp, 1u);
    EXPECT_EQ(LlegeixValorsAccesACampBD4(&textos, &doubles, &n_dif, &n_no, nullptr, nullptr, &bd, &dos, 0),
              VALORS_COLUMNA_DOUBLES);
    EXPECT_EQ(n_dif, 3u);
    passos[0].taula = 1; // no such associated table
    EXPECT_EQ(ResolCampAccesACampBD4(&bd, &dos, &camp), nullptr);
    // The failed lookup also clears the index, which held 1 from the successful one.
    EXPECT_EQ(camp, 0u);
    // associada lives on this function's stack, so t must stop pointing to it before the fixture
    // releases t.
    t->Camp[0].TaulesAssociades = nullptr;
    t->Camp[0].NTaulesAssociades = 0;
    AlliberaBDXP(altra);
    AlliberaAccesACampBD4(&nom);
    AlliberaAccesACampBD4(&x);
}

TEST_F(ValorsColumna, ValuesAsTexts)
{
    // The conversion takes the address of the pointer because it can release the numbers itself,
    // and that calls for memory from the Global functions.
    double *d = (double *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE, 3 * sizeof(double)));
    d[0] = 1.5;
    d[1] = -22.25;
    d[2] = 123456.0;
    char **files = nullptr;
    // Width 6 with 2 decimals, and a final 0 that leaves d with the caller. The third number would
    // be "123456.00", nine characters, and loses its last three.
    ASSERT_EQ(ConverteixDoublesATextMatriu(&files, &d, 3, 6, 2, 0), 0);
    ASSERT_NE(files, nullptr);
    EXPECT_STREQ(files[0], "  1.50");
    EXPECT_STREQ(files[1], "-22.25");
    EXPECT_STREQ(files[2], "123456") << "cut to the width";
    AlliberaMatriu2DGlobal(files);
    EXPECT_NE(d, nullptr);

    char **llista = nullptr;
    uint32_t n = 9;
    // Stored as separate strings, the texts have no common width to respect: with one decimal 1.5
    // is padded to six characters, but 123456.0 keeps its eight.
    ASSERT_EQ(ConverteixValorsColumnaAText(&llista, &n, nullptr, d, 3, 6, 1, 0), 0);
    ASSERT_EQ(n, 3u);
    EXPECT_STREQ(llista[0], "   1.5");
    EXPECT_STREQ(llista[2], "123456.0");
    AlliberaVectorCadenes(&llista, &n);
    // In a single block each text has a slot of 6 + 1 bytes, which is why the long number is cut
    // here and the second text begins 7 bytes after the first.
    ASSERT_EQ(ConverteixValorsColumnaAText(&llista, &n, nullptr, d, 3, 6, 1, VALORS_TEXT_BLOC_UNIC), 0);
    EXPECT_STREQ(llista[2], "123456");
    EXPECT_EQ(llista[1], llista[0] + 7) << "one block, each text cut to the width";
    // The two layouts are released by different functions, so the choice has to follow the flag
    // used in the conversion.
    AlliberaVectorBlocUnic(&llista, &n);

    // With nothing to convert the list is null and the call still succeeds; the final 1 makes it
    // release d and set it to null.
    ASSERT_EQ(ConverteixDoublesATextMatriu(&files, &d, 0, 6, 2, 1), 0);
    EXPECT_EQ(files, nullptr);
    EXPECT_EQ(d, nullptr) << "released on request";

    // Texts with blanks on both sides, without blanks, and made of blanks alone: the conversion
    // strips both ends, so the last becomes empty but keeps its place in the list.
    char bloc[3][6] = {" ab  ", "c", "  "};
    char *t3[3] = {bloc[0], bloc[1], bloc[2]};
    struct Cas {
        int flags;
    } casos[] = {{0}, {VALORS_TEXT_BLOC_UNIC}};
    for (const Cas &c : casos) {
        ASSERT_EQ(ConverteixValorsColumnaAText(&llista, &n, t3, nullptr, 3, 5, 0, c.flags), 0);
        ASSERT_EQ(n, 3u);
        EXPECT_STREQ(llista[0], "ab");
        EXPECT_STREQ(llista[1], "c");
        EXPECT_STREQ(llista[2], "");
        if (c.flags) AlliberaVectorBlocUnic(&llista, &n);
        else AlliberaVectorCadenes(&llista, &n);
    }
    // Neither texts nor numbers: this counts as success with an empty list, whatever count of 3 is
    // given.
    EXPECT_EQ(ConverteixValorsColumnaAText(&llista, &n, nullptr, nullptr, 3, 5, 0, 0), 0);
    EXPECT_EQ(llista, nullptr);
    EXPECT_EQ(n, 0u);
}

TEST_F(ValorsColumna, AWritingModeInTheDescriptorDoesNotEmptyTheFile)
{
    ASSERT_NE(Taula("t.dbf", {{"NOM", 'C', 3}}, {"B", "A", "B"}), nullptr);
    std::string abans = tvtest::ReadFile(cami);
    // fopen with "w+b" truncates an existing file, so reading with the descriptor's own mode would
    // destroy the table before its first record was read.
    strcpy(t->ModeLectura, "w+b");
    ASSERT_EQ(LlegeixColumnaBDXP(&textos, &doubles, &n_dif, &n_no, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, t, -1, 0),
              VALORS_COLUMNA_TEXTOS);
    EXPECT_EQ(n_dif, 2u);
    EXPECT_EQ(tvtest::ReadFile(cami), abans);
    // The mode used for reading does not replace the one the caller had set in the descriptor.
    EXPECT_STREQ(t->ModeLectura, "w+b");
}

TEST_F(ValorsColumna, BothAccessModesReadTheSameValues)
{
    std::vector<std::string> registres;
    // As 37 and 101 have no common factor, 300 rows run through all 101 names, out of order and
    // with repeats. The numbers are 0 to 12 divided by 4, thirteen values that two decimals write
    // exactly.
    for (int i = 0; i < 300; i++) registres.push_back(FormataText("N%03d%6.2f", (i * 37) % 101, (i % 13) / 4.0));
    int mode_parametres = 0;
    // The global points to a local variable, so the loop can switch the mode by assigning
    // mode_parametres; it is set to null again at the end of the test, before the variable goes
    // out of scope.
    ModeGestioMemoriaTaulesParametres = &mode_parametres;
    std::vector<std::string> resultats[2];
    for (int mode : {0, 1}) {
        mode_parametres = mode;
        ASSERT_NE(Taula("modes.dbf", {{"NOM", 'C', 4}, {"X", 'N', 6, 2}}, registres), nullptr);
        // Confirms that the setting reached the new table; without this the comparison at the end
        // could be between two runs in the same mode.
        EXPECT_EQ(t->ModeAcces, mode == 1 ? (uint32_t)MODE_ACCES_MEMORIA : (uint32_t)MODE_ACCES_FLUX);
        ASSERT_EQ(LlegeixColumnaBDXP(&textos, &doubles, &n_dif, &n_no, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, t, -1, 0),
                  VALORS_COLUMNA_TEXTOS);
        resultats[mode] = Textos(n_dif);
        AlliberaValorsColumna(&textos, &doubles);
        ASSERT_EQ(LlegeixColumnaBDXP(&textos, &doubles, &n_dif, &n_no, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, t, -1, 1),
                  VALORS_COLUMNA_DOUBLES);
        // The numbers are added after the names, so one comparison per mode covers both columns.
        for (uint32_t i = 0; i < n_dif; i++) resultats[mode].push_back(FormataText("%g", doubles[i]));
        AlliberaValorsColumna(&textos, &doubles);
    }
    ModeGestioMemoriaTaulesParametres = nullptr;
    // The expected size, 101 names and 13 numbers, rules out two results that agree because both
    // are empty or incomplete.
    EXPECT_EQ(resultats[0].size(), 101u + 13u);
    EXPECT_EQ(resultats[0], resultats[1]);
}
