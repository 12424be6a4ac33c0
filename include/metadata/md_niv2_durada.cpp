// ISO 8601 durations of the content maintenance and the recognition of a maintenance frequency by name.
#include "metadata/md_niv2_durada.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "rel/codisiso.h"
#include "metadata/md_niv2.h"

namespace {

// Seconds this close to zero are no seconds at all.
bool SegonsZero(double s)
{
    // The last test is the one that decides: 25 * DBL_EPSILON is about 5.6e-15, far inside 1e-9,
    // so a microsecond still counts as seconds.
    return s >= -1e-9 && s <= 1e-9 && fabs(s) <= 25 * DBL_EPSILON;
}

// The digits from inici up to the letter, searched from inici within [inici, fi); the position after the
// letter, or inici when it is not there.
const char *TrosFinsLletra(const char *inici, const char *fi, char lletra, std::string *digits)
{
    digits->clear();
    const char *p = (const char *)memchr(inici, lletra, size_t(fi - inici));
    // A missing letter leaves digits empty, which atol and strtod turn into 0, and the next letter
    // is searched from the same place.
    if (!p) return inici;
    digits->assign(inici, p);
    return p + 1;
}

// Either text may be the shorter: "ann" matches "Annually" and so does "annually, in May". An
// empty text matches nothing.
bool ComencaSenseCas(const char *a, const char *b)
{
    // Equal over the length of the shorter text.
    size_t n = std::min(strlen(a), strlen(b));
    return n > 0 && _strnicmp(a, b, n) == 0;
}

} // namespace

void FormataDuradaISO8601(char *out, size_t mida, const DURADA *d)
{
    if (!out || !mida) return;
    std::string t = "P";
    char b[64];
    auto part = [&](long v, const char *lletra) {
        // Zero parts are left out, so 1 year and 30 minutes give "P1YT30M"; a null or all-zero
        // duration gives just "P".
        if (!v) return;
        snprintf(b, sizeof b, "%ld%s", v, lletra);
        t += b;
    };
    if (d) {
        part(d->anys, "Y");
        part(d->mesos, "M");
        part(d->dies, "D");
        bool sense_segons = SegonsZero(d->segons);
        // The "T" is written only when a time part follows; it is what tells minutes from months,
        // as both use "M".
        if (d->hores || d->minuts || !sense_segons) {
            t += "T";
            part(d->hores, "H");
            part(d->minuts, "M");
            if (!sense_segons) {
                snprintf(b, sizeof b, "%fS", d->segons);
                t += b;
            }
        }
    }
    CopiaCadenaAcotada(out, t.c_str(), mida);
}

DURADA *LlegeixDuradaISO8601(char *text)
{
    if (!text || EsCadenaBuida(text)) return nullptr;
    TreuBlancsExtrems(text);
    // Three characters is the shortest useful form, as in "P1Y".
    if (text[0] != 'P' || strlen(text) < 3) {
        MostraMissatgeErrorId(9325);
        return nullptr;
    }
    DURADA *d = (DURADA *)calloc(1, sizeof(DURADA));
    if (!d) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    const char *inici = text + 1;
    const char *t = strchr(inici, 'T');
    // The date part ends at the "T", so in "PT2M" the search for months sees an empty range and
    // the 2 goes to the minutes.
    const char *fi = t ? t : inici + strlen(inici);
    std::string digits;
    // Each search starts after the previous letter found, so the parts must come in the order
    // years, months, days. "P1Y2M" gives 1, 2 and, with no "D", 0.
    const char *p = TrosFinsLletra(inici, fi, 'Y', &digits);
    d->anys = (int32_t)atol(digits.c_str());
    p = TrosFinsLletra(p, fi, 'M', &digits);
    d->mesos = (int32_t)atol(digits.c_str());
    TrosFinsLletra(p, fi, 'D', &digits);
    d->dies = (int32_t)atol(digits.c_str());
    // Without a "T" the time fields keep the zeros from calloc.
    if (!t) return d;
    inici = t + 1;
    fi = inici + strlen(inici);
    p = TrosFinsLletra(inici, fi, 'H', &digits);
    d->hores = (int32_t)atol(digits.c_str());
    p = TrosFinsLletra(p, fi, 'M', &digits);
    d->minuts = (int32_t)atol(digits.c_str());
    TrosFinsLletra(p, fi, 'S', &digits);
    d->segons = strtod(digits.c_str(), nullptr);
    return d;
}

int DonaCodiFrequenciaManteniment(const char *text)
{
    if (!text || EsCadenaBuida(text)) return N_MD_MaintenanceFrequencyCode;
    // The first matching row wins, so the table's order matters when a short text fits several
    // names. Within a row the Catalan, Spanish and English names are tried before the ISO one.
    for (int fila = 0; fila < N_MD_MaintenanceFrequencyCode; fila++) {
        const CODI_ISO_19115 &f = MD_MaintenanceFrequencyCode[fila];
        for (int idioma : {IDIOMA_CATALA, IDIOMA_CASTELLA, IDIOMA_ANGLES}) {
            const char *m = stb(0, f.IdMissatge, idioma);
            if (m && ComencaSenseCas(text, m)) return fila;
        }
        if (ComencaSenseCas(text, f.NomISO)) return fila;
    }
    return N_MD_MaintenanceFrequencyCode;
}
