// Searching the values of one field of a DBF table (whole values, numbers, dates, logical values with their
// synonyms, or substrings, with or without regard to case), and replacing the values found.
#pragma once

#include <cstdint>

// The 32-bit words of the occurrence entries: record, offsets, -1, length without trailing blanks.
typedef int32_t OCURRENCIES_REGISTRE;

// Capacity limit of the occurrence entries of a substring search.
#define MAX_OCURRENCIES_REGISTRE 1016

// 1 done (the count may be 0), 0 failed (reported, count 0). The caller frees the arrays (free()).
// Occurrence entries: stride bytes each, 32-bit words: record, offsets, -1, length without trailing blanks.
int CercaValorCamp(const char *cami, uint32_t camp, const char *cercat, uint32_t *n, uint32_t **registres,
                   OCURRENCIES_REGISTRE **ocurrencies, uint32_t *stride, uint8_t vol_ocurrencies, uint8_t numeros_com_text,
                   uint8_t majuscules_o_logic, uint8_t valida, uint8_t missatge_compte);
// The same on a table whose header the caller has read (LlegeixCapcaleraBDXP) and keeps: it is not freed.
struct BDXP;
int CercaValorCampBDXP(BDXP *b, uint32_t camp, const char *cercat, uint32_t *n, uint32_t **registres,
                       OCURRENCIES_REGISTRE **ocurrencies, uint32_t *stride, uint8_t vol_ocurrencies,
                       uint8_t numeros_com_text, uint8_t majuscules_o_logic, uint8_t valida, uint8_t missatge_compte);
// The text CercaValorCamp formats with the count ("%lu records found.").
const char *DonaMissatgeCercaValorCamp(void);

// Out state of SubstitueixValorCamp.
#define SUBSTITUCIO_CAMP_IGUAL 0
#define SUBSTITUCIO_CAMP_EIXAMPLAT 1
#define SUBSTITUCIO_CAMP_NO_EIXAMPLAT 2

// 1 done or nothing to do, 0 failed (reported). The table is rewritten beside itself and renamed over it:
// a failure leaves its records as they were (a field already widened stays widened, as the state says).
int SubstitueixValorCamp(const char *cami, uint32_t camp, uint32_t n, const OCURRENCIES_REGISTRE *ocurrencies, uint32_t stride,
                         const char *nou, const char *cercat, uint8_t numeros_com_text, uint8_t enters,
                         uint8_t informa, uint8_t *estat);
