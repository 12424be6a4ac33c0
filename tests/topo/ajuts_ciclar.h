// Helpers of the polygon-building tests: layers of lines made into arc-node sets by the arc-node job, the
// polygon layer built from them, and its rings as the independent Python decoder reads them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "ajuts_tessim.h"
#include "geometry/env.h"
#include "testenv.h"
#include "topo/ciclarX.h"

namespace ciclartest {

using Linia = std::vector<PUNT_2D>;

inline Linia Quadrat(double x0, double y0, double costat)
{
    return {{x0, y0}, {x0 + costat, y0}, {x0 + costat, y0 + costat}, {x0, y0 + costat}, {x0, y0}};
}

// The lines as an ASCII vector file: one feature per line, "0 0" at the end.
inline std::string TextVec(const std::vector<Linia> &linies)
{
    std::string s;
    char b[96];
    for (size_t i = 0; i < linies.size(); i++) {
        snprintf(b, sizeof b, "%zu %zu\n", i + 1, linies[i].size());
        s += b;
        for (const PUNT_2D &p : linies[i]) {
            snprintf(b, sizeof b, "%.17g %.17g\n", p.x, p.y);
            s += b;
        }
    }
    return s + "0 0\n";
}

struct AnellLlegit {
    int poligon = 0;
    bool exterior = false;
    double area = 0; // shoelace, counterclockwise positive
    double longitud = 0;
    ENVOLUPANT env{};
};

struct PoligonLlegit {
    double area = 0, perimetre = 0;
    int anells = 0, entrades = 0, entrades_exteriors = 0;
    std::vector<AnellLlegit> exteriors, forats;
};

struct CapaLlegida {
    std::vector<PoligonLlegit> poligons;
    std::string estat; // "ok", or what the decoder found wrong
};

// The polygon layer base + ".pol" (over arcs + ".arc") read by tests/topo/anells_pol.py.
inline CapaLlegida LlegeixCapaPython(const std::string &base, const std::string &arcs)
{
    const std::string script = std::string(TALVERA_SOURCE_DIR) + "/tests/topo/anells_pol.py";
    std::istringstream in(tvtest::CommandOutput("python3 " + tvtest::QuoteForCommand(script) + " " +
                                                tvtest::QuoteForCommand(base) + " " + tvtest::QuoteForCommand(arcs) + " 2>&1"));
    CapaLlegida c;
    std::string linia;
    while (std::getline(in, linia)) {
        std::istringstream l(linia);
        std::string tipus;
        l >> tipus;
        if (tipus == "P") {
            PoligonLlegit p;
            int id = 0;
            l >> id >> p.area >> p.perimetre >> p.anells >> p.entrades >> p.entrades_exteriors;
            c.poligons.push_back(p);
        } else if (tipus == "R") {
            AnellLlegit a;
            int ext = 0;
            l >> a.poligon >> ext >> a.area >> a.longitud >> a.env.MinX >> a.env.MinY >> a.env.MaxX >> a.env.MaxY;
            a.exterior = ext != 0;
            if (a.poligon >= 0 && size_t(a.poligon) < c.poligons.size())
                (a.exterior ? c.poligons[a.poligon].exteriors : c.poligons[a.poligon].forats).push_back(a);
        } else
            c.estat += linia;
    }
    return c;
}

class CarpetaCiclar : public tessimtest::CarpetaTessim {
  protected:
    explicit CarpetaCiclar(const char *nom) : CarpetaTessim(nom) {}
    // The lines as an arc-node set base_arcs (.arc, .nod and tables), through the arc-node job.
    std::string FesArcs(const std::string &nom, const std::vector<Linia> &linies)
    {
        EscriuVec(dir + "/" + nom, TextVec(linies));
        const std::string sortida = dir + "/" + nom + "_arcs";
        EXPECT_EQ(tessimtest::FeinaDirecta({dir + "/" + nom + ".vec"}, sortida, 0.0001f), 0) << Caixes();
        return sortida;
    }
};

} // namespace ciclartest
