// The status structure of the sweep line: the segments that the line crosses, ordered from top to bottom.
// Its comparisons also classify the contact of the two segments compared and register the contact point
// as an event; when that changes events around the sweep line they answer with a restart code and the tree
// stops at once. Here too: cutting a segment at an event, merging two events that fall on one point,
// bending a segment through an event, the neighbour checks and the rewinding of the sweep.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "general/missatge.h"
#include "geometry/TopDBF_geom.h"
#include "topo/memoria_tessim.h"
#include "topo/tessim2r.h"

namespace {

// Insertions into the status and re-routings at one X can start again from inside the status's own
// comparisons; near contacts within the tolerance can chain them without end. Past a depth no real input
// needs, the sweep gives up and leaves the work to the pairwise search.
struct FondariaEscombrat {
    int &n;
    explicit FondariaEscombrat(int &v) : n(v) { ++n; }
    ~FondariaEscombrat() { --n; }
    bool Excedida() const { return n > 24; }
};

bool MateixaIdentitat(const TRAM &a, const TRAM &b)
{
    return a.Arc == b.Arc && ((a.VertexAqui == b.VertexAqui && a.VertexAltre == b.VertexAltre) ||
                              (a.VertexAqui == b.VertexAltre && a.VertexAltre == b.VertexAqui));
}

bool EsExtremDe(uint32_t e, const TRAM &t) { return t.EsdevenimentEsquerre == e || t.EsdevenimentDret == e; }

// Y at the sweep X of the segment from l to r.
double YPuntsEscombrat(ESTAT_ESCOMBRAT &esc, const PUNT_2D &l, const PUNT_2D &r)
{
    const double x = esc.Punt ? esc.Punt->x : l.x;
    if (std::fabs(l.x - r.x) <= esc.Tolerancia || std::fabs(x - l.x) <= esc.Tolerancia) return l.y;
    return l.y + (x - l.x) * (r.y - l.y) / (r.x - l.x);
}

// Y of a segment at the sweep X.
double YTramEscombrat(ESTAT_ESCOMBRAT &esc, const TRAM &t)
{
    const ESDEVENIMENT *l = DonaEsdeveniment(esc, int32_t(t.EsdevenimentEsquerre));
    const ESDEVENIMENT *r = DonaEsdeveniment(esc, int32_t(t.EsdevenimentDret));
    if (!l || !r) return 0;
    return YPuntsEscombrat(esc, l->Punt, r->Punt);
}

// The order of two segments apart from each other (EnvolupantsSeparatsEscombrat): by their Y at the sweep,
// as the full comparison orders a pair without contact, without its contact request. 0 when they are not
// apart or an event index is out of range (the full comparison decides and reports).
int32_t OrdreTramsSeparats(ESTAT_ESCOMBRAT &esc, const TRAM &a, const TRAM &b)
{
    const uint32_t n = esc.Esdeveniments ? esc.Esdeveniments->n_usats : 0;
    if (a.EsdevenimentEsquerre >= n || a.EsdevenimentDret >= n || b.EsdevenimentEsquerre >= n ||
        b.EsdevenimentDret >= n)
        return 0;
    const auto Punt = [&esc](uint32_t e) -> const PUNT_2D & {
        return reinterpret_cast<const ESDEVENIMENT *>(esc.Esdeveniments->elements +
                                                      size_t(e) * esc.Esdeveniments->mida_element)
            ->Punt;
    };
    const PUNT_2D &a1 = Punt(a.EsdevenimentEsquerre), &a2 = Punt(a.EsdevenimentDret);
    // b is most often a stored element: its ends from the copy kept with its slot, when that copy is its own.
    const PUNT_2D *pb1 = nullptr, *pb2 = nullptr;
    ESTAT_ESCOMBRAT::ExtremsElement *xb = nullptr;
    if (esc.Estat) {
        // The status's elements are TRAM records: a division by a constant.
        const uintptr_t base = uintptr_t(esc.Estat->elements), adr = uintptr_t(&b);
        const size_t slot = (adr - base) / sizeof(TRAM);
        if (esc.Estat->mida_element == sizeof(TRAM) && adr >= base && slot * sizeof(TRAM) == adr - base) {
            if (slot < esc.ExtremsEstat.size()) {
                ESTAT_ESCOMBRAT::ExtremsElement &x = esc.ExtremsEstat[slot];
                if (x.esquerre == b.EsdevenimentEsquerre && x.dret == b.EsdevenimentDret) {
                    pb1 = &x.p1;
                    pb2 = &x.p2;
                    xb = &x;
                }
            }
        }
    }
    if (!pb1) {
        pb1 = &Punt(b.EsdevenimentEsquerre);
        pb2 = &Punt(b.EsdevenimentDret);
    }
    const PUNT_2D &b1 = *pb1, &b2 = *pb2;
    if (!EnvolupantsSeparatsEscombrat(esc, a1, a2, b1, b2)) return 0;
    const double ya = YPuntsEscombrat(esc, a1, a2);
    double yb;
    // The stored segment's Y at this sweep X, as computed for an earlier comparison (the same sum of the
    // same values).
    if (xb && esc.Punt && xb->amb_y && std::bit_cast<uint64_t>(esc.Punt->x) == xb->x_y) {
        yb = xb->y;
    } else {
        yb = YPuntsEscombrat(esc, b1, b2);
        if (xb && esc.Punt) {
            xb->x_y = std::bit_cast<uint64_t>(esc.Punt->x);
            xb->y = yb;
            xb->amb_y = true;
        }
    }
    return ya > yb ? -1 : 1;
}

// A list of status elements for one call, taken from lists kept between calls: the neighbour checks run for
// nearly every event, and calls nest (a contact rechecks the neighbours of what it cut).
class LlistaElementsEscombrat {
  public:
    LlistaElementsEscombrat()
    {
        std::deque<std::vector<int32_t>> &p = Piles();
        if (Fondaria() == p.size()) p.emplace_back();
        llista_ = &p[Fondaria()++];
        llista_->clear();
    }
    ~LlistaElementsEscombrat() { Fondaria()--; }
    LlistaElementsEscombrat(const LlistaElementsEscombrat &) = delete;
    LlistaElementsEscombrat &operator=(const LlistaElementsEscombrat &) = delete;
    std::vector<int32_t> &operator*() { return *llista_; }
    std::vector<int32_t> *operator->() { return llista_; }

  private:
    static std::deque<std::vector<int32_t>> &Piles()
    {
        static std::deque<std::vector<int32_t>> p;
        return p;
    }
    static size_t &Fondaria()
    {
        static size_t f = 0;
        return f;
    }
    std::vector<int32_t> *llista_;
};

int32_t CodiArbre(int r)
{
    if (r == ESCOMBRAT_REINICI) return -5;
    if (r == ESCOMBRAT_REINICI_2) return -4;
    return -2;
}

} // namespace

// Clears the status element `el` from the entries that carry it: the segment's two, at the copy's positions
// unless entries moved since the copy was taken, and any other in its two events (a doubled piece). Those
// events are searched only when a carrier is left: where a collinear run is cut, one holds thousands of
// entries, and the run's pieces leave the status one by one.
void BuidaElementEstat(ESTAT_ESCOMBRAT &esc, const TRAM &copia, int32_t el)
{
    for (int costat = 0; costat < 2; costat++) {
        ESDEVENIMENT *e = DonaEsdeveniment(esc, int32_t(costat ? copia.EsdevenimentDret : copia.EsdevenimentEsquerre));
        const uint16_t pos = costat ? copia.PosicioDret : copia.PosicioEsquerre;
        if (e && pos < e->NTrams && e->Trams[pos].ElementEstat == el) PosaElementEntrada(esc, &e->Trams[pos], -1);
    }
    const bool queden = el < 0 || size_t(el) >= esc.PortadorsElement.size() || esc.PortadorsElement[size_t(el)] != 0;
#ifdef NDEBUG
    if (!queden) return;
#endif
    for (uint32_t ev : {copia.EsdevenimentEsquerre, copia.EsdevenimentDret}) {
        ESDEVENIMENT *e = DonaEsdeveniment(esc, int32_t(ev));
        if (!e) continue;
        for (uint16_t i = 0; i < e->NTrams; i++) {
            assert(queden || e->Trams[i].ElementEstat != el);
            if (e->Trams[i].ElementEstat == el) PosaElementEntrada(esc, &e->Trams[i], -1);
        }
    }
}

// ---- Status order ----

int32_t OrdreTramsEstat(ESTAT_ESCOMBRAT &esc, TRAM *a, const TRAM *b, int esborrant)
{
    if (const int32_t s = OrdreTramsSeparats(esc, *a, *b)) return s;
    PUNT_2D p{VALOR_INDEFINIT, VALOR_INDEFINIT};
    int32_t e = -1, codi = RELACIO_CAP, h = ORDRE_TRAMS_INDECIS;
    PETICIO_CONTACTE pc{};
    pc.A = *a;
    pc.ElementA = -1;
    pc.B = *b;
    pc.ElementB = b->ElementEstat;
    pc.TallaB = 1;
    pc.ModeComparacio = 1;
    pc.AturaDespresEsdeveniment = uint8_t(esborrant ? 1 : 0);
    pc.Punt = &p;
    pc.Esdeveniment = &e;
    pc.Relacio = &codi;
    pc.Ordre = &h;
    const int r = TractaContacteTrams(esc, &pc);
    if (r != ESCOMBRAT_FET) return CodiArbre(r);
    if (codi == RELACIO_MATEIXOS_EXTREMS) return 0;
    if (h == 2) return -1;
    if (h == 3) return 1;
    if (RelacioSolapada(codi)) {
        ErrorInternEscombrat(__LINE__);
        return -2;
    }
    const TRAM &A = *a, &B = *b;
    bool amb_p = false;
    if (RelacioDUnPunt(codi)) {
        if (e < 0) {
            if (EsExtremDe(A.EsdevenimentEsquerre, B))
                e = int32_t(A.EsdevenimentEsquerre);
            else if (EsExtremDe(A.EsdevenimentDret, B))
                e = int32_t(A.EsdevenimentDret);
        }
        if (e >= 0) {
            const ESDEVENIMENT *ev = DonaEsdeveniment(esc, e);
            if (!ev) return -2;
            p = ev->Punt;
            amb_p = true;
        }
    }
    if (!amb_p || !esc.Punt || std::fabs(p.x - esc.Punt->x) > esc.Tolerancia)
        return YTramEscombrat(esc, A) > YTramEscombrat(esc, B) ? -1 : 1;
    const ESDEVENIMENT *a1 = DonaEsdeveniment(esc, int32_t(A.EsdevenimentEsquerre));
    const ESDEVENIMENT *a2 = DonaEsdeveniment(esc, int32_t(A.EsdevenimentDret));
    const ESDEVENIMENT *b1 = DonaEsdeveniment(esc, int32_t(B.EsdevenimentEsquerre));
    const ESDEVENIMENT *b2 = DonaEsdeveniment(esc, int32_t(B.EsdevenimentDret));
    if (!a1 || !a2 || !b1 || !b2) return -2;
    const int32_t lloc = OrdrePuntsEscombrat(esc, &p, esc.Punt);
    int d;
    if (lloc < 0) {
        if (uint32_t(e) == A.EsdevenimentDret || uint32_t(e) == B.EsdevenimentDret) {
            ErrorInternEscombrat(__LINE__);
            return -2;
        }
        d = ComparaDireccionsEscombrat(esc, &p, &a2->Punt, &p, &b2->Punt, esborrant);
    } else if (lloc > 0) {
        if (uint32_t(e) == A.EsdevenimentEsquerre || uint32_t(e) == B.EsdevenimentEsquerre) {
            ErrorInternEscombrat(__LINE__);
            return -2;
        }
        d = ComparaDireccionsEscombrat(esc, &a1->Punt, &p, &b1->Punt, &p, 1);
    } else if (e == esc.EsdevenimentActual) {
        const bool a_acaba = A.EsdevenimentDret == uint32_t(e), b_acaba = B.EsdevenimentDret == uint32_t(e);
        if (b_acaba)
            d = a_acaba ? ComparaDireccionsEscombrat(esc, &a1->Punt, &p, &b1->Punt, &p, esborrant)
                        : ComparaDireccionsEscombrat(esc, &p, &a2->Punt, &b1->Punt, &p, esborrant);
        else
            d = a_acaba ? ComparaDireccionsEscombrat(esc, &a1->Punt, &p, &p, &b2->Punt, esborrant)
                        : ComparaDireccionsEscombrat(esc, &p, &a2->Punt, &p, &b2->Punt, esborrant);
    } else {
        const bool actual_a = EsExtremDe(uint32_t(esc.EsdevenimentActual), A);
        const double ya = actual_a ? esc.Punt->y : p.y, yb = actual_a ? p.y : esc.Punt->y;
        if (std::fabs(ya - yb) > esc.Tolerancia) return ya > yb ? -1 : 1;
        ErrorInternEscombrat(__LINE__);
        return -2;
    }
    return d;
}

int32_t ComparaTramsEstat(ESTAT_ESCOMBRAT &esc, TRAM *a, const TRAM *b, int esborrant)
{
    const int32_t r = OrdreTramsEstat(esc, a, b, esborrant);
    if (r != 0) return r;
    if (a->Arc != b->Arc) return a->Arc < b->Arc ? -1 : 1;
    if (MateixaIdentitat(*a, *b)) return 0;
    if (a->VertexAqui != b->VertexAqui) return a->VertexAqui < b->VertexAqui ? -1 : 1;
    return a->VertexAltre < b->VertexAltre ? -1 : 1;
}

int32_t ComparaTramsInsereix(void *dades, void *a, const void *b)
{
    return ComparaTramsEstat(*static_cast<ESTAT_ESCOMBRAT *>(dades), static_cast<TRAM *>(a),
                             static_cast<const TRAM *>(b), 0);
}
int32_t ComparaTramsEsborra(void *dades, void *a, const void *b)
{
    return ComparaTramsEstat(*static_cast<ESTAT_ESCOMBRAT *>(dades), static_cast<TRAM *>(a),
                             static_cast<const TRAM *>(b), 1);
}

// ---- Entry and exit ----

namespace {

// The node of each status element: the tree moves elements between nodes only when a deletion swaps a
// key with its predecessor, so the index is kept by the two wrappers below and a lookup never has to
// search the status by geometry (whose comparisons would register contacts as they go).
// Never taken apart: a destructor run at exit cost the pages of its code in every program.
std::vector<int32_t> &NodeDElement = *new std::vector<int32_t>;

bool Enllacat(ESTAT_ESCOMBRAT &esc, int32_t n)
{
    return n >= 0 && uint32_t(n) < esc.Estat->n_reservats && (esc.Estat->llista[n].parent >= 0 || esc.Estat->root == n);
}

void AnotaNode(ESTAT_ESCOMBRAT &esc, int32_t n)
{
    const int32_t el = esc.Estat->llista[n].element;
    if (size_t(el) >= NodeDElement.size()) NodeDElement.resize(size_t(el) + 1 + NodeDElement.size() / 2, -1);
    NodeDElement[size_t(el)] = n;
}

// The ends of the segment in status slot el, kept for the comparisons (OrdreTramsSeparats).
void AnotaExtremsElement(ESTAT_ESCOMBRAT &esc, int32_t el)
{
    if (el < 0 || !esc.Esdeveniments) return;
    const TRAM &t = *reinterpret_cast<const TRAM *>(esc.Estat->elements + size_t(el) * esc.Estat->mida_element);
    const uint32_t n = esc.Esdeveniments->n_usats;
    if (size_t(el) >= esc.ExtremsEstat.size())
        esc.ExtremsEstat.resize(size_t(el) + 1 + esc.ExtremsEstat.size() / 2,
                                {UINT32_MAX, UINT32_MAX, {0, 0}, {0, 0}, 0, 0, false});
    ESTAT_ESCOMBRAT::ExtremsElement &x = esc.ExtremsEstat[size_t(el)];
    if (t.EsdevenimentEsquerre >= n || t.EsdevenimentDret >= n) {
        x.esquerre = x.dret = UINT32_MAX;
        return;
    }
    const auto Punt = [&esc](uint32_t e) {
        return reinterpret_cast<const ESDEVENIMENT *>(esc.Esdeveniments->elements +
                                                      size_t(e) * esc.Esdeveniments->mida_element)
            ->Punt;
    };
    x = {t.EsdevenimentEsquerre, t.EsdevenimentDret, Punt(t.EsdevenimentEsquerre), Punt(t.EsdevenimentDret),
         0, 0, false};
}

} // namespace

int32_t InsereixEstat(ESTAT_ESCOMBRAT &esc, TRAM *k, FUNCIO_COMPARA_RB compara, uint8_t *trobat, int32_t *estat)
{
    esc.Canvis++;
    esc.CanvisOrdreEstat++;
    const int32_t n = InsereixArbreRB(esc.Estat, k, compara, trobat, nullptr, estat);
    esc.CanvisOrdreEstat++;
    if (n >= 0) {
        AnotaNode(esc, n);
        AnotaExtremsElement(esc, esc.Estat->llista[n].element);
    }
    return n;
}

bool EsborraNodeEstat(ESTAT_ESCOMBRAT &esc, int32_t n)
{
    esc.Canvis++;
    int32_t pred = -1;
    if (esc.Estat->llista[n].left >= 0 && esc.Estat->llista[n].right >= 0) {
        pred = esc.Estat->llista[n].left;
        while (esc.Estat->llista[pred].right >= 0) pred = esc.Estat->llista[pred].right;
    }
    esc.CanvisOrdreEstat++;
    const bool fet = EsborraNodeArbreRB(esc.Estat, nullptr, ComparaTramsEsborra, 0, n);
    esc.CanvisOrdreEstat++;
    if (!fet) return false;
    if (pred >= 0) AnotaNode(esc, n); // the predecessor's key now sits in n
    return true;
}

int32_t NodeElementEstat(ESTAT_ESCOMBRAT &esc, int32_t element)
{
    if (element < 0 || !esc.Estat || uint32_t(element) >= esc.Estat->n_reservats) return -1;
    if (size_t(element) < NodeDElement.size()) {
        const int32_t n = NodeDElement[size_t(element)];
        if (Enllacat(esc, n) && esc.Estat->llista[n].element == element) return n;
    }
    // An index left from another tree: find the node by its slot.
    for (uint32_t i = 0; i < esc.Estat->n_usats; i++)
        if (esc.Estat->llista[i].element == element && Enllacat(esc, int32_t(i))) {
            AnotaNode(esc, int32_t(i));
            return int32_t(i);
        }
    return -1;
}

int32_t PosaTramALEstat(ESTAT_ESCOMBRAT &esc, int32_t ev, uint16_t pos, int32_t *estat)
{
    const ESDEVENIMENT *e = DonaEsdeveniment(esc, ev);
    if (!e || pos >= e->NTrams) {
        ErrorInternEscombrat(__LINE__);
        if (estat) *estat = 0;
        return -1;
    }
    TRAM k = e->Trams[pos];
    k.ElementEstat = -1;
    uint8_t trobat = 0;
    int32_t st = -1;
    const int32_t n = InsereixEstat(esc, &k, ComparaTramsInsereix, &trobat, &st);
    if (estat) *estat = st;
    if (st == 0 || (n < 0 && st != 2 && st != 3)) {
        ErrorInternEscombrat(__LINE__);
        return -1;
    }
    if (n < 0) return -1;
    e = DonaEsdeveniment(esc, ev);
    if (!e) return -1;
    AssignaElementEstatTram(esc, &e->Trams[pos], esc.Estat->llista[n].element);
    return n;
}

int TreuTramDeLEstat(ESTAT_ESCOMBRAT &esc, TRAM *t)
{
    const int32_t el = t->ElementEstat;
    if (el < 0) return ESCOMBRAT_FET;
    const TRAM *s = DonaTramEstat(esc, el);
    const int32_t n = NodeElementEstat(esc, el);
    if (!s || n < 0) {
        ErrorInternEscombrat(__LINE__);
        return ESCOMBRAT_FALLADA;
    }
    const TRAM copia = *s;
    if (!EsborraNodeEstat(esc, n)) {
        ErrorInternEscombrat(__LINE__);
        return ESCOMBRAT_FALLADA;
    }
    // Both end entries, found afresh: the caller's pointer is not used after the status changed.
    BuidaElementEstat(esc, copia, el);
    return ESCOMBRAT_FET;
}

namespace {

bool TreuCostat(ESTAT_ESCOMBRAT &esc, int32_t ev, bool acaben)
{
    ESDEVENIMENT *e = DonaEsdeveniment(esc, ev);
    if (!e) return false;
    for (uint16_t i = 0; i < DonaEsdeveniment(esc, ev)->NTrams; i++) {
        e = DonaEsdeveniment(esc, ev);
        TRAM *t = &e->Trams[i];
        if ((t->Extrem != 0) != acaben || t->ElementEstat < 0) continue;
        if (TreuTramDeLEstat(esc, t) != ESCOMBRAT_FET) return false;
    }
    return true;
}

} // namespace

bool TreuTramsQueAcabenDeLEstat(ESTAT_ESCOMBRAT &esc, int32_t ev) { return TreuCostat(esc, ev, true); }
bool TreuTramsQueComencenDeLEstat(ESTAT_ESCOMBRAT &esc, int32_t ev) { return TreuCostat(esc, ev, false); }

bool RetornaTramsQueAcabenALEstat(ESTAT_ESCOMBRAT &esc, int32_t ev)
{
    const ESDEVENIMENT *e = DonaEsdeveniment(esc, ev);
    if (!e) return false;
    for (uint16_t i = 0; i < DonaEsdeveniment(esc, ev)->NTrams; i++) {
        e = DonaEsdeveniment(esc, ev);
        if (e->Trams[i].Extrem == 0) continue;
        TRAM k = e->Trams[i];
        k.Extrem = 0;
        k.ElementEstat = 0;
        uint8_t trobat = 0;
        int32_t st = -1;
        const int32_t n = InsereixEstat(esc, &k, ComparaTramsEsborra, &trobat, &st);
        if (st != 4 || n < 0) return false;
        if (trobat) continue;
        e = DonaEsdeveniment(esc, ev);
        AssignaElementEstatTram(esc, &e->Trams[i], esc.Estat->llista[n].element);
    }
    return true;
}

// Puts the piece whose entry is at (ev, pos) in the status when it crosses the sweep line; else marks it out.
static int EntraSiTallaLinia(ESTAT_ESCOMBRAT &esc, int32_t ev, uint16_t pos, int32_t *element)
{
    ESDEVENIMENT *e = DonaEsdeveniment(esc, ev);
    if (!e) return ESCOMBRAT_FALLADA;
    if (!TramTallaLiniaEscombrat(esc, &e->Trams[pos])) {
        TreuElementEstatTram(esc, &e->Trams[pos]);
        return ESCOMBRAT_FET;
    }
    // The insertion compares the piece with the status, and a contact found there may merge events or bend
    // a segment and put pieces in again from inside that comparison (bounded: FondariaEscombrat).
    static int fondaria_insercio = 0;
    const FondariaEscombrat nivell(fondaria_insercio);
    if (nivell.Excedida()) {
        ErrorInternEscombrat(__LINE__);
        return ESCOMBRAT_FALLADA;
    }
    int32_t st = -1;
    const int32_t n = PosaTramALEstat(esc, ev, pos, &st);
    if (st == 3) return ESCOMBRAT_REINICI;
    if (st == 2) return ESCOMBRAT_REINICI_2;
    if (n < 0) return ESCOMBRAT_FALLADA;
    if (element) *element = esc.Estat->llista[n].element;
    return ESCOMBRAT_FET;
}

// Whether a piece from event l to event r passes within the tolerance of an event with segments that the
// sweep has already reached, walking back from the current event over a bounded number of events (where a
// bend moves a piece most, near its bending event): no later contact test meets such an event.
static bool TrossaPassaPerEsdevenimentEscombrat(ESTAT_ESCOMBRAT &esc, int32_t l, int32_t r, int32_t *trobat = nullptr)
{
    const ESDEVENIMENT *el = DonaEsdeveniment(esc, l), *er = DonaEsdeveniment(esc, r);
    if (!el || !er) return false;
    const PUNT_2D pl = el->Punt, pr = er->Punt;
    const double x_inici = pl.x - esc.Tolerancia, x_fi = pr.x + esc.Tolerancia;
    // A long walk would cost the sweep more than it finds.
    int queden = 48;
    for (int32_t n = esc.EsdevenimentActual; n >= 0 && queden > 0;
         n = AnteriorNodeArbreRB(esc.Esdeveniments, n), queden--) {
        const ESDEVENIMENT *ep = DonaEsdeveniment(esc, n); // event index = node index
        if (ep->Punt.x < x_inici) break;
        if (ep->Punt.x > x_fi || n == l || n == r || !ep->NTrams) continue;
        if (PuntSobreTramEscombrat(esc, &ep->Punt, &pl, &pr, nullptr)) {
            if (trobat) *trobat = n;
            return true;
        }
    }
    return false;
}

// Whether cutting S at event a bends it: a lies off its line by more than rounding.
static bool TallDoblegaTramEscombrat(ESTAT_ESCOMBRAT &esc, const TRAM &S, int32_t a)
{
    const ESDEVENIMENT *el = DonaEsdeveniment(esc, int32_t(S.EsdevenimentEsquerre));
    const ESDEVENIMENT *er = DonaEsdeveniment(esc, int32_t(S.EsdevenimentDret)), *ea = DonaEsdeveniment(esc, a);
    if (!el || !er || !ea) return false;
    const double dx = er->Punt.x - el->Punt.x, dy = er->Punt.y - el->Punt.y;
    const double creu = dx * (ea->Punt.y - el->Punt.y) - dy * (ea->Punt.x - el->Punt.x);
    // A contact computed on the segment moves it by rounding only; no swept event lies in that margin.
    return std::fabs(creu) > 1e-6 * esc.Tolerancia * std::sqrt(dx * dx + dy * dy);
}

// Whether cutting S at event a bends it so that one of the two pieces passes by an event already swept.
// `trobat` takes that event.
static bool PartCreuaEsdevenimentEscombrat(ESTAT_ESCOMBRAT &esc, const TRAM &S, int32_t a, int32_t *trobat = nullptr)
{
    if (esc.EsdevenimentActual < 0 || !TallDoblegaTramEscombrat(esc, S, a)) return false;
    const int32_t L = int32_t(S.EsdevenimentEsquerre), R = int32_t(S.EsdevenimentDret);
    return TrossaPassaPerEsdevenimentEscombrat(esc, L, a, trobat) || TrossaPassaPerEsdevenimentEscombrat(esc, a, R, trobat);
}

// Whether cutting S, status element `element`, at event a bends one of the two pieces across a status
// neighbour of S behind the sweep line (two segments meeting at a shallow angle, the cut moving one over
// the other's end): no later contact test meets a crossing there.
static bool PartCreuaVeiEscombrat(ESTAT_ESCOMBRAT &esc, const TRAM &S, int32_t element, int32_t a)
{
    if (!esc.Punt || !TallDoblegaTramEscombrat(esc, S, a)) return false;
    const int32_t n = NodeElementEstat(esc, element);
    if (n < 0) return false;
    const ESDEVENIMENT *el = DonaEsdeveniment(esc, int32_t(S.EsdevenimentEsquerre));
    const ESDEVENIMENT *er = DonaEsdeveniment(esc, int32_t(S.EsdevenimentDret)), *ea = DonaEsdeveniment(esc, a);
    if (!el || !er || !ea) return false;
    const PUNT_2D pl = el->Punt, pr = er->Punt, pa = ea->Punt;
    for (int sentit = 0; sentit < 2; sentit++) {
        // Past the segments from a (the cut's own event), which the pieces meet at their end.
        const TRAM *t = nullptr;
        for (int32_t v = n; !t || EsExtremDe(uint32_t(a), *t);) {
            v = sentit == 0 ? AnteriorNodeArbreRB(esc.Estat, v) : SeguentNodeArbreRB(esc.Estat, v);
            if (v < 0) {
                t = nullptr;
                break;
            }
            t = static_cast<const TRAM *>(ElementNodeArbreRB(esc.Estat, v));
        }
        if (!t) continue;
        const ESDEVENIMENT *e1 = DonaEsdeveniment(esc, int32_t(t->EsdevenimentEsquerre));
        const ESDEVENIMENT *e2 = DonaEsdeveniment(esc, int32_t(t->EsdevenimentDret));
        if (!e1 || !e2) continue;
        PUNT_2D x;
        for (const PUNT_2D *p : {&pl, &pr})
            if (CreuamentTramsEscombrat(esc, p, &pa, &e1->Punt, &e2->Punt, &x) &&
                OrdrePuntsEscombrat(esc, &x, esc.Punt) < 0)
                return true;
    }
    return false;
}

// Whether event a lies clearly away from the segment of S (beyond what the tolerance and the merging of
// events within it can explain): cutting there would move the segment far off its course.
static bool TallAllunyatDelTramEscombrat(ESTAT_ESCOMBRAT &esc, const TRAM &S, int32_t a)
{
    const ESDEVENIMENT *el = DonaEsdeveniment(esc, int32_t(S.EsdevenimentEsquerre));
    const ESDEVENIMENT *er = DonaEsdeveniment(esc, int32_t(S.EsdevenimentDret)), *ea = DonaEsdeveniment(esc, a);
    return el && er && ea &&
           DistanciaQuadratPuntSegment(&ea->Punt, &el->Punt, &er->Punt, nullptr, nullptr) > 8 * esc.Tolerancia2;
}

// Segments starting at the current event bent so far by a cut: the neighbour checks of the new segments
// look at the group's borders again only after one (a cut on the segment's line keeps its place).
static uint64_t TramsNousDoblegatsEscombrat = 0;

// Splits the segment of entry S at event a into L-a and a-R; the positions of the two new entries at a.
static bool PartTram(ESTAT_ESCOMBRAT &esc, const TRAM &S, int32_t a, uint16_t *pos_la, uint16_t *pos_ar)
{
    const int32_t L = int32_t(S.EsdevenimentEsquerre), R = int32_t(S.EsdevenimentDret);
    TRAM *tl = TramEsquerre(esc, &S), *tr = TramDret(esc, &S);
    if (!tl || !tr) return false;
    const TRAM el = *tl, er = *tr;
    ESDEVENIMENT *ea = DonaEsdeveniment(esc, a);
    if (!ea) return false;
    *pos_la = ea->NTrams;
    if (!CreaTramEntreEsdeveniments(esc, S.Arc, el.VertexAltre, el.VertexAqui, a, L, S.PosicioEsquerre)) return false;
    ea = DonaEsdeveniment(esc, a);
    *pos_ar = ea->NTrams;
    if (!CreaTramEntreEsdeveniments(esc, S.Arc, er.VertexAltre, er.VertexAqui, a, R, S.PosicioDret)) return false;
    return true;
}

// The piece of S from its left end to a, back in the status, when a lies off S's line: the piece has turned
// about its left end, and may cross a status neighbour that S did not (two segments converging at a shallow
// angle cross far back from a turn of a tolerance at their ends). The insertion's comparisons only note
// such a crossing as an event, which holds no segment and is passed over: the piece is compared with its
// neighbours here, as a new segment is.
static int ComprovaVeinsPecaGirada(ESTAT_ESCOMBRAT &esc, const TRAM &S, int32_t a, int32_t element)
{
    const ESDEVENIMENT *el = DonaEsdeveniment(esc, int32_t(S.EsdevenimentEsquerre));
    const ESDEVENIMENT *er = DonaEsdeveniment(esc, int32_t(S.EsdevenimentDret)), *ea = DonaEsdeveniment(esc, a);
    if (!el || !er || !ea) return ESCOMBRAT_FALLADA;
    const PUNT_2D *pl = &el->Punt, *pr = &er->Punt, *pa = &ea->Punt;
    const double dx = pr->x - pl->x, dy = pr->y - pl->y, l = std::hypot(dx, dy);
    if (!(l > 0) || std::fabs(dx * (pa->y - pl->y) - dy * (pa->x - pl->x)) / l <= 1e-3 * esc.Tolerancia)
        return ESCOMBRAT_FET;
    // Contacts found here cut and compare again: past a few levels the rest is left to the sweep's own
    // neighbour checks.
    static int fondaria = 0;
    const FondariaEscombrat nivell(fondaria);
    if (nivell.Excedida()) return ESCOMBRAT_FET;
    const int32_t n = NodeElementEstat(esc, element);
    if (n < 0) return ESCOMBRAT_FET;
    const int32_t veins[2] = {AnteriorNodeArbreRB(esc.Estat, n), SeguentNodeArbreRB(esc.Estat, n)};
    for (int32_t v : veins) {
        if (v < 0) continue;
        const int32_t ev = esc.Estat->llista[v].element;
        const TRAM *tp = DonaTramEstat(esc, element), *tv = DonaTramEstat(esc, ev);
        if (!tp || !tv || tp->ElementEstat != element || tv->ElementEstat != ev || NodeElementEstat(esc, element) < 0)
            break;
        PETICIO_CONTACTE pc{};
        pc.A = *tp;
        pc.ElementA = element;
        pc.B = *tv;
        pc.ElementB = ev;
        pc.TallaB = 1;
        const int r = TractaContacteTrams(esc, &pc);
        if (r != ESCOMBRAT_FET) return r;
    }
    return ESCOMBRAT_FET;
}

// The pieces of a cut of S at a that pass by an event already swept (`passat`, or -1) or cross a status
// neighbour behind the sweep line: S is cut with both pieces left out of the status, and the sweep goes back
// to S's left end and to that event, where the pieces go in again and meet what they pass (the status
// result: a restart).
static int TornaAlsTrossosEscombrat(ESTAT_ESCOMBRAT &esc, const TRAM &S, int32_t a, int32_t passat)
{
    AnotaEsdevenimentTocat(esc, a);
    AnotaEsdevenimentTocat(esc, int32_t(S.EsdevenimentEsquerre));
    if (passat >= 0) AnotaEsdevenimentTocat(esc, passat);
    return ESCOMBRAT_REINICI_2;
}

static int PartITornaEscombrat(ESTAT_ESCOMBRAT &esc, const TRAM &S, int32_t a, int32_t passat)
{
    TRAM *entrada = TramEsquerre(esc, &S);
    if (!entrada || TreuTramDeLEstat(esc, entrada) != ESCOMBRAT_FET) return ESCOMBRAT_FALLADA;
    uint16_t p1, p2;
    if (!PartTram(esc, S, a, &p1, &p2)) return ESCOMBRAT_FALLADA;
    return TornaAlsTrossosEscombrat(esc, S, a, passat);
}

int TallaTramALEsdeveniment(ESTAT_ESCOMBRAT &esc, int32_t a, int32_t element, int32_t *element_nou)
{
    TRAM *s = DonaTramEstat(esc, element);
    if (!s) return ESCOMBRAT_FALLADA;
    const TRAM S = *s;
    if (EsExtremDe(uint32_t(a), S)) return ESCOMBRAT_FET;
    // An event clearly away from the segment means the status is out of order around it (a segment taken
    // for a neighbour that it is not): the sweep cannot vouch for its result and gives the work to the
    // pairwise search, instead of moving the segment onto the event.
    if (TallAllunyatDelTramEscombrat(esc, S, a)) {
        ErrorInternEscombrat(__LINE__);
        return ESCOMBRAT_FALLADA;
    }
    // A cut off the segment's line bends it as well, and a bent piece may pass by an event already swept or
    // cross a status neighbour behind the sweep line (a diagonal cut at a crossing just past a street
    // vertex that it passes by within the tolerance), which no later contact test would meet: the pieces
    // are left out of the status and the sweep goes back to the segment's left end (and that event), so
    // that it meets them again with the pieces in place.
    int32_t passat = -1;
    if (PartCreuaEsdevenimentEscombrat(esc, S, a, &passat) || PartCreuaVeiEscombrat(esc, S, element, a))
        return PartITornaEscombrat(esc, S, a, passat);
    if (int32_t(S.EsdevenimentEsquerre) == esc.EsdevenimentActual && TallDoblegaTramEscombrat(esc, S, a))
        TramsNousDoblegatsEscombrat++;
    TRAM *entrada = TramEsquerre(esc, &S);
    if (!entrada || TreuTramDeLEstat(esc, entrada) != ESCOMBRAT_FET) return ESCOMBRAT_FALLADA;
    uint16_t p1, p2;
    if (!PartTram(esc, S, a, &p1, &p2)) return ESCOMBRAT_FALLADA;
    AnotaEsdevenimentTocat(esc, a);
    int32_t element_esquerra = -1;
    for (uint16_t p : {p1, p2}) {
        int32_t el = -1;
        const int r = EntraSiTallaLinia(esc, a, p, &el);
        if (r != ESCOMBRAT_FET) {
            // A restart from inside the insertion left the piece out of the status: the sweep goes back to
            // its left end, which puts it in again.
            if (r != ESCOMBRAT_FALLADA) AnotaEsdevenimentTocat(esc, int32_t(S.EsdevenimentEsquerre));
            return r;
        }
        if (el >= 0) {
            if (element_nou) *element_nou = el;
            if (p == p1) element_esquerra = el;
        }
    }
    return element_esquerra >= 0 ? ComprovaVeinsPecaGirada(esc, S, a, element_esquerra) : ESCOMBRAT_FET;
}

// ---- Merging and bending ----

bool FusionaEsdeveniments(ESTAT_ESCOMBRAT &esc, int32_t a, int32_t b, int32_t *descartat, int32_t *conservat)
{
    int32_t K;
    if (!EsdevenimentMestre(esc, a, b, &K)) return false;
    const int32_t D = K == a ? b : a;
    const bool actual = D == esc.EsdevenimentActual || K == esc.EsdevenimentActual;
    ESDEVENIMENT *ek = DonaEsdeveniment(esc, K);
    if (!ek) return false;
    for (uint16_t i = 0; i < DonaEsdeveniment(esc, K)->NTrams; i++) {
        ek = DonaEsdeveniment(esc, K);
        TRAM *t = &ek->Trams[i];
        if (t->ElementEstat >= 0 && (actual || t->EsdevenimentEsquerre == uint32_t(D) || t->EsdevenimentDret == uint32_t(D)))
            if (TreuTramDeLEstat(esc, t) != ESCOMBRAT_FET) return false;
    }
    ESDEVENIMENT *ed = DonaEsdeveniment(esc, D);
    if (!ed) return false;
    uint16_t primer_nou = DonaEsdeveniment(esc, K)->NTrams;
    // An event already swept, dropped into the current one, takes with it segments that the sweep has passed
    // whole: moved, they may now run by events already swept, so the sweep goes back to their other ends.
    const bool d_escombrat =
        K == esc.EsdevenimentActual && OrdrePuntsEscombrat(esc, &ed->Punt, &DonaEsdeveniment(esc, K)->Punt) < 0;
    std::vector<int32_t> girats;
    for (uint16_t i = 0; i < DonaEsdeveniment(esc, D)->NTrams; i++) {
        ed = DonaEsdeveniment(esc, D);
        TRAM t = ed->Trams[i];
        if (t.ElementEstat >= 0 && TreuTramDeLEstat(esc, &ed->Trams[i]) != ESCOMBRAT_FET) return false;
        const int32_t G = int32_t(t.Extrem == 0 ? t.EsdevenimentDret : t.EsdevenimentEsquerre);
        const uint16_t pg = t.Extrem == 0 ? t.PosicioDret : t.PosicioEsquerre;
        if (G == K) continue; // the segment collapses
        if (!CreaTramEntreEsdeveniments(esc, t.Arc, t.VertexAqui, t.VertexAltre, K, G, pg)) return false;
        const bool g_escombrat =
            OrdrePuntsEscombrat(esc, &DonaEsdeveniment(esc, G)->Punt, &DonaEsdeveniment(esc, K)->Punt) < 0;
        if (d_escombrat && g_escombrat) AnotaEsdevenimentTocat(esc, G);
        // A swept segment whose end moves onto the current event turns about its other end, and may now run
        // by an event already swept (made vertical, down a column of events at one X): the sweep goes back to
        // that other end. Only where it does: most merges at the current event move no such segment.
        else if (K == esc.EsdevenimentActual && g_escombrat && TrossaPassaPerEsdevenimentEscombrat(esc, G, K))
            AnotaEsdevenimentTocat(esc, G);
        // So too when the current event is dropped into a later one, where the sweep goes next: checked once
        // D is empty, as the walk back starts from it.
        else if (D == esc.EsdevenimentActual &&
                 OrdrePuntsEscombrat(esc, &DonaEsdeveniment(esc, G)->Punt, &DonaEsdeveniment(esc, D)->Punt) < 0)
            girats.push_back(G);
    }
    // K's entries towards D go, last first.
    ek = DonaEsdeveniment(esc, K);
    for (int32_t i = int32_t(ek->NTrams) - 1; i >= 0; i--) {
        ek = DonaEsdeveniment(esc, K);
        const TRAM &t = ek->Trams[i];
        if (t.EsdevenimentEsquerre == uint32_t(D) || t.EsdevenimentDret == uint32_t(D)) {
            EsborraTramDEsdeveniment(esc, K, uint16_t(i));
            // The entries moved here from D follow K's own: they move down with them.
            if (i < primer_nou) primer_nou--;
        }
    }
    ed = DonaEsdeveniment(esc, D);
    for (uint16_t i = 0; i < ed->NTrams; i++) PosaElementEntrada(esc, &ed->Trams[i], -1);
    ed->NTrams = 0;
    AnotaEsdevenimentTocat(esc, K);
    for (int32_t G : girats)
        if (TrossaPassaPerEsdevenimentEscombrat(esc, G, K)) AnotaEsdevenimentTocat(esc, G);
    if (!actual) {
        // Each entry may grow the event tree and move K: K is looked up again before every read.
        for (uint16_t i = 0; i < DonaEsdeveniment(esc, K)->NTrams; i++) {
            ek = DonaEsdeveniment(esc, K);
            if (i < primer_nou) continue;
            AnotaEsdevenimentTocat(esc, int32_t(ek->Trams[i].EsdevenimentEsquerre));
            if (ek->Trams[i].ElementEstat < 0 && EntraSiTallaLinia(esc, K, i, nullptr) == ESCOMBRAT_FALLADA)
                return false;
        }
    }
    if (descartat) *descartat = D;
    if (conservat) *conservat = K;
    return true;
}

int DobleguaTramPerEsdeveniment(ESTAT_ESCOMBRAT &esc, int32_t e, int32_t f, const TRAM *s)
{
    const TRAM S = *s;
    const int32_t T = (EsExtremDe(uint32_t(e), S)) ? f : e;
    if (T < 0 || EsExtremDe(uint32_t(T), S)) return ESCOMBRAT_FET;
    TRAM *tl = TramEsquerre(esc, &S);
    // A bent piece that crosses a status neighbour behind the sweep line, or passes by an event already
    // swept, is met again by going back (as a cut does).
    if (tl && PartCreuaVeiEscombrat(esc, S, tl->ElementEstat, T)) return PartITornaEscombrat(esc, S, T, -1);
    if (!tl || TreuTramDeLEstat(esc, tl) != ESCOMBRAT_FET) return ESCOMBRAT_FALLADA;
    uint16_t p1, p2;
    if (!PartTram(esc, S, T, &p1, &p2)) return ESCOMBRAT_FALLADA;
    AnotaEsdevenimentTocat(esc, int32_t(S.EsdevenimentEsquerre));
    AnotaEsdevenimentTocat(esc, T);
    if (int32_t passat = -1; PartCreuaEsdevenimentEscombrat(esc, S, T, &passat))
        return TornaAlsTrossosEscombrat(esc, S, T, passat);
    for (uint16_t p : {p1, p2}) {
        // A restart from inside the first piece's insertion may have merged T away or moved its entries: the
        // second piece's position holds no more (clearing it cleared another segment's entries), and the
        // sweep, sent back to the segment's left end, puts that piece in.
        const int r = EntraSiTallaLinia(esc, T, p, nullptr);
        if (r != ESCOMBRAT_FET) return r;
    }
    return ESCOMBRAT_FET;
}

// ---- Contacts ----

namespace {

// Whether the first event with segment ends after or before event a in the queue is b (event index and
// node index are the same; events emptied by earlier merges are passed over as the sweep passes them).
bool EsdevenimentsVeins(ESTAT_ESCOMBRAT &esc, int32_t a, int32_t b)
{
    for (int sentit = 0; sentit < 2; sentit++) {
        int32_t n = a;
        for (;;) {
            n = sentit == 0 ? SeguentNodeArbreRB(esc.Esdeveniments, n) : AnteriorNodeArbreRB(esc.Esdeveniments, n);
            if (n < 0) break;
            if (esc.Esdeveniments->llista[n].element == b) return true;
            const ESDEVENIMENT *e = DonaEsdeveniment(esc, esc.Esdeveniments->llista[n].element);
            if (e && e->NTrams) break;
        }
    }
    return false;
}

bool HiHaIdentitatA(ESTAT_ESCOMBRAT &esc, int32_t j, const TRAM &t)
{
    const ESDEVENIMENT *e = DonaEsdeveniment(esc, j);
    if (!e) return false;
    for (uint16_t i = 0; i < e->NTrams; i++)
        if (MateixaIdentitat(e->Trams[i], t)) return true;
    return false;
}

const PUNT_2D *PuntDe(ESTAT_ESCOMBRAT &esc, uint32_t e)
{
    const ESDEVENIMENT *ev = DonaEsdeveniment(esc, int32_t(e));
    return ev ? &ev->Punt : nullptr;
}

// Whether one more cut of a segment at an event already holding a piece of it may be made at the current
// event (a bounded number at each).
bool TallRepetitDinsLimit(ESTAT_ESCOMBRAT &esc)
{
    TallsRepetitsEscombrat &t = esc.TallsRepetits;
    const PUNT_2D p = esc.Punt ? *esc.Punt : PUNT_2D{0, 0};
    if (t.esdeveniment != esc.EsdevenimentActual || t.punt.x != p.x || t.punt.y != p.y) {
        t.esdeveniment = esc.EsdevenimentActual;
        t.punt = p;
        t.n = 0;
    }
    return ++t.n <= 32;
}

// Whether the event j lies strictly between the ends of t in sweep order.
bool EsdevenimentDinsTramEscombrat(ESTAT_ESCOMBRAT &esc, const TRAM &t, int32_t j)
{
    const PUNT_2D *l = PuntDe(esc, t.EsdevenimentEsquerre), *r = PuntDe(esc, t.EsdevenimentDret),
                  *p = PuntDe(esc, uint32_t(j));
    return l && r && p && OrdrePuntsEscombrat(esc, l, p) < 0 && OrdrePuntsEscombrat(esc, p, r) < 0;
}

bool TramVertical(ESTAT_ESCOMBRAT &esc, const TRAM &t)
{
    const PUNT_2D *l = PuntDe(esc, t.EsdevenimentEsquerre), *r = PuntDe(esc, t.EsdevenimentDret);
    return !l || !r || std::fabs(l->x - r->x) <= esc.Tolerancia;
}

// The segment as it hangs now between the events of the copy t, or false when it was cut or moved since.
bool TramViu(ESTAT_ESCOMBRAT &esc, const TRAM &t, TRAM *viu)
{
    const ESDEVENIMENT *l = DonaEsdeveniment(esc, int32_t(t.EsdevenimentEsquerre));
    if (!l || t.PosicioEsquerre >= l->NTrams) return false;
    const TRAM &v = l->Trams[t.PosicioEsquerre];
    if (v.Extrem != 0 || !MateixaIdentitat(v, t) || v.EsdevenimentDret != t.EsdevenimentDret) return false;
    *viu = v;
    return true;
}

// Whether event j already holds an entry of t's identity whose other end is event g.
bool HiHaIdentitatCap(ESTAT_ESCOMBRAT &esc, int32_t j, const TRAM &t, int32_t g)
{
    const ESDEVENIMENT *e = DonaEsdeveniment(esc, j);
    if (!e) return false;
    for (uint16_t i = 0; i < e->NTrams; i++) {
        const TRAM &x = e->Trams[i];
        const uint32_t altre = x.Extrem == 0 ? x.EsdevenimentDret : x.EsdevenimentEsquerre;
        if (altre == uint32_t(g) && MateixaIdentitat(x, t)) return true;
    }
    return false;
}

// Re-routes the live segment Q (out of the status) through J, a being its end at J's X and c the other:
// a vertical piece a-J when J lies beyond both ends in Y by the tolerance, else the pieces a-J and J-c
// (an end whose piece J already holds loses its entry instead). Gives false on failure.
bool ReencaminaTramPerJ(ESTAT_ESCOMBRAT &esc, const TRAM &Q, int32_t a, int32_t J)
{
    const bool a_esquerre = Q.EsdevenimentEsquerre == uint32_t(a);
    const int32_t c = int32_t(a_esquerre ? Q.EsdevenimentDret : Q.EsdevenimentEsquerre);
    const uint16_t pos_a = a_esquerre ? Q.PosicioEsquerre : Q.PosicioDret;
    const uint16_t pos_c = a_esquerre ? Q.PosicioDret : Q.PosicioEsquerre;
    if (!PuntDe(esc, uint32_t(a)) || !PuntDe(esc, uint32_t(c)) || !PuntDe(esc, uint32_t(J))) return false;
    const PUNT_2D ap = *PuntDe(esc, uint32_t(a)), cp = *PuntDe(esc, uint32_t(c)), jp = *PuntDe(esc, uint32_t(J));
    const PUNT_2D *pa = &ap, *pc = &cp, *pj = &jp;
    // The copy's positions are read only while they hold: a re-routing nested in the status's comparisons may
    // have taken entries from those events since (an index past the list read far outside it).
    const ESDEVENIMENT *ea = DonaEsdeveniment(esc, a), *ec = DonaEsdeveniment(esc, c);
    if (!ea || !ec || pos_a >= ea->NTrams || pos_c >= ec->NTrams) return false;
    const uint32_t va = ea->Trams[pos_a].VertexAqui, vc = ec->Trams[pos_c].VertexAqui;
    AnotaEsdevenimentTocat(esc, a);
    AnotaEsdevenimentTocat(esc, c);
    AnotaEsdevenimentTocat(esc, J);
    // J beyond an end by less than the tolerance is level with it, and Q goes through J: a vertical piece
    // a-J beside the uncut a-c held the segment twice down the column, and the copy running past later
    // events there was never cut at them.
    const double t = esc.Tolerancia;
    if ((pj->y >= pa->y + t && pj->y >= pc->y + t) || (pj->y <= pa->y - t && pj->y <= pc->y - t)) {
        if (HiHaIdentitatCap(esc, J, Q, a)) return true;
        return CreaTramEntreEsdeveniments(esc, Q.Arc, vc, va, J, a, -1) != 0;
    }
    const bool ja_a = HiHaIdentitatCap(esc, J, Q, a), ja_c = HiHaIdentitatCap(esc, J, Q, c);
    if (!ja_c && !CreaTramEntreEsdeveniments(esc, Q.Arc, va, vc, J, c, pos_c)) return false;
    if (!ja_a && !CreaTramEntreEsdeveniments(esc, Q.Arc, vc, va, J, a, pos_a)) return false;
    if (ja_a) EsborraTramDEsdeveniment(esc, a, pos_a);
    if (ja_c) EsborraTramDEsdeveniment(esc, c, pos_c);
    return true;
}

// Walks the status from the segment's node up and down while the neighbour touches it (codes 6 to 18).
bool LlistaVeinsEnContacte(ESTAT_ESCOMBRAT &esc, int32_t element, std::vector<int32_t> *veins)
{
    const int32_t n = NodeElementEstat(esc, element);
    if (n < 0) return true;
    TRAM *s = DonaTramEstat(esc, element);
    if (!s) return false;
    // The relations looked at depend on the segments alone (their events' points do not move): with the
    // status as it was, the list is the one found last.
    if (element == esc.ElementVeinsContacte && esc.CanvisOrdreEstat == esc.CanvisVeinsContacte) {
        veins->insert(veins->end(), esc.VeinsContacte.begin(), esc.VeinsContacte.end());
        return true;
    }
    const size_t inici = veins->size();
    const TRAM S = *s;
    for (int sentit = 0; sentit < 2; sentit++) {
        int32_t v = n;
        for (;;) {
            v = sentit == 0 ? AnteriorNodeArbreRB(esc.Estat, v) : SeguentNodeArbreRB(esc.Estat, v);
            if (v < 0) break;
            const TRAM *t = static_cast<const TRAM *>(ElementNodeArbreRB(esc.Estat, v));
            const int codi = RelacioTramsEscombrat(esc, t, &S, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
            if (!RelacioAmbExtremSobreTram(codi)) break;
            veins->push_back(esc.Estat->llista[v].element);
        }
    }
    esc.ElementVeinsContacte = element;
    esc.CanvisVeinsContacte = esc.CanvisOrdreEstat;
    esc.VeinsContacte.assign(veins->begin() + std::ptrdiff_t(inici), veins->end());
    return true;
}

} // namespace

// Same-X re-routing: an end of A or B at J's X (within t) that is not J's point, or the event S that the
// key of J was snapped to, means that J is off the segments it was found on along a vertical; the segments
// are re-routed through J. 101 when nothing was needed, 103 (or 102 from the status) after a re-routing.
static int ReencaminaMateixaX(ESTAT_ESCOMBRAT &esc, const PETICIO_CONTACTE *pc, int32_t J, int32_t S)
{
    // A re-routed piece goes back into the status, whose comparisons can re-route again (bounded).
    static int nivell_reencaminament = 0;
    const FondariaEscombrat nivell(nivell_reencaminament);
    if (nivell.Excedida()) {
        ErrorInternEscombrat(__LINE__);
        return ESCOMBRAT_FALLADA;
    }
    // Points are copied: re-routing grows the queue, which moves the events.
    if (!PuntDe(esc, uint32_t(J))) return ESCOMBRAT_FALLADA;
    const PUNT_2D jp = *PuntDe(esc, uint32_t(J));
    const PUNT_2D *pj = &jp;
    const TRAM *segs[2] = {&pc->A, &pc->B};
    int q = -1;
    int32_t a = -1;
    for (int i = 0; i < 2 && q < 0; i++) {
        if (TramVertical(esc, *segs[i])) continue;
        for (uint32_t ext : {segs[i]->EsdevenimentEsquerre, segs[i]->EsdevenimentDret}) {
            const PUNT_2D *pe = PuntDe(esc, ext);
            if (!pe || ext == uint32_t(J) || OrdrePuntsEscombrat(esc, pe, pj) == 0 || !XDinsTolerancia(esc, pe, pj))
                continue;
            q = i;
            a = int32_t(ext);
            break;
        }
    }
    for (int i = 0; i < 2 && q < 0 && S >= 0; i++)
        if (S != J && EsExtremDe(uint32_t(S), *segs[i])) {
            q = i;
            a = S;
        }
    if (q < 0) {
        if (S < 0 || S == J) return ESCOMBRAT_FET;
        if (!PuntDe(esc, uint32_t(S))) return ESCOMBRAT_FALLADA;
        const PUNT_2D sp = *PuntDe(esc, uint32_t(S));
        const PUNT_2D *ps = &sp;
        bool doblegat = false;
        for (const TRAM *t : segs) {
            const PUNT_2D *p1 = PuntDe(esc, t->EsdevenimentEsquerre), *p2 = PuntDe(esc, t->EsdevenimentDret);
            if (!p1 || !p2 || TramVertical(esc, *t) || XDinsTolerancia(esc, ps, p1) || XDinsTolerancia(esc, ps, p2) ||
                !PuntSobreTramEscombrat(esc, ps, p1, p2, nullptr))
                continue;
            TRAM viu;
            if (!TramViu(esc, *t, &viu)) continue;
            AnotaEsdevenimentTocat(esc, int32_t(t->EsdevenimentEsquerre));
            if (DobleguaTramPerEsdeveniment(esc, J, S, &viu) == ESCOMBRAT_FALLADA) return ESCOMBRAT_FALLADA;
            doblegat = true;
        }
        return doblegat ? ESCOMBRAT_REINICI_2 : ESCOMBRAT_FET;
    }
    const TRAM &Q = *segs[q], &P = *segs[1 - q];
    const uint32_t c = Q.EsdevenimentEsquerre == uint32_t(a) ? Q.EsdevenimentDret : Q.EsdevenimentEsquerre;
    if (!PuntDe(esc, uint32_t(a)) || !PuntDe(esc, c)) return ESCOMBRAT_FALLADA;
    const PUNT_2D ap = *PuntDe(esc, uint32_t(a)), cp = *PuntDe(esc, c);
    const PUNT_2D *pa = &ap, *pcx = &cp;
    if (TramVertical(esc, Q) || !XDinsTolerancia(esc, pa, pj)) return ESCOMBRAT_FET;
    if (XDinsTolerancia(esc, pcx, pj)) {
        // Q is not vertical, so J cannot be at the X of both of its ends.
        ErrorInternEscombrat(__LINE__);
        return ESCOMBRAT_FALLADA;
    }
    TRAM q_viu, p_viu;
    if (!TramViu(esc, Q, &q_viu)) return ESCOMBRAT_FET; // already cut: the rewinding sees the new pieces
    const bool p_extrem = EsExtremDe(uint32_t(J), P);
    const bool p_viu_hi_es = !p_extrem && TramViu(esc, P, &p_viu);
    const uint16_t n_j = DonaEsdeveniment(esc, J)->NTrams;
    if (TreuTramDeLEstat(esc, &q_viu) != ESCOMBRAT_FET) return ESCOMBRAT_FALLADA;
    if (p_viu_hi_es && TreuTramDeLEstat(esc, &p_viu) != ESCOMBRAT_FET) return ESCOMBRAT_FALLADA;
    if (!ReencaminaTramPerJ(esc, q_viu, a, J)) {
        ErrorInternEscombrat(__LINE__);
        return ESCOMBRAT_FALLADA;
    }
    if (p_viu_hi_es) {
        // P's copy is taken again: the re-routing of Q may have moved its entries.
        if (!TramViu(esc, P, &p_viu)) return ESCOMBRAT_REINICI_2;
        if (!PuntDe(esc, P.EsdevenimentEsquerre) || !PuntDe(esc, P.EsdevenimentDret)) return ESCOMBRAT_FALLADA;
        const PUNT_2D p1p = *PuntDe(esc, P.EsdevenimentEsquerre), p2p = *PuntDe(esc, P.EsdevenimentDret);
        const PUNT_2D *p1 = &p1p, *p2 = &p2p;
        int32_t ap = -1;
        if (!TramVertical(esc, P) || XDinsTolerancia(esc, p1, pj)) {
            if (XDinsTolerancia(esc, p1, pj))
                ap = int32_t(P.EsdevenimentEsquerre);
            else if (XDinsTolerancia(esc, p2, pj))
                ap = int32_t(P.EsdevenimentDret);
        }
        bool fet;
        if (ap >= 0 && !TramVertical(esc, P)) {
            fet = ReencaminaTramPerJ(esc, p_viu, ap, J);
        } else {
            uint16_t k1, k2;
            fet = PartTram(esc, p_viu, J, &k1, &k2);
            AnotaEsdevenimentTocat(esc, int32_t(P.EsdevenimentEsquerre));
            AnotaEsdevenimentTocat(esc, J);
        }
        if (!fet) {
            ErrorInternEscombrat(__LINE__);
            return ESCOMBRAT_FALLADA;
        }
    }
    // The new pieces at J, and a Q or P that kept its ends, go back into the status when they cross the line.
    int res = ESCOMBRAT_REINICI_2;
    const auto entra = [&esc, &res](int32_t e, uint16_t k) {
        const int r = EntraSiTallaLinia(esc, e, k, nullptr);
        if (r != ESCOMBRAT_FET && res != ESCOMBRAT_FALLADA) res = r == ESCOMBRAT_REINICI_2 ? res : r;
    };
    const ESDEVENIMENT *ej = DonaEsdeveniment(esc, J);
    for (uint16_t k = n_j; ej && k < ej->NTrams && res != ESCOMBRAT_FALLADA; k++) {
        if (ej->Trams[k].ElementEstat < 0) entra(J, k);
        ej = DonaEsdeveniment(esc, J);
    }
    TRAM ara;
    if (res != ESCOMBRAT_FALLADA && TramViu(esc, q_viu, &ara) && ara.ElementEstat < 0)
        entra(int32_t(ara.EsdevenimentEsquerre), ara.PosicioEsquerre);
    if (res != ESCOMBRAT_FALLADA && p_viu_hi_es && TramViu(esc, p_viu, &ara) && ara.ElementEstat < 0)
        entra(int32_t(ara.EsdevenimentEsquerre), ara.PosicioEsquerre);
    return res;
}

// The event a contact point of a request lands on, and how it came to be.
struct EsdevenimentContacte {
    int32_t J;       // the event
    bool nou;        // made for the contact
    int32_t reinici; // the event the queue's snapping restarted at, or -1
    PUNT_2D p;       // its point
};

// a. The contact point `calculat` (the relation's point of the event `ev` of A or B, or a crossing) as an
// event: found or put in the queue, moved to the end it belongs to where the queue's snapping took it
// elsewhere, its priority arc lowered to m. ESCOMBRAT_FET or ESCOMBRAT_FALLADA.
static int EsdevenimentDelContacte(ESTAT_ESCOMBRAT &esc, const PETICIO_CONTACTE *pc, RELACIO_TRAMS codi,
                                   const PUNT_2D &calculat, int32_t ev, uint32_t m, EsdevenimentContacte *x)
{
    ESDEVENIMENT k{};
    k.Punt = calculat;
    uint8_t trobat = 0;
    int32_t reinici = -1, st = -1;
    const int32_t node = InsereixArbreRB(esc.Esdeveniments, &k, ComparaEsdevenimentsAjustant, &trobat, &reinici, &st);
    if (node < 0) {
        ErrorInternEscombrat(__LINE__);
        return ESCOMBRAT_FALLADA;
    }
    int32_t J = esc.Esdeveniments->llista[node].element;
    bool nou = !trobat;
    // An end lying on the other segment, its foot there within the tolerance of that segment's own end
    // (as a square, the end itself farther): the foot found that end, where nothing would be cut, and
    // the end stayed beside the segment. The contact is the end itself.
    if (!nou && codi != RELACIO_CREUAMENT && ev >= 0 && J != ev) {
        const bool de_a = EsExtremDe(uint32_t(ev), pc->A);
        const TRAM &altre = de_a ? pc->B : pc->A;
        if (EsExtremDe(uint32_t(J), altre) && !EsExtremDe(uint32_t(ev), altre)) {
            J = ev;
            reinici = -1;
        }
    }
    ESDEVENIMENT *ej = DonaEsdeveniment(esc, J);
    if (nou) {
        esc.NInterseccions++;
        esc.NEsdeveniments++;
        ej->Punt = k.Punt;
        ej->ArcPrioritari = m;
    } else if (esc.Context && m < esc.Context->NArcs && ej->ArcPrioritari < esc.Context->NArcs &&
               esc.Context->Arc[m].Ordre <= esc.Context->Arc[ej->ArcPrioritari].Ordre) {
        ej->ArcPrioritari = m;
    }
    // The foot of an end on the other segment, within the tolerance of that end, taken to another
    // event's X on its way into the queue, lands farther from the end than the tolerance: re-routed
    // through it, the rows moved up by a tolerance, met again just above, and crept up a column. The
    // contact is the end itself (the new event stays empty). So too where the foot finds an event that
    // holds no segment (made so by the status's comparisons, or left by a merge) away from the end:
    // cut there, two pieces ending by the end were turned past each other and crossed far back; and
    // segments bent through an event that a merge left empty were merged away from it again and again,
    // without end. Such a foot may itself lie off the end by more than the tolerance (along a segment
    // level within the tolerance it takes the far end's Y).
    if (codi != RELACIO_CREUAMENT && ev >= 0 && J != ev && (nou ? reinici >= 0 && reinici != ev : !ej->NTrams)) {
        const ESDEVENIMENT *ee = DonaEsdeveniment(esc, ev);
        if (!ee) return ESCOMBRAT_FALLADA;
        PUNT_2D c1 = calculat, c2 = ej->Punt;
        if ((!nou || ComparaPuntsEscombrat(esc, &c1, &ee->Punt, 0, esc.Tolerancia) == 0) &&
            ComparaPuntsEscombrat(esc, &c2, &ee->Punt, 0, esc.Tolerancia) != 0) {
            J = ev;
            reinici = -1;
            nou = false;
            ej = DonaEsdeveniment(esc, J);
        }
    }
    const PUNT_2D p = ej->Punt;
    if (p.x < esc.EnvolupantVertexs.MinX || p.x > esc.EnvolupantVertexs.MaxX || p.y < esc.EnvolupantVertexs.MinY ||
        p.y > esc.EnvolupantVertexs.MaxY) {
        ErrorInternEscombrat(__LINE__);
        return ESCOMBRAT_FALLADA;
    }
    *x = {J, nou, reinici, p};
    return ESCOMBRAT_FET;
}

// f. Two ends of A and B at the contact that are different events are merged: ESCOMBRAT_REINICI then, or
// ESCOMBRAT_FALLADA; ESCOMBRAT_FET when there are none.
static int FusionaExtremsAlContacte(ESTAT_ESCOMBRAT &esc, PETICIO_CONTACTE *pc, const EsdevenimentContacte &x,
                                    const PUNT_2D &calculat)
{
    const int32_t J = x.J;
    const uint32_t parells[4][2] = {{pc->B.EsdevenimentDret, pc->A.EsdevenimentDret},
                                    {pc->B.EsdevenimentDret, pc->A.EsdevenimentEsquerre},
                                    {pc->B.EsdevenimentEsquerre, pc->A.EsdevenimentDret},
                                    {pc->B.EsdevenimentEsquerre, pc->A.EsdevenimentEsquerre}};
    for (const auto &pr : parells) {
        const ESDEVENIMENT *eb = DonaEsdeveniment(esc, int32_t(pr[0])), *ea = DonaEsdeveniment(esc, int32_t(pr[1]));
        if (!eb || !ea) return ESCOMBRAT_FALLADA;
        PUNT_2D c1 = calculat, c2 = calculat;
        if (ComparaPuntsEscombrat(esc, &c1, &eb->Punt, 0, esc.Tolerancia) != 0 ||
            ComparaPuntsEscombrat(esc, &c2, &ea->Punt, 0, esc.Tolerancia) != 0)
            continue;
        const int32_t altre = int32_t(pr[1]) == J ? int32_t(pr[0]) : int32_t(pr[1]);
        if (altre == J || pr[0] == pr[1]) return ESCOMBRAT_FET;
        // Two ends at one point were merged when the status compared the two segments: meeting them
        // again at an event that was already there means the queue and the status disagree.
        if (!pc->ModeComparacio && !x.nou) {
            ErrorInternEscombrat(__LINE__);
            return ESCOMBRAT_FALLADA;
        }
        int32_t mestre = -1;
        if (!EsdevenimentMestre(esc, altre, J, &mestre)) {
            ErrorInternEscombrat(__LINE__);
            return ESCOMBRAT_FALLADA;
        }
        // The sweep moves from a dropped current event to the kept one: nothing may lie between them.
        const int32_t actual = esc.EsdevenimentActual;
        if ((mestre == altre ? J : altre) == actual && !EsdevenimentsVeins(esc, actual, mestre)) {
            ErrorInternEscombrat(__LINE__);
            return ESCOMBRAT_FALLADA;
        }
        int32_t d = -1, kk = -1;
        if (!FusionaEsdeveniments(esc, altre, J, &d, &kk)) {
            ErrorInternEscombrat(__LINE__);
            return ESCOMBRAT_FALLADA;
        }
        if (d == actual) {
            esc.EsdevenimentActual = kk;
            *esc.Punt = DonaEsdeveniment(esc, kk)->Punt;
            if (pc->ModeComparacio) {
                if (pc->Esdeveniment) *pc->Esdeveniment = kk;
                if (pc->Punt) *pc->Punt = *esc.Punt;
            }
        }
        return ESCOMBRAT_REINICI;
    }
    return ESCOMBRAT_FET;
}

// g. An end at the contact's X that is not the contact: the segments are re-routed through it along the
// vertical. ESCOMBRAT_FET when nothing was, else the result to give.
static int ReencaminaAlContacte(ESTAT_ESCOMBRAT &esc, PETICIO_CONTACTE *pc, const EsdevenimentContacte &x)
{
    const int r = ReencaminaMateixaX(esc, pc, x.J, x.reinici);
    if (r == ESCOMBRAT_FALLADA || r == ESCOMBRAT_FET) return r;
    if (pc->ModeComparacio) {
        if (pc->Esdeveniment) *pc->Esdeveniment = esc.EsdevenimentActual;
    } else if (r == ESCOMBRAT_REINICI && !x.nou) {
        // The status was already ordered around an event that existed: it cannot need a restart.
        ErrorInternEscombrat(__LINE__);
        return ESCOMBRAT_FALLADA;
    }
    return r;
}

// h. The contact event left the segment it was found on (snapping moved it): the segment is bent through
// it (ESCOMBRAT_REINICI_2, or ESCOMBRAT_FALLADA); ESCOMBRAT_FET when both segments still hold it.
static int DobleguaTramForaDelContacte(ESTAT_ESCOMBRAT &esc, const PETICIO_CONTACTE *pc, const EsdevenimentContacte &x)
{
    const ESDEVENIMENT *ea1 = DonaEsdeveniment(esc, int32_t(pc->A.EsdevenimentEsquerre));
    const ESDEVENIMENT *ea2 = DonaEsdeveniment(esc, int32_t(pc->A.EsdevenimentDret));
    const ESDEVENIMENT *eb1 = DonaEsdeveniment(esc, int32_t(pc->B.EsdevenimentEsquerre));
    const ESDEVENIMENT *eb2 = DonaEsdeveniment(esc, int32_t(pc->B.EsdevenimentDret));
    if (!ea1 || !ea2 || !eb1 || !eb2) return ESCOMBRAT_FALLADA;
    const TRAM *doblega = nullptr;
    if (!EsExtremDe(uint32_t(x.J), pc->A) && !PuntSobreTramEscombrat(esc, &x.p, &ea1->Punt, &ea2->Punt, nullptr))
        doblega = &pc->A;
    else if (!EsExtremDe(uint32_t(x.J), pc->B) && !PuntSobreTramEscombrat(esc, &x.p, &eb1->Punt, &eb2->Punt, nullptr))
        doblega = &pc->B;
    if (!doblega) return ESCOMBRAT_FET;
    // Only a segment still hung between those events can be bent.
    const TRAM *viu = TramEsquerre(esc, doblega);
    if (!viu || !MateixaIdentitat(*viu, *doblega) || viu->EsdevenimentDret != doblega->EsdevenimentDret)
        return ESCOMBRAT_REINICI_2;
    AnotaEsdevenimentTocat(esc, int32_t(doblega->EsdevenimentEsquerre));
    const TRAM copia = *viu;
    if (DobleguaTramPerEsdeveniment(esc, x.J, x.reinici, &copia) == ESCOMBRAT_FALLADA) return ESCOMBRAT_FALLADA;
    if (esc.EsdevenimentActual >= 0 && !TreuTramsQueComencenDeLEstat(esc, esc.EsdevenimentActual))
        return ESCOMBRAT_FALLADA;
    return ESCOMBRAT_REINICI_2;
}

// k. A (and B when asked) cut at the contact event, where they pass through it; the request's status
// elements follow the cuts. ESCOMBRAT_FET, or the first cut's other result.
static int TallaTramsAlContacte(ESTAT_ESCOMBRAT &esc, PETICIO_CONTACTE *pc, const EsdevenimentContacte &x)
{
    TRAM *quins[2] = {&pc->A, &pc->B};
    int32_t *elements[2] = {&pc->ElementA, &pc->ElementB};
    for (int q = 0; q < 2; q++) {
        if (q == 1 && !pc->TallaB) break;
        TRAM &T = *quins[q];
        if (*elements[q] < 0) continue;
        if (!x.nou && EsExtremDe(uint32_t(x.J), T)) continue;
        // The status copy may have been cut meanwhile: only a segment still there with these ends.
        const TRAM *s = DonaTramEstat(esc, *elements[q]);
        if (!s || !MateixaIdentitat(*s, T) || s->EsdevenimentEsquerre != T.EsdevenimentEsquerre ||
            s->EsdevenimentDret != T.EsdevenimentDret)
            continue;
        // A piece of the segment at J means it was cut there already, unless this piece still runs past
        // J: the segment, turned back onto itself by a re-routing, holds J a second time further on, and
        // is cut there again. Such cuts can make the piece found again without end: past a few at one
        // event, the pairwise search takes the work.
        if (HiHaIdentitatA(esc, x.J, T)) {
            if (!EsdevenimentDinsTramEscombrat(esc, T, x.J)) continue;
            // A bound reached, not a fault: the pairwise search takes the work, and the user sees no error.
            if (!TallRepetitDinsLimit(esc)) return ESCOMBRAT_FALLADA;
        }
        int32_t nou_el = -1;
        const int r = TallaTramALEsdeveniment(esc, x.J, *elements[q], &nou_el);
        if (r != ESCOMBRAT_FET) return r;
        *elements[q] = nou_el;
    }
    return ESCOMBRAT_FET;
}

// l. B's status neighbours in contact with it, each checked against A. ESCOMBRAT_FET, or the first other
// result.
static int RevisaVeinsDeBContraA(ESTAT_ESCOMBRAT &esc, const PETICIO_CONTACTE *pc)
{
    LlistaElementsEscombrat veins;
    if (!LlistaVeinsEnContacte(esc, pc->ElementB, &*veins)) return ESCOMBRAT_FALLADA;
    for (int32_t v : *veins) {
        if (v == pc->ElementA) continue;
        const TRAM *tv = DonaTramEstat(esc, v);
        if (!tv || tv->ElementEstat != v) continue;
        PETICIO_CONTACTE pv{};
        pv.A = *tv;
        pv.ElementA = v;
        const TRAM *ta = pc->ElementA >= 0 ? DonaTramEstat(esc, pc->ElementA) : &pc->A;
        if (!ta) return ESCOMBRAT_FALLADA;
        pv.B = *ta;
        pv.ElementB = pc->ElementA;
        pv.TallaB = pc->TallaB;
        const int r = TractaContacteTrams(esc, &pv);
        if (r != ESCOMBRAT_FET) return r;
    }
    return ESCOMBRAT_FET;
}

int TractaContacteTrams(ESTAT_ESCOMBRAT &esc, PETICIO_CONTACTE *pc)
{
    if (pc->Punt) *pc->Punt = {VALOR_INDEFINIT, VALOR_INDEFINIT};
    PUNT_2D punts[2];
    int32_t evs[2] = {-1, -1}, h = ORDRE_TRAMS_INDECIS;
    const RELACIO_TRAMS codi = RelacioTramsEscombrat(esc, &pc->A, &pc->B, &punts[0], &punts[1], &evs[0], &evs[1], &h,
                                                     pc->AturaDespresEsdeveniment, nullptr);
    if (pc->Relacio) *pc->Relacio = codi;
    if (pc->Ordre) *pc->Ordre = h;
    // A pair that starts together needs at most its other contact.
    const int n_punts = RelacioDUnPunt(codi) || RelacioAmbMateixEsquerre(codi) ? 1 : RelacioSolapada(codi) ? 2 : 0;
    // The priority arc only for a contact point: most comparisons find none, and reading the arcs' order
    // for each costs a cache miss.
    const uint32_t m = n_punts > 0 ? ArcMestreTrams(esc, &pc->A, &pc->B, nullptr) : 0;
    for (int i = 0; i < n_punts; i++) {
        if (codi != RELACIO_CREUAMENT && evs[i] < 0) continue;
        const PUNT_2D calculat = punts[i];
        EsdevenimentContacte x{};
        if (EsdevenimentDelContacte(esc, pc, codi, calculat, evs[i], m, &x) != ESCOMBRAT_FET) return ESCOMBRAT_FALLADA;
        if (pc->ModeComparacio) {
            if (pc->Esdeveniment) *pc->Esdeveniment = x.nou ? -1 : x.J;
            if (pc->Punt) *pc->Punt = x.nou ? PUNT_2D{VALOR_INDEFINIT, VALOR_INDEFINIT} : x.p;
        } else {
            if (pc->Esdeveniment) *pc->Esdeveniment = x.J;
            if (pc->Punt) *pc->Punt = x.p;
        }
        if (pc->AturaDespresEsdeveniment) return ESCOMBRAT_FET;
        int r = FusionaExtremsAlContacte(esc, pc, x, calculat);
        if (r == ESCOMBRAT_FET) r = ReencaminaAlContacte(esc, pc, x);
        if (r == ESCOMBRAT_FET) r = DobleguaTramForaDelContacte(esc, pc, x);
        if (r != ESCOMBRAT_FET) return r;
        if (pc->ModeComparacio) return ESCOMBRAT_FET;
        // Only a contact at or beyond the sweep point is cut here.
        if (esc.Punt && OrdrePuntsEscombrat(esc, &x.p, esc.Punt) < 0) continue;
        r = TallaTramsAlContacte(esc, pc, x);
        if (r == ESCOMBRAT_FET && pc->RevisaVeins && pc->ElementB >= 0) r = RevisaVeinsDeBContraA(esc, pc);
        if (r != ESCOMBRAT_FET) return r;
    }
    return ESCOMBRAT_FET;
}

// ---- Neighbour checks and rewinding ----

bool RetrocedeixEscombrat(ESTAT_ESCOMBRAT &esc, int32_t *cursor)
{
    if (esc.PrimerEsdevenimentTocat < 0) {
        *cursor = esc.EsdevenimentActual;
        return true;
    }
    const ESDEVENIMENT *tocat = DonaEsdeveniment(esc, esc.PrimerEsdevenimentTocat);
    if (!tocat) return false;
    const PUNT_2D punt_tocat = tocat->Punt;
    int32_t node = -1;
    {
        const ESDEVENIMENT *act = DonaEsdeveniment(esc, esc.EsdevenimentActual);
        if (!act) return false;
        ESDEVENIMENT k{};
        k.Punt = act->Punt;
        node = CercaNodeArbreRB(esc.Esdeveniments, &k, ComparaEsdeveniments);
    }
    while (node >= 0) {
        const int32_t e = esc.Esdeveniments->llista[node].element;
        const ESDEVENIMENT *ev = DonaEsdeveniment(esc, e);
        if (OrdrePuntsEscombrat(esc, &ev->Punt, &punt_tocat) < 0) break;
        *esc.Punt = ev->Punt;
        esc.EsdevenimentActual = e;
        if (!TreuTramsQueComencenDeLEstat(esc, e) || !RetornaTramsQueAcabenALEstat(esc, e)) return false;
        node = AnteriorNodeArbreRB(esc.Esdeveniments, node);
    }
    ESDEVENIMENT k{};
    k.Punt = punt_tocat;
    const int32_t n = CercaNodeArbreRB(esc.Esdeveniments, &k, ComparaEsdeveniments);
    if (n < 0) {
        ErrorInternEscombrat(__LINE__);
        return false;
    }
    *cursor = n;
    return true;
}

// The topmost (first) or lowest (last) status copy of the current event's segments of one side, with its
// node and the neighbour beyond it.
static bool BordEsdeveniment(ESTAT_ESCOMBRAT &esc, bool primer, int costat, int32_t *node, int32_t *vei, bool tolera)
{
    *node = *vei = -1;
    const ESDEVENIMENT *e = DonaEsdeveniment(esc, esc.EsdevenimentActual);
    if (!e) return false;
    int32_t millor = -1;
    for (uint16_t i = 0; i < DonaEsdeveniment(esc, esc.EsdevenimentActual)->NTrams; i++) {
        e = DonaEsdeveniment(esc, esc.EsdevenimentActual);
        const TRAM t = e->Trams[i];
        const bool acaba = t.Extrem == 1;
        if (acaba != (costat == 0)) continue;
        if (t.ElementEstat < 0) {
            if (tolera) continue;
            ErrorInternEscombrat(__LINE__);
            return false;
        }
        const int32_t n = NodeElementEstat(esc, t.ElementEstat);
        if (n < 0) {
            if (tolera) continue;
            ErrorInternEscombrat(__LINE__);
            return false;
        }
        if (millor < 0) {
            millor = n;
            continue;
        }
        // In-order position decides: walk is avoided by comparing through the tree's order.
        TRAM ka = *DonaTramEstat(esc, t.ElementEstat);
        const TRAM *kb = static_cast<const TRAM *>(ElementNodeArbreRB(esc.Estat, millor));
        const int32_t c = ComparaTramsEstat(esc, &ka, kb, 0);
        if (c == -2) return false;
        if (primer ? c < 0 : c > 0) millor = n;
    }
    *node = millor;
    if (millor >= 0) *vei = primer ? AnteriorNodeArbreRB(esc.Estat, millor) : SeguentNodeArbreRB(esc.Estat, millor);
    return true;
}

bool PrimerTramEstatDEsdeveniment(ESTAT_ESCOMBRAT &esc, int costat, int32_t *node, int32_t *vei, bool tolera)
{
    return BordEsdeveniment(esc, true, costat, node, vei, tolera);
}

bool DarrerTramEstatDEsdeveniment(ESTAT_ESCOMBRAT &esc, int costat, int32_t *node, int32_t *vei, bool tolera)
{
    return BordEsdeveniment(esc, false, costat, node, vei, tolera);
}

int ComprovaVeinsTram(ESTAT_ESCOMBRAT &esc, int32_t a, int32_t b, int talla_b, int revisa)
{
    if (a < 0) return ESCOMBRAT_FET;
    LlistaElementsEscombrat llista;
    llista->push_back(a);
    if (NodeElementEstat(esc, a) < 0) return ESCOMBRAT_FET;
    if (!LlistaVeinsEnContacte(esc, a, &*llista)) return ESCOMBRAT_FALLADA;
    for (int32_t x : *llista) {
        if (x == b) continue;
        const TRAM *tx = DonaTramEstat(esc, x), *tb = DonaTramEstat(esc, b);
        if (!tx || !tb || tx->ElementEstat != x || tb->ElementEstat != b) continue;
        PETICIO_CONTACTE pc{};
        pc.A = *tx;
        pc.ElementA = x;
        pc.B = *tb;
        pc.ElementB = b;
        pc.TallaB = uint8_t(talla_b);
        pc.RevisaVeins = uint8_t(revisa);
        const int r = TractaContacteTrams(esc, &pc);
        if (r != ESCOMBRAT_FET) return r;
    }
    return ESCOMBRAT_FET;
}

// The number of segments that start at the current event.
static uint32_t TramsQueComencenALEsdevenimentActual(ESTAT_ESCOMBRAT &esc)
{
    const ESDEVENIMENT *e = DonaEsdeveniment(esc, esc.EsdevenimentActual);
    uint32_t n = 0;
    for (uint16_t i = 0; e && i < e->NTrams; i++) n += e->Trams[i].Extrem == 0;
    return n;
}

// Whether the current event lies within the tolerance of the segment of status copy t, its foot within the
// tolerance of an end while the event itself lies farther from that end: the relations take it as neither
// on the segment nor at its end, yet a segment from the event may run across that segment right there
// (a vertical one all the way down). The segment is then cut at the event.
static bool EsdevenimentVoraExtremDe(ESTAT_ESCOMBRAT &esc, const TRAM &t)
{
    const PUNT_2D *pe = PuntDe(esc, uint32_t(esc.EsdevenimentActual)), *pq = PuntDe(esc, t.EsdevenimentEsquerre),
                  *pr = PuntDe(esc, t.EsdevenimentDret);
    if (!pe || !pq || !pr) return false;
    const PUNT_2D p = *pe, q = *pq, r = *pr;
    const double tol = esc.Tolerancia;
    if (p.x < std::fmin(q.x, r.x) - 2 * tol || p.x > std::fmax(q.x, r.x) + 2 * tol ||
        p.y < std::fmin(q.y, r.y) - 2 * tol || p.y > std::fmax(q.y, r.y) + 2 * tol)
        return false;
    if (OrdrePuntsEscombrat(esc, &p, &q) == 0 || OrdrePuntsEscombrat(esc, &p, &r) == 0) return false;
    const double dx = r.x - q.x, dy = r.y - q.y, l2 = dx * dx + dy * dy;
    if (!(l2 > 0)) return false;
    const double u = ((p.x - q.x) * dx + (p.y - q.y) * dy) / l2;
    if (!(u > 0 && u < 1)) return false;
    const PUNT_2D f{q.x + u * dx, q.y + u * dy};
    if (OrdrePuntsEscombrat(esc, &p, &f) != 0) return false;
    if (OrdrePuntsEscombrat(esc, &f, &q) != 0 && OrdrePuntsEscombrat(esc, &f, &r) != 0) return false;
    return !PuntSobreTramEscombrat(esc, &p, &q, &r, nullptr);
}

// The status neighbour node v below a vertical segment starting at the current event, cut there when the
// event lies by its end (above): the vertical segment runs across it right there, down to segments that
// only its lower neighbour would meet. 101 when it does not, else the cut's result or 103 (the group has
// grown: the event is redone).
static int TallaVeiVoraExtrem(ESTAT_ESCOMBRAT &esc, int32_t v)
{
    const int32_t el = esc.Estat->llista[v].element;
    const TRAM *t = DonaTramEstat(esc, el);
    TRAM viu;
    if (!t || EsExtremDe(uint32_t(esc.EsdevenimentActual), *t) || !EsdevenimentVoraExtremDe(esc, *t) ||
        !TramViu(esc, *t, &viu))
        return ESCOMBRAT_FET;
    const int r = TallaTramALEsdeveniment(esc, esc.EsdevenimentActual, el, nullptr);
    return r == ESCOMBRAT_FET ? ESCOMBRAT_REINICI_2 : r;
}

namespace {

// A border of the group of new segments: the border segment and its neighbour, each kept by its identity
// and left event (a cut beyond the sweep line keeps both; a piece sorted elsewhere does not).
class VoraGrupEscombrat {
  public:
    VoraGrupEscombrat(const ARBRE_RB *estat, int32_t node, int32_t vei) : estat_(estat), buida_(node < 0 || vei < 0)
    {
        if (buida_) return;
        tram_ = *static_cast<const TRAM *>(ElementNodeArbreRB(estat_, node));
        vei_ = *static_cast<const TRAM *>(ElementNodeArbreRB(estat_, vei));
    }
    bool Igual(int32_t node, int32_t vei) const
    {
        if (node < 0 || vei < 0) return buida_;
        return !buida_ && Mateix(tram_, node) && Mateix(vei_, vei);
    }

  private:
    bool Mateix(const TRAM &t, int32_t node) const
    {
        const TRAM &u = *static_cast<const TRAM *>(ElementNodeArbreRB(estat_, node));
        return MateixaIdentitat(t, u) && t.EsdevenimentEsquerre == u.EsdevenimentEsquerre;
    }
    const ARBRE_RB *estat_;
    bool buida_;
    TRAM tram_{}, vei_{};
};

} // namespace

namespace {

// What the borders of the current event's group depend on beyond the segments' geometry: the status and
// the entries (their change count), the events (new contacts), the current event and the rewinding mark.
// Equal before and after finding a border, nothing the search compared has changed: found again, it is the
// same.
struct FotoVoraEscombrat {
    uint64_t canvis = 0;
    uint32_t esdeveniments = 0;
    uint32_t n_esdeveniments = 0;
    int32_t actual = -1;
    int32_t tocat = -1;
    explicit FotoVoraEscombrat(const ESTAT_ESCOMBRAT &esc)
        : canvis(esc.Canvis), esdeveniments(esc.Esdeveniments ? esc.Esdeveniments->n_usats : 0),
          n_esdeveniments(esc.NEsdeveniments), actual(esc.EsdevenimentActual), tocat(esc.PrimerEsdevenimentTocat)
    {
    }
    bool operator==(const FotoVoraEscombrat &o) const
    {
        return canvis == o.canvis && esdeveniments == o.esdeveniments && n_esdeveniments == o.n_esdeveniments &&
               actual == o.actual && tocat == o.tocat;
    }
};

} // namespace

int ComprovaTramsNous(ESTAT_ESCOMBRAT &esc)
{
    int32_t F, sobre, L, sota;
    // The borders found last and the state they were found in; a border is searched again only when
    // something changed since.
    FotoVoraEscombrat foto_sobre(esc), foto_sota(esc);
    bool sobre_valid = false, sota_valid = false;
    // The cuts add pieces starting here, which the status may sort beyond a segment that passes within the
    // tolerance of the event: the group is walked again as it now stands, until nothing passes over it.
    for (int volta = 0; volta < 16; volta++) {
        sobre_valid = sota_valid = false;
        const FotoVoraEscombrat abans(esc);
        if (!PrimerTramEstatDEsdeveniment(esc, 1, &F, &sobre, false)) return ESCOMBRAT_FALLADA;
        const FotoVoraEscombrat entre(esc);
        if (!DarrerTramEstatDEsdeveniment(esc, 1, &L, &sota, false)) return ESCOMBRAT_FALLADA;
        const FotoVoraEscombrat despres(esc);
        // The first border holds while both searches changed nothing; the last while its own did not.
        sobre_valid = abans == entre && entre == despres;
        foto_sobre = despres;
        sota_valid = entre == despres;
        foto_sota = despres;
        if (F < 0) return ESCOMBRAT_FET;
        if (F == L) break;
        LlistaElementsEscombrat passen;
        for (int32_t n = F; n >= 0 && n != L; n = SeguentNodeArbreRB(esc.Estat, n)) {
            const TRAM *t = static_cast<const TRAM *>(ElementNodeArbreRB(esc.Estat, n));
            if (EsExtremDe(uint32_t(esc.EsdevenimentActual), *t)) continue;
            // A segment between two new ones passes over the event; one clearly away from it means the
            // status is out of order here (a contact within the tolerance ordered two segments against
            // their course), and cutting it would move it onto the event: the sweep cannot vouch for its
            // result and gives the work to the pairwise search.
            const PUNT_2D *l = PuntDe(esc, t->EsdevenimentEsquerre), *r = PuntDe(esc, t->EsdevenimentDret);
            const PUNT_2D *e = PuntDe(esc, uint32_t(esc.EsdevenimentActual));
            if (!l || !r || !e) return ESCOMBRAT_FALLADA;
            if (DistanciaQuadratPuntSegment(e, l, r, nullptr, nullptr) > 8 * esc.Tolerancia2) {
                ErrorInternEscombrat(__LINE__);
                return ESCOMBRAT_FALLADA;
            }
            passen->push_back(esc.Estat->llista[n].element);
        }
        if (passen->empty()) break;
        sobre_valid = sota_valid = false;
        for (int32_t el : *passen) {
            const TRAM *t = DonaTramEstat(esc, el);
            if (!t || t->ElementEstat != el) continue;
            const int r = TallaTramALEsdeveniment(esc, esc.EsdevenimentActual, el, nullptr);
            if (r != ESCOMBRAT_FET) return r;
        }
    }
    // A neighbour that passes within the tolerance of this event but sorted beyond a new segment (the two
    // ordered by direction from a contact) is cut here by the check: the group of new segments then grows
    // and the segment beyond the border is no longer the one checked. The event is redone with the group
    // as it now stands, so that the new border meets its real neighbour.
    const uint32_t comencaven = TramsQueComencenALEsdevenimentActual(esc);
    const uint64_t doblegats = TramsNousDoblegatsEscombrat;
    if (!(sobre_valid && FotoVoraEscombrat(esc) == foto_sobre) &&
        !PrimerTramEstatDEsdeveniment(esc, 1, &F, &sobre, false))
        return ESCOMBRAT_FALLADA;
    const VoraGrupEscombrat vora_sobre(esc.Estat, F, sobre);
    if (F >= 0 && sobre >= 0) {
        const int r = ComprovaVeinsTram(esc, esc.Estat->llista[F].element, esc.Estat->llista[sobre].element, 1, 1);
        if (r != ESCOMBRAT_FET) return r;
        if (TramsQueComencenALEsdevenimentActual(esc) != comencaven) return ESCOMBRAT_REINICI_2;
    }
    if (!(sota_valid && FotoVoraEscombrat(esc) == foto_sota) && !DarrerTramEstatDEsdeveniment(esc, 1, &L, &sota, false))
        return ESCOMBRAT_FALLADA;
    const VoraGrupEscombrat vora_sota(esc.Estat, L, sota);
    if (L >= 0 && sota >= 0) {
        const TRAM *vora = DonaTramEstat(esc, esc.Estat->llista[L].element);
        if (vora && TramVertical(esc, *vora))
            if (const int rv = TallaVeiVoraExtrem(esc, sota); rv != ESCOMBRAT_FET) return rv;
        const int r = ComprovaVeinsTram(esc, esc.Estat->llista[L].element, esc.Estat->llista[sota].element, 1, 1);
        if (r != ESCOMBRAT_FET) return r;
        if (TramsQueComencenALEsdevenimentActual(esc) != comencaven) return ESCOMBRAT_REINICI_2;
    }
    // A new segment cut by its neighbour at that neighbour's end (within the tolerance of it) may sort its
    // first piece elsewhere, past a segment that passes within the tolerance of this event: the borders as
    // they now stand were never compared, and the event is redone. Only after such a cut: most checks make
    // none.
    if (TramsNousDoblegatsEscombrat == doblegats) return ESCOMBRAT_FET;
    if (!PrimerTramEstatDEsdeveniment(esc, 1, &F, &sobre, false) ||
        !DarrerTramEstatDEsdeveniment(esc, 1, &L, &sota, false))
        return ESCOMBRAT_FALLADA;
    if (!vora_sobre.Igual(F, sobre) || !vora_sota.Igual(L, sota)) return ESCOMBRAT_REINICI_2;
    return ESCOMBRAT_FET;
}
