// Triangulated networks: each cell whose centre lies in a triangle takes the plane through its three vertices
// at the centre, worked by hand from the plane z = x + 2y (+ 30); a missing Z or collinear vertices give the
// missing Z.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testenv.h"
#include "tirafila_ajuts.h"

namespace tirafila_triangles_prova {
namespace {

using tirafilatest::Graella;

struct Triangle {
    double x[3], y[3], z[3];
};

// The triangle over a 4 x 4 grid of unit cells by cell centre; its cells from the top.
std::vector<double> Rasteritza(const Triangle &t, ENTITAT_TIRAFILA *copia)
{
    const Graella g{0, 0, 4, 4, 1, 8};
    CONTEXT_TIRAFILA ct;
    InicialitzaContextTirafila(&ct);
    ct.mode = MODE_TIRAFILA_TRIANGLES;
    ct.tipus_capa = 0;
    ct.flags = TIRAFILA_SOBREESCRIU | TIRAFILA_CENTRE;
    ct.doc = tirafilatest::FesDocTirafila(g);
    std::vector<PUNT_2D> anell;
    for (int k = 0; k < 4; k++) anell.push_back({t.x[k % 3], t.y[k % 3]});
    tirafilatest::CarregaEntitatsTirafila(ct, {{{anell}, 0}});
    ENTITAT_TIRAFILA &e = ct.entitats[0];
    e.z = (double *)malloc(4 * sizeof(double));
    for (int k = 0; k < 4; k++) e.z[k] = t.z[k % 3];
    e.valor = NODATA_TIRAFILA;
    e.valor2 = -NODATA_TIRAFILA;
    std::vector<double> graella, fila(g.C);
    ct.fila = fila.data();
    EXPECT_EQ(InstallaRutinesTirafila(&ct), 0);
    for (int32_t r = 0; r < g.R; r++) {
        std::fill(fila.begin(), fila.end(), NODATA_TIRAFILA);
        EXPECT_EQ(ProcessaFilaTirafila(&ct, r), 0);
        graella.insert(graella.end(), fila.begin(), fila.end());
    }
    *copia = e;
    // The grid's range is that of the Z written, not of the features' values.
    EXPECT_EQ(CompletaDocRasterTirafila(&ct), 0);
    if (e.n_celles > 0 && e.valor != NODATA_TIRAFILA) {
        EXPECT_EQ(ct.doc->ValorMinim, e.valor2);
        EXPECT_EQ(ct.doc->ValorMaxim, e.valor);
    }
    FinalitzaTirafila(&ct);
    AlliberaContextTirafila(&ct);
    return graella;
}

TEST(TirafilaTriangles, PlaneAtCellCentres)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    // Inside x + y < 4.2: cells (column i, row r from the top) with i + (3 - r) <= 3.
    ENTITAT_TIRAFILA e;
    std::vector<double> v = Rasteritza({{0, 4.2, 0}, {0, 0, 4.2}, {0, 4.2, 8.4}}, &e);
    const double N = NODATA_TIRAFILA;
    const std::vector<double> esperat = {7.5, N,   N,   N,   // y 3.5
                                         5.5, 6.5, N,   N,   // y 2.5
                                         3.5, 4.5, 5.5, N,   // y 1.5
                                         1.5, 2.5, 3.5, 4.5};  // y 0.5
    for (size_t k = 0; k < esperat.size(); k++) {
        if (esperat[k] == N) EXPECT_TRUE(EsNoDataTirafila(v[k])) << "cell " << k;
        else EXPECT_NEAR(v[k], esperat[k], 1e-12) << "cell " << k;
    }
    EXPECT_EQ(e.n_celles, 10);
    EXPECT_NEAR(e.valor, 7.5, 1e-12);
    EXPECT_NEAR(e.valor2, 1.5, 1e-12);
    EXPECT_EQ(e.n_celles2, 0);

    // A triangle over the whole grid: rows without crossings inside the grid take the plane all the same.
    v = Rasteritza({{-10, 30, -10}, {-10, -10, 30}, {0, 40, 80}}, &e);
    for (int32_t r = 0; r < 4; r++)
        for (int32_t j = 0; j < 4; j++) EXPECT_NEAR(v[r * 4 + j], (j + 0.5) + 2 * (3.5 - r) + 30, 1e-12);
    EXPECT_EQ(e.n_celles, 16);
    EXPECT_EQ(tvtest::User().boxes.size(), 0u);
}

TEST(TirafilaTriangles, MissingZGivesTheMissingZAndNoRange)
{
    ENTITAT_TIRAFILA e;
    const std::vector<double> v = Rasteritza({{0, 4.2, 0}, {0, 0, 4.2}, {0, Z_SENSE_VALOR_TIRAFILA, 8.4}}, &e);
    EXPECT_EQ(v[12], Z_SENSE_VALOR_TIRAFILA);
    EXPECT_EQ(e.n_celles, 10);
    EXPECT_EQ(e.valor, NODATA_TIRAFILA);
    EXPECT_EQ(e.valor2, -NODATA_TIRAFILA);
}

TEST(TirafilaTriangles, CollinearPointsHaveNoPlane)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    const double p[3][3] = {{0, 0, 1}, {1, 1, 2}, {3, 3, 5}};
    const double x = 0.5, y = 0.25;
    double z = 0;
    EXPECT_EQ(CalculaZPlaTriangleTirafila(p, &x, &y, &z), 0);
    EXPECT_EQ(z, Z_SENSE_VALOR_TIRAFILA);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Singular matrix in a descomposition.");
    const double q[3][3] = {{0, 0, 1}, {2, 0, 3}, {0, 4, 9}};  // z = 1 + x + 2y
    EXPECT_EQ(CalculaZPlaTriangleTirafila(q, &x, &y, &z), 1);
    EXPECT_NEAR(z, 2.0, 1e-12);
}

}  // namespace
}  // namespace tirafila_triangles_prova
