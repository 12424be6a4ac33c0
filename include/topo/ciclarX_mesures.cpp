// The measures of the polygons being built: planar areas over the ring lists, and perimeters and areas on
// the ellipsoid when the layer's projection allows them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "general/missatge.h"
#include "geometry/ellipsoi.h"
#include "geometry/mesurpla.h"
#include "metadata/metadades.h"
#include "refsys/crea_sr.h"
#include "refsys/f_snyder.h"
#include "refsys/transf_sr.h"
#include "refsys/unitats_sr.h"
#include "topo/ciclarX.h"

namespace {
// Sizes, in elements, of the buffers last grown by CopiaAnellsPoligon. They stand in for the
// capacities when a caller passes none, so they must describe the buffers that caller holds.
uint32_t CapacitatPunts = 0, CapacitatAnells = 0;
} // namespace

// Sums the cross products of consecutive vertices over every ring, so a ring running the opposite
// way subtracts, as a hole does. The result is signed: positive for a clockwise ring.
double AreaAnellsPoligon(const ANELLS_POLIGON *ap)
{
    double s = 0;
    const ANELL_VERTEXS *a = ap->PrimerAnell;
    for (uint32_t k = 0; k < ap->NAnells && a; k++, a = a->Seguent) {
        if (a->NVertexs == 0) continue;
        // Measured from the ring's first vertex: products of map coordinates of millions of metres would
        // cancel and leave errors larger than a small polygon.
        const double x0 = a->Vertexs[0]->x, y0 = a->Vertexs[0]->y;
        // No closing edge is added: an edge ending at the first vertex contributes zero, so the
        // sum is the same whether or not the ring repeats that vertex.
        for (uint32_t i = 0; i + 1 < a->NVertexs; i++) {
            const PUNT_2D &p = *a->Vertexs[i], &q = *a->Vertexs[i + 1];
            // For the square (0,0), (0,1), (1,1), (1,0), the terms are 0, 1 and 1, giving 2 and an
            // area of 1 after halving.
            s += (q.x - x0) * (p.y - y0) - (p.x - x0) * (q.y - y0);
        }
    }
    return s / 2;
}

// Flattens the linked rings into one run of points plus a vertex count per ring. The caller owns
// both buffers, starts them as null, passes them again to reuse them and frees them even after a
// failure; n_anells is set only on success.
int CopiaAnellsPoligon(PUNT_2D **punts, uint32_t **n_vertexs, uint32_t *n_anells, uint32_t *capacitat_punts,
                       uint32_t *capacitat_anells, const ANELLS_POLIGON *ap)
{
    if (capacitat_punts) CapacitatPunts = *capacitat_punts;
    if (capacitat_anells) CapacitatAnells = *capacitat_anells;
    // Summed in 64 bits so that a total too large for the 32-bit sizes is caught before it is
    // narrowed.
    uint64_t total = 0;
    uint32_t anells = 0;
    for (const ANELL_VERTEXS *a = ap->PrimerAnell; a && anells < ap->NAnells; a = a->Seguent, anells++) total += a->NVertexs;
    if (total > UINT32_MAX) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    // The old points are about to be overwritten, so the buffer is replaced without copying. A
    // first polygon of 12 points gets room for 500; a later one of 700 gets exactly 700.
    if (!*punts || CapacitatPunts < total) {
        const uint32_t nova = std::max<uint32_t>(uint32_t(total), *punts ? 0 : 500);
        auto *p = static_cast<PUNT_2D *>(AssignaMemoriaCiclar(size_t(nova) * sizeof(PUNT_2D)));
        if (!p) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        free(*punts);
        *punts = p;
        CapacitatPunts = nova;
    }
    if (!*n_vertexs || CapacitatAnells < anells) {
        // Starts at 20 rings and grows by at least 20: from 20, a polygon of 25 rings gets 40 and
        // one of 70 gets 70.
        const uint32_t nova = !*n_vertexs ? std::max<uint32_t>(anells, 20) : std::max<uint32_t>(CapacitatAnells + 20, anells);
        auto *n = static_cast<uint32_t *>(AssignaMemoriaCiclar(size_t(nova) * sizeof(uint32_t)));
        if (!n) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        free(*n_vertexs);
        *n_vertexs = n;
        CapacitatAnells = nova;
    }
    if (capacitat_punts) *capacitat_punts = CapacitatPunts;
    if (capacitat_anells) *capacitat_anells = CapacitatAnells;
    uint32_t k = 0, i = 0;
    for (const ANELL_VERTEXS *a = ap->PrimerAnell; a && k < anells; a = a->Seguent, k++) {
        for (uint32_t j = 0; j < a->NVertexs; j++) (*punts)[i++] = *a->Vertexs[j];
        (*n_vertexs)[k] = a->NVertexs;
    }
    // The walk stops at NAnells, so a difference here means the list ended before the count it
    // declares.
    if (k != ap->NAnells) {
        MostraMissatgeErrorId(486, 531L, MODUL_CICLAR);
        return 1;
    }
    *n_anells = k;
    return 0;
}

// Fills AREA for every polygon, and PerimetreE and AreaE too when a transformation could be made.
// PropietatEquidistant is rewritten with the outcome, and once unknown it keeps later calls
// planar.
int CalculaMesuresPoligons(CONTEXT_CICLAR *c)
{
    int equivalent = PROPIETAT_PRJ_DESCONEGUDA;
    const METADADES_CAPA *md = c->Metadades;
    const char *id = md && md->SRH.HorizontalSystemIdentifier[0] ? md->SRH.HorizontalSystemIdentifier : nullptr;
    if (DonaCampsAmbMesuresEllipsoidals() && c->PropietatEquidistant != PROPIETAT_PRJ_DESCONEGUDA && id) {
        c->PropietatEquidistant = DonaPropietatProjeccio(id, PROPIETAT_PRJ_EQUIDISTANT);
        equivalent = DonaPropietatProjeccio(id, PROPIETAT_PRJ_EQUIVALENT);
    } else c->PropietatEquidistant = PROPIETAT_PRJ_DESCONEGUDA;
    SISTEMA_REFERENCIA *sr = nullptr;
    TRANSFORMACIO_COORD *t = nullptr;
    if (c->PropietatEquidistant >= 0 && c->PropietatEquidistant <= 2) {
        const std::string rel = std::string(c->NomArcs) + "A.rel";
        sr = CreaSistemaReferencia(id, nullptr, rel.c_str(), 1);
        t = sr ? CreaTransformacio(sr, nullptr, 5) : nullptr;
        if (!t) {
            // The table loses its ellipsoidal fields: say so rather than drop them unseen.
            if (sr) AlliberaSistemaReferencia(sr);
            sr = nullptr;
            MostraMissatgeErrorId(7134, id, c->NomPoligons ? c->NomPoligons : "");
            c->PropietatEquidistant = PROPIETAT_PRJ_DESCONEGUDA;
            equivalent = PROPIETAT_PRJ_DESCONEGUDA;
        }
    }
    int r = 0;
    if (!t) {
        for (uint32_t i = 0; i < c->NPoligons; i++) c->Poligons[i].AREA = AreaAnellsPoligon(&c->AnellsPoligons[i]);
    } else {
        EstableixEllipsoideGeodesic(sr);
        PUNT_2D *punts = nullptr;
        uint32_t *n_vertexs = nullptr, n_anells = 0;
        for (uint32_t i = 0; i < c->NPoligons && !r; i++) {
            if (CopiaAnellsPoligon(&punts, &n_vertexs, &n_anells, nullptr, nullptr, &c->AnellsPoligons[i])) {
                r = 1;
                break;
            }
            // The planar area must be taken before the points are transformed, since the same
            // buffer then serves the ellipsoidal measures.
            c->Poligons[i].AREA = n_anells ? AreaPoligonPla(punts, n_vertexs, n_anells) : 0;
            if (!n_anells) {
                c->DadesPoligons[i].PerimetreE = c->DadesPoligons[i].AreaE = 0;
                continue;
            }
            TransformaPuntsPerParts(t, punts, n_vertexs, n_anells);
            c->DadesPoligons[i].PerimetreE = LongitudGeodesicaPerParts(punts, n_vertexs, n_anells);
            // Without an equivalent property from 0 to 2, the planar area is stored as the
            // ellipsoidal one.
            c->DadesPoligons[i].AreaE = equivalent >= 0 && equivalent <= 2
                                            ? AreaEllipsoidalPoligonSobreescrivint(punts, n_vertexs, n_anells)
                                            : c->Poligons[i].AREA;
        }
        // A failed copy also leaves the loop through here, so the buffers, transformation and
        // reference system are released either way.
        free(punts);
        free(n_vertexs);
        CapacitatPunts = CapacitatAnells = 0;
        AlliberaTransformacio(t);
        AlliberaSistemaReferencia(sr);
    }
    return r;
}
