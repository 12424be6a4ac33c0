// A polygon layer over an existing arc file that holds only the outer polygon, for polygons to be added one
// by one.
#pragma once

#include <cstdint>

// Options: both perimeter fields, the ellipsoidal perimeter shown, both area fields, the ellipsoidal area
// shown, topological polygons.
#define CAPA_POL_BUIDA_PERIMETRES 0x100
#define CAPA_POL_BUIDA_MOSTRA_PERIMETREE 0x200
#define CAPA_POL_BUIDA_AREES 0x400
#define CAPA_POL_BUIDA_MOSTRA_AREAE 0x800
#define CAPA_POL_BUIDA_TOPOLOGICA 0x1000

// 0 created; 1 failure after its message. An existing polygon file or table of that name is refused, never
// overwritten.
int CreaCapaPoligonsBuida(const char *pol, const char *arc, const char *titol, uint8_t decimals, uint32_t opcions);
