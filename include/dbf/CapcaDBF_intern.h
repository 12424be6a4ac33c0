// Helpers shared by the sources of the DBF table engine; not for other modules.
#pragma once

#include <cstdint>
#include <vector>

#include "dbf/CapcaDBF.h"

// Message 486 with the line and the module "CapcaDBF".
void ErrorInternCapcaDBF(long linia);
// Steps 1-4 of the classical name made for a long name: upper case, '_' for other bytes, a leading '_'
// made '0', the first 10 bytes. out holds 11 bytes.
void FesNomClassicDeLlarg(char *out, const char *nom);
void AlliberaIndexValors(void **index, char tipus);
void AlliberaEnllacREL1Camp(CAMP_BDXP *camp);
// The whole header of the descriptor as bytes (header, descriptors, terminator, long names); the
// version and the long-name members of the fields are set on the way. False for a name that cannot be
// written.
bool ComposaCapcaleraDBF(BDXP *bd_xp, std::vector<uint8_t> &out);
