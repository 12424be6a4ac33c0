// The import of an ArcSDE raster through the stand-in: a GeoTIFF made with GDAL is cut into the stand-in's
// tiles (with the vendor's validity masks where the GeoTIFF has NODATA cells), imported, and every band file
// compared cell for cell with what GDAL reads of the GeoTIFF (the whole raster, a window, the tile under a
// point); the tile range asked of the server, the NODATA of the bands with invalid cells, the band list, a
// level the pyramid lacks, the raster row missing, and a failed pass that leaves nothing under the names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/metadades_capa.h"
#include "rel/tipusdada.h"
#include "sde_pg.h"

using namespace sdetest;

namespace {

// Writes a two-band GeoTIFF of 300 x 200 cells of 10 m from (1000, 5000), 16-bit signed, NODATA -9999 in a
// block and scattered cells of band 1 only, and the SQL that gives it to the stand-in as raster 5 of the
// raster column of table "dem", in tiles of 128 x 128 cells (tile rows from the top, edge tiles padded with
// zeros); a tile with invalid cells carries their mask, one bit a cell, the first cell in the highest bit.
const char kCreaRasterPy[] = R"PY(
import sys
import numpy as np
from osgeo import gdal
tif, sql = sys.argv[1], sys.argv[2]
W, H, T, ND = 300, 200, 128, -9999
rng = np.random.default_rng(152)
b1 = rng.integers(-500, 3000, size=(H, W)).astype(np.int16)
b2 = rng.integers(0, 20000, size=(H, W)).astype(np.int16)
b1[20:60, 100:180] = ND
b1[rng.random((H, W)) < 0.02] = ND
d = gdal.GetDriverByName('GTiff').Create(tif, W, H, 2, gdal.GDT_Int16)
d.SetGeoTransform((1000, 10, 0, 5000, 0, -10))
for i, b in enumerate((b1, b2)):
    band = d.GetRasterBand(i + 1)
    band.WriteArray(b)
    band.SetNoDataValue(ND)
d = None
# The tiles from what GDAL reads back.
d = gdal.Open(tif)
out = ["INSERT INTO sde.raster_columns VALUES (1, 'dem', 'raster', NULL, 'elevations');",
       "INSERT INTO sde.rasters VALUES (1, 5, 'elevation model');",
       "CREATE TABLE dem (fid serial, raster integer);",
       "INSERT INTO dem (raster) VALUES (3), (NULL), (5);",
       "INSERT INTO sde.rasters VALUES (1, 3, 'other');",
       "INSERT INTO sde.bands VALUES (1, 3, 31, 1, 'x', 10, 10, 129, 0, 128, 128, 0, 0, 0, 0, 9, 9, 0, false, NULL, NULL);"]
for n in (1, 2):
    out.append("INSERT INTO sde.bands VALUES (1, 5, %d, %d, 'b%d', %d, %d, 129, 0, %d, %d, 0, 0, 1005, 3005, 3995, 4995,"
               " 0, false, NULL, NULL);" % (50 + n, n, n, W, H, T, T))
    a = d.GetRasterBand(n).ReadAsArray()
    for j in range((H + T - 1) // T):
        for i in range((W + T - 1) // T):
            t = np.zeros((T, T), dtype='<i2')
            valid = np.zeros((T, T), dtype=bool)
            part = a[j * T:(j + 1) * T, i * T:(i + 1) * T]
            t[:part.shape[0], :part.shape[1]] = part
            valid[:part.shape[0], :part.shape[1]] = part != ND
            mask = "NULL"
            if (part == ND).any():
                mask = "decode('%s', 'hex')" % np.packbits(valid, axis=1, bitorder='big').tobytes().hex()
            out.append("INSERT INTO sde.raster_tiles VALUES (1, 5, %d, 0, %d, %d, decode('%s', 'hex'), %s);"
                       % (n, i, j, t.tobytes().hex(), mask))
# Raster 6: 200 x 100 byte cells of 1 m from (0, 100) holding every value 0 to 255, a block of them invalid
# (GDAL's mask band), in 2 x 1 tiles.
byte_tif = sys.argv[3]
BW, BH = 200, 100
v = (np.arange(BW * BH) % 256).reshape(BH, BW).astype(np.uint8)
valid = np.ones((BH, BW), dtype=bool)
valid[10:30, 50:170] = False
d = gdal.GetDriverByName('GTiff').Create(byte_tif, BW, BH, 1, gdal.GDT_Byte)
d.SetGeoTransform((0, 1, 0, 100, 0, -1))
d.GetRasterBand(1).WriteArray(v)
d.CreateMaskBand(gdal.GMF_PER_DATASET)
d.GetRasterBand(1).GetMaskBand().WriteArray(valid.astype(np.uint8) * 255)
d = None
d = gdal.Open(byte_tif)
a = d.GetRasterBand(1).ReadAsArray()
valid = d.GetRasterBand(1).GetMaskBand().ReadAsArray() != 0
out += ["INSERT INTO dem (raster) VALUES (6);", "INSERT INTO sde.rasters VALUES (1, 6, 'bytes');",
        "INSERT INTO sde.bands VALUES (1, 6, 61, 1, 'b', %d, %d, 64, 0, %d, %d, 0, 0, 0.5, 0.5, 199.5, 99.5, 0, false,"
        " NULL, NULL);" % (BW, BH, T, T)]
for i in range((BW + T - 1) // T):
    t = np.zeros((T, T), dtype=np.uint8)
    m = np.zeros((T, T), dtype=bool)
    t[:BH, :min(T, BW - i * T)] = a[:, i * T:(i + 1) * T]
    m[:BH, :min(T, BW - i * T)] = valid[:, i * T:(i + 1) * T]
    out.append("INSERT INTO sde.raster_tiles VALUES (1, 6, 1, 0, %d, 0, decode('%s', 'hex'), decode('%s', 'hex'));"
               % (i, t.tobytes().hex(), np.packbits(m, axis=1, bitorder='big').tobytes().hex()))
open(sql, 'w').write("\n".join(out) + "\n")
)PY";

struct BandaLlegida {
    int32_t columnes = 0, files = 0;
    int8_t tipus = -1;
    bool nodata = false;
    double valor_nodata = 0;
    ENVOLUPANT env{};
    std::vector<double> celes;
};

class ImportaRasterSDEProva : public ProvaSDE {
  protected:
    CAPA_SDE capa;
    std::string tif, tif_bytes, sortida;
    ImportaRasterSDEProva() { IniciaCapaSDE(&capa); }
    void TearDown() override
    {
        TancaCapaSDE(&capa);
        ProvaSDE::TearDown();
    }
    // The database with the raster's tiles, and a context of raster 5 at level 0 whose output is
    // sortida/elev.img.
    bool PreparaRaster()
    {
        if (!Prepara("")) return false;
        tif = carpeta + "/font.tif";
        const std::string py = carpeta + "/crea.py", sql = carpeta + "/raster.sql";
        tvtest::WriteFile(py, kCreaRasterPy);
        tif_bytes = carpeta + "/bytes.tif";
        const std::string r = tvtest::CommandOutput("/usr/bin/python3 " + tvtest::QuoteForCommand(py) + " " +
                                                    tvtest::QuoteForCommand(tif) + " " + tvtest::QuoteForCommand(sql) +
                                                    " " + tvtest::QuoteForCommand(tif_bytes) + " 2>&1");
        EXPECT_EQ(r, "") << "python3 with numpy and GDAL (Debian packages python3-numpy, python3-gdal)";
        if (!r.empty()) return false;
        const std::string p = PsqlFitxer(base, sql);
        EXPECT_EQ(p, "");
        if (!p.empty()) return false;
        sortida = carpeta + "/sortida";
        tvtest::WriteFile(sortida + "/.carpeta", "");
        Context(5, 0);
        return true;
    }
    void Context(int32_t raster, int32_t nivell)
    {
        TancaCapaSDE(&capa);
        OmpleConnexio(&capa);
        CopiaCadenaAcotada(capa.Taula, "dem", sizeof capa.Taula);
        capa.TipusCapa = 1;
        capa.Raster = (RASTER_SDE *)calloc(1, sizeof(RASTER_SDE));
        IniciaRasterSDE(capa.Raster);
        capa.Raster->IdRaster = raster;
        capa.Raster->NivellPiramide = nivell;
        CopiaCadenaAcotada(capa.NomFitxerSortida, tvtest::W(sortida + "/elev.img").c_str(), sizeof capa.NomFitxerSortida);
    }
    // The output folder's files, sorted.
    std::vector<std::string> Fitxers() const
    {
        return tvtest::CommandOutputLines("ls -A " + tvtest::QuoteForCommand(sortida) + " | grep -v '^.carpeta$' | sort");
    }
    // What GDAL reads of band n of the GeoTIFF over a window (MinX MaxY MaxX MinY, as -projwin takes it; empty
    // for the whole raster), as doubles, and its NODATA cells.
    std::vector<double> Gdal(int n, const std::string &finestra = "") { return Gdal(tif, std::to_string(n), finestra); }
    std::vector<double> Gdal(const std::string &tif, const std::string &n, const std::string &finestra)
    {
        const std::string raw = carpeta + "/gdal.raw";
        remove(raw.c_str());
        const std::string ordre = "gdal_translate -q -of ENVI -ot Float64 -b " + n +
                                  (finestra.empty() ? "" : " -projwin " + finestra) + " " + tvtest::QuoteForCommand(tif) +
                                  " " + tvtest::QuoteForCommand(raw) + " 2>&1";
        const std::string sortida_ordre = tvtest::CommandOutput(ordre);
        const std::string bytes = tvtest::ReadFile(raw);
        std::vector<double> v(bytes.size() / 8);
        memcpy(v.data(), bytes.data(), v.size() * 8);
        EXPECT_FALSE(v.empty()) << "gdal_translate (Debian package gdal-bin): " << ordre << "\n" << sortida_ordre;
        return v;
    }
    // A band file as its REL describes it, with its cells read by its data type.
    BandaLlegida Llegeix(const std::string &img)
    {
        BandaLlegida b;
        METADADES_CAPA *md = nullptr;
        const int r = LlegeixMetadades(tvtest::W(img).c_str(), &md, nullptr, 0);
        EXPECT_EQ(r & MD_ERROR, 0) << img << " " << ::testing::PrintToString(Caixes());
        const BD_GENERICA *bd = md ? DonaBandesCapa(md) : nullptr;
        EXPECT_TRUE(bd && bd->nBandes == 1) << img;
        if (!bd || bd->nBandes != 1) {
            AlliberaMetadades(md);
            return b;
        }
        const DESCRIPCIO_BANDA &d = bd->banda[0];
        b.columnes = d.columnes;
        b.files = d.files;
        b.tipus = d.TipusDada ? d.TipusDada->codi : -1;
        b.nodata = d.HiHaNoData != 0;
        b.valor_nodata = d.NoData;
        b.env = d.DescEspacial.env;
        AlliberaMetadades(md);
        const std::string bytes = tvtest::ReadFile(img);
        const size_t mida = b.tipus == 2 || b.tipus == 5 ? 2 : b.tipus == 3 || b.tipus == 4 ? 4 : b.tipus == 8 ? 8 : 1;
        EXPECT_EQ(bytes.size(), (size_t)b.columnes * b.files * mida) << img;
        for (size_t i = 0; i + mida <= bytes.size(); i += mida) {
            const char *p = bytes.data() + i;
            double v = 0;
            switch (b.tipus) {
            case 1: v = (unsigned char)*p; break;
            case 2: { int16_t x; memcpy(&x, p, 2); v = x; break; }
            case 5: { uint16_t x; memcpy(&x, p, 2); v = x; break; }
            case 3: { int32_t x; memcpy(&x, p, 4); v = x; break; }
            case 4: { float x; memcpy(&x, p, 4); v = x; break; }
            default: { double x; memcpy(&x, p, 8); v = x; break; }
            }
            b.celes.push_back(v);
        }
        return b;
    }
    // Our cells against GDAL's: GDAL's NODATA (-9999) must be our NODATA, every other value the same.
    void ComparaAmbGdal(const BandaLlegida &b, const std::vector<double> &gdal, bool amb_nodata)
    {
        ASSERT_EQ(b.celes.size(), gdal.size());
        EXPECT_EQ(b.nodata, amb_nodata);
        size_t diferents = 0, nodata = 0;
        for (size_t i = 0; i < gdal.size(); i++) {
            const double esperat = gdal[i] == -9999 ? b.valor_nodata : gdal[i];
            nodata += gdal[i] == -9999;
            if (b.celes[i] != esperat && diferents++ < 5)
                ADD_FAILURE() << "cell " << i % b.columnes << "," << i / b.columnes << ": " << b.celes[i] << " for "
                              << gdal[i];
        }
        EXPECT_EQ(diferents, 0u);
        if (amb_nodata) {
            EXPECT_GT(nodata, 0u);
            // The NODATA value is none of the valid cells'.
            for (double v : gdal) ASSERT_NE(v, b.valor_nodata);
        }
    }
};

} // namespace

TEST_F(ImportaRasterSDEProva, EveryBandEqualsTheSourceCellForCell)
{
    ASSERT_TRUE(PreparaRaster());
    RegistreSDE registre(carpeta + "/registre.txt");
    ASSERT_EQ(ImportaRasterSDE(&capa, nullptr, nullptr, nullptr, 0), 0) << ::testing::PrintToString(Caixes());
    // The server was asked for the raster's 3 x 2 tiles.
    EXPECT_EQ(registre.Compta("raster_tiles 0 0 2 1 level 0"), 1) << registre.Text();
    // Band 0 has invalid cells and gets a NODATA value; band 1 has none. Each band file keeps its REL; no tile,
    // mask or working file is left.
    EXPECT_EQ(Fitxers(),
              (std::vector<std::string>{"elevI.rel", "elev_0.img", "elev_0I.rel", "elev_1.img", "elev_1I.rel"}));
    BandaLlegida b0 = Llegeix(sortida + "/elev_0.img");
    EXPECT_EQ(b0.columnes, 300);
    EXPECT_EQ(b0.files, 200);
    EXPECT_EQ(b0.tipus, 2);
    // The extent that gdalinfo gives the GeoTIFF.
    EXPECT_EQ(b0.env.MinX, 1000);
    EXPECT_EQ(b0.env.MaxX, 4000);
    EXPECT_EQ(b0.env.MinY, 3000);
    EXPECT_EQ(b0.env.MaxY, 5000);
    ComparaAmbGdal(b0, Gdal(1), true);
    // The joint REL names both bands, whose files it documents.
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadades(tvtest::W(sortida + "/elevI.rel").c_str(), &md, nullptr, 0) & MD_ERROR, 0)
        << ::testing::PrintToString(Caixes());
    const BD_GENERICA *bd = DonaBandesCapa(md);
    ASSERT_NE(bd, nullptr);
    ASSERT_EQ(bd->nBandes, 2u);
    EXPECT_STREQ(DonaNomFitxer(bd->banda[1].NomFitxer), "elev_1.img");
    EXPECT_STREQ(md->identificacio.DatasetTitle[0], "elevation model");
    AlliberaMetadades(md);
    BandaLlegida b1 = Llegeix(sortida + "/elev_1.img");
    ComparaAmbGdal(b1, Gdal(2), false);
}

// A window from the centre of cell column 0 to the edge of column 139 and over the top 100 rows asks for tile
// columns 0 and 1 of tile row 0 and gives the window's cells; a point gives the one tile under it, in a band
// file over the whole raster.
TEST_F(ImportaRasterSDEProva, AWindowAndAPointTakeTheirTiles)
{
    ASSERT_TRUE(PreparaRaster());
    RegistreSDE registre(carpeta + "/registre.txt");
    ENVOLUPANT finestra{1000, 2400, 4000, 5000};
    ASSERT_EQ(ImportaRasterSDE(&capa, &finestra, nullptr, nullptr, 0), 0) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(registre.Compta("raster_tiles 0 0 1 0 level 0"), 1) << registre.Text();
    BandaLlegida b = Llegeix(sortida + "/elev_1.img");
    EXPECT_EQ(b.columnes, 140);
    EXPECT_EQ(b.files, 100);
    ComparaAmbGdal(b, Gdal(2, "1000 5000 2400 4000"), false);
    ComparaAmbGdal(Llegeix(sortida + "/elev_0.img"), Gdal(1, "1000 5000 2400 4000"), true);

    // The point (2500, 3100) lies in tile column 1 and tile row 1: cells 128 to 255 of rows 128 to 199.
    Context(5, 0);
    PUNT_2D punt{2500, 3100};
    const int32_t banda = 1;
    ASSERT_EQ(ImportaRasterSDE(&capa, nullptr, &punt, &banda, 1), 0) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(registre.Compta("raster_tiles 1 1 1 1 level 0"), 1) << registre.Text();
    b = Llegeix(sortida + "/elev_1.img");
    ASSERT_EQ(b.columnes, 300);
    ASSERT_EQ(b.files, 200);
    const std::vector<double> gdal = Gdal(2);
    size_t diferents = 0;
    for (int j = 128; j < 200; j++)
        for (int i = 128; i < 256; i++) diferents += b.celes[(size_t)j * 300 + i] != gdal[(size_t)j * 300 + i];
    EXPECT_EQ(diferents, 0u);
}

// A band list {1} imports band 1 only, into elev_1.img, and the joint REL holds that one band.
TEST_F(ImportaRasterSDEProva, ABandListImportsItsBandsOnly)
{
    ASSERT_TRUE(PreparaRaster());
    const int32_t banda = 1;
    ASSERT_EQ(ImportaRasterSDE(&capa, nullptr, nullptr, &banda, 1), 0) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(Fitxers(), (std::vector<std::string>{"elevI.rel", "elev_1.img", "elev_1I.rel"}));
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadades(tvtest::W(sortida + "/elevI.rel").c_str(), &md, nullptr, 0) & MD_ERROR, 0);
    const BD_GENERICA *bd = DonaBandesCapa(md);
    ASSERT_NE(bd, nullptr);
    ASSERT_EQ(bd->nBandes, 1u);
    EXPECT_STREQ(DonaNomFitxer(bd->banda[0].NomFitxer), "elev_1.img");
    AlliberaMetadades(md);
    ComparaAmbGdal(Llegeix(sortida + "/elev_1.img"), Gdal(2), false);
}

// A level above the pyramid's highest fails before any file is written; a raster that the table's rows do
// not hold (the rows run out first) fails naming the table, with nothing written either.
TEST_F(ImportaRasterSDEProva, AMissingLevelOrRasterWritesNothing)
{
    ASSERT_TRUE(PreparaRaster());
    Context(5, 1);
    EXPECT_EQ(ImportaRasterSDE(&capa, nullptr, nullptr, nullptr, 0), 1);
    std::vector<std::string> caixes = Caixes();
    ASSERT_FALSE(caixes.empty());
    EXPECT_EQ(caixes.back(), "The requested resolution level does not exist among the pyramid levels");
    EXPECT_EQ(Fitxers(), std::vector<std::string>{});
    // Raster 9 has its description but no row of the table holds it.
    ASSERT_EQ(Psql(base, "INSERT INTO sde.rasters VALUES (1, 9, 'r9');"
                         "INSERT INTO sde.bands SELECT 1, 9, band_id, band_number, name, width, height, pixel_type,"
                         " compression, tile_width, tile_height, origin_x, origin_y, minx, miny, maxx, maxy, max_level,"
                         " colormap, stats_min, stats_max FROM sde.bands WHERE raster_id = 5;"),
              "");
    Context(9, 0);
    EXPECT_EQ(ImportaRasterSDE(&capa, nullptr, nullptr, nullptr, 0), 1);
    caixes = Caixes();
    ASSERT_FALSE(caixes.empty());
    EXPECT_EQ(caixes.back(), "Invalid layer 'dem' or the layer does not contain valid objects in this context.");
    EXPECT_EQ(Fitxers(), std::vector<std::string>{});
}

// A tile fetch that fails in the second band ends the import: the band already made, its tiles and the
// working folder go, and an older raster under the names stays as it was.
TEST_F(ImportaRasterSDEProva, AFailedPassLeavesTheNamesAsTheyWere)
{
    ASSERT_TRUE(PreparaRaster());
    tvtest::WriteFile(sortida + "/elev_0.img", "old");
    {
        ErrorsSDE errors("SE_stream_get_raster_tile=-51@8");
        EXPECT_EQ(ImportaRasterSDE(&capa, nullptr, nullptr, nullptr, 0), 1);
    }
    std::vector<std::string> caixes = Caixes();
    ASSERT_FALSE(caixes.empty());
    EXPECT_EQ(caixes.back(), "ERROR (-51): \"Underlying DBMS error\"");
    EXPECT_EQ(Fitxers(), std::vector<std::string>{"elev_0.img"});
    EXPECT_EQ(tvtest::ReadFile(sortida + "/elev_0.img"), "old");
    // A later import that succeeds replaces it.
    ASSERT_EQ(ImportaRasterSDE(&capa, nullptr, nullptr, nullptr, 0), 0) << ::testing::PrintToString(Caixes());
    ComparaAmbGdal(Llegeix(sortida + "/elev_0.img"), Gdal(1), true);
}

// A byte raster that holds every value 0 to 255 has no byte left for NODATA: its band is widened to a type
// whose NODATA lies outside the values, and its invalid cells (GDAL's mask) hold it.
TEST_F(ImportaRasterSDEProva, InvalidCellsOfAFullByteRangeWidenTheBand)
{
    ASSERT_TRUE(PreparaRaster());
    Context(6, 0);
    ASSERT_EQ(ImportaRasterSDE(&capa, nullptr, nullptr, nullptr, 0), 0) << ::testing::PrintToString(Caixes());
    const BandaLlegida b = Llegeix(sortida + "/elev_0.img");
    EXPECT_EQ(b.columnes, 200);
    EXPECT_EQ(b.files, 100);
    EXPECT_NE(b.tipus, 1);
    ASSERT_TRUE(b.nodata);
    EXPECT_TRUE(b.valor_nodata < 0 || b.valor_nodata > 255) << b.valor_nodata;
    const std::vector<double> valors = Gdal(tif_bytes, "1", ""), mascara = Gdal(tif_bytes, "mask", "");
    ASSERT_EQ(valors.size(), b.celes.size());
    ASSERT_EQ(mascara.size(), b.celes.size());
    size_t diferents = 0, invalides = 0;
    for (size_t i = 0; i < valors.size(); i++) {
        invalides += mascara[i] == 0;
        diferents += b.celes[i] != (mascara[i] == 0 ? b.valor_nodata : valors[i]);
    }
    EXPECT_EQ(invalides, 20u * 120u);
    EXPECT_EQ(diferents, 0u);
}

// A tile that the server hands out shorter than its cells, or with its mask cut short, is refused: the length
// the server gives bounds nothing until checked against the tile's size.
TEST_F(ImportaRasterSDEProva, ATileShorterThanItsCellsIsRefused)
{
    ASSERT_TRUE(PreparaRaster());
    ASSERT_EQ(Psql(base, "CREATE TABLE copia_tesselles AS SELECT * FROM sde.raster_tiles;"), "");
    for (const char *canvi : {"pixels = substring(pixels from 1 for 1000)", "mask = substring(mask from 1 for 10)"}) {
        SCOPED_TRACE(canvi);
        ASSERT_EQ(Psql(base, std::string("UPDATE sde.raster_tiles SET ") + canvi +
                                 " WHERE raster_id = 5 AND band_number = 1 AND tile_col = 1 AND tile_row = 0;"),
                  "");
        EXPECT_EQ(ImportaRasterSDE(&capa, nullptr, nullptr, nullptr, 0), 1);
        std::vector<std::string> caixes = Caixes();
        ASSERT_FALSE(caixes.empty());
        EXPECT_EQ(caixes.back(), "Error reading original file.");
        EXPECT_EQ(Fitxers(), std::vector<std::string>{});
        ASSERT_EQ(Psql(base, "DELETE FROM sde.raster_tiles; INSERT INTO sde.raster_tiles SELECT * FROM copia_tesselles;"),
                  "");
    }
}
