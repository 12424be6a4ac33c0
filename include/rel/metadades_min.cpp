// The metadata record in its least form.
#include "rel/metadades_min.h"

#include <cstdlib>

#include "general/missatge.h"

// Allocates the metadata record zeroed, and releases its table handle before the memory holding
// it; FontGeodatabase, not owned, stays untouched.
METADADES_CAPA *CreaMetadades(void)
{
    METADADES_CAPA *md = (METADADES_CAPA *)calloc(1, sizeof(METADADES_CAPA));
    if (!md) MostraMissatgeErrorId(264);
    return md;
}

void AlliberaMetadades(METADADES_CAPA *md)
{
    if (!md) return;
    AlliberaBD(&md->taula);
    free(md);
}
