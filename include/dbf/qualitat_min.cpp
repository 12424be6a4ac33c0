// Quality parameters of a field, least form.
#include "dbf/qualitat_min.h"

#include <cstdlib>
#include <cstring>

#include "general/cadenes.h"
#include "general/numeric.h"

namespace {

// Case matters here, and a null text equals only another null, not an empty one.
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

// A null text stays null without being an error. The flag is set on failure and not cleared here,
// so several calls can share it.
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

// Entries merged before a failure stay, and the destination remains valid.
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
        // Stored at once, because the old block may be gone. If a text then fails to copy, the
        // count has not risen and the extra element is simply unused.
        dest->mesures = nou;
        bool error = false;
        MESURA_QUALITAT m{Duplica(s.parametre, &error), Duplica(s.indicador, &error), Duplica(s.mesura, &error),
                          s.valor};
        // Some of the three texts may have been copied; the others are null, which free accepts.
        if (error) {
            AlliberaMesura(&m);
            MostraErrorMancaMemoria();
            return 1;
        }
        dest->mesures[dest->n++] = m;
    }
    return 0;
}

// Compares place by place, so the same measures in another order count as different.
int ComparaQualitat(const PARAMETRES_QUALITAT *a, const PARAMETRES_QUALITAT *b)
{
    if (a->n != b->n) return 0;
    for (uint32_t i = 0; i < a->n; i++) {
        if (!MateixaMesura(a->mesures[i], b->mesures[i])) return 0;
        if (!DoublesIgualsTolFloat(a->mesures[i].valor, b->mesures[i].valor)) return 0;
    }
    return 1;
}

// The null array and zero count leave the tree ready to be filled or freed again.
void AlliberaQualitat(PARAMETRES_QUALITAT *tree)
{
    for (uint32_t i = 0; i < tree->n; i++) AlliberaMesura(&tree->mesures[i]);
    free(tree->mesures);
    tree->mesures = nullptr;
    tree->n = 0;
}
