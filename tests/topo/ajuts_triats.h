// Helpers of the tests of chosen clip polygons: a polygon layer built as the program builds one (lines made an
// arc-node set by the arc-node job, polygons traced by polygon building, its table P.dbf with its REL), whose
// polygons are told apart by the independent Python reader of polygon files; a selection of one polygon by its
// graphic identifier; and the chosen region as GEOS sees it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../geometry/peer_geos.h"
#include "ajuts_ciclar.h"
#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf.h"
#include "dbf/fdbf_inc.h"
#include "topo/tessim2.h"

namespace triatstest {

using Linia = std::vector<PUNT_2D>;

// The layer: square A (0..10) with a hole that island B (3..7) fills, and square C (10..20, 0..10) beside A.
inline const std::vector<Linia> &LiniesCapaTriada()
{
    // Lines meet only at their ends, as the direct job that structures them expects.
    static const std::vector<Linia> l = {{{10, 0}, {10, 10}},
                                         {{10, 10}, {0, 10}, {0, 0}, {10, 0}},
                                         ciclartest::Quadrat(3, 3, 4),
                                         {{10, 0}, {20, 0}, {20, 10}, {10, 10}}};
    return l;
}

// The polygons of each name as GEOS polygons (outer ring, then holes).
struct PoligonTriat {
    std::vector<Linia> anells;
};
inline PoligonTriat PoligonCapaTriada(char nom)
{
    if (nom == 'A') return {{ciclartest::Quadrat(0, 0, 10), ciclartest::Quadrat(3, 3, 4)}};
    if (nom == 'B') return {{ciclartest::Quadrat(3, 3, 4)}};
    return {{ciclartest::Quadrat(10, 0, 10)}};
}

inline GEOSGeometry *GeosPoligonTriat(const geotest::Geos &g, char nom)
{
    const PoligonTriat p = PoligonCapaTriada(nom);
    std::vector<PUNT_2D> v;
    std::vector<uint32_t> n;
    for (const Linia &a : p.anells) {
        v.insert(v.end(), a.begin(), a.end());
        n.push_back(uint32_t(a.size()));
    }
    return g.Poligon(v.data(), n.data(), uint32_t(n.size()));
}

class CapaTriada : public ciclartest::CarpetaCiclar {
  protected:
    explicit CapaTriada(const char *nom) : CarpetaCiclar(nom) {}
    // Builds the layer base + ".pol" and finds its polygons: numero['A'] ... numero['C'].
    void FesCapaTriada()
    {
        const std::string arcs = FesArcs("triada", LiniesCapaTriada());
        capa_triada = dir + "/triada";
        ASSERT_EQ(ConstrueixPoligonsArcNode(arcs.c_str(), capa_triada.c_str()), 0) << Caixes();
        const ciclartest::CapaLlegida l = ciclartest::LlegeixCapaPython(capa_triada, arcs);
        ASSERT_EQ(l.estat, "ok") << "the Python reader of polygon files";
        for (size_t i = 1; i < l.poligons.size(); i++) {
            const double a = std::fabs(l.poligons[i].area);
            const char nom = std::fabs(a - 84) < 1e-6 ? 'A' : std::fabs(a - 16) < 1e-6 ? 'B' : std::fabs(a - 100) < 1e-6 ? 'C' : '?';
            ASSERT_NE(nom, '?') << "polygon " << i << " of area " << a << " of " << l.poligons.size();
            numero[nom - 'A'] = uint32_t(i);
        }
        for (int k = 0; k < 3; k++) ASSERT_NE(numero[k], 0u) << "polygon " << char('A' + k) << " not built: " << l.poligons.size();
        // The field of the graphic identifiers in the polygons' table.
        BDXP *t = LlegeixCapcaleraBDXP((capa_triada + "P.dbf").c_str(), 0);
        ASSERT_NE(t, nullptr);
        for (uint32_t i = 0; i < t->ncamps; i++)
            if (!strcmp(t->Camp[i].NomCamp, "ID_GRAFIC")) camp_id = int32_t(i);
        AlliberaBDXP(t);
        ASSERT_GE(camp_id, 0) << "no ID_GRAFIC field in " << capa_triada << "P.dbf";
    }
    void TearDown() override
    {
        for (SELECCIO_REGISTRES *s : seleccions) {
            BuidaSeleccioRegistres(s, 1);
            free(s);
        }
        CarpetaCiclar::TearDown();
    }
    // The polygons whose graphic identifier is the number given (freed at the end of the test).
    SELECCIO_REGISTRES *Tria(uint32_t poligon)
    {
        SELECCIO_REGISTRES *s = static_cast<SELECCIO_REGISTRES *>(calloc(1, sizeof(SELECCIO_REGISTRES)));
        CONDICIO_SELECCIO &c = s->condicio[0];
        c.taula = TAULA_CONDICIO_PRINCIPAL;
        c.camp = camp_id;
        c.operador = EQ;
        c.valor = strdup(std::to_string(poligon).c_str());
        c.acces.n_passos = 1;
        c.acces.pas = static_cast<PAS_ACCES_CAMP_BD4 *>(calloc(1, sizeof(PAS_ACCES_CAMP_BD4)));
        c.acces.pas[0].camp = camp_id;
        c.acces.pas[0].taula = -1;
        s->estat = 0;
        seleccions.push_back(s);
        return s;
    }
    SELECCIO_REGISTRES *Tria(char nom) { return Tria(numero[nom - 'A']); }
    std::string capa_triada;
    uint32_t numero[3] = {0, 0, 0};
    int32_t camp_id = -1;
    std::vector<SELECCIO_REGISTRES *> seleccions;
};

} // namespace triatstest
