// Douglas-Peucker against GEOS's simplifier (simplify without preserving topology), which measures a vertex's
// distance to the chord segment: on lines whose vertices project inside their chords, and on lines that turn
// back on themselves, where the distance to the chord's line would drop vertices far beyond its ends.
#include <gtest/gtest.h>

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "topogen/gen_lin.h"

namespace {

std::vector<PUNT_2D> SimplificaGeosGenLin(const std::vector<PUNT_2D> &l, double tol)
{
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(l.size()), 2);
    for (size_t i = 0; i < l.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), l[i].x, l[i].y);
    GEOSGeometry *g = GEOSGeom_createLineString_r(h, s);
    GEOSGeometry *r = GEOSSimplify_r(h, g, tol);
    std::vector<PUNT_2D> v;
    const GEOSCoordSequence *rs = GEOSGeom_getCoordSeq_r(h, r);
    unsigned n = 0;
    GEOSCoordSeq_getSize_r(h, rs, &n);
    for (unsigned i = 0; i < n; i++) {
        PUNT_2D p;
        GEOSCoordSeq_getXY_r(h, rs, i, &p.x, &p.y);
        v.push_back(p);
    }
    GEOSGeom_destroy_r(h, r);
    GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
    return v;
}

// Distance from p to the segment ab.
double DistanciaSegmentGenLin(const PUNT_2D &p, const PUNT_2D &a, const PUNT_2D &b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

std::string TextGeosGenLin(const std::vector<PUNT_2D> &v)
{
    std::string s;
    for (const PUNT_2D &p : v) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return s;
}

} // namespace

TEST(GeneralitzacioLiniesGeos, DouglasPeuckerAsGeosSimplify)
{
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> soroll(0, 0.3);
    int retallades = 0;
    for (int linia = 0; linia < 40; linia++) {
        // x advances by one metre a vertex, y wanders a little: every vertex projects inside its chords.
        std::vector<PUNT_2D> l;
        double y = 0;
        const int n = 3 + linia * 5;
        for (int i = 0; i < n; i++) {
            y += soroll(gen) - 0.15;
            l.push_back({double(i), y});
        }
        for (double tol : {0.0, 0.01, 0.05, 0.1, 0.25}) {
            SCOPED_TRACE("line " + std::to_string(linia) + ", tolerance " + std::to_string(tol));
            std::vector<PUNT_2D> nostres = l;
            uint32_t m = uint32_t(nostres.size());
            ASSERT_EQ(SimplificaDouglasPeucker(nostres.data(), &m, nullptr, tol, 1e-5), 1);
            nostres.resize(m);
            const std::vector<PUNT_2D> geos = SimplificaGeosGenLin(l, tol);
            EXPECT_EQ(TextGeosGenLin(nostres), TextGeosGenLin(geos));
            retallades += m < l.size();
        }
    }
    EXPECT_GT(retallades, 100); // the tolerances do remove vertices
}

TEST(GeneralitzacioLiniesGeos, DouglasPeuckerTornantEnrereAsGeosSimplifyIDinsLaTolerancia)
{
    // Lines that go out and come back (spikes, zigzags folding over their own start): a dropped vertex may
    // project beyond its chord's ends, far from the segment and near its line.
    std::vector<std::vector<PUNT_2D>> linies = {
        {{0, 0}, {10, 0}, {12, 0.5}, {5, 0.2}},  // folds back: (10,0) and (12,0.5) lie past the chord's end
        {{0, 0}, {-1.9, 0}, {4, 0}},              // its first step goes backwards 1.9
        {{0, 0}, {3, 0.1}, {6, 0}, {9, 0.1}, {7.5, 0}, {2, 0.05}},
    };
    std::mt19937 gen(23);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int k = 0; k < 30; k++) {
        std::vector<PUNT_2D> l;
        double x = 0, y = 0;
        for (int i = 0; i < 4 + k; i++) {
            x += 3 * u(gen);
            y += 0.4 * u(gen);
            l.push_back({x, y});
        }
        linies.push_back(l);
    }
    for (size_t i = 0; i < linies.size(); i++) {
        const std::vector<PUNT_2D> &l = linies[i];
        for (double tol : {0.5, 1.0, 2.0}) {
            SCOPED_TRACE("line " + std::to_string(i) + ", tolerance " + std::to_string(tol));
            std::vector<PUNT_2D> nostres = l;
            uint32_t m = uint32_t(nostres.size());
            ASSERT_EQ(SimplificaDouglasPeucker(nostres.data(), &m, nullptr, tol, 1e-5), 1);
            nostres.resize(m);
            EXPECT_EQ(TextGeosGenLin(nostres), TextGeosGenLin(SimplificaGeosGenLin(l, tol)));
            // GEOS's bound: every source vertex lies within the tolerance of the simplified line.
            for (const PUNT_2D &p : l) {
                double d = HUGE_VAL;
                for (size_t j = 0; j + 1 < nostres.size(); j++) d = std::min(d, DistanciaSegmentGenLin(p, nostres[j], nostres[j + 1]));
                EXPECT_LE(d, tol + 1e-12) << "(" << p.x << "," << p.y << ")";
            }
        }
    }
}
