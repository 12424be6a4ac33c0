// Raster documentation files of the IDRISI kind (".doc" beside a ".img", the ".rdc" of an IDRISI raster):
// the record with its data-type table and legend categories, its reader and writer, the category lists, and
// the record operations (copies, conversions to and from vector documentation, comparisons, flag value and
// the width of a field of values).
#pragma once

#include <cstdint>

#include "metadata/docdvc.h"

#define MIDA_TIPUS_DADES_DOC 18

struct DOC_RASTER {
    char titol[MIDA_TITOL_DOC];
    char TipusDades[MIDA_TIPUS_DADES_DOC];
    int16_t CodiMida;  // bytes per value, negative for compressed storage
    uint8_t BytesValor; // 0 for bits
    int8_t CodiTipus;
    int16_t TipusFitxer; // 1 binary, 2 ASCII, 3 packed binary
    int32_t columnes;
    int32_t BytesFila;
    int32_t files;
    char SistemaReferencia[80];
    char UnitatsReferencia[66];
    float UnitatDistancia;
    double MinX, MaxX, MinY, MaxY;
    double AmpladaCella, AlcadaCella;
    char ErrorPosicio[20];
    char resolucio[20];
    double ValorMinim, ValorMaxim;
    char UnitatsValor[66];
    char ErrorValor[25];
    char ValorIndicador[25];
    uint8_t IndicadorNumeric;
    char DefinicioIndicador[66];
    int32_t nCategories;
    int32_t CapacitatCategories;
    char **categories;
    char *comentaris;
};

// Bits stored without row ends: set only by the reader.
#define CODI_TIPUS_BITS_SENSE_FILES 10

DOC_RASTER *LlegeixDocRaster(const char *path, uint8_t flags);
// 0 done; 1 empty path; 2 the file cannot be rewritten beside itself; 3 cannot create; 4 write failure or
// internal error (an existing file is left as it was).
int EscriuDocRaster(DOC_RASTER *doc, const char *path);
void AlliberaDocRaster(DOC_RASTER *doc);
void BuidaCategoriesDocRaster(DOC_RASTER *doc);
void BuidaComentarisDocRaster(DOC_RASTER *doc);
int InterpretaTipusDadesDocRaster(DOC_RASTER *doc);
int AssignaTextTipusDadesDocRaster(DOC_RASTER *doc);
// 0 done; 1 negative index; 2 out of memory. Bit 0 of option joins a different text before the old one.
int AssignaCategoriaDocRaster(DOC_RASTER *doc, const char *text, int32_t index, int option);
int AfegeixComentariDocRaster(DOC_RASTER *doc, const char *text);
int AssignaTitolDocRaster(DOC_RASTER *doc, const char *text);
void AssignaSistemaReferenciaPerDefecteDocRaster(DOC_RASTER *doc);

// Category lists: arrays of heap texts.
char **ReservaLlistaCategories(int32_t *n);
char **CanviaMidaLlistaCategories(char ***llista, int32_t *n_vell, int32_t *n_nou, int32_t **paral, bool mante_darrer,
                                  int32_t index);
void AlliberaLlistaCategories(int32_t *n, char ***llista, int32_t **paral);
int DuplicaCategoria(char **slot, const char *text);

// Record operations.
DOC_RASTER *CopiaDocRaster(const DOC_RASTER *doc);
DOC_RASTER *ConstrueixDocRasterDesDeDocVector(const DOC_VECTOR *vec, double cell, const char *data_type);
DOC_VECTOR *ConstrueixDocVectorDesDeDocRaster(const DOC_RASTER *doc);
int AssignaValorIndicadorDocRaster(DOC_RASTER *doc, double value);
int DonaAmpladaCampValorsDocRaster(const DOC_RASTER *doc, double minimum, double maximum, int decimals);
int SonIgualsGeometriesDocRaster(const DOC_RASTER *a, const DOC_RASTER *b, bool compare_cells);
int SonDiferentsDocRaster(const DOC_RASTER *a, const DOC_RASTER *b);
