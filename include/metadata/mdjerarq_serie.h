// The index of a Multiseries built from its three tables (Layer-sheets, Series, Sheets): the files,
// identifiers, envelopes and visible scale range of every Layer-sheet, the Layer-sheets to show for a scale
// and an envelope, and the check that a Layer-sheet's REL agrees with the three tables.
#pragma once

#include <cstdint>

#include "geometry/env.h"
#include "metadata/metadades.h"

// Table values: trimmed, at most 254 characters.
#define MIDA_VALOR_TAULA_SERIE 255
// The scale range of a Series without scale keys.
#define ESCALA_MINIMA_SERIE_DEFECTE 0.0
#define ESCALA_MAXIMA_SERIE_DEFECTE 900000000.0

struct CAPA_FULL_JERARQUIA {
    char FitxerREL[MIDA_CAMI_MD];
    char ID_FULL[MIDA_VALOR_TAULA_SERIE];
    char ID_TALL[MIDA_VALOR_TAULA_SERIE];
    ENVOLUPANT env;
    char ID_TEMA[MIDA_VALOR_TAULA_SERIE];
    char ID_DATA[MIDA_VALOR_TAULA_SERIE];
    double EscalaMinima, EscalaMaxima;
};

struct FULL_JERARQUIA {
    char Fitxer[MIDA_CAMI_MD];
    char ID_FULL[MIDA_VALOR_TAULA_SERIE];
    char ID_TALL[MIDA_VALOR_TAULA_SERIE];
    ENVOLUPANT env;
};

struct SERIE_JERARQUIA {
    char Fitxer[MIDA_CAMI_MD];
    char ID_TEMA[MIDA_VALOR_TAULA_SERIE];
    char ID_DATA[MIDA_VALOR_TAULA_SERIE];
    double EscalaMinima, EscalaMaxima;
};

// Arrays in global memory. Layer-sheets in table order; Sheets sorted by ID_FULL, Series by ID_TEMA.
struct JERARQUIA_MULTISERIE {
    char FitxerREL[MIDA_CAMI_MD];
    uint32_t nCapesFull;
    CAPA_FULL_JERARQUIA *CapesFull;
    uint32_t nFulls;
    FULL_JERARQUIA *Fulls;
    uint32_t nSeries;
    SERIE_JERARQUIA *Series;
    ENVOLUPANT env, env2;
    char HorizontalSystemIdentifier[MIDA_ID_SRH];
    char unitats[MIDA_UNITATS_MD];
};

// Kinds of selection.
#define SELECCIO_CAPES_PER_ESCALA 0
#define SELECCIO_CAPES_PER_ENVOLUPANT 1
#define SELECCIO_CAPES_PER_ESCALA_I_ENVOLUPANT 2

// Flags of the coherence check, one line of the report each.
#define INCOH_MS_SENSE_MEMORIA 0x1
#define INCOH_MS_NO_OBRE 0x2
#define INCOH_MS_FORMAT 0x4
#define INCOH_MS_SENSE_REGISTRE_MULTISERIE 0x8
#define INCOH_MS_MULTIREGISTRE_MULTISERIE 0x10
#define INCOH_MS_SENSE_REGISTRE_SERIE 0x20
#define INCOH_MS_MULTIREGISTRE_SERIE 0x40
#define INCOH_MS_SENSE_REGISTRE_FULLS 0x80
#define INCOH_MS_MULTIREGISTRE_FULLS 0x100
#define INCOH_MS_ID_SERIE_TAULA 0x200
#define INCOH_MS_ID_FULL_TAULA 0x400
#define INCOH_MS_SENSE_AGREGACIO 0x800
#define INCOH_MS_ID_SERIE_AGREGACIO 0x1000
#define INCOH_MS_ID_FULL_AGREGACIO 0x2000
#define INCOH_MS_SERIE_DIFERENT 0x4000
#define INCOH_MS_FULL_DIFERENT 0x8000

// 1 built; 0 failed (the record then holds nothing).
int LlegeixJerarquiaMultiserie(const char *rel, JERARQUIA_MULTISERIE *h);
// The positions of the selected Layer-sheets into *index (global memory; a given array is released first)
// and their count. 0 done, 1 failure.
int SeleccionaCapesFull(const JERARQUIA_MULTISERIE *h, uint32_t **index, uint32_t *n, double escala,
                        const ENVOLUPANT *env, int tipus);
// 1 when the scale denominator lies in the Layer-sheet's range, read either way round.
int EsEscalaDinsRangCapaFull(const CAPA_FULL_JERARQUIA *c, double escala);
// The flags above; 0 when everything agrees or the layer names no Multiseries.
int ComprovaCoherenciaCapaFull(const char *fitxer, int mostra);
// Shows the report of the flags when they are not 0 and mostra is set; gives the flags back.
int InformaIncoherenciesMultiserie(int flags, int mostra, const char *fitxer, const char *nom);
int ComparaSeriesJerarquia(const void *a, const void *b);
int ComparaFullsJerarquia(const void *a, const void *b);
void BuidaJerarquiaMultiserie(JERARQUIA_MULTISERIE *h);
