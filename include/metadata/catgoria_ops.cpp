// Operations on raster documentation records: copies, records built from and into vector documentation,
// the flag value, the width of a field of values and comparisons of geometry.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "rel/comparacio.h"
#include "metadata/catgoria.h"
#include "metadata/docdvc_comu.h"

using namespace docdvc;

// Builds and compares raster documentation records held on the heap. The three record-building
// functions return a new record that the caller owns, or null after releasing whatever was already
// allocated. They fill a zeroed or copied structure first and duplicate the heap texts afterwards,
// so a failure part-way never touches the source record. The flag setter stores a text plus a
// numeric mark, and the field-width calculation reads both back. The two comparisons are not
// opposites of each other: one tolerates rounding and checks the reference system, the other
// compares cell sizes and flag texts exactly.
DOC_RASTER *CopiaDocRaster(const DOC_RASTER *doc)
{
    if (!doc) return nullptr;
    DOC_RASTER *c = (DOC_RASTER *)malloc(sizeof(DOC_RASTER));
    if (!c) return MostraMissatgeErrorId(264), nullptr;
    *c = *doc;
    // The structure copy has just duplicated the source's pointers. They must be cleared before
    // anything can fail, or releasing the copy would free memory that the source still owns.
    c->categories = nullptr;
    c->comentaris = nullptr;
    c->nCategories = c->CapacitatCategories = 0;
    int32_t n = doc->categories ? doc->nCategories : 0;
    if (n > 0) {
        int32_t slots = n;
        c->categories = ReservaLlistaCategories(&slots);
        if (!c->categories) return AlliberaDocRaster(c), nullptr;
        c->CapacitatCategories = std::max(n, 256);
        c->nCategories = n;
        // Null entries are skipped, so a gap in the source list needs no text of its own and does
        // not count as an allocation failure.
        for (int32_t i = 0; i < n; i++)
            if (doc->categories[i] && !(c->categories[i] = strdup(doc->categories[i])))
                return AlliberaDocRaster(c), MostraMissatgeErrorId(264), nullptr;
    }
    if (doc->comentaris && !(c->comentaris = strdup(doc->comentaris)))
        return AlliberaDocRaster(c), MostraMissatgeErrorId(264), nullptr;
    return c;
}

// Derives a raster grid from a vector extent and a square cell size. A null data_type picks the
// type from the vector's identifier code, and "auto" leaves the type undecided. The negated test
// on cell rejects NaN as well as zero and negative sizes.
DOC_RASTER *ConstrueixDocRasterDesDeDocVector(const DOC_VECTOR *vec, double cell, const char *data_type)
{
    if (!vec || !(cell > 0)) return nullptr;
    DOC_RASTER *d = (DOC_RASTER *)calloc(1, sizeof(DOC_RASTER));
    if (!d) return MostraMissatgeErrorId(264), nullptr;
    CopiaCadenaAcotada(d->titol, vec->titol, sizeof d->titol);
    CopiaCadenaAcotada(d->TipusDades, data_type ? data_type : vec->CodiTipusId == 2 ? "long-RLE" : "real-RLE",
                       sizeof d->TipusDades);
    d->TipusFitxer = 1;
    d->AmpladaCella = d->AlcadaCella = cell;
    // The extent shrinks inward to whole cells.
    double cols = std::floor((vec->MaxX - vec->MinX) / cell), rows = std::floor((vec->MaxY - vec->MinY) / cell);
    // Written as a positive condition so that NaN from a bad extent fails too. The upper limits
    // must be checked before the casts to int32_t, which would be undefined for larger values.
    if (!(cols >= 1 && rows >= 1 && cols <= INT32_MAX && rows <= INT32_MAX)) {
        AlliberaDocRaster(d);
        return MostraMissatgeErrorId(251), nullptr;
    }
    d->columnes = (int32_t)cols;
    d->files = (int32_t)rows;
    d->MinX = vec->MinX;
    d->MinY = vec->MinY;
    // The grid is anchored at the lower left corner, so the trimming falls on the right and top
    // edges. With MinX 0, MaxX 105 and cell 10 there are 10 columns and the new MaxX is 100.
    d->MaxX = vec->MinX + cols * cell;
    d->MaxY = vec->MinY + rows * cell;
    // With "auto" the type codes and BytesFila keep the zeros from calloc. Any other text must be
    // interpreted before the row size, which depends on CodiTipus and BytesValor.
    if (strcmp(d->TipusDades, "auto") != 0) {
        if (InterpretaTipusDadesDocRaster(d) != 0) {
            AlliberaDocRaster(d);
            return MostraMissatgeErrorId(251), nullptr;
        }
        // Bits are packed and rounded up to whole bytes, so 10 columns take (10 + 7) / 8 = 2
        // bytes. Negative codes are compressed, with no fixed row length, and give 0. The 64-bit
        // product keeps wide rows from overflowing before the clamp below.
        int64_t per_fila = d->CodiTipus > 0 ? (int64_t)d->BytesValor * d->columnes
                           : d->CodiTipus == 0 ? ((int64_t)d->columnes + 7) / 8
                                               : 0;
        d->BytesFila = (int32_t)std::min<int64_t>(per_fila, INT32_MAX);
    }
    CopiaCadenaAcotada(d->SistemaReferencia, vec->SistemaReferencia, sizeof d->SistemaReferencia);
    CopiaCadenaAcotada(d->UnitatsReferencia, vec->UnitatsReferencia, sizeof d->UnitatsReferencia);
    d->UnitatDistancia = vec->UnitatDistancia;
    CopiaCadenaAcotada(d->ErrorPosicio, vec->ErrorPosicio, sizeof d->ErrorPosicio);
    CopiaCadenaAcotada(d->resolucio, TextSignificatiuSenseZeros(cell).c_str(), sizeof d->resolucio);
    d->ValorMinim = VALOR_INDEFINIT_DOC;
    d->ValorMaxim = -VALOR_INDEFINIT_DOC;
    strcpy(d->UnitatsValor, "unknown");
    strcpy(d->ErrorValor, "unknown");
    strcpy(d->ValorIndicador, "none");
    if (vec->comentaris && !(d->comentaris = strdup(vec->comentaris)))
        return AlliberaDocRaster(d), MostraMissatgeErrorId(264), nullptr;
    return d;
}

// Carries over the title, reference system, extent, position error, resolution and comments, and
// sets the object type to line. Legend categories and the flag value are not transferred.
DOC_VECTOR *ConstrueixDocVectorDesDeDocRaster(const DOC_RASTER *doc)
{
    if (!doc) return nullptr;
    DOC_VECTOR *v = (DOC_VECTOR *)calloc(1, sizeof(DOC_VECTOR));
    if (!v) return MostraMissatgeErrorId(264), nullptr;
    CopiaCadenaAcotada(v->titol, doc->titol, sizeof v->titol);
    // Only codes 4 and -4, plain and compressed, count as real; every other raster type yields
    // integer identifiers.
    bool real = doc->CodiTipus == 4 || doc->CodiTipus == -4;
    strcpy(v->TipusId, real ? "real" : "integer");
    v->CodiTipusId = real ? 4 : 2;
    v->TipusFitxer = FITXER_DOC_ASCII;
    strcpy(v->TipusObjecte, "line");
    CopiaCadenaAcotada(v->SistemaReferencia, doc->SistemaReferencia, sizeof v->SistemaReferencia);
    CopiaCadenaAcotada(v->UnitatsReferencia, doc->UnitatsReferencia, sizeof v->UnitatsReferencia);
    v->UnitatDistancia = doc->UnitatDistancia;
    v->MinX = doc->MinX;
    v->MaxX = doc->MaxX;
    v->MinY = doc->MinY;
    v->MaxY = doc->MaxY;
    CopiaCadenaAcotada(v->ErrorPosicio, doc->ErrorPosicio, sizeof v->ErrorPosicio);
    CopiaCadenaAcotada(v->resolucio, doc->resolucio, sizeof v->resolucio);
    strcpy(v->tolerancia, "0.0");
    if (doc->comentaris && !(v->comentaris = strdup(doc->comentaris)))
        return AlliberaDocVector(v), MostraMissatgeErrorId(264), nullptr;
    return v;
}

// Formats the flag according to the record's type, so CodiTipus must be settled before the call.
// Integer types drop the decimals: -9999.7 is stored as "-9999". Values that are not finite, or
// too large for a long long, are stored as "0", since casting them would be undefined.
int AssignaValorIndicadorDocRaster(DOC_RASTER *doc, double value)
{
    if (!doc) return 0;
    char b[400];
    if (doc->CodiTipus == 4 || doc->CodiTipus == -4)
        RealSimpleACadena(b, value);
    else
        snprintf(b, sizeof b, "%lld", std::isfinite(value) && std::fabs(value) < 9.2e18 ? (long long)value : 0LL);
    CopiaCadenaAcotada(doc->ValorIndicador, b, sizeof doc->ValorIndicador);
    doc->IndicadorNumeric = 1;
    return 0;
}

// Estimates the characters needed for a value as the largest log10 plus one, with one more for a
// minus sign. For minimum -5, maximum 1234, 2 decimals and no categories or numeric flag,
// max(1.70, 3.09) + 1 + 3 = 7.09 gives 7, the length of "1234.00". Undefined limits are taken from
// the record, and the result is capped at 20.
int DonaAmpladaCampValorsDocRaster(const DOC_RASTER *doc, double minimum, double maximum, int decimals)
{
    if (!doc) return 0;
    auto d = [](double v) { return v == 0 ? 0.0 : std::log10(std::fabs(v)); };
    double mn = EsDoubleDefinit(minimum) ? minimum : doc->ValorMinim;
    double mx = EsDoubleDefinit(maximum) ? maximum : doc->ValorMaxim;
    // Without a numeric flag the positive 10 is only a placeholder: it adds no sign, and its
    // digits are not counted.
    double f = doc->IndicadorNumeric ? atof(doc->ValorIndicador) : 10;
    // Categories count through their highest index, nCategories - 1. With a single category
    // log10(0) is minus infinity, which max discards in favour of the other terms.
    double w = std::max({d(mn) + (mn < 0 ? 1 : 0), d(mx), doc->nCategories > 0 ? std::log10((double)doc->nCategories - 1) : 0.0,
                         (doc->IndicadorNumeric && doc->nCategories > 0 ? d(f) : 0.0) + (f < 0 ? 1 : 0)}) +
               1;
    if (decimals != 0) w += decimals + 1;
    double r = std::min(20.0, w);
    return r > 0 ? (int)r : 0;
}

// Returns 1 only when both records exist and agree in size, extent, reference system, units and
// unit distance; two null records give 0. Cell sizes are checked only on request.
int SonIgualsGeometriesDocRaster(const DOC_RASTER *a, const DOC_RASTER *b, bool compare_cells)
{
    if (!a || !b) return 0;
    auto igual = [](double x, double y) {
        // The tolerance is relative, about 3e-6 of the larger magnitude: near 500000 a difference
        // of up to about 1.49 passes. Zero matches only zero, because the margin shrinks with the
        // values.
        return std::fabs(x - y) <= 25 * 1.1920929e-7 * std::max(std::fabs(x), std::fabs(y));
    };
    if (a->columnes != b->columnes || a->files != b->files) return 0;
    if (!igual(a->MinX, b->MinX) || !igual(a->MinY, b->MinY) || !igual(a->MaxX, b->MaxX) || !igual(a->MaxY, b->MaxY))
        return 0;
    if (_stricmp(a->SistemaReferencia, b->SistemaReferencia) || _stricmp(a->UnitatsReferencia, b->UnitatsReferencia))
        return 0;
    if (a->UnitatDistancia != b->UnitatDistancia) return 0;
    if (compare_cells && (!igual(a->AmpladaCella, b->AmpladaCella) || !igual(a->AlcadaCella, b->AlcadaCella))) return 0;
    return 1;
}

// Returns 1 at the first difference found. Two null pointers count as equal, while one null
// against a record counts as different. Reference system and units are not compared.
int SonDiferentsDocRaster(const DOC_RASTER *a, const DOC_RASTER *b)
{
    if (!a || !b) return a != b;
    if (a->files != b->files || a->columnes != b->columnes) return 1;
    ENVOLUPANT ea{a->MinX, a->MaxX, a->MinY, a->MaxY}, eb{b->MinX, b->MaxX, b->MinY, b->MaxY};
    if (SonDiferentsEnvolupants(&ea, &eb)) return 1;
    if (a->AmpladaCella != b->AmpladaCella || a->AlcadaCella != b->AlcadaCella) return 1;
    if (strcmp(a->DefinicioIndicador, b->DefinicioIndicador) || strcmp(a->ValorIndicador, b->ValorIndicador)) return 1;
    return 0;
}
