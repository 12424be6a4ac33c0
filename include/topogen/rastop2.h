// Raster vectorisation: one band, or several co-registered bands of one grid, traced in a single pass over the
// rows into a topological layer: arcs along the cell edges wherever neighbouring cells differ, nodes where
// three or four boundaries meet (or where a closed boundary starts), then the polygons with one attribute
// field per input band, coloured from the raster's palette.
//
// The tracer holds only the arcs that cross the current grid line, and writes each arc's vertices as soon as
// it is finished. The layer is made in a working folder beside the output and takes the output's place as
// one once whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "geometry/elements_vector.h"
#include "geometry/env.h"
#include "topo/ciclarX.h"

struct METADADES_CAPA;
struct BDXP;
struct BD_TAULA;
struct SISTEMA_REFERENCIA;
struct TRANSFORMACIO_COORD;

#define MODUL_RASTOP2 "..\\..\\..\\..\\..\\include\\topo\\rastop2"
#define MODUL_VECTORITZACIO "WPrc_QX"

// Option bits of PARAMETRES_VECTORITZACIO::Indicadors.
#define VECTORITZA_CAMPS_DIRECTES 0x01   // polygons get their fields directly; no second output name
#define VECTORITZA_MASCARA 0x02          // cells compare only as data or no data
#define VECTORITZA_PENJANTS 0x04         // option 4 of polygon building and of the rebuild
#define VECTORITZA_NOMES_ARCS 0x08       // arcs and nodes only
#define VECTORITZA_REFA_MODE_18 0x10     // the rebuild with mode value 18 instead of 26

// A node of the tracer: up to four arc sequence numbers, ascending.
struct NODE_TRACAT {
    int32_t Arcs[4];
    uint8_t NArcs;
};

struct ESTAT_TRACAT_VECTORITZACIO; // the open arcs (rastop2_traca.cpp)

typedef int (*COMPARA_CELES_VECTORITZACIO)(const struct PARAMETRES_VECTORITZACIO *p, int fila_a, int32_t cela_a,
                                           int fila_b, int32_t cela_b);

// One raster-to-vector conversion. The caller zeroes it and sets the fields marked "caller".
struct PARAMETRES_VECTORITZACIO {
    uint32_t ConservaNomsBandes;           // caller
    uint32_t NImatges;                     // caller: at least 1
    char **NomsImatges;                    // caller: each raster without extension (data file ".img")
    char *NomSortida;                      // caller: output layer without extension
    char *NomSortidaGeneralitzada;         // caller: only without options 1 and 8
    METADADES_CAPA **Metadades;            // caller
    int32_t *Bandes;                       // caller
    uint32_t PropietatProjeccio;           // caller (99) / driver
    SISTEMA_REFERENCIA *SistemaReferencia; // the first input's, for ellipsoidal lengths
    TRANSFORMACIO_COORD *Transformacio;    // from it to geographic coordinates
    uint32_t AmpladaFila;                  // columns + 2
    FILE *FitxerImatge;                    // the open raster with one input
    FILE *FitxerArcs;                      // the output ".arc"
    double **FilesA, **FilesB;             // per input, the two row buffers
    double **FilaAnterior, **FilaActual;   // per input, the rows above and below the traced line
    int64_t *PosicionsFitxer;              // with several inputs, where each raster's next row starts
    COMPARA_CELES_VECTORITZACIO Compara;
    ESTAT_TRACAT_VECTORITZACIO *Tracat;    // open arcs and the column index of the arcs crossing the line
    NODE_TRACAT *Nodes;
    uint32_t NNodes, CapacitatNodes;
    ENVOLUPANT EnvolupantNodes;
    REGISTRE_NODE *RegistresNodes;
    int32_t *MapaArcs;                     // per arc sequence number: written arc, -1 merged, -2 open
    int32_t *AliesArcs;                    // per sequence number: the arc it was joined into, or -1
    uint32_t NArcsSequencia, CapacitatMapa;
    double *ValorsArcs;                    // per written arc, NImatges pairs (left, right)
    REGISTRE_ARC *RegistresArcs;
    double *LongitudsEllipsoidals;
    uint32_t NArcsEscrits, CapacitatArcsEscrits;
    const OPCIONS_ESTRUCTURACIO *Opcions;  // caller: the small-polygon elimination pass, or null
    uint8_t Indicadors;                    // caller
    uint32_t DesplacamentVertexs;
    // Working names: where the layer is made (the output's name inside the working folder).
    char *NomTreball;
    // Grid of the first input's band.
    int32_t Columnes, Files;
    double MinX, MinY, AmpladaCela, AlcadaCela;
};

// 0 success; 1 failure after a message; -1 when no boundary at all was found (message 7405 or 7406).
int VectoritzaRaster(PARAMETRES_VECTORITZACIO *p);
// One band of one raster (its name with or without ".img"); null metadata: read from the raster. Returns 0 or
// 1 (after a message).
int VectoritzaRasterIMG(const char *sortida, const char *raster, METADADES_CAPA *metadades, int32_t banda,
                        const OPCIONS_ESTRUCTURACIO *opcions, uint8_t indicadors);

// The tracer: one grid line (0 the top edge of the raster, rows the bottom edge); 0 or 1.
int SegueixVoresRaster(PARAMETRES_VECTORITZACIO *p, int32_t linia);
int ComparaCelesImatge(const PARAMETRES_VECTORITZACIO *p, int fila_a, int32_t cela_a, int fila_b, int32_t cela_b);
int ComparaCelesImatges(const PARAMETRES_VECTORITZACIO *p, int fila_a, int32_t cela_a, int fila_b, int32_t cela_b);
int ComparaMascaraImatge(const PARAMETRES_VECTORITZACIO *p, int fila_a, int32_t cela_a, int fila_b, int32_t cela_b);
int ComparaMascaraImatges(const PARAMETRES_VECTORITZACIO *p, int fila_a, int32_t cela_a, int fila_b, int32_t cela_b);
// Whether two cell values are equal: both not finite, or finite within 25 units of the last place.
bool SonCelesIgualsVectoritzacio(double a, double b);
int IniciaTracatVectoritzacio(PARAMETRES_VECTORITZACIO *p);
// Open arcs left at the end: 1 after the internal error; 0 otherwise. Releases the open arcs either way.
int FinalitzaTracatVectoritzacio(PARAMETRES_VECTORITZACIO *p);
void AlliberaTracatVectoritzacio(PARAMETRES_VECTORITZACIO *p);

// The layer's files (rastop2_capa.cpp); 0 or 1 after a message.
int EscriuFitxersArcNodVectoritzats(PARAMETRES_VECTORITZACIO *p);
int SimplificaArcsVectoritzats(FILE *farc, const char *nom_sortida, REGISTRE_ARC *arcs, uint32_t n_arcs,
                               const REGISTRE_NODE *nodes, double tolerancia);
int EscriuTaulaArcsVectoritzats(PARAMETRES_VECTORITZACIO *p);
int EscriuTaulaNodesVectoritzats(PARAMETRES_VECTORITZACIO *p);
int CompletaMetadadesVectoritzades(PARAMETRES_VECTORITZACIO *p, METADADES_CAPA *md);
int CampsAtributPoligonsVectoritzats(PARAMETRES_VECTORITZACIO *p);
// A table record's text into its bytes, padded with blanks; 1 (nothing written) when the text is longer than
// the record, which would lose its last fields.
int PosaRegistreVectoritzat(char *registre, uint32_t mida, const std::string &text);
int ColorsPoligonsDesDePaleta(PARAMETRES_VECTORITZACIO *p, const char *rel_poligons, BD_TAULA *taula);

// The small-polygon elimination pass on a polygon layer, which is replaced by the result; a record whose
// criteria select nothing runs no pass. 0 done, 1 failure (reported).
int EliminaPoligonsPetits(const char *capa_pol, const OPCIONS_ESTRUCTURACIO *opcions);
