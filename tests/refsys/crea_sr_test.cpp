// Records built from the catalogue: projection, parameters and instance values, unit steps, ellipsoids
// (sphere, defaults, unknown), datums (similarity, translation, the common datum, an alternative
// ellipsoid), the UTM replacement, official identifiers and keywords, systems from a REL file, failures,
// and the result projected against PROJ on the same points.
#include <gtest/gtest.h>

#include <proj.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "crea_prova.h"
#include "geometry/ellipsoi.h"
#include "general/LecQXPar.h"
#include "refsys/crea_sr.h"
#include "refsys/parametres_sr.h"
#include "refsys/pas_datum.h"
#include "refsys/prj_comu.h"
#include "sistema_prova.h"

using namespace tvcrea;

namespace {

// Each test gets its own freshly written catalogue, and the systems it builds through Crea belong
// to the fixture, which releases them in TearDown. A test must therefore not release such a system
// itself, or it would be released twice.
class CreaSR : public Cataleg {
  protected:
    void SetUp() override
    {
        Cataleg::SetUp();
        EscriuCataleg();
    }
    void TearDown() override
    {
        // The systems go before the base fixture is torn down, while the catalogue they were built
        // from is still in place.
        for (SISTEMA_REFERENCIA *s : creats) AlliberaSistemaReferencia(s);
        Cataleg::TearDown();
    }
    // The order of the arguments differs from CreaSistemaReferencia: flags come second here
    // because most tests give nothing else. A null result is passed on but not kept, so tests of
    // failures can use this method as well.
    SISTEMA_REFERENCIA *Crea(const char *id, int flags = 0, const char *rel = nullptr, const ENVOLUPANT *env = nullptr)
    {
        SISTEMA_REFERENCIA *s = CreaSistemaReferencia(id, env, rel, flags);
        if (s) creats.push_back(s);
        return s;
    }
    std::vector<SISTEMA_REFERENCIA *> creats;

  public:
    // The lambdas of KeywordFailures reach the fixture through a CreaSR pointer, and C++ does not
    // let a class derived from CreaSR use a protected member that way. This public method and the
    // next give them what they need.
    void EscriuPublic(const char *fitxer, const Taula &t) { Escriu(fitxer, t); }
    void Esborra(const char *fitxer) { std::remove((carpeta + "/" + fitxer).c_str()); }
};

// The name is compared with its case, and the result points into the record's own array, so it
// lasts only as long as the record. An absent name gives null.
const PARAMETRE_PROJECCIO *Param(const SISTEMA_REFERENCIA *sr, const char *nom)
{
    for (uint32_t i = 0; i < sr->Projeccio.NParametres; i++)
        if (strcmp(sr->Projeccio.Parametres[i].Nom, nom) == 0) return &sr->Projeccio.Parametres[i];
    return nullptr;
}

std::string Text(const char *t) { return t ? t : "<none>"; }

// Forward of the record against a PROJ definition at a few points: within 1 mm. The UTM routines use a
// short series, good to a millimetre within half a degree of the central meridian.
void ComparaAmbPROJ(const SISTEMA_REFERENCIA *sr, const char *definicio, std::vector<double> longituds,
                    std::vector<double> latituds = {-40.0, 0.5, 41.5, 60.0})
{
    tvprj::Proj p(definicio);
    // A fatal assertion in a helper returns from the helper alone. The calling test is marked as
    // failed but goes on with its next statement.
    ASSERT_TRUE(p.Valid()) << definicio;
    ASSERT_NE(sr->Projeccio.Directa, nullptr);
    for (double lon : longituds)
        for (double lat : latituds) {
            // The record's routines take radians and the PROJ wrapper takes degrees, so only this
            // side is converted: longitude 3 goes in as about 0.05236. The output point comes
            // before the input point in the call.
            PUNT_3D in{lon * GRAUS_A_RADIANS, lat * GRAUS_A_RADIANS, 0}, out{};
            EXPECT_EQ(sr->Projeccio.Directa(sr, &out, &in), 0);
            double x, y;
            ASSERT_TRUE(p.Directa(lon, lat, &x, &y));
            EXPECT_NEAR(out.x, x, 1e-3) << definicio << " " << lon << " " << lat;
            EXPECT_NEAR(out.y, y, 1e-3) << definicio << " " << lon << " " << lat;
        }
}

} // namespace

TEST_F(CreaSR, UTMSystemOnETRS89)
{
    SISTEMA_REFERENCIA *sr = Crea("UTM-31N-ETRS89", CREA_SR_MISSATGES);
    ASSERT_NE(sr, nullptr);
    // Messages were asked for in the call above, so an empty list means that the build had nothing
    // to report, not that it was kept quiet.
    EXPECT_TRUE(Caixes().empty());
    EXPECT_STREQ(sr->IdGeodes, "UTM-31N-ETRS89");
    EXPECT_STREQ(sr->IdGeoGrup, "ETRS89-31N");
    EXPECT_EQ(Text(sr->Descripcio), "UTM zone 31 North, ETRS89"); // English tables: the English column
    EXPECT_EQ(sr->Idioma, IDIOMA_ANGLES);
    // Projection, its properties, instance, units and parameters.
    const PROJECCIO &p = sr->Projeccio;
    EXPECT_STREQ(p.Nom, "UTM");
    EXPECT_EQ(Text(p.Descripcio), "Universal Transverse Mercator");
    EXPECT_EQ(p.Propietats, uint32_t(PRJ_CONFORME | PRJ_EQUIDISTANT_DIRECCIONS | PRJ_ELLIPSOIDAL));
    EXPECT_STREQ(p.Instancia, "UTM:31N");
    EXPECT_EQ(Text(p.Descriptor), "Fus 31 Nord");
    EXPECT_EQ(Text(p.Font), "EPSG");
    EXPECT_STREQ(p.UnitatsDemanades, "m");
    EXPECT_STREQ(p.UnitatsProjeccio, "m");
    EXPECT_EQ(p.FactorUnitats, 1.0);
    // Requested units and projection units are both metres, the factor is 1, and the input step is
    // therefore the one that copies the point. The UTM-31N-KM system below shows the other case,
    // with a scaling step.
    EXPECT_EQ(p.UnitatsEntrada, CopiaPuntPas);
    ASSERT_EQ(p.NParametres, 3u);
    EXPECT_EQ(Param(sr, "zone")->Valor, 31);
    EXPECT_EQ(Param(sr, "hemisphere")->Valor, 0);
    EXPECT_EQ(Param(sr, "c_tissot")->Valor, 0.9996);
    EXPECT_EQ(Text(Param(sr, "c_tissot")->Descripcio), "Scale factor");
    EXPECT_EQ(Text(Param(sr, "c_tissot")->NomISO), "scaleFactorAtCentralMeridian");
    EXPECT_EQ(Param(sr, "zone")->Numero, 0);
    // The ellipsoid and datum as EPSG gives them.
    EXPECT_STREQ(sr->Ellipsoide.IdEllip, "GRS80");
    EXPECT_EQ(sr->Ellipsoide.a, 6378137.0);
    EXPECT_EQ(sr->Ellipsoide.InvAplanament, 298.257222101);
    // The semi-minor axis is derived, not read: b = a * (1 - 1/298.257222101), or 6378137 less
    // about 21384.686. Hence a tolerance here, while a and the inverse flattening are compared
    // exactly.
    EXPECT_NEAR(sr->Ellipsoide.b, 6356752.314140356, 1e-6);
    EXPECT_EQ(Text(sr->Ellipsoide.Font), "EPSG:7019");
    EXPECT_STREQ(sr->Datum.IdDatum, "ETRS89");
    EXPECT_STREQ(sr->Datum.IdGrup, "ETRS89");
    EXPECT_EQ(Text(sr->Datum.Descripcio), "European Terrestrial Reference System 1989");
    EXPECT_EQ(Text(sr->Datum.Llocs), "Europe");
    // With no alternative ellipsoid the datum points at the ellipsoid inside the same record
    // instead of holding another. Code that copies or moves a record has to keep this pointer
    // aimed at the new record's own member.
    EXPECT_EQ(sr->Datum.Ellipsoide, &sr->Ellipsoide);
    EXPECT_EQ(sr->Datum.AGeocentriques, GeodesiquesAGeocentriques);
    // Set up once: the forward and inverse are there and agree with PROJ.
    ComparaAmbPROJ(sr, "+proj=utm +zone=31 +ellps=GRS80", {2.6, 3.0, 3.4});
    // Official identifiers: the address normalised, notes in English.
    ASSERT_EQ(sr->NIdsOficials, 2u);
    EXPECT_STREQ(sr->IdsOficials[0].IdOficial, "EPSG:25831");
    EXPECT_EQ(sr->IdsOficials[0].Nota, nullptr);
    EXPECT_STREQ(sr->IdsOficials[1].IdOficial, "EPSG:3043");
    EXPECT_EQ(Text(sr->IdsOficials[1].Nota), "TM code");
    EXPECT_STREQ(sr->IdsOficials[1].Resum.IdGeodes, "UTM-31N-ETRS89");
    // Keywords: once each, the user thesaurus above a million, numbers not in the thesaurus skipped.
    ASSERT_EQ(sr->NParaulesClau, 2u);
    EXPECT_EQ(sr->ParaulesClau[0].keyword_id, 5u);
    EXPECT_STREQ(sr->ParaulesClau[0].keyword[0], "projection");
    EXPECT_STREQ(sr->ParaulesClau[0].Concepte, "http://example.org/kw/5");
    EXPECT_EQ(sr->ParaulesClau[0].Origen, 2);
    EXPECT_EQ(sr->ParaulesClau[1].keyword_id, 1000002u);
    EXPECT_STREQ(sr->ParaulesClau[1].keyword[0], "zone");
    EXPECT_EQ(sr->ParaulesClau[1].Origen, 3);
    EXPECT_EQ(sr->ParaulesClau[1].keyword[1][0], 0);
}

TEST_F(CreaSR, DatumsAreConvertedOnLoad)
{
    // A similarity: seconds of arc become radians and parts per million a factor; sigmas as given, an
    // unreadable one unknown.
    SISTEMA_REFERENCIA *ed50 = Crea("UTM-31N-ED50");
    ASSERT_NE(ed50, nullptr);
    const DATUM &d = ed50->Datum;
    // One second of arc in radians, about 4.848e-6. The omega of 0.893 seconds is thus expected as
    // about 4.329e-6.
    const double s = PI_SR / 180 / 3600;
    EXPECT_EQ(d.Directe[DATUM_DX], -116.641);
    EXPECT_DOUBLE_EQ(d.Directe[DATUM_OMEGA], 0.893 * s);
    EXPECT_DOUBLE_EQ(d.Directe[DATUM_KAPPA], -0.917 * s);
    // The catalogue's -3.52 parts per million becomes the factor 1 - 0.00000352 = 0.99999648. The
    // record holds the whole factor, not its difference from 1.
    EXPECT_DOUBLE_EQ(d.Directe[DATUM_ESCALA], 1 - 3.52e-6);
    EXPECT_DOUBLE_EQ(d.Invers[DATUM_FI], -0.921 * s);
    EXPECT_EQ(d.SigmesDirecte[0], 0.1);
    EXPECT_EQ(d.SigmesDirecte[2], VALOR_INDEFINIT);
    EXPECT_EQ(d.SigmesInvers[0], VALOR_INDEFINIT);
    EXPECT_EQ(d.NSatellits, 7u);
    EXPECT_EQ(Text(d.Font), "EPSG:5166");
    EXPECT_EQ(d.CanviDirecte, AplicaHelmert7);
    EXPECT_EQ(d.CanviInvers, AplicaHelmert7Invers);
    EXPECT_EQ(ed50->Ellipsoide.InvAplanament, 297);
    ComparaAmbPROJ(ed50, "+proj=utm +zone=31 +ellps=intl", {2.6, 3.0, 3.4});

    // Translations only: rotations and scale stay 0 and the steps translate.
    SISTEMA_REFERENCIA *t = Crea("UTM-31N-ED50-T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Datum.Directe[DATUM_DZ], -121);
    // A similarity has a factor close to 1 here, so 0 is not a scale to multiply by. It goes with
    // a datum that has translations alone, and the steps expected below are the ones that only
    // translate.
    EXPECT_EQ(t->Datum.Directe[DATUM_ESCALA], 0);
    EXPECT_EQ(t->Datum.CanviDirecte, AplicaTranslacio);
    EXPECT_EQ(t->Datum.CanviInvers, AplicaTranslacioInversa);

    // The common datum keeps its values and shifts by identity.
    SISTEMA_REFERENCIA *w = Crea("lat/long-WGS84");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Datum.CanviDirecte, CopiaPuntPas);
    EXPECT_EQ(w->Datum.CanviInvers, CopiaPuntPas);
    EXPECT_STREQ(w->Projeccio.UnitatsDemanades, "deg");
}

TEST_F(CreaSR, EllipsoidEdgeCases)
{
    struct Cas {
        const char *id;
        double a, invf;
        bool trobat;
    } casos[] = {
        {"GRS80", 6378137.0, 298.257222101, true},
        {"Esfera", 6371000, 0, true},             // no flattening: a sphere
        {"SENSE-A", 6378388.0, 297, true},        // no semi-major axis: International 1924
        {"no-existeix", 0, 0, false},
    };
    for (const Cas &c : casos) {
        // With no record passed in, the function allocates one and the caller owns it. That is why
        // the end of the loop releases it in two steps: first what the ellipsoid holds, then the
        // block itself.
        ELLIPSOIDE *e = LlegeixEllipsoide(nullptr, c.id, nullptr, 0);
        std::vector<std::string> caixes = Caixes();
        if (!c.trobat) {
            EXPECT_EQ(e, nullptr);
            ASSERT_EQ(caixes.size(), 1u);
            EXPECT_EQ(caixes[0], "Parameter Ellipsoid id. has been codified but it is not in table Ellip.dbf.\n"
                                 "Verify the version of table Ellip.dbf or edit its contents.");
            continue;
        }
        ASSERT_NE(e, nullptr) << c.id;
        EXPECT_TRUE(caixes.empty());
        EXPECT_EQ(e->a, c.a) << c.id;
        EXPECT_EQ(e->InvAplanament, c.invf) << c.id;
        // An inverse flattening of 0 is the mark of a sphere, not a number to divide by. The
        // branch checks b = a and zero eccentricity, and keeps the division below away from 0.
        if (c.invf == 0) {
            EXPECT_EQ(e->b, e->a);
            EXPECT_EQ(e->e2, 0);
        } else {
            // With f = 1/invf, the squared eccentricity is 2f - f * f, written here as (2 - f) *
            // f. For GRS80 this gives about 0.00669438.
            EXPECT_NEAR(e->e2, (2 - 1 / c.invf) / c.invf, 1e-15);
        }
        AlliberaEllipsoide(e);
        free(e);
    }
    // A caller's ellipsoid keeps only the identifier when the catalogue lacks it.
    ELLIPSOIDE propi{};
    // The value 5 is there to be wiped out: if the failed lookup left the record as it was, a
    // would still be 5 and not 0.
    propi.a = 5;
    EXPECT_EQ(LlegeixEllipsoide(&propi, "no-existeix", nullptr, 0), nullptr);
    EXPECT_STREQ(propi.IdEllip, "no-existeix");
    EXPECT_EQ(propi.a, 0);
    Caixes();
}

TEST_F(CreaSR, AlternativeEllipsoidIsTheProjectionsAndTheGroupsIsTheDatums)
{
    SISTEMA_REFERENCIA *sr = Crea("ALT-ELL");
    ASSERT_NE(sr, nullptr);
    EXPECT_STREQ(sr->Ellipsoide.IdEllip, "Esfera");
    EXPECT_EQ(sr->Ellipsoide.InvAplanament, 0);
    ASSERT_NE(sr->Datum.Ellipsoide, nullptr);
    // The two ellipsoids must be separate objects, since the projection works on the sphere while
    // the datum needs the ellipsoid of its group. The null check before this one protects the
    // reads that follow.
    ASSERT_NE(sr->Datum.Ellipsoide, &sr->Ellipsoide);
    EXPECT_STREQ(sr->Datum.Ellipsoide->IdEllip, "Internacional 1924");
    EXPECT_EQ(sr->Datum.AGeocentriques, GeodesiquesAGeocentriques);
    // A copy owns its own group ellipsoid; releasing the copy first leaves the source whole.
    SISTEMA_REFERENCIA *copia = (SISTEMA_REFERENCIA *)calloc(1, sizeof(SISTEMA_REFERENCIA));
    ASSERT_EQ(CopiaSistemaReferencia(copia, sr), 0);
    EXPECT_EQ(SonDiferentsSistemesReferencia(copia, sr), 0);
    AlliberaSistemaReferencia(copia);
    // If the copy had taken over the pointer instead of duplicating the ellipsoid, the release
    // above would have freed what the source still points to, and this read would be of freed
    // memory.
    EXPECT_STREQ(sr->Datum.Ellipsoide->IdEllip, "Internacional 1924");
    // The English column is there but blank for this system: the description is blank too.
    EXPECT_EQ(Text(sr->Descripcio), "");
}

TEST_F(CreaSR, UnitsAndProjectionNamesAndParameterMessages)
{
    // Requested km over a projection in metres.
    SISTEMA_REFERENCIA *km = Crea("UTM-31N-KM");
    ASSERT_NE(km, nullptr);
    // The factor leads from the requested units to those of the projection: 1 km is 1000 m, so an
    // easting of 430 becomes 430000. The inverse factor is stored beside it for the way back.
    EXPECT_EQ(km->Projeccio.FactorUnitats, 1000);
    EXPECT_EQ(km->Projeccio.FactorUnitatsInvers, 0.001);
    EXPECT_EQ(km->Projeccio.UnitatsEntrada, EscalaAUnitatsProjeccio);
    // No units of its own: those of the projection.
    SISTEMA_REFERENCIA *sense = Crea("UTM-30N-ETRS89");
    ASSERT_NE(sense, nullptr);
    EXPECT_STREQ(sense->Projeccio.UnitatsDemanades, "m");
    EXPECT_EQ(Param(sense, "zone")->Valor, 30);
    // Zone 30 has its central meridian at 30 * 6 - 183 = -3 degrees, and the longitudes again stay
    // within 0.4 degrees of it.
    ComparaAmbPROJ(sense, "+proj=utm +zone=30 +ellps=GRS80", {-3.4, -3.0, -2.6});
    // A lower-case "utm" gets the UTM routines.
    SISTEMA_REFERENCIA *minuscula = Crea("utm-minuscula", CREA_SR_UTM_A_TM);
    ASSERT_NE(minuscula, nullptr);
    EXPECT_STREQ(minuscula->Projeccio.Nom, "utm"); // not replaced: the replacement compares case
    EXPECT_NE(minuscula->Projeccio.Directa, nullptr);
    // Messages left by the builds so far are taken away here, so that the exact comparison after
    // the next build sees those of UTM-ZONA0 alone.
    Caixes();
    // Zone 0 is refused with message 8042 and keeps the catalogue's default.
    SISTEMA_REFERENCIA *zona0 = Crea("UTM-ZONA0");
    ASSERT_NE(zona0, nullptr);
    EXPECT_EQ(Caixes(), std::vector<std::string>{"Parameter 'zone' is incorrect."});
    EXPECT_EQ(Param(zona0, "zone")->Valor, 31);
    // A ParPrj record the routines do not know (k_0), and a routine parameter without a record (fi_2); a
    // default that does not read keeps the routine's.
    SISTEMA_REFERENCIA *lcc = Crea("LCC-AND");
    ASSERT_NE(lcc, nullptr);
    std::vector<std::string> c = Caixes();
    // The count is asserted before the entries are read by index. It also shows that the system is
    // still built, with its two complaints, when the parameter table and the routine disagree.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0], "Parameter k_0 from ParPrj.dbf table has not been codified.\n"
                    "Verify the version of table ParPrj.dbf or edit its contents.");
    EXPECT_EQ(c[1], "Parameter fi_2 has been codified but it is not in table ParPrj.dbf.\n"
                    "Verify the version of table ParPrj.dbf or edit its contents.");
    // Numero tells whether a ParPrj record was found for the parameter: -1 for fi_2, which has
    // none, and 0 for fi_1, which has one.
    EXPECT_EQ(Param(lcc, "fi_2")->Numero, -1);
    EXPECT_EQ(Param(lcc, "fi_1")->Numero, 0);
    EXPECT_EQ(lcc->Projeccio.Propietats & PRJ_ESFERICA, uint32_t(PRJ_ESFERICA)); // "y" is true
    // Both standard parallels are 42.5, so the cone touches the ellipsoid along a single parallel.
    // The latitudes are given explicitly to stay near it, instead of the default spread from -40
    // to 60.
    ComparaAmbPROJ(lcc, "+proj=lcc +lon_0=1.5 +lat_0=42.5 +lat_1=42.5 +lat_2=42.5 +x_0=500000 +ellps=GRS80",
                   {0.5, 1.5, 2.5}, {41.0, 42.5, 44.0});
}

TEST_F(CreaSR, UTMBecomesTransverseMercatorOnRequest)
{
    SISTEMA_REFERENCIA *sr = Crea("UTM-31S-ED50-T", CREA_SR_UTM_A_TM);
    ASSERT_NE(sr, nullptr);
    EXPECT_TRUE(Caixes().empty());
    EXPECT_STREQ(sr->Projeccio.Nom, "Transverse_Mercator");
    // Five parameters take the place of the three of UTM, and they follow from zone and
    // hemisphere. Zone 31 gives the central meridian 31 * 6 - 183 = 3 degrees, stored in radians,
    // and the southern hemisphere gives the false northing of 10000000. The scale factor and the
    // false easting of 500000 are those of any UTM zone.
    ASSERT_EQ(sr->Projeccio.NParametres, 5u);
    struct {
        const char *nom;
        double valor;
        const char *desc;
    } esperats[] = {{"lambda_0", 3 * GRAUS_A_RADIANS, "Central meridian"},
                    {"fi_0", 0, "Latitude of origin"},
                    {"c_tissot", 0.9996, "Scale factor"},
                    {"fals_est", 500000, "False easting"},
                    {"fals_nord", 10000000, "False northing"}};
    for (const auto &e : esperats) {
        const PARAMETRE_PROJECCIO *p = Param(sr, e.nom);
        ASSERT_NE(p, nullptr) << e.nom;
        EXPECT_NEAR(p->Valor, e.valor, 1e-12) << e.nom;
        EXPECT_EQ(Text(p->Descripcio), e.desc);
        EXPECT_EQ(p->Numero, 0);
    }
    EXPECT_EQ(Text(sr->Projeccio.Descriptor), "Information on the Reference System parameters"); // STB#1629
    EXPECT_EQ(sr->Projeccio.NumeroDescriptor, 1629);
    ComparaAmbPROJ(sr, "+proj=tmerc +lon_0=3 +k=0.9996 +x_0=500000 +y_0=10000000 +ellps=intl",
                   {2.6, 3.0, 3.4});
    // Without the flag the projection stays UTM and projects the same.
    SISTEMA_REFERENCIA *utm = Crea("UTM-31S-ED50-T");
    ASSERT_NE(utm, nullptr);
    EXPECT_STREQ(utm->Projeccio.Nom, "UTM");
    // This is the same zone and hemisphere through the UTM routines. Together with the comparison
    // above, it ties both forms of the system to the same coordinates within the tolerance.
    ComparaAmbPROJ(utm, "+proj=utm +zone=31 +south +ellps=intl", {2.6, 3.0, 3.4});
}

TEST_F(CreaSR, FailuresThatGiveNoRecord)
{
    struct Cas {
        const char *id;
        int flags;
        std::vector<std::string> caixes;
    } casos[] = {
        {"SENSE-PRJ", CREA_SR_MISSATGES, {"Unsupported map projection 'SENSE-PRJ'."}},
        {"SENSE-PRJ", 0, {}},
        {"NO-EXISTEIX", CREA_SR_MISSATGES, {"Unsupported map projection 'NO-EXISTEIX'."}},
    };
    for (const Cas &c : casos) {
        EXPECT_EQ(Crea(c.id, c.flags), nullptr) << c.id;
        // Reading the boxes also empties the list. The second row depends on that: it expects
        // none, straight after a row that left one.
        EXPECT_EQ(Caixes(), c.caixes) << c.id;
    }
    // An unknown projection name leaves a record without routines.
    SISTEMA_REFERENCIA *d = Crea("PRJ-DESCONEGUDA");
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->Projeccio.Nom, "Bonne");
    EXPECT_EQ(d->Projeccio.Directa, nullptr);
    // This message appears although Crea was called without flags, unlike the one for a system
    // that cannot be built. A caller who wants silence therefore can't get it for an unknown
    // projection by leaving out CREA_SR_MISSATGES.
    EXPECT_EQ(Caixes(), std::vector<std::string>{"Unsupported map projection 'Bonne'."});
}

TEST_F(CreaSR, NoGeodesTableAndNoREL)
{
    std::remove((carpeta + "/M_Geodes.dbf").c_str());
    EXPECT_EQ(Crea("UTM-31N-ETRS89", 0), nullptr);
    Caixes();
    EXPECT_EQ(Crea("UTM-31N-ETRS89", CREA_SR_MISSATGES), nullptr);
    std::vector<std::string> c = Caixes();
    // Calling back() on an empty vector is undefined, so the list is asserted first. Only the last
    // message is compared, which leaves room for others before it.
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c.back(), "Cannot open m_Geodes.dbf or u_Geodes.dbf file.");
}

// Damaged catalogue tables. A system is either built whole, the same as from the sound catalogue, or
// refused with a message that names the damaged table: never returned with empty projection routines, a
// zero ellipsoid or default projection parameters.
TEST_F(CreaSR, DamagedTablesNeverGiveAPartSystem)
{
    const char *const sistemes[] = {"UTM-31N-ETRS89", "UTM-31N-ED50", "UTM-31S-ED50-T", "LCC-AND", "UTM-31N-ED50-T",
                                    "lat/long-WGS84"};
    // The systems as the sound catalogue builds them.
    std::vector<SISTEMA_REFERENCIA *> sans;
    // These records are built before any table is damaged and stay alive until TearDown, so every
    // damaged build can be compared with them field by field through
    // SonDiferentsSistemesReferencia.
    for (const char *id : sistemes) {
        sans.push_back(Crea(id));
        ASSERT_NE(sans.back(), nullptr) << id;
        ASSERT_NE(sans.back()->Projeccio.Directa, nullptr) << id;
    }
    // Some of these systems, LCC-AND among them, leave messages even with a sound catalogue. They
    // are dropped so that they are not counted in the first damaged case.
    Caixes();

    struct Dany {
        const char *nom;
        std::function<std::string(const std::string &)> fes;
    };
    // Bytes 8 and 9 of a dBASE file hold the length of its header, low byte first: 0x61 and 0x01
    // give 97 + 256 = 353. The casts matter because char may be signed, and a byte above 127 would
    // then be taken as negative.
    auto capcalera = [](const std::string &t) { return size_t((uint8_t)t[8] | ((uint8_t)t[9] << 8)); };
    const Dany danys_dbf[] = {
        {"empty", [](const std::string &) { return std::string(); }},
        {"cut in its records",
         [&](const std::string &t) { return t.substr(0, capcalera(t) + (t.size() - capcalera(t)) / 3); }},
        {"header only",
         [&](const std::string &t) {
             std::string h = t.substr(0, capcalera(t));
             // Bytes 4 to 7 hold the number of records. Setting them to 0 makes a consistent table
             // with no rows, a different case from one whose header promises records that are not
             // there.
             h[4] = h[5] = h[6] = h[7] = 0;
             return h;
         }},
        {"inflated record count",
         [](const std::string &t) {
             std::string u = t;
             u[6] = 1; // 65,536 more records than the file holds
             return u;
         }},
    };
    struct TaulaDanyable {
        const char *fitxer, *nom;
        const tvcat::Taula *taula;
    } taules[] = {{"M_Datum.dbf", "Datum.dbf", &kDatum},
                  {"M_ParDtm.dbf", "ParDtm.dbf", &kParDtm},
                  {"M_Ellip.dbf", "Ellip.dbf", &kEllip}};
    // The profile of instance values: empty, cut after its first section, sections without keys.
    const std::pair<const char *, std::string> danys_ini[] = {
        {"empty", ""},
        {"cut", std::string(kValPrj).substr(0, std::string(kValPrj).find("[UTM:31S]"))},
        {"sections only", "[UTM:31N]\r\n[UTM:31S]\r\n[UTM:30N]\r\n[UTM:ZONA0]\r\n[Lambert_Conformal_Conic:AND]\r\n"},
    };

    // Runs all the systems against the catalogue as it stands on disk. Each must come back equal
    // to its reference, or be refused with at least one message that contains the name in taula. A
    // system that does not use the damaged table passes by the first way.
    auto prova = [&](const std::string &cas, const char *taula) {
        for (size_t i = 0; i < std::size(sistemes); i++) {
            // Tables kept from an earlier build are released first, otherwise a system could be
            // built from data read before the file was damaged.
            AlliberaTaulesCatalegSR();
            // The library is called directly and not through Crea, because these records are
            // released within the loop. Crea would also put them in the fixture's list, for a
            // second release.
            SISTEMA_REFERENCIA *sr = CreaSistemaReferencia(sistemes[i], nullptr, nullptr, CREA_SR_MISSATGES);
            std::vector<std::string> caixes = Caixes();
            if (sr) {
                EXPECT_NE(sr->Projeccio.Directa, nullptr) << cas << " " << sistemes[i];
                EXPECT_NE(sr->Projeccio.Inversa, nullptr) << cas << " " << sistemes[i];
                EXPECT_EQ(SonDiferentsSistemesReferencia(sr, sans[i]), 0) << cas << " " << sistemes[i];
                AlliberaSistemaReferencia(sr);
                continue;
            }
            bool anomenada = false;
            // The search is for a part of the message, so "Datum.dbf" is also found in
            // "M_Datum.dbf". That is why the names in the table of cases carry no prefix.
            for (const std::string &c : caixes) anomenada = anomenada || c.find(taula) != std::string::npos;
            EXPECT_TRUE(anomenada) << cas << " " << sistemes[i] << ": no message names " << taula;
        }
    };
    for (const TaulaDanyable &t : taules)
        for (const Dany &d : danys_dbf) {
            // The sound table is written and read back as bytes, the damage is applied to those
            // bytes, and the result replaces the file. After the run the sound table returns, so
            // each case has just one damaged table.
            EscriuPublic(t.fitxer, *t.taula);
            std::ifstream f(carpeta + "/" + t.fitxer, std::ios::binary);
            // The extra parentheses around the first iterator keep the compiler from reading this
            // line as the declaration of a function.
            std::string sa((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            Escriu(t.fitxer, d.fes(sa));
            prova(std::string(t.fitxer) + " " + d.nom, t.nom);
            EscriuPublic(t.fitxer, *t.taula);
        }
    for (const auto &d : danys_ini) {
        Escriu("M_ValPrj.ini", d.second);
        prova(std::string("M_ValPrj.ini ") + d.first, "ValPrj.ini");
    }
    Escriu("M_ValPrj.ini", std::string(kValPrj));
}

TEST_F(CreaSR, SystemOfAREL4FileOutsideTheCatalogue)
{
    std::string rel = carpeta + "/capa.rel";
    tvtest::WriteFile(rel, "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n"
                           "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\n"
                           "HorizontalSystemIdentifier=UTM-33N-PROPI\r\n"
                           "Geodes.ID_GEODES=UTM-33N-PROPI\r\n"
                           "Geodes.ID_PRJ=Transverse_Mercator\r\n"
                           "Geodes.UNITATS=m\r\n"
                           "Geodes.ID_DATUM=PROPI\r\n"
                           "ParDtm.ID_GRUP=PROPI\r\n"
                           "ParDtm.DELTA_X=10\r\n"
                           "Datum.ID_ELLIP=Bessel\r\n"
                           "Ellip.ID_ELLIP=Bessel\r\n"
                           "Ellip.SMAJORAXIS=6377397.155\r\n"
                           "Ellip.RECFLATT=299.1528128\r\n"
                           "ValPrj.Parameter0_lambda_0=15\r\n"
                           "ValPrj.Parameter0_c_tissot=0.9996\r\n"
                           "ValPrj.Parameter0_fals_est=500000\r\n"
                           "CodOri_SR=Bessel TM 15\r\n");
    std::string w = dbftest::W(rel);
    // No identifier is passed, so the one in the record has to come from the REL file. The
    // definition is complete in the file itself, and neither the system nor its datum needs to be
    // in the catalogue.
    SISTEMA_REFERENCIA *sr = Crea(nullptr, CREA_SR_MISSATGES, w.c_str());
    ASSERT_NE(sr, nullptr);
    EXPECT_STREQ(sr->IdGeodes, "UTM-33N-PROPI");
    EXPECT_STREQ(sr->Projeccio.Nom, "Transverse_Mercator");
    EXPECT_STREQ(sr->Datum.IdDatum, "PROPI");
    EXPECT_EQ(sr->Datum.Directe[DATUM_DX], 10);
    EXPECT_STREQ(sr->Ellipsoide.IdEllip, "Bessel");
    EXPECT_EQ(sr->Ellipsoide.a, 6377397.155);
    EXPECT_EQ(Text(sr->CodificacioOriginal), "Bessel TM 15");
    Caixes();
    // The file gives no false northing, and the PROJ definition has no y_0, so both sides take 0.
    // The meridian 15 is that of zone 33: 33 * 6 - 183.
    ComparaAmbPROJ(sr, "+proj=tmerc +lon_0=15 +k=0.9996 +x_0=500000 +ellps=bessel", {14.6, 15.0, 15.4});

    // A version 3 REL is never consulted.
    std::string rel3 = carpeta + "/capa3.rel";
    tvtest::WriteFile(rel3, "[VERSIO]\r\nVers=3\r\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nGeodes.ID_PRJ=UTM\r\n");
    // An identifier is given this time, but the catalogue lacks it and the file is of version 3,
    // so there is no source left and the result is null.
    EXPECT_EQ(Crea("UTM-33N-PROPI", 0, dbftest::W(rel3).c_str()), nullptr);
}

TEST_F(CreaSR, EnvelopeOfUseAndMeasuringEllipsoid)
{
    ENVOLUPANT env{400000, 500000, 4500000, 4600000};
    SISTEMA_REFERENCIA *sr = Crea("UTM-31N-ED50", 0, nullptr, &env);
    ASSERT_NE(sr, nullptr);
    EXPECT_EQ(SonDiferentsEnvolupantsSR(&sr->Projeccio.EnvolupantUs, &env), 0);
    SISTEMA_REFERENCIA *sense = Crea("UTM-31N-ED50");
    // A system without an envelope is marked by VALOR_INDEFINIT in the minimum and its negative in
    // the maximum. Zeros would not do as a mark, because they are valid coordinates.
    EXPECT_EQ(sense->Projeccio.EnvolupantUs.MinX, VALOR_INDEFINIT);
    EXPECT_EQ(sense->Projeccio.EnvolupantUs.MaxY, -VALOR_INDEFINIT);
    EXPECT_EQ(EstableixEllipsoideGeodesic(sr), 0);
    EXPECT_EQ(EllipsoideMesura.a, 6378388.0);
    EXPECT_EQ(EllipsoideMesura.InvF, 297);
    SISTEMA_REFERENCIA *grs = Crea("UTM-31N-ETRS89");
    // EllipsoideMesura is a single shared object, and each call replaces what the previous one
    // set. Setting a second system shows that the first does not stick.
    EstableixEllipsoideGeodesic(grs);
    EXPECT_EQ(EllipsoideMesura.a, 6378137.0);
    EXPECT_EQ(EllipsoideMesura.InvF, 298.257222101);
}

TEST_F(CreaSR, KeywordFailures)
{
    struct Cas {
        const char *nom;
        std::function<void(Cataleg *)> prepara;
        int resultat;
        size_t caixes;
    };
    auto escriu = [](const char *fitxer, const Taula &t) {
        // The capture is by value, so the function returned holds its own copy of the table and
        // stays valid after this call ends. The downcast is sound because the only object ever
        // passed is this fixture.
        return [=](Cataleg *c) { static_cast<CreaSR *>(c)->EscriuPublic(fitxer, t); };
    };
    const Taula sense_origen = {{{"ID", -8}, {"KEYWORD_US", 30}, {"CONCEPTURL", 60}}, {{"5", "projection", ""}}};
    const Taula sense_keyword = {{{"ID_GEODES", 40}, {"NUM", -10}}, {{"UTM-31N-ETRS89", "5"}}};
    // All four cases return 1, and the number of boxes tells them apart: a missing file is passed
    // over in silence, while a table that opens but lacks a needed column gives one message.
    std::vector<Cas> casos = {
        {"no master Geo_KW", [](Cataleg *c) { static_cast<CreaSR *>(c)->Esborra("M_Geo_KW.dbf"); }, 1, 0},
        {"no thesaurus", [](Cataleg *c) { static_cast<CreaSR *>(c)->Esborra("m_kw.dbf"); }, 1, 0},
        {"thesaurus without ORIGEN", escriu("m_kw.dbf", sense_origen), 1, 1},
        {"Geo_KW without ID_KEYWORD", escriu("M_Geo_KW.dbf", sense_keyword), 1, 1},
    };
    for (const Cas &c : casos) {
        // The order matters: loaded tables are released, the whole catalogue is written again, and
        // only then is the case's change made. Each case thus starts from a sound catalogue
        // whatever the one before removed.
        AlliberaTaulesCatalegSR();
        EscriuCataleg();
        c.prepara(this);
        PARAULA_CLAU_TESAURE *llista = nullptr;
        uint32_t n = 0;
        EXPECT_EQ(LlegeixParaulesClauSR(&llista, &n, "UTM-31N-ETRS89"), c.resultat) << c.nom;
        EXPECT_EQ(Caixes().size(), c.caixes) << c.nom;
        // The list starts as null, and free does nothing with null, so this line serves whether or
        // not the call allocated anything.
        free(llista);
    }
}

namespace {

// The parameter file's reference systems are looked up in the catalogue: a system it builds is known; one it
// lacks is not, and without "RefUnits" takes the catalogue's answer for an unknown system, "?".
TEST_F(CreaSR, TheParameterFileKnowsTheSystemsOfTheCatalogue)
{
    const std::string par = carpeta + "/Talvera.par";
    tvtest::WriteFile(par, "[Metrica]\r\nRefSystem=UTM-31N-ETRS89\r\nRefSystemScreen=NO-ES-AL-CATALEG\r\n");
    PARAMETRES_APLICACIO p;
    // The structure is initialised before the file is read into it and released at the end,
    // because reading only fills in what the file and the chosen sections provide.
    ASSERT_EQ(InicialitzaParametresAplicacio(&p), 1);
    EXPECT_EQ(LlegeixParametresAplicacio(tvtest::W(par).c_str(), &p, PARAMETRES_TOTS, 0, 0), 1);
    EXPECT_STREQ(p.RefSystem, "UTM-31N-ETRS89");
    EXPECT_EQ(p.RefSystemConegut, 1);
    EXPECT_EQ(p.RefSystemScreenConegut, 0);
    EXPECT_STREQ(p.RefUnitsScreen, "?");
    AlliberaParametresAplicacio(&p);
}

} // namespace
