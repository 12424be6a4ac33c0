// Writes the master tables of the reference-system catalogue that ship in res/:
//
//   fes_cataleg_sr OUTPUT_FOLDER [PROJ_DB]
//
// M_Prj.dbf and M_ParPrj.dbf (the fifteen projections and their parameters, with the names and defaults
// of the projection routines themselves), M_Ellip.dbf, M_Datum.dbf and M_ParDtm.dbf (ellipsoids, datum
// groups and the shift of each datum to the common frame "WGS 1984"), M_Geodes.dbf (the systems),
// M_ValPrj.ini (the parameter values of each projection instance), M_IdOfic.dbf (official identifiers),
// M_Geo_KW.dbf and the keyword thesaurus m_kw.dbf.
//
// Source of the geodetic parameters: the EPSG Geodetic Parameter Dataset as PROJ's database publishes it
// (proj.db, default /usr/share/proj/proj.db): ellipsoids, Helmert transformations to WGS 84 (position-vector
// rotations are turned into the coordinate-frame convention used here), and the projected systems whose
// method one of our projections expresses exactly, on the datums listed below, with east and north axes in
// metres. A few systems of long use that EPSG does not hold as such (ED50 variants with regional shift
// parameters, the spherical systems of the sphere-only projections) are written from the tables below.
//
// The output is reproducible: a fixed date in every header, rows in a fixed order.
#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "refsys/f_snyder.h"
#include "taula_dbf_eina.h"
#include "us_eina.h"
#include "vector/enllac_capes.h"

namespace {

using einadbf::A1252;
using einadbf::Camp;
using einadbf::EscriuDBF;
using einadbf::EscriuFitxer;
using einadbf::Falla;
using einadbf::Taula;

std::string Format(const char *f, ...) __attribute__((format(printf, 1, 2)));
// Output longer than 511 characters is cut off silently, because vsnprintf writes at most the
// buffer size including the final zero. Keep long free text out of it; the callers here pass short
// identifiers, numbers and column lists.
std::string Format(const char *f, ...)
{
    char b[512];
    va_list a;
    va_start(a, f);
    std::vsnprintf(b, sizeof b, f, a);
    va_end(a);
    return b;
}

std::string Numero(double x, int decimals) { return Format("%.*f", decimals, x); }

// Shortest text that reads back as the same double, in fixed notation for the magnitudes of parameters.
std::string Valor(double x)
{
    if (std::fabs(x) < 1e15) {
        for (int d = 0; d <= 17; d++) {
            std::string s = Format("%.*f", d, x);
            // Negative zero compares equal to zero, so it is accepted at zero decimals as "-0"; it
            // is rewritten so that the tables hold a plain "0".
            if (std::strtod(s.c_str(), nullptr) == x) return s == "-0" ? "0" : s;
        }
    }
    // Reached by magnitudes from 1e15 up and by values such as 1e-20 whose digits lie beyond 17
    // decimals. Seventeen significant digits are enough to identify a double.
    return Format("%.17g", x);
}

// ---- proj.db ---------------------------------------------------------------------------------------------

struct BaseDades {
    sqlite3 *db = nullptr;
    // The connection is opened read-only, so a wrong path is an error and does not create an empty
    // database. The object owns the handle and closes it in its destructor; it must outlive the
    // catalogue, which keeps a reference to it.
    explicit BaseDades(const std::string &cami)
    {
        if (sqlite3_open_v2(cami.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            Falla("cannot open " + cami);
    }
    ~BaseDades() { sqlite3_close(db); }
    // Rows of a query with bound text parameters, each value as text ("" for NULL).
    std::vector<std::vector<std::string>> Consulta(const std::string &sql, const std::vector<std::string> &args = {})
    {
        // The statement lives only within one call: it is prepared, bound, stepped through and
        // finalized here, and the rows are copied into strings, so results stay valid after later
        // queries.
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) Falla(sqlite3_errmsg(db));
        // SQLite numbers its parameters from 1, hence the i + 1. SQLITE_TRANSIENT makes it take
        // its own copy of each text.
        for (size_t i = 0; i < args.size(); i++)
            sqlite3_bind_text(st, (int)i + 1, args[i].c_str(), -1, SQLITE_TRANSIENT);
        std::vector<std::vector<std::string>> r;
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> fila;
            for (int c = 0; c < sqlite3_column_count(st); c++) {
                // A NULL column becomes an empty string, so callers test empty() to tell an absent
                // value from a present one; a stored empty text looks the same as NULL.
                const unsigned char *t = sqlite3_column_text(st, c);
                fila.push_back(t ? (const char *)t : "");
            }
            r.push_back(fila);
        }
        sqlite3_finalize(st);
        return r;
    }
    // For lookups by key, where no row or several rows mean that the database does not hold what
    // the fixed tables expect. Stopping here lets callers index the row without checking it; the
    // first argument, usually the EPSG code, goes into the message.
    std::vector<std::string> Una(const std::string &sql, const std::vector<std::string> &args)
    {
        auto r = Consulta(sql, args);
        if (r.size() != 1) Falla("expected one row: " + sql + " " + (args.empty() ? "" : args[0]));
        return r[0];
    }
};

// An absent value counts as 0. This suits shifts and rotations that a transformation does not
// have, but callers for whom absence matters, such as the flattening in EllipsoideEPSG, must test
// empty() first.
double D(const std::string &s) { return s.empty() ? 0.0 : std::strtod(s.c_str(), nullptr); }

// Factor of a unit to the SI unit of its kind.
double FactorUnitat(BaseDades &bd, const std::string &codi)
{
    // A missing unit code gives a neutral factor; a transformation without rotations, for
    // instance, may have no rotation unit. A code that exists but has no factor in the database is
    // fatal instead.
    if (codi.empty()) return 1.0;
    auto r = bd.Una("select conv_factor from unit_of_measure where auth_name='EPSG' and code=?", {codi});
    if (r[0].empty()) Falla("unit without factor EPSG:" + codi);
    return D(r[0]);
}

const double kPi = 3.14159265358979323846;

// An angle in degrees from a value in its unit.
double AGraus(BaseDades &bd, double v, const std::string &uom)
{
    if (uom == "9102" || uom == "9122") return v;
    // No multiplication can decode this unit, so it has to be handled before FactorUnitat is
    // tried. 41.3015 splits into 41 degrees, 30 minutes and 15 seconds, and gives 41 + 30/60 +
    // 15/3600 = 41.504167.
    if (uom == "9110") { // sexagesimal DDD.MMSSsss
        // The sign is set aside and the digits are split from the absolute value, since floor on a
        // negative number would move to the next whole degree: -3.30 must give -3.5.
        double s = v < 0 ? -1 : 1;
        double a = std::fabs(v);
        double g = std::floor(a);
        // The small addition guards the floor against binary rounding: a product that comes out as
        // 29.999999999999 instead of 30 would otherwise lose a minute and leave almost 100 in the
        // seconds.
        double m = std::floor((a - g) * 100 + 1e-9);
        double sec = ((a - g) * 100 - m) * 100;
        return s * (g + m / 60 + sec / 3600);
    }
    return v * FactorUnitat(bd, uom) * 180 / kPi;
}

// ---- The fixed tables ------------------------------------------------------------------------------------

struct Text3 {
    // Plain pointers that own nothing, so the texts must outlive the use of the struct. An entry
    // written as {} has three null pointers, which ParametresDatum checks for before using them.
    const char *cat, *spa, *eng;
};

// The projections: descriptions, units of the map coordinates and properties (0 to 3; logical model flags).
struct InfoProjeccio {
    // Both the ID_PRJ written to the tables and the name passed to AssignaFuncionsProjeccio, so it
    // must match a name that the projection routines accept; Projeccions stops the program
    // otherwise.
    const char *nom;
    Text3 desc;
    const char *unitats;
    // These go into numeric columns one digit wide, so the values must stay between 0 and 9.
    int conforme, equivalent, equidistant;
    bool esfera, ellipsoide;
    const char *url; // EPSG method, for the thesaurus
};

// Row order here is row order in M_Prj and M_ParPrj. A new projection also needs a description in
// kParametres, general or its own, for each parameter name its routine reports, or
// DescripcioParametre stops the run.
const InfoProjeccio kProjeccions[] = {
    {"lat/long", {"Coordenades geogràfiques (latitud/longitud)", "Coordenadas geográficas (latitud/longitud)",
                  "Geographic coordinates (latitude/longitude)"}, "°", 0, 0, 1, true, true, ""},
    {"Sinusoidal", {"Sinusoïdal", "Sinusoidal", "Sinusoidal"}, "m", 0, 3, 1, true, false, ""},
    {"Azimuthal_Equidistant", {"Azimutal equidistant", "Azimutal equidistante", "Azimuthal equidistant"}, "m", 0, 0, 1,
     true, false, "urn:ogc:def:method:EPSG::1125"},
    {"Lambert_Azimuthal_Equal_Area", {"Azimutal equivalent de Lambert", "Azimutal equivalente de Lambert",
                                      "Lambert azimuthal equal-area"}, "m", 0, 3, 0, true, true,
     "urn:ogc:def:method:EPSG::9820"},
    {"Lambert_Conformal_Conic", {"Cònica conforme de Lambert", "Cónica conforme de Lambert", "Lambert conformal conic"},
     "m", 3, 0, 0, true, true, "urn:ogc:def:method:EPSG::9802"},
    {"UTM", {"Universal Transversa de Mercator (UTM)", "Universal Transversa de Mercator (UTM)",
             "Universal Transverse Mercator (UTM)"}, "m", 3, 0, 0, false, true, "urn:ogc:def:method:EPSG::9807"},
    {"Cylindrical_Equidistant", {"Cilíndrica equidistant", "Cilíndrica equidistante", "Equidistant cylindrical"}, "m",
     0, 0, 1, true, false, "urn:ogc:def:method:EPSG::1029"},
    {"Cylindrical_Equal_Area", {"Cilíndrica equivalent", "Cilíndrica equivalente", "Cylindrical equal-area"}, "m", 0, 3,
     0, true, true, "urn:ogc:def:method:EPSG::9835"},
    {"Goode_Homolosine", {"Homolosina de Goode", "Homolosena de Goode", "Goode homolosine"}, "m", 0, 3, 0, true, false,
     ""},
    {"Mercator", {"Mercator", "Mercator", "Mercator"}, "m", 3, 0, 0, true, true, "urn:ogc:def:method:EPSG::9805"},
    {"Transverse_Mercator", {"Transversa de Mercator", "Transversa de Mercator", "Transverse Mercator"}, "m", 3, 0, 0,
     false, true, "urn:ogc:def:method:EPSG::9807"},
    {"Albers_Equal_Area_Conic", {"Cònica equivalent d'Albers", "Cónica equivalente de Albers",
                                 "Albers equal-area conic"}, "m", 0, 3, 0, true, true, "urn:ogc:def:method:EPSG::9822"},
    {"Oblique_Mercator", {"Obliqua de Mercator", "Oblicua de Mercator", "Oblique Mercator"}, "m", 3, 0, 0, false, true,
     "urn:ogc:def:method:EPSG::9812"},
    {"Geostationary", {"Vista des d'un satèl·lit geoestacionari", "Vista desde un satélite geoestacionario",
                       "Geostationary satellite view"}, "°", 0, 0, 0, false, true, ""},
    {"Conic_Equidistant", {"Cònica equidistant", "Cónica equidistante", "Equidistant conic"}, "m", 0, 0, 1, true, true,
     "urn:ogc:def:method:EPSG::1119"},
};

// Parameter descriptions, by projection (null: any) and parameter name.
struct InfoParametre {
    const char *projeccio;
    const char *nom;
    Text3 desc;
    const char *unitats;
    // Goes to the N_ISO19115 column; it is left empty for parameters that have no name to give
    // there, such as hemisphere and interrup.
    const char *iso;
};

// One parameter name can mean different things: fi_1 is the latitude of true scale in Mercator,
// the centre in the azimuthal projections and the first standard parallel in the conics. The rows
// with a projection name hold such exceptions, and the null rows hold the general meaning.
const InfoParametre kParametres[] = {
    {"Lambert_Azimuthal_Equal_Area", "fi_1", {"Latitud del centre", "Latitud del centro", "Latitude of the centre"}, "°",
     "latitudeOfProjectionCenter"},
    {"Azimuthal_Equidistant", "fi_1", {"Latitud del centre", "Latitud del centro", "Latitude of the centre"}, "°",
     "latitudeOfProjectionCenter"},
    {"Lambert_Azimuthal_Equal_Area", "lambda_0", {"Longitud del centre", "Longitud del centro",
                                                 "Longitude of the centre"}, "°", "longitudeOfProjectionCenter"},
    {"Azimuthal_Equidistant", "lambda_0", {"Longitud del centre", "Longitud del centro", "Longitude of the centre"}, "°",
     "longitudeOfProjectionCenter"},
    {"Mercator", "fi_1", {"Latitud de escala vertadera", "Latitud de escala verdadera", "Latitude of true scale"}, "°",
     "standardParallel"},
    {"Cylindrical_Equal_Area", "fi_1", {"Latitud de escala vertadera", "Latitud de escala verdadera",
                                        "Latitude of true scale"}, "°", "standardParallel"},
    {"Cylindrical_Equidistant", "fi_1", {"Latitud de escala vertadera", "Latitud de escala verdadera",
                                         "Latitude of true scale"}, "°", "standardParallel"},
    {"Geostationary", "lambda_0", {"Longitud del punt subsatel·litari", "Longitud del punto subsatélite",
                                   "Longitude of the sub-satellite point"}, "°", "longitudeOfProjectionCenter"},
    {"Oblique_Mercator", "fi_0", {"Latitud del centre", "Latitud del centro", "Latitude of the centre"}, "°",
     "latitudeOfProjectionCenter"},
    {nullptr, "lambda_0", {"Meridià central", "Meridiano central", "Central meridian"}, "°",
     "longitudeOfCentralMeridian"},
    {nullptr, "fi_0", {"Latitud de l'origen", "Latitud del origen", "Latitude of the origin"}, "°",
     "latitudeOfProjectionOrigin"},
    {nullptr, "fi_1", {"Primer paral·lel estàndard", "Primer paralelo estándar", "First standard parallel"}, "°",
     "standardParallel"},
    {nullptr, "fi_2", {"Segon paral·lel estàndard", "Segundo paralelo estándar", "Second standard parallel"}, "°",
     "standardParallel"},
    {nullptr, "fals_est", {"Fals est", "Falso este", "False easting"}, "m", "falseEasting"},
    {nullptr, "fals_nord", {"Fals nord", "Falso norte", "False northing"}, "m", "falseNorthing"},
    {nullptr, "c_tissot", {"Factor d'escala al meridià central", "Factor de escala en el meridiano central",
                           "Scale factor at the central meridian"}, "", "scaleFactorAtCentralMeridian"},
    {nullptr, "zone", {"Fus", "Huso", "Zone"}, "", "zone"},
    {nullptr, "hemisphere", {"Hemisferi (N o S)", "Hemisferio (N o S)", "Hemisphere (N or S)"}, "", ""},
    {nullptr, "lambda_c", {"Longitud del centre", "Longitud del centro", "Longitude of the centre"}, "°",
     "longitudeOfProjectionCenter"},
    {nullptr, "azimuth_c", {"Azimut de la línia central", "Acimut de la línea central",
                            "Azimuth of the centre line"}, "°", "obliqueLineAzimuthParameter"},
    {nullptr, "k_0", {"Factor d'escala a la línia central", "Factor de escala en la línea central",
                      "Scale factor on the centre line"}, "", "scaleFactorAtCenterLine"},
    {nullptr, "interrup", {"Forma interrompuda", "Forma interrumpida", "Interrupted form"}, "", ""},
};

// Two passes over the table, first for a row of this very projection and then for a general one,
// so an exception wins wherever it stands. Mercator's fi_1 is found in the first pass, its
// lambda_0 in the second.
const InfoParametre &DescripcioParametre(const char *projeccio, const char *nom)
{
    for (const InfoParametre &p : kParametres)
        if (p.projeccio && !strcmp(p.projeccio, projeccio) && !strcmp(p.nom, nom)) return p;
    for (const InfoParametre &p : kParametres)
        if (!p.projeccio && !strcmp(p.nom, nom)) return p;
    // There is no return after this call, so the function relies on Falla not returning.
    Falla(std::string("no description of parameter ") + nom);
}

// The datums: ID_DATUM, datum group, the short name used in system identifiers, the EPSG geographic system,
// the EPSG transformation to WGS 84 that gives the shift (0: none, the datum is the common frame or equal
// to it for this purpose), and the places in three languages when they are not EPSG's area of use.
struct InfoDatum {
    // The key of M_ParDtm and the value that systems store in their ID_DATUM column;
    // InfoUTMVariant also refers to a datum by this text, so renaming one means changing both
    // tables.
    const char *id_datum;
    const char *grup;
    const char *curt;
    int geografic;
    int transformacio;
    Text3 llocs;
    // SistemesEPSG looks at this flag on the first row of each geographic system only; setting it
    // on a later row that shares the code, such as S/IGN, has no effect.
    bool projectats = true; // EPSG's projected systems on it are taken
};

// Order matters. ED50, ED50-PS, S/IGN and UB/ICC share geographic system 4230, and the first of
// them receives the official code EPSG:4230 and EPSG's projected systems. If ED50-PS came first,
// those systems would be built on its regional shift. The first row of a group also gives the
// group its description.
const InfoDatum kDatums[] = {
    {"WGS 1984", "WGS84", "WGS84", 4326, 0, {"Món", "Mundo", "World"}},
    {"ETRS89", "ETRS89", "ETRS89", 4258, 1149, {}},
    {"ED50", "ED50", "ED50", 4230, 1133, {}},
    {"ED50-PS", "ED50", "PS", 4230, 1633, {}},
    {"S/IGN", "ED50", "S/IGN", 4230, 1145, {}},
    {"UB/ICC", "ED50", "UB/ICC", 4230, 1633,
     {"Catalunya", "Cataluña", "Catalonia"}},
    {"PicoDeLasNieves", "PN84", "PicoDeLasNieves", 4728, 15815, {}},
    {"REGCAN95", "REGCAN95", "REGCAN95", 4081, 4084, {}},
    {"NAD83", "NAD83", "NAD83", 4269, 1188, {}},
    {"NAD27", "NAD27", "NAD27", 4267, 1173, {}},
    {"GDA94", "GDA94", "GDA94", 4283, 1150, {}},
    {"GDA2020", "GDA2020", "GDA2020", 7844, 8450, {}},
    {"SIRGAS 2000", "SIRGAS2000", "SIRGAS2000", 4674, 15894, {}},
    {"NZGD2000", "NZGD2000", "NZGD2000", 4167, 1565, {}},
    {"OSGB36", "OSGB36", "OSGB36", 4277, 1314, {}},
    {"DHDN", "DHDN", "DHDN", 4314, 1777, {}},
    {"Amersfoort", "Amersfoort", "Amersfoort", 4289, 15934, {}},
    {"MGI", "MGI", "MGI", 4312, 1618, {}},
    {"NTF", "NTF", "NTF", 4275, 1193, {}},
    {"RGF93", "RGF93", "RGF93", 4171, 1671, {}},
    {"CH1903", "CH1903", "CH1903", 4149, 1753, {}},
    {"Datum 73", "Datum73", "Datum73", 4274, 1987, {}},
    {"Pulkovo 1942", "Pulkovo1942", "Pulkovo1942", 4284, 1267, {}, false},
    {"Tokyo", "Tokyo", "Tokyo", 4301, 1305, {}},
};

// The sphere of the sphere-only projections (EPSG's "Sphere" ellipsoid, radius 6371000 m).
const char *const kEsfera = "Sphere";

// UTM systems on the regional ED50 variants: identifier, datum, zone, the EPSG code of the ED50 system of
// that zone (for the official identifier with the variant's suffix).
struct InfoUTMVariant {
    // Written as the ID_GEODES, so it must be unique and fit the 40 characters of that column.
    const char *id;
    const char *datum;
    int fus;
    // Appended to the code of the ED50 zone, as in EPSG:23031-ICC. Empty means that no such
    // identifier is written, as for PicoDeLasNieves, which is not an ED50 variant.
    const char *sufix;
};

const InfoUTMVariant kUTMVariants[] = {
    {"UTM-29N-ED50-PS", "ED50-PS", 29, "PS"},
    {"UTM-30N-PS", "ED50-PS", 30, "PS"},
    {"UTM-31N-PS", "ED50-PS", 31, "PS"},
    {"UTM-29N-S/IGN", "S/IGN", 29, "IGN"},
    {"UTM-30N-S/IGN", "S/IGN", 30, "IGN"},
    {"UTM-31N-S/IGN", "S/IGN", 31, "IGN"},
    {"UTM-31N-UB/ICC", "UB/ICC", 31, "ICC"},
    {"UTM-28N-PicoDeLasNieves", "PicoDeLasNieves", 28, ""},
};

// ---- Building the catalogue -----------------------------------------------------------------------------

struct Ellipsoide {
    // The id is EPSG's name for the ellipsoid and serves as the key; codi is its EPSG code.
    std::string id, codi;
    // The semi-major axis is in metres. An inverse flattening of 0 stands for a sphere, and code
    // that divides by it must test for that first, as Expressa does.
    double a, inv_f;
};

struct Cataleg {
    // Held by reference, so the database object must be declared before the catalogue, as main
    // does.
    BaseDades &bd;
    std::string versio_epsg;
    // All rows gather in memory and reach the disk only in Escriu, so a run that stops halfway
    // through building leaves no partly written tables.
    Taula geodes, datum, pardtm, ellip, parprj, prj, idofic, geo_kw, kw;
    std::string valprj; // the profile text
    // Section names already in the profile text, which let Instancia write a projection instance
    // once however many systems use it.
    std::set<std::string> seccions_valprj;
    std::map<std::string, Ellipsoide> ellipsoides;         // by ID_ELLIP
    // Filled by Datums and pointing into the static kDatums. Because std::map is ordered by code,
    // the list that SistemesEPSG builds from it comes out the same on each run.
    std::map<int, const InfoDatum *> datum_de_geografic;   // first datum of each EPSG geographic system
    // Lets SistemesEPSG go from a datum to its ellipsoid, which in the output tables belongs to
    // the group and not to the single datum.
    std::map<std::string, std::string> ellipsoide_de_grup; // datum group -> ID_ELLIP
    std::map<std::string, uint32_t> paraules;              // keyword concept -> number
    std::set<std::string> oficials;

    // The order of the fields in each list is a contract: rows are added by position, so a field
    // that is inserted or moved here needs the same change in the Afegeix calls for that table.
    explicit Cataleg(BaseDades &b) : bd(b)
    {
        geodes.camps = {{"ID_GEODES", 'C', 40, 0},  {"ID_GEOGRUP", 'C', 0, 0}, {"DESCGEODES", 'C', 0, 0},
                        {"DESCGEOSPA", 'C', 0, 0}, {"DESCGEOENG", 'C', 0, 0}, {"ID_PRJ", 'C', 40, 0},
                        {"ID_VALPRJ", 'C', 40, 0},  {"UNITATS", 'C', 20, 0},    {"ID_DATUM", 'C', 40, 0},
                        {"ID_ELL_ALT", 'C', 40, 0}, {"NOMESORTID", 'L', 1, 0}};
        geodes.clau_unica = true;
        datum.camps = {{"ID_GRUP", 'C', 40, 0},
                       {"DESC_DATUM", 'C', 0, 0},
                       {"DESC_DASPA", 'C', 0, 0},
                       {"DESC_DAENG", 'C', 0, 0},
                       {"ID_ELLIP", 'C', 40, 0}};
        datum.clau_unica = true;
        pardtm.camps = {{"ID_DATUM", 'C', 40, 0}, {"ID_GRUP", 'C', 40, 0}, {"LLOCS", 'C', 0, 0},
                        {"LLOCSSPA", 'C', 0, 0}, {"LLOCSENG", 'C', 0, 0}};
        // Twenty columns in four runs: seven forward parameters, three S_ columns, seven reverse
        // parameters with R_, and three RS_ columns. ParametresDatum and the sphere row in Datums
        // push their values in exactly this sequence.
        for (const char *p : {"DELTA_X", "DELTA_Y", "DELTA_Z", "OMEGA", "FI", "KAPPA", "ESCALAT", "S_DELTA_X",
                              "S_DELTA_Y", "S_DELTA_Z", "R_DELTA_X", "R_DELTA_Y", "R_DELTA_Z", "R_OMEGA", "R_FI",
                              "R_KAPPA", "R_ESCALAT", "RS_DELTA_X", "RS_DELTA_Y", "RS_DELTA_Z"})
            pardtm.camps.push_back({p, 'N', 20, 8});
        pardtm.camps.push_back({"N_SAT", 'N', 5, 0});
        pardtm.camps.push_back({"SRC", 'C', 0, 0});
        pardtm.clau_unica = true;
        ellip.camps = {{"ID_ELLIP", 'C', 40, 0},   {"DESC_ELLIP", 'C', 60, 0}, {"DESC_ELSPA", 'C', 60, 0},
                       {"DESC_ELENG", 'C', 60, 0}, {"SMAJORAXIS", 'N', 20, 4}, {"RECFLATT", 'N', 20, 9},
                       {"SRC", 'C', 40, 0}};
        ellip.clau_unica = true;
        // This table and geo_kw do not ask for a unique key, because their first column repeats: a
        // projection has one row per parameter, and a system one row per keyword.
        parprj.camps = {{"ID_PRJ", 'C', 40, 0},     {"ID_PARPRJ", 'C', 40, 0},  {"DESCPARPRJ", 'C', 80, 0},
                        {"DESCPARSPA", 'C', 80, 0}, {"DESCPARENG", 'C', 80, 0}, {"VALOR_DEF", 'C', 20, 0},
                        {"UNITATS", 'C', 20, 0},    {"N_ISO19115", 'C', 40, 0}};
        prj.camps = {{"ID_PRJ", 'C', 40, 0},     {"DESC_PRJ", 'C', 80, 0},  {"DESC_PRSPA", 'C', 80, 0},
                     {"DESC_PRENG", 'C', 80, 0}, {"UNITATS", 'C', 20, 0},   {"CONFORME", 'N', 1, 0},
                     {"EQUIVALENT", 'N', 1, 0},  {"EQUIDISTAN", 'N', 1, 0}, {"ESFERICA", 'L', 1, 0},
                     {"ELLIPSDAL", 'L', 1, 0}};
        prj.clau_unica = true;
        idofic.camps = {{"PSIDGEODES", 'C', 40, 0}, {"ID_GEODES", 'C', 40, 0}, {"NOTA_CAT", 'C', 0, 0},
                        {"NOTA_SPA", 'C', 0, 0},  {"NOTA_ENG", 'C', 0, 0}};
        idofic.clau_unica = true;
        geo_kw.camps = {{"ID_GEODES", 'C', 40, 0}, {"ID_KEYWORD", 'N', 10, 0}};
        kw.camps = {{"ID_KEYWORD", 'N', 10, 0}, {"KEYWORD_CA", 'C', 100, 0}, {"KEYWORD_ES", 'C', 100, 0},
                    {"KEYWORD_US", 'C', 100, 0}, {"ORIGEN", 'N', 3, 0},      {"CONCEPTURL", 'C', 100, 0}};
        // Una stops the run when this entry is missing, so a database without EPSG metadata is
        // rejected before any table is built.
        versio_epsg = bd.Una("select value from metadata where key='EPSG.VERSION'", {})[0];
        valprj = "; Parameter values of the projection instances of the reference-system catalogue.\n"
                 "; Written by fes_cataleg_sr from the EPSG dataset " + versio_epsg +
                 " as published in PROJ's database (proj.db).\n";
    }

    // Returns the number of a keyword and adds it to the thesaurus at its first use. Numbers start
    // at 1 and follow the order of first use, so changing the order in which systems are created
    // renumbers m_kw and M_Geo_KW. Texts and URL given with a key already known are ignored.
    uint32_t Paraula(const std::string &clau, Text3 t, const std::string &url)
    {
        auto it = paraules.find(clau);
        if (it != paraules.end()) return it->second;
        uint32_t n = (uint32_t)paraules.size() + 1;
        paraules[clau] = n;
        kw.Afegeix({std::to_string(n), t.cat, t.spa, t.eng, "0", url});
        return n;
    }

    // Parameter names and defaults are asked of the projection routines, and only the descriptions
    // come from the tables above, so M_ParPrj follows the routines when a parameter is added or a
    // default changes.
    void Projeccions()
    {
        for (const InfoProjeccio &p : kProjeccions) {
            prj.Afegeix({p.nom, p.desc.cat, p.desc.spa, p.desc.eng, p.unitats, std::to_string(p.conforme),
                         std::to_string(p.equivalent), std::to_string(p.equidistant), p.esfera ? "T" : "F",
                         p.ellipsoide ? "T" : "F"});
            // Only the name is needed to look up the functions; the rest starts zeroed.
            PROJECCIO prjc{};
            std::snprintf(prjc.Nom, sizeof prjc.Nom, "%s", p.nom);
            FUNCIO_N_PARAMETRES_PROJECCIO n = nullptr;
            FUNCIO_NOM_PARAMETRE_PROJECCIO nom = nullptr;
            if (AssignaFuncionsProjeccio(&prjc, &n, &nom) != 0) Falla(std::string("unknown projection ") + p.nom);
            for (uint32_t i = 0; i < (uint32_t)n(); i++) {
                // Reset for each parameter, so a default from the previous one cannot carry over
                // if the routine leaves the variable untouched.
                double defecte = 0;
                const char *np = nom(&defecte, i);
                const InfoParametre &d = DescripcioParametre(p.nom, np);
                std::string valor = Valor(defecte);
                // The routine's default is a number, whereas the instances written by InstanciaUTM
                // use the letters N and S. A default of 0 becomes "N" so that both files speak of
                // the hemisphere in the same way.
                if (!strcmp(p.nom, "UTM") && !strcmp(np, "hemisphere")) valor = defecte == 0 ? "N" : "S";
                parprj.Afegeix({p.nom, np, d.desc.cat, d.desc.spa, d.desc.eng, valor, d.unitats, d.iso});
            }
        }
    }

    // Looks the ellipsoid up by EPSG code but stores it under its name, adding the M_Ellip row the
    // first time. The returned reference points into a std::map and stays valid when more
    // ellipsoids are inserted.
    const Ellipsoide &EllipsoideEPSG(const std::string &codi)
    {
        auto r = bd.Una("select name, semi_major_axis, uom_code, inv_flattening, semi_minor_axis from ellipsoid "
                        "where auth_name='EPSG' and code=?",
                        {codi});
        std::string id = r[0];
        auto it = ellipsoides.find(id);
        if (it != ellipsoides.end()) return it->second;
        double f = FactorUnitat(bd, r[2]);
        double a = D(r[1]) * f, inv_f = 0;
        // EPSG defines an ellipsoid by its inverse flattening or by its minor axis, and the second
        // case is converted: a = 6378206.4 and b = 6356583.8 give 6378206.4 / 21622.6 =
        // 294.9786982. Equal axes are a sphere; the comparison avoids a division by zero and
        // leaves inv_f at 0.
        if (!r[3].empty()) inv_f = D(r[3]);
        else if (!r[4].empty() && D(r[4]) * f != a) inv_f = a / (a - D(r[4]) * f);
        Ellipsoide e{id, codi, a, inv_f};
        // The database gives a single name, so it is repeated for the three languages.
        ellip.Afegeix({id, id, id, id, Numero(a, 4), Numero(inv_f, 9), "EPSG:" + codi});
        return ellipsoides[id] = e;
    }

    // Must run before the methods that create systems: it fills datum_de_geografic and
    // ellipsoide_de_grup. Without them SistemesGeografics would assign no EPSG codes to the
    // datums, and SistemesEPSG would have no datums to query.
    void Datums()
    {
        // The sphere first: its own ellipsoid, group and datum, no shift.
        const Ellipsoide &esfera = EllipsoideEPSG("7035");
        // The rows below use kEsfera as the ID_ELLIP, so the name in the database has to be the
        // same text, or the sphere datum would refer to an ellipsoid that is not in M_Ellip.
        if (esfera.id != kEsfera) Falla("EPSG:7035 is not the sphere");
        datum.Afegeix({kEsfera, "Esfera de radi 6371000 m", "Esfera de radio 6371000 m", "Sphere of radius 6371000 m",
                       kEsfera});
        ellipsoide_de_grup[kEsfera] = kEsfera;
        std::vector<std::string> fila = {kEsfera, kEsfera, "Món", "Mundo", "World"};
        // Positions 7 to 9 and 17 to 19 are the S_ and RS_ columns, left blank; the other fourteen
        // are the forward and reverse parameters, all zero.
        for (int i = 0; i < 20; i++) fila.push_back(i >= 7 && i < 10 ? "" : i >= 17 ? "" : Numero(0, 8));
        fila.push_back("0");
        fila.push_back("");
        pardtm.Afegeix(fila);

        for (const InfoDatum &d : kDatums) {
            auto g = bd.Una("select g.datum_code, dt.name, dt.ellipsoid_code, dt.prime_meridian_code from geodetic_crs g "
                            "join geodetic_datum dt on dt.auth_name=g.datum_auth_name and dt.code=g.datum_code "
                            "where g.auth_name='EPSG' and g.code=?",
                            {std::to_string(d.geografic)});
            // 8901 is EPSG's code for Greenwich. The tables have no column for another prime
            // meridian, so a datum with one would give shifted longitudes without notice.
            if (g[3] != "8901") Falla(std::string("prime meridian of ") + d.id_datum);
            const Ellipsoide &e = EllipsoideEPSG(g[2]);
            // A group gets one row, from its first datum. Later members only have to agree on the
            // ellipsoid, since that is stored on the group row and they could not record a
            // different one.
            if (!ellipsoide_de_grup.count(d.grup)) {
                datum.Afegeix({d.grup, g[1], g[1], g[1], e.id});
                ellipsoide_de_grup[d.grup] = e.id;
            } else if (ellipsoide_de_grup[d.grup] != e.id) {
                Falla(std::string("two ellipsoids in group ") + d.grup);
            }
            // Only the first datum is kept for each geographic system, which is what makes the
            // order of kDatums significant.
            if (!datum_de_geografic.count(d.geografic)) datum_de_geografic[d.geografic] = &d;
            ParametresDatum(d);
        }
    }

    // The forward set (datum to WGS 84, coordinate-frame rotations in arc-seconds, scale in ppm) and its
    // first-order reverse.
    void ParametresDatum(const InfoDatum &d)
    {
        // In column order: three translations in metres, three rotations in arc-seconds, one scale
        // difference in ppm. They stay zero when the datum has no transformation.
        double p[7] = {0, 0, 0, 0, 0, 0, 0};
        std::string llocs = d.llocs.eng ? d.llocs.eng : "";
        std::string llocs_cat = d.llocs.cat ? d.llocs.cat : "", llocs_spa = d.llocs.spa ? d.llocs.spa : "";
        std::string font = "";
        std::string sigma = "";
        if (d.transformacio) {
            std::string codi = std::to_string(d.transformacio);
            // The inner query takes one area of use, the one with the lowest code, so the place
            // name does not depend on the order in which the database returns several. It arrives
            // as h[15].
            auto h = bd.Una(
                "select name, method_code, source_crs_code, target_crs_code, tx, ty, tz, translation_uom_code, rx, ry, "
                "rz, rotation_uom_code, scale_difference, scale_difference_uom_code, accuracy, "
                "(select e.name from usage u join extent e on e.auth_name=u.extent_auth_name and e.code=u.extent_code "
                "where u.object_table_name='helmert_transformation' and u.object_auth_name='EPSG' and "
                "u.object_code=h.code order by e.code limit 1) "
                "from helmert_transformation_table h where auth_name='EPSG' and code=?",
                {codi});
            // The direction is checked because the parameters are stored as datum to WGS 84; a
            // transformation listed the other way round would put every sign wrong.
            if (h[2] != std::to_string(d.geografic) || h[3] != "4326") Falla("transformation EPSG:" + codi);
            double ft = FactorUnitat(bd, h[7]);
            p[0] = D(h[4]) * ft, p[1] = D(h[5]) * ft, p[2] = D(h[6]) * ft;
            const std::string &metode = h[1];
            if (metode == "9606" || metode == "9607" || metode == "1033" || metode == "1032") {
                // 648000 / pi is the number of arc-seconds in a radian. Values already in
                // arc-seconds skip the conversion and keep their published digits; one microradian
                // would become about 0.206265.
                double fr = h[11] == "9104" ? 1.0 : FactorUnitat(bd, h[11]) * 648000.0 / kPi;
                // Other scale units are first reduced to a plain ratio and then multiplied by a
                // million: 1 part per billion has the factor 1e-9 and gives 0.001 ppm.
                double fs = h[13] == "9202" ? 1.0 : FactorUnitat(bd, h[13]) * 1e6;
                // Position-vector rotations have the opposite sign of coordinate-frame ones.
                double signe = (metode == "9606" || metode == "1033") ? -1.0 : 1.0;
                // A position-vector rz of 0.842 arc-seconds is stored as KAPPA = -0.842, while
                // translations and scale keep their sign in both conventions.
                p[3] = signe * D(h[8]) * fr, p[4] = signe * D(h[9]) * fr, p[5] = signe * D(h[10]) * fr;
                p[6] = D(h[12]) * fs;
            } else if (metode != "9603" && metode != "1031") {
                Falla("method of transformation EPSG:" + codi);
            }
            font = "EPSG:" + codi + " " + h[0];
            // EPSG's area name, in English, fills all three languages unless the datum table gives
            // its own places, as it does for UB/ICC.
            if (llocs.empty()) llocs = llocs_cat = llocs_spa = h[15];
        }
        std::vector<std::string> fila = {d.id_datum, d.grup, llocs_cat, llocs_spa, llocs};
        // Adding 0.0 turns a negative zero into a positive one, so an absent rotation multiplied
        // by a sign of -1 is not printed as "-0.00000000".
        for (double v : p) fila.push_back(Numero(v + 0.0, 8));
        for (int i = 0; i < 3; i++) fila.push_back(sigma);
        // Changing the signs is an exact inverse for translations alone. With rotations and scale
        // it neglects the products of the parameters, which are small because the rotations are
        // arc-seconds and the scale is in ppm.
        for (double v : p) fila.push_back(Numero(-v + 0.0, 8));
        for (int i = 0; i < 3; i++) fila.push_back(sigma);
        fila.push_back("0");
        fila.push_back(font);
        pardtm.Afegeix(fila);
    }

    // Keywords of a system: its kind, its projection and its datum group.
    void Paraules(const std::string &id, const std::string &id_prj, const std::string &grup)
    {
        uint32_t tipus = id_prj == "lat/long"
                             ? Paraula("#geografic", {"Coordenades geogràfiques", "Coordenadas geográficas",
                                                      "Geographic coordinates"}, "")
                             : Paraula("#projectat", {"Coordenades projectades", "Coordenadas proyectadas",
                                                      "Projected coordinates"}, "");
        geo_kw.Afegeix({id, std::to_string(tipus)});
        for (const InfoProjeccio &p : kProjeccions)
            if (id_prj == p.nom && id_prj != "lat/long")
                geo_kw.Afegeix({id, std::to_string(Paraula("prj:" + id_prj, p.desc, p.url))});
        // The three pointers refer to the text of grup, which lives until this method returns.
        Text3 t{grup.c_str(), grup.c_str(), grup.c_str()};
        geo_kw.Afegeix({id, std::to_string(Paraula("datum:" + grup, t, ""))});
    }

    // Common end point for all systems: one M_Geodes row plus its keywords. The identifier is not
    // checked here, so a caller that may meet one already used, as SistemesEPSG can, has to look
    // in geodes.claus_unic beforehand.
    void Sistema(const std::string &id, const std::string &grup_sr, Text3 desc, const std::string &id_prj,
                 const std::string &id_valprj, const std::string &unitats, const std::string &id_datum,
                 const std::string &grup_datum)
    {
        geodes.Afegeix({id, grup_sr, desc.cat, desc.spa, desc.eng, id_prj, id_valprj, unitats, id_datum, "", "F"});
        Paraules(id, id_prj, grup_datum);
    }

    // The first system to claim an official identifier keeps it, and later claims are dropped
    // without a message. Several identifiers may point to one system, as EPSG:4326 and CRS:84 both
    // do to lat/long-WGS84.
    void Oficial(const std::string &oficial, const std::string &id, const std::string &nota)
    {
        if (!oficials.insert(oficial).second) return;
        idofic.Afegeix({oficial, id, nota, nota, nota});
    }

    // Adds a section named projection:instance, the same pair that the system stores in ID_PRJ and
    // ID_VALPRJ; a section already present is left as it is. "UTM:31N" is requested once per datum
    // with that zone but appears once in the profile.
    void Instancia(const std::string &seccio, const std::string &descriptor, const std::string &font,
                   const std::vector<std::pair<std::string, std::string>> &valors)
    {
        if (!seccions_valprj.insert(seccio).second) return;
        valprj += "\n[" + seccio + "]\n";
        valprj += "descriptor=" + A1252(descriptor) + "\n";
        if (!font.empty()) valprj += "SRC=" + A1252(font) + "\n";
        for (auto &kv : valors) valprj += kv.first + "=" + kv.second + "\n";
    }

    // Makes sure that the section of the zone exists and returns the ID_VALPRJ that refers to it:
    // zone 31 north gives "31N" and the section "UTM:31N". The hemisphere only changes a value; no
    // false northing is written here.
    std::string InstanciaUTM(int fus, bool sud)
    {
        std::string v = Format("%d%c", fus, sud ? 'S' : 'N');
        Instancia("UTM:" + v, Format("UTM %d%s", fus, sud ? "S" : "N"), "",
                  {{"c_tissot", "0.9996"}, {"zone", std::to_string(fus)}, {"hemisphere", sud ? "S" : "N"}});
        return v;
    }

    void SistemaUTM(const std::string &id, int fus, bool sud, const InfoDatum &d)
    {
        std::string v = InstanciaUTM(fus, sud);
        std::string dn = d.id_datum;
        // The c_str() pointers belong to temporary strings that live until the end of this whole
        // call. Moving the texts into a Text3 variable beforehand would leave it with dangling
        // pointers.
        Sistema(id, "UTM",
                {Format("UTM fus %d %s, %s", fus, sud ? "Sud" : "Nord", dn.c_str()).c_str(),
                 Format("UTM huso %d %s, %s", fus, sud ? "Sur" : "Norte", dn.c_str()).c_str(),
                 Format("UTM zone %d %s, %s", fus, sud ? "South" : "North", dn.c_str()).c_str()},
                "UTM", v, "m", d.id_datum, d.grup);
    }

    // Each datum gets its own geographic system, including the regional variants that share an
    // EPSG code.
    void SistemesGeografics()
    {
        for (const InfoDatum &d : kDatums) {
            std::string id = std::string("lat/long-") + d.curt;
            std::string dn = d.id_datum;
            Sistema(id, "lat/long",
                    {("Coordenades geogràfiques, " + dn).c_str(), ("Coordenadas geográficas, " + dn).c_str(),
                     ("Geographic coordinates, " + dn).c_str()},
                    "lat/long", "", "°", d.id_datum, d.grup);
            // Compares addresses to find the datum that owns the EPSG code: lat/long-ED50 receives
            // EPSG:4230, and lat/long-PS receives no official identifier.
            if (datum_de_geografic[d.geografic] == &d) {
                auto n = bd.Una("select name from geodetic_crs where auth_name='EPSG' and code=?",
                                {std::to_string(d.geografic)});
                Oficial("EPSG:" + std::to_string(d.geografic), id, n[0]);
            }
        }
        // The system named here exists because the WGS 1984 row of kDatums has "WGS84" as its
        // short name; changing that name would leave this identifier pointing to nothing.
        Oficial("CRS:84", "lat/long-WGS84", "WGS 84 (longitude, latitude)");
        // The sphere is not in kDatums, so the loop above does not reach it.
        Sistema("lat/long-Sphere", "lat/long",
                {"Coordenades geogràfiques, esfera", "Coordenadas geográficas, esfera", "Geographic coordinates, sphere"},
                "lat/long", "", "°", kEsfera, kEsfera);
    }

    // Systems of the sphere-only projections and the geostationary view.
    void SistemesEsfera()
    {
        // Each entry carries the values for its profile section along with the datum and its
        // group. The parameter names must be the ones that the projection routine uses, since they
        // are written as given.
        struct S {
            const char *id, *prj, *instancia;
            Text3 desc;
            std::vector<std::pair<std::string, std::string>> valors;
            const char *datum, *grup;
        } sistemes[] = {
            {"Sinusoidal-Sphere", "Sinusoidal", "0", {"Sinusoïdal mundial, esfera", "Sinusoidal mundial, esfera",
                                                      "World sinusoidal, sphere"}, {{"lambda_0", "0"}}, kEsfera, kEsfera},
            {"Goode_Homolosine-Sphere", "Goode_Homolosine", "interrompuda",
             {"Homolosina de Goode interrompuda, esfera", "Homolosena de Goode interrumpida, esfera",
              "Interrupted Goode homolosine, sphere"}, {{"interrup", "1"}}, kEsfera, kEsfera},
            {"Plate_Carree-Sphere", "Cylindrical_Equidistant", "Plate_Carree",
             {"Plate carrée, esfera", "Plate carrée, esfera", "Plate carrée, sphere"},
             {{"lambda_0", "0"}, {"fi_1", "0"}}, kEsfera, kEsfera},
            {"Azimuthal_Equidistant-North_Pole-Sphere", "Azimuthal_Equidistant", "Pol_Nord",
             {"Azimutal equidistant polar nord, esfera", "Azimutal equidistante polar norte, esfera",
              "North polar azimuthal equidistant, sphere"},
             {{"lambda_0", "0"}, {"fi_1", "90"}, {"fals_est", "0"}, {"fals_nord", "0"}}, kEsfera, kEsfera},
            {"Azimuthal_Equidistant-South_Pole-Sphere", "Azimuthal_Equidistant", "Pol_Sud",
             {"Azimutal equidistant polar sud, esfera", "Azimutal equidistante polar sur, esfera",
              "South polar azimuthal equidistant, sphere"},
             {{"lambda_0", "0"}, {"fi_1", "-90"}, {"fals_est", "0"}, {"fals_nord", "0"}}, kEsfera, kEsfera},
            {"Geostationary-0E-WGS84", "Geostationary", "0E",
             {"Vista geoestacionària a 0°, WGS84", "Vista geoestacionaria a 0°, WGS84",
              "Geostationary view at 0°, WGS84"}, {{"lambda_0", "0"}}, "WGS 1984", "WGS84"},
            {"Geostationary-9.5E-WGS84", "Geostationary", "9.5E",
             {"Vista geoestacionària a 9,5°E, WGS84", "Vista geoestacionaria a 9,5°E, WGS84",
              "Geostationary view at 9.5°E, WGS84"}, {{"lambda_0", "9.5"}}, "WGS 1984", "WGS84"},
        };
        for (const S &s : sistemes) {
            Instancia(std::string(s.prj) + ":" + s.instancia, s.desc.eng, "", s.valors);
            // The units come from the projection's row, so the geostationary systems get degrees
            // and the others metres. The name must be present in kProjeccions, because the pointer
            // is used without a check.
            const InfoProjeccio *p = nullptr;
            for (const InfoProjeccio &q : kProjeccions)
                if (!strcmp(q.nom, s.prj)) p = &q;
            Sistema(s.id, s.prj, s.desc, s.prj, s.instancia, p->unitats, s.datum, s.grup);
        }
    }

    // Runs before SistemesEPSG, which looks for an existing identifier before adding a UTM system;
    // this method does not look, so in the reverse order a shared identifier such as
    // UTM-28N-PicoDeLasNieves could be added twice.
    void SistemesUTMVariants()
    {
        for (const InfoUTMVariant &v : kUTMVariants) {
            // The datum name of each variant must match an ID_DATUM in kDatums exactly, as the
            // result is dereferenced below.
            const InfoDatum *d = nullptr;
            for (const InfoDatum &q : kDatums)
                if (!strcmp(q.id_datum, v.datum)) d = &q;
            SistemaUTM(v.id, v.fus, false, *d);
            // EPSG numbers the ED50 UTM zones as 23000 plus the zone, so zone 31 of UB/ICC becomes
            // EPSG:23031-ICC. The suffix keeps it apart from the plain code, which goes to the
            // ED50 system.
            if (v.sufix[0]) Oficial(Format("EPSG:%d-%s", 23000 + v.fus, v.sufix), v.id, "ED50 / UTM zone " +
                                                                                    std::to_string(v.fus) + "N, " + v.datum);
        }
    }

    // Parameters of an EPSG conversion by parameter code, in degrees for angles and metres for lengths.
    std::map<int, double> ParametresConversio(const std::vector<std::string> &c, size_t primer)
    {
        std::map<int, double> r;
        for (size_t i = 0; i < 7; i++) {
            const std::string &codi = c[primer + 3 * i];
            // Unused slots are left out of the map, so that Expressa can tell a parameter that is
            // absent from one that is zero.
            if (codi.empty()) continue;
            double v = D(c[primer + 3 * i + 1]);
            const std::string &uom = c[primer + 3 * i + 2];
            auto tipus = bd.Una("select type from unit_of_measure where auth_name='EPSG' and code=?", {uom});
            // The kind of unit decides the conversion: the database factor of an angle leads to
            // radians, whereas the projections take degrees. Metres and plain ratios pass
            // untouched, and other lengths such as feet are multiplied by their factor.
            if (tipus[0] == "angle") v = AGraus(bd, v, uom);
            else if (uom != "9001" && uom != "9201") v *= FactorUnitat(bd, uom);
            r[std::atoi(codi.c_str())] = v;
        }
        return r;
    }

    // Our projection and its values for an EPSG method; false when none expresses it exactly.
    bool Expressa(const std::string &metode, std::map<int, double> p, const Ellipsoide &e, std::string &id_prj,
                  std::vector<std::pair<std::string, std::string>> &valors)
    {
        auto has = [&](std::initializer_list<int> codis) {
            for (int c : codis)
                if (!p.count(c)) return false;
            return true;
        };
        // Appends one name and value; the values reach the profile in the order of these calls.
        // Adding 0.0 removes a negative zero.
        auto V = [&](const char *nom, int codi) { valors.push_back({nom, Valor(p[codi] + 0.0)}); };
        valors.clear();
        if (metode == "9807" && has({8801, 8802, 8805, 8806, 8807})) {
            id_prj = "Transverse_Mercator";
            V("lambda_0", 8802), V("fi_0", 8801), V("c_tissot", 8805), V("fals_est", 8806), V("fals_nord", 8807);
            return true;
        }
        // The three conics with two standard parallels share the same EPSG parameter codes and
        // differ only in the projection chosen.
        if ((metode == "9802" || metode == "9822" || metode == "1119") && has({8821, 8822, 8823, 8824, 8826, 8827})) {
            id_prj = metode == "9802" ? "Lambert_Conformal_Conic" : metode == "9822" ? "Albers_Equal_Area_Conic"
                                                                                    : "Conic_Equidistant";
            V("lambda_0", 8822), V("fi_0", 8821), V("fi_1", 8823), V("fi_2", 8824), V("fals_est", 8826),
                V("fals_nord", 8827);
            return true;
        }
        // The form with one parallel equals the one with two when both are the origin latitude,
        // provided that the scale there is 1. None of the values written for this conic is a scale
        // factor, so a system with 0.9998, say, is not accepted.
        if (metode == "9801" && has({8801, 8802, 8805, 8806, 8807}) && p[8805] == 1.0) {
            id_prj = "Lambert_Conformal_Conic";
            V("lambda_0", 8802), V("fi_0", 8801), V("fi_1", 8801), V("fi_2", 8801), V("fals_est", 8806),
                V("fals_nord", 8807);
            return true;
        }
        if (metode == "9805" && has({8802, 8823, 8806, 8807})) {
            id_prj = "Mercator";
            V("lambda_0", 8802), V("fi_1", 8823), V("fals_est", 8806), V("fals_nord", 8807);
            return true;
        }
        // Needs an origin on the equator and a scale above 0 and at most 1: a larger scale would
        // make the squared sine below negative, and no latitude would satisfy it.
        if (metode == "9804" && has({8801, 8802, 8805, 8806, 8807}) && p[8801] == 0.0 && p[8805] <= 1.0 &&
            p[8805] > 0.0) {
            // The scale factor at the equator is that of the parallel of true scale: k0 = cos phi1 / sqrt(1 -
            // e2 sin2 phi1), solved for phi1.
            double e2 = e.inv_f == 0 ? 0 : (2 - 1 / e.inv_f) / e.inv_f;
            double k = p[8805];
            // Squaring the relation gives sin2 phi1 = (1 - k2) / (1 - k2 e2). With k = 0.997 and
            // e2 = 0.00669438 this is 0.0060311, so phi1 is about 4.454 degrees; k = 1 gives the
            // equator.
            double s2 = (1 - k * k) / (1 - k * k * e2);
            p[8823] = std::asin(std::sqrt(s2)) * 180 / kPi;
            id_prj = "Mercator";
            V("lambda_0", 8802), V("fi_1", 8823), V("fals_est", 8806), V("fals_nord", 8807);
            return true;
        }
        if (metode == "9820" && has({8801, 8802, 8806, 8807})) {
            id_prj = "Lambert_Azimuthal_Equal_Area";
            // The latitude of the centre is passed as fi_1, not fi_0, which is the name the
            // azimuthal projections use for it in kParametres.
            V("lambda_0", 8802), V("fi_1", 8801), V("fals_est", 8806), V("fals_nord", 8807);
            return true;
        }
        if (metode == "9835" && has({8802, 8823, 8806, 8807})) {
            id_prj = "Cylindrical_Equal_Area";
            V("lambda_0", 8802), V("fi_1", 8823), V("fals_est", 8806), V("fals_nord", 8807);
            return true;
        }
        // EPSG gives both the azimuth of the line and the angle from the rectified to the skew
        // grid. Only one angle, azimuth_c, is written for this projection, so the system is taken
        // when the two agree to within 1e-9 degrees.
        if (metode == "9812" && has({8811, 8812, 8813, 8814, 8815, 8806, 8807}) &&
            std::fabs(p[8813] - p[8814]) < 1e-9) {
            id_prj = "Oblique_Mercator";
            V("fi_0", 8811), V("lambda_c", 8812), V("azimuth_c", 8813), V("k_0", 8815), V("fals_est", 8806),
                V("fals_nord", 8807);
            return true;
        }
        return false;
    }

    // Whether our routines set the projection up with these values (a conic with its origin at a pole,
    // for example, is degenerate for them).
    static bool EsPrepara(const std::string &id_prj, const Ellipsoide &e,
                          const std::vector<std::pair<std::string, std::string>> &valors)
    {
        // Zeroed memory means that the fields not set below, pointers included, start out null
        // when the setup and the release functions see them.
        SISTEMA_REFERENCIA *sr = (SISTEMA_REFERENCIA *)calloc(1, sizeof(SISTEMA_REFERENCIA));
        if (!sr) Falla("out of memory");
        sr->Ellipsoide.a = e.a;
        sr->Ellipsoide.InvAplanament = e.inv_f;
        // Comes after the axis and the flattening are set, since the derived constants depend on
        // them, and before Prepara.
        CalculaConstantsEllipsoide(&sr->Ellipsoide);
        // The datum points to the ellipsoid inside the same structure, so this object must not be
        // copied or moved while in use.
        sr->Datum.Ellipsoide = &sr->Ellipsoide;
        std::snprintf(sr->Projeccio.Nom, sizeof sr->Projeccio.Nom, "%s", id_prj.c_str());
        FUNCIO_N_PARAMETRES_PROJECCIO n = nullptr;
        FUNCIO_NOM_PARAMETRE_PROJECCIO nom = nullptr;
        // The defaults are filled in only if the functions were found, because n and nom are
        // otherwise still null.
        bool ok = AssignaFuncionsProjeccio(&sr->Projeccio, &n, &nom) == 0 &&
                  OmpleParametresProjeccioPerDefecte(&sr->Projeccio, n, nom) == 0;
        // Values are matched by name and read back from the text that goes into the profile, so
        // the check uses what a reader of the file would get. Parameters that are not listed keep
        // their defaults.
        for (uint32_t i = 0; ok && i < sr->Projeccio.NParametres; i++) {
            PARAMETRE_PROJECCIO &p = sr->Projeccio.Parametres[i];
            for (auto &kv : valors)
                if (kv.first == p.Nom) p.Valor = std::strtod(kv.second.c_str(), nullptr);
        }
        AssignaFactorUnitatsProjeccio(&sr->Projeccio, 1.0);
        // Success needs a zero result from Prepara and also both the direct and the inverse
        // function in place.
        ok = ok && sr->Projeccio.Prepara(sr) == 0 && sr->Projeccio.Directa && sr->Projeccio.Inversa;
        AlliberaSistemaReferencia(sr);
        return ok;
    }

    // Makes a name usable in an identifier: spaces become underscores, and brackets, commas and
    // quotes disappear, so "zone 3 (E-N)" turns into "zone_3_E-N". The text goes through A1252
    // first, so the length limits in SistemesEPSG count the characters as converted.
    std::string Sanejat(std::string s)
    {
        std::string r;
        for (char c : A1252(s)) {
            if (c == ' ') r += '_';
            else if (c == '(' || c == ')' || c == ',' || c == '"' || c == '\'') continue;
            else r += c;
        }
        return r;
    }

    // Selects the projected systems in one query and deals with each in one of two ways: UTM zones
    // get a regular identifier and the shared UTM instance, and the others go through Expressa and
    // EsPrepara and are skipped if either says no.
    void SistemesEPSG()
    {
        std::string datums;
        // The list is put into the SQL as text, which works without quoting because it is built
        // from the integer keys of the map.
        for (auto &kv : datum_de_geografic)
            if (kv.second->projectats) datums += (datums.empty() ? "" : ",") + std::to_string(kv.first);
        std::string sql =
            "select p.code, p.name, p.geodetic_crs_code, c.code, c.name, c.method_code";
        for (int i = 1; i <= 7; i++)
            sql += Format(", c.param%d_code, c.param%d_value, c.param%d_uom_code", i, i, i);
        // The two axis conditions work together. The first asks for two axes in metres pointing
        // east or north; the second asks for exactly two different directions, which drops polar
        // systems whose axes both point north and systems with a third, vertical axis.
        sql += " from projected_crs p join conversion_table c on c.auth_name=p.conversion_auth_name and "
               "c.code=p.conversion_code where p.auth_name='EPSG' and p.deprecated=0 and "
               "p.geodetic_crs_auth_name='EPSG' and p.geodetic_crs_code in (" + datums + ") and "
               "(select count(*) from axis a where a.coordinate_system_auth_name=p.coordinate_system_auth_name and "
               "a.coordinate_system_code=p.coordinate_system_code and a.uom_code='9001' and "
               "a.orientation in ('east','north')) = 2 and "
               "(select count(distinct a.orientation) from axis a where "
               "a.coordinate_system_auth_name=p.coordinate_system_auth_name and "
               "a.coordinate_system_code=p.coordinate_system_code) = 2 "
               // Systems with east first come first: an official identifier of the usual axis order then
               // leads the list of a system that EPSG also holds with north first.
               "order by (select a.orientation from axis a where "
               "a.coordinate_system_auth_name=p.coordinate_system_auth_name and "
               "a.coordinate_system_code=p.coordinate_system_code and a.coordinate_system_order=1) = 'east' desc, "
               "cast(p.code as integer)";
        for (const auto &f : bd.Consulta(sql)) {
            int codi_geo = std::atoi(f[2].c_str());
            // Both this lookup and the next find an existing entry, because the query returns only
            // geographic codes taken from this map and Datums registered the group of each.
            const InfoDatum &d = *datum_de_geografic[codi_geo];
            const Ellipsoide &e = ellipsoides[ellipsoide_de_grup[d.grup]];
            int conversio = std::atoi(f[3].c_str());
            std::string id;
            // EPSG numbers the UTM conversions as 16000 plus the zone in the north and 16100 plus
            // the zone in the south: 16031 is zone 31 north, and 16131 is zone 31 south.
            if ((conversio >= 16001 && conversio <= 16060) || (conversio >= 16101 && conversio <= 16160)) {
                bool sud = conversio > 16100;
                int fus = conversio - (sud ? 16100 : 16000);
                id = Format("UTM-%d%c-%s", fus, sud ? 'S' : 'N', d.curt);
                // EPSG can hold the same zone and datum more than once, for example with another
                // axis order. The system is then added once, and each code becomes an official
                // identifier of it.
                if (!geodes.claus_unic.count(Majuscules(id))) SistemaUTM(id, fus, sud, d);
                Oficial("EPSG:" + f[0], id, f[1]);
                continue;
            }
            std::string id_prj;
            std::vector<std::pair<std::string, std::string>> valors;
            if (!Expressa(f[5], ParametresConversio(f, 6), e, id_prj, valors)) continue;
            if (!EsPrepara(id_prj, e, valors)) continue;
            std::string nom = f[1];
            size_t barra = nom.find(" / ");
            // What precedes the slash names the datum, which the identifier carries as a suffix
            // instead: "NAD83 / Conus Albers" becomes "Conus_Albers-NAD83". A name without a slash
            // is used whole.
            std::string part = Sanejat(barra == std::string::npos ? nom : nom.substr(barra + 3));
            std::string cua = std::string("-") + d.curt;
            // ID_GEODES holds 40 characters. The descriptive part is shortened and the datum
            // suffix is kept, so that cutting does not make systems on different datums look
            // alike.
            if (part.size() + cua.size() > 40) part.resize(40 - cua.size());
            id = part + cua;
            // Shortening or two EPSG systems of one name can produce an identifier already in use.
            // The system's own code is then appended: for "-27700", six characters long, the base
            // is cut to 34 if necessary.
            if (geodes.claus_unic.count(Majuscules(id))) {
                std::string c = "-" + f[0];
                if (id.size() + c.size() > 40) id.resize(40 - c.size());
                id += c;
            }
            // The instance is named after the code of the conversion, whereas the official
            // identifier below uses the code of the system itself; the two numbers are unrelated.
            std::string instancia = "EPSG" + f[3];
            Instancia(id_prj + ":" + instancia, f[4], "EPSG:" + f[3], valors);
            Sistema(id, "EPSG", {nom.c_str(), nom.c_str(), nom.c_str()}, id_prj, instancia, "m", d.id_datum, d.grup);
            Oficial("EPSG:" + f[0], id, nom);
        }
    }

    // Lookups in claus_unic use capitals, so identifiers that differ only in case count as the
    // same.
    static std::string Majuscules(std::string s)
    {
        // The cast matters for accented letters: toupper is undefined for negative values, and a
        // plain char above 127 may be negative.
        for (char &c : s) c = (char)std::toupper((unsigned char)c);
        return s;
    }

    // Comes last, once all rows and sections are complete, as nothing added afterwards would reach
    // the files.
    void Escriu(const std::string &carpeta)
    {
        EscriuDBF(carpeta + "/M_Geodes.dbf", geodes);
        EscriuDBF(carpeta + "/M_Datum.dbf", datum);
        EscriuDBF(carpeta + "/M_ParDtm.dbf", pardtm);
        EscriuDBF(carpeta + "/M_Ellip.dbf", ellip);
        EscriuDBF(carpeta + "/M_ParPrj.dbf", parprj);
        EscriuDBF(carpeta + "/M_Prj.dbf", prj);
        EscriuDBF(carpeta + "/M_IdOfic.dbf", idofic);
        EscriuDBF(carpeta + "/M_Geo_KW.dbf", geo_kw);
        EscriuDBF(carpeta + "/m_kw.dbf", kw);
        std::string ini;
        // The profile text is built with bare line feeds and converted to CR LF here, in one
        // place; text added to valprj must therefore not contain its own carriage returns.
        for (char c : valprj) {
            if (c == '\n') ini += "\r\n";
            else ini += c;
        }
        EscriuFitxer(carpeta + "/M_ValPrj.ini", ini);
    }
};

} // namespace

int main(int argc, char **argv)
{
    EnllacaCapes();
    einadbf::programa = "fes_cataleg_sr";
    const char us[] = "usage: fes_cataleg_sr OUTPUT_FOLDER [PROJ_DB]\n";
    if (einaus::DemanaUs(argc, argv, us, argc)) return 2;
    if (argc < 2 || argc > 3) {
        std::fputs(us, stderr);
        return 2;
    }
    // The second argument replaces the default database, which allows a catalogue to be built from
    // another edition of the dataset; the edition used is recorded in the header of M_ValPrj.ini
    // and printed at the end.
    BaseDades bd(argc > 2 ? argv[2] : "/usr/share/proj/proj.db");
    Cataleg c(bd);
    // The order of these calls is part of the result: it fixes the row order and the keyword
    // numbers. Datums must precede the methods that create systems, and SistemesEPSG comes after
    // the hand-written ones so that its checks see the identifiers they have taken.
    c.Projeccions();
    c.Datums();
    c.SistemesGeografics();
    c.SistemesUTMVariants();
    c.SistemesEsfera();
    c.SistemesEPSG();
    c.Escriu(argv[1]);
    // The datum count is the number of M_ParDtm rows, so it includes the sphere and the regional
    // variants, not just the datum groups.
    std::printf("fes_cataleg_sr: %zu systems, %zu official identifiers, %zu datums, %zu ellipsoids (EPSG %s)\n",
                c.geodes.files.size(), c.idofic.files.size(), c.pardtm.files.size(), c.ellip.files.size(),
                c.versio_epsg.c_str());
    return 0;
}
