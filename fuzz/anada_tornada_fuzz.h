// The round trip of a projection in the fuzz targets: a copy of a system answers as the system does, bit
// for bit, forward and back.
#pragma once

#include <cmath>
#include <cstdlib>

#include "refsys/f_snyder.h"

namespace fuzz {

// Equal values, a NaN equal to a NaN.
inline bool Igual(const PUNT_3D &a, const PUNT_3D &b)
{
    auto u = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    return u(a.x, b.x) && u(a.y, b.y) && u(a.z, b.z);
}

// A point (radians for a forward step, map units for an inverse one) through the system and its copy,
// then back. How far the trip back lands from the point is not judged: the series of several projections
// lose metres and more far from their centre (a transverse Mercator 45 degrees off its meridian), which
// says nothing about the reader.
inline void ComprovaAnadaTornada(const SISTEMA_REFERENCIA *sr, const SISTEMA_REFERENCIA *copia, PUNT_3D entrada,
                                 bool directa)
{
    FUNCIO_PAS_TRANSFORMACIO endavant = directa ? sr->Projeccio.Directa : sr->Projeccio.Inversa;
    FUNCIO_PAS_TRANSFORMACIO enrere = directa ? sr->Projeccio.Inversa : sr->Projeccio.Directa;
    FUNCIO_PAS_TRANSFORMACIO endavant_copia = directa ? copia->Projeccio.Directa : copia->Projeccio.Inversa;
    FUNCIO_PAS_TRANSFORMACIO enrere_copia = directa ? copia->Projeccio.Inversa : copia->Projeccio.Directa;
    if (!endavant || !enrere || !endavant_copia || !enrere_copia) return;
    PUNT_3D sortida{}, de_copia{}, torna{}, torna_copia{};
    int r = endavant(sr, &sortida, &entrada);
    if (endavant_copia(copia, &de_copia, &entrada) != r || !Igual(sortida, de_copia)) abort();
    if (r != 0) return;
    int t = enrere(sr, &torna, &sortida);
    if (enrere_copia(copia, &torna_copia, &sortida) != t || !Igual(torna, torna_copia)) abort();
}

} // namespace fuzz
