// What the picture header readers learn of a file, and how they hand it to callers whose every output
// may be null.
#pragma once

#include <cstdint>

struct INFO_IMATGE {
    int32_t amplada, alcada, components;
    double res_x, res_y;
};

inline void DonaInfoImatge(const INFO_IMATGE &info, int32_t *amplada, int32_t *alcada, int32_t *components,
                           double *res_x, double *res_y)
{
    if (amplada) *amplada = info.amplada;
    if (alcada) *alcada = info.alcada;
    if (components) *components = info.components;
    if (res_x) *res_x = info.res_x;
    if (res_y) *res_y = info.res_y;
}
