// The start-up call every program makes before it uses the library: it hands the parameter file the
// corporate user lookup in a DBF table, which the base library cannot reach itself.
#include "vector/enllac_capes.h"

#include "dbf/usuari_corporatiu.h"
#include "general/LecQXPar.h"

void EnllacaCapes(void)
{
    // The parameter file's corporate configuration finds a user's group in its DBF table.
    EstableixCercaUsuariTaulaDBF(CercaUsuariTaulaDBF);
}
