// Ellipsoidal measures on the process-wide measuring ellipsoid.
//
// Lengths: a step of less than 1e-4 radian in longitude and of arc (about 640 m) is measured with a local
// formula (the parallel arc at the end latitude plus the meridian arc difference), which errs by about
// 0.17 dl^2 of its length (dl its longitude step in radians): a micrometre at most there, but 0.2 % of a
// step of 0.1 radian near a pole, so every longer step takes the inverse solution on the auxiliary sphere,
// its integrals evaluated to round-off and the azimuth at the start found by a safeguarded Newton
// iteration, so that nearly antipodal points are solved too. Areas: the ring is taken
// to the equal-area cylindrical (authalic) projection, where the planar area equals the area on the
// ellipsoid; steps across 180 degrees and rings round a pole are handled there.
#include "geometry/ellipsoi.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "general/cadenes.h"
#include "general/numeric.h"

ELLIPSOIDE_MESURA EllipsoideMesura = {};
ELLIPSOIDE_AUTALIC EllipsoideAutalic = {};

namespace {

const double kADefecte = 6378388.0;
const double kInvFDefecte = 297;
// Radians of longitude and of arc: beyond either the local formula leaves round-off behind.
const double kLimitPasCurt = 1e-4;
const double kDistanciaPasCurt = 1e-4;

// The last latitude given to ArcMeridia and its result.
double g_arc_latitud = VALOR_INDEFINIT, g_arc_resultat = 0;

// The memo belongs to the ellipsoid it was computed on.
void OblidaArcMeridia()
{
    g_arc_latitud = VALOR_INDEFINIT;
    g_arc_resultat = 0;
}

} // namespace

void CalculaQuadratsEllipsoide(const double *a, const double *b)
{
    EllipsoideMesura.DosA = 2 * *a;
    EllipsoideMesura.B2 = *b * *b;
    EllipsoideMesura.A2MenysB2 = *a * *a - EllipsoideMesura.B2;
}

void CalculaExcentricitats(double inv_f, double *e2, double *e4, double *e6, double *e8, double *e_prima)
{
    if (inv_f == 0) {
        *e2 = *e4 = *e6 = 0;
        if (e8) *e8 = 0;
        if (e_prima) *e_prima = 0;
        return;
    }
    *e2 = 2 / inv_f - (1 / inv_f) * (1 / inv_f);
    *e4 = *e2 * *e2;
    *e6 = *e4 * *e2;
    if (e8) *e8 = *e4 * *e4;
    if (e_prima) *e_prima = *e2 >= 0.9999999999999998 ? 0 : std::sqrt(*e2 / (1 - *e2));
}

void EstableixEllipsoideMesura(const double *a, const double *b, const double *inv_f)
{
    ELLIPSOIDE_MESURA &e = EllipsoideMesura;
    e.a = *a;
    if (inv_f) {
        e.InvF = *inv_f;
        e.b = e.InvF != 0 ? e.a - e.a / e.InvF : e.a;
    } else if (b) {
        e.b = *b;
        e.InvF = (e.a - e.b) / e.a;
        if (e.InvF != 0) e.InvF = 1 / e.InvF;
    } else {
        e.b = e.a;
        e.InvF = 0;
    }
    if (e.InvF == 0) {
        e.a = kADefecte;
        e.InvF = kInvFDefecte;
        e.b = e.a - e.a / kInvFDefecte;
    }
    CalculaQuadratsEllipsoide(&e.a, &e.b);
    CalculaExcentricitats(e.InvF, &e.E2, &e.E4, &e.E6, nullptr, &e.EPrima);
    OblidaArcMeridia();
}

int EstableixEllipsoideAutalic(double a, double inv_f)
{
    if (inv_f == 0) {
        a = kADefecte;
        inv_f = kInvFDefecte;
    }
    double f = 1 / inv_f, e2 = 2 * f - f * f;
    ELLIPSOIDE_AUTALIC &e = EllipsoideAutalic;
    e.UnMenysE2 = 1 - e2;
    e.E = std::sqrt(e2);
    e.InvDosE = e.E != 0 ? 1 / (2 * e.E) : 0;
    e.A = a;
    e.MeitatA = a * 0.5;
    return 0;
}

double ArcMeridia(const double *latitud)
{
    double phi = *latitud;
    if (phi == g_arc_latitud) return g_arc_resultat;
    const ELLIPSOIDE_MESURA &e = EllipsoideMesura;
    g_arc_latitud = phi;
    g_arc_resultat =
        e.a * ((1 - e.E2 / 4 - 3 * e.E4 / 64 - 5 * e.E6 / 256) * phi -
               (3 * e.E2 / 8 + 3 * e.E4 / 32 + 45 * e.E6 / 1024) * std::sin(2 * phi) +
               (15 * e.E4 / 256 + 45 * e.E6 / 1024) * std::sin(4 * phi) - (35 * e.E6 / 3072) * std::sin(6 * phi));
    return g_arc_resultat;
}

double SemieixPerFactorW(double latitud)
{
    double c = std::cos(latitud);
    return std::sqrt(EllipsoideMesura.B2 + EllipsoideMesura.A2MenysB2 * c * c);
}

namespace {

// Gauss-Legendre rules of 1 to kMaxNodes nodes on [-1, 1], found once by Newton's method on the Legendre
// polynomial. Nodes come in pairs +-x (and 0 for an odd rule): only x >= 0 is kept, so that one sine and
// cosine of the offset serve both nodes of a pair.
const int kMaxNodes = 16;
struct GAUSS {
    double x[kMaxNodes / 2 + 1], w[kMaxNodes / 2 + 1]; // x[i] >= 0, the weight of each of +-x[i]
    int parells;                                        // pairs, then a node at 0 when `central`
    bool central;
};

const GAUSS &NodesGauss(int n)
{
    static const std::vector<GAUSS> regles = [] {
        std::vector<GAUSS> r(kMaxNodes + 1);
        for (int n = 1; n <= kMaxNodes; n++) {
            GAUSS &g = r[size_t(n)];
            g.parells = n / 2;
            g.central = n % 2;
            for (int i = 0; i < (n + 1) / 2; i++) {
                double x = std::cos(M_PI * (i + 0.75) / (n + 0.5)), dp = 1;
                for (int it = 0; it < 100; it++) {
                    double p0 = 1, p1 = x;
                    for (int k = 2; k <= n; k++) {
                        double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
                        p0 = p1;
                        p1 = p2;
                    }
                    dp = n * (x * p1 - p0) / (x * x - 1);
                    double dx = p1 / dp;
                    x -= dx;
                    if (std::fabs(dx) < 1e-16) break;
                }
                if (n % 2 && i == n / 2) x = 0;
                g.x[i] = std::fabs(x);
                g.w[i] = 2 / ((1 - x * x) * dp * dp);
            }
        }
        return r;
    }();
    return regles[size_t(n)];
}

// The nodes a piece of `amplada` radians of arc needs for its integrals to round-off. The integrands are
// analytic with their nearest singularity at an imaginary distance y = asinh(1 / e') from the real axis (at
// most k = e'); the error of an n-node rule falls as rho^-2n, rho the sum of the semi-axes of the largest
// ellipse with foci at the piece's ends that keeps clear of the singularity, over its half-width. The
// oscillating part of the integrands is of the order of e'^2, which the target takes into account. The
// widest piece each rule takes is found once per ellipsoid.
int NodesPerTros(double amplada, double ep2)
{
    static double ep2_taula = -1, maxima[kMaxNodes + 1];
    if (ep2 != ep2_taula) {
        ep2_taula = ep2;
        const double y = ep2 > 1e-300 ? std::asinh(1 / std::sqrt(ep2)) : 1e300;
        // 2n log(rho) >= log(e'^2 / 1e-17).
        const double objectiu = std::log(std::max(ep2, 1e-17) * 1e17);
        for (int n = 1; n <= kMaxNodes; n++) {
            const double rho = std::exp(objectiu / (2 * n)), q = (rho * rho - 1) / (2 * rho);
            maxima[n] = q > 0 ? 2 * y / q : 1e300;
        }
    }
    for (int n = 2; n < kMaxNodes; n++)
        if (amplada <= maxima[n]) return n;
    return kMaxNodes;
}

// One geodesic of the canonical problem (point 1 at reduced latitude beta1 <= 0, |beta2| <= |beta1|),
// leaving point 1 with azimuth alfa1 and followed to the first place where it reaches beta2 going north.
// On the auxiliary sphere (arc sigma from the equator crossing, longitude omega) the exact integrals are
//   s / b = int sqrt(1 + k^2 sin^2 sigma),  lambda = omega - f sin(alfa0) int (2 - f) / (1 + (1 - f) w),
// with k^2 = e'^2 cos^2 alfa0 and w the first integrand; the reduced length m12 gives d lambda / d alfa1.
// The integrands are smooth and periodic with their nearest singularity far from the real axis, so
// Gauss-Legendre on pieces of at most half a turn is exact to round-off.
struct GEODESICA {
    double lambda12, s12, dlambda, m12;
};

// cos^2 beta2 - cos^2 beta1 by the cosines away from the equator and by the sines near it, where cosines
// close to 1 lose their difference to round-off (an east-west line near the equator then errs by a tenth of
// a millimetre in a kilometre).
double DiferenciaCosQuadrats(double sb1, double cb1, double sb2, double cb2)
{
    return cb1 < -sb1 ? (cb2 - cb1) * (cb2 + cb1) : (sb1 - sb2) * (sb1 + sb2);
}

GEODESICA Geodesica(double sb1, double cb1, double sb2, double cb2, double sa1, double ca1)
{
    const ELLIPSOIDE_MESURA &e = EllipsoideMesura;
    const double f = 1 / e.InvF, ep2 = e.EPrima * e.EPrima;
    const double sa0 = sa1 * cb1, ca0 = std::sqrt(ca1 * ca1 + sa1 * sb1 * sa1 * sb1);
    // cos alfa2 from Clairaut's relation, positive: the geodesic meets beta2 going north.
    double t = ca1 * ca1 * cb1 * cb1 + DiferenciaCosQuadrats(sb1, cb1, sb2, cb2);
    double ca2 = t > 0 ? std::sqrt(t) / cb2 : 0;
    // The arcs from the equator crossing by their sines and cosines as well, without more trigonometry.
    // (Terms of the order of one: no scaling is needed against overflow; an arc at the equator crossing
    // itself, where both vanish, is 0.)
    const double r1 = std::sqrt(sb1 * sb1 + ca1 * cb1 * ca1 * cb1), r2 = std::sqrt(sb2 * sb2 + ca2 * cb2 * ca2 * cb2);
    const double ss1 = r1 > 0 ? sb1 / r1 : 0, cs1 = r1 > 0 ? ca1 * cb1 / r1 : 1;
    const double ss2 = r2 > 0 ? sb2 / r2 : 0, cs2 = r2 > 0 ? ca2 * cb2 / r2 : 1;
    double sigma1 = std::atan2(sb1, ca1 * cb1), sigma2 = std::atan2(sb2, ca2 * cb2);
    double omega1 = std::atan2(sa0 * sb1, ca1 * cb1), omega2 = std::atan2(sa0 * sb2, ca2 * cb2);
    const double k2 = ep2 * ca0 * ca0;
    double i1 = 0, i3 = 0, j = 0;
    const double mitjos = (sigma2 - sigma1) / M_PI;
    const int trossos = mitjos >= 0 && mitjos < 4 ? 1 + int(mitjos) : 1;
    const double amplada = (sigma2 - sigma1) / trossos;
    const GAUSS &g = NodesGauss(NodesPerTros(std::fabs(amplada), ep2));
    const double u = 1 - f, v = 2 - f;
    for (int tros = 0; tros < trossos; tros++) {
        const double mig = sigma1 + (tros + 0.5) * amplada, smig = std::sin(mig), cmig = std::cos(mig);
        auto node = [&](double sg, double pes) {
            const double w = std::sqrt(1 + k2 * sg * sg);
            i1 += pes * w;
            i3 += pes * v / (1 + u * w);
            j += pes * (w - 1 / w);
        };
        for (int i = 0; i < g.parells; i++) {
            const double d = 0.5 * amplada * g.x[i], sd = std::sin(d), cd = std::cos(d);
            const double pes = 0.5 * amplada * g.w[i];
            node(smig * cd + cmig * sd, pes);
            node(smig * cd - cmig * sd, pes);
        }
        if (g.central) node(smig, 0.5 * amplada * g.w[g.parells]);
    }
    GEODESICA r;
    r.lambda12 = (omega2 - omega1) - f * sa0 * i3;
    r.s12 = e.b * i1;
    double w1 = std::sqrt(1 + k2 * ss1 * ss1), w2 = std::sqrt(1 + k2 * ss2 * ss2);
    r.m12 = e.b * (w2 * cs1 * ss2 - w1 * ss1 * cs2 - cs1 * cs2 * j);
    r.dlambda = r.m12 / (e.a * ca2 * cb2);
    return r;
}

// The positive root k of k^4 + 2 k^3 - (x^2 + y^2 - 1) k^2 - 2 y^2 k - y^2 = 0, the astroid that nearly
// antipodal geodesics leave their start on (Karney, "Algorithms for geodesics", 2013, section 5), solved
// in closed form as GeographicLib does.
double Astroide(double x, double y)
{
    const double p = x * x, q = y * y, r = (p + q - 1) / 6;
    if (q == 0 && r <= 0) return 0;
    const double sq = p * q / 4, r2 = r * r, r3 = r * r2, disc = sq * (sq + 2 * r3);
    double u = r;
    if (disc >= 0) {
        double t3 = sq + r3;
        t3 += t3 < 0 ? -std::sqrt(disc) : std::sqrt(disc);
        const double t = std::cbrt(t3);
        u += t + (t != 0 ? r2 / t : 0);
    } else {
        u += 2 * r * std::cos(std::atan2(std::sqrt(-disc), -(sq + r3)) / 3);
    }
    const double v = std::sqrt(u * u + q), uv = u < 0 ? q / (v - u) : u + v, w = (uv - q) / (2 * v);
    return uv / (std::sqrt(uv + w * w) + w);
}

// The starting azimuth for nearly antipodal points of an oblate ellipsoid, where the great circle is a poor
// guess: the offsets from the antipode, scaled by the spread f pi cos(beta1) of the geodesics that leave
// point 1 to meet again near it, put the solution on the astroid.
double InicialAntipodal(double sb1, double cb1, double sb2, double cb2, double lon12, double f, double ep2)
{
    const double k2 = sb1 * sb1 * ep2, eps = k2 / (2 * (1 + std::sqrt(1 + k2)) + k2);
    const double escala_lon = f * cb1 * (1 - 0.5 * eps) * M_PI, escala_lat = escala_lon * cb1;
    const double sb12a = sb2 * cb1 + cb2 * sb1;
    const double x = (lon12 - M_PI) / escala_lon, y = sb12a / escala_lat;
    double sa, ca;
    if (y > -4.4e-14 && x > -1 - 1.5e-5) {
        // Next to the cut along the equator's antipodal stretch: the geodesic leaves nearly along the meridian.
        sa = std::min(1.0, -x);
        ca = -std::sqrt(1 - sa * sa);
    } else {
        const double k = Astroide(x, y), omega = -escala_lon * x * k / (1 + k);
        const double so = std::sin(omega), co = -std::cos(omega);
        sa = cb2 * so;
        ca = sb12a - cb2 * sb1 * so * so / (1 - co);
    }
    return std::atan2(sa, ca);
}

// The azimuth at the start as the unknown of the iteration: an offset from an origin, 0 or pi/2, whichever
// it lies nearer, so that its cosine keeps its relative precision near east and west (a line near the
// equator, nearly along it, has its length from that cosine: as an angle near pi/2, the azimuth would
// leave it only 2e-16 absolute, a tenth of a millimetre in a kilometre) and its sine near north and south.
struct AZIMUT_INICIAL {
    double origen, v;
    double Sin() const { return origen == 0 ? std::sin(v) : std::cos(v); }
    double Cos() const { return origen == 0 ? std::cos(v) : -std::sin(v); }
};

} // namespace

int LongitudGeodesicaLlarga(const PUNT_2D *p1, const PUNT_2D *p2, double *longitud, double *azimut, int limit)
{
    const ELLIPSOIDE_MESURA &e = EllipsoideMesura;
    const double f = 1 / e.InvF;
    // The geodesic between two points does not depend on how their longitudes are written: the difference
    // is taken in (-pi, pi], the way of the shorter geodesic.
    double lon12 = std::remainder(p2->x - p1->x, 2 * M_PI), phi1 = p1->y, phi2 = p2->y;
    // The canonical problem: lon12 >= 0, |phi1| >= |phi2|, phi1 <= 0. Mirrors east-west and north-south
    // and the exchange of the ends are undone on the azimuths at the end.
    bool est_oest = false, nord_sud = false, canvi = false;
    if (lon12 < 0) {
        lon12 = -lon12;
        est_oest = true;
    }
    if (std::fabs(phi1) < std::fabs(phi2)) {
        std::swap(phi1, phi2);
        canvi = true;
        est_oest = !est_oest;
    }
    if (!std::signbit(phi1)) {
        phi1 = -phi1;
        phi2 = -phi2;
        nord_sud = true;
    }
    // Reduced latitudes by their sines and cosines.
    double sb1 = (1 - f) * std::sin(phi1), cb1 = std::cos(phi1), n1 = std::hypot(sb1, cb1);
    double sb2 = (1 - f) * std::sin(phi2), cb2 = std::cos(phi2), n2 = std::hypot(sb2, cb2);
    sb1 /= n1;
    cb1 /= n1;
    sb2 /= n2;
    cb2 /= n2;

    AZIMUT_INICIAL az1{0, 0};
    double s12, sa2, ca2;
    if (sb1 == 0 && sb2 == 0 && lon12 <= (1 - f) * M_PI) {
        // Both on the equator and not nearly antipodal: the equator is the geodesic.
        az1 = {M_PI / 2, 0};
        s12 = e.a * lon12;
        sa2 = 1;
        ca2 = 0;
    } else {
        // lambda12 grows with alfa1 from 0 (due north) to pi (due south, over the pole); on the equator the
        // solution turns south of it. Newton's method with the bracket as a safeguard.
        double alfa1, baix = sb1 == 0 && sb2 == 0 ? M_PI / 2 : 0, dalt = M_PI;
        if (lon12 == 0 || lon12 == M_PI) {
            alfa1 = lon12; // along a meridian
        } else {
            // Start from the great circle of the auxiliary sphere, its longitude taken from the ellipsoid's
            // by the ratio a geodesic keeps between them where it is short (1 - f) sqrt(1 + e'^2 sin^2 beta),
            // unless that takes it near or past the antipode.
            const double ep2 = e.EPrima * e.EPrima;
            const double dn = 0.5 * (std::sqrt(1 + ep2 * sb1 * sb1) + std::sqrt(1 + ep2 * sb2 * sb2));
            double omega12 = lon12 / ((1 - f) * dn);
            if (omega12 > 0.75 * M_PI) omega12 = lon12;
            const double so = std::sin(omega12), co = std::cos(omega12);
            const double sa = cb2 * so, ca = cb1 * sb2 - sb1 * cb2 * co;
            const double ssig12 = std::sqrt(sa * sa + ca * ca), csig12 = sb1 * sb2 + cb1 * cb2 * co, n = f / (2 - f);
            if (csig12 < 0 && n > 0 && n <= 0.1 && ssig12 < 6 * n * M_PI * cb1 * cb1)
                alfa1 = InicialAntipodal(sb1, cb1, sb2, cb2, lon12, f, ep2);
            else
                alfa1 = std::atan2(sa, ca);
            if (!(alfa1 > baix && alfa1 < dalt)) alfa1 = 0.5 * (baix + dalt);
        }
        // From here on the azimuth and its bracket are offsets from the origin nearer the start.
        az1.origen = std::fabs(alfa1 - M_PI / 2) < M_PI / 4 ? M_PI / 2 : 0;
        az1.v = alfa1 - az1.origen;
        baix -= az1.origen;
        dalt -= az1.origen;
        GEODESICA g = Geodesica(sb1, cb1, sb2, cb2, az1.Sin(), az1.Cos());
        // The limit asked for is a floor: near antipodal points the bracket, not Newton, does the work.
        const int maxim = limit > 200 ? limit : 200;
        double d_abans = INFINITY;
        s12 = g.s12;
        for (int it = 0; it < maxim && lon12 != 0 && lon12 != M_PI; it++) {
            double d = g.lambda12 - lon12;
            if (std::fabs(d) <= 2e-15 || !std::isfinite(d)) break;
            if (d < 0)
                baix = az1.v;
            else
                dalt = az1.v;
            double nou = az1.v - d / g.dlambda;
            // Newton's error falls as its square, d' = d^2 (d / d_abans^2): when the step that follows
            // would leave it within round-off, that step is taken without following the geodesic again.
            // The length then moves with the end along its parallel, ds = a sin(alfa0) dlambda to first
            // order; the second-order term, (a cos(beta2) d)^2 / 2 m12, is checked to be negligible.
            const double seguent = std::fabs(d) * (d / d_abans) * (d / d_abans);
            const double desplacament = e.a * cb2 * d;
            if (seguent <= 1e-15 && nou > baix && nou < dalt &&
                desplacament * desplacament <= 2e-10 * std::fabs(g.m12)) {
                az1.v = nou;
                s12 = g.s12 - e.a * az1.Sin() * cb1 * d;
                break;
            }
            // Halve the bracket when Newton leaves it or does not halve the error.
            if (!(nou > baix && nou < dalt) || std::fabs(d) > 0.5 * d_abans) nou = 0.5 * (baix + dalt);
            d_abans = std::fabs(d);
            if (nou == az1.v) break;
            az1.v = nou;
            g = Geodesica(sb1, cb1, sb2, cb2, az1.Sin(), az1.Cos());
            s12 = g.s12;
        }
        // The azimuth at the end from Clairaut's relation, positive in cos: the geodesic meets beta2 going
        // north.
        const double sa1 = az1.Sin(), ca1 = az1.Cos();
        const double t = ca1 * ca1 * cb1 * cb1 + DiferenciaCosQuadrats(sb1, cb1, sb2, cb2);
        sa2 = sa1 * cb1 / cb2;
        ca2 = t > 0 ? std::sqrt(t) / cb2 : 0;
    }
    if (azimut) {
        double sa = az1.Sin(), ca = az1.Cos();
        if (canvi) {
            // The other end, travelled the other way.
            sa = -sa2;
            ca = -ca2;
        }
        if (nord_sud) ca = -ca;
        if (est_oest) sa = -sa;
        double az = std::atan2(sa, ca);
        *azimut = az < 0 ? az + 2 * M_PI : az;
    }
    *longitud = s12;
    return 0;
}

double LongitudGeodesica(const PUNT_2D *punts, uint32_t n)
{
    if (n < 2) return 0;
    const ELLIPSOIDE_MESURA &e = EllipsoideMesura;
    PUNT_2D prev = punts[0];
    double m1 = ArcMeridia(&prev.y), total = 0;
    uint32_t darrer_curt = 0;
    for (uint32_t i = 1; i < n; i++) {
        const PUNT_2D cur = punts[i];
        if (cur.x == prev.x && cur.y == prev.y) continue;
        const double phi = cur.y, dl = cur.x - prev.x;
        // The step's length in radians of arc, estimated on the sphere at the end latitude.
        if (std::fabs(dl) >= kLimitPasCurt || std::hypot(std::cos(phi) * dl, phi - prev.y) >= kDistanciaPasCurt) {
            double l;
            if (LongitudGeodesicaLlarga(&prev, &cur, &l, nullptr, 16)) return 0;
            total += l;
        } else {
            double s = std::sin(phi), w = std::sqrt(1 - e.E2 * s * s);
            if (darrer_curt + 1 < i || darrer_curt == 0) m1 = ArcMeridia(&prev.y);
            double m2 = ArcMeridia(&phi);
            double dx = std::cos(phi) * (cur.x - prev.x) * e.a / w;
            // At a pole the parallel term vanishes, but the meridian arc to it remains.
            double dy = (DoublesIguals(phi, M_PI / 2) || DoublesIguals(phi, -M_PI / 2))
                            ? m2 - m1
                            : std::tan(phi) * dx * dx * w / (2 * e.a) + (m2 - m1);
            total += std::sqrt(dx * dx + dy * dy);
            m1 = m2;
            darrer_curt = i;
        }
        prev = cur;
    }
    return total;
}

double LongitudGeodesicaPerParts(const PUNT_2D *punts, const uint32_t *n_vertexs, uint32_t n_parts)
{
    double total = 0;
    const PUNT_2D *p = punts;
    for (uint32_t i = 0; i < n_parts; i++) {
        total += LongitudGeodesica(p, n_vertexs[i]);
        p += n_vertexs[i];
    }
    return total;
}

double AngleCentralEsfera(double lon1, double lat1, double lon2, double lat2)
{
    double c = std::cos(lon2 - lon1) * std::cos(lat2) * std::cos(lat1) + std::sin(lat2) * std::sin(lat1);
    return c >= 1 ? 0 : std::acos(c < -1 ? -1 : c);
}

int CoordenadesAutaliques(double *x, double *y, double longitud, double latitud)
{
    const ELLIPSOIDE_AUTALIC &e = EllipsoideAutalic;
    double s = std::sin(latitud), e2 = 1 - e.UnMenysE2;
    *x = e.A * longitud;
    *y = e.MeitatA * e.UnMenysE2 * (s / (1 - e2 * s * s) - e.InvDosE * std::log((1 - e.E * s) / (1 + e.E * s)));
    return 0;
}

namespace {

// Authalic y of the north pole, and the whole ellipsoid's area (the cylinder's 2 pi a by 2 yN).
double YPolAutalic()
{
    double x, y;
    CoordenadesAutaliques(&x, &y, 0, M_PI / 2);
    return y;
}

} // namespace

double SumaAreaAutalica(const PUNT_2D *punts, const uint32_t *n_vertexs, uint32_t n_parts)
{
    // Trapezoids (x2 - x1)(y1 + y2) instead of cross products: the same sum for a closed ring, but each
    // step's x difference is taken in (-pi a, pi a], so a ring is measured however its longitudes are
    // written (across 180 degrees). A ring that goes once round a pole ends 2 pi a from its start: the
    // region on its right is then closed along the pole's line.
    const double periode = 2 * M_PI * EllipsoideAutalic.A, y_pol = YPolAutalic(), total_el = 2 * periode * y_pol;
    double total = 0;
    const PUNT_2D *p = punts;
    for (uint32_t k = 0; k < n_parts; k++) {
        uint32_t n = n_vertexs[k];
        double anell = 0, volta = 0;
        for (uint32_t j = 0; j + 1 < n; j++) {
            double dx = periode > 0 ? std::remainder(p[j + 1].x - p[j].x, periode) : p[j + 1].x - p[j].x;
            volta += dx;
            anell += dx * (p[j].y + p[j + 1].y);
        }
        anell *= 0.5;
        if (periode > 0 && std::fabs(volta) > 0.5 * periode) {
            anell += periode * y_pol;
            // The smaller of the two regions, signed by the sense (clockwise positive).
            anell = std::remainder(anell, total_el);
        }
        total += anell;
        p += n;
    }
    return total;
}

double AreaEllipsoidalPoligon(const PUNT_2D *punts, const uint32_t *n_vertexs, uint32_t n_anells)
{
    uint64_t n = 0;
    for (uint32_t i = 0; i < n_anells; i++) n += n_vertexs[i];
    if (n == 0) return 0;
    PUNT_2D *treball = (PUNT_2D *)malloc(size_t(n) * sizeof(PUNT_2D));
    if (!treball) {
        MostraErrorMancaMemoria();
        return 0;
    }
    for (uint64_t i = 0; i < n; i++) CoordenadesAutaliques(&treball[i].x, &treball[i].y, punts[i].x, punts[i].y);
    double area = SumaAreaAutalica(treball, n_vertexs, n_anells);
    free(treball);
    return area;
}

double AreaEllipsoidalPoligonSobreescrivint(PUNT_2D *punts, const uint32_t *n_vertexs, uint32_t n_anells)
{
    uint64_t n = 0;
    for (uint32_t i = 0; i < n_anells; i++) n += n_vertexs[i];
    for (uint64_t i = 0; i < n; i++) {
        double x, y;
        CoordenadesAutaliques(&x, &y, punts[i].x, punts[i].y);
        punts[i] = {x, y};
    }
    return SumaAreaAutalica(punts, n_vertexs, n_anells);
}

double TermeAreaEllipsoidalSegment(const PUNT_2D *p1, const PUNT_2D *p2)
{
    double x1, y1, x2, y2;
    CoordenadesAutaliques(&x1, &y1, 0, p1->y);
    CoordenadesAutaliques(&x2, &y2, std::remainder(p2->x - p1->x, 2 * M_PI), p2->y);
    return x2 * (y1 + y2);
}
