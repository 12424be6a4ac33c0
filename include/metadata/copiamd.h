// Copying and comparing metadata records and their parts. Copies take the destination first and give 0,
// or 1 after a message (the destination then holds only what it owns, never a pointer of the source);
// comparisons give 0 when equal and 1 when different.
#pragma once

#include <cstdint>

#include "metadata/metadades.h"

// Copy flags.
#define COPIA_MD_SENSE_TAULA 0x1
#define COPIA_MD_SENSE_COMPONENTS 0x400
#define COPIA_MD_MATEIX_IDENTIFICADOR 0x1000000
#define COPIA_MD_DESVINCULA_PARE 0x2000000
// Flags of the horizontal reference-system copy and comparison.
#define SRH_NOMES_DEFINICIO 0x100000
#define SRH_SENSE_SISTEMA 0x200000
// Comparison flags.
#define COMPARA_MD_SENSE_MARQUES 0x10000
#define COMPARA_MD_SENSE_TAULA_PARAULES_CLAU_1 0x400000
#define COMPARA_MD_IDIOMES_LAXES 0x800000
#define COMPARA_MD_SENSE_TAULA_PARAULES_CLAU_2 0x1000000

METADADES_CAPA *CopiaMetadades(const METADADES_CAPA *origen, int flags);
int CopiaDonant(DONANT_METADADES **desti, const DONANT_METADADES *origen);
int CopiaIdentificacio(IDENTIFICACIO_MD *desti, const IDENTIFICACIO_MD *origen);
int CopiaCodiIdentificacio(IDENTIFICACIO_MD *desti, const IDENTIFICACIO_MD *origen);
int CopiaLlistaAgregacions(AGGREGATION_INFO **desti, uint32_t *n_desti, const AGGREGATION_INFO *origen, uint32_t n);
int CopiaVisioGeneral(VISIO_GENERAL *desti, const VISIO_GENERAL *origen);
int CopiaAspectesTecnics(ASPECTES_TECNICS *desti, const ASPECTES_TECNICS *origen);
int CopiaRestriccio(RESTRICCIO *desti, const RESTRICCIO *origen);
int CopiaMantenimentContingut(MANTENIMENT_CONTINGUT **desti, const MANTENIMENT_CONTINGUT *origen);
int CopiaSRHCapa(SRH_CAPA *desti, const SRH_CAPA *origen, int flags);
int CopiaSRVertical(SR_VERTICAL *desti, const SR_VERTICAL *origen);
int CopiaSeccioMetadades(SECCIO_METADADES *desti, const SECCIO_METADADES *origen, int flags);
int CopiaConfigHTM(CONFIG_HTM *desti, const CONFIG_HTM *origen);
int CopiaConfigXML(CONFIG_XML *desti, const CONFIG_XML *origen);
int CopiaDistribucio(INFO_DISTRIBUCIO *desti, const INFO_DISTRIBUCIO *origen);
int CopiaDistribuidor(DISTRIBUIDOR *desti, const DISTRIBUIDOR *origen);
int CopiaOpcioTransferencia(OPCIO_TRANSFERENCIA *desti, const OPCIO_TRANSFERENCIA *origen);
int CopiaFormatDistribucio(FORMAT_DISTRIBUCIO *desti, const FORMAT_DISTRIBUCIO *origen);
int CopiaProcesComanda(PROCES_COMANDA *desti, const PROCES_COMANDA *origen);
int CopiaMitja(MITJA_DISTRIBUCIO **desti, const MITJA_DISTRIBUCIO *origen);
int CopiaComponentsMetadades(METADADES_CAPA *desti, const METADADES_CAPA *origen);

void DesvinculaMetadadesDelPare(METADADES_CAPA *md);
void DesmarcaDescripcioEspacial(DESCRIPCIO_ESPACIAL *desc);
void DesmarcaTaula(BD_TAULA *taula);

int ComparaMetadades(const METADADES_CAPA *a, const METADADES_CAPA *b, int flags);
int ComparaOrigenBDEspacial(const ORIGEN_BD_ESPACIAL *a, const ORIGEN_BD_ESPACIAL *b);
int ComparaDonant(const DONANT_METADADES *a, const DONANT_METADADES *b);
int ComparaIdentificacio(const IDENTIFICACIO_MD *a, const IDENTIFICACIO_MD *b, int flags);
int ComparaVisioGeneral(const VISIO_GENERAL *a, const VISIO_GENERAL *b);
int ComparaAspectesTecnics(const ASPECTES_TECNICS *a, const ASPECTES_TECNICS *b);
int ComparaRestriccio(const RESTRICCIO *a, const RESTRICCIO *b, int flags);
int ComparaMantenimentContingut(const MANTENIMENT_CONTINGUT *a, const MANTENIMENT_CONTINGUT *b);
int ComparaSRHCapa(const SRH_CAPA *a, const SRH_CAPA *b, int flags);
int ComparaSRVertical(const SR_VERTICAL *a, const SR_VERTICAL *b);
int ComparaDistribucio(const INFO_DISTRIBUCIO *a, const INFO_DISTRIBUCIO *b, int flags);
int ComparaDistribuidor(const DISTRIBUIDOR *a, const DISTRIBUIDOR *b, int flags);
int ComparaOpcioTransferencia(const OPCIO_TRANSFERENCIA *a, const OPCIO_TRANSFERENCIA *b);
int ComparaFormatDistribucio(const FORMAT_DISTRIBUCIO *a, const FORMAT_DISTRIBUCIO *b);
int ComparaProcesComanda(const PROCES_COMANDA *a, const PROCES_COMANDA *b);
int ComparaSeccioMetadades(const SECCIO_METADADES *a, const SECCIO_METADADES *b);
int ComparaIdiomesMetadades(const IDIOMES_METADADES *a, const IDIOMES_METADADES *b, int flags);
int ComparaText4LlenguesOpcional(const TEXT_4_LLENGUES *a, const TEXT_4_LLENGUES *b);
// Flag of TenenMateixaMallaBandes (any non-zero value): the cell widths must agree too.
#define MALLA_BANDES_AMB_CELLA 1
// 1 when band ia of a and band ib of b lie on the same grid: equal columns and rows, extents equal within
// the single-precision tolerance, the same horizontal system (kind, identifier and units ignoring case,
// the same distortion factor) and, with the flag, cell widths within that tolerance. 0 otherwise, and for
// a record without that band.
int TenenMateixaMallaBandes(const METADADES_CAPA *a, uint32_t ia, const METADADES_CAPA *b, uint32_t ib, int flag);
