// The defaults answer as for a table without a REL4, so that nothing is read from a REL half-understood.
#include "dbf/funcions_rel.h"

namespace {

int SenseREL4(const char *) { return 0; }

int SenseTaulaDeCapa(const char *, BD_TAULA *, const char *, int) { return -1; }

int SenseSeparadors(const char *, const char *, const METADADES_CAPA *, TEXT_4_LLENGUES *, int) { return 0; }

int TractamentPerDefecte(const char *, const char *, const char *, uint8_t per_defecte, uint8_t *tractament)
{
    *tractament = per_defecte;
    return 1;
}

const FUNCIONS_REL_TAULES PER_DEFECTE_FUNCIONS_REL = {SenseREL4, SenseTaulaDeCapa, SenseSeparadors, TractamentPerDefecte};

} // namespace

FUNCIONS_REL_TAULES FuncionsRELTaules = PER_DEFECTE_FUNCIONS_REL;

void EstableixFuncionsRELTaules(const FUNCIONS_REL_TAULES *funcions)
{
    FuncionsRELTaules = PER_DEFECTE_FUNCIONS_REL;
    if (!funcions) return;
    if (funcions->EsVersioREL4) FuncionsRELTaules.EsVersioREL4 = funcions->EsVersioREL4;
    if (funcions->ObreTaulaDeCapa) FuncionsRELTaules.ObreTaulaDeCapa = funcions->ObreTaulaDeCapa;
    if (funcions->LlegeixSeparadorsCampDeREL)
        FuncionsRELTaules.LlegeixSeparadorsCampDeREL = funcions->LlegeixSeparadorsCampDeREL;
    if (funcions->LlegeixTractamentVariable)
        FuncionsRELTaules.LlegeixTractamentVariable = funcions->LlegeixTractamentVariable;
}
