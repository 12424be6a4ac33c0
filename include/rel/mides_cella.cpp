// Cell sizes of raster layers and the tolerances with which cell sizes and coordinates are compared.
#include "rel/mides_cella.h"

#include <cmath>
#include <string>

#include <windows.h>

#include "general/missatge.h"
#include "general/unitats.h"

namespace {

// Metres in the units; a thousand times more for degrees, whose tolerance would otherwise vanish.
double FactorTolerancia(const char *unitats)
{
    if (!unitats) return 1.0;
    double f = 1.0;
    if (!DonaFactorConversioUnitats("m", &f, unitats)) f = 1.0;
    if (SonUnitatsEquivalents(unitats, "deg")) f *= 1000.0;
    return f;
}

} // namespace

int SonIgualsMidesCella(double a, double b, const char *unitats)
{
    return std::fabs(a - b) <= 1e-6 * FactorTolerancia(unitats) ? 1 : 0;
}

int SonIgualsCoordenades(double a, double b, const char *unitats)
{
    return std::fabs(a - b) <= 1e-4 * FactorTolerancia(unitats) ? 1 : 0;
}

int CalculaMidaCellaIVerificaQuadrada(double *amplada, double *alcada, const ENVOLUPANT *env, int32_t columnes,
                                      int32_t files, const char *unitats, uint32_t *flags, const char *prefix)
{
    if (columnes == 0 || files == 0 || !env) return 1;
    double w = (env->MaxX - env->MinX) / columnes, h = (env->MaxY - env->MinY) / files;
    if (amplada) *amplada = w;
    if (alcada) *alcada = h;
    if (SonIgualsMidesCella(w, h, unitats)) return 0;
    if (!prefix) return 1;
    std::string text = prefix;
    if (!text.empty()) text += "\n\n";
    text += FormataMissatge(601, 8, w, 8, h);
    if (MostraCaixaMissatge(nullptr, text.c_str(), DonaBannerPrograma(), MB_OKCANCEL | MB_ICONWARNING, IDCANCEL) ==
            IDCANCEL &&
        flags)
        *flags |= MIDA_CELLA_CANCELADA;
    return 1;
}
