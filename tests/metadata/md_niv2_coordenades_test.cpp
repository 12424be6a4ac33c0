// A point as one line of text with its reference system, against the product's catalogue in res/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "general/ordres.h"
#include "metadata/md_niv2_seccions.h"
#include "metadata/metadades.h"
#include "refsys/cataleg_sr.h"
#include "cataleg_res.h"
#include "testenv.h"

namespace {

class CoordenadesText : public tvtest::CatalegRes {};

TEST_F(CoordenadesText, WrittenAndReadBack)
{
    struct Cas {
        double x, y;
        const char *id;
        const char *text;
    } casos[] = {
        // Degrees of a geographic system: 2.5 is 2 degrees 30 minutes, 40.25 is 40 degrees 15 minutes.
        {2.5, 40.25, "lat/long-WGS84", "long:    2\xB0 30'  0'' lat:  40\xB0 15'  0'' (lat/long-WGS84)"},
        {2.5, 40.2575, "lat/long-WGS84", "long:    2\xB0 30'  0'' lat:  40\xB0 15' 27'' (lat/long-WGS84)"},
        // Plain X and Y with 15 significant digits, no trailing zeros.
        {430000.123456789, 4580000.5, "UTM-31N-ETRS89", "X: 430000.123456789 Y: 4580000.5 (UTM-31N-ETRS89)"},
        // An identifier the catalogue does not know is kept, and the point is plain.
        {12, -3.25, "Local-1", "X: 12 Y: -3.25 (Local-1)"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.id);
        char text[512];
        ASSERT_EQ(FormataCoordenadesText(text, c.y, c.x, c.id), 0);
        EXPECT_STREQ(text, c.text);
        double x, y;
        char id[128];
        ASSERT_EQ(LlegeixCoordenadesText(text, &x, &y, id, sizeof id), 0);
        EXPECT_NEAR(x, c.x, 1e-9);
        EXPECT_NEAR(y, c.y, 1e-9);
        EXPECT_STREQ(id, c.id);
    }
}

TEST_F(CoordenadesText, MalformedTextsGiveOne)
{
    const char *textos[] = {"X: 1 Y: 2 (UTM-31N-ETRS89", "X: 1 (UTM)", "long:    2\xB0 30'  0'' (x)", "coordenades 1 2", "", nullptr};
    for (const char *t : textos) {
        double x = 0, y = 0;
        char id[64];
        EXPECT_EQ(LlegeixCoordenadesText(t, &x, &y, id, sizeof id), 1) << (t ? t : "null");
    }
    char text[16] = "abc";
    EXPECT_EQ(FormataCoordenadesText(text, 1, 2, nullptr), 1);
    EXPECT_STREQ(text, "");
}

} // namespace
