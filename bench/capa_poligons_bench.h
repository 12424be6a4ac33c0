// Writing and reading a polygon layer with its topology against shapelib writing and reading the same
// polygons as a polygon shapefile. The geometry is made once: a grid of square cells whose shared edges are
// split into arcs (each horizontal edge in 3, each vertical one in 2), so that 500 x 400 cells give
// 200,000 polygons and about 1,000,000 arcs. Ours writes the arcs with the structured writer, builds the
// nodes, then writes the polygons with their arc lists and the arcs' sides; shapelib writes each cell's
// ring (SHPCreate, SHPWriteObject). Reading, ours walks every polygon's rings through the arc file reusing
// its buffers, shapelib reads every object (SHPOpen, SHPReadObject). Both reading sides count the rings
// and add up their areas; the two must agree. The same grids, written as an editor finds them, are the layers
// of the editing and selection benchmarks (CapesBench).
#pragma once

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

#include "general/fitxer.h"
#include "geometry/elements_vector.h"
#include "geometry/env.h"
#include "vector/LibTop.h"
#include "vector/LibTop_anells.h"
#include "vector/LibTop_estructurat.h"
#include "vector/LibTop_nodes.h"
#include "metadata/escriumd.h"
#include "metadata/metadades.h"
#include "topo/ciclarX.h"
#include "vector/TopDBF_taules.h"

#include "comparacio.h"

namespace capabench {

struct Geometria {
    std::string base; // base.arc, base.nod, base.pol; base_shp.shp
    uint32_t cols = 0, files = 0;
    uint32_t n_arcs = 0, n_poligons = 0; // polygon 0 included
    std::vector<PUNT_2D> vertexs;        // every arc's vertices, one arc after another
    std::vector<uint32_t> inici_arc;     // n_arcs + 1
    std::vector<ENTRADA_LLISTA_ARCS> llistes;
    std::vector<uint32_t> inici_llista;  // n_poligons + 1
    std::vector<double> x, y;            // the shapefile's rings, polygons 1 on
    std::vector<uint32_t> inici_anell;   // n_poligons
    uint32_t max_vertexs_poligon = 0;
};

const double kCostat = 10, kX0 = 300000, kY0 = 4500000; // cells of 10 m in projected metres

// The grid of cols x files cells; polygon 1 + j cols + i is cell (i, j), one ring walked clockwise.
inline Geometria Genera(const std::string &base, uint32_t cols, uint32_t files)
{
    Geometria g;
    g.base = base;
    g.cols = cols;
    g.files = files;
    g.inici_arc.push_back(0);
    // The arcs of an edge, in order from its first end; their first arc's number.
    auto Aresta = [&g](double x0, double y0, double dx, double dy, uint32_t trams) {
        const uint32_t primer = (uint32_t)g.inici_arc.size() - 1;
        PUNT_2D anterior{x0, y0};
        for (uint32_t k = 1; k <= trams; k++) {
            PUNT_2D p{k == trams ? x0 + dx : x0 + dx * k / trams, k == trams ? y0 + dy : y0 + dy * k / trams};
            g.vertexs.push_back(anterior);
            g.vertexs.push_back(p);
            g.inici_arc.push_back((uint32_t)g.vertexs.size());
            anterior = p;
        }
        return primer;
    };
    const uint32_t th = 3, tv = 2;
    // Horizontal edges h(i, j) along y = j from left to right, vertical ones v(i, j) along x = i upwards.
    std::vector<uint32_t> h((size_t)cols * (files + 1)), v((size_t)(cols + 1) * files);
    for (uint32_t j = 0; j <= files; j++)
        for (uint32_t i = 0; i < cols; i++)
            h[(size_t)j * cols + i] = Aresta(kX0 + kCostat * i, kY0 + kCostat * j, kCostat, 0, th);
    for (uint32_t j = 0; j < files; j++)
        for (uint32_t i = 0; i <= cols; i++)
            v[(size_t)j * (cols + 1) + i] = Aresta(kX0 + kCostat * i, kY0 + kCostat * j, 0, kCostat, tv);
    g.n_arcs = (uint32_t)g.inici_arc.size() - 1;
    auto Endavant = [&g](uint32_t primer, uint32_t trams, uint8_t flags) {
        for (uint32_t k = 0; k < trams; k++) g.llistes.push_back({flags, primer + k});
    };
    auto Enrere = [&g](uint32_t primer, uint32_t trams, uint8_t flags) {
        for (uint32_t k = trams; k-- > 0;) g.llistes.push_back({(uint8_t)(flags | LLISTA_ARC_INVERTIT), primer + k});
    };
    // Polygon 0: the grid's boundary as one hole, walked the other way round.
    g.inici_llista.push_back(0);
    for (uint32_t i = 0; i < cols; i++) Endavant(h[i], th, 0);
    for (uint32_t j = 0; j < files; j++) Endavant(v[(size_t)j * (cols + 1) + cols], tv, 0);
    for (uint32_t i = cols; i-- > 0;) Enrere(h[(size_t)files * cols + i], th, 0);
    for (uint32_t j = files; j-- > 0;) Enrere(v[(size_t)j * (cols + 1)], tv, 0);
    g.llistes.back().flags |= LLISTA_ARC_TANCA_ANELL;
    g.inici_llista.push_back((uint32_t)g.llistes.size());
    for (uint32_t j = 0; j < files; j++)
        for (uint32_t i = 0; i < cols; i++) {
            // Up the left side, right along the top, down the right side, left along the bottom.
            Endavant(v[(size_t)j * (cols + 1) + i], tv, LLISTA_ARC_EXTERIOR);
            Endavant(h[(size_t)(j + 1) * cols + i], th, LLISTA_ARC_EXTERIOR);
            Enrere(v[(size_t)j * (cols + 1) + i + 1], tv, LLISTA_ARC_EXTERIOR);
            Enrere(h[(size_t)j * cols + i], th, LLISTA_ARC_EXTERIOR);
            g.llistes.back().flags |= LLISTA_ARC_TANCA_ANELL;
            g.inici_llista.push_back((uint32_t)g.llistes.size());
        }
    g.n_poligons = (uint32_t)g.inici_llista.size() - 1;
    // The same rings as the shapefile stores them: the arcs' vertices in the list's order, each shared end
    // once, the first vertex repeated at the end.
    for (uint32_t p = 1; p < g.n_poligons; p++) {
        g.inici_anell.push_back((uint32_t)g.x.size());
        for (uint32_t e = g.inici_llista[p]; e < g.inici_llista[p + 1]; e++) {
            const PUNT_2D *a = &g.vertexs[g.inici_arc[g.llistes[e].arc]];
            const uint32_t n = g.inici_arc[g.llistes[e].arc + 1] - g.inici_arc[g.llistes[e].arc];
            const bool invertit = g.llistes[e].flags & LLISTA_ARC_INVERTIT;
            for (uint32_t k = e == g.inici_llista[p] ? 0 : 1; k < n; k++) {
                const PUNT_2D &q = invertit ? a[n - 1 - k] : a[k];
                g.x.push_back(q.x);
                g.y.push_back(q.y);
            }
        }
        g.max_vertexs_poligon = std::max(g.max_vertexs_poligon, (uint32_t)g.x.size() - g.inici_anell.back());
    }
    g.inici_anell.push_back((uint32_t)g.x.size());
    return g;
}

// Ours: the arc file (vertices streamed behind the reserve, records finished last) with its node file,
// then the polygon file with its arc lists and the arcs' sides. Empty when done, else what failed.
inline std::string EscriuNostra(const Geometria &g)
{
    const uint32_t n = g.n_arcs, p = g.n_poligons;
    CAPACITAT_VECTOR_ESTRUCTURAT cap{p, n};
    REGISTRE_POLIGON *pol = nullptr;
    REGISTRE_ARC *arcs = nullptr;
    COSTATS_ARC *costats = nullptr;
    EXTREM_ARC *extrems = nullptr;
    DADES_POLIGON_ESTRUCTURAT *dades = nullptr;
    if (ReservaTaulesVectorEstructurat(&cap, true, &pol, &arcs, &costats, &extrems, nullptr, &dades, nullptr) != 1)
        return "tables";
    std::string error;
    const std::string nom_arc = g.base + ".arc", nom_pol = g.base + ".pol";
    FILE *f = nullptr;
    const int64_t reserva_arcs = MIDA_CAPCALERA_VECTOR + (int64_t)MIDA_REGISTRE_ARC * n;
    ENVOLUPANT env;
    InicialitzaEnvolupant(&env);
    if (ObreFitxerBinariNou(&f, nom_arc.c_str(), reserva_arcs) != 1) error = "arc file";
    uint64_t offset = (uint64_t)reserva_arcs;
    for (uint32_t i = 0; error.empty() && i < n; i++) {
        const PUNT_2D *v = &g.vertexs[g.inici_arc[i]];
        const uint32_t nv = g.inici_arc[i + 1] - g.inici_arc[i];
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
    if (error.empty() && ConstrueixFitxerNodes(g.base.c_str(), arcs, &m, extrems, n, &cn, nullptr, nullptr, false, 0,
                                               0, 0, 0, 0, 0, 0, true) != 0)
        error = "nodes";
    if (error.empty() && CompletaFitxerArcs(f, arcs, nom_arc.c_str(), nullptr, (uint32_t)reserva_arcs, n,
                                            VEC_DECIDIT_ESTRUCTURA | VEC_ESTRUCTURAT, &env, true) != 1)
        error = "arc records";
    if (f && fclose(f) != 0 && error.empty()) error = "arc file";
    f = nullptr;

    const int64_t reserva_pol =
        MIDA_CAPCALERA_VECTOR + (int64_t)MIDA_COSTATS_ARC * n + (int64_t)MIDA_REGISTRE_POLIGON * p;
    if (error.empty() && ObreFitxerBinariNou(&f, nom_pol.c_str(), reserva_pol) != 1) error = "polygon file";
    uint64_t mida = 0;
    InicialitzaEnvolupant(&env);
    for (uint32_t i = 0; error.empty() && i < p; i++) {
        REGISTRE_POLIGON *actual = InicialitzaRegistrePoligon(&pol[i]);
        const uint64_t offset_llista = (uint64_t)reserva_pol + mida;
        const uint32_t n_entrades = g.inici_llista[i + 1] - g.inici_llista[i];
        const PUNT_2D *origen = nullptr; // the first vertex of the ring being walked
        for (uint32_t e = g.inici_llista[i]; error.empty() && e < g.inici_llista[i + 1]; e++) {
            const ENTRADA_LLISTA_ARCS &entrada = g.llistes[e];
            if (EscriuEntradaLlistaArcs(f, &entrada, nom_pol.c_str(), nullptr) != 1) error = "arc lists";
            // Walked clockwise, a ring has its polygon on the right of every arc it runs forward.
            const bool invertit = entrada.flags & LLISTA_ARC_INVERTIT;
            if (invertit) costats[entrada.arc].PolEsquerre = (int32_t)i;
            else costats[entrada.arc].PolDret = (int32_t)i;
            const PUNT_2D *v = &g.vertexs[g.inici_arc[entrada.arc]];
            const uint32_t nv = g.inici_arc[entrada.arc + 1] - g.inici_arc[entrada.arc];
            for (uint32_t k = 1; k < nv; k++) {
                const uint32_t k0 = invertit ? nv - k : k - 1, k1 = invertit ? nv - 1 - k : k;
                if (!origen) origen = &v[k0];
                AcumulaLongitudIArea(actual, actual, &v[k0], &v[k1], origen);
                AmpliaEnvolupantAmbPunt(&v[k1], &actual->envolupant);
            }
            if (entrada.flags & LLISTA_ARC_TANCA_ANELL) origen = nullptr;
        }
        if (error.empty() && AlineaLlistaArcs(f, nom_pol.c_str(), nullptr, n_entrades, &mida) != 1) error = "arc lists";
        OmpleRegistrePoligon(actual, actual, n_entrades, i ? (int32_t)n_entrades : -1, 1, (uint32_t)offset_llista,
                             actual->PERIMETRE, actual->AREA / 2);
        if (i) UneixEnvolupants(&env, &actual->envolupant);
    }
    if (error.empty() && CompletaFitxerPoligons(f, pol, costats, nom_pol.c_str(), nullptr, (uint32_t)reserva_pol, p, n,
                                                VEC_DECIDIT_ESTRUCTURA | VEC_ESTRUCTURAT, &env, true, true) != 1)
        error = "polygon records";
    if (f && fclose(f) != 0 && error.empty()) error = "polygon file";
    AlliberaTaulesVectorEstructurat(&pol, &arcs, &costats, &extrems, nullptr, &dades, nullptr);
    return error;
}

// The layer as an editor finds it: ours written, then the arc table (with taula_nodes the node table too)
// and the documentation files, and the polygons built again from the arcs with their table. Empty when done,
// else what failed.
inline std::string EscriuCapaEditable(const Geometria &g, bool taula_nodes = false)
{
    std::string e = EscriuNostra(g);
    if (!e.empty()) return e;
    const std::string arc = g.base + ".arc", nod = g.base + ".nod";
    CAPCALERA_VECTOR ca, cn;
    REGISTRE_ARC *arcs = nullptr;
    REGISTRE_NODE *nodes = nullptr;
    FILE *f = ObreFitxer(arc.c_str(), "rb");
    if (f && LlegeixCapcaleraVector(f, ".arc", &ca) == 0 && fseek(f, MIDA_CAPCALERA_VECTOR, SEEK_SET) == 0)
        arcs = LlegeixArcsVector(f, ca.nElements, arc.c_str(), true);
    if (f) fclose(f);
    f = ObreFitxer(nod.c_str(), "rb");
    bool llegits = f && LlegeixCapcaleraVector(f, ".nod", &cn) == 0;
    if (llegits && taula_nodes)
        llegits = fseek(f, MIDA_CAPCALERA_VECTOR, SEEK_SET) == 0 &&
                  (nodes = LlegeixNodesVector(f, cn.nElements, nod.c_str(), true)) != nullptr;
    if (f) fclose(f);
    if (!arcs || !llegits || EscriuTaulaArcs(g.base.c_str(), arcs, ca.nElements, cn.nElements, nullptr, false, "m", 0))
        e = "arc table";
    else if (taula_nodes && EscriuTaulaNodes(g.base.c_str(), nodes, cn.nElements, 0))
        e = "node table";
    free(arcs);
    free(nodes);
    for (const char *ext : {".arc", ".nod"}) {
        if (!e.empty() || (ext[1] == 'n' && !taula_nodes)) continue;
        METADADES_CAPA *md = CreaMetadades();
        if (md) md->VisioGeneral.objects = ext[1] == 'a' ? 'A' : 'N';
        if (!md || EscriuMetadades((g.base + ext).c_str(), md, 4) != 0) e = std::string(ext + 1) + " documentation";
        if (md) AlliberaMetadades(md);
    }
    if (e.empty() && ConstrueixPoligonsDesDArcs((g.base + ".pol").c_str(), arc.c_str(), 0)) e = "polygons";
    return e;
}

// The grid layers of one benchmark, each of a size given (cells across and down), generated and written
// once as an editor finds it (EscriuCapaEditable), as "xarxa<i>" in a temporary folder of the benchmark's
// own ("<nom>_<pid>") that Esborra removes. With taula_nodes the nodes get their table and documentation;
// despres, when given, writes what the benchmark needs beside a layer (empty when done, else what failed).
// A layer that cannot be written ends the program.
class CapesBench {
  public:
    struct Mida {
        uint32_t cols, files;
    };
    CapesBench(const char *nom, std::vector<Mida> mides, bool taula_nodes = false,
               std::function<std::string(const Geometria &)> despres = nullptr)
        : nom_(nom), mides_(std::move(mides)), taula_nodes_(taula_nodes), despres_(std::move(despres))
    {
    }
    const std::string &Carpeta()
    {
        if (carpeta_.empty()) {
            carpeta_ = std::filesystem::temp_directory_path().string() + "/" + nom_ + "_" + std::to_string(getpid());
            std::filesystem::create_directories(carpeta_);
        }
        return carpeta_;
    }
    const Geometria &Capa(int i)
    {
        auto it = capes_.find(i);
        if (it != capes_.end()) return it->second;
        Geometria g = Genera(Carpeta() + "/xarxa" + std::to_string(i), mides_.at(size_t(i)).cols, mides_.at(size_t(i)).files);
        std::string e = EscriuCapaEditable(g, taula_nodes_);
        if (e.empty() && despres_) e = despres_(g);
        if (!e.empty()) {
            std::fprintf(stderr, "the layer could not be written: %s\n", e.c_str());
            std::exit(1);
        }
        return capes_.emplace(i, std::move(g)).first->second;
    }
    void Esborra()
    {
        std::error_code ec;
        if (!carpeta_.empty()) std::filesystem::remove_all(carpeta_, ec);
    }

  private:
    std::string nom_, carpeta_;
    std::vector<Mida> mides_;
    bool taula_nodes_;
    std::function<std::string(const Geometria &)> despres_;
    std::map<int, Geometria> capes_;
};

inline std::string EscriuShapelib(const Geometria &g)
{
    SHPHandle h = SHPCreate((g.base + "_shp").c_str(), SHPT_POLYGON);
    if (!h) return "shapefile";
    const int part = 0;
    int escrits = 0;
    for (uint32_t k = 0; k + 1 < g.inici_anell.size(); k++) {
        const uint32_t i0 = g.inici_anell[k];
        SHPObject *o = SHPCreateObject(SHPT_POLYGON, -1, 1, &part, nullptr, (int)(g.inici_anell[k + 1] - i0),
                                       &g.x[i0], &g.y[i0], nullptr, nullptr);
        escrits += SHPWriteObject(h, -1, o) >= 0 ? 1 : 0;
        SHPDestroyObject(o);
    }
    SHPClose(h);
    return escrits == (int)g.inici_anell.size() - 1 ? "" : "objects";
}

// Twice the area of a ring (shoelace), unsigned.
inline double DobleArea(const double *x, const double *y, uint32_t n)
{
    double s = 0;
    for (uint32_t k = 1; k < n; k++) s += x[k - 1] * y[k] - x[k] * y[k - 1];
    return std::fabs(s);
}

struct Lectura {
    uint64_t anells = 0;
    double area = 0;
    uint32_t capacitat_vertexs = 0; // the ring buffer's size at the end, in vertices
    std::string error;
};

// Every polygon's rings, the records read from the files as each polygon needs them, so that only the ring
// buffers grow, up to the largest polygon.
inline Lectura LlegeixNostra(const Geometria &g)
{
    Lectura r;
    FILE *fpol = ObreFitxer((g.base + ".pol").c_str(), "rb"), *farc = ObreFitxer((g.base + ".arc").c_str(), "rb");
    if (!fpol || !farc) r.error = "the layer could not be opened";
    PUNT_2D *v = nullptr;
    uint32_t *nva = nullptr, n = 0, ext = 0;
    INDICADOR_ANELL *ind = nullptr;
    CAPACITAT_ANELLS cap{};
    std::vector<double> x, y;
    for (uint32_t i = 1; r.error.empty() && i < g.n_poligons; i++) {
        if (LlegeixAnellsPoligon(&v, &nva, &n, &ext, nullptr, &ind, nullptr, nullptr, nullptr, fpol, farc, nullptr,
                                 nullptr, nullptr, i, false, 0, &cap) != 0) {
            r.error = "polygon " + std::to_string(i) + " could not be read";
            break;
        }
        r.anells += n;
        uint32_t inici = 0;
        for (uint32_t k = 0; k < n; k++) {
            x.resize(nva[k]);
            y.resize(nva[k]);
            for (uint32_t q = 0; q < nva[k]; q++) {
                x[q] = v[inici + q].x;
                y[q] = v[inici + q].y;
            }
            r.area += DobleArea(x.data(), y.data(), nva[k]) / 2;
            inici += nva[k];
        }
    }
    r.capacitat_vertexs = cap.NVertexs;
    AlliberaAnellsPoligon(&v, &nva, nullptr, &ind, nullptr, &n, nullptr, nullptr, &cap);
    if (fpol) fclose(fpol);
    if (farc) fclose(farc);
    return r;
}

inline Lectura LlegeixShapelib(const Geometria &g)
{
    Lectura r;
    SHPHandle h = SHPOpen((g.base + "_shp").c_str(), "rb");
    if (!h) {
        r.error = "shapelib could not open the shapefile";
        return r;
    }
    int n = 0;
    SHPGetInfo(h, &n, nullptr, nullptr, nullptr);
    for (int i = 0; i < n; i++) {
        SHPObject *o = SHPReadObject(h, i);
        if (!o) {
            r.error = "object " + std::to_string(i) + " could not be read";
            break;
        }
        r.anells += (uint64_t)o->nParts;
        for (int k = 0; k < o->nParts; k++) {
            const int i0 = o->panPartStart[k], i1 = k + 1 < o->nParts ? o->panPartStart[k + 1] : o->nVertices;
            r.area += DobleArea(o->padfX + i0, o->padfY + i0, (uint32_t)(i1 - i0)) / 2;
        }
        SHPDestroyObject(o);
    }
    SHPClose(h);
    return r;
}

inline void Escriu(benchmark::State &state, const Geometria &g, bool nostra)
{
    for (auto _ : state) {
        std::string e = nostra ? EscriuNostra(g) : EscriuShapelib(g);
        if (!e.empty()) {
            state.SkipWithError(("writing failed: " + e).c_str());
            break;
        }
    }
}

inline void Llegeix(benchmark::State &state, const Geometria &g, bool nostra)
{
    Lectura r;
    for (auto _ : state) {
        r = nostra ? LlegeixNostra(g) : LlegeixShapelib(g);
        if (!r.error.empty()) {
            state.SkipWithError(r.error.c_str());
            break;
        }
    }
    state.counters["rings"] = (double)r.anells;
    state.counters["area"] = r.area;
    if (nostra) state.counters["ring_buffer_vertices"] = r.capacitat_vertexs;
}

const char *const kNomEscriu = "write polygon layer";
const char *const kNomLlegeix = "read rings of polygon layer";

// Makes the geometry, writes both sides' files once (so that reading can run alone) and registers the
// two comparisons.
inline Geometria &Dades()
{
    static Geometria g;
    return g;
}

inline bool Registra(const std::string &carpeta)
{
    Geometria &g = Dades();
    const uint32_t p = (uint32_t)tvbench::Entorn("TALVERA_BENCH_POLIGONS", 200000);
    const uint32_t cols = 500, files = (p + cols - 1) / cols;
    g = Genera(carpeta + "/quadricula", cols, files);
    std::string e = EscriuNostra(g), es = EscriuShapelib(g);
    if (!e.empty() || !es.empty()) {
        std::fprintf(stderr, "the polygon layer could not be written: %s%s\n", e.c_str(), es.c_str());
        return false;
    }
    const std::string mida = " (" + std::to_string(g.n_arcs) + " arcs, " + std::to_string(g.n_poligons - 1) + " polygons)";
    tvbench::Compara(kNomEscriu + mida, {{"ours", [](benchmark::State &s) { Escriu(s, Dades(), true); }},
                                         {"shapelib", [](benchmark::State &s) { Escriu(s, Dades(), false); }}});
    tvbench::Compara(kNomLlegeix + mida, {{"ours", [](benchmark::State &s) { Llegeix(s, Dades(), true); }},
                                          {"shapelib", [](benchmark::State &s) { Llegeix(s, Dades(), false); }}});
    return true;
}

// The check after the runs: both reading sides found the same rings with the same total area. False on a
// disagreement.
inline bool Comprova(tvbench::ResumComparacions &resum)
{
    std::string nom;
    for (const tvbench::Comparacio &c : tvbench::Comparacions())
        if (c.nom.rfind(kNomLlegeix, 0) == 0) nom = c.nom;
    if (nom.empty()) return true;
    const double anells = resum.Comptador(nom + "/ours", "rings"), anells_shp = resum.Comptador(nom + "/shapelib", "rings");
    const double area = resum.Comptador(nom + "/ours", "area"), area_shp = resum.Comptador(nom + "/shapelib", "area");
    const double buffer = resum.Comptador(nom + "/ours", "ring_buffer_vertices");
    if (anells == 0 && anells_shp == 0) return true; // reading was not run
    const bool be = anells == anells_shp && anells > 0 && std::fabs(area - area_shp) <= 1e-9 * std::fabs(area_shp);
    std::printf("polygon layer check: rings ours %.0f shapelib %.0f; area ours %.6f shapelib %.6f m2: %s\n", anells,
                anells_shp, area, area_shp, be ? "equal" : "DIFFERENT");
    std::printf("polygon layer reading: the ring buffer ended at %.0f vertices, the largest polygon has %u\n", buffer,
                Dades().max_vertexs_poligon);
    return be;
}

} // namespace capabench
