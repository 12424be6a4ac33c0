// Helpers shared by the sources of the DBF table engine; not for other modules.
#pragma once

#include <cstdint>

#include "dbf/CapcaDBF.h"

// Message 486 with the line and the module "CapcaDBF".
void ErrorInternCapcaDBF(long linia);
// Steps 1-4 of the classical name made for a long name: upper case, '_' for other bytes, a leading '_'
// made '0', the first 10 bytes. out holds 11 bytes.
void FesNomClassicDeLlarg(char *out, const char *nom);
void AlliberaIndexValors(void **index, char tipus);
void AlliberaEnllacREL1Camp(CAMP_BDXP *camp);
