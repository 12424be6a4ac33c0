// The values read at points added to the output point layer's table as the field "ATR_RAS": the table is
// copied beside its name, the field added and filled there, and the copy put in place once whole, so that a
// failure leaves the table as it was.
#include "topogen/tirafila.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_camps_edicio.h"
#include "dbf/lect_dbf.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/substfitx.h"
#include "metadata/catgoria.h"
#include "metadata/docmetadades.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "rel/nomrel.h"
#include "rel/odbc_dbf.h"

namespace {

const unsigned kNoPotObrirCamp = 3;
const unsigned kNoPotCrearCamp = 51;
const unsigned kErrorEscripturaCamp = 40;
const unsigned kNoImplementatCamp = 508;
const unsigned kValorCamp = 1066;
const unsigned kTaulaNoDBFCamp = 9074;
const unsigned kCampNoTrobatCamp = 159;
const char kNomCampValor[] = "ATR_RAS";

bool EsTipusRealCamp(const DOC_RASTER *d)
{
    return d->CodiTipus == 4 || d->CodiTipus == -4 || d->CodiTipus == 8 || d->CodiTipus == -8;
}

// Characters a value range needs: the integer digits of the larger magnitude, a sign for negative values,
// and the decimals with their point.
int AmpladaRangCamp(double minim, double maxim, int decimals)
{
    if (minim > maxim) return decimals ? decimals + 2 : 1;
    const double m = std::max(std::fabs(minim), std::fabs(maxim));
    int xifres = 1;
    for (double p = 10; p <= m && xifres < 20; p *= 10) xifres++;
    return xifres + (minim < 0 ? 1 : 0) + (decimals ? decimals + 1 : 0);
}

bool ValorValidCamp(double v)
{
    return std::isfinite(v) && !EsNoDataTirafila(v) && !EsNoDataTirafila(-v) &&
           std::fabs(v - Z_SENSE_VALOR_TIRAFILA) > 25 * 1.1920929e-7 * 1e300;
}

// The legend of the grid as the category table "<base>.dbf" of the field, recorded in the layer's REL.
int CategoriesCampValorRaster(const std::string &base, const char *nom_camp, const DOC_RASTER *d)
{
    const std::string rel = base + DonaSufixRELDExtensio(".pnt");
    METADADES_CAPA *md = nullptr;
    struct Allibera {
        METADADES_CAPA **md;
        ~Allibera() { AlliberaMetadades(*md); }
    } allibera{&md};
    if ((LlegeixMetadades(rel.c_str(), &md, nullptr, 0) & MD_ERROR) || !md) return 1;
    BDXP *t = md->taula.TipusBD == BD_DBF ? DonaBDXPDeBD(&md->taula) : nullptr;
    if (!t) {
        MostraMissatgeErrorId(kTaulaNoDBFCamp);
        return 1;
    }
    const int32_t i = CercaIndexCamp(t, -1, nom_camp);
    if (i < 0 || (uint32_t)i >= t->ncamps) {
        MostraMissatgeErrorId(kCampNoTrobatCamp, nom_camp);
        return 1;
    }
    const double indicador = d->IndicadorNumeric ? atof(d->ValorIndicador) : 0;
    if (CreaTaulaCategoriesCamp(&t->Camp[i], (base + ".dbf").c_str(), d->UnitatsValor, (const char *const *)d->categories,
                                (uint32_t)d->nCategories, d->IndicadorNumeric, indicador, 0, &md->taula) != 0)
        return 1;
    return EscriuMetadades(rel.c_str(), md, 0) != 0 ? 1 : 0;
}

}  // namespace

int AfegeixCampValorRaster(CONTEXT_TIRAFILA *ct)
{
    // Point layers take the field, and nodes made the points of a point output (one point per node, in
    // their order).
    const char *extensio = ct->nom_sortida && ct->extensio_sortida ? ct->extensio_sortida : ct->extensio;
    const bool punts = ct->extensio && (strcmp(ct->extensio, ".pnt") == 0 || strcmp(ct->extensio, ".nod") == 0);
    if (!punts || !extensio || _stricmp(extensio, ".pnt") != 0) {
        MostraMissatgeErrorId(kNoImplementatCamp);
        return 1;
    }
    const DOC_RASTER *d = ct->doc;
    // A cell without data on a raster with a legend takes the raster's flag value.
    if (d->IndicadorNumeric && d->nCategories > 0) {
        const double indicador = atof(d->ValorIndicador);
        for (uint32_t i = 0; i < ct->n_entitats; i++)
            if (EsNoDataTirafila(ct->entitats[i].valor)) ct->entitats[i].valor = indicador;
    }
    double minim = 2.9e301, maxim = -2.9e301;
    for (uint32_t i = 0; i < ct->n_entitats; i++) {
        const ENTITAT_TIRAFILA &e = ct->entitats[i];
        if (e.posicio == ENTITAT_RETIRADA_TIRAFILA || !ValorValidCamp(e.valor)) continue;
        minim = std::min(minim, e.valor);
        maxim = std::max(maxim, e.valor);
    }
    const int decimals = EsTipusRealCamp(d) || (ct->flags & (TIRAFILA_MAJORIA | TIRAFILA_TOTES_CELLES)) ? 7 : 0;
    const int amplada = AmpladaRangCamp(minim, maxim, decimals);

    const std::string base = ct->nom_sortida ? ct->nom_sortida : ct->nom_base;
    const std::string dbf = base + "T.dbf", rel = base + "T.rel";
    BDXP *t = LlegeixBDXPAmbREL(dbf.c_str());
    if (!t) return 1;
    CAMP_BDXP camp = {};
    CopiaCadenaAcotada(camp.NomCamp, kNomCampValor, sizeof camp.NomCamp);
    camp.tipus = 'N';
    camp.decimals = (uint8_t)decimals;
    camp.BytesPerCamp = (uint32_t)amplada;
    camp.CampDescHipervincle = -1;
    FesNomCampUnic(&camp, t, 1, MIDA_NOM_CAMP_CLASSIC);
    CopiaCadenaAcotada(camp.NomCampClassic, camp.NomCamp, sizeof camp.NomCampClassic);
    std::string descripcio = FormataMissatge(kValorCamp);
    if (d->nCategories == 0 && !EsCadenaBuida(d->UnitatsValor)) descripcio += FormataText(" (%s)", d->UnitatsValor);
    CopiaCadenaAcotada(camp.DescripcioCamp[0], descripcio.c_str(), sizeof camp.DescripcioCamp[0]);
    // Each element's records, from the graphic-identifier field.
    const uint32_t id = t->IdGrafic;
    std::vector<std::vector<uint32_t>> registres(ct->n_elements ? ct->n_elements : 1);
    if (id < t->ncamps) {
        std::vector<char> b(t->Camp[id].BytesPerCamp + 2);
        for (uint32_t r = 0; r < t->nRegistres; r++) {
            if (!LlegeixCellaBDXPObrint(t, id, r, b.data())) {
                MostraMissatgeErrorId(kNoPotObrirCamp, dbf.c_str());
                TancaIAlliberaBDXP(t);
                return 1;
            }
            char *fi = nullptr;
            const unsigned long g = strtoul(b.data(), &fi, 10);
            if (fi != b.data() && g < registres.size()) registres[g].push_back(r);
        }
    }
    TancaIAlliberaBDXP(t);

    // The working copy ends in the table's own name, as the field writer wants it.
    EscripturaConjunta copia(dbf.c_str());
    std::string treball;
    if (!copia.NomTreball(dbf.c_str(), true, &treball)) {
        MostraMissatgeErrorId(kNoPotCrearCamp, dbf.c_str());
        return 1;
    }
    if (!CreaCamp(treball.c_str(), 1, DARRER_CAMP_DBF, &camp, 1, 1, 0, 0, 0)) return 1;
    BDXP *w = LlegeixCapcaleraBDXP(treball.c_str(), 0);
    if (!w) return 1;
    const uint32_t nou = w->ncamps - 1;
    bool escrit = true;
    std::vector<char> text((size_t)std::max(amplada, 15) + 2);
    for (uint32_t i = 0; i < ct->n_entitats && escrit; i++) {
        const ENTITAT_TIRAFILA &e = ct->entitats[i];
        if (e.posicio == ENTITAT_RETIRADA_TIRAFILA || e.posicio >= registres.size()) continue;
        if (!ValorValidCamp(e.valor)) snprintf(text.data(), text.size(), "%*s", amplada, "");
        else if (decimals) RealACadenaAmplada(text.data(), amplada, decimals, e.valor);
        else snprintf(text.data(), text.size(), "%*.0f", amplada, e.valor);
        for (uint32_t r : registres[e.posicio]) escrit = escrit && EscriuCellaBDXPObrint(w, nou, r, text.data()) == 1;
    }
    TancaIAlliberaBDXP(w);
    if (!escrit) {
        MostraMissatgeErrorId(kErrorEscripturaCamp, dbf.c_str());
        return 1;
    }
    copia.Substituira(dbf.c_str(), treball.c_str());
    if (copia.Substitueix() != 0) {
        MostraMissatgeErrorId(kErrorEscripturaCamp, dbf.c_str());
        return 1;
    }
    // The field's description in the table's REL.
    const std::string seccio = std::string("TAULA_PRINCIPAL:") + camp.NomCamp;
    const int r = EscriuCadenaINI(seccio.c_str(), "descriptor", descripcio.c_str(), rel.c_str());
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    if (r != 1) {
        MostraMissatgeErrorId(kErrorEscripturaCamp, rel.c_str());
        return 1;
    }
    // Values read cell by cell (the nearest kernel, or the fourth when no other kernel comes first) on a
    // raster with a legend are its codes: the field gets the legend as its category table.
    const bool cella = (ct->flags & TIRAFILA_CENTRE) ||
                       ((ct->flags & TIRAFILA_MAJORIA_CENTRE) && !(ct->flags & (TIRAFILA_MAJORIA | TIRAFILA_TOTES_CELLES)));
    if (d->nCategories > 0 && d->categories && cella)
        return CategoriesCampValorRaster(base, camp.NomCamp, d);
    return 0;
}
