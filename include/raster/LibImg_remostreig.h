// Sampling rasters held in memory: the grid record that describes them, map points turned into fractional
// grid positions, single values read straight from a file, the resampling kernels chosen by data type,
// method and set, and the resampling of a raster file into a target grid.
#pragma once

#include <cstdint>
#include <vector>
#include <cstdio>

struct TRANSFORMACIO_COORD;
struct DOC_RASTER;
struct METADADES_CAPA;

// Methods of the kernels.
#define REMOSTREIG_VEI_PROPER 0
#define REMOSTREIG_BILINEAL 1
#define REMOSTREIG_BICUBIC 2
#define REMOSTREIG_MAJORITARI (-1)
#define REMOSTREIG_MEDIANA (-2)

// Flag of TriaFuncioRemostreig: the kernels that return the value as computed (no rounding, no limits).
#define REMOSTREIG_JOC_B 1

// One raster as a kernel sees it. The record owns nothing.
struct MALLA_RASTER {
    const void *dades;         // row-major cells, row 0 the top row, in the raster's own type
    int32_t columnes;
    int32_t files;
    uint8_t te_nodata;
    const void *nodata;        // one value of the cell type
    double cela_x;             // map units per column; block width in cells for the median
    double cela_y;             // map units per row; block height in cells for the median
    double MinX;
    double MinY;
    double *mediana_treball;   // scratch of at least one block of doubles, median only
    uint32_t mediana_opcions;  // options handed to CalculaMediana
    uint8_t fora_rang;         // 0 as computed, 1 limited to the bounds, 2 NODATA beyond them
    double minim;
    double maxim;
};

// A kernel: the value at (column, row) of the grid, or NODATA_INTERN_IMG.
typedef double (*FUNCIO_REMOSTREIG)(const double *punt, const MALLA_RASTER *malla);

MALLA_RASTER *OmpleMallaRaster(MALLA_RASTER *malla, const void *dades, int32_t columnes, int32_t files,
                               uint8_t te_nodata, const void *nodata, double cela_x, double cela_y, double MinX,
                               double MinY, int32_t metode, uint8_t fora_rang, double minim, double maxim);
// 0 when the point falls inside the grid, 1 otherwise; the column and row are stored in both cases.
int32_t CoordenadaAColumnaFila(double *col_fila, const double *punt, const MALLA_RASTER *malla);
// tipus_punt 1: a map point; any other value: (column, row).
double DonaValorRasterEnPunt(const double *punt, uint8_t tipus_punt, int32_t columnes, int32_t files,
                             uint8_t te_nodata, double nodata, double cela_x, double cela_y, double MinX, double MinY,
                             uint8_t tipus, int32_t bytes_fila, uint8_t bytes_valor, FILE *f, double per_defecte);

// 0 with the kernel stored, 1 when the type and method have none (the out pointer untouched).
int32_t TriaFuncioRemostreig(FUNCIO_REMOSTREIG *funcio, int32_t tipus, int32_t metode, uint32_t flags);
double PesBicubic(double t);

double InterpolaVeiProperByte(const double *punt, const MALLA_RASTER *malla);
double InterpolaVeiProperInteger(const double *punt, const MALLA_RASTER *malla);
double InterpolaVeiProperUInteger(const double *punt, const MALLA_RASTER *malla);
double InterpolaVeiProperLong(const double *punt, const MALLA_RASTER *malla);
double InterpolaVeiProperReal(const double *punt, const MALLA_RASTER *malla);
double InterpolaVeiProperDouble(const double *punt, const MALLA_RASTER *malla);

double InterpolaMajoritariByte(const double *punt, const MALLA_RASTER *malla);
double InterpolaMajoritariInteger(const double *punt, const MALLA_RASTER *malla);
double InterpolaMajoritariUInteger(const double *punt, const MALLA_RASTER *malla);
double InterpolaMajoritariLong(const double *punt, const MALLA_RASTER *malla);
double InterpolaMajoritariReal(const double *punt, const MALLA_RASTER *malla);
double InterpolaMajoritariDouble(const double *punt, const MALLA_RASTER *malla);

double InterpolaMedianaByte(const double *punt, const MALLA_RASTER *malla);

double InterpolaBilinealByte(const double *punt, const MALLA_RASTER *malla);
double InterpolaBilinealInteger(const double *punt, const MALLA_RASTER *malla);
double InterpolaBilinealUInteger(const double *punt, const MALLA_RASTER *malla);
double InterpolaBilinealLong(const double *punt, const MALLA_RASTER *malla);
double InterpolaBilinealReal(const double *punt, const MALLA_RASTER *malla);
double InterpolaBilinealDouble(const double *punt, const MALLA_RASTER *malla);
double InterpolaBilinealByteB(const double *punt, const MALLA_RASTER *malla);
double InterpolaBilinealIntegerB(const double *punt, const MALLA_RASTER *malla);
double InterpolaBilinealUIntegerB(const double *punt, const MALLA_RASTER *malla);
double InterpolaBilinealLongB(const double *punt, const MALLA_RASTER *malla);
double InterpolaBilinealRealB(const double *punt, const MALLA_RASTER *malla);

double InterpolaBicubicByte(const double *punt, const MALLA_RASTER *malla);
double InterpolaBicubicInteger(const double *punt, const MALLA_RASTER *malla);
double InterpolaBicubicUInteger(const double *punt, const MALLA_RASTER *malla);
double InterpolaBicubicLong(const double *punt, const MALLA_RASTER *malla);
double InterpolaBicubicByteB(const double *punt, const MALLA_RASTER *malla);
double InterpolaBicubicIntegerB(const double *punt, const MALLA_RASTER *malla);
double InterpolaBicubicUIntegerB(const double *punt, const MALLA_RASTER *malla);
double InterpolaBicubicLongB(const double *punt, const MALLA_RASTER *malla);
double InterpolaBicubicReal(const double *punt, const MALLA_RASTER *malla);
double InterpolaBicubicRealB(const double *punt, const MALLA_RASTER *malla);
double InterpolaBicubicDouble(const double *punt, const MALLA_RASTER *malla);

// The bicubic kernels of integer cells over whole target rows whose every column falls on the same source
// column on every row (a map without a transformation): each column's weights are worked out once, each
// row's once, and a cell of the grid's interior costs only its sum. Every value is the kernel's own; a cell
// the shortcut does not serve (the grid's edges, NODATA, a column that moved) goes to the kernel itself.
class FilaBicubicaRemostreig {
  public:
    // False when the kernel is none of those it serves; then Calcula must not be called.
    bool Prepara(FUNCIO_REMOSTREIG nucli, const MALLA_RASTER *malla, int32_t columnes);
    // The values of one row: the source (column, row) of target cell c in cf[2c], cf[2c + 1] (less
    // `desplacament` for the row), whether it is inside in ok[c].
    void Calcula(const MALLA_RASTER *malla, const double *cf, const uint8_t *ok, double desplacament, double *fila);

  private:
    struct Columna {
        double x = 0;
        int32_t c0 = -1; // -1: the kernel itself
        double w[4] = {0, 0, 0, 0};
    };
    FUNCIO_REMOSTREIG nucli_ = nullptr;
    int tipus_ = -1; // 0 byte, 1 16-bit signed, 2 16-bit unsigned, 3 32-bit signed
    bool joc_b_ = false;
    std::vector<Columna> columnes_;
};

// A new block of raw values of the rows and columns given (all four bounds -1 or any of them: the whole
// raster), freed by the caller with free; null after a message.
void *CarregaRasterAMemoria(int32_t files, int32_t columnes, int32_t bytes_fila, uint8_t tipus, uint8_t bytes_valor,
                            FILE *f, int32_t fila_inicial, int32_t fila_final, int32_t columna_inicial,
                            int32_t columna_final);
// One raw value of the type from a double (integers truncated toward zero); 1 for a type it does not store.
int ConverteixDoubleATipusRaster(uint8_t tipus, void *buffer, double valor);

// Samples a source raster file at the centre of every cell of a target grid. 0 done, 1 failure.
int32_t RemostrejaRaster(const char *nom_font, double fMinX, double fMaxX, double fMinY, double fMaxY, double fcela_x,
                         double fcela_y, int32_t fcolumnes, int32_t ffiles, int32_t fbytes_fila, uint8_t ftipus,
                         uint8_t fbytes_valor, uint8_t fte_nodata, double fnodata, const char *nom_sortida,
                         double dMinX, double dMaxX, double dMinY, double dMaxY, double dcela_x, double dcela_y,
                         int32_t dcolumnes, int32_t dfiles, int32_t dbytes_fila, uint8_t dtipus, uint8_t *dte_nodata,
                         double *dnodata, const TRANSFORMACIO_COORD *transformacio, uint32_t pas_nodes,
                         uint16_t qualitat_jpeg, int32_t metode, uint8_t opcions);

// What the last resampling of a raster of rows on this thread read and held of its source: the source rows
// decoded, and the most bytes of source values held at once.
struct US_FONT_REMOSTREIG {
    uint64_t files_llegides;
    uint64_t bytes_maxims;
};
void DonaUsFontRemostreig(US_FONT_REMOSTREIG *us);

// RemostrejaRaster with the two grids of two raster documentation records (no transformation); a NODATA
// chosen for the target is written into its record.
int32_t RemostrejaRasterDesDeDoc(const char *nom_font, const DOC_RASTER *font, const char *nom_sortida,
                                 DOC_RASTER *desti, int32_t metode, uint8_t opcions);
// RemostrejaRaster with the grids of one band of each of two layers' metadata (no transformation); the
// target band receives the chosen NODATA.
int32_t RemostrejaRasterDesDeMetadades(const char *nom_font, const METADADES_CAPA *font, uint32_t i_font,
                                       const char *nom_sortida, METADADES_CAPA *desti, uint32_t i_desti,
                                       int32_t metode, uint8_t opcions);
