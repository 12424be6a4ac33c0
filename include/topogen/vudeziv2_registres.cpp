// Record images of an attribute transfer's result table: the has-data, compatibility and coherence tests,
// the merge of a receptor element's records with its donors', and the clean-ups after it.
#include "topogen/vudeziv2_registres.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "general/missatge.h"

namespace {

// Keeps lists of fixed-length text records and tests, merges and thins them through a layout that
// gives each field's offset, width and origin. The blank-field test underlies the data,
// compatibility and coherence tests, and these in turn decide what the merge joins and what the
// clean-ups drop. A list is one block plus a table of pointers into it; growing may move the
// block, so the pointers are rebuilt. The clean-ups move record bytes towards the front and lower
// N, leaving pointers and capacity alone. Donor lists also carry each donor's range, which has to
// follow those moves.
bool EsBlancTransferencia(char c) { return c == ' ' || c == '\t' || c == '\0'; }

bool CampBuit(const char *r, const CAMP_BDXP &c)
{
    for (uint32_t k = 0; k < c.BytesPerCamp; k++)
        if (!EsBlancTransferencia(r[c.BytesAcumulats + k])) return false;
    return true;
}

// Pointer i always stands for slot i of the block; code that reorders records must move bytes, not
// pointers, or the next growth would undo it.
void RecolocaPunters(LLISTA_REGISTRES_RESULTAT *l)
{
    for (uint32_t i = 0; i < l->Capacitat; i++) l->Registre[i] = l->Bloc + (size_t)i * l->Longitud;
}

} // namespace

int CreaLlistaRegistres(LLISTA_REGISTRES_RESULTAT *l, uint32_t capacitat, uint32_t longitud)
{
    // Whatever the list held is overwritten, not freed, so it must not own memory on entry.
    memset(l, 0, sizeof *l);
    l->Longitud = longitud;
    return AmpliaLlistaRegistresResultat(l, capacitat ? capacitat : 1);
}

void AlliberaLlistaRegistres(LLISTA_REGISTRES_RESULTAT *l)
{
    free(l->Registre);
    free(l->Bloc);
    // The record length outlives the release, so the same list can be grown and filled again.
    const uint32_t longitud = l->Longitud;
    memset(l, 0, sizeof *l);
    l->Longitud = longitud;
}

int AmpliaLlistaRegistresResultat(LLISTA_REGISTRES_RESULTAT *l, uint32_t capacitat)
{
    if (capacitat <= l->Capacitat) return 0;
    const size_t longitud = l->Longitud ? l->Longitud : 1;
    // The size is bounded by division before the product is formed, so the multiplication below
    // cannot wrap.
    if ((size_t)capacitat > SIZE_MAX / longitud / 2) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    char *bloc = static_cast<char *>(realloc(l->Bloc, (size_t)capacitat * longitud));
    if (!bloc) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    l->Bloc = bloc;
    char **punters = static_cast<char **>(realloc(l->Registre, sizeof(char *) * capacitat));
    if (!punters) {
        // The block may already have moved although the pointer table did not grow; the old
        // pointers are set to the new block and Capacitat stays, which keeps the list usable.
        RecolocaPunters(l);
        MostraMissatgeErrorId(264);
        return 1;
    }
    l->Registre = punters;
    l->Capacitat = capacitat;
    RecolocaPunters(l);
    return 0;
}

int AfegeixRegistreALlista(LLISTA_REGISTRES_RESULTAT *l, const char *registre)
{
    if (l->N == l->Capacitat) {
        // Capacity runs 1, 3, 7, 15; the added one lets a released list with capacity 0 grow, and
        // near the top it stops at UINT32_MAX instead of wrapping.
        const uint32_t nova = l->Capacitat > UINT32_MAX / 2 ? UINT32_MAX : 2 * l->Capacitat + 1;
        if (nova == l->Capacitat || AmpliaLlistaRegistresResultat(l, nova)) {
            if (nova == l->Capacitat) MostraMissatgeErrorId(264);
            return 1;
        }
    }
    // The record must not lie in this same list, since the growth above may have moved the block
    // it points into.
    memcpy(l->Registre[l->N++], registre, l->Longitud);
    return 0;
}

// Structural fields do not count: a record holding nothing but its identifier has no data.
int EsRegistreSenseDades(const DISPOSICIO_REGISTRES_RESULTAT *d, const char *registre)
{
    for (uint32_t i = 0; i < d->NCamps; i++)
        if (!d->Origens[i].Estructural && !CampBuit(registre, d->Camps[i])) return 0;
    return 1;
}

uint32_t CompteRegistresAmbDades(const DISPOSICIO_REGISTRES_RESULTAT *d, char *const *registres, uint32_t n)
{
    uint32_t c = 0;
    for (uint32_t i = 0; i < n; i++) c += !EsRegistreSenseDades(d, registres[i]);
    return c;
}

// A blank field agrees with anything, so compatibility does not carry over: a blank record fits
// both "A" and "B", which do not fit each other. Values are compared as bytes, so "5 " and " 5"
// differ.
int SonRegistresCompatibles(const DISPOSICIO_REGISTRES_RESULTAT *d, const char *a, const char *b)
{
    for (uint32_t i = 0; i < d->NCamps; i++) {
        const CAMP_BDXP &c = d->Camps[i];
        if (CampBuit(a, c) || CampBuit(b, c)) continue;
        if (memcmp(a + c.BytesAcumulats, b + c.BytesAcumulats, c.BytesPerCamp) != 0) return 0;
    }
    return 1;
}

// Stricter than compatibility: once both records hold data, every field must match byte for byte,
// structural ones included, and a blank against a value is a difference.
int SonRegistresCoherents(const DISPOSICIO_REGISTRES_RESULTAT *d, const char *a, const char *b)
{
    if (EsRegistreSenseDades(d, a) || EsRegistreSenseDades(d, b)) return 1;
    for (uint32_t i = 0; i < d->NCamps; i++) {
        const CAMP_BDXP &c = d->Camps[i];
        if (memcmp(a + c.BytesAcumulats, b + c.BytesAcumulats, c.BytesPerCamp) != 0) return 0;
    }
    return 1;
}

void CombinaRegistres(char *out, const char *a, const char *b, uint32_t longitud)
{
    if (!longitud) return;
    // The result starts as a record not marked deleted, whatever flags a and b carry.
    out[0] = ' ';
    // The choice is made byte by byte, not by field, so the records must be compatible first: "
    // 7" over "123" would give "127".
    for (uint32_t k = 1; k < longitud; k++) out[k] = a[k] != ' ' ? a[k] : b[k];
}

void CopiaCampsEstructuralsARegistres(const DISPOSICIO_REGISTRES_RESULTAT *d, char *const *registres, uint32_t n,
                                      const char *origen)
{
    for (uint32_t i = 0; i < d->NCamps; i++) {
        if (!d->Origens[i].Estructural) continue;
        const CAMP_BDXP &c = d->Camps[i];
        // The source may itself be one of the records; it is skipped because memcpy must not copy
        // a region onto itself.
        for (uint32_t r = 0; r < n; r++)
            if (registres[r] != origen) memcpy(registres[r] + c.BytesAcumulats, origen + c.BytesAcumulats, c.BytesPerCamp);
    }
}

void BuidaCampsNoEstructurals(const DISPOSICIO_REGISTRES_RESULTAT *d, char *registre)
{
    for (uint32_t i = 0; i < d->NCamps; i++)
        if (!d->Origens[i].Estructural) memset(registre + d->Camps[i].BytesAcumulats, ' ', d->Camps[i].BytesPerCamp);
}

void EliminaRegistresRepetits(LLISTA_REGISTRES_RESULTAT *l)
{
    const uint32_t n = l->N, len = l->Longitud;
    if (n < 2) return;
    std::vector<uint8_t> repetit(n, 0);
    // Both ways keep the same records, the first of each equal group. Up to nine records take at
    // most 36 comparisons in pairs, without an index to sort.
    if (n <= 9) {
        for (uint32_t i = 1; i < n; i++)
            for (uint32_t j = 0; j < i && !repetit[i]; j++)
                if (!repetit[j] && memcmp(l->Registre[i], l->Registre[j], len) == 0) repetit[i] = 1;
    } else {
        // Sorted by content, then by place: of each run of equal records the first in place stays.
        std::vector<uint32_t> ordre(n);
        std::iota(ordre.begin(), ordre.end(), 0u);
        std::sort(ordre.begin(), ordre.end(), [&](uint32_t a, uint32_t b) {
            const int c = memcmp(l->Registre[a], l->Registre[b], len);
            return c != 0 ? c < 0 : a < b;
        });
        for (uint32_t k = 1; k < n; k++)
            if (memcmp(l->Registre[ordre[k]], l->Registre[ordre[k - 1]], len) == 0) repetit[ordre[k]] = 1;
    }
    uint32_t m = 0;
    for (uint32_t i = 0; i < n; i++)
        if (!repetit[i]) {
            // Since m never passes i, the slot written has already been examined and no record
            // still to be read is lost.
            if (m != i) memmove(l->Registre[m], l->Registre[i], len);
            m++;
        }
    l->N = m;
}

void EliminaRegistresSenseDades(const DISPOSICIO_REGISTRES_RESULTAT *d, LLISTA_REGISTRES_RESULTAT *l)
{
    // queden counts the records that would remain, so the list is never emptied: of three records
    // without data the first two go and the third stays, while beside a record with data all those
    // without go.
    uint32_t m = 0, queden = l->N;
    for (uint32_t i = 0; i < l->N; i++) {
        if (queden > 1 && EsRegistreSenseDades(d, l->Registre[i])) {
            queden--;
            continue;
        }
        if (m != i) memmove(l->Registre[m], l->Registre[i], l->Longitud);
        m++;
    }
    l->N = m;
}

int FusionaRegistresReceptorEmissor(const DISPOSICIO_REGISTRES_RESULTAT *d, const LLISTA_REGISTRES_RESULTAT *receptor,
                                    const LLISTA_REGISTRES_RESULTAT *emissor, LLISTA_REGISTRES_RESULTAT *out)
{
    // Marks the donor records that joined some receptor record. With receptors R1, R2 and donors
    // E1, E2, where only R1 and E1 are compatible, the output is R1 with E1, then R2, then E2.
    std::vector<uint8_t> usat(emissor->N, 0);
    std::vector<char> combinat(d->BytesPerRegistre);
    for (uint32_t i = 0; i < receptor->N; i++) {
        bool algun = false;
        for (uint32_t j = 0; j < emissor->N; j++) {
            if (!SonRegistresCompatibles(d, receptor->Registre[i], emissor->Registre[j])) continue;
            CombinaRegistres(combinat.data(), receptor->Registre[i], emissor->Registre[j], d->BytesPerRegistre);
            // The output list must have the layout's record length, since the append copies
            // out->Longitud bytes; it must also be a different list from the two inputs.
            if (AfegeixRegistreALlista(out, combinat.data())) return 1;
            usat[j] = 1;
            algun = true;
        }
        if (!algun && AfegeixRegistreALlista(out, receptor->Registre[i])) return 1;
    }
    for (uint32_t j = 0; j < emissor->N; j++)
        if (!usat[j] && AfegeixRegistreALlista(out, emissor->Registre[j])) return 1;
    return 0;
}

uint32_t DonaMaxRelacionsPerReceptor(const RELACIO_TRANSFERENCIA *relacions, uint32_t n)
{
    uint32_t maxim = 0;
    for (uint32_t i = 0; i < n;) {
        // The relations must be grouped by receptor, as only neighbours are compared: receptors 4,
        // 4, 7, 7, 7, 9 give 3, but a receptor split into two runs would be counted in parts.
        uint32_t j = i + 1;
        while (j < n && relacions[j].Receptor == relacions[i].Receptor) j++;
        maxim = std::max(maxim, j - i);
        i = j;
    }
    return maxim;
}

void EliminaRelacio(RELACIO_TRANSFERENCIA *relacions, uint32_t i, uint32_t *n)
{
    if (i >= *n) return;
    // The tail moves down one place in order, so relations grouped by receptor stay grouped.
    memmove(relacions + i, relacions + i + 1, sizeof(RELACIO_TRANSFERENCIA) * (*n - i - 1));
    (*n)--;
}

void EliminaRegistresEmissorSenseDades(const DISPOSICIO_REGISTRES_RESULTAT *d, LLISTA_REGISTRES_RESULTAT *l,
                                       std::vector<DONANT_ELEMENT_TRANSFERENCIA> *donants)
{
    // queden is shared by all donors, so a donor may lose every record. The donors' ranges must
    // follow one another in list order, or the moves would overwrite records not yet read.
    uint32_t m = 0, queden = l->N;
    for (DONANT_ELEMENT_TRANSFERENCIA &dn : *donants) {
        const uint32_t primer = m;
        for (uint32_t i = dn.Primer; i < dn.Primer + dn.N; i++) {
            if (queden > 1 && EsRegistreSenseDades(d, l->Registre[i])) {
                queden--;
                continue;
            }
            if (m != i) memmove(l->Registre[m], l->Registre[i], l->Longitud);
            m++;
        }
        // The range is updated only now, because the loop above still runs on the old one. With
        // donors of 2 and 1 records where only the last holds data, the second ends with Primer 0
        // and N 1, and the first is erased below.
        dn.Primer = primer;
        dn.N = m - primer;
    }
    l->N = m;
    donants->erase(std::remove_if(donants->begin(), donants->end(), [](const DONANT_ELEMENT_TRANSFERENCIA &x) { return x.N == 0; }),
                   donants->end());
}

void LimitaAlPrimerEmissorAmbDades(const DISPOSICIO_REGISTRES_RESULTAT *d, LLISTA_REGISTRES_RESULTAT *l,
                                   std::vector<DONANT_ELEMENT_TRANSFERENCIA> *donants)
{
    for (const DONANT_ELEMENT_TRANSFERENCIA &dn : *donants) {
        // Donors are taken in list order, and one with data keeps all its records, even those
        // without.
        if (!CompteRegistresAmbDades(d, l->Registre + dn.Primer, dn.N)) continue;
        for (uint32_t k = 0; k < dn.N; k++)
            if (dn.Primer + k != k) memmove(l->Registre[k], l->Registre[dn.Primer + k], l->Longitud);
        l->N = dn.N;
        *donants = {DONANT_ELEMENT_TRANSFERENCIA{dn.Emissor, 0, dn.N}};
        // The vector that dn refers into has just been replaced, so the loop cannot go on.
        return;
    }
}

void OmpleRegistreNomesIdGrafic(char *registre, uint32_t longitud, uint32_t element, const CAMP_BDXP *camp_id)
{
    memset(registre, ' ', longitud);
    if (!camp_id) return;
    // Written as ten digits, then brought to the field's width.
    char deu[16];
    snprintf(deu, sizeof deu, "%*u", 10, element);
    const char *xifres = deu + strspn(deu, " ");
    const size_t n = strlen(xifres);
    // A number too wide for the field leaves it blank rather than cut to another element's number.
    if (n > camp_id->BytesPerCamp) return;
    // Element 42 in a width of 5 is written at the start of a character field, "42   ", and at the
    // end of the others, "   42".
    memcpy(registre + camp_id->BytesAcumulats + (camp_id->tipus == 'C' ? 0 : camp_id->BytesPerCamp - n), xifres, n);
}
