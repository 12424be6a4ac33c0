// Structuring lists of polygon layers against GEOS: overlapping layers give the faces of their union (GEOS
// polygonize of their outlines, the faces inside neither input gone), an enclosed area covered by neither is
// dissolved into a neighbour unless kept, a single layer comes back with its polygons and identifiers, and no
// marker or group field survives in the result's table.
#include <gtest/gtest.h>
#include <geos_c.h>
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../topo/ajuts_ciclar.h"
#include "../topo/ajuts_geos_estructura.h"
#include "rastop2_ajuts.h"
#include "testenv.h"
#include "topo/ciclarX.h"
#include "topogen/estructura_linies.h"
#include "topogen/estructuracio.h"
#include "topogen/rastop2.h"
#include "validador_topologia.h"

namespace {

using ciclartest::Linia;

// The areas of GEOS's faces of the rings' outlines, sorted.
std::vector<double> CaresGeosPoligons(const std::vector<Linia> &anells)
{
    std::vector<double> a;
    for (const auto &c : geosestructura::GeosEstructura().Cares(anells)) a.push_back(c.first);
    std::sort(a.begin(), a.end());
    return a;
}

double AreaUnioGeos(const std::vector<Linia> &anells) { return geosestructura::GeosEstructura().AreaUnio(anells); }

// A polygon's area from its rings: outer rings less holes.
double AreaNeta(const ciclartest::PoligonLlegit &p)
{
    double x = 0;
    for (const auto &e : p.exteriors) x += std::fabs(e.area);
    for (const auto &f : p.forats) x -= std::fabs(f.area);
    return x;
}

Linia RectangleEstructura(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}; }

class EstructuracioPoligons : public ciclartest::CarpetaCiclar {
  protected:
    EstructuracioPoligons() : CarpetaCiclar("estructuracio_poligons") {}
    // A polygon layer of the rings (each its own polygon); its .pol.
    std::string Capa(const std::string &nom, const std::vector<Linia> &anells)
    {
        const std::string arcs = FesArcs(nom, anells);
        const std::string pol = dir + "/" + nom + ".pol";
        EXPECT_EQ(ConstrueixPoligonsDesDArcs(pol.c_str(), (arcs + ".arc").c_str(), 0), 0) << Caixes();
        return pol;
    }
    // Our polygons' areas (polygon 0 left out), sorted, by the independent decoder.
    std::vector<double> Arees(const std::string &base)
    {
        const ciclartest::CapaLlegida c = ciclartest::LlegeixCapaPython(base, base);
        EXPECT_EQ(c.estat, "ok");
        std::vector<double> a;
        for (size_t i = 1; i < c.poligons.size(); i++) a.push_back(AreaNeta(c.poligons[i]));
        std::sort(a.begin(), a.end());
        return a;
    }
    // The names of the table's fields, by the validator's independent reader.
    std::vector<std::string> Camps(const std::string &dbf)
    {
        tvtest::validador::Taula t;
        std::string errors;
        std::vector<std::string> noms;
        EXPECT_TRUE(tvtest::validador::LlegeixTaula(dbf, &t, &errors)) << errors;
        for (const auto &c : t.camps) noms.push_back(c.first);
        return noms;
    }
};

void EsperaArees(const std::vector<double> &a, const std::vector<double> &b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++) EXPECT_NEAR(a[i], b[i], 1e-6) << i;
}

} // namespace

TEST_F(EstructuracioPoligons, OverlappingLayersGiveTheFacesOfTheirUnion)
{
    const std::vector<Linia> a = {ciclartest::Quadrat(0, 0, 20)}, b = {ciclartest::Quadrat(10, 10, 20)};
    const std::string pa = Capa("a", a), pb = Capa("b", b);
    const char *entrades[] = {pa.c_str(), pb.c_str()};
    const std::string sortida = dir + "/unio";
    ASSERT_EQ(EstructuraCapesVectorials((sortida + ".pol").c_str(), entrades, 2, nullptr, nullptr, nullptr, 0, 0, 0), 0)
        << Caixes();
    std::vector<Linia> totes = a;
    totes.insert(totes.end(), b.begin(), b.end());
    EsperaArees(Arees(sortida), CaresGeosPoligons(totes));
    double suma = 0;
    for (double x : Arees(sortida)) suma += x;
    EXPECT_NEAR(suma, AreaUnioGeos(totes), 1e-6);
    EXPECT_EQ(tvtest::ValidaTopologia(sortida, sortida).errors, "");
    for (const std::string &c : Camps(sortida + "P.dbf")) EXPECT_EQ(c.find("X$"), std::string::npos) << c;
    // The marked copies do not survive the run.
    for (const auto &e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find("$"), std::string::npos) << e.path();
}

// Two layers framing a square that neither covers: the square goes into one of its neighbours, or stays as a
// face of its own with the keeping bit.
TEST_F(EstructuracioPoligons, AnEnclosedAreaCoveredByNeitherIsDissolvedUnlessKept)
{
    const std::vector<Linia> a = {RectangleEstructura(0, 0, 10, 30), RectangleEstructura(20, 0, 30, 30)};
    const std::vector<Linia> b = {RectangleEstructura(0, 0, 30, 10), RectangleEstructura(0, 20, 30, 30)};
    const std::string pa = Capa("a", a), pb = Capa("b", b);
    const char *entrades[] = {pa.c_str(), pb.c_str()};
    std::vector<Linia> totes = a;
    totes.insert(totes.end(), b.begin(), b.end());
    const std::vector<double> cares = CaresGeosPoligons(totes); // nine faces, the enclosed one among them
    ASSERT_EQ(cares.size(), 9u);
    const double forat = 900 - AreaUnioGeos(totes); // the square inside neither input
    ASSERT_NEAR(forat, 100, 1e-9);

    const std::string fusio = dir + "/fusio";
    ASSERT_EQ(EstructuraCapesVectorials((fusio + ".pol").c_str(), entrades, 2, nullptr, nullptr, nullptr, 0, 0, 0), 0) << Caixes();
    const std::vector<double> fets = Arees(fusio);
    ASSERT_EQ(fets.size(), cares.size() - 1);
    EXPECT_NEAR(fets.back(), cares[0] + forat, 1e-6); // a neighbour took the square
    double suma = 0;
    for (double x : fets) suma += x;
    EXPECT_NEAR(suma, AreaUnioGeos(totes) + forat, 1e-6);
    EXPECT_EQ(tvtest::ValidaTopologia(fusio, fusio).errors, "");

    const std::string conserva = dir + "/conserva";
    ASSERT_EQ(EstructuraCapesVectorials((conserva + ".pol").c_str(), entrades, 2, nullptr, nullptr, nullptr, 0,
                                        ESTRUCTURA_CONSERVA_SENSE_MARCA, 0),
              0)
        << Caixes();
    EsperaArees(Arees(conserva), cares);
    EXPECT_EQ(tvtest::ValidaTopologia(conserva, conserva).errors, "");
    for (const std::string &c : Camps(conserva + "P.dbf")) EXPECT_EQ(c.find("X$"), std::string::npos) << c;
}

// Four vertical stripes over four horizontal ones (10 wide, 10 apart): nine squares lie inside the union,
// each between four neighbours that it touches along one side of equal length. Every square goes whole into
// exactly one of them: the faces are the union's, each a single ring, and the squares' area is kept.
TEST_F(EstructuracioPoligons, ManyEnclosedSquaresBetweenEqualNeighboursEachGoIntoOne)
{
    std::vector<Linia> a, b;
    for (int i = 0; i < 4; i++) {
        a.push_back(RectangleEstructura(20.0 * i, 0, 20.0 * i + 10, 70));
        b.push_back(RectangleEstructura(0, 20.0 * i, 70, 20.0 * i + 10));
    }
    const std::string pa = Capa("va", a), pb = Capa("hb", b);
    const char *entrades[] = {pa.c_str(), pb.c_str()};
    std::vector<Linia> totes = a;
    totes.insert(totes.end(), b.begin(), b.end());
    const std::vector<double> cares = CaresGeosPoligons(totes);
    ASSERT_EQ(cares.size(), 49u); // a 7 x 7 board of 10 x 10 faces
    const double forats = 4900 - AreaUnioGeos(totes);
    ASSERT_NEAR(forats, 900, 1e-9); // the nine squares inside neither layer

    const std::string fusio = dir + "/franges";
    ASSERT_EQ(EstructuraCapesVectorials((fusio + ".pol").c_str(), entrades, 2, nullptr, nullptr, nullptr, 0, 0, 0), 0) << Caixes();
    const ciclartest::CapaLlegida c = ciclartest::LlegeixCapaPython(fusio, fusio);
    ASSERT_EQ(c.estat, "ok");
    ASSERT_EQ(c.poligons.size(), 1 + 49 - 9u);
    double suma = 0;
    int absorbits = 0;
    for (size_t i = 1; i < c.poligons.size(); i++) {
        SCOPED_TRACE(i);
        const ciclartest::PoligonLlegit &p = c.poligons[i];
        EXPECT_EQ(p.exteriors.size(), 1u);
        EXPECT_EQ(p.forats.size(), 0u);
        const double area = AreaNeta(p);
        suma += area;
        // A covered face with none, one or two of the squares beside it (a face touches at most two).
        const long cel_les = std::lround(area / 100);
        EXPECT_NEAR(area, 100.0 * double(cel_les), 1e-6);
        EXPECT_GE(cel_les, 1);
        EXPECT_LE(cel_les, 3);
        absorbits += int(cel_les) - 1;
    }
    EXPECT_EQ(absorbits, 9);
    EXPECT_NEAR(suma, AreaUnioGeos(totes) + forats, 1e-6);
    EXPECT_EQ(tvtest::ValidaTopologia(fusio, fusio).errors, "");
    for (const std::string &camp : Camps(fusio + "P.dbf")) EXPECT_EQ(camp.find("X$"), std::string::npos) << camp;
}

// A single layer comes back with its polygons, each with its own record; the group field does not survive.
TEST_F(EstructuracioPoligons, ASingleLayerKeepsItsPolygonsAndTheirRecords)
{
    // Three cells, 100, 150 and 100 square units, from lines that meet where they touch.
    EscriuVec(dir + "/linies", ciclartest::TextVec({{{0, 0}, {25, 0}}, {{0, 10}, {25, 10}}, {{0, 14}, {25, 14}},
                                                    {{0, 0}, {0, 14}}, {{10, 0}, {10, 10}}, {{25, 0}, {25, 14}}}));
    const std::string linies = dir + "/linies.vec", p = dir + "/una.pol";
    const char *de_linies[] = {linies.c_str()};
    ASSERT_EQ(EstructuraCapesDeLinies(p.c_str(), de_linies, 1, nullptr, 0), 0) << Caixes();
    // Each polygon named by a field of its own.
    {
        DBFHandle d = DBFOpen((dir + "/unaP.dbf").c_str(), "r+b");
        ASSERT_NE(d, nullptr);
        const int camp = DBFAddField(d, "NOM", FTString, 8, 0);
        ASSERT_GE(camp, 0);
        for (int r = 1; r < DBFGetRecordCount(d); r++) DBFWriteStringAttribute(d, r, camp, ("p" + std::to_string(r)).c_str());
        DBFClose(d);
    }
    const char *entrades[] = {p.c_str()};
    const std::string sortida = dir + "/refeta";
    ASSERT_EQ(EstructuraCapesVectorials((sortida + ".pol").c_str(), entrades, 1, nullptr, nullptr, nullptr, 0, 0, 0), 0)
        << Caixes();
    const ciclartest::CapaLlegida abans = ciclartest::LlegeixCapaPython(dir + "/una", dir + "/una");
    const ciclartest::CapaLlegida despres = ciclartest::LlegeixCapaPython(sortida, sortida);
    ASSERT_EQ(abans.estat, "ok");
    ASSERT_EQ(despres.estat, "ok");
    ASSERT_EQ(despres.poligons.size(), abans.poligons.size());
    // The name of each polygon by shapelib's reader, before and after: the polygon of a name keeps its area.
    const auto Noms = [](const std::string &dbf) {
        std::map<std::string, int> noms;
        DBFHandle d = DBFOpen(dbf.c_str(), "rb");
        EXPECT_NE(d, nullptr);
        if (!d) return noms;
        const int nom = DBFGetFieldIndex(d, "NOM"), id = DBFGetFieldIndex(d, "ID_GRAFIC");
        EXPECT_GE(nom, 0);
        for (int r = 0; nom >= 0 && r < DBFGetRecordCount(d); r++) {
            const std::string v = DBFReadStringAttribute(d, r, nom);
            if (!v.empty()) noms[v] = DBFReadIntegerAttribute(d, r, id);
        }
        DBFClose(d);
        return noms;
    };
    const std::map<std::string, int> noms_abans = Noms(dir + "/unaP.dbf"), noms_despres = Noms(sortida + "P.dbf");
    ASSERT_EQ(noms_abans.size(), 3u);
    ASSERT_EQ(noms_despres.size(), 3u);
    for (const auto &[nom, id] : noms_abans) {
        SCOPED_TRACE(nom);
        ASSERT_TRUE(noms_despres.count(nom));
        const int nou = noms_despres.at(nom);
        ASSERT_GT(nou, 0);
        ASSERT_LT(size_t(nou), despres.poligons.size());
        EXPECT_NEAR(AreaNeta(despres.poligons[size_t(nou)]), AreaNeta(abans.poligons[size_t(id)]), 1e-6);
    }
    EXPECT_EQ(tvtest::ValidaTopologia(sortida, sortida).errors, "");
    for (const std::string &c : Camps(sortida + "P.dbf")) EXPECT_EQ(c.find("X$"), std::string::npos) << c;
}

// A classified raster as frame: the run vectorises it beside the output and clips by it, which gives what the
// polygon layer of its data cells gives as frame; the vectorised layer does not survive the run.
TEST_F(EstructuracioPoligons, ARasterFrameClipsAsTheLayerOfItsDataCells)
{
    rastop2test::Raster r;
    r.C = 6;
    r.R = 5;
    // An L of data cells (two classes) in no-data 0.
    r.cel = {1, 1, 0, 0, 0, 0,
             1, 1, 0, 0, 0, 0,
             1, 2, 2, 2, 0, 0,
             1, 2, 2, 2, 2, 0,
             0, 0, 0, 0, 0, 0};
    std::filesystem::create_directories(dir + "/raster");
    rastop2test::EscriuRaster(dir + "/raster/r", r);
    // Lines across the raster, beyond it on every side.
    EscriuVec(dir + "/vies", ciclartest::TextVec({{{-1, -1}, {7, 6}}, {{-1, 2.5}, {7, 2.5}}, {{1.5, -1}, {1.5, 6}}}));
    const std::string vies = dir + "/vies.vec";
    const char *entrades[] = {vies.c_str()};
    // The same frame as a polygon layer, made apart in a folder of its own.
    std::filesystem::create_directories(dir + "/pol");
    ASSERT_EQ(VectoritzaRasterIMG(tvtest::W(dir + "/pol/marc").c_str(), tvtest::W(dir + "/raster/r.img").c_str(), nullptr, 0, nullptr,
                                  VECTORITZA_MASCARA),
              0)
        << Caixes();
    const std::string marc_pol = dir + "/pol/marc.pol";
    std::filesystem::create_directories(dir + "/amb_pol");
    const std::string amb_pol = dir + "/amb_pol/s";
    ASSERT_EQ(EstructuraCapesVectorials((amb_pol + ".pol").c_str(), entrades, 1, marc_pol.c_str(), nullptr, nullptr, 0, 0, 0), 0)
        << Caixes();
    const std::vector<double> esperades = Arees(amb_pol);
    ASSERT_GT(esperades.size(), 1u);
    // Only the 13 data cells are covered.
    double suma = 0;
    for (double a : esperades) suma += a;
    EXPECT_NEAR(suma, 13, 1e-6);
    // With and without the report (the vectoriser's option 4 besides).
    for (int informe : {0, 1}) {
        SCOPED_TRACE(informe);
        const std::string carpeta = dir + "/amb_img" + std::to_string(informe), sortida = carpeta + "/s";
        std::filesystem::create_directories(carpeta);
        const std::string img = dir + "/raster/r.img";
        ASSERT_EQ(EstructuraCapesVectorials((sortida + ".pol").c_str(), entrades, 1, img.c_str(), nullptr, nullptr, informe, 0, 0), 0)
            << Caixes();
        EsperaArees(Arees(sortida), esperades);
        EXPECT_EQ(tvtest::ValidaTopologia(sortida, sortida).errors, "");
        for (const auto &e : std::filesystem::directory_iterator(carpeta))
            EXPECT_EQ(e.path().filename().string().rfind("MRC", 0), std::string::npos) << e.path();
    }
    // The raster is left as it was, with nothing beside it.
    std::vector<std::string> raster;
    for (const auto &e : std::filesystem::directory_iterator(dir + "/raster")) raster.push_back(e.path().filename().string());
    std::sort(raster.begin(), raster.end());
    EXPECT_EQ(raster, (std::vector<std::string>{"r.img", "r.vrt", "rI.rel"}));
    // A raster frame that cannot be read fails the run after a message, leaving neither output nor "MRC" layer.
    const std::string carpeta = dir + "/sense_raster", sortida = carpeta + "/s", absent = dir + "/raster/no_hi_es.img";
    std::filesystem::create_directories(carpeta);
    tvtest::ResetUser();
    EXPECT_EQ(EstructuraCapesVectorials((sortida + ".pol").c_str(), entrades, 1, absent.c_str(), nullptr, nullptr, 0, 0, 0), 1);
    EXPECT_FALSE(tvtest::User().boxes.empty());
    EXPECT_TRUE(std::filesystem::is_empty(carpeta));
}

namespace {

// The pieces of the lines inside the ring, by GEOS's intersection, as lines of their own.
std::vector<Linia> RetallaGeos(const std::vector<Linia> &linies, const Linia &anell)
{
    geosestructura::GeosEstructura g;
    std::vector<Linia> v;
    GEOSGeometry *p = g.Poligon(anell);
    for (const Linia &l : linies) {
        GEOSGeometry *gl = g.LiniaGeos(l), *x = GEOSIntersection_r(g.h, gl, p);
        for (int i = 0; x && i < GEOSGetNumGeometries_r(g.h, x); i++) {
            const GEOSCoordSequence *s = GEOSGeom_getCoordSeq_r(g.h, GEOSGetGeometryN_r(g.h, x, i));
            unsigned n = 0;
            if (!s || !GEOSCoordSeq_getSize_r(g.h, s, &n) || n < 2) continue;
            Linia tros(n);
            for (unsigned k = 0; k < n; k++) GEOSCoordSeq_getXY_r(g.h, s, k, &tros[k].x, &tros[k].y);
            v.push_back(tros);
        }
        if (x) GEOSGeom_destroy_r(g.h, x);
        GEOSGeom_destroy_r(g.h, gl);
    }
    GEOSGeom_destroy_r(g.h, p);
    return v;
}

} // namespace

// A frame of two polygons with a selection on its table: only the polygon the conditions choose frames the
// result, as GEOS's faces of the lines clipped by that polygon alone and its outline; the same frame without
// the selection frames by both.
TEST_F(EstructuracioPoligons, AFrameSelectionFramesByTheChosenPolygonsOnly)
{
    const Linia a = RectangleEstructura(0, 0, 10, 10), b = RectangleEstructura(20, 0, 40, 10);
    const std::string marc = Capa("marc", {a, b});
    // Each frame polygon named by a field of its own, told apart by its area (100 and 200) read by shapelib.
    {
        DBFHandle d = DBFOpen((dir + "/marcP.dbf").c_str(), "r+b");
        ASSERT_NE(d, nullptr);
        const int nom = DBFAddField(d, "NOM", FTString, 8, 0), area = DBFGetFieldIndex(d, "AREA");
        ASSERT_GE(nom, 0);
        ASSERT_GE(area, 0);
        for (int r = 1; r < DBFGetRecordCount(d); r++) {
            const double x = DBFReadDoubleAttribute(d, r, area);
            DBFWriteStringAttribute(d, r, nom, std::fabs(x - 100) < 1e-6 ? "a" : std::fabs(x - 200) < 1e-6 ? "b" : "?");
        }
        DBFClose(d);
    }
    const std::vector<Linia> vies = {{{-5, 5}, {45, 5}}, {{5, -5}, {5, 15}}, {{30, -5}, {30, 15}}};
    EscriuVec(dir + "/vies", ciclartest::TextVec(vies));
    const std::string l = dir + "/vies.vec";
    const char *entrades[] = {l.c_str()};
    std::vector<Linia> de_a = RetallaGeos(vies, a), de_b = RetallaGeos(vies, b);
    de_a.push_back(a);
    std::vector<double> esperades_a;
    for (const auto &c : geosestructura::GeosEstructura().Cares(de_a)) esperades_a.push_back(c.first);
    std::sort(esperades_a.begin(), esperades_a.end());
    ASSERT_EQ(esperades_a.size(), 4u);

    const std::string sel = dir + "/sel";
    ASSERT_EQ(EstructuraCapesVectorials((sel + ".pol").c_str(), entrades, 1, marc.c_str(), "COND1_CAMP=NOM\nCOND1_OP=EQ\nCOND1_VALOR=a\n",
                                        nullptr, 0, 0, 0),
              0)
        << Caixes();
    EsperaArees(Arees(sel), esperades_a);
    EXPECT_EQ(tvtest::ValidaTopologia(sel, sel).errors, "");
    // Conditions in the profile's own form (a section header, spaces, quotes, another case): the same frame.
    const std::string sel2 = dir + "/sel2";
    ASSERT_EQ(EstructuraCapesVectorials((sel2 + ".pol").c_str(), entrades, 1, marc.c_str(),
                                        "[SELECCIO]\r\ncond1_camp = NOM\r\nCOND1_OP=GT\r\nCOND1_VALOR=\"a\"\r\n", nullptr, 0, 0, 0),
              0)
        << Caixes();
    std::vector<Linia> de_b_amb = de_b;
    de_b_amb.push_back(b);
    std::vector<double> esperades_b;
    for (const auto &c : geosestructura::GeosEstructura().Cares(de_b_amb)) esperades_b.push_back(c.first);
    std::sort(esperades_b.begin(), esperades_b.end());
    EsperaArees(Arees(sel2), esperades_b);

    // No selection: both polygons frame.
    const std::string tot = dir + "/tot";
    ASSERT_EQ(EstructuraCapesVectorials((tot + ".pol").c_str(), entrades, 1, marc.c_str(), nullptr, nullptr, 0, 0, 0), 0) << Caixes();
    std::vector<double> ambdues = esperades_a;
    ambdues.insert(ambdues.end(), esperades_b.begin(), esperades_b.end());
    std::sort(ambdues.begin(), ambdues.end());
    EsperaArees(Arees(tot), ambdues);

    // Conditions that choose no polygon, and a text that holds none: failures after their message, nothing made.
    for (const char *s : {"COND1_CAMP=NOM\nCOND1_OP=EQ\nCOND1_VALOR=z\n", "NOM = a"}) {
        SCOPED_TRACE(s);
        tvtest::ResetUser();
        const std::string cap = dir + "/cap";
        EXPECT_EQ(EstructuraCapesVectorials((cap + ".pol").c_str(), entrades, 1, marc.c_str(), s, nullptr, 0, 0, 0), 1);
        EXPECT_FALSE(tvtest::User().boxes.empty());
        EXPECT_FALSE(std::filesystem::exists(cap + ".pol"));
        EXPECT_FALSE(std::filesystem::exists(cap + ".arc"));
    }
}

// A polygon layer framed by one chosen polygon: what lies in the frame outside the layer touches the outside
// and leaves the result, which is GEOS's intersection of the layer with that polygon.
TEST_F(EstructuracioPoligons, PolygonsFramedBySelectionAreTheirIntersectionWithIt)
{
    const Linia a = RectangleEstructura(0, 0, 10, 10), b = RectangleEstructura(20, 0, 40, 10);
    const std::string marc = Capa("marc", {a, b});
    {
        DBFHandle d = DBFOpen((dir + "/marcP.dbf").c_str(), "r+b");
        ASSERT_NE(d, nullptr);
        const int nom = DBFAddField(d, "NOM", FTString, 8, 0), area = DBFGetFieldIndex(d, "AREA");
        for (int r = 1; r < DBFGetRecordCount(d); r++)
            DBFWriteStringAttribute(d, r, nom, std::fabs(DBFReadDoubleAttribute(d, r, area) - 100) < 1e-6 ? "a" : "b");
        DBFClose(d);
    }
    const Linia s = RectangleEstructura(5, 2, 25, 8), t = RectangleEstructura(-3, 4, 7, 6);
    const std::string ps = Capa("s", {s}), pt = Capa("t", {t});
    const char *entrades[] = {ps.c_str(), pt.c_str()};
    const std::string sortida = dir + "/dins";
    ASSERT_EQ(EstructuraCapesVectorials((sortida + ".pol").c_str(), entrades, 2, marc.c_str(), "COND1_CAMP=NOM\nCOND1_OP=EQ\nCOND1_VALOR=a",
                                        nullptr, 0, 0, 0),
              0)
        << Caixes();
    geosestructura::GeosEstructura g;
    GEOSGeometry *ga = g.Poligon(a), *gs = g.Poligon(s), *gt = g.Poligon(t);
    GEOSGeometry *u = GEOSUnion_r(g.h, gs, gt), *x = GEOSIntersection_r(g.h, u, ga);
    double esperada = 0;
    GEOSArea_r(g.h, x, &esperada);
    for (GEOSGeometry *q : {ga, gs, gt, u, x}) GEOSGeom_destroy_r(g.h, q);
    double suma = 0;
    for (double v : Arees(sortida)) suma += v;
    EXPECT_NEAR(suma, esperada, 1e-6);
    EXPECT_EQ(tvtest::ValidaTopologia(sortida, sortida).errors, "");
    for (const std::string &c : Camps(sortida + "P.dbf")) EXPECT_EQ(c.find("X$"), std::string::npos) << c;
}
