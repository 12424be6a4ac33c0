// The band sections of a raster REL: [ATTRIBUTE_DATA] with the layer-wide values and the band list, and
// one [ATTRIBUTE_DATA:<band>] per band with its EXTENT, TEMPORAL, QUALITY and BAND sub-sections. Read into
// and written from a BD_GENERICA; every access goes through the profile cache. Values that equal the
// layer's (the band table, or the metadata record) are not written, and are taken from the layer when
// absent.
#pragma once

#include <cstdint>

struct BD_GENERICA;
struct DESCRIPCIO_BANDA;
struct METADADES_CAPA;

// Error bits of the readers.
#define ERR_BANDA_MEMORIA 0x01
#define ERR_BANDA_VALOR 0x04
#define ERR_BANDA_IGNORAT 0x10

// A new band table, or null (bits in *errors). md is the layer's record, owned by the caller (without one
// the read fails as an internal error). Flag 0x10: language slot 0 uses a suffix too.
BD_GENERICA *LlegeixBDGenericaDeREL(const char *rel, METADADES_CAPA *md, uint32_t *errors, int flags);
// The callback of the indexed-list reader for one band (band_table: the BD_GENERICA being read). 1 keeps
// the band, 0 leaves it out.
int LlegeixBandaDeREL(const char *seccio, void *banda, void *taula_bandes, uint8_t ignorat, const char *rel,
                      METADADES_CAPA *md, int flags);
// 1 when a value was refused.
int LlegeixResolucioEscanneig(const char *rel, const char *seccio, DESCRIPCIO_BANDA *banda, const METADADES_CAPA *md);

// 0, or 0x100 after a write failure (message 40). md is the layer's record, owned by the caller (without
// one the write fails as an internal error).
int EscriuBDGenericaAREL(BD_GENERICA *bd, const char *rel, METADADES_CAPA *md, int flags);
// 1 written, 0 after message 40 or an internal error.
int EscriuBandaAREL(const char *seccio, void *banda, const char *rel, METADADES_CAPA *md, int flags);
// 1 on a write failure.
int EscriuResolucioEscanneig(const char *rel, const char *seccio, const DESCRIPCIO_BANDA *banda,
                             const METADADES_CAPA *md);

// The name of the band of the REL stored in the data file, written into `nom` (at least 260 bytes), or ""
// when none; *n receives the number of bands listed. Returns `nom`.
char *DonaNomBandaDeFitxer(char *nom, uint32_t *n, const char *fitxer, const char *rel);

// Kinds of band file by extension.
#define FITXER_BANDA_ALTRE 0
#define FITXER_BANDA_IMATGE 1 // jpg, jpeg, png, gif
#define FITXER_BANDA_JPEG2000 2
#define FITXER_BANDA_MRSID 3
#define FITXER_BANDA_ECW 4
#define FITXER_BANDA_TIFF 5
#define FITXER_BANDA_BMP 6
int DonaTipusFitxerBanda(const char *fitxer);

// The raster size of band files that are all common images (jpg, jpeg, png, gif, bmp, tif, tiff), from
// their headers: the column and row counts most files share, and the first file's scan resolutions. Each
// file is read by its own extension; a file named like the one before repeats its size. 0 done; 1 when
// no header could be read (sizes left alone).
int DonaMidesRasterDeCapcaleres(const char *const *fitxers, uint32_t n, int32_t *columnes, int32_t *files,
                                double *res_x, double *res_y);
