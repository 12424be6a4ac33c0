// The Oracle Spatial branch of a selection save: the rows of the layer that the selection takes imported
// into a temporary layer of the product's formats, and that layer removed when the save ends.
#include "sdo/vecsele2_intern.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "rel/metadades_capa.h"
#include "sdo/sdo_importa.h"

void EsborraImportadaSDOSel(const std::string &nom)
{
    CAPA_SDO capa;
    IniciaCapaSDO(&capa);
    CopiaCadenaAcotada(capa.NomFitxerSortida, nom.c_str(), sizeof capa.NomFitxerSortida);
    EsborraSortidaImportacioSDO(&capa);
    TancaCapaSDO(&capa);
}

namespace {

struct ImportacioSDOSel {
    void *finestra_estat;
    int32_t id_control;
    bool estructura;
    CapaTemporalSel *temporal;
};

int ImportaSDOSel(void *context, BD_TAULA *taula, SELECCIO_OBJECTES *seleccio, void *dades)
{
    CAPA_SDO *capa = static_cast<CAPA_SDO *>(context);
    const ImportacioSDOSel *d = static_cast<const ImportacioSDOSel *>(dades);
    capa->hDlgProgres = static_cast<HWND>(d->finestra_estat);
    capa->IdControlProgres = uint32_t(d->id_control);
    capa->NomFitxerSortida[0] = 0;
    // Structured by the import into a name of its first temporary folder, the raw rows in a second one
    // that it removes itself.
    const int r = ImportaCapaSDO(capa, taula, nullptr, seleccio ? seleccio->seleccio : nullptr, nullptr,
                                 d->estructura ? IMPORTA_SDO_ESTRUCTURA : 0, 0);
    // Whatever the import left in its folders goes with the save, even when it imported nothing or failed.
    if (!EsCadenaBuida(capa->NomFitxerSortida)) {
        d->temporal->nom = capa->NomFitxerSortida;
        d->temporal->sdo = true;
    }
    return r == 0 ? 0 : (r == 2 ? -1 : 1);
}

int CompteSDOSel(void *context, uint64_t *n, void *)
{
    CAPA_SDO *capa = static_cast<CAPA_SDO *>(context);
    if (ComptaRegistresCapaSDO(capa) != 0) {
        MostraMissatgeError(FormataText("%s: %s", capa->NomRel, FormataMissatge(6906).c_str()).c_str());
        return 1;
    }
    *n = capa->NRegistres;
    return 0;
}

} // namespace

// The rows of an Oracle Spatial layer that the selection takes, imported (structured when asked) into a
// temporary layer, over whose table the selection is then evaluated again. 0 done, -1 nothing imported, 1
// failure (reported).
int ImportaCapaSDOSeleccio(const char *rel, SELECCIO_OBJECTES *seleccio, uint8_t silenci, void *finestra_estat,
                           int32_t id_control, bool estructura, CapaTemporalSel *temporal)
{
    ImportacioSDOSel dades{finestra_estat, id_control, estructura, temporal};
    const IMPORTACIO_BD_SELECCIO importacio = {ImportaSDOSel, CompteSDOSel, &dades};
    return ImportaCapaBDSeleccio(rel, ORIGEN_BD_ESPACIAL_SDO, seleccio, silenci, &importacio);
}
