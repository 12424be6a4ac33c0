// Until the start-up call hands the handle's functions over, a table that reaches them stops the program: a
// release that did nothing would leak the associated tables, and a copy without them would lose them.
#include "dbf/funcions_taula.h"

#include "general/enllac.h"

namespace {

void FaltaAlliberaBD(BD_TAULA *) { FaltaEnllacaCapes("FuncionsTaulaBD.AlliberaBD"); }

int FaltaComparaBD(const BD_TAULA *, const BD_TAULA *, int) { FaltaEnllacaCapes("FuncionsTaulaBD.ComparaBD"); }

int FaltaCopiaTaules(BD_TAULA **, uint32_t *, const BD_TAULA *, uint32_t)
{
    FaltaEnllacaCapes("FuncionsTaulaBD.CopiaTaulesAssociades");
}

const FUNCIONS_TAULA_BD SENSE_FUNCIONS_TAULA = {FaltaAlliberaBD, FaltaComparaBD, FaltaCopiaTaules};

} // namespace

FUNCIONS_TAULA_BD FuncionsTaulaBD = SENSE_FUNCIONS_TAULA;

void EstableixFuncionsTaulaBD(const FUNCIONS_TAULA_BD *funcions)
{
    FuncionsTaulaBD = SENSE_FUNCIONS_TAULA;
    if (!funcions) return;
    if (funcions->AlliberaBD) FuncionsTaulaBD.AlliberaBD = funcions->AlliberaBD;
    if (funcions->ComparaBD) FuncionsTaulaBD.ComparaBD = funcions->ComparaBD;
    if (funcions->CopiaTaulesAssociades) FuncionsTaulaBD.CopiaTaulesAssociades = funcions->CopiaTaulesAssociades;
}
