// Envelopes written as geometry: closed five-vertex rings in the ASCII vector format (".vec"), each ring
// file followed by its ".dvc" documentation so that it is a complete vector layer.
#pragma once

#include "geometry/env.h"

// One ring; null texts take "ENV" for the identifier, "polygon", "plane" and "pixels" for the rest.
// 0 written with its documentation, 1 the ring or its documentation could not be written (reported).
int EscriuEnvolupantComAnell(const char *fitxer, const ENVOLUPANT *env, const char *identificador,
                             const char *tipus_objecte, const char *sistema_referencia, const char *unitats);
// The ring of every file of a list, identified by the file's name, into "<list>_list.vec". 0 written, 1
// failure.
int EscriuAnellsLlistaFitxers(const char *llista);
// The ".dvc" documentation of a ring file. 0 written, 1 failure (reported).
int EscriuDocVectorAnell(const char *fitxer, const ENVOLUPANT *env, const char *tipus_objecte,
                         const char *sistema_referencia, const char *unitats);
