// Vertices of Oracle Spatial geometries read from rows of text: repeated vertices, rectangles, keys whose
// rows run across blocks, and keys whose rows come out of step, read from the stand-in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "general/memoria.h"
#include "oracle_pg.h"
#include "sdo/sdo_geometria.h"
#include "sdo/sdo_intern.h"
#include "sdo/sdo_slots.h"
#include "sdo/sdotop.h"

using namespace oracletest;

namespace {

// The reading calls grow these buffers through the pointers, so they must start null with capacity
// 0. The destructor returns them to the global allocator even when a failed ASSERT leaves the test
// early. A copy would free the same buffers twice.
struct Vertexs {
    PUNT_2D *v = nullptr;
    double *z = nullptr;
    uint32_t n = 0, capacitat = 0;
    ~Vertexs()
    {
        AlliberaMemoriaGlobal(v);
        AlliberaMemoriaGlobal(z);
    }
};

TEST(GeometriaSDO, RectangleIsAClosedRingFromTheFirstCorner)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    Vertexs a;
    PUNT_2D cantons[2] = {{0, 0}, {2, 4}};
    double zs[2] = {10, 20};
    ASSERT_EQ(RectangleSDO(cantons, zs, 2, &a.v, &a.z, &a.n, &a.capacitat, true), 0);
    ASSERT_EQ(a.n, 5u);
    // The ring goes up, right, down and back: both given corners are kept, and (0, 4) and (2, 0)
    // are made from their mixed coordinates.
    const PUNT_2D esperats[5] = {{0, 0}, {0, 4}, {2, 4}, {2, 0}, {0, 0}};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(a.v[i].x, esperats[i].x) << i;
        EXPECT_EQ(a.v[i].y, esperats[i].y) << i;
    }
    EXPECT_EQ(a.z[0], 10);
    EXPECT_EQ(a.z[2], 20);
    EXPECT_EQ(a.z[4], 10);
    // Vertices 1 and 3 have no Z of their own in the input, so they are held only to the range
    // between the two corners.
    for (int i : {1, 3}) {
        EXPECT_GE(a.z[i], 10) << i;
        EXPECT_LE(a.z[i], 20) << i;
    }
    // A count other than two corners is refused with 1, and the five vertices already in the
    // buffers stay.
    EXPECT_EQ(RectangleSDO(cantons, zs, 3, &a.v, &a.z, &a.n, &a.capacitat, true), 1);
    EXPECT_EQ(RectangleSDO(cantons, zs, 1, &a.v, &a.z, &a.n, &a.capacitat, true), 1);
    EXPECT_EQ(a.n, 5u);
    // Appending keeps what is there.
    ASSERT_EQ(AfegeixVertexsSDO(cantons, zs, 2, &a.v, &a.z, &a.n, &a.capacitat, true), 0);
    // 5 + 2 = 7, so the second corner, (2, 4) with Z 20, is now at index 6.
    ASSERT_EQ(a.n, 7u);
    EXPECT_EQ(a.v[6].y, 4);
    EXPECT_EQ(a.z[6], 20);
    EXPECT_EQ(a.v[0].x, 0);
}

// Key 1 runs from (1, 0.5) to (7000, 3500), long enough to outgrow one block of rows. Key 2
// repeats its first vertex, and key 3 is there to be asked out of turn.
const char kTaulesGeometria[] = R"SQL(
CREATE TABLE "GIS"."LINIES" ("ID" integer PRIMARY KEY, "GEOM" geometry);
INSERT INTO "GIS"."LINIES" VALUES
  (1, (SELECT ST_MakeLine(ST_MakePoint(i, i * 0.5) ORDER BY i) FROM generate_series(1, 7000) i)),
  (2, 'LINESTRING(0 0, 0 0, 5 5)'),
  (3, 'LINESTRING(9 9, 8 8)');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'LINIES', 'GEOM',
  ARRAY[ROW('X', 0, 8000, 0.005)::sdo_dim_element, ROW('Y', 0, 8000, 0.005)::sdo_dim_element], NULL);
)SQL";

class GeometriaSDOBase : public ProvaOracle {
  protected:
    CAPA_SDO capa;
    void SetUp() override
    {
        // The context is initialised before the first ASSERT because googletest runs TearDown even
        // after SetUp fails, and TancaCapaSDO then needs a context it can read.
        IniciaCapaSDO(&capa);
        ASSERT_TRUE(Prepara("geometria_sdo", kTaulesGeometria));
        ASSERT_TRUE(ObreCapa(&capa, "LINIES")) << ::testing::PrintToString(Caixes());
    }
    void TearDown() override { TancaCapaSDO(&capa); }
};

TEST_F(GeometriaSDOBase, RepeatedRowsGiveOneVertexOrEachRow)
{
    // Column 0 carries the key and columns 1 and 2 the coordinates, which is why both readers
    // below get 1 and 2.
    const char sql[] = "SELECT x.* FROM (VALUES ('2', '0', '0'), ('2', '0', '0'), ('2', '0', '0')) x";
    int32_t k = -1, j = -1;
    ASSERT_EQ(ExecutaConsultaSDO(capa.Connexio, sql, &k, &j, 10), 0);
    Vertexs a;
    uint32_t fila = 0;
    ASSERT_EQ(LlegeixVertexsSDO(3, capa.Connexio, (uint32_t)k, &fila, 1, 2, -1, &a.v, &a.z, &a.n, &a.capacitat, false), 0);
    // The three equal rows collapse into one vertex, yet the row position moves past all of them.
    EXPECT_EQ(a.n, 1u);
    EXPECT_EQ(fila, 3u);
    Vertexs b;
    // The row position goes back to 0 so that the second reader sees the same block, this time
    // with repetitions kept.
    fila = 0;
    uint32_t llegides = 0;
    int estat = 0;
    LlegeixVertexsClauSDO(&capa, nullptr, nullptr, k, &fila, 0, "2", 1, 2, -1, &llegides, &b.v, &b.z, &b.n, &b.capacitat,
                          false, &estat);
    EXPECT_EQ(estat, 2); // the block ended inside the key
    EXPECT_EQ(b.n, 3u);
    EXPECT_EQ(llegides, 3u);
    AlliberaDarreraConsultaSDO(capa.Connexio, &k, j);
}

TEST_F(GeometriaSDOBase, KeysAcrossBlocksAndOutOfStep)
{
    char *sql = nullptr;
    ASSERT_EQ(ConstrueixSelectVertexsClauSDO(&capa, nullptr, &sql), 0);
    std::string text = sql;
    AlliberaMemoriaGlobal(sql);
    // The order keeps the rows of a key together and puts the keys as 1, 2, 3, which the reading
    // by position below depends on.
    text += " ORDER BY KK.\"ID\"";
    int32_t k = -1, j = -1;
    ASSERT_EQ(ReexecutaConsultaSDO(capa.Connexio, text.c_str(), &k, &j), 0);
    uint32_t fila = 0, llegides = 0;
    size_t mida = 0;
    // Key 1's 7000 rows run across the first block of 5000.
    Vertexs u;
    ASSERT_EQ(LlegeixVertexsGeometriaSDO(&capa, text.c_str(), nullptr, &fila, &llegides, &k, false, "1", &j, &u.n,
                                         &u.capacitat, &u.v, &u.z, &mida),
              0)
        << ::testing::PrintToString(Caixes());
    // A block gives at most 5000 rows, so 2000 more must come from the next one. The position, the
    // rows read and the statement are passed by address to carry over between calls.
    ASSERT_EQ(u.n, 7000u);
    EXPECT_EQ(u.v[0].x, 1);
    EXPECT_EQ(u.v[6999].x, 7000);
    EXPECT_EQ(u.v[6999].y, 3500);
    // Key 3 asked before key 2: its rows are not at the cursor, and a query of its own reads them.
    Vertexs tres;
    ASSERT_EQ(LlegeixVertexsGeometriaSDO(&capa, text.c_str(), " WHERE KK.\"ID\" = 3", &fila, &llegides, &k, false, "3",
                                         &j, &tres.n, &tres.capacitat, &tres.v, &tres.z, &mida),
              0)
        << ::testing::PrintToString(Caixes());
    ASSERT_EQ(tres.n, 2u);
    EXPECT_EQ(tres.v[0].x, 9);
    EXPECT_EQ(tres.v[1].x, 8);
    // Key 2 is where the cursor stands; its repeated vertex stays.
    Vertexs dos;
    ASSERT_EQ(LlegeixVertexsGeometriaSDO(&capa, text.c_str(), nullptr, &fila, &llegides, &k, false, "2", &j, &dos.n,
                                         &dos.capacitat, &dos.v, &dos.z, &mida),
              0);
    // Reading key 3 by its own query left the cursor on key 2. Its vertices (0, 0), (0, 0), (5, 5)
    // count as three.
    EXPECT_EQ(dos.n, 3u);
    // The statement stays open across the three reads and is closed once the last key has been
    // taken.
    TancaConsultaSDO(capa.Connexio, &k, j);
}

} // namespace
