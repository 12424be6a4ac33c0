// The empty polygon layer: its polygon file (sides of every arc on the outer polygon, the outer polygon's
// record), its table read by the independent DBF reader of the tests, the fields each option asks for, and
// the refusal of an existing layer and of an arc file of an unknown version.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "ajuts_gira.h"
#include "testenv.h"
#include "topo/GiraPol_buida.h"
#include "validador_topologia.h"

namespace {

using tvtest::validador::F64;
using tvtest::validador::U32;

// The tests build a small arc set first, because the polygon file stores two sides for each arc
// and its size and offsets depend on the arc count. CreaCapaPoligonsBuida then runs on that set,
// and the result is checked at fixed byte positions and through the validator's table reader.
class CapaPoligonsBuida : public giratest::CarpetaGira {
  protected:
    CapaPoligonsBuida() : CarpetaGira("pol_buida") {}
};

} // namespace

TEST_F(CapaPoligonsBuida, FilesHoldTheOuterPolygonOnlyWithTheFieldsAsked)
{
    const std::string arcs = FesArcs("a", giratest::Xarxa(2, 2));
    const uint32_t n_arcs = U32(tvtest::ReadFile(arcs + ".arc"), 40);
    // With no arcs the loop over the sides would pass without checking anything.
    ASSERT_GT(n_arcs, 0u);
    struct Cas {
        uint32_t opcions;
        const char *nom;
        std::vector<std::string> camps;
        uint8_t flags;
    };
    const Cas casos[] = {
        {0, "p0", {"ID_GRAFIC", "N_VERTEXS", "PERIMETRE", "AREA", "N_ARCS", "N_POLIG"}, 0x20},
        {0x100 | 0x200 | 0x400 | 0x1000,
         "p1",
         {"ID_GRAFIC", "N_VERTEXS", "PERIMETRE", "PERIMETREE", "AREA", "AREAE", "N_ARCS", "N_POLIG"},
         0x01},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        // Both cases share the arc file but need different polygon names, since an existing layer
        // is refused.
        const std::string pol = dir + "/" + c.nom;
        ASSERT_EQ(CreaCapaPoligonsBuida((pol + ".pol").c_str(), (arcs + ".arc").c_str(), "A title", 2, c.opcions), 0) << Caixes();
        const std::string b = tvtest::ReadFile(pol + ".pol");
        // The size is a 48-byte header, two 4-byte sides per arc and one 64-byte record: 12 arcs
        // would give 48 + 96 + 64 = 208 bytes.
        ASSERT_EQ(b.size(), 48 + 8ull * n_arcs + 64);
        EXPECT_EQ(b.substr(0, 3), "POL");
        EXPECT_EQ(U32(b, 40), 1u);
        for (uint32_t k = 0; k < 2 * n_arcs; k++) EXPECT_EQ(U32(b, 48 + 4ull * k), 0u);
        const uint64_t r = 48 + 8ull * n_arcs;
        EXPECT_EQ(U32(b, r + 32), 0u); // no arcs
        // The arc list is empty, yet its offset must still point just past the record, which here
        // is the end of the file.
        EXPECT_EQ(U32(b, r + 44), r + 64);
        EXPECT_EQ(F64(b, r + 48), 0.0);
        EXPECT_EQ(F64(b, r + 56), 0.0);
        tvtest::validador::Taula t;
        std::string errors;
        ASSERT_TRUE(tvtest::validador::LlegeixTaula(pol + "P.dbf", &t, &errors)) << errors;
        EXPECT_EQ(t.n, 1u);
        ASSERT_EQ(t.camps.size(), c.camps.size());
        for (const std::string &nom : c.camps) {
            ASSERT_TRUE(t.camps.count(nom)) << nom;
            // Starting at -1 keeps a value that was never filled in from passing as 0.
            long long v = -1;
            EXPECT_TRUE(t.Valor(0, nom, &v)) << nom;
            EXPECT_EQ(v, 0) << nom;
            const uint32_t amplada = t.camps.at(nom).second;
            // The test is on the prefix, so PERIMETREE and AREAE also count as measures of width
            // 21; the counters and the identifier are 10 wide.
            EXPECT_EQ(amplada, nom.rfind("PERIM", 0) == 0 || nom.rfind("AREA", 0) == 0 ? 21u : 10u) << nom;
        }
        // The measure fields carry the decimals asked: "0.00" right-aligned.
        const auto &per = t.camps.at("PERIMETRE");
        // The 2 passed at creation gives "0.00", and 17 spaces plus 4 characters fill the width of
        // 21.
        EXPECT_EQ(t.b.substr(t.capcalera + per.first, per.second), std::string(17, ' ') + "0.00");
    }
}

TEST_F(CapaPoligonsBuida, AnExistingLayerIsRefusedAndKept)
{
    const std::string arcs = FesArcs("e", giratest::Xarxa(2, 2));
    const std::string pol = dir + "/q";
    ASSERT_EQ(CreaCapaPoligonsBuida((pol + ".pol").c_str(), (arcs + ".arc").c_str(), nullptr, 3, 0), 0) << Caixes();
    const auto abans = giratest::Fitxers(dir);
    // No answer is queued here: the existing layer is refused with a message naming the file.
    EXPECT_EQ(CreaCapaPoligonsBuida((pol + ".pol").c_str(), (arcs + ".arc").c_str(), nullptr, 3, 0x1000), 1);
    EXPECT_NE(Caixes().find("q.pol"), std::string::npos) << Caixes();
    EXPECT_TRUE(giratest::Fitxers(dir) == abans);
}

TEST_F(CapaPoligonsBuida, AnArcFileOfAnUnknownVersionIsRefused)
{
    const std::string arcs = FesArcs("v", giratest::Xarxa(2, 2));
    std::string b = tvtest::ReadFile(arcs + ".arc");
    // The four characters after the "ARC" mark are replaced by four others, so the rest of the
    // header stays at its offsets and only the version differs.
    b.replace(3, 4, " 2.0");
    tvtest::WriteFile(arcs + ".arc", b);
    EXPECT_EQ(CreaCapaPoligonsBuida((dir + "/w.pol").c_str(), (arcs + ".arc").c_str(), nullptr, 3, 0), 1);
    // The refusal must also leave no polygon table behind.
    EXPECT_FALSE(std::filesystem::exists(dir + "/wP.dbf"));
}
