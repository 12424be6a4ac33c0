// A Cartographic Cut on disk for tests: the arc file its polygons were built from, the polygon file with
// each polygon's envelope, and the polygons' REL and main table, whose entity field CODI links a Sheet to
// its polygons.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vector/LibTop.h"
#include "../rel/relfix.h"
#include "testenv.h"

namespace tallprova {

inline void CapcaleraTall(const std::string &fitxer, const char *tipus, uint32_t n, uint8_t menor, const ENVOLUPANT &env)
{
    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    strcpy(cap.tipus, tipus);
    cap.VersioMajor = 1;
    cap.VersioMinor = menor;
    cap.envolupant = env;
    cap.nElements = n;
    FILE *f = fopen(fitxer.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(EscriuCapcaleraVector(f, &cap), 0);
    fclose(f);
}

// Writes <nom>.arc, <nom>.pol, <nom>P.rel and <nom>P.dbf in the folder (a Linux path). The headers carry
// the Cut's whole extent; polygon i has envelope poligons[i]. The table's fields are ID_GRAFIC, CODI and
// NOM_FULL; rel_mes is added to the polygons' REL.
inline void EscriuTall(const std::string &carpeta, const std::string &nom, const ENVOLUPANT &extent,
                       const std::vector<ENVOLUPANT> &poligons, const std::vector<std::vector<std::string>> &registres,
                       const std::string &rel_mes = "")
{
    const uint32_t n = (uint32_t)poligons.size();
    CapcaleraTall(carpeta + "/" + nom + ".arc", "ARC", n, 0, extent);
    const std::string pol = carpeta + "/" + nom + ".pol";
    CapcaleraTall(pol, "POL", n, 1, extent);
    // After the header: the sides of the arcs, then the polygon records.
    FILE *f = fopen(pol.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    fseek(f, MIDA_CAPCALERA_VECTOR, SEEK_SET);
    std::string costats(n * MIDA_COSTATS_ARC, '\xff');
    fwrite(costats.data(), 1, costats.size(), f);
    for (const ENVOLUPANT &e : poligons) {
        REGISTRE_POLIGON p;
        InicialitzaRegistrePoligon(&p);
        p.envolupant = e;
        uint8_t b[MIDA_REGISTRE_POLIGON];
        CodificaRegistrePoligon(b, &p);
        fwrite(b, 1, sizeof b, f);
    }
    fclose(f);
    tvtest::WriteFile(carpeta + "/" + nom + "P.rel",
                      "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n"
                      "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=" + nom + ".arc\n"
                      "[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\nIdEntitat=CODI\n" + rel_mes);
    tvtest::WriteFile(carpeta + "/" + nom + "P.dbf",
                      relfix::DBF({{"ID_GRAFIC", 'N', 5}, {"CODI", 'C', 4}, {"NOM_FULL", 'C', 60}}, registres));
}

} // namespace tallprova
