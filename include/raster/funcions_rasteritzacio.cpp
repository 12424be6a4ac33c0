// Without spatial analysis linked in, no vector layer can be rasterised.
#include "raster/funcions_rasteritzacio.h"

#include "general/missatge.h"

namespace {

const unsigned kNoImplementatFuncionsRasteritzacio = 508;

int SenseObre(DADES_RASTERITZACIO *, const char *, METADADES_CAPA *, uint32_t)
{
    MostraMissatgeErrorId(kNoImplementatFuncionsRasteritzacio);
    return 1;
}

// Fills both the second and third slots of the default table, which take the same signature.
int SensePas(DADES_RASTERITZACIO *)
{
    MostraMissatgeErrorId(kNoImplementatFuncionsRasteritzacio);
    return 1;
}

int SenseFila(DADES_RASTERITZACIO *, int32_t)
{
    MostraMissatgeErrorId(kNoImplementatFuncionsRasteritzacio);
    return 1;
}

// Silent, unlike the others: the defaults never open anything, so there is nothing to end or free,
// and cleanup after a refused opening adds no second message.
void Res(DADES_RASTERITZACIO *) {}

// Filled by position, so the order must follow the members' declaration in FUNCIONS_RASTERITZACIO.
const FUNCIONS_RASTERITZACIO PER_DEFECTE_FUNCIONS_RASTERITZACIO = {SenseObre, SensePas, SensePas, SenseFila, Res, Res};

} // namespace

FUNCIONS_RASTERITZACIO FuncionsRasteritzacio = PER_DEFECTE_FUNCIONS_RASTERITZACIO;

void EstableixFuncionsRasteritzacio(const FUNCIONS_RASTERITZACIO *funcions)
{
    // Records do not accumulate: each call starts again from the defaults. Installing a full
    // record and then one holding just RasteritzaFila leaves that function in use and the other
    // five members back at their defaults.
    FuncionsRasteritzacio = PER_DEFECTE_FUNCIONS_RASTERITZACIO;
    if (!funcions) return;
    if (funcions->ObreRasteritzacio) FuncionsRasteritzacio.ObreRasteritzacio = funcions->ObreRasteritzacio;
    if (funcions->RasteritzaCapa) FuncionsRasteritzacio.RasteritzaCapa = funcions->RasteritzaCapa;
    if (funcions->CalculaAmbitRasteritzacio)
        FuncionsRasteritzacio.CalculaAmbitRasteritzacio = funcions->CalculaAmbitRasteritzacio;
    if (funcions->RasteritzaFila) FuncionsRasteritzacio.RasteritzaFila = funcions->RasteritzaFila;
    if (funcions->AcabaRasteritzacio) FuncionsRasteritzacio.AcabaRasteritzacio = funcions->AcabaRasteritzacio;
    if (funcions->AlliberaRasteritzacio)
        FuncionsRasteritzacio.AlliberaRasteritzacio = funcions->AlliberaRasteritzacio;
}
