// The analysis of a cut made of arcs before a polygon is split: the direction of each cut arc, the polygon
// the cut splits, and that polygon's rings sorted into those that a cut end touches and the others.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "general/cerca.h"
#include "general/cadenes.h"
#include "general/missatge.h"
#include "geometry/TopDBF_geom.h"
#include "geometry/geometri.h"
#include "topo/GiraArc_es.h"
#include "topo/GiraPol.h"

namespace {

struct ExtremTallCadena {
    int32_t cadena = -1;
    uint8_t extrem = 0;
    int32_t node = -1;
};

// A heap copy of the vector with room for at least `reserva` elements; null after message 256.
template <class T> T *CopiaHeapTall(const std::vector<T> &v, size_t reserva)
{
    const size_t n = std::max<size_t>({v.size(), reserva, 1});
    T *r = static_cast<T *>(calloc(n, sizeof(T)));
    if (!r) {
        MostraMissatgeErrorId(256, (unsigned long long)(n * sizeof(T)));
        return nullptr;
    }
    if (!v.empty()) memcpy(static_cast<void *>(r), v.data(), v.size() * sizeof(T));
    return r;
}

} // namespace

namespace {

// The analysis on the set; per_fitxers, the variant on a layer given by its names: no structured-file or
// side test, closed chains of any length, and a failure that is not the cut's own answered 9 (*un set when
// the answer is to stay 1). *cap is set when a 1 without a message means that the cut splits no polygon.
int AnalitzaTallComu(CONJUNT_FITXERS_VECTOR *c, const uint32_t *arcs_tall, const uint32_t *arcs_per_cadena, uint32_t n_cadenes,
                     ESTRUCTURA_TOPOLOGICA *e, int informa, uint8_t **sentits, uint32_t *n_total, uint8_t *tancat, uint32_t *poligon,
                     PUNT_2D **vertexs, uint32_t **n_vertexs, uint32_t *n_anells, uint32_t *cap_v, uint32_t *cap_a,
                     ENTRADA_LLISTA_ARCS **llista_pol, ENTRADA_LLISTA_ARCS **tocats, ENTRADA_LLISTA_ARCS **no_tocats,
                     uint32_t *toca_exterior, uint32_t *toca_interior, uint32_t *n_tocats, uint32_t *n_no_tocats, uint32_t donat,
                     int permissiu, bool per_fitxers, bool *un, bool *cap)
{
    *sentits = nullptr;
    *llista_pol = *tocats = *no_tocats = nullptr;
    *toca_exterior = *toca_interior = *n_tocats = *n_no_tocats = 0;
    if (!c || !e || !arcs_tall || !arcs_per_cadena || n_cadenes == 0) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return TALL_ERROR;
    }
    PETICIO_OBERTURA pet;
    InicialitzaPeticioObertura(&pet);
    pet.Obre[SLOT_CONJUNT_NOD] = 0;
    // The arc-node set is only read.
    CopiaCadenaAcotada(pet.Mode[SLOT_CONJUNT_ARC], "rb", sizeof pet.Mode[SLOT_CONJUNT_ARC]);
    if (ObreConjuntFitxersVector(c, e, &pet)) return TALL_ERROR;
    TancaConjuntAlSortir tanca(c, &pet);
    auto Intern = [&](long linia, int resultat) {
        if (informa) MostraMissatgeErrorId(486, linia, MODUL_GIRAPOL);
        return resultat;
    };
    if (!per_fitxers && !(c->Pol.Capcalera.flags & VEC_ESTRUCTURAT)) {
        MostraMissatgeError(FormataText("%s %s", FormataMissatge(7305).c_str(), FormataMissatge(509).c_str()).c_str());
        return TALL_ERROR;
    }
    uint64_t total = 0;
    for (uint32_t k = 0; k < n_cadenes; k++) total += arcs_per_cadena[k];
    if (total == 0 || total > UINT32_MAX / 4) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return TALL_ERROR;
    }
    *n_total = uint32_t(total);
    const double inf = std::numeric_limits<double>::infinity();
    ENVOLUPANT env_tall{inf, -inf, inf, -inf};
    for (uint32_t i = 0; i < total; i++) {
        const uint32_t a = arcs_tall[i];
        if (a >= e->NArcs) {
            MostraMissatgeError(FormataText("%s >= %s", FormataMissatge(371).c_str(), FormataMissatge(7242).c_str()).c_str());
            return TALL_ERROR;
        }
        if (!permissiu && !per_fitxers) {
            COSTATS_ARC s;
            if (!LlegeixAGiraArc(c->Pol.Fitxer, MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * a, &s, sizeof s,
                                 c->Pol.NomFitxer))
                return TALL_ERROR;
            if (s.PolEsquerre != -1 || s.PolDret != -1) {
                MostraMissatgeError(FormataText("%s %u (%s)", FormataMissatge(7100).c_str(), a, "ParteixPoligon").c_str());
                return TALL_ERROR;
            }
        }
        const ENVOLUPANT &ea = e->Arcs[a].envolupant;
        if (ea.MinX < env_tall.MinX) env_tall.MinX = ea.MinX;
        if (ea.MaxX > env_tall.MaxX) env_tall.MaxX = ea.MaxX;
        if (ea.MinY < env_tall.MinY) env_tall.MinY = ea.MinY;
        if (ea.MaxY > env_tall.MaxY) env_tall.MaxY = ea.MaxY;
    }
    // Directions: each chain walked from its first arc through the nodes its arcs share.
    std::vector<uint8_t> sentit(total, 0);
    std::vector<uint32_t> inici(n_cadenes), fi(n_cadenes), primer(n_cadenes);
    for (uint32_t k = 0, o = 0; k < n_cadenes; o += arcs_per_cadena[k], k++) {
        primer[k] = o;
        if (arcs_per_cadena[k] == 0) return Intern(__LINE__, TALL_NO_PARTEIX);
        const REGISTRE_ARC &a0 = e->Arcs[arcs_tall[o]];
        uint32_t actual;
        if (arcs_per_cadena[k] > 1 &&
            (a0.NODE_INI == e->Arcs[arcs_tall[o + 1]].NODE_INI || a0.NODE_INI == e->Arcs[arcs_tall[o + 1]].NODE_FI)) {
            sentit[o] = LLISTA_ARC_INVERTIT;
            actual = a0.NODE_INI;
            inici[k] = a0.NODE_FI;
        } else {
            actual = a0.NODE_FI;
            inici[k] = a0.NODE_INI;
        }
        for (uint32_t j = 1; j < arcs_per_cadena[k]; j++) {
            const REGISTRE_ARC &a = e->Arcs[arcs_tall[o + j]];
            if (a.NODE_INI == actual) actual = a.NODE_FI;
            else if (a.NODE_FI == actual) {
                sentit[o + j] = LLISTA_ARC_INVERTIT;
                actual = a.NODE_INI;
            } else {
                // Arcs that do not follow one another.
                if (per_fitxers) {
                    *un = true;
                    return TALL_ERROR;
                }
                MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
                return TALL_ERROR;
            }
        }
        fi[k] = actual;
    }
    *tancat = 0;
    for (uint32_t k = 0; k < n_cadenes; k++)
        if (inici[k] == fi[k]) {
            *tancat = 1;
            if (arcs_per_cadena[k] > 1 && !per_fitxers) return Intern(__LINE__, TALL_NO_PARTEIX);
        }
    // Room for the polygon the split adds.
    REGISTRE_POLIGON *mes = static_cast<REGISTRE_POLIGON *>(realloc(e->Poligons, sizeof(REGISTRE_POLIGON) * (size_t(e->NPoligons) + 1)));
    if (!mes) {
        MostraMissatgeErrorId(256, (unsigned long long)sizeof(REGISTRE_POLIGON) * (e->NPoligons + 1ull));
        return TALL_ERROR;
    }
    e->Poligons = mes;
    uint32_t *nodes = nullptr, cap_n = 0, n_n = 0;
    struct AlliberaNodes {
        uint32_t *&n;
        ~AlliberaNodes() { free(n); }
    } allibera_nodes{nodes};
    uint32_t p = donat;
    if (p == 0) {
        bool trobat = false;
        const uint32_t claus[2] = {inici[0], fi[0]};
        const int n_claus = *tancat ? 1 : 2;
        for (uint32_t q = 0; q < e->NPoligons; q++) {
            if (RelacioEntreEnvolupants(&e->Poligons[q].envolupant, &env_tall, 1e-5) == 0) continue;
            if (LlegeixNodesInicialsPoligon(c, e, &nodes, &cap_n, &n_n, &e->Poligons[q], e->Arcs)) return TALL_ERROR;
            bool coincideix = false;
            for (uint32_t j = 0; j < n_n && !coincideix; j++)
                for (int k = 0; k < n_claus; k++)
                    if (nodes[j] == claus[k]) coincideix = true;
            if (!coincideix) continue;
            if (!trobat) {
                p = q;
                trobat = true;
                continue;
            }
            if (LlegeixAnellsRegistrePoligon(vertexs, n_vertexs, n_anells, cap_v, cap_a, c->Pol.Fitxer, &e->Poligons[p],
                                             c->Arc.Fitxer, e->Arcs, e->NArcs))
                return TALL_ERROR;
            if (CadenaDinsPoligon(*vertexs, *n_vertexs, *n_anells, p, arcs_tall, arcs_per_cadena[0], c->Arc.Fitxer, e->Arcs,
                                  e->NArcs, &e->Poligons[p].envolupant))
                break;
            p = q;
        }
        if (!trobat && !*tancat) {
            *cap = true;
            return TALL_ERROR;
        }
        if (!trobat) {
            PUNT_2D v0;
            const REGISTRE_ARC &a0 = e->Arcs[arcs_tall[0]];
            if (!LlegeixAGiraArc(c->Arc.Fitxer, a0.OffsetPrimerVertex, &v0, sizeof v0, c->Arc.NomFitxer)) return TALL_ERROR;
            for (uint32_t q = 1; q < e->NPoligons && !trobat; q++) {
                if (RelacioEntreEnvolupants(&e->Poligons[q].envolupant, &env_tall, 1e-5) == 0) continue;
                if (LlegeixAnellsRegistrePoligon(vertexs, n_vertexs, n_anells, cap_v, cap_a, c->Pol.Fitxer, &e->Poligons[q],
                                                 c->Arc.Fitxer, e->Arcs, e->NArcs))
                    return TALL_ERROR;
                if (*n_anells && PuntDinsPoligon(*vertexs, *n_vertexs, *n_anells, &v0, nullptr, 0) == DINS_POLIGON) {
                    p = q;
                    trobat = true;
                }
            }
            if (!trobat) {
                *poligon = 0;
                if (!permissiu) return TALL_NO_PARTEIX;
                *sentits = CopiaHeapTall(sentit, 0);
                return *sentits ? TALL_ANALITZAT : TALL_ERROR;
            }
        }
    }
    if (p >= e->NPoligons) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return TALL_ERROR;
    }
    *poligon = p;
    const REGISTRE_POLIGON &rp = e->Poligons[p];
    if (n_cadenes > 1) {
        if (LlegeixNodesInicialsPoligon(c, e, &nodes, &cap_n, &n_n, &rp, e->Arcs)) return TALL_ERROR;
        std::sort(nodes, nodes + n_n);
        for (uint32_t k = 1; k < n_cadenes; k++) {
            if (!std::binary_search(nodes, nodes + n_n, inici[k])) return Intern(__LINE__, TALL_NO_PARTEIX);
            if (!std::binary_search(nodes, nodes + n_n, fi[k])) return Intern(__LINE__, TALL_NO_PARTEIX);
        }
    }
    // The polygon's list, checked against the file.
    std::vector<ENTRADA_LLISTA_ARCS> llista(rp.N_ARCS);
    const int64_t mida = MidaFitxerGiraArc(c->Pol.Fitxer, c->Pol.NomFitxer);
    if (mida < 0) return TALL_ERROR;
    if (uint64_t(rp.OffsetLlistaArcs) + uint64_t(rp.N_ARCS) * MIDA_ENTRADA_LLISTA_ARCS > uint64_t(mida)) {
        MostraMissatgeErrorId(20, c->Pol.NomFitxer);
        return TALL_ERROR;
    }
    if (!llista.empty() &&
        !LlegeixAGiraArc(c->Pol.Fitxer, rp.OffsetLlistaArcs, llista.data(), llista.size() * MIDA_ENTRADA_LLISTA_ARCS, c->Pol.NomFitxer))
        return TALL_ERROR;
    tanca.Ara();
    std::vector<ENTRADA_LLISTA_ARCS> toc, no_toc;
    uint32_t toca_e = 0, toca_i = 0;
    ExtremTallCadena slots[2];
    uint32_t primer_entrada = 0;
    std::vector<std::pair<int, int>> anells_plens; // slots filled per ring
    for (uint32_t j = 0; j < llista.size(); j++) {
        const ENTRADA_LLISTA_ARCS &en = llista[j];
        if (en.arc >= e->NArcs) {
            MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
            return TALL_ERROR;
        }
        const REGISTRE_ARC &a = e->Arcs[en.arc];
        const uint32_t node = (en.flags & LLISTA_ARC_INVERTIT) ? a.NODE_FI : a.NODE_INI;
        for (uint32_t k = 0; k < n_cadenes; k++)
            for (uint8_t extrem = 0; extrem < 2; extrem++) {
                if ((extrem ? fi[k] : inici[k]) != node) continue;
                bool ja = false;
                for (const ExtremTallCadena &s : slots)
                    if (s.cadena == int32_t(k) && s.extrem == extrem && s.node == int32_t(node)) ja = true;
                if (ja) continue;
                if (slots[1].cadena != -1) return Intern(__LINE__, TALL_NO_PARTEIX);
                ExtremTallCadena &s = slots[0].cadena == -1 ? slots[0] : slots[1];
                s = ExtremTallCadena{int32_t(k), extrem, int32_t(node)};
                if (en.flags & LLISTA_ARC_EXTERIOR) toca_e = 1;
                else toca_i = 1;
            }
        if (!(en.flags & LLISTA_ARC_TANCA_ANELL)) continue;
        const int plens = (slots[0].cadena != -1) + (slots[1].cadena != -1);
        if (plens == 0) no_toc.insert(no_toc.end(), llista.begin() + primer_entrada, llista.begin() + j + 1);
        else {
            if (plens == 1) {
                *cap = permissiu != 0;
                return Intern(__LINE__, permissiu ? TALL_ERROR : TALL_NO_PARTEIX);
            }
            if (slots[0].cadena == slots[1].cadena && slots[0].node != slots[1].node && !(en.flags & LLISTA_ARC_EXTERIOR)) {
                *tancat = 2;
                if (n_cadenes > 1) {
                    *cap = permissiu != 0;
                    return Intern(__LINE__, permissiu ? TALL_ERROR : TALL_NO_PARTEIX);
                }
            }
            toc.insert(toc.end(), llista.begin() + primer_entrada, llista.begin() + j + 1);
        }
        anells_plens.push_back({plens, 0});
        slots[0] = slots[1] = ExtremTallCadena{};
        primer_entrada = j + 1;
    }
    if (*tancat == 0 && !toca_e && !(per_fitxers && permissiu)) {
        uint32_t dos = 0;
        bool falla = false;
        for (const auto &x : anells_plens) {
            if (x.first == 2) dos++;
            if (x.first == 1) falla = true;
        }
        if (falla || n_cadenes != 2 || dos != 2) {
            *un = per_fitxers;
            return Intern(__LINE__, per_fitxers ? TALL_ERROR : TALL_NO_PARTEIX);
        }
    }
    *sentits = CopiaHeapTall(sentit, 0);
    *llista_pol = CopiaHeapTall(llista, 0);
    *tocats = CopiaHeapTall(toc, size_t(rp.N_ARCS) + 2 * total);
    *no_tocats = CopiaHeapTall(no_toc, rp.N_ARCS);
    if (!*sentits || !*llista_pol || !*tocats || !*no_tocats) {
        free(*sentits);
        free(*llista_pol);
        free(*tocats);
        free(*no_tocats);
        *sentits = nullptr;
        *llista_pol = *tocats = *no_tocats = nullptr;
        return TALL_ERROR;
    }
    *toca_exterior = toca_e;
    *toca_interior = toca_i;
    *n_tocats = uint32_t(toc.size());
    *n_no_tocats = uint32_t(no_toc.size());
    return TALL_ANALITZAT;
}

} // namespace

int AnalitzaTallPoligon(CONJUNT_FITXERS_VECTOR *c, const uint32_t *arcs_tall, const uint32_t *arcs_per_cadena, uint32_t n_cadenes,
                        ESTRUCTURA_TOPOLOGICA *e, int informa, uint8_t **sentits, uint32_t *n_total, uint8_t *tancat,
                        uint32_t *poligon, PUNT_2D **vertexs, uint32_t **n_vertexs, uint32_t *n_anells, uint32_t *cap_v,
                        uint32_t *cap_a, ENTRADA_LLISTA_ARCS **llista_pol, ENTRADA_LLISTA_ARCS **tocats,
                        ENTRADA_LLISTA_ARCS **no_tocats, uint32_t *toca_exterior, uint32_t *toca_interior, uint32_t *n_tocats,
                        uint32_t *n_no_tocats, uint32_t donat, int permissiu)
{
    bool un = false, cap = false;
    return AnalitzaTallComu(c, arcs_tall, arcs_per_cadena, n_cadenes, e, informa, sentits, n_total, tancat, poligon, vertexs, n_vertexs,
                            n_anells, cap_v, cap_a, llista_pol, tocats, no_tocats, toca_exterior, toca_interior, n_tocats, n_no_tocats,
                            donat, permissiu, false, &un, &cap);
}

int AnalitzaTallPoligonDivisio(CONJUNT_FITXERS_VECTOR *c, const uint32_t *arcs_tall, const uint32_t *arcs_per_cadena, uint32_t n_cadenes,
                               ESTRUCTURA_TOPOLOGICA *e, int informa, uint8_t **sentits, uint32_t *n_total, uint8_t *tancat,
                               uint32_t *poligon, PUNT_2D **vertexs, uint32_t **n_vertexs, uint32_t *n_anells, uint32_t *cap_v,
                               uint32_t *cap_a, ENTRADA_LLISTA_ARCS **llista_pol, ENTRADA_LLISTA_ARCS **tocats,
                               ENTRADA_LLISTA_ARCS **no_tocats, uint32_t *toca_exterior, uint32_t *toca_interior, uint32_t *n_tocats,
                               uint32_t *n_no_tocats, uint32_t donat, int permissiu)
{
    bool un = false, cap = false;
    const int r = AnalitzaTallComu(c, arcs_tall, arcs_per_cadena, n_cadenes, e, informa, sentits, n_total, tancat, poligon, vertexs,
                                   n_vertexs, n_anells, cap_v, cap_a, llista_pol, tocats, no_tocats, toca_exterior, toca_interior, n_tocats,
                                   n_no_tocats, donat, permissiu, false, &un, &cap);
    return r == TALL_ERROR && cap ? TALL_NO_PARTEIX : r;
}

int AnalitzaTallPoligonFitxers(const char *pol, const char *arc, const uint32_t *arcs_tall, const uint32_t *arcs_per_cadena,
                               uint32_t n_cadenes, ESTRUCTURA_TOPOLOGICA *e, int informa, uint8_t **sentits, uint32_t *n_total,
                               uint8_t *tancat, PUNT_2D **vertexs, uint32_t **n_vertexs, uint32_t *n_anells, uint32_t *cap_v,
                               uint32_t *cap_a, ENTRADA_LLISTA_ARCS **llista_pol, ENTRADA_LLISTA_ARCS **tocats,
                               ENTRADA_LLISTA_ARCS **no_tocats, uint32_t *toca_exterior, uint32_t *toca_interior, uint32_t *n_tocats,
                               uint32_t *n_no_tocats, const uint32_t *donat, int permissiu)
{
    if (!pol || !pol[0] || !arc || !arc[0]) return TALL_NO_PARTEIX;
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, pol, arc, nullptr);
    uint32_t p = donat ? *donat : 0;
    bool un = false, cap = false;
    const int r = AnalitzaTallComu(&c, arcs_tall, arcs_per_cadena, n_cadenes, e, informa, sentits, n_total, tancat, &p, vertexs, n_vertexs,
                                   n_anells, cap_v, cap_a, llista_pol, tocats, no_tocats, toca_exterior, toca_interior, n_tocats,
                                   n_no_tocats, donat ? *donat : 0, permissiu, true, &un, &cap);
    // Only arcs that do not follow one another and the final test answer 1 here; every other failure, 9.
    return r == TALL_ERROR && !un ? TALL_NO_PARTEIX : r;
}
