// Helpers of the editing tests: generated polygon layers (a jittered grid of lines with an island), and the
// bytes of a layer's files to compare before and after an edit.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ajuts_ciclar.h"
#include "testenv.h"
#include "topo/ciclarX.h"
#include "topo/GiraArc_es.h"

namespace giratest {

using ciclartest::Linia;

// A grid of g x g cells, 10 units wide, whose lines carry jittered vertices between the crossings, with a
// square island in one cell.
inline std::vector<Linia> Xarxa(unsigned llavor, int g)
{
    std::mt19937 gen(llavor);
    std::uniform_real_distribution<double> d(-2.0, 2.0);
    std::vector<Linia> l;
    // Each line of the grid cut at its crossings (the arc-node job used here nodes only equal ends), its
    // pieces carrying three jittered vertices between them; the border lines straight.
    for (int i = 0; i <= g; i++) {
        const bool vora = i == 0 || i == g;
        for (int tram = 0; tram < g; tram++) {
            Linia h, v;
            for (int k = 4 * tram; k <= 4 * tram + 4; k++) {
                const double j = (k % 4 && !vora) ? d(gen) : 0; // the crossings stay on the grid
                h.push_back({k * 2.5, i * 10.0 + j});
            }
            for (int k = 4 * tram; k <= 4 * tram + 4; k++) {
                const double j = (k % 4 && !vora) ? d(gen) : 0;
                v.push_back({i * 10.0 + j, k * 2.5});
            }
            l.push_back(h);
            l.push_back(v);
        }
    }
    const int c = int(gen() % unsigned(g));
    l.push_back(ciclartest::Quadrat(c * 10.0 + 4, c * 10.0 + 4, 2));
    return l;
}

// Every file of a folder, by name, with its bytes.
inline std::map<std::string, std::string> Fitxers(const std::string &dir)
{
    std::map<std::string, std::string> r;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        if (e.is_directory()) {
            r[e.path().filename().string() + "/"] = "";
            continue;
        }
        r[e.path().filename().string()] = tvtest::ReadFile(e.path().string());
    }
    return r;
}

// The edit run with its k-th write failing, for k = 1, 2, ... until it makes fewer writes than k: each
// failed run answers `error` and leaves the folder's files as they were; the last run succeeds (0).
inline int escriptura_gira = 0, fallida_gira = 0;
inline bool FallaEscripturaGira()
{
    return ++escriptura_gira != fallida_gira;
}
inline void FallaACadaEscriptura(const std::string &dir, const std::function<int()> &edita, int error, int maxim = 200)
{
    const auto abans = Fitxers(dir);
    GanxoEscripturaGiraArc = FallaEscripturaGira;
    bool fet = false;
    for (int k = 1; k < maxim && !fet; k++) {
        SCOPED_TRACE(k);
        escriptura_gira = 0;
        fallida_gira = k;
        tvtest::ResetUser();
        const int r = edita();
        if (escriptura_gira < k) {
            EXPECT_EQ(r, 0);
            fet = true;
            break;
        }
        EXPECT_EQ(r, error);
        EXPECT_TRUE(Fitxers(dir) == abans);
    }
    GanxoEscripturaGiraArc = nullptr;
    EXPECT_TRUE(fet);
}

class CarpetaGira : public ciclartest::CarpetaCiclar {
  protected:
    explicit CarpetaGira(const char *nom) : CarpetaCiclar(nom) {}
    // A polygon layer over its own arc-node set, in a folder of its own: the arc and polygon bases.
    void FesCapa(const std::string &nom, const std::vector<Linia> &linies, std::string *arcs, std::string *pol)
    {
        *arcs = FesArcs(nom, linies);
        *pol = dir + "/" + nom;
        ASSERT_EQ(ConstrueixPoligonsDesDArcs((*pol + ".pol").c_str(), (*arcs + ".arc").c_str(), 0), 0) << Caixes();
        // Only the layer stays: the source lines go.
        for (const char *s : {".vec", ".dvc"}) std::filesystem::remove(dir + "/" + nom + s);
    }
};

} // namespace giratest
