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
#define MD_SENSE_REGISTRE 0x200
#define MD_BD_ESPACIAL_NO_OBERTA 0x400
// Donor and own-REL redirections deeper than this end with a message.
#define MAX_REDIRECCIONS_MD 8

// Reads the metadata of a data file or a REL into a new record in *md (null first); the record is
// handed over whatever the result, and the caller frees it. Documentation headers are not made here:
// *documentacio, when given, is set to null. Sources whose modules this build lacks (old documentation
// headers, images other than BMP without a REL, spatial databases) answer with one "not implemented"
// message naming the operation. Result bits as above; 0 when all went well.
// The record's kind letter of a REL suffix letter: the image letters give "I", "V" none, the rest stay.
char DonaLletraRELMetadades(char sufix);
int LlegeixMetadades(const char *fitxer, METADADES_CAPA **md, void **documentacio, int flags);
// The other REL's reference systems replace the record's (its metadata read without table and level-2
// sections, with the system built when asked). 0 done; 1 that reading was refused.
int CopiaSRHDeREL(const char *rel, METADADES_CAPA *md, int construeix);
// A points layer whose metadata comes from its points table's REL (read into *md first): its own REL
// ("...T.rel") adds its extent ("EXTENT", else the points file's header), its creation date, its main
// table and its lineage processes (marked NIVELL_HERENCIA_CAPA_PUNTS). Result bits as above: MD_ERROR for
// another REL or an inconsistent extent, MD_SENSE_REGISTRE without a record.
int LlegeixMetadadesCapaPuntsDonada(const char *rel, METADADES_CAPA *md, int flags);
