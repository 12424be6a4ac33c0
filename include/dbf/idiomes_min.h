// The language table of a dataset's metadata, in the least form that the remapping of table descriptions
// needs. The metadata model owns the full record; this file stands in until that one exists.
#pragma once

#include <cstdint>

#define MIDA_CODI_IDIOMA_METADADES 90
#define SLOT_IDIOMA_ABSENT 4

struct IDIOMES_METADADES {
    char codi[4][MIDA_CODI_IDIOMA_METADADES]; // "cat", "spa", "eng" or another code, one per slot
    int32_t slot_catala;                       // the slot holding each language; 4 when absent
    int32_t slot_castella;
    int32_t slot_angles;
    int32_t slot_altre;
};
