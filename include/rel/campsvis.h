// Visible fields and table grid layout: which fields of a table handle are shown (join fields give way
// to the fields of their tables, hidden fields and fields of types the system cannot show stay out) and
// which can drive a legend; walking the visible fields; the columns and rows of a window that shows a
// table as a grid.
#pragma once

#include <cstdint>

#include "rel/odbc_dbf.h"

// Display settings of the table window, set by the program that owns it (0 until it does).
extern int32_t AmpladaGraellaTaula;     // pixels available for the columns
extern int32_t AlcadaFinestraTaula;     // pixels of the table window
extern int8_t NLiniesCapcaleraTaula;    // extra header lines above the rows
extern int16_t PrimerNumeroRegistreTaula; // number shown for the first record (0 or 1)

int EsCampVisibleBD(const BD_TAULA *bd, uint32_t i);
int EsCampSimbolitzableBD(const BD_TAULA *bd, uint32_t i);
int EsCampGeoTopoVisibleBD(uint8_t codi, const BDXP *bd_xp, const BD_TAULA *bd);
int DonaPrimerCampVisibleBD(const BD_TAULA *bd, uint32_t *i);
int DonaDarrerCampVisibleBD(const BD_TAULA *bd, uint32_t *i);
int DonaCampVisibleProperBD(const BD_TAULA *bd, uint32_t *i);
uint32_t AvancaCampsVisiblesBD(const BD_TAULA *bd, uint32_t *i, uint32_t passos, uint32_t limit);
uint32_t RetrocedeixCampsVisiblesBD(const BD_TAULA *bd, uint32_t *i, uint32_t passos, uint32_t limit);
uint32_t DonaAmpladaColumnaPixels(uint32_t caracters);
uint32_t DonaNFilesQueHiCabenGraella(uint32_t registres);
uint32_t DonaNColumnesQueHiCabenBD(const BD_TAULA *bd, uint32_t primer_camp, uint32_t darrer_registre);
