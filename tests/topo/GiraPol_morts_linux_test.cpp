// A polygon split and a polygon merge killed (kill -9) at each of their writes and at each step of putting
// their files in place: once the next writer has cleaned the folder, the layer's files are those before
// the edit or those after it, never a mix, and the validator finds them sound.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ajuts_gira.h"
#include "escriptors_morts.h"
#include "testenv.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_es.h"
#include "topo/GiraPol.h"
#include "topo/GiraPol_fusio.h"
#include "validador_topologia.h"

namespace {

using giratest::Fitxers;

size_t escriptures_pol_mortes = 0;
bool AturaAEscripturaPolMorts()
{
    tvtest::escriptors_morts::Atura(++escriptures_pol_mortes);
    return true;
}
bool ComptaEscripturaPolMorts()
{
    ++escriptures_pol_mortes;
    return true;
}

class GiraPolMorts : public giratest::CarpetaGira {
  protected:
    GiraPolMorts() : CarpetaGira("girapol_morts") {}
    void TearDown() override
    {
        GanxoEscripturaGiraArc = nullptr;
        AlliberaEstructuraTopologica(&e);
        CarpetaGira::TearDown();
    }
    void Llegeix()
    {
        AlliberaEstructuraTopologica(&e);
        e = ESTRUCTURA_TOPOLOGICA{};
        ASSERT_EQ(ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e), 0);
    }
    // The edit killed at each of its writes and at each step of putting its files in place; the structure
    // read again from the restored files before each run.
    void MataAlsPassos(const std::function<int()> &edita)
    {
        const std::string model = dir + "_model";
        std::filesystem::remove_all(model);
        std::filesystem::copy(dir, model);
        const auto abans = Fitxers(dir);
        GanxoEscripturaGiraArc = ComptaEscripturaPolMorts;
        escriptures_pol_mortes = 0;
        ASSERT_EQ(edita(), 0) << Caixes();
        const size_t escriptures = escriptures_pol_mortes;
        ASSERT_GE(escriptures, 2u); // the polygon file and the table at least
        const auto despres = Fitxers(dir);
        ASSERT_FALSE(despres == abans);
        auto Restaura = [&] {
            std::filesystem::remove_all(dir);
            std::filesystem::copy(model, dir);
            Llegeix();
        };
        auto EditaAturant = [&] {
            escriptures_pol_mortes = 0;
            GanxoEscripturaGiraArc = AturaAEscripturaPolMorts;
            return edita();
        };
        for (size_t k = 1; k <= escriptures; k++) {
            SCOPED_TRACE(k);
            Restaura();
            ASSERT_TRUE(tvtest::MataEscriptorAlPas(k, EditaAturant));
            ASSERT_TRUE(tvtest::NetejaCarpetaDesDAltreProces(dir));
            EXPECT_TRUE(Fitxers(dir) == abans);
        }
        GanxoEscripturaGiraArc = nullptr;
        for (size_t pas : {kAbansDeSubstituir, size_t(0), size_t(1), size_t(2), size_t(4), size_t(6)}) {
            SCOPED_TRACE(pas);
            Restaura();
            if (!tvtest::MataEscriptorAlPas(pas, edita)) continue; // fewer files than the step
            ASSERT_TRUE(tvtest::NetejaCarpetaDesDAltreProces(dir));
            const auto ara = Fitxers(dir);
            EXPECT_TRUE(ara == (pas == kAbansDeSubstituir ? abans : despres));
            EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
        }
        std::filesystem::remove_all(model);
    }
    std::string arcs, pol;
    ESTRUCTURA_TOPOLOGICA e{};
};

} // namespace

TEST_F(GiraPolMorts, AKilledSplitOrMergeLeavesTheLayerBeforeOrAfter)
{
    FesCapa("k", giratest::Xarxa(13, 2), &arcs, &pol);
    const uint8_t opcions[3] = {OPCIO0_INTERSECCIONS, OPCIO2_SENSE_DIARI, 0};
    PUNT_2D l[2] = {{0, 1}, {5, 0}};
    ASSERT_EQ(AfegeixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), l, 2, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, opcions),
              0)
        << Caixes();
    Llegeix();
    const std::string b = tvtest::ReadFile(pol + ".pol");
    std::vector<uint32_t> tall;
    for (uint32_t a = 0; a < e.NArcs; a++)
        if (int32_t(tvtest::validador::U32(b, 48 + 8ull * a)) < 0 && int32_t(tvtest::validador::U32(b, 52 + 8ull * a)) < 0) tall.push_back(a);
    ASSERT_EQ(tall.size(), 1u);
    const uint32_t per_cadena = 1;
    MataAlsPassos([&] {
        return ParteixPoligon((pol + ".pol").c_str(), (arcs + ".arc").c_str(), tall.data(), &per_cadena, 1, nullptr, 0, nullptr, 9999, nullptr,
                              &e, 0, 1);
    });
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
    // The two pieces merged again.
    Llegeix();
    const uint32_t nou = e.NPoligons - 1;
    const std::string bp = tvtest::ReadFile(pol + ".pol");
    const uint32_t p = uint32_t(std::max(int32_t(tvtest::validador::U32(bp, 48 + 8ull * tall[0])), int32_t(tvtest::validador::U32(bp, 52 + 8ull * tall[0]))) == int32_t(nou)
                                    ? std::min(int32_t(tvtest::validador::U32(bp, 48 + 8ull * tall[0])), int32_t(tvtest::validador::U32(bp, 52 + 8ull * tall[0])))
                                    : 0);
    ASSERT_GT(p, 0u);
    MataAlsPassos([&] {
        return UneixPoligons((pol + ".pol").c_str(), (arcs + ".arc").c_str(), p, nou, nullptr, 9999, 9999, -1, nullptr, 0, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, &e, opcions);
    });
}
