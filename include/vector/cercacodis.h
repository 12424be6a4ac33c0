// Lookup of a row of an ISO 19115 code list by the standard's name of the value ("pointOfContact"), for
// code-list values read as text.
#pragma once

#include <cstdint>

#include "rel/codisiso.h"

// One row of a code list: message of the display text, ISO code and the standard's name.
typedef CODI_ISO_19115 ENTRADA_LLISTA_CODIS;

// The position of the first row whose name equals the text ignoring case; the default position, unchanged,
// when none does or the list has no rows.
uint8_t CercaNomLlistaCodis(const char *text, const ENTRADA_LLISTA_CODIS *llista, uint8_t n_files,
                            uint8_t index_defecte);
