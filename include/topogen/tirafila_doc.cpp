// What the output grid's documentation takes from a rasterisation: the data type chosen from the features'
// values when the caller asked for "auto", the extent of the features, and the range of the values written.
#include "topogen/tirafila.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "general/missatge.h"
#include "metadata/catgoria.h"

namespace {

const unsigned kErrorInternTirafila = 486;
const unsigned kNoImplementatAmbit = 508;
const char kModulTirafila[] = "..\\..\\..\\..\\..\\include\\topogen\\tirafila";

// Whole when it goes through a 32-bit integer and back unchanged.
bool EsEnterTirafila(double v)
{
    // The range test comes before the cast because converting an out-of-range double to int32_t is
    // undefined. Written in the negated form, it turns NaN away too.
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) return false;
    return (double)(int32_t)v == v;
}

// The system's equality of doubles, infinite values by their sign.
bool IgualsRangTirafila(double a, double b)
{
    if (std::isinf(a) || std::isinf(b)) return a == b;
    return IgualsTirafila(a, b);
}

}  // namespace

// Folds the values into one minimum and maximum and returns the narrowest type name that holds
// them, or "real-RLE" at the first value that is not whole. The result is a string literal, so the
// caller must not free it. With no features and no constants both ends stay 0 and the answer is
// "byte-RLE".
const char *DonaTipusDadesAutoTirafila(const CONTEXT_TIRAFILA *ct)
{
    if ((ct->flags & TIRAFILA_VALORS_Z)) return "real-RLE";
    double minim = 0, maxim = 0;
    bool algun = false, enters = true;
    auto Pren = [&](double v) {
        if (!enters) return;
        if (!EsEnterTirafila(v)) {
            enters = false;
            return;
        }
        // The first value seeds both ends, so the initial zeros never count: 5 and 9 give 5 to 9,
        // not 0 to 9.
        minim = algun ? std::min(minim, v) : v;
        maxim = algun ? std::max(maxim, v) : v;
        algun = true;
    };
    if (ct->flags & TIRAFILA_CONSTANT) Pren(ct->constant);
    else
        for (uint32_t i = 0; i < ct->n_entitats; i++) Pren(ct->entitats[i].valor);
    // Second values share the same range, since both sets go into one grid type. A second constant
    // takes precedence over the features' valor2.
    if (enters && (ct->te_segon_valor || (ct->flags & TIRAFILA_SEGONA_CONSTANT))) {
        if (ct->flags & TIRAFILA_SEGONA_CONSTANT) Pren(ct->segona_constant);
        else
            for (uint32_t i = 0; i < ct->n_entitats; i++) Pren(ct->entitats[i].valor2);
    }
    if (!enters) return "real-RLE";
    // 255 itself is left out of the byte range: 0 to 254 gives "byte-RLE", 0 to 255 gives
    // "integer-RLE".
    if (minim >= 0 && maxim < 255) return "byte-RLE";
    // The lowest value of each signed type is excluded as well: a minimum of -32768 moves on to
    // "long-RLE", and one of -2147483648 ends as "real-RLE".
    if (minim > -32768 && maxim <= 32767) return "integer-RLE";
    if (minim > -2147483648.0 && maxim <= 2147483647.0) return "long-RLE";
    return "real-RLE";
}

int AssignaTipusDadesTirafila(CONTEXT_TIRAFILA *ct, const char *tipus)
{
    DOC_RASTER *d = ct->doc;
    snprintf(d->TipusDades, sizeof d->TipusDades, "%s", tipus);
    if (InterpretaTipusDadesDocRaster(d)) {
        MostraMissatgeErrorId(kErrorInternTirafila, (long)__LINE__, kModulTirafila);
        return 1;
    }
    // The type must be interpreted first, as this uses the codes in the document. With CodiTipus 0
    // eight cells share a byte, rounded up: 10 columns take (10 + 7) / 8 = 2 bytes. A negative
    // CodiMida gives 0 in place of a length.
    d->BytesFila = d->CodiTipus == 0 ? (d->columnes + 7) / 8 : d->CodiMida < 0 ? 0 : d->columnes * d->BytesValor;
    return 0;
}

int AjustaAmbitRasterTirafila(CONTEXT_TIRAFILA *ct)
{
    // The plain union of envelopes below has no margin or rotation, so either one is refused with
    // a message. The small tolerance lets an angle that is zero but for rounding pass.
    if (ct->marge != 0 || std::fabs(ct->angle) > 5.551115e-15) {
        MostraMissatgeErrorId(kNoImplementatAmbit);
        return 1;
    }
    DOC_RASTER *d = ct->doc;
    bool algun = false;
    ENVOLUPANT u = {};
    for (uint32_t i = 0; i < ct->n_entitats; i++) {
        const ENTITAT_TIRAFILA &e = ct->entitats[i];
        if (e.posicio == ENTITAT_RETIRADA_TIRAFILA) continue;
        // The first envelope is taken whole, so the zeros in u cannot stretch the extent to the
        // origin. The braces fill the fields by position, so their order must follow ENVOLUPANT.
        u = algun ? ENVOLUPANT{std::min(u.MinX, e.env.MinX), std::max(u.MaxX, e.env.MaxX), std::min(u.MinY, e.env.MinY),
                               std::max(u.MaxY, e.env.MaxY)}
                  : e.env;
        algun = true;
    }
    // With every feature withdrawn, or none at all, the document keeps the extent it had and the
    // call still succeeds.
    if (!algun) return 0;
    d->MinX = u.MinX;
    d->MaxX = u.MaxX;
    d->MinY = u.MinY;
    d->MaxY = u.MaxY;
    CalculaMarcsTirafila(ct);
    // Worked out after CalculaMarcsTirafila so that it uses the columns as they stand for the new
    // extent.
    d->BytesFila = d->CodiTipus == 0 ? (d->columnes + 7) / 8 : d->CodiMida < 0 ? 0 : d->columnes * d->BytesValor;
    return 0;
}

int CompletaDocRasterTirafila(CONTEXT_TIRAFILA *ct)
{
    if (CompletaLlegendaTirafila(ct)) return 1;
    DOC_RASTER *d = ct->doc;
    if (ct->flags & TIRAFILA_CONSTANT) {
        d->ValorMinim = d->ValorMaxim = ct->constant;
    } else {
        // A new raster starts from an inverted range, so the first value counted replaces both
        // ends. An existing raster keeps its documented range, which can then only widen.
        if (!ct->raster_existent) {
            d->ValorMinim = 2.9e301;
            d->ValorMaxim = -2.9e301;
        }
        // Values equal to the flag value (or the internal no-data value) are cells without data.
        const double nodata = d->IndicadorNumeric ? atof(d->ValorIndicador) : NODATA_TIRAFILA;
        const bool z = (ct->flags & TIRAFILA_VALORS_Z) != 0 || ct->mode == MODE_TIRAFILA_TRIANGLES;
        for (uint32_t i = 0; i < ct->n_entitats; i++) {
            const ENTITAT_TIRAFILA &e = ct->entitats[i];
            // A feature that wrote no cells must not widen the range.
            if (e.n_celles == 0) continue;
            // Here valor2 serves as the low end and valor as the high end of one feature, with no
            // check against the no-data value.
            if (z) {
                d->ValorMinim = std::min(d->ValorMinim, e.valor2);
                d->ValorMaxim = std::max(d->ValorMaxim, e.valor);
            } else if (!IgualsRangTirafila(e.valor, nodata)) {
                d->ValorMinim = std::min(d->ValorMinim, e.valor);
                d->ValorMaxim = std::max(d->ValorMaxim, e.valor);
            }
        }
    }
    // Second values only widen what the first ones left: a constant of 1 with a second constant of
    // 5 gives 1 to 5.
    if (ct->flags & TIRAFILA_SEGONA_CONSTANT) {
        d->ValorMinim = std::min(d->ValorMinim, ct->segona_constant);
        d->ValorMaxim = std::max(d->ValorMaxim, ct->segona_constant);
    } else if (ct->te_segon_valor) {
        const double nodata = d->IndicadorNumeric ? atof(d->ValorIndicador) : NODATA_TIRAFILA;
        for (uint32_t i = 0; i < ct->n_entitats; i++) {
            const ENTITAT_TIRAFILA &e = ct->entitats[i];
            if (e.n_celles2 == 0 || IgualsRangTirafila(e.valor2, nodata)) continue;
            d->ValorMinim = std::min(d->ValorMinim, e.valor2);
            d->ValorMaxim = std::max(d->ValorMaxim, e.valor2);
        }
    }
    return 0;
}
