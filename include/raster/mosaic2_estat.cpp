// The process-state file of long processes.
#include "raster/mosaic2.h"

#include <cstdlib>
#include <cstring>

#include "general/cadenes.h"
#include "general/ini.h"

namespace {

// Holds one program-wide path to an INI file where a long process posts its state by key; until a
// path is set, writes do nothing and reads fail.
char *FitxerEstat = nullptr;
uint8_t EscripturaEstat = 1;

}  // namespace

void EstableixFitxerEstatProces(const char *fitxer)
{
    free(FitxerEstat);
    FitxerEstat = nullptr;
    if (fitxer && *fitxer) FitxerEstat = strdup(fitxer);
}

// The pointer is valid only until the path is next set or AcabaEstatProces frees it.
const char *DonaFitxerEstatProces(void)
{
    return FitxerEstat;
}

void EstableixEscripturaEstatProces(uint8_t activa)
{
    EscripturaEstat = activa ? 1 : 0;
}

int EscriuEstatProces(const char *clau, const char *valor)
{
    // Having nowhere to write counts as success.
    if (!FitxerEstat || !EscripturaEstat) return 0;
    EscriuCadenaINI(SECCIO_ESTAT_PROCES, clau, valor, FitxerEstat);
    // Written and dropped from the cache at once: a reader in another program sees every key.
    EscriuCadenaINI(nullptr, nullptr, nullptr, FitxerEstat);
    return 0;
}

int LlegeixEstatProces(const char *clau, char *buffer, uint32_t mida)
{
    if (!buffer || mida == 0) return 1;
    if (!FitxerEstat) {
        *buffer = '\0';
        return 1;
    }
    LlegeixCadenaINI(SECCIO_ESTAT_PROCES, clau, "", buffer, mida, FitxerEstat);
    // A key stored empty also gives 1.
    return EsCadenaBuida(buffer) ? 1 : 0;
}

int AcabaEstatProces(void)
{
    if (!FitxerEstat) return 0;
    // Written before the path is freed, since EscriuEstatProces needs it; skipped when writing is
    // off.
    EscriuEstatProces(CLAU_ESTAT_ACABAT, "1");
    free(FitxerEstat);
    FitxerEstat = nullptr;
    return 0;
}
