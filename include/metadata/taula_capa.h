// Opening and saving a layer's table on its own, without the caller's metadata record: the REL reader and
// writer work on a record, so these make an empty one for the call and release it afterwards. They stand in
// the metadata layer, which owns the record's life cycle.
#pragma once

#include "rel/odbc_dbf.h"

// As ObreTaulaDeCapaAmbMetadades with an empty record taking the units given: 0 opened, -1 failure (reported).
int ObreTaulaDeCapa(const char *cami, BD_TAULA *bd, const char *unitats, int flags);
// As EscriuRELDeTaula with an empty record; the REL is then flushed to disk, and a failed flush fails the call.
int DesaRELDeTaula(const char *rel, BD_TAULA *bd, int flags);
