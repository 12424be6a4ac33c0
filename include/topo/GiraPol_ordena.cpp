// Ring order of a polygon: containers in list order, each followed by the holes whose nearest container it
// is. Works on the arc list (and the rings' vertices) in memory; nothing is written to the files.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "general/missatge.h"
#include "geometry/geometri.h"
#include "geometry/mesurpla.h"
#include "topo/GiraArc_es.h"
#include "topo/GiraPol_ordena.h"

namespace {

// The rings of the arc list as vertex rings (each arc walked backwards when its entry says so, joined
// without repeating the shared vertex): false after a message.
bool LlegeixAnellsOrdena(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, const ENTRADA_LLISTA_ARCS *llista,
                         uint32_t n, std::vector<PUNT_2D> *v, std::vector<uint32_t> *nv)
{
    // Counts the vertices of the ring being read. Its first arc gives its full run and later arcs
    // drop their first vertex, which repeats the last one of the arc before: arcs of 5 and 4
    // vertices give 5 + 3 = 8. An arc without vertices adds nothing.
    uint32_t comptats = 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t a = llista[i].arc;
        if (a >= e->NArcs) {
            MostraMissatgeErrorId(20, c->Arc.NomFitxer);
            return false;
        }
        const REGISTRE_ARC &r = e->Arcs[a];
        std::vector<PUNT_2D> p(r.N_VERTEXS);
        if (!p.empty() && !LlegeixAGiraArc(c->Arc.Fitxer, r.OffsetPrimerVertex, p.data(), p.size() * sizeof(PUNT_2D), c->Arc.NomFitxer))
            return false;
        if (llista[i].flags & LLISTA_ARC_INVERTIT) std::reverse(p.begin(), p.end());
        const size_t des = comptats == 0 || p.empty() ? 0 : 1;
        v->insert(v->end(), p.begin() + int64_t(des), p.end());
        comptats += uint32_t(p.size() - des);
        if (llista[i].flags & LLISTA_ARC_TANCA_ANELL) {
            nv->push_back(comptats);
            comptats = 0;
        }
    }
    // Entries after the last closing flag still make a ring, as they do in the list of ring starts
    // that OrdenaAnellsPoligon builds, so the two counts agree.
    if (comptats) nv->push_back(comptats);
    return true;
}

// Vertex rings whose areas are worked out on demand: an infinite area means not computed yet.
// inici has one entry more than there are rings, so ring k runs from inici[k] up to inici[k + 1].
struct AnellsOrdena {
    const PUNT_2D *v;
    std::vector<uint64_t> inici;
    const uint32_t *nv;
    std::vector<double> area;
    double Area(uint32_t k)
    {
        if (std::isinf(area[k])) area[k] = std::fabs(AreaPoligonPla(v + inici[k], &nv[k], 1));
        return area[k];
    }
    // The first vertex of ring i not on ring s's boundary: inside (1), outside (0), every vertex on it (2).
    int Dins(uint32_t i, uint32_t s) const
    {
        // Nested rings may touch, so a vertex on the boundary settles nothing and the next one is
        // tried.
        for (uint32_t k = 0; k < nv[i]; k++) {
            const int r = PuntDinsPoligon(v + inici[s], &nv[s], 1, &v[inici[i] + k], nullptr, 0);
            if (r != SOBRE_VORA_POLIGON) return r == DINS_POLIGON ? 1 : 0;
        }
        return 2;
    }
};

bool HiHaContenidorMesProper(bool zero, AnellsOrdena &a, uint32_t c, uint32_t i, const std::vector<uint8_t> &exterior)
{
    if (zero) return false;
    // Looks for an outer ring s between c and hole i: larger than the hole and holding it, yet not
    // holding c. With an outline c of area 100, an island s of 20 and a hole of 5 in the island,
    // the outline is refused. When the island is the candidate, the outline holds both of them and
    // the island keeps the hole.
    for (uint32_t s = 0; s < exterior.size(); s++) {
        if (s == c || s == i || !exterior[s]) continue;
        if (!(a.Area(s) > a.Area(i))) continue;
        if (a.Dins(i, s) != 1) continue;
        if (a.Dins(c, s) != 1) return true;
    }
    return false;
}

} // namespace

int AvancaFinalAnell(const ENTRADA_LLISTA_ARCS *llista, uint32_t n, uint32_t *posicio)
{
    for (uint32_t k = *posicio; k < n; k++)
        if (llista[k].flags & LLISTA_ARC_TANCA_ANELL) {
            *posicio = k + 1;
            return 0;
        }
    return 1;
}

int OrdenaAnellsPoligon(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, ENTRADA_LLISTA_ARCS *llista, uint32_t n,
                        PUNT_2D *vertexs, uint32_t *n_vertexs, uint32_t n_anells, uint32_t poligon)
{
    PETICIO_OBERTURA p;
    InicialitzaPeticioObertura(&p);
    p.Obre[SLOT_CONJUNT_NOD] = 0;
    strcpy(p.Mode[SLOT_CONJUNT_POL], "rb");
    strcpy(p.Mode[SLOT_CONJUNT_ARC], "rb");
    if (ObreConjuntFitxersVector(c, e, &p)) return 1;
    TancaConjuntAlSortir tanca(c, &p);
    std::vector<PUNT_2D> llegits;
    std::vector<uint32_t> comptes;
    if (!vertexs) {
        if (!LlegeixAnellsOrdena(c, e, llista, n, &llegits, &comptes)) return 1;
        n_anells = uint32_t(comptes.size());
    } else
        comptes.assign(n_vertexs, n_vertexs + n_anells);
    const PUNT_2D *v = vertexs ? vertexs : llegits.data();
    // Where each ring starts in the list and in the vertices.
    std::vector<uint32_t> primera;
    for (uint32_t pos = 0; pos < n;) {
        primera.push_back(pos);
        if (AvancaFinalAnell(llista, n, &pos)) break;
    }
    const uint32_t r = uint32_t(primera.size());
    // Counts that disagree would pair the entries of one ring with the vertices of another.
    if (r != n_anells) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    primera.push_back(n);
    AnellsOrdena a{v, std::vector<uint64_t>(r + 1, 0), comptes.data(), std::vector<double>(r, std::numeric_limits<double>::infinity())};
    for (uint32_t k = 0; k < r; k++) a.inici[k + 1] = a.inici[k] + comptes[k];
    const bool zero = poligon == 0;
    std::vector<uint8_t> exterior(r), usat(r, 0);
    for (uint32_t k = 0; k < r; k++) exterior[k] = (llista[primera[k]].flags & LLISTA_ARC_EXTERIOR) ? 1 : 0;
    auto Contenidor = [&](uint32_t k) { return zero ? !exterior[k] : exterior[k] != 0; };
    std::vector<uint32_t> ordre;
    // With A, h1, B, h2 in the list, where h1 lies in B and h2 in A, the order becomes A, h2, B,
    // h1. A hole whose vertices all lie on a container's boundary (Dins gives 2) is not claimed by
    // it. For polygon 0 the first container that holds a ring takes it.
    for (uint32_t k = 0; k < r; k++) {
        if (usat[k] || !Contenidor(k)) continue;
        ordre.push_back(k);
        for (uint32_t i = 0; i < r; i++) {
            if (usat[i] || i == k || Contenidor(i)) continue;
            if (a.Dins(i, k) == 1 && !HiHaContenidorMesProper(zero, a, k, i, exterior)) {
                ordre.push_back(i);
                usat[i] = 1;
            }
        }
        usat[k] = 1;
    }
    // A hole that no container claims cannot be placed.
    if (ordre.size() != r) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    // Built aside because the moved rings overlap their old places, and copied back after the last
    // check, so a refused order leaves the caller's arrays intact.
    std::vector<ENTRADA_LLISTA_ARCS> nova;
    std::vector<PUNT_2D> nous_v;
    std::vector<uint32_t> nous_n;
    for (uint32_t k : ordre) {
        nova.insert(nova.end(), llista + primera[k], llista + primera[k + 1]);
        if (vertexs) {
            nous_v.insert(nous_v.end(), v + a.inici[k], v + a.inici[k + 1]);
            nous_n.push_back(comptes[k]);
        }
    }
    std::copy(nova.begin(), nova.end(), llista);
    if (vertexs) {
        std::copy(nous_v.begin(), nous_v.end(), vertexs);
        std::copy(nous_n.begin(), nous_n.end(), n_vertexs);
    }
    return 0;
}
