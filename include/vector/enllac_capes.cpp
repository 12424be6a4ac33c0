#include "vector/enllac_capes.h"

#include "dbf/usuari_corporatiu.h"
#include "general/LecQXPar.h"
#include "metadata/funcions_vector.h"
#include "vector/docmetadades.h"
#include "vector/poligons_tall.h"

void EnllacaCapes(void)
{
    // A Sheet's aggregation sections take its extent from the Cut's polygon file.
    // ... and a layer without a metadata REL is described by its old documentation headers.
    const FUNCIONS_VECTOR_METADADES vector = {LlegeixEnvolupantsPoligonsTall, LlegeixMetadadesDeDocumentacio};
    EstableixFuncionsVectorMetadades(&vector);
    // The parameter file's corporate configuration finds a user's group in its DBF table.
    EstableixCercaUsuariTaulaDBF(CercaUsuariTaulaDBF);
}
