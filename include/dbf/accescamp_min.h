// Paths of access to a field through related tables, in the least form that record selections need:
// the record, copy, comparison and release, and the resolution of a field named in the main table. The
// full resolution through join aliases and associated tables belongs to the access-path module; this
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
// The table that holds the field reached by the path (each step but the last follows the step's associated
// table of the step's field), the field's index going to camp; null (index 0) for an empty path or a step
// that leads nowhere.
BD_TAULA *ResolCampAccesACampBD4(BD_TAULA *bd, const AccesACampBD4 *acces, int32_t *camp);
// The type letter of the field reached by the path; 0 when it reaches none.
char DonaTipusCampAccesACampBD4(BD_TAULA *bd, const AccesACampBD4 *acces);
