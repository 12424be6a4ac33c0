// Platforms and instruments of a layer's metadata: the platform part of the record
// ([OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO]), read and written.
#pragma once

#include <cstdint>

#include "rel/metadades_capa.h"

struct METADADES_CAPA;
struct SRH_POSICIO;
struct DESCRIPCIO_BANDA;

#define SECCIO_PLATAFORMA_REL "OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO"
#define SUBSECCIO_POSICIO_SRH "INSTRUMENT_POSITION_SRH"
#define SUBSECCIO_PUNT_PRINCIPAL_SRH "LOCAL_PRINCIPAL_POINT_OF_SYMMETRY_SRH"

// 1 when at least one argument is defined (finite and not the undefined value, either sign).
int HiHaValorDefinit3(double x, double y, double z);
int HiHaValorDefinit2(double x, double y);
// EsValorNoDefinitMD: rel/metadades_capa.h.

// Copies the layer's reference kind, identifier and units into the slot. 0; 1 refused: a null argument,
// flag 2 and the layer is not Cartographic, or flag 1 and it is not Local.
#define COPIA_SRH_NOMES_LOCAL 1
#define COPIA_SRH_NOMES_CARTOGRAFIC 2
int CopiaSRHDeCapa(const METADADES_CAPA *md, SRH_POSICIO *slot, int flags);
// 1 when the slot has the layer's kind and identifier and equivalent units.
int EsIgualSRHCapa(const METADADES_CAPA *md, const SRH_POSICIO *slot);

// Reads the platform section into the record (the layer's own reference must be read already). 0 nothing
// wrong or no section; bit 0x10 a wrong value (reported and mended); bit 1 out of memory.
int LlegeixInfoPlataformaInstrument(const char *rel, METADADES_CAPA *md);
// 0 when every write and deletion succeeded, 1 otherwise.
int EscriuInfoPlataformaInstrument(const char *rel, const METADADES_CAPA *md);

// Band radiometry (CreaRadiometriaBanda, LlegeixRadiometriaBanda, EscriuRadiometriaBanda): rel/metadades_capa.h.
