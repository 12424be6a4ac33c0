// The defaults answer as for tables that no layer above has tied to others: associated tables and handles of
// other kinds are made only there.
#include "dbf/funcions_taula.h"

#include "dbf/accescamp.h"

namespace {

void SenseAlliberar(BD_TAULA *) {}

int DiferentsSiNoSonNuls(const BD_TAULA *a, const BD_TAULA *b, int) { return a || b ? 1 : 0; }

// An empty list copies; any other cannot be copied here.
int SenseCopiarTaules(BD_TAULA **desti, uint32_t *n_desti, const BD_TAULA *, uint32_t n_origen)
{
    *desti = nullptr;
    *n_desti = 0;
    return n_origen ? 1 : 0;
}

char SenseTipusCamp(const BD_TAULA *, uint32_t, uint32_t) { return 0; }

int SenseAcces(const BD_TAULA *, AccesACampBD4 *acces, const char *, int, int)
{
    AlliberaAccesACampBD4(acces);
    return 0;
}

const FUNCIONS_TAULA_BD PER_DEFECTE_FUNCIONS_TAULA = {SenseAlliberar, DiferentsSiNoSonNuls, SenseCopiarTaules, SenseTipusCamp,
                                       SenseAcces};

} // namespace

FUNCIONS_TAULA_BD FuncionsTaulaBD = PER_DEFECTE_FUNCIONS_TAULA;

void EstableixFuncionsTaulaBD(const FUNCIONS_TAULA_BD *funcions)
{
    FuncionsTaulaBD = PER_DEFECTE_FUNCIONS_TAULA;
    if (!funcions) return;
    if (funcions->AlliberaBD) FuncionsTaulaBD.AlliberaBD = funcions->AlliberaBD;
    if (funcions->ComparaBD) FuncionsTaulaBD.ComparaBD = funcions->ComparaBD;
    if (funcions->CopiaTaulesAssociades) FuncionsTaulaBD.CopiaTaulesAssociades = funcions->CopiaTaulesAssociades;
    if (funcions->DonaTipusCampBD) FuncionsTaulaBD.DonaTipusCampBD = funcions->DonaTipusCampBD;
    if (funcions->Cadena_a_AccesACampBD4) FuncionsTaulaBD.Cadena_a_AccesACampBD4 = funcions->Cadena_a_AccesACampBD4;
}
