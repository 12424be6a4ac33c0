// Linear systems and decompositions, compared with Eigen on the same inputs.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "caixes.h"
#include "geometry/algebra.h"
#include "geometry/matriu.h"

namespace {

using Eigen::MatrixXd;

// Owns one matrix that starts at zero. The two operators lend its pointer to the library calls,
// which fill or overwrite the values, while the release stays with the destructor.
struct Matriu {
    MATRIU *m;
    explicit Matriu(int32_t f, int32_t c) : m(CreaMatriuZero(f, c)) {}
    explicit Matriu(const MatrixXd &e) : m(CreaMatriuZero(int32_t(e.rows()), int32_t(e.cols())))
    {
        for (int i = 0; i < e.rows(); i++)
            for (int j = 0; j < e.cols(); j++) m->Valors[i][j] = e(i, j);
    }
    ~Matriu() { AlliberaMatriu(m); }
    // Copies the values out, so later calls that overwrite the MATRIU don't change what Eigen
    // compares.
    MatrixXd Eigen() const
    {
        MatrixXd e(m->NFiles, m->NColumnes);
        for (int i = 0; i < m->NFiles; i++)
            for (int j = 0; j < m->NColumnes; j++) e(i, j) = m->Valors[i][j];
        return e;
    }
    MATRIU *operator->() const { return m; }
    operator MATRIU *() const { return m; }
};

// Entries are drawn row by row from the caller's generator. A fixed seed repeats the same
// matrices, but adding or moving a call changes each matrix drawn after it.
MatrixXd Aleatoria(std::mt19937 &rng, int f, int c, double escala = 1)
{
    std::uniform_real_distribution<double> d(-escala, escala);
    MatrixXd e(f, c);
    for (int i = 0; i < f; i++)
        for (int j = 0; j < c; j++) e(i, j) = d(rng);
    return e;
}

// Row table with a row 0 and a position 0 that the 1-based solver leaves alone.
struct TaulaU1 {
    // One row and one column larger than the input: a 2x2 matrix becomes a 3x3 table, with e(0, 0)
    // at files[1][1]. Whatever the solver must not touch holds -777, so a stray write shows.
    std::vector<std::vector<double>> files;
    std::vector<double *> punters;
    TaulaU1(const MatrixXd &e)
    {
        files.assign(e.rows() + 1, std::vector<double>(e.cols() + 1, -777));
        for (int i = 0; i < e.rows(); i++)
            for (int j = 0; j < e.cols(); j++) files[i + 1][j + 1] = e(i, j);
        // Pointers are taken only once the rows have their final storage; resizing a row
        // afterwards would leave its pointer stale.
        for (auto &f : files) punters.push_back(f.data());
    }
    double **Taula() { return punters.data(); }
};

} // namespace

TEST(DescomposicioLU, SpecCasesAndSingularReport)
{
    geotest::IniciaCaixes();
    // The zero at [0][0] can't be a pivot, so the two rows must be exchanged; that single exchange
    // makes paritat -1. The system then reads x1 = 2 and x0 = 3, hence the answer {3, 2}.
    Matriu a(2, 2);
    a->Valors[0][1] = 1;
    a->Valors[1][0] = 1;
    int32_t index[2];
    double paritat;
    ASSERT_EQ(DescomposicioLU(a->Valors, 2, index, &paritat, 1), 1);
    EXPECT_EQ(paritat, -1);
    double b[] = {2, 3};
    SubstitucioLU(a->Valors, 2, index, b);
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(b[1], 2);
    EXPECT_TRUE(geotest::Caixes().empty());

    Matriu s(2, 2);
    // The second row is twice the first, so elimination leaves 4 - 2 * 2 = 0 as the last pivot.
    // The call returns 0 and leaves 1e-300 there in place of the zero.
    s->Valors[0][0] = 1, s->Valors[0][1] = 2, s->Valors[1][0] = 2, s->Valors[1][1] = 4;
    EXPECT_EQ(DescomposicioLU(s->Valors, 2, index, &paritat, 1), 0);
    EXPECT_EQ(s->Valors[1][1], 1e-300);
    EXPECT_EQ(geotest::Caixes(), std::vector<std::string>{"Singular matrix in a descomposition."});
    // A zero row is singular at once; without reporting nothing is shown.
    tvtest::ResetUser();
    Matriu z(3, 3);
    // The box of the previous case has been cleared, so an empty list shows that the last
    // argument, 0, kept this failure silent.
    EXPECT_EQ(DescomposicioLU(z->Valors, 3, index, &paritat, 0), 0);
    EXPECT_TRUE(geotest::Caixes().empty());
}

TEST(DescomposicioLU, SolvesLikeEigenOnRandomAndIllConditionedSystems)
{
    geotest::IniciaCaixes();
    std::mt19937 rng(11);
    for (int n : {1, 2, 5, 17, 40}) {
        for (double escala : {1e-200, 1.0, 1e200}) {
            MatrixXd e = Aleatoria(rng, n, n, escala);
            // Eigen's Random draws from the C library's rand, not from rng, so the seed above
            // doesn't fix the right-hand side.
            Eigen::VectorXd rhs = Eigen::VectorXd::Random(n);
            Eigen::VectorXd esperat = e.partialPivLu().solve(rhs);
            Matriu a(e);
            std::vector<int32_t> index(n);
            double paritat;
            ASSERT_EQ(DescomposicioLU(a->Valors, n, index.data(), &paritat, 1), 1);
            // The substitution works in place: x goes in as the right-hand side and comes out as
            // the solution.
            std::vector<double> x(rhs.data(), rhs.data() + n);
            SubstitucioLU(a->Valors, n, index.data(), x.data());
            for (int i = 0; i < n; i++)
                EXPECT_NEAR(x[i], esperat(i), 1e-8 * (1 + std::fabs(esperat(i)))) << n << " " << escala;
            // Determinant sign and size agree.
            if (escala == 1.0) {
                // A fresh copy is needed because a now holds the factors. Other scales are left
                // out because the determinant leaves the range of a double: for n = 2 at 1e200 it
                // is near 1e400. Dividing by Eigen's value checks sign and size together.
                Matriu d(e);
                EXPECT_NEAR(DeterminantMatriu(d, 1) / e.determinant(), 1.0, 1e-9) << n;
            }
        }
    }
    // Hilbert matrix of order 10: the solve is still backward stable (small residual).
    int n = 10;
    // Entries run from 1 at (0, 0) to 1/19 at (9, 9). The matrix is so ill-conditioned that two
    // good solvers may differ in many digits of x.
    MatrixXd h(n, n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) h(i, j) = 1.0 / (i + j + 1);
    Matriu a(h);
    std::vector<int32_t> index(n);
    double paritat;
    ASSERT_EQ(DescomposicioLU(a->Valors, n, index.data(), &paritat, 1), 1);
    Eigen::VectorXd rhs = Eigen::VectorXd::Ones(n);
    std::vector<double> x(rhs.data(), rhs.data() + n);
    SubstitucioLU(a->Valors, n, index.data(), x.data());
    Eigen::Map<Eigen::VectorXd> xv(x.data(), n);
    // The check therefore puts x back into the untouched h and measures what remains, instead of
    // comparing solutions.
    EXPECT_LT((h * xv - rhs).norm(), 1e-6);
    EXPECT_TRUE(geotest::Caixes().empty());
}

// Success is 0 and a singular matrix 1, the reverse of DescomposicioLU. The matrix is replaced by
// its inverse and the right-hand sides by the solutions: diag(2, 4) with {2, 8} gives diag(0.5,
// 0.25) and {1, 2}.
TEST(ResolGaussJordan, InverseAndSolutionsFromIndexOne)
{
    geotest::IniciaCaixes();
    MatrixXd d(2, 2);
    d << 2, 0, 0, 4;
    MatrixXd rhs(2, 1);
    rhs << 2, 8;
    TaulaU1 a(d), b(rhs);
    ASSERT_EQ(ResolGaussJordan(a.Taula(), 2, b.Taula(), 1), 0);
    EXPECT_EQ(a.files[1][1], 0.5);
    EXPECT_EQ(a.files[1][2], 0);
    EXPECT_EQ(a.files[2][2], 0.25);
    EXPECT_EQ(b.files[1][1], 1);
    EXPECT_EQ(b.files[2][1], 2);
    EXPECT_EQ(a.files[0][0], -777); // row 0 and position 0 untouched
    EXPECT_EQ(a.files[1][0], -777);

    std::mt19937 rng(3);
    for (int n : {3, 8, 25}) {
        MatrixXd e = Aleatoria(rng, n, n);
        MatrixXd r = Aleatoria(rng, n, 3);
        TaulaU1 ta(e), tb(r);
        ASSERT_EQ(ResolGaussJordan(ta.Taula(), n, tb.Taula(), 3), 0);
        // The references come from e and r, since the tables have been overwritten. The tolerances
        // grow with the norm, as a nearly singular draw has a large inverse.
        MatrixXd inv = e.inverse(), sol = e.fullPivLu().solve(r);
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < n; j++) EXPECT_NEAR(ta.files[i + 1][j + 1], inv(i, j), 1e-9 * (1 + inv.norm()));
            for (int j = 0; j < 3; j++) EXPECT_NEAR(tb.files[i + 1][j + 1], sol(i, j), 1e-9 * (1 + sol.norm()));
        }
    }
    EXPECT_TRUE(geotest::Caixes().empty());

    struct Cas {
        MatrixXd m;
    } singulars[] = {
        {MatrixXd::Zero(2, 2)}, {(MatrixXd(2, 2) << 1, 2, 2, 4).finished()}, {MatrixXd::Constant(2, 2, std::nan(""))}};
    // Boxes are cleared for each case because the comparison expects exactly one message in the
    // list.
    for (Cas &c : singulars) {
        tvtest::ResetUser();
        TaulaU1 ta(c.m), tb(MatrixXd::Ones(2, 1));
        EXPECT_EQ(ResolGaussJordan(ta.Taula(), 2, tb.Taula(), 1), 1);
        EXPECT_EQ(geotest::Caixes(), std::vector<std::string>{"Gauss-Jordan - Singular matrix."});
    }
}

TEST(ValorsSingulars, PythagorasAndSpecCase)
{
    EXPECT_EQ(Pitagores(3, 4), 5);
    EXPECT_EQ(Pitagores(0, 0), 0);
    EXPECT_EQ(Pitagores(-4, 3), 5);
    // Squaring 3e200 directly would overflow, so this fails for a plain sqrt(a * a + b * b). The
    // tolerance is about 2e-15 of the result.
    EXPECT_NEAR(Pitagores(3e200, 4e200), 5e200, 1e186);
    geotest::IniciaCaixes();
    MatrixXd d(2, 2);
    d << 3, 0, 0, 4;
    Matriu a(d), u(2, 2), w(2, 2), v(2, 2);
    ASSERT_EQ(MatriuDescomposicioValorsSingulars(a, u, w, v), 1);
    // The values come back as 3 and then 4, not in decreasing order; a comparison with a sorted
    // reference must sort them first.
    EXPECT_NEAR(w->Valors[0][0], 3, 1e-15);
    EXPECT_NEAR(w->Valors[1][1], 4, 1e-15);
    // A V too small for the right singular vectors is refused.
    Matriu petita(1, 1);
    EXPECT_EQ(MatriuDescomposicioValorsSingulars(a, u, w, petita), 0);
    EXPECT_EQ(geotest::DarreraCaixa(), "Wrong size of the result matrix");
}

TEST(ValorsSingulars, ReconstructsAndMatchesEigen)
{
    geotest::IniciaCaixes();
    std::mt19937 rng(5);
    struct Cas {
        int m, n;
    } mides[] = {{1, 1}, {3, 3}, {6, 4}, {12, 7}, {30, 30}};
    for (const Cas &c : mides) {
        MatrixXd e = Aleatoria(rng, c.m, c.n);
        // The third column is a combination of the first two, so one singular value is zero up to
        // rounding.
        if (c.n >= 3) e.col(2) = e.col(0) * 2 - e.col(1); // rank-deficient
        // For m rows and n columns, u is m x n while w and v are n x n: 12x7 needs 12x7, 7x7 and
        // 7x7.
        Matriu a(e), u(c.m, c.n), w(c.n, c.n), v(c.n, c.n);
        ASSERT_EQ(MatriuDescomposicioValorsSingulars(a, u, w, v), 1);
        MatrixXd U = u.Eigen(), W = w.Eigen(), V = v.Eigen();
        EXPECT_LT((U * W * V.transpose() - e).norm(), 1e-12 * (1 + e.norm())) << c.m << "x" << c.n;
        EXPECT_LT((V.transpose() * V - MatrixXd::Identity(c.n, c.n)).norm(), 1e-12);
        std::vector<double> ours(c.n);
        for (int i = 0; i < c.n; i++) {
            ours[i] = W(i, i);
            EXPECT_GE(ours[i], 0);
        }
        // Sorting through reverse iterators gives decreasing order, the order of Eigen's
        // singularValues.
        std::sort(ours.rbegin(), ours.rend());
        Eigen::VectorXd ref = Eigen::JacobiSVD<MatrixXd>(e).singularValues();
        // The error is measured against the largest value, ref(0), because the value that should
        // be zero has no relative accuracy of its own.
        for (int i = 0; i < c.n; i++) EXPECT_NEAR(ours[i], ref(i), 1e-12 * (1 + ref(0)));
    }
    EXPECT_TRUE(geotest::Caixes().empty());
    // Non-finite input ends without convergence instead of reading outside the arrays.
    MatrixXd e = MatrixXd::Ones(3, 3);
    e(1, 1) = std::nan("");
    Matriu a(e), u(3, 3), w(3, 3), v(3, 3);
    EXPECT_EQ(MatriuDescomposicioValorsSingulars(a, u, w, v), 0);
    EXPECT_EQ(geotest::DarreraCaixa(), "Maximum number of iterations (30) has been reached without convergence.");
}

TEST(ValorsPropis, SymmetricMatricesMatchEigen)
{
    geotest::IniciaCaixes();
    MatrixXd s(2, 2);
    // The eigenvalues are 2 + 1 = 3 and 2 - 1 = 1. The vector of 3 lies along (1, 1), so its
    // components are equal whichever sign it gets.
    s << 2, 1, 1, 2;
    Matriu a(s), d(2, 2), v(2, 2);
    ASSERT_EQ(MatriuValorsPropis(a, d, v), 1);
    EXPECT_NEAR(d->Valors[0][0], 3, 1e-14);
    EXPECT_NEAR(d->Valors[1][1], 1, 1e-14);
    EXPECT_NEAR(v->Valors[0][0], v->Valors[1][0], 1e-14);
    EXPECT_EQ(a->Valors[0][1], 1); // the caller's matrix is kept

    std::mt19937 rng(9);
    for (int n : {1, 3, 8, 20}) {
        MatrixXd e = Aleatoria(rng, n, n);
        // Without eval() the sum would be written into e while its transpose is still being read,
        // and the result would not be symmetric.
        e = (e + e.transpose()).eval();
        Matriu ma(e), md(n, n), mv(n, n);
        ASSERT_EQ(MatriuValorsPropis(ma, md, mv), 1);
        Eigen::SelfAdjointEigenSolver<MatrixXd> ref(e);
        Eigen::VectorXd valors = ref.eigenvalues().reverse(); // decreasing, as ours
        // Vectors are checked through their defining equation, not against Eigen's, because an
        // eigenvector may come with either sign.
        MatrixXd V = mv.Eigen();
        for (int i = 0; i < n; i++) {
            EXPECT_NEAR(md->Valors[i][i], valors(i), 1e-12 * (1 + valors.cwiseAbs().maxCoeff()));
            // Each column is an eigenvector of its value.
            EXPECT_LT((e * V.col(i) - md->Valors[i][i] * V.col(i)).norm(), 1e-10);
        }
    }
    EXPECT_TRUE(geotest::Caixes().empty());

    MatrixXd ns(2, 2);
    ns << 1, 2, 3, 4;
    Matriu b(ns);
    EXPECT_EQ(MatriuValorsPropis(b, d, v), 0);
    EXPECT_EQ(geotest::DarreraCaixa(),
              "It is not possible to get eigenvalues and vectors from a non-symmetrical matrix.");

    // The kernel on its own: rotation count and order of OrdenaValorsPropis.
    double d3[] = {1, 5, 3};
    // The vectors start as the identity, so each column shows where it came from. Sorting {1, 5,
    // 3} gives {5, 3, 1}, and old column 1, with its 1 in row 1, becomes column 0.
    double f0[] = {1, 0, 0}, f1[] = {0, 1, 0}, f2[] = {0, 0, 1};
    double *vv[] = {f0, f1, f2};
    OrdenaValorsPropis(d3, vv, 3);
    EXPECT_EQ(d3[0], 5);
    EXPECT_EQ(d3[2], 1);
    EXPECT_EQ(vv[1][0], 1); // column of the value 5 moved first
}
