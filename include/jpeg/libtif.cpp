// TIFF bridges over libtiff. libtiff's own messages are kept from the console: failures reach the
// caller as codes, and are shown here once.
#include "jpeg/libtif.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <tiffio.h>

#include "general/fitxer.h"
#include "general/missatge.h"

namespace {

#define TIFF_BYTE 15
#define ERROR_LLEGIR_TIFF (-1)

int SilenciaTIFF(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

constexpr int kMidaImatgeExcessiva = 9442;

struct InfoTIFF {
    uint32_t amplada, alcada;
    uint16_t mostres, bits, format;
    uint16_t unitat;
    float res_x, res_y;
};

// libtiff reads through the stream the library opened, so names resolve as every other file's do.
tmsize_t LlegeixFlux(thandle_t h, void *dades, tmsize_t n)
{
    return n < 0 ? -1 : (tmsize_t)fread(dades, 1, (size_t)n, static_cast<FILE *>(h));
}

tmsize_t NoEscriuFlux(thandle_t, void *, tmsize_t)
{
    return -1;
}

toff_t SaltaFlux(thandle_t h, toff_t posicio, int des_de)
{
    FILE *f = static_cast<FILE *>(h);
    if (_fseeki64(f, (int64_t)posicio, des_de) != 0) return (toff_t)-1;
    return (toff_t)_ftelli64(f);
}

int TancaFlux(thandle_t h)
{
    return fclose(static_cast<FILE *>(h));
}

toff_t MidaFlux(thandle_t h)
{
    FILE *f = static_cast<FILE *>(h);
    int64_t ara = _ftelli64(f);
    if (ara < 0 || _fseeki64(f, 0, SEEK_END) != 0) return 0;
    int64_t mida = _ftelli64(f);
    _fseeki64(f, ara, SEEK_SET);
    return mida < 0 ? 0 : (toff_t)mida;
}

int NoMapaFlux(thandle_t, tdata_t *, toff_t *)
{
    return 0;
}

void NoDesmapaFlux(thandle_t, tdata_t, toff_t) {}

// 0, ERROR_OBRIR_TIFF (reported) or ERROR_LLEGIR_TIFF.
int LlegeixInfoTIFF(const char *nom, int mostrar_missatges, InfoTIFF *info)
{
    FILE *f = ObreFitxer(nom, "rb");
    if (!f) {
        if (mostrar_missatges) MostraMissatgeErrorId(3, nom);
        return ERROR_OBRIR_TIFF;
    }
    TIFFOpenOptions *opcions = TIFFOpenOptionsAlloc();
    if (!opcions) {
        fclose(f);
        return ERROR_LLEGIR_TIFF;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(opcions, SilenciaTIFF, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opcions, SilenciaTIFF, nullptr);
    // A failed open leaves the stream to us; TIFFClose closes it through TancaFlux.
    TIFF *tif = TIFFClientOpenExt(nom, "rm", f, LlegeixFlux, NoEscriuFlux, SaltaFlux, TancaFlux, MidaFlux,
                                  NoMapaFlux, NoDesmapaFlux, opcions);
    TIFFOpenOptionsFree(opcions);
    if (!tif) {
        fclose(f);
        return ERROR_LLEGIR_TIFF;
    }
    int resultat = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &info->amplada) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &info->alcada))
        resultat = ERROR_LLEGIR_TIFF;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &info->mostres);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &info->bits);
    if (!TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &info->format)) info->format = 0;
    if (!TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &info->unitat)) info->unitat = 0;
    if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &info->res_x)) info->res_x = 0;
    if (!TIFFGetField(tif, TIFFTAG_YRESOLUTION, &info->res_y)) info->res_y = 0;
    TIFFClose(tif); // closes the stream
    return resultat;
}

void MostraErrorTIFF(int codi)
{
    char text[256];
    snprintf(text, sizeof text, "%s= %d\n", FormataMissatge(7660).c_str(), codi);
    MostraMissatgeError(text);
}

// The value group of the product's codes by sample format and bytes per sample; the container digit 5.
int8_t CodiTipusTIFF(const InfoTIFF &info)
{
    unsigned bytes = info.bits / 8u;
    switch (info.format) {
    case 0:
    case SAMPLEFORMAT_UINT:
        if (bytes == 1) return 15;
        if (bytes == 2) return 55;
        break;
    case SAMPLEFORMAT_INT:
        if (bytes == 2) return 25;
        if (bytes == 4) return 35;
        break;
    case SAMPLEFORMAT_IEEEFP:
        if (bytes == 4) return 45;
        if (bytes == 8) return 85;
        break;
    default:
        break;
    }
    return TIFF_BYTE;
}

} // namespace

int8_t DonaTipusDadaTIFF(const char *nom, uint16_t banda, int mostrar_missatges)
{
    if (!nom) return TIFF_BYTE;
    InfoTIFF info{};
    int resultat = LlegeixInfoTIFF(nom, mostrar_missatges, &info);
    if (resultat) {
        if (resultat != ERROR_OBRIR_TIFF) MostraErrorTIFF(resultat);
        return TIFF_BYTE;
    }
    // Every sample of a TIFF directory has the same format and depth.
    if (banda >= info.mostres) return TIFF_BYTE;
    return CodiTipusTIFF(info);
}

int DonaInfoImatgeTIFF(const char *nom, int32_t *columnes, int32_t *files, int32_t *bandes, double *res_x,
                       double *res_y, int mostrar_missatges)
{
    if (!nom) return 1;
    InfoTIFF info{};
    int resultat = LlegeixInfoTIFF(nom, mostrar_missatges, &info);
    if (resultat) {
        if (resultat != ERROR_OBRIR_TIFF && mostrar_missatges) MostraErrorTIFF(resultat);
        return 1;
    }
    // Sizes are handed back as 32-bit signed values: a larger one would read as a negative size.
    if (info.amplada > (uint32_t)INT32_MAX || info.alcada > (uint32_t)INT32_MAX) {
        if (mostrar_missatges)
            MostraMissatgeErrorId(kMidaImatgeExcessiva, nom, std::to_string(info.amplada).c_str(),
                                  std::to_string(info.alcada).c_str());
        return 1;
    }
    if (columnes) *columnes = int32_t(info.amplada);
    if (files) *files = int32_t(info.alcada);
    if (bandes) *bandes = info.mostres;
    double factor = info.unitat == RESUNIT_CENTIMETER ? 2.54 : info.unitat == RESUNIT_INCH ? 1.0 : 0.0;
    if (res_x) *res_x = info.res_x * factor;
    if (res_y) *res_y = info.res_y * factor;
    return 0;
}
