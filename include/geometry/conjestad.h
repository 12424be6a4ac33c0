// Statistic sets: the fixed catalogue of twenty statistics computed per group of values (a zone of the
// zonal statistics), each with its name, result type, value or text and the routines that compute it.
#pragma once

#include <cstdint>

typedef int (*FUNCIO_ESTADISTIC_VALOR)(uint32_t n, double *valors, double *out, uint32_t flags);
typedef int (*FUNCIO_ESTADISTIC_TEXT)(uint32_t n, char **textos, char **out);

// Bits of ESTADISTIC::Flags.
#define ESTADISTIC_DEMANAT 0x1
#define ESTADISTIC_REAL 0x2
#define ESTADISTIC_ENTER 0x4
// Even-count rule, in the median entry.
#define ESTADISTIC_ALTERNA 0x100
#define ESTADISTIC_INFERIOR 0x200
#define ESTADISTIC_SUPERIOR 0x400
#define ESTADISTIC_MITJANA 0x800

// Statistic numbers.
enum {
    EST_N_EXAMINATS = 0,
    EST_N_AMB_DADES,
    EST_PERCENT_VALIDS,
    EST_MODA,
    EST_PERCENT_MODA,
    EST_SHANNON,
    EST_MITJANA,
    EST_DESV_ESTANDARD,
    EST_VARIANCIA,
    EST_SUMATORI,
    EST_MINIM,
    EST_MAXIM,
    EST_RANG,
    EST_PRIMER_QUARTIL,
    EST_MEDIANA,
    EST_TERCER_QUARTIL,
    EST_DESV_ABS_MEDIANA,
    EST_PERCENTIL,
    EST_PERCENTIL_INFERIOR,
    EST_PERCENTIL_SUPERIOR,
    N_ESTADISTICS
};

struct ESTADISTIC {
    uint32_t Index;
    uint32_t Flags;
    double Valor;
    char *Text; // heap text owned by the set, or null
    uint16_t IdNom;
    FUNCIO_ESTADISTIC_VALOR FuncioValor;
    FUNCIO_ESTADISTIC_TEXT FuncioText;
    double Parametre; // percentiles: the percentage wanted (0 to 100)
};

typedef ESTADISTIC CONJUNT_ESTADISTICS[N_ESTADISTICS];

// Examined records of the run: latched by the first call of a routine of statistic 0 (0xFFFFFFFF unset).
extern uint32_t NTotalRegistresExaminats;

int NRegistresExaminats(uint32_t n, double *valors, double *out, uint32_t flags);
int NRegistresExaminatsText(uint32_t n, char **textos, char **out);
int NRegistresAmbDades(uint32_t n, double *valors, double *out, uint32_t flags);
int NRegistresAmbDadesText(uint32_t n, char **textos, char **out);
int PercentDadesValides(uint32_t n, double *valors, double *out, uint32_t flags);
int PercentDadesValidesText(uint32_t n, char **textos, char **out);

ESTADISTIC *InicialitzaConjuntEstadistics(ESTADISTIC *conjunt);
void ReiniciaConjuntEstadistics(ESTADISTIC *conjunt);
// flag 1: frees the texts of the requested entries; otherwise nothing.
void AlliberaTextsEstadistics(ESTADISTIC *conjunt, int flag);
// n values with data (at least 1) of a zone of examined records; the values are reordered. 0 done, 1 failed.
int AcumulaEstadistiquesQuantitatives(ESTADISTIC *conjunt, uint32_t examinats, uint32_t n, double *valors,
                                      uint8_t categoric);
int AcumulaEstadistiquesQualitatives(ESTADISTIC *conjunt, uint32_t examinats, uint32_t n, double *valors,
                                     uint8_t categoric);
int CalculaEstadistiquesBasiques(ESTADISTIC *conjunt, uint32_t examinats, uint32_t n, double *valors, uint8_t categoric,
                                 uint32_t regla);
int CalculaEstadistiquesText(ESTADISTIC *conjunt, uint32_t n, char **textos);
