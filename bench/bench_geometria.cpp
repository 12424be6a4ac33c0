// Plane geometry against GEOS and ellipsoidal lengths against GeographicLib on the same data, in one run:
// envelopes and envelope relations of 1,000,000 random segments; point in polygon, area and envelope of
// star-shaped polygons of 10 to 10,000 vertices (ours with and without the block index, GEOS with and
// without a prepared geometry); 1,000,000 geodesic distances between pairs anywhere, regional pairs and
// nearly antipodal pairs, our inverse solution
// against GeographicLib's (both to round-off), and a polyline of short steps. Each geodesic side's error
// against GeographicLib's exact inverse (elliptic integrals) is printed after the summary. The sides take
// turns in every repetition, timed in processor time; the summary gives ours' speed over each peer's
// (above 1, ours is faster).
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/GeodesicExact.hpp>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "geometry/ellipsoi.h"
#include "geometry/env.h"
#include "geometry/geometri.h"
#include "geometry/mesurpla.h"

#include "comparacio.h"
#include "vector/enllac_capes.h"
#include "inici_bench.h"

namespace {

const size_t kSegments = 1000000;
const size_t kPunts = 4096; // query points per polygon iteration

GEOSContextHandle_t Geos()
{
    static GEOSContextHandle_t h = GEOS_init_r();
    return h;
}

struct SEGMENTS {
    std::vector<PUNT_2D> p; // 2 per segment
    std::vector<GEOSGeometry *> g;
    SEGMENTS()
    {
        std::mt19937 rng(1);
        std::uniform_real_distribution<double> d(0, 1e6), l(-500, 500);
        p.resize(2 * kSegments);
        for (size_t i = 0; i < kSegments; i++) {
            p[2 * i] = {d(rng), d(rng)};
            p[2 * i + 1] = {p[2 * i].x + l(rng), p[2 * i].y + l(rng)};
        }
    }
    void CreaGeos()
    {
        if (!g.empty()) return;
        g.resize(kSegments);
        for (size_t i = 0; i < kSegments; i++) {
            GEOSCoordSequence *s = GEOSCoordSeq_create_r(Geos(), 2, 2);
            GEOSCoordSeq_setXY_r(Geos(), s, 0, p[2 * i].x, p[2 * i].y);
            GEOSCoordSeq_setXY_r(Geos(), s, 1, p[2 * i + 1].x, p[2 * i + 1].y);
            g[i] = GEOSGeom_createLineString_r(Geos(), s);
        }
    }
};

SEGMENTS &Segments()
{
    static SEGMENTS s;
    return s;
}

// ---- Segments ----

void BM_EnvolupantSegments_Nostre(benchmark::State &st)
{
    SEGMENTS &s = Segments();
    for (auto _ : st) {
        ENVOLUPANT total, e;
        InicialitzaEnvolupant(&total);
        for (size_t i = 0; i < kSegments; i++) {
            CalculaEnvolupantSegment(&s.p[2 * i], &s.p[2 * i + 1], &e);
            UneixEnvolupants(&total, &e);
        }
        benchmark::DoNotOptimize(total);
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * kSegments);
}

// GEOS keeps each geometry's envelope from its construction: this reads it back.
void BM_EnvolupantSegments_GEOS(benchmark::State &st)
{
    SEGMENTS &s = Segments();
    s.CreaGeos();
    for (auto _ : st) {
        double minx = 1e300, maxx = -1e300, miny = 1e300, maxy = -1e300;
        for (size_t i = 0; i < kSegments; i++) {
            double a, b, c, d;
            GEOSGeom_getExtent_r(Geos(), s.g[i], &a, &b, &c, &d);
            minx = std::min(minx, a), miny = std::min(miny, b), maxx = std::max(maxx, c), maxy = std::max(maxy, d);
        }
        benchmark::DoNotOptimize(minx + maxx + miny + maxy);
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * kSegments);
}

// Do consecutive segments' envelopes meet: the relation the topology code tests before intersecting.
void BM_RelacioEnvolupantsSegments_Nostre(benchmark::State &st)
{
    SEGMENTS &s = Segments();
    for (auto _ : st) {
        size_t n = 0;
        ENVOLUPANT a, b;
        CalculaEnvolupantSegment(&s.p[0], &s.p[1], &a);
        for (size_t i = 1; i < kSegments; i++) {
            CalculaEnvolupantSegment(&s.p[2 * i], &s.p[2 * i + 1], &b);
            n += IntersecaEnvolupants(nullptr, &a, &b);
            a = b;
        }
        benchmark::DoNotOptimize(n);
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * kSegments);
}

// GEOS's full segment intersection predicate on the same pairs (more work than the envelope relation).
void BM_InterseccioSegments_GEOS(benchmark::State &st)
{
    SEGMENTS &s = Segments();
    s.CreaGeos();
    for (auto _ : st) {
        size_t n = 0;
        for (size_t i = 1; i < kSegments; i++) n += GEOSIntersects_r(Geos(), s.g[i - 1], s.g[i]) == 1;
        benchmark::DoNotOptimize(n);
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * kSegments);
}

// ---- Polygons ----

struct POLIGON {
    std::vector<PUNT_2D> v;
    uint32_t n;
    ENVOLUPANTS_BLOCS blocs;
    GEOSGeometry *g;
    const GEOSPreparedGeometry *prep;
    std::vector<PUNT_2D> q;
    std::vector<GEOSGeometry *> qg;
    explicit POLIGON(uint32_t vertexs)
    {
        std::mt19937 rng(vertexs);
        std::uniform_real_distribution<double> r(600, 1000);
        v.resize(vertexs + 1);
        for (uint32_t i = 0; i < vertexs; i++) {
            double t = -2 * M_PI * i / vertexs;
            double rr = r(rng);
            v[i] = {5000 + rr * std::cos(t), 5000 + rr * std::sin(t)};
        }
        v[vertexs] = v[0];
        n = vertexs + 1;
        memset(&blocs, 0, sizeof blocs);
        CreaEnvolupantsPerBlocs(&blocs, v.data(), &n, 1);
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(Geos(), n, 2);
        for (uint32_t i = 0; i < n; i++) GEOSCoordSeq_setXY_r(Geos(), s, i, v[i].x, v[i].y);
        g = GEOSGeom_createPolygon_r(Geos(), GEOSGeom_createLinearRing_r(Geos(), s), nullptr, 0);
        prep = GEOSPrepare_r(Geos(), g);
        std::uniform_real_distribution<double> d(3900, 6100);
        for (size_t i = 0; i < kPunts; i++) {
            q.push_back({d(rng), d(rng)});
            qg.push_back(GEOSGeom_createPointFromXY_r(Geos(), q.back().x, q.back().y));
        }
    }
};

POLIGON &Poligon(uint32_t n)
{
    static std::vector<std::pair<uint32_t, POLIGON *>> cache;
    for (auto &c : cache)
        if (c.first == n) return *c.second;
    cache.push_back({n, new POLIGON(n)});
    return *cache.back().second;
}

void BM_PuntDinsPoligon_Nostre(benchmark::State &st)
{
    POLIGON &p = Poligon(uint32_t(st.range(0)));
    const ENVOLUPANTS_BLOCS *index = st.range(1) ? &p.blocs : nullptr;
    for (auto _ : st) {
        int dins = 0;
        for (const PUNT_2D &q : p.q) dins += PuntDinsPoligon(p.v.data(), &p.n, 1, &q, index, 0) == 1;
        benchmark::DoNotOptimize(dins);
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * kPunts);
}

void BM_PuntDinsPoligon_GEOS(benchmark::State &st)
{
    POLIGON &p = Poligon(uint32_t(st.range(0)));
    bool preparat = st.range(1);
    for (auto _ : st) {
        int dins = 0;
        for (GEOSGeometry *q : p.qg)
            dins += (preparat ? GEOSPreparedContains_r(Geos(), p.prep, q) : GEOSContains_r(Geos(), p.g, q)) == 1;
        benchmark::DoNotOptimize(dins);
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * kPunts);
}

void BM_AreaPoligon_Nostre(benchmark::State &st)
{
    POLIGON &p = Poligon(uint32_t(st.range(0)));
    for (auto _ : st) benchmark::DoNotOptimize(AreaPoligonPla(p.v.data(), &p.n, 1));
    st.SetItemsProcessed(int64_t(st.iterations()) * p.n);
}

void BM_AreaPoligon_GEOS(benchmark::State &st)
{
    POLIGON &p = Poligon(uint32_t(st.range(0)));
    for (auto _ : st) {
        double a;
        GEOSArea_r(Geos(), p.g, &a);
        benchmark::DoNotOptimize(a);
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * p.n);
}

void BM_EnvolupantPoligon_Nostre(benchmark::State &st)
{
    POLIGON &p = Poligon(uint32_t(st.range(0)));
    for (auto _ : st) {
        ENVOLUPANT e;
        CalculaEnvolupantPunts(p.v.data(), p.n, &e);
        benchmark::DoNotOptimize(e);
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * p.n);
}

// GEOS computes the envelope from the coordinates when the geometry is built: the ring is built anew.
void BM_EnvolupantPoligon_GEOS(benchmark::State &st)
{
    POLIGON &p = Poligon(uint32_t(st.range(0)));
    const GEOSCoordSequence *s = GEOSGeom_getCoordSeq_r(Geos(), GEOSGetExteriorRing_r(Geos(), p.g));
    for (auto _ : st) {
        GEOSGeometry *anell = GEOSGeom_createLinearRing_r(Geos(), GEOSCoordSeq_clone_r(Geos(), s));
        double a, b, c, d;
        GEOSGeom_getExtent_r(Geos(), anell, &a, &b, &c, &d);
        benchmark::DoNotOptimize(a + b + c + d);
        GEOSGeom_destroy_r(Geos(), anell);
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * p.n);
}

// ---- Geodesic distances ----

// Pairs of three kinds: anywhere on the globe; regional (the second point within about 0.15 radian, up to
// 1,000 km, of the first); nearly antipodal (the second within 0.02 radian of the first's antipode), where
// the inverse solution needs the most steps.
enum TIPUS_PARELLS { PARELLS_GLOBALS, PARELLS_REGIONALS, PARELLS_ANTIPODES };

struct PARELLS {
    std::vector<PUNT_2D> p;
    explicit PARELLS(int tipus)
    {
        std::mt19937 rng(3 + unsigned(tipus));
        std::uniform_real_distribution<double> lon(-M_PI, M_PI), lat(-1.4, 1.4), prop(-0.15, 0.15), antip(-0.02, 0.02);
        p.resize(2 * kSegments);
        for (size_t i = 0; i < kSegments; i++) {
            PUNT_2D a = {lon(rng), lat(rng)}, b;
            if (tipus == PARELLS_GLOBALS)
                b = {lon(rng), lat(rng)};
            else if (tipus == PARELLS_REGIONALS)
                b = {a.x + prop(rng), std::clamp(a.y + prop(rng), -1.5, 1.5)};
            else
                b = {a.x + M_PI + antip(rng), std::clamp(-a.y + antip(rng), -1.5, 1.5)};
            p[2 * i] = a;
            p[2 * i + 1] = b;
        }
        double a = 6378137, inv_f = 298.257223563;
        EstableixEllipsoideMesura(&a, nullptr, &inv_f);
    }
};

PARELLS &Parells(int tipus = PARELLS_GLOBALS)
{
    static PARELLS p[3] = {PARELLS(PARELLS_GLOBALS), PARELLS(PARELLS_REGIONALS), PARELLS(PARELLS_ANTIPODES)};
    return p[tipus];
}

// Our inverse solution, to round-off as GeographicLib's is. (The two-point polyline length takes its local
// formula whenever the longitudes are near, far pairs or not: its error is printed beside, it is not the
// same work.)
void BM_DistanciaGeodesica_Nostre(benchmark::State &st)
{
    PARELLS &d = Parells(int(st.range(0)));
    for (auto _ : st) {
        double s = 0;
        for (size_t i = 0; i < kSegments; i++) {
            double l;
            LongitudGeodesicaLlarga(&d.p[2 * i], &d.p[2 * i + 1], &l, nullptr, 16);
            s += l;
        }
        benchmark::DoNotOptimize(s);
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * kSegments);
}

void BM_DistanciaGeodesica_GeographicLib(benchmark::State &st)
{
    PARELLS &d = Parells(int(st.range(0)));
    const GeographicLib::Geodesic g(6378137, 1 / 298.257223563);
    const double graus = 180 / M_PI;
    for (auto _ : st) {
        double s = 0;
        for (size_t i = 0; i < kSegments; i++) {
            double s12;
            g.Inverse(d.p[2 * i].y * graus, d.p[2 * i].x * graus, d.p[2 * i + 1].y * graus, d.p[2 * i + 1].x * graus,
                      s12);
            s += s12;
        }
        benchmark::DoNotOptimize(s);
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * kSegments);
}

// Polylines of short steps (vertices up to 0.001 radian apart), the usual case of vector data.
const std::vector<PUNT_2D> &Polilinia()
{
    static std::vector<PUNT_2D> l = [] {
        std::vector<PUNT_2D> v(kSegments + 1);
        std::mt19937 rng(4);
        std::uniform_real_distribution<double> u(-1e-3, 1e-3);
        v[0] = {0.2, 0.7};
        for (size_t i = 1; i <= kSegments; i++)
            v[i] = {v[i - 1].x + u(rng), std::clamp(v[i - 1].y + u(rng), -1.4, 1.4)};
        return v;
    }();
    return l;
}

void BM_LongitudPolilinia_Nostre(benchmark::State &st)
{
    const std::vector<PUNT_2D> &l = Polilinia();
    Parells();
    for (auto _ : st) benchmark::DoNotOptimize(LongitudGeodesica(l.data(), uint32_t(l.size())));
    st.SetItemsProcessed(int64_t(st.iterations()) * kSegments);
}

void BM_LongitudPolilinia_GeographicLib(benchmark::State &st)
{
    const std::vector<PUNT_2D> &l = Polilinia();
    const GeographicLib::Geodesic g(6378137, 1 / 298.257223563);
    const double graus = 180 / M_PI;
    for (auto _ : st) {
        double s = 0;
        for (size_t i = 1; i < l.size(); i++) {
            double s12;
            g.Inverse(l[i - 1].y * graus, l[i - 1].x * graus, l[i].y * graus, l[i].x * graus, s12);
            s += s12;
        }
        benchmark::DoNotOptimize(s);
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * kSegments);
}

// Each geodesic side's error against GeographicLib's exact inverse (GeodesicExact, elliptic integrals to
// round-off): the largest on every 10th far pair, and on the polyline's whole length.
void Exactitud(tvbench::ResumComparacions &)
{
    const GeographicLib::GeodesicExact exacta(6378137, 1 / 298.257223563);
    const GeographicLib::Geodesic g(6378137, 1 / 298.257223563);
    const double graus = 180 / M_PI;
    auto inversa = [&](const auto &geod, const PUNT_2D &a, const PUNT_2D &b) {
        double s12;
        geod.Inverse(a.y * graus, a.x * graus, b.y * graus, b.x * graus, s12);
        return s12;
    };
    const char *const noms[] = {"global", "regional", "nearly antipodal"};
    for (int tipus = PARELLS_GLOBALS; tipus <= PARELLS_ANTIPODES; tipus++) {
        PARELLS &d = Parells(tipus);
        double e_nostre = 0, e_geolib = 0, e_dos_punts = 0, e_dos_punts_mig = 0;
        for (size_t i = 0; i < kSegments; i += 10) {
            const PUNT_2D &a = d.p[2 * i], &b = d.p[2 * i + 1];
            const double s = inversa(exacta, a, b);
            double l;
            LongitudGeodesicaLlarga(&a, &b, &l, nullptr, 16);
            e_nostre = std::max(e_nostre, std::fabs(l - s));
            e_geolib = std::max(e_geolib, std::fabs(inversa(g, a, b) - s));
            const double e = std::fabs(LongitudGeodesica(&d.p[2 * i], 2) - s);
            e_dos_punts = std::max(e_dos_punts, e);
            if (s >= 50e3 && s <= 500e3) e_dos_punts_mig = std::max(e_dos_punts_mig, e);
        }
        std::printf("\nGeodesic distances, %s pairs: largest error against GeographicLib's exact inverse on %zu pairs:\n"
                    "  ours (inverse solution) %.3g m   GeographicLib (series) %.3g m\n"
                    "  (not timed: the two-point polyline length %.4g m, %.4g m at 50-500 km)\n",
                    noms[tipus], kSegments / 10, e_nostre, e_geolib, e_dos_punts, e_dos_punts_mig);
    }
    const std::vector<PUNT_2D> &l = Polilinia();
    double exacte = 0, geolib = 0;
    for (size_t i = 1; i < l.size(); i++) exacte += inversa(exacta, l[i - 1], l[i]), geolib += inversa(g, l[i - 1], l[i]);
    const double nostre = LongitudGeodesica(l.data(), uint32_t(l.size()));
    std::printf("Polyline of %zu short steps, %.6g m by the exact inverse: error of ours %.3g m (%.2g relative), "
                "GeographicLib %.3g m\n",
                kSegments, exacte, nostre - exacte, (nostre - exacte) / exacte, geolib - exacte);
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    Segments().CreaGeos();
    tvbench::ComparaCPU("segment envelopes", {{"ours", BM_EnvolupantSegments_Nostre}, {"GEOS", BM_EnvolupantSegments_GEOS}}, 3);
    tvbench::ComparaCPU("segment relations", {{"ours", BM_RelacioEnvolupantsSegments_Nostre}, {"GEOS", BM_InterseccioSegments_GEOS}}, 3);
    for (int64_t n : {10, 100, 1000, 10000}) {
        Poligon(uint32_t(n));
        const std::string v = ", " + std::to_string(n) + " vertices";
        // Ours with its block index against GEOS prepared, and each without; GEOS without a prepared geometry
        // walks the whole ring for every point: 10,000 vertices would take minutes.
        std::vector<tvbench::Costat> punts = {{"ours indexed", BM_PuntDinsPoligon_Nostre, {n, 1}},
                                              {"GEOS prepared", BM_PuntDinsPoligon_GEOS, {n, 1}},
                                              {"ours plain", BM_PuntDinsPoligon_Nostre, {n, 0}}};
        if (n < 10000) punts.push_back({"GEOS plain", BM_PuntDinsPoligon_GEOS, {n, 0}});
        tvbench::ComparaCPU("point in polygon" + v, punts, n <= 100 ? 50 : 5);
        // Enough iterations in a run for a few milliseconds of work on each side.
        const int64_t iteracions = 2000000 / n;
        tvbench::ComparaCPU("polygon area" + v, {{"ours", BM_AreaPoligon_Nostre, {n}}, {"GEOS", BM_AreaPoligon_GEOS, {n}}}, iteracions);
        tvbench::ComparaCPU("polygon envelope" + v,
                         {{"ours", BM_EnvolupantPoligon_Nostre, {n}}, {"GEOS", BM_EnvolupantPoligon_GEOS, {n}}}, iteracions);
    }
    Parells();
    for (int64_t tipus : {PARELLS_GLOBALS, PARELLS_REGIONALS, PARELLS_ANTIPODES})
        tvbench::ComparaCPU(std::string("geodesic distances, inverse solutions, ") +
                                (tipus == PARELLS_GLOBALS ? "global" : tipus == PARELLS_REGIONALS ? "regional" : "nearly antipodal") +
                                " pairs",
                            {{"ours", BM_DistanciaGeodesica_Nostre, {tipus}},
                             {"GeographicLib", BM_DistanciaGeodesica_GeographicLib, {tipus}}});
    tvbench::ComparaCPU("polyline length", {{"ours", BM_LongitudPolilinia_Nostre}, {"GeographicLib", BM_LongitudPolilinia_GeographicLib}}, 3);
    return tvbench::Executa(argc, argv, Exactitud);
}
