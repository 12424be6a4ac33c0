// Level-2 metadata sections: the records of the parts that the metadata record keeps for them (keyword
// tables, constraints, durations, distribution), in the least form that creating, copying, comparing and
// releasing a record needs. Reading and writing their REL sections comes with the rest of the module.
#pragma once

#include <cstdint>

#include "dbf/text4ll.h"
#include "general/datahora.h"
#include "metadata/qualitat.h"
#include "rel/metadades_capa.h"

struct BDXP;

void AlliberaTaulaParaulesClau(TAULA_PARAULES_CLAU *t);
// 0 done; 1 after message 264 (destination left empty).
int CopiaTaulaParaulesClau(TAULA_PARAULES_CLAU *desti, const TAULA_PARAULES_CLAU *origen);
// 0 when equal: structure, record length, every record byte and the first n settings words.
int ComparaTaulaParaulesClau(const TAULA_PARAULES_CLAU *a, const TAULA_PARAULES_CLAU *b, int n_configuracio);

// Constraints.
#define TIPUS_RESTRICCIO_LEGAL 1
struct RESTRICCIO_LEGAL {
    uint8_t accessConstraints;  // bit sets of MD_RestrictionCode rows
    uint8_t useConstraints;
    uint32_t nOtherConstraints;
    TEXT_4_LLENGUES *otherConstraints;
};
struct RESTRICCIO {
    uint32_t nTexts;
    TEXT_4_LLENGUES *Texts;
    uint8_t tipusConstraints;
    RESTRICCIO_LEGAL *Legal; // kind 1 only
    uint8_t Marca;
};

// A duration.
struct DURADA {
    int32_t anys, mesos, dies, hores, minuts;
    double segons;
};

// Distribution.
struct MITJA_DISTRIBUCIO {
    uint8_t name;          // index into MD_MediumNameCode
    uint32_t volumes;
    TEXT_4_LLENGUES mediumNote;
};
struct PROCES_COMANDA {
    TEXT_4_LLENGUES fees;
    TEXT_4_LLENGUES orderingInstructions;
    TEXT_4_LLENGUES turnaround;
    DATA_HORA plannedAvailableDateTime;
};
struct OPCIO_TRANSFERENCIA {
    TEXT_4_LLENGUES unitsOfDistribution;
    double transferSize;
    uint32_t nRecursos;
    RECURS_EN_LINIA *Recursos;
    MITJA_DISTRIBUCIO *MEDIUM;
    uint8_t Marca;
};
struct FORMAT_DISTRIBUCIO {
    TEXT_4_LLENGUES name;
    char *version;
    char *amendmentNumber;
    TEXT_4_LLENGUES specification;
    char *fileDecompressionTechnique;
    uint8_t Marca;
};
struct DISTRIBUIDOR {
    DADES_ORGANISME organisme;
    uint32_t nProcessosComanda;
    PROCES_COMANDA *ProcessosComanda;
    uint32_t nTransferOptions;
    OPCIO_TRANSFERENCIA *TransferOptions;
    uint32_t nFormat;
    FORMAT_DISTRIBUCIO *Format;
    uint8_t Marca;
};
// 0 when the two platform/instrument parts are equal (names compared ignoring case).
struct INFO_PLATAFORMA_INSTRUMENT;
int ComparaInfoPlataformaInstrument(const INFO_PLATAFORMA_INSTRUMENT *a, const INFO_PLATAFORMA_INSTRUMENT *b);

// Reading and writing the level-2 sections of a REL.
#include "metadata/md_niv2_seccions.h"
#include "metadata/md_niv2_bmp.h"
#include "metadata/md_niv2_categories.h"
#include "metadata/md_niv2_durada.h"
#include "metadata/md_niv2_plataforma.h"
#include "metadata/md_niv2_paraules_clau.h"
