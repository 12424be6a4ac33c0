// Walking a layer polygon after polygon with the same buffers, in several orders, on files larger than the
// readers' blocks: every ring is the square its arcs draw. Files changed between calls, through the walk's
// own stream or between two walks, are read as they are then.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ajuts_anells.h"
#include "ajuts_vector.h"
#include "testenv.h"
#include "vector/LibTop_anells.h"

namespace {

using anellstest::ArcFix;
using anellstest::PolFix;

// A grid of cols x files unit cells whose sides are arcs of `trams` segments, and one last polygon of a single
// closed arc of `gran` vertices (longer than a reader's block). Polygon 1 + j * cols + i is cell (i, j).
struct GraellaBlocs {
    uint32_t cols, files, trams, gran;
    std::vector<ArcFix> arcs;
    std::vector<PolFix> pols;
    GraellaBlocs(uint32_t c, uint32_t f, uint32_t t, uint32_t g) : cols(c), files(f), trams(t), gran(g)
    {
        auto Arc = [&](double x0, double y0, double dx, double dy) {
            ArcFix a;
            for (uint32_t k = 0; k <= trams; k++) a.v.push_back({x0 + dx * k / trams, y0 + dy * k / trams});
            arcs.push_back(a);
            return (uint32_t)arcs.size() - 1;
        };
        std::vector<uint32_t> h, v;
        for (uint32_t j = 0; j <= files; j++)
            for (uint32_t i = 0; i < cols; i++) h.push_back(Arc(i, j, 1, 0));
        for (uint32_t j = 0; j < files; j++)
            for (uint32_t i = 0; i <= cols; i++) v.push_back(Arc(i, j, 0, 1));
        pols.push_back({{}, 0});
        for (uint32_t j = 0; j < files; j++)
            for (uint32_t i = 0; i < cols; i++)
                pols.push_back({{{0x01, h[j * cols + i]},
                                 {0x01, v[j * (cols + 1) + i + 1]},
                                 {0x05, h[(j + 1) * cols + i]},
                                 {0x07, v[j * (cols + 1) + i]}},
                                1});
        ArcFix a;
        for (uint32_t k = 0; k + 1 < gran; k++) a.v.push_back({-10.0 - k, -10.0 - (k % 3)});
        a.v.push_back(a.v[0]);
        arcs.push_back(a);
        pols.push_back({{{0x03, (uint32_t)arcs.size() - 1}}, 1});
    }
    // The ring of cell (i, j): counterclockwise from its lower left corner, the corner repeated at the end.
    std::vector<PUNT_2D> Quadrat(uint32_t i, uint32_t j) const
    {
        std::vector<PUNT_2D> r;
        const double x = i, y = j;
        for (uint32_t k = 0; k < trams; k++) r.push_back({x + 1.0 * k / trams, y});
        for (uint32_t k = 0; k < trams; k++) r.push_back({x + 1, y + 1.0 * k / trams});
        for (uint32_t k = trams; k > 0; k--) r.push_back({x + 1.0 * k / trams, y + 1});
        for (uint32_t k = trams; k > 0; k--) r.push_back({x, y + 1.0 * k / trams});
        r.push_back({x, y});
        return r;
    }
    std::vector<PUNT_2D> Anell(uint32_t pol) const
    {
        if (pol <= cols * files) return Quadrat((pol - 1) % cols, (pol - 1) / cols);
        return arcs.back().v;
    }
};

struct BuffersBlocs {
    PUNT_2D *v = nullptr;
    uint32_t *nva = nullptr, n = 0, ext = 0;
    INDICADOR_ANELL *ind = nullptr;
    CAPACITAT_ANELLS cap{};
    ~BuffersBlocs() { AlliberaAnellsPoligon(&v, &nva, nullptr, &ind, nullptr, &n, nullptr, nullptr, &cap); }
    int Llegeix(FILE *fpol, FILE *farc, uint32_t pol)
    {
        return LlegeixAnellsPoligon(&v, &nva, &n, &ext, nullptr, &ind, nullptr, nullptr, nullptr, fpol, farc, nullptr,
                                    nullptr, nullptr, pol, false, COMBINA_Z_PRIMER, &cap);
    }
    std::vector<PUNT_2D> Anell() const { return n == 1 ? std::vector<PUNT_2D>(v, v + nva[0]) : std::vector<PUNT_2D>(); }
};

bool MateixAnellBlocs(const std::vector<PUNT_2D> &a, const std::vector<PUNT_2D> &b)
{
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); k++)
        if (a[k].x != b[k].x || a[k].y != b[k].y) return false;
    return true;
}

class AnellsBlocs : public vectest::Carpeta {
protected:
    AnellsBlocs() : Carpeta("anells_blocs") {}
};

} // namespace

TEST_F(AnellsBlocs, EveryOrderOfAWalkGivesTheRingsTheArcsDraw)
{
    // About 0.4 MB of vertices: more blocks than the reader keeps.
    const GraellaBlocs g(40, 30, 8, 6000);
    const std::string base = dir + "/graella";
    anellstest::EscriuCapa(base, g.arcs, g.pols, false);
    const uint32_t p = (uint32_t)g.pols.size();
    std::vector<uint32_t> endavant, enrere, salts;
    for (uint32_t i = 1; i < p; i++) endavant.push_back(i);
    for (uint32_t i = p - 1; i >= 1; i--) enrere.push_back(i);
    for (uint32_t i = 0; i + 1 < p; i++) salts.push_back(1 + (uint32_t)((uint64_t)i * 977 % (p - 1)));
    const struct {
        const char *ordre;
        const std::vector<uint32_t> &poligons;
    } casos[] = {{"forwards", endavant}, {"backwards", enrere}, {"jumping", salts}};
    for (const auto &c : casos) {
        FILE *fpol = fopen((base + ".pol").c_str(), "rb"), *farc = fopen((base + ".arc").c_str(), "rb");
        ASSERT_TRUE(fpol && farc);
        BuffersBlocs b;
        for (uint32_t pol : c.poligons) {
            ASSERT_EQ(b.Llegeix(fpol, farc, pol), 0) << c.ordre << " " << pol;
            ASSERT_EQ(b.ext, 1u) << c.ordre << " " << pol;
            ASSERT_TRUE(MateixAnellBlocs(b.Anell(), g.Anell(pol))) << c.ordre << " " << pol;
        }
        fclose(fpol);
        fclose(farc);
    }
    EXPECT_EQ(Caixes(), "");
}

TEST_F(AnellsBlocs, FilesChangedBetweenCallsAreReadAsTheyAreThen)
{
    const GraellaBlocs g(30, 30, 8, 100);
    const std::string base = dir + "/canvis", altra = dir + "/altra";
    anellstest::EscriuCapa(base, g.arcs, g.pols, false);
    GraellaBlocs desplacada = g;
    for (ArcFix &a : desplacada.arcs)
        for (PUNT_2D &q : a.v) q.x += 1000;
    anellstest::EscriuCapa(altra, desplacada.arcs, desplacada.pols, false);
    auto Desplacat = [](std::vector<PUNT_2D> r) {
        for (PUNT_2D &q : r) q.x += 1000;
        return r;
    };
    FILE *fpol = fopen((base + ".pol").c_str(), "rb"), *farc = fopen((base + ".arc").c_str(), "r+b");
    FILE *fpol2 = fopen((altra + ".pol").c_str(), "rb"), *farc2 = fopen((altra + ".arc").c_str(), "rb");
    ASSERT_TRUE(fpol && farc && fpol2 && farc2);
    {
        // Two layers in turn with the same buffers.
        BuffersBlocs b;
        for (uint32_t pol = 1; pol <= 40; pol++) {
            bool segona = pol % 2 == 0;
            ASSERT_EQ(b.Llegeix(segona ? fpol2 : fpol, segona ? farc2 : farc, pol), 0) << pol;
            ASSERT_TRUE(MateixAnellBlocs(b.Anell(), segona ? Desplacat(g.Anell(pol)) : g.Anell(pol))) << pol;
        }

        // The caller rewrites the vertices through the walk's own arc stream between two calls.
        ASSERT_EQ(b.Llegeix(fpol, farc, 1), 0);
        const std::string nou = tvtest::ReadFile(altra + ".arc");
        const size_t inici = 48 + 56 * g.arcs.size();
        ASSERT_EQ(fseek(farc, (long)inici, SEEK_SET), 0);
        ASSERT_EQ(fwrite(nou.data() + inici, 1, nou.size() - inici, farc), nou.size() - inici);
        for (uint32_t pol : {1u, 2u, 31u})
            if (b.Llegeix(fpol, farc, pol) != 0 || !MateixAnellBlocs(b.Anell(), Desplacat(g.Anell(pol)))) ADD_FAILURE() << pol;
    }
    {
        // Put back through another stream; a new walk on the same streams reads it.
        anellstest::EscriuCapa(base, g.arcs, g.pols, false);
        BuffersBlocs b;
        for (uint32_t pol : {1u, 2u, 31u}) {
            ASSERT_EQ(b.Llegeix(fpol, farc, pol), 0) << pol;
            EXPECT_TRUE(MateixAnellBlocs(b.Anell(), g.Anell(pol))) << pol;
        }
    }
    for (FILE *f : {fpol, farc, fpol2, farc2}) fclose(f);
    EXPECT_EQ(Caixes(), "");
}
