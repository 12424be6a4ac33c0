// Events and segment records of the sweep line, and the relations between two segments under the sweep
// tolerance: a point on a segment, the crossing of two segments, the order of two directions, and the
// nineteen relation codes that tell the status structure how two segments meet.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVERA_ASAN_MAGATZEM_TRAMS 1
#endif
#endif
#if !defined(TALVERA_ASAN_MAGATZEM_TRAMS) && defined(__SANITIZE_ADDRESS__)
#define TALVERA_ASAN_MAGATZEM_TRAMS 1
#endif
#ifdef TALVERA_ASAN_MAGATZEM_TRAMS
#include <sanitizer/asan_interface.h>
#else
#define TALVERA_ASAN_MAGATZEM_TRAMS 0
#endif

#include "general/missatge.h"
#include "general/numeric.h"
#include "geometry/TopDBF_geom.h"
#include "topo/memoria_tessim.h"
#include "topo/tessim2r.h"

long LiniaPrimeraFallada = 0;

namespace {

const char kModulEscombrat[] = "topo/tessim2r";

bool MateixPunt(ESTAT_ESCOMBRAT &esc, const PUNT_2D *a, const PUNT_2D *b) { return OrdrePuntsEscombrat(esc, a, b) == 0; }

// std::fmin and std::fmax (the other value where one is not a number), which the compiler calls out of
// line.
double MinimEscombrat(double a, double b) { return b != b || a < b ? a : b; }
double MaximEscombrat(double a, double b) { return b != b || a > b ? a : b; }

uint32_t OrdreArc(ESTAT_ESCOMBRAT &esc, uint32_t arc)
{
    if (!esc.Context || arc >= esc.Context->NArcs) return arc;
    return esc.Context->Arc[arc].Ordre;
}

int DireccionsH(ESTAT_ESCOMBRAT &esc, const PUNT_2D *p1, const PUNT_2D *p2, const PUNT_2D *p3, const PUNT_2D *p4, int f)
{
    return ComparaDireccionsEscombrat(esc, p1, p2, p3, p4, f) == -1 ? 2 : 3;
}

// The two input vertices that a segment's identity names, read from the rows being swept.
bool VertexsEntradaTram(ESTAT_ESCOMBRAT &esc, const TRAM *t, PUNT_2D *p, PUNT_2D *q)
{
    if (!esc.Context || t->Arc >= esc.Context->NArcs) return false;
    const ARC_TESSIM &a = esc.Context->Arc[t->Arc];
    if (t->VertexAqui >= a.NVertexs || t->VertexAltre >= a.NVertexs || t->VertexAqui == t->VertexAltre) return false;
    const PUNT_2D *v = VertexsArc(esc.Context, &a);
    if (!v) return false;
    *p = v[t->VertexAqui];
    *q = v[t->VertexAltre];
    return true;
}

// The crossing of two pieces placed where their input segments cross, when that point lies on both pieces
// within the tolerance. Pieces run between events, which snapping and re-routing move by up to the
// tolerance; where two segments cross at a shallow angle, such a move shifts the crossing of the pieces
// along them by many times the tolerance, and a crossing found later from moved pieces would drift away
// from where the rows really cross.
bool CreuamentEntradesTrams(ESTAT_ESCOMBRAT &esc, const TRAM *A, const TRAM *B, const PUNT_2D *a1, const PUNT_2D *a2,
                            const PUNT_2D *b1, const PUNT_2D *b2, PUNT_2D *x)
{
    PUNT_2D p1, p2, p3, p4;
    if (!VertexsEntradaTram(esc, A, &p1, &p2) || !VertexsEntradaTram(esc, B, &p3, &p4)) return false;
    const double rx = p2.x - p1.x, ry = p2.y - p1.y, sx = p4.x - p3.x, sy = p4.y - p3.y;
    const double den = rx * sy - ry * sx;
    if (den == 0 || !std::isfinite(den)) return false;
    const double u = ((p3.x - p1.x) * sy - (p3.y - p1.y) * sx) / den;
    const PUNT_2D c{p1.x + u * rx, p1.y + u * ry};
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return false;
    if (c.x < esc.EnvolupantVertexs.MinX || c.x > esc.EnvolupantVertexs.MaxX || c.y < esc.EnvolupantVertexs.MinY ||
        c.y > esc.EnvolupantVertexs.MaxY)
        return false;
    if (!PuntSobreTramEscombrat(esc, &c, a1, a2, nullptr) || !PuntSobreTramEscombrat(esc, &c, b1, b2, nullptr))
        return false;
    *x = c;
    return true;
}

} // namespace

void ErrorInternEscombrat(long linia)
{
    if (LiniaPrimeraFallada == 0) LiniaPrimeraFallada = linia;
    MostraMissatgeErrorId(486, LiniaPrimeraFallada, kModulEscombrat);
}

// ---- Events ----

int32_t ComparaPuntsEscombrat(ESTAT_ESCOMBRAT &esc, PUNT_2D *a, const PUNT_2D *b, int ajusta, double t)
{
    return ComparaPuntsEscombratEnLinia(esc, a, b, ajusta, t);
}

int32_t ComparaEsdeveniments(void *dades, void *punt, const void *esdeveniment)
{
    ESTAT_ESCOMBRAT &esc = *static_cast<ESTAT_ESCOMBRAT *>(dades);
    return ComparaPuntsEscombratEnLinia(esc, static_cast<PUNT_2D *>(punt),
                                        &static_cast<const ESDEVENIMENT *>(esdeveniment)->Punt, 0, esc.Tolerancia);
}

int32_t ComparaEsdevenimentsAjustant(void *dades, void *punt, const void *esdeveniment)
{
    ESTAT_ESCOMBRAT &esc = *static_cast<ESTAT_ESCOMBRAT *>(dades);
    return ComparaPuntsEscombratEnLinia(esc, static_cast<PUNT_2D *>(punt),
                                        &static_cast<const ESDEVENIMENT *>(esdeveniment)->Punt, 1, esc.Tolerancia);
}

int XDinsTolerancia(ESTAT_ESCOMBRAT &esc, const PUNT_2D *a, const PUNT_2D *b)
{
    return std::fabs(a->x - b->x) <= esc.Tolerancia;
}

ESDEVENIMENT *DonaEsdeveniment(ESTAT_ESCOMBRAT &esc, int32_t e)
{
    if (e < 0 || !esc.Esdeveniments || uint32_t(e) >= esc.Esdeveniments->n_usats) {
        ErrorInternEscombrat(__LINE__);
        return nullptr;
    }
    return reinterpret_cast<ESDEVENIMENT *>(esc.Esdeveniments->elements + size_t(e) * esc.Esdeveniments->mida_element);
}

TRAM *DonaTramEstat(ESTAT_ESCOMBRAT &esc, int32_t element)
{
    if (element < 0 || !esc.Estat || uint32_t(element) >= esc.Estat->n_reservats) {
        ErrorInternEscombrat(__LINE__);
        return nullptr;
    }
    return reinterpret_cast<TRAM *>(esc.Estat->elements + size_t(element) * esc.Estat->mida_element);
}

int ExtremDelTram(ESTAT_ESCOMBRAT &esc, const PUNT_2D *p, const PUNT_2D *a, const PUNT_2D *b)
{
    const int32_t ab = OrdrePuntsEscombrat(esc, a, b);
    if (ab == 0) return 0;
    if (MateixPunt(esc, p, a)) return ab < 0 ? 2 : 1;
    if (MateixPunt(esc, p, b)) return ab > 0 ? 2 : 1;
    ErrorInternEscombrat(__LINE__);
    return 3;
}

namespace {

// The segment lists of the events come from one pool: a sweep makes a list for every vertex and grows many
// of them, and a heap allocation for each cost more than the sweep's own work on them. Lists of up to
// kMaxTramsMagatzem entries are cut from large blocks and kept, when given back, on a free list per size
// (sizes 2, 6, 10, ... as the lists grow); longer ones come from the heap. The blocks go back to the heap
// when the last list taken from them has been given back (every event queue is released through
// AlliberaTramsEsdeveniments).
constexpr uint32_t kMaxTramsMagatzem = 62;
// The largest list an event may hold: its counts are 16 bits.
constexpr uint32_t kLimitTramsEsdeveniment = UINT16_MAX - 1;
constexpr uint32_t kClassesTramsMagatzem = (kMaxTramsMagatzem - 2) / 4 + 1;
constexpr size_t kTramsPerBlocMagatzem = 2048; // below the heap's mmap threshold, like the small lists before

struct LliureMagatzemTrams {
    LliureMagatzemTrams *seguent;
};

struct MagatzemTramsEscombrat {
    std::vector<void *> blocs;
    TRAM *cursor = nullptr;
    size_t queden = 0; // entries left after the cursor in the last block
    LliureMagatzemTrams *lliures[kClassesTramsMagatzem] = {};
    size_t vives = 0; // lists handed out and not given back
};

MagatzemTramsEscombrat &MagatzemTrams()
{
    static MagatzemTramsEscombrat m;
    return m;
}

bool TramsDelMagatzem(uint32_t n) { return n >= 2 && n <= kMaxTramsMagatzem && (n - 2) % 4 == 0; }

// Given-back lists are poisoned under AddressSanitizer, so that a pointer kept across a growth is still
// caught as it was with the heap.
void EnverinaTramsMagatzem(void *p, size_t mida)
{
#if TALVERA_ASAN_MAGATZEM_TRAMS
    __asan_poison_memory_region(p, mida);
#else
    (void)p, (void)mida;
#endif
}

void DesenverinaTramsMagatzem(void *p, size_t mida)
{
#if TALVERA_ASAN_MAGATZEM_TRAMS
    __asan_unpoison_memory_region(p, mida);
#else
    (void)p, (void)mida;
#endif
}

void BuidaMagatzemTrams()
{
    MagatzemTramsEscombrat &m = MagatzemTrams();
    for (void *b : m.blocs) {
        DesenverinaTramsMagatzem(b, kTramsPerBlocMagatzem * sizeof(TRAM));
        free(b);
    }
    m.blocs.clear();
    m.blocs.shrink_to_fit();
    m.cursor = nullptr;
    m.queden = 0;
    for (LliureMagatzemTrams *&l : m.lliures) l = nullptr;
}

// A list of n entries (n a pool size), its contents undefined; null when memory is refused.
TRAM *PrenTramsMagatzem(uint32_t n)
{
    MagatzemTramsEscombrat &m = MagatzemTrams();
    if (!PermetAssignacioTessim(n * sizeof(TRAM))) return nullptr;
    const uint32_t c = (n - 2) / 4;
    TRAM *t;
    if (LliureMagatzemTrams *l = m.lliures[c]) {
        DesenverinaTramsMagatzem(l, n * sizeof(TRAM));
        m.lliures[c] = l->seguent;
        t = reinterpret_cast<TRAM *>(l);
    } else {
        if (m.queden < n) {
            if (m.blocs.size() == m.blocs.capacity()) m.blocs.reserve(m.blocs.size() * 2 + 8);
            void *b = AssignaMemoriaTessim(kTramsPerBlocMagatzem * sizeof(TRAM));
            if (!b) return nullptr;
            EnverinaTramsMagatzem(b, kTramsPerBlocMagatzem * sizeof(TRAM));
            m.blocs.push_back(b);
            m.cursor = static_cast<TRAM *>(b);
            m.queden = kTramsPerBlocMagatzem;
        }
        t = m.cursor;
        m.cursor += n;
        m.queden -= n;
        DesenverinaTramsMagatzem(t, n * sizeof(TRAM));
    }
    m.vives++;
    return t;
}

void TornaTramsMagatzem(TRAM *t, uint32_t n)
{
    MagatzemTramsEscombrat &m = MagatzemTrams();
    LliureMagatzemTrams *l = reinterpret_cast<LliureMagatzemTrams *>(t);
    l->seguent = m.lliures[(n - 2) / 4];
    m.lliures[(n - 2) / 4] = l;
    EnverinaTramsMagatzem(t, n * sizeof(TRAM));
    if (--m.vives == 0) BuidaMagatzemTrams();
}

// Gives an event's list back, to the pool or to the heap.
void AlliberaLlistaTrams(ESDEVENIMENT *e)
{
    if (e->Trams) {
        if (TramsDelMagatzem(e->NTramsReservats))
            TornaTramsMagatzem(e->Trams, e->NTramsReservats);
        else
            free(e->Trams);
    }
    e->Trams = nullptr;
    e->NTrams = e->NTramsReservats = 0;
}

} // namespace

bool AmpliaTramsEsdeveniment(ESDEVENIMENT *e)
{
    if (e->NTrams < e->NTramsReservats) return true;
    // Steps of 4 while the pool's sizes last, then by half: an event where a long collinear run is cut
    // gathers thousands of entries, and steps of 4 copied them all at each step.
    const uint32_t vell = e->NTramsReservats;
    uint32_t nou = vell ? vell + 4 : 2;
    if (nou > kMaxTramsMagatzem && vell < kLimitTramsEsdeveniment)
        nou = std::min<uint32_t>(std::max<uint32_t>(nou, vell + vell / 2), kLimitTramsEsdeveniment);
    // The counts are 16 bits: an event with more segment ends than that fails instead of wrapping.
    if (nou > UINT16_MAX) {
        MostraMissatgeErrorId(264);
        return false;
    }
    void *p;
    if (TramsDelMagatzem(nou)) {
        TRAM *t = PrenTramsMagatzem(nou);
        p = t;
        if (t) {
            if (vell) memcpy(t, e->Trams, size_t(vell) * sizeof(TRAM));
            memset(t + vell, 0, size_t(nou - vell) * sizeof(TRAM));
            if (e->Trams) TornaTramsMagatzem(e->Trams, vell);
        }
    } else if (TramsDelMagatzem(vell)) {
        // Past the pool's sizes: the list moves to the heap.
        p = AssignaZerosTessim(nou, sizeof(TRAM));
        if (p) {
            memcpy(p, e->Trams, size_t(vell) * sizeof(TRAM));
            TornaTramsMagatzem(e->Trams, vell);
        }
    } else {
        p = ReassignaZerosTessim(e->Trams, nou * sizeof(TRAM), size_t(vell) * sizeof(TRAM));
    }
    if (!p) {
        MostraMissatgeErrorId(264);
        return false;
    }
    e->Trams = static_cast<TRAM *>(p);
    e->NTramsReservats = uint16_t(nou);
    return true;
}

int CreaTramEntreEsdeveniments(ESTAT_ESCOMBRAT &esc, uint32_t arc, uint32_t vertex_b, uint32_t vertex_c, int32_t b,
                               int32_t c, int32_t posicio_c)
{
    esc.Canvis++;
    ESDEVENIMENT *eb = DonaEsdeveniment(esc, b), *ec = DonaEsdeveniment(esc, c);
    if (!eb || !ec) return 0;
    if (b == c) {
        ErrorInternEscombrat(__LINE__);
        return 0;
    }
    const int ext = ExtremDelTram(esc, &eb->Punt, &eb->Punt, &ec->Punt);
    if (ext == 0 || ext == 3) {
        if (ext == 0) ErrorInternEscombrat(__LINE__);
        return 0;
    }
    if (!AmpliaTramsEsdeveniment(eb)) return 0;
    if (posicio_c < 0 && !AmpliaTramsEsdeveniment(ec)) return 0;
    if (posicio_c >= 0 && posicio_c >= ec->NTrams) {
        ErrorInternEscombrat(__LINE__);
        return 0;
    }
    const uint16_t pb = eb->NTrams;
    const uint16_t pc = posicio_c >= 0 ? uint16_t(posicio_c) : ec->NTrams;
    TRAM *tb = &eb->Trams[pb], *tc = &ec->Trams[pc];
    *tb = TRAM{};
    tb->Arc = arc;
    tb->VertexAqui = vertex_b;
    tb->VertexAltre = vertex_c;
    tb->ArcResultat = -1;
    tb->ElementEstat = -1;
    if (posicio_c < 0) *tc = TRAM{};
    else PosaElementEntrada(esc, tc, -1); // an entry re-pointed to the new segment
    tc->Arc = arc;
    tc->VertexAqui = vertex_c;
    tc->VertexAltre = vertex_b;
    tc->ArcResultat = -1;
    tc->Consumit = 0;
    tc->ElementEstat = -1;
    const bool b_primer = ext == 2;
    tb->Extrem = b_primer ? 0 : 1;
    tc->Extrem = b_primer ? 1 : 0;
    for (TRAM *t : {tb, tc}) {
        t->EsdevenimentEsquerre = uint32_t(b_primer ? b : c);
        t->PosicioEsquerre = b_primer ? pb : pc;
        t->EsdevenimentDret = uint32_t(b_primer ? c : b);
        t->PosicioDret = b_primer ? pc : pb;
    }
    eb->NTrams++;
    if (posicio_c < 0) ec->NTrams++;
    return 1;
}

TRAM *TramEsquerre(ESTAT_ESCOMBRAT &esc, const TRAM *t)
{
    ESDEVENIMENT *e = DonaEsdeveniment(esc, int32_t(t->EsdevenimentEsquerre));
    if (!e || t->PosicioEsquerre >= e->NTrams) {
        if (e) ErrorInternEscombrat(__LINE__);
        return nullptr;
    }
    return &e->Trams[t->PosicioEsquerre];
}

TRAM *TramDret(ESTAT_ESCOMBRAT &esc, const TRAM *t)
{
    ESDEVENIMENT *e = DonaEsdeveniment(esc, int32_t(t->EsdevenimentDret));
    if (!e || t->PosicioDret >= e->NTrams) {
        if (e) ErrorInternEscombrat(__LINE__);
        return nullptr;
    }
    return &e->Trams[t->PosicioDret];
}

void EsborraTramDEsdeveniment(ESTAT_ESCOMBRAT &esc, int32_t ie, uint16_t k)
{
    esc.Canvis++;
    ESDEVENIMENT *e = DonaEsdeveniment(esc, ie);
    if (!e || k >= e->NTrams) return;
    PosaElementEntrada(esc, &e->Trams[k], -1);
    memmove(&e->Trams[k], &e->Trams[k + 1], sizeof(TRAM) * size_t(e->NTrams - k - 1));
    e->NTrams--;
    for (uint16_t m = k; m < e->NTrams; m++) {
        TRAM *t = &e->Trams[m];
        if (t->Extrem == 0) {
            if (TRAM *p = TramDret(esc, t)) p->PosicioEsquerre--;
        } else {
            if (TRAM *p = TramEsquerre(esc, t)) p->PosicioDret--;
        }
    }
    for (uint16_t m = 0; m < e->NTrams; m++) {
        TRAM *t = &e->Trams[m];
        if (t->Extrem == 0) {
            if (t->PosicioEsquerre > k) t->PosicioEsquerre--;
        } else if (t->PosicioDret > k) {
            t->PosicioDret--;
        }
    }
}

void PosaElementEntrada(ESTAT_ESCOMBRAT &esc, TRAM *t, int32_t element)
{
    const int32_t vell = t->ElementEstat;
    if (vell == element) return;
    esc.Canvis++;
    std::vector<int32_t> &p = esc.PortadorsElement;
    if (vell >= 0 && size_t(vell) < p.size()) p[size_t(vell)]--;
    if (element >= 0) {
        if (size_t(element) >= p.size()) p.resize(size_t(element) + 1 + p.size() / 2, 0);
        p[size_t(element)]++;
    }
    t->ElementEstat = element;
}

void AssignaElementEstatTram(ESTAT_ESCOMBRAT &esc, TRAM *t, int32_t element)
{
    PosaElementEntrada(esc, t, element);
    if (TRAM *l = TramEsquerre(esc, t)) PosaElementEntrada(esc, l, element);
    if (TRAM *r = TramDret(esc, t)) PosaElementEntrada(esc, r, element);
    if (TRAM *s = DonaTramEstat(esc, element)) s->ElementEstat = element; // the status copy
}

void TreuElementEstatTram(ESTAT_ESCOMBRAT &esc, TRAM *t)
{
    PosaElementEntrada(esc, t, -1);
    if (TRAM *l = TramEsquerre(esc, t)) PosaElementEntrada(esc, l, -1);
    if (TRAM *r = TramDret(esc, t)) PosaElementEntrada(esc, r, -1);
}

int TramTallaLiniaEscombrat(ESTAT_ESCOMBRAT &esc, const TRAM *t)
{
    if (!esc.Punt) return 0;
    const ESDEVENIMENT *l = DonaEsdeveniment(esc, int32_t(t->EsdevenimentEsquerre));
    const ESDEVENIMENT *r = DonaEsdeveniment(esc, int32_t(t->EsdevenimentDret));
    if (!l || !r) return 0;
    return OrdrePuntsEscombrat(esc, &l->Punt, esc.Punt) <= 0 &&
           OrdrePuntsEscombrat(esc, &r->Punt, esc.Punt) > 0;
}

void AnotaEsdevenimentTocat(ESTAT_ESCOMBRAT &esc, int32_t e)
{
    if (esc.PrimerEsdevenimentTocat < 0) {
        esc.PrimerEsdevenimentTocat = e;
        return;
    }
    const ESDEVENIMENT *a = DonaEsdeveniment(esc, e), *b = DonaEsdeveniment(esc, esc.PrimerEsdevenimentTocat);
    if (a && b && OrdrePuntsEscombrat(esc, &a->Punt, &b->Punt) < 0) esc.PrimerEsdevenimentTocat = e;
}

bool AfegeixIndexUnic(int32_t **llista, uint32_t *n, uint32_t *reservats, int32_t valor)
{
    for (uint32_t i = 0; i < *n; i++)
        if ((*llista)[i] == valor) return true;
    if (*n >= *reservats) {
        const uint32_t nou = *reservats ? *reservats * 2 : 16;
        void *p = ReassignaZerosTessim(*llista, size_t(nou) * sizeof(int32_t), size_t(*reservats) * sizeof(int32_t));
        if (!p) {
            MostraMissatgeErrorId(264);
            return false;
        }
        *llista = static_cast<int32_t *>(p);
        *reservats = nou;
    }
    (*llista)[(*n)++] = valor;
    return true;
}

void AlliberaTramsEsdeveniments(ARBRE_RB *arbre)
{
    if (!arbre || !arbre->elements) return;
    for (uint32_t i = 0; i < arbre->n_usats; i++) {
        ESDEVENIMENT *e = reinterpret_cast<ESDEVENIMENT *>(arbre->elements + size_t(i) * arbre->mida_element);
        AlliberaLlistaTrams(e);
    }
}

void AlliberaTramsConsumits(ARBRE_RB *arbre, int32_t node)
{
    ESDEVENIMENT *e = static_cast<ESDEVENIMENT *>(ElementNodeArbreRB(arbre, node));
    if (!e || !e->Trams) return;
    for (uint16_t i = 0; i < e->NTrams; i++)
        if (!e->Trams[i].Consumit) return;
    AlliberaLlistaTrams(e);
}

// ---- Segment relations ----

int PuntSobreTramEscombrat(ESTAT_ESCOMBRAT &esc, const PUNT_2D *p, const PUNT_2D *q, const PUNT_2D *r, PUNT_2D *peu)
{
    const double t = esc.Tolerancia;
    // The envelope first: most points of a status comparison lie far from the segment, and a point outside
    // the envelope grown by t is not the same point as either end either.
    ENVOLUPANT env;
    env.MinX = q->x < r->x ? q->x : r->x;
    env.MaxX = q->x < r->x ? r->x : q->x;
    env.MinY = q->y < r->y ? q->y : r->y;
    env.MaxY = q->y < r->y ? r->y : q->y;
    if (p->x < env.MinX - t || p->x > env.MaxX + t || p->y < env.MinY - t || p->y > env.MaxY + t) return 0;
    if (MateixPunt(esc, p, q) || MateixPunt(esc, p, r)) return 0;
    // Along a segment vertical or horizontal within t the envelope grown by t would still take a point up to
    // twice t away across it: the point must also lie within t of the segment's line there.
    if (std::fabs(q->x - r->x) <= t) {
        if (!(env.MinY + t < p->y && p->y < env.MaxY - t)) return 0;
        if (std::fabs(p->x - (q->x + (p->y - q->y) * (r->x - q->x) / (r->y - q->y))) > t) return 0;
        if (peu) *peu = {std::fabs(p->y - q->y) >= std::fabs(p->y - r->y) ? q->x : r->x, p->y};
        return 1;
    }
    if (std::fabs(q->y - r->y) <= t) {
        if (!(env.MinX + t < p->x && p->x < env.MaxX - t)) return 0;
        if (std::fabs(p->y - (q->y + (p->x - q->x) * (r->y - q->y) / (r->x - q->x))) > t) return 0;
        if (peu) *peu = {p->x, std::fabs(p->x - q->x) >= std::fabs(p->x - r->x) ? q->y : r->y};
        return 1;
    }
    // The foot is the point's projection on the segment's line. (Crossing the segment with a perpendicular
    // through the point put it off by up to the tolerance along a nearly horizontal segment, whose
    // perpendicular the crossing test then took as vertical: a point by a segment's end was taken as beside
    // it.)
    const double dx = r->x - q->x, dy = r->y - q->y;
    const double u = ((p->x - q->x) * dx + (p->y - q->y) * dy) / (dx * dx + dy * dy);
    if (!(u > 0 && u < 1)) return 0;
    const PUNT_2D f{q->x + u * dx, q->y + u * dy};
    if (f.x > env.MaxX + t || f.y > env.MaxY + t || f.x < env.MinX - t || f.y < env.MinY - t) return 0;
    if (PuntsDinsTolerancia(f.x, f.y, q->x, q->y, t) || PuntsDinsTolerancia(f.x, f.y, r->x, r->y, t)) return 0;
    if (!(env.MinX < f.x && f.x < env.MaxX) && !(env.MinY < f.y && f.y < env.MaxY)) return 0;
    // Off the segment by less than the tolerance, as the pairwise search measures it: within the tolerance
    // along X and along Y (a point by a diagonal up to 1.41 tolerances off) it was taken on it, and a
    // diagonal cut at each of a run of such events beside it crept off its row a tolerance at a time.
    if (!PuntsDinsTolerancia(p->x, p->y, f.x, f.y, t)) return 0;
    if (peu) *peu = f;
    return 1;
}

// Whether p lies within the tolerance of its foot on segment q-r, the foot inside the segment but within the
// tolerance of one of its ends while p itself is farther from both ends (the point test takes it as neither
// on the segment nor at its end); the foot in *peu.
static bool PeuVoraExtremEscombrat(ESTAT_ESCOMBRAT &esc, const PUNT_2D *p, const PUNT_2D *q, const PUNT_2D *r,
                                   PUNT_2D *peu)
{
    if (MateixPunt(esc, p, q) || MateixPunt(esc, p, r)) return false;
    const double dx = r->x - q->x, dy = r->y - q->y, l2 = dx * dx + dy * dy;
    if (!(l2 > 0)) return false;
    const double u = ((p->x - q->x) * dx + (p->y - q->y) * dy) / l2;
    if (!(u > 0 && u < 1)) return false;
    const PUNT_2D f{q->x + u * dx, q->y + u * dy};
    if (!MateixPunt(esc, p, &f) || (!MateixPunt(esc, &f, q) && !MateixPunt(esc, &f, r))) return false;
    *peu = f;
    return true;
}

int CreuamentTramsEscombrat(ESTAT_ESCOMBRAT &esc, const PUNT_2D *a, const PUNT_2D *b, const PUNT_2D *c,
                            const PUNT_2D *d, PUNT_2D *x)
{
    const double t = esc.Tolerancia;
    if (MateixPunt(esc, a, c) || MateixPunt(esc, a, d) || MateixPunt(esc, b, c) || MateixPunt(esc, b, d)) return 0;
    const PUNT_2D &l1 = a->x <= b->x ? *a : *b, &r1 = a->x <= b->x ? *b : *a;
    const PUNT_2D &l2 = c->x <= d->x ? *c : *d, &r2 = c->x <= d->x ? *d : *c;
    const double inf1 = MinimEscombrat(a->y, b->y), sup1 = MaximEscombrat(a->y, b->y);
    const double inf2 = MinimEscombrat(c->y, d->y), sup2 = MaximEscombrat(c->y, d->y);
    const bool v1 = std::fabs(l1.x - r1.x) <= t, v2 = std::fabs(l2.x - r2.x) <= t;
    if (v1) {
        if (v2) return 0;
        const double X = l1.x;
        if (!(l2.x < X && X < r2.x)) return 0;
        const double Y = l2.y + (X - l2.x) * (l2.y - r2.y) / (l2.x - r2.x);
        if (!(inf1 < Y && Y < sup1)) return 0;
        const PUNT_2D p{X, Y};
        if (MateixPunt(esc, &p, &l1) || MateixPunt(esc, &p, &r1)) return 0;
        if (x) *x = p;
        return 1;
    }
    if (v2) {
        const double X = l2.x;
        if (!(l1.x < X && X < r1.x)) return 0;
        const double Y = l1.y + (X - l1.x) * (l1.y - r1.y) / (l1.x - r1.x);
        if (!(inf2 < Y && Y < sup2)) return 0;
        const PUNT_2D p{X, Y};
        if (MateixPunt(esc, &p, &l2) || MateixPunt(esc, &p, &r2)) return 0;
        if (x) *x = p;
        return 1;
    }
    if (!(r1.x >= l2.x && l1.x <= r2.x && sup1 >= inf2 && inf1 <= sup2)) return 0;
    const double den = (r2.y - l2.y) * (r1.x - l1.x) - (r2.x - l2.x) * (r1.y - l1.y);
    if (std::fabs(den) < esc.Tolerancia2) return 0;
    const double u = ((r2.x - l2.x) * (l1.y - l2.y) - (r2.y - l2.y) * (l1.x - l2.x)) / den;
    const double X = l1.x + u * (r1.x - l1.x), Y = l1.y + u * (r1.y - l1.y);
    if (!(l1.x < X && X < r1.x && l2.x < X && X < r2.x)) return 0;
    if (x) *x = {X, Y};
    return 1;
}

namespace {

// The order of the angles of two directions, neither within the tolerance of vertical (1 the first's is
// greater, -1 smaller), where it is plain without computing them: directions on opposite sides of the
// vertical, or a cross product well above its rounding, so that the angles differ by far more than their
// own rounding and their equality margin. 0 when it is not plain; the angles then decide.
int OrdreAnglesClar(double dx1, double dy1, double dx2, double dy2)
{
    if (!std::isfinite(dx1 + dy1 + dx2 + dy2)) return 0;
    if ((dx1 > 0) != (dx2 > 0)) {
        // The angle on the left lies above pi/2 when it points up and below -pi/2 when it points down (at
        // exactly 0 the sign of the zero decides); the one on the right lies between, away from both ends.
        const double dy_esquerra = dx1 > 0 ? dy2 : dy1;
        if (dy_esquerra == 0 || !(std::fabs(dx1) > 1e-9 * std::fabs(dy1)) || !(std::fabs(dx2) > 1e-9 * std::fabs(dy2)))
            return 0;
        return (dx1 < 0) == (dy_esquerra > 0) ? 1 : -1;
    }
    // Within one half-plane whose angles do not wrap round: the sign of the cross product.
    if (dx1 < 0 && !((dy1 > 0 && dy2 > 0) || (dy1 < 0 && dy2 < 0))) return 0;
    const double creu = dx2 * dy1 - dy2 * dx1;
    const double normes = (dx1 * dx1 + dy1 * dy1) * (dx2 * dx2 + dy2 * dy2);
    if (!(creu * creu > 1e-18 * normes)) return 0;
    return creu > 0 ? 1 : -1;
}

} // namespace

int ComparaDireccionsEscombrat(ESTAT_ESCOMBRAT &esc, const PUNT_2D *p1, const PUNT_2D *p2, const PUNT_2D *p3,
                               const PUNT_2D *p4, int flag)
{
    const double t = esc.Tolerancia;
    const double dx1 = p2->x - p1->x, dx2 = p4->x - p3->x;
    if (std::fabs(dx1) >= t && std::fabs(dx2) >= t) {
        const int o = OrdreAnglesClar(dx1, p2->y - p1->y, dx2, p4->y - p3->y);
        if (o > 0) return flag ? 1 : -1;
        if (o < 0) return flag ? -1 : 1;
    }
    const double a1 = std::fabs(dx1) < t ? -3.141592653589793 : std::atan2(p2->y - p1->y, dx1);
    const double a2 = std::fabs(dx2) < t ? -3.141592653589793 : std::atan2(p4->y - p3->y, dx2);
    if (DoublesIguals(a1, a2)) {
        if (!MateixPunt(esc, p2, p4)) return p2->x >= p4->x ? 1 : -1;
        return p1->x >= p3->x ? 1 : -1;
    }
    if (a1 > a2) return flag ? 1 : -1;
    return flag ? -1 : 1;
}

uint32_t ArcMestreTrams(ESTAT_ESCOMBRAT &esc, const TRAM *a, const TRAM *b, uint32_t *arc)
{
    const uint32_t oa = OrdreArc(esc, a->Arc), ob = OrdreArc(esc, b->Arc);
    uint32_t m;
    if (oa != ob)
        m = oa < ob ? a->Arc : b->Arc;
    else if (a->VertexAqui != b->VertexAqui)
        m = a->VertexAqui < b->VertexAqui ? a->Arc : b->Arc;
    else
        m = a->Arc;
    if (arc) *arc = m;
    return m;
}

bool EsdevenimentMestre(ESTAT_ESCOMBRAT &esc, int32_t a, int32_t b, int32_t *mestre)
{
    const ESDEVENIMENT *ea = DonaEsdeveniment(esc, a), *eb = DonaEsdeveniment(esc, b);
    if (!ea || !eb || !ea->NTrams || !eb->NTrams) return false;
    const uint32_t oa = OrdreArc(esc, ea->ArcPrioritari), ob = OrdreArc(esc, eb->ArcPrioritari);
    int32_t m;
    if (oa != ob)
        m = oa < ob ? a : b;
    else
        m = OrdrePuntsEscombrat(esc, &ea->Punt, &eb->Punt) <= 0 ? a : b;
    if (mestre) *mestre = m;
    return true;
}

RELACIO_TRAMS RelacioTramsEscombrat(ESTAT_ESCOMBRAT &esc, const TRAM *A, const TRAM *B, PUNT_2D *punt1, PUNT_2D *punt2,
                                    int32_t *esdeveniment1, int32_t *esdeveniment2, int32_t *ordre, int flag,
                                    uint32_t *arc_mestre)
{
    PUNT_2D p1{VALOR_INDEFINIT, VALOR_INDEFINIT}, p2 = p1;
    int32_t e1 = -1, e2 = -1, h = ORDRE_TRAMS_INDECIS;
    RELACIO_TRAMS codi = RELACIO_CAP;
    const ESDEVENIMENT *ea1 = DonaEsdeveniment(esc, int32_t(A->EsdevenimentEsquerre));
    const ESDEVENIMENT *ea2 = DonaEsdeveniment(esc, int32_t(A->EsdevenimentDret));
    const ESDEVENIMENT *eb1 = DonaEsdeveniment(esc, int32_t(B->EsdevenimentEsquerre));
    const ESDEVENIMENT *eb2 = DonaEsdeveniment(esc, int32_t(B->EsdevenimentDret));
    if (!ea1 || !ea2 || !eb1 || !eb2) {
        if (arc_mestre) ArcMestreTrams(esc, A, B, arc_mestre);
        return RELACIO_CAP;
    }
    const PUNT_2D a1 = ea1->Punt, a2 = ea2->Punt, b1 = eb1->Punt, b2 = eb2->Punt;
    if (EnvolupantsSeparatsEscombrat(esc, a1, a2, b1, b2)) {
        if (arc_mestre) ArcMestreTrams(esc, A, B, arc_mestre);
        if (punt1) *punt1 = p1;
        if (punt2) *punt2 = p2;
        if (esdeveniment1) *esdeveniment1 = e1;
        if (esdeveniment2) *esdeveniment2 = e2;
        if (ordre) *ordre = h;
        return RELACIO_CAP;
    }
    const uint32_t m = ArcMestreTrams(esc, A, B, arc_mestre);
    // The end itself when its segment's arc is the priority arc, else its foot on the other segment.
    auto ExtremOPeu = [&](const PUNT_2D &extrem, const PUNT_2D &peu, const TRAM *propi) {
        return propi->Arc == m ? extrem : peu;
    };
    PUNT_2D fa1, fa2, fb1, fb2;
    if (A->EsdevenimentEsquerre != B->EsdevenimentEsquerre && !MateixPunt(esc, &a1, &b1)) {
        const bool a2b2 = MateixPunt(esc, &a2, &b2), a2b1 = MateixPunt(esc, &a2, &b1), a1b2 = MateixPunt(esc, &a1, &b2);
        if (!a2b2 && !a2b1 && !a1b2) {
            const bool sa1 = PuntSobreTramEscombrat(esc, &a1, &b1, &b2, &fa1);
            const bool sa2 = PuntSobreTramEscombrat(esc, &a2, &b1, &b2, &fa2);
            const bool sb1 = PuntSobreTramEscombrat(esc, &b1, &a1, &a2, &fb1);
            const bool sb2 = PuntSobreTramEscombrat(esc, &b2, &a1, &a2, &fb2);
            if (sb1 && sa2) {
                codi = RELACIO_SOLAPA_B1_A2, p1 = ExtremOPeu(b1, fb1, B), p2 = ExtremOPeu(a2, fa2, A);
                e1 = int32_t(B->EsdevenimentEsquerre), e2 = int32_t(A->EsdevenimentDret), h = 2;
            } else if (sa1 && sb2) {
                codi = RELACIO_SOLAPA_A1_B2, p1 = ExtremOPeu(a1, fa1, A), p2 = ExtremOPeu(b2, fb2, B);
                e1 = int32_t(A->EsdevenimentEsquerre), e2 = int32_t(B->EsdevenimentDret), h = 3;
            } else if (sa1 && sa2) {
                codi = RELACIO_A_DINS_B;
                const bool propi = A->Arc < B->Arc || (A->Arc == B->Arc && A->VertexAqui < B->VertexAqui);
                p1 = propi ? a1 : fa1, p2 = ExtremOPeu(a2, fa2, A);
                e1 = int32_t(A->EsdevenimentEsquerre), e2 = int32_t(A->EsdevenimentDret), h = 3;
            } else if (sa1) {
                codi = RELACIO_A1_SOBRE_B, p1 = ExtremOPeu(a1, fa1, A), e1 = int32_t(A->EsdevenimentEsquerre);
                h = DireccionsH(esc, &a1, &a2, &b1, &b2, 0);
            } else if (sa2) {
                codi = RELACIO_A2_SOBRE_B, p1 = ExtremOPeu(a2, fa2, A), e1 = int32_t(A->EsdevenimentDret);
                h = DireccionsH(esc, &a1, &a2, &b1, &a2, 1);
            } else if (sb1 && sb2) {
                codi = RELACIO_B_DINS_A, p1 = ExtremOPeu(b1, fb1, B), p2 = ExtremOPeu(b2, fb2, B);
                e1 = int32_t(B->EsdevenimentEsquerre), e2 = int32_t(B->EsdevenimentDret), h = 2;
            } else if (sb1) {
                codi = RELACIO_B1_SOBRE_A, p1 = ExtremOPeu(b1, fb1, B), e1 = int32_t(B->EsdevenimentEsquerre);
                h = DireccionsH(esc, &a1, &a2, &b1, &b2, 0);
            } else if (sb2) {
                // A's own direction: the contact may lie little more than the tolerance from A's left end,
                // where the short stretch to it, narrower than the tolerance, was taken as vertical.
                codi = RELACIO_B2_SOBRE_A, p1 = ExtremOPeu(b2, fb2, B), e1 = int32_t(B->EsdevenimentDret);
                h = DireccionsH(esc, &a1, &a2, &b1, &p1, 1);
            } else if (CreuamentTramsEscombrat(esc, &a1, &a2, &b1, &b2, &p1)) {
                codi = RELACIO_CREUAMENT;
                // An end by the other segment, its foot within the tolerance of that segment's end and the
                // crossing within twice the tolerance of it: two segments converging there cross just beyond
                // both ends, and pieces cut at that crossing converge again a tolerance further on, and so on
                // up a ladder. The contact is the end.
                PUNT_2D f;
                const auto prop = [&esc, &p1](const PUNT_2D &e) {
                    return PuntsDinsTolerancia(p1.x, p1.y, e.x, e.y, 2 * esc.Tolerancia);
                };
                if (prop(b2) && PeuVoraExtremEscombrat(esc, &b2, &a1, &a2, &f)) {
                    codi = RELACIO_B2_SOBRE_A, p1 = ExtremOPeu(b2, f, B), e1 = int32_t(B->EsdevenimentDret);
                    h = DireccionsH(esc, &a1, &a2, &b1, &p1, 1);
                } else if (prop(a2) && PeuVoraExtremEscombrat(esc, &a2, &b1, &b2, &f)) {
                    codi = RELACIO_A2_SOBRE_B, p1 = ExtremOPeu(a2, f, A), e1 = int32_t(A->EsdevenimentDret);
                    h = DireccionsH(esc, &a1, &a2, &b1, &a2, 1);
                }
                if (codi == RELACIO_CREUAMENT) {
                    PUNT_2D entrades;
                    if (CreuamentEntradesTrams(esc, A, B, &a1, &a2, &b1, &b2, &entrades)) p1 = entrades;
                }
            } else {
                codi = RELACIO_CAP;
                p1 = {VALOR_INDEFINIT, VALOR_INDEFINIT};
            }
        } else if (a1b2) {
            codi = RELACIO_A1_ES_B2;
            if (int32_t(A->EsdevenimentEsquerre) == esc.EsdevenimentActual)
                h = flag ? 3 : 2;
            else if (esc.Punt) {
                const int32_t o = OrdrePuntsEscombrat(esc, esc.Punt, &a1);
                h = o < 0 ? 3 : o > 0 ? 2 : ORDRE_TRAMS_INDECIS;
            }
        } else if (a2b1) {
            codi = RELACIO_A2_ES_B1;
            if (int32_t(A->EsdevenimentDret) == esc.EsdevenimentActual)
                h = flag ? 2 : 3;
            else if (esc.Punt) {
                const int32_t o = OrdrePuntsEscombrat(esc, esc.Punt, &a2);
                h = o < 0 ? 2 : o > 0 ? 3 : ORDRE_TRAMS_INDECIS;
            }
        } else {
            if (PuntSobreTramEscombrat(esc, &b1, &a1, &a2, &fb1)) {
                codi = RELACIO_DRET_B1_SOBRE_A, p1 = ExtremOPeu(b1, fb1, B), p2 = a2, e1 = int32_t(B->EsdevenimentEsquerre), h = 2;
            } else if (PuntSobreTramEscombrat(esc, &a1, &b1, &b2, &fa1)) {
                codi = RELACIO_DRET_A1_SOBRE_B, p1 = ExtremOPeu(a1, fa1, A), p2 = a2, e1 = int32_t(A->EsdevenimentEsquerre), h = 3;
            } else {
                codi = RELACIO_MATEIX_DRET, h = DireccionsH(esc, &a1, &a2, &b1, &b2, 1);
            }
        }
    } else if (A->EsdevenimentDret != B->EsdevenimentDret && !MateixPunt(esc, &a2, &b2)) {
        if (PuntSobreTramEscombrat(esc, &a2, &b1, &b2, &fa2)) {
            codi = RELACIO_ESQUERRE_A2_SOBRE_B, p1 = ExtremOPeu(a2, fa2, A), p2 = a1, e1 = int32_t(A->EsdevenimentDret), h = 3;
        } else if (PuntSobreTramEscombrat(esc, &b2, &a1, &a2, &fb2)) {
            codi = RELACIO_ESQUERRE_B2_SOBRE_A, p1 = ExtremOPeu(b2, fb2, B), p2 = a1, e1 = int32_t(B->EsdevenimentDret), h = 2;
        } else {
            codi = RELACIO_MATEIX_ESQUERRE, h = DireccionsH(esc, &a1, &a2, &b1, &b2, 0);
        }
    } else {
        codi = RELACIO_MATEIXOS_EXTREMS, p1 = a1, p2 = a2, h = 1;
    }
    if (punt1) *punt1 = p1;
    if (punt2) *punt2 = p2;
    if (esdeveniment1) *esdeveniment1 = e1;
    if (esdeveniment2) *esdeveniment2 = e2;
    if (ordre) *ordre = h;
    return codi;
}
