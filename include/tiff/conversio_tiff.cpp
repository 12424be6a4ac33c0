// Helpers of the conversion of a TIFF into the product's rasters.
#include "tiff/conversio_tiff.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "jpeg/libtif.h"
#include "metadata/bandesmd.h"
#include "metadata/Fmetadata_exactitud.h"
#include "metadata/fitxgeoref.h"
#include "metadata/llegeixmd.h"
#include "metadata/mdraster.h"
#include "metadata/srhciclat.h"
#include "metadata/metadades.h"
#include "metadata/srsrel.h"
#include "dbf/odbc_dbf.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"
#include "general/camins.h"
#include "general/docxml.h"
#include "general/fitxer.h"
#include "tiff/capcalera_tiff.h"
#include "tiff/dimap.h"
#include "metadata/catgoria.h"
#include "tiff/georef_tiff.h"

namespace {

const unsigned kMsgNoDataIncorrecteTIFF = 990, kMsgMemoriaConversioTIFF = 264, kMsgDefinicioNoDataTIFF = 9412;

// Both sides are compared as unsigned bytes, so a code written as 251 matches the int8_t that
// holds it as -5.
bool EsCodiTIFF(int8_t codi, std::initializer_list<int> codis)
{
    for (int c : codis)
        if ((uint8_t)codi == (uint8_t)c) return true;
    return false;
}

// The tolerance is relative, 25 epsilons of the larger magnitude, and `eps` must be that of the
// type the value was stored in. The exact comparison comes first and settles two zeros.
bool IgualsTipusTIFF(double a, double b, double eps)
{
    return a == b || std::fabs(a - b) <= 25 * eps * std::fmax(std::fabs(a), std::fabs(b));
}

// A double's integer part, when it is one an integer sample can hold.
bool PartEnteraTIFF(double v, int64_t *e)
{
    // The limits lie just inside the int64_t range, since converting a double beyond it is
    // undefined. The condition is written negated so that a NaN, which fails both comparisons, is
    // rejected too. On false *e is not written.
    if (!(v > -9.2e18 && v < 9.2e18)) return false;
    *e = (int64_t)v;
    return true;
}

} // namespace

// The compressed code is the plain one with its sign changed: 5 pairs with 251, which an int8_t
// holds as -5. The sample format matters just for 2 and 4 bytes, and a null pointer counts as
// format 1. Sizes other than 1, 2 and 4 give the 8-byte codes. For example 2 bytes of format 1
// give 5, and 2 bytes of format 2 give 2.
int8_t DonaTipusIMGDeMostraTIFF(int rle, uint32_t bytes_mostra, const uint16_t *format)
{
    const uint16_t f = format ? *format : 1;
    int8_t pla, comprimit;
    if (bytes_mostra == 1) pla = 1, comprimit = (int8_t)255;
    else if (bytes_mostra == 2) {
        if (f == 1) pla = 5, comprimit = (int8_t)251;
        else pla = 2, comprimit = (int8_t)254;
    } else if (bytes_mostra == 4) {
        if (f == 3) pla = 4, comprimit = (int8_t)252;
        else pla = 3, comprimit = (int8_t)253;
    } else
        pla = 8, comprimit = (int8_t)248;
    return rle ? comprimit : pla;
}

// `mida` is the full size of the buffer. Without room for the four characters and the terminator,
// the name comes back unchanged. The pointer returned is the one received.
char *AfegeixExtensioTIF(char *nom, size_t mida)
{
    if (!nom) return nullptr;
    const char *punt = strrchr(nom, '.');
    // A separator after the last dot means that the dot belongs to a folder, as in "v1.0/image",
    // and the name has no extension.
    const char *barra = strpbrk(punt ? punt : "", "\\/");
    if (punt && !barra && strlen(punt + 1) <= 7 &&
        (!_stricmp(punt + 1, "tif") || !_stricmp(punt + 1, "tiff") || !_stricmp(punt + 1, "geotiff")))
        return nom;
    // An extension other than the three accepted is kept and added to: "image.v2" becomes
    // "image.v2.tif".
    if (strlen(nom) + 4 < mida) strcat(nom, ".tif");
    return nom;
}

// Returns 1 only when the type has no default value to give. A text that is absent, "nan" or not a
// number leaves *te_nodata at 0 and is no error. *nodata_fitxer means something just when
// *te_nodata is 1.
int LlegeixNoDataTIFF(DIRECTORI_TIFF *d, int8_t codi, int *te_nodata, int *segon, double *nodata_fitxer,
                      double *nodata_defecte, char **text_defecte)
{
    *te_nodata = 0;
    if (segon) *segon = 0;
    // The number is read before the text is trimmed below, so the trimming changes the text kept
    // in the directory and not the value.
    if (d->GDALNoData && _stricmp(d->GDALNoData, "nan") != 0 && sscanf(d->GDALNoData, "%lf", nodata_fitxer) == 1)
        *te_nodata = 1;
    if (d->GDALNoData) {
        if (EsCodiTIFF(codi, {0, 10})) {
            // A bit band's text without its trailing decimal zeros.
            char *t = d->GDALNoData;
            // The test for a point protects whole numbers: "1.00" becomes "1", while "10" keeps
            // its zero.
            if (strchr(t, '.')) {
                size_t n = strlen(t);
                while (n && t[n - 1] == '0') t[--n] = 0;
                if (n && t[n - 1] == '.') t[--n] = 0;
            }
        }
        // A value the type cannot hold marks no cell of the file: moved into the range (-1 to 127 on a byte
        // band) it would mark real ones.
        double lo, hi;
        const double v = *nodata_fitxer;
        // A range whose top is below FLT_MAX is treated as that of an integer type, where a value
        // with decimals matches no cell: 12.5 on a byte band is dropped, as is -1.
        if (*te_nodata && DonaRangTipusDada(codi, &lo, &hi) &&
            (v < lo || v > hi || (hi < double(FLT_MAX) && v != std::floor(v))))
            *te_nodata = 0;
    }
    if (DonaNoDataPerDefecte(codi, nodata_defecte, text_defecte)) {
        MostraMissatgeErrorId(kMsgNoDataIncorrecteTIFF);
        return 1;
    }
    return 0;
}

// With `guarda` and a directory, the directory receives its own copy and the caller still owns
// *text; a null *text clears the directory's value. Otherwise *text is freed and set to null, and
// the directory is not touched.
void GuardaNoDataTIFF(DIRECTORI_TIFF *d, int guarda, char **text)
{
    if (!text) return;
    if (guarda && d) {
        // The copy is made before the old text is freed, so the source can still be read even if
        // both pointers are the same.
        char *copia = *text ? strdup(*text) : nullptr;
        free(d->GDALNoData);
        d->GDALNoData = copia;
        return;
    }
    free(*text);
    *text = nullptr;
}

// Takes one cell of the band into its minimum and maximum, unless it is a no-data cell. `valor` is
// written to as well: a floating-point cell that is not finite, or that holds the file's no-data,
// becomes the output no-data. Integer cells are left as they are. Formats and sizes not handled
// here do not count. The caller must set starting limits, because they are only ever widened.
void ActualitzaMinMaxBandaTIFF(const DIRECTORI_TIFF *d, uint16_t banda, uint32_t bytes_mostra, int usa_nodata_fitxer,
                               double nodata_fitxer, int *substituit, double nodata_sortida, void *valor,
                               double *minims, double *maxims, int usa_nodata_sortida)
{
    // A band beyond the formats listed counts as format 1, unsigned integer.
    const uint16_t format = d->SampleFormat && banda < d->nSampleFormat ? d->SampleFormat[banda] : 1;
    double v;
    if ((format == 1 || format == 2) && (bytes_mostra == 1 || bytes_mostra == 2 || bytes_mostra == 4)) {
        // 64 bits hold both the unsigned and the signed 4-byte values, so one comparison serves
        // them all.
        int64_t e;
        if (format == 1) {
            if (bytes_mostra == 1) e = *static_cast<uint8_t *>(valor);
            else if (bytes_mostra == 2) e = *static_cast<uint16_t *>(valor);
            else e = *static_cast<uint32_t *>(valor);
        } else {
            if (bytes_mostra == 1) e = *static_cast<int8_t *>(valor);
            else if (bytes_mostra == 2) e = *static_cast<int16_t *>(valor);
            else e = *static_cast<int32_t *>(valor);
        }
        int64_t n;
        // On unsigned bytes the comparison is made modulo 256: an output no-data of -1 matches a
        // cell of 255. For the other integers -1 must match as it is.
        if (usa_nodata_sortida && PartEnteraTIFF(nodata_sortida, &n) &&
            (format == 1 && bytes_mostra == 1 ? (uint8_t)n == (uint8_t)e : n == e))
            return;
        if (usa_nodata_fitxer && PartEnteraTIFF(nodata_fitxer, &n) && n == e) return;
        v = (double)e;
    } else if (format == 3 && (bytes_mostra == 4 || bytes_mostra == 8)) {
        const bool f32 = bytes_mostra == 4;
        v = f32 ? (double)*static_cast<float *>(valor) : *static_cast<double *>(valor);
        // A cell already holding the output no-data is skipped before the replacement, so it does
        // not set *substituit.
        if (v == nodata_sortida) return;
        // The epsilon follows the size of the cell, since a no-data read from text as a double
        // seldom equals its float rounding exactly: 0.1 read as a float differs from 0.1 by about
        // 1.5e-9.
        if (!std::isfinite(v) || (usa_nodata_fitxer && IgualsTipusTIFF(v, nodata_fitxer, f32 ? FLT_EPSILON : DBL_EPSILON))) {
            if (f32) *static_cast<float *>(valor) = (float)nodata_sortida;
            else *static_cast<double *>(valor) = nodata_sortida;
            // The flag is set and not cleared here, so it gathers the result of many calls; the
            // caller sets it to zero first.
            if (substituit) *substituit = 1;
            return;
        }
    } else
        return;
    // Two independent tests, because the first valid cell has to set both limits.
    if (v < minims[banda]) minims[banda] = v;
    if (v > maxims[banda]) maxims[banda] = v;
}

// Returns 0 when a georeference was found and 1 otherwise. The caller gives the name without its
// TIFF extension, as ".tif" is added here. `carpeta`, when given, replaces the folder of the name.
int CompletaRelRasterDesDeTIFF(METADADES_CAPA *md, const char *nom, const char *carpeta)
{
    DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0);
    if (!b || !nom) return 1;
    char cami[MAX_PATH];
    CopiaCadenaAcotada(cami, nom, sizeof cami);
    AfegeixExtensioTIF(cami, sizeof cami);
    if (carpeta) {
        const char *barra = strrchr(cami, '\\');
        const char *barra2 = strrchr(cami, '/');
        // The name starts after the later of the two kinds of separator. With the folder "C:\mon",
        // the image "D:\fotos\a.tif" is looked for as "C:\mon\a.tif".
        const char *fitxer = barra2 > barra ? barra2 + 1 : barra ? barra + 1 : cami;
        std::string compost = std::string(carpeta);
        if (!compost.empty() && compost.back() != '\\' && compost.back() != '/') compost += '\\';
        compost += fitxer;
        CopiaCadenaAcotada(cami, compost.c_str(), sizeof cami);
    }
    ENVOLUPANT &e = b->DescEspacial.env;
    int geografiques = 0;
    // The number of columns and rows goes in with the path, so the band must already have its
    // size. Failure returns before the reference system and the resolution are touched.
    if (!LlegeixFitxerGeoreferencia(cami, b->columnes, b->files, &e.MinX, &e.MaxX, &e.MinY, &e.MaxY, &b->AmpladaCella,
                                    &b->AlcadaCella, &geografiques))
        return 1;
    AssignaSRHPerDefecte(md, geografiques);
    b->resolucio = b->AmpladaCella;
    return 0;
}

// Exchanges the first and third bands and leaves the second in place. A layer that is not of type
// BD_BANDES or has fewer than three bands is left alone. A second call on the same layer would
// exchange them back.
void ReordenaBandesSPOT(METADADES_CAPA *md)
{
    if (!md || md->taula.TipusBD != BD_BANDES) return;
    BD_GENERICA *bd = static_cast<BD_GENERICA *>(md->taula.descriptor);
    if (!bd || bd->nBandes < 3) return;
    if (IntercanviaBandes(bd, 0, 2)) return;
    // After the bands, the two descriptors are exchanged on their own. Just the pointers move, so
    // no text is copied or freed.
    char *t = bd->banda[0].descriptor;
    bd->banda[0].descriptor = bd->banda[2].descriptor;
    bd->banda[2].descriptor = t;
}

// A document given by the caller takes precedence over the search beside the image. Finding none
// returns 0, as the document is optional.
int CercaMetadadesDIMAP(METADADES_CAPA *md, const char *imatge, const char *dimap)
{
    std::string document;
    if (dimap)
        document = dimap;
    else if (imatge) {
        // The image's own name with ".dim", else "Metadata.dim" in its folder.
        const std::string propi = NomSenseExtensio(imatge) + ".dim";
        char carpeta[MAX_PATH];
        ExtreuDirectori(carpeta, sizeof carpeta, imatge);
        // The file name is joined directly to the folder, so the folder must end in a separator.
        AfegeixSeparadorFinal(carpeta);
        const std::string comu = std::string(carpeta) + "Metadata.dim";
        if (AccesFitxer(propi.c_str(), 4) == 0)
            document = propi;
        else if (AccesFitxer(comu.c_str(), 4) == 0)
            document = comu;
    }
    if (document.empty()) return 0;
    // The bands take the SPOT order only for a document that can be read: one that cannot leaves the
    // layer as it was (its reading below reports it).
    DOCUMENT_XML prova;
    char error[1024];
    const bool llegible = ObreDocumentXML(&prova, document.c_str(), nullptr, error, 0) == 0;
    // The trial document is released whether it opened or not; the real reading below opens the
    // file by itself.
    AlliberaDocumentXML(&prova);
    if (llegible) ReordenaBandesSPOT(md);
    // A document that is there but cannot be read is a failure the caller learns of, not an empty success.
    return OmpleMDDesDeXMLSpot(document.c_str(), md);
}

namespace {

// What a readable metadata source gives the new record; false when memory failed (reported).
bool PrenFontMetadadesTIFF(METADADES_CAPA *md, const METADADES_CAPA *font, char *titol)
{
    // "*" tells CreaRelRasterDesDeTIFF to keep the title copied from the source. The caller's
    // buffer is overwritten and needs room for two characters.
    if (titol) strcpy(titol, "*");
    CopiaCadenaAcotada(md->identificacio.DatasetTitle[0], font->identificacio.DatasetTitle[0],
                       sizeof md->identificacio.DatasetTitle[0]);
    AssignaSRHMetadades(md, font->SRH.HorizontalSystemIdentifier);
    CopiaCadenaAcotada(md->SRH.unitats, font->SRH.unitats, sizeof md->SRH.unitats);
    DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0);
    const DESCRIPCIO_BANDA *f = DonaBandaMD(font, 0);
    // Without a band on either side, the title and the reference system are what the record
    // receives, and that is no failure.
    if (!b || !f) return true;
    b->DescEspacial.env = f->DescEspacial.env;
    b->AmpladaCella = f->AmpladaCella;
    b->AlcadaCella = f->AlcadaCella;
    b->resolucio = f->resolucio;
    const std::string posicional = DonaTextErrorPosicional(font, 0), valor = DonaTextErrorBanda(font, 0);
    if (AfegeixErrorPosicionalHoritzontal(&b->QualitatHoritzontal, posicional.c_str(), font->SRH.unitats) ||
        AfegeixErrorRelatiu(&b->qualitat, valor.c_str(), f->unitats))
        return false;
    EstableixNoDataBandaDeValor(md, 0, f->HiHaNoData, f->NoData, f->DefinicioNoData);
    // Join tables belong to a band that is shown with them (visibility 3).
    if (f->visible != 3 || !f->NTaulesAssociades || !f->TaulesAssociades) return true;
    b->visible = 3;
    // The entries start as zeros and the count is set before they are filled, so after a failed
    // copy the caller frees a record whose remaining tables are empty and not garbage.
    b->TaulesAssociades = static_cast<BD_TAULA *>(calloc(f->NTaulesAssociades, sizeof(BD_TAULA)));
    if (!b->TaulesAssociades) {
        MostraMissatgeErrorId(kMsgMemoriaConversioTIFF);
        return false;
    }
    b->NTaulesAssociades = f->NTaulesAssociades;
    for (uint32_t i = 0; i < f->NTaulesAssociades; i++)
        if (CopiaBD(&b->TaulesAssociades[i], &f->TaulesAssociades[i])) {
            MostraMissatgeErrorId(kMsgMemoriaConversioTIFF);
            return false;
        }
    return true;
}

} // namespace

// Builds a one-band record, adding sources in an order that matters: the metadata source first,
// then the title, the georeference, the header texts and the no-data. The caller owns the record
// returned; null means failure. The directory is modified too: a no-data text the band cannot use
// is removed from it.
METADADES_CAPA *CreaRelRasterDesDeTIFF(DIRECTORI_TIFF *d, const char *nom_tipus, char *titol, double minim,
                                       double maxim, const char *raster, const char *tiff, const char *carpeta_mon,
                                       const char *font_metadades)
{
    const TIPUS_DADA *fila = nullptr;
    // The record takes its sizes as int32_t, so larger images are refused before the conversion
    // could turn them negative.
    if (!d || !nom_tipus || !DonaTipusDadaDeNom(&fila, nom_tipus) || d->ImageWidth > (uint32_t)INT32_MAX ||
        d->ImageLength > (uint32_t)INT32_MAX) {
        MostraMissatgeErrorId(kMsgMemoriaConversioTIFF);
        return nullptr;
    }
    METADADES_CAPA *md = CreaMetadadesRaster(1, "plane", "pixels", 1, raster, (int32_t)d->ImageWidth,
                                             (int32_t)d->ImageLength, 1, fila->codi, nullptr);
    if (!md) {
        MostraMissatgeErrorId(kMsgMemoriaConversioTIFF);
        return nullptr;
    }
    DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0);
    b->estadistics.Minim = minim;
    b->estadistics.Maxim = maxim;
    CopiaCadenaAcotada(b->unitats, "DN", sizeof b->unitats);
    if (font_metadades) {
        METADADES_CAPA *font = nullptr;
        // A source that cannot be read does not stop the work: what it produced is released and
        // the record keeps its initial values.
        if (!(LlegeixMetadades(font_metadades, &font, nullptr, 0) & MD_ERROR) && font) {
            bool ok = PrenFontMetadadesTIFF(md, font, titol);
            AlliberaMetadades(font);
            if (!ok) {
                AlliberaMetadades(md);
                return nullptr;
            }
        } else
            AlliberaMetadades(font);
        b = DonaBandaMD(md, 0);
    }
    // "*" is the mark PrenFontMetadadesTIFF leaves when the source's title has been taken; another
    // text replaces that title.
    if (titol && strcmp(titol, "*") != 0)
        CopiaCadenaAcotada(md->identificacio.DatasetTitle[0], titol, sizeof md->identificacio.DatasetTitle[0]);
    double x = 0, y = 0;
    DonaMidesIResolucioTIFF(d, nullptr, nullptr, nullptr, &x, &y);
    // Zero means the file gave no resolution on that axis, and the band's value stays.
    if (x) b->ResolucioEscanneigX = x;
    if (y) b->ResolucioEscanneigY = y;
    // GeoTIFF georeference first; without it, the world file of the TIFF.
    double pas_x = 0;
    // This comes after the metadata source, so a georeference of the file itself takes precedence
    // over the one copied.
    GEOREFERENCIA_TIFF cas = AplicaGeoreferenciaTIFF("", d, &b->DescEspacial.env, &b->AmpladaCella, &b->AlcadaCella,
                                                     &pas_x, nullptr, nullptr);
    if (cas == GEOREF_TIFF_PUNT_LLIGAM || cas == GEOREF_TIFF_TRANSFORMACIO) {
        b->resolucio = pas_x;
        // A tie point brings its reference system in each case, a transformation just when the
        // flag is present.
        if (cas == GEOREF_TIFF_PUNT_LLIGAM || (d->FlagsGeoTIFF & GEOTIFF_CLAU_O_ESCALA)) AssignaSRHDesDeEPSGTIFF(d, md, 1);
    } else {
        bool mon = false;
        if (tiff) {
            std::string sense = tiff;
            size_t punt = sense.find_last_of('.'), barra = sense.find_last_of("\\/");
            // The extension is cut because CompletaRelRasterDesDeTIFF adds ".tif": "a.tiff" goes
            // in as "a" and is looked for as "a.tif". The dot must come after the last separator,
            // or a folder such as "v1.0" would be cut.
            if (punt != std::string::npos && (barra == std::string::npos || punt > barra)) sense.resize(punt);
            mon = CompletaRelRasterDesDeTIFF(md, sense.c_str(), carpeta_mon) == 0;
        }
        // GeoTIFF tags that place the image in a way the grid cannot hold are said, not dropped silently.
        if (!mon) AvisaGeoreferenciaNoUsadaTIFF(tiff, d, cas);
    }
    EscriuLiniesCapcaleraTIFF(d, md);
    if (d->GDALNoData) {
        // Both conditions are needed: the call must succeed and the band must end up with a
        // no-data value. Otherwise the text leaves the directory, so that later users of it do not
        // see a value the band lacks.
        if (EstableixNoDataBandaDeText(md, 0, 1, d->GDALNoData, tiff) == 0 && b->HiHaNoData)
            CopiaCadenaAcotada(b->DefinicioNoData, FormataMissatge(kMsgDefinicioNoDataTIFF).c_str(),
                               sizeof b->DefinicioNoData);
        else {
            free(d->GDALNoData);
            d->GDALNoData = nullptr;
        }
    } else
        EstableixNoDataBandaDeText(md, 0, 0, nullptr, tiff);
    // The band must be complete by now, as the global data are derived from the bands.
    ActualitzaMetadadesGlobalsDeBandes(md);
    if (!OmpleMetadadesExifGPSTIFF(d, md)) {
        AlliberaMetadades(md);
        return nullptr;
    }
    return md;
}

// Picks the type name from the sample size, the format of the first band and the compression, and
// leaves the rest to CreaRelRasterDesDeTIFF. For example 2 bytes of format 1 with `rle` give
// "uinteger-RLE". A combination without a name returns null with no message.
METADADES_CAPA *CreaRelRasterTIFFPerTipus(DIRECTORI_TIFF *d, int rle, uint32_t bytes_mostra, char *titol,
                                          double minim, double maxim, const char *raster, const char *tiff,
                                          const char *carpeta_mon, const char *font_metadades)
{
    if (!d) return nullptr;
    const uint16_t f = d->SampleFormat && d->nSampleFormat ? d->SampleFormat[0] : 1;
    const char *nom;
    switch (bytes_mostra) {
    case 1: nom = rle ? "byte-RLE" : "byte"; break;
    case 2: nom = f == 1 ? (rle ? "uinteger-RLE" : "uinteger") : (rle ? "integer-RLE" : "integer"); break;
    case 4: nom = f == 3 ? (rle ? "real-RLE" : "real") : (rle ? "long-RLE" : "long"); break;
    // Uncompressed 8-byte samples are "double" whatever their format; compressed ones need format
    // 3.
    case 8: nom = rle ? (f == 3 ? "double-RLE" : nullptr) : "double"; break;
    default: nom = nullptr;
    }
    if (!nom) return nullptr;
    return CreaRelRasterDesDeTIFF(d, nom, titol, minim, maxim, raster, tiff, carpeta_mon, font_metadades);
}

// Describes an image without georeference, in pixel units. The columns and rows must be filled in
// beforehand, since the extent comes from them: 640 by 480 gives X from 0 to 640 and Y from 0 to
// 480, which agrees with the resolution of 1.
void OmpleDocRasterPerDefecteTIFF(DOC_RASTER *doc)
{
    if (!doc) return;
    CopiaCadenaAcotada(doc->SistemaReferencia, "plane", sizeof doc->SistemaReferencia);
    CopiaCadenaAcotada(doc->UnitatsReferencia, "pixels", sizeof doc->UnitatsReferencia);
    doc->UnitatDistancia = 1;
    doc->MinX = 0;
    doc->MaxX = doc->columnes;
    doc->MinY = 0;
    doc->MaxY = doc->files;
    CopiaCadenaAcotada(doc->ErrorPosicio, "unknown", sizeof doc->ErrorPosicio);
    CopiaCadenaAcotada(doc->resolucio, "1", sizeof doc->resolucio);
    CopiaCadenaAcotada(doc->UnitatsValor, "unknown", sizeof doc->UnitatsValor);
    CopiaCadenaAcotada(doc->ErrorValor, "unknown", sizeof doc->ErrorValor);
    CopiaCadenaAcotada(doc->ValorIndicador, "none", sizeof doc->ValorIndicador);
    doc->IndicadorNumeric = 0;
    CopiaCadenaAcotada(doc->DefinicioIndicador, "none", sizeof doc->DefinicioIndicador);
}
