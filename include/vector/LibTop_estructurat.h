// Writing complete arc and polygon files in one pass over a source whose element count is not known in
// advance: the bulky part (vertices, arc lists) is streamed behind a reserved space, the fixed-size records
// wait in growable tables, and the finishing operations put header and records in front, moving the bulky
// part when the reserve was too small.
//
// Unlike the rest of the library, these helpers return 1 for success and 0 for failure (after their message).
#pragma once

#include <cstdint>
#include <cstdio>

#include "geometry/env.h"
#include "vector/LibTop.h"
#include "vector/LibTop_nodes.h"

struct CAPACITAT_VECTOR_ESTRUCTURAT {
    uint32_t poligons;
    uint32_t arcs;
};

// The writer's own data of one polygon, zeroed when reserved; its meaning is the caller's.
struct DADES_POLIGON_ESTRUCTURAT {
    uint8_t dades[24];
};
static_assert(sizeof(DADES_POLIGON_ESTRUCTURAT) == 24);

// Creates the file "w+b" and, with a positive reserve, stands at that offset. 1 done, 0 after message 51.
int ObreFitxerBinariNou(FILE **f, const char *nom_fitxer, int64_t reserva);
// Vertices as f64 X, f64 Y. 1 done, 0 after message 24.
int EscriuVertexs(FILE *f, const PUNT_2D *vertexs, uint32_t n);
// Writes the point and widens the extent with it. 1 done, 0 after message 40 with the name (its two parts
// joined), or 24 without a name.
int EscriuPuntIEnvolupant(FILE *f, const PUNT_2D *punt, const char *nom_fitxer, const char *nom_fitxer2,
                          ENVOLUPANT *envolupant);
// Adds the segment's length to the length record and, with an area record, the term
// x(current) y(previous) - x(previous) y(current), the coordinates taken relative to the origin: over a
// closed ring twice the area enclosed, positive when the ring runs clockwise. The origin is the ring's
// first vertex, the same for every segment of the ring, which keeps the terms as small as the ring (null,
// as for an arc's length alone, takes the coordinates as they stand).
void AcumulaLongitudIArea(REGISTRE_POLIGON *area, REGISTRE_ARC *longitud, const PUNT_2D *anterior,
                          const PUNT_2D *actual, const PUNT_2D *origen);
void AcumulaLongitudIArea(REGISTRE_POLIGON *area, REGISTRE_POLIGON *longitud, const PUNT_2D *anterior,
                          const PUNT_2D *actual, const PUNT_2D *origen);
// The same with the current vertex at x[0], y[0] of separate arrays, the previous one at x[-1], y[-1].
void AcumulaLongitudIAreaXY(REGISTRE_POLIGON *area, REGISTRE_ARC *longitud, const double *x, const double *y,
                            const PUNT_2D *origen);
void AcumulaLongitudIAreaXY(REGISTRE_POLIGON *area, REGISTRE_POLIGON *longitud, const double *x, const double *y,
                            const PUNT_2D *origen);
// The flag byte then the 32-bit arc number (5 bytes). 1 done, 0 after message 40 with the name.
int EscriuEntradaLlistaArcs(FILE *f, const ENTRADA_LLISTA_ARCS *entrada, const char *nom_fitxer,
                            const char *nom_fitxer2);
// Adds 5 per entry to the running size and pads it with zero bytes to a multiple of 8 (written only with a
// stream). 1 done, 0 after message 40.
int AlineaLlistaArcs(FILE *f, const char *nom_fitxer, const char *nom_fitxer2, uint32_t n_entrades,
                     uint64_t *mida);

// The working tables, blocks of global memory: arc records, arc ends (two per arc), Z records (with Z),
// one double per arc (when asked; not cleared), and with polygons side records, polygon records and the
// polygons' own data (zeroed). Out pointers of tables not made are set to null. 1 done, 0 after message 264.
int ReservaTaulesVectorEstructurat(const CAPACITAT_VECTOR_ESTRUCTURAT *capacitat, bool amb_poligons,
                                   REGISTRE_POLIGON **poligons, REGISTRE_ARC **arcs, COSTATS_ARC **costats,
                                   EXTREM_ARC **extrems, double **per_arc, DADES_POLIGON_ESTRUCTURAT **per_poligon,
                                   REGISTRE_Z **rz);
// Grows by the step the arc tables when the arc count has reached their capacity, and the polygon tables
// when the polygon count has reached theirs; the current pointers (any may be null) then point at the
// entries of those counts. A per-arc table of null is not kept; its new part is zeroed, and so is that of
// the polygons' own data. 1 done, 0 after message 264 (the tables as they were).
int AmpliaTaulesVectorEstructurat(REGISTRE_POLIGON **poligons, REGISTRE_ARC **arcs, COSTATS_ARC **costats,
                                  EXTREM_ARC **extrems, double **per_arc, DADES_POLIGON_ESTRUCTURAT **per_poligon,
                                  REGISTRE_Z **rz, REGISTRE_ARC **arc_actual, REGISTRE_POLIGON **poligon_actual,
                                  DADES_POLIGON_ESTRUCTURAT **per_poligon_actual, EXTREM_ARC **extrem_actual,
                                  CAPACITAT_VECTOR_ESTRUCTURAT *capacitat, uint32_t n_arcs, uint32_t n_poligons,
                                  uint32_t pas, bool amb_poligons, bool amb_z);
// Releases every table given (null ones are skipped) and nulls the pointers.
void AlliberaTaulesVectorEstructurat(REGISTRE_POLIGON **poligons, REGISTRE_ARC **arcs, COSTATS_ARC **costats,
                                     EXTREM_ARC **extrems, double **per_arc,
                                     DADES_POLIGON_ESTRUCTURAT **per_poligon, REGISTRE_Z **rz);
// Bytes that ReservaTaulesVectorEstructurat will ask for, and that the next growth step will.
uint64_t EstimaMemoriaVectorEstructurat(const CAPACITAT_VECTOR_ESTRUCTURAT *capacitat, bool amb_poligons,
                                        bool amb_per_arc, bool amb_z);
uint64_t EstimaCreixementVectorEstructurat(const CAPACITAT_VECTOR_ESTRUCTURAT *capacitat, uint32_t n_arcs,
                                           uint32_t n_poligons, uint32_t pas, bool amb_poligons, bool amb_per_arc,
                                           bool amb_z);

// Finish a file in place: unless the reserve held them (en_lloc), the bulky part that starts at its offset
// moves to just behind the records and the records' offsets follow it; then the records and, last, the
// header (version 1.1; type from the extension text, else the file name's own extension) are written. The
// header goes on only once everything behind it is on disk, so a file that fails never looks complete.
// 1 done, 0 after message 24.
int CompletaFitxerArcs(FILE *f, REGISTRE_ARC *arcs, const char *nom_fitxer, const char *extensio,
                       uint32_t offset_vertexs, uint32_t n, uint8_t flags, const ENVOLUPANT *envolupant,
                       bool en_lloc);
// The polygon list offsets move from polygon 1 on, and polygon 0's too when asked (its list is often empty
// and its offset 0).
int CompletaFitxerPoligons(FILE *f, REGISTRE_POLIGON *poligons, const COSTATS_ARC *costats, const char *nom_fitxer,
                           const char *extensio, uint32_t offset_llistes, uint32_t p, uint32_t a, uint8_t flags,
                           const ENVOLUPANT *envolupant, bool desplaca_poligon_0, bool en_lloc);
