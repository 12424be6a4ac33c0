// What the rest of the library asks of a TIFF without converting it: its size, band count, scan
// resolution and the data-type code of a band. Read through libtiff, first image directory only.
#pragma once

#include <cstdint>

// The directory could not be opened (already reported by the open message).
#define ERROR_OBRIR_TIFF (-13)

// Data-type code of band `banda` (15 "byte-TIFF" whenever it cannot be told). A failure other than the
// open's is reported with message 7660 and its code, whatever `mostrar_missatges` says.
int8_t DonaTipusDadaTIFF(const char *nom, uint16_t banda, int mostrar_missatges);
// 0 done, 1 failed. Every output may be null. Resolutions in dots per inch, 0 for an unknown unit.
int DonaInfoImatgeTIFF(const char *nom, int32_t *columnes, int32_t *files, int32_t *bandes, double *res_x,
                       double *res_y, int mostrar_missatges);
