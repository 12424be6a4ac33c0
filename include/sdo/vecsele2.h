// Saving the objects of a vector layer that a record selection picks as a new structured layer: the list
// of selected objects, the selection context over the source layer, and the save of points, nodes (as
// points) and arcs with their rebuilt nodes. Everything is written beside the destination and renamed over
// it only when whole, so that a failed save, also an append, leaves an existing layer as it was.
#pragma once

#include <cstdint>
#include <cstdio>

#include "dbf/CapcaDBF.h"
#include "dbf/fdbf_inc.h"
#include "geometry/elements_vector.h"
#include "geometry/env.h"
#include "vector/LibTop_nodes.h"

// The shared extension constants of the context; compared by pointer.
extern const char ExtensioSelPnt[];
extern const char ExtensioSelArc[];
extern const char ExtensioSelNod[];
extern const char ExtensioSelPol[];

struct OBJECTE_SELECCIONAT {
    uint8_t reservat;
    uint8_t marca;      // 0 when the list is built
    int16_t grup;       // a save takes the trailing run of the last entry's group
    uint32_t IdGrafic;  // ID_GRAFIC (a shapefile: the shape number)
    uint32_t registre;  // record of the attribute table
    uint32_t reservat2;
};

struct SELECCIO_OBJECTES {
    SELECCIO_REGISTRES *seleccio; // the record selection (borrowed)
    uint32_t nObjectesDiferents;
    uint32_t nObjectes;
    OBJECTE_SELECCIONAT *llista; // locked movable global memory; AlliberaMemoriaGlobal
};

// Context options.
#define SELECCIO_MANTE_POLIGONS 0x01
#define SELECCIO_ANELLS_A_POL_0 0x02
#define SELECCIO_ESBORRA_DESTI 0x04
#define SELECCIO_ARCS_TEMPORALS 0x08
// Driver option: a shapefile or database layer, imported as a temporary layer, is structured before the
// selection is evaluated over it.
#define SELECCIO_ESTRUCTURA_IMPORTADA 0x100

struct CONTEXT_SELECCIO {
    char *ArrelOrigen; // owned
    const char *ExtensioOrigen;
    char *ArrelArcs; // owned for polygon and node sources
    uint32_t nElementsOrigen;
    uint32_t nArcs;
    FILE *fTopologia;
    FILE *fGeometria;
    uint8_t es3D;
    BDXP *TaulaOrigen; // owned: the source's table read with its REL
    const char *ArrelDesti; // the caller's
    const char *ExtensioDesti;
    PUNT_2D *vertexs; // owned
    uint32_t nVertexsReservats;
    uint8_t opcions;
    ENVOLUPANT finestra;
};

// 0 objects listed, -1 nothing selected, 1 failure (reported). Option 0x02: no box for an empty selection.
int ConstrueixLlistaObjectesSeleccionats(SELECCIO_OBJECTES *seleccio, const char *capa, int opcions);
void AlliberaLlistaObjectesSeleccionats(SELECCIO_OBJECTES *seleccio);
int ObreOrigenSeleccio(CONTEXT_SELECCIO *context);
void AlliberaOrigenSeleccio(CONTEXT_SELECCIO *context);
int ObreFitxersOrigenSeleccio(CONTEXT_SELECCIO *context, const char *mode);
void TancaFitxersOrigenSeleccio(CONTEXT_SELECCIO *context);

// 0 saved, 1 failure (reported; the destination as it was).
int DesaVectorEstructuratFruitSeleccio(CONTEXT_SELECCIO *context, SELECCIO_OBJECTES *seleccio);
// 1 when a and b are the same object, else 0. extensio, a shared extension constant, says what they are:
// points (PUNT_2D; squared distance below 1.0000000000000002e-10); arcs (REGISTRE_ARC, their vertices in
// dades_a and dades_b as PUNT_2D: equal vertex counts, lengths within 1e-5 inclusive, envelope members
// within 1e-5 exclusive, every vertex pair as points); polygons (REGISTRE_POLIGON, their arc lists in dades_a
// and dades_b as ENTRADA_LLISTA_ARCS: equal N_ARCS, outer-boundary entries and N_POLIG, perimeter and area
// within 1e-5 inclusive, envelopes as arcs', the lists entry for entry).
int SonObjectesIguals(const void *a, const void *b, const void *dades_a, const void *dades_b, const char *extensio);
// The direction in [0, 2 pi) in which an arc of n vertices leaves its first vertex (towards the second) or
// its last (towards the one before): atan2 of the difference; 0 for a zero-length segment or fewer than two
// vertices.
double DonaAngleExtremArc(uint8_t des_de_inici, const PUNT_2D *v, uint32_t n);
// The position of node in a node file and its arc file: the first vertex of the first arc of the node's list
// when the node is that arc's initial node, its last vertex when it is its final node; null (punt untouched)
// otherwise or when the files do not hold them.
PUNT_2D *DonaCoordenadesNodeNou(PUNT_2D *punt, uint32_t node, FILE *fnod, FILE *farc);
// Arc ends by X, then Y, exactly: -1, 0 or 1.
int ComparaExtremsArcXY(const void *a, const void *b);
// The two ends of every arc of an arc file (first vertex with the initial node, last vertex with the final
// node), 2 x arcs in *n; null with *n = 0 when the file cannot be read (message 62, or 167 for a version other
// than 1.0 or 1.1, or 264). Released with free.
EXTREM_ARC *LlegeixExtremsArcs(FILE *farc, uint32_t *n);
// The node of the end that lies exactly at punt among n ends sorted by ComparaExtremsArcXY, or -1.
int32_t CercaExtremArcPerCoordenades(PUNT_2D punt, const EXTREM_ARC *extrems, uint32_t n);
// 1 same byte-level structure (version, header length, field descriptors), else 0.
int ComparaEstructuraDBF(FILE *a, FILE *b);
// The record count at offset 4, -1 when unreadable.
int64_t DonaNombreRegistresDBF(FILE *f);

// The import of a saved selection's database source, the same for both kinds: the REL's metadata read (no
// parts asked), its spatial-database source of kind tipus (ORIGEN_BD_ESPACIAL_SDE or _SDO) taken as the layer
// context, and every condition of the selection named anew on the metadata's table (Cadena_a_AccesACampBD4,
// style 7, flag 1), so that the import's WHERE clause carries them and only the rows they take are read.
// importa runs the kind's import with the context, that table and the selection: 0 done, -1 nothing
// imported, 1 failure (reported). When nothing is imported and silenci is 0, compte asks the server how many
// records the layer holds (0 done, 1 failure, reported), and message 330 shows that count, as for a layer of
// the product's formats. The converted access paths and the metadata are released on every path. The
// import's result comes back, or 1 (reported).
struct IMPORTACIO_BD_SELECCIO {
    int (*importa)(void *capa, BD_TAULA *taula, SELECCIO_OBJECTES *seleccio, void *dades);
    int (*compte)(void *capa, uint64_t *n, void *dades);
    void *dades;
};
int ImportaCapaBDSeleccio(const char *rel, uint8_t tipus, SELECCIO_OBJECTES *seleccio, uint8_t silenci,
                          const IMPORTACIO_BD_SELECCIO *importacio);

// The ArcSDE import of a saved selection's source, handed down by the ArcSDE module above this one
// (EnllacaCapesBDEspacials): Importa brings the features of the layer of an ArcSDE REL that the selection's
// conditions take (their fields named by NomCamp) into a temporary layer of the product (structured with
// estructura), its path in sortida, through ImportaCapaBDSeleccio: 0 done, -1 nothing imported (message 330
// unless silenci), 1 failure (reported). EsborraImportada deletes that layer with its temporary folder.
struct FUNCIONS_SELECCIO_SDE {
    int (*Importa)(const char *rel, SELECCIO_OBJECTES *seleccio, uint8_t silenci, void *finestra_estat,
                   int32_t id_control, int estructura, char *sortida, size_t mida);
    void (*EsborraImportada)(const char *importada);
};
void EstableixFuncionsSeleccioSDE(const FUNCIONS_SELECCIO_SDE *funcions);

// Saves the selection of the layer at origen as desti (own formats; an Oracle Spatial or ArcSDE REL is
// imported first). 0 saved, -1 nothing selected, 1 failure (reported): the results of the open and the
// save themselves come back.
int PreparaVectorEstructuratTemporal(const char *desti, const char *origen, SELECCIO_OBJECTES *seleccio,
                                     uint8_t silenci, void *finestra_estat, int32_t id_control, int opcions);

// The documentation of a saved layer: for a new layer the source's REL metadata with the title "Selection
// of -> title", the layer envelope and the process in the lineage; a layer added to keeps its own with the
// envelope updated. Written for the layer data_file names (its REL beside it). 0 done, 1 failure (reported).
int DocumentaVectorSeleccio(CONTEXT_SELECCIO *context, uint8_t nou, ENVOLUPANT envolupant);
