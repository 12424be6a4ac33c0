// Until the start-up call hands the vector files' readers over, the first use stops the program: a Sheet
// without its Cut's extent, or a layer without its old documentation, would read as one that has none.
#include "metadata/funcions_vector.h"

#include "general/enllac.h"

namespace {

ENVOLUPANT *FaltaPoligons(const char *, uint32_t *)
{
    FaltaEnllacaCapes("FuncionsVectorMetadades.LlegeixEnvolupantsPoligonsTall");
}

int FaltaDocumentacio(const char *, char, int, METADADES_CAPA **, void **, int)
{
    FaltaEnllacaCapes("FuncionsVectorMetadades.LlegeixMetadadesDeDocumentacio");
}

const FUNCIONS_VECTOR_METADADES SENSE_FUNCIONS_VECTOR = {FaltaPoligons, FaltaDocumentacio};

} // namespace

FUNCIONS_VECTOR_METADADES FuncionsVectorMetadades = SENSE_FUNCIONS_VECTOR;

void EstableixFuncionsVectorMetadades(const FUNCIONS_VECTOR_METADADES *funcions)
{
    FuncionsVectorMetadades = SENSE_FUNCIONS_VECTOR;
    if (!funcions) return;
    if (funcions->LlegeixEnvolupantsPoligonsTall)
        FuncionsVectorMetadades.LlegeixEnvolupantsPoligonsTall = funcions->LlegeixEnvolupantsPoligonsTall;
    if (funcions->LlegeixMetadadesDeDocumentacio)
        FuncionsVectorMetadades.LlegeixMetadadesDeDocumentacio = funcions->LlegeixMetadadesDeDocumentacio;
}
