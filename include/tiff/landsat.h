// Landsat Level-1 products: the MTL header (old and collection 1 layout under "L1_METADATA_FILE", collection
// 2 under "LANDSAT_METADATA_FILE") and the older NLAPS header document the bands of a scene in a layer's
// metadata record: scene identity, band files, band names and wavelengths, calibration, dates, platform.
#pragma once

#include <cstddef>
#include <cstdint>

struct METADADES_CAPA;
struct PARAMETRES_QUALITAT;

// ---- Header text and group lookups ----

// Lines are examined in a buffer of this many bytes (longer ones cut).
#define MIDA_LINIA_MTL 1000

// The whole file as one NUL-ended text (released with free), or null after message 3, 20 or 264.
char *CarregaFitxerTextMTL(const char *cami);
// 1 when some "GROUP" line names the group.
int TeGrupMTL(const char *text, const char *nom);
// The top group of a header ("L1_METADATA_FILE" or "LANDSAT_METADATA_FILE"), or null when it has none.
const char *CercaGrupSuperiorMTL(const char *text);
// The value of the first entry named `clau` from the first sub-group of the group on, quotes removed; ""
// when none. Valid until the next call.
const char *DonaValorClauMTL(const char *text, const char *grup, const char *subgrup, const char *clau);
// 1 when "SATURATION_BAND_n" of the sub-group is Y (any case).
int EsBandaSaturadaMTL(const char *text, const char *grup, const char *subgrup, unsigned n);
// Appends "KEY=value" lines of the sub-group to the technical comments: with `exacte` the first entry named
// `clau` (or `clau2`), else every entry whose key contains either.
void AfegeixClausMTLAComentari(METADADES_CAPA *md, const char *text, const char *grup, const char *subgrup,
                               const char *clau, const char *clau2, int exacte);
// For band 0: "Product Creation Time = ..." and "Processing Software = ..." lines.
void AfegeixDataCreacioMTL(const char *text, uint32_t banda, METADADES_CAPA *md, const char *grup, const char *subgrup);
void AfegeixProgramariProcesMTL(METADADES_CAPA *md, const char *text, uint32_t banda, const char *grup,
                                const char *subgrup);

// ---- Scene and band files ----

#define MIDA_NAU_LANDSAT 10
#define MIDA_ID_PRODUCTE_LANDSAT 255
#define MAX_FITXERS_BANDA_LANDSAT 50

// Instruments of the ISO instrument list.
#define SENSOR_LANDSAT_ETM 59
#define SENSOR_LANDSAT_MSS 117
#define SENSOR_LANDSAT_OLI 132
#define SENSOR_LANDSAT_OLI_TIRS 133
#define SENSOR_LANDSAT_TIRS 180
#define SENSOR_LANDSAT_TM 182

struct INFO_ESCENA_LANDSAT {
    uint32_t BandesACarregar;
    uint32_t nFitxers;
    int32_t sensor;
    char nau[MIDA_NAU_LANDSAT];
    uint8_t col_leccio;
    uint8_t nivell;
    char IdProducte[MIDA_ID_PRODUCTE_LANDSAT];
    int32_t TecnicaDescompressio; // the caller's: written as the delivered format's decompression technique
    int32_t CopiesComprimides;    // the caller's: the product's own copies are RLE compressed
};

struct FITXER_BANDA_LANDSAT {
    uint8_t trobat;     // 0 the file, 1 its surface reflectance, 2 neither, 3 a quality substitute
    char *producte;     // "B", "sr_band", a quality product, or null
    char *cami;
    char *CamiAlternatiu;
    int32_t banda;      // 1 to 11, 0 quality, 255 angles
    uint8_t tipus;      // 0 spectral band, 1 quality, 2 angles
    uint8_t saturada;
};

// Collection, level, spacecraft, sensor and product identifier. Always 1.
int IdentificaEscenaMTL(const char *text, const char *grup, INFO_ESCENA_LANDSAT *escena);
// The band files the header names (at most 50), found on disk in the folder of `cami` or substituted; null
// on failure (reported). Released with AlliberaFitxersBandaMTL.
FITXER_BANDA_LANDSAT *LlegeixFitxersBandaMTL(const char *cami, const char *capcalera, INFO_ESCENA_LANDSAT *escena);
void AlliberaFitxersBandaMTL(FITXER_BANDA_LANDSAT *fitxers, uint32_t n);
// Band number, kind and saturation of a band-file key, and how many bands the file yields (0 unknown key).
void ClassificaClauFitxerBandaMTL(const char *text, const char *grup, const char *subgrup, const char *clau,
                                  FITXER_BANDA_LANDSAT *fitxer, uint8_t col_leccio, int32_t sensor, uint32_t *n);

// ---- Bands ----

// Names, describes and gives wavelengths to band `index` from the row of the band table that applies to the
// file's designation (prefix `prefix`, such as "B"); the short name (with the English label when `idioma`
// is 0) goes to `nom_curt` (at least 20 bytes).
void DescriuBandesLandsat(const char *designacio, METADADES_CAPA *md, const char *text, uint32_t index,
                          const char *prefix, int32_t sensor, const char *nau, uint8_t col_leccio, const char *grup,
                          const char *subgrup, int idioma, char *nom_curt);
// Units "DN" and the scene's positional accuracy.
void CompletaBandaDNMTL(const char *text, METADADES_CAPA *md, uint32_t index, uint8_t col_leccio, const char *grup);
void LlegeixExactitudPosicionalMTL(const char *text, const char *grup, const char *subgrup,
                                   PARAMETRES_QUALITAT *qualitat, const char *unitats);
// The designation of a band file: the tail of its name that ends with the band suffix.
void DonaDesignacioBandaMTL(const char *fitxer, char *designacio, size_t mida);

// ---- Readers ----

// The radiometric pairs of a band (each output first undefined): LMIN/LMAX, QCALMIN/QCALMAX, MULT/ADD.
void LlegeixRadianciaMinMaxMTL(const char *designacio, const char *text, const char *prefix, const char *grup,
                               const char *subgrup, double *primer, double *segon);
void LlegeixQuantificacioMinMaxMTL(const char *designacio, const char *text, const char *prefix, const char *grup,
                                   const char *subgrup, double *primer, double *segon);
void LlegeixReescalatRadiometricMTL(const char *designacio, const char *text, const char *prefix, const char *grup,
                                    const char *subgrup, double *primer, double *segon);
// Documents band `index` from the MTL header: 0 done, 1 failure (reported).
int LlegeixCapcaleraMTL(const char *dades, const char *capcalera, METADADES_CAPA *md, const char *meta,
                        uint32_t index, int rangs_defecte, const char *prefix, const INFO_ESCENA_LANDSAT *escena,
                        int idioma, char *nom_curt, int tons_menys_u);
// Capture start and stop times of a ".meta" file into band 0's first period: 0 done, 1 failure.
int LlegeixHoresCaptacioMeta(const char *meta, METADADES_CAPA *md);
// Documents band `index` from an NLAPS header (calibration mode 0 built-in ranges, 1 the header's gains).
int LlegeixCapcaleraNLAPS(const char *dades, const char *capcalera, METADADES_CAPA *md, uint32_t index, int calibratge,
                          const char *prefix, int idioma, char *nom_curt);
