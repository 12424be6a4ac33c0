// Responsible parties in a section of a profile file: role, names, phones, address, e-mail addresses and
// the texts per language slot; sorting and collecting parties. On-line resources are not read here yet.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/cadenes.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "metadata/Fmetadata.h"
#include "metadata/codisiso.h"
#include "metadata/metadades.h"
#include "metadata/qualitat.h"

namespace {

// Reads and writes one responsible party in a section of a profile file, and keeps lists of
// parties in order. LlegeixOrganisme works on a zeroed record: it sets the role, copies single
// values into fixed fields and gathers numbered keys into heap arrays with their counts.
// EscriuOrganisme goes the other way over the same keys and removes the ones that have become
// blank, so that a later read does not find old values. Both build the keys of the language texts
// with the same slot helpers, so they agree on key names only when given the same record languages
// and flags.
#define ROL_ORGANISME_DESCONEGUT 13
// More numbered keys than this are not read: the count comes from the file.
#define MAX_CLAUS_ORGANISME 1000

// Trims blanks and tabs at both ends: "  ab " gives a = 2 and b = 3, hence substr(2, 2) = "ab"; a
// value of blanks only gives an empty string. As absent and blank values both come back empty,
// hi_es is the way to tell them apart.
std::string ValorOrganisme(const char *seccio, const std::string &clau, const char *fitxer, bool *hi_es = nullptr)
{
    if (hi_es) *hi_es = HiHaClauINI(seccio, clau.c_str(), fitxer) != 0;
    char buffer[512];
    char *llarg = nullptr;
    // A value may come back in llarg instead of the 512-byte buffer; llarg then wins and has to be
    // freed here.
    GPPS_QL(seccio, clau.c_str(), "", buffer, sizeof buffer, fitxer, &llarg);
    std::string v = llarg ? llarg : buffer;
    free(llarg);
    size_t a = v.find_first_not_of(" \t"), b = v.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : v.substr(a, b - a + 1);
}

// Numbered keys from 1 up to the first missing one; blank values are skipped.
std::vector<std::string> ClausNumerades(const char *seccio, const char *prefix, const char *fitxer)
{
    std::vector<std::string> valors;
    for (int i = 1; i <= MAX_CLAUS_ORGANISME; i++) {
        std::string clau = prefix + std::to_string(i);
        if (!HiHaClauINI(seccio, clau.c_str(), fitxer)) break;
        std::string v = ValorOrganisme(seccio, clau, fitxer);
        if (!v.empty()) valors.push_back(v);
    }
    return valors;
}

// Packs the values into one heap block of rows of N bytes, so a single free releases them all. No
// values give a null array and count 0, which is a success; false means that the allocation
// failed, again with null and 0.
template <size_t N> bool OmpleArrayFix(char (**array)[N], uint32_t *n, const std::vector<std::string> &valors)
{
    *array = nullptr;
    *n = 0;
    if (valors.empty()) return true;
    *array = (char(*)[N])calloc(valors.size(), N);
    if (!*array) return false;
    for (const std::string &v : valors) CopiaCadenaAcotada((*array)[(*n)++], v.c_str(), N);
    return true;
}

// Writes items 0 to n-1 under keys 1 to n, fetching each text through the callback because the
// source arrays have different row types. A null or empty text removes its key. Only a failed
// write of a real value makes the result 1.
int EscriuNumerades(const char *seccio, const char *prefix, const char *fitxer, uint32_t n,
                    const char *(*valor)(const void *, uint32_t), const void *dades)
{
    int r = 0;
    for (uint32_t i = 0; i < n; i++) {
        const char *v = valor(dades, i);
        std::string clau = prefix + std::to_string(i + 1);
        if (!EscriuCadenaINI(seccio, clau.c_str(), v && v[0] ? v : nullptr, fitxer) && v && v[0]) r = 1;
    }
    // Removes the keys of a longer earlier list. With n = 2 and keys 1 to 4 in the file, 3 and 4
    // go and the loop stops at the missing 5; left in place, they would be read back as items of
    // this list.
    for (uint32_t i = n + 1; i <= MAX_CLAUS_ORGANISME; i++) {
        std::string clau = prefix + std::to_string(i);
        if (!HiHaClauINI(seccio, clau.c_str(), fitxer)) break;
        EscriuCadenaINI(seccio, clau.c_str(), nullptr, fitxer);
    }
    return r;
}

std::string SufixSlotOrganisme(const METADADES_CAPA *md, int slot, int flags)
{
    return DonaSufixIdioma(md, slot, flags);
}

int NSlotsOrganisme(const METADADES_CAPA *md)
{
    return md ? N_IDIOMES_MD : 1;
}

// Without a record slot 0 stands alone; with one, a slot counts when its language code is not
// empty.
bool SlotUsatOrganisme(const METADADES_CAPA *md, int slot)
{
    return !md ? slot == 0 : md->metadades.idiomes.idioma[slot].codi[0] != 0;
}

} // namespace

// Orders by role index first, then organisation, individual and position. strcmp makes the order
// case-sensitive, so "Zeta" comes before "alfa". It returns 0 when these four agree, even if
// phones or addresses differ, so it is an ordering and not a test of equality.
int ComparaOrganismesPerOrdenar(const DADES_ORGANISME *a, const DADES_ORGANISME *b)
{
    if (a->role != b->role) return a->role < b->role ? -1 : 1;
    if (int c = strcmp(a->OrganisationName, b->OrganisationName)) return c;
    if (int c = strcmp(a->IndividualName, b->IndividualName)) return c;
    return strcmp(a->PositionName, b->PositionName);
}

// Grows the list by one, copies the party into the new slot and sorts. The source must not be an
// element of the same list, because realloc may move the block before it is copied. Pointers to
// elements do not survive the call, as both realloc and the sort move records.
int AfegeixOrganismeALlista(DADES_ORGANISME **llista, uint32_t *n, const DADES_ORGANISME *organisme)
{
    if (!llista || !n || !organisme) return 1;
    DADES_ORGANISME *nova = (DADES_ORGANISME *)realloc(*llista, (*n + 1) * sizeof(DADES_ORGANISME));
    if (!nova) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    *llista = nova;
    // The slot is fresh from realloc and holds garbage until it is zeroed. The count rises only
    // after the copy succeeds, so on failure the list keeps its earlier parties and merely has a
    // spare slot at the end.
    memset(&nova[*n], 0, sizeof *nova);
    if (CopiaOrganisme(organisme, &nova[*n])) {
        AlliberaOrganisme(&nova[*n]);
        return 1;
    }
    (*n)++;
    // The sort is stable: a party that ties with earlier ones stays after them, in order of
    // insertion.
    std::stable_sort(nova, nova + *n, [](const DADES_ORGANISME &a, const DADES_ORGANISME &b) {
        return ComparaOrganismesPerOrdenar(&a, &b) < 0;
    });
    return 0;
}

// Empty needs the unknown role as well as no contents: a party with any other role and nothing
// else is not empty.
int EsOrganismeBuit(const DADES_ORGANISME *o)
{
    return o->role == ROL_ORGANISME_DESCONEGUT && !o->DeBDDocumental && !o->IndividualName[0] && !o->PositionName[0] &&
                   !o->OrganisationName[0] && !o->nPhoneVoice && !o->nPhoneFacsimile && !o->nDeliveryPoint &&
                   !o->city[0] && !o->administrativeArea[0] && !o->postalCode[0] && !o->country[0] &&
                   !o->nElectronicMailAddress && !o->nRecursos && EsText4LlenguesBuit(&o->hoursOfService) &&
                   EsText4LlenguesBuit(&o->contactInstructions)
               ? 1
               : 0;
}

// Returns 0 when read, 16 when the role is not a number and 17 when memory runs out; 17 is 16 plus
// 1, so bit 0 singles out the memory failure. The arrays are overwritten without a release and
// nDeliveryPoint is counted up from its present value, hence the need for a zeroed record. After a
// failure the caller still owns what was read.
int LlegeixOrganisme(DADES_ORGANISME *o, const char *seccio, const char *fitxer, int rol_defecte,
                     const METADADES_CAPA *md, int flags)
{
    int resultat = 0;
    char defecte[8];
    // The default role is turned into its code as text, so that an absent or blank key goes
    // through the same conversion as one from the file.
    snprintf(defecte, sizeof defecte, "%03d", DonaCodiCI_RoleCode(rol_defecte));
    std::string rol = ValorOrganisme(seccio, "role", fitxer);
    if (rol.empty()) rol = defecte;
    char *fi = nullptr;
    long codi = strtol(rol.c_str(), &fi, 10);
    // Anything left after the digits makes the role invalid: "007" passes, "7x" does not. The role
    // then keeps its earlier value and the other keys are still read, so a single bad key costs
    // only the role.
    if (*fi) {
        MostraMissatgeErrorId(456, "role", seccio, fitxer);
        resultat = 16;
    } else
        o->role = DonaIndexCI_RoleCode((int32_t)codi);
    CopiaCadenaAcotada(o->IndividualName, ValorOrganisme(seccio, "IndividualName", fitxer).c_str(), MIDA_NOM_ORGANISME);
    CopiaCadenaAcotada(o->PositionName, ValorOrganisme(seccio, "PositionName", fitxer).c_str(), MIDA_NOM_ORGANISME);
    CopiaCadenaAcotada(o->OrganisationName, ValorOrganisme(seccio, "OrganisationName", fitxer).c_str(),
                       MIDA_NOM_ORGANISME);
    bool ok = OmpleArrayFix(&o->phoneVoice, &o->nPhoneVoice, ClausNumerades(seccio, "phoneVoice", fitxer)) &&
              OmpleArrayFix(&o->phoneFacsimile, &o->nPhoneFacsimile, ClausNumerades(seccio, "phoneFacsimile", fitxer)) &&
              OmpleArrayFix(&o->electronicMailAddress, &o->nElectronicMailAddress,
                            ClausNumerades(seccio, "electronicMailAddress", fitxer));
    if (ok) {
        std::vector<std::string> linies = ClausNumerades(seccio, "deliveryPoint", fitxer);
        if (!linies.empty()) {
            o->deliveryPoint = (char **)calloc(linies.size(), sizeof(char *));
            ok = o->deliveryPoint != nullptr;
            // Lines are separate strings, and nDeliveryPoint rises after each one succeeds, so it
            // covers exactly the strings to be freed if a later strdup fails.
            for (size_t i = 0; ok && i < linies.size(); i++) {
                o->deliveryPoint[i] = strdup(linies[i].c_str());
                if (!o->deliveryPoint[i]) ok = false;
                else o->nDeliveryPoint++;
            }
        }
    }
    CopiaCadenaAcotada(o->city, ValorOrganisme(seccio, "city", fitxer).c_str(), MIDA_CIUTAT);
    CopiaCadenaAcotada(o->administrativeArea, ValorOrganisme(seccio, "administrativeArea", fitxer).c_str(), MIDA_CIUTAT);
    CopiaCadenaAcotada(o->postalCode, ValorOrganisme(seccio, "postalCode", fitxer).c_str(), MIDA_CODI_POSTAL);
    CopiaCadenaAcotada(o->country, ValorOrganisme(seccio, "country", fitxer).c_str(), MIDA_CIUTAT);
    for (int slot = 0; ok && slot < NSlotsOrganisme(md); slot++) {
        if (!SlotUsatOrganisme(md, slot)) continue;
        std::string sufix = SufixSlotOrganisme(md, slot, flags);
        for (TEXT_4_LLENGUES *t : {&o->hoursOfService, &o->contactInstructions}) {
            const char *base = t == &o->hoursOfService ? "hoursOfService" : "contactInstructions";
            bool hi_es;
            std::string v = ValorOrganisme(seccio, base + sufix, fitxer, &hi_es);
            // An absent key leaves the slot as it was, while a key that is present but blank
            // stores an empty string.
            if (!hi_es) continue;
            free(t->text[slot]);
            t->text[slot] = strdup(v.c_str());
            if (!t->text[slot]) ok = false;
        }
    }
    if (!ok) {
        MostraMissatgeErrorId(264);
        return 17;
    }
    if (!resultat) o->NivellHerencia = 0;
    return resultat;
}

int EscriuOrganisme(const DADES_ORGANISME *o, const char *seccio, const char *fitxer, int rol_defecte,
                    const METADADES_CAPA *md, int flags)
{
    char rol[8] = "";
    // The default role is left blank, which removes the key; the reader restores it only if it is
    // given the same rol_defecte.
    if (o->role != rol_defecte) snprintf(rol, sizeof rol, "%03d", DonaCodiCI_RoleCode(o->role));
    // Blank values delete an existing key, and when there is none the file is not touched and the
    // answer is success.
    auto escriu = [&](const char *clau, const char *valor) {
        bool buit = !valor || !valor[0];
        if (buit && !HiHaClauINI(seccio, clau, fitxer)) return 0;
        return EscriuCadenaINI(seccio, clau, buit ? nullptr : valor, fitxer) ? 0 : 1;
    };
    int r = escriu("role", rol);
    r |= escriu("IndividualName", o->IndividualName);
    r |= escriu("PositionName", o->PositionName);
    r |= escriu("OrganisationName", o->OrganisationName);
    r |= EscriuNumerades(seccio, "phoneVoice", fitxer, o->nPhoneVoice,
                         [](const void *d, uint32_t i) -> const char * { return ((const DADES_ORGANISME *)d)->phoneVoice[i]; },
                         o);
    r |= EscriuNumerades(
        seccio, "phoneFacsimile", fitxer, o->nPhoneFacsimile,
        [](const void *d, uint32_t i) -> const char * { return ((const DADES_ORGANISME *)d)->phoneFacsimile[i]; }, o);
    r |= EscriuNumerades(
        seccio, "deliveryPoint", fitxer, o->nDeliveryPoint,
        [](const void *d, uint32_t i) -> const char * { return ((const DADES_ORGANISME *)d)->deliveryPoint[i]; }, o);
    r |= escriu("city", o->city);
    r |= escriu("administrativeArea", o->administrativeArea);
    r |= escriu("postalCode", o->postalCode);
    r |= escriu("country", o->country);
    r |= EscriuNumerades(seccio, "electronicMailAddress", fitxer, o->nElectronicMailAddress,
                         [](const void *d, uint32_t i) -> const char * {
                             return ((const DADES_ORGANISME *)d)->electronicMailAddress[i];
                         },
                         o);
    // The texts under these fixed suffixes go first, since the record's languages may have changed
    // since the last write. This must come before the loop below, which would otherwise have its
    // new values erased.
    for (const char *base : {"hoursOfService", "contactInstructions"})
        for (const char *sufix : {"", "_cat", "_spa", "_eng", "_alt"}) r |= escriu((std::string(base) + sufix).c_str(), "");
    for (int slot = 0; slot < NSlotsOrganisme(md); slot++) {
        if (!SlotUsatOrganisme(md, slot)) continue;
        std::string sufix = SufixSlotOrganisme(md, slot, flags);
        r |= escriu(("hoursOfService" + sufix).c_str(), o->hoursOfService.text[slot]);
        r |= escriu(("contactInstructions" + sufix).c_str(), o->contactInstructions.text[slot]);
    }
    // Failures are gathered and not returned at once, so one key that cannot be written does not
    // keep the rest from being tried.
    return r ? 1 : 0;
}
