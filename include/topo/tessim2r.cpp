// The sweep-line crossing search of arc-node building: loads every vertex of the rows as an event and every
// pair of consecutive vertices as a segment, moves the sweep line across the events with the status
// structure, and rebuilds the rows from the segment graph. A failure leaves the rows as they were (the
// intersection phase then runs the pairwise search); in automatic mode the sweep gives up after a tenth of
// the X range without a contact, so that layers without crossings do not pay for it.
#include "topo/tessim2r.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "general/missatge.h"
#include "general/numeric.h"
#include "geometry/TopDBF_geom.h"
#include "topo/memoria_tessim.h"

int PercentatgeEscombrat = 0;

namespace {

int32_t OrdrePuntsTessim2r(const PUNT_2D *a, const PUNT_2D *b)
{
    PUNT_2D k = *a;
    return ComparaPuntsEscombrat(&k, b, 0, ToleranciaEscombrat);
}

void AmpliaEnvolupant(ENVOLUPANT *e, const PUNT_2D &p)
{
    if (p.x < e->MinX) e->MinX = p.x;
    if (p.x > e->MaxX) e->MaxX = p.x;
    if (p.y < e->MinY) e->MinY = p.y;
    if (p.y > e->MaxY) e->MaxY = p.y;
}

// Inserts a vertex as an event; the event index or -1.
int32_t InsereixVertex(const PUNT_2D &p, uint32_t arc)
{
    ESDEVENIMENT k{};
    k.Punt = p;
    uint8_t trobat = 0;
    int32_t st = -1;
    const int32_t n = InsereixArbreRB(ArbreEsdeveniments, &k, ComparaEsdevenimentsAjustant, &trobat, nullptr, &st);
    if (n < 0) return -1;
    const int32_t e = ArbreEsdeveniments->llista[n].element;
    ESDEVENIMENT *ev = DonaEsdeveniment(e);
    if (!trobat) {
        NEsdeveniments++;
        ev->ArcPrioritari = arc;
    } else if (ContextEscombrat->Arc[ev->ArcPrioritari].Ordre >= ContextEscombrat->Arc[arc].Ordre) {
        ev->ArcPrioritari = arc;
    }
    return e;
}

// Releases what a run took, whatever happened.
struct RecursosEscombrat {
    std::vector<uint32_t> portats;
    ~RecursosEscombrat()
    {
        if (ArbreEsdeveniments) {
            BuidaArbreRB(ArbreEsdeveniments, AlliberaTramsEsdeveniments);
            free(ArbreEsdeveniments);
            ArbreEsdeveniments = nullptr;
        }
        if (ArbreEstat) {
            BuidaArbreRB(ArbreEstat, nullptr);
            free(ArbreEstat);
            ArbreEstat = nullptr;
        }
        free(PuntEscombrat);
        PuntEscombrat = nullptr;
        ContextEscombrat = nullptr;
        EsdevenimentActual = -1;
    }
};

// The vertical pre-pass: two consecutive events at one X where a segment of one runs over the other.
bool PassadaVertical()
{
    // A bend at a makes pieces that start at a, which may run over the event before a at the same X (a
    // piece of a segment that the queue reached from below): that pair is visited again.
    int32_t torna = -1;
    for (int32_t na = PrimerNodeArbreRB(ArbreEsdeveniments); na >= 0;
         na = torna >= 0 ? std::exchange(torna, -1) : SeguentNodeArbreRB(ArbreEsdeveniments, na)) {
        const int32_t nb = SeguentNodeArbreRB(ArbreEsdeveniments, na);
        if (nb < 0) break;
        const int32_t a = na, b = nb; // event index = node index in the queue
        ESDEVENIMENT *ea = DonaEsdeveniment(a), *eb = DonaEsdeveniment(b);
        if (!ea->NTrams || !eb->NTrams) continue;
        const double xa = ea->Punt.x, xb = eb->Punt.x;
        if (!DoublesIguals(xa, xb)) continue;
        const uint16_t na_trams = ea->NTrams, nb_trams = eb->NTrams;
        // Segments b-R that start at b and run over a.
        for (uint16_t i = 0; i < nb_trams; i++) {
            eb = DonaEsdeveniment(b);
            ea = DonaEsdeveniment(a);
            const TRAM t = eb->Trams[i];
            if (t.Extrem != 0) continue;
            const ESDEVENIMENT *er = DonaEsdeveniment(int32_t(t.EsdevenimentDret));
            if (!PuntSobreTramEscombrat(&ea->Punt, &eb->Punt, &er->Punt, nullptr)) continue;
            const TRAM tr = *TramDret(&t);
            if (!CreaTramEntreEsdeveniments(t.Arc, tr.VertexAltre, tr.VertexAqui, a, int32_t(t.EsdevenimentDret),
                                            t.PosicioDret))
                return false;
            if (!CreaTramEntreEsdeveniments(t.Arc, t.VertexAltre, t.VertexAqui, a, b, i)) return false;
        }
        // Segments L-a that end at a and run over b.
        for (uint16_t i = 0; i < na_trams; i++) {
            ea = DonaEsdeveniment(a);
            eb = DonaEsdeveniment(b);
            const TRAM t = ea->Trams[i];
            if (t.Extrem != 1) continue;
            const ESDEVENIMENT *el = DonaEsdeveniment(int32_t(t.EsdevenimentEsquerre));
            if (!PuntSobreTramEscombrat(&eb->Punt, &el->Punt, &ea->Punt, nullptr)) continue;
            const TRAM tl = *TramEsquerre(&t);
            if (!CreaTramEntreEsdeveniments(t.Arc, tl.VertexAltre, tl.VertexAqui, b, int32_t(t.EsdevenimentEsquerre),
                                            t.PosicioEsquerre))
                return false;
            if (!CreaTramEntreEsdeveniments(t.Arc, t.VertexAltre, t.VertexAqui, b, a, i)) return false;
        }
        if (DonaEsdeveniment(a)->NTrams != na_trams) {
            const int32_t np = AnteriorNodeArbreRB(ArbreEsdeveniments, na);
            const ESDEVENIMENT *ep = np >= 0 ? DonaEsdeveniment(np) : nullptr;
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

bool EncaraAlEstat(const TallPendent &t)
{
    const TRAM *s = DonaTramEstat(t.element);
    return s && s->ElementEstat == t.element && s->Arc == t.tram.Arc && s->VertexAqui == t.tram.VertexAqui &&
           s->VertexAltre == t.tram.VertexAltre && s->EsdevenimentEsquerre == t.tram.EsdevenimentEsquerre &&
           s->EsdevenimentDret == t.tram.EsdevenimentDret && NodeElementEstat(t.element) >= 0;
}

// A segment starting at event a that runs over an earlier event at a's X (within the tolerance; events at
// one X run by Y descending, so a segment rising from a passes events already swept, which no later contact
// test meets): it is bent through the nearest such event and the sweep goes back there. The status result:
// 101 when no event lies on it, else the bend's result (103 when the bend itself had no restart to report).
int DobleguaSobreEsdevenimentAnterior(int32_t a, uint16_t i)
{
    const TRAM t = DonaEsdeveniment(a)->Trams[i];
    const PUNT_2D pa = DonaEsdeveniment(a)->Punt;
    const ESDEVENIMENT *er = DonaEsdeveniment(int32_t(t.EsdevenimentDret));
    if (!er) return ESCOMBRAT_FALLADA;
    const PUNT_2D pr = er->Punt;
    for (int32_t n = AnteriorNodeArbreRB(ArbreEsdeveniments, a); n >= 0; n = AnteriorNodeArbreRB(ArbreEsdeveniments, n)) {
        const ESDEVENIMENT *ep = DonaEsdeveniment(n); // event index = node index
        if (!XDinsTolerancia(&ep->Punt, &pa)) break;
        if (!ep->NTrams || !PuntSobreTramEscombrat(&ep->Punt, &pa, &pr, nullptr)) continue;
        const int r = DobleguaTramPerEsdeveniment(n, -1, &t);
        return r == ESCOMBRAT_FET ? ESCOMBRAT_REINICI_2 : r;
    }
    return ESCOMBRAT_FET;
}

enum class Pas { Llista, Acaba, Comenca };

} // namespace

bool ComprovaEnllacosTrams(void)
{
    for (uint32_t e = 0; e < ArbreEsdeveniments->n_usats; e++) {
        const ESDEVENIMENT *ev = DonaEsdeveniment(int32_t(e));
        if (!ev || !ev->Trams) continue;
        for (uint16_t i = 0; i < ev->NTrams; i++) {
            const TRAM &t = ev->Trams[i];
            if (t.Extrem == 0) {
                if (t.EsdevenimentDret == e || t.EsdevenimentDret >= ArbreEsdeveniments->n_usats) return false;
                const ESDEVENIMENT *r = DonaEsdeveniment(int32_t(t.EsdevenimentDret));
                if (!r->Trams || t.PosicioDret >= r->NTrams) return false;
                const TRAM &p = r->Trams[t.PosicioDret];
                if (p.EsdevenimentEsquerre != e || p.PosicioEsquerre != i) return false;
            } else if (t.EsdevenimentEsquerre != e) {
                if (t.EsdevenimentEsquerre >= ArbreEsdeveniments->n_usats) return false;
                const ESDEVENIMENT *l = DonaEsdeveniment(int32_t(t.EsdevenimentEsquerre));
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
    if (x_primer_ajust) *x_primer_ajust = VALOR_INDEFINIT;
    if ((c->Opcions & TESSIM_PUNTS) && !(c->Opcions & TESSIM_LINIES)) return 1;
    RecursosEscombrat recursos;
    ContextEscombrat = c;
    ToleranciaEscombrat = double(c->Tolerancies.Precisio);
    ToleranciaEscombrat2 = ToleranciaEscombrat * ToleranciaEscombrat;
    EstableixToleranciesTopologia(ToleranciaEscombrat, ToleranciaEscombrat);
    PuntEscombrat = nullptr;
    NEsdeveniments = 0;
    NInterseccions = 0;
    EsdevenimentActual = -1;
    PrimerEsdevenimentTocat = -1;
    PercentatgeEscombrat = 0;
    if (TancaArcsDegenerats(c)) return 1;
    ArbreEsdeveniments = CreaArbreRB(c->NVertexs, INCREMENT_ESDEVENIMENTS, 0, sizeof(ESDEVENIMENT));
    if (!ArbreEsdeveniments) return 1;
    ArbreEstat = CreaArbreRB(std::max<uint32_t>(c->NVertexs / 100, 10), INCREMENT_ESTAT, 1, sizeof(TRAM));
    if (!ArbreEstat) return 1;
    PuntEscombrat = static_cast<PUNT_2D *>(AssignaZerosTessim(1, sizeof(PUNT_2D)));
    if (!PuntEscombrat) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    // Until the sweep proper starts no segment crosses the sweep line.
    *PuntEscombrat = {-HUGE_VAL, 0};
    EnvolupantVertexs = {VALOR_INDEFINIT, -VALOR_INDEFINIT, VALOR_INDEFINIT, -VALOR_INDEFINIT};

    // Loading.
    for (uint32_t i = 0; i < c->NArcs; i++) {
        PercentatgeEscombrat = int(uint64_t(i) * 100 / c->NArcs);
        const ARC_TESSIM &a = c->Arc[i];
        if (a.NVertexs == 0) {
            recursos.portats.push_back(i);
            continue;
        }
        if (a.NVertexs < 2) continue;
        const PUNT_2D *v = VertexsArc(c, &c->Arc[i]);
        int32_t anterior = InsereixVertex(v[0], i);
        if (anterior < 0) return 1;
        AmpliaEnvolupant(&EnvolupantVertexs, v[0]);
        for (uint32_t k = 1; k < c->Arc[i].NVertexs; k++) {
            v = VertexsArc(c, &c->Arc[i]);
            const int32_t e = InsereixVertex(v[k], i);
            if (e < 0) return 1;
            if (e == anterior) continue;
            AmpliaEnvolupant(&EnvolupantVertexs, DonaEsdeveniment(e)->Punt);
            if (CreaTramEntreEsdeveniments(i, k, k - 1, e, anterior, -1)) anterior = e;
            else return 1;
        }
    }
    if (!PassadaVertical()) return 1;
    ArbreEsdeveniments->increment = std::max<uint32_t>(ArbreEsdeveniments->n_usats / 10, 10);
    double x_primer = 0, rang_x = 0;
    if (NEsdeveniments) {
        x_primer = static_cast<ESDEVENIMENT *>(PrimerElementArbreRB(ArbreEsdeveniments))->Punt.x;
        rang_x = static_cast<ESDEVENIMENT *>(DarrerElementArbreRB(ArbreEsdeveniments))->Punt.x - x_primer;
    }

    // The sweep proper.
    XPrimerAjust = VALOR_INDEFINIT;
    NInterseccions = 0;
    bool prova_automatica = (c->Opcions & TESSIM_AUTOMATIC) != 0;
    std::vector<TallPendent> talls;
    // Lists of each event, kept across events so that an event allocates nothing for them.
    std::vector<int32_t> acaben, comencen;
    int32_t reinici_pendent = -1;
    int32_t cursor = PrimerNodeArbreRB(ArbreEsdeveniments);
    Pas pas = Pas::Llista;
    int32_t vei_sobre = -1, vei_sota = -1;
    uint32_t passos = 0;
    const uint64_t limit_passos = 64 + uint64_t(c->NVertexs) * 64;
    while (cursor >= 0) {
        // A sweep that keeps restarting is not converging: give it up as a failure.
        if (++passos > limit_passos) {
            ErrorInternEscombrat(__LINE__);
            return 1;
        }
        const int32_t actual = cursor; // event index = node index
        EsdevenimentActual = actual;
        ESDEVENIMENT *ev = DonaEsdeveniment(actual);
        if (!ev) return 1;
        if (!ev->NTrams) {
            cursor = SeguentNodeArbreRB(ArbreEsdeveniments, cursor);
            pas = Pas::Llista;
            continue;
        }
        *PuntEscombrat = ev->Punt;
        const bool pendent = reinici_pendent >= 0;
        if (pas == Pas::Llista) {
            PrimerEsdevenimentTocat = actual;
            // Progress: an X range of 0 means the whole range is reached at once.
            PercentatgeEscombrat = rang_x > 0 ? int(std::floor(std::fabs(ev->Punt.x - x_primer) * 100 / rang_x)) : 100;
            if (prova_automatica && PercentatgeEscombrat > 9) {
                prova_automatica = false;
                if (NInterseccions == 0) return 2;
            }
            // c. Segments of the status touching an ending segment are cut here.
            talls.clear();
            acaben.clear();
            for (uint16_t i = 0; i < ev->NTrams; i++)
                if (ev->Trams[i].Extrem == 1 && ev->Trams[i].ElementEstat >= 0) acaben.push_back(ev->Trams[i].ElementEstat);
            for (int32_t el : acaben) {
                const int32_t n = NodeElementEstat(el);
                if (n < 0) continue;
                const TRAM S = *DonaTramEstat(el);
                for (int sentit = 0; sentit < 2; sentit++) {
                    for (int32_t v = n;;) {
                        v = sentit == 0 ? AnteriorNodeArbreRB(ArbreEstat, v) : SeguentNodeArbreRB(ArbreEstat, v);
                        if (v < 0) break;
                        const TRAM *t = static_cast<const TRAM *>(ElementNodeArbreRB(ArbreEstat, v));
                        if (t->EsdevenimentEsquerre == uint32_t(actual) || t->EsdevenimentDret == uint32_t(actual)) break;
                        const int codi =
                            RelacioTramsEscombrat(t, &S, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
                        if (codi < 6 || codi > 18) break;
                        const int32_t elv = ArbreEstat->llista[v].element;
                        bool ja = false;
                        for (const TallPendent &tp : talls) ja = ja || tp.element == elv;
                        if (!ja) talls.push_back({elv, *t});
                    }
                }
            }
            // d. Neighbours of the ending group when nothing starts here.
            ev = DonaEsdeveniment(actual);
            uint32_t j = 0;
            for (uint16_t i = 0; i < ev->NTrams; i++) j += ev->Trams[i].Extrem != 1;
            vei_sobre = vei_sota = -1;
            if (j == 0) {
                int32_t n1, n2;
                if (!PrimerTramEstatDEsdeveniment(0, &n1, &vei_sobre, pendent) ||
                    !DarrerTramEstatDEsdeveniment(0, &n2, &vei_sota, pendent))
                    return 1;
                if (vei_sobre >= 0) vei_sobre = ArbreEstat->llista[vei_sobre].element;
                if (vei_sota >= 0) vei_sota = ArbreEstat->llista[vei_sota].element;
            }
            pas = Pas::Acaba;
        }
        if (pas == Pas::Acaba) {
            // e. Ending segments leave the status.
            if (!TreuTramsQueAcabenDeLEstat(actual) && !pendent) return 1;
            // f. Cuts at this event.
            int r = ESCOMBRAT_FET;
            while (!talls.empty()) {
                const TallPendent tp = talls.back();
                talls.pop_back();
                if (!EncaraAlEstat(tp)) continue;
                r = TallaTramALEsdeveniment(actual, tp.element, nullptr);
                if (r != ESCOMBRAT_FET) break;
            }
            if (r == ESCOMBRAT_FALLADA) return 1;
            if (r != ESCOMBRAT_FET) {
                const ESDEVENIMENT *tocat = PrimerEsdevenimentTocat >= 0 ? DonaEsdeveniment(PrimerEsdevenimentTocat) : nullptr;
                ev = DonaEsdeveniment(EsdevenimentActual);
                if (tocat && OrdrePuntsTessim2r(&tocat->Punt, &ev->Punt) < 0) {
                    if (!RetrocedeixEscombrat(&cursor)) return 1;
                    pas = Pas::Llista;
                    reinici_pendent = -1;
                    continue;
                }
                if (!TreuTramsQueAcabenDeLEstat(EsdevenimentActual)) return 1;
                cursor = EsdevenimentActual;
                reinici_pendent = cursor;
                continue; // back to e
            }
            pas = Pas::Comenca;
        }
        // g. Starting segments enter the status.
        int r = ESCOMBRAT_FET;
        ev = DonaEsdeveniment(actual);
        PrimerEsdevenimentTocat = actual;
        for (uint16_t i = 0; r == ESCOMBRAT_FET && i < DonaEsdeveniment(actual)->NTrams;) {
            ev = DonaEsdeveniment(actual);
            TRAM &t = ev->Trams[i];
            if (t.Extrem != 0 || t.ElementEstat >= 0) {
                i++;
                continue;
            }
            r = DobleguaSobreEsdevenimentAnterior(actual, i);
            if (r == ESCOMBRAT_FALLADA) return 1;
            if (r != ESCOMBRAT_FET) break;
            ev = DonaEsdeveniment(actual);
            TRAM k = ev->Trams[i];
            k.ElementEstat = -1;
            uint8_t trobat = 0;
            int32_t st = -1;
            const int32_t n = InsereixEstat(&k, ComparaTramsInsereix, &trobat, &st);
            if (st == 0 || (n < 0 && st != 2 && st != 3)) {
                ErrorInternEscombrat(__LINE__);
                return 1;
            }
            if (st == 2 || st == 3) {
                r = st == 3 ? ESCOMBRAT_REINICI : ESCOMBRAT_REINICI_2;
                break;
            }
            ev = DonaEsdeveniment(actual);
            if (trobat) {
                // The same source segment between the same events: a duplicate piece.
                const TRAM d = ev->Trams[i];
                EsborraTramDEsdeveniment(int32_t(d.EsdevenimentDret), d.PosicioDret);
                EsborraTramDEsdeveniment(actual, i);
                continue;
            }
            AssignaElementEstatTram(&ev->Trams[i], ArbreEstat->llista[n].element);
            i++;
        }
        // h. Pairs of starting segments that touch.
        if (r == ESCOMBRAT_FET) {
            comencen.clear();
            ev = DonaEsdeveniment(actual);
            for (uint16_t i = 0; i < ev->NTrams; i++)
                if (ev->Trams[i].Extrem == 0) {
                    if (ev->Trams[i].ElementEstat < 0) {
                        ErrorInternEscombrat(__LINE__);
                        return 1;
                    }
                    comencen.push_back(ev->Trams[i].ElementEstat);
                }
            for (size_t x = 0; r == ESCOMBRAT_FET && x < comencen.size(); x++)
                for (size_t y = 0; r == ESCOMBRAT_FET && y < x; y++) {
                    const TRAM *tx = DonaTramEstat(comencen[x]), *ty = DonaTramEstat(comencen[y]);
                    if (!tx || !ty || tx->ElementEstat != comencen[x] || ty->ElementEstat != comencen[y]) continue;
                    const PUNT_2D px1 = DonaEsdeveniment(int32_t(tx->EsdevenimentEsquerre))->Punt;
                    const PUNT_2D px2 = DonaEsdeveniment(int32_t(tx->EsdevenimentDret))->Punt;
                    const PUNT_2D py1 = DonaEsdeveniment(int32_t(ty->EsdevenimentEsquerre))->Punt;
                    const PUNT_2D py2 = DonaEsdeveniment(int32_t(ty->EsdevenimentDret))->Punt;
                    if (PuntSobreTramEscombrat(&px2, &py1, &py2, nullptr) || PuntSobreTramEscombrat(&py2, &px1, &px2, nullptr))
                        r = ComprovaVeinsTram(comencen[x], comencen[y], 1, 1);
                }
        }
        // i. Neighbours.
        if (r == ESCOMBRAT_FET) {
            ev = DonaEsdeveniment(actual);
            bool comenca = false;
            for (uint16_t i = 0; i < ev->NTrams; i++) comenca = comenca || ev->Trams[i].Extrem == 0;
            if (comenca)
                r = ComprovaTramsNous();
            else if (vei_sobre >= 0 && vei_sota >= 0) {
                const TRAM *a = DonaTramEstat(vei_sobre), *b = DonaTramEstat(vei_sota);
                if (a && b && a->ElementEstat == vei_sobre && b->ElementEstat == vei_sota)
                    r = ComprovaVeinsTram(vei_sobre, vei_sota, 1, 1);
            }
        }
        if (r == ESCOMBRAT_FALLADA) return 1;
        if (r == ESCOMBRAT_FET) {
            if (reinici_pendent == actual) reinici_pendent = -1;
            cursor = SeguentNodeArbreRB(ArbreEsdeveniments, EsdevenimentActual);
            pas = Pas::Llista;
            continue;
        }
        // k. Restart: rewind to the earliest touched event, or redo this event's starting segments.
        {
            const ESDEVENIMENT *tocat = PrimerEsdevenimentTocat >= 0 ? DonaEsdeveniment(PrimerEsdevenimentTocat) : nullptr;
            ev = DonaEsdeveniment(EsdevenimentActual);
            if (tocat && OrdrePuntsTessim2r(&tocat->Punt, &ev->Punt) < 0) {
                if (!RetrocedeixEscombrat(&cursor)) return 1;
                pas = Pas::Llista;
                reinici_pendent = -1;
                continue;
            }
            if (!TreuTramsQueComencenDeLEstat(EsdevenimentActual)) return 1;
            cursor = EsdevenimentActual;
            reinici_pendent = cursor;
            pas = Pas::Comenca;
        }
    }
    if (x_primer_ajust) *x_primer_ajust = XPrimerAjust;
    if (!ComprovaEnllacosTrams()) {
        ErrorInternEscombrat(__LINE__);
        return 1;
    }
    if (NEsdeveniments && !ReconstrueixArcs(c, recursos.portats.data(), uint32_t(recursos.portats.size()),
                                            PercentatgeEscombrat))
        return 1;
    return 0;
}
