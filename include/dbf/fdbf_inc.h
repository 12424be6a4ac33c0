// Records of record selections: a selection of at most 100 conditions on fields of one table joined by
// AND and OR links, each link with a priority that fixes the order in which the links are combined; and
// the evaluation context that the record testers fill.
#pragma once

#include <cstdint>

#include "dbf/accescamp.h"

#define MAX_CONDICIONS_SELECCIO 100
#define MAX_VALORS_LLISTA_SELECCIO 256

// Operators (codes 0-8 have names and can be read from a profile; 9-14 exist only in memory).
enum OPERADOR_SELECCIO : uint8_t {
    EQ = 0,
    NO_EQ = 1,
    LT = 2,
    GT = 3,
    LT_EQ = 4,
    GT_EQ = 5,
    INTERVAL = 6,
    EQ_SUBCADENA = 7,
    NO_EQ_SUBCADENA = 8,
    EQ_SUBCADENA_MAJUSCULES = 9,
    NO_EQ_SUBCADENA_MAJUSCULES = 10,
    EQ_SUBCADENA_SENSE_ACCENTS = 11,
    NO_EQ_SUBCADENA_SENSE_ACCENTS = 12,
    EQ_LLISTA = 13,
    NO_EQ_LLISTA = 14,
    SENSE_OPERADOR = 99
};

// Links.
enum NEXE_SELECCIO : uint8_t { NEXE_CAP = 0, NEXE_AND = 1, NEXE_OR = 2 };

// Table index of a condition.
#define TAULA_CONDICIO_PRINCIPAL -1
#define CONDICIO_PER_NOM -4

struct CONDICIO_SELECCIO {
    int32_t taula; // -1 main table; k >= 0 sub-fields of field k's associated file; -4 named
    int32_t camp;  // -4 when named
    AccesACampBD4 acces;
    char *NomCamp; // owned, possibly null
    char *valor;   // owned, possibly null
    uint8_t operador;
};

struct SELECCIO_REGISTRES {
    uint8_t actiu;
    uint8_t reservat;
    int16_t estat; // -1 empty, 0 conditions loaded
    CONDICIO_SELECCIO condicio[MAX_CONDICIONS_SELECCIO];
    uint8_t nexe[MAX_CONDICIONS_SELECCIO - 1];
    uint16_t prioritat[MAX_CONDICIONS_SELECCIO - 1];
};

struct AVALUACIO_CONDICIO {
    uint32_t capacitat;
    uint32_t n;
    int32_t *registres;
    char *text_cella;   // the cell under test, NUL-ended (the testers of codes 9-12 change it in place)
    void *registre;     // the last record read
    double valor;       // the value as a number (lower bound of INTERVAL); 2.9e301 for a blank value
    double valor_superior;
    uint16_t n_llista;
    double llista[MAX_VALORS_LLISTA_SELECCIO];
    char *text_valor;
    uint16_t i_condicio;
    uint16_t darrera_condicio; // 0xFFFF at the start
    uint32_t proves_superades;
};
