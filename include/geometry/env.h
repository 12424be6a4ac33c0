// Envelopes: the points and the axis-aligned bounding box shared by every geometry of the system, the
// empty envelope, building, widening, uniting, intersecting and comparing envelopes, and the index of
// envelopes per block of 20, 400 and 8000 segments that lets long polylines and rings skip whole runs
// of segments.
#pragma once

#include <cstdint>

// The system's undefined double; its negative is the lower marker. An empty envelope has MinX = MinY =
// VALOR_INDEFINIT and MaxX = MaxY = -VALOR_INDEFINIT, so the first point added replaces every bound.
#define VALOR_INDEFINIT 2.9e301

struct PUNT_2D {
    double x, y;
};

struct PUNT_3D {
    double x, y, z;
};

// Field order is the order in which files embed the record: four little-endian doubles.
struct ENVOLUPANT {
    double MinX, MaxX, MinY, MaxY;
};

// Envelopes per block of segments of a geometry of one or more parts. A level pointer may hold the
// record's own address: that level's only block is then the leading whole envelope.
struct ENVOLUPANTS_BLOCS {
    ENVOLUPANT EnvTotal;
    ENVOLUPANT *Env20;
    ENVOLUPANT *Env400;
    ENVOLUPANT *Env8000;
    uint32_t NMaxEnv20;
    uint32_t NMaxEnv400;
    uint32_t NMaxEnv8000;
};

#define MIDA_BLOC_ENV_1 20
#define MIDA_BLOC_ENV_2 400
#define MIDA_BLOC_ENV_3 8000

// A value that stands for one: finite, and neither undefined marker (the metadata's own marker is the same).
bool EsDoubleDefinit(double v);
// An envelope whose four limits all stand for values (none infinite or an undefined marker).
inline bool EsEnvolupantTotDefinit(const ENVOLUPANT *e)
{
    return EsDoubleDefinit(e->MinX) && EsDoubleDefinit(e->MaxX) && EsDoubleDefinit(e->MinY) && EsDoubleDefinit(e->MaxY);
}

ENVOLUPANT *InicialitzaEnvolupant(ENVOLUPANT *env);
ENVOLUPANT *InicialitzaEnvolupantCapcalera(ENVOLUPANT *env);
ENVOLUPANT *InicialitzaEnvolupantRegistre(ENVOLUPANT *env);

// 0 done, 1 nothing done (null pointer, no point, no part).
int CalculaEnvolupantSegment(const PUNT_2D *a, const PUNT_2D *b, ENVOLUPANT *env);
int CalculaEnvolupantPunts(const PUNT_2D *punts, uint32_t n, ENVOLUPANT *env);
int CalculaEnvolupantPuntsPerParts(const PUNT_2D *punts, const uint32_t *n_vertexs, uint32_t n_parts, ENVOLUPANT *env);
int AmpliaEnvolupantAmbPunts(const PUNT_2D *punts, uint32_t n, ENVOLUPANT *env);

// Inner-loop operations: strict comparisons (a bound equal to the coordinate is kept), no test of the
// empty value; written as selections so that they compile to min and max without branches.
inline void AmpliaEnvolupantAmbPunt(const PUNT_2D *p, ENVOLUPANT *env)
{
    env->MinX = p->x < env->MinX ? p->x : env->MinX;
    env->MaxX = p->x > env->MaxX ? p->x : env->MaxX;
    env->MinY = p->y < env->MinY ? p->y : env->MinY;
    env->MaxY = p->y > env->MaxY ? p->y : env->MaxY;
}

inline void UneixEnvolupants(ENVOLUPANT *env, const ENVOLUPANT *altre)
{
    env->MinX = altre->MinX < env->MinX ? altre->MinX : env->MinX;
    env->MaxX = altre->MaxX > env->MaxX ? altre->MaxX : env->MaxX;
    env->MinY = altre->MinY < env->MinY ? altre->MinY : env->MinY;
    env->MaxY = altre->MaxY > env->MaxY ? altre->MaxY : env->MaxY;
}

inline void UneixEnvolupantsDeCapcalera(ENVOLUPANT *env, const ENVOLUPANT *altre) { UneixEnvolupants(env, altre); }

// 1 when the closed boxes meet (touching included), the intersection written when out is not null;
// 0 otherwise, nothing written. out may be a or b.
int IntersecaEnvolupants(ENVOLUPANT *out, const ENVOLUPANT *a, const ENVOLUPANT *b);
// 1 when either pointer is null; else the centre with z = 0 and 0.
int CentreEnvolupant(const ENVOLUPANT *env, PUNT_3D *centre);
// valor when a and b are the same box (tolerant double test); else 1 when a lies strictly inside b, 0 when not.
int EnvolupantDinsEnvolupant(const ENVOLUPANT *a, const ENVOLUPANT *b, int valor);
// 0 to 15: which sides the two envelopes share (single-precision tolerant test); symmetric.
int CostatsCoincidentsEnvolupants(const ENVOLUPANT *a, const ENVOLUPANT *b);

// Block envelopes. The record, or null after message 256 (the record must then be released).
ENVOLUPANTS_BLOCS *CreaEnvolupantsPerBlocs(ENVOLUPANTS_BLOCS *rec, const PUNT_2D *punts, const uint32_t *n_vertexs,
                                           uint32_t n_parts);
void AlliberaEnvolupantsPerBlocs(ENVOLUPANTS_BLOCS *rec);
// One record per part. 0 done, 1 failure (what was built stays for AlliberaVectorEnvolupantsPerBlocs).
int CreaVectorEnvolupantsPerBlocs(ENVOLUPANTS_BLOCS **vector, const PUNT_2D *punts, const uint32_t *n_vertexs,
                                  uint32_t n_parts);
void AlliberaVectorEnvolupantsPerBlocs(ENVOLUPANTS_BLOCS *vector, uint32_t n);
