// Statistics, order statistics, least squares and the nonlinear fit compared with numpy and scipy results
// kept in tests/fixtures/geometry/numerics.txt (made by numerics.py beside it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "caixes.h"
#include "geometry/estadist.h"
#include "geometry/marquard.h"
#include "geometry/matriu.h"
#include "geometry/minquad.h"
#include "geometry/ordestad.h"
#include "testenv.h"

namespace {

// Case name, then key, then the numbers of that line.
typedef std::map<std::string, std::map<std::string, std::vector<double>>> FIXTURE;

// Reads the fixture on first use and keeps it for the rest of the run. A line holds a case, a key
// and any count of numbers; reading stops at the first word that is not a number. If the file
// cannot be opened the map stays empty, and the failure shows up later in V as a missing case.
const FIXTURE &Dades()
{
    static FIXTURE f = [] {
        FIXTURE r;
        std::ifstream in(tvtest::Fixture("geometry/numerics.txt"));
        std::string linia;
        while (std::getline(in, linia)) {
            std::istringstream s(linia);
            std::string cas, clau;
            s >> cas >> clau;
            double v;
            while (s >> v) r[cas][clau].push_back(v);
        }
        return r;
    }();
    return f;
}

// Looks up one list of the fixture. The reference stays valid because both the map and the empty
// fallback are static. A missing case or key records a test failure and gives the empty list,
// since operator[] on the const map is not available and would hide the mistake.
const std::vector<double> &V(const std::string &cas, const std::string &clau)
{
    auto c = Dades().find(cas);
    EXPECT_NE(c, Dades().end()) << cas;
    static const std::vector<double> buit;
    if (c == Dades().end()) return buit;
    auto k = c->second.find(clau);
    // An expectation does not leave the function, so the return below must check again before
    // using the iterator.
    EXPECT_NE(k, c->second.end()) << cas << " " << clau;
    return k == c->second.end() ? buit : k->second;
}

// For keys with a single number. On a missing key at() throws, which ends the test instead of
// reading past an empty list.
double E(const std::string &cas, const std::string &clau) { return V(cas, clau).at(0); }

// Relative comparison. The tiny constant keeps the bound above zero when the reference is 0.
void Proper(double ours, double ref, double rel, const std::string &what)
{
    EXPECT_NEAR(ours, ref, rel * std::fabs(ref) + 1e-300) << what;
}

} // namespace

TEST(Numpy, MomentsCorrelationAndRegression)
{
    for (const char *cas : {"normal", "classes", "offset", "tiny", "even"}) {
        std::vector<double> x = V(cas, "x"), y = V(cas, "y");
        ASSERT_FALSE(x.empty());
        uint32_t n = uint32_t(x.size());
        double out;
        ASSERT_EQ(CalculaMitjana(n, x.data(), &out), 0);
        Proper(out, E(cas, "mean"), 1e-14, std::string(cas) + " mean");
        ASSERT_EQ(CalculaVariancia(n, x.data(), &out), 0);
        Proper(out, E(cas, "var"), 1e-9, std::string(cas) + " var");
        ASSERT_EQ(CalculaDesviacioEstandard(n, x.data(), &out), 0);
        Proper(out, E(cas, "std"), 1e-9, std::string(cas) + " std");

        RESUM_ESTADISTIC rx, ry;
        InicialitzaEstadistics(&rx);
        InicialitzaEstadistics(&ry);
        // OmpleEstadistics takes no count argument, so NValors must be set before it, and after
        // the initialisation so as not to be reset.
        rx.NValors = ry.NValors = n;
        OmpleEstadistics(&rx, x.data());
        OmpleEstadistics(&ry, y.data());
        Proper(CoeficientCorrelacio(&rx, x.data(), &ry, y.data()), E(cas, "corr"), 1e-9, std::string(cas) + " corr");
        double b = PendentRegressio(&rx, x.data(), &ry, y.data());
        Proper(b, E(cas, "slope"), 1e-9, std::string(cas) + " slope");
        // The intercept is a difference between the mean of y and b times the mean of x. When both
        // are large and nearly cancel, the error follows their size and not that of the result, so
        // the bound includes the term b * mean(x).
        EXPECT_NEAR(OrdenadaOrigenRegressio(&rx, &ry, b), E(cas, "intercept"),
                    1e-9 * (std::fabs(E(cas, "intercept")) + std::fabs(b * rx.Suma / n)))
            << cas << " intercept";

        std::vector<double> model(n);
        for (uint32_t i = 0; i < n; i++) model[i] = OrdenadaOrigenRegressio(&rx, &ry, b) + b * x[i];
        // The intercept from the summaries' sums carries the rounding of means far from zero into the model.
        bool lluny = std::string(cas) == "offset";
        double r2;
        EXPECT_EQ(CalculaR2(&r2, n, model.data(), y.data(), nullptr), 0);
        Proper(r2, E(cas, "r2"), lluny ? 1e-5 : 1e-9, std::string(cas) + " r2");
        double rms, md;
        EXPECT_EQ(CalculaRMS(&rms, &md, n, x.data(), y.data(), nullptr), 0);
        Proper(rms, E(cas, "rms"), 1e-12, std::string(cas) + " rms");
        Proper(md, E(cas, "meandiff"), 1e-9, std::string(cas) + " meandiff");

        // Order statistics: numpy's median is the mean of the two middle values of an even count.
        std::vector<double> c = x;
        ASSERT_EQ(CalculaMediana(n, c.data(), &out, ORDRE_MITJANA), 0);
        EXPECT_EQ(out, E(cas, "median")) << cas;
        c = x;
        ASSERT_EQ(CalculaModa(n, c.data(), &out), 0);
        EXPECT_EQ(out, E(cas, "mode")) << cas;
        // The percentage of the mode and Shannon's index group values equal within the float tolerance:
        // values 1e8 apart by 1e-3 are one class there, unlike numpy's exact grouping.
        if (lluny) continue;
        c = x;
        ASSERT_EQ(CalculaPercentModa(n, c.data(), &out), 0);
        Proper(out, E(cas, "pctmode"), 1e-14, std::string(cas) + " % mode");
        c = x;
        ASSERT_EQ(CalculaIndexShannon(n, c.data(), &out), 0);
        EXPECT_NEAR(out, E(cas, "shannon"), 1e-12) << cas;
    }
}

TEST(Numpy, LinearLeastSquares)
{
    geotest::IniciaCaixes();
    for (const char *cas : {"lsq", "illcond"}) {
        // References are enough here, as V returns lists that live as long as the program.
        const std::vector<double> &x1 = V(cas, "x1"), &x2 = V(cas, "x2"), &y = V(cas, "y"), &w = V(cas, "w");
        int32_t n = int32_t(y.size());
        ASSERT_GT(n, 0);
        // Two variables and the independent term make three coefficients. MinQuadP wants a full
        // square weight matrix, so the weights go on the diagonal of a zero matrix.
        MATRIU *x = CreaMatriu(n, 2), *my = CreaMatriu(n, 1), *b = CreaMatriu(3, 1), *s = CreaMatriu(3, 1),
               *mw = CreaMatriuZero(n, n);
        for (int32_t i = 0; i < n; i++) {
            x->Valors[i][0] = x1[i];
            x->Valors[i][1] = x2[i];
            my->Valors[i][0] = y[i];
            mw->Valors[i][i] = w[i];
        }
        // The normal equations square the condition number: the error bound follows it.
        double cond = E(cas, "cond"), tol = std::max(1e-12, 1e-16 * cond * cond * 10);
        const std::vector<double> &coef = V(cas, "coef"), &wcoef = V(cas, "wcoef"), &sdev = V(cas, "sdev");
        ASSERT_EQ(MinQuad(x, my, b, s, 1), 1) << cas;
        for (int i = 0; i < 3; i++) {
            // Adding 1 makes the bound absolute for coefficients near 0 and relative for large
            // ones.
            EXPECT_NEAR(b->Valors[i][0], coef[i], tol * (1 + std::fabs(coef[i]))) << cas << " b" << i;
            EXPECT_NEAR(s->Valors[i][0], sdev[i], tol * sdev[i] + 1e-12) << cas << " s" << i;
        }
        std::vector<double> model(n);
        for (int32_t i = 0; i < n; i++) model[i] = b->Valors[0][0] + b->Valors[1][0] * x1[i] + b->Valors[2][0] * x2[i];
        double r2;
        EXPECT_EQ(CalculaR2(&r2, uint32_t(n), model.data(), y.data(), nullptr), 0);
        EXPECT_NEAR(r2, E(cas, "r2"), std::max(1e-9, tol));
        // This is the weighted R2 of the unweighted fit. The model has to be computed before
        // MinQuadP runs, because that call overwrites b.
        EXPECT_EQ(CalculaR2(&r2, uint32_t(n), model.data(), y.data(), w.data()), 0);
        EXPECT_NEAR(r2, E(cas, "wr2"), std::max(1e-9, tol));
        ASSERT_EQ(MinQuadP(x, mw, my, b, nullptr), 1) << cas;
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(b->Valors[i][0], wcoef[i], tol * (1 + std::fabs(wcoef[i]))) << cas << " wb" << i;
        for (MATRIU *m : {x, my, b, s, mw}) AlliberaMatriu(m);
    }
    // Covers both cases: even the badly conditioned system must be solved without a singular
    // matrix message.
    EXPECT_TRUE(geotest::Caixes().empty());
}

namespace {

// Exponential decay towards a constant, a0 * exp(-a1*x) + a2, with its derivatives. The one for a1
// carries a minus sign and a factor x from the chain rule. Parameters count from 0 here, one less
// than in the array of the test.
int ModelExponencial(double *y, double x, const double *a, double *dyda, int32_t)
{
    double e = std::exp(-a[1] * x);
    *y = a[0] * e + a[2];
    dyda[0] = e;
    dyda[1] = -a[0] * x * e;
    dyda[2] = 1;
    return 0;
}

} // namespace

TEST(Numpy, MarquardtFitMatchesCurveFit)
{
    const std::vector<double> &xs = V("expfit", "x"), &ys = V("expfit", "y"), &ss = V("expfit", "sig");
    const std::vector<double> &p = V("expfit", "params"), &cov = V("expfit", "cov");
    int32_t n = int32_t(xs.size());
    ASSERT_GT(n, 0);
    // PasMarquardt counts from 1, so all arrays get an unused element 0 and the fixture values
    // move up one place.
    std::vector<double> x(n + 1), y(n + 1), sig(n + 1);
    for (int32_t i = 0; i < n; i++) x[i + 1] = xs[i], y[i + 1] = ys[i], sig[i + 1] = ss[i];
    // The start is 1, 1, 0 for the three parameters, all of them left free by ia. The leading
    // element is filler.
    double a[4] = {0, 1, 1, 0};
    int16_t ia[4] = {0, 1, 1, 1};
    std::vector<std::vector<double>> covar(4, std::vector<double>(4)), alpha(4, std::vector<double>(4));
    std::vector<double *> pc, pa;
    for (int i = 0; i < 4; i++) pc.push_back(covar[i].data()), pa.push_back(alpha[i].data());
    double chisq = 0, alamda = -1, anterior = 1e300;
    int sense_millora = 0;
    // Stops after six steps in a row that lower chi-square by no more than 1e-10, or after 200
    // steps. One such step is not enough: a rejected step keeps chi-square and raises the damping,
    // and a later one may still improve.
    for (int pas = 0; pas < 200 && sense_millora < 6; pas++) {
        ASSERT_EQ(PasMarquardt(x.data(), y.data(), sig.data(), n, a, ia, 3, pc.data(), pa.data(), &chisq, &alamda,
                               ModelExponencial),
                  0);
        sense_millora = chisq < anterior - 1e-10 ? 0 : sense_millora + 1;
        anterior = chisq;
    }
    // The closing call with zero damping turns the state of the last step into the covariance
    // matrix compared below.
    alamda = 0;
    ASSERT_EQ(PasMarquardt(x.data(), y.data(), sig.data(), n, a, ia, 3, pc.data(), pa.data(), &chisq, &alamda,
                           ModelExponencial),
              0);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(a[i + 1], p[i], 1e-6 * std::fabs(p[i])) << i;
    // The reference matrix is stored row by row, so row 1, column 2 is cov[5]. The bound uses the
    // variance of the row's own parameter, since an off-diagonal value close to 0 would make a
    // bound relative to itself too tight.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(covar[i + 1][j + 1], cov[i * 3 + j], 1e-5 * std::fabs(cov[i * 3 + i])) << i << j;
}
