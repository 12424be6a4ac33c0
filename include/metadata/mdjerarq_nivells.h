// The levels of a map-series record in the orders in which the inheritance visits them, and the one
// union loop behind every list union, with the units that a level gives its table's geometric fields. Used by
// the inheritance steps only.
#pragma once

#include <cstdint>
#include <cstring>

#include "general/missatge.h"
#include "rel/codisiso.h"
#include "metadata/metadades.h"

struct BDXP;

struct NivellHerenciaMD {
    const METADADES_CAPA *md;
    uint8_t nivell;
};

// A record of the dataset level (a Layer-sheet); the others are Series or Sheet records.
inline bool EsCapaFullMD(const METADADES_CAPA *md) { return md->hierarchyLevel == MD_SCOPE_DATASET; }

inline int SlotPropiMD(const METADADES_CAPA *md)
{
    if (EsCapaFullMD(md)) return COMPONENT_CAPA_FULL;
    return md->hierarchyLevelName == NIVELL_SERIE ? COMPONENT_SERIE : COMPONENT_FULL;
}

// A slot that the reader filled; an unfilled slot documents nothing and takes no part.
inline const METADADES_CAPA *SlotOmpletMD(const METADADES_CAPA *md, int slot)
{
    return md->NomsComponents && md->Components && md->NomsComponents[slot][0] ? &md->Components[slot] : nullptr;
}

inline int OrdreMD(const METADADES_CAPA *md, const METADADES_CAPA *propi, const int *slots, int n_slots,
                   NivellHerenciaMD *out)
{
    static const uint8_t kNivellSlot[N_COMPONENTS_MD] = {0, 2, 1, 3}; // own, Series, Sheet, Multiseries
    int n = 0;
    for (int i = 0; i < n_slots; i++) {
        const METADADES_CAPA *m = slots[i] < 0 ? propi : SlotOmpletMD(md, slots[i]);
        if (m) out[n++] = {m, slots[i] < 0 ? (uint8_t)0 : kNivellSlot[slots[i]]};
    }
    return n;
}

// Nearest first: own, Sheet, Series, Multiseries (a Series or Sheet record: own, Multiseries).
inline int OrdrePrimerMD(const METADADES_CAPA *md, const METADADES_CAPA *propi, NivellHerenciaMD *out)
{
    static const int capa[] = {-1, COMPONENT_FULL, COMPONENT_SERIE, COMPONENT_MULTISERIE};
    static const int serie[] = {-1, COMPONENT_MULTISERIE};
    return EsCapaFullMD(md) ? OrdreMD(md, propi, capa, 4, out) : OrdreMD(md, propi, serie, 2, out);
}
// Lists: Multiseries, Sheet, Series, own.
inline int OrdreUnioMD(const METADADES_CAPA *md, const METADADES_CAPA *propi, NivellHerenciaMD *out)
{
    static const int capa[] = {COMPONENT_MULTISERIE, COMPONENT_FULL, COMPONENT_SERIE, -1};
    static const int serie[] = {COMPONENT_MULTISERIE, -1};
    return EsCapaFullMD(md) ? OrdreMD(md, propi, capa, 4, out) : OrdreMD(md, propi, serie, 2, out);
}
// Quality trees, each replacing the measures of the one before: Multiseries, Series, Sheet, own.
inline int OrdreQualitatMD(const METADADES_CAPA *md, const METADADES_CAPA *propi, NivellHerenciaMD *out)
{
    static const int capa[] = {COMPONENT_MULTISERIE, COMPONENT_SERIE, COMPONENT_FULL, -1};
    static const int serie[] = {COMPONENT_MULTISERIE, -1};
    return EsCapaFullMD(md) ? OrdreMD(md, propi, capa, 4, out) : OrdreMD(md, propi, serie, 2, out);
}

template <class Te> const NivellHerenciaMD *PrimerAmbValorMD(const NivellHerenciaMD *v, int n, Te te_valor)
{
    for (int i = 0; i < n; i++)
        if (te_valor(*v[i].md)) return &v[i];
    return nullptr;
}

inline const NivellHerenciaMD *NivellMultiserieMD(const NivellHerenciaMD *v, int n)
{
    for (int i = 0; i < n; i++)
        if (v[i].nivell == 3) return &v[i];
    return nullptr;
}

// Adds each source item not yet among the first *n target items; a target full at n_max refuses the
// item (message 486) rather than writing past its array.
template <class T, class Igual, class Copia, class Nivell, class Allibera>
int AfegeixHeretatsMD(uint32_t n_origen, const T *origen, T *desti, uint8_t nivell, uint32_t *n, uint32_t n_max,
                      Igual igual, Copia copia, Nivell posa_nivell, Allibera allibera)
{
    if (!origen || !n_origen) return 0;
    if (!desti || !n) return 1;
    for (uint32_t i = 0; i < n_origen; i++) {
        bool hi_es = false;
        for (uint32_t j = 0; j < *n && !hi_es; j++) hi_es = igual(desti[j], origen[i]);
        if (hi_es) continue;
        if (*n >= n_max) {
            MostraMissatgeErrorId(486, (long)__LINE__, "mdjerarq");
            return 1;
        }
        memset((void *)&desti[*n], 0, sizeof(T));
        if (copia(desti[*n], origen[i])) {
            allibera(desti[*n]);
            memset((void *)&desti[*n], 0, sizeof(T));
            return 1;
        }
        posa_nivell(desti[*n], nivell);
        (*n)++;
    }
    return 0;
}

// The units of a table's geometric fields (areas, lengths, coordinates) made those of the layer's units, with
// ellipsoidal measures when asked; attribute fields and unknown roles keep theirs.
void UnitatsCampsGeometricsMD(BDXP *bd, const char *unitats_capa, int amb_ellipsoidals);
