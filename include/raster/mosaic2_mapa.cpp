// Mosaics of map documents: the layers of several maps (or of the maps inside packages) joined into one new
// map, each layer file once, packed with what it needs as the output package.
#include "raster/mosaic2.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/f_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/numeric.h"
#include "general/temporal.h"
#include "general/textcomu.h"
#include "geometry/elements_vector.h"
#include "geometry/vistamapa.h"
#include "metadata/srhciclat.h"
#include "metadata/taula_capa.h"
#include "qxz/claus_mapa.h"
#include "qxz/empaqueta.h"
#include "qxz/extreu.h"
#include "rel/versrel.h"
#include "vector/envfitxer.h"

namespace {

// Joins several maps into one package. Each input is reduced to a map on disk, extracting packages
// into the working folder, and those whose extent misses the requested one are dropped. The layer
// sections of the rest are then copied into one new map under consecutive numbers, a layer file
// already met being passed over, while the other sections come from the first map used. The new
// map gets its drawing order and view before it is packed, and the working files are removed when
// the run ends. Throughout, this value, positive or negative, marks a bound that is not known.
const double kIndefinitMosaic2Mapa = 2.9e301;

bool LimitDefinit(double v)
{
    // strtod accepts texts such as "inf" and "nan", so a bound read from a map may be non-finite;
    // it counts as undefined too.
    if (!std::isfinite(v)) return false;
    return !DoublesIguals(v, kIndefinitMosaic2Mapa) && !DoublesIguals(v, -kIndefinitMosaic2Mapa);
}

bool AmbitDefinit(const ENVOLUPANT &e)
{
    // All four bounds are needed. Callers drop an input only when this holds, so a map with an
    // incomplete extent is kept rather than judged on partial data.
    return LimitDefinit(e.MinX) && LimitDefinit(e.MaxX) && LimitDefinit(e.MinY) && LimitDefinit(e.MaxY);
}

// Touching the requested envelope, or overlapping it by 0.00001 or less, is missing it.
bool FallaAmbit(const ENVOLUPANT &e, const ENVOLUPANT &r)
{
    const double t = 0.00001;
    // With r.MaxX = 10 and e.MinX = 9.999995, 10 - 0.00001 = 9.99999 is not above e.MinX, so the
    // envelope misses; with e.MinX = 9.9 that side overlaps. One failing side is enough.
    return r.MaxX - t <= e.MinX || e.MaxX - t <= r.MinX || r.MaxY - t <= e.MinY || e.MaxY - t <= r.MinY;
}

// UneixEnvolupants for an envelope whose bounds may be the undefined value: those leave a's bound alone.
void UneixLimitsDefinits(ENVOLUPANT *a, const ENVOLUPANT &b)
{
    // Each bound is judged alone, so an envelope with no MinX but a MaxX of 50 can still raise a's
    // MaxX.
    if (LimitDefinit(b.MinX) && b.MinX < a->MinX) a->MinX = b.MinX;
    if (LimitDefinit(b.MinY) && b.MinY < a->MinY) a->MinY = b.MinY;
    if (LimitDefinit(b.MaxX) && b.MaxX > a->MaxX) a->MaxX = b.MaxX;
    if (LimitDefinit(b.MaxY) && b.MaxY > a->MaxY) a->MaxY = b.MaxY;
}

double LlegeixDoble(const char *mapa, const char *clau, double per_defecte)
{
    char b[64];
    LlegeixCadenaINI("VISTA_GENERAL", clau, "", b, sizeof b, mapa);
    char *fi = nullptr;
    double v = strtod(b, &fi);
    // The end pointer tells a real 0 from a text with no number: "0" gives 0, an empty or
    // non-numeric text gives the default, and "12abc" gives 12.
    return fi && fi != b ? v : per_defecte;
}

// The extent of a map from its general view; a missing maximum makes its minimum undefined too.
ENVOLUPANT AmbitMapa(const char *mapa)
{
    ENVOLUPANT e;
    e.MinX = LlegeixDoble(mapa, "MinX", kIndefinitMosaic2Mapa);
    e.MaxX = LlegeixDoble(mapa, "MaxX", -kIndefinitMosaic2Mapa);
    e.MinY = LlegeixDoble(mapa, "MinY", kIndefinitMosaic2Mapa);
    e.MaxY = LlegeixDoble(mapa, "MaxY", -kIndefinitMosaic2Mapa);
    // With MinX = 5 and no MaxX, both become undefined and the map adds nothing to the union in X.
    // The reverse does not hold: a missing minimum leaves its maximum in use.
    if (!LimitDefinit(e.MaxX)) e.MinX = kIndefinitMosaic2Mapa;
    if (!LimitDefinit(e.MaxY)) e.MinY = kIndefinitMosaic2Mapa;
    return e;
}

bool ComencaAmb(const std::string &s, const char *prefix)
{
    return _strnicmp(s.c_str(), prefix, strlen(prefix)) == 0;
}

// The layer sections of a map in drawing order.
std::vector<std::string> CapesMapa(const char *mapa)
{
    std::vector<std::string> capes;
    VERSIO_SECCIO v = {1, 0, 0};
    LlegeixVersioDeSeccio(mapa, "VERSIO", nullptr, &v);
    if (v.Vers >= 2) {
        char curt[1024];
        char *llarg = nullptr;
        // The order may come back in llarg instead of curt; it is copied into a string at once so
        // that llarg can be freed here.
        GPPS_QL("VISTA", "ordre", "", curt, sizeof curt, mapa, &llarg);
        std::string ordre = llarg ? llarg : curt;
        free(llarg);
        size_t i = 0;
        // The <= lets the last item, which has no comma after it, end the loop cleanly. An empty
        // order makes one pass and adds nothing; "VECTOR_1, ,RASTER_1" gives two layers, as blank
        // items are dropped.
        while (i <= ordre.size()) {
            size_t j = ordre.find(',', i);
            if (j == std::string::npos) j = ordre.size();
            std::string item = RetallaBlancs(ordre.substr(i, j - i));
            if (!item.empty()) capes.push_back(item);
            i = j + 1;
        }
        return capes;
    }
    char b[512];
    auto te = [&](const char *seccio, const char *clau) {
        LlegeixCadenaINI(seccio, clau, "", b, sizeof b, mapa);
        return !RetallaBlancs(b).empty();
    };
    if (te("RASTER_1", "Fitxer")) capes.push_back("RASTER_1");
    if (te("RASTER_RGB_1", "FitxerR")) capes.push_back("RASTER_RGB_1");
    // Before version 2 the order is fixed: raster, RGB raster, then vectors. The vector numbers
    // must run without gaps: with VECTOR_1, VECTOR_2 and VECTOR_4, the list ends at VECTOR_2.
    for (int n = 1; te(("VECTOR_" + std::to_string(n)).c_str(), "Fitxer"); n++) capes.push_back("VECTOR_" + std::to_string(n));
    return capes;
}

// A whole section of one map written into another under a name, its file keys rewritten to hold from the
// new map's folder.
bool CopiaSeccioMosaic2Mapa(const std::string &seccio, const std::string &nom_nou, const char *desti, const char *origen)
{
    DWORD necessaria = 0;
    std::vector<char> b(65536);
    LlegeixSeccioINI(seccio.c_str(), b.data(), (DWORD)b.size(), origen, &necessaria);
    if (!EscriuSeccioINI(nom_nou.c_str(), b.data(), desti)) return false;
    // This works on the section as already written in the new map, so the write has to come first;
    // origen is passed because the copied paths were relative to that map.
    ReubicaFitxersCapaMapa(nom_nou.c_str(), desti, origen);
    return true;
}

// The union of the envelopes of the polygons of a polygon layer whose records in its table ("P.rel") meet
// the conditions of a selection text (the keys of a profile section, one "key=value" a line). 0, or 1 after
// its message.
int AmbitPoligonsSeleccionatsMapa(ENVOLUPANT *env, const char *capa, const char *text)
{
    struct Recursos {
        FILE *fpol = nullptr;
        SELECCIO_REGISTRES *seleccio = nullptr;
        int32_t *ids = nullptr;
        REGISTRE_POLIGON *poligons = nullptr;
        ~Recursos()
        {
            // Each early return below relies on this destructor, so a resource must be stored in r
            // as soon as it is obtained. Members never reached are still null.
            if (fpol) fclose(fpol);
            if (seleccio) BuidaSeleccioRegistres(seleccio, 1);
            free(seleccio);
            free(ids);
            free(poligons);
        }
    } r;
    if (!(r.fpol = ObreFitxer(capa, "rb"))) return MostraMissatgeErrorId(3, capa), 1;
    CAPCALERA_VECTOR cap_pol{};
    if (const int e = LlegeixCapcaleraVector(r.fpol, "pol", &cap_pol)) {
        // The reader has already said why for a wrong type or version.
        if (e == 1 || e == 4) MostraMissatgeErrorId(62);
        return 1;
    }
    if (!(r.seleccio = static_cast<SELECCIO_REGISTRES *>(calloc(1, sizeof(SELECCIO_REGISTRES)))))
        return MostraMissatgeErrorId(264), 1;
    r.seleccio->estat = -1;
    if (LlegeixSeleccioDeText(r.seleccio, text) == 0) return MostraMissatgeErrorId(8042, text), 1;
    const std::string rel = NomSenseExtensio(capa) + "P.rel";
    const uint32_t p = cap_pol.nElements;
    uint32_t n_ids = 0;
    // The polygon count is unsigned but the parameter is signed, hence the cap at INT32_MAX before
    // the cast.
    if (SeleccionaRegistresDeFitxer(rel.c_str(), (int32_t)std::min<uint32_t>(p, INT32_MAX), r.seleccio, &n_ids, &r.ids))
        return 1;
    // Only identifiers of polygons the file holds name a polygon.
    std::vector<uint32_t> triats;
    // These numbers index the polygon array below, so the range test protects that access: with p
    // = 5, identifiers 0 to 4 stay and -1 or 5 are dropped.
    for (uint32_t i = 0; i < n_ids; i++)
        if (r.ids[i] >= 0 && (uint32_t)r.ids[i] < p) triats.push_back((uint32_t)r.ids[i]);
    // An empty choice is an error, as the union would otherwise stay at its undefined starting
    // bounds and be useless as a requested extent.
    if (triats.empty()) return MostraMissatgeErrorId(7053, rel.c_str()), 1;
    char arcs[MIDA_CAMI_MD];
    if (!DonaArcSourceDePol(arcs, capa)[0]) return 1;
    CAPCALERA_VECTOR cap_arc{};
    {
        // Only the header of the arc file is needed: its element count goes to the polygon reader.
        // The file is closed before the result is examined, so neither way out leaves it open.
        FILE *farc = ObreFitxer(arcs, "rb");
        if (!farc) return MostraMissatgeErrorId(3, arcs), 1;
        const int e = LlegeixCapcaleraVector(farc, "arc", &cap_arc);
        fclose(farc);
        if (e) {
            if (e == 1 || e == 4) MostraMissatgeErrorId(62);
            return 1;
        }
    }
    if (!(r.poligons = LlegeixPoligonsVector(r.fpol, p, cap_arc.nElements, capa, true))) return 1;
    *env = {kIndefinitMosaic2Mapa, -kIndefinitMosaic2Mapa, kIndefinitMosaic2Mapa, -kIndefinitMosaic2Mapa};
    for (uint32_t i : triats) UneixLimitsDefinits(env, r.poligons[i].envolupant);
    return 0;
}

}  // namespace

// Returns 0 when the name is new, 1 when the list already has it, 2 when the key is blank, and 3
// after a message. The caller owns the list and its strings, and frees them even after a 3.
int AfegeixFitxerCapaMapa(const char *seccio, const char *clau, const char *mapa, char ***llista, uint32_t *index,
                          uint32_t *n, uint32_t *capacitat, uint8_t compta)
{
    char nom[MAX_PATH];
    LlegeixCadenaINI(seccio, clau, "", nom, sizeof nom, mapa);
    if (RetallaBlancs(nom).empty()) return 2;
    char carpeta[MAX_PATH];
    ExtreuDirectori(carpeta, sizeof carpeta, mapa);
    // A relative name is taken from the map's own folder. Making it absolute and simplifying it
    // lets one file named differently by two maps compare as equal below.
    if (!EsCamiAbsolut(nom) && !ComposaCamiFitxer(carpeta, nom, true)) return MostraMissatgeErrorId(264), 3;
    char absolut[MAX_PATH];
    if (DonaCamiAbsolut(absolut, nom)) CopiaCadenaAcotada(nom, absolut, sizeof nom);
    SimplificaCami(nom);
    for (uint32_t i = 0; i < *n; i++)
        if (_stricmp((*llista)[i], nom) == 0) {
            if (index) *index = i;
            return 1;
        }
    // The list grows by ten: with a capacity of 15, the sixteenth name raises it to 25. The result
    // goes through nova so that a failed realloc leaves the old list for the caller to free.
    if (*n >= *capacitat) {
        char **nova = (char **)realloc(*llista, sizeof(char *) * (*capacitat + 10));
        if (!nova) return MostraMissatgeErrorId(264), 3;
        *llista = nova;
        *capacitat += 10;
    }
    char *copia = strdup(nom);
    if (!copia) return MostraMissatgeErrorId(264), 3;
    (*llista)[*n] = copia;
    if (index) *index = *n;
    // With compta at 0 this is only a lookup: index receives the position the name would take, but
    // the count stays and the copy is dropped.
    if (compta) (*n)++;
    else free(copia);
    return 0;
}

int LlegeixCapesMapa(PARAMETRES_MOSAIC *p)
{
    uint32_t n_fitxers = 0, capacitat = 15;
    char **fitxers = (char **)calloc(capacitat, sizeof(char *));
    if (!fitxers) return MostraMissatgeErrorId(264), 1;
    // Captures by reference, because AfegeixFitxerCapaMapa may move the list and raises the count
    // as names are added.
    auto allibera = [&]() {
        for (uint32_t i = 0; i < n_fitxers; i++) free(fitxers[i]);
        free(fitxers);
    };
    uint32_t n_raster = 0, n_rgb = 0, n_vector = 0;
    const char *nou = p->nom_sortida;
    bool primer = true;
    for (uint32_t m = 0; m < p->n_entrades; m++) {
        const char *mapa = p->noms_entrades[m];
        ENVOLUPANT e = p->env_entrades ? p->env_entrades[m] : AmbitMapa(mapa);
        // A map dropped here does not count as the first one, so the general sections further down
        // come from the first map that passes this test.
        if (p->mode_ambit != AMBIT_MOSAIC_UNIO && AmbitDefinit(e) && FallaAmbit(e, p->env_demanat)) continue;
        UneixLimitsDefinits(&p->env_sortida, e);
        for (const std::string &capa : CapesMapa(mapa)) {
            const char *clau = nullptr;
            std::string prefix;
            uint32_t *comptador = nullptr;
            // RASTER_RGB_ must be tested before RASTER_, which also matches it. An RGB layer is
            // identified by its FitxerR file alone when looking for repeats.
            if (ComencaAmb(capa, "RASTER_RGB_")) clau = "FitxerR", prefix = "RASTER_RGB_", comptador = &n_rgb;
            else if (ComencaAmb(capa, "RASTER_")) clau = "Fitxer", prefix = "RASTER_", comptador = &n_raster;
            else if (ComencaAmb(capa, "VECTOR_")) clau = "Fitxer", prefix = "VECTOR_", comptador = &n_vector;
            else continue;
            int r = AfegeixFitxerCapaMapa(capa.c_str(), clau, mapa, &fitxers, nullptr, &n_fitxers, &capacitat, 1);
            if (r == 1) continue;
            if (r == 2) break;
            if (r == 3) return allibera(), 1;
            // The counter rises only for a file not met before, so new numbers have no gaps: if
            // the first map gives VECTOR_1 and the second repeats that file and adds another as
            // VECTOR_3, the latter becomes VECTOR_2.
            std::string nom_nou = prefix + std::to_string(++*comptador);
            if (!CopiaSeccioMosaic2Mapa(capa, nom_nou, nou, mapa)) return allibera(), 1;
        }
        if (primer) {
            primer = false;
            uint32_t n = 0;
            char **seccions = DonaLlistaSeccionsINI(mapa, &n);
            for (uint32_t i = 0; seccions && i < n; i++) {
                std::string s = seccions[i];
                // Layer sections were copied above under new numbers, and copying them again under
                // their old names could overwrite those. DOCUMENT sections are left out of the new
                // map.
                if (ComencaAmb(s, "RASTER") || ComencaAmb(s, "VECTOR") || ComencaAmb(s, "DOCUMENT")) continue;
                if (!CopiaSeccioMosaic2Mapa(s, s, nou, mapa)) {
                    AlliberaLlistaSeccionsINI(seccions);
                    return allibera(), 1;
                }
            }
            if (seccions) AlliberaLlistaSeccionsINI(seccions);
        }
    }
    allibera();
    std::string ordre;
    // Relies on each kind being numbered from 1 without gaps: one raster and two vectors give
    // "RASTER_1,VECTOR_1,VECTOR_2". Layers are grouped by kind, whatever order the inputs had.
    auto afegeix = [&](const char *prefix, uint32_t n) {
        for (uint32_t i = 1; i <= n; i++) ordre += (ordre.empty() ? "" : ",") + std::string(prefix) + std::to_string(i);
    };
    afegeix("RASTER_", n_raster);
    afegeix("RASTER_RGB_", n_rgb);
    afegeix("VECTOR_", n_vector);
    // Must follow the copy of the first map's sections, whose VISTA would bring back that map's
    // own order.
    EscriuCadenaINI("VISTA", "ordre", ordre.c_str(), nou);
    const ENVOLUPANT &vista = p->mode_ambit == AMBIT_MOSAIC_UNIO ? p->env_sortida : p->env_demanat;
    EscriuCadenaINI(nullptr, nullptr, nullptr, nou);
    return EscriuVistaMapa(&vista, &vista, nou) == 0 ? 0 : 1;
}

namespace {

// What one run extracted and made, removed on every way out.
struct TreballMapa {
    std::vector<DIRECTORI_QXZ *> paquets;
    std::string carpeta, mapa_nou;
    ~TreballMapa()
    {
        // An empty name means that the run stopped before creating the new map.
        if (!mapa_nou.empty()) {
            OblidaFitxerINI(mapa_nou.c_str());
            EsborraFitxer(mapa_nou.c_str());
        }
        for (DIRECTORI_QXZ *d : paquets) {
            if (!d) continue;
            for (uint32_t i = 0; i < d->n_entrades; i++)
                if (d->entrades[i].cami_disc) OblidaFitxerINI(d->entrades[i].cami_disc);
            EsborraFitxersDirectoriQXZ(d, carpeta.c_str());
            AlliberaDirectoriQXZ(d);
        }
    }
};

}  // namespace

int FesMosaicDesDeMapa(PARAMETRES_MOSAIC *p, const char *carpeta_treball)
{
    TreballMapa t;
    char temporal[MAX_PATH];
    if (carpeta_treball) t.carpeta = carpeta_treball;
    else t.carpeta = DonaDirectoriTemporal(temporal);

    // The clip layer's extent is computed first because the loop over the inputs compares each of
    // them with env_demanat. Without an attribute, or for a ".vec", the whole layer counts;
    // conditions are accepted only for a ".pol".
    if (p->mode_ambit == AMBIT_MOSAIC_RETALL) {
        std::string ext = DonaExtensioMinuscules(p->capa_retall);
        if (p->llarg_atribut_retall <= 0 || ext == "vec") {
            if (CalculaEnvolupantVector(&p->env_demanat, p->capa_retall) != 0) return 1;
        } else if (ext == "pol") {
            // The envelope of the polygons that the attribute's conditions choose.
            const size_t n = std::min<size_t>((size_t)p->llarg_atribut_retall, sizeof p->atribut_retall);
            // The attribute may fill its array with no terminator, so the length is capped at the
            // array and the text stops at the first null: a length of 5 over "a=1", a null and "x"
            // gives "a=1".
            const std::string text(p->atribut_retall, std::find(p->atribut_retall, p->atribut_retall + n, '\0'));
            if (AmbitPoligonsSeleccionatsMapa(&p->env_demanat, p->capa_retall, text.c_str()) != 0) return 1;
        } else {
            MostraMissatgeErrorId(49, ext.c_str());
            return 1;
        }
    }
    // The bounds start inverted, minimum high and maximum low, so the first defined bound replaces
    // them: 5 is below 2.9e301 and above -2.9e301.
    p->env_sortida = {kIndefinitMosaic2Mapa, -kIndefinitMosaic2Mapa, kIndefinitMosaic2Mapa, -kIndefinitMosaic2Mapa};
    std::vector<std::string> mapes;
    for (uint32_t i = 0; i < p->n_entrades; i++) {
        const char *entrada = p->noms_entrades[i];
        std::string ext = DonaExtensioMinuscules(entrada);
        // When the caller already knows the extents, a package that misses is skipped before the
        // cost of extracting it; otherwise its extent is read from the extracted map below.
        if (p->mode_ambit != AMBIT_MOSAIC_UNIO && p->env_entrades && AmbitDefinit(p->env_entrades[i]) &&
            FallaAmbit(p->env_entrades[i], p->env_demanat))
            continue;
        if (ext == "qxm") {
            mapes.push_back(entrada);
        } else if (ext == "qxz" || ext == "qxzx") {
            DIRECTORI_QXZ *d = DescomprimeixFitxerQXZ(t.carpeta.c_str(), entrada, 3, 0, nullptr, nullptr, nullptr,
                                                      nullptr, 0, nullptr);
            if (!d) return 1;
            // Stored before any check, so that the destructor of t removes the extracted files on
            // each later exit.
            t.paquets.push_back(d);
            const ENTRADA_QXZ *arrel = nullptr;
            for (uint32_t k = 0; k < d->n_entrades && !arrel; k++)
                if (d->entrades[k].arrel) arrel = &d->entrades[k];
            // A package with no root entry contributes nothing and is not an error, unlike one
            // whose root is not a ".qxm".
            if (!arrel) continue;
            if (DonaExtensioMinuscules(arrel->cami_disc ? arrel->cami_disc : arrel->cami_paquet) != "qxm") {
                MostraMissatgeError(FormataText("%s (%s) %s ", FormataMissatge(1859).c_str(), entrada,
                                                FormataMissatge(480).c_str())
                                        .c_str());
                return 1;
            }
            ENVOLUPANT e = p->env_entrades ? p->env_entrades[i] : AmbitMapa(arrel->cami_disc);
            if (p->mode_ambit != AMBIT_MOSAIC_UNIO && AmbitDefinit(e) && FallaAmbit(e, p->env_demanat)) continue;
            UneixLimitsDefinits(&p->env_sortida, e);
            mapes.push_back(arrel->cami_disc);
        } else {
            // An input of another type is reported but does not stop the mosaic; the remaining
            // inputs are still used.
            MostraMissatgeErrorId(49, ext.c_str());
        }
    }
    char *nou = CreaNomFitxerUnic(t.carpeta.c_str(), "MAP_.QXM", nullptr, 4, 0);
    if (!nou) {
        std::string patro = carpeta_treball ? UneixCami(carpeta_treball, "MAPA????.QXM") : "MAPA????.QXM";
        MostraMissatgeErrorId(42, patro.c_str());
        return 1;
    }
    t.mapa_nou = nou;
    free(nou);
    PARAMETRES_MOSAIC copia = *p;
    std::vector<char *> noms;
    // These pointers lead into the strings of mapes, which must not change until LlegeixCapesMapa
    // has returned.
    for (std::string &m : mapes) noms.push_back(m.data());
    copia.noms_entrades = noms.data();
    copia.n_entrades = (uint32_t)noms.size();
    // The caller's extents are indexed by input, and dropped inputs shift the positions: if input
    // 0 is skipped, map 0 is input 1. With null, each extent is read from its map.
    copia.env_entrades = nullptr;
    copia.nom_sortida = t.mapa_nou.data();
    if (LlegeixCapesMapa(&copia) != 0) return 1;
    p->env_sortida = copia.env_sortida;
    EscriuCadenaINI(nullptr, nullptr, nullptr, t.mapa_nou.c_str());
    // The package's container follows its extension (".qxzx" the zip-based one); it is written beside its
    // name and put in its place only once whole.
    if (EmpaquetaConjuntDades(p->nom_sortida, t.mapa_nou.c_str(), nullptr, NOM_PAQUET_CARPETA_COMUNA, nullptr, 0, 6,
                              "", EMPAQUETA_CONJUNT, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr) != 0)
        return 1;
    // Leaving destroys t, which deletes the new map and the extracted files, so packing has to be
    // finished by this point.
    return 0;
}
