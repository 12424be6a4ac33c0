// Coordinate transformations between two loaded reference systems: the two chains of steps (source to
// target and back) built once from the records' routine slots, and their runs on single points, on arrays
// of points by parts and on envelopes; the conversion of lengths between the two systems' units.
#pragma once

#include <windows.h>

#include <cstdint>

#include "geometry/env.h"
#include "refsys/f_snyder.h"
#include "rel/srh_capa.h"

// Flags of CreaTransformacio and CreaCadenaTransformacio.
#define TRANSF_DIRECTA 1
#define TRANSF_INVERSA 2
#define TRANSF_MEITAT_GEODESICA 4   // the chains stop at (or start from) the source's geodetic coordinates
#define TRANSF_PER_ID_DATUM 8       // compare datums by identifier rather than by datum group

// Flag of TransformaPunt and TransformaEnvolupant: run the forward chain (else the inverse one).
#define TRANSF_PUNT_DIRECTE 1

// The reprojection context of a spatial-database layer.
struct CONTEXT_REPROJECCIO {
    SISTEMA_REFERENCIA *Sistema;        // owned
    TRANSFORMACIO_COORD *Transformacio; // owned
    HGLOBAL BufferPunts1;               // owned global memory blocks
    HGLOBAL BufferPunts2;
};

// A new transformation, or null: message 264 when the record cannot be allocated, no message of its own
// when a chain cannot be built (a step it needs has no routine: an unknown projection or a failed set-up).
// Without a target the source plays both parts.
TRANSFORMACIO_COORD *CreaTransformacio(const SISTEMA_REFERENCIA *origen, const SISTEMA_REFERENCIA *desti,
                                       uint32_t flags);
// 0 done (no steps at all when both systems are one); 1 out of memory (message 264); 2 a step it needs has
// no routine (no message). On failure *passos is null and *n 0.
int CreaCadenaTransformacio(PAS_TRANSFORMACIO **passos, uint32_t *n, const SISTEMA_REFERENCIA *de,
                            const SISTEMA_REFERENCIA *a, uint32_t flags);
// The number of steps that reported failure or clamping (0 when all succeeded). out null: in place.
int TransformaPunt(const TRANSFORMACIO_COORD *t, PUNT_3D *out, PUNT_3D *in, uint32_t flags);
// Every point of every part, in place, through the forward chain with z = 0; step failures not reported.
void TransformaPuntsPerParts(const TRANSFORMACIO_COORD *t, PUNT_2D *punts, const uint32_t *n_punts_part,
                             uint32_t n_parts);
// The envelope of sixteen transformed points of the boundary replaces the envelope. 0.
int TransformaEnvolupant(const TRANSFORMACIO_COORD *t, ENVOLUPANT *env, uint32_t flags);
// The two corners to geodetic radians through the system's units-in and inverse routines: 0; 1, with the
// envelope unchanged, when the system has no inverse routine.
int EnvolupantAGeografiques(const SISTEMA_REFERENCIA *sr, ENVOLUPANT *env);
double ConverteixLongitudDestiAOrigen(const TRANSFORMACIO_COORD *t, double longitud);
double ConverteixLongitudOrigenADesti(const TRANSFORMACIO_COORD *t, double longitud);
// The point in geographic degrees through the layer's system: the system kept in the record, or one built
// for the call from its identifier (CreaSistemaReferencia flags). 0; 1 when the system is not cartographic
// or cannot be built, or its geodetic half cannot be. out null: in place.
int PuntAGeografiquesGraus(PUNT_3D *punt, const SRH_CAPA *srh, PUNT_3D *out, int flags);
// Frees both chains and the record, never the systems.
void AlliberaTransformacio(TRANSFORMACIO_COORD *t);
// Releases the transformation, then the system, then the two buffers, setting each member to null.
void AlliberaContextReprojeccio(CONTEXT_REPROJECCIO *context);
