// Until the start-up call hands the metadata layer's functions over, the first use stops the program: a REL
// band without its radiometry would lose data without a word.
#include "rel/funcions_metadades.h"

#include "general/enllac.h"

namespace {

int FaltaLlegeixRadiometria(DESCRIPCIO_BANDA *, const char *, const char *, const DEFECTES_RADIOMETRIA *)
{
    FaltaEnllacaCapes("FuncionsMetadadesREL.LlegeixRadiometriaBanda");
}

int FaltaEscriuRadiometria(const DESCRIPCIO_BANDA *, const char *, const char *, const DEFECTES_RADIOMETRIA *)
{
    FaltaEnllacaCapes("FuncionsMetadadesREL.EscriuRadiometriaBanda");
}

const FUNCIONS_METADADES_REL SENSE_FUNCIONS_METADADES = {FaltaLlegeixRadiometria, FaltaEscriuRadiometria};

} // namespace

FUNCIONS_METADADES_REL FuncionsMetadadesREL = SENSE_FUNCIONS_METADADES;

void EstableixFuncionsMetadadesREL(const FUNCIONS_METADADES_REL *funcions)
{
    FuncionsMetadadesREL = SENSE_FUNCIONS_METADADES;
    if (!funcions) return;
    FUNCIONS_METADADES_REL &f = FuncionsMetadadesREL;
    if (funcions->LlegeixRadiometriaBanda) f.LlegeixRadiometriaBanda = funcions->LlegeixRadiometriaBanda;
    if (funcions->EscriuRadiometriaBanda) f.EscriuRadiometriaBanda = funcions->EscriuRadiometriaBanda;
}
