// The least form of the language tables: the three languages of the product and no synonym.
#include "metadata/idiomes_min.h"

#include <cstring>

#include <windows.h>

#include "general/cadenes.h"

int ObreTaulaIdiomes(void)
{
    return 0;
}

int CercaCodiTaulaIdiomes(const char *codi, const char *camp_nom, char *codi_taula, size_t mida_codi, char *nom,
                          size_t mida_nom)
{
    // The names of the three languages in the three name fields.
    static const struct {
        const char *codi, *NOM_CA, *NOM_ES, *NOM_US;
    } files[] = {{"cat", "Catal\xE0", "Catal\xE1n", "Catalan"},
                 {"spa", "Castell\xE0", "Espa\xF1ol", "Spanish"},
                 {"eng", "Angl\xE8s", "Ingl\xE9s", "English"}};
    for (const auto &f : files)
        if (codi && !_stricmp(codi, f.codi)) {
            CopiaCadenaAcotada(codi_taula, f.codi, mida_codi);
            const char *n = camp_nom && !strcmp(camp_nom, "NOM_CA")   ? f.NOM_CA
                            : camp_nom && !strcmp(camp_nom, "NOM_ES") ? f.NOM_ES
                                                                       : f.NOM_US;
            CopiaCadenaAcotada(nom, n, mida_nom);
            return 1;
        }
    return 0;
}

char *NormalitzaCodiIdioma(char *codi)
{
    return codi;
}
