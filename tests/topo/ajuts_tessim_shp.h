// Shapefiles written with shapelib as inputs of arc-node building, the fixture that reads them or runs a whole
// job on them, and the polygon that clip inputs use.
#pragma once

#include <gtest/gtest.h>

#include <shapefil.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ajuts_tessim.h"
#include "testenv.h"
#include "topo/tessim2.h"
#include "vector/LibTop.h"

namespace tessim_shp_prova {

using LiniaShp = std::vector<PUNT_2D>;

struct FormaShp {
    std::vector<LiniaShp> parts;
    std::vector<double> z; // one per vertex of all parts, or empty
};

// base.shp/.shx of the type with the shapes, and base.dbf with one numeric field and n_registres records.
inline void EscriuShp(const std::string &base, int tipus, const std::vector<FormaShp> &formes, int n_registres)
{
    SHPHandle h = SHPCreate(base.c_str(), tipus);
    ASSERT_NE(h, nullptr);
    for (const FormaShp &f : formes) {
        std::vector<double> x, y;
        std::vector<int> inicis;
        for (const LiniaShp &p : f.parts) {
            inicis.push_back(int(x.size()));
            for (const PUNT_2D &q : p) {
                x.push_back(q.x);
                y.push_back(q.y);
            }
        }
        const bool punts = tipus == SHPT_POINT || tipus == SHPT_POINTZ || tipus == SHPT_MULTIPOINT;
        SHPObject *o = SHPCreateObject(tipus, -1, punts ? 0 : int(inicis.size()), punts ? nullptr : inicis.data(), nullptr,
                                       int(x.size()), x.data(), y.data(), f.z.empty() ? nullptr : const_cast<double *>(f.z.data()),
                                       nullptr);
        ASSERT_NE(o, nullptr);
        EXPECT_GE(SHPWriteObject(h, -1, o), 0);
        SHPDestroyObject(o);
    }
    SHPClose(h);
    DBFHandle d = DBFCreate(base.c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(DBFAddField(d, "NUM", FTInteger, 6, 0), 0);
    for (int i = 0; i < n_registres; i++) DBFWriteIntegerAttribute(d, i, 0, 100 + i);
    DBFClose(d);
}

class TessimShp : public tessimtest::CarpetaTessim {
  protected:
    TessimShp() : CarpetaTessim("tessim_shp") {}
    void TearDown() override
    {
        AlliberaContextTessim(&c);
        CarpetaTessim::TearDown();
    }
    // One shapefile input of the kind given, read as the relation tests read theirs (no input check).
    int Llegeix(const std::string &shp, uint8_t tipus, int atributs, uint32_t opcions = TESSIM_ARCS)
    {
        AlliberaContextTessim(&c);
        c = CONTEXT_TESSIM{};
        c.Opcions = opcions;
        c.ExtensioSortida = ExtensioArcTessim;
        c.NEntrades = 1;
        c.Entrada = static_cast<ENTRADA_TESSIM *>(calloc(1, sizeof(ENTRADA_TESSIM)));
        if (InicialitzaEntradaTessim(&c.Entrada[0], shp.c_str(), 1)) return -1;
        c.Entrada[0].TipusElements = tipus;
        c.Tolerancies.Precisio = 1e-5f;
        return LlegeixEntradesTessim(&c, atributs);
    }
    // A whole job on the shapefiles, their inputs checked as the callers check them, writing the arc-node set
    // `sortida` (its arcs read back into *arcs, the caller frees them).
    void Feina(const std::vector<std::string> &shps, const std::string &sortida, uint32_t opcions,
               CAPCALERA_VECTOR *cap, REGISTRE_ARC **arcs)
    {
        AlliberaContextTessim(&c);
        tessimtest::PreparaContextFeina(&c, opcions, sortida, shps.size());
        for (size_t i = 0; i < shps.size(); i++)
            ASSERT_EQ(InicialitzaEntradaTessim(&c.Entrada[i], shps[i].c_str(), 1), 0) << Caixes();
        ASSERT_EQ(ComprovaSistemaReferenciaEntrades(&c, 2, 0), 0) << Caixes();
        for (size_t i = 0; i < shps.size(); i++) EXPECT_EQ(c.Entrada[i].TipusElements, 1) << "a line shapefile";
        c.Tolerancies.Precisio = c.Tolerancies.Pseudogeneralitzacio = 1e-5f;
        ASSERT_NE(c.FitxerSortida = fopen((sortida + ".arc").c_str(), "w+b"), nullptr);
        ASSERT_EQ(LlegeixEntradesTessim(&c, 1), 0) << Caixes();
        ASSERT_EQ(CalculaInterseccionsTessim(&c), 0) << Caixes();
        ASSERT_EQ(EscriuArcsNodesTessim(&c, 0), 0) << Caixes();
        FILE *f = fopen((sortida + ".arc").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(LlegeixCapcaleraVector(f, ".arc", cap), 0);
        *arcs = LlegeixArcsVector(f, cap->nElements, nullptr, false);
        fclose(f);
        ASSERT_NE(*arcs, nullptr);
    }
    CONTEXT_TESSIM c{};
};

// The DBF layout: a header of 32 bytes, 32 per field and the terminator, records of the deletion byte and
// the fields' widths.
inline constexpr int32_t kCapcaleraDbfShp = 32 + 32 * 1 + 1, kRegistreDbfShp = 1 + 6;

// The shapefile's polygon: a 10 x 10 square (clockwise, as the format has outer rings) with a 4 x 4 hole.
inline const LiniaShp kExteriorShp = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};

inline const LiniaShp kForatShp = {{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}};

} // namespace tessim_shp_prova
