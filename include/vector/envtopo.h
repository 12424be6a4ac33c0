// Envelopes of the topological vector files (".arc", ".nod", ".pol"): the check of a whole arc-node set
// against its geometry, which can correct the arc records, the three headers and the metadata extents, and
// the envelope of the arcs or polygons that a selection over the file's table picks.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geometry/env.h"
#include "vector/LibTop_topologia.h"

struct SELECCIO_REGISTRES;

// Options of the check.
#define ENV_TOPO_CORREGEIX_ARCS 1     // arc records and headers
#define ENV_TOPO_CORREGEIX_METADADES 2 // metadata extents
// Status bits (the upper four bits are the caller's).
#define ENV_TOPO_ERROR 1
#define ENV_TOPO_ARCS_DIFERENTS 2
#define ENV_TOPO_METADADES_DIFERENTS 4
#define ENV_TOPO_NO_COMPARAT 8

// Streams given are used as they are and stay open; with option 1 the arc stream must be open for update.
// Files opened here are closed here.
void ComprovaEnvolupantsTopologia(const char *fitxer_pol, FILE *fpol, const char *fitxer_arc, FILE *farc, FILE *fnod,
                                  uint8_t opcions, uint8_t *estat);
// One arc: its record's envelope against its vertices, corrected in the structure with option 1. The first
// and last vertex are given back when it has any.
void ComprovaEnvolupantArc(FILE *farc, uint32_t arc, ESTRUCTURA_TOPOLOGICA *e, uint8_t opcions, uint8_t *estat,
                           PUNT_2D *primer, PUNT_2D *darrer);
// 0 done, 1 failure (the text of a wrong extension is left in DonaTextEnvolupantSeleccio, not shown).
int CalculaEnvolupantSeleccio(ENVOLUPANT *env, const char *fitxer, SELECCIO_REGISTRES *seleccio);
const char *DonaTextEnvolupantSeleccio(void);
