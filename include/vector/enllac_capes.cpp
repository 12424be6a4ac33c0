#include "vector/enllac_capes.h"

#include "dbf/usuari_corporatiu.h"
#include "general/LecQXPar.h"
#include "metadata/funcions_vector.h"
#include "refsys/crea_sr.h"
#include "refsys/unitats_sr.h"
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
