// Reversal of arcs and the undo journal on generated polygon layers: every edit checked by the independent
// validator of the files' layouts and by GEOS (valid polygons, the same total area), reversing twice giving
// back the same bytes, a failed write at each write of an edit leaving the layer's files as they were, and
// undoing a step giving back the files byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "ajuts_gira.h"
#include "testenv.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_es.h"
#include "validador_topologia.h"

namespace {

using giratest::Fitxers;

class GiraArcGeos : public giratest::CarpetaGira {
  protected:
    GiraArcGeos() : CarpetaGira("giraarc_geos") {}
    void TearDown() override
    {
        GanxoEscripturaGiraArc = nullptr;
        AlliberaDiariDesfer(&diari);
        CarpetaGira::TearDown();
    }
    uint32_t NArcs(const std::string &arcs)
    {
        const std::string b = tvtest::ReadFile(arcs + ".arc");
        return tvtest::validador::U32(b, 40);
    }
    DIARI_DESFER diari{};
};

int comptador_escriptures = 0, escriptura_fallida = 0;
bool FallaUnaEscriptura()
{
    return ++comptador_escriptures != escriptura_fallida;
}

} // namespace

TEST_F(GiraArcGeos, ValidatorAcceptsBuiltLayersAndFindsAFlippedFlag)
{
    std::string arcs, pol;
    FesCapa("v", giratest::Xarxa(1, 3), &arcs, &pol);
    const tvtest::ResultatValidacio r = tvtest::ValidaTopologia(arcs, pol);
    EXPECT_EQ(r.errors, "");
    EXPECT_NEAR(r.area, 900.0, 1e-9);
    // The closing flag of the first list's last entry taken away: the validator names the open ring.
    std::string b = tvtest::ReadFile(pol + ".pol");
    const uint32_t n = tvtest::validador::U32(b, 40), a = NArcs(arcs);
    const uint64_t o = 48 + 8ull * a + 64ull * 1;
    const uint32_t na = tvtest::validador::U32(b, o + 32), off = tvtest::validador::U32(b, o + 44);
    ASSERT_GT(n, 1u);
    b[off + 5 * (na - 1)] &= ~0x02;
    tvtest::WriteFile(pol + ".pol", b);
    EXPECT_NE(tvtest::ValidaTopologia(arcs, pol).errors.find("no closing flag"), std::string::npos);
}

// Reversing random arcs keeps the layer sound and its area; reversing each twice gives the same bytes.
TEST_F(GiraArcGeos, ReversingTwiceGivesBackTheSameBytes)
{
    for (unsigned llavor = 1; llavor <= 3; llavor++) {
        SCOPED_TRACE(llavor);
        std::string arcs, pol;
        FesCapa("r" + std::to_string(llavor), giratest::Xarxa(llavor, 2 + int(llavor)), &arcs, &pol);
        const auto abans = Fitxers(dir);
        const double area = tvtest::ValidaTopologia(arcs, pol).area;
        std::mt19937 gen(llavor);
        const uint32_t n = NArcs(arcs);
        for (int k = 0; k < 4; k++) {
            const uint32_t a = gen() % n;
            PUNT_2D extrems[4];
            ASSERT_EQ(InverteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), a, nullptr, extrems, nullptr, nullptr), 0)
                << Caixes();
            const tvtest::ResultatValidacio r = tvtest::ValidaTopologia(arcs, pol);
            EXPECT_EQ(r.errors, "") << "arc " << a;
            EXPECT_NEAR(r.area, area, 1e-9);
            ASSERT_EQ(InverteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), a, nullptr, nullptr, nullptr, nullptr), 0)
                << Caixes();
            EXPECT_TRUE(Fitxers(dir) == abans) << "arc " << a;
        }
    }
}

// The same with the caller's structure, which follows the files.
TEST_F(GiraArcGeos, ReversingWithAStructureKeepsItInStep)
{
    std::string arcs, pol;
    FesCapa("s", giratest::Xarxa(7, 3), &arcs, &pol);
    ESTRUCTURA_TOPOLOGICA e{};
    ASSERT_EQ(ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e), 0);
    const uint32_t ini = e.Arcs[2].NODE_INI, fi = e.Arcs[2].NODE_FI;
    ASSERT_EQ(InverteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 2, nullptr, nullptr, &e, nullptr), 0) << Caixes();
    EXPECT_EQ(e.Arcs[2].NODE_INI, fi);
    EXPECT_EQ(e.Arcs[2].NODE_FI, ini);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
    // A failed edit puts the structure back as it was.
    GanxoEscripturaGiraArc = FallaUnaEscriptura;
    comptador_escriptures = 0;
    escriptura_fallida = 1;
    EXPECT_EQ(InverteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 2, nullptr, nullptr, &e, nullptr), 1);
    EXPECT_EQ(e.Arcs[2].NODE_INI, fi);
    AlliberaEstructuraTopologica(&e);
}

TEST_F(GiraArcGeos, AnArcBeyondTheLastIsRefusedAndNothingChanges)
{
    std::string arcs, pol;
    FesCapa("f", giratest::Xarxa(2, 2), &arcs, &pol);
    const auto abans = Fitxers(dir);
    EXPECT_EQ(InverteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), NArcs(arcs), nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_NE(Caixes().find("Internal Graphic identifier >= Number of graphical objects"), std::string::npos) << Caixes();
    EXPECT_TRUE(Fitxers(dir) == abans);
}

// A failure at each write of the edit: the result says so and the files are as they were; past the last
// write the edit is made.
TEST_F(GiraArcGeos, AFailedWriteAtEachStepLeavesTheLayerAsItWas)
{
    std::string arcs, pol;
    FesCapa("w", giratest::Xarxa(3, 2), &arcs, &pol);
    const auto abans = Fitxers(dir);
    GanxoEscripturaGiraArc = FallaUnaEscriptura;
    bool fet = false;
    for (int k = 1; k < 40 && !fet; k++) {
        SCOPED_TRACE(k);
        comptador_escriptures = 0;
        escriptura_fallida = k;
        tvtest::ResetUser();
        const int r = InverteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 1, nullptr, nullptr, nullptr, nullptr);
        if (comptador_escriptures < k) {
            EXPECT_EQ(r, 0) << Caixes();
            fet = true;
            break;
        }
        EXPECT_EQ(r, 1);
        EXPECT_NE(Caixes().find("Cannot write on file"), std::string::npos) << Caixes();
        EXPECT_TRUE(Fitxers(dir) == abans);
    }
    EXPECT_TRUE(fet);
    EXPECT_FALSE(Fitxers(dir) == abans);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
}

// Each journaled reversal undone gives back the files before it, byte for byte.
TEST_F(GiraArcGeos, UndoingEachStepGivesBackTheFiles)
{
    std::string arcs, pol;
    FesCapa("d", giratest::Xarxa(4, 3), &arcs, &pol);
    AdjuntaDiariDesfer(0, ELEMENT_DIARI_ARCS, (arcs + ".arc").c_str(), nullptr, &diari, 1);
    const uint8_t opcions[3] = {0, 0, 0};
    std::vector<std::map<std::string, std::string>> estats{Fitxers(dir)};
    for (uint32_t a : {0u, 3u, 5u}) {
        ASSERT_EQ(InverteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), a, nullptr, nullptr, nullptr, opcions), 0) << Caixes();
        estats.push_back(Fitxers(dir));
    }
    ASSERT_EQ(diari.NPassos, 3u);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(diari.Passos[i].CodiOperacio, uint32_t(OPERACIO_INVERTEIX_ARC));
        EXPECT_NE(diari.Passos[i].Carpeta[0], '\0');
    }
    const std::string carpeta0 = diari.Passos[0].Carpeta;
    for (int k = 2; k >= 0; k--) {
        ASSERT_EQ(DesfesDarrerPasDesfer(&diari), 0) << Caixes();
        EXPECT_TRUE(Fitxers(dir) == estats[size_t(k)]) << "step " << k;
        EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
    }
    EXPECT_EQ(DesfesDarrerPasDesfer(&diari), 2);
    EXPECT_FALSE(std::filesystem::exists(carpeta0));
}

TEST_F(GiraArcGeos, NoStepWithoutOptionsOrWithTheJournalSwitchedOff)
{
    std::string arcs, pol;
    FesCapa("o", giratest::Xarxa(5, 2), &arcs, &pol);
    AdjuntaDiariDesfer(0, ELEMENT_DIARI_ARCS, (arcs + ".arc").c_str(), nullptr, &diari, 1);
    const uint8_t sense[3] = {0, OPCIO2_SENSE_DIARI, 0};
    ASSERT_EQ(InverteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 0, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(InverteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 0, nullptr, nullptr, nullptr, sense), 0);
    EXPECT_EQ(diari.NPassos, 0u);
    EXPECT_FALSE(EstableixPassosPerBloc(0));
}

// Three steps per snapshot: steps 1, 4 and 7 take folders; a failed edit's step is replaced by the next and
// keeps its place in the count.
TEST_F(GiraArcGeos, SnapshotsEveryBlockOfSteps)
{
    std::string arcs, pol;
    FesCapa("b", giratest::Xarxa(6, 2), &arcs, &pol);
    ASSERT_TRUE(EstableixPassosPerBloc(3));
    AdjuntaDiariDesfer(0, ELEMENT_DIARI_ARCS, (arcs + ".arc").c_str(), nullptr, &diari, 1);
    const uint8_t opcions[3] = {0, 0, 0};
    const uint32_t n = NArcs(arcs);
    EXPECT_EQ(InverteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), n, nullptr, nullptr, nullptr, opcions), 1);
    EXPECT_EQ(diari.NPassos, 1u);
    EXPECT_EQ(diari.Passos[0].Descartat, 1);
    for (uint32_t k = 0; k < 7; k++)
        ASSERT_EQ(InverteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), k % n, nullptr, nullptr, nullptr, opcions), 0);
    ASSERT_EQ(diari.NPassos, 7u);
    for (uint32_t k = 0; k < 7; k++) EXPECT_EQ(diari.Passos[k].Carpeta[0] != '\0', k % 3 == 0) << k;
    EstableixPassosPerBloc(1);
    // The seventh step took a snapshot and is undone; the sixth took none and cannot be by itself.
    EXPECT_EQ(DesfesDarrerPasDesfer(&diari), 0) << Caixes();
    EXPECT_EQ(DesfesDarrerPasDesfer(&diari), 2);
}
