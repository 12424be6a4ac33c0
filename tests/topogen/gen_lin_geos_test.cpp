// Douglas-Peucker against GEOS's simplifier (simplify without preserving topology) on generated lines whose
// vertices all project inside their chords, where the distance to the chord's line that the routine measures
// and the distance to the chord segment that GEOS measures agree.
#include <gtest/gtest.h>

#include <geos_c.h>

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
