// The structuring driver's default tolerances in the result's unit, its arcs read back by the independent
// decoder of vector files (a Python program).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../topo/ajuts_ciclar.h"
#include "testenv.h"
#include "topogen/estructura_linies.h"
#include "topogen/estructuracio.h"

namespace {

class EstructuracioUnitats : public ciclartest::CarpetaCiclar {
  protected:
    EstructuracioUnitats() : CarpetaCiclar("estructuracio_unitats") {}
};

} // namespace

// The default tolerances are ten unit tolerances of the result's unit: in degrees a bend of 5e-5 degrees (some
// 5 m) is kept, as it is in metres only when above 1e-4.
TEST_F(EstructuracioUnitats, DefaultTolerancesFollowTheLayersUnit)
{
    const ciclartest::Linia linia = {{1, 41}, {1.0005, 41.00005}, {1.001, 41}};
    struct Cas {
        const char *nom, *sistema, *unitats;
        size_t vertexs;
    } casos[] = {{"graus", "lat/long-WGS84", "\xB0", 3}, {"metres", "plane", "m", 2}};
    for (const Cas &c : casos) {
        EscriuVec(dir + "/" + c.nom, ciclartest::TextVec({linia}), "line", "unknown", c.sistema, c.unitats);
        const std::string entrada = dir + "/" + c.nom + ".vec", sortida = dir + "/" + c.nom + "_s.arc";
        const char *entrades[] = {entrada.c_str()};
        ASSERT_EQ(EstructuraCapesVectorials(sortida.c_str(), entrades, 1, nullptr, nullptr, nullptr, 0, 0, 0), 0) << Caixes();
        // The arc's vertices as the independent decoder reads them.
        tvtest::WriteFile(dir + "/n.py", "import sys\nsys.path.insert(0, sys.argv[2])\nimport vecdec\n"
                                         "print(' '.join(str(len(a['vertices'])) for a in vecdec.decode(sys.argv[1])['arcs']))\n");
        EXPECT_EQ(tvtest::CommandOutputLines("/usr/bin/python3 " + tvtest::QuoteForCommand(dir + "/n.py") + " " +
                                             tvtest::QuoteForCommand(sortida) + " " +
                                             tvtest::QuoteForCommand(std::string(TALVERA_SOURCE_DIR) + "/tests/vector") + " 2>&1"),
                  std::vector<std::string>{std::to_string(c.vertexs)})
            << c.nom;
    }
}

// The line-layer structuring's defaults are one unit tolerance: a bend of 5e-5 m is kept in metres (the layer
// list's defaults, ten times larger, drop it), one of 5e-6 m is not; in degrees a bend of 5e-6 degrees is kept.
TEST_F(EstructuracioUnitats, LineStructuringDefaultsAreOneUnitTolerance)
{
    struct Cas {
        const char *nom, *sistema, *unitats;
        double desviacio;
        size_t vertexs;
    } casos[] = {{"m_gran", "plane", "m", 5e-5, 3}, {"m_petita", "plane", "m", 5e-6, 2}, {"graus", "lat/long-WGS84", "\xB0", 5e-6, 3}};
    tvtest::WriteFile(dir + "/n.py", "import sys\nsys.path.insert(0, sys.argv[2])\nimport vecdec\n"
                                     "print(' '.join(str(len(a['vertices'])) for a in vecdec.decode(sys.argv[1])['arcs']))\n");
    for (const Cas &c : casos) {
        const ciclartest::Linia linia = {{1, 41}, {1.0005, 41 + c.desviacio}, {1.001, 41}};
        EscriuVec(dir + "/" + c.nom, ciclartest::TextVec({linia}), "line", "unknown", c.sistema, c.unitats);
        const std::string entrada = dir + "/" + c.nom + ".vec", sortida = dir + "/" + c.nom + "_s.arc";
        const char *entrades[] = {entrada.c_str()};
        ASSERT_EQ(EstructuraCapesDeLinies(sortida.c_str(), entrades, 1, nullptr, 0), 0) << Caixes();
        EXPECT_EQ(tvtest::CommandOutputLines("/usr/bin/python3 " + tvtest::QuoteForCommand(dir + "/n.py") + " " +
                                             tvtest::QuoteForCommand(sortida) + " " +
                                             tvtest::QuoteForCommand(std::string(TALVERA_SOURCE_DIR) + "/tests/vector") + " 2>&1"),
                  std::vector<std::string>{std::to_string(c.vertexs)})
            << c.nom;
    }
}
