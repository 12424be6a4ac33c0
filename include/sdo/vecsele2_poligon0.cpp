// Polygon 0 of a saved polygon selection rebuilt over the free arc sides: its rings traced by angle at the
// nodes, their marks taken from the polygons built over the selection's boundary when the source marks its
// rings, and its table record.
#include "sdo/vecsele2_intern.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dbf/f_dbf.h"
#include "dbf/f_dbf_cella.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/substfitx.h"
#include "general/temporal.h"
#include "geometry/mesurpla.h"
#include "metadata/copiamd.h"
#include "metadata/docdvc.h"
#include "metadata/escriumd.h"
#include "metadata/Fmetadata.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "metadata/srhciclat.h"
#include "rel/accescamp.h"
#include "rel/metadades_capa.h"
#include "rel/nomrel.h"
#include "rel/versrel.h"
#include "sdo/sdo_importa.h"
#include "topo/GiraPol.h"
#include "topo/ciclarX.h"
#include "topo/girapol.h"
#include "topogen/estructuracio.h"
#include "vector/importshp.h"
#include "rel/f_dbf_seleccio.h"
#include "vector/LibTop.h"
#include "vector/LibTop_topologia.h"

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

// 0 written, 1 after the message.
int EscriuSubcapaFrontera(const std::string &geom, const std::vector<REGISTRE_ARC> &arcs, const std::string &nod,
                          const std::vector<uint32_t> &frontera, SubcapaFrontera *s)
{
    if (nod.size() < MIDA_CAPCALERA_VECTOR || geom.size() < MIDA_CAPCALERA_VECTOR) {
        ErrorInternVecsele(__LINE__);
        return 1;
    }
    const uint32_t k = uint32_t(frontera.size()), m = SelU32(nod, 40);
    std::vector<uint32_t> nodes;
    for (uint32_t a : frontera) {
        nodes.push_back(arcs[a].NODE_INI);
        nodes.push_back(arcs[a].NODE_FI);
    }
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    auto Nou = [](const std::vector<uint32_t> &v, uint32_t x) { return uint32_t(std::lower_bound(v.begin(), v.end(), x) - v.begin()); };
    // Nodes: records, then each list on a multiple of 8.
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
            const uint32_t i = Nou(frontera, b);
            if (i < k && frontera[i] == b) {
                SelAfegeixU32(&llistes, i);
                r.ARCS_A_NOD++;
            }
        }
        llistes.append((8 - llistes.size() % 8) % 8, '\0');
    }
    std::string bn = nod.substr(0, MIDA_CAPCALERA_VECTOR);
    SelPosaU32(&bn, 40, uint32_t(nodes.size()));
    for (const REGISTRE_NODE &r : s->nodes) {
        bn.push_back(char(r.ARCS_A_NOD & 0xFF));
        bn.push_back(char(r.ARCS_A_NOD >> 8));
        bn.push_back(char(r.TIPUS_NODE));
        bn.push_back('\0');
        SelAfegeixU32(&bn, r.OffsetLlistaArcs);
    }
    bn += llistes;
    // Arcs: records with the new node numbers, then their vertices in the same order. Heights are not
    // needed to build polygons: the file is flat.
    std::string ba = geom.substr(0, MIDA_CAPCALERA_VECTOR), vertexs;
    ba[7] = char(uint8_t(ba[7]) & ~VEC_3D);
    SelPosaU32(&ba, 40, k);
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
        r.NODE_INI = Nou(nodes, r.NODE_INI);
        r.NODE_FI = Nou(nodes, r.NODE_FI);
        s->arcs[i] = r;
        uint8_t buf[MIDA_REGISTRE_ARC];
        CodificaRegistreArc(buf, &r);
        ba.append(reinterpret_cast<const char *>(buf), MIDA_REGISTRE_ARC);
    }
    ba += vertexs;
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
    const uint32_t na = uint32_t(arcs.size());
    auto Lliures = [&](uint32_t a) { return int(!(*usat)[2 * size_t(a)]) + int(!(*usat)[2 * size_t(a) + 1]); };
    const uint32_t m = nod.size() >= 48 ? SelU32(nod, 40) : 0;
    std::vector<PUNT_2D> vertexs, v, vb;
    std::vector<uint32_t> per_anell;
    p0->r.envolupant = EnvolupantBuitSel();
    // Start arcs, topmost first (ties to the lower number): an arc's free sides only ever become used, so
    // the next start is the first of this order that still has exactly one free side.
    std::vector<uint32_t> inicis;
    for (uint32_t a = 0; a < na; a++)
        if (de_capa[a] && Lliures(a) == 1) inicis.push_back(a);
    std::stable_sort(inicis.begin(), inicis.end(),
                     [&](uint32_t x, uint32_t y) { return arcs[x].envolupant.MaxY > arcs[y].envolupant.MaxY; });
    size_t seguent_inici = 0;
    // Ring-flag mode: the reference entry of each boundary arc, and the start arcs from the reference list
    // (ties to the higher arc).
    std::vector<int32_t> de_referencia;
    std::vector<uint32_t> ordre_referencia;
    if (referencia) {
        de_referencia.assign(na, -1);
        for (uint32_t k = 0; k < referencia->size(); k++) {
            const uint32_t a = (*referencia)[k].arc;
            if (a >= na || de_referencia[a] >= 0) {
                ErrorInternVecsele(__LINE__);
                return 1;
            }
            de_referencia[a] = int32_t(k);
            ordre_referencia.push_back(k);
        }
        std::sort(ordre_referencia.begin(), ordre_referencia.end(), [&](uint32_t x, uint32_t y) {
            const uint32_t ax = (*referencia)[x].arc, ay = (*referencia)[y].arc;
            if (arcs[ax].envolupant.MaxY != arcs[ay].envolupant.MaxY) return arcs[ax].envolupant.MaxY > arcs[ay].envolupant.MaxY;
            return ax > ay;
        });
    }
    for (;;) {
        uint8_t sentit = 0;
        uint32_t index_referencia = 0;
        const int64_t inici = referencia ? CercaArcInicialAnellAmbLlista(ordre_referencia, &seguent_inici, *usat, *referencia, &sentit,
                                                                         &index_referencia)
                                         : CercaArcInicialAnell(inicis, &seguent_inici, *usat, &sentit);
        if (inici < 0) break;
        (void)index_referencia;
        uint32_t arc = uint32_t(inici);
        bool directe = sentit != 0;
        const size_t primer = p0->llista.size(), primer_vertex = vertexs.size();
        for (;;) {
            ENTRADA_LLISTA_ARCS e{uint8_t(directe ? 0 : LLISTA_ARC_INVERTIT), arc};
            if (referencia) {
                // The reference entry's marks; its side must be the one walked.
                const int32_t k = de_referencia[arc];
                if (k < 0 || (((*referencia)[size_t(k)].flags ^ e.flags) & LLISTA_ARC_INVERTIT)) {
                    ErrorInternVecsele(__LINE__);
                    return 1;
                }
                e.flags = uint8_t((*referencia)[size_t(k)].flags & (LLISTA_ARC_EXTERIOR | LLISTA_ARC_INVERTIT));
            }
            p0->llista.push_back(e);
            (*usat)[2 * size_t(arc) + (directe ? 1 : 0)] = 1;
            const REGISTRE_ARC &a = arcs[arc];
            if (!VertexsArcSel(geom, a, &v) || v.size() < 2) {
                MostraMissatgeErrorId(62);
                return 1;
            }
            p0->r.PERIMETRE += a.LONG_ARC;
            AmpliaEnvolupantSel(&p0->r.envolupant, a.envolupant);
            for (size_t k = (vertexs.size() > primer_vertex ? 1 : 0); k < v.size(); k++)
                vertexs.push_back(directe ? v[k] : v[v.size() - 1 - k]);
            const uint32_t node = directe ? a.NODE_FI : a.NODE_INI;
            if (node >= m || 48 + 8ull * node + 8 > nod.size()) {
                ErrorInternVecsele(__LINE__);
                return 1;
            }
            const uint16_t n_arcs = SelU16(nod, 48 + 8ull * node);
            const uint8_t tipus = uint8_t(nod[48 + 8ull * node + 2]);
            const uint32_t off = SelU32(nod, 52 + 8ull * node);
            if (tipus == NODE_ANELL) break;
            if (uint64_t(off) + 4ull * n_arcs > nod.size()) {
                ErrorInternVecsele(__LINE__);
                return 1;
            }
            const double arribada = DonaAngleExtremArc(!directe, v.data(), uint32_t(v.size()));
            int64_t millor = -1;
            bool millor_directe = true;
            double millor_angle = 0;
            for (uint32_t q = 0; q < n_arcs; q++) {
                const uint32_t b = SelU32(nod, off + 4ull * q);
                if (b >= na || b == arc || !de_capa[b] || Lliures(b) != 1) continue;
                const bool b_directe = !(*usat)[2 * size_t(b) + 1];
                const bool des_de_inici = arcs[b].NODE_INI == node && arcs[b].NODE_FI == node ? b_directe : arcs[b].NODE_INI == node;
                if (!VertexsArcSel(geom, arcs[b], &vb) || vb.size() < 2) {
                    MostraMissatgeErrorId(62);
                    return 1;
                }
                double d = DonaAngleExtremArc(des_de_inici, vb.data(), uint32_t(vb.size())) - arribada;
                if (d < 0) d += 2 * M_PI;
                if (millor < 0 || d < millor_angle) {
                    millor = b;
                    millor_angle = d;
                    millor_directe = b_directe;
                }
            }
            if (millor < 0) break;
            arc = uint32_t(millor);
            directe = millor_directe;
        }
        // The ring: its last entry closes it; clockwise is outer when the source marks its rings (a source
        // without ring marks gives polygon 0 none).
        std::vector<PUNT_2D> anell(vertexs.begin() + long(primer_vertex), vertexs.end());
        double s = 0;
        for (size_t k = 0; k + 1 < anell.size(); k++) s += anell[k].x * anell[k + 1].y - anell[k + 1].x * anell[k].y;
        const bool exterior = referencia ? (p0->llista[primer].flags & LLISTA_ARC_EXTERIOR) != 0 : marca_anells && s < 0;
        for (size_t k = primer; k < p0->llista.size(); k++) {
            if (referencia && bool(p0->llista[k].flags & LLISTA_ARC_EXTERIOR) != exterior) {
                ErrorInternVecsele(__LINE__);
                return 1;
            }
            if (exterior) p0->llista[k].flags |= LLISTA_ARC_EXTERIOR;
        }
        if (exterior) p0->exteriors += uint32_t(p0->llista.size() - primer);
        p0->llista.back().flags |= LLISTA_ARC_TANCA_ANELL;
        per_anell.push_back(uint32_t(vertexs.size() - primer_vertex));
        p0->anells++;
    }
    p0->vertexs = uint32_t(vertexs.size());
    p0->r.N_ARCS = uint32_t(p0->llista.size());
    p0->r.NArcsExterior = int32_t(p0->exteriors);
    p0->r.N_POLIG = p0->anells;
    p0->r.AREA = p0->anells ? AreaPoligonPla(vertexs.data(), per_anell.data(), p0->anells) : 0;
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

