// Reading a data file's metadata from its REL into a new record (LlegeixMetadades), following the donor
// ("DONA_METADADES") and the layer's own REL ("FitxerRELPropi") to a bounded depth and never round a loop,
// and inheriting from the map-series levels above it (Multiseries, Series, Sheet) that a REL names.
#pragma once

#include "metadata/metadades.h"

// Read flags.
#define LLEGEIX_MD_SENSE_TAULA 0x0001
#define LLEGEIX_MD_SENSE_NIVELL2 0x0002
#define LLEGEIX_MD_AMB_SISTEMA_REFERENCIA 0x0010
#define LLEGEIX_MD_NOMES_AQUEST_REL 0x0400
#define LLEGEIX_MD_MANTE_COMPONENTS 0x4000
// Result bits.
#define MD_SENSE_MEMORIA 0x01
#define MD_NO_LLEGIT 0x02
#define MD_ERROR 0x04
#define MD_VALOR_ERRONI 0x10
// Donor and own-REL redirections deeper than this end with a message.
#define MAX_REDIRECCIONS_MD 8

// Reads the metadata of a data file or a REL into a new record in *md (null first); the record is
// handed over whatever the result, and the caller frees it. Documentation headers are not made here:
// *documentacio, when given, is set to null. Result bits as above; 0 when all went well.
int LlegeixMetadades(const char *fitxer, METADADES_CAPA **md, void **documentacio, int flags);
// The other REL's reference systems replace the record's (its metadata read without table and level-2
// sections, with the system built when asked). 0 done; 1 that reading was refused.
int CopiaSRHDeREL(const char *rel, METADADES_CAPA *md, int construeix);
