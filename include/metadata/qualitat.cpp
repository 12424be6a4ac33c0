// Lineage records: release, copy and comparison.
#include "metadata/qualitat.h"

#include <cstdlib>
#include <cstring>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "metadata/metadades.h"
#include "general/numeric.h"

namespace {

// Releases, copies, compares and unmarks lineage records, which own their process steps, their
// sources and the texts, parties and parameters below them. Copies start from a shallow or zeroed
// record, duplicate each owned part and, on a failure, hand the half-built result to the matching
// release function, so the counts must always cover what has been allocated. Release resets
// pointers and counts, which makes a second release harmless. Optional texts may be null, and in a
// comparison null equals null but differs from an empty string.
int ComparaTextOpcional(const char *a, const char *b)
{
    if (!a || !b) return a != b;
    return strcmp(a, b) != 0;
}

} // namespace

// ---- Lineage ----

namespace {

// Frees what the step owns but not the step itself, which is an element of the array that
// AlliberaProcessosLlinatge frees.
void AlliberaProces(PROCES_LLINATGE *p)
{
    AlliberaLlistaOrganismes(&p->Organismes, &p->nOrganismes);
    free(p->LiniaComanda);
    free(p->DescripcioProgramari);
    free(p->Parametres);
    p->LiniaComanda = p->DescripcioProgramari = nullptr;
    p->Parametres = nullptr;
    p->nParametres = 0;
}

// Copies the plain fields by assignment and then duplicates each owned part. Returns 1 on failure,
// with the owned parts of the destination already released.
int CopiaProces(PROCES_LLINATGE *desti, const PROCES_LLINATGE *origen)
{
    *desti = *origen;
    // The assignment above left the destination pointing at the source's memory. These pointers
    // must be cleared before anything can fail, or the release on failure would free the source's
    // data.
    desti->Organismes = nullptr;
    desti->nOrganismes = 0;
    desti->LiniaComanda = desti->DescripcioProgramari = nullptr;
    desti->Parametres = nullptr;
    desti->nParametres = 0;
    bool ok = CopiaLlistaOrganismes(origen->Organismes, origen->nOrganismes, &desti->Organismes,
                                    &desti->nOrganismes) == 0;
    if (ok && origen->LiniaComanda && !(desti->LiniaComanda = strdup(origen->LiniaComanda))) ok = false;
    if (ok && origen->DescripcioProgramari && !(desti->DescripcioProgramari = strdup(origen->DescripcioProgramari)))
        ok = false;
    // The count is set only once the array exists, and it is 0 when the source has no array,
    // whatever its own count says.
    if (ok && DuplicaArrayMD(&desti->Parametres, origen->Parametres, origen->nParametres))
        desti->nParametres = origen->Parametres ? origen->nParametres : 0;
    else
        ok = false;
    if (!ok) {
        AlliberaProces(desti);
        return 1;
    }
    return 0;
}

} // namespace

// Steps are released before the array that holds them. A null array returns at once and leaves *n
// untouched.
void AlliberaProcessosLlinatge(PROCES_LLINATGE **processos, uint32_t *n)
{
    if (!processos || !*processos) return;
    for (uint32_t i = 0; i < *n; i++) AlliberaProces(&(*processos)[i]);
    free(*processos);
    *processos = nullptr;
    *n = 0;
}

// Leaves the record's own marks as they were; only texts, steps and sources go.
void AlliberaLlinatge(LLINATGE *ll)
{
    if (!ll) return;
    AlliberaText4Llengues(&ll->statement);
    AlliberaText4Llengues(&ll->statement2);
    AlliberaProcessosLlinatge(&ll->Processos, &ll->nProcessos);
    for (uint32_t i = 0; i < ll->nFonts; i++) AlliberaText4Llengues(&ll->Fonts[i].description);
    free(ll->Fonts);
    ll->Fonts = nullptr;
    ll->nFonts = 0;
}

// The destination is zeroed without a release, so anything it still owned would be lost: release
// it first. Returns 1 on failure, after releasing what had been copied.
int CopiaLlinatge(LLINATGE *desti, const LLINATGE *origen, int flags)
{
    memset(desti, 0, sizeof *desti);
    desti->MarcaStatement = origen->MarcaStatement;
    desti->MarcaStatement2 = origen->MarcaStatement2;
    bool ok = CopiaText4Llengues(&desti->statement, &origen->statement) == 0 &&
              CopiaText4Llengues(&desti->statement2, &origen->statement2) == 0;
    if (ok && origen->nProcessos && origen->Processos) {
        desti->Processos = (PROCES_LLINATGE *)calloc(origen->nProcessos, sizeof(PROCES_LLINATGE));
        if (!desti->Processos) MostraErrorMancaMemoria();
        ok = desti->Processos != nullptr;
        // The loop step also runs after a failed copy, so the failing element is counted: if i = 2
        // fails, nProcessos ends as 3. AlliberaLlinatge then visits it again, which does no harm
        // because CopiaProces has already cleared its pointers.
        for (uint32_t i = 0; ok && i < origen->nProcessos; i++, desti->nProcessos++)
            if (CopiaProces(&desti->Processos[i], &origen->Processos[i])) ok = false;
    }
    if (ok && origen->nFonts && origen->Fonts) {
        desti->Fonts = (FONT_LLINATGE *)calloc(origen->nFonts, sizeof(FONT_LLINATGE));
        if (!desti->Fonts) MostraErrorMancaMemoria();
        ok = desti->Fonts != nullptr;
        // Counting the failing source matters here too, so that texts already copied into its
        // description are reached by the release.
        for (uint32_t i = 0; ok && i < origen->nFonts; i++, desti->nFonts++) {
            desti->Fonts[i].Marca = origen->Fonts[i].Marca;
            desti->Fonts[i].Origen = origen->Fonts[i].Origen;
            if (CopiaText4Llengues(&desti->Fonts[i].description, &origen->Fonts[i].description)) ok = false;
        }
    }
    if (!ok) {
        AlliberaLlinatge(desti);
        return 1;
    }
    return 0;
}

// Returns 1 at the first difference. Steps, parameters and sources are compared by position, so
// the same items in another order count as different. Origen takes no part, and flags only affects
// how parties are compared.
int ComparaLlinatge(const LLINATGE *a, const LLINATGE *b, int flags)
{
    if (ComparaText4Llengues(&a->statement, &b->statement) || a->MarcaStatement != b->MarcaStatement ||
        ComparaText4Llengues(&a->statement2, &b->statement2) || a->MarcaStatement2 != b->MarcaStatement2 ||
        a->nProcessos != b->nProcessos || a->nFonts != b->nFonts)
        return 1;
    // The counts were found equal above, so the same index is valid in both records.
    for (uint32_t i = 0; i < a->nProcessos; i++) {
        const PROCES_LLINATGE &p = a->Processos[i], &q = b->Processos[i];
        if (ComparaLlistaOrganismes(p.Organismes, p.nOrganismes, q.Organismes, q.nOrganismes, flags) ||
            ComparaTextOpcional(p.LiniaComanda, q.LiniaComanda) ||
            ComparaTextOpcional(p.DescripcioProgramari, q.DescripcioProgramari) ||
            ComparaPeriodes(&p.data, &q.data) || p.nParametres != q.nParametres || p.Marca != q.Marca)
            return 1;
        // Safe to index both sides because nParametres was compared just before; values go through
        // DoublesIguals and not through ==.
        for (uint32_t j = 0; j < p.nParametres; j++)
            if (strcmp(p.Parametres[j].nom, q.Parametres[j].nom) ||
                !DoublesIguals(p.Parametres[j].valor, q.Parametres[j].valor))
                return 1;
    }
    for (uint32_t i = 0; i < a->nFonts; i++)
        if (a->Fonts[i].Marca != b->Fonts[i].Marca ||
            ComparaText4Llengues(&a->Fonts[i].description, &b->Fonts[i].description))
            return 1;
    return 0;
}

// Clears the marks of the statements, steps, step dates and sources, and the NivellHerencia of
// each step's parties. The contents and the Origen fields stay.
void DesmarcaLlinatge(LLINATGE *ll)
{
    ll->MarcaStatement = ll->MarcaStatement2 = 0;
    for (uint32_t i = 0; i < ll->nProcessos; i++) {
        PROCES_LLINATGE &p = ll->Processos[i];
        p.Marca = 0;
        p.data.marca = 0;
        for (uint32_t j = 0; j < p.nOrganismes; j++) p.Organismes[j].NivellHerencia = 0;
    }
    for (uint32_t i = 0; i < ll->nFonts; i++) ll->Fonts[i].Marca = 0;
}
