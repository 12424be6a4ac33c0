// What the layer documentation needs of the metadata model, in its least form: the scope codes of
// hierarchy levels. The metadata model owns the full forms; this file stands in until they exist.
#pragma once

// Indexes of the program's list of hierarchy levels.
#define MD_SCOPE_ATTRIBUTE 0
#define MD_SCOPE_ATTRIBUTE_TYPE 1
#define MD_SCOPE_DATASET 2
#define MD_SCOPE_SERIES 3
#define MD_SCOPE_PROPERTY_TYPE 4
#define MD_N_SCOPES 5

// The index of an ISO 19115 scope code (1, 2, 5, 6, 11) in the list; 2 (dataset) for any other code.
int DonaIndexMD_ScopeCode(int codi);
// The name of a level of the list ("dataset", "series", ...); "" out of range.
const char *DonaNomMD_Scope(int index);

#include <cstdint>

#include "dbf/odbc_dbf.h"

#define MIDA_CODI_IDIOMA_MD 90
#define N_IDIOMES_MD 4
#define MIDA_UNITATS_MD 66

struct SISTEMA_REFERENCIA;

#define SRH_CARTOGRAFIC 0 // a system of the reference-system catalogue
#define SRH_LOCAL 1       // plane coordinates
#define SRH_SENSE_GEOREF 2 // image coordinates, "Grafic-Talvera"
#define MIDA_ID_SRH 80

// The horizontal reference system of a data file, without its quality tree.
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
};

// The metadata record of one data file, with only the members that opening a layer's table reads or
// sets: the language codes of the four language slots ("cat", "spa", "eng", another code, or blank when
// the slot is not used), the kind letter of the layer, its units, the geodatabase source and the main
// table handle.
struct METADADES_CAPA {
    char CodiIdioma[N_IDIOMES_MD][MIDA_CODI_IDIOMA_MD];
    char TipusCapa; // T, A, N, P ... as the REL suffixes; 'I' for rasters; 0 unknown
    char unitats[MIDA_UNITATS_MD];
    uint8_t TipusFontGeodatabase; // 0 none, 1 ArcSDE, 2 Oracle Spatial
    void *FontGeodatabase;        // the source's connection context, not owned
    BD_TAULA taula;               // the main table
};

// A new, empty record; null after message 264.
METADADES_CAPA *CreaMetadades(void);
// Releases the record and its table handle; null does nothing.
void AlliberaMetadades(METADADES_CAPA *md);
