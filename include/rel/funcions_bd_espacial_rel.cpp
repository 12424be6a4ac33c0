// The spatial-database layer's description of an Oracle Spatial table as handed over at start-up; none before.
#include "rel/funcions_bd_espacial_rel.h"

FUNCIONS_BD_ESPACIAL_REL FuncionsBDEspacialREL = {};

void EstableixFuncionsBDEspacialREL(const FUNCIONS_BD_ESPACIAL_REL *funcions)
{
    FuncionsBDEspacialREL = funcions ? *funcions : FUNCIONS_BD_ESPACIAL_REL{};
}
