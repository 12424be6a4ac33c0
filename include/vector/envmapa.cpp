// The envelope of a map file: the bounds of [VISTA_GENERAL] that it stores, widened by its first raster
// layer (or first colour composite) and its vector layers where a bound is missing. A layer's bound that
// is itself missing (a raster whose size is unknown) widens nothing, so one such layer cannot make the
// whole map's extent undefined.
#include "vector/envmapa.h"

#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/ini.h"
#include "general/initip.h"
#include "general/missatge.h"
#include "vector/envfitxer.h"

namespace {

const char SECCIO_VISTA[] = "VISTA_GENERAL";

// The layer's file as named in the map, made absolute against the map's folder; empty when blank.
std::string FitxerCapa(const char *mapa, const char *seccio, const char *clau)
{
    char nom[512] = "";
    LlegeixCadenaINI(seccio, clau, "", nom, sizeof nom, mapa);
    TreuBlancsExtrems(nom);
    if (!nom[0]) return "";
    char carpeta[MAX_PATH] = "", cami[MAX_PATH] = "";
    ExtreuDirectori(carpeta, sizeof carpeta, mapa);
    CopiaCadenaAcotada(cami, nom, sizeof cami);
    if (!ComposaCamiFitxer(carpeta, cami, true)) return nom;
    return cami;
}

void Amplia(ENVOLUPANT *env, const ENVOLUPANT &capa)
{
    if (!EsValorEnvolupantIndefinit(capa.MinX) && capa.MinX < env->MinX) env->MinX = capa.MinX;
    if (!EsValorEnvolupantIndefinit(capa.MaxX) && capa.MaxX > env->MaxX) env->MaxX = capa.MaxX;
    if (!EsValorEnvolupantIndefinit(capa.MinY) && capa.MinY < env->MinY) env->MinY = capa.MinY;
    if (!EsValorEnvolupantIndefinit(capa.MaxY) && capa.MaxY > env->MaxY) env->MaxY = capa.MaxY;
}

void AmpliaAmbRaster(ENVOLUPANT *env, const std::string &fitxer)
{
    ENVOLUPANT e;
    if (CalculaEnvolupantRaster(&e, fitxer.c_str()) == 0) Amplia(env, e);
}

} // namespace

int CalculaEnvolupantMapa(ENVOLUPANT *env, const char *mapa)
{
    if (!env) return 0;
    InicialitzaEnvolupant(env);
    if (!mapa) return 0;
    // A minimum without its maximum is no bound.
    env->MinX = LlegeixDoubleINI(mapa, SECCIO_VISTA, "MinX", VALOR_INDEFINIT, 15);
    env->MaxX = LlegeixDoubleINI(mapa, SECCIO_VISTA, "MaxX", -VALOR_INDEFINIT, 15);
    if (env->MaxX == -VALOR_INDEFINIT) env->MinX = VALOR_INDEFINIT;
    env->MinY = LlegeixDoubleINI(mapa, SECCIO_VISTA, "MinY", VALOR_INDEFINIT, 15);
    env->MaxY = LlegeixDoubleINI(mapa, SECCIO_VISTA, "MaxY", -VALOR_INDEFINIT, 15);
    if (env->MaxY == -VALOR_INDEFINIT) env->MinY = VALOR_INDEFINIT;
    if (!EsValorEnvolupantIndefinit(env->MinX) && !EsValorEnvolupantIndefinit(env->MaxX) &&
        !EsValorEnvolupantIndefinit(env->MinY) && !EsValorEnvolupantIndefinit(env->MaxY))
        return 0;

    const std::string raster = FitxerCapa(mapa, "RASTER_1", "Fitxer");
    if (!raster.empty()) AmpliaAmbRaster(env, raster);
    const std::string rgb = FitxerCapa(mapa, "RASTER_RGB_1", "FitxerR");
    if (!rgb.empty()) {
        if (!raster.empty())
            MostraMissatgeError(FormataText("\xB7\xB7No es possible combinar una secci\xF3 %s amb una seccio %s en el mateix mapa",
                                            "RASTER_RGB_1", "RASTER_1")
                                    .c_str());
        else
            AmpliaAmbRaster(env, rgb);
    }
    for (unsigned i = 1;; i++) {
        char seccio[64];
        snprintf(seccio, sizeof seccio, "%s_%u", "VECTOR", i);
        const std::string vector = FitxerCapa(mapa, seccio, "Fitxer");
        if (vector.empty()) break;
        ENVOLUPANT e;
        if (CalculaEnvolupantVector(&e, vector.c_str()) == 0) Amplia(env, e);
    }
    return 0;
}
