// Conversion of an ECW or JPEG 2000 image (file or "ecwp://" stream) into the product's rasters, one IMG
// file per band or one JPEG file, with the REL of the result; and the minimum and maximum of the bands of an
// open view. Both expect the ECW library bound (EnllacaFuncionsECW).
#pragma once

#include <cstdint>
#include <cstdio>

#include "tiff/vistaecw.h"

struct METADADES_CAPA;
struct ESCRIPTOR_JPEG;

// Output kinds.
#define SORTIDA_ECW_JPEG 1
#define SORTIDA_ECW_IMG 2
#define SORTIDA_ECW_IMG_BANDES 3

// 0 done; 1 failure (reported); -1 when the band count does not match the source's or the band list cannot be
// allocated. Null names only check the source. *noms null: the names are made in the temporary folder (the
// caller then owns them), and the REL name goes to *nom_rel (heap) or is freed. An output whose extension is
// neither "jpg", "jpeg" nor "img" is refused before anything is written.
int ConverteixECWAIMG(const char *font, char ***noms, int comprimit, int32_t *n_bandes, uint16_t qualitat_jpeg,
                      int32_t *tipus_sortida, char **nom_rel);
// 0 done, 1 failure (reported). A null NODATA counts every cell; factor 0 reads at full size.
int CalculaMinMaxBandaECW(VISTA_ECW *vista, double *minim, double *maxim, const double *nodata, uint32_t banda,
                          double factor);
// Arrays of one double per band (heap, the caller's); either may be null, not both. 0, 1, or 2 when the
// library answers the view setting with its error 75.
int CalculaMinMaxBandesECW(VISTA_ECW *vista, double **minims, double **maxims, const double *nodata, double factor);
void AlliberaConversioECW(int32_t tipus_sortida, int32_t n_bandes, VISTA_ECW *vista, uint32_t *bandes, void **files,
                          METADADES_CAPA *md, FILE *flux, FILE **fluxos, void *extra, int allibera_dll);
// One zeroed block for the rows of every band with one pointer per band into it (null without memory), and its
// release (null ignored).
void **ReservaFilesBandes(uint32_t n, size_t bytes_fila);
void AlliberaFilesBandes(void **files);
