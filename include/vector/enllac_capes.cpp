#include "vector/enllac_capes.h"

#include "dbf/accescamp.h"
#include "dbf/funcions_rel.h"
#include "dbf/funcions_taula.h"
#include "dbf/odbc_dbf.h"
#include "metadata/bandesmd.h"
#include "metadata/copiamd.h"
#include "metadata/funcions_vector.h"
#include "metadata/md_niv2_plataforma.h"
#include "metadata/metadades.h"
#include "rel/L_REL_qx.h"
#include "rel/funcions_metadades.h"
#include "rel/versrel.h"
#include "vector/poligons_tall.h"

void EnllacaCapes(void)
{
    // The tables open their REL through the REL reader.
    const FUNCIONS_REL_TAULES rel = {EsVersioREL4, ObreTaulaDeCapa, LlegeixSeparadorsCampDeREL,
                                     LlegeixTractamentVariable};
    EstableixFuncionsRELTaules(&rel);
    // The tables and ODBC sources reach the table handle's accessors, which read every kind of table.
    const FUNCIONS_TAULA_BD taula = {AlliberaBD, ComparaBD, CopiaTaulesAssociades, DonaTipusCampBD,
                                     Cadena_a_AccesACampBD4};
    EstableixFuncionsTaulaBD(&taula);
    // The REL layer makes metadata records and reads band descriptions through the metadata layer.
    const FUNCIONS_METADADES_REL metadades = {CreaMetadades,
                                              AlliberaMetadades,
                                              BuidaDescripcioEspacial,
                                              CopiaDescripcioEspacial,
                                              ComparaDescripcioEspacial,
                                              CopiaRadiometriaBanda,
                                              ComparaRadiometriaBanda,
                                              LlegeixRadiometriaBanda,
                                              EscriuRadiometriaBanda,
                                              DonaValorMesFrequentEnter};
    EstableixFuncionsMetadadesREL(&metadades);
    // A Sheet's aggregation sections take its extent from the Cut's polygon file.
    const FUNCIONS_VECTOR_METADADES vector = {LlegeixEnvolupantsPoligonsTall};
    EstableixFuncionsVectorMetadades(&vector);
}
