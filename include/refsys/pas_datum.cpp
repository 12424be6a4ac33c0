// Geodetic, geocentric, datum-shift and unit steps of the transformation chains. The geocentric inverse is
// Bowring's closed formula with the parametric latitude (no iteration); the similarity uses the
// linearised rotation matrix in the coordinate-frame sense, the scale applied to the rotated vector.
#include "refsys/pas_datum.h"

#include <cmath>

namespace {

// The datum's ellipsoid; a datum left without one (its group's ellipsoid could not be loaded) uses the
// record's own, so that the steps never read through a null link.
inline const ELLIPSOIDE &EllipsoideDatum(const SISTEMA_REFERENCIA *sr)
{
    return sr->Datum.Ellipsoide ? *sr->Datum.Ellipsoide : sr->Ellipsoide;
}

// A step takes only real coordinates: a NaN or an infinity would come out as a number that looks sound.
inline bool PuntFinit(const PUNT_3D *p)
{
    return std::isfinite(p->x) && std::isfinite(p->y) && std::isfinite(p->z);
}

// Geodetic coordinates in radians: a latitude past a pole (beyond round-off) is no point.
inline bool PuntGeodesic(const PUNT_3D *p)
{
    return PuntFinit(p) && std::fabs(p->y) <= M_PI / 2 + 1e-12;
}

// A refused point goes on down the chain as no point, never as the last one's values.
inline int Refusa(PUNT_3D *out)
{
    out->x = out->y = out->z = NAN;
    return 1;
}

inline void Similitud(const double *p, PUNT_3D *out, const PUNT_3D *in)
{
    double wx = p[DATUM_OMEGA], wy = p[DATUM_FI], wz = p[DATUM_KAPPA], s = p[DATUM_ESCALA];
    double X = in->x, Y = in->y, Z = in->z;
    out->x = s * (X + wz * Y - wy * Z) + p[DATUM_DX];
    out->y = s * (-wz * X + Y + wx * Z) + p[DATUM_DY];
    out->z = s * (wy * X - wx * Y + Z) + p[DATUM_DZ];
}

inline void Translacio(const double *p, PUNT_3D *out, const PUNT_3D *in)
{
    out->x = in->x + p[DATUM_DX];
    out->y = in->y + p[DATUM_DY];
    out->z = in->z + p[DATUM_DZ];
}

struct SIMILITUD_PLANA {
    double m, c, s, tx, ty;
};

SIMILITUD_PLANA FesSimilitudPlana(double segons, double m, double tx, double ty)
{
    double theta = segons / 3600 * 3.14159265358979323846 / 180;
    return {m, std::cos(theta), std::sin(theta), tx, ty};
}

// Derived once, before the first use, under the language's one-time guard of function statics.
const SIMILITUD_PLANA &UBICCAETRS89()
{
    static const SIMILITUD_PLANA k = FesSimilitudPlana(-1.56504, 1 + 1.5504e-6, -129.549, -208.185);
    return k;
}

const SIMILITUD_PLANA &ETRS89AUBICC()
{
    static const SIMILITUD_PLANA k = FesSimilitudPlana(1.56504, 1 - 1.5504e-6, 129.549, 208.185);
    return k;
}

} // namespace

int GeodesiquesAGeocentriques(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    if (!PuntGeodesic(in)) return Refusa(out);
    const ELLIPSOIDE &ell = EllipsoideDatum(sr);
    double sp = std::sin(in->y), cp = std::cos(in->y), h = in->z;
    double N = ell.a / std::sqrt(1 - ell.e2 * sp * sp);
    out->x = (N + h) * cp * std::cos(in->x);
    out->y = (N + h) * cp * std::sin(in->x);
    out->z = (N * (1 - ell.e2) + h) * sp;
    return 0;
}

int GeocentriquesAGeodesiques(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    if (!PuntFinit(in)) return Refusa(out);
    const ELLIPSOIDE &ell = EllipsoideDatum(sr);
    double X = in->x, Y = in->y, Z = in->z, a = ell.a, b = ell.b;
    double p = std::sqrt(X * X + Y * Y);
    // The sines and cosines of the parametric latitude theta and of phi come from the sides of their
    // triangles (atan2's arguments) rather than from the angles: the same formula, three library calls
    // fewer per point.
    double za = Z * a, pb = p * b, h_t = std::sqrt(za * za + pb * pb);
    double st = h_t > 0 ? za / h_t : 0, ct = h_t > 0 ? pb / h_t : 1;
    double num = Z + ell.e2prima * b * st * st * st, den = p - ell.e2 * a * ct * ct * ct;
    double phi = std::atan2(num, den), h_p = std::sqrt(num * num + den * den);
    double sp = h_p > 0 ? num / h_p : 0, cp = h_p > 0 ? den / h_p : 1;
    if (den < 0) {
        // Within about e2 a of the centre the formula's denominator turns negative and the angle passes a
        // pole: the latitude stops at the pole, the height is then measured along the axis.
        phi = std::copysign(M_PI / 2, num);
        sp = std::copysign(1.0, num);
        cp = 0;
    }
    out->x = std::atan2(Y, X);
    out->y = phi;
    out->z = std::fabs(cp) >= 2.220446049250313e-16 ? p / cp - a / std::sqrt(1 - ell.e2 * sp * sp) : std::fabs(Z) - b;
    return 0;
}

int GeodesiquesAGeocentriquesEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    if (!PuntGeodesic(in)) return Refusa(out);
    double a = EllipsoideDatum(sr).a, h = in->z;
    double cp = std::cos(in->y);
    out->x = (a + h) * cp * std::cos(in->x);
    out->y = (a + h) * cp * std::sin(in->x);
    out->z = (a + h) * std::sin(in->y);
    return 0;
}

int GeocentriquesAGeodesiquesEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    if (!PuntFinit(in)) return Refusa(out);
    double a = EllipsoideDatum(sr).a, X = in->x, Y = in->y, Z = in->z;
    double p = std::sqrt(X * X + Y * Y);
    double phi = std::atan2(Z, p), cp = std::cos(phi);
    out->x = std::atan2(Y, X);
    out->y = phi;
    out->z = std::fabs(cp) >= 2.220446049250313e-16 ? p / cp - a : std::fabs(Z) - a;
    return 0;
}

int AplicaHelmert7(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    if (!PuntFinit(in)) return Refusa(out);
    Similitud(sr->Datum.Directe, out, in);
    return 0;
}

int AplicaHelmert7Invers(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    if (!PuntFinit(in)) return Refusa(out);
    Similitud(sr->Datum.Invers, out, in);
    return 0;
}

int AplicaTranslacio(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    if (!PuntFinit(in)) return Refusa(out);
    Translacio(sr->Datum.Directe, out, in);
    return 0;
}

int AplicaTranslacioInversa(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    if (!PuntFinit(in)) return Refusa(out);
    Translacio(sr->Datum.Invers, out, in);
    return 0;
}

int CopiaPuntPas(const SISTEMA_REFERENCIA *, PUNT_3D *out, const PUNT_3D *in)
{
    if (!PuntFinit(in)) return Refusa(out);
    *out = *in;
    return 0;
}

int EscalaAUnitatsProjeccio(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    if (!PuntFinit(in)) return Refusa(out);
    double f = sr->Projeccio.FactorUnitats;
    out->x = in->x * f;
    out->y = in->y * f;
    out->z = in->z * f;
    return 0;
}

int EscalaDesDeUnitatsProjeccio(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    if (!PuntFinit(in)) return Refusa(out);
    double f = sr->Projeccio.FactorUnitatsInvers;
    out->x = in->x * f;
    out->y = in->y * f;
    out->z = in->z * f;
    return 0;
}

int TransformaUTM31NUBICCAETRS89(const SISTEMA_REFERENCIA *, PUNT_3D *out, const PUNT_3D *in)
{
    if (!PuntFinit(in)) return Refusa(out);
    const SIMILITUD_PLANA &k = UBICCAETRS89();
    double x = in->x, y = in->y;
    out->x = k.m * (x * k.c - y * k.s) + k.tx;
    out->y = k.m * (x * k.s + y * k.c) + k.ty;
    out->z = in->z;
    return 0;
}

int TransformaUTM31NETRS89AUBICC(const SISTEMA_REFERENCIA *, PUNT_3D *out, const PUNT_3D *in)
{
    if (!PuntFinit(in)) return Refusa(out);
    const SIMILITUD_PLANA &k = ETRS89AUBICC();
    double x = in->x + k.tx, y = in->y + k.ty;
    out->x = k.m * (x * k.c - y * k.s);
    out->y = k.m * (x * k.s + y * k.c);
    out->z = in->z;
    return 0;
}
