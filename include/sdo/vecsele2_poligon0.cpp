// Polygon 0 of a saved polygon selection rebuilt over the free arc sides: its rings traced by angle at the
// nodes, their marks taken from the polygons built over the selection's boundary when the source marks its
// rings, and its table record.
#include "sdo/vecsele2_intern.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/temporal.h"
#include "geometry/mesurpla.h"
#include "topo/GiraPol.h"
#include "topogen/estructuracio.h"

namespace {

// number) that has exactly one free side slot (2a reversed, 2a + 1 in the arc's direction); *seguent skips
// the arcs passed, whose sides never become free again. sentit: 1 when the free slot is the arc's own
// direction. -1 when none is left.
int64_t CercaArcInicialAnell(const std::vector<uint32_t> &inicis, size_t *seguent, const std::vector<uint8_t> &usat,
                             uint8_t *sentit)
{
    for (; *seguent < inicis.size(); ++*seguent) {
        const size_t a = inicis[*seguent];
        if (int(!usat[2 * a]) + int(!usat[2 * a + 1]) != 1) continue;
        *sentit = usat[2 * a + 1] ? 0 : 1;
        return int64_t(a);
    }
    return -1;
}

// ---- Ring flags of polygon 0 from the polygons built over the selection's boundary ----

// The entries of a list whose arc is a boundary arc, in their order.
void FiltraArcsDeLlista(std::vector<ENTRADA_LLISTA_ARCS> *llista, const std::vector<bool> &frontera)
{
    size_t n = 0;
    for (const ENTRADA_LLISTA_ARCS &e : *llista)
        if (e.arc < frontera.size() && frontera[e.arc]) (*llista)[n++] = e;
    llista->resize(n);
}

// 1 when some entry of a lies on an arc marked in arcs_b.
bool ComparteixenArc(const ENTRADA_ARC_CICLAR *a, uint32_t n, const std::vector<bool> &arcs_b)
{
    for (uint32_t k = 0; k < n; k++)
        if (a[k].Arc < arcs_b.size() && arcs_b[a[k].Arc]) return true;
    return false;
}

// Each reference entry walks the side of its arc that the saved polygon does not: its reversed bit the
// inverse of the saved entry's on that arc. The outer bit stays the one of the built ring, which already
// has polygon 0 on its side: the saved polygon's own ring there may be an outer ring around an area that
// other saved polygons close (a hole of polygon 0's that is an outer ring of it), so its inverse would be
// wrong. An arc without a saved entry is an inconsistency (486); its entry keeps its bits.
int CopiaSentitsAnell(std::vector<ENTRADA_LLISTA_ARCS> *referencia, const std::vector<int16_t> &desat)
{
    int r = 0;
    for (ENTRADA_LLISTA_ARCS &e : *referencia) {
        if (e.arc >= desat.size() || desat[e.arc] < 0) {
            ErrorInternVecsele(__LINE__);
            r = 1;
            continue;
        }
        e.flags = uint8_t((e.flags & ~LLISTA_ARC_INVERTIT) | ((desat[e.arc] & LLISTA_ARC_INVERTIT) ? 0 : LLISTA_ARC_INVERTIT));
    }
    return r;
}

// The reference list from the polygons built over the boundary arcs: the built polygon 0's entries, then
// those of every built polygon that shares no arc with it and lies on the free side of its arcs (an area
// the selection surrounds; an island of the selection inside such an area is a built polygon on the saved
// side and is left out, its arcs already listed by the area around it). The source's polygon 0 list,
// kept to its boundary arcs, must be part of it: those sides are free. The built rings' marks are kept.
int PreparaAnellsPoligon0(const CONTEXT_CICLAR &ctx, std::vector<ENTRADA_LLISTA_ARCS> llista0, const std::vector<bool> &frontera,
                          const std::vector<uint8_t> &usat, const std::vector<int16_t> &desat, std::vector<ENTRADA_LLISTA_ARCS> *referencia)
{
    referencia->clear();
    if (ctx.NPoligons == 0 || !ctx.Poligons || !ctx.LlistaArcsPoligons) return 0;
    std::vector<uint64_t> inici(size_t(ctx.NPoligons) + 1, 0);
    for (uint32_t q = 0; q < ctx.NPoligons; q++) inici[q + 1] = inici[q] + ctx.Poligons[q].N_ARCS;
    if (inici.back() > ctx.NEntradesLlista && ctx.NEntradesLlista) {
        ErrorInternVecsele(__LINE__);
        return 1;
    }
    std::vector<bool> de_p0(frontera.size(), false);
    for (uint64_t k = inici[0]; k < inici[1]; k++) {
        const ENTRADA_ARC_CICLAR &a = ctx.LlistaArcsPoligons[k];
        if (a.Arc < de_p0.size()) de_p0[a.Arc] = true;
        referencia->push_back(ENTRADA_LLISTA_ARCS{a.Indicadors, a.Arc});
    }
    for (uint32_t q = 1; q < ctx.NPoligons; q++) {
        const ENTRADA_ARC_CICLAR *l = ctx.LlistaArcsPoligons + inici[q];
        const uint32_t n = uint32_t(inici[q + 1] - inici[q]);
        if (n == 0 || ComparteixenArc(l, n, de_p0) || l[0].Arc >= frontera.size()) continue;
        const size_t slot = 2 * size_t(l[0].Arc) + ((l[0].Indicadors & LLISTA_ARC_INVERTIT) ? 0 : 1);
        if (usat[slot]) continue;
        for (uint32_t k = 0; k < n; k++) referencia->push_back(ENTRADA_LLISTA_ARCS{l[k].Indicadors, l[k].Arc});
    }
    // The source's polygon 0 on boundary arcs.
    FiltraArcsDeLlista(&llista0, frontera);
    std::vector<bool> a_referencia(frontera.size(), false);
    for (const ENTRADA_LLISTA_ARCS &x : *referencia)
        if (x.arc < a_referencia.size()) a_referencia[x.arc] = true;
    for (const ENTRADA_LLISTA_ARCS &x : llista0)
        if (!a_referencia[x.arc]) {
            ErrorInternVecsele(__LINE__);
            return 1;
        }
    return CopiaSentitsAnell(referencia, desat);
}

// The boundary arcs as a layer of their own, in two temporary files: arcs numbered in the order of their
// numbers in the source, the nodes they reach likewise, each node's list kept to them in its order. The
// polygon builder then walks them as it would walk them among all the source's arcs (every other arc is
// out of its way), at the cost of the boundary and not of the layer.
struct SubcapaFrontera {
    std::vector<REGISTRE_ARC> arcs;
    std::vector<REGISTRE_NODE> nodes;
    FILE *farc = nullptr, *fnod = nullptr;
    char *nom_arc = nullptr, *nom_nod = nullptr;
    ~SubcapaFrontera()
    {
        if (farc) TancaFitxerTemporal(farc, nom_arc);
        if (fnod) TancaFitxerTemporal(fnod, nom_nod);
    }
};

bool EscriuTemporalFrontera(FILE *f, const std::string &b)
{
    return fwrite(b.data(), 1, b.size(), f) == b.size() && fflush(f) == 0 && fseek(f, 0, SEEK_SET) == 0;
}

// The new number of x among the sorted numbers v.
uint32_t NumeroNouFronteraSel(const std::vector<uint32_t> &v, uint32_t x)
{
    return uint32_t(std::lower_bound(v.begin(), v.end(), x) - v.begin());
}

// The boundary's node file image in *bn: the records of the nodes it reaches (sorted source numbers), then
// each node's list kept to the boundary arcs on a multiple of 8. 0 done; 1 after the message.
int FesNodesFronteraSel(const std::string &nod, const std::vector<uint32_t> &frontera, const std::vector<uint32_t> &nodes,
                        SubcapaFrontera *s, std::string *bn)
{
    const uint32_t k = uint32_t(frontera.size()), m = SelU32(nod, 40);
    std::string llistes;
    const uint64_t inici_llistes = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * nodes.size();
    s->nodes.resize(nodes.size());
    for (size_t j = 0; j < nodes.size(); j++) {
        const uint32_t n = nodes[j];
        if (n >= m || MIDA_CAPCALERA_VECTOR + 8ull * n + 8 > nod.size()) {
            ErrorInternVecsele(__LINE__);
            return 1;
        }
        const uint16_t n_arcs = SelU16(nod, 48 + 8ull * n);
        const uint32_t off = SelU32(nod, 52 + 8ull * n);
        if (uint64_t(off) + 4ull * n_arcs > nod.size()) {
            ErrorInternVecsele(__LINE__);
            return 1;
        }
        REGISTRE_NODE &r = s->nodes[j];
        r.ARCS_A_NOD = 0;
        r.TIPUS_NODE = uint8_t(nod[48 + 8ull * n + 2]);
        r.OffsetLlistaArcs = uint32_t(inici_llistes + llistes.size());
        for (uint32_t q = 0; q < n_arcs; q++) {
            const uint32_t b = SelU32(nod, off + 4ull * q);
            const uint32_t i = NumeroNouFronteraSel(frontera, b);
            if (i < k && frontera[i] == b) {
                SelAfegeixU32(&llistes, i);
                r.ARCS_A_NOD++;
            }
        }
        llistes.append((8 - llistes.size() % 8) % 8, '\0');
    }
    *bn = nod.substr(0, MIDA_CAPCALERA_VECTOR);
    SelPosaU32(bn, 40, uint32_t(nodes.size()));
    for (const REGISTRE_NODE &r : s->nodes) {
        bn->push_back(char(r.ARCS_A_NOD & 0xFF));
        bn->push_back(char(r.ARCS_A_NOD >> 8));
        bn->push_back(char(r.TIPUS_NODE));
        bn->push_back('\0');
        SelAfegeixU32(bn, r.OffsetLlistaArcs);
    }
    *bn += llistes;
    return 0;
}

// The boundary's arc file image in *ba: records with the new node numbers, then their vertices in the same
// order. Heights are not needed to build polygons: the file is flat. 0 done; 1 after the message.
int FesArcsFronteraSel(const std::string &geom, const std::vector<REGISTRE_ARC> &arcs, const std::vector<uint32_t> &frontera,
                       const std::vector<uint32_t> &nodes, SubcapaFrontera *s, std::string *ba)
{
    const uint32_t k = uint32_t(frontera.size());
    std::string vertexs;
    *ba = geom.substr(0, MIDA_CAPCALERA_VECTOR);
    (*ba)[7] = char(uint8_t((*ba)[7]) & ~VEC_3D);
    SelPosaU32(ba, 40, k);
    uint64_t offset = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * k;
    s->arcs.resize(k);
    for (uint32_t i = 0; i < k; i++) {
        REGISTRE_ARC r = arcs[frontera[i]];
        const uint64_t bytes = 16ull * r.N_VERTEXS;
        if (uint64_t(r.OffsetPrimerVertex) + bytes > geom.size() || offset + bytes > UINT32_MAX) {
            MostraMissatgeErrorId(62);
            return 1;
        }
        vertexs.append(geom, r.OffsetPrimerVertex, size_t(bytes));
        r.OffsetPrimerVertex = uint32_t(offset);
        offset += bytes;
        r.NODE_INI = NumeroNouFronteraSel(nodes, r.NODE_INI);
        r.NODE_FI = NumeroNouFronteraSel(nodes, r.NODE_FI);
        s->arcs[i] = r;
        uint8_t buf[MIDA_REGISTRE_ARC];
        CodificaRegistreArc(buf, &r);
        ba->append(reinterpret_cast<const char *>(buf), MIDA_REGISTRE_ARC);
    }
    *ba += vertexs;
    return 0;
}

// 0 written, 1 after the message.
int EscriuSubcapaFrontera(const std::string &geom, const std::vector<REGISTRE_ARC> &arcs, const std::string &nod,
                          const std::vector<uint32_t> &frontera, SubcapaFrontera *s)
{
    if (nod.size() < MIDA_CAPCALERA_VECTOR || geom.size() < MIDA_CAPCALERA_VECTOR) {
        ErrorInternVecsele(__LINE__);
        return 1;
    }
    std::vector<uint32_t> nodes;
    for (uint32_t a : frontera) {
        nodes.push_back(arcs[a].NODE_INI);
        nodes.push_back(arcs[a].NODE_FI);
    }
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    std::string bn, ba;
    if (FesNodesFronteraSel(nod, frontera, nodes, s, &bn) || FesArcsFronteraSel(geom, arcs, frontera, nodes, s, &ba)) return 1;
    for (auto [f, nom, b] : {std::tuple{&s->farc, &s->nom_arc, &ba}, std::tuple{&s->fnod, &s->nom_nod, &bn}}) {
        *f = ObreFitxerTemporal(nom);
        if (!*f) {
            MostraMissatgeErrorId(42, "TMP");
            return 1;
        }
        if (!EscriuTemporalFrontera(*f, *b)) {
            MostraMissatgeErrorId(64, *nom);
            return 1;
        }
    }
    return 0;
}

} // namespace

// Ring-flag mode: the boundary arcs (exactly one free side), the polygons built over them alone, and the
// reference list whose marks polygon 0's rings take. The builder reads the arc file's documentation (its
// units) under the source's name and the arcs from the boundary's own files. 0 done (an empty list when
// nothing is free), 1 after the message.
int PreparaLlistaPoligon0(const CONTEXT_SELECCIO *c, const std::string &geom, const std::vector<REGISTRE_ARC> &arcs,
                          const std::string &nod, const std::vector<ENTRADA_LLISTA_ARCS> &llista0, const std::vector<bool> &de_capa,
                          const std::vector<uint8_t> &usat, const std::vector<int16_t> &desat,
                          std::vector<ENTRADA_LLISTA_ARCS> *referencia)
{
    referencia->clear();
    const uint32_t na = uint32_t(de_capa.size());
    std::vector<bool> frontera(na, false);
    std::vector<uint32_t> arcs_frontera;
    for (uint32_t a = 0; a < na; a++)
        if (de_capa[a] && int(!usat[2 * size_t(a)]) + int(!usat[2 * size_t(a) + 1]) == 1) {
            frontera[a] = true;
            arcs_frontera.push_back(a);
        }
    if (arcs_frontera.empty()) return 0;
    SubcapaFrontera sub;
    if (EscriuSubcapaFrontera(geom, arcs, nod, arcs_frontera, &sub)) return 1;
    const std::string pol = std::string(c->ArrelOrigen) + c->ExtensioOrigen, arc = std::string(c->ArrelArcs) + ".arc";
    CONJUNT_FITXERS_VECTOR fitxers;
    InicialitzaConjuntFitxersVector(&fitxers, pol.c_str(), arc.c_str(), nullptr);
    // Streams already open are taken as they are by the builder, which leaves them open.
    for (auto [slot, f, ext] : {std::tuple{&fitxers.Arc, sub.farc, ".arc"}, std::tuple{&fitxers.Nod, sub.fnod, ".nod"}}) {
        slot->Fitxer = f;
        CopiaCadenaAcotada(slot->ModeObertura, "rb", sizeof slot->ModeObertura);
        if (!LlegeixCapcaleraTopologia(f, ext, &slot->Capcalera)) return 1;
    }
    ESTRUCTURA_TOPOLOGICA e{};
    e.NArcs = uint32_t(sub.arcs.size());
    e.Arcs = sub.arcs.data();
    e.NNodes = uint32_t(sub.nodes.size());
    e.Nodes = sub.nodes.data();
    std::vector<uint32_t> tots(e.NArcs);
    for (uint32_t i = 0; i < e.NArcs; i++) tots[i] = i;
    CONTEXT_CICLAR ctx{};
    int r = PreparaCiclarArcs(&fitxers, &e, &ctx, e.NArcs, tots.data());
    if (r == 0 && ctx.Poligons && ctx.LlistaArcsPoligons) {
        // Back to the source's arc numbers.
        uint64_t n = 0;
        for (uint32_t q = 0; q < ctx.NPoligons; q++) n += ctx.Poligons[q].N_ARCS;
        for (uint64_t k = 0; k < n && k < ctx.NCostats; k++) {
            ENTRADA_ARC_CICLAR &x = ctx.LlistaArcsPoligons[k];
            if (x.Arc >= arcs_frontera.size()) {
                ErrorInternVecsele(__LINE__);
                r = 1;
                break;
            }
            x.Arc = arcs_frontera[x.Arc];
        }
    }
    if (r == 0) r = PreparaAnellsPoligon0(ctx, llista0, frontera, usat, desat, referencia);
    AlliberaPoligonsArcsSeleccionats(&ctx);
    return r;
}

namespace {

// The start arc among the reference list's (ordered topmost first, ties to the higher arc number): the
// first with exactly one free side; *index its place in the reference list. -1 when none is left.
int64_t CercaArcInicialAnellAmbLlista(const std::vector<uint32_t> &ordre, size_t *seguent, const std::vector<uint8_t> &usat,
                                      const std::vector<ENTRADA_LLISTA_ARCS> &referencia, uint8_t *sentit, uint32_t *index)
{
    for (; *seguent < ordre.size(); ++*seguent) {
        const size_t a = referencia[ordre[*seguent]].arc;
        if (int(!usat[2 * a]) + int(!usat[2 * a + 1]) != 1) continue;
        *sentit = usat[2 * a + 1] ? 0 : 1;
        *index = ordre[*seguent];
        return int64_t(a);
    }
    return -1;
}

// The state of polygon 0's tracing: the layer walked, the sides already used, the start arcs in their order,
// and in ring-flag mode the reference entry of each boundary arc.
struct TracatPoligon0Sel {
    const std::string *geom = nullptr;
    const std::vector<REGISTRE_ARC> *arcs = nullptr;
    const std::vector<bool> *de_capa = nullptr;
    std::vector<uint8_t> *usat = nullptr;
    const std::string *nod = nullptr;
    uint32_t m = 0; // nodes
    const std::vector<ENTRADA_LLISTA_ARCS> *referencia = nullptr;
    std::vector<uint32_t> inicis;
    size_t seguent_inici = 0;
    std::vector<int32_t> de_referencia;
    std::vector<uint32_t> ordre_referencia;
    std::vector<PUNT_2D> vertexs, vb; // every ring's vertices; a candidate arc's
    int Lliures(uint32_t a) const { return int(!(*usat)[2 * size_t(a)]) + int(!(*usat)[2 * size_t(a) + 1]); }
};

// Start arcs, topmost first (ties to the lower number): an arc's free sides only ever become used, so the
// next start is the first of this order that still has exactly one free side. Ring-flag mode: the reference
// entry of each boundary arc, and the start arcs from the reference list (ties to the higher arc). 0 done; 1
// after the message.
int OrdenaArcsInicialsSel(TracatPoligon0Sel *t)
{
    const std::vector<REGISTRE_ARC> &arcs = *t->arcs;
    const uint32_t na = uint32_t(arcs.size());
    for (uint32_t a = 0; a < na; a++)
        if ((*t->de_capa)[a] && t->Lliures(a) == 1) t->inicis.push_back(a);
    std::stable_sort(t->inicis.begin(), t->inicis.end(),
                     [&](uint32_t x, uint32_t y) { return arcs[x].envolupant.MaxY > arcs[y].envolupant.MaxY; });
    const std::vector<ENTRADA_LLISTA_ARCS> *referencia = t->referencia;
    if (!referencia) return 0;
    t->de_referencia.assign(na, -1);
    for (uint32_t k = 0; k < referencia->size(); k++) {
        const uint32_t a = (*referencia)[k].arc;
        if (a >= na || t->de_referencia[a] >= 0) {
            ErrorInternVecsele(__LINE__);
            return 1;
        }
        t->de_referencia[a] = int32_t(k);
        t->ordre_referencia.push_back(k);
    }
    std::sort(t->ordre_referencia.begin(), t->ordre_referencia.end(), [&](uint32_t x, uint32_t y) {
        const uint32_t ax = (*referencia)[x].arc, ay = (*referencia)[y].arc;
        if (arcs[ax].envolupant.MaxY != arcs[ay].envolupant.MaxY) return arcs[ax].envolupant.MaxY > arcs[ay].envolupant.MaxY;
        return ax > ay;
    });
    return 0;
}

// The arc that follows arc (walked in direction directe, its vertices v) at the node it reaches: of the
// layer's arcs with exactly one free side there, the first by the angle turned from the arrival; *seguent -1
// when the ring closes there (a ring node, or no arc left). 0 done; 1 after the message.
int SeguentArcAnellSel(TracatPoligon0Sel *t, uint32_t arc, bool directe, const std::vector<PUNT_2D> &v, int64_t *seguent,
                       bool *seguent_directe)
{
    const std::vector<REGISTRE_ARC> &arcs = *t->arcs;
    const std::string &nod = *t->nod;
    const REGISTRE_ARC &a = arcs[arc];
    *seguent = -1;
    const uint32_t node = directe ? a.NODE_FI : a.NODE_INI;
    if (node >= t->m || 48 + 8ull * node + 8 > nod.size()) {
        ErrorInternVecsele(__LINE__);
        return 1;
    }
    const uint16_t n_arcs = SelU16(nod, 48 + 8ull * node);
    const uint8_t tipus = uint8_t(nod[48 + 8ull * node + 2]);
    const uint32_t off = SelU32(nod, 52 + 8ull * node);
    if (tipus == NODE_ANELL) return 0;
    if (uint64_t(off) + 4ull * n_arcs > nod.size()) {
        ErrorInternVecsele(__LINE__);
        return 1;
    }
    const double arribada = DonaAngleExtremArc(!directe, v.data(), uint32_t(v.size()));
    double millor_angle = 0;
    *seguent_directe = true;
    for (uint32_t q = 0; q < n_arcs; q++) {
        const uint32_t b = SelU32(nod, off + 4ull * q);
        if (b >= arcs.size() || b == arc || !(*t->de_capa)[b] || t->Lliures(b) != 1) continue;
        const bool b_directe = !(*t->usat)[2 * size_t(b) + 1];
        const bool des_de_inici = arcs[b].NODE_INI == node && arcs[b].NODE_FI == node ? b_directe : arcs[b].NODE_INI == node;
        if (!VertexsArcSel(*t->geom, arcs[b], &t->vb) || t->vb.size() < 2) {
            MostraMissatgeErrorId(62);
            return 1;
        }
        double d = DonaAngleExtremArc(des_de_inici, t->vb.data(), uint32_t(t->vb.size())) - arribada;
        if (d < 0) d += 2 * M_PI;
        if (*seguent < 0 || d < millor_angle) {
            *seguent = b;
            millor_angle = d;
            *seguent_directe = b_directe;
        }
    }
    return 0;
}

// One ring from the start arc inici in direction directe, its entries added to polygon 0's list and its
// vertices to the tracing's. 0 done; 1 after the message.
int TracaAnellSel(TracatPoligon0Sel *t, uint32_t inici, bool directe, Poligon0Sel *p0)
{
    const std::vector<REGISTRE_ARC> &arcs = *t->arcs;
    const std::vector<ENTRADA_LLISTA_ARCS> *referencia = t->referencia;
    std::vector<PUNT_2D> &vertexs = t->vertexs, v;
    const size_t primer_vertex = vertexs.size();
    uint32_t arc = inici;
    for (;;) {
        ENTRADA_LLISTA_ARCS e{uint8_t(directe ? 0 : LLISTA_ARC_INVERTIT), arc};
        if (referencia) {
            // The reference entry's marks; its side must be the one walked.
            const int32_t k = t->de_referencia[arc];
            if (k < 0 || (((*referencia)[size_t(k)].flags ^ e.flags) & LLISTA_ARC_INVERTIT)) {
                ErrorInternVecsele(__LINE__);
                return 1;
            }
            e.flags = uint8_t((*referencia)[size_t(k)].flags & (LLISTA_ARC_EXTERIOR | LLISTA_ARC_INVERTIT));
        }
        p0->llista.push_back(e);
        (*t->usat)[2 * size_t(arc) + (directe ? 1 : 0)] = 1;
        const REGISTRE_ARC &a = arcs[arc];
        if (!VertexsArcSel(*t->geom, a, &v) || v.size() < 2) {
            MostraMissatgeErrorId(62);
            return 1;
        }
        p0->r.PERIMETRE += a.LONG_ARC;
        AmpliaEnvolupantSel(&p0->r.envolupant, a.envolupant);
        for (size_t k = (vertexs.size() > primer_vertex ? 1 : 0); k < v.size(); k++)
            vertexs.push_back(directe ? v[k] : v[v.size() - 1 - k]);
        int64_t seguent = -1;
        bool seguent_directe = true;
        if (SeguentArcAnellSel(t, arc, directe, v, &seguent, &seguent_directe)) return 1;
        if (seguent < 0) return 0;
        arc = uint32_t(seguent);
        directe = seguent_directe;
    }
}

// The ring just traced (list entries from primer, vertices from primer_vertex) closed by its last entry and
// marked: clockwise is outer when the source marks its rings (a source without ring marks gives polygon 0
// none); in ring-flag mode the reference list's marks hold and must agree. 0 done; 1 after the message.
int TancaAnellSel(const TracatPoligon0Sel *t, size_t primer, size_t primer_vertex, bool marca_anells, Poligon0Sel *p0)
{
    const std::vector<PUNT_2D> &vertexs = t->vertexs;
    std::vector<PUNT_2D> anell(vertexs.begin() + long(primer_vertex), vertexs.end());
    double s = 0;
    for (size_t k = 0; k + 1 < anell.size(); k++) s += anell[k].x * anell[k + 1].y - anell[k + 1].x * anell[k].y;
    const bool exterior = t->referencia ? (p0->llista[primer].flags & LLISTA_ARC_EXTERIOR) != 0 : marca_anells && s < 0;
    for (size_t k = primer; k < p0->llista.size(); k++) {
        if (t->referencia && bool(p0->llista[k].flags & LLISTA_ARC_EXTERIOR) != exterior) {
            ErrorInternVecsele(__LINE__);
            return 1;
        }
        if (exterior) p0->llista[k].flags |= LLISTA_ARC_EXTERIOR;
    }
    if (exterior) p0->exteriors += uint32_t(p0->llista.size() - primer);
    p0->llista.back().flags |= LLISTA_ARC_TANCA_ANELL;
    p0->anells++;
    return 0;
}

} // namespace

// Polygon 0 traced over the free sides: an arc side that no saved polygon uses. Every ring traced belongs to
// polygon 0, the selection's outer boundaries as well as the boundaries of the areas it surrounds (the
// start arc is not restricted to the inside or outside of rings already traced). A ring is marked outer
// when it runs clockwise (polygon 0 lies inside it), as the ring flags of a structured layer have it.
// The row holds what was traced: envelope, arc count (the entries written), rings, perimeter and area.
int ReconstrueixPoligonsSeleccio(const std::string &geom, const std::vector<REGISTRE_ARC> &arcs, const std::vector<bool> &de_capa,
                                 std::vector<uint8_t> *usat, const std::string &nod, bool marca_anells, Poligon0Sel *p0,
                                 const std::vector<ENTRADA_LLISTA_ARCS> *referencia)
{
    TracatPoligon0Sel t;
    t.geom = &geom;
    t.arcs = &arcs;
    t.de_capa = &de_capa;
    t.usat = usat;
    t.nod = &nod;
    t.m = nod.size() >= 48 ? SelU32(nod, 40) : 0;
    t.referencia = referencia;
    std::vector<uint32_t> per_anell;
    p0->r.envolupant = EnvolupantBuitSel();
    if (OrdenaArcsInicialsSel(&t)) return 1;
    for (;;) {
        uint8_t sentit = 0;
        uint32_t index_referencia = 0;
        const int64_t inici = referencia ? CercaArcInicialAnellAmbLlista(t.ordre_referencia, &t.seguent_inici, *usat, *referencia,
                                                                         &sentit, &index_referencia)
                                         : CercaArcInicialAnell(t.inicis, &t.seguent_inici, *usat, &sentit);
        if (inici < 0) break;
        (void)index_referencia;
        const size_t primer = p0->llista.size(), primer_vertex = t.vertexs.size();
        if (TracaAnellSel(&t, uint32_t(inici), sentit != 0, p0) || TancaAnellSel(&t, primer, primer_vertex, marca_anells, p0))
            return 1;
        per_anell.push_back(uint32_t(t.vertexs.size() - primer_vertex));
    }
    p0->vertexs = uint32_t(t.vertexs.size());
    p0->r.N_ARCS = uint32_t(p0->llista.size());
    p0->r.NArcsExterior = int32_t(p0->exteriors);
    p0->r.N_POLIG = p0->anells;
    p0->r.AREA = p0->anells ? AreaPoligonPla(t.vertexs.data(), per_anell.data(), p0->anells) : 0;
    return 0;
}

// The table record of a rebuilt polygon 0: the standard fields computed, the others blank, ID_GRAFIC 0.
bool EscriuRegistrePoligonSeleccio(const BDXP *bd, const TaulaSel &t, const Poligon0Sel &p0, std::string *reg)
{
    reg->assign(t.mida, ' ');
    for (uint32_t i = 0; i < bd->ncamps; i++) {
        const CampSel c = TrobaCampSel(bd, int32_t(i));
        if (c.offset + c.amplada > reg->size()) return false;
        const char tipus = DonaTipusCampBDXP(bd, -1, i);
        if (tipus != 'N' && tipus != 'C' && tipus != 'D' && tipus != 'L') {
            memset(&(*reg)[c.offset], 0, c.amplada);
            continue;
        }
        const char *nom = bd->Camp[i].NomCamp;
        double valor;
        bool enter = true;
        if (!_stricmp(nom, "ID_GRAFIC")) valor = 0;
        else if (!_stricmp(nom, "N_ARCS")) valor = p0.r.N_ARCS;
        else if (!_stricmp(nom, "N_POLIG")) valor = p0.anells;
        else if (!_stricmp(nom, "N_VERTEXS")) valor = p0.vertexs;
        else if (!_stricmp(nom, "PERIMETRE") || !_stricmp(nom, "AREA")) {
            valor = !_stricmp(nom, "AREA") ? p0.r.AREA : p0.r.PERIMETRE;
            enter = false;
        } else
            continue;
        char buf[64];
        const int n = enter ? snprintf(buf, sizeof buf, "%*u", int(c.amplada), unsigned(valor))
                            : snprintf(buf, sizeof buf, "%*.*f", int(c.amplada), int(DonaDecimalsCampBDXP(bd, -1, i)), valor);
        if (n < 0 || uint32_t(n) != c.amplada) return false;
        memcpy(&(*reg)[c.offset], buf, c.amplada);
    }
    return true;
}

