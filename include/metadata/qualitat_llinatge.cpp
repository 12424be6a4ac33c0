// Lineage records: copies, comparisons, inheritance levels and release. Every walk here follows a tree
// that the reader bounded in depth and size, so plain recursion is safe.
#include "metadata/qualitat_llinatge.h"

#include <cstdlib>
#include <cstring>

#include "general/missatge.h"
#include "general/textcomu.h"
#include "metadata/metadades.h"
#include "metadata/qualitat.h"
#include "metadata/qualitat_llinatge_citacio.h"

namespace {

// Returns the failure value of the copy functions, so that they can report and leave in one
// statement.
int FallaMemoriaLlinatge()
{
    MostraMissatgeErrorId(264);
    return 1;
}

// Copies an optional heap text; false after message 264.
bool DuplicaTextLlinatge(char **desti, const char *origen)
{
    *desti = nullptr;
    // An absent text is a successful copy: the target stays null and no message appears.
    if (!origen) return true;
    *desti = strdup(origen);
    if (!*desti) FallaMemoriaLlinatge();
    return *desti != nullptr;
}

// Copies an array record by record through copia. On failure nothing is freed here: the partial
// list stays in *desti with a count that covers it, and whoever owns the target must release it.
template <class T, class F>
int CopiaLlistaLlinatge(T **desti, uint32_t *n_desti, const T *origen, uint32_t n, F copia)
{
    *desti = nullptr;
    *n_desti = 0;
    if (!n || !origen) return 0;
    *desti = (T *)calloc(n, sizeof(T));
    // The zero fill means that records not reached yet hold null pointers and zero counts.
    if (!*desti) return FallaMemoriaLlinatge();
    for (uint32_t i = 0; i < n; i++) {
        int r = copia(&(*desti)[i], &origen[i]);
        // A record that failed half-way is released with the others.
        (*n_desti)++;
        // If the third of 5 records fails, the count is 3: two whole copies and the partial one,
        // which the release then walks.
        if (r) return 1;
    }
    return 0;
}

// Compares by position, so the same records in another order count as different.
template <class T, class F>
int ComparaLlistaLlinatge(const T *a, uint32_t na, const T *b, uint32_t nb, int flags, F compara)
{
    if (na != nb) return 1;
    // With equal counts, two missing arrays are equal and a single missing one is a difference.
    if (!a || !b) return (a == nullptr) != (b == nullptr) ? 1 : 0;
    for (uint32_t i = 0; i < na; i++)
        if (compara(&a[i], &b[i], flags)) return 1;
    return 0;
}

template <class T, class F> void AlliberaLlistaLlinatge(T **llista, uint32_t *n, F allibera)
{
    // A list already released has a null pointer and a zero count, so releasing it again does
    // nothing.
    if (!llista || !*llista || !n || !*n) return;
    // What the records own goes first, because the array holds the only pointers to it.
    for (uint32_t i = 0; i < *n; i++) allibera(&(*llista)[i]);
    free(*llista);
    *llista = nullptr;
    *n = 0;
}

} // namespace

// ---- Copies ----

int CopiaParametreProces(PARAMETRE_PROCES *desti, const PARAMETRE_PROCES *origen)
{
    *desti = *origen;
    // The assignment above copied the source's pointers too. They are cleared before anything can
    // fail; otherwise releasing a partial copy would free memory that belongs to origen.
    desti->ResultValueLlarg = nullptr;
    desti->font = nullptr;
    if (!DuplicaTextLlinatge(&desti->ResultValueLlarg, origen->ResultValueLlarg)) return 1;
    if (origen->font) {
        desti->font = (FONT_LLINATGE *)calloc(1, sizeof(FONT_LLINATGE));
        if (!desti->font) return FallaMemoriaLlinatge();
        // The new source is already attached to the parameter, so a release of the parameter also
        // reaches a half-made copy.
        if (CopiaFontLlinatge(desti->font, origen->font)) return 1;
    }
    return 0;
}

int CopiaLlistaParametresProces(PARAMETRE_PROCES **desti, uint32_t *n_desti, const PARAMETRE_PROCES *origen,
                                uint32_t n)
{
    return CopiaLlistaLlinatge(desti, n_desti, origen, n, CopiaParametreProces);
}

// The plain assignment brings over the members held in place, such as the date, NomFitxer and
// Marca; what the process owns through pointers is then duplicated piece by piece. On failure the
// target is partial but can be released.
int CopiaProcesLlinatge(PROCES_LLINATGE *desti, const PROCES_LLINATGE *origen)
{
    *desti = *origen;
    // From here to the parameters, each owned pointer and its count is reset, so that desti shares
    // nothing with origen when a later step fails. A new owned member needs its reset here, its
    // copy below and its release in AlliberaProcesLlinatge.
    desti->Organismes = nullptr;
    desti->nOrganismes = 0;
    desti->history = desti->purpose = desti->runTimeParameters = nullptr;
    desti->Tolerancies = nullptr;
    desti->nTolerancies = 0;
    desti->SoftwareReference = nullptr;
    desti->Parametres = nullptr;
    desti->nParametres = 0;
    // This call takes the source first and the target second, the reverse of the other list copies
    // here.
    if (CopiaLlistaOrganismes(origen->Organismes, origen->nOrganismes, &desti->Organismes, &desti->nOrganismes))
        return FallaMemoriaLlinatge();
    // The chain stops at the first text that fails; those after it are still null from the reset.
    if (!DuplicaTextLlinatge(&desti->history, origen->history) ||
        !DuplicaTextLlinatge(&desti->purpose, origen->purpose) ||
        !DuplicaTextLlinatge(&desti->runTimeParameters, origen->runTimeParameters))
        return 1;
    if (origen->nTolerancies && origen->Tolerancies) {
        if (!DuplicaArrayMD(&desti->Tolerancies, origen->Tolerancies, origen->nTolerancies)) return 1;
        // Set only once the array exists, so the count never announces records that are not there.
        desti->nTolerancies = origen->nTolerancies;
    }
    if (CopiaReferenciaProgramari(&desti->SoftwareReference, origen->SoftwareReference)) return 1;
    // The recursion closes here: a parameter may hold a source, whose processes come back to this
    // function.
    return CopiaLlistaParametresProces(&desti->Parametres, &desti->nParametres, origen->Parametres,
                                       origen->nParametres);
}

int CopiaLlistaProcessosLlinatge(PROCES_LLINATGE **desti, uint32_t *n_desti, const PROCES_LLINATGE *origen,
                                 uint32_t n)
{
    return CopiaLlistaLlinatge(desti, n_desti, origen, n, CopiaProcesLlinatge);
}

// Copies a source with the whole tree under it: its processes, and its nested sources through this
// same function.
int CopiaFontLlinatge(FONT_LLINATGE *desti, const FONT_LLINATGE *origen)
{
    *desti = *origen;
    // Both lists are detached before the first copy, since a failure in the processes returns with
    // the sources not yet copied.
    desti->Processos = nullptr;
    desti->nProcessos = 0;
    desti->Fonts = nullptr;
    desti->nFonts = 0;
    if (CopiaLlistaProcessosLlinatge(&desti->Processos, &desti->nProcessos, origen->Processos, origen->nProcessos))
        return 1;
    return CopiaLlistaFontsLlinatge(&desti->Fonts, &desti->nFonts, origen->Fonts, origen->nFonts);
}

int CopiaLlistaFontsLlinatge(FONT_LLINATGE **desti, uint32_t *n_desti, const FONT_LLINATGE *origen, uint32_t n)
{
    return CopiaLlistaLlinatge(desti, n_desti, origen, n, CopiaFontLlinatge);
}

int CopiaLlinatge(LLINATGE *desti, const LLINATGE *origen, int flags)
{
    // The target is overwritten without releasing it, so it must not own anything on entry.
    memset(desti, 0, sizeof *desti);
    desti->MarcaStatement = origen->MarcaStatement;
    desti->MarcaDescripcioFonts = origen->MarcaDescripcioFonts;
    if (CopiaText4Llengues(&desti->statement, &origen->statement) ||
        CopiaText4Llengues(&desti->DescripcioFonts, &origen->DescripcioFonts))
        return 1;
    // Without this flag the copy ends with the two texts and their levels, and the process and
    // source lists stay empty.
    if (!(flags & LLINATGE_COPIA_ARBRE)) return 0;
    if (CopiaLlistaProcessosLlinatge(&desti->Processos, &desti->nProcessos, origen->Processos, origen->nProcessos))
        return 1;
    return CopiaLlistaFontsLlinatge(&desti->Fonts, &desti->nFonts, origen->Fonts, origen->nFonts);
}

// ---- Comparisons ----

int ComparaParametreProces(const PARAMETRE_PROCES *a, const PARAMETRE_PROCES *b, int flags)
{
    if (strcmp(a->identifier, b->identifier) || a->sentit != b->sentit || a->TypeValues != b->TypeValues)
        return 1;
    // The long text wins over the one held in place. A value stored long on one side and short on
    // the other is still equal when the characters match.
    const char *va = a->ResultValueLlarg ? a->ResultValueLlarg : a->ResultValue;
    const char *vb = b->ResultValueLlarg ? b->ResultValueLlarg : b->ResultValue;
    if (strcmp(va, vb) || strcmp(a->ResultUnits, b->ResultUnits)) return 1;
    // At least one source is missing here, so the pointers are equal only when both are null.
    if (!a->font || !b->font) return a->font != b->font;
    return ComparaFontLlinatge(a->font, b->font, flags);
}

int ComparaLlistesParametresProces(const PARAMETRE_PROCES *a, uint32_t na, const PARAMETRE_PROCES *b, uint32_t nb,
                                   int flags)
{
    return ComparaLlistaLlinatge(a, na, b, nb, flags, ComparaParametreProces);
}

// Tests the members one after another and leaves at the first difference.
// LLINATGE_SENSE_HISTORIA_DATA leaves out the history and the date, LLINATGE_SENSE_NIVELLS the
// level; the flags also go down into the parameters and their sources.
int ComparaProcesLlinatge(const PROCES_LLINATGE *a, const PROCES_LLINATGE *b, int flags)
{
    if (a->nOrganismes != b->nOrganismes) return 1;
    if (a->nOrganismes) {
        if (!a->Organismes || !b->Organismes) return (a->Organismes == nullptr) != (b->Organismes == nullptr);
        for (uint32_t i = 0; i < a->nOrganismes; i++)
            if (ComparaOrganisme(&a->Organismes[i], &b->Organismes[i], 0)) return 1;
    }
    if (!(flags & LLINATGE_SENSE_HISTORIA_DATA) && TextsDiferents(a->history, b->history)) return 1;
    if (TextsDiferents(a->purpose, b->purpose)) return 1;
    if (!(flags & LLINATGE_SENSE_HISTORIA_DATA) && ComparaPeriodes(&a->date, &b->date)) return 1;
    if (a->nTolerancies != b->nTolerancies) return 1;
    if (a->nTolerancies) {
        if (!a->Tolerancies || !b->Tolerancies) return (a->Tolerancies == nullptr) != (b->Tolerancies == nullptr);
        // Names must match to the letter and values exactly, with no margin: 0.1 and 0.1000001 are
        // different.
        for (uint32_t i = 0; i < a->nTolerancies; i++)
            if (strcmp(a->Tolerancies[i].nom, b->Tolerancies[i].nom) ||
                a->Tolerancies[i].valor != b->Tolerancies[i].valor)
                return 1;
    }
    if (TextsDiferents(a->runTimeParameters, b->runTimeParameters) || strcmp(a->NomFitxer, b->NomFitxer))
        return 1;
    if (ComparaReferenciaProgramari(a->SoftwareReference, b->SoftwareReference, flags)) return 1;
    if (ComparaLlistesParametresProces(a->Parametres, a->nParametres, b->Parametres, b->nParametres, flags))
        return 1;
    // Reached when the contents are equal, so the level alone decides the result.
    return !(flags & LLINATGE_SENSE_NIVELLS) && a->Marca != b->Marca;
}

int ComparaLlistesProcessosLlinatge(const PROCES_LLINATGE *a, uint32_t na, const PROCES_LLINATGE *b, uint32_t nb,
                                    int flags)
{
    return ComparaLlistaLlinatge(a, na, b, nb, flags, ComparaProcesLlinatge);
}

int ComparaFontLlinatge(const FONT_LLINATGE *a, const FONT_LLINATGE *b, int flags)
{
    if (strcmp(a->AssociatRel, b->AssociatRel) || strcmp(a->NomFitxer, b->NomFitxer)) return 1;
    // Processes are compared before nested sources, and the || skips the second walk once a
    // difference is found.
    if (ComparaLlistesProcessosLlinatge(a->Processos, a->nProcessos, b->Processos, b->nProcessos, flags) ||
        ComparaLlistesFontsLlinatge(a->Fonts, a->nFonts, b->Fonts, b->nFonts, flags))
        return 1;
    return !(flags & LLINATGE_SENSE_NIVELLS) && a->Marca != b->Marca;
}

int ComparaLlistesFontsLlinatge(const FONT_LLINATGE *a, uint32_t na, const FONT_LLINATGE *b, uint32_t nb, int flags)
{
    return ComparaLlistaLlinatge(a, na, b, nb, flags, ComparaFontLlinatge);
}

int ComparaLlinatge(const LLINATGE *a, const LLINATGE *b, int flags)
{
    if (ComparaText4Llengues(&a->statement, &b->statement) ||
        ComparaText4Llengues(&a->DescripcioFonts, &b->DescripcioFonts) || a->MarcaStatement != b->MarcaStatement ||
        a->MarcaDescripcioFonts != b->MarcaDescripcioFonts)
        return 1;
    // The || turns the two list results into 0 or 1, and the sources are walked only when the
    // processes are equal.
    return ComparaLlistesProcessosLlinatge(a->Processos, a->nProcessos, b->Processos, b->nProcessos, flags) ||
           ComparaLlistesFontsLlinatge(a->Fonts, a->nFonts, b->Fonts, b->nFonts, flags);
}

// ---- Levels ----

void MarcaNivellProcesLlinatge(PROCES_LLINATGE *p, uint8_t nivell)
{
    p->Marca = nivell;
    // The array is tested along with the index, so a null array with a leftover count is skipped.
    // The level goes down into a source only when TypeValues is 'S'.
    for (uint32_t i = 0; p->Parametres && i < p->nParametres; i++)
        if (p->Parametres[i].TypeValues == 'S' && p->Parametres[i].font)
            MarcaNivellFontLlinatge(p->Parametres[i].font, nivell);
}

// Sets the level on the source and on the tree under it; together with MarcaNivellProcesLlinatge
// it forms a mutual recursion that ends at nodes without lists.
void MarcaNivellFontLlinatge(FONT_LLINATGE *font, uint8_t nivell)
{
    font->Marca = nivell;
    for (uint32_t i = 0; font->Processos && i < font->nProcessos; i++)
        MarcaNivellProcesLlinatge(&font->Processos[i], nivell);
    for (uint32_t i = 0; font->Fonts && i < font->nFonts; i++) MarcaNivellFontLlinatge(&font->Fonts[i], nivell);
}

// Covers the two trees only; the levels of the statement and of DescripcioFonts are left as they
// are.
void MarcaNivellLlinatge(LLINATGE *ll, uint8_t nivell)
{
    for (uint32_t i = 0; ll->Processos && i < ll->nProcessos; i++) MarcaNivellProcesLlinatge(&ll->Processos[i], nivell);
    for (uint32_t i = 0; ll->Fonts && i < ll->nFonts; i++) MarcaNivellFontLlinatge(&ll->Fonts[i], nivell);
}

void DesmarcaLlinatge(LLINATGE *ll)
{
    ll->MarcaStatement = ll->MarcaDescripcioFonts = 0;
    MarcaNivellLlinatge(ll, 0);
    // The walk above sets Marca alone, so the levels kept in the date and in the parties of the
    // lineage's own processes are cleared separately.
    for (uint32_t i = 0; ll->Processos && i < ll->nProcessos; i++) {
        PROCES_LLINATGE &p = ll->Processos[i];
        p.date.marca = 0;
        for (uint32_t j = 0; p.Organismes && j < p.nOrganismes; j++) p.Organismes[j].NivellHerencia = 0;
    }
}

// ---- Release ----

void AlliberaParametreProces(PARAMETRE_PROCES *par)
{
    // free accepts null, so a value that was short enough to stay in place needs no test.
    free(par->ResultValueLlarg);
    par->ResultValueLlarg = nullptr;
    if (par->font) {
        // Contents first, then the record, which CopiaParametreProces allocates on its own. The
        // null afterwards lets the parameter be released twice.
        AlliberaFontLlinatge(par->font);
        free(par->font);
        par->font = nullptr;
    }
}

void AlliberaLlistaParametresProces(PARAMETRE_PROCES **parametres, uint32_t *n)
{
    AlliberaLlistaLlinatge(parametres, n, AlliberaParametreProces);
}

// Releases what the process owns but not the record itself, which is an element of its holder's
// array. Members held in place keep their values.
void AlliberaProcesLlinatge(PROCES_LLINATGE *p)
{
    AlliberaLlistaOrganismes(&p->Organismes, &p->nOrganismes);
    free(p->history);
    free(p->purpose);
    free(p->runTimeParameters);
    free(p->Tolerancies);
    // Cleared so that a second release, or a later list release that covers this record, does not
    // free them again.
    p->history = p->purpose = p->runTimeParameters = nullptr;
    p->Tolerancies = nullptr;
    p->nTolerancies = 0;
    AlliberaReferenciaProgramari(&p->SoftwareReference);
    // Goes down through the parameters into their sources, and from there back to processes.
    AlliberaLlistaParametresProces(&p->Parametres, &p->nParametres);
}

void AlliberaLlistaProcessosLlinatge(PROCES_LLINATGE **processos, uint32_t *n)
{
    AlliberaLlistaLlinatge(processos, n, AlliberaProcesLlinatge);
}

void AlliberaProcessosLlinatge(PROCES_LLINATGE **processos, uint32_t *n)
{
    AlliberaLlistaProcessosLlinatge(processos, n);
}

// Takes the two lists by address instead of a record, so that a lineage and a source, which both
// hold such a pair, share one release.
void AlliberaNodeLlinatge(PROCES_LLINATGE **processos, uint32_t *n_processos, FONT_LLINATGE **fonts,
                          uint32_t *n_fonts)
{
    AlliberaLlistaProcessosLlinatge(processos, n_processos);
    AlliberaLlistaFontsLlinatge(fonts, n_fonts);
}

// Empties the source and leaves the record to its holder: a list frees it with the array, a
// parameter frees it by itself.
void AlliberaFontLlinatge(FONT_LLINATGE *font)
{
    AlliberaNodeLlinatge(&font->Processos, &font->nProcessos, &font->Fonts, &font->nFonts);
}

void AlliberaLlistaFontsLlinatge(FONT_LLINATGE **fonts, uint32_t *n)
{
    AlliberaLlistaLlinatge(fonts, n, AlliberaFontLlinatge);
}

void AlliberaLlinatge(LLINATGE *ll)
{
    // Null is accepted here, unlike in the releases of a single process, parameter or source,
    // which use their pointer at once.
    if (!ll) return;
    AlliberaText4Llengues(&ll->statement);
    AlliberaText4Llengues(&ll->DescripcioFonts);
    // Leaves both lists null with zero counts; the LLINATGE record itself is not freed and stays
    // with the caller.
    AlliberaNodeLlinatge(&ll->Processos, &ll->nProcessos, &ll->Fonts, &ll->nFonts);
}
