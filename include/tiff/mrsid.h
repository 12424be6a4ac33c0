// MrSID images, and JPEG 2000 images read through the MrSID library: the open image and its description as a
// raster layer, row reading and conversion into IMG rasters, windows decoded at any magnification, and the
// listing of the image's metadata records.
#pragma once

#include <cstdint>

#include "geometry/env.h"
#include "tiff/dllecw.h"

struct METADADES_CAPA;

#define IMATGE_MRSID_TRIA 0
#define IMATGE_MRSID_SID 1
#define IMATGE_MRSID_JP2 2

// One open image; made by ObreImatgeMrSID, released by TancaImatgeMrSID.
struct IMATGE_MRSID {
    LTI_IMATGE imatge;
    uint32_t amplada, alcada;
    uint16_t n_bandes;
    int32_t EspaiColor, TipusDada; // the library's codes
    double OrigenX, OrigenY, ResolucioX, ResolucioY;
    double MagnificacioMaxima; // 0: the library's
    uint8_t tipus;             // IMATGE_MRSID_SID or IMATGE_MRSID_JP2
    // Row reading: rows decoded at a time, their cache (one pointer per band into one block), the rows it
    // holds (none while the first is beyond the last) and the next row to deliver.
    uint32_t FilesPerBloc;
    void **CacheFiles;
    uint32_t PrimeraFilaCache, DarreraFilaCache;
    uint32_t SeguentFila;
    ENVOLUPANT env;
};

// A new image, or null (reported). Kind 0 chooses by the extension.
IMATGE_MRSID *ObreImatgeMrSID(const char *path, int tipus);
// 1 when the library reported an error on closing, else 0.
int TancaImatgeMrSID(IMATGE_MRSID *imatge);
// The library's work behind the readers of the image layer (DonaMidesMrSID, DonaInfoImatgeMrSID): 0 and the
// outputs asked for, 1 when the image cannot be opened.
int DonaMidesMrSIDDeLlibreria(const char *path, int tipus, int32_t *amplada, int32_t *alcada, int32_t *bandes);
int DonaInfoImatgeMrSIDDeLlibreria(const char *path, int tipus, int32_t *amplada, int32_t *alcada, int32_t *bandes,
                                   double *env);
// 0 and a new record; 1 (reported).
int CreaDescripcioRasterDesDeMrSID(const char *path, int tipus, METADADES_CAPA **md);
uint32_t DonaNombreMetadadesMrSID(IMATGE_MRSID *imatge);
// 0, or message 19 and 1.
int LlegeixMetadadaMrSID(IMATGE_MRSID *imatge, uint32_t index, const char **clau, int32_t *tipus,
                         uint32_t *n_dimensions, const uint32_t **dimensions, const void **valors);
// One metadata record as the library gives it, valid while the image is open.
struct METADADA_MRSID {
    const char *clau;
    int32_t tipus;
    uint32_t n_dimensions;
    const uint32_t *dimensions;
    const void *valors;
};
// The record of that index: true when read (with a key); false, after message 19 when asked, otherwise.
bool DonaMetadadaMrSID(IMATGE_MRSID *imatge, uint32_t index, METADADA_MRSID *m, bool missatge);
// Rows per compression block, 0 when unknown.
uint32_t DonaMidaBlocMrSID(IMATGE_MRSID *imatge);
// Bytes of one sample of a library data type (0 for an invalid one).
uint32_t DonaMidaMostraMrSID(int32_t tipus_dada);
// Whether the readers handle an image of this colour space: grey, RGB, RGBK or multiband.
bool EsEspaiColorLlegibleMrSID(int32_t espai);

// Row reading at full size. 0 done, 1 failure (reported).
int PreparaLecturaFilesMrSID(IMATGE_MRSID *imatge, uint32_t files_per_bloc);
int LlegeixFilaMrSID(IMATGE_MRSID *imatge, void **files);
int LlegeixFilesMrSID(IMATGE_MRSID *imatge, void **bandes, uint32_t n);
int LlegeixImatgeMrSID(IMATGE_MRSID *imatge, void **bandes);
// One row per band in one block (released by AlliberaFilesBandes); null after message 264. The wide form
// holds eight times as much per band.
void **ConstrueixFilesBandesMrSID(IMATGE_MRSID *imatge);
void **ConstrueixFilesBandesAmplesMrSID(IMATGE_MRSID *imatge);
// Writes a grey image to the first name with its row index, or a colour image's three bands to the three
// names, as run-length IMG rasters. 0 done, 1 failure (reported; what was written is removed).
int ConverteixMrSIDAIMG(IMATGE_MRSID *imatge, const char *nom1, const char *nom2, const char *nom3, double *minim,
                        double *maxim, const double *nodata, int8_t *tipus);

// Decode windows.
int CalculaFinestraMrSID(IMATGE_MRSID *imatge, double *magnificacio, ENVOLUPANT *env, uint32_t *columnes,
                         uint32_t *files, uint32_t *primera_columna, uint32_t *primera_fila);
int DescodificaFinestraMrSID(IMATGE_MRSID *imatge, uint32_t x, uint32_t y, uint32_t columnes, uint32_t files,
                             double escala, void **bandes);
int DescodificaEnvolupantMrSID(IMATGE_MRSID *imatge, void **bandes, const ENVOLUPANT *env, uint32_t columnes,
                               uint32_t files);
// A packed bitmap in global memory (header, palette, pixels), the caller's; null on failure.
void *DonaDIBMrSID(IMATGE_MRSID *imatge, ENVOLUPANT *env, uint32_t *columnes, uint32_t *files, int *flag,
                   uint32_t banda);
// The number of bands and their values in a new array of doubles (global memory, the caller's); 0 outside,
// -1 on failure.
int DonaValorsPuntMrSID(IMATGE_MRSID *imatge, double x, double y, double **valors);
void **ConstrueixFinestraBandesMrSID(IMATGE_MRSID *imatge, uint32_t columnes, uint32_t files);

// The listing of the image's metadata records and magnification limits: HTML with flag bit 1, plain text
// without. A new heap text, or null (reported).
#define METADADES_MRSID_HTML 1
char *MetadadesMrSIDAHTML(const char *path, int flags);
