// Plane measures and matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "caixes.h"
#include "geometry/matriu.h"
#include "geometry/mesurpla.h"
#include "peer_geos.h"

namespace {

// Builds a matrix from nested braces, one inner list per row. The column count comes from the
// first row, so the outer list must not be empty and no later row may be longer than the first.
// The caller owns the result and frees it with AlliberaMatriu.
MATRIU *Fa(std::initializer_list<std::initializer_list<double>> files)
{
    MATRIU *m = CreaMatriu(int32_t(files.size()), int32_t(files.begin()->size()));
    int i = 0;
    for (auto &f : files) {
        int j = 0;
        for (double v : f) m->Valors[i][j++] = v;
        i++;
    }
    return m;
}

// What a routine writes to a stream, read back from a memory stream.
template <class F> std::string Escrit(F f)
{
    char *buf = nullptr;
    size_t mida = 0;
    // open_memstream allocates the buffer itself and stores its address and length through the two
    // pointers.
    FILE *flux = open_memstream(&buf, &mida);
    f(flux);
    // Closing has to come before the copy: buf and mida are only valid once the stream has been
    // flushed or closed. The buffer outlives the stream, which is why it is freed separately
    // below.
    fclose(flux);
    std::string s(buf, mida);
    free(buf);
    return s;
}

} // namespace

TEST(MesuresPla, SignedAreaOfRings)
{
    // Rings repeat their first vertex at the end, so a square takes five points. The usual
    // shoelace sum for this one is 0 - 1 - 1 + 0 = -2, half of it -1; AreaPoligonPla is expected
    // to give the opposite sign, positive for clockwise.
    PUNT_2D horari[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
    PUNT_2D antihorari[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    uint32_t n = 5;
    EXPECT_EQ(AreaPoligonPla(horari, &n, 1), 1);
    EXPECT_EQ(AreaPoligonPla(antihorari, &n, 1), -1);
    PUNT_2D lluny[5];
    for (int i = 0; i < 5; i++) lluny[i] = {horari[i].x + 1e6, horari[i].y + 1e6};
    EXPECT_EQ(AreaPoligonPla(lluny, &n, 1), 1);
    // Far from the origin the corner shift keeps the exact value where the plain formula loses it.
    for (int i = 0; i < 5; i++) lluny[i] = {horari[i].x * 0.1 + 1e9, horari[i].y * 0.1 + 1e9};
    // Doubles near 1e9 are about 1.2e-7 apart, so the 0.1 side is already off by up to 6e-8 in the
    // input. That moves the area by roughly 1.2e-8, hence a tolerance instead of equality.
    EXPECT_NEAR(AreaPoligonPla(lluny, &n, 1), 0.01, 1e-7);

    // Two rings stored one after the other, with their vertex counts in nn. The outer one is
    // clockwise and gives 4, the inner one runs the other way and gives -1, so the hole is
    // subtracted just by adding signed areas: 3.
    PUNT_2D dos[] = {{0, 0},     {0, 2},     {2, 2},     {2, 0},     {0, 0},
                     {0.5, 0.5}, {1.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}, {0.5, 0.5}};
    uint32_t nn[] = {5, 5};
    EXPECT_EQ(AreaPoligonPla(dos, nn, 2), 3);
    // With no rings the area is 0, whatever the arrays hold.
    EXPECT_EQ(AreaPoligonPla(dos, nn, 0), 0);
}

TEST(MesuresPla, AreaAndLengthMatchGeos)
{
    geotest::Geos geos;
    // The fixed seed repeats the same generator sequence on every run, so a failing ring can be
    // reproduced.
    std::mt19937 rng(21);
    // The scales shrink and enlarge both centre and radius, so areas run from about 1e-12 to 1e14
    // and the checks below have to be relative.
    for (double escala : {1e-6, 1.0, 1e7}) {
        for (int cas = 0; cas < 20; cas++) {
            // A star-shaped ring around a random centre: simple, so GEOS accepts it.
            std::uniform_real_distribution<double> d(0.2, 1.0), c(-1e3, 1e3);
            // Between 4 and 63 corners. With at least four, neighbouring corners are at most 90
            // degrees apart as seen from the centre, which keeps the centre inside.
            uint32_t n = 4 + rng() % 60;
            std::vector<PUNT_2D> anell(n + 1);
            double cx = c(rng) * escala, cy = c(rng) * escala;
            for (uint32_t i = 0; i < n; i++) {
                // The negative angle makes the ring run clockwise with y pointing up, the
                // direction that AreaPoligonPla counts as positive.
                double a = -2 * M_PI * i / n, r = d(rng) * escala;
                anell[i] = {cx + r * cos(a), cy + r * sin(a)};
            }
            // The first vertex is copied, not computed again at a full turn, because GEOS wants
            // the ends of a ring to be identical and cos and sin would round differently.
            anell[n] = anell[0];
            uint32_t nv = n + 1;
            GEOSGeometry *g = geos.Poligon(anell.data(), &nv, 1);
            ASSERT_TRUE(g);
            double area, longitud, ref_longitud;
            GEOSArea_r(geos.h(), g, &area);
            char ccw = 0;
            GEOSCoordSeq_isCCW_r(geos.h(), GEOSGeom_getCoordSeq_r(geos.h(), GEOSGetExteriorRing_r(geos.h(), g)), &ccw);
            double ours = AreaPoligonPla(anell.data(), &nv, 1);
            // GEOS returns an unsigned area, so the magnitude is compared here and the direction
            // separately through GEOSCoordSeq_isCCW_r. Both sides work on the same rounded
            // vertices, so only the rounding of the arithmetic is left to tolerate.
            EXPECT_NEAR(std::fabs(ours), area, 1e-12 * area) << escala;
            EXPECT_EQ(ours > 0, !ccw); // clockwise positive
            ASSERT_EQ(LongitudPolilinia(anell.data(), nv, &longitud), 0);
            GEOSLength_r(geos.h(), g, &ref_longitud);
            EXPECT_NEAR(longitud, ref_longitud, 1e-12 * ref_longitud);
            geos.Allibera(g);
        }
    }
}

TEST(MesuresPla, LengthIntegerAreaAndTriangles)
{
    // The segments measure 5 (a 3-4-5 triangle) and 4, so the open line is 9 long; the way back to
    // the start is not added.
    PUNT_2D p[] = {{0, 0}, {3, 4}, {3, 0}};
    double l = -1;
    EXPECT_EQ(LongitudPolilinia(p, 3, &l), 0);
    EXPECT_EQ(l, 9);
    EXPECT_EQ(LongitudPolilinia(p, 1, &l), 0);
    EXPECT_EQ(l, 0);
    // A value no length can have, to show that the call with zero points returns 1 and leaves the
    // output unwritten. A single point, in contrast, is a valid line of length 0.
    l = -1;
    EXPECT_EQ(LongitudPolilinia(p, 0, &l), 1);
    EXPECT_EQ(l, -1);

    PUNT_ENTER q[] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    uint32_t n = 5;
    POLIGON_ENTERS pe{q, &n, 1};
    EXPECT_EQ(AreaPoligonEnters(&pe), 100);
    // A missing polygon and a polygon without vertices both count as area 0, even when the ring
    // count says there are five points.
    EXPECT_EQ(AreaPoligonEnters(nullptr), 0);
    POLIGON_ENTERS buit{nullptr, &n, 1};
    EXPECT_EQ(AreaPoligonEnters(&buit), 0);
    // Coordinates whose products do not fit 32 bits still give the exact area.
    PUNT_ENTER g[] = {{0, 0}, {0, 2000000000}, {2000000000, 2000000000}, {2000000000, 0}, {0, 0}};
    POLIGON_ENTERS pg{g, &n, 1};
    // The side of 2e9 still fits a signed 32-bit coordinate, but its square 4e18 does not fit 32
    // bits. A double holds 4e18 exactly, so equality can be asked for.
    EXPECT_EQ(AreaPoligonEnters(&pg), 4e18);

    PUNT_3D a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0}, sense{0, 1, ALCADA_NO_DEFINIDA};
    EXPECT_EQ(AreaTriangle3D(&a, &b, &c), 0.5);
    EXPECT_NEAR(PerimetreTriangle3D(&a, &b, &c), 2 + std::sqrt(2.0), 1e-15);
    // One vertex with an undefined height is enough to make the result undefined, reported as the
    // value 2.9e301. It is the third vertex here and the first one in the perimeter call.
    EXPECT_EQ(AreaTriangle3D(&a, &b, &sense), 2.9e301);
    EXPECT_EQ(PerimetreTriangle3D(&sense, &b, &c), 2.9e301);
    // This triangle stands upright: its projection on the xy plane has no area, so 0.5 can only
    // come out if z takes part.
    PUNT_3D d{0, 0, 1};
    EXPECT_NEAR(AreaTriangle3D(&a, &b, &d), 0.5, 1e-15);
}

TEST(Matrius, CreationAndTextOutput)
{
    MATRIU *m = CreaMatriuZero(2, 3);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->NFiles, 2);
    EXPECT_EQ(m->NColumnes, 3);
    EXPECT_EQ(m->Valors[1][2], 0);
    // Rows follow each other in memory, so row 1 starts NColumnes = 3 doubles after row 0.
    EXPECT_EQ(&m->Valors[1][0], &m->Valors[0][0] + 3); // one block
    AlliberaMatriu(m);
    AlliberaMatriu(nullptr);

    MATRIU *a = Fa({{1, 2}, {3, 4}});
    // With a bare number as format the routine puts a space between values and none at the end of
    // a row. With a printf format, as in the next check, the text is applied to each value as it
    // stands, so its trailing space also appears before the newline.
    EXPECT_EQ(Escrit([&](FILE *f) { EscriuMatriu(a, f, "3"); }), "1.00 2.00\n3.00 4.00\n");
    EXPECT_EQ(Escrit([&](FILE *f) { EscriuMatriu(a, f, "%.1f "); }), "1.0 2.0 \n3.0 4.0 \n");
    AlliberaMatriu(a);
}

TEST(Matrius, StrongestCorrelations)
{
    geotest::IniciaCaixes();
    MATRIU *c = Fa({{1, 0.2, -0.9}, {0.2, 1, 0.5}, {-0.9, 0.5, 1}});
    // Pairs are ordered by absolute value, so -0.9 comes before 0.5 and 0.2. Variables are
    // numbered from 1, the diagonal is left out and each symmetric pair appears once. A last
    // argument of 0 lists them all; 1 and 2 below limit the number of lines.
    EXPECT_EQ(Escrit([&](FILE *f) { EXPECT_EQ(EscriuCorrelacionsMaximes(c, f, "%.2f", 0), 0); }),
              "Correlation of variables\t 1- 3\t-0.90\nCorrelation of variables\t 2- 3\t0.50\n"
              "Correlation of variables\t 1- 2\t0.20\n");
    EXPECT_EQ(Escrit([&](FILE *f) { EXPECT_EQ(EscriuCorrelacionsMaximes(c, f, "2", 1), 0); }),
              "Correlation of variables\t 1- 3\t-0.90\n");
    // With the numeric format a space separates consecutive values, so it follows -0.90 here but
    // not the last value.
    EXPECT_EQ(Escrit([&](FILE *f) { EXPECT_EQ(EscriuCorrelacionsMaximes(c, f, "2", 2), 0); }),
              "Correlation of variables\t 1- 3\t-0.90 \nCorrelation of variables\t 2- 3\t0.50\n");
    EXPECT_TRUE(geotest::Caixes().empty());
    MATRIU *r = Fa({{1, 2, 3}});
    // Here 0 means success and 1 failure, the reverse of the matrix operations tested below.
    EXPECT_EQ(EscriuCorrelacionsMaximes(r, stdout, "2", 0), 1);
    EXPECT_EQ(geotest::DarreraCaixa(), "The matrix is no square");
    AlliberaMatriu(c);
    AlliberaMatriu(r);
}

TEST(Matrius, OperationsAndTheirRefusals)
{
    geotest::IniciaCaixes();
    // The shapes matter more than the values: a, b and c are 2x3, t is 3x2, p and q are 2x2. The
    // refusals further down reuse them in combinations that do not fit.
    MATRIU *a = Fa({{1, 2, 3}, {4, 5, 6}}), *b = Fa({{6, 5, 4}, {3, 2, 1}}), *c = CreaMatriuZero(2, 3);
    MATRIU *t = CreaMatriuZero(3, 2), *p = CreaMatriuZero(2, 2), *q = CreaMatriuZero(2, 2);
    EXPECT_EQ(SumaMatrius(a, b, c), 1);
    EXPECT_EQ(c->Valors[1][2], 7);
    EXPECT_EQ(RestaMatrius(a, b, c), 1);
    EXPECT_EQ(c->Valors[0][0], -5);
    EXPECT_EQ(MultiplicaMatriuPerEscalar(2, a, c), 1);
    EXPECT_EQ(c->Valors[1][1], 10);
    EXPECT_EQ(TransposaMatriu(a, t), 1);
    EXPECT_EQ(t->Valors[2][1], 6);
    // The product of a and its transpose: 1+4+9 = 14, 4+10+18 = 32 and 16+25+36 = 77, and the
    // trace is 14+77 = 91.
    EXPECT_EQ(MultiplicaMatrius(a, t, p), 1);
    EXPECT_EQ(p->Valors[0][0], 14);
    EXPECT_EQ(p->Valors[0][1], 32);
    EXPECT_EQ(p->Valors[1][1], 77);
    EXPECT_EQ(TracaMatriu(p), 91);
    EXPECT_EQ(CopiaMatriu(p, q), 1);
    EXPECT_EQ(q->Valors[1][0], 32);
    // Copying a matrix onto itself succeeds, whereas the sum, the transpose and the products
    // refuse a result that is also an operand.
    EXPECT_EQ(CopiaMatriu(q, q), 1);
    EXPECT_TRUE(geotest::Caixes().empty());

    struct Refus {
        int resultat;
        std::string missatge;
    };
    // The refused call runs while the arguments are evaluated, so the last box is already its own
    // when the body compares the text.
    auto prova = [](int r, const std::string &m) {
        EXPECT_EQ(r, 0) << m;
        EXPECT_EQ(geotest::DarreraCaixa(), m);
    };
    // At this point c holds twice a, so the value is 2. It is compared again after all the
    // refusals that name c as destination.
    double abans = c->Valors[0][0];
    prova(TransposaMatriu(a, c), "Wrong size of the result matrix");
    prova(TransposaMatriu(p, p), "Result and origin matrix have to be different");
    prova(SumaMatrius(a, b, a), "Result and origin matrix have to be different");
    prova(SumaMatrius(a, p, c), "Invalid operation for matrices of different size (Columns).");
    // Both dimensions of t differ from those of a, yet the message speaks of rows: rows are
    // checked before columns.
    prova(RestaMatrius(a, b, t), "Invalid operation for matrices of different size (Rows).");
    prova(CopiaMatriu(a, t), "Invalid operation for matrices of different size (Rows).");
    MATRIU *a23 = CreaMatriuZero(2, 2);
    prova(CopiaMatriu(a, a23), "Invalid operation for matrices of different size (Columns).");
    prova(MultiplicaMatriuPerEscalar(1, c, c), "Result and origin matrix have to be different");
    prova(MultiplicaMatrius(a, b, p),
          "The number of columns in first matrix is different from the number of rows of second matrix.");
    // Here t is an operand as well as the result, but the size message is the one expected, so
    // sizes are checked before identity. The p, p, p call below has matching sizes and reaches the
    // identity refusal.
    prova(MultiplicaMatrius(a, t, t),
          "The number of rows in first matrix is different from the number of rows of product matrix.");
    prova(MultiplicaMatrius(a, t, c),
          "The number of columns in second matrix is different from the number of columns of product matrix.");
    prova(MultiplicaMatrius(p, p, p), "Result and origin matrix have to be different");
    // A trace of 0 is also a legitimate result, so the refusal can only be told apart by its
    // message.
    EXPECT_EQ(TracaMatriu(a), 0);
    EXPECT_EQ(geotest::DarreraCaixa(), "The matrix is no square");
    EXPECT_EQ(c->Valors[0][0], abans); // refused operations leave the destination alone
    for (MATRIU *m : {a, b, c, t, p, q, a23}) AlliberaMatriu(m);
}

TEST(Matrius, InverseAndDeterminants)
{
    geotest::IniciaCaixes();
    MATRIU *d = Fa({{2, 0}, {0, 3}}), *inv = CreaMatriuZero(2, 2);
    EXPECT_EQ(DeterminantMatriu(d, 1), 6);
    EXPECT_EQ(DeterminantMatriuEstesa(d, 1), 6.0L);
    EXPECT_EQ(InverteixMatriu(d, inv), 1);
    EXPECT_EQ(d->Valors[0][0], 2); // kept
    EXPECT_NEAR(inv->Valors[1][1], 1.0 / 3, 1e-16);
    EXPECT_EQ(inv->Valors[0][1], 0);
    // Nothing below relies on the values of d after this call: its next use is a call that is
    // refused because of r.
    EXPECT_EQ(DeterminantMatriuDestructiu(d), 6);
    EXPECT_TRUE(geotest::Caixes().empty());

    MATRIU *s = Fa({{1, 2}, {2, 4}});
    // 1*4 - 2*2 = 0. A singular matrix gives the undefined value 2.9e301, not 0, and the second
    // argument decides whether a box is shown as well.
    EXPECT_EQ(DeterminantMatriu(s, 1), 2.9e301);
    EXPECT_EQ(geotest::DarreraCaixa(), "Singular matrix in a descomposition.");
    // Clears the recorded boxes, so that the empty check below speaks only of the silent calls.
    tvtest::ResetUser();
    EXPECT_EQ(DeterminantMatriu(s, 0), 2.9e301);
    EXPECT_EQ(DeterminantMatriuEstesa(s, 0), 1e4930L);
    EXPECT_TRUE(geotest::Caixes().empty());
    EXPECT_EQ(InverteixMatriu(s, inv), 0);
    EXPECT_EQ(geotest::DarreraCaixa(), "Singular matrix in a descomposition.");

    MATRIU *r = Fa({{1, 2, 3}, {4, 5, 6}});
    tvtest::ResetUser();
    EXPECT_EQ(DeterminantMatriu(r, 0), 2.9e301);
    EXPECT_TRUE(geotest::Caixes().empty());
    // The destructive variant has no reporting argument and shows the box for a matrix that is not
    // square, where DeterminantMatriu with 0 stayed silent.
    EXPECT_EQ(DeterminantMatriuDestructiu(r), 2.9e301);
    EXPECT_EQ(geotest::DarreraCaixa(), "The matrix is no square");
    EXPECT_EQ(InverteixMatriu(r, inv), 0);
    EXPECT_EQ(InverteixMatriuDestructiva(d, r, 1), 0);

    // Beyond the range of the undefined marker: 1e299 and the explanation.
    MATRIU *gran = Fa({{1e200, 0}, {0, -1e200}});
    tvtest::ResetUser();
    // The product is -1e400, past the double limit of about 1.8e308. The returned 1e299 stays
    // below 2.9e301, so it cannot be mistaken for the undefined value.
    EXPECT_EQ(DeterminantMatriu(gran, 1), 1e299);
    std::string text = geotest::DarreraCaixa();
    // rfind with position 0 tests for a prefix: it returns 0 only if the text starts this way.
    EXPECT_EQ(text.rfind("\nThe determinant has a value of -1.000000E+400, higher than\na double precision number.", 0),
              0u)
        << text;
    EXPECT_NE(text.find("It will be truncated to 1.000000E+299\nIt is suggested"), std::string::npos) << text;
    // Both factors are widened before multiplying; in double the product would already have
    // overflowed to infinity.
    EXPECT_EQ(DeterminantMatriuEstesa(gran, 1), (long double)1e200 * -(long double)1e200);
    for (MATRIU *m : {d, inv, s, r, gran}) AlliberaMatriu(m);
}

TEST(Matrius, CorrelationFromCovariances)
{
    // Covariances in row order, the expected return value and the expected off-diagonal cell. In
    // the first case 2 / sqrt(4*9) = 1/3. A zero variance leaves the correlation undefined, giving
    // -9.99 and return value 2; a negative variance is refused with 0 and no matrix.
    struct Cas {
        std::vector<double> c;
        int resultat;
        double fora;
    } casos[] = {{{4, 2, 2, 9}, 1, 1.0 / 3}, {{0, 0, 0, 9}, 2, -9.99}, {{-1, 0, 0, 1}, 0, 0}};
    for (const Cas &k : casos) {
        MATRIU *c = Fa({{k.c[0], k.c[1]}, {k.c[2], k.c[3]}}), *r = nullptr;
        EXPECT_EQ(MatriuCorrelacioDeCovariancies(c, &r), k.resultat);
        if (k.resultat) {
            ASSERT_TRUE(r);
            EXPECT_EQ(r->Valors[0][0], 1);
            EXPECT_EQ(r->Valors[1][1], 1);
            EXPECT_NEAR(r->Valors[0][1], k.fora, 1e-15);
            EXPECT_EQ(r->Valors[1][0], r->Valors[0][1]);
        } else {
            EXPECT_EQ(r, nullptr);
        }
        // In the refused case r is still null, which AlliberaMatriu accepts.
        AlliberaMatriu(r);
        AlliberaMatriu(c);
    }
    MATRIU *no = Fa({{1, 2, 3}}), *r = nullptr;
    EXPECT_EQ(MatriuCorrelacioDeCovariancies(no, &r), 0);
    AlliberaMatriu(no);
}
