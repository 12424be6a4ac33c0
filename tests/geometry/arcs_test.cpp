#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "geometry/arcs.h"

namespace {

struct ArcProva {
    PUNT_2D *p = nullptr;
    uint32_t n = 0;
    ~ArcProva() { free(p); }
};

} // namespace

TEST(Arcs, StepSagittaAndAngles)
{
    double t = 0.01, r = 100;
    EXPECT_EQ(AnglePasArc(&t, &r), 2 * std::acos(0.9999));
    t = 0;
    EXPECT_EQ(AnglePasArc(&t, &r), 0.017453292519943295);
    t = 200;
    EXPECT_EQ(AnglePasArc(&t, &r), 2 * M_PI);
    double s = 2 * std::acos(0.9999);
    EXPECT_NEAR(FletxaPasArc(&s, &r), 0.01, 1e-12); // the chord departs from the arc by the tolerance
    double zero = 0;
    EXPECT_EQ(FletxaPasArc(&s, &zero), 0);
    EXPECT_NEAR(FletxaPasArc(&zero, &r), (1 - std::cos(0.017453292519943295 / 2)) * 100, 1e-15);

    PUNT_2D a{0, 1}, b{0, 0}, c{1, 0};
    EXPECT_NEAR(AngleEntreDireccions(&a, &b, &c), M_PI / 2, 1e-15);
    EXPECT_NEAR(AngleEntreDireccions(&c, &b, &a), 3 * M_PI / 2, 1e-15);
    EXPECT_EQ(AngleEntreDireccions(&a, &b, &a), 0);
    PUNT_2D p{-1, 0};
    // From p (west of b), c (east) lies half a turn round and a (north) a quarter: they differ by a quarter.
    EXPECT_NEAR(DiferenciaAngles(&c, &a, &b, &p), M_PI / 2, 1e-15);
}

TEST(Arcs, DirectedHalfCircleBothWays)
{
    PUNT_2D c{0, 0};
    double r = 1, t = 1 - std::cos(M_PI / 8), a0 = 0, a1 = M_PI;
    const double s = std::sqrt(0.5);
    const PUNT_2D esperats[] = {{1, 0}, {s, s}, {0, 1}, {-s, s}, {-1, 0}};
    ArcProva ccw;
    ASSERT_EQ(DensificaArcCercleOrientat(&ccw.p, &ccw.n, &c, &r, &a0, &a1, &t, 1), 0);
    ASSERT_EQ(ccw.n, 5u);
    for (int i = 0; i < 5; i++) {
        EXPECT_NEAR(ccw.p[i].x, esperats[i].x, 1e-12) << i;
        EXPECT_NEAR(ccw.p[i].y, esperats[i].y, 1e-12) << i;
    }
    ArcProva cw;
    ASSERT_EQ(DensificaArcCercleOrientat(&cw.p, &cw.n, &c, &r, &a1, &a0, &t, -1), 0);
    ASSERT_EQ(cw.n, 5u);
    for (int i = 0; i < 5; i++) {
        EXPECT_NEAR(cw.p[i].x, esperats[4 - i].x, 1e-12) << i;
        EXPECT_NEAR(cw.p[i].y, esperats[4 - i].y, 1e-12) << i;
    }
    // Through angle 0 counterclockwise: two parts, the shared point twice.
    double b0 = 3 * M_PI / 2, b1 = M_PI / 2;
    ArcProva partit;
    ASSERT_EQ(DensificaArcCercleOrientat(&partit.p, &partit.n, &c, &r, &b0, &b1, &t, 1), 0);
    EXPECT_EQ(partit.n, 3u + 3u);
    EXPECT_NEAR(partit.p[2].x, 1, 1e-12);
    EXPECT_NEAR(partit.p[3].x, 1, 1e-12);
    EXPECT_NEAR(partit.p[5].y, 1, 1e-12);
    // Angles outside 0..2pi and clockwise through 0 end, with both parts walked once.
    double c0 = -1, c1 = 1;
    ArcProva negatiu;
    ASSERT_EQ(DensificaArcCercleOrientat(&negatiu.p, &negatiu.n, &c, &r, &c0, &c1, &t, -1), 0);
    EXPECT_GE(negatiu.n, 4u);
    double d0 = 7, d1 = 1;
    ArcProva gran;
    ASSERT_EQ(DensificaArcCercleOrientat(&gran.p, &gran.n, &c, &r, &d0, &d1, &t, 1), 0);
    EXPECT_GE(gran.n, 4u);
}

TEST(Arcs, FullCircleMaximumChordAndVanishingTolerance)
{
    PUNT_2D c{10, -5};
    double r = 3, t = 0.01;
    ArcProva cercle;
    ASSERT_EQ(DensificaArcCercle(&cercle.p, &cercle.n, &c, &r, nullptr, nullptr, &t, nullptr), 0);
    ASSERT_GE(cercle.n, 3u);
    EXPECT_EQ(cercle.p[cercle.n - 1].x, cercle.p[0].x); // an exact copy
    EXPECT_EQ(cercle.p[cercle.n - 1].y, cercle.p[0].y);
    for (uint32_t i = 0; i < cercle.n; i++) EXPECT_NEAR(std::hypot(cercle.p[i].x - 10, cercle.p[i].y + 5), 3, 1e-12);
    // Every chord's sagitta within the tolerance.
    double pas = AnglePasArc(&t, &r);
    EXPECT_LE(FletxaPasArc(&pas, &r), t * (1 + 1e-9));
    // A maximum chord halves the step until the chord fits.
    double corda = 0.1;
    ArcProva curt;
    ASSERT_EQ(DensificaArcCercle(&curt.p, &curt.n, &c, &r, nullptr, nullptr, &t, &corda), 0);
    for (uint32_t i = 1; i < curt.n; i++)
        EXPECT_LE(std::hypot(curt.p[i].x - curt.p[i - 1].x, curt.p[i].y - curt.p[i - 1].y), corda * (1 + 1e-9));
    // Start and end exchanged when given the wrong way round.
    double a0 = 1, a1 = 0.5;
    ArcProva invers;
    ASSERT_EQ(DensificaArcCercle(&invers.p, &invers.n, &c, &r, &a0, &a1, &t, nullptr), 0);
    EXPECT_NEAR(invers.p[0].x, 10 + 3 * std::cos(0.5), 1e-12);
    EXPECT_NEAR(invers.p[invers.n - 1].y, -5 + 3 * std::sin(1.0), 1e-12);
    // A tolerance that vanishes against the radius, or a zero maximum chord, still ends.
    double gran = 1e9, minuscula = 1e-9, zero = 0, b0 = 0, b1 = 1e-4;
    ArcProva fi;
    ASSERT_EQ(DensificaArcCercle(&fi.p, &fi.n, &c, &gran, &b0, &b1, &minuscula, &zero), 0);
    EXPECT_LE(fi.n, 1000u);
    // An arc too large to be had is refused.
    double enorme = 1e30;
    ArcProva refus;
    EXPECT_EQ(DensificaArcCercle(&refus.p, &refus.n, &c, &gran, &b0, &enorme, &minuscula, nullptr), 1);
}

TEST(Arcs, EllipseArcs)
{
    PUNT_2D c{1, 2};
    double a = 2, b = 0, t = 0.01;
    ArcProva pla;
    ASSERT_EQ(DensificaArcEllipse(&pla.p, &pla.n, &c, &a, &b, nullptr, nullptr, nullptr, &t), 0);
    ASSERT_EQ(pla.n, 2u);
    EXPECT_EQ(pla.p[0].x, 3);
    EXPECT_EQ(pla.p[1].x, -1);
    double gir = M_PI / 2;
    ArcProva girat;
    ASSERT_EQ(DensificaArcEllipse(&girat.p, &girat.n, &c, &a, &b, &gir, nullptr, nullptr, &t), 0);
    EXPECT_NEAR(girat.p[0].x, 1, 1e-15);
    EXPECT_NEAR(girat.p[0].y, 4, 1e-15);
    EXPECT_NEAR(girat.p[1].y, 0, 1e-15);
    double zero = 0;
    ArcProva punt;
    ASSERT_EQ(DensificaArcEllipse(&punt.p, &punt.n, &c, &zero, &zero, nullptr, nullptr, nullptr, &t), 0);
    ASSERT_EQ(punt.n, 1u);
    EXPECT_EQ(punt.p[0].x, 1);

    // A full ellipse: closed by a copy, every point on the ellipse, a rotation just above the margin
    // giving nearly the same points as none.
    double ea = 3, eb = 1.5, petit = 2e-7;
    ArcProva e0, e1;
    ASSERT_EQ(DensificaArcEllipse(&e0.p, &e0.n, &c, &ea, &eb, nullptr, nullptr, nullptr, &t), 0);
    ASSERT_EQ(DensificaArcEllipse(&e1.p, &e1.n, &c, &ea, &eb, &petit, nullptr, nullptr, &t), 0);
    ASSERT_EQ(e0.n, e1.n);
    EXPECT_EQ(e0.p[e0.n - 1].x, e0.p[0].x);
    for (uint32_t i = 0; i < e0.n; i++) {
        double u = e0.p[i].x - 1, v = e0.p[i].y - 2;
        EXPECT_NEAR(u * u / 9 + v * v / 2.25, 1, 1e-12);
        EXPECT_NEAR(e0.p[i].x, e1.p[i].x, 1e-5);
        EXPECT_NEAR(e0.p[i].y, e1.p[i].y, 1e-5);
    }
    // A negative rotation turns the ellipse the other way.
    double neg = -M_PI / 4, pos = M_PI / 4;
    ArcProva en, ep;
    ASSERT_EQ(DensificaArcEllipse(&en.p, &en.n, &c, &ea, &eb, &neg, nullptr, nullptr, &t), 0);
    ASSERT_EQ(DensificaArcEllipse(&ep.p, &ep.n, &c, &ea, &eb, &pos, nullptr, nullptr, &t), 0);
    EXPECT_NEAR(en.p[0].y - 2, -(ep.p[0].y - 2), 1e-12);
    EXPECT_LT(en.p[0].y, 2);
}

TEST(Arcs, ParallelSegments)
{
    double s[] = {0, 0, 10, 0}, out[4];
    EXPECT_EQ(SegmentParalelAmbAngles(out, s, 1, 0, 0, 1), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 10);
    EXPECT_EQ(out[3], 1);
    EXPECT_EQ(SegmentParalelAmbAngles(out, s, 1, M_PI / 4, M_PI / 4, 1), 0);
    EXPECT_NEAR(out[0], 1, 1e-15);
    EXPECT_EQ(out[1], 1);
    EXPECT_NEAR(out[2], 9, 1e-15);
    EXPECT_EQ(SegmentParalelAmbAngles(out, s, 1, std::atan(6.0), std::atan(6.0), 1), 1);
    EXPECT_EQ(SegmentParalel(out, s, 2, 0), 0);
    EXPECT_EQ(out[1], -2);
    EXPECT_EQ(out[3], -2);
    double punt[] = {3, 4, 3, 4};
    EXPECT_EQ(SegmentParalel(out, punt, 2, 1), 0);
    EXPECT_EQ(out[0], 3); // no direction: stays, never NaN
    EXPECT_EQ(out[3], 4);
}

TEST(Arcs, RotationMatrices)
{
    double m[4];
    MatriuRotacio2x2(m, M_PI / 2);
    PUNT_2D p{1, 0};
    AplicaMatriu2x2(&p, m);
    EXPECT_NEAR(p.x, 0, 1e-16);
    EXPECT_NEAR(p.y, 1, 1e-16);
    ENVOLUPANT e{0, 2, 0, 1};
    GiraEnvolupant(&e, m);
    EXPECT_NEAR(e.MinX, -1, 1e-15);
    EXPECT_NEAR(e.MaxX, 0, 1e-15);
    EXPECT_NEAR(e.MaxY, 2, 1e-15);
    MatriuRotacio2x2(m, M_PI / 4);
    EXPECT_NEAR(AmpladaGirada(10, m), 10 * std::sqrt(2.0), 1e-14);
    MatriuRotacio2x2(m, 0);
    EXPECT_EQ(AmpladaGirada(10, m), 10);
}
