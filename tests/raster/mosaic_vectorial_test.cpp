// The vector mosaic end to end: ASCII line layers structured inside the frame of a requested envelope into
// one polygon layer, whose polygons are worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../topo/ajuts_ciclar.h"
#include "raster/funcions_estructuracio.h"
#include "raster/mosaic2.h"
#include "vector/LibTop.h"
#include "img_util.h"

namespace mosaic_vectorial_prova {
namespace {

namespace fs = std::filesystem;

const char kDvc[] = "file title  : lines\r\nid type     : integer\r\nfile type   : ascii\r\nobject type : line\r\n"
                    "ref. system : plane\r\nref. units  : m\r\nunit dist.  : 1\r\nmin. X      : -5\r\n"
                    "max. X      : 15\r\nmin. Y      : -5\r\nmax. Y      : 15\r\npos'n error : unknown\r\n"
                    "resolution  : unknown\r\n";

class MosaicVectorialEstructurat : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("mosaic_vectorial");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string P(const std::string &nom) const { return tvtest::W(dir + "/" + nom); }
    std::string dir;
    tvtest::ResWorkFolder res_;
};

// Every file of the folder with its bytes.
std::map<std::string, std::string> FitxersMosaicVectorial(const std::string &dir)
{
    std::map<std::string, std::string> m;
    for (auto &e : fs::directory_iterator(dir)) m[e.path().filename().string()] = tvtest::ReadFile(e.path().string());
    return m;
}

// One vector mosaic run; its result.
int Mosaic(const std::vector<std::string> &entrades, std::string sortida, const char *ext, bool marc)
{
    std::vector<std::string> noms = entrades;
    std::vector<char *> punters;
    for (std::string &n : noms) punters.push_back(n.data());
    std::string extensio = ext;
    PARAMETRES_MOSAIC p;
    InicialitzaParametresMosaic(&p);
    p.noms_entrades = punters.data();
    p.n_entrades = (uint32_t)punters.size();
    p.nom_sortida = sortida.data();
    p.extensio_sortida = extensio.data();
    p.mode_ambit = marc ? AMBIT_MOSAIC_DEMANAT : AMBIT_MOSAIC_UNIO;
    p.env_sortida = {0, 10, 0, 10};
    return FesMosaicVectorial(&p);
}

}  // namespace

// An output named like one of the inputs (line or polygon layers, as written or by another spelling) is
// refused with message 88, and every file of the folder stays as it was: nothing is removed on the way out.
TEST_F(MosaicVectorialEstructurat, AnOutputThatIsAnInputIsRefusedAndNothingIsRemoved)
{
    tvtest::WriteFile(dir + "/h.vec", "1 2\r\n-5 5\r\n15 5\r\n0 0\r\n");
    tvtest::WriteFile(dir + "/h.dvc", kDvc);
    tvtest::WriteFile(dir + "/v.vec", "2 2\r\n5 -5\r\n5 15\r\n0 0\r\n");
    tvtest::WriteFile(dir + "/v.dvc", kDvc);
    ASSERT_EQ(Mosaic({P("h.vec")}, P("la.arc"), ".arc", false), 0) << ::testing::PrintToString(imgtest::Caixes());
    ASSERT_EQ(Mosaic({P("v.vec")}, P("lb.arc"), ".arc", false), 0) << ::testing::PrintToString(imgtest::Caixes());
    ASSERT_EQ(Mosaic({P("la.arc"), P("lb.arc")}, P("pa.pol"), ".pol", true), 0)
        << ::testing::PrintToString(imgtest::Caixes());
    ASSERT_EQ(Mosaic({P("lb.arc")}, P("pb.pol"), ".pol", true), 0) << ::testing::PrintToString(imgtest::Caixes());
    const std::map<std::string, std::string> abans = FitxersMosaicVectorial(dir);
    ASSERT_TRUE(abans.count("lbA.dbf") && abans.count("lbN.rel") && abans.count("pbP.dbf"));
    struct Cas {
        std::vector<std::string> entrades;
        std::string sortida;
        const char *ext;
    } casos[] = {
        {{P("la.arc"), P("lb.arc")}, P("lb.arc"), ".arc"},
        {{P("la.arc"), P("lb.arc")}, P("LB.ARC"), ".arc"},
        {{P("la.arc"), P("lb.arc")}, P("./lb.pol"), ".pol"},
        {{P("pa.pol"), P("pb.pol")}, P("pb.pol"), ".pol"},
        {{P("pa.pol"), P("pb.pol")}, P("pa.arc"), ".arc"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.sortida);
        imgtest::Prepara();
        EXPECT_EQ(Mosaic(c.entrades, c.sortida, c.ext, false), 1);
        EXPECT_NE(imgtest::Caixa().find("are the same file"), std::string::npos)
            << ::testing::PrintToString(imgtest::Caixes());
        EXPECT_EQ(FitxersMosaicVectorial(dir), abans);
    }
}

// A structuring that fails (an input that is no layer) over an older output leaves that output whole and
// nothing of its own beside it.
TEST_F(MosaicVectorialEstructurat, AFailedRunLeavesTheOlderOutputWhole)
{
    tvtest::WriteFile(dir + "/h.vec", "1 2\r\n-5 5\r\n15 5\r\n0 0\r\n");
    tvtest::WriteFile(dir + "/h.dvc", kDvc);
    ASSERT_EQ(Mosaic({P("h.vec")}, P("o.arc"), ".arc", false), 0) << ::testing::PrintToString(imgtest::Caixes());
    tvtest::WriteFile(dir + "/malmes.arc", "not an arc file at all, only some bytes");
    const std::map<std::string, std::string> abans = FitxersMosaicVectorial(dir);
    for (bool marc : {false, true}) {
        imgtest::Prepara();
        EXPECT_EQ(Mosaic({P("h.vec"), P("malmes.arc")}, P("o.arc"), ".arc", marc), 1);
        EXPECT_EQ(FitxersMosaicVectorial(dir), abans);
    }
}

// A horizontal and a vertical line crossing at (5, 5) and running out of the frame [0, 10] x [0, 10]: the
// frame cuts them, and the four quarters of the frame, 25 square units each, are the polygons.
TEST_F(MosaicVectorialEstructurat, CrossingLinesInsideAFrame)
{
    tvtest::WriteFile(dir + "/h.vec", "1 2\r\n-5 5\r\n15 5\r\n0 0\r\n");
    tvtest::WriteFile(dir + "/h.dvc", kDvc);
    tvtest::WriteFile(dir + "/v.vec", "2 2\r\n5 -5\r\n5 15\r\n0 0\r\n");
    tvtest::WriteFile(dir + "/v.dvc", kDvc);
    // Each line first made an arc layer of its own, without frame.
    char extensio_arc[] = ".arc";
    for (const char *nom : {"h", "v"}) {
        std::string entrada = P(std::string(nom) + ".vec"), sortida = P(std::string(nom) + "_arcs.arc");
        char *una[] = {entrada.data()};
        PARAMETRES_MOSAIC p;
        InicialitzaParametresMosaic(&p);
        p.noms_entrades = una;
        p.n_entrades = 1;
        p.nom_sortida = sortida.data();
        p.extensio_sortida = extensio_arc;
        p.mode_ambit = AMBIT_MOSAIC_UNIO;
        imgtest::Prepara();
        ASSERT_EQ(FesMosaicVectorial(&p), 0) << nom << ::testing::PrintToString(imgtest::Caixes());
        EXPECT_EQ(imgtest::Caixes(), std::vector<std::string>{}) << nom;
    }
    std::string h = P("h_arcs.arc"), v = P("v_arcs.arc"), sortida = P("o.pol");
    char *entrades[] = {h.data(), v.data()};
    char extensio[] = ".pol";
    PARAMETRES_MOSAIC p;
    InicialitzaParametresMosaic(&p);
    p.noms_entrades = entrades;
    p.n_entrades = 2;
    p.nom_sortida = sortida.data();
    p.extensio_sortida = extensio;
    p.mode_ambit = AMBIT_MOSAIC_DEMANAT;
    p.env_sortida = {0, 10, 0, 10};
    imgtest::Prepara();
    ASSERT_EQ(FesMosaicVectorial(&p), 0) << ::testing::PrintToString(imgtest::Caixes());
    // A success shows no box.
    EXPECT_EQ(imgtest::Caixes(), std::vector<std::string>{});
    FILE *f = fopen((dir + "/o.pol").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    CAPCALERA_VECTOR c;
    ASSERT_EQ(LlegeixCapcaleraVector(f, "pol", &c), 0);
    FILE *fa = fopen((dir + "/o.arc").c_str(), "rb");
    ASSERT_NE(fa, nullptr);
    CAPCALERA_VECTOR ca;
    ASSERT_EQ(LlegeixCapcaleraVector(fa, "arc", &ca), 0);
    fclose(fa);
    REGISTRE_POLIGON *pol = LlegeixPoligonsVector(f, c.nElements, ca.nElements, "o.pol", true);
    ASSERT_NE(pol, nullptr);
    std::vector<double> arees;
    for (uint32_t i = 1; i < c.nElements; i++) arees.push_back(std::fabs(pol[i].AREA));
    free(pol);
    fclose(f);
    EXPECT_EQ(arees, (std::vector<double>{25, 25, 25, 25}));
    // Nothing of the frame is left beside the output.
    for (auto &e : fs::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        EXPECT_TRUE(n.rfind("MARC", 0) != 0 && n.rfind("TMP", 0) != 0) << n;
    }
}

// The removal of small polygons: an arc output does not consult the options record; a polygon output loses
// the faces below the minimum area into their neighbour (two cells of 100 and 4 square metres become one of
// 104); the zeroed record of the vector mosaic removes nothing.
TEST_F(MosaicVectorialEstructurat, SmallPolygonRemovalAppliesToPolygonOutputs)
{
    tvtest::WriteFile(dir + "/h.vec", "1 2\r\n-5 5\r\n15 5\r\n0 0\r\n");
    tvtest::WriteFile(dir + "/h.dvc", kDvc);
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
    tvtest::WriteFile(dir + "/c.dvc", kDvc);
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

// Lines that enclose no face structured into a polygon layer: the run fails saying why, and leaves nothing.
TEST_F(MosaicVectorialEstructurat, LinesThatEncloseNoFaceSayWhy)
{
    tvtest::WriteFile(dir + "/h.vec", "1 2\r\n-5 5\r\n15 5\r\n0 0\r\n");
    tvtest::WriteFile(dir + "/h.dvc", kDvc);
    std::string entrada = P("h.vec"), sortida = P("o.pol");
    const char *una[] = {entrada.c_str()};
    OPCIONS_ESTRUCTURACIO zero = {};
    imgtest::Prepara();
    EXPECT_EQ(FuncionsEstructuracio.EstructuraCapesVectorials(sortida.c_str(), una, 1, nullptr, nullptr, &zero, 1, 64, 0), 1);
    const std::vector<std::string> caixes = imgtest::Caixes();
    ASSERT_EQ(caixes.size(), 1u) << ::testing::PrintToString(caixes);
    EXPECT_NE(caixes[0].find(sortida), std::string::npos) << caixes[0];
    EXPECT_NE(caixes[0].find("Number of graphical objects = 0"), std::string::npos) << caixes[0];
    // The layer is built in a working folder; the message names the file where the user asked for it.
    EXPECT_EQ(caixes[0].find(".tmp"), std::string::npos) << caixes[0];
    for (auto &e : fs::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        EXPECT_TRUE(n.rfind("o.", 0) != 0 && n.rfind("oP", 0) != 0 && n.rfind("oA", 0) != 0) << n;
    }
}

// The structuring takes its crossing search and thinning from the caller's options word and its tolerance in
// all six: a line bent 0.004 off its chord, structured with the tolerance 0.01, loses the bend unless the word
// asks for no thinning (0x40000), whichever search the word names.
TEST_F(MosaicVectorialEstructurat, OptionsWordAndToleranceReachTheArcNodeBuilding)
{
    tvtest::WriteFile(dir + "/h.vec", "1 3\r\n0 0\r\n5 0.004\r\n10 0\r\n0 0\r\n");
    tvtest::WriteFile(dir + "/h.dvc", kDvc);
    std::string entrada = P("h.vec"), sortida = P("o.arc");
    const char *una[] = {entrada.c_str()};
    OPCIONS_ESTRUCTURACIO zero = {};
    struct Cas {
        uint32_t paraula;
        uint32_t vertexs;
    } casos[] = {{0x8000, 2}, {0x10000, 2}, {0x20000, 2}, {0x8000 | 0x40000, 3}, {0x10000 | 0x40000, 3}};
    for (const Cas &c : casos) {
        imgtest::Prepara();
        ASSERT_EQ(FuncionsEstructuracio.EstructuraCapesVectorials(sortida.c_str(), una, 1, nullptr, nullptr, &zero, 1,
                                                                  c.paraula, 0.01f),
                  0)
            << ::testing::PrintToString(imgtest::Caixes());
        FILE *f = fopen((dir + "/o.arc").c_str(), "rb");
        ASSERT_TRUE(f);
        CAPCALERA_VECTOR cap;
        ASSERT_EQ(LlegeixCapcaleraVector(f, "arc", &cap), 0);
        ASSERT_EQ(cap.nElements, 1u) << std::hex << c.paraula;
        REGISTRE_ARC *arcs = LlegeixArcsVector(f, cap.nElements, "o.arc", true);
        ASSERT_TRUE(arcs);
        EXPECT_EQ(arcs[0].N_VERTEXS, c.vertexs) << std::hex << c.paraula;
        free(arcs);
        fclose(f);
    }
}

}  // namespace mosaic_vectorial_prova
