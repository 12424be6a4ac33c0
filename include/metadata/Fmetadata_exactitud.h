// Accuracy and resolution texts of a record or one of its bands, and accuracy measures stored from
// numeric texts.
#pragma once

#include <cstdint>

#include "metadata/metadades.h"

// 1 for a text that begins with a digit, '.', a blank or '+' and reads as a number of at least 0.
bool EsValorExactitud(const char *valor);
// The RMS of a quantitative continuous band's value quality, else the first measure with a value, else
// "unknown"; "unknown" for other bands or an index out of range. A static text valid until the next call.
const char *DonaTextErrorBanda(const METADADES_CAPA *md, uint32_t banda);
// The same over the horizontal quality of the record (of the band for rasters), whose RMS is the one of
// the relative horizontal accuracy.
const char *DonaTextErrorPosicional(const METADADES_CAPA *md, uint32_t banda);
// The band's resolution for rasters, else the reference system's, with 15 significant digits (at most 19
// characters); "unknown" when it is 0 within 25 float epsilons.
const char *DonaTextResolucio(const METADADES_CAPA *md, uint32_t banda);
// Adds or replaces the RMS measure (kind 'F') of positional relative horizontal accuracy, or of
// quantitative relative accuracy, when the text is a non-negative number. 0 (also when it is not), or 1
// after message 264.
int AfegeixErrorPosicionalHoritzontal(PARAMETRES_QUALITAT *qualitat, const char *valor, const char *unitats);
int AfegeixErrorRelatiu(PARAMETRES_QUALITAT *qualitat, const char *valor, const char *unitats);
