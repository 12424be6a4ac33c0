// Paths of access to a field through related tables, in the least form that record selections need:
// the record, copy, comparison and release, and the resolution of a field named in the main table. The
// full resolution through join aliases and other kinds of tables belongs to the access-path module; this
// file stands in until that one exists.
#pragma once

#include <cstdint>

struct BD_TAULA;

struct PAS_ACCES_CAMP_BD4 {
    int32_t camp;  // field index
    int16_t taula; // associated table to follow; -1 in the last step
};

struct AccesACampBD4 {
    uint16_t n_passos;
    PAS_ACCES_CAMP_BD4 *pas; // heap; null when empty
};

// Non-zero when the text names a field of the table (by name, without regard to case), the path then
// holding one step; 0 otherwise (reported when asked).
int Cadena_a_AccesACampBD4(const BD_TAULA *bd, AccesACampBD4 *acces, const char *text, int estil, int avisa);
void AlliberaAccesACampBD4(AccesACampBD4 *acces);
// 1 done, 0 out of memory (message 264; the destination empty).
int CopiaAccesACampBD4(AccesACampBD4 *desti, const AccesACampBD4 *origen);
int AccesosACampBD4Iguals(const AccesACampBD4 *a, const AccesACampBD4 *b);

// The table that holds the field a path reaches (following the associated tables of every step but the
// last) and, in *camp, that field's index; null and 0 for an empty path or a step that leads nowhere.
BD_TAULA *ResolCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, uint32_t *camp);
// Name, type letter and display label (description in that language slot, or name) of the field reached;
// "", 0 and "" when the path reaches nothing.
char *DonaNomCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, int converteix);
char DonaTipusCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces);
const char *DonaEtiquetaCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, int llengua);

// For every record of the main table, the value or values of the field a path reaches: one row per main
// record and linked value, in the order of the main records. Tables on the path are DBF tables; each is
// linked to the one before through its relational field. A main table without a relational field gives
// rows with an empty key.
struct ENTRADA_RESOLUCIO_ACCES_CAMP_BD4 {
    uint8_t SenseClau;  // the main record's key is empty
    uint8_t SenseValor; // no linked record, or an empty value kept on request
    char *clau;
    char *valor;
    uint32_t registre; // record of the main table
};
struct RESOLUCIO_ACCES_CAMP_BD4 {
    uint32_t n;
    ENTRADA_RESOLUCIO_ACCES_CAMP_BD4 *entrada; // null when there are no rows
    uint32_t AmpladaClau;                      // with the terminator
    char TipusClau;
    uint32_t AmpladaValor; // with the terminator
    char TipusValor;
    char *dades; // n x (AmpladaClau + AmpladaValor)
};
// totes: every linked record (else the first of each key); operador and valor are for servers that filter
// (99: none) and are not used on DBF tables; mante_buits keeps rows without key or value; salta_zeros drops
// main records whose key reads as 0. Null after reporting a failure, or for an empty path.
RESOLUCIO_ACCES_CAMP_BD4 *ResolAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, int totes,
                                             uint8_t operador, const char *valor, int mante_buits, int salta_zeros);
void AlliberaResolucioAccesACampBD4(RESOLUCIO_ACCES_CAMP_BD4 **resolucio);
