#include "vector/enllac_capes.h"

#include "dbf/funcions_rel.h"
#include "rel/odbc_dbf.h"
#include "dbf/usuari_corporatiu.h"
#include "general/LecQXPar.h"
#include "metadata/copiamd.h"
#include "metadata/funcions_vector.h"
#include "metadata/md_niv2_plataforma.h"
#include "metadata/metadades.h"
#include "metadata/taula_capa.h"
#include "refsys/crea_sr.h"
#include "refsys/unitats_sr.h"
#include "rel/L_REL_qx.h"
#include "rel/funcions_metadades.h"
#include "rel/versrel.h"
#include "vector/docmetadades.h"
#include "vector/poligons_tall.h"

namespace {

// A system is known when the catalogue builds it.
bool EsSistemaDelCataleg(const char *identificador)
{
    SISTEMA_REFERENCIA *sr = CreaSistemaReferencia(identificador, nullptr, nullptr, 0);
    if (!sr) return false;
    AlliberaSistemaReferencia(sr);
    return true;
}

void UnitatsSistemaDelCataleg(char *unitats, size_t mida, const char *identificador)
{
    DonaUnitatsSistemaReferencia(unitats, mida, identificador, nullptr);
}

} // namespace

void EnllacaCapes(void)
{
    // The tables open their REL through the REL reader.
    const FUNCIONS_REL_TAULES rel = {EsVersioREL4, ObreTaulaDeCapa, LlegeixSeparadorsCampDeREL,
                                     LlegeixTractamentVariable};
    EstableixFuncionsRELTaules(&rel);
    // The REL layer reads and writes a band's radiometry through the metadata layer.
    const FUNCIONS_METADADES_REL metadades = {LlegeixRadiometriaBanda, EscriuRadiometriaBanda};
    EstableixFuncionsMetadadesREL(&metadades);
    // A Sheet's aggregation sections take its extent from the Cut's polygon file.
    // ... and a layer without a metadata REL is described by its old documentation headers.
    const FUNCIONS_VECTOR_METADADES vector = {LlegeixEnvolupantsPoligonsTall, LlegeixMetadadesDeDocumentacio};
    EstableixFuncionsVectorMetadades(&vector);
    // The parameter file's corporate configuration finds a user's group in its DBF table.
    EstableixCercaUsuariTaulaDBF(CercaUsuariTaulaDBF);
    // ... and its settings' reference systems in the catalogue.
    const FUNCIONS_SISTEMES_PARAMETRES sistemes = {EsSistemaDelCataleg, UnitatsSistemaDelCataleg};
    EstableixFuncionsSistemesParametres(&sistemes);
}
