// The round trip of a projection in the fuzz targets: a copy of a system answers as the system does, bit
// for bit, and a point taken forward, back and forward again lands where it first did.
#pragma once

#include <cmath>
#include <cstdlib>

#include "refsys/f_snyder.h"

namespace fuzz {

inline bool Finit(const PUNT_3D &p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Equal values, a NaN equal to a NaN.
inline bool Igual(const PUNT_3D &a, const PUNT_3D &b)
{
    auto u = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    return u(a.x, b.x) && u(a.y, b.y) && u(a.z, b.z);
}

// A point (radians for a forward step, map units for an inverse one) through the system and its copy;
// the trip back and forth is checked for forward steps within 60 degrees of the equator.
inline void ComprovaAnadaTornada(const SISTEMA_REFERENCIA *sr, const SISTEMA_REFERENCIA *copia, PUNT_3D entrada,
                                 bool directa)
{
    FUNCIO_PAS_TRANSFORMACIO endavant = directa ? sr->Projeccio.Directa : sr->Projeccio.Inversa;
    FUNCIO_PAS_TRANSFORMACIO enrere = directa ? sr->Projeccio.Inversa : sr->Projeccio.Directa;
    FUNCIO_PAS_TRANSFORMACIO endavant_copia = directa ? copia->Projeccio.Directa : copia->Projeccio.Inversa;
    if (!endavant || !enrere || !endavant_copia) return;
    PUNT_3D sortida{}, de_copia{}, torna{}, altra{};
    int r = endavant(sr, &sortida, &entrada);
    if (endavant_copia(copia, &de_copia, &entrada) != r || !Igual(sortida, de_copia)) abort();
    if (r != 0 || !Finit(sortida) || enrere(sr, &torna, &sortida) != 0 || !Finit(torna)) return;
    // Longitudes may come back a turn apart: the map point is what must agree.
    if (!directa || !(std::fabs(entrada.y) <= 60 * M_PI / 180)) return;
    if (endavant(sr, &altra, &torna) != 0) abort();
    // Series of the projections lose accuracy far from their centre: a gross error is what this finds
    // (a wrong branch, sign or quadrant), a thousandth of the distance from the origin.
    double tol = 1 + 1e-3 * (std::fabs(sortida.x) + std::fabs(sortida.y));
    if (!(std::fabs(altra.x - sortida.x) <= tol && std::fabs(altra.y - sortida.y) <= tol)) abort();
}

} // namespace fuzz
