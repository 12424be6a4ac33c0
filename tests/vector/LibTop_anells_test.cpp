// Rings of polygons from a hand-made layer: single-arc rings, rings of several arcs walked forwards and
// backwards with their vertex origins and Z, holes placed in the first outer ring that holds them (on the
// boundary counts), appending, the layer's blocks and summary, and files whose lists name what they lack.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "ajuts_anells.h"
#include "ajuts_vector.h"
#include "testenv.h"
#include "vector/LibTop_anells.h"

namespace {

using anellstest::ArcFix;
using anellstest::PolFix;

const std::vector<ArcFix> kArcsAnells = {
    {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {1, 2, 3, 4, 5}},
    {{{20, 0}, {25, 0}, {30, 0}, {30, 5}, {30, 10}}, {}},
    {{{30, 10}, {25, 10}, {20, 10}}, {}},
    {{{20, 10}, {20, 5}, {20, 2}, {20, 0}}, {}},
    {{{50, 50}, {51, 50}, {51, 51}, {50, 51}, {50, 50}}, {}},
    {{{0, 5}, {3, 4}, {3, 6}, {0, 5}}, {}},
};

const std::vector<PolFix> kPolsAnells = {
    {{}, 0},
    {{{0x03, 0}}, 1},
    {{{0x01, 1}, {0x01, 2}, {0x03, 3}}, 1},
    {{{0x04, 3}, {0x04, 2}, {0x07, 1}}, 2},
    {{{0x03, 4}, {0x03, 0}, {0x02, 5}}, 1},
};

// The buffers of one caller, released at the end.
struct BuffersAnells {
    PUNT_2D *v = nullptr;
    uint32_t *nva = nullptr, n = 0, ext = 0, cap_v = 0, cap_a = 0;
    double *z = nullptr;
    INDICADOR_ANELL *ind = nullptr;
    ORIGEN_VERTEX_ANELL *orig = nullptr;
    CAPACITAT_ANELLS cap{};
    ~BuffersAnells() { AlliberaAnellsPoligon(&v, &nva, &z, &ind, &orig, &n, &cap_v, &cap_a, &cap); }
    // The arcs' Z records come from the arc file's section.
    int Llegeix(FILE *fpol, FILE *farc, uint32_t pol, bool afegeix = false)
    {
        REGISTRE_ARC *arcs = LlegeixArcsVector(farc, (uint32_t)kArcsAnells.size(), nullptr, false);
        REGISTRE_Z *zarcs = arcs ? LlegeixSeccio3DArcs(farc, arcs, (uint32_t)kArcsAnells.size(), nullptr, nullptr)
                                 : nullptr;
        int r = LlegeixAnellsPoligon(&v, &nva, &n, &ext, &z, &ind, &orig, &cap_v, &cap_a, fpol, farc, nullptr, zarcs,
                                     nullptr, pol, afegeix, COMBINA_Z_PRIMER, &cap);
        free(arcs);
        free(zarcs);
        return r;
    }
};

class AnellsPoligons : public vectest::Carpeta {
protected:
    AnellsPoligons() : Carpeta("anells_poligons") {}
    void SetUp() override
    {
        Carpeta::SetUp();
        base = dir + "/capa";
        anellstest::EscriuCapa(base, kArcsAnells, kPolsAnells, true, 0x0B);
    }
    void Obre()
    {
        fpol = fopen((base + ".pol").c_str(), "rb");
        farc = fopen((base + ".arc").c_str(), "rb");
        ASSERT_TRUE(fpol && farc);
    }
    void TearDown() override
    {
        if (fpol) fclose(fpol);
        if (farc) fclose(farc);
        Carpeta::TearDown();
    }
    std::string base;
    FILE *fpol = nullptr, *farc = nullptr;
};

} // namespace

TEST_F(AnellsPoligons, RingsVerticesZAndOrigins)
{
    Obre();
    BuffersAnells b;
    // One arc closing on itself: one outer ring of as many vertices as the arc, with its Z.
    ASSERT_EQ(b.Llegeix(fpol, farc, 1), 0) << Caixes();
    ASSERT_EQ(b.n, 1u);
    EXPECT_EQ(b.ext, 1u);
    EXPECT_EQ(b.nva[0], 5u);
    for (uint32_t k = 0; k < 5; k++) {
        EXPECT_EQ(b.v[k].x, kArcsAnells[0].v[k].x) << k;
        EXPECT_EQ(b.v[k].y, kArcsAnells[0].v[k].y) << k;
        EXPECT_EQ(b.z[k], k + 1.0) << k;
    }
    EXPECT_EQ(b.ind[0].exterior, 1);
    EXPECT_EQ(b.ind[0].AnellExterior, -1);

    // Arcs of 5, 3 and 4 vertices: a ring of 10, the tenth equal to the first; walked backwards, the same
    // points in the opposite order with indices counting down in the origins.
    const PUNT_2D endavant[10] = {{20, 0}, {25, 0}, {30, 0}, {30, 5}, {30, 10},
                                  {25, 10}, {20, 10}, {20, 5}, {20, 2}, {20, 0}};
    ASSERT_EQ(b.Llegeix(fpol, farc, 2), 0) << Caixes();
    ASSERT_EQ(b.n, 1u);
    ASSERT_EQ(b.nva[0], 10u);
    for (uint32_t k = 0; k < 10; k++) {
        EXPECT_EQ(b.v[k].x, endavant[k].x) << k;
        EXPECT_EQ(b.v[k].y, endavant[k].y) << k;
        EXPECT_EQ(b.z[k], VALOR_Z_NUL) << k;
    }
    ASSERT_EQ(b.Llegeix(fpol, farc, 3), 0) << Caixes();
    ASSERT_EQ(b.nva[0], 10u);
    struct {
        int32_t arc_s, vertex_s, arc_a, vertex_a;
        uint8_t flags;
    } const origens[10] = {{3, 3, 1, 0, 0x05},   {3, 2, -1, -1, 0x05}, {3, 1, -1, -1, 0x05}, {2, 2, 3, 0, 0x05},
                           {2, 1, -1, -1, 0x05}, {1, 4, 2, 0, 0x05},   {1, 3, -1, -1, 0x05}, {1, 2, -1, -1, 0x05},
                           {1, 1, -1, -1, 0x05}, {3, 3, 1, 0, 0x05}};
    for (uint32_t k = 0; k < 10; k++) {
        EXPECT_EQ(b.v[k].x, endavant[9 - k].x) << k;
        EXPECT_EQ(b.v[k].y, endavant[9 - k].y) << k;
        EXPECT_EQ(b.orig[k].ArcSortida, origens[k].arc_s) << k;
        EXPECT_EQ(b.orig[k].VertexSortida, origens[k].vertex_s) << k;
        EXPECT_EQ(b.orig[k].ArcArribada, origens[k].arc_a) << k;
        EXPECT_EQ(b.orig[k].VertexArribada, origens[k].vertex_a) << k;
        EXPECT_EQ(b.orig[k].flags, origens[k].flags) << k;
    }

    // Two outer rings and a hole touching the second at its first vertex: the hole is the second's.
    ASSERT_EQ(b.Llegeix(fpol, farc, 4), 0) << Caixes();
    ASSERT_EQ(b.n, 3u);
    EXPECT_EQ(b.ext, 2u);
    EXPECT_EQ(b.nva[2], 4u);
    EXPECT_EQ(b.ind[0].AnellExterior, -1);
    EXPECT_EQ(b.ind[1].AnellExterior, -1);
    EXPECT_EQ(b.ind[2].exterior, 0);
    EXPECT_EQ(b.ind[2].AnellExterior, 1);

    // Appending: polygon 1's ring follows polygon 4's three.
    ASSERT_EQ(b.Llegeix(fpol, farc, 1, true), 0) << Caixes();
    ASSERT_EQ(b.n, 4u);
    EXPECT_EQ(b.ext, 3u);
    EXPECT_EQ(b.nva[3], 5u);
    EXPECT_EQ(b.v[15].x, 10);
    EXPECT_EQ(b.v[15].y, 0);
    EXPECT_EQ(b.z[16], 3);
    EXPECT_GE(b.cap_v, 2000u);
    EXPECT_GE(b.cap_a, 500u);
    EXPECT_EQ(Caixes(), "");

    // Polygon 0 of an importer's file: no rings.
    ASSERT_EQ(b.Llegeix(fpol, farc, 0), 0);
    EXPECT_EQ(b.n, 0u);
}

TEST_F(AnellsPoligons, LayerBlocksAndSummary)
{
    ANELLS_CAPA_POLIGONS capa;
    ASSERT_EQ(LlegeixAnellsCapaPoligons(tvtest::W(base + ".pol").c_str(), &capa, false), 1) << Caixes();
    ASSERT_EQ(capa.NPoligons, 5u);
    EXPECT_EQ(capa.NUnExterior, 3u);
    EXPECT_EQ(capa.NPoligDiferentExteriors, 2u);
    EXPECT_EQ(capa.NUnExteriorNPoligNoU, 1u);
    EXPECT_EQ(capa.Poligons[0].NAnells, 0u);
    const ANELLS_POLIGON_CAPA &p4 = capa.Poligons[4];
    ASSERT_EQ(p4.NAnells, 3u);
    ASSERT_EQ(p4.NArcs, 3u);
    EXPECT_EQ(p4.NVertexsAnell[0] + p4.NVertexsAnell[1] + p4.NVertexsAnell[2], 14u);
    EXPECT_EQ(p4.Llista[2].flags, 0x02);
    EXPECT_EQ(p4.Llista[2].arc, 5u);
    EXPECT_EQ(p4.Vertexs[10].x, 0);
    EXPECT_EQ(p4.Vertexs[10].y, 5);
    EXPECT_EQ(capa.Poligons[2].Vertexs[4].y, 10);
    AlliberaAnellsCapaPoligons(&capa);
    EXPECT_EQ(capa.NPoligons, 0u);

    ASSERT_EQ(LlegeixAnellsCapaPoligons(tvtest::W(base + ".pol").c_str(), &capa, true), 1);
    EXPECT_EQ(capa.NPoligons, 5u);
    EXPECT_EQ(capa.Vertexs, nullptr);
    AlliberaAnellsCapaPoligons(&capa);

    RESUM_FITXER_POLIGONS r;
    ASSERT_EQ(ResumFitxerPoligons(tvtest::W(base + ".pol").c_str(), &r), 1) << Caixes();
    EXPECT_EQ(r.grups, 1);
    EXPECT_EQ(r.NPoligons, 4u);
    EXPECT_EQ(r.NPoligDiferentExteriors, 2u);
    EXPECT_EQ(r.NUnExterior, 3u);
    EXPECT_EQ(r.NUnExteriorNPoligNoU, 1u);
    // Not a polygon file: nothing to summarise.
    ASSERT_EQ(ResumFitxerPoligons(tvtest::W(base + ".arc").c_str(), &r), 1);
    EXPECT_EQ(r.NPoligons, 0u);
    EXPECT_EQ(Caixes(), "");
    EXPECT_EQ(LlegeixAnellsCapaPoligons(tvtest::W(base + ".arc").c_str(), &capa, false), 0);
    EXPECT_NE(Caixes().find("Wrong file extension"), std::string::npos);
}

TEST_F(AnellsPoligons, ListsNamingWhatTheFilesLackAreRefused)
{
    // Each case patches the polygon file (offset from its start, 4 bytes) and reads polygon 2.
    const uint32_t a = (uint32_t)kArcsAnells.size(), p = (uint32_t)kPolsAnells.size();
    const uint32_t registre = 48 + 8 * a + 64 * 2;
    const std::string original = tvtest::ReadFile(base + ".pol");
    uint32_t llista = 0;
    for (int i = 0; i < 4; i++) llista |= (uint32_t)(uint8_t)original[registre + 44 + i] << (8 * i);
    struct {
        const char *cas;
        uint32_t offset, valor;
    } const casos[] = {
        {"arc beyond the arc file", llista + 1, 6},
        {"list beyond the file", registre + 44, 0x7FFFFFF0},
        {"list longer than the file", registre + 32, 0x10000000},
        {"polygon beyond the file", 40, p},
        {"last entry does not close", registre + 32, 2},
    };
    for (const auto &c : casos) {
        std::string bytes = original;
        std::string v;
        tvtest::AppendLE32(v, c.valor);
        bytes.replace(c.offset, 4, v);
        tvtest::WriteFile(base + ".pol", bytes);
        fpol = fopen((base + ".pol").c_str(), "rb");
        farc = fopen((base + ".arc").c_str(), "rb");
        ASSERT_TRUE(fpol && farc);
        tvtest::ResetUser();
        BuffersAnells b;
        uint32_t pol = std::string(c.cas) == "polygon beyond the file" ? 200 : 2;
        EXPECT_EQ(b.Llegeix(fpol, farc, pol), 1) << c.cas;
        EXPECT_EQ(b.n, 0u) << c.cas;
        EXPECT_EQ(Caixes(), "Read error. File corrupted?;") << c.cas;
        fclose(fpol);
        fclose(farc);
        fpol = farc = nullptr;
    }

    // An arc that claims more vertices than its file holds.
    tvtest::WriteFile(base + ".pol", original);
    std::string arc = tvtest::ReadFile(base + ".arc"), v;
    tvtest::AppendLE32(v, 0x40000000);
    arc.replace(48 + 56 * 1 + 32, 4, v);
    tvtest::WriteFile(base + ".arc", arc);
    Obre();
    tvtest::ResetUser();
    BuffersAnells b;
    EXPECT_EQ(b.Llegeix(fpol, farc, 2), 1);
    EXPECT_EQ(Caixes(), "Read error. File corrupted?;");
    ANELLS_CAPA_POLIGONS capa;
    tvtest::ResetUser();
    EXPECT_EQ(LlegeixAnellsCapaPoligons(tvtest::W(base + ".pol").c_str(), &capa, false), 0);
    EXPECT_NE(Caixes().find("File corrupted?"), std::string::npos);
    EXPECT_EQ(capa.Poligons, nullptr);
}

TEST_F(AnellsPoligons, ZBufferGrownExactlyIsNotTakenForTheVertexCapacity)
{
    // The Z buffer grows to the vertices needed and the vertex buffer beyond them; a later call seeded with
    // the vertex capacity must still grow the Z buffer for a larger polygon.
    auto Cercle = [](uint32_t n, double z0) {
        ArcFix a;
        for (uint32_t k = 0; k + 1 < n; k++) {
            a.v.push_back({(double)k, (double)(k % 2)});
            a.z.push_back(z0 + k);
        }
        a.v.push_back(a.v[0]);
        a.z.push_back(z0);
        return a;
    };
    const std::string gran = dir + "/gran";
    anellstest::EscriuCapa(gran, {Cercle(3000, 0), Cercle(5000, 10000)}, {{{}, 0}, {{{0x03, 0}}, 1}, {{{0x03, 1}}, 1}},
                           true);
    FILE *fp = fopen((gran + ".pol").c_str(), "rb"), *fa = fopen((gran + ".arc").c_str(), "rb");
    ASSERT_TRUE(fp && fa);
    REGISTRE_ARC *arcs = LlegeixArcsVector(fa, 2, nullptr, false);
    REGISTRE_Z *zarcs = arcs ? LlegeixSeccio3DArcs(fa, arcs, 2, nullptr, nullptr) : nullptr;
    ASSERT_TRUE(arcs && zarcs);
    BuffersAnells b;
    for (uint32_t pol : {1u, 2u}) {
        ASSERT_EQ(LlegeixAnellsPoligon(&b.v, &b.nva, &b.n, &b.ext, &b.z, nullptr, nullptr, &b.cap_v, &b.cap_a, fp, fa,
                                       nullptr, zarcs, nullptr, pol, false, COMBINA_Z_PRIMER, &b.cap),
                  0)
            << pol;
    }
    ASSERT_EQ(b.nva[0], 5000u);
    EXPECT_EQ(b.z[4998], 10000 + 4998.0);
    EXPECT_EQ(b.z[4999], 10000.0);
    EXPECT_GE(b.cap.NZ, 5000u);
    free(arcs);
    free(zarcs);
    fclose(fp);
    fclose(fa);
}

// Every ring handed back is closed and finite: arcs that do not meet, a ring that ends away from its start and
// a vertex that is not a finite number are refused with a message naming the polygon, and no ring is kept.
TEST_F(AnellsPoligons, ArcsThatDoNotMeetAndCoordinatesThatAreNotFiniteAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::vector<ArcFix> arcs = {
        {{{0, 0}, {10, 0}, {10, 10}}, {}},
        {{{10, 10}, {0, 10}, {0, 0}}, {}},
        {{{10, 10.5}, {0, 10}, {0, 0}}, {}},
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 1}}, {}},
        {{{10, 10}, {0, 10}, {0, 2}}, {}},
        {{{0, 0}, {nan, 0}, {10, 10}, {0, 0}}, {}},
        {{{0, 0}, {10, 0}, {10, -inf}, {0, 0}}, {}},
    };
    const std::vector<PolFix> pols = {
        {{}, 0},
        {{{0x01, 0}, {0x03, 1}}, 1},
        {{{0x01, 0}, {0x03, 2}}, 1},
        {{{0x03, 3}}, 1},
        {{{0x01, 0}, {0x03, 4}}, 1},
        {{{0x03, 5}}, 1},
        {{{0x07, 6}}, 1},
    };
    anellstest::EscriuCapa(base, arcs, pols, false);
    struct {
        uint32_t pol;
        int resultat;
        const char *caixes;
    } const casos[] = {
        {1, 0, ""},
        {2, 1, "The arcs of polygon 2 do not meet at arc 2: its ring is not closed.;"},
        {3, 1, "The arcs of polygon 3 do not meet at arc 3: its ring is not closed.;"},
        {4, 1, "The arcs of polygon 4 do not meet at arc 4: its ring is not closed.;"},
        {5, 1, "Polygon 5: vertex 1 of arc 5 has a coordinate that is not a finite number.;"},
        {6, 1, "Polygon 6: vertex 2 of arc 6 has a coordinate that is not a finite number.;"},
    };
    Obre();
    for (const auto &c : casos) {
        tvtest::ResetUser();
        PUNT_2D *v = nullptr;
        uint32_t *nva = nullptr, n = 0, ext = 0;
        CAPACITAT_ANELLS cap{};
        EXPECT_EQ(LlegeixAnellsPoligon(&v, &nva, &n, &ext, nullptr, nullptr, nullptr, nullptr, nullptr, fpol, farc,
                                       nullptr, nullptr, nullptr, c.pol, false, 0, &cap),
                  c.resultat)
            << c.pol;
        EXPECT_EQ(n, c.resultat ? 0u : 1u) << c.pol;
        EXPECT_EQ(Caixes(), c.caixes) << c.pol;
        if (!c.resultat) {
            ASSERT_EQ(nva[0], 5u);
            EXPECT_EQ(v[4].x, v[0].x);
            EXPECT_EQ(v[4].y, v[0].y);
        }
        AlliberaAnellsPoligon(&v, &nva, nullptr, nullptr, nullptr, &n, nullptr, nullptr, &cap);
    }
    // The whole layer is refused with them.
    ANELLS_CAPA_POLIGONS capa;
    tvtest::ResetUser();
    EXPECT_EQ(LlegeixAnellsCapaPoligons(tvtest::W(base + ".pol").c_str(), &capa, false), 0);
    EXPECT_EQ(Caixes(), "The arcs of polygon 2 do not meet at arc 2: its ring is not closed.;");
}
