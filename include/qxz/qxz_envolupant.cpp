// The extent and reference system of a packaged map or layer. A map's view and horizontal reference system
// are read with only the map extracted; without them the map's layers, or the packaged layer itself, give
// them from their documentation, extracted as working files and removed again.
#include "qxz/qxz_envolupant.h"

#include <algorithm>
#include <cctype>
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
#include "vector/envfitxer.h"
#include "qxz/camidisc.h"
#include "qxz/conjdades.h"
#include "qxz/extreu.h"
#include "qxz/qxm.h"
#include "qxz/reubica.h"
#include "refsys/ids_sr.h"
#include "rel/nomrel.h"
#include "rel/taulesassoc.h"
#include "metadata/docdvc.h"

namespace {

enum : unsigned { MSG_NO_POT_OBRIR_QXZ_ENVOLUPANT = 3, MSG_SECCIONS_INCOMPATIBLES = 451 };

bool EsMapa(const char *cami)
{
    char ext[8] = "";
    return cami && DonaExtensioFitxer(ext, sizeof ext, cami) && _stricmp(ext, "qxm") == 0;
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
            MostraMissatgeErrorId(MSG_NO_POT_OBRIR_QXZ_ENVOLUPANT, paquet);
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

// Adds the defined bounds of a layer's envelope: a bound its documentation leaves undefined widens nothing.
void AfegeixEnvolupant(ENVOLUPANT *env, const ENVOLUPANT &capa)
{
    if (!EsValorEnvolupantIndefinit(capa.MinX)) env->MinX = std::min(env->MinX, capa.MinX);
    if (!EsValorEnvolupantIndefinit(capa.MaxX) && (env->MaxX < capa.MaxX || EsValorEnvolupantIndefinit(env->MaxX)))
        env->MaxX = capa.MaxX;
    if (!EsValorEnvolupantIndefinit(capa.MinY)) env->MinY = std::min(env->MinY, capa.MinY);
    if (!EsValorEnvolupantIndefinit(capa.MaxY) && (env->MaxY < capa.MaxY || EsValorEnvolupantIndefinit(env->MaxY)))
        env->MaxY = capa.MaxY;
}

// A key of a map or REL with its trailing blanks removed; empty when absent.
std::string ClauQxzEnvolupant(const char *fitxer, const char *seccio, const char *clau)
{
    char b[MAX_PATH] = "";
    LlegeixCadenaINI(seccio, clau, "", b, sizeof b, fitxer);
    std::string v = b;
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
    return v;
}

// A file named by a map or REL, joined to the folder of the file that names it.
std::string UneixACarpeta(const char *fitxer, const std::string &nom)
{
    char b[MAX_PATH] = "";
    if (nom.size() >= sizeof b) return nom;
    std::strcpy(b, nom.c_str());
    const std::string carpeta = CarpetaDelCamiQXZ(fitxer);
    if (carpeta.empty() || !ComposaCamiFitxer(carpeta.c_str(), b, true)) return nom;
    return b;
}

// Two paths name the same file: case and the kind of separator ignored.
bool MateixFitxer(const char *a, const char *b)
{
    for (;; a++, b++) {
        char x = *a == '/' ? '\\' : *a, y = *b == '/' ? '\\' : *b;
        if (std::tolower(static_cast<unsigned char>(x)) != std::tolower(static_cast<unsigned char>(y))) return false;
        if (!x) return true;
    }
}

ENTRADA_QXZ *EntradaDeDisc(DIRECTORI_QXZ *d, const std::string &cami)
{
    for (uint32_t i = 0; i < d->n_entrades; i++)
        if (d->entrades[i].cami_disc && MateixFitxer(d->entrades[i].cami_disc, cami.c_str())) return &d->entrades[i];
    return nullptr;
}

void LlegeixIdentificador(const char *fitxer, char *id)
{
    LlegeixCadenaINI("SPATIAL_REFERENCE_SYSTEM:HORIZONTAL", "HorizontalSystemIdentifier", "", id, 80, fitxer);
}

// Removes what an extraction wrote, with the folders it made, up to the temporary folder.
void EsborraExtrets(DIRECTORI_QXZ *d, const char *temporal)
{
    for (uint32_t i = 0; i < d->n_entrades; i++)
        if (d->entrades[i].fitxer_de_treball && d->entrades[i].cami_disc) OblidaFitxerINI(d->entrades[i].cami_disc);
    EsborraFitxersDirectoriQXZ(d, temporal);
}

// The layer's documentation files extracted by one call, removed before it returns.
struct Treballs {
    DIRECTORI_QXZ *d;
    const char *temporal;
    ~Treballs() { EsborraExtrets(d, temporal); }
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
    InicialitzaEnvolupant(env);
    {
        Paquet p;
        if (!p.Obre(paquet)) return 1;
        ENTRADA_QXZ *mapa = p.Arrel(true);
        if (!mapa || !NomTreball(mapa)) return 1;
        if (DescomprimeixEntradaQXZ(mapa, p.f, progres, funcio_progres, context, sobreescriu) != 0) return 1;
        LlegeixVistaMapaQXZ(mapa->cami_disc, "VISTA_GENERAL", env);
        EsborraTreball(mapa);
    }
    if (EsEnvolupantTotDefinit(env)) return 0;
    // Without a whole view, the envelopes of the map's layers are added to what the view gave.
    char temporal[MAX_PATH] = "";
    if (!DonaDirectoriTemporal(temporal)) return 1;
    DIRECTORI_QXZ *d = DescomprimeixFitxerQXZ(temporal, paquet, UBICACIO_QXZ_SENSE_UNITAT, 0, progres, funcio_progres,
                                              context, sobreescriu, 0, nullptr);
    if (!d) return 1;
    for (uint32_t i = 0; i < d->n_entrades; i++) {
        const ENTRADA_QXZ &e = d->entrades[i];
        if (!e.arrel || !e.fitxer_de_treball || !EsMapa(e.cami_paquet)) continue;
        const char *mapa = e.cami_disc;
        ENVOLUPANT capa;
        const std::string raster = ClauQxzEnvolupant(mapa, "RASTER_1", "Fitxer");
        if (!raster.empty() && CalculaEnvolupantRaster(&capa, UneixACarpeta(mapa, raster).c_str()) == 0)
            AfegeixEnvolupant(env, capa);
        const std::string rgb = ClauQxzEnvolupant(mapa, "RASTER_RGB_1", "FitxerR");
        if (!rgb.empty()) {
            if (!raster.empty())
                MostraMissatgeErrorId(MSG_SECCIONS_INCOMPATIBLES, "RASTER_RGB_1", "RASTER_1", ".qxm");
            else if (CalculaEnvolupantRaster(&capa, UneixACarpeta(mapa, rgb).c_str()) == 0)
                AfegeixEnvolupant(env, capa);
        }
        for (int n = 1;; n++) {
            const std::string seccio = "VECTOR_" + std::to_string(n);
            const std::string vector = ClauQxzEnvolupant(mapa, seccio.c_str(), "Fitxer");
            if (vector.empty()) break;
            if (CalculaEnvolupantVector(&capa, UneixACarpeta(mapa, vector).c_str()) == 0) AfegeixEnvolupant(env, capa);
        }
    }
    EsborraExtrets(d, temporal);
    AlliberaDirectoriQXZ(d);
    return 0;
}

int DonaSistemaIEnvolupantQXZ(char *id, ENVOLUPANT *env, const char *paquet, PROGRES_DESCOMPRESSIO *progres,
                              FUNCIO_PROGRES_QXZ funcio_progres, void *context, FUNCIO_SOBREESCRIU_QXZ sobreescriu)
{
    if (!id && !env) return 0;
    if (env) InicialitzaEnvolupant(env);
    if (id) id[0] = 0;
    if (!paquet) return 1;
    Paquet p;
    if (!p.Obre(paquet)) return 1;
    char temporal[MAX_PATH] = "";
    if (!DonaDirectoriTemporal(temporal) || AssignaCamiDiscEntradesQXZ(p.d, temporal, UBICACIO_QXZ_SENSE_UNITAT) != 0)
        return 1;
    // Nothing is written yet: only what an extraction below writes is removed at the end.
    for (uint32_t i = 0; i < p.d->n_entrades; i++) p.d->entrades[i].fitxer_de_treball = 0;
    ENTRADA_QXZ *arrel = p.Arrel(false);
    if (!arrel) return 1;
    std::string capa;
    bool neutralitza = false;
    if (!EsMapa(arrel->cami_paquet)) {
        capa = arrel->cami_disc ? arrel->cami_disc : "";
    } else {
        // The map's own place: its relative references lead from there.
        const std::string lloc_mapa = arrel->cami_disc ? arrel->cami_disc : "";
        neutralitza = arrel->tipus_ubicacio == UBICACIO_QXZ_SENSE_UNITAT;
        if (!NomTreball(arrel)) return 1;
        if (DescomprimeixMapaQXZ(p.f, p.d, arrel, progres, funcio_progres, context, sobreescriu, 0, nullptr) != 0 ||
            !arrel->fitxer_de_treball)
            return 1;
        const char *mapa = arrel->cami_disc;
        if (id) LlegeixIdentificador(mapa, id);
        if (env) LlegeixVistaMapaQXZ(mapa, "VISTA_GENERAL", env);
        if ((!id || id[0]) && (!env || EsEnvolupantTotDefinit(env))) {
            EsborraTreball(arrel);
            if (id) ConverteixAIdGeodes(id, 80, nullptr, 0);
            return 0;
        }
        static const char *const kCapes[][2] = {
            {"VECTOR_1", "Fitxer"}, {"RASTER_1", "Fitxer"}, {"RASTER_RGB_1", "FitxerR"}, {"CAPA_WMS_1", "CRS"}};
        for (const auto &c : kCapes) {
            capa = ClauQxzEnvolupant(mapa, c[0], c[1]);
            if (!capa.empty()) break;
        }
        EsborraTreball(arrel);
        if (capa.empty()) return 1;
        capa = UneixACarpeta(lloc_mapa.c_str(), capa);
    }

    char sufix[16] = "";
    std::string rel = DonaNomFitxerREL(capa.c_str(), sufix, 0);
    if (rel.empty()) return 0;
    ENTRADA_QXZ *doc = EntradaDeDisc(p.d, rel);
    if (!doc && neutralitza) {
        // A map placed without its drive names its layers as they were: place the name as the entries were.
        char b[MAX_PATH] = "";
        if (rel.size() < sizeof b) {
            std::strcpy(b, rel.c_str());
            NeutralitzaCamiAbsolut(b);
            if (ComposaCamiFitxer(temporal, b, true)) doc = EntradaDeDisc(p.d, rel = b);
        }
    }
    if (!doc) return 1;
    Treballs treballs{p.d, temporal};
    // A documentation file is written at its own path, which the package names: only inside the temporary
    // folder, since it is removed again.
    auto extreu = [&](ENTRADA_QXZ *e) {
        return EsCamiDinsCarpeta(e->cami_disc, temporal) &&
               DescomprimeixMapaQXZ(p.f, p.d, e, progres, funcio_progres, context, sobreescriu, 0, nullptr) == 0 &&
               e->fitxer_de_treball;
    };
    if (!extreu(doc)) return 1;
    int resultat = 0;
    const bool idrisi = _stricmp(sufix, "V.rel") == 0 || _stricmp(sufix, ".doc") == 0;
    if (idrisi) {
        if (id && !id[0]) {
            char valor[256] = "";
            LlegeixValorDoc(doc->cami_disc, "", "ref. system", valor, "", 1);
            snprintf(id, 80, "%s", valor);
        }
    } else {
        if (_stricmp(sufix, "I.rel") == 0) {
            // Every band section of the REL leads to the same documentation: its identifier and extent.
            if (id && !id[0]) LlegeixIdentificador(doc->cami_disc, id);
            if (env && !EsEnvolupantTotDefinit(env) && CalculaEnvolupantRaster(env, capa.c_str()) != 0) resultat = 1;
        } else {
            if (env && !EsEnvolupantTotDefinit(env) && CalculaEnvolupantVector(env, capa.c_str()) != 0) resultat = 1;
            if (id && !id[0] && (_stricmp(sufix, "P.rel") == 0 || _stricmp(sufix, "N.rel") == 0)) {
                // Polygons and nodes take their reference system from the documentation of their arcs.
                std::string arcs;
                if (_stricmp(sufix, "P.rel") == 0) {
                    const std::string font = ClauQxzEnvolupant(doc->cami_disc, "OVERVIEW:ASPECTES_TECNICS", "ArcSource");
                    if (!font.empty()) arcs = UneixACarpeta(rel.c_str(), font);
                } else {
                    arcs = capa;
                }
                char b[MAX_PATH] = "";
                ENTRADA_QXZ *a = nullptr;
                if (!arcs.empty() && TreuExtensio(b, sizeof b, arcs.c_str()))
                    a = EntradaDeDisc(p.d, rel = std::string(b) + "A.rel");
                if (!a || !extreu(a)) return 1;
                doc = a;
            }
            if (id && !id[0]) LlegeixIdentificador(doc->cami_disc, id);
        }
        if (id && !id[0]) {
            // A parent file named by the documentation may still give the identifier.
            const std::string pare = ClauQxzEnvolupant(doc->cami_disc, "METADADES", "parentIdentifierFile1");
            ENTRADA_QXZ *e = pare.empty() ? nullptr : EntradaDeDisc(p.d, UneixACarpeta(rel.c_str(), pare));
            if (e && e != doc && extreu(e)) LlegeixIdentificador(e->cami_disc, id);
        }
    }
    if (id) ConverteixAIdGeodes(id, 80, nullptr, 0);
    return resultat;
}
