// Random numbers and rounding: the run-time generator for unique names and temporary texts, portable
// generators with their own seeds for sampling (reproducible from a seed: a negative seed restarts
// them), and rounding that tolerates the last bits of floating-point error (2.9999999999999996 counts
// as 3).
#pragma once

#include <cstdint>

// The run-time generator.
void InicialitzaAleatoriRellotge(void);
int InicialitzaAleatori(int extra);
// A draw modulo n; 0 when n is 0.
int Aleatori(int n);
// a + r x (b - a) / 2147483646 with r from 0 to 2147483646: both ends can be reached.
double AleatoriEntre(double a, double b);
// n digits and capital letters, and a NUL.
char *TextAleatori(char *buffer, int n);

// Portable generators; they share their state with every caller and restart with a negative seed.
float AleatoriUniformeSimple(int32_t *seed);
float AleatoriUniforme(int32_t *seed);
double AleatoriUniformeDoble(int32_t *seed);
float AleatoriNormal(int32_t *seed);
// An integer from 0 to n.
int AleatoriEnterFins(int32_t *seed, int n);

// Rounding. ArrodoneixAEnter rounds halves away from zero; out-of-range values saturate.
int32_t ArrodoneixAEnter(double x);
double ArrodoneixAvallTolerant(double x);
double ArrodoneixAmuntTolerant(double x);
double ArrodoneixAvallTolerantFloat(double x);
double ArrodoneixAmuntTolerantFloat(double x);
double ArrodoneixReal(double x);
double ArrodoneixADecimals(double x, int decimals);
// Nearest whole value, halves toward minus infinity.
double ArrodoneixMeitatsAvall(double x);
// Nearest whole value, halves away from zero, without tolerance (v + 0.5 taken as the sum gives it).
double ArrodoneixMeitatsEnfora(double x);
double ResidualTolerant(double a, double b);
double ResidualTolerantFloat(double a, double b);
// 1, 1.25, 1.5, 1.75, 2, 2.5, 3, 3.5, 4, 5, 6, 7.5, 8 or 10 times a power of ten.
double ArrodoneixAValorRodo(double x);
