// Record values from raster bands: the most frequent value over the bands, and the NODATA value of a band
// by its data type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "general/datahora.h"
#include "general/mesfrequent.h"
#include "metadata/qualitat.h"

// Quality trees that hold the same measures.
const PARAMETRES_QUALITAT *DonaQualitatMesFrequent(const PARAMETRES_QUALITAT *primer, size_t pas, uint32_t n);
// Period lists (a count and an array at the given places of each element) with the same periods in order;
// the chosen list's count and array go to the outputs (0 and null for no elements).
void DonaLlistaPeriodesMesFrequent(const int32_t *primer_n, PERIODE *const *primer_llista, size_t pas, uint32_t n,
                                   int32_t *n_tria, const PERIODE **tria);
// Over an array of n pointers to values of `mida` bytes (1 or 4): both null, or both pointing to equal
// values. The chosen array element.
const void *const *DonaValorApuntatMesFrequent(const void *const *punters, uint32_t n, size_t mida);
// Only elements whose flag byte (at the same stride) is 1 count and can be chosen; null when none is.
const double *DonaValorMesFrequentCondicionat(const double *primer, const uint8_t *marques, size_t pas, uint32_t n);
// Inline texts, only those whose flag byte equals `marca` (1, or 3 for units); null when none.
const char *DonaTextMesFrequentCondicionat(const char *primer, const uint8_t *marques, uint8_t marca, size_t pas,
                                           uint32_t n);
// Bytes whose flag byte is 3; null when none.
const uint8_t *DonaByteMesFrequentCondicionat(const uint8_t *primer, const uint8_t *marques, size_t pas, uint32_t n);
struct DESCRIPCIO_BANDA;
// The band whose grid (extent, cell width and height within the double tolerance, same columns and rows)
// most bands share.
const DESCRIPCIO_BANDA *DonaMallaMesFrequent(const DESCRIPCIO_BANDA *primer, size_t pas, uint32_t n);

// The default NODATA of a data-type code and its text (the previous text freed); 1 for a code of no group.
int DonaNoDataPerDefecte(int8_t codi, double *valor, char **text);
// A NODATA value clamped to the range of the data type's group, with its text (the previous text freed).
// A value that is not a number stays so for the real types, which hold it; an integer type cannot hold
// it and refuses it. 0 done; 1 for a code of no group or a refused value (nothing changed).
int AjustaNoDataATipus(int8_t codi, double valor, double *ajustat, char **text);

struct METADADES_CAPA;
// The layer values of a raster record from its bands, each the value most bands share; nothing for a
// record whose main table is not a band table with bands. Band data types are set from the extensions of
// their files first.
void ActualitzaMetadadesGlobalsDeBandes(METADADES_CAPA *md);
// The global extent: for a raster record with a band table, the union of the bands' extents; otherwise a
// copy of the record's extent.
void ActualitzaExtensioGlobal(METADADES_CAPA *md);

// Band i of a record whose main table is a band table; null for any other record or an index past the
// bands.
DESCRIPCIO_BANDA *DonaBandaMD(const METADADES_CAPA *md, uint32_t i);
// The NODATA of band i from a value clamped to the band's data type, with its text (0 decimals for the
// integer kinds, 9 and 17 significant digits for the real ones) and, when given, its definition. Not
// defined: the text and the definition are emptied and the value kept. 0 done; 1 after message 480 for a
// band whose type is of no group; 1 without a change for a value that is not a number and that an integer
// type cannot hold, or for a record without band i.
int EstableixNoDataBandaDeValor(METADADES_CAPA *md, uint32_t banda, int definit, double valor, const char *nom);
// The NODATA of band i from a text, clamped to the band's type in the same way; the band-level setter's
// result (0 done, 1 a type without range after message 480, 2 a text that is no number). rel names the
// file the text came from and is not read. 1 for a record without band i.
int EstableixNoDataBandaDeText(METADADES_CAPA *md, uint32_t banda, int definit, const char *text, const char *rel);
