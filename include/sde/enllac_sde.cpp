// The functions that lower layers call upward into the ArcSDE module.
#include "sde/enllac_sde.h"

#include <cstdlib>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "metadata/metadades.h"
#include "rel/origen_bd_espacial.h"
#include "rel/metadades_capa.h"
#include "sde/sde_intern.h"
#include "sdo/enllac_sdo.h"
#include "sdo/vecsele2.h"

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

void *ObreCapaSDEMetadades(const char *rel)
{
    CAPA_SDE *c = (CAPA_SDE *)calloc(1, sizeof(CAPA_SDE));
    if (!c) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    if (ObreCapaSDE(rel, nullptr, 0, c)) {
        TancaCapaSDE(c);
        free(c);
        return nullptr;
    }
    return c;
}

const char *DonaExtensioCapaSDEMetadades(void *context) { return DonaExtensioCapaSDE((CAPA_SDE *)context); }

// A raster column's reference system is its column's, its extent its first band's.
int DonaIdSRHCapaSDEMetadades(void *context, char *id)
{
    CAPA_SDE *c = (CAPA_SDE *)context;
    if (c && c->TipusCapa == 1) {
        if (!c->Connexio || DonaCodiEPSGRasterSDE(c)) return 1;
        DonaSistemaReferenciaRasterSDE(c, id);
        return 0;
    }
    return DonaSistemaReferenciaCapaSDE(c, id);
}

int DonaAmbitCapaSDEMetadades(void *context, ENVOLUPANT *env)
{
    CAPA_SDE *c = (CAPA_SDE *)context;
    if (c && c->TipusCapa == 1) return DonaAmbitRasterSDE(c, 0, env);
    return DonaEnvolupantCapaSDE(c, env);
}

// The table reading's description of a vector layer's attribute table.
BDXP *DescripcioTaulaSDERel(void *context)
{
    CAPA_SDE *capa = (CAPA_SDE *)context;
    BDXP *b = nullptr;
    if (!capa || DonaTaulaCapaSDE(capa, &b)) {
        AlliberaBDXP(b);
        b = nullptr;
    }
    return b;
}

// The band table of a raster column.
BD_GENERICA *DescripcioBandesSDERel(void *context)
{
    CAPA_SDE *capa = (CAPA_SDE *)context;
    return capa && capa->TipusCapa == 1 ? DescripcioBandesRasterSDE(capa) : nullptr;
}

// The REL keys of an ArcSDE context.
int DonaClausRELCapaSDERel(const void *context, CLAUS_REL_BD_ESPACIAL *claus)
{
    if (!context || !claus) return 1;
    const CAPA_SDE *c = (const CAPA_SDE *)context;
    *claus = {};
    claus->NomFitxer = c->FitxerSDS;
    claus->Taula = c->Taula;
    claus->AssociatRel = c->CampAssociacio;
    claus->IdRaster = c->Raster ? c->Raster->IdRaster : 1;
    return 0;
}

struct ImportacioSDESel {
    void *finestra_estat;
    int32_t id_control;
    int estructura;
    char *sortida;
    size_t mida;
};

int ImportaSDESel(void *context, BD_TAULA *taula, SELECCIO_OBJECTES *seleccio, void *dades)
{
    CAPA_SDE *capa = static_cast<CAPA_SDE *>(context);
    const ImportacioSDESel *d = static_cast<const ImportacioSDESel *>(dades);
    capa->hDlgProgres = static_cast<HWND>(d->finestra_estat);
    capa->IdControlProgres = uint32_t(d->id_control);
    capa->NomFitxerSortida[0] = '\0';
    const int r = ImportaCapaSDE(capa, nullptr, nullptr, seleccio, taula, 0, nullptr, nullptr,
                                 d->estructura ? IMPORTA_SDE_ESTRUCTURA : 0);
    // Whatever the import left in its folder goes with the save, even when it imported nothing.
    if (!EsCadenaBuida(capa->NomFitxerSortida)) CopiaCadenaAcotada(d->sortida, capa->NomFitxerSortida, d->mida);
    return r == 0 ? 0 : (r == 2 ? -1 : 1);
}

// The rows of the layer, counted by the server.
int CompteSDESel(void *context, uint64_t *n, void *)
{
    CAPA_SDE *capa = static_cast<CAPA_SDE *>(context);
    if (!AsseguraCapaSDE(capa)) return 1;
    SE_STREAM stream = nullptr;
    const int32_t c = FnSDE.SE_stream_create(capa->Connexio, &stream);
    if (c) {
        InformaErrorSDE(c);
        return 1;
    }
    int32_t recompte = -1;
    int executat = 0;
    const int q = ConsultaRecompteSDE(capa, nullptr, 0, nullptr, stream, nullptr, nullptr, nullptr, nullptr, 0, &recompte,
                                      &executat);
    if (executat) FnSDE.SE_stream_close(stream, 1);
    FnSDE.SE_stream_free(stream);
    if (q != 1 || recompte < 0) {
        // A count is asked silently: its failure is said here.
        MostraMissatgeError(FormataText("ArcSDE: %s: %s", capa->NomRel, FormataMissatge(6906).c_str()).c_str());
        return 1;
    }
    *n = uint64_t(recompte);
    return 0;
}

// A saved selection's source: the features of the REL's layer that the selection's conditions take, read
// with the layer's context and table as its documentation describes them, imported into a new temporary
// "SDETop" folder (structured there when asked), whose layer path goes to sortida.
int ImportaCapaSDESeleccioDesa(const char *rel, SELECCIO_OBJECTES *seleccio, uint8_t silenci, void *finestra_estat,
                               int32_t id_control, int estructura, char *sortida, size_t mida)
{
    ImportacioSDESel dades{finestra_estat, id_control, estructura, sortida, mida};
    const IMPORTACIO_BD_SELECCIO importacio = {ImportaSDESel, CompteSDESel, &dades};
    return ImportaCapaBDSeleccio(rel, ORIGEN_BD_ESPACIAL_SDE, seleccio, silenci, &importacio);
}

void EsborraCapaSDESeleccioDesa(const char *importada)
{
    CAPA_SDE capa;
    IniciaCapaSDE(&capa);
    CopiaCadenaAcotada(capa.NomFitxerSortida, importada, sizeof capa.NomFitxerSortida);
    EsborraFitxersSortidaSDE(&capa);
    TancaCapaSDE(&capa);
}

} // namespace

const METODES_ORIGEN_BD_ESPACIAL MetodesCapaSDE = {
    .tipus = ORIGEN_BD_ESPACIAL_SDE,
    .Obre = ObreCapaSDEMetadades,
    .Tanca = TancaCapaSDEMetadades,
    .Copia = CopiaCapaSDEMetadades,
    .Compara = ComparaCapaSDEMetadades,
    .DonaExtensio = DonaExtensioCapaSDEMetadades,
    .DonaIdSRH = DonaIdSRHCapaSDEMetadades,
    .DonaAmbit = DonaAmbitCapaSDEMetadades,
    .DescripcioTaula = DescripcioTaulaSDERel,
    .DescripcioBandes = DescripcioBandesSDERel,
    .DonaClausREL = DonaClausRELCapaSDERel,
};

void EnllacaCapesBDEspacials(void)
{
    EnllacaCapesSDO();
    EstableixMetodesOrigenBDEspacial(ORIGEN_BD_ESPACIAL_SDE, &MetodesCapaSDE);
    const FUNCIONS_SELECCIO_SDE seleccio = {ImportaCapaSDESeleccioDesa, EsborraCapaSDESeleccioDesa};
    EstableixFuncionsSeleccioSDE(&seleccio);
}
