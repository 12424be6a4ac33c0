// Structuring vector layers: the inputs made into one topologically structured layer inside a frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster/funcions_estructuracio.h"
#include "topo/tessimf.h"

struct SELECCIO_REGISTRES;

// Bits of the structuring's options word read by the driver itself (the others go to the arc-node builder).
#define ESTRUCTURA_CONSERVA_MARCA 0x400000        // points not cleaned; a single input's topological mark kept
#define ESTRUCTURA_CONSERVA_SENSE_MARCA 0x1000000 // faces that no polygon input covers are not dissolved

// The inputs structured into the output (its extension gives the kind), clipped by the frame when given; a
// frame selection is the conditions on the frame's table as "key=value" lines (LlegeixSeleccioDeText), and
// only the polygons they choose then frame the result. 0, or 1 after its message.
int EstructuraCapesVectorials(const char *sortida, const char *const *entrades, uint32_t n, const char *marc,
                              const char *seleccio, const OPCIONS_ESTRUCTURACIO *opcions, int marca,
                              uint32_t paraula_opcions, float tolerancia);
// Clears the topological mark (bit 0x01 of the header's flag byte) of a vector file. 0, or 1 after message 3,
// 20 or 24.
int DesmarcaCapcaleraVector(const char *fitxer);
// Deletes a layer's file set by its extension (for a polygon layer with amb_arcs, its arc source first): the
// deleter's result, or 1 after message 480 for an extension without one.
int EsborraCapa(const char *fitxer, int amb_arcs);
// The arc-node set "arrel" (.arc, .nod, tables and documentation, or a point file under TESSIM_PUNTS) of the
// inputs, clipped by the polygon layer retall when one is given (its outline becomes arcs of the result), with
// the frame layer marc's boundaries as arcs too when given, with the builder's options and tolerances;
// unitats_defecte > 0 sets the defaults instead: the first two tolerances that many unit tolerances of the
// result's unit, the others 0. With limit_vertexs the crossings are not searched: rows longer than the limit
// are cut. With seleccio_retall (the caller's) only the clip layer's polygons it chooses clip. 0; 1 after its
// message; 2 no element read (nothing written, no message).
int FesArcNode(const std::vector<std::string> &entrades, const char *retall, const std::string &arrel,
               uint32_t opcions, const TOLERANCIES_TOPOLOGIA &tolerancies, float unitats_defecte,
               const char *marc = nullptr, uint32_t limit_vertexs = 0, SELECCIO_REGISTRES *seleccio_retall = nullptr);
// Inputs without a single element: message 7242 with 55, and 1.
int SenseElementsEstructuracio();
// 1 after message 88 when a file of the output is a file of an input (another spelling, a link): the run
// would replace what it reads. 0 otherwise.
int SortidaEsEntradaEstructuracio(const char *sortida, const char *const *entrades, uint32_t n);
// A temporary copy of the polygon layer nom (stem) whose table gains the text field "X$$$<index>" holding the
// marker "X" in every record but the first and, with posicio_grup, the field "X$_$GRUP<index>" holding each
// record's own identifier (its position goes to *posicio_grup); the marker letter goes to marca. The copy's
// stem (a module buffer valid until the next call), or null after the message.
const char *CopiaPoligonsAmbMarca(const char *nom, uint32_t index, char *marca, int32_t *posicio_grup);
// The polygons of the layer that carry no marker in any "X$$$" field merged one by one, from the highest
// record down, into the neighbour that the polygon merge chooses (the outside where they meet it, else the
// neighbour of the longest shared boundary) unless conserva, then the marker fields removed; *posicio_grup
// (when given) gets the position of the "X$_$GRUP" field after the removal. With edicio 0 the merged
// polygons' rings are put in order. 0 done, 1 failure (reported).
int FusionaPoligonsSenseMarca(const char *capa, const char *marca, int32_t *posicio_grup, int edicio, int conserva);
