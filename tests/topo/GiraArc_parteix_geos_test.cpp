// Split of an arc on generated polygon layers: every split checked by the independent validator and GEOS
// (the same total area), the numbering of the new arc and node, the closed-arc case, the refusals, a failed
// write at each step leaving the layer as it was, and the journal's undo giving back the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ajuts_gira.h"
#include "compat/paths.h"
#include "testenv.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_es.h"
#include "validador_topologia.h"

namespace {

using giratest::Fitxers;
using tvtest::validador::U32;

class ParteixGeos : public giratest::CarpetaGira {
  protected:
    ParteixGeos() : CarpetaGira("parteix_geos") {}
    void TearDown() override
    {
        GanxoEscripturaGiraArc = nullptr;
        AlliberaDiariDesfer(&diari);
        CarpetaGira::TearDown();
    }
    int Parteix(uint32_t a, uint32_t v, const PUNT_2D *p = nullptr, const uint8_t *opcions = nullptr,
                ESTRUCTURA_TOPOLOGICA *e = nullptr)
    {
        return ParteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), a, v, p, nullptr, nullptr, 0, nullptr, -1, nullptr,
                          nullptr, nullptr, nullptr, e, opcions);
    }
    // The arc's vertex count, and its node list, read from the files.
    uint32_t Vertexs(uint32_t a)
    {
        return U32(tvtest::ReadFile(arcs + ".arc"), 48 + 56ull * a + 32);
    }
    std::vector<uint32_t> LlistaNode(uint32_t j)
    {
        const std::string b = tvtest::ReadFile(arcs + ".nod");
        std::vector<uint32_t> l;
        const uint32_t n = tvtest::validador::U16(b, 48 + 8ull * j), off = U32(b, 48 + 8ull * j + 4);
        for (uint32_t k = 0; k < n; k++) l.push_back(U32(b, off + 4ull * k));
        return l;
    }
    std::string arcs, pol;
    DIARI_DESFER diari{};
};

} // namespace

TEST_F(ParteixGeos, SplittingAtAVertexNumbersTheNewArcAndNodeLast)
{
    FesCapa("p", giratest::Xarxa(21, 3), &arcs, &pol);
    const double area = tvtest::ValidaTopologia(arcs, pol).area;
    const std::string ba = tvtest::ReadFile(arcs + ".arc"), bn = tvtest::ReadFile(arcs + ".nod");
    const uint32_t n = U32(ba, 40), m = U32(bn, 40);
    uint32_t a = 0;
    while (a < n && Vertexs(a) < 5) a++;
    ASSERT_LT(a, n);
    const uint32_t nv = Vertexs(a), fi = U32(ba, 48 + 56ull * a + 44);
    ASSERT_EQ(Parteix(a, 2), 0) << Caixes();
    const tvtest::ResultatValidacio r = tvtest::ValidaTopologia(arcs, pol);
    EXPECT_EQ(r.errors, "");
    EXPECT_NEAR(r.area, area, 1e-9);
    EXPECT_EQ(Vertexs(a), 3u);
    EXPECT_EQ(Vertexs(n), nv - 2);
    EXPECT_EQ(LlistaNode(m), (std::vector<uint32_t>{a, n}));
    const std::vector<uint32_t> l = LlistaNode(fi);
    EXPECT_NE(std::find(l.begin(), l.end(), n), l.end());
    EXPECT_EQ(std::find(l.begin(), l.end(), a), l.end());
}

TEST_F(ParteixGeos, AClosedArcAndANewPointAfterAVertex)
{
    FesCapa("c", giratest::Xarxa(22, 2), &arcs, &pol);
    const double area = tvtest::ValidaTopologia(arcs, pol).area;
    const std::string ba = tvtest::ReadFile(arcs + ".arc");
    const uint32_t n = U32(ba, 40);
    uint32_t tancat = n;
    for (uint32_t a = 0; a < n; a++)
        if (U32(ba, 48 + 56ull * a + 40) == U32(ba, 48 + 56ull * a + 44)) tancat = a;
    ASSERT_LT(tancat, n) << "the island is a closed arc";
    const uint32_t node = U32(ba, 48 + 56ull * tancat + 40);
    ASSERT_EQ(Parteix(tancat, 2), 0) << Caixes();
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
    EXPECT_EQ(LlistaNode(node), (std::vector<uint32_t>{tancat, n}));
    // A new point in the middle of a segment: both arcs end and start there, and nothing moves.
    double x0, y0, x1, y1;
    const std::string b2 = tvtest::ReadFile(arcs + ".arc");
    const uint32_t off = U32(b2, 48 + 56ull * 0 + 36);
    memcpy(&x0, &b2[off], 8), memcpy(&y0, &b2[off + 8], 8), memcpy(&x1, &b2[off + 16], 8), memcpy(&y1, &b2[off + 24], 8);
    const PUNT_2D mig{(x0 + x1) / 2, (y0 + y1) / 2};
    const uint32_t nv = Vertexs(0);
    ASSERT_EQ(Parteix(0, 0, &mig), 0) << Caixes();
    const tvtest::ResultatValidacio r = tvtest::ValidaTopologia(arcs, pol);
    EXPECT_EQ(r.errors, "");
    EXPECT_NEAR(r.area, area, 1e-9);
    EXPECT_EQ(Vertexs(0), 2u);
    EXPECT_EQ(Vertexs(n + 1), nv);
}

TEST_F(ParteixGeos, RefusalsLeaveTheFilesAsTheyWere)
{
    FesCapa("x", giratest::Xarxa(23, 2), &arcs, &pol);
    const auto abans = Fitxers(dir);
    const uint32_t n = U32(tvtest::ReadFile(arcs + ".arc"), 40);
    const uint32_t nv = Vertexs(0);
    const uint8_t insereix[3] = {0, OPCIO2_INSEREIX_ARC, 0};
    struct Cas {
        uint32_t a, v;
        const uint8_t *opcions;
        const char *missatge;
    } casos[] = {
        {n, 1, nullptr, "Internal Graphic identifier >= Number of graphical objects"},
        {0, nv - 1, nullptr, "i_vrt > Number of vertices-2"},
        {0, 0, nullptr, "i_vrt < 1"},
        {0, 1, insereix, "Still not implemented."},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        EXPECT_EQ(Parteix(c.a, c.v, nullptr, c.opcions), 1);
        EXPECT_NE(Caixes().find(c.missatge), std::string::npos) << Caixes();
        EXPECT_TRUE(Fitxers(dir) == abans);
    }
}

// Random splits with the caller's structure: it stays what the files hold.
TEST_F(ParteixGeos, RandomSplitsKeepTheLayerSoundAndTheStructureInStep)
{
    for (unsigned llavor = 31; llavor <= 33; llavor++) {
        SCOPED_TRACE(llavor);
        FesCapa("r" + std::to_string(llavor), giratest::Xarxa(llavor, 3), &arcs, &pol);
        const double area = tvtest::ValidaTopologia(arcs, pol).area;
        ESTRUCTURA_TOPOLOGICA e{};
        ASSERT_EQ(ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e), 0);
        std::mt19937 gen(llavor);
        for (int k = 0; k < 5; k++) {
            const uint32_t a = gen() % e.NArcs, nv = e.Arcs[a].N_VERTEXS;
            if (nv < 3) continue;
            const uint32_t v = 1 + gen() % (nv - 2);
            ASSERT_EQ(Parteix(a, v, nullptr, nullptr, &e), 0) << Caixes();
            const tvtest::ResultatValidacio r = tvtest::ValidaTopologia(arcs, pol);
            EXPECT_EQ(r.errors, "");
            EXPECT_NEAR(r.area, area, 1e-9);
            ESTRUCTURA_TOPOLOGICA f{};
            ASSERT_EQ(ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &f), 0);
            ASSERT_EQ(f.NArcs, e.NArcs);
            ASSERT_EQ(f.NNodes, e.NNodes);
            EXPECT_EQ(memcmp(f.Arcs, e.Arcs, sizeof(REGISTRE_ARC) * f.NArcs), 0);
            EXPECT_EQ(memcmp(f.Nodes, e.Nodes, sizeof(REGISTRE_NODE) * f.NNodes), 0);
            EXPECT_EQ(memcmp(f.Poligons, e.Poligons, sizeof(REGISTRE_POLIGON) * f.NPoligons), 0);
            AlliberaEstructuraTopologica(&f);
        }
        AlliberaEstructuraTopologica(&e);
    }
}

TEST_F(ParteixGeos, AFailedWriteAtEachStepLeavesTheLayerAsItWas)
{
    FesCapa("w", giratest::Xarxa(24, 2), &arcs, &pol);
    giratest::FallaACadaEscriptura(dir, [&] { return Parteix(1, 1); }, 1, 60);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
}

TEST_F(ParteixGeos, UndoingASplitGivesBackTheFiles)
{
    FesCapa("u", giratest::Xarxa(25, 2), &arcs, &pol);
    const auto abans = Fitxers(dir);
    AdjuntaDiariDesfer(0, ELEMENT_DIARI_ARCS, (arcs + ".arc").c_str(), nullptr, &diari, 1);
    const uint8_t opcions[3] = {0, 0, 0};
    ASSERT_EQ(Parteix(2, 1, nullptr, opcions), 0) << Caixes();
    EXPECT_FALSE(Fitxers(dir) == abans);
    ASSERT_EQ(DesfesDarrerPasDesfer(&diari), 0) << Caixes();
    EXPECT_TRUE(Fitxers(dir) == abans);
}

// A split and the join of its two parts, each step kept as its edit's rollback journal (what the edit
// overwrote, no copy of the layer's files): undoing them gives back the files after the split, then before
// it, byte for byte; a step is refused while another writer has changed the layer's files, which stay.
TEST_F(ParteixGeos, ASplitAndAJoinAreUndoneFromTheirJournals)
{
    FesCapa("j", giratest::Xarxa(26, 3), &arcs, &pol);
    const uint32_t n = U32(tvtest::ReadFile(arcs + ".arc"), 40);
    const auto abans = Fitxers(dir);
    AdjuntaDiariDesfer(0, ELEMENT_DIARI_ARCS, (arcs + ".arc").c_str(), nullptr, &diari, 1);
    const uint8_t opcions[3] = {0, 0, 0};
    ASSERT_EQ(Parteix(4, 1, nullptr, opcions), 0) << Caixes();
    const auto partit = Fitxers(dir);
    ASSERT_EQ(UneixArcs((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 4, n, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, opcions),
              UNIO_ARCS_FETA)
        << Caixes();
    const auto unit = Fitxers(dir);
    ASSERT_EQ(diari.NPassos, 2u);
    for (uint32_t i = 0; i < 2; i++) {
        std::vector<std::string> entrades;
        for (const auto &e : std::filesystem::directory_iterator(compat::LinuxPath(diari.Passos[i].Carpeta)))
            entrades.push_back(e.path().filename().string());
        EXPECT_EQ(entrades, std::vector<std::string>{"desfer.rev"}) << "step " << i;
    }
    // Another writer's change (the file's time is enough): refused, nothing written.
    const std::string dbf = arcs + "A.dbf";
    const auto quan = std::filesystem::last_write_time(dbf);
    std::filesystem::last_write_time(dbf, quan + std::chrono::seconds(5));
    tvtest::User().boxes.clear();
    EXPECT_EQ(DesfesDarrerPasDesfer(&diari), 1);
    EXPECT_NE(Caixes(), "");
    EXPECT_TRUE(Fitxers(dir) == unit);
    std::filesystem::last_write_time(dbf, quan);
    ASSERT_EQ(DesfesDarrerPasDesfer(&diari), 0) << Caixes();
    EXPECT_TRUE(Fitxers(dir) == partit);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
    ASSERT_EQ(DesfesDarrerPasDesfer(&diari), 0) << Caixes();
    EXPECT_TRUE(Fitxers(dir) == abans);
    EXPECT_EQ(DesfesDarrerPasDesfer(&diari), 2);
}

// Random sequences of reversals and splits under the journal: the validator quiet after each edit, the area
// kept, and every step undone in turn giving back the files before it, down to the layer as it was built.
TEST_F(ParteixGeos, RandomEditsUnderTheJournalAreUndoneStepByStep)
{
    for (unsigned llavor = 41; llavor <= 42; llavor++) {
        SCOPED_TRACE(llavor);
        FesCapa("q" + std::to_string(llavor), giratest::Xarxa(llavor, 3), &arcs, &pol);
        const double area = tvtest::ValidaTopologia(arcs, pol).area;
        AlliberaDiariDesfer(&diari);
        AdjuntaDiariDesfer(0, ELEMENT_DIARI_ARCS, (arcs + ".arc").c_str(), nullptr, &diari, 1);
        const uint8_t opcions[3] = {0, 0, 0};
        std::vector<std::map<std::string, std::string>> estats{Fitxers(dir)};
        std::mt19937 gen(llavor);
        for (int k = 0; k < 8; k++) {
            const uint32_t n = U32(tvtest::ReadFile(arcs + ".arc"), 40), a = gen() % n;
            if (gen() % 2) {
                ASSERT_EQ(InverteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), a, nullptr, nullptr, nullptr, opcions), 0)
                    << Caixes();
            } else {
                const uint32_t nv = Vertexs(a);
                if (nv < 3) continue;
                ASSERT_EQ(Parteix(a, 1 + gen() % (nv - 2), nullptr, opcions), 0) << Caixes();
            }
            const tvtest::ResultatValidacio r = tvtest::ValidaTopologia(arcs, pol);
            EXPECT_EQ(r.errors, "") << "edit " << k;
            EXPECT_NEAR(r.area, area, 1e-9);
            estats.push_back(Fitxers(dir));
        }
        ASSERT_EQ(diari.NPassos + 1, estats.size());
        for (size_t k = estats.size() - 1; k-- > 0;) {
            ASSERT_EQ(DesfesDarrerPasDesfer(&diari), 0) << Caixes();
            EXPECT_TRUE(Fitxers(dir) == estats[k]) << "step " << k;
        }
    }
}

// The caller's arc table: after a split it counts the new records and takes the file as its own; after a
// failed split it is as before.
TEST_F(ParteixGeos, TheCallersTableFollowsOnlyAMadeEdit)
{
    FesCapa("t", giratest::Xarxa(26, 2), &arcs, &pol);
    BD_TAULA bd;
    BDXP *t = ObreTaulaDBFDeCapa((arcs + ".arc").c_str(), nullptr, &bd);
    ASSERT_NE(t, nullptr) << Caixes();
    const uint32_t registres = t->nRegistres;
    GanxoEscripturaGiraArc = giratest::FallaEscripturaGira;
    giratest::escriptura_gira = 0;
    giratest::fallida_gira = 3;
    EXPECT_EQ(ParteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 1, 1, nullptr, nullptr, t, 0, nullptr, -1, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr),
              1);
    EXPECT_EQ(t->nRegistres, registres);
    GanxoEscripturaGiraArc = nullptr;
    tvtest::ResetUser();
    ASSERT_EQ(ParteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 1, 1, nullptr, nullptr, t, 0, nullptr, -1, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr),
              0)
        << Caixes();
    EXPECT_EQ(t->nRegistres, registres + 1);
    strcpy(t->ModeLectura, "rb");
    EXPECT_EQ(ObreFitxerBDXP(t, -1), 0) << Caixes();
    EXPECT_EQ(Caixes(), "");
    TancaFitxerBDXP(t, -1);
    AlliberaBD(&bd);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
}

// Inserting: the new arc takes number a + 1 and the arcs above a move one up in the arc file, the node
// lists and ID_GRAFIC; refused in a layer with polygons.
TEST_F(ParteixGeos, InsertingNumbersTheNewArcAfterTheCutOne)
{
    arcs = FesArcs("i", giratest::Xarxa(27, 2));
    const std::string abans = tvtest::ReadFile(arcs + ".arc");
    const uint32_t n = U32(abans, 40);
    const uint32_t a = 3, nv = U32(abans, 48 + 56 * a + 32);
    ASSERT_GE(nv, 3u);
    const uint8_t insereix[3] = {0, OPCIO2_INSEREIX_ARC, 0};
    ASSERT_EQ(ParteixArc(nullptr, (arcs + ".arc").c_str(), a, 1, nullptr, nullptr, nullptr, 0, nullptr, -1, nullptr, nullptr, nullptr,
                         nullptr, nullptr, insereix),
              0)
        << Caixes();
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
    const std::string despres = tvtest::ReadFile(arcs + ".arc");
    ASSERT_EQ(U32(despres, 40), n + 1);
    EXPECT_EQ(U32(despres, 48 + 56 * a + 32), 2u);
    EXPECT_EQ(U32(despres, 48 + 56 * (a + 1) + 32), nv - 1);
    // The arcs above a: the same vertices one number up.
    for (uint32_t k = a + 1; k < n; k++) {
        const uint32_t o = U32(abans, 48 + 56 * k + 36), p = U32(despres, 48 + 56 * (k + 1) + 36), q = U32(abans, 48 + 56 * k + 32);
        EXPECT_EQ(despres.substr(p, 16 * q), abans.substr(o, 16 * q)) << k;
    }
}

namespace {

// The ID_GRAFIC of every record of a DBF file, in file order.
std::vector<long long> IdsTaula(const std::string &b)
{
    const uint32_t n = U32(b, 4);
    const size_t cap = uint8_t(b[8]) | uint8_t(b[9]) << 8, mida = uint8_t(b[10]) | uint8_t(b[11]) << 8;
    size_t camp = 1, ample = 0;
    for (size_t d = 32; d + 32 <= cap && b[d] != 0x0D; d += 32) {
        const std::string nom = b.substr(d, 11).c_str();
        if (nom == "ID_GRAFIC") {
            ample = uint8_t(b[d + 16]);
            break;
        }
        camp += uint8_t(b[d + 16]);
    }
    std::vector<long long> ids;
    for (uint32_t r = 0; r < n && ample; r++) ids.push_back(std::atoll(b.substr(cap + r * mida + camp, ample).c_str()));
    return ids;
}

} // namespace

// Inserting into an arc table out of order (the last arc's record moved to the front): every record of an
// arc above the cut one is numbered one up wherever it stands, as the scan by value always did.
TEST_F(ParteixGeos, InsertingRenumbersATableOutOfOrder)
{
    arcs = FesArcs("d", giratest::Xarxa(27, 2));
    const std::string dbf = arcs + "A.dbf";
    std::string b = tvtest::ReadFile(dbf);
    const uint32_t n = U32(b, 4);
    const size_t cap = uint8_t(b[8]) | uint8_t(b[9]) << 8, mida = uint8_t(b[10]) | uint8_t(b[11]) << 8;
    ASSERT_GT(n, 5u);
    const std::string darrer = b.substr(cap + (n - 1) * mida, mida);
    b.erase(cap + (n - 1) * mida, mida);
    b.insert(cap, darrer);
    tvtest::WriteFile(dbf, b);
    const std::vector<long long> abans = IdsTaula(b);
    ASSERT_EQ(abans.front(), (long long)n - 1);
    const uint32_t a = 3;
    const uint8_t insereix[3] = {0, OPCIO2_INSEREIX_ARC, 0};
    ASSERT_EQ(ParteixArc(nullptr, (arcs + ".arc").c_str(), a, 1, nullptr, nullptr, nullptr, 0, nullptr, -1, nullptr, nullptr, nullptr,
                         nullptr, nullptr, insereix),
              0)
        << Caixes();
    std::vector<long long> esperats;
    for (long long id : abans) esperats.push_back(id > a ? id + 1 : id);
    const std::vector<long long> despres = IdsTaula(tvtest::ReadFile(dbf));
    ASSERT_EQ(despres.size(), abans.size() + 1);
    EXPECT_EQ(despres.front(), (long long)n);
    std::vector<long long> sense_nou = despres;
    sense_nou.erase(std::find(sense_nou.begin(), sense_nou.end(), (long long)a + 1));
    EXPECT_EQ(sense_nou, esperats);
}

namespace {

// The arc file made 3-D: arc i gets the Z count kZ3D[i % 3], with 3 values per vertex made from its place
// (x + 1000, y + 1000, 7), or 2 values for the whole arc (5, 9), or none (offset 0xFFFFFFFF).
const int32_t kZ3D[3] = {3, -2, 0};

void FesArcs3D(const std::string &arc)
{
    std::string b = tvtest::ReadFile(arc);
    const uint32_t n = U32(b, 40);
    const size_t zoff = U32(b, 48 + 56ull * (n - 1) + 36) + 16ull * U32(b, 48 + 56ull * (n - 1) + 32);
    ASSERT_EQ(b.size(), zoff);
    std::string z(32 + 24ull * n, '\0'), valors;
    const auto Posa = [](std::string &s, size_t o, const void *x, size_t m) { memcpy(&s[o], x, m); };
    const auto Afegeix = [&](double x) { valors.append(reinterpret_cast<const char *>(&x), 8); };
    for (uint32_t i = 0; i < n; i++) {
        const int32_t c = kZ3D[i % 3];
        const uint32_t nv = U32(b, 48 + 56ull * i + 32), off = U32(b, 48 + 56ull * i + 36);
        const size_t r = 32 + 24ull * i;
        uint32_t o = c ? uint32_t(zoff + z.size() + valors.size()) : 0xFFFFFFFFu;
        double mn = 5, mx = 9;
        if (c == 3) {
            mn = 7, mx = -1e300;
            for (uint32_t k = 0; k < nv; k++) {
                double x, y;
                memcpy(&x, &b[off + 16ull * k], 8), memcpy(&y, &b[off + 16ull * k + 8], 8);
                Afegeix(x + 1000), Afegeix(y + 1000), Afegeix(7);
                mx = std::max({mx, x + 1000, y + 1000});
            }
        } else if (c == -2)
            Afegeix(5), Afegeix(9);
        else
            mn = mx = 0;
        Posa(z, r, &mn, 8), Posa(z, r + 8, &mx, 8), Posa(z, r + 16, &c, 4), Posa(z, r + 20, &o, 4);
    }
    b += z + valors;
    b[7] = char(uint8_t(b[7]) | 0x10);
    tvtest::WriteFile(arc, b);
}

} // namespace

// Splits of 3-D arcs at a new point, appending and inserting: every arc keeps values that match its
// vertices (at the point, the values interpolated there), a whole-arc set goes to both parts, an arc without
// values keeps none, the ranges follow the values, and the values lie behind the Z records in arc order.
TEST_F(ParteixGeos, ThreeDimensionalArcsKeepTheirValuesThroughSplits)
{
    struct Cas {
        int32_t z; // the cut arc's count
        bool insereix;
    } casos[] = {{3, false}, {-2, false}, {0, false}, {3, true}, {-2, true}, {0, true}};
    int k = 0;
    for (const Cas &cas : casos) {
        SCOPED_TRACE(testing::Message() << "count " << cas.z << (cas.insereix ? ", inserting" : ", appending"));
        arcs = FesArcs("z" + std::to_string(k++), giratest::Xarxa(51, 2));
        const std::string arc = arcs + ".arc";
        FesArcs3D(arc);
        std::string b = tvtest::ReadFile(arc);
        const uint32_t n = U32(b, 40);
        uint32_t a = 0;
        while (a < n && (kZ3D[a % 3] != cas.z || U32(b, 48 + 56ull * a + 32) < 3)) a++;
        ASSERT_LT(a, n);
        const uint32_t off = U32(b, 48 + 56ull * a + 36);
        const PUNT_2D p{(tvtest::validador::F64(b, off + 16) + tvtest::validador::F64(b, off + 32)) / 2, (tvtest::validador::F64(b, off + 24) + tvtest::validador::F64(b, off + 40)) / 2};
        const uint8_t opcions[3] = {0, uint8_t(cas.insereix ? OPCIO2_INSEREIX_ARC : 0), 0};
        ASSERT_EQ(ParteixArc(nullptr, arc.c_str(), a, 1, &p, nullptr, nullptr, 0, nullptr, -1, nullptr, nullptr, nullptr,
                             nullptr, nullptr, opcions),
                  0)
            << Caixes();
        b = tvtest::ReadFile(arc);
        ASSERT_EQ(U32(b, 40), n + 1);
        const uint32_t nou = cas.insereix ? a + 1 : n;
        const size_t zoff = U32(b, 48 + 56ull * n + 36) + 16ull * U32(b, 48 + 56ull * n + 32);
        size_t seguent = zoff + 32 + 24ull * (n + 1);
        for (uint32_t i = 0; i <= n; i++) {
            SCOPED_TRACE(i);
            // The arc this one was: the new arc has the cut arc's values.
            const uint32_t origen = i == nou ? a : (cas.insereix && i > nou ? i - 1 : i);
            const int32_t c = kZ3D[origen % 3];
            const size_t r = zoff + 32 + 24ull * i;
            const uint32_t nv = U32(b, 48 + 56ull * i + 32), voff = U32(b, 48 + 56ull * i + 36);
            ASSERT_EQ(int32_t(U32(b, r + 16)), c);
            if (c == 0) {
                EXPECT_EQ(U32(b, r + 20), 0xFFFFFFFFu);
                continue;
            }
            const size_t o = U32(b, r + 20);
            EXPECT_EQ(o, seguent);
            if (c == -2) {
                EXPECT_EQ(tvtest::validador::F64(b, o), 5);
                EXPECT_EQ(tvtest::validador::F64(b, o + 8), 9);
                EXPECT_EQ(tvtest::validador::F64(b, r), 5);
                EXPECT_EQ(tvtest::validador::F64(b, r + 8), 9);
                seguent = o + 16;
                continue;
            }
            double mx = -1e300;
            for (uint32_t v = 0; v < nv; v++) {
                const double x = tvtest::validador::F64(b, voff + 16ull * v), y = tvtest::validador::F64(b, voff + 16ull * v + 8);
                EXPECT_NEAR(tvtest::validador::F64(b, o + 24ull * v), x + 1000, 1e-9) << "vertex " << v;
                EXPECT_NEAR(tvtest::validador::F64(b, o + 24ull * v + 8), y + 1000, 1e-9) << "vertex " << v;
                EXPECT_EQ(tvtest::validador::F64(b, o + 24ull * v + 16), 7) << "vertex " << v;
                mx = std::max({mx, x + 1000, y + 1000});
            }
            EXPECT_EQ(tvtest::validador::F64(b, r), 7);
            EXPECT_NEAR(tvtest::validador::F64(b, r + 8), mx, 1e-9);
            seguent = o + 24ull * nv;
        }
        EXPECT_EQ(b.size(), seguent);
        // The cut point ends arc a and starts the new arc, with the values there.
        EXPECT_EQ(U32(b, 48 + 56ull * a + 32), 3u);
        EXPECT_EQ(tvtest::validador::F64(b, U32(b, 48 + 56ull * nou + 36)), p.x);
        EXPECT_EQ(tvtest::validador::F64(b, U32(b, 48 + 56ull * nou + 36) + 8), p.y);
    }
}
