// Topology loaded into memory from an arc set built here, the positions and directions of its nodes, files
// whose counts they cannot hold, and the tolerant order of points.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ajuts_vector.h"
#include "general/fitxer.h"
#include "geometry/elements_vector_bytes.h"
#include "metadata/qualitat_procesactual.h"
#include "testenv.h"
#include "vector/LibTop_nodes.h"
#include "vector/LibTop_topologia.h"

namespace {

// Builds a five-arc set as files on disk, then checks loading it, locating its nodes, ordering
// arcs around a node, refusing damaged input and turning nodes into points. Each row holds the two
// ends of an arc as x, y, x, y, and the tests rely on the row numbers. SetUp writes a new pair of
// files for every fixture test: the node builder numbers the ends first, and the records are
// encoded afterwards with those numbers. The order of points is tested apart, without files.
const std::vector<std::array<double, 4>> kArcsTopo = {
    {0, 0, 10, 0}, {0, 0, 0, 10}, {-10, 0, 0, 0}, {10, 0, 20, 5}, {30, 30, 30, 30}};

class TopologiaMemoria : public vectest::Carpeta {
protected:
    TopologiaMemoria() : Carpeta("topologia_memoria") {}
    // The star of three arcs, its continuation and a ring: arc file with two vertices an arc, node file.
    void SetUp() override
    {
        // The override replaces the base version, so that one has to be called explicitly, and
        // before dir is used.
        Carpeta::SetUp();
        base = dir + "/estel";
        std::vector<EXTREM_ARC> e = vectest::ExtremsDeArcs(kArcsTopo);
        std::vector<REGISTRE_ARC> arcs(kArcsTopo.size());
        uint32_t m = 0;
        // Has to precede the encoding below, which stores the node numbers these arcs receive
        // here.
        ASSERT_EQ(ConstrueixFitxerNodes(base.c_str(), arcs.data(), &m, e.data(), 5, nullptr, nullptr, nullptr, false,
                                        0, 0, 0, 0, 0, 0, 0, true),
                  0);
        uint8_t b[56];
        // Eight bytes of signature and flags plus 32 of extent put the arc count at byte 40; with
        // four more bytes of zeros the header ends at 48. The zero bytes are added explicitly
        // because a literal would stop at the first one.
        std::string fitxer = std::string("ARC 1.1") + '\0' + std::string(32, '\0');
        libtop::PosaU32(b, 5);
        fitxer.append((const char *)b, 4);
        fitxer.append(4, '\0');
        std::string vertexs;
        for (uint32_t i = 0; i < 5; i++) {
            arcs[i].N_VERTEXS = 2;
            // Records end at 48 + 56 * 5 = 328 and each arc has two vertices of 16 bytes, so arc 3
            // starts at 328 + 96 = 424.
            arcs[i].OffsetPrimerVertex = 48 + 56 * 5 + 32 * i;
            CodificaRegistreArc(b, &arcs[i]);
            fitxer.append((const char *)b, 56);
            // Vertices are gathered apart and appended after the last record, which is where the
            // offsets above expect them.
            for (double d : kArcsTopo[i]) {
                libtop::PosaF64(b, d);
                vertexs.append((const char *)b, 8);
            }
        }
        tvtest::WriteFile(base + ".arc", fitxer + vertexs);
        tvtest::ResetUser();
    }
    std::string base;
};

} // namespace

TEST_F(TopologiaMemoria, LoadsTheSetAndPlacesItsNodes)
{
    ESTRUCTURA_TOPOLOGICA t;
    ASSERT_EQ(ObreILlegeixEstructuraTopologica(nullptr, nullptr, (base + ".arc").c_str(), nullptr, nullptr, &t), 0)
        << Caixes();
    EXPECT_EQ(t.NArcs, 5u);
    // Ten ends fall on six points: three at (0, 0), two at (10, 0), both ends of the ring at (30,
    // 30), and one at each of the other three.
    EXPECT_EQ(t.NNodes, 6u);
    EXPECT_EQ(t.ZArcs, nullptr);
    EXPECT_EQ(t.Poligons, nullptr);
    FILE *farc = ObreFitxer((base + ".arc").c_str(), "rb"), *fnod = ObreFitxer((base + ".nod").c_str(), "rb");
    ASSERT_TRUE(farc && fnod);
    // Nodes are numbered by X and then by Y, so (0, 0) comes before (0, 10).
    const PUNT_2D llocs[] = {{-10, 0}, {0, 0}, {0, 10}, {10, 0}, {20, 5}, {30, 30}};
    for (uint32_t j = 0; j < 6; j++) {
        PUNT_2D p{};
        double z = 0;
        ASSERT_EQ(DonaCoordenadesNode(&p, &z, j, t.Nodes, t.NNodes, fnod, t.Arcs, t.ZArcs, t.NArcs, farc,
                                      COMBINA_Z_PRIMER),
                  0)
            << j;
        EXPECT_EQ(p.x, llocs[j].x) << j;
        EXPECT_EQ(p.y, llocs[j].y) << j;
        // The set has no Z records, so the position is still found while the height is the
        // no-value.
        EXPECT_EQ(z, VALOR_Z_NUL) << j;
    }
    PUNT_2D p;
    // Numbers run from 0 to 5, so 6 is the first one out of range; it is refused with a message.
    EXPECT_EQ(DonaCoordenadesNode(&p, nullptr, 6, t.Nodes, t.NNodes, fnod, t.Arcs, t.ZArcs, t.NArcs, farc, 0), 1);
    EXPECT_NE(Caixes().find("Unexpected error in line"), std::string::npos);

    // At node 1 the arcs leave at 0, 90 and 180 degrees.
    EXPECT_DOUBLE_EQ(DireccioArcANode(farc, t.Arcs, 0, true, false), 0);
    EXPECT_DOUBLE_EQ(DireccioArcANode(farc, t.Arcs, 1, false, true), M_PI / 2);
    // Arc 2 runs from (-10, 0) to (0, 0), so from node 1 it is seen going back along negative X.
    EXPECT_DOUBLE_EQ(DireccioArcANode(farc, t.Arcs, 2, false, false), M_PI);
    EXPECT_DOUBLE_EQ(DireccioArcANode(farc, t.Arcs, 3, true, false), std::atan2(5.0, 10.0));
    // The answer counts the arcs met before the given direction, turning from 0 degrees, and
    // starts again at 0 after the last. (-1, 1) is at 135 degrees, past arcs at 0 and 90, hence 2;
    // (0, -1) at 270 is past all three, hence 0.
    struct Cas {
        PUNT_2D p;
        uint32_t esperat;
    } casos[] = {{{-1, 1}, 2}, {{0, -1}, 0}, {{1, 1}, 1}, {{-1, -0.5}, 0}};
    for (const Cas &c : casos)
        EXPECT_EQ(PosicioDireccioANode(&c.p, 1, 0, false, fnod, t.Nodes, farc, t.Arcs, t.NNodes, t.NArcs), c.esperat)
            << c.p.x << "," << c.p.y;
    // From arc 1 leaving node 1 (90 degrees), arc 0 at 0 degrees is the one smaller end of the other two.
    EXPECT_EQ(PosicioDireccioANode(nullptr, 0, 1, true, fnod, t.Nodes, farc, t.Arcs, t.NNodes, t.NArcs), 1u);
    fclose(farc);
    fclose(fnod);
    AlliberaEstructuraTopologica(&t);
    EXPECT_EQ(t.Arcs, nullptr);
    EXPECT_EQ(t.NArcs, 0u);
}

TEST_F(TopologiaMemoria, FilesThatCannotHoldTheirCounts)
{
    // Both patches hit the count at byte 40. The arc case claims 268,435,456 records of 56 bytes
    // in a file of 488 bytes. The return code tells which file was at fault: 2 for nodes, 1 for
    // arcs.
    struct Cas {
        const char *fitxer;
        size_t offset;
        uint32_t compte;
        int codi;
        const char *nom;
    } casos[] = {{".nod", 40, 100, 2, "estel.nod"}, {".arc", 40, 0x10000000u, 1, "estel.arc"}};
    for (const Cas &c : casos) {
        std::string original = tvtest::ReadFile(base + c.fitxer), bytes = original;
        libtop::PosaU32((uint8_t *)&bytes[c.offset], c.compte);
        tvtest::WriteFile(base + c.fitxer, bytes);
        ESTRUCTURA_TOPOLOGICA t;
        EXPECT_EQ(ObreILlegeixEstructuraTopologica(nullptr, nullptr, (base + ".arc").c_str(), nullptr, nullptr, &t),
                  c.codi)
            << c.fitxer;
        EXPECT_NE(Caixes().find(std::string(c.nom) + ". File corrupted?"), std::string::npos) << Caixes();
        // Release follows a failed load too, and t was not initialised here, so the loader has to
        // leave it in a state that can be released.
        AlliberaEstructuraTopologica(&t);
        // Restores the good bytes so that the next case has only its own damage.
        tvtest::WriteFile(base + c.fitxer, original);
    }
    ESTRUCTURA_TOPOLOGICA t;
    EXPECT_EQ(ObreILlegeixEstructuraTopologica(nullptr, nullptr, (base + ".nod").c_str(), nullptr, nullptr, &t), 1);
    EXPECT_NE(Caixes().find("Wrong file extension 'nod'."), std::string::npos) << Caixes();
}

// A node whose vertex holds a coordinate that is not a finite number is refused with a message naming it.
TEST_F(TopologiaMemoria, NodesAtCoordinatesThatAreNotFiniteAreRefused)
{
    // The vertices follow the 5 records, 32 bytes an arc: arc 3 ends at node 4, arc 4 starts at node 5.
    std::string bytes = tvtest::ReadFile(base + ".arc");
    // Byte 440 is the X of arc 3's second vertex, and byte 464 below is the Y of arc 4's first.
    libtop::PosaF64((uint8_t *)&bytes[328 + 32 * 3 + 16], std::nan(""));
    libtop::PosaF64((uint8_t *)&bytes[328 + 32 * 4 + 8], -INFINITY);
    tvtest::WriteFile(base + ".arc", bytes);
    ESTRUCTURA_TOPOLOGICA t;
    // Loading succeeds in spite of the bad vertices; the refusal comes when a node's position is
    // asked for.
    ASSERT_EQ(ObreILlegeixEstructuraTopologica(nullptr, nullptr, (base + ".arc").c_str(), nullptr, nullptr, &t), 0)
        << Caixes();
    FILE *farc = ObreFitxer((base + ".arc").c_str(), "rb"), *fnod = ObreFitxer((base + ".nod").c_str(), "rb");
    ASSERT_TRUE(farc && fnod);
    // Node 3 is the control: arc 3 also starts there, but at its intact vertex 0, so the position
    // is given without a message.
    struct Cas {
        uint32_t node;
        int resultat;
        const char *caixes;
    } casos[] = {{3, 0, ""},
                 {4, 1, "Node 4: vertex 1 of arc 3 has a coordinate that is not a finite number.;"},
                 {5, 1, "Node 5: vertex 0 of arc 4 has a coordinate that is not a finite number.;"}};
    for (const Cas &c : casos) {
        // Clears earlier messages so that the exact comparison below sees those of this node
        // alone.
        tvtest::ResetUser();
        PUNT_2D p{};
        EXPECT_EQ(DonaCoordenadesNode(&p, nullptr, c.node, t.Nodes, t.NNodes, fnod, t.Arcs, t.ZArcs, t.NArcs, farc, 0),
                  c.resultat)
            << c.node;
        EXPECT_EQ(Caixes(), c.caixes) << c.node;
    }
    fclose(farc);
    fclose(fnod);
    AlliberaEstructuraTopologica(&t);
}

TEST(ComparaPuntsTopo, TolerantOrder)
{
    // Y decides only when X is exactly equal or both orders agree; two points tie when both
    // coordinates are within tolerance. The tolerance grows with the size of the numbers: 1e5 at
    // 1e20 is one part in 1e15, so the last pair compares equal.
    struct Cas {
        PUNT_2D a, b;
        int esperat;
    } casos[] = {
        {{1, 5}, {1.0000000000000002, 0}, -1}, // within the X tolerance the exact X decides first
        {{1.0000000000000002, 0}, {1, 5}, 1},
        {{1, 5}, {1, 0}, 1},
        {{1, 0}, {1, 5}, -1},
        {{1, 1}, {1.0000000000000002, 1.0000000000000002}, 0},
        {{2, 0}, {1, 9}, 1},
        {{1, 9}, {2, 0}, -1},
        {{1e20, 3}, {1e20 + 1e5, 3}, 0},
    };
    for (const Cas &c : casos) EXPECT_EQ(ComparaPunts(&c.a, &c.b), c.esperat) << c.a.x << "," << c.a.y;
}

TEST_F(TopologiaMemoria, NodesBecomeAPointFile)
{
    std::string punts = dir + "/nodes_estel";
    // The running process is not recorded: asking the test program for its build date would run it.
    EnregistraLlinatge = 0;
    ASSERT_EQ(ConverteixNodesAPunts((punts + ".pnt").c_str(), (base + ".arc").c_str(), 0), 0) << Caixes();
    EnregistraLlinatge = 1;
    std::string pnt = tvtest::ReadFile(punts + ".pnt");
    // A 48-byte header and six points of 16 bytes make 144 + 48 = 192 bytes, one point per node.
    ASSERT_EQ(pnt.size(), 48u + 16 * 6);
    EXPECT_EQ(pnt.substr(0, 7), "PNT 1.1");
    EXPECT_EQ((uint8_t)pnt[7], 0x03); // decided, and structured as the node file was
    EXPECT_EQ(libtop::U32((const uint8_t *)&pnt[40]), 6u);
    EXPECT_EQ(pnt.substr(8, 32), tvtest::ReadFile(base + ".nod").substr(8, 32)); // the node file's extent
    const double llocs[6][2] = {{-10, 0}, {0, 0}, {0, 10}, {10, 0}, {20, 5}, {30, 30}};
    // Point j keeps the number of node j, which is what lets the node table serve the points
    // unchanged, as checked below.
    for (int j = 0; j < 6; j++) {
        EXPECT_EQ(libtop::F64((const uint8_t *)&pnt[48 + 16 * j]), llocs[j][0]) << j;
        EXPECT_EQ(libtop::F64((const uint8_t *)&pnt[56 + 16 * j]), llocs[j][1]) << j;
    }
    EXPECT_EQ(tvtest::ReadFile(punts + "T.dbf"), tvtest::ReadFile(base + "N.dbf"));
    EXPECT_EQ(AccesFitxer((punts + "T.rel").c_str(), 0), 0);

    std::string sols = dir + "/sols";
    // Leaving out the table and the metadata must not alter the point file itself, only keep the
    // two companion files from appearing.
    ASSERT_EQ(ConverteixNodesAPunts((sols + ".pnt").c_str(), (base + ".arc").c_str(),
                                    NODES_A_PUNTS_SENSE_TAULA | NODES_A_PUNTS_SENSE_METADADES),
              0);
    EXPECT_EQ(tvtest::ReadFile(sols + ".pnt"), pnt);
    EXPECT_NE(AccesFitxer((sols + "T.dbf").c_str(), 0), 0);
    EXPECT_NE(AccesFitxer((sols + "T.rel").c_str(), 0), 0);
}
