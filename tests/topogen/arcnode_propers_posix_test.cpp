// Arc-node building with snapping tolerances on lines whose near approaches leave clusters of nodes closer
// than the tolerance: the job must end (it runs in a child process under a CPU-time limit, so a job that
// would not end fails the test instead of hanging it), and its arcs must be sound: every arc end that lies
// within the arc tolerance of another arc is joined to it, no two nodes lie within the precision, and the
// arcs cover what GEOS's noder makes of the input lines, within the tolerance (Hausdorff distance).
#include <gtest/gtest.h>
#include <geos_c.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../topo/ajuts_ciclar.h"
#include "../topo/ajuts_tessim.h"
#include "topogen/estructuracio.h"
#include "validador_topologia.h"

namespace {

using LiniaPropers = std::vector<PUNT_2D>;

struct TolerProp {
    float precisio, arcs, escurcades, nodes;
};

class ArcNodePropers : public tessimtest::CarpetaTessim {
  protected:
    ArcNodePropers() : tessimtest::CarpetaTessim("arcnode_propers") {}
    // The arc-node job on the lines in a forked child limited to `segons` of CPU time: "" when it ended well,
    // else what happened. The result is dir/nom.arc.
    std::string FeinaAcotada(const std::string &nom, const std::vector<LiniaPropers> &linies, const TolerProp &t,
                             int segons = 20)
    {
        EscriuVec(dir + "/" + nom + "_e", ciclartest::TextVec(linies));
        std::fflush(nullptr);
        const pid_t fill = fork();
        if (fill < 0) return "fork failed";
        if (fill == 0) {
            rlimit l{rlim_t(segons), rlim_t(segons) + 5};
            setrlimit(RLIMIT_CPU, &l);
            TOLERANCIES_TOPOLOGIA tt{};
            tt.Precisio = t.precisio;
            tt.SnapArcs = t.arcs;
            tt.Escurcades = t.escurcades;
            tt.SnapNodes = t.nodes;
            const int r = FesArcNode({dir + "/" + nom + "_e.vec"}, nullptr, dir + "/" + nom, TESSIM_ARCS, tt, 0);
            _exit(r);
        }
        int estat = 0;
        if (waitpid(fill, &estat, 0) != fill) return "waitpid failed";
        if (WIFSIGNALED(estat))
            return "the job did not end within " + std::to_string(segons) + " s of CPU (signal " +
                   std::to_string(WTERMSIG(estat)) + ")";
        if (!WIFEXITED(estat) || WEXITSTATUS(estat) != 0) return "the job failed: " + std::to_string(WEXITSTATUS(estat));
        return "";
    }
};

std::vector<LiniaPropers> ArcsPropers(const std::string &arc)
{
    using namespace tvtest::validador;
    std::string b;
    std::vector<LiniaPropers> arcs;
    if (!LlegeixTot(arc, &b) || b.size() < 48) return arcs;
    const uint32_t n = U32(b, 40);
    for (uint32_t i = 0; i < n && 48 + 56ull * (i + 1) <= b.size(); i++) {
        const uint64_t o = 48 + 56ull * i;
        const uint32_t nv = U32(b, o + 32), off = U32(b, o + 36);
        LiniaPropers v;
        for (uint32_t k = 0; k < nv && uint64_t(off) + 16ull * (k + 1) <= b.size(); k++)
            v.push_back({F64(b, off + 16ull * k), F64(b, off + 16ull * k + 8)});
        arcs.push_back(v);
    }
    return arcs;
}

double DistPuntSegmentPropers(const PUNT_2D &p, const PUNT_2D &a, const PUNT_2D &b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
    t = std::fmax(0, std::fmin(1, t));
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// What is wrong with the arcs: an end within `arcs` of another arc's inside without a node of that arc
// within the same distance, or two distinct arc ends closer than the precision.
std::string SolidesaPropers(const std::vector<LiniaPropers> &arcs, const TolerProp &t)
{
    std::string e;
    std::vector<PUNT_2D> extrems;
    for (const auto &a : arcs) {
        if (a.size() < 2) return "an arc of fewer than two vertices;";
        extrems.push_back(a.front());
        extrems.push_back(a.back());
    }
    for (size_t i = 0; i < extrems.size(); i++)
        for (size_t j = i + 1; j < extrems.size(); j++) {
            const double d = std::hypot(extrems[i].x - extrems[j].x, extrems[i].y - extrems[j].y);
            if (d > 0 && d < t.precisio) e += "two nodes " + std::to_string(d) + " apart;";
        }
    for (size_t k = 0; k < extrems.size(); k++) {
        const PUNT_2D &p = extrems[k];
        for (size_t r = 0; r < arcs.size(); r++) {
            if (r == k / 2) continue;
            const auto &a = arcs[r];
            double d = HUGE_VAL;
            for (size_t s = 0; s + 1 < a.size(); s++) d = std::fmin(d, DistPuntSegmentPropers(p, a[s], a[s + 1]));
            if (!(d < t.arcs)) continue;
            // Joined: an end of that arc within the tolerance of this end.
            const double fi = std::fmin(std::hypot(p.x - a.front().x, p.y - a.front().y),
                                        std::hypot(p.x - a.back().x, p.y - a.back().y));
            if (!(fi < t.escurcades + t.arcs)) {
                char b[200];
                snprintf(b, sizeof b, "end (%.6f %.6f) %.2g from arc %zu, not joined;", p.x, p.y, d, r);
                e += b;
            }
        }
    }
    return e;
}

// The Hausdorff distance between our arcs and GEOS's noding of the input lines.
double HausdorffGeosPropers(const std::vector<LiniaPropers> &nostres, const std::vector<LiniaPropers> &entrada)
{
    GEOSContextHandle_t h = GEOS_init_r();
    auto Multi = [h](const std::vector<LiniaPropers> &ls) {
        std::vector<GEOSGeometry *> g;
        for (const auto &l : ls) {
            GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(l.size()), 2);
            for (size_t i = 0; i < l.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), l[i].x, l[i].y);
            g.push_back(GEOSGeom_createLineString_r(h, s));
        }
        return GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, g.data(), unsigned(g.size()));
    };
    GEOSGeometry *a = Multi(nostres), *b = Multi(entrada);
    GEOSGeometry *nb = GEOSNode_r(h, b);
    double d = HUGE_VAL;
    if (nb) GEOSHausdorffDistance_r(h, a, nb, &d);
    if (nb) GEOSGeom_destroy_r(h, nb);
    GEOSGeom_destroy_r(h, a);
    GEOSGeom_destroy_r(h, b);
    GEOS_finish_r(h);
    return d;
}

// The crossing search and the near-approach snapping on the lines as rows of a job's arc list, in a forked
// child limited to `segons` of CPU time: "" when both ended and the rows are sound, else what happened.
std::string PassosAcotats(const std::vector<LiniaPropers> &linies, const TolerProp &t, int segons = 20)
{
    std::fflush(nullptr);
    const pid_t fill = fork();
    if (fill < 0) return "fork failed";
    if (fill == 0) {
        rlimit l{rlim_t(segons), rlim_t(segons) + 5};
        setrlimit(RLIMIT_CPU, &l);
        CONTEXT_TESSIM c{};
        c.Opcions = TESSIM_ARCS;
        c.Tolerancies.Precisio = t.precisio;
        c.Tolerancies.SnapArcs = t.arcs;
        c.Tolerancies.Escurcades = t.escurcades;
        c.Tolerancies.SnapNodes = t.nodes;
        if (InicialitzaMagatzemEnvBlocs(&c.EnvBlocs, 10) || InicialitzaLlistaPuntsOrdenada(&c.Punts)) _exit(10);
        for (const auto &x : linies) {
            tessimtest::Fila f;
            f.v = x;
            tessimtest::AfegeixFila(c, f);
        }
        uint8_t canvi = 0;
        if (AjustaExtremsArcs(&c) || CalculaInterseccionsParelles(&c, &canvi)) _exit(11);
        const int r = AjustaArcsPropers(&c);
        if (r == 2) _exit(12);
        if (r && CalculaInterseccionsParelles(&c, &canvi)) _exit(13);
        std::vector<LiniaPropers> arcs;
        for (uint32_t k = 0; k < c.NArcs; k++)
            if (c.Arc[k].NVertexs) arcs.push_back(tessimtest::LlegeixFila(c, k).v);
        const std::string e = tessimtest::ComprovaInvariants(c) + SolidesaPropers(arcs, t);
        if (!e.empty()) fprintf(stderr, "%s\n", e.c_str());
        _exit(e.empty() ? 0 : 14);
    }
    int estat = 0;
    if (waitpid(fill, &estat, 0) != fill) return "waitpid failed";
    if (WIFSIGNALED(estat))
        return "the steps did not end within " + std::to_string(segons) + " s of CPU (signal " +
               std::to_string(WTERMSIG(estat)) + ")";
    if (!WIFEXITED(estat) || WEXITSTATUS(estat) != 0) return "failed: " + std::to_string(WEXITSTATUS(estat));
    return "";
}

// About n segments of unit length in lines of 100, each a random walk whose heading drifts a little at each
// step and which bounces off the box's edge (the box sized for about 0.2 crossings per segment).
std::vector<LiniaPropers> PasseigPropers(int64_t n, uint64_t llavor)
{
    std::mt19937_64 gen{uint64_t(n) * 7 + llavor};
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> gir(0, 0.15);
    const double costat = std::sqrt(double(n) * 1.6);
    std::vector<LiniaPropers> l;
    for (int64_t k = 0; k < n / 100; k++) {
        PUNT_2D p{u(gen) * costat, u(gen) * costat};
        double rumb = u(gen) * 2 * M_PI;
        LiniaPropers x{p};
        for (int i = 0; i < 100; i++) {
            rumb += gir(gen);
            p.x += std::cos(rumb);
            p.y += std::sin(rumb);
            if (p.x < 0 || p.x > costat) {
                p.x = p.x < 0 ? -p.x : 2 * costat - p.x;
                rumb = M_PI - rumb;
            }
            if (p.y < 0 || p.y > costat) {
                p.y = p.y < 0 ? -p.y : 2 * costat - p.y;
                rumb = -rumb;
            }
            x.push_back(p);
        }
        l.push_back(x);
    }
    return l;
}

} // namespace

// Two lines that cross three times and leave, after the crossings, a cluster of nodes some 1e-4 to 1e-3
// apart, closer than the arc tolerance: each cut at a foot there made a new piece whose own foot fell past its
// other end, and the pieces folded back and forth between two nodes of the cluster without end. The same
// lines in the other order, swapped in X, and far from the origin.
TEST_F(ArcNodePropers, AClusterOfNearNodesEndsInOneSoundNode)
{
    const TolerProp t{1e-4f, 0.02f, 0.05f, 0.03f};
    const std::vector<LiniaPropers> base = {
        {{15.208480, 32.618556}, {14.220201, 32.465900}, {15.099612, 32.941963}, {14.571058, 32.093063}},
        {{15.095292, 33.551377}, {14.929180, 32.565270}, {13.929229, 32.555340}}};
    struct Cas {
        const char *nom;
        bool inverteix, mirall;
        double desplacament;
    };
    for (const Cas &k : {Cas{"dues", false, false, 0}, Cas{"inverses", true, false, 0}, Cas{"mirall", false, true, 0},
                         Cas{"lluny", false, false, 5e5}}) {
        SCOPED_TRACE(k.nom);
        std::vector<LiniaPropers> l = base;
        if (k.inverteix) std::swap(l[0], l[1]);
        for (auto &x : l)
            for (PUNT_2D &p : x) p = {(k.mirall ? 30 - p.x : p.x) + k.desplacament, p.y + k.desplacament};
        EXPECT_EQ(PassosAcotats(l, t), "");
        ASSERT_EQ(FeinaAcotada(k.nom, l, t), "") << Caixes();
        const auto arcs = ArcsPropers(dir + "/" + k.nom + ".arc");
        ASSERT_FALSE(arcs.empty());
        EXPECT_EQ(SolidesaPropers(arcs, t), "");
        // Snapping moves nothing farther than the free-end tolerance from the noded lines.
        EXPECT_LT(HausdorffGeosPropers(arcs, l), t.escurcades);
        EXPECT_EQ(tvtest::ValidaTopologia(dir + "/" + k.nom, "").errors, "");
    }
}

// Random walks of 2,000 unit segments whose crossings leave clusters of nodes closer than the tolerance (the
// twelfth set folded pieces between two nodes without end).
// One walk of n steps of up to `pas` on each axis from the origin, cut into rows of five segments: it crosses
// and brushes itself everywhere, so that near pairs are taken all through one small area.
std::vector<LiniaPropers> PasseigDensPropers(int n, uint64_t llavor, double pas)
{
    std::mt19937_64 gen{llavor};
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<LiniaPropers> l;
    PUNT_2D p{0, 0};
    LiniaPropers x{p};
    for (int i = 0; i < n; i++) {
        p.x += pas * u(gen), p.y += pas * u(gen);
        x.push_back(p);
        if (x.size() >= 6) {
            l.push_back(x);
            x = {p};
        }
    }
    if (x.size() >= 2) l.push_back(x);
    return l;
}

// Every pair taken used to search the rows near the row again, and the rows cut again and again stayed in
// every cell they had been in: a dense walk of a thousand steps ran for minutes.
TEST_F(ArcNodePropers, ADenseRandomWalkEndsWithinTheLimit)
{
    const TolerProp t{1e-4f, 0.02f, 0.05f, 0.03f};
    const std::vector<LiniaPropers> l = PasseigDensPropers(1000, 0xabc + 15, 0.15);
    ASSERT_EQ(FeinaAcotada("dens", l, t, 40), "") << Caixes();
    const auto arcs = ArcsPropers(dir + "/dens.arc");
    ASSERT_FALSE(arcs.empty());
    EXPECT_EQ(SolidesaPropers(arcs, t), "");
    EXPECT_LT(HausdorffGeosPropers(arcs, l), t.escurcades);
    EXPECT_EQ(tvtest::ValidaTopologia(dir + "/dens", "").errors, "");
}

TEST_F(ArcNodePropers, RandomWalksWithClustersOfNearNodesEnd)
{
    const TolerProp t{1e-4f, 0.02f, 0.05f, 0.03f};
    for (uint64_t llavor : {12u, 1u}) {
        SCOPED_TRACE(llavor);
        const std::vector<LiniaPropers> l = PasseigPropers(2000, llavor);
        const std::string nom = "passeig" + std::to_string(llavor);
        ASSERT_EQ(FeinaAcotada(nom, l, t), "") << Caixes();
        const auto arcs = ArcsPropers(dir + "/" + nom + ".arc");
        ASSERT_FALSE(arcs.empty());
        EXPECT_EQ(SolidesaPropers(arcs, t), "");
        EXPECT_LT(HausdorffGeosPropers(arcs, l), t.escurcades);
        EXPECT_EQ(tvtest::ValidaTopologia(dir + "/" + nom, "").errors, "");
    }
}
