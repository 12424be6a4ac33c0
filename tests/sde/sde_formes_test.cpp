// The stand-in's shapes of rows, as the vendor's shape interface hands them: parts own subparts (rings, outer
// first), subparts own points. Counts and points compared with what PostGIS says of the same geometries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sde_pg.h"

using namespace sdetest;

namespace {

// Stores four geometries in PostGIS, reads them back through the FnSDE function table and checks
// that part, ring and point layout agree with PostGIS's own account. The fixture holds one layer
// context, initialised on construction and closed in TearDown before the base class cleans up. The
// test first builds one expected text per row with SQL, then fetches the rows from a stream,
// formats each shape the same way and compares the two.
class FormesSDE : public ProvaSDE {
  protected:
    CAPA_SDE capa;
    FormesSDE() { IniciaCapaSDE(&capa); }
    void TearDown() override
    {
        TancaCapaSDE(&capa);
        ProvaSDE::TearDown();
    }
};

} // namespace

TEST_F(FormesSDE, PolygonsWithHolesAndLinesAsPostgisCountsThem)
{
    ASSERT_TRUE(Prepara(
        "CREATE TABLE zones (objectid integer PRIMARY KEY, shape geometry);"
        "INSERT INTO zones VALUES"
        " (1, ST_GeomFromText('POLYGON((0 0, 10 0, 10 10, 0 10, 0 0), (4 4, 4 6, 6 6, 6 4, 4 4))')),"
        " (2, ST_GeomFromText('MULTIPOLYGON(((20 0, 30 0, 30 10, 20 0)), ((40 0, 50 0, 50 10, 40 10, 40 0),"
        " (42 2, 42 3, 43 3, 42 2), (45 5, 45 6, 46 6, 45 5)))')),"
        " (3, ST_GeomFromText('MULTILINESTRING((0 0, 1 1, 2 0), (5 5, 6 6))')),"
        " (4, ST_GeomFromText('LINESTRING(7 7, 8 9)'));"
        "INSERT INTO sde.layers VALUES (1, 'zones', 'shape', 8, 0);"));
    OmpleConnexio(&capa);
    CopiaCadenaAcotada(capa.Taula, "zones", sizeof capa.Taula);
    CopiaCadenaAcotada(capa.ColumnaEspacial, "shape", sizeof capa.ColumnaEspacial);
    ASSERT_EQ(ConnectaCapaSDE(&capa), 0);
    // PostGIS: parts, rings or pieces, points, and the points in order, per row.
    std::vector<std::string> esperat;
    for (int id = 1; id <= 4; id++) {
        // LIKE '%POLYGON' also matches MULTIPOLYGON, so rings are summed over the dumped parts;
        // lines count their pieces instead. Row 2 gives "2 4 17": two parts, 1 + 3 rings, 4 + 5 +
        // 4 + 4 points.
        std::string r = Psql(
            base, "SELECT ST_NumGeometries(shape) || ' ' || CASE WHEN GeometryType(shape) LIKE '%POLYGON' THEN"
                  " (SELECT sum(ST_NRings(d.geom)) FROM ST_Dump(shape) d) ELSE ST_NumGeometries(shape) END || ' ' ||"
                  " ST_NPoints(shape) || ' ' || (SELECT string_agg(ST_X(p.geom) || ' ' || ST_Y(p.geom), ',' ORDER BY"
                  " p.path) FROM ST_DumpPoints(shape) p) FROM zones WHERE objectid = " + std::to_string(id));
        esperat.push_back(r.substr(0, r.find('\n')));
    }
    SE_STREAM stream = nullptr;
    ASSERT_EQ(FnSDE.SE_stream_create(capa.Connexio, &stream), 0);
    int16_t columna = 0;
    int executat = 0;
    ASSERT_EQ(ConsultaRecompteSDE(&capa, nullptr, 0, &columna, stream, "shape", nullptr, nullptr, nullptr, 0, nullptr,
                                  &executat),
              1);
    SE_SHAPE forma = nullptr;
    ASSERT_EQ(FnSDE.SE_shape_create(nullptr, &forma), 0);
    std::vector<int32_t> tipus;
    for (int id = 1; id <= 4; id++) {
        // The nth fetch is compared with objectid n, so rows must arrive in the order they were
        // inserted.
        ASSERT_EQ(FnSDE.SE_stream_fetch(stream), 0);
        ASSERT_EQ(FnSDE.SE_stream_get_shape(stream, columna, forma), 0);
        int32_t t = 0, parts = 0, subparts = 0, n = 0;
        ASSERT_EQ(FnSDE.SE_shape_get_type(forma, &t), 0);
        tipus.push_back(t);
        ASSERT_EQ(FnSDE.SE_shape_get_num_parts(forma, &parts, &subparts), 0);
        // With 0, 0 the count must cover the whole shape, since it sizes the point arrays below.
        ASSERT_EQ(FnSDE.SE_shape_get_num_points(forma, 0, 0, &n), 0);
        // The extra slot keeps element 0 readable in the checks below even if a count came back as
        // zero.
        std::vector<int32_t> off_parts((size_t)parts + 1), off_subparts((size_t)subparts + 1);
        std::vector<SE_POINT> punts((size_t)n);
        std::vector<double> z((size_t)n), m((size_t)n);
        ASSERT_EQ(FnSDE.SE_shape_get_all_points(forma, 2, off_parts.data(), off_subparts.data(), punts.data(), z.data(),
                                                m.data()),
                  0);
        std::string text = std::to_string(parts) + " " + std::to_string(subparts) + " " + std::to_string(n) + " ";
        // The coordinates are small whole numbers, so %.17g prints them exactly as PostGIS does.
        for (int32_t i = 0; i < n; i++) text += (i ? "," : "") + FormataText("%.17g %.17g", punts[i].x, punts[i].y);
        EXPECT_EQ(text, esperat[id - 1]);
        // Each part starts at its first ring; rings follow one another.
        EXPECT_EQ(off_parts[0], 0);
        EXPECT_EQ(off_subparts[0], 0);
        // Part 0 is a single ring of 4 points, so part 1 starts at ring 1, whose 5 points begin at
        // 4; its first hole begins at 4 + 5 = 9.
        if (id == 2) {
            EXPECT_EQ(off_parts[1], 1);
            EXPECT_EQ(off_subparts[1], 4);
            EXPECT_EQ(off_subparts[2], 9);
        }
    }
    // Multipart rows report the simple type plus 256: 264 = 8 + 256 and 260 = 4 + 256.
    EXPECT_EQ(tipus, (std::vector<int32_t>{8, 264, 260, 4}));
    EXPECT_EQ(FnSDE.SE_stream_fetch(stream), SE_FINISHED);
    FnSDE.SE_shape_free(forma);
    // The stream was created on capa.Connexio, so it is freed before TearDown closes the context.
    EXPECT_EQ(FnSDE.SE_stream_free(stream), 0);
}
