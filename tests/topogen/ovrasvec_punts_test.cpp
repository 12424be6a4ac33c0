// Raster values at points written as the field "ATR_RAS" of a copy of a point layer, against gdallocationinfo
// on the same raster (points inside, on cell edges, on the grid's four edges, outside, over NODATA cells);
// the values written into the points' own table through work files put in place as one; the operations not
// available reported as failures.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "metadata/catgoria.h"
#include "metadata/Fmetadata_exactitud.h"
#include "metadata/docdvc.h"
#include "metadata/docmetadades.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "ovrasvec_ajuts.h"
#include "testenv.h"
#include "topogen/ovrasvec.h"

namespace ovrasvec_punts_prova {
namespace {

namespace fs = std::filesystem;
using ovrasvectest::Raster;

bool HiHaGdallocationinfo()
{
    static const bool hi_ha = tvtest::CommandOutput("gdallocationinfo --version 2>/dev/null").rfind("GDAL", 0) == 0;
    if (!hi_ha) ADD_FAILURE() << "gdallocationinfo (gdal-bin) is missing: nothing to compare with";
    return hi_ha;
}

class ValorsPunts : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        dir = tvtest::NewFolder("ovrasvec_punts");
        InicialitzaContextTirafila(&ct);
    }
    void TearDown() override
    {
        AlliberaContextTirafila(&ct);
        AlliberaMetadades(md);
        fs::remove_all(dir);
    }
    std::string W(const std::string &nom) { return tvtest::W(dir + "/" + nom); }
    // The context as a caller prepares it: the band's grid and the nearest-cell rule.
    void Prepara(const std::string &raster)
    {
        ASSERT_FALSE(LlegeixMetadades(W(raster + ".img").c_str(), &md, nullptr, 0) & MD_ERROR);
        uint32_t n = 0;
        char lletra = 0;
        DOC_RASTER *b = (DOC_RASTER *)ConverteixMetadadesADoc(md, W(raster + "I.rel").c_str(), &n, &lletra);
        ASSERT_TRUE(b && n == 1 && lletra == 'I');
        ct.doc = CopiaDocRaster(&b[0]);
        AlliberaDocsDeMetadades(b, n, lletra);
        ct.flags = TIRAFILA_CENTRE;
        ct.decimals_sortida = -1;
        ct.md_raster = md;
    }
    std::string dir;
    CONTEXT_TIRAFILA ct;
    METADADES_CAPA *md = nullptr;
};

TEST_F(ValorsPunts, IgualsAGdallocationinfo)
{
    if (!HiHaGdallocationinfo()) return;
    for (int8_t codi : {1, 4}) {
        SCOPED_TRACE("type " + std::to_string(codi));
        std::mt19937 gen(4 + codi);
        std::uniform_real_distribution<double> u(0, 1);
        Raster r;
        r.codi = codi, r.C = 12, r.R = 9, r.amb_nodata = true, r.nodata = 0;
        for (int i = 0; i < r.C * r.R; i++) r.cel.push_back(u(gen) < 0.15 ? 0 : 1 + (int)(99 * u(gen)) + (codi == 4 ? 0.25 : 0));
        const std::string nom = "r" + std::to_string(codi);
        ovrasvectest::EscriuRaster(dir, nom, r);
        std::vector<PUNT_2D> ps;
        for (int k = 0; k < 30; k++) ps.push_back({12 * u(gen), 9 * u(gen)});
        // Cell corners and edges, the grid's west, east, south and north edges, and beyond the grid.
        for (const PUNT_2D &q : std::vector<PUNT_2D>{{3, 4}, {5, 2.5}, {7.5, 6}, {0, 3.5}, {12, 3.5}, {6.5, 0}, {6.5, 9},
                                                     {0, 9}, {-1, 4}, {4, 9.5}, {13, 20}})
            ps.push_back(q);
        const std::string punts = "p" + std::to_string(codi);
        ovrasvectest::ImportaPunts(dir, punts, ps);
        AlliberaContextTirafila(&ct);
        InicialitzaContextTirafila(&ct);
        AlliberaMetadades(md);
        md = nullptr;
        Prepara(nom);
        ASSERT_EQ(ValorsRasterEnPunts(W("s" + std::to_string(codi) + ".pnt").c_str(), W(punts + ".pnt").c_str(),
                                      W(nom + ".img").c_str(), &ct),
                  0)
            << ovrasvectest::Caixa();
        auto f = ovrasvectest::LlegeixSortida(dir + "/s" + std::to_string(codi) + "T.dbf");
        ASSERT_EQ(f.size(), ps.size());
        for (size_t k = 0; k < ps.size(); k++) {
            char ordre[600];
            snprintf(ordre, sizeof ordre, "gdallocationinfo -valonly -geoloc '%s' %.17g %.17g 2>/dev/null",
                     (dir + "/" + nom + ".img").c_str(), ps[k].x, ps[k].y);
            std::string gdal = tvtest::CommandOutput(ordre);
            while (!gdal.empty() && (gdal.back() == '\n' || gdal.back() == '\r')) gdal.pop_back();
            // gdallocationinfo answers nothing outside the raster and the NODATA value on NODATA cells; ours
            // leaves both blank.
            const std::string nostre = f[(int)k + 1]["ATR_RAS"];
            SCOPED_TRACE("point " + std::to_string(ps[k].x) + " " + std::to_string(ps[k].y) + ": gdal '" + gdal + "'");
            if (gdal.empty() || std::stod(gdal) == 0) {
                EXPECT_EQ(nostre, "");
            } else {
                ASSERT_FALSE(nostre.empty());
                EXPECT_NEAR(std::stod(nostre), std::stod(gdal), 1e-6);
            }
        }
        // A copy: the points' own table has no new field, the copy's geometry is the points'.
        EXPECT_EQ(ovrasvectest::LlegeixSortida(dir + "/" + punts + "T.dbf")[1].count("ATR_RAS"), 0u);
        EXPECT_EQ(tvtest::ReadFile(dir + "/s" + std::to_string(codi) + ".pnt"), tvtest::ReadFile(dir + "/" + punts + ".pnt"));
    }
}

// The points of an IDRISI ".vec" (its documentation says "point"): the output is a point layer of its own,
// one point per feature where the file puts it, whose values are gdallocationinfo's at those places; a
// ".vec" of lines is refused, and no work layer stays behind either way.
TEST_F(ValorsPunts, PuntsDUnVecIgualsAGdallocationinfo)
{
    if (!HiHaGdallocationinfo()) return;
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> u(0, 1);
    Raster r;
    r.codi = 4, r.C = 12, r.R = 9, r.amb_nodata = true, r.nodata = 0;
    for (int i = 0; i < r.C * r.R; i++) r.cel.push_back(u(gen) < 0.15 ? 0 : 1.5 + (int)(99 * u(gen)));
    ovrasvectest::EscriuRaster(dir, "r", r);
    std::vector<PUNT_2D> ps;
    for (int k = 0; k < 25; k++) ps.push_back({12 * u(gen), 9 * u(gen)});
    for (const PUNT_2D &q : std::vector<PUNT_2D>{{3, 4}, {0, 3.5}, {12, 3.5}, {6.5, 9}, {-1, 4}, {13, 20}}) ps.push_back(q);
    // The documentation of an ASCII layer of the object type, by the library's writer of it.
    const auto Documenta = [&](const std::string &base, const char *objecte) {
        DOC_VECTOR doc{};
        snprintf(doc.titol, sizeof doc.titol, "%s", "v");
        snprintf(doc.TipusId, sizeof doc.TipusId, "%s", "integer");
        doc.CodiTipusId = 2;
        doc.TipusFitxer = FITXER_DOC_ASCII;
        snprintf(doc.TipusObjecte, sizeof doc.TipusObjecte, "%s", objecte);
        snprintf(doc.SistemaReferencia, sizeof doc.SistemaReferencia, "%s", "plane");
        snprintf(doc.UnitatsReferencia, sizeof doc.UnitatsReferencia, "%s", "m");
        doc.UnitatDistancia = 1;
        doc.MinX = -1, doc.MaxX = 13, doc.MinY = 0, doc.MaxY = 20;
        snprintf(doc.ErrorPosicio, sizeof doc.ErrorPosicio, "%s", "unknown");
        snprintf(doc.resolucio, sizeof doc.resolucio, "%s", "unknown");
        ASSERT_EQ(EscriuDocVector(&doc, (base + ".vec").c_str(), ".vec"), 0) << ovrasvectest::Caixa();
        free(doc.comentaris);
    };
    std::string vec;
    for (size_t k = 0; k < ps.size(); k++) {
        char linia[128];
        snprintf(linia, sizeof linia, "%zu 1\r\n%.17g %.17g\r\n", k + 1, ps[k].x, ps[k].y);
        vec += linia;
    }
    vec += "0 0\r\n";
    tvtest::WriteFile(dir + "/p.vec", vec);
    Documenta(W("p"), "point");
    Prepara("r");
    ASSERT_EQ(ValorsRasterEnPunts(W("s.pnt").c_str(), W("p.vec").c_str(), W("r.img").c_str(), &ct), 0) << ovrasvectest::Caixa();
    // The output's points straight from the file (a 48-byte header, then x and y of each), and its records by
    // their graphic identifier, read by shapelib.
    const std::string pnt = tvtest::ReadFile(dir + "/s.pnt");
    ASSERT_EQ(pnt.size(), 48 + 16 * ps.size());
    DBFHandle d = DBFOpen((dir + "/sT.dbf").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    const int id = DBFGetFieldIndex(d, "ID_GRAFIC"), valor = DBFGetFieldIndex(d, "ATR_RAS");
    ASSERT_GE(id, 0);
    ASSERT_GE(valor, 0);
    ASSERT_EQ(DBFGetRecordCount(d), (int)ps.size());
    std::vector<int> vist(ps.size(), 0);
    for (int i = 0; i < DBFGetRecordCount(d); i++) {
        const int g = DBFReadIntegerAttribute(d, i, id);
        ASSERT_GE(g, 0);
        ASSERT_LT(g, (int)ps.size());
        PUNT_2D q;
        memcpy(&q.x, pnt.data() + 48 + 16 * g, 8);
        memcpy(&q.y, pnt.data() + 48 + 16 * g + 8, 8);
        // Every feature of the file is one point of the output.
        size_t k = 0;
        while (k < ps.size() && !(ps[k].x == q.x && ps[k].y == q.y)) k++;
        ASSERT_LT(k, ps.size()) << q.x << " " << q.y;
        vist[k]++;
        char ordre[600];
        snprintf(ordre, sizeof ordre, "gdallocationinfo -valonly -geoloc '%s' %.17g %.17g 2>/dev/null", (dir + "/r.img").c_str(), q.x, q.y);
        std::string gdal = tvtest::CommandOutput(ordre);
        while (!gdal.empty() && (gdal.back() == '\n' || gdal.back() == '\r')) gdal.pop_back();
        std::string nostre = DBFReadStringAttribute(d, i, valor);
        nostre.erase(0, nostre.find_first_not_of(' '));
        SCOPED_TRACE("point " + std::to_string(q.x) + " " + std::to_string(q.y) + ": gdal '" + gdal + "'");
        if (gdal.empty() || std::stod(gdal) == 0) EXPECT_EQ(nostre, "");
        else {
            ASSERT_FALSE(nostre.empty());
            EXPECT_NEAR(std::stod(nostre), std::stod(gdal), 1e-6);
        }
    }
    DBFClose(d);
    for (int v : vist) EXPECT_EQ(v, 1);
    // The output's title names the file's title.
    EXPECT_NE(tvtest::ReadFile(dir + "/sT.rel").find("DatasetTitle=v  "), std::string::npos);
    // A ".vec" of lines: message 160.
    tvtest::WriteFile(dir + "/l.vec", "1 2\r\n0 0\r\n5 5\r\n0 0\r\n");
    Documenta(W("l"), "line");
    tvtest::ResetUser();
    EXPECT_EQ(ValorsRasterEnPunts(W("t.pnt").c_str(), W("l.vec").c_str(), W("r.img").c_str(), &ct), 1);
    EXPECT_EQ(ovrasvectest::Caixa().rfind("Object type must be", 0), 0u) << ovrasvectest::Caixa();
    EXPECT_FALSE(fs::exists(dir + "/t.pnt"));
    for (const auto &e : fs::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        for (char &c : n) c = (char)toupper((unsigned char)c);
        EXPECT_NE(n.rfind("VEC", 0), 0u) << n;
    }
}

TEST_F(ValorsPunts, AlsPropisPuntsPerFitxersDeTreball)
{
    Raster r;
    r.codi = 1, r.C = 3, r.R = 2, r.cel = {1, 2, 3, 4, 5, 6};
    ovrasvectest::EscriuRaster(dir, "r", r);
    ovrasvectest::ImportaPunts(dir, "p", {{0.5, 1.5}, {2.5, 0.5}, {9, 9}});
    Prepara("r");
    const std::string pnt = tvtest::ReadFile(dir + "/p.pnt");
    ASSERT_EQ(ValorsRasterEnPunts(W("p.pnt").c_str(), W("p.pnt").c_str(), W("r.img").c_str(), &ct), 0) << ovrasvectest::Caixa();
    auto f = ovrasvectest::LlegeixSortida(dir + "/pT.dbf");
    EXPECT_EQ(f[1]["ATR_RAS"], "1");
    EXPECT_EQ(f[2]["ATR_RAS"], "6");
    EXPECT_EQ(f[3]["ATR_RAS"], "");
    EXPECT_EQ(tvtest::ReadFile(dir + "/p.pnt"), pnt);
    // Again: the field that is there keeps its name, the new one takes the next free one.
    ASSERT_EQ(ValorsRasterEnPunts(W("p.pnt").c_str(), W("p.pnt").c_str(), W("r.img").c_str(), &ct), 0) << ovrasvectest::Caixa();
    f = ovrasvectest::LlegeixSortida(dir + "/pT.dbf");
    EXPECT_EQ(f[2]["ATR_RAS"], "6");
    EXPECT_EQ(f[2]["ATR_RAS2"], "6");
    // No work file is left behind.
    for (const auto &e : fs::directory_iterator(dir)) EXPECT_NE(e.path().filename().string().rfind("TMP", 0), 0u) << e.path();
}

TEST_F(ValorsPunts, FalladaDeixaElsPuntsSencers)
{
    Raster r;
    r.codi = 1, r.C = 3, r.R = 2, r.cel = {1, 2, 3, 4, 5, 6};
    ovrasvectest::EscriuRaster(dir, "r", r);
    ovrasvectest::ImportaPunts(dir, "p", {{0.5, 1.5}, {2.5, 0.5}});
    Prepara("r");
    const std::string taula = tvtest::ReadFile(dir + "/pT.dbf"), rel = tvtest::ReadFile(dir + "/pT.rel");
    // The raster is cut short: the run fails, says so, and the points' table and documentation stay as they were.
    tvtest::WriteFile(dir + "/r.img", std::string(2, '\1'));
    EXPECT_EQ(ValorsRasterEnPunts(W("p.pnt").c_str(), W("p.pnt").c_str(), W("r.img").c_str(), &ct), 1);
    EXPECT_NE(ovrasvectest::Caixa().find("r.img"), std::string::npos) << ovrasvectest::Caixa();
    EXPECT_EQ(tvtest::ReadFile(dir + "/pT.dbf"), taula);
    EXPECT_EQ(tvtest::ReadFile(dir + "/pT.rel"), rel);
    for (const auto &e : fs::directory_iterator(dir)) EXPECT_NE(e.path().filename().string().rfind("TMP", 0), 0u) << e.path();
}

// A value read at a point carries both positional errors: the output documents their sum when both are known,
// and the points' own when the grid's is not.
TEST_F(ValorsPunts, ErrorPosicionalSumaElDeLaGraellaIElDelsPunts)
{
    Raster r;
    r.codi = 1, r.C = 3, r.R = 2, r.cel = {1, 2, 3, 4, 5, 6};
    ovrasvectest::EscriuRaster(dir, "r", r);
    ovrasvectest::ImportaPunts(dir, "p", {{0.5, 1.5}, {2.5, 0.5}});
    {
        METADADES_CAPA *mp = nullptr;
        ASSERT_FALSE(LlegeixMetadades(W("p.pnt").c_str(), &mp, nullptr, 0) & MD_ERROR);
        ASSERT_EQ(AfegeixErrorPosicionalHoritzontal(&mp->SRH.qualitat, "1.25", mp->SRH.unitats), 0);
        ASSERT_EQ(EscriuMetadades(W("p.pnt").c_str(), mp, 0), 0) << ovrasvectest::Caixa();
        AlliberaMetadades(mp);
    }
    const struct {
        const char *graella, *esperat;
    } casos[] = {{"2.5", "3.750000"}, {"unknown", "1.25"}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.graella);
        AlliberaContextTirafila(&ct);
        InicialitzaContextTirafila(&ct);
        AlliberaMetadades(md);
        md = nullptr;
        Prepara("r");
        snprintf(ct.doc->ErrorPosicio, sizeof ct.doc->ErrorPosicio, "%s", c.graella);
        ASSERT_EQ(ValorsRasterEnPunts(W("s.pnt").c_str(), W("p.pnt").c_str(), W("r.img").c_str(), &ct), 0) << ovrasvectest::Caixa();
        METADADES_CAPA *ms = nullptr;
        ASSERT_FALSE(LlegeixMetadades(W("s.pnt").c_str(), &ms, nullptr, 0) & MD_ERROR);
        EXPECT_STREQ(DonaTextErrorPosicional(ms, 0), c.esperat);
        AlliberaMetadades(ms);
        EXPECT_EQ(ovrasvectest::LlegeixSortida(dir + "/sT.dbf")[2]["ATR_RAS"], "6");
    }
}

TEST_F(ValorsPunts, OperacionsNoDisponiblesSonFallades)
{
    Raster r;
    r.codi = 1, r.C = 3, r.R = 2, r.cel = {1, 2, 3, 4, 5, 6};
    ovrasvectest::EscriuRaster(dir, "r", r);
    ovrasvectest::ImportaPunts(dir, "p", {{0.5, 1.5}});
    Prepara("r");
    const std::string r1 = W("r.img"), r2 = W("r.img"), p = W("p.pnt");
    const char *rasters[] = {r1.c_str(), r2.c_str()};
    const char *vectors[] = {p.c_str()};
    CONTEXT_TIRAFILA *contextos[] = {&ct, &ct};
    const uint32_t bandes[] = {0, 0};
    EXPECT_EQ(SuperposaPuntsARasters(W("s.pnt").c_str(), rasters, nullptr, bandes, contextos, 2, vectors, 1, nullptr), 1);
    EXPECT_EQ(ovrasvectest::Caixa(), "Still not implemented.");
    tvtest::ResetUser();
    // An output that is neither points nor polygons.
    EXPECT_EQ(SuperposaPuntsARasters(W("s.arc").c_str(), rasters, nullptr, bandes, contextos, 1, vectors, 1, nullptr), 1);
    EXPECT_EQ(ovrasvectest::Caixa(), "Wrong file extension. The file cannot be opened.");
    EXPECT_FALSE(fs::exists(dir + "/sT.dbf"));
    // One raster, one point layer: done.
    tvtest::ResetUser();
    ASSERT_EQ(SuperposaPuntsARasters(W("s.pnt").c_str(), rasters, nullptr, bandes, contextos, 1, vectors, 1, nullptr), 0)
        << ovrasvectest::Caixa();
    EXPECT_EQ(ovrasvectest::LlegeixSortida(dir + "/sT.dbf")[1]["ATR_RAS"], "1");
    // A raster that is not an ".img".
    tvtest::ResetUser();
    EXPECT_EQ(ValorsRasterEnPunts(W("s.pnt").c_str(), p.c_str(), W("r.tif").c_str(), &ct), 1);
    EXPECT_EQ(ovrasvectest::Caixa().rfind("Wrong file extension", 0), 0u) << ovrasvectest::Caixa();
}

}  // namespace
}  // namespace ovrasvec_punts_prova
