/*
 * Checks the functions that edit a lineage in memory: inserting, removing, copying and releasing
 * processes, parameters, tolerances and sources, held as arrays with a count beside them. The
 * insert and remove functions answer 0 when done and 2 when refused, and removal answers 1 when it
 * took the last record left. Removal takes the index by pointer and leaves in it the entry to
 * select next. Helpers build a process with named parameters and read names or tolerances back as
 * vectors, so that each test compares whole lists.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "metadata/qualitat.h"

namespace {

// A process whose parameters carry the given identifiers, each with a long value to release.
PROCES_LLINATGE ProcesAmbParametresEd(const std::vector<std::string> &ids)
{
    PROCES_LLINATGE p{};
    // An empty list leaves the null pointer and zero count of an empty process, with no
    // allocation.
    if (ids.empty()) return p;
    // The array and the long values come from the C allocator, because the process is later edited
    // and released by the lineage functions, which take it as their own.
    p.Parametres = static_cast<PARAMETRE_PROCES *>(calloc(ids.size(), sizeof(PARAMETRE_PROCES)));
    p.nParametres = (uint32_t)ids.size();
    for (size_t i = 0; i < ids.size(); i++) {
        strcpy(p.Parametres[i].identifier, ids[i].c_str());
        p.Parametres[i].ResultValueLlarg = strdup(std::string(60, 'v').c_str());
    }
    return p;
}

std::vector<std::string> IdsParametresEd(const PROCES_LLINATGE &p)
{
    std::vector<std::string> r;
    for (uint32_t i = 0; i < p.nParametres; i++) r.push_back(p.Parametres[i].identifier);
    return r;
}

struct ToleranciaEd {
    std::string nom;
    double valor;
    // Exact comparison of doubles is right here, as the values are stored as given and not
    // computed.
    bool operator==(const ToleranciaEd &o) const { return nom == o.nom && valor == o.valor; }
};

// Reads the last process, so the lineage must have at least one: nProcessos is unsigned and 0 - 1
// would wrap round.
std::vector<ToleranciaEd> ToleranciesEd(const LLINATGE &ll)
{
    std::vector<ToleranciaEd> r;
    const PROCES_LLINATGE &p = ll.Processos[ll.nProcessos - 1];
    for (uint32_t i = 0; i < p.nTolerancies; i++) r.push_back({p.Tolerancies[i].nom, p.Tolerancies[i].valor});
    return r;
}

} // namespace

// After a removal the index stays where it is, since the next record slides into that place; only
// when the last record goes does it step back by one.
TEST(EsborraParametreProces, RemovesAndNamesTheEntryThatTakesItsPlace)
{
    // From A, B, C, removing 2 leaves index 1 (B), and removing 1 leaves index 1, now C. A refused
    // index, such as 3 of 3, leaves the list alone but comes back as 0.
    struct Cas {
        std::vector<std::string> abans;
        uint32_t index;
        int resultat;
        uint32_t index_despres;
        std::vector<std::string> despres;
    } casos[] = {
        {{"A", "B", "C"}, 2, 0, 1, {"A", "B"}},
        {{"A", "B", "C"}, 0, 0, 0, {"B", "C"}},
        {{"A", "B", "C"}, 1, 0, 1, {"A", "C"}},
        {{"A"}, 0, 1, 0, {}},
        {{}, 0, 2, 0, {}},
        {{"A", "B", "C"}, 3, 2, 0, {"A", "B", "C"}},
    };
    for (const Cas &c : casos) {
        PROCES_LLINATGE p = ProcesAmbParametresEd(c.abans);
        uint32_t index = c.index;
        EXPECT_EQ(EsborraParametreProces(&p, &index), c.resultat) << c.abans.size() << " " << c.index;
        EXPECT_EQ(index, c.index_despres);
        EXPECT_EQ(IdsParametresEd(p), c.despres);
        // Once emptied, the process has a null array to go with its zero count, as if it had never
        // held a parameter.
        if (c.resultat == 1) {
            EXPECT_EQ(p.Parametres, nullptr);
        }
        AlliberaProcesLlinatge(&p);
    }
    uint32_t index = 5;
    EXPECT_EQ(EsborraProcesLlinatge(nullptr, &index), 2);
    EXPECT_EQ(EsborraToleranciaProces(nullptr, &index), 2);
}

// An insert at the count appends, at 0 moves every record up; past the count it is refused.
TEST(InsereixParametreProces, InsertsAZeroFilledEntryAndRefusesAPositionPastTheCount)
{
    // 4000000000 fits in 32 unsigned bits but would be negative as a signed int, so a signed
    // comparison with the count would let it through.
    struct Cas {
        std::vector<std::string> abans;
        uint32_t posicio;
        int resultat;
        std::vector<std::string> despres;
    } casos[] = {
        {{"A", "B"}, 0, 0, {"", "A", "B"}},
        {{"A", "B"}, 1, 0, {"A", "", "B"}},
        {{"A", "B"}, 2, 0, {"A", "B", ""}},
        {{"A", "B"}, 3, 2, {"A", "B"}},
        {{"A", "B"}, 4000000000u, 2, {"A", "B"}},
        {{}, 0, 0, {""}},
        {{}, 1, 2, {}},
    };
    for (const Cas &c : casos) {
        PROCES_LLINATGE p = ProcesAmbParametresEd(c.abans);
        EXPECT_EQ(InsereixParametreProces(&p, c.posicio), c.resultat) << c.abans.size() << " " << c.posicio;
        EXPECT_EQ(IdsParametresEd(p), c.despres);
        // The new entry is the one without an identifier. Its long value must be null: a pointer
        // left from the record that was moved up would have two owners and be freed twice.
        for (uint32_t i = 0; c.resultat == 0 && i < p.nParametres; i++)
            if (!p.Parametres[i].identifier[0]) {
                EXPECT_EQ(p.Parametres[i].ResultValueLlarg, nullptr);
            }
        AlliberaProcesLlinatge(&p);
    }
}

TEST(InsereixProcesLlinatge, ProcessesAndSourcesOfANode)
{
    LLINATGE ll{};
    ASSERT_EQ(InsereixProcesLlinatge(&ll, 0), 0);
    // Marks the first process, so the second insert at 0 can be seen to push it to position 1.
    ll.Processos[0].history = strdup("primer");
    ASSERT_EQ(InsereixProcesLlinatge(&ll, 0), 0);
    ASSERT_EQ(ll.nProcessos, 2u);
    EXPECT_EQ(ll.Processos[0].history, nullptr);
    EXPECT_EQ(ll.Processos[0].date.inici.any, 0); // no date
    EXPECT_EQ(ll.Processos[0].date.fi.any, 0);
    EXPECT_STREQ(ll.Processos[1].history, "primer");
    // With two processes, position 2 would append and 3 is past the count.
    EXPECT_EQ(InsereixProcesLlinatge(&ll, 3), 2);
    EXPECT_EQ(InsereixProcesLlinatge(nullptr, 0), 2);

    // A source is a node of its own.
    NODE_LLINATGE arrel{&ll.Processos, &ll.nProcessos, &ll.Fonts, &ll.nFonts};
    // A node holds the addresses of the arrays and counts, not copies, so an insert through arrel
    // shows in ll itself.
    ASSERT_EQ(InsereixFontLlinatge(arrel, 0), 0);
    strcpy(ll.Fonts[0].NomFitxer, "c:\\dades\\font.img");
    NODE_LLINATGE font{&ll.Fonts[0].Processos, &ll.Fonts[0].nProcessos, &ll.Fonts[0].Fonts, &ll.Fonts[0].nFonts};
    // font points into ll.Fonts[0], so it is good only while the array ll.Fonts is not resized;
    // these two inserts change the source's own lists and leave that array alone.
    ASSERT_EQ(InsereixProcesNodeLlinatge(font, 0), 0);
    ASSERT_EQ(InsereixFontLlinatge(font, 0), 0);
    EXPECT_EQ(ll.Fonts[0].nProcessos, 1u);
    EXPECT_EQ(ll.Fonts[0].nFonts, 1u);
    uint32_t index = 0;
    EXPECT_EQ(EsborraProcesNodeLlinatge(font, &index), 1);
    EXPECT_EQ(ll.Fonts[0].Processos, nullptr);
    // Removes the last of two, the one marked \"primer\", so the index steps back to 0 and the
    // process without history remains.
    index = 1;
    EXPECT_EQ(EsborraProcesLlinatge(&ll, &index), 0);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(ll.nProcessos, 1u);
    EXPECT_EQ(ll.Processos[0].history, nullptr);
    index = 0;
    // The source removed still has a source inside it, which has to be released along with it.
    EXPECT_EQ(EsborraFontLlinatge(arrel, &index), 1);
    EXPECT_EQ(ll.nFonts, 0u);
    AlliberaLlinatge(&ll);
}

// Precision is stored even when 0, but the other five only when they differ from zero by more than
// a tiny margin: 6e-15 is kept, 5e-15 and 1e-20 are dropped. Size is what counts, not sign, so
// -0.5 is kept.
TEST(AssignaParametresTopologiaProces, PrecisionFirstThenTheTolerancesThatAreNotZero)
{
    struct Cas {
        double v[6];
        std::vector<ToleranciaEd> esperat;
    } casos[] = {
        {{0.5, 0, 0, 0, 0, 0}, {{"Precision", 0.5}}},
        {{0.5, 1, 2, 3, -0.5, 1e-20},
         {{"Precision", 0.5}, {"Pseudogen", 1}, {"Arc snap", 2}, {"Undershoot", 3}, {"Node snap", -0.5}}},
        {{0, 0, 0, 0, 0, 4}, {{"Precision", 0}, {"Dangle", 4}}},
        {{1, 6e-15, 5e-15, 0, 0, 0}, {{"Precision", 1}, {"Pseudogen", 6e-15}}},
    };
    // Two processes, so that writing to the last can be told from writing to each.
    LLINATGE ll{};
    ASSERT_EQ(InsereixProcesLlinatge(&ll, 0), 0);
    ASSERT_EQ(InsereixProcesLlinatge(&ll, 1), 0);
    for (const Cas &c : casos) {
        // The same lineage serves all the rows, so each call must replace the tolerances of the
        // one before, not add to them.
        ASSERT_EQ(AssignaParametresTopologiaProces(&ll, c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]), 0);
        EXPECT_EQ(ToleranciesEd(ll), c.esperat);
        EXPECT_EQ(ll.Processos[0].nTolerancies, 0u); // only the last process
    }
    ASSERT_EQ(AssignaParametrePrecisioProces(&ll, 0.25), 0);
    EXPECT_EQ(ToleranciesEd(ll), (std::vector<ToleranciaEd>{{"Precision", 0.25}}));
    // The starting value 9 plays no part: the function overwrites it with the position of the
    // entry it appended.
    uint32_t index = 9;
    ASSERT_EQ(AfegeixToleranciaProces(&ll.Processos[1], &index), 0);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(ToleranciesEd(ll), (std::vector<ToleranciaEd>{{"Precision", 0.25}, {"", 0}}));
    index = 0;
    EXPECT_EQ(EsborraToleranciaProces(&ll.Processos[1], &index), 0);
    EXPECT_EQ(ToleranciesEd(ll), (std::vector<ToleranciaEd>{{"", 0}}));
    AlliberaLlinatge(&ll);

    // With no process to write to, both calls still answer 0 and do not create one.
    LLINATGE buit{};
    EXPECT_EQ(AssignaParametresTopologiaProces(&buit, 1, 2, 3, 4, 5, 6), 0);
    EXPECT_EQ(AssignaParametrePrecisioProces(&buit, 1), 0);
    EXPECT_EQ(buit.nProcessos, 0u);
    EXPECT_EQ(buit.Processos, nullptr);
}

TEST(AfegeixProcessosLlinatge, AppendsDeepCopiesInOrder)
{
    LLINATGE origen{}, desti{};
    for (const char *h : {"u", "dos"}) {
        ASSERT_EQ(InsereixProcesLlinatge(&origen, origen.nProcessos), 0);
        origen.Processos[origen.nProcessos - 1].history = strdup(h);
    }
    // The target has a process of its own, which must stay first, with the copies after it.
    ASSERT_EQ(InsereixProcesLlinatge(&desti, 0), 0);
    desti.Processos[0].history = strdup("propi");
    ASSERT_EQ(AfegeixProcessosLlinatge(&origen, &desti), 0);
    ASSERT_EQ(desti.nProcessos, 3u);
    EXPECT_STREQ(desti.Processos[0].history, "propi");
    EXPECT_EQ(ComparaProcesLlinatge(&desti.Processos[1], &origen.Processos[0], 0), 0);
    EXPECT_EQ(ComparaProcesLlinatge(&desti.Processos[2], &origen.Processos[1], 0), 0);
    // Equal contents at different addresses: were the text shared, releasing both lineages would
    // free it twice.
    EXPECT_NE(desti.Processos[1].history, origen.Processos[0].history);
    LLINATGE buit{};
    EXPECT_EQ(AfegeixProcessosLlinatge(&buit, &desti), 0);
    EXPECT_EQ(desti.nProcessos, 3u);
    AlliberaLlinatge(&origen);
    AlliberaLlinatge(&desti);
}

TEST(TreuFontParametreProces, DropsTheSourceOfAParameter)
{
    PROCES_LLINATGE p = ProcesAmbParametresEd({"IN", "OUT"});
    // The type is set by hand beside the source, because removing the source must also put it back
    // to 0.
    p.Parametres[0].TypeValues = 'S';
    p.Parametres[0].font = static_cast<FONT_LLINATGE *>(calloc(1, sizeof(FONT_LLINATGE)));
    // Gives the source a process, so there is nested content to release and not just an empty
    // record.
    ASSERT_EQ(InsereixProcesNodeLlinatge(NODE_LLINATGE{&p.Parametres[0].font->Processos,
                                                       &p.Parametres[0].font->nProcessos,
                                                       &p.Parametres[0].font->Fonts, &p.Parametres[0].font->nFonts},
                                         0),
              0);
    EXPECT_EQ(TreuFontParametreProces(&p, 0), 0);
    EXPECT_EQ(p.Parametres[0].font, nullptr);
    EXPECT_EQ(p.Parametres[0].TypeValues, 0);
    // Here 1 means there is no such parameter, unlike the removals above, where that is 2 and 1
    // means the list is now empty.
    EXPECT_EQ(TreuFontParametreProces(&p, 2), 1);
    PROCES_LLINATGE buit{};
    EXPECT_EQ(TreuFontParametreProces(&buit, 0), 1);
    AlliberaProcesLlinatge(&p);
}
