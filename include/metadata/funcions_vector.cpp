// The default answers as for a polygon file that cannot be read, so that no extent is made up.
#include "metadata/funcions_vector.h"

#include "rel/taulesassoc.h"

namespace {

ENVOLUPANT *SensePoligons(const char *, uint32_t *n)
{
    if (n) *n = 0;
    return nullptr;
}

int SenseDocumentacio(const char *, char lletra, int, METADADES_CAPA **md, void **documentacio, int)
{
    if (md) *md = nullptr;
    if (documentacio) *documentacio = nullptr;
    MostraNoDisponibleEncara(lletra == 'I' ? "CreaMetadadesDeDocRaster" : "CreaMetadadesVector");
    return 6;
}

const FUNCIONS_VECTOR_METADADES PER_DEFECTE_FUNCIONS_VECTOR = {SensePoligons, SenseDocumentacio};

} // namespace

FUNCIONS_VECTOR_METADADES FuncionsVectorMetadades = PER_DEFECTE_FUNCIONS_VECTOR;

void EstableixFuncionsVectorMetadades(const FUNCIONS_VECTOR_METADADES *funcions)
{
    FuncionsVectorMetadades = PER_DEFECTE_FUNCIONS_VECTOR;
    if (!funcions) return;
    if (funcions->LlegeixEnvolupantsPoligonsTall)
        FuncionsVectorMetadades.LlegeixEnvolupantsPoligonsTall = funcions->LlegeixEnvolupantsPoligonsTall;
    if (funcions->LlegeixMetadadesDeDocumentacio)
        FuncionsVectorMetadades.LlegeixMetadadesDeDocumentacio = funcions->LlegeixMetadadesDeDocumentacio;
}
