// ODBC tables in dataset file lists: where a REL section's ODBC table lives, the files that its character
// fields name, and its conversion into a DBF that travels with the dataset.
#pragma once

#include <cstdint>

#include "qxz/conjdades.h"

// The source of an ODBC table, each item an owned text or null: the data-source file (d), the database file
// or a folder source's table file (f), the folder of a folder source (r), its driver's file extensions (e),
// the table name (t) and the SQL statement (s).
struct ORIGEN_ODBC {
    char *d, *f, *r, *e, *t, *s;
};
void AlliberaOrigenODBC(ORIGEN_ODBC *origen);
// Field renames of a conversion (borrowed arrays): old names as in the database, new ones as in the DBF.
struct RENOMS_CAMPS_ODBC {
    uint32_t n;
    char **antics;
    char **nous;
};

// 0 done, 1 failure (reported); every item starts null. The extensions are read only when asked.
int LlegeixOrigenODBC(ORIGEN_ODBC *origen, int amb_extensions, const char *seccio, const char *rel,
                      const TAULA_REUBICACIO *taula);
// The "FileExtns=" attribute of an installed driver (heap text, left null when it has none). 0 done, 1 the
// enumeration failed (reported).
int DonaExtensionsControladorODBC(char **extensions, const char *controlador);
// The database file and what the character fields of the table name. 0 done, 1 failure.
int AfegeixFitxersTaulaODBC(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *d, const char *f, const char *t,
                            const char *s, int32_t pare, uint32_t tipus);
// The table exported into a temporary DBF that becomes the substitute of a new entry named beside the
// source; the REL's entry gets a rewritten copy as substitute. 0 done, nonzero failure.
int ConverteixTaulaODBCaDBF(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *seccio, const char *rel_disc,
                            const char *rel_llistat, int32_t index_rel, const char *d, const char *f, const char *t,
                            const char *s, int32_t pare, uint32_t tipus);
// 0 done, 1 the REL's sections could not be read.
int ReanomenaCampsREL(const RENOMS_CAMPS_ODBC *renoms, const char *seccio_taula, const char *rel);
// 0 the section has keys (field names replaced where needed), 1 it has none.
int ReanomenaCampsClausSimbolitzacio(const RENOMS_CAMPS_ODBC *renoms, const char *seccio, const char *fitxer,
                                     int *canviat);
// 0 done, 1 the map's copy could not be made.
int ReanomenaCampsMapaContenidor(LLISTA_FITXERS_CONJUNT_DADES *llista, const RENOMS_CAMPS_ODBC *renoms);
// Every character not allowed in a file name becomes the replacement.
void SubstitueixCaractersNoValidsNom(char *text, char substitut);
