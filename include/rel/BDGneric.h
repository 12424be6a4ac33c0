// The description of a raster band, in the least form that the table engine touches: its names, four
// description slots and its associated tables. The band table of a raster layer owns the full record;
// this file stands in until that one exists.
#pragma once

#include <cstdint>

struct BD_TAULA;

#define MIDA_DESCRIPCIO_BANDA 360

struct DESCRIPCIO_BANDA {
    char *nom;          // heap texts, possibly null
    char *descriptor;
    char *NomFitxer;
    char descripcio[4][MIDA_DESCRIPCIO_BANDA];
    uint32_t NTaulesAssociades;
    BD_TAULA *TaulesAssociades;
};
