// Ungrouping of a polygon layer: every outer ring of a polygon, with the holes inside it, becomes a
// polygon of its own in a new layer that shares the source's arc file.
#pragma once

#include <cstdint>

struct TRANSFORMACIO_COORD;

// origen and desti are polygon files (".pol" added when missing). With afegeix_origen a last field keeps
// the source polygon number; *nom_camp (when given) gets a heap copy of its name. The transformation (or
// null) takes the vertices to geographic coordinates for PERIMETREE and AREAE. 0 done, 1 failure (reported
// but for a source table without an identifier field).
int DesagrupaPoligons(const char *origen, const char *desti, uint8_t afegeix_origen, char **nom_camp,
                      const TRANSFORMACIO_COORD *t);
