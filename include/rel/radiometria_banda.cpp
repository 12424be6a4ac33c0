// The radiometry of a band in its REL sub-section, read, written and made, and the key helpers of the
// metadata sections that it reads and writes with. They stand with the record they fill: the band tables
// read and write a band's radiometry with the band.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/ini.h"
#include "general/initip.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/numeric.h"
#include "general/stb.h"
#include "geometry/env.h"
#include "rel/BDGneric.h"
#include "rel/metadades_capa.h"
#include "rel/tipusdada.h"

// Writes, or deletes, one key of a section and returns 0 on success and 1 on failure. A null value
// and an empty one mean the same, delete the key, so callers pass null for "nothing to record" and
// the key never stays behind with an old value.
int EscriuClauMD(const char *rel, const char *seccio, const char *clau, const char *valor)
{
    if (!valor || !valor[0]) {
        // Deleting a key that is not there is no failure.
        if (!HiHaClauINI(seccio, clau, rel)) return 0;
        // An empty text must become null here: null is what makes the INI writer remove the key
        // instead of storing it blank.
        valor = nullptr;
    }
    return EscriuCadenaINI(seccio, clau, valor, rel) ? 0 : 1;
}

// Fills the caller's buffer and returns that same pointer, so the text lives only as long as the
// buffer. No size is passed: the buffer must have room for 15 significant digits with sign, point
// and exponent.
const char *TextRealMD(char *buffer, double x)
{
    RealACadenaXifresSignificatives(buffer, 15, x);
    TreuZerosDecimalsFinals(buffer);
    return buffer;
}

// The sentinel counts as undefined with either sign. Finiteness is tested first, so the two
// comparisons only see finite numbers.
int EsValorNoDefinitMD(double x)
{
    // A value that is not finite (a REL's "1e400" reads as infinity) is undefined too: it has no text
    // that reads back as itself.
    return !std::isfinite(x) || DoublesIguals(x, NO_DEFINIT_MD) || DoublesIguals(x, -NO_DEFINIT_MD) ? 1 : 0;
}

// A missing key and a value that EsDoubleDefinit rejects both come back as NO_DEFINIT_MD, so
// callers have one sentinel to test with EsValorNoDefinitMD.
double LlegeixRealMD(const char *rel, const char *seccio, const char *clau)
{
    double x = LlegeixDoubleINI(rel, seccio, clau, NO_DEFINIT_MD, 15);
    return EsDoubleDefinit(x) ? x : NO_DEFINIT_MD;
}

namespace {

// Text of a number for the error messages, not for the REL: it keeps six decimals at most, so
// 0.0000004 shows as zero, where TextRealMD keeps 15 significant digits.
std::string TextLfMD(double x)
{
    // The largest double takes 309 digits before the point in this format; with sign, point, six
    // decimals and terminator that is 318 bytes, so 400 hold any value.
    char b[400];
    snprintf(b, sizeof b, "%lf", x);
    TreuZerosDecimalsFinals(b);
    return b;
}

// Last component of the band's path, for messages: "C:\dades\b1.img" and "C:b1.img" both give
// "b1.img". A null band or name gives an empty text, as does a path that ends in a separator.
std::string NomFitxerBanda(const DESCRIPCIO_BANDA *banda)
{
    if (!banda || !banda->NomFitxer) return "";
    const char *p = banda->NomFitxer;
    for (const char *q = p; *q; q++)
        if (*q == '\\' || *q == '/' || *q == ':') p = q + 1;
    return p;
}

// Message 398 for the value, its final full stop replaced by the detail.
void MostraValorErroniBanda(const std::string &valor, const char *clau, const char *seccio, const char *rel,
                            const std::string &detall)
{
    std::string m = FormataMissatge(398, valor.c_str(), clau, seccio, rel);
    if (!m.empty() && m.back() == '.') m.pop_back();
    MostraMissatgeError((m + detall).c_str());
}

// A band without a data type counts as not real, so LlegeixRadiometriaBanda still checks its tone
// gradation.
bool EsTipusReal(const DESCRIPCIO_BANDA *banda)
{
    if (!banda->TipusDada) return false;
    switch (banda->TipusDada->codi) {
    case 4: case -4: case 40: case 42: case 43: case 44: case 45: return true;
    default: return false;
    }
}

// An undefined value goes on as null, which deletes the key; reading the section again then gives
// NO_DEFINIT_MD, so undefined values survive a round trip.
int EscriuRealRadiometria(const char *rel, const char *seccio, const char *clau, double x)
{
    char b[64];
    return EscriuClauMD(rel, seccio, clau, EsValorNoDefinitMD(x) ? nullptr : TextRealMD(b, x));
}

} // namespace

// Returns a new record that the caller owns and releases with free, or null after message 264.
RADIOMETRIA_BANDA *CreaRadiometriaBanda(void)
{
    RADIOMETRIA_BANDA *r = (RADIOMETRIA_BANDA *)calloc(1, sizeof(RADIOMETRIA_BANDA));
    if (!r) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    // The zeros left by calloc would pass for real measurements of 0, so each real field is set to
    // the undefined sentinel.
    for (double *x : {&r->MinimumWavelength, &r->MaximumWavelength, &r->CenterWavelength, &r->WidthWavelength,
                      &r->PeakResponse, &r->DN2L_ScaleFactorCoefficient, &r->DN2L_OffsetCoefficient, &r->MinL, &r->MaxL})
        *x = NO_DEFINIT_MD;
    strcpy(r->unitatsWavelength, "?");
    strcpy(r->unitatsL, "?");
    r->ToneGradation = -1;
    r->CalibRadiom = 3;
    return r;
}

// Replaces the band's radiometry with the one in the section. Returns 0 when all is well or there
// is nothing to read, 1 when memory runs out, and 0x10 when some value was inconsistent; such
// values are reported but kept in the record. Without the section, the band's present radiometry
// stays untouched.
int LlegeixRadiometriaBanda(DESCRIPCIO_BANDA *banda, const char *seccio, const char *rel,
                            const DEFECTES_RADIOMETRIA *defectes)
{
    if (!banda || !seccio || !rel || !defectes || !HiHaSeccioINI(seccio, rel)) return 0;
    // The old record goes only once the section is known to exist. If the new one cannot be made
    // the pointer is left null, not dangling.
    free(banda->radiometria);
    banda->radiometria = CreaRadiometriaBanda();
    if (!banda->radiometria) return 1;
    RADIOMETRIA_BANDA *r = banda->radiometria;
    int bits = 0;
    std::string nom = NomFitxerBanda(banda);
    const char *paraula_banda = stb(1, 9222, IDIOMA_ACTUAL);
    std::string text_banda = paraula_banda ? paraula_banda : "Band";
    // Checks a pair of limits: equal ones are accepted, and a pair with either side undefined is
    // not judged. A minimum of 0.7 with a maximum of 0.6 is reported under the maximum's key.
    auto minim_maxim = [&](double minim, double maxim, const char *clau_min, const char *clau_max) {
        if (EsValorNoDefinitMD(minim) || EsValorNoDefinitMD(maxim) || !(minim > maxim)) return;
        MostraValorErroniBanda(TextLfMD(maxim), clau_max, seccio, rel,
                               FormataText(" (%s: %s):\r\n\t%s > %s (%s)", text_banda.c_str(), nom.c_str(), clau_max,
                                           TextLfMD(minim).c_str(), clau_min));
        bits |= 0x10;
    };

    r->MinimumWavelength = LlegeixRealMD(rel, seccio, "MinimumWavelength");
    r->MaximumWavelength = LlegeixRealMD(rel, seccio, "MaximumWavelength");
    minim_maxim(r->MinimumWavelength, r->MaximumWavelength, "MinimumWavelength", "MaximumWavelength");
    r->CenterWavelength = LlegeixRealMD(rel, seccio, "CenterWavelength");
    r->WidthWavelength = LlegeixRealMD(rel, seccio, "WidthWavelength");
    LlegeixCadenaINI(seccio, "unitatsWavelength", defectes->unitatsWavelength, r->unitatsWavelength,
                     sizeof r->unitatsWavelength, rel);
    r->PeakResponse = LlegeixRealMD(rel, seccio, "PeakResponse");
    // Each limit is tested on its own and is inclusive: with a minimum of 0.45 and no maximum, a
    // peak of 0.4 is reported and one of 0.45 is not.
    if (!EsValorNoDefinitMD(r->PeakResponse) &&
        ((!EsValorNoDefinitMD(r->MinimumWavelength) && r->PeakResponse < r->MinimumWavelength) ||
         (!EsValorNoDefinitMD(r->MaximumWavelength) && r->PeakResponse > r->MaximumWavelength))) {
        MostraValorErroniBanda(TextLfMD(r->PeakResponse), "PeakResponse", seccio, rel,
                               FormataText(" (%s: %s).", text_banda.c_str(), nom.c_str()));
        bits |= 0x10;
    }
    r->BitsPerValue = (uint8_t)LlegeixEnterRangINI(rel, seccio, "BitsPerValue", 0, 255, defectes->BitsPerValue);
    r->ToneGradation = LlegeixEnterINI(rel, seccio, "ToneGradation", defectes->ToneGradation);
    if (r->BitsPerValue != 0 && r->ToneGradation != -1 && !EsTipusReal(banda)) {
        // The gradation taken as unsigned: a negative one is always beyond the bound.
        uint64_t gradacio = (uint32_t)r->ToneGradation;
        // Shifting a 64-bit number by 64 or more is undefined, hence the cap; a 32-bit gradation
        // cannot exceed it anyway. With 8 bits the limit is 256, and 255 when one value is
        // reserved for NODATA, so a gradation of 256 passes in the first case and is reported in
        // the second.
        uint64_t limit = r->BitsPerValue >= 63 ? UINT64_MAX : (uint64_t(1) << r->BitsPerValue);
        if (banda->HiHaNoData) limit--;
        if (gradacio > limit) {
            std::string detall =
                banda->HiHaNoData
                    ? FormataText(" (%s: %s):\r\n\t%ld > 2^%hu - 1 (%s > 2^%s - 1 [NODATA])", text_banda.c_str(),
                                  nom.c_str(), (long)r->ToneGradation, (unsigned short)r->BitsPerValue, "ToneGradation",
                                  "BitsPerValue")
                    : FormataText(" (%s: %s):\r\n\t%ld > 2^%hu (%s>2^%s)", text_banda.c_str(), nom.c_str(),
                                  (long)r->ToneGradation, (unsigned short)r->BitsPerValue, "ToneGradation",
                                  "BitsPerValue");
            MostraValorErroniBanda(FormataText("%ld", (long)r->ToneGradation), "ToneGradation", seccio, rel, detall);
            bits |= 0x10;
        }
    }
    r->CalibRadiom = (uint8_t)LlegeixEnterRangINI(rel, seccio, "CalibRadiom", 0, 3, defectes->CalibRadiom);
    r->DN2L_ScaleFactorCoefficient = LlegeixRealMD(rel, seccio, "DN2L_ScaleFactorCoefficient");
    r->DN2L_OffsetCoefficient = LlegeixRealMD(rel, seccio, "DN2L_OffsetCoefficient");
    r->MinL = LlegeixRealMD(rel, seccio, "MinL");
    r->MaxL = LlegeixRealMD(rel, seccio, "MaxL");
    minim_maxim(r->MinL, r->MaxL, "MinL", "MaxL");
    LlegeixCadenaINI(seccio, "unitatsL", defectes->unitatsL, r->unitatsL, sizeof r->unitatsL, rel);
    return bits;
}

// Writes the section so that LlegeixRadiometriaBanda, given the same defaults, restores the
// record: values equal to their default are deleted, not written. Returns 1 if an argument is
// missing or any key failed, else 0. A failed key does not stop the others from being written.
int EscriuRadiometriaBanda(const DESCRIPCIO_BANDA *banda, const char *seccio, const char *rel,
                           const DEFECTES_RADIOMETRIA *defectes)
{
    if (!banda || !seccio || !rel || !defectes) return 1;
    const RADIOMETRIA_BANDA *r = banda->radiometria;
    // A band without radiometry must not keep an old section, so the whole section is removed; one
    // that does not exist counts as success.
    if (!r) return HiHaSeccioINI(seccio, rel) && !EscriuCadenaINI(seccio, nullptr, nullptr, rel) ? 1 : 0;
    int e = 0;
    e |= EscriuRealRadiometria(rel, seccio, "MinimumWavelength", r->MinimumWavelength);
    e |= EscriuRealRadiometria(rel, seccio, "MaximumWavelength", r->MaximumWavelength);
    e |= EscriuRealRadiometria(rel, seccio, "CenterWavelength", r->CenterWavelength);
    e |= EscriuRealRadiometria(rel, seccio, "WidthWavelength", r->WidthWavelength);
    e |= EscriuClauMD(rel, seccio, "unitatsWavelength",
                      strncmp(r->unitatsWavelength, defectes->unitatsWavelength, MIDA_UNITATS_RADIOMETRIA) ? r->unitatsWavelength
                                                                                                        : nullptr);
    e |= EscriuRealRadiometria(rel, seccio, "PeakResponse", r->PeakResponse);
    // The temporary string lives until the end of the full expression, so its c_str() is still
    // valid during the call.
    e |= EscriuClauMD(rel, seccio, "BitsPerValue",
                      r->BitsPerValue != defectes->BitsPerValue ? FormataText("%d", r->BitsPerValue).c_str() : nullptr);
    e |= EscriuClauMD(rel, seccio, "ToneGradation",
                      r->ToneGradation != defectes->ToneGradation ? FormataText("%ld", (long)r->ToneGradation).c_str()
                                                                  : nullptr);
    e |= EscriuClauMD(rel, seccio, "CalibRadiom",
                      r->CalibRadiom != defectes->CalibRadiom ? FormataText("%d", r->CalibRadiom).c_str() : nullptr);
    e |= EscriuRealRadiometria(rel, seccio, "DN2L_ScaleFactorCoefficient", r->DN2L_ScaleFactorCoefficient);
    e |= EscriuRealRadiometria(rel, seccio, "DN2L_OffsetCoefficient", r->DN2L_OffsetCoefficient);
    e |= EscriuRealRadiometria(rel, seccio, "MinL", r->MinL);
    e |= EscriuRealRadiometria(rel, seccio, "MaxL", r->MaxL);
    e |= EscriuClauMD(rel, seccio, "unitatsL",
                      strncmp(r->unitatsL, defectes->unitatsL, MIDA_UNITATS_RADIOMETRIA) ? r->unitatsL : nullptr);
    return e ? 1 : 0;
}
