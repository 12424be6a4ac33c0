// Near-approach snapping: rows that pass closer than the snapping tolerances are given common nodes at their
// nearest points (first stage), and every arc end moves onto the nearest older arc end within the tolerance
// of its class (second stage).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "general/missatge.h"
#include "geometry/TopDBF_geom.h"
#include "topo/tessimf.h"
#include "topo/tessimf_extrems.h"
#include "topo/tessimf_ordre.h"
#include "vector/LibTop_topologia.h"

namespace {

bool Ig(const CONTEXT_TESSIM *c, const PUNT_2D &a, const PUNT_2D &b)
{
    return PuntsDinsTolerancia(a.x, a.y, b.x, b.y, c->Tolerancies.Precisio) != 0;
}

double D2(const PUNT_2D &a, const PUNT_2D &b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

bool PropTessimfPropers(const ENVOLUPANT &a, const ENVOLUPANT &b, double m)
{
    return b.MinX < a.MaxX + m && a.MinX < b.MaxX + m && b.MinY < a.MaxY + m && a.MinY < b.MaxY + m;
}

ENVOLUPANT EnvSegmentTessimfPropers(const CONTEXT_TESSIM *c, uint32_t r, uint32_t s)
{
    const PUNT_2D *v = VertexsArc(c, &c->Arc[r]);
    return ENVOLUPANT{std::min(v[s].x, v[s + 1].x), std::max(v[s].x, v[s + 1].x), std::min(v[s].y, v[s + 1].y),
                      std::max(v[s].y, v[s + 1].y)};
}

// A probe pair fails when it is noticeably closer than the nearest pair.
bool FallaTessimfPropers(const PUNT_2D &p, const PUNT_2D &q, double d2)
{
    const double u = D2(p, q);
    return u + 25 * DBL_EPSILON * std::max(std::fabs(u), d2) < d2;
}

int32_t Localitza(const LLISTA_PUNTS_ORDENADA &l, const PUNT_2D &p, double f)
{
    const uint32_t n = l.NPunts;
    if (!n) return -1;
    const double g = (p.x - l.Punt[0].x) * f;
    const int32_t pista = !(g > 0) ? 0 : g >= double(n - 1) ? int32_t(n - 1) : int32_t(g);
    return CercaPuntLlistaOrdenada(l, p, pista, true);
}

// The rows in the order the searches go through them: the list order while an order is hung on the context,
// else the array order.
uint64_t ClauOrdrePropers(const CONTEXT_TESSIM *c, uint32_t r)
{
    return c->OrdreFiles ? c->OrdreFiles->Etiqueta[r] : r;
}

// Cell numbers are kept well inside 64 bits: far coordinates share the outermost cells (slower, still exact,
// since every candidate is tested again as the full search tests it).
int64_t CellaPropers(double q)
{
    constexpr double kLimit = 4.0e18;
    if (!(q > -kLimit)) return -int64_t(kLimit);
    if (q >= kLimit) return int64_t(kLimit);
    return int64_t(std::floor(q));
}

uint64_t ClauCellaPropers(int64_t x, int64_t y)
{
    uint64_t h = uint64_t(x) * 0x9E3779B97F4A7C15ull ^ (uint64_t(y) + 0x632BE59BD9B4E019ull);
    h = (h ^ (h >> 31)) * 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 29);
}

// Cells of a square grid holding row places, grown as rows are made or change and never emptied: a place in
// a cell only says that the row there may lie near it, and every candidate is tested again by the caller as
// the full search over all rows tests it. Two cells whose numbers mix to one key share it (more candidates,
// nothing lost). Throws std::bad_alloc.
class CellesFilesPropers {
  public:
    void Inicia(double mida, size_t n)
    {
        mida_ = mida > 0 && std::isfinite(mida) ? mida : 0;
        celles_.clear();
        claus_.clear();
        celles_.reserve(n);
    }
    // The row at `lloc` into every cell that the box meets; a box over more than kMaxCelles cells, or on
    // coordinates the cells cannot number, makes the row a candidate of every search.
    void Afegeix(uint32_t lloc, double x0, double x1, double y0, double y1)
    {
        int64_t a, b, d, e;
        if (!Rang(x0, x1, y0, y1, 0, &a, &b, &d, &e) || double(b - a + 1) * double(e - d + 1) > kMaxCelles) {
            if (lloc >= a_tots_.size()) a_tots_.resize(size_t(lloc) + 1, 0);
            if (!a_tots_[lloc]) tots_.push_back(lloc);
            a_tots_[lloc] = 1;
            return;
        }
        for (int64_t x = a; x <= b; x++)
            for (int64_t y = d; y <= e; y++) {
                std::vector<uint32_t> &v = celles_[ClauCellaPropers(x, y)];
                if (v.empty() || v.back() != lloc) v.push_back(lloc);
            }
    }
    // The row at `lloc` at the points p[0..n) alone: first taken out of the cells of the points it was put at
    // by this before. A row indexed again at every cut of a cluster of near nodes otherwise stayed in each
    // cell it ever was in, and every search near that cluster went through all of them.
    void Posa(uint32_t lloc, const PUNT_2D *p, int n)
    {
        if (lloc >= claus_.size()) claus_.resize(size_t(lloc) + 1);
        std::vector<uint64_t> &claus = claus_[lloc];
        for (const uint64_t k : claus) {
            const auto it = celles_.find(k);
            if (it == celles_.end()) continue;
            std::vector<uint32_t> &v = it->second;
            v.erase(std::remove(v.begin(), v.end(), lloc), v.end());
        }
        claus.clear();
        for (int j = 0; j < n; j++) {
            int64_t a, b, d, e;
            if (!Rang(p[j].x, p[j].x, p[j].y, p[j].y, 0, &a, &b, &d, &e) || a != b || d != e) {
                Afegeix(lloc, p[j].x, p[j].x, p[j].y, p[j].y);
                continue;
            }
            const uint64_t k = ClauCellaPropers(a, d);
            if (std::find(claus.begin(), claus.end(), k) != claus.end()) continue;
            celles_[k].push_back(lloc);
            claus.push_back(k);
        }
    }
    // Every place in a cell that the box meets (with repeats), and every place of a large row.
    template <class F> void Cerca(double x0, double x1, double y0, double y1, F f) const
    {
        for (uint32_t l : tots_) f(l);
        int64_t a, b, d, e;
        if (!Rang(x0, x1, y0, y1, 1, &a, &b, &d, &e) || double(b - a + 1) * double(e - d + 1) > kMaxCelles) {
            for (const auto &[k, v] : celles_)
                for (uint32_t l : v) f(l);
            return;
        }
        for (int64_t x = a; x <= b; x++)
            for (int64_t y = d; y <= e; y++) {
                const auto it = celles_.find(ClauCellaPropers(x, y));
                if (it != celles_.end())
                    for (uint32_t l : it->second) f(l);
            }
    }

  private:
    static constexpr double kMaxCelles = 256;
    // The cells of a box, with `mes` more on every side (a search takes one more, for the rounding of its
    // bounds); false when there are no cells or the box is not finite.
    bool Rang(double x0, double x1, double y0, double y1, int64_t mes, int64_t *a, int64_t *b, int64_t *d, int64_t *e) const
    {
        if (!(mida_ > 0) || !std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
            return false;
        *a = CellaPropers(x0 / mida_) - mes, *b = CellaPropers(x1 / mida_) + mes;
        *d = CellaPropers(y0 / mida_) - mes, *e = CellaPropers(y1 / mida_) + mes;
        return *a <= *b && *d <= *e;
    }
    double mida_ = 0;
    std::unordered_map<uint64_t, std::vector<uint32_t>> celles_;
    std::vector<uint32_t> tots_;
    std::vector<uint8_t> a_tots_;
    std::vector<std::vector<uint64_t>> claus_; // per place, the cells Posa put it in
};

// A box widened on every side by the rounding of the envelope tests: a row that passes the test with the margin
// m meets the box of the other row widened by m and then by this.
ENVOLUPANT EixamplaPropers(const ENVOLUPANT &e, double m)
{
    auto Baix = [](double x, double m) { return (x - m) - (std::fabs(x) + m) * 1e-14; };
    auto Dalt = [](double x, double m) { return (x + m) + (std::fabs(x) + m) * 1e-14; };
    return ENVOLUPANT{Baix(e.MinX, m), Dalt(e.MaxX, m), Baix(e.MinY, m), Dalt(e.MaxY, m)};
}

// The rows' envelopes in a dense grid over the rows of the start, each cell's places one after the other; the
// rows made or changed later go to cells of their own beside it. A row is never taken out: a place in a cell
// only says that the row there may lie near it, and every candidate is tested again by the caller as the full
// search over all rows tests it. Coordinates beyond the grid fall into its border cells. Throws
// std::bad_alloc.
class GraellaFilesPropers {
  public:
    // The rows of c into cells about the size of a middling row, at least `minima`.
    void Construeix(const CONTEXT_TESSIM *c, double minima)
    {
        std::vector<double> mides;
        mides.reserve(c->NArcs);
        double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
        for (uint32_t r = 0; r < c->NArcs; r++) {
            if (!c->Arc[r].NVertexs) continue;
            const ENVOLUPANT &e = c->Arc[r].EnvBlocs.EnvTotal;
            if (!Finit(e)) continue;
            mides.push_back(std::max(e.MaxX - e.MinX, e.MaxY - e.MinY));
            x0 = std::min(x0, e.MinX), x1 = std::max(x1, e.MaxX), y0 = std::min(y0, e.MinY), y1 = std::max(y1, e.MaxY);
        }
        nx_ = ny_ = 0;
        if (!mides.empty()) {
            std::nth_element(mides.begin(), mides.begin() + ptrdiff_t(mides.size() / 2), mides.end());
            double mida = std::max(mides[mides.size() / 2], minima);
            // No more cells than about four per row.
            const double w = x1 - x0, h = y1 - y0, maxim = 4.0 * double(mides.size()) + 16;
            if (!(mida > 0)) mida = std::max(w, h) > 0 ? std::max(w, h) / std::sqrt(maxim) : 1;
            while (std::isfinite(w) && std::isfinite(h) && std::isfinite(mida) && (w / mida + 2) * (h / mida + 2) > maxim)
                mida *= 1.5;
            if (std::isfinite(mida) && mida > 0 && std::isfinite(w) && std::isfinite(h)) {
                mida_ = mida;
                // The grid starts off the rows' own bounds: rows on round coordinates would otherwise lie on
                // cell edges, each in two cells per axis.
                ox_ = x0 - 0.2360679774997897 * mida, oy_ = y0 - 0.2360679774997897 * mida;
                nx_ = int64_t(w / mida) + 2, ny_ = int64_t(h / mida) + 2;
            }
        }
        inici_.assign(size_t(nx_ * ny_) + 1, 0);
        for (int pas = 0; pas < 2; pas++) {
            for (uint32_t r = 0; r < c->NArcs; r++) {
                if (!c->Arc[r].NVertexs) continue;
                int64_t a, b, d, e;
                if (!Rang(c->Arc[r].EnvBlocs.EnvTotal, &a, &b, &d, &e)) {
                    if (pas == 0) Tots(r);
                    continue;
                }
                for (int64_t x = a; x <= b; x++)
                    for (int64_t y = d; y <= e; y++) {
                        const size_t k = size_t(x * ny_ + y);
                        if (pas == 0) inici_[k + 1]++;
                        else llocs_[ple_[k]++] = r;
                    }
            }
            if (pas == 0) {
                for (size_t k = 1; k < inici_.size(); k++) inici_[k] += inici_[k - 1];
                llocs_.resize(inici_.back());
                ple_.assign(inici_.begin(), inici_.end() - 1);
            }
        }
        ple_.clear();
        ple_.shrink_to_fit();
    }
    // The row at `lloc` as it stands now, first taken out of the cells of its own that it was put in before:
    // a row indexed again at every cut of a cluster of near nodes otherwise stayed in each cell it ever was
    // in, and every search near that cluster went through all of them.
    void Afegeix(uint32_t lloc, const ENVOLUPANT &env)
    {
        if (lloc >= claus_.size()) claus_.resize(size_t(lloc) + 1);
        std::vector<uint64_t> &claus = claus_[lloc];
        int64_t a, b, d, e;
        const bool dins = Rang(env, &a, &b, &d, &e);
        // Still over the same cells (a cut row mostly is): nothing to move.
        if (dins && !claus.empty() && claus.size() == size_t((b - a + 1) * (e - d + 1)) &&
            claus.front() == uint64_t(a * ny_ + d) && claus.back() == uint64_t(b * ny_ + e))
            return;
        for (const uint64_t k : claus) {
            const auto it = noves_.find(k);
            if (it == noves_.end()) continue;
            std::vector<uint32_t> &v = it->second;
            v.erase(std::remove(v.begin(), v.end(), lloc), v.end());
        }
        claus.clear();
        if (!dins) {
            Tots(lloc);
            return;
        }
        for (int64_t x = a; x <= b; x++)
            for (int64_t y = d; y <= e; y++) {
                const uint64_t k = uint64_t(x * ny_ + y);
                noves_[k].push_back(lloc);
                claus.push_back(k);
            }
    }
    // Every place in a cell that the box meets (with repeats), and every place of a large row.
    template <class F> void Cerca(const ENVOLUPANT &env, F f) const
    {
        for (uint32_t l : tots_) f(l);
        int64_t a, b, d, e;
        if (!Rang(env, &a, &b, &d, &e)) {
            for (uint32_t l : llocs_) f(l);
            for (const auto &[k, v] : noves_)
                for (uint32_t l : v) f(l);
            return;
        }
        for (int64_t x = a; x <= b; x++)
            for (int64_t y = d; y <= e; y++) {
                const size_t k = size_t(x * ny_ + y);
                for (size_t j = inici_[k]; j < inici_[k + 1]; j++) f(llocs_[j]);
                if (noves_.empty()) continue;
                const auto it = noves_.find(uint64_t(k));
                if (it != noves_.end())
                    for (uint32_t l : it->second) f(l);
            }
    }

  private:
    static constexpr double kMaxCelles = 256;
    static bool Finit(const ENVOLUPANT &e)
    {
        return std::isfinite(e.MinX) && std::isfinite(e.MaxX) && std::isfinite(e.MinY) && std::isfinite(e.MaxY);
    }
    int64_t Cella(double x, double o, int64_t n) const
    {
        const double q = std::floor((x - o) / mida_);
        return !(q > 0) ? 0 : q >= double(n - 1) ? n - 1 : int64_t(q);
    }
    // The cells of a box; false when there is no grid, the box is not finite or it covers too many cells.
    bool Rang(const ENVOLUPANT &env, int64_t *a, int64_t *b, int64_t *d, int64_t *e) const
    {
        if (!nx_ || !Finit(env)) return false;
        *a = Cella(env.MinX, ox_, nx_), *b = Cella(env.MaxX, ox_, nx_);
        *d = Cella(env.MinY, oy_, ny_), *e = Cella(env.MaxY, oy_, ny_);
        return *a <= *b && *d <= *e && double(*b - *a + 1) * double(*e - *d + 1) <= kMaxCelles;
    }
    void Tots(uint32_t lloc)
    {
        if (lloc >= a_tots_.size()) a_tots_.resize(size_t(lloc) + 1, 0);
        if (!a_tots_[lloc]) tots_.push_back(lloc);
        a_tots_[lloc] = 1;
    }
    double mida_ = 0, ox_ = 0, oy_ = 0;
    int64_t nx_ = 0, ny_ = 0;
    std::vector<size_t> inici_, ple_;
    std::vector<uint32_t> llocs_;
    std::unordered_map<uint64_t, std::vector<uint32_t>> noves_;
    std::vector<std::vector<uint64_t>> claus_; // per place, its cells in noves_
    std::vector<uint32_t> tots_;
    std::vector<uint8_t> a_tots_;
};

// The rows near a row's envelope, and the rows with an end near a point, for the first stage: both indexes
// hold every row as it stands, the caller indexing again each row that an operation made or changed.
class IndexPropers {
  public:
    // 0, or 1 after message 264.
    int Construeix(const CONTEXT_TESSIM *c, double marge)
    {
        try {
            marge_ = marge;
            precisio_ = c->Tolerancies.Precisio;
            envolupants_.Construeix(c, 2 * marge);
        } catch (const std::bad_alloc &) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        return 0;
    }
    // Row r as it stands now into both indexes (nothing for an empty place). 0, or 1 after message 264.
    int Reindexa(const CONTEXT_TESSIM *c, int64_t r)
    {
        if (r < 0 || r >= int64_t(c->NArcs)) return 0;
        try {
            Indexa(c, uint32_t(r));
        } catch (const std::bad_alloc &) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        return 0;
    }
    // The rows that may come within the margin of the box, each once, in the rows' order, from the row at
    // `des_de` on. 0, or 1 after message 264.
    int FilesProperes(const CONTEXT_TESSIM *c, const ENVOLUPANT &e, int64_t des_de, std::vector<uint32_t> *sortida)
    {
        try {
            sortida->clear();
            const uint64_t clau = ClauOrdrePropers(c, uint32_t(des_de));
            Comenca(c);
            // Sorted by their order keys held beside them (the keys of live rows are distinct): a sort that
            // looked each key up again cost more than the search.
            ordenades_.clear();
            envolupants_.Cerca(EixamplaPropers(e, marge_), [&](uint32_t l) {
                if (l >= c->NArcs || vista_[l] == torn_ || !c->Arc[l].NVertexs) return;
                vista_[l] = torn_;
                const uint64_t k = ClauOrdrePropers(c, l);
                if (k >= clau) ordenades_.push_back({k, l});
            });
            std::sort(ordenades_.begin(), ordenades_.end());
            sortida->reserve(ordenades_.size());
            for (const auto &[k, l] : ordenades_) sortida->push_back(l);
        } catch (const std::bad_alloc &) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        return 0;
    }
    // The rows (other than `fila`, with at least two vertices) with an end within the precision of p, each
    // once, in the rows' order. Throws std::bad_alloc.
    const std::vector<uint32_t> &FilesAmbExtrem(const CONTEXT_TESSIM *c, uint32_t fila, const PUNT_2D &p)
    {
        FesExtrems(c);
        trobades_.clear();
        Comenca(c);
        auto Prova = [&](uint32_t l) {
            if (l >= c->NArcs || l == fila || vista_[l] == torn_ || c->Arc[l].NVertexs < 2) return;
            vista_[l] = torn_;
            const PUNT_2D *v = VertexsArc(c, &c->Arc[l]);
            if (Ig(v[0], p) || Ig(v[c->Arc[l].NVertexs - 1], p)) trobades_.push_back(l);
        };
        // Cells of sixteen precisions: a point within the precision lies in the next cell at most.
        extrems_.Cerca(p.x, p.x, p.y, p.y, Prova);
        std::sort(trobades_.begin(), trobades_.end(), [c](uint32_t a, uint32_t b) {
            return ClauOrdrePropers(c, a) < ClauOrdrePropers(c, b);
        });
        return trobades_;
    }
    // As EsExtremLliure: 1 when end e of row r touches no end of another row.
    int EsLliure(const CONTEXT_TESSIM *c, uint32_t r, int e)
    {
        if (c->Arc[r].NVertexs < 2) {
            ErrorInternTessimf(__LINE__);
            return 1;
        }
        const PUNT_2D *v = VertexsArc(c, &c->Arc[r]);
        if (Ig(v[0], v[c->Arc[r].NVertexs - 1])) return 0;
        const PUNT_2D p = e ? v[c->Arc[r].NVertexs - 1] : v[0];
        bool toca = false;
        try {
            FesExtrems(c);
            Comenca(c);
        } catch (const std::bad_alloc &) {
            return EsExtremLliure(const_cast<CONTEXT_TESSIM *>(c), r, e); // every row looked at
        }
        extrems_.Cerca(p.x, p.x, p.y, p.y, [&](uint32_t l) {
            if (toca || l >= c->NArcs || l == r || vista_[l] == torn_ || !c->Arc[l].NVertexs) return;
            vista_[l] = torn_;
            const PUNT_2D *w = VertexsArc(c, &c->Arc[l]);
            toca = Ig(p, w[0]) || Ig(p, w[c->Arc[l].NVertexs - 1]);
        });
        return toca ? 0 : 1;
    }

  private:
    bool Ig(const PUNT_2D &a, const PUNT_2D &b) const { return PuntsDinsTolerancia(a.x, a.y, b.x, b.y, precisio_) != 0; }
    void Indexa(const CONTEXT_TESSIM *c, uint32_t r)
    {
        const ARC_TESSIM &a = c->Arc[r];
        if (!a.NVertexs) return;
        envolupants_.Afegeix(r, a.EnvBlocs.EnvTotal);
        if (extrems_fets_) IndexaExtrems(c, r);
    }
    void IndexaExtrems(const CONTEXT_TESSIM *c, uint32_t r)
    {
        const ARC_TESSIM &a = c->Arc[r];
        if (!a.NVertexs) return;
        const PUNT_2D *v = VertexsArc(c, &a);
        const PUNT_2D p[2] = {v[0], v[a.NVertexs - 1]};
        extrems_.Posa(r, p, 2);
    }
    // The ends' cells, made when first asked for (most searches never need them).
    void FesExtrems(const CONTEXT_TESSIM *c)
    {
        if (extrems_fets_) return;
        extrems_.Inicia(MidaCellaTessim(precisio_), 2 * size_t(c->NArcs));
        for (uint32_t r = 0; r < c->NArcs; r++) IndexaExtrems(c, r);
        extrems_fets_ = true;
    }
    // A new round of the marks that keep a place from being given twice.
    void Comenca(const CONTEXT_TESSIM *c)
    {
        if (vista_.size() < c->NArcs) vista_.resize(c->NArcs, 0);
        if (++torn_ == 0) {
            std::fill(vista_.begin(), vista_.end(), 0);
            torn_ = 1;
        }
    }
    double marge_ = 0, precisio_ = 0;
    GraellaFilesPropers envolupants_;
    CellesFilesPropers extrems_;
    bool extrems_fets_ = false;
    std::vector<uint32_t> vista_, trobades_;
    std::vector<std::pair<uint64_t, uint32_t>> ordenades_;
    uint32_t torn_ = 0;
};

} // namespace

PUNT_2D *DesplacaPuntSobreArc(PUNT_2D *sortida, CONTEXT_TESSIM *c, uint32_t r, uint32_t k, const PUNT_2D *x, double d,
                              int direccio)
{
    const PUNT_2D *v = VertexsArc(c, &c->Arc[r]);
    const uint32_t n = c->Arc[r].NVertexs;
    const PUNT_2D x0 = x ? *x : v[k];
    *sortida = x0;
    const bool tancat = n >= 2 && v[0].x == v[n - 1].x && v[0].y == v[n - 1].y;
    uint32_t f, g;
    if (direccio > 0) {
        if (k + 1 < n) f = k, g = k + 1;
        else if (tancat) f = 0, g = 1;
        else return sortida;
    } else if (!x) {
        if (k > 0) f = k, g = k - 1;
        else if (tancat) f = n - 1, g = n - 2;
        else return sortida;
    } else {
        if (k + 1 < n) f = k + 1, g = k;
        else if (tancat) f = n - 1, g = n - 2;
        else return sortida;
    }
    const double dx = v[g].x - v[f].x, dy = v[g].y - v[f].y;
    sortida->x = std::fabs(dx) > d ? x0.x + d * (dx > 0 ? 1 : -1) : x0.x;
    if (std::fabs(dy) > d && std::fabs(dx) > d) sortida->y = x0.y + d * dy / std::fabs(dx);
    else if (std::fabs(dy) > d) sortida->y = x0.y + d * dy;
    return sortida;
}

namespace {

// CalculaApropamentSegments; with an index, the rows that end at a row end are found through it. With
// `interval`, a nearest pair whose squared distance is not strictly inside (DistanciaMinima2, DistanciaMaxima2)
// is left at Valid 0 without its probes: the caller takes no such pair, valid or not.
void ApropamentSegments(APROPAMENT_SEGMENTS *r, CONTEXT_TESSIM *c, uint32_t a, uint32_t b, uint32_t s, uint32_t t,
                        IndexPropers *index, bool interval)
{
    memset(r, 0, sizeof *r);
    const PUNT_2D *va = VertexsArc(c, &c->Arc[a]), *vb = VertexsArc(c, &c->Arc[b]);
    if (a == b && (t == s || t == s + 1 || t == s + 2 || s == t + 1 || s == t + 2)) {
        if (t == s) r->PuntA = r->PuntB = va[s], r->TipusA = 1, r->TipusB = 1;
        else if (t > s) r->PuntA = r->PuntB = vb[t], r->TipusA = 2, r->TipusB = 1;
        else r->PuntA = r->PuntB = va[s], r->TipusA = 1, r->TipusB = 2;
        r->Valid = 1;
        return;
    }
    PUNT_2D x;
    if (c->ModeCreuament && InterseccioSegments(&va[s], &va[s + 1], &vb[t], &vb[t + 1], &x)) {
        r->PuntA = r->PuntB = x;
        r->TipusA = Ig(c, x, va[s]) ? 1 : Ig(c, x, va[s + 1]) ? 2 : 0;
        r->TipusB = Ig(c, x, vb[t]) ? 1 : Ig(c, x, vb[t + 1]) ? 2 : 0;
        r->Valid = 1;
        return;
    }
    int16_t quin;
    PUNT_2D proper;
    double d = DistanciaQuadratPuntSegment(&va[s], &vb[t], &vb[t + 1], &quin, &proper);
    r->PuntA = va[s], r->TipusA = 1, r->PuntB = proper, r->TipusB = uint8_t(quin), r->Distancia2 = d;
    if (d == 0) {
        r->Valid = 1;
        return;
    }
    struct Prova {
        const PUNT_2D *p, *a, *b;
        bool costat_a;
        uint8_t tipus;
    } proves[3] = {{&va[s + 1], &vb[t], &vb[t + 1], true, 2}, {&vb[t], &va[s], &va[s + 1], false, 1},
                   {&vb[t + 1], &va[s], &va[s + 1], false, 2}};
    for (const Prova &p : proves) {
        d = DistanciaQuadratPuntSegment(p.p, p.a, p.b, &quin, &proper);
        if (!(d < r->Distancia2)) continue;
        r->Distancia2 = d;
        if (p.costat_a) r->PuntA = *p.p, r->TipusA = p.tipus, r->PuntB = proper, r->TipusB = uint8_t(quin);
        else r->PuntB = *p.p, r->TipusB = p.tipus, r->PuntA = proper, r->TipusA = uint8_t(quin);
        if (d == 0) {
            r->Valid = 1;
            return;
        }
    }
    if (interval && !(r->Distancia2 < c->DistanciaMaxima2 && r->Distancia2 > c->DistanciaMinima2)) return;
    // Probes a little way along both rows from the nearest points: a noticeably closer pair means the rows
    // come closer elsewhere, where that pair is taken instead.
    const double dp = 10.0 * c->Tolerancies.Precisio, d2 = r->Distancia2;
    PUNT_2D da, ea, fb, gb;
    auto Sondes = [&](uint32_t fila, uint32_t seg, uint8_t tipus, const PUNT_2D &punt, PUNT_2D *davant, PUNT_2D *darrere) {
        if (tipus == 0) {
            DesplacaPuntSobreArc(davant, c, fila, seg, &punt, dp, 1);
            DesplacaPuntSobreArc(darrere, c, fila, seg, &punt, dp, -1);
        } else {
            const uint32_t k = tipus == 1 ? seg : seg + 1;
            DesplacaPuntSobreArc(davant, c, fila, k, nullptr, dp, 1);
            DesplacaPuntSobreArc(darrere, c, fila, k, nullptr, dp, -1);
        }
    };
    Sondes(a, s, r->TipusA, r->PuntA, &da, &ea);
    Sondes(b, t, r->TipusB, r->PuntB, &fb, &gb);
    const PUNT_2D *parells[8][2] = {{&r->PuntA, &fb}, {&r->PuntA, &gb}, {&da, &r->PuntB}, {&ea, &r->PuntB},
                                    {&da, &fb},       {&da, &gb},       {&ea, &fb},       {&ea, &gb}};
    for (auto &p : parells)
        if (FallaTessimfPropers(*p[0], *p[1], d2)) return;
    // At an arc end, probes into every other row that ends there too.
    // The rows are taken in their order: the probe replaced keeps the value of the last one.
    auto Nodes = [&](uint32_t fila, const PUNT_2D &extrem, PUNT_2D *substituta, const PUNT_2D &o1, const PUNT_2D &o2,
                     const PUNT_2D &o3) {
        auto Prova = [&](uint32_t q) {
            if (q == fila || c->Arc[q].NVertexs < 2) return true;
            const PUNT_2D *vq = VertexsArc(c, &c->Arc[q]);
            const uint32_t nq = c->Arc[q].NVertexs;
            for (int e = 0; e < 2; e++) {
                if (!Ig(c, e ? vq[nq - 1] : vq[0], extrem)) continue;
                DesplacaPuntSobreArc(substituta, c, q, e ? nq - 1 : 0, nullptr, dp, e ? -1 : 1);
                if (FallaTessimfPropers(*substituta, o1, d2) || FallaTessimfPropers(*substituta, o2, d2) || FallaTessimfPropers(*substituta, o3, d2)) return false;
            }
            return true;
        };
        if (index) {
            try {
                for (uint32_t q : index->FilesAmbExtrem(c, fila, extrem))
                    if (!Prova(q)) return false;
                return true;
            } catch (const std::bad_alloc &) {
                // No room for the candidates: every row is looked at.
            }
        }
        if (c->OrdreFiles) {
            for (int64_t q = SeguentFilaTessim(c->OrdreFiles, kAbansFilesTessim); q != kFiFilesTessim;
                 q = SeguentFilaTessim(c->OrdreFiles, q))
                if (!Prova(uint32_t(q))) return false;
            return true;
        }
        for (uint32_t q = 0; q < c->NArcs; q++)
            if (!Prova(q)) return false;
        return true;
    };
    const uint32_t na = c->Arc[a].NVertexs, nb = c->Arc[b].NVertexs;
    if (s == 0 && r->TipusA == 1) {
        if (!Nodes(a, va[0], &ea, r->PuntB, fb, gb)) return;
    } else if (na == s + 2 && r->TipusA == 2) {
        if (!Nodes(a, va[na - 1], &da, r->PuntB, fb, gb)) return;
    }
    if (t == 0 && r->TipusB == 1) {
        if (!Nodes(b, vb[0], &gb, r->PuntA, da, ea)) return;
    } else if (nb == t + 2 && r->TipusB == 2) {
        if (!Nodes(b, vb[nb - 1], &fb, r->PuntA, da, ea)) return;
    }
    r->Valid = 1;
}

} // namespace

void CalculaApropamentSegments(APROPAMENT_SEGMENTS *r, CONTEXT_TESSIM *c, uint32_t a, uint32_t b, uint32_t s, uint32_t t)
{
    ApropamentSegments(r, c, a, b, s, t, nullptr, false);
}

int RecorreApropamentsSegments(CONTEXT_TESSIM *c, double m, void (*f)(void *, const APROPAMENT_SEGMENTS *), void *dades)
{
    IndexPropers index;
    if (index.Construeix(c, m)) return 1;
    std::vector<uint32_t> candidates;
    for (uint32_t a = 0; a < c->NArcs; a++) {
        if (c->Arc[a].NVertexs < 2) continue;
        if (index.FilesProperes(c, c->Arc[a].EnvBlocs.EnvTotal, a, &candidates)) return 1;
        for (uint32_t bb : candidates) {
            if (c->Arc[bb].NVertexs < 2 || !PropTessimfPropers(c->Arc[a].EnvBlocs.EnvTotal, c->Arc[bb].EnvBlocs.EnvTotal, m))
                continue;
            const PUNT_2D *va = VertexsArc(c, &c->Arc[a]);
            const uint32_t na = c->Arc[a].NVertexs, nb = c->Arc[bb].NVertexs;
            for (uint32_t s = 0; s + 1 < na; s++) {
                const ENVOLUPANT es{std::min(va[s].x, va[s + 1].x), std::max(va[s].x, va[s + 1].x),
                                    std::min(va[s].y, va[s + 1].y), std::max(va[s].y, va[s + 1].y)};
                const ARC_TESSIM *fb = &c->Arc[bb];
                for (uint32_t t = 0; t + 1 < nb;) {
                    // Whole blocks of segments whose envelopes lie beyond the margin are passed over, each to
                    // its own last segment.
                    if (t % 20 != 19 && !PropTessimfPropers(*EnvBlocArc(c, fb, 0, t / 20), es, m)) {
                        if (PropTessimfPropers(*EnvBlocArc(c, fb, 1, t / 400), es, m)) t = t / 20 * 20 + 19;
                        else if (PropTessimfPropers(*EnvBlocArc(c, fb, 2, t / 8000), es, m)) t = t / 400 * 400 + 399;
                        else t = t / 8000 * 8000 + 7999;
                        continue;
                    }
                    if (PropTessimfPropers(EnvSegmentTessimfPropers(c, bb, t), es, m)) {
                        APROPAMENT_SEGMENTS ap;
                        ApropamentSegments(&ap, c, a, bb, s, t, &index, true);
                        if (ap.Valid && (s == 0 || ap.TipusA != 1) && (t == 0 || ap.TipusB != 1) &&
                            ap.Distancia2 > c->DistanciaMinima2 && ap.Distancia2 < c->DistanciaMaxima2)
                            f(dades, &ap);
                    }
                    t++;
                }
            }
        }
    }
    return 0;
}

int CercaExtremsArcALlista(int32_t *p0, int32_t *p1, CONTEXT_TESSIM *c, uint32_t r, double f)
{
    const PUNT_2D *v = VertexsArc(c, &c->Arc[r]);
    *p0 = Localitza(c->Punts, v[0], f);
    *p1 = Localitza(c->Punts, v[c->Arc[r].NVertexs - 1], f);
    if (*p0 < 0 || *p1 < 0) {
        ErrorInternTessimf(__LINE__);
        return 1;
    }
    return 0;
}

uint32_t CercaPuntAnteriorMesProper(CONTEXT_TESSIM *c, const uint8_t *indicadors, const uint32_t *origen, uint32_t p,
                                    uint8_t mascara, double d)
{
    if (d == 0) return p;
    const LLISTA_PUNTS_ORDENADA &l = c->Punts;
    const PUNT_2D pp = l.Punt[p];
    int64_t millor = -1;
    double millor_d2 = 0;
    auto Candidat = [&](uint32_t k) {
        if (!(indicadors[k] & 0x01) || l.Sequencia[k] >= l.Sequencia[p] || origen[k] == p) return;
        if (mascara && !(l.Marca[k] & mascara)) return;
        if (!PuntsDinsTolerancia(pp.x, pp.y, l.Punt[k].x, l.Punt[k].y, d)) return;
        const double dd = D2(pp, l.Punt[k]);
        if (millor < 0 || dd < millor_d2) millor = k, millor_d2 = dd;
    };
    for (int64_t k = int64_t(p) - 1; k >= 0 && std::fabs(l.Punt[k].x - pp.x) <= d; k--) Candidat(uint32_t(k));
    for (uint32_t k = p + 1; k < l.NPunts && std::fabs(l.Punt[k].x - pp.x) <= d; k++) Candidat(k);
    return millor < 0 ? p : uint32_t(millor);
}

namespace {

// The first stage over the rows as they stand, in their order (an order list hung on c): each row v against
// every row i from v on whose envelope comes near it, segment by segment, the near pairs made nodes of both.
class PrimeraEtapaPropers {
  public:
    PrimeraEtapaPropers(CONTEXT_TESSIM *c, IndexPropers &index)
        : c_(c), index_(index), tt_(c->Tolerancies), m_(std::max(tt_.SnapArcs, tt_.Escurcades)), o_(c->OrdreFiles)
    {
    }
    PrimeraEtapaPropers(const PrimeraEtapaPropers &) = delete;
    PrimeraEtapaPropers &operator=(const PrimeraEtapaPropers &) = delete;
    // 0 nothing taken, 1 something taken, 2 failure (after its message).
    int Executa()
    {
        if (!IniciaLlinatge()) return 2;
        // v and i are positions, as over a consecutive array: they move as rows are made and removed before them.
        v_ = SeguentFilaTessim(o_, kAbansFilesTessim), i_ = kFiFilesTessim;
        RetenFilesTessim reten(o_, {&v_, &i_});
        while (v_ != kFiFilesTessim) {
            // Nothing holds an offset into the pools between two rows: the gaps the splits leave are closed here.
            CompactaMagatzemsTessimSiCal(c_);
            if (!c_->Arc[v_].NVertexs) {
                v_ = SeguentFilaTessim(o_, v_);
                continue;
            }
            const Pas p = RecorreFilesProperes();
            if (p == Pas::Error) return 2;
            // A row that collapsed left its place to the next one, which is taken at the same place.
            if (p == Pas::FilaVPlegada) continue;
            v_ = SeguentFilaTessim(o_, v_);
        }
        c_->Punts.MarcaActual = 0;
        return resultat_;
    }

  private:
    // How a step ended: go on, row v or row i collapsed (it is no longer at its place), or a failure.
    enum class Pas { Segueix, FilaVPlegada, FilaIPlegada, Error };
    // A near pair taken: the vertex (kind 1 or 2) or segment (kind 0) and the near point of each side, side A
    // on v and side B on i, A the earlier one along a row against itself.
    struct ParellaPresa {
        uint32_t q, s;
        PUNT_2D pa, pb;
        uint8_t ta, tb;
    };

    // Each row of the start and the pieces split off it, with the row's two ends and the points it was split
    // at: a foot is not cut into a row at a point that the row already has. Inside a cluster of nodes closer
    // than the tolerance, a foot that falls just past a piece's end (a short segment's envelope widened by
    // the precision holds it) snaps to the node beyond, and each such cut made a new piece whose own foot
    // fell past its other end: the pieces then folded back and forth between two nodes without end. With the
    // cuts of one row at one point made once, the cuts are bounded by the rows of the start times the points.
    // False after message 264.
    bool IniciaLlinatge()
    {
        try {
            llinatge_.resize(c_->NArcs);
            extrems_inicials_.resize(2 * size_t(c_->NArcs));
            for (uint32_t r = 0; r < c_->NArcs; r++) {
                llinatge_[r] = r;
                if (!c_->Arc[r].NVertexs) continue;
                const PUNT_2D *w = VertexsArc(c_, &c_->Arc[r]);
                extrems_inicials_[2 * size_t(r)] = w[0];
                extrems_inicials_[2 * size_t(r) + 1] = w[c_->Arc[r].NVertexs - 1];
            }
        } catch (const std::bad_alloc &) {
            MostraMissatgeErrorId(264);
            return false;
        }
        return true;
    }
    uint64_t ClauTall(int64_t r, uint32_t seq) const { return uint64_t(llinatge_[size_t(r)]) << 32 | seq; }
    // True when row r may be cut at the point p (insertion number seq): neither an end of its row of the start
    // nor a point the row was cut at before.
    bool PotTallar(int64_t r, const PUNT_2D &p, uint32_t seq) const
    {
        const uint32_t l = llinatge_[size_t(r)];
        return !Ig(c_, p, extrems_inicials_[2 * size_t(l)]) && !Ig(c_, p, extrems_inicials_[2 * size_t(l) + 1]) &&
               !talls_.count(ClauTall(r, seq));
    }
    // After row r was cut at the point seq: the piece that follows it is of its row. False after message 264.
    bool Tallat(int64_t r, uint32_t seq)
    {
        try {
            const int64_t nou = SeguentFilaTessim(o_, r);
            if (nou != kFiFilesTessim) {
                if (size_t(nou) >= llinatge_.size()) llinatge_.resize(size_t(nou) + 1);
                llinatge_[size_t(nou)] = llinatge_[size_t(r)];
            }
            talls_.insert(ClauTall(r, seq));
        } catch (const std::bad_alloc &) {
            MostraMissatgeErrorId(264);
            return false;
        }
        return true;
    }
    // The point x found in or put into the point list within the precision: *q the list's point, *moure when
    // it is another than x, *seq its insertion number. False when the list has no room.
    bool Enganxa(const PUNT_2D &x, PUNT_2D *q, bool *moure, uint32_t *seq)
    {
        uint32_t k = 0;
        PUNT_2D y = x;
        const int r = CercaOInsereixPuntAmbTolerancia(&y, &k, &c_->Punts, tt_.Precisio);
        if (r == PUNT_LLISTA_SENSE_MEMORIA) return false;
        *q = c_->Punts.Punt[k];
        *moure = r == PUNT_LLISTA_SUBSTITUEIX;
        *seq = c_->Punts.Sequencia[k];
        return true;
    }
    // The first candidate at or after position x (after it, with `despres`).
    int64_t SeguentCandidata(int64_t x, bool despres) const
    {
        if (x == kFiFilesTessim) return x;
        const uint64_t k = o_->Etiqueta[size_t(x)];
        const ORDRE_FILES_TESSIM *o = o_;
        const auto it = despres ? std::upper_bound(candidates_.begin(), candidates_.end(), k,
                                                   [o](uint64_t e, uint32_t l) { return e < o->Etiqueta[l]; })
                                : std::lower_bound(candidates_.begin(), candidates_.end(), k,
                                                   [o](uint32_t l, uint64_t e) { return o->Etiqueta[l] < e; });
        return it == candidates_.end() ? kFiFilesTessim : int64_t(*it);
    }
    // The rows from v on that may come within the margin of v, in order, found among the rows as they now
    // stand: every other row is passed over by the envelope test. After a change, while v lies inside the box
    // of the last search and no row was removed, the rows made or changed since are merged into the list:
    // every other row is as it stood then and was passed over for a box holding v. Searching the index again
    // after each pair taken cost a search and a sort of a few hundred candidates per pair. False after its
    // message.
    bool CercaCandidates(bool de_nou)
    {
        const ENVOLUPANT &e = c_->Arc[v_].EnvBlocs.EnvTotal;
        if (de_nou || !ActualitzaCandidates(e)) {
            canviades_.clear();
            env_cerca_ = e;
            vives_cerca_ = o_->NVives, insercions_cerca_ = o_->Insercions;
            return index_.FilesProperes(c_, e, v_, &candidates_) == 0;
        }
        return true;
    }
    // The rows made or changed since the last search merged into the candidates; false when the list must be
    // searched again.
    bool ActualitzaCandidates(const ENVOLUPANT &e)
    {
        const uint64_t fetes = o_->Insercions - insercions_cerca_;
        if (o_->Insercions < insercions_cerca_ || uint64_t(vives_cerca_) + fetes != o_->NVives) return false;
        if (!(env_cerca_.MinX <= e.MinX && e.MaxX <= env_cerca_.MaxX && env_cerca_.MinY <= e.MinY &&
              e.MaxY <= env_cerca_.MaxY))
            return false;
        if (canviades_.size() > candidates_.size() + 64) return false;
        const uint64_t clau = o_->Etiqueta[size_t(v_)];
        const ORDRE_FILES_TESSIM *o = o_;
        try {
            for (const uint32_t l : canviades_) {
                if (l >= c_->NArcs || !c_->Arc[l].NVertexs) continue;
                const uint64_t k = o->Etiqueta[l];
                if (k < clau || !PropTessimfPropers(env_cerca_, c_->Arc[l].EnvBlocs.EnvTotal, m_)) continue;
                const auto it = std::lower_bound(candidates_.begin(), candidates_.end(), k,
                                                 [o](uint32_t a, uint64_t b) { return o->Etiqueta[a] < b; });
                if (it != candidates_.end() && *it == l) continue;
                // Live rows' labels are distinct: another row there means the list no longer holds.
                if (it != candidates_.end() && o->Etiqueta[*it] == k) return false;
                candidates_.insert(it, l);
            }
        } catch (const std::bad_alloc &) {
            return false;
        }
        canviades_.clear();
        return true;
    }
    // Row x indexed as it now stands, and kept for the candidates. False after its message.
    bool Reindexa(int64_t x)
    {
        if (index_.Reindexa(c_, x)) return false;
        if (x < 0 || x >= int64_t(c_->NArcs)) return true;
        try {
            canviades_.push_back(uint32_t(x));
        } catch (const std::bad_alloc &) {
            MostraMissatgeErrorId(264);
            return false;
        }
        return true;
    }
    // Row x and the two rows after it (those a split made or changed) indexed as they now stand. False after
    // its message.
    bool ReindexaTres(int64_t x)
    {
        for (int k = 0; k < 3 && x != kFiFilesTessim; k++, x = SeguentFilaTessim(o_, x))
            if (!Reindexa(x)) return false;
        return true;
    }

    // Row v against each candidate from v on. Made again after every change.
    Pas RecorreFilesProperes()
    {
        if (!CercaCandidates(true)) return Pas::Error;
        for (i_ = v_; i_ != kFiFilesTessim;) {
            if (!c_->Arc[i_].NVertexs ||
                !PropTessimfPropers(c_->Arc[v_].EnvBlocs.EnvTotal, c_->Arc[i_].EnvBlocs.EnvTotal, m_)) {
                i_ = SeguentCandidata(i_, true);
                continue;
            }
            bool canvi = false;
            const Pas p = RecorreSegments(&canvi);
            if (p == Pas::Error || p == Pas::FilaVPlegada) return p;
            if (canvi && !CercaCandidates(false)) return Pas::Error;
            // A row i that collapsed left its place to the next row, which is taken next.
            i_ = SeguentCandidata(i_, p != Pas::FilaIPlegada);
        }
        return Pas::Segueix;
    }
    // Every segment h of v against every segment n of i whose envelopes come within the margin; *canvi when a
    // pair was taken.
    Pas RecorreSegments(bool *canvi)
    {
        for (uint32_t h = 0; h + 1 < c_->Arc[v_].NVertexs; h++)
            for (uint32_t n = 0; n + 1 < c_->Arc[i_].NVertexs;) {
                const ENVOLUPANT e = EnvSegmentTessimfPropers(c_, uint32_t(v_), h);
                if (SaltaBlocsLlunyans(e, &n)) continue;
                if (PropTessimfPropers(EnvSegmentTessimfPropers(c_, uint32_t(i_), n), e, m_)) {
                    const Pas p = TractaParella(h, n, canvi);
                    if (p != Pas::Segueix) return p;
                }
                n++;
            }
        return Pas::Segueix;
    }
    // True when the block of segments of i holding n lies beyond the margin of e: n goes to the last segment of
    // the largest such block (the three levels of block envelopes).
    bool SaltaBlocsLlunyans(const ENVOLUPANT &e, uint32_t *n) const
    {
        const ARC_TESSIM *fi = &c_->Arc[i_];
        const uint32_t k = *n;
        if (k % 20 == 19 || PropTessimfPropers(*EnvBlocArc(c_, fi, 0, k / 20), e, m_)) return false;
        if (PropTessimfPropers(*EnvBlocArc(c_, fi, 1, k / 400), e, m_)) *n = k / 20 * 20 + 19;
        else if (PropTessimfPropers(*EnvBlocArc(c_, fi, 2, k / 8000), e, m_)) *n = k / 400 * 400 + 399;
        else *n = k / 8000 * 8000 + 7999;
        return true;
    }
    // The nearest approach of segment h of v and segment n of i, taken when it is valid, looked at from its
    // own segments, between the precision and the tolerance of its class: both near points become nodes.
    Pas TractaParella(uint32_t h, uint32_t n, bool *canvi)
    {
        APROPAMENT_SEGMENTS r;
        ApropamentSegments(&r, c_, uint32_t(v_), uint32_t(i_), h, n, &index_, true);
        // A vertex is looked at as the second vertex of the segment before it, except the first of a row.
        const bool pren = r.Valid && (h == 0 || r.TipusA != 1) && (n == 0 || r.TipusB != 1) &&
                          r.Distancia2 < c_->DistanciaMaxima2 && r.Distancia2 > c_->DistanciaMinima2;
        if (!pren) return Pas::Segueix;
        ParellaPresa a{h, n, r.PuntA, r.PuntB, r.TipusA, r.TipusB};
        if (i_ == v_ && n < h) {
            std::swap(a.pa, a.pb);
            std::swap(a.ta, a.tb);
            std::swap(a.q, a.s);
        }
        if (a.ta == 2) a.q++;
        if (a.tb == 2) a.s++;
        if (a.ta == 0 && a.tb == 0) {
            ErrorInternTessimf(__LINE__);
            return Pas::Error;
        }
        // An approach at a free end is judged by the tolerance of short ends alone, whenever there is one.
        const uint32_t nv = c_->Arc[v_].NVertexs, ni = c_->Arc[i_].NVertexs;
        // The second end is looked at only when the first is not free.
        auto LliureA = [&] {
            return a.ta != 0 && (a.q == 0 || a.q == nv - 1) && index_.EsLliure(c_, uint32_t(v_), a.q != 0);
        };
        auto LliureB = [&] {
            return a.tb != 0 && (a.s == 0 || a.s == ni - 1) && index_.EsLliure(c_, uint32_t(i_), a.s != 0);
        };
        const bool escurcada = tt_.Escurcades != 0 && (LliureA() || LliureB());
        const double limit = escurcada ? tt_.Escurcades : tt_.SnapArcs;
        if (!(r.Distancia2 < limit * limit)) return Pas::Segueix;
        c_->Punts.MarcaActual = escurcada ? 1 : 2;
        resultat_ = 1;
        *canvi = true;
        return FesNodesParella(a);
    }
    // Both near points of a pair taken into the point list, then both rows cut there.
    Pas FesNodesParella(ParellaPresa &a)
    {
        PUNT_2D qa, qb;
        uint32_t seq_a = 0, seq_b = 0;
        switch (EnganxaCostat(v_, a.ta, &a.q, a.pa, &qa, &seq_a)) {
        case 1: return Pas::FilaVPlegada;
        case 2: return Pas::Error;
        }
        switch (EnganxaCostat(i_, a.tb, &a.s, a.pb, &qb, &seq_b)) {
        case 1: return i_ == v_ ? Pas::FilaVPlegada : Pas::FilaIPlegada;
        case 2: return Pas::Error;
        }
        bool tallada = false;
        if (!TallaFila(i_, a.tb, a.s, qb, seq_b, &tallada)) return Pas::Error;
        // The rows a split made or changed follow the ones split: both are indexed as they now stand.
        if (!ReindexaTres(i_)) return Pas::Error;
        if (!TallaFila(v_, a.ta, a.q, qa, seq_a, &tallada)) return Pas::Error;
        if (tallada) {
            if (!ReindexaTres(v_)) return Pas::Error;
            if (FilaAbansTessim(o_, v_, i_)) i_ = SeguentFilaTessim(o_, i_);
        }
        return Pas::Segueix;
    }
    // One side of a pair: its point (the vertex k of the row, or the near point p inside segment k) found in
    // or put into the point list, *q and *seq that point; a vertex that the list moves is moved in the row
    // (*k follows it). 0, 1 when the row collapsed, 2 failure (after its message).
    int EnganxaCostat(int64_t fila, uint8_t tipus, uint32_t *k, const PUNT_2D &p, PUNT_2D *q, uint32_t *seq)
    {
        bool moure = false;
        if (!Enganxa(tipus ? VertexsArc(c_, &c_->Arc[fila])[*k] : p, q, &moure, seq)) return 2;
        if (!tipus || !moure) return 0;
        const int rr = ReemplacaVertexArc(c_, uint32_t(fila), k, q);
        if (rr == 1) return 1;
        if (rr) return 2;
        return Reindexa(fila) ? 0 : 2;
    }
    // Row `fila` cut so that its near point (q; insertion number seq) is an end: inside segment k (kind 0)
    // where the row may be cut there, or at an interior vertex k. False after its message.
    bool TallaFila(int64_t fila, uint8_t tipus, uint32_t k, const PUNT_2D &q, uint32_t seq, bool *tallada)
    {
        *tallada = false;
        const uint32_t nv = c_->Arc[fila].NVertexs;
        if (tipus == 0) {
            if (!(k + 1 < nv && PotTallar(fila, q, seq))) return true;
            if (DivideixArc(c_, uint32_t(fila), k, &q) != 1) return false;
        } else {
            if (!(k > 0 && k + 1 < nv)) return true;
            if (DivideixArc(c_, uint32_t(fila), k, nullptr) != 1) return false;
        }
        *tallada = true;
        return Tallat(fila, seq);
    }

    CONTEXT_TESSIM *c_;
    IndexPropers &index_;
    const TOLERANCIES_TOPOLOGIA &tt_;
    const double m_;
    ORDRE_FILES_TESSIM *o_;
    int resultat_ = 0;
    int64_t v_ = kFiFilesTessim, i_ = kFiFilesTessim;
    std::vector<uint32_t> candidates_;
    // The box and the order's counts of the last search, and the rows indexed again since.
    ENVOLUPANT env_cerca_{};
    uint32_t vives_cerca_ = 0;
    uint64_t insercions_cerca_ = 0;
    std::vector<uint32_t> canviades_;
    std::vector<uint32_t> llinatge_;
    std::vector<PUNT_2D> extrems_inicials_;
    std::unordered_set<uint64_t> talls_;
};

// The first stage, with the rows' order as a linked list and the indexes of the rows near a row and of the
// rows' ends, so that a row is searched against the rows near it alone and a split moves no other row.
int PrimeraEtapa(CONTEXT_TESSIM *c)
{
    const TOLERANCIES_TOPOLOGIA &tt = c->Tolerancies;
    IndexPropers index;
    if (index.Construeix(c, std::max(tt.SnapArcs, tt.Escurcades))) return 2;
    ORDRE_FILES_TESSIM ordre;
    if (IniciaOrdreFilesTessim(c, &ordre)) return 2;
    // The rows back in order however the stage ends.
    struct Acaba {
        CONTEXT_TESSIM *c;
        ~Acaba() { AcabaOrdreFilesTessim(c); }
    } acaba{c};
    PrimeraEtapaPropers etapa(c, index);
    return etapa.Executa();
}

} // namespace

int AjustaArcsPropers(CONTEXT_TESSIM *c)
{
    TOLERANCIES_TOPOLOGIA &tt = c->Tolerancies;
    c->DistanciaMinima2 = double(tt.Precisio) * tt.Precisio;
    c->DistanciaMaxima2 = std::max(double(tt.SnapArcs) * tt.SnapArcs, double(tt.Escurcades) * tt.Escurcades);
    c->ModeCreuament = 0;
    if (tt.SnapArcs == 0 && tt.Escurcades == 0 && tt.SnapNodes == 0) return 0;
    // The distances to segments read the global tolerances: the ones the crossing search leaves, set here too
    // so that the step does not depend on what ran before it.
    EstableixToleranciesTopologia(tt.Precisio, tt.Precisio);
    int resultat = 0;
    if (tt.SnapArcs != 0 || tt.Escurcades != 0) {
        resultat = PrimeraEtapa(c);
        c->Punts.MarcaActual = 0;
        if (resultat == 2) return 2;
    }
    // Second stage: arc ends onto the nearest older arc end.
    LLISTA_PUNTS_ORDENADA &l = c->Punts;
    const uint32_t np = l.NPunts;
    double f = 0;
    if (np >= 2) {
        const double x0 = l.Punt[0].x, x1 = l.Punt[np - 1].x;
        if (x1 - x0 > 25 * DBL_EPSILON * std::max(std::fabs(x0), std::fabs(x1))) f = double(np - 1) / (x1 - x0);
    }
    std::vector<int64_t> desti;
    std::vector<uint8_t> ind;
    std::vector<uint32_t> origen;
    // Both ends' list positions per row, found once for the steps that leave the rows as they are.
    std::vector<int32_t> posicions;
    try {
        desti.assign(np, -1);
        ind.assign(np, 0);
        origen.assign(np, UINT32_MAX);
        posicions.assign(2 * size_t(c->NArcs), -1);
    } catch (...) {
        MostraMissatgeErrorId(264);
        return 2;
    }
    // Free ends found through cells of the row ends (no row moves meanwhile).
    ExtremsTessim extrems;
    if (extrems.Construeix(c)) return 2;
    for (uint32_t r = 0; r < c->NArcs; r++) {
        if (c->Arc[r].NVertexs < 2) continue;
        int32_t *p = &posicions[2 * size_t(r)];
        if (CercaExtremsArcALlista(&p[0], &p[1], c, r, f)) return 2;
        for (int e = 0; e < 2; e++)
            if (!ind[size_t(p[e])]) ind[size_t(p[e])] = uint8_t(0x01 | (extrems.EsLliure(c, r, e) ? 0x02 : 0));
    }
    for (uint32_t k = 0; k < np; k++)
        if (ind[k] & 0x01) origen[k] = k;
    for (uint32_t r = c->NArcs; r-- > 0;) {
        if (c->Arc[r].NVertexs < 2) continue;
        const int32_t *p = &posicions[2 * size_t(r)];
        for (int e = 1; e >= 0; e--) {
            const uint32_t pp = uint32_t(p[e]);
            if (desti[pp] >= 0) continue;
            uint32_t t = CercaPuntAnteriorMesProper(c, ind.data(), origen.data(), pp, 0, tt.SnapNodes);
            if (tt.Escurcades != 0 && tt.Escurcades > tt.SnapNodes && t == pp && (l.Marca[pp] & 0x01))
                t = CercaPuntAnteriorMesProper(c, ind.data(), origen.data(), pp, 0x01, tt.Escurcades);
            if (tt.SnapArcs != 0 && tt.SnapArcs > tt.SnapNodes && t == pp && (l.Marca[pp] & 0x02))
                t = CercaPuntAnteriorMesProper(c, ind.data(), origen.data(), pp, 0x02, tt.SnapArcs);
            desti[pp] = t;
            if (t != pp && !((ind[t] & 0x04) && l.Sequencia[origen[t]] < l.Sequencia[pp])) {
                ind[t] |= 0x04;
                origen[t] = pp;
            }
        }
    }
    for (uint32_t r = 0; r < c->NArcs; r++) {
        if (c->Arc[r].NVertexs < 2) continue;
        const int32_t *p = &posicions[2 * size_t(r)];
        for (int e = 0; e < 2; e++) {
            const uint32_t pp = uint32_t(p[e]);
            const uint32_t vv = origen[pp];
            if (desti[pp] == int64_t(pp) && (ind[pp] & 0x04) && (ind[pp] & 0x02) && vv != pp && vv < np &&
                !(ind[vv] & 0x02)) {
                desti[pp] = vv;
                desti[vv] = vv;
                ind[pp] &= uint8_t(~0x04);
            }
        }
    }
    // Chains: a point whose target moves on follows it while the next target stays within its distance.
    for (uint32_t j = 0; j < np; j++) {
        if (desti[j] < 0 || desti[j] == int64_t(j)) continue;
        const int64_t t = desti[j];
        if (desti[size_t(t)] < 0) {
            ErrorInternTessimf(__LINE__);
            return 2;
        }
        if (desti[size_t(t)] == t) continue;
        const double dist = (l.Marca[j] & 0x01) ? tt.Escurcades : (l.Marca[j] & 0x02) ? tt.SnapArcs : tt.SnapNodes;
        const PUNT_2D pj = l.Punt[j];
        int64_t u = desti[size_t(t)];
        if (!PuntsDinsTolerancia(pj.x, pj.y, l.Punt[u].x, l.Punt[u].y, dist)) {
            desti[j] = j;
            continue;
        }
        desti[j] = u;
        for (uint32_t passos = 0; passos < np; passos++) {
            const int64_t w = desti[size_t(desti[j])];
            if (w < 0) {
                ErrorInternTessimf(__LINE__);
                return 2;
            }
            if (w == desti[j] || !PuntsDinsTolerancia(pj.x, pj.y, l.Punt[w].x, l.Punt[w].y, dist)) break;
            desti[j] = w;
        }
    }
    // The ends found above hold for every row until one collapses (the rows after it move down a place):
    // nothing in this step changes the point list, and moving a row's ends touches that row alone.
    bool plegades = false;
    for (uint32_t r = 0; r < c->NArcs;) {
        if (c->Arc[r].NVertexs < 2) {
            r++;
            continue;
        }
        int32_t p[2];
        if (!plegades) p[0] = posicions[2 * size_t(r)], p[1] = posicions[2 * size_t(r) + 1];
        else if (CercaExtremsArcALlista(&p[0], &p[1], c, r, f)) return 2;
        bool plegat = false;
        for (int e = 0; e < 2 && !plegat; e++) {
            const int64_t t = desti[size_t(p[e])];
            if (t < 0) {
                ErrorInternTessimf(__LINE__);
                return 2;
            }
            if (t == p[e]) continue;
            uint32_t k = e ? c->Arc[r].NVertexs - 1 : 0;
            const PUNT_2D q = l.Punt[t];
            const int rr = ReemplacaVertexArc(c, r, &k, &q);
            resultat = 1;
            if (rr == 1) plegat = plegades = true;
            else if (rr) return 2;
            // The other end is located again: the row may have lost vertices.
            if (!plegat && e == 0 && CercaExtremsArcALlista(&p[0], &p[1], c, r, f)) return 2;
        }
        if (!plegat) r++;
    }
    return resultat;
}
