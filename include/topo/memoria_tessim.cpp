// The allocations of arc-node building, with the hook that lets tests make one of them fail.
#include "topo/memoria_tessim.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
FUNCIO_CONTROL_ASSIGNACIO_TESSIM ControlAssignacioMemoriaTessim = nullptr;

bool PermetMemoriaTessim(size_t mida) { return !ControlAssignacioMemoriaTessim || ControlAssignacioMemoriaTessim(mida); }
} // namespace

void EstableixControlAssignacioTessim(FUNCIO_CONTROL_ASSIGNACIO_TESSIM control) { ControlAssignacioMemoriaTessim = control; }

void *AssignaMemoriaTessim(size_t mida)
{
    if (!PermetMemoriaTessim(mida)) return nullptr;
    return malloc(mida ? mida : 1);
}

void *AssignaZerosTessim(size_t n, size_t mida)
{
    if (mida && n > SIZE_MAX / mida) return nullptr;
    if (!PermetMemoriaTessim(n * mida)) return nullptr;
    return calloc(n ? n : 1, mida ? mida : 1);
}

void *ReassignaZerosTessim(void *bloc, size_t mida_nova, size_t mida_vella)
{
    if (!PermetMemoriaTessim(mida_nova)) return nullptr;
    void *nou = calloc(1, mida_nova ? mida_nova : 1);
    if (!nou) return nullptr;
    if (bloc && mida_vella) memcpy(nou, bloc, mida_vella < mida_nova ? mida_vella : mida_nova);
    free(bloc);
    return nou;
}
