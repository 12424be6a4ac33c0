// Statistics summary of a field, least form.
#include "dbf/estadistics_min.h"

#include "general/numeric.h"

// Resets a summary and compares two of them; the minimum starts at the huge positive mark and the
// maximum at its negative, so that an ordinary value lies below the first and above the second.
void InicialitzaEstadistics(RESUM_ESTADISTIC *resum)
{
    resum->n = 0;
    resum->n_valids = 0;
    resum->reservat[0] = resum->reservat[1] = 0;
    resum->suma = VALOR_ESTADISTIC_INDEFINIT;
    resum->suma_quadrats = VALOR_ESTADISTIC_INDEFINIT;
    resum->minim = VALOR_ESTADISTIC_INDEFINIT;
    resum->maxim = -VALOR_ESTADISTIC_INDEFINIT;
}

int SonDiferentsEstadistics(const RESUM_ESTADISTIC *a, const RESUM_ESTADISTIC *b)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    if (a->n != b->n || a->n_valids != b->n_valids) return 1;
    if (!DoublesIguals(a->suma, b->suma) || !DoublesIguals(a->suma_quadrats, b->suma_quadrats) ||
        !DoublesIguals(a->minim, b->minim) || !DoublesIguals(a->maxim, b->maxim))
        return 1;
    return 0;
}
