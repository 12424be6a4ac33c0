// The horizontal reference system of a layer as its metadata record holds it: the reference-system folder
// transforms coordinates with it, and the metadata record (rel/metadades_capa.h) carries it.
#pragma once

#include <cstdint>

#include "dbf/qualitat_parametres.h"

struct SISTEMA_REFERENCIA;

#define MIDA_UNITATS_MD 66
#define MIDA_ID_SRH 80

#define SRH_CARTOGRAFIC 0  // a system of the reference-system catalogue
#define SRH_LOCAL 1        // plane coordinates
#define SRH_SENSE_GEOREF 2 // image coordinates, "Grafic-Talvera"

struct SRH_CAPA {
    uint8_t tipus; // SRH_CARTOGRAFIC, SRH_LOCAL or SRH_SENSE_GEOREF
    char HorizontalSystemIdentifier[MIDA_ID_SRH];
    char unitats[MIDA_UNITATS_MD];
    char unitatsY[MIDA_UNITATS_MD];
    double FactorDistorsio;
    uint8_t MarcaDefinicio;
    SISTEMA_REFERENCIA *SistemaReferencia; // built on demand from the identifier, owned; null until then
    double resolution;
    double ResolutionY;
    char ResolutionUnits[MIDA_UNITATS_MD];
    uint8_t MarcaResolucio;
    int32_t EquivalentScaleDenominator;
    uint8_t MarcaEscala;
    PARAMETRES_QUALITAT qualitat;
    uint8_t MarcaQualitat;
};
