// Writing a record back into the REL of a data file (EscriuMetadades): the version, the "METADADES"
// section, the hierarchy keys, the reference systems and the arc-polygon links, then the REL is put on
// disk beside the old one and renamed over it.
#pragma once

#include <cstdint>

#include "metadata/metadades.h"

// Write flags.
#define ESCRIU_MD_REL_BUIT 0x2000
// Result bits.
#define ESCRIU_MD_SENSE_NOM 0x006
#define ESCRIU_MD_SECCIO 0x010
#define ESCRIU_MD_ERROR_ESCRIPTURA 0x100

// Writes the record into the REL of the file (a data file or a ".rel"). A writing that fails leaves the
// REL on disk as it was and nothing of it in the profile cache. Result bits; 0 when all went well.
int EscriuMetadades(const char *fitxer, METADADES_CAPA *md, int flags);
// The same into a REL named directly; the name is the caller's.
int EscriuSeccionsMetadades(const char *rel, METADADES_CAPA *md, int flags);
// Reads the source's metadata with the flags and writes it for the target: 0 when both went well, the
// reader's bits when the reading failed, else the writer's.
int CopiaMetadadesFitxer(const char *desti, const char *origen, int flags);
// Would writing drop band files that the REL on disk documents? Kind 1: the band files of the record
// (dades); kind 2: n names (dades, an array of texts). 0 go on; 2 wrong arguments; 4 bands would be lost
// and the user said No, or asking was off.
int ComprovaBandesMetadadesDisc(const char *rel, int tipus, const void *dades, uint32_t n, int pregunta);
