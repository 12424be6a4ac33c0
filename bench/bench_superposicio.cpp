// Overlay of two polygon layers: our structuring of the two layers into the faces of their union, each face
// with the records of the polygons of both layers that cover it (arc-node building of both layers' arcs,
// polygons of the faces, a label point per face, two transfers, the faces covered by neither dissolved),
// against GEOS doing the same work on the same polygons: the union of all their boundaries (noded, shared
// edges once), polygonize, and each face's interior point looked up in an STRtree of each layer. The layers
// are two grids of g x g square cells of 10 m, the second moved by (3.7, 6.1), so that every cell of one
// crosses four of the other: about 4 g^2 faces.
//
// The second case puts the dissolve of the faces covered by neither layer to the test: k vertical stripes
// over k horizontal ones, 10 m wide with 10 m between them, so that (k - 1)^2 squares lie enclosed by the
// union (each between four neighbours of equal boundary) among about 4 k^2 faces. Ours is timed with those
// squares dissolved into their neighbours and with them kept (the difference is the dissolve).
//
// Peak memory: run one side alone (--benchmark_filter=.../ours or .../GEOS) under /usr/bin/time -v.
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "comparacio.h"
#include "compat/paths.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "metadata/docdvc.h"
#include "tessim_bench.h"
#include "topo/ciclarX.h"
#include "topogen/enllac_analisi.h"
#include "topogen/estructuracio.h"
#include "inici_bench.h"
#include "vector/LibTop.h"

namespace {

std::string CarpetaSuperposicio()
{
    static std::string c = [] {
        std::string d = std::filesystem::temp_directory_path().string() + "/bench_superposicio_" + std::to_string(getpid());
        std::filesystem::create_directories(d);
        return d;
    }();
    return c;
}

const double kCostatCella = 10;

struct RectangleSuperposicio {
    double x0, y0, x1, y1;
};

struct CapaSuperposicio {
    std::vector<RectangleSuperposicio> poligons; // the layer's polygons, as GEOS builds them
    std::string pol;
};

// The layer's documentation file, its arcs from the text vector file of its lines and its polygons.
void DocumentaIConstrueix(const std::string &nom, const std::string &base, double x0, double y0, double x1, double y1,
                          CapaSuperposicio *c)
{
    DOC_VECTOR doc{};
    snprintf(doc.titol, sizeof doc.titol, "%s", nom.c_str());
    snprintf(doc.TipusId, sizeof doc.TipusId, "%s", "integer");
    doc.CodiTipusId = 2;
    doc.TipusFitxer = FITXER_DOC_ASCII;
    snprintf(doc.TipusObjecte, sizeof doc.TipusObjecte, "%s", "line");
    snprintf(doc.SistemaReferencia, sizeof doc.SistemaReferencia, "%s", "plane");
    snprintf(doc.UnitatsReferencia, sizeof doc.UnitatsReferencia, "%s", "m");
    doc.UnitatDistancia = 1;
    doc.MinX = x0, doc.MinY = y0, doc.MaxX = x1, doc.MaxY = y1;
    snprintf(doc.ErrorPosicio, sizeof doc.ErrorPosicio, "%s", "unknown");
    snprintf(doc.resolucio, sizeof doc.resolucio, "%s", "unknown");
    if (EscriuDocVector(&doc, (base + ".vec").c_str(), ".vec") != 0) std::abort();
    free(doc.comentaris);
    if (!tvbench::FeinaDirectaTessim(base + ".vec", base + "_a", 1e-5f, true)) std::abort();
    c->pol = base + ".pol";
    if (ConstrueixPoligonsDesDArcs(c->pol.c_str(), (base + "_a.arc").c_str(), 0)) std::abort();
}

// The grid's cell edges (lines that meet only at their ends) as a text vector file, then its arcs and the
// polygons of its cells.
CapaSuperposicio FesCapaSuperposicio(const std::string &nom, int64_t g, double x0, double y0)
{
    CapaSuperposicio c;
    const std::string base = CarpetaSuperposicio() + "/" + nom;
    FILE *f = fopen((base + ".vec").c_str(), "wb");
    if (!f) std::abort();
    const double costat = double(g) * kCostatCella;
    int64_t id = 1;
    for (int64_t i = 0; i <= g; i++)
        for (int64_t k = 0; k < g; k++) {
            const double u = double(i) * kCostatCella, v = double(k) * kCostatCella;
            std::fprintf(f, "%lld 2\n%.6f %.6f\n%.6f %.6f\n", (long long)id++, x0 + v, y0 + u, x0 + v + kCostatCella, y0 + u);
            std::fprintf(f, "%lld 2\n%.6f %.6f\n%.6f %.6f\n", (long long)id++, x0 + u, y0 + v, x0 + u, y0 + v + kCostatCella);
        }
    std::fprintf(f, "0 0\n");
    fclose(f);
    for (int64_t r = 0; r < g; r++)
        for (int64_t q = 0; q < g; q++) {
            const double x = x0 + double(q) * kCostatCella, y = y0 + double(r) * kCostatCella;
            c.poligons.push_back({x, y, x + kCostatCella, y + kCostatCella});
        }
    DocumentaIConstrueix(nom, base, x0, y0, x0 + costat, y0 + costat, &c);
    return c;
}

// k stripes of kCostatCella across the layer's whole extent, kCostatCella apart: vertical ones, or
// horizontal; each stripe's outline one closed line.
CapaSuperposicio FesCapaFranges(const std::string &nom, int64_t k, bool verticals)
{
    CapaSuperposicio c;
    const std::string base = CarpetaSuperposicio() + "/" + nom;
    FILE *f = fopen((base + ".vec").c_str(), "wb");
    if (!f) std::abort();
    const double llarg = double(2 * k - 1) * kCostatCella;
    for (int64_t i = 0; i < k; i++) {
        const double a = double(2 * i) * kCostatCella, b = a + kCostatCella;
        const RectangleSuperposicio r = verticals ? RectangleSuperposicio{a, 0, b, llarg} : RectangleSuperposicio{0, a, llarg, b};
        std::fprintf(f, "%lld 5\n%.6f %.6f\n%.6f %.6f\n%.6f %.6f\n%.6f %.6f\n%.6f %.6f\n", (long long)(i + 1), r.x0, r.y0, r.x1, r.y0,
                     r.x1, r.y1, r.x0, r.y1, r.x0, r.y0);
        c.poligons.push_back(r);
    }
    std::fprintf(f, "0 0\n");
    fclose(f);
    DocumentaIConstrueix(nom, base, 0, 0, llarg, llarg, &c);
    return c;
}

struct JocSuperposicio {
    CapaSuperposicio a, b;
    int64_t g = 0;
};

// The stripes for about n faces (4 k^2).
const JocSuperposicio &JocFrangesDe(int64_t n)
{
    static std::map<int64_t, JocSuperposicio> jocs;
    auto it = jocs.find(n);
    if (it != jocs.end()) return it->second;
    const int64_t k = std::max<int64_t>(2, int64_t(std::llround(std::sqrt(double(n) / 4))));
    JocSuperposicio &j = jocs[n];
    j.g = k;
    j.a = FesCapaFranges("fv" + std::to_string(n), k, true);
    j.b = FesCapaFranges("fh" + std::to_string(n), k, false);
    return j;
}

const JocSuperposicio &JocDe(int64_t n)
{
    static std::map<int64_t, JocSuperposicio> jocs;
    auto it = jocs.find(n);
    if (it != jocs.end()) return it->second;
    const int64_t g = std::max<int64_t>(2, int64_t(std::llround(std::sqrt(double(n)))));
    JocSuperposicio &j = jocs[n];
    j.g = g;
    j.a = FesCapaSuperposicio("a" + std::to_string(n), g, 0, 0);
    j.b = FesCapaSuperposicio("b" + std::to_string(n), g, 3.7, 6.1);
    return j;
}

// The polygon count of a polygon file's header (polygon 0 included).
uint32_t PoligonsDe(const std::string &pol)
{
    FILE *f = fopen(pol.c_str(), "rb");
    CAPCALERA_VECTOR cap{};
    const bool ok = f && LlegeixCapcaleraVector(f, "pol", &cap) == 0;
    if (f) fclose(f);
    return ok ? cap.nElements : 0;
}

void SuperposicioNostra(benchmark::State &state, const JocSuperposicio &j, const std::string &nom, uint32_t opcions)
{
    const std::string sortida = CarpetaSuperposicio() + "/" + nom + std::to_string(state.range(0)) + ".pol";
    const char *entrades[] = {j.a.pol.c_str(), j.b.pol.c_str()};
    for (auto _ : state) {
        // The crossings by the sweep, falling back to the search by pairs where it gives up: the vector
        // mosaic's choice.
        if (EstructuraCapesVectorials(sortida.c_str(), entrades, 2, nullptr, nullptr, nullptr, 0, TESSIM_AUTOMATIC | opcions, 0) != 0) {
            state.SkipWithError("structuring failed");
            break;
        }
    }
    state.counters["faces"] = double(PoligonsDe(sortida)) - 1;
}

void BM_SuperposicioNostra(benchmark::State &state)
{
    const JocSuperposicio &j = JocDe(state.range(0));
    SuperposicioNostra(state, j, "unio", 0);
    state.counters["cells"] = double(j.g * j.g);
}

void BM_FrangesNostra(benchmark::State &state) { SuperposicioNostra(state, JocFrangesDe(state.range(0)), "franges", 0); }

void BM_FrangesNostraConserva(benchmark::State &state)
{
    SuperposicioNostra(state, JocFrangesDe(state.range(0)), "franges_conserva", ESTRUCTURA_CONSERVA_SENSE_MARCA);
}

GEOSGeometry *RectangleGeos(GEOSContextHandle_t h, const RectangleSuperposicio &r)
{
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, 5, 2);
    const double xs[5] = {r.x0, r.x1, r.x1, r.x0, r.x0}, ys[5] = {r.y0, r.y0, r.y1, r.y1, r.y0};
    for (unsigned i = 0; i < 5; i++) GEOSCoordSeq_setXY_r(h, s, i, xs[i], ys[i]);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
}

void SuperposicioGEOS(benchmark::State &state, const JocSuperposicio &j)
{
    GEOSContextHandle_t h = GEOS_init_r();
    for (auto _ : state) {
        // The two layers' polygons, each layer in an STRtree.
        std::vector<GEOSGeometry *> poligons[2];
        GEOSSTRtree *arbres[2];
        std::vector<GEOSGeometry *> vores;
        for (int k = 0; k < 2; k++) {
            const CapaSuperposicio &c = k ? j.b : j.a;
            arbres[k] = GEOSSTRtree_create_r(h, 10);
            for (const RectangleSuperposicio &r : c.poligons) {
                GEOSGeometry *p = RectangleGeos(h, r);
                poligons[k].push_back(p);
                GEOSSTRtree_insert_r(h, arbres[k], p, p);
                vores.push_back(GEOSBoundary_r(h, p));
            }
        }
        // Every boundary noded with every other, shared edges once; the faces of the result.
        GEOSGeometry *col = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, vores.data(), unsigned(vores.size()));
        GEOSGeometry *nodat = GEOSUnaryUnion_r(h, col);
        std::vector<const GEOSGeometry *> peces;
        for (int i = 0; i < GEOSGetNumGeometries_r(h, nodat); i++) peces.push_back(GEOSGetGeometryN_r(h, nodat, i));
        GEOSGeometry *cares = GEOSPolygonize_r(h, peces.data(), unsigned(peces.size()));
        struct Cerca {
            GEOSContextHandle_t h;
            const GEOSGeometry *punt;
            int trobats;
        };
        int64_t amb_dues = 0, cobertes = 0;
        for (int i = 0; i < GEOSGetNumGeometries_r(h, cares); i++) {
            GEOSGeometry *punt = GEOSPointOnSurface_r(h, GEOSGetGeometryN_r(h, cares, i));
            int capes = 0;
            for (int k = 0; k < 2; k++) {
                Cerca c{h, punt, 0};
                GEOSSTRtree_query_r(
                    h, arbres[k], punt,
                    [](void *item, void *u) {
                        Cerca *c = static_cast<Cerca *>(u);
                        if (GEOSContains_r(c->h, static_cast<GEOSGeometry *>(item), c->punt) == 1) c->trobats++;
                    },
                    &c);
                capes += c.trobats > 0;
            }
            amb_dues += capes == 2;
            cobertes += capes > 0;
            GEOSGeom_destroy_r(h, punt);
        }
        benchmark::DoNotOptimize(amb_dues);
        state.counters["faces"] = double(cobertes);
        GEOSGeom_destroy_r(h, cares);
        GEOSGeom_destroy_r(h, nodat);
        GEOSGeom_destroy_r(h, col);
        for (int k = 0; k < 2; k++) {
            GEOSSTRtree_destroy_r(h, arbres[k]);
            for (GEOSGeometry *p : poligons[k]) GEOSGeom_destroy_r(h, p);
        }
    }
    GEOS_finish_r(h);
}

void BM_SuperposicioGEOS(benchmark::State &state)
{
    const JocSuperposicio &j = JocDe(state.range(0));
    SuperposicioGEOS(state, j);
    state.counters["cells"] = double(j.g * j.g);
}

void BM_FrangesGEOS(benchmark::State &state) { SuperposicioGEOS(state, JocFrangesDe(state.range(0))); }

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapesAnalisi, tvbench::kAmbMissatges)) return codi;
    std::string res = compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res");
    DirectoriTreball = res.data();
    for (int64_t n : {int64_t(10000), int64_t(100000)}) {
        const JocSuperposicio &j = JocDe(n);
        std::printf("two layers of %lld cells each (%u and %u polygons)\n", (long long)(j.g * j.g), PoligonsDe(j.a.pol) - 1,
                    PoligonsDe(j.b.pol) - 1);
        tvbench::ComparaCPU("overlay of two layers of " + std::to_string(n) + " polygons",
                            {{"ours", BM_SuperposicioNostra, {n}}, {"GEOS union+polygonize+STRtree", BM_SuperposicioGEOS, {n}}},
                            1);
    }
    for (int64_t n : {int64_t(1000), int64_t(5000), int64_t(20000)}) {
        const JocSuperposicio &j = JocFrangesDe(n);
        std::printf("%lld vertical over %lld horizontal stripes: %lld enclosed squares\n", (long long)j.g, (long long)j.g,
                    (long long)((j.g - 1) * (j.g - 1)));
        tvbench::ComparaCPU("stripes over stripes, " + std::to_string(n) + " faces",
                            {{"ours", BM_FrangesNostra, {n}},
                             {"ours, squares kept", BM_FrangesNostraConserva, {n}},
                             {"GEOS union+polygonize+STRtree", BM_FrangesGEOS, {n}}},
                            1);
    }
    const int r = tvbench::Executa(argc, argv);
    std::error_code ec;
    std::filesystem::remove_all(CarpetaSuperposicio(), ec);
    FinalitzaStb();
    return r;
}
