// The arc list: its pools, its rows and their operations, checked after every operation by an invariant
// checker (dense pools, block counts and block envelopes by brute force) and against a plain model of the
// rows, on random operation sequences; every allocation an operation makes is failed once in turn, and the
// list must then be whole and as it was. Also the tolerance check and the arcs of selected polygons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ajuts_tessim.h"
#include "testenv.h"
#include "topo/tessimf.h"
#include "vector/LibTop.h"

using tessimtest::Fila;

namespace {

ENTRADA_TESSIM EntradesProva[3];

PUNT_2D PuntAleatori(std::mt19937_64 &g)
{
    std::uniform_real_distribution<double> d(0, 1000);
    return {d(g), d(g)};
}

Fila FilaAleatoria(std::mt19937_64 &g, uint32_t n, int32_t nz)
{
    Fila f;
    for (uint32_t i = 0; i < n; i++) f.v.push_back(PuntAleatori(g));
    f.nz = nz;
    std::uniform_int_distribution<int> dz(0, 20);
    for (uint32_t i = 0; i < n * uint32_t(std::max(nz, 0)); i++) f.z.push_back(dz(g));
    std::uniform_int_distribution<int> dl(0, 2);
    const int nl = dl(g);
    for (int i = 0; i < nl; i++) f.enllacos.push_back({int32_t(100 * dl(g)), &EntradesProva[dl(g)]});
    return f;
}

// Heights of a vertex that are not the no-Z value, merged as sets.
std::vector<double> Alcades(const Fila &f, size_t k)
{
    std::vector<double> r;
    for (int32_t j = 0; j < f.nz; j++) {
        const double z = f.z[k * f.nz + j];
        if (z != -1e300 && std::find(r.begin(), r.end(), z) == r.end()) r.push_back(z);
    }
    return r;
}

// Appends vertices [k, k + m) of b to a, Z padded to the wider width with -1e300.
void ModelAfegeix(Fila &a, const Fila &b, size_t k, size_t m)
{
    const int32_t w = std::max(a.v.empty() ? 0 : a.nz, b.nz);
    std::vector<double> z;
    for (size_t i = 0; i < a.v.size(); i++)
        for (int32_t j = 0; j < w; j++) z.push_back(j < a.nz ? a.z[i * a.nz + j] : -1e300);
    for (size_t i = k; i < k + m; i++)
        for (int32_t j = 0; j < w; j++) z.push_back(j < b.nz ? b.z[i * b.nz + j] : -1e300);
    a.v.insert(a.v.end(), b.v.begin() + long(k), b.v.begin() + long(k + m));
    a.nz = w;
    a.z = z;
}

void ModelTrenca(Fila &a, size_t m)
{
    a.v.resize(m);
    a.z.resize(m * size_t(std::max(a.nz, 0)));
}

struct Operacio {
    std::string nom;
    std::function<int(CONTEXT_TESSIM &)> fes;      // the library's operation; its result
    std::function<void(std::vector<Fila> &)> model; // the same on the model
    std::function<bool(int)> exit;                  // whether a result means that it was done
};

// A random operation that the current rows admit. Points are random doubles, so no two vertices coincide
// and no snapping or collapse takes place.
Operacio OperacioAleatoria(std::mt19937_64 &g, const std::vector<Fila> &files)
{
    std::uniform_int_distribution<int> quina(0, 9);
    const uint32_t n = uint32_t(files.size());
    auto Fila_ = [&](uint32_t min_v) -> int64_t {
        std::vector<uint32_t> c;
        for (uint32_t i = 0; i < n; i++)
            if (files[i].v.size() >= min_v) c.push_back(i);
        if (c.empty()) return -1;
        return c[std::uniform_int_distribution<size_t>(0, c.size() - 1)(g)];
    };
    auto Idx = [&](uint32_t a, uint32_t b) { return std::uniform_int_distribution<uint32_t>(a, b)(g); };
    auto Exit0 = [](int r) { return r == 0; };
    for (;;) {
        switch (quina(g)) {
        case 0: { // a new row from outside, as the reading phase makes them
            const uint32_t nv = Idx(2, 3) == 2 ? Idx(2, 30) : Idx(400, 430);
            const Fila f = FilaAleatoria(g, nv, int32_t(Idx(0, 2)));
            return {"new row", [f](CONTEXT_TESSIM &c) {
                        tessimtest::AfegeixFila(c, f);
                        return 0;
                    },
                    [f](std::vector<Fila> &m) { m.push_back(f); }, Exit0};
        }
        case 1: { // split at a point of a segment
            const int64_t r = Fila_(2);
            if (r < 0) continue;
            const uint32_t k = Idx(0, uint32_t(files[r].v.size()) - 2);
            const double t = std::uniform_real_distribution<double>(0.2, 0.8)(g);
            const PUNT_2D a = files[r].v[k], b = files[r].v[k + 1];
            const PUNT_2D p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
            return {"split at a point",
                    [=](CONTEXT_TESSIM &c) { return DivideixArc(&c, uint32_t(r), k, &p); },
                    [=](std::vector<Fila> &m) {
                        Fila &fr = m[r];
                        Fila nou;
                        nou.v = {p};
                        nou.nz = fr.nz;
                        for (int32_t j = 0; j < fr.nz; j++) {
                            const double z1 = fr.z[k * fr.nz + j], z2 = fr.z[(k + 1) * fr.nz + j];
                            nou.z.push_back(z1 == -1e300 || z2 == -1e300 ? -1e300 : z1 + (z2 - z1) * (p.x - a.x) / (b.x - a.x));
                        }
                        nou.enllacos = fr.enllacos;
                        ModelAfegeix(nou, fr, k + 1, fr.v.size() - k - 1);
                        ModelTrenca(fr, k + 1);
                        ModelAfegeix(fr, nou, 0, 1);
                        m.insert(m.begin() + r + 1, nou);
                    },
                    [](int res) { return res == 1; }};
        }
        case 2: { // split at a vertex
            const int64_t r = Fila_(3);
            if (r < 0) continue;
            const uint32_t k = Idx(1, uint32_t(files[r].v.size()) - 2);
            return {"split at a vertex", [=](CONTEXT_TESSIM &c) { return DivideixArc(&c, uint32_t(r), k, nullptr); },
                    [=](std::vector<Fila> &m) {
                        Fila &fr = m[r];
                        Fila nou;
                        nou.enllacos = fr.enllacos;
                        ModelAfegeix(nou, fr, k, fr.v.size() - k);
                        ModelTrenca(fr, k + 1);
                        m.insert(m.begin() + r + 1, nou);
                    },
                    [](int res) { return res == 1; }};
        }
        case 3: { // shorten
            const int64_t r = Fila_(3);
            if (r < 0) continue;
            const uint32_t k = Idx(2, uint32_t(files[r].v.size()) - 1);
            return {"shorten", [=](CONTEXT_TESSIM &c) { return TrencaArc(&c, uint32_t(r), k); },
                    [=](std::vector<Fila> &m) { ModelTrenca(m[r], k); }, Exit0};
        }
        case 4: { // remove a vertex
            const int64_t r = Fila_(3);
            if (r < 0) continue;
            const uint32_t k = Idx(0, uint32_t(files[r].v.size()) - 1);
            return {"remove a vertex", [=](CONTEXT_TESSIM &c) { return EliminaVertexArc(&c, uint32_t(r), k); },
                    [=](std::vector<Fila> &m) {
                        Fila &f = m[r];
                        f.v.erase(f.v.begin() + k);
                        if (f.nz > 0) f.z.erase(f.z.begin() + long(k) * f.nz, f.z.begin() + long(k + 1) * f.nz);
                    },
                    Exit0};
        }
        case 5: { // remove a row
            const int64_t r = Fila_(0);
            if (r < 0) continue;
            return {"remove a row",
                    [=](CONTEXT_TESSIM &c) {
                        EliminaArc(&c, uint32_t(r));
                        return 0;
                    },
                    [=](std::vector<Fila> &m) { m.erase(m.begin() + r); }, Exit0};
        }
        case 6: { // append the tail of another row
            const int64_t a = Fila_(2), b = Fila_(2);
            if (a < 0 || b < 0 || a == b) continue;
            const uint32_t k = Idx(0, uint32_t(files[b].v.size()) - 1);
            return {"append a tail", [=](CONTEXT_TESSIM &c) { return AfegeixVertexsArc(&c, uint32_t(a), uint32_t(b), k); },
                    [=](std::vector<Fila> &m) { ModelAfegeix(m[a], m[b], k, m[b].v.size() - k); }, Exit0};
        }
        case 7: { // merge links
            const int64_t a = Fila_(0), b = Fila_(0);
            if (a < 0 || b < 0 || a == b) continue;
            return {"merge links", [=](CONTEXT_TESSIM &c) { return FusionaEnllacosArcs(&c, uint32_t(a), uint32_t(b)); },
                    [=](std::vector<Fila> &m) {
                        const size_t n0 = m[a].enllacos.size();
                        for (const ENLLAC_ATRIBUT &l : m[b].enllacos) {
                            bool hi_es = false;
                            for (size_t j = 0; j < n0; j++)
                                hi_es = hi_es || (m[a].enllacos[j].Registre == l.Registre && m[a].enllacos[j].Entrada == l.Entrada);
                            if (!hi_es) m[a].enllacos.push_back(l);
                        }
                    },
                    Exit0};
        }
        case 8: { // merge heights of two rows of the same length (a pair is made when none exists)
            int64_t a = -1, b = -1;
            for (uint32_t i = 0; i < n && a < 0; i++)
                for (uint32_t j = 0; j < n; j++)
                    if (i != j && files[i].v.size() == files[j].v.size() && files[i].v.size() >= 2 && files[j].nz > 0) {
                        a = i;
                        b = j;
                        break;
                    }
            if (a < 0) continue;
            const bool inv = Idx(0, 1);
            return {"merge heights",
                    [=](CONTEXT_TESSIM &c) { return FusionaValorsZArcs(&c, uint32_t(a), uint32_t(b), inv); },
                    [=](std::vector<Fila> &m) {
                        Fila &fa = m[a];
                        const Fila &fb = m[b];
                        const size_t nv = fa.v.size();
                        std::vector<std::vector<double>> sets(nv);
                        bool aporta = false;
                        size_t w = 0;
                        for (size_t s = 0; s < nv; s++) {
                            sets[s] = Alcades(fa, s);
                            const size_t abans = sets[s].size();
                            for (double z : Alcades(fb, inv ? nv - 1 - s : s))
                                if (std::find(sets[s].begin(), sets[s].end(), z) == sets[s].end()) sets[s].push_back(z);
                            aporta = aporta || sets[s].size() > abans;
                            w = std::max(w, sets[s].size());
                        }
                        if (!aporta) return;
                        fa.nz = int32_t(w);
                        fa.z.clear();
                        for (size_t s = 0; s < nv; s++)
                            for (size_t j = 0; j < w; j++) fa.z.push_back(j < sets[s].size() ? sets[s][j] : -1e300);
                    },
                    Exit0};
        }
        case 9: { // move a vertex to a new place
            const int64_t r = Fila_(2);
            if (r < 0) continue;
            uint32_t k = Idx(0, uint32_t(files[r].v.size()) - 1);
            const PUNT_2D p = PuntAleatori(g);
            return {"move a vertex",
                    [=](CONTEXT_TESSIM &c) {
                        uint32_t kk = k;
                        return ReemplacaVertexArc(&c, uint32_t(r), &kk, &p);
                    },
                    [=](std::vector<Fila> &m) { m[r].v[k] = p; }, Exit0};
        }
        }
    }
}

void PreparaContext(CONTEXT_TESSIM &c)
{
    c = CONTEXT_TESSIM{};
    c.Opcions = TESSIM_ARCS;
    c.Tolerancies.Precisio = 1e-5f;
    ASSERT_EQ(InicialitzaMagatzemEnvBlocs(&c.EnvBlocs, 10), 0);
    ASSERT_EQ(InicialitzaLlistaPuntsOrdenada(&c.Punts), 0);
}

} // namespace

TEST(ArcsTessim, RandomSequencesKeepTheInvariantsAndMatchTheModel)
{
    for (uint64_t llavor = 1; llavor <= 6; llavor++) {
        std::mt19937_64 g(llavor);
        CONTEXT_TESSIM c;
        PreparaContext(c);
        std::vector<Fila> model;
        for (int pas = 0; pas < 300; pas++) {
            const Operacio op = OperacioAleatoria(g, model);
            const int r = op.fes(c);
            ASSERT_TRUE(op.exit(r)) << op.nom << " gave " << r << " (seed " << llavor << ", step " << pas << ")";
            op.model(model);
            ASSERT_EQ(tessimtest::ComprovaInvariants(c), "") << op.nom << " (seed " << llavor << ", step " << pas << ")";
            ASSERT_EQ(tessimtest::DiferenciaFiles(tessimtest::LlegeixFiles(c), model), "")
                << op.nom << " (seed " << llavor << ", step " << pas << ")";
        }
        AlliberaContextTessim(&c);
    }
}

TEST(ArcsTessim, EachFailedAllocationLeavesTheListWholeAndUnchanged)
{
    std::mt19937_64 g(58);
    CONTEXT_TESSIM c;
    PreparaContext(c);
    std::vector<Fila> model;
    uint64_t fallades = 0;
    for (int pas = 0; pas < 120; pas++) {
        const Operacio op = OperacioAleatoria(g, model);
        std::vector<Fila> despres = model;
        op.model(despres);
        if (op.nom == "new row") { // the test's own set-up, not an operation of the list
            ASSERT_TRUE(op.exit(op.fes(c)));
            model = despres;
            continue;
        }
        // On a copy whose pools are full, fail the first, second, ... allocation until the operation needs
        // no more than were allowed.
        for (uint64_t n = 1;; n++) {
            tvtest::ResetUser();
            CONTEXT_TESSIM copia = tessimtest::CopiaAjustada(c);
            int r;
            uint64_t fetes;
            {
                tessimtest::FallaAssignacio falla(n);
                r = op.fes(copia);
                fetes = falla.Fetes();
            }
            const std::string on = op.nom + " failing allocation " + std::to_string(n) + " (step " + std::to_string(pas) + ")";
            ASSERT_EQ(tessimtest::ComprovaInvariants(copia), "") << on;
            if (fetes < n) { // nothing failed: done
                ASSERT_TRUE(op.exit(r)) << on << " gave " << r;
                ASSERT_EQ(tessimtest::DiferenciaFiles(tessimtest::LlegeixFiles(copia), despres), "") << on;
                AlliberaContextTessim(&copia);
                break;
            }
            fallades++;
            ASSERT_FALSE(op.exit(r)) << on << ": a failure reported as success";
            ASSERT_FALSE(tvtest::User().boxes.empty()) << on << ": no message";
            ASSERT_EQ(tessimtest::DiferenciaFiles(tessimtest::LlegeixFiles(copia), model), "") << on;
            AlliberaContextTessim(&copia);
        }
        ASSERT_TRUE(op.exit(op.fes(c))) << op.nom;
        model = despres;
    }
    EXPECT_GT(fallades, 0u) << "no operation allocated anything";
    AlliberaContextTessim(&c);
}

TEST(ArcsTessim, BlockCountsAndEnvelopes)
{
    // Vertices -> level-1, level-2, level-3 block counts, literal from the block sizes 20, 400, 8000.
    const uint32_t casos[][4] = {{1, 0, 0, 0},    {2, 1, 1, 1},    {21, 1, 1, 1},       {22, 2, 1, 1},
                                 {401, 20, 1, 1}, {402, 21, 2, 1}, {8001, 400, 20, 1}, {8002, 401, 21, 2}};
    std::mt19937_64 g(7);
    CONTEXT_TESSIM c;
    PreparaContext(c);
    for (const auto &cas : casos) {
        tessimtest::AfegeixFila(c, FilaAleatoria(g, cas[0], 0));
        const ARC_TESSIM &a = c.Arc[c.NArcs - 1];
        EXPECT_EQ(a.EnvBlocs.NMaxEnv20, cas[1]) << cas[0];
        EXPECT_EQ(a.EnvBlocs.NMaxEnv400, cas[2]) << cas[0];
        EXPECT_EQ(a.EnvBlocs.NMaxEnv8000, cas[3]) << cas[0];
        if (cas[1] == 1) {
            EXPECT_EQ(EnvBlocArc(&c, &a, 0, 0), &a.EnvBlocs.EnvTotal);
        }
        ASSERT_EQ(tessimtest::ComprovaInvariants(c), "") << cas[0];
    }
    // Removing row 0 of the rest moves rows with block envelopes and with their own envelope only.
    EliminaArc(&c, 0);
    EliminaArc(&c, 3);
    ASSERT_EQ(tessimtest::ComprovaInvariants(c), "");
    while (c.NArcs) EliminaArc(&c, 0);
    for (int k = 0; k < 3; k++) EXPECT_EQ(c.EnvBlocs.NUsats[k], 0u);
    EXPECT_EQ(c.NVertexs, 0u);
    EXPECT_EQ(ComprovaMagatzemEnvBlocs(&c.EnvBlocs, c.Arc, c.NArcs), 0);
    AlliberaContextTessim(&c);
}

TEST(ArcsTessim, PoolGrowthSteps)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    CONTEXT_TESSIM c{};
    // Vertex pool of 60,000 with 50,000 used: 70,000 more grow it by 70,000; 5 more do not grow it.
    struct Cas {
        uint32_t usats, demanats, capacitat_esperada;
    } casos[] = {{50000, 70000, 130000}, {60000, 5, 120000}, {50000, 5, 60000}};
    for (const Cas &cas : casos) {
        c.Vertex = static_cast<PUNT_2D *>(calloc(60000, sizeof(PUNT_2D)));
        c.NVertexsReservats = 60000;
        c.NVertexs = cas.usats;
        PUNT_2D *p = ReservaVertexs(&c, cas.demanats, nullptr);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(c.NVertexsReservats, cas.capacitat_esperada) << cas.usats << " + " << cas.demanats;
        EXPECT_EQ(c.NVertexs, cas.usats) << "no commit without a source";
        EXPECT_EQ(ReservaVertexs(&c, 1, nullptr), p) << "the next reservation returns the same place";
        free(c.Vertex);
        c.Vertex = nullptr;
    }
    // The Z pool starts empty; its first reservation takes the first size.
    c = CONTEXT_TESSIM{};
    const double z[3] = {1, 2, 3};
    ASSERT_NE(ReservaValorsZ(&c, 3, z), nullptr);
    EXPECT_EQ(c.NValorsZReservats, 20000u);
    EXPECT_EQ(c.NValorsZ, 3u);
    // A source inside the pool, read after the pool has grown.
    c.NValorsZ = 20000;
    for (uint32_t i = 0; i < 20000; i++) c.ValorZ[i] = i;
    double *copia = ReservaValorsZ(&c, 3, c.ValorZ + 7);
    ASSERT_NE(copia, nullptr);
    EXPECT_EQ(c.NValorsZReservats, 30000u);
    EXPECT_EQ(copia[0], 7);
    EXPECT_EQ(copia[2], 9);
    // The link pool: nothing taken for 0 links.
    const uint32_t abans = c.NEnllacos;
    ENLLAC_ATRIBUT l{5, nullptr};
    ReservaEnllacosAtribut(&c, 0, &l);
    EXPECT_EQ(c.NEnllacos, abans);
    // A stretch outside the used part is refused with an internal error.
    tvtest::ResetUser();
    EXPECT_EQ(AlliberaValorsZArc(&c, 5, c.NValorsZ), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("Unexpected error in line"), std::string::npos) << tvtest::User().boxes[0].text;
    AlliberaContextTessim(&c);
    AlliberaContextTessim(&c); // twice: nothing left to do
}

// A row given back from the middle of the pools leaves a counted gap and moves no other row (a give-back
// used to walk every row); one compaction pass closes every gap and keeps every row's contents.
TEST(ArcsTessim, GivenBackStretchesAreGapsClosedInOnePass)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    CONTEXT_TESSIM c;
    PreparaContext(c);
    std::vector<tessimtest::Fila> model;
    for (uint32_t r = 0; r < 6; r++) {
        tessimtest::Fila f;
        for (uint32_t k = 0; k < 25 + r; k++) f.v.push_back({double(r), double(k)});
        f.nz = 1;
        for (uint32_t k = 0; k < f.v.size(); k++) f.z.push_back(100.0 * r + k);
        f.enllacos.push_back({int32_t(r), nullptr});
        tessimtest::AfegeixFila(c, f);
        model.push_back(f);
    }
    const uint32_t vertexs_abans = c.NVertexs, offset_darrera = c.Arc[5].Vertex;
    EliminaArc(&c, 1);
    model.erase(model.begin() + 1);
    EliminaArc(&c, 2); // row 3 of the start
    model.erase(model.begin() + 2);
    EXPECT_EQ(c.NVertexs, vertexs_abans);
    EXPECT_EQ(c.NVertexsLliures, 26u + 28u);
    EXPECT_EQ(c.NValorsZLliures, 26u + 28u);
    EXPECT_EQ(c.NEnllacosLliures, 2u);
    EXPECT_EQ(c.EnvBlocs.NLliures[0], 4u);
    EXPECT_EQ(c.Arc[3].Vertex, offset_darrera) << "no row moves on a give-back";
    ASSERT_EQ(tessimtest::ComprovaInvariants(c), "");
    // Shortening a row recomputes its blocks in its own stretch: nothing is taken from the pools.
    ASSERT_EQ(TrencaArc(&c, 0, 10), 0);
    model[0].v.resize(10);
    model[0].z.resize(10);
    ASSERT_EQ(tessimtest::ComprovaInvariants(c), "");
    CompactaMagatzemsTessim(&c);
    EXPECT_EQ(c.NVertexsLliures + c.NValorsZLliures + c.NEnllacosLliures, 0u);
    for (int k = 0; k < 3; k++) EXPECT_EQ(c.EnvBlocs.NLliures[k], 0u);
    EXPECT_EQ(c.NVertexs, 10u + 27u + 29u + 30u);
    EXPECT_EQ(c.Arc[0].Vertex, 0u);
    ASSERT_EQ(tessimtest::ComprovaInvariants(c), "");
    EXPECT_EQ(tessimtest::DiferenciaFiles(tessimtest::LlegeixFiles(c), model), "");
    // A pool left with nothing but gaps starts again from its beginning.
    while (c.NArcs) EliminaArc(&c, 0);
    EXPECT_EQ(c.NVertexs + c.NVertexsLliures + c.NValorsZ + c.NEnllacos, 0u);
    for (int k = 0; k < 3; k++) EXPECT_EQ(c.EnvBlocs.NUsats[k] + c.EnvBlocs.NLliures[k], 0u);
    AlliberaContextTessim(&c);
}

TEST(ArcsTessim, SnappedVertexRemovesCoincidingNeighbours)
{
    CONTEXT_TESSIM c;
    PreparaContext(c);
    c.Tolerancies.Precisio = 0.1f;
    Fila f;
    f.v = {{0, 0}, {1, 0}};
    tessimtest::AfegeixFila(c, f);
    f.v = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    f.nz = 1;
    f.z = {10, 11, 12, 13};
    tessimtest::AfegeixFila(c, f);
    // Vertex 0 of the two-vertex row moved next to vertex 1: the row collapses and goes.
    uint32_t k = 0;
    PUNT_2D p{0.95, 0};
    EXPECT_EQ(ReemplacaVertexArc(&c, 0, &k, &p), 1);
    EXPECT_EQ(c.NArcs, 1u);
    EXPECT_EQ(c.NArcsEliminats, 1);
    // Vertex 0 of the longer row moved onto vertex 1: vertex 1 goes, vertex 0 keeps the point and its Z.
    k = 0;
    p = {1.05, 0};
    EXPECT_EQ(ReemplacaVertexArc(&c, 0, &k, &p), 0);
    const Fila r = tessimtest::LlegeixFila(c, 0);
    ASSERT_EQ(r.v.size(), 3u);
    EXPECT_EQ(r.v[0].x, 1.05);
    EXPECT_EQ(r.z, (std::vector<double>{10, 12, 13}));
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
    AlliberaContextTessim(&c);
}

TEST(ArcsTessim, SpikesClose)
{
    struct Cas {
        std::vector<PUNT_2D> v;
        std::vector<double> z; // one value per vertex, or two
        int32_t nz;
        int resultat;
        std::vector<PUNT_2D> v_esperat;
        std::vector<double> z_esperat;
        int32_t nz_esperat;
    } casos[] = {
        // Out and back within the precision: the end goes; the merged heights {10, 12} go to vertex 0
        // (10.000001 is the same height as 10) and vertex 1 is padded to two slots.
        {{{0, 0}, {5, 0}, {0.05, 0}}, {10, 7, 10.000001}, 1, 0, {{0, 0}, {5, 0}}, {10, -1e300, 7, -1e300}, 1},
        {{{0, 0}, {5, 0}, {0.05, 0}}, {10, -1e300, 7, -1e300, 10.000001, 12}, 2, 0, {{0, 0}, {5, 0}}, {10, 12, 7, -1e300}, 2},
        // Ends two precisions apart: nothing.
        {{{0, 0}, {5, 0}, {0.2, 0}}, {}, 0, 0, {{0, 0}, {5, 0}, {0.2, 0}}, {}, 0},
        // Four vertices: nothing.
        {{{0, 0}, {5, 0}, {5, 5}, {0.05, 0}}, {}, 0, 0, {{0, 0}, {5, 0}, {5, 5}, {0.05, 0}}, {}, 0},
    };
    for (const Cas &cas : casos) {
        CONTEXT_TESSIM c;
        PreparaContext(c);
        c.Tolerancies.Precisio = 0.1f;
        Fila f;
        f.v = cas.v;
        f.nz = cas.nz;
        f.z = cas.z;
        tessimtest::AfegeixFila(c, f);
        uint32_t index = 2;
        EXPECT_EQ(TancaArcDegenerat(&c, 0, &index), cas.resultat);
        const Fila r = tessimtest::LlegeixFila(c, 0);
        ASSERT_EQ(r.v.size(), cas.v_esperat.size());
        for (size_t i = 0; i < r.v.size(); i++) EXPECT_EQ(r.v[i].x, cas.v_esperat[i].x);
        if (cas.nz == 2) {
            EXPECT_EQ(r.nz, 2);
            EXPECT_EQ(r.z, cas.z_esperat);
        } else if (cas.nz == 1) {
            // Width 1 widened by the merge: {10} and {10.000001} are one height, so nothing merges.
            EXPECT_EQ(r.nz, 1);
            EXPECT_EQ(r.z, (std::vector<double>{10, 7}));
        }
        EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
        AlliberaContextTessim(&c);
    }
}

TEST(Tolerancies, CompletedAndChecked)
{
    const float d = 1e-5f, g = float(8.997940382504015e-11);
    struct Cas {
        TOLERANCIES_TOPOLOGIA entrada;
        const char *unitats;
        TOLERANCIES_TOPOLOGIA esperat;
        std::vector<unsigned> avisos;
    } casos[] = {
        {{-1, -1, -1, -1, -1, -1, 0}, "m", {d, d, d, d, d, d, 0}, {}},
        {{-1, -1, -1, -1, -1, -1, 0}, "deg", {g, g, g, g, g, g, 0}, {}},
        {{-1, -1, -1, -1, -1, -1, 0}, nullptr, {d, d, d, d, d, d, 0}, {}},
        {{0, 2, 3, 4, -1, 6, 0}, "m", {d, 2, 3, 4, d, 6, 0}, {}},
        // Within one single-precision epsilon below the default: kept.
        {{float(1e-5 - 1e-5 / 16777216.0), 1, 1, 1, 1, 1, 0}, "m", {float(1e-5 - 1e-5 / 16777216.0), 1, 1, 1, 1, 1, 0}, {}},
        {{7, 7, 0.5f, 7, 7, 7, TOLERANCIA_UNICA}, "m", {d, d, 0.5f, 0.5f, 0.5f, 0.5f, TOLERANCIA_UNICA}, {}},
        {{7, 7, 0, 7, 7, 7, TOLERANCIA_UNICA}, "m", {d, d, 0, 0, 0, 0, TOLERANCIA_UNICA}, {}},
        {{7, 7, -1, 7, 7, 7, TOLERANCIA_UNICA}, "m", {d, d, 0, 0, 0, 0, TOLERANCIA_UNICA}, {}},
        {{1, 1, 1, 2, 1, 3, TOLERANCIA_AVISA_ORDRE}, "m", {1, 1, 1, 2, 1, 3, TOLERANCIA_AVISA_ORDRE}, {7074}},
        {{1, 1, 1, 2, 0, 3, TOLERANCIA_AVISA_ORDRE}, "m", {1, 1, 1, 2, 0, 3, TOLERANCIA_AVISA_ORDRE}, {}},
        {{5, 4, 3, 2, 1, 0.5f, TOLERANCIA_AVISA_ORDRE}, "m", {5, 4, 3, 2, 1, 0.5f, TOLERANCIA_AVISA_ORDRE},
         {7071, 7072, 7073, 7074, 7075}},
    };
    ASSERT_TRUE(tvtest::OpenMessageTables());
    const char *textos[] = {"Precision must be lower than pseudogeneralization tolerance.",
                            "Pseudogeneralization tolerance must be lower than arc snap tolerance.",
                            "Arc snap tolerance must be lower than undershoot tolerance.",
                            "Undershoot tolerance must be lower than node snap tolerance.",
                            "Node snap tolerance must be lower than angle tolerance."};
    for (const Cas &cas : casos) {
        tvtest::ResetUser();
        TOLERANCIES_TOPOLOGIA t = cas.entrada;
        EXPECT_EQ(ComprovaTolerancies(&t, cas.unitats), 0);
        const float *r = &t.Precisio, *e = &cas.esperat.Precisio;
        for (int i = 0; i < 6; i++) EXPECT_EQ(r[i], e[i]) << "tolerance " << i << " of case " << (&cas - casos);
        const auto &caixes = tvtest::User().boxes;
        ASSERT_EQ(caixes.size(), cas.avisos.size()) << "case " << (&cas - casos);
        for (size_t i = 0; i < caixes.size(); i++)
            EXPECT_EQ(caixes[i].text, std::string(textos[cas.avisos[i] - 7071]) +
                                          "\nNot foreseen: I will continue, but the result is not guarenteed.");
    }
}

TEST(ArcsPoligons, SelectedListsAreCheckedAgainstTheFile)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    // A stream holding three arc lists of five-byte entries (flags, arc): at 0 arcs {4, 1}, at 10 arcs {1, 2},
    // at 20 arc {9}.
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    const uint8_t bytes[] = {0, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 9, 0, 0, 0};
    ASSERT_EQ(fwrite(bytes, 1, sizeof bytes, f), sizeof bytes);
    REGISTRE_POLIGON p[4] = {};
    p[0].N_ARCS = 2;
    p[0].OffsetLlistaArcs = 0;
    p[1].N_ARCS = 2;
    p[1].OffsetLlistaArcs = 10;
    p[2].N_ARCS = 1;
    p[2].OffsetLlistaArcs = 20;
    p[3].N_ARCS = 1000000; // a list that the file cannot hold
    p[3].OffsetLlistaArcs = 20;
    struct Cas {
        std::vector<uint32_t> poligons;
        uint32_t n_arcs_fitxer;
        int resultat;
        std::vector<uint32_t> arcs;
    } casos[] = {
        {{}, 10, 0, {}},
        {{0, 1}, 10, 0, {1, 2, 4}}, // arc 1 shared: once, in ascending order
        {{2}, 10, 0, {9}},
        {{2}, 9, 1, {}},    // arc 9 of a file of 9 arcs
        {{3}, 10, 1, {}},   // its list runs past the end of the file
        {{0, 4}, 10, 1, {}}, // polygon 4 of a file of 4
    };
    for (const Cas &cas : casos) {
        tvtest::ResetUser();
        uint32_t n = 99, *arcs = reinterpret_cast<uint32_t *>(1);
        EXPECT_EQ(LlegeixArcsPoligonsSeleccionats(&n, &arcs, f, p, uint32_t(cas.poligons.size()), cas.poligons.data(), 4,
                                                  cas.n_arcs_fitxer),
                  cas.resultat);
        if (cas.resultat) {
            EXPECT_EQ(n, 0u);
            EXPECT_EQ(arcs, nullptr);
            ASSERT_EQ(tvtest::User().boxes.size(), 1u);
            EXPECT_EQ(tvtest::User().boxes[0].text, "Error reading original file.");
        } else {
            ASSERT_EQ(n, cas.arcs.size());
            for (uint32_t i = 0; i < n; i++) EXPECT_EQ(arcs[i], cas.arcs[i]);
            if (cas.poligons.empty()) {
                EXPECT_EQ(arcs, nullptr);
            }
        }
        free(arcs);
    }
    fclose(f);
}

// The result table's standard fields are named in any case, as the table writer compares them; a name that
// only starts like one, or another field of the same first letter, is the inputs' own.
TEST(CampsEstandardTessim, NamedInAnyCase)
{
    const struct {
        const char *nom;
        int camp;
    } casos[] = {{"ID_GRAFIC", 1}, {"id_grafic", 1}, {"N_VERTEXS", 2}, {"n_Vertexs", 2}, {"NODE_INI", 3},
                 {"node_fi", 4}, {"LONG_ARC", 5}, {"Long_ArcE", 6}, {"LONG_AR", 0}, {"LONG_ARCS", 0},
                 {"NUM", 0}, {"IDENT", 0}, {"NOM", 0}, {"", 0}, {"X_GRAFIC", 0}};
    for (const auto &k : casos) EXPECT_EQ(CampEstandardArcsTessim(k.nom), k.camp) << k.nom;
}
