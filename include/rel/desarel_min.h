// Writing a table's description into a REL, in its least form: the main-table section with the graphic
// identifier field, the file name and the relation type, and the description of every field. The layer
// documentation subsystem owns the full writer; this file stands in until it exists.
#pragma once

#include "dbf/odbc_dbf.h"

// Flag 4: the REL of an associated table is written only when it does not exist yet (tables written here
// have none). 0 written, -1 failed (reported).
#define DESA_REL_ASSOCIADES_NOMES_NOVES 4
int DesaRELDeTaula(const char *rel, const BD_TAULA *bd, int flags);
