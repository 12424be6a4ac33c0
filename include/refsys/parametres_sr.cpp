// The parameter files read with their reference systems checked against the catalogue: a system the
// catalogue builds is known, and one without units of the file's takes the catalogue's.
#include "refsys/parametres_sr.h"

#include "refsys/crea_sr.h"
#include "refsys/unitats_sr.h"

namespace {

// A system is known when the catalogue builds it.
bool EsSistemaDelCataleg(const char *identificador)
{
    SISTEMA_REFERENCIA *sr = CreaSistemaReferencia(identificador, nullptr, nullptr, 0);
    if (!sr) return false;
    AlliberaSistemaReferencia(sr);
    return true;
}

void UnitatsSistemaDelCataleg(char *unitats, size_t mida, const char *identificador)
{
    DonaUnitatsSistemaReferencia(unitats, mida, identificador, nullptr);
}

const FUNCIONS_SISTEMES_PARAMETRES kCatalegParametres = {EsSistemaDelCataleg, UnitatsSistemaDelCataleg};

} // namespace

int LlegeixParametresAplicacio(const char *fitxer, PARAMETRES_APLICACIO *p, int part, int mantenir_color_fons,
                               int32_t programa)
{
    return LlegeixParametresAplicacioAmbCataleg(fitxer, p, part, mantenir_color_fons, programa, &kCatalegParametres);
}

int LlegeixParametresAplicacioDeFitxer(PARAMETRES_APLICACIO *p, const char *fitxer, int mantenir_color_fons,
                                       int32_t programa)
{
    return LlegeixParametresAplicacioDeFitxerAmbCataleg(p, fitxer, mantenir_color_fons, programa,
                                                        &kCatalegParametres);
}
