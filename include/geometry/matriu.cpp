// Dense matrices of doubles: one block of elements under a table of row pointers.
#include "geometry/matriu.h"

#include <cstdlib>

#include "general/cadenes.h"
#include "general/memoria.h"

namespace {

MATRIU *NovaMatriu(int32_t files, int32_t columnes, bool zero)
{
    if (files < 0 || columnes < 0) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    MATRIU *m = (MATRIU *)calloc(1, sizeof(MATRIU));
    if (!m) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    // The base library reports its own failure.
    m->Valors = zero ? CreaMatriu2DDoubleZeros(uint32_t(files), uint32_t(columnes))
                     : CreaMatriu2DDouble(uint32_t(files), uint32_t(columnes));
    if (!m->Valors && files > 0) {
        free(m);
        return nullptr;
    }
    m->NFiles = files;
    m->NColumnes = columnes;
    return m;
}

} // namespace

MATRIU *CreaMatriu(int32_t files, int32_t columnes) { return NovaMatriu(files, columnes, false); }
MATRIU *CreaMatriuZero(int32_t files, int32_t columnes) { return NovaMatriu(files, columnes, true); }

void AlliberaMatriu(MATRIU *m)
{
    if (!m) return;
    if (m->Valors) AlliberaMatriu2DDouble(m->Valors);
    free(m);
}
