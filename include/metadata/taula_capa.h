// Opening and saving a layer's table on its own, without the caller's metadata record: the REL reader and
// writer work on a record, so these make an empty one for the call and release it afterwards. They stand in
// the metadata layer, which owns the record's life cycle; so do the calls that open a table this way.
#pragma once

#include <cstdint>

#include "rel/f_dbf_seleccio.h"
#include "rel/odbc_dbf.h"

// As ObreTaulaDeCapaAmbMetadades with an empty record taking the units given: 0 opened, -1 failure (reported).
int ObreTaulaDeCapa(const char *cami, BD_TAULA *bd, const char *unitats, int flags);
// As EscriuRELDeTaula with an empty record; the REL is then flushed to disk, and a failed flush fails the call.
int DesaRELDeTaula(const char *rel, BD_TAULA *bd, int flags);
// The fields of a table, read through its REL4 as a handle or as a DBF with its REL: a new array of copies,
// and in a new *n_camps their count (-1 when the table did not open).
CAMP_BDXP *LlegeixCampsDeTaula(const char *nom_fitxer, int32_t **n_camps, int flags);
// The graphic identifiers of the records of a data file's table that satisfy a selection. 0 done, 1 failed
// (reported).
int SeleccionaRegistresDeFitxer(const char *nom_fitxer, int32_t id_maxim, SELECCIO_REGISTRES *seleccio,
                                uint32_t *n_ids, int32_t **ids);
