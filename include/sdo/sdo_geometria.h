// Geometries of an Oracle Spatial layer read as rows of text: vertex arrays grown in global memory, the
// next block of a query, vertices of one key, and optimized rectangles.
#pragma once

#include <cstdint>

#include "geometry/env.h"
#include "sdo/sdotop.h"

#define MIDA_BLOC_SDO 5000

// Vertex arrays: PUNT_2D and, for 3-D, a parallel array of Z (global memory, grown together, zero-filled).
// 0 done, 1 out of memory (message 264).
int LlegeixVertexsSDO(uint32_t n, BDODBC *bd, uint32_t k, uint32_t *fila, int32_t col_x, int32_t col_y, int32_t col_z,
                      PUNT_2D **vertexs, double **z, uint32_t *n_vertexs, uint32_t *capacitat, bool tres_d);
int AfegeixVertexsSDO(const PUNT_2D *punts, const double *zs, uint32_t n, PUNT_2D **vertexs, double **z,
                      uint32_t *n_vertexs, uint32_t *capacitat, bool tres_d);
int RectangleSDO(const PUNT_2D *cantons, const double *zs, uint32_t n, PUNT_2D **vertexs, double **z,
                 uint32_t *n_vertexs, uint32_t *capacitat, bool tres_d);
// A string of circular arcs (n odd: arc j through points 2j, 2j+1, 2j+2), or with cercle the circle through
// three points, appended as vertices whose chords are the radius over 1050, in the sense of the points.
// Three points on a line are kept as they are (refused for a circle). 0 done; 1 refused or no memory.
int DensificaArcsSDO(const PUNT_2D *punts, const double *zs, uint32_t n, PUNT_2D **vertexs, double **z,
                     uint32_t *n_vertexs, uint32_t *capacitat, bool tres_d, bool cercle, const char *unitats);
// The next block of query k on statement j: nonzero done, 0 failed.
int LlegeixBlocSeguentSDO(BDODBC *bd, int32_t j, uint32_t k, TAULA_ODBC *t, uint32_t n, uint32_t *fila,
                          uint32_t *n_bloc, uint32_t *n_blocs);
// The vertices of one key from the vertex query of slot k (key column col_clau): state 0 the key's
// vertices are complete, 2 the block ended inside them, 1 failure.
void LlegeixVertexsClauSDO(CAPA_SDO *capa, const char *sql_vertexs, const char *condicio, int32_t k, uint32_t *fila,
                           int32_t col_clau, const char *clau, int32_t col_x, int32_t col_y, int32_t col_z,
                           uint32_t *llegides, PUNT_2D **vertexs, double **z, uint32_t *n_vertexs, uint32_t *capacitat,
                           bool tres_d, int *estat);
// The vertices of one key from the vertex query running in slot *k, read in blocks of rows.
int LlegeixVertexsGeometriaSDO(CAPA_SDO *capa, const char *sql_vertexs, const char *condicio, uint32_t *fila,
                               uint32_t *files_llegides, int32_t *k, bool tres_d, const char *clau, int32_t *j,
                               uint32_t *n_vertexs, uint32_t *capacitat, PUNT_2D **vertexs, double **z, size_t *mida_bloc);
// The attribute row of one key into the attribute record, from the attribute query running in slot k
// (blocks of 1667 rows); a row out of step is read by a query of its own (condicio: this key's condition).
int LlegeixAtributsGeometriaSDO(CAPA_SDO *capa, uint32_t *consumides, uint32_t *fila, uint32_t *llegides, int32_t k,
                                int32_t j, BDXP *atributs, BDXP *sortida, char **registre_sortida, char **registre,
                                char **valor, size_t *mida_valor, uint32_t primer, const char *clau,
                                const char *condicio, size_t *mida_bloc);
