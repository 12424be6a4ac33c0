// The vectorised layer's colours from the raster's palette, and the small-polygon elimination pass on the
// result, on hand-worked cases: a palette read from another folder is rewritten only into the layer's own
// folder; criteria of area and of area over perimeter, one enough or all needed; a record that selects no
// criterion runs no pass; a logical criterion without a field is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dbf/palclrgb.h"
#include "general/ini.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rastop2_ajuts.h"
#include "testenv.h"
#include "topo/ciclarX.h"
#include "topogen/rastop2.h"

namespace {

class EliminacioVectoritzada : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        dir = tvtest::NewFolder("eliminacio_vectoritzada");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Caixes()
    {
        std::string s;
        for (auto &b : tvtest::User().boxes) s += b.text + ";";
        return s;
    }
    // A 6 x 6 raster of 1 with one cell of 2 (area 1, perimeter 4) and a 2 x 2 block of 3 (area 4, perimeter 8).
    rastop2test::Raster Illes()
    {
        rastop2test::Raster r;
        r.C = r.R = 6;
        r.cel.assign(36, 1);
        r.cel[1 * 6 + 1] = 2;
        for (int y = 3; y < 5; y++)
            for (int x = 3; x < 5; x++) r.cel[size_t(y) * 6 + x] = 3;
        return r;
    }
    // The polygons (value, area) after vectorising with the options.
    rastop2test::Peces Elimina(const std::string &nom, const OPCIONS_ESTRUCTURACIO &o, int *resultat)
    {
        const std::string base = dir + "/" + nom;
        rastop2test::EscriuRaster(base, Illes());
        tvtest::ResetUser();
        *resultat = VectoritzaRasterIMG(tvtest::W(base + "_v").c_str(), tvtest::W(base + ".img").c_str(), nullptr, 0, &o, 0);
        std::string errors;
        if (*resultat != 0) return {};
        rastop2test::Peces p = rastop2test::PecesNostres(dir, base + "_v", "", &errors);
        EXPECT_EQ(errors, "");
        EXPECT_EQ(rastop2test::ErrorsTopologia(base + "_v"), "");
        double area = 0;
        EXPECT_EQ(rastop2test::ValidesaGeos(base + "_v", false, &area), "");
        EXPECT_NEAR(area, 36, 1e-9);
        return p;
    }
    std::string dir;
    tvtest::ResWorkFolder res;
};

TEST_F(EliminacioVectoritzada, CriteriaOfAreaAndShapeOneEnoughOrAllNeeded)
{
    const rastop2test::Peces totes = {{1, 31000}, {2, 1000}, {3, 4000}};
    const rastop2test::Peces sense_cela = {{1, 32000}, {3, 4000}};
    const rastop2test::Peces cap = {{1, 36000}};
    struct Cas {
        const char *nom;
        uint8_t criteris;
        double area, rao;
        rastop2test::Peces esperat;
    } casos[] = {
        // Area below 2: only the cell; below 5: the block too.
        {"area2", CRITERI_ELIMINA_AREA, 2, 0, sense_cela},
        {"area5", CRITERI_ELIMINA_AREA, 5, 0, cap},
        // Area over perimeter below 0.3: the cell (0.25), not the block (0.5).
        {"rao", CRITERI_ELIMINA_RAO_AREA_PERIMETRE, 0, 0.3, sense_cela},
        // Both needed: area below 5 and ratio below 0.3, only the cell; either enough: both go.
        {"totes", CRITERI_ELIMINA_AREA | CRITERI_ELIMINA_RAO_AREA_PERIMETRE, 5, 0.3, sense_cela},
        {"qualsevol", CRITERI_ELIMINA_AREA | CRITERI_ELIMINA_RAO_AREA_PERIMETRE | CRITERI_ELIMINA_QUALSEVOL, 5, 0.3, cap},
        // No criterion among the four low bits: no pass, whatever the thresholds.
        {"cap_criteri", CRITERI_ELIMINA_QUALSEVOL, 100, 100, totes},
        {"zeros", 0, 100, 100, totes},
    };
    for (const Cas &k : casos) {
        SCOPED_TRACE(k.nom);
        OPCIONS_ESTRUCTURACIO o{};
        o.CriterisEliminacio = k.criteris;
        o.IndexTaulaLogic = o.IndexCampLogic = -1;
        o.AreaMinima = k.area;
        o.RaoAreaPerimetreMinima = k.rao;
        int r = 1;
        EXPECT_EQ(Elimina(k.nom, o, &r), k.esperat);
        EXPECT_EQ(r, 0) << Caixes();
    }
}

// Cells without a class after gdal_sieve.py -8 -st N (N cells) of the VRT: sieving never leaves one.
long long CellesSenseClasseGdalSieve(const std::string &dir, const std::string &vrt, int n)
{
    tvtest::WriteFile(dir + "/sedas.py", "import subprocess, sys\n"
                                         "from osgeo import gdal\n"
                                         "subprocess.run(['/usr/bin/gdal_sieve.py', '-q', '-8', '-st', sys.argv[3], '-of', 'GTiff',"
                                         " sys.argv[1], sys.argv[2]], check=True, stdout=subprocess.DEVNULL)\n"
                                         "a = gdal.Open(sys.argv[2]).ReadAsArray()\n"
                                         "print(int((a == 0).sum()), int(a.size))\n");
    const std::string out = dir + "/sedas_" + std::to_string(n) + ".tif";
    std::filesystem::remove(out);
    const std::string t = tvtest::CommandOutput("/usr/bin/python3 " + tvtest::QuoteForCommand(dir + "/sedas.py") + " " +
                                                tvtest::QuoteForCommand(vrt) + " " + tvtest::QuoteForCommand(out) + " " +
                                                std::to_string(n) + " 2>&1");
    std::istringstream s(t);
    long long buides = -1, totes = 0;
    s >> buides >> totes;
    EXPECT_GT(totes, 0) << t;
    return buides;
}

TEST_F(EliminacioVectoritzada, EveryAbsorbedPolygonTakesItsAbsorbersClassAsGdalSieveKeepsEveryCells)
{
    if (!std::filesystem::exists("/usr/bin/gdal_sieve.py")) {
        ADD_FAILURE() << "gdal_sieve.py (gdal-bin) is missing: nothing to compare with";
        return;
    }
    // Three classes without NODATA, and a checkerboard where every polygon is one small cell; cells of 0.5.
    rastop2test::Raster classes = rastop2test::RasterAleatori(60, 60, 7, 3, 3);
    for (int &v : classes.cel) v = v == 0 ? 1 : v;
    rastop2test::Raster escacs;
    escacs.C = 12, escacs.R = 14;
    for (int y = 0; y < escacs.R; y++)
        for (int x = 0; x < escacs.C; x++) escacs.cel.push_back(1 + (x + y) % 2);
    for (rastop2test::Raster *r : {&classes, &escacs}) {
        r->cela = 0.5;
        r->nodata = false;
    }
    const struct {
        const char *nom;
        const rastop2test::Raster *r;
        double area;
        uint8_t fusio;
    } casos[] = {
        {"classes_area", &classes, 4, 0},
        {"classes_frontera", &classes, 4, ELIMINA_FRONTERA_MES_LLARGA},
        {"classes_area1", &classes, 1, 0},
        {"escacs", &escacs, 4, 0},
        {"escacs_frontera", &escacs, 4, ELIMINA_FRONTERA_MES_LLARGA},
    };
    for (const auto &k : casos) {
        SCOPED_TRACE(k.nom);
        const std::string base = dir + "/" + k.nom;
        rastop2test::EscriuRaster(base, *k.r);
        OPCIONS_ESTRUCTURACIO o{};
        o.CriterisEliminacio = CRITERI_ELIMINA_AREA;
        o.OpcionsEliminacio = k.fusio;
        o.IndexTaulaLogic = o.IndexCampLogic = -1;
        o.AreaMinima = k.area;
        tvtest::ResetUser();
        ASSERT_EQ(VectoritzaRasterIMG(tvtest::W(base + "_v").c_str(), tvtest::W(base + ".img").c_str(), nullptr, 0, &o, 0), 0)
            << Caixes();
        std::string errors;
        const rastop2test::Peces p = rastop2test::PecesNostres(dir, base + "_v", "", &errors);
        EXPECT_EQ(errors, "");
        EXPECT_EQ(rastop2test::ErrorsTopologia(base + "_v"), "");
        const long long total = llround(k.r->C * k.r->R * 0.25 * 1000);
        long long amb_classe = 0;
        for (const auto &[valor, area] : p) {
            amb_classe += area;
            EXPECT_TRUE(valor >= 1 && valor <= 3) << valor;
            // A polygon below the threshold stays only when nothing stands beside it.
            if (p.size() > 1) {
                EXPECT_GE(area, llround(k.area * 1000)) << valor;
            }
        }
        EXPECT_EQ(amb_classe, total);
        // The peer, on the same raster and threshold (in cells): every cell keeps a class too.
        EXPECT_EQ(CellesSenseClasseGdalSieve(dir, base + ".vrt", int(k.area / 0.25)), 0);
    }
}

TEST_F(EliminacioVectoritzada, LogicalCriterionWithoutFieldIsRefused)
{
    for (int32_t camp : {-1, -4}) {
        SCOPED_TRACE(camp);
        OPCIONS_ESTRUCTURACIO o{};
        o.CriterisEliminacio = CRITERI_ELIMINA_CAMP_LOGIC;
        o.IndexTaulaLogic = -1;
        o.IndexCampLogic = camp;
        int r = 0;
        Elimina("logic" + std::to_string(-camp), o, &r);
        EXPECT_EQ(r, 1);
        EXPECT_NE(Caixes().find("The field index cannot be less than 0."), std::string::npos) << Caixes();
        // The pass is refused before anything is put in place.
        EXPECT_FALSE(std::filesystem::exists(dir + "/logic" + std::to_string(-camp) + "_v.pol"));
    }
}

class ColorsVectoritzats : public EliminacioVectoritzada {
  protected:
    // A palette of three entries with the values given, written at the path.
    void EscriuPaletaProva(const std::string &cami, std::vector<double> valors)
    {
        PALETA pal{};
        pal.n_colors = uint32_t(valors.size());
        const int flags = PALETA_VALORS | PALETA_TEXTS;
        ASSERT_EQ(ReservaPaleta(&pal, flags), 0);
        for (uint32_t i = 0; i < pal.n_colors; i++) {
            pal.valors[i] = valors[i];
            pal.texts[i] = strdup(std::to_string(int(valors[i])).c_str());
            pal.r[i] = uint8_t(10 * i);
            pal.g[i] = uint8_t(20 * i);
            pal.b[i] = uint8_t(30 * i);
        }
        ASSERT_EQ(EscriuPaleta(tvtest::W(cami).c_str(), &pal, flags), 0) << Caixes();
        AlliberaPaleta(&pal, flags);
    }
    std::string Clau(const std::string &rel, const char *clau)
    {
        char b[1024];
        LlegeixCadenaINI("COLOR_TEXT", clau, "(absent)", b, sizeof b, tvtest::W(rel).c_str());
        return b;
    }
    // The raster in capes/, its palette in altra/ named from its REL, the layer in sortida/.
    void Prepara(const std::vector<double> &valors)
    {
        std::filesystem::create_directories(dir + "/capes");
        std::filesystem::create_directories(dir + "/altra");
        std::filesystem::create_directories(dir + "/sortida");
        rastop2test::Raster r = Illes();
        rastop2test::EscriuRaster(dir + "/capes/r", r);
        EscriuPaletaProva(dir + "/altra/pal.dbf", valors);
        const std::string rel = tvtest::W(dir + "/capes/rI.rel");
        EscriuCadenaINI("COLOR_TEXT", "Color_Paleta", "..\\altra\\pal.dbf", rel.c_str());
        EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    }
};

TEST_F(ColorsVectoritzats, APaletaChangedIsWrittenOnlyIntoTheLayersFolder)
{
    // Values from 0: raised by 1 and written as a new palette, which goes beside the layer, never beside the
    // palette read (a folder the raster's documentation names, which the run has no business writing).
    Prepara({0, 1, 2});
    ASSERT_EQ(VectoritzaRasterIMG(tvtest::W(dir + "/sortida/o").c_str(), tvtest::W(dir + "/capes/r.img").c_str(), nullptr, 0,
                                  nullptr, 0),
              0)
        << Caixes();
    EXPECT_TRUE(std::filesystem::exists(dir + "/sortida/pal_colors.dbf"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/altra/pal_colors.dbf"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/capes/pal_colors.dbf"));
    const std::string rel = dir + "/sortida/oP.rel";
    EXPECT_EQ(Clau(rel, "Color_Paleta"), "pal_colors.dbf");
    EXPECT_EQ(Clau(rel, "PintarInteriorPOL"), "1");
    EXPECT_NE(Clau(rel, "Color_CampTextOQueIndexaColor"), "(absent)");
    PALETA pal{};
    const int flags = PALETA_VALORS | PALETA_TEXTS;
    ASSERT_EQ(LlegeixPaleta(tvtest::W(dir + "/sortida/pal_colors.dbf").c_str(), &pal, flags, 1), 0) << Caixes();
    ASSERT_EQ(pal.n_colors, 3u);
    EXPECT_EQ(pal.valors[0], 1);
    EXPECT_EQ(pal.valors[1], 2);
    EXPECT_EQ(pal.valors[2], 3);
    AlliberaPaleta(&pal, flags);
    // The palette read is as it was.
    PALETA vella{};
    ASSERT_EQ(LlegeixPaleta(tvtest::W(dir + "/altra/pal.dbf").c_str(), &vella, flags, 1), 0);
    EXPECT_EQ(vella.valors[0], 0);
    AlliberaPaleta(&vella, flags);
    // A second run over the same layer finds the first one's palette there and takes a free name.
    ASSERT_EQ(VectoritzaRasterIMG(tvtest::W(dir + "/sortida/o").c_str(), tvtest::W(dir + "/capes/r.img").c_str(), nullptr, 0,
                                  nullptr, 0),
              0)
        << Caixes();
    EXPECT_EQ(Clau(rel, "Color_Paleta"), "pal_colors2.dbf");
    EXPECT_TRUE(std::filesystem::exists(dir + "/sortida/pal_colors.dbf"));
}

TEST_F(ColorsVectoritzats, AnUnchangedPaletteIsNamedFromTheLayersFolder)
{
    // Values from 1: nothing to rewrite; the palette is named from where the layer lies.
    Prepara({1, 2, 3});
    ASSERT_EQ(VectoritzaRasterIMG(tvtest::W(dir + "/sortida/o").c_str(), tvtest::W(dir + "/capes/r.img").c_str(), nullptr, 0,
                                  nullptr, 0),
              0)
        << Caixes();
    EXPECT_EQ(Clau(dir + "/sortida/oP.rel", "Color_Paleta"), "..\\altra\\pal.dbf");
    for (auto &e : std::filesystem::directory_iterator(dir + "/sortida"))
        EXPECT_EQ(e.path().filename().string().find("pal"), std::string::npos) << e.path();
}

// Each input's band named COBERTA, and dated by the year given for the next input prepared (0: no date).
std::vector<int> g_anys_colors;
size_t g_seguent_any = 0;
void DataIDescriptor(METADADES_CAPA *md)
{
    DESCRIPCIO_BANDA &b = static_cast<BD_GENERICA *>(md->taula.descriptor)->banda[0];
    free(b.descriptor);
    b.descriptor = strdup("COBERTA");
    const int any = g_seguent_any < g_anys_colors.size() ? g_anys_colors[g_seguent_any] : 0;
    g_seguent_any++;
    if (!any) return;
    b.DescEspacial.nContentDate = 1;
    b.DescEspacial.ContentDate = static_cast<PERIODE *>(calloc(1, sizeof(PERIODE)));
    b.DescEspacial.ContentDate[0].inici.any = int16_t(any);
    b.DescEspacial.ContentDate[0].inici.mes = 6;
    b.DescEspacial.ContentDate[0].inici.dia = 1;
}

TEST_F(ColorsVectoritzats, WithSeveralInputsTheLatestBandsColourSectionIsTaken)
{
    // The sections are the first raster's; each names the field of its input.
    struct Cas {
        const char *nom;
        std::vector<int> anys;
        bool general;
        const char *esperat;
    } casos[] = {
        {"sense_dates", {0, 0}, false, "first"},
        {"segona_recent", {2001, 2010}, false, "second"},
        {"primera_recent", {2010, 2001}, false, "first"},
        // With a plain COLOR_TEXT the latest input is chosen, and its own section when it has one.
        {"general", {2001, 2010}, true, "second"},
    };
    for (const Cas &k : casos) {
        SCOPED_TRACE(k.nom);
        std::vector<rastop2test::Raster> rs(2, Illes());
        std::vector<std::string> noms;
        std::vector<METADADES_CAPA *> mds;
        g_anys_colors = k.anys;
        g_seguent_any = 0;
        for (int i = 0; i < 2; i++) {
            const std::string base = dir + "/" + k.nom + std::to_string(i);
            rastop2test::EscriuRaster(base, rs[size_t(i)]);
            noms.push_back(tvtest::W(base));
        }
        const std::string rel = tvtest::W(dir + "/" + k.nom + "0I.rel");
        EscriuCadenaINI("COLOR_TEXT:COBERTA", "Marca", "first", rel.c_str());
        EscriuCadenaINI("COLOR_TEXT:ATR_L_002", "Marca", "second", rel.c_str());
        if (k.general) EscriuCadenaINI("COLOR_TEXT", "Marca", "general", rel.c_str());
        EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
        for (const std::string &n : noms) {
            METADADES_CAPA *md = nullptr;
            ASSERT_EQ(LlegeixMetadades((n + ".img").c_str(), &md, nullptr, LLEGEIX_MD_SENSE_NIVELL2) & MD_ERROR, 0);
            DataIDescriptor(md);
            mds.push_back(md);
        }
        std::vector<char *> punters;
        for (std::string &n : noms) punters.push_back(n.data());
        std::string sortida = tvtest::W(dir + "/" + k.nom + "_v");
        int32_t bandes[2] = {0, 0};
        PARAMETRES_VECTORITZACIO p{};
        p.NImatges = 2;
        p.NomsImatges = punters.data();
        p.NomSortida = sortida.data();
        p.Metadades = mds.data();
        p.Bandes = bandes;
        p.Indicadors = VECTORITZA_CAMPS_DIRECTES;
        EXPECT_EQ(VectoritzaRaster(&p), 0) << Caixes();
        EXPECT_EQ(Clau(dir + "/" + k.nom + "_vP.rel", "Marca"), k.esperat);
        for (METADADES_CAPA *m : mds) AlliberaMetadades(m);
    }
}

} // namespace
