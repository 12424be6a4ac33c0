// Field helpers on texts of the record: comments of the technical aspects written to and read from a REL
// (one key per line, breaks of every kind, long lines cut, old keys of every language removed), texts
// appended to a language slot, the presence of identification values and the largest lineage tolerance.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "general/ini.h"
#include "metadata/Fmetadata.h"
#include "testenv.h"

namespace {

struct RecordComentaris {
    METADADES_CAPA *md = CreaMetadades();
    ~RecordComentaris() { AlliberaMetadades(md); }
    void Idiomes(const char *c0, const char *c1)
    {
        IDIOMES_METADADES &i = md->metadades.idiomes;
        strcpy(i.idioma[0].codi, c0);
        strcpy(i.idioma[1].codi, c1);
        strcpy(i.idioma[2].codi, "");
        strcpy(i.idioma[3].codi, "");
    }
    void Text(int slot, const char *t)
    {
        TEXT_4_LLENGUES &c = md->VisioGeneral.AspectesTecnics.comentari;
        free(c.text[slot]);
        c.text[slot] = t ? strdup(t) : nullptr;
    }
};

std::string ClauRELComentaris(const std::string &rel, const char *clau)
{
    if (!HiHaClauINI(SECCIO_ASPECTES_TECNICS, clau, rel.c_str())) return "<absent>";
    char b[2048];
    LlegeixCadenaINI(SECCIO_ASPECTES_TECNICS, clau, "", b, sizeof b, rel.c_str());
    return b;
}

} // namespace

TEST(FMetadataComentaris, LinesOfASlotBecomeNumberedKeys)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    std::string dir = tvtest::NewFolder("comentaris");
    const std::string llarga(2000, 'x');
    struct Cas {
        const char *nom;
        const char *text;
        int resultat;
        std::vector<std::string> claus;
    } casos[] = {
        {"null slot", nullptr, 0, {}},
        {"a lone break", "\r\n", 0, {}},
        {"one line", "one", 2, {"one"}},
        {"closing break", "one\r\ntwo\r\n", 3, {"one", "two"}},
        {"every kind of break", "a\nb\rc\r\nd", 5, {"a", "b", "c", "d"}},
        {"empty line between", "a\r\n\r\nb", 4, {"a", "", "b"}},
        {"long line", llarga.c_str(), 2, {std::string(1020, 'x') + "..."}},
    };
    int n = 0;
    for (const Cas &c : casos) {
        std::string rel = tvtest::W(dir + "/c" + std::to_string(n++) + "T.rel");
        TEXT_4_LLENGUES t{};
        t.text[1] = c.text ? strdup(c.text) : nullptr;
        EXPECT_EQ(EscriuComentarisREL(&t, SECCIO_ASPECTES_TECNICS, rel.c_str(), "_eng", 1), c.resultat) << c.nom;
        for (size_t k = 0; k < c.claus.size(); k++)
            EXPECT_EQ(ClauRELComentaris(rel, ("comment_eng" + std::to_string(k + 1)).c_str()), c.claus[k]) << c.nom;
        EXPECT_EQ(ClauRELComentaris(rel, ("comment_eng" + std::to_string(c.claus.size() + 1)).c_str()), "<absent>")
            << c.nom;
        AlliberaText4Llengues(&t);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST(FMetadataComentaris, TechnicalCommentsReplaceTheOldKeysAndReadBack)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string dir = tvtest::NewFolder("comentaris_tecnics");
    std::string rel = tvtest::W(dir + "/capaT.rel");
    tvtest::WriteFile(dir + "/capaT.rel", "[OVERVIEW:ASPECTES_TECNICS]\ncomment1=old\ncomment2=old\ncomment_spa1=old\n"
                                          "comment_alt1=old\ncomment_alt2=old\ncomment_eng3=old\nArcSource=a.arc\n");
    RecordComentaris r;
    r.Idiomes("cat", "eng");
    r.Text(0, "first\r\n");
    r.Text(1, "one\r\ntwo");
    EXPECT_EQ(EscriuComentarisTecnics(r.md, rel.c_str(), 0), 0);
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    std::string fitxer = tvtest::ReadFile(dir + "/capaT.rel");
    for (const char *hi : {"comment1=first", "comment_eng1=one", "comment_eng2=two", "ArcSource=a.arc"})
        EXPECT_NE(fitxer.find(hi), std::string::npos) << hi << "\n" << fitxer;
    for (const char *no : {"comment2", "comment_spa1", "comment_alt", "comment_eng3", "old"})
        EXPECT_EQ(fitxer.find(no), std::string::npos) << no << "\n" << fitxer;

    RecordComentaris llegit;
    llegit.Idiomes("cat", "eng");
    llegit.Text(0, "stale");
    EXPECT_EQ(LlegeixComentarisTecnics(llegit.md, rel.c_str(), 0), 0);
    const TEXT_4_LLENGUES &c = llegit.md->VisioGeneral.AspectesTecnics.comentari;
    EXPECT_STREQ(c.text[0], "first\r\n");
    EXPECT_STREQ(c.text[1], "one\r\ntwo\r\n");
    EXPECT_EQ(c.text[2], nullptr);
    // The Catalan slot under its own suffix: nothing written there.
    TEXT_4_LLENGUES t{};
    t.text[0] = strdup("x");
    EXPECT_EQ(LlegeixComentarisREL(&t, SECCIO_ASPECTES_TECNICS, rel.c_str(), "\r\n", "_cat", 0), 0);
    EXPECT_EQ(t.text[0], nullptr);
    EXPECT_EQ(LlegeixComentarisREL(&t, SECCIO_ASPECTES_TECNICS, rel.c_str(), " / ", "_eng", 2), 2);
    EXPECT_STREQ(t.text[2], "one / two / ");
    AlliberaText4Llengues(&t);
}

TEST(FMetadataComentaris, AppendingToASlot)
{
    TEXT_4_LLENGUES t{};
    EXPECT_EQ(ConcatenaText4Llengues(&t, "abc\r\n\n", "; ", 3), 0);
    EXPECT_EQ(ConcatenaText4Llengues(&t, nullptr, "; ", 3), 0);
    EXPECT_EQ(ConcatenaText4Llengues(&t, "def", nullptr, 3), 0);
    EXPECT_STREQ(t.text[3], "abc; def");
    EXPECT_EQ(t.text[0], nullptr);
    AlliberaText4Llengues(&t);
}

TEST(FMetadataComentaris, IdentificationPresence)
{
    struct Cas {
        const char *nom;
        void (*omple)(IDENTIFICACIO_MD *);
        int slot, esperat;
    } casos[] = {
        {"empty", [](IDENTIFICACIO_MD *) {}, 4, 0},
        {"blank code", [](IDENTIFICACIO_MD *i) { strcpy(i->code, "  \t"); }, 0, 0},
        {"code", [](IDENTIFICACIO_MD *i) { strcpy(i->codeSpace, "ES"); }, 0, 1},
        {"title in its slot", [](IDENTIFICACIO_MD *i) { strcpy(i->DatasetTitle[2], "Rius"); }, 2, 1},
        {"title in another slot", [](IDENTIFICACIO_MD *i) { strcpy(i->DatasetTitle[2], "Rius"); }, 1, 0},
        {"title, every slot", [](IDENTIFICACIO_MD *i) { strcpy(i->DatasetTitle[3], "Rius"); }, 4, 1},
        {"topic", [](IDENTIFICACIO_MD *i) { i->topicCategory.bits = 1u << 18; }, 0, 1},
        {"topic states only", [](IDENTIFICACIO_MD *i) { i->topicCategory.EstatTema = 1; }, 0, 0},
        {"alternate title",
         [](IDENTIFICACIO_MD *i) {
             i->nAlternateTitle = 1;
             i->AlternateTitle = (TITOL_ALTERNATIU *)calloc(1, sizeof(TITOL_ALTERNATIU));
             strcpy(i->AlternateTitle[0].text, "Alt");
         },
         0, 1},
        {"language",
         [](IDENTIFICACIO_MD *i) {
             i->nLanguage = 1;
             i->language = (IDIOMA_DADES *)calloc(1, sizeof(IDIOMA_DADES));
             strcpy(i->language[0].codi, "cat");
         },
         0, 1},
        {"empty aggregation",
         [](IDENTIFICACIO_MD *i) {
             i->nAggregationInfo = 1;
             i->AggregationInfo = (AGGREGATION_INFO *)calloc(1, sizeof(AGGREGATION_INFO));
         },
         0, 0},
        {"aggregation initiative",
         [](IDENTIFICACIO_MD *i) {
             i->nAggregationInfo = 1;
             i->AggregationInfo = (AGGREGATION_INFO *)calloc(1, sizeof(AGGREGATION_INFO));
             i->AggregationInfo[0].initiativeType = 2;
         },
         0, 1},
    };
    EXPECT_EQ(HiHaIdentificacio(nullptr, 0), 0);
    for (const Cas &c : casos) {
        RecordComentaris r;
        c.omple(&r.md->identificacio);
        EXPECT_EQ(HiHaIdentificacio(&r.md->identificacio, c.slot), c.esperat) << c.nom;
    }
}

TEST(FMetadataComentaris, LargestLineageTolerance)
{
    RecordComentaris r;
    EXPECT_STREQ(DonaTextToleranciaMaxima(r.md), "unknown");
    LLINATGE &ll = r.md->llinatge;
    ll.nProcessos = 2;
    ll.Processos = (PROCES_LLINATGE *)calloc(2, sizeof(PROCES_LLINATGE));
    ll.Processos[0].nTolerancies = 2;
    ll.Processos[0].Tolerancies = (TOLERANCIA_PROCES *)calloc(2, sizeof(TOLERANCIA_PROCES));
    ll.Processos[0].Tolerancies[0] = {"Precision", 0.5};
    ll.Processos[0].Tolerancies[1] = {"Pseudogen", -1};
    ll.Processos[1].nTolerancies = 1;
    ll.Processos[1].Tolerancies = (TOLERANCIA_PROCES *)calloc(1, sizeof(TOLERANCIA_PROCES));
    ll.Processos[1].Tolerancies[0] = {"Arc snap", 2.25};
    EXPECT_STREQ(DonaTextToleranciaMaxima(r.md), "2.25");
    ll.Processos[1].Tolerancies[0].valor = 1.5e-7;
    EXPECT_STREQ(DonaTextToleranciaMaxima(r.md), "0.5");
}
