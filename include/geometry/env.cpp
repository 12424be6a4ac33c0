// Envelopes and block envelopes. The operations on single envelopes are plain functions on caller-owned
// records: none allocates, reports or keeps state. The block index allocates its three level arrays and
// reports a failed allocation with message 256.
#include "geometry/env.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "general/numeric.h"
#include "geometry/avisgeo.h"

namespace {

const double kEpsDouble = 2.220446049250313e-16; // 2^-52
const double kEpsFloat = 1.1920928955078125e-7;  // 2^-23

// Tolerant equality of one bound: exact zeros, both inside the near-zero band, or relative.
bool BoundIgual(double u, double v, double eps, double banda)
{
    if (u == 0 && v == 0) return true;
    double limit = eps * FACTOR_TOLERANCIA;
    if (u >= -banda && u <= banda && v >= -banda && v <= banda && std::fabs(u) <= limit && std::fabs(v) <= limit)
        return true;
    return std::fabs(u - v) <= MaximDouble(std::fabs(u), std::fabs(v)) * eps * FACTOR_TOLERANCIA;
}

inline bool IgualDouble(double u, double v) { return BoundIgual(u, v, kEpsDouble, 1e-9); }
inline bool IgualFloat(double u, double v) { return BoundIgual(u, v, kEpsFloat, 1e-4); }

} // namespace

bool EsDoubleDefinit(double v)
{
    return std::isfinite(v) && !DoublesIguals(v, VALOR_INDEFINIT) && !DoublesIguals(v, -VALOR_INDEFINIT);
}

ENVOLUPANT *InicialitzaEnvolupant(ENVOLUPANT *env)
{
    env->MinX = env->MinY = VALOR_INDEFINIT;
    env->MaxX = env->MaxY = -VALOR_INDEFINIT;
    return env;
}

ENVOLUPANT *InicialitzaEnvolupantCapcalera(ENVOLUPANT *env) { return InicialitzaEnvolupant(env); }
ENVOLUPANT *InicialitzaEnvolupantRegistre(ENVOLUPANT *env) { return InicialitzaEnvolupant(env); }

int CalculaEnvolupantSegment(const PUNT_2D *a, const PUNT_2D *b, ENVOLUPANT *env)
{
    if (!a || !b || !env) return 1;
    if (a->x < b->x) {
        env->MinX = a->x;
        env->MaxX = b->x;
    } else {
        env->MinX = b->x;
        env->MaxX = a->x;
    }
    if (a->y < b->y) {
        env->MinY = a->y;
        env->MaxY = b->y;
    } else {
        env->MinY = b->y;
        env->MaxY = a->y;
    }
    return 0;
}

int CalculaEnvolupantPunts(const PUNT_2D *punts, uint32_t n, ENVOLUPANT *env)
{
    if (n == 0 || !punts || !env) return 1;
    // Widened in a local record: the compiler keeps it in registers.
    ENVOLUPANT e = {punts[0].x, punts[0].x, punts[0].y, punts[0].y};
    for (uint32_t i = 1; i < n; i++) AmpliaEnvolupantAmbPunt(&punts[i], &e);
    *env = e;
    return 0;
}

int CalculaEnvolupantPuntsPerParts(const PUNT_2D *punts, const uint32_t *n_vertexs, uint32_t n_parts, ENVOLUPANT *env)
{
    if (n_parts == 0 || !n_vertexs || !env) return 1;
    InicialitzaEnvolupant(env);
    const PUNT_2D *p = punts;
    for (uint32_t i = 0; i < n_parts; i++) {
        if (n_vertexs[i] && !p) return 1;
        for (uint32_t j = 0; j < n_vertexs[i]; j++, p++) AmpliaEnvolupantAmbPunt(p, env);
    }
    return 0;
}

int AmpliaEnvolupantAmbPunts(const PUNT_2D *punts, uint32_t n, ENVOLUPANT *env)
{
    if (!punts || !env) return 1;
    ENVOLUPANT e = *env;
    for (uint32_t i = 0; i < n; i++) AmpliaEnvolupantAmbPunt(&punts[i], &e);
    *env = e;
    return 0;
}

int IntersecaEnvolupants(ENVOLUPANT *out, const ENVOLUPANT *a, const ENVOLUPANT *b)
{
    if (!(a->MaxX >= b->MinX && b->MaxX >= a->MinX && a->MaxY >= b->MinY && b->MaxY >= a->MinY)) return 0;
    if (!out) return 1;
    // Each bound from the inputs' same bound only, so out may alias either input.
    double min_x = a->MinX >= b->MinX ? a->MinX : b->MinX;
    double max_x = a->MaxX >= b->MaxX ? b->MaxX : a->MaxX;
    double min_y = a->MinY >= b->MinY ? a->MinY : b->MinY;
    double max_y = a->MaxY >= b->MaxY ? b->MaxY : a->MaxY;
    out->MinX = min_x;
    out->MaxX = max_x;
    out->MinY = min_y;
    out->MaxY = max_y;
    return 1;
}

int CentreEnvolupant(const ENVOLUPANT *env, PUNT_3D *centre)
{
    if (!env || !centre) return 1;
    centre->x = (env->MaxX + env->MinX) * 0.5;
    centre->y = (env->MaxY + env->MinY) * 0.5;
    centre->z = 0;
    return 0;
}

int EnvolupantDinsEnvolupant(const ENVOLUPANT *a, const ENVOLUPANT *b, int valor)
{
    if (IgualDouble(a->MinX, b->MinX) && IgualDouble(a->MinY, b->MinY) && IgualDouble(a->MaxX, b->MaxX) &&
        IgualDouble(a->MaxY, b->MaxY))
        return valor;
    return (a->MinX > b->MinX && a->MaxX < b->MaxX && a->MinY > b->MinY && a->MaxY < b->MaxY) ? 1 : 0;
}

int CostatsCoincidentsEnvolupants(const ENVOLUPANT *a, const ENVOLUPANT *b)
{
    bool min_x = IgualFloat(a->MinX, b->MinX), max_x = IgualFloat(a->MaxX, b->MaxX);
    bool min_y = IgualFloat(a->MinY, b->MinY), max_y = IgualFloat(a->MaxY, b->MaxY);
    // Indexed by the pattern MinX MaxX MinY MaxY (bit 3 down to bit 0, set when equal).
    static const int kCodi[16] = {
        14, // differs everywhere
        8,  // MaxY only: top side
        9,  // MinY only: bottom side
        13, // full height, neither left nor right
        11, // MaxX only: right side
        1,  // MaxX, MaxY: top-right corner
        3,  // MaxX, MinY: bottom-right corner
        7,  // full height, right
        10, // MinX only: left side
        0,  // MinX, MaxY: top-left corner
        2,  // MinX, MinY: bottom-left corner
        6,  // full height, left
        12, // full width, neither top nor bottom
        4,  // full width, top
        5,  // full width, bottom
        15, // same box
    };
    return kCodi[(min_x ? 8 : 0) | (max_x ? 4 : 0) | (min_y ? 2 : 0) | (max_y ? 1 : 0)];
}

// Block envelopes.

namespace {

uint32_t NBlocs(uint32_t n, uint32_t mida) { return n / mida + (n % mida ? 1 : 0); }

// Makes a level's array hold at least n envelopes. A pointer to the record itself is never reallocated:
// a fresh array takes its place when more than its capacity is needed.
bool PreparaNivell(ENVOLUPANTS_BLOCS *rec, ENVOLUPANT **nivell, uint32_t *capacitat, uint64_t n, bool nou)
{
    if (n > UINT32_MAX || n * sizeof(ENVOLUPANT) > SIZE_MAX / 2) {
        MostraErrorMancaMemoriaBytes(n * sizeof(ENVOLUPANT));
        return false;
    }
    bool propi = (void *)*nivell == (void *)rec;
    // The record's own envelope holds one block, whatever capacity it is given.
    uint32_t capacitat_real = propi ? 1 : *capacitat;
    if (!nou && capacitat_real >= n) return true;
    if (n == 0) {
        // A level that needs no block needs no array.
        if (nou) {
            *nivell = nullptr;
            *capacitat = 0;
        }
        return true;
    }
    size_t bytes = size_t(n) * sizeof(ENVOLUPANT);
    ENVOLUPANT *nova;
    if (nou || propi || !*nivell)
        nova = (ENVOLUPANT *)malloc(bytes);
    else
        nova = (ENVOLUPANT *)realloc(*nivell, bytes);
    if (!nova) {
        if (nou || propi) *nivell = nullptr, *capacitat = 0;
        MostraErrorMancaMemoriaBytes(bytes);
        return false;
    }
    *nivell = nova;
    *capacitat = uint32_t(n);
    return true;
}

} // namespace

ENVOLUPANTS_BLOCS *CreaEnvolupantsPerBlocs(ENVOLUPANTS_BLOCS *rec, const PUNT_2D *punts, const uint32_t *n_vertexs,
                                           uint32_t n_parts)
{
    if (!rec) return nullptr;
    if (n_parts == 0) return rec;
    if (!n_vertexs) return nullptr;

    uint64_t n20 = 0, n400 = 0, n8000 = 0;
    for (uint32_t p = 0; p < n_parts; p++) {
        n20 += NBlocs(n_vertexs[p], MIDA_BLOC_ENV_1);
        n400 += NBlocs(n_vertexs[p], MIDA_BLOC_ENV_2);
        n8000 += NBlocs(n_vertexs[p], MIDA_BLOC_ENV_3);
    }
    bool nou = rec->Env20 == nullptr;
    if (nou) {
        // A fresh record: the three levels are allocated together; the higher levels hold nothing yet.
        rec->Env400 = rec->Env8000 = nullptr;
        rec->NMaxEnv400 = rec->NMaxEnv8000 = 0;
    }
    if (!PreparaNivell(rec, &rec->Env20, &rec->NMaxEnv20, n20, nou)) return nullptr;
    if (!PreparaNivell(rec, &rec->Env400, &rec->NMaxEnv400, n400, nou)) return nullptr;
    if (!PreparaNivell(rec, &rec->Env8000, &rec->NMaxEnv8000, n8000, nou)) return nullptr;

    // A level that is the record's own whole envelope is built in a scratch envelope: the levels must not
    // overwrite one another, and the whole envelope written last equals that single block anyway.
    ENVOLUPANT *propi = &rec->EnvTotal, s20, s400, s8000;
    ENVOLUPANT *e20 = rec->Env20 == propi ? &s20 : rec->Env20;
    ENVOLUPANT *e400 = rec->Env400 == propi ? &s400 : rec->Env400;
    ENVOLUPANT *e8000 = rec->Env8000 == propi ? &s8000 : rec->Env8000;
    const PUNT_2D *inici = punts;
    uint32_t o20 = 0, o400 = 0, o8000 = 0;
    for (uint32_t p = 0; p < n_parts; p++) {
        uint32_t n = n_vertexs[p];
        uint32_t b20 = NBlocs(n, MIDA_BLOC_ENV_1), b400 = NBlocs(n, MIDA_BLOC_ENV_2),
                 b8000 = NBlocs(n, MIDA_BLOC_ENV_3);
        uint32_t q = n / MIDA_BLOC_ENV_1, r = n % MIDA_BLOC_ENV_1;
        for (uint32_t k = 0; k < q; k++) {
            uint32_t npunts = (k == q - 1 && r == 0) ? MIDA_BLOC_ENV_1 : MIDA_BLOC_ENV_1 + 1;
            CalculaEnvolupantPunts(inici + size_t(k) * MIDA_BLOC_ENV_1, npunts, &e20[o20 + k]);
        }
        if (r > 0) CalculaEnvolupantPunts(inici + size_t(q) * MIDA_BLOC_ENV_1, r, &e20[o20 + q]);

        for (uint32_t k = 0; k < b400; k++) InicialitzaEnvolupant(&e400[o400 + k]);
        for (uint32_t j = 0; j < b20; j++) UneixEnvolupants(&e400[o400 + j / 20], &e20[o20 + j]);
        for (uint32_t k = 0; k < b8000; k++) InicialitzaEnvolupant(&e8000[o8000 + k]);
        for (uint32_t j = 0; j < b400; j++) UneixEnvolupants(&e8000[o8000 + j / 20], &e400[o400 + j]);

        inici += n;
        o20 += b20;
        o400 += b400;
        o8000 += b8000;
    }
    ENVOLUPANT total;
    InicialitzaEnvolupant(&total);
    for (uint32_t k = 0; k < o8000; k++) UneixEnvolupants(&total, &e8000[k]);
    rec->EnvTotal = total;
    return rec;
}

void AlliberaEnvolupantsPerBlocs(ENVOLUPANTS_BLOCS *rec)
{
    if (!rec) return;
    ENVOLUPANT *propi = &rec->EnvTotal;
    if (rec->Env20 && rec->Env20 != propi) free(rec->Env20);
    if (rec->Env400 && rec->Env400 != propi) free(rec->Env400);
    if (rec->Env8000 && rec->Env8000 != propi) free(rec->Env8000);
    memset(rec, 0, sizeof *rec);
}

int CreaVectorEnvolupantsPerBlocs(ENVOLUPANTS_BLOCS **vector, const PUNT_2D *punts, const uint32_t *n_vertexs,
                                  uint32_t n_parts)
{
    if (!vector) return 1;
    *vector = nullptr;
    if (n_parts == 0) return 0;
    if (!n_vertexs) return 1;
    *vector = (ENVOLUPANTS_BLOCS *)calloc(n_parts, sizeof(ENVOLUPANTS_BLOCS));
    if (!*vector) {
        MostraErrorMancaMemoriaBytes(uint64_t(n_parts) * sizeof(ENVOLUPANTS_BLOCS));
        return 1;
    }
    const PUNT_2D *inici = punts;
    for (uint32_t p = 0; p < n_parts; p++) {
        if (!CreaEnvolupantsPerBlocs(&(*vector)[p], inici, &n_vertexs[p], 1)) return 1;
        inici += n_vertexs[p];
    }
    return 0;
}

void AlliberaVectorEnvolupantsPerBlocs(ENVOLUPANTS_BLOCS *vector, uint32_t n)
{
    if (!vector) return;
    for (uint32_t i = 0; i < n; i++) AlliberaEnvolupantsPerBlocs(&vector[i]);
    free(vector);
}
