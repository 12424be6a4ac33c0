// Numbers as text: values with significant digits, decimals or a field width, tidying and padding of
// number texts, classification, normalisation of decimal and thousands separators, 64-bit integers and
// numbers read from a slice of a longer text. The decimal point is always "."; nothing here depends on
// the user's locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Set by the width-bound conversions: 1 when the last one had to drop decimals to fit, else 0.
extern int DecimalsReduits;

#define CLASSE_NO_NUMERO 0
#define CLASSE_ENTER_CURT 1
#define CLASSE_ENTER 2
#define CLASSE_REAL 3
#define CLASSE_BUIDA 4

// Writing numbers; each returns the length written.
int RealACadenaXifresSignificatives(char *buffer, int digits, double x);
int RealFloatACadenaXifresSignificatives(char *buffer, int digits, float x);
char *RealSimpleACadena(char *buffer, double x);
int RealACadenaDecimals(char *buffer, int decimals, double x);
int RealFloatACadenaDecimals(char *buffer, int decimals, float x);
// Right-aligned in a field of width characters (out needs width + 1 bytes); -1 and an empty text when
// the value cannot be made to fit.
int RealACadenaAmplada(char *out, int width, int decimals, double x);
int RealFloatACadenaAmplada(char *out, int width, int decimals, float x);
// '%s' -> '%12s' (width 12) or '%*s' (width < 0), in a static text.
char *FormatAmbAmplada(const char *format, int width);
// Padded on the left with zeros (after the sign) to at least width characters when width is not 0.
int EnterSenseSigne64ACadena(char *buffer, int width, uint64_t value);
int Enter64ACadena(char *buffer, int width, int64_t value);
// A key name: base, suffix (either may be null) and the number in decimal, as "%s%s%u" writes them.
std::string TextAmbNumero(const char *base, const char *sufix, uint32_t n);
// Right-aligned fields appended to a text exactly as printf's "%*u" and "%*.*f" write them (a longer value
// is not cut), for tables written record by record: integers, and reals holding a whole number, are
// converted directly; any other real goes through snprintf.
void AfegeixEnterAmplada(std::string *text, int amplada, uint64_t valor);
void AfegeixRealAmplada(std::string *text, int amplada, int decimals, double valor);

// Tidying and padding number texts.
char *TreuZerosDecimalsFinals(char *text);
// The number as "%f" writes it, without the decimal zeros that end it.
std::string TextDecimalSenseZeros(double valor);
// The number in 15 significant digits, without the decimal zeros that end it.
std::string TextSignificatiuSenseZeros(double valor);
char *CompletaZerosPrecisioDouble(char *out, size_t size, const char *text);
char *CompletaZerosPrecisioFloat(char *out, size_t size, const char *text);
char *DonaNumeroCompletatPrecisioDouble(const char *text);
char *DonaNumeroCompletatPrecisioFloat(const char *text);

// A plain decimal number (digits first, or '-' and digits) read as strtod reads it in the C locale; false,
// with nothing read, for any other text (blanks, '+', hexadecimal, words, values out of range), which
// strtod is left to read.
bool LlegeixDecimalSimple(const char *text, double *valor);

// Reading and classifying. ClassificaCadenaNumerica turns a decimal comma into a point in place.
int ClassificaCadenaNumerica(char *text, int *decimals);
int DonaNombreDecimals(const char *text);
int EsCadenaDeDigits(const char *text);
char *NormalitzaSeparadorDecimal(char *text, const char *decimal_separator, const char *thousands_separator);
// rule 1: English (the comma separates thousands); 2: the others (the comma is the decimal separator).
char *ConverteixSeparadorsSegonsIdioma(char *text, int rule);
char *TreuSeparadorsMilersEspai(char *text);
// The number in the slice [start, end) of a longer text.
double ConverteixTrosCadenaAReal(const char *end, const char *start);
int32_t ConverteixTrosCadenaAEnter(const char *end, const char *start);
// sscanf of the first length bytes of a text with one conversion into out; what sscanf returns.
int LlegeixFormatTrosCadena(const char *text, const char *format, void *out, size_t length);
