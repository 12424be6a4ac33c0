// The phases of an arc-node building job over its context (tessimf.h): here the writing phase, which puts
// the arc list on disk as an arc file with its node file, attribute table and metadata, or as a point file.
#pragma once

#include <cstdint>

#include "topo/tessimf.h"

// The reading phase: every input's elements become rows of the arc list (links to their attribute records and
// the result's table too when atributs is 1). 0, or 1 after its message; what was committed before the
// failure stays consistent and AlliberaContextTessim frees it.
int LlegeixEntradesTessim(CONTEXT_TESSIM *c, int atributs);
// The left and right polygons of the m arcs of an input's polygon layer (its name without ".pol"), and the
// file's flags when asked. Null after message 3 (no file), 167 (another version), 62 (a damaged header) or the
// reader's own; with arcs given, message 20 naming them follows a failed read of the sides.
COSTATS_ARC *LlegeixCostatsPoligonsTessim(const char *poligons, uint32_t m, uint8_t *flags, const char *arcs = nullptr);
// Whether every one of the n points of element `element` of file `fitxer` has finite coordinates of at most
// LIMIT_COORDENADA_TESSIM in absolute value, so that the squares and cross products of their differences that
// the searches take stay finite: 0, or 1 after message 7001 (not finite) or 7002 (too large) naming the element,
// the file and the point.
#define LIMIT_COORDENADA_TESSIM 1e150
int ComprovaCoordenadesTessim(const PUNT_2D *v, uint32_t n, const char *fitxer, uint32_t element);
// The intersection phase: 0 done; 1 failed, or nothing left (message 7000 when messages are wanted, and the
// output element file removed).
int CalculaInterseccionsTessim(CONTEXT_TESSIM *c);
// Rows cut into rows of at most k vertices, then the last step of the intersection phase. 0 or 1.
int DivideixArcsLlargs(CONTEXT_TESSIM *c, uint32_t k);
// Removes the rows whose every link leads to an input that does not contribute elements; always 0.
int EliminaArcsNoAportats(CONTEXT_TESSIM *c);
// The last step: the vertex block written behind the room of the header and arc records (line results) or
// the points from byte 48 (point results), the arc records and ends built, the vertex pools freed. 0 or 1.
int EscriuVertexsIRegistresArcs(CONTEXT_TESSIM *c);
// 0, or 1 after its message; on failure none of the result's files is left behind. The input index names
// the input whose file the lineage mentions.
int EscriuArcsNodesTessim(CONTEXT_TESSIM *c, uint32_t entrada);
int EscriuTaulaSortidaTessim(CONTEXT_TESSIM *c);
int RegistreSortidaBuit(const CONTEXT_TESSIM *c, const uint8_t *estandard = nullptr);
// The Z section of the result from the rows' Z values, at the current end of the element file. A result
// with no Z value anywhere gets the empty range of the conventions (lowest 2.9e301, highest -2.9e301).
int EscriuSeccio3DTessim(CONTEXT_TESSIM *c);

// How a rectangle lies with respect to the polygons of a polygon layer (all of them, or those a selection on
// its table chooses): 0 apart (or around one of their holes), 1 inside them, 2 the boundaries meet or cross,
// 3 the polygons inside the rectangle, 9 failure. index names the input read as a polygon; only 0, the rectangle, gives an answer.
int RelacioCapaRectangle(const char *capa, void *seleccio, const ENVOLUPANT *env, int index);
// How a polygon (its closed ring) lies with respect to the polygons of a layer: 0 apart, 1 inside, 2 the
// boundaries meet or cross, 9 failure. Inside a polygon the holes of the polygon the selection chooses decide
// (a hole inside the given polygon makes the answer 0, one that touches it 2); without a selection that case
// is 9.
int RelacioCapaPoligon(const char *capa, void *seleccio, const PUNT_2D *vertexs, uint32_t n, int index);
// A ring as a one-element ASCII vector file with its documentation (identifier "POL" and object type
// "polygon" when null). 0, or 1 after message 51.
int EscriuAnellVec(const char *fitxer, const PUNT_2D *vertexs, uint32_t n, const char *identificador,
                   const char *tipus_objecte, const char *sistema, const char *unitats);

// ---- The clip rings rebuilt from the clip rows ----
// The rows linked to a clip input written as an arc-node set (every arc end its own node) with its node file,
// arc table and REL. The number of arcs written; 0 when there were none or a step failed (its message shown,
// nothing left behind).
uint32_t EscriuArcsRetallTessim(CONTEXT_TESSIM *c, const char *fitxer);
// The clip arc set structured, made into polygons, and the polygons whose interior lies in the current clip
// region (or, under TESSIM_RETALL_CONTORN, the outline) put in place of the clip rings. The clip arc set's
// files and every temporary file are deleted; any failure (reported by its step) keeps the rings as they were.
void RefaRetallAmbPoligons(CONTEXT_TESSIM *c, const char *arcs_retall);
// One arc layer (its .arc, with a DBF main table) structured into a new arc-node set. 0, or 1 after its message
// (nothing left of the result).
int EstructuraFitxerArcsTessim(const char *capa, const char *resultat);
// The polygons of an arc-node set through polygon building, dangling arcs left out. 0, or 1 after its message.
int ConstrueixPoligonsArcNode(const char *capa, const char *poligons);
