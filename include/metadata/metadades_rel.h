// The "METADADES" section of a REL: metadata languages, the HTML and XML document settings, the date
// stamp, the character set and the parties responsible for the metadata.
#pragma once

#include "metadata/metadades.h"

// Read and write flag: every language slot, slot 0 included, takes its key suffix.
#define MD_MULTILINGUE 0x0200
// Write flag: the date stamp and the parties are kept as they are.
#define ESCRIU_MD_MANTE_DATA_ORGANISMES 0x0080

#define N_JOCS_CARACTERS_MD 30
struct JOC_CARACTERS_MD {
    const char *nom;
    const char *codi;
};
extern const JOC_CARACTERS_MD JocsCaractersMD[N_JOCS_CARACTERS_MD];

// 0; 1 out of memory (message 264 shown).
int LlegeixSeccioMETADADES(const char *rel, METADADES_CAPA *md, int flags);
// 0; 1 when a write failed.
int EscriuSeccioMETADADES(const char *rel, METADADES_CAPA *md, int flags);
// The configured organisation ([ORGANISME] of the parameter file) with that role, in a static record;
// null when none is configured.
const DADES_ORGANISME *DonaOrganismeAmbRol(const char *fitxer_parametres, int rol);
