// The rings of the polygons of a polygon file: the arc list of a polygon walked into closed rings of
// vertices (with their Z, outer or hole flags, the outer ring enclosing each hole and where every vertex
// comes from), the rings of a whole layer in four shared blocks, and the summary of how the declared number
// of rings of the polygons agrees with their outer rings.
//
// Polygon and arc files from outside are untrusted: the arc list, every arc it names and the vertices that
// the polygon would gather are checked against the files before a buffer is sized or a vertex read.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geometry/env.h"
#include "vector/LibTop.h"

// Capacities of the growable buffers, kept by the caller between calls and zeroed with the buffers.
struct CAPACITAT_ANELLS {
    uint32_t NVertexs;        // vertex buffer, in vertices
    uint32_t CreixementMinim; // least growth of the vertex buffers (10,000)
    uint32_t NZ;              // Z buffer
    uint32_t NOrigens;        // vertex-origin buffer
    uint32_t NAnells;         // ring-count buffer, in rings
    uint32_t NIndicadors;     // ring-flag buffer
};

#pragma pack(push, 1)
// One per ring (5 bytes).
struct INDICADOR_ANELL {
    uint8_t exterior;      // 1 outer ring, 0 hole
    int32_t AnellExterior; // the outer ring that encloses a hole; -1 for an outer ring or a hole in none
};
// One per ring vertex (17 bytes).
struct ORIGEN_VERTEX_ANELL {
    int32_t ArcSortida;    // the arc whose segment leaves the vertex
    int32_t VertexSortida; // the vertex's index in that arc's own order
    int32_t ArcArribada;   // the arc whose segment arrives at the vertex; -1 inside an arc
    int32_t VertexArribada;
    uint8_t flags; // ORIGEN_ARC_INVERTIT, ORIGEN_ANELL_EXTERIOR
};
#pragma pack(pop)
static_assert(sizeof(INDICADOR_ANELL) == 5 && sizeof(ORIGEN_VERTEX_ANELL) == 17);

#define ORIGEN_ANELL_EXTERIOR 0x01
#define ORIGEN_ARC_INVERTIT 0x04

#define TOLERANCIA_ANELL_EXTERIOR 0.00001
#define CREIXEMENT_MINIM_ANELLS 10000

// The rings of one polygon into buffers of global memory that are allocated when null and grow as needed.
// z, indicadors and origens may be null (not asked); so may n_exteriors and the two capacities. The polygon
// record comes from poligons or from the polygon file; each arc's record from arcs or from the arc file.
// With afegeix and buffers that were all given, the new rings follow those already held. 0 done; 1 after
// message 264, message 101 when the files do not hold what the list names, message 7094 when its arcs do
// not meet (an arc that does not start where the one before ends, or a ring that does not end where it
// starts: every ring handed back is closed) or message 7095 for a vertex that is not a finite number (the
// counts are then those held before the call). Either way the buffers stay valid for AlliberaAnellsPoligon.
int LlegeixAnellsPoligon(PUNT_2D **vertexs, uint32_t **n_vertexs_anell, uint32_t *n_anells, uint32_t *n_exteriors,
                         double **z, INDICADOR_ANELL **indicadors, ORIGEN_VERTEX_ANELL **origens,
                         uint32_t *capacitat_vertexs, uint32_t *capacitat_anells, FILE *fpol, FILE *farc,
                         const REGISTRE_ARC *arcs, const REGISTRE_Z *zarcs, const REGISTRE_POLIGON *poligons,
                         uint32_t poligon, bool afegeix, int mode_z, CAPACITAT_ANELLS *capacitat);
// Releases every buffer given, sets the pointers to null and the counts and capacities to 0.
void AlliberaAnellsPoligon(PUNT_2D **vertexs, uint32_t **n_vertexs_anell, double **z, INDICADOR_ANELL **indicadors,
                           ORIGEN_VERTEX_ANELL **origens, uint32_t *n_anells, uint32_t *capacitat_vertexs,
                           uint32_t *capacitat_anells, CAPACITAT_ANELLS *capacitat);

// The rings of one polygon of a layer, pointing into the layer's blocks.
struct ANELLS_POLIGON_CAPA {
    uint32_t NAnells;
    uint32_t NArcs; // entries of its arc list
    uint32_t *NVertexsAnell;
    ENTRADA_LLISTA_ARCS *Llista;
    PUNT_2D *Vertexs;
};

struct ANELLS_CAPA_POLIGONS {
    uint32_t NPoligons;                  // polygon 0 included
    uint32_t NUnExterior;                // other than polygon 0, with exactly one outer ring
    uint32_t NPoligDiferentExteriors;    // other than polygon 0, whose N_POLIG differs from their outer rings
    uint32_t NUnExteriorNPoligNoU;       // with exactly one outer ring and N_POLIG other than 1
    ANELLS_POLIGON_CAPA *Poligons;       // NPoligons entries
    uint32_t *NVertexsAnells;            // every ring's vertex count
    ENTRADA_LLISTA_ARCS *Llistes;        // every arc-list entry, as in the file
    PUNT_2D *Vertexs;                    // every ring vertex
};

// 1 done (with nomes_comptes only the counts, the blocks null); 0 after a message (or none for a null name).
int LlegeixAnellsCapaPoligons(const char *fitxer_pol, ANELLS_CAPA_POLIGONS *capa, bool nomes_comptes);
void AlliberaAnellsCapaPoligons(ANELLS_CAPA_POLIGONS *capa);

struct RESUM_FITXER_POLIGONS {
    uint8_t grups;                    // the header has bit 0x08
    uint32_t NPoligons;               // without polygon 0
    uint32_t NPoligDiferentExteriors; // N_POLIG differing from the outer rings
    uint32_t NUnExterior;             // exactly one outer ring
    uint32_t NUnExteriorNPoligNoU;    // one outer ring with N_POLIG other than 1
};

// 1 done, or not a polygon file (summary left zero); 0 after a message.
int ResumFitxerPoligons(const char *fitxer, RESUM_FITXER_POLIGONS *resum);
