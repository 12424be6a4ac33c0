// UTM inverse across the latitudes where its footpoint latitude changes method (the half-angle sine and
// cosine below about 84 degrees, the library's above) and near the poles, in both hemispheres: the
// inverse of our forward, and our inverse against PROJ's on the same grid coordinates.
#include <gtest/gtest.h>

#include <cmath>

#include "general/missatge.h"
#include "sistema_prova.h"

using namespace tvprj;

namespace {

TEST(UTMInversa, FootpointAcrossLatitudes)
{
    ModeMut = 1;
    struct Cas {
        int hemisferi;
        double signe;
    };
    for (Cas h : {Cas{0, 1}, Cas{1, -1}}) {
        Sistema utm("UTM", kWGS84_a, kWGS84_invf, {{"zone", 31}, {"hemisphere", (double)h.hemisferi}});
        Proj proj(std::string("+proj=utm +zone=31 +ellps=WGS84") + (h.hemisferi ? " +south" : ""));
        ASSERT_TRUE(proj.Valid());
        for (double lat : {0.0, 1e-7, 12.5, 45.0, 80.0, 84.2, 84.3, 86.0, 88.0, 89.5, 89.9}) {
            for (double d : {0.0, 0.25, 1.0}) {
                double lon = 3 + d, phi = h.signe * lat;
                PUNT_3D p = utm.Directa(lon, phi);
                int r = -1;
                PUNT_3D g = utm.Inversa(p.x, p.y, &r);
                EXPECT_EQ(r, 0) << lat << " " << d;
                // The short series of UTM bound the round trip away from the central meridian.
                double tol = d == 0 ? 1e-11 : 1e-8;
                EXPECT_NEAR(g.y, phi, tol) << lat << " " << d;
                if (lat < 89) {
                    EXPECT_NEAR(DiferenciaLongitud(g.x, lon), 0, d == 0 ? 1e-11 : 2e-7) << lat << " " << d;
                }
                PJ_COORD q = proj.Trans(PJ_INV, proj_coord(p.x, p.y, 0, 0));
                EXPECT_NEAR(g.y, q.lp.phi * RADIANS_A_GRAUS, d <= 0.25 ? 1e-9 : 1e-8) << lat << " " << d;
            }
        }
        // Within about 1300 m of the pole the northing is beyond the grid's limit: the pole, result 1.
        PUNT_3D p = utm.Directa(3, h.signe * 89.995);
        int r = -1;
        PUNT_3D g = utm.Inversa(p.x, p.y, &r);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(g.y, h.signe * 90);
    }
    ModeMut = 0;
}

} // namespace
