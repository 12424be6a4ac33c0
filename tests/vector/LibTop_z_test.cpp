// Z values of three-dimensional elements: compaction, combining, interpolation, and the reading of one
// vertex's Z from values in a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_vector.h"
#include "testenv.h"
#include "vector/LibTop.h"

namespace fs = std::filesystem;

namespace {

// Exercises the storage of heights per vertex, first in memory and then through a temporary file.
// -1e300 stands for a vertex without Z and must never win as a minimum. A record's count of values
// carries the layout in its sign: positive means a set for every vertex, negative means one set
// shared by them all, and zero means no values. The file test appends four elements in turn, and
// later reads depend on the offsets that this order gives.
const double kNul = -1e300;

class LibTopZ : public vectest::Carpeta {
protected:
    LibTopZ() : Carpeta("libtopz") {}
};

TEST_F(LibTopZ, CompactionOfAnElementsValues)
{
    // c is the number of values per vertex and v the number of vertices; a negative result says
    // that one set now stands for all. Values are compared relative to their size, so 0 and 1e-300
    // differ. With two values a vertex the order inside a set does not count: {1, 2} and {2, 1}
    // compact to -2. A single vertex stays at 1, as there is nothing to save.
    struct Cas {
        const char *nom;
        std::vector<double> valors;
        int32_t c;
        uint32_t v;
        int32_t resultat;
    } casos[] = {
        {"three vertices at 12.5", {12.5, 12.5, 12.5}, 1, 3, -1},
        {"10 and 20", {10, 20}, 1, 2, 1},
        {"equal within the float tolerance", {100, 100 + 1e-5}, 1, 2, -1},
        {"beyond it", {100, 100 + 1e-3}, 1, 2, 1},
        {"all without Z", {kNul, kNul}, 1, 2, -1},
        {"one vertex without Z", {5, kNul, 5}, 1, 3, 1},
        {"zero and a small number", {0, 1e-300}, 1, 2, 1},
        {"one vertex", {4}, 1, 1, 1},
        {"already compacted", {4}, -1, 5, -1},
        {"no count", {}, 0, 3, 0},
        {"two values per vertex, the same sets", {1, 2, 2, 1}, 2, 2, -2},
        {"two values per vertex, other sets", {1, 2, 1, 3}, 2, 2, 2},
    };
    for (auto &c : casos) EXPECT_EQ(CompactaValorsZ(c.valors.data(), c.c, c.v), c.resultat) << c.nom;
    double desti[3] = {0, 0, 0};
    const double tres[] = {12.5, 12.5, 12.5};
    EXPECT_EQ(CopiaValorsZ(desti, tres, 1, 3), -1);
    EXPECT_EQ(desti[0], 12.5);
    // Only the first place is written when the copy is compacted; the rest of the target keeps its
    // old content.
    EXPECT_EQ(desti[1], 0);
    double escampats[3];
    // Spreading undoes the compaction: the one stored value is repeated for three vertices and the
    // count turns positive again.
    EXPECT_EQ(EscampaValorsZ(escampats, desti, -1, 3), 1);
    EXPECT_EQ(std::vector<double>(escampats, escampats + 3), std::vector<double>(3, 12.5));
}

TEST_F(LibTopZ, CombiningRangesAndInterpolation)
{
    // The no-value comes first and is the smallest number here, so an implementation that failed
    // to skip it would return it as both first and minimum.
    const double valors[] = {kNul, 7, 3, 9};
    EXPECT_EQ(CombinaValorZ(valors, 4, COMBINA_Z_MAXIM), 9);
    EXPECT_EQ(CombinaValorZ(valors, 4, COMBINA_Z_MINIM), 3);
    EXPECT_EQ(CombinaValorZ(valors, 4, COMBINA_Z_PRIMER), 7);
    EXPECT_EQ(CombinaValorZ(valors, 1, COMBINA_Z_MAXIM), kNul);

    double minim = 0, maxim = 0;
    // The zeros held before do not survive: the minimum becomes 3, so the range starts afresh.
    ActualitzaRangZ(&minim, &maxim, valors, 1, 4, false);
    EXPECT_EQ(minim, 3);
    EXPECT_EQ(maxim, 9);
    ActualitzaRangZ(&minim, &maxim, valors, 1, 1, false); // only the no-value: the range stays empty
    EXPECT_EQ(minim, 2.9e301);
    EXPECT_EQ(maxim, -2.9e301);
    // With a count of -1 just the 7 is read although 40 vertices are named; the array has only
    // three values from there on.
    ActualitzaRangZ(&minim, &maxim, valors + 1, -1, 40, true); // one value stored for every vertex
    EXPECT_EQ(minim, 7);
    EXPECT_EQ(maxim, 7);

    // The height follows the share of the distance from a to b: (5, 2) lies 2 of 10 along, so 10 +
    // 10 * 0.2 = 12. When a and b coincide there is no share and the mean, 15, is taken. A missing
    // height at either end gives the no-value.
    struct Cas {
        double z1, z2;
        PUNT_2D a, p, b;
        double z;
    } casos[] = {
        {10, 20, {0, 0}, {5, 0}, {10, 0}, 15},
        {10, 20, {5, 0}, {5, 2}, {5, 10}, 12},
        {10, 20, {5, 5}, {5, 5}, {5, 5}, 15},
        {10, 10, {0, 0}, {7, 0}, {10, 0}, 10},
        {kNul, 20, {0, 0}, {5, 0}, {10, 0}, kNul},
        {10, 2.9e301, {0, 0}, {5, 0}, {10, 0}, kNul},
    };
    for (auto &c : casos) EXPECT_EQ(InterpolaZ(c.z1, c.z2, &c.a, &c.p, &c.b), c.z) << c.z1 << " " << c.p.x;
}

TEST_F(LibTopZ, ValuesOfAnElementWrittenAndReadBack)
{
    std::string cami = dir + "/z.tmp";
    FILE *fz = nullptr;
    uint32_t offset = 99;
    double minim = 0, maxim = 0;
    ASSERT_EQ(ObreFitxerTemporalZ(&fz, tvtest::W(cami).c_str(), &offset, &minim, &maxim), 1);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(minim, 2.9e301);
    // Written one by one into a record started with the running offset ...
    REGISTRE_Z rz[4];
    InicialitzaRegistreZ(&rz[0], offset, 1);
    for (double z : {4.0, kNul, -3.0}) ASSERT_EQ(EscriuValorZ(fz, &rz[0], z, nullptr, nullptr), 0);
    // Three doubles move the running offset from 0 to 24. The vertex without Z takes up its 8
    // bytes but is left out of the range, -3 to 4.
    AcumulaRangZ(&rz[0], 3, &offset, &minim, &maxim);
    EXPECT_EQ(offset, 24u);
    EXPECT_EQ(rz[0].zMinim, -3);
    EXPECT_EQ(rz[0].zMaxim, 4);
    // ... or at once, compacted when every vertex has the same values; an element without values has none.
    const double iguals[] = {6, 6};
    // Two equal heights are stored as one double at 24. The empty element adds nothing, so the
    // last one starts at 32, which confirms both sizes.
    ASSERT_EQ(EscriuZElement(&rz[1], iguals, 1, 2, fz), 0);
    EXPECT_EQ(rz[1].nValors, -1);
    EXPECT_EQ(rz[1].OffsetValors, 24u);
    ASSERT_EQ(EscriuZElement(&rz[2], nullptr, 1, 2, fz), 0);
    EXPECT_EQ(rz[2].nValors, 0);
    EXPECT_EQ(rz[2].OffsetValors, 0xFFFFFFFFu);
    EXPECT_EQ(rz[2].zMinim, 0);
    const double dos[] = {1, 10, 2, 20}; // two values per vertex, a vertex's values together
    ASSERT_EQ(EscriuZElement(&rz[3], dos, 2, 2, fz), 0);
    EXPECT_EQ(rz[3].OffsetValors, 32u);
    // A stream used for writing and then reading needs a flush or a repositioning in between.
    fflush(fz);

    // Element 1 is compacted, so its vertex 1 gets the shared 6. Element 3 has the sets {1, 10}
    // and {2, 20}, and mode picks within one vertex. Vertex 3 of a three-vertex element, and an
    // element with no vertices, give the no-value.
    struct Cas {
        int element;
        uint32_t v, vertex;
        int mode;
        double z;
    } casos[] = {
        {0, 3, 0, COMBINA_Z_PRIMER, 4},  {0, 3, 1, COMBINA_Z_PRIMER, kNul}, {0, 3, 2, COMBINA_Z_MAXIM, -3},
        {1, 2, 1, COMBINA_Z_PRIMER, 6},  {2, 2, 0, COMBINA_Z_PRIMER, kNul}, {3, 2, 0, COMBINA_Z_MAXIM, 10},
        {3, 2, 1, COMBINA_Z_MINIM, 2},   {3, 2, 1, COMBINA_Z_PRIMER, 2},    {0, 3, 3, COMBINA_Z_PRIMER, kNul},
        {0, 0, 0, COMBINA_Z_PRIMER, kNul},
    };
    for (auto &c : casos)
        EXPECT_EQ(DonaValorZVertex(fz, c.vertex, c.v, &rz[c.element], c.mode), c.z) << c.element << " " << c.vertex;
    double z[3];
    ASSERT_EQ(LlegeixZVertexs(z, fz, 3, &rz[0], COMBINA_Z_PRIMER), 0);
    EXPECT_EQ(std::vector<double>(z, z + 3), (std::vector<double>{4, kNul, -3}));
    ASSERT_EQ(LlegeixZVertexs(z, fz, 2, &rz[1], COMBINA_Z_PRIMER), 0);
    EXPECT_EQ(std::vector<double>(z, z + 2), (std::vector<double>{6, 6}));
    EXPECT_EQ(DonaValorZElement(fz, &rz[0], COMBINA_Z_PRIMER), 4);
    EXPECT_EQ(DonaValorZElement(fz, &rz[0], COMBINA_Z_MINIM), -3);
    EXPECT_EQ(DonaValorZElement(fz, &rz[2], COMBINA_Z_MAXIM), kNul);
    // A record that names values beyond the file reads nothing.
    REGISTRE_Z fora = {0, 0, 1, 40};
    EXPECT_EQ(DonaValorZVertex(fz, 0, 0x7FFFFFFF, &fora, COMBINA_Z_PRIMER), kNul);
    double *buffer = nullptr;
    uint64_t capacitat = 0;
    EXPECT_EQ(LlegeixValorsZ(&buffer, &capacitat, &fora, 0x7FFFFFFF, fz), 1);
    EXPECT_EQ(buffer, nullptr);
    ASSERT_EQ(LlegeixValorsZ(&buffer, &capacitat, &rz[3], 2, fz), 0);
    // Capacity counts doubles, not bytes: two vertices of two values. The caller owns the buffer
    // and frees it.
    EXPECT_EQ(capacitat, 4u);
    EXPECT_EQ(std::vector<double>(buffer, buffer + 4), (std::vector<double>{1, 10, 2, 20}));
    free(buffer);
    fclose(fz);
}

} // namespace
