// Cells over row ends for the searches within the precision of the clean-up steps.
#include "topo/tessimf_extrems.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "general/missatge.h"
#include "geometry/TopDBF_geom.h"
#include "topo/tessimf_ordre.h"

namespace {

// Cell numbers are kept well inside 64 bits: far points share the outermost cells (slower, still exact,
// since every candidate is compared with the tolerance itself).
constexpr double kLimitCellaExtrems = 4.0e18;

int64_t CellaQuocientExtrems(double q)
{
    if (!(q > -kLimitCellaExtrems)) return -int64_t(kLimitCellaExtrems);
    if (q >= kLimitCellaExtrems) return int64_t(kLimitCellaExtrems);
    return int64_t(std::floor(q));
}

uint64_t BarrejaExtrems(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

template <int K> uint64_t HashClauExtrems(const std::array<int64_t, K> &k)
{
    uint64_t h = 0;
    for (int64_t x : k) h = BarrejaExtrems(h ^ uint64_t(x));
    return h;
}

// Keys compared element by element (the library compares arrays of integers through memcmp, a call per
// comparison of the sort).
template <int K> bool MateixaClauExtrems(const std::array<int64_t, K> &a, const std::array<int64_t, K> &b)
{
    for (int i = 0; i < K; i++)
        if (a[i] != b[i]) return false;
    return true;
}

template <int K> bool ClauAbansExtrems(const std::array<int64_t, K> &a, const std::array<int64_t, K> &b)
{
    for (int i = 0; i < K; i++)
        if (a[i] != b[i]) return a[i] < b[i];
    return false;
}

bool IgualsExtrems(double t, const PUNT_2D &a, const PUNT_2D &b)
{
    return PuntsDinsTolerancia(a.x, a.y, b.x, b.y, t) != 0;
}

} // namespace

// Cells of sixteen tolerances: a point is looked up in its own cell alone unless it lies within a sixteenth of
// a cell of an edge, so that most searches read one cell per axis; row ends are mostly much farther apart.
constexpr double kToleranciesPerCella = 16.0;

// The cells start off round numbers: data on round coordinates (whole units, halves) would otherwise lie on
// cell edges, every point looked up in two cells per axis.
constexpr double kDesplacamentCella = 0.2360679774997897;

double MidaCellaTessim(double tolerancia) { return kToleranciesPerCella * tolerancia; }

int64_t CellaTessim(double x, double mida) { return CellaQuocientExtrems(x / mida + kDesplacamentCella); }

RangCellesTessim RangCellaTessim(double x, double mida)
{
    // A point within the tolerance lies within 1 / kToleranciesPerCella of a cell; the margin covers the
    // rounding of the quotients (a few units in their last place).
    const double q = x / mida + kDesplacamentCella, marge = 1.0 / kToleranciesPerCella + 1e-9 + std::fabs(q) * 1e-12;
    return {CellaQuocientExtrems(q - marge), CellaQuocientExtrems(q + marge)};
}

template <int K> int CellesTessim<K>::Construeix(std::vector<Entrada> &e)
{
    std::sort(e.begin(), e.end(), [](const Entrada &a, const Entrada &b) {
        return !MateixaClauExtrems<K>(a.clau, b.clau) ? ClauAbansExtrems<K>(a.clau, b.clau) : a.valor < b.valor;
    });
    size_t cel = 0;
    for (size_t i = 0; i < e.size(); i++) cel += (i == 0 || !MateixaClauExtrems<K>(e[i].clau, e[i - 1].clau)) ? 1 : 0;
    size_t cap = 16;
    while (cap < 2 * cel) cap *= 2;
    try {
        slots_.assign(cap, UINT32_MAX);
        celles_.clear();
        celles_.reserve(cel);
        valors_.resize(e.size());
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    mascara_ = cap - 1;
    for (size_t i = 0; i < e.size();) {
        size_t f = i;
        while (f < e.size() && MateixaClauExtrems<K>(e[f].clau, e[i].clau)) {
            valors_[f] = e[f].valor;
            f++;
        }
        uint64_t s = HashClauExtrems<K>(e[i].clau) & mascara_;
        while (slots_[s] != UINT32_MAX) s = (s + 1) & mascara_;
        slots_[s] = uint32_t(celles_.size());
        celles_.push_back(Cella{e[i].clau, uint32_t(i), uint32_t(f - i)});
        i = f;
    }
    return 0;
}

template <int K> uint32_t CellesTessim<K>::Slot(const Clau &k) const
{
    if (slots_.empty()) return UINT32_MAX;
    for (uint64_t s = HashClauExtrems<K>(k) & mascara_;; s = (s + 1) & mascara_) {
        const uint32_t x = slots_[s];
        if (x == UINT32_MAX || MateixaClauExtrems<K>(celles_[x].clau, k)) return x;
    }
}

template <int K> bool CellesTessim<K>::Cerca(const Clau &k, uint32_t *inici, uint32_t *n) const
{
    const uint32_t s = Slot(k);
    if (s == UINT32_MAX || !celles_[s].vius) return false;
    *inici = celles_[s].inici;
    *n = celles_[s].vius;
    return true;
}

template class CellesTessim<2>;
template class CellesTessim<4>;

int ExtremsTessim::Construeix(const CONTEXT_TESSIM *c)
{
    tolerancia_ = c->Tolerancies.Precisio;
    mida_ = MidaCellaTessim(tolerancia_);
    const uint32_t n = c->NArcs;
    if (n > UINT32_MAX / 2) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    std::vector<CellesTessim<2>::Entrada> e;
    try {
        punt_.assign(2 * size_t(n), PUNT_2D{0, 0});
        posicio_.assign(2 * size_t(n), UINT32_MAX);
        slot_.assign(2 * size_t(n), UINT32_MAX);
        e.reserve(2 * size_t(n));
        for (uint32_t r = 0; r < n; r++) {
            const ARC_TESSIM &a = c->Arc[r];
            if (!a.NVertexs) continue;
            const PUNT_2D *v = VertexsArc(c, &a);
            punt_[2 * size_t(r)] = v[0];
            punt_[2 * size_t(r) + 1] = v[a.NVertexs - 1];
            for (uint32_t k = 0; k < 2; k++) {
                const PUNT_2D &p = punt_[2 * size_t(r) + k];
                e.push_back({{CellaTessim(p.x, mida_), CellaTessim(p.y, mida_)}, 2 * r + k});
            }
        }
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    if (celles_.Construeix(e)) return 1;
    for (const CellesTessim<2>::Entrada &x : e) {
        const uint32_t s = celles_.Slot(x.clau);
        slot_[x.valor] = s;
    }
    const std::vector<uint32_t> &v = celles_.Valors();
    for (uint32_t q = 0; q < v.size(); q++) posicio_[v[q]] = q;
    return 0;
}

int ExtremsTessim::EsLliure(const CONTEXT_TESSIM *c, uint32_t r, int e) const
{
    const ARC_TESSIM &a = c->Arc[r];
    if (a.NVertexs < 2) {
        ErrorInternTessimf(__LINE__);
        return 1;
    }
    const PUNT_2D *v = VertexsArc(c, &a);
    if (IgualsExtrems(tolerancia_, v[0], v[a.NVertexs - 1])) return 0;
    const PUNT_2D p = e ? v[a.NVertexs - 1] : v[0];
    const RangCellesTessim rx = RangCellaTessim(p.x, mida_), ry = RangCellaTessim(p.y, mida_);
    const std::vector<uint32_t> &valors = celles_.Valors();
    for (int64_t x = rx.de; x <= rx.fins; x++)
        for (int64_t y = ry.de; y <= ry.fins; y++) {
            uint32_t ini = 0, n = 0;
            if (!celles_.Cerca({x, y}, &ini, &n)) continue;
            for (uint32_t q = ini; q < ini + n; q++) {
                const uint32_t id = valors[q];
                if (id / 2 != r && IgualsExtrems(tolerancia_, p, punt_[id])) return 0;
            }
        }
    return 1;
}

void ExtremsTessim::Treu(uint32_t r)
{
    std::vector<uint32_t> &valors = celles_.Valors();
    for (uint32_t k = 0; k < 2; k++) {
        const size_t id = 2 * size_t(r) + k;
        if (id >= posicio_.size() || posicio_[id] == UINT32_MAX) continue;
        // The cell's live values stay at the front of its stretch: the last one takes the place left.
        uint32_t &vius = celles_.Vius(slot_[id]);
        const uint32_t darrer = celles_.Inici(slot_[id]) + vius - 1, lloc = posicio_[id];
        const uint32_t mogut = valors[darrer];
        valors[lloc] = mogut;
        posicio_[mogut] = lloc;
        valors[darrer] = uint32_t(id);
        posicio_[id] = UINT32_MAX;
        vius--;
    }
}

void TreuFilesMarcadesTessim(CONTEXT_TESSIM *c, const std::vector<uint8_t> &treta)
{
    const uint32_t n = std::min<uint32_t>(c->NArcs, uint32_t(treta.size()));
    if (c->OrdreFiles) {
        // Rows in a linked order leave their places empty.
        for (uint32_t r = 0; r < n; r++)
            if (treta[r]) {
                memset(&c->Arc[r], 0, sizeof(ARC_TESSIM));
                TreuFilaOrdreTessim(c, r);
            }
        return;
    }
    uint32_t d = 0;
    for (uint32_t r = 0; r < c->NArcs; r++)
        if (r >= n || !treta[r]) {
            if (d != r) c->Arc[d] = c->Arc[r];
            d++;
        }
    if (d < c->NArcs) memset(c->Arc + d, 0, size_t(c->NArcs - d) * sizeof(ARC_TESSIM));
    c->NArcs = d;
}
