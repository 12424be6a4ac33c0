// Field type and width changes of DBF tables, and the conversion of an extended table back to the
// classical form. The records are rewritten through the shared rewrite of the field edits, so that a
// failure leaves the table and its descriptor as they were.
#pragma once

#include <cstdint>

#include "dbf/CapcaDBF.h"

// Modes of CanviaAmpladaIDecimalsCamp for the cells of 'N' fields ('C' and 'L' are copied left-aligned).
#define MODE_AMPLADA_MANTE_TEXTOS 0
#define MODE_AMPLADA_REESCRIU 1
#define MODE_AMPLADA_ALINEA_DRETA 2
#define MODE_AMPLADA_PREGUNTA 3
#define MODE_AMPLADA_DATA_A_TEXT 4 // 'C' cells holding "YYYYMMDD" become "DD-MM-YYYY"

// 0 done or nothing to do; 1 failed or refused.
int CanviaAmpladaIDecimalsCamp(BDXP *bd_xp, uint32_t camp, uint32_t amplada, uint8_t decimals, int comprova, int mode);
// 0 done; 1 failed, refused or cancelled.
int CanviaTipusCamp(BDXP *bd_xp, uint32_t camp, char tipus, uint8_t decimals, int comprova, int pregunta);
// 0 done or cancelled (the table then as it was), 1 failed (the table as it was).
int ConverteixDBFEstesaAClassica(const char *nom_fitxer, int *canviat, int *interactiu);
// 0, or 1 for a null table.
int ConverteixNomsLlargsAClassics(BDXP *bd_xp, int *canviat);
char *AlineaTextEsquerra(char *text);
// A new heap text of `amplada` characters at least; null after message 264.
char *ReformataNombre(const char *text, uint32_t amplada, uint8_t decimals);
