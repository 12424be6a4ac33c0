// Clean-up steps of the arc list: thinning, repeated two-vertex rows, closed three-vertex rows, free ends and
// short dangles; end snapping through the sorted point list and the joining of rows at pseudo-nodes; and the
// short clean-up of an edited ASCII file that searches no crossings.
//
// Out of memory inside a step is reported (message 264 shown by the operation that ran out) and ends the step
// with a failure, so that the job stops instead of going on with a list it could not finish.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "general/missatge.h"
#include "geometry/TopDBF_geom.h"
#include "geometry/mesurpla.h"
#include "topo/tessimf.h"
#include "topo/tessimf_extrems.h"
#include "vector/LibTop_topologia.h"

namespace {

bool Iguals(const CONTEXT_TESSIM *c, const PUNT_2D &a, const PUNT_2D &b)
{
    return PuntsDinsTolerancia(a.x, a.y, b.x, b.y, c->Tolerancies.Precisio) != 0;
}

const PUNT_2D &Primer(const CONTEXT_TESSIM *c, uint32_t r) { return VertexsArc(c, &c->Arc[r])[0]; }
const PUNT_2D &Darrer(const CONTEXT_TESSIM *c, uint32_t r)
{
    return VertexsArc(c, &c->Arc[r])[c->Arc[r].NVertexs - 1];
}

// The index of an end in the point list, the search started where the X interpolation puts it; -1 missing.
int32_t LocalitzaExtrem(const LLISTA_PUNTS_ORDENADA &l, const PUNT_2D &p)
{
    const uint32_t n = l.NPunts;
    if (!n) return -1;
    int32_t pista = 0;
    const double x0 = l.Punt[0].x, xn = l.Punt[n - 1].x;
    if (n > 1 && std::fabs(xn - x0) > 2.9802322e-6) {
        const double t = (p.x - x0) * double(n - 1) / (xn - x0);
        pista = t <= 0 ? 0 : t >= double(n - 1) ? int32_t(n - 1) : int32_t(t);
    }
    return CercaPuntLlistaOrdenada(l, p, pista, true);
}

struct NodeTaula {
    uint32_t fila[2];
    uint8_t estat;
    uint8_t extrem[2];
};

// The node table of the point list: the ends of every row entered in row order. 0, or 1 after a message.
int ConstrueixTaulaNodes(CONTEXT_TESSIM *c, std::vector<NodeTaula> &t, bool eliminacio)
{
    try {
        t.assign(c->Punts.NPunts, NodeTaula{{0, 0}, 0, {0, 0}});
    } catch (...) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    for (uint32_t s = 0; s < c->NArcs; s++) {
        if (!c->Arc[s].NVertexs) continue;
        const int32_t i0 = LocalitzaExtrem(c->Punts, Primer(c, s));
        if (i0 < 0) {
            ErrorInternTessimf(__LINE__);
            return 1;
        }
        if (Iguals(c, Primer(c, s), Darrer(c, s))) {
            t[size_t(i0)].estat = 255;
            continue;
        }
        const int32_t i1 = LocalitzaExtrem(c->Punts, Darrer(c, s));
        if (i1 < 0) {
            ErrorInternTessimf(__LINE__);
            return 1;
        }
        const int32_t idx[2] = {i0, i1};
        for (uint8_t e = 0; e < 2; e++) {
            NodeTaula &n = t[size_t(idx[e])];
            if (n.estat == 0) {
                n.fila[0] = s;
                n.extrem[0] = e;
                n.estat = 1;
            } else if (n.estat == 1 && !eliminacio) {
                n.fila[1] = s;
                n.extrem[1] = e;
                n.estat = 2;
            } else n.estat = 255;
        }
    }
    return 0;
}

// One clear mark per row, for rows taken out in one pass at the end. 0, or 1 after message 264.
int ReservaMarquesFilesTessim(const CONTEXT_TESSIM *c, std::vector<uint8_t> *treta)
{
    try {
        treta->assign(c->NArcs, 0);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    return 0;
}

} // namespace

// ---- Arc clean-up steps ----

namespace {

// Row j merged into row i as FusionaFilaRepetida does, its contents given back but the row left in place
// (empty) for the caller to take out with the others. 0; 1 out of memory (message 264 shown).
int FusionaFilaRepetidaSenseTreure(CONTEXT_TESSIM *c, uint32_t i, uint32_t j, bool invertit)
{
    if (FusionaEnllacosArcs(c, i, j)) return 1;
    CopiaIndicadorsArc(c, i, j);
    if (c->Arc[j].NValorsZ > 0 && FusionaValorsZArcs(c, i, j, invertit)) return 1;
    AlliberaContingutArc(c, j);
    c->NArcsEliminats++;
    return 0;
}

// Every row i in order merges each later row j that `repeteix` finds a repeat of it, in increasing order of
// j, as comparing i with every later row would. Only rows whose two key points (from `punts`) lie within the
// precision of i's, in the same order or (with `invers`) swapped, are compared: found through cells of the
// key points, so that the step costs about the rows and their repeats. The merged rows leave the list at the
// end in one pass, as removing each in turn would leave it. 0; 1 out of memory (message 264 shown).
template <class Punts, class Repeteix>
int FusionaFilesRepetides(CONTEXT_TESSIM *c, Punts punts, bool invers, Repeteix repeteix)
{
    const double t = c->Tolerancies.Precisio;
    const uint32_t n = c->NArcs;
    // Nothing is equal within no tolerance.
    if (n < 2 || !(t > 0)) return 0;
    const double mida = MidaCellaTessim(t);
    CellesTessim<4> celles;
    std::vector<uint8_t> treta;
    std::vector<uint32_t> candidats;
    int resultat = 0;
    try {
        std::vector<CellesTessim<4>::Entrada> e;
        e.reserve(n);
        for (uint32_t r = 0; r < n; r++) {
            PUNT_2D p[2];
            if (punts(r, p))
                e.push_back({{CellaTessim(p[0].x, mida), CellaTessim(p[0].y, mida), CellaTessim(p[1].x, mida),
                              CellaTessim(p[1].y, mida)},
                             r});
        }
        if (celles.Construeix(e)) return 1;
        treta.assign(n, 0);
        const std::vector<uint32_t> &valors = celles.Valors();
        for (uint32_t i = 0; i < n && !resultat; i++) {
            PUNT_2D p[2];
            if (treta[i] || !punts(i, p)) continue;
            candidats.clear();
            for (int sentit = 0; sentit < (invers ? 2 : 1); sentit++) {
                const PUNT_2D &a = p[sentit], &b = p[1 - sentit];
                const RangCellesTessim r[4] = {RangCellaTessim(a.x, mida), RangCellaTessim(a.y, mida),
                                               RangCellaTessim(b.x, mida), RangCellaTessim(b.y, mida)};
                for (int64_t k0 = r[0].de; k0 <= r[0].fins; k0++)
                    for (int64_t k1 = r[1].de; k1 <= r[1].fins; k1++)
                        for (int64_t k2 = r[2].de; k2 <= r[2].fins; k2++)
                            for (int64_t k3 = r[3].de; k3 <= r[3].fins; k3++) {
                                uint32_t ini = 0, m = 0;
                                if (!celles.Cerca({k0, k1, k2, k3}, &ini, &m)) continue;
                                for (uint32_t q = ini; q < ini + m; q++)
                                    if (valors[q] > i && !treta[valors[q]]) candidats.push_back(valors[q]);
                            }
            }
            std::sort(candidats.begin(), candidats.end());
            candidats.erase(std::unique(candidats.begin(), candidats.end()), candidats.end());
            for (uint32_t j : candidats) {
                bool invertit = false;
                if (!repeteix(i, j, &invertit)) continue;
                if (FusionaFilaRepetidaSenseTreure(c, i, j, invertit)) {
                    resultat = 1;
                    break;
                }
                treta[j] = 1;
            }
        }
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        resultat = 1;
    }
    if (!treta.empty()) TreuFilesMarcadesTessim(c, treta);
    return resultat;
}

} // namespace

int FusionaFilaRepetida(CONTEXT_TESSIM *c, uint32_t i, uint32_t j, bool invertit)
{
    if (FusionaFilaRepetidaSenseTreure(c, i, j, invertit)) return 1;
    EliminaArc(c, j);
    return 0;
}

int PseudogeneralitzaArcs(CONTEXT_TESSIM *c)
{
    EstableixToleranciesTopologia(c->Tolerancies.Pseudogeneralitzacio, c->Tolerancies.Precisio);
    for (uint32_t r = 0; r < c->NArcs; r++) {
        if (c->Arc[r].NVertexs <= 2) continue;
        bool tret = true;
        while (tret && c->Arc[r].NVertexs) {
            tret = false;
            for (uint32_t j = 0; j + 2 < c->Arc[r].NVertexs; j++) {
                const PUNT_2D *v = VertexsArc(c, &c->Arc[r]);
                if (PuntSobreSegment(&v[j + 1], &v[j], &v[j + 2], nullptr)) {
                    if (EliminaVertexArc(c, r, j + 1)) return 1;
                    tret = true;
                }
            }
            if (c->Arc[r].NVertexs == 1) {
                ErrorInternTessimf(__LINE__);
                return 1;
            }
        }
    }
    return 0;
}

int EliminaArcsDosVertexsDuplicats(CONTEXT_TESSIM *c)
{
    auto punts = [c](uint32_t r, PUNT_2D *p) {
        if (c->Arc[r].NVertexs != 2) return false;
        const PUNT_2D *v = VertexsArc(c, &c->Arc[r]);
        p[0] = v[0];
        p[1] = v[1];
        return true;
    };
    auto repeteix = [c](uint32_t i, uint32_t j, bool *invers) {
        const PUNT_2D *vi = VertexsArc(c, &c->Arc[i]), *vj = VertexsArc(c, &c->Arc[j]);
        const bool directe = Iguals(c, vj[0], vi[0]) && Iguals(c, vj[1], vi[1]);
        *invers = !directe && Iguals(c, vj[1], vi[0]) && Iguals(c, vj[0], vi[1]);
        return directe || *invers;
    };
    return FusionaFilesRepetides(c, punts, true, repeteix);
}

int TancaArcsDegenerats(CONTEXT_TESSIM *c)
{
    for (uint32_t r = 0; r < c->NArcs;) {
        if (!c->Arc[r].NVertexs) {
            r++;
            continue;
        }
        const int res = TancaArcDegenerat(c, r, nullptr);
        // A row whose repair ran out of memory is left as it was and not retried: the step reports it.
        if (res == 2) return 1;
        if (res != 1) r++;
    }
    return 0;
}

int EsExtremLliure(CONTEXT_TESSIM *c, uint32_t r, int e)
{
    if (c->Arc[r].NVertexs < 2) {
        ErrorInternTessimf(__LINE__);
        return 1;
    }
    if (Iguals(c, Primer(c, r), Darrer(c, r))) return 0;
    const PUNT_2D p = e ? Darrer(c, r) : Primer(c, r);
    for (uint32_t s = 0; s < c->NArcs; s++) {
        if (s == r || !c->Arc[s].NVertexs) continue;
        if (Iguals(c, p, Primer(c, s)) || Iguals(c, p, Darrer(c, s))) return 0;
    }
    return 1;
}

int EliminaPenjantsCurts(CONTEXT_TESSIM *c)
{
    // The ends of the rows still in, found through cells: rows are taken out as they go, and a row after
    // them sees them gone, as when each was removed in turn.
    ExtremsTessim extrems;
    std::vector<uint8_t> treta;
    if (ReservaMarquesFilesTessim(c, &treta)) return 1;
    if (extrems.Construeix(c)) return 1;
    for (uint32_t r = 0; r < c->NArcs; r++)
        if (c->Arc[r].NVertexs >= 2 && c->Arc[r].Longitud < c->Tolerancies.Allargades &&
            extrems.EsLliure(c, r, 0) + extrems.EsLliure(c, r, 1) == 1) {
            AlliberaContingutArc(c, r);
            extrems.Treu(r);
            treta[r] = 1;
            c->NArcsEliminats++;
        }
    TreuFilesMarcadesTessim(c, treta);
    return 0;
}

// ---- End snapping and pseudo-node joining ----

int AjustaExtremsArcs(CONTEXT_TESSIM *c)
{
    // Every end of every row may become a point of the list: kept in blocks while they go in, so that each
    // insertion moves a block's tail rather than the whole list's, and flat again for the steps after.
    LlistaPuntsBlocs punts;
    if (punts.Carrega(&c->Punts)) return 1;
    for (uint32_t r = 0; r < c->NArcs;) {
        if (!c->Arc[r].NVertexs) {
            r++;
            continue;
        }
        bool plegat = false;
        for (int e = 0; e < 2 && !plegat; e++) {
            uint32_t k = e ? c->Arc[r].NVertexs - 1 : 0;
            PUNT_2D p = VertexsArc(c, &c->Arc[r])[k];
            uint32_t i = 0;
            const int res = punts.CercaOInsereix(&p, &i, c->Tolerancies.Precisio);
            if (res == PUNT_LLISTA_SENSE_MEMORIA) return 1;
            if (res != PUNT_LLISTA_SUBSTITUEIX) continue;
            const PUNT_2D desti = punts.Element(i).punt;
            const int rv = ReemplacaVertexArc(c, r, &k, &desti);
            if (rv == TESSIM_SENSE_MEMORIA) return 1;
            plegat = rv == 1;
        }
        if (!plegat) r++;
    }
    return punts.Aplana(&c->Punts);
}

int EnllacosArcsIguals(CONTEXT_TESSIM *c, uint32_t a, uint32_t b)
{
    const uint32_t na = c->Arc[a].NEnllacos, nb = c->Arc[b].NEnllacos;
    if (na != nb) return 0;
    for (uint32_t i = 0; i < nb; i++) {
        bool trobat = false;
        for (uint32_t j = 0; j < na && !trobat; j++) trobat = EnllacosIguals(c, a, b, j, i) != 0;
        if (!trobat) return 0;
    }
    return 1;
}

void AlineaEnllacosArcs(CONTEXT_TESSIM *c, uint32_t a, uint32_t b)
{
    for (uint32_t i = 0; i < c->Arc[b].NEnllacos; i++)
        for (uint32_t j = 0; j < c->Arc[a].NEnllacos; j++)
            if (EnllacosIguals(c, a, b, j, i)) {
                IntercanviaEnllacos(c, a, b, j, i);
                break;
            }
}

namespace {

// Room for a row of n vertices (and nz Z values) with its block envelopes, so that nothing changes when it
// cannot be had. 0, or 1 after message 264.
int ReservaEspaiFila(CONTEXT_TESSIM *c, uint32_t n, uint32_t nz)
{
    if (AmpliaVertexs(c, n) || (nz && AmpliaValorsZ(c, nz))) return 1;
    uint32_t blocs = n - 1;
    for (int nivell = 0; nivell < 3; nivell++) {
        blocs = (blocs + 19) / 20;
        if (blocs >= 2 && AmpliaEnvBlocs(&c->EnvBlocs, nivell, blocs)) return 1;
    }
    return 0;
}

// Row r's vertices replaced by the n given, in the room already had.
void SubstitueixVertexsFila(CONTEXT_TESSIM *c, uint32_t r, uint32_t n, const PUNT_2D *v)
{
    AlliberaVertexsIEnvBlocsArc(c, r);
    c->Arc[r].Vertex = c->NVertexs;
    ReservaVertexs(c, n, v);
    c->Arc[r].NVertexs = n;
}

// Row a becomes the join of a and b; b keeps its contents for the caller to remove. 0 joined; 1 nothing
// changed (message shown); 2 joined, but a's block index ran out of memory (message shown).
int UneixFiles(CONTEXT_TESSIM *c, uint32_t a, uint32_t b, int ea, int eb)
{
    const ARC_TESSIM fa = c->Arc[a], fb = c->Arc[b];
    const uint32_t na = fa.NVertexs, nb = fb.NVertexs;
    if (na < 1 || nb < 1 || a == b) {
        ErrorInternTessimf(__LINE__);
        return 1;
    }
    const uint32_t n = na + nb - 1;
    std::vector<PUNT_2D> v;
    std::vector<double> z;
    uint32_t w = 0;
    try {
        v.resize(n);
        const PUNT_2D *va = VertexsArc(c, &fa), *vb = VertexsArc(c, &fb);
        for (uint32_t i = 0; i < na; i++) v[i] = va[ea == 0 ? na - 1 - i : i];
        for (uint32_t k = 1; k < nb; k++) v[na - 1 + k] = vb[eb == 0 ? k : nb - 1 - k];
        const double *za = ValorsZArc(c, &fa), *zb = ValorsZArc(c, &fb);
        if (za || zb) {
            const uint32_t wa = za ? uint32_t(fa.NValorsZ) : 0, wb = zb ? uint32_t(fb.NValorsZ) : 0;
            std::vector<double> comu;
            if (za) {
                const double *s = za + size_t(ea == 0 ? 0 : na - 1) * wa;
                for (uint32_t j = 0; j < wa; j++)
                    if (!EsValorZNul(s[j])) comu.push_back(s[j]);
            }
            if (zb) {
                const double *s = zb + size_t(eb == 1 ? nb - 1 : 0) * wb;
                for (uint32_t j = 0; j < wb; j++) {
                    if (EsValorZNul(s[j])) continue;
                    bool nou = true;
                    for (double x : comu) nou = nou && !SonValorsZIguals(x, s[j]);
                    if (nou) comu.push_back(s[j]);
                }
            }
            w = std::max({wa, uint32_t(comu.size()), wb});
            z.assign(size_t(n) * w, VALOR_Z_NUL);
            for (uint32_t i = 0; i + 1 < na && za; i++)
                std::copy_n(za + size_t(ea == 0 ? na - 1 - i : i) * wa, wa, z.begin() + ptrdiff_t(size_t(i) * w));
            std::copy(comu.begin(), comu.end(), z.begin() + ptrdiff_t(size_t(na - 1) * w));
            for (uint32_t k = 1; k < nb && zb; k++)
                std::copy_n(zb + size_t(eb == 0 ? k : nb - 1 - k) * wb, wb, z.begin() + ptrdiff_t(size_t(na - 1 + k) * w));
        }
    } catch (...) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    // All the room first, so that nothing changes when it cannot be had.
    if (ReservaEspaiFila(c, n, w ? n * w : 0)) return 1;
    SubstitueixVertexsFila(c, a, n, v.data());
    if (w) {
        c->Arc[a].ValorZ = c->NValorsZ;
        ReservaValorsZ(c, n * w, z.data());
        c->Arc[a].NValorsZ = int32_t(w);
    }
    const int env = CalculaEnvBlocsArc(c, a);
    c->Arc[a].Longitud += fb.Longitud;
    return env == 2 ? 2 : 0;
}

} // namespace

int ConcatenaArcs(CONTEXT_TESSIM *c, uint32_t a, uint32_t b, int ea, int eb)
{
    const int r = UneixFiles(c, a, b, ea, eb);
    if (r == 1) return 1;
    EliminaArc(c, b);
    return r == 2 ? 1 : 0;
}

namespace {

// The vertices of a row whose chain is being joined, kept aside until the chain is whole: read in either
// direction, so that a join turns a row round in no time and copies only the shorter of the two rows, and a
// chain of n rows costs n log n copies instead of the n squared of rewriting it at each join.
struct VertexsUnioTessim {
    std::deque<PUNT_2D> v;
    bool invers = false;
    size_t N() const { return v.size(); }
    const PUNT_2D &At(size_t i) const { return invers ? v[v.size() - 1 - i] : v[i]; }
    void PosaDarrere(const PUNT_2D &p) { invers ? v.push_front(p) : v.push_back(p); }
    void PosaDavant(const PUNT_2D &p) { invers ? v.push_back(p) : v.push_front(p); }
    void TreuPrimer() { invers ? v.pop_back() : v.pop_front(); }
};

// Rows joined as UneixFiles joins them, the vertices put back into the pool once per row at the end.
class UnionsDiferidesTessim {
public:
    explicit UnionsDiferidesTessim(CONTEXT_TESSIM *c) : c_(c), apart_(c->NArcs) {}
    // Row a becomes the join of a and b (the same vertices, in the same order, as UneixFiles gives); b keeps
    // its pool contents for the caller to give back. 0, or 1 after its message.
    int Uneix(uint32_t a, uint32_t b, int ea, int eb)
    {
        if (!c_->Arc[a].NVertexs || !c_->Arc[b].NVertexs || a == b) {
            ErrorInternTessimf(__LINE__);
            return 1;
        }
        try {
            VertexsUnioTessim &va = Obte(a), &vb = Obte(b);
            // a read from its far end to the node, b from the node to its far end; the node's vertex is a's.
            va.invers ^= ea == 0;
            vb.invers ^= eb == 1;
            if (va.N() >= vb.N()) {
                for (size_t k = 1; k < vb.N(); k++) va.PosaDarrere(vb.At(k));
                apart_[b].reset();
            } else {
                vb.TreuPrimer();
                for (size_t k = va.N(); k-- > 0;) vb.PosaDavant(va.At(k));
                apart_[a] = std::move(apart_[b]);
            }
        } catch (...) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        c_->Arc[a].Longitud += c_->Arc[b].Longitud;
        return 0;
    }
    // The joined rows' vertices into the pool and their block envelopes worked out. 0, or 1 after its message.
    int Desa(const std::vector<uint8_t> &eliminada)
    {
        std::vector<PUNT_2D> v;
        for (uint32_t r = 0; r < apart_.size(); r++) {
            if (!apart_[r] || eliminada[r]) continue;
            const VertexsUnioTessim &u = *apart_[r];
            const uint32_t n = uint32_t(u.N());
            try {
                v.resize(n);
            } catch (...) {
                MostraMissatgeErrorId(264);
                return 1;
            }
            for (uint32_t k = 0; k < n; k++) v[k] = u.At(k);
            apart_[r].reset();
            if (ReservaEspaiFila(c_, n, 0)) return 1;
            SubstitueixVertexsFila(c_, r, n, v.data());
            if (CalculaEnvBlocsArc(c_, r) == 2) return 1;
            CompactaMagatzemsTessimSiCal(c_);
        }
        return 0;
    }

private:
    VertexsUnioTessim &Obte(uint32_t r)
    {
        if (!apart_[r]) {
            auto u = std::make_unique<VertexsUnioTessim>();
            const PUNT_2D *p = VertexsArc(c_, &c_->Arc[r]);
            u->v.assign(p, p + c_->Arc[r].NVertexs);
            apart_[r] = std::move(u);
        }
        return *apart_[r];
    }
    CONTEXT_TESSIM *c_;
    std::vector<std::unique_ptr<VertexsUnioTessim>> apart_;
};

} // namespace

int EliminaPseudonodes(CONTEXT_TESSIM *c)
{
    if (!c->NArcs) return 0;
    std::vector<NodeTaula> t;
    if (ConstrueixTaulaNodes(c, t, false)) return 1;
    // Rows keep their index through the step: a joined row is emptied and marked, and the marked rows leave
    // the list at the end in one pass. Each row knows the node of each of its ends, so a join puts right
    // only the nodes at the far ends of the two rows. Both keep the cost of a join to the rows it joins.
    const uint32_t cap = UINT32_MAX;
    std::vector<uint32_t> node_extrem;
    std::vector<uint8_t> eliminada;
    try {
        node_extrem.assign(2 * size_t(c->NArcs), cap);
        eliminada.assign(c->NArcs, 0);
    } catch (...) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    for (size_t i = 0; i < t.size(); i++)
        if (t[i].estat == 2)
            for (int k = 0; k < 2; k++) node_extrem[2 * size_t(t[i].fila[k]) + t[i].extrem[k]] = uint32_t(i);
    // Rows with Z values are joined one join at a time (the node's values are gathered from both rows).
    bool amb_z = false;
    for (uint32_t r = 0; r < c->NArcs && !amb_z; r++) amb_z = c->Arc[r].NValorsZ > 0;
    std::unique_ptr<UnionsDiferidesTessim> diferides;
    if (!amb_z) {
        try {
            diferides = std::make_unique<UnionsDiferidesTessim>(c);
        } catch (...) {
            MostraMissatgeErrorId(264);
            return 1;
        }
    }
    int32_t unions = 0;
    int resultat = 0;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i].estat != 2 || t[i].fila[0] == t[i].fila[1]) continue;
        const uint32_t a = t[i].fila[0], b = t[i].fila[1];
        const int ea = t[i].extrem[0], eb = t[i].extrem[1];
        if (!EnllacosArcsIguals(c, a, b)) continue;
        AlineaEnllacosArcs(c, a, b);
        const int u = diferides ? diferides->Uneix(a, b, ea, eb) : UneixFiles(c, a, b, ea, eb);
        if (u == 1) {
            resultat = 1;
            break;
        }
        AlliberaContingutArc(c, b);
        eliminada[b] = 1;
        unions++;
        if (u == 2) {
            resultat = 1;
            break;
        }
        // a now runs from its far end (reversed when it met the node at its start) to b's far end.
        const uint32_t p = node_extrem[2 * size_t(a) + (1 - ea)], q = node_extrem[2 * size_t(b) + (1 - eb)];
        for (uint32_t j : {p, q}) {
            if (j == cap || j <= i || (j == q && q == p)) continue;
            NodeTaula &n = t[j];
            for (int k = 0; k < 2; k++) {
                if (ea == 0 && n.fila[k] == a) n.extrem[k] ^= 1;
                else if (n.fila[k] == b) {
                    n.fila[k] = a;
                    if (eb == 1) n.extrem[k] ^= 1;
                }
            }
            if (n.fila[0] > n.fila[1]) {
                std::swap(n.fila[0], n.fila[1]);
                std::swap(n.extrem[0], n.extrem[1]);
            }
        }
        node_extrem[2 * size_t(a)] = p;
        node_extrem[2 * size_t(a) + 1] = q;
        CompactaMagatzemsTessimSiCal(c);
    }
    // Whatever stopped the loop, the rows joined so far get their vertices back.
    if (diferides && diferides->Desa(eliminada)) resultat = 1;
    TreuFilesMarcadesTessim(c, eliminada);
    c->NArcsEliminats += unions;
    return resultat;
}

int EliminaArcsAmbExtremLliure(CONTEXT_TESSIM *c)
{
    if (!c->NArcs) return 0;
    std::vector<NodeTaula> t;
    if (ConstrueixTaulaNodes(c, t, true)) return 1;
    // A node held by one row end takes that row out, in node order; the row's other node, held by it alone,
    // has nothing left. Rows keep their index through the step and leave the list at the end in one pass.
    std::vector<uint8_t> treta;
    if (ReservaMarquesFilesTessim(c, &treta)) return 1;
    int32_t eliminats = 0;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i].estat != 1 || treta[t[i].fila[0]]) continue;
        const uint32_t r = t[i].fila[0];
        AlliberaContingutArc(c, r);
        treta[r] = 1;
        eliminats++;
    }
    TreuFilesMarcadesTessim(c, treta);
    c->NArcsEliminats += eliminats;
    return 0;
}

namespace {

int AjustaIEnllaca(CONTEXT_TESSIM *c, int (*pas)(CONTEXT_TESSIM *))
{
    AlliberaLlistaPuntsOrdenada(&c->Punts);
    if (InicialitzaLlistaPuntsOrdenada(&c->Punts) || AjustaExtremsArcs(c) || pas(c)) return 1;
    AlliberaLlistaPuntsOrdenada(&c->Punts);
    return 0;
}

} // namespace

int AjustaExtremsIEliminaPseudonodes(CONTEXT_TESSIM *c) { return AjustaIEnllaca(c, EliminaPseudonodes); }

int AjustaExtremsIEliminaArcsAmbExtremLliure(CONTEXT_TESSIM *c) { return AjustaIEnllaca(c, EliminaArcsAmbExtremLliure); }

// ---- Clean-up without crossing search ----

int DepuraArcsTessim(CONTEXT_TESSIM *c)
{
    c->Opcions |= TESSIM_INTERSECCIONS_FETES;
    if (c->MostraMissatges && !c->NArcs) {
        MostraMissatgeErrorId(7000);
        return 1;
    }
    c->NArcsEliminats = 0;
    if (c->Opcions & (TESSIM_ARCS | TESSIM_LINIES)) {
        if (c->Tolerancies.Pseudogeneralitzacio != 0 && !(c->Opcions & TESSIM_SENSE_INTERSECCIONS) &&
            PseudogeneralitzaArcs(c))
            return 1;
        AlliberaLlistaPuntsOrdenada(&c->Punts);
        if (InicialitzaLlistaPuntsOrdenada(&c->Punts) || AjustaExtremsArcs(c)) return 1;
        // Repeats have the same envelope within the precision: its corners are the key points.
        auto punts = [c](uint32_t r, PUNT_2D *p) {
            const ARC_TESSIM &a = c->Arc[r];
            if (!a.NVertexs) return false;
            p[0] = PUNT_2D{a.EnvBlocs.EnvTotal.MinX, a.EnvBlocs.EnvTotal.MinY};
            p[1] = PUNT_2D{a.EnvBlocs.EnvTotal.MaxX, a.EnvBlocs.EnvTotal.MaxY};
            return true;
        };
        auto repeteix = [c](uint32_t i, uint32_t j, bool *invertit) {
            const ARC_TESSIM &ai = c->Arc[i], &aj = c->Arc[j];
            const uint32_t n = ai.NVertexs;
            const ENVOLUPANT &ei = ai.EnvBlocs.EnvTotal, &ej = aj.EnvBlocs.EnvTotal;
            if (!n || n != aj.NVertexs || !Iguals(c, PUNT_2D{ei.MinX, ei.MinY}, PUNT_2D{ej.MinX, ej.MinY}) ||
                !Iguals(c, PUNT_2D{ei.MaxX, ei.MaxY}, PUNT_2D{ej.MaxX, ej.MaxY}))
                return false;
            const PUNT_2D *vi = VertexsArc(c, &ai), *vj = VertexsArc(c, &aj);
            bool repeteix = true;
            for (uint32_t k = 0; k < n && repeteix; k++) repeteix = Iguals(c, vi[k], vj[k]);
            if (!repeteix) {
                repeteix = true;
                for (uint32_t k = 0; k < n && repeteix; k++) repeteix = Iguals(c, vi[k], vj[n - 1 - k]);
            }
            *invertit = !(Iguals(c, vi[0], vj[0]) && (n < 2 || Iguals(c, vi[1], vj[1])));
            return repeteix;
        };
        if (FusionaFilesRepetides(c, punts, false, repeteix)) return 1;
        for (uint32_t r = 0; r < c->NArcs; r++)
            if (c->Arc[r].NVertexs) LongitudPolilinia(VertexsArc(c, &c->Arc[r]), c->Arc[r].NVertexs, &c->Arc[r].Longitud);
        if (c->Tolerancies.Allargades != 0 && EliminaPenjantsCurts(c)) return 1;
        if (EliminaPseudonodes(c)) return 1;
        AlliberaLlistaPuntsOrdenada(&c->Punts);
    }
    if (c->Opcions & TESSIM_SENSE_ESCRIPTURA) return 0;
    // Writing the vertex block belongs to the intersection phase, which this build does not have yet.
    MostraMissatgeErrorId(480);
    return 1;
}
