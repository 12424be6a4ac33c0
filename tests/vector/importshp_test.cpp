// Shapefile import against peers: shapefiles written by GDAL's ogr2ogr from GeoJSON made here import with
// the vertices, rings and areas (GEOS) of the GeoJSON and with the attribute values ogrinfo reads back
// from our tables; shapefiles written with shapelib give the cases ogr2ogr does not write (one-vertex
// parts, MultiPatch, tables of another length); failures leave no layer behind.
#include <gtest/gtest.h>

#include <geos_c.h>
#include <shapefil.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_vector.h"
#include "metadata/docdvc.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "testenv.h"
#include "vector/importshp.h"

namespace {

using Anell = std::vector<PUNT_2D>;

std::string Coords(const Anell &a)
{
    std::string s = "[";
    for (size_t i = 0; i < a.size(); i++)
        s += (i ? "," : "") + std::string("[") + std::to_string(a[i].x) + "," + std::to_string(a[i].y) + "]";
    return s + "]";
}

struct ArcLlegit {
    REGISTRE_ARC r;
    std::vector<PUNT_2D> v;
};
struct PoligonLlegit {
    REGISTRE_POLIGON r;
    std::vector<ENTRADA_LLISTA_ARCS> llista;
};
struct CapaLlegida {
    CAPCALERA_VECTOR cap_arc{}, cap_pol{};
    std::vector<ArcLlegit> arcs;
    std::vector<COSTATS_ARC> costats;
    std::vector<PoligonLlegit> pols;
};

class ImportaShp : public vectest::Carpeta {
  protected:
    // The lineage is not what these tests look at: the test program has no process description of its own.
    ImportaShp() : Carpeta("importashp"), llinatge_(EnregistraLlinatge)
    {
        HistoriaProcesAfegida = true;
        EnregistraLlinatge = 0;
    }
    ~ImportaShp() override { EnregistraLlinatge = llinatge_; }
    tvtest::ResWorkFolder res_;
    int llinatge_;

    // ogr2ogr writes base.shp from the GeoJSON text; extra: its layer creation options.
    void Shapefile(const std::string &nom, const std::string &geojson, const std::string &extra = "")
    {
        ASSERT_EQ(tvtest::CommandOutput("ogr2ogr --version >/dev/null 2>&1 && echo si"), "si\n")
            << "ogr2ogr (gdal-bin) is needed to write the shapefiles";
        tvtest::WriteFile(dir + "/" + nom + ".geojson", geojson);
        ASSERT_EQ(tvtest::RunCommand("ogr2ogr -q -f 'ESRI Shapefile' " + extra + " '" + dir + "/" + nom + ".shp' '" +
                                     dir + "/" + nom + ".geojson'"),
                  0);
    }
    // What ogrinfo reads of one of our tables: "field (Type) = value" lines, in order.
    std::vector<std::string> Ogrinfo(const std::string &dbf)
    {
        std::string t = tvtest::CommandOutput("ogrinfo -q -al '" + dir + "/" + dbf + "' 2>&1");
        std::vector<std::string> v;
        size_t i = 0;
        while (i < t.size()) {
            size_t j = t.find('\n', i);
            if (j == std::string::npos) j = t.size();
            std::string l = t.substr(i, j - i);
            if (l.rfind("  ", 0) == 0 && l.find(" = ") != std::string::npos) v.push_back(l.substr(2));
            i = j + 1;
        }
        return v;
    }
    int Importa(const std::string &shp, const std::string &sortida, PETICIO_IMPORTACIO_SHP *p = nullptr,
                int copia_id = 0)
    {
        PETICIO_IMPORTACIO_SHP propia{};
        if (!p) p = &propia;
        p->Escala = p->Escala ? p->Escala : 1.0;
        nom_shp_ = tvtest::W(dir + "/" + shp);
        sortida_ = tvtest::W(dir + "/" + sortida);
        p->NomShp = nom_shp_.c_str();
        p->NomSortida = sortida_.data();
        return ImportaShapefile(p, copia_id, 0, nullptr);
    }
    CapaLlegida Llegeix(const std::string &base, bool poligons)
    {
        CapaLlegida c;
        FILE *f = fopen((dir + "/" + base + ".arc").c_str(), "rb");
        EXPECT_NE(f, nullptr) << base;
        if (!f) return c;
        EXPECT_EQ(LlegeixCapcaleraVector(f, "arc", &c.cap_arc), 0);
        REGISTRE_ARC *a = LlegeixArcsVector(f, c.cap_arc.nElements, "arc", true);
        for (uint32_t i = 0; a && i < c.cap_arc.nElements; i++) {
            ArcLlegit l{a[i], std::vector<PUNT_2D>(a[i].N_VERTEXS)};
            fseek(f, a[i].OffsetPrimerVertex, SEEK_SET);
            EXPECT_EQ(fread(l.v.data(), 16, l.v.size(), f), l.v.size());
            c.arcs.push_back(l);
        }
        free(a);
        fclose(f);
        if (!poligons) return c;
        f = fopen((dir + "/" + base + ".pol").c_str(), "rb");
        EXPECT_NE(f, nullptr) << base;
        if (!f) return c;
        EXPECT_EQ(LlegeixCapcaleraVector(f, "pol", &c.cap_pol), 0);
        const uint32_t na = c.cap_arc.nElements;
        COSTATS_ARC *co = LlegeixCostatsArcsPol(f, na, "pol", true);
        if (co) c.costats.assign(co, co + na);
        free(co);
        REGISTRE_POLIGON *p = LlegeixPoligonsVector(f, c.cap_pol.nElements, na, "pol", true);
        for (uint32_t i = 0; p && i < c.cap_pol.nElements; i++) {
            PoligonLlegit l{p[i], {}};
            fseek(f, p[i].OffsetLlistaArcs, SEEK_SET);
            for (uint32_t k = 0; k < p[i].N_ARCS; k++) {
                uint8_t b[5];
                EXPECT_EQ(fread(b, 1, 5, f), 5u);
                ENTRADA_LLISTA_ARCS e;
                DescodificaEntradaLlistaArcs(&e, b);
                l.llista.push_back(e);
            }
            c.pols.push_back(l);
        }
        free(p);
        fclose(f);
        return c;
    }
    // The files in the folder, without the inputs given.
    std::vector<std::string> Fitxers(const std::string &prefix)
    {
        std::vector<std::string> v;
        for (auto &e : std::filesystem::directory_iterator(dir)) {
            std::string n = e.path().filename().string();
            if (n.rfind(prefix, 0) == 0) v.push_back(n);
        }
        std::sort(v.begin(), v.end());
        return v;
    }
    std::string nom_shp_, sortida_;
};

double AreaGeos(const std::vector<Anell> &anells)
{
    GEOSContextHandle_t h = GEOS_init_r();
    auto Anella = [&](const Anell &a) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, (unsigned)a.size(), 2);
        for (unsigned i = 0; i < a.size(); i++) GEOSCoordSeq_setXY_r(h, s, i, a[i].x, a[i].y);
        return GEOSGeom_createLinearRing_r(h, s);
    };
    std::vector<GEOSGeometry *> forats;
    for (size_t i = 1; i < anells.size(); i++) forats.push_back(Anella(anells[i]));
    GEOSGeometry *g = GEOSGeom_createPolygon_r(h, Anella(anells[0]), forats.data(), (unsigned)forats.size());
    double area = 0;
    GEOSArea_r(h, g, &area);
    GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
    return area;
}

} // namespace

TEST_F(ImportaShp, LinesWithPartsAndAttributes)
{
    Shapefile("linies", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"nom":"Pça. Catalunya ñ","n":3,"v":1.5},"geometry":{"type":"LineString","coordinates":[[0,0],[10,0],[10,5]]}},
{"type":"Feature","properties":{"nom":"two","n":-4,"v":null},"geometry":{"type":"MultiLineString","coordinates":[[[1,1],[2,2]],[[3,3],[4,4],[5,3]],[[7,7],[8,8]]]}},
{"type":"Feature","properties":{"nom":"three","n":5,"v":2.25},"geometry":{"type":"LineString","coordinates":[[20,20],[21,20]]}}]})");
    ASSERT_EQ(Importa("linies", "out"), 0) << Caixes();
    CapaLlegida c = Llegeix("out", false);
    const std::vector<std::vector<PUNT_2D>> esperats = {
        {{0, 0}, {10, 0}, {10, 5}}, {{1, 1}, {2, 2}}, {{3, 3}, {4, 4}, {5, 3}}, {{7, 7}, {8, 8}}, {{20, 20}, {21, 20}}};
    ASSERT_EQ(c.arcs.size(), esperats.size());
    for (size_t i = 0; i < esperats.size(); i++) {
        ASSERT_EQ(c.arcs[i].v.size(), esperats[i].size()) << i;
        for (size_t k = 0; k < esperats[i].size(); k++) {
            EXPECT_EQ(c.arcs[i].v[k].x, esperats[i][k].x) << i;
            EXPECT_EQ(c.arcs[i].v[k].y, esperats[i][k].y) << i;
        }
    }
    EXPECT_DOUBLE_EQ(c.arcs[0].r.LONG_ARC, 15.0);
    // Every end is a node of its own.
    EXPECT_EQ(std::filesystem::exists(dir + "/out.nod"), true);
    const std::vector<std::string> v = Ogrinfo("outA.dbf");
    // ID_GRAFIC, N_VERTEXS, LONG_ARC, NODE_INI, NODE_FI, then the shapefile's fields.
    const std::vector<std::vector<std::string>> atributs = {{"nom (String) = Pça. Catalunya ñ", "n (Integer) = 3"},
                                                            {"nom (String) = two", "n (Integer) = -4"},
                                                            {"nom (String) = two", "n (Integer) = -4"},
                                                            {"nom (String) = two", "n (Integer) = -4"},
                                                            {"nom (String) = three", "n (Integer) = 5"}};
    std::string tot;
    for (auto &l : v) tot += l + "\n";
    size_t pos = 0;
    for (size_t i = 0; i < atributs.size(); i++) {
        const std::string id = "ID_GRAFIC (Integer) = " + std::to_string(i);
        pos = tot.find(id, pos);
        ASSERT_NE(pos, std::string::npos) << id << "\n" << tot;
        for (const std::string &a : atributs[i]) {
            size_t q = tot.find(a, pos);
            EXPECT_NE(q, std::string::npos) << a << "\n" << tot;
            size_t seguent = tot.find("ID_GRAFIC", pos + 1);
            EXPECT_TRUE(seguent == std::string::npos || q < seguent) << a;
        }
    }
    EXPECT_NE(tot.find("v (Real) = 1.5"), std::string::npos) << tot;
    EXPECT_EQ(Fitxers("out"), (std::vector<std::string>{"out.arc", "out.nod", "outA.dbf", "outA.rel", "outN.dbf",
                                                         "outN.rel"}));
}

TEST_F(ImportaShp, PolygonsWithHolesAndGroups)
{
    const Anell exterior = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    const Anell forat1 = {{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}};
    const Anell forat2 = {{5, 5}, {7, 5}, {7, 8}, {5, 8}, {5, 5}};
    const Anell illa = {{20, 0}, {20, 3}, {24, 3}, {24, 0}, {20, 0}};
    // Across the antimeridian, written in one longitude run.
    const Anell antimeridia = {{179, -1}, {179, 1}, {181, 1}, {181, -1}, {179, -1}};
    Shapefile("pols", "{\"type\":\"FeatureCollection\",\"features\":["
                      "{\"type\":\"Feature\",\"properties\":{\"AREA\":7,\"t\":\"a\"},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[" +
                          Coords(exterior) + "," + Coords(forat1) + "," + Coords(forat2) +
                          "]}},"
                          "{\"type\":\"Feature\",\"properties\":{\"AREA\":8,\"t\":\"b\"},\"geometry\":null},"
                          "{\"type\":\"Feature\",\"properties\":{\"AREA\":9,\"t\":\"c\"},\"geometry\":{\"type\":\"MultiPolygon\",\"coordinates\":[[" +
                          Coords(exterior) + "],[" + Coords(illa) +
                          "]]}},"
                          "{\"type\":\"Feature\",\"properties\":{\"AREA\":10,\"t\":\"d\"},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[" +
                          Coords(antimeridia) + "]}}]}");
    ASSERT_EQ(Importa("pols", "sup.pol"), 0) << Caixes();
    EXPECT_EQ(Caixes(), "Objects not imported because they had no coordinates: 1;");
    CapaLlegida c = Llegeix("sup", true);
    ASSERT_EQ(c.pols.size(), 4u); // polygon 0 and three shapes
    EXPECT_EQ(c.cap_pol.flags, VEC_POL_INDEPENDENTS | VEC_POL_GRUPS);
    EXPECT_EQ(c.pols[0].r.N_ARCS, 0u);
    EXPECT_EQ(c.pols[0].r.AREA, 0.0);
    // Rings: one arc each, the outer ones flagged, holes after.
    const PoligonLlegit &p1 = c.pols[1];
    EXPECT_EQ(p1.r.N_ARCS, 3u);
    EXPECT_EQ(p1.r.NArcsExterior, 1);
    EXPECT_EQ(p1.r.N_POLIG, 3u);
    ASSERT_EQ(p1.llista.size(), 3u);
    EXPECT_EQ(p1.llista[0].flags, 0x03);
    EXPECT_EQ(p1.llista[1].flags, 0x02);
    EXPECT_EQ(p1.llista[2].flags, 0x02);
    EXPECT_NEAR(p1.r.AREA, AreaGeos({exterior, forat1, forat2}), 1e-9);
    EXPECT_EQ(c.pols[2].r.NArcsExterior, 2);
    EXPECT_NEAR(c.pols[2].r.AREA, AreaGeos({exterior}) + AreaGeos({illa}), 1e-9);
    EXPECT_NEAR(c.pols[3].r.AREA, AreaGeos({antimeridia}), 1e-9);
    // Every arc's right side is its polygon, within the polygons written.
    ASSERT_EQ(c.costats.size(), 6u);
    const int32_t drets[] = {1, 1, 1, 2, 2, 3};
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(c.costats[i].PolEsquerre, 0);
        EXPECT_EQ(c.costats[i].PolDret, drets[i]) << i;
    }
    // The vertices of the hole as the GeoJSON has them (ogr2ogr writes holes counter-clockwise).
    ASSERT_EQ(c.arcs[1].v.size(), forat1.size());
    double x_min = 1e9, x_max = -1e9;
    for (auto &q : c.arcs[1].v) x_min = std::min(x_min, q.x), x_max = std::max(x_max, q.x);
    EXPECT_EQ(x_min, 1.0);
    EXPECT_EQ(x_max, 2.0);
    // P.dbf: record 0 blank, the null shape passed over; the shapefile's AREA becomes AREA2.
    std::string tot;
    for (auto &l : Ogrinfo("supP.dbf")) tot += l + "\n";
    EXPECT_NE(tot.find("AREA2 (Integer) = 7"), std::string::npos) << tot;
    EXPECT_EQ(tot.find("AREA2 (Integer) = 8"), std::string::npos) << tot;
    EXPECT_NE(tot.find("AREA2 (Integer) = 9"), std::string::npos) << tot;
    EXPECT_NE(tot.find("ID_GRAFIC (Integer) = 3"), std::string::npos) << tot;
    size_t t = tot.find("t (String) = a");
    size_t id1 = tot.find("ID_GRAFIC (Integer) = 1");
    size_t id2 = tot.find("ID_GRAFIC (Integer) = 2");
    EXPECT_TRUE(id1 < t && t < id2) << tot;
    EXPECT_LT(tot.find("t (String) = c"), tot.find("ID_GRAFIC (Integer) = 3")) << tot;
}

TEST_F(ImportaShp, ThreeDimensionalLinesAndMeasures)
{
    Shapefile("z", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"a":1},"geometry":{"type":"LineString","coordinates":[[0,0,10],[0,0,10.5],[3,4,11]]}}]})");
    ASSERT_EQ(Importa("z", "z3"), 0) << Caixes();
    CapaLlegida c = Llegeix("z3", false);
    EXPECT_EQ(c.cap_arc.flags & VEC_3D, VEC_3D);
    ASSERT_EQ(c.arcs.size(), 1u);
    // Equal in X and Y, Z 10 and 10.5: both kept.
    EXPECT_EQ(c.arcs[0].v.size(), 3u);
    FILE *f = fopen((dir + "/z3.arc").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    CAPCALERA_VECTOR cap;
    ASSERT_EQ(LlegeixCapcaleraVector(f, "arc", &cap), 0);
    REGISTRE_ARC *a = LlegeixArcsVector(f, 1, "arc", true);
    double zmin = 0, zmax = 0;
    REGISTRE_Z *rz = LlegeixSeccio3DArcs(f, a, 1, &zmin, &zmax);
    ASSERT_NE(rz, nullptr);
    EXPECT_EQ(rz[0].zMinim, 10.0);
    EXPECT_EQ(rz[0].zMaxim, 11.0);
    free(rz);
    free(a);
    fclose(f);
    // A measured line (written by shapelib: GeoJSON has no measures): announced, and not imported.
    SHPHandle h = SHPCreate((dir + "/m").c_str(), SHPT_ARCM);
    ASSERT_NE(h, nullptr);
    const double x[] = {0, 1}, y[] = {0, 1}, m[] = {0, 100};
    SHPObject *o = SHPCreateObject(SHPT_ARCM, -1, 0, nullptr, nullptr, 2, x, y, nullptr, m);
    SHPWriteObject(h, -1, o);
    SHPDestroyObject(o);
    SHPClose(h);
    DBFHandle d = DBFCreate((dir + "/m").c_str());
    DBFAddField(d, "a", FTInteger, 5, 0);
    DBFWriteIntegerAttribute(d, 0, 0, 1);
    DBFClose(d);
    tvtest::ResetUser();
    EXPECT_EQ(Importa("m", "m2"), 0) << Caixes();
    EXPECT_EQ(Llegeix("m2", false).arcs.size(), 1u);
    EXPECT_EQ(Caixes(), "This file contains a measure for each vertex.  The vertex measures will not be imported.;");
}

TEST_F(ImportaShp, PointsMultiPointsNullsAndCodePages)
{
    for (const char *cp : {"UTF-8", "CP850"}) {
        const std::string nom = std::string("p") + (cp[0] == 'U' ? "u" : "o");
        Shapefile(nom, R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"nom":"Lleida à"},"geometry":{"type":"MultiPoint","coordinates":[[1,2],[3,4],[5,6]]}},
{"type":"Feature","properties":{"nom":"buit"},"geometry":null},
{"type":"Feature","properties":{"nom":"Ñandú"},"geometry":{"type":"MultiPoint","coordinates":[[7,8],[9,10]]}}]})",
                  std::string("-lco ENCODING=") + cp);
        ASSERT_EQ(Importa(nom, nom + "_out"), 0) << Caixes();
        FILE *f = fopen((dir + "/" + nom + "_out.pnt").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        CAPCALERA_VECTOR cap;
        ASSERT_EQ(LlegeixCapcaleraVector(f, "pnt", &cap), 0);
        ASSERT_EQ(cap.nElements, 5u);
        double xy[10];
        ASSERT_EQ(fread(xy, 8, 10, f), 10u);
        fclose(f);
        for (int i = 0; i < 10; i++) EXPECT_EQ(xy[i], i + 1.0) << cp;
        std::string tot;
        for (auto &l : Ogrinfo(nom + "_outT.dbf")) tot += l + "\n";
        size_t a = 0;
        for (const char *esperat : {"Lleida à", "Lleida à", "Lleida à", "Ñandú", "Ñandú"}) {
            a = tot.find(std::string("nom (String) = ") + esperat, a);
            ASSERT_NE(a, std::string::npos) << cp << ": " << esperat << "\n" << tot;
            a++;
        }
        EXPECT_EQ(tot.find("buit"), std::string::npos) << tot;
    }
}

namespace {

// A shapefile written by shapelib: each shape a list of parts; type as given.
void EscriuShp(const std::string &base, int tipus, const std::vector<std::vector<std::vector<PUNT_2D>>> &formes,
               int registres)
{
    SHPHandle h = SHPCreate(base.c_str(), tipus);
    ASSERT_NE(h, nullptr);
    for (auto &forma : formes) {
        std::vector<int> inicis;
        std::vector<double> x, y;
        for (auto &part : forma) {
            inicis.push_back((int)x.size());
            for (auto &q : part) x.push_back(q.x), y.push_back(q.y);
        }
        SHPObject *o = forma.empty() ? SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr)
                                     : SHPCreateObject(tipus, -1, (int)inicis.size(), inicis.data(), nullptr,
                                                       (int)x.size(), x.data(), y.data(), nullptr, nullptr);
        SHPWriteObject(h, -1, o);
        SHPDestroyObject(o);
    }
    SHPClose(h);
    DBFHandle d = DBFCreate(base.c_str());
    DBFAddField(d, "k", FTInteger, 5, 0);
    for (int i = 0; i < registres; i++) DBFWriteIntegerAttribute(d, i, 0, 100 + i);
    DBFClose(d);
}

} // namespace

TEST_F(ImportaShp, RepeatedVerticesAndOneVertexParts)
{
    EscriuShp(dir + "/rep", SHPT_ARC,
              {{{{3, 3}, {3, 3}, {5, 5}}}, {{{3, 3}, {3, 3}}}, {{{9, 9}}, {{1, 1}, {2, 2}}}, {}, {{{6, 6}}}}, 5);
    ASSERT_EQ(Importa("rep", "rep"), 0) << Caixes();
    CapaLlegida c = Llegeix("rep", false);
    ASSERT_EQ(c.arcs.size(), 3u);
    ASSERT_EQ(c.arcs[0].v.size(), 2u); // the repeat dropped
    EXPECT_EQ(c.arcs[0].v[1].x, 5.0);
    ASSERT_EQ(c.arcs[1].v.size(), 2u); // the repeat kept, moved
    EXPECT_EQ(c.arcs[1].v[1].x, 3.000005);
    // The one-vertex part draws nothing; the shape's other part is its arc.
    ASSERT_EQ(c.arcs[2].v.size(), 2u);
    EXPECT_EQ(c.arcs[2].v[0].x, 1.0);
    DBFHandle d = DBFOpen((dir + "/repA.dbf").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(DBFGetRecordCount(d), 3);
    const int k = DBFGetFieldIndex(d, "k");
    EXPECT_EQ(DBFReadIntegerAttribute(d, 0, k), 100);
    EXPECT_EQ(DBFReadIntegerAttribute(d, 1, k), 101);
    EXPECT_EQ(DBFReadIntegerAttribute(d, 2, k), 102);
    DBFClose(d);
}

TEST_F(ImportaShp, RefusalsLeaveNoLayer)
{
    // Fewer records than shapes, for every kind; MultiPatch; an extension the shapes do not make.
    EscriuShp(dir + "/curt", SHPT_ARC, {{{{0, 0}, {1, 1}}}, {{{2, 2}, {3, 3}}}}, 1);
    EXPECT_EQ(Importa("curt", "o1"), 1);
    EXPECT_NE(Caixes().find("The number of records in table"), std::string::npos) << Caixes();
    EscriuShp(dir + "/llarg", SHPT_POLYGON, {{{{0, 0}, {0, 1}, {1, 1}, {0, 0}}}}, 2);
    tvtest::ResetUser();
    EXPECT_EQ(Importa("llarg", "o2"), 1);
    EXPECT_NE(Caixes().find("(2) is different from the number of objects"), std::string::npos) << Caixes();
    EscriuShp(dir + "/llarga", SHPT_ARC, {{{{0, 0}, {1, 1}}}}, 2);
    tvtest::ResetUser();
    EXPECT_EQ(Importa("llarga", "o3"), 0) << Caixes(); // the extra record is never read
    EscriuShp(dir + "/mp", SHPT_MULTIPATCH, {{{{0, 0}, {0, 1}, {1, 1}}}}, 1);
    tvtest::ResetUser();
    EXPECT_EQ(Importa("mp", "o4"), 1);
    EXPECT_EQ(Caixes(), "Still not implemented.;");
    PETICIO_IMPORTACIO_SHP p{};
    p.ExtensioSortida = ".arc";
    EscriuShp(dir + "/pnt", SHPT_POINT, {{{{0, 0}}}}, 1);
    tvtest::ResetUser();
    EXPECT_EQ(Importa("pnt", "o5", &p), 1);
    EXPECT_NE(Caixes().find("Wrong file extension"), std::string::npos) << Caixes();
    EXPECT_EQ(Fitxers("o"), (std::vector<std::string>{"o3.arc", "o3.nod", "o3A.dbf", "o3A.rel", "o3N.dbf", "o3N.rel"}));
}

TEST_F(ImportaShp, NonFiniteCoordinatesAreRefusedNamingTheShape)
{
    // Shapelib writes what it is given: a NaN or an infinity in one vertex of the second shape, of each kind.
    const double nan = std::nan(""), inf = HUGE_VAL;
    const struct {
        const char *nom;
        int tipus;
        double x, y;
    } casos[] = {
        {"arc_nan", SHPT_ARC, nan, 1},
        {"arc_inf", SHPT_ARC, 1, -inf},
        {"pol_nan", SHPT_POLYGON, 0.5, nan},
        {"pnt_nan", SHPT_POINT, nan, nan},
        {"mpt_inf", SHPT_MULTIPOINT, inf, 0},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nom);
        const bool punts = c.tipus == SHPT_POINT || c.tipus == SHPT_MULTIPOINT;
        const bool pol = c.tipus == SHPT_POLYGON;
        std::vector<std::vector<std::vector<PUNT_2D>>> formes;
        if (punts) formes = {{{{0, 0}}}, {{{c.x, c.y}}}};
        else if (pol) formes = {{{{0, 0}, {0, 1}, {1, 1}, {0, 0}}}, {{{2, 2}, {2, 3}, {c.x, c.y}, {2, 2}}}};
        else formes = {{{{0, 0}, {1, 1}}}, {{{2, 2}, {c.x, c.y}, {3, 3}}}};
        EscriuShp(dir + "/" + c.nom, c.tipus, formes, 2);
        tvtest::ResetUser();
        const std::string sortida = std::string("o_") + c.nom;
        EXPECT_EQ(Importa(c.nom, sortida), 1);
        EXPECT_NE(Caixes().find("Shape 1 of "), std::string::npos) << Caixes();
        EXPECT_NE(Caixes().find(std::string(c.nom) + ".shp has a coordinate that is not a finite number."), std::string::npos)
            << Caixes();
        EXPECT_EQ(Fitxers(sortida), std::vector<std::string>{});
    }
}

TEST_F(ImportaShp, SizeLimitKeepsWholeShapesOnly)
{
    // Shape 1's second ring passes the limit: shape 1 is left out whole, and no side names its polygon.
    const std::vector<PUNT_2D> q = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const std::vector<PUNT_2D> q2 = {{5, 5}, {5, 6}, {6, 6}, {6, 5}, {5, 5}};
    EscriuShp(dir + "/gran", SHPT_POLYGON, {{q}, {q, q2}, {q2}}, 3);
    const uint32_t abans = MidaMaximaFitxerVectorShp;
    // Room for the header, two arcs and their ten vertices.
    MidaMaximaFitxerVectorShp = MIDA_CAPCALERA_VECTOR + 2 * MIDA_REGISTRE_ARC + 10 * 16;
    const int r = Importa("gran", "g");
    MidaMaximaFitxerVectorShp = abans;
    EXPECT_EQ(r, IMPORTA_SHP_LIMIT_MIDA) << Caixes();
    EXPECT_NE(Caixes().find("(1 of 3)"), std::string::npos) << Caixes();
    CapaLlegida c = Llegeix("g", true);
    ASSERT_EQ(c.arcs.size(), 1u);
    ASSERT_EQ(c.pols.size(), 2u);
    for (auto &s : c.costats) EXPECT_LT(s.PolDret, 2);
    DBFHandle d = DBFOpen((dir + "/gP.dbf").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DBFGetRecordCount(d), 2);
    DBFClose(d);
}

TEST_F(ImportaShp, ServicesTellKindExtentZAndMetadata)
{
    EscriuShp(dir + "/roads", SHPT_ARC, {{{{1, 2}, {5, 7}}}}, 1);
    tvtest::WriteFile(dir + "/roads.prj",
                      "PROJCS[\"ETRS_1989_UTM_Zone_31N\",GEOGCS[\"GCS_ETRS_1989\",DATUM[\"D_ETRS_1989\"]],"
                      "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Northing\",0.0]]");
    std::filesystem::rename(dir + "/roads.shp", dir + "/roads.SHP");
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadadesShp(tvtest::W(dir + "/roads.SHP").c_str(), &md, 0), 0) << Caixes();
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->VisioGeneral.objects, 'A');
    EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    EXPECT_EQ(md->DescEspacial.env.MinX, 1.0);
    EXPECT_EQ(md->DescEspacial.env.MaxY, 7.0);
    EXPECT_NE(md->taula.descriptor, nullptr);
    AlliberaMetadades(md);
    md = nullptr;
    ASSERT_EQ(LlegeixMetadadesShp(tvtest::W(dir + "/roads.SHP").c_str(), &md, MD_SHP_SENSE_TAULA), 0);
    EXPECT_EQ(md->taula.descriptor, nullptr);
    AlliberaMetadades(md);
    md = nullptr;
    EXPECT_EQ(LlegeixMetadadesShp(tvtest::W(dir + "/roads.dbf").c_str(), &md, 0), 1);
    EXPECT_EQ(md, nullptr);
    EXPECT_EQ(Caixes(), "");
    ENVOLUPANT env;
    EXPECT_EQ(LlegeixEnvolupantShp(tvtest::W(dir + "/roads.SHP").c_str(), &env), 0);
    EXPECT_EQ(env.MinX, 1.0);
    EXPECT_EQ(env.MaxX, 5.0);

    EscriuShp(dir + "/pz", SHPT_POLYGONZ, {{{{0, 0}, {0, 1}, {1, 1}, {0, 0}}}}, 1);
    EXPECT_STREQ(DonaExtensioCapaShp(tvtest::W(dir + "/pz.shp").c_str()), ".pol");
    EscriuShp(dir + "/mpt", SHPT_MULTIPATCH, {{{{0, 0}, {0, 1}, {1, 1}}}}, 1);
    EXPECT_STREQ(DonaExtensioCapaShp(tvtest::W(dir + "/mpt.shp").c_str()), "");
    PETICIO_IMPORTACIO_SHP p{};
    p.TipusShp = SHPT_ARCM;
    p.MinLimits[2] = 1, p.MaxLimits[2] = 2;
    EXPECT_FALSE(EsShpAmbZ(&p));
    p.TipusShp = SHPT_POINTZ;
    p.MinLimits[2] = -INFINITY, p.MaxLimits[2] = INFINITY;
    EXPECT_TRUE(EsShpAmbZ(&p));
    p.MinLimits[2] = NAN;
    EXPECT_FALSE(EsShpAmbZ(&p));
    p.MinLimits[2] = p.MaxLimits[2] = 0;
    EXPECT_FALSE(EsShpAmbZ(&p));
}

namespace {

// A table of its own fields for a shapefile written by EscriuShp: {name, native type, width, decimals} and
// each record's texts as they go to the file.
struct CampTaulaProva {
    const char *nom;
    char tipus;
    int amplada, decimals;
};
void EscriuTaulaShpProva(const std::string &base, const std::vector<CampTaulaProva> &camps,
                         const std::vector<std::vector<const char *>> &registres)
{
    std::filesystem::remove(base + ".dbf");
    DBFHandle d = DBFCreate(base.c_str());
    ASSERT_NE(d, nullptr);
    for (auto &c : camps) ASSERT_GE(DBFAddNativeFieldType(d, c.nom, c.tipus, c.amplada, c.decimals), 0) << c.nom;
    for (size_t i = 0; i < registres.size(); i++)
        for (size_t k = 0; k < registres[i].size(); k++)
            ASSERT_TRUE(DBFWriteAttributeDirectly(d, (int)i, (int)k, (void *)registres[i][k])) << i << " " << k;
    DBFClose(d);
}

std::string TextCampImportaShp(DBFHandle d, int registre, const char *camp)
{
    const int k = DBFGetFieldIndex(d, camp);
    EXPECT_GE(k, 0) << camp;
    if (k < 0) return "";
    std::string t = DBFReadStringAttribute(d, registre, k);
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    return t;
}

} // namespace

TEST_F(ImportaShp, FloatFieldsBecomeNumericWithTheirDecimalsAndPolygonIdsAreCopied)
{
    const std::vector<PUNT_2D> q = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const std::vector<PUNT_2D> q2 = {{5, 5}, {5, 6}, {6, 6}, {6, 5}, {5, 5}};
    EscriuShp(dir + "/fl", SHPT_POLYGON, {{q}, {}, {q2}}, 3);
    // Texts as another writer leaves them: an exponent, a value without its decimals, a blank.
    EscriuTaulaShpProva(dir + "/fl", {{"r", 'F', 10, 3}, {"s", 'C', 6, 0}},
                        {{"1.5E+00", "a"}, {"7", "b"}, {"", "c"}});
    ASSERT_EQ(Importa("fl", "flo.pol", nullptr, 1), 0) << Caixes();
    DBFHandle d = DBFOpen((dir + "/floP.dbf").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(DBFGetRecordCount(d), 3); // polygon 0 and the two shapes with coordinates
    const int r = DBFGetFieldIndex(d, "r");
    ASSERT_GE(r, 0);
    EXPECT_EQ(DBFGetNativeFieldType(d, r), 'N');
    int amplada = 0, decimals = 0;
    DBFGetFieldInfo(d, r, nullptr, &amplada, &decimals);
    EXPECT_EQ(amplada, 10);
    EXPECT_EQ(decimals, 3);
    // The copy of the polygon number comes last, after the shapefile's fields.
    const int darrer = DBFGetFieldCount(d) - 1;
    char nom_darrer[12] = "";
    DBFGetFieldInfo(d, darrer, nom_darrer, nullptr, nullptr);
    EXPECT_EQ(std::string(nom_darrer).rfind("ID_GRAFIC", 0), 0u) << nom_darrer;
    EXPECT_NE(std::string(nom_darrer), "ID_GRAFIC");
    // Values as shapelib reads them; the blank stays blank (no value).
    const struct {
        int registre;
        double r;
        bool r_buit;
        const char *s, *id;
    } esperats[] = {{1, 1.5, false, "a", "1"}, {2, 0, true, "c", "2"}};
    for (auto &e : esperats) {
        EXPECT_EQ(DBFIsAttributeNULL(d, e.registre, r) != 0, e.r_buit) << e.registre;
        if (!e.r_buit) {
            EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(d, e.registre, r), e.r) << e.registre;
        }
        EXPECT_EQ(TextCampImportaShp(d, e.registre, "s"), e.s) << e.registre;
        EXPECT_EQ(TextCampImportaShp(d, e.registre, "ID_GRAFIC"), e.id) << e.registre;
        std::string id = DBFReadStringAttribute(d, e.registre, darrer);
        while (!id.empty() && id.front() == ' ') id.erase(id.begin());
        EXPECT_EQ(id, e.id) << e.registre;
    }
    DBFClose(d);
    // Without the copy, the shapefile's fields end the record.
    ASSERT_EQ(Importa("fl", "fls.pol"), 0) << Caixes();
    d = DBFOpen((dir + "/flsP.dbf").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    char nom[12] = "";
    DBFGetFieldInfo(d, DBFGetFieldCount(d) - 1, nom, nullptr, nullptr);
    EXPECT_STREQ(nom, "s");
    DBFClose(d);
}

TEST_F(ImportaShp, ARecordLengthTheFieldsCannotHoldIsRefused)
{
    EscriuShp(dir + "/ll", SHPT_ARC, {{{{0, 0}, {1, 1}}}}, 1);
    // The header's record length (bytes 10 and 11) made longer than its fields: one record and the end mark
    // still follow.
    std::string dbf = tvtest::ReadFile(dir + "/ll.dbf");
    ASSERT_GT(dbf.size(), 12u);
    const unsigned llarg = (unsigned char)dbf[10] + 256u * (unsigned char)dbf[11] + 4;
    dbf[10] = (char)(llarg & 0xFF);
    dbf[11] = (char)(llarg >> 8);
    dbf.insert(dbf.size() - 1, 4, ' ');
    tvtest::WriteFile(dir + "/ll.dbf", dbf);
    EXPECT_EQ(Importa("ll", "o"), 1);
    EXPECT_NE(Caixes().find("Error while importing"), std::string::npos) << Caixes();
    EXPECT_EQ(Fitxers("o"), std::vector<std::string>{});
}

TEST_F(ImportaShp, EllipsoidalLengthsOfProjectedLinesAgreeWithGeod)
{
    ASSERT_EQ(tvtest::CommandOutput("command -v cs2cs >/dev/null && command -v geod >/dev/null && echo si"), "si\n")
        << "cs2cs and geod (proj-bin) are needed for the geodesic lengths";
    const std::vector<std::vector<PUNT_2D>> linies = {{{430000, 4580000}, {431000, 4581000}, {431500, 4580000}},
                                                      {{300000, 4700000}, {300000, 4720000}}};
    std::vector<std::vector<std::vector<PUNT_2D>>> formes;
    for (auto &l : linies) formes.push_back({l});
    EscriuShp(dir + "/utm", SHPT_ARC, formes, 2);
    tvtest::WriteFile(dir + "/utm.prj",
                      "PROJCS[\"ETRS_1989_UTM_Zone_31N\",GEOGCS[\"GCS_ETRS_1989\",DATUM[\"D_ETRS_1989\"]],"
                      "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Northing\",0.0]]");
    ASSERT_EQ(Importa("utm", "u"), 0) << Caixes();
    DBFHandle d = DBFOpen((dir + "/uA.dbf").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(DBFGetRecordCount(d), 2);
    const int ke = DBFGetFieldIndex(d, "LONG_ARCE");
    ASSERT_GE(ke, 0) << "no ellipsoidal length field";
    for (size_t i = 0; i < linies.size(); i++) {
        // geod: the sum of the geodesics between the vertices, from cs2cs's geographic coordinates.
        std::string entrada;
        auto Txt = [](double v) {
            char b[64];
            snprintf(b, sizeof b, "%.12f", v);
            return std::string(b);
        };
        for (auto &p : linies[i]) entrada += Txt(p.x) + " " + Txt(p.y) + "\\n";
        const std::string geo = tvtest::CommandOutput(
            "printf '" + entrada +
            "' | cs2cs -f %.12f +proj=utm +zone=31 +ellps=GRS80 +to +proj=longlat +ellps=GRS80");
        std::vector<std::pair<double, double>> lonlat;
        for (const char *c = geo.c_str(); *c;) {
            double lon = 0, lat = 0;
            int n = 0;
            if (sscanf(c, "%lf %lf%n", &lon, &lat, &n) != 2) break;
            lonlat.push_back({lon, lat});
            c = strchr(c + n, '\n');
            if (!c) break;
            c++;
        }
        ASSERT_EQ(lonlat.size(), linies[i].size()) << geo;
        double esperat = 0;
        for (size_t k = 1; k < lonlat.size(); k++) {
            const std::string g = tvtest::CommandOutput(
                "echo '" + Txt(lonlat[k - 1].second) + " " + Txt(lonlat[k - 1].first) + " " + Txt(lonlat[k].second) +
                " " + Txt(lonlat[k].first) +
                "' | geod -I -f %.12f +ellps=GRS80 | awk '{print $3}'");
            esperat += atof(g.c_str());
        }
        const double llegit = DBFReadDoubleAttribute(d, (int)i, ke);
        EXPECT_NEAR(llegit, esperat, 0.01) << i;
        // Planar and ellipsoidal differ here by UTM's scale, far beyond the tolerance above.
        EXPECT_GT(std::fabs(DBFReadDoubleAttribute(d, (int)i, DBFGetFieldIndex(d, "LONG_ARC")) - esperat), 0.1) << i;
    }
    DBFClose(d);
}

namespace {

// dbfread's reading of one field of a table, one "repr" per record (a number, a text or None).
std::vector<std::string> CampDbfreadImportaShp(const std::string &dir, const std::string &dbf, const std::string &camp)
{
    EXPECT_EQ(tvtest::CommandOutput("/usr/bin/python3 -c 'import dbfread' 2>/dev/null && echo si"), "si\n")
        << "dbfread (python3-dbfread) is needed to read the tables back";
    tvtest::WriteFile(dir + "/camp_dbfread.py", "import sys, dbfread\n"
                                                "for r in dbfread.DBF(sys.argv[1], load=True): print(repr(r[sys.argv[2]]))\n");
    std::string t = tvtest::CommandOutput("/usr/bin/python3 '" + dir + "/camp_dbfread.py' '" + dir + "/" + dbf + "' '" +
                                          camp + "' 2>&1");
    std::filesystem::remove(dir + "/camp_dbfread.py");
    std::vector<std::string> v;
    for (size_t i = 0, j; i < t.size(); i = j + 1) {
        j = t.find('\n', i);
        if (j == std::string::npos) j = t.size();
        v.push_back(t.substr(i, j - i));
    }
    return v;
}

} // namespace

TEST_F(ImportaShp, RealsOfGdalsDefaultWidthImportWhateverTheirSize)
{
    // ogr2ogr writes reals as N(24,15): 100,000 and more, -10,000 and less fill the field's 24 bytes.
    Shapefile("rl", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"v":123456.25},"geometry":{"type":"Point","coordinates":[1,2]}},
{"type":"Feature","properties":{"v":-12345.5},"geometry":{"type":"Point","coordinates":[3,4]}},
{"type":"Feature","properties":{"v":45678901.125},"geometry":{"type":"Point","coordinates":[5,6]}},
{"type":"Feature","properties":{"v":0.5},"geometry":{"type":"Point","coordinates":[7,8]}},
{"type":"Feature","properties":{"v":null},"geometry":{"type":"Point","coordinates":[9,10]}}]})");
    const std::vector<std::string> font = CampDbfreadImportaShp(dir, "rl.dbf", "v");
    ASSERT_EQ(font, (std::vector<std::string>{"123456.25", "-12345.5", "45678901.125", "0.5", "None"}));
    ASSERT_EQ(Importa("rl", "rlo"), 0) << Caixes();
    EXPECT_EQ(Caixes(), "");
    EXPECT_EQ(CampDbfreadImportaShp(dir, "rloT.dbf", "v"), font);
}

TEST_F(ImportaShp, Windows1252CodePageFilesAsGdalAndOthersWriteThem)
{
    Shapefile("cp", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"nom":"Lleida à è ñ"},"geometry":{"type":"Point","coordinates":[1,2]}},
{"type":"Feature","properties":{"nom":"“Preu” 5 €"},"geometry":{"type":"Point","coordinates":[3,4]}}]})",
              "-lco ENCODING=CP1252");
    for (const char *cpg : {"1252", "CP1252", "cp1252", "ANSI 1252", "windows-1252", "WINDOWS-1252", " Windows-1252\r\n"}) {
        tvtest::ResetUser();
        tvtest::WriteFile(dir + "/cp.cpg", cpg);
        ASSERT_EQ(Importa("cp", "cpo"), 0) << cpg << ": " << Caixes();
        EXPECT_EQ(CampDbfreadImportaShp(dir, "cpoT.dbf", "nom"), (std::vector<std::string>{"'Lleida à è ñ'", "'“Preu” 5 €'"})) << cpg;
    }
}
