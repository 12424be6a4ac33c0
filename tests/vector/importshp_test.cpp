// Shapefile import against peers: shapefiles written by GDAL's ogr2ogr from GeoJSON made here import with
// the vertices, rings and areas (GEOS) of the GeoJSON and with the attribute values ogrinfo reads back
// from our tables, dbfread's values and the geodesic lengths of cs2cs and geod.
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
#include "ajuts_importshp.h"
#include "metadata/docdvc.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "testenv.h"
#include "vector/importshp.h"

namespace importshp_prova {

namespace {

using Anell = std::vector<PUNT_2D>;

// Writes a ring as a JSON array of [x,y] pairs. std::to_string gives six fixed decimals, so 10
// becomes 10.000000 and only coordinates that fit in six decimals survive exactly. The ring is not
// closed here: its last vertex must already repeat the first.
std::string Coords(const Anell &a)
{
    std::string s = "[";
    for (size_t i = 0; i < a.size(); i++)
        s += (i ? "," : "") + std::string("[") + std::to_string(a[i].x) + "," + std::to_string(a[i].y) + "]";
    return s + "]";
}

// Takes the first ring as the shell and the rest as its holes, so the result is the shell's area
// less that of the holes: a 10 by 10 square with holes of 1 and 6 gives 93. There must be at least
// one ring and each must be closed. Separate outer rings need a call each, with the results added.
double AreaGeos(const std::vector<Anell> &anells)
{
    GEOSContextHandle_t h = GEOS_init_r();
    // The linear ring takes ownership of its coordinate sequence, so the sequence is not destroyed
    // separately.
    auto Anella = [&](const Anell &a) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, (unsigned)a.size(), 2);
        for (unsigned i = 0; i < a.size(); i++) GEOSCoordSeq_setXY_r(h, s, i, a[i].x, a[i].y);
        return GEOSGeom_createLinearRing_r(h, s);
    };
    std::vector<GEOSGeometry *> forats;
    for (size_t i = 1; i < anells.size(); i++) forats.push_back(Anella(anells[i]));
    // The polygon takes over the shell and the holes, but not the array of pointers, which stays
    // with the vector. Destroying g therefore frees every ring, and it must happen before the
    // context is finished.
    GEOSGeometry *g = GEOSGeom_createPolygon_r(h, Anella(anells[0]), forats.data(), (unsigned)forats.size());
    double area = 0;
    GEOSArea_r(h, g, &area);
    GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
    return area;
}

} // namespace

// Each part of a multi-part line becomes an arc of its own: three features with 1, 3 and 1 parts
// give five arcs. The table has one record per arc, so the attributes of the second feature appear
// three times.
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
    // The first line runs 10 along X and then 5 along Y, hence 15.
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
    // Walks the ogrinfo text record by record. Each number is searched from the place of the one
    // before, so the records must also come in ascending order.
    size_t pos = 0;
    for (size_t i = 0; i < atributs.size(); i++) {
        const std::string id = "ID_GRAFIC (Integer) = " + std::to_string(i);
        pos = tot.find(id, pos);
        ASSERT_NE(pos, std::string::npos) << id << "\n" << tot;
        for (const std::string &a : atributs[i]) {
            size_t q = tot.find(a, pos);
            EXPECT_NE(q, std::string::npos) << a << "\n" << tot;
            // The next ID_GRAFIC marks where this record ends; the search starts at pos + 1 so as
            // not to find the current one again. An attribute found beyond that mark belongs to a
            // later record and fails. The last record has no next mark, so there finding the text
            // is enough.
            size_t seguent = tot.find("ID_GRAFIC", pos + 1);
            EXPECT_TRUE(seguent == std::string::npos || q < seguent) << a;
        }
    }
    EXPECT_NE(tot.find("v (Real) = 1.5"), std::string::npos) << tot;
    // The list is compared whole, so a leftover temporary or an extra table whose name begins with
    // "out" would fail the test too.
    EXPECT_EQ(Fitxers("out"), (std::vector<std::string>{"out.arc", "out.nod", "outA.dbf", "outA.rel", "outN.dbf",
                                                         "outN.rel"}));
}

// Four shapes go in and three polygons come out: one with two holes, one with two separate outer
// rings and one across longitude 180. The shape without geometry takes no number, so the shapes
// after it become polygons 2 and 3.
TEST_F(ImportaShp, PolygonsWithHolesAndGroups)
{
    const Anell exterior = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    const Anell forat1 = {{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}};
    const Anell forat2 = {{5, 5}, {7, 5}, {7, 8}, {5, 8}, {5, 5}};
    const Anell illa = {{20, 0}, {20, 3}, {24, 3}, {24, 0}, {20, 0}};
    // Across the antimeridian, written in one longitude run.
    const Anell antimeridia = {{179, -1}, {179, 1}, {181, 1}, {181, -1}, {179, -1}};
    // The attribute is called AREA on purpose: it collides with the layer's own AREA field and
    // forces the import to rename it. The values 7 to 10 tell which shape a record came from.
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
    // The import succeeds and still reports the shape it passed over. The whole text is compared,
    // so any second message would fail here.
    EXPECT_EQ(Caixes(), "Objects not imported because they had no coordinates: 1;");
    CapaLlegida c = Llegeix("sup", true);
    ASSERT_EQ(c.pols.size(), 4u); // polygon 0 and three shapes
    EXPECT_EQ(c.cap_pol.flags, VEC_POL_INDEPENDENTS | VEC_POL_GRUPS);
    EXPECT_EQ(c.pols[0].r.N_ARCS, 0u);
    EXPECT_EQ(c.pols[0].r.AREA, 0.0);
    // Rings: one arc each, the outer ones flagged, holes after.
    const PoligonLlegit &p1 = c.pols[1];
    // Three rings are three arcs, of which one is exterior. The list entries below tell them apart
    // by bit 0x01, set for the outer ring and clear for both holes; bit 0x02 is set in all three.
    EXPECT_EQ(p1.r.N_ARCS, 3u);
    EXPECT_EQ(p1.r.NArcsExterior, 1);
    EXPECT_EQ(p1.r.N_POLIG, 3u);
    ASSERT_EQ(p1.llista.size(), 3u);
    EXPECT_EQ(p1.llista[0].flags, 0x03);
    EXPECT_EQ(p1.llista[1].flags, 0x02);
    EXPECT_EQ(p1.llista[2].flags, 0x02);
    // 100 less the holes of 1 and 6 leaves 93.
    EXPECT_NEAR(p1.r.AREA, AreaGeos({exterior, forat1, forat2}), 1e-9);
    EXPECT_EQ(c.pols[2].r.NArcsExterior, 2);
    // GEOS is asked for each outer ring separately and the areas are added: 100 + 12 = 112.
    EXPECT_NEAR(c.pols[2].r.AREA, AreaGeos({exterior}) + AreaGeos({illa}), 1e-9);
    EXPECT_NEAR(c.pols[3].r.AREA, AreaGeos({antimeridia}), 1e-9);
    // Every arc's right side is its polygon, within the polygons written.
    ASSERT_EQ(c.costats.size(), 6u);
    // One entry per arc in file order: three rings of polygon 1, two of polygon 2 and one of
    // polygon 3. The left side is 0, the universe polygon, for all of them.
    const int32_t drets[] = {1, 1, 1, 2, 2, 3};
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(c.costats[i].PolEsquerre, 0);
        EXPECT_EQ(c.costats[i].PolDret, drets[i]) << i;
    }
    // The vertices of the hole as the GeoJSON has them (ogr2ogr writes holes counter-clockwise).
    ASSERT_EQ(c.arcs[1].v.size(), forat1.size());
    // Only the range of X is compared, so the check does not depend on the vertex the ring starts
    // at or on its direction. Arc 1 is the first hole, whose X goes from 1 to 2.
    double x_min = 1e9, x_max = -1e9;
    for (auto &q : c.arcs[1].v) x_min = std::min(x_min, q.x), x_max = std::max(x_max, q.x);
    EXPECT_EQ(x_min, 1.0);
    EXPECT_EQ(x_max, 2.0);
    // P.dbf: record 0 blank, the null shape passed over; the shapefile's AREA becomes AREA2.
    std::string tot;
    for (auto &l : Ogrinfo("supP.dbf")) tot += l + "\n";
    EXPECT_NE(tot.find("AREA2 (Integer) = 7"), std::string::npos) << tot;
    // 8 is the value of the shape without geometry, so its record must not reach the table.
    EXPECT_EQ(tot.find("AREA2 (Integer) = 8"), std::string::npos) << tot;
    EXPECT_NE(tot.find("AREA2 (Integer) = 9"), std::string::npos) << tot;
    EXPECT_NE(tot.find("ID_GRAFIC (Integer) = 3"), std::string::npos) << tot;
    // Positions in the text stand for record order: "a" must lie between the numbers 1 and 2, and
    // "c" before 3. A text that is missing gives npos, the largest value, and fails the comparison
    // as well.
    size_t t = tot.find("t (String) = a");
    size_t id1 = tot.find("ID_GRAFIC (Integer) = 1");
    size_t id2 = tot.find("ID_GRAFIC (Integer) = 2");
    EXPECT_TRUE(id1 < t && t < id2) << tot;
    EXPECT_LT(tot.find("t (String) = c"), tot.find("ID_GRAFIC (Integer) = 3")) << tot;
}

TEST_F(ImportaShp, ThreeDimensionalLinesAndMeasures)
{
    // The first two vertices differ only in Z, so a test for repeated vertices that looked at X
    // and Y alone would drop one of them.
    Shapefile("z", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"a":1},"geometry":{"type":"LineString","coordinates":[[0,0,10],[0,0,10.5],[3,4,11]]}}]})");
    ASSERT_EQ(Importa("z", "z3"), 0) << Caixes();
    CapaLlegida c = Llegeix("z3", false);
    // Masked because the header may carry other flags beside VEC_3D.
    EXPECT_EQ(c.cap_arc.flags & VEC_3D, VEC_3D);
    ASSERT_EQ(c.arcs.size(), 1u);
    // Equal in X and Y, Z 10 and 10.5: both kept.
    EXPECT_EQ(c.arcs[0].v.size(), 3u);
    FILE *f = fopen((dir + "/z3.arc").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    CAPCALERA_VECTOR cap;
    ASSERT_EQ(LlegeixCapcaleraVector(f, "arc", &cap), 0);
    // The reads depend on each other: the header first, then the arc records, which the reading of
    // the Z section takes as input. Both arrays belong to the caller and are released with free.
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
    // The table needs its one record, because an import with fewer records than shapes is refused.
    // Both files are closed before importing so that shapelib has written them out completely.
    DBFHandle d = DBFCreate((dir + "/m").c_str());
    DBFAddField(d, "a", FTInteger, 5, 0);
    DBFWriteIntegerAttribute(d, 0, 0, 1);
    DBFClose(d);
    // Clears the messages of the first import, so that the comparison below sees only those of the
    // measured line.
    tvtest::ResetUser();
    EXPECT_EQ(Importa("m", "m2"), 0) << Caixes();
    EXPECT_EQ(Llegeix("m2", false).arcs.size(), 1u);
    EXPECT_EQ(Caixes(), "This file contains a measure for each vertex.  The vertex measures will not be imported.;");
}

TEST_F(ImportaShp, PointsMultiPointsNullsAndCodePages)
{
    // The same texts are written in two encodings and must read back alike. Each point of a
    // multipoint becomes a point with a copy of the attributes: 3 + 2 points make 5 records, and
    // the null shape adds none.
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
        // The coordinates are read straight after the header as x, y pairs of doubles. The input
        // counts from 1 to 10, so the value at index i must be i + 1, which checks order and
        // position together.
        ASSERT_EQ(fread(xy, 8, 10, f), 10u);
        fclose(f);
        for (int i = 0; i < 10; i++) EXPECT_EQ(xy[i], i + 1.0) << cp;
        std::string tot;
        for (auto &l : Ogrinfo(nom + "_outT.dbf")) tot += l + "\n";
        size_t a = 0;
        for (const char *esperat : {"Lleida à", "Lleida à", "Lleida à", "Ñandú", "Ñandú"}) {
            a = tot.find(std::string("nom (String) = ") + esperat, a);
            ASSERT_NE(a, std::string::npos) << cp << ": " << esperat << "\n" << tot;
            // Steps past the match, so that an equal text has to be found in a later record and
            // three "Lleida à" need three records.
            a++;
        }
        EXPECT_EQ(tot.find("buit"), std::string::npos) << tot;
    }
}

TEST_F(ImportaShp, EllipsoidalLengthsOfProjectedLinesAgreeWithGeod)
{
    // Stops at once with a clear message when the tools are absent, instead of failing later on
    // empty output.
    ASSERT_EQ(tvtest::CommandOutput("command -v cs2cs >/dev/null && command -v geod >/dev/null && echo si"), "si\n")
        << "cs2cs and geod (proj-bin) are needed for the geodesic lengths";
    const std::vector<std::vector<PUNT_2D>> linies = {{{430000, 4580000}, {431000, 4581000}, {431500, 4580000}},
                                                      {{300000, 4700000}, {300000, 4720000}}};
    std::vector<std::vector<std::vector<PUNT_2D>>> formes;
    for (auto &l : linies) formes.push_back({l});
    EscriuShp(dir + "/utm", SHPT_ARC, formes, 2);
    // The projection file is what lets the import compute ellipsoidal lengths; its zone and datum
    // correspond to the zone 31 and GRS80 given to cs2cs below.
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
        // Twelve decimals, because these texts also carry degrees: six decimals of a degree are
        // about 0.1 m on the ground, coarser than the 0.01 tolerance of the comparison.
        auto Txt = [](double v) {
            char b[64];
            snprintf(b, sizeof b, "%.12f", v);
            return std::string(b);
        };
        // The backslash and the n reach the shell as two characters, and its printf turns them
        // into the line break between points.
        for (auto &p : linies[i]) entrada += Txt(p.x) + " " + Txt(p.y) + "\\n";
        const std::string geo = tvtest::CommandOutput(
            "printf '" + entrada +
            "' | cs2cs -f %.12f +proj=utm +zone=31 +ellps=GRS80 +to +proj=longlat +ellps=GRS80");
        std::vector<std::pair<double, double>> lonlat;
        // %n tells how much of the line the two numbers took; the rest, such as a height, is
        // skipped up to the line break. The loop ends at the end of the text or at a line without
        // two numbers, and the count check below catches a short result.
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
            // geod takes latitude before longitude, while cs2cs printed longitude first, hence
            // second before first. With -I it prints the two azimuths and then the distance, the
            // third column taken by awk.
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
    // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used in
    // a function that returns one.
    EXPECT_EQ(tvtest::CommandOutput("/usr/bin/python3 -c 'import dbfread' 2>/dev/null && echo si"), "si\n")
        << "dbfread (python3-dbfread) is needed to read the tables back";
    tvtest::WriteFile(dir + "/camp_dbfread.py", "import sys, dbfread\n"
                                                "for r in dbfread.DBF(sys.argv[1], load=True): print(repr(r[sys.argv[2]]))\n");
    // Errors of the script are merged into its output, so a failed read shows up in the comparison
    // as text instead of as an empty list.
    std::string t = tvtest::CommandOutput("/usr/bin/python3 '" + dir + "/camp_dbfread.py' '" + dir + "/" + dbf + "' '" +
                                          camp + "' 2>&1");
    std::filesystem::remove(dir + "/camp_dbfread.py");
    std::vector<std::string> v;
    // Splits at line breaks. A last line without one is closed at the end of the text, so "a\nb"
    // gives "a" and "b", and a final line break adds no empty entry.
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
    // The source table is checked first, so a difference in what ogr2ogr wrote is not taken for
    // one of the import. 45678901.125 is the tightest value: 8 digits, the point and 15 decimals
    // are exactly 24 characters.
    const std::vector<std::string> font = CampDbfreadImportaShp(dir, "rl.dbf", "v");
    ASSERT_EQ(font, (std::vector<std::string>{"123456.25", "-12345.5", "45678901.125", "0.5", "None"}));
    ASSERT_EQ(Importa("rl", "rlo"), 0) << Caixes();
    EXPECT_EQ(Caixes(), "");
    EXPECT_EQ(CampDbfreadImportaShp(dir, "rloT.dbf", "v"), font);
}

TEST_F(ImportaShp, Windows1252CodePageFilesAsGdalAndOthersWriteThem)
{
    // The curly quotes and the euro sign have codes in Windows-1252 that are control characters in
    // ISO 8859-1, so they reveal a table read with the wrong one of the two.
    Shapefile("cp", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"nom":"Lleida à è ñ"},"geometry":{"type":"Point","coordinates":[1,2]}},
{"type":"Feature","properties":{"nom":"“Preu” 5 €"},"geometry":{"type":"Point","coordinates":[3,4]}}]})",
              "-lco ENCODING=CP1252");
    // Only the .cpg text changes between passes; the bytes of the table stay the same. The
    // spellings vary in prefix, separator and case, and the last has a space before it and a line
    // break after.
    for (const char *cpg : {"1252", "CP1252", "cp1252", "ANSI 1252", "windows-1252", "WINDOWS-1252", " Windows-1252\r\n"}) {
        tvtest::ResetUser();
        tvtest::WriteFile(dir + "/cp.cpg", cpg);
        ASSERT_EQ(Importa("cp", "cpo"), 0) << cpg << ": " << Caixes();
        EXPECT_EQ(CampDbfreadImportaShp(dir, "cpoT.dbf", "nom"), (std::vector<std::string>{"'Lleida à è ñ'", "'“Preu” 5 €'"})) << cpg;
    }
}

} // namespace importshp_prova
