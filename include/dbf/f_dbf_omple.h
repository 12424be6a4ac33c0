// Filling one field over a consecutive range of records: one value in every record, or an arithmetic
// series in a numeric field. The table is written beside itself and renamed over it, so a failure leaves
// it as it was.
#pragma once

#include <cstdint>
#include <functional>

#include "dbf/CapcaDBF.h"

// Out flag of AssignaValorCampRegistres.
#define VALOR_CAMP_ENSAMPLAT 1
#define VALOR_CAMP_NO_ENSAMPLAT 2

// 0 done, 1 failed (reported). A last index of -1 is the last record.
int AssignaValorCampRegistres(BDXP *bd_xp, uint32_t camp, const char *valor, int32_t primer, int32_t darrer,
                              uint8_t *eixamplat);
bool AssignaValorCampRegistresFitxer(const char *cami, uint32_t camp, const char *valor, int32_t primer, int32_t darrer,
                                     uint8_t *eixamplat);
// 1 done (also for a table without records, reported), 0 failed (reported). Every value of the series must
// fit the field; none is cut.
int OmpleCampSerieNumerica(BDXP *bd_xp, uint32_t camp, double inici, double pas, int32_t primer, int32_t darrer);
// When the operation opened the table's file itself (obert_aqui): closes it, puts the saved open mode back
// and leaves the table read through a C stream.
void TancaIRestauraModeBDXP(uint8_t obert_aqui, BDXP *bd_xp, const char *mode_desat);
bool OmpleCampSerieNumericaFitxer(const char *cami, uint32_t camp, double inici, double pas, int32_t primer,
                                  int32_t darrer);

// Copies the table beside itself with the cells of one field that `cella` gives (null: the record's own)
// and renames the copy over it. False after message 19 or 68: the table as it was.
bool ReescriuCellesCamp(BDXP *bd_xp, uint32_t camp, const std::function<const char *(uint32_t)> &cella);
