// ASCII vector files (".vec", the IDRISI text vector format): feature headers ("identifier count"), vertex
// lines ("x y" or "x y z", z a number or "NODATA") and the end line "0 0". Reading and writing primitives,
// whether a layer is three-dimensional and how many features it has, and the whole-file queries and the
// index of point files.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>

#include "geometry/env.h"

// The no-Z value of a vertex.
#define Z_SENSE_VALOR_VEC (-1e300)
// Bit of LlegeixElementVec's flags: the features are lines (no minimum of 4 vertices, no closure test).
#define ELEMENT_VEC_LINIES 0x02

// Line lengths read: headers and vertex lines of the feature readers, and of the whole-file scans.
#define MAX_LINIA_CAPCALERA_VEC 275
#define MAX_LINIA_VERTEX_VEC 159
#define MAX_LINIA_SCAN_VEC 511

int EsVector3D(const char *path, bool report);
// The vertex count of a header line; 0 for the end line, an unusable line or a count that is not all digits
// (message 148). With cut the line is cut after the identifier and passed through the read hook.
uint32_t LlegeixCapcaleraElementVec(char *line, bool cut);
uint32_t LlegeixCapcaleraElementVecTolerant(char *line);
// 1 with the count, 0 when the line read is empty after its trailing blanks and tabs (or none was read).
int LlegeixLiniaCapcaleraVec(char *buffer, int size, uint32_t *count, FILE *f);
// 1 read; 0 not, also for an x or y that is not a finite number ("%lf" reads "nan" and "inf").
int LlegeixVertexVec(const char *line, double *x, double *y, double *z);

// Features into growable global-memory arrays; 0 done (or out of memory), 1 no header, 2 a refused
// feature. See the module for the filter.
int LlegeixElementVec(PUNT_2D **vertexs, double **z, uint32_t **parts, uint32_t *n_parts, uint32_t *cap_vertexs,
                      uint32_t *cap_parts, FILE *f, const char *filter, char *id_out, uint8_t flags);
// The parts of one feature, or of consecutive features of the same identifier; heap arrays. 1 done, 0 failure.
int LlegeixElementVecParts(FILE *f, char *id, int id_size, PUNT_2D **vertexs, uint32_t *cap_vertexs,
                           uint32_t **parts, uint32_t *cap_parts, uint32_t *n_parts, bool same_id);

// Vertex lines; the number of characters written.
int EscriuVertexVec(FILE *f, double x, double y, const double *z, int decimals, const char *end);
int EscriuVertexVecPunt(FILE *f, const PUNT_2D *p, const double *z, int decimals, const char *end);
int EscriuVertexVecXifres(FILE *f, double x, double y, const double *z, int digits_x, int digits_y, int digits_z,
                          const char *end);

// The features of a ".vec", ".pnt", ".nod", ".arc" or ".pol" (less the outer polygon); INT_MAX on failure.
int DonaNombreElementsVector(const char *path);
int EsborraFitxersVec(const char *path);

// ---- Whole-file queries and the index of point files ----

// The index of a point file (a ".vec" whose features all have one vertex).
struct INDEX_PUNTS_VEC {
    char SistemaReferencia[41];
    uint32_t n;
    uint32_t capacitat;
    PUNT_3D *punts;      // file order
    char **ids;          // into the text block, file order (so in ascending address order)
    char **ids_ordenats; // the same pointers sorted by identifier, case ignored
    char *bloc;          // the identifiers, each ended by a NUL
    int32_t mida_bloc;
    int32_t ple_bloc;
};

int DonaDecimalsFitxerVec(FILE *f);
// The distinct identifiers, sorted (heap texts in a heap array). 1 done, 0 failure.
int LlistaIdentificadorsVec(FILE *f, char ***list, uint32_t *count);
int LlistaIdentificadorsFitxerVec(const char *path, char ***list, uint32_t *count);
// Ranges of the coordinates; each pair may be null. 0 done, 1 failure.
int DonaAmbitVec(FILE *f, double *min_x, double *max_x, double *min_y, double *max_y, double *min_z, double *max_z);
int DonaRangZVec(FILE *f, double *min_z, double *max_z);
// Every vertex of the file in one heap array; with headers requested (n_headers not null) a heap copy of each
// header's identifier. Null with a count of 0 on failure, of -1 for a file with no feature.
PUNT_2D *LlegeixVertexsFitxerVec(const char *path, int64_t *n_vertexs, int32_t *n_headers, char ***headers);
bool CompteVertexsFitxerVec(const char *path, uint32_t *n_vertexs, uint32_t *n_features, uint8_t *longest_id);
int DonaMitjanaVertexsVec(const char *path, PUNT_2D *mean);
int DonaCentreAmbitVec(const char *path, PUNT_2D *centre, const ENVOLUPANT *envelope);

int ConstrueixIndexPuntsVec(INDEX_PUNTS_VEC *index, const char *path);
int DonaAmbitIdentificadorIndexPuntsVec(ENVOLUPANT *envelope, const INDEX_PUNTS_VEC *index, const char *id);
void AlliberaIndexPuntsVec(INDEX_PUNTS_VEC *index);
