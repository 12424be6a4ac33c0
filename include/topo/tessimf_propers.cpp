// Near-approach snapping: rows that pass closer than the snapping tolerances are given common nodes at their
// nearest points (first stage), and every arc end moves onto the nearest older arc end within the tolerance
// of its class (second stage).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "general/missatge.h"
#include "geometry/TopDBF_geom.h"
#include "topo/tessimf.h"
#include "topo/tessimf_extrems.h"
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

void CalculaApropamentSegments(APROPAMENT_SEGMENTS *r, CONTEXT_TESSIM *c, uint32_t a, uint32_t b, uint32_t s, uint32_t t)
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
    auto Nodes = [&](uint32_t fila, const PUNT_2D &extrem, PUNT_2D *substituta, const PUNT_2D &o1, const PUNT_2D &o2,
                     const PUNT_2D &o3) {
        for (uint32_t q = 0; q < c->NArcs; q++) {
            if (q == fila || c->Arc[q].NVertexs < 2) continue;
            const PUNT_2D *vq = VertexsArc(c, &c->Arc[q]);
            const uint32_t nq = c->Arc[q].NVertexs;
            for (int e = 0; e < 2; e++) {
                if (!Ig(c, e ? vq[nq - 1] : vq[0], extrem)) continue;
                DesplacaPuntSobreArc(substituta, c, q, e ? nq - 1 : 0, nullptr, dp, e ? -1 : 1);
                if (FallaTessimfPropers(*substituta, o1, d2) || FallaTessimfPropers(*substituta, o2, d2) || FallaTessimfPropers(*substituta, o3, d2)) return false;
            }
        }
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

// The first stage. 0 nothing taken, 1 something taken, 2 failure (after its message).
int PrimeraEtapa(CONTEXT_TESSIM *c)
{
    const TOLERANCIES_TOPOLOGIA &tt = c->Tolerancies;
    const double m = std::max(tt.SnapArcs, tt.Escurcades);
    int resultat = 0;
    auto Enganxa = [&](const PUNT_2D &x, PUNT_2D *q, bool *moure) {
        uint32_t i = 0;
        PUNT_2D y = x;
        const int r = CercaOInsereixPuntAmbTolerancia(&y, &i, &c->Punts, tt.Precisio);
        if (r == PUNT_LLISTA_SENSE_MEMORIA) return false;
        *q = c->Punts.Punt[i];
        *moure = r == PUNT_LLISTA_SUBSTITUEIX;
        return true;
    };
    for (uint32_t v = 0; v < c->NArcs;) {
        // Nothing holds an offset into the pools between two rows: the gaps the splits leave are closed here.
        CompactaMagatzemsTessimSiCal(c);
        if (!c->Arc[v].NVertexs) {
            v++;
            continue;
        }
        bool v_plegat = false;
        for (uint32_t i = v; i < c->NArcs && !v_plegat;) {
            if (!c->Arc[i].NVertexs || !PropTessimfPropers(c->Arc[v].EnvBlocs.EnvTotal, c->Arc[i].EnvBlocs.EnvTotal, m)) {
                i++;
                continue;
            }
            bool i_plegat = false;
            for (uint32_t h = 0; h + 1 < c->Arc[v].NVertexs && !v_plegat && !i_plegat; h++) {
                for (uint32_t n = 0; n + 1 < c->Arc[i].NVertexs && !v_plegat && !i_plegat;) {
                    const ENVOLUPANT e = EnvSegmentTessimfPropers(c, v, h);
                    const ARC_TESSIM *fi = &c->Arc[i];
                    if (n % 20 != 19 && !PropTessimfPropers(*EnvBlocArc(c, fi, 0, n / 20), e, m)) {
                        if (PropTessimfPropers(*EnvBlocArc(c, fi, 1, n / 400), e, m)) n = n / 20 * 20 + 19;
                        else if (PropTessimfPropers(*EnvBlocArc(c, fi, 2, n / 8000), e, m)) n = n / 400 * 400 + 399;
                        else n = n / 8000 * 8000 + 7999;
                        continue;
                    }
                    if (!PropTessimfPropers(EnvSegmentTessimfPropers(c, i, n), e, m)) {
                        n++;
                        continue;
                    }
                    APROPAMENT_SEGMENTS r;
                    CalculaApropamentSegments(&r, c, v, i, h, n);
                    const bool pren = r.Valid && (h == 0 || r.TipusA != 1) && (n == 0 || r.TipusB != 1) &&
                                      r.Distancia2 < c->DistanciaMaxima2 && r.Distancia2 > c->DistanciaMinima2;
                    if (!pren) {
                        n++;
                        continue;
                    }
                    uint32_t q = h, s = n;
                    PUNT_2D pa = r.PuntA, pb = r.PuntB;
                    uint8_t ta = r.TipusA, tb = r.TipusB;
                    if (i == v && n < h) {
                        std::swap(pa, pb);
                        std::swap(ta, tb);
                        std::swap(q, s);
                    }
                    if (ta == 2) q++;
                    if (tb == 2) s++;
                    if (ta == 0 && tb == 0) {
                        ErrorInternTessimf(__LINE__);
                        return 2;
                    }
                    const uint32_t nv = c->Arc[v].NVertexs, ni = c->Arc[i].NVertexs;
                    const bool lliure_a = ta != 0 && (q == 0 || q == nv - 1) && EsExtremLliure(c, v, q != 0);
                    const bool lliure_b = tb != 0 && (s == 0 || s == ni - 1) && EsExtremLliure(c, i, s != 0);
                    const bool escurcada = tt.Escurcades != 0 && (lliure_a || lliure_b);
                    const double limit = escurcada ? tt.Escurcades : tt.SnapArcs;
                    if (!(r.Distancia2 < limit * limit)) {
                        n++;
                        continue;
                    }
                    c->Punts.MarcaActual = escurcada ? 1 : 2;
                    resultat = 1;
                    PUNT_2D qa, qb;
                    bool moure;
                    // Side A.
                    if (!Enganxa(ta ? VertexsArc(c, &c->Arc[v])[q] : pa, &qa, &moure)) return 2;
                    if (ta && moure) {
                        const int rr = ReemplacaVertexArc(c, v, &q, &qa);
                        if (rr == 1) {
                            v_plegat = true;
                            break;
                        }
                        if (rr) return 2;
                    }
                    // Side B.
                    if (!Enganxa(tb ? VertexsArc(c, &c->Arc[i])[s] : pb, &qb, &moure)) return 2;
                    if (tb && moure) {
                        const int rr = ReemplacaVertexArc(c, i, &s, &qb);
                        if (rr == 1) {
                            if (i == v) v_plegat = true;
                            else i_plegat = true;
                            break;
                        }
                        if (rr) return 2;
                    }
                    // Splits, so that both near points are arc ends.
                    const uint32_t ni2 = c->Arc[i].NVertexs;
                    if (tb == 0) {
                        if (s + 1 < ni2 && DivideixArc(c, i, s, &qb) != 1) return 2;
                    } else if (s > 0 && s + 1 < ni2 && DivideixArc(c, i, s, nullptr) != 1)
                        return 2;
                    const uint32_t nv2 = c->Arc[v].NVertexs;
                    bool dividit_v = false;
                    if (ta == 0) {
                        if (q + 1 < nv2) {
                            if (DivideixArc(c, v, q, &qa) != 1) return 2;
                            dividit_v = true;
                        }
                    } else if (q > 0 && q + 1 < nv2) {
                        if (DivideixArc(c, v, q, nullptr) != 1) return 2;
                        dividit_v = true;
                    }
                    if (dividit_v && v < i) i++;
                    n++;
                }
            }
            if (v_plegat) break;
            if (i_plegat) continue;
            i++;
        }
        if (v_plegat) continue;
        v++;
    }
    c->Punts.MarcaActual = 0;
    return resultat;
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
    try {
        desti.assign(np, -1);
        ind.assign(np, 0);
        origen.assign(np, UINT32_MAX);
    } catch (...) {
        MostraMissatgeErrorId(264);
        return 2;
    }
    // Free ends found through cells of the row ends (no row moves meanwhile).
    ExtremsTessim extrems;
    if (extrems.Construeix(c)) return 2;
    for (uint32_t r = 0; r < c->NArcs; r++) {
        if (c->Arc[r].NVertexs < 2) continue;
        int32_t p[2];
        if (CercaExtremsArcALlista(&p[0], &p[1], c, r, f)) return 2;
        for (int e = 0; e < 2; e++)
            if (!ind[size_t(p[e])]) ind[size_t(p[e])] = uint8_t(0x01 | (extrems.EsLliure(c, r, e) ? 0x02 : 0));
    }
    for (uint32_t k = 0; k < np; k++)
        if (ind[k] & 0x01) origen[k] = k;
    for (uint32_t r = c->NArcs; r-- > 0;) {
        if (c->Arc[r].NVertexs < 2) continue;
        int32_t p[2];
        if (CercaExtremsArcALlista(&p[0], &p[1], c, r, f)) return 2;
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
        int32_t p[2];
        if (CercaExtremsArcALlista(&p[0], &p[1], c, r, f)) return 2;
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
    for (uint32_t r = 0; r < c->NArcs;) {
        if (c->Arc[r].NVertexs < 2) {
            r++;
            continue;
        }
        int32_t p[2];
        if (CercaExtremsArcALlista(&p[0], &p[1], c, r, f)) return 2;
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
            if (rr == 1) plegat = true;
            else if (rr) return 2;
            // The other end is located again: the row may have lost vertices.
            if (!plegat && e == 0 && CercaExtremsArcALlista(&p[0], &p[1], c, r, f)) return 2;
        }
        if (!plegat) r++;
    }
    return resultat;
}
