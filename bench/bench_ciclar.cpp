// Polygon building against GEOS polygonize on the same arcs: grids of square cells whose every edge is an
// arc, of about 63,000, 250,000 and 1,000,000 arcs. Ours reads the arc-node set from its files, traces the
// rings, measures the polygons and writes the polygon file, its table and documentation file; GEOS
// polygonizes the same arcs already in memory as line strings. The summary gives ours' speed over GEOS's at
// each size; the time per arc of the sizes shows how each grows. The rebuild of the built layer (its old
// polygons mapped to the new ones, renumbered, their table made again) is compared with the same GEOS run.
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "compat/paths.h"
#include "general/stb.h"
#include "topo/ciclarX.h"
#include "vector/LibTop.h"

#include "comparacio.h"
#include "vector/enllac_capes.h"
#include "us_bench.h"

namespace {

namespace fs = std::filesystem;

GEOSContextHandle_t Geos()
{
    static GEOSContextHandle_t h = GEOS_init_r();
    return h;
}

std::string Carpeta()
{
    static std::string c = [] {
        std::string d = fs::temp_directory_path().string() + "/bench_ciclar_" + std::to_string(getpid());
        fs::create_directories(d);
        return d;
    }();
    return c;
}

using Linia = std::vector<PUNT_2D>;

// The edges of a k x k grid of unit cells: 2 k (k + 1) arcs.
std::vector<Linia> Graella(int k)
{
    std::vector<Linia> l;
    for (int j = 0; j <= k; j++)
        for (int i = 0; i < k; i++) l.push_back({{double(i), double(j)}, {double(i + 1), double(j)}});
    for (int i = 0; i <= k; i++)
        for (int j = 0; j < k; j++) l.push_back({{double(i), double(j)}, {double(i), double(j + 1)}});
    return l;
}

void EscriuFitxer(const std::string &nom, const CAPCALERA_VECTOR &c, const std::string &cos)
{
    FILE *f = fopen(nom.c_str(), "w+b");
    if (!f || EscriuCapcaleraVector(f, &c) || fwrite(cos.data(), 1, cos.size(), f) != cos.size()) std::abort();
    fclose(f);
}

// The arc-node set base (.arc, .nod, a plain A.rel): nodes where ends are equal.
void EscriuArcNod(const std::string &base, const std::vector<Linia> &linies)
{
    std::map<std::pair<double, double>, uint32_t> punts;
    std::vector<std::vector<uint32_t>> llistes;
    auto Node = [&](const PUNT_2D &p) {
        auto it = punts.emplace(std::make_pair(p.x, p.y), uint32_t(punts.size())).first;
        if (it->second == llistes.size()) llistes.emplace_back();
        return it->second;
    };
    const uint32_t n = uint32_t(linies.size());
    std::string cos(size_t(MIDA_REGISTRE_ARC) * n, '\0'), vertexs;
    uint64_t offset = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n;
    ENVOLUPANT total{1e300, -1e300, 1e300, -1e300};
    for (uint32_t i = 0; i < n; i++) {
        const Linia &l = linies[i];
        REGISTRE_ARC a{};
        a.envolupant = ENVOLUPANT{1e300, -1e300, 1e300, -1e300};
        for (size_t k = 0; k < l.size(); k++) {
            a.envolupant.MinX = std::min(a.envolupant.MinX, l[k].x);
            a.envolupant.MaxX = std::max(a.envolupant.MaxX, l[k].x);
            a.envolupant.MinY = std::min(a.envolupant.MinY, l[k].y);
            a.envolupant.MaxY = std::max(a.envolupant.MaxY, l[k].y);
            if (k) a.LONG_ARC += std::hypot(l[k].x - l[k - 1].x, l[k].y - l[k - 1].y);
        }
        total.MinX = std::min(total.MinX, a.envolupant.MinX);
        total.MaxX = std::max(total.MaxX, a.envolupant.MaxX);
        total.MinY = std::min(total.MinY, a.envolupant.MinY);
        total.MaxY = std::max(total.MaxY, a.envolupant.MaxY);
        a.N_VERTEXS = uint32_t(l.size());
        a.OffsetPrimerVertex = uint32_t(offset);
        offset += 16 * l.size();
        a.NODE_INI = Node(l.front());
        a.NODE_FI = Node(l.back());
        llistes[a.NODE_INI].push_back(i);
        if (a.NODE_FI != a.NODE_INI) llistes[a.NODE_FI].push_back(i);
        CodificaRegistreArc(reinterpret_cast<uint8_t *>(&cos[size_t(i) * MIDA_REGISTRE_ARC]), &a);
        vertexs.append(reinterpret_cast<const char *>(l.data()), 16 * l.size());
    }
    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    memcpy(cap.tipus, "ARC", 4);
    cap.VersioMajor = 1;
    cap.VersioMinor = 1;
    cap.flags = VEC_ESTRUCTURAT | VEC_DECIDIT_ESTRUCTURA;
    cap.envolupant = total;
    cap.nElements = n;
    EscriuFitxer(base + ".arc", cap, cos + vertexs);
    const uint32_t m = uint32_t(llistes.size());
    std::string nodes(size_t(MIDA_REGISTRE_NODE) * m, '\0'), llista;
    const uint64_t off = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * m;
    for (uint32_t j = 0; j < m; j++) {
        REGISTRE_NODE rn{};
        rn.ARCS_A_NOD = uint16_t(llistes[j].size());
        rn.TIPUS_NODE = uint8_t(llistes[j].size() >= 3 ? 0 : (llistes[j].size() == 2 ? 1 : 3));
        rn.OffsetLlistaArcs = uint32_t(off + llista.size());
        CodificaRegistreNode(reinterpret_cast<uint8_t *>(&nodes[size_t(j) * MIDA_REGISTRE_NODE]), &rn);
        llista.append(reinterpret_cast<const char *>(llistes[j].data()), 4 * llistes[j].size());
        llista.append((8 - llista.size() % 8) % 8, '\0');
    }
    memcpy(cap.tipus, "NOD", 4);
    cap.nElements = m;
    EscriuFitxer(base + ".nod", cap, nodes + llista);
    FILE *r = fopen((base + "A.rel").c_str(), "wb");
    if (!r) std::abort();
    fprintf(r, "[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\n[METADADES]\nFileIdentifier=x\n[EXTENT]\nMinX=%g\nMaxX=%g\n"
               "MinY=%g\nMaxY=%g\n[OVERVIEW:ASPECTES_TECNICS]\n",
            total.MinX, total.MaxX, total.MinY, total.MaxY);
    fclose(r);
}

struct Joc {
    std::string base;
    std::vector<GEOSGeometry *> linies;
};

std::map<int, Joc> &Jocs()
{
    static std::map<int, Joc> j;
    return j;
}

void Prepara(int k)
{
    Joc &j = Jocs()[k];
    const std::vector<Linia> l = Graella(k);
    j.base = Carpeta() + "/graella" + std::to_string(k);
    EscriuArcNod(j.base, l);
    for (const Linia &x : l) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(Geos(), unsigned(x.size()), 2);
        for (size_t i = 0; i < x.size(); i++) GEOSCoordSeq_setXY_r(Geos(), s, unsigned(i), x[i].x, x[i].y);
        j.linies.push_back(GEOSGeom_createLineString_r(Geos(), s));
    }
}

void BM_Ciclar_Nostre(benchmark::State &state)
{
    const Joc &j = Jocs()[int(state.range(0))];
    const std::string arc = compat::WindowsPath(j.base + ".arc"), pol = compat::WindowsPath(j.base + "_pol");
    for (auto _ : state)
        if (ConstrueixPoligonsDesDArcs(pol.c_str(), arc.c_str(), 0) != 0) state.SkipWithError("polygon building failed");
    state.counters["arcs"] = double(j.linies.size());
}

// A rebuild of the polygon layer built from the grid: its old polygons mapped to the new ones, renumbered and
// their table made again from the old one.
void PreparaRefa(int k)
{
    const Joc &j = Jocs()[k];
    const std::string arc = compat::WindowsPath(j.base + ".arc"), pol = compat::WindowsPath(j.base + "_orig");
    if (ConstrueixPoligonsDesDArcs(pol.c_str(), arc.c_str(), 0) != 0) std::abort();
}

void BM_Refa_Nostre(benchmark::State &state)
{
    const Joc &j = Jocs()[int(state.range(0))];
    const std::string pol = compat::WindowsPath(j.base + "_orig.pol"), refet = compat::WindowsPath(j.base + "_refet.pol");
    for (auto _ : state)
        if (ReconstrueixPoligons(refet.c_str(), pol.c_str(), 0) != 0) state.SkipWithError("rebuild failed");
    state.counters["arcs"] = double(j.linies.size());
}

void BM_Ciclar_GEOS(benchmark::State &state)
{
    const Joc &j = Jocs()[int(state.range(0))];
    for (auto _ : state) {
        GEOSGeometry *r = GEOSPolygonize_r(Geos(), j.linies.data(), unsigned(j.linies.size()));
        if (!r) state.SkipWithError("GEOS polygonize failed");
        else GEOSGeom_destroy_r(Geos(), r);
    }
    state.counters["arcs"] = double(j.linies.size());
}

} // namespace

int main(int argc, char **argv)
{
    if (tvbench::DemanaUs(argc, argv)) return 2;
    if (int codi; tvtest::AnswerBuildDateQuery(argc, argv, &codi)) return codi;
    EnllacaCapes();
    std::string taules = compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res/inst_qx10.exe");
    if (IniciaStb(taules.c_str(), 13) != 0) return 1;
    const int mida_maxima = int(tvbench::Entorn("TALVERA_BENCH_GRAELLA", 707)); // 1,001,112 arcs
    for (int k : {mida_maxima / 4, mida_maxima / 2, mida_maxima}) {
        Prepara(k);
        tvbench::ComparaCPU("polygons of " + std::to_string(2 * k * (k + 1)) + " arcs",
                            {{"ours", BM_Ciclar_Nostre, {k}}, {"GEOS", BM_Ciclar_GEOS, {k}}});
    }
    // The rebuild against GEOS polygonizing the same arcs, at the two smaller sizes.
    for (int k : {mida_maxima / 4, mida_maxima / 2}) {
        PreparaRefa(k);
        tvbench::ComparaCPU("rebuild of the polygons of " + std::to_string(2 * k * (k + 1)) + " arcs",
                            {{"ours", BM_Refa_Nostre, {k}}, {"GEOS", BM_Ciclar_GEOS, {k}}});
    }
    const int r = tvbench::Executa(argc, argv);
    for (auto &[k, j] : Jocs())
        for (GEOSGeometry *g : j.linies) GEOSGeom_destroy_r(Geos(), g);
    std::error_code ec;
    fs::remove_all(Carpeta(), ec);
    return r;
}
