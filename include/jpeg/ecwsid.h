// ECW, JPEG 2000 and MrSID images as the lower layers ask about them. Their readers stand in the imagery
// layer over vendor libraries loaded at run time; that layer hands them over at start-up
// (EstableixFuncionsECWMrSID). Until then, every file of these kinds answers as unreadable, with a message
// that names the library and the file.
#pragma once

#include <cstdint>

// 0 and the outputs asked for (each may be null; the envelope MinX, MaxX, MinY, MaxY), 1 (reported).
int DonaInfoImatgeECW(const char *nom, int32_t *amplada, int32_t *alcada, int32_t *bandes, double *envolupant);
// 14 "byte-ECW", the answer whenever the file cannot be read.
int8_t DonaTipusDadaFitxerECW(const char *nom);
int DonaInfoImatgeMrSID(const char *nom, int tipus, int32_t *amplada, int32_t *alcada, int32_t *bandes,
                        double *envolupant);
int DonaMidesMrSID(const char *nom, int tipus, int32_t *amplada, int32_t *alcada, int32_t *bandes);

struct FUNCIONS_ECW_MRSID {
    int (*DonaInfoImatgeECW)(const char *nom, int32_t *amplada, int32_t *alcada, int32_t *bandes, double *env);
    int8_t (*DonaTipusDadaFitxerECW)(const char *nom);
    int (*DonaInfoImatgeMrSID)(const char *nom, int tipus, int32_t *amplada, int32_t *alcada, int32_t *bandes,
                               double *env);
    int (*DonaMidesMrSID)(const char *nom, int tipus, int32_t *amplada, int32_t *alcada, int32_t *bandes);
};
// Takes the non-null members; null restores the answers without the readers.
void EstableixFuncionsECWMrSID(const FUNCIONS_ECW_MRSID *funcions);
