// Cell sizes of raster layers: the cell size of a band and the tolerances with which cell sizes and
// coordinates are compared.
#pragma once

#include <cstdint>

#include "geometry/env.h"

// Bit set in the flags when the user cancels the warning on cells that are not square.
#define MIDA_CELLA_CANCELADA 0x4

// Cell width and height of an extent over columns and rows. 0 when the cells are square, 1 otherwise
// (also for 0 columns or rows, which leaves the outputs unset). With a message prefix, cells that are not
// square are shown in a warning (OK / Cancel).
int CalculaMidaCellaIVerificaQuadrada(double *amplada, double *alcada, const ENVOLUPANT *env, int32_t columnes,
                                      int32_t files, const char *unitats, uint32_t *flags, const char *prefix);
// 1 when two cell sizes, or two coordinates, are equal within the tolerance of the units.
int SonIgualsMidesCella(double a, double b, const char *unitats);
int SonIgualsCoordenades(double a, double b, const char *unitats);
