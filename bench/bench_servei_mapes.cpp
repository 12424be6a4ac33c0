// The map server's answer to logged requests: 1,000,000 GetMap and GetTile requests (TALVERA_BENCH_PETICIONS)
// parsed into their record and answered with the file that serves them (the layer's level of the nearest
// resolution), against configurations of 10, 100 and 1,000 layers (TALVERA_BENCH_CAPES the largest), each
// layer a file of 12 levels. Prints the processor time per request at each size, so that its growth with
// the layers shows; a request should stay within microseconds.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "cgi/qxs_qxn.h"
#include "cgi/utilweb.h"
#include "compat/paths.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "vector/enllac_capes.h"
#include "processos_bench.h"
#include "inici_bench.h"

namespace fs = std::filesystem;

namespace {

double RellotgeCPU()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

const double kResolucions[] = {0.25, 0.5, 1, 2.5, 5, 10, 25, 50, 100, 250, 500, 1000};

// A configuration of n layers in a folder of its own; its Windows path.
std::string EscriuConfiguracio(const std::string &carpeta, int n)
{
    fs::create_directories(carpeta);
    std::string config;
    for (int c = 0; c < n; c++) {
        config += "[capa" + std::to_string(c) + ":EPSG:25831]\nFitxer=capa" + std::to_string(c) + ".rel\n";
        std::string capa = "[VERSIO]\nVers=5\n[GetMap]\nTitle=Capa " + std::to_string(c) + "\n";
        for (double r : kResolucions) {
            char k[64];
            snprintf(k, sizeof k, "Fitxer_%g=n%g\\nivell.lst\n", r, r);
            capa += k;
        }
        FILE *f = fopen((carpeta + "/capa" + std::to_string(c) + ".rel").c_str(), "wb");
        fputs(capa.c_str(), f);
        fclose(f);
    }
    FILE *f = fopen((carpeta + "/config.ini").c_str(), "wb");
    fputs(config.c_str(), f);
    fclose(f);
    return compat::WindowsPath(carpeta + "/config.ini");
}

// The log: GetMap requests at 1.1.1 and 1.3.0 and GetTile requests, of random layers, boxes and sizes.
std::vector<std::string> Registre(int n, int capes)
{
    std::mt19937 g(92);
    std::vector<std::string> r;
    r.reserve(n);
    char u[512];
    for (int i = 0; i < n; i++) {
        const int capa = int(g() % capes);
        const double res = kResolucions[g() % 12] * (0.8 + 0.4 * (g() % 1000) / 1000.0);
        const int w = 256 + int(g() % 768), h = 256 + int(g() % 512);
        const double x = 400000 + g() % 10000, y = 4600000 + g() % 10000;
        if (i % 3 == 2)
            snprintf(u, sizeof u,
                     "https://srv.local/wmts?SERVICE=WMTS&REQUEST=GetTile&VERSION=1.0.0&LAYER=capa%d&STYLE=default&"
                     "TILEMATRIXSET=UTM31&TILEMATRIX=%u&TILEROW=%u&TILECOL=%u&FORMAT=image/jpeg",
                     capa, unsigned(g() % 12), unsigned(g() % 900), unsigned(g() % 900));
        else
            snprintf(u, sizeof u,
                     "https://srv.local/wms?SERVICE=WMS&VERSION=%s&REQUEST=GetMap&LAYERS=capa%d&STYLES=&%s=EPSG:25831&"
                     "BBOX=%.2f,%.2f,%.2f,%.2f&WIDTH=%d&HEIGHT=%d&FORMAT=image/png&TRANSPARENT=TRUE",
                     i % 3 ? "1.3.0" : "1.1.1", capa, i % 3 ? "CRS" : "SRS", x, y, x + res * w, y + res * h, w, h);
        r.push_back(u);
    }
    return r;
}

// Parses and answers every request; the seconds of processor time, and how many found a file.
double Respon(const std::string &config, const std::vector<std::string> &registre, long *servides)
{
    *servides = 0;
    const double t0 = RellotgeCPU();
    for (const std::string &url : registre) {
        PETICIO_SERVEI p{};
        if (InterpretaPeticioServei(url.c_str(), &p) != 0) continue;
        double res = 0;
        std::string copia = url;
        char v[64];
        if (p.tipus == SERVEI_WMTS) {
            if (DonaValorParametreQuery(v, sizeof v, "TILEMATRIX", copia.data(), 0, QUERY_SENSE_MAJUSCULES))
                res = kResolucions[11 - (atoi(v) % 12)];
        } else if (DonaValorParametreQuery(v, sizeof v, "WIDTH", copia.data(), 0, QUERY_SENSE_MAJUSCULES)) {
            const int w = atoi(v);
            char bbox[128];
            double x0, y0, x1, y1;
            if (w > 0 && DonaValorParametreQuery(bbox, sizeof bbox, "BBOX", copia.data(), 0, QUERY_SENSE_MAJUSCULES) &&
                sscanf(bbox, "%lf,%lf,%lf,%lf", &x0, &y0, &x1, &y1) == 4)
                res = (x1 - x0) / w;
        }
        char fitxer[MAX_PATH];
        if (res > 0 && DonaFitxerResolucio(config.c_str(), p.capes, nullptr, nullptr, "EPSG:25831", nullptr, "GetMap",
                                           "Fitxer_", res, res, nullptr, nullptr, nullptr, nullptr, fitxer, 1) <= 1)
            (*servides)++;
        AlliberaMembresPeticioServei(&p);
    }
    return RellotgeCPU() - t0;
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    ModeMut = 1;
    const std::string res = std::string(TALVERA_SOURCE_DIR) + "/res";
    if (IniciaStb(compat::WindowsPath(res + "/inst_qx10.exe").c_str(), 13) != 0) return 1;
    std::string treball = compat::WindowsPath(res);
    DirectoriTreball = treball.data(); // the reference-system catalogue of the product
    const long n = tvbench::Entorn("TALVERA_BENCH_PETICIONS", 1000000);
    const long maxim = tvbench::Entorn("TALVERA_BENCH_CAPES", 1000);
    const std::string arrel = fs::temp_directory_path().string() + "/bench_servei_mapes_" + std::to_string(getpid());
    std::printf("%-8s %12s %12s %16s\n", "layers", "requests", "served", "us per request");
    for (long capes : {maxim / 100, maxim / 10, maxim}) {
        if (capes < 1) continue;
        const std::string config = EscriuConfiguracio(arrel + "/c" + std::to_string(capes), int(capes));
        const std::vector<std::string> registre = Registre(int(n), int(capes));
        long servides = 0;
        Respon(config, std::vector<std::string>(registre.begin(), registre.begin() + std::min<long>(n, 1000)),
               &servides); // the profiles into the cache
        const double s = Respon(config, registre, &servides);
        std::printf("%-8ld %12ld %12ld %16.2f\n", capes, n, servides, 1e6 * s / double(n));
        std::fflush(stdout);
        AlliberaCacheINI();
    }
    fs::remove_all(arrel);
    return 0;
}
