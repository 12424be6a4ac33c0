// The pools of the arc list (vertices, Z values, attribute links, block envelopes) and the operations that
// keep them dense: taking space appends, giving space back closes the gap and moves down the offsets of the
// rows whose stretch lay above it. Rows hold offsets (see tessimf.h), so growth re-points nothing.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "general/missatge.h"
#include "geometry/env.h"
#include "topo/memoria_tessim.h"
#include "topo/tessimf.h"

namespace {
const char kModulTessimfMagatzem[] = "tessimf";

void ErrorInternTessimfMagatzem(long linia) { MostraMissatgeErrorId(486, linia, kModulTessimfMagatzem); }

// Grows a pool so that it holds usats + n elements: by the step, or by n when n is larger; a pool that was
// never allocated starts at its first size. The old block is freed only when the new one exists.
template <typename T>
int AmpliaPool(T **pool, uint32_t *reservats, uint32_t usats, uint32_t n, uint32_t primera, uint32_t pas)
{
    if (uint64_t(usats) + n <= *reservats && *pool) return 0;
    uint64_t nova;
    if (!*pool) nova = std::max<uint64_t>(primera, uint64_t(usats) + n);
    else nova = uint64_t(*reservats) + std::max<uint64_t>(pas, n);
    if (nova < uint64_t(usats) + n) nova = uint64_t(usats) + n;
    if (nova > UINT32_MAX) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    void *p = ReassignaZerosTessim(*pool, size_t(nova) * sizeof(T), size_t(usats) * sizeof(T));
    if (!p) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    *pool = static_cast<T *>(p);
    *reservats = uint32_t(nova);
    return 0;
}

// The rows' stretches of one pool, for closing a gap.
enum class Pool { Vertexs, ValorsZ, Enllacos };

void BaixaOffsets(CONTEXT_TESSIM *c, Pool pool, uint32_t des_de, uint32_t n)
{
    for (uint32_t i = 0; i < c->NArcs; i++) {
        ARC_TESSIM &a = c->Arc[i];
        switch (pool) {
        case Pool::Vertexs:
            if (a.NVertexs && a.Vertex >= des_de) a.Vertex -= n;
            break;
        case Pool::ValorsZ:
            if (a.NValorsZ > 0 && a.NVertexs && a.ValorZ >= des_de) a.ValorZ -= n;
            break;
        case Pool::Enllacos:
            if (a.NEnllacos && a.Enllac >= des_de) a.Enllac -= n;
            break;
        }
    }
}

} // namespace

PUNT_2D *VertexsArc(const CONTEXT_TESSIM *c, const ARC_TESSIM *arc)
{
    return arc->NVertexs && c->Vertex ? c->Vertex + arc->Vertex : nullptr;
}

double *ValorsZArc(const CONTEXT_TESSIM *c, const ARC_TESSIM *arc)
{
    return arc->NValorsZ > 0 && arc->NVertexs && c->ValorZ ? c->ValorZ + arc->ValorZ : nullptr;
}

ENLLAC_ATRIBUT *EnllacosArc(const CONTEXT_TESSIM *c, const ARC_TESSIM *arc)
{
    return arc->NEnllacos && c->Enllac ? c->Enllac + arc->Enllac : nullptr;
}

const ENVOLUPANT *EnvBlocArc(const CONTEXT_TESSIM *c, const ARC_TESSIM *arc, int nivell, uint32_t b)
{
    const ENVOLUPANTS_BLOCS_TESSIM &e = arc->EnvBlocs;
    const uint32_t n = nivell == 0 ? e.NMaxEnv20 : nivell == 1 ? e.NMaxEnv400 : e.NMaxEnv8000;
    const uint32_t off = nivell == 0 ? e.Env20 : nivell == 1 ? e.Env400 : e.Env8000;
    if (n == 1) return &e.EnvTotal;
    if (b >= n) return nullptr;
    return c->EnvBlocs.Env[nivell] + off + b;
}

int AmpliaVertexs(CONTEXT_TESSIM *c, uint32_t n)
{
    return AmpliaPool(&c->Vertex, &c->NVertexsReservats, c->NVertexs, n, N_VERTEXS_INICIALS_TESSIM,
                      N_VERTEXS_AMPLIACIO_TESSIM);
}

int AmpliaValorsZ(CONTEXT_TESSIM *c, uint32_t n)
{
    return AmpliaPool(&c->ValorZ, &c->NValorsZReservats, c->NValorsZ, n, N_VALORS_Z_INICIALS_TESSIM,
                      N_VALORS_Z_AMPLIACIO_TESSIM);
}

int AmpliaEnllacos(CONTEXT_TESSIM *c, uint32_t n)
{
    return AmpliaPool(&c->Enllac, &c->NEnllacosReservats, c->NEnllacos, n, N_ENLLACOS_INICIALS_TESSIM,
                      N_ENLLACOS_AMPLIACIO_TESSIM);
}

PUNT_2D *ReservaVertexs(CONTEXT_TESSIM *c, uint32_t n, const PUNT_2D *font)
{
    // A source inside the pool is kept as an index across the growth.
    const bool interna = font && c->Vertex && font >= c->Vertex && font < c->Vertex + c->NVertexs;
    const size_t index_font = interna ? size_t(font - c->Vertex) : 0;
    if (AmpliaVertexs(c, n)) return nullptr;
    if (interna) font = c->Vertex + index_font;
    PUNT_2D *desti = c->Vertex + c->NVertexs;
    if (font) {
        memmove(desti, font, size_t(n) * sizeof(PUNT_2D));
        c->NVertexs += n;
    } else memset(desti, 0, size_t(n) * sizeof(PUNT_2D));
    return desti;
}

double *ReservaValorsZ(CONTEXT_TESSIM *c, uint32_t n, const double *font)
{
    const bool interna = font && c->ValorZ && font >= c->ValorZ && font < c->ValorZ + c->NValorsZ;
    const size_t index_font = interna ? size_t(font - c->ValorZ) : 0;
    if (AmpliaValorsZ(c, n)) return nullptr;
    if (interna) font = c->ValorZ + index_font;
    double *desti = c->ValorZ + c->NValorsZ;
    if (font) {
        memmove(desti, font, size_t(n) * sizeof(double));
        c->NValorsZ += n;
    } else memset(desti, 0, size_t(n) * sizeof(double));
    return desti;
}

int AlliberaVertexsArc(CONTEXT_TESSIM *c, uint32_t n, uint32_t offset)
{
    if (!n) return 0;
    if (uint64_t(offset) + n > c->NVertexs) {
        ErrorInternTessimfMagatzem(__LINE__);
        return 1;
    }
    if (offset + n != c->NVertexs) {
        memmove(c->Vertex + offset, c->Vertex + offset + n, size_t(c->NVertexs - offset - n) * sizeof(PUNT_2D));
        BaixaOffsets(c, Pool::Vertexs, offset + n, n);
    }
    c->NVertexs -= n;
    return 0;
}

int AlliberaValorsZArc(CONTEXT_TESSIM *c, uint32_t n, uint32_t offset)
{
    if (!n) return 0;
    if (uint64_t(offset) + n > c->NValorsZ) {
        ErrorInternTessimfMagatzem(__LINE__);
        return 1;
    }
    if (offset + n != c->NValorsZ) {
        memmove(c->ValorZ + offset, c->ValorZ + offset + n, size_t(c->NValorsZ - offset - n) * sizeof(double));
        BaixaOffsets(c, Pool::ValorsZ, offset + n, n);
    }
    c->NValorsZ -= n;
    return 0;
}

// ---- Block envelopes ----

int InicialitzaMagatzemEnvBlocs(MAGATZEM_ENVOLUPANTS_BLOCS *m, uint32_t n)
{
    const uint64_t mides[3] = {10ull * n, n / 3 + 1, n / 8 + 1};
    const uint32_t passos[3] = {uint32_t(std::min<uint64_t>(5ull * n, UINT32_MAX)), n / 2, n / 4};
    memset(m, 0, sizeof(*m));
    for (int i = 0; i < 3; i++) {
        if (mides[i] > UINT32_MAX) {
            AlliberaMagatzemEnvBlocs(m);
            MostraMissatgeErrorId(264);
            return 1;
        }
        m->Env[i] = static_cast<ENVOLUPANT *>(AssignaZerosTessim(size_t(mides[i]), sizeof(ENVOLUPANT)));
        if (!m->Env[i]) {
            AlliberaMagatzemEnvBlocs(m);
            MostraMissatgeErrorId(264);
            return 1;
        }
        m->NReservats[i] = uint32_t(mides[i]);
        m->Pas[i] = std::max<uint32_t>(passos[i], 1);
    }
    return 0;
}

int AmpliaEnvBlocs(MAGATZEM_ENVOLUPANTS_BLOCS *m, int nivell, uint32_t n)
{
    return AmpliaPool(&m->Env[nivell], &m->NReservats[nivell], m->NUsats[nivell], n, std::max<uint32_t>(m->Pas[nivell], 1),
                      std::max<uint32_t>(m->Pas[nivell], 1));
}

namespace {
ENVOLUPANT *ReservaEnvBlocs(MAGATZEM_ENVOLUPANTS_BLOCS *m, int nivell, uint32_t n, const ENVOLUPANT *font)
{
    ENVOLUPANT *&pool = m->Env[nivell];
    const bool interna = font && pool && font >= pool && font < pool + m->NUsats[nivell];
    const size_t index_font = interna ? size_t(font - pool) : 0;
    if (AmpliaEnvBlocs(m, nivell, n)) return nullptr;
    if (interna) font = pool + index_font;
    ENVOLUPANT *desti = pool + m->NUsats[nivell];
    if (font) {
        memmove(desti, font, size_t(n) * sizeof(ENVOLUPANT));
        m->NUsats[nivell] += n;
    }
    return desti;
}
} // namespace

ENVOLUPANT *ReservaEnvBlocsNivell1(MAGATZEM_ENVOLUPANTS_BLOCS *m, uint32_t n, const ENVOLUPANT *font)
{
    return ReservaEnvBlocs(m, 0, n, font);
}
ENVOLUPANT *ReservaEnvBlocsNivell2(MAGATZEM_ENVOLUPANTS_BLOCS *m, uint32_t n, const ENVOLUPANT *font)
{
    return ReservaEnvBlocs(m, 1, n, font);
}
ENVOLUPANT *ReservaEnvBlocsNivell3(MAGATZEM_ENVOLUPANTS_BLOCS *m, uint32_t n, const ENVOLUPANT *font)
{
    return ReservaEnvBlocs(m, 2, n, font);
}
void SumaUsatsEnvBlocsNivell1(MAGATZEM_ENVOLUPANTS_BLOCS *m, uint32_t n) { m->NUsats[0] += n; }
void SumaUsatsEnvBlocsNivell2(MAGATZEM_ENVOLUPANTS_BLOCS *m, uint32_t n) { m->NUsats[1] += n; }
void SumaUsatsEnvBlocsNivell3(MAGATZEM_ENVOLUPANTS_BLOCS *m, uint32_t n) { m->NUsats[2] += n; }

void BuidaEnvBlocsArc(ENVOLUPANTS_BLOCS_TESSIM *env)
{
    env->Env20 = env->Env400 = env->Env8000 = 0;
    env->NMaxEnv20 = env->NMaxEnv400 = env->NMaxEnv8000 = 0;
}

void AlliberaEnvBlocsArc(MAGATZEM_ENVOLUPANTS_BLOCS *m, ENVOLUPANTS_BLOCS_TESSIM *env, ARC_TESSIM *arcs,
                         uint32_t n_arcs)
{
    // Level by level, each only after the one below was given back.
    for (int nivell = 0; nivell < 3; nivell++) {
        uint32_t ENVOLUPANTS_BLOCS_TESSIM::*offset = nivell == 0 ? &ENVOLUPANTS_BLOCS_TESSIM::Env20
                                                    : nivell == 1 ? &ENVOLUPANTS_BLOCS_TESSIM::Env400
                                                                  : &ENVOLUPANTS_BLOCS_TESSIM::Env8000;
        uint32_t ENVOLUPANTS_BLOCS_TESSIM::*compte = nivell == 0 ? &ENVOLUPANTS_BLOCS_TESSIM::NMaxEnv20
                                                    : nivell == 1 ? &ENVOLUPANTS_BLOCS_TESSIM::NMaxEnv400
                                                                  : &ENVOLUPANTS_BLOCS_TESSIM::NMaxEnv8000;
        const uint32_t b = env->*compte, o = env->*offset;
        if (b < 2) continue;
        if (uint64_t(o) + b > m->NUsats[nivell]) {
            ErrorInternTessimfMagatzem(__LINE__);
            continue;
        }
        if (o + b != m->NUsats[nivell]) {
            memmove(m->Env[nivell] + o, m->Env[nivell] + o + b, size_t(m->NUsats[nivell] - o - b) * sizeof(ENVOLUPANT));
            for (uint32_t i = 0; i < n_arcs; i++) {
                ENVOLUPANTS_BLOCS_TESSIM &e = arcs[i].EnvBlocs;
                if (&e != env && e.*compte > 1 && e.*offset >= o + b) e.*offset -= b;
            }
        }
        m->NUsats[nivell] -= b;
    }
    BuidaEnvBlocsArc(env);
}

int ComprovaMagatzemEnvBlocs(const MAGATZEM_ENVOLUPANTS_BLOCS *m, const ARC_TESSIM *arcs, uint32_t n_arcs)
{
    uint64_t suma[3] = {0, 0, 0};
    for (uint32_t i = 0; i < n_arcs; i++) {
        const ENVOLUPANTS_BLOCS_TESSIM &e = arcs[i].EnvBlocs;
        if (e.NMaxEnv20 != 1) suma[0] += e.NMaxEnv20;
        if (e.NMaxEnv400 != 1) suma[1] += e.NMaxEnv400;
        if (e.NMaxEnv8000 != 1) suma[2] += e.NMaxEnv8000;
    }
    for (int i = 0; i < 3; i++)
        if (suma[i] != m->NUsats[i]) return 1;
    return 0;
}

void AlliberaMagatzemEnvBlocs(MAGATZEM_ENVOLUPANTS_BLOCS *m)
{
    for (int i = 0; i < 3; i++) {
        free(m->Env[i]);
        m->Env[i] = nullptr;
        m->NReservats[i] = 0;
        m->NUsats[i] = 0;
    }
}

int CalculaEnvBlocsArc(CONTEXT_TESSIM *c, uint32_t index)
{
    ARC_TESSIM &arc = c->Arc[index];
    ENVOLUPANTS_BLOCS_TESSIM &e = arc.EnvBlocs;
    const uint32_t n = arc.NVertexs;
    if (!n) return 1;
    const uint32_t s = n - 1;
    const uint32_t l1 = (s + 19) / 20, l2 = (l1 + 19) / 20, l3 = (l2 + 19) / 20;
    const PUNT_2D *v = VertexsArc(c, &arc);
    BuidaEnvBlocsArc(&e);
    if (l1 < 2) {
        CalculaEnvolupantPunts(v, n, &e.EnvTotal);
        e.NMaxEnv20 = l1;
        e.NMaxEnv400 = l2;
        e.NMaxEnv8000 = l3;
        return 0;
    }
    const uint32_t nivells[3] = {l1, l2, l3};
    // Room on every level first: a failure leaves the row without a block index but whole.
    for (int i = 0; i < 3; i++)
        if (nivells[i] >= 2 && AmpliaEnvBlocs(&c->EnvBlocs, i, nivells[i])) {
            CalculaEnvolupantPunts(v, n, &e.EnvTotal);
            return 2;
        }
    MAGATZEM_ENVOLUPANTS_BLOCS &m = c->EnvBlocs;
    e.Env20 = m.NUsats[0];
    ENVOLUPANT *b1 = m.Env[0] + e.Env20;
    for (uint32_t b = 0; b < l1; b++) {
        const uint32_t primer = b * 20, n_v = std::min<uint32_t>(21, n - primer);
        CalculaEnvolupantPunts(v + primer, n_v, &b1[b]);
    }
    m.NUsats[0] += l1;
    e.NMaxEnv20 = l1;
    const ENVOLUPANT *inferior = b1;
    uint32_t n_inferior = l1;
    for (int nivell = 1; nivell < 3; nivell++) {
        const uint32_t l = nivells[nivell];
        uint32_t &compte = nivell == 1 ? e.NMaxEnv400 : e.NMaxEnv8000;
        uint32_t &offset = nivell == 1 ? e.Env400 : e.Env8000;
        if (l < 2) {
            e.EnvTotal = inferior[0];
            for (uint32_t i = 1; i < n_inferior; i++) UneixEnvolupants(&e.EnvTotal, &inferior[i]);
            compte = l;
            if (nivell == 1) e.NMaxEnv8000 = l3;
            return 0;
        }
        offset = m.NUsats[nivell];
        ENVOLUPANT *bn = m.Env[nivell] + offset;
        for (uint32_t b = 0; b < l; b++) {
            bn[b] = inferior[b * 20];
            for (uint32_t i = b * 20 + 1; i < std::min<uint32_t>(n_inferior, b * 20 + 20); i++)
                UneixEnvolupants(&bn[b], &inferior[i]);
        }
        m.NUsats[nivell] += l;
        compte = l;
        inferior = bn;
        n_inferior = l;
    }
    e.EnvTotal = inferior[0];
    for (uint32_t i = 1; i < n_inferior; i++) UneixEnvolupants(&e.EnvTotal, &inferior[i]);
    return 0;
}

// ---- Links ----

ENLLAC_ATRIBUT *ReservaEnllacosAtribut(CONTEXT_TESSIM *c, uint32_t n, const ENLLAC_ATRIBUT *font)
{
    if (!n || !font) return c->Enllac ? c->Enllac + c->NEnllacos : nullptr;
    const bool interna = c->Enllac && font >= c->Enllac && font < c->Enllac + c->NEnllacos;
    const size_t index_font = interna ? size_t(font - c->Enllac) : 0;
    if (AmpliaEnllacos(c, n)) return nullptr;
    if (interna) font = c->Enllac + index_font;
    ENLLAC_ATRIBUT *desti = c->Enllac + c->NEnllacos;
    memmove(desti, font, size_t(n) * sizeof(ENLLAC_ATRIBUT));
    c->NEnllacos += n;
    return desti;
}

int AlliberaEnllacosAtribut(CONTEXT_TESSIM *c, uint32_t n, uint32_t offset)
{
    if (!n) return 0;
    if (uint64_t(offset) + n > c->NEnllacos) {
        ErrorInternTessimfMagatzem(__LINE__);
        return 1;
    }
    if (offset + n != c->NEnllacos) {
        memmove(c->Enllac + offset, c->Enllac + offset + n, size_t(c->NEnllacos - offset - n) * sizeof(ENLLAC_ATRIBUT));
        BaixaOffsets(c, Pool::Enllacos, offset + n, n);
    }
    c->NEnllacos -= n;
    return 0;
}

void AlliberaEnllacosArc(CONTEXT_TESSIM *c, uint32_t arc)
{
    ARC_TESSIM &a = c->Arc[arc];
    if (a.NEnllacos && c->Enllac) {
        const uint32_t n = a.NEnllacos, o = a.Enllac;
        a.NEnllacos = 0; // out of the re-pointing: its stretch is the one that goes
        AlliberaEnllacosAtribut(c, n, o);
    }
    BuidaEnllacosArc(c, arc);
}

void AlliberaValorsZDeArc(CONTEXT_TESSIM *c, uint32_t arc)
{
    ARC_TESSIM &a = c->Arc[arc];
    if (a.NValorsZ > 0 && a.NVertexs && c->ValorZ) {
        const uint32_t n = a.NVertexs * uint32_t(a.NValorsZ), o = a.ValorZ;
        a.NValorsZ = 0;
        AlliberaValorsZArc(c, n, o);
    }
    BuidaValorsZArc(c, arc);
}

void AlliberaVertexsIEnvBlocsArc(CONTEXT_TESSIM *c, uint32_t arc)
{
    ARC_TESSIM &a = c->Arc[arc];
    if (a.NVertexs && c->Vertex) {
        const uint32_t n = a.NVertexs, o = a.Vertex;
        // Its Z values are addressed through its vertex count: they go first.
        if (a.NValorsZ > 0) AlliberaValorsZDeArc(c, arc);
        a.NVertexs = 0;
        AlliberaVertexsArc(c, n, o);
    }
    AlliberaEnvBlocsArc(&c->EnvBlocs, &a.EnvBlocs, c->Arc, c->NArcs);
    BuidaVertexsArc(c, arc);
}

void EliminaArc(CONTEXT_TESSIM *c, uint32_t arc)
{
    if (arc >= c->NArcs) return;
    AlliberaEnllacosArc(c, arc);
    if (c->Opcions & (TESSIM_ARCS | TESSIM_LINIES)) {
        if (c->Arc[arc].NValorsZ > 0) AlliberaValorsZDeArc(c, arc);
        AlliberaVertexsIEnvBlocsArc(c, arc);
    }
    if (arc + 1 < c->NArcs)
        memmove(c->Arc + arc, c->Arc + arc + 1, size_t(c->NArcs - arc - 1) * sizeof(ARC_TESSIM));
    c->NArcs--;
    memset(&c->Arc[c->NArcs], 0, sizeof(ARC_TESSIM));
}
