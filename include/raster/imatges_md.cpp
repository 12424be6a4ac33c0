// Layer metadata of pictures: see imatges_md.h.
#include "raster/imatges_md.h"

#include <cstdlib>
#include <cstring>

#include "rel/odbc_dbf.h"
#include "general/missatge.h"
#include "jpeg/jpeg_qx.h"
#include "jpeg/png_qx.h"
#include "metadata/bandesmd.h"
#include "metadata/fitxgeoref.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "metadata/srsrel.h"
#include "rel/BDGneric.h"

namespace {

// Data type of every band of a picture: one byte per value.
constexpr int8_t kCodiByteImatgeImatgesMd = 11;
// Without georeference, in the units the record gives rasters that have none.
constexpr uint8_t kSenseGeoreferencia = 2;

// The cast is unchecked, so md must be a raster record such as Crea returns.
BD_GENERICA *BandesImatgesMd(METADADES_CAPA *md) { return static_cast<BD_GENERICA *>(md->taula.descriptor); }

// The first band placed by the world file beside the picture, when there is one; the other bands take its
// grid.
void Georeferencia(METADADES_CAPA *md)
{
    DESCRIPCIO_BANDA *b = BandesImatgesMd(md)->banda;
    // A reference, so the reader below writes the envelope straight into band 0 and the loop then
    // copies it from there.
    ENVOLUPANT &e = b[0].DescEspacial.env;
    int geografiques = 0;
    // A zero result skips the default reference system and the record keeps the one Crea gave it;
    // it is not reported as a failure.
    if (LlegeixFitxerGeoreferencia(b[0].NomFitxer, b[0].columnes, b[0].files, &e.MinX, &e.MaxX, &e.MinY, &e.MaxY,
                                   &b[0].AmpladaCella, &b[0].AlcadaCella, &geografiques))
        AssignaSRHPerDefecte(md, geografiques);
    // Runs with or without a world file, because it also carries band 0's scan resolution to the
    // others. A three-component JPEG copies to bands 1 and 2; a one-band picture copies nothing.
    for (uint32_t i = 1; i < BandesImatgesMd(md)->nBandes; i++) {
        b[i].DescEspacial.env = e;
        b[i].AmpladaCella = b[0].AmpladaCella;
        b[i].AlcadaCella = b[0].AlcadaCella;
        b[i].ResolucioEscanneigX = b[0].ResolucioEscanneigX;
        b[i].ResolucioEscanneigY = b[0].ResolucioEscanneigY;
    }
    // Left until last, when all the bands hold their final envelope and cell size.
    ActualitzaMetadadesGlobalsDeBandes(md);
}

METADADES_CAPA *Crea(const char *nom, uint32_t bandes, int32_t amplada, int32_t alcada)
{
    METADADES_CAPA *md = CreaMetadadesRaster(kSenseGeoreferencia, nullptr, nullptr, bandes, nom, amplada, alcada, 0,
                                             kCodiByteImatgeImatgesMd, nullptr);
    // The message is shown here, so callers just return 1 on null.
    if (!md) MostraMissatgeErrorId(264);
    return md;
}

} // namespace

int CreaDescripcioRasterDesDeJPEG(const char *nom, METADADES_CAPA **sortida)
{
    return CreaDescripcioRasterDesDeJPEGLlegit(nom, nom, sortida);
}

int CreaDescripcioRasterDesDeJPEGLlegit(const char *nom, const char *llegit, METADADES_CAPA **sortida)
{
    *sortida = nullptr;
    int32_t amplada = 0, alcada = 0, components = 0;
    double res_x = 0, res_y = 0;
    if (DonaInfoImatgeJPEG(llegit, &amplada, &alcada, &components, &res_x, &res_y)) return 1;
    // The component count becomes the band count below, so a four-component JPEG stops here,
    // before there is a record to release.
    if (components != 1 && components != 3) {
        MostraMissatgeError("Espai de color desconegut en el JPEG.");
        return 1;
    }
    // The record is created under nom even when the picture was read from llegit.
    METADADES_CAPA *md = Crea(nom, uint32_t(components), amplada, alcada);
    if (!md) return 1;
    // OrdenaBandesEntradaMosaic tests for this zero and puts 75 in its place.
    md->VisioGeneral.AspectesTecnics.QualitatJPEG = 0; // unknown
    // Only band 0 is set, and it must be before Georeferencia, which copies the resolution to the
    // other bands.
    BandesImatgesMd(md)->banda[0].ResolucioEscanneigX = res_x;
    BandesImatgesMd(md)->banda[0].ResolucioEscanneigY = res_y;
    Georeferencia(md);
    *sortida = md;
    return 0;
}

int CreaDescripcioRasterDesDePNG(const char *nom, METADADES_CAPA **sortida)
{
    *sortida = nullptr;
    int32_t amplada = 0, alcada = 0;
    if (DonaInfoImatgePNG(nom, &amplada, &alcada, nullptr, nullptr, nullptr)) return 1;
    // Three bands whatever the PNG's own colour type, which is not asked for above.
    METADADES_CAPA *md = Crea(nom, 3, amplada, alcada);
    if (!md) return 1;
    Georeferencia(md);
    *sortida = md;
    return 0;
}

int CreaDescripcioRasterDesDeGIF(const char *nom, METADADES_CAPA **sortida)
{
    *sortida = nullptr;
    int32_t amplada = 0, alcada = 0;
    if (DonaInfoImatgeGIF(nom, &amplada, &alcada, nullptr, nullptr, nullptr)) return 1;
    METADADES_CAPA *md = Crea(nom, 1, amplada, alcada);
    if (!md) return 1;
    DESCRIPCIO_BANDA &b = BandesImatgesMd(md)->banda[0];
    // The record owns these texts, so the old ones are freed before being replaced.
    free(b.nom);
    free(b.descriptor);
    b.nom = strdup("COLOR");
    b.descriptor = strdup("COLOR");
    if (!b.nom || !b.descriptor) {
        MostraMissatgeErrorId(264);
        // The caller has not received the record yet, so it is released here and *sortida stays
        // null.
        AlliberaMetadades(md);
        return 1;
    }
    b.ResolucioEscanneigX = b.ResolucioEscanneigY = 0;
    Georeferencia(md);
    *sortida = md;
    return 0;
}
