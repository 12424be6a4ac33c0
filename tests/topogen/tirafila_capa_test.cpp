// The rasterisation driver on layers imported from shapefiles, against gdal_rasterize on the same
// shapefiles: polygons (holes, an island in a hole, polygons smaller than a cell, vertices on cell edges, a
// feature outside the grid) by the value of an attribute, in metres and in degrees; lines marking every cell
// they cross against -at; points. Then the value modes (equal to a text, rescaled, categories of a text
// field, a constant), the output type chosen for "auto", values refused by the type, and the failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <shapefil.h>

#include "metadata/catgoria.h"
#include "metadata/docdvc.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "rel/odbc_dbf.h"
#include "testenv.h"
#include "topogen/tirafila.h"
#include "dbf/f_dbf.h"
#include "dbf/fdbf_inc.h"
#include "general/copiafit.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "vector/LibTop.h"
#include "vector/envanells.h"
#include "vector/importshp.h"

namespace tirafila_capa_prova {
namespace {

namespace fs = std::filesystem;

struct Objecte {
    std::vector<std::vector<PUNT_2D>> parts;
    int classe;
    const char *nom;
};

class CapaTirafila : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        dir = tvtest::NewFolder("capa_tirafila");
        InicialitzaContextTirafila(&ct);
    }
    void TearDown() override
    {
        AlliberaContextTirafila(&ct);
        fs::remove_all(dir);
    }
    static std::string Caixes()
    {
        std::string s;
        for (auto &b : tvtest::User().boxes) s += b.text + ";";
        return s;
    }
    // A shapefile "<nom>.shp" with the fields CLASSE (integer) and NOM (text), imported as the layer
    // "<nom>" of its kind; the layer's name with its extension.
    std::string Shapefile(const std::string &nom, int tipus, const std::vector<Objecte> &objectes)
    {
        const std::string shp = dir + "/" + nom;
        SHPHandle h = SHPCreate(shp.c_str(), tipus);
        EXPECT_NE(h, nullptr);
        for (const Objecte &o : objectes) {
            std::vector<double> x, y;
            std::vector<int> parts;
            for (const auto &p : o.parts) {
                parts.push_back((int)x.size());
                for (const PUNT_2D &q : p) {
                    x.push_back(q.x);
                    y.push_back(q.y);
                }
            }
            SHPObject *s = SHPCreateObject(tipus, -1, (int)parts.size(), parts.data(), nullptr, (int)x.size(), x.data(),
                                           y.data(), nullptr, nullptr);
            SHPWriteObject(h, -1, s);
            SHPDestroyObject(s);
        }
        SHPClose(h);
        DBFHandle d = DBFCreate(shp.c_str());
        DBFAddField(d, "CLASSE", FTInteger, 6, 0);
        DBFAddField(d, "NOM", FTString, 10, 0);
        for (size_t i = 0; i < objectes.size(); i++) {
            DBFWriteIntegerAttribute(d, (int)i, 0, objectes[i].classe);
            DBFWriteStringAttribute(d, (int)i, 1, objectes[i].nom);
        }
        DBFClose(d);
        PETICIO_IMPORTACIO_SHP p{};
        p.Escala = 1.0;
        const std::string nom_shp = tvtest::W(shp);
        std::string sortida = tvtest::W(shp);
        p.NomShp = nom_shp.c_str();
        p.NomSortida = sortida.data();
        EXPECT_EQ(ImportaShapefile(&p, 0, 0, nullptr), 0) << Caixes();
        const char *ext = tipus == SHPT_POLYGON ? ".pol" : tipus == SHPT_ARC ? ".arc" : ".pnt";
        EXPECT_TRUE(fs::exists(shp + ext)) << shp + ext;
        return tvtest::W(shp) + ext;
    }
    // gdal_rasterize of the shapefile over the grid: `opcions` chooses the value (-a CLASSE, -burn 1), 0 where
    // nothing was burnt.
    std::vector<double> Gdal(const std::string &nom, const char *opcions, double x0, double y0, int32_t C, int32_t R,
                             double c)
    {
        fs::remove(dir + "/gdal.raw");
        char ordre[2048];
        snprintf(ordre, sizeof ordre,
                 "gdal_rasterize -q %s -init 0 -ot Float64 -of ENVI -te %.17g %.17g %.17g %.17g -ts %d %d '%s' '%s' 2>&1",
                 opcions, x0, y0, x0 + C * c, y0 + R * c, (int)C, (int)R, (dir + "/" + nom + ".shp").c_str(),
                 (dir + "/gdal.raw").c_str());
        const std::string sortida = tvtest::CommandOutput(ordre);
        const std::string bytes = tvtest::ReadFile(dir + "/gdal.raw");
        std::vector<double> v(bytes.size() / 8);
        if (!v.empty()) memcpy(v.data(), bytes.data(), v.size() * 8);
        EXPECT_EQ(v.size(), (size_t)C * R) << ordre << "\n" << sortida;
        return v;
    }
    // The set-up with the grid (type, origin, columns, rows, cell) the caller then adjusts.
    void Inicia(const std::string &capa, const char *tipus, double x0, double y0, int32_t C, int32_t R, double c)
    {
        AlliberaContextTirafila(&ct);
        InicialitzaContextTirafila(&ct);
        ASSERT_EQ(IniciaContextTirafila(&ct, capa.c_str()), 0) << Caixes();
        DOC_RASTER *d = ct.doc;
        strcpy(d->TipusDades, tipus);
        if (strcmp(tipus, "auto") != 0) {
            ASSERT_EQ(InterpretaTipusDadesDocRaster(d), 0);
        }
        d->MinX = x0;
        d->MinY = y0;
        d->MaxX = x0 + C * c;
        d->MaxY = y0 + R * c;
        d->columnes = C;
        d->files = R;
        d->AmpladaCella = d->AlcadaCella = c;
    }
    // The driver, then every row from the top: the values written, 0 where nothing was.
    std::vector<double> Files()
    {
        std::vector<double> v;
        EXPECT_EQ(RasteritzaCapa(&ct), 0) << Caixes();
        const int32_t C = ct.doc->columnes, R = ct.doc->files;
        std::vector<double> fila(C);
        ct.fila = fila.data();
        for (int32_t r = 0; r < R; r++) {
            std::fill(fila.begin(), fila.end(), NODATA_TIRAFILA);
            EXPECT_EQ(ProcessaFilaTirafila(&ct, r), 0) << Caixes();
            for (double x : fila) v.push_back(x == NODATA_TIRAFILA ? 0 : x);
        }
        FinalitzaTirafila(&ct);
        ct.fila = nullptr;
        return v;
    }
    static std::string Diferencies(const std::vector<double> &a, const std::vector<double> &b, int32_t C)
    {
        std::string s;
        for (size_t k = 0; k < a.size() && k < b.size(); k++)
            if (a[k] != b[k]) s += "(" + std::to_string(k / C) + "," + std::to_string(k % C) + "): " + std::to_string(a[k]) +
                                   " vs " + std::to_string(b[k]) + "\n";
        return s;
    }
    // Polygons on a grid of 14 x 14 cells of 10 from the origin, moved by (x0, y0) and scaled by k: a
    // square with a hole holding an island, a triangle with a vertex on a cell centre, two polygons smaller
    // than a cell (one over a centre, one between centres), a rectangle on cell edges and one outside.
    static std::vector<Objecte> Poligons(double x0, double y0, double k)
    {
        auto P = [&](std::vector<std::vector<PUNT_2D>> anells) {
            for (auto &a : anells)
                for (PUNT_2D &p : a) p = {x0 + k * p.x, y0 + k * p.y};
            return anells;
        };
        // Outer rings clockwise, holes counter-clockwise.
        return {
            {P({{{12, 12}, {12, 68}, {68, 68}, {68, 12}, {12, 12}}, {{28, 28}, {52, 28}, {52, 52}, {28, 52}, {28, 28}}}), 3, "oak"},
            {P({{{33, 33}, {33, 47}, {47, 47}, {47, 33}, {33, 33}}}), 7, "ash"},
            {P({{{75, 15}, {85, 66}, {97, 22}, {75, 15}}}), 12, "elm"},
            {P({{{101, 101}, {101, 103}, {103, 103}, {103, 101}, {101, 101}}}), 40, "fir"},
            {P({{{124, 124}, {124, 126.5}, {126.5, 126.5}, {126.5, 124}, {124, 124}}}), 41, "ash"},
            {P({{{0, 80}, {0, 100}, {20, 100}, {20, 80}, {0, 80}}}), 200, "yew"},
            {P({{{500, 500}, {500, 520}, {520, 520}, {520, 500}, {500, 500}}}), 9, "box"},
        };
    }

    std::string dir;
    tvtest::ResWorkFolder res_;
    CONTEXT_TIRAFILA ct;
};

TEST_F(CapaTirafila, PoligonsPerAtributComGdalRasterize)
{
    struct Cas {
        const char *nom;
        double x0, y0, k;
    } casos[] = {{"metres", 0, 0, 1}, {"graus", 1.5, 41.2, 0.001}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        const std::string capa = Shapefile(c.nom, SHPT_POLYGON, Poligons(c.x0, c.y0, c.k));
        const std::vector<double> gdal = Gdal(c.nom, "-a CLASSE", c.x0, c.y0, 14, 14, 10 * c.k);
        Inicia(capa, "integer", c.x0, c.y0, 14, 14, 10 * c.k);
        ct.flags = TIRAFILA_SOBREESCRIU | TIRAFILA_CENTRE;
        ct.cami_valor = "CLASSE";
        const std::vector<double> v = Files();
        EXPECT_EQ(Diferencies(v, gdal, 14), "");
        // The island in the hole and the small polygon over a centre are drawn; the one between centres not.
        EXPECT_EQ(std::count(v.begin(), v.end(), 7.0), 4);
        EXPECT_EQ(std::count(v.begin(), v.end(), 41.0), 1);
        EXPECT_EQ(std::count(v.begin(), v.end(), 40.0), 0);
        EXPECT_EQ(ct.n_fora, 1);
        EXPECT_EQ(ct.n_rebutjades, 0);
        EXPECT_EQ(Caixes(), "");
        // The table holds the polygons that met the grid, each with its attribute.
        std::vector<double> valors;
        for (uint32_t i = 0; i < ct.n_entitats; i++) valors.push_back(ct.entitats[i].valor);
        std::sort(valors.begin(), valors.end());
        EXPECT_EQ(valors, (std::vector<double>{3, 7, 12, 40, 41, 200}));
    }
}

TEST_F(CapaTirafila, LiniesIPuntsComGdalRasterize)
{
    const std::string arcs = Shapefile("linies", SHPT_ARC,
                                       {{{{{3, 5}, {47, 38}, {61, 132}}}, 5, "a"},
                                        {{{{70, 15}, {130, 15}}}, 6, "b"},          // along a row's centre line
                                        {{{{85, 40}, {85, 120}}}, 8, "c"},          // along a column's centre
                                        {{{{100, 3}, {137, 61}}}, 9, "d"}});
    Inicia(arcs, "byte", 0, 0, 14, 14, 10);
    ct.flags = TIRAFILA_SOBREESCRIU | TIRAFILA_TOTES_CELLES;
    ct.cami_valor = "CLASSE";
    std::vector<double> gdal = Gdal("linies", "-at -a CLASSE", 0, 0, 14, 14, 10);
    // Where they differ: the column line's ends lie on row edges (y 40 and 120). A row's band is [bottom,
    // top) here, so an end on an edge belongs to the row above it; gdal_rasterize gives it to the row below.
    ASSERT_EQ(gdal.size(), 196u);
    EXPECT_EQ(gdal[10 * 14 + 8], 8);
    EXPECT_EQ(gdal[1 * 14 + 8], 0);
    gdal[10 * 14 + 8] = 0;
    gdal[1 * 14 + 8] = 8;
    EXPECT_EQ(Diferencies(Files(), gdal, 14), "");

    const std::string punts = Shapefile("punts", SHPT_POINT,
                                        {{{{{3, 5}}}, 1, "a"}, {{{{47.5, 38.2}}}, 2, "b"}, {{{{139.9, 0.1}}}, 3, "c"},
                                         {{{{-5, 70}}}, 4, "d"}});
    Inicia(punts, "byte", 0, 0, 14, 14, 10);
    ct.cami_valor = "CLASSE";
    EXPECT_EQ(Diferencies(Files(), Gdal("punts", "-a CLASSE", 0, 0, 14, 14, 10), 14), "");
    EXPECT_EQ(ct.n_fora, 1);
    EXPECT_EQ(Caixes(), "");
}

// A vertex that is not a number in a layer's file (written by another program: the import refuses them) is
// never turned into a cell: its arc is left out with a message naming it, and the others are drawn as
// gdal_rasterize draws them.
TEST_F(CapaTirafila, VertexNoFinitDeixaLArcDeBanda)
{
    const std::vector<Objecte> bons = {{{{{3, 5}, {47, 38}, {61, 132}}}, 5, "a"}, {{{{70, 15}, {130, 15}}}, 6, "b"}};
    Shapefile("bons", SHPT_ARC, bons);
    for (const double dolent : {std::nan(""), HUGE_VAL}) {
        SCOPED_TRACE(dolent);
        std::vector<Objecte> objectes = bons;
        objectes.push_back({{{{20, 100}, {90, 110}, {120, 60}}}, 9, "c"});
        const std::string arcs = Shapefile("linies", SHPT_ARC, objectes);
        // The middle vertex of the third arc, x, overwritten in the file.
        FILE *f = fopen((dir + "/linies.arc").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        CAPCALERA_VECTOR cap;
        ASSERT_EQ(LlegeixCapcaleraVector(f, "arc", &cap), 0);
        ASSERT_EQ(cap.nElements, 3u);
        REGISTRE_ARC *a = LlegeixArcsVector(f, cap.nElements, "arc", true);
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a[2].N_VERTEXS, 3u);
        const uint64_t offset = a[2].OffsetPrimerVertex + 16;
        free(a);
        ASSERT_EQ(fseek(f, (long)offset, SEEK_SET), 0);
        ASSERT_EQ(fwrite(&dolent, 8, 1, f), 1u);
        fclose(f);
        tvtest::ResetUser();
        Inicia(arcs, "byte", 0, 0, 14, 14, 10);
        ct.flags = TIRAFILA_SOBREESCRIU | TIRAFILA_TOTES_CELLES;
        ct.cami_valor = "CLASSE";
        EXPECT_EQ(Diferencies(Files(), Gdal("bons", "-at -a CLASSE", 0, 0, 14, 14, 10), 14), "");
        EXPECT_NE(Caixes().find("Element 2 of "), std::string::npos) << Caixes();
        EXPECT_NE(Caixes().find("linies.arc has a coordinate that is not a finite number: it is left out."), std::string::npos)
            << Caixes();
    }
}

TEST_F(CapaTirafila, ModesDeValor)
{
    const std::string capa = Shapefile("modes", SHPT_POLYGON, Poligons(0, 0, 1));
    const std::vector<double> classe = Gdal("modes", "-a CLASSE", 0, 0, 14, 14, 10);
    auto Esperat = [&](auto f) {
        std::vector<double> e;
        for (double g : classe) e.push_back(g == 0 ? 0 : f(g));
        return e;
    };
    // Mode 0 with the text "12": 1 where the field equals it, 0 elsewhere (written: 0 is a value); with
    // flag 0x8 the others are dropped.
    Inicia(capa, "byte", 0, 0, 14, 14, 10);
    ct.flags = TIRAFILA_SOBREESCRIU | TIRAFILA_CENTRE;
    ct.cami_valor = "CLASSE";
    ct.text_valor = "12";
    std::vector<double> v = Files();
    EXPECT_EQ(Diferencies(v, Esperat([](double g) { return g == 12 ? 1.0 : 0.0; }), 14), "");
    Inicia(capa, "byte", 0, 0, 14, 14, 10);
    ct.flags = TIRAFILA_SOBREESCRIU | TIRAFILA_CENTRE | TIRAFILA_DESCARTA_DIFERENTS;
    ct.cami_valor = "CLASSE";
    ct.text_valor = "12";
    ct.mode_valor = 1;
    v = Files();
    EXPECT_EQ(Diferencies(v, Esperat([](double g) { return g == 12 ? 0.0 : 1.0; }), 14), "");
    EXPECT_EQ(ct.n_rebutjades, 1);

    // Rescaled from 0..255 onto 0..25.5.
    Inicia(capa, "real", 0, 0, 14, 14, 10);
    ct.flags = TIRAFILA_SOBREESCRIU | TIRAFILA_CENTRE | TIRAFILA_REESCALA;
    ct.cami_valor = "CLASSE";
    ct.rang[0] = 0, ct.rang[1] = 255, ct.rang[2] = 0, ct.rang[3] = 25.5;
    v = Files();
    const std::vector<double> e = Esperat([](double g) { return g * 0.1; });
    for (size_t k = 0; k < v.size(); k++) EXPECT_NEAR(v[k], e[k], 1e-12) << k;

    // Categories of the text field: its distinct texts sorted, each its own number and legend entry.
    Inicia(capa, "auto", 0, 0, 14, 14, 10);
    ct.flags = TIRAFILA_SOBREESCRIU | TIRAFILA_CENTRE;
    ct.cami_valor = "NOM";
    ct.mode_valor = 'p';
    v = Files();
    // ash 0, box 1, elm 2, fir 3, oak 4, yew 5.
    EXPECT_EQ(Diferencies(v, Esperat([](double g) {
                              return g == 3 ? 4.0 : g == 7 || g == 41 ? 0.0 : g == 12 ? 2.0 : g == 40 ? 3.0 : 5.0;
                          }), 14),
              "");
    EXPECT_STREQ(ct.doc->TipusDades, "byte-RLE");
    ASSERT_GE(ct.doc->nCategories, 6);
    EXPECT_STREQ(ct.doc->categories[0], "ash");
    EXPECT_STREQ(ct.doc->categories[4], "oak");
    EXPECT_STREQ(ct.doc->categories[5], "yew");

    // The graphic identifier equal to the text "0" in mode 0 asks for the outer polygon alone, value 1; a
    // layer of independent polygons (as a shapefile's import makes them) has every polygon drawn instead.
    Inicia(capa, "byte", 0, 0, 14, 14, 10);
    ct.flags = TIRAFILA_SOBREESCRIU | TIRAFILA_CENTRE;
    ct.text_valor = "0";
    v = Files();
    EXPECT_EQ(ct.mode_valor, 'q');
    EXPECT_TRUE(ct.flags & TIRAFILA_TOTS_POLIGONS);
    for (uint32_t i = 0; i < ct.n_entitats; i++) EXPECT_EQ(ct.entitats[i].valor, 1);
    EXPECT_EQ(Diferencies(v, Esperat([](double) { return 1.0; }), 14), "");

    // A constant: every feature takes it, and "auto" is settled by it alone.
    Inicia(capa, "auto", 0, 0, 14, 14, 10);
    ct.flags = TIRAFILA_SOBREESCRIU | TIRAFILA_CENTRE | TIRAFILA_CONSTANT;
    ct.constant = 7;
    v = Files();
    EXPECT_EQ(Diferencies(v, Esperat([](double) { return 7.0; }), 14), "");
    EXPECT_STREQ(ct.doc->TipusDades, "byte-RLE");
    EXPECT_EQ(Caixes(), "");
}

// Records selected by conditions (value mode 'r'): only their features, each with its attribute, as
// gdal_rasterize with the same condition as its -where.
TEST_F(CapaTirafila, RegistresSeleccionatsPerCondicions)
{
    const std::string capa = Shapefile("seleccio", SHPT_POLYGON, Poligons(0, 0, 1));
    SELECCIO_REGISTRES s = {};
    s.estat = 0;
    s.condicio[0].taula = CONDICIO_PER_NOM;
    s.condicio[0].camp = CONDICIO_PER_NOM;
    s.condicio[0].NomCamp = strdup("CLASSE");
    s.condicio[0].valor = strdup("10");
    s.condicio[0].operador = GT;
    Inicia(capa, "integer", 0, 0, 14, 14, 10);
    ct.flags = TIRAFILA_SOBREESCRIU | TIRAFILA_CENTRE;
    ct.cami_valor = "CLASSE";
    ct.mode_valor = 'r';
    ct.text_valor = "ignored";
    ct.seleccio = &s;
    ct.n_condicions = 1;
    const std::vector<double> v = Files();
    EXPECT_EQ(Diferencies(v, Gdal("seleccio", "-a CLASSE -where \"CLASSE > 10\"", 0, 0, 14, 14, 10), 14), "");
    EXPECT_EQ(ct.text_valor, nullptr);
    EXPECT_EQ(ct.n_rebutjades, 2);  // classes 3 and 7 in the grid; 9 lies outside
    EXPECT_EQ(Caixes(), "");
    // A selection that keeps nothing is a failure that names the table.
    free(s.condicio[0].valor);
    s.condicio[0].valor = strdup("100000");
    Inicia(capa, "integer", 0, 0, 14, 14, 10);
    ct.cami_valor = "CLASSE";
    ct.mode_valor = 'r';
    ct.seleccio = &s;
    ct.n_condicions = 1;
    EXPECT_EQ(RasteritzaCapa(&ct), 1);
    EXPECT_NE(Caixes().find("Cannot generate any clip frame from the file"), std::string::npos) << Caixes();
    EXPECT_NE(Caixes().find("seleccioP.dbf"), std::string::npos) << Caixes();
    ct.seleccio = nullptr;
    BuidaSeleccioRegistres(&s, 1);
}

TEST_F(CapaTirafila, TipusDeSortidaIValorsForaDelTipus)
{
    const std::string capa = Shapefile("tipus", SHPT_POLYGON, Poligons(0, 0, 1));
    // "auto" from the attribute: 200 is a byte, and so every value.
    Inicia(capa, "auto", 0, 0, 14, 14, 10);
    ct.cami_valor = "CLASSE";
    EXPECT_EQ(RasteritzaCapa(&ct), 0) << Caixes();
    EXPECT_STREQ(ct.doc->TipusDades, "byte-RLE");
    EXPECT_EQ(ct.doc->CodiTipus, -1);
    EXPECT_EQ(ct.doc->BytesFila, 0);
    // Rescaled onto 0..300: 200 becomes 235.29..., not whole: "real-RLE".
    Inicia(capa, "auto", 0, 0, 14, 14, 10);
    ct.flags |= TIRAFILA_REESCALA;
    ct.cami_valor = "CLASSE";
    ct.rang[0] = 0, ct.rang[1] = 255, ct.rang[2] = 0, ct.rang[3] = 300;
    EXPECT_EQ(RasteritzaCapa(&ct), 0) << Caixes();
    EXPECT_STREQ(ct.doc->TipusDades, "real-RLE");
    // Rescaled by 100 onto the integers: 20000 needs "integer-RLE".
    Inicia(capa, "auto", 0, 0, 14, 14, 10);
    ct.flags |= TIRAFILA_REESCALA;
    ct.cami_valor = "CLASSE";
    ct.rang[0] = 0, ct.rang[1] = 1, ct.rang[2] = 0, ct.rang[3] = 100;
    EXPECT_EQ(RasteritzaCapa(&ct), 0) << Caixes();
    EXPECT_STREQ(ct.doc->TipusDades, "integer-RLE");

    // A byte grid rejecting values outside it: doubled, only 200 leaves the byte's range.
    Inicia(capa, "byte", 0, 0, 14, 14, 10);
    ct.flags = TIRAFILA_SOBREESCRIU | TIRAFILA_CENTRE | TIRAFILA_REBUTJA_RANG | TIRAFILA_REESCALA;
    ct.cami_valor = "CLASSE";
    ct.rang[0] = 0, ct.rang[1] = 1, ct.rang[2] = 0, ct.rang[3] = 2;
    std::vector<double> v = Files();
    EXPECT_EQ(std::count(v.begin(), v.end(), 400.0), 0);
    EXPECT_EQ(ct.n_rebutjades, 1);
    // Clamped instead: the byte's no-data value 255 stays free, 400 becomes 254.
    Inicia(capa, "byte", 0, 0, 14, 14, 10);
    ct.flags = TIRAFILA_SOBREESCRIU | TIRAFILA_CENTRE | TIRAFILA_AJUSTA_RANG | TIRAFILA_REESCALA;
    ct.cami_valor = "CLASSE";
    ct.rang[0] = 0, ct.rang[1] = 1, ct.rang[2] = 0, ct.rang[3] = 2;
    v = Files();
    EXPECT_GT(std::count(v.begin(), v.end(), 254.0), 0);
    EXPECT_EQ(std::count(v.begin(), v.end(), 255.0), 0);
    EXPECT_EQ(ct.n_rebutjades, 0);
    EXPECT_EQ(Caixes(), "");
}

TEST_F(CapaTirafila, FallidesDelControlador)
{
    const std::string capa = Shapefile("fallides", SHPT_POLYGON, Poligons(0, 0, 1));
    struct Cas {
        const char *nom;
        uint32_t flags;
        const char *cami;
        int32_t camp;
        int32_t mode;
        const char *caixa;
    } casos[] = {
        // Z values of a layer without them: its arc file is named.
        {"z", TIRAFILA_VALORS_Z, nullptr, -1, MODE_TIRAFILA_POLIGONS,
         "fallides.arc has no altimetric information (Z coordinates are not present)."},
        // A field index on a table of the fourth REL version, which takes paths.
        {"index", 0, nullptr, 1, MODE_TIRAFILA_POLIGONS, "are for a REL1 layer but database relationships"},
        // A field that is not there.
        {"camp", 0, "ABSENT", -1, MODE_TIRAFILA_POLIGONS, ""},
        // A mode without a row worker.
        {"mode", 0, "CLASSE", -1, 13, "Still not implemented."},
        // Bilinear reading needs two rows and two columns.
        {"graella", TIRAFILA_MAJORIA, nullptr, -1, MODE_TIRAFILA_ZONAL_POLIGONS, "Too few rows or columns"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        Inicia(capa, "byte", 0, 0, strcmp(c.nom, "graella") ? 14 : 1, 14, 10);
        ct.mode = c.mode;
        ct.flags = c.flags;
        ct.cami_valor = c.cami;
        ct.camp_valor = c.camp;
        EXPECT_EQ(RasteritzaCapa(&ct), 1);
        EXPECT_NE(Caixes(), "");
        EXPECT_NE(Caixes().find(c.caixa), std::string::npos) << Caixes();
    }
    // Z values of a point layer without the 3-D bit: the point file is named, in the user's language too.
    const std::string punts = Shapefile("punts2d", SHPT_POINT, {{{{{5, 5}}}, 1, "a"}});
    const struct {
        int idioma;
        const char *text;
    } textos[] = {
        {IDIOMA_ANGLES, "punts2d.pnt has no altimetric information (Z coordinates are not present)."},
        {IDIOMA_CATALA, "punts2d.pnt no t\xe9 informaci\xf3 altim\xe8trica (no hi ha coordenades Z)."},
        {IDIOMA_CASTELLA, "punts2d.pnt no tiene informaci\xf3n altim\xe9trica (no hay coordenadas Z)."},
    };
    for (const auto &t : textos) {
        SCOPED_TRACE(t.idioma);
        tvtest::ResetUser();
        ASSERT_EQ(CanviaIdiomaStb(t.idioma), 0);
        Inicia(punts, "byte", 0, 0, 14, 14, 10);
        ct.flags = TIRAFILA_VALORS_Z;
        EXPECT_EQ(RasteritzaCapa(&ct), 1);
        EXPECT_NE(Caixes().find(t.text), std::string::npos) << Caixes();
    }
    ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
}

// A raster of 14 x 14 cells of 10 from the origin, value 100 x row + column + 0.5 (rows from the top), and
// one cell without data; as an ASCII grid for GDAL and as rows for the reading modes.
struct RasterProva {
    std::vector<double> v;
    RasterProva() : v(14 * 14)
    {
        for (int r = 0; r < 14; r++)
            for (int c = 0; c < 14; c++) v[r * 14 + c] = 100.0 * r + c + 0.5;
        v[3 * 14 + 4] = -9999;
    }
    std::string Asc() const
    {
        std::string t = "ncols 14\nnrows 14\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n";
        for (int r = 0; r < 14; r++) {
            for (int c = 0; c < 14; c++) t += FormataText("%g ", v[r * 14 + c]);
            t += "\n";
        }
        return t;
    }
};

// Values at points (mode 7, nearest cell) as gdallocationinfo reads them, then written onto a copy of the
// layer: as Z in its 3-D section and as the field "ATR_RAS" of its table, blank where no value was read.
TEST_F(CapaTirafila, ValorsAPuntsComGdallocationinfoIEscritsALaCapa)
{
    const std::vector<PUNT_2D> punts = {{3, 5}, {47.5, 38.2}, {139.9, 0.1}, {45, 105}, {-5, 70}, {101, 101}};
    std::vector<Objecte> o;
    for (size_t i = 0; i < punts.size(); i++) o.push_back({{{punts[i]}}, (int)i + 1, "p"});
    const std::string capa = Shapefile("pous", SHPT_POINT, o);
    const RasterProva raster;
    tvtest::WriteFile(dir + "/raster.asc", raster.Asc());
    Inicia(capa, "real", 0, 0, 14, 14, 10);
    ct.mode = MODE_TIRAFILA_VALOR_PUNTS;
    ct.flags = TIRAFILA_CENTRE;
    ASSERT_EQ(RasteritzaCapa(&ct), 0) << Caixes();
    EXPECT_EQ(ct.n_fora, 1);
    std::vector<double> fila(14);
    ct.fila = fila.data();
    for (int32_t r = 0; r < 14; r++) {
        for (int c = 0; c < 14; c++) fila[c] = raster.v[r * 14 + c] == -9999 ? NODATA_TIRAFILA : raster.v[r * 14 + c];
        ASSERT_EQ(ProcessaFilaTirafila(&ct, r), 0) << Caixes();
    }
    FinalitzaTirafila(&ct);
    ct.fila = nullptr;
    // Each point's value against gdallocationinfo's (its NODATA cell read as no value).
    std::vector<double> esperat(punts.size(), NODATA_TIRAFILA);
    for (size_t i = 0; i < punts.size(); i++) {
        const std::string t = tvtest::CommandOutput(FormataText("gdallocationinfo -valonly -geoloc '%s' %.17g %.17g 2>&1",
                                                                (dir + "/raster.asc").c_str(), punts[i].x, punts[i].y));
        if (!t.empty() && t.find_first_not_of(" \r\n") != std::string::npos && atof(t.c_str()) != -9999) esperat[i] = atof(t.c_str());
    }
    EXPECT_EQ(esperat[4], NODATA_TIRAFILA);  // outside: gdallocationinfo reads nothing
    EXPECT_EQ(esperat[3], NODATA_TIRAFILA);  // its NODATA cell
    EXPECT_EQ(esperat[5], 310.5);
    ASSERT_EQ(ct.n_entitats, 5u);
    for (uint32_t k = 0; k < ct.n_entitats; k++) {
        const uint32_t u = ct.entitats[k].posicio;
        ASSERT_LT(u, punts.size());
        EXPECT_EQ(ct.entitats[k].valor, esperat[u]) << u;
    }

    // The copy under another name: Z where a value was read, no Z (count 0) where not.
    const std::string sortida = tvtest::W(dir + "/sortida");
    ASSERT_EQ(CopiaFitxer((dir + "/pousT.dbf").c_str(), (dir + "/sortidaT.dbf").c_str(), 1), 0);
    ASSERT_EQ(CopiaFitxer((dir + "/pousT.rel").c_str(), (dir + "/sortidaT.rel").c_str(), 1), 0);
    ct.nom_sortida = strdup(sortida.c_str());
    ct.extensio_sortida = ".pnt";
    ct.decimals_sortida = -1;
    ASSERT_EQ(DrapejaRasterSobreVector(&ct, 1), 0) << Caixes();
    FILE *f = fopen((dir + "/sortida.pnt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    CAPCALERA_VECTOR cap;
    ASSERT_EQ(LlegeixCapcaleraVector(f, ".pnt", &cap), 0);
    EXPECT_TRUE(cap.flags & VEC_3D);
    ASSERT_EQ(cap.nElements, punts.size());
    double zmin, zmax;
    ASSERT_EQ(PosicionaSeccio3DPunts(f, cap.nElements), 0);
    REGISTRE_Z *rz = LlegeixSeccio3DPunts(f, cap.nElements, &zmin, &zmax);
    ASSERT_NE(rz, nullptr);
    for (uint32_t u = 0; u < cap.nElements; u++) {
        SCOPED_TRACE(u);
        if (esperat[u] == NODATA_TIRAFILA) {
            EXPECT_EQ(rz[u].nValors, 0);
            EXPECT_EQ(rz[u].OffsetValors, 0xFFFFFFFFu);
        } else {
            double z = 0;
            ASSERT_EQ(LlegeixZVertexs(&z, f, 1, &rz[u], 0), 0);
            EXPECT_EQ(z, esperat[u]);
        }
    }
    free(rz);
    fclose(f);

    // The field: a name of its own beside an "ATR_RAS" already there, 7 decimals for a real raster.
    ASSERT_EQ(AfegeixCampValorRaster(&ct), 0) << Caixes();
    DBFHandle d = DBFOpen((dir + "/sortidaT.dbf").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    const int camp = DBFGetFieldIndex(d, "ATR_RAS");
    ASSERT_GE(camp, 0);
    int amplada = 0, decimals = 0;
    EXPECT_EQ(DBFGetFieldInfo(d, camp, nullptr, &amplada, &decimals), FTDouble);
    EXPECT_EQ(DBFGetFieldInfo(d, camp, nullptr, &amplada, &decimals), FTDouble);
    EXPECT_EQ(decimals, 7);
    const int id = DBFGetFieldIndex(d, "ID_GRAFIC");
    ASSERT_GE(id, 0);
    for (int r = 0; r < DBFGetRecordCount(d); r++) {
        const int u = DBFReadIntegerAttribute(d, r, id);
        ASSERT_LT(u, (int)punts.size());
        SCOPED_TRACE(u);
        if (esperat[u] == NODATA_TIRAFILA) EXPECT_TRUE(DBFIsAttributeNULL(d, r, camp));
        else EXPECT_NEAR(DBFReadDoubleAttribute(d, r, camp), esperat[u], 1e-7);
    }
    DBFClose(d);
    ASSERT_EQ(AfegeixCampValorRaster(&ct), 0) << Caixes();
    d = DBFOpen((dir + "/sortidaT.dbf").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    EXPECT_GE(DBFGetFieldIndex(d, "ATR_RAS2"), 0);
    DBFClose(d);
    EXPECT_NE(tvtest::ReadFile(dir + "/sortidaT.rel").find("[TAULA_PRINCIPAL:ATR_RAS2]"), std::string::npos);
    EXPECT_EQ(Caixes(), "");

    // A nearest reading of a byte raster gives whole numbers, a bilinear one 7 decimals.
    strcpy(ct.doc->TipusDades, "byte");
    ASSERT_EQ(InterpretaTipusDadesDocRaster(ct.doc), 0);
    ASSERT_EQ(AfegeixCampValorRaster(&ct), 0) << Caixes();
    ct.flags = TIRAFILA_MAJORIA;
    ASSERT_EQ(AfegeixCampValorRaster(&ct), 0) << Caixes();
    d = DBFOpen((dir + "/sortidaT.dbf").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DBFGetFieldInfo(d, DBFGetFieldIndex(d, "ATR_RAS3"), nullptr, &amplada, &decimals), FTInteger);
    EXPECT_EQ(decimals, 0);
    EXPECT_EQ(DBFGetFieldInfo(d, DBFGetFieldIndex(d, "ATR_RAS4"), nullptr, &amplada, &decimals), FTDouble);
    EXPECT_EQ(decimals, 7);
    DBFClose(d);
    ct.flags = TIRAFILA_CENTRE;

    // Values in metres on a grid whose reference units are kilometres: Z written in kilometres.
    strcpy(ct.doc->UnitatsValor, "m");
    strcpy(ct.doc->UnitatsReferencia, "km");
    free(ct.nom_sortida);
    ct.nom_sortida = strdup(tvtest::W(dir + "/km").c_str());
    ASSERT_EQ(DrapejaRasterSobreVector(&ct, 1), 0) << Caixes();
    f = fopen((dir + "/km.pnt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(LlegeixCapcaleraVector(f, ".pnt", &cap), 0);
    ASSERT_EQ(PosicionaSeccio3DPunts(f, cap.nElements), 0);
    rz = LlegeixSeccio3DPunts(f, cap.nElements, &zmin, &zmax);
    ASSERT_NE(rz, nullptr);
    double z = 0;
    ASSERT_EQ(LlegeixZVertexs(&z, f, 1, &rz[5], 0), 0);
    EXPECT_DOUBLE_EQ(z, 0.3105);
    free(rz);
    fclose(f);

    // Only point layers take the field.
    ct.extensio = ".arc";
    EXPECT_EQ(AfegeixCampValorRaster(&ct), 1);
    EXPECT_NE(Caixes().find("Still not implemented."), std::string::npos);
}

// Values read cell by cell from a raster with a legend are its codes: the new field gets the legend as its
// category table "<output>.dbf" (one record per category with a text, read back by shapelib), and the
// output layer's REL associates the table with the field by its code. A cell without data gives the flag
// value. Interpolated values and a raster without a legend make no table.
TEST_F(CapaTirafila, CampValorRasterAmbLlegendaTeTaulaDeCategories)
{
    const std::vector<PUNT_2D> punts = {{5, 5}, {15, 5}, {25, 5}, {500, 500}, {14, 6}};
    std::vector<Objecte> o;
    for (size_t i = 0; i < punts.size(); i++) o.push_back({{{punts[i]}}, (int)i + 1, "p"});
    const std::string capa = Shapefile("usos", SHPT_POINT, o);
    struct Cas {
        const char *nom;
        uint32_t flags;
        bool llegenda, taula;
    } casos[] = {
        {"nearest", TIRAFILA_CENTRE, true, true},
        {"fourth kernel", TIRAFILA_MAJORIA_CENTRE, true, true},
        {"bilinear", TIRAFILA_MAJORIA, true, false},
        {"without a legend", TIRAFILA_CENTRE, false, false},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        // Each case writes a layer of its own.
        const std::string nom = std::string("usos_") + std::to_string(&c - casos), sortida = tvtest::W(dir + "/" + nom);
        Inicia(capa, "byte", 0, 0, 3, 2, 10);
        ct.mode = MODE_TIRAFILA_VALOR_PUNTS;
        ct.flags = TIRAFILA_CENTRE;
        if (c.llegenda) {
            ASSERT_EQ(AssignaCategoriaDocRaster(ct.doc, "Aigua", 0, 0), 0);
            ASSERT_EQ(AssignaCategoriaDocRaster(ct.doc, "Bosc", 2, 0), 0);
            strcpy(ct.doc->ValorIndicador, "255");
            ct.doc->IndicadorNumeric = 1;
        }
        ASSERT_EQ(RasteritzaCapa(&ct), 0) << Caixes();
        std::vector<double> fila(3);
        ct.fila = fila.data();
        const double valors[2][3] = {{1, 1, 1}, {0, 2, NODATA_TIRAFILA}};
        for (int32_t r = 0; r < 2; r++) {
            std::copy(valors[r], valors[r] + 3, fila.begin());
            ASSERT_EQ(ProcessaFilaTirafila(&ct, r), 0) << Caixes();
        }
        FinalitzaTirafila(&ct);
        ct.fila = nullptr;
        ASSERT_EQ(CopiaFitxer((dir + "/usosT.dbf").c_str(), (dir + "/" + nom + "T.dbf").c_str(), 1), 0);
        ASSERT_EQ(CopiaFitxer((dir + "/usosT.rel").c_str(), (dir + "/" + nom + "T.rel").c_str(), 1), 0);
        ct.nom_sortida = strdup(sortida.c_str());
        ct.extensio_sortida = ".pnt";
        ct.decimals_sortida = -1;
        ASSERT_EQ(DrapejaRasterSobreVector(&ct, 0), 0) << Caixes();
        // The same cells, as the reading flags say they were read.
        ct.flags = c.flags;
        ASSERT_EQ(AfegeixCampValorRaster(&ct), 0) << Caixes();
        EXPECT_EQ(Caixes(), "");
        EXPECT_EQ(fs::exists(dir + "/" + nom + ".dbf"), c.taula);
        if (!c.taula) continue;

        // The points' codes, the cell without data as the flag value.
        DBFHandle d = DBFOpen((dir + "/" + nom + "T.dbf").c_str(), "rb");
        ASSERT_NE(d, nullptr);
        const int camp = DBFGetFieldIndex(d, "ATR_RAS"), id = DBFGetFieldIndex(d, "ID_GRAFIC");
        ASSERT_GE(camp, 0);
        ASSERT_GE(id, 0);
        const char *esperat[] = {"0", "2", "255", "", "2"};
        for (int r = 0; r < DBFGetRecordCount(d); r++) {
            const int u = DBFReadIntegerAttribute(d, r, id);
            ASSERT_LT(u, 5);
            std::string v = DBFReadStringAttribute(d, r, camp);
            v.erase(0, v.find_first_not_of(' '));
            EXPECT_EQ(v, esperat[u]) << u;
        }
        DBFClose(d);
        // The category table: the codes with a text.
        d = DBFOpen((dir + "/" + nom + ".dbf").c_str(), "rb");
        ASSERT_NE(d, nullptr);
        const int valor = DBFGetFieldIndex(d, "VALUE"), categoria = DBFGetFieldIndex(d, "CATEGORY");
        ASSERT_GE(valor, 0);
        ASSERT_GE(categoria, 0);
        ASSERT_EQ(DBFGetRecordCount(d), 2);
        EXPECT_EQ(DBFReadIntegerAttribute(d, 0, valor), 0);
        EXPECT_STREQ(DBFReadStringAttribute(d, 0, categoria), "Aigua");
        EXPECT_EQ(DBFReadIntegerAttribute(d, 1, valor), 2);
        EXPECT_STREQ(DBFReadStringAttribute(d, 1, categoria), "Bosc");
        DBFClose(d);
        // The association, read back from the layer's REL.
        METADADES_CAPA *md = nullptr;
        ASSERT_EQ(LlegeixMetadades((dir + "/" + nom + "T.rel").c_str(), &md, nullptr, 0) & MD_ERROR, 0) << Caixes();
        ASSERT_NE(md, nullptr);
        const BDXP *t = DonaBDXPDeBD(&md->taula);
        ASSERT_NE(t, nullptr);
        const int32_t i = CercaIndexCamp(t, -1, "ATR_RAS");
        ASSERT_GE(i, 0);
        const CAMP_BDXP &f = t->Camp[i];
        EXPECT_EQ(f.visible, CAMP_AMB_TAULES_ASSOCIADES);
        ASSERT_EQ(f.NTaulesAssociades, 1u);
        ASSERT_NE(DonaNomFitxerBD(&f.TaulesAssociades[0]), nullptr);
        const std::string nom_taula = DonaNomFitxerBD(&f.TaulesAssociades[0]);
        EXPECT_EQ(nom_taula.substr(nom_taula.find_last_of("\\/") + 1), nom + ".dbf") << nom_taula;
        const BDXP *a = DonaBDXPDeBD(&f.TaulesAssociades[0]);
        ASSERT_NE(a, nullptr);
        ASSERT_LT(a->CampRelacional, a->ncamps);
        EXPECT_STREQ(a->Camp[a->CampRelacional].NomCamp, "VALUE");
        EXPECT_EQ(f.TractamentVariable, TRACTAMENT_VARIABLE_CATEGORIC);
        AlliberaMetadades(md);
        if (&c != casos) continue;

        // Again in silent mode, where nobody can be asked to write over the table there: the new field's
        // table takes a name of its own, which its association names, and the first table stays whole.
        const std::string antiga = tvtest::ReadFile(dir + "/" + nom + ".dbf");
        ModeSAC = ModeMut = 1;
        const int r = AfegeixCampValorRaster(&ct);
        ModeSAC = ModeMut = 0;
        ASSERT_EQ(r, 0) << Caixes();
        EXPECT_EQ(tvtest::ReadFile(dir + "/" + nom + ".dbf"), antiga);
        md = nullptr;
        ASSERT_EQ(LlegeixMetadades((dir + "/" + nom + "T.rel").c_str(), &md, nullptr, 0) & MD_ERROR, 0) << Caixes();
        ASSERT_NE(md, nullptr);
        const BDXP *t2 = DonaBDXPDeBD(&md->taula);
        ASSERT_NE(t2, nullptr);
        const int32_t i2 = CercaIndexCamp(t2, -1, "ATR_RAS2");
        ASSERT_GE(i2, 0);
        ASSERT_EQ(t2->Camp[i2].NTaulesAssociades, 1u);
        const std::string nova = DonaNomFitxerBD(&t2->Camp[i2].TaulesAssociades[0]);
        const std::string nom_nova = nova.substr(nova.find_last_of("\\/") + 1);
        EXPECT_NE(nom_nova, nom + ".dbf");
        d = DBFOpen((dir + "/" + nom_nova).c_str(), "rb");
        ASSERT_NE(d, nullptr) << nova;
        EXPECT_EQ(DBFGetRecordCount(d), 2);
        DBFClose(d);
        // The first field keeps its own table.
        const int32_t i1 = CercaIndexCamp(t2, -1, "ATR_RAS");
        ASSERT_GE(i1, 0);
        ASSERT_EQ(t2->Camp[i1].NTaulesAssociades, 1u);
        const std::string primera = DonaNomFitxerBD(&t2->Camp[i1].TaulesAssociades[0]);
        EXPECT_EQ(primera.substr(primera.find_last_of("\\/") + 1), nom + ".dbf");
        AlliberaMetadades(md);
    }
}

// Values at the vertices of an arc layer (mode 8, nearest cell) draped onto a copy as the Z of each vertex:
// each vertex's Z is gdallocationinfo's value at it, the missing Z where the raster has none.
TEST_F(CapaTirafila, ValorsAVertexsDrapejatsSobreArcs)
{
    const std::string capa = Shapefile("rius", SHPT_ARC,
                                       {{{{{3, 5}, {47, 38}, {61, 132}}}, 1, "a"}, {{{{70, 15}, {131, 14}, {44, 104}}}, 2, "b"},
                                        {{{{300, 300}, {310, 320}}}, 3, "c"}});
    const RasterProva raster;
    tvtest::WriteFile(dir + "/raster.asc", raster.Asc());
    Inicia(capa, "real", 0, 0, 14, 14, 10);
    ct.mode = MODE_TIRAFILA_VALOR_VERTEXS;
    ct.flags = TIRAFILA_CENTRE;
    ASSERT_EQ(RasteritzaCapa(&ct), 0) << Caixes();
    EXPECT_EQ(ct.n_fora, 1);
    std::vector<double> fila(14);
    ct.fila = fila.data();
    for (int32_t r = 0; r < 14; r++) {
        for (int c = 0; c < 14; c++) fila[c] = raster.v[r * 14 + c] == -9999 ? NODATA_TIRAFILA : raster.v[r * 14 + c];
        ASSERT_EQ(ProcessaFilaTirafila(&ct, r), 0) << Caixes();
    }
    FinalitzaTirafila(&ct);
    ct.fila = nullptr;
    const std::string sortida = tvtest::W(dir + "/rius_z");
    ct.nom_sortida = strdup(sortida.c_str());
    ct.extensio_sortida = ".arc";
    ASSERT_EQ(DrapejaRasterSobreVector(&ct, 1), 0) << Caixes();

    // Each arc of the copy, its vertices read by the row step's reader, its Z against gdallocationinfo.
    FILE *f = fopen((dir + "/rius_z.arc").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    CAPCALERA_VECTOR cap;
    ASSERT_EQ(LlegeixCapcaleraVector(f, ".arc", &cap), 0);
    EXPECT_TRUE(cap.flags & VEC_3D);
    REGISTRE_ARC *arcs = LlegeixArcsVector(f, cap.nElements, "rius_z.arc", true);
    ASSERT_NE(arcs, nullptr);
    double zmin, zmax;
    REGISTRE_Z *rz = LlegeixSeccio3DArcs(f, arcs, cap.nElements, &zmin, &zmax);
    ASSERT_NE(rz, nullptr);
    int vertexs = 0;
    for (uint32_t a = 0; a < cap.nElements; a++) {
        PUNT_2D *v = nullptr;
        int32_t *na = nullptr;
        uint32_t n = 0;
        double *z = nullptr;
        ASSERT_EQ(LlegeixGeometriaArcTirafila(&v, &na, &n, &z, f, arcs, rz, a, 0), 0);
        ASSERT_EQ(n, 1u);
        for (int32_t i = 0; i < na[0]; i++, vertexs++) {
            SCOPED_TRACE(FormataText("arc %u vertex %d", a, i));
            const std::string t = tvtest::CommandOutput(FormataText("gdallocationinfo -valonly -geoloc '%s' %.17g %.17g 2>&1",
                                                                    (dir + "/raster.asc").c_str(), v[i].x, v[i].y));
            const bool valor = t.find_first_not_of(" \r\n") != std::string::npos && atof(t.c_str()) != -9999;
            if (valor) EXPECT_EQ(z[i], atof(t.c_str()));
            else EXPECT_EQ(z[i], Z_SENSE_VALOR_TIRAFILA);
        }
        free(v);
        free(na);
        free(z);
    }
    EXPECT_GE(vertexs, 8);
    free(rz);
    free(arcs);
    fclose(f);
    EXPECT_EQ(Caixes(), "");
}

// The legend of a rasterised layer from a text field describing its codes, and its value range.
TEST_F(CapaTirafila, LlegendaIRangDelDocumentDelRaster)
{
    const std::string capa = Shapefile("llegenda", SHPT_POLYGON, Poligons(0, 0, 1));
    Inicia(capa, "byte", 0, 0, 14, 14, 10);
    ct.flags = TIRAFILA_SOBREESCRIU | TIRAFILA_CENTRE;
    ct.cami_valor = "CLASSE";
    ct.cami_tercer = "NOM";
    Files();
    ASSERT_EQ(CompletaDocRasterTirafila(&ct), 0) << Caixes();
    ASSERT_GT(ct.doc->nCategories, 200);
    EXPECT_STREQ(ct.doc->categories[3], "oak");
    EXPECT_STREQ(ct.doc->categories[7], "ash");
    EXPECT_STREQ(ct.doc->categories[12], "elm");
    EXPECT_STREQ(ct.doc->categories[41], "ash");
    EXPECT_STREQ(ct.doc->categories[200], "yew");
    // The polygon between cell centres wrote no cell: its code is not named.
    EXPECT_TRUE(!ct.doc->categories[40] || !ct.doc->categories[40][0]);
    EXPECT_EQ(ct.doc->ValorMinim, 3);
    EXPECT_EQ(ct.doc->ValorMaxim, 200);

    // A real grid gets no legend but its range; the flag value does not widen it.
    Inicia(capa, "real", 0, 0, 14, 14, 10);
    ct.flags = TIRAFILA_SOBREESCRIU | TIRAFILA_CENTRE;
    ct.cami_valor = "CLASSE";
    ct.cami_tercer = "NOM";
    ct.doc->IndicadorNumeric = 1;
    strcpy(ct.doc->ValorIndicador, "200");
    Files();
    ASSERT_EQ(CompletaDocRasterTirafila(&ct), 0) << Caixes();
    EXPECT_EQ(ct.doc->nCategories, 0);
    EXPECT_EQ(ct.doc->ValorMinim, 3);
    EXPECT_EQ(ct.doc->ValorMaxim, 41);
    // Extending an existing raster keeps its range and widens it.
    ct.raster_existent = "old";
    ct.doc->ValorMinim = -5;
    ct.doc->ValorMaxim = 10;
    ASSERT_EQ(CompletaDocRasterTirafila(&ct), 0) << Caixes();
    EXPECT_EQ(ct.doc->ValorMinim, -5);
    EXPECT_EQ(ct.doc->ValorMaxim, 41);
    ct.raster_existent = nullptr;
    EXPECT_EQ(Caixes(), "");
}

// An ASCII layer of polygons: one whose ring does not close is refused once, with its offset in the box,
// and the others are drawn; identifiers are the values.
TEST_F(CapaTirafila, PoligonObertDUnaCapaASCII)
{
    const std::string text = "5 5\n12 12\n12 38\n38 38\n38 12\n12 12\n"
                             "6 4\n52 52\n52 78\n78 78\n78 52\n"
                             "7 4\n82 12\n82 38\n98 38\n82 12\n"
                             "0 0\n";
    tvtest::WriteFile(dir + "/obert.vec", text);
    const ENVOLUPANT env = {12, 98, 12, 78};
    ASSERT_EQ(EscriuDocVectorAnell(tvtest::W(dir + "/obert.vec").c_str(), &env, "polygon", "plane", "m"), 0) << Caixes();
    Inicia(tvtest::W(dir + "/obert.vec"), "byte", 0, 0, 10, 10, 10);
    ct.flags = TIRAFILA_SOBREESCRIU | TIRAFILA_CENTRE;
    ct.mode_valor = 'o';
    const std::vector<double> v = Files();
    EXPECT_EQ(ct.n_no_tancats, 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u) << Caixes();
    const std::string caixa = tvtest::User().boxes[0].text;
    EXPECT_NE(caixa.find("no closed!"), std::string::npos) << caixa;
    EXPECT_NE(caixa.find("\noffset: " + std::to_string(text.find("6 4"))), std::string::npos) << caixa;
    EXPECT_NE(caixa.find("You can continue."), std::string::npos) << caixa;
    EXPECT_EQ(std::count(v.begin(), v.end(), 5.0), 9);
    EXPECT_EQ(std::count(v.begin(), v.end(), 6.0), 0);
    EXPECT_GT(std::count(v.begin(), v.end(), 7.0), 0);
}

}  // namespace
}  // namespace tirafila_capa_prova
