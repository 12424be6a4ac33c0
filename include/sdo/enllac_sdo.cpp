// The functions that lower layers call upward into the spatial-database layer.
#include "sdo/enllac_sdo.h"

#include <cstdlib>
#include <string>

#include "general/cadenes.h"
#include "general/fitxer.h"
#include "general/temporal.h"
#include "rel/origen_bd_espacial.h"
#include "qxz/conjdades_bdespacial.h"
#include "rel/metadades_capa.h"
#include "sdo/sdo_importa.h"
#include "sdo/sdo_intern.h"
#include "topogen/enllac_analisi.h"

namespace {

// A dataset list's import: the layer into temporary files "SDO!" and four digits, the name chosen so that
// the layer's file (for polygons, their arc file) does not exist yet.
int ImportaCapaODBC_SDOConjunt(const char *rel, const ENVOLUPANT *envolupant, char *sortida, size_t mida)
{
    CAPA_SDO capa;
    if (ObreCapaSDO(rel, 0, &capa, 1)) return 1;
    struct Tanca {
        CAPA_SDO *c;
        ~Tanca() { TancaCapaSDO(c); }
    } tanca{&capa};
    std::string ext = DonaExtensioCapaSDO(&capa);
    if (ext.empty()) return 1;
    char *nom = DonaNomFitxerTemporal("SDO!", ext == ".pol" ? ".arc" : ext.c_str());
    if (!nom) return 1;
    std::string base = SenseExtensioSDO(nom);
    free(nom);
    CopiaCadenaAcotada(capa.NomFitxerSortida, base.c_str(), sizeof capa.NomFitxerSortida);
    int r = ImportaCapaSDO(&capa, nullptr, envolupant, nullptr, nullptr, 0, 0);
    if (r != 0 && r != 2) return 2;
    CopiaCadenaAcotada(sortida, capa.NomFitxerSortida, mida);
    return 0;
}

// The metadata model's hold of a layer context.
void *ObreCapaSDOMetadades(const char *rel)
{
    CAPA_SDO *c = (CAPA_SDO *)calloc(1, sizeof(CAPA_SDO));
    if (!c) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    if (ObreCapaSDO(rel, 0, c, 1)) {
        free(c);
        return nullptr;
    }
    return c;
}

void TancaCapaSDOMetadades(void *context)
{
    if (!context) return;
    TancaCapaSDO((CAPA_SDO *)context);
    free(context);
}

void *CopiaCapaSDOMetadades(void *context)
{
    CAPA_SDO *c = (CAPA_SDO *)calloc(1, sizeof(CAPA_SDO));
    if (!c) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    IniciaCapaSDO(c);
    if (CopiaCapaSDO(c, (CAPA_SDO *)context, 0)) {
        TancaCapaSDO(c);
        free(c);
        return nullptr;
    }
    return c;
}

int ComparaCapaSDOMetadades(const void *a, const void *b)
{
    const uint8_t opcions = 1 | 2 | 4;
    return ComparaCapaSDO((const CAPA_SDO *)a, (const CAPA_SDO *)b, &opcions);
}

const char *DonaExtensioCapaSDOMetadades(void *context) { return DonaExtensioCapaSDO((CAPA_SDO *)context); }

// A layer without a known SRID is a plane layer: the answer is always given.
int DonaIdSRHCapaSDOMetadades(void *context, char *id)
{
    DonaSistemaReferenciaCapaSDO((CAPA_SDO *)context, id);
    return 0;
}

int DonaAmbitCapaSDOMetadades(void *context, ENVOLUPANT *env)
{
    const CAPA_SDO *c = (const CAPA_SDO *)context;
    *env = EsEnvolupantDefinitSDO(&c->EnvolupantCapa) ? c->EnvolupantCapa : c->EnvolupantCapcalera;
    return 0;
}

// The table reading's description of a layer's attribute table.
BDXP *DescripcioTaulaSDORel(void *context)
{
    CAPA_SDO *capa = (CAPA_SDO *)context;
    BDXP *b = nullptr;
    if (capa->TaulaAtributs) {
        b = (BDXP *)calloc(1, sizeof(BDXP));
        if (!b) MostraErrorMancaMemoria();
        else if (CopiaBDXP(b, capa->TaulaAtributs)) {
            AlliberaBDXP(b);
            b = nullptr;
        }
    } else if (LlegeixCampsTaulaSDO(capa, &b))
        b = nullptr;
    return b;
}

// The REL keys of an Oracle Spatial context.
int DonaClausRELCapaSDORel(const void *context, CLAUS_REL_BD_ESPACIAL *claus)
{
    if (!context || !claus) return 1;
    const CAPA_SDO *c = (const CAPA_SDO *)context;
    *claus = {};
    claus->NomFitxer = c->NomFitxerDSN;
    claus->Taula = c->Taula ? c->Taula : "";
    claus->AssociatRel = c->CampAssociacio;
    return 0;
}

} // namespace

// The methods of the contexts this module makes: a metadata record's source carries them.
const METODES_ORIGEN_BD_ESPACIAL MetodesCapaSDO = {
    .tipus = ORIGEN_BD_ESPACIAL_SDO,
    .Obre = ObreCapaSDOMetadades,
    .Tanca = TancaCapaSDOMetadades,
    .Copia = CopiaCapaSDOMetadades,
    .Compara = ComparaCapaSDOMetadades,
    .DonaExtensio = DonaExtensioCapaSDOMetadades,
    .DonaIdSRH = DonaIdSRHCapaSDOMetadades,
    .DonaAmbit = DonaAmbitCapaSDOMetadades,
    .DescripcioTaula = DescripcioTaulaSDORel,
    .DescripcioBandes = nullptr, // no raster columns
    .DonaClausREL = DonaClausRELCapaSDORel,
};

void EnllacaCapesSDO(void)
{
    EnllacaCapesAnalisi();
    const FUNCIONS_BD_ESPACIAL_CONJUNT conjunt = {ImportaCapaODBC_SDOConjunt};
    EstableixFuncionsBDEspacialConjunt(&conjunt);
    EstableixMetodesOrigenBDEspacial(ORIGEN_BD_ESPACIAL_SDO, &MetodesCapaSDO);
}
