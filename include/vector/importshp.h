// Import of shapefiles (".shp" with ".shx", ".dbf" and ".prj") as layers of this system: points, arcs with
// their nodes, or polygons with their arc source, each with its attribute table and REL metadata; and the
// small services that tell a shapefile's layer kind, extent, Z and metadata without importing it.
// Shapes are read through shapelib (its file hooks open and remove files through ObreFitxer and
// EsborraFitxer); the ".dbf" through the program's own table routines.
#pragma once

#include <cstdint>

#include "geometry/env.h"
#include "vector/LibTop.h"
#include "vector/TopDBF_taules.h"

struct METADADES_CAPA;

// The request of a shapefile import. Callers start from a zeroed record with Escala 1.0.
struct PETICIO_IMPORTACIO_SHP {
    void *HandleShp; // shapelib's SHPHandle while the shapefile is open
    int32_t NObjectes;
    int32_t TipusShp;
    double MinLimits[4]; // X, Y, Z, M
    double MaxLimits[4];
    char *NomSortida;            // the layer without extension; null: a temporary name (allocated, the caller frees it)
    const char *ExtensioSortida; // ".pnt", ".arc" or ".pol"; null: from the shape type
    const char *NomShp;          // the shapefile without extension
    double Escala;
    double DesplX, DesplY;
    const char *NomCapaEstil; // the layer whose REL receives the symbolisation of NomSLD
    const char *NomSLD;       // null: none
};

// The elements chosen by a selection: entry i names element Elements[i].element.
struct ENTRADA_SELECCIO_ELEMENTS {
    uint32_t capa;
    uint32_t element;
    uint32_t reservat[2];
};
static_assert(sizeof(ENTRADA_SELECCIO_ELEMENTS) == 16);
struct SELECCIO_ELEMENTS {
    uint32_t NElements;
    ENTRADA_SELECCIO_ELEMENTS *Elements;
};

// One entry per element written, in element order: the shape whose record gives its attributes.
struct ELEMENT_A_OBJECTE_SHP {
    uint32_t element;
    uint32_t objecte;
};

// Results of ImportaShapefile and ImportaArcsOPoligonsShp besides 0 and 1: stopped at the size limit of
// vector files, with the shapes read until then imported.
#define IMPORTA_SHP_LIMIT_MIDA 3

// The greatest offset a vector file may hold (2^31 - 1). A variable so that the tests can reach it.
extern uint32_t MidaMaximaFitxerVectorShp;

int ImportaShapefile(PETICIO_IMPORTACIO_SHP *peticio, int copia_id, int grups, const SELECCIO_ELEMENTS *seleccio);
int ImportaPuntsShp(PETICIO_IMPORTACIO_SHP *peticio, const SELECCIO_ELEMENTS *seleccio);
int ImportaArcsOPoligonsShp(PETICIO_IMPORTACIO_SHP *peticio, int copia_id, int grups,
                            const SELECCIO_ELEMENTS *seleccio);

// The attribute tables of an imported layer (base + "T.dbf", "A.dbf" or "P.dbf" with its REL): the standard
// fields, then the shapefile's own. 0 done, 1 failure after its message.
int EscriuTaulaPuntsShp(const char *base, const char *base_shp, const ELEMENT_A_OBJECTE_SHP *mapa, uint32_t n_punts,
                        uint32_t n_objectes);
int EscriuTaulaArcsShp(const char *base, const char *base_shp, const REGISTRE_ARC *arcs, uint32_t n_arcs,
                       uint32_t n_nodes, const double *longituds_ellipsoidals, const ELEMENT_A_OBJECTE_SHP *mapa,
                       uint32_t n_objectes, bool ellipsoidal, const char *unitats);
int EscriuTaulaPoligonsShp(const char *base, const char *base_shp, const REGISTRE_POLIGON *poligons,
                           const MESURES_POLIGON *mesures, uint32_t n_poligons, const uint8_t *saltats,
                           uint32_t n_objectes, int tipus_mesura, const char *unitats, int copia_id);

// Services. 0 done, 1 failure (as each says).
int LlegeixInformacioShp(PETICIO_IMPORTACIO_SHP *peticio);
int DonaEnvolupantShp(const PETICIO_IMPORTACIO_SHP *peticio, ENVOLUPANT *env);
int LlegeixEnvolupantShp(const char *fitxer, ENVOLUPANT *env);
// ".pnt", ".arc", ".pol", or "" for other types and for no request.
const char *DonaExtensioTipusShp(const PETICIO_IMPORTACIO_SHP *peticio);
const char *DonaExtensioCapaShp(const char *fitxer);
bool EsShpAmbZ(const PETICIO_IMPORTACIO_SHP *peticio);
// A shapefile (its path without extension) opened "rb" through the program's own file access, as shapelib's
// SHPHandle (close it with SHPClose); null when it cannot be, without a message.
void *ObreShpLectura(const char *nom);
// Option 0x01: no table in the record.
#define MD_SHP_SENSE_TAULA 0x01
int LlegeixMetadadesShp(const char *fitxer, METADADES_CAPA **md, int opcions);
