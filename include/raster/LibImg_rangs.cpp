// Value ranges of the data types: fitting values into a type, linear maps onto a type's range, the range
// and NODATA value of a type, and the NODATA value and packed type chosen for a range of values.
#include "raster/LibImg.h"

#include <cmath>
#include <cstring>

#include "general/aleator.h"
#include "general/missatge.h"

namespace {

// Message id shown when a type code has no entry in the ranges' table.
const unsigned kTipusNoSuportatLibImgRangs = 251;

// Built from its bit pattern, so the limit is exactly a single-precision value and widening it to
// double loses nothing; the real range runs from its negative to it.
double RealMaxim()
{
    uint32_t bits = 0x7E1F7DB7u; // 5.3e37 in single precision
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// The plain type of a code of the ranges' table (a packed form as its type, 10 as bit); -1 otherwise.
int Base(int8_t tipus)
{
    // Codes such as 8 and -8, which the choosers at the end can return, have no entry here, so
    // callers treat -1 as "no known range".
    switch (tipus) {
    case 0: case 10: return 0;
    case 1: case -1: return 1;
    case 2: case -2: return 2;
    case 3: case -3: return 3;
    case 4: case -4: return 4;
    case 5: case -5: return 5;
    default: return -1;
    }
}

// Both limits belong to the range. On false the outputs are left unwritten, so the result must be
// tested before they are used.
bool Rang(int base, double *lo, double *hi)
{
    switch (base) {
    case 0: *lo = 0; *hi = 1; return true;
    case 1: *lo = 0; *hi = 255; return true;
    case 2: *lo = -32768; *hi = 32767; return true;
    case 3: *lo = -2147483648.0; *hi = 2147483647.0; return true;
    case 4: *lo = -RealMaxim(); *hi = RealMaxim(); return true;
    case 5: *lo = 0; *hi = 65535; return true;
    default: return false;
    }
}

// Equality with a relative tolerance of about 5.6e-15. It shrinks with the operands, so a tiny
// value never matches 0 here; Zero covers that case with an absolute tolerance.
bool ProperLibImgRangs(double a, double b)
{
    return std::fabs(a - b) <= 25 * std::ldexp(1.0, -52) * std::fmax(std::fabs(a), std::fabs(b));
}

bool Zero(double v)
{
    return std::fabs(v) <= 25 * std::ldexp(1.0, -52);
}

// Fits a value between lo and hi; integer types are rounded, bit is 0 or 1, tiny reals become 0.
int Ajusta(double *v, int base, double lo, double hi)
{
    // A bit ignores lo and hi: 0.2 and -3 both become 1.
    if (base == 0) {
        *v = *v != 0 ? 1 : 0;
        return 0;
    }
    if (*v < lo)
        *v = lo;
    else if (*v > hi)
        *v = hi;
    else if (base == 4) {
        // 2^-126 is the smallest normal single-precision number, so no subnormal gets through.
        if (std::fabs(*v) < std::ldexp(1.0, -126)) *v = 0;
    } else {
        *v = ArrodoneixAEnter(*v);
    }
    return 0;
}

// The NODATA avoidance of byte and uinteger, whose NODATA sits at the top (`alt`) or at 0.
double EvitaSuperior(double v, double n, double alt)
{
    // With NODATA at 0 the lowest result for out-of-range input is 1: -3 gives 1, and 300 gives
    // 255 for a byte.
    if (Zero(n)) return v <= 0 ? 1 : v >= alt ? alt : v;
    // With NODATA at the top, overflow stops one below it: 300 gives 254 for a byte.
    if (ProperLibImgRangs(n, alt)) return v >= alt ? alt - 1 : v <= 0 ? 0 : v;
    // A NODATA away from both ends is not avoided: a value matching it comes back as exactly n.
    if (ProperLibImgRangs(v, n)) return n;
    return v < 0 ? 0 : v > alt ? alt : v;
}

// The NODATA avoidance of integer and long, whose NODATA sits at either end.
double EvitaExtrems(double v, double n, double lo, double hi)
{
    // Only values at or beyond a limit are moved: 40000 with NODATA 32767 gives 32766, but with
    // NODATA -32768 it gives 32767.
    if (v >= hi) return ProperLibImgRangs(n, hi) ? hi - 1 : hi;
    if (v <= lo) return ProperLibImgRangs(n, lo) ? lo + 1 : lo;
    return v;
}

} // namespace

// Clamps in place, so 300 becomes 255 for type 1. An unsupported type shows the message, returns 1
// and leaves the value alone.
int AjustaValorARangTipus(double *valor, int8_t tipus)
{
    double lo, hi;
    int b = Base(tipus);
    if (!Rang(b, &lo, &hi)) {
        MostraMissatgeErrorId(kTipusNoSuportatLibImgRangs);
        return 1;
    }
    return Ajusta(valor, b, lo, hi);
}

int AjustaValorARangTipusSenseNoData(double *valor, int8_t tipus)
{
    double lo, hi;
    int b = Base(tipus);
    if (!Rang(b, &lo, &hi)) {
        MostraMissatgeErrorId(kTipusNoSuportatLibImgRangs);
        return 1;
    }
    // Each range loses the end that ValorONoDataTipus uses as NODATA: the top for 1 and 5, the
    // bottom for 2, 3 and 4. A bit keeps both values.
    switch (b) {
    case 1: hi = 254; break;
    case 2: lo = -32767; break;
    case 3: lo = -2147483647.0; break;
    // A step of 1 would be lost here, since doubles of this size lie about 9.4e21 apart.
    case 4: lo = -RealMaxim() + 9.999999999999999e29; break;
    case 5: hi = 65534; break;
    default: break;
    }
    return Ajusta(valor, b, lo, hi);
}

// Refuses what AjustaValorARangTipus would clamp. The result 1 covers both a value that does not
// fit and an unsupported type; only the latter shows a message.
int ArrodoneixValorSiCapEnTipus(double *valor, int8_t tipus)
{
    double lo, hi;
    int b = Base(tipus);
    if (!Rang(b, &lo, &hi)) {
        MostraMissatgeErrorId(kTipusNoSuportatLibImgRangs);
        return 1;
    }
    // The negated test also refuses NaN. It comes before rounding, so 255.3 is refused for type 1
    // although it lies close to 255.
    if (!(*valor >= lo && *valor <= hi)) return 1;
    if (b == 0)
        *valor = *valor != 0 ? 1 : 0;
    else if (b != 4)
        *valor = ArrodoneixAEnter(*valor);
    return 0;
}

// Finds the map that takes c to a and d to b. For a=0, b=255, c=10, d=61 the factor is 5 and the
// offset -50, so 10 gives 0 and 61 gives 255.
int CalculaTransformacioLineal(double *factor, double *desplacament, double a, double b, double c, double d)
{
    // A source range narrower than about 3e-6 of its size counts as empty, which also keeps d - c
    // from being 0 in the division.
    if (std::fabs(c - d) <= 25 * std::ldexp(1.0, -23) * std::fmax(std::fabs(c), std::fabs(d))) {
        *factor = 1;
        *desplacament = 0;
        return 1;
    }
    *factor = (b - a) / (d - c);
    *desplacament = a - c * *factor;
    return 0;
}

// A result of 1 means either an empty range, with the identity stored, or an unsupported type,
// with the outputs unwritten.
int CalculaTransformacioLinealATipus(double *factor, double *desplacament, int8_t tipus, double minim, double maxim)
{
    switch (Base(tipus)) {
    case 1: return CalculaTransformacioLineal(factor, desplacament, 0, 255, minim, maxim);
    case 2: return CalculaTransformacioLineal(factor, desplacament, -32768, 32767, minim, maxim);
    case 5: return CalculaTransformacioLineal(factor, desplacament, 0, 65535, minim, maxim);
    case 3:
        // An empty range maps onto nothing: the identity, as for the other integer types, rather than a
        // division by zero.
        if (std::fabs(maxim - minim) <= 25 * std::ldexp(1.0, -23) * std::fmax(std::fabs(minim), std::fabs(maxim))) {
            *factor = 1;
            *desplacament = 0;
            return 1;
        }
        *factor = 4294967295.0 / (maxim - minim);
        *desplacament = -2147483648.0 - minim * *factor;
        return 0;
    // Bit and real are not scaled, so the given range is ignored.
    case 0:
    case 4:
        *factor = 1;
        *desplacament = 0;
        return 0;
    default: MostraMissatgeErrorId(kTipusNoSuportatLibImgRangs); return 1;
    }
}

// Nothing is clamped: a value outside the source range lands outside the target one.
void TransformaLinealValor(double *valor, double factor, double desplacament)
{
    *valor = factor * *valor + desplacament;
}

int DonaRangINoDataTipus(int8_t tipus, int reserva, double nodata_volgut, double *minim, double *maxim,
                         double *nodata)
{
    int b = Base(tipus);
    if (!Rang(b, minim, maxim)) {
        MostraMissatgeErrorId(kTipusNoSuportatLibImgRangs);
        return 1;
    }
    *nodata = nodata_volgut;
    if (!reserva) return 0;
    // The requested NODATA is kept only below the top of the range, and for a bit only strictly
    // between 0 and 1; otherwise the type's own end replaces it.
    bool dins = b == 0 ? nodata_volgut > 0 && nodata_volgut < 1 : nodata_volgut >= *minim && nodata_volgut < *maxim;
    if (dins) {
        // A NODATA at the bottom is cut off the range: 0 for type 1 leaves 1 to 255. One further
        // inside, such as 100, leaves the limits as they are.
        if (nodata_volgut == *minim) *minim += 1;
        return 0;
    }
    switch (b) {
    case 1:
    case 5:
        *nodata = *maxim;
        *maxim -= 1;
        break;
    // The step is relative, about 3.2e31, so that it survives in single precision, where
    // neighbours at this size are about 5e30 apart.
    case 4:
        *nodata = *minim;
        *minim += 5 * std::ldexp(1.0, -23) * std::fabs(*minim);
        break;
    default:
        *nodata = *minim;
        *minim += 1;
        break;
    }
    return 0;
}

// A code outside -5 to 5 rejects nothing and shows no message; this includes 10, which other
// functions here take as bit.
int ValorDinsRangTipus(double valor, int8_t tipus)
{
    if (tipus < -5 || tipus > 5) return 1;
    double lo = 0, hi = 0;
    if (!Rang(Base(tipus), &lo, &hi)) return 1;
    return valor >= lo && valor <= hi ? 1 : 0;
}

// Values outside the range, and NaN, become the type's NODATA: -3 and 300 both give 255 for type
// 1. Nothing is rounded, so 12.7 stays 12.7.
double ValorONoDataTipus(double valor, int8_t tipus)
{
    if (tipus < -5 || tipus > 5) return NODATA_INTERN_IMG;
    double r = RealMaxim();
    switch (Base(tipus)) {
    case 0: return valor > 0 && valor <= 1 ? valor : 0;
    case 1: return valor >= 0 && valor < 255 ? valor : 255;
    case 2: return valor > -32768 && valor <= 32767 ? valor : -32768;
    case 3: return valor > -2147483648.0 && valor <= 2147483647.0 ? valor : -2147483648.0;
    case 4: return valor > -r && valor <= r ? valor : -r;
    case 5: return valor >= 0 && valor < 65535 ? valor : 65535;
    default: return NODATA_INTERN_IMG;
    }
}

double AjustaValorEvitantNoData(double v, int8_t tipus, double n)
{
    int b = Base(tipus);
    if (b < 0) return v;
    // Reals are only clamped; a value equal to n is not moved away from it.
    if (b == 4) {
        double r = RealMaxim();
        if (v == NODATA_INTERN_IMG) return n;
        return v >= r ? r : v <= -r ? -r : v;
    }
    if (Zero(v)) {
        if (!Zero(n)) return 0;
        switch (b) {
        case 2: return -32767;
        case 3: return -2147483647.0;
        default: return 1;
        }
    }
    // Must come before the clamping below, which would treat the internal marker as an ordinary
    // value.
    if (ProperLibImgRangs(v, NODATA_INTERN_IMG)) return n;
    switch (b) {
    case 0:
        if (Zero(n)) return v <= 0 || v >= 1 ? 1 : v;
        if (ProperLibImgRangs(n, 1)) {
            if (v >= 1) return 0;
        } else {
            if (ProperLibImgRangs(v, n)) return n;
            if (v >= 1) return 1;
        }
        return v <= 0 ? 0 : v;
    case 1: return EvitaSuperior(v, n, 255);
    case 5: return EvitaSuperior(v, n, 65535);
    case 2: return EvitaExtrems(v, n, -32768, 32767);
    default: return EvitaExtrems(v, n, -2147483648.0, 2147483647.0);
    }
}

// Takes an end of the type's range that the data leaves free, and moves to another type when both
// are occupied. For type 1, 0 to 200 gives 255, 3 to 255 gives 0, and 0 to 255 gives 32767 with
// type 2.
double TriaValorNoData(double minim, double maxim, int8_t tipus, double *nodata, int8_t *tipus_sortida)
{
    double r = RealMaxim();
    // Keeps a packed type packed when it is widened: -1 becomes -2.
    int8_t signe = tipus < 0 ? -1 : 1;
    int8_t t = tipus;
    double n;
    switch (Base(tipus)) {
    case 0:
        if (maxim < 1) n = 1;
        else if (minim > 0) n = 0;
        else { n = 255; t = 1; }
        break;
    case 1:
        if (maxim < 255) n = 255;
        else if (minim > 0) n = 0;
        else { n = 32767; t = (int8_t)(2 * signe); }
        break;
    case 2:
        if (minim > -32768) n = -32768;
        else if (maxim < 32767) n = 32767;
        else { n = 2147483647.0; t = (int8_t)(3 * signe); }
        break;
    case 5:
        if (maxim < 65535) n = 65535;
        else if (minim > 0) n = 0;
        else { n = 2147483647.0; t = (int8_t)(3 * signe); }
        break;
    case 3:
        if (minim > -2147483648.0) n = -2147483648.0;
        else if (maxim < 2147483647.0) n = 2147483647.0;
        else { n = r; t = (int8_t)(4 * signe); }
        break;
    case 4:
        if (minim > -r) n = -r;
        else if (maxim < r) n = r;
        else { n = NODATA_INTERN_IMG; t = (int8_t)(8 * signe); }
        break;
    default:
        if (minim > NODATA_INTERN_IMG) n = NODATA_INTERN_IMG;
        else if (maxim < 2.9e301) n = 2.9e301;
        else { n = NODATA_INTERN_IMG; t = TIPUS_IMG_DOUBLE; }
        break;
    }
    // Either output pointer may be null; the NODATA is also the return value.
    if (nodata) *nodata = n;
    if (tipus_sortida) *tipus_sortida = t;
    return n;
}

int8_t TriaTipusDadaRLEPerRang(double minim, double maxim, int decimals, const double *nodata)
{
    double r = RealMaxim();
    auto cap = [&](double lo, double hi) {
        // The NODATA must fit as well: 0 to 200 with NODATA -1 needs type -2 instead of -1.
        return minim >= lo && maxim <= hi && (!nodata || (*nodata >= lo && *nodata <= hi));
    };
    if (decimals > 0) return cap(-r, r) ? (int8_t)-4 : (int8_t)-8;
    if (minim == 0 && maxim == 1 && (!nodata || *nodata == 0 || *nodata == 1)) return TIPUS_IMG_BIT;
    // The order decides when several types fit: 0 to 300 gives -2, 0 to 40000 gives -5, and -1 to
    // 40000 gives -3.
    if (cap(0, 255)) return -1;
    if (cap(-32768, 32767)) return -2;
    if (cap(0, 65535)) return -5;
    if (cap(-2147483648.0, 2147483647.0)) return -3;
    // Without decimals the real type is never chosen, so 0 to 3e9 goes straight to -8.
    return -8;
}
