// What the vector mosaic asks of spatial analysis, which stands above the raster layer: the analysis layer
// hands this function over at start-up (EnllacaCapesAnalisi, topogen/enllac_analisi.h). Until then the
// structuring answers that it is not available.
#pragma once

#include <cstdint>

#include "topo/ciclarX.h"

// The options record of a structuring run is polygon building's (topo/ciclarX.h); the vector mosaic passes
// it zeroed.

// Builds one topologically structured layer (output with its extension) from the inputs, inside the frame
// or clip polygon file when one is given, with the selection text of that clip (or null). 0 done, nonzero
// failure (shown).
typedef int (*FUNCIO_ESTRUCTURA_CAPES)(const char *sortida, const char *const *entrades, uint32_t n,
                                       const char *marc, const char *seleccio, const OPCIONS_ESTRUCTURACIO *opcions,
                                       int marca, uint32_t paraula_opcions, float tolerancia);

struct FUNCIONS_ESTRUCTURACIO {
    FUNCIO_ESTRUCTURA_CAPES EstructuraCapesVectorials;
};

// The functions in use; each member is never null.
extern FUNCIONS_ESTRUCTURACIO FuncionsEstructuracio;
// Takes the non-null members of the record given; null restores the defaults.
void EstableixFuncionsEstructuracio(const FUNCIONS_ESTRUCTURACIO *funcions);
