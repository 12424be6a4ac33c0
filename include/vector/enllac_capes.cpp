#include "vector/enllac_capes.h"

#include "dbf/funcions_rel.h"
#include "rel/L_REL_qx.h"
#include "rel/versrel.h"

void EnllacaCapes(void)
{
    // The tables open their REL through the REL reader.
    const FUNCIONS_REL_TAULES rel = {EsVersioREL4, ObreTaulaDeCapa, LlegeixSeparadorsCampDeREL,
                                     LlegeixTractamentVariable};
    EstableixFuncionsRELTaules(&rel);
}
