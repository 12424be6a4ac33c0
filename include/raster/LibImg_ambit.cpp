// Extents snapped to whole cells of a grid, and aligned to the grid of a reference extent.
#include "raster/LibImg.h"

#include <cmath>

#include "general/aleator.h"

namespace {

// A cell count from a double: saturated, never below what the caller asks.
int32_t Compte(double x)
{
    // The negated test also catches NaN, which fails every comparison. It becomes INT32_MIN here
    // instead of reaching the cast, which is undefined for NaN and for values outside the 32-bit
    // range.
    if (!(x > -2147483648.0)) return INT32_MIN;
    if (x >= 2147483647.0) return INT32_MAX;
    return (int32_t)x;
}

// One axis: the low and high ends, the count, and the tolerant rounding of modes 2 and 3.
int AjustaEix(double *min, double *max, double c, int32_t *n, int mode, bool float_en_modes, bool ancorat_al_maxim)
{
    // Zero, negative, NaN and tiny cells stop here, before the divisions and before an output is
    // touched.
    if (!(c > std::ldexp(1.0, -52))) return 1;
    double (*avall)(double) = float_en_modes ? ArrodoneixAvallTolerantFloat : ArrodoneixAvallTolerant;
    double (*amunt)(double) = float_en_modes ? ArrodoneixAmuntTolerantFloat : ArrodoneixAmuntTolerant;
    switch (mode) {
    case AJUST_CELA_PROPER:
        *min = c * std::round(*min / c);
        *max = c * std::round(*max / c);
        break;
    case AJUST_CELA_CAP_DINS:
        *min = c * amunt(*min / c);
        *max = c * avall(*max / c);
        break;
    case AJUST_CELA_CAP_FORA:
        *min = c * avall(*min / c);
        *max = c * amunt(*max / c);
        break;
    // Another mode leaves both ends alone, but the count is still rounded up and one end moves: 3
    // to 27 with cell 10 gives 3 cells.
    default: break;
    }
    *n = Compte(ArrodoneixAmuntTolerant((*max - *min) / c));
    // One end is rebuilt from the count, so that the extent measures exactly n cells. Those 3
    // cells give 3 to 33, or -3 to 27 when the maximum is the anchor.
    if (ancorat_al_maxim)
        *min = *max - *n * c;
    else
        *max = *min + *n * c;
    return 0;
}

// One axis of the alignment to a reference grid whose origin is `r`.
void AlineaEix(double *min, double *max, int32_t *n, const double *r, double c, bool conserva)
{
    if (conserva) {
        *n = Compte(std::round((*max - *min) / c));
        if (*n < 1) *n = 1;
    }
    if (r) {
        // Below the origin the distance is rounded up and then negated, which still moves the end
        // down: with r 0 and c 10, -13 gives k = -2 and -20, while 27 gives 20.
        double k = *min >= *r ? ArrodoneixAvallTolerant((*min - *r) / c) : -ArrodoneixAmuntTolerant((*r - *min) / c);
        *min = *r + k * c;
    }
    // 13 to 37 with cell 10 and origin 0 becomes 10 to 30 (2 cells kept) here, and 10 to 40 (3
    // cells) otherwise.
    if (conserva) {
        *max = *min + *n * c;
        return;
    }
    if (r) {
        double k = *max >= *r ? ArrodoneixAmuntTolerant((*max - *r) / c) : -ArrodoneixAvallTolerant((*r - *max) / c);
        *max = *r + k * c;
    }
    *n = Compte(std::round((*max - *min) / c));
    if (*n < 1) *n = 1;
}

} // namespace

int AjustaAmbitXAMidaDeCela(double *MinX, double *MaxX, double cela, int32_t *columnes, int mode)
{
    return AjustaEix(MinX, MaxX, cela, columnes, mode, true, false);
}

int AjustaAmbitYAMidaDeCela(double *MinY, double *MaxY, double cela, int32_t *files, int mode)
{
    return AjustaEix(MinY, MaxY, cela, files, mode, false, true);
}

int AjustaAmbitAMidaDeCela(double *MinX, double *MaxX, double *MinY, double *MaxY, double cela_x, double cela_y,
                           int32_t *columnes, int32_t *files, int mode)
{
    // X is already rewritten when Y fails.
    if (AjustaAmbitXAMidaDeCela(MinX, MaxX, cela_x, columnes, mode)) return 1;
    return AjustaAmbitYAMidaDeCela(MinY, MaxY, cela_y, files, mode);
}

void AjustaAmbitAReixaReferencia(int32_t *columnes, int32_t *files, ENVOLUPANT *ambit, const ENVOLUPANT *referencia,
                                 double cela_x, double cela_y, int32_t multiple, uint32_t flags)
{
    bool conserva = (flags & 1) != 0;
    AlineaEix(&ambit->MinX, &ambit->MaxX, columnes, referencia ? &referencia->MinX : nullptr, cela_x, conserva);
    AlineaEix(&ambit->MinY, &ambit->MaxY, files, referencia ? &referencia->MinY : nullptr, cela_y, conserva);
    // Padding whole cells onto the high ends keeps the low ends on the grid: 10 columns with
    // multiple 8 get 6 more. Values below 2 also never reach the modulo.
    if (multiple >= 2) {
        if (*columnes % multiple) {
            int32_t mes = multiple - *columnes % multiple;
            *columnes += mes;
            ambit->MaxX += mes * cela_x;
        }
        if (*files % multiple) {
            int32_t mes = multiple - *files % multiple;
            *files += mes;
            ambit->MaxY += mes * cela_y;
        }
    }
}
