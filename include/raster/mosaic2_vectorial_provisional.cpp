// PROVISIONAL: stands in for the vector and map-package mosaics, built on another branch, so that the
// dispatcher links; to be dropped when that branch is merged.
#include "general/missatge.h"
#include "raster/mosaic2.h"

int FesMosaicVectorial(PARAMETRES_MOSAIC *)
{
    MostraMissatgeErrorId(508);
    return 1;
}

int FesMosaicDesDeMapa(PARAMETRES_MOSAIC *, const char *)
{
    MostraMissatgeErrorId(508);
    return 1;
}
