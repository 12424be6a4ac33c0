// Lookup of a code-list row by the standard's name of the value.
#include "vector/cercacodis.h"

#include <cstring>

#include <windows.h>

uint8_t CercaNomLlistaCodis(const char *text, const ENTRADA_LLISTA_CODIS *llista, uint8_t n_files,
                            uint8_t index_defecte)
{
    if (!text || !llista) return index_defecte;
    for (unsigned i = 0; i < n_files; i++) {
        // The name field is 34 bytes and zero-padded; a full field has no terminator to rely on.
        char nom[MIDA_NOM_CODI_ISO + 1];
        memcpy(nom, llista[i].NomISO, MIDA_NOM_CODI_ISO);
        nom[MIDA_NOM_CODI_ISO] = '\0';
        if (_stricmp(nom, text) == 0) return (uint8_t)i;
    }
    return index_defecte;
}
