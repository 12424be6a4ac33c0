// Values into DBF cells: a typed, pasted or computed text checked against a field and brought to its stored
// form, a cell moved between records of two layouts, a number or text printed at a field's place in a
// record, and a candidate made unique within a column.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dbf/CapcaDBF.h"

// Styles of ComprovaIFormataValorCamp.
#define FORMAT_VALOR_DESA 0      // pad, and blank what is refused
#define FORMAT_VALOR_COMPROVA 3  // pad texts, keep numbers as typed, never blank
#define FORMAT_VALOR_ENGANXA 100 // as DESA, with the paste wording of the width message
// Room a message buffer needs.
#define MIDA_MISSATGE_FORMAT_VALOR 1024

int ComprovaIFormataValorCamp(char *text, const CAMP_BDXP *camp, char *missatge, int estil, int avisa);
// 0 done, 1 out of memory (reported), 2 a number that does not fit the destination: the cell is left as it was.
int ConverteixValorCamp(char *desti, const CAMP_BDXP *camp_desti, const char *origen, const CAMP_BDXP *camp_origen);
// 0 done, 1 out of memory (reported), 2 a number that does not fit the width: the cell is left as it was.
// The value is a double for an N field and a NUL-ended text for any other type.
int EscriuValorARegistre(char *registre, const CAMP_BDXP *camp, ...);

#define VALOR_UNIC_ENSAMPLA 0x01
#define VALOR_UNIC_SUFIX 0x02
struct PETICIO_VALOR_UNIC {
    BDXP *bd_xp;
    uint32_t camp;
    char **candidat; // heap text; may be reallocated
    uint8_t opcions;
};
// 0 still repeated or failed, 1 already unique, 2 made unique by a digit, 3 replaced by a random text.
int FesValorUnicCamp(PETICIO_VALOR_UNIC *peticio);
