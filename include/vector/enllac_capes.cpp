#include "vector/enllac_capes.h"

#include "dbf/funcions_rel.h"
#include "dbf/usuari_corporatiu.h"
#include "general/LecQXPar.h"
#include "metadata/funcions_vector.h"
#include "rel/L_REL_qx.h"
#include "rel/versrel.h"
#include "vector/poligons_tall.h"

void EnllacaCapes(void)
{
    // The tables open their REL through the REL reader.
    const FUNCIONS_REL_TAULES rel = {EsVersioREL4, ObreTaulaDeCapa, LlegeixSeparadorsCampDeREL,
                                     LlegeixTractamentVariable};
    EstableixFuncionsRELTaules(&rel);
    // A Sheet's aggregation sections take its extent from the Cut's polygon file.
    const FUNCIONS_VECTOR_METADADES vector = {LlegeixEnvolupantsPoligonsTall};
    EstableixFuncionsVectorMetadades(&vector);
    // The parameter file's corporate configuration finds a user's group in its DBF table.
    EstableixCercaUsuariTaulaDBF(CercaUsuariTaulaDBF);
}
