// Coordinate transformations: a chain of at most eight steps from one system's coordinates to another's
// (units in, inverse projection, geocentric, datum shifts, geodetic, forward projection, units out), with
// the identity steps left out so that a point runs through only the steps that change it. Chains are built
// once and run without allocation.
#include "refsys/transf_sr.h"

#include <cstdlib>
#include <cstring>

#include "general/cadenes.h"
#include "general/unitats.h"
#include "refsys/crea_sr.h"
#include "refsys/pas_datum.h"

namespace {

// Builds, for a pair of reference systems, an ordered array of steps, each a routine with the
// system it runs on, and sends points through it. OmpleCadena picks the steps,
// CreaCadenaTransformacio hands the array over once it is complete, and CreaTransformacio puts the
// two directions in one record. Points, arrays and envelopes all run through TransformaPunt,
// except in EnvolupantAGeografiques, which calls two of the system's routines directly. The record
// and its steps only point to the systems, so these must outlive it.
bool IgualsTransfSr(const char *a, const char *b) { return lstrcmpiA(a ? a : "", b ? b : "") == 0; }

// Appends one step; false (nothing appended) when the slot is empty.
bool AfegeixTransfSr(PAS_TRANSFORMACIO *passos, uint32_t *n, const SISTEMA_REFERENCIA *sr, FUNCIO_PAS_TRANSFORMACIO f)
{
    // A full array is refused like an empty slot, so the builder sees one kind of failure and
    // drops the chain whole.
    if (!f || *n >= MAX_PASSOS_TRANSFORMACIO) return false;
    passos[*n].Context = sr;
    passos[*n].Funcio = f;
    (*n)++;
    return true;
}

// Identity is told by the routine's address. A null slot is not an identity, so the callers test
// for it separately.
bool EsIdentitat(FUNCIO_PAS_TRANSFORMACIO f) { return f == CopiaPuntPas; }

// The steps of the chain from F to T (the numbered rules of the chain builder). false when a step the
// chain needs has no routine.
bool OmpleCadena(PAS_TRANSFORMACIO *p, uint32_t *n, const SISTEMA_REFERENCIA *F, const SISTEMA_REFERENCIA *T,
                 uint32_t flags)
{
    const bool meitat = (flags & TRANSF_MEITAT_GEODESICA) != 0;
    // With both flags the chain begins at geodetic coordinates, so the whole source side is
    // skipped and only the forward projection and the units out remain.
    if (!(meitat && (flags & TRANSF_INVERSA))) {
        const PROJECCIO &pf = F->Projeccio;
        if (!pf.UnitatsEntrada) return false;
        if (!EsIdentitat(pf.UnitatsEntrada) && !AfegeixTransfSr(p, n, F, pf.UnitatsEntrada)) return false;
        // The two UTM 31 frames of Catalonia go through their fixed planar step alone. The target's unit
        // step still follows it: the fixed step gives metres, whatever units the target asks for.
        FUNCIO_PAS_TRANSFORMACIO fix = nullptr;
        // Each direction has its own routine. The inverse chain is built with F and T exchanged
        // and so falls into the other branch.
        if (IgualsTransfSr(F->IdGeodes, "UTM-31N-UB/ICC") && IgualsTransfSr(T->IdGeodes, "UTM-31N-ETRS89"))
            fix = TransformaUTM31NUBICCAETRS89;
        else if (IgualsTransfSr(F->IdGeodes, "UTM-31N-ETRS89") && IgualsTransfSr(T->IdGeodes, "UTM-31N-UB/ICC"))
            fix = TransformaUTM31NETRS89AUBICC;
        if (fix) {
            // The fixed step stands in for the inverse, datum and forward steps. It runs with the
            // source as its context, the unit step with the target.
            if (!AfegeixTransfSr(p, n, F, fix) || !T->Projeccio.UnitatsSortida) return false;
            return EsIdentitat(T->Projeccio.UnitatsSortida) || AfegeixTransfSr(p, n, T, T->Projeccio.UnitatsSortida);
        }
        if (!AfegeixTransfSr(p, n, F, pf.Inversa)) return false;
        // The half chain ends on the source's geodetic coordinates, before any datum is compared.
        if (meitat) return true;

        // By default two datums of one group count as equal and get no shift between them. A null
        // identifier compares as empty text, so two null ones match.
        bool mateix_datum = (flags & TRANSF_PER_ID_DATUM) ? IgualsTransfSr(F->Datum.IdDatum, T->Datum.IdDatum)
                                                          : IgualsTransfSr(F->Datum.IdGrup, T->Datum.IdGrup);
        bool mateix_ellipsoide = IgualsTransfSr(F->Ellipsoide.IdEllip, T->Ellipsoide.IdEllip);
        // Another ellipsoid alone still needs the trip through geocentric coordinates, because
        // latitude and height depend on the ellipsoid. With the same datum that adds two steps, to
        // geocentric and back, and no shift.
        if (!mateix_datum || !mateix_ellipsoide) {
            if (!AfegeixTransfSr(p, n, F, F->Datum.AGeocentriques)) return false;
            if (!mateix_datum) {
                if (!F->Datum.CanviDirecte || !T->Datum.CanviInvers) return false;
                // The source's direct shift must come before the target's inverse one, and both
                // between the two geocentric conversions. Each takes its own system as context.
                if (!EsIdentitat(F->Datum.CanviDirecte) && !AfegeixTransfSr(p, n, F, F->Datum.CanviDirecte)) return false;
                if (!EsIdentitat(T->Datum.CanviInvers) && !AfegeixTransfSr(p, n, T, T->Datum.CanviInvers)) return false;
            }
            if (!AfegeixTransfSr(p, n, T, T->Datum.DesDeGeocentriques)) return false;
        }
    }
    const PROJECCIO &pt = T->Projeccio;
    // The projection step is added without an identity test, so a target with no Directa routine
    // fails the chain.
    if (!AfegeixTransfSr(p, n, T, pt.Directa)) return false;
    if (!pt.UnitatsSortida) return false;
    if (!EsIdentitat(pt.UnitatsSortida) && !AfegeixTransfSr(p, n, T, pt.UnitatsSortida)) return false;
    return true;
}

double ConverteixLongitud(const SISTEMA_REFERENCIA *de, const SISTEMA_REFERENCIA *a, double longitud)
{
    if (!de || !a) return longitud;
    const char *ude = de->Projeccio.UnitatsDemanades, *ua = a->Projeccio.UnitatsDemanades;
    if (SonUnitatsEquivalents(ude, ua)) return longitud;
    double factor = 1;
    // The factor multiplies: with 0.001, a length of 1500 becomes 1.5. When no factor is found the
    // length comes back as it was, just as for equivalent units or a missing system.
    if (DonaFactorConversioUnitats(ude, &factor, ua)) return longitud * factor;
    return longitud;
}

} // namespace

int CreaCadenaTransformacio(PAS_TRANSFORMACIO **passos, uint32_t *n, const SISTEMA_REFERENCIA *de,
                            const SISTEMA_REFERENCIA *a, uint32_t flags)
{
    *passos = nullptr;
    *n = 0;
    if (!de || !a) return 2;
    // Equal identifiers, compared without regard to case, succeed with a null array, which
    // TransformaPunt treats as a plain copy. A half chain is exempt: its two ends differ even when
    // both systems are the same one.
    if (!(flags & TRANSF_MEITAT_GEODESICA) && IgualsTransfSr(de->IdGeodes, a->IdGeodes)) return 0;
    auto *p = (PAS_TRANSFORMACIO *)calloc(MAX_PASSOS_TRANSFORMACIO, sizeof(PAS_TRANSFORMACIO));
    if (!p) {
        MostraErrorMancaMemoria();
        return 1;
    }
    // Steps are counted in a local variable, so the caller's outputs stay null and 0 until the
    // chain is complete.
    uint32_t k = 0;
    if (!OmpleCadena(p, &k, de, a, flags)) {
        free(p);
        return 2;
    }
    *passos = p;
    *n = k;
    return 0;
}

TRANSFORMACIO_COORD *CreaTransformacio(const SISTEMA_REFERENCIA *origen, const SISTEMA_REFERENCIA *desti,
                                       uint32_t flags)
{
    if (!origen) return nullptr;
    // Zeroed memory leaves both chains null and empty, so AlliberaTransformacio can take a
    // half-built record, as the failure paths below require.
    auto *t = (TRANSFORMACIO_COORD *)calloc(1, sizeof(TRANSFORMACIO_COORD));
    if (!t) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    t->Origen = origen;
    t->Desti = desti ? desti : origen;
    // The other direction's flag is masked out because OmpleCadena reads TRANSF_INVERSA, together
    // with the half flag, as an order to start from geodetic coordinates.
    if ((flags & TRANSF_DIRECTA) &&
        CreaCadenaTransformacio(&t->PassosDirectes, &t->NPassosDirectes, t->Origen, t->Desti,
                                flags & ~(uint32_t)TRANSF_INVERSA) != 0) {
        AlliberaTransformacio(t);
        return nullptr;
    }
    // The inverse chain is built afresh with the systems exchanged, not by reading the forward
    // array backwards, since each step's routine works in one direction only.
    if ((flags & TRANSF_INVERSA) &&
        CreaCadenaTransformacio(&t->PassosInversos, &t->NPassosInversos, t->Desti, t->Origen,
                                flags & ~(uint32_t)TRANSF_DIRECTA) != 0) {
        AlliberaTransformacio(t);
        return nullptr;
    }
    return t;
}

// A failing step does not stop the run: the later steps work on whatever it wrote, and the
// returned values are added up. A null transformation, or a direction whose chain is empty or was
// not built, copies the input and gives 0.
int TransformaPunt(const TRANSFORMACIO_COORD *t, PUNT_3D *out, PUNT_3D *in, uint32_t flags)
{
    if (!in) return 0;
    if (!out) out = in;
    if (!t) {
        if (out != in) *out = *in;
        return 0;
    }
    const bool directa = (flags & TRANSF_PUNT_DIRECTE) != 0;
    const PAS_TRANSFORMACIO *p = directa ? t->PassosDirectes : t->PassosInversos;
    const uint32_t n = directa ? t->NPassosDirectes : t->NPassosInversos;
    if (n == 0 || !p) {
        if (out != in) *out = *in;
        return 0;
    }
    // Two temporaries take turns, so that no step reads and writes the same point; the last step writes
    // into out from a temporary (out may be the input itself).
    PUNT_3D buf[2];
    const PUNT_3D *src = in;
    // Only a single step in place would read and write the same point, so only then is the input
    // copied first. In longer chains the first step has already moved the data into buf before out
    // is written.
    if (n == 1 && out == in) {
        buf[1] = *in;
        src = &buf[1];
    }
    int fallits = 0;
    for (uint32_t i = 0; i + 1 < n; i++) {
        // With four steps, the first three write buf[0], buf[1] and buf[0], and the last one reads
        // buf[0] and writes out.
        PUNT_3D *dst = &buf[i & 1];
        fallits += p[i].Funcio(p[i].Context, dst, src);
        src = dst;
    }
    fallits += p[n - 1].Funcio(p[n - 1].Context, out, src);
    return fallits;
}

void TransformaPuntsPerParts(const TRANSFORMACIO_COORD *t, PUNT_2D *punts, const uint32_t *n_punts_part,
                             uint32_t n_parts)
{
    if (!t || !punts || !n_punts_part) return;
    // The index k runs on across the parts, so their points must lie one after another: with
    // counts 3 and 2, the second part is points 3 and 4.
    size_t k = 0;
    for (uint32_t i = 0; i < n_parts; i++)
        for (uint32_t j = 0; j < n_punts_part[i]; j++, k++) {
            PUNT_3D p{punts[k].x, punts[k].y, 0};
            TransformaPunt(t, nullptr, &p, TRANSF_PUNT_DIRECTE);
            punts[k].x = p.x;
            punts[k].y = p.y;
        }
}

int TransformaEnvolupant(const TRANSFORMACIO_COORD *t, ENVOLUPANT *env, uint32_t flags)
{
    if (!env) return 0;
    const double x0 = env->MinX, x1 = env->MaxX, y0 = env->MinY, y1 = env->MaxY;
    const double dx = x1 - x0, dy = y1 - y0;
    // Around the boundary from the lower-left corner: up the left side, along the top, down the right side
    // and back along the bottom, with the quarter points of every side.
    const PUNT_2D vora[16] = {{x0, y0},
                              {x0, y0 + dy / 4},
                              {x0, y0 + dy / 2},
                              {x0, y0 + 3 * dy / 4},
                              {x0, y1},
                              {x0 + dx / 4, y1},
                              {x0 + dx / 2, y1},
                              {x0 + 3 * dx / 4, y1},
                              {x1, y1},
                              {x1, y0 + 3 * dy / 4},
                              {x1, y0 + dy / 2},
                              {x1, y0 + dy / 4},
                              {x1, y0},
                              {x0 + 3 * dx / 4, y0},
                              {x0 + dx / 2, y0},
                              {x0 + dx / 4, y0}};
    ENVOLUPANT r{};
    for (int i = 0; i < 16; i++) {
        PUNT_3D p{vora[i].x, vora[i].y, 0};
        TransformaPunt(t, nullptr, &p, flags);
        // The first point sets both bounds, so the minimum never exceeds the maximum and one point
        // cannot pass both. That is why the tests below can use else.
        if (i == 0) {
            r.MinX = r.MaxX = p.x;
            r.MinY = r.MaxY = p.y;
            continue;
        }
        if (p.x < r.MinX) r.MinX = p.x;
        else if (p.x > r.MaxX) r.MaxX = p.x;
        if (p.y < r.MinY) r.MinY = p.y;
        else if (p.y > r.MaxY) r.MaxY = p.y;
    }
    *env = r;
    return 0;
}

int EnvolupantAGeografiques(const SISTEMA_REFERENCIA *sr, ENVOLUPANT *env)
{
    if (!sr || !env) return 1;
    const PROJECCIO &prj = sr->Projeccio;
    if (!prj.Inversa || !prj.UnitatsEntrada) return 1;
    PUNT_3D c[2] = {{env->MinX, env->MinY, 0}, {env->MaxX, env->MaxY, 0}};
    for (PUNT_3D &p : c) {
        // The intermediate point keeps each routine from reading and writing the same point; after
        // the first call p is free to receive the result.
        PUNT_3D u;
        prj.UnitatsEntrada(sr, &u, &p);
        prj.Inversa(sr, &p, &u);
    }
    env->MinX = c[0].x;
    env->MinY = c[0].y;
    env->MaxX = c[1].x;
    env->MaxY = c[1].y;
    return 0;
}

double ConverteixLongitudDestiAOrigen(const TRANSFORMACIO_COORD *t, double longitud)
{
    return t ? ConverteixLongitud(t->Desti, t->Origen, longitud) : longitud;
}

double ConverteixLongitudOrigenADesti(const TRANSFORMACIO_COORD *t, double longitud)
{
    return t ? ConverteixLongitud(t->Origen, t->Desti, longitud) : longitud;
}

int PuntAGeografiquesGraus(PUNT_3D *punt, const SRH_CAPA *srh, PUNT_3D *out, int flags)
{
    if (!punt || !srh || srh->tipus != SRH_CARTOGRAFIC) return 1;
    // Set only when the system is built here, so that the releases below never touch the layer's
    // own system.
    SISTEMA_REFERENCIA *creat = nullptr;
    const SISTEMA_REFERENCIA *sr = srh->SistemaReferencia;
    if (!sr) {
        char id[MIDA_ID_SRH + 1];
        memcpy(id, srh->HorizontalSystemIdentifier, MIDA_ID_SRH); // the field may lack its end
        id[MIDA_ID_SRH] = 0;
        sr = creat = CreaSistemaReferencia(id, nullptr, nullptr, flags);
        if (!sr) return 1;
    }
    // With no target and the half flag, the chain is just the units in, unless they are an
    // identity, and the inverse projection.
    TRANSFORMACIO_COORD *t = CreaTransformacio(sr, nullptr, TRANSF_DIRECTA | TRANSF_MEITAT_GEODESICA);
    if (!t) {
        AlliberaSistemaReferencia(creat);
        return 1;
    }
    PUNT_3D *resultat = out ? out : punt;
    TransformaPunt(t, resultat, punt, TRANSF_PUNT_DIRECTE); // failed steps are not looked at
    // The factor is 180 divided by pi, from radians to degrees: 0.05 becomes about 2.865. The
    // height is not scaled.
    resultat->x *= 57.29577951308232;
    resultat->y *= 57.29577951308232;
    AlliberaTransformacio(t);
    AlliberaSistemaReferencia(creat);
    return 0;
}

void AlliberaTransformacio(TRANSFORMACIO_COORD *t)
{
    if (!t) return;
    free(t->PassosDirectes);
    free(t->PassosInversos);
    free(t);
}

void AlliberaContextReprojeccio(CONTEXT_REPROJECCIO *context)
{
    if (!context) return;
    // The transformation points to the system, so it goes first. The context record itself stays
    // with the caller.
    AlliberaTransformacio(context->Transformacio);
    context->Transformacio = nullptr;
    AlliberaSistemaReferencia(context->Sistema);
    context->Sistema = nullptr;
    // The buffers are global memory handles and need GlobalFree, not free.
    if (context->BufferPunts1) GlobalFree(context->BufferPunts1);
    context->BufferPunts1 = nullptr;
    if (context->BufferPunts2) GlobalFree(context->BufferPunts2);
    context->BufferPunts2 = nullptr;
}
