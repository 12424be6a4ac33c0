// Quality parameters of a field, least form.
#include "metadata/qualitat.h"

#include <cstdlib>
#include <cstring>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "metadata/metadades.h"
#include "general/numeric.h"

namespace {

bool TextsIguals(const char *a, const char *b)
{
    if (!a || !b) return a == b;
    return strcmp(a, b) == 0;
}

bool MateixaMesura(const MESURA_QUALITAT &a, const MESURA_QUALITAT &b)
{
    return TextsIguals(a.parametre, b.parametre) && TextsIguals(a.indicador, b.indicador) &&
           TextsIguals(a.mesura, b.mesura);
}

char *Duplica(const char *t, bool *error)
{
    if (!t) return nullptr;
    char *c = strdup(t);
    if (!c) *error = true;
    return c;
}

void AlliberaMesura(MESURA_QUALITAT *m)
{
    free(m->parametre);
    free(m->indicador);
    free(m->mesura);
    m->parametre = m->indicador = m->mesura = nullptr;
}

} // namespace

int CopiaMesuresQualitat(PARAMETRES_QUALITAT *dest, const PARAMETRES_QUALITAT *src, const void *)
{
    if (!src || src->n == 0) return 0;
    for (uint32_t i = 0; i < src->n; i++) {
        const MESURA_QUALITAT &s = src->mesures[i];
        uint32_t j = 0;
        while (j < dest->n && !MateixaMesura(dest->mesures[j], s)) j++;
        if (j < dest->n) {
            dest->mesures[j].valor = s.valor;
            continue;
        }
        MESURA_QUALITAT *nou =
            (MESURA_QUALITAT *)realloc(dest->mesures, (size_t)(dest->n + 1) * sizeof(MESURA_QUALITAT));
        if (!nou) {
            MostraErrorMancaMemoria();
            return 1;
        }
        dest->mesures = nou;
        bool error = false;
        MESURA_QUALITAT m{Duplica(s.parametre, &error), Duplica(s.indicador, &error), Duplica(s.mesura, &error),
                          s.valor, s.Marca, s.MarcaOrigen};
        if (error) {
            AlliberaMesura(&m);
            MostraErrorMancaMemoria();
            return 1;
        }
        dest->mesures[dest->n++] = m;
    }
    return 0;
}

int ComparaQualitat(const PARAMETRES_QUALITAT *a, const PARAMETRES_QUALITAT *b)
{
    if (a->n != b->n) return 0;
    for (uint32_t i = 0; i < a->n; i++) {
        if (!MateixaMesura(a->mesures[i], b->mesures[i])) return 0;
        if (!DoublesIgualsTolFloat(a->mesures[i].valor, b->mesures[i].valor)) return 0;
    }
    return 1;
}

void AlliberaQualitat(PARAMETRES_QUALITAT *tree)
{
    for (uint32_t i = 0; i < tree->n; i++) AlliberaMesura(&tree->mesures[i]);
    free(tree->mesures);
    tree->mesures = nullptr;
    tree->n = 0;
}

void DesmarcaQualitat(PARAMETRES_QUALITAT *tree)
{
    if (!tree) return;
    for (uint32_t i = 0; i < tree->n; i++) tree->mesures[i].Marca = tree->mesures[i].MarcaOrigen = 0;
}

// ---- On-line resources and parties ----

void AlliberaRecursEnLinia(RECURS_EN_LINIA *recurs)
{
    if (recurs) AlliberaText4Llengues(&recurs->description);
}

int CopiaRecursEnLinia(const RECURS_EN_LINIA *origen, RECURS_EN_LINIA *desti)
{
    memcpy(desti, origen, sizeof *desti);
    memset(&desti->description, 0, sizeof desti->description);
    return CopiaText4Llengues(&desti->description, &origen->description);
}

int ComparaRecursEnLinia(const RECURS_EN_LINIA *a, const RECURS_EN_LINIA *b)
{
    if (strcmp(a->linkage, b->linkage) || strcmp(a->protocol, b->protocol) ||
        strcmp(a->aplicationProfile, b->aplicationProfile) || a->function != b->function)
        return 1;
    for (int i = 0; i < 4; i++)
        if (strcmp(a->name[i], b->name[i])) return 1;
    return ComparaText4Llengues(&a->description, &b->description);
}


int CopiaOrganisme(const DADES_ORGANISME *origen, DADES_ORGANISME *desti)
{
    memcpy(desti, origen, sizeof *desti);
    // Nothing of the source is shared, even when a copy below fails.
    desti->phoneVoice = nullptr;
    desti->phoneFacsimile = nullptr;
    desti->deliveryPoint = nullptr;
    desti->electronicMailAddress = nullptr;
    desti->Recursos = nullptr;
    desti->nDeliveryPoint = desti->nRecursos = 0;
    memset(&desti->hoursOfService, 0, sizeof desti->hoursOfService);
    memset(&desti->contactInstructions, 0, sizeof desti->contactInstructions);
    bool ok = DuplicaArrayMD(&desti->phoneVoice, origen->phoneVoice, origen->nPhoneVoice) &&
              DuplicaArrayMD(&desti->phoneFacsimile, origen->phoneFacsimile, origen->nPhoneFacsimile) &&
              DuplicaArrayMD(&desti->electronicMailAddress, origen->electronicMailAddress,
                           origen->nElectronicMailAddress);
    if (ok && origen->nDeliveryPoint && origen->deliveryPoint) {
        desti->deliveryPoint = (char **)calloc(origen->nDeliveryPoint, sizeof(char *));
        ok = desti->deliveryPoint != nullptr;
        for (uint32_t i = 0; ok && i < origen->nDeliveryPoint; i++, desti->nDeliveryPoint++)
            if (origen->deliveryPoint[i] && !(desti->deliveryPoint[i] = strdup(origen->deliveryPoint[i]))) ok = false;
        if (!ok) MostraErrorMancaMemoria();
    }
    if (ok && origen->nRecursos && origen->Recursos) {
        desti->Recursos = (RECURS_EN_LINIA *)calloc(origen->nRecursos, sizeof(RECURS_EN_LINIA));
        if (!desti->Recursos) MostraErrorMancaMemoria();
        ok = desti->Recursos != nullptr;
        for (uint32_t i = 0; ok && i < origen->nRecursos; i++, desti->nRecursos++)
            if (CopiaRecursEnLinia(&origen->Recursos[i], &desti->Recursos[i])) ok = false;
    }
    if (ok && (CopiaText4Llengues(&desti->hoursOfService, &origen->hoursOfService) ||
               CopiaText4Llengues(&desti->contactInstructions, &origen->contactInstructions)))
        ok = false;
    if (!ok) {
        BuidaContacteOrganisme(desti);
        return 1;
    }
    return 0;
}

int CopiaLlistaOrganismes(DADES_ORGANISME **desti, uint32_t *n_desti, const DADES_ORGANISME *origen, uint32_t n)
{
    *desti = nullptr;
    *n_desti = 0;
    if (!n || !origen) return 0;
    DADES_ORGANISME *llista = (DADES_ORGANISME *)calloc(n, sizeof(DADES_ORGANISME));
    if (!llista) {
        MostraErrorMancaMemoria();
        return 1;
    }
    for (uint32_t i = 0; i < n; i++) {
        if (CopiaOrganisme(&origen[i], &llista[i])) {
            AlliberaLlistaOrganismes(&llista, &i);
            return 1;
        }
    }
    *desti = llista;
    *n_desti = n;
    return 0;
}

namespace {

template <size_t N> int ComparaTextos(const char (*a)[N], const char (*b)[N], uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        if (strcmp(a[i], b[i])) return 1;
    return 0;
}

int ComparaTextOpcional(const char *a, const char *b)
{
    if (!a || !b) return a != b;
    return strcmp(a, b) != 0;
}

} // namespace

int ComparaOrganisme(const DADES_ORGANISME *a, const DADES_ORGANISME *b, int flags)
{
    if (!a || !b) return a != b;
    if (a->role != b->role || a->DeBDDocumental != b->DeBDDocumental || strcmp(a->IndividualName, b->IndividualName) ||
        strcmp(a->PositionName, b->PositionName) || strcmp(a->OrganisationName, b->OrganisationName))
        return 1;
    if (!(flags & 0x10000) && a->NivellHerencia != b->NivellHerencia) return 1;
    if (a->nPhoneVoice != b->nPhoneVoice || ComparaTextos(a->phoneVoice, b->phoneVoice, a->nPhoneVoice)) return 1;
    if (a->nPhoneFacsimile != b->nPhoneFacsimile ||
        ComparaTextos(a->phoneFacsimile, b->phoneFacsimile, a->nPhoneFacsimile))
        return 1;
    if (a->nDeliveryPoint != b->nDeliveryPoint) return 1;
    for (uint32_t i = 0; i < a->nDeliveryPoint; i++)
        if (ComparaTextOpcional(a->deliveryPoint[i], b->deliveryPoint[i])) return 1;
    if (strcmp(a->city, b->city) || strcmp(a->administrativeArea, b->administrativeArea) ||
        strcmp(a->postalCode, b->postalCode) || strcmp(a->country, b->country))
        return 1;
    if (a->nElectronicMailAddress != b->nElectronicMailAddress ||
        ComparaTextos(a->electronicMailAddress, b->electronicMailAddress, a->nElectronicMailAddress))
        return 1;
    if (a->nRecursos != b->nRecursos) return 1;
    for (uint32_t i = 0; i < a->nRecursos; i++)
        if (ComparaRecursEnLinia(&a->Recursos[i], &b->Recursos[i])) return 1;
    return ComparaText4Llengues(&a->hoursOfService, &b->hoursOfService) ||
           ComparaText4Llengues(&a->contactInstructions, &b->contactInstructions);
}

int ComparaLlistaOrganismes(const DADES_ORGANISME *a, uint32_t na, const DADES_ORGANISME *b, uint32_t nb, int flags)
{
    if (na != nb) return 1;
    for (uint32_t i = 0; i < na; i++)
        if (ComparaOrganisme(&a[i], &b[i], flags)) return 1;
    return 0;
}

// ---- Labels ----

int InicialitzaEtiquetaSTB(ETIQUETA_STB *e)
{
    e->tipus = ETIQUETA_STB_LITERAL;
    e->IdMissatge = 0;
    e->text = strdup("");
    if (!e->text) {
        MostraErrorMancaMemoria();
        return 1;
    }
    return 0;
}

int CopiaEtiquetaSTB(ETIQUETA_STB *desti, const ETIQUETA_STB *origen)
{
    *desti = *origen;
    if (origen->tipus == ETIQUETA_STB_NUMERO || !origen->text) return 0;
    desti->text = strdup(origen->text);
    if (!desti->text) {
        MostraErrorMancaMemoria();
        return 1;
    }
    return 0;
}

void AlliberaEtiquetaSTB(ETIQUETA_STB *e)
{
    if (!e) return;
    if (e->tipus != ETIQUETA_STB_NUMERO) free(e->text);
    e->text = nullptr;
}

int ComparaEtiquetaSTB(const ETIQUETA_STB *a, const ETIQUETA_STB *b)
{
    if (a->tipus != b->tipus) return 1;
    if (a->tipus == ETIQUETA_STB_NUMERO) return a->IdMissatge != b->IdMissatge;
    return ComparaTextOpcional(a->text, b->text);
}
