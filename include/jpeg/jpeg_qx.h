// Sizes, components and scan resolutions of the picture files the system reads: JPEG (libjpeg), GIF
// (giflib) and BMP (its own headers). Each answer comes from the file's header alone.
#pragma once

#include <cstdint>

// 0 done, 1 error (message shown). Every output may be null. Resolutions are in dots per inch, 0 when the
// file does not say.
int DonaInfoImatgeJPEG(const char *nom, int32_t *amplada, int32_t *alcada, int32_t *components, double *res_x,
                       double *res_y);
// GIF carries no resolution: both are 0; components is always 1.
int DonaInfoImatgeGIF(const char *nom, int32_t *amplada, int32_t *alcada, int32_t *components, double *res_x,
                      double *res_y);
// Only for names whose extension is "gif" (message 128 otherwise).
int DonaMidesGIF(const char *nom, int32_t *amplada, int32_t *alcada);
// Resolutions from the pixels-per-metre fields, rounded to whole dots per inch; 0 for an OS/2 header.
int DonaInfoImatgeBMP(const char *nom, int32_t *amplada, int32_t *alcada, double *res_x, double *res_y);
