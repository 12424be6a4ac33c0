// A band's NODATA value set from a number or a text, clamped to the band's data type.
#include "metadata/bandesmd.h"

#include <cstdlib>

#include "rel/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/missatge.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"

// Both setters below reach the band through this lookup. The pointer leads into the record's own
// array, so the band can be changed through it but must not be freed.
DESCRIPCIO_BANDA *DonaBandaMD(const METADADES_CAPA *md, uint32_t i)
{
    if (!md || md->taula.TipusBD != BD_BANDES || !md->taula.descriptor) return nullptr;
    const BD_GENERICA *bd = (const BD_GENERICA *)md->taula.descriptor;
    return bd->banda && i < bd->nBandes ? &bd->banda[i] : nullptr;
}

int EstableixNoDataBandaDeValor(METADADES_CAPA *md, uint32_t i, int definit, double valor, const char *nom)
{
    DESCRIPCIO_BANDA *b = DonaBandaMD(md, i);
    if (!b) return 1;
    if (!definit) {
        b->HiHaNoData = 0;
        free(b->TextNoData);
        b->TextNoData = nullptr;
        b->DefinicioNoData[0] = '\0';
        return 0;
    }
    // A band without a type gets 127, a code in no group, so the next test refuses it.
    int8_t codi = b->TipusDada ? b->TipusDada->codi : int8_t(127);
    double d;
    char *t = nullptr;
    // The default serves only as a test that the type has a group, and its text is freed at once.
    // This lets message 480 appear here but not for a value refused below.
    if (DonaNoDataPerDefecte(codi, &d, &t)) {
        MostraMissatgeErrorId(480);
        return 1;
    }
    free(t);
    // The flag is set only after the value and text are in place, so a refused value leaves the
    // band unchanged.
    if (AjustaNoDataATipus(codi, valor, &b->NoData, &b->TextNoData)) return 1;
    b->HiHaNoData = 1;
    if (nom) CopiaCadenaAcotada(b->DefinicioNoData, nom, sizeof b->DefinicioNoData);
    return 0;
}

int EstableixNoDataBandaDeText(METADADES_CAPA *md, uint32_t i, int definit, const char *text, const char *)
{
    DESCRIPCIO_BANDA *b = DonaBandaMD(md, i);
    if (!b) return 1;
    return EstableixNoDataBanda(b, definit, text, nullptr);
}
