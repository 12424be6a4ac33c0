// The polygons of the vector mosaic against GEOS: the same lines and the frame's ring noded and polygonized
// by GEOS give the faces, whose areas the structured layer's polygons must have.
#include <gtest/gtest.h>

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "raster/mosaic2.h"
#include "vector/LibTop.h"
#include "img_util.h"

namespace mosaic_vectorial_geos_prova {
namespace {

namespace fs = std::filesystem;

using Linia = std::vector<PUNT_2D>;

// Sidecar written beside each ASCII layer; its declared extent of -10 to 30 contains the lines of
// the test, whose coordinates run from -3 to 13.
const char kDvc[] = "file title  : lines\r\nid type     : integer\r\nfile type   : ascii\r\nobject type : line\r\n"
                    "ref. system : plane\r\nref. units  : m\r\nunit dist.  : 1\r\nmin. X      : -10\r\n"
                    "max. X      : 30\r\nmin. Y      : -10\r\nmax. Y      : 30\r\npos'n error : unknown\r\n"
                    "resolution  : unknown\r\n";

// The areas of the faces GEOS makes of the lines and the envelope's ring, sorted.
std::vector<double> AreesGeos(const std::vector<Linia> &linies, const ENVOLUPANT &env)
{
    // The geometries below belong to this context, so they are destroyed before it is finished.
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> g;
    auto afegeix = [&](const Linia &l) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(l.size()), 2);
        for (size_t i = 0; i < l.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), l[i].x, l[i].y);
        // The line string takes ownership of the sequence, so s is not destroyed here.
        g.push_back(GEOSGeom_createLineString_r(h, s));
    };
    for (const Linia &l : linies) afegeix(l);
    // The frame goes in as one more line, its first corner repeated to close it; without it, faces
    // that end at the frame would have no closing edge.
    afegeix({{env.MinX, env.MinY}, {env.MinX, env.MaxY}, {env.MaxX, env.MaxY}, {env.MaxX, env.MinY}, {env.MinX, env.MinY}});
    // The collection takes over the geometries in g; destroying col frees them too.
    GEOSGeometry *col = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, g.data(), unsigned(g.size()));
    // The union splits the lines at their crossings. Polygonizing needs this, as it only joins
    // lines that meet at their ends.
    GEOSGeometry *nodat = GEOSUnaryUnion_r(h, col);
    const GEOSGeometry *parts[] = {nodat};
    GEOSGeometry *pols = GEOSPolygonize_r(h, parts, 1);
    std::vector<double> arees;
    for (int i = 0; pols && i < GEOSGetNumGeometries_r(h, pols); i++) {
        const GEOSGeometry *p = GEOSGetGeometryN_r(h, pols, i);
        double minx, maxx, miny, maxy, a;
        GEOSGeom_getXMin_r(h, p, &minx);
        GEOSGeom_getXMax_r(h, p, &maxx);
        GEOSGeom_getYMin_r(h, p, &miny);
        GEOSGeom_getYMax_r(h, p, &maxy);
        // Faces closed by the lines outside the frame are not the mosaic's.
        if (minx < env.MinX || maxx > env.MaxX || miny < env.MinY || maxy > env.MaxY) continue;
        // The ring is among the split lines, so no face straddles the frame and the box test is
        // enough to tell inside from outside.
        GEOSArea_r(h, p, &a);
        arees.push_back(a);
    }
    GEOSGeom_destroy_r(h, pols);
    GEOSGeom_destroy_r(h, nodat);
    GEOSGeom_destroy_r(h, col);
    GEOS_finish_r(h);
    // The two sides list their faces in different orders; sorting lets EsperaArees pair them by
    // index.
    std::sort(arees.begin(), arees.end());
    return arees;
}

class MosaicVectorialGeos : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("mosaic_vectorial_geos");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string P(const std::string &nom) const { return tvtest::W(dir + "/" + nom); }
    // The lines as ASCII files made arc layers of their own (the mosaic without a frame), then joined by the
    // mosaic inside the envelope; the areas of the result's polygons, sorted.
    std::vector<double> Mosaic(const std::vector<std::vector<Linia>> &capes, const ENVOLUPANT &env)
    {
        std::vector<std::string> arcs;
        char ext_arc[] = ".arc", ext_pol[] = ".pol";
        for (size_t i = 0; i < capes.size(); i++) {
            std::string text;
            for (size_t k = 0; k < capes[i].size(); k++) {
                // Each line is headed by its number, from 1, and its vertex count: a first line of
                // two vertices gives "1 2".
                text += std::to_string(k + 1) + " " + std::to_string(capes[i][k].size()) + "\r\n";
                for (const PUNT_2D &v : capes[i][k]) {
                    char b[64];
                    // 17 significant digits bring each double back exactly, so the mosaic starts
                    // from the same coordinates as GEOS. Two such numbers take at most 52 bytes
                    // with separators and terminator.
                    snprintf(b, sizeof b, "%.17g %.17g\r\n", v.x, v.y);
                    text += b;
                }
            }
            text += "0 0\r\n";
            std::string nom = "l" + std::to_string(i);
            tvtest::WriteFile(dir + "/" + nom + ".vec", text);
            tvtest::WriteFile(dir + "/" + nom + ".dvc", kDvc);
            std::string entrada = P(nom + ".vec"), sortida = P(nom + "_arcs.arc");
            char *una[] = {entrada.data()};
            PARAMETRES_MOSAIC p;
            InicialitzaParametresMosaic(&p);
            p.noms_entrades = una;
            p.n_entrades = 1;
            p.nom_sortida = sortida.data();
            p.extensio_sortida = ext_arc;
            p.mode_ambit = AMBIT_MOSAIC_UNIO;
            // EXPECT, because ASSERT cannot be used in a function that returns a value; a failed
            // run is recorded and the code goes on.
            EXPECT_EQ(FesMosaicVectorial(&p), 0) << ::testing::PrintToString(imgtest::Caixes());
            arcs.push_back(sortida);
        }
        // The pointers are taken only once arcs is complete, since a growing vector may move its
        // strings and leave earlier pointers dangling.
        std::vector<char *> entrades;
        for (std::string &a : arcs) entrades.push_back(a.data());
        std::string sortida = P("o.pol");
        PARAMETRES_MOSAIC p;
        InicialitzaParametresMosaic(&p);
        p.noms_entrades = entrades.data();
        p.n_entrades = (uint32_t)entrades.size();
        p.nom_sortida = sortida.data();
        p.extensio_sortida = ext_pol;
        p.mode_ambit = AMBIT_MOSAIC_DEMANAT;
        p.env_sortida = env;
        std::vector<double> arees;
        EXPECT_EQ(FesMosaicVectorial(&p), 0) << ::testing::PrintToString(imgtest::Caixes());
        // The arc file beside the polygons is opened for its element count, which the polygon
        // reader takes as an argument.
        FILE *fa = fopen((dir + "/o.arc").c_str(), "rb");
        FILE *f = fopen((dir + "/o.pol").c_str(), "rb");
        EXPECT_TRUE(fa && f);
        if (!fa || !f) {
            if (fa) fclose(fa);
            if (f) fclose(f);
            return arees;
        }
        CAPCALERA_VECTOR ca, c;
        EXPECT_EQ(LlegeixCapcaleraVector(fa, "arc", &ca), 0);
        EXPECT_EQ(LlegeixCapcaleraVector(f, "pol", &c), 0);
        REGISTRE_POLIGON *pol = LlegeixPoligonsVector(f, c.nElements, ca.nElements, "o.pol", true);
        // Record 0 is not one of the faces inside the frame, so reading starts at 1. The sign of
        // the area is dropped. If the reader gives null the list stays empty, and the size check
        // in EsperaArees reports it.
        for (uint32_t i = 1; pol && i < c.nElements; i++) arees.push_back(std::fabs(pol[i].AREA));
        free(pol);
        fclose(f);
        fclose(fa);
        std::sort(arees.begin(), arees.end());
        return arees;
    }
    std::string dir;
    tvtest::ResWorkFolder res_;
};

// The sizes must match before areas are compared by index. The tolerance is relative above 1 and
// absolute below: 2.5e-8 for an area of 25, 1e-9 for one of 0.5.
void EsperaArees(const std::vector<double> &nostres, const std::vector<double> &geos)
{
    ASSERT_EQ(nostres.size(), geos.size()) << ::testing::PrintToString(nostres) << " vs " << ::testing::PrintToString(geos);
    for (size_t i = 0; i < geos.size(); i++) EXPECT_NEAR(nostres[i], geos[i], 1e-9 * std::max(1.0, geos[i])) << i;
}

}  // namespace

TEST_F(MosaicVectorialGeos, LinesOfTwoLayersCutByTheFrame)
{
    // Each line enters and leaves the frame, so it cuts it from side to side. Four such cuts with
    // five crossings inside give 1 + 4 + 5 = 10 faces.
    const std::vector<std::vector<Linia>> capes = {
        {{{-2, 3}, {12, 7}}, {{4, -3}, {6, 13}}},
        {{{-1, 9}, {3, 4}, {11, 1.5}}, {{7.5, -1}, {7.5, 11}}},
    };
    const ENVOLUPANT env = {0, 10, 0, 10};
    std::vector<Linia> totes;
    // GEOS gets the lines of both layers as one set, since the split into layers must not change
    // the faces.
    for (const auto &c : capes) totes.insert(totes.end(), c.begin(), c.end());
    EsperaArees(Mosaic(capes, env), AreesGeos(totes, env));
}

}  // namespace mosaic_vectorial_geos_prova
