// GeoTIFF georeference and reference system. Every EPSG code goes through the reference-system catalogue:
// there is no table of codes here.
#include "tiff/georef_tiff.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "general/cadenes.h"
#include "general/unitats.h"
#include "geometry/env.h"
#include "jpeg/libtif.h"
#include "metadata/bandesmd.h"
#include "metadata/fitxgeoref.h"
#include "metadata/metadades.h"
#include "metadata/srhciclat.h"
#include "refsys/ids_sr.h"
#include "refsys/llistes_sr.h"
#include "rel/BDGneric.h"

namespace {

bool NoNulGeorefTIFF(double v) { return std::fabs(v) > 25 * DBL_EPSILON; }

} // namespace

GEOREFERENCIA_TIFF AplicaGeoreferenciaTIFF(const char *nom, const DIRECTORI_TIFF *d, ENVOLUPANT *env,
                                           double *amplada_cella, double *alcada_cella, double *pas_x,
                                           double *pas_y, int *geografiques)
{
    ENVOLUPANT e{};
    double cw = 1, ch = 1, px = 1, py = -1;
    int geo = 0;
    GEOREFERENCIA_TIFF cas;
    if (d->FlagsGeoTIFF == (GEOTIFF_CLAU_O_ESCALA | GEOTIFF_PUNT_LLIGAM)) {
        cas = GEOREF_TIFF_PUNT_LLIGAM;
        cw = px = d->PixelScaleX;
        ch = py = d->PixelScaleY;
        const bool punt = d->GTRasterType == 2; // RasterPixelIsPoint: the tie point is a cell's centre
        e.MinX = punt ? d->TiePointX - cw / 2 : d->TiePointX;
        e.MaxY = punt ? d->TiePointY + ch / 2 : d->TiePointY;
    } else if (d->ModelTransformation[0] > 0 && NoNulGeorefTIFF(d->ModelTransformation[0]) &&
               d->ModelTransformation[5] < 0 && NoNulGeorefTIFF(d->ModelTransformation[5])) {
        cas = GEOREF_TIFF_TRANSFORMACIO;
        cw = px = d->ModelTransformation[0];
        py = d->ModelTransformation[5];
        ch = -py;
        e.MinX = d->ModelTransformation[3];
        e.MaxY = d->ModelTransformation[7];
    } else {
        cas = LlegeixFitxerGeoreferencia(nom, (int)d->ImageWidth, (int)d->ImageLength, &e.MinX, &e.MaxX, &e.MinY,
                                         &e.MaxY, &cw, &ch, &geo)
                  ? GEOREF_TIFF_FITXER_MON
                  : GEOREF_TIFF_PIXELS;
        px = cw;
        py = -ch;
    }
    if (cas == GEOREF_TIFF_PUNT_LLIGAM || cas == GEOREF_TIFF_TRANSFORMACIO) {
        e.MaxX = d->ImageWidth ? e.MinX + double(d->ImageWidth) * cw : e.MinX;
        e.MinY = d->ImageLength ? e.MaxY - double(d->ImageLength) * ch : e.MaxY;
    }
    if (env) *env = e;
    if (amplada_cella) *amplada_cella = cw;
    if (alcada_cella) *alcada_cella = ch;
    if (pas_x) *pas_x = px;
    if (pas_y) *pas_y = py;
    if (geografiques) *geografiques = geo;
    return cas;
}

int DonaGeoreferenciaTIFF(const char *nom, const DIRECTORI_TIFF *d, ENVOLUPANT *env, double *amplada_cella,
                          double *alcada_cella, double *pas_x)
{
    double px = 0;
    if (AplicaGeoreferenciaTIFF(nom, d, env, amplada_cella, alcada_cella, &px, nullptr, nullptr) !=
            GEOREF_TIFF_FITXER_MON &&
        pas_x)
        *pas_x = px;
    return 0;
}

void AssignaSRHDesDeEPSGTIFF(const DIRECTORI_TIFF *d, METADADES_CAPA *md, int per_defecte)
{
    if (!d || !md) return;
    char *id = md->SRH.HorizontalSystemIdentifier;
    char actual[sizeof md->SRH.HorizontalSystemIdentifier];
    CopiaCadenaAcotada(actual, id, sizeof actual);
    TreuBlancsExtrems(actual);
    if (!actual[0] || !_stricmp(actual, "plane")) {
        char nou[sizeof md->SRH.HorizontalSystemIdentifier] = "";
        const uint16_t pcs = d->ProjectedCSType, gcs = d->GeographicType;
        uint16_t codi = 0;
        if (pcs >= 1 && pcs <= 32766) codi = pcs;
        else if (pcs == 32767 || gcs < 4200 || gcs > 4999) {
            if (!per_defecte) return;
            char unitats[MIDA_UNITATS_MD];
            DonaSistemaReferenciaPerDefecte(nou, unitats);
        } else
            codi = gcs;
        if (codi) {
            snprintf(nou, sizeof nou, "EPSG:%hu", codi);
            // An official code the catalogue does not know is kept as its bare number.
            if (!ConverteixAIdGeodes(nou, sizeof nou, nullptr, 0)) snprintf(nou, sizeof nou, "%hu", codi);
        }
        AssignaSRHMetadades(md, nou);
        if (DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0))
            CopiaCadenaAcotada(b->UnitatsResolucio, md->SRH.unitats, sizeof b->UnitatsResolucio);
    }
    // Empty units are as unknown as "unknown" itself.
    char u_actual[MIDA_UNITATS_MD];
    CopiaCadenaAcotada(u_actual, md->SRH.unitats, sizeof u_actual);
    if (TreuBlancsExtrems(u_actual)[0] && !EsUnitatDesconeguda(u_actual)) return;
    const uint16_t u = d->ProjLinearUnits;
    char unitats[MIDA_UNITATS_MD];
    if (u == 0) {
        if (!per_defecte) return;
        char sistema[sizeof md->SRH.HorizontalSystemIdentifier];
        DonaSistemaReferenciaPerDefecte(sistema, unitats);
    } else if (u >= 9000 && u <= 9199) {
        snprintf(unitats, sizeof unitats, "EPSG:%hu", u);
        NormalitzaNomUnitatLongitud(unitats, sizeof unitats);
    } else
        snprintf(unitats, sizeof unitats, "%hu", u);
    CopiaCadenaAcotada(md->SRH.unitats, unitats, sizeof md->SRH.unitats);
}
