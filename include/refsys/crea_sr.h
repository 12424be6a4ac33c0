// Building a reference-system record from the catalogue (and, for a layer's own system, from its REL
// file): the projection with its parameters and unit steps, the ellipsoid, the datum with its shift and
// geocentric steps, the official identifiers and the thesaurus keywords. The record is released with
// AlliberaSistemaReferencia (f_snyder.h).
#pragma once

#include <cstdint>

#include "refsys/f_snyder.h"

// Flags of CreaSistemaReferencia.
#define CREA_SR_MISSATGES 1     // show the messages of failures that end in none
#define CREA_SR_UTM_A_TM 2      // a "UTM" projection becomes the equivalent "Transverse_Mercator"

// Flags of LlegeixEllipsoide: 0x80 reads the alternative keys of the REL file.
#define ELLIPSOIDE_REL_ALTERNATIU 0x80

// Thesaurus numbers above this one belong to the user thesaurus.
#define MAX_PARAULA_CLAU_MESTRA 1000000u

SISTEMA_REFERENCIA *CreaSistemaReferencia(const char *id_geodes, const ENVOLUPANT *envolupant, const char *rel,
                                          int flags);

// Null projection: a new one (calloc). Gives the projection, or null (a projection given keeps its name).
PROJECCIO *LlegeixProjeccio(PROJECCIO *prj, const char *id_prj, const char *instancia, const char *rel,
                            const char *unitats);
// Null ellipsoid: a new one. Null when the catalogue does not hold it (message shown).
ELLIPSOIDE *LlegeixEllipsoide(ELLIPSOIDE *ell, const char *id_ellip, const char *rel, int flags);
// Null datum: a new one. Null only on a failed allocation.
DATUM *LlegeixDatum(DATUM *datum, ELLIPSOIDE *ellipsoide_registre, const char *id_datum, const char *id_ellip_alt,
                    const char *rel);
int LlegeixParaulesClauSR(PARAULA_CLAU_TESAURE **llista, uint32_t *n, const char *id_geodes);
// Hands the record's ellipsoid to the measuring ellipsoid of the ellipsoidal measures. 0.
int EstableixEllipsoideGeodesic(const SISTEMA_REFERENCIA *sr);
