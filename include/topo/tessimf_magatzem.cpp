// The pools of the arc list (vertices, Z values, attribute links, block envelopes): taking space appends,
// giving space back leaves a counted gap, and a compaction pass closes the gaps and moves the rows' offsets
// down. Rows hold offsets (see tessimf.h), so growth re-points nothing.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "general/missatge.h"
#include "geometry/env.h"
#include "topo/memoria_tessim.h"
#include "topo/tessimf.h"
#include "topo/tessimf_ordre.h"

namespace {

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

// Gives back n elements from an offset of a pool holding usats elements with lliures of them in gaps: the
// last stretch shortens the pool, any other becomes a gap. A pool left with nothing but gaps starts again
// from its beginning. 0, or 1 after internal error 486 when the stretch lies outside the used part.
int DonaTramPool(uint32_t *usats, uint32_t *lliures, uint32_t n, uint32_t offset, long linia)
{
    if (!n) return 0;
    if (uint64_t(offset) + n > *usats) {
        ErrorInternTessimf(linia);
        return 1;
    }
    if (offset + n == *usats) *usats -= n;
    else *lliures += n;
    if (*lliures == *usats) *usats = *lliures = 0;
    return 0;
}

// A row's stretch in a pool, with the row's offset field to move.
struct TramPool {
    uint32_t off, n;
    uint32_t *camp;
};

// Moves the stretches down in pool order so that they follow each other from the start. The stretches do
// not overlap (each is one row's), so moving them in increasing order never overwrites one not yet moved.
template <typename T> void TancaForats(T *pool, uint32_t *usats, uint32_t *lliures, std::vector<TramPool> &trams)
{
    std::sort(trams.begin(), trams.end(), [](const TramPool &a, const TramPool &b) { return a.off < b.off; });
    uint32_t desti = 0;
    for (const TramPool &t : trams) {
        if (t.off != desti) memmove(pool + desti, pool + t.off, size_t(t.n) * sizeof(T));
        *t.camp = desti;
        desti += t.n;
    }
    *usats = desti;
    *lliures = 0;
}

// Whether a pool's gaps are worth a pass: enough of them against both the pool and the rows walked.
bool CalCompactar(uint32_t usats, uint32_t lliures, uint32_t n_arcs)
{
    return lliures >= 4096 && 2ull * lliures >= usats && 4ull * lliures >= n_arcs;
}

// The pools chosen (bit 0 vertices, 1 Z values, 2 links, 3..5 block levels) compacted.
void CompactaPools(CONTEXT_TESSIM *c, unsigned pools)
{
    std::vector<TramPool> t;
    try {
        t.reserve(c->NArcs);
    } catch (...) {
        return; // the gaps stay: a pool with gaps is still valid
    }
    if ((pools & 1) && c->NVertexsLliures) {
        t.clear();
        for (uint32_t i = 0; i < c->NArcs; i++)
            if (c->Arc[i].NVertexs) t.push_back({c->Arc[i].Vertex, c->Arc[i].NVertexs, &c->Arc[i].Vertex});
        TancaForats(c->Vertex, &c->NVertexs, &c->NVertexsLliures, t);
    }
    if ((pools & 2) && c->NValorsZLliures) {
        t.clear();
        for (uint32_t i = 0; i < c->NArcs; i++) {
            ARC_TESSIM &a = c->Arc[i];
            if (a.NValorsZ > 0 && a.NVertexs) t.push_back({a.ValorZ, a.NVertexs * uint32_t(a.NValorsZ), &a.ValorZ});
        }
        TancaForats(c->ValorZ, &c->NValorsZ, &c->NValorsZLliures, t);
    }
    if ((pools & 4) && c->NEnllacosLliures) {
        t.clear();
        for (uint32_t i = 0; i < c->NArcs; i++)
            if (c->Arc[i].NEnllacos) t.push_back({c->Arc[i].Enllac, c->Arc[i].NEnllacos, &c->Arc[i].Enllac});
        TancaForats(c->Enllac, &c->NEnllacos, &c->NEnllacosLliures, t);
    }
    MAGATZEM_ENVOLUPANTS_BLOCS &m = c->EnvBlocs;
    for (int nivell = 0; nivell < 3; nivell++) {
        if (!(pools & (8u << nivell)) || !m.NLliures[nivell]) continue;
        t.clear();
        for (uint32_t i = 0; i < c->NArcs; i++) {
            ENVOLUPANTS_BLOCS_TESSIM &e = c->Arc[i].EnvBlocs;
            uint32_t &off = nivell == 0 ? e.Env20 : nivell == 1 ? e.Env400 : e.Env8000;
            const uint32_t n = nivell == 0 ? e.NMaxEnv20 : nivell == 1 ? e.NMaxEnv400 : e.NMaxEnv8000;
            if (n >= 2) t.push_back({off, n, &off});
        }
        TancaForats(m.Env[nivell], &m.NUsats[nivell], &m.NLliures[nivell], t);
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
    return DonaTramPool(&c->NVertexs, &c->NVertexsLliures, n, offset, __LINE__);
}

int AlliberaValorsZArc(CONTEXT_TESSIM *c, uint32_t n, uint32_t offset)
{
    return DonaTramPool(&c->NValorsZ, &c->NValorsZLliures, n, offset, __LINE__);
}

void CompactaMagatzemsTessim(CONTEXT_TESSIM *c) { CompactaPools(c, 0x3f); }

void CompactaMagatzemsTessimSiCal(CONTEXT_TESSIM *c)
{
    unsigned pools = 0;
    if (CalCompactar(c->NVertexs, c->NVertexsLliures, c->NArcs)) pools |= 1;
    if (CalCompactar(c->NValorsZ, c->NValorsZLliures, c->NArcs)) pools |= 2;
    if (CalCompactar(c->NEnllacos, c->NEnllacosLliures, c->NArcs)) pools |= 4;
    for (int nivell = 0; nivell < 3; nivell++)
        if (CalCompactar(c->EnvBlocs.NUsats[nivell], c->EnvBlocs.NLliures[nivell], c->NArcs)) pools |= 8u << nivell;
    if (pools) CompactaPools(c, pools);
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

void AlliberaEnvBlocsArc(MAGATZEM_ENVOLUPANTS_BLOCS *m, ENVOLUPANTS_BLOCS_TESSIM *env, ARC_TESSIM *, uint32_t)
{
    const uint32_t comptes[3] = {env->NMaxEnv20, env->NMaxEnv400, env->NMaxEnv8000};
    const uint32_t offsets[3] = {env->Env20, env->Env400, env->Env8000};
    for (int nivell = 0; nivell < 3; nivell++)
        if (comptes[nivell] >= 2)
            DonaTramPool(&m->NUsats[nivell], &m->NLliures[nivell], comptes[nivell], offsets[nivell], __LINE__);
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
        if (suma[i] + m->NLliures[i] != m->NUsats[i]) return 1;
    return 0;
}

void AlliberaMagatzemEnvBlocs(MAGATZEM_ENVOLUPANTS_BLOCS *m)
{
    for (int i = 0; i < 3; i++) {
        free(m->Env[i]);
        m->Env[i] = nullptr;
        m->NReservats[i] = 0;
        m->NUsats[i] = 0;
        m->NLliures[i] = 0;
    }
}

namespace {

// The block counts of a row of n vertices on the three levels.
void NivellsEnvBlocs(uint32_t n, uint32_t l[3])
{
    l[0] = l[1] = l[2] = 0;
    if (n < 2) return;
    l[0] = (n - 1 + 19) / 20;
    l[1] = (l[0] + 19) / 20;
    l[2] = (l[1] + 19) / 20;
}

// The row's envelope and block envelopes computed into the given offsets of the levels that have two
// blocks or more (the caller owns that room); the row's counts and offsets are set, the pools' counts not.
void OmpleEnvBlocs(CONTEXT_TESSIM *c, uint32_t index, const uint32_t l[3], const uint32_t off[3])
{
    ARC_TESSIM &arc = c->Arc[index];
    ENVOLUPANTS_BLOCS_TESSIM &e = arc.EnvBlocs;
    const uint32_t n = arc.NVertexs;
    const PUNT_2D *v = VertexsArc(c, &arc);
    BuidaEnvBlocsArc(&e);
    e.NMaxEnv20 = l[0];
    e.NMaxEnv400 = l[1];
    e.NMaxEnv8000 = l[2];
    if (l[0] < 2) {
        CalculaEnvolupantPunts(v, n, &e.EnvTotal);
        return;
    }
    MAGATZEM_ENVOLUPANTS_BLOCS &m = c->EnvBlocs;
    e.Env20 = off[0];
    ENVOLUPANT *b1 = m.Env[0] + off[0];
    for (uint32_t b = 0; b < l[0]; b++) {
        const uint32_t primer = b * 20, n_v = std::min<uint32_t>(21, n - primer);
        CalculaEnvolupantPunts(v + primer, n_v, &b1[b]);
    }
    const ENVOLUPANT *inferior = b1;
    uint32_t n_inferior = l[0];
    for (int nivell = 1; nivell < 3 && l[nivell] >= 2; nivell++) {
        (nivell == 1 ? e.Env400 : e.Env8000) = off[nivell];
        ENVOLUPANT *bn = m.Env[nivell] + off[nivell];
        for (uint32_t b = 0; b < l[nivell]; b++) {
            bn[b] = inferior[b * 20];
            for (uint32_t i = b * 20 + 1; i < std::min<uint32_t>(n_inferior, b * 20 + 20); i++)
                UneixEnvolupants(&bn[b], &inferior[i]);
        }
        inferior = bn;
        n_inferior = l[nivell];
    }
    e.EnvTotal = inferior[0];
    for (uint32_t i = 1; i < n_inferior; i++) UneixEnvolupants(&e.EnvTotal, &inferior[i]);
}

} // namespace

int CalculaEnvBlocsArc(CONTEXT_TESSIM *c, uint32_t index)
{
    ARC_TESSIM &arc = c->Arc[index];
    const uint32_t n = arc.NVertexs;
    if (!n) return 1;
    uint32_t l[3], off[3] = {0, 0, 0};
    NivellsEnvBlocs(n, l);
    // Room on every level first: a failure leaves the row without a block index but whole.
    for (int i = 0; i < 3; i++)
        if (l[i] >= 2 && AmpliaEnvBlocs(&c->EnvBlocs, i, l[i])) {
            BuidaEnvBlocsArc(&arc.EnvBlocs);
            CalculaEnvolupantPunts(VertexsArc(c, &arc), n, &arc.EnvBlocs.EnvTotal);
            return 2;
        }
    for (int i = 0; i < 3; i++)
        if (l[i] >= 2) off[i] = c->EnvBlocs.NUsats[i];
    OmpleEnvBlocs(c, index, l, off);
    for (int i = 0; i < 3; i++)
        if (l[i] >= 2) c->EnvBlocs.NUsats[i] += l[i];
    return 0;
}

int RecalculaEnvBlocsArc(CONTEXT_TESSIM *c, uint32_t index)
{
    ARC_TESSIM &arc = c->Arc[index];
    ENVOLUPANTS_BLOCS_TESSIM &e = arc.EnvBlocs;
    uint32_t l[3];
    NivellsEnvBlocs(arc.NVertexs, l);
    const uint32_t vells[3] = {e.NMaxEnv20, e.NMaxEnv400, e.NMaxEnv8000};
    const uint32_t offs[3] = {e.Env20, e.Env400, e.Env8000};
    bool cap = arc.NVertexs > 0;
    for (int i = 0; i < 3; i++) cap = cap && (l[i] < 2 || vells[i] >= l[i]);
    if (!cap) {
        AlliberaEnvBlocsArc(&c->EnvBlocs, &e, c->Arc, c->NArcs);
        return CalculaEnvBlocsArc(c, index);
    }
    // The row's own stretches hold the new blocks; what is left of them goes back.
    OmpleEnvBlocs(c, index, l, offs);
    for (int i = 0; i < 3; i++) {
        if (vells[i] < 2) continue;
        const uint32_t queden = l[i] >= 2 ? l[i] : 0;
        if (vells[i] > queden)
            DonaTramPool(&c->EnvBlocs.NUsats[i], &c->EnvBlocs.NLliures[i], vells[i] - queden, offs[i] + queden, __LINE__);
    }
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
    return DonaTramPool(&c->NEnllacos, &c->NEnllacosLliures, n, offset, __LINE__);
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

void AlliberaContingutArc(CONTEXT_TESSIM *c, uint32_t arc)
{
    AlliberaEnllacosArc(c, arc);
    if (c->Opcions & (TESSIM_ARCS | TESSIM_LINIES)) {
        if (c->Arc[arc].NValorsZ > 0) AlliberaValorsZDeArc(c, arc);
        AlliberaVertexsIEnvBlocsArc(c, arc);
    }
}

void EliminaArc(CONTEXT_TESSIM *c, uint32_t arc)
{
    if (arc >= c->NArcs) return;
    AlliberaContingutArc(c, arc);
    if (c->OrdreFiles) {
        memset(&c->Arc[arc], 0, sizeof(ARC_TESSIM));
        TreuFilaOrdreTessim(c, arc);
        return;
    }
    if (arc + 1 < c->NArcs)
        memmove(c->Arc + arc, c->Arc + arc + 1, size_t(c->NArcs - arc - 1) * sizeof(ARC_TESSIM));
    c->NArcs--;
    memset(&c->Arc[c->NArcs], 0, sizeof(ARC_TESSIM));
}
