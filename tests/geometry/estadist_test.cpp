/*
 * Checks summary statistics over arrays of doubles and the moments, correlations, regression lines
 * and small extractors that go with them. A summary is built in a fixed order: initialise, set the
 * number of values, then fill from the array. The two-variable functions take both summaries
 * together with the arrays they were made from, and the no-data variants also write to both. An
 * undefined correlation is 2.9e301, while an undefined slope or intercept is -2.9e301. The
 * functions that write through an output pointer return 0 on success and 1 on failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/estadist.h"
#include "geometry/matriu.h"

namespace {

RESUM_ESTADISTIC Omple(std::vector<double> &v)
{
    // NValors must be set between the two calls: initialising resets it to 0, and the fill has no
    // length argument of its own.
    RESUM_ESTADISTIC r;
    InicialitzaEstadistics(&r);
    r.NValors = v.size();
    OmpleEstadistics(&r, v.data());
    return r;
}

RESUM_ESTADISTIC OmpleNoData(std::vector<double> &v, double nodata)
{
    // NValors stays the full length of the array, no-data included. The number of values really
    // summed is found in NValorsValids.
    RESUM_ESTADISTIC r;
    InicialitzaEstadistics(&r);
    r.NValors = v.size();
    OmpleEstadisticsAmbNoData(&r, v.data(), nodata);
    return r;
}

} // namespace

TEST(ResumEstadistic, InitialStateAndFilling)
{
    RESUM_ESTADISTIC r;
    EXPECT_EQ(InicialitzaEstadistics(&r), &r);
    EXPECT_EQ(r.NValors, 0u);
    EXPECT_EQ(r.NValorsValids, 0u);
    EXPECT_EQ(r.Suma, 2.9e301);
    EXPECT_EQ(r.SumaQuadrats, 2.9e301);
    EXPECT_EQ(r.Minim, 2.9e301);
    EXPECT_EQ(r.Maxim, -2.9e301);
    // With NValors at 0 the fill accepts a null array and leaves the summary in its initial state.
    // Suma is checked again on its own to show that it stays undefined and does not become 0.
    RESUM_ESTADISTIC buit = r;
    OmpleEstadistics(&r, nullptr);
    EXPECT_EQ(SonDiferentsEstadistics(&r, &buit), 0);
    EXPECT_EQ(r.Suma, 2.9e301);

    std::vector<double> v{3, -1, 2};
    RESUM_ESTADISTIC f = Omple(v);
    EXPECT_EQ(f.Suma, 4);
    EXPECT_EQ(f.SumaQuadrats, 14);
    EXPECT_EQ(f.Minim, -1);
    EXPECT_EQ(f.Maxim, 3);
    EXPECT_EQ(f.NValorsValids, 3u);

    // When all the values are no-data, Suma is 0 but Minim and Maxim keep their starting values,
    // so NValorsValids has to be looked at before the extremes are used. A relative difference of
    // 1e-15 from the marker still counts as no-data; one of 1e-12 makes an ordinary value.
    struct Cas {
        std::vector<double> v;
        uint64_t valids;
        double suma, minim, maxim;
    } casos[] = {
        {{-9999, 5}, 1, 5, 5, 5},
        {{-9999, -9999}, 0, 0, 2.9e301, -2.9e301},
        {{-9999 * (1 + 1e-15), 1, 2}, 2, 3, 1, 2}, // no-data within double tolerance
        {{-9999 * (1 + 1e-12), 1}, 2, 1 - 9999 * (1 + 1e-12), -9999 * (1 + 1e-12), 1},
    };
    for (Cas &c : casos) {
        RESUM_ESTADISTIC n = OmpleNoData(c.v, -9999);
        EXPECT_EQ(n.NValors, c.v.size());
        EXPECT_EQ(n.NValorsValids, c.valids);
        EXPECT_DOUBLE_EQ(n.Suma, c.suma);
        EXPECT_EQ(n.Minim, c.minim);
        EXPECT_EQ(n.Maxim, c.maxim);
    }
}

TEST(ResumEstadistic, Comparison)
{
    std::vector<double> v{1, 2, 3};
    RESUM_ESTADISTIC a = Omple(v), b = a;
    EXPECT_EQ(SonDiferentsEstadistics(&a, &b), 0);
    b.NValorsValids = 1; // not compared
    EXPECT_EQ(SonDiferentsEstadistics(&a, &b), 0);
    b.Suma = a.Suma * (1 + 1e-16);
    EXPECT_EQ(SonDiferentsEstadistics(&a, &b), 0);
    EXPECT_EQ(SonDiferentsEstadistics(nullptr, nullptr), 0);
    EXPECT_EQ(SonDiferentsEstadistics(&a, nullptr), 1);
    EXPECT_EQ(SonDiferentsEstadistics(nullptr, &a), 1);
    // Each row points to one field, an integer or a double one, and leaves the other pointer null.
    struct Canvi {
        uint64_t RESUM_ESTADISTIC::*n;
        double RESUM_ESTADISTIC::*d;
    } canvis[] = {{&RESUM_ESTADISTIC::NValors, nullptr},
                  {nullptr, &RESUM_ESTADISTIC::Suma},
                  {nullptr, &RESUM_ESTADISTIC::SumaQuadrats},
                  {nullptr, &RESUM_ESTADISTIC::Minim},
                  {nullptr, &RESUM_ESTADISTIC::Maxim}};
    for (const Canvi &c : canvis) {
        RESUM_ESTADISTIC d = a;
        if (c.n) d.*c.n += 1;
        // The factor moves large values and the added term moves a field that is 0. Suma, 6 here,
        // changes by about 7e-12, which must already count as different.
        if (c.d) d.*c.d = d.*c.d * (1 + 1e-12) + 1e-12;
        EXPECT_EQ(SonDiferentsEstadistics(&a, &d), 1);
        EXPECT_EQ(SonDiferentsEstadistics(&d, &a), 1);
    }
}

TEST(Moments, ArrayMomentsAndEmptyArrays)
{
    double v[] = {1, 2, 3, 4};
    double out = 0;
    EXPECT_EQ(SumaValors(4, v), 10);
    EXPECT_EQ(SumaQuadratsValors(4, v), 30);
    EXPECT_EQ(CalculaSumatori(4, v, &out), 0);
    EXPECT_EQ(out, 10);
    EXPECT_EQ(CalculaMitjana(4, v, &out), 0);
    EXPECT_EQ(out, 2.5);
    // The variance divides by n, not n - 1: 30 / 4 - 2.5 * 2.5 = 1.25. With a given mean of 0,
    // further down, it is 30 / 4 = 7.5.
    EXPECT_EQ(CalculaVariancia(4, v, &out), 0);
    EXPECT_EQ(out, 1.25);
    EXPECT_EQ(CalculaDesviacioEstandard(4, v, &out), 0);
    EXPECT_NEAR(out, 1.118034, 1e-6);
    EXPECT_EQ(CalculaVarianciaAmbMitjana(4, v, &out, 0), 0);
    EXPECT_EQ(out, 7.5);

    // On an empty array the mean returns 1 and sets the output to 0, whereas the variance,
    // deviation and covariance return 1 and leave the output as it was.
    out = 5;
    EXPECT_EQ(CalculaMitjana(0, v, &out), 1);
    EXPECT_EQ(out, 0);
    // A default argument is not part of a function pointer's type, so the fourth argument has to
    // be written out here.
    for (auto f : {CalculaVariancia, CalculaDesviacioEstandard}) {
        out = 5;
        EXPECT_EQ(f(0, v, &out, 0), 1);
        EXPECT_EQ(out, 5);
    }
    out = 5;
    EXPECT_EQ(CalculaVarianciaAmbMitjana(0, v, &out, 1), 1);
    EXPECT_EQ(CalculaCovariancia(0, v, v, &out, 1, 1), 1);
    EXPECT_EQ(out, 5);
    double w[] = {2, 1, 4, 3};
    // The products of the deviations are 0.75 four times, so the covariance is 3 / 4 = 0.75.
    EXPECT_EQ(CalculaCovariancia(4, v, w, &out, 2.5, 2.5), 0);
    EXPECT_EQ(out, 0.75);
}

TEST(Moments, CovarianceMatrixIsSymmetric)
{
    double a[] = {1, 2, 3, 4}, b[] = {2, 1, 4, 3}, c[] = {0, 0, 1, 0};
    double *vars[] = {a, b, c};
    MATRIU *cov = CreaMatriuZero(3, 3), *mit = CreaMatriuZero(3, 1);
    ASSERT_TRUE(cov && mit);
    // The means are an input of the matrix function and must be in the column matrix before it is
    // called.
    for (int i = 0; i < 3; i++) CalculaMitjana(4, vars[i], &mit->Valors[i][0]);
    EXPECT_EQ(CalculaMatriuCovariancies(4, vars, cov, mit), 0);
    EXPECT_EQ(cov->Valors[0][0], 1.25);
    EXPECT_EQ(cov->Valors[0][1], 0.75);
    EXPECT_EQ(cov->Valors[1][0], 0.75);
    EXPECT_EQ(cov->Valors[2][0], cov->Valors[0][2]);
    // One 1 among four values: 1/4 - 1/16 = 0.1875.
    EXPECT_DOUBLE_EQ(cov->Valors[2][2], 0.1875);
    AlliberaMatriu(cov);
    AlliberaMatriu(mit);
}

TEST(DuesVariables, CorrelationTable)
{
    // A constant x gives 1 although y varies, and a constant y gives 0. In the last row the
    // deviations are (-1, 0, 1) and (1, -1, 0) apart from scale, so r = -1 / sqrt(2 * 2) = -0.5.
    struct Cas {
        std::vector<double> x, y;
        double r;
    } casos[] = {
        {{1, 2, 3}, {2, 4, 6}, 1},
        {{1, 2, 3}, {3, 2, 1}, -1},
        {{5, 5, 5}, {1, 7, 2}, 1},             // x constant
        {{1, 2, 3}, {4, 4, 4}, 0},             // y constant
        {{1}, {2}, 2.9e301},                   // one pair
        {{1e-5, 2e-5, 3e-5}, {3, 1, 2}, -0.5}, // tiny spread: the centred form
    };
    for (Cas &c : casos) {
        RESUM_ESTADISTIC rx = Omple(c.x), ry = Omple(c.y);
        EXPECT_NEAR(CoeficientCorrelacio(&rx, c.x.data(), &ry, c.y.data()), c.r, 1e-9) << c.x[0];
    }
    // Different lengths: undefined.
    std::vector<double> x{1, 2, 3}, y{1, 2};
    RESUM_ESTADISTIC rx = Omple(x), ry = Omple(y);
    EXPECT_EQ(CoeficientCorrelacio(&rx, x.data(), &ry, y.data()), 2.9e301);
}

TEST(DuesVariables, CorrelationWithNoDataPairsAndChangesArguments)
{
    std::vector<double> x{1, 2, 3, 4}, y{2, -9999, 6, 8};
    RESUM_ESTADISTIC rx = OmpleNoData(x, -1), ry = OmpleNoData(y, -9999);
    double r = CoeficientCorrelacioNoData(&rx, x.data(), &ry, y.data(), -1, -9999);
    EXPECT_NEAR(r, 1.0, 1e-12);
    // The pair with a missing y is dropped by writing x's own marker over x[1], and the summary is
    // brought up to date: 1 + 3 + 4 = 8. Callers that still need the array must keep a copy.
    EXPECT_EQ(x[1], -1);
    EXPECT_EQ(rx.NValorsValids, 3u);
    EXPECT_EQ(ry.NValorsValids, 3u);
    EXPECT_EQ(rx.Suma, 8);

    // Reference value over the complete pairs.
    std::vector<double> a{1, 2, 3, 4, 5}, b{5, 3, -9999, 2, 9};
    RESUM_ESTADISTIC ra = OmpleNoData(a, -9999), rb = OmpleNoData(b, -9999);
    std::vector<double> ca{1, 2, 4, 5}, cb{5, 3, 2, 9};
    RESUM_ESTADISTIC rca = Omple(ca), rcb = Omple(cb);
    double esperat = CoeficientCorrelacio(&rca, ca.data(), &rcb, cb.data());
    EXPECT_NEAR(CoeficientCorrelacioNoData(&ra, a.data(), &rb, b.data(), -9999, -9999), esperat, 1e-12);

    // Constant x among the values present; too few pairs.
    std::vector<double> k{7, 7, -9999, 7}, z{1, 2, 3, 5};
    RESUM_ESTADISTIC rk = OmpleNoData(k, -9999), rz = OmpleNoData(z, -9999);
    EXPECT_EQ(CoeficientCorrelacioNoData(&rk, k.data(), &rz, z.data(), -9999, -9999), 1);
    // A single complete pair, (1, 2), remains, which is too few for a correlation.
    std::vector<double> p{1, -9999, -9999}, q{2, 3, 4};
    RESUM_ESTADISTIC rp = OmpleNoData(p, -9999), rq = OmpleNoData(q, -9999);
    EXPECT_EQ(CoeficientCorrelacioNoData(&rp, p.data(), &rq, q.data(), -9999, -9999), 2.9e301);
}

TEST(DuesVariables, RegressionLine)
{
    std::vector<double> x{0, 1, 2}, y{1, 3, 5};
    RESUM_ESTADISTIC rx = Omple(x), ry = Omple(y);
    double b = PendentRegressio(&rx, x.data(), &ry, y.data());
    EXPECT_DOUBLE_EQ(b, 2);
    EXPECT_DOUBLE_EQ(OrdenadaOrigenRegressio(&rx, &ry, b), 1);

    std::vector<double> k{3, 3, 3};
    RESUM_ESTADISTIC rk = Omple(k);
    double bk = PendentRegressio(&rk, k.data(), &ry, y.data());
    EXPECT_EQ(bk, -2.9e301);
    // An undefined slope gives an undefined intercept.
    EXPECT_EQ(OrdenadaOrigenRegressio(&rk, &ry, bk), -2.9e301);
    RESUM_ESTADISTIC buit;
    InicialitzaEstadistics(&buit);
    // Empty summaries are answered without arrays, and the intercept stays undefined even when the
    // slope given is a usable number.
    EXPECT_EQ(PendentRegressio(&buit, nullptr, &buit, nullptr), -2.9e301);
    EXPECT_EQ(OrdenadaOrigenRegressio(&buit, &buit, 1), -2.9e301);

    std::vector<double> xn{0, 1, -9999, 2, 5}, yn{1, 3, 7, 5, -9999};
    RESUM_ESTADISTIC rxn = OmpleNoData(xn, -9999), ryn = OmpleNoData(yn, -9999);
    double bn = PendentRegressioNoData(&rxn, xn.data(), &ryn, yn.data(), -9999, -9999);
    EXPECT_DOUBLE_EQ(bn, 2);
    // The intercept must be asked for after the slope, because the slope call reduces both
    // summaries to the complete pairs. The means are then 1 and 3, giving 3 - 2 * 1 = 1; the
    // summaries as first filled, with means 2 and 4, would give 0.
    EXPECT_DOUBLE_EQ(OrdenadaOrigenRegressio(&rxn, &ryn, bn), 1);
    EXPECT_EQ(xn[4], -9999);
    EXPECT_EQ(yn[2], -9999);
}

TEST(Extractors, SingleAndFirstValues)
{
    // The single-value functions fail unless the count is exactly 1 and leave the output alone
    // when it is 2. The first-value ones accept a longer array and fail on an empty one.
    double v[] = {4, 5}, out = 0;
    EXPECT_EQ(DonaValorUnic(1, v, &out), 0);
    EXPECT_EQ(out, 4);
    out = 0;
    EXPECT_EQ(DonaValorUnic(2, v, &out), 1);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(DonaPrimerValor(2, v, &out), 0);
    EXPECT_EQ(out, 4);
    EXPECT_EQ(DonaPrimerValor(0, v, &out), 1);
    char t[] = "ab", c = 0;
    EXPECT_EQ(DonaCaracterUnic(2, t, &c), 1);
    EXPECT_EQ(DonaCaracterUnic(1, t, &c), 0);
    EXPECT_EQ(c, 'a');
    c = 0;
    EXPECT_EQ(DonaPrimerCaracter(0, t, &c), 1);
    EXPECT_EQ(DonaPrimerCaracter(2, t, &c), 0);
    EXPECT_EQ(c, 'a');
}
