// One fact about a reference system without loading its whole record: the units of its coordinates,
// those of its projection, whether its projection keeps angles, areas or distances, and whether layers
// carry ellipsoidal measures at all (a setting of the product's parameter file).
#pragma once

#include <cstddef>

// Size of the static buffers of the unit getters.
#define MIDA_UNITATS_SR_ESTATIC 66

// Properties of DonaPropietatProjeccio (columns of the projection table).
#define PROPIETAT_PRJ_CONFORME 1
#define PROPIETAT_PRJ_EQUIVALENT 2
#define PROPIETAT_PRJ_EQUIDISTANT 3
// The answer when the question has none.
#define PROPIETAT_PRJ_DESCONEGUDA 99

// The units of the system's coordinates (at most mida - 1 characters): the system's "UNITATS" (master
// table, REL file, user table), else those of its projection, else "?". Empty, with message 3 naming both
// Geodes files, when no Geodes table can be found and no REL file is given. Gives out.
char *DonaUnitatsSistemaReferencia(char *out, size_t mida, const char *id_geodes, const char *rel);
// The same in a static buffer, valid until the next call.
char *DonaUnitatsSistemaReferenciaEstatic(const char *id_geodes, const char *rel);
// The units of the system's projection in the catalogue's projection table, in a static buffer of its
// own (valid until the next call); null when the catalogue does not give them.
char *DonaUnitatsProjeccio(const char *id_geodes);
// The number (0 to 3) stored for the system's projection in the column of the property; 99 when the
// identifier is null, the property is not one of the three, or the catalogue does not answer.
int DonaPropietatProjeccio(const char *id_geodes, int propietat);
// [KVT] "CampsAmbMesuresEllipsoidals" of the product's parameter file (default 1), read once per process.
int DonaCampsAmbMesuresEllipsoidals(void);
// Reads the setting now; later calls of DonaCampsAmbMesuresEllipsoidals give the value read.
void LlegeixCampsAmbMesuresEllipsoidals(void);
