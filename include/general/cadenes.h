// Core text helpers: blank tests, trimming, bounded copies, searches, cutting, replacement, line ends,
// heap texts and the out-of-memory report. Texts are NUL-terminated 8-bit byte strings; blanks are the
// space and the tab only; case-insensitive comparisons fold ASCII letters only.
#pragma once

#include <cstddef>

// Tests and positions.
int EsCadenaBuida(const char *text);
int PosicioCaracter(const char *text, char c);
char *CercaSubcadenaSenseMajuscules(const char *text, const char *sought);
char *CercaDarreraSubcadena(const char *text, const char *sought);
char *AcabaAmbCadena(const char *text, const char *ending);
char *AcabaAmbCadenaSenseMajuscules(const char *text, const char *ending);

// Counting.
int ComptaCaracter(const char *text, char c);
int ComptaSubcadena(const char *text, const char *sought);

// Trimming in place; each returns the text.
char *TreuBlancsInicials(char *text);
char *TreuBlancsFinals(char *text);
char *TreuBlancsExtrems(char *text);
char *TreuBlancsInicialsN(char *text, size_t n);
char *TreuBlancsFinalsN(char *text, size_t length);
int TreuSaltsDeLiniaFinals(char *text);
int TreuSaltsDeLiniaFinalsN(char *text, size_t length);

// Bounded copy and concatenation; size counts the terminating NUL. Each returns dest.
char *CopiaCadenaAcotada(char *dest, const char *src, size_t size);
char *ConcatenaCadenaAcotada(char *dest, const char *src, size_t size);
char *ConcatenaCadenaLimitada(char *dest, const char *src, size_t size);

// Cutting.
char *TallaCadenaAlCaracter(char *text, char c);
char *TallaCadenaALaSubcadena(char *text, const char *separator);

// Replacement.
char *SubstitueixCaracter(char *text, char old_c, char new_c);
char *SubstitueixSubcadena(char *text, const char *old_s, const char *new_s);
int DonaLlargadaAmbSubstitucio(const char *text, const char *old_s, const char *new_s);

// Line ends.
int ConverteixLFaCRLF(char *text);
char *ConverteixCRLFaLF(char *text);

// Heap texts (malloc family).
char *ReajustaCadena(char *block, size_t length);
char *DuplicaCadenaAmbPrefix(const char *text, char c);
char *AfegeixPrefixCadena(char *text, const char *prefix);
char *DuplicaCadenaAmbMidaMinima(const char *text, size_t minimum);
int AfegeixACadenaDinamica(char **text_ref, const char *addition);

// Shows general message 264 in the error box; returns what the box returns.
int MostraErrorMancaMemoria(void);
