// What every projection routine shares: the tolerance tests of the projection code, the auxiliary
// latitudes and meridian series (USGS Professional Paper 1395, Map Projections: A Working Manual), the
// set-up chores (model check, angles to radians, derived constants) and the routine groups of the fifteen
// projections, which the dispatcher installs by name.
#pragma once

#include <cmath>
#include <cstdint>

#include "refsys/f_snyder.h"

#define PI_SR 3.14159265358979323846
#define MIG_PI_SR 1.5707963267948966
#define GRAUS_A_RADIANS 0.017453292519943295
#define RADIANS_A_GRAUS 57.29577951308232
#define EPSILON_FLOAT_SR 1.1920929e-7
#define EPSILON_DOUBLE_SR 2.220446e-16

// Tolerance tests of the projection code (a comparison with 0 holds only for exactly 0).
inline bool SonIgualsTolFloat(double a, double b)
{
    return std::fabs(a - b) <= 25 * EPSILON_FLOAT_SR * std::fmax(std::fabs(a), std::fabs(b));
}
inline bool SonIgualsTolDouble(double a, double b)
{
    return std::fabs(a - b) <= 25 * EPSILON_DOUBLE_SR * std::fmax(std::fabs(a), std::fabs(b));
}
// v brought into [-limit, limit]; true when it lay outside (a NaN stays, false).
inline bool LimitaSimetric(double &v, double limit)
{
    if (v > limit) return v = limit, true;
    if (v < -limit) return v = -limit, true;
    return false;
}
inline bool EsZeroTol(double x) { return std::fabs(x) <= 2.9802322e-6; }
inline bool EsQuasiMigPi(double phi) { return SonIgualsTolFloat(phi, MIG_PI_SR); }

inline double SigneUnitari(double x) { return x >= 0 ? 1.0 : -1.0; }
// One step of 2 pi towards the range (-pi, pi].
inline double AjustaLongitud(double x) { return std::fabs(x) >= PI_SR ? x - SigneUnitari(x) * 2 * PI_SR : x; }
// One step of 2 pi towards [-pi, pi]: AjustaLongitud, but both meridians of pi stay as they are.
inline double TreuUnaVolta(double x) { return x > PI_SR ? x - 2 * PI_SR : x < -PI_SR ? x + 2 * PI_SR : x; }
// A longitude difference brought into [-pi, pi] whatever its turns; unchanged (bit for bit) when inside.
inline double ReduceixDiferenciaLongitud(double d) { return d > PI_SR || d < -PI_SR ? std::remainder(d, 2 * PI_SR) : d; }
// A longitude brought into (-pi, pi] whatever its turns; unchanged (bit for bit) when inside.
inline double ReduceixLongitud(double x)
{
    if (x > PI_SR || x <= -PI_SR) {
        x = std::remainder(x, 2 * PI_SR);
        if (x <= -PI_SR) x += 2 * PI_SR;
    }
    return x;
}

// What every forward and inverse routine owes the chain, whatever its formulas: a point that is none (a
// coordinate that is not finite, a latitude beyond a pole) is refused with result 1, and so is a result
// that is not finite; an inverse gives its longitude in (-pi, pi]. The set-up routines install the
// projection's own routines through these two.
// A latitude up to 1e-12 beyond a pole (the rounding of degrees or of a series) is the pole.
#define TOL_POL_SR 1e-12
inline int PuntRefusat(PUNT_3D *out, const PUNT_3D *in)
{
    out->x = NAN;
    out->y = NAN;
    out->z = in->z;
    return 1;
}
template <FUNCIO_PAS_TRANSFORMACIO directa>
int DirectaControlada(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    if (!std::isfinite(in->x) || !(std::fabs(in->y) <= MIG_PI_SR + TOL_POL_SR)) return PuntRefusat(out, in);
    // A routine that refuses a point may leave the output unwritten: it then reads as no point.
    out->x = NAN;
    out->y = NAN;
    int r;
    if (std::fabs(in->y) <= MIG_PI_SR) r = directa(sr, out, in);
    else {
        const PUNT_3D pol{in->x, in->y > 0 ? MIG_PI_SR : -MIG_PI_SR, in->z};
        r = directa(sr, out, &pol);
    }
    if (!std::isfinite(out->x) || !std::isfinite(out->y)) return PuntRefusat(out, in);
    return r;
}
template <FUNCIO_PAS_TRANSFORMACIO inversa>
int InversaControlada(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    if (!std::isfinite(in->x) || !std::isfinite(in->y)) return PuntRefusat(out, in);
    out->x = NAN;
    out->y = NAN;
    int r = inversa(sr, out, in);
    if (!std::isfinite(out->x) || !std::isfinite(out->y)) return PuntRefusat(out, in);
    out->x = ReduceixLongitud(out->x);
    return r;
}

// The ellipsoid that a projection reads: the record's own.
inline const ELLIPSOIDE &EllipsoideProjeccio(const SISTEMA_REFERENCIA *sr) { return sr->Ellipsoide; }
inline bool EsEsfera(const SISTEMA_REFERENCIA *sr) { return sr->Ellipsoide.InvAplanament == 0; }
inline double ParametrePrj(const SISTEMA_REFERENCIA *sr, uint32_t i) { return sr->Projeccio.Parametres[i].Valor; }
inline const double *DerivatsPrj(const SISTEMA_REFERENCIA *sr) { return sr->Projeccio.Derivats; }

double CalculaFactorM(const ELLIPSOIDE &ell, double phi);
double CalculaFactorT(const ELLIPSOIDE &ell, double phi);
double CalculaQAutalica(const ELLIPSOIDE &ell, double phi);
double LatitudAutalicaDeGeodesica(const ELLIPSOIDE &ell, double phi);
double LatitudGeodesicaDeAutalica(const ELLIPSOIDE &ell, double beta);
double LatitudGeodesicaDeConforme(const ELLIPSOIDE &ell, double chi);
double CalculaArcMeridia(const ELLIPSOIDE &ell, double phi);
double RadiCurvaturaPrimerVertical(const ELLIPSOIDE &ell, double phi);
// e1 and its powers as the caller keeps them: e1[0] = e1, e1[1] = e1^2, e1[2] = e1^3, e1[3] = e1^4.
double LatitudPeuDeMeridia(const double *e1, double mu);
// Fills e1, e1^2, e1^3, e1^4.
void CalculaPotenciesE1(const ELLIPSOIDE &ell, double *e1);

// The transverse Mercator series (USGS Professional Paper 1395, 8-9 and 8-10) stop at a power of
// A = d cos phi: the formulary's at the fifth in x and the sixth in y, UTM's at the third and the fourth.
// The first terms they leave out estimate their error, over k0 N (t = tan phi, T = t^2, C = e'2 cos2 phi);
// a forward or inverse whose estimate passes ERROR_SERIE_TM metres says so with result 1.
#define ERROR_SERIE_TM 0.5
inline double TermesOmesosTM(double A, double t, double C, double ep2, bool curta)
{
    double T = t * t, A2 = A * A, A5 = A2 * A2 * A;
    if (curta)
        return std::fabs((5 - 18 * T + T * T + 72 * C - 58 * ep2) * A5 / 120) +
               std::fabs(t * (61 - 58 * T + T * T + 600 * C - 330 * ep2) * A5 * A / 720);
    double A7 = A5 * A2;
    return std::fabs((61 - 479 * T + 179 * T * T - T * T * T) * A7 / 5040) +
           std::fabs(t * (1385 - 3111 * T + 543 * T * T - T * T * T) * A7 * A / 40320);
}

// Set-up chores. Model requirement: 0 both, 1 sphere only, 2 ellipsoid only.
#define MODEL_PRJ_TOTS 0
#define MODEL_PRJ_ESFERA 1
#define MODEL_PRJ_ELLIPSOIDE 2
// Shows message 1587 or 1586 and gives false when the system's model is not the projection's.
bool ComprovaModelProjeccio(const SISTEMA_REFERENCIA *sr, int model);
// Turns the parameters at the given indices from degrees into radians.
void ParametresARadians(SISTEMA_REFERENCIA *sr, const uint32_t *index, uint32_t n);
// Allocates n derived constants zero-filled (message 264 and null on failure, count 0).
double *CreaDerivatsProjeccio(SISTEMA_REFERENCIA *sr, uint32_t n);
// The name of a projection as messages show it: its description, else its name.
const char *NomProjeccioPerMissatge(const SISTEMA_REFERENCIA *sr);
// The parameter text of a projection that writes none: the text emptied.
char *TextParametresBuit(const SISTEMA_REFERENCIA *sr, char *text, size_t size);
// The parameter value or 0 when the list is shorter (a record whose parameters failed to load).
double ValorParametreOZero(const SISTEMA_REFERENCIA *sr, uint32_t i);

// One piece of a projection's parameter text: the words before a value, the parameter it shows (in degrees
// when it is an angle) and its decimals.
struct PECA_TEXT_PRJ {
    const char *Abans;
    uint32_t Parametre;
    bool Graus;
    int Decimals;
};
// The parameter text that a projection's description shows: each piece's words and value, then a line end
// (cut to size - 1 characters, as snprintf cuts).
char *TextParametresPrj(const SISTEMA_REFERENCIA *sr, char *text, size_t size, const PECA_TEXT_PRJ *peces, size_t n);
template <size_t N>
char *TextParametresPrj(const SISTEMA_REFERENCIA *sr, char *text, size_t size, const PECA_TEXT_PRJ (&peces)[N])
{
    return TextParametresPrj(sr, text, size, peces, N);
}

// A projection's parameter list: names and defaults, in the order of the parameter array.
struct PARAMETRE_PER_DEFECTE {
    const char *Nom;
    double Valor;
};
inline const char *NomIDefecteParametre(const PARAMETRE_PER_DEFECTE *taula, uint32_t n, double *defecte, uint32_t i)
{
    if (i >= n) return nullptr;
    if (defecte) *defecte = taula[i].Valor;
    return taula[i].Nom;
}
// The set-up's first check: the parameter list holds the projection's parameters.
inline bool TeParametres(const SISTEMA_REFERENCIA *sr, uint32_t n)
{
    return n == 0 || (sr->Projeccio.Parametres && sr->Projeccio.NParametres >= n);
}

// One routine group per projection.
struct GRUP_FUNCIONS_PROJECCIO {
    const char *Nom;
    FUNCIO_N_PARAMETRES_PROJECCIO NParametres;
    FUNCIO_NOM_PARAMETRE_PROJECCIO NomParametre;
    FUNCIO_TEXT_PARAMETRES_PROJECCIO TextParametres;
    FUNCIO_PREPARA_PROJECCIO Prepara;
};

extern const GRUP_FUNCIONS_PROJECCIO GrupLatLong;
extern const GRUP_FUNCIONS_PROJECCIO GrupSinusoidal;
extern const GRUP_FUNCIONS_PROJECCIO GrupAzimutalEquidistant;
extern const GRUP_FUNCIONS_PROJECCIO GrupLambertAzimutal;
extern const GRUP_FUNCIONS_PROJECCIO GrupLambertConica;
extern const GRUP_FUNCIONS_PROJECCIO GrupUTM;
extern const GRUP_FUNCIONS_PROJECCIO GrupCilindricaEquidistant;
extern const GRUP_FUNCIONS_PROJECCIO GrupCilindricaEquivalent;
extern const GRUP_FUNCIONS_PROJECCIO GrupGoode;
extern const GRUP_FUNCIONS_PROJECCIO GrupMercator;
extern const GRUP_FUNCIONS_PROJECCIO GrupTransversaMercator;
extern const GRUP_FUNCIONS_PROJECCIO GrupAlbers;
extern const GRUP_FUNCIONS_PROJECCIO GrupMercatorObliqua;
extern const GRUP_FUNCIONS_PROJECCIO GrupGeoestacionaria;
extern const GRUP_FUNCIONS_PROJECCIO GrupConicaEquidistant;

// Set-up routines by their names.
int PreparaProjeccioLatLong(SISTEMA_REFERENCIA *sr);
int PreparaProjeccioSinusoidal(SISTEMA_REFERENCIA *sr);
int PreparaProjeccioAzimutalEquidistant(SISTEMA_REFERENCIA *sr);
int PreparaProjeccioLambertAzimutal(SISTEMA_REFERENCIA *sr);
int PreparaProjeccioLambertConica(SISTEMA_REFERENCIA *sr);
int PreparaProjeccioUTM(SISTEMA_REFERENCIA *sr);
int PreparaProjeccioCilindricaEquidistant(SISTEMA_REFERENCIA *sr);
int PreparaProjeccioCilindricaEquivalent(SISTEMA_REFERENCIA *sr);
int PreparaProjeccioGoode(SISTEMA_REFERENCIA *sr);
int PreparaProjeccioMercator(SISTEMA_REFERENCIA *sr);
int PreparaProjeccioTransversaMercator(SISTEMA_REFERENCIA *sr);
int PreparaProjeccioAlbers(SISTEMA_REFERENCIA *sr);
int PreparaProjeccioMercatorObliqua(SISTEMA_REFERENCIA *sr);
int PreparaProjeccioGeoestacionaria(SISTEMA_REFERENCIA *sr);
int PreparaProjeccioConicaEquidistant(SISTEMA_REFERENCIA *sr);
