// The functions that lower layers call upward into the ArcSDE module.
#include "sde/enllac_sde.h"

#include <cstdlib>

#include "general/cadenes.h"
#include "metadata/funcions_bd_espacial.h"
#include "rel/funcions_bd_espacial_rel.h"
#include "rel/metadades_capa.h"
#include "sde/sde_intern.h"
#include "sdo/enllac_sdo.h"

namespace {

void TancaCapaSDEMetadades(void *context)
{
    if (!context) return;
    TancaCapaSDE((CAPA_SDE *)context);
    free(context);
}

// A copy is never connected: it connects again when it is asked something (CopiaCapaSDE).
void *CopiaCapaSDEMetadades(void *context)
{
    CAPA_SDE *c = (CAPA_SDE *)calloc(1, sizeof(CAPA_SDE));
    if (!c) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    IniciaCapaSDE(c);
    CopiaCapaSDE(c, (CAPA_SDE *)context, 0);
    return c;
}

int ComparaCapaSDEMetadades(const void *a, const void *b)
{
    return ComparaCapaSDE((const CAPA_SDE *)a, (const CAPA_SDE *)b);
}

// The REL layer's keys of the contexts of the kinds linked before this module.
int (*DonaClausRELCapaBDAnterior)(uint8_t, void *, CLAUS_REL_BD_ESPACIAL *) = nullptr;

int DonaClausRELCapaSDERel(uint8_t tipus, void *context, CLAUS_REL_BD_ESPACIAL *claus)
{
    if (tipus != ORIGEN_BD_ESPACIAL_SDE)
        return DonaClausRELCapaBDAnterior ? DonaClausRELCapaBDAnterior(tipus, context, claus) : 1;
    if (!context || !claus) return 1;
    const CAPA_SDE *c = (const CAPA_SDE *)context;
    *claus = {};
    claus->NomFitxer = c->FitxerSDS;
    claus->Taula = c->Taula;
    claus->AssociatRel = c->CampAssociacio;
    claus->IdRaster = c->Raster ? c->Raster->IdRaster : 1;
    return 0;
}

} // namespace

void EnllacaCapesBDEspacials(void)
{
    EnllacaCapesSDO();
    FUNCIONS_BD_ESPACIAL_METADADES metadades = FuncionsBDEspacialMetadades;
    metadades.TancaCapaSDE = TancaCapaSDEMetadades;
    metadades.CopiaCapaSDE = CopiaCapaSDEMetadades;
    metadades.ComparaCapaSDE = ComparaCapaSDEMetadades;
    EstableixFuncionsBDEspacialMetadades(&metadades);
    FUNCIONS_BD_ESPACIAL_REL rel = FuncionsBDEspacialREL;
    if (rel.DonaClausRELCapaBD != DonaClausRELCapaSDERel) DonaClausRELCapaBDAnterior = rel.DonaClausRELCapaBD;
    rel.DonaClausRELCapaBD = DonaClausRELCapaSDERel;
    EstableixFuncionsBDEspacialREL(&rel);
}
