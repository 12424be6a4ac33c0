// The allocations of arc-node building, with the hook that lets tests make one of them fail.
#include "topo/memoria_tessim.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
FUNCIO_CONTROL_ASSIGNACIO_TESSIM ControlAssignacioMemoriaTessim = nullptr;
} // namespace

void EstableixControlAssignacioTessim(FUNCIO_CONTROL_ASSIGNACIO_TESSIM control) { ControlAssignacioMemoriaTessim = control; }

bool PermetAssignacioTessim(size_t mida) { return !ControlAssignacioMemoriaTessim || ControlAssignacioMemoriaTessim(mida); }

void *AssignaMemoriaTessim(size_t mida)
{
    if (!PermetAssignacioTessim(mida)) return nullptr;
    return malloc(mida ? mida : 1);
}

void *AssignaZerosTessim(size_t n, size_t mida)
{
    if (mida && n > SIZE_MAX / mida) return nullptr;
    if (!PermetAssignacioTessim(n * mida)) return nullptr;
    return calloc(n ? n : 1, mida ? mida : 1);
}

void *ReassignaZerosTessim(void *bloc, size_t mida_nova, size_t mida_vella)
{
    if (!PermetAssignacioTessim(mida_nova)) return nullptr;
    // realloc grows in place where it can and moves large blocks by remapping their pages, so that pools
    // grown step by step do not copy everything they hold at each step. On failure the old block stays.
    const size_t mida = mida_nova ? mida_nova : 1;
    void *nou = realloc(bloc, mida);
    if (!nou) return nullptr;
    const size_t guardats = bloc ? (mida_vella < mida ? mida_vella : mida) : 0;
    memset(static_cast<unsigned char *>(nou) + guardats, 0, mida - guardats);
    return nou;
}
