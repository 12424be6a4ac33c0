// Resolution levels of a map-server layer: the level files of an entry by decreasing resolution, the image
// format they hold and, for tiled layers, the tile matrices they fill in the configuration's set.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cgi/qxs_qxn.h"
#include "general/cadenes.h"
#include "general/fitxer.h"
#include "general/camins.h"
#include "general/ini.h"
#include "general/llistcad.h"
#include "general/missatge.h"
#include "jpeg/midesimg.h"
#include "refsys/ids_sr.h"
#include "rel/nomrel.h"
#include "vector/envllista.h"

// Frees the levels and clears the whole entry, so nivells must be null or heap memory on entry.
// index_joc goes to -1 because 0 is a valid position in the table of sets.
void BuidaEntradaEstil(ENTRADA_ESTIL *e)
{
    if (e == nullptr) return;
    free(e->nivells);
    memset(e, 0, sizeof *e);
    e->index_joc = -1;
}

// Goes through the listed files in order and stops at the first whose metadata gives an identifier
// that converts to an EPSG, CRS or AUTO2 code. Files without usable metadata are passed over; when
// none gives a code the result is false and crs keeps its contents.
bool DonaCRSLlistaFitxers(const char *llista, char *crs, size_t mida)
{
    uint32_t n = 0, bloc = 0;
    char **noms = LlegeixLlistaNomsFitxers(llista, &n, &bloc);
    if (noms == nullptr) return false;
    bool trobat = false;
    for (uint32_t i = 0; i < n && !trobat; i++) {
        std::string rel = DonaNomFitxerREL(noms[i], nullptr, 0);
        if (rel.empty()) continue;
        // A node file is documented by its arc file, a polygon file by the arc file it names.
        if (rel.size() >= 5 && strcasecmp(rel.c_str() + rel.size() - 5, "N.rel") == 0) rel.replace(rel.size() - 5, 5, "A.rel");
        if (rel.size() >= 5 && strcasecmp(rel.c_str() + rel.size() - 5, "P.rel") == 0) {
            char font[MAX_PATH];
            // The arc file named here is resolved against the folder of the polygon's metadata,
            // and takes the extension .arc when it has none.
            LlegeixCadenaINI("OVERVIEW:ASPECTES_TECNICS", "ArcSource", "", font, sizeof font, rel.c_str());
            if (EsCadenaBuida(font)) continue;
            const char *d = DonaDirectoriFitxer(rel.c_str());
            std::string arc;
            if (!ComposaCamiCopia(d ? d : "", font, true, &arc)) continue;
            char ext[8];
            DonaExtensioFitxer(ext, sizeof ext, arc.c_str());
            if (ext[0] == '\0') arc += ".arc";
            if (AccesFitxer(arc.c_str(), 4) != 0) continue;
            rel = DonaNomFitxerREL(arc.c_str(), nullptr, 0);
            if (rel.empty()) continue;
        }
        char id[256];
        LlegeixCadenaINI("SPATIAL_REFERENCE_SYSTEM:HORIZONTAL", "HorizontalSystemIdentifier", "", id, 80, rel.c_str());
        if (EsCadenaBuida(id)) continue;
        ConverteixAIdGeodes(id, sizeof id, nullptr, ID_GEODES_ACCEPTA_CATALEG);
        for (const char *prefix : {"EPSG:", "CRS:", "AUTO2:"}) {
            // Each prefix is tried on a fresh copy, since the conversion writes into its buffer
            // and the next prefix needs the original identifier.
            char oficial[256];
            snprintf(oficial, sizeof oficial, "%s", id);
            if (DonaIdOficialDeIdGeodes(oficial, sizeof oficial, prefix) && strncmp(oficial, prefix, strlen(prefix)) == 0) {
                snprintf(crs, mida, "%s", oficial);
                trobat = true;
                break;
            }
        }
    }
    AlliberaLlistaCadenesCompacta(noms);
    return trobat;
}

namespace {

// Judges the format by the extension alone, ignoring case; nullptr means none of the known ones,
// which the level reader treats as an error.
const char *FormatDeImatge(const char *fitxer)
{
    char ext[8];
    DonaExtensioFitxer(ext, sizeof ext, fitxer);
    if (strcasecmp(ext, "png") == 0) return "image/png";
    if (strcasecmp(ext, "jpg") == 0 || strcasecmp(ext, "jpeg") == 0) return "image/jpeg";
    if (strcasecmp(ext, "gif") == 0) return "image/gif";
    if (strcasecmp(ext, "img") == 0) return "application/x-img";
    return nullptr;
}

// The name of the folder that holds a file.
std::string CarpetaContenidora(const char *fitxer)
{
    std::string s = fitxer;
    // Both separators are accepted: "tiles\05\a.png" and "05/a.png" give "05", and a bare file
    // name gives an empty string.
    const size_t b = s.find_last_of("\\/");
    if (b == std::string::npos) return std::string();
    s.erase(b);
    const size_t a = s.find_last_of("\\/");
    return a == std::string::npos ? s : s.substr(a + 1);
}

} // namespace

// Finds the entry's matrix set by name, lists the resolutions and the file of each level, then
// opens that level's first image for the format and the tile size. Level i of the entry and matrix
// i of the set are filled from the same resolution. Returns 1 on failure, and the entry and its
// set may then be partly filled.
int LlegeixNivellsEntradaEstil(const char *seccio, const char *prefix, ENTRADA_ESTIL *e, int32_t n_jocs,
                               JOC_MATRIUS_TESSELS *jocs, const PARAMETRE_CAPA *parametres, int32_t n_parametres,
                               char *format, const char *fitxer_capa)
{
    if (e == nullptr || seccio == nullptr || prefix == nullptr || fitxer_capa == nullptr) return 1;
    e->index_joc = -1;
    JOC_MATRIUS_TESSELS *joc = nullptr;
    if (!EsCadenaBuida(e->joc_matrius)) {
        if (n_jocs <= 0 || jocs == nullptr) return 1;
        for (int32_t i = 0; i < n_jocs && !joc; i++)
            if (strcasecmp(jocs[i].identificador, e->joc_matrius) == 0) {
                e->index_joc = i;
                joc = &jocs[i];
            }
        if (joc == nullptr) return 1;
    }
    e->llegida = 1;
    memset(e->reservat, 0, sizeof e->reservat);
    if (DonaResolucionsExtremes(seccio, prefix, nullptr, nullptr, fitxer_capa, &e->resolucio_minima,
                                &e->resolucio_maxima)) {
        e->resolucio_minima = 0;
        e->resolucio_maxima = 900000000;
    }
    uint32_t n = 0;
    double *res = DonaLlistaResolucions(seccio, prefix, fitxer_capa, &n);
    // A layer without a resolution list is not an error: the entry counts as read and no level is
    // added.
    if (res == nullptr || n == 0) {
        free(res);
        return 0;
    }
    // Coarsest first; this order fixes the index that levels and matrices share.
    std::sort(res, res + n, [](double a, double b) { return a > b; });
    free(e->nivells);
    e->nivells = static_cast<NIVELL_RESOLUCIO *>(calloc(n, sizeof(NIVELL_RESOLUCIO)));
    if (e->nivells == nullptr) {
        free(res);
        MostraMissatgeErrorId(264);
        return 1;
    }
    e->n_nivells = e->capacitat_nivells = n;
    // Only a set without matrices gets them here. A set that already has some keeps them, and the
    // folder check below tests that its identifiers agree with this entry's levels.
    if (joc && joc->matrius == nullptr) {
        joc->matrius = static_cast<MATRIU_TESSELS *>(calloc(n, sizeof(MATRIU_TESSELS)));
        if (joc->matrius == nullptr) {
            free(res);
            MostraMissatgeErrorId(264);
            return 1;
        }
        joc->n_matrius = joc->capacitat_matrius = n;
    }
    // 0 stands for a CRS not known yet; the first level file that reveals one sets both joc->crs
    // and the factor.
    double factor = joc && !EsCadenaBuida(joc->crs) ? DonaFactorEscalaCRS(joc->crs, 0) : 0;
    int resultat = 0;
    for (uint32_t i = 0; i < n && resultat == 0; i++) {
        NIVELL_RESOLUCIO &nv = e->nivells[i];
        nv.resolucio = res[i];
        // A level whose match is worse than RESOLUCIO_PROPERA keeps its resolution but fills no
        // matrix.
        if (DonaFitxerResolucio(fitxer_capa, seccio, nullptr, nullptr, nullptr, nullptr, nullptr, prefix, res[i], res[i],
                                nullptr, nullptr, nullptr, nullptr, nv.fitxer, 1) > RESOLUCIO_PROPERA)
            continue;
        char treball[MAX_PATH];
        // Parameters are replaced in a copy, so nv.fitxer keeps its %name% marks.
        memcpy(treball, nv.fitxer, sizeof treball);
        SubstitueixParametresPerDefecte(treball, parametres, n_parametres, fitxer_capa);
        if (joc && EsCadenaBuida(joc->crs) && DonaCRSLlistaFitxers(treball, joc->crs, sizeof joc->crs))
            factor = DonaFactorEscalaCRS(joc->crs, 0);
        if (format == nullptr && joc == nullptr) continue;
        // The first line of the level file is taken as the image path; the string is owned here,
        // so each way out of the loop body from now on frees it.
        char *imatge = LlegeixPrimeraLiniaFitxer(treball);
        if (imatge == nullptr) {
            resultat = 1;
            break;
        }
        if (format) {
            const char *f = FormatDeImatge(imatge);
            if (f == nullptr) {
                free(imatge);
                resultat = 1;
                break;
            }
            // The caller's buffer must hold 18 characters: "application/x-img" is 17 plus the
            // terminator. Each level overwrites it, so the last one read decides.
            snprintf(format, 18, "%s", f);
        }
        if (joc && i < joc->n_matrius) {
            MATRIU_TESSELS &m = joc->matrius[i];
            const std::string carpeta = CarpetaContenidora(imatge);
            if (!EsCadenaBuida(m.identificador) && strcasecmp(m.identificador, carpeta.c_str()) != 0) {
                free(imatge);
                resultat = 1;
                break;
            }
            snprintf(m.identificador, sizeof m.identificador, "%s", carpeta.c_str());
            int32_t w = 0, h = 0;
            // A tile whose size cannot be read would divide by zero below.
            const int mides = DonaMidesImatge(imatge, &w, &h);
            if (mides != 0 || w <= 0 || h <= 0) {
                free(imatge);
                resultat = 1;
                break;
            }
            m.amplada_tessela = static_cast<uint32_t>(w);
            m.alcada_tessela = static_cast<uint32_t>(h);
            m.denominador_escala = res[i] * factor;
            // Starts inverted, so an envelope that is never filled fails the Min <= Max test and
            // leaves the matrix size and corner untouched.
            ENVOLUPANT env{2.9e301, -2.9e301, 2.9e301, -2.9e301};
            if (CalculaEnvolupantLlistaFitxers(&env, treball) == 0 && env.MinX <= env.MaxX && env.MinY <= env.MaxY) {
                joc->envolupant.MinX = std::min(joc->envolupant.MinX, env.MinX);
                joc->envolupant.MaxX = std::max(joc->envolupant.MaxX, env.MaxX);
                joc->envolupant.MinY = std::min(joc->envolupant.MinY, env.MinY);
                joc->envolupant.MaxY = std::max(joc->envolupant.MaxY, env.MaxY);
                // Rounds to whole tiles: with 256-pixel tiles at 10 m a tile spans 2560 m, so an
                // extent of 10240 m gives 4 columns.
                m.amplada_matriu = static_cast<uint32_t>(std::lround((env.MaxX - env.MinX) / (w * res[i])));
                m.alcada_matriu = static_cast<uint32_t>(std::lround((env.MaxY - env.MinY) / (h * res[i])));
                m.vora_superior = env.MaxY;
                m.vora_esquerra = env.MinX;
            }
        }
        free(imatge);
    }
    free(res);
    return resultat;
}
