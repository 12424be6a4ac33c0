// Helpers of the vectorisation tests: classified rasters written as ".img" with their REL (and a VRT over
// the same bytes for GDAL), the polygons of gdal_polygonize.py as (value, area) pairs, and ours read back by
// dbfread.
#pragma once

#include <gtest/gtest.h>

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/metadades_capa.h"
#include "rel/srh_capa.h"
#include "testenv.h"
#include "validador_topologia.h"

namespace rastop2test {

// A classified raster: cells from the top row, byte (1) or integer (2) cells, NODATA 0 when nodata is set.
struct Raster {
    int C = 0, R = 0;
    double min_x = 0, min_y = 0, cela = 1;
    std::vector<int> cel;
    int8_t codi = 1;
    bool nodata = true;
    double nodata_valor = 0;
    const char *sistema = "plane"; // a system of the catalogue makes the layer cartographic
};

inline std::string CellBytes(const Raster &r)
{
    std::string s;
    for (int v : r.cel) {
        if (r.codi == 1) s.push_back(char(uint8_t(v)));
        else {
            const int16_t x = int16_t(v);
            s.push_back(char(uint8_t(x & 0xFF)));
            s.push_back(char(uint8_t((x >> 8) & 0xFF)));
        }
    }
    return s;
}

// base: the path without extension. Writes base.img, baseI.rel and base.vrt.
inline void EscriuRaster(const std::string &base, const Raster &r)
{
    tvtest::WriteFile(base + ".img", CellBytes(r));
    const bool local = std::string(r.sistema) == "plane";
    METADADES_CAPA *md = CreaMetadadesRaster(local ? SRH_LOCAL : SRH_CARTOGRAFIC, r.sistema, "m", 1, tvtest::W(base + ".img").c_str(), r.C, r.R, 1,
                                             r.codi, nullptr);
    ASSERT_TRUE(md);
    DESCRIPCIO_BANDA &b = static_cast<BD_GENERICA *>(md->taula.descriptor)->banda[0];
    if (r.nodata) {
        b.HiHaNoData = 1;
        b.NoData = r.nodata_valor;
        free(b.TextNoData);
        b.TextNoData = strdup(std::to_string(int(r.nodata_valor)).c_str());
    }
    b.DescEspacial.env = {r.min_x, r.min_x + r.C * r.cela, r.min_y, r.min_y + r.R * r.cela};
    b.AmpladaCella = b.AlcadaCella = r.cela;
    ActualitzaMetadadesGlobalsDeBandes(md);
    ActualitzaExtensioGlobal(md);
    ASSERT_EQ(EscriuMetadades(tvtest::W(base + ".img").c_str(), md, 0), 0);
    AlliberaMetadades(md);
    const int bytes = r.codi == 1 ? 1 : 2;
    char vrt[2048];
    snprintf(vrt, sizeof vrt,
             "<VRTDataset rasterXSize=\"%d\" rasterYSize=\"%d\"><GeoTransform>%.17g, %.17g, 0, %.17g, 0, %.17g</GeoTransform>"
             "<VRTRasterBand dataType=\"%s\" band=\"1\" subClass=\"VRTRawRasterBand\">"
             "<SourceFilename relativeToVRT=\"0\">%s</SourceFilename><ImageOffset>0</ImageOffset>"
             "<PixelOffset>%d</PixelOffset><LineOffset>%d</LineOffset><ByteOrder>LSB</ByteOrder>%s</VRTRasterBand></VRTDataset>\n",
             r.C, r.R, r.min_x, r.cela, r.min_y + r.R * r.cela, -r.cela, r.codi == 1 ? "Byte" : "Int16", (base + ".img").c_str(),
             bytes, bytes * r.C, r.nodata ? ("<NoDataValue>" + std::to_string(int(r.nodata_valor)) + "</NoDataValue>").c_str() : "");
    tvtest::WriteFile(base + ".vrt", vrt);
}

typedef std::vector<std::pair<long long, long long>> Peces; // (value, area in thousandths), sorted

inline Peces LlegeixPeces(const std::vector<std::string> &linies, std::string *errors)
{
    Peces p;
    for (const std::string &l : linies) {
        std::istringstream s(l);
        double v, a;
        if (!(s >> v >> a)) {
            *errors += l + "\n";
            continue;
        }
        p.push_back({llround(v), llround(a * 1000)});
    }
    std::sort(p.begin(), p.end());
    return p;
}

inline bool HiHaGdalPolygonize()
{
    static const bool hi_ha =
        tvtest::CommandOutput("/usr/bin/python3 -c 'from osgeo import gdal, ogr; print(1)' 2>/dev/null") == "1\n" &&
        std::filesystem::exists("/usr/bin/gdal_polygonize.py");
    if (!hi_ha) ADD_FAILURE() << "gdal_polygonize.py and python3-gdal (gdal-bin, python3-gdal) are missing: nothing to compare with";
    return hi_ha;
}

// gdal_polygonize.py of the VRT (4-connected, or 8-connected with -8; NODATA cells left out): its polygons'
// values and areas.
inline Peces PecesGdal(const std::string &dir, const std::string &vrt, bool connexio8, std::string *errors)
{
    const std::string script = "import subprocess, sys\n"
                               "from osgeo import ogr\n"
                               "out = sys.argv[2]\n"
                               "subprocess.run(['/usr/bin/gdal_polygonize.py', '-q'] + sys.argv[3:] + [sys.argv[1], '-f', 'GeoJSON', out, 'p', 'v'],"
                               " check=True, stdout=subprocess.DEVNULL)\n"
                               "ds = ogr.Open(out)\n"
                               "for f in ds.GetLayer():\n"
                               "    print(f.GetField('v'), '%.6f' % f.GetGeometryRef().GetArea())\n";
    tvtest::WriteFile(dir + "/poligonitza.py", script);
    const std::string out = dir + "/gdal_" + std::to_string(std::hash<std::string>{}(vrt)) + ".geojson";
    std::filesystem::remove(out);
    return LlegeixPeces(tvtest::CommandOutputLines("/usr/bin/python3 " + tvtest::QuoteForCommand(dir + "/poligonitza.py") + " " +
                                                   tvtest::QuoteForCommand(vrt) + " " + tvtest::QuoteForCommand(out) +
                                                   (connexio8 ? " -8" : "") + " 2>&1"),
                        errors);
}

// Our polygons with a value, as dbfread reads P.dbf: the value field (empty: the last one) and AREA.
inline Peces PecesNostres(const std::string &dir, const std::string &base, const std::string &camp, std::string *errors)
{
    tvtest::WriteFile(dir + "/peces.py", "from dbfread import DBF\nimport sys\n"
                                         "t = DBF(sys.argv[1])\n"
                                         "camp = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else t.field_names[-1]\n"
                                         "for r in t:\n"
                                         "    if r[camp] is not None:\n"
                                         "        print(r[camp], r['AREA'])\n");
    return LlegeixPeces(tvtest::CommandOutputLines("/usr/bin/python3 " + tvtest::QuoteForCommand(dir + "/peces.py") + " " +
                                                   tvtest::QuoteForCommand(base + "P.dbf") + " " + tvtest::QuoteForCommand(camp) +
                                                   " 2>&1"),
                        errors);
}

// The records of a table as dbfread reads them, one line each: the fields' names, then "name=value" pairs.
inline std::vector<std::string> RegistresDbf(const std::string &dir, const std::string &dbf)
{
    tvtest::WriteFile(dir + "/registres.py", "from dbfread import DBF\nimport sys\n"
                                             "t = DBF(sys.argv[1])\n"
                                             "print(' '.join(t.field_names))\n"
                                             "for r in t:\n"
                                             "    print(' '.join('%s=%s' % (k, v) for k, v in r.items()))\n");
    return tvtest::CommandOutputLines("/usr/bin/python3 " + tvtest::QuoteForCommand(dir + "/registres.py") + " " +
                                      tvtest::QuoteForCommand(dbf) + " 2>&1");
}

// A pseudo-random land-cover raster: blocks of a few classes, some cells changed one by one, NODATA patches.
inline Raster RasterAleatori(int C, int R, uint32_t llavor, int classes, int bloc)
{
    Raster r;
    r.C = C;
    r.R = R;
    r.min_x = 1000;
    r.min_y = 2000;
    r.cela = 2;
    uint32_t s = llavor;
    auto Seguent = [&]() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    };
    r.cel.resize(size_t(C) * R);
    for (int y = 0; y < R; y++)
        for (int x = 0; x < C; x++) {
            // Blocks whose class comes from their corner, so patches are large and touch in every way.
            uint32_t h = uint32_t((x / bloc) * 73856093) ^ uint32_t((y / bloc) * 19349663) ^ llavor;
            h = h * 2654435761u;
            r.cel[size_t(y) * C + x] = 1 + int((h >> 16) % uint32_t(classes));
        }
    for (int k = 0; k < C * R / 12; k++) {
        const size_t i = Seguent() % r.cel.size();
        r.cel[i] = (Seguent() % 7 == 0) ? 0 : 1 + int(Seguent() % uint32_t(classes));
    }
    return r;
}

// GEOS's validity of every polygon but polygon 0, each outer ring with the holes it covers, read from the
// files' bytes. With inverted holes allowed, a ring that touches itself at one point to close off a hole (a face
// whose boundary passes twice through a node where four cells meet diagonally) is accepted, as GEOS's
// GEOSVALID_ALLOW_SELFTOUCHING_RING_FORMING_HOLE does; nothing else is. The errors (empty: valid), and the
// total area in *area.
inline std::string ValidesaGeos(const std::string &base, bool forats_invertits, double *area)
{
    using namespace tvtest::validador;
    std::string ba, bp, e;
    *area = 0;
    if (!LlegeixTot(base + ".arc", &ba) || !LlegeixTot(base + ".pol", &bp) || ba.size() < 48 || bp.size() < 48)
        return "files missing;";
    const uint32_t na = U32(ba, 40), np = U32(bp, 40);
    std::vector<std::vector<std::pair<double, double>>> v(na);
    for (uint32_t a = 0; a < na; a++) {
        const uint64_t r = 48 + 56ull * a;
        const uint32_t n = U32(ba, r + 32), off = U32(ba, r + 36);
        for (uint32_t k = 0; k < n; k++) v[a].push_back({F64(ba, off + 16ull * k), F64(ba, off + 16ull * k + 8)});
    }
    GEOSContextHandle_t h = GEOS_init_r();
    auto Anell = [&](const std::vector<std::pair<double, double>> &a) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(a.size()), 2);
        for (size_t i = 0; i < a.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), a[i].first, a[i].second);
        return GEOSGeom_createLinearRing_r(h, s);
    };
    const uint64_t inici = 48 + 8ull * na;
    for (uint32_t p = 1; p < np; p++) {
        const uint64_t r = inici + 64ull * p;
        const uint32_t n = U32(bp, r + 32), off = U32(bp, r + 44);
        std::vector<std::pair<bool, std::vector<std::pair<double, double>>>> anells;
        std::vector<std::pair<double, double>> cur;
        for (uint32_t q = 0; q < n; q++) {
            const uint8_t f = uint8_t(bp[off + 5ull * q]);
            const uint32_t a = U32(bp, off + 5ull * q + 1);
            if (a >= na) return e + "bad arc;";
            std::vector<std::pair<double, double>> w = v[a];
            if (f & 0x04) std::reverse(w.begin(), w.end());
            cur.insert(cur.end(), w.begin() + (cur.empty() ? 0 : 1), w.end());
            if (f & 0x02) {
                anells.push_back({(f & 0x01) != 0, cur});
                cur.clear();
            }
        }
        for (auto &o : anells) {
            if (!o.first) continue;
            GEOSGeometry *closca = GEOSGeom_createPolygon_r(h, Anell(o.second), nullptr, 0);
            std::vector<GEOSGeometry *> dins;
            for (auto &f : anells) {
                if (f.first) continue;
                GEOSGeometry *pf = GEOSGeom_createPolygon_r(h, Anell(f.second), nullptr, 0);
                if (GEOSCovers_r(h, closca, pf) == 1) dins.push_back(Anell(f.second));
                GEOSGeom_destroy_r(h, pf);
            }
            GEOSGeom_destroy_r(h, closca);
            GEOSGeometry *g = GEOSGeom_createPolygon_r(h, Anell(o.second), dins.data(), unsigned(dins.size()));
            char *rao = nullptr;
            GEOSGeometry *lloc = nullptr;
            if (GEOSisValidDetail_r(h, g, forats_invertits ? GEOSVALID_ALLOW_SELFTOUCHING_RING_FORMING_HOLE : 0, &rao, &lloc) != 1)
                e += "polygon " + std::to_string(p) + ": " + (rao ? rao : "") + ";";
            if (rao) GEOSFree_r(h, rao);
            if (lloc) GEOSGeom_destroy_r(h, lloc);
            double a = 0;
            GEOSArea_r(h, g, &a);
            *area += a;
            GEOSGeom_destroy_r(h, g);
        }
    }
    GEOS_finish_r(h);
    return e;
}

// The independent validator's checks of the layer, but its plain GEOS validity, which ValidesaGeos makes.
inline std::string ErrorsTopologia(const std::string &base)
{
    std::string e = tvtest::ValidaTopologia(base, base).errors, r;
    size_t i = 0;
    while (i < e.size()) {
        const size_t j = e.find(';', i);
        const std::string t = e.substr(i, j == std::string::npos ? std::string::npos : j - i + 1);
        if (t.rfind("GEOS: ", 0) != 0) r += t;
        if (j == std::string::npos) break;
        i = j + 1;
    }
    return r;
}

} // namespace rastop2test
