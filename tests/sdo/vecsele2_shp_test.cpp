// Selections of shapefiles: the shapefile is brought into the product's formats as a temporary layer, the
// selection (conditions naming their fields) is evaluated over it, the temporary is removed, and the saved
// layer holds exactly the selected shapes (read back with shapelib) with their attributes.
#include <gtest/gtest.h>
#include <shapefil.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_seleccio.h"
#include "../topo/ajuts_ciclar.h"
#include "general/temporal.h"
#include "metadata/srhciclat.h"
#include "sdo/vecsele2.h"
#include "testenv.h"
#include "validador_topologia.h"

namespace {

using tvtest::validador::F64;
using tvtest::validador::U32;

class SeleccioShp : public ciclartest::CarpetaCiclar {
  protected:
    SeleccioShp() : CarpetaCiclar("vecsele2_shp") {}
    // A selection of the records whose field camp equals one of the values.
    int Desa(const std::string &desti, const std::string &origen, const char *camp, const std::vector<std::string> &valors)
    {
        return seleccioprova::DesaSeleccio(desti, origen, seleccioprova::SeleccioValors(0, valors, camp));
    }
    std::vector<std::string> Temporals()
    {
        std::vector<std::string> r;
        char tmp[MAX_PATH];
        DonaDirectoriTemporal(tmp);
        std::string t = tmp;
        std::replace(t.begin(), t.end(), '\\', '/');
        if (t.rfind("Z:", 0) == 0) t.erase(0, 2);
        std::error_code ec;
        for (const auto &e : std::filesystem::directory_iterator(t, ec)) r.push_back(e.path().filename().string());
        return r;
    }
};

TEST_F(SeleccioShp, SelectedPointsOfAShapefile)
{
    const std::string shp = dir + "/pous";
    const double xs[] = {1.5, 2.25, -3.125, 400000.5}, ys[] = {10, -20.5, 30.75, 4500000.25};
    SHPHandle h = SHPCreate(shp.c_str(), SHPT_POINT);
    DBFHandle d = DBFCreate(shp.c_str());
    ASSERT_TRUE(h && d);
    DBFAddField(d, "NOM", FTString, 10, 0);
    DBFAddField(d, "CODI", FTInteger, 5, 0);
    for (int i = 0; i < 4; i++) {
        SHPObject *o = SHPCreateSimpleObject(SHPT_POINT, 1, &xs[i], &ys[i], nullptr);
        SHPWriteObject(h, -1, o);
        SHPDestroyObject(o);
        DBFWriteStringAttribute(d, i, 0, ("p" + std::to_string(i)).c_str());
        DBFWriteIntegerAttribute(d, i, 1, 100 + i);
    }
    SHPClose(h);
    DBFClose(d);
    const std::vector<std::string> abans = Temporals();
    ASSERT_EQ(Desa(dir + "/sel.pnt", shp + ".shp", "CODI", {"101", "103"}), 0) << Caixes();
    std::string b;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(dir + "/sel.pnt", &b));
    ASSERT_EQ(U32(b, 40), 2u);
    const int esperats[] = {1, 3};
    DBFHandle ds = DBFOpen((dir + "/selT.dbf").c_str(), "rb");
    ASSERT_NE(ds, nullptr);
    ASSERT_EQ(DBFGetRecordCount(ds), 2);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(F64(b, 48 + 16ull * k), xs[esperats[k]]);
        EXPECT_EQ(F64(b, 56 + 16ull * k), ys[esperats[k]]);
        EXPECT_STREQ(DBFReadStringAttribute(ds, k, DBFGetFieldIndex(ds, "NOM")), ("p" + std::to_string(esperats[k])).c_str());
        EXPECT_EQ(DBFReadIntegerAttribute(ds, k, DBFGetFieldIndex(ds, "CODI")), 100 + esperats[k]);
    }
    DBFClose(ds);
    // The temporary layer is gone.
    EXPECT_EQ(Temporals(), abans);
    // An empty selection imports nothing and writes nothing.
    EXPECT_EQ(Desa(dir + "/buida.pnt", shp + ".shp", "CODI", {"999"}), -1);
    EXPECT_FALSE(std::filesystem::exists(dir + "/buida.pnt"));
    // A destination of another kind is refused, and the temporary is still removed.
    EXPECT_EQ(Desa(dir + "/x.arc", shp + ".shp", "CODI", {"101"}), 1);
    EXPECT_EQ(Temporals(), abans);
}

// Polygons of a shapefile: the saved layer gets its own arc file (the temporary's arcs do not outlive the
// save), named as its arc source, and keeps the selected polygons as they are.
TEST_F(SeleccioShp, SelectedPolygonsOfAShapefileGetTheirOwnArcs)
{
    const std::string shp = dir + "/parcel";
    SHPHandle h = SHPCreate(shp.c_str(), SHPT_POLYGON);
    DBFHandle d = DBFCreate(shp.c_str());
    ASSERT_TRUE(h && d);
    DBFAddField(d, "CODI", FTInteger, 5, 0);
    // Three squares in a row, clockwise rings as shapefiles have them.
    for (int i = 0; i < 3; i++) {
        const double x0 = 10.0 * i;
        const double x[] = {x0, x0, x0 + 10, x0 + 10, x0}, y[] = {0, 10, 10, 0, 0};
        SHPObject *o = SHPCreateSimpleObject(SHPT_POLYGON, 5, x, y, nullptr);
        SHPWriteObject(h, -1, o);
        SHPDestroyObject(o);
        DBFWriteIntegerAttribute(d, i, 0, 7 + i);
    }
    SHPClose(h);
    DBFClose(d);
    const std::vector<std::string> abans = Temporals();
    ASSERT_EQ(Desa(dir + "/sel.pol", shp + ".shp", "CODI", {"7", "8"}), 0) << Caixes();
    EXPECT_EQ(Temporals(), abans);
    ASSERT_TRUE(std::filesystem::exists(dir + "/sel.arc"));
    char arc[MAX_PATH];
    ASSERT_NE(DonaArcSourceDePol(arc, (dir + "/sel.pol").c_str())[0], 0) << Caixes();
    EXPECT_NE(std::string(arc).find("sel.arc"), std::string::npos) << arc;
    // The arc set was made in a working folder of the save: neither its files nor the polygons' name it, and
    // nothing of the work is left.
    for (const char *rel : {"selA.rel", "selN.rel", "selP.rel"}) {
        const std::string t = tvtest::ReadFile(dir + "/" + rel);
        EXPECT_FALSE(t.empty()) << rel;
        EXPECT_EQ(t.find(".tmp"), std::string::npos) << rel << "\n" << t;
        EXPECT_EQ(t.find('~'), std::string::npos) << rel << "\n" << t;
    }
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        EXPECT_TRUE(n.find(".tmp") == std::string::npos && n.find('~') == std::string::npos && n.find(".jrn") == std::string::npos) << n;
    }
    std::string bp, ba;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(dir + "/sel.pol", &bp));
    ASSERT_TRUE(tvtest::validador::LlegeixTot(dir + "/sel.arc", &ba));
    ASSERT_EQ(U32(bp, 40), 3u);
    const uint32_t na = U32(ba, 40);
    std::vector<double> minx;
    for (uint32_t k = 1; k < 3; k++) {
        const uint64_t o = 48 + 8ull * na + 64ull * k;
        EXPECT_EQ(F64(bp, o + 8) - F64(bp, o), 10.0);
        EXPECT_EQ(F64(bp, o + 24) - F64(bp, o + 16), 10.0);
        EXPECT_DOUBLE_EQ(std::fabs(F64(bp, o + 56)), 100.0);
        minx.push_back(F64(bp, o));
    }
    std::sort(minx.begin(), minx.end());
    EXPECT_EQ(minx, (std::vector<double>{0.0, 10.0}));
    DBFHandle ds = DBFOpen((dir + "/selP.dbf").c_str(), "rb");
    ASSERT_NE(ds, nullptr);
    ASSERT_EQ(DBFGetRecordCount(ds), 3);
    const int c = DBFGetFieldIndex(ds, "CODI");
    std::vector<int> codis = {DBFReadIntegerAttribute(ds, 1, c), DBFReadIntegerAttribute(ds, 2, c)};
    std::sort(codis.begin(), codis.end());
    EXPECT_EQ(codis, (std::vector<int>{7, 8}));
    DBFClose(ds);
}


// The heights of element k of a 3-D point (arcs: the vertex block ends at fi) file: the section follows the
// coordinates (points) or the last arc's vertices; one 24-byte record per element, values at its offset.
std::vector<double> ZElement(const std::string &b, uint64_t inici_seccio, uint32_t n, uint32_t k, uint32_t n_vertexs)
{
    const uint64_t r = inici_seccio + 32 + 24ull * k;
    EXPECT_LE(r + 24, b.size());
    if (r + 24 > b.size() || k >= n) return {};
    const int32_t c = int32_t(U32(b, r + 16));
    const uint32_t off = U32(b, r + 20);
    const uint64_t nv = c < 0 ? uint64_t(-c) : uint64_t(c) * n_vertexs;
    std::vector<double> z;
    for (uint64_t i = 0; i < nv && off + 8 * (i + 1) <= b.size(); i++) z.push_back(F64(b, off + 8 * i));
    // One value for every vertex.
    if (c < 0) z.assign(n_vertexs, z.empty() ? 0 : z[0]);
    return z;
}

// Points and lines with heights: the saved layer is 3-D and every saved element keeps the heights shapelib
// wrote for its shape.
TEST_F(SeleccioShp, SavedElementsKeepTheirHeights)
{
    const std::string shp = dir + "/cotes";
    const double xs[] = {1.5, 2.25, -3.125, 40.5}, ys[] = {10, -20.5, 30.75, 45.25}, zs[] = {101.5, -7.25, 0, 1e4};
    SHPHandle h = SHPCreate(shp.c_str(), SHPT_POINTZ);
    DBFHandle d = DBFCreate(shp.c_str());
    ASSERT_TRUE(h && d);
    DBFAddField(d, "CODI", FTInteger, 5, 0);
    for (int i = 0; i < 4; i++) {
        SHPObject *o = SHPCreateSimpleObject(SHPT_POINTZ, 1, &xs[i], &ys[i], &zs[i]);
        SHPWriteObject(h, -1, o);
        SHPDestroyObject(o);
        DBFWriteIntegerAttribute(d, i, 0, 100 + i);
    }
    SHPClose(h);
    DBFClose(d);
    ASSERT_EQ(Desa(dir + "/selz.pnt", shp + ".shp", "CODI", {"100", "101", "103"}), 0) << Caixes();
    std::string b;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(dir + "/selz.pnt", &b));
    EXPECT_TRUE(uint8_t(b[7]) & 0x10);
    ASSERT_EQ(U32(b, 40), 3u);
    const int esperats[] = {0, 1, 3};
    for (uint32_t k = 0; k < 3; k++) {
        EXPECT_EQ(F64(b, 48 + 16ull * k), xs[esperats[k]]);
        EXPECT_EQ(ZElement(b, 48 + 16ull * 3, 3, k, 1), (std::vector<double>{zs[esperats[k]]})) << k;
    }
    // Appended: the old points keep their heights (read from the layer), the new one brings its own, and a
    // point saved again takes the source's.
    ASSERT_EQ(Desa(dir + "/selz.pnt", shp + ".shp", "CODI", {"101", "102"}), 0) << Caixes();
    ASSERT_TRUE(tvtest::validador::LlegeixTot(dir + "/selz.pnt", &b));
    EXPECT_TRUE(uint8_t(b[7]) & 0x10);
    ASSERT_EQ(U32(b, 40), 4u);
    const int afegits[] = {0, 1, 3, 2};
    for (uint32_t k = 0; k < 4; k++) {
        EXPECT_EQ(F64(b, 48 + 16ull * k), xs[afegits[k]]);
        EXPECT_EQ(ZElement(b, 48 + 16ull * 4, 4, k, 1), (std::vector<double>{zs[afegits[k]]})) << k;
    }

    // Lines: heights per vertex, one line level.
    const std::string lin = dir + "/perfils";
    const std::vector<std::vector<double>> lx = {{0, 10, 20}, {0, 5, 10, 15}, {100, 110}},
                                           ly = {{0, 1, 0}, {50, 55, 50, 55}, {0, 0}},
                                           lz = {{1, 2.5, 3}, {7, 7, 7, 7}, {-1, 8}};
    h = SHPCreate(lin.c_str(), SHPT_ARCZ);
    d = DBFCreate(lin.c_str());
    ASSERT_TRUE(h && d);
    DBFAddField(d, "CODI", FTInteger, 5, 0);
    for (int i = 0; i < 3; i++) {
        SHPObject *o = SHPCreateSimpleObject(SHPT_ARCZ, int(lx[i].size()), lx[i].data(), ly[i].data(), lz[i].data());
        SHPWriteObject(h, -1, o);
        SHPDestroyObject(o);
        DBFWriteIntegerAttribute(d, i, 0, 7 + i);
    }
    SHPClose(h);
    DBFClose(d);
    ASSERT_EQ(Desa(dir + "/selz.arc", lin + ".shp", "CODI", {"8", "9"}), 0) << Caixes();
    ASSERT_TRUE(tvtest::validador::LlegeixTot(dir + "/selz.arc", &b));
    EXPECT_TRUE(uint8_t(b[7]) & 0x10);
    const uint32_t na = U32(b, 40);
    ASSERT_EQ(na, 2u);
    const uint64_t fi = U32(b, 48 + 56ull + 36) + 16ull * U32(b, 48 + 56ull + 32);
    for (uint32_t k = 0; k < na; k++) {
        const uint32_t nv = U32(b, 48 + 56ull * k + 32), ov = U32(b, 48 + 56ull * k + 36);
        // The shape with this first vertex.
        size_t s = 0;
        while (s < 3 && (lx[s][0] != F64(b, ov) || ly[s][0] != F64(b, ov + 8))) s++;
        ASSERT_LT(s, 3u);
        EXPECT_NE(s, 0u);
        ASSERT_EQ(nv, lx[s].size());
        for (uint32_t v = 0; v < nv; v++) EXPECT_EQ(F64(b, ov + 16ull * v + 8), ly[s][v]);
        EXPECT_EQ(ZElement(b, fi, na, k, nv), lz[s]) << k;
    }
}


// An append that mixes 2-D and 3-D layers goes on, with one error box: a 2-D destination that receives a
// 3-D selection is named as the file without heights, a 3-D one that receives a flat selection as the file
// with them, each followed by the words that heights are ignored.
TEST_F(SeleccioShp, AppendOfHeightsToAFlatLayerNamesTheFileWithoutThem)
{
    const double xs[] = {1.5, 2.25, -3.125}, ys[] = {10, -20.5, 30.75}, zs[] = {101.5, -7.25, 3};
    const std::string pla = dir + "/plans", cotes = dir + "/cotes3d";
    for (int z = 0; z < 2; z++) {
        SHPHandle h = SHPCreate((z ? cotes : pla).c_str(), z ? SHPT_POINTZ : SHPT_POINT);
        DBFHandle d = DBFCreate((z ? cotes : pla).c_str());
        ASSERT_TRUE(h && d);
        DBFAddField(d, "CODI", FTInteger, 5, 0);
        for (int i = 0; i < 3; i++) {
            SHPObject *o = SHPCreateSimpleObject(z ? SHPT_POINTZ : SHPT_POINT, 1, &xs[i], &ys[i], z ? &zs[i] : nullptr);
            SHPWriteObject(h, -1, o);
            SHPDestroyObject(o);
            DBFWriteIntegerAttribute(d, i, 0, 100 + i);
        }
        SHPClose(h);
        DBFClose(d);
    }
    const std::string desti = dir + "/mixt.pnt";
    ASSERT_EQ(Desa(desti, pla + ".shp", "CODI", {"100"}), 0) << Caixes();
    tvtest::ResetUser();
    ASSERT_EQ(Desa(desti, cotes + ".shp", "CODI", {"101", "102"}), 0) << Caixes();
    const std::string esperat =
        "File " + desti + " has no altimetric information (Z coordinates are not present).\nAltimetric information will be ignored.";
    bool vist = false;
    for (auto &b : tvtest::User().boxes) vist = vist || b.text == esperat;
    EXPECT_TRUE(vist) << Caixes();
    std::string b;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(desti, &b));
    EXPECT_EQ(U32(b, 40), 3u);
    EXPECT_EQ(uint8_t(b[7]) & 0x10, 0x10);
    // The other way round (a flat selection appended to a layer with heights) names the file with them.
    const std::string desti3 = dir + "/mixt3.pnt";
    ASSERT_EQ(Desa(desti3, cotes + ".shp", "CODI", {"100"}), 0) << Caixes();
    tvtest::ResetUser();
    ASSERT_EQ(Desa(desti3, pla + ".shp", "CODI", {"101"}), 0) << Caixes();
    vist = false;
    const std::string esperat3 =
        "File " + desti3 + " has altimetric information (Z coordinates are present).\nAltimetric information will be ignored.";
    for (auto &c : tvtest::User().boxes) vist = vist || c.text == esperat3;
    EXPECT_TRUE(vist) << Caixes();
}

// Lines that cross: read as imported they stay two arcs; structured first (option 0x100) they are cut at the
// crossing, and the saved layer is the structured one, four arcs meeting at one node, sound for the
// independent check.
TEST_F(SeleccioShp, StructuredFirstOnRequest)
{
    const std::string lin = dir + "/creu";
    const std::vector<std::vector<double>> lx = {{0, 20}, {10, 10}}, ly = {{10, 10}, {0, 20}};
    SHPHandle h = SHPCreate(lin.c_str(), SHPT_ARC);
    DBFHandle d = DBFCreate(lin.c_str());
    ASSERT_TRUE(h && d);
    DBFAddField(d, "CODI", FTInteger, 5, 0);
    for (int i = 0; i < 2; i++) {
        SHPObject *o = SHPCreateSimpleObject(SHPT_ARC, 2, lx[i].data(), ly[i].data(), nullptr);
        SHPWriteObject(h, -1, o);
        SHPDestroyObject(o);
        DBFWriteIntegerAttribute(d, i, 0, 5);
    }
    SHPClose(h);
    DBFClose(d);
    const std::vector<std::string> abans = Temporals();
    std::string b;
    ASSERT_EQ(seleccioprova::DesaSeleccio(dir + "/tal.arc", lin + ".shp", seleccioprova::SeleccioValors(0, {"5"}, "CODI")), 0)
        << Caixes();
    ASSERT_TRUE(tvtest::validador::LlegeixTot(dir + "/tal.arc", &b));
    EXPECT_EQ(U32(b, 40), 2u);
    ASSERT_EQ(seleccioprova::DesaSeleccio(dir + "/estr.arc", lin + ".shp", seleccioprova::SeleccioValors(0, {"5"}, "CODI"), 0x100), 0)
        << Caixes();
    EXPECT_EQ(Temporals(), abans);
    ASSERT_TRUE(tvtest::validador::LlegeixTot(dir + "/estr.arc", &b));
    EXPECT_EQ(U32(b, 40), 4u);
    EXPECT_EQ(tvtest::ValidaTopologia(dir + "/estr", "").errors, "");
    std::string nod;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(dir + "/estr.nod", &nod));
    ASSERT_EQ(U32(nod, 40), 5u);
    int tipus0 = 0;
    for (uint32_t k = 0; k < 5; k++) tipus0 += uint8_t(nod[48 + 8 * k + 2]) == 0;
    EXPECT_EQ(tipus0, 1);
}

} // namespace
