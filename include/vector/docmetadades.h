// The older per-layer documentation headers (".doc" per raster band, ".dvt"/".dva"/".dvn"/".dvp"/".dvc" per
// vector layer) made from a metadata record, written beside the data, and the record made back from them.
#pragma once

#include <cstdint>

#include "metadata/docdvc.h"
#include "metadata/metadades.h"
#include "vector/catgoria.h"

// Result bits of EscriuDocsDesDeMetadades.
#define ESCRIU_DOC_SENSE_DADES 6
#define ESCRIU_DOC_ERROR_TAULA 8
#define ESCRIU_DOC_ERROR_ESCRIPTURA 0x100

// One DOC_RASTER per band (one when the record has no band table); null after message 264.
DOC_RASTER *CreaDocRasterDesDeMetadades(const METADADES_CAPA *md, const char *rel);
// The layer's DOC_VECTOR, or null after a message (10 for a REL name that shows no kind letter).
DOC_VECTOR *CreaDocVectorDesDeMetadades(const METADADES_CAPA *md, const char *rel);
// By the record's kind letter: "I" the array of CreaDocRasterDesDeMetadades (*n bands), any other the
// DOC_VECTOR (*n = 1). Null on failure. *lletra gets the kind letter.
void *ConverteixMetadadesADoc(const METADADES_CAPA *md, const char *rel, uint32_t *n, char *lletra);
void AlliberaDocsDeMetadades(void *docs, uint32_t n, char lletra);
// Writes the headers (docs, or built here when null) beside the data: all of them or none (a failure at a
// band puts the headers written before it back as they were). 0, or the bits above.
int EscriuDocsDesDeMetadades(const char *rel, const METADADES_CAPA *md, void *docs, int flags);

// A raster record from the headers of its n bands (band file names of 260 bytes each, or null); null after
// a message. Flag bit 1: the record only, without bands.
METADADES_CAPA *CreaMetadadesDeDocRaster(DOC_RASTER *docs, const char (*noms)[260], uint32_t n, const char *separador,
                                         const char *organisme, int flags);
// The world file of a band file from its metadata: its name, or null.
const char *EscriuFitxerGeoreferenciaDesDeMetadades(const char *fitxer, const char *extensio);
