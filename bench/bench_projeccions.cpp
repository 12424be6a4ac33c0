// The projection routines against PROJ (proj_trans_generic) on the same points, in one run: UTM forward and
// inverse, a Lambert conformal conic forward and inverse, and two datum-shift chains built and run as
// coordinate transformations: UTM zone 31 on ED50 to UTM zone 31 on WGS 84 (inverse UTM, geocentric,
// 7-parameter similarity, geodetic, forward UTM), and geographic ED50 in degrees to a Lambert conformal
// conic on ETRS89. UTM's ratio is against PROJ's "+approx" transverse Mercator, the classical series as
// ours; PROJ's exact one (Poder/Engsager) runs beside it for information, and the largest difference of
// each series from it is printed. The number of points is 10,000,000, or TALVERA_BENCH_PUNTS.
// Every side runs once per repetition (5, or TALVERA_BENCH_REPETICIONS), the sides of a set one after the
// other within each repetition, so that a slower or faster spell of the machine falls on all of them; the
// summary takes each side's median and gives ours' speed over the peer's (above 1, ours is faster).
#include <benchmark/benchmark.h>
#include <proj.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "general/missatge.h"
#include "refsys/f_snyder.h"
#include "refsys/pas_datum.h"
#include "refsys/prj_comu.h"
#include "refsys/transf_sr.h"
#include "vector/enllac_capes.h"
#include "processos_bench.h"
#include "inici_bench.h"

namespace {

long Entorn(const char *nom, long per_defecte)
{
    const char *n = std::getenv(nom);
    long v = n ? std::atol(n) : 0;
    return v > 0 ? v : per_defecte;
}

// A prepared system built by hand, as the catalogue would give it.
SISTEMA_REFERENCIA *Sistema(const char *id, const char *projeccio, double a, double invf,
                            std::initializer_list<std::pair<const char *, double>> valors, const char *id_datum,
                            const char *id_ellip, const double *directe = nullptr)
{
    auto *sr = (SISTEMA_REFERENCIA *)calloc(1, sizeof(SISTEMA_REFERENCIA));
    std::strncpy(sr->IdGeodes, id, sizeof sr->IdGeodes - 1);
    sr->Ellipsoide.a = a;
    sr->Ellipsoide.InvAplanament = invf;
    std::strncpy(sr->Ellipsoide.IdEllip, id_ellip, sizeof sr->Ellipsoide.IdEllip - 1);
    CalculaConstantsEllipsoide(&sr->Ellipsoide);
    sr->Datum.Ellipsoide = &sr->Ellipsoide;
    std::strncpy(sr->Datum.IdDatum, id_datum, sizeof sr->Datum.IdDatum - 1);
    std::strncpy(sr->Datum.IdGrup, id_datum, sizeof sr->Datum.IdGrup - 1);
    if (directe) std::memcpy(sr->Datum.Directe, directe, sizeof sr->Datum.Directe);
    AssignaFuncionsDatum(&sr->Datum);
    std::strncpy(sr->Projeccio.Nom, projeccio, sizeof sr->Projeccio.Nom - 1);
    FUNCIO_N_PARAMETRES_PROJECCIO n = nullptr;
    FUNCIO_NOM_PARAMETRE_PROJECCIO nom = nullptr;
    if (AssignaFuncionsProjeccio(&sr->Projeccio, &n, &nom) != 0) std::abort();
    OmpleParametresProjeccioPerDefecte(&sr->Projeccio, n, nom);
    for (const auto &v : valors)
        for (uint32_t i = 0; i < sr->Projeccio.NParametres; i++)
            if (std::strcmp(sr->Projeccio.Parametres[i].Nom, v.first) == 0) sr->Projeccio.Parametres[i].Valor = v.second;
    sr->Projeccio.EnvolupantUs = {VALOR_INDEFINIT, -VALOR_INDEFINIT, VALOR_INDEFINIT, -VALOR_INDEFINIT};
    AssignaFactorUnitatsProjeccio(&sr->Projeccio, 1.0);
    if (sr->Projeccio.Prepara(sr) != 0) std::abort();
    return sr;
}

const double kED50[7] = {-131.0320, -100.2510, -163.3540, -1.2438, -0.0195, -1.1436, -9.39};

struct Joc {
    std::string nom;
    std::vector<PUNT_3D> entrada;   // radians for forward sets, map coordinates for inverse ones
    const SISTEMA_REFERENCIA *sr = nullptr;
    bool directa = true;
    const TRANSFORMACIO_COORD *cadena = nullptr; // a transformation's forward chain instead of one routine
    std::string definicio_proj;
    PJ_DIRECTION direccio = PJ_FWD;
    std::string definicio_aprox = {}; // PROJ's approximate variant, when it has one
};

std::vector<Joc> &Jocs()
{
    static std::vector<Joc> j;
    return j;
}

std::vector<PUNT_3D> PuntsGeodesics(size_t n, double lon0, double lon1, double lat0, double lat1, uint32_t llavor)
{
    std::mt19937_64 g(llavor);
    std::uniform_real_distribution<double> lon(lon0 * GRAUS_A_RADIANS, lon1 * GRAUS_A_RADIANS);
    std::uniform_real_distribution<double> lat(lat0 * GRAUS_A_RADIANS, lat1 * GRAUS_A_RADIANS);
    std::vector<PUNT_3D> v(n);
    for (PUNT_3D &p : v) p = {lon(g), lat(g), 0};
    return v;
}

std::vector<PUNT_3D> Projecta(const SISTEMA_REFERENCIA *sr, const std::vector<PUNT_3D> &g)
{
    std::vector<PUNT_3D> v(g.size());
    for (size_t i = 0; i < g.size(); i++) sr->Projeccio.Directa(sr, &v[i], &g[i]);
    return v;
}

void Nostre(benchmark::State &state, const Joc *j)
{
    std::vector<PUNT_3D> sortida(j->entrada.size());
    const size_t n = j->entrada.size();
    for (auto _ : state) {
        if (j->cadena) {
            for (size_t i = 0; i < n; i++)
                TransformaPunt(j->cadena, &sortida[i], const_cast<PUNT_3D *>(&j->entrada[i]), TRANSF_PUNT_DIRECTE);
        } else {
            FUNCIO_PAS_TRANSFORMACIO f = j->directa ? j->sr->Projeccio.Directa : j->sr->Projeccio.Inversa;
            for (size_t i = 0; i < n; i++) f(j->sr, &sortida[i], &j->entrada[i]);
        }
        benchmark::DoNotOptimize(sortida.data());
        benchmark::ClobberMemory();
    }
    state.counters["punts/s"] = benchmark::Counter((double)n * state.iterations(), benchmark::Counter::kIsRate);
}

void PROJ(benchmark::State &state, const Joc *j, bool aprox)
{
    PJ_CONTEXT *ctx = proj_context_create();
    PJ *pj = proj_create(ctx, (aprox ? j->definicio_aprox : j->definicio_proj).c_str());
    if (!pj) {
        state.SkipWithError("PROJ refused the definition");
        proj_context_destroy(ctx);
        return;
    }
    std::vector<PUNT_3D> dades(j->entrada.size());
    const size_t n = dades.size();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(dades.data(), j->entrada.data(), n * sizeof(PUNT_3D));
        state.ResumeTiming();
        proj_trans_generic(pj, j->direccio, &dades[0].x, sizeof(PUNT_3D), n, &dades[0].y, sizeof(PUNT_3D), n,
                           &dades[0].z, sizeof(PUNT_3D), n, nullptr, 0, 0);
        benchmark::DoNotOptimize(dades.data());
        benchmark::ClobberMemory();
    }
    state.counters["punts/s"] = benchmark::Counter((double)n * state.iterations(), benchmark::Counter::kIsRate);
    proj_destroy(pj);
    proj_context_destroy(ctx);
}

// The name of a run: side, set and repetition, as "side/set#k".
std::string NomExecucio(const char *costat, const std::string &joc, int k)
{
    return std::string(costat) + "/" + joc + "#" + std::to_string(k);
}

class Resum : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            auto it = r.counters.find("punts/s");
            if (it == r.counters.end()) continue;
            std::string nom = r.benchmark_name();
            velocitats[nom.substr(0, nom.rfind('#'))].push_back(it->second);
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nSummary: median points per second of each side (processor time); ratio = ours' speed / the "
                    "peer's (above 1, ours is faster); UTM against the same series, PROJ's +approx\n");
        for (const Joc &j : Jocs()) {
            double a = Mediana("nostre/" + j.nom), b = Mediana("PROJ/" + j.nom);
            if (!j.definicio_aprox.empty()) {
                double c = Mediana("PROJ approx/" + j.nom);
                std::printf("%-28s ours %8.2f M/s   PROJ +approx %8.2f M/s   ratio %5.2f   (PROJ exact %8.2f M/s)\n",
                            j.nom.c_str(), a / 1e6, c / 1e6, c > 0 ? a / c : 0.0, b / 1e6);
            } else {
                std::printf("%-28s ours %8.2f M/s   PROJ %8.2f M/s   ratio %5.2f\n", j.nom.c_str(), a / 1e6, b / 1e6,
                            b > 0 ? a / b : 0.0);
            }
        }
        Exactitud();
    }

  private:
    // For the sets with an approximate variant: the largest difference of ours and of PROJ's +approx from
    // PROJ's exact algorithm, on every 100th point (metres forward, degrees of arc times 111 km inverse).
    static void Exactitud()
    {
        for (const Joc &j : Jocs()) {
            if (j.definicio_aprox.empty()) continue;
            PJ_CONTEXT *ctx = proj_context_create();
            PJ *exacte = proj_create(ctx, j.definicio_proj.c_str()), *aprox = proj_create(ctx, j.definicio_aprox.c_str());
            double e_nostre = 0, e_aprox = 0;
            for (size_t i = 0; exacte && aprox && i < j.entrada.size(); i += 100) {
                const PUNT_3D &p = j.entrada[i];
                PJ_COORD c = proj_coord(p.x, p.y, 0, 0);
                PJ_COORD e = proj_trans(exacte, j.direccio, c), x = proj_trans(aprox, j.direccio, c);
                PUNT_3D o;
                (j.directa ? j.sr->Projeccio.Directa : j.sr->Projeccio.Inversa)(j.sr, &o, &p);
                // Inverse results are radians: a radian of arc is taken as 6,378 km.
                const double escala = j.directa ? 1 : 6378137.0;
                e_nostre = std::max(e_nostre, escala * std::hypot(o.x - e.xy.x, o.y - e.xy.y));
                e_aprox = std::max(e_aprox, escala * std::hypot(x.xy.x - e.xy.x, x.xy.y - e.xy.y));
            }
            std::printf("%-28s largest difference from PROJ exact: ours %.3g m, PROJ +approx %.3g m\n", j.nom.c_str(),
                        e_nostre, e_aprox);
            proj_destroy(exacte);
            proj_destroy(aprox);
            proj_context_destroy(ctx);
        }
    }
    double Mediana(const std::string &nom)
    {
        std::vector<double> v = velocitats[nom];
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    std::map<std::string, std::vector<double>> velocitats;
};

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    ModeMut = 1;
    const size_t n = (size_t)Entorn("TALVERA_BENCH_PUNTS", 10000000);
    const int repeticions = (int)Entorn("TALVERA_BENCH_REPETICIONS", 5);
    const double a = 6378137.0, wgs84 = 298.257223563, intl_a = 6378388.0, intl = 297.0;

    static SISTEMA_REFERENCIA *utm = Sistema("UTM-31N-WGS84", "UTM", a, wgs84, {{"zone", 31}}, "WGS 1984", "WGS 1984");
    static SISTEMA_REFERENCIA *lcc = Sistema("LCC-NAD83", "Lambert_Conformal_Conic", 6378137.0, 298.257222101,
                                             {{"lambda_0", -96}, {"fi_0", 23}, {"fi_1", 33}, {"fi_2", 45}}, "NAD83",
                                             "GRS 1980");
    static SISTEMA_REFERENCIA *utm_ed50 =
        Sistema("UTM-31N-ED50", "UTM", intl_a, intl, {{"zone", 31}}, "ED50", "International 1924", kED50);
    static SISTEMA_REFERENCIA *geo_ed50 =
        Sistema("LatLong-ED50", "lat/long", intl_a, intl, {}, "ED50", "International 1924", kED50);
    static SISTEMA_REFERENCIA *lcc_etrs89 = Sistema("LCC-ETRS89", "Lambert_Conformal_Conic", 6378137.0, 298.257222101,
                                                    {{"lambda_0", 10}, {"fi_0", 52}, {"fi_1", 35}, {"fi_2", 65},
                                                     {"fals_est", 4000000}, {"fals_nord", 2800000}},
                                                    "ETRS89", "GRS 1980");
    static TRANSFORMACIO_COORD *cadena = CreaTransformacio(utm_ed50, utm, TRANSF_DIRECTA);
    static TRANSFORMACIO_COORD *cadena_lcc = CreaTransformacio(geo_ed50, lcc_etrs89, TRANSF_DIRECTA);
    if (!cadena || !cadena_lcc) std::abort();

    std::vector<PUNT_3D> zona31 = PuntsGeodesics(n, 0, 6, 0, 80, 1);
    std::vector<PUNT_3D> conica = PuntsGeodesics(n, -126, -66, 20, 60, 2);
    std::vector<PUNT_3D> espanya = PuntsGeodesics(n, 0, 4, 38, 43, 3);

    const char *def_utm = "+proj=utm +zone=31 +ellps=WGS84", *def_utm_aprox = "+proj=utm +zone=31 +ellps=WGS84 +approx";
    Jocs().push_back({"UTM forward", zona31, utm, true, nullptr, def_utm, PJ_FWD, def_utm_aprox});
    Jocs().push_back({"UTM inverse", Projecta(utm, zona31), utm, false, nullptr, def_utm, PJ_INV, def_utm_aprox});
    const char *def_lcc = "+proj=lcc +lat_1=33 +lat_2=45 +lat_0=23 +lon_0=-96 +ellps=GRS80";
    Jocs().push_back({"LCC forward", conica, lcc, true, nullptr, def_lcc, PJ_FWD});
    Jocs().push_back({"LCC inverse", Projecta(lcc, conica), lcc, false, nullptr, def_lcc, PJ_INV});
    const std::string helmert = "+step +proj=helmert +x=-131.0320 +y=-100.2510 +z=-163.3540 +rx=-1.2438 "
                                "+ry=-0.0195 +rz=-1.1436 +s=-9.39 +convention=coordinate_frame ";
    Jocs().push_back({"ED50 UTM31 to WGS84 UTM31", Projecta(utm_ed50, espanya), nullptr, true, cadena,
                      "+proj=pipeline +step +inv +proj=utm +zone=31 +ellps=intl +step +proj=cart +ellps=intl " +
                          helmert + "+step +inv +proj=cart +ellps=WGS84 +step +proj=utm +zone=31 +ellps=WGS84",
                      PJ_FWD});
    std::vector<PUNT_3D> graus = espanya;
    for (PUNT_3D &p : graus) p.x *= RADIANS_A_GRAUS, p.y *= RADIANS_A_GRAUS;
    Jocs().push_back({"ED50 deg to ETRS89 LCC", graus, nullptr, true, cadena_lcc,
                      "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step +proj=cart +ellps=intl " +
                          helmert +
                          "+step +inv +proj=cart +ellps=GRS80 +step +proj=lcc +lat_0=52 +lon_0=10 +lat_1=35 "
                          "+lat_2=65 +x_0=4000000 +y_0=2800000 +ellps=GRS80",
                      PJ_FWD});
    graus.clear();
    zona31.clear();
    conica.clear();
    espanya.clear();

    // Registered in the order they run: each repetition runs every side of every set once.
    for (int k = 0; k < repeticions; k++)
        for (const Joc &j : Jocs()) {
            benchmark::RegisterBenchmark(NomExecucio("nostre", j.nom, k).c_str(), Nostre, &j)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
            benchmark::RegisterBenchmark(NomExecucio("PROJ", j.nom, k).c_str(), PROJ, &j, false)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
            if (!j.definicio_aprox.empty())
                benchmark::RegisterBenchmark(NomExecucio("PROJ approx", j.nom, k).c_str(), PROJ, &j, true)
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
        }
    benchmark::Initialize(&argc, argv);
    Resum resum;
    benchmark::RunSpecifiedBenchmarks(&resum);
    benchmark::Shutdown();
    return 0;
}
