// Record selections: operators and links with their names and display texts, reading a selection kept in
// a profile file, copying and releasing, name resolution, the record testers that decide whether one cell
// satisfies one condition, and the lookup of the related record of an associated file.
#pragma once

#include <cstdint>

#include "dbf/CapcaDBF.h"
#include "dbf/fdbf_inc.h"

struct BD_TAULA;

const char *DonaNomOperadorSeleccio(uint8_t operador);
uint8_t DonaOperadorSeleccioDeNom(const char *text);
const char *DonaNomNexeSeleccio(uint8_t nexe);
uint8_t DonaNexeSeleccioDeNom(const char *text);
const char *DonaSimbolOperadorSeleccio(uint8_t operador, int html);
const char *DonaTextNexeSeleccio(uint8_t nexe);

int DonaNNexesSeleccio(const SELECCIO_REGISTRES *seleccio);
int DonaNCondicionsSeleccio(const SELECCIO_REGISTRES *seleccio, int nomes_si_actiu);

int LlegeixSeleccioDeFitxerINI(SELECCIO_REGISTRES *seleccio, const char *sufix, const char *seccio,
                               const char *fitxer);
// The same conditions from a text that holds the keys of such a section (without suffix), one "key=value" a
// line, as a caller passes a selection written out: the number of conditions read (0 and state -1 when the
// text holds none).
int LlegeixSeleccioDeText(SELECCIO_REGISTRES *seleccio, const char *text);
int CopiaSeleccioRegistres(SELECCIO_REGISTRES *desti, const SELECCIO_REGISTRES *origen);
int CopiaCondicioSeleccio(SELECCIO_REGISTRES *desti, const SELECCIO_REGISTRES *origen, int i);
void BuidaSeleccioRegistres(SELECCIO_REGISTRES *seleccio, int allibera);
void AlliberaCondicioSeleccio(CONDICIO_SELECCIO *condicio, int allibera);
void AlliberaNomCondicio(CONDICIO_SELECCIO *condicio, int allibera);
void AlliberaValorCondicio(CONDICIO_SELECCIO *condicio, int allibera);
int AlliberaAccesosSeleccio(SELECCIO_REGISTRES *seleccio);

// Record testers: (context, record) -> 0 to go on, 1 when appending failed.
typedef int (*FUNCIO_COMPROVA_REGISTRE)(AVALUACIO_CONDICIO *context, int32_t registre);
int AfegeixRegistreSeleccionat(AVALUACIO_CONDICIO *context, int32_t registre);
// The tester of an operator for a numeric field ('N') or any other; null when the operator has none.
FUNCIO_COMPROVA_REGISTRE DonaComprovadorRegistre(uint8_t operador, int numeric);
// A context ready for a new evaluation.
void IniciaAvaluacioCondicio(AVALUACIO_CONDICIO *context);

int32_t RegistreOnEsValorRelacional(BDXP *bd_xp, uint32_t camp, const char *clau);
int ComparaClauTextRelacional(const void *text, const void *entrada);
int ComparaClauNumericaRelacional(const void *a, const void *b);
