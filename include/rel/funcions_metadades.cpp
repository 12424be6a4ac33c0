// Until the start-up call hands the metadata layer's functions over, the first use stops the program: a REL
// read without its record, or a band whose description is neither copied nor released, would lose data
// without a word.
#include "rel/funcions_metadades.h"

#include "general/enllac.h"

namespace {

METADADES_CAPA *FaltaCreaMetadades(void) { FaltaEnllacaCapes("FuncionsMetadadesREL.CreaMetadades"); }

void FaltaAlliberaMetadades(METADADES_CAPA *) { FaltaEnllacaCapes("FuncionsMetadadesREL.AlliberaMetadades"); }

void FaltaBuidaDescripcio(DESCRIPCIO_ESPACIAL *) { FaltaEnllacaCapes("FuncionsMetadadesREL.BuidaDescripcioEspacial"); }

int FaltaCopiaDescripcio(DESCRIPCIO_ESPACIAL *, const DESCRIPCIO_ESPACIAL *)
{
    FaltaEnllacaCapes("FuncionsMetadadesREL.CopiaDescripcioEspacial");
}

int FaltaComparaDescripcio(const DESCRIPCIO_ESPACIAL *, const DESCRIPCIO_ESPACIAL *)
{
    FaltaEnllacaCapes("FuncionsMetadadesREL.ComparaDescripcioEspacial");
}

int FaltaCopiaRadiometria(RADIOMETRIA_BANDA **, const RADIOMETRIA_BANDA *)
{
    FaltaEnllacaCapes("FuncionsMetadadesREL.CopiaRadiometriaBanda");
}

int FaltaComparaRadiometria(const RADIOMETRIA_BANDA *, const RADIOMETRIA_BANDA *)
{
    FaltaEnllacaCapes("FuncionsMetadadesREL.ComparaRadiometriaBanda");
}

int FaltaLlegeixRadiometria(DESCRIPCIO_BANDA *, const char *, const char *, const DEFECTES_RADIOMETRIA *)
{
    FaltaEnllacaCapes("FuncionsMetadadesREL.LlegeixRadiometriaBanda");
}

int FaltaEscriuRadiometria(const DESCRIPCIO_BANDA *, const char *, const char *, const DEFECTES_RADIOMETRIA *)
{
    FaltaEnllacaCapes("FuncionsMetadadesREL.EscriuRadiometriaBanda");
}

const FUNCIONS_METADADES_REL SENSE_FUNCIONS_METADADES = {
    FaltaCreaMetadades,     FaltaAlliberaMetadades,  FaltaBuidaDescripcio,    FaltaCopiaDescripcio,
    FaltaComparaDescripcio, FaltaCopiaRadiometria,   FaltaComparaRadiometria, FaltaLlegeixRadiometria,
    FaltaEscriuRadiometria};

} // namespace

FUNCIONS_METADADES_REL FuncionsMetadadesREL = SENSE_FUNCIONS_METADADES;

void EstableixFuncionsMetadadesREL(const FUNCIONS_METADADES_REL *funcions)
{
    FuncionsMetadadesREL = SENSE_FUNCIONS_METADADES;
    if (!funcions) return;
    FUNCIONS_METADADES_REL &f = FuncionsMetadadesREL;
    if (funcions->CreaMetadades) f.CreaMetadades = funcions->CreaMetadades;
    if (funcions->AlliberaMetadades) f.AlliberaMetadades = funcions->AlliberaMetadades;
    if (funcions->BuidaDescripcioEspacial) f.BuidaDescripcioEspacial = funcions->BuidaDescripcioEspacial;
    if (funcions->CopiaDescripcioEspacial) f.CopiaDescripcioEspacial = funcions->CopiaDescripcioEspacial;
    if (funcions->ComparaDescripcioEspacial) f.ComparaDescripcioEspacial = funcions->ComparaDescripcioEspacial;
    if (funcions->CopiaRadiometriaBanda) f.CopiaRadiometriaBanda = funcions->CopiaRadiometriaBanda;
    if (funcions->ComparaRadiometriaBanda) f.ComparaRadiometriaBanda = funcions->ComparaRadiometriaBanda;
    if (funcions->LlegeixRadiometriaBanda) f.LlegeixRadiometriaBanda = funcions->LlegeixRadiometriaBanda;
    if (funcions->EscriuRadiometriaBanda) f.EscriuRadiometriaBanda = funcions->EscriuRadiometriaBanda;
}
