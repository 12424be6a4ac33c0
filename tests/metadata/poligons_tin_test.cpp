// Whether a polygon layer is a triangulated network: a three-dimensional polygon file whose polygons after
// the first have 4 vertices (a closed triangle) and one polygon each, read from hand-made files (the
// heights of a polygon layer are in its arc file).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "rel/odbc_dbf.h"
#include "metadata/escriumd.h"
#include "metadata/metadades.h"
#include "vector/LibTop.h"
#include "vector/escriumd_tin.h"
#include "testenv.h"
#include "bytes_le.h"

namespace {

// A dBase III table of numeric fields 5 characters wide, each row a list of cell texts.
std::string DbfTIN(const std::vector<std::string> &camps, const std::vector<std::vector<std::string>> &files)
{
    std::string s;
    s += char(0x03);
    s += char(124), s += char(1), s += char(1);
    tvtest::AppendLE32(s, uint32_t(files.size()));
    uint16_t capcalera = uint16_t(32 + 32 * camps.size() + 1), registre = uint16_t(1 + 5 * camps.size());
    s += char(capcalera & 0xFF), s += char(capcalera >> 8), s += char(registre & 0xFF), s += char(registre >> 8);
    s += std::string(20, '\0');
    for (const std::string &c : camps) {
        std::string nom = c;
        nom.resize(11, '\0');
        s += nom + 'N' + std::string(4, '\0') + char(5) + char(0) + std::string(14, '\0');
    }
    s += char(0x0D);
    for (const auto &f : files) {
        s += ' ';
        for (const std::string &v : f) s += std::string(5 - v.size(), ' ') + v;
    }
    s += char(0x1A);
    return s;
}

// A vector file of no elements: its header alone, with the flag byte given.
std::string CapcaleraVectorTIN(const char *tipus, uint8_t flags)
{
    std::string s = std::string(tipus) + " 1.1";
    s += char(flags);
    s += std::string(32, '\0');
    tvtest::AppendLE32(s, 0);
    tvtest::AppendLE32(s, 0);
    return s;
}

TEST(PoligonsTIN, TrianglesMakeATriangulatedNetwork)
{
    using Files = std::vector<std::vector<std::string>>;
    const Files triangles = {{"12", "0"}, {"4", "1"}, {"4", "1"}, {"4", "0"}};
    struct Cas {
        const char *cas;
        char objectes;
        bool tres_d;
        std::vector<std::string> camps;
        Files files;
        int esperat;
    } casos[] = {
        {"triangles", 'P', true, {"N_VERTEXS", "N_POLIG"}, triangles, 1},
        {"the first polygon is not looked at", 'P', true, {"N_POLIG", "N_VERTEXS"}, {{"0", "30"}, {"1", "4"}}, 1},
        {"a quadrilateral", 'P', true, {"N_VERTEXS", "N_POLIG"}, {{"12", "0"}, {"4", "1"}, {"5", "1"}}, 0},
        {"two polygons in one", 'P', true, {"N_VERTEXS", "N_POLIG"}, {{"12", "0"}, {"4", "2"}, {"4", "1"}}, 0},
        {"values that are not whole numbers are passed over", 'P', true, {"N_VERTEXS", "N_POLIG"},
         {{"12", "0"}, {"", ""}, {"4.5", "1"}, {"4", "1"}}, 1},
        {"a plane file", 'P', false, {"N_VERTEXS", "N_POLIG"}, triangles, 0},
        {"not polygons", 'A', true, {"N_VERTEXS", "N_POLIG"}, triangles, 0},
        {"no polygon-count field", 'P', true, {"N_VERTEXS", "AREA"}, triangles, 0},
    };
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string carpeta = tvtest::NewFolder("poligons_tin");
    int k = 0;
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.cas);
        std::string base = carpeta + "/capa" + std::to_string(k++);
        // The heights are in the arcs the polygons were built from.
        std::string nom = "capa" + std::to_string(k - 1);
        tvtest::WriteFile(base + "_arcs.arc", CapcaleraVectorTIN("ARC", uint8_t(0x03 | (c.tres_d ? VEC_3D : 0))));
        tvtest::WriteFile(base + ".pol", CapcaleraVectorTIN("POL", 0x03));
        tvtest::WriteFile(base + "P.dbf", DbfTIN(c.camps, c.files));
        tvtest::WriteFile(base + "P.rel", "[VERSIO]\nVers=4\nSubVers=3\n[OVERVIEW:ASPECTES_TECNICS]\nArcSource=" + nom +
                                              "_arcs.arc\n");
        BDXP *bd = LlegeixCapcaleraBDXP(tvtest::W(base + "P.dbf").c_str(), 1);
        ASSERT_NE(bd, nullptr);
        METADADES_CAPA *md = CreaMetadades();
        md->VisioGeneral.objects = c.objectes;
        InicialitzaBD(&md->taula, BD_DBF, bd, 0);
        tvtest::ResetUser();
        EXPECT_EQ(EsPoligonsTIN(md, tvtest::W(base + ".pol").c_str()), c.esperat);
        EXPECT_EQ(tvtest::User().boxes.size(), 0u);
        AlliberaMetadades(md);
    }
}

} // namespace
