// ECW and JPEG 2000 images, and "ecwp://" streams, opened through the ECW library: their size, bands, data
// type, extent, cell size and reference system, and their description as a raster layer.
#pragma once

#include <cstdint>
#include <string>

#include "geometry/env.h"
#include "tiff/dllecw.h"

struct METADADES_CAPA;

// One open view of a file; made by ObreVistaECW, released by TancaVistaECW.
struct VISTA_ECW {
    char path[260];
    NCS_VISTA_ECW vista;
    ENVOLUPANT env;
    uint32_t amplada, alcada, n_bandes;
    int32_t TipusCella; // the library's cell type
    uint8_t TipusSRH;   // 0 cartographic, 1 local
    char IdSRH[80];
    char unitats[66];
    double AmpladaCella, AlcadaCella; // the height never positive
};

// 1 when the path begins with "ecwp://", case ignored.
int EsURLECWP(const char *path);
// A new view, or null (reported). Expects the library bound (EnllacaFuncionsECW).
VISTA_ECW *ObreVistaECW(const char *path);
void TancaVistaECW(VISTA_ECW *vista);
// The product's data-type code of a cell type of the library in a file of that extension (without dot).
int8_t DonaTipusDadaECW(int32_t tipus_cella, const char *extensio);
// The library's work behind the readers of the image layer (DonaInfoImatgeECW, DonaTipusDadaFitxerECW):
// 0 and the outputs asked for, 1 when the library or the file cannot be used (reported).
int DonaInfoImatgeECWDeLlibreria(const char *path, int32_t *amplada, int32_t *alcada, int32_t *bandes, double *env);
// 14 (byte-ECW) when the library or the file cannot be used.
int8_t DonaTipusDadaFitxerECWDeLlibreria(const char *path);
// 0 and a new record, or 1 (reported; *md null).
int CreaDescripcioRasterDesDeECW(const char *path, METADADES_CAPA **md);
// The view placed as the record's first band (envelope and cell size).
void CopiaGeoreferenciaAVistaECW(VISTA_ECW *vista, const METADADES_CAPA *md);

// The reference system of a file of the library by its projection and datum names: the library's EPSG
// code, else the table of names, else (cartographic) the name rule for local WGS84 sheets when asked, the
// parameter file's system or "UTM-31N-ETRS89". Kind 1 and an empty identifier for "RAW" files without code.
void DonaSistemaReferenciaECW(const char *path, const char *projeccio, const char *datum, int regla_fulls,
                              uint8_t *tipus, char *id, size_t mida_id);
// The units of a local system from the library's cell-size units (66 bytes).
void DonaUnitatsCellaECW(int32_t unitats, char *text);
// "Error %d = %s\n" with the library's text of the error.
std::string TextErrorECW(int error);
