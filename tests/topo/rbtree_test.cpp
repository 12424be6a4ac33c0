// The array red-black tree against std::set: random insertions, searches and deletions, with and without
// reuse of slots, through comparisons that use the stop and restart codes; after every step the in-order
// walk both ways, the red-black checks, and the rule that a key keeps its element slot while it stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ajuts_tessim.h"
#include "general/missatge.h"
#include "testenv.h"
#include "topo/rbtree.h"

namespace {

// The element: a key, a mode that the comparisons read, and a tail of bytes derived from the key so that
// a test sees whether the tree kept the element whole. 37 bytes, packed: elements are not aligned.
const uint32_t MIDARBp = 37;
#pragma pack(push, 1)
struct ClauRBp {
    int32_t v;
    int32_t mode; // 0 plain, 2 answers -2, 4 answers -4, 5 answers -5
    uint8_t cua[MIDARBp - 8];
};
#pragma pack(pop)
static_assert(sizeof(ClauRBp) == MIDARBp);

ClauRBp FesClauRBp(int32_t v, int32_t mode = 0)
{
    ClauRBp c{};
    c.v = v;
    c.mode = mode;
    for (size_t i = 0; i < sizeof(c.cua); i++) c.cua[i] = uint8_t(v * 31 + int32_t(i));
    return c;
}

int32_t PlanaRBp(void *, void *k, const void *e)
{
    const ClauRBp *a = static_cast<const ClauRBp *>(k), *b = static_cast<const ClauRBp *>(e);
    if (a->mode == 2) return -2;
    if (a->mode == 4) return -4;
    if (a->mode == 5) return -5;
    return a->v < b->v ? -1 : a->v > b->v ? 1 : 0;
}

// Snapping as the sweep's event comparison does it: a key in the cell (v / 10, rounded) of a stored element
// takes its value and the descent restarts (-3).
int32_t CellaRBp(int32_t v) { return (v >= 0 ? v + 5 : v - 5) / 10; }
int32_t AmbAjustRBp(void *d, void *k, const void *e)
{
    ClauRBp *a = static_cast<ClauRBp *>(k);
    const ClauRBp *b = static_cast<const ClauRBp *>(e);
    if (a->v != b->v && CellaRBp(a->v) == CellaRBp(b->v)) {
        *a = FesClauRBp(b->v);
        return -3;
    }
    return PlanaRBp(d, k, e);
}

struct ArbreRBp {
    ARBRE_RB *t;
    ArbreRBp(uint32_t n, uint32_t inc, uint8_t reus) : t(CreaArbreRB(n, inc, reus, MIDARBp)) {}
    ~ArbreRBp()
    {
        BuidaArbreRB(t, nullptr);
        free(t);
    }
    ArbreRBp(const ArbreRBp &) = delete;
    ArbreRBp &operator=(const ArbreRBp &) = delete;
};

const ClauRBp *ElemRBp(const ARBRE_RB *t, int32_t n) { return static_cast<const ClauRBp *>(ElementNodeArbreRB(t, n)); }

// Everything that must hold between the tree and the model.
void ComprovaRBp(const ARBRE_RB *t, const std::set<int32_t> &model, const std::map<int32_t, int32_t> &slots)
{
    ASSERT_TRUE(VerificaArbreRB(t));
    std::vector<int32_t> endavant, enrere;
    std::set<int32_t> elements;
    for (int32_t n = PrimerNodeArbreRB(t); n >= 0; n = SeguentNodeArbreRB(t, n)) {
        const ClauRBp *c = ElemRBp(t, n);
        const ClauRBp bo = FesClauRBp(c->v);
        ASSERT_EQ(memcmp(c, &bo, MIDARBp), 0) << "element of key " << c->v << " changed";
        endavant.push_back(c->v);
        elements.insert(t->llista[n].element);
        ASSERT_LT(uint32_t(t->llista[n].element), t->n_reservats);
        auto s = slots.find(c->v);
        if (s != slots.end()) {
            ASSERT_EQ(s->second, t->llista[n].element) << "key " << c->v << " moved slot";
        }
    }
    for (int32_t n = DarrerNodeArbreRB(t); n >= 0; n = AnteriorNodeArbreRB(t, n)) enrere.insert(enrere.begin(), ElemRBp(t, n)->v);
    ASSERT_EQ(endavant, std::vector<int32_t>(model.begin(), model.end()));
    ASSERT_EQ(enrere, endavant);
    ASSERT_EQ(elements.size(), model.size()) << "two keys share an element slot";
    if (model.empty()) {
        EXPECT_EQ(PrimerElementArbreRB(t), nullptr);
        EXPECT_EQ(DarrerElementArbreRB(t), nullptr);
    } else {
        EXPECT_EQ(static_cast<const ClauRBp *>(PrimerElementArbreRB(t))->v, *model.begin());
        EXPECT_EQ(static_cast<const ClauRBp *>(DarrerElementArbreRB(t))->v, *model.rbegin());
    }
}

} // namespace

TEST(ArbreRB, AgreesWithStdSetUnderRandomWork)
{
    struct Cas {
        uint32_t n, increment;
        uint8_t reus;
        int32_t rang; // keys drawn from [0, rang)
        int passos;
    } casos[] = {{10, 7, 1, 400, 3000}, {10, 7, 0, 400, 3000}, {0, 1, 1, 60, 1500}, {1000, 16324, 1, 20000, 4000},
                 {3, 5, 1, 15, 800}};
    std::mt19937 gen(60);
    for (const Cas &cas : casos) {
        SCOPED_TRACE("n " + std::to_string(cas.n) + " reuse " + std::to_string(cas.reus));
        ArbreRBp a(cas.n, cas.increment, cas.reus);
        ASSERT_NE(a.t, nullptr);
        std::set<int32_t> model;
        std::map<int32_t, int32_t> slots; // key -> element slot, for as long as the key stays
        size_t maxim = 0;
        std::uniform_int_distribution<int32_t> clau(0, cas.rang - 1);
        for (int pas = 0; pas < cas.passos; pas++) {
            const int op = int(gen() % 10);
            ClauRBp k = FesClauRBp(clau(gen));
            if (op < 5 || !cas.reus) { // the queue without reuse never deletes: mostly insertions there
                uint8_t trobat = 9;
                int32_t estat = 9, reinici = -7;
                const int32_t n = InsereixArbreRB(a.t, &k, PlanaRBp, &trobat, &reinici, &estat);
                ASSERT_GE(n, 0);
                EXPECT_EQ(estat, ESTAT_RB_COMPLET);
                EXPECT_EQ(reinici, -7);
                EXPECT_EQ(trobat, model.count(k.v) ? 1 : 0);
                EXPECT_EQ(ElemRBp(a.t, n)->v, k.v);
                if (!trobat) slots[k.v] = a.t->llista[n].element;
                model.insert(k.v);
            } else if (op < 8) {
                const int32_t n = op == 5 ? -1 : CercaNodeArbreRB(a.t, &k, PlanaRBp);
                const bool hi_era = model.count(k.v) > 0;
                ASSERT_EQ(EsborraNodeArbreRB(a.t, op == 5 ? &k : nullptr, PlanaRBp, 0, n), hi_era);
                model.erase(k.v);
                slots.erase(k.v);
            } else {
                const int32_t n = CercaNodeArbreRB(a.t, &k, PlanaRBp);
                EXPECT_EQ(n >= 0, model.count(k.v) > 0);
                const ClauRBp *e = static_cast<const ClauRBp *>(CercaElementArbreRB(a.t, &k, PlanaRBp));
                EXPECT_EQ(e != nullptr, model.count(k.v) > 0);
                int32_t estat = 9;
                EXPECT_EQ(CercaNodeArbreRBAmbEstat(a.t, &k, PlanaRBp, &estat), n);
                EXPECT_EQ(estat, ESTAT_RB_COMPLET);
            }
            maxim = std::max(maxim, model.size());
            if (cas.reus) {
                ASSERT_LE(a.t->n_usats, std::max<size_t>(maxim, 1) + 0) << "reuse lets the slots grow past the peak";
            } else {
                ASSERT_EQ(a.t->n_usats, model.size());
            }
            if (pas % 37 == 0 || model.size() < 20) {
                ASSERT_NO_FATAL_FAILURE(ComprovaRBp(a.t, model, slots));
            }
        }
        ASSERT_NO_FATAL_FAILURE(ComprovaRBp(a.t, model, slots));
    }
}

// With snapping comparisons (-3), a key takes the value of the stored key of its cell and the status says
// that the descent restarted; the stop codes store nothing and give the slot back.
TEST(ArbreRB, RestartAndStopCodesAgreeWithTheModel)
{
    std::mt19937 gen(61);
    for (uint8_t reus : {uint8_t(0), uint8_t(1)}) {
        ArbreRBp a(4, 3, reus);
        ASSERT_NE(a.t, nullptr);
        std::map<int32_t, int32_t> cel; // cell -> stored key
        std::set<int32_t> model;
        for (int pas = 0; pas < 2500; pas++) {
            const int32_t v = int32_t(gen() % 3000) - 1500;
            const int mode = gen() % 8 == 0 ? int(2 + gen() % 4) : 0; // 2, 3 (plain), 4, 5
            ClauRBp k = FesClauRBp(v, mode == 3 ? 0 : mode);
            uint8_t trobat = 9;
            int32_t estat = 9, reinici = -7;
            const uint32_t usats = a.t->n_usats;
            const int32_t n = InsereixArbreRB(a.t, &k, AmbAjustRBp, &trobat, &reinici, &estat);
            auto c = cel.find(CellaRBp(v));
            const bool buit = model.empty();
            if (k.mode == 2 || k.mode == 4 || k.mode == 5) {
                if (buit) { // an empty tree asks nothing: the key is stored
                    ASSERT_GE(n, 0);
                    EXPECT_EQ(estat, ESTAT_RB_COMPLET);
                    EXPECT_TRUE(EsborraNodeArbreRB(a.t, nullptr, PlanaRBp, 0, n));
                    if (!reus) a.t->n_usats--; // no deletions in a queue without reuse: undo by hand
                    continue;
                }
                EXPECT_EQ(n, -1);
                EXPECT_EQ(estat, k.mode == 2 ? 0 : k.mode == 4 ? 2 : 3);
                EXPECT_EQ(a.t->n_usats, usats) << "a stopped insertion keeps a slot";
                continue;
            }
            ASSERT_GE(n, 0);
            if (c != cel.end()) {
                EXPECT_EQ(trobat, 1);
                EXPECT_EQ(ElemRBp(a.t, n)->v, c->second);
                EXPECT_EQ(k.v, c->second) << "the key was snapped";
                EXPECT_EQ(estat, v == c->second ? ESTAT_RB_COMPLET : ESTAT_RB_REINICIAT);
                if (v != c->second) {
                    EXPECT_EQ(reinici, a.t->llista[n].element);
                }
                EXPECT_EQ(a.t->n_usats, usats);
            } else {
                EXPECT_EQ(trobat, 0);
                EXPECT_EQ(estat, ESTAT_RB_COMPLET);
                cel[CellaRBp(v)] = v;
                model.insert(v);
            }
            if (reus && gen() % 3 == 0 && !model.empty()) {
                const int32_t x = *std::next(model.begin(), long(gen() % model.size()));
                ClauRBp kx = FesClauRBp(x);
                ASSERT_TRUE(EsborraNodeArbreRB(a.t, &kx, PlanaRBp, 0, -1));
                model.erase(x);
                cel.erase(CellaRBp(x));
            }
        }
        ASSERT_NO_FATAL_FAILURE(ComprovaRBp(a.t, model, {}));
    }
}

TEST(ArbreRB, SlotsAreHandedOutInOrderAndReusedMostRecentFirst)
{
    ArbreRBp a(4, 3, 1);
    ASSERT_NE(a.t, nullptr);
    for (int32_t v = 0; v < 4; v++) {
        ClauRBp k = FesClauRBp(v * 10);
        EXPECT_EQ(InsereixArbreRB(a.t, &k, PlanaRBp, nullptr, nullptr, nullptr), v);
    }
    EXPECT_EQ(a.t->n_reservats, 4u);
    ClauRBp k = FesClauRBp(40);
    EXPECT_EQ(InsereixArbreRB(a.t, &k, PlanaRBp, nullptr, nullptr, nullptr), 4);
    EXPECT_EQ(a.t->n_reservats, 7u) << "the fifth key grows both arrays by the step";
    // Free the nodes of 10 and then 30 (leaves or one-child nodes: their own slots leave).
    const int32_t n10 = CercaNodeArbreRB(a.t, &(k = FesClauRBp(10)), PlanaRBp);
    const int32_t s10 = a.t->llista[n10].element;
    ASSERT_TRUE(EsborraNodeArbreRB(a.t, nullptr, PlanaRBp, 0, n10));
    k = FesClauRBp(30);
    ASSERT_TRUE(EsborraNodeArbreRB(a.t, &k, PlanaRBp, 0, -1));
    const int32_t top = a.t->pila_lliures[a.t->cim_pila_lliures];
    k = FesClauRBp(50);
    const int32_t n50 = InsereixArbreRB(a.t, &k, PlanaRBp, nullptr, nullptr, nullptr);
    EXPECT_EQ(n50, top) << "the slot freed last comes out first";
    k = FesClauRBp(60);
    const int32_t n60 = InsereixArbreRB(a.t, &k, PlanaRBp, nullptr, nullptr, nullptr);
    EXPECT_NE(n60, 5) << "a freed slot comes before a fresh one";
    EXPECT_LT(n60, 5);
    k = FesClauRBp(70);
    EXPECT_EQ(InsereixArbreRB(a.t, &k, PlanaRBp, nullptr, nullptr, nullptr), 5);
    (void)s10;
    ASSERT_TRUE(VerificaArbreRB(a.t));
}

TEST(ArbreRB, DeletingANodeWithTwoChildrenKeepsThePredecessorsSlot)
{
    ArbreRBp a(16, 16, 1);
    ASSERT_NE(a.t, nullptr);
    for (int32_t v : {50, 30, 70, 20, 40, 60, 80}) {
        ClauRBp k = FesClauRBp(v);
        ASSERT_GE(InsereixArbreRB(a.t, &k, PlanaRBp, nullptr, nullptr, nullptr), 0);
    }
    ClauRBp k = FesClauRBp(50);
    const int32_t n50 = CercaNodeArbreRB(a.t, &k, PlanaRBp);
    ASSERT_GE(a.t->llista[n50].left, 0);
    ASSERT_GE(a.t->llista[n50].right, 0);
    k = FesClauRBp(40);
    const int32_t n40 = CercaNodeArbreRB(a.t, &k, PlanaRBp);
    const int32_t slot40 = a.t->llista[n40].element;
    ASSERT_TRUE(EsborraNodeArbreRB(a.t, nullptr, PlanaRBp, 0, n50));
    EXPECT_EQ(CercaNodeArbreRB(a.t, &k, PlanaRBp), n50) << "40 now sits in the deleted node";
    EXPECT_EQ(a.t->llista[n50].element, slot40) << "and keeps its element slot";
    EXPECT_TRUE(VerificaArbreRB(a.t));
}

TEST(ArbreRB, EndsAndEmptyTree)
{
    ArbreRBp a(2, 2, 0);
    ASSERT_NE(a.t, nullptr);
    EXPECT_EQ(PrimerElementArbreRB(a.t), nullptr);
    EXPECT_EQ(PrimerNodeArbreRB(a.t), -1);
    EXPECT_EQ(SeguentNodeArbreRB(a.t, -1), -1);
    EXPECT_EQ(AnteriorNodeArbreRB(a.t, -1), -1);
    EXPECT_EQ(node_color(a.t, -1), BLACK);
    EXPECT_TRUE(VerificaArbreRB(a.t));
    ClauRBp k = FesClauRBp(1);
    EXPECT_FALSE(EsborraNodeArbreRB(a.t, nullptr, PlanaRBp, 0, -1));
    EXPECT_FALSE(EsborraNodeArbreRB(a.t, &k, PlanaRBp, 0, -1));
    for (int32_t v : {1, 2, 3}) {
        k = FesClauRBp(v);
        InsereixArbreRB(a.t, &k, PlanaRBp, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(SeguentNodeArbreRB(a.t, DarrerNodeArbreRB(a.t)), -1);
    EXPECT_EQ(AnteriorNodeArbreRB(a.t, PrimerNodeArbreRB(a.t)), -1);
    // An equal key stores nothing.
    const uint32_t usats = a.t->n_usats;
    uint8_t trobat = 0;
    k = FesClauRBp(2);
    const int32_t n = InsereixArbreRB(a.t, &k, PlanaRBp, &trobat, nullptr, nullptr);
    EXPECT_EQ(trobat, 1);
    EXPECT_EQ(a.t->n_usats, usats);
    EXPECT_EQ(ElemRBp(a.t, n)->v, 2);
}

// Answers -3 once (changing nothing) and then 0: the status stays 1.
TEST(ArbreRB, ARestartThenAFindLeavesStatusOne)
{
    ArbreRBp a(4, 4, 1);
    ASSERT_NE(a.t, nullptr);
    ClauRBp k = FesClauRBp(5);
    ASSERT_GE(InsereixArbreRB(a.t, &k, PlanaRBp, nullptr, nullptr, nullptr), 0);
    static int crides;
    crides = 0;
    auto una = [](void *, void *, const void *) -> int32_t { return crides++ == 0 ? -3 : 0; };
    int32_t estat = 9;
    uint8_t trobat = 0;
    EXPECT_GE(InsereixArbreRB(a.t, &k, una, &trobat, nullptr, &estat), 0);
    EXPECT_EQ(estat, ESTAT_RB_REINICIAT);
    crides = 0;
    EXPECT_GE(CercaNodeArbreRBAmbEstat(a.t, &k, una, &estat), 0);
    EXPECT_EQ(estat, ESTAT_RB_REINICIAT);
    // Another negative code descends left in a plain search and right in an insertion.
    auto altre = [](void *, void *, const void *) -> int32_t { return -7; };
    EXPECT_EQ(CercaNodeArbreRB(a.t, &k, altre), -1);
    const int32_t arrel = a.t->root;
    const int32_t n = InsereixArbreRB(a.t, &k, altre, nullptr, nullptr, &estat);
    EXPECT_EQ(a.t->llista[arrel].right, n);
}

// Every comparison of a search, an insertion and a removal gets the tree's own data (the sweep passes its
// state record that way); a new tree has none.
TEST(ArbreRB, ComparisonsGetTheTreesData)
{
    ArbreRBp a(4, 4, 1);
    ASSERT_NE(a.t, nullptr);
    EXPECT_EQ(a.t->dades, nullptr);
    struct Comptador {
        int crides = 0, alienes = 0;
    } comptador;
    a.t->dades = &comptador;
    auto compta = [](void *d, void *k, const void *e) -> int32_t {
        static_cast<Comptador *>(d)->crides++;
        return PlanaRBp(nullptr, k, e);
    };
    for (int32_t v : {5, 1, 9, 3}) {
        ClauRBp k = FesClauRBp(v);
        ASSERT_GE(InsereixArbreRB(a.t, &k, compta, nullptr, nullptr, nullptr), 0);
    }
    ClauRBp k = FesClauRBp(3);
    EXPECT_GE(CercaNodeArbreRB(a.t, &k, compta), 0);
    EXPECT_TRUE(EsborraNodeArbreRB(a.t, &k, compta, 0, -1));
    // Insertions after the first compare at least once each, and the search and the removal too.
    EXPECT_GE(comptador.crides, 5);
}

// A broken tree is reported with the failed check's text; the run goes on.
TEST(ArbreRB, VerificationReportsWithoutStopping)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    ArbreRBp a(8, 8, 1);
    ASSERT_NE(a.t, nullptr);
    for (int32_t v : {1, 2, 3, 4, 5}) {
        ClauRBp k = FesClauRBp(v);
        ASSERT_GE(InsereixArbreRB(a.t, &k, PlanaRBp, nullptr, nullptr, nullptr), 0);
    }
    ASSERT_TRUE(VerificaArbreRB(a.t));
    struct Cas {
        const char *text;
        void (*trenca)(ARBRE_RB *);
    } casos[] = {
        {"node_color(t,root) == BLACK", [](ARBRE_RB *t) { t->llista[t->root].color = RED; }},
        {"node_color(t,n) == RED || node_color(t,n) == BLACK", [](ARBRE_RB *t) { t->llista[t->root].color = 7; }},
        {"black_count == *path_black_count",
         [](ARBRE_RB *t) { t->llista[t->llista[t->root].left].color = RED; }},
        {"node_color(t,t->llista[n].", [](ARBRE_RB *t) {
             int32_t n = t->llista[t->root].right; // BLACK 4 with RED children 3 and 5
             t->llista[t->llista[n].left].color = BLACK;
             t->llista[n].color = RED;
             t->llista[t->llista[n].right].color = RED;
             t->llista[t->llista[n].left].color = RED;
         }},
    };
    for (const Cas &cas : casos) {
        std::vector<NODE_ARBRE_RB> copia(a.t->llista, a.t->llista + a.t->n_reservats);
        cas.trenca(a.t);
        tvtest::ResetUser();
        EXPECT_FALSE(VerificaArbreRB(a.t)) << cas.text;
        ASSERT_EQ(tvtest::User().boxes.size(), 1u) << cas.text;
        EXPECT_NE(tvtest::User().boxes[0].text.find(cas.text), std::string::npos) << tvtest::User().boxes[0].text;
        EXPECT_NE(tvtest::User().boxes[0].text.find("rbtree"), std::string::npos);
        std::copy(copia.begin(), copia.end(), a.t->llista);
    }
}

// Every failed allocation of the constructor and of a growth is reported and leaves the tree usable.
TEST(ArbreRB, FailedAllocationsAreReportedAndLeaveTheTreeWhole)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    for (uint64_t i = 1; i <= 4; i++) {
        tvtest::ResetUser();
        tessimtest::FallaAssignacio f(i);
        ARBRE_RB *t = CreaArbreRB(4, 2, 1, MIDARBp);
        if (i <= 4) {
            EXPECT_EQ(t, nullptr) << i;
            EXPECT_EQ(tvtest::User().boxes.size(), 1u);
        }
        if (t) {
            BuidaArbreRB(t, nullptr);
            free(t);
        }
    }
    for (uint64_t i = 1; i <= 2; i++) { // the node array, then the element array
        ArbreRBp a(2, 2, 1);
        ASSERT_NE(a.t, nullptr);
        ClauRBp k = FesClauRBp(1);
        InsereixArbreRB(a.t, &k, PlanaRBp, nullptr, nullptr, nullptr);
        k = FesClauRBp(2);
        InsereixArbreRB(a.t, &k, PlanaRBp, nullptr, nullptr, nullptr);
        tvtest::ResetUser();
        int32_t estat = 9;
        {
            tessimtest::FallaAssignacio f(i);
            k = FesClauRBp(3);
            EXPECT_EQ(InsereixArbreRB(a.t, &k, PlanaRBp, nullptr, nullptr, &estat), -1) << i;
        }
        EXPECT_EQ(estat, -1);
        EXPECT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_EQ(a.t->n_reservats, 2u);
        EXPECT_TRUE(VerificaArbreRB(a.t));
        k = FesClauRBp(3);
        EXPECT_GE(InsereixArbreRB(a.t, &k, PlanaRBp, nullptr, nullptr, &estat), 0) << "usable afterwards";
        ASSERT_NO_FATAL_FAILURE(ComprovaRBp(a.t, {1, 2, 3}, {}));
    }
}

// A key hung at the place its descent would reach (the free child of its in-order neighbours) leaves the
// tree node for node as the insertion with a descent: both trees are built from the same random keys, past
// their first capacity, and compared slot by slot after every key. A place that is taken, or the root of a
// tree that has one, is refused and changes nothing.
TEST(ArbreRB, HangingAKeyAtItsPlaceBuildsTheTreeOfTheDescents)
{
    std::mt19937 gen(62);
    ArbreRBp a(4, 3, 0), b(4, 3, 0);
    ASSERT_NE(a.t, nullptr);
    ASSERT_NE(b.t, nullptr);
    {
        ClauRBp k = FesClauRBp(5);
        EXPECT_EQ(InsereixArbreRBAlLloc(b.t, &k, 0, 0), -1) << "no node 0 in an empty tree";
        EXPECT_EQ(b.t->n_usats, 0u);
    }
    std::map<int32_t, int32_t> nodes; // key -> node of b
    std::uniform_int_distribution<int32_t> clau(0, 5000);
    for (int pas = 0; pas < 1500; pas++) {
        ClauRBp k = FesClauRBp(clau(gen));
        if (nodes.count(k.v)) continue;
        uint8_t trobat = 0;
        ASSERT_GE(InsereixArbreRB(a.t, &k, PlanaRBp, &trobat, nullptr, nullptr), 0);
        const auto seg = nodes.upper_bound(k.v);
        const int32_t ns = seg == nodes.end() ? -1 : seg->second;
        const int32_t na = seg == nodes.begin() ? -1 : std::prev(seg)->second;
        int32_t pare = -1, costat = 0;
        if (na >= 0 && b.t->llista[na].right < 0) {
            pare = na;
            costat = 1;
        } else if (ns >= 0) {
            pare = ns;
        }
        if (pare >= 0) {
            // The other neighbour's child on this side is taken (or there is none).
            const int32_t altre = costat ? ns : na;
            if (altre >= 0 && (costat ? b.t->llista[altre].left : b.t->llista[altre].right) >= 0) {
                const NODE_ARBRE_RB abans = b.t->llista[altre];
                EXPECT_EQ(InsereixArbreRBAlLloc(b.t, &k, altre, costat ? 0 : 1), -1);
                EXPECT_EQ(memcmp(&b.t->llista[altre], &abans, sizeof abans), 0);
            }
        } else {
            EXPECT_EQ(InsereixArbreRBAlLloc(b.t, &k, -1, 0), nodes.empty() ? 0 : -1);
            if (nodes.empty()) nodes[k.v] = 0;
            continue;
        }
        const int32_t n = InsereixArbreRBAlLloc(b.t, &k, pare, costat);
        ASSERT_GE(n, 0);
        nodes[k.v] = n;
        ASSERT_EQ(a.t->n_usats, b.t->n_usats);
        ASSERT_EQ(a.t->root, b.t->root);
        for (uint32_t i = 0; i < a.t->n_usats; i++) {
            const NODE_ARBRE_RB &x = a.t->llista[i], &y = b.t->llista[i];
            ASSERT_TRUE(x.element == y.element && x.left == y.left && x.right == y.right && x.parent == y.parent &&
                        x.color == y.color && x.anterior == y.anterior && x.seguent == y.seguent)
                << "node " << i << " after " << nodes.size() << " keys";
            ASSERT_EQ(memcmp(ElemRBp(a.t, int32_t(i)), ElemRBp(b.t, int32_t(i)), MIDARBp), 0);
        }
    }
    EXPECT_GT(nodes.size(), 1000u);
    std::map<int32_t, int32_t> slots;
    std::set<int32_t> model;
    for (const auto &[v, n] : nodes) model.insert(v), slots[v] = b.t->llista[n].element;
    ASSERT_NO_FATAL_FAILURE(ComprovaRBp(b.t, model, slots));
}
