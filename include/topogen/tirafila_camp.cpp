// The values read at points added to the output point layer's table as the numeric field "ATR_RAS": each
// value in the field of every record of its point's graphic identifier, blank where nothing was read.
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
#include "general/missatge.h"
#include "general/nombtext.h"
#include "metadata/catgoria.h"

namespace {

const unsigned kNoObreCampTirafila = 3;
const unsigned kLecturaCampTirafila = 20;
const unsigned kEscripturaCampTirafila = 40;
const unsigned kNoImplementatCampTirafila = 508;
const unsigned kValorCampTirafila = 1066;

// A value worth writing: neither a missing Z, nor infinite, nor undefined.
bool EsValorPuntTirafila(double v)
{
    return std::isfinite(v) && !EsNoDataTirafila(v) && !EsNoDataTirafila(-v) &&
           !(std::fabs(v - Z_SENSE_VALOR_TIRAFILA) <= 25 * 1.1920929e-7 * std::fabs(Z_SENSE_VALOR_TIRAFILA));
}

}  // namespace

int AfegeixCampValorRaster(CONTEXT_TIRAFILA *ct)
{
    if (!ct->extensio_sortida || _stricmp(ct->extensio_sortida, ".pnt") != 0 || !ct->nom_sortida || !ct->doc) {
        MostraMissatgeErrorId(kNoImplementatCampTirafila);
        return 1;
    }
    const DOC_RASTER *d = ct->doc;
    double indicador = 0;
    const bool amb_indicador = d->IndicadorNumeric && d->nCategories > 0 && sscanf(d->ValorIndicador, "%lf", &indicador) == 1;
    double minim = 2.9e301, maxim = -2.9e301;
    for (uint32_t i = 0; i < ct->n_entitats; i++) {
        ENTITAT_TIRAFILA &e = ct->entitats[i];
        if (e.n_celles <= 0) e.valor = NODATA_TIRAFILA;
        if (amb_indicador && EsNoDataTirafila(e.valor)) e.valor = indicador;
        if (!EsNoDataTirafila(e.valor)) minim = std::min(minim, e.valor), maxim = std::max(maxim, e.valor);
    }
    const int c = d->CodiTipus;
    const int decimals = c == 4 || c == -4 || c == 8 || c == -8 || c == 40 || c == 50 || (ct->flags & (TIRAFILA_MAJORIA | TIRAFILA_TOTES_CELLES)) ? 7 : 0;
    const uint32_t amplada = (uint32_t)std::max(DonaAmpladaCampValorsDocRaster(d, minim, maxim, decimals), 1);
    std::string descripcio = FormataMissatge(kValorCampTirafila);
    if (d->nCategories <= 0 && !EsCadenaBuida(d->UnitatsValor) && strspn(d->UnitatsValor, " ") != strlen(d->UnitatsValor))
        descripcio += FormataText(" (%s)", d->UnitatsValor);
    const std::string taula = std::string(ct->nom_sortida) + "T.dbf";
    BDXP *t = LlegeixCapcaleraBDXP(taula.c_str(), 0);
    if (!t) return 1;
    CAMP_BDXP camp;
    InicialitzaCampBDXP(&camp);
    OmpleCampBDXP(&camp, "ATR_RAS", descripcio.c_str(), 'N', amplada, (uint8_t)decimals, CAMP_VISIBLE);
    const bool unic = FesNomCampUnic(&camp, t, 0, 0) != 2;
    TancaIAlliberaBDXP(t);
    if (!unic || !CreaCamp(taula.c_str(), 1, DARRER_CAMP_DBF, &camp, 0, 1, 1, 0, 0)) {
        AlliberaExtresCampBDXP(&camp);
        return 1;
    }
    AlliberaExtresCampBDXP(&camp);
    t = LlegeixCapcaleraBDXP(taula.c_str(), 1);
    if (!t) return 1;
    struct Tanca {
        BDXP *t;
        ~Tanca() { TancaIAlliberaBDXP(t); }
    } tanca{t};
    const int32_t nou = CercaIndexCamp(t, -1, camp.NomCamp);
    if (t->IdGrafic >= t->ncamps) {
        // Without its REL the table names its graphic identifier by the field's usual name.
        const int32_t i = CercaIndexCamp(t, -1, "ID_GRAFIC");
        if (i >= 0) t->IdGrafic = (uint32_t)i;
    }
    if (nou < 0 || t->IdGrafic >= t->ncamps) {
        MostraMissatgeErrorId(kLecturaCampTirafila, taula.c_str());
        return 1;
    }
    snprintf(t->ModeLectura, sizeof t->ModeLectura, "%s", "r+b");
    t->ModeAcces = MODE_ACCES_FLUX;
    if (ObreFitxerBDXP(t, -1) != 0) {
        MostraMissatgeErrorId(kNoObreCampTirafila, taula.c_str());
        return 1;
    }
    const CAMP_BDXP &id = t->Camp[t->IdGrafic];
    const CAMP_BDXP &nc = t->Camp[nou];
    std::vector<char> r((size_t)t->BytesPerRegistre + 1);
    for (uint32_t k = 0; k < t->nRegistres; k++) {
        if (LlegeixRegistreBDXP(t, k, r.data()) != 1) {
            MostraMissatgeErrorId(kLecturaCampTirafila, taula.c_str());
            return 1;
        }
        const std::string text(r.data() + id.BytesAcumulats, id.BytesPerCamp);
        char *fi = nullptr;
        const unsigned long element = strtoul(text.c_str(), &fi, 10);
        // The features are in element order.
        const ENTITAT_TIRAFILA *e = std::lower_bound(ct->entitats, ct->entitats + ct->n_entitats, element,
                                                     [](const ENTITAT_TIRAFILA &a, unsigned long p) { return a.posicio < p; });
        const bool te = fi != text.c_str() && e != ct->entitats + ct->n_entitats && e->posicio == element &&
                        EsValorPuntTirafila(e->valor);
        std::string v(nc.BytesPerCamp, ' ');
        if (te) {
            std::vector<char> b((size_t)nc.BytesPerCamp + 32);
            if (decimals) RealACadenaAmplada(b.data(), (int)nc.BytesPerCamp, decimals, e->valor);
            else snprintf(b.data(), b.size(), "%*.0f", (int)nc.BytesPerCamp, e->valor);
            v = std::string(b.data()).substr(0, nc.BytesPerCamp);
            v.resize(nc.BytesPerCamp, ' ');
        }
        memcpy(r.data() + nc.BytesAcumulats, v.data(), nc.BytesPerCamp);
        if (EscriuRegistreBDXP(t, k, r.data()) != 1) {
            MostraMissatgeErrorId(kEscripturaCampTirafila, taula.c_str());
            return 1;
        }
    }
    return 0;
}
