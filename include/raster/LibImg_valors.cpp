// Values of rows: the internal NODATA value and the substitutions around it, the tolerant comparisons of
// the raster code and the minimum and maximum of a row.
#include "raster/LibImg.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "metadata/bandesmd.h"
#include "metadata/catgoria.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"

namespace {

const unsigned kCasNoPrevistLibImgValors = 480;
const char kDefinicioNoData[] = "NODATA";

// The real type's NODATA: the single-precision constant 0xFE1F7DB7, widened.
double NoDataReal()
{
    uint32_t bits = 0xFE1F7DB7u;
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// The plain type of a code (packed forms and image-container codes of a type behave as the type); -1 for
// the codes without a default NODATA.
int TipusBase(int8_t tipus)
{
    switch (tipus) {
    case 0: case 10: return 0;
    case 1: case -1: case 12: case 13: case 14: case 15: return 1;
    case 2: case -2: case 22: case 23: case 24: case 25: return 2;
    case 3: case -3: case 32: case 33: case 34: case 35: return 3;
    case 4: case -4: case 42: case 43: case 44: case 45: return 4;
    case 5: case -5: case 52: case 53: case 54: case 55: return 5;
    case 8: case -8: case 82: case 83: case 84: case 85: return 8;
    default: return -1;
    }
}

bool EsTipusDouble(int8_t tipus)
{
    return TipusBase(tipus) == 8;
}

// Replaces each cell equal to the NODATA value (the double rule for double bands, else the float rule).
void SubstitueixIguals(double *fila, int32_t columnes, double nodata, int8_t tipus)
{
    if (EsTipusDouble(tipus)) {
        for (int32_t k = 0; k < columnes; k++)
            if (SonIgualsDoubleIMG(fila[k], nodata)) fila[k] = NODATA_INTERN_IMG;
    } else if (std::isfinite(nodata)) {
        for (int32_t k = 0; k < columnes; k++)
            fila[k] = SonIgualsFloatANombreIMG(fila[k], nodata) ? NODATA_INTERN_IMG : fila[k];
    } else {
        for (int32_t k = 0; k < columnes; k++)
            if (SonIgualsFloatIMG(fila[k], nodata)) fila[k] = NODATA_INTERN_IMG;
    }
}

bool HiHaNoDataIntern(const double *fila, int32_t columnes)
{
    bool hi_ha = false;
    for (int32_t k = 0; k < columnes; k++) hi_ha |= SonIgualsFloatANombreIMG(fila[k], NODATA_INTERN_IMG);
    return hi_ha;
}

void PosaNoData(double *fila, int32_t columnes, double nodata)
{
    for (int32_t k = 0; k < columnes; k++) fila[k] = SonIgualsFloatANombreIMG(fila[k], NODATA_INTERN_IMG) ? nodata : fila[k];
}

// A number read from a flag value text; false when the text holds none (an empty or unreadable text is no
// NODATA value, rather than 0).
bool LlegeixNombreLibImgValors(const char *text, double *v)
{
    if (!text) return false;
    char *final = nullptr;
    errno = 0;
    double d = strtod(text, &final);
    if (final == text) return false;
    while (*final == ' ' || *final == '\t' || *final == '\r' || *final == '\n') final++;
    if (*final) return false;
    *v = d;
    return true;
}

size_t Amplada(int base)
{
    switch (base) {
    case 1: return 1;
    case 2: case 5: return 2;
    case 3: case 4: return 4;
    default: return 8;
    }
}

} // namespace

// Either value NaN or infinite. A NaN NODATA value marks the NaN cells: two NaNs are the same value here, a
// NaN and a number never. Under the float rule two infinities of either sign are equal, under the double
// rule any two values that are not numbers.
bool SonIgualsNoFinitsIMG(double a, double b, bool senzilla)
{
    if (!senzilla) {
        bool ea = !std::isfinite(a), eb = !std::isfinite(b);
        return ea && eb;
    }
    bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb) return na && nb;
    return std::isinf(a) && std::isinf(b);
}

int DonaNoDataPerDefecteTipus(int8_t tipus, double *nodata)
{
    switch (TipusBase(tipus)) {
    case 0: *nodata = 0; return 0;
    case 1: *nodata = 255; return 0;
    case 2: *nodata = -32768; return 0;
    case 3: *nodata = -2147483648.0; return 0;
    case 4: *nodata = NoDataReal(); return 0;
    case 5: *nodata = 65535; return 0;
    case 8: *nodata = NODATA_INTERN_IMG; return 0;
    default: MostraMissatgeErrorId(kCasNoPrevistLibImgValors); return 1;
    }
}

int CalculaMinMaxFilaIMG(int8_t tipus, int32_t columnes, const void *fila, double *minim, double *maxim,
                         const double *nodata)
{
    int base = tipus == 10 ? -1 : TipusBase(tipus);
    if (base < 0 || (tipus > 5 && tipus != 8)) {
        MostraMissatgeErrorId(kCasNoPrevistLibImgValors);
        return 1;
    }
    bool enter = base != 4 && base != 8;
    auto compta = [&](double v) {
        if (nodata && (enter ? v == *nodata : SonIgualsFloatIMG(v, *nodata))) return;
        if (v < *minim) *minim = v;
        if (v > *maxim) *maxim = v;
    };
    const unsigned char *b = (const unsigned char *)fila;
    if (base == 0) {
        for (int32_t k = 0; k < columnes; k++) compta((b[k / 8] >> (k % 8)) & 1);
        return 0;
    }
    size_t s = Amplada(base);
    if (tipus == TIPUS_IMG_DOUBLE && nodata && std::isfinite(*nodata)) {
        // Rows of doubles against a NODATA number, the form every band takes in a mosaic: the float rule
        // written without branches (a NaN fails every comparison; an infinity is never equal to a number).
        const double n = *nodata;
        double mn = *minim, mx = *maxim;
        for (int32_t k = 0; k < columnes; k++) {
            double v;
            memcpy(&v, b + (size_t)k * 8, 8);
            if (!SonIgualsFloatANombreIMG(v, n)) {
                mn = v < mn ? v : mn;
                mx = v > mx ? v : mx;
            }
        }
        *minim = mn;
        *maxim = mx;
        return 0;
    }
    if (tipus > 0) {
        for (int32_t k = 0; k < columnes; k++) compta(ValorCellaIMG(base, b + (size_t)k * s));
        return 0;
    }
    // Packed: each run once, each literal value once, never past the row's cells.
    size_t p = 0;
    for (int32_t cel = 0; cel < columnes;) {
        unsigned c = b[p++];
        if (c) {
            compta(ValorCellaIMG(base, b + p));
            p += s;
            cel += (int32_t)c;
        } else {
            unsigned m = b[p++];
            if (m == 0) break;
            for (unsigned k = 0; k < m && cel < columnes; k++, cel++, p += s) compta(ValorCellaIMG(base, b + p));
        }
    }
    return 0;
}

int NoDataDinsRang(double minim, double maxim, const double *nodata)
{
    if (!nodata) return 0;
    double n = *nodata;
    if (n > minim && n < maxim) return 1;
    return SonIgualsFloatIMG(n, minim) || SonIgualsFloatIMG(n, maxim) ? 1 : 0;
}

int SubstitueixNoDataFila(const DESCRIPCIO_BANDA *banda, double *fila)
{
    if (!banda || !banda->HiHaNoData) return 0;
    SubstitueixIguals(fila, banda->columnes, banda->NoData, banda->TipusDada ? banda->TipusDada->codi : int8_t(1));
    return 0;
}

int SubstitueixNoDataFilaDesDeText(const DOC_RASTER *doc, double *fila)
{
    double nodata;
    if (!doc || !doc->IndicadorNumeric || !LlegeixNombreLibImgValors(doc->ValorIndicador, &nodata)) return 0;
    SubstitueixIguals(fila, doc->columnes, nodata, doc->CodiTipus);
    return 0;
}

int SubstitueixNoDataFilaDeValor(int32_t columnes, int salta, double nodata, int8_t tipus, double *fila)
{
    if (salta) return 0;
    SubstitueixIguals(fila, columnes, nodata, tipus);
    return 0;
}

int AssignaNoDataFila(METADADES_CAPA *md, uint32_t i_banda, double *fila)
{
    DESCRIPCIO_BANDA *b = DonaBandaMD(md, i_banda);
    if (!b) {
        MostraMissatgeErrorId(kCasNoPrevistLibImgValors);
        return 2;
    }
    int8_t tipus = b->TipusDada ? b->TipusDada->codi : int8_t(127);
    int r = 0;
    if (!b->HiHaNoData) {
        if (!HiHaNoDataIntern(fila, b->columnes)) return 0;
        double d;
        if (DonaNoDataPerDefecteTipus(tipus, &d)) return 2;
        if (EstableixNoDataBandaDeValor(md, i_banda, 1, d, kDefinicioNoData)) return 2;
        r = 1;
    }
    PosaNoData(fila, b->columnes, b->NoData);
    return r;
}

int AssignaNoDataFilaDocRaster(DOC_RASTER *doc, double *fila)
{
    if (!doc) return 0;
    double nodata = 0;
    int r = 0;
    // A flag value that reads as no number is no NODATA value: it is chosen afresh, not taken as 0.
    if (!doc->IndicadorNumeric || !LlegeixNombreLibImgValors(doc->ValorIndicador, &nodata)) {
        if (!HiHaNoDataIntern(fila, doc->columnes)) return 0;
        if (DonaNoDataPerDefecteTipus(doc->CodiTipus, &nodata)) return 2;
        char text[64];
        int base = TipusBase(doc->CodiTipus);
        if (base == 4 || base == 8)
            snprintf(text, sizeof text, "%.9g", nodata);
        else
            snprintf(text, sizeof text, "%.0f", nodata);
        CopiaCadenaAcotada(doc->ValorIndicador, text, sizeof doc->ValorIndicador);
        doc->IndicadorNumeric = 1;
        CopiaCadenaAcotada(doc->DefinicioIndicador, kDefinicioNoData, sizeof doc->DefinicioIndicador);
        r = 1;
    }
    PosaNoData(fila, doc->columnes, nodata);
    return r;
}

int AssignaNoDataFilaDeValor(int32_t columnes, uint8_t *triat, double *nodata, int8_t tipus, double *fila)
{
    int r = 0;
    if (!*triat) {
        if (!HiHaNoDataIntern(fila, columnes)) return 0;
        if (DonaNoDataPerDefecteTipus(tipus, nodata)) return 2;
        *triat = 1;
        r = 1;
    }
    PosaNoData(fila, columnes, *nodata);
    return r;
}
