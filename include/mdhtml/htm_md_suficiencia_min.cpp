// A stand-in for the sufficiency check of the XML profiles, kept to one finding (the record names a
// metadata language) until the full check lands beside the engine.
#include <cstdlib>
#include <cstring>

#include "general/missatge.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_serveis.h"
#include "metadata/metadades.h"

int AvisaMDSuficientsXML(const METADADES_CAPA *md, const char *TitolErrors, int, int, int, const char *, int)
{
    if (md && md->metadades.nLanguage > 0) return 1;
    const char *informe = "Metadata language";
    if (InformeMDInsuficients) {
        free(*InformeMDInsuficients);
        *InformeMDInsuficients = strdup(informe);
    } else MostraMissatgeErrorAmbTitol(informe, TitolErrors);
    return 0;
}
