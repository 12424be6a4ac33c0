// Units of length and area: the user's own converters of the parameter file.
#pragma once

struct PARAMETRES_APLICACIO;

// Reads "ConversorLong", "UnitLong", "ConversorArea" and "UnitArea" from [Metrica], or from [Talvera] when
// [Metrica] has no "ConversorLong", into the record.
void LlegeixConversorsUnitats(const char *fitxer, PARAMETRES_APLICACIO *p);
