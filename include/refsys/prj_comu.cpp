// Shared helpers of the projection routines: auxiliary latitudes, meridian distance and the set-up chores.
// The series are those of USGS Professional Paper 1395: the authalic ones stop at e6, the conformal one
// at e8, the meridian arc at e6.
#include "refsys/prj_comu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/missatge.h"

// Supplies the projections with the quantities they share. One group is pure arithmetic on an
// ellipsoid and a latitude in radians: the factors m, t and q, the series between kinds of
// latitude, and the meridian arc. The other group works on the record's projection: it checks the
// model, turns parameters into radians, allocates the derived block and prints the parameters. A
// set-up converts the angles first and fills the block afterwards; the printing turns angles back
// into degrees and so relies on that conversion.
double CalculaFactorM(const ELLIPSOIDE &ell, double phi)
{
    double s = std::sin(phi);
    return std::cos(phi) / std::sqrt(1 - ell.e2 * s * s);
}

// Gives 1 at the equator and falls towards 0 at the north pole. At the south pole the tangent has
// no finite value, so -VALOR_INDEFINIT is returned and callers there must expect it.
double CalculaFactorT(const ELLIPSOIDE &ell, double phi)
{
    double s = std::sin(phi);
    if (SonIgualsTolFloat(s, -1)) return -VALOR_INDEFINIT;
    double es = ell.e * s;
    // sqrt((1 - s) / (1 + s)) is tan(pi/4 - phi/2), which keeps its precision near the north pole.
    return std::tan(PI_SR / 4 - phi / 2) * std::sqrt(std::pow((1 + es) / (1 - es), ell.e));
}

// Grows with the sine of the latitude; on the sphere it is 2 sin(phi), so 1 at 30 degrees. The
// early returns of 0 cover an e sin(phi) close to 1 or -1, where the logarithm or the quotient
// breaks down: that 0 is a stand-by value, not a real q.
double CalculaQAutalica(const ELLIPSOIDE &ell, double phi)
{
    double s = std::sin(phi);
    double es = ell.e * s;
    if (SonIgualsTolFloat(1 + es, 0)) return 0;
    double r = (1 - es) / (1 + es);
    if (r < 2.220446049250313e-16) return 0;
    double d = 1 - ell.e2 * s * s;
    if (SonIgualsTolFloat(d, 0)) return 0;
    if (ell.e == 0) return 2 * s; // the limit of the second term on the sphere
    return (1 - ell.e2) * (s / d - std::log(r) / (2 * ell.e));
}

double LatitudAutalicaDeGeodesica(const ELLIPSOIDE &ell, double phi)
{
    double e2 = ell.e2, e4 = ell.e4, e6 = ell.e6;
    return phi - (e2 / 3 + 31 * e4 / 180 + 59 * e6 / 560) * std::sin(2 * phi) +
           (17 * e4 / 360 + 61 * e6 / 1260) * std::sin(4 * phi) - (383 * e6 / 45360) * std::sin(6 * phi);
}

// Reverses LatitudAutalicaDeGeodesica by a series of its own; both are cut off, so a round trip
// returns the latitude closely, not exactly.
double LatitudGeodesicaDeAutalica(const ELLIPSOIDE &ell, double beta)
{
    double e2 = ell.e2, e4 = ell.e4, e6 = ell.e6;
    return beta + (e2 / 3 + 31 * e4 / 180 + 517 * e6 / 5040) * std::sin(2 * beta) +
           (23 * e4 / 360 + 251 * e6 / 3780) * std::sin(4 * beta) + (761 * e6 / 45360) * std::sin(6 * beta);
}

double LatitudGeodesicaDeConforme(const ELLIPSOIDE &ell, double chi)
{
    double e2 = ell.e2, e4 = ell.e4, e6 = ell.e6, e8 = ell.e8;
    return chi + (e2 / 2 + 5 * e4 / 24 + e6 / 12 + 13 * e8 / 360) * std::sin(2 * chi) +
           (7 * e4 / 48 + 29 * e6 / 240 + 811 * e8 / 11520) * std::sin(4 * chi) +
           (7 * e6 / 120 + 81 * e8 / 1120) * std::sin(6 * chi) + (4279 * e8 / 161280) * std::sin(8 * chi);
}

// Distance from the equator along the meridian, negative to the south; with e2 = 0 it is a * phi.
double CalculaArcMeridia(const ELLIPSOIDE &ell, double phi)
{
    double e2 = ell.e2, e4 = ell.e4, e6 = ell.e6;
    return ell.a * ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * phi -
                    (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024) * std::sin(2 * phi) +
                    (15 * e4 / 256 + 45 * e6 / 1024) * std::sin(4 * phi) - (35 * e6 / 3072) * std::sin(6 * phi));
}

double RadiCurvaturaPrimerVertical(const ELLIPSOIDE &ell, double phi)
{
    double s = std::sin(phi);
    double w = ell.e2 * s * s;
    if (SonIgualsTolDouble(w, 1)) return ell.a;
    return ell.a / std::sqrt(1 - w);
}

// e1 must hold the four powers from CalculaPotenciesE1, the first power at index 0; mu is the
// rectifying latitude in radians.
double LatitudPeuDeMeridia(const double *e1, double mu)
{
    return mu + (3 * e1[0] / 2 - 27 * e1[2] / 32) * std::sin(2 * mu) +
           (21 * e1[1] / 16 - 55 * e1[3] / 32) * std::sin(4 * mu) + (151 * e1[2] / 96) * std::sin(6 * mu) +
           (1097 * e1[3] / 512) * std::sin(8 * mu);
}

// Writes four doubles, so the caller's array needs that room. On the sphere they are all 0 and
// LatitudPeuDeMeridia returns mu unchanged.
void CalculaPotenciesE1(const ELLIPSOIDE &ell, double *e1)
{
    double r = std::sqrt(1 - ell.e2);
    e1[0] = (1 - r) / (1 + r);
    e1[1] = e1[0] * e1[0];
    e1[2] = e1[1] * e1[0];
    e1[3] = e1[1] * e1[1];
}

// Returns a pointer held by the record, not a copy: it must not be freed.
const char *NomProjeccioPerMissatge(const SISTEMA_REFERENCIA *sr)
{
    const PROJECCIO &p = sr->Projeccio;
    return (p.Descripcio && *p.Descripcio) ? p.Descripcio : p.Nom;
}

// Shows the message itself, so a caller just stops on false. A model other than the two named here
// passes.
bool ComprovaModelProjeccio(const SISTEMA_REFERENCIA *sr, int model)
{
    if (model == MODEL_PRJ_ESFERA && !EsEsfera(sr)) {
        MostraMissatgeErrorId(1587, NomProjeccioPerMissatge(sr));
        return false;
    }
    if (model == MODEL_PRJ_ELLIPSOIDE && EsEsfera(sr)) {
        MostraMissatgeErrorId(1586, NomProjeccioPerMissatge(sr));
        return false;
    }
    return true;
}

double ValorParametreOZero(const SISTEMA_REFERENCIA *sr, uint32_t i)
{
    return (sr->Projeccio.Parametres && i < sr->Projeccio.NParametres) ? sr->Projeccio.Parametres[i].Valor : 0.0;
}

char *TextParametresPrj(const SISTEMA_REFERENCIA *sr, char *text, size_t size, const PECA_TEXT_PRJ *peces, size_t n)
{
    std::string t;
    for (size_t i = 0; i < n; i++) {
        const double v = ValorParametreOZero(sr, peces[i].Parametre) * (peces[i].Graus ? RADIANS_A_GRAUS : 1.0);
        // "%f" writes every integer digit of a value: up to 309 of them.
        char b[400];
        snprintf(b, sizeof b, "%.*f", peces[i].Decimals, v);
        t += peces[i].Abans;
        t += b;
    }
    t += '\n';
    if (text && size) {
        // Cuts the text to fit and leaves one byte for the terminator: a size of 5 keeps 4
        // characters.
        const size_t k = std::min(t.size(), size - 1);
        memcpy(text, t.data(), k);
        text[k] = '\0';
    }
    return text;
}

// Works in place and keeps no mark of it, so it must run once per loaded set of values: 180
// becomes 3.1416, and a second pass would make it 0.0548.
void ParametresARadians(SISTEMA_REFERENCIA *sr, const uint32_t *index, uint32_t n)
{
    for (uint32_t k = 0; k < n; k++)
        if (sr->Projeccio.Parametres && index[k] < sr->Projeccio.NParametres)
            sr->Projeccio.Parametres[index[k]].Valor *= GRAUS_A_RADIANS;
}

double *CreaDerivatsProjeccio(SISTEMA_REFERENCIA *sr, uint32_t n)
{
    PROJECCIO &p = sr->Projeccio;
    // The fields are cleared right after the release, so a failed allocation leaves an empty block
    // and no dangling pointer. Pointers taken from the old block are invalid from here on.
    free(p.Derivats);
    p.Derivats = nullptr;
    p.NDerivats = 0;
    if (n == 0) return nullptr;
    p.Derivats = (double *)calloc(n, sizeof(double));
    if (!p.Derivats) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    p.NDerivats = n;
    return p.Derivats;
}

char *TextParametresBuit(const SISTEMA_REFERENCIA *, char *text, size_t size)
{
    if (text && size) text[0] = '\0';
    return text;
}
