// The parameter files read with their reference systems looked up in the catalogue: a system the catalogue
// builds is known, and a system without units of the file's takes the catalogue's.
#pragma once

#include <cstdint>

#include "general/LecQXPar.h"

// As LlegeixParametresAplicacioAmbCataleg and LlegeixParametresAplicacioDeFitxerAmbCataleg
// (general/LecQXPar.h) with the catalogue.
int LlegeixParametresAplicacio(const char *fitxer, PARAMETRES_APLICACIO *p, int part, int mantenir_color_fons,
                               int32_t programa);
int LlegeixParametresAplicacioDeFitxer(PARAMETRES_APLICACIO *p, const char *fitxer, int mantenir_color_fons,
                                       int32_t programa);
