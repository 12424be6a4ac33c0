// Map and symbolisation keys that name files: re-based when a section moves to a file in another folder,
// read and written with their fallbacks, one-layer raster maps, and the field numbers that symbolisation
// keys hold renumbered for a new table.
#pragma once

#include "geometry/env.h"

// The value that names no file.
#define VALOR_AUTOMATIC "<Automatic>"

// Each re-bases keys of the target file that were written relative to the source file's folder.
int ReubicaClauFitxer(const char *seccio, const char *prefix, const char *clau, int salta_automatic,
                      const char *desti, const char *origen);
int ReubicaFitxersSimbolitzacio(const char *seccio, const char *desti, const char *origen);
int ReubicaFitxersCapaMapa(const char *seccio, const char *desti, const char *origen);
// 0 done, 1 the target's sections could not be read. The target is written back.
int ReubicaFitxersSeccionsMapa(const char *desti, const char *origen);
// 0 done, nonzero failure.
int CopiaMapaReubicant(const char *desti, const char *origen);

// valor: 260 bytes. 0 found (the value may be empty), 1 not found.
int LlegeixClauSimbolitzacio(char *valor, const char *seccio, const char *subseccio, const char *prefix,
                             const char *clau, int prova_clau_sola, int mante_automatic, const char *fitxer);
int EscriuClauSimbolitzacio(const char *valor, const char *seccio, const char *subseccio, const char *prefix,
                            const char *clau, int mante_buit_o_automatic, const char *desti);

// paleta: 260 bytes, titol: 255 bytes, each may be null. 0 done, 1 no REL or, for the palette, no band of
// the REL has the data file.
int DonaPaletaITitolCapa(char *paleta, char *titol, const char *fitxer_dades);

// 0 written; 1 the map could not be written (reported).
int EscriuMapaRasterRGB(const char *mapa, const char *vermell, const char *verd, const char *blau, const char *titol,
                        const ENVOLUPANT *vista);
int EscriuMapaRaster(const char *mapa, const char *raster, const char *paleta, const char *titol,
                     const ENVOLUPANT *vista);

struct BDXP;
int ReindexaCampClau(const char *seccio, const char *prefix, const char *clau, const char *fitxer, const BDXP *nova,
                     const BDXP *antiga);
// 0 done or nothing to do, 1 a table could not be read.
int ReindexaCampsSimbolitzacio(const char *seccio, const char *fitxer, const char *vector_nou,
                               const char *vector_antic);
