// Single-entry edits of the lists of a lineage tree. Every list is a count and a malloc'ed array of
// records owned by its holder; an insert grows the array by one, a removal keeps its size.
#include "metadata/qualitat_edicio.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "general/cadenes.h"
#include "general/missatge.h"

namespace {

// A tolerance counts when its value is not zero by the system's rule for doubles.
bool ToleranciaPresent(double v) { return std::fabs(v) > 25 * DBL_EPSILON; }

// Grows the list by one zero-filled record at the position. 0, 1 out of memory (reported), 2 refused.
template <class T> int InsereixALlista(T **llista, uint32_t *n, uint32_t posicio)
{
    if (!llista || !n) return 2;
    // A null array counts as empty whatever *n holds, so only position 0 is accepted for it.
    uint32_t compte = *llista ? *n : 0;
    // A position past the count would leave records of garbage between the last one and the new one.
    if (posicio > compte || compte == UINT32_MAX) return 2;
    // realloc of a null pointer allocates, so the first insert needs no case of its own. The
    // result stays in nova until it is checked: on failure the old block is still valid, and
    // *llista and *n have not been touched.
    T *nova = static_cast<T *>(realloc(*llista, sizeof(T) * ((size_t)compte + 1)));
    if (!nova) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    // With 3 records and position 1, records 1 and 2 move to 2 and 3 and slot 1 is free for the
    // new one; at position 3 nothing moves. The ranges overlap, hence memmove.
    if (posicio < compte) memmove(nova + posicio + 1, nova + posicio, sizeof(T) * (compte - posicio));
    memset(nova + posicio, 0, sizeof(T));
    *llista = nova;
    *n = compte + 1;
    return 0;
}

// Removes record *index after releasing it (allibera may be null).
template <class T> int EsborraDeLlista(T **llista, uint32_t *n, uint32_t *index, void (*allibera)(T *))
{
    if (!index) return 2;
    if (!llista || !n || !*llista || *index >= *n) {
        *index = 0;
        return 2;
    }
    // The release has to come before the shift, which overwrites the record and would lose the
    // pointers it owns.
    if (allibera) allibera(*llista + *index);
    if (*n > 1) {
        // With 4 records and *index 1, the 4 - 1 - 1 = 2 records behind it move down one place.
        memmove(*llista + *index, *llista + *index + 1, sizeof(T) * (*n - *index - 1));
        // The count is still the old one here: removing record 3 of 4 leaves *index at 2, the new
        // last record, while removing record 1 leaves *index at 1, now the former record 2.
        if (*index == *n - 1) (*index)--;
        (*n)--;
        return 0;
    }
    *index = 0;
    free(*llista);
    *llista = nullptr;
    *n = 0;
    return 1;
}

// Replaces the tolerances of the last process in two passes over the values: one to size the
// array, one to fill it. The first value is stored even when it is zero.
int PosaTolerancies(LLINATGE *ll, const char *const *noms, const double *valors, int n)
{
    if (!ll || !ll->Processos || ll->nProcessos == 0) return 0;
    PROCES_LLINATGE *p = &ll->Processos[ll->nProcessos - 1];
    if (p->nTolerancies) free(p->Tolerancies);
    p->Tolerancies = nullptr;
    p->nTolerancies = 0;
    int presents = 0;
    // Entry 0 is counted unconditionally, so the array has at least one record when n is 1 or
    // more. The others need a magnitude above 25 * DBL_EPSILON, about 5.6e-15.
    for (int i = 0; i < n; i++)
        if (i == 0 || ToleranciaPresent(valors[i])) presents++;
    TOLERANCIA_PROCES *t = static_cast<TOLERANCIA_PROCES *>(calloc((size_t)presents, sizeof(TOLERANCIA_PROCES)));
    // The old list is already gone at this point, so a failure leaves the process without
    // tolerances.
    if (!t) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    uint32_t k = 0;
    for (int i = 0; i < n; i++) {
        // This must stay the same test as in the counting loop, or k would run past the array.
        // Values {0, 0, 0.5, 0, 0, 0} give presents = 2 and store entries 0 and 2.
        if (i > 0 && !ToleranciaPresent(valors[i])) continue;
        CopiaCadenaAcotada(t[k].nom, noms[i], sizeof t[k].nom);
        t[k++].valor = valors[i];
    }
    p->Tolerancies = t;
    p->nTolerancies = k;
    return 0;
}

// The node points at the lineage's own fields, so an edit through it updates the array and count
// held in ll.
NODE_LLINATGE NodeArrel(LLINATGE *ll) { return NODE_LLINATGE{&ll->Processos, &ll->nProcessos, &ll->Fonts, &ll->nFonts}; }

} // namespace

int AssignaParametrePrecisioProces(LLINATGE *llinatge, double precisio)
{
    const char *const noms[] = {TOLERANCIA_PRECISIO};
    return PosaTolerancies(llinatge, noms, &precisio, 1);
}

int AssignaParametresTopologiaProces(LLINATGE *llinatge, double precisio, double pseudonode, double arc_snap,
                                     double undershoot, double node_snap, double dangle)
{
    const char *const noms[] = {TOLERANCIA_PRECISIO, TOLERANCIA_PSEUDONODE, TOLERANCIA_ARC_SNAP,
                                TOLERANCIA_UNDERSHOOT, TOLERANCIA_NODE_SNAP, TOLERANCIA_DANGLE};
    // The order must match noms, since the two arrays are read with the same index.
    const double valors[] = {precisio, pseudonode, arc_snap, undershoot, node_snap, dangle};
    return PosaTolerancies(llinatge, noms, valors, 6);
}

int AfegeixProcessosLlinatge(const LLINATGE *origen, LLINATGE *desti)
{
    if (!origen || !desti || !origen->Processos || origen->nProcessos == 0) return 0;
    uint32_t n = desti->Processos ? desti->nProcessos : 0;
    // The sum is made in 64 bits because in 32 bits it could wrap to a small number and pass the
    // test.
    if ((uint64_t)n + origen->nProcessos > UINT32_MAX) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    PROCES_LLINATGE *nova = static_cast<PROCES_LLINATGE *>(
        realloc(desti->Processos, sizeof(PROCES_LLINATGE) * ((size_t)n + origen->nProcessos)));
    if (!nova) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    // Stored at once, since realloc may have moved the block and the old pointer would then be
    // dangling. The count stays at n until copies are complete.
    desti->Processos = nova;
    desti->nProcessos = n;
    for (uint32_t i = 0; i < origen->nProcessos; i++) {
        memset(&nova[n + i], 0, sizeof(PROCES_LLINATGE));
        // A failed copy is released and stays outside the count, so the target keeps just the
        // complete ones before it.
        if (CopiaProcesLlinatge(&nova[n + i], &origen->Processos[i]) != 0) {
            AlliberaProcesLlinatge(&nova[n + i]);
            return 1;
        }
        desti->nProcessos++;
    }
    return 0;
}

int DuplicaLlinatge(LLINATGE *desti, const LLINATGE *origen, int flags)
{
    // After a failure the partial copy is left in desti, where AlliberaLlinatge can release it.
    return CopiaLlinatge(desti, origen, flags) == 1 ? 1 : 0;
}

int InsereixProcesNodeLlinatge(NODE_LLINATGE node, uint32_t posicio)
{
    int r = InsereixALlista(node.Processos, node.nProcessos, posicio);
    // The date gets its own initialisation on top of the zero fill. The array is read again
    // through the node because the insert may have moved it.
    if (r == 0) IniciaPeriode(&(*node.Processos)[posicio].date);
    return r;
}

int InsereixProcesLlinatge(LLINATGE *llinatge, uint32_t posicio)
{
    if (!llinatge) return 2;
    return InsereixProcesNodeLlinatge(NodeArrel(llinatge), posicio);
}

int InsereixFontLlinatge(NODE_LLINATGE node, uint32_t posicio)
{
    return InsereixALlista(node.Fonts, node.nFonts, posicio);
}

int InsereixParametreProces(PROCES_LLINATGE *proces, uint32_t posicio)
{
    if (!proces) return 2;
    return InsereixALlista(&proces->Parametres, &proces->nParametres, posicio);
}

int AfegeixToleranciaProces(PROCES_LLINATGE *proces, uint32_t *index)
{
    if (!proces) return 2;
    // Computed as InsereixALlista computes its own count, so the position is the end of the list.
    uint32_t n = proces->Tolerancies ? proces->nTolerancies : 0;
    int r = InsereixALlista(&proces->Tolerancies, &proces->nTolerancies, n);
    if (r == 0 && index) *index = n;
    return r;
}

int EsborraParametreProces(PROCES_LLINATGE *proces, uint32_t *index)
{
    // The type is spelled out because null pointers give nothing to deduce it from. The null list
    // takes the "no such entry" path, which sets *index to 0 and returns 2.
    if (!proces) return EsborraDeLlista<PARAMETRE_PROCES>(nullptr, nullptr, index, nullptr);
    return EsborraDeLlista(&proces->Parametres, &proces->nParametres, index, AlliberaParametreProces);
}

int EsborraProcesNodeLlinatge(NODE_LLINATGE node, uint32_t *index)
{
    return EsborraDeLlista(node.Processos, node.nProcessos, index, AlliberaProcesLlinatge);
}

int EsborraProcesLlinatge(LLINATGE *llinatge, uint32_t *index)
{
    if (!llinatge) return 2;
    return EsborraProcesNodeLlinatge(NodeArrel(llinatge), index);
}

int EsborraFontLlinatge(NODE_LLINATGE node, uint32_t *index)
{
    return EsborraDeLlista(node.Fonts, node.nFonts, index, AlliberaFontLlinatge);
}

int EsborraToleranciaProces(PROCES_LLINATGE *proces, uint32_t *index)
{
    if (!proces) return 2;
    // A tolerance record owns no heap memory, so there is nothing to release before the shift.
    return EsborraDeLlista<TOLERANCIA_PROCES>(&proces->Tolerancies, &proces->nTolerancies, index, nullptr);
}

int TreuFontParametreProces(PROCES_LLINATGE *proces, uint32_t index)
{
    if (!proces || !proces->Parametres || index >= proces->nParametres) return 1;
    PARAMETRE_PROCES *par = &proces->Parametres[index];
    if (par->font) {
        // This empties the source, with its nested processes and sources; the record itself is a
        // separate allocation, freed next.
        AlliberaFontLlinatge(par->font);
        free(par->font);
        par->font = nullptr;
    }
    // Cleared even when there was no source record, so the parameter cannot go on claiming one.
    par->TypeValues = 0;
    return 0;
}
