// The extent and reference system of a packaged map or layer, read from the map's view and its
// horizontal reference system with only the map extracted. The envelopes of a map's layers, and the
// documentation of a packaged layer, need the envelope routines of rasters and vectors, which this build
// does not offer yet: those roads say that they are not available.
#include "qxz/qxz_envolupant.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/initip.h"
#include "general/missatge.h"
#include "general/numeric.h"
#include "general/temporal.h"
#include "geometry/env.h"
#include "qxz/camidisc.h"
#include "qxz/conjdades.h"
#include "qxz/extreu.h"
#include "qxz/qxm.h"
#include "qxz/reubica.h"
#include "refsys/ids_sr.h"
#include "rel/taulesassoc.h"

namespace {

enum : unsigned { MSG_NO_POT_OBRIR = 3 };

bool EsMapa(const char *cami)
{
    char ext[8] = "";
    return cami && DonaExtensioFitxer(ext, sizeof ext, cami) && _stricmp(ext, "qxm") == 0;
}

bool Definit(double v)
{
    return std::isfinite(v) && !DoublesIguals(v, VALOR_INDEFINIT) && !DoublesIguals(v, -VALOR_INDEFINIT);
}

bool TotDefinit(const ENVOLUPANT &e) { return Definit(e.MinX) && Definit(e.MaxX) && Definit(e.MinY) && Definit(e.MaxY); }

// The [VISTA_GENERAL] extent of a map; a missing maximum leaves its minimum undefined too.
void LlegeixVista(const char *mapa, ENVOLUPANT *e)
{
    e->MinX = LlegeixDoubleINI(mapa, "VISTA_GENERAL", "MinX", VALOR_INDEFINIT, 15);
    e->MaxX = LlegeixDoubleINI(mapa, "VISTA_GENERAL", "MaxX", -VALOR_INDEFINIT, 15);
    e->MinY = LlegeixDoubleINI(mapa, "VISTA_GENERAL", "MinY", VALOR_INDEFINIT, 15);
    e->MaxY = LlegeixDoubleINI(mapa, "VISTA_GENERAL", "MaxY", -VALOR_INDEFINIT, 15);
    if (DoublesIguals(e->MaxX, -VALOR_INDEFINIT)) e->MinX = VALOR_INDEFINIT;
    if (DoublesIguals(e->MaxY, -VALOR_INDEFINIT)) e->MinY = VALOR_INDEFINIT;
}

void Buit(ENVOLUPANT *e)
{
    e->MinX = e->MinY = VALOR_INDEFINIT;
    e->MaxX = e->MaxY = -VALOR_INDEFINIT;
}

// Gives the entry a new working name of the temporary folder as its path on disk.
bool NomTreball(ENTRADA_QXZ *e)
{
    char *nom = DonaNomFitxerTemporal("TMP$", ".qxm");
    if (!nom) return false;
    if (e->cami_disc != e->cami_paquet) std::free(e->cami_disc);
    e->cami_disc = nom;
    return true;
}

void EsborraTreball(ENTRADA_QXZ *e)
{
    if (!e->cami_disc || !e->fitxer_de_treball) return;
    EscriuCadenaINI(nullptr, nullptr, nullptr, e->cami_disc);
    OblidaFitxerINI(e->cami_disc);
    TreuAtributsFitxer(e->cami_disc);
    EsborraFitxer(e->cami_disc);
    e->fitxer_de_treball = 0;
}

struct Paquet {
    FILE *f = nullptr;
    DIRECTORI_QXZ *d = nullptr;
    ~Paquet()
    {
        if (f) std::fclose(f);
        AlliberaDirectoriQXZ(d);
    }
    bool Obre(const char *paquet)
    {
        f = ObreFitxerQXZ(paquet, "rb");
        if (!f) {
            MostraMissatgeErrorId(MSG_NO_POT_OBRIR, paquet);
            return false;
        }
        d = LlegeixDirectoriQXZ(f);
        return d != nullptr;
    }
    ENTRADA_QXZ *Arrel(bool nomes_mapa)
    {
        for (uint32_t i = 0; i < d->n_entrades; i++)
            if (d->entrades[i].arrel && (!nomes_mapa || EsMapa(d->entrades[i].cami_paquet))) return &d->entrades[i];
        return nullptr;
    }
};

} // namespace

int ComparaCamiPaquetEntrades(const ENTRADA_QXZ *a, const ENTRADA_QXZ *b)
{
    return _stricmp(a->cami_paquet ? a->cami_paquet : "", b->cami_paquet ? b->cami_paquet : "");
}

int DescomprimeixMapaQXZ(FILE *paquet, DIRECTORI_QXZ *d, ENTRADA_QXZ *e, PROGRES_DESCOMPRESSIO *progres,
                         FUNCIO_PROGRES_QXZ funcio_progres, void *context, FUNCIO_SOBREESCRIU_QXZ sobreescriu,
                         intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria)
{
    DescomprimeixEntradaQXZ(e, paquet, progres, funcio_progres, context, sobreescriu);
    // Names in the package, sorted without regard to case, beside where each entry is (or would be) placed.
    std::vector<const ENTRADA_QXZ *> ordre;
    for (uint32_t i = 0; i < d->n_entrades; i++)
        if (d->entrades[i].cami_paquet && d->entrades[i].cami_disc) ordre.push_back(&d->entrades[i]);
    std::stable_sort(ordre.begin(), ordre.end(),
                     [](const ENTRADA_QXZ *a, const ENTRADA_QXZ *b) { return ComparaCamiPaquetEntrades(a, b) < 0; });
    TAULA_REUBICACIO taula{};
    char temporal[260] = "";
    taula.carpeta_desti = DonaDirectoriTemporal(temporal);
    taula.noms_paquet = static_cast<char **>(std::calloc(ordre.size() + 1, sizeof(char *)));
    taula.noms_disc = static_cast<char **>(std::calloc(ordre.size() + 1, sizeof(char *)));
    bool be = taula.noms_paquet && taula.noms_disc;
    for (size_t i = 0; be && i < ordre.size(); i++) {
        char *p = strdup(ordre[i]->cami_paquet), *c = strdup(ordre[i]->cami_disc);
        taula.noms_paquet[taula.n] = p;
        taula.noms_disc[taula.n] = c;
        taula.n++;
        be = p && c;
        for (char *q = p; q && *q; q++)
            if (*q == '/') *q = '\\';
    }
    if (!be) {
        AlliberaTaulaReubicacio(&taula);
        std::free(taula.noms_paquet);
        std::free(taula.noms_disc);
        MostraErrorMancaMemoria();
        return 1;
    }
    if (e->fitxer_de_treball)
        ReubicaReferenciesFitxer(e->cami_disc, e->cami_disc, nullptr, &taula, d->seccions, dada, tria,
                                 ReubicaReferenciaDesDePaquet);
    AlliberaTaulaReubicacio(&taula);
    std::free(taula.noms_paquet);
    std::free(taula.noms_disc);
    return 0;
}

int DonaEnvolupantMapaQXZ(ENVOLUPANT *env, const char *paquet, PROGRES_DESCOMPRESSIO *progres,
                          FUNCIO_PROGRES_QXZ funcio_progres, void *context, FUNCIO_SOBREESCRIU_QXZ sobreescriu)
{
    if (!env || !paquet) return 1;
    Buit(env);
    Paquet p;
    if (!p.Obre(paquet)) return 1;
    ENTRADA_QXZ *mapa = p.Arrel(true);
    if (!mapa || !NomTreball(mapa)) return 1;
    if (DescomprimeixEntradaQXZ(mapa, p.f, progres, funcio_progres, context, sobreescriu) != 0) return 1;
    LlegeixVista(mapa->cami_disc, env);
    EsborraTreball(mapa);
    if (TotDefinit(*env)) return 0;
    // Without a whole view the layers' envelopes are added to what the view gave.
    MostraNoDisponibleEncara("CalculaEnvolupantRaster, CalculaEnvolupantVector");
    return 1;
}

int DonaSistemaIEnvolupantQXZ(char *id, ENVOLUPANT *env, const char *paquet, PROGRES_DESCOMPRESSIO *progres,
                              FUNCIO_PROGRES_QXZ funcio_progres, void *context, FUNCIO_SOBREESCRIU_QXZ sobreescriu)
{
    if (!id && !env) return 0;
    if (env) Buit(env);
    if (id) id[0] = 0;
    if (!paquet) return 1;
    Paquet p;
    if (!p.Obre(paquet)) return 1;
    char temporal[260] = "";
    if (!DonaDirectoriTemporal(temporal) || AssignaCamiDiscEntradesQXZ(p.d, temporal, UBICACIO_QXZ_SENSE_UNITAT) != 0)
        return 1;
    ENTRADA_QXZ *arrel = p.Arrel(false);
    if (!arrel) return 1;
    if (EsMapa(arrel->cami_paquet)) {
        if (!NomTreball(arrel)) return 1;
        if (DescomprimeixMapaQXZ(p.f, p.d, arrel, progres, funcio_progres, context, sobreescriu, 0, nullptr) != 0 ||
            !arrel->fitxer_de_treball)
            return 1;
        if (id)
            LlegeixCadenaINI("SPATIAL_REFERENCE_SYSTEM:HORIZONTAL", "HorizontalSystemIdentifier", "", id, 80,
                             arrel->cami_disc);
        if (env) LlegeixVista(arrel->cami_disc, env);
        EsborraTreball(arrel);
        bool complet = (!id || id[0]) && (!env || TotDefinit(*env));
        if (complet) {
            if (id) ConverteixAIdGeodes(id, 80, nullptr, 0);
            return 0;
        }
    }
    // The layer's own documentation and extent.
    MostraNoDisponibleEncara("CalculaEnvolupantRaster, CalculaEnvolupantVector");
    return 1;
}
