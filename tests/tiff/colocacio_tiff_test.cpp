// What a TIFF's layer description says of its place, reference system, cells and NODATA, against GDAL on
// the same files: corners and cell sizes from gdalinfo -json (a tie point that is not at the raster's
// corner, placements a layer's grid cannot hold), reference systems from listgeo and gdalsrsinfo, the
// value range of each cell type and the cells GDAL's no-data mask hides, the compressions libtiff names
// and the strips it cannot read. Wherever the description cannot follow the file it says so in one box.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <tiffio.h>

#include "testenv.h"
#include "jpeg/libtif.h"
#include "metadata/bandesmd.h"
#include "metadata/metadades.h"
#include "refsys/ids_sr.h"
#include "refsys/llistes_sr.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"
#include "tiff/blocs_tiff.h"
#include "tiff/conversio_tiff.h"
#include "tiff/descripcio_tiff.h"
#include "tiff_prova.h"
#include "../general/obre_taules.h"

namespace {

class ColocacioTIFF : public ::testing::Test {
  protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        tvtest_tiff::SilenciaLibtiff();
        dir = tvtest::NewFolder("colocacio_tiff");
    }
    void TearDown() override { AlliberaMetadades(md); }
    // The layer description of a file, the boxes it showed kept.
    void Descriu(const std::string &cami)
    {
        AlliberaMetadades(md);
        md = nullptr;
        tvtest::ResetUser();
        ASSERT_EQ(CreaDescripcioRasterDesDeTIFF(tvtest::W(cami).c_str(), &md), 0);
        ASSERT_TRUE(md);
    }
    std::vector<std::string> Caixes() const
    {
        std::vector<std::string> t;
        for (const auto &c : tvtest::User().boxes) t.push_back(c.text);
        return t;
    }
    std::string dir;
    METADADES_CAPA *md = nullptr;
    tvtest::ResWorkFolder res;
};

// A script for the system's python3 with GDAL; its output, or a failure naming the peer.
std::string PythonGdal(const std::string &script)
{
    const std::string fitxer = tvtest::NewFolder("colocacio_py") + "/s.py";
    tvtest::WriteFile(fitxer, "from osgeo import gdal\nimport numpy as np\ngdal.UseExceptions()\n" + script);
    return tvtest::CommandOutput("/usr/bin/python3 " + tvtest::QuoteForCommand(fitxer) + " 2>&1");
}

// The numbers of the first JSON array after a key of gdalinfo -json, nested arrays flattened.
std::vector<double> NombresJSON(const std::string &json, const std::string &clau)
{
    std::vector<double> v;
    size_t p = json.find("\"" + clau + "\"");
    if (p == std::string::npos) return v;
    p = json.find('[', p);
    int nivell = 0;
    for (; p < json.size(); p++) {
        const char c = json[p];
        if (c == '[') nivell++;
        else if (c == ']') {
            if (--nivell == 0) break;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            char *fi = nullptr;
            v.push_back(strtod(json.c_str() + p, &fi));
            p = size_t(fi - json.c_str()) - 1;
        }
    }
    return v;
}

std::string Gdalinfo(const std::string &cami)
{
    return tvtest::CommandOutput("gdalinfo -json " + tvtest::QuoteForCommand(cami) + " 2>&1");
}

// Replaces the first occurrence of a run of doubles (the file's little-endian bytes) by another.
void SubstitueixDobles(const std::string &cami, const std::vector<double> &de, const std::vector<double> &a)
{
    std::string f = tvtest::ReadFile(cami);
    std::string d(de.size() * 8, '\0'), n(a.size() * 8, '\0');
    memcpy(d.data(), de.data(), d.size());
    memcpy(n.data(), a.data(), n.size());
    const size_t p = f.find(d);
    ASSERT_NE(p, std::string::npos) << "the tie point GDAL wrote is not in " << cami;
    f.replace(p, d.size(), n);
    tvtest::WriteFile(cami, f);
}

TEST_F(ColocacioTIFF, CantonsIMidaDeCellaComGdalinfo)
{
    // A 40 x 30 grid of 10 m cells at (500000, 4600000); the tie point moved to raster (10, 5) with the
    // ground point that GDAL's own placement gives there.
    struct Cas {
        const char *nom, *metadada;
    } casos[] = {{"area", ""}, {"punt", "ds.SetMetadataItem('AREA_OR_POINT', 'Point')\n"}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        const std::string cami = dir + "/" + c.nom + ".tif";
        const std::string sortida = PythonGdal(
            "from osgeo import osr\n"
            "ds = gdal.GetDriverByName('GTiff').Create('" + cami + "', 40, 30, 1, gdal.GDT_Byte)\n" + c.metadada +
            "ds.SetGeoTransform([500000, 10, 0, 4600000, 0, -10])\n"
            "s = osr.SpatialReference(); s.ImportFromEPSG(25831); ds.SetProjection(s.ExportToWkt())\n"
            "ds.GetRasterBand(1).Fill(3)\nds = None\n");
        ASSERT_GT(tvtest::ReadFile(cami).size(), 8u) << "python3-gdal failed: " << sortida;
        // GDAL writes the tie point of a point image half a cell in.
        const double mig = c.metadada[0] ? 5 : 0;
        SubstitueixDobles(cami, {0, 0, 0, 500000 + mig, 4600000 - mig, 0},
                          {10, 5, 0, 500100 + mig, 4599950 - mig, 0});
        const std::string json = Gdalinfo(cami);
        const std::vector<double> ul = NombresJSON(json, "upperLeft"), lr = NombresJSON(json, "lowerRight"),
                                  gt = NombresJSON(json, "geoTransform");
        ASSERT_EQ(ul.size(), 2u) << "gdalinfo -json gave no corners: " << json;
        ASSERT_EQ(lr.size(), 2u);
        ASSERT_EQ(gt.size(), 6u);
        Descriu(cami);
        EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
        const DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0);
        EXPECT_NEAR(b->DescEspacial.env.MinX, ul[0], 1e-6);
        EXPECT_NEAR(b->DescEspacial.env.MaxY, ul[1], 1e-6);
        EXPECT_NEAR(b->DescEspacial.env.MaxX, lr[0], 1e-6);
        EXPECT_NEAR(b->DescEspacial.env.MinY, lr[1], 1e-6);
        EXPECT_EQ(b->AmpladaCella, gt[1]);
        EXPECT_EQ(b->AlcadaCella, -gt[5]);
        // A raster converted from it lies where the image does.
        DIRECTORI_TIFF d{};
        const std::string nom = tvtest::W(cami);
        ASSERT_EQ(LlegeixDirectoriTIFF(nom.c_str(), &d, 1), 0);
        METADADES_CAPA *convertit =
            CreaRelRasterTIFFPerTipus(&d, 0, 1, nullptr, 0, 255, tvtest::W(dir + "/r.img").c_str(), nom.c_str(), nullptr,
                                      nullptr);
        ASSERT_TRUE(convertit);
        EXPECT_NEAR(DonaBandaMD(convertit, 0)->DescEspacial.env.MinX, ul[0], 1e-6);
        EXPECT_NEAR(DonaBandaMD(convertit, 0)->DescEspacial.env.MaxY, ul[1], 1e-6);
        AlliberaMetadades(convertit);
        AlliberaDirectoriTIFF(&d);
    }
}

TEST_F(ColocacioTIFF, ColocacionsQueUnaGraellaNoPotTenirEsDiuen)
{
    // Each file's placement as GDAL holds it; none fits a north-up grid of square-on cells.
    struct Cas {
        const char *nom, *geotransformacio, *caixa;
    } casos[] = {
        {"girada", "[500000, 10, 2, 4600000, 1, -10]", "rotates, shears or mirrors"},
        {"sud_amunt", "[500000, 10, 0, 4600000, 0, 10]", "run from south to north"},
        {"punts", nullptr, "placed only by 3 ground control points"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        const std::string cami = dir + "/" + c.nom + ".tif";
        std::string script = "ds = gdal.GetDriverByName('GTiff').Create('" + cami + "', 40, 30, 1, gdal.GDT_Byte)\n";
        if (c.geotransformacio) script += std::string("ds.SetGeoTransform(") + c.geotransformacio + ")\n";
        else
            script += "g = [gdal.GCP(430000, 4600000, 0, 0, 0), gdal.GCP(430400, 4600000, 0, 40, 0),"
                      " gdal.GCP(430000, 4599700, 0, 0, 30)]\nds.SetGCPs(g, '')\n";
        script += "ds = None\n";
        const std::string sortida = PythonGdal(script);
        ASSERT_GT(tvtest::ReadFile(cami).size(), 8u) << "python3-gdal failed: " << sortida;
        const std::string json = Gdalinfo(cami);
        const std::vector<double> gt = NombresJSON(json, "geoTransform");
        if (c.geotransformacio) {
            ASSERT_EQ(gt.size(), 6u) << "gdalinfo -json gave no geoTransform: " << json;
            EXPECT_TRUE(gt[2] != 0 || gt[4] != 0 || gt[5] > 0) << "GDAL reads a north-up grid";
        } else {
            size_t gcps = 0;
            for (size_t p = json.find("\"pixel\""); p != std::string::npos; p = json.find("\"pixel\"", p + 1)) gcps++;
            EXPECT_EQ(gcps, 3u) << "gdalinfo -json gave no 3 GCPs: " << json;
        }
        Descriu(cami);
        // The pixel geometry, said once, naming the file.
        const std::vector<std::string> caixes = Caixes();
        ASSERT_EQ(caixes.size(), 1u);
        EXPECT_NE(caixes[0].find(c.caixa), std::string::npos) << caixes[0];
        EXPECT_NE(caixes[0].find(c.nom + std::string(".tif")), std::string::npos) << caixes[0];
        const DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0);
        EXPECT_EQ(b->DescEspacial.env.MinX, 0);
        EXPECT_EQ(b->DescEspacial.env.MaxX, 40);
        EXPECT_EQ(b->DescEspacial.env.MinY, 0);
        EXPECT_EQ(b->DescEspacial.env.MaxY, 30);
        // The record of a raster converted from it says the same.
        DIRECTORI_TIFF d{};
        const std::string nom = tvtest::W(cami);
        ASSERT_EQ(LlegeixDirectoriTIFF(nom.c_str(), &d, 1), 0);
        tvtest::ResetUser();
        METADADES_CAPA *convertit =
            CreaRelRasterTIFFPerTipus(&d, 0, 1, nullptr, 0, 255, tvtest::W(dir + "/r.img").c_str(), nom.c_str(), nullptr,
                                      nullptr);
        ASSERT_TRUE(convertit);
        ASSERT_EQ(Caixes().size(), 1u);
        EXPECT_NE(Caixes()[0].find(c.caixa), std::string::npos) << Caixes()[0];
        EXPECT_EQ(DonaBandaMD(convertit, 0)->DescEspacial.env.MaxX, 40);
        AlliberaMetadades(convertit);
        AlliberaDirectoriTIFF(&d);
    }
}

// The EPSG code gdalsrsinfo gives for a file; 0 when it gives none.
int CodiEPSG(const std::string &cami)
{
    const std::string e = tvtest::CommandOutput("gdalsrsinfo -o epsg " + tvtest::QuoteForCommand(cami) + " 2>/dev/null");
    const size_t p = e.find("EPSG:");
    return p == std::string::npos ? 0 : atoi(e.c_str() + p + 5);
}

TEST_F(ColocacioTIFF, SistemesDeReferenciaComListgeo)
{
    const std::string base = dir + "/base.tif";
    tvtest_tiff::EscriuImatgeBase(base, {20, 10, 1, 8, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG});
    char defecte[80], unitats_defecte[66];
    DonaSistemaReferenciaPerDefecte(defecte, unitats_defecte);
    struct Cas {
        const char *nom, *srs;
        const char *listgeo;  // what listgeo must list
        const char *unitats;  // the layer's units
    } casos[] = {
        {"lambert", "+proj=lcc +lat_1=40 +lat_2=43 +lat_0=41 +lon_0=2 +x_0=500000 +y_0=0 +ellps=GRS80 +units=m",
         "ProjectedCSTypeGeoKey (Short,1): User-Defined", "m"},
        {"utm_peus", "+proj=utm +zone=31 +ellps=GRS80 +towgs84=0,0,0 +units=ft",
         "ProjLinearUnitsGeoKey (Short,1): Linear_Foot", "ft"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        const std::string cami = dir + "/" + c.nom + ".tif";
        const std::string sortida = tvtest::CommandOutput("gdal_translate -q -a_srs " + tvtest::QuoteForCommand(c.srs) +
                                                          " -a_ullr 500000 4600000 500200 4599900 " +
                                                          tvtest::QuoteForCommand(base) + " " +
                                                          tvtest::QuoteForCommand(cami) + " 2>&1");
        ASSERT_GT(tvtest::ReadFile(cami).size(), 8u) << "gdal_translate failed: " << sortida;
        const std::string listgeo = tvtest::CommandOutput("listgeo " + tvtest::QuoteForCommand(cami) + " 2>&1");
        ASSERT_NE(listgeo.find(c.listgeo), std::string::npos) << "listgeo: " << listgeo;
        Descriu(cami);
        // The default of the parameter file never stands for a system the file defines itself.
        EXPECT_STRNE(md->SRH.HorizontalSystemIdentifier, defecte);
        EXPECT_STREQ(md->SRH.unitats, c.unitats);
        const std::vector<std::string> caixes = Caixes();
        ASSERT_EQ(caixes.size(), 1u);
        EXPECT_NE(caixes[0].find("user-defined or unknown reference system"), std::string::npos) << caixes[0];
        EXPECT_NE(caixes[0].find(c.nom), std::string::npos) << caixes[0];
    }
    // Official codes: the catalogue's system, or the bare number and a box that names it. The catalogue
    // holds Lambert-93 (a Lambert conic on RGF93) and the UTM zones of ETRS89; the Swiss oblique Mercator,
    // the Dutch oblique stereographic and the web's spherical Mercator are beyond its projections.
    for (int codi : {2154, 2056, 28992, 3857, 25831}) {
        SCOPED_TRACE(codi);
        const std::string cami = dir + "/epsg" + std::to_string(codi) + ".tif";
        const std::string sortida = tvtest::CommandOutput("gdal_translate -q -a_srs EPSG:" + std::to_string(codi) +
                                                          " -a_ullr 500000 4600000 500200 4599900 " +
                                                          tvtest::QuoteForCommand(base) + " " +
                                                          tvtest::QuoteForCommand(cami) + " 2>&1");
        ASSERT_GT(tvtest::ReadFile(cami).size(), 8u) << "gdal_translate failed: " << sortida;
        ASSERT_EQ(CodiEPSG(cami), codi) << "gdalsrsinfo";
        char id[80];
        snprintf(id, sizeof id, "EPSG:%d", codi);
        const bool al_cataleg = ConverteixAIdGeodes(id, sizeof id, nullptr, 0) != 0;
        if (codi == 2154 || codi == 25831) {
            EXPECT_TRUE(al_cataleg) << "the catalogue lost EPSG:" << codi;
        }
        Descriu(cami);
        const std::vector<std::string> caixes = Caixes();
        if (al_cataleg) {
            EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, id);
            EXPECT_TRUE(caixes.empty());
        } else {
            EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, std::to_string(codi).c_str());
            ASSERT_EQ(caixes.size(), 1u);
            EXPECT_NE(caixes[0].find("EPSG:" + std::to_string(codi)), std::string::npos) << caixes[0];
        }
    }
}

TEST_F(ColocacioTIFF, TipusDeCellaQueTeElsValorsComGdal)
{
    // GDAL's type of each file, with the lowest and highest value written; the band's kind must hold both.
    struct Cas {
        const char *nom, *tipus, *opcions, *valors;
    } casos[] = {
        {"u32", "gdal.GDT_UInt32", "[]", "[0, 4294967295]"},
        {"s8", "gdal.GDT_Byte", "['PIXELTYPE=SIGNEDBYTE']", "[-128, 127]"},
        {"u8", "gdal.GDT_Byte", "[]", "[0, 255]"},
        {"u16", "gdal.GDT_UInt16", "[]", "[0, 65535]"},
        {"s16", "gdal.GDT_Int16", "[]", "[-32768, 32767]"},
        {"s32", "gdal.GDT_Int32", "[]", "[-2147483648, 2147483647]"},
        {"f32", "gdal.GDT_Float32", "[]", "[-3.0e38, 3.0e38]"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        const std::string cami = dir + "/" + c.nom + ".tif";
        // The peer reads the values back as the file's type says (signed bytes by their metadata).
        const std::string sortida = PythonGdal(
            std::string("v = ") + c.valors + "\n"
            "ds = gdal.GetDriverByName('GTiff').Create('" + cami + "', 4, 2, 1, " + c.tipus + ", " + c.opcions + ")\n"
            "a = np.zeros((2, 4)); a[0, 0] = v[0]; a[1, 3] = v[1]\n"
            "if v[0] < 0 and ds.GetRasterBand(1).DataType == gdal.GDT_Byte: a = a.astype(np.int8).view(np.uint8)\n"
            "ds.GetRasterBand(1).WriteArray(a)\nds = None\n"
            "d = gdal.Open('" + cami + "')\nb = d.GetRasterBand(1)\nr = b.ReadAsArray()\n"
            "if b.GetMetadataItem('PIXELTYPE', 'IMAGE_STRUCTURE') == 'SIGNEDBYTE': r = r.view(np.int8)\n"
            "print(repr(float(r.min())), repr(float(r.max())), gdal.GetDataTypeName(b.DataType))\n");
        double minim = 0, maxim = 0;
        char tipus[32] = "";
        ASSERT_EQ(sscanf(sortida.c_str(), "%lf %lf %31s", &minim, &maxim, tipus), 3) << "python3-gdal: " << sortida;
        Descriu(cami);
        EXPECT_TRUE(Caixes().empty());
        const DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0);
        ASSERT_TRUE(b->TipusDada);
        double lo, hi;
        ASSERT_EQ(DonaRangTipusDada(b->TipusDada->codi, &lo, &hi), 1);
        EXPECT_LE(lo, minim) << b->TipusDada->nom << " for GDAL's " << tipus;
        EXPECT_GE(hi, maxim) << b->TipusDada->nom << " for GDAL's " << tipus;
        // Still a TIFF code: the cells stay in the file.
        EXPECT_EQ(b->TipusDada->codi % 10, 5);
    }
}

TEST_F(ColocacioTIFF, NoDataComLaMascaraDeGdal)
{
    // A NODATA marks the cells GDAL's no-data mask hides: none for a value the type cannot hold.
    struct Cas {
        const char *nom, *tipus, *nodata;
    } casos[] = {
        {"byte_menys1", "gdal.GDT_Byte", "-1"},       {"u16_menys9999", "gdal.GDT_UInt16", "-9999"},
        {"f32_nan", "gdal.GDT_Float32", "float('nan')"}, {"byte_7", "gdal.GDT_Byte", "7"},
        {"s16_menys9999", "gdal.GDT_Int16", "-9999"},   {"byte_mig", "gdal.GDT_Byte", "2.5"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        const std::string cami = dir + "/" + c.nom + ".tif";
        const std::string sortida = PythonGdal(
            "ds = gdal.GetDriverByName('GTiff').Create('" + cami + "', 4, 3, 1, " + c.tipus + ")\n"
            "t = ds.GetRasterBand(1).DataType\n"
            "a = np.zeros((3, 4)); a[0, 0] = 7; a[2, 3] = 200 if t == gdal.GDT_Byte else -9999\n"
            "if t == gdal.GDT_Float32: a[1, 1] = np.nan\n"
            "ds.GetRasterBand(1).WriteArray(a)\n"
            "ds.GetRasterBand(1).SetNoDataValue(" + std::string(c.nodata) + ")\nds = None\n"
            "d = gdal.Open('" + cami + "')\nb = d.GetRasterBand(1)\n"
            "m = b.GetMaskBand().ReadAsArray().ravel()\n"
            "print(' '.join('%d:%r' % (int(k == 0), float(v)) for k, v in zip(m, b.ReadAsArray().ravel())))\n");
        // Each cell as GDAL reads it, and whether its mask hides it.
        std::vector<std::pair<int, double>> celles;
        for (size_t p = 0; p < sortida.size();) {
            int amagada = -1;
            char valor[64] = "";
            int n = 0;
            if (sscanf(sortida.c_str() + p, " %d:%63s%n", &amagada, valor, &n) != 2) break;
            celles.push_back({amagada, strtod(valor, nullptr)});
            p += size_t(n);
        }
        ASSERT_EQ(celles.size(), 12u) << "python3-gdal: " << sortida;
        Descriu(cami);
        // The cells the layer's NODATA marks are those GDAL hides.
        const DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0);
        int amagades = 0;
        for (const auto &c : celles) {
            const bool nostra = b->HiHaNoData && (std::isnan(b->NoData) ? std::isnan(c.second) : c.second == b->NoData);
            EXPECT_EQ(nostra, c.first == 1) << "cell " << c.second;
            amagades += c.first;
        }
        EXPECT_EQ(b->HiHaNoData != 0, amagades > 0);
    }
}

TEST_F(ColocacioTIFF, CompressionsQueNoEsDescodifiquenEsDiuenEnDescriure)
{
    const std::string base = dir + "/base.tif";
    tvtest_tiff::EscriuImatgeBase(base, {16, 16, 1, 8, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG});
    struct Cas {
        const char *nom, *tiffcp;  // tiffcp's options, or null: a GDAL file of that many bits
        const char *nbits, *tiffinfo, *caixa;
    } casos[] = {
        {"lzw", "-c lzw", nullptr, "Compression Scheme: LZW", "its compression LZW (5)"},
        {"jpeg", "-c jpeg -r 16", nullptr, "Compression Scheme: JPEG", "its compression JPEG (7)"},
        {"bits1", nullptr, "1", "Bits/Sample: 1", "samples of 1 bits"},
        {"bits4", nullptr, "4", "Bits/Sample: 4", "samples of 4 bits"},
        {"deflate", "-c zip", nullptr, "Compression Scheme: AdobeDeflate", nullptr},
        {"packbits", "-c packbits", nullptr, "Compression Scheme: PackBits", nullptr},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        const std::string cami = dir + "/" + c.nom + ".tif";
        if (c.tiffcp) tvtest_tiff::Tiffcp(c.tiffcp, base, cami);
        else {
            const std::string sortida = PythonGdal(
                "ds = gdal.GetDriverByName('GTiff').Create('" + cami + "', 16, 16, 1, gdal.GDT_Byte, ['NBITS=" +
                c.nbits + "'])\nds.GetRasterBand(1).Fill(1)\nds = None\n");
            ASSERT_GT(tvtest::ReadFile(cami).size(), 8u) << "python3-gdal failed: " << sortida;
        }
        const std::string info = tvtest::CommandOutput("tiffinfo " + tvtest::QuoteForCommand(cami) + " 2>&1");
        ASSERT_NE(info.find(c.tiffinfo), std::string::npos) << "tiffinfo: " << info;
        Descriu(cami);
        const std::vector<std::string> caixes = Caixes();
        if (!c.caixa) {
            EXPECT_TRUE(caixes.empty()) << caixes[0];
            continue;
        }
        ASSERT_EQ(caixes.size(), 1u);
        EXPECT_NE(caixes[0].find("cannot be read"), std::string::npos) << caixes[0];
        EXPECT_NE(caixes[0].find(c.caixa), std::string::npos) << caixes[0];
        EXPECT_NE(caixes[0].find(c.nom + std::string(".tif")), std::string::npos) << caixes[0];
    }
}

// Sets element k of a SHORT or LONG entry of a classic little-endian TIFF's first directory.
void PosaValorEntrada(const std::string &cami, uint16_t etiqueta, uint32_t k, uint32_t valor)
{
    std::string f = tvtest::ReadFile(cami);
    ASSERT_EQ(f.substr(0, 4), std::string("II*\0", 4));
    auto u16 = [&](size_t p) { return uint16_t(uint8_t(f[p]) | uint8_t(f[p + 1]) << 8); };
    auto u32 = [&](size_t p) {
        uint32_t v;
        memcpy(&v, f.data() + p, 4);
        return v;
    };
    const uint32_t ifd = u32(4);
    const uint16_t n = u16(ifd);
    for (uint16_t i = 0; i < n; i++) {
        const size_t e = ifd + 2 + 12u * i;
        if (u16(e) != etiqueta) continue;
        const uint16_t tipus = u16(e + 2);
        ASSERT_TRUE(tipus == 3 || tipus == 4) << "not a SHORT or a LONG";
        const unsigned mida = tipus == 3 ? 2 : 4;
        const uint32_t compte = u32(e + 4);
        ASSERT_LT(k, compte);
        const size_t p = compte * mida <= 4 ? e + 8 + mida * k : u32(e + 8) + mida * k;
        memcpy(f.data() + p, &valor, mida);
        tvtest::WriteFile(cami, f);
        return;
    }
    FAIL() << "no tag " << etiqueta;
}

TEST_F(ColocacioTIFF, TiraAmbMassaPocsBytesEsUnFitxerDanyat)
{
    // Two strips of 5 rows (100 bytes each); the first says it has 50.
    const std::string base = dir + "/base.tif", cami = dir + "/curta.tif";
    tvtest_tiff::EscriuImatgeBase(base, {20, 10, 1, 8, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG});
    tvtest_tiff::Tiffcp("-r 5", base, cami);
    PosaValorEntrada(cami, 279, 0, 50);
    // libtiff cannot read the strip either.
    TIFF *t = TIFFOpen(cami.c_str(), "r");
    ASSERT_TRUE(t) << "libtiff";
    ASSERT_EQ(TIFFNumberOfStrips(t), 2u) << "tiffcp -r 5";
    std::vector<uint8_t> peer(100);
    EXPECT_NE(TIFFReadEncodedStrip(t, 0, peer.data(), tmsize_t(peer.size())), 100) << "libtiff read the strip";
    TIFFClose(t);
    DIRECTORI_TIFF d{};
    const std::string nom = tvtest::W(cami);
    ASSERT_EQ(LlegeixDirectoriTIFF(nom.c_str(), &d, 1), 0);
    // A caller sizes the block as the reader does, or as the image's rows say: the file is damaged.
    for (size_t mida : {DonaMidaBlocTIFF(&d, 0), size_t(100)}) {
        SCOPED_TRACE(mida);
        std::vector<uint8_t> bloc(mida);
        tvtest::ResetUser();
        EXPECT_EQ(LlegeixBlocTIFF(nom.c_str(), &d, 0, bloc.data(), bloc.size()), 1);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_NE(tvtest::User().boxes[0].text.find("File corrupted?"), std::string::npos) << tvtest::User().boxes[0].text;
        EXPECT_NE(tvtest::User().boxes[0].text.find("curta.tif"), std::string::npos) << tvtest::User().boxes[0].text;
    }
    AlliberaDirectoriTIFF(&d);
}

} // namespace
