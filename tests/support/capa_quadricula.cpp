// The grid layer of capa_quadricula.h, written through the library's writers.
#include "capa_quadricula.h"

#include <cstdio>

#include "general/fitxer.h"
#include "geometry/env.h"
#include "metadata/escriumd.h"
#include "metadata/metadades.h"
#include "topo/ciclarX.h"
#include "vector/LibTop.h"
#include "vector/LibTop_estructurat.h"
#include "vector/LibTop_nodes.h"
#include "vector/TopDBF_taules.h"

namespace tvtest {

namespace {

const double kCostatQuadricula = 10;
const uint32_t kTramsHoritzontals = 3, kTramsVerticals = 2;

void GeneraQuadricula(CapaQuadricula *g, double x0, double y0)
{
    const uint32_t cols = g->cols, files = g->files;
    g->vertexs.clear();
    g->inici_arc.assign(1, 0);
    // The arcs of an edge, in order from its first end.
    auto Aresta = [g](double xa, double ya, double dx, double dy, uint32_t trams) {
        PUNT_2D anterior{xa, ya};
        for (uint32_t k = 1; k <= trams; k++) {
            const PUNT_2D p{k == trams ? xa + dx : xa + dx * k / trams, k == trams ? ya + dy : ya + dy * k / trams};
            g->vertexs.push_back(anterior);
            g->vertexs.push_back(p);
            g->inici_arc.push_back((uint32_t)g->vertexs.size());
            anterior = p;
        }
    };
    const uint32_t th = kTramsHoritzontals, tv = kTramsVerticals;
    const double c = kCostatQuadricula;
    // Horizontal edges along y = j from left to right, row by row, then vertical ones along x = i upwards.
    for (uint32_t j = 0; j <= files; j++)
        for (uint32_t i = 0; i < cols; i++) Aresta(x0 + c * i, y0 + c * j, c, 0, th);
    for (uint32_t j = 0; j < files; j++)
        for (uint32_t i = 0; i <= cols; i++) Aresta(x0 + c * i, y0 + c * j, 0, c, tv);
    g->n_arcs = (uint32_t)g->inici_arc.size() - 1;
    g->n_poligons = cols * files + 1;
}

// The arc file (vertices streamed behind the reserve, records finished last) with its node file, then the
// arc table and the arcs' documentation file.
std::string EscriuArcsINodes(CapaQuadricula *g)
{
    const uint32_t n = g->n_arcs;
    CAPACITAT_VECTOR_ESTRUCTURAT cap{0, n};
    REGISTRE_ARC *arcs = nullptr;
    EXTREM_ARC *extrems = nullptr;
    if (ReservaTaulesVectorEstructurat(&cap, false, nullptr, &arcs, nullptr, &extrems, nullptr, nullptr, nullptr) != 1)
        return "tables";
    std::string error;
    const std::string nom_arc = g->base + ".arc";
    FILE *f = nullptr;
    const int64_t reserva_arcs = MIDA_CAPCALERA_VECTOR + (int64_t)MIDA_REGISTRE_ARC * n;
    ENVOLUPANT env;
    InicialitzaEnvolupant(&env);
    if (ObreFitxerBinariNou(&f, nom_arc.c_str(), reserva_arcs) != 1) error = "arc file";
    uint64_t offset = (uint64_t)reserva_arcs;
    for (uint32_t i = 0; error.empty() && i < n; i++) {
        const PUNT_2D *v = &g->vertexs[g->inici_arc[i]];
        const uint32_t nv = g->inici_arc[i + 1] - g->inici_arc[i];
        REGISTRE_ARC *a = InicialitzaRegistreArc(&arcs[i]);
        a->OffsetPrimerVertex = (uint32_t)offset;
        a->N_VERTEXS = nv;
        if (EscriuVertexs(f, v, nv) != 1) error = "vertices";
        offset += 16 * (uint64_t)nv;
        AmpliaEnvolupantAmbPunt(&v[0], &a->envolupant);
        for (uint32_t k = 1; k < nv; k++) {
            AmpliaEnvolupantAmbPunt(&v[k], &a->envolupant);
            AcumulaLongitudIArea(nullptr, a, &v[k - 1], &v[k], nullptr);
        }
        UneixEnvolupants(&env, &a->envolupant);
        OmpleExtremArc(&extrems[2 * (size_t)i], v[0].x, v[0].y, EXTREM_INICIAL, i, 0);
        OmpleExtremArc(&extrems[2 * (size_t)i + 1], v[nv - 1].x, v[nv - 1].y, EXTREM_FINAL, i, 0);
    }
    CAPCALERA_VECTOR cn;
    InicialitzaCapcaleraVector(&cn);
    cn.flags = VEC_DECIDIT_ESTRUCTURA;
    uint32_t m = 0;
    // Ends exactly equal make one node (grouped): the crossings and the points that split the edges.
    if (error.empty() && ConstrueixFitxerNodes(g->base.c_str(), arcs, &m, extrems, n, &cn, nullptr, nullptr, false, 0, 0,
                                               0, 0, 0, 0, 0, true) != 0)
        error = "nodes";
    g->n_nodes = m;
    if (error.empty() && CompletaFitxerArcs(f, arcs, nom_arc.c_str(), nullptr, (uint32_t)reserva_arcs, n,
                                            VEC_DECIDIT_ESTRUCTURA | VEC_ESTRUCTURAT, &env, true) != 1)
        error = "arc records";
    if (f && fclose(f) != 0 && error.empty()) error = "arc file";
    if (error.empty() && EscriuTaulaArcs(g->base.c_str(), arcs, n, m, nullptr, false, "m", 0)) error = "arc table";
    AlliberaTaulesVectorEstructurat(nullptr, &arcs, nullptr, &extrems, nullptr, nullptr, nullptr);
    if (error.empty()) {
        METADADES_CAPA *md = CreaMetadades();
        if (md) md->VisioGeneral.objects = 'A';
        if (!md || EscriuMetadades(nom_arc.c_str(), md, 4) != 0) error = "arc documentation";
        if (md) AlliberaMetadades(md);
    }
    return error;
}

} // namespace

std::string EscriuCapaQuadricula(CapaQuadricula *g, const std::string &base, uint32_t cols, uint32_t files, double x0,
                                 double y0)
{
    g->base = base;
    g->cols = cols;
    g->files = files;
    GeneraQuadricula(g, x0, y0);
    std::string e = EscriuArcsINodes(g);
    // The polygons, their table and documentation as the polygon builder makes them from the arcs.
    if (e.empty() && ConstrueixPoligonsDesDArcs((base + ".pol").c_str(), (base + ".arc").c_str(), 0)) e = "polygons";
    return e;
}

} // namespace tvtest
