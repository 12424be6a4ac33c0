// The rasterisation of vector layers and the raster mosaic clipped by one, compared with gdal_rasterize on
// the shapefile the layer was imported from. Polygons: a cell is burnt when its centre lies inside, holes
// left out, in both. Points: the cell that holds them, in both, except on a row's lower edge, which belongs
// to that row here and to the row below in gdal_rasterize. Lines: centre sampling here (a flat segment marks
// in each column the row holding it at the column's centre, a steep one in each row the column holding it
// at the row's centre, every vertex its own cell), which marks only cells the line touches (a subset of
// gdal_rasterize -at) and differs from gdal_rasterize's default Bresenham walk between the end cells.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <shapefil.h>

#include "general/ini.h"
#include "qxz/extreu.h"
#include "qxz/qxz.h"
#include "raster/funcions_rasteritzacio.h"
#include "raster/mosaic2.h"
#include "topogen/rasteritzacio.h"
#include "vector/envanells.h"
#include "vector/importshp.h"
#include "img_util.h"
#include "mosaic_util.h"

namespace mosaic_retall_prova {
namespace {

namespace fs = std::filesystem;
using mosaictest::Capa;

class Retall : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("mosaic_retall");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Two polygons off the cell centres: a square with a square hole, and a triangle; as a shapefile
    // "retall.shp" and as the polygon layer "retall.pol" imported from it.
    void Poligons()
    {
        const std::string shp = dir + "/retall";
        SHPHandle h = SHPCreate(shp.c_str(), SHPT_POLYGON);
        ASSERT_NE(h, nullptr);
        // Outer rings clockwise, the hole counter-clockwise.
        const double x1[] = {1013, 1013, 1067, 1067, 1013, 1031, 1049, 1049, 1031, 1031};
        const double y1[] = {2007, 2061, 2061, 2007, 2007, 2024, 2024, 2043, 2043, 2024};
        const int parts1[] = {0, 5};
        SHPObject *o = SHPCreateObject(SHPT_POLYGON, -1, 2, parts1, nullptr, 10, x1, y1, nullptr, nullptr);
        SHPWriteObject(h, -1, o);
        SHPDestroyObject(o);
        const double x2[] = {1072, 1081, 1098, 1072};
        const double y2[] = {2012, 2077, 2033, 2012};
        o = SHPCreateSimpleObject(SHPT_POLYGON, 4, x2, y2, nullptr);
        SHPWriteObject(h, -1, o);
        SHPDestroyObject(o);
        SHPClose(h);
        DBFHandle d = DBFCreate(shp.c_str());
        DBFAddField(d, "CLASSE", FTInteger, 4, 0);
        DBFWriteIntegerAttribute(d, 0, 0, 1);
        DBFWriteIntegerAttribute(d, 1, 0, 2);
        DBFClose(d);
        PETICIO_IMPORTACIO_SHP p{};
        p.Escala = 1.0;
        const std::string nom_shp = tvtest::W(shp);
        std::string sortida = tvtest::W(dir + "/retall");
        p.NomShp = nom_shp.c_str();
        p.NomSortida = sortida.data();
        ASSERT_EQ(ImportaShapefile(&p, 0, 0, nullptr), 0) << imgtest::Caixa();
        ASSERT_TRUE(fs::exists(dir + "/retall.pol"));
    }
    // gdal_rasterize of the shapefile over the window: 1 inside, 0 outside.
    std::vector<double> Gdal(double min_x, double min_y, double max_x, double max_y)
    {
        fs::remove(dir + "/gdal.raw");
        char ordre[1024];
        snprintf(ordre, sizeof ordre,
                 "gdal_rasterize -q -burn 1 -init 0 -ot Float64 -of ENVI -te %.17g %.17g %.17g %.17g -tr 10 10 '%s' "
                 "'%s' 2>&1",
                 min_x, min_y, max_x, max_y, (dir + "/retall.shp").c_str(), (dir + "/gdal.raw").c_str());
        const std::string sortida = tvtest::CommandOutput(ordre);
        const std::string bytes = tvtest::ReadFile(dir + "/gdal.raw");
        std::vector<double> v(bytes.size() / 8);
        memcpy(v.data(), bytes.data(), v.size() * 8);
        EXPECT_FALSE(v.empty()) << ordre << "\n" << sortida;
        return v;
    }

    // gdal_rasterize of a shapefile over a grid of cell `cela`: 1 burnt (or the value `valor` says), 0 not;
    // `opcions` adds e.g. "-at".
    std::vector<double> GdalShp(const std::string &shp, double min_x, double min_y, double max_x, double max_y,
                                double cela, const char *opcions = "", const char *valor = "-burn 1")
    {
        fs::remove(dir + "/gdal.raw");
        char ordre[1400];
        snprintf(ordre, sizeof ordre,
                 "gdal_rasterize -q %s %s -init 0 -ot Float64 -of ENVI -te %.17g %.17g %.17g %.17g -tr %.17g %.17g "
                 "'%s' '%s' 2>&1",
                 opcions, valor, min_x, min_y, max_x, max_y, cela, cela, shp.c_str(), (dir + "/gdal.raw").c_str());
        const std::string sortida = tvtest::CommandOutput(ordre);
        const std::string bytes = tvtest::ReadFile(dir + "/gdal.raw");
        std::vector<double> v(bytes.size() / 8);
        memcpy(v.data(), bytes.data(), v.size() * 8);
        EXPECT_FALSE(v.empty()) << ordre << "\n" << sortida;
        return v;
    }
    // A shapefile "<nom>.shp" of lines (parts of x, y) or points, imported as "<nom>.arc" (with its nodes)
    // or "<nom>.pnt".
    void Shapefile(const std::string &nom, int tipus, const std::vector<std::vector<PUNT_2D>> &elements)
    {
        const std::string shp = dir + "/" + nom;
        SHPHandle h = SHPCreate(shp.c_str(), tipus);
        ASSERT_NE(h, nullptr);
        for (const std::vector<PUNT_2D> &e : elements) {
            std::vector<double> x, y;
            for (const PUNT_2D &p : e) {
                x.push_back(p.x);
                y.push_back(p.y);
            }
            SHPObject *o = SHPCreateSimpleObject(tipus, (int)e.size(), x.data(), y.data(), nullptr);
            SHPWriteObject(h, -1, o);
            SHPDestroyObject(o);
        }
        SHPClose(h);
        DBFHandle d = DBFCreate(shp.c_str());
        DBFAddField(d, "CLASSE", FTInteger, 4, 0);
        for (size_t i = 0; i < elements.size(); i++) DBFWriteIntegerAttribute(d, (int)i, 0, (int)i + 1);
        DBFClose(d);
        PETICIO_IMPORTACIO_SHP p{};
        p.Escala = 1.0;
        const std::string nom_shp = tvtest::W(shp);
        std::string sortida = tvtest::W(shp);
        p.NomShp = nom_shp.c_str();
        p.NomSortida = sortida.data();
        ASSERT_EQ(ImportaShapefile(&p, 0, 0, nullptr), 0) << imgtest::Caixa();
    }
    // The layer rasterised over a grid: 1 where a feature lies, 0 elsewhere, rows from the top.
    std::vector<double> Rasteritza(const std::string &capa, ENVOLUPANT env, int32_t columnes, int32_t files, double cela)
    {
        DADES_RASTERITZACIO d{};
        d.valoracio = 'q';
        std::vector<double> v;
        EXPECT_EQ(ObreRasteritzacio(&d, tvtest::W(capa).c_str(), nullptr, 0), 0) << imgtest::Caixa();
        EXPECT_EQ(RasteritzaCapa(&d), 0) << imgtest::Caixa();
        d.env = env;
        d.columnes = columnes;
        d.files = files;
        d.cela = cela;
        for (int32_t r = 0; r < files && d.intern; r++) {
            EXPECT_EQ(RasteritzaFila(&d, r), 0);
            for (int32_t i = 0; i < columnes; i++) v.push_back(d.fila[i] == 1 ? 1 : d.fila[i] == -2.9e301 ? 0 : -1);
        }
        AcabaRasteritzacio(&d);
        AlliberaRasteritzacio(&d);
        return v;
    }
    // A ".vec" layer of features of one object type, with its ".dvc".
    void Vec(const std::string &nom, const char *objecte, const std::vector<std::vector<PUNT_2D>> &elements)
    {
        std::string text;
        ENVOLUPANT env = {2.9e301, -2.9e301, 2.9e301, -2.9e301};
        char linia[128];
        for (size_t i = 0; i < elements.size(); i++) {
            snprintf(linia, sizeof linia, "%zu %zu\n", i + 1, elements[i].size());
            text += linia;
            for (const PUNT_2D &p : elements[i]) {
                snprintf(linia, sizeof linia, "%.6f %.6f\n", p.x, p.y);
                text += linia;
                env = {std::min(env.MinX, p.x), std::max(env.MaxX, p.x), std::min(env.MinY, p.y), std::max(env.MaxY, p.y)};
            }
        }
        text += "0 0\n";
        tvtest::WriteFile(dir + "/" + nom + ".vec", text);
        ASSERT_EQ(EscriuDocVectorAnell(tvtest::W(dir + "/" + nom + ".vec").c_str(), &env, objecte, "plane", "m"), 0)
            << imgtest::Caixa();
    }
    // The layer rasterised with an attribute text (the valuation 'r'): each cell's value, -1 where no feature
    // lies. `resultat`, when given, receives the driver's result instead of its check.
    std::vector<double> RasteritzaSeleccio(const std::string &capa, const std::string &text, ENVOLUPANT env,
                                           int32_t columnes, int32_t files, double cela, int *resultat = nullptr)
    {
        DADES_RASTERITZACIO d{};
        d.valoracio = 'r';
        d.llarg_atribut = (int16_t)text.size();
        memcpy(d.atribut, text.c_str(), text.size() + 1);
        std::vector<double> v;
        EXPECT_EQ(ObreRasteritzacio(&d, tvtest::W(capa).c_str(), nullptr, 0), 0) << imgtest::Caixa();
        const int r = RasteritzaCapa(&d);
        if (resultat) *resultat = r;
        else EXPECT_EQ(r, 0) << imgtest::Caixa();
        d.env = env;
        d.columnes = columnes;
        d.files = files;
        d.cela = cela;
        for (int32_t f = 0; r == 0 && f < files; f++) {
            EXPECT_EQ(RasteritzaFila(&d, f), 0);
            for (int32_t i = 0; i < columnes; i++) v.push_back(d.fila[i] == -2.9e301 ? -1 : d.fila[i]);
        }
        AcabaRasteritzacio(&d);
        AlliberaRasteritzacio(&d);
        return v;
    }
    // 1 where a feature lies, 0 elsewhere (a feature may be valued 0: arc and point identifiers count from 0).
    static std::vector<double> Mascara(std::vector<double> v)
    {
        for (double &x : v) x = x != -1 ? 1 : 0;
        return v;
    }
    // The values with 0 where no feature lies, as gdal_rasterize -init 0 leaves them.
    static std::vector<double> BuitsA0(std::vector<double> v)
    {
        for (double &x : v) x = x == -1 ? 0 : x;
        return v;
    }
    static std::string Graella(const std::vector<double> &v, int32_t columnes)
    {
        std::string s;
        for (size_t k = 0; k < v.size(); k++) {
            s += v[k] == 1 ? '#' : v[k] == 0 ? '.' : '?';
            if ((int32_t)((k + 1) % (size_t)columnes) == 0) s += '\n';
        }
        return s;
    }

    std::string dir;
    tvtest::ResWorkFolder res;  // the product's tables where the documentation needs them
};

TEST_F(Retall, PoligonsRasteritzatsComGdalRasterize)
{
    if (!imgtest::HiHaGdal({"gdal_rasterize"})) return;
    Poligons();
    DADES_RASTERITZACIO d{};
    d.valoracio = 'q';
    ASSERT_EQ(ObreRasteritzacio(&d, tvtest::W(dir + "/retall.pol").c_str(), nullptr, 0), 0) << imgtest::Caixa();
    ASSERT_EQ(RasteritzaCapa(&d), 0) << imgtest::Caixa();
    ASSERT_EQ(CalculaAmbitRasteritzacio(&d), 0);
    EXPECT_EQ(d.env.MinX, 1013);
    EXPECT_EQ(d.env.MaxX, 1098);
    EXPECT_EQ(d.env.MinY, 2007);
    EXPECT_EQ(d.env.MaxY, 2077);
    // A grid wider than the polygons on every side.
    d.env = {990, 1110, 1990, 2090};
    d.columnes = 12;
    d.files = 10;
    d.cela = 10;
    const std::vector<double> gdal = Gdal(990, 1990, 1110, 2090);
    ASSERT_EQ(gdal.size(), 120u);
    for (int32_t r = 0; r < d.files; r++) {
        ASSERT_EQ(RasteritzaFila(&d, r), 0);
        for (int32_t i = 0; i < d.columnes; i++) {
            const double g = gdal[(size_t)r * 12 + (size_t)i];
            EXPECT_EQ(d.fila[i], g == 1 ? 1 : -2.9e301) << "cell " << r << "," << i;
        }
    }
    AcabaRasteritzacio(&d);
    AlliberaRasteritzacio(&d);
}

// Lines through the grid in every direction, some with a vertex on a cell edge, some leaving the grid.
const std::vector<std::vector<PUNT_2D>> kLiniesRetall = {
    {{1003, 2035}, {1087, 2035}},                             // horizontal
    {{1054, 2083}, {1054, 2004}},                             // vertical
    {{992, 2001}, {1107, 2088}},                              // flat diagonal across the whole grid
    {{1011, 2086}, {1034, 2012}, {1071, 2030}, {1102, 1995}}, // steep and flat parts, leaving at the bottom
    {{1061, 2062}, {1083, 2084}},                             // 45 degrees
};

// Polygons, lines and points chosen by the conditions of an attribute text, as gdal_rasterize -where chooses
// them in the shapefile the layer was imported from; each drawn with its graphic identifier, the number of
// its shape counted from 1 (polygon 0 is the outside of the layer), which the shapes' field CLASSE holds too.
const std::vector<std::vector<PUNT_2D>> kQuadratsRetall = {
    {{1003, 2004}, {1003, 2036}, {1041, 2036}, {1041, 2004}, {1003, 2004}},
    {{1041, 2004}, {1041, 2036}, {1077, 2036}, {1077, 2004}, {1041, 2004}},
    {{1012, 2047}, {1012, 2083}, {1058, 2083}, {1058, 2047}, {1012, 2047}},
    {{1066, 2051}, {1086, 2088}, {1104, 2041}, {1066, 2051}},
};

TEST_F(Retall, ElementsSeleccionatsPerAtributComGdalRasterizeWhere)
{
    if (!imgtest::HiHaGdal({"gdal_rasterize"})) return;
    Shapefile("quadrats", SHPT_POLYGON, kQuadratsRetall);
    ASSERT_TRUE(fs::exists(dir + "/quadrats.pol"));
    const ENVOLUPANT env = {990, 1110, 1990, 2090};
    struct Cas {
        const char *text, *where;
    };
    const Cas casos[] = {
        {"COND1_CAMP=CLASSE\nCOND1_OP=EQ\nCOND1_VALOR=2\n", "CLASSE = 2"},
        {"[S]\r\nCOND1_CAMP=CLASSE\r\nCOND1_OP=GT\r\nCOND1_VALOR=2\r\nCOND1_NEXE=OR\r\nCOND1_PRIOR=1\r\n"
         "COND2_CAMP=CLASSE\r\nCOND2_OP=EQ\r\nCOND2_VALOR=1\r\n",
         "CLASSE > 2 OR CLASSE = 1"},
        {"COND1_CAMP=CLASSE\nCOND1_OP=INTERVAL\nCOND1_VALOR=2,3\n", "CLASSE >= 2 AND CLASSE <= 3"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.text);
        const std::string where = std::string("-where \"") + c.where + "\"";
        const std::vector<double> v = RasteritzaSeleccio(dir + "/quadrats.pol", c.text, env, 12, 10, 10);
        ASSERT_EQ(v.size(), 120u);
        EXPECT_EQ(Graella(Mascara(v), 12), Graella(GdalShp(dir + "/quadrats.shp", 990, 1990, 1110, 2090, 10, where.c_str()), 12));
        EXPECT_EQ(BuitsA0(v), GdalShp(dir + "/quadrats.shp", 990, 1990, 1110, 2090, 10, where.c_str(), "-a CLASSE"));
    }
    // The lines and points chosen the same way, along the axes where the two rules agree.
    Shapefile("eixos", SHPT_ARC, {kLiniesRetall[0], kLiniesRetall[1], {{1091, 2072}, {1091, 1994}}, {{996, 2017}, {1106, 2017}}});
    EXPECT_EQ(Graella(Mascara(RasteritzaSeleccio(dir + "/eixos.arc", "COND1_CAMP=CLASSE\nCOND1_OP=NO_EQ\nCOND1_VALOR=2", env, 12, 10, 10)), 12),
              Graella(GdalShp(dir + "/eixos.shp", 990, 1990, 1110, 2090, 10, "-where \"CLASSE <> 2\""), 12));
    Shapefile("punts", SHPT_POINT, {{{1003, 2035}}, {{1050, 2061}}, {{1099.5, 2002}}, {{990, 2089}}});
    EXPECT_EQ(Graella(Mascara(RasteritzaSeleccio(dir + "/punts.pnt", "COND1_CAMP=CLASSE\nCOND1_OP=LT_EQ\nCOND1_VALOR=2", env, 12, 10, 10)), 12),
              Graella(GdalShp(dir + "/punts.shp", 990, 1990, 1110, 2090, 10, "-where \"CLASSE <= 2\""), 12));
    // An ASCII layer has no table to choose from: every feature is drawn.
    Vec("quadrats_vec", "polygon", kQuadratsRetall);
    EXPECT_EQ(Mascara(RasteritzaSeleccio(dir + "/quadrats_vec.vec", "COND1_CAMP=CLASSE\nCOND1_OP=EQ\nCOND1_VALOR=2", env, 12, 10, 10)),
              GdalShp(dir + "/quadrats.shp", 990, 1990, 1110, 2090, 10));
}

TEST_F(Retall, AtributSenseCondicionsOQueNoEnTriaCapFalla)
{
    Shapefile("quadrats", SHPT_POLYGON, kQuadratsRetall);
    int r = 0;
    // A text that holds no condition is refused by name; conditions that no record meets name the table.
    RasteritzaSeleccio(dir + "/quadrats.pol", "CLASSE=2", {990, 1110, 1990, 2090}, 12, 10, 10, &r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(imgtest::Caixa(), "Parameter 'CLASSE=2' is incorrect.");
    RasteritzaSeleccio(dir + "/quadrats.pol", "COND1_CAMP=CLASSE\nCOND1_OP=GT\nCOND1_VALOR=40", {990, 1110, 1990, 2090}, 12,
                       10, 10, &r);
    EXPECT_EQ(r, 1);
    const std::string caixa = imgtest::Caixa();
    EXPECT_EQ(caixa.rfind("Cannot generate any clip frame from the file", 0), 0u) << caixa;
    EXPECT_NE(caixa.find("quadratsP"), std::string::npos) << caixa;
    // A field the table does not have.
    tvtest::User().boxes.clear();
    RasteritzaSeleccio(dir + "/quadrats.pol", "COND1_CAMP=ALTURA\nCOND1_OP=GT\nCOND1_VALOR=4", {990, 1110, 1990, 2090}, 12,
                       10, 10, &r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(imgtest::Caixes(), std::vector<std::string>{"Wrong access to field (ALTURA)"});
}

TEST_F(Retall, MosaicRetallatPerPoligonsSeleccionatsComGdalRasterizeWhere)
{
    if (!imgtest::HiHaGdal({"gdal_rasterize"})) return;
    Shapefile("quadrats", SHPT_POLYGON, kQuadratsRetall);
    Capa c = {"a.img", 1, 12, 10, 990, 1990, 10, std::vector<double>(120, 7)};
    mosaictest::Escriu(dir, c);
    mosaictest::Parametres par(dir, {c}, "m.img");
    std::string capa = tvtest::W(dir + "/quadrats.pol");
    par.p.mode_ambit = AMBIT_MOSAIC_RETALL;
    par.p.capa_retall = capa.data();
    const std::string text = "COND1_CAMP=CLASSE\nCOND1_OP=EQ\nCOND1_VALOR=2\nCOND1_NEXE=OR\nCOND1_PRIOR=1\nCOND2_CAMP=CLASSE\n"
                             "COND2_OP=EQ\nCOND2_VALOR=4\n";
    par.p.llarg_atribut_retall = (int16_t)text.size();
    memcpy(par.p.atribut_retall, text.c_str(), text.size() + 1);
    ASSERT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
    // The chosen polygons' envelope, 1041..1104 x 2004..2088, snapped outward to the input's grid.
    METADADES_CAPA *md = nullptr;
    const DESCRIPCIO_BANDA *b = mosaictest::BandaREL(dir + "/m.img", &md);
    ASSERT_NE(b, nullptr) << imgtest::Caixa();
    EXPECT_EQ(b->DescEspacial.env.MinX, 1040);
    EXPECT_EQ(b->DescEspacial.env.MaxX, 1110);
    EXPECT_EQ(b->DescEspacial.env.MinY, 2000);
    EXPECT_EQ(b->DescEspacial.env.MaxY, 2090);
    AlliberaMetadades(md);
    std::vector<double> esperat;
    for (double g : GdalShp(dir + "/quadrats.shp", 1040, 2000, 1110, 2090, 10, "-where \"CLASSE = 2 OR CLASSE = 4\""))
        esperat.push_back(g == 1 ? 7 : 0);
    EXPECT_EQ(mosaictest::Valors(1, tvtest::ReadFile(dir + "/m.img")), esperat);
    // The same selection that chooses nothing fails the mosaic, which writes nothing.
    fs::remove(dir + "/m.img");
    const std::string cap = "COND1_CAMP=CLASSE\nCOND1_OP=EQ\nCOND1_VALOR=9\n";
    par.p.llarg_atribut_retall = (int16_t)cap.size();
    memcpy(par.p.atribut_retall, cap.c_str(), cap.size() + 1);
    EXPECT_EQ(FesMosaic(&par.p), 1);
    EXPECT_EQ(imgtest::Caixa().rfind("Cannot generate any clip frame from the file", 0), 0u);
    EXPECT_FALSE(fs::exists(dir + "/m.img"));
}

std::string FormataNombre(double v)
{
    char b[64];
    snprintf(b, sizeof b, "%.15g", v);
    return b;
}

// Map mosaics clipped by the polygons of a layer that an attribute text chooses: the same map as the one
// clipped by a layer holding only those polygons, made by ogr2ogr -where from the shapefile.
class RetallMapa : public Retall {
  protected:
    // A version 2 map over an extent, showing one ASCII point layer of its own.
    void Mapa(const std::string &nom, double min_x, double max_x, double min_y, double max_y)
    {
        char text[512];
        snprintf(text, sizeof text,
                 "[VERSIO]\nVers=2\n[VISTA]\nordre=VECTOR_1\n[VISTA_GENERAL]\nMinX=%g\nMaxX=%g\nMinY=%g\nMaxY=%g\n"
                 "[VECTOR_1]\nFitxer=%s.vec\n",
                 min_x, max_x, min_y, max_y, nom.c_str());
        tvtest::WriteFile(dir + "/" + nom + ".qxm", text);
        Vec(nom, "point", {{{(min_x + max_x) / 2, (min_y + max_y) / 2}}});
    }
    // The features of a shapefile that ogr2ogr -where chooses, imported as a layer: its name.
    std::string Tria(const std::string &origen, const std::string &where, const std::string &desti)
    {
        const std::string ordre = "ogr2ogr -f 'ESRI Shapefile' -where '" + where + "' '" + dir + "/" + desti + ".shp' '" +
                                  dir + "/" + origen + ".shp' 2>&1";
        const std::string sortida = tvtest::CommandOutput(ordre.c_str());
        EXPECT_TRUE(fs::exists(dir + "/" + desti + ".shp")) << ordre << "\n" << sortida;
        PETICIO_IMPORTACIO_SHP imp{};
        imp.Escala = 1.0;
        const std::string nom_shp = tvtest::W(dir + "/" + desti);
        std::string nom = nom_shp;
        imp.NomShp = nom_shp.c_str();
        imp.NomSortida = nom.data();
        EXPECT_EQ(ImportaShapefile(&imp, 0, 0, nullptr), 0) << imgtest::Caixa();
        return desti + ".pol";
    }
    // The map mosaic of the maps clipped by a layer (and an attribute text): the keys of the map that its
    // package holds, or the failure's message.
    std::string Mosaic(const std::vector<std::string> &mapes, const std::string &capa, const std::string &text,
                       const std::string &sortida)
    {
        PARAMETRES_MOSAIC p;
        InicialitzaParametresMosaic(&p);
        std::vector<std::string> noms;
        for (const std::string &m : mapes) noms.push_back(tvtest::W(dir + "/" + m + ".qxm"));
        std::vector<char *> punters;
        for (std::string &n : noms) punters.push_back(n.data());
        p.noms_entrades = punters.data();
        p.n_entrades = (uint32_t)punters.size();
        std::string nom_sortida = tvtest::W(dir + "/" + sortida + ".qxz"), nom_capa = tvtest::W(dir + "/" + capa);
        p.nom_sortida = nom_sortida.data();
        p.mode_ambit = AMBIT_MOSAIC_RETALL;
        p.capa_retall = nom_capa.data();
        p.llarg_atribut_retall = (int16_t)text.size();
        memcpy(p.atribut_retall, text.c_str(), text.size() + 1);
        fs::create_directories(dir + "/treball");
        if (FesMosaicDesDeMapa(&p, tvtest::W(dir + "/treball").c_str()) != 0) return "failed: " + imgtest::Caixa();
        EXPECT_TRUE(fs::is_empty(dir + "/treball"));
        const std::string carpeta = dir + "/x_" + sortida;
        fs::create_directories(carpeta);
        DIRECTORI_QXZ *d = DescomprimeixFitxerQXZ(tvtest::W(carpeta).c_str(), nom_sortida.c_str(), 3, 0, nullptr, nullptr,
                                                  nullptr, nullptr, 0, nullptr);
        if (!d) return "not extracted: " + imgtest::Caixa();
        std::string mapa;
        for (uint32_t i = 0; i < d->n_entrades; i++)
            if (d->entrades[i].arrel && d->entrades[i].cami_disc) mapa = d->entrades[i].cami_disc;
        AlliberaDirectoriQXZ(d);
        std::string claus;
        for (auto [seccio, clau] : {std::pair{"VISTA", "ordre"}, std::pair{"VISTA_GENERAL", "MinX"},
                                    std::pair{"VISTA_GENERAL", "MaxX"}, std::pair{"VISTA_GENERAL", "MinY"},
                                    std::pair{"VISTA_GENERAL", "MaxY"}, std::pair{"VECTOR_1", "Fitxer"},
                                    std::pair{"VECTOR_2", "Fitxer"}, std::pair{"VECTOR_3", "Fitxer"}}) {
            char b[512];
            LlegeixCadenaINI(seccio, clau, "<none>", b, sizeof b, mapa.c_str());
            // Bounds as numbers, files by their names.
            std::string v = b;
            if (!strcmp(seccio, "VISTA_GENERAL")) v = FormataNombre(std::stod(v));
            else if (v.find_last_of("\\/") != std::string::npos) v = v.substr(v.find_last_of("\\/") + 1);
            claus += std::string(seccio) + "." + clau + "=" + v + "\n";
        }
        OblidaFitxerINI(mapa.c_str());
        return claus;
    }
};

TEST_F(RetallMapa, PoligonsSeleccionatsComLaCapaQueNomeselsTe)
{
    if (!imgtest::HiHaGdal({"ogr2ogr"})) return;
    // Three squares, classes 1, 2 and 3; a map over each.
    Shapefile("zones", SHPT_POLYGON,
              {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}},
               {{20, 0}, {20, 10}, {30, 10}, {30, 0}, {20, 0}},
               {{40, 20}, {40, 30}, {50, 30}, {50, 20}, {40, 20}}});
    ASSERT_TRUE(fs::exists(dir + "/zones.pol"));
    Mapa("m1", 0, 10, 0, 10);
    Mapa("m2", 21, 29, 1, 9);
    Mapa("m3", 41, 49, 21, 29);
    const std::string seleccio = Mosaic({"m1", "m2", "m3"}, "zones.pol", "COND1_CAMP=CLASSE\nCOND1_OP=GT\nCOND1_VALOR=1\n", "a");
    EXPECT_EQ(seleccio, Mosaic({"m1", "m2", "m3"}, Tria("zones", "CLASSE > 1", "tria"), "", "b"));
    // The first map lies outside the two squares chosen.
    EXPECT_EQ(seleccio, "VISTA.ordre=VECTOR_1,VECTOR_2\nVISTA_GENERAL.MinX=20\nVISTA_GENERAL.MaxX=50\nVISTA_GENERAL.MinY=0\n"
                        "VISTA_GENERAL.MaxY=30\nVECTOR_1.Fitxer=m2.vec\nVECTOR_2.Fitxer=m3.vec\nVECTOR_3.Fitxer=<none>\n");
    // One square chosen by a condition on its class: only its map.
    const std::string una = Mosaic({"m1", "m2", "m3"}, "zones.pol", "COND1_CAMP=CLASSE\nCOND1_OP=EQ\nCOND1_VALOR=1", "c");
    EXPECT_NE(una.find("VISTA.ordre=VECTOR_1\n"), std::string::npos) << una;
    EXPECT_NE(una.find("VISTA_GENERAL.MaxX=10\n"), std::string::npos) << una;
    EXPECT_NE(una.find("VECTOR_1.Fitxer=m1.vec\n"), std::string::npos) << una;
    EXPECT_EQ(Mosaic({"m1", "m2", "m3"}, "zones.pol", "COND1_CAMP=CLASSE\nCOND1_OP=NO_EQ\nCOND1_VALOR=1", "d"),
              Mosaic({"m1", "m2", "m3"}, Tria("zones", "CLASSE <> 1", "tria2"), "", "e"));
    // Equal to a blank value, or to 2: the record of polygon 0 (the outside of the layer), which has no class,
    // does not widen the envelope; only the square counts, as in the shapefile.
    EXPECT_EQ(Mosaic({"m1", "m2", "m3"}, "zones.pol",
                     "COND1_CAMP=CLASSE\nCOND1_OP=EQ\nCOND1_VALOR=\nCOND1_NEXE=OR\nCOND1_PRIOR=1\n"
                     "COND2_CAMP=CLASSE\nCOND2_OP=EQ\nCOND2_VALOR=2\n",
                     "f"),
              Mosaic({"m1", "m2", "m3"}, Tria("zones", "CLASSE = 2", "tria3"), "", "g"));
    EXPECT_EQ(imgtest::Caixes(), std::vector<std::string>{});
}

TEST_F(RetallMapa, AtributsQueNoTrienCapPoligon)
{
    Shapefile("zones", SHPT_POLYGON, {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}});
    Shapefile("linies", SHPT_ARC, {{{0, 0}, {10, 10}}});
    Mapa("m1", 0, 10, 0, 10);
    const std::string res = Mosaic({"m1"}, "zones.pol", "COND1_CAMP=CLASSE\nCOND1_OP=EQ\nCOND1_VALOR=5", "a");
    EXPECT_EQ(res.rfind("failed: Cannot generate any clip frame from the file", 0), 0u) << res;
    EXPECT_EQ(Mosaic({"m1"}, "zones.pol", "CLASSE=1", "b"), "failed: Parameter 'CLASSE=1' is incorrect.");
    // Only polygons are chosen by an attribute.
    EXPECT_EQ(Mosaic({"m1"}, "linies.arc", "COND1_CAMP=CLASSE\nCOND1_OP=EQ\nCOND1_VALOR=1", "c"),
              "failed: Wrong file extension 'arc'.");
    tvtest::User().boxes.clear();
    EXPECT_EQ(Mosaic({"m1"}, "zones.pol", "COND1_CAMP=ALTURA\nCOND1_OP=GT\nCOND1_VALOR=4", "d").rfind("failed: ", 0), 0u);
    // One box: the field named, no internal error after it.
    EXPECT_EQ(imgtest::Caixes(), std::vector<std::string>{"Wrong access to field (ALTURA)"});
    for (const char *f : {"a", "b", "c", "d"}) EXPECT_FALSE(fs::exists(dir + "/" + f + ".qxz")) << f;
}

TEST_F(Retall, CapaQueNoEsVectorRefusada)
{
    DADES_RASTERITZACIO d{};
    EXPECT_EQ(ObreRasteritzacio(&d, "x.txt", nullptr, 0), 1);
    EXPECT_EQ(imgtest::Caixa(), "This program cannot consider 'x.txt' as a valid file name.");
}

TEST_F(Retall, MosaicRetallatPerPoligonsComGdalRasterize)
{
    if (!imgtest::HiHaGdal({"gdal_rasterize"})) return;
    Poligons();
    // One input of 7 everywhere over the polygons.
    Capa c = {"a.img", 1, 12, 10, 990, 1990, 10, std::vector<double>(120, 7)};
    mosaictest::Escriu(dir, c);
    mosaictest::Parametres par(dir, {c}, "m.img");
    std::string capa = tvtest::W(dir + "/retall.pol");
    par.p.mode_ambit = AMBIT_MOSAIC_RETALL;
    par.p.capa_retall = capa.data();
    ASSERT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
    // The polygons' envelope snapped outward to the input's grid: 1010..1100 x 2000..2080.
    METADADES_CAPA *md = nullptr;
    const DESCRIPCIO_BANDA *b = mosaictest::BandaREL(dir + "/m.img", &md);
    ASSERT_NE(b, nullptr) << imgtest::Caixa();
    EXPECT_EQ(b->DescEspacial.env.MinX, 1010);
    EXPECT_EQ(b->DescEspacial.env.MaxX, 1100);
    EXPECT_EQ(b->DescEspacial.env.MinY, 2000);
    EXPECT_EQ(b->DescEspacial.env.MaxY, 2080);
    AlliberaMetadades(md);
    const std::vector<double> gdal = Gdal(1010, 2000, 1100, 2080);
    ASSERT_EQ(gdal.size(), 72u);
    std::vector<double> esperat;
    for (double g : gdal) esperat.push_back(g == 1 ? 7 : 0);
    EXPECT_EQ(mosaictest::Valors(1, tvtest::ReadFile(dir + "/m.img")), esperat);
}

TEST_F(Retall, RetallRasterRefusat)
{
    Capa c = {"a.img", 1, 2, 2, 1000, 2000, 10, {1, 2, 3, 4}};
    mosaictest::Escriu(dir, c);
    mosaictest::Parametres par(dir, {c}, "m.img");
    std::string capa = tvtest::W(dir + "/a.img");
    par.p.mode_ambit = AMBIT_MOSAIC_RETALL;
    par.p.capa_retall = capa.data();
    EXPECT_EQ(FesMosaic(&par.p), 1);
    EXPECT_EQ(imgtest::Caixa(), "Still not implemented. --> Raster!");
    EXPECT_FALSE(fs::exists(dir + "/m.img"));
}

TEST_F(Retall, LiniesDinsLesCellesQueTocaGdalRasterizeAt)
{
    if (!imgtest::HiHaGdal({"gdal_rasterize"})) return;
    Shapefile("linies", SHPT_ARC, kLiniesRetall);
    ASSERT_TRUE(fs::exists(dir + "/linies.arc"));
    const std::vector<double> v = Rasteritza(dir + "/linies.arc", {990, 1110, 1990, 2090}, 12, 10, 10);
    const std::vector<double> tocades = GdalShp(dir + "/linies.shp", 990, 1990, 1110, 2090, 10, "-at");
    const std::vector<double> bresenham = GdalShp(dir + "/linies.shp", 990, 1990, 1110, 2090, 10);
    ASSERT_EQ(v.size(), 120u);
    ASSERT_EQ(tocades.size(), 120u);
    ASSERT_EQ(bresenham.size(), 120u);
    // Every cell marked is one the lines pass through, and every line marks at least as many cells as its
    // cells counted along its longer axis, like the Bresenham walk.
    for (size_t k = 0; k < v.size(); k++) EXPECT_TRUE(v[k] == 0 || tocades[k] == 1) << "cell " << k / 12 << "," << k % 12;
    size_t n = 0, nb = 0;
    for (size_t k = 0; k < v.size(); k++) {
        n += v[k] == 1;
        nb += bresenham[k] == 1;
    }
    EXPECT_GE(n, nb * 9 / 10) << Graella(v, 12) << "\n" << Graella(bresenham, 12);
}

TEST_F(Retall, LiniesHoritzontalsIVerticalsComGdalRasterize)
{
    if (!imgtest::HiHaGdal({"gdal_rasterize"})) return;
    // Along the axes the three rules agree: every cell the line passes through.
    Shapefile("eixos", SHPT_ARC, {kLiniesRetall[0], kLiniesRetall[1], {{1091, 2072}, {1091, 1994}}, {{996, 2017}, {1106, 2017}}});
    const std::vector<double> v = Rasteritza(dir + "/eixos.arc", {990, 1110, 1990, 2090}, 12, 10, 10);
    EXPECT_EQ(v, GdalShp(dir + "/eixos.shp", 990, 1990, 1110, 2090, 10));
    EXPECT_EQ(v, GdalShp(dir + "/eixos.shp", 990, 1990, 1110, 2090, 10, "-at"));
}

TEST_F(Retall, LiniaDiagonalPerCentresDeCella)
{
    // A flat segment between two cell centres on a 4 x 4 grid of unit cells: in each column the row whose
    // band holds the line at the column's centre, the last centre (3.5) left to the end vertex; and a steep
    // one, one cell per row. gdal_rasterize gives the same cells here.
    Vec("diag", "line", {{{0.5, 0.5}, {3.5, 2.5}}, {{0.25, 3.75}, {0.75, 1.25}}});
    EXPECT_EQ(Graella(Rasteritza(dir + "/diag.vec", {0, 4, 0, 4}, 4, 4, 1), 4), "#...\n"
                                                                                 "#..#\n"
                                                                                 "###.\n"
                                                                                 "#...\n");
}

TEST_F(Retall, LiniaEmpinadaOnGdalRasterizeDifereix)
{
    // A steep segment marks in each row the column holding it at the row's centre line: x(y) = 1011 +
    // (2086 - y) * 23 / 74 gives 1017.53 (column 2) at the centre of row 2, where gdal_rasterize's walk
    // between the end cells takes column 3.
    const std::vector<std::vector<PUNT_2D>> linia = {{{1011, 2086}, {1034, 2012}}};
    Vec("empinada", "line", linia);
    const std::vector<double> v = Rasteritza(dir + "/empinada.vec", {990, 1050, 2000, 2090}, 6, 9, 10);
    EXPECT_EQ(Graella(v, 6), "..#...\n"
                             "..#...\n"
                             "..#...\n"
                             "...#..\n"
                             "...#..\n"
                             "...#..\n"
                             "...#..\n"
                             "....#.\n"
                             "......\n");
    if (!imgtest::HiHaGdal({"gdal_rasterize"})) return;
    Shapefile("empinada_shp", SHPT_ARC, linia);
    const std::vector<double> gdal = GdalShp(dir + "/empinada_shp.shp", 990, 2000, 1050, 2090, 10);
    ASSERT_EQ(gdal.size(), 54u);
    EXPECT_EQ(gdal[2 * 6 + 2], 0);
    EXPECT_EQ(gdal[2 * 6 + 3], 1);
}

TEST_F(Retall, PuntsINodesComGdalRasterize)
{
    if (!imgtest::HiHaGdal({"gdal_rasterize"})) return;
    // Points inside cells and on column edges (a left edge belongs to the cell, as in gdal_rasterize).
    Shapefile("punts", SHPT_POINT, {{{1003, 2035}}, {{1050, 2061}}, {{1099.5, 2002}}, {{990, 2089}}, {{1200, 2050}}});
    ASSERT_TRUE(fs::exists(dir + "/punts.pnt"));
    EXPECT_EQ(Rasteritza(dir + "/punts.pnt", {990, 1110, 1990, 2090}, 12, 10, 10),
              GdalShp(dir + "/punts.shp", 990, 1990, 1110, 2090, 10));
    // The nodes of a line layer are the ends of its lines.
    Shapefile("xarxa", SHPT_ARC, {kLiniesRetall[2], kLiniesRetall[3]});
    ASSERT_TRUE(fs::exists(dir + "/xarxa.nod"));
    Shapefile("extrems", SHPT_POINT, {{kLiniesRetall[2].front()}, {kLiniesRetall[2].back()}, {kLiniesRetall[3].front()},
                                      {kLiniesRetall[3].back()}});
    EXPECT_EQ(Rasteritza(dir + "/xarxa.nod", {990, 1110, 1990, 2090}, 12, 10, 10),
              GdalShp(dir + "/extrems.shp", 990, 1990, 1110, 2090, 10));
}

TEST_F(Retall, PuntSobreLaVoraInferiorDUnaFila)
{
    // y = 2 is the lower edge of row 0 (band [2, 3)) of a grid 0..3: the point belongs to row 0, where
    // gdal_rasterize puts it in row 1. x = 1 is the left edge of column 1, in both.
    Vec("vora", "point", {{{1, 2}}, {{2.5, 0.5}}});
    EXPECT_EQ(Graella(Rasteritza(dir + "/vora.vec", {0, 3, 0, 3}, 3, 3, 1), 3), ".#.\n"
                                                                                 "...\n"
                                                                                 "..#\n");
    if (!imgtest::HiHaGdal({"gdal_rasterize"})) return;
    Shapefile("vora_shp", SHPT_POINT, {{{1, 2}}, {{2.5, 0.5}}});
    EXPECT_EQ(Graella(GdalShp(dir + "/vora_shp.shp", 0, 0, 3, 3, 1), 3), "...\n"
                                                                           ".#.\n"
                                                                           "..#\n");
}

TEST_F(Retall, CapesVecComLesBinaries)
{
    if (!imgtest::HiHaGdal({"gdal_rasterize"})) return;
    // The same lines and polygons as ASCII layers give the cells of the binary layers and of gdal_rasterize.
    Shapefile("linies", SHPT_ARC, kLiniesRetall);
    Vec("linies_vec", "line", kLiniesRetall);
    EXPECT_EQ(Rasteritza(dir + "/linies_vec.vec", {990, 1110, 1990, 2090}, 12, 10, 10),
              Rasteritza(dir + "/linies.arc", {990, 1110, 1990, 2090}, 12, 10, 10));
    // The square with its hole (two rings of one identifier) and the triangle of Poligons().
    Poligons();
    tvtest::WriteFile(dir + "/poligons_vec.vec", "1 5\n1013 2007\n1013 2061\n1067 2061\n1067 2007\n1013 2007\n"
                                                 "1 5\n1031 2024\n1049 2024\n1049 2043\n1031 2043\n1031 2024\n"
                                                 "2 4\n1072 2012\n1081 2077\n1098 2033\n1072 2012\n0 0\n");
    const ENVOLUPANT env = {1013, 1098, 2007, 2077};
    ASSERT_EQ(EscriuDocVectorAnell(tvtest::W(dir + "/poligons_vec.vec").c_str(), &env, "polygon", "plane", "m"), 0);
    EXPECT_EQ(Rasteritza(dir + "/poligons_vec.vec", {990, 1110, 1990, 2090}, 12, 10, 10), Gdal(990, 1990, 1110, 2090));
}

TEST_F(Retall, VecDObjecteDesconegutRefusat)
{
    Vec("estrany", "surface", {{{0, 0}, {1, 1}}});
    DADES_RASTERITZACIO d{};
    EXPECT_EQ(ObreRasteritzacio(&d, tvtest::W(dir + "/estrany.vec").c_str(), nullptr, 0), 1);
    EXPECT_EQ(imgtest::Caixa().rfind("Object type must be", 0), 0u) << imgtest::Caixa();
    AlliberaRasteritzacio(&d);
}

TEST_F(Retall, VecAmbUnVertexIllegibleFalla)
{
    // The second feature's vertex line is not a pair of numbers: the reading fails after its message,
    // rather than ending there as if the file were over.
    tvtest::WriteFile(dir + "/trencada.vec", "1 2\n0 0.5\n2 0.5\n2 2\n1 1\nx y\n0 0\n");
    const ENVOLUPANT env = {0, 2, 0.5, 1};
    ASSERT_EQ(EscriuDocVectorAnell(tvtest::W(dir + "/trencada.vec").c_str(), &env, "line", "plane", "m"), 0);
    DADES_RASTERITZACIO d{};
    d.valoracio = 'q';
    ASSERT_EQ(ObreRasteritzacio(&d, tvtest::W(dir + "/trencada.vec").c_str(), nullptr, 0), 0) << imgtest::Caixa();
    EXPECT_EQ(RasteritzaCapa(&d), 1);
    EXPECT_EQ(imgtest::Caixa(), "Error reading original file.");
    AlliberaRasteritzacio(&d);
}

TEST_F(Retall, MosaicRetallatPerLiniesComLaRasteritzacio)
{
    if (!imgtest::HiHaGdal({"gdal_rasterize"})) return;
    Shapefile("linies", SHPT_ARC, {kLiniesRetall[0], kLiniesRetall[1]});
    Capa c = {"a.img", 1, 12, 10, 990, 1990, 10, std::vector<double>(120, 7)};
    mosaictest::Escriu(dir, c);
    mosaictest::Parametres par(dir, {c}, "m.img");
    std::string capa = tvtest::W(dir + "/linies.arc");
    par.p.mode_ambit = AMBIT_MOSAIC_RETALL;
    par.p.capa_retall = capa.data();
    ASSERT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
    // The lines' envelope 1003..1087 x 2004..2083 snapped outward to the input's grid: 1000..1090 x 2000..2090.
    METADADES_CAPA *md = nullptr;
    const DESCRIPCIO_BANDA *b = mosaictest::BandaREL(dir + "/m.img", &md);
    ASSERT_NE(b, nullptr) << imgtest::Caixa();
    EXPECT_EQ(b->DescEspacial.env.MinX, 1000);
    EXPECT_EQ(b->DescEspacial.env.MaxX, 1090);
    EXPECT_EQ(b->DescEspacial.env.MinY, 2000);
    EXPECT_EQ(b->DescEspacial.env.MaxY, 2090);
    AlliberaMetadades(md);
    std::vector<double> esperat;
    for (double g : GdalShp(dir + "/linies.shp", 1000, 2000, 1090, 2090, 10)) esperat.push_back(g == 1 ? 7 : 0);
    EXPECT_EQ(mosaictest::Valors(1, tvtest::ReadFile(dir + "/m.img")), esperat);
}

}  // namespace
}  // namespace mosaic_retall_prova
