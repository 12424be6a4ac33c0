// The record comparisons that decide, in a rebuild, whether an arc still separates two polygons.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/lect_dbf.h"
#include "topo/ciclarX.h"
#include "general/textcomu.h"
#include "vector/TopDBF.h"

namespace {

// Attribute fields: every field but the graphic identifier and the geometry and topology fields.
bool EsCampAtribut(const BDXP *t, uint32_t i) { return i != t->IdGrafic && !t->Camp[i].TipusCampGeoTopo; }

// Record k of a polygon, from the records in memory when they hold it, else from the table.
bool Registre(BDXP *t, const INDEX_ID_GRAFIC &ix, uint32_t k, char *buffer, const char *registres, uint32_t n_registres)
{
    // The offsets are unsigned, so an entry before the table's first record would wrap to a huge
    // number; a zero record size would divide by zero.
    if (!t->BytesPerRegistre || ix.OffsetPrimerRegistre < t->OffsetPrimerRegistre) return false;
    // With records of 50 bytes starting at 321, an entry at 471 and k = 1 give (471 - 321) / 50 +
    // 1 = record 4.
    const uint64_t r = (uint64_t(ix.OffsetPrimerRegistre) - t->OffsetPrimerRegistre) / t->BytesPerRegistre + k;
    if (registres && r < n_registres) {
        memcpy(buffer, registres + size_t(r) * t->BytesPerRegistre, t->BytesPerRegistre);
        return true;
    }
    // A number above 32 bits would be cut by the cast and read some other record.
    return r <= UINT32_MAX && LlegeixRegistreBDXP(t, uint32_t(r), buffer) != 0;
}

} // namespace

// A table without attribute fields makes every record blank, since nothing is left to test.
int EsRegistreBuit(const BDXP *t, const char *registre)
{
    for (uint32_t i = 0; i < t->ncamps; i++)
        if (EsCampAtribut(t, i) && !EsCampDEspaisONuls(registre + t->Camp[i].BytesAcumulats, t->Camp[i].BytesPerCamp)) return 0;
    return 1;
}

// A field that is blank on either side agrees with whatever the other holds. This is not
// transitive: a blank agrees with both "A" and "B", which differ from each other.
int SonRegistresIgualsAmbBlancs(const BDXP *t, const char *a, const char *b)
{
    for (uint32_t i = 0; i < t->ncamps; i++) {
        if (!EsCampAtribut(t, i)) continue;
        const CAMP_BDXP &k = t->Camp[i];
        const char *x = a + k.BytesAcumulats, *y = b + k.BytesAcumulats;
        if (memcmp(x, y, k.BytesPerCamp) && !EsCampDEspaisONuls(x, k.BytesPerCamp) && !EsCampDEspaisONuls(y, k.BytesPerCamp)) return 0;
    }
    return 1;
}

// Strict test on raw bytes: "1 " and " 1" differ, and so do a field of spaces and one of nulls.
int SonRegistresIguals(const BDXP *t, const char *a, const char *b)
{
    for (uint32_t i = 0; i < t->ncamps; i++)
        if (EsCampAtribut(t, i) && memcmp(a + t->Camp[i].BytesAcumulats, b + t->Camp[i].BytesAcumulats, t->Camp[i].BytesPerCamp))
            return 0;
    return 1;
}

// Compares the two lists as sets, so order and repetitions do not count: {A, A, B} equals {B, A}.
// Returns 1 when equal.
int ComparaValorsPoligons(uint32_t n_esquerra, char *const *esquerra, uint32_t n_dreta, char *const *dreta)
{
    if (!n_esquerra && !n_dreta) return 1;
    if (!n_esquerra || !n_dreta) return 0;
    auto Conte = [](const char *v, uint32_t n, char *const *llista) {
        for (uint32_t k = 0; k < n; k++)
            if (!strcmp(v, llista[k])) return true;
        return false;
    };
    for (uint32_t k = 0; k < n_esquerra; k++)
        if (!Conte(esquerra[k], n_dreta, dreta)) return 0;
    // The second direction is needed: {A} lies within {A, B}, yet the polygons differ.
    for (uint32_t k = 0; k < n_dreta; k++)
        if (!Conte(dreta[k], n_esquerra, esquerra)) return 0;
    return 1;
}

// Returns 1 for equal values, 0 for different ones and -1 for an unreadable cell, so callers must
// test the sign before taking the result as true. Both sides must be valid polygons. The left
// buffers come first here, but second in the other two polygon comparisons.
int ComparaValorsCampPoligons(BDXP *t, const INDEX_ID_GRAFIC *index, const COSTATS_ARC &parell, char **esquerra,
                              char **dreta, int32_t taula, uint32_t camp)
{
    const INDEX_ID_GRAFIC &a = index[parell.PolEsquerre], &b = index[parell.PolDret];
    for (uint32_t k = 0; k < a.NRegistresId; k++)
        if (!LlegeixCellaDUnIdGrafic_DBF(esquerra[k], t, taula, camp, int32_t(k), -int64_t(a.OffsetPrimerRegistre), a.NRegistresId))
            return -1;
    for (uint32_t k = 0; k < b.NRegistresId; k++)
        if (!LlegeixCellaDUnIdGrafic_DBF(dreta[k], t, taula, camp, int32_t(k), -int64_t(b.OffsetPrimerRegistre), b.NRegistresId))
            return -1;
    return ComparaValorsPoligons(a.NRegistresId, esquerra, b.NRegistresId, dreta);
}

// Returns 0 when the counts agree and each right record has an identical left one, 1 when they
// match only through blanks or the counts differ, 2 when a right record has no match and 3 when a
// record cannot be read. PreparaCiclar drops an arc only on 0.
int ComparaRegistresPoligons(BDXP *t, const INDEX_ID_GRAFIC *index, const COSTATS_ARC &parell, char **dreta, char **esquerra,
                             const char *registres, uint32_t n_registres)
{
    const INDEX_ID_GRAFIC &a = index[parell.PolEsquerre], &b = index[parell.PolDret];
    for (uint32_t k = 0; k < a.NRegistresId; k++)
        if (!Registre(t, a, k, esquerra[k], registres, n_registres)) return 3;
    for (uint32_t k = 0; k < b.NRegistresId; k++)
        if (!Registre(t, b, k, dreta[k], registres, n_registres)) return 3;
    auto Troba = [&](const char *r, int (*igual)(const BDXP *, const char *, const char *)) {
        for (uint32_t k = 0; k < a.NRegistresId; k++)
            if (igual(t, esquerra[k], r)) return true;
        return false;
    };
    for (uint32_t k = 0; k < b.NRegistresId; k++)
        if (!Troba(dreta[k], SonRegistresIgualsAmbBlancs)) return 2;
    if (a.NRegistresId != b.NRegistresId) return 1;
    for (uint32_t k = 0; k < b.NRegistresId; k++)
        if (!Troba(dreta[k], SonRegistresIguals)) return 1;
    return 0;
}

// Asked after ComparaRegistresPoligons returned 0, and relies on the right records it left in the
// buffers. Returns 1 to keep an arc that borders polygon 0 when the first right record holds some
// attribute.
int MantenirArcEntreRegistresIguals(const BDXP *t, const COSTATS_ARC &parell, uint32_t n_registres_dreta, char *const *dreta)
{
    if (parell.PolEsquerre != 0 && parell.PolDret != 0) return 0;
    // Without a record on the second side there is nothing to test: blank, whatever an earlier comparison
    // left in the buffer.
    if (!n_registres_dreta) return 0;
    return EsRegistreBuit(t, dreta[0]) ? 0 : 1;
}

int ComparaValorsAccesPoligons(const RESOLUCIO_ACCES_CAMP_BD4 *r, const ID_RESOLUCIO *index, const COSTATS_ARC &parell,
                               char **dreta, char **esquerra)
{
    // The value texts of a polygon's rows, cut to the value width.
    auto Copia = [&](int32_t p, char **buffers) -> uint32_t {
        const ID_RESOLUCIO &ix = index[p];
        if (!ix.n || ix.primera == UINT32_MAX) return 0;
        uint32_t n = 0;
        // A polygon's rows are consecutive from its first one; the count returned is of the
        // buffers really filled.
        for (uint32_t f = ix.primera; f < r->n && n < ix.n; f++, n++) {
            const ENTRADA_RESOLUCIO_ACCES_CAMP_BD4 &e = r->entrada[f];
            // One byte of the width is left out: a width of 10 keeps 9 characters, and 0 or 1
            // turns every value into empty text.
            const uint32_t w = r->AmpladaValor ? r->AmpladaValor - 1 : 0;
            // A row without a value compares equal to one whose value is empty.
            const char *v = e.SenseValor || !e.valor ? "" : e.valor;
            size_t k = 0;
            for (; k < w && v[k]; k++) buffers[n][k] = v[k];
            buffers[n][k] = '\0';
        }
        return n;
    };
    const uint32_t na = Copia(parell.PolEsquerre, esquerra), nb = Copia(parell.PolDret, dreta);
    return ComparaValorsPoligons(na, esquerra, nb, dreta);
}
