// Helpers of the zonal statistics tests: a raster ".img" with its REL (and an ENVI header beside it, so that
// GDAL reads the same cells), a polygon or arc layer imported from a shapefile that GDAL reads too, and the
// statistics fields of an output table read back through shapelib.
#pragma once

#include <gtest/gtest.h>
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/metadades_capa.h"
#include "rel/srh_capa.h"
#include "testenv.h"
#include "vector/importshp.h"

namespace ovrasvectest {

// One raster: cells from the top row, type code (1 byte, 2 integer, 3 long, 4 real, 5 uinteger, 8 double).
struct Raster {
    int8_t codi = 1;
    int C = 0, R = 0;
    double min_x = 0, min_y = 0, cela = 1;
    std::vector<double> cel;
    bool amb_nodata = false;
    double nodata = 0;
    uint8_t tractament = 3;  // 1 categorical, 3 quantitative
};

inline std::string Caixa() { return tvtest::User().boxes.empty() ? std::string() : tvtest::User().boxes.back().text; }

inline void EscriuRaster(const std::string &dir, const std::string &nom, const Raster &r)
{
    static const std::map<int, std::pair<int, int>> envi = {{1, {1, 1}}, {2, {2, 2}}, {3, {3, 4}},
                                                            {4, {4, 4}}, {5, {12, 2}}, {8, {5, 8}}};
    const auto [codi_envi, mida] = envi.at(r.codi);
    std::string bytes(r.cel.size() * (size_t)mida, '\0');
    double minim = 1e300, maxim = -1e300;
    for (size_t i = 0; i < r.cel.size(); i++) {
        char *p = &bytes[i * (size_t)mida];
        const double v = r.cel[i];
        if (!(r.amb_nodata && v == r.nodata)) minim = std::min(minim, v), maxim = std::max(maxim, v);
        switch (r.codi) {
        case 1: *(uint8_t *)p = (uint8_t)v; break;
        case 2: { const int16_t x = (int16_t)v; memcpy(p, &x, 2); break; }
        case 3: { const int32_t x = (int32_t)v; memcpy(p, &x, 4); break; }
        case 4: { const float x = (float)v; memcpy(p, &x, 4); break; }
        case 5: { const uint16_t x = (uint16_t)v; memcpy(p, &x, 2); break; }
        default: memcpy(p, &v, 8);
        }
    }
    const std::string cami = dir + "/" + nom + ".img";
    tvtest::WriteFile(cami, bytes);
    char h[600];
    snprintf(h, sizeof h,
             "ENVI\nsamples = %d\nlines = %d\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\n"
             "data type = %d\ninterleave = bsq\nbyte order = 0\nmap info = {Arbitrary, 1, 1, %.17g, %.17g, %.17g, "
             "%.17g}\n%s",
             r.C, r.R, codi_envi, r.min_x, r.min_y + r.R * r.cela, r.cela, r.cela,
             r.amb_nodata ? ("data ignore value = " + std::to_string(r.nodata) + "\n").c_str() : "");
    tvtest::WriteFile(dir + "/" + nom + ".hdr", h);
    METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, "plane", "m", 1, tvtest::W(cami).c_str(), r.C, r.R, 1, r.codi, nullptr);
    ASSERT_TRUE(md) << Caixa();
    DESCRIPCIO_BANDA &b = static_cast<BD_GENERICA *>(md->taula.descriptor)->banda[0];
    if (r.amb_nodata) {
        b.HiHaNoData = 1;
        b.NoData = r.nodata;
        free(b.TextNoData);
        char t[64];
        snprintf(t, sizeof t, "%.17g", r.nodata);
        b.TextNoData = strdup(t);
    }
    b.TractamentVariable = r.tractament;
    b.estadistics.Minim = minim;
    b.estadistics.Maxim = maxim;
    b.DescEspacial.env = {r.min_x, r.min_x + r.C * r.cela, r.min_y, r.min_y + r.R * r.cela};
    b.AmpladaCella = b.AlcadaCella = r.cela;
    ActualitzaMetadadesGlobalsDeBandes(md);
    ActualitzaExtensioGlobal(md);
    ASSERT_EQ(EscriuMetadades(tvtest::W(cami).c_str(), md, 0), 0) << Caixa();
    AlliberaMetadades(md);
}

using Anell = std::vector<PUNT_2D>;
// A polygon: its outer ring and its holes (any orientation: set here as shapefiles want them).
struct Poligon {
    std::vector<Anell> anells;
    int classe;
};

inline double AreaSignada(const Anell &a)
{
    double s = 0;
    for (size_t i = 0; i + 1 < a.size(); i++) s += a[i].x * a[i + 1].y - a[i + 1].x * a[i].y;
    return s / 2;
}

// The polygons (or, with arcs, each outer ring as a line) as "<nom>.shp" with the field CLASSE, imported as
// "<nom>.pol" (or "<nom>.arc").
inline void ImportaCapa(const std::string &dir, const std::string &nom, const std::vector<Poligon> &ps, bool arcs = false)
{
    const std::string shp = dir + "/" + nom;
    SHPHandle h = SHPCreate(shp.c_str(), arcs ? SHPT_ARC : SHPT_POLYGON);
    ASSERT_NE(h, nullptr);
    for (const Poligon &p : ps) {
        std::vector<double> x, y;
        std::vector<int> parts;
        for (size_t k = 0; k < p.anells.size(); k++) {
            Anell a = p.anells[k];
            // Outer rings clockwise, holes counter-clockwise.
            if (!arcs && ((k == 0) == (AreaSignada(a) > 0))) std::reverse(a.begin(), a.end());
            parts.push_back((int)x.size());
            for (const PUNT_2D &q : a) x.push_back(q.x), y.push_back(q.y);
        }
        SHPObject *o = SHPCreateObject(arcs ? SHPT_ARC : SHPT_POLYGON, -1, (int)parts.size(), parts.data(), nullptr,
                                       (int)x.size(), x.data(), y.data(), nullptr, nullptr);
        SHPWriteObject(h, -1, o);
        SHPDestroyObject(o);
    }
    SHPClose(h);
    DBFHandle d = DBFCreate(shp.c_str());
    DBFAddField(d, "CLASSE", FTInteger, 6, 0);
    for (size_t i = 0; i < ps.size(); i++) DBFWriteIntegerAttribute(d, (int)i, 0, ps[i].classe);
    DBFClose(d);
    PETICIO_IMPORTACIO_SHP p{};
    p.Escala = 1.0;
    const std::string nom_shp = tvtest::W(shp);
    std::string sortida = tvtest::W(shp);
    p.NomShp = nom_shp.c_str();
    p.NomSortida = sortida.data();
    ASSERT_EQ(ImportaShapefile(&p, 0, 0, nullptr), 0) << Caixa();
}

// Points as "<nom>.shp" with the field CLASSE (1, 2, ...), imported as "<nom>.pnt".
inline void ImportaPunts(const std::string &dir, const std::string &nom, const std::vector<PUNT_2D> &ps)
{
    const std::string shp = dir + "/" + nom;
    SHPHandle h = SHPCreate(shp.c_str(), SHPT_POINT);
    ASSERT_NE(h, nullptr);
    for (const PUNT_2D &q : ps) {
        SHPObject *o = SHPCreateSimpleObject(SHPT_POINT, 1, &q.x, &q.y, nullptr);
        SHPWriteObject(h, -1, o);
        SHPDestroyObject(o);
    }
    SHPClose(h);
    DBFHandle d = DBFCreate(shp.c_str());
    DBFAddField(d, "CLASSE", FTInteger, 6, 0);
    for (size_t i = 0; i < ps.size(); i++) DBFWriteIntegerAttribute(d, (int)i, 0, (int)i + 1);
    DBFClose(d);
    PETICIO_IMPORTACIO_SHP p{};
    p.Escala = 1.0;
    const std::string nom_shp = tvtest::W(shp);
    std::string sortida = tvtest::W(shp);
    p.NomShp = nom_shp.c_str();
    p.NomSortida = sortida.data();
    ASSERT_EQ(ImportaShapefile(&p, 0, 0, nullptr), 0) << Caixa();
}

// The fields of an output table by CLASSE: each field's text as written (blank fields as ""), read by shapelib.
using Fila = std::map<std::string, std::string>;
inline std::map<int, Fila> LlegeixSortida(const std::string &dbf)
{
    std::map<int, Fila> r;
    DBFHandle d = DBFOpen(dbf.c_str(), "rb");
    EXPECT_NE(d, nullptr) << dbf;
    if (!d) return r;
    const int n = DBFGetFieldCount(d);
    for (int i = 0; i < DBFGetRecordCount(d); i++) {
        Fila f;
        for (int k = 0; k < n; k++) {
            char nom[16];
            DBFGetFieldInfo(d, k, nom, nullptr, nullptr);
            std::string t = DBFReadStringAttribute(d, i, k);
            const size_t a = t.find_first_not_of(' '), b = t.find_last_not_of(' ');
            f[nom] = a == std::string::npos ? "" : t.substr(a, b - a + 1);
        }
        r[DBFReadIntegerAttribute(d, i, DBFGetFieldIndex(d, "CLASSE"))] = f;
    }
    DBFClose(d);
    return r;
}

inline Anell Rectangle(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}; }

}  // namespace ovrasvectest
