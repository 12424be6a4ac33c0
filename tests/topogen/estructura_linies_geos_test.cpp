// Structuring of line layers against GEOS: the arcs of a structured layer are GEOS's noding of the input
// lines, its polygons GEOS's polygonize of them (counts, sorted areas, holes), the input polygons' attributes
// reach the faces that GEOS finds inside them, faces no input covers go, and the files are checked by the
// independent validator and DBF reader.
#include <gtest/gtest.h>
#include <geos_c.h>
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../topo/ajuts_geos_estructura.h"
#include "ajuts_transferencia.h"
#include "general/datfitx.h"
#include "general/missatge.h"
#include "metadata/srhciclat.h"
#include "testenv.h"
#include "topo/ciclarX.h"
#include "topogen/estructura_linies.h"
#include "topogen/estructuracio.h"
#include "topo/tessimf.h"
#include "validador_topologia.h"
#include "vector/LibTop.h"

namespace {

using ciclartest::Linia;
using geosestructura::GeosEstructura;

// Our arc file's arcs, read from its bytes: the vertices of each.
std::vector<std::vector<std::pair<double, double>>> ArcsDelFitxer(const std::string &arc)
{
    using namespace tvtest::validador;
    std::string b;
    std::vector<std::vector<std::pair<double, double>>> arcs;
    if (!LlegeixTot(arc, &b) || b.size() < 48) return arcs;
    const uint32_t n = U32(b, 40);
    for (uint32_t i = 0; i < n && 48 + 56ull * (i + 1) <= b.size(); i++) {
        const uint64_t o = 48 + 56ull * i;
        const uint32_t nv = U32(b, o + 32), off = U32(b, o + 36);
        std::vector<std::pair<double, double>> v;
        for (uint32_t k = 0; k < nv && uint64_t(off) + 16ull * (k + 1) <= b.size(); k++)
            v.emplace_back(F64(b, off + 16ull * k), F64(b, off + 16ull * k + 8));
        arcs.push_back(v);
    }
    return arcs;
}

double LongitudArc(const std::vector<std::pair<double, double>> &v)
{
    double s = 0;
    for (size_t k = 1; k < v.size(); k++) s += std::hypot(v[k].first - v[k - 1].first, v[k].second - v[k - 1].second);
    return s;
}

// Our polygons (polygon 0 left out): {net area, holes} of each, sorted, from the independent decoder.
std::vector<std::pair<double, int>> CaresNostres(const ciclartest::CapaLlegida &c)
{
    std::vector<std::pair<double, int>> v;
    for (size_t i = 1; i < c.poligons.size(); i++) {
        const auto &p = c.poligons[i];
        double a = 0;
        for (const auto &e : p.exteriors) a += std::fabs(e.area);
        for (const auto &f : p.forats) a -= std::fabs(f.area);
        v.emplace_back(a, int(p.forats.size()));
    }
    std::sort(v.begin(), v.end());
    return v;
}

void EsperaIguals(const std::vector<std::pair<double, int>> &a, const std::vector<std::pair<double, int>> &b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++) {
        EXPECT_NEAR(a[i].first, b[i].first, 1e-6) << i;
        EXPECT_EQ(a[i].second, b[i].second) << i;
    }
}

class EstructuraLinies : public transftest::CarpetaTransferencia {
  protected:
    EstructuraLinies() : CarpetaTransferencia("estructura_linies") {}

    // A grid of 4 x 4 lines with free ends, a diagonal across it and a square standing alone in one cell.
    std::vector<Linia> Graella() const
    {
        std::vector<Linia> l;
        for (int i = 0; i < 4; i++) {
            l.push_back({{-5, 10.0 * i}, {35, 10.0 * i}});
            l.push_back({{10.0 * i, -5}, {10.0 * i, 35}});
        }
        return l;
    }
    std::vector<Linia> Segona() const { return {{{-2, -3}, {33, 31}}, ciclartest::Quadrat(22, 3, 4)}; }

    // The lines (or rings) as a shapefile of that shape type with a field CLASSE (7, 8, ...); its .shp.
    std::string Shapefile(const std::string &nom, const std::vector<Linia> &linies, int tipus)
    {
        const std::string arrel = dir + "/" + nom;
        SHPHandle h = SHPCreate(arrel.c_str(), tipus);
        EXPECT_NE(h, nullptr);
        DBFHandle d = DBFCreate(arrel.c_str());
        EXPECT_NE(d, nullptr);
        if (!h || !d) return arrel + ".shp";
        DBFAddField(d, "CLASSE", FTInteger, 6, 0);
        for (size_t i = 0; i < linies.size(); i++) {
            Linia l = linies[i];
            // Outer rings clockwise.
            double a = 0;
            for (size_t k = 1; k < l.size(); k++) a += l[k - 1].x * l[k].y - l[k].x * l[k - 1].y;
            if (tipus == SHPT_POLYGON && a > 0) std::reverse(l.begin(), l.end());
            std::vector<double> x, y;
            for (const PUNT_2D &q : l) x.push_back(q.x), y.push_back(q.y);
            SHPObject *o = SHPCreateSimpleObject(tipus, int(x.size()), x.data(), y.data(), nullptr);
            SHPWriteObject(h, -1, o);
            SHPDestroyObject(o);
            DBFWriteIntegerAttribute(d, int(i), 0, int(i) + 7);
        }
        SHPClose(h);
        DBFClose(d);
        return arrel + ".shp";
    }
    std::string ShapefileLinies(const std::string &nom, const std::vector<Linia> &linies) { return Shapefile(nom, linies, SHPT_ARC); }
    // A polygon layer of the given rings (each its own polygon) with a text field NOM holding nom in every
    // polygon but the outside. Its stem.
    std::string CapaPoligons(const std::string &nom, const std::vector<Linia> &anells, const char *valor)
    {
        const std::string arcs = FesArcs(nom, anells);
        const std::string pol = dir + "/" + nom;
        EXPECT_EQ(ConstrueixPoligonsDesDArcs((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 0), 0) << Caixes();
        DBFHandle d = DBFOpen((pol + "P.dbf").c_str(), "r+b");
        EXPECT_NE(d, nullptr);
        if (!d) return pol;
        const int camp = DBFAddField(d, "NOM", FTString, 8, 0);
        EXPECT_GE(camp, 0);
        for (int r = 1; r < DBFGetRecordCount(d); r++) DBFWriteStringAttribute(d, r, camp, valor);
        DBFClose(d);
        return pol;
    }
};

} // namespace

TEST_F(EstructuraLinies, ArcsAreGeosNodingAndPolygonsGeosPolygonize)
{
    EscriuVec(dir + "/graella", ciclartest::TextVec(Graella()));
    EscriuVec(dir + "/segona", ciclartest::TextVec(Segona()));
    const std::string a = dir + "/graella.vec", b = dir + "/segona.vec";
    const char *entrades[] = {a.c_str(), b.c_str()};
    std::vector<Linia> totes = Graella();
    for (const Linia &l : Segona()) totes.push_back(l);
    GeosEstructura g;

    const std::string arcs = dir + "/xarxa";
    ASSERT_EQ(EstructuraCapesDeLinies((arcs + ".arc").c_str(), entrades, 2, nullptr, 0), 0) << Caixes();
    std::vector<double> nostres;
    for (const auto &v : ArcsDelFitxer(arcs + ".arc")) nostres.push_back(LongitudArc(v));
    std::sort(nostres.begin(), nostres.end());
    const std::vector<double> geos = g.Noding(totes);
    ASSERT_EQ(nostres.size(), geos.size());
    for (size_t i = 0; i < geos.size(); i++) EXPECT_NEAR(nostres[i], geos[i], 1e-6) << i;
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
    EXPECT_FALSE(std::filesystem::exists(arcs + ".pol")); // an arc target ends with its arc-node set

    // The same lines into polygons, every search method: lines cover no face, so every face stays.
    for (int opcio : {0, ESTRUCTURA_LINIES_PARELLES, ESTRUCTURA_LINIES_ESCOMBRATGE}) {
        SCOPED_TRACE(opcio);
        const std::string pol = dir + "/cares" + std::to_string(opcio);
        ASSERT_EQ(EstructuraCapesDeLinies((pol + ".pol").c_str(), entrades, 2, nullptr, opcio), 0) << Caixes();
        const ciclartest::CapaLlegida c = ciclartest::LlegeixCapaPython(pol, pol);
        ASSERT_EQ(c.estat, "ok");
        EsperaIguals(CaresNostres(c), g.Cares(totes));
        EXPECT_EQ(tvtest::ValidaTopologia(pol, pol).errors, "");
        // Nothing of the run's work is left beside the result.
        for (const auto &e : std::filesystem::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            EXPECT_TRUE(n.rfind("ETI", 0) != 0 && n.rfind("MCP", 0) != 0 && n.rfind("CICLAR3$", 0) != 0) << n;
        }
    }
}

// Two overlapping polygon layers: three faces, each with the attributes of the input polygons that GEOS
// finds around a point inside it; the outside of both keeps none.
TEST_F(EstructuraLinies, FacesCarryTheAttributesOfTheInputPolygonsAroundThem)
{
    const std::string a = CapaPoligons("a", {ciclartest::Quadrat(0, 0, 20)}, "alfa");
    const std::string b = CapaPoligons("b", {ciclartest::Quadrat(10, 10, 20)}, "beta");
    const std::string pa = a + ".pol", pb = b + ".pol";
    const char *entrades[] = {pa.c_str(), pb.c_str()};
    const std::string sortida = dir + "/unio";
    ASSERT_EQ(EstructuraCapesDeLinies((sortida + ".pol").c_str(), entrades, 2, nullptr, 0), 0) << Caixes();
    const ciclartest::CapaLlegida c = ciclartest::LlegeixCapaPython(sortida, sortida);
    ASSERT_EQ(c.estat, "ok");
    ASSERT_EQ(c.poligons.size(), 4u);
    EXPECT_EQ(tvtest::ValidaTopologia(sortida, sortida).errors, "");
    GeosEstructura g;
    GEOSGeometry *ga = g.Poligon(ciclartest::Quadrat(0, 0, 20)), *gb = g.Poligon(ciclartest::Quadrat(10, 10, 20));
    const std::vector<std::string> files = Files(sortida + "P.dbf", "ID_GRAFIC");
    ASSERT_GE(files.size(), 2u);
    // Every row as dbfread reads it, joined: the value texts present per polygon.
    tvtest::WriteFile(dir + "/tot.py", "from dbfread import DBF\nimport sys\n"
                                       "for r in DBF(sys.argv[1]): print(str(r['ID_GRAFIC']) + '|' + '|'.join(str(v) for v in r.values()))\n");
    const std::vector<std::string> tot =
        tvtest::CommandOutputLines("/usr/bin/python3 " + tvtest::QuoteForCommand(dir + "/tot.py") + " " +
                                   tvtest::QuoteForCommand(sortida + "P.dbf") + " 2>&1");
    for (size_t p = 1; p < c.poligons.size(); p++) {
        SCOPED_TRACE(p);
        ASSERT_EQ(c.poligons[p].exteriors.size(), 1u);
        // A point inside the face by GEOS, from the face's outer ring envelope and the decoder's rings.
        const ENVOLUPANT &e = c.poligons[p].exteriors[0].env;
        GEOSGeometry *cara = g.Poligon({{e.MinX, e.MinY}, {e.MaxX, e.MinY}, {e.MaxX, e.MaxY}, {e.MinX, e.MaxY}, {e.MinX, e.MinY}});
        GEOSGeometry *punt = GEOSPointOnSurface_r(g.h, cara);
        const bool dins_a = GEOSContains_r(g.h, ga, punt) == 1, dins_b = GEOSContains_r(g.h, gb, punt) == 1;
        GEOSGeom_destroy_r(g.h, punt);
        GEOSGeom_destroy_r(g.h, cara);
        std::string fila;
        for (const std::string &f : tot)
            if (f.rfind(std::to_string(p) + "|", 0) == 0) fila += f;
        ASSERT_FALSE(fila.empty()) << p;
        EXPECT_EQ(fila.find("alfa") != std::string::npos, dins_a) << fila;
        EXPECT_EQ(fila.find("beta") != std::string::npos, dins_b) << fila;
        EXPECT_TRUE(dins_a || dins_b);
    }
    GEOSGeom_destroy_r(g.h, ga);
    GEOSGeom_destroy_r(g.h, gb);
}

// A face bounded by lines but inside no input polygon goes into the outside; the result's arc-node set holds
// only the arcs its polygons use.
TEST_F(EstructuraLinies, AFaceNoInputPolygonCoversGoes)
{
    const std::string a = CapaPoligons("a", {ciclartest::Quadrat(0, 0, 10), ciclartest::Quadrat(20, 0, 10)}, "alfa");
    EscriuVec(dir + "/pont", ciclartest::TextVec({{{10, 0}, {20, 0}}, {{10, 10}, {20, 10}}, {{15, 10}, {15, 14}}}));
    const std::string pa = a + ".pol", pont = dir + "/pont.vec";
    const char *entrades[] = {pa.c_str(), pont.c_str()};
    const std::string sortida = dir + "/dues";
    ASSERT_EQ(EstructuraCapesDeLinies((sortida + ".pol").c_str(), entrades, 2, nullptr, 0), 0) << Caixes();
    const ciclartest::CapaLlegida c = ciclartest::LlegeixCapaPython(sortida, sortida);
    ASSERT_EQ(c.estat, "ok");
    GeosEstructura g;
    // GEOS: the faces of the input polygons' outlines alone.
    EsperaIguals(CaresNostres(c), g.Cares({ciclartest::Quadrat(0, 0, 10), ciclartest::Quadrat(20, 0, 10)}));
    EXPECT_EQ(tvtest::ValidaTopologia(sortida, sortida).errors, "");
    // No arc of the bridge and its dangle survives: every arc bounds a face.
    double total = 0;
    for (const auto &v : ArcsDelFitxer(sortida + ".arc")) total += LongitudArc(v);
    EXPECT_NEAR(total, 80, 1e-9);
    // The polygons name their own arc-node set, where it was put in place.
    char font[MAX_PATH] = "";
    ASSERT_NE(DonaArcSourceDePol(font, (sortida + ".pol").c_str()), nullptr);
    EXPECT_EQ(EsMateixFitxer(font, (sortida + ".arc").c_str(), 0, nullptr), 1) << font;
}

// With the regrouping option the faces are merged by the last field of the built table (the second input's
// value): the second square becomes one polygon again, and the part of the first square outside it, blank in
// that field like the outside, joins the outside; the grouping field does not survive.
TEST_F(EstructuraLinies, RegroupingMergesFacesByTheLastFieldAndDropsIt)
{
    const std::string a = CapaPoligons("a", {ciclartest::Quadrat(0, 0, 20)}, "alfa");
    const std::string b = CapaPoligons("b", {ciclartest::Quadrat(10, 10, 20)}, "beta");
    const std::string pa = a + ".pol", pb = b + ".pol";
    const char *entrades[] = {pa.c_str(), pb.c_str()};
    const std::string sortida = dir + "/grups";
    ASSERT_EQ(EstructuraCapesDeLinies((sortida + ".pol").c_str(), entrades, 2, nullptr, ESTRUCTURA_LINIES_REAGRUPA), 0)
        << Caixes();
    const ciclartest::CapaLlegida c = ciclartest::LlegeixCapaPython(sortida, sortida);
    ASSERT_EQ(c.estat, "ok");
    GeosEstructura g;
    GEOSGeometry *ga = g.Poligon(ciclartest::Quadrat(0, 0, 20)), *gb = g.Poligon(ciclartest::Quadrat(10, 10, 20));
    GEOSGeometry *resta = GEOSDifference_r(g.h, ga, gb); // the part that joins the outside
    double a_resta = 0, a_b = 0;
    GEOSArea_r(g.h, resta, &a_resta);
    GEOSArea_r(g.h, gb, &a_b);
    for (GEOSGeometry *x : {ga, gb, resta}) GEOSGeom_destroy_r(g.h, x);
    EsperaIguals(CaresNostres(c), {{a_b, 0}});
    EXPECT_GT(a_resta, 0);
    EXPECT_EQ(tvtest::ValidaTopologia(sortida, sortida).errors, "");
    // The last field of the built table was the second input's name; it is gone, the first input's stays.
    const std::string text = tvtest::ReadFile(sortida + "P.dbf");
    EXPECT_EQ(text.find("beta"), std::string::npos);
    EXPECT_NE(text.find("alfa"), std::string::npos);
}

// Inputs already structured are not searched for crossings; an arc of 1,200 vertices becomes arcs of 500,
// 500 and 202, each piece starting at the vertex where the one before it ended.
TEST_F(EstructuraLinies, LongArcsOfStructuredInputsAreCut)
{
    Linia zig;
    for (int i = 0; i < 1200; i++) zig.push_back({double(i), double(i % 2)});
    const std::string arcs = FesArcs("zig", {zig});
    const std::string entrada = arcs + ".arc";
    // Marked as structured, as the arc-node builder's own sets are.
    {
        FILE *f = fopen(entrada.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        CAPCALERA_VECTOR cap;
        ASSERT_EQ(LlegeixCapcaleraVector(f, "arc", &cap), 0);
        cap.flags |= 0x01;
        ASSERT_EQ(EscriuCapcaleraVector(f, &cap), 0);
        fclose(f);
    }
    const char *entrades[] = {entrada.c_str()};
    const std::string sortida = dir + "/tallat";
    ASSERT_EQ(EstructuraCapesSenseInterseccions((sortida + ".arc").c_str(), entrades, 1, 500, 1), 0) << Caixes();
    const auto peces = ArcsDelFitxer(sortida + ".arc");
    std::vector<size_t> n;
    for (const auto &p : peces) n.push_back(p.size());
    std::sort(n.begin(), n.end());
    EXPECT_EQ(n, (std::vector<size_t>{202, 500, 500}));
    // Along the line, each piece begins where the last ended; together they are the line.
    std::vector<std::vector<std::pair<double, double>>> ordre = peces;
    std::sort(ordre.begin(), ordre.end(), [](const auto &x, const auto &y) {
        return std::min(x.front().first, x.back().first) < std::min(y.front().first, y.back().first);
    });
    for (auto &p : ordre)
        if (p.front().first > p.back().first) std::reverse(p.begin(), p.end());
    ASSERT_EQ(ordre.size(), 3u);
    EXPECT_EQ(ordre[0].back(), ordre[1].front());
    EXPECT_EQ(ordre[1].back(), ordre[2].front());
    EXPECT_EQ(ordre[0].front(), std::make_pair(0.0, 0.0));
    EXPECT_EQ(ordre[2].back(), std::make_pair(1199.0, 1.0));
    EXPECT_EQ(tvtest::ValidaTopologia(sortida, "").errors, "");
}

// The same input without the structured mark is refused by the reader, and nothing is made.
TEST_F(EstructuraLinies, UnstructuredInputsAreRefusedWhenCrossingsAreNotSearched)
{
    const std::string arcs = FesArcs("cru", {{{0, 0}, {10, 0}}});
    const std::string entrada = arcs + ".arc";
    const char *entrades[] = {entrada.c_str()};
    const std::string sortida = dir + "/cru_sortida";
    tvtest::ResetUser();
    EXPECT_EQ(EstructuraCapesSenseInterseccions((sortida + ".arc").c_str(), entrades, 1, 500, 1), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, FormataMissatge(7064) + "\n" + FormataMissatge(494));
    EXPECT_FALSE(std::filesystem::exists(sortida + ".arc"));
}

// Refusals: no input, a frame driver target of another kind, two inputs to the frame transfer; and a run that
// fails leaves an older target as it was.
TEST_F(EstructuraLinies, RefusalsAndFailuresLeaveTheOldTargetWhole)
{
    const std::string sortida = dir + "/vell.arc";
    EXPECT_EQ(EstructuraCapesDeLinies(sortida.c_str(), nullptr, 0, nullptr, 0), 1);
    EXPECT_TRUE(tvtest::User().boxes.empty());

    EscriuVec(dir + "/l", ciclartest::TextVec({{{0, 0}, {10, 0}}}));
    const std::string l = dir + "/l.vec", marc = dir + "/marc.pol";
    const char *una[] = {l.c_str()};
    const char *dues[] = {l.c_str(), l.c_str()};
    tvtest::ResetUser();
    EXPECT_EQ(EstructuraLiniesAmbMarc((dir + "/x.pnt").c_str(), marc.c_str(), una, 1, 0, 0, 0), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, FormataMissatge(11));
    tvtest::ResetUser();
    EXPECT_EQ(TransfereixAtributsAmbMarc((dir + "/x.pol").c_str(), marc.c_str(), dues, 2, 0, 0), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, FormataMissatge(496));
    EXPECT_FALSE(std::filesystem::exists(dir + "/x.pol"));

    // An older target, then a run whose second input cannot be read.
    ASSERT_EQ(EstructuraCapesDeLinies(sortida.c_str(), una, 1, nullptr, 0), 0) << Caixes();
    const std::string abans = tvtest::ReadFile(sortida), nod = tvtest::ReadFile(dir + "/vell.nod");
    const std::string falta = dir + "/no_hi_es.vec";
    const char *mal[] = {l.c_str(), falta.c_str()};
    tvtest::ResetUser();
    EXPECT_EQ(EstructuraCapesDeLinies(sortida.c_str(), mal, 2, nullptr, 0), 1);
    EXPECT_FALSE(tvtest::User().boxes.empty());
    EXPECT_EQ(tvtest::ReadFile(sortida), abans);
    EXPECT_EQ(tvtest::ReadFile(dir + "/vell.nod"), nod);

    // Lines without an element: said, and nothing made.
    EscriuVec(dir + "/buida", "0 0\n");
    const std::string buida = dir + "/buida.vec";
    const char *res[] = {buida.c_str()};
    tvtest::ResetUser();
    EXPECT_EQ(EstructuraCapesDeLinies((dir + "/res.arc").c_str(), res, 1, nullptr, 0), 1);
    EXPECT_FALSE(tvtest::User().boxes.empty());
    EXPECT_FALSE(std::filesystem::exists(dir + "/res.arc"));
}

namespace {

// Every row of a table as dbfread reads it: its values joined by '|', keyed by the row's ID_GRAFIC.
std::map<long, std::string> FilesPerId(transftest::CarpetaTransferencia &, const std::string &dir, const std::string &dbf)
{
    tvtest::WriteFile(dir + "/per_id.py", "from dbfread import DBF\nimport sys\n"
                                          "for r in DBF(sys.argv[1]): print(str(r['ID_GRAFIC']) + '|' + '|'.join(str(v) for v in r.values()))\n");
    std::map<long, std::string> m;
    for (const std::string &l : tvtest::CommandOutputLines("/usr/bin/python3 " + tvtest::QuoteForCommand(dir + "/per_id.py") + " " +
                                                            tvtest::QuoteForCommand(dbf) + " 2>&1"))
        m[strtol(l.c_str(), nullptr, 10)] += l;
    return m;
}

} // namespace

// Lines and a frame of two squares made into one arc-node set: each new arc inside a square takes the
// square's name (GEOS finds the square around the arc's middle), those outside both take none.
TEST_F(EstructuraLinies, ArcsInsideAFrameTakeTheAttributesOfItsPolygons)
{
    const std::string marc = CapaPoligons("marc", {ciclartest::Quadrat(0, 0, 10), ciclartest::Quadrat(20, 0, 10)}, "dins");
    EscriuVec(dir + "/via", ciclartest::TextVec({{{-5, 5}, {35, 5}}}));
    const std::string via = dir + "/via.vec", marc_pol = marc + ".pol";
    const char *entrades[] = {via.c_str()};
    const std::string sortida = dir + "/trams";
    ASSERT_EQ(EstructuraLiniesAmbMarc((sortida + ".arc").c_str(), marc_pol.c_str(), entrades, 1, 0, 0, 0), 0) << Caixes();
    EXPECT_EQ(tvtest::ValidaTopologia(sortida, "").errors, "");
    const auto arcs = ArcsDelFitxer(sortida + ".arc");
    const std::map<long, std::string> files = FilesPerId(*this, dir, sortida + "A.dbf");
    GeosEstructura g;
    GEOSGeometry *quadrats[] = {g.Poligon(ciclartest::Quadrat(0, 0, 10)), g.Poligon(ciclartest::Quadrat(20, 0, 10))};
    int dins = 0, fora = 0;
    for (size_t i = 0; i < arcs.size(); i++) {
        const auto &v = arcs[i];
        // The middle of the arc's middle segment.
        const size_t k = (v.size() - 1) / 2;
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(g.h, 1, 2);
        GEOSCoordSeq_setXY_r(g.h, s, 0, (v[k].first + v[k + 1].first) / 2, (v[k].second + v[k + 1].second) / 2);
        GEOSGeometry *punt = GEOSGeom_createPoint_r(g.h, s);
        bool en_quadrat = false;
        for (GEOSGeometry *q : quadrats) en_quadrat = en_quadrat || GEOSContains_r(g.h, q, punt) == 1;
        GEOSGeom_destroy_r(g.h, punt);
        ASSERT_TRUE(files.count(long(i))) << i;
        const bool amb_nom = files.at(long(i)).find("dins") != std::string::npos;
        // The squares' own outlines lie on no square's interior: only the pieces of the line inside count.
        if (en_quadrat) EXPECT_TRUE(amb_nom) << files.at(long(i));
        else EXPECT_FALSE(amb_nom) << files.at(long(i));
        (en_quadrat ? dins : fora)++;
    }
    EXPECT_EQ(dins, 2);
    EXPECT_GE(fora, 3);
    for (GEOSGeometry *q : quadrats) GEOSGeom_destroy_r(g.h, q);
}

// A polygon target that keeps the frame's arcs (no copy): the result names the frame's own arc file, whether
// the frame lies beside the target or in another folder, and its polygons read over it are GEOS's faces of
// the frame's rings.
TEST_F(EstructuraLinies, APolygonTargetWithoutCopiedArcsNamesTheFramesArcs)
{
    const std::vector<Linia> anells = {ciclartest::Quadrat(0, 0, 10), ciclartest::Quadrat(20, 0, 10)};
    std::filesystem::create_directories(dir + "/altra");
    EscriuVec(dir + "/via", ciclartest::TextVec({{{-5, 5}, {35, 5}}}));
    const std::string via = dir + "/via.vec";
    const char *entrades[] = {via.c_str()};
    GeosEstructura g;
    const std::vector<std::pair<double, int>> geos = g.Cares(anells);
    for (const char *nom : {"marc", "altra/marc"}) {
        SCOPED_TRACE(nom);
        const std::string marc_pol = CapaPoligons(nom, anells, "dins") + ".pol";
        const std::string arcs_marc = dir + "/" + nom + "_arcs.arc";
        ASSERT_TRUE(std::filesystem::exists(arcs_marc));
        const std::string sortida = dir + "/zones";
        ASSERT_EQ(EstructuraLiniesAmbMarc((sortida + ".pol").c_str(), marc_pol.c_str(), entrades, 1, 0, 0, 0), 0)
            << Caixes();
        char font[MAX_PATH] = "";
        ASSERT_NE(DonaArcSourceDePol(font, (sortida + ".pol").c_str()), nullptr);
        std::string cami = font;
        std::replace(cami.begin(), cami.end(), '\\', '/');
        if (cami.rfind("Z:", 0) == 0) cami.erase(0, 2); // drive Z: is the Linux root
        ASSERT_TRUE(std::filesystem::exists(cami)) << font;
        EXPECT_TRUE(std::filesystem::equivalent(cami, arcs_marc)) << font;
        const ciclartest::CapaLlegida c = ciclartest::LlegeixCapaPython(sortida, std::filesystem::path(cami).replace_extension().string());
        ASSERT_EQ(c.estat, "ok");
        EsperaIguals(CaresNostres(c), geos);
        EXPECT_EQ(c.poligons.size(), geos.size() + 1);
    }
}

// Points and a frame without structuring: each point takes the name of the square GEOS finds around it.
TEST_F(EstructuraLinies, PointsTakeTheAttributesOfTheFramePolygonAroundThem)
{
    const std::string marc = CapaPoligons("marc", {ciclartest::Quadrat(0, 0, 10), ciclartest::Quadrat(20, 0, 10)}, "dins");
    const std::vector<PUNT_2D> punts = {{5, 5}, {15, 5}, {25, 2}, {40, 40}};
    const std::string pnt = PuntsAmbTaula("pous", punts, {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}}) + ".pnt";
    const char *entrades[] = {pnt.c_str()};
    const std::string sortida = dir + "/pous_marc", marc_pol = marc + ".pol";
    ASSERT_EQ(TransfereixAtributsAmbMarc((sortida + ".pnt").c_str(), marc_pol.c_str(), entrades, 1, 0, 0), 0) << Caixes();
    const std::map<long, std::string> files = FilesPerId(*this, dir, sortida + "T.dbf");
    GeosEstructura g;
    GEOSGeometry *quadrats[] = {g.Poligon(ciclartest::Quadrat(0, 0, 10)), g.Poligon(ciclartest::Quadrat(20, 0, 10))};
    for (size_t i = 0; i < punts.size(); i++) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(g.h, 1, 2);
        GEOSCoordSeq_setXY_r(g.h, s, 0, punts[i].x, punts[i].y);
        GEOSGeometry *p = GEOSGeom_createPoint_r(g.h, s);
        bool dins = false;
        for (GEOSGeometry *q : quadrats) dins = dins || GEOSContains_r(g.h, q, p) == 1;
        GEOSGeom_destroy_r(g.h, p);
        ASSERT_TRUE(files.count(long(i))) << i;
        EXPECT_EQ(files.at(long(i)).find("dins") != std::string::npos, dins) << files.at(long(i));
    }
    for (GEOSGeometry *q : quadrats) GEOSGeom_destroy_r(g.h, q);
}

// No face inside any input polygon: with the flag clear the run says so and fails, with it set it ends quietly;
// the polygon files go either way.
TEST_F(EstructuraLinies, NoCoveredFaceFailsOrIsQuietByTheFlag)
{
    const std::string lluny = CapaPoligons("lluny", {ciclartest::Quadrat(100, 100, 10)}, "lluny") + ".pol";
    const char *entrades[] = {lluny.c_str()};
    for (const uint8_t flag : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(flag));
        const std::string arcs = FesArcs(flag ? "q1" : "q0", {ciclartest::Quadrat(0, 0, 10)});
        tvtest::ResetUser();
        EXPECT_EQ(ConstrueixPoligonsEstructurats((arcs + ".pol").c_str(), entrades, 1, nullptr, flag, nullptr, nullptr, 0,
                                                 nullptr, -1),
                  flag ? 0 : 1);
        EXPECT_EQ(tvtest::User().boxes.empty(), flag != 0) << Caixes();
        EXPECT_FALSE(std::filesystem::exists(arcs + ".pol"));
    }
}

// A removal record whose criteria have only bits above the first four starts no removal: the small face stays.
TEST_F(EstructuraLinies, RemovalCriteriaAboveTheFirstFourBitsStartNothing)
{
    const std::string gran = CapaPoligons("gran", {ciclartest::Quadrat(0, 0, 10), ciclartest::Quadrat(20, 0, 1)}, "g") + ".pol";
    const char *entrades[] = {gran.c_str()};
    OPCIONS_ESTRUCTURACIO o{};
    o.AreaMinima = 50;
    for (const uint8_t criteris : {uint8_t(CRITERI_ELIMINA_QUALSEVOL), uint8_t(CRITERI_ELIMINA_AREA)}) {
        SCOPED_TRACE(int(criteris));
        o.CriterisEliminacio = criteris;
        const std::string sortida = dir + "/criteris" + std::to_string(criteris);
        ASSERT_EQ(EstructuraCapesDeLinies((sortida + ".pol").c_str(), entrades, 1, &o, 0), 0) << Caixes();
        const ciclartest::CapaLlegida c = ciclartest::LlegeixCapaPython(sortida, sortida);
        ASSERT_EQ(c.estat, "ok");
        // Two faces apart: the small one has no neighbour but the outside, into which the removal puts it.
        EXPECT_EQ(c.poligons.size(), criteris == CRITERI_ELIMINA_QUALSEVOL ? 3u : 2u);
    }
}

// Line and polygon shapefiles structured into a polygon layer, at a given tolerance and at the default one, in
// every search mode: the faces are GEOS's polygonize of the lines (a line shapefile bounds faces and covers
// none), and a polygon shapefile's faces carry its field.
TEST_F(EstructuraLinies, ShapefilesStructureIntoTheFacesGeosFinds)
{
    std::vector<Linia> linies = Graella();
    for (const Linia &l : Segona()) linies.push_back(l);
    const std::string shp_linies = Shapefile("linies", linies, SHPT_ARC);
    const std::vector<Linia> anells = {ciclartest::Quadrat(0, 0, 20), ciclartest::Quadrat(20, 0, 10)};
    const std::string shp_poligons = Shapefile("poligons", anells, SHPT_POLYGON);
    GeosEstructura g;
    const auto cares_linies = g.Cares(linies);
    int k = 0;
    for (const float tolerancia : {1e-4f, 0.0f})
        for (const uint32_t mode : {uint32_t(TESSIM_AUTOMATIC), uint32_t(TESSIM_PARELLES), uint32_t(TESSIM_ESCOMBRATGE)}) {
            SCOPED_TRACE(std::to_string(tolerancia) + " " + std::to_string(mode));
            const std::string pol = dir + "/shp" + std::to_string(k++);
            const char *entrades[] = {shp_linies.c_str()};
            tvtest::ResetUser();
            ASSERT_EQ(EstructuraCapesVectorials((pol + ".pol").c_str(), entrades, 1, nullptr, nullptr, nullptr, 0, mode,
                                                tolerancia),
                      0)
                << Caixes();
            const ciclartest::CapaLlegida c = ciclartest::LlegeixCapaPython(pol, pol);
            ASSERT_EQ(c.estat, "ok");
            EsperaIguals(CaresNostres(c), cares_linies);
            EXPECT_EQ(tvtest::ValidaTopologia(pol, pol).errors, "");

            const std::string cobertes = dir + "/shp" + std::to_string(k++);
            const char *poligons[] = {shp_poligons.c_str()};
            ASSERT_EQ(EstructuraCapesVectorials((cobertes + ".pol").c_str(), poligons, 1, nullptr, nullptr, nullptr, 0, mode,
                                                tolerancia),
                      0)
                << Caixes();
            const ciclartest::CapaLlegida p = ciclartest::LlegeixCapaPython(cobertes, cobertes);
            ASSERT_EQ(p.estat, "ok");
            EsperaIguals(CaresNostres(p), g.Cares(anells));
            // Each square's face carries the class of its square, by the position of its own label.
            std::vector<std::string> classes = Files(cobertes + "P.dbf", "CLASSE");
            ASSERT_EQ(classes.size(), 4u); // the fields' line, the outside and the two squares
            EXPECT_EQ(classes[1], "None");
            classes.erase(classes.begin(), classes.begin() + 2);
            std::sort(classes.begin(), classes.end());
            EXPECT_EQ(classes, (std::vector<std::string>{"7", "8"}));
        }
}

// A hundred square rings in a grid, each ending short of its start (or past it) along X, along Y or along the
// diagonal, of one row each or of two (the second's end by the first's start), structured into polygons in
// every search mode, at the origin and far from it: a ring whose gap is less than the tolerance closes, as
// GEOS's snapping of its end onto its start closes it; the others bound no face, those whose gap lies between
// one and one and a half tolerances too (within the tolerance in X and in Y apart, or within it in X of an
// event that is within it of the start). The squares of a column lie a few tolerances apart in X, so that an
// end also lies within the tolerance of other events' X. Every mode gives the same nodes, arcs and faces.
TEST_F(EstructuraLinies, EveryModeClosesTheRingsOpenByLessThanTheTolerance)
{
    GeosEstructura g;
    const float t = 0.001f;
    int k = 0;
    const std::pair<double, bool> jocs[] = {{0.0, false}, {0.0, true}, {1e7, false}, {1e7, true}}; // origin, two rows
    for (const auto &[origen, dues] : jocs) {
        std::vector<Linia> anells;
        std::vector<size_t> inici_anell; // per line, the ring's first line
        std::mt19937 atzar(17);
        std::uniform_int_distribution<int> banda(0, 2);
        std::uniform_real_distribution<double> desplacament(0, 3);
        // Gaps below the tolerance (or past the start), between one and one and a half tolerances, or
        // beyond twice it.
        const double bandes[3][2] = {{-0.95, 0.95}, {1.02, 1.5}, {2.1, 3.0}};
        int oberts_banda = 0;
        for (int i = 0; i < 10; i++)
            for (int j = 0; j < 10; j++) {
                const double x0 = origen + 20.0 * i + desplacament(atzar) * t, y0 = origen + 20.0 * j;
                const int b = banda(atzar);
                const double f = std::uniform_real_distribution<double>(bandes[b][0], bandes[b][1])(atzar) * t;
                oberts_banda += b == 1;
                const size_t primera = anells.size();
                switch ((i + 2 * j) % 3) {
                case 0: // along X
                    anells.push_back({{x0, y0}, {x0, y0 + 10}, {x0 + 10, y0 + 10}, {x0 + 10, y0}, {x0 + f, y0}});
                    break;
                case 1: // along Y
                    anells.push_back({{x0, y0}, {x0 + 10, y0}, {x0 + 10, y0 + 10}, {x0, y0 + 10}, {x0, y0 + f}});
                    break;
                default: // along the diagonal, below the start
                    anells.push_back({{x0, y0}, {x0, y0 + 10}, {x0 + 10, y0 + 10}, {x0 + 10, y0},
                                      {x0 + f * M_SQRT1_2, y0 - f * M_SQRT1_2}});
                    break;
                }
                if (dues) { // two rows from the far corner
                    Linia segona(anells.back().begin() + 2, anells.back().end());
                    anells.back().resize(3);
                    anells.push_back(segona);
                }
                inici_anell.resize(anells.size(), primera);
            }
        ASSERT_GT(oberts_banda, 20);
        // GEOS snaps no vertex of a line onto another vertex of the same line: each ring's last edge, as a line
        // of its own, is snapped onto the ring's start.
        std::vector<Linia> ajustades;
        for (size_t i = 0; i < anells.size(); i++) {
            const Linia &l = anells[i];
            if (i + 1 < anells.size() && inici_anell[i + 1] == inici_anell[i]) {
                ajustades.push_back(l); // the ring goes on in the next line
                continue;
            }
            const PUNT_2D p0 = anells[inici_anell[i]][0];
            GEOSGeometry *a = g.LiniaGeos({l[l.size() - 2], l.back()});
            GEOSGeometry *inici = GEOSGeom_createPointFromXY_r(g.h, p0.x, p0.y);
            GEOSGeometry *s = GEOSSnap_r(g.h, a, inici, t);
            ASSERT_NE(s, nullptr);
            const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r(g.h, s);
            Linia v(l.begin(), l.end() - 1);
            PUNT_2D fi{};
            GEOSCoordSeq_getXY_r(g.h, seq, 1, &fi.x, &fi.y);
            v.push_back(fi);
            ajustades.push_back(v);
            GEOSGeom_destroy_r(g.h, s);
            GEOSGeom_destroy_r(g.h, inici);
            GEOSGeom_destroy_r(g.h, a);
        }
        const auto cares = g.Cares(ajustades);
        ASSERT_GT(cares.size(), 20u);
        ASSERT_LT(cares.size(), 80u);
        EscriuVec(dir + "/anells" + std::to_string(k), ciclartest::TextVec(anells));
        const std::string vec = dir + "/anells" + std::to_string(k) + ".vec";
        std::vector<uint32_t> comptes; // nodes and arcs of the first mode
        for (const uint32_t mode : {uint32_t(TESSIM_AUTOMATIC), uint32_t(TESSIM_PARELLES), uint32_t(TESSIM_ESCOMBRATGE)}) {
            SCOPED_TRACE(std::to_string(origen) + (dues ? " two rows " : " ") + std::to_string(mode));
            const std::string pol = dir + "/tancats" + std::to_string(k++);
            const char *entrades[] = {vec.c_str()};
            ASSERT_EQ(EstructuraCapesVectorials((pol + ".pol").c_str(), entrades, 1, nullptr, nullptr, nullptr, 0, mode, t), 0)
                << Caixes();
            const ciclartest::CapaLlegida c = ciclartest::LlegeixCapaPython(pol, pol);
            ASSERT_EQ(c.estat, "ok");
            const auto nostres = CaresNostres(c);
            ASSERT_EQ(nostres.size(), cares.size());
            for (size_t q = 0; q < cares.size(); q++) EXPECT_NEAR(nostres[q].first, cares[q].first, 0.05) << q;
            std::vector<uint32_t> n;
            for (const char *e : {".nod", ".arc"}) {
                std::string b;
                ASSERT_TRUE(tvtest::validador::LlegeixTot(pol + e, &b)) << e;
                ASSERT_GE(b.size(), 48u) << e;
                n.push_back(tvtest::validador::U32(b, 40));
            }
            if (comptes.empty()) comptes = n;
            EXPECT_EQ(n, comptes) << "nodes and arcs";
        }
    }
}

// A triangle's corner lying 1.02 to 1.3 tolerances off a sloping side of another triangle, within the
// tolerance in X of the corner of a small square standing far up, at whose X it would lie within the tolerance
// of that side (read after the square): the corner stays off the side, as GEOS's noding (no contact) and the pairwise rule (a disc on
// the coordinates as read) keep it, in every search mode, at the origin and far from it: three rings, each an
// arc on a node of its own, and GEOS's faces.
TEST_F(EstructuraLinies, EveryModeKeepsOffASideACornerNearerToItOnlyAtAnotherCornersX)
{
    GeosEstructura g;
    const float t = 0.001f;
    struct Cas {
        double lluny, dx; // the corner's distance from the side, and the square's X from the corner's, in tolerances
    };
    const Cas casos[] = {{1.02, 0.6}, {1.1, 0.9}, {1.3, 0.6}, {1.2, 0.9}};
    int k = 0;
    for (const double o : {0.0, 1e7})
        for (const Cas &cas : casos) {
            SCOPED_TRACE(std::to_string(cas.lluny) + " " + std::to_string(cas.dx) + (o ? " far" : ""));
            const double d = cas.lluny * t * M_SQRT1_2;
            const PUNT_2D v{o + 5 - d, o + 5 + d}; // off the side from (o, o) to (o + 10, o + 10), above it
            const double xd = v.x + cas.dx * t;
            const std::vector<Linia> linies = {
                {{o, o}, {o + 10, o + 10}, {o + 10, o}, {o, o}},
                {{xd, o + 20}, {xd, o + 25}, {xd + 5, o + 25}, {xd + 5, o + 20}, {xd, o + 20}},
                {v, {v.x - 8, v.y + 4}, {v.x - 8, v.y - 4}, v}};
            const auto cares = g.Cares(linies);
            ASSERT_EQ(cares.size(), 3u);
            EscriuVec(dir + "/costat" + std::to_string(k), ciclartest::TextVec(linies));
            const std::string vec = dir + "/costat" + std::to_string(k) + ".vec";
            for (const uint32_t mode : {uint32_t(TESSIM_AUTOMATIC), uint32_t(TESSIM_PARELLES), uint32_t(TESSIM_ESCOMBRATGE)}) {
                SCOPED_TRACE(mode);
                const std::string pol = dir + "/costat_pol" + std::to_string(k++);
                const char *entrades[] = {vec.c_str()};
                ASSERT_EQ(EstructuraCapesVectorials((pol + ".pol").c_str(), entrades, 1, nullptr, nullptr, nullptr, 0, mode, t),
                          0)
                    << Caixes();
                const ciclartest::CapaLlegida c = ciclartest::LlegeixCapaPython(pol, pol);
                ASSERT_EQ(c.estat, "ok");
                const auto nostres = CaresNostres(c);
                ASSERT_EQ(nostres.size(), cares.size());
                for (size_t q = 0; q < cares.size(); q++) EXPECT_NEAR(nostres[q].first, cares[q].first, 0.05) << q;
                for (const char *e : {".nod", ".arc"}) {
                    std::string b;
                    ASSERT_TRUE(tvtest::validador::LlegeixTot(pol + e, &b)) << e;
                    ASSERT_GE(b.size(), 48u) << e;
                    EXPECT_EQ(tvtest::validador::U32(b, 40), 3u) << e;
                }
            }
        }
}

// A line with a coordinate that is not finite, or too large for the squares of its differences to stay finite,
// among the lines of a grid, from a shapefile and from an arc file, in every search mode: the job ends at once
// with the message naming the file and the line (the shapefile's element 12, after the grid's twelve; the arc
// file's last), and leaves no layer.
// A line reaching just below the limit is structured as GEOS structures it.
TEST_F(EstructuraLinies, CoordinatesBeyondComputingAreRefusedNamingTheLine)
{
    std::vector<Linia> graella;
    for (int i = 0; i < 6; i++) {
        graella.push_back({{-10, 50.0 * i}, {260, 50.0 * i}});
        graella.push_back({{50.0 * i, -10}, {50.0 * i, 260}});
    }
    const double inf = HUGE_VAL, nan = std::nan("");
    struct Cas {
        Linia linia;
        const char *classe, *punt; // of the message
    };
    const std::vector<Cas> casos = {
        {{{inf, 1}, {3, 3}}, "not a finite number", "(inf 1)"},
        {{{1, 2}, {nan, nan}, {4, 4}}, "not a finite number", "(nan nan)"},
        {{{-1e300, 5}, {1e300, 7}}, "too large to compute with", "(-1.0000000000000001e+300 5;"},
        {{{20, 30}, {40, 1e151}}, "too large to compute with", "(40 1e+151;"},
    };
    // The grid's own arc file, whose last arc (11) takes the bad point in place of its first vertex.
    const std::string arcs_graella = FesArcs("graella_fora", graella) + ".arc";
    std::string bytes_graella;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(arcs_graella, &bytes_graella));
    ASSERT_EQ(tvtest::validador::U32(bytes_graella, 40), 12u);
    const uint32_t vertex_11 = tvtest::validador::U32(bytes_graella, 48 + 56 * 11 + 36);
    int k = 0;
    for (size_t i = 0; i < casos.size(); i++)
        for (const bool shp : {true, false}) {
            std::string entrada;
            if (shp) {
                std::vector<Linia> linies = graella;
                linies.push_back(casos[i].linia);
                entrada = ShapefileLinies("fora" + std::to_string(k++), linies);
            } else {
                const std::string arrel = dir + "/fora" + std::to_string(k++);
                ASSERT_EQ(CopiaFitxersArcNod((arrel + ".arc").c_str(), arcs_graella.c_str(), 0), 0) << Caixes();
                const PUNT_2D *dolent = nullptr;
                for (const PUNT_2D &q : casos[i].linia)
                    if (!dolent && !(std::fabs(q.x) < 1e150 && std::fabs(q.y) < 1e150)) dolent = &q;
                std::string b = bytes_graella;
                memcpy(&b[vertex_11], &dolent->x, 8);
                memcpy(&b[vertex_11 + 8], &dolent->y, 8);
                tvtest::WriteFile(arrel + ".arc", b);
                entrada = arrel + ".arc";
            }
            for (const uint32_t mode : {uint32_t(TESSIM_AUTOMATIC), uint32_t(TESSIM_PARELLES), uint32_t(TESSIM_ESCOMBRATGE)}) {
                SCOPED_TRACE(std::to_string(i) + (shp ? " shp " : " arc ") + std::to_string(mode));
                const std::string pol = dir + "/res" + std::to_string(k++);
                const char *entrades[] = {entrada.c_str()};
                tvtest::ResetUser();
                EXPECT_EQ(EstructuraCapesVectorials((pol + ".pol").c_str(), entrades, 1, nullptr, nullptr, nullptr, 0, mode,
                                                    1e-4f),
                          1);
                const std::string caixes = Caixes();
                EXPECT_NE(caixes.find(shp ? "Element 12 of " : "Element 11 of "), std::string::npos) << caixes;
                EXPECT_NE(caixes.find(NomFitxerDeCami(entrada)), std::string::npos) << caixes;
                EXPECT_NE(caixes.find(casos[i].classe), std::string::npos) << caixes;
                if (shp) {
                    EXPECT_NE(caixes.find(casos[i].punt), std::string::npos) << caixes;
                }
                for (const char *e : {".pol", ".arc", ".nod"}) EXPECT_FALSE(std::filesystem::exists(pol + e)) << e;
            }
        }

    // Just below the limit: the line's far ends are dangles, and it cuts the grid's faces as GEOS cuts them.
    std::vector<Linia> linies = graella;
    linies.push_back({{-1e149, 75}, {1e149, 75}});
    const std::string entrada = ShapefileLinies("limit", linies);
    GeosEstructura g;
    const auto cares = g.Cares(linies);
    ASSERT_EQ(cares.size(), 30u);
    for (const uint32_t mode : {uint32_t(TESSIM_AUTOMATIC), uint32_t(TESSIM_PARELLES), uint32_t(TESSIM_ESCOMBRATGE)}) {
        SCOPED_TRACE(mode);
        const std::string pol = dir + "/limit" + std::to_string(mode);
        const char *entrades[] = {entrada.c_str()};
        ASSERT_EQ(EstructuraCapesVectorials((pol + ".pol").c_str(), entrades, 1, nullptr, nullptr, nullptr, 0, mode, 1e-4f), 0)
            << Caixes();
        const ciclartest::CapaLlegida c = ciclartest::LlegeixCapaPython(pol, pol);
        ASSERT_EQ(c.estat, "ok");
        EsperaIguals(CaresNostres(c), cares);
    }
}
