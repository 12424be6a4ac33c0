// Filter shapes of an ArcSDE import from outside point and arc files: the first byte chooses the kind, the
// rest is the file. The ArcSDE generators are stand-ins that walk every point and part offset handed to
// them, so that a count or offset taken from the file past what was read is caught.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "carpeta_fuzz.h"
#include "general/memoria.h"
#include "sde/sdetop.h"

namespace {

volatile double g_suma;
char g_forma; // the stand-ins never look into the shape

int32_t RecorrePunts(int32_t n, const SE_POINT *p)
{
    double s = 0;
    for (int32_t i = 0; i < n; i++) s += p[i].x + p[i].y;
    g_suma = s;
    return 0;
}
int32_t PuntsFuzz(int32_t n, const SE_POINT *p, const double *, const double *, SE_SHAPE) { return RecorrePunts(n, p); }
int32_t LiniaFuzz(int32_t n, int32_t n_parts, const int32_t *parts, const SE_POINT *p, const double *,
                  const double *, SE_SHAPE)
{
    for (int32_t i = 0; i < n_parts; i++)
        if (parts[i] < 0 || parts[i] > n) abort();
    return RecorrePunts(n, p);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_formes_sde");
    if (size < 1) return 0;
    FnSDE.SE_shape_generate_point = PuntsFuzz;
    FnSDE.SE_shape_generate_line = LiniaFuzz;
    const std::string cami = carpetafuzz::g_carpeta + ((data[0] & 1) ? "/f.arc" : "/f.pnt");
    carpetafuzz::EscriuFitxer(cami, reinterpret_cast<const char *>(data) + 1, size - 1);
    SE_SHAPE forma = reinterpret_cast<SE_SHAPE>(&g_forma);
    int32_t n_punts = 0, n_parts = 0, *parts = nullptr;
    SE_POINT *punts = nullptr;
    FormaSDEDesDeFitxer(cami.c_str(), forma, &n_punts, &n_parts, &parts, &punts);
    AlliberaMemoriaGlobal(parts);
    AlliberaMemoriaGlobal(punts);
    return 0;
}
