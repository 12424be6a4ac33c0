/*
 * Exercises the tables built over DBF descriptions: the naming, attaching, searching and detaching
 * of tables hung from fields, field visibility, grid sizes, the conversion of old associated files
 * into a tree, reopening, and geotopological roles. Most descriptions are filled in memory by
 * Taula and wrapped by Handle, and the calls under test then walk from that root handle through
 * the tables of each field. The conversion and the reopening also need real files, which relfix
 * writes to a folder of their own. Recorded message boxes and the grid measures are state shared
 * between tests, so the fixture resets the former and the grid test zeroes the latter itself.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/ini.h"
#include "general/memoria.h"
#include "rel/bdsenserel.h"
#include "rel/campsvis.h"
#include "rel/geotopo.h"
#include "rel/reobre.h"
#include "rel/taulesassoc.h"
#include "relfix.h"

namespace {

// A DBF table description made in memory, with fields named and typed as given.
BDXP *Taula(const char *fitxer, const std::vector<std::pair<std::string, char>> &camps)
{
    BDXP *b = ReservaBDXP(uint32_t(camps.size()));
    snprintf(b->NomFitxer, sizeof b->NomFitxer, "%s", fitxer);
    for (size_t i = 0; i < camps.size(); i++) {
        snprintf(b->Camp[i].NomCamp, sizeof b->Camp[i].NomCamp, "%s", camps[i].first.c_str());
        b->Camp[i].tipus = camps[i].second;
        b->Camp[i].BytesPerCamp = 10;
    }
    // An index equal to ncamps means that no field has the part, because 0 would name the first
    // field. Attaching the table later replaces CampRelacional with a real index.
    b->IdGrafic = b->ncamps;
    b->CampRelacional = b->ncamps;
    b->IdEntitat = -1;
    b->CampQueTeFitxerObert = -1;
    return b;
}

// The handle keeps the description, so the tests that wrap one free only the handle. The default
// relation is the one of a dictionary hung from a field; the root of the attach test passes
// RELACIO_1_N_DICC instead.
BD_TAULA Handle(BDXP *b, uint8_t relacio = RELACIO_N_1_DICC)
{
    BD_TAULA t;
    InicialitzaBD(&t, BD_DBF, b, relacio);
    return t;
}

class Taules : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The boxes are cleared after the message tables are opened, so the counts and texts that
        // a test checks come from its own calls.
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
    }
    void TearDown() override { AlliberaCacheINI(); }
};

// Builds a tree of three levels, root, comarques and altres, with noms as a second table of the
// root's field, then searches it and takes it apart. The steps depend on each other: the aliases
// expected later come from the tables attached earlier.
TEST_F(Taules, AttachNameAndDetach)
{
    BD_TAULA arrel = Handle(Taula("c:\\dades\\municipis.dbf", {{"ID", 'N'}, {"codi", 'C'}}), RELACIO_1_N_DICC);
    BDXP *ba = DonaBDXPDeBD(&arrel);
    CAMP_BDXP *codi = &ba->Camp[1];
    strcpy(codi->DescripcioCamp[0], "Codi de comarca");
    codi->DefinicioURL = strdup("http://x/{v}");

    BD_TAULA t = Handle(Taula("c:\\dades\\comarques.dbf", {{"CODI", 'C'}, {"NOM", 'C'}}));
    ASSERT_EQ(CreaNomAliesJoin(&arrel, &t, codi, nullptr, nullptr, nullptr), 0);
    // The default alias joins the field name and the path without its extension, in capitals, with
    // other characters turned into '_'. So codi and c:\dades\comarques give CODI, then
    // C__DADES_COMARQUES, where the two underscores stand for the colon and the backslash.
    EXPECT_STREQ(t.alies_join, "CODI_C__DADES_COMARQUES");
    EXPECT_STREQ(t.alies, "CODI_C__DADES_COMARQUES");
    // The 0 is the field of t that joins with codi. After this the table is reached through codi's
    // own array and is released with the root, so t is not freed here.
    ASSERT_EQ(AfegeixTaulaAssociadaCamp(&t, 0, codi, nullptr, nullptr), 0);
    EXPECT_EQ(codi->visible, CAMP_AMB_TAULES_ASSOCIADES);
    ASSERT_EQ(codi->NTaulesAssociades, 1u);
    BD_TAULA *a1 = &codi->TaulesAssociades[0];
    BDXP *b1 = DonaBDXPDeBD(a1);
    EXPECT_EQ(b1->CampRelacional, 0u);
    // The joined field takes over the description and the URL definition of the field it hangs
    // from, though neither was set on the attached table.
    EXPECT_STREQ(b1->Camp[0].DescripcioCamp[0], "Codi de comarca");
    ASSERT_NE(b1->Camp[0].DefinicioURL, nullptr);
    EXPECT_STREQ(b1->Camp[0].DefinicioURL, "http://x/{v}");

    // A second table of the same field; a third whose base is already taken in the tree.
    BD_TAULA t2 = Handle(Taula("c:\\dades\\noms.dbf", {{"CODI", 'C'}}));
    ASSERT_EQ(CreaNomAliesJoin(&arrel, &t2, codi, nullptr, nullptr, nullptr), 0);
    // The field already has one table, so a 1 goes between the field name and the path.
    EXPECT_STREQ(t2.alies, "CODI_1_C__DADES_NOMS");
    ASSERT_EQ(AfegeixTaulaAssociadaCamp(&t2, 0, codi, nullptr, nullptr), 0);
    BD_TAULA t3 = Handle(Taula("c:\\dades\\altres.dbf", {{"CODI", 'C'}}));
    ASSERT_EQ(CreaNomAliesJoin(&arrel, &t3, &b1->Camp[1], nullptr, nullptr, "CODI_C__DADES_COMARQUES"), 0);
    EXPECT_STREQ(t3.alies, "CODI_C__DADES_COMARQUES_2");      // taken in the tree
    EXPECT_STREQ(t3.alies_join, "CODI_C__DADES_COMARQUES");   // free among the tables of its field
    ASSERT_EQ(AfegeixTaulaAssociadaCamp(&t3, 0, &b1->Camp[1], nullptr, nullptr), 0);
    // A given name keeps its letter case; other characters become '_'.
    BD_TAULA t4 = Handle(Taula("c:\\x.dbf", {{"K", 'C'}}));
    ASSERT_EQ(CreaNomAliesJoin(&arrel, &t4, codi, nullptr, nullptr, "Nom amb-espais"), 0);
    EXPECT_STREQ(t4.alies, "Nom_amb_espais");
    // This table was named but not attached, so the root does not release it and the test must.
    AlliberaBD(&t4);

    // The first search covers the tree and finds the table hung from a field of comarques. The
    // search on codi looks only at that field's own tables, so the same alias is not found there.
    EXPECT_EQ(ExisteixAliesBD(&arrel, "CODI_C__DADES_COMARQUES_2"), 1);
    EXPECT_EQ(ExisteixAliesTaulesAssociadesCamp(codi, nullptr, nullptr, "CODI_1_C__DADES_NOMS"), 1);
    EXPECT_EQ(ExisteixAliesTaulesAssociadesCamp(codi, nullptr, nullptr, "CODI_C__DADES_COMARQUES_2"), 0);
    // A null alias is answered as if it existed.
    EXPECT_EQ(ExisteixAliesTaulesAssociadesCamp(codi, nullptr, nullptr, nullptr), 1);

    // Searches through the tree.
    BD_TAULA *a3 = &b1->Camp[1].TaulesAssociades[0];
    BDXP *b3 = DonaBDXPDeBD(a3);
    // b3 lies two levels below the root, so both searches have to descend through codi and then
    // through b1. The first goes from a field to the description holding it, the second from a
    // description to the field it hangs from.
    EXPECT_EQ(CercaTaulaDeRegistreCamp(&arrel, &b3->Camp[0]), b3);
    uint8_t tipus = 0;
    EXPECT_EQ(CercaCampPareDeTaula(&arrel, b3, &tipus), &b1->Camp[1]);
    EXPECT_EQ(tipus, 1);
    // The answer depends on the whole tree. With the root set to RELACIO_1_1 and the hung tables
    // at N_1_DICC it is 1, and a single RELACIO_1_N two levels down brings it back to 0.
    EXPECT_EQ(EsBDAmbRelacionsAUn(&arrel), 0);
    arrel.TipusRelacio = RELACIO_1_1;
    EXPECT_EQ(EsBDAmbRelacionsAUn(&arrel), 1);
    a3->TipusRelacio = RELACIO_1_N;
    EXPECT_EQ(EsBDAmbRelacionsAUn(&arrel), 0);

    // Detaching: the root is refused; the last table of a field brings it back to visible.
    EXPECT_EQ(TreuTaulaAssociadaCamp(&arrel, &arrel), 2);
    // The deepest table goes first, because b1, which the next checks read, belongs to the table
    // detached after it.
    ASSERT_EQ(TreuTaulaAssociadaCamp(&arrel, a3), 0);
    EXPECT_EQ(b1->Camp[1].NTaulesAssociades, 0u);
    EXPECT_EQ(b1->Camp[1].visible, CAMP_VISIBLE);
    ASSERT_EQ(TreuTaulaAssociadaCamp(&arrel, &codi->TaulesAssociades[0]), 0);
    ASSERT_EQ(codi->NTaulesAssociades, 1u);
    // The remaining table moves down to index 0 and keeps the alias it was given, number included.
    // A pointer into this array therefore names another table after a removal.
    EXPECT_STREQ(codi->TaulesAssociades[0].alies, "CODI_1_C__DADES_NOMS");
    EXPECT_EQ(codi->visible, CAMP_AMB_TAULES_ASSOCIADES);
    BD_TAULA fora = Handle(Taula("c:\\y.dbf", {{"K", 'C'}}));
    // A table outside the tree gives 1, unlike the 2 of the root, and stays with the caller, who
    // frees it.
    EXPECT_EQ(TreuTaulaAssociadaCamp(&arrel, &fora), 1);
    AlliberaBD(&fora);
    AlliberaBD(&arrel);
}

TEST_F(Taules, VisibleAndSymbolisableFields)
{
    BDXP *b = Taula("c:\\t.dbf", {{"_ID", 'N'}, {"ID", 'N'}, {"MEMO", 'M'}, {"J", 'C'}, {"H", 'C'}, {"S", 'C'}, {"Z", 'N'}});
    b->Camp[3].visible = CAMP_AMB_TAULES_ASSOCIADES;
    b->Camp[4].visible = CAMP_AMAGAT;
    b->Camp[5].simbolitzable = 0;
    b->Camp[6].visible = CAMP_VISIBLE_4;
    BD_TAULA t = Handle(b);
    // Reading the fields in order: the leading '_' and the memo type fail both tests. Associated
    // tables (J) and CAMP_AMAGAT (H) only stop a field from being visible, and simbolitzable 0 (S)
    // only stops it from being symbolised.
    const int visibles[] = {0, 1, 0, 0, 0, 1, 1};
    const int simbolitzables[] = {0, 1, 0, 1, 1, 0, 1};
    for (uint32_t i = 0; i < 7; i++) {
        EXPECT_EQ(EsCampVisibleBD(&t, i), visibles[i]) << i;
        EXPECT_EQ(EsCampSimbolitzableBD(&t, i), simbolitzables[i]) << i;
    }
    EXPECT_EQ(EsCampVisibleBD(&t, 7), 0); // no field 7: not field 0
    uint32_t i = 99;
    EXPECT_EQ(DonaPrimerCampVisibleBD(&t, &i), 1);
    EXPECT_EQ(i, 1u);
    EXPECT_EQ(DonaDarrerCampVisibleBD(&t, &i), 1);
    EXPECT_EQ(i, 6u);
    // The search goes forward first: from 2 it gives 5, although 1 is nearer. From 40, past the
    // end, it falls back to the last visible field.
    i = 2;
    EXPECT_EQ(DonaCampVisibleProperBD(&t, &i), 1);
    EXPECT_EQ(i, 5u);
    i = 40;
    EXPECT_EQ(DonaCampVisibleProperBD(&t, &i), 1);
    EXPECT_EQ(i, 6u);
    i = 1;
    // The last argument is what comes back when the visible fields run out. Only 5 and 6 follow
    // field 1, so five steps give 100; going back from 6, only 5 and 1 remain, so three steps give
    // 0.
    EXPECT_EQ(AvancaCampsVisiblesBD(&t, &i, 1, 100), 5u);
    EXPECT_EQ(AvancaCampsVisiblesBD(&t, &i, 5, 100), 100u);
    i = 6;
    EXPECT_EQ(RetrocedeixCampsVisiblesBD(&t, &i, 1, 0), 5u);
    EXPECT_EQ(RetrocedeixCampsVisiblesBD(&t, &i, 3, 0), 0u);
    // A handle without a description has no visible field, and the search answers 0.
    BD_TAULA buida;
    InicialitzaBD(&buida, BD_DBF, nullptr, 0);
    EXPECT_EQ(DonaDarrerCampVisibleBD(&buida, &i), 0);
    b->Camp[1].TipusCampGeoTopo = 1;
    // The role can be looked up through the handle or directly through the description, with the
    // other argument null.
    EXPECT_EQ(EsCampGeoTopoVisibleBD(1, nullptr, &t), 1);
    EXPECT_EQ(EsCampGeoTopoVisibleBD(1, b, nullptr), 1);
    EXPECT_EQ(EsCampGeoTopoVisibleBD(2, nullptr, &t), 0);
    AlliberaBD(&t);
}

TEST_F(Taules, GridLayout)
{
    // The platform layer reports a Windows after 2003: widths are scaled by the screen factor (1 here).
    struct Cas {
        uint32_t caracters, pixels;
    } casos[] = {{1, 18}, {10, 108}, {200, 1000}, {0, 8}, {0xFFFFFFFF, 1000}};
    // A column takes 10 pixels for each character plus 8, up to 1000: 10 characters give 108,
    // while 200 would give 2008 and are cut to 1000.
    for (const Cas &c : casos) EXPECT_EQ(DonaAmpladaColumnaPixels(c.caracters), c.pixels) << c.caracters;
    AlcadaFinestraTaula = 600;
    NLiniesCapcaleraTaula = 2;
    // The row count is the smaller of what the window holds, 20 here, and the records there are,
    // so 7 records give 7. A count of 0xFFFFFFFF gives no rows, and neither does a window of
    // height 10.
    EXPECT_EQ(DonaNFilesQueHiCabenGraella(1000), 20u);
    EXPECT_EQ(DonaNFilesQueHiCabenGraella(7), 7u);
    EXPECT_EQ(DonaNFilesQueHiCabenGraella(0xFFFFFFFF), 0u);
    AlcadaFinestraTaula = 10;
    EXPECT_EQ(DonaNFilesQueHiCabenGraella(7), 0u);

    BDXP *b = Taula("c:\\t.dbf", {{"A", 'C'}, {"B", 'C'}, {"_C", 'C'}, {"D", 'C'}});
    for (uint32_t k = 0; k < 4; k++) b->Camp[k].AmpleDesitjat = 10; // 108 pixels each
    BD_TAULA t = Handle(b);
    PrimerNumeroRegistreTaula = 1;
    AmpladaGraellaTaula = 28 + 108 + 50; // the record-number column, one field and part of another
    // A field that fits only in part still counts: 186 pixels hold the number column, field A and
    // 50 pixels of B, which makes 2.
    EXPECT_EQ(DonaNColumnesQueHiCabenBD(&t, 0, 5), 2u);
    AmpladaGraellaTaula = 5000;
    EXPECT_EQ(DonaNColumnesQueHiCabenBD(&t, 0, 5), 3u); // the hidden field takes no column
    EXPECT_EQ(DonaNColumnesQueHiCabenBD(&t, 3, 5), 1u);
    // These measures are globals that the fixture does not touch, so they are put back to zero for
    // the tests that follow.
    AmpladaGraellaTaula = AlcadaFinestraTaula = 0;
    NLiniesCapcaleraTaula = 0;
    PrimerNumeroRegistreTaula = 0;
    AlliberaBD(&t);
}

// Converts a flat description into a new tree of handles and checks that the result shares no
// memory with the source, since the two are freed separately at the end.
TEST_F(Taules, HandleOfADbfWithoutRel)
{
    relfix::Carpeta c("senserel");
    c.Fitxer("assoc.dbf", relfix::DBF({{"K", 'N', 4}, {"NOM", 'C', 8}}, {{"1", "u"}, {"2", "d"}}));
    BDXP *b = Taula("c:\\t.dbf", {{"ID_GRAFIC", 'N'}, {"AREA", 'N'}, {"AREA2", 'N'}, {"NOM", 'C'}, {"K", 'N'}, {"T", 'C'}});
    b->IdGrafic = 0;
    b->Camp[0].TipusCampGeoTopo = 1;
    b->Camp[0].visible = CAMP_AMAGAT;
    b->Camp[1].TipusCampGeoTopo = 13;
    b->Camp[2].TipusCampGeoTopo = 13;
    b->Camp[3].separador.text[1] = strdup("sep");
    // Field K carries an old REL1 associated file with a numeric key list; T one with a text key list.
    CAMP_BDXP *k = &b->Camp[4];
    k->visible = CAMP_AMB_FITXER_ASSOCIAT;
    k->NomFitxerAssociat = strdup(c.Cami("assoc.dbf").c_str());
    k->NRegistresAssociat = 2;
    // A record is the deletion mark plus the two widths, 1 + 4 + 8 = 13. The first record follows
    // the 32-byte header, two 32-byte descriptors and the closing mark, 32 + 64 + 1 = 97.
    k->BytesPerRegistreAssociat = 13;
    k->OffsetPrimerRegistreAssociat = 97;
    k->NSubCamps = 2;
    k->SubCamp = (CAMP_BDXP *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE, 2 * sizeof(CAMP_BDXP)));
    // GMEM_MOVEABLE alone does not zero the block, so each subfield must be initialised before its
    // members are set.
    InicialitzaCampBDXP(&k->SubCamp[0]);
    InicialitzaCampBDXP(&k->SubCamp[1]);
    strcpy(k->SubCamp[0].NomCamp, "K");
    k->SubCamp[0].tipus = 'N';
    strcpy(k->SubCamp[1].NomCamp, "NOM");
    k->CampClauAssociat = 0;
    INDEX_VALOR_NUMERIC *iv = (INDEX_VALOR_NUMERIC *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE, 2 * sizeof(INDEX_VALOR_NUMERIC)));
    // The keys are in ascending order, as the binary search flag set below requires.
    iv[0] = {1.0, 0};
    iv[1] = {2.0, 1};
    k->IndexValors = iv;
    k->PucFerCercaBinariaAssociat = 1;
    CAMP_BDXP *t = &b->Camp[5];
    t->visible = CAMP_AMB_FITXER_ASSOCIAT;
    t->BytesPerCamp = 3;
    t->NomFitxerAssociat = strdup(c.Cami("no_hi_es.dbf").c_str());
    t->NRegistresAssociat = 3;
    t->NSubCamps = 1;
    t->SubCamp = (CAMP_BDXP *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE, sizeof(CAMP_BDXP)));
    InicialitzaCampBDXP(&t->SubCamp[0]);
    strcpy(t->SubCamp[0].NomCamp, "T");
    t->SubCamp[0].BytesPerCamp = 3;
    char *textos = (char *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE, 12));
    // The three keys share one block, 4 bytes apart: 3 characters, as in BytesPerCamp, and the
    // closing null. Their record numbers 2, 0, 1 differ from the key order, so a copy that mixed
    // them up would show.
    memcpy(textos, "abc\0bcd\0cde\0", 12);
    INDEX_VALOR_TEXT *it = (INDEX_VALOR_TEXT *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE, 3 * sizeof(INDEX_VALOR_TEXT)));
    it[0] = {textos, 2};
    it[1] = {textos + 4, 0};
    it[2] = {textos + 8, 1};
    t->IndexValors = it;

    BD_TAULA *bd = CreaBDDeDBFSenseREL(b, "m");
    ASSERT_NE(bd, nullptr);
    // The old file of T is missing: its table is dated 1 January 1901 after message 3.
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Cannot open " + c.Cami("no_hi_es.dbf") + " file. Date will be set to 01-01-1901.");
    EXPECT_EQ(bd->TipusRelacio, RELACIO_1_N_DICC);
    EXPECT_STREQ(bd->alies, "PRINCIPAL");
    BDXP *n = DonaBDXPDeBD(bd);
    ASSERT_NE(n, b);
    EXPECT_EQ(n->CampRelacional, 0u);
    EXPECT_EQ(n->IdEntitat, -1);
    EXPECT_EQ(n->Camp[0].simbolitzable, 0); // graphic identifier, hidden
    EXPECT_EQ(n->Camp[1].TractamentVariable, TRACTAMENT_VARIABLE_QC);
    EXPECT_STREQ(n->Camp[1].unitats, "m\xB2");
    EXPECT_EQ(n->Camp[1].MostrarUnitats, 1);
    EXPECT_STREQ(n->Camp[2].unitats, "?"); // the second field of a role takes no role units
    EXPECT_EQ(n->Camp[2].simbolitzable, 1); // but it is a role field, visible
    EXPECT_EQ(n->Camp[3].TractamentVariable, TRACTAMENT_VARIABLE_CATEGORIC);
    ASSERT_NE(n->Camp[3].separador.text[1], nullptr);
    // The text must be a copy: both descriptions are freed, and a shared pointer would be freed
    // twice.
    EXPECT_NE(n->Camp[3].separador.text[1], b->Camp[3].separador.text[1]);

    CAMP_BDXP *nk = &n->Camp[4];
    EXPECT_EQ(nk->visible, CAMP_AMB_TAULES_ASSOCIADES);
    EXPECT_EQ(nk->TractamentVariable, TRACTAMENT_VARIABLE_CATEGORIC);
    EXPECT_EQ(nk->NomFitxerAssociat, nullptr);
    ASSERT_EQ(nk->NTaulesAssociades, 1u);
    BD_TAULA *a = &nk->TaulesAssociades[0];
    // The alias of the associated table is the index of its field, K being field 4.
    EXPECT_STREQ(a->alies, "4");
    EXPECT_EQ(a->TipusRelacio, RELACIO_N_1_DICC);
    BDXP *ab = DonaBDXPDeBD(a);
    EXPECT_EQ(std::string(ab->NomFitxer), c.Cami("assoc.dbf"));
    // The date comes from the file header written by relfix: year byte 126 counts from 1900,
    // giving 2026, and month byte 12.
    EXPECT_EQ(ab->any, 2026);
    EXPECT_EQ(ab->mes, 12);
    EXPECT_EQ(ab->ncamps, 2u);
    EXPECT_EQ(ab->IdGrafic, 2u);
    EXPECT_EQ(ab->Camp[0].simbolitzable, 0);
    EXPECT_EQ(ab->Camp[0].TractamentVariable, TRACTAMENT_VARIABLE_CATEGORIC);
    ASSERT_NE(ab->ValorsRelacionals, nullptr);
    EXPECT_NE(ab->ValorsRelacionals, (void *)iv);
    EXPECT_EQ(((INDEX_VALOR_NUMERIC *)ab->ValorsRelacionals)[1].registre, 1u);
    EXPECT_EQ(ab->PucFerCercaBinaria, 1);

    BDXP *tb = DonaBDXPDeBD(&n->Camp[5].TaulesAssociades[0]);
    EXPECT_EQ(tb->any, 1901);
    // The text key list is copied into a block of its own, each key found at its own place.
    INDEX_VALOR_TEXT *ct = (INDEX_VALOR_TEXT *)tb->ValorsRelacionals;
    ASSERT_NE(ct, nullptr);
    EXPECT_NE(ct[0].valor, textos);
    for (int j = 0; j < 3; j++) {
        EXPECT_STREQ(ct[j].valor, it[j].valor);
        EXPECT_EQ(ct[j].registre, it[j].registre);
        // The pointers are moved to the new block with their distances kept, 0, 4 and 8, so they
        // must not be copied as they are.
        EXPECT_EQ(ct[j].valor - ct[0].valor, it[j].valor - it[0].valor);
    }
    INDEX_VALOR_TEXT cap = {nullptr, 0};
    EXPECT_EQ(CopiaIndexValorsClau(nullptr, t, 3), nullptr);
    // A shallow copy that shares its pointers with t, so it is never freed. Only its type changes,
    // to one that has no kind of key list.
    CAMP_BDXP m = *t;
    m.tipus = 'M';
    tvtest::ResetUser();
    EXPECT_EQ(CopiaIndexValorsClau(&cap, &m, 1), nullptr);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Unexpected error. Field type: M. Abort!");
    // AlliberaBD releases what the handle holds, and free releases the handle itself, which was
    // allocated by the conversion. The source description is still the test's own.
    AlliberaBD(bd);
    free(bd);
    TancaIAlliberaBDXP(b);
}

TEST_F(Taules, ReopeningAChangedFile)
{
    relfix::Carpeta c("reobre");
    std::string f = c.Fitxer("t.dbf", relfix::DBF({{"A", 'C', 4}}, {{"x"}}));
    BDXP *b = LlegeixCapcaleraBDXP(f.c_str(), 0);
    ASSERT_NE(b, nullptr);
    TancaFitxersBDXP(b);
    // The state recorded here is what the reopening compares with the disk, so it has to be taken
    // before the file is written again.
    ASSERT_TRUE(DonaEstatFitxer(b->NomFitxer, &b->EstatFitxer, 0));
    ASSERT_EQ(ReobreFitxerComprovantCanvis(b), 0);
    EXPECT_EQ(tvtest::User().boxes.size(), 0u);
    EXPECT_TRUE(b->pfBD || b->pfmBD);
    TancaFitxerObert(b);
    EXPECT_EQ(b->pfBD, nullptr);
    EXPECT_EQ(b->pfmBD, nullptr);
    // The file grew on disk: reported and reopened.
    c.Fitxer("t.dbf", relfix::DBF({{"A", 'C', 4}}, {{"x"}, {"y"}}));
    ASSERT_EQ(ReobreFitxerComprovantCanvis(b), 0);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Disk file \"" + f + "\" has changed and will be reloaded from disk.");
    TancaFitxerObert(b);
    // A missing file is a failure.
    strcpy(b->NomFitxer, c.Cami("cap.dbf").c_str());
    EXPECT_EQ(ReobreFitxerComprovantCanvis(b), 1);
    TancaIAlliberaBDXP(b);
}

TEST(Rols, RoleTableAndUnits)
{
    // The position in the table is not the code minus one: code 17 sits at index 3. Codes outside
    // the table give -1.
    EXPECT_EQ(DonaIndexRolGeoTopo(1), 0);
    EXPECT_EQ(DonaIndexRolGeoTopo(17), 3);
    EXPECT_EQ(DonaIndexRolGeoTopo(21), 20);
    EXPECT_EQ(DonaIndexRolGeoTopo(0), -1);
    EXPECT_EQ(DonaIndexRolGeoTopo(22), -1);
    struct Cas {
        int codi;
        const char *unitats;
        int ellipsoidals, resultat;
        const char *sortida;
    } casos[] = {{13, "m", 0, 0, "m\xB2"},   {13, "deg", 0, 0, "deg\xB2"}, {13, "?", 0, 0, "?"},
                 {13, "furlong", 0, 0, "furlong\xB2"}, {11, "km", 0, 0, "km"},  {4, "km", 0, 0, ""},
                 {12, "km", 0, 0, "<>"},   {12, "km", 1, 0, "km"},        {99, "km", 1, 1, "<>"},
                 {2, "", 0, 0, "<>"}};
    for (const Cas &c : casos) {
        // The buffer starts as "<>" so that the cases expecting it prove that nothing was written.
        // Code 4 instead empties the buffer, and code 12 writes only with the ellipsoidal flag
        // set.
        char u[66] = "<>";
        EXPECT_EQ(DonaUnitatsCampGeometric(c.codi, c.unitats, u, sizeof u, c.ellipsoidals), c.resultat) << c.codi;
        EXPECT_STREQ(u, c.sortida) << c.codi << " " << c.unitats;
    }
    EXPECT_EQ(DonaUnitatsCampGeometric(2, "m", nullptr, 0, 0), 1);
    EXPECT_EQ(EsRolGeoTopoPermes('P', 5), 0);
    EXPECT_EQ(EsRolGeoTopoPermes('P', 13), 1);
    EXPECT_EQ(EsRolGeoTopoPermes('T', 1), 1);
    EXPECT_EQ(EsRolGeoTopoPermes('X', 9), 1);
    EXPECT_EQ(EsRolGeoTopoPerDefecte('A', 6), 1);
    EXPECT_EQ(EsRolGeoTopoPerDefecte('N', 2), 0);
}

} // namespace
