// Size and scan resolution of a PNG file, from its header chunks (libpng).
#pragma once

#include <cstdint>

// 0 done, 1 error. Every output may be null. Components is always 4 (rows are read as RGBA). Resolutions
// are the pixels-per-metre chunk in dots per inch, 0 without it or with another unit.
int DonaInfoImatgePNG(const char *nom, int32_t *amplada, int32_t *alcada, int32_t *components, double *res_x,
                      double *res_y);
