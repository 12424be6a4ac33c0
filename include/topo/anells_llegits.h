// The rings of one polygon at a time, as the layer's ring reader hands them over: the buffers are kept from
// one polygon to the next and released with their holder, for the writers that walk a polygon layer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "vector/LibTop_anells.h"

struct AnellsLlegits {
    PUNT_2D *vertexs = nullptr;
    uint32_t *n_vertexs = nullptr; // per ring
    double *z = nullptr;
    INDICADOR_ANELL *indicadors = nullptr;
    uint32_t n_anells = 0, cap_v = 0, cap_a = 0;
    CAPACITAT_ANELLS capacitat{};

    AnellsLlegits() = default;
    AnellsLlegits(const AnellsLlegits &) = delete;
    AnellsLlegits &operator=(const AnellsLlegits &) = delete;
    ~AnellsLlegits() { AlliberaAnellsPoligon(&vertexs, &n_vertexs, &z, &indicadors, nullptr, &n_anells, &cap_v, &cap_a, &capacitat); }

    // The polygon's rings in place of those held, with their heights (mode_z as the reader takes it) and
    // their outer/inner indicators when asked: LlegeixAnellsPoligon's result.
    int Llegeix(FILE *fpol, FILE *farc, const REGISTRE_ARC *arcs, const REGISTRE_Z *zarcs, const REGISTRE_POLIGON *poligons,
                uint32_t poligon, bool amb_indicadors, bool amb_z = false, int mode_z = 0)
    {
        return LlegeixAnellsPoligon(&vertexs, &n_vertexs, &n_anells, nullptr, amb_z ? &z : nullptr,
                                    amb_indicadors ? &indicadors : nullptr, nullptr, &cap_v, &cap_a, fpol, farc, arcs, zarcs,
                                    poligons, poligon, false, mode_z, &capacitat);
    }
};
