// The vector mosaic's removal of small polygons, its polygons read back by the tests' Python reader of the
// vector files (Linux only).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../topo/ajuts_ciclar.h"
#include "raster/funcions_estructuracio.h"
#include "raster/mosaic2.h"
#include "img_util.h"

namespace mosaic_vectorial_eliminacio_prova {
namespace {

namespace fs = std::filesystem;

const char kDvcEliminacio[] = "file title  : lines\r\nid type     : integer\r\nfile type   : ascii\r\nobject type : line\r\n"
                              "ref. system : plane\r\nref. units  : m\r\nunit dist.  : 1\r\nmin. X      : -5\r\n"
                              "max. X      : 15\r\nmin. Y      : -5\r\nmax. Y      : 15\r\npos'n error : unknown\r\n"
                              "resolution  : unknown\r\n";

class MosaicVectorialEliminacio : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("mosaic_vectorial_eliminacio");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string P(const std::string &nom) const { return tvtest::W(dir + "/" + nom); }
    std::string dir;
    tvtest::ResWorkFolder res_;
};

// The removal of small polygons: an arc output does not consult the options record; a polygon output loses
// the faces below the minimum area into their neighbour (two cells of 100 and 4 square metres become one of
// 104); the zeroed record of the vector mosaic removes nothing.
TEST_F(MosaicVectorialEliminacio, SmallPolygonRemovalAppliesToPolygonOutputs)
{
    tvtest::WriteFile(dir + "/h.vec", "1 2\r\n-5 5\r\n15 5\r\n0 0\r\n");
    tvtest::WriteFile(dir + "/h.dvc", kDvcEliminacio);
    std::string entrada = P("h.vec"), sortida = P("o.arc");
    const char *una[] = {entrada.c_str()};
    OPCIONS_ESTRUCTURACIO o = {};
    o.CriterisEliminacio = CRITERI_ELIMINA_AREA;
    o.AreaMinima = 10;
    imgtest::Prepara();
    EXPECT_EQ(FuncionsEstructuracio.EstructuraCapesVectorials(sortida.c_str(), una, 1, nullptr, nullptr, &o, 1, 64, 0), 0)
        << ::testing::PrintToString(imgtest::Caixes());
    EXPECT_TRUE(fs::exists(dir + "/o.arc"));
    // A square of 10 x 10 and a strip of 10 x 0.4 beside it.
    tvtest::WriteFile(dir + "/c.vec", "1 5\r\n0 0\r\n10 0\r\n10 10\r\n0 10\r\n0 0\r\n"
                                      "2 4\r\n10 0\r\n10.4 0\r\n10.4 10\r\n10 10\r\n0 0\r\n");
    tvtest::WriteFile(dir + "/c.dvc", kDvcEliminacio);
    std::string cel = P("c.vec");
    const char *cel_una[] = {cel.c_str()};
    for (const bool elimina : {true, false}) {
        SCOPED_TRACE(elimina);
        OPCIONS_ESTRUCTURACIO zero = {};
        const std::string pol = P(elimina ? "e.pol" : "z.pol");
        imgtest::Prepara();
        ASSERT_EQ(FuncionsEstructuracio.EstructuraCapesVectorials(pol.c_str(), cel_una, 1, nullptr, nullptr, elimina ? &o : &zero,
                                                                  1, 0, 0),
                  0)
            << ::testing::PrintToString(imgtest::Caixes());
        const std::string base = dir + (elimina ? "/e" : "/z");
        std::vector<double> arees;
        const ciclartest::CapaLlegida c = ciclartest::LlegeixCapaPython(base, base);
        ASSERT_EQ(c.estat, "ok");
        for (size_t k = 1; k < c.poligons.size(); k++) arees.push_back(std::round(std::fabs(c.poligons[k].area) * 1000) / 1000);
        std::sort(arees.begin(), arees.end());
        const std::vector<double> esperades = elimina ? std::vector<double>{104} : std::vector<double>{4, 100};
        EXPECT_EQ(arees, esperades);
    }
}

} // namespace
} // namespace mosaic_vectorial_eliminacio_prova
