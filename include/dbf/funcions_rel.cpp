// Until the start-up call hands the REL reader over, a table that asks its REL stops the program: read without
// its REL, a layer's table would silently lose its field descriptions and its layer table.
#include "dbf/funcions_rel.h"

#include "general/enllac.h"

namespace {

int FaltaEsVersioREL4(const char *) { FaltaEnllacaCapes("FuncionsRELTaules.EsVersioREL4"); }

int FaltaObreTaulaDeCapa(const char *, BD_TAULA *, const char *, int)
{
    FaltaEnllacaCapes("FuncionsRELTaules.ObreTaulaDeCapa");
}

int FaltaSeparadors(const char *, const char *, const METADADES_CAPA *, TEXT_4_LLENGUES *, int)
{
    FaltaEnllacaCapes("FuncionsRELTaules.LlegeixSeparadorsCampDeREL");
}

int FaltaTractament(const char *, const char *, const char *, uint8_t, uint8_t *)
{
    FaltaEnllacaCapes("FuncionsRELTaules.LlegeixTractamentVariable");
}

const FUNCIONS_REL_TAULES SENSE_FUNCIONS_REL = {FaltaEsVersioREL4, FaltaObreTaulaDeCapa, FaltaSeparadors,
                                                FaltaTractament};

} // namespace

FUNCIONS_REL_TAULES FuncionsRELTaules = SENSE_FUNCIONS_REL;

void EstableixFuncionsRELTaules(const FUNCIONS_REL_TAULES *funcions)
{
    FuncionsRELTaules = SENSE_FUNCIONS_REL;
    if (!funcions) return;
    if (funcions->EsVersioREL4) FuncionsRELTaules.EsVersioREL4 = funcions->EsVersioREL4;
    if (funcions->ObreTaulaDeCapa) FuncionsRELTaules.ObreTaulaDeCapa = funcions->ObreTaulaDeCapa;
    if (funcions->LlegeixSeparadorsCampDeREL)
        FuncionsRELTaules.LlegeixSeparadorsCampDeREL = funcions->LlegeixSeparadorsCampDeREL;
    if (funcions->LlegeixTractamentVariable)
        FuncionsRELTaules.LlegeixTractamentVariable = funcions->LlegeixTractamentVariable;
}
