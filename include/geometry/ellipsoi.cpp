// Ellipsoidal measures on the process-wide measuring ellipsoid.
//
// Lengths: a step of less than 0.11 radian in longitude is measured with a local formula (the parallel
// arc at the end latitude plus the meridian arc difference); a longer one with an inverse solution on the
// auxiliary sphere, iterating the longitude on it with series in e^2 (Vincenty's form of the classical
// method). Areas: the ring is taken to the equal-area cylindrical (authalic) projection, where the planar
// area equals the area on the ellipsoid.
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
const double kLimitPasCurt = 0.11; // radians of longitude
const double kEpsTol = 25 * 2.220446049250313e-16;

// The last latitude given to ArcMeridia and its result.
double g_arc_latitud = VALOR_INDEFINIT, g_arc_resultat = 0;

inline bool QuasiZero(double x) { return x >= -1e-9 && x <= 1e-9 && std::fabs(x) <= kEpsTol; }
inline bool IgualsRelatiu(double a, double b)
{
    return std::fabs(a - b) <= MaximDouble(std::fabs(a), std::fabs(b)) * kEpsTol;
}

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

int LongitudGeodesicaLlarga(const PUNT_2D *p1, const PUNT_2D *p2, double *longitud, double *azimut, int limit)
{
    const ELLIPSOIDE_MESURA &e = EllipsoideMesura;
    double beta1 = std::atan2(e.b * std::tan(p1->y), e.a), beta2 = std::atan2(e.b * std::tan(p2->y), e.a);
    // The geodesic between two points does not depend on how their longitudes are written: the difference
    // is taken in (-pi, pi], the way of the shorter geodesic.
    double dlambda = std::remainder(p2->x - p1->x, 2 * M_PI);
    double K = (beta1 + beta2) * 0.5, L = (beta1 - beta2) * 0.5, lambda = dlambda;
    // What does not change from one iteration to the next.
    const double cos_l = std::cos(L), sin_l = std::sin(L), sin_k = std::sin(K), cos_k = std::cos(K);
    const double tan_b1 = std::tan(beta1), sin_b1 = std::sin(beta1), cos_b1 = std::cos(beta1);
    const double sin_b1_sin_b2 = sin_b1 * std::sin(beta2), cos_b1_cos_b2 = cos_b1 * std::cos(beta2);
    double alfa = 0, sigma1 = 0, sin_theta = 0, cos2_theta = 1, sigma = 0;
    for (int iteracio = 1;; iteracio++) {
        double t = std::tan(lambda * 0.5);
        alfa = std::atan2(cos_l, sin_k * t) + std::atan2(sin_l, cos_k * t);
        sigma1 = std::atan2(tan_b1, std::cos(alfa));
        double s1 = std::sin(sigma1);
        if (QuasiZero(s1)) {
            // Point 1 on the equator: the equatorial azimuth follows from Clairaut's relation
            // (sin theta = cos beta1 sin alfa) instead of being taken as 0, which would shorten a line
            // running along the equator.
            sin_theta = std::fabs(cos_b1 * std::sin(alfa));
            if (sin_theta > 1) sin_theta = 1;
            cos2_theta = 1 - sin_theta * sin_theta;
        } else {
            // theta = acos r: sin theta = sqrt(1 - r^2), cos^2 theta = r^2.
            double r = sin_b1 / s1;
            if (r < -1) r = -1;
            if (r > 1) r = 1;
            cos2_theta = r * r;
            sin_theta = std::sqrt(1 - cos2_theta);
        }
        double cs = sin_b1_sin_b2 + cos_b1_cos_b2 * std::cos(lambda);
        sigma = cs < -1 ? M_PI : (cs > 1 ? 0 : std::acos(cs));
        double t1 = (e.E2 / 8 + 0.5 - e.E2 * cos2_theta / 16) * e.E2 * sin_theta * sigma;
        double t2 = e.E4 * sin_theta * cos2_theta * std::sin(sigma) * std::cos(2 * sigma1 + sigma) / 16;
        double nou = dlambda > 0 ? dlambda + t1 + t2 : dlambda - t1 - t2;
        if (iteracio >= limit || std::fabs(lambda - nou) <= 1.5e-9 || !std::isfinite(nou)) break;
        lambda = nou;
    }
    if (azimut) *azimut = alfa < 0 ? alfa + 2 * M_PI : alfa;
    double u2 = e.EPrima * e.EPrima * cos2_theta, u4 = u2 * u2;
    double A = 1 + u2 / 4 - 3 * u4 / 64, B = u2 / 4 - u4 / 16, C = u4 / 128;
    *longitud = e.b * (A * sigma - B * std::sin(sigma) * std::cos(2 * sigma1 + sigma) -
                       C * std::sin(2 * sigma) * std::cos(4 * sigma1 + 2 * sigma));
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
        if (std::fabs(prev.x - cur.x) >= kLimitPasCurt) {
            double l;
            if (LongitudGeodesicaLlarga(&prev, &cur, &l, nullptr, 16)) return 0;
            total += l;
        } else {
            double phi = cur.y, s = std::sin(phi), w = std::sqrt(1 - e.E2 * s * s);
            if (darrer_curt + 1 < i || darrer_curt == 0) m1 = ArcMeridia(&prev.y);
            double m2 = ArcMeridia(&phi);
            double dx = std::cos(phi) * (cur.x - prev.x) * e.a / w;
            // At a pole the parallel term vanishes, but the meridian arc to it remains.
            double dy = (IgualsRelatiu(phi, M_PI / 2) || IgualsRelatiu(phi, -M_PI / 2))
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

double SumaAreaAutalica(const PUNT_2D *punts, const uint32_t *n_vertexs, uint32_t n_parts)
{
    double total = 0;
    const PUNT_2D *p = punts;
    for (uint32_t k = 0; k < n_parts; k++) {
        uint32_t n = n_vertexs[k];
        for (uint32_t j = 0; j + 1 < n; j++) total += p[j + 1].x * p[j].y - p[j].x * p[j + 1].y;
        p += n;
    }
    return total * 0.5;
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
    CoordenadesAutaliques(&x1, &y1, p1->x, p1->y);
    CoordenadesAutaliques(&x2, &y2, p2->x, p2->y);
    return x2 * y1 - x1 * y2;
}
