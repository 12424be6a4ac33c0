// The rows' linked order against a plain array of rows: rows inserted after a row and removed, indices
// held across the operations, the order of two indices, and the rows put back in order (on the way and at
// the end) must all go as they go over a consecutive array (a row is told by its Ordre field, which the
// operations keep).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ajuts_tessim.h"
#include "testenv.h"
#include "topo/tessimf.h"
#include "topo/tessimf_ordre.h"

namespace {

// The rows a, b, ... as one-segment rows whose Ordre field names them.
void CarregaFilesOrdre(CONTEXT_TESSIM &c, uint32_t n)
{
    c.Opcions = TESSIM_ARCS;
    c.Tolerancies.Precisio = 1e-6f;
    ASSERT_EQ(InicialitzaMagatzemEnvBlocs(&c.EnvBlocs, 10), 0);
    for (uint32_t i = 0; i < n; i++) {
        tessimtest::Fila f;
        f.v = {{double(i), 0}, {double(i), 1}};
        tessimtest::AfegeixFila(c, f);
        c.Arc[i].Ordre = i;
    }
}

// The row at a position of the model, as the order names it: kFiFilesTessim past the end.
int64_t FilaALaPosicio(const ORDRE_FILES_TESSIM &o, size_t pos)
{
    int64_t x = SeguentFilaTessim(&o, kAbansFilesTessim);
    for (size_t i = 0; i < pos && x != kFiFilesTessim; i++) x = SeguentFilaTessim(&o, x);
    return x;
}

// What is wrong with the held indices and the order against the model, or "".
std::string ComparaAmbModel(const CONTEXT_TESSIM &c, const ORDRE_FILES_TESSIM &o, const std::vector<uint32_t> &model,
                            const std::vector<size_t> &posicions, const std::vector<int64_t> &retinguts)
{
    if (o.NVives != model.size()) return "live rows " + std::to_string(o.NVives) + ", model " + std::to_string(model.size());
    int64_t x = kAbansFilesTessim;
    for (size_t i = 0; i < model.size(); i++) {
        const int64_t y = SeguentFilaTessim(&o, x);
        if (y == kFiFilesTessim || c.Arc[y].Ordre != model[i]) return "row at position " + std::to_string(i);
        if (AnteriorFilaTessim(&o, y) != x) return "row before position " + std::to_string(i);
        if (x != kAbansFilesTessim && !FilaAbansTessim(&o, x, y)) return "order at position " + std::to_string(i);
        x = y;
    }
    if (SeguentFilaTessim(&o, x) != kFiFilesTessim || AnteriorFilaTessim(&o, kFiFilesTessim) != x) return "end of the list";
    for (size_t k = 0; k < posicions.size(); k++) {
        const size_t p = posicions[k];
        const int64_t v = retinguts[k];
        if (p >= model.size() ? v != kFiFilesTessim : (v == kFiFilesTessim || c.Arc[v].Ordre != model[p]))
            return "held index " + std::to_string(k) + " at position " + std::to_string(p);
    }
    return "";
}

} // namespace

// Random insertions and removals over a few hundred rows, runs of insertions after one row (which use up
// the room between two labels again and again), with four indices held throughout and the rows put back
// in order now and then.
TEST(OrdreFiles, WalksLikeAConsecutiveArray)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    CONTEXT_TESSIM c{};
    CarregaFilesOrdre(c, 300);
    ORDRE_FILES_TESSIM o;
    ASSERT_EQ(IniciaOrdreFilesTessim(&c, &o), 0);
    std::vector<uint32_t> model;
    for (uint32_t i = 0; i < 300; i++) model.push_back(i);
    std::vector<size_t> posicions = {0, 10, 150, 299};
    std::vector<int64_t> retinguts;
    for (size_t p : posicions) retinguts.push_back(FilaALaPosicio(o, p));
    {
        RetenFilesTessim reten(&o, {&retinguts[0], &retinguts[1], &retinguts[2], &retinguts[3]});
        std::mt19937 gen(7);
        uint32_t nom = 300;
        int renumeracions = 0;
        for (int pas = 0; pas < 6000; pas++) {
            const bool tira = pas % 1000 < 400;
            const size_t p = tira ? 5 : gen() % model.size();
            const uint32_t r = uint32_t(FilaALaPosicio(o, p));
            if (tira || gen() % 3 || model.size() < 10) {
                uint32_t nou = 0;
                ASSERT_EQ(InsereixArcDespres(&c, r, &nou), 0);
                c.Arc[nou].Ordre = nom;
                model.insert(model.begin() + std::ptrdiff_t(p) + 1, nom++);
            } else {
                EliminaArc(&c, r);
                model.erase(model.begin() + std::ptrdiff_t(p));
                // An index past the end is moved back inside, as a walk would take it again.
                for (size_t k = 0; k < posicions.size(); k++)
                    if (posicions[k] > model.size()) {
                        posicions[k] = model.size() / 2;
                        retinguts[k] = FilaALaPosicio(o, posicions[k]);
                    }
            }
            if (pas % 97 == 0 || pas == 5999) {
                ASSERT_EQ(ComparaAmbModel(c, o, model, posicions, retinguts), "") << "step " << pas;
            }
            // Rows put back in order now and then: the held indices follow their rows.
            if (pas % 50 == 49) {
                const uint64_t abans = o.Insercions;
                RenumeraSiCalOrdreFilesTessim(&c);
                if (o.Insercions < abans) {
                    renumeracions++;
                    ASSERT_EQ(c.NArcs, model.size());
                    ASSERT_EQ(ComparaAmbModel(c, o, model, posicions, retinguts), "") << "renumbered at step " << pas;
                }
            }
        }
        EXPECT_GE(renumeracions, 2);
        // The order of two positions, far apart and neighbours.
        for (size_t i = 0; i + 1 < model.size(); i += 37) {
            const int64_t x = FilaALaPosicio(o, i), y = FilaALaPosicio(o, model.size() - 1 - i);
            EXPECT_EQ(FilaAbansTessim(&o, x, y), i < model.size() - 1 - i) << i;
            EXPECT_EQ(FilaAbansTessim(&o, y, x), i > model.size() - 1 - i) << i;
        }
        EXPECT_TRUE(FilaAbansTessim(&o, kAbansFilesTessim, retinguts[0]));
        EXPECT_FALSE(FilaAbansTessim(&o, kFiFilesTessim, retinguts[0]));
    }
    EXPECT_TRUE(o.Retinguts.empty());
    AcabaOrdreFilesTessim(&c);
    EXPECT_EQ(c.OrdreFiles, nullptr);
    ASSERT_EQ(c.NArcs, model.size());
    for (uint32_t i = 0; i < c.NArcs; i++) ASSERT_EQ(c.Arc[i].Ordre, model[i]) << i;
    // The first 300 rows kept their vertices; the new ones are empty.
    for (uint32_t i = 0; i < c.NArcs; i++) {
        if (model[i] >= 300) continue;
        ASSERT_EQ(c.Arc[i].NVertexs, 2u);
        EXPECT_EQ(VertexsArc(&c, &c.Arc[i])[0].x, double(model[i]));
    }
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
    AlliberaContextTessim(&c);
}

// Removing every row but one, then inserting after it: the list empties down and grows again from the
// free places, and the rows come back in order.
TEST(OrdreFiles, EmptiedListGrowsAgainFromFreePlaces)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    CONTEXT_TESSIM c{};
    CarregaFilesOrdre(c, 5);
    ORDRE_FILES_TESSIM o;
    ASSERT_EQ(IniciaOrdreFilesTessim(&c, &o), 0);
    int64_t a = 0, fi = kFiFilesTessim;
    RetenFilesTessim reten(&o, {&a, &fi});
    // The index past the end names, after a row is added at the end, the row now at its position.
    uint32_t nou = 0;
    ASSERT_EQ(InsereixArcDespres(&c, 4, &nou), 0);
    EXPECT_EQ(nou, 5u);
    EXPECT_EQ(fi, 5);
    c.Arc[nou].Ordre = 8;
    EliminaArc(&c, nou);
    EXPECT_EQ(fi, kFiFilesTessim);
    for (int i = 0; i < 4; i++) EliminaArc(&c, uint32_t(a));
    // a followed its position: row 4, the only one left.
    ASSERT_EQ(a, 4);
    EXPECT_EQ(o.NVives, 1u);
    EXPECT_EQ(SeguentFilaTessim(&o, kAbansFilesTessim), 4);
    EXPECT_EQ(AnteriorFilaTessim(&o, kFiFilesTessim), 4);
    ASSERT_EQ(InsereixArcDespres(&c, 4, &nou), 0);
    EXPECT_LT(nou, 6u); // a free place, not a new one
    EXPECT_NE(nou, 4u);
    c.Arc[nou].Ordre = 9;
    EXPECT_EQ(a, 4);
    EXPECT_EQ(c.NArcs, 6u);
    AcabaOrdreFilesTessim(&c);
    ASSERT_EQ(c.NArcs, 2u);
    EXPECT_EQ(c.Arc[0].Ordre, 4u);
    EXPECT_EQ(c.Arc[1].Ordre, 9u);
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
    AlliberaContextTessim(&c);
}
