// ECW, JPEG 2000 and MrSID images. Their decoding libraries are not part of this build: every file of
// these kinds answers as unreadable, with a message that names it and says why.
#pragma once

#include <cstdint>

// 1 (not read); outputs are left untouched.
int DonaInfoImatgeECW(const char *nom, int32_t *amplada, int32_t *alcada, int32_t *bandes, double *envolupant);
// 14 "byte-ECW", the answer whenever the file cannot be read.
int8_t DonaTipusDadaFitxerECW(const char *nom);
int DonaInfoImatgeMrSID(const char *nom, int tipus, int32_t *amplada, int32_t *alcada, int32_t *bandes,
                        double *envolupant);
int DonaMidesMrSID(const char *nom, int tipus, int32_t *amplada, int32_t *alcada, int32_t *bandes);
