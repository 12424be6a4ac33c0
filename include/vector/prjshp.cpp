// The reference system of a shapefile's ".prj" file.
#include "vector/prjshp.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include <windows.h>

#include "general/cadenes.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "refsys/ids_sr.h"

namespace {

// A line of a .prj as the recogniser reads it: at most this many characters, the rest coming as the next line.
constexpr int kMidaLinia = 512;
// Room for an identifier with its terminator. CopiaPrjshp and snprintf write up to this bound into
// the callers' projection, datum and id buffers, so each of those must be at least this long.
constexpr size_t kMidaId = 80;

// The next line without its line end; false at the end of the file.
bool LlegeixLinia(FILE *f, char (&linia)[kMidaLinia + 1])
{
    if (!fgets(linia, sizeof linia, f)) {
        // Emptied so that a caller that goes on with the buffer after the end of the file sees an
        // empty line, not the previous text.
        linia[0] = '\0';
        return false;
    }
    size_t n = strlen(linia);
    while (n && (linia[n - 1] == '\n' || linia[n - 1] == '\r')) linia[--n] = '\0';
    return true;
}

bool Conte(const char *text, const char *cercat) { return CercaSubcadenaSenseMajuscules(text, cercat) != nullptr; }

bool ConteAlgun(const char *text, std::initializer_list<const char *> cercats)
{
    for (const char *c : cercats)
        if (Conte(text, c)) return true;
    return false;
}

bool EsHemisferi(char c) { return c == 'N' || c == 'S' || c == 'n' || c == 's'; }
bool EsDigit(char c) { return c >= '0' && c <= '9'; }
// Equality within 0.00001, for decimals that a .prj may round differently: 41.670004 counts as
// 41.67, 41.6701 does not.
bool Proper(double a, double b) { return fabs(a - b) <= 0.00001; }

// Joins two successive lines without a separator, so that a keyword or number cut at the line end
// becomes whole again.
std::string UneixPrjshp(const char *a, const char *b) { return std::string(a, strnlen(a, kMidaLinia)) + b; }

// A parameter that is absent and one written as 0 give the same result, so callers can only test
// for values where that makes no difference.
double ParametreOZero(const char *prj, const char *nom)
{
    char valor[kMidaLinia + 1];
    return LlegeixParametrePrj(prj, nom, valor, sizeof valor) ? atof(valor) : 0.0;
}

void CopiaPrjshp(char *dest, const char *src) { CopiaCadenaAcotada(dest, src, kMidaId); }

} // namespace

// Fills projection and datum from one piece of WKT text and is true when it is enough to go on
// with. An EPSG code or Eckert IV returns early and leaves the datum unwritten. On false the
// projection has already been written (at least "lat/long"), so a caller that retries with more
// text must clear both first.
bool ReconeixProjeccioIDatumWKT(char *projeccio, char *datum, const char *wkt)
{
    if (!projeccio || !datum || !wkt) return false;
    static const char kAutoritat[] = "AUTHORITY[\"EPSG\",\"";
    const char *darrera = nullptr;
    // The last authority is kept: in WKT the code of the whole system closes the text, after those
    // of its spheroid, datum and units.
    for (const char *p = strstr(wkt, kAutoritat); p; p = strstr(p + 1, kAutoritat)) darrera = p;
    if (darrera) {
        const char *codi = darrera + strlen(kAutoritat);
        const char *fi = strchr(codi, '"');
        std::string c = fi ? std::string(codi, fi) : std::string(codi);
        snprintf(projeccio, kMidaId, "EPSG:%s", c.c_str());
        return true;
    }
    if (Conte(wkt, "PROJECTION[\"Eckert_IV")) {
        CopiaPrjshp(projeccio, "Eckert_IV");
        return true;
    }
    // These are prefix matches, so "Mercator_Auxiliary_Sphere" also counts as MERCATOR. The
    // opening quote keeps "Transverse_Mercator" out of that case. Text with none of these
    // projections is taken as geographic coordinates.
    if (Conte(wkt, "PROJECTION[\"Transverse_Mercator")) CopiaPrjshp(projeccio, "TRANSVERSA_MERCATOR");
    else if (Conte(wkt, "PROJECTION[\"Lambert_Conformal_Conic")) CopiaPrjshp(projeccio, "LCC");
    else if (Conte(wkt, "PROJECTION[\"Lambert_Azimuthal_Equal_Area")) CopiaPrjshp(projeccio, "Lambert_Azimuthal_Equal_Area");
    else if (Conte(wkt, "PROJECTION[\"Mercator")) CopiaPrjshp(projeccio, "MERCATOR");
    else CopiaPrjshp(projeccio, "lat/long");

    if (ConteAlgun(wkt, {"DATUM[\"D_ED_1950", "DATUM[\"D_European_1950", "DATUM[\"D_International_1924",
                         "DATUM[\"European Datum 1950"}))
        CopiaPrjshp(datum, "ED50");
    else if (ConteAlgun(wkt, {"DATUM[\"D_ETRS_1989", "DATUM[\"European_Terrestrial_Reference_System_1989",
                              "DATUM[\"European Terrestrial Reference System 1989"}))
        CopiaPrjshp(datum, "ETRS89");
    else if (Conte(wkt, "DATUM[\"D_GGRS_1987")) {
        // Replacing the projection name keeps this system out of the caller's UTM zone search; the
        // id becomes "TransverseMercator-Greece-GGRS87".
        if (Conte(wkt, "PROJECTION[\"Transverse_Mercator")) CopiaPrjshp(projeccio, "TransverseMercator-Greece");
        CopiaPrjshp(datum, "GGRS87");
    } else if (ConteAlgun(wkt, {"DATUM[\"D_WGS_1984", "DATUM[\"WGS_1984", "DATUM[\"D_WGS84", "DATUM[\"WGS84"}))
        CopiaPrjshp(datum, "WGS84");
    else if (Conte(wkt, "PROJCS[\"NTF_Lambert_III_Andorre"))
        CopiaPrjshp(datum, "ANDORRA");
    else
        return false;
    return true;
}

// Copies the text between the comma and the closing bracket, without surrounding blanks:
// PARAMETER["False_Northing",10000000.0] gives "10000000.0". The name is matched without regard to
// case. Whenever the result is 0 and there is a buffer, the value is left empty.
int ValorParametreWKT(const char *wkt, const char *parametre, char *valor, size_t mida)
{
    if (valor && mida) valor[0] = '\0';
    if (!wkt || !parametre || !valor || !mida) return 0;
    // The closing quote is part of the search, so the whole name must match: asking for
    // "Standard_Parallel" does not find "Standard_Parallel_1".
    const std::string cercat = std::string("PARAMETER[\"") + parametre + "\"";
    const char *p = CercaSubcadenaSenseMajuscules(wkt, cercat.c_str());
    if (!p) return 0;
    p += cercat.size();
    if (*p) p++; // the comma
    while (*p == ' ' || *p == '\t') p++;
    const char *fi = strchr(p, ']');
    // Without a bracket the value may be cut by the line end; 0 makes LlegeixParametrePrj try
    // again with the next line joined on.
    if (!fi) return 0;
    while (fi > p && (fi[-1] == ' ' || fi[-1] == '\t')) fi--;
    CopiaCadenaAcotada(valor, std::string(p, fi).c_str(), mida);
    return 1;
}

// Opens the file on its own, so the read position of a caller that has the same .prj open does not
// move. Each line is tried alone and then joined with the next, which finds a parameter split over
// two lines but not over three. An empty line ends the search like the end of the file.
int LlegeixParametrePrj(const char *prj, const char *parametre, char *valor, size_t mida)
{
    if (!prj || !parametre) return 0;
    FILE *f = ObreFitxer(prj, "r");
    if (!f) {
        MostraMissatgeErrorId(3, prj);
        return 0;
    }
    char linia[kMidaLinia + 1], seguent[kMidaLinia + 1];
    LlegeixLinia(f, linia);
    int trobat = 0;
    for (;;) {
        const bool hi_ha = LlegeixLinia(f, seguent);
        if (ValorParametreWKT(linia, parametre, valor, mida)) {
            trobat = 1;
            break;
        }
        if (!hi_ha || !seguent[0]) break;
        if (ValorParametreWKT(UneixPrjshp(linia, seguent).c_str(), parametre, valor, mida)) {
            trobat = 1;
            break;
        }
        memcpy(linia, seguent, sizeof linia);
    }
    fclose(f);
    return trobat;
}

// Takes the n characters after the key: two zone digits and, with n = 3, the hemisphere letter.
// The cases differ in how many of them are still on the first line; the others come from the start
// of the next. The output needs four bytes and is written only on success. With n = 2 its third
// byte is left for the caller to set.
int DonaZonaUTMPrj(const char *linia, const char *seguent, int n, const char *clau, char *zona)
{
    if ((n != 2 && n != 3) || !linia || !clau || !zona) return 0;
    if (!seguent) seguent = "";
    const char *k = CercaSubcadenaSenseMajuscules(linia, clau);
    if (!k) return 0;
    const char *despres = k + strlen(clau);
    const size_t resta = strlen(despres);
    const size_t m = strlen(seguent);
    char z[3] = {0, 0, 0};
    if (resta > (size_t)n) {
        if (!EsDigit(despres[0]) || !EsDigit(despres[1])) return 0;
        if (n == 3 && !EsHemisferi(despres[2])) return 0;
        memcpy(z, despres, n);
    } else if (resta == (size_t)n) {
        if (!EsDigit(despres[0]) || !EsDigit(despres[1])) return 0;
        z[0] = despres[0], z[1] = despres[1];
        if (n == 3) {
            if (!EsHemisferi(seguent[0])) return 0;
            z[2] = seguent[0];
        }
    } else if (resta == 1) {
        if (m < 1 || (n == 3 && m < 2)) return 0;
        z[0] = despres[0], z[1] = seguent[0];
        if (n == 3) z[2] = seguent[1];
    } else if (resta == 0) {
        // The key ends the line, so the zone is the start of the next: "UTM_Zone_" followed by
        // "31N" gives 31N.
        if (m < 2 || (n == 3 && m < 3)) return 0;
        memcpy(z, seguent, n);
    } else {
        // n = 3 with two characters after the key at the end of the line: the key is looked for again in the
        // line joined with the next.
        if (!m) return 0;
        const std::string unit = UneixPrjshp(linia, seguent);
        const char *k2 = CercaSubcadenaSenseMajuscules(unit.c_str(), clau);
        if (!k2) return 0;
        const char *d = k2 + strlen(clau);
        if (strnlen(d, 3) < 3 || !EsHemisferi(d[2])) return 0;
        memcpy(z, d, 3);
    }
    zona[0] = z[0];
    zona[1] = z[1];
    if (n == 3) zona[2] = z[2];
    zona[3] = '\0';
    return 1;
}

namespace {

// Chooses the nautical chart by its standard parallel: 41.2 gives "IHM-488-50k". A parallel
// outside the table, 0 included, gives "Equator".
const char *NomCartaMercator(double paralel)
{
    static const struct {
        double paralel;
        const char *nom;
    } kCartes[] = {{40.6, "IHM-485-60k"},  {41, "IHM-486-60k"},    {41.1, "IHM-487-50k"}, {41.2, "IHM-488-50k"},
                   {41.67, "IHM-491-50k"}, {41.83, "IHM-492-50k"}, {42.25, "IHM-493-50k"}};
    for (const auto &c : kCartes)
        if (Proper(paralel, c.paralel)) return c.nom;
    return "Equator";
}

// The UTM zone of a transverse Mercator .prj (step by step over pairs of lines); false when none is found or
// its hemisphere stays unknown.
bool ZonaUTM(FILE *f, const char *prj, char (&zona)[8])
{
    // The recogniser has already read from this handle, so the search has to go back to the first
    // line.
    rewind(f);
    char linia[kMidaLinia + 1], seguent[kMidaLinia + 1];
    if (!LlegeixLinia(f, linia)) return false;
    memset(zona, 0, sizeof zona);
    for (;;) {
        const bool hi_ha = LlegeixLinia(f, seguent);
        if (DonaZonaUTMPrj(linia, seguent, 3, "UTM_Zone_", zona) || DonaZonaUTMPrj(linia, seguent, 3, "UTM Zone ", zona))
            return true;
        if (!DonaZonaUTMPrj(linia, seguent, 2, "TM", zona)) return false;
        // The two-digit search does not write this byte; it must be zero for the test below to
        // show whether the hemisphere was found.
        zona[2] = '\0';
        char valor[kMidaLinia + 1];
        if (LlegeixParametrePrj(prj, "false_northing", valor, sizeof valor)) {
            const long fals_nord = atol(valor);
            // UTM adds 10,000,000 m to northings in the southern hemisphere and nothing in the
            // northern. atol stops at the decimal point, so "10000000.0" is read exactly.
            if (fals_nord == 0) zona[2] = 'N';
            else if (fals_nord == 10000000) zona[2] = 'S';
            if (zona[2]) return true;
        }
        // A zone named by "TM" without a false northing that tells the hemisphere names no catalogue system.
        if (!hi_ha) return false;
        memcpy(linia, seguent, sizeof linia);
    }
}

bool EsDelCataleg(const char *id)
{
    // The conversion gets a writable buffer, so it is tried on a copy and the caller's id keeps
    // its text.
    char c[kMidaId];
    CopiaCadenaAcotada(c, id, sizeof c);
    return ConverteixAIdGeodes(c, sizeof c, nullptr, ID_GEODES_ACCEPTA_CATALEG) != 0;
}

// The catalogue is made from PROJ's EPSG definitions and names some systems otherwise than the recogniser's
// fixed names: such a name, which would name no system, becomes the catalogue's for the same definition.
// Names with no such system stay as they are.
void NomDelCataleg(char *id, const char *prj, bool mercator_pla)
{
    if (EsDelCataleg(id)) return;
    static const struct {
        const char *nom, *cataleg;
    } kMateixSistema[] = {
        {"UTM-28N", "UTM-28N-ED50"},
        {"UTM-29N", "UTM-29N-ED50"},
        {"UTM-30N", "UTM-30N-ED50"},
        {"UTM-31N", "UTM-31N-ED50"},
        {"Gauss-Kruger_Portugal-ETRS89", "Portugal_TM06-ETRS89"},
        {"Lambert_Azimuthal_Equal_Area-1052-ETRS89", "LAEA_Europe-ETRS89"},
    };
    const char *nou = nullptr;
    for (const auto &m : kMateixSistema)
        if (strcmp(id, m.nom) == 0) nou = m.cataleg;
    // "LCC-ETRS89" says nothing of the parameters, so the file is read again: only meridian 10,
    // parallels 35 and 65 and origin latitude 52 together make it the European system.
    if (strcmp(id, "LCC-ETRS89") == 0 && Proper(ParametreOZero(prj, "Central_Meridian"), 10) &&
        Proper(ParametreOZero(prj, "Standard_Parallel_1"), 35) && Proper(ParametreOZero(prj, "Standard_Parallel_2"), 65) &&
        Proper(ParametreOZero(prj, "Latitude_Of_Origin"), 52))
        nou = "LCC_Europe-ETRS89";
    // The auxiliary sphere variant reaches this point under the same id, and only the flag tells
    // it from plain Mercator.
    if (strcmp(id, "Mercator-Equator-WGS84") == 0 && mercator_pla) nou = "World_Mercator-WGS84";
    // The new name is taken only if the catalogue has it; otherwise the id stays as the recogniser
    // built it.
    if (nou && EsDelCataleg(nou)) CopiaPrjshp(id, nou);
}

} // namespace

// Works in stages: find projection and datum in the text, settle what the projection still needs
// (zone, parallel or meridian), then build the id as projection, zone or chart, and datum. The id
// is filled only for PRJ_RECONEGUT; once the file has been reached, the other results leave it
// empty.
int ReconeixSistemaReferenciaPrj(const char *prj, char *id)
{
    if (!prj || !id || AccesFitxer(prj, 0) != 0) return PRJ_NO_RECONEGUT;
    id[0] = '\0';
    FILE *f = ObreFitxer(prj, "rt");
    if (!f) {
        MostraMissatgeErrorId(3, prj);
        return PRJ_NO_RECONEGUT;
    }
    char linia[kMidaLinia + 1], seguent[kMidaLinia + 1];
    if (!LlegeixLinia(f, linia)) {
        fclose(f);
        return PRJ_NO_RECONEGUT;
    }
    char p[kMidaId] = "", d[kMidaId] = "";
    bool ok = ReconeixProjeccioIDatumWKT(p, d, linia);
    // Plain Mercator, not one of the projections whose names start as its does (on the auxiliary sphere...).
    bool mercator_pla = Conte(linia, "PROJECTION[\"Mercator\"");
    // Slides over pairs of lines until one pair holds both a known projection and a known datum.
    // The flag is recomputed from the same joined text, so that it describes the projection found
    // there.
    while (!ok) {
        if (!LlegeixLinia(f, seguent) || !seguent[0]) break;
        p[0] = d[0] = '\0';
        const std::string unit = UneixPrjshp(linia, seguent);
        ok = ReconeixProjeccioIDatumWKT(p, d, unit.c_str());
        mercator_pla = Conte(unit.c_str(), "PROJECTION[\"Mercator\"");
        memcpy(linia, seguent, sizeof linia);
    }
    if (strstr(p, "EPSG:")) {
        CopiaPrjshp(id, p);
        if (ConverteixAIdGeodes(id, kMidaId, nullptr, ID_GEODES_ACCEPTA_CATALEG)) {
            fclose(f);
            return PRJ_RECONEGUT;
        }
        // A code the catalogue lacks ends as not recognised further down, because the datum is
        // empty when an EPSG code was found.
        id[0] = '\0';
    }
    double meridia = 0, paralel = 0;
    char zona[8] = "";
    if (_stricmp(p, "TRANSVERSA_MERCATOR") == 0) {
        const double m = ParametreOZero(prj, "Central_Meridian");
        const double lat = ParametreOZero(prj, "Latitude_Of_Origin");
        // The Portuguese grid is transverse Mercator but has no UTM zone, so its origin is tested
        // before the projection is treated as UTM.
        if (Proper(m, -8.133108333333332) && Proper(lat, 39.66825833333333)) {
            if (strcmp(d, "ETRS89") == 0) {
                fclose(f);
                CopiaPrjshp(id, "Gauss-Kruger_Portugal-ETRS89");
                NomDelCataleg(id, prj, false);
                return PRJ_RECONEGUT;
            }
        } else
            CopiaPrjshp(p, "UTM");
    }
    if (_stricmp(p, "UTM") == 0 && !ZonaUTM(f, prj, zona)) {
        fclose(f);
        return PRJ_NO_RECONEGUT;
    }
    if (_stricmp(p, "MERCATOR") == 0) paralel = ParametreOZero(prj, "Standard_Parallel_1");
    else if (_stricmp(p, "Lambert_Azimuthal_Eq") == 0 || _stricmp(p, "Lambert_Azimuthal_Equal_Area") == 0)
        meridia = ParametreOZero(prj, "Central_Meridian");
    fclose(f);
    if (!p[0]) return PRJ_NO_RECONEGUT;
    // Must come before the datum test, since Eckert IV is recognised without a datum.
    if (Conte(p, "Eckert_IV")) return PRJ_PROJECCIO_MUNDIAL;
    if (!d[0]) return PRJ_NO_RECONEGUT;

    std::string r;
    if (_stricmp(p, "UTM") == 0) {
        // ED50 zones 28N to 31N get an id without datum, "UTM-31N", where others give
        // "UTM-32N-ED50" or "UTM-31N-ETRS89". NomDelCataleg looks for exactly these short names.
        const bool ed50_peninsula = strcmp(d, "ED50") == 0 &&
                                    (strcmp(zona, "28N") == 0 || strcmp(zona, "29N") == 0 ||
                                     strcmp(zona, "30N") == 0 || strcmp(zona, "31N") == 0);
        r = std::string(p) + "-" + zona;
        if (!ed50_peninsula) r += std::string("-") + d;
    } else if (_stricmp(p, "LCC") == 0 && strcmp(d, "ANDORRA") == 0)
        r = "Lambert_Conformal_Conic-AND01";
    else if (_stricmp(p, "Lambert_Azimuthal_Eq") == 0 || _stricmp(p, "Lambert_Azimuthal_Equal_Area") == 0)
        r = Proper(meridia, 10) ? "Lambert_Azimuthal_Equal_Area-1052-ETRS89" : "Lambert_Azimuthal_Equal_Area-9-48-ETRS89";
    else if (_stricmp(p, "MERCATOR") == 0) {
        const char *carta = NomCartaMercator(paralel);
        if (strcmp(d, "WGS84") == 0) r = std::string("Mercator-") + carta + "-WGS84";
        else if (strcmp(d, "ED50") == 0) r = std::string("Mercator-") + carta + "-ED50-UB/ICC";
        else return PRJ_NO_RECONEGUT;
    } else
        r = std::string(p) + "-" + d;
    CopiaPrjshp(id, r.c_str());
    if (strcmp(d, "ED50") == 0) ConverteixAIdGeodes(id, kMidaId, nullptr, 0);
    NomDelCataleg(id, prj, mercator_pla);
    return PRJ_RECONEGUT;
}

// The id is both input and output. It stays as it was when there is no path or no .prj file, is
// replaced when the system is recognised, and is emptied when a .prj exists but names no usable
// system, a world projection included.
void DonaSistemaReferenciaShp(const char *cami, char *id)
{
    if (!cami || !id || EsCadenaBuida(cami)) return;
    std::string prj = cami;
    const size_t barra = prj.find_last_of("\\/");
    const size_t punt = prj.find_last_of('.');
    // A dot counts as the start of the extension only after the last separator: "dades.v2/rius"
    // becomes "dades.v2/rius.prj", not "dades.prj".
    if (punt != std::string::npos && (barra == std::string::npos || punt > barra)) prj.resize(punt);
    prj += ".prj";
    char nou[kMidaId];
    // The recogniser empties the id it is given before it knows the outcome, so it works on a
    // copy.
    CopiaCadenaAcotada(nou, id, sizeof nou);
    const int r = ReconeixSistemaReferenciaPrj(prj.c_str(), nou);
    if (r == PRJ_NO_RECONEGUT && AccesFitxer(prj.c_str(), 0) != 0) return;
    CopiaCadenaAcotada(id, r == PRJ_RECONEGUT ? nou : "", kMidaId);
}
