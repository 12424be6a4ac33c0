// File change detection: the state of a file as the file system reports it (found, attributes, last write
// and size), taken when it is opened and compared before it is used again.
#pragma once

#include <cstdint>

#include <windows.h>

struct ESTAT_FITXER {
    uint8_t trobat;
    uint32_t atributs;
    SYSTEMTIME darrera_escriptura; // local time
    uint32_t mida_fitxer;
};

// refresh 0: none; 1: a path that may lie on a network is opened and closed first; other: always so.
// 1 found, 0 not found (after an error box).
int DonaEstatFitxer(const char *path, ESTAT_FITXER *state, int refresh);
// The state of a file that is not a link from what its opening saw (last write in UTC, attributes, size):
// the record DonaEstatFitxer gives for it, without searching for the file again.
void EstatFitxerObert(ESTAT_FITXER *state, const FILETIME &last_write, uint32_t attributes, uint64_t size);
// 0 no difference (or a state not found); else 4 size, 3 date, 2 time of day, 1 attributes only.
int ComparaEstatFitxer(const ESTAT_FITXER *a, const ESTAT_FITXER *b);
