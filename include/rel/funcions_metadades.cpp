// The defaults answer as for a layer without metadata: nothing is made, read, written or copied, so that no
// record is left half-filled.
#include "rel/funcions_metadades.h"

namespace {

METADADES_CAPA *SenseMetadades(void) { return nullptr; }

void SenseAlliberar(METADADES_CAPA *) {}

void SenseBuidar(DESCRIPCIO_ESPACIAL *) {}

int SenseCopiarDescripcio(DESCRIPCIO_ESPACIAL *, const DESCRIPCIO_ESPACIAL *) { return 1; }

int DescripcionsDiferents(const DESCRIPCIO_ESPACIAL *a, const DESCRIPCIO_ESPACIAL *b) { return a != b; }

// A null source leaves the slot alone, as the copy itself does.
int SenseCopiarRadiometria(RADIOMETRIA_BANDA **, const RADIOMETRIA_BANDA *origen) { return origen ? 1 : 0; }

int RadiometriesDiferents(const RADIOMETRIA_BANDA *a, const RADIOMETRIA_BANDA *b) { return a || b ? 1 : 0; }

int SenseLlegirRadiometria(DESCRIPCIO_BANDA *, const char *, const char *, const DEFECTES_RADIOMETRIA *)
{
    return 0;
}

int SenseEscriureRadiometria(const DESCRIPCIO_BANDA *, const char *, const char *, const DEFECTES_RADIOMETRIA *)
{
    return 0;
}

const int32_t *ElPrimer(const int32_t *primer, size_t, uint32_t) { return primer; }

const FUNCIONS_METADADES_REL PER_DEFECTE = {SenseMetadades,         SenseAlliberar,          SenseBuidar,
                                            SenseCopiarDescripcio,  DescripcionsDiferents,   SenseCopiarRadiometria,
                                            RadiometriesDiferents,  SenseLlegirRadiometria,  SenseEscriureRadiometria,
                                            ElPrimer};

} // namespace

FUNCIONS_METADADES_REL FuncionsMetadadesREL = PER_DEFECTE;

void EstableixFuncionsMetadadesREL(const FUNCIONS_METADADES_REL *funcions)
{
    FuncionsMetadadesREL = PER_DEFECTE;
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
    if (funcions->DonaValorMesFrequentEnter) f.DonaValorMesFrequentEnter = funcions->DonaValorMesFrequentEnter;
}
