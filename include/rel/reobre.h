// Reopening, for reading, the DBF file of a table description that was closed, after checking whether
// another program changed the file meanwhile; and closing it again.
#pragma once

#include "dbf/CapcaDBF.h"

// 0 reopened, 1 failure (reported).
int ReobreFitxerComprovantCanvis(BDXP *bd_xp);
// Closes whichever stream is open and clears it.
void TancaFitxerObert(BDXP *bd_xp);
