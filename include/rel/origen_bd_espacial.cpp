// The modules that open spatial-database layers of each kind, as their start-up calls named them.
#include "rel/origen_bd_espacial.h"

#include "rel/metadades_capa.h"

namespace {

// One entry per kind, each written by its own module only.
const METODES_ORIGEN_BD_ESPACIAL *g_metodes_origen_sde = nullptr;
const METODES_ORIGEN_BD_ESPACIAL *g_metodes_origen_sdo = nullptr;

const METODES_ORIGEN_BD_ESPACIAL **EntradaOrigenBDEspacial(uint8_t tipus)
{
    return tipus == ORIGEN_BD_ESPACIAL_SDE   ? &g_metodes_origen_sde
           : tipus == ORIGEN_BD_ESPACIAL_SDO ? &g_metodes_origen_sdo
                                             : nullptr;
}

} // namespace

void EstableixMetodesOrigenBDEspacial(uint8_t tipus, const METODES_ORIGEN_BD_ESPACIAL *metodes)
{
    const METODES_ORIGEN_BD_ESPACIAL **e = EntradaOrigenBDEspacial(tipus);
    if (e && (!metodes || metodes->tipus == tipus)) *e = metodes;
}

const METODES_ORIGEN_BD_ESPACIAL *DonaMetodesOrigenBDEspacial(uint8_t tipus)
{
    const METODES_ORIGEN_BD_ESPACIAL **e = EntradaOrigenBDEspacial(tipus);
    return e ? *e : nullptr;
}
