// A point of a layer's metadata as one line of text carrying its reference system.
#include <cstdio>
#include <cstring>
#include <string>

#include "general/angles.h"
#include "general/cadenes.h"
#include "general/nombtext.h"
#include "general/unitats.h"
#include "metadata/md_niv2_seccions.h"
#include "metadata/metadades.h"
#include "refsys/ids_sr.h"
#include "refsys/unitats_sr.h"

namespace {

// Turns a point into one line of text and back: degrees, minutes and seconds after "long: " and
// "lat: " when the reference system is geographic, otherwise plain numbers after "X: " and "Y: ",
// with the system's identifier in parentheses at the end. The reader finds its way by the labels,
// degree sign, quotes and parentheses that the writer puts in, so the two must change together.
// The writer takes y before x, the reader x before y.
const char kGrau = '\xB0'; // the degree sign of code page 1252

// Seconds without trailing decimal zeros, nor the point when nothing is left after it.
std::string SegonsText(double s)
{
    // 5.25 is printed as " 5.2500" and becomes " 5.25"; 0 is printed as " 0.0000" and becomes "
    // 0". The leading blank of the width stays.
    char b[64];
    snprintf(b, sizeof b, "%7.4lf", s);
    std::string t = b;
    if (t.find('.') != std::string::npos) {
        t.erase(t.find_last_not_of('0') + 1);
        if (!t.empty() && t.back() == '.') t.pop_back();
    }
    return t;
}

std::string GrausText(double valor, const char *format)
{
    double g = 0, m = 0, s = 0;
    GrausDecimalsAGrausMinutsSegons(valor, &g, &m, &s);
    char b[128];
    snprintf(b, sizeof b, format, g);
    std::string t = b;
    snprintf(b, sizeof b, "%c %2.0lf", kGrau, m);
    t += b;
    t += "' " + SegonsText(s) + "''";
    return t;
}

// The number between two positions of the text.
double Tros(const char *inici, const char *fi) { return ConverteixTrosCadenaAReal(fi, inici); }

// Degrees, minutes and seconds from "D° M' S''" at p; the end of the "''" in *fi. False when a separator
// is missing.
bool LlegeixGMS(const char *p, double *valor, const char **fi)
{
    const char *grau = strchr(p, kGrau);
    if (!grau) return false;
    const char *minut = strchr(grau + 1, '\'');
    if (!minut) return false;
    // The search starts after the minutes' single quote, so that quote cannot be taken for the
    // first half of the seconds' double one.
    const char *segon = strstr(minut + 1, "''");
    if (!segon) return false;
    double g = Tros(p, grau), m = Tros(grau + 1, minut), s = Tros(minut + 1, segon);
    GrausMinutsSegonsAGrausDecimals(valor, &g, &m, &s);
    *fi = segon + 2;
    return true;
}

} // namespace

int FormataCoordenadesText(char *text, double y, double x, const char *id_sr)
{
    if (!text || !id_sr) {
        if (text) text[0] = '\0';
        return 1;
    }
    char id[MIDA_ID_SRH * 4];
    CopiaCadenaAcotada(id, id_sr, sizeof id);
    bool geografic = false;
    // The conversion is given id itself to rewrite, so when it fails the identifier is copied
    // again as received and the point goes out in the X and Y form.
    if (ConverteixAIdGeodes(id, sizeof id, nullptr, ID_GEODES_ACCEPTA_CATALEG)) {
        const char *u = DonaUnitatsProjeccio(id);
        geografic = u && SonUnitatsEquivalents(u, "deg");
    } else
        CopiaCadenaAcotada(id, id_sr, sizeof id);
    std::string t;
    if (geografic) {
        t = "long: " + GrausText(x, "%4.0lf") + " lat: " + GrausText(y, "%3.0lf");
    } else {
        t = "X: " + TextSignificatiuSenseZeros(x) + " Y: " + TextSignificatiuSenseZeros(y);
    }
    t += std::string(" (") + id + ")";
    strcpy(text, t.c_str());
    return 0;
}

int LlegeixCoordenadesText(const char *text, double *x, double *y, char *id_sr, size_t mida_id)
{
    // Both outputs become undefined before the arguments are checked. A failure later on can still
    // leave *x filled, so the return value decides whether the point counts.
    if (x) *x = NO_DEFINIT_MD;
    if (y) *y = NO_DEFINIT_MD;
    if (!text || !x || !y || !id_sr || !mida_id) return 1;
    const char *p = text;
    while (*p == ' ' || *p == '\t') p++;
    const char *resta;
    if (!strncmp(p, "long: ", 6)) {
        if (!LlegeixGMS(p + 6, x, &resta)) return 1;
        const char *lat = strstr(resta, "lat: ");
        if (!lat || !LlegeixGMS(lat + 5, y, &resta)) return 1;
    } else if (!strncmp(p, "X: ", 3)) {
        // A blank has to follow each number, since it marks where the number ends.
        const char *blanc = strchr(p + 3, ' ');
        if (!blanc) return 1;
        *x = Tros(p + 3, blanc);
        const char *ys = strstr(blanc, "Y: ");
        if (!ys) return 1;
        const char *blanc2 = strchr(ys + 3, ' ');
        if (!blanc2) return 1;
        *y = Tros(ys + 3, blanc2);
        resta = blanc2;
    } else
        return 1;
    // The identifier is looked for after the second coordinate and ends at the first closing
    // parenthesis; one that does not fit is cut to mida_id - 1 characters.
    const char *obre = strchr(resta, '(');
    if (!obre) return 1;
    const char *tanca = strchr(obre + 1, ')');
    if (!tanca) return 1;
    size_t n = (size_t)(tanca - obre - 1);
    if (n >= mida_id) n = mida_id - 1;
    memcpy(id_sr, obre + 1, n);
    id_sr[n] = '\0';
    return 0;
}
