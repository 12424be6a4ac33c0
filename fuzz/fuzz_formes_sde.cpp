// Filter shapes of an ArcSDE import from outside point, arc and IDRISI vector files: the first byte chooses
// the kind (bit 1 a vector file, with a documentation file of polygons beside it; else bit 0 an arc file), the
// rest is the file. The ArcSDE generators are stand-ins that walk every point and part offset handed to
// them, so that a count or offset taken from the file past what was read is caught.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "carpeta_fuzz.h"
#include "general/memoria.h"
#include "metadata/docdvc.h"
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

int32_t PoligonFuzz(int32_t n, int32_t n_parts, const int32_t *parts, const SE_POINT *p, const double *z,
                    const double *m, SE_SHAPE s)
{
    return LiniaFuzz(n, n_parts, parts, p, z, m, s);
}

// The documentation file of a vector file of polygons in plane coordinates.
void EscriuDocFuzz(const std::string &vec)
{
    DOC_VECTOR doc{};
    snprintf(doc.TipusId, sizeof doc.TipusId, "%s", "integer");
    doc.CodiTipusId = 2;
    doc.TipusFitxer = FITXER_DOC_ASCII;
    snprintf(doc.TipusObjecte, sizeof doc.TipusObjecte, "%s", "polygon");
    snprintf(doc.SistemaReferencia, sizeof doc.SistemaReferencia, "%s", "plane");
    snprintf(doc.UnitatsReferencia, sizeof doc.UnitatsReferencia, "%s", "m");
    doc.UnitatDistancia = 1;
    doc.MaxX = doc.MaxY = 100;
    snprintf(doc.ErrorPosicio, sizeof doc.ErrorPosicio, "%s", "unknown");
    snprintf(doc.resolucio, sizeof doc.resolucio, "%s", "unknown");
    EscriuDocVector(&doc, vec.c_str(), ".vec");
    free(doc.comentaris);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_formes_sde");
    if (size < 1) return 0;
    FnSDE.SE_shape_generate_point = PuntsFuzz;
    FnSDE.SE_shape_generate_line = LiniaFuzz;
    FnSDE.SE_shape_generate_polygon = PoligonFuzz;
    const std::string cami = carpetafuzz::g_carpeta + ((data[0] & 2) ? "/f.vec" : (data[0] & 1) ? "/f.arc" : "/f.pnt");
    carpetafuzz::EscriuFitxer(cami, reinterpret_cast<const char *>(data) + 1, size - 1);
    if (data[0] & 2) EscriuDocFuzz(cami);
    SE_SHAPE forma = reinterpret_cast<SE_SHAPE>(&g_forma);
    int32_t n_punts = 0, n_parts = 0, *parts = nullptr;
    SE_POINT *punts = nullptr;
    FormaSDEDesDeFitxer(cami.c_str(), forma, &n_punts, &n_parts, &parts, &punts);
    AlliberaMemoriaGlobal(parts);
    AlliberaMemoriaGlobal(punts);
    return 0;
}
