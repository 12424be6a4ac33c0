// Associated tables and join aliases: fields that lead to other tables (a code field to its dictionary,
// a key field to the records of another table) hold an array of table handles; tables are attached to a
// field and detached again, trees of tables are searched, and every attached table gets a join alias
// (unique among the tables of its field) and an alias (unique in the whole tree under the main table),
// which the text form of access paths uses.
//
// A parent field is a DBF field (CAMP_BDXP), an ODBC column (CAMP_ODBC) or a band (DESCRIPCIO_BANDA).
#pragma once

#include <cstdint>

#include "rel/odbc_dbf.h"

#define MAX_SUFIX_ALIES 100000u

// The box of an operation that a kind of table or field does not offer yet: "%s (%s)" with message 508
// and the operation's name.
void MostraNoDisponibleEncara(const char *operacio);

// 0 done, 1 failure. Exactly one parent field is given; the element takes over the handle's descriptor and
// names (the caller's handle must not be released afterwards).
int AfegeixTaulaAssociadaCamp(BD_TAULA *taula, uint32_t camp_relacional, CAMP_BDXP *camp_dbf, void *camp_odbc,
                              void *banda);
// 0 done, 1 not found, 2 the table is the root.
int TreuTaulaAssociadaCamp(BD_TAULA *arrel, BD_TAULA *taula);
int ExisteixAliesBD(const BD_TAULA *bd, const char *nom);
int ExisteixAliesTaulesAssociadesCamp(const CAMP_BDXP *camp_dbf, const void *camp_odbc, const void *banda,
                                      const char *nom);
int CreaNomAliesJoin(const BD_TAULA *arrel, BD_TAULA *taula, const CAMP_BDXP *camp_dbf, const void *camp_odbc,
                     const void *banda, const char *nom_base);
int EsBDAmbRelacionsAUn(const BD_TAULA *bd);
void *CercaTaulaDeRegistreCamp(const BD_TAULA *bd, const void *registre_camp);
// The field record whose associated tables hold a handle with that descriptor, and its kind (1 DBF field,
// 2 band, 3 ODBC field); null when none.
void *CercaCampPareDeTaula(const BD_TAULA *bd, const void *descriptor, uint8_t *tipus_camp);
