// The REL of an ArcSDE layer written from its context: a metadata record of a geodatabase layer whose source is
// a copy of the context, so that the REL module's table writer names the connection description, the table and
// the identifier column (or the raster id). The reference system is always asked from the server.
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/ini.h"
#include "general/textcomu.h"
#include "metadata/escriumd.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/codisiso.h"
#include "rel/metadades_capa.h"
#include "rel/nomrel.h"
#include "sde/enllac_sde.h"
#include "sde/sde_intern.h"

namespace {

std::string SenseExtensioRelSDE(const char *cami)
{
    std::string s = cami;
    size_t punt = s.find_last_of('.'), barra = s.find_last_of("/\\");
    if (punt != std::string::npos && (barra == std::string::npos || punt > barra)) s.resize(punt);
    return s;
}

// A REL name beside the given one that names no file yet, or "" after the message.
std::string NomRelNouSDE(const char *rel)
{
    std::string base = SenseExtensioRelSDE(rel);
    for (unsigned n = 0; n < 1000; n++) {
        std::string nom = base + FormataText(".%lx-%u.rel", (unsigned long)GetCurrentProcessId(), n);
        if (AccesFitxer(nom.c_str(), 0) != 0) return nom;
    }
    MostraMissatgeErrorId(40, rel);
    return "";
}

// The main table of a raster column: its band table, from the raster's bands.
bool OmpleTaulaRasterRelSDE(METADADES_CAPA *md, const CAPA_SDE *capa)
{
    BD_GENERICA *g = DescripcioBandesRasterSDE(capa);
    if (!g) return false;
    md->taula.descriptor = g;
    md->taula.TipusBD = BD_BANDES;
    md->taula.TipusRelacio = RELACIO_1_1_DICC;
    return true;
}

// The main table of a vector layer: the layer's fields, joined by the identifier column.
bool OmpleTaulaVectorRelSDE(METADADES_CAPA *md, CAPA_SDE *capa)
{
    BDXP *taula = nullptr;
    if (!DonaCampsCapaSDE(capa, nullptr, nullptr, &taula) || !taula) {
        AlliberaBDXP(taula);
        return false;
    }
    InicialitzaBD(&md->taula, BD_DBF, taula, RELACIO_1_1_DICC);
    if (!(md->taula.alies_join = strdup(capa->CampAssociacio)) || !(md->taula.alies = strdup(capa->CampAssociacio))) {
        MostraErrorMancaMemoria();
        return false;
    }
    return true;
}

} // namespace

BD_GENERICA *DescripcioBandesRasterSDE(const CAPA_SDE *capa)
{
    const RASTER_SDE *r = capa ? capa->Raster : nullptr;
    if (!r || r->NBandes <= 0 || !r->Bandes) return nullptr;
    const TIPUS_DADA *tipus = nullptr;
    if (DonaFilaTipusDadaPixelSDE(&tipus, r->Bandes[0].TipusPixel)) return nullptr;
    BD_GENERICA *g = CreaBDGenerica();
    if (!g) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    g->TipusDada = tipus;
    g->TractamentVariable = 3;
    g->banda = (DESCRIPCIO_BANDA *)calloc((size_t)r->NBandes, sizeof(DESCRIPCIO_BANDA));
    if (!(g->NomFitxer = strdup(capa->FitxerSDS)) || !g->banda) {
        AlliberaBDGenerica(g);
        MostraErrorMancaMemoria();
        return nullptr;
    }
    // One band per band of the raster, all in the connection description, each with its size and extent.
    for (int32_t i = 0; i < r->NBandes; i++) {
        DESCRIPCIO_BANDA *b = &g->banda[i];
        const BANDA_SDE &s = r->Bandes[i];
        InicialitzaBanda(b);
        g->nBandes = (uint32_t)i + 1;
        if (DonaFilaTipusDadaPixelSDE(&b->TipusDada, s.TipusPixel)) {
            AlliberaBDGenerica(g);
            return nullptr;
        }
        char id[16];
        snprintf(id, sizeof id, "%ld", (long)s.NumeroBanda);
        if (!(b->descriptor = strdup(id)) || !(b->NomFitxer = strdup(capa->FitxerSDS)) ||
            (s.NomBanda[0] && !(b->nom = strdup(s.NomBanda)))) {
            AlliberaBDGenerica(g);
            MostraErrorMancaMemoria();
            return nullptr;
        }
        b->columnes = s.Amplada;
        b->files = s.Alcada;
        ENVOLUPANT env;
        if (DonaAmbitRasterSDE(capa, i, &env) == 0) {
            b->DescEspacial.env = env;
            if (s.Amplada > 0) b->AmpladaCella = (env.MaxX - env.MinX) / s.Amplada;
            if (s.Alcada > 0) b->AlcadaCella = (env.MaxY - env.MinY) / s.Alcada;
        }
    }
    return g;
}

int EscriuRelCapaSDE(CAPA_SDE *capa)
{
    if (!capa || EsCadenaBuida(capa->NomRel)) return 1;
    if (EsCadenaBuida(capa->FitxerSDS)) {
        std::string sds = SenseExtensioRelSDE(capa->NomRel) + ".sds";
        CopiaCadenaAcotada(capa->FitxerSDS, sds.c_str(), sizeof capa->FitxerSDS);
        if (!EscriuConnexioSDE(capa->FitxerSDS, capa, 0)) {
            MostraMissatgeErrorId(40, capa->FitxerSDS);
            return 1;
        }
    }
    // The REL is made anew beside the old one, which it replaces only when whole: what the old one said does
    // not survive, and a failed writing leaves it as it was.
    EscriuCadenaINI(nullptr, nullptr, nullptr, capa->NomRel);
    METADADES_CAPA *md = CreaMetadades();
    if (!md) {
        MostraErrorMancaMemoria();
        return 1;
    }
    md->hierarchyLevel = MD_SCOPE_DATASET;
    md->hierarchyLevelName = NIVELL_CAPA_FULL_DE_GEODATABASE;
    const bool raster = capa->TipusCapa == 1;
    if (raster ? ConnectaCapaRasterSDE(capa) != 0 : (EsTextBlanc(capa->CampAssociacio) && !DonaCampClauPrimariaSDE(capa))) {
        AlliberaMetadades(md);
        return 1;
    }
    const char *sufix = DonaSufixRELDExtensio(DonaExtensioCapaSDE(capa));
    md->VisioGeneral.objects = sufix && sufix[0] ? sufix[0] : 0;
    ORIGEN_BD_ESPACIAL *o = (ORIGEN_BD_ESPACIAL *)calloc(1, sizeof *o);
    CAPA_SDE *copia = (CAPA_SDE *)calloc(1, sizeof(CAPA_SDE));
    if (!o || !copia) {
        free(o);
        free(copia);
        MostraErrorMancaMemoria();
        AlliberaMetadades(md);
        return 1;
    }
    IniciaCapaSDE(copia);
    CopiaCapaSDE(copia, capa, 0);
    o->tipus = ORIGEN_BD_ESPACIAL_SDE;
    o->context = copia;
    o->metodes = &MetodesCapaSDE;
    md->OrigenBDEspacial = o;
    if (!(raster ? OmpleTaulaRasterRelSDE(md, capa) : OmpleTaulaVectorRelSDE(md, capa))) {
        AlliberaMetadades(md);
        return 1;
    }
    std::string nou = NomRelNouSDE(capa->NomRel);
    int r = nou.empty() ? 1 : EscriuMetadades(nou.c_str(), md, 0);
    AlliberaMetadades(md);
    if (r) {
        if (!nou.empty()) EsborraFitxer(nou.c_str());
        return 1;
    }
    EscriuCadenaINI("SPATIAL_REFERENCE_SYSTEM:HORIZONTAL", nullptr, nullptr, nou.c_str());
    EscriuCadenaINI(nullptr, nullptr, nullptr, nou.c_str());
    if (SubstitueixFitxer(capa->NomRel, nou.c_str())) {
        MostraMissatgeErrorId(40, capa->NomRel);
        return 1;
    }
    OblidaFitxerINI(capa->NomRel);
    return 0;
}
