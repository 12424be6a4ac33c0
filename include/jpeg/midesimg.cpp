// Picture sizes by extension: one switch over the readers of each format.
#include "jpeg/midesimg.h"

#include <cstring>
#include <strings.h>

#include "jpeg/jpeg_qx.h"
#include "jpeg/png_qx.h"

int DonaMidesImatge(const char *nom, int32_t *amplada, int32_t *alcada)
{
    if (!nom) return 1;
    const char *punt = strrchr(nom, '.');
    if (!punt || strpbrk(punt, "\\/") || strlen(punt + 1) > 8) return 1;
    const char *ext = punt + 1;
    if (!strcasecmp(ext, "jpg") || !strcasecmp(ext, "jpeg"))
        return DonaInfoImatgeJPEG(nom, amplada, alcada, nullptr, nullptr, nullptr);
    if (!strcasecmp(ext, "gif")) return DonaMidesGIF(nom, amplada, alcada);
    if (!strcasecmp(ext, "png")) return DonaInfoImatgePNG(nom, amplada, alcada, nullptr, nullptr, nullptr);
    if (!strcasecmp(ext, "bmp")) return DonaInfoImatgeBMP(nom, amplada, alcada, nullptr, nullptr);
    return 1;
}

double DonaProporcioImatge(const char *nom)
{
    int32_t amplada = 0, alcada = 0;
    if (DonaMidesImatge(nom, &amplada, &alcada) || alcada == 0) return 1.0;
    return double(amplada) / double(alcada);
}
