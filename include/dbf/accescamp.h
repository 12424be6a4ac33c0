// Field access paths: a field anywhere in a tree of related tables named as the list of steps from the main
// table to it (field index, associated table index), and the records of the resolution of a path into the
// values of every record of the main table.
//
// The records stand here with the lifecycle of a path and of a field reading and BlancEsNULL
// (dbf/taula_bd.cpp), which the tables and ODBC sources use themselves; the paths' text forms, enumeration,
// accessors and resolution read every kind of table and stand in the REL layer (rel/accescamp.h).
#pragma once

#include <cstddef>
#include <cstdint>

struct BD_TAULA;

struct PAS_ACCES_CAMP_BD4 {
    uint32_t camp; // field index in the current table
    int16_t taula; // associated table of that field to move to; -1 in the last step
};

struct AccesACampBD4 {
    uint16_t n_passos;
    PAS_ACCES_CAMP_BD4 *pas; // heap; null when empty
};

// Separator of the text forms 7 and 8.
#define SEPARADOR_ACCES_CAMP '`'

// Field filters of the enumeration.
#define FILTRE_CAMPS_TOTS 0
#define FILTRE_CAMPS_VISIBLES 1
#define FILTRE_CAMPS_SIMBOLITZABLES 2
#define FILTRE_CAMPS_NO_GEOTOPO 3
// Type filters: 0 every type, 1 'N', 2 'C', 3 'L', 4 'D'.

// Flags of the position and flat-index conversions.
#define ACCES_SENSE_RELACIONALS 0x01 // a relational field that is not the IdGrafic field does not count
#define ACCES_COMPARA_DESCRIPCIO 0x02

// The path record.
// Answers of ValidaAccesACampBD4.
#define ACCES_INVALID 0
#define ACCES_NUL 1
#define ACCES_BUIT 2
#define ACCES_VALID 3
int CopiaAccesACampBD4(AccesACampBD4 *desti, const AccesACampBD4 *origen);
int ComparaAccesACampBD4(const AccesACampBD4 *a, const AccesACampBD4 *b);
void AlliberaAccesACampBD4(AccesACampBD4 *acces);

// ---- Resolution over every record of the main table -------------------------------------------------------

// One row per main record and linked value, in the order of the main records.
struct ENTRADA_RESOLUCIO_ACCES_CAMP_BD4 {
    uint8_t SenseClau;  // the main record's key is empty
    uint8_t SenseValor; // no linked record, or an empty value kept on request
    char *clau;
    char *valor;
    uint32_t registre; // record of the main table
};
struct RESOLUCIO_ACCES_CAMP_BD4 {
    uint32_t n;
    ENTRADA_RESOLUCIO_ACCES_CAMP_BD4 *entrada; // global memory; null when there are no rows
    uint32_t AmpladaClau;                      // with the terminator
    char TipusClau;
    uint32_t AmpladaValor; // with the terminator
    char TipusValor;
    char *dades; // global memory: n x (AmpladaClau + AmpladaValor)
};
struct ID_RESOLUCIO {
    uint32_t primera; // first row; all ones when none
    uint32_t n;
};
struct LECTURA_CAMPS_BD {
    uint32_t n_camps;
    uint32_t *camps;
    int32_t *amplades;
    uint32_t *offsets;
    uint32_t n_registres;
    char **files; // global row table
    uint32_t longitud_fila;
};

// No condition on the value field.
#define SENSE_CONDICIO_RESOLUCIO 99

// Process-wide: a blank value stands for NULL and is kept (flagged) in resolutions. Off at start.
extern uint8_t BlancEsNULL;

void AlliberaLecturaCampsBD(LECTURA_CAMPS_BD *lectura);
