// The sweep-line crossing search of arc-node building: loads every vertex of the rows as an event and every
// pair of consecutive vertices as a segment, moves the sweep line across the events with the status
// structure, and rebuilds the rows from the segment graph. A failure leaves the rows as they were (the
// intersection phase then runs the pairwise search), and so does a give-up where the sweep cannot vouch for
// its result. The automatic mode sweeps to the end like the others: a layer without crossings costs the
// sweep a tenth of what it costs the pairwise search (a polygon grid of 200,000 rows: 0.2 s against 5 s), so
// giving up where the first tenth of the X range shows no contact (a turned grid's corner standing alone)
// only ever sent such layers to the slower search.
#include "topo/tessim2r.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "general/missatge.h"
#include "general/numeric.h"
#include "geometry/TopDBF_geom.h"
#include "topo/memoria_tessim.h"

namespace {

void AmpliaEnvolupant(ENVOLUPANT *e, const PUNT_2D &p)
{
    if (p.x < e->MinX) e->MinX = p.x;
    if (p.x > e->MaxX) e->MaxX = p.x;
    if (p.y < e->MinY) e->MinY = p.y;
    if (p.y > e->MaxY) e->MaxY = p.y;
}

// The event of a vertex put in the queue (node n, new or found): its count and its leading row.
int32_t AnotaVertex(ESTAT_ESCOMBRAT &esc, int32_t n, bool trobat, uint32_t arc)
{
    const int32_t e = esc.Esdeveniments->llista[n].element;
    ESDEVENIMENT *ev = DonaEsdeveniment(esc, e);
    esc.ArcPrioritariAnterior = ev->ArcPrioritari;
    if (!trobat) {
        esc.NEsdeveniments++;
        ev->ArcPrioritari = arc;
    } else if (esc.Context->Arc[ev->ArcPrioritari].Ordre >= esc.Context->Arc[arc].Ordre) {
        ev->ArcPrioritari = arc;
    }
    return e;
}

// Inserts a vertex as an event; the event index or -1. `nou` tells whether the queue took a new node.
int32_t InsereixVertex(ESTAT_ESCOMBRAT &esc, const PUNT_2D &p, uint32_t arc, bool *nou = nullptr)
{
    ESDEVENIMENT k{};
    k.Punt = p;
    uint8_t trobat = 0;
    int32_t st = -1;
    const int32_t n = InsereixArbreRB(esc.Esdeveniments, &k, ComparaEsdevenimentsAjustant, &trobat, nullptr, &st);
    if (n < 0) return -1;
    if (nou) *nou = !trobat;
    return AnotaVertex(esc, n, trobat, arc);
}

// The event that the queue's descent for p would take it into, or -1 for a new one, with p as the descent
// leaves it (moved onto an event's X); nothing is inserted. -2 when the descent keeps moving p.
int32_t DescensCuaEscombrat(ESTAT_ESCOMBRAT &esc, PUNT_2D *p)
{
    const ARBRE_RB *t = esc.Esdeveniments;
    const double x_ajust = esc.XPrimerAjust;
    int32_t n = t->root, resultat = -1;
    for (int reinicis = 0; n >= 0;) {
        const int32_t r = ComparaEsdevenimentsAjustant(&esc, p, ElementNodeArbreRB(t, n));
        if (r == 0) {
            resultat = t->llista[n].element;
            break;
        }
        if (r == -3) {
            if (++reinicis > 64) {
                resultat = -2;
                break;
            }
            n = t->root;
            continue;
        }
        n = r == 1 ? t->llista[n].right : t->llista[n].left;
    }
    esc.XPrimerAjust = x_ajust;
    return resultat;
}

// Whether vertex v joins event e: nearer than the tolerance to the vertex that made the event, a disc as the
// pairwise search measures it. The queue takes a vertex into an event within the tolerance of it in X and in
// Y (a box), after moving it onto an earlier event's X within the tolerance (the event's own vertex may have
// moved so too): vertices up to twice the tolerance apart would fall together there.
bool UneixVertexEsdeveniment(const ESTAT_ESCOMBRAT &esc, const PUNT_2D &v, int32_t e)
{
    if (e < 0 || size_t(e) >= esc.VertexsCarregats.size()) return true;
    const PUNT_2D &o = esc.VertexsCarregats[size_t(e)];
    return (v.x == o.x && v.y == o.y) || PuntsDinsTolerancia(v.x, v.y, o.x, o.y, esc.Tolerancia) ||
           SonPuntsIguals(&v, &o);
}

// The results of EsdevenimentApartat besides an event index.
constexpr int32_t kSenseLlocApartat = -1, kFalladaApartat = -2;

// An event for vertex v of row `arc`, which the queue took into event e though v lies the tolerance or more
// from e's vertex: v gets an event of its own just past the tolerance from e's point, along the axis on
// which v lies farther from e's vertex and on v's side of it (so that v keeps its side of e's vertex and of
// the rows through it; a move of about the tolerance at most along that axis, like the queue's own moves
// onto an event's X), or joins the event it lands on there when it is within the tolerance of that event's
// vertex.
// kSenseLlocApartat when there is no such place (v then stays in e).
int32_t EsdevenimentApartat(ESTAT_ESCOMBRAT &esc, const PUNT_2D &v, int32_t e, uint32_t arc)
{
    const ESDEVENIMENT *ev = DonaEsdeveniment(esc, e);
    if (!ev) return kFalladaApartat;
    const PUNT_2D pe = ev->Punt, o = esc.VertexsCarregats[size_t(e)];
    const double t = esc.Tolerancia;
    const bool en_x = std::fabs(v.x - o.x) > std::fabs(v.y - o.y);
    const double costat = (en_x ? v.x - o.x : v.y - o.y) >= 0 ? 1.0 : -1.0;
    PUNT_2D q = en_x ? PUNT_2D{pe.x + costat * (t + t / 64), v.y} : PUNT_2D{v.x, pe.y + costat * (t + t / 64)};
    double &mogut = en_x ? q.x : q.y;
    const double fix = en_x ? pe.x : pe.y;
    for (int k = 0; !(std::fabs(mogut - fix) > t) || DoublesIguals(mogut, fix); k++) {
        if (k == 1024) return kSenseLlocApartat;
        mogut = std::nextafter(mogut, costat * HUGE_VAL);
    }
    PUNT_2D desti = q;
    const int32_t d = DescensCuaEscombrat(esc, &desti);
    if (d == -2 || d == e) return kSenseLlocApartat;
    if (d >= 0) {
        if (!UneixVertexEsdeveniment(esc, v, d)) return kSenseLlocApartat;
        return AnotaVertex(esc, d, true, arc);
    }
    // Where the descent moved the point onto an X by e's, the queue might still not tell the two apart.
    if (ComparaPuntsEscombrat(esc, &desti, &pe, 0, t) == 0) return kSenseLlocApartat;
    const int32_t n = InsereixVertex(esc, q, arc);
    return n < 0 ? kFalladaApartat : n;
}

// Set bits over a range of slots, with the previous and the next set bit found in a few word steps (each
// level holds a bit per nonzero word of the level below).
class MarquesEscombrat {
  public:
    void Inicia(size_t n)
    {
        nivells_.clear();
        size_t bits = n ? n : 1;
        do {
            const size_t paraules = (bits + 63) / 64;
            nivells_.emplace_back(paraules, 0);
            bits = paraules;
        } while (bits > 1);
    }
    void Marca(size_t i)
    {
        for (std::vector<uint64_t> &v : nivells_) {
            uint64_t &w = v[i >> 6];
            const bool ja = w != 0;
            w |= uint64_t(1) << (i & 63);
            if (ja) return;
            i >>= 6;
        }
    }
    // The first set bit after i, or -1.
    int64_t Seguent(size_t i) const
    {
        size_t k = 0, pos = i + 1;
        for (;; k++) {
            if (k == nivells_.size() || (pos >> 6) >= nivells_[k].size()) return -1;
            const uint64_t m = nivells_[k][pos >> 6] & (~uint64_t(0) << (pos & 63));
            if (m) {
                pos = ((pos >> 6) << 6) + size_t(std::countr_zero(m));
                break;
            }
            pos = (pos >> 6) + 1;
        }
        while (k-- > 0) pos = (pos << 6) + size_t(std::countr_zero(nivells_[k][pos]));
        return int64_t(pos);
    }
    // The last set bit before i, or -1.
    int64_t Anterior(size_t i) const
    {
        if (i == 0) return -1;
        size_t k = 0, pos = i - 1;
        for (;; k++) {
            if (k == nivells_.size()) return -1;
            const uint64_t m = nivells_[k][pos >> 6] & (~uint64_t(0) >> (63 - (pos & 63)));
            if (m) {
                pos = ((pos >> 6) << 6) + size_t(63 - std::countl_zero(m));
                break;
            }
            if ((pos >> 6) == 0) return -1;
            pos = (pos >> 6) - 1;
        }
        while (k-- > 0) pos = (pos << 6) + size_t(63 - std::countl_zero(nivells_[k][pos]));
        return int64_t(pos);
    }

  private:
    std::vector<std::vector<uint64_t>> nivells_;
};

// The loading of the rows' vertices into the queue with most descents spared. The vertices are sorted once
// in the queue's order (X rising, then Y falling) and merged where equal. A point with no other vertex
// within twice the tolerance in X (other than at its very X and farther than that in Y) is compared by
// the queue's rule as plain coordinates, without snapping or merging: the queue's descent puts it beside
// its neighbours in that order, as the left child of the next node or the right child of the previous one,
// whichever is free (the descent passes both). Those neighbours are the nearest points already in the
// queue in the sorted order, when they too are such points: then the node is hung there and the tree
// rebalanced as the descent would. Every other vertex takes the descent, which may snap it: a snapped
// point keeps within the tolerance of a vertex of its own, so it stays on its side of every such point.
// The queue comes out node for node as the descents would build it.
class CarregaOrdenadaEscombrat {
  public:
    // False when the sorted loading is not used (every vertex then takes the descent).
    bool Prepara(ESTAT_ESCOMBRAT &esc, CONTEXT_TESSIM *c)
    {
        struct Vertex {
            double x, y;
            uint32_t i;
        };
        std::vector<Vertex> v;
        size_t total = 0;
        for (uint32_t i = 0; i < c->NArcs; i++)
            if (c->Arc[i].NVertexs >= 2) total += c->Arc[i].NVertexs;
        v.reserve(total);
        double maxim = 0;
        for (uint32_t i = 0; i < c->NArcs; i++) {
            if (c->Arc[i].NVertexs < 2) continue;
            const PUNT_2D *p = VertexsArc(c, &c->Arc[i]);
            for (uint32_t k = 0; k < c->Arc[i].NVertexs; k++) {
                if (!std::isfinite(p[k].x) || !std::isfinite(p[k].y)) return false;
                maxim = std::max(maxim, std::max(std::fabs(p[k].x), std::fabs(p[k].y)));
                v.push_back({p[k].x, p[k].y, uint32_t(v.size())});
            }
        }
        // Coordinates whose equality margin reaches a quarter of the tolerance are left to the descent.
        const double t = esc.Tolerancia;
        if (v.size() < 2 || !(t > 0) || !(maxim * DBL_EPSILON * FACTOR_TOLERANCIA * 4 < t)) return false;
        std::sort(v.begin(), v.end(), [](const Vertex &a, const Vertex &b) {
            return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y > b.y : a.i < b.i;
        });
        lloc_.assign(v.size(), 0);
        size_t n = 0;
        for (size_t k = 0; k < v.size(); k++) {
            if (k && (v[k].x != v[k - 1].x || v[k].y != v[k - 1].y)) n++;
            lloc_[v[k].i] = uint32_t(n);
        }
        n++;
        punt_.assign(n, PuntCarregat{-1, 1});
        // A point is free when the X before its own and the X after it lie farther than twice the tolerance,
        // and so do the points next to it at its X.
        const double marge = 2 * t;
        size_t inici = 0;
        double x_anterior = -HUGE_VAL;
        while (inici < v.size()) {
            size_t fi = inici;
            while (fi < v.size() && v[fi].x == v[inici].x) fi++;
            const double x = v[inici].x, x_seguent = fi < v.size() ? v[fi].x : HUGE_VAL;
            const bool columna_lliure = x - x_anterior > marge && x_seguent - x > marge;
            for (size_t k = inici; k < fi; k++) {
                const uint32_t l = lloc_[v[k].i];
                if (!columna_lliure) punt_[l].lliure = 0;
                // The next distinct point at this X (identical ones share the slot).
                size_t j = k + 1;
                while (j < fi && lloc_[v[j].i] == l) j++;
                if (j < fi && v[k].y - v[j].y <= marge) punt_[l].lliure = punt_[lloc_[v[j].i]].lliure = 0;
            }
            x_anterior = x;
            inici = fi;
        }
        marques_.Inicia(n);
        return true;
    }

    // The vertex numbered `ordre` in the loading, at p, into the queue; the event index or -1.
    int32_t Insereix(ESTAT_ESCOMBRAT &esc, uint32_t ordre, const PUNT_2D &p, uint32_t arc)
    {
        // The vertices come in the rows' order, scattered over the sorted points: the record of a vertex
        // a few places on is asked for ahead.
#if defined(__GNUC__)
        if (ordre + 8 < lloc_.size()) __builtin_prefetch(&punt_[lloc_[ordre + 8]]);
#endif
        const uint32_t l = lloc_[ordre];
        if (punt_[l].lliure) {
            if (punt_[l].node >= 0) return AnotaVertex(esc, punt_[l].node, true, arc);
            const int64_t a = marques_.Anterior(l), s = marques_.Seguent(l);
            if ((a < 0 || punt_[size_t(a)].lliure) && (s < 0 || punt_[size_t(s)].lliure)) {
                const ARBRE_RB *t = esc.Esdeveniments;
                const int32_t na = a >= 0 ? punt_[size_t(a)].node : -1, ns = s >= 0 ? punt_[size_t(s)].node : -1;
                int32_t pare = -1;
                int costat = 0;
                if (na >= 0 && t->llista[na].right < 0) {
                    pare = na;
                    costat = 1;
                } else if (ns >= 0 && t->llista[ns].left < 0) {
                    pare = ns;
                    costat = 0;
                } else if (na >= 0 || ns >= 0) {
                    pare = -2; // neither place free: the neighbours are not what the descent would meet
                }
                if (pare >= -1) {
                    assert(LlocDeDescens(esc, p, pare, costat));
                    ESDEVENIMENT k{};
                    k.Punt = p;
                    const int32_t n = InsereixArbreRBAlLloc(esc.Esdeveniments, &k, pare, costat);
                    if (n < 0) return -1;
                    punt_[l].node = n;
                    marques_.Marca(l);
                    return AnotaVertex(esc, n, false, arc);
                }
            }
        }
        bool nou = false;
        const int32_t e = InsereixVertex(esc, p, arc, &nou);
        if (e >= 0 && nou) {
            punt_[l].node = e; // event index = node index
            marques_.Marca(l);
        }
        return e;
    }

    // The vertex numbered `ordre` made event (and node) n of its own, outside Insereix.
    void AnotaNode(uint32_t ordre, int32_t n)
    {
        const uint32_t l = lloc_[ordre];
        if (punt_[l].node >= 0) return;
        punt_[l].node = n;
        marques_.Marca(l);
    }

  private:
    // Whether the queue's descent for p ends at that free place without meeting an equal point or snapping.
    static bool LlocDeDescens(ESTAT_ESCOMBRAT &esc, const PUNT_2D &p, int32_t pare, int costat)
    {
        const ARBRE_RB *t = esc.Esdeveniments;
        const double x_ajust = esc.XPrimerAjust;
        int32_t n = t->root, darrer = -1, sentit = 0;
        bool ok = true;
        while (n >= 0 && ok) {
            ESDEVENIMENT k{};
            k.Punt = p;
            const int32_t r = ComparaEsdevenimentsAjustant(&esc, &k.Punt, ElementNodeArbreRB(t, n));
            ok = r == -1 || r == 1;
            darrer = n;
            sentit = r == 1;
            n = r == 1 ? t->llista[n].right : t->llista[n].left;
        }
        esc.XPrimerAjust = x_ajust;
        return ok && darrer == pare && (pare < 0 || sentit == costat);
    }

    // Per distinct point: its node in the queue (-1 before) and whether it takes no descent.
    struct PuntCarregat {
        int32_t node;
        int32_t lliure;
    };
    std::vector<uint32_t> lloc_;      // per vertex of the loading, its distinct point
    std::vector<PuntCarregat> punt_;
    MarquesEscombrat marques_;        // the distinct points in the queue
};

// Releases what a run took, whatever happened.
struct RecursosEscombrat {
    ESTAT_ESCOMBRAT &esc;
    std::vector<uint32_t> portats;
    ~RecursosEscombrat() { Allibera(); }
    void Allibera()
    {
        if (esc.Esdeveniments) {
            BuidaArbreRB(esc.Esdeveniments, AlliberaTramsEsdeveniments);
            free(esc.Esdeveniments);
            esc.Esdeveniments = nullptr;
        }
        if (esc.Estat) {
            BuidaArbreRB(esc.Estat, nullptr);
            free(esc.Estat);
            esc.Estat = nullptr;
        }
        free(esc.Punt);
        esc.Punt = nullptr;
        std::vector<PUNT_2D>().swap(esc.VertexsCarregats);
        esc.Context = nullptr;
        esc.EsdevenimentActual = -1;
    }
};

// The vertical pre-pass: two consecutive events at one X where a segment of one runs over the other.
bool PassadaVertical(ESTAT_ESCOMBRAT &esc)
{
    // A bend at a makes pieces that start at a, which may run over the event before a at the same X (a
    // piece of a segment that the queue reached from below): that pair is visited again.
    // The pass adds segment ends only, never events: the queue keeps its order, and the event after a is
    // the next one to visit.
    int32_t torna = -1, nb = -1;
    AvancadaCuaEscombrat davant(esc.Esdeveniments);
    for (int32_t na = PrimerNodeArbreRB(esc.Esdeveniments); na >= 0; na = torna >= 0 ? std::exchange(torna, -1) : nb) {
        davant.Avanca();
        nb = SeguentNodeArbreRB(esc.Esdeveniments, na);
        if (nb < 0) break;
        const int32_t a = na, b = nb; // event index = node index in the queue
        ESDEVENIMENT *ea = DonaEsdeveniment(esc, a), *eb = DonaEsdeveniment(esc, b);
        if (!ea->NTrams || !eb->NTrams) continue;
        const double xa = ea->Punt.x, xb = eb->Punt.x;
        if (!DoublesIguals(xa, xb)) continue;
        const uint16_t na_trams = ea->NTrams, nb_trams = eb->NTrams;
        // Segments b-R that start at b and run over a.
        for (uint16_t i = 0; i < nb_trams; i++) {
            eb = DonaEsdeveniment(esc, b);
            ea = DonaEsdeveniment(esc, a);
            const TRAM t = eb->Trams[i];
            if (t.Extrem != 0) continue;
            const ESDEVENIMENT *er = DonaEsdeveniment(esc, int32_t(t.EsdevenimentDret));
            if (!PuntSobreTramEscombrat(esc, &ea->Punt, &eb->Punt, &er->Punt, nullptr)) continue;
            const TRAM tr = *TramDret(esc, &t);
            if (!CreaTramEntreEsdeveniments(esc, t.Arc, tr.VertexAltre, tr.VertexAqui, a, int32_t(t.EsdevenimentDret),
                                            t.PosicioDret))
                return false;
            if (!CreaTramEntreEsdeveniments(esc, t.Arc, t.VertexAltre, t.VertexAqui, a, b, i)) return false;
        }
        // Segments L-a that end at a and run over b.
        for (uint16_t i = 0; i < na_trams; i++) {
            ea = DonaEsdeveniment(esc, a);
            eb = DonaEsdeveniment(esc, b);
            const TRAM t = ea->Trams[i];
            if (t.Extrem != 1) continue;
            const ESDEVENIMENT *el = DonaEsdeveniment(esc, int32_t(t.EsdevenimentEsquerre));
            if (!PuntSobreTramEscombrat(esc, &eb->Punt, &el->Punt, &ea->Punt, nullptr)) continue;
            const TRAM tl = *TramEsquerre(esc, &t);
            if (!CreaTramEntreEsdeveniments(esc, t.Arc, tl.VertexAltre, tl.VertexAqui, b,
                                            int32_t(t.EsdevenimentEsquerre), t.PosicioEsquerre))
                return false;
            if (!CreaTramEntreEsdeveniments(esc, t.Arc, t.VertexAltre, t.VertexAqui, b, a, i)) return false;
        }
        if (DonaEsdeveniment(esc, a)->NTrams != na_trams) {
            const int32_t np = AnteriorNodeArbreRB(esc.Esdeveniments, na);
            const ESDEVENIMENT *ep = np >= 0 ? DonaEsdeveniment(esc, np) : nullptr;
            if (ep && ep->NTrams && DoublesIguals(ep->Punt.x, xa)) torna = np;
        }
    }
    return true;
}

// A cut waiting for the current event: the status element and the segment it held when listed.
struct TallPendent {
    int32_t element;
    TRAM tram;
};

bool EncaraAlEstat(ESTAT_ESCOMBRAT &esc, const TallPendent &t)
{
    const TRAM *s = DonaTramEstat(esc, t.element);
    return s && s->ElementEstat == t.element && s->Arc == t.tram.Arc && s->VertexAqui == t.tram.VertexAqui &&
           s->VertexAltre == t.tram.VertexAltre && s->EsdevenimentEsquerre == t.tram.EsdevenimentEsquerre &&
           s->EsdevenimentDret == t.tram.EsdevenimentDret && NodeElementEstat(esc, t.element) >= 0;
}

// The two status neighbours (elements) that an ending segment of the event kept apart, beyond the segments
// touching it. Any two segments next to each other in the status may be compared: their copies need not be
// checked.
struct VeinsSeparats {
    int32_t sobre, sota;
};

// A segment starting at event a that runs over an earlier event at a's X (within the tolerance; events at
// one X run by Y descending, so a segment rising from a passes events already swept, which no later contact
// test meets): it is bent through the nearest such event and the sweep goes back there. The status result:
// 101 when no event lies on it, else the bend's result (103 when the bend itself had no restart to report).
int DobleguaSobreEsdevenimentAnterior(ESTAT_ESCOMBRAT &esc, int32_t a, uint16_t i)
{
    const TRAM t = DonaEsdeveniment(esc, a)->Trams[i];
    const PUNT_2D pa = DonaEsdeveniment(esc, a)->Punt;
    const ESDEVENIMENT *er = DonaEsdeveniment(esc, int32_t(t.EsdevenimentDret));
    if (!er) return ESCOMBRAT_FALLADA;
    const PUNT_2D pr = er->Punt;
    // Earlier events at this X lie higher, by more than the tolerance: a segment that does not rise cannot
    // reach one, and the walk ends above the segment's top.
    if (pr.y <= pa.y) return ESCOMBRAT_FET;
    const double sostre = pr.y + esc.Tolerancia;
    for (int32_t n = AnteriorNodeArbreRB(esc.Esdeveniments, a); n >= 0; n = AnteriorNodeArbreRB(esc.Esdeveniments, n)) {
        const ESDEVENIMENT *ep = DonaEsdeveniment(esc, n); // event index = node index
        if (!XDinsTolerancia(esc, &ep->Punt, &pa) || ep->Punt.y > sostre) break;
        if (!ep->NTrams || !PuntSobreTramEscombrat(esc, &ep->Punt, &pa, &pr, nullptr)) continue;
        const int r = DobleguaTramPerEsdeveniment(esc, n, -1, &t);
        return r == ESCOMBRAT_FET ? ESCOMBRAT_REINICI_2 : r;
    }
    return ESCOMBRAT_FET;
}



// The mirror case: a segment ending at event a, rising to it, that runs over a later event at a's X (lower,
// so reached after the segment has left the status). It is bent through the nearest such event and the
// sweep goes back to its left end. The status result: 101 when no event lies on one. With `tallats`, the
// segments ending at a out of the status are looked at too: the left pieces of the cuts made at a.
int DobleguaSobreEsdevenimentSeguent(ESTAT_ESCOMBRAT &esc, int32_t a, bool tallats)
{
    const int32_t seguent = SeguentNodeArbreRB(esc.Esdeveniments, a);
    if (seguent < 0 || !XDinsTolerancia(esc, &DonaEsdeveniment(esc, seguent)->Punt, &DonaEsdeveniment(esc, a)->Punt))
        return ESCOMBRAT_FET;
    for (uint16_t i = 0; i < DonaEsdeveniment(esc, a)->NTrams; i++) {
        const TRAM t = DonaEsdeveniment(esc, a)->Trams[i];
        if (t.Extrem != 1 || (t.ElementEstat < 0 && !tallats)) continue;
        const PUNT_2D pa = DonaEsdeveniment(esc, a)->Punt,
                      pl = DonaEsdeveniment(esc, int32_t(t.EsdevenimentEsquerre))->Punt;
        if (pl.y >= pa.y) continue;
        const double terra = pl.y - esc.Tolerancia;
        for (int32_t n = seguent; n >= 0; n = SeguentNodeArbreRB(esc.Esdeveniments, n)) {
            const ESDEVENIMENT *en = DonaEsdeveniment(esc, n); // event index = node index
            if (!XDinsTolerancia(esc, &en->Punt, &pa) || en->Punt.y < terra) break;
            if (!en->NTrams || !PuntSobreTramEscombrat(esc, &en->Punt, &pl, &pa, nullptr)) continue;
            const int r = DobleguaTramPerEsdeveniment(esc, n, -1, &t);
            return r == ESCOMBRAT_FET ? ESCOMBRAT_REINICI_2 : r;
        }
    }
    return ESCOMBRAT_FET;
}

enum class Pas { Llista, Acaba, Comenca };

// A walk past the ending group not made yet from a node.
constexpr int32_t kSensePas = INT32_MIN;

// What the sweep's loop does after a step: go on to the next step of the event, go round the loop again
// (the cursor set), or end the sweep with failure (1) or given up (2).
enum class Accio { Segueix, Torna, Falla };

// The state of the sweep proper that its steps share.
struct RecorregutEscombrat {
    std::vector<TallPendent> talls;
    // The neighbours that each ending segment kept apart. Where the event's starting segments sort apart from
    // its ending ones (an end that lies by a segment within the tolerance but neither on it nor at its end),
    // or a segment sorted inside the ending group, no starting segment or group border meets them: they are
    // compared with each other.
    std::vector<VeinsSeparats> separats;
    // Per ending segment: its status node and the nodes beyond the segments touching it.
    std::vector<std::array<int32_t, 3>> vores;
    // Per status node, where the walks of one event past the ending group went from it (up, down), valid
    // when its mark is the event's; and the nodes of the walk under way.
    std::vector<uint32_t> marques;
    std::vector<std::array<int32_t, 2>> fi_pas;
    uint32_t marca = 0;
    std::vector<int32_t> cami;
    // Lists of each event, kept across events so that an event allocates nothing for them.
    std::vector<int32_t> acaben, comencen;
    // The pairs of starting segments: each one's right event and the next one ending elsewhere.
    std::vector<int64_t> dret;
    std::vector<size_t> salta;
    int32_t reinici_pendent = -1;
    int32_t cursor = -1;
    // The event before the cursor in the queue when the loop stepped forward to it, else -1.
    int32_t anterior = -1;
    Pas pas = Pas::Llista;
    int32_t vei_sobre = -1, vei_sota = -1;
    double x_primer = 0, rang_x = 0;
};

// Module state, both trees and the sweep point for a run on c; false on failure.
bool IniciaEscombrat(ESTAT_ESCOMBRAT &esc, CONTEXT_TESSIM *c)
{
    esc.Context = c;
    esc.Tolerancia = double(c->Tolerancies.Precisio);
    esc.Tolerancia2 = esc.Tolerancia * esc.Tolerancia;
    EstableixToleranciesTopologia(esc.Tolerancia, esc.Tolerancia);
    esc.Punt = nullptr;
    esc.NEsdeveniments = 0;
    esc.NInterseccions = 0;
    esc.EsdevenimentActual = -1;
    esc.TallsRepetits = TallsRepetitsEscombrat{};
    esc.PrimerEsdevenimentTocat = -1;
    esc.Percentatge = 0;
    esc.PortadorsElement.clear();
    esc.ElementVeinsContacte = -1;
    esc.ExtremsEstat.clear();
    if (TancaArcsDegenerats(c)) return false;
    esc.Esdeveniments = CreaArbreRB(c->NVertexs, INCREMENT_ESDEVENIMENTS, 0, sizeof(ESDEVENIMENT));
    if (!esc.Esdeveniments) return false;
    esc.Esdeveniments->dades = &esc;
    esc.Estat = CreaArbreRB(std::max<uint32_t>(c->NVertexs / 100, 10), INCREMENT_ESTAT, 1, sizeof(TRAM));
    if (!esc.Estat) return false;
    esc.Estat->dades = &esc;
    esc.Punt = static_cast<PUNT_2D *>(AssignaZerosTessim(1, sizeof(PUNT_2D)));
    if (!esc.Punt) {
        MostraMissatgeErrorId(264);
        return false;
    }
    // Until the sweep proper starts no segment crosses the sweep line.
    *esc.Punt = {-HUGE_VAL, 0};
    esc.EnvolupantVertexs = {VALOR_INDEFINIT, -VALOR_INDEFINIT, VALOR_INDEFINIT, -VALOR_INDEFINIT};
    return true;
}

// What the loading of the rows gives.
enum class Carrega { Feta, Fallada, SenseGarantia };

// A vertex that the loading moved onto another event's X where that brings it within the tolerance of a
// segment it lies the tolerance or more from as read: loaded again, it takes the place `lloc` instead.
struct VertexApartat {
    PUNT_2D vertex; // as read
    PUNT_2D lloc;
};

bool AbansPunt(const PUNT_2D &a, const PUNT_2D &b)
{
    return a.x != b.x ? a.x < b.x : a.y < b.y;
}

// The place of vertex v, moved onto X x: just past the tolerance from that X, on v's side of it, as the
// queue's box takes no point there onto it.
PUNT_2D LlocApartatX(const ESTAT_ESCOMBRAT &esc, const PUNT_2D &v, double x)
{
    const double t = esc.Tolerancia, costat = v.x >= x ? 1.0 : -1.0;
    PUNT_2D q{x + costat * (t + t / 64), v.y};
    for (int k = 0; k < 1024 && (!(std::fabs(q.x - x) > t) || DoublesIguals(q.x, x)); k++)
        q.x = std::nextafter(q.x, costat * HUGE_VAL);
    return q;
}

// The vertices whose events the loading moved onto another event's X and that lie there within the
// tolerance of a segment (its ends as loaded) they lie the tolerance or more from as read (the segment
// between its ends' vertices as read, a disc as the pairwise search measures it): the sweep would cut that
// segment at them where the other searches leave it. Each gets the place just past the tolerance from the X
// it took; `apartats` (sorted by vertex) gains them or has their places so moved (Nous). Impossible where
// such a vertex lies by a segment at the place set apart.
// Only moved events are looked for along each segment: where the loading moved none, this costs a pass over
// the events.
enum class Apartament { Cap, Nous, Impossible };
Apartament VertexsAjustatsSobreTrams(ESTAT_ESCOMBRAT &esc, CONTEXT_TESSIM *c, std::vector<VertexApartat> *apartats)
{
    struct Mogut {
        PUNT_2D p; // the event's point
        uint32_t e;
    };
    std::vector<Mogut> moguts;
    const uint32_t n = uint32_t(std::min<size_t>(esc.VertexsCarregats.size(), esc.Esdeveniments->n_usats));
    for (uint32_t e = 0; e < n; e++) {
        const ESDEVENIMENT *ev = DonaEsdeveniment(esc, int32_t(e));
        if (ev && ev->Punt.x != esc.VertexsCarregats[e].x) moguts.push_back({ev->Punt, e});
    }
    if (moguts.empty()) return Apartament::Cap;
    std::sort(moguts.begin(), moguts.end(), [](const Mogut &a, const Mogut &b) { return a.p.x < b.p.x; });
    const double t = esc.Tolerancia, t2 = esc.Tolerancia2;
    bool trobat = false;
    for (uint32_t e = 0; e < n; e++) {
        const ESDEVENIMENT *ev = DonaEsdeveniment(esc, int32_t(e));
        if (!ev) continue;
        for (uint16_t i = 0; i < ev->NTrams; i++) {
            const TRAM &tr = ev->Trams[i];
            if (tr.Extrem != 0 || tr.EsdevenimentDret >= esc.Esdeveniments->n_usats) continue;
            const PUNT_2D q = ev->Punt, r = DonaEsdeveniment(esc, int32_t(tr.EsdevenimentDret))->Punt;
            const double x0 = std::fmin(q.x, r.x) - t, x1 = std::fmax(q.x, r.x) + t;
            const double y0 = std::fmin(q.y, r.y) - t, y1 = std::fmax(q.y, r.y) + t;
            auto m = std::lower_bound(moguts.begin(), moguts.end(), x0,
                                      [](const Mogut &a, double x) { return a.p.x < x; });
            for (; m != moguts.end() && m->p.x <= x1; ++m) {
                if (m->p.y < y0 || m->p.y > y1 || m->e == e || m->e == tr.EsdevenimentDret) continue;
                // Within the tolerance of the segment, as the sweep's cuts take it.
                if (DistanciaQuadratPuntSegment(&m->p, &q, &r, nullptr, nullptr) > t2) continue;
                const PUNT_2D *va = VertexsArc(c, &c->Arc[tr.Arc]);
                const PUNT_2D a = va[tr.VertexAqui], b = va[tr.VertexAltre], o = esc.VertexsCarregats[m->e];
                if (DistanciaQuadratPuntSegment(&o, &a, &b, nullptr, nullptr) < t2) continue;
                const PUNT_2D lloc = LlocApartatX(esc, o, m->p.x);
                auto k = std::lower_bound(apartats->begin(), apartats->end(), o,
                                          [](const VertexApartat &x, const PUNT_2D &y) { return AbansPunt(x.vertex, y); });
                if (k != apartats->end() && k->vertex.x == o.x && k->vertex.y == o.y) {
                    // Still by the segment at the place set apart: the sweep cannot keep it apart.
                    if (k->lloc.x == m->p.x) return Apartament::Impossible;
                    k->lloc = lloc;
                } else {
                    apartats->insert(k, VertexApartat{o, lloc});
                }
                trobat = true;
            }
        }
    }
    return trobat ? Apartament::Nous : Apartament::Cap;
}

// Every vertex of the rows as an event, every pair of consecutive vertices on two events as a segment; rows
// without a vertex array are listed to be carried over.
// A vertex joins an event only nearer than the tolerance to the vertex that made it, as the other searches
// join points; one that the queue takes into an event farther off gets an event of its own beside it
// (EsdevenimentApartat). Such pairs are common (a road network of 100,000 segments at 1e-4 holds two ends
// of different rows 1.27 tolerances apart), so they are settled here rather than by the quadratic search.
// Only where no such event can be made and a row's last vertex stays on the event of its first, a ring the
// other searches leave open, does the loading stop: the sweep cannot vouch for the result, and the
// pairwise search takes the rows as they are.
Carrega CarregaArcsEscombrat(ESTAT_ESCOMBRAT &esc, CONTEXT_TESSIM *c, std::vector<uint32_t> *portats,
                             const std::vector<VertexApartat> &apartats)
{
    // The places set apart lie outside the sorted points, whose free ones take no descent: a loading with
    // such places descends for every vertex.
    CarregaOrdenadaEscombrat ordenada;
    const bool amb_ordre = apartats.empty() && ordenada.Prepara(esc, c);
    uint32_t ordre = 0;
    esc.VertexsCarregats.clear();
    esc.VertexsCarregats.reserve(c->NVertexs);
    // The place of a vertex set apart, or nullptr.
    const auto apartat = [&apartats](const PUNT_2D &p) -> const PUNT_2D * {
        if (apartats.empty()) return nullptr;
        auto k = std::lower_bound(apartats.begin(), apartats.end(), p,
                                  [](const VertexApartat &x, const PUNT_2D &y) { return AbansPunt(x.vertex, y); });
        return k != apartats.end() && k->vertex.x == p.x && k->vertex.y == p.y ? &k->lloc : nullptr;
    };
    const auto posa = [&esc, &ordenada, amb_ordre, &ordre, &apartat](const PUNT_2D &p, uint32_t arc) -> int32_t {
        const uint32_t o = ordre++;
        const PUNT_2D *lloc = apartat(p);
        const int32_t e = lloc ? InsereixVertex(esc, *lloc, arc)
                          : amb_ordre ? ordenada.Insereix(esc, o, p, arc)
                                      : InsereixVertex(esc, p, arc);
        if (e < 0) return -1;
        if (size_t(e) == esc.VertexsCarregats.size()) {
            esc.VertexsCarregats.push_back(p);
            return e;
        }
        if (UneixVertexEsdeveniment(esc, p, e)) return e;
        const uint32_t prioritari = esc.ArcPrioritariAnterior;
        const int32_t a = EsdevenimentApartat(esc, p, e, arc);
        if (a == kFalladaApartat) return -1;
        if (a == kSenseLlocApartat) return e;
        DonaEsdeveniment(esc, e)->ArcPrioritari = prioritari;
        if (size_t(a) == esc.VertexsCarregats.size()) {
            esc.VertexsCarregats.push_back(p);
            if (amb_ordre) ordenada.AnotaNode(o, a);
        }
        return a;
    };
    for (uint32_t i = 0; i < c->NArcs; i++) {
        esc.Percentatge = int(uint64_t(i) * 100 / c->NArcs);
        const ARC_TESSIM &a = c->Arc[i];
        if (a.NVertexs == 0) {
            portats->push_back(i);
            continue;
        }
        if (a.NVertexs < 2) continue;
        const PUNT_2D *v = VertexsArc(c, &c->Arc[i]);
        const uint32_t n = c->Arc[i].NVertexs;
        const int32_t inici = posa(v[0], i);
        if (inici < 0) return Carrega::Fallada;
        int32_t anterior = inici;
        AmpliaEnvolupant(&esc.EnvolupantVertexs, v[0]);
        for (uint32_t k = 1; k < n; k++) {
            v = VertexsArc(c, &c->Arc[i]);
            const int32_t e = posa(v[k], i);
            if (e < 0) return Carrega::Fallada;
            if (k + 1 == n && e == inici && !esc.AcceptaVertexsLlunyans &&
                !PuntsDinsTolerancia(v[0].x, v[0].y, v[k].x, v[k].y, esc.Tolerancia) && !SonPuntsIguals(&v[0], &v[k]))
                return Carrega::SenseGarantia;
            if (e == anterior) continue;
            AmpliaEnvolupant(&esc.EnvolupantVertexs, DonaEsdeveniment(esc, e)->Punt);
            if (!CreaTramEntreEsdeveniments(esc, i, k, k - 1, e, anterior, -1)) return Carrega::Fallada;
            anterior = e;
        }
    }
    return Carrega::Feta;
}

// The segments of the status next to each ending segment of the event that touch it: they are cut at the
// event once the ending segments are out.
void LlistaTallsEsdeveniment(ESTAT_ESCOMBRAT &esc, RecorregutEscombrat &r, int32_t actual)
{
    r.talls.clear();
    r.acaben.clear();
    r.separats.clear();
    const ESDEVENIMENT *ev = DonaEsdeveniment(esc, actual);
    for (uint16_t i = 0; i < ev->NTrams; i++)
        if (ev->Trams[i].Extrem == 1 && ev->Trams[i].ElementEstat >= 0) r.acaben.push_back(ev->Trams[i].ElementEstat);
    r.vores.clear();
    for (int32_t el : r.acaben) {
        const int32_t n = NodeElementEstat(esc, el);
        if (n < 0) continue;
        const TRAM S = *DonaTramEstat(esc, el);
        // The node beyond the segments touching S on each side: -1 none, -2 another ending segment.
        std::array<int32_t, 3> vora{n, -1, -1};
        for (int sentit = 0; sentit < 2; sentit++) {
            for (int32_t v = n;;) {
                v = sentit == 0 ? AnteriorNodeArbreRB(esc.Estat, v) : SeguentNodeArbreRB(esc.Estat, v);
                if (v < 0) break;
                const TRAM *t = static_cast<const TRAM *>(ElementNodeArbreRB(esc.Estat, v));
                if (t->EsdevenimentEsquerre == uint32_t(actual) || t->EsdevenimentDret == uint32_t(actual)) {
                    vora[size_t(1 + sentit)] = -2;
                    break;
                }
                const int codi =
                    RelacioTramsEscombrat(esc, t, &S, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
                if (!RelacioAmbExtremSobreTram(codi)) {
                    vora[size_t(1 + sentit)] = v;
                    break;
                }
                const int32_t elv = esc.Estat->llista[v].element;
                bool ja = false;
                for (const TallPendent &tp : r.talls) ja = ja || tp.element == elv;
                if (!ja) r.talls.push_back({elv, *t});
            }
        }
        if (vora[1] != -1 && vora[2] != -1) r.vores.push_back(vora);
    }
    // The neighbours that the ending segments keep apart, found past every ending segment and every segment
    // to cut (the walk above stops at the first of them, or may have passed one to cut for another ending
    // segment).
    const auto passa = [&esc, &r, actual](int32_t v) {
        const TRAM *t = static_cast<const TRAM *>(ElementNodeArbreRB(esc.Estat, v));
        bool p = t->EsdevenimentEsquerre == uint32_t(actual) || t->EsdevenimentDret == uint32_t(actual);
        for (const TallPendent &tp : r.talls) p = p || tp.element == esc.Estat->llista[v].element;
        return p;
    };
    // The ending segments of a bundle (a collinear run cut here) lie next to each other: the walk past them
    // is made once per direction, and every node it passed keeps where it ended.
    if (r.vores.size() > 1) {
        if (++r.marca == 0) {
            std::fill(r.marques.begin(), r.marques.end(), 0u);
            r.marca = 1;
        }
        if (r.marques.size() < esc.Estat->n_reservats) {
            r.marques.resize(esc.Estat->n_reservats, 0u);
            r.fi_pas.resize(esc.Estat->n_reservats);
        }
    }
    const auto passat = [&esc, &r, &passa](int32_t inici, int sentit) {
        const bool recorda = r.vores.size() > 1;
        r.cami.clear();
        int32_t v = inici;
        for (;;) {
            if (recorda && r.marques[size_t(v)] == r.marca && r.fi_pas[size_t(v)][sentit] != kSensePas) {
                v = r.fi_pas[size_t(v)][sentit];
                break;
            }
            if (recorda) r.cami.push_back(v);
            v = sentit == 0 ? AnteriorNodeArbreRB(esc.Estat, v) : SeguentNodeArbreRB(esc.Estat, v);
            if (v < 0 || !passa(v)) break;
        }
        for (int32_t x : r.cami) {
            if (r.marques[size_t(x)] != r.marca) {
                r.marques[size_t(x)] = r.marca;
                r.fi_pas[size_t(x)] = {kSensePas, kSensePas};
            }
            r.fi_pas[size_t(x)][sentit] = v;
        }
        return v;
    };
    for (const std::array<int32_t, 3> &vora : r.vores) {
        VeinsSeparats s{-1, -1};
        for (int sentit = 0; sentit < 2; sentit++) {
            int32_t v = vora[size_t(1 + sentit)];
            if (v < 0 || (!r.talls.empty() && passa(v))) v = passat(vora[0], sentit);
            if (v < 0) break;
            (sentit == 0 ? s.sobre : s.sota) = esc.Estat->llista[v].element;
        }
        if (s.sobre < 0 || s.sota < 0) continue;
        bool ja = false;
        for (const VeinsSeparats &x : r.separats) ja = ja || (x.sobre == s.sobre && x.sota == s.sota);
        if (!ja) r.separats.push_back(s);
    }
}

// The first steps of an event: progress, the cuts to make, and, when
// nothing starts here, the status neighbours of the ending group.
Accio ComencaEsdeveniment(ESTAT_ESCOMBRAT &esc, RecorregutEscombrat &r, int32_t actual, bool pendent)
{
    esc.PrimerEsdevenimentTocat = actual;
    const ESDEVENIMENT *ev = DonaEsdeveniment(esc, actual);
    // Progress: an X range of 0 means the whole range is reached at once.
    // Within 0 to 100 whatever the coordinates (a share beyond an int's range is undefined to convert).
    const double percentatge = r.rang_x > 0 ? std::floor(std::fabs(ev->Punt.x - r.x_primer) * 100 / r.rang_x) : 100;
    esc.Percentatge = percentatge >= 0 && percentatge <= 100 ? int(percentatge) : 100;
    LlistaTallsEsdeveniment(esc, r, actual);
    ev = DonaEsdeveniment(esc, actual);
    uint32_t j = 0;
    for (uint16_t i = 0; i < ev->NTrams; i++) j += ev->Trams[i].Extrem != 1;
    r.vei_sobre = r.vei_sota = -1;
    if (j == 0) {
        int32_t n1, n2;
        if (!PrimerTramEstatDEsdeveniment(esc, 0, &n1, &r.vei_sobre, pendent) ||
            !DarrerTramEstatDEsdeveniment(esc, 0, &n2, &r.vei_sota, pendent))
            return Accio::Falla;
        if (r.vei_sobre >= 0) r.vei_sobre = esc.Estat->llista[r.vei_sobre].element;
        if (r.vei_sota >= 0) r.vei_sota = esc.Estat->llista[r.vei_sota].element;
    }
    r.pas = Pas::Acaba;
    return Accio::Segueix;
}

// A restart: back to the earliest touched event when it comes before the current one; else the current
// event's ending (or starting) segments leave the status and the event is redone from that step.
Accio ReiniciaEsdeveniment(ESTAT_ESCOMBRAT &esc, RecorregutEscombrat &r, bool acaben)
{
    const ESDEVENIMENT *tocat =
        esc.PrimerEsdevenimentTocat >= 0 ? DonaEsdeveniment(esc, esc.PrimerEsdevenimentTocat) : nullptr;
    const ESDEVENIMENT *ev = DonaEsdeveniment(esc, esc.EsdevenimentActual);
    if (tocat && OrdrePuntsEscombrat(esc, &tocat->Punt, &ev->Punt) < 0) {
        if (!RetrocedeixEscombrat(esc, &r.cursor)) return Accio::Falla;
        r.anterior = -1;
        r.pas = Pas::Llista;
        r.reinici_pendent = -1;
        return Accio::Torna;
    }
    if (!(acaben ? TreuTramsQueAcabenDeLEstat(esc, esc.EsdevenimentActual)
                 : TreuTramsQueComencenDeLEstat(esc, esc.EsdevenimentActual)))
        return Accio::Falla;
    r.cursor = esc.EsdevenimentActual;
    r.anterior = -1;
    r.reinici_pendent = r.cursor;
    r.pas = acaben ? Pas::Acaba : Pas::Comenca;
    return Accio::Torna;
}

// Ending segments leave the status and the listed segments are cut at the event.
Accio AcabaTramsEsdeveniment(ESTAT_ESCOMBRAT &esc, RecorregutEscombrat &r, int32_t actual, bool pendent)
{
    const int rd = DobleguaSobreEsdevenimentSeguent(esc, actual, false);
    if (rd == ESCOMBRAT_FALLADA) return Accio::Falla;
    if (rd != ESCOMBRAT_FET) return ReiniciaEsdeveniment(esc, r, true);
    if (!TreuTramsQueAcabenDeLEstat(esc, actual) && !pendent) return Accio::Falla;
    int res = ESCOMBRAT_FET;
    while (!r.talls.empty()) {
        const TallPendent tp = r.talls.back();
        r.talls.pop_back();
        if (!EncaraAlEstat(esc, tp)) continue;
        res = TallaTramALEsdeveniment(esc, actual, tp.element, nullptr);
        if (res != ESCOMBRAT_FET) break;
    }
    if (res == ESCOMBRAT_FALLADA) return Accio::Falla;
    if (res != ESCOMBRAT_FET) return ReiniciaEsdeveniment(esc, r, true);
    r.pas = Pas::Comenca;
    return Accio::Segueix;
}

// Starting segments enter the status; a duplicate piece (the same source segment between the same events)
// is removed. `anterior` is the event before this one in the queue, or -1 when not known. A status result
// (100 on failure).
int EntraTramsQueComencen(ESTAT_ESCOMBRAT &esc, int32_t actual, int32_t anterior)
{
    esc.PrimerEsdevenimentTocat = actual;
    // Only an event at this X before this one can be run over by a starting segment.
    const int32_t na = anterior >= 0 ? anterior : AnteriorNodeArbreRB(esc.Esdeveniments, actual);
    const bool anterior_mateixa_x =
        na >= 0 && XDinsTolerancia(esc, &DonaEsdeveniment(esc, na)->Punt, &DonaEsdeveniment(esc, actual)->Punt);
    for (uint16_t i = 0; i < DonaEsdeveniment(esc, actual)->NTrams;) {
        ESDEVENIMENT *ev = DonaEsdeveniment(esc, actual);
        if (ev->Trams[i].Extrem != 0 || ev->Trams[i].ElementEstat >= 0) {
            i++;
            continue;
        }
        if (anterior_mateixa_x) {
            const int rd = DobleguaSobreEsdevenimentAnterior(esc, actual, i);
            if (rd != ESCOMBRAT_FET) return rd;
        }
        ev = DonaEsdeveniment(esc, actual);
        TRAM k = ev->Trams[i];
        k.ElementEstat = -1;
        uint8_t trobat = 0;
        int32_t st = -1;
        const int32_t n = InsereixEstat(esc, &k, ComparaTramsInsereix, &trobat, &st);
        if (st == 0 || (n < 0 && st != 2 && st != 3)) {
            ErrorInternEscombrat(__LINE__);
            return ESCOMBRAT_FALLADA;
        }
        if (st == 2 || st == 3) return st == 3 ? ESCOMBRAT_REINICI : ESCOMBRAT_REINICI_2;
        ev = DonaEsdeveniment(esc, actual);
        if (trobat) {
            const TRAM d = ev->Trams[i];
            EsborraTramDEsdeveniment(esc, int32_t(d.EsdevenimentDret), d.PosicioDret);
            EsborraTramDEsdeveniment(esc, actual, i);
            continue;
        }
        AssignaElementEstatTram(esc, &ev->Trams[i], esc.Estat->llista[n].element);
        i++;
    }
    return ESCOMBRAT_FET;
}

// Pairs of starting segments where the right end of one lies on the other. A status result.
// Two segments that also end at one event never are such a pair (an end is not on the segment's interior),
// and an event where a collinear run was cut holds its pieces as one bundle of segments between the same two
// events: the pairs inside a bundle are skipped in one step each (the pairs left in the same order), so the
// run costs the pieces it has, not their square.
int ParellesQueComencen(ESTAT_ESCOMBRAT &esc, RecorregutEscombrat &r, int32_t actual)
{
    r.comencen.clear();
    const ESDEVENIMENT *ev = DonaEsdeveniment(esc, actual);
    for (uint16_t i = 0; i < ev->NTrams; i++)
        if (ev->Trams[i].Extrem == 0) {
            if (ev->Trams[i].ElementEstat < 0) {
                ErrorInternEscombrat(__LINE__);
                return ESCOMBRAT_FALLADA;
            }
            r.comencen.push_back(ev->Trams[i].ElementEstat);
        }
    const size_t n = r.comencen.size();
    // Per segment the right event of its status copy (a value of its own when the copy is gone), and the
    // next segment whose value differs; read again after each neighbour check, which may cut.
    const auto agrupa = [&esc, &r, n] {
        r.dret.resize(n);
        r.salta.resize(n);
        for (size_t i = 0; i < n; i++) {
            const TRAM *t = DonaTramEstat(esc, r.comencen[i]);
            r.dret[i] = t && t->ElementEstat == r.comencen[i] ? int64_t(t->EsdevenimentDret) : -1 - int64_t(i);
        }
        for (size_t i = n; i-- > 0;) r.salta[i] = i + 1 < n && r.dret[i + 1] == r.dret[i] ? r.salta[i + 1] : i + 1;
    };
    agrupa();
    int res = ESCOMBRAT_FET;
    for (size_t x = 0; res == ESCOMBRAT_FET && x < n; x++)
        for (size_t y = 0; res == ESCOMBRAT_FET && y < x;) {
            if (r.dret[y] == r.dret[x]) {
                y = r.salta[y];
                continue;
            }
            const TRAM *tx = DonaTramEstat(esc, r.comencen[x]), *ty = DonaTramEstat(esc, r.comencen[y]);
            if (tx && ty && tx->ElementEstat == r.comencen[x] && ty->ElementEstat == r.comencen[y]) {
                const PUNT_2D px1 = DonaEsdeveniment(esc, int32_t(tx->EsdevenimentEsquerre))->Punt;
                const PUNT_2D px2 = DonaEsdeveniment(esc, int32_t(tx->EsdevenimentDret))->Punt;
                const PUNT_2D py1 = DonaEsdeveniment(esc, int32_t(ty->EsdevenimentEsquerre))->Punt;
                const PUNT_2D py2 = DonaEsdeveniment(esc, int32_t(ty->EsdevenimentDret))->Punt;
                if (PuntSobreTramEscombrat(esc, &px2, &py1, &py2, nullptr) ||
                    PuntSobreTramEscombrat(esc, &py2, &px1, &px2, nullptr)) {
                    res = ComprovaVeinsTram(esc, r.comencen[x], r.comencen[y], 1, 1);
                    agrupa();
                }
            }
            y++;
        }
    return res;
}

// The neighbours that an ending segment kept apart and that are next to each other once the starting
// segments are in (these sorted elsewhere), compared. A status result.
int VeinsSeparatsEsdeveniment(ESTAT_ESCOMBRAT &esc, const RecorregutEscombrat &r)
{
    for (const VeinsSeparats &v : r.separats) {
        // The pair beyond the whole ending group has been compared already.
        if (v.sobre == r.vei_sobre && v.sota == r.vei_sota) continue;
        const int32_t n = NodeElementEstat(esc, v.sobre);
        if (n < 0 || SeguentNodeArbreRB(esc.Estat, n) != NodeElementEstat(esc, v.sota)) continue;
        const int res = ComprovaVeinsTram(esc, v.sobre, v.sota, 1, 1);
        if (res != ESCOMBRAT_FET) return res;
    }
    return ESCOMBRAT_FET;
}

// The new segments against their neighbours, or, when nothing starts here, the two segments that the
// ending group kept apart; and the neighbours that each ending segment kept apart, when left next to each
// other. A status result.
int VeinsEsdeveniment(ESTAT_ESCOMBRAT &esc, const RecorregutEscombrat &r, int32_t actual)
{
    const ESDEVENIMENT *ev = DonaEsdeveniment(esc, actual);
    bool comenca = false;
    for (uint16_t i = 0; i < ev->NTrams; i++) comenca = comenca || ev->Trams[i].Extrem == 0;
    if (comenca) {
        const int res = ComprovaTramsNous(esc);
        return res == ESCOMBRAT_FET ? VeinsSeparatsEsdeveniment(esc, r) : res;
    }
    // A segment sorted between two of the ending group (a contact within the tolerance ordered it against
    // their course) is left next to the segment beyond the group: the pairs around each ending segment are
    // compared as well.
    if (r.vei_sobre >= 0 && r.vei_sota >= 0) {
        const TRAM *a = DonaTramEstat(esc, r.vei_sobre), *b = DonaTramEstat(esc, r.vei_sota);
        if (a && b && a->ElementEstat == r.vei_sobre && b->ElementEstat == r.vei_sota) {
            const int res = ComprovaVeinsTram(esc, r.vei_sobre, r.vei_sota, 1, 1);
            if (res != ESCOMBRAT_FET) return res;
        }
    }
    return VeinsSeparatsEsdeveniment(esc, r);
}

// One round of the sweep's loop at the cursor's event.
Accio PasEscombrat(ESTAT_ESCOMBRAT &esc, RecorregutEscombrat &r)
{
    const int32_t actual = r.cursor; // event index = node index
    esc.EsdevenimentActual = actual;
    const ESDEVENIMENT *ev = DonaEsdeveniment(esc, actual);
    if (!ev) return Accio::Falla;
    if (!ev->NTrams) {
        r.anterior = r.cursor;
        r.cursor = SeguentNodeArbreRB(esc.Esdeveniments, r.cursor);
        r.pas = Pas::Llista;
        return Accio::Torna;
    }
    *esc.Punt = ev->Punt;
    // The next event's entries are read first thing at that event, each event's at an address of its own:
    // fetched now, while this event is worked.
    if (r.pas == Pas::Llista)
        if (const int32_t seguent = SeguentNodeArbreRB(esc.Esdeveniments, actual); seguent >= 0)
            if (const ESDEVENIMENT *s = DonaEsdeveniment(esc, seguent); s && s->Trams) __builtin_prefetch(s->Trams);
    const bool pendent = r.reinici_pendent >= 0;
    if (r.pas == Pas::Llista) {
        const Accio a = ComencaEsdeveniment(esc, r, actual, pendent);
        if (a != Accio::Segueix) return a;
    }
    if (r.pas == Pas::Acaba) {
        const Accio a = AcabaTramsEsdeveniment(esc, r, actual, pendent);
        if (a != Accio::Segueix) return a;
    }
    int res = EntraTramsQueComencen(esc, actual, r.anterior);
    if (res == ESCOMBRAT_FET) res = ParellesQueComencen(esc, r, actual);
    if (res == ESCOMBRAT_FET) res = VeinsEsdeveniment(esc, r, actual);
    // A piece of a cut made at this event ends here and, rising to it, may run over a later event at its X
    // as an ending segment may; out of the status, it would leave that event on it.
    if (res == ESCOMBRAT_FET) res = DobleguaSobreEsdevenimentSeguent(esc, actual, true);
    if (res == ESCOMBRAT_FALLADA) return Accio::Falla;
    if (res == ESCOMBRAT_FET) {
        if (r.reinici_pendent == actual) r.reinici_pendent = -1;
        r.anterior = esc.EsdevenimentActual;
        r.cursor = SeguentNodeArbreRB(esc.Esdeveniments, esc.EsdevenimentActual);
        r.pas = Pas::Llista;
        return Accio::Torna;
    }
    return ReiniciaEsdeveniment(esc, r, false);
}

// The sweep proper over the loaded queue: 0 done, 1 failure.
int RecorreEsdeveniments(ESTAT_ESCOMBRAT &esc, CONTEXT_TESSIM *c)
{
    RecorregutEscombrat r;
    if (esc.NEsdeveniments) {
        r.x_primer = static_cast<ESDEVENIMENT *>(PrimerElementArbreRB(esc.Esdeveniments))->Punt.x;
        r.rang_x = static_cast<ESDEVENIMENT *>(DarrerElementArbreRB(esc.Esdeveniments))->Punt.x - r.x_primer;
    }
    esc.XPrimerAjust = VALOR_INDEFINIT;
    esc.NInterseccions = 0;
    r.cursor = PrimerNodeArbreRB(esc.Esdeveniments);
    uint64_t passos = 0;
    const uint64_t limit_passos = 64 + uint64_t(c->NVertexs) * 64;
    while (r.cursor >= 0) {
        // A sweep that keeps restarting is not converging: give it up as a failure.
        if (++passos > limit_passos) {
            ErrorInternEscombrat(__LINE__);
            return 1;
        }
        const Accio a = PasEscombrat(esc, r);
        assert(a != Accio::Segueix);
        if (a == Accio::Falla) return 1;
    }
    return 0;
}

} // namespace

bool ComprovaEnllacosTrams(ESTAT_ESCOMBRAT &esc)
{
    for (uint32_t e = 0; e < esc.Esdeveniments->n_usats; e++) {
        const ESDEVENIMENT *ev = DonaEsdeveniment(esc, int32_t(e));
        if (!ev || !ev->Trams) continue;
        for (uint16_t i = 0; i < ev->NTrams; i++) {
            const TRAM &t = ev->Trams[i];
            if (t.Extrem == 0) {
                if (t.EsdevenimentDret == e || t.EsdevenimentDret >= esc.Esdeveniments->n_usats) return false;
                const ESDEVENIMENT *r = DonaEsdeveniment(esc, int32_t(t.EsdevenimentDret));
                if (!r->Trams || t.PosicioDret >= r->NTrams) return false;
                const TRAM &p = r->Trams[t.PosicioDret];
                if (p.EsdevenimentEsquerre != e || p.PosicioEsquerre != i) return false;
            } else if (t.EsdevenimentEsquerre != e) {
                if (t.EsdevenimentEsquerre >= esc.Esdeveniments->n_usats) return false;
                const ESDEVENIMENT *l = DonaEsdeveniment(esc, int32_t(t.EsdevenimentEsquerre));
                if (!l->Trams || t.PosicioEsquerre >= l->NTrams) return false;
                const TRAM &p = l->Trams[t.PosicioEsquerre];
                if (p.EsdevenimentDret != e || p.PosicioDret != i) return false;
            }
        }
    }
    return true;
}

int EscombraInterseccions(CONTEXT_TESSIM *c, double *x_primer_ajust)
{
    ESTAT_ESCOMBRAT esc;
    return EscombraInterseccions(esc, c, x_primer_ajust);
}

int EscombraInterseccions(ESTAT_ESCOMBRAT &esc, CONTEXT_TESSIM *c, double *x_primer_ajust)
{
    if (x_primer_ajust) *x_primer_ajust = VALOR_INDEFINIT;
    if ((c->Opcions & TESSIM_PUNTS) && !(c->Opcions & TESSIM_LINIES)) return 1;
    RecursosEscombrat recursos{esc, {}};
    // Vertices that the loading's moves onto other events' X bring within the tolerance of a segment they
    // lie farther from are loaded again, each set apart from that X (its move may land it on another X, and
    // so again): only the loading runs again, and only where such vertices are found.
    std::vector<VertexApartat> apartats;
    for (int carregues = 0;; carregues++) {
        if (!IniciaEscombrat(esc, c)) return 1;
        const Carrega carrega = CarregaArcsEscombrat(esc, c, &recursos.portats, apartats);
        if (carrega != Carrega::Feta) return carrega == Carrega::SenseGarantia ? 2 : 1;
        const Apartament a = VertexsAjustatsSobreTrams(esc, c, &apartats);
        if (a == Apartament::Cap) break;
        if (a == Apartament::Impossible || carregues == 3) {
            if (!esc.AcceptaVertexsLlunyans) return 2;
            break; // told to go on with what it has
        }
        recursos.Allibera();
        recursos.portats.clear();
    }
    if (!PassadaVertical(esc)) return 1;
    // The contacts add events: a quarter more at a time, so that the queue's two arrays are copied once or
    // twice at most on crossing data.
    esc.Esdeveniments->increment = std::max<uint32_t>(esc.Esdeveniments->n_usats / 4, 10);
    const int r = RecorreEsdeveniments(esc, c);
    if (r) return r;
    if (x_primer_ajust) *x_primer_ajust = esc.XPrimerAjust;
    if (!ComprovaEnllacosTrams(esc)) {
        ErrorInternEscombrat(__LINE__);
        return 1;
    }
    if (esc.NEsdeveniments &&
        !ReconstrueixArcs(esc, c, recursos.portats.data(), uint32_t(recursos.portats.size()), esc.Percentatge))
        return 1;
    return 0;
}
