// "Lambert_Azimuthal_Equal_Area": Lambert's azimuthal equal-area projection on the sphere and on the
// ellipsoid (USGS Professional Paper 1395), with polar, equatorial and oblique aspects chosen by the
// latitude of the centre. The ellipsoid goes through the authalic-latitude series.

#include "refsys/prj_comu.h"

namespace {

// Projects points around a chosen centre onto a disc that keeps areas, and back. The set-up looks
// at the earth model and the centre's latitude once, stores the sines, cosines and scale constants
// in the derived array, and installs the matching forward and inverse, so the routines do not test
// the aspect of each point at run time. The routines read angles in radians and those constants,
// so the set-up must have succeeded before them. They run inside the controlled wrappers, which
// turn an output left unwritten into a refused point and reduce the longitudes of the inverses.
const PARAMETRE_PER_DEFECTE kParametresPrjLambertAzimutal[] = {{"lambda_0", 0}, {"fi_1", 90}, {"fals_est", 0}, {"fals_nord", 0}};
const uint32_t kNPrjLambertAzimutal = sizeof kParametresPrjLambertAzimutal / sizeof *kParametresPrjLambertAzimutal;
enum { LAMBDA0_PRJ_LAMBERT_AZIMUTAL, FI1_PRJ_LAMBERT_AZIMUTAL, FE_PRJ_LAMBERT_AZIMUTAL, FN_PRJ_LAMBERT_AZIMUTAL };
// Slots of the derived array. The sphere allocates only the first two, so these must stay in
// front; the last two are filled for the oblique ellipsoid alone and stay zero in its polar
// aspects.
enum { SIN1_PRJ_LAMBERT_AZIMUTAL, COS1_PRJ_LAMBERT_AZIMUTAL, SINB1, COSB1, QP_PRJ_LAMBERT_AZIMUTAL, RQ, M1_PRJ_LAMBERT_AZIMUTAL, CD };

int NParametresPrjLambertAzimutal(void) { return (int)kNPrjLambertAzimutal; }
const char *NomParametrePrjLambertAzimutal(double *defecte, uint32_t i) { return NomIDefecteParametre(kParametresPrjLambertAzimutal, kNPrjLambertAzimutal, defecte, i); }

char *TextParametresPrjLambertAzimutal(const SISTEMA_REFERENCIA *sr, char *text, size_t size)
{
    static const PECA_TEXT_PRJ peces[] = {
        {"lambda_0: ", LAMBDA0_PRJ_LAMBERT_AZIMUTAL, true, 3},
        {"\nfi_1=", FI1_PRJ_LAMBERT_AZIMUTAL, true, 3},
        {"\nfals est: ", FE_PRJ_LAMBERT_AZIMUTAL, false, 2},
        {", fals nord: ", FN_PRJ_LAMBERT_AZIMUTAL, false, 2}};
    return TextParametresPrj(sr, text, size, peces);
}

// Adds the false origin to coordinates measured from the centre; the inverses take it off again
// before anything else.
inline void Posa(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in, double x, double y)
{
    out->x = x + ParametrePrj(sr, FE_PRJ_LAMBERT_AZIMUTAL);
    out->y = y + ParametrePrj(sr, FN_PRJ_LAMBERT_AZIMUTAL);
    out->z = in->z;
}

// ---- Sphere ----

// The antipode of the centre has no single image: the top of the bounding circle, result 1.
inline bool EsAntipoda(const SISTEMA_REFERENCIA *sr, double phi, double d)
{
    // The tolerance is relative, about 3e-6 of the larger value, so d may miss pi by some 9e-6
    // radians. Only the half turns themselves are compared: a d of 3 pi fails here and is left to
    // the test on g in the oblique routine.
    return SonIgualsTolFloat(phi, -ParametrePrj(sr, FI1_PRJ_LAMBERT_AZIMUTAL)) &&
           (SonIgualsTolFloat(d, PI_SR) || SonIgualsTolFloat(d, -PI_SR));
}

// The bounding circle has radius 2 a because a point at angular distance c from the centre lies at
// 2 a sin(c / 2), and c is pi here. The output is finite, so DirectaControlada hands it on
// together with the result 1.
inline int Antipoda(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    Posa(sr, out, in, 0, 2 * sr->Ellipsoide.a);
    return 1;
}

int DirectaEsferaObliqua(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const double *k = DerivatsPrj(sr);
    // d is not reduced to one turn: beyond the antipode test it enters only through its sine and
    // cosine.
    double R = sr->Ellipsoide.a, phi = in->y, d = in->x - ParametrePrj(sr, LAMBDA0_PRJ_LAMBERT_AZIMUTAL);
    if (EsAntipoda(sr, phi, d)) return Antipoda(sr, out, in);
    double sp = std::sin(phi), cp = std::cos(phi), cd = std::cos(d);
    // g is 1 + cos c, with c the angular distance from the centre. A quarter turn away g = 1 and
    // kk = 1.4142, so the point lies 1.4142 R from the centre; at the antipode g falls to 0 and 2
    // / g has no finite value.
    double g = 1 + k[SIN1_PRJ_LAMBERT_AZIMUTAL] * sp + k[COS1_PRJ_LAMBERT_AZIMUTAL] * cp * cd;
    if (g <= 0) return Antipoda(sr, out, in); // the antipode reached by another longitude
    double kk = std::sqrt(2 / g);
    Posa(sr, out, in, R * kk * cp * std::sin(d), R * kk * (k[COS1_PRJ_LAMBERT_AZIMUTAL] * sp - k[SIN1_PRJ_LAMBERT_AZIMUTAL] * cp * cd));
    return 0;
}

int DirectaEsferaNord(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    double R = sr->Ellipsoide.a, phi = in->y, d = in->x - ParametrePrj(sr, LAMBDA0_PRJ_LAMBERT_AZIMUTAL);
    if (EsAntipoda(sr, phi, d)) return Antipoda(sr, out, in);
    // The radius grows from 0 at the north pole through 1.4142 R at the equator to 2 R at the
    // south pole. The central meridian runs downwards from the centre, hence the minus sign in y.
    double rho = 2 * R * std::sin(PI_SR / 4 - phi / 2);
    Posa(sr, out, in, rho * std::sin(d), -rho * std::cos(d));
    return 0;
}

int DirectaEsferaSud(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    double R = sr->Ellipsoide.a, phi = in->y, d = in->x - ParametrePrj(sr, LAMBDA0_PRJ_LAMBERT_AZIMUTAL);
    if (EsAntipoda(sr, phi, d)) return Antipoda(sr, out, in);
    // The mirror of the north aspect: the cosine makes the radius 0 at the south pole, and the
    // central meridian runs upwards.
    double rho = 2 * R * std::cos(PI_SR / 4 - phi / 2);
    Posa(sr, out, in, rho * std::sin(d), rho * std::cos(d));
    return 0;
}

int DirectaEsferaEquatorial(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    double R = sr->Ellipsoide.a, phi = in->y, d = in->x - ParametrePrj(sr, LAMBDA0_PRJ_LAMBERT_AZIMUTAL);
    // The oblique g with sin phi1 = 0 and cos phi1 = 1. The antipode needs no test of its own,
    // since latitude 0 and d = pi give exactly 1 - 1 = 0.
    double g = 1 + std::cos(phi) * std::cos(d);
    if (g <= 0) return Antipoda(sr, out, in);
    double kk = std::sqrt(2 / g);
    Posa(sr, out, in, R * kk * std::cos(phi) * std::sin(d), R * kk * std::sin(phi));
    return 0;
}

// Template argument that fixes the polar signs at compile time. An equatorial centre has no value
// here: its inverse is the oblique one.
enum ASPECTE { OBLIQUA, NORD, SUD };

template <ASPECTE aspecte> int InversaEsferaPrjLambertAzimutal(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const double *k = DerivatsPrj(sr);
    double R = sr->Ellipsoide.a, lambda0 = ParametrePrj(sr, LAMBDA0_PRJ_LAMBERT_AZIMUTAL);
    double xp = in->x - ParametrePrj(sr, FE_PRJ_LAMBERT_AZIMUTAL), yp = in->y - ParametrePrj(sr, FN_PRJ_LAMBERT_AZIMUTAL);
    double rho = std::sqrt(xp * xp + yp * yp);
    out->z = in->z;
    // The centre must be caught first: with rho = 0 both arguments of the arc tangent below vanish
    // and the latitude would come out as 0 instead of fi_1. Beyond the circle the arc sine would
    // have no value, so the centre stands in with result 1.
    if (rho < 1e-8 || rho / (2 * R) > 1) {
        out->x = lambda0;
        out->y = ParametrePrj(sr, FI1_PRJ_LAMBERT_AZIMUTAL);
        return rho < 1e-8 ? 0 : 1;
    }
    // Undoes rho = 2 R sin(c / 2): a rho of 1.4142 R gives back c = pi / 2.
    double c = 2 * std::asin(rho / (2 * R)), sc = std::sin(c), cc = std::cos(c);
    // The arc sine of the latitude, evaluated as an arc tangent that keeps its precision near the poles.
    double sx = xp * sc, sy = rho * k[COS1_PRJ_LAMBERT_AZIMUTAL] * cc - yp * k[SIN1_PRJ_LAMBERT_AZIMUTAL] * sc;
    // Both arguments carry the factor rho, the first as rho sin phi and the second as rho cos phi,
    // so no division by rho is needed.
    out->y = std::atan2(rho * cc * k[SIN1_PRJ_LAMBERT_AZIMUTAL] + yp * sc * k[COS1_PRJ_LAMBERT_AZIMUTAL], std::hypot(sx, sy));
    // The polar forms drop the common factor sin c and the cosine of fi_1, which is only rounding
    // noise at a pole, so the direction stays sharp out to the bounding circle.
    if (aspecte == NORD) out->x = lambda0 + std::atan2(xp, -yp);
    else if (aspecte == SUD) out->x = lambda0 + std::atan2(xp, yp);
    else out->x = lambda0 + std::atan2(xp * sc, rho * k[COS1_PRJ_LAMBERT_AZIMUTAL] * cc - yp * k[SIN1_PRJ_LAMBERT_AZIMUTAL] * sc);
    return 0;
}

// ---- Ellipsoid ----

int DirectaEllipsoideObliqua(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const double *k = DerivatsPrj(sr);
    double d = in->x - ParametrePrj(sr, LAMBDA0_PRJ_LAMBERT_AZIMUTAL);
    double beta = LatitudAutalicaDeGeodesica(sr->Ellipsoide, in->y);
    double sb = std::sin(beta), cb = std::cos(beta), cd = std::cos(d);
    double g = 1 + k[SINB1] * sb + k[COSB1] * cb * cd;
    out->z = in->z;
    // Only z has been written at this point; DirectaControlada had set x and y to NaN, so the
    // point is refused.
    if (g == 0 || 2 / g < 0) return 1;
    double B = k[RQ] * std::sqrt(2 / g);
    // x is multiplied by D and y divided by it, so the product of the two scales, and with it the
    // area, is unchanged.
    Posa(sr, out, in, B * k[CD] * cb * std::sin(d), (B / k[CD]) * (k[COSB1] * sb - k[SINB1] * cb * cd));
    return 0;
}

template <ASPECTE aspecte> int DirectaEllipsoidePolar(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const double *k = DerivatsPrj(sr);
    double d = in->x - ParametrePrj(sr, LAMBDA0_PRJ_LAMBERT_AZIMUTAL);
    double q = CalculaQAutalica(sr->Ellipsoide, in->y);
    // w is 0 at the pole in the centre and 2 qp at the opposite one, which puts the bounding
    // circle at a sqrt(2 qp), the same as 2 Rq. A negative w has no root and the point is refused.
    double w = aspecte == NORD ? k[QP_PRJ_LAMBERT_AZIMUTAL] - q : k[QP_PRJ_LAMBERT_AZIMUTAL] + q;
    out->z = in->z;
    if (w < 0) return 1;
    double rho = sr->Ellipsoide.a * std::sqrt(w);
    Posa(sr, out, in, rho * std::sin(d), aspecte == NORD ? -rho * std::cos(d) : rho * std::cos(d));
    return 0;
}

// The centre inverts to itself; a map point beyond the bounding circle gives the centre with result 1.
// The longitude comes from the two-argument arc tangent, so that points more than 90 degrees from the
// central meridian come back on their own side.
int InversaEllipsoideObliqua(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const double *k = DerivatsPrj(sr);
    double lambda0 = ParametrePrj(sr, LAMBDA0_PRJ_LAMBERT_AZIMUTAL), D = k[CD];
    double xp = in->x - ParametrePrj(sr, FE_PRJ_LAMBERT_AZIMUTAL), yp = in->y - ParametrePrj(sr, FN_PRJ_LAMBERT_AZIMUTAL);
    // Takes the factor D off both axes first, so that rho = 2 Rq sin(c / 2) holds as on a sphere
    // of radius Rq.
    double rho = std::sqrt((xp / D) * (xp / D) + (D * yp) * (D * yp));
    out->z = in->z;
    double w = rho / (2 * k[RQ]);
    if (rho == 0 || w > 1) {
        out->x = lambda0;
        out->y = ParametrePrj(sr, FI1_PRJ_LAMBERT_AZIMUTAL);
        return rho == 0 ? 0 : 1;
    }
    double c = 2 * std::asin(w), sc = std::sin(c), cc = std::cos(c);
    double den = D * rho * k[COSB1] * cc - D * D * yp * k[SINB1] * sc;
    // beta = asin(cos c sin beta1 + D y' sin c cos beta1 / rho), as an arc tangent of its sine and cosine.
    double sy = rho * cc * k[SINB1] + D * yp * sc * k[COSB1];
    // sy is rho sin beta and the hypotenuse is rho cos beta; the common rho cancels in the arc
    // tangent.
    double beta = std::atan2(sy, std::hypot(xp * sc / D, den / D));
    out->x = lambda0 + std::atan2(xp * sc, den);
    out->y = LatitudGeodesicaDeAutalica(sr->Ellipsoide, beta);
    return 0;
}

template <ASPECTE aspecte>
int InversaEllipsoidePolar(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    double lambda0 = ParametrePrj(sr, LAMBDA0_PRJ_LAMBERT_AZIMUTAL);
    double xp = in->x - ParametrePrj(sr, FE_PRJ_LAMBERT_AZIMUTAL), yp = in->y - ParametrePrj(sr, FN_PRJ_LAMBERT_AZIMUTAL);
    double rho = std::sqrt(xp * xp + yp * yp);
    // The value of q at the pole, worked out again from e. It divides by e, which suits this
    // routine because the set-up sends the sphere elsewhere.
    double qpp = 1 - ((1 - ell.e2) / (2 * ell.e)) * std::log((1 - ell.e) / (1 + ell.e));
    // u is 1 - sin beta, counted from the pole in the centre: 0 there, 1 on the equator, 2 at the
    // opposite pole. The centre needs no branch, since u = 0 already gives beta = pi / 2.
    double u = rho * rho / (ell.a * ell.a * qpp);
    out->z = in->z;
    if (u > 2) {
        out->x = lambda0;
        out->y = ParametrePrj(sr, FI1_PRJ_LAMBERT_AZIMUTAL);
        return 1;
    }
    // asin(1 - u) with its cosine sqrt(u (2 - u)) taken apart, precise near the pole.
    double beta = std::atan2(1 - u, std::sqrt(u * (2 - u)));
    if (aspecte == NORD) out->x = lambda0 + std::atan2(xp, -yp);
    else {
        // u was counted from the south pole, so the latitude changes sign.
        beta = -beta;
        out->x = lambda0 + std::atan2(xp, yp);
    }
    out->y = LatitudGeodesicaDeAutalica(ell, beta);
    return 0;
}

} // namespace

int PreparaProjeccioLambertAzimutal(SISTEMA_REFERENCIA *sr)
{
    if (!TeParametres(sr, kNPrjLambertAzimutal)) return 1;
    const uint32_t angles[] = {LAMBDA0_PRJ_LAMBERT_AZIMUTAL, FI1_PRJ_LAMBERT_AZIMUTAL};
    ParametresARadians(sr, angles, 2);
    double phi1 = ParametrePrj(sr, FI1_PRJ_LAMBERT_AZIMUTAL);
    // A centre within about 4.7e-6 radians of a pole counts as polar: 89.9998 degrees does, 89.999
    // degrees is oblique.
    bool nord = EsQuasiMigPi(phi1), sud = EsQuasiMigPi(-phi1);
    PROJECCIO &p = sr->Projeccio;
    if (EsEsfera(sr)) {
        double *k = CreaDerivatsProjeccio(sr, 2);
        if (!k) return 1;
        k[SIN1_PRJ_LAMBERT_AZIMUTAL] = std::sin(phi1);
        k[COS1_PRJ_LAMBERT_AZIMUTAL] = std::cos(phi1);
        if (nord) p.Directa = DirectaControlada<DirectaEsferaNord>;
        else if (sud) p.Directa = DirectaControlada<DirectaEsferaSud>;
        else if (phi1 == 0) p.Directa = DirectaControlada<DirectaEsferaEquatorial>;
        else p.Directa = DirectaControlada<DirectaEsferaObliqua>;
        // The equatorial centre falls to the oblique inverse, which works unchanged with a sine of
        // 0 and a cosine of 1.
        if (nord) p.Inversa = InversaControlada<InversaEsferaPrjLambertAzimutal<NORD>>;
        else if (sud) p.Inversa = InversaControlada<InversaEsferaPrjLambertAzimutal<SUD>>;
        else p.Inversa = InversaControlada<InversaEsferaPrjLambertAzimutal<OBLIQUA>>;
        return 0;
    }
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    double *k = CreaDerivatsProjeccio(sr, 8);
    if (!k) return 1;
    double s1 = std::sin(phi1), w = 1 - ell.e2 * s1 * s1;
    double beta1 = LatitudAutalicaDeGeodesica(ell, phi1);
    k[SIN1_PRJ_LAMBERT_AZIMUTAL] = s1;
    k[COS1_PRJ_LAMBERT_AZIMUTAL] = std::cos(phi1);
    k[SINB1] = std::sin(beta1);
    k[COSB1] = std::cos(beta1);
    k[QP_PRJ_LAMBERT_AZIMUTAL] = CalculaQAutalica(ell, MIG_PI_SR);
    // Rq is the radius of the sphere with the ellipsoid's area; it needs qp from the line before.
    k[RQ] = ell.a * std::sqrt(k[QP_PRJ_LAMBERT_AZIMUTAL] / 2);
    // The polar aspects return before D is derived, because its divisor cos beta1 vanishes at a
    // pole.
    if (nord) {
        p.Directa = DirectaControlada<DirectaEllipsoidePolar<NORD>>;
        p.Inversa = InversaControlada<InversaEllipsoidePolar<NORD>>;
        return 0;
    }
    if (sud) {
        p.Directa = DirectaControlada<DirectaEllipsoidePolar<SUD>>;
        p.Inversa = InversaControlada<InversaEllipsoidePolar<SUD>>;
        return 0;
    }
    // Guards the square root and the division that follow; on failure this call installs no
    // routines.
    if (k[QP_PRJ_LAMBERT_AZIMUTAL] < 0 || SonIgualsTolFloat(ell.e2 * s1 * s1, 1) || w < 0) return 1;
    k[M1_PRJ_LAMBERT_AZIMUTAL] = k[COS1_PRJ_LAMBERT_AZIMUTAL] / std::sqrt(w);
    // D evens out the scale at the centre between the two axes. For a centre close to the equator
    // m1 and cos beta1 are nearly 1, and D is close to a / Rq.
    k[CD] = ell.a * k[M1_PRJ_LAMBERT_AZIMUTAL] / (k[RQ] * k[COSB1]);
    p.Directa = DirectaControlada<DirectaEllipsoideObliqua>;
    p.Inversa = InversaControlada<InversaEllipsoideObliqua>;
    return 0;
}

const GRUP_FUNCIONS_PROJECCIO GrupLambertAzimutal = {"Lambert_Azimuthal_Equal_Area", NParametresPrjLambertAzimutal, NomParametrePrjLambertAzimutal,
                                                     TextParametresPrjLambertAzimutal, PreparaProjeccioLambertAzimutal};
