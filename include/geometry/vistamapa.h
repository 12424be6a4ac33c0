// The views of a map file: the envelope shown when the map opens ([VISTA]) and the map's whole extent
// ([VISTA_GENERAL]).
#pragma once

#include "geometry/env.h"

// Writes MinX, MaxX, MinY and MaxY of each envelope given into its section and writes the map back: 0, or
// 1 when the map could not be written (reported; the map file is left as it was).
int EscriuVistaMapa(const ENVOLUPANT *vista, const ENVOLUPANT *vista_general, const char *mapa);
