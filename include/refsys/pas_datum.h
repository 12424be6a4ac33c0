// The steps of a transformation chain other than the projections: unit scaling, geodetic to geocentric
// and back (ellipsoid and sphere), the datum shifts in geocentric space (7-parameter similarity in the
// coordinate-frame sense, or a translation), the identity step, and the two fixed planar steps between
// the UTM zone 31 North frames "UTM-31N-UB/ICC" and "UTM-31N-ETRS89". None of them fails.
#pragma once

#include "refsys/f_snyder.h"

int GeodesiquesAGeocentriques(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in);
int GeocentriquesAGeodesiques(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in);
int GeodesiquesAGeocentriquesEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in);
int GeocentriquesAGeodesiquesEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in);
int AplicaHelmert7(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in);
int AplicaHelmert7Invers(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in);
int AplicaTranslacio(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in);
int AplicaTranslacioInversa(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in);
int CopiaPuntPas(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in);
int EscalaAUnitatsProjeccio(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in);
int EscalaDesDeUnitatsProjeccio(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in);
int TransformaUTM31NUBICCAETRS89(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in);
int TransformaUTM31NETRS89AUBICC(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in);

// The identifier of the common frame's datum.
#define ID_DATUM_COMU "WGS 1984"
