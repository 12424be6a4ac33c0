// Angles in degrees, minutes and seconds.
#include "general/angles.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/stb.h"

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;
constexpr double kMinut = 0.016666666666666666;
constexpr double kSegon = 0.0002777777777777778;

// Values smaller than kEpsilon count as zero whatever their sign, and Negatiu leaves the same
// margin.
bool Zero(double x) { return std::fabs(x) < kEpsilon; }
bool Negatiu(double x) { return x < -kEpsilon; }

// A number text (as ClassificaCadenaNumerica sees it) read as a double.
bool LlegeixNombre(const std::string &text, double *out)
{
    // The classifier takes a writable pointer, so it gets a copy and the caller's text stays as it
    // was.
    std::string copia = text;
    int classe = ClassificaCadenaNumerica(copia.data(), nullptr);
    if (classe < 1 || classe > 3) return false;
    *out = strtod(copia.c_str(), nullptr);
    return true;
}

} // namespace

// The first non-zero field carries the sign of the whole angle, and a negative field after it is
// refused with 1, leaving *out untouched. So -1, 30, 36 gives -1.51, and 0, -30, 36 gives -0.51.
// Minutes and seconds of 60 or more are not refused.
int GrausMinutsSegonsAGrausDecimals(double *out, const double *degrees, const double *minutes, const double *seconds)
{
    double d = *degrees, m = *minutes, s = *seconds;
    if (!Zero(d)) {
        if (Negatiu(m) || Negatiu(s)) return 1;
        double fraccio = m * kMinut + s * kSegon;
        *out = d + (d < 0 ? -fraccio : fraccio);
    } else if (Zero(m)) {
        *out = s * kSegon;
    } else {
        if (Negatiu(s)) return 1;
        *out = std::copysign(s * kSegon, m) + m * kMinut;
    }
    return 0;
}

// Inverse of GrausMinutsSegonsAGrausDecimals, with the same sign rule: -1.51 gives -1, 30, 36 and
// -0.51 gives 0, -30, 36. On failure it returns 1 and the three outputs keep their old values.
int GrausDecimalsAGrausMinutsSegons(double value, double *degrees, double *minutes, double *seconds)
{
    if (Zero(value)) {
        *degrees = *minutes = *seconds = 0;
        return 0;
    }
    // Truncation leaves the whole part and the fraction with the sign of the value, which is why
    // the carries below are tested in both directions.
    double d = std::trunc(value);
    double f = value - d;
    // The minutes go through 12 significant digits, so that 59.9999999999 becomes 60 and carries.
    char text[256];
    int n = RealACadenaXifresSignificatives(text, 12, f * 60);
    if (n >= 40 || strlen(text) >= 40) {
        MostraMissatgeError(stb(0, 267, 4));
        return 1;
    }
    double m = strtod(text, nullptr);
    // The carry has to come before the minutes are split, so that it reaches the degrees:
    // -0.9999999999999 rounds to -60 minutes and becomes -1 degree.
    if (m <= -60) {
        d -= 1;
        m += 60;
    } else if (m >= 60) {
        d += 1;
        m -= 60;
    }
    double g = m - std::trunc(m);
    m = std::trunc(m);
    double s = g * 60;
    if (s >= 60) {
        m += 1;
        s -= 60;
    } else if (s <= -60) {
        m -= 1;
        s += 60;
    }
    // Keeps the minus on the first non-zero field alone, the form that the inverse function
    // accepts.
    if (value < 0) {
        if (!Zero(d)) {
            m = std::fabs(m);
            s = std::fabs(s);
        } else if (!Zero(m)) {
            s = std::fabs(s);
        }
    }
    *degrees = d;
    *minutes = m;
    *seconds = s;
    return 0;
}

// A degree mark selects the sexagesimal form, and without one the whole text must be a decimal
// number; flags says which forms are allowed. Any refusal returns GRAUS_NO_VALOR, so callers must
// test for it before using the result.
double LlegeixGrausMinutsSegons(const char *text, int flags)
{
    if (!text) return GRAUS_NO_VALOR;
    std::string t;
    try {
        t = text;
    } catch (...) {
        MostraErrorMancaMemoria();
        return GRAUS_NO_VALOR;
    }
    // Both the ordinal sign (0xBA) and the true degree sign (0xB0) are taken as the mark, as
    // single bytes.
    size_t marca = t.find('\xBA');
    if (marca == std::string::npos) marca = t.find('\xB0');
    double v;
    if (marca == std::string::npos) {
        if (!(flags & GMS_ACCEPTA_DECIMAL)) return GRAUS_NO_VALOR;
        std::string copia = t;
        if (!LlegeixNombre(copia, &v)) return GRAUS_NO_VALOR;
        const char *complet = DonaNumeroCompletatPrecisioDouble(copia.c_str());
        // If no completed text comes back, the value already read is used.
        return complet ? strtod(complet, nullptr) : v;
    }
    if (!(flags & GMS_ACCEPTA_GMS)) return GRAUS_NO_VALOR;
    if (t.find(',') != std::string::npos) {
        MostraMissatgeError(stb(0, 8109, 4));
        return GRAUS_NO_VALOR;
    }
    double d, m = 0, s = 0;
    if (!LlegeixNombre(t.substr(0, marca), &d)) return GRAUS_NO_VALOR;
    std::string resta = t.substr(marca + 1);
    size_t apostrof = resta.find('\'');
    if (apostrof == std::string::npos) {
        // Seconds are accepted only after minutes, so a double quote with no apostrophe before it
        // is an error.
        if (resta.find('"') != std::string::npos) {
            char buf[512];
            snprintf(buf, sizeof buf, stb(0, 991, 4), "x\xBA y' z\"");
            MostraMissatgeError(buf);
            return GRAUS_NO_VALOR;
        }
    } else {
        if (!LlegeixNombre(resta.substr(0, apostrof), &m)) return GRAUS_NO_VALOR;
        std::string seg = resta.substr(apostrof + 1);
        size_t cometes = seg.find('"');
        size_t dos = seg.find("''");
        // A double quote takes precedence; two apostrophes close the seconds only when the flag
        // allows it.
        if (cometes != std::string::npos) {
            if (!LlegeixNombre(seg.substr(0, cometes), &s)) return GRAUS_NO_VALOR;
        } else if (dos != std::string::npos) {
            if (!(flags & GMS_ACCEPTA_DOBLE_APOSTROF)) return GRAUS_NO_VALOR;
            if (!LlegeixNombre(seg.substr(0, dos), &s)) return GRAUS_NO_VALOR;
        }
    }
    double out;
    // Mixed signs are refused here, as in 41 degrees and -30 minutes.
    if (GrausMinutsSegonsAGrausDecimals(&out, &d, &m, &s)) return GRAUS_NO_VALOR;
    return out;
}
