// The attribute transfer's relations by inclusion against GEOS's STRtree (the tree under shapely's
// STRtree.query): points in the polygons of a grid of 100 x 100 unit cells, 100,000 and 1,000,000 random
// points. Ours reads the point and polygon files and works the relations out (each point with the polygon
// that holds it, the others with polygon 0); GEOS builds its tree over the cells already in memory, makes each
// point and asks the tree and the prepared cells which cell contains it. Both sides must find the same number
// of points inside cells. The summary gives ours' speed over GEOS's at each size; the two sizes show how each
// grows.
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "compat/paths.h"
#include "general/stb.h"
#include "topo/ciclarX.h"
#include "topogen/vudeziv2.h"
#include "vector/LibTop.h"

#include "comparacio.h"
#include "graella_bench.h"
#include "vector/enllac_capes.h"
#include "inici_bench.h"

namespace {

namespace fs = std::filesystem;

const int kCellesTransf = 100;

GEOSContextHandle_t GeosTransf()
{
    static GEOSContextHandle_t h = GEOS_init_r();
    return h;
}

std::string CarpetaTransf()
{
    static std::string c = [] {
        std::string d = fs::temp_directory_path().string() + "/bench_transferencia_" + std::to_string(getpid());
        fs::create_directories(d);
        return d;
    }();
    return c;
}

struct JocTransf {
    std::string pnt, pol; // stems
    std::vector<PUNT_2D> punts;
};
std::map<int64_t, JocTransf> &JocsTransf()
{
    static std::map<int64_t, JocTransf> j;
    return j;
}

// The cells as GEOS polygons, prepared, and their tree; made once.
struct CellesGeos {
    std::vector<GEOSGeometry *> celles;
    std::vector<const GEOSPreparedGeometry *> preparades;
};
CellesGeos &Celles()
{
    static CellesGeos c;
    return c;
}

std::string PolTransf()
{
    static std::string pol = [] {
        const std::string base = CarpetaTransf() + "/graella";
        graellabench::EscriuArcNod(base, graellabench::Graella(kCellesTransf));
        const std::string p = compat::WindowsPath(base + "_pol");
        if (ConstrueixPoligonsDesDArcs((p + ".pol").c_str(), compat::WindowsPath(base + ".arc").c_str(), 0) != 0) std::abort();
        for (int j = 0; j < kCellesTransf; j++)
            for (int i = 0; i < kCellesTransf; i++) {
                GEOSCoordSequence *s = GEOSCoordSeq_create_r(GeosTransf(), 5, 2);
                const double x[] = {double(i), double(i + 1), double(i + 1), double(i), double(i)};
                const double y[] = {double(j), double(j), double(j + 1), double(j + 1), double(j)};
                for (unsigned k = 0; k < 5; k++) GEOSCoordSeq_setXY_r(GeosTransf(), s, k, x[k], y[k]);
                GEOSGeometry *g = GEOSGeom_createPolygon_r(GeosTransf(), GEOSGeom_createLinearRing_r(GeosTransf(), s), nullptr, 0);
                Celles().celles.push_back(g);
                Celles().preparades.push_back(GEOSPrepare_r(GeosTransf(), g));
            }
        return p;
    }();
    return pol;
}

void PreparaTransf(int64_t n)
{
    JocTransf &j = JocsTransf()[n];
    j.pol = PolTransf();
    std::mt19937_64 gen{uint64_t(n)};
    std::uniform_real_distribution<double> u(-0.5, kCellesTransf + 0.5);
    j.punts.resize(size_t(n));
    for (PUNT_2D &p : j.punts) p = {u(gen), u(gen)};
    const std::string base = CarpetaTransf() + "/punts" + std::to_string(n);
    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    memcpy(cap.tipus, "PNT", 4);
    cap.VersioMajor = 1;
    cap.VersioMinor = 1;
    cap.envolupant = ENVOLUPANT{-0.5, kCellesTransf + 0.5, -0.5, kCellesTransf + 0.5};
    cap.nElements = uint32_t(n);
    graellabench::EscriuFitxer(base + ".pnt", cap, std::string(reinterpret_cast<const char *>(j.punts.data()), 16 * j.punts.size()));
    FILE *r = fopen((base + "T.rel").c_str(), "wb");
    if (!r) std::abort();
    fprintf(r, "[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\n[METADADES]\nFileIdentifier=p\n[EXTENT]\nMinX=-0.5\nMaxX=%g\n"
               "MinY=-0.5\nMaxY=%g\n",
            kCellesTransf + 0.5, kCellesTransf + 0.5);
    fclose(r);
    j.pnt = compat::WindowsPath(base);
}

// Points inside cells, ours: the relations whose polygon is not the outer one.
int64_t DinsNostre(JocTransf &j)
{
    PARAMETRES_TRANSFERENCIA p{};
    p.Mode = TRANSFERENCIA_INCLUSIO;
    p.ArrelEmissor = j.pnt.data();
    strcpy(p.ExtensioEmissor, "pnt");
    p.ArrelReceptor = j.pol.data();
    strcpy(p.ExtensioReceptor, "pol");
    if (TransfereixAtributsTopologics(&p) != 0) {
        free(p.Relacions);
        return -1;
    }
    int64_t dins = 0;
    for (uint32_t i = 0; i < p.NRelacions; i++) dins += p.Relacions[i].Receptor != 0;
    free(p.Relacions);
    return dins;
}

struct ConsultaTransf {
    const GEOSGeometry *punt;
    int64_t dins;
};

void CandidataTransf(void *item, void *dades)
{
    ConsultaTransf *c = static_cast<ConsultaTransf *>(dades);
    const size_t k = size_t(reinterpret_cast<uintptr_t>(item));
    if (GEOSPreparedContains_r(GeosTransf(), Celles().preparades[k], c->punt) == 1) c->dins++;
}

// Points inside cells, GEOS: the tree over the cells, each point made and asked for.
int64_t DinsGeos(const JocTransf &j)
{
    GEOSSTRtree *arbre = GEOSSTRtree_create_r(GeosTransf(), 10);
    for (size_t k = 0; k < Celles().celles.size(); k++)
        GEOSSTRtree_insert_r(GeosTransf(), arbre, Celles().celles[k], reinterpret_cast<void *>(uintptr_t(k)));
    ConsultaTransf c{nullptr, 0};
    for (const PUNT_2D &p : j.punts) {
        GEOSGeometry *g = GEOSGeom_createPointFromXY_r(GeosTransf(), p.x, p.y);
        c.punt = g;
        GEOSSTRtree_query_r(GeosTransf(), arbre, g, CandidataTransf, &c);
        GEOSGeom_destroy_r(GeosTransf(), g);
    }
    GEOSSTRtree_destroy_r(GeosTransf(), arbre);
    return c.dins;
}

void BM_Transferencia_Nostre(benchmark::State &state)
{
    JocTransf &j = JocsTransf()[state.range(0)];
    for (auto _ : state)
        if (DinsNostre(j) < 0) state.SkipWithError("the transfer's relations failed");
    state.counters["points"] = double(j.punts.size());
}

void BM_Transferencia_Geos(benchmark::State &state)
{
    const JocTransf &j = JocsTransf()[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(DinsGeos(j));
    state.counters["points"] = double(j.punts.size());
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes, tvbench::kAmbMissatges)) return codi;
    const int64_t maxim = tvbench::Entorn("TALVERA_BENCH_TRANSFERENCIA_PUNTS", 1000000);
    for (int64_t n : {maxim / 10, maxim}) {
        PreparaTransf(n);
        // Both sides find the same points inside cells before either is timed.
        const int64_t nostres = DinsNostre(JocsTransf()[n]), geos = DinsGeos(JocsTransf()[n]);
        if (nostres != geos) {
            std::fprintf(stderr, "%lld points inside cells for ours, %lld for GEOS\n", (long long)nostres, (long long)geos);
            return 1;
        }
        tvbench::ComparaCPU(std::to_string(n) + " points into " + std::to_string(kCellesTransf * kCellesTransf) + " polygons",
                            {{"ours", BM_Transferencia_Nostre, {n}}, {"GEOS STRtree", BM_Transferencia_Geos, {n}}});
    }
    const int r = tvbench::Executa(argc, argv);
    for (size_t k = 0; k < Celles().celles.size(); k++) {
        GEOSPreparedGeom_destroy_r(GeosTransf(), Celles().preparades[k]);
        GEOSGeom_destroy_r(GeosTransf(), Celles().celles[k]);
    }
    std::error_code ec;
    fs::remove_all(CarpetaTransf(), ec);
    return r;
}
