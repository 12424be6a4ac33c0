// The situation map of a metadata document: a GetMap request to a web map service for the layer's
// surroundings, the picture embedded as base64 data with a translucent rectangle over the layer. The
// services are tried in order; a service that cannot be reached or cannot reproject moves on to the next.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cgi/b64.h"
#include "cgi/qxs_qxn.h"
#include "cgi/utilweb.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/internet.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/numeric.h"
#include "general/temporal.h"
#include "mdhtml/htm_md_icones.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_valors.h"
#include "refsys/f_snyder.h"
#include "metadata/metadades.h"
#include "refsys/crea_sr.h"
#include "refsys/ids_sr.h"
#include "refsys/transf_sr.h"
#include "rel/BDGneric.h"

// Turns the layer's extent into a small HTML map. For each service in turn the box is widened,
// limited to the world, moved to the service's reference system and measured in pixels; the
// picture is then downloaded to a temporary file, embedded and overlaid with a rectangle. A
// problem of one service goes on to the next, while a problem that the others would share, such as
// a layer system that cannot be made, ends with an empty value. Both settings here must be filled
// by the host before the first call, as an empty list gives no map.
SERVEIS_MAPA_SITUACIO ServeisMapaSituacioMD = {0, nullptr};
int32_t AmpladaMapaSituacioMD = 200;

namespace {

// Rejects infinities, NaN and the missing value in either sign. The comparison is relative,
// because at that magnitude the absolute epsilon would be too small to absorb rounding.
bool EsValorDefinitMapa(double v)
{
    if (std::isinf(v) || std::isnan(v)) return false;
    for (double lim : {NO_DEFINIT_MD, -NO_DEFINIT_MD})
        if (std::fabs(v - lim) <= 25 * DBL_EPSILON * std::fabs(lim)) return false;
    return true;
}

// Releases a system made here (never the record's cached one).
struct SistemaPropiMapa {
    SISTEMA_REFERENCIA *sr = nullptr;
    // True only for a system created here; the cached one belongs to the record and must outlive
    // this object.
    bool propi = false;
    ~SistemaPropiMapa()
    {
        if (propi && sr) AlliberaSistemaReferencia(sr);
    }
};

// The layer's system: the record's cached one, else one made once from its identifier.
bool SistemaCapaMapa(const METADADES_CAPA *md, SistemaPropiMapa *s, int flags)
{
    // Later services reuse the system found by the first; flags therefore matter only on the call
    // that creates it.
    if (s->sr) return true;
    if (md->SRH.SistemaReferencia) {
        s->sr = md->SRH.SistemaReferencia;
        return true;
    }
    s->sr = CreaSistemaReferencia(md->SRH.HorizontalSystemIdentifier, nullptr, nullptr, flags);
    s->propi = s->sr != nullptr;
    return s->sr != nullptr;
}

// The map box clamped to the world in geographic degrees; false when the round trip cannot be made.
bool LimitaAlMon(const METADADES_CAPA *md, SistemaPropiMapa *capa, ENVOLUPANT *mapa, bool *error_fatal)
{
    // An extent already in geographic degrees needs no round trip, and t stays null through the
    // rest of the function.
    const bool geo = strcasecmp(md->SRH.HorizontalSystemIdentifier, "lat/long-WGS84") == 0;
    TRANSFORMACIO_COORD *t = nullptr;
    SISTEMA_REFERENCIA *wgs = nullptr;
    if (!geo) {
        if (!SistemaCapaMapa(md, capa, 0)) {
            *error_fatal = true;
            return false;
        }
        wgs = CreaSistemaReferencia("lat/long-WGS84", nullptr, nullptr, 0);
        if (!wgs) return false;
        t = CreaTransformacio(capa->sr, wgs, TRANSF_DIRECTA | TRANSF_INVERSA);
        if (!t) {
            AlliberaSistemaReferencia(wgs);
            return false;
        }
        TransformaEnvolupant(t, mapa, TRANSF_PUNT_DIRECTE);
    }
    auto limita = [](double *v, double lim, bool minim) {
        // A limit met within rounding is left as it is. Otherwise a MinX of -185 becomes -180 and
        // a MaxX of 170 is kept.
        if (DoublesIguals(*v, lim)) return;
        if (minim ? *v < lim : *v > lim) *v = lim;
    };
    limita(&mapa->MinX, -180, true);
    limita(&mapa->MaxX, 180, false);
    limita(&mapa->MinY, -90, true);
    limita(&mapa->MaxY, 90, false);
    if (t) {
        // Brings the limited box back to the layer's system, which is what the caller expects in
        // both branches.
        TransformaEnvolupant(t, mapa, 0);
        AlliberaTransformacio(t);
        AlliberaSistemaReferencia(wgs);
    }
    return true;
}

void TipusImatgeMapa(const std::string &peticio, const char **extensio, const char **tipus)
{
    // The query reader takes a modifiable buffer, so it works on a copy of the request.
    std::string copia = peticio;
    char format[261];
    *extensio = ".png";
    *tipus = "image/png";
    if (!DonaValorParametreQuery(format, sizeof format, "FORMAT", copia.data(), 0, QUERY_SENSE_MAJUSCULES)) return;
    // The form with ';' accepts a format followed by parameters. An unrecognised or absent FORMAT
    // keeps the PNG values set above.
    if (strcasecmp(format, "image/gif") == 0 || strncasecmp(format, "image/gif;", 10) == 0 ||
        strcasecmp(format, "GIF") == 0) {
        *extensio = ".gif";
        *tipus = "image/gif";
    } else if (strcasecmp(format, "image/jpeg") == 0 || strncasecmp(format, "image/jpeg;", 11) == 0 ||
               strcasecmp(format, "JPEG") == 0) {
        *extensio = ".jpg";
        *tipus = "image/jpeg";
    }
}

std::string ImatgePlantillaMapa(const char *nom)
{
    std::string cami = nom;
    if (DirectoriPlantillaMD[0] != '\0' && !ComposaCamiCopia(DirectoriPlantillaMD, nom, true, &cami))
        return std::string();
    char *b64 = LlegeixFitxerEnBase64(cami.c_str(), nullptr, nullptr, nullptr);
    std::string r = b64 ? b64 : "";
    free(b64);
    return r;
}

} // namespace

// Returns the fragment for the first service that delivers a picture, or CadenaBuidaMD. A band
// number is honoured only for a band table; for other layers the extent of the whole layer is
// used.
char *DonaMapaSituacio(const METADADES_CAPA *md, int32_t banda)
{
    if (md == nullptr || ServeisMapaSituacioMD.n == 0 || AmpladaMapaSituacioMD <= 0) return CadenaBuidaMD;
    if (md->SRH.tipus != SRH_CARTOGRAFIC) return CadenaBuidaMD;
    // The layer's extent, or the band's own one when a band of a band table is asked for.
    ENVOLUPANT capa0 = md->DescEspacial.env;
    const bool taula_bandes = md->taula.descriptor && md->taula.TipusBD == BD_BANDES;
    if (banda >= 0 && taula_bandes) {
        const BD_GENERICA *bd = DonaBandesCapa(md);
        if (!bd || !bd->banda || static_cast<uint32_t>(banda) >= bd->nBandes) return CadenaBuidaMD;
        capa0 = bd->banda[banda].DescEspacial.env;
    }
    // A single undefined edge leaves no box to draw, so this is settled before any network use.
    for (double v : {capa0.MinX, capa0.MaxX, capa0.MinY, capa0.MaxY})
        if (!EsValorDefinitMapa(v)) return CadenaBuidaMD;
    if (!HiHaConnexioInternet()) return CadenaBuidaMD;
    // Declared outside the loop so that the layer's system is made at most once and released on
    // every return.
    SistemaPropiMapa sistema_capa;
    for (uint32_t s = 0; s < ServeisMapaSituacioMD.n; s++) {
        const char *servei = ServeisMapaSituacioMD.peticions ? ServeisMapaSituacioMD.peticions[s] : nullptr;
        if (servei == nullptr) continue;
        std::string copia = servei;
        char crs[80];
        // Both parameter names are tried; a request with neither gives no system for the box and
        // is skipped.
        if (!DonaValorParametreQuery(crs, sizeof crs, "SRS", copia.data(), 0, QUERY_SENSE_MAJUSCULES) &&
            !DonaValorParametreQuery(crs, sizeof crs, "CRS", copia.data(), 0, QUERY_SENSE_MAJUSCULES))
            continue;
        uint32_t major, minor, tercer;
        DonaVersioServeiURL(servei, "WMS", &major, &minor, &tercer);
        // Must be asked before the next line rewrites crs in place, since axis order is judged on
        // the code as the service writes it.
        const bool invertit = EsCRSAmbEixosInvertits("WMS", crs, major, minor, tercer);
        ConverteixAIdGeodes(crs, sizeof crs, nullptr, ID_GEODES_ACCEPTA_CATALEG);
        ENVOLUPANT capa = capa0, mapa = capa0;
        // The margin is 15% of the extent on each side: a layer 100 wide gets a map 130 wide.
        const double dx = (capa.MaxX - capa.MinX) * 0.3 * 0.5, dy = (capa.MaxY - capa.MinY) * 0.3 * 0.5;
        mapa.MinX -= dx, mapa.MaxX += dx, mapa.MinY -= dy, mapa.MaxY += dy;
        bool fatal = false;
        if (!LimitaAlMon(md, &sistema_capa, &mapa, &fatal)) {
            if (fatal) return CadenaBuidaMD;
            continue;
        }
        if (strcasecmp(md->SRH.HorizontalSystemIdentifier, crs) != 0) {
            if (!SistemaCapaMapa(md, &sistema_capa, CREA_SR_MISSATGES)) return CadenaBuidaMD;
            SISTEMA_REFERENCIA *desti = CreaSistemaReferencia(crs, nullptr, nullptr, CREA_SR_MISSATGES);
            if (!desti) continue;
            TRANSFORMACIO_COORD *t = CreaTransformacio(sistema_capa.sr, desti, TRANSF_DIRECTA);
            if (!t) {
                AlliberaSistemaReferencia(desti);
                continue;
            }
            // Layer box and map box go through the same transformation, so that the rectangle can
            // be placed by simple proportion.
            TransformaEnvolupant(t, &capa, TRANSF_PUNT_DIRECTE);
            TransformaEnvolupant(t, &mapa, TRANSF_PUNT_DIRECTE);
            AlliberaTransformacio(t);
            AlliberaSistemaReferencia(desti);
        }
        const double W = mapa.MaxX - mapa.MinX, H = mapa.MaxY - mapa.MinY;
        // Written as a negation so that NaN from a failed projection is rejected as well as zero
        // or negative sizes.
        if (!(W > 0) || !(H > 0)) continue;
        const int L = AmpladaMapaSituacioMD;
        int amplada, alcada;
        // The longer side takes the configured length and the other keeps the proportion: W 130, H
        // 65 and L 200 give 200 by 100 pixels.
        if (H >= W) {
            alcada = L;
            amplada = static_cast<int>(std::lround(L * W / H));
        } else {
            amplada = L;
            alcada = static_cast<int>(std::lround(L * H / W));
        }
        // A very narrow extent can round to 0 pixels, which would make an invalid request.
        if (amplada < 1) amplada = 1;
        if (alcada < 1) alcada = 1;
        // Edges are rounded outwards, with vertical ones counted from the bottom. For a layer from
        // 0 to 100 in a map from -15 to 115 and 200 pixels wide, esquerra is 23 and dreta 177.
        int esquerra = static_cast<int>(std::floor((capa.MinX - mapa.MinX) * amplada / W));
        int dreta = static_cast<int>(std::floor((capa.MaxX - mapa.MinX) * amplada / W + 1));
        int baix = static_cast<int>(std::floor((capa.MinY - mapa.MinY) * alcada / H));
        int dalt = static_cast<int>(std::floor((capa.MaxY - mapa.MinY) * alcada / H + 1));
        // The layer can stick out of a map that was limited to the world, so the rectangle is cut
        // to the picture.
        if (esquerra < 0) esquerra = 0;
        if (dreta > amplada) dreta = amplada;
        if (baix < 0) baix = 0;
        if (dalt > alcada) dalt = alcada;
        std::string peticio = servei;
        if (peticio.empty() || peticio.back() != '&') peticio += "&";
        const std::string x0 = TextSignificatiuSenseZeros(mapa.MinX), x1 = TextSignificatiuSenseZeros(mapa.MaxX);
        const std::string y0 = TextSignificatiuSenseZeros(mapa.MinY), y1 = TextSignificatiuSenseZeros(mapa.MaxY);
        // Services with inverted axes expect the second coordinate first, in both corners.
        peticio += "BBOX=" + (invertit ? y0 + "," + x0 + "," + y1 + "," + x1 : x0 + "," + y0 + "," + x1 + "," + y1) +
                   "&WIDTH=" + std::to_string(amplada) + "&HEIGHT=" + std::to_string(alcada);
        const char *extensio, *tipus;
        TipusImatgeMapa(peticio, &extensio, &tipus);
        char carpeta[MAX_PATH];
        DonaDirectoriTemporal(carpeta);
        if (AccesFitxer(carpeta, 0) != 0) {
            MostraMissatgeError((FormataMissatge(108) + ": " + carpeta).c_str());
            return CadenaBuidaMD;
        }
        // A name no other process can foresee, made by creating the file: a link planted under it is never
        // followed by the download.
        char *temporal = ReservaNomFitxerUnic(carpeta, (std::string("WMSTMP_") + extensio).c_str(), 8, 0);
        if (temporal == nullptr) return CadenaBuidaMD;
        int baixada;
        {
            SilenciMissatges silenci(true); // a failed download moves on without a word
            baixada = PeticioHTTPGet(temporal, nullptr, peticio.c_str(), nullptr, OBERTURA_INTERNET_RECARREGA,
                                     nullptr, 0, 0);
        }
        // The reserved file exists even when the download fails, so it is deleted before trying
        // the next service.
        if (baixada != 0) {
            if (AccesFitxer(temporal, 0) == 0) EsborraFitxer(temporal);
            free(temporal);
            continue;
        }
        char *mapa_b64 = LlegeixFitxerEnBase64(temporal, nullptr, nullptr, nullptr);
        EsborraFitxer(temporal);
        free(temporal);
        if (mapa_b64 == nullptr) return CadenaBuidaMD;
        // This one picture is stretched to draw both the border lines and the translucent filling.
        const std::string vora = ImatgePlantillaMapa("c_situacio.gif");
        if (vora.empty()) {
            free(mapa_b64);
            return CadenaBuidaMD;
        }
        // The two rows taken off are the top and bottom lines, drawn on their own below.
        const int w = dreta - esquerra, h = dalt - baix - 2;
        char cap[512];
        std::string html;
        // Only the short heads pass through cap; the base64 text is appended to the string
        // directly, as it would be cut at 512 bytes.
        snprintf(cap, sizeof cap,
                 "<div style=\"position:relative\"><div id=\"situacio\" style=\"position:absolute;left:0px;top:0px;"
                 "width:%ldpx;height:%ldpx;visibility:visible;\"><img src=\"data:%s;base64,",
                 (long)L, (long)L, tipus);
        html = cap;
        html += mapa_b64;
        free(mapa_b64);
        // Pages count from the top and dalt from the bottom, hence alcada - dalt: with 100 and 89
        // the rectangle starts 11 pixels down.
        snprintf(cap, sizeof cap,
                 "\"></div><div id=\"rectangle\" style=\"position:absolute;left:%dpx;top:%dpx;width:%ldpx;height:%ldpx;"
                 "visibility:visible;\"><table border=0 cellspacing=0 cellpadding=0><tr><td colspan=3>",
                 esquerra, alcada - dalt, (long)L, (long)L);
        html += cap;
        auto img = [&](int height, int width, bool opac) {
            html += "<img src=\"data:image/gif;base64," + vora + "\" height=" + std::to_string(height) +
                    " width=" + std::to_string(width) + (opac ? " style=\"opacity:0.2\"" : "") + ">";
        };
        img(1, w, false);
        html += "</td></tr><tr><td>";
        img(h, 1, false);
        html += "</td><td>";
        // The filling is 2 pixels narrower than w to leave room for the side lines, so the three
        // cells add up to the width of the top line.
        img(h, w - 2, true);
        html += "</td><td>";
        img(h, 1, false);
        html += "</td></tr><tr><td colspan=3>";
        img(1, w, false);
        html += "</td></table></div></div>";
        return CopiaValorMD(html);
    }
    return CadenaBuidaMD;
}
