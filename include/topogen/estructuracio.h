// Structuring vector layers: the inputs made into one topologically structured layer inside a frame.
#pragma once

#include <cstdint>

#include "raster/funcions_estructuracio.h"

int EstructuraCapesVectorials(const char *sortida, const char *const *entrades, uint32_t n, const char *marc,
                              const char *seleccio, const OPCIONS_ESTRUCTURACIO *opcions, int marca,
                              uint32_t paraula_opcions, float tolerancia);
// Clears the topological mark (bit 0x01 of the header's flag byte) of a vector file. 0, or 1 after message 3,
// 20 or 24.
int DesmarcaCapcaleraVector(const char *fitxer);
// Deletes a layer's file set by its extension (for a polygon layer with amb_arcs, its arc source first): the
// deleter's result, or 1 after message 480 for an extension without one.
int EsborraCapa(const char *fitxer, int amb_arcs);
