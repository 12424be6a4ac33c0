// Units of length and area.
#include "geometry/unitats.h"

#include <string>

#include "general/LecQXPar.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "general/initip.h"
#include "general/stb.h"

namespace {

// One converter: a factor (negative becomes 0) and, when it is not 0, the name of its unit.
void LlegeixConversor(const char *fitxer, const char *seccio, const char *clau_factor, const char *clau_unitat,
                      double *factor, char *unitat, size_t mida)
{
    *factor = LlegeixDoubleINI(fitxer, seccio, clau_factor, *factor, 15);
    if (*factor < 0) *factor = 0;
    if (*factor == 0) return;
    // The unit held stays when the file lacks the key, so a later file of the layering does not lose it.
    std::string per_defecte = EsCadenaBuida(unitat) ? stb(0, 1630, IDIOMA_ACTUAL) : unitat;
    LlegeixCadenaINI(seccio, clau_unitat, per_defecte.c_str(), unitat, (DWORD)mida, fitxer);
}

} // namespace

void LlegeixConversorsUnitats(const char *fitxer, PARAMETRES_APLICACIO *p)
{
    const char *seccio = HiHaClauINI("Metrica", "ConversorLong", fitxer) ? "Metrica" : SECCIO_PARAMETRES;
    LlegeixConversor(fitxer, seccio, "ConversorLong", "UnitLong", &p->ConversorLong, p->UnitLong, sizeof p->UnitLong);
    LlegeixConversor(fitxer, seccio, "ConversorArea", "UnitArea", &p->ConversorArea, p->UnitArea, sizeof p->UnitArea);
}
