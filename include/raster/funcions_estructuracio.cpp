// The default structuring answers that spatial analysis is not linked into the program.
#include "raster/funcions_estructuracio.h"

#include "general/missatge.h"

namespace {

// Ignores its arguments, shows message 508 and returns 1, the nonzero that callers read as a
// failure already shown.
int SenseEstructuracio(const char *, const char *const *, uint32_t, const char *, const char *,
                       const OPCIONS_ESTRUCTURACIO *, int, uint32_t, float)
{
    MostraMissatgeErrorId(508);
    return 1;
}

const FUNCIONS_ESTRUCTURACIO PER_DEFECTE_FUNCIONS_ESTRUCTURACIO = {SenseEstructuracio};

}  // namespace

FUNCIONS_ESTRUCTURACIO FuncionsEstructuracio = PER_DEFECTE_FUNCIONS_ESTRUCTURACIO;

void EstableixFuncionsEstructuracio(const FUNCIONS_ESTRUCTURACIO *funcions)
{
    // Starting from the defaults keeps the pointer non-null and drops whatever an earlier call
    // installed, even when the new record's member is null.
    FuncionsEstructuracio = PER_DEFECTE_FUNCIONS_ESTRUCTURACIO;
    if (!funcions) return;
    if (funcions->EstructuraCapesVectorials) FuncionsEstructuracio.EstructuraCapesVectorials = funcions->EstructuraCapesVectorials;
}
