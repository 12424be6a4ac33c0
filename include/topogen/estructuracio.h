// Structuring vector layers: the inputs made into one topologically structured layer inside a frame.
#pragma once

#include <cstdint>

#include "raster/funcions_estructuracio.h"

int EstructuraCapesVectorials(const char *sortida, const char *const *entrades, uint32_t n, const char *marc,
                              const char *seleccio, const OPCIONS_ESTRUCTURACIO *opcions, int marca,
                              uint32_t paraula_opcions, float tolerancia);
