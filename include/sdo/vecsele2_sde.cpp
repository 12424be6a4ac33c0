// The ArcSDE branch of a selection save: the import that the ArcSDE module above this one hands down, the
// features of the layer that the selection takes brought into a temporary layer, and that layer removed
// when the save ends.
#include "sdo/vecsele2_intern.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/missatge.h"
#include "general/stb.h"

namespace {
FUNCIONS_SELECCIO_SDE FuncionsSeleccioSDE = {nullptr, nullptr};
} // namespace

// The features of an ArcSDE layer that the selection takes, imported (structured when asked) into a
// temporary layer, over whose table the selection is then evaluated again. 0 done, -1 nothing imported, 1
// failure (reported).
int ImportaCapaSDESeleccio(const char *rel, SELECCIO_OBJECTES *seleccio, uint8_t silenci, void *finestra_estat,
                           int32_t id_control, bool estructura, CapaTemporalSel *temporal)
{
    if (!FuncionsSeleccioSDE.Importa) {
        // A program that never linked the ArcSDE module cannot read its layers.
        MostraMissatgeError(FormataText("ArcSDE: %s: %s", rel, stb(0, 508, IDIOMA_ACTUAL)).c_str());
        return 1;
    }
    char sortida[MAX_PATH] = "";
    const int r = FuncionsSeleccioSDE.Importa(rel, seleccio, silenci, finestra_estat, id_control, estructura ? 1 : 0,
                                              sortida, sizeof sortida);
    if (sortida[0]) {
        temporal->nom = sortida;
        temporal->sde = true;
    }
    return r;
}

void EstableixFuncionsSeleccioSDE(const FUNCIONS_SELECCIO_SDE *funcions)
{
    FuncionsSeleccioSDE = funcions ? *funcions : FUNCIONS_SELECCIO_SDE{nullptr, nullptr};
}

void EsborraImportadaSDESel(const std::string &nom)
{
    if (FuncionsSeleccioSDE.EsborraImportada) FuncionsSeleccioSDE.EsborraImportada(nom.c_str());
}
