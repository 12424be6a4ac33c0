// Helpers of the polygon-building tests: layers of lines made into arc-node sets by the arc-node job, the
// polygon layer built from them, and its rings as the independent Python decoder reads them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "ajuts_tessim.h"
#include "dbf/CapcaDBF.h"
#include "dbf/lect_dbf.h"
#include "geometry/env.h"
#include "testenv.h"
#include "topo/ciclarX.h"
#include "vector/LibTop.h"
#include "vector/TopDBF.h"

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
    std::istringstream in(tvtest::CommandOutput("/usr/bin/python3 " + tvtest::QuoteForCommand(script) + " " +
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
    // The lines as an arc-node set written here, without the arc-node job (too slow for the large layers):
    // one arc per line, nodes where ends are exactly equal, the documentation file of a small set made by
    // the job. Lines must meet only at their ends.
    std::string EscriuArcs(const std::string &nom, const std::vector<Linia> &linies)
    {
        const std::string model = FesArcs(nom + "_model", {{{0, 0}, {1, 0}}});
        const std::string base = dir + "/" + nom + "_arcs";
        std::filesystem::copy_file(model + "A.rel", base + "A.rel");
        std::map<std::pair<double, double>, uint32_t> punts;
        std::vector<std::vector<uint32_t>> llistes;
        std::vector<std::vector<uint32_t>> extrems; // ends per node (for the type)
        auto Node = [&](const PUNT_2D &p) {
            auto it = punts.emplace(std::make_pair(p.x, p.y), uint32_t(punts.size())).first;
            if (it->second == llistes.size()) {
                llistes.emplace_back();
                extrems.emplace_back();
            }
            return it->second;
        };
        const uint32_t n = uint32_t(linies.size());
        std::vector<REGISTRE_ARC> arcs(n);
        uint64_t offset = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n;
        ENVOLUPANT total{1e300, -1e300, 1e300, -1e300};
        for (uint32_t i = 0; i < n; i++) {
            const Linia &l = linies[i];
            REGISTRE_ARC &a = arcs[i];
            a.envolupant = ENVOLUPANT{1e300, -1e300, 1e300, -1e300};
            for (size_t k = 0; k < l.size(); k++) {
                a.envolupant.MinX = std::min(a.envolupant.MinX, l[k].x);
                a.envolupant.MaxX = std::max(a.envolupant.MaxX, l[k].x);
                a.envolupant.MinY = std::min(a.envolupant.MinY, l[k].y);
                a.envolupant.MaxY = std::max(a.envolupant.MaxY, l[k].y);
                if (k) a.LONG_ARC += std::hypot(l[k].x - l[k - 1].x, l[k].y - l[k - 1].y);
            }
            total.MinX = std::min(total.MinX, a.envolupant.MinX);
            total.MaxX = std::max(total.MaxX, a.envolupant.MaxX);
            total.MinY = std::min(total.MinY, a.envolupant.MinY);
            total.MaxY = std::max(total.MaxY, a.envolupant.MaxY);
            a.N_VERTEXS = uint32_t(l.size());
            a.OffsetPrimerVertex = uint32_t(offset);
            offset += 16 * l.size();
            a.NODE_INI = Node(l.front());
            a.NODE_FI = Node(l.back());
            llistes[a.NODE_INI].push_back(i);
            if (a.NODE_FI != a.NODE_INI) llistes[a.NODE_FI].push_back(i);
            extrems[a.NODE_INI].push_back(i);
            extrems[a.NODE_FI].push_back(i);
        }
        std::string dades(MIDA_CAPCALERA_VECTOR, '\0');
        CAPCALERA_VECTOR cap;
        InicialitzaCapcaleraVector(&cap);
        memcpy(cap.tipus, "ARC", 4);
        cap.VersioMajor = 1;
        cap.VersioMinor = 1;
        cap.flags = VEC_ESTRUCTURAT | VEC_DECIDIT_ESTRUCTURA;
        cap.envolupant = total;
        cap.nElements = n;
        auto Escriu = [&](const std::string &fitxer, const CAPCALERA_VECTOR &c, const std::string &cos) {
            FILE *f = fopen(fitxer.c_str(), "w+b");
            EXPECT_NE(f, nullptr);
            EXPECT_EQ(EscriuCapcaleraVector(f, &c), 0);
            EXPECT_EQ(fwrite(cos.data(), 1, cos.size(), f), cos.size());
            fclose(f);
        };
        std::string cos(size_t(MIDA_REGISTRE_ARC) * n, '\0');
        for (uint32_t i = 0; i < n; i++) CodificaRegistreArc(reinterpret_cast<uint8_t *>(&cos[size_t(i) * MIDA_REGISTRE_ARC]), &arcs[i]);
        for (const Linia &l : linies) cos.append(reinterpret_cast<const char *>(l.data()), 16 * l.size());
        Escriu(base + ".arc", cap, cos);
        const uint32_t m = uint32_t(llistes.size());
        std::string nodes(size_t(MIDA_REGISTRE_NODE) * m, '\0'), llista;
        uint64_t off = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * m;
        for (uint32_t j = 0; j < m; j++) {
            REGISTRE_NODE rn{};
            rn.ARCS_A_NOD = uint16_t(llistes[j].size());
            const size_t e = extrems[j].size(), d = llistes[j].size();
            rn.TIPUS_NODE = uint8_t(e >= 3 ? 0 : (e == 1 ? 3 : (d == 2 ? 1 : 2)));
            rn.OffsetLlistaArcs = uint32_t(off + llista.size());
            CodificaRegistreNode(reinterpret_cast<uint8_t *>(&nodes[size_t(j) * MIDA_REGISTRE_NODE]), &rn);
            llista.append(reinterpret_cast<const char *>(llistes[j].data()), 4 * d);
            llista.append((8 - llista.size() % 8) % 8, '\0');
        }
        CAPCALERA_VECTOR capn = cap;
        memcpy(capn.tipus, "NOD", 4);
        capn.nElements = m;
        Escriu(base + ".nod", capn, nodes + llista);
        return base;
    }
};

// A layer traced as new and then made a rebuild of itself, for the renumbering of rebuilds.
class RefaCiclar : public CarpetaCiclar {
  protected:
    explicit RefaCiclar(const char *nom) : CarpetaCiclar(nom) {}
    void TearDown() override
    {
        if (t) TancaIAlliberaBDXP(t);
        CarpetaCiclar::TearDown();
    }
    // The lines traced as a new layer; the context is then made a rebuild whose old polygons are the traced
    // ones, old polygon p holding the record of nom[p] (polygon 0 included; "-" for no record).
    bool Prepara(CONTEXT_CICLAR &c, const std::string &nom, const std::vector<Linia> &l)
    {
        const std::string arcs = EscriuArcs(nom, l);
        c = CONTEXT_CICLAR{};
        c.ModeCiclat = MODE_CICLAT_NOU;
        c.NomArcs = strdup(arcs.c_str());
        c.TractamentPenjants = 2;
        c.FitxerArcs = fopen((arcs + ".arc").c_str(), "rb");
        c.FitxerNodes = fopen((arcs + ".nod").c_str(), "rb");
        CAPCALERA_VECTOR ca, cn;
        if (!c.FitxerArcs || !c.FitxerNodes || LlegeixCapcaleraVector(c.FitxerArcs, ".arc", &ca) ||
            LlegeixCapcaleraVector(c.FitxerNodes, ".nod", &cn))
            return false;
        c.NArcs = ca.nElements;
        c.NNodes = cn.nElements;
        c.Arcs = LlegeixArcsVector(c.FitxerArcs, c.NArcs, nullptr, false);
        c.Nodes = LlegeixNodesVector(c.FitxerNodes, c.NNodes, nullptr, false);
        if (!c.Arcs || !c.Nodes || IniciaCiclar(&c) || PreparaCiclar(&c) || ConstrueixAnells(&c)) return false;
        costats.resize(c.NArcs);
        for (uint32_t i = 0; i < c.NArcs; i++) costats[i] = {c.CostatsArcs[2 * i].Poligon, c.CostatsArcs[2 * i + 1].Poligon};
        c.CostatsArcsOrigen = costats.data();
        c.NPoligonsOrigen = c.NPoligons;
        c.NomPoligonsOrigen = strdup((dir + "/vell").c_str());
        return true;
    }
    // The old table: one record per polygon, NOM its value (polygon p's record is record p).
    void Taula(CONTEXT_CICLAR &c, const std::vector<std::string> &noms)
    {
        t = CreaBDXP(3);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(OmpleCampBDXP(&t->Camp[0], "ID_GRAFIC", nullptr, 'N', 5, 0, 1));
        ASSERT_TRUE(OmpleCampBDXP(&t->Camp[1], "NOM", nullptr, 'C', 6, 0, 1));
        ASSERT_TRUE(OmpleCampBDXP(&t->Camp[2], "AREA", nullptr, 'N', 8, 2, 1));
        t->Camp[2].TipusCampGeoTopo = 13;
        t->IdGrafic = 0;
        PreparaCapcaleraBDXP(t);
        strcpy(t->ModeLectura, "w+b");
        ASSERT_TRUE(CreaDBFDeBDXP(t, (dir + "/vellP.dbf").c_str(), 1));
        TancaFitxerBDXP(t, -1);
        strcpy(t->ModeLectura, "r+b");
        ASSERT_EQ(ObreFitxerBDXP(t, -1), 0);
        index.assign(noms.size(), INDEX_ID_GRAFIC{0, 0});
        uint32_t n = 0;
        for (size_t p = 0; p < noms.size(); p++) {
            if (noms[p] == "-") continue;
            char b[64];
            // Each record has its own identifier and area: they must not tell equal polygons apart.
            snprintf(b, sizeof b, " %5zu%-6s%8zu", p, noms[p].c_str(), p * 11);
            ASSERT_TRUE(EscriuRegistreBDXP(t, n, b));
            index[p] = {t->OffsetPrimerRegistre + n * t->BytesPerRegistre, 1};
            n++;
        }
        t->nRegistres = n;
        ASSERT_TRUE(DesaNRegistresBDXP(t));
        c.TaulaPoligonsOrigen = t;
        c.IndexPoligonsOrigen = index.data();
        c.IndexTaulaAgrupacio = -1;
    }
    // The traced polygon whose envelope starts at x0 (the squares of the tests start at distinct x).
    static uint32_t PerX(const CONTEXT_CICLAR &c, double x0)
    {
        for (uint32_t p = 1; p < c.NPoligons; p++)
            if (c.Poligons[p].envolupant.MinX == x0) return p;
        return 0;
    }
    void Tanca(CONTEXT_CICLAR &c)
    {
        AlliberaCiclar(&c);
        fclose(c.FitxerArcs);
        fclose(c.FitxerNodes);
        free(c.Arcs);
        free(c.Nodes);
        free(c.Poligons);
        free(c.NomArcs);
        free(c.NomPoligonsOrigen);
    }
    // Areas of the polygons 1.. after renumbering, sorted.
    static std::vector<double> Arees(const CONTEXT_CICLAR &c)
    {
        std::vector<double> a;
        for (uint32_t p = 1; p < c.NPoligons; p++) a.push_back(c.Poligons[p].AREA);
        std::sort(a.begin(), a.end());
        return a;
    }
    BDXP *t = nullptr;
    std::vector<INDEX_ID_GRAFIC> index;
    std::vector<COSTATS_ARC> costats;
};

} // namespace ciclartest
