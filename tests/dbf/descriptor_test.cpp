// Four-language texts, the table descriptor and its field records, and the table handle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/CapcaDBF.h"
#include "rel/odbc_dbf.h"
#include "dbf/text4ll.h"
#include "dbf_util.h"

using namespace dbftest;

namespace {

// Exercises the descriptor layer from the inside out: four-language texts, field records, whole
// table descriptors (BDXP) and the BD_TAULA handles that hold them, including handles nested under
// a field. The tests build objects in memory, call one operation and check return values, fields
// and the message boxes recorded for the user. Because those boxes are shared state, the fixture
// resets them before each test, and tests that look for a message, or for none, often reset them
// again just before the call. Ownership is a recurring concern: copies must have their own strings
// and arrays, so that both sides can be released.
class Descriptor : public ::testing::Test {
protected:
    void SetUp() override { Prepara(); }
};

TEST_F(Descriptor, FourLanguageTextsCompareCopyAndBlank)
{
    // Value initialization leaves the slots null, which counts as empty. So does a slot holding
    // only blanks and tabs; a single slot with visible text is enough to make the answer 0.
    TEXT_4_LLENGUES a{}, b{};
    EXPECT_EQ(EsText4LlenguesBuit(&a), 1);
    a.text[2] = strdup(" \t ");
    EXPECT_EQ(EsText4LlenguesBuit(&a), 1);
    EXPECT_EQ(EsText4LlenguesBuit_2(&a), 1);
    a.text[1] = strdup("riu");
    EXPECT_EQ(EsText4LlenguesBuit(&a), 0);

    // The comparison answers 1 for different and 0 for equal, while the copy answers 0 for
    // success.
    EXPECT_EQ(ComparaText4Llengues(&a, &b), 1);
    ASSERT_EQ(CopiaText4Llengues(&b, &a), 0);
    // The copy gets its own string, so each side can be released separately; null slots stay null
    // instead of turning into empty texts.
    EXPECT_NE(b.text[1], a.text[1]);
    EXPECT_EQ(b.text[0], nullptr);
    EXPECT_EQ(ComparaText4Llengues(&a, &b), 0);
    // A null slot differs from an empty text.
    b.text[0] = strdup("");
    EXPECT_EQ(ComparaText4Llengues(&a, &b), 1);
    EXPECT_EQ(ComparaText4Llengues_2(&b, &a), 1);
    AlliberaText4Llengues(&a);
    AlliberaText4Llengues_2(&b);
    AlliberaText4Llengues_2(nullptr);
    // Releasing also sets the slots to null, so the structures can be used again without keeping
    // dangling pointers.
    for (auto *t : a.text) EXPECT_EQ(t, nullptr);
    for (auto *t : b.text) EXPECT_EQ(t, nullptr);
}

TEST_F(Descriptor, NewTablesGetNumberedFieldsAndTheirForm)
{
    BDXP *t = CreaBDXP(3);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->Camp[0].NomCamp, "CAMP00001");
    EXPECT_STREQ(t->Camp[2].NomCamp, "CAMP00003");
    EXPECT_EQ(t->Camp[1].BytesPerCamp, 50u);
    EXPECT_EQ(t->Camp[1].tipus, 'C');
    EXPECT_EQ(t->versio, 3);
    // An index equal to the field count means that no field has the role, so 3 is "none" in a
    // table of three fields. IdEntitat is signed and uses -1 for the same purpose.
    EXPECT_EQ(t->IdGrafic, 3u);
    EXPECT_EQ(t->IdEntitat, -1);
    EXPECT_EQ(t->CampRelacional, 3u);
    EXPECT_STREQ(t->ModeLectura, "a+b");
    EXPECT_EQ(t->CharSet, 20); // the default DBF code page is 850 without the parameter file
    AlliberaBDXP(t);

    // A table of 256 fields gets the extended form from the start, where the three-field one above
    // has the classical version 3.
    t = CreaBDXP(256);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->versio, 0x90);
    AlliberaBDXP(t);
}

// New field records, whether made in a block or set up one by one over old contents, are the same bytes.
TEST_F(Descriptor, FieldRecordsMadeInABlockEqualOnesSetUpAlone)
{
    for (uint32_t n : {1u, 3u}) {
        SCOPED_TRACE(n);
        CAMP_BDXP *bloc = ReservaCampsBDXP(n);
        ASSERT_NE(bloc, nullptr);
        auto *sol = static_cast<CAMP_BDXP *>(std::malloc(sizeof(CAMP_BDXP)));
        ASSERT_NE(sol, nullptr);
        // The nonzero fill exposes any byte that InicialitzaCampBDXP fails to set, padding
        // included, since the records are compared below with memcmp.
        std::memset(sol, 0xA5, sizeof *sol);
        InicialitzaCampBDXP(sol);
        for (uint32_t i = 0; i < n; i++) EXPECT_EQ(std::memcmp(&bloc[i], sol, sizeof *sol), 0) << "field " << i;
        EXPECT_EQ(sol->tipus, 'C');
        std::free(sol);
        std::free(bloc);
    }
}

TEST_F(Descriptor, FieldNamesAreClassifiedAndLongOnesGetAClassicalName)
{
    // Class 2 names can be stored only as long names, with a classical one derived: at most 10
    // characters, capitals, and substitutes for what does not fit. Class 3 names are refused by
    // OmpleCampBDXP, so their null classical name is never read.
    struct Cas {
        const char *nom;
        int classe;
        const char *classic; // made by OmpleCampBDXP for class 2
    } casos[] = {
        {"NAME", 0, ""},       {"Name", 1, ""},          {"", 0, ""},
        {"nom camp", 2, "NOM_CAMP"}, {"_ID", 2, "0ID"},  {"MUNICIPALITY", 2, "MUNICIPALI"},
        {"A\xE9", 2, "A_"},    {"a[b]", 3, nullptr},     {"x`", 3, nullptr},
        {"x\x7F", 3, nullptr}, {"x\xA8", 3, nullptr},    {"x\x1F", 3, nullptr},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(ClassificaNomCamp(c.nom), c.classe);
        CAMP_BDXP camp;
        InicialitzaCampBDXP(&camp);
        bool ok = OmpleCampBDXP(&camp, c.nom, "desc", 'C', 10, 0, 1);
        EXPECT_EQ(ok, c.classe != 3);
        if (c.classe == 2) {
            EXPECT_STREQ(camp.NomCampClassic, c.classic);
            // The long name keeps the original spelling and length; only the classical name is
            // shortened or altered.
            EXPECT_EQ(DonaLongitudNomLlarg(&camp), strlen(c.nom));
        }
        AlliberaCampBDXP(&camp);
    }
    // The limit is 128 bytes: a name of that length is still class 2 and one more byte makes it
    // class 3.
    std::string llarg(129, 'A');
    EXPECT_EQ(ClassificaNomCamp(llarg.c_str()), 3);
    EXPECT_EQ(ClassificaNomCamp(llarg.substr(0, 128).c_str()), 2);

    char nom[200];
    // The name is corrected in place, one byte for one byte, so its length of 10 does not change.
    // That is why a writable buffer is used and not the literal.
    strcpy(nom, "a b[c]`d\x7F\xA8");
    EXPECT_EQ(ComprovaNomCampLlarg(nom), 2);
    EXPECT_STREQ(nom, "a_b(c)'d_-");
    strcpy(nom, "");
    EXPECT_EQ(ComprovaNomCampLlarg(nom), 1);
    strcpy(nom, "_ab c");
    // The answer combines two bits, 6 in all. The leading underscore becomes 0, the letters become
    // capitals and the space becomes an underscore.
    EXPECT_EQ(FesNomCampClassic(nom), 2 | 4);
    EXPECT_STREQ(nom, "0AB_C");
    char sub = 0;
    EXPECT_EQ(EsCaracterValidNomCamp(' ', &sub), 0);
    EXPECT_EQ(sub, '_');
    // For this byte the answer depends on the second argument: 1 when there is somewhere to put a
    // substitute, 0 when the pointer is null.
    EXPECT_EQ(EsCaracterValidNomCamp(0x05, &sub), 1);
    EXPECT_EQ(EsCaracterValidNomCamp(0x05, nullptr), 0);
}

TEST_F(Descriptor, UniqueNamesAndDescriptions)
{
    BDXP *t = CreaBDXP(4);
    // Field 3 repeats the name of field 0, and the numbers 2 and 3 are already taken by the fields
    // between, so ELEV4 is the first free name. A second call finds nothing to change and answers
    // 0.
    const char *noms[] = {"ELEV", "ELEV2", "ELEV3", "ELEV"};
    for (int i = 0; i < 4; i++) strcpy(t->Camp[i].NomCamp, noms[i]);
    EXPECT_EQ(FesNomCampUnic(&t->Camp[3], t, 1, 0), 1);
    EXPECT_STREQ(t->Camp[3].NomCamp, "ELEV4");
    EXPECT_EQ(FesNomCampUnic(&t->Camp[3], t, 1, 0), 0);

    // The name already has 10 characters, so the new number replaces its last digit instead of
    // making it longer.
    strcpy(t->Camp[0].NomCamp, "ELEVATION1");
    strcpy(t->Camp[3].NomCamp, "ELEVATION1");
    EXPECT_EQ(FesNomCampUnic(&t->Camp[3], t, 1, 11), 1);
    EXPECT_STREQ(t->Camp[3].NomCamp, "ELEVATION2");

    // Descriptions: an empty one is left alone; a repeated one gets the name's number.
    strcpy(t->Camp[1].DescripcioCamp[0], "Height");
    strcpy(t->Camp[2].DescripcioCamp[0], "Height");
    EXPECT_EQ(FesNomCampUnic(&t->Camp[2], t, 0, 0), 1);
    EXPECT_STREQ(t->Camp[2].DescripcioCamp[0], "Height (2)");
    // Field 0 now repeats the name of field 2 and the description of field 1. The name takes
    // number 2, but "Height (2)" already belongs to field 2, so the description goes on to 3.
    strcpy(t->Camp[0].NomCamp, "ELEV3");
    strcpy(t->Camp[0].DescripcioCamp[0], "Height");
    EXPECT_EQ(FesNomCampUnic(&t->Camp[0], t, 0, 0), 1);
    EXPECT_STREQ(t->Camp[0].NomCamp, "ELEV32"); // the digits go after the whole name
    EXPECT_STREQ(t->Camp[0].DescripcioCamp[0], "Height (3)");
    // Field 3 has a unique name and an empty description, so nothing changes and the answer is 0.
    EXPECT_EQ(FesNomCampUnic(&t->Camp[3], t, 0, 0), 0);
    AlliberaBDXP(t);
}

TEST_F(Descriptor, NumericWidthsAndDigits)
{
    // For 1234.5 with two decimals, four digits, the point and the decimals take 7 positions and
    // one more is added: 8. The width stops at 20, and decimals give way first: 1.2e14 has 15
    // integer digits, which with the point leave room for 4 of the 6 decimals. For 1e25 no
    // decimals remain.
    struct Cas {
        double minim, maxim;
        uint8_t decimals;
        uint32_t amplada;
        uint8_t decimals_despres;
    } casos[] = {
        {-5, 1234.5, 2, 8, 2}, {0, 5, 0, 2, 0}, {0, 1.2e14, 6, 20, 4}, {0, 1e25, 3, 20, 0}, {0, 0, 0, 2, 0},
    };
    for (const Cas &c : casos) {
        // The function may lower the decimals through the pointer, so it works on a copy and the
        // case keeps its input.
        uint8_t d = c.decimals;
        EXPECT_EQ(CalculaAmpladaCampNumeric(c.minim, c.maxim, &d), c.amplada) << c.maxim;
        EXPECT_EQ(d, c.decimals_despres) << c.maxim;
    }
    // Zero still counts as one digit. The largest 32-bit value has 10, and the 64-bit variant is
    // tried with 10 to the 19th, which needs 20 digits and does not fit a signed 64-bit integer.
    EXPECT_EQ(NombreXifresEnter(0), 1);
    EXPECT_EQ(NombreXifresEnter(999), 3);
    EXPECT_EQ(NombreXifresEnter(1000), 4);
    EXPECT_EQ(NombreXifresEnter(4294967295u), 10);
    EXPECT_EQ(NombreXifresEnter64(10000000000000000000ull), 20);
    EXPECT_EQ(NombreXifresMaxim(-100, 5), 3);
    EXPECT_EQ(NombreXifresMaxim(0, 12345), 4);
}

TEST_F(Descriptor, RemovingAndResizingFieldsKeepsTheIndicesInStep)
{
    BDXP *t = CreaBDXP(4);
    t->IdGrafic = 2;
    t->IdEntitat = 3;
    t->CampRelacional = 1;
    // Field 0 lies before the three marked fields, so each index must drop by one to keep pointing
    // at the same field.
    ASSERT_EQ(EsborraCampBDXP(t, 0), 0);
    EXPECT_EQ(t->ncamps, 3u);
    EXPECT_EQ(t->IdGrafic, 1u);
    EXPECT_EQ(t->IdEntitat, 2);
    EXPECT_EQ(t->CampRelacional, 0u);
    EXPECT_STREQ(t->Camp[0].NomCamp, "CAMP00002");
    // Offsets count the deletion flag: the second of the 50-byte fields starts at 1 + 50 = 51, and
    // three of them make a record of 151 bytes.
    EXPECT_EQ(t->Camp[1].BytesAcumulats, 51u);
    EXPECT_EQ(t->BytesPerRegistre, 151u);
    // This removes the field that IdGrafic names. With two fields left the index becomes 2, the
    // "none" value, while IdEntitat moves from 2 to 1.
    ASSERT_EQ(EsborraCampBDXP(t, 1), 0);
    EXPECT_EQ(t->IdGrafic, 2u); // the field itself went: none
    EXPECT_EQ(t->IdEntitat, 1);
    EXPECT_EQ(EsborraCampBDXP(t, 7), 1);
    EXPECT_NE(DarreraCaixa().find("Uncorrect field index."), std::string::npos);

    // CanviaNCampsBDXP answers 1 for success, the opposite of EsborraCampBDXP. The fields it adds
    // have no name, unlike those of CreaBDXP, and the version follows the count in both
    // directions.
    ASSERT_EQ(CanviaNCampsBDXP(t, 300), 1);
    EXPECT_EQ(t->versio, 0x90);
    EXPECT_STREQ(t->Camp[299].NomCamp, "");
    EXPECT_EQ(t->Camp[299].visible, 1);
    ASSERT_EQ(CanviaNCampsBDXP(t, 1), 1);
    EXPECT_EQ(t->versio, 3);
    // Only field 0 is left, so the entity field at index 1 is gone and its index becomes -1.
    // IdGrafic becomes 1, the new count, to keep meaning "none".
    EXPECT_EQ(t->IdEntitat, -1);
    EXPECT_EQ(t->IdGrafic, 1u);
    ASSERT_EQ(CanviaNCampsBDXP(t, 0), 1);
    EXPECT_EQ(t->Camp, nullptr);
    AlliberaBDXP(t);
}

TEST_F(Descriptor, DeepCopiesCompareEqualAndOwnTheirTexts)
{
    BDXP *a = CreaBDXP(2);
    strcpy(a->NomFitxer, "/tmp/RIVERS.DBF");
    a->Camp[0].separador.text[1] = strdup("--");
    a->Camp[0].DefinicioURL = strdup("http://x/{ID}");
    strcpy(a->Camp[1].DescripcioCamp[3], "altre");
    // The destination starts zeroed, so it holds no stray pointers when the copy fills it.
    BDXP *b = (BDXP *)calloc(1, sizeof(BDXP));
    ASSERT_EQ(CopiaBDXP(b, a), 0);
    EXPECT_NE(b->Camp, a->Camp);
    EXPECT_NE(b->Camp[0].separador.text[1], a->Camp[0].separador.text[1]);
    EXPECT_NE(b->Camp[0].DefinicioURL, a->Camp[0].DefinicioURL);
    EXPECT_EQ(ComparaBDXP(a, b, 0), 0);

    // Each row changes one property of a copy. With flag 8 the difference is also reported in a
    // box; flag 1 overlooks record count, field width and description but not decimals, and flag 2
    // overlooks decimals. A null text means that no box may appear.
    struct Cas {
        void (*canvi)(BDXP *);
        int flags;
        int resultat;
        const char *text;
    } casos[] = {
        {[](BDXP *t) { t->nRegistres = 5; }, 8, 1, "Different number of records"},
        {[](BDXP *t) { t->nRegistres = 5; }, 1, 0, nullptr},
        {[](BDXP *t) { t->Camp[1].BytesPerCamp = 7; }, 8, 1, "Different bytes per field"},
        {[](BDXP *t) { t->Camp[1].BytesPerCamp = 7; }, 1, 0, nullptr},
        {[](BDXP *t) { t->Camp[1].decimals = 2; }, 1, 1, nullptr},
        {[](BDXP *t) { t->Camp[1].decimals = 2; }, 2, 0, nullptr},
        {[](BDXP *t) { t->Camp[1].DescripcioCamp[3][0] = 'A'; }, 8, 1, "Different field description"},
        {[](BDXP *t) { t->Camp[1].DescripcioCamp[3][0] = 'A'; }, 1, 0, nullptr},
        {[](BDXP *t) { t->IdGrafic = 0; }, 8, 1, "Different IdGrafic field"},
        {[](BDXP *t) { t->Camp[0].separador.text[1][0] = '+'; }, 8, 1, "Different separator"},
    };
    for (const Cas &c : casos) {
        // A new copy for each case keeps the changes from adding up and leaves the source as the
        // reference.
        BDXP *x = (BDXP *)calloc(1, sizeof(BDXP));
        ASSERT_EQ(CopiaBDXP(x, a), 0);
        c.canvi(x);
        tvtest::ResetUser();
        EXPECT_EQ(ComparaBDXP(a, x, c.flags), c.resultat) << (c.text ? c.text : "");
        if (c.text) {
            EXPECT_TRUE(AlgunaCaixaConte(c.text)) << c.text;
        } else {
            EXPECT_TRUE(tvtest::User().boxes.empty());
        }
        AlliberaBDXP(x);
    }
    // Two null descriptors count as equal, a null and a real one as different.
    EXPECT_EQ(ComparaBDXP(nullptr, nullptr, 8), 0);
    EXPECT_EQ(ComparaBDXP(a, nullptr, 0), 1);

    // The arc and node tables of one layer count as one whatever they hold.
    strcpy(b->NomFitxer, "/tmp/RIVERSN.DBF");
    strcpy(a->NomFitxer, "/tmp/riversa.dbf");
    // Only the count is changed, to make the tables plainly different; the array still holds two
    // fields. The count goes back to 2 before the release so that it matches the array again.
    b->ncamps = 1;
    EXPECT_EQ(ComparaBDXP(a, b, 0), 0);
    b->ncamps = 2;
    AlliberaBDXP(a);
    AlliberaBDXP(b);
}

TEST_F(Descriptor, TableHandleLifecycle)
{
    BD_TAULA buit;
    InicialitzaBD(&buit, 0, nullptr, 0);
    AlliberaBD(nullptr);

    BD_TAULA a;
    // The handle takes ownership of the new descriptor: the test never releases it directly, and
    // AlliberaBD does so below. The alias and the .rel name are allocated with strdup because the
    // handle releases them as well.
    InicialitzaBD(&a, BD_DBF, CreaBDXP(2), RELACIO_1_1_DICC);
    a.alies = strdup("T1");
    a.NomREL = strdup("x.rel");
    a.flags = 1;
    EXPECT_EQ(DonaNCampsBD(&a), 2u);
    EXPECT_STREQ(DonaNomCampBD(&a, 1, 0), "CAMP00002");
    EXPECT_EQ(DonaTipusCampBD(&a, 0, 0), 'C');
    EXPECT_EQ(DonaAmpladaCampBD(&a, 0, 0), 50u);
    EXPECT_EQ(DonaDescriptorCampBD(&a, 1), &((BDXP *)a.descriptor)->Camp[1]);
    // An index at or past the field count names no field: the internal error, never another field's record.
    for (uint32_t fora : {2u, 3u, 0xFFFFFFFFu}) {
        tvtest::ResetUser();
        EXPECT_EQ(DonaDescriptorCampBD(&a, fora), nullptr) << fora;
        EXPECT_NE(DarreraCaixa().find("odbc_dbf"), std::string::npos) << fora;
    }
    EXPECT_EQ(DonaTractamentVariableEfectiuCampBD(&a, 0, 0), 1);
    ((BDXP *)a.descriptor)->Camp[1].tipus = 'N';
    EXPECT_EQ(DonaTractamentVariableEfectiuCampBD(&a, 0, 1), 3);

    BD_TAULA b;
    ASSERT_EQ(CopiaBD(&b, &a), 0);
    EXPECT_NE(b.descriptor, a.descriptor);
    EXPECT_NE(b.alies, a.alies);
    EXPECT_EQ(ComparaBD(&a, &b, 8), 0);
    // The copy owns its alias, so it can be freed and replaced without touching the first handle.
    // The different alias counts unless COMPARA_BD_SENSE_NOMS_1 is given.
    free(b.alies);
    b.alies = strdup("T2");
    EXPECT_EQ(ComparaBD(&a, &b, 0), 1);
    EXPECT_EQ(ComparaBD(&a, &b, COMPARA_BD_SENSE_NOMS_1), 0);
    tvtest::ResetUser();
    // A different relation still counts when names are ignored. No box is expected here, even with
    // COMPARA_BD_MOSTRA.
    b.TipusRelacio = RELACIO_1_N;
    EXPECT_EQ(ComparaBD(&a, &b, COMPARA_BD_SENSE_NOMS_1 | COMPARA_BD_MOSTRA), 1);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_EQ(ComparaBD(nullptr, nullptr, 8), 0);

    AlliberaBD(&a);
    EXPECT_EQ(a.TipusBD, 0);
    EXPECT_EQ(a.descriptor, nullptr);
    EXPECT_EQ(a.alies, nullptr);
    EXPECT_EQ(a.TipusRelacio, 0);
    EXPECT_EQ(a.flags, 1); // the flags byte stays
    AlliberaBD(&b);

    EXPECT_STREQ(DonaNomTipusRelacio(2), "RELACIO_1_1_DICC");
    // The lookup works both ways between number and name; an unknown name gives -1, as 0 is a
    // value that a handle can hold.
    EXPECT_EQ(DonaTipusRelacioDeNom("RELACIO_N_N"), 6);
    EXPECT_EQ(DonaTipusRelacioDeNom("x"), -1);
}

TEST_F(Descriptor, AssociatedTablesAreCopiedAndReleasedAsATree)
{
    BD_TAULA arrel;
    InicialitzaBD(&arrel, BD_DBF, CreaBDXP(2), 0);
    BDXP *d = (BDXP *)arrel.descriptor;
    strcpy(d->NomFitxer, "/tmp/main.dbf");
    CAMP_BDXP *c = &d->Camp[1];
    // The visible member also records the kind of link, which DonaTipusEnllacCampBD reads back
    // further down. It has to agree with the count and the array of associated tables set next.
    c->visible = CAMP_AMB_TAULES_ASSOCIADES;
    c->NTaulesAssociades = 2;
    c->TaulesAssociades = (BD_TAULA *)calloc(2, sizeof(BD_TAULA));
    InicialitzaBD(&c->TaulesAssociades[0], BD_DBF, CreaBDXP(3), RELACIO_N_1_DICC);
    InicialitzaBD(&c->TaulesAssociades[1], BD_DBF, CreaBDXP(1), RELACIO_N_1_DICC);
    strcpy(((BDXP *)c->TaulesAssociades[1].descriptor)->NomFitxer, "/tmp/dict.dbf");
    ((BDXP *)c->TaulesAssociades[1].descriptor)->Camp[0].BytesPerCamp = 70;

    // The totals cover the root and both tables under its field: 2 + 3 + 1 = 6 fields in 3 tables.
    // The greatest width, 70, comes from the last associated table, which shows that the search
    // goes below the root.
    EXPECT_EQ(DonaNCampsArbreBD(&arrel), 6u);
    EXPECT_EQ(DonaNTaulesArbreBD(&arrel), 3u);
    EXPECT_EQ(DonaMaxAmpladaCampsBD(&arrel), 70u);
    // The result points at the handle inside the tree, not at a copy of it.
    EXPECT_EQ(CercaBDPerNomFitxer(&arrel, "/tmp/dict.dbf"), &c->TaulesAssociades[1]);

    BD_TAULA copia;
    ASSERT_EQ(CopiaBD(&copia, &arrel), 0);
    EXPECT_EQ(ComparaBD(&arrel, &copia, 0), 0);
    // The joined field stays joined, with its own copies of both tables.
    EXPECT_EQ(DonaTipusEnllacCampBD(&copia, 1), CAMP_AMB_TAULES_ASSOCIADES);
    EXPECT_EQ(DonaNTaulesAssociadesCampBD(&copia, 1), 2u);
    EXPECT_EQ(DonaNCampsArbreBD(&copia), 6u);
    BD_TAULA *t = DonaTaulaAssociadaCampBD(&copia, 1, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t, &c->TaulesAssociades[0]);
    ((BDXP *)t->descriptor)->Camp[2].tipus = 'N';
    // The change was made in a table below the copied field. The comparison has to go down the
    // tree to notice it, and the original must not have changed along with the copy.
    EXPECT_EQ(ComparaBD(&arrel, &copia, 0), 1);
    AlliberaBD(&copia);
    AlliberaBD(&arrel);
}

TEST_F(Descriptor, GeoTopoTypeIsSetOnlyOnAFieldThatExists)
{
    BDXP *d = CreaBDXP(2);
    // Index -1 is accepted and answers 1 without setting a field. Both -2 and 2, the first index
    // past the end, are refused, as are a null descriptor and the BD_ODBC kind.
    struct Cas {
        void *descriptor;
        int32_t i;
        uint8_t tipus;
        int resultat;
    } casos[] = {{d, 1, BD_DBF, 1},  {d, -1, BD_DBF, 1},     {d, 2, BD_DBF, 0},
                 {d, -2, BD_DBF, 0}, {nullptr, 0, BD_DBF, 0}, {d, 0, BD_ODBC, 0}};
    for (const Cas &c : casos) {
        d->Camp[0].TipusCampGeoTopo = d->Camp[1].TipusCampGeoTopo = 0;
        tvtest::ResetUser();
        EXPECT_EQ(EstableixTipusGeoTopoCamp(c.descriptor, c.i, 12, c.tipus), c.resultat) << c.i;
        // The value is expected only after a success with a real index. Checking both fields also
        // proves that the neighbour was not written.
        uint8_t esperat = c.resultat && c.i >= 0 ? 12 : 0;
        for (int32_t k = 0; k < 2; k++)
            EXPECT_EQ(d->Camp[k].TipusCampGeoTopo, k == c.i ? esperat : 0) << c.i << " " << k;
        if (c.resultat && c.i >= 0) {
            EXPECT_EQ(DonaTipusGeoTopoCamp(d, c.i, BD_DBF), 12);
        }
    }
    AlliberaBDXP(d);
}

TEST_F(Descriptor, HandlesOfKindsWithoutDescriptorsAnswerEmpty)
{
    BD_TAULA b;
    // With a null descriptor, counts, connection text and decimals come back empty without a
    // crash. The field type still answers 'C' but reports an internal error, and asking for the
    // file gives null and a message.
    InicialitzaBD(&b, BD_BANDES, nullptr, 0);
    EXPECT_EQ(DonaNCampsBD(&b), 0u);
    EXPECT_EQ(DonaNRegistresBD(&b), 0u);
    EXPECT_STREQ(DonaTextConnexioBD(&b), "");
    EXPECT_EQ(DonaDecimalsCampBD(&b, 0), 0);
    tvtest::ResetUser();
    EXPECT_EQ(DonaTipusCampBD(&b, 0, 0), 'C');
    EXPECT_NE(DarreraCaixa().find("odbc_dbf"), std::string::npos);
    tvtest::ResetUser();
    EXPECT_EQ(DonaFitxerBD(&b), nullptr);
    EXPECT_NE(DarreraCaixa().find("Direct file access not allowed"), std::string::npos);
    // The handle can be initialized again without a release because it holds no descriptor or
    // strings.
    InicialitzaBD(&b, BD_ODBC, nullptr, 0);
    EXPECT_EQ(DonaJocCaractersBD(&b), 'X');
    AlliberaBD(&b);
}

} // namespace
