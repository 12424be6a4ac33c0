// The pieces that a conversion of a TIFF into the product's rasters needs around its pixel decoding: the
// type of the converted band, its NODATA values, the running minimum and maximum of each band, the world
// file of the TIFF, and the band order of a SPOT scene.
#pragma once

#include <cstddef>
#include <cstdint>

struct DIRECTORI_TIFF;
struct DOC_RASTER;
struct METADADES_CAPA;

// The .img code of a converted band: byte, uinteger, integer, long, real or double by bytes per sample and
// SampleFormat (null: absent), their RLE codes with `rle`.
int8_t DonaTipusIMGDeMostraTIFF(int rle, uint32_t bytes_mostra, const uint16_t *format);
// The name given a TIFF extension in place when it has none of "tif", "tiff", "geotiff" (".tif" appended,
// within `mida` bytes); null for a null name.
char *AfegeixExtensioTIF(char *nom, size_t mida);
// The file's no-data value from its GDAL no-data text (none when the data type cannot hold it: out of its
// range, or a fraction for an integer kind) and the type's default NODATA. 0, or 1 after message 990 for
// an unknown data-type code.
int LlegeixNoDataTIFF(DIRECTORI_TIFF *d, int8_t codi, int *te_nodata, int *segon, double *nodata_fitxer,
                      double *nodata_defecte, char **text_defecte);
// With `guarda`, the directory's no-data text becomes a copy of the text; without, the text is released.
void GuardaNoDataTIFF(DIRECTORI_TIFF *d, int guarda, char **text);
// One value of band b, read as its SampleFormat and bytes per sample say, widens the band's minimum and
// maximum; no-data values are skipped, and a float that is not finite or is the file's no-data is
// overwritten by the output no-data (`substituit` set).
void ActualitzaMinMaxBandaTIFF(const DIRECTORI_TIFF *d, uint16_t banda, uint32_t bytes_mostra, int usa_nodata_fitxer,
                               double nodata_fitxer, int *substituit, double nodata_sortida, void *valor,
                               double *minims, double *maxims, int usa_nodata_sortida);
// Band 0 placed by the world file of the TIFF (name without extension, in `carpeta` when given): 0 when a
// world file was found and used, 1 otherwise.
int CompletaRelRasterDesDeTIFF(METADADES_CAPA *md, const char *nom, const char *carpeta);
// Bands 1 and 3 exchange places, each position keeping its descriptor.
void ReordenaBandesSPOT(METADADES_CAPA *md);
// The SPOT metadata of an image from a DIMAP document: the one given, else the first readable of the image's
// name with ".dim" and "Metadata.dim" in its folder. The bands are put in SPOT order first. 0, also when
// there is no document (nothing is done); 1 when the reading of a document ended early (after its box).
int CercaMetadadesDIMAP(METADADES_CAPA *md, const char *imatge, const char *dimap);
// The metadata record of a one-band raster converted from a TIFF, of the type named ("byte", "real-RLE",
// ...): sized from the directory, placed by its georeference or world file, its title, reference system,
// extent, accuracies, NODATA and tables taken from a metadata source file when one is given and readable.
// A title buffer (255 characters) is set to "*" when the source gave the title. Null after the message.
METADADES_CAPA *CreaRelRasterDesDeTIFF(DIRECTORI_TIFF *d, const char *nom_tipus, char *titol, double minim,
                                       double maxim, const char *raster, const char *tiff, const char *carpeta_mon,
                                       const char *font_metadades);
// The same with the type found from bytes per sample and the directory's first SampleFormat; null for a
// size the product's rasters cannot take (and for 8-byte integers with RLE).
METADADES_CAPA *CreaRelRasterTIFFPerTipus(DIRECTORI_TIFF *d, int rle, uint32_t bytes_mostra, char *titol,
                                          double minim, double maxim, const char *raster, const char *tiff,
                                          const char *carpeta_mon, const char *font_metadades);
// The old-style documentation header of a converted raster whose columns and rows are set: a plane grid
// of unit cells with unknown accuracy and no flag value.
void OmpleDocRasterPerDefecteTIFF(DOC_RASTER *doc);
