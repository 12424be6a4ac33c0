// Least squares, fit measures and the damped nonlinear fit: the paths and refusals of each routine.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "caixes.h"
#include "geometry/marquard.h"
#include "geometry/matriu.h"
#include "geometry/minquad.h"

namespace {

// Makes a matrix of one column, the shape the fitting routines take for observations and
// coefficients. The caller frees it with AlliberaMatriu.
MATRIU *Columna(std::initializer_list<double> v)
{
    MATRIU *m = CreaMatriu(int32_t(v.size()), 1);
    int i = 0;
    for (double x : v) m->Valors[i++][0] = x;
    return m;
}

} // namespace

TEST(MinQuad, LineFitDeviationsAndRefusals)
{
    geotest::IniciaCaixes();
    // Four samples of y = 1 + 2x. The coefficient matrix needs one row more than there are
    // variables, because row 0 holds the independent term.
    MATRIU *x = Columna({0, 1, 2, 3}), *y = Columna({1, 3, 5, 7}), *b = CreaMatriu(2, 1), *s = CreaMatriu(2, 1);
    ASSERT_EQ(MinQuad(x, y, b, s, 1), 1);
    EXPECT_NEAR(b->Valors[0][0], 1, 1e-14);
    EXPECT_NEAR(b->Valors[1][0], 2, 1e-14);
    // The points lie exactly on the line, so these are not scaled by the residuals, which would
    // make them 0. They are the roots of the diagonal of the inverse normal matrix: with n = 4,
    // sum x = 6 and sum x^2 = 14 the determinant is 20, giving 14/20 = 0.7 and 4/20 = 0.2.
    EXPECT_NEAR(s->Valors[0][0], std::sqrt(0.7), 1e-14);
    EXPECT_NEAR(s->Valors[1][0], std::sqrt(0.2), 1e-14);
    EXPECT_TRUE(geotest::Caixes().empty());

    // With the weight matrix the identity, the same coefficients.
    MATRIU *w = CreaMatriuZero(4, 4), *bw = CreaMatriu(2, 1);
    for (int i = 0; i < 4; i++) w->Valors[i][i] = 1;
    // The deviations are optional: a null pointer in their place is accepted.
    ASSERT_EQ(MinQuadP(x, w, y, bw, nullptr), 1);
    EXPECT_NEAR(bw->Valors[0][0], 1, 1e-14);
    EXPECT_NEAR(bw->Valors[1][0], 2, 1e-14);

    struct Refus {
        int resultat;
        const char *missatge;
    };
    // Each shape breaks one rule: x2 has two samples for three unknowns, b3 a row too many for one
    // variable, b22 two columns, w32 is not square, and w33 is square but does not match the four
    // points.
    MATRIU *x2 = CreaMatriuZero(2, 2), *y2 = Columna({1, 2}), *b3 = CreaMatriu(3, 1), *b22 = CreaMatriu(2, 2),
           *w32 = CreaMatriuZero(3, 2), *w33 = CreaMatriuZero(3, 3), *y3 = Columna({1, 2, 3});
    // A braced list is evaluated from left to right, so the boxes are recorded in the same order
    // as the entries. The MinQuad calls pass 0 as last argument and still report: that argument
    // does not silence refusals about sizes.
    Refus refusos[] = {
        {MinQuad(x, y3, b, nullptr, 0),
         "The number of rows of the independent variables matrix cannot be different from the number of rows of the "
         "depentend variables matrix."},
        {MinQuad(x, y, b3, nullptr, 0),
         "The number of rows of the coefficients matrix has to be equal to the number of independents variables plus 1 "
         "(indep. term)"},
        {MinQuad(x, y, b22, nullptr, 0), "The number of columns in the coefficients matrix has to be 1."},
        {MinQuad(x2, y2, b3, nullptr, 0), "The number of samples is not enough to resolve the fitting."},
        {MinQuadP(x, w32, y, b, nullptr), "The matrix is no square"},
        {MinQuadP(x, w33, y, b, nullptr),
         "The size of the weights matrix is different from the considered number of points."},
        {ResolAjustExacte(x, y, b), "The number of equations is different from the number of unknowns."},
    };
    auto caixes = geotest::Caixes();
    // An assertion and not an expectation, because the loop uses the same index for both lists.
    ASSERT_EQ(caixes.size(), sizeof refusos / sizeof *refusos);
    for (size_t i = 0; i < caixes.size(); i++) {
        EXPECT_EQ(refusos[i].resultat, 0) << i;
        EXPECT_EQ(caixes[i], refusos[i].missatge) << i;
    }

    // n = m + 1 interpolates exactly; a singular system fails, with its message only when reporting.
    MATRIU *xs = CreaMatriu(2, 1), *ys = Columna({5, 9});
    // The points (1, 5) and (3, 9) give slope 4/2 = 2. With two samples and two unknowns no
    // freedom is left, which is the smallest sample MinQuad accepts.
    xs->Valors[0][0] = 1, xs->Valors[1][0] = 3;
    ASSERT_EQ(MinQuad(xs, ys, b, nullptr, 1), 1);
    EXPECT_NEAR(b->Valors[1][0], 2, 1e-14);
    tvtest::ResetUser();
    MATRIU *xd = CreaMatriu(4, 2), *bd = CreaMatriu(3, 1);
    for (int i = 0; i < 4; i++) xd->Valors[i][0] = xd->Valors[i][1] = i; // two identical columns
    // Equal columns make the normal matrix singular. Unlike the size refusals above, this failure
    // is silent when the last argument is 0.
    EXPECT_EQ(MinQuad(xd, y, bd, nullptr, 0), 0);
    EXPECT_TRUE(geotest::Caixes().empty());
    EXPECT_EQ(MinQuad(xd, y, bd, nullptr, 1), 0);
    EXPECT_EQ(geotest::DarreraCaixa(), "Singular matrix in a descomposition.");
    for (MATRIU *m : {x, y, b, s, w, bw, x2, y2, b3, b22, w32, w33, y3, xs, ys, xd, bd}) AlliberaMatriu(m);
}

TEST(MinQuad, ExactPlaneThroughThreePoints)
{
    geotest::IniciaCaixes();
    MATRIU *x = CreaMatriu(3, 2), *z = Columna({3, 5, 10}), *b = CreaMatriu(3, 1);
    // The heights 3, 5 and 10 belong to z = 3 + 2x + 3.5y: the origin gives the constant, one step
    // in x adds 2, and two steps in y add 7.
    double p[3][2] = {{0, 0}, {1, 0}, {0, 2}};
    for (int i = 0; i < 3; i++) x->Valors[i][0] = p[i][0], x->Valors[i][1] = p[i][1];
    ASSERT_EQ(ResolAjustExacte(x, z, b), 1);
    EXPECT_NEAR(b->Valors[0][0], 3, 1e-14);
    EXPECT_NEAR(b->Valors[1][0], 2, 1e-14);
    EXPECT_NEAR(b->Valors[2][0], 3.5, 1e-14);
    // Three points on a line give no plane.
    double q[3][2] = {{0, 0}, {1, 1}, {2, 2}};
    // With x equal to y in all three points the two columns coincide, so the system has no single
    // solution. The matrices are reused, only the positions change.
    for (int i = 0; i < 3; i++) x->Valors[i][0] = q[i][0], x->Valors[i][1] = q[i][1];
    EXPECT_EQ(ResolAjustExacte(x, z, b), 0);
    EXPECT_EQ(geotest::DarreraCaixa(), "Singular matrix in a descomposition.");
    for (MATRIU *m : {x, z, b}) AlliberaMatriu(m);
}

TEST(MesuresAjust, DeterminationAndRootMeanSquare)
{
    geotest::IniciaCaixes();
    double obs[] = {1, 2, 3}, model[] = {1, 2, 3}, constant[] = {2, 2, 2}, plans[] = {5, 5, 5}, r2 = -1;
    EXPECT_EQ(CalculaR2(&r2, 3, model, obs, nullptr), 0);
    EXPECT_EQ(r2, 1);
    // The model is the mean of the observations: residual and total sums of squares are both 2, so
    // R2 is 1 - 2/2 = 0.
    EXPECT_EQ(CalculaR2(&r2, 3, constant, obs, nullptr), 0);
    EXPECT_EQ(r2, 0);
    // Observations without variation have a total sum of squares of 0, which would be a division
    // by zero. The routine returns 2 and sets R2 to 0, without a box.
    EXPECT_EQ(CalculaR2(&r2, 3, model, plans, nullptr), 2);
    EXPECT_EQ(r2, 0);
    EXPECT_EQ(CalculaR2(&r2, 0, model, obs, nullptr), 1);
    EXPECT_EQ(r2, 0);
    EXPECT_TRUE(geotest::Caixes().empty());
    double negatius[] = {1, -1, 1}, zeros[] = {0, 0, 0}, nan[] = {1, NAN, 1};
    // Unusable weights do not stop the calculation: a box is shown, the unweighted R2 is still
    // stored and the return value tells why, 3 for a negative weight and 5 for a sum of 0.
    EXPECT_EQ(CalculaR2(&r2, 3, constant, obs, negatius), 3);
    EXPECT_EQ(r2, 0);
    EXPECT_EQ(geotest::DarreraCaixa(), "Weights cannot be negative [CalculaR2()]. They will be ignored.");
    EXPECT_EQ(CalculaR2(&r2, 3, constant, obs, zeros), 5);
    EXPECT_EQ(geotest::DarreraCaixa(), "The sum of all weights cannot be 0 [CalculaR2()]. Weights will be ignored.");
    // NaN compares false with everything, so a plain test for less than zero would let it pass; it
    // is expected to be handled like a negative weight.
    EXPECT_EQ(CalculaR2(&r2, 3, constant, obs, nan), 3);
    double pesos[] = {1, 2, 1}, model2[] = {1.5, 2, 2.5};
    EXPECT_EQ(CalculaR2(&r2, 3, model2, obs, pesos), 0);
    // The weighted mean is (1+4+3)/4 = 2, the residual sum 0.25+0+0.25 = 0.5 and the total sum
    // 1+0+1 = 2.
    EXPECT_NEAR(r2, 1 - 0.5 / 2, 1e-15);

    double a[] = {1, 2, 3}, b[] = {2, 2, 2}, rms = 0, md = 7;
    EXPECT_EQ(CalculaRMS(&rms, &md, 3, a, b, nullptr), 0);
    EXPECT_EQ(md, 0);
    // The differences are 1, 0 and -1: they cancel in the mean, while their squares give 2/3. The
    // divisor is n, not n - 1.
    EXPECT_NEAR(rms, std::sqrt(2.0 / 3), 1e-15);
    double c[] = {1 + 1e-8, 2, 3};
    EXPECT_EQ(CalculaRMS(&rms, &md, 3, a, c, nullptr), 0);
    EXPECT_EQ(rms, 0); // differences within float tolerance count as 0
    md = 7;
    // Without values the root mean square becomes the undefined value 2.9e301, while the mean
    // difference is not written and keeps its 7.
    EXPECT_EQ(CalculaRMS(&rms, &md, 0, a, b, nullptr), 1);
    EXPECT_EQ(rms, 2.9e301);
    EXPECT_EQ(md, 7);
    // The codes are not those of CalculaR2: negative weights give 2 here and a zero sum gives 4.
    EXPECT_EQ(CalculaRMS(&rms, &md, 3, a, b, negatius), 2);
    EXPECT_EQ(geotest::DarreraCaixa(), "Weights cannot be negative [CalculaRMS()]. They will be ignored.");
    EXPECT_EQ(CalculaRMS(&rms, &md, 3, a, b, zeros), 4);
    EXPECT_EQ(geotest::DarreraCaixa(), "The sum of all weights cannot be 0 [CalculaRMS()]. Weights will be ignored.");
    EXPECT_NEAR(rms, std::sqrt(2.0 / 3), 1e-15);
    double w[] = {0, 1, 1};
    EXPECT_EQ(CalculaRMS(&rms, &md, 3, a, b, w), 0);
    // The first pair has no weight, so the sum of weights is 2. The sign shows the direction of
    // the difference, second array minus first: (0 + (2-3))/2 = -0.5.
    EXPECT_NEAR(md, -0.5, 1e-15);
    EXPECT_NEAR(rms, std::sqrt(0.5), 1e-15);
}

namespace {

// A straight line with its derivatives for each parameter. It counts parameters from 0, although
// PasMarquardt takes its arrays from 1: a[0] here is a[1] of Ajust. Returning 0 means the values
// are usable.
int Recta(double *y, double x, const double *a, double *dyda, int32_t)
{
    *y = a[0] + a[1] * x;
    dyda[0] = 1;
    dyda[1] = x;
    return 0;
}

// A model that cannot be evaluated: any call returns 1 without writing the outputs.
int Falla(double *, double, const double *, double *, int32_t) { return 1; }

// Data and state of one fit, kept together because chisq, alamda, a and the matrices carry over
// from step to step. Element 0 of each array is filler, as the routine counts from 1; the real
// points are (0,1) to (4,9) on y = 1 + 2x. The initial alamda of -1 asks for a start.
struct Ajust {
    std::vector<double> x{0, 0, 1, 2, 3, 4}, y{0, 1, 3, 5, 7, 9}, sig{0, 1, 1, 1, 1, 1};
    double a[3] = {0, 0.5, 0.5};
    std::vector<std::vector<double>> cv{3, std::vector<double>(3)}, al{3, std::vector<double>(3)};
    std::vector<double *> pc, pa;
    double chisq = 0, alamda = -1;
    Ajust()
    {
        // The row pointers refer to the vectors of this same object, so a copy of an Ajust would
        // still point into the original.
        for (int i = 0; i < 3; i++) pc.push_back(cv[i].data()), pa.push_back(al[i].data());
    }
    int Pas(const int16_t *ia, FUNCIO_MODEL_MARQUARDT f = Recta)
    {
        // Five points and two parameters, not counting the filler element.
        return PasMarquardt(x.data(), y.data(), sig.data(), 5, a, ia, 2, pc.data(), pa.data(), &chisq, &alamda, f);
    }
};

} // namespace

TEST(Marquardt, StepsOnALineFixedParametersAndFailures)
{
    geotest::IniciaCaixes();
    int16_t totes[] = {0, 1, 1};
    Ajust f;
    ASSERT_EQ(f.Pas(totes), 0);
    EXPECT_NEAR(f.alamda, 0.0001, 1e-18); // improved: 0.001 / 10
    double anterior = f.chisq;
    // The data fit a line exactly, so chi-square soon falls to rounding level. From then on a step
    // may or may not improve, and both outcomes are accepted.
    for (int i = 0; i < 4; i++) {
        double alamda = f.alamda;
        ASSERT_EQ(f.Pas(totes), 0);
        if (f.chisq < anterior)
            EXPECT_NEAR(f.alamda, alamda * 0.1, alamda * 1e-12);
        else {
            // No better: a and chi-square kept, damping raised.
            EXPECT_EQ(f.chisq, anterior);
            EXPECT_NEAR(f.alamda, alamda * 10, alamda * 1e-9);
        }
        anterior = f.chisq;
    }
    EXPECT_NEAR(f.a[1], 1, 1e-6);
    EXPECT_NEAR(f.a[2], 2, 1e-6);
    // A damping of 0 asks for the closing call, which fills the covariance matrix checked below.
    f.alamda = 0;
    ASSERT_EQ(f.Pas(totes), 0);
    EXPECT_NEAR(f.cv[2][2], 0.1, 1e-9); // 1 / sum (x - mean)^2 with unit sigmas

    // The second parameter held fixed: only the first moves, and its row and column of covar are zero.
    int16_t primer[] = {0, 1, 0};
    Ajust g;
    ASSERT_EQ(g.Pas(primer), 0);
    for (int i = 0; i < 5; i++) ASSERT_EQ(g.Pas(primer), 0);
    EXPECT_EQ(g.a[2], 0.5);
    // With the slope held at 0.5 the best constant is mean(y) - 0.5 * mean(x) = 5 - 1 = 4.
    EXPECT_NEAR(g.a[1], 4, 1e-6); // mean of y - 0.5 x
    g.alamda = 0;
    ASSERT_EQ(g.Pas(primer), 0);
    EXPECT_EQ(g.cv[2][1], 0);
    EXPECT_EQ(g.cv[1][2], 0);
    EXPECT_EQ(g.cv[2][2], 0);
    // With a single free parameter and unit sigmas the variance of the constant is 1/5.
    EXPECT_NEAR(g.cv[1][1], 0.2, 1e-12);

    // A failing model stops the fit; a later start works again.
    Ajust h;
    EXPECT_EQ(h.Pas(totes, Falla), 1);
    Ajust k;
    EXPECT_EQ(k.Pas(totes), 0);
    // A step without a start is refused.
    k.alamda = 0;
    EXPECT_EQ(k.Pas(totes), 0);
    k.alamda = 0.1;
    EXPECT_EQ(k.Pas(totes), 1);
    EXPECT_TRUE(geotest::Caixes().empty());
}
