// Raster data types: the one fixed table of the 45 kinds of cell value that bands name by a one-byte code,
// with the name written in a REL ("TipusCompressio"), the bytes of one value, the signed size and the
// run-length flag; lookups by code and name, row sizes, NODATA values read from text and clamped to the
// type's range, and the widths of value texts.
#pragma once

#include <cstdint>

#define MIDA_NOM_TIPUS_DADA 18
#define N_TIPUS_DADA 45
#define MIDA_DEFINICIO_NODATA 66

// Codes with a meaning of their own.
#define TIPUS_DADA_TEXT 127
#define TIPUS_DADA_BIT 0
#define TIPUS_DADA_BIT_CONTINU 10

#pragma pack(push, 1)
struct TIPUS_DADA {
    int8_t codi;
    char nom[MIDA_NOM_TIPUS_DADA];
    uint8_t mida_valor;  // bytes of one value in a row (0 for sub-byte and text kinds)
    int8_t mida_signe;   // negative for run-length kinds; 20 and -20 the 4-bit kinds
    int8_t rle;          // -1 run-length, 0 otherwise
};
#pragma pack(pop)
static_assert(sizeof(TIPUS_DADA) == 22, "one row of the data-type table is 22 bytes");

// The table, in its fixed order (lookups depend on it). Bands hold pointers into it.
extern const TIPUS_DADA TaulaTipusDada[N_TIPUS_DADA];

// 1 and the row with that code (first in table order), else 0 and the output untouched.
int DonaTipusDada(const TIPUS_DADA **fila, int8_t codi);
// 1 and the first row whose name is exactly the text (case-sensitive), else 0.
int DonaTipusDadaDeNom(const TIPUS_DADA **fila, const char *nom);
int EsTipusDadaRLE(int8_t codi);
// 1 and the bytes of one uncompressed row; 0 for a code it does not know (output untouched).
int DonaBytesPerFila(uint32_t *bytes, int8_t codi, int32_t columnes);
// Sizes the rows of one band file; a bit band whose file length shows a continuous bit stream gets the
// row of code 10. 1 done, 0 after an error message.
int DonaBytesPerFilaBanda(uint32_t *bytes, const TIPUS_DADA **fila, int32_t columnes, int32_t files,
                          const char *nom_fitxer);
// Reads a NODATA value for a type: 0 done, 1 a type without range (message 480), 2 a text that is missing
// or no number, 3 a value the type cannot hold (out of its range, a fraction for an integer kind, not a
// number for other than the real kinds), which leaves the NODATA undefined as a clear flag does. "nan"
// is the value NaN. *text is a heap text (or null) owned by the caller; it is replaced.
int NoDataDeText(const TIPUS_DADA *fila, int definit, const char *text, const char *definicio, uint8_t *definit_sortida,
                 char **text_nodata, double *valor, char definicio_sortida[MIDA_DEFINICIO_NODATA]);
// The significant digits with which values of a type are written to a REL, and whether trailing decimal
// zeros are trimmed. 1 only when an output pointer is null.
int DonaXifresValorsTipusDada(int8_t codi, int *xifres, int *retalla);
// Characters needed to print one value of the type (0 for kinds without a fixed text width).
int DonaAmpladaTextCodiTipusDada(int8_t codi);
// The lowest and highest value of a type's kind; 0 for a code without a range (double kinds have none
// and answer 1 with infinite bounds).
int DonaRangTipusDada(int8_t codi, double *minim, double *maxim);

// One band (a DESCRIPCIO_BANDA of the band table).
struct DESCRIPCIO_BANDA;
// NoDataDeText on the band's type, flag, text, value and definition; its result.
int EstableixNoDataBanda(DESCRIPCIO_BANDA *banda, int definit, const char *text, const char *definicio);
// Characters of one value of the band's type (0 without type).
int DonaAmpladaTextTipusDada(const DESCRIPCIO_BANDA *banda);
// The width of a text field that holds every value of a band between the bounds (undefined bounds take
// the band's statistics) with the decimals, NODATA included; at most 20.
int DonaAmpladaTextBanda(const DESCRIPCIO_BANDA *banda, double minim, double maxim, int decimals);
