#include "vector/enllac_capes.h"

#include "dbf/usuari_corporatiu.h"
#include "general/LecQXPar.h"

void EnllacaCapes(void)
{
    // The parameter file's corporate configuration finds a user's group in its DBF table.
    EstableixCercaUsuariTaulaDBF(CercaUsuariTaulaDBF);
}
