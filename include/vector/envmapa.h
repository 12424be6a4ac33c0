// The envelope of a map file (".qxm"): its stored general view, or where that is not whole, the union of
// the envelopes of its layers.
#pragma once

#include "geometry/env.h"

// 0 always; an unreadable map gives the empty envelope.
int CalculaEnvolupantMapa(ENVOLUPANT *env, const char *mapa);
