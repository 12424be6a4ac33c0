// Splitting a polygon along a cut of arcs just added to its arc-node set: the new rings of the two pieces
// traced by the polygon builder over the touched rings and the cut, the untouched rings shared out, then
// the polygon file and the polygon table rewritten. And the polygon file's composer shared with the merge.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "dbf/f_dbf_tipus.h"
#include "general/canvifit.h"
#include "general/copiafit.h"
#include "general/diarirev.h"
#include "general/cadenes.h"
#include "general/missatge.h"
#include "geometry/geometri.h"
#include "geometry/mesurpla.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_capa.h"
#include "topo/GiraArc_edicio.h"
#include "topo/GiraArc_es.h"
#include "topo/GiraPol.h"
#include "topo/GiraPol_fusio.h"
#include "topo/ciclarX.h"
#include "geometry/elements_vector_bytes.h"

// ---- Polygon file and table helpers ----

bool ComposaFitxerPolGiraPol(const std::vector<uint8_t> &vell, uint32_t n_arcs, const std::vector<COSTATS_ARC> &costats,
                             std::vector<REGISTRE_POLIGON> *registres, const std::vector<LLISTA_POL_NOVA> &llistes,
                             uint8_t flags, const char *nom, std::vector<uint8_t> *nou)
{
    // The file is a header, a pair of sides per arc, a record per polygon and then the arc lists,
    // which start on multiples of 8. The old polygon count comes from the old bytes because the
    // new records may be more or fewer; a buffer shorter than a header counts 0 and fails the size
    // check below.
    const uint32_t n_vell = vell.size() >= MIDA_CAPCALERA_VECTOR ? libtop::U32(&vell[40]) : 0;
    const uint64_t ini_regs = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * n_arcs;
    const uint64_t fi_regs = ini_regs + uint64_t(MIDA_REGISTRE_POLIGON) * n_vell;
    if (vell.size() < fi_regs || costats.size() != n_arcs || registres->size() != llistes.size()) {
        MostraMissatgeErrorId(20, nom);
        return false;
    }
    // Lists are found through the offsets in the old records, and one list ends where the next
    // polygon's begins, so the old lists must lie in polygon order.
    auto Offset = [&](uint32_t q) { return uint64_t(libtop::U32(&vell[ini_regs + uint64_t(MIDA_REGISTRE_POLIGON) * q + 44])); };
    const uint32_t m = uint32_t(registres->size());
    nou->assign(vell.begin(), vell.begin() + MIDA_CAPCALERA_VECTOR);
    (*nou)[7] = flags;
    libtop::PosaU32(&(*nou)[40], m);
    nou->resize(ini_regs + uint64_t(MIDA_REGISTRE_POLIGON) * m, 0);
    for (uint32_t a = 0; a < n_arcs; a++) CodificaCostatsArc(&(*nou)[MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * a], &costats[a]);
    for (uint32_t q = 0; q < m; q++) {
        const LLISTA_POL_NOVA &l = llistes[q];
        // Rounded up to a multiple of 8 before the list's start is noted: 61 becomes 64, and 64
        // stays. The start must fit in 32 bits, so a larger file is refused.
        nou->resize((nou->size() + 7) / 8 * 8, 0);
        if (nou->size() > UINT32_MAX) {
            MostraMissatgeErrorId(68, nom);
            return false;
        }
        (*registres)[q].OffsetLlistaArcs = uint32_t(nou->size());
        if (l.origen >= 0) {
            const uint32_t s = uint32_t(l.origen);
            // An origin beyond the old polygons gives offset 0, which lies below the end of the
            // records and is refused. The arc count in the record given for a copied list must
            // also fit in the bytes copied.
            const uint64_t des = s < n_vell ? Offset(s) : 0;
            uint64_t fins = s + 1 < n_vell ? Offset(s + 1) : vell.size();
            // The old list as it stands, up to where the next one begins (its padding included).
            if (s >= n_vell || des < fi_regs || fins < des || fins > vell.size() ||
                des + uint64_t(MIDA_ENTRADA_LLISTA_ARCS) * (*registres)[q].N_ARCS > fins) {
                MostraMissatgeErrorId(20, nom);
                return false;
            }
            nou->insert(nou->end(), vell.begin() + int64_t(des), vell.begin() + int64_t(fins));
        } else {
            const size_t o = nou->size();
            nou->resize(o + size_t(l.n) * MIDA_ENTRADA_LLISTA_ARCS, 0);
            for (uint32_t k = 0; k < l.n; k++) CodificaEntradaLlistaArcs(&(*nou)[o + size_t(k) * MIDA_ENTRADA_LLISTA_ARCS], &l.entrades[k]);
        }
    }
    nou->resize((nou->size() + 7) / 8 * 8, 0);
    // Coded last because the list offsets are known only once the lists are laid out; zeroed room
    // was left for the records above.
    for (uint32_t q = 0; q < m; q++) CodificaRegistrePoligon(&(*nou)[ini_regs + uint64_t(MIDA_REGISTRE_POLIGON) * q], &(*registres)[q]);
    return true;
}

bool AsseguraAmpladaRealGiraPol(BDXP *t, uint32_t camp, double valor, uint32_t n_registres, char **registres)
{
    if (!t || camp >= t->ncamps) return true;
    const CAMP_BDXP c = t->Camp[camp];
    // The printed value decides the width: 12345.678 with 2 decimals prints as 12345.68, 8 bytes,
    // so a field of 7 grows by 1. A null table or a field number past the last one leaves nothing
    // to widen and counts as success.
    const std::string s = FormataText("%.*f", int(c.decimals), valor);
    if (s.size() <= c.BytesPerCamp) return true;
    const uint32_t extra = uint32_t(s.size()) - c.BytesPerCamp, offset = c.BytesAcumulats, vells = t->BytesPerRegistre;
    if (CanviaAmpladaIDecimalsCamp(t, camp, uint32_t(s.size()), c.decimals, 1, MODE_AMPLADA_ALINEA_DRETA) != 0) return false;
    // The rewrite is ours: the table's own change check must not take it for another program's.
    if (!DonaEstatFitxer(t->NomFitxer, &t->EstatFitxer, 1)) return false;
    // The caller's buffers hold records of the old length and must follow the table. With the
    // field at byte 10 of a 20-byte record and 1 extra byte, bytes 10 to 19 move to 11 and byte 10
    // becomes a blank, so the number stays aligned to the right. The new pointer is stored at
    // once, so a later failure leaves no stale pointer in the array.
    for (uint32_t r = 0; registres && r < n_registres; r++) {
        char *x = static_cast<char *>(realloc(registres[r], t->BytesPerRegistre));
        if (!x) {
            MostraMissatgeErrorId(264);
            return false;
        }
        registres[r] = x;
        if (offset < vells) {
            memmove(x + offset + extra, x + offset, vells - offset);
            memset(x + offset, ' ', extra);
        }
    }
    return true;
}

bool CopiaImatgesRegistresGiraPol(char **imatges, uint32_t n, uint32_t mida, std::vector<char *> *copies)
{
    for (uint32_t i = 0; imatges && i < n; i++) {
        // A size of 0 still asks for one byte, as malloc(0) may return null and would look like a
        // failure. Copies made before a failure stay in the vector for its owner to free.
        char *x = static_cast<char *>(malloc(mida ? mida : 1));
        if (!x) {
            MostraMissatgeErrorId(264);
            return false;
        }
        memcpy(x, imatges[i], mida);
        copies->push_back(x);
    }
    return true;
}

// Keeps a copy of the structure's polygon records so that the destructor can put them back if the
// edit does not finish. A null structure has nothing to keep and succeeds; one that does not
// belong to these files is refused.
bool PoligonsGuardatsGiraPol::Guarda(ESTRUCTURA_TOPOLOGICA *e, const char *pol, const char *arc)
{
    if (!e) return true;
    if (!EstructuraEsDeFitxersGiraArc(e, pol, arc)) return false;
    try {
        poligons_.assign(e->Poligons, e->Poligons + (e->Poligons ? e->NPoligons : 0));
    } catch (...) {
        MostraMissatgeErrorId(264);
        return false;
    }
    n_ = e->NPoligons;
    tenia_ = e->Poligons != nullptr;
    // Set last: until then the destructor does nothing, so a failed copy cannot replace the
    // structure's records with a partial set.
    e_ = e;
    return true;
}

PoligonsGuardatsGiraPol::~PoligonsGuardatsGiraPol()
{
    if (!e_) return;
    e_->NPoligons = n_;
    // The structure had no array when it was kept, so one loaded since then is freed and the
    // pointer is null again.
    if (!tenia_) {
        free(e_->Poligons);
        e_->Poligons = nullptr;
        return;
    }
    // The array never shrinks below the kept records: the copy back cannot fail.
    if (!SubstitueixArrayGiraArc(&e_->Poligons, poligons_)) e_->NPoligons = 0;
}

bool LlegeixRegistresGiraPol(BDXP *t, uint32_t primer, uint32_t n, std::vector<std::string> *r)
{
    if (uint64_t(primer) + n > t->nRegistres) {
        MostraMissatgeErrorId(20, t->NomFitxer);
        return false;
    }
    std::vector<char> b;
    try {
        b.resize(size_t(n) * t->BytesPerRegistre);
        r->assign(n, std::string());
    } catch (...) {
        MostraMissatgeErrorId(256, (unsigned long long)n * t->BytesPerRegistre);
        return false;
    }
    if (!LlegeixAGiraArc(t->pfBD, t->OffsetPrimerRegistre + uint64_t(primer) * t->BytesPerRegistre, b.data(), b.size(), t->NomFitxer))
        return false;
    for (uint32_t i = 0; i < n; i++) (*r)[i].assign(&b[size_t(i) * t->BytesPerRegistre], t->BytesPerRegistre);
    return true;
}

bool EscriuRegistresGiraPol(BDXP *t, uint32_t primer, const std::vector<std::string> &registres, const std::vector<std::string> &nous,
                            uint32_t treure)
{
    const uint64_t mida = t->BytesPerRegistre;
    auto Posicio = [t, mida](uint64_t r) { return t->OffsetPrimerRegistre + r * mida; };
    if (uint64_t(primer) + registres.size() > t->nRegistres || treure > t->nRegistres || (treure && !nous.empty())) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return false;
    }
    // Records left after the drop: 100 less 3 leaves 97. When records are appended treure is 0, so
    // queden is the present count and the tail noted below starts where the new ones go.
    const uint32_t queden = t->nRegistres - treure;
    // Every range's original bytes noted with one sync of the journal, before the first write.
    if (DiariReversio *d = DiariReversioActiu()) {
        // The overwritten records are noted first; the 4-byte record count at byte 4 and the tail
        // to the end of the file follow when the number of records changes. If the journal cannot
        // take them, nothing is written.
        bool be = d->AbansDEscriure(t->NomFitxer, Posicio(primer), registres.size() * mida, false);
        if (treure || !nous.empty())
            be = be && d->AbansDEscriure(t->NomFitxer, 4, 4, false) && d->AbansDEscriure(t->NomFitxer, Posicio(queden), UINT64_MAX, false);
        if (!be || !d->Sincronitza()) {
            MostraErrorEscripturaGiraArc(t->NomFitxer);
            return false;
        }
    }
    std::string b;
    // Takes the full record length from each string whatever its size, so a shorter string must
    // not be passed.
    for (const std::string &r : registres) b.append(r.data(), size_t(mida));
    if (!EscriuAGiraArc(t->pfBD, Posicio(primer), b.data(), b.size(), t->NomFitxer)) return false;
    if (!nous.empty()) return AfegeixRegistresTaulaGiraArc(t, nous);
    if (treure) {
        // The dbf header keeps its count low byte first: 300 becomes 44, 1, 0, 0. The count and
        // the 0x1A end mark are written and flushed before the file is cut just after the mark, so
        // a failed cut still leaves a table that ends at queden.
        uint8_t n[4] = {uint8_t(queden), uint8_t(queden >> 8), uint8_t(queden >> 16), uint8_t(queden >> 24)};
        const uint8_t fi = 0x1A;
        if (!EscriuAGiraArc(t->pfBD, 4, n, 4, t->NomFitxer) || !EscriuAGiraArc(t->pfBD, Posicio(queden), &fi, 1, t->NomFitxer) ||
            !BuidaGiraArc(t->pfBD, t->NomFitxer))
            return false;
        if ((GanxoEscripturaGiraArc && !GanxoEscripturaGiraArc()) || CanviaMidaFitxer(t->pfBD, int32_t(Posicio(queden) + 1)) != 0) {
            MostraMissatgeErrorId(68, t->NomFitxer);
            return false;
        }
        t->nRegistres = queden;
    }
    return BuidaGiraArc(t->pfBD, t->NomFitxer);
}

// ---- Ring orientation ----

int OrientaAnell(ENTRADA_LLISTA_ARCS *entrades, uint32_t n, int exterior, FILE *farc, const REGISTRE_ARC *arcs)
{
    // The result is 0 when the ring already runs the right way, 1 when it was reversed and 2 when
    // it could not be read, with the entries then unchanged.
    if (!entrades || n == 0) return 0;
    // The ring's vertices in walking order; its signed area tells how it runs (positive: clockwise).
    PUNT_2D *v = nullptr;
    uint32_t *nv = nullptr, na = 0, cv = 0, ca = 0;
    std::vector<ENTRADA_LLISTA_ARCS> anell(entrades, entrades + n);
    // Read from a copy whose one closing flag is on the last entry, so the n entries are taken as
    // a single ring whatever flags they carry, and the caller's stay untouched when no turn is
    // needed.
    for (uint32_t k = 0; k < n; k++) anell[k].flags = uint8_t((anell[k].flags & ~LLISTA_ARC_TANCA_ANELL) | (k + 1 == n ? LLISTA_ARC_TANCA_ANELL : 0));
    // The layer's arc count is not known here, so one more than the highest arc of the ring serves
    // as the limit: 10 for arcs 4, 9 and 7. The caller must have checked the numbers against the
    // arc array.
    uint32_t max_arc = 0;
    for (uint32_t k = 0; k < n; k++) max_arc = std::max<uint32_t>(max_arc, anell[k].arc + 1);
    if (LlegeixAnellsLlistaArcs(&v, &nv, &na, &cv, &ca, anell.data(), n, farc, arcs, max_arc)) {
        free(v);
        free(nv);
        return 2;
    }
    const double area = na ? AreaPoligonPla(v, nv, 1) : 0;
    free(v);
    free(nv);
    // A zero area counts as anticlockwise: a hole is left as it is and an outer ring is reversed.
    const bool horari = area > 0;
    if (exterior ? horari : !horari) return 0;
    // Walking the other way takes both the reverse order and the opposite direction of each arc:
    // a, b backwards, c becomes c backwards, b, a backwards. The closing flag goes to the new last
    // entry.
    for (uint32_t i = 0; i < n / 2; i++) std::swap(entrades[i], entrades[n - 1 - i]);
    for (uint32_t i = 0; i < n; i++)
        entrades[i].flags = uint8_t(((entrades[i].flags ^ LLISTA_ARC_INVERTIT) & ~LLISTA_ARC_TANCA_ANELL) |
                                    (i + 1 == n ? LLISTA_ARC_TANCA_ANELL : 0));
    return 1;
}

// ---- Pieces traced by the polygon builder ----

namespace {

// Which built polygon a start entry names: the face on its side, or polygon 0's ring through it.
enum class TriaPeca { Costat, Poligon0 };

// The pool's arcs built into polygons: 0, or 1 after a message.
int ConstrueixReservaTria(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, CONTEXT_CICLAR *ctx, const ENTRADA_LLISTA_ARCS *reserva,
                          uint32_t n_reserva)
{
    std::vector<uint32_t> arcs(n_reserva);
    for (uint32_t k = 0; k < n_reserva; k++) arcs[k] = reserva[k].arc;
    return ConstrueixPoligonsArcsSeleccionats(c, e, ctx, uint32_t(arcs.size()), arcs.data(), 0, 1);
}

// The built polygon that the start entry (the destination slot after its last entry) names, appended to the
// destination list, its arcs taken out of the pool: 0, or 1 after the internal error.
// With arcs_context, the context was built over those arcs alone (ConstrueixPoligonsSubxarxa): its arc k is
// the layer's arc (*arcs_context)[k].
int TriaPecaDeContext(CONTEXT_CICLAR *ctx, ENTRADA_LLISTA_ARCS *desti, uint32_t *n_desti, ENTRADA_LLISTA_ARCS *reserva,
                      uint32_t *n_reserva, TriaPeca tria, const std::vector<uint32_t> *arcs_context = nullptr)
{
    // Copied before anything is appended, because the first entry written goes into this same slot
    // and because its arc number may be changed to the context's numbering.
    ENTRADA_LLISTA_ARCS inici = desti[*n_desti];
    auto Capa = [arcs_context](uint32_t a) { return arcs_context ? (*arcs_context)[a] : a; };
    if (arcs_context) {
        // arcs_context must be ascending. With 4, 9 and 17 in it, layer arc 9 is arc 1 of the
        // context, and Capa turns 1 back into 9. An arc that is not there becomes UINT32_MAX,
        // which the range check below refuses.
        const uint32_t a = inici.arc;
        const auto it = std::lower_bound(arcs_context->begin(), arcs_context->end(), a);
        inici.arc = it != arcs_context->end() && *it == a ? uint32_t(it - arcs_context->begin()) : UINT32_MAX;
    }
    // Running sums of the arc counts locate each polygon's entries in the single list: counts of
    // 3, 4 and 2 give the starts 0, 3 and 7, and the end 9.
    std::vector<uint32_t> primera(size_t(ctx->NPoligons) + 1, 0);
    for (uint32_t q = 0; q < ctx->NPoligons; q++) primera[q + 1] = primera[q] + ctx->Poligons[q].N_ARCS;
    if (ctx->NPoligons == 0 || primera[ctx->NPoligons] > ctx->NEntradesLlista || inici.arc >= ctx->NArcs) {
        MostraMissatgeErrorId(486, 4118L, MODUL_GIRAPOL);
        return 1;
    }
    uint32_t des = 0, fins = 0;
    bool trobat = false;
    // An arc has two sides in a row. Walked as drawn it has the wanted polygon on the second,
    // walked backwards on the first: arc 5 looks at position 11, or at 10 when inverted.
    int32_t q = ctx->CostatsArcs[2 * inici.arc + ((inici.flags & LLISTA_ARC_INVERTIT) ? 0 : 1)].Poligon;
    if (tria == TriaPeca::Costat && q > 0 && uint32_t(q) < ctx->NPoligons) {
        des = primera[uint32_t(q)];
        fins = primera[uint32_t(q) + 1];
        for (uint32_t k = des; k < fins && !trobat; k++) trobat = ctx->LlistaArcsPoligons[k].Arc == inici.arc;
    } else if (tria == TriaPeca::Poligon0) {
        // The outline of the arcs' component through the start arc: a hole of polygon 0.
        for (uint32_t k = primera[0], r0 = primera[0]; k < primera[1] && fins <= des; k++) {
            if (ctx->LlistaArcsPoligons[k].Arc == inici.arc) trobat = true;
            // The ring ends at its closing entry, after the start arc was met.
            if (ctx->LlistaArcsPoligons[k].Indicadors & LLISTA_ARC_TANCA_ANELL) {
                // Rings closed before the start arc is met are passed over by moving r0 on. Once
                // the ring is found, fins exceeds des and the loop ends.
                if (trobat) {
                    des = r0;
                    fins = k + 1;
                }
                r0 = k + 1;
            }
        }
    }
    if (!trobat || fins <= des) {
        MostraMissatgeErrorId(486, 4118L, MODUL_GIRAPOL);
        return 1;
    }
    for (uint32_t k = des; k < fins && *n_reserva; k++) {
        const ENTRADA_ARC_CICLAR &x = ctx->LlistaArcsPoligons[k];
        // Just the three flags used in the arc lists are carried over. The outline of a component
        // is a hole for the polygon around it, so for polygon 0's ring the outer flag goes too.
        uint8_t f = uint8_t(x.Indicadors & (LLISTA_ARC_EXTERIOR | LLISTA_ARC_TANCA_ANELL | LLISTA_ARC_INVERTIT));
        if (tria == TriaPeca::Poligon0) f &= uint8_t(~LLISTA_ARC_EXTERIOR);
        const uint32_t arc = Capa(uint32_t(x.Arc));
        desti[(*n_desti)++] = ENTRADA_LLISTA_ARCS{f, arc};
        // The pool entry of this arc walked the same way goes (a cut arc is in it once each way).
        ENTRADA_LLISTA_ARCS *ini = reserva, *fi = reserva + *n_reserva;
        // The pool is sorted by arc, and shifting the rest down after a removal keeps it so. An
        // entry walked the same way is preferred, so that the opposite entry of a cut arc stays
        // for the piece on its other side; failing that, the first entry of the arc goes.
        ENTRADA_LLISTA_ARCS *p = std::lower_bound(ini, fi, arc, [](const ENTRADA_LLISTA_ARCS &a, uint32_t b) { return a.arc < b; });
        ENTRADA_LLISTA_ARCS *tret = nullptr;
        for (ENTRADA_LLISTA_ARCS *r = p; r < fi && r->arc == arc; r++)
            if (!tret || ((r->flags ^ f) & LLISTA_ARC_INVERTIT) == 0) {
                tret = r;
                if (((r->flags ^ f) & LLISTA_ARC_INVERTIT) == 0) break;
            }
        if (tret) {
            memmove(tret, tret + 1, size_t(fi - tret - 1) * sizeof(ENTRADA_LLISTA_ARCS));
            (*n_reserva)--;
        }
    }
    return 0;
}

int AfegeixPoligonConstruitTria(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, CONTEXT_CICLAR *ctx, ENTRADA_LLISTA_ARCS *desti,
                                uint32_t *n_desti, ENTRADA_LLISTA_ARCS *reserva, uint32_t *n_reserva, TriaPeca tria)
{
    // Frees the built polygons on both returns, after a failed build as well.
    struct Allibera {
        CONTEXT_CICLAR *ctx;
        ~Allibera() { AlliberaPoligonsArcsSeleccionats(ctx); }
    } allibera{ctx};
    if (ConstrueixReservaTria(c, e, ctx, reserva, *n_reserva)) return 1;
    return TriaPecaDeContext(ctx, desti, n_desti, reserva, n_reserva, tria);
}

int AfegeixPoligonDeReservaTria(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, ENTRADA_LLISTA_ARCS *desti, uint32_t *n_desti,
                                ENTRADA_LLISTA_ARCS *reserva, uint32_t *n_reserva, uint32_t index, TriaPeca tria)
{
    if (index >= *n_reserva) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    // The start entry goes one slot past the last used one, where TriaPecaDeContext reads it, so
    // the list must have room for it.
    desti[*n_desti] = reserva[index];
    CONTEXT_CICLAR ctx{};
    return AfegeixPoligonConstruitTria(c, e, &ctx, desti, n_desti, reserva, n_reserva, tria);
}

} // namespace

int AfegeixPoligonConstruitAmbArc(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, CONTEXT_CICLAR *ctx, ENTRADA_LLISTA_ARCS *desti,
                                  uint32_t *n_desti, ENTRADA_LLISTA_ARCS *reserva, uint32_t *n_reserva)
{
    return AfegeixPoligonConstruitTria(c, e, ctx, desti, n_desti, reserva, n_reserva, TriaPeca::Costat);
}

int AfegeixPoligonDeReservaArcs(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, ENTRADA_LLISTA_ARCS *desti, uint32_t *n_desti,
                                ENTRADA_LLISTA_ARCS *reserva, uint32_t *n_reserva, uint32_t index)
{
    return AfegeixPoligonDeReservaTria(c, e, desti, n_desti, reserva, n_reserva, index, TriaPeca::Costat);
}

// ---- The split ----

namespace {

// What the analysis of the cut hands back: heap arrays released together when the object goes,
// whichever return is taken. The pointers are owned, so a copy of the object would free them
// twice.
struct ResultatsTall {
    uint8_t *sentits = nullptr;
    PUNT_2D *v = nullptr;
    uint32_t *nv = nullptr;
    ENTRADA_LLISTA_ARCS *llista = nullptr, *tocats = nullptr, *no_tocats = nullptr;
    uint32_t total = 0, n_anells = 0, cap_v = 0, cap_a = 0, toca_ext = 0, toca_int = 0, n_tocats = 0, n_no_tocats = 0;
    uint8_t tancat = 0;
    ~ResultatsTall()
    {
        for (void *p : {(void *)sentits, (void *)v, (void *)nv, (void *)llista, (void *)tocats, (void *)no_tocats}) free(p);
    }
};

// The rings of an arc list as runs [first, last] of entries.
std::vector<std::pair<uint32_t, uint32_t>> AnellsLlistaParteix(const ENTRADA_LLISTA_ARCS *l, uint32_t n)
{
    // Closing flags at entries 2 and 6 give the runs (0, 2) and (3, 6). Entries after the last
    // closing flag belong to no run.
    std::vector<std::pair<uint32_t, uint32_t>> r;
    for (uint32_t k = 0, i = 0; k < n; k++)
        if (l[k].flags & LLISTA_ARC_TANCA_ANELL) {
            r.emplace_back(i, k);
            i = k + 1;
        }
    return r;
}

struct ValorsPecaParteix {
    REGISTRE_POLIGON reg{};
    uint64_t n_vertexs = 0;
    double per_e = 0, area_e = 0;
};

// The table stage: P's records given the first piece's values, and their copies for the new polygon
// appended. 0, 1 or 2 (a count field that could not be widened), after a message.
int ParteixTaulaPoligon(const char *pol, BDXP *taula, uint32_t n_registres, char **registres, uint32_t camp_repartit,
                        bool amb_transformacio, uint32_t p, bool dos, uint32_t nou, const ValorsPecaParteix &a,
                        const ValorsPecaParteix &b, double area_vella, bool capa_un_poligon)
{
    TaulaEdicioGiraArc o;
    if (!o.Obre(pol, taula)) return 1;
    BDXP *t = o.t;
    if (t->IdGrafic >= t->ncamps) {
        MostraMissatgeErrorId(359);
        return 1;
    }
    uint32_t iv, iper, ipere, iarea, iareae, inarcs, inpol;
    if (DonaIndexsCampsPoligons(&o.bd, &iv, &iper, &ipere, &iarea, &iareae, &inarcs, &inpol)) return 1;
    // Widening a field rewrites the table, so its file is closed first and ObreFitxer opens it
    // again afterwards, before the records are looked up.
    TancaFitxerBDXP(t, -1);
    // The largest number to be written decides the width. The new polygon takes the number after
    // the last one: with polygons 0 to 99 it is 100, which needs a third digit.
    if (!AsseguraAmpladaCamp(t, t->IdGrafic, dos ? nou : p, n_registres, registres, nullptr, 0)) return 1;
    // One widening serves both pieces, so the larger of their counts is used. A failure on these
    // counts returns 2, other failures of this stage 1.
    const uint64_t nv = dos ? std::max(a.n_vertexs, b.n_vertexs) : a.n_vertexs;
    const uint32_t narcs = dos ? std::max(a.reg.N_ARCS, b.reg.N_ARCS) : a.reg.N_ARCS;
    const uint32_t npol = dos ? std::max(a.reg.N_POLIG, b.reg.N_POLIG) : a.reg.N_POLIG;
    if (nv > UINT32_MAX || !AsseguraAmpladaCamp(t, iv, uint32_t(nv), n_registres, registres, nullptr, 0) ||
        !AsseguraAmpladaCamp(t, inarcs, narcs, n_registres, registres, nullptr, 0) ||
        !AsseguraAmpladaCamp(t, inpol, npol, n_registres, registres, nullptr, 0))
        return 2;
    // Reals widened rather than cut: the perimeter of a piece may be longer than the polygon's.
    for (const ValorsPecaParteix *x : {&a, &b}) {
        if (x == &b && !dos) break;
        if (!AsseguraAmpladaRealGiraPol(t, iper, x->reg.PERIMETRE, n_registres, registres) ||
            !AsseguraAmpladaRealGiraPol(t, iarea, x->reg.AREA, n_registres, registres) ||
            (amb_transformacio && !AsseguraAmpladaRealGiraPol(t, ipere, x->per_e, n_registres, registres)) ||
            (amb_transformacio && !AsseguraAmpladaRealGiraPol(t, iareae, x->area_e, n_registres, registres)))
            return 1;
    }
    if (!o.ObreFitxer()) return 1;
    int32_t n = 0;
    // The position passed is p held within the table: for p = 7 and 5 records it is 4, and 0 for
    // an empty table. A negative result means that the polygon has no records, and then none are
    // changed or added.
    const int32_t primer = CercaRegistresElementGiraArc(t, p, int32_t(std::min<uint64_t>(p, t->nRegistres ? t->nRegistres - 1 : 0)), &n);
    // Only P's records are read and written back; their copies go at the end, where the new polygon's
    // number keeps the table in order.
    std::vector<std::string> regs;
    if (primer >= 0 && !LlegeixRegistresGiraPol(t, uint32_t(primer), uint32_t(n), &regs)) return 1;
    // Reads a number out of a record. A field without one, such as a run of blanks, is told apart
    // from a field holding 0, so it is neither shared out nor taken as the old area.
    auto Valor = [&](const std::string &r, uint32_t camp, double *v) {
        if (camp >= t->ncamps) return false;
        const CAMP_BDXP &c = t->Camp[camp];
        std::string s = r.substr(c.BytesAcumulats, c.BytesPerCamp);
        char *fi = nullptr;
        *v = strtod(s.c_str(), &fi);
        return fi != s.c_str();
    };
    // Shares of the divided field by plane area: 100 split into 30 and 70 turns a value of 50 into
    // 15 and 35. When the layer's single polygon is split both shares start as 1; otherwise an old
    // area of 0 makes them 0.
    double vella = area_vella, rao_a = capa_un_poligon ? 1 : (area_vella != 0 ? a.reg.AREA / area_vella : 0);
    double rao_b = capa_un_poligon ? 1 : (area_vella != 0 ? b.reg.AREA / area_vella : 0);
    std::vector<std::string> copies;
    for (int32_t k = 0; primer >= 0 && k < n; k++) {
        std::string &r = regs[size_t(k)];
        o.PosaEnter(r, iv, a.n_vertexs);
        o.PosaReal(r, iper, a.reg.PERIMETRE);
        o.PosaReal(r, ipere, amb_transformacio ? a.per_e : 0);
        o.PosaReal(r, iarea, a.reg.AREA);
        if (iareae < t->ncamps) {
            double x;
            // An old ellipsoidal area found in the table replaces the plane one as the base of the
            // shares. It is read from the first record before that field is overwritten, and the
            // shares then serve the polygon's other records too. A value within 1e-9 of zero is
            // not divided by.
            if (k == 0 && Valor(r, iareae, &x)) {
                vella = x;
                rao_a = std::fabs(vella) > 1e-9 ? (amb_transformacio ? a.area_e : 0) / vella : 0;
                rao_b = std::fabs(vella) > 1e-9 ? (amb_transformacio ? b.area_e : 0) / vella : 0;
            }
            o.PosaReal(r, iareae, amb_transformacio ? a.area_e : 0);
        }
        o.PosaEnter(r, inarcs, a.reg.N_ARCS);
        o.PosaEnter(r, inpol, a.reg.N_POLIG);
        // Taken before the field is rewritten, since the second piece's share is worked out from
        // the old value too.
        double compartit = 0;
        const bool te_compartit = camp_repartit < t->ncamps && Valor(r, camp_repartit, &compartit);
        const bool zero = std::fabs(vella) <= 1e-9;
        if (te_compartit) o.PosaReal(r, camp_repartit, zero ? 0 : compartit * rao_a);
        if (!dos) continue;
        // Copied after the first piece's values are in place; the fields not set below pass to the
        // new polygon as they are.
        std::string x = r;
        o.PosaEnter(x, t->IdGrafic, nou);
        o.PosaEnter(x, iv, b.n_vertexs);
        o.PosaReal(x, iper, b.reg.PERIMETRE);
        o.PosaReal(x, ipere, amb_transformacio ? b.per_e : 0);
        o.PosaReal(x, iarea, b.reg.AREA);
        o.PosaReal(x, iareae, amb_transformacio ? b.area_e : 0);
        o.PosaEnter(x, inarcs, b.reg.N_ARCS);
        o.PosaEnter(x, inpol, b.reg.N_POLIG);
        if (te_compartit) o.PosaReal(x, camp_repartit, zero ? 0 : compartit * rao_b);
        copies.push_back(std::move(x));
    }
    return EscriuRegistresGiraPol(t, primer < 0 ? 0 : uint32_t(primer), regs, copies) ? 0 : 1;
}

// The two pieces' arc lists: A (the split polygon's new list) and, when two polygons are made, B.
struct PecesParteix {
    bool dos = false;
    std::vector<ENTRADA_LLISTA_ARCS> la, lb;
    uint32_t na = 0, nb = 0;
};

// The pool the pieces are traced from: the touched rings' entries and every cut arc once each way, by arc.
// Room is left for the pieces' lists to take from it.
std::vector<ENTRADA_LLISTA_ARCS> ReservaTallParteix(const ResultatsTall &rt, const uint32_t *arcs_tall, uint32_t capacitat,
                                                   uint32_t *n_reserva)
{
    std::vector<ENTRADA_LLISTA_ARCS> reserva(rt.tocats, rt.tocats + rt.n_tocats);
    // A cut arc borders both pieces, so it goes in both ways: 3 touched entries and 2 cut arcs
    // make 7. When no ring is touched the pool stays empty, as the cut is then a ring by itself.
    for (uint32_t i = 0; rt.n_tocats && i < rt.total; i++) {
        const uint8_t s = rt.sentits[i];
        reserva.push_back(ENTRADA_LLISTA_ARCS{uint8_t(s ? LLISTA_ARC_INVERTIT : 0), arcs_tall[i]});
        reserva.push_back(ENTRADA_LLISTA_ARCS{uint8_t(s ? 0 : LLISTA_ARC_INVERTIT), arcs_tall[i]});
    }
    // TriaPecaDeContext finds the entries to remove by binary search on the arc number, so the
    // pool must be in that order.
    std::stable_sort(reserva.begin(), reserva.end(), [](const ENTRADA_LLISTA_ARCS &x, const ENTRADA_LLISTA_ARCS &y) { return x.arc < y.arc; });
    *n_reserva = uint32_t(reserva.size());
    reserva.resize(std::max<size_t>(capacitat, reserva.size()));
    return reserva;
}

// The rings of both pieces that the cut makes: traced by the polygon builder over the pool (one build
// serves both: the second piece's face is already among its faces), or the cut's first chain itself when it
// touches no ring. The polygon's untouched outer rings stay with A. False after a message.
bool TracaPecesParteix(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, const ResultatsTall &rt, const uint32_t *arcs_tall,
                       uint32_t n0, std::vector<ENTRADA_LLISTA_ARCS> &reserva, uint32_t n_reserva, PecesParteix *pc)
{
    CONTEXT_CICLAR ctx{};
    struct AlliberaContext {
        CONTEXT_CICLAR *ctx;
        ~AlliberaContext() { AlliberaPoligonsArcsSeleccionats(ctx); }
    } allibera_context{&ctx};
    bool construit = false;
    std::vector<uint32_t> arcs_context;
    // Traces the piece that has pool entry index on its edge. The build is made at the first call,
    // while the pool still holds the arcs of both pieces; a later call picks another face from it,
    // although the entries already taken have left the pool.
    auto Peca = [&](std::vector<ENTRADA_LLISTA_ARCS> &l, uint32_t *n, uint32_t index, TriaPeca tria) {
        if (index >= n_reserva) {
            MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
            return false;
        }
        if (!construit) {
            // Over the pool's arcs alone: the build costs the pieces, not the layer.
            std::vector<uint32_t> arcs(n_reserva);
            for (uint32_t k = 0; k < n_reserva; k++) arcs[k] = reserva[k].arc;
            if (ConstrueixPoligonsSubxarxa(c, e, &ctx, n_reserva, arcs.data(), 1, &arcs_context)) return false;
        }
        construit = true;
        l[*n] = reserva[index];
        return TriaPecaDeContext(&ctx, l.data(), n, reserva.data(), &n_reserva, tria, &arcs_context) == 0;
    };
    std::vector<ENTRADA_LLISTA_ARCS> &la = pc->la, &lb = pc->lb;
    uint32_t &na = pc->na, &nb = pc->nb;
    // A touched outer ring gives A a new outer ring, started from a pool entry with the outer
    // flag. The cut's own entries do not carry that flag, so the search cannot stop on one.
    if (rt.toca_ext) {
        uint32_t i = 0;
        while (i < n_reserva && !(reserva[i].flags & LLISTA_ARC_EXTERIOR)) i++;
        if (i == n_reserva) {
            MostraMissatgeErrorId(486, 3405L, MODUL_GIRAPOL);
            return false;
        }
        if (!Peca(la, &na, i, TriaPeca::Costat)) return false;
    }
    for (uint32_t k = 0; k < rt.n_no_tocats; k++)
        if (rt.no_tocats[k].flags & LLISTA_ARC_EXTERIOR) la[na++] = rt.no_tocats[k];
    // Holes are touched but no outer ring: together with the cut they make a new hole of A, traced
    // along their outline. The arc that reaches highest is sure to lie on that outline, which an
    // arbitrary arc of the pool is not.
    if (!rt.toca_ext && rt.toca_int) {
        uint32_t i = 0;
        for (uint32_t k = 1; k < n_reserva; k++)
            if (e->Arcs[reserva[k].arc].envolupant.MaxY > e->Arcs[reserva[i].arc].envolupant.MaxY) i = k;
        if (n_reserva == 0 || !Peca(la, &na, i, TriaPeca::Poligon0)) return false;
    }
    // A cut that touches no ring is a closed chain, and its n0 arcs become a hole of A, turned
    // anticlockwise by OrientaAnell.
    if (rt.n_tocats == 0) {
        const uint32_t ini = na;
        for (uint32_t k = 0; k < n0; k++) la[na++] = ENTRADA_LLISTA_ARCS{rt.sentits[k], arcs_tall[k]};
        la[na - 1].flags |= LLISTA_ARC_TANCA_ANELL;
        if (OrientaAnell(&la[ini], n0, 0, c->Arc.Fitxer, e->Arcs) == 2) return false;
    }
    if (!pc->dos) return true;
    // A closed cut is B's outline as it stands, turned clockwise this time, so it needs no
    // tracing.
    if (rt.tancat == 1) {
        for (uint32_t k = 0; k < n0; k++) lb[nb++] = ENTRADA_LLISTA_ARCS{uint8_t(LLISTA_ARC_EXTERIOR | rt.sentits[k]), arcs_tall[k]};
        lb[nb - 1].flags |= LLISTA_ARC_TANCA_ANELL;
        return OrientaAnell(lb.data(), nb, 1, c->Arc.Fitxer, e->Arcs) != 2;
    }
    // A has already taken its entries, so what is left in the pool borders B and its first entry
    // will do as the start.
    return Peca(lb, &nb, 0, TriaPeca::Costat);
}

// A piece's ring that passes a node twice (a loop of the cut touching the polygon's boundary at one node)
// cut there into simple rings, as the merge cuts its rings: the rings GEOS reads as valid. (The outside's
// rings are all holes: they stay as traced.) False after a message.
bool SeparaAnellsTocantsPeces(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, uint32_t p, PecesParteix *pc)
{
    for (auto [l, n, es_0] : {std::tuple{pc->la.data(), pc->na, p == 0}, std::tuple{pc->lb.data(), pc->nb, false}})
        for (const auto &[i, f] : AnellsLlistaParteix(l, n))
            if (!es_0 && SeparaAnellsTocantsFusio(c, e, l + i, f - i + 1)) return false;
    return true;
}

// The untouched holes given to the pieces: each to the piece whose rings hold its first vertex (polygon 0,
// the outside, tells its pieces apart by the new polygon's rings instead). False after a message.
bool RepartexForatsParteix(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, const ResultatsTall &rt, uint32_t p,
                           PecesParteix *pc)
{
    PUNT_2D *va = nullptr;
    uint32_t *nva = nullptr, n_anells_a = 0, cva = 0, caa = 0;
    struct AlliberaAnells {
        PUNT_2D **v;
        uint32_t **n;
        ~AlliberaAnells()
        {
            free(*v);
            free(*n);
        }
    } allibera_anells{&va, &nva};
    const bool per_b = p == 0;
    bool anells_llegits = false;
    // Counts from before the holes are added, so that the test below uses the pieces' own rings.
    const uint32_t na_fix = pc->na, nb_fix = pc->nb;
    for (const auto &[i, f] : AnellsLlistaParteix(rt.no_tocats, rt.n_no_tocats)) {
        if (rt.no_tocats[i].flags & LLISTA_ARC_EXTERIOR) continue;
        bool a_a = true;
        if (pc->dos) {
            // The rings to test against are read once, at the first hole met: a polygon without
            // untouched holes costs no reading.
            if (!anells_llegits) {
                const ENTRADA_LLISTA_ARCS *l = per_b ? pc->lb.data() : pc->la.data();
                if (LlegeixAnellsLlistaArcs(&va, &nva, &n_anells_a, &cva, &caa, l, per_b ? nb_fix : na_fix, c->Arc.Fitxer, e->Arcs, e->NArcs))
                    return false;
                anells_llegits = true;
            }
            const REGISTRE_ARC &ra0 = e->Arcs[rt.no_tocats[i].arc];
            PUNT_2D v0;
            if (!LlegeixAGiraArc(c->Arc.Fitxer, ra0.OffsetPrimerVertex, &v0, sizeof v0, c->Arc.NomFitxer)) return false;
            const int r = n_anells_a ? PuntDinsPoligon(va, nva, n_anells_a, &v0, nullptr, 0) : 0;
            // A vertex on the boundary of the tested rings is not inside them, so its hole goes to
            // the piece that was not tested: B for an ordinary polygon, A for the outside.
            a_a = per_b ? r != 1 : r == 1;
        }
        for (uint32_t k = i; k <= f; k++) {
            if (a_a) pc->la[pc->na++] = rt.no_tocats[k];
            else pc->lb[pc->nb++] = rt.no_tocats[k];
        }
    }
    return true;
}

// The pieces' polygon records (and vertex counts, ellipsoidal measures) from their lists. False after a
// message.
bool CalculaValorsPeces(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, const TRANSFORMACIO_COORD *transformacio, uint32_t p,
                        const PecesParteix &pc, ValorsPecaParteix *va, ValorsPecaParteix *vb)
{
    if (CalculaRegistrePoligonDeLlista(&va->reg, &va->n_vertexs, &va->per_e, &va->area_e, transformacio, pc.la.data(), pc.na, e->Arcs,
                                       e->NArcs, c->Arc.Fitxer) ||
        (pc.dos && CalculaRegistrePoligonDeLlista(&vb->reg, &vb->n_vertexs, &vb->per_e, &vb->area_e, transformacio, pc.lb.data(), pc.nb,
                                                  e->Arcs, e->NArcs, c->Arc.Fitxer)))
        return false;
    if (p == 0) {
        // The outside keeps the layer's envelope and measures the way the builder gives them.
        va->reg.envolupant = e->Poligons[p].envolupant;
        va->reg.NArcsExterior = 0;
    }
    return true;
}

// The polygon file rewritten with the pieces (sides, records, lists), and the structure after it. False
// after a message.
bool EscriuFitxerPolParteix(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, uint32_t p, const PecesParteix &pc,
                            const ValorsPecaParteix &va, const ValorsPecaParteix &vb)
{
    const uint32_t npol = e->NPoligons;
    std::vector<uint8_t> b, nou;
    if (!LlegeixSencerGiraArc(c->Pol.Fitxer, c->Pol.NomFitxer, &b)) return false;
    const uint32_t n_arcs = c->Arc.Capcalera.nElements;
    if (b.size() < MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * n_arcs) {
        MostraMissatgeErrorId(20, c->Pol.NomFitxer);
        return false;
    }
    std::vector<COSTATS_ARC> costats(n_arcs);
    for (uint32_t k = 0; k < n_arcs; k++) {
        // Eight bytes per arc, the left polygon in the first four and the right one in the rest:
        // the sides of arc 3 start 24 bytes after the header.
        costats[k].PolEsquerre = int32_t(libtop::U32(&b[MIDA_CAPCALERA_VECTOR + 8ull * k]));
        costats[k].PolDret = int32_t(libtop::U32(&b[MIDA_CAPCALERA_VECTOR + 8ull * k + 4]));
    }
    auto Costat = [&](const ENTRADA_LLISTA_ARCS &x, int32_t q) {
        if (x.arc >= n_arcs) return false;
        (x.flags & LLISTA_ARC_INVERTIT ? costats[x.arc].PolEsquerre : costats[x.arc].PolDret) = q;
        return true;
    };
    bool be = true;
    // A single piece comes from a cut that touches no ring in a layer of independent polygons, so
    // the listed arcs have p on one side and the outside, 0, on the other.
    if (!pc.dos)
        for (uint32_t k = 0; k < pc.na; k++) {
            const ENTRADA_LLISTA_ARCS &x = pc.la[k];
            if (x.arc >= n_arcs) be = false;
            else costats[x.arc] = x.flags & LLISTA_ARC_INVERTIT ? COSTATS_ARC{int32_t(p), 0} : COSTATS_ARC{0, int32_t(p)};
        }
    else {
        // A keeps number p and B takes the next free one, npol. A cut arc is walked one way in A
        // and the other way in B, so splitting polygon 5 of 12 leaves it with 5 on one side and 12
        // on the other.
        for (uint32_t k = 0; k < pc.na; k++) be = Costat(pc.la[k], int32_t(p)) && be;
        for (uint32_t k = 0; k < pc.nb; k++) be = Costat(pc.lb[k], int32_t(npol)) && be;
    }
    if (!be) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return false;
    }
    std::vector<REGISTRE_POLIGON> regs(e->Poligons, e->Poligons + npol);
    regs[p] = va.reg;
    std::vector<LLISTA_POL_NOVA> llistes(npol);
    // Unchanged polygons name their old number, and their lists are copied from the old bytes. The
    // -1 marks a list to be coded from the entries given, which must stay alive until the file is
    // composed.
    for (uint32_t q = 0; q < npol; q++) llistes[q] = LLISTA_POL_NOVA{q == p ? -1 : int64_t(q), q == p ? pc.la.data() : nullptr, q == p ? pc.na : 0};
    if (pc.dos) {
        regs.push_back(vb.reg);
        llistes.push_back(LLISTA_POL_NOVA{-1, pc.lb.data(), pc.nb});
    }
    uint8_t flags_nous = c->Pol.Capcalera.flags;
    if (va.reg.NArcsExterior > 0 && p == 0) flags_nous |= VEC_POL_0_AMB_EXTERIOR;
    if (!ComposaFitxerPolGiraPol(b, n_arcs, costats, &regs, llistes, flags_nous, c->Pol.NomFitxer, &nou)) return false;
    if (!EscriuSencerGiraArc(c->Pol.Fitxer, c->Pol.NomFitxer, nou, &b) || !BuidaGiraArc(c->Pol.Fitxer, c->Pol.NomFitxer)) return false;
    c->Pol.Capcalera.nElements = uint32_t(regs.size());
    c->Pol.Capcalera.flags = flags_nous;
    // The analysis left room for one record more in the structure's array.
    if (!SubstitueixArrayGiraArc(&e->Poligons, regs)) return false;
    e->NPoligons = uint32_t(regs.size());
    return true;
}

int ParteixPoligonTreball(CONJUNT_FITXERS_VECTOR *c, const uint32_t *arcs_tall, const uint32_t *arcs_per_cadena, uint32_t n_cadenes,
                          BDXP *taula_pol, uint32_t n_registres, char **registres, uint32_t camp_repartit,
                          const TRANSFORMACIO_COORD *transformacio, ESTRUCTURA_TOPOLOGICA *e, uint32_t poligon, int permissiu)
{
    AvisaCamps3DPoligons(c->Pol.NomFitxer);
    if (!e) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return PARTEIX_POL_ERROR;
    }
    ResultatsTall rt;
    uint32_t p = poligon;
    // p goes in as the polygon asked for and may come back as another one, the polygon that the
    // cut divides; the steps below use p, not poligon.
    const int ra = AnalitzaTallPoligonDivisio(c, arcs_tall, arcs_per_cadena, n_cadenes, e, !permissiu, &rt.sentits, &rt.total, &rt.tancat,
                                              &p, &rt.v, &rt.nv, &rt.n_anells, &rt.cap_v, &rt.cap_a, &rt.llista, &rt.tocats, &rt.no_tocats,
                                              &rt.toca_ext, &rt.toca_int, &rt.n_tocats, &rt.n_no_tocats, poligon, permissiu);
    if (ra != TALL_ANALITZAT) return ra;
    // A closed cut outside every polygon would split the outside itself: nothing is written.
    if (!rt.llista) return TALL_NO_PARTEIX;
    PETICIO_OBERTURA pet;
    if (ObrePoligonsArcsLecturaConjunt(c, e, &pet)) return PARTEIX_POL_ERROR;
    TancaConjuntAlSortir tanca(c, &pet);
    const uint32_t npol = e->NPoligons;
    // The structure and the file must agree on the count, since npol becomes the new polygon's
    // number.
    if (p >= npol || npol != c->Pol.Capcalera.nElements) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return PARTEIX_POL_ERROR;
    }
    const uint8_t flags = c->Pol.Capcalera.flags;
    PecesParteix pc;
    // In a layer of independent polygons, a cut that touches no ring just opens a hole: one piece
    // and no new polygon. Otherwise there are two.
    pc.dos = !(flags & VEC_POL_INDEPENDENTS) || rt.n_tocats > 0;
    // Room for the old entries and for the cut arcs twice: 10 arcs and 3 in the cut give 10 + 6 +
    // 2 = 18. The lists get one slot more for the start entry that the tracing places past their
    // end.
    const uint32_t capacitat = e->Poligons[p].N_ARCS + 2 * rt.total + 2;
    pc.la.resize(capacitat + 1);
    pc.lb.resize(pc.dos ? capacitat + 1 : 0);
    uint32_t n_reserva = 0;
    std::vector<ENTRADA_LLISTA_ARCS> reserva = ReservaTallParteix(rt, arcs_tall, capacitat, &n_reserva);
    ValorsPecaParteix va{}, vb{};
    // Read before EscriuFitxerPolParteix replaces the record: the table stage needs the old area
    // for its shares.
    const double area_vella = e->Poligons[p].AREA;
    // The order matters: the holes can be shared out once the pieces have their rings, the
    // measures need the full lists, and the file needs the measures.
    if (!TracaPecesParteix(c, e, rt, arcs_tall, arcs_per_cadena[0], reserva, n_reserva, &pc) || !SeparaAnellsTocantsPeces(c, e, p, &pc) ||
        !RepartexForatsParteix(c, e, rt, p, &pc) || !CalculaValorsPeces(c, e, transformacio, p, pc, &va, &vb) ||
        !EscriuFitxerPolParteix(c, e, p, pc, va, vb))
        return PARTEIX_POL_ERROR;
    tanca.Ara();
    const bool capa_un_poligon = !(flags & VEC_POL_INDEPENDENTS) && npol == 1;
    return ParteixTaulaPoligon(c->Pol.NomFitxer, taula_pol, n_registres, registres, camp_repartit, transformacio != nullptr, p, pc.dos, npol,
                               va, vb, area_vella, capa_un_poligon);
}

} // namespace

int ParteixPoligon(const char *pol, const char *arc, const uint32_t *arcs_tall, const uint32_t *arcs_per_cadena, uint32_t n_cadenes,
                   BDXP *taula_pol, uint32_t n_registres, char **registres, uint32_t camp_repartit,
                   const TRANSFORMACIO_COORD *transformacio, ESTRUCTURA_TOPOLOGICA *e, uint32_t poligon, int permissiu)
{
    if (!pol || !pol[0] || !arc || !arc[0] || !e) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return PARTEIX_POL_ERROR;
    }
    // The edit works on copies of the files it changes (the polygon file and table), which take their places
    // as one only when it is whole; the arc-node set is only read, where it is.
    EdicioCapaGiraArc edicio(pol, arc);
    PoligonsGuardatsGiraPol guardats;
    if (!edicio.Prepara(EDICIO_POL | EDICIO_TAULA_POLIGONS) || !edicio.Acompanya(taula_pol) || !guardats.Guarda(e, pol, arc))
        return PARTEIX_POL_ERROR;
    CopiesRegistresGiraArc copies_registres;
    std::vector<char *> &copies = copies_registres.v;
    // The caller's buffers are edited as copies too, since a failure after a field was widened
    // would otherwise leave them changed. The table is opened here for the record length that the
    // copies need.
    if (n_registres && registres) {
        TaulaEdicioGiraArc o;
        if (!o.Obre(edicio.Pol(), nullptr) || !edicio.EsCopia(o.t) || !CopiaImatgesRegistresGiraPol(registres, n_registres, o.t->BytesPerRegistre, &copies))
            return PARTEIX_POL_ERROR;
    }
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, edicio.Pol(), arc, nullptr);
    // The table is passed as null so that the worker opens the one that goes with the working copy
    // of the polygon file, not the caller's.
    const int r = ParteixPoligonTreball(&c, arcs_tall, arcs_per_cadena, n_cadenes, nullptr, uint32_t(copies.size()),
                                        copies.empty() ? nullptr : copies.data(), camp_repartit, transformacio, e, poligon, permissiu);
    if (r != PARTEIX_POL_FET) return r;
    if (edicio.Confirma(e)) return PARTEIX_POL_ERROR;
    guardats.Fet();
    // Done once the files are in place. Widening may have moved or lengthened the buffers, so
    // pointers are exchanged and not bytes: the caller gets the updated ones and the old ones stay
    // in copies.
    for (size_t i = 0; i < copies.size(); i++) std::swap(registres[i], copies[i]);
    return PARTEIX_POL_FET;
}

int ParteixPoligonPerTall(const char *pol, const char *arc, const uint32_t *arcs_tall, const uint32_t *arcs_per_cadena,
                          uint32_t n_cadenes, BDXP *taula_pol, uint32_t camp_repartit, const TRANSFORMACIO_COORD *transformacio,
                          ESTRUCTURA_TOPOLOGICA *e)
{
    const int r = ParteixPoligon(pol, arc, arcs_tall, arcs_per_cadena, n_cadenes, taula_pol, 0, nullptr, camp_repartit, transformacio, e, 0, 1);
    // A failed split is told apart from a cut that splits nothing, and from success.
    if (r == TALL_NO_PARTEIX) return 1;
    return r == PARTEIX_POL_FET ? 0 : 2;
}

int EsPotParteixPoligon(const char *pol, const char *arc, const uint32_t *arcs_tall, const uint32_t *arcs_per_cadena,
                        uint32_t n_cadenes, ESTRUCTURA_TOPOLOGICA *e)
{
    ResultatsTall rt;
    const int r = AnalitzaTallPoligonFitxers(pol, arc, arcs_tall, arcs_per_cadena, n_cadenes, e, 0, &rt.sentits, &rt.total, &rt.tancat,
                                             &rt.v, &rt.nv, &rt.n_anells, &rt.cap_v, &rt.cap_a, &rt.llista, &rt.tocats, &rt.no_tocats,
                                             &rt.toca_ext, &rt.toca_int, &rt.n_tocats, &rt.n_no_tocats, nullptr, 0);
    // A failed analysis also gives 0, as does a cut for which no arc list was produced.
    return r == TALL_ANALITZAT && rt.llista ? 1 : 0;
}
