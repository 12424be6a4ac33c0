// The polygons that a chosen subset of a layer's arcs encloses, built by the polygon builder without
// touching the layer, and the polygon that one ring of a polygon closes together with the outer polygon's
// arcs that lie inside it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/temporal.h"
#include "geometry/geometri.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_es.h"
#include "topo/GiraPol.h"
#include "topo/ciclarX.h"

namespace {

std::string SenseExtensioSeleccio(const char *nom)
{
    std::string s = nom ? nom : "";
    const size_t barra = s.find_last_of("/\\"), punt = s.find_last_of('.');
    if (punt != std::string::npos && (barra == std::string::npos || punt > barra)) s.resize(punt);
    return s;
}

} // namespace

void AlliberaPoligonsArcsSeleccionats(CONTEXT_CICLAR *ctx)
{
    AlliberaCiclar(ctx);
    free(ctx->Nodes);
    free(ctx->NomArcs);
    free(ctx->NomPoligons);
    free(ctx->Poligons);
    free(ctx->Arcs);
    ctx->Nodes = nullptr;
    ctx->NomArcs = ctx->NomPoligons = nullptr;
    ctx->Poligons = nullptr;
    ctx->Arcs = nullptr;
}

int ConstrueixPoligonsArcsSeleccionats(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, CONTEXT_CICLAR *ctx, uint32_t n_arcs,
                                       const uint32_t *arcs, uint8_t escriu, uint8_t opcio_penjants)
{
    memset(ctx, 0, sizeof *ctx);
    if (!c || !e || !e->Arcs || (n_arcs && !arcs)) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    PETICIO_OBERTURA pet;
    if (ObreArcsNodesLecturaConjunt(c, e, &pet)) return 1;
    struct Tanca {
        CONJUNT_FITXERS_VECTOR *c;
        PETICIO_OBERTURA *p;
        CONTEXT_CICLAR *ctx;
        ~Tanca()
        {
            free(ctx->Nodes);
            ctx->Nodes = nullptr;
            ctx->FitxerArcs = ctx->FitxerNodes = nullptr;
            TancaConjuntFitxersVector(c, p);
        }
    } tanca{c, &pet, ctx};
    ctx->ModeCiclat = MODE_CICLAT_SELECCIO;
    ctx->NCondicionsSeleccio = 1;
    ctx->AtributsArcsPreparats = 1; // the selection is given, not read from the arc table
    ctx->TractamentPenjants = 2;
    ctx->Opcions = (opcio_penjants ? CICLAR_PENJANTS : 0u) | (escriu ? 0u : CICLAR_SENSE_AREES);
    const CAPCALERA_VECTOR &ca = c->Arc.Capcalera;
    // Once per run: every split and merge builds over the arcs, twice for a split.
    static bool avisat = false;
    if (ca.VersioMajor == 1 && ca.VersioMinor == 1 && !(ca.flags & VEC_ESTRUCTURAT) && !avisat) {
        avisat = true;
        MostraMissatgeInformacio(FormataMissatge(7964).c_str());
    }
    char *tmp = CreaNomFitxerTemporal("TMP$", nullptr, 10, 0);
    ctx->NomPoligons = tmp ? strdup(tmp) : nullptr;
    free(tmp);
    ctx->NomArcs = strdup(SenseExtensioSeleccio(c->Arc.NomFitxer).c_str());
    ctx->FitxerArcs = c->Arc.Fitxer;
    ctx->FitxerNodes = c->Nod.Fitxer;
    ctx->NArcs = ca.nElements;
    ctx->NNodes = c->Nod.Capcalera.nElements;
    if (ctx->NArcs != e->NArcs || ctx->NNodes != e->NNodes) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    ctx->Arcs = static_cast<REGISTRE_ARC *>(malloc(std::max<size_t>(1, size_t(ctx->NArcs) * sizeof(REGISTRE_ARC))));
    ctx->Nodes = static_cast<REGISTRE_NODE *>(malloc(std::max<size_t>(1, size_t(ctx->NNodes) * sizeof(REGISTRE_NODE))));
    std::vector<uint32_t> triats(arcs, arcs + n_arcs);
    std::sort(triats.begin(), triats.end());
    triats.erase(std::unique(triats.begin(), triats.end()), triats.end());
    if (!triats.empty() && triats.back() >= ctx->NArcs) {
        MostraMissatgeError(FormataText("%s >= %s", FormataMissatge(371).c_str(), FormataMissatge(7242).c_str()).c_str());
        return 1;
    }
    ctx->ArcsSeleccionats = static_cast<uint32_t *>(malloc(std::max<size_t>(1, triats.size() * sizeof(uint32_t))));
    if (!ctx->NomPoligons || !ctx->NomArcs || !ctx->Arcs || !ctx->Nodes || !ctx->ArcsSeleccionats) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    if (ctx->NArcs) memcpy(ctx->Arcs, e->Arcs, size_t(ctx->NArcs) * sizeof(REGISTRE_ARC));
    if (ctx->NNodes) memcpy(ctx->Nodes, e->Nodes, size_t(ctx->NNodes) * sizeof(REGISTRE_NODE));
    if (!triats.empty()) memcpy(ctx->ArcsSeleccionats, triats.data(), triats.size() * sizeof(uint32_t));
    ctx->NArcsSeleccionats = uint32_t(triats.size());
    if (IniciaCiclar(ctx) || PreparaCiclar(ctx)) return 1;
    if (ctx->NArcsActius == 0) return 0;
    EliminaArcsPenjants(ctx->FitxerNodes, ctx->NArcs, ctx->NNodes, ctx->Arcs, ctx->Nodes, ctx->CostatsArcs, &ctx->NArcsActius,
                        opcio_penjants ? 1 : 0);
    if (ctx->NArcsActius == 0) return 0;
    if (ConstrueixAnells(ctx)) return 1;
    if (escriu) {
        // The polygon-file writer reads the arc file again through the context's stream.
        if (EscriuFitxerPoligons(ctx)) return 1;
    }
    return 0;
}

int PreparaCiclarArcs(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, CONTEXT_CICLAR *ctx, uint32_t n_arcs, const uint32_t *arcs)
{
    return ConstrueixPoligonsArcsSeleccionats(c, e, ctx, n_arcs, arcs, 0, 0);
}

int ConstrueixPoligonArcsInteriors(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, const PUNT_2D *punt, const PUNT_2D *anell,
                                   uint32_t n_anell, ENTRADA_LLISTA_ARCS *resultat, uint32_t *n_resultat,
                                   const ENTRADA_LLISTA_ARCS *llista0, uint32_t n_llista0, CONTEXT_CICLAR *ctx,
                                   int32_t *poligon, uint8_t escriu)
{
    *poligon = -1;
    if (n_llista0 == 0) return 0;
    if (!c || !e || !e->Arcs || !anell || n_anell < 4 || !resultat || !n_resultat) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    const uint32_t referencia = resultat[0].arc;
    PETICIO_OBERTURA pet;
    InicialitzaPeticioObertura(&pet);
    pet.Obre[SLOT_CONJUNT_POL] = pet.Obre[SLOT_CONJUNT_NOD] = 0;
    CopiaCadenaAcotada(pet.Mode[SLOT_CONJUNT_ARC], "rb", sizeof pet.Mode[SLOT_CONJUNT_ARC]);
    if (ObreConjuntFitxersVector(c, e, &pet)) return 1;
    TancaConjuntAlSortir tanca(c, &pet);
    ENVOLUPANTS_BLOCS blocs{};
    if (!CreaEnvolupantsPerBlocs(&blocs, anell, &n_anell, 1)) {
        AlliberaEnvolupantsPerBlocs(&blocs);
        return 1;
    }
    std::vector<uint32_t> triats;
    for (uint32_t k = 0; k < n_llista0; k++) {
        const uint32_t a = llista0[k].arc;
        if (a >= e->NArcs) {
            AlliberaEnvolupantsPerBlocs(&blocs);
            MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
            return 1;
        }
        const REGISTRE_ARC &ra = e->Arcs[a];
        PUNT_2D v[3];
        const uint32_t quants = std::min<uint32_t>(ra.N_VERTEXS, 3);
        if (quants < 2 || !LlegeixAGiraArc(c->Arc.Fitxer, ra.OffsetPrimerVertex, v, sizeof(PUNT_2D) * quants, c->Arc.NomFitxer)) {
            AlliberaEnvolupantsPerBlocs(&blocs);
            if (quants < 2) MostraMissatgeErrorId(101, c->Arc.NomFitxer);
            return 1;
        }
        const PUNT_2D p = ra.N_VERTEXS > 2 ? v[1] : PUNT_2D{(v[0].x + v[1].x) / 2, (v[0].y + v[1].y) / 2};
        const int r = PuntDinsPoligon(anell, &n_anell, 1, &p, &blocs, 0.00001);
        if (r == 9 || r == ERROR_PUNT_POLIGON) {
            AlliberaEnvolupantsPerBlocs(&blocs);
            return 1;
        }
        if (r == 1 || r == 2) triats.push_back(a);
    }
    AlliberaEnvolupantsPerBlocs(&blocs);
    if (ConstrueixPoligonsArcsSeleccionats(c, e, ctx, uint32_t(triats.size()), triats.data(), escriu, 0)) return 1;
    uint32_t tria = 0;
    bool trobat = false;
    std::vector<uint32_t> inici(size_t(ctx->NPoligons) + 1, 0);
    for (uint32_t q = 0; q < ctx->NPoligons; q++) inici[q + 1] = inici[q] + ctx->Poligons[q].N_ARCS;
    if (punt && ctx->NPoligons > 0) {
        const char *unitats = nullptr;
        if (CercaPoligonDelPunt(&tria, ctx->AnellsPoligons, ctx->NPoligons, punt, unitats) > 0 && tria > 0) trobat = true;
    } else if (referencia < ctx->NArcs && ctx->CostatsArcs) {
        const int32_t s0 = ctx->CostatsArcs[2 * referencia].Poligon, s1 = ctx->CostatsArcs[2 * referencia + 1].Poligon;
        for (uint32_t q = 1; q < ctx->NPoligons && !trobat; q++) {
            if (int32_t(q) != s0 && int32_t(q) != s1) continue;
            for (uint32_t k = inici[q]; k < inici[q + 1] && !trobat; k++)
                if (ctx->LlistaArcsPoligons[k].Arc == referencia) {
                    tria = q;
                    trobat = true;
                }
        }
    }
    if (!trobat || inici[ctx->NPoligons] > ctx->NEntradesLlista) {
        // The polygon file written for this query goes with the failure.
        if (escriu && ctx->NomPoligons) {
            const std::string f = std::string(ctx->NomPoligons) + ".pol";
            if (AccesFitxer(f.c_str(), 0) == 0) EsborraFitxer(f.c_str());
        }
        MostraMissatgeErrorId(486, 11540L, MODUL_GIRAPOL);
        return 1;
    }
    *n_resultat = 0;
    for (uint32_t k = inici[tria]; k < inici[tria + 1]; k++)
        resultat[(*n_resultat)++] = ENTRADA_LLISTA_ARCS{ctx->LlistaArcsPoligons[k].Indicadors, ctx->LlistaArcsPoligons[k].Arc};
    *poligon = int32_t(tria);
    return 0;
}

int ConstrueixPoligonTancatPerAnell(CONJUNT_FITXERS_VECTOR *c, uint32_t poligon, uint32_t arc_referencia, const PUNT_2D *punt,
                                    ESTRUCTURA_TOPOLOGICA *e, PUNT_2D **vertexs, uint32_t **n_vertexs, uint32_t *n_anells,
                                    uint32_t *cap_v, uint32_t *cap_a, ENTRADA_LLISTA_ARCS **resultat, uint32_t *n_resultat)
{
    *n_anells = 0;
    if (n_resultat) *n_resultat = 0;
    if (resultat) *resultat = nullptr;
    if (!c || !e || !e->Poligons || poligon >= e->NPoligons) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    const REGISTRE_POLIGON &rp = e->Poligons[poligon], &r0 = e->Poligons[0];
    if (rp.N_ARCS == 0 || r0.N_ARCS == 0) return 0;
    PETICIO_OBERTURA pet;
    InicialitzaPeticioObertura(&pet);
    pet.Obre[SLOT_CONJUNT_NOD] = 0;
    CopiaCadenaAcotada(pet.Mode[SLOT_CONJUNT_POL], "rb", sizeof pet.Mode[SLOT_CONJUNT_POL]);
    CopiaCadenaAcotada(pet.Mode[SLOT_CONJUNT_ARC], "rb", sizeof pet.Mode[SLOT_CONJUNT_ARC]);
    if (ObreConjuntFitxersVector(c, e, &pet)) return 1;
    CONTEXT_CICLAR ctx{};
    PUNT_2D *v = nullptr;
    uint32_t *nv = nullptr, na = 0, cv = 0, ca = 0;
    struct Tanca {
        CONJUNT_FITXERS_VECTOR *c;
        PETICIO_OBERTURA *p;
        CONTEXT_CICLAR *ctx;
        PUNT_2D **v;
        uint32_t **nv;
        ~Tanca()
        {
            AlliberaPoligonsArcsSeleccionats(ctx);
            free(*v);
            free(*nv);
            TancaConjuntFitxersVector(c, p);
        }
    } tanca{c, &pet, &ctx, &v, &nv};
    std::vector<ENTRADA_LLISTA_ARCS> llista(rp.N_ARCS), llista0(r0.N_ARCS);
    for (auto [r, l] : {std::pair{&rp, &llista}, std::pair{&r0, &llista0}})
        if (!LlegeixAGiraArc(c->Pol.Fitxer, r->OffsetLlistaArcs, l->data(), size_t(r->N_ARCS) * MIDA_ENTRADA_LLISTA_ARCS,
                             c->Pol.NomFitxer))
            return 1;
    if (LlegeixAnellsRegistrePoligon(&v, &nv, &na, &cv, &ca, c->Pol.Fitxer, &rp, c->Arc.Fitxer, e->Arcs, e->NArcs)) return 1;
    // The ring whose closing entry carries the reference arc (ring 0 when none does).
    uint32_t anell = 0, comptador = 0;
    for (uint32_t k = 0; k < rp.N_ARCS; k++)
        if (llista[k].flags & LLISTA_ARC_TANCA_ANELL) {
            if (llista[k].arc == arc_referencia) anell = comptador;
            comptador++;
        }
    if (anell >= na) anell = 0;
    uint64_t o = 0;
    for (uint32_t k = 0; k < anell; k++) o += nv[k];
    std::vector<ENTRADA_LLISTA_ARCS> tria(r0.N_ARCS + 1);
    tria[0] = ENTRADA_LLISTA_ARCS{0, arc_referencia};
    uint32_t n_tria = 0;
    int32_t triat = -1;
    // Nothing is written: the chosen polygon's rings come from its arc list.
    if (ConstrueixPoligonArcsInteriors(c, e, punt, v + o, nv[anell], tria.data(), &n_tria, llista0.data(), r0.N_ARCS, &ctx, &triat, 0))
        return 1;
    if (triat < 0) return 0;
    if (LlegeixAnellsLlistaArcs(vertexs, n_vertexs, n_anells, cap_v, cap_a, tria.data(), n_tria, c->Arc.Fitxer, e->Arcs, e->NArcs))
        return 1;
    if (resultat && n_resultat) {
        *resultat = static_cast<ENTRADA_LLISTA_ARCS *>(malloc(std::max<size_t>(1, size_t(n_tria) * sizeof(ENTRADA_LLISTA_ARCS))));
        if (!*resultat) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        if (n_tria) memcpy(*resultat, tria.data(), size_t(n_tria) * sizeof(ENTRADA_LLISTA_ARCS));
        *n_resultat = n_tria;
    }
    return 0;
}
