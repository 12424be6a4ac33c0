// Raster bands stored as files of rows (".img"): the row layout of each data type, run-length packets,
// reading and writing one row, packing, reaching a row through arithmetic, the "IMG 1.0" row index or a
// scan; the internal NODATA value and the substitutions around it, the minimum and maximum of a row;
// extents snapped to whole cells; the value ranges of the data types.
//
// Operations return 0 for success and 1 for failure unless said otherwise; a failure has already been shown
// in the error box. Columns, rows, data type and bytes per row always come from the caller (the band's
// documentation): the files carry no header.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "general/flux.h"
#include "geometry/env.h"

struct DESCRIPCIO_BANDA;
struct DOC_RASTER;
struct METADADES_CAPA;

// Data-type codes of the rows (signed byte); the packed forms are the negatives.
#define TIPUS_IMG_BIT 0
#define TIPUS_IMG_BYTE 1
#define TIPUS_IMG_INTEGER 2
#define TIPUS_IMG_LONG 3
#define TIPUS_IMG_REAL 4
#define TIPUS_IMG_UINTEGER 5
#define TIPUS_IMG_DOUBLE 8
#define TIPUS_IMG_BIT_ANTIC 10

// A byte band, plain or run-length packed (the type code negated).
bool EsTipusIMGByte(int8_t tipus);

// A cell without value inside a row of doubles (bits 0xFE85A6D6DB406A95).
#define NODATA_INTERN_IMG (-2.9e301)

// Packing modes: runs only, or runs and groups of literal values.
#define MODE_RLE_NOMES_RATXES 0
#define MODE_RLE_AMB_LITERALS 1

// --- Rows ---

// Reads the next row into `fila` as raw values of the type (packed rows are decoded). `longitud`: bytes per
// row for bit rows; for packed types the packed length when known (row index), else 0.
int LlegeixFilaIMG(FILE *f, void *fila, int32_t columnes, int8_t tipus, uint32_t longitud, uint8_t bytes_valor,
                   uint8_t farciment);
// Reads the next row as doubles (bit cells 0 or 1).
int LlegeixFilaIMGADouble(uint32_t es_memoria, FILE *f, FITXER_MEMORIA *fm, double *fila, int32_t columnes,
                          int8_t tipus, uint32_t bytes_fila);
// Appends one row of raw values (packed first for the packed types).
int EscriuFilaIMG(FILE *f, const void *fila, int mode, int32_t columnes, int8_t tipus, uint32_t bytes_fila,
                  uint8_t bytes_valor);
// Converts a row of doubles to the type (truncation toward zero, low bits kept) and appends it.
int EscriuFilaIMGDesDeDouble(FILE *f, const double *fila, int mode, int32_t columnes, int8_t tipus,
                             uint32_t bytes_fila);
// Packs a row into `sortida` (columns × (bytes per value + 1) bytes); the bytes written, 0 after message
// 486 for a type that is not packed or an unknown mode.
size_t CompactaFilaRLE(int8_t tipus, const void *fila, int32_t columnes, void *sortida, int mode);
size_t CompactaFilaDoubleRLE(int8_t tipus, const double *fila, int32_t columnes, void *sortida, int mode);
// Positions the stream at the first byte of row `fila` (0 to `files`). A failed seek to a position taken
// from the table, from arithmetic or to row 0 of a packed file without index gives the seek's own nonzero
// result without a message.
int SituaFilaIMG(uint32_t es_memoria, FILE *f, FITXER_MEMORIA *fm, int32_t columnes, int32_t files, int8_t tipus,
                 uint32_t bytes_fila, uint8_t bytes_valor, int32_t fila, const int32_t *desplacaments);
// A new table of files + 1 row offsets (the caller frees it with free), or null after a message. The
// stream's position is kept.
int32_t *DonaTaulaDesplacamentsFilesIMG(FILE *f, int32_t columnes, int32_t files, int8_t tipus, uint32_t bytes_fila,
                                        uint8_t bytes_valor);
// 0 when any row can be reached without decoding the rows before it, 1 otherwise.
int EsPotSituarFilaIMG(FILE *f, int32_t files, int8_t tipus);

// --- Row index ---

// Appends a block of row offsets; the offset at which it was written, or -1.
int32_t EscriuBlocIndexFilesIMG(uint32_t es_memoria, FILE *f, FITXER_MEMORIA *fm, int32_t files, int32_t files_grup,
                                const int32_t *desplacaments, int32_t bloc_seguent);
// Appends the trailer that points to the first block; 0, or -1.
int EscriuPeuIndexIMG(uint32_t es_memoria, FILE *f, FITXER_MEMORIA *fm, int32_t bloc);
// Appends a block and its trailer; on failure the file is left as it was.
int DesaIndexFilesIMG(uint32_t es_memoria, FILE *f, FITXER_MEMORIA *fm, int32_t files, int32_t files_grup,
                      const int32_t *desplacaments);

// --- Row values ---

// Tolerant equality under the single- and double-precision rules: relative differences of up to 25 units
// of the last place. Inline for two numbers, the case of nearly every cell of a row; NaN and infinities
// out of line.
bool SonIgualsNoFinitsIMG(double a, double b, bool senzilla);
inline bool SonIgualsFloatIMG(double a, double b)
{
    if (std::isfinite(a) && std::isfinite(b)) {
        const double fa = std::fabs(a), fb = std::fabs(b);
        return std::fabs(a - b) <= 25 * 0x1p-23 * (fa > fb ? fa : fb);
    }
    return SonIgualsNoFinitsIMG(a, b, true);
}
// SonIgualsFloatIMG(v, n) for a number n (finite): the same answer without branches, so that a loop over a
// row widens (a NaN fails every comparison; an infinity equals no number).
inline bool SonIgualsFloatANombreIMG(double v, double n)
{
    const double av = std::fabs(v), an = std::fabs(n);
    return (av <= DBL_MAX) & (std::fabs(v - n) <= 25 * 0x1p-23 * (av > an ? av : an));
}
// A cell's value from its bytes in the machine's order, by its type's base: 1 byte, 2 integer, 3 long,
// 4 float, 5 unsigned integer, any other a double.
inline double ValorCellaIMG(int base, const unsigned char *p)
{
    switch (base) {
    case 1: return *p;
    case 2: { int16_t v; memcpy(&v, p, 2); return v; }
    case 3: { int32_t v; memcpy(&v, p, 4); return v; }
    case 4: { float v; memcpy(&v, p, 4); return v; }
    case 5: { uint16_t v; memcpy(&v, p, 2); return v; }
    default: { double v; memcpy(&v, p, 8); return v; }
    }
}
inline bool SonIgualsDoubleIMG(double a, double b)
{
    if (std::isfinite(a) && std::isfinite(b)) {
        const double fa = std::fabs(a), fb = std::fabs(b);
        return std::fabs(a - b) <= 25 * 0x1p-52 * (fa > fb ? fa : fb);
    }
    return SonIgualsNoFinitsIMG(a, b, false);
}
// The NODATA value a band of the type gets when it has none; 1 after message 480 for an unknown code.
int DonaNoDataPerDefecteTipus(int8_t tipus, double *nodata);

// Updates *minim and *maxim with a row in the file's form (packed rows as packets); a null nodata counts
// every cell. 1 after message 480 for an unknown code.
int CalculaMinMaxFilaIMG(int8_t tipus, int32_t columnes, const void *fila, double *minim, double *maxim,
                         const double *nodata);
int NoDataDinsRang(double minim, double maxim, const double *nodata);
int SubstitueixNoDataFila(const DESCRIPCIO_BANDA *banda, double *fila);
int SubstitueixNoDataFilaDesDeText(const DOC_RASTER *doc, double *fila);
int SubstitueixNoDataFilaDeValor(int32_t columnes, int salta, double nodata, int8_t tipus, double *fila);
// 0 nothing chosen, 1 a NODATA value was chosen and set in this call, 2 after message 480.
int AssignaNoDataFila(METADADES_CAPA *md, uint32_t i_banda, double *fila);
int AssignaNoDataFilaDocRaster(DOC_RASTER *doc, double *fila);
int AssignaNoDataFilaDeValor(int32_t columnes, uint8_t *triat, double *nodata, int8_t tipus, double *fila);

// --- Extents ---

// Rounding modes.
#define AJUST_CELA_PROPER 1
#define AJUST_CELA_CAP_DINS 2
#define AJUST_CELA_CAP_FORA 3

int AjustaAmbitXAMidaDeCela(double *MinX, double *MaxX, double cela, int32_t *columnes, int mode);
int AjustaAmbitYAMidaDeCela(double *MinY, double *MaxY, double cela, int32_t *files, int mode);
int AjustaAmbitAMidaDeCela(double *MinX, double *MaxX, double *MinY, double *MaxY, double cela_x, double cela_y,
                           int32_t *columnes, int32_t *files, int mode);
// Flag bit 0: keep the size in cells and move the extent; clear, grow it to the reference grid.
void AjustaAmbitAReixaReferencia(int32_t *columnes, int32_t *files, ENVOLUPANT *ambit, const ENVOLUPANT *referencia,
                                 double cela_x, double cela_y, int32_t multiple, uint32_t flags);

// --- Value ranges ---

int AjustaValorARangTipus(double *valor, int8_t tipus);
int AjustaValorARangTipusSenseNoData(double *valor, int8_t tipus);
int ArrodoneixValorSiCapEnTipus(double *valor, int8_t tipus);
int CalculaTransformacioLineal(double *factor, double *desplacament, double a, double b, double c, double d);
int CalculaTransformacioLinealATipus(double *factor, double *desplacament, int8_t tipus, double minim, double maxim);
void TransformaLinealValor(double *valor, double factor, double desplacament);
int DonaRangINoDataTipus(int8_t tipus, int reserva, double nodata_volgut, double *minim, double *maxim,
                         double *nodata);
int ValorDinsRangTipus(double valor, int8_t tipus);
double ValorONoDataTipus(double valor, int8_t tipus);
double AjustaValorEvitantNoData(double valor, int8_t tipus, double nodata);
double TriaValorNoData(double minim, double maxim, int8_t tipus, double *nodata, int8_t *tipus_sortida);
int8_t TriaTipusDadaRLEPerRang(double minim, double maxim, int decimals, const double *nodata);

// --- File sets and raw import ---

// Deletes a raster layer's band files (".img" and their old ".doc"), through its REL when there is one,
// and the REL. 0 done; 1 when the REL exists but cannot be read (message 4).
int EsborraFitxerIMG(const char *nom);
// Delete an image-container raster (".jp2", ".j2c", ".sid") and its REL. Always 0.
int EsborraFitxerJP2(const char *nom);
int EsborraFitxerJ2C(const char *nom);
int EsborraFitxerSID(const char *nom);
// Converts a raw raster (a header, then rows each framed by bytes before and after it) into a band file of
// the destination type, written beside its name and put in place when whole. Byte sources get their black
// margins as NODATA 255 (genuine 255 inside the image become 254), through the tables of first and last
// columns per row: given (taules_donades) or made here with malloc and handed to the caller. bytes_fila_bit:
// bytes per row of bit rows. 0 done; 1 a missing argument (no message), a file that cannot be opened (3)
// or a source shorter than its rows (104); 2 out of memory (264).
int ConverteixRawAIMG(const char *origen, const char *desti, double *minim, double *maxim, int32_t columnes,
                      int32_t files, int8_t tipus_origen, int8_t tipus_desti, uint32_t bytes_fila_bit,
                      int32_t **primeres, int32_t **darreres, int taules_donades, int amb_index,
                      uint32_t bytes_capcalera, uint32_t bytes_abans_fila, uint32_t bytes_despres_fila);
