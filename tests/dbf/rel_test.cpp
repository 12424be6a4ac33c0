// REL descriptions of fields and the old REL1 links to associated files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf.h"
#include "dbf/funcions_rel.h"
#include "dbf/lect_dbf.h"
#include "dbf_util.h"
#include "general/ini.h"
#include "rel/L_REL_qx.h"
#include "rel/versrel.h"
#include "metadata/taula_capa.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

// Checks how the descriptions in a .rel file reach the fields of its table, and how old-form links
// to an associated file are read, searched, copied and refused. The tests write a .rel beside the
// same five-field table and load the two together; links need a further call to
// LlegeixEnllacosREL1 on the loaded table. A linked field carries the fields of the associated
// file and a value index, through which cell reads pass from a main record to an associated one.
// The .rel is read through a profile cache, which must be told to forget a file before its
// replacement is read.
class RelTaula : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("reltaula");
        taula = dir + "/rius.dbf";
        // The records supply the keys that the links use: CODI 001, 007 and 999, and ALT 12.5, 3.0
        // and blank. Field numbers in the tests follow this order from 0, so CODI is 3 and ALT is
        // 4.
        tvtest::WriteFile(taula, FesDBF({{"ID", 'N', 4}, {"NOM", 'C', 8}, {"id2", 'C', 3}, {"CODI", 'C', 3}, {"ALT", 'N', 6}},
                                        {"   1Ebre    a  001  12.5", "   2Segre   b  007   3.0",
                                         "   3Ter     c  999      "}));
    }
    void TearDown() override
    {
        // The cached profiles go before the folder does, so that nothing of a .rel in it is kept
        // or written after the removal.
        EscriuCadenaINI(nullptr, nullptr, nullptr, nullptr);
        DesaTotsFitxersINI();
        AlliberaCacheINI();
        fs::remove_all(dir);
    }
    std::string dir, taula;
};

TEST_F(RelTaula, CurrentFormDescriptions)
{
    std::string uri(700, 'u');
    tvtest::WriteFile(dir + "/rius.rel",
                      "[VERSIO]\nVers=5\nSubVers=0\n[TAULA_PRINCIPAL]\nIdGrafic=ID2\n"
                      "[TAULA_PRINCIPAL:ID]\ndescriptor=Identificador\nvisible=0\n"
                      "[TAULA_PRINCIPAL:NOM]\ndescriptor=Nom del riu\nURIDef=" + uri + "\n-SEPARA-=Noms\n"
                      "[TAULA_PRINCIPAL:ALT]\nunitats=m\nMostrarUnitats=0\n"
                      "[TAULA_PRINCIPAL:CODI]\nvisible=2\nunitats=kg\n");
    BDXP *t = LlegeixBDXPAmbREL(W(taula).c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->IdGrafic, 2u); // named without regard to case
    EXPECT_EQ(t->Camp[0].visible, 0);
    EXPECT_STREQ(t->Camp[0].DescripcioCamp[0], "Identificador");
    EXPECT_STREQ(t->Camp[1].DescripcioCamp[0], "Nom del riu");
    ASSERT_NE(t->Camp[1].DefinicioURL, nullptr);
    EXPECT_EQ(std::string(t->Camp[1].DefinicioURL), uri);
    ASSERT_NE(t->Camp[1].separador.text[0], nullptr);
    EXPECT_NE(std::string(t->Camp[1].separador.text[0]).find("Noms"), std::string::npos);
    EXPECT_EQ(t->Camp[3].visible, 1); // 2 is taken as 1
    EXPECT_STREQ(t->Camp[3].unitats, ""); // units only for quantitative fields
    EXPECT_STREQ(t->Camp[4].unitats, "m");
    EXPECT_EQ(t->Camp[4].MostrarUnitats, 0);
    // Neither section names a kind of variable, so it follows from the field type: 3 for the
    // numeric ALT, 1 for the text NOM.
    EXPECT_EQ(t->Camp[4].TractamentVariable, 3);
    EXPECT_EQ(t->Camp[1].TractamentVariable, 1);
    AlliberaBDXP(t);

    // Without REL the table has no graphic-identifier field and every field stays visible.
    EscriuCadenaINI(nullptr, nullptr, nullptr, W(dir + "/rius.rel").c_str());
    fs::remove(dir + "/rius.rel");
    t = LlegeixBDXPAmbREL(W(taula).c_str());
    ASSERT_NE(t, nullptr);
    // The number of fields used as an index, here 5, is one past the last field and means that
    // there is none.
    EXPECT_EQ(t->IdGrafic, t->ncamps);
    EXPECT_EQ(t->Camp[1].visible, 1);
    AlliberaBDXP(t);
}

// The table layer reads a REL4's field sections itself: the separator of the first language (the key
// without suffix, its "\n" turned into a line end and one line end added) and the kind of variable.
TEST_F(RelTaula, TablesReadTheirRel4FieldSectionsThemselves)
{
    tvtest::WriteFile(dir + "/rius.rel", "[VERSIO]\nVers=5\nSubVers=0\n[TAULA_PRINCIPAL]\nIdGrafic=ID\n"
                                         "[TAULA_PRINCIPAL:NOM]\n-SEPARA-=Noms\\n\n-SEPARA-_eng=Names\n"
                                         "TractamentVariable=Ordinal\n");
    BDXP *t = LlegeixBDXPAmbREL(W(taula).c_str());
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->Camp[1].separador.text[0], nullptr);
    EXPECT_STREQ(t->Camp[1].separador.text[0], "Noms\r\n\r\n");
    // The file also has an English separator, but this reading fills the first language alone.
    for (int l = 1; l < N_LLENGUES_TEXT; l++) EXPECT_EQ(t->Camp[1].separador.text[l], nullptr) << l;
    EXPECT_EQ(t->Camp[1].TractamentVariable, TRACTAMENT_VARIABLE_ORDINAL);
    AlliberaBDXP(t);
}

TEST_F(RelTaula, OldFormDescriptionsAndLinks)
{
    // The associated file: codes and names, sorted differently from the main table.
    tvtest::WriteFile(dir + "/codis.dbf", FesDBF({{"CODI", 'C', 3}, {"DESCLINK", 'C', 5}, {"LINK", 'C', 6}, {"DESC", 'C', 10}},
                                                 {"999zzzzzhttp:/Tercer    ", "001aaaaahttp:/Primer    ",
                                                  "7  bbbbbhttp:/Setè     "}));
    // -SEPARA- belongs to the next field line, here ID. IdGrafic is taken as a setting and not as
    // a field, while FALTA is neither and raises a box without stopping the load.
    tvtest::WriteFile(dir + "/rius.rel",
                      "[PRINCIPAL]\nNOM=Aquesta linia es perd\nNOM=Nom\n-SEPARA-=Primer bloc\nID=Identificador\n"
                      ";ALT=Altitud\nFALTA=x\nIdGrafic=ID\n"
                      "[ASSOCIAT]\nNomFitxer=codis.dbf\nAssociatRel=CODI\nPrincipalRel=codi\nDESC=Descripcio\n");
    tvtest::ResetUser();
    BDXP *t = LlegeixBDXPAmbREL(W(taula).c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->IdGrafic, 0u);
    EXPECT_STREQ(t->Camp[1].DescripcioCamp[0], "Nom"); // the line after the header is skipped
    EXPECT_EQ(t->Camp[1].visible, 1);
    EXPECT_STREQ(t->Camp[0].DescripcioCamp[0], "Identificador");
    ASSERT_NE(t->Camp[0].separador.text[0], nullptr);
    EXPECT_STREQ(t->Camp[0].separador.text[0], "Primer bloc");
    EXPECT_EQ(t->Camp[4].visible, 0); // ';' hides it
    EXPECT_STREQ(t->Camp[4].DescripcioCamp[0], "Altitud");
    EXPECT_TRUE(AlgunaCaixaConte("Field FALTA not found in PRINCIPAL"));

    // The CODI field has no description line: it is hidden and its link is not made.
    EXPECT_EQ(LlegeixEnllacosREL1(t), 0);
    EXPECT_EQ(t->Camp[3].visible, 0);
    AlliberaBDXP(t);

    // The profile cache forgets the old REL before it is replaced.
    EscriuCadenaINI(nullptr, nullptr, nullptr, W(dir + "/rius.rel").c_str());
    // The blank line takes the place that is skipped after [PRINCIPAL], so CODI is read this time
    // and its link can be made.
    tvtest::WriteFile(dir + "/rius.rel",
                      "[PRINCIPAL]\n\nCODI=Codi\nNOM=Nom\n"
                      "[ASSOCIAT]\nNomFitxer=codis.dbf\nAssociatRel=CODI\nPrincipalRel=codi\nDESC=Descripcio\n");
    t = LlegeixBDXPAmbREL(W(taula).c_str());
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(LlegeixEnllacosREL1(t), 0);
    CAMP_BDXP *c = &t->Camp[3];
    ASSERT_EQ(c->visible, CAMP_AMB_FITXER_ASSOCIAT);
    ASSERT_EQ(c->NSubCamps, 4u);
    EXPECT_EQ(c->PucFerCercaBinariaAssociat, 1);
    EXPECT_EQ(c->SubCamp[2].CampDescHipervincle, 1); // LINK after DESCLINK
    EXPECT_STREQ(c->SubCamp[3].DescripcioCamp[0], "Descripcio");
    // The first index entry points at the start of the block of texts.
    const INDEX_VALOR_TEXT *e = (const INDEX_VALOR_TEXT *)c->IndexValors;
    EXPECT_STREQ(e[0].valor, "001");
    EXPECT_EQ(e[0].registre, 1u);
    // The result is a record number of the associated file, where 999 is record 0. Not found has
    // to be -1, as 0 is a valid answer.
    EXPECT_EQ(RegistreOnEsValorRelacional(t, 3, "999"), 0);
    EXPECT_EQ(RegistreOnEsValorRelacional(t, 3, "007"), -1); // "007" is not "7  "
    char cella[16];
    // Main record 0 has CODI 001, which the index leads to associated record 1, and field 3 there
    // is DESC. The padding of the field stays in the text.
    ASSERT_EQ(LlegeixCellaBDXPText(t, 3, 3, 0, cella), 1);
    EXPECT_STREQ(cella, "Primer    ");
    ASSERT_EQ(LlegeixCellaBDXPText(t, 3, 3, 1, cella), 1);
    EXPECT_STREQ(cella, ""); // 007 has no related record
    ASSERT_EQ(LlegeixCellaBDXPText(t, 3, 3, 2, cella), 1);
    EXPECT_STREQ(cella, "Tercer    ");
    std::string registre(c->BytesPerRegistreAssociat, '\0');
    ASSERT_EQ(LlegeixRegistreAssociat(t, 2, 3, registre.data()), 1);
    // Byte 0 of a DBF record is the deletion mark, so the three bytes of the key begin at 1.
    EXPECT_EQ(registre.substr(1, 3), "7  ");
    tvtest::ResetUser();
    EXPECT_EQ(RegistreOnEsValorRelacional(t, 1, "x"), -1);
    EXPECT_TRUE(AlgunaCaixaConte("Should implement REL4 structures"));

    TancaIAlliberaBDXP(t);

    // Two links to one associated file by the same key share its stream and its index.
    EscriuCadenaINI(nullptr, nullptr, nullptr, W(dir + "/rius.rel").c_str());
    // CODIS.DBF and ID2 are written in another case, and still meet the file of the first link and
    // the field id2. Field 3 then owns the stream and the index, and field 2 refers to them.
    tvtest::WriteFile(dir + "/rius.rel",
                      "[PRINCIPAL]\n\nCODI=Codi\nid2=Altre\n"
                      "[ASSOCIAT]\nNomFitxer=codis.dbf\nAssociatRel=CODI\nPrincipalRel=CODI\n"
                      "[ASSOCIAT]\nNomFitxer=CODIS.DBF\nAssociatRel=CODI\nPrincipalRel=ID2\n");
    t = LlegeixBDXPAmbREL(W(taula).c_str());
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(LlegeixEnllacosREL1(t), 0);
    ASSERT_EQ(t->Camp[2].visible, CAMP_AMB_FITXER_ASSOCIAT);
    EXPECT_EQ(t->Camp[2].CampPropietariAssociat, 3);
    EXPECT_EQ(t->Camp[2].IndexValors, t->Camp[3].IndexValors);
    ASSERT_EQ(LlegeixCellaBDXPText(t, 2, 3, 1, cella), 1); // id2 of record 1 is "b  ": none
    EXPECT_STREQ(cella, "");
    ASSERT_EQ(ObreFitxerBDXP_Avis(t, 2, 0), 0);
    EXPECT_NE(t->Camp[3].FitxerAssociat, nullptr); // the owner's stream
    TancaFitxersBDXP(t);
    EXPECT_EQ(t->Camp[3].FitxerAssociat, nullptr);
    // The earlier pointer went with the table freed above, so it is taken again from the new one.
    c = &t->Camp[3];

    // A copy does not share the link's file or index with its source, yet reads through its links as the
    // source does, without a box; the field that shared the owner's index shares the copy's.
    BDXP *copia = (BDXP *)calloc(1, sizeof(BDXP));
    tvtest::ResetUser();
    ASSERT_EQ(CopiaBDXP(copia, t), 0);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << DarreraCaixa();
    EXPECT_NE(copia->Camp[3].IndexValors, nullptr);
    EXPECT_NE(copia->Camp[3].IndexValors, c->IndexValors);
    EXPECT_EQ(copia->Camp[2].IndexValors, copia->Camp[3].IndexValors);
    EXPECT_NE(copia->Camp[3].SubCamp, c->SubCamp);
    // The copy starts without an open stream, and the reads below still work on it with no
    // explicit opening.
    EXPECT_EQ(copia->Camp[3].FitxerAssociat, nullptr);
    for (uint32_t camp : {2u, 3u})
        for (uint32_t r = 0; r < 3; r++) {
            char de_font[16], de_copia[16];
            ASSERT_EQ(LlegeixCellaBDXPText(t, (int32_t)camp, 3, r, de_font), 1);
            ASSERT_EQ(LlegeixCellaBDXPText(copia, (int32_t)camp, 3, r, de_copia), 1) << DarreraCaixa();
            EXPECT_STREQ(de_copia, de_font) << camp << " " << r;
        }
    ASSERT_EQ(LlegeixCellaBDXPText(copia, 3, 3, 0, cella), 1);
    EXPECT_STREQ(cella, "Primer    ");
    // A field copied alone owns what it copied.
    CAMP_BDXP sol;
    // sol is on the stack, so only its contents are released below. An index shared with t would
    // then be freed a second time with the table.
    ASSERT_EQ(CopiaCampBDXP(&sol, &t->Camp[3]), 0);
    EXPECT_NE(sol.IndexValors, nullptr);
    EXPECT_NE(sol.IndexValors, c->IndexValors);
    AlliberaCampBDXP(&sol);
    TancaIAlliberaBDXP(copia);
    TancaIAlliberaBDXP(t);
}

TEST_F(RelTaula, NumericKeysSortBlanksLastAndLinksRefuseBadKeys)
{
    // Sorted by value the records come as 3.0, 12.5 and blank, that is 0, 2 and 1. The blank is
    // stored as VALOR_DBF_INDEFINIT, which sorts after the numbers here.
    tvtest::WriteFile(dir + "/alts.dbf", FesDBF({{"ALT", 'N', 6}, {"CLASSE", 'C', 4}},
                                                {"   3.0baix", "      buit", "  12.5alt "}));
    tvtest::WriteFile(dir + "/rius.rel", "[PRINCIPAL]\n\nALT=Altitud\n"
                                         "[ASSOCIAT]\nNomFitxer=alts.dbf\nAssociatRel=ALT\nPrincipalRel=ALT\nCLASSE=Classe\n");
    BDXP *t = LlegeixBDXPAmbREL(W(taula).c_str());
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(LlegeixEnllacosREL1(t), 0);
    const CAMP_BDXP *c = &t->Camp[4];
    ASSERT_EQ(c->visible, CAMP_AMB_FITXER_ASSOCIAT);
    const INDEX_VALOR_NUMERIC *e = (const INDEX_VALOR_NUMERIC *)c->IndexValors;
    EXPECT_EQ(e[0].valor, 3.0);
    EXPECT_EQ(e[2].valor, VALOR_DBF_INDEFINIT);
    EXPECT_EQ(e[2].registre, 1u);
    char cella[8];
    ASSERT_EQ(LlegeixCellaBDXPText(t, 4, 1, 0, cella), 1);
    EXPECT_STREQ(cella, "alt ");
    // The associated file has a blank key too, with the class buit, but two blanks do not match.
    ASSERT_EQ(LlegeixCellaBDXPText(t, 4, 1, 2, cella), 1);
    EXPECT_STREQ(cella, ""); // a blank main cell links nothing
    TancaIAlliberaBDXP(t);

    // Each case breaks one part of a link: no key named for the associated file, keys of different
    // width (NOM has 8, CLASSE 4), a key or a file that does not exist, and a described field that
    // is not in the associated file.
    struct Cas {
        const char *rel;
        const char *missatge;
    } casos[] = {
        {"[PRINCIPAL]\n\nALT=A\n[ASSOCIAT]\nNomFitxer=alts.dbf\nPrincipalRel=ALT\n", "\"AssociatRel=\" not found."},
        {"[PRINCIPAL]\n\nNOM=A\n[ASSOCIAT]\nNomFitxer=alts.dbf\nAssociatRel=CLASSE\nPrincipalRel=NOM\n",
         "must be of the same type and size"},
        {"[PRINCIPAL]\n\nALT=A\n[ASSOCIAT]\nNomFitxer=alts.dbf\nAssociatRel=CAP\nPrincipalRel=ALT\n",
         "Field CAP not found in ASSOCIAT"},
        {"[PRINCIPAL]\n\nALT=A\n[ASSOCIAT]\nNomFitxer=no_hi_es.dbf\nAssociatRel=ALT\nPrincipalRel=ALT\n",
         "no_hi_es.dbf"},
        {"[PRINCIPAL]\n\nALT=A\n[ASSOCIAT]\nNomFitxer=alts.dbf\nAssociatRel=ALT\nPrincipalRel=ALT\nXX=y\n",
         "Field XX not found in ASSOCIAT"},
        // A text key: its value index holds a block of texts too, which must go with it (LeakSanitizer).
        {"[PRINCIPAL]\n\nCODI=C\n[ASSOCIAT]\nNomFitxer=codis.dbf\nAssociatRel=CODI\nPrincipalRel=CODI\nXX=y\n",
         "Field XX not found in ASSOCIAT"},
    };
    tvtest::WriteFile(dir + "/codis.dbf", FesDBF({{"CODI", 'C', 3}, {"DESC", 'C', 4}}, {"001u   ", "007dos "}));
    for (const Cas &k : casos) {
        EscriuCadenaINI(nullptr, nullptr, nullptr, W(dir + "/rius.rel").c_str());
        tvtest::WriteFile(dir + "/rius.rel", k.rel);
        tvtest::ResetUser();
        t = LlegeixBDXPAmbREL(W(taula).c_str());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(LlegeixEnllacosREL1(t), 1) << k.rel;
        EXPECT_TRUE(AlgunaCaixaConte(k.missatge)) << k.rel << "\n" << DarreraCaixa();
        // A refused link must leave no field marked as linked, since that mark is what tells of an
        // associated file behind the field.
        for (uint32_t i = 0; i < t->ncamps; i++) EXPECT_NE(t->Camp[i].visible, CAMP_AMB_FITXER_ASSOCIAT);
        TancaIAlliberaBDXP(t);
    }
}

TEST_F(RelTaula, FieldRecordsOfATableOwnTheirTexts)
{
    tvtest::WriteFile(dir + "/rius.rel", "[TAULA_PRINCIPAL]\nIdGrafic=ID\n[TAULA_PRINCIPAL:NOM]\ndescriptor=Nom\n"
                                         "-SEPARA-=Bloc\n");
    // The first pass uses the .rel above, which has no [VERSIO]; the second replaces it with a
    // versioned one. Both must give the five fields, but the texts are checked in the second
    // alone.
    for (int rel4 = 0; rel4 < 2; rel4++) {
        EscriuCadenaINI(nullptr, nullptr, nullptr, W(dir + "/rius.rel").c_str());
        if (rel4)
            tvtest::WriteFile(dir + "/rius.rel", "[VERSIO]\nVers=5\nSubVers=0\n[TAULA_PRINCIPAL]\nIdGrafic=ID\n"
                                                 "NomFitxer=rius.dbf\n[TAULA_PRINCIPAL:NOM]\ndescriptor=Nom\n-SEPARA-=Bloc\n");
        int32_t *n = nullptr;
        CAMP_BDXP *camps = LlegeixCampsDeTaula(W(taula).c_str(), &n, 0);
        ASSERT_NE(n, nullptr);
        ASSERT_EQ(*n, 5) << rel4;
        ASSERT_NE(camps, nullptr);
        EXPECT_STREQ(camps[1].NomCamp, "NOM");
        if (rel4) {
            EXPECT_STREQ(camps[1].DescripcioCamp[0], "Nom");
            ASSERT_NE(camps[1].separador.text[0], nullptr);
        }
        // Each field owns its texts, so they go before the array that holds the fields; the count
        // is a separate allocation.
        for (int i = 0; i < *n; i++) AlliberaCampBDXP(&camps[i]);
        free(camps);
        free(n);
    }
    int32_t *n = nullptr;
    EXPECT_EQ(LlegeixCampsDeTaula(W(dir + "/no_hi_es.dbf").c_str(), &n, 0), nullptr);
    ASSERT_NE(n, nullptr);
    // On failure the count is still allocated, set to -1, and has to be freed by the caller.
    EXPECT_EQ(*n, -1);
    free(n);
}

} // namespace
