// The old REL1 form of a DBF table's REL: its writing line by line, the cleaning of an old description,
// the moving of [VERSIO] to the top of a file, and the symbolisation keys between field indices (REL1)
// and field names (REL4). Every change of a whole file is written beside it and renamed over it, so that
// a failure leaves the old file whole.
#pragma once

#include "rel/odbc_dbf.h"

// 0 done, 1 failure; a file that cannot be read gives message 3 and 0 (nothing was changed).
int EsborraDescripcioREL1(const BDXP *bd_xp, const char *rel);
// 0 done (also when nothing had to move), 1 failure (reported).
int MouVersioAlPrincipi(const char *rel);
// 0 done, 1 write failure (message 40).
int ConverteixClausSimbolitzacioANoms(const BDXP *bd_xp, const char *rel, const char *seccio);
// 0 done; 1 when some keys named fields outside the principal table (message 420, conversion done);
// 2 failure (reported).
int ConverteixClausSimbolitzacioAIndexs(const BD_TAULA *bd, const char *rel, const char *seccio);

// The REL1 form of a DBF table's handle, with the kept sections of the old REL after it; 0 written, -1
// failure (reported). The REL is replaced only once the new one is complete.
int EscriuREL1DeTaula(const char *rel, BD_TAULA *bd);
