// Raster data types applied to one band: its NODATA from text and the widths of texts of its values.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "rel/BDGneric.h"
#include "rel/comparacio.h"
#include "rel/tipusdada.h"

namespace {

// An undefined bound (the undefined double of either sign, or infinite) takes the band's statistics.
double DefinitTipusdadaBanda(double v, double estadistic)
{
    bool indefinit = !SonDiferentsDoublesAmbIndefinits(v, VALOR_INDEFINIT) ||
                     !SonDiferentsDoublesAmbIndefinits(v, -VALOR_INDEFINIT);
    return indefinit ? estadistic : v;
}

double Log10Abs(double v) { return v == 0 ? 0 : log10(fabs(v)); }

} // namespace

int EstableixNoDataBanda(DESCRIPCIO_BANDA *banda, int definit, const char *text, const char *definicio)
{
    return NoDataDeText(banda->TipusDada, definit, text, definicio, &banda->HiHaNoData, &banda->TextNoData,
                        &banda->NoData, banda->DefinicioNoData);
}

int DonaAmpladaTextTipusDada(const DESCRIPCIO_BANDA *banda)
{
    return banda && banda->TipusDada ? DonaAmpladaTextCodiTipusDada(banda->TipusDada->codi) : 0;
}

int DonaAmpladaTextBanda(const DESCRIPCIO_BANDA *banda, double minim, double maxim, int decimals)
{
    double mn = DefinitTipusdadaBanda(minim, banda->estadistics.Minim), mx = DefinitTipusdadaBanda(maxim, banda->estadistics.Maxim);
    double xifres_minim = Log10Abs(mn) + (mn < 0 ? 1 : 0);
    double n = std::trunc(mx + 1);
    double w = std::max(xifres_minim, Log10Abs(mx));
    if (n != 0) w = std::max(w, log10(n - 1));
    double nodata = banda->HiHaNoData && n != 0 ? Log10Abs(banda->NoData) : 0;
    if (banda->NoData < 0) nodata += 1;
    w = 1 + std::max(w, nodata);
    if (decimals > 0) w += decimals + 1;
    return (int)std::min(w, 20.0);
}
