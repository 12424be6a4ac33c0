// Rows rebuilt from the segment graph that the sweep leaves: a row runs from an event along pieces through
// every event where lines merely pass and stops at a node; its links, flags and reading order come from the
// row that its first piece belongs to, its Z values are carried over or interpolated. Rows that leave an
// event along pieces to the same neighbour are merged, and the two halves of a line started in its middle
// are joined.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "general/missatge.h"
#include "general/numeric.h"
#include "geometry/TopDBF_geom.h"
#include "topo/llistapunts.h"
#include "topo/memoria_tessim.h"
#include "topo/tessim2r.h"
#include "vector/LibTop.h"

namespace {

const double kSenseZ = -1e300;

// One row as it is traced.
struct FilaTracada {
    std::vector<PUNT_2D> v;
    std::vector<std::vector<double>> z; // per vertex
    bool amb_z = true; // false when no input row has Z values: none is then gathered
};

// The rows traced from one event. An event where a collinear run was cut holds a piece per source row, and
// each piece leaves as a row of its own that then merges into the first: the first piece not yet taken is
// kept as a cursor (pieces are never given back), and the entries are grouped by the event at their other
// end, so that finding the row to merge with looks at the pieces towards one neighbour only.
struct FilesDEsdeveniment {
    uint16_t lliure = 0;                              // no piece before it is left
    std::vector<std::pair<int32_t, uint16_t>> veins; // (other end, position), sorted; empty until needed
};

// The first piece of the event not yet taken, from the cursor; NTrams when none.
uint16_t PrimerLliure(const ESDEVENIMENT *e, FilesDEsdeveniment &g)
{
    while (g.lliure < e->NTrams && e->Trams[g.lliure].Consumit) g.lliure++;
    return g.lliure;
}

bool FallaMemoria()
{
    if (LiniaPrimeraFallada == 0) LiniaPrimeraFallada = __LINE__;
    return false;
}

// The Z values of a piece at an event: the input vertex's own values, or interpolated inside the input segment.
void ValorsZTram(ESTAT_ESCOMBRAT &esc, const CONTEXT_TESSIM *c, const TRAM &t, const PUNT_2D &p,
                 std::vector<double> *valors)
{
    valors->clear();
    if (t.Arc >= c->NArcs) return;
    const ARC_TESSIM &a = c->Arc[t.Arc];
    if (a.NValorsZ <= 0 || t.VertexAqui >= a.NVertexs || t.VertexAltre >= a.NVertexs) return;
    const PUNT_2D *v = VertexsArc(c, &a);
    const double *z = ValorsZArc(c, &a);
    if (!v || !z) return;
    const uint32_t w = uint32_t(a.NValorsZ);
    const PUNT_2D &pi = v[t.VertexAqui], &pj = v[t.VertexAltre];
    PUNT_2D k = p;
    for (uint32_t q = 0; q < w; q++) {
        double val;
        if (ComparaPuntsEscombrat(esc, &(k = p), &pi, 0, esc.Tolerancia) == 0)
            val = z[size_t(t.VertexAqui) * w + q];
        else if (ComparaPuntsEscombrat(esc, &(k = p), &pj, 0, esc.Tolerancia) == 0)
            val = z[size_t(t.VertexAltre) * w + q];
        else {
            const double zi = z[size_t(t.VertexAqui) * w + q], zj = z[size_t(t.VertexAltre) * w + q];
            val = EsValorZNul(zi) || EsValorZNul(zj) ? kSenseZ : InterpolaZ(zi, zj, &pi, &p, &pj);
        }
        valors->push_back(val);
    }
}

void AfegeixValorsZVertex(ESTAT_ESCOMBRAT &esc, const CONTEXT_TESSIM *c, const PUNT_2D &p, const TRAM *sortint,
                          const TRAM *arribant, FilaTracada *f)
{
    if (!f->amb_z) return;
    std::vector<double> llista, aux;
    if (arribant) ValorsZTram(esc, c, *arribant, p, &llista);
    if (sortint && (!arribant || sortint->Arc != arribant->Arc)) {
        ValorsZTram(esc, c, *sortint, p, &aux);
        for (double z : aux) {
            bool hi_es = false;
            for (double y : llista) hi_es = hi_es || DoublesIguals(y, z);
            if (!hi_es) llista.push_back(z);
        }
    }
    f->z.push_back(llista);
}

// The piece to continue by at C, reached from P by the entry at position n; -1 when C is a node.
int32_t TramSeguentDePas(ESTAT_ESCOMBRAT &esc, CONTEXT_TESSIM *c, int32_t P, uint16_t n, int32_t C)
{
    ESDEVENIMENT *e = DonaEsdeveniment(esc, C);
    if (!e || e->TipusPas == 1) return -1;
    auto Altre = [](const TRAM &t) { return int32_t(t.Extrem == 0 ? t.EsdevenimentDret : t.EsdevenimentEsquerre); };
    int32_t Q = -1, candidat = -1;
    bool tots = true;
    for (uint16_t i = 0; i < e->NTrams; i++) {
        if (i == n) continue;
        const int32_t o = Altre(e->Trams[i]);
        if (o == P) continue;
        if (Q < 0) Q = o;
        if (o != Q) tots = false;
        if (candidat < 0 && !e->Trams[i].Consumit && o == Q) candidat = i;
    }
    if (candidat >= 0 && Q >= 0 && tots) {
        if (e->TipusPas == 2) return candidat;
        if (e->NTrams % 2 == 0) {
            bool equilibrat = true;
            for (uint16_t x = 0; x < e->NTrams && equilibrat; x++) {
                if (e->Trams[x].Consumit) continue;
                int a_p = 0, altres = 0;
                for (uint16_t y = 0; y < e->NTrams; y++) {
                    const uint32_t ax = e->Trams[x].Arc, ay = e->Trams[y].Arc;
                    const bool igual = ax == ay || (ax < c->NArcs && ay < c->NArcs && EnllacosArcsIguals(c, ax, ay) &&
                                                    c->Arc[ax].Indicadors == c->Arc[ay].Indicadors);
                    if (!igual) continue;
                    if (Altre(e->Trams[y]) == P) a_p++;
                    else altres++;
                }
                equilibrat = a_p == altres;
            }
            if (equilibrat) {
                e->TipusPas = 2;
                return candidat;
            }
        }
    }
    e->TipusPas = 1;
    return -1;
}

// Traces one row from S; its first piece is written out. False on failure.
bool SegueixArcResultat(ESTAT_ESCOMBRAT &esc, CONTEXT_TESSIM *c, int32_t S, int32_t fila, FilaTracada *f, TRAM *primer,
                        int32_t *primer_vei, FilesDEsdeveniment &g)
{
    int32_t C = S, anterior = -1;
    TRAM arribant{};
    bool amb_arribant = false;
    uint16_t pos_arribada = 0;
    for (bool inici = true;; inici = false) {
        ESDEVENIMENT *e = DonaEsdeveniment(esc, C);
        if (!e) return false;
        const PUNT_2D p = e->Punt;
        f->v.push_back(p);
        if (!inici && C == S) { // a closed ring
            AfegeixValorsZVertex(esc, c, p, nullptr, amb_arribant ? &arribant : nullptr, f);
            return true;
        }
        int32_t k = -1;
        if (inici) {
            if (const uint16_t i = PrimerLliure(e, g); i < e->NTrams) k = i;
            if (k < 0) {
                ErrorInternEscombrat(__LINE__);
                return false;
            }
        } else {
            k = TramSeguentDePas(esc, c, anterior, pos_arribada, C);
            if (k < 0) {
                AfegeixValorsZVertex(esc, c, p, nullptr, &arribant, f);
                return true;
            }
        }
        e = DonaEsdeveniment(esc, C);
        TRAM &t = e->Trams[k];
        t.Consumit = 1;
        t.ArcResultat = fila;
        const int32_t N = int32_t(t.Extrem == 0 ? t.EsdevenimentDret : t.EsdevenimentEsquerre);
        const uint16_t pn = t.Extrem == 0 ? t.PosicioDret : t.PosicioEsquerre;
        const TRAM sortint = t;
        if (inici) {
            *primer = sortint;
            *primer_vei = N;
        }
        AfegeixValorsZVertex(esc, c, p, &sortint, amb_arribant ? &arribant : nullptr, f);
        ESDEVENIMENT *en = DonaEsdeveniment(esc, N);
        if (!en || pn >= en->NTrams) {
            ErrorInternEscombrat(__LINE__);
            return false;
        }
        en->Trams[pn].Consumit = 1;
        en->Trams[pn].ArcResultat = fila;
        arribant = en->Trams[pn];
        amb_arribant = true;
        pos_arribada = pn;
        anterior = C;
        C = N;
    }
}

// Writes a traced row as row `fila` of R with the links, flags and order of the input row `origen`.
bool EscriuFila(CONTEXT_TESSIM *R, const CONTEXT_TESSIM *c, uint32_t fila, uint32_t origen, const FilaTracada &f)
{
    ARC_TESSIM &a = R->Arc[fila];
    memset(&a, 0, sizeof(a));
    const uint32_t nv = uint32_t(f.v.size());
    a.Vertex = R->NVertexs;
    if (!ReservaVertexs(R, nv, f.v.data())) return FallaMemoria();
    R->Arc[fila].NVertexs = nv;
    size_t w = 0;
    for (const auto &z : f.z) w = std::max(w, z.size());
    if (w) {
        std::vector<double> zs(size_t(nv) * w, kSenseZ);
        for (size_t i = 0; i < f.z.size() && i < nv; i++)
            std::copy(f.z[i].begin(), f.z[i].end(), zs.begin() + ptrdiff_t(i * w));
        R->Arc[fila].ValorZ = R->NValorsZ;
        if (!ReservaValorsZ(R, uint32_t(zs.size()), zs.data())) return FallaMemoria();
        R->Arc[fila].NValorsZ = int32_t(w);
    }
    const ARC_TESSIM &o = c->Arc[origen];
    if (o.NEnllacos) {
        R->Arc[fila].Enllac = R->NEnllacos;
        if (!ReservaEnllacosAtribut(R, o.NEnllacos, EnllacosArc(c, &o))) return FallaMemoria();
        R->Arc[fila].NEnllacos = o.NEnllacos;
    }
    R->Arc[fila].Indicadors = o.Indicadors;
    R->Arc[fila].Ordre = o.Ordre;
    if (CalculaEnvBlocsArc(R, fila) == 2) return FallaMemoria();
    return true;
}

bool AmpliaFilesTessim2rArcs(CONTEXT_TESSIM *R, int percentatge)
{
    if (R->NArcs < R->NArcsReservats) return true;
    const uint64_t nou = uint64_t(R->NArcsReservats) + CreixementArcsResultat(R->NArcsReservats, percentatge);
    if (nou > UINT32_MAX / sizeof(ARC_TESSIM)) {
        MostraMissatgeErrorId(264);
        return FallaMemoria();
    }
    void *p = ReassignaZerosTessim(R->Arc, size_t(nou) * sizeof(ARC_TESSIM), size_t(R->NArcsReservats) * sizeof(ARC_TESSIM));
    if (!p) {
        MostraMissatgeErrorId(264);
        return FallaMemoria();
    }
    R->Arc = static_cast<ARC_TESSIM *>(p);
    R->NArcsReservats = uint32_t(nou);
    return true;
}

// Joins the last two rows of R when they start at the same point with equal links and flags: the first
// becomes the second reversed followed by itself. The joined row is written at the end of the pools, so
// rows of different Z widths each keep a stretch of their own.
bool UneixDarrersArcs(CONTEXT_TESSIM *R)
{
    if (R->NArcs < 2) return true;
    const uint32_t ia = R->NArcs - 2, ib = R->NArcs - 1;
    ARC_TESSIM &A = R->Arc[ia], &B = R->Arc[ib];
    if (!A.NVertexs || !B.NVertexs) return true;
    const PUNT_2D a0 = VertexsArc(R, &A)[0], b0 = VertexsArc(R, &B)[0];
    if (a0.x != b0.x || a0.y != b0.y) return true;
    if (R->NArcs >= 3) {
        const ARC_TESSIM &T = R->Arc[R->NArcs - 3];
        if (T.NVertexs) {
            const PUNT_2D t0 = VertexsArc(R, &T)[0];
            if (t0.x == a0.x && t0.y == a0.y) return true;
        }
    }
    if (!EnllacosArcsIguals(R, ia, ib) || A.Indicadors != B.Indicadors) return true;
    const uint32_t na = A.NVertexs, nb = B.NVertexs;
    const int32_t wa = std::max(A.NValorsZ, 0), wb = std::max(B.NValorsZ, 0);
    const int32_t w = std::max(wa, wb);
    std::vector<PUNT_2D> v;
    std::vector<double> z;
    const PUNT_2D *va = VertexsArc(R, &A), *vb = VertexsArc(R, &B);
    const double *za = ValorsZArc(R, &A), *zb = ValorsZArc(R, &B);
    auto PosaZ = [&](const double *src, int32_t ws, uint32_t k) {
        for (int32_t q = 0; q < w; q++) z.push_back(src && q < ws ? src[size_t(k) * size_t(ws) + size_t(q)] : kSenseZ);
    };
    for (uint32_t k = nb; k-- > 1;) {
        v.push_back(vb[k]);
        if (w) PosaZ(zb, wb, k);
    }
    for (uint32_t k = 0; k < na; k++) {
        v.push_back(va[k]);
        if (!w) continue;
        if (k > 0) {
            PosaZ(za, wa, k);
            continue;
        }
        // The shared first vertex: A's values, then B's that differ, as where a row passes from one arc to
        // another; B's heights there are not lost when A has none.
        std::vector<double> u;
        for (int32_t q = 0; za && q < wa; q++)
            if (!EsValorZNul(za[q])) u.push_back(za[q]);
        for (int32_t q = 0; zb && q < wb; q++) {
            bool hi_es = EsValorZNul(zb[q]);
            for (double y : u) hi_es = hi_es || DoublesIguals(y, zb[q]);
            if (!hi_es) u.push_back(zb[q]);
        }
        u.resize(size_t(w), kSenseZ);
        z.insert(z.end(), u.begin(), u.end());
    }
    EliminaArc(R, ib);
    ARC_TESSIM &A2 = R->Arc[ia];
    AlliberaValorsZDeArc(R, ia);
    AlliberaVertexsIEnvBlocsArc(R, ia);
    A2.Vertex = R->NVertexs;
    if (!ReservaVertexs(R, uint32_t(v.size()), v.data())) return FallaMemoria();
    R->Arc[ia].NVertexs = uint32_t(v.size());
    R->Arc[ia].NValorsZ = 0;
    if (w) {
        R->Arc[ia].ValorZ = R->NValorsZ;
        if (!ReservaValorsZ(R, uint32_t(z.size()), z.data())) return FallaMemoria();
        R->Arc[ia].NValorsZ = w;
    }
    return CalculaEnvBlocsArc(R, ia) != 2 || FallaMemoria();
}

// The two ends of a rebuilt row into the sorted point list, kept in blocks while the rows are traced: a
// row's far end lies ahead of the events still to come, so that each start went in before the ends of the
// rows still open and moved them all in a flat list. False when the list cannot grow (message shown).
bool RegistraExtrems(const CONTEXT_TESSIM *R, uint32_t fila, LlistaPuntsBlocs &punts)
{
    const ARC_TESSIM &a = R->Arc[fila];
    if (!a.NVertexs) return true;
    const PUNT_2D *v = VertexsArc(R, &a);
    uint32_t idx;
    PUNT_2D p0 = v[0], p1 = v[a.NVertexs - 1];
    return punts.CercaOInsereix(&p0, &idx, R->Tolerancies.Precisio) != PUNT_LLISTA_SENSE_MEMORIA &&
           punts.CercaOInsereix(&p1, &idx, R->Tolerancies.Precisio) != PUNT_LLISTA_SENSE_MEMORIA;
}

// 0 failure, 1 a row was made and pieces are left, 2 a row was made and none is left, 3 nothing to do. The
// row is traced in f, whose lists are kept from row to row: a rebuilding makes a row for every few events,
// and allocating the lists afresh for each cost more than tracing it.
int ConstrueixArcsDEsdeveniment(ESTAT_ESCOMBRAT &esc, int32_t E, CONTEXT_TESSIM *c, CONTEXT_TESSIM *R, int percentatge,
                                FilaTracada &f, FilesDEsdeveniment &g)
{
    ESDEVENIMENT *e = DonaEsdeveniment(esc, E);
    if (!e || !e->NTrams) return 3;
    if (PrimerLliure(e, g) >= e->NTrams) return 3;
    if (!AmpliaFilesTessim2rArcs(R, percentatge)) return 0;
    const uint32_t fila = R->NArcs;
    f.v.clear();
    f.z.clear();
    TRAM primer{};
    int32_t vei = -1;
    if (!SegueixArcResultat(esc, c, E, int32_t(fila), &f, &primer, &vei, g)) return 0;
    if (!EscriuFila(R, c, fila, primer.Arc, f)) {
        MostraMissatgeErrorId(264);
        return 0;
    }
    R->NArcs++;
    // A piece of an earlier row that leaves E to the same neighbour: the two rows are one stretch (the first
    // such piece in the event's order).
    e = DonaEsdeveniment(esc, E);
    const auto Altre = [](const TRAM &t) { return int32_t(t.Extrem == 0 ? t.EsdevenimentDret : t.EsdevenimentEsquerre); };
    if (g.veins.empty()) {
        g.veins.reserve(e->NTrams);
        for (uint16_t i = 0; i < e->NTrams; i++) g.veins.emplace_back(Altre(e->Trams[i]), i);
        std::sort(g.veins.begin(), g.veins.end());
    }
    for (auto it = std::lower_bound(g.veins.begin(), g.veins.end(), std::make_pair(vei, uint16_t(0)));
         it != g.veins.end() && it->first == vei; ++it) {
        const uint16_t i = it->second;
        const TRAM &t = e->Trams[i];
        if (!t.Consumit || t.ArcResultat < 0 || t.ArcResultat == int32_t(fila)) continue;
        const uint32_t anterior = uint32_t(t.ArcResultat);
        if (R->Arc[anterior].NVertexs != R->Arc[fila].NVertexs) continue;
        if (FusionaEnllacosArcs(R, anterior, fila) == TESSIM_SENSE_MEMORIA) return 0;
        CopiaIndicadorsArc(R, anterior, fila);
        if (R->Arc[fila].NValorsZ > 0) {
            const PUNT_2D *va = VertexsArc(R, &R->Arc[anterior]), *vf = VertexsArc(R, &R->Arc[fila]);
            const double p = R->Tolerancies.Precisio;
            const bool directe = PuntsDinsTolerancia(va[0].x, va[0].y, vf[0].x, vf[0].y, p) &&
                                 PuntsDinsTolerancia(va[1].x, va[1].y, vf[1].x, vf[1].y, p);
            if (FusionaValorsZArcs(R, anterior, fila, !directe)) return 0;
        }
        EliminaArc(R, fila);
        break;
    }
    e = DonaEsdeveniment(esc, E);
    return PrimerLliure(e, g) < e->NTrams ? 1 : 2;
}

// The rows of c in their reading order, stably (ComparaArcsPerOrdre): the rows' positions sorted and the rows
// moved once, instead of a merge sort moving the large records at each of its passes. With reading orders
// within a few times the rows, the positions are counted into place by order, and each run of one order
// (the pieces of one input row) is put in vertex count order, stably.
void OrdenaArcsPerOrdre(CONTEXT_TESSIM *c)
{
    const uint32_t n = c->NArcs;
    if (n < 2) return;
    uint32_t maxim = 0;
    bool ordenats = true;
    for (uint32_t i = 0; i < n; i++) {
        maxim = std::max(maxim, c->Arc[i].Ordre);
        if (i && ComparaArcsPerOrdre(&c->Arc[i - 1], &c->Arc[i]) > 0) ordenats = false;
    }
    if (ordenats) return;
    const auto Menor = [](const ARC_TESSIM &a, const ARC_TESSIM &b) { return ComparaArcsPerOrdre(&a, &b) < 0; };
    std::vector<ARC_TESSIM> copia;
    std::vector<uint32_t> posicions, comptes;
    bool comptats = uint64_t(maxim) <= 4 * uint64_t(n);
    if (comptats) {
        try {
            copia.assign(c->Arc, c->Arc + n);
            posicions.resize(n);
            comptes.assign(size_t(maxim) + 2, 0);
        } catch (...) {
            comptats = false;
        }
    }
    if (!comptats) {
        std::stable_sort(c->Arc, c->Arc + n, Menor);
        return;
    }
    for (uint32_t i = 0; i < n; i++) comptes[size_t(copia[i].Ordre) + 1]++;
    for (size_t k = 1; k < comptes.size(); k++) comptes[k] += comptes[k - 1];
    for (uint32_t i = 0; i < n; i++) posicions[comptes[copia[i].Ordre]++] = i;
    // Within a run of one order, by vertex count, keeping the rows' order among equals.
    const auto MenysVertexs = [&copia](uint32_t a, uint32_t b) { return copia[a].NVertexs < copia[b].NVertexs; };
    for (uint32_t inici = 0; inici < n;) {
        uint32_t fi = inici + 1;
        while (fi < n && copia[posicions[fi]].Ordre == copia[posicions[inici]].Ordre) fi++;
        if (fi - inici > 1) std::stable_sort(posicions.begin() + inici, posicions.begin() + fi, MenysVertexs);
        inici = fi;
    }
    for (uint32_t i = 0; i < n; i++) c->Arc[i] = copia[posicions[i]];
}

} // namespace

uint32_t CreixementArcsResultat(uint32_t capacitat, int percentatge)
{
    // The rows to come, estimated from the progress: (100 / p - 1) x the capacity, at least 10000. At p = 0
    // nothing can be estimated and the capacity doubles. Never less than half the capacity, so that a
    // large result does not grow by fixed steps (each one copying every row).
    uint64_t n = percentatge <= 0 ? uint64_t(capacitat) : uint64_t(100 / percentatge - 1) * capacitat;
    n = std::max<uint64_t>({n, 10000, capacitat / 2});
    return uint32_t(std::min<uint64_t>(n, UINT32_MAX / 2));
}

int ComparaArcsPerOrdre(const void *a, const void *b)
{
    const ARC_TESSIM *x = static_cast<const ARC_TESSIM *>(a), *y = static_cast<const ARC_TESSIM *>(b);
    if (x->Ordre != y->Ordre) return x->Ordre < y->Ordre ? -1 : 1;
    if (x->NVertexs != y->NVertexs) return x->NVertexs < y->NVertexs ? -1 : 1;
    return 0;
}

bool ReconstrueixArcs(ESTAT_ESCOMBRAT &esc, CONTEXT_TESSIM *c, const uint32_t *portats, uint32_t n_portats,
                      int percentatge)
{
    CONTEXT_TESSIM R = *c;
    R.Arc = nullptr;
    R.NArcs = R.NArcsReservats = 0;
    R.Vertex = nullptr;
    R.NVertexs = R.NVertexsReservats = R.NVertexsLliures = 0;
    R.Enllac = nullptr;
    R.NEnllacos = R.NEnllacosReservats = R.NEnllacosLliures = 0;
    R.ValorZ = nullptr;
    R.NValorsZ = R.NValorsZReservats = R.NValorsZLliures = 0;
    memset(&R.EnvBlocs, 0, sizeof(R.EnvBlocs));
    memset(&R.Punts, 0, sizeof(R.Punts));
    auto AlliberaR = [&R]() {
        free(R.Arc);
        free(R.Vertex);
        free(R.Enllac);
        free(R.ValorZ);
        AlliberaMagatzemEnvBlocs(&R.EnvBlocs);
        AlliberaLlistaPuntsOrdenada(&R.Punts);
    };
    // The rows and vertices to come, from the pieces: a row ends at events where other than two pieces
    // meet, and holds one vertex per piece and one more. Reserved at once, the pools are not copied again
    // and again as they grow by their steps.
    uint64_t peces = 0, extrems = 0;
    for (uint32_t i = 0; i < esc.Esdeveniments->n_usats; i++) {
        const ESDEVENIMENT *e = reinterpret_cast<const ESDEVENIMENT *>(esc.Esdeveniments->elements +
                                                                       size_t(i) * esc.Esdeveniments->mida_element);
        peces += e->NTrams;
        if (e->NTrams != 2) extrems += e->NTrams;
    }
    peces /= 2;
    const uint64_t files_previstes = extrems / 2 + n_portats;
    const uint32_t cap = uint32_t(std::min<uint64_t>(std::max<uint64_t>({c->NArcs, 10000, files_previstes + files_previstes / 8}),
                                                     UINT32_MAX / 2 / sizeof(ARC_TESSIM)));
    R.Arc = static_cast<ARC_TESSIM *>(AssignaZerosTessim(cap, sizeof(ARC_TESSIM)));
    if (!R.Arc || InicialitzaMagatzemEnvBlocs(&R.EnvBlocs, 10000) || InicialitzaLlistaPuntsOrdenada(&R.Punts)) {
        if (!R.Arc) MostraMissatgeErrorId(264);
        AlliberaR();
        return FallaMemoria();
    }
    R.NArcsReservats = cap;
    if (const uint64_t v = peces + files_previstes; v > 0 && v < UINT32_MAX / 2 && AmpliaVertexs(&R, uint32_t(v))) {
        AlliberaR();
        return FallaMemoria();
    }
    // Rows without vertices are carried over first.
    for (uint32_t k = 0; k < n_portats; k++) {
        const ARC_TESSIM &o = c->Arc[portats[k]];
        if (!AmpliaFilesTessim2rArcs(&R, percentatge)) {
            AlliberaR();
            return false;
        }
        ARC_TESSIM &a = R.Arc[R.NArcs];
        a = o;
        BuidaEnvBlocsArc(&a.EnvBlocs);
        a.EnvBlocs.EnvTotal = o.EnvBlocs.EnvTotal;
        a.NEnllacos = 0;
        a.NValorsZ = 0;
        a.NVertexs = 0;
        a.Vertex = 0;
        bool ok = true;
        if (o.NEnllacos) {
            a.Enllac = R.NEnllacos;
            ok = ReservaEnllacosAtribut(&R, o.NEnllacos, EnllacosArc(c, &o)) != nullptr;
            R.Arc[R.NArcs].NEnllacos = o.NEnllacos;
        }
        if (ok && o.NValorsZ > 0 && ValorsZArc(c, &o)) {
            // A point row holds one vertex's values.
            R.Arc[R.NArcs].ValorZ = R.NValorsZ;
            ok = ReservaValorsZ(&R, uint32_t(o.NValorsZ), ValorsZArc(c, &o)) != nullptr;
            R.Arc[R.NArcs].NValorsZ = o.NValorsZ;
        }
        if (!ok) {
            AlliberaR();
            return FallaMemoria();
        }
        R.NArcs++;
    }
    LlistaPuntsBlocs punts;
    if (punts.Carrega(&R.Punts)) {
        AlliberaR();
        return false;
    }
    FilaTracada f;
    f.amb_z = false;
    for (uint32_t i = 0; i < c->NArcs && !f.amb_z; i++) f.amb_z = c->Arc[i].NValorsZ > 0;
    FilesDEsdeveniment g;
    // Most events are passed by a row traced from an earlier one: each is only looked at.
    AvancadaCuaEscombrat davant(esc.Esdeveniments);
    for (int32_t n = PrimerNodeArbreRB(esc.Esdeveniments); n >= 0; n = SeguentNodeArbreRB(esc.Esdeveniments, n)) {
        davant.Avanca();
        g.lliure = 0;
        g.veins.clear();
        const ESDEVENIMENT *e = DonaEsdeveniment(esc, n);
        bool cap_pres = true;
        for (uint16_t i = 0; e && i < e->NTrams; i++) cap_pres = cap_pres && !e->Trams[i].Consumit;
        for (;;) {
            const int r = ConstrueixArcsDEsdeveniment(esc, n, c, &R, percentatge, f, g);
            if (r == 0) {
                AlliberaR();
                return false;
            }
            if (r == 1) {
                if (!RegistraExtrems(&R, R.NArcs - 1, punts)) {
                    AlliberaR();
                    return false;
                }
                continue;
            }
            if (r == 2) {
                if ((cap_pres && !UneixDarrersArcs(&R)) || !RegistraExtrems(&R, R.NArcs - 1, punts)) {
                    AlliberaR();
                    return false;
                }
            }
            AlliberaTramsConsumits(esc.Esdeveniments, n);
            break;
        }
    }
    if (punts.Aplana(&R.Punts)) {
        AlliberaR();
        return false;
    }
    // The context takes R's rows and pools.
    free(c->Arc);
    free(c->Vertex);
    free(c->Enllac);
    free(c->ValorZ);
    AlliberaMagatzemEnvBlocs(&c->EnvBlocs);
    AlliberaLlistaPuntsOrdenada(&c->Punts);
    c->Arc = R.Arc;
    c->NArcs = R.NArcs;
    c->NArcsReservats = R.NArcsReservats;
    c->Vertex = R.Vertex;
    c->NVertexs = R.NVertexs;
    c->NVertexsLliures = R.NVertexsLliures;
    c->NVertexsReservats = R.NVertexsReservats;
    c->Enllac = R.Enllac;
    c->NEnllacos = R.NEnllacos;
    c->NEnllacosLliures = R.NEnllacosLliures;
    c->NEnllacosReservats = R.NEnllacosReservats;
    c->ValorZ = R.ValorZ;
    c->NValorsZ = R.NValorsZ;
    c->NValorsZLliures = R.NValorsZLliures;
    c->NValorsZReservats = R.NValorsZReservats;
    c->EnvBlocs = R.EnvBlocs;
    c->Punts = R.Punts;
    OrdenaArcsPerOrdre(c);
    return true;
}
