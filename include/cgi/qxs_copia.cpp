// Deep copies of the map server's records and comparisons of a layer's descriptions. A copy that runs out
// of memory stops there and says so; what it copied stays in the destination, whose release frees it all.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cgi/qxs_qxn.h"
#include "general/missatge.h"
#include "general/numeric.h"

namespace {

// A copy of a text that may be none; false without memory.
bool DuplicaCopia(char **desti, const char *origen)
{
    *desti = nullptr;
    // No source text is a success, not a failure: the destination stays null and the result is
    // true. A caller must therefore test the returned bool, never the destination, to learn
    // whether memory ran out.
    if (origen == nullptr) return true;
    *desti = strdup(origen);
    return *desti != nullptr;
}

// An array of n texts (its own length cap), each duplicated; false without memory.
bool CopiaLlistaTextos(char ***desti, char *const *origen, uint32_t n, uint32_t capacitat)
{
    *desti = nullptr;
    // A missing or empty list succeeds with a null destination. Callers use that null afterwards
    // to set the copied count to 0.
    if (origen == nullptr || n == 0) return true;
    *desti = static_cast<char **>(calloc(std::max(n, capacitat), sizeof(char *)));
    // The array has the larger of n and capacitat slots, all zeroed: with n = 3 and capacitat = 8,
    // slots 3 to 7 stay null, ready for later additions.
    if (*desti == nullptr) return false;
    // Stops at the first text that can't be duplicated. The array stays in *desti with the earlier
    // texts in place and nulls from that slot on, so a partial copy holds no wild pointers.
    for (uint32_t i = 0; i < n; i++)
        if (!DuplicaCopia(&(*desti)[i], origen[i])) return false;
    return true;
}

// Zeroed memory for n records of T. No constructor runs, so T must be a plain record for which
// all-zero bytes mean empty. Zero elements also give null, so a caller that reads null as lack of
// memory must pass a count above zero.
template <typename T> T *NouArray(uint32_t n)
{
    return n ? static_cast<T *>(calloc(n, sizeof(T))) : nullptr;
}

// Reports the lack of memory and gives the error code in one step, for use as "return
// SenseMemoria()". Functions that call another copy function return a bare 1 when it fails,
// because the message has already been shown further down.
int SenseMemoria()
{
    MostraMissatgeErrorId(264);
    return 1;
}

// Copies a keyword list together with its count and capacity. Unlike the text and pair lists, a
// list that exists but has no words still gets an array, of at least one slot, so that "present
// but empty" survives the copy; ComparaDescripcioGetMap tells that apart from an absent list.
bool CopiaParaules(PARAULA_CLAU_SERVEI **desti, uint32_t *n_desti, int32_t *cap_desti, const PARAULA_CLAU_SERVEI *origen,
                   uint32_t n, int32_t capacitat)
{
    *desti = nullptr;
    *n_desti = 0;
    *cap_desti = 0;
    if (origen == nullptr) return true;
    // The count is cast to signed so that both values compare as one type, and the larger wins:
    // capacitat 10 with n = 3 gives 10 slots, capacitat -1 with n = 2 gives 2.
    const uint32_t cap = static_cast<uint32_t>(std::max<int32_t>(capacitat, static_cast<int32_t>(n)));
    *desti = NouArray<PARAULA_CLAU_SERVEI>(cap ? cap : 1);
    if (*desti == nullptr) return false;
    *cap_desti = static_cast<int32_t>(cap);
    for (uint32_t i = 0; i < n; i++) {
        // The slot starts zeroed, so if the second text fails, the third is still null and the
        // record can be released as it stands.
        PARAULA_CLAU_SERVEI &d = (*desti)[i];
        (*n_desti)++; // counted as copied, so that the release frees what this holds
        if (!DuplicaCopia(&d.paraula, origen[i].paraula) || !DuplicaCopia(&d.codi_tipus, origen[i].codi_tipus) ||
            !DuplicaCopia(&d.espai_codis, origen[i].espai_codis))
            return false;
    }
    return true;
}

// Copies text pairs and their count, but leaves the capacity to the caller, who works it out once
// it knows whether an array was made.
bool CopiaParells(PARELL_TEXTOS **desti, uint32_t *n_desti, const PARELL_TEXTOS *origen, uint32_t n, uint32_t capacitat)
{
    *desti = nullptr;
    *n_desti = 0;
    if (origen == nullptr || n == 0) return true;
    *desti = NouArray<PARELL_TEXTOS>(std::max(n, capacitat));
    if (*desti == nullptr) return false;
    // The count goes up before the texts are duplicated: if text2 of row 4 fails, *n_desti is
    // already 5 and the text1 just copied belongs to a counted row.
    for (uint32_t i = 0; i < n; i++) {
        (*n_desti)++;
        if (!DuplicaCopia(&(*desti)[i].text1, origen[i].text1) || !DuplicaCopia(&(*desti)[i].text2, origen[i].text2))
            return false;
    }
    return true;
}

// Copies resolution levels as raw bytes, which is a full copy as long as the record owns no memory
// of its own. The source must really have "slots" elements allocated, since the spare ones past
// its count are read too.
bool CopiaNivells(NIVELL_RESOLUCIO **desti, const NIVELL_RESOLUCIO *origen, uint32_t slots)
{
    *desti = nullptr;
    if (origen == nullptr || slots == 0) return true;
    *desti = NouArray<NIVELL_RESOLUCIO>(slots);
    if (*desti == nullptr) return false;
    memcpy(*desti, origen, slots * sizeof(NIVELL_RESOLUCIO));
    return true;
}

// Comparison helpers: 0 equal, 1 different.
int DiferentText(const char *a, const char *b, bool sense_majuscules = false)
{
    // Two missing texts are equal, but a missing text and an empty one are different.
    if (!a || !b) return a == b ? 0 : 1;
    // Comparing with 0 turns the positive or negative result of the library call into plain 1 or
    // 0.
    return (sense_majuscules ? strcasecmp(a, b) : strcmp(a, b)) != 0;
}

int DiferentVersio(const VERSIO_SECCIO &a, const VERSIO_SECCIO &b)
{
    return ComparaVersions(&a, &b) != 0;
}

// Compares levels position by position, by resolution and file name. n must be valid for both
// arrays, so callers match the two counts before calling. With two null arrays n is not looked at.
int DiferentsNivells(const NIVELL_RESOLUCIO *a, const NIVELL_RESOLUCIO *b, uint32_t n)
{
    if (!a || !b) return a == b ? 0 : 1;
    for (uint32_t i = 0; i < n; i++)
        if (DifereixenDoublesSimple(a[i].resolucio, b[i].resolucio) || strcmp(a[i].fitxer, b[i].fitxer)) return 1;
    return 0;
}

// Order matters: the same texts in another order count as different. As with the levels, n must
// not exceed the length of either array.
int DiferentsLlistes(char *const *a, char *const *b, uint32_t n, bool sense_majuscules)
{
    if (!a || !b) return a == b ? 0 : 1;
    for (uint32_t i = 0; i < n; i++)
        if (DiferentText(a[i], b[i], sense_majuscules)) return 1;
    return 0;
}

} // namespace

// Replaces d with a deep copy of o; 0 on success, 1 on null arguments or lack of memory. The two
// must be different records, since d is released before o is read. The final block copy runs from
// ContactPerson to the end of the record, so a pointer member added after that field would end up
// shared by both records and released twice.
int CopiaDescripcioServei(const DESCRIPCIO_SERVEI *o, DESCRIPCIO_SERVEI *d)
{
    if (o == nullptr || d == nullptr) return 1;
    // Frees what d held before, so d must already be initialised or filled; raw memory would make
    // the release follow garbage pointers.
    AlliberaDescripcioServei(d);
    InicialitzaDescripcioServei(d);
    // The chain stops at the first failure. Fields not reached keep the values from the
    // initialisation above, which leaves d in a state that can be released.
    if (!DuplicaCopia(&d->titol, o->titol) || !DuplicaCopia(&d->resum, o->resum) ||
        !CopiaParaules(&d->paraules_clau, &d->n_paraules_clau, &d->capacitat_paraules_clau, o->paraules_clau,
                       o->n_paraules_clau, o->capacitat_paraules_clau) ||
        !DuplicaCopia(&d->tarifes, o->tarifes) || !DuplicaCopia(&d->restriccions_acces, o->restriccions_acces) ||
        !DuplicaCopia(&d->servidor_web, o->servidor_web))
        return SenseMemoria();
    // The number of slots is fixed, and a slot without text passes as copied and stays null.
    for (int i = 0; i < N_RECURSOS_EN_LINIA_SERVEI; i++)
        if (!DuplicaCopia(&d->recursos_en_linia[i], o->recursos_en_linia[i])) return SenseMemoria();
    // These texts live inside the record, so the whole field is copied at its declared size and
    // nothing can fail here.
    memcpy(d->capacitats_wmts_rest, o->capacitats_wmts_rest, sizeof d->capacitats_wmts_rest);
    memcpy(d->directori_dtd, o->directori_dtd, sizeof d->directori_dtd);
    memcpy(d->directori_esquemes, o->directori_esquemes, sizeof d->directori_esquemes);
    memcpy(d->base_ogc_rest, o->base_ogc_rest, sizeof d->base_ogc_rest);
    d->ncol = o->ncol;
    d->nfil = o->nfil;
    // The contact fields lie together at the end of the record, fixed-width.
    memcpy(d->ContactPerson, o->ContactPerson,
           sizeof *d - (reinterpret_cast<const char *>(&d->ContactPerson) - reinterpret_cast<const char *>(d)));
    return 0;
}

// Deep copy of one layer parameter. No initialisation follows the release, so lists skipped below
// keep what AlliberaParametreCapa leaves in d. Counts are taken from the source only when the
// matching array was really made.
int CopiaParametreCapa(const PARAMETRE_CAPA *o, PARAMETRE_CAPA *d)
{
    if (o == nullptr || d == nullptr) return 1;
    AlliberaParametreCapa(d);
    memcpy(d->unitats, o->unitats, sizeof d->unitats);
    memcpy(d->text2, o->text2, sizeof d->text2);
    d->flag1 = o->flag1, d->flag2 = o->flag2, d->flag3 = o->flag3;
    if (!DuplicaCopia(&d->nom, o->nom) || !DuplicaCopia(&d->defecte, o->defecte)) return SenseMemoria();
    // Capacity 0 makes the array exactly n_llista1 long, as this list keeps no capacity of its
    // own.
    if (!CopiaLlistaTextos(&d->llista1, o->llista1, o->n_llista1, 0)) return SenseMemoria();
    // The count follows the array: a source with a null list but a count of 4 yields 0 here, so
    // that nobody walks a null array.
    d->n_llista1 = d->llista1 ? o->n_llista1 : 0;
    if (!CopiaLlistaTextos(&d->valors, o->valors, o->n_valors, o->capacitat_valors)) return SenseMemoria();
    d->n_valors = d->valors ? o->n_valors : 0;
    // Repeats the size that CopiaLlistaTextos allocated: 3 values with capacity 8 give 8, and 3
    // values with capacity 0 give 3. A larger figure would let a later addition write past the
    // end.
    d->capacitat_valors = d->valors ? std::max(o->capacitat_valors, o->n_valors) : 0;
    // The descriptions run parallel to the values and have no count of their own, so they share
    // n_valors and capacitat_valors. Without descriptions, 0 is passed and the destination stays
    // null.
    if (!CopiaLlistaTextos(&d->descripcions, o->descripcions, o->descripcions ? o->n_valors : 0, o->capacitat_valors))
        return SenseMemoria();
    // Three parallel lists governed by one count. It is stored before the texts are duplicated, so
    // entries copied before a failure are already counted.
    if (o->n_llistes) {
        d->n_llistes = o->n_llistes;
        d->capacitat_llistes = o->capacitat_llistes;
        if (!CopiaLlistaTextos(&d->llista2, o->llista2, o->n_llistes, o->capacitat_llistes) ||
            !CopiaLlistaTextos(&d->llista3, o->llista3, o->n_llistes, o->capacitat_llistes) ||
            !CopiaLlistaTextos(&d->llista4, o->llista4, o->n_llistes, o->capacitat_llistes))
            return SenseMemoria();
    }
    return 0;
}

// Copies n parameters into a new array. An empty list is refused with 1 and no message, and the
// destination is left untouched, so callers must check for n above zero first.
int CopiaParametresCapa(const PARAMETRE_CAPA *o, int32_t n, PARAMETRE_CAPA **d, int32_t *nd)
{
    if (o == nullptr || d == nullptr || nd == nullptr || n <= 0) return 1;
    // The loop below adds to *nd from whatever the release leaves there, so the count relies on
    // the release setting it to zero.
    AlliberaParametresCapa(d, nd);
    *d = NouArray<PARAMETRE_CAPA>(static_cast<uint32_t>(n));
    if (*d == nullptr) return SenseMemoria();
    // A parameter is counted before it is copied, so a half-filled one is within reach of the
    // release. Its slot is zeroed, which CopiaParametreCapa needs because it begins by releasing
    // its destination.
    for (int32_t i = 0; i < n; i++) {
        (*nd)++;
        if (CopiaParametreCapa(&o[i], &(*d)[i])) return 1;
    }
    return 0;
}

// Deep copy of the map description: plain fields first, then texts, formats, keywords, the styles
// with their entries and levels, and last the packet. New arrays are attached to d before they are
// filled, so a failure at any depth leaves them reachable from d.
int CopiaDescripcioGetMap(const DESCRIPCIO_GETMAP *o, DESCRIPCIO_GETMAP *d)
{
    if (o == nullptr || d == nullptr) return 1;
    AlliberaDescripcioGetMap(d);
    d->versio = o->versio;
    d->tipus_obj = o->tipus_obj;
    d->llegida = o->llegida;
    d->es_imatge = o->es_imatge;
    d->estil_defecte = o->estil_defecte;
    if (!DuplicaCopia(&d->titol, o->titol) || !DuplicaCopia(&d->format, o->format) || !DuplicaCopia(&d->resum, o->resum))
        return SenseMemoria();
    // The signed capacity is clipped at 0 before the cast; otherwise -1 would become 4294967295
    // and ask for that many pairs.
    if (!CopiaParells(&d->formats, &d->n_formats, o->formats, o->n_formats,
                      static_cast<uint32_t>(std::max(o->capacitat_formats, 0))))
        return SenseMemoria();
    // With no array the capacity is 0; otherwise it matches what CopiaParells allocated, the
    // larger of capacity and count.
    d->capacitat_formats = d->formats ? std::max(o->capacitat_formats, static_cast<int32_t>(o->n_formats)) : 0;
    if (!CopiaParaules(&d->paraules_clau, &d->n_paraules_clau, &d->capacitat_paraules_clau, o->paraules_clau,
                       o->n_paraules_clau, o->capacitat_paraules_clau))
        return SenseMemoria();
    if (o->estils && o->n_estils) {
        // Room for the styles in use plus the spare ones: 2 styles with capacity 5 give 5 slots,
        // and 2 with a negative capacity give 2.
        const uint32_t cap = std::max(o->n_estils, static_cast<uint32_t>(std::max(o->capacitat_estils, 0)));
        d->estils = NouArray<ESTIL_GETMAP>(cap);
        if (d->estils == nullptr) return SenseMemoria();
        d->capacitat_estils = static_cast<int32_t>(cap);
        for (uint32_t i = 0; i < o->n_estils; i++) {
            const ESTIL_GETMAP &oe = o->estils[i];
            ESTIL_GETMAP &de = d->estils[i];
            // Counted before its texts are copied, so that a failure in this style leaves it
            // within n_estils.
            d->n_estils++;
            if (!DuplicaCopia(&de.nom, oe.nom) || !DuplicaCopia(&de.titol, oe.titol)) return SenseMemoria();
            // A style without entries needs nothing more: its zeroed slot already says null array,
            // count 0 and capacity 0.
            if (!oe.entrades) continue;
            // Every entry slot up to the capacity, as the source holds it.
            const uint32_t slots = std::max(oe.n_entrades, static_cast<uint32_t>(std::max(oe.capacitat_entrades, 0)));
            de.entrades = NouArray<ENTRADA_ESTIL>(slots);
            if (de.entrades == nullptr) return SenseMemoria();
            // Count and capacity can be set before the entries are filled, because the slots not
            // reached yet are zeroed and have null levels.
            de.capacitat_entrades = static_cast<int32_t>(slots);
            de.n_entrades = oe.n_entrades;
            // Runs to the capacity, not to the count: with 2 entries in use and capacity 5, five
            // are copied. The source's spare slots must therefore hold valid or zeroed data, as
            // their levels pointer is followed as well.
            for (uint32_t k = 0; k < slots; k++) {
                const ENTRADA_ESTIL &oen = oe.entrades[k];
                ENTRADA_ESTIL &den = de.entrades[k];
                memcpy(den.joc_matrius, oen.joc_matrius, sizeof den.joc_matrius);
                den.index_joc = oen.index_joc;
                den.llegida = oen.llegida;
                den.resolucio_minima = oen.resolucio_minima;
                den.resolucio_maxima = oen.resolucio_maxima;
                // The levels are also copied with their spare slots, so this must be the number
                // the source really allocated.
                const uint32_t nivells = std::max(oen.n_nivells, oen.capacitat_nivells);
                if (!CopiaNivells(&den.nivells, oen.nivells, nivells)) return SenseMemoria();
                // When no array was made, both figures drop to 0 whatever the source says, so
                // count and array stay in step.
                den.n_nivells = den.nivells ? oen.n_nivells : 0;
                den.capacitat_nivells = den.nivells ? nivells : 0;
            }
        }
    }
    // The packet is copied by plain assignment into its own block, so d can be released without
    // touching the source's packet. A pointer added to that record would need its own duplicate.
    if (o->paquet) {
        d->paquet = NouArray<PAQUET_QXZ_CAPA>(1);
        if (d->paquet == nullptr) return SenseMemoria();
        *d->paquet = *o->paquet;
    }
    return 0;
}

// Deep copy of the query description, with the same rules as the map one: d must be releasable on
// entry and may be left partly filled when 1 is returned.
int CopiaDescripcioGetFeatureInfo(const DESCRIPCIO_GETFEATUREINFO *o, DESCRIPCIO_GETFEATUREINFO *d)
{
    if (o == nullptr || d == nullptr) return 1;
    AlliberaDescripcioGetFeatureInfo(d);
    d->versio = o->versio;
    memcpy(d->fitxer_principal, o->fitxer_principal, sizeof d->fitxer_principal);
    memcpy(d->fitxer_identificadors, o->fitxer_identificadors, sizeof d->fitxer_identificadors);
    if (!DuplicaCopia(&d->text, o->text) ||
        !CopiaParells(&d->parells, &d->n_parells, o->parells, o->n_parells,
                      static_cast<uint32_t>(std::max(o->capacitat_parells, 0))))
        return SenseMemoria();
    // Must agree with the size used inside CopiaParells: 3 pairs with capacity 8 give 8, and no
    // array gives 0.
    d->capacitat_parells = d->parells ? std::max(o->capacitat_parells, static_cast<int32_t>(o->n_parells)) : 0;
    // A negative capacity counts as 0, so 4 levels with capacity -1 give 4 slots. CopiaNivells
    // copies the spare slots too.
    const uint32_t slots = std::max(o->n_id_grafic, static_cast<uint32_t>(std::max(o->capacitat_id_grafic, 0)));
    if (!CopiaNivells(&d->id_grafic, o->id_grafic, o->id_grafic ? slots : 0)) return SenseMemoria();
    d->n_id_grafic = d->id_grafic ? o->n_id_grafic : 0;
    d->capacitat_id_grafic = d->id_grafic ? static_cast<int32_t>(slots) : 0;
    return 0;
}

// Deep copy of a typical query. The fields are counted one by one as they are copied, so after a
// failure n_camps includes the one that was being filled.
int CopiaDonaConsultaTipica(const DONA_CONSULTA_TIPICA *o, DONA_CONSULTA_TIPICA *d)
{
    if (o == nullptr || d == nullptr) return 1;
    AlliberaDonaConsultaTipica(d);
    d->versio = o->versio;
    memcpy(d->fitxer, o->fitxer, sizeof d->fitxer);
    d->reservat = o->reservat;
    // A query without fields is complete here, and its version, file and reservat are already
    // copied.
    if (!o->camps || !o->n_camps) return 0;
    const uint32_t cap = std::max(o->n_camps, o->capacitat_camps);
    d->camps = NouArray<CAMP_CONSULTA_TIPICA>(cap);
    if (d->camps == nullptr) return SenseMemoria();
    d->capacitat_camps = cap;
    for (uint32_t i = 0; i < o->n_camps; i++) {
        d->n_camps++;
        d->camps[i].buffer = o->camps[i].buffer;
        if (!DuplicaCopia(&d->camps[i].camp, o->camps[i].camp) ||
            !DuplicaCopia(&d->camps[i].descriptor, o->camps[i].descriptor))
            return SenseMemoria();
    }
    return 0;
}

// Deep copy of a server query together with the typical query that may hang from it.
int CopiaConsultaTipicaServidor(const CONSULTA_TIPICA_SERVIDOR *o, CONSULTA_TIPICA_SERVIDOR *d)
{
    if (o == nullptr || d == nullptr) return 1;
    AlliberaConsultaTipicaServidor(d);
    InicialitzaConsultaTipicaServidor(d);
    memcpy(d->fitxer, o->fitxer, sizeof d->fitxer);
    if (!DuplicaCopia(&d->nom, o->nom) || !DuplicaCopia(&d->crs, o->crs)) return SenseMemoria();
    if (o->consulta) {
        // One zeroed record, since CopiaDonaConsultaTipica releases its destination before filling
        // it. It hangs from d first, so the release of d also reaches a partial copy.
        d->consulta = NouArray<DONA_CONSULTA_TIPICA>(1);
        if (d->consulta == nullptr) return SenseMemoria();
        return CopiaDonaConsultaTipica(o->consulta, d->consulta);
    }
    return 0;
}

// Deep copy of a whole layer, and the point where most of the other copy functions meet. Lists of
// plain values are copied as bytes; for nested records a zeroed block is attached to d and then
// filled by the function for its type. If one fails, d keeps all that was copied so far and must
// still be released by its owner.
int CopiaCapaServidor(const CAPA_SERVIDOR *o, CAPA_SERVIDOR *d)
{
    if (o == nullptr || d == nullptr) return 1;
    AlliberaCapaServidor(d);
    InicialitzaCapaServidor(d);
    d->tipus = o->tipus;
    memcpy(d->fitxer, o->fitxer, sizeof d->fitxer);
    if (!DuplicaCopia(&d->nom, o->nom)) return SenseMemoria();
    // The current position and reservat1 are taken over only together with the list; without one
    // they keep their initial values, so crs_actual doesn't point into a list that isn't there.
    if (o->crs && o->n_crs) {
        const uint32_t cap = std::max(o->n_crs, o->capacitat_crs);
        d->crs = NouArray<CRS_CAPA_SERVIDOR>(cap);
        if (d->crs == nullptr) return SenseMemoria();
        // Just the elements in use are copied; the spare slots up to the capacity stay zeroed.
        memcpy(d->crs, o->crs, o->n_crs * sizeof(CRS_CAPA_SERVIDOR));
        d->n_crs = o->n_crs;
        d->capacitat_crs = cap;
        d->crs_actual = o->crs_actual;
        d->reservat1 = o->reservat1;
    }
    if (o->jocs_matrius && o->n_jocs_matrius) {
        const uint32_t cap = std::max(o->n_jocs_matrius, o->capacitat_jocs_matrius);
        d->jocs_matrius = NouArray<int32_t>(cap);
        if (d->jocs_matrius == nullptr) return SenseMemoria();
        memcpy(d->jocs_matrius, o->jocs_matrius, o->n_jocs_matrius * sizeof(int32_t));
        d->n_jocs_matrius = o->n_jocs_matrius;
        d->capacitat_jocs_matrius = cap;
        d->reservat2 = o->reservat2;
    }
    d->envolupant = o->envolupant;
    d->visible = o->visible;
    // The test for a count above zero is needed: CopiaParametresCapa answers 1 to an empty list,
    // which would make the copy of a layer without parameters fail.
    if (o->parametres && o->n_parametres > 0) {
        if (CopiaParametresCapa(o->parametres, o->n_parametres, &d->parametres, &d->n_parametres)) return 1;
        // The second count is set from the number actually copied, not from the source's own
        // n_parametres2.
        d->n_parametres2 = d->n_parametres;
    }
    // From here on the optional parts follow one pattern: absent in the source means null in the
    // copy, and a failed inner copy returns 1 without a second message.
    if (o->getmap) {
        d->getmap = NouArray<DESCRIPCIO_GETMAP>(1);
        if (d->getmap == nullptr) return SenseMemoria();
        if (CopiaDescripcioGetMap(o->getmap, d->getmap)) return 1;
    }
    if (o->getfeatureinfo) {
        d->getfeatureinfo = NouArray<DESCRIPCIO_GETFEATUREINFO>(1);
        if (d->getfeatureinfo == nullptr) return SenseMemoria();
        if (CopiaDescripcioGetFeatureInfo(o->getfeatureinfo, d->getfeatureinfo)) return 1;
    }
    if (o->jocs_param_res) {
        d->jocs_param_res = NouArray<JOCS_PARAM_RES>(1);
        if (d->jocs_param_res == nullptr) return SenseMemoria();
        if (CopiaJocsParamRes(o->jocs_param_res, d->jocs_param_res)) return 1;
    }
    if (o->getcoverage) {
        d->getcoverage = NouArray<DESCRIPCIO_GETCOVERAGE>(1);
        if (d->getcoverage == nullptr) return SenseMemoria();
        if (CopiaDescripcioGetCoverage(o->getcoverage, d->getcoverage)) return 1;
    }
    return 0;
}

// Returns 0 when the two descriptions have the same content and 1 at the first difference. Texts
// are case-sensitive here, order matters in the lists, and capacities play no part, so spare room
// alone doesn't make two descriptions different.
int ComparaDescripcioGetMap(const DESCRIPCIO_GETMAP *a, const DESCRIPCIO_GETMAP *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    if (DiferentVersio(a->versio, b->versio) || DiferentText(a->titol, b->titol) || a->tipus_obj != b->tipus_obj ||
        DiferentText(a->format, b->format))
        return 1;
    // The negations reduce the pointers to present or absent, so the test compares existence and
    // not addresses. Matching counts must be settled here, because the loop indexes both arrays
    // with a's count.
    if (!a->formats != !b->formats || (a->formats && a->n_formats != b->n_formats)) return 1;
    for (uint32_t i = 0; a->formats && i < a->n_formats; i++)
        if (DiferentText(a->formats[i].text1, b->formats[i].text1) || DiferentText(a->formats[i].text2, b->formats[i].text2))
            return 1;
    if (DiferentText(a->resum, b->resum)) return 1;
    if (!a->paraules_clau != !b->paraules_clau || (a->paraules_clau && a->n_paraules_clau != b->n_paraules_clau)) return 1;
    for (uint32_t i = 0; a->paraules_clau && i < a->n_paraules_clau; i++) {
        const PARAULA_CLAU_SERVEI &p = a->paraules_clau[i], &q = b->paraules_clau[i];
        if (DiferentText(p.paraula, q.paraula) || DiferentText(p.codi_tipus, q.codi_tipus) ||
            DiferentText(p.espai_codis, q.espai_codis))
            return 1;
    }
    if (a->llegida != b->llegida || a->es_imatge != b->es_imatge) return 1;
    if (!a->estils != !b->estils) return 1;
    if (a->estils) {
        // The default style is compared only when there are styles; without them a different
        // estil_defecte goes unnoticed.
        if (a->n_estils != b->n_estils || a->estil_defecte != b->estil_defecte) return 1;
        for (uint32_t i = 0; i < a->n_estils; i++) {
            const ESTIL_GETMAP &e = a->estils[i], &f = b->estils[i];
            // Presence and number of entries are checked before the inner loop, which reads
            // f.entrades up to e.n_entrades.
            if (DiferentText(e.nom, f.nom) || DiferentText(e.titol, f.titol) || !e.entrades != !f.entrades ||
                e.n_entrades != f.n_entrades)
                return 1;
            for (uint32_t k = 0; e.entrades && k < e.n_entrades; k++) {
                const ENTRADA_ESTIL &x = e.entrades[k], &y = f.entrades[k];
                // The level counts are compared before DiferentsNivells is called, since || runs
                // left to right and that function reads both arrays up to the same n.
                if (strcmp(x.joc_matrius, y.joc_matrius) || x.index_joc != y.index_joc || x.llegida != y.llegida ||
                    DifereixenDoublesSimple(x.resolucio_minima, y.resolucio_minima) ||
                    DifereixenDoublesSimple(x.resolucio_maxima, y.resolucio_maxima) || !x.nivells != !y.nivells ||
                    x.n_nivells != y.n_nivells || DiferentsNivells(x.nivells, y.nivells, x.n_nivells))
                    return 1;
            }
        }
    }
    // Two packets are equal when the file name and both limits agree; where they are stored
    // doesn't matter.
    if (!a->paquet != !b->paquet) return 1;
    if (a->paquet && (strcmp(a->paquet->fitxer, b->paquet->fitxer) || DifereixenDoublesSimple(a->paquet->limit_dx, b->paquet->limit_dx) ||
                      DifereixenDoublesSimple(a->paquet->limit_dy, b->paquet->limit_dy)))
        return 1;
    return 0;
}

int ComparaDescripcioGetFeatureInfo(const DESCRIPCIO_GETFEATUREINFO *a, const DESCRIPCIO_GETFEATUREINFO *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    if (DiferentVersio(a->versio, b->versio) || DiferentText(a->text, b->text)) return 1;
    if (!a->parells != !b->parells || (a->parells && a->n_parells != b->n_parells)) return 1;
    for (uint32_t i = 0; a->parells && i < a->n_parells; i++)
        if (DiferentText(a->parells[i].text1, b->parells[i].text1) || DiferentText(a->parells[i].text2, b->parells[i].text2))
            return 1;
    if (strcmp(a->fitxer_principal, b->fitxer_principal) || strcmp(a->fitxer_identificadors, b->fitxer_identificadors))
        return 1;
    if (!a->id_grafic != !b->id_grafic || (a->id_grafic && a->n_id_grafic != b->n_id_grafic)) return 1;
    // Both arrays are present or both absent by now. If absent, the helper sees two nulls and
    // returns 0.
    return DiferentsNivells(a->id_grafic, b->id_grafic, a->id_grafic ? a->n_id_grafic : 0);
}

// Compares two parameters ignoring letter case in all their texts, unlike the descriptions above:
// "Temp" and "TEMP" are the same name, and also the same value.
int ComparaParametreCapa(const PARAMETRE_CAPA *a, const PARAMETRE_CAPA *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    if (DiferentText(a->nom, b->nom, true) || strcasecmp(a->unitats, b->unitats) || strcasecmp(a->text2, b->text2) ||
        a->flag1 != b->flag1 || a->flag2 != b->flag2 || a->flag3 != b->flag3 || DiferentText(a->defecte, b->defecte, true))
        return 1;
    // The count matters only if the list exists. It is checked before the texts, so
    // DiferentsLlistes never runs past the shorter list.
    if (!a->llista1 != !b->llista1 || (a->llista1 && a->n_llista1 != b->n_llista1) ||
        DiferentsLlistes(a->llista1, b->llista1, a->llista1 ? a->n_llista1 : 0, true))
        return 1;
    if (!a->valors != !b->valors || (a->valors && a->n_valors != b->n_valors) ||
        DiferentsLlistes(a->valors, b->valors, a->valors ? a->n_valors : 0, true) ||
        DiferentsLlistes(a->descripcions, b->descripcions, a->descripcions ? a->n_valors : 0, true))
        return 1;
    if (a->n_llistes != b->n_llistes) return 1;
    // The three lists share n_llistes, already known to be equal, so one loop handles them. The
    // first pair is written out in full because the element type is deduced from it; the braces
    // that follow take that type.
    for (auto [x, y] : {std::pair{a->llista2, b->llista2}, {a->llista3, b->llista3}, {a->llista4, b->llista4}})
        if (!x != !y || DiferentsLlistes(x, y, x ? a->n_llistes : 0, true)) return 1;
    return 0;
}

// Two absent lists are equal whatever their counts, while an absent one differs from a present one
// even if that has no elements. Parameters are matched by position, so the same set in another
// order is different.
int ComparaParametresCapa(const PARAMETRE_CAPA *a, int32_t na, const PARAMETRE_CAPA *b, int32_t nb)
{
    if (!a && !b) return 0;
    if (!a || !b || na != nb) return 1;
    for (int32_t i = 0; i < na; i++)
        if (ComparaParametreCapa(&a[i], &b[i])) return 1;
    return 0;
}

int ComparaDonaConsultaTipica(const DONA_CONSULTA_TIPICA *a, const DONA_CONSULTA_TIPICA *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    // The counts are compared even when both arrays are missing, so a leftover count on one side
    // makes the queries different.
    if (DiferentVersio(a->versio, b->versio) || strcmp(a->fitxer, b->fitxer) || a->n_camps != b->n_camps ||
        !a->camps != !b->camps)
        return 1;
    for (uint32_t i = 0; a->camps && i < a->n_camps; i++)
        if (DiferentText(a->camps[i].camp, b->camps[i].camp) || DiferentText(a->camps[i].descriptor, b->camps[i].descriptor) ||
            a->camps[i].buffer != b->camps[i].buffer) // "buffer" compares exactly
            return 1;
    return 0;
}

// Deep copy of a parameter set: the parameters, and for each its list of value pairs.
int CopiaJocParametres(const JOC_PARAMETRES *o, JOC_PARAMETRES *d)
{
    if (o == nullptr || d == nullptr) return 1;
    AlliberaJocParametres(d);
    d->versio = o->versio;
    if (!DuplicaCopia(&d->nom, o->nom)) return SenseMemoria();
    // A set without parameters is a valid result, with version and name already in place.
    if (!o->parametres || !o->n_parametres) return 0;
    const uint32_t cap = std::max(o->n_parametres, static_cast<uint32_t>(std::max(o->capacitat_parametres, 0)));
    d->parametres = NouArray<PARAMETRE_JOC>(cap);
    if (d->parametres == nullptr) return SenseMemoria();
    d->capacitat_parametres = static_cast<int32_t>(cap);
    for (uint32_t i = 0; i < o->n_parametres; i++) {
        const PARAMETRE_JOC &op = o->parametres[i];
        PARAMETRE_JOC &dp = d->parametres[i];
        // Counted first, so that a failure in the texts or values leaves this parameter inside
        // n_parametres.
        d->n_parametres++;
        if (!DuplicaCopia(&dp.nom, op.nom) || !DuplicaCopia(&dp.titol, op.titol) ||
            !CopiaParells(&dp.valors, &dp.n_valors, op.valors, op.n_valors,
                          static_cast<uint32_t>(std::max(op.capacitat_valors, 0))))
            return SenseMemoria();
        // Set after the pairs are copied, because it depends on whether CopiaParells made an
        // array: 0 without one, otherwise the size it allocated.
        dp.capacitat_valors = dp.valors ? std::max(op.capacitat_valors, static_cast<int32_t>(op.n_valors)) : 0;
    }
    return 0;
}

// Deep copy of a resolution set. The values are plain doubles, so one block copy is enough; slots
// between the count and the capacity stay at 0.
int CopiaJocResolucions(const JOC_RESOLUCIONS *o, JOC_RESOLUCIONS *d)
{
    if (o == nullptr || d == nullptr) return 1;
    AlliberaJocResolucions(d);
    d->versio = o->versio;
    if (!DuplicaCopia(&d->nom, o->nom)) return SenseMemoria();
    if (!o->resolucions || !o->n_resolucions) return 0;
    const uint32_t cap = std::max(o->n_resolucions, static_cast<uint32_t>(std::max(o->capacitat_resolucions, 0)));
    d->resolucions = NouArray<double>(cap);
    if (d->resolucions == nullptr) return SenseMemoria();
    memcpy(d->resolucions, o->resolucions, o->n_resolucions * sizeof(double));
    d->n_resolucions = o->n_resolucions;
    d->capacitat_resolucions = static_cast<int32_t>(cap);
    return 0;
}

// Deep copy of the combinations, each with its own array of indices.
int CopiaCombinacionsParametres(const COMBINACIONS_PARAMETRES *o, COMBINACIONS_PARAMETRES *d)
{
    if (o == nullptr || d == nullptr) return 1;
    AlliberaCombinacionsParametres(d);
    if (!o->combinacions || !o->n_combinacions) return 0;
    const uint32_t cap = std::max(o->n_combinacions, o->capacitat_combinacions);
    d->combinacions = NouArray<COMBINACIO_PARAMETRES>(cap);
    if (d->combinacions == nullptr) return SenseMemoria();
    d->capacitat_combinacions = cap;
    for (uint32_t i = 0; i < o->n_combinacions; i++) {
        const COMBINACIO_PARAMETRES &oc = o->combinacions[i];
        d->n_combinacions++;
        // An empty combination is still counted and keeps its zeroed slot, so the ones after it
        // hold their positions: if number 1 of 3 is empty, the copy also has 3 and number 2 is
        // still number 2.
        if (!oc.index || !oc.n_valors) continue;
        d->combinacions[i].index = NouArray<int32_t>(oc.n_valors);
        if (d->combinacions[i].index == nullptr) return SenseMemoria();
        memcpy(d->combinacions[i].index, oc.index, oc.n_valors * sizeof(int32_t));
        d->combinacions[i].n_valors = oc.n_valors;
    }
    return 0;
}

// Copies up to three optional parts. Each condition allocates the part, attaches it to d and then
// fills it, and is true if either step fails. The pointer then tells which one: null means the
// allocation failed and must be reported here; not null means the inner copy failed and has
// already reported it, so 1 is enough.
int CopiaJocsParamRes(const JOCS_PARAM_RES *o, JOCS_PARAM_RES *d)
{
    if (o == nullptr || d == nullptr) return 1;
    AlliberaJocsParamRes(d);
    memcpy(d->fitxer, o->fitxer, sizeof d->fitxer);
    if (o->joc_parametres && (!(d->joc_parametres = NouArray<JOC_PARAMETRES>(1)) ||
                              CopiaJocParametres(o->joc_parametres, d->joc_parametres)))
        return d->joc_parametres ? 1 : SenseMemoria();
    if (o->joc_resolucions && (!(d->joc_resolucions = NouArray<JOC_RESOLUCIONS>(1)) ||
                               CopiaJocResolucions(o->joc_resolucions, d->joc_resolucions)))
        return d->joc_resolucions ? 1 : SenseMemoria();
    if (o->combinacions && (!(d->combinacions = NouArray<COMBINACIONS_PARAMETRES>(1)) ||
                            CopiaCombinacionsParametres(o->combinacions, d->combinacions)))
        return d->combinacions ? 1 : SenseMemoria();
    return 0;
}

// Deep copy of the coverage entries. They are copied as one block, which holds as long as
// ENTRADA_GETCOVERAGE has no pointers of its own.
int CopiaDescripcioGetCoverage(const DESCRIPCIO_GETCOVERAGE *o, DESCRIPCIO_GETCOVERAGE *d)
{
    if (o == nullptr || d == nullptr) return 1;
    AlliberaDescripcioGetCoverage(d);
    if (!o->entrades || !o->n_entrades) return 0;
    const uint32_t cap = std::max(o->n_entrades, static_cast<uint32_t>(std::max(o->capacitat_entrades, 0)));
    d->entrades = NouArray<ENTRADA_GETCOVERAGE>(cap);
    if (d->entrades == nullptr) return SenseMemoria();
    memcpy(d->entrades, o->entrades, o->n_entrades * sizeof(ENTRADA_GETCOVERAGE));
    d->n_entrades = o->n_entrades;
    d->capacitat_entrades = static_cast<int32_t>(cap);
    return 0;
}

// Compares two parameter sets with case-sensitive texts. Parameters and their values are matched
// by position, and the counts at both levels are checked before the arrays are walked.
int ComparaJocParametres(const JOC_PARAMETRES *a, const JOC_PARAMETRES *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    if (DiferentVersio(a->versio, b->versio) || DiferentText(a->nom, b->nom) || !a->parametres != !b->parametres ||
        a->n_parametres != b->n_parametres)
        return 1;
    for (uint32_t i = 0; a->parametres && i < a->n_parametres; i++) {
        const PARAMETRE_JOC &p = a->parametres[i], &q = b->parametres[i];
        if (DiferentText(p.nom, q.nom) || DiferentText(p.titol, q.titol) || !p.valors != !q.valors || p.n_valors != q.n_valors)
            return 1;
        for (uint32_t k = 0; p.valors && k < p.n_valors; k++)
            if (DiferentText(p.valors[k].text1, q.valors[k].text1) || DiferentText(p.valors[k].text2, q.valors[k].text2))
                return 1;
    }
    return 0;
}

int ComparaJocResolucions(const JOC_RESOLUCIONS *a, const JOC_RESOLUCIONS *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    if (DiferentVersio(a->versio, b->versio) || DiferentText(a->nom, b->nom) || a->n_resolucions != b->n_resolucions ||
        !a->resolucions != !b->resolucions)
        return 1;
    // The resolutions go through DifereixenDoublesSimple instead of !=, as in the other
    // comparisons of doubles here.
    for (uint32_t i = 0; a->resolucions && i < a->n_resolucions; i++)
        if (DifereixenDoublesSimple(a->resolucions[i], b->resolucions[i])) return 1;
    return 0;
}

int ComparaCombinacionsParametres(const COMBINACIONS_PARAMETRES *a, const COMBINACIONS_PARAMETRES *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    if (a->n_combinacions != b->n_combinacions || !a->combinacions != !b->combinacions) return 1;
    for (uint32_t i = 0; a->combinacions && i < a->n_combinacions; i++) {
        const COMBINACIO_PARAMETRES &x = a->combinacions[i], &y = b->combinacions[i];
        // Equal lengths are required first, because the loop reads both index arrays up to
        // x.n_valors.
        if (x.n_valors != y.n_valors || !x.index != !y.index) return 1;
        for (uint32_t k = 0; x.index && k < x.n_valors; k++)
            if (x.index[k] != y.index[k]) return 1;
    }
    return 0;
}

// Joins the comparisons of the three parts, stopping at the first that differs. Missing parts need
// no test here: each function called takes two nulls as equal and a single null as different.
int ComparaJocsParamRes(const JOCS_PARAM_RES *a, const JOCS_PARAM_RES *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    return strcmp(a->fitxer, b->fitxer) || ComparaJocParametres(a->joc_parametres, b->joc_parametres) ||
           ComparaJocResolucions(a->joc_resolucions, b->joc_resolucions) ||
           ComparaCombinacionsParametres(a->combinacions, b->combinacions);
}

// Entries are equal when both indices and the file name match at the same position. The indices
// are compared as numbers, without looking at the resolution or combination they refer to.
int ComparaDescripcioGetCoverage(const DESCRIPCIO_GETCOVERAGE *a, const DESCRIPCIO_GETCOVERAGE *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    if (!a->entrades != !b->entrades || a->n_entrades != b->n_entrades) return 1;
    for (uint32_t i = 0; a->entrades && i < a->n_entrades; i++) {
        const ENTRADA_GETCOVERAGE &x = a->entrades[i], &y = b->entrades[i];
        if (x.index_resolucio != y.index_resolucio || x.index_combinacio != y.index_combinacio || strcmp(x.fitxer, y.fitxer))
            return 1;
    }
    return 0;
}
