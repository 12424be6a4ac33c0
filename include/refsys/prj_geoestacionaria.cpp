// "Geostationary": the view from a geostationary satellite as scan angles in degrees (the normalized
// geostationary projection of the CGMS for LRIT/HRIT dissemination, y positive to the north), on the
// ellipsoid. The satellite is 42164000 m from the earth's centre above the longitude "lambda_0".

#include "refsys/prj_comu.h"

namespace {

const double kH = 42164000.0;
const double kH2 = 1.777802896e15;

const PARAMETRE_PER_DEFECTE kParametresPrjGeoestacionaria[] = {{"lambda_0", 0}};
const uint32_t kNPrjGeoestacionaria = sizeof kParametresPrjGeoestacionaria / sizeof *kParametresPrjGeoestacionaria;

int NParametresPrjGeoestacionaria(void) { return (int)kNPrjGeoestacionaria; }
const char *NomParametrePrjGeoestacionaria(double *defecte, uint32_t i) { return NomIDefecteParametre(kParametresPrjGeoestacionaria, kNPrjGeoestacionaria, defecte, i); }

char *TextParametresPrjGeoestacionaria(const SISTEMA_REFERENCIA *sr, char *text, size_t size)
{
    static const PECA_TEXT_PRJ peces[] = {
        {"lambda_0: ", 0, true, 3}};
    return TextParametresPrj(sr, text, size, peces);
}

// A point on the far side of the earth, which the satellite cannot see, still gets the angles of its line
// of sight, but with result 1: those angles belong to the visible point on the same line.
int DirectaPrjGeoestacionaria(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    double lambda0 = ParametrePrj(sr, 0), c = DerivatsPrj(sr)[0];
    out->z = in->z;
    double phic = std::atan(std::tan(in->y) / c);
    double cp = std::cos(phic);
    double w = 1 - ell.e2 * cp * cp;
    if (w < 0) return 1;
    double sw = std::sqrt(w);
    if (sw == 0) return 1;
    double rl = ell.b / sw;
    double d = in->x - lambda0;
    double r1 = kH - rl * cp * std::cos(d);
    double r2 = -rl * cp * std::sin(d);
    double r3 = rl * std::sin(phic);
    double rn = std::sqrt(r1 * r1 + r2 * r2 + r3 * r3);
    if (rn == 0) return 1;
    out->x = std::atan2(-r2, r1) * RADIANS_A_GRAUS;
    out->y = -std::asin(-r3 / rn) * RADIANS_A_GRAUS;
    // Visible when the satellite lies above the tangent plane of the point.
    double X = kH - r1, Y = -r2, Z = r3;
    double visible = ((kH - X) * X - Y * Y) / (ell.a * ell.a) - Z * Z / (ell.b * ell.b);
    return visible < 0 ? 1 : 0;
}

int InversaPrjGeoestacionaria(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    double lambda0 = ParametrePrj(sr, 0), c = DerivatsPrj(sr)[0];
    out->z = in->z;
    double xr = in->x * GRAUS_A_RADIANS, yr = -in->y * GRAUS_A_RADIANS;
    double cx = std::cos(xr), sx = std::sin(xr), cy = std::cos(yr), sy = std::sin(yr);
    double den = cy * cy + c * sy * sy;
    double hcc = kH * cx * cy;
    double sd2 = hcc * hcc - den * (kH2 - ell.a * ell.a);
    if (sd2 < 0) return 1;
    if (den == 0) return 1;
    double sn = (hcc - std::sqrt(sd2)) / den;
    double s1 = kH - sn * cx * cy;
    double s2 = sn * sx * cy;
    double s3 = -sn * sy;
    out->x = std::atan2(s2, s1) + lambda0;
    out->y = std::atan2(c * s3, std::sqrt(s1 * s1 + s2 * s2));
    return 0;
}

} // namespace

int PreparaProjeccioGeoestacionaria(SISTEMA_REFERENCIA *sr)
{
    if (!TeParametres(sr, kNPrjGeoestacionaria) || !ComprovaModelProjeccio(sr, MODEL_PRJ_ELLIPSOIDE)) return 1;
    const uint32_t angles[] = {0};
    ParametresARadians(sr, angles, 1);
    double *k = CreaDerivatsProjeccio(sr, 1);
    if (!k) return 1;
    k[0] = (sr->Ellipsoide.a * sr->Ellipsoide.a) / (sr->Ellipsoide.b * sr->Ellipsoide.b);
    sr->Projeccio.Directa = DirectaControlada<DirectaPrjGeoestacionaria>;
    sr->Projeccio.Inversa = InversaControlada<InversaPrjGeoestacionaria>;
    return 0;
}

const GRUP_FUNCIONS_PROJECCIO GrupGeoestacionaria = {"Geostationary", NParametresPrjGeoestacionaria, NomParametrePrjGeoestacionaria, TextParametresPrjGeoestacionaria,
                                                     PreparaProjeccioGeoestacionaria};
