// The rings of the polygons being built as runs of pointers into the arc file's vertex block, with block
// envelopes of 20, 400 and 8,000 segments, and the location of a point among those polygons.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "general/missatge.h"
#include "general/numeric.h"
#include "geometry/env.h"
#include "geometry/geometri.h"
#include "general/unitats.h"
#include "topo/ciclarX.h"

namespace {

// Widens a by taking over b's pointers, so no coordinate is copied. On a tie a keeps the pointer
// it had.
void UneixCiclarXAnells(ENVOLUPANT_PUNTERS &a, const ENVOLUPANT_PUNTERS &b)
{
    if (*b.MinX < *a.MinX) a.MinX = b.MinX;
    if (*b.MaxX > *a.MaxX) a.MaxX = b.MaxX;
    if (*b.MinY < *a.MinY) a.MinY = b.MinY;
    if (*b.MaxY > *a.MaxY) a.MaxY = b.MaxY;
}

// Needs at least one block, because b[0] is read before the loop.
ENVOLUPANT_PUNTERS UnioBlocs(const ENVOLUPANT_PUNTERS *b, uint32_t n)
{
    ENVOLUPANT_PUNTERS e = b[0];
    for (uint32_t i = 1; i < n; i++) UneixCiclarXAnells(e, b[i]);
    return e;
}

// Grows one level array, moving the block pointers of the rings that use it.
ENVOLUPANT_PUNTERS *Reserva(RESERVA_ANELLS *r, uint32_t n, ENVOLUPANT_PUNTERS *&blocs, uint32_t &capacitat, uint32_t usats,
                            uint32_t increment, ENVOLUPANT_PUNTERS *ANELL_VERTEXS::*membre, uint32_t ANELL_VERTEXS::*n_membre)
{
    // The returned slots are not counted here. The caller fills them and then calls the matching
    // ComptaBlocs function; until then another reservation at that level would return the same
    // slots.
    if (uint64_t(usats) + n <= capacitat) return blocs + usats;
    uint64_t nova = uint64_t(usats) + n;
    // Grows by at least the increment, so that a run of small rings does not reallocate each time.
    // The sums are in 64 bits, and the clamp to UINT32_MAX only leads to failure when the blocks
    // needed are themselves above it.
    if (uint64_t(capacitat) + increment > nova) nova = uint64_t(capacitat) + increment;
    if (nova > UINT32_MAX) nova = UINT32_MAX;
    if (nova < uint64_t(usats) + n) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    // A new array is taken instead of a realloc because the old base address is still needed below
    // to work out each ring's offset.
    auto *nou = static_cast<ENVOLUPANT_PUNTERS *>(AssignaZerosCiclar(size_t(nova), sizeof(ENVOLUPANT_PUNTERS)));
    if (!nou) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    if (usats) memcpy(nou, blocs, size_t(usats) * sizeof(ENVOLUPANT_PUNTERS));
    // A ring with a single block at this level points to its own Extrems, not into this array, so
    // it must not be moved. The null test covers the ring under way, whose count is already set
    // but whose pointer is not.
    for (ANELL_VERTEXS *a = r->Anells; a < r->SeguentAnell; a++)
        if (a->*n_membre > 1 && a->*membre) a->*membre = nou + (a->*membre - blocs);
    free(blocs);
    blocs = nou;
    capacitat = uint32_t(nova);
    return blocs + usats;
}

double ToleranciaUnitats(const char *unitats)
{
    // A null unit string skips the comparison and takes the 1e-5 tolerance.
    if (unitats && FactorConversioUnitatsEsU(unitats, "\xB0")) return 8.997940382504015e-11;
    return 1e-5;
}

// Crossings of the half-line from p towards +X with the segment a-b; sets vora when p lies on it.
void CreuaSegment(const PUNT_2D &a, const PUNT_2D &b, const PUNT_2D &p, double tol, bool &senar, bool &vora)
{
    // On the segment within the tolerance.
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    // Projects p on the segment and clamps to its ends. A zero-length segment gives t = 0, so the
    // distance is measured to a and nothing is divided by zero.
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const double qx = a.x + t * dx - p.x, qy = a.y + t * dy - p.y;
    if (qx * qx + qy * qy <= tol * tol) {
        vora = true;
        return;
    }
    // An end exactly at p.y counts as not above, so a vertex shared by two segments is counted
    // once. With p.y = 5, a segment from y 0 to 5 is skipped and the next, from 5 to 10, is
    // counted. Horizontal segments stop here too, so dy is not zero below.
    if ((a.y > p.y) == (b.y > p.y)) return;
    const double x = DoublesIguals(a.x, b.x) ? (a.x + b.x) / 2 : a.x + (p.y - a.y) * dx / dy;
    if (x > p.x) senar = !senar;
}

// There is no test for blocks wholly to the right: the half-line may cross them, so their segments
// must still be counted. Blocks skipped here cannot change the parity or hold p on their edge.
bool Fora(const ENVOLUPANT_PUNTERS &e, const PUNT_2D &p, double tol)
{
    return *e.MinY > p.y + tol || *e.MaxY < p.y - tol || *e.MaxX < p.x - tol;
}

// 0 outside, 1 inside, 2 on the ring; the blocks skip what lies wholly above, below or to the left.
int PuntDinsAnell(const ANELL_VERTEXS &a, const PUNT_2D &p, double tol, bool &senar)
{
    const uint32_t segments = a.NVertexs ? a.NVertexs - 1 : 0;
    bool vora = false;
    uint32_t s = 0;
    while (s < segments) {
        const uint32_t b20 = s / 20;
        // Levels are tried from coarse to fine, and only where s starts a block. At s = 400 the
        // 8,000 level is passed over, then Blocs400[1] is tested and, if it may matter,
        // Blocs20[20]. A jump past the last segment just ends the loop.
        if (a.NBlocs8000 > 1 && s % 8000 == 0 && Fora(a.Blocs8000[s / 8000], p, tol)) {
            s += 8000;
            continue;
        }
        if (a.NBlocs400 > 1 && s % 400 == 0 && Fora(a.Blocs400[s / 400], p, tol)) {
            s += 400;
            continue;
        }
        if (a.NBlocs20 > 1 && s % 20 == 0 && Fora(a.Blocs20[b20], p, tol)) {
            s += 20;
            continue;
        }
        CreuaSegment(*a.Vertexs[s], *a.Vertexs[s + 1], p, tol, senar, vora);
        if (vora) return 2;
        s++;
    }
    return 0;
}

} // namespace

// The tolerance is narrowed to float here, so both point searches work with the same rounded
// value.
float ToleranciaCiclar(const char *unitats) { return float(ToleranciaUnitats(unitats)); }

// The envelope points at the coordinates themselves, so the points must outlive it. With no points
// it returns 1 and leaves e untouched.
int DonaExtremsPunts(const PUNT_2D *const *punts, uint32_t n, ENVOLUPANT_PUNTERS *e)
{
    if (!n) return 1;
    e->MinX = e->MaxX = &punts[0]->x;
    e->MinY = e->MaxY = &punts[0]->y;
    for (uint32_t i = 1; i < n; i++) {
        const PUNT_2D *p = punts[i];
        if (p->x < *e->MinX) e->MinX = &p->x;
        if (p->x > *e->MaxX) e->MaxX = &p->x;
        if (p->y < *e->MinY) e->MinY = &p->y;
        if (p->y > *e->MaxY) e->MaxY = &p->y;
    }
    return 0;
}

ENVOLUPANT_PUNTERS *ReservaBlocs20(RESERVA_ANELLS *r, uint32_t n)
{
    return Reserva(r, n, r->Blocs20, r->CapacitatBlocs20, r->NBlocs20, r->IncrementBlocs20, &ANELL_VERTEXS::Blocs20,
                   &ANELL_VERTEXS::NBlocs20);
}
ENVOLUPANT_PUNTERS *ReservaBlocs400(RESERVA_ANELLS *r, uint32_t n)
{
    return Reserva(r, n, r->Blocs400, r->CapacitatBlocs400, r->NBlocs400, r->IncrementBlocs400, &ANELL_VERTEXS::Blocs400,
                   &ANELL_VERTEXS::NBlocs400);
}
ENVOLUPANT_PUNTERS *ReservaBlocs8000(RESERVA_ANELLS *r, uint32_t n)
{
    return Reserva(r, n, r->Blocs8000, r->CapacitatBlocs8000, r->NBlocs8000, r->IncrementBlocs8000,
                   &ANELL_VERTEXS::Blocs8000, &ANELL_VERTEXS::NBlocs8000);
}
// Call it with the same n as the reservation, once the blocks are filled. A growth copies only the
// counted blocks.
void ComptaBlocs20(RESERVA_ANELLS *r, uint32_t n) { r->NBlocs20 += n; }
void ComptaBlocs400(RESERVA_ANELLS *r, uint32_t n) { r->NBlocs400 += n; }
void ComptaBlocs8000(RESERVA_ANELLS *r, uint32_t n) { r->NBlocs8000 += n; }

// Works on ap->DarrerAnell, so the ring must already be linked and counted in NAnells.
int CalculaBlocsAnell(ANELLS_POLIGON *ap, RESERVA_ANELLS *r)
{
    ANELL_VERTEXS *a = ap->DarrerAnell;
    const uint32_t n = a->NVertexs, segments = n ? n - 1 : 0;
    // Each level rounds up. A ring of 8,021 vertices has 8,020 segments, which make 401 blocks of
    // 20, 21 of 400 and 2 of 8,000.
    a->NBlocs20 = (segments + 19) / 20;
    a->NBlocs400 = (a->NBlocs20 + 19) / 20;
    a->NBlocs8000 = (a->NBlocs400 + 19) / 20;
    if (a->NBlocs20 < 2) {
        if (DonaExtremsPunts(a->Vertexs, n, &a->Extrems)) return 1;
        // Up to 21 vertices fit in one block, so all levels share the ring's own envelope and
        // nothing is reserved.
        a->Blocs20 = a->Blocs400 = a->Blocs8000 = &a->Extrems;
    } else {
        // The ring takes its record before its blocks: a growth moves its own pointers too.
        ENVOLUPANT_PUNTERS *b = ReservaBlocs20(r, a->NBlocs20);
        if (!b) return 1;
        a->Blocs20 = b;
        for (uint32_t k = 0; k < a->NBlocs20; k++) {
            // A full block takes 21 vertices for its 20 segments, sharing the last one with the
            // next block; with 20, the joining segment would be left out of both envelopes. With
            // 45 vertices the third block starts at 40 and takes the remaining 5.
            const uint32_t primer = 20 * k, nv = k + 1 < a->NBlocs20 ? 21 : n - primer;
            DonaExtremsPunts(a->Vertexs + primer, nv, &b[k]);
        }
        ComptaBlocs20(r, a->NBlocs20);
        if (a->NBlocs400 < 2) {
            a->Extrems = UnioBlocs(a->Blocs20, a->NBlocs20);
            a->Blocs400 = a->Blocs8000 = &a->Extrems;
        } else {
            ENVOLUPANT_PUNTERS *b4 = ReservaBlocs400(r, a->NBlocs400);
            if (!b4) return 1;
            a->Blocs400 = b4;
            for (uint32_t k = 0; k < a->NBlocs400; k++) {
                // The last group takes what is left: with 401 blocks of 20, group 20 starts at 400
                // and joins just one.
                const uint32_t primer = 20 * k, m = primer + 20 <= a->NBlocs20 ? 20 : a->NBlocs20 - primer;
                b4[k] = UnioBlocs(a->Blocs20 + primer, m);
            }
            ComptaBlocs400(r, a->NBlocs400);
            if (a->NBlocs8000 < 2) {
                a->Extrems = UnioBlocs(a->Blocs400, a->NBlocs400);
                a->Blocs8000 = &a->Extrems;
            } else {
                ENVOLUPANT_PUNTERS *b8 = ReservaBlocs8000(r, a->NBlocs8000);
                if (!b8) return 1;
                a->Blocs8000 = b8;
                for (uint32_t k = 0; k < a->NBlocs8000; k++) {
                    const uint32_t primer = 20 * k, m = primer + 20 <= a->NBlocs400 ? 20 : a->NBlocs400 - primer;
                    b8[k] = UnioBlocs(a->Blocs400 + primer, m);
                }
                ComptaBlocs8000(r, a->NBlocs8000);
                a->Extrems = UnioBlocs(a->Blocs8000, a->NBlocs8000);
            }
        }
    }
    // The first ring sets the polygon's envelope, whose pointers are not valid before that; later
    // rings widen it.
    if (ap->NAnells == 1) ap->Extrems = a->Extrems;
    else UneixCiclarXAnells(ap->Extrems, a->Extrems);
    return 0;
}

// Stores pointers to the vertices, reversed where the arc runs backwards, so the vertex block of l
// must stay in place while the rings are used.
int AfegeixAnellPoligon(ANELLS_POLIGON *ap, RESERVA_ANELLS *r, const LECTOR_VERTEXS *l, const ENTRADA_ARC_CICLAR *primera,
                        uint32_t n_entrades, const REGISTRE_ARC *arcs, const REGISTRE_POLIGON *pol)
{
    // Polygon 0 and empty rings are accepted without storing anything.
    if (pol->N_POLIG == 0 || n_entrades == 0) return 0;
    // The ring array does not grow: rings are linked by address and small ones point to their own
    // Extrems, so running out of records is an error.
    if (uint64_t(r->SeguentAnell - r->Anells) >= r->NAnellsReservats) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_CICLAR);
        return 1;
    }
    ANELL_VERTEXS *a = r->SeguentAnell;
    *a = ANELL_VERTEXS{};
    a->Vertexs = r->SeguentPunter;
    uint64_t n = 0;
    for (uint32_t k = 0; k < n_entrades; k++) {
        const ENTRADA_ARC_CICLAR &e = primera[k];
        const REGISTRE_ARC &ra = arcs[e.Arc];
        // The file offset is in bytes; taking away the block's base and dividing by the point size
        // gives the vertex index.
        const PUNT_2D *v = l->Vertexs + (ra.OffsetPrimerVertex - l->DesplacamentBase) / sizeof(PUNT_2D);
        const uint32_t nv = ra.N_VERTEXS;
        // Checked before writing. SeguentPunter and SeguentAnell have not advanced yet, so a
        // failure here leaves the ring untaken.
        if (uint64_t(r->SeguentPunter - r->PunterVertexs) + n + nv > r->NPuntersReservats) {
            MostraMissatgeErrorId(486, long(__LINE__), MODUL_CICLAR);
            return 1;
        }
        const PUNT_2D **d = a->Vertexs + n;
        if (e.Indicadors & LLISTA_ARC_INVERTIT)
            for (uint32_t i = 0; i < nv; i++) d[i] = v + (nv - 1 - i);
        else
            for (uint32_t i = 0; i < nv; i++) d[i] = v + i;
        // Steps back over the joint, so the next arc's first pointer replaces this arc's last.
        // Arcs of 5 and 4 vertices give 4 + 3, and the increment after the loop restores the final
        // point: 8 in all.
        n += nv - 1;
    }
    n++;
    a->NVertexs = uint32_t(n);
    r->SeguentPunter += n;
    if (ap->NAnells == 0) ap->PrimerAnell = a;
    else ap->DarrerAnell->Seguent = a;
    ap->DarrerAnell = a;
    r->SeguentAnell++;
    ap->NAnells++;
    return CalculaBlocsAnell(ap, r);
}

int PuntDinsAnellsPoligon(const ANELLS_POLIGON *ap, const PUNT_2D *p, float tolerancia)
{
    if (!ap->NAnells) return 0;
    const double tol = tolerancia;
    const ENVOLUPANT_PUNTERS &e = ap->Extrems;
    // Widened by the tolerance, so a point just outside the envelope can still be found on the
    // edge.
    if (p->x < *e.MinX - tol || p->x > *e.MaxX + tol || p->y < *e.MinY - tol || p->y > *e.MaxY + tol) return 0;
    bool senar = false;
    // The parity runs through all the rings: a point in a hole crosses an odd number of times for
    // each of the two rings, ends even and is outside.
    for (const ANELL_VERTEXS *a = ap->PrimerAnell; a; a = a->Seguent)
        if (PuntDinsAnell(*a, *p, tol, senar) == 2) return 2;
    return senar ? 1 : 0;
}

// Returns 1 with the polygon that holds the point, 2 with the first one found with the point on
// its edge, or 0 with polygon 0. The search starts at 1, so polygon 0 is not a candidate.
int CercaPoligonDelPunt(uint32_t *poligon, const ANELLS_POLIGON *anells, uint32_t n_poligons, const PUNT_2D *p,
                        const char *unitats)
{
    const float tol = ToleranciaCiclar(unitats);
    uint32_t vora = 0;
    for (uint32_t i = 1; i < n_poligons; i++) {
        const ANELLS_POLIGON &ap = anells[i];
        if (!ap.NAnells) continue;
        const ENVOLUPANT_PUNTERS &e = ap.Extrems;
        if (p->x < *e.MinX || p->x > *e.MaxX || p->y < *e.MinY || p->y > *e.MaxY) continue;
        const int r = PuntDinsAnellsPoligon(&ap, p, tol);
        if (r == 1) {
            *poligon = i;
            return 1;
        }
        // An edge hit does not end the search, because a later polygon may hold the point inside.
        if (r == 2 && !vora) vora = i;
    }
    *poligon = vora;
    return vora ? 2 : 0;
}

// Reads the coordinates of one polygon's rings into buffers that the caller owns, may pass in
// again for the next polygon, and must free even after an error.
int LlegeixAnellsPoligonCiclat(PUNT_2D **punts, uint32_t **n_vertexs, uint32_t *n_anells, uint32_t *capacitat_punts,
                               uint32_t *capacitat_anells, LECTOR_VERTEXS *lector, const ENTRADA_ARC_CICLAR *llista,
                               const REGISTRE_ARC *arcs, uint32_t n_entrades, uint32_t poligon)
{
    *n_anells = 0;
    if (!n_entrades) return 0;
    uint32_t cap_p = capacitat_punts ? *capacitat_punts : 0, cap_a = capacitat_anells ? *capacitat_anells : 0;
    if (!*punts) cap_p = 0;
    if (!*n_vertexs) cap_a = 0;
    // Grows to exactly what is asked. When realloc fails the old buffer and its capacity stay as
    // they were, so the caller can still free it.
    auto Creix = [](void **buffer, uint32_t *capacitat, uint64_t cal, size_t mida) {
        if (cal <= *capacitat) return true;
        if (cal > UINT32_MAX) return false;
        void *nou = realloc(*buffer, size_t(cal) * mida);
        if (!nou) return false;
        *buffer = nou;
        *capacitat = uint32_t(cal);
        return true;
    };
    uint32_t primera = 0;
    while (primera < n_entrades && llista[primera].Poligon != int32_t(poligon)) primera++;
    uint64_t n = 0;     // points read so far
    uint64_t inici = 0; // first point of the ring under way
    bool be = Creix(reinterpret_cast<void **>(punts), &cap_p, 500, sizeof(PUNT_2D)) &&
              Creix(reinterpret_cast<void **>(n_vertexs), &cap_a, 20, sizeof(uint32_t));
    // The polygon's entries must be consecutive in the list: reading stops at the first one of
    // another polygon.
    for (uint32_t k = primera; be && k < n_entrades && llista[k].Poligon == int32_t(poligon); k++) {
        const ENTRADA_ARC_CICLAR &e = llista[k];
        const REGISTRE_ARC &a = arcs[e.Arc];
        // A ring's arcs share their joints: each arc after the first overwrites the previous one's last point.
        const uint64_t desti = n > inici ? n - 1 : n;
        if (!Creix(reinterpret_cast<void **>(punts), &cap_p, desti + a.N_VERTEXS, sizeof(PUNT_2D))) {
            be = false;
            break;
        }
        if (lector->Posiciona(lector, a.OffsetPrimerVertex) || lector->Llegeix(*punts + desti, a.N_VERTEXS, lector)) {
            // The buffers may have moved and grown already, so the capacities go back to the
            // caller on a read failure too.
            if (capacitat_punts) *capacitat_punts = cap_p;
            if (capacitat_anells) *capacitat_anells = cap_a;
            return 1;
        }
        if (e.Indicadors & LLISTA_ARC_INVERTIT) std::reverse(*punts + desti, *punts + desti + a.N_VERTEXS);
        n = desti + a.N_VERTEXS;
        if (e.Indicadors & LLISTA_ARC_TANCA_ANELL) {
            if (*n_anells >= cap_a && !Creix(reinterpret_cast<void **>(n_vertexs), &cap_a, uint64_t(cap_a) + 20, sizeof(uint32_t))) {
                be = false;
                break;
            }
            (*n_vertexs)[(*n_anells)++] = uint32_t(n - inici);
            inici = n;
        }
    }
    if (capacitat_punts) *capacitat_punts = cap_p;
    if (capacitat_anells) *capacitat_anells = cap_a;
    if (!be) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    return 0;
}

// Does the same search as CercaPoligonDelPunt but reads the arcs of each candidate polygon from
// the lector. It returns -1 on failure, and then *poligon is not written.
int CercaPoligonDelPuntPerArcs(uint32_t *poligon, LECTOR_VERTEXS *lector, const ENTRADA_ARC_CICLAR *llista, uint32_t n_arcs,
                               const REGISTRE_POLIGON *poligons, const PUNT_2D *p, const REGISTRE_ARC *arcs, const char *unitats)
{
    const double tol = ToleranciaCiclar(unitats);
    PUNT_2D *punts = nullptr;
    uint32_t *n_vertexs = nullptr, n_anells = 0, cap_p = 0, cap_a = 0, vora = 0;
    int resultat = 0;
    const uint32_t n = 2 * n_arcs;
    // The list holds up to two entries per arc, and a negative polygon number ends it early. Each
    // turn handles one run of entries of the same polygon.
    for (uint32_t i = 0; i < n && llista[i].Poligon >= 0;) {
        const int32_t pol = llista[i].Poligon;
        uint32_t j = i + 1;
        while (j < n && llista[j].Poligon == pol) j++;
        const ENVOLUPANT &e = poligons[pol].envolupant;
        // The envelope in the polygon's record is tested first, so arcs are read only for polygons
        // that may hold the point.
        if (pol != 0 && p->x >= e.MinX && p->x <= e.MaxX && p->y >= e.MinY && p->y <= e.MaxY) {
            // Only this polygon's run is passed, and the buffers and capacities are kept from one
            // polygon to the next to save allocations.
            if (LlegeixAnellsPoligonCiclat(&punts, &n_vertexs, &n_anells, &cap_p, &cap_a, lector, llista + i, arcs, j - i,
                                           uint32_t(pol))) {
                resultat = -1;
                break;
            }
            ENVOLUPANTS_BLOCS blocs{};
            if (!CreaEnvolupantsPerBlocs(&blocs, punts, n_vertexs, n_anells)) {
                AlliberaEnvolupantsPerBlocs(&blocs);
                resultat = -1;
                break;
            }
            const int r = PuntDinsPoligon(punts, n_vertexs, n_anells, p, &blocs, tol);
            // Released before looking at the result, so that leaving the loop does not leak the
            // blocks.
            AlliberaEnvolupantsPerBlocs(&blocs);
            if (r == DINS_POLIGON) {
                *poligon = uint32_t(pol);
                resultat = 1;
                break;
            }
            if (r == SOBRE_VORA_POLIGON && !vora) vora = uint32_t(pol);
        }
        i = j;
    }
    free(punts);
    free(n_vertexs);
    // Reached with 1 or -1 only after a break; otherwise the first edge hit, if there was one,
    // decides the answer.
    if (resultat) return resultat;
    *poligon = vora;
    return vora ? 2 : 0;
}
