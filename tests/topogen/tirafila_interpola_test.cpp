// Values at points and at vertices read through the window of rows around each row: the points the kernels
// leave unread, the refused reading rules, the values at vertices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testenv.h"
#include "tirafila_ajuts.h"

namespace tirafila_interpola_prova {
namespace {

using tirafilatest::Entitat;
using tirafilatest::Graella;

TEST(TirafilaInterpola, PointsBeyondTheWindowAreNotReadButByTheNearestCell)
{
    // A 4 x 3 grid of unit cells: a point on the west edge, one a hair west of it, one on the east edge, one
    // on the top edge of row 0 and one on the bottom edge of the grid.
    const Graella g{0, 0, 4, 3, 1, 8};
    const std::vector<double> raster = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<Entitat> es = {{{{{0, 1.5}}}, 0}, {{{{-1e-16, 1.5}}}, 0}, {{{{4, 1.5}}}, 0},
                                     {{{{0.5, 3}}}, 0},  {{{{2.5, 0}}}, 0}};
    struct Cas {
        uint32_t flags;
        std::vector<int32_t> llegits;
    } casos[] = {
        // The nearest cell reads a point a hair beyond the west edge as the nearest method allows; never the
        // east edge or the grid's bottom edge (the band of the last row does not hold it).
        {TIRAFILA_CENTRE, {1, 1, 0, 1, 0}},
        {TIRAFILA_MAJORIA, {1, 0, 0, 1, 0}},
        {TIRAFILA_TOTES_CELLES, {1, 0, 0, 1, 0}},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.flags);
        int32_t h = 0;
        std::vector<ENTITAT_TIRAFILA> r;
        ASSERT_TRUE(tirafilatest::LlegeixPuntsAmbFinestraTirafila(g, raster, es, c.flags, &r, &h));
        for (size_t k = 0; k < es.size(); k++) EXPECT_EQ(r[k].n_celles, c.llegits[k]) << "point " << k;
    }
}

// Bilinear reading of a 2-row raster, each row handed to the row step as it is read: the first row only
// fills the window; the second has both rows read at their centres, the last through the extra step.
TEST(TirafilaInterpola, RowsEnterTheWindowAsTheyAreRead)
{
    const Graella g{0, 0, 3, 2, 1};
    const double files[2][3] = {{10, 20, 30}, {40, 50, 60}};
    CONTEXT_TIRAFILA ct;
    InicialitzaContextTirafila(&ct);
    ct.mode = MODE_TIRAFILA_VALOR_PUNTS;
    ct.tipus_capa = 3;
    ct.flags = TIRAFILA_MAJORIA;
    ct.doc = tirafilatest::FesDocTirafila(g);
    tirafilatest::CarregaEntitatsTirafila(ct, {{{{{1.5, 1.5}}}, 0}, {{{{1.5, 0.5}}}, 0}});
    for (uint32_t i = 0; i < ct.n_entitats; i++) ct.entitats[i].valor = NODATA_TIRAFILA;
    ASSERT_EQ(InstallaRutinesTirafila(&ct), 0);
    ASSERT_EQ(ct.semi_finestra, 1);
    ASSERT_EQ(PreparaFinestraTirafila(&ct), 0);
    std::vector<double> fila(files[0], files[0] + 3);
    ct.fila = fila.data();
    ASSERT_EQ(ProcessaFilaTirafila(&ct, 0), 0);
    EXPECT_EQ(ct.entitats[0].n_celles, 0);
    EXPECT_EQ(ct.entitats[1].n_celles, 0);
    fila.assign(files[1], files[1] + 3);
    ASSERT_EQ(ProcessaFilaTirafila(&ct, 1), 0);
    EXPECT_EQ(ct.entitats[0].n_celles, 1);
    EXPECT_EQ(ct.entitats[0].valor, 20);
    EXPECT_EQ(ct.entitats[1].n_celles, 1);
    EXPECT_EQ(ct.entitats[1].valor, 50);
    // The caller's row is the caller's: the step only copied it.
    EXPECT_EQ(ct.fila, fila.data());
    EXPECT_EQ(fila, std::vector<double>(files[1], files[1] + 3));
    FinalitzaTirafila(&ct);
    ct.fila = nullptr;
    AlliberaContextTirafila(&ct);
}

// The four-neighbour rule: the cell itself at a cell centre; elsewhere the value of the 2 x 2 cells around
// the point with the largest sum of inverse distances to their centres.
TEST(TirafilaInterpola, FourNeighboursTakeTheWeightedMajority)
{
    // A 3 x 3 grid of unit cells, rows from the top: 1 1 2 / 1 2 2 / 3 3 3.
    const Graella g{0, 0, 3, 3, 1, 8};
    const std::vector<double> raster = {1, 1, 2, 1, 2, 2, 3, 3, 3};
    const std::vector<Entitat> es = {
        {{{{1.5, 1.5}}}, 0}, // the centre of the middle cell: 2 itself
        {{{{1.0, 2.0}}}, 0}, // the corner of 1, 1 / 1, 2: three ones at equal distance outweigh the two
        {{{{1.9, 1.1}}}, 0}, // near the centre of the cell 2 of the middle row, among 2, 2 / 3, 3
        {{{{0.5, 2.5}}}, 0}, // the centre of the top-left cell
    };
    int32_t h = 0;
    std::vector<ENTITAT_TIRAFILA> r;
    ASSERT_TRUE(tirafilatest::LlegeixPuntsAmbFinestraTirafila(g, raster, es, 0x80000u, &r, &h));
    EXPECT_EQ(h, 1);
    const double esperats[] = {2, 1, 2, 1};
    for (size_t k = 0; k < es.size(); k++) {
        ASSERT_EQ(r[k].n_celles, 1) << "point " << k;
        EXPECT_EQ(r[k].valor, esperats[k]) << "point " << k;
    }
}

TEST(TirafilaInterpola, RefusedReadingRules)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    for (uint32_t flags : {0x100000u}) {
        tvtest::ResetUser();
        CONTEXT_TIRAFILA ct;
        InicialitzaContextTirafila(&ct);
        ct.mode = MODE_TIRAFILA_VALOR_PUNTS;
        ct.flags = flags;
        ct.doc = tirafilatest::FesDocTirafila({0, 0, 4, 3, 1, 8});
        EXPECT_EQ(InstallaRutinesTirafila(&ct), 1);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_EQ(tvtest::User().boxes[0].text, "Still not implemented.");
        AlliberaContextTirafila(&ct);
    }
}

TEST(TirafilaInterpola, ValuesAtVertices)
{
    // A 4 x 3 grid of unit cells, 1 to 12 from the top row, cell (row 2, column 1) without data.
    const Graella g{0, 0, 4, 3, 1, 8};
    std::vector<double> raster = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    raster[9] = NODATA_TIRAFILA;
    const std::vector<PUNT_2D> anell = {{0.5, 2.5}, {3.5, 2.5}, {3.5, 0.5}, {1.5, 0.5}, {0.5, 2.5}};
    struct Cas {
        int32_t tipus_capa;
        uint32_t flags;
        std::vector<PUNT_2D> vertexs;
        std::vector<double> esperat;
        int32_t llegits;
    } casos[] = {
        // Nearest cell: the cell without data gives the missing Z; the closing vertex takes the first's value.
        {4, TIRAFILA_CENTRE, anell, {1, 4, 12, Z_SENSE_VALOR_TIRAFILA, 1}, 5},
        // Bilinear at cell centres: the cells' own values.
        {4, TIRAFILA_MAJORIA, {{1.5, 1.5}, {2.5, 1.5}, {1.5, 1.5}}, {6, 7, 6}, 3},
        // A line's vertex beyond the grid is not read and keeps the missing Z.
        {5, TIRAFILA_CENTRE, {{2.5, 1.5}, {9, 9}, {3.5, 0.5}}, {7, Z_SENSE_VALOR_TIRAFILA, 12}, 2},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.flags);
        CONTEXT_TIRAFILA ct;
        InicialitzaContextTirafila(&ct);
        ct.mode = MODE_TIRAFILA_VALOR_VERTEXS;
        ct.tipus_capa = c.tipus_capa;
        ct.flags = c.flags;
        ct.doc = tirafilatest::FesDocTirafila(g);
        tirafilatest::CarregaEntitatsTirafila(ct, {{{c.vertexs}, 0}});
        ASSERT_EQ(CreaValorsVertexsTirafila(&ct.entitats[0]), 0);
        ASSERT_EQ(InstallaRutinesTirafila(&ct), 0);
        ASSERT_EQ(PreparaFinestraTirafila(&ct), 0);
        std::vector<double> fila((size_t)g.C);
        ct.fila = fila.data();
        for (int32_t f = 0; f < g.R; f++) {
            std::copy(raster.begin() + (ptrdiff_t)f * g.C, raster.begin() + (ptrdiff_t)(f + 1) * g.C, fila.begin());
            ASSERT_EQ(ProcessaFilaTirafila(&ct, f), 0);
        }
        const double *v = (const double *)ct.entitats[0].acumulador;
        for (size_t k = 0; k < c.esperat.size(); k++) EXPECT_EQ(v[k], c.esperat[k]) << "vertex " << k;
        EXPECT_EQ(ct.entitats[0].n_celles, c.llegits);
        AlliberaContextTirafila(&ct);
    }
}

}  // namespace
}  // namespace tirafila_interpola_prova
