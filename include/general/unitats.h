// Units of length and area: the fixed tables of the 15 length units and 18 area units the system knows,
// their aliases in several languages and spellings, the conversion factors between them, the tests of
// equivalent and unknown units, and the user's own converters of the parameter file. Unit texts are
// Windows-1252 byte strings compared exactly, except where a test says it ignores case.
#pragma once

#include <cstddef>

struct PARAMETRES_APLICACIO;

#define N_UNITATS_LONGITUD 15
#define N_UNITATS_SUPERFICIE 18
#define N_ALIES_LONGITUD 69
#define N_ALIES_SUPERFICIE 270

// 1 with the factor (the number of "to" units in one "from" unit) when both texts are known, or when the
// texts are identical (1.0, known or not); else 0 with 1.0.
int DonaFactorConversioUnitats(const char *de, double *factor, const char *a);
int DonaFactorConversioUnitatsSuperficie(const char *de, double *factor, const char *a);
// 1 when the factor is known and exactly 1.0.
int FactorConversioUnitatsEsU(const char *a, const char *b);
int FactorConversioSuperficieEsU(const char *a, const char *b);
int SonUnitatsEquivalents(const char *a, const char *b);
// "?", "unknown" and pixel units paired with one another, in either order.
int SonParellUnitatsDesconegudes(const char *a, const char *b);
// "?", "unknown" (any case), or a text beginning "píxel" or "pixel" (any case).
int EsUnitatDesconeguda(const char *unitat);
// 1 when the text names a unit (an alias is replaced by the unit's name, cut to mida - 1 bytes); 0 unknown.
int NormalitzaNomUnitatLongitud(char *unitat, size_t mida);
int NormalitzaNomUnitatSuperficie(char *unitat, size_t mida);
// 1 with the name's position, or with the alias's own position in the alias list; 0 unknown.
int CercaNomUnitatLongitud(const char *unitat, int *posicio);
int CercaNomUnitatSuperficie(const char *unitat, int *posicio);
// The area unit of a length unit ("metre" gives "m²"); the result of normalising it as an area unit.
int DonaUnitatSuperficie(char *out, const char *unitat_longitud, size_t mida);
// "°" for exactly "deg"; otherwise the text given.
const char *CanviaDegPerGrau(const char *unitat);

// Reads "ConversorLong", "UnitLong", "ConversorArea" and "UnitArea" from [Metrica], or from [Talvera] when
// [Metrica] has no "ConversorLong", into the record.
void LlegeixConversorsUnitats(const char *fitxer, PARAMETRES_APLICACIO *p);
