// The table handle of a DBF that no REL4 describes (a DBF alone, or one with only an old REL1): the
// table is copied, its geometry and topology fields get their treatment and units, every other field its
// default treatment, and each field with an old REL1 associated file becomes a field with one associated
// table.
#pragma once

#include <cstdint>

#include "rel/odbc_dbf.h"

// A new handle owned by the caller (released with AlliberaBD and free); null after message 264.
BD_TAULA *CreaBDDeDBFSenseREL(const BDXP *bd_xp, const char *unitats);
