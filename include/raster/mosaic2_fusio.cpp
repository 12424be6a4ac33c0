// Merging vector layers of one kind by concatenation.
#include "raster/mosaic2.h"

#include <cstring>

#include "general/camins.h"

int FusionaCapesVectorials(const char *const *entrades, uint32_t n, const char *sortida, uint8_t comprova_sobreescriure)
{
    (void)comprova_sobreescriure;
    char extensio[8];
    if (!sortida || !DonaExtensioFitxer(extensio, sizeof extensio, sortida)) return 1;
    if (strcmp(extensio, "vec") == 0) return FusionaFitxersVec(entrades, n, sortida);
    return 1;
}
