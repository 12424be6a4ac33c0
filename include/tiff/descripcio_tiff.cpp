// The layer description of a TIFF without a REL, read afresh from its first directory each time.
#include "tiff/descripcio_tiff.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/numeric.h"
#include "jpeg/libtif.h"
#include "metadata/bandesmd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "metadata/srsrel.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"
#include "tiff/blocs_tiff.h"
#include "tiff/capcalera_tiff.h"
#include "tiff/georef_tiff.h"

namespace {

// Builds raster descriptions from a TIFF directory, at two depths. CreaDescripcioRasterDesDeTIFF
// reads the directory itself and returns a whole layer record, with reference system, header lines
// and Exif data; CreaBandesDesDeTIFF takes a directory already read and returns only a band table.
// Both complete band 0 first (placement, NODATA, scan resolution) and then copy the common values
// to the other bands, so anything shared must be set before that copying loop. What is half built
// is released on failure, and the caller's pointer receives the result only at the very end.
const unsigned kMsgMemoriaDescripcioTIFF = 264, kMsgNoDataDescripcioTIFF = 9412,
               kMsgMidaExcessivaDescripcioTIFF = 9442;
const uint8_t kSRHLocalTIFF = 1;

// The copy is made before the old text is released, so a failed strdup leaves the slot as it was.
// The slot must hold null or a text that free accepts, and `text` must not be null.
bool PosaTextBandaTIFF(char **slot, const char *text)
{
    char *nou = strdup(text);
    if (!nou) return false;
    free(*slot);
    *slot = nou;
    return true;
}

// The scan resolution in dots per inch from the directory's unit; 0 when the file does not say.
void ResolucioEscanneigTIFF(const DIRECTORI_TIFF &d, DESCRIPCIO_BANDA *b)
{
    double x = 0, y = 0;
    DonaMidesIResolucioTIFF(&d, nullptr, nullptr, nullptr, &x, &y);
    // Units 2 and 3 are TIFF's inch and centimetre. With another unit, or a zero on one axis, the
    // band's field keeps the value it already had.
    if (d.ResolutionUnit != 2 && d.ResolutionUnit != 3) return;
    if (x) b->ResolucioEscanneigX = x;
    if (y) b->ResolucioEscanneigY = y;
}

// Shared failure exit that returns 1, so that a caller can release everything and leave in one
// statement. `md` is null when the record itself could not be created; `memoria` chooses whether
// the out-of-memory message is shown.
int FallaDescripcioTIFF(DIRECTORI_TIFF *d, METADADES_CAPA *md, bool memoria)
{
    if (memoria) MostraMissatgeErrorId(kMsgMemoriaDescripcioTIFF);
    AlliberaMetadades(md);
    AlliberaDirectoriTIFF(d);
    return 1;
}

} // namespace

int DonaFilaTipusDadaBandaTIFF(const TIPUS_DADA **fila, const DIRECTORI_TIFF *d, uint16_t banda)
{
    if (!d || !fila) return 1;
    // DonaTipusDada answers nonzero when it finds the row, while this function follows the
    // 0-for-success convention, hence the inversion.
    return DonaTipusDada(fila, DonaTipusDadaBandaTIFF(d, banda)) ? 0 : 1;
}

// The directory is a local that is released on each path after the read, whereas the record passes
// to the caller only on success.
int CreaDescripcioRasterDesDeTIFF(const char *nom, METADADES_CAPA **sortida)
{
    if (!sortida) return 1;
    *sortida = nullptr;
    DIRECTORI_TIFF d;
    int16_t r = LlegeixDirectoriTIFF(nom, &d, 1);
    if (r < 0) {
        // A file that could not be opened gets no message from here; the other negative codes are
        // reported. The directory is released in both cases.
        if (r != ERROR_OBRIR_TIFF) MostraErrorCapcaleraTIFF(r);
        AlliberaDirectoriTIFF(&d);
        return 1;
    }
    // The record's sizes are 32-bit signed; and a band per sample only for samples the directory describes,
    // so that a count from the file cannot size the record beyond the file.
    if (d.ImageWidth > (uint32_t)INT32_MAX || d.ImageLength > (uint32_t)INT32_MAX) {
        // Example: a width of 3000000000 exceeds 2147483647 and would turn negative in the int32_t
        // casts below.
        MostraMissatgeErrorId(kMsgMidaExcessivaDescripcioTIFF, nom, std::to_string(d.ImageWidth).c_str(),
                              std::to_string(d.ImageLength).c_str());
        AlliberaDirectoriTIFF(&d);
        return 1;
    }
    // Example: 4 samples with only 3 BitsPerSample entries are refused, while an absent list
    // counts as one entry, so a single sample passes. Refusing zero also guarantees that b[0]
    // exists below.
    if (d.SamplesPerPixel == 0 || d.SamplesPerPixel > (d.nBitsPerSample > 1 ? d.nBitsPerSample : 1)) {
        MostraErrorCapcaleraTIFF(ERROR_ENTRADA_TIFF);
        AlliberaDirectoriTIFF(&d);
        return 1;
    }
    const uint32_t n = d.SamplesPerPixel;
    METADADES_CAPA *md = CreaMetadadesRaster(kSRHLocalTIFF, nullptr, nullptr, n, nom, (int32_t)d.ImageWidth,
                                             (int32_t)d.ImageLength, 1, DonaTipusDadaBandaTIFF(&d, 0), nullptr);
    if (!md) return FallaDescripcioTIFF(&d, nullptr, true);
    // The table and its bands belong to `md`; these pointers are only borrowed, and releasing the
    // record releases them.
    BD_GENERICA *bd = static_cast<BD_GENERICA *>(md->taula.descriptor);
    DESCRIPCIO_BANDA *b = bd->banda;
    if (n > 1)
        for (uint32_t i = 0; i < n; i++) {
            char text[16];
            // Names count from 1: index 0 becomes "1".
            snprintf(text, sizeof text, "%hu", (unsigned short)(i + 1));
            if (!PosaTextBandaTIFF(&b[i].nom, text) || !PosaTextBandaTIFF(&b[i].descriptor, text))
                return FallaDescripcioTIFF(&d, md, true);
            // The band's own description too: the texts that complete a scene (its DIMAP document) read it.
            CopiaCadenaAcotada(b[i].descripcio[0], text, sizeof b[i].descripcio[0]);
            // The list of minimums can be shorter than the number of bands; a band beyond its end
            // keeps the minimum that the record was created with. The maximum is treated alike.
            if (d.SMinSampleValue && i < d.nSMinSampleValue) b[i].estadistics.Minim = d.SMinSampleValue[i];
            if (d.SMaxSampleValue && i < d.nSMaxSampleValue) b[i].estadistics.Maxim = d.SMaxSampleValue[i];
        }

    // Band 0 placed on the ground; the reference system from the keys, or the default one for a world file.
    int geografiques = 0;
    // The returned case tells where the placement came from, and the choice of reference system
    // and the warnings below depend on it.
    GEOREFERENCIA_TIFF cas = AplicaGeoreferenciaTIFF(nom, &d, &b[0].DescEspacial.env, &b[0].AmpladaCella,
                                                     &b[0].AlcadaCella, &b[0].resolucio, &b[0].resolucioY,
                                                     &geografiques);
    if (cas == GEOREF_TIFF_PUNT_LLIGAM) AssignaSRHDesDeEPSGTIFF(&d, md, 1);
    else {
        // The default system goes in first, so that the file's own keys, when the flags say it has
        // them, are applied over it.
        if (cas == GEOREF_TIFF_FITXER_MON) AssignaSRHPerDefecte(md, geografiques);
        if ((cas == GEOREF_TIFF_TRANSFORMACIO || cas == GEOREF_TIFF_FITXER_MON) && (d.FlagsGeoTIFF & GEOTIFF_CLAU_O_ESCALA))
            AssignaSRHDesDeEPSGTIFF(&d, md, 1);
    }
    // Without a georeference the cells are plain pixels, so no ground resolution is kept.
    if (cas == GEOREF_TIFF_PIXELS) b[0].resolucio = b[0].resolucioY = 0;
    AvisaGeoreferenciaNoUsadaTIFF(nom, &d, cas);
    AvisaCellesIllegiblesTIFF(nom, &d);

    // NODATA of band 0, kept out of the value range when it sits at one of its ends.
    if (d.GDALNoData) {
        EstableixNoDataBandaDeText(md, 0, 1, d.GDALNoData, nom);
        // Tested after the call because a text being there does not by itself mean that the band
        // ended up with a NODATA value.
        if (b[0].HiHaNoData) {
            CopiaCadenaAcotada(b[0].DefinicioNoData, FormataMissatge(kMsgNoDataDescripcioTIFF).c_str(),
                               sizeof b[0].DefinicioNoData);
            // Example: a range of 0 to 255 becomes 1 to 255 with NODATA 0, and 0 to 254 with
            // NODATA 255. At most one end moves.
            if (DoublesIguals(b[0].NoData, b[0].estadistics.Minim)) b[0].estadistics.Minim += 1;
            else if (DoublesIguals(b[0].NoData, b[0].estadistics.Maxim)) b[0].estadistics.Maxim -= 1;
        }
    } else
        EstableixNoDataBandaDeText(md, 0, 0, nullptr, nom);
    ResolucioEscanneigTIFF(d, &b[0]);

    // Band 0 is final by now; its placement, resolutions and NODATA hold for the whole image.
    for (uint32_t i = 1; i < n; i++) {
        b[i].DescEspacial.env = b[0].DescEspacial.env;
        b[i].AmpladaCella = b[0].AmpladaCella;
        b[i].AlcadaCella = b[0].AlcadaCella;
        b[i].resolucio = b[0].resolucio;
        b[i].resolucioY = b[0].resolucioY;
        b[i].ResolucioEscanneigX = b[0].ResolucioEscanneigX;
        b[i].ResolucioEscanneigY = b[0].ResolucioEscanneigY;
        CopiaCadenaAcotada(b[i].UnitatsResolucio, b[0].UnitatsResolucio, sizeof b[i].UnitatsResolucio);
        if (b[0].HiHaNoData) {
            EstableixNoDataBandaDeText(md, i, 1, b[0].TextNoData, nom);
            CopiaCadenaAcotada(b[i].DefinicioNoData, b[0].DefinicioNoData, sizeof b[i].DefinicioNoData);
        } else
            EstableixNoDataBandaDeText(md, i, 0, nullptr, nom);
    }
    // Comes after the band loop because the layer-wide values are refreshed from the bands.
    ActualitzaMetadadesGlobalsDeBandes(md);
    EscriuLiniesCapcaleraTIFF(&d, md);
    // The directory must still be alive here, since the Exif and GPS data are taken from it. A
    // failure drops the record without the memory message.
    if (!OmpleMetadadesExifGPSTIFF(&d, md)) return FallaDescripcioTIFF(&d, md, false);
    AlliberaDirectoriTIFF(&d);
    *sortida = md;
    return 0;
}

namespace {

// The row of the data-type table of band i and its bytes per row.
void TipusBandaTIFF(DESCRIPCIO_BANDA *b, const DIRECTORI_TIFF *d, uint16_t i)
{
    // Needs `columnes` already set, as the row size depends on it. An unknown code leaves a null
    // row, and a row size that cannot be computed leaves BytesPerFila unchanged.
    const int8_t codi = DonaTipusDadaBandaTIFF(d, i);
    if (!DonaTipusDada(&b->TipusDada, codi)) b->TipusDada = nullptr;
    uint32_t bytes = 0;
    if (DonaBytesPerFila(&bytes, codi, b->columnes)) b->BytesPerFila = bytes;
}

bool CopiaTextBandaTIFF(char **slot, const char *text)
{
    // A null text counts as success and leaves the slot alone, so optional names need no test in
    // the caller.
    return !text || PosaTextBandaTIFF(slot, text);
}

} // namespace

// The directory is only read and stays the caller's. The size and sample checks match those of the
// layer description, so the casts to int32_t and the access to b[0] hold here too.
int CreaBandesDesDeTIFF(BD_GENERICA **sortida, const DIRECTORI_TIFF *d, const char *nom, const char *unitats)
{
    if (!sortida) return 1;
    *sortida = nullptr;
    if (!d || d->ImageWidth > (uint32_t)INT32_MAX || d->ImageLength > (uint32_t)INT32_MAX || !d->SamplesPerPixel ||
        d->SamplesPerPixel > (d->nBitsPerSample > 1 ? d->nBitsPerSample : 1))
        return 1;
    BD_GENERICA *bd = CreaBDGenerica();
    if (!bd) return 1;
    const uint32_t n = d->SamplesPerPixel;
    bd->banda = CreaBandes(n);
    if (!bd->banda) {
        AlliberaBDGenerica(bd);
        return 1;
    }
    // The count is set once the array exists, so the table never claims bands it does not have.
    bd->nBandes = n;
    auto falla = [&]() {
        MostraMissatgeErrorId(kMsgMemoriaDescripcioTIFF);
        AlliberaBDGenerica(bd);
        return 1;
    };
    DESCRIPCIO_BANDA *b = bd->banda;
    if (!CopiaTextBandaTIFF(&b[0].NomFitxer, nom) || !PosaTextBandaTIFF(&b[0].nom, "1") ||
        !PosaTextBandaTIFF(&b[0].descriptor, "1"))
        return falla();
    // The table itself takes the file name only when a single band makes both the same thing.
    if (n == 1 && nom && !CopiaTextBandaTIFF(&bd->NomFitxer, nom)) return falla();
    b[0].canal = 0;
    b[0].columnes = (int32_t)d->ImageWidth;
    b[0].files = (int32_t)d->ImageLength;
    // A directory without sample limits gives 0 to 255.
    b[0].estadistics.Minim = d->SMinSampleValue && d->nSMinSampleValue ? d->SMinSampleValue[0] : 0;
    b[0].estadistics.Maxim = d->SMaxSampleValue && d->nSMaxSampleValue ? d->SMaxSampleValue[0] : 255;
    b[0].visible = 1;
    b[0].TractamentVariable = 3;
    TipusBandaTIFF(&b[0], d, 0);
    CopiaCadenaAcotada(b[0].unitats, unitats ? unitats : "DN", sizeof b[0].unitats);
    if (unitats) CopiaCadenaAcotada(b[0].UnitatsResolucio, unitats, sizeof b[0].UnitatsResolucio);
    // A null name is passed as an empty one. The last argument is null because no reference system
    // is chosen here, so whether the coordinates are geographic is not needed.
    AplicaGeoreferenciaTIFF(b[0].NomFitxer ? b[0].NomFitxer : "", d, &b[0].DescEspacial.env, &b[0].AmpladaCella,
                            &b[0].AlcadaCella, &b[0].resolucio, &b[0].resolucioY, nullptr);
    // NODATA from the GDAL text, kept out of the value range as the layer description keeps it.
    if (d->GDALNoData) {
        EstableixNoDataBanda(&b[0], 1, d->GDALNoData, FormataMissatge(kMsgNoDataDescripcioTIFF).c_str());
        if (b[0].HiHaNoData) {
            if (DoublesIguals(b[0].NoData, b[0].estadistics.Minim)) b[0].estadistics.Minim += 1;
            else if (DoublesIguals(b[0].NoData, b[0].estadistics.Maxim)) b[0].estadistics.Maxim -= 1;
        }
    } else
        EstableixNoDataBanda(&b[0], 0, nullptr, nullptr);
    ResolucioEscanneigTIFF(*d, &b[0]);
    for (uint32_t i = 1; i < n; i++) {
        char text[16];
        snprintf(text, sizeof text, "%u", i + 1);
        if (!CopiaTextBandaTIFF(&b[i].NomFitxer, nom) || !PosaTextBandaTIFF(&b[i].nom, text) ||
            !PosaTextBandaTIFF(&b[i].descriptor, text))
            return falla();
        // Channels count from 0 while names count from 1: the third band is channel 2, named "3".
        b[i].canal = i;
        b[i].columnes = b[0].columnes;
        b[i].files = b[0].files;
        // The fallback is band 0's minimum after its NODATA adjustment. Example: with no limits in
        // the file and NODATA 0, band 0 starts at 1 and the other bands inherit 1.
        b[i].estadistics.Minim = d->SMinSampleValue && i < d->nSMinSampleValue ? d->SMinSampleValue[i] : b[0].estadistics.Minim;
        b[i].estadistics.Maxim = d->SMaxSampleValue && i < d->nSMaxSampleValue ? d->SMaxSampleValue[i] : b[0].estadistics.Maxim;
        b[i].visible = 1;
        b[i].TractamentVariable = b[0].TractamentVariable;
        TipusBandaTIFF(&b[i], d, (uint16_t)i);
        CopiaCadenaAcotada(b[i].unitats, b[0].unitats, sizeof b[i].unitats);
        CopiaCadenaAcotada(b[i].UnitatsResolucio, b[0].UnitatsResolucio, sizeof b[i].UnitatsResolucio);
        b[i].DescEspacial.env = b[0].DescEspacial.env;
        b[i].AmpladaCella = b[0].AmpladaCella;
        b[i].AlcadaCella = b[0].AlcadaCella;
        b[i].resolucio = b[0].resolucio;
        b[i].resolucioY = b[0].resolucioY;
        EstableixNoDataBanda(&b[i], b[0].HiHaNoData, b[0].HiHaNoData ? b[0].TextNoData : nullptr,
                             b[0].HiHaNoData ? b[0].DefinicioNoData : nullptr);
        b[i].ResolucioEscanneigX = b[0].ResolucioEscanneigX;
        b[i].ResolucioEscanneigY = b[0].ResolucioEscanneigY;
    }
    *sortida = bd;
    return 0;
}
