// The row machinery of rasterisation and of reading rasters under vector features: one context per run, a
// feature table whose geometry is loaded while rows meet it, and row workers that mark the cells of polygons
// (scan-line crossings with the row's centre line, by cell centre, by majority of the centre line or both),
// lines (centre sampling, or every cell crossed) and points, read raster values at points and collect them
// under polygons and arcs, or list a row's crossings on a rotated grid.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "geometry/env.h"
#include "raster/LibImg_remostreig.h"
#include "vector/LibTop.h"
#include "vector/LibTop_topologia.h"

struct DOC_RASTER;
struct DOC_VECTOR;
struct METADADES_CAPA;
struct SELECCIO_REGISTRES;

// Pi, for the angle classes of rotated grids.
constexpr double kPiTirafila = 3.14159265358979323846;

// Values without data: a raster cell, a vertex without Z.
#define NODATA_TIRAFILA (-2.9e301)
#define Z_SENSE_VALOR_TIRAFILA (-1e300)

// Flags of the context.
#define TIRAFILA_SOBREESCRIU 0x1u
#define TIRAFILA_AJUSTA_RANG 0x2u
#define TIRAFILA_REBUTJA_RANG 0x4u
#define TIRAFILA_DESCARTA_DIFERENTS 0x8u
#define TIRAFILA_REESCALA 0x10u
#define TIRAFILA_VALORS_Z 0x20u
#define TIRAFILA_CONSTANT 0x40u
#define TIRAFILA_SEGONA_CONSTANT 0x80u
#define TIRAFILA_MANTE_GEOMETRIA 0x100u
#define TIRAFILA_TOTS_POLIGONS 0x200u
#define TIRAFILA_ZONAL_CONTINU 0x400u
#define TIRAFILA_CENTRE 0x10000u         // polygons by cell centre; lines snapped to centres; nearest reading
#define TIRAFILA_MAJORIA 0x20000u        // polygons by majority; bilinear reading
#define TIRAFILA_TOTES_CELLES 0x40000u   // lines mark every cell crossed; bicubic reading
#define TIRAFILA_MAJORIA_CENTRE 0x80000u // polygons by majority, then centres into empty cells
#define TIRAFILA_PUNTS_ORDENATS 0x200000u

// Modes.
enum {
    MODE_TIRAFILA_POLIGONS_VORES = 0,
    MODE_TIRAFILA_POLIGONS = 1,
    MODE_TIRAFILA_LINIES = 2,
    MODE_TIRAFILA_PUNTS = 3,
    MODE_TIRAFILA_LINIES_TANCADES = 4,
    MODE_TIRAFILA_PUNTS_2 = 5,
    MODE_TIRAFILA_PUNTS_VEC = 6,
    MODE_TIRAFILA_VALOR_PUNTS = 7,
    MODE_TIRAFILA_VALOR_VERTEXS = 8,
    MODE_TIRAFILA_GIRADA = 9,
    MODE_TIRAFILA_ZONAL_POLIGONS = 10,
    MODE_TIRAFILA_ZONAL_ARCS = 11,
    MODE_TIRAFILA_TRIANGLES = 12,
};

// The modes that read the raster at the features (values at points or vertices, zonal statistics) rather
// than write the features into it.
inline bool EsModeLecturaTirafila(int32_t mode)
{
    return mode == MODE_TIRAFILA_VALOR_PUNTS || mode == MODE_TIRAFILA_VALOR_VERTEXS ||
           mode == MODE_TIRAFILA_ZONAL_POLIGONS || mode == MODE_TIRAFILA_ZONAL_ARCS;
}

// One crossing of a feature with a row's centre line; `parella` pairs the two ends of a horizontal run.
struct TALL_FILA {
    double x;
    double z;
    int32_t parella;
};

// One crossing of a rotated grid's row with a polygon's boundary: its place and its polygon's value.
struct TALL_VALOR {
    double posicio;
    double valor;
};

// One entry of a categorical accumulator.
struct CATEGORIA_ZONAL {
    double valor;
    int32_t n;
};

struct ENTITAT_TIRAFILA {
    ENVOLUPANT env;
    uint32_t posicio;        // element number; 2147483647 withdrawn
    double valor;            // the value written, or the raster value read (mode 7)
    double valor2;           // polygon boundaries' value (mode 0)
    void *acumulador;        // zonal modes: CATEGORIA_ZONAL table or list of doubles; mode 8: value per vertex
    uint32_t capacitat_acumulador;  // entries the accumulator holds
    PUNT_2D *vertexs;        // loaded geometry (malloc), rings one after the other
    double *z;               // Z per vertex or null
    int32_t *n_vertexs_anell;
    uint32_t n_anells;
    int32_t n_celles;        // cells written, values taken
    int32_t n_celles2;
};

struct CONTEXT_TIRAFILA;
typedef int (*FUNCIO_FILA_TIRAFILA)(CONTEXT_TIRAFILA *ct, int32_t fila);
typedef int (*FUNCIO_CELLA_TIRAFILA)(double *cella, double valor);
// Given a value and the output type's code, may clamp it in place; nonzero rejects it.
typedef int (*FUNCIO_VALOR_TIRAFILA)(double *valor, int8_t codi_tipus);
typedef void (*FUNCIO_CATEGORIA_TIRAFILA)(CATEGORIA_ZONAL *taula, int32_t *n, double valor);
typedef int (*FUNCIO_ENTITAT_TIRAFILA)(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, int paritat,
                                       FUNCIO_CELLA_TIRAFILA escriu);
typedef int (*FUNCIO_ENTITAT_CATEGORIES_TIRAFILA)(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, int paritat,
                                                  FUNCIO_CATEGORIA_TIRAFILA acumula);

// Zeroed by the caller (or InicialitzaContextTirafila), then filled; the routines are installed by
// InstallaRutinesTirafila.
struct CONTEXT_TIRAFILA {
    int32_t mode;
    int32_t tipus_capa;  // 0 .pol, 1 .arc, 2 .nod, 3 .pnt, 4..6 .vec of polygons, lines, points
    uint32_t flags;
    FUNCIO_FILA_TIRAFILA FuncioFila;
    FUNCIO_CELLA_TIRAFILA EscriuCella;
    FUNCIO_CATEGORIA_TIRAFILA AcumulaCategoria;
    FUNCIO_REMOSTREIG Interpola;
    FUNCIO_ENTITAT_TIRAFILA FuncioEntitat;
    FUNCIO_ENTITAT_CATEGORIES_TIRAFILA FuncioEntitatCategories;
    DOC_RASTER *doc;      // the grid: columns, rows, extent, cell (AmpladaCella), data type
    double *fila;         // one double per column
    ENTITAT_TIRAFILA *entitats;
    uint32_t n_entitats;
    TALL_FILA *talls;
    uint32_t capacitat_talls, n_talls, n_talls_esquerra;
    TALL_VALOR *talls_valor;
    uint32_t capacitat_talls_valor, n_talls_valor;
    double angle;
    double rotacio[4];     // cos, -sin, sin, cos
    PUNT_2D marcs[3][5];   // widened by the margin, extent corners, outer cell centres
    double pas_marc_girat;
    int32_t marge;
    double mida_punt;      // half side of the squares points become (0 single cells)
    double y_fila;
    int32_t primera_entitat;
    double constant;           // every feature's value (flag 0x40)
    double segona_constant;    // every feature's second value (flag 0x80)
    uint8_t te_segon_valor;    // a second value per feature (second field or flag 0x80)
    const char *raster_existent;  // the raster being extended, or null: its value range is widened, not restarted
    // The features a row can meet, in table order, kept by the row step as the rows go down: the table sorted
    // by the features' tops, the next of them still to come, and those met and not yet passed.
    uint32_t *ordre_sostre;
    uint32_t n_ordre_sostre, seguent_sostre;
    uint32_t *actives;
    uint32_t n_actives;
    int32_t darrera_fila;
    // The layer the set-up read: its name without the extension (heap), its extension (a constant text) and its
    // documentation (heap).
    char *nom_base;
    const char *extensio;
    DOC_VECTOR *doc_vector;
    // Reading with an interpolating kernel: raster rows r - h .. r + h around the current row r (heap; the row
    // of values then points at its middle row) and h: 0 nearest, 1 bilinear, 2 bicubic.
    double *finestra;
    int32_t semi_finestra;
    // The derived vector file of the values read: its name without extension (heap), its extension (with the
    // dot) and its decimals (-1: those of the input's first coordinates).
    char *nom_sortida;
    const char *extensio_sortida;
    int32_t decimals_sortida;
    // Where the driver takes each feature's value from (RasteritzaCapa): the value mode (0 equal to the text,
    // 1 different, 'c' codes, 'o' any numeric field, 'p' categories of the distinct texts, 'q' outer polygon,
    // 'r' selected records) and its comparison text; the value, second and third fields (table index -1 the
    // main table; field index -1 or -32768 none, or a path in the text form of a field access), the value
    // field's type letter, the record of an identifier that gives the value (negative from the end), and the
    // rescale ranges (input minimum and maximum, output minimum and maximum) of flag 0x10.
    char mode_valor;
    const char *text_valor;
    int32_t taula_valor, camp_valor;
    const char *cami_valor;
    char tipus_camp;
    int32_t taula_segon, camp_segon;
    const char *cami_segon;
    int32_t taula_tercer, camp_tercer;
    const char *cami_tercer;
    int16_t registre_id;
    double rang[4];
    // The conditions of the value mode 'r' (owned by the caller): the features of the records they select.
    int16_t n_condicions;
    SELECCIO_REGISTRES *seleccio;
    int32_t opcions_z;                  // handed to the readers of Z values
    FUNCIO_VALOR_TIRAFILA ComprovaValor; // the output type's check, or null
    // Counters of the driver and the row step: rejected by value, without second value, outside the grid,
    // across its edge, drawn, polygons refused as not closed.
    int32_t n_rebutjades, n_sense_segon, n_fora, n_vora, n_dibuixades, n_no_tancats;
    // The layer's records, read by the driver: arcs (with Z), nodes and polygons, the arc file's name without
    // extension (polygons and nodes), the points' Z records.
    ESTRUCTURA_TOPOLOGICA topologia;
    uint32_t n_elements;
    char *nom_arcs;
    REGISTRE_Z *z_punts;
    // The files the row step reads geometry from during one row (the arc or ASCII file, the polygon or point
    // file), opened at the row's first load and closed when the row ends, and their sizes when opened (the
    // bound of every record read from them, taken once rather than at each feature).
    FILE *fluxos_fila[2];
    uint64_t mides_fluxos_fila[2];
    // The reading modes' raster: its open data file (the caller's), its metadata and band (zonal statistics),
    // and the rule of the median of an even count (1 alternating, 2 lower, 4 upper, 8 mean of the two).
    FILE *fitxer_raster;
    const METADADES_CAPA *md_raster;
    int32_t banda_raster;
    int32_t opcio_mediana;
};

// The features the current row's worker walks, in table order: those the row step found active, or the whole
// table when it keeps no such list.
inline uint32_t NombreEntitatsFilaTirafila(const CONTEXT_TIRAFILA *ct)
{
    return ct->actives ? ct->n_actives : ct->n_entitats;
}
inline ENTITAT_TIRAFILA *EntitatFilaTirafila(CONTEXT_TIRAFILA *ct, uint32_t k)
{
    return &ct->entitats[ct->actives ? ct->actives[k] : k];
}

#define ENTITAT_RETIRADA_TIRAFILA 2147483647u

// The system's equality of doubles (25 epsilons of the larger, both next to zero), strict less and greater.
// Inline: the row step compares coordinates in its innermost loops.
inline bool IgualsTirafila(double a, double b)
{
    if (std::fabs(a) <= 5.551115e-15 && std::fabs(b) <= 5.551115e-15) return true;
    return a == b || (std::isfinite(a) && std::isfinite(b) &&
                      std::fabs(a - b) <= 25 * 2.220446049250313e-16 * std::max(std::fabs(a), std::fabs(b)));
}
inline bool MenorTirafila(double a, double b) { return a < b && !IgualsTirafila(a, b); }
inline bool MajorTirafila(double a, double b) { return a > b && !IgualsTirafila(a, b); }
// The single-precision equality with the no-data value that the cell writers use.
bool EsNoDataTirafila(double v);

void InicialitzaContextTirafila(CONTEXT_TIRAFILA *ct);
// Installs the row worker by mode, the cell writer and polygon rule by flags, the zonal routines and, in
// mode 7, the nearest kernel; counts nothing. 0, 1 after message 508 (a mode or a reading rule not built).
int InstallaRutinesTirafila(CONTEXT_TIRAFILA *ct);
// The three frames of the grid: widened by the margin, extent corners, outer cell centres.
CONTEXT_TIRAFILA *CalculaMarcsTirafila(CONTEXT_TIRAFILA *ct);
// Mode 9: the margin widens the grid and the angle rotates it, with the columns, rows and cell of the
// angle's class; the frames follow.
void PreparaGraellaGiradaTirafila(CONTEXT_TIRAFILA *ct);
// Turns a feature's loaded vertices and envelope by the context's rotation.
void GiraEntitatTirafila(const CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e);
// Hands row `fila` to the row worker when a feature's envelope meets it (geometry already loaded). In the
// reading modes with a window of 2h + 1 rows, `fila` is the raster row the caller has just put in the row
// of values: it enters the window, and the row h above it, now at the window's middle, is the one processed
// (none for the first h rows); after the last row the h rows still above the middle are processed too.
int ProcessaFilaTirafila(CONTEXT_TIRAFILA *ct, int32_t fila);
// Frees the crossing buffers and the zonal accumulators; the feature table stays.
int FinalitzaTirafila(CONTEXT_TIRAFILA *ct);
void AlliberaGeometriaEntitatTirafila(ENTITAT_TIRAFILA *e);
// Frees the feature table, each feature's geometry and accumulator with it, and leaves it empty.
void AlliberaEntitatsTirafila(CONTEXT_TIRAFILA *ct);
// Frees the feature table (with its geometry), the grid record, the base name and the vector documentation.
void AlliberaContextTirafila(CONTEXT_TIRAFILA *ct);
// Set-up from a vector file name on a context just prepared: layer kind and mode by the extension (and by the
// object type of an ASCII ".vec"), the vector documentation, and a new grid record with the layer's reference
// system and extent. A polygon file keeps a zonal mode set before. 0 ready, 1 failure (reported; the context
// stays releasable).
int IniciaContextTirafila(CONTEXT_TIRAFILA *ct, const char *fitxer);
// The same, then the target grid of the template (type, cell, columns, rows, extent, resolution) when given.
int IniciaContextTirafilaAmbDocRaster(CONTEXT_TIRAFILA *ct, const char *fitxer, const DOC_RASTER *plantilla);
// The same, then the grid of band i of a raster's metadata when given.
int IniciaContextTirafilaAmbBanda(CONTEXT_TIRAFILA *ct, const char *fitxer, const METADADES_CAPA *md, uint32_t banda);
// The raster's caption of cells without features, by the vector's object type (cut to 24 characters). 0; 1
// an unknown type.
int EsTipusVectorDoc(DOC_RASTER *doc, const DOC_VECTOR *vec);
// Allocates the zonal accumulator of a feature for the grid's data type (categorical types and flag 0x400
// as the driver decides). 0, 1 after message 256.
int CreaAcumuladorZonalTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e);

// The data type an "auto" grid takes from the features' values (whole numbers from 0 to 254 "byte-RLE",
// within -32767..32767 "integer-RLE", within 32 bits "long-RLE", else "real-RLE").
const char *DonaTipusDadesAutoTirafila(const CONTEXT_TIRAFILA *ct);
// The grid takes the type name given: its codes and bytes per row. 0, 1 after message 486.
int AssignaTipusDadesTirafila(CONTEXT_TIRAFILA *ct, const char *tipus);
// The grid's extent becomes the union of the features' envelopes. 0, 1 after message 508 (margin or rotation).
int AjustaAmbitRasterTirafila(CONTEXT_TIRAFILA *ct);
// The grid's legend from a text field describing the codes drawn (integer types only), and its value range from
// the cells written. 0, 1 failure (reported).
int CompletaDocRasterTirafila(CONTEXT_TIRAFILA *ct);
// The legend part of it: each code drawn (the value truncated, not negative) named by the third field's text
// of its first feature drawn. 0, 1 failure (reported).
int CompletaLlegendaTirafila(CONTEXT_TIRAFILA *ct);

// The driver: installs the row routines, reads the layer's records and builds the feature table with each
// feature's envelope, value and second value (from a constant, Z, or the attribute table by the value mode),
// applies the rotated grid's margin and angle and settles an "auto" output type from the values. Geometry
// is loaded by the row step. 0 ready for the rows, 1 failure (reported).
int RasteritzaCapa(CONTEXT_TIRAFILA *ct);
// One category of the value mode 'p': a distinct text of the field and its legend number.
struct CATEGORIA_TEXT_TIRAFILA {
    const char *text;
    int32_t n;
};
// One feature's value from its attribute text (trimmed at the end), by the value mode and the field's type
// letter, rescaled (a x value + b) when asked and passed through the value check. 0 stored, 1 rejected, 2
// fatal (reported).
int DonaValorEntitatTirafila(CONTEXT_TIRAFILA *ct, uint32_t registre, const char *text, double *valor,
                             const CATEGORIA_TEXT_TIRAFILA *categories, uint32_t n_categories, char tipus,
                             double valor_comparacio, int reescala, double a, double b);
// Loads a feature's geometry from the layer's files (row step); 0, 1 failure (reported).
int CarregaGeometriaEntitatTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e);
// One polygon's rings from its arc list: arcs reversed where the list says so, consecutive arcs sharing
// their meeting vertex, one ring per entry that closes one. A polygon without arcs gives no geometry. 0, 1
// after message 20 (the files do not hold what the records name), 264 or 486 (more rings than counted).
int LlegeixGeometriaPoligonTirafila(PUNT_2D **vertexs, int32_t **n_vertexs_anell, uint32_t *n_anells, double **z,
                                    FILE *farc, const REGISTRE_ARC *arcs, uint32_t n_arcs, const REGISTRE_Z *zarcs,
                                    FILE *fpol, const REGISTRE_POLIGON *poligons, uint32_t poligon, int opcions_z);
int LlegeixGeometriaArcTirafila(PUNT_2D **vertexs, int32_t **n_vertexs_anell, uint32_t *n_anells, double **z,
                                FILE *farc, const REGISTRE_ARC *arcs, const REGISTRE_Z *zarcs, uint32_t arc,
                                int opcions_z);
int CreaGeometriaPuntTirafila(PUNT_2D **vertexs, int32_t **n_vertexs_anell, uint32_t *n_anells, double x, double y);
// A feature of an ASCII ".vec" at its header line's offset (negative: minus the vertex count, read from the
// current place): vertices within the snap tolerance of the one kept before merge into it, the last one
// always kept. 0, 1 after message 174 or 101.
int LlegeixGeometriaVecTirafila(PUNT_2D **vertexs, int32_t **n_vertexs_anell, uint32_t *n_anells, double **z,
                                FILE *f, int64_t posicio);
// 0 every ring closed (its ends within the snap tolerance), 1 some ring open.
int ComprovaAnellsTancatsTirafila(const PUNT_2D *vertexs, const int32_t *n_vertexs_anell, uint32_t n_anells);
// The values read at points added to the output point layer's table as the numeric field "ATR_RAS" (its name
// made unique), with a category table when the grid has a legend and was read by nearest cell. 0, 1
// failure (reported).
int AfegeixCampValorRaster(CONTEXT_TIRAFILA *ct);

// Cell writers.
int EscriuCellaSempreTirafila(double *cella, double valor);
int EscriuCellaBuidaTirafila(double *cella, double valor);

// Polygon fill.
int OmplePoligonsFilaTirafila(CONTEXT_TIRAFILA *ct, int32_t fila);
int CalculaTallsPoligonFilaTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, double y);
int AfegeixTallTirafila(const double *punt, const double *z, CONTEXT_TIRAFILA *ct, int32_t parella);
// The crossing of edge i -> i1 of the vertices v (their Z values z, or null) with the line y = Y, added
// unless its interpolated Z is missing. 1 out of memory.
int AfegeixTallArestaTirafila(const PUNT_2D *v, const double *z, int32_t i, int32_t i1, double Y, CONTEXT_TIRAFILA *ct);
int ComparaTallsTirafila(const void *a, const void *b);
double InterpolaValorTirafila(double a1, double t1, double a2, double t2, double t);
// First column whose centre is not less than x (clamped to the grid): from there on a crossing at x counts as passed.
int32_t PrimeraColumnaCentreTirafila(const DOC_RASTER *d, double x);
int OmpleCellesCentreTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, int paritat, FUNCIO_CELLA_TIRAFILA escriu);
int OmpleCellesMajoriaTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, int paritat, FUNCIO_CELLA_TIRAFILA escriu);
int OmpleCellesMajoriaICentreTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, int paritat,
                                      FUNCIO_CELLA_TIRAFILA escriu);

// Triangulated networks: the polygon fill, each cell taking the plane of the triangle's first three vertices.
int OmpleTrianglesFilaTirafila(CONTEXT_TIRAFILA *ct, int32_t fila);
// Z at (x, y) on the plane through three points (X, Y, Z each): 1, or 0 when they are collinear (Z then the
// missing Z, after message 6714).
int CalculaZPlaTriangleTirafila(const double (*punts)[3], const double *x, const double *y, double *z);

// Lines and points.
int DibuixaLiniesFilaTirafila(CONTEXT_TIRAFILA *ct, int32_t fila);
int OmplePoligonsIVoresFilaTirafila(CONTEXT_TIRAFILA *ct, int32_t fila);
int DibuixaSegmentFilaTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, PUNT_2D *p1, const double *z1, PUNT_2D *p2,
                               const double *z2, double B, double Y, double T);
int CellaSenseExtremTirafila(int32_t columna, double B, double T, const DOC_RASTER *doc, const PUNT_2D *p1,
                             const PUNT_2D *p2);
int DibuixaPuntsFilaTirafila(CONTEXT_TIRAFILA *ct, int32_t fila);

// Raster values under features.
int LlegeixValorPuntsFilaTirafila(CONTEXT_TIRAFILA *ct, int32_t fila);
// The value at each vertex in the row's band into the feature's vertex values (a ring's closing vertex of a
// polygon layer takes its first vertex's; a cell without data gives the missing Z).
int LlegeixValorVertexsFilaTirafila(CONTEXT_TIRAFILA *ct, int32_t fila);
// A feature's vertex values (its accumulator, one double per vertex, the missing Z until read). 0, 1 after
// message 256.
int CreaValorsVertexsTirafila(ENTITAT_TIRAFILA *e);
// The values read written onto a copy of the layer (output name and extension of the context): with drape 0
// only the data file of a binary layer is copied; with drape 1 an ASCII ".vec" gets each read vertex's value
// as its Z (or " NODATA"). 0 done, 1 failure (reported; an output is put in place only when whole).
int DrapejaRasterSobreVector(CONTEXT_TIRAFILA *ct, int drapeja);
// The window of rows the reading kernel needs (2h + 1 rows, every cell without data; none for the nearest
// cell, which reads the row of values). 0, 1 after message 256.
int PreparaFinestraTirafila(CONTEXT_TIRAFILA *ct);
// Moves the window one row down, the raster row given entering at its bottom (null: a row beyond the raster,
// without data). The row step does it with each row the caller hands it.
void AvancaFinestraTirafila(CONTEXT_TIRAFILA *ct, const double *fila);
void AcumulaCategoriaTirafila(CATEGORIA_ZONAL *taula, int32_t *n, double valor);
int DesaValorNoBuitTirafila(double *cella, double valor);
int AcumulaCategoriesCentreTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, int paritat,
                                    FUNCIO_CATEGORIA_TIRAFILA acumula);
int AcumulaValorsCentreTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, int paritat, FUNCIO_CELLA_TIRAFILA escriu);
// Hands cell j's raster value to the feature's accumulator (categorical when `acumula` is given), within its
// capacity.
void AcumulaCellaZonalTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, int32_t j, FUNCIO_CATEGORIA_TIRAFILA acumula,
                               FUNCIO_CELLA_TIRAFILA escriu);

// Rotated grids.
int DonaTallsFilaGiradaTirafila(CONTEXT_TIRAFILA *ct, int32_t fila);
int CalculaTallsPoligonFilaGiradaTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, double y);
int ComparaTallsValorTirafila(const void *a, const void *b);
