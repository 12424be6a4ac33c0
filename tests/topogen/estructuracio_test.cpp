// The structuring driver's refusal of mixed inputs, and its layer helpers: the topological mark cleared in a
// vector file's header, and a layer's file set deleted by its extension.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../topo/ajuts_ciclar.h"
#include "general/missatge.h"
#include "testenv.h"
#include "topo/ciclarX.h"
#include "metadata/qualitat_procesactual.h"
#include "topogen/estructuracio.h"
#include "vector/LibTop.h"

namespace {

class EstructuracioCapes : public ciclartest::CarpetaCiclar {
  protected:
    EstructuracioCapes() : CarpetaCiclar("estructuracio_capes") {}
};

} // namespace

TEST_F(EstructuracioCapes, InputsOfAnotherKindThanTheFirstAreRefused)
{
    const std::string arcs = FesArcs("linies", {{{0, 0}, {10, 0}}});
    const std::string a = arcs + ".arc", b = dir + "/punts.pnt", sortida = dir + "/sortida.arc";
    const char *entrades[] = {a.c_str(), b.c_str()};
    tvtest::ResetUser();
    EXPECT_EQ(EstructuraCapesVectorials(sortida.c_str(), entrades, 2, nullptr, nullptr, nullptr, 0, 0, 0), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Wrong file extension 'pnt'.");
    EXPECT_FALSE(std::filesystem::exists(sortida));
}

TEST_F(EstructuracioCapes, TheTopologicalMarkIsClearedAndNothingElse)
{
    const std::string arc = FesArcs("linies", {{{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}}) + ".arc";
    // The file with its mark set, through the header's own reader and writer.
    {
        FILE *f = fopen(arc.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        CAPCALERA_VECTOR cap;
        ASSERT_EQ(LlegeixCapcaleraVector(f, "arc", &cap), 0);
        cap.flags |= 0x01;
        ASSERT_EQ(EscriuCapcaleraVector(f, &cap), 0);
        fclose(f);
    }
    const std::string marcat = tvtest::ReadFile(arc);
    ASSERT_GT(marcat.size(), size_t(MIDA_CAPCALERA_VECTOR));
    EXPECT_EQ(DesmarcaCapcaleraVector(arc.c_str()), 0) << Caixes();
    const std::string despres = tvtest::ReadFile(arc);
    ASSERT_EQ(despres.size(), marcat.size());
    // One byte of the header differs, by its bit 0x01 alone.
    std::vector<size_t> diferents;
    for (size_t i = 0; i < marcat.size(); i++)
        if (marcat[i] != despres[i]) diferents.push_back(i);
    ASSERT_EQ(diferents.size(), 1u);
    EXPECT_LT(diferents[0], size_t(MIDA_CAPCALERA_VECTOR));
    EXPECT_EQ((unsigned char)(marcat[diferents[0]] ^ despres[diferents[0]]), 0x01);
    tvtest::ResetUser();
    EXPECT_EQ(DesmarcaCapcaleraVector((dir + "/no_hi_es.arc").c_str()), 1);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);
}

TEST_F(EstructuracioCapes, ALayerIsDeletedByItsExtension)
{
    const std::string arcs = FesArcs("quad", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}});
    const std::string pol = dir + "/quad.pol";
    ASSERT_EQ(ConstrueixPoligonsDesDArcs(pol.c_str(), (arcs + ".arc").c_str(), 0), 0) << Caixes();
    ASSERT_TRUE(std::filesystem::exists(arcs + ".arc"));
    EXPECT_EQ(EsborraCapa(pol.c_str(), 1), 0) << Caixes();
    for (const std::string &f : {pol, dir + "/quadP.dbf", arcs + ".arc", arcs + ".nod", arcs + "A.dbf"})
        EXPECT_FALSE(std::filesystem::exists(f)) << f;
    tvtest::ResetUser();
    EXPECT_EQ(EsborraCapa((dir + "/capa.xyz").c_str(), 0), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Case not foreseen.");
}

// Polygons with the crossing search off are joined as they are: every input polygon once in the output; a frame,
// which would need the search, is refused.
TEST_F(EstructuracioCapes, PolygonsWithoutCrossingSearchAreJoinedAndAFrameIsRefused)
{
    std::vector<std::string> pols;
    for (const char *nom : {"a", "b"}) {
        const double x = nom[0] == 'a' ? 0 : 5; // overlapping layers, each of two cells
        const std::string arcs = FesArcs(nom, {{{x, 0}, {x + 20, 0}}, {{x, 10}, {x + 20, 10}}, {{x, 0}, {x, 10}},
                                                 {{x + 10, 0}, {x + 10, 10}}, {{x + 20, 0}, {x + 20, 10}}});
        pols.push_back(dir + "/" + nom + ".pol");
        ASSERT_EQ(ConstrueixPoligonsDesDArcs(pols.back().c_str(), (arcs + ".arc").c_str(), 0), 0) << Caixes();
    }
    const char *entrades[] = {pols[0].c_str(), pols[1].c_str()};
    const std::string sortida = dir + "/unio.pol", marc = dir + "/marc.vec";
    tvtest::ResetUser();
    EXPECT_EQ(EstructuraCapesVectorials(sortida.c_str(), entrades, 2, marc.c_str(), nullptr, nullptr, 0, 0x40, 0), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, FormataMissatge(496));
    EXPECT_FALSE(std::filesystem::exists(sortida));
    ASSERT_EQ(EstructuraCapesVectorials(sortida.c_str(), entrades, 2, nullptr, nullptr, nullptr, 0, 0x40, 0), 0) << Caixes();
    // Every polygon of each layer, the outer polygon once: the overlap is not cut.
    const auto Poligons = [](const std::string &nom) {
        CAPCALERA_VECTOR cap{};
        FILE *f = fopen(nom.c_str(), "rb");
        EXPECT_NE(f, nullptr);
        if (f) {
            EXPECT_EQ(LlegeixCapcaleraVector(f, "pol", &cap), 0);
            fclose(f);
        }
        return cap.nElements;
    };
    EXPECT_GE(Poligons(pols[0]), 2u);
    EXPECT_EQ(Poligons(sortida), Poligons(pols[0]) + Poligons(pols[1]) - 1);
}

// Inputs without a single element make no layer: the run says so and fails, leaving nothing; with a frame
// the empty result is no failure.
TEST_F(EstructuracioCapes, InputsWithoutElementsMakeNoLayer)
{
    EscriuVec(dir + "/buit", ciclartest::TextVec({}));
    const std::string entrada = dir + "/buit.vec", sortida = dir + "/buit_s.arc";
    const char *entrades[] = {entrada.c_str()};
    tvtest::ResetUser();
    EXPECT_EQ(EstructuraCapesVectorials(sortida.c_str(), entrades, 1, nullptr, nullptr, nullptr, 0, 0, 0), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u) << Caixes();
    EXPECT_EQ(tvtest::User().boxes[0].text, FormataText("%s = 0. %s\n", FormataMissatge(7242).c_str(), FormataMissatge(55).c_str()));
    EXPECT_FALSE(std::filesystem::exists(sortida));
    EXPECT_FALSE(std::filesystem::exists(dir + "/buit_s.nod"));
}

// A point output is made of points: the inputs' points in a point file, no arcs.
TEST_F(EstructuracioCapes, APointOutputIsAPointFile)
{
    EscriuVec(dir + "/p", "1 1\n1 1\n2 1\n5 5\n3 1\n9 2\n0 0\n", "point"); // three points of one element each
    const std::string entrada = dir + "/p.vec", sortida = dir + "/p_s.pnt";
    const char *entrades[] = {entrada.c_str()};
    ASSERT_EQ(EstructuraCapesVectorials(sortida.c_str(), entrades, 1, nullptr, nullptr, nullptr, 0, 0, 0), 0) << Caixes();
    EXPECT_FALSE(std::filesystem::exists(dir + "/p_s.arc"));
    const std::string b = tvtest::ReadFile(sortida);
    ASSERT_EQ(b.size(), size_t(MIDA_CAPCALERA_VECTOR) + 3 * 16);
    std::vector<std::pair<double, double>> punts;
    for (size_t o = MIDA_CAPCALERA_VECTOR; o < b.size(); o += 16) {
        double xy[2];
        memcpy(xy, b.data() + o, 16);
        punts.emplace_back(xy[0], xy[1]);
    }
    std::sort(punts.begin(), punts.end());
    EXPECT_EQ(punts, (std::vector<std::pair<double, double>>{{1, 1}, {5, 5}, {9, 2}}));
}

// Points of two layers at one place become one point of the output, and nothing of the first point file is
// left; with the keeping bit every point stays.
TEST_F(EstructuracioCapes, CoincidentPointsAreCleanedUnlessKept)
{
    EscriuVec(dir + "/p", "1 1\n1 1\n2 1\n5 5\n0 0\n", "point");
    EscriuVec(dir + "/q", "1 1\n5 5\n2 1\n7 7\n3 1\n1.00001 1\n0 0\n", "point");
    const std::string p = dir + "/p.vec", q = dir + "/q.vec";
    const char *entrades[] = {p.c_str(), q.c_str()};
    const auto Punts = [](const std::string &fitxer) {
        const std::string b = tvtest::ReadFile(fitxer);
        std::vector<std::pair<double, double>> v;
        for (size_t o = MIDA_CAPCALERA_VECTOR; o + 16 <= b.size(); o += 16) {
            double xy[2];
            memcpy(xy, b.data() + o, 16);
            v.emplace_back(xy[0], xy[1]);
        }
        std::sort(v.begin(), v.end());
        return v;
    };
    const std::string net = dir + "/net.pnt";
    ASSERT_EQ(EstructuraCapesVectorials(net.c_str(), entrades, 2, nullptr, nullptr, nullptr, 0, 0, 0), 0) << Caixes();
    const auto punts = Punts(net);
    ASSERT_EQ(punts.size(), 3u);
    EXPECT_NEAR(punts[0].first, 1, 1e-4);
    EXPECT_EQ(punts[1], std::make_pair(5.0, 5.0));
    EXPECT_EQ(punts[2], std::make_pair(7.0, 7.0));
    for (const auto &e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find("pnt_no_est"), std::string::npos) << e.path();
    const std::string tots = dir + "/tots.pnt";
    ASSERT_EQ(EstructuraCapesVectorials(tots.c_str(), entrades, 2, nullptr, nullptr, nullptr, 0, ESTRUCTURA_CONSERVA_MARCA, 0), 0)
        << Caixes();
    EXPECT_EQ(Punts(tots).size(), 5u);
}

// The layers of a run record no process in their lineage, and the switch is back as it was after a run that
// succeeds and after one that fails.
TEST_F(EstructuracioCapes, TheRunRecordsNoLineageAndRestoresTheSwitch)
{
    EscriuVec(dir + "/l", "1 2\n0 0\n10 0\n0 0\n");
    const std::string entrada = dir + "/l.vec", sortida = dir + "/l_s.arc";
    const char *entrades[] = {entrada.c_str()};
    // The same lines through the builder alone record the process: the documentation then names it.
    ASSERT_EQ(tessimtest::FeinaDirecta({entrada}, dir + "/directa", 0.0001f), 0) << Caixes();
    const std::string directa = tvtest::ReadFile(dir + "/directaA.rel");
    ASSERT_NE(directa.find("LINEAGE"), std::string::npos) << directa;
    EnregistraLlinatge = 1;
    ASSERT_EQ(EstructuraCapesVectorials(sortida.c_str(), entrades, 1, nullptr, nullptr, nullptr, 0, 0, 0), 0) << Caixes();
    EXPECT_EQ(EnregistraLlinatge, 1);
    EXPECT_EQ(tvtest::ReadFile(dir + "/l_sA.rel").find("LINEAGE"), std::string::npos);
    const std::string falta = dir + "/no_hi_es.vec";
    const char *mal[] = {falta.c_str()};
    EXPECT_EQ(EstructuraCapesVectorials((dir + "/m.arc").c_str(), mal, 1, nullptr, nullptr, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(EnregistraLlinatge, 1);
}
