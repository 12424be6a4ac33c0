// The value getters' convention and the getters of a layer's kind: raster dimensions with the modal-data
// note, the GML grid size, the band forms, the data model, the spatial representation, object kinds and
// topology levels read from the record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/codisiso.h"
#include "testenv.h"
#include "valor_md.h"

namespace {

// Gives each test a new record at dataset level, which Raster or Vector then turns into one kind
// of layer. The getters read the kind from the record's object letter and its table, so both
// helpers set the two together.
class ValorsMD : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The expected English words come from the message tables, so nothing can be checked
        // unless they open.
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        md = CreaMetadades();
        ASSERT_NE(md, nullptr);
        md->hierarchyLevel = MD_SCOPE_DATASET;
    }
    void TearDown() override
    {
        // After Vector the table's descriptor is the address of a fixture member. It is blanked
        // first so that AlliberaMetadades does not take it for something to release.
        if (md->taula.TipusBD == BD_DBF) md->taula = BD_TAULA{};
        AlliberaMetadades(md);
    }
    // Makes a layer of bands whose own widths differ: band i has columnes + i columns, so
    // Raster(2, 100, 50) gives bands of 100 and 101 columns while the layer's general figures say
    // 100 by 50. This lets a test tell a layer value from a band value.
    void Raster(uint32_t bandes, int32_t columnes, int32_t files)
    {
        md->VisioGeneral.objects = 'I';
        md->VisioGeneral.AspectesTecnics.columns = columnes;
        md->VisioGeneral.AspectesTecnics.rows = files;
        BD_GENERICA *g = CreaBDGenericaDeTaula(&md->taula);
        ASSERT_NE(g, nullptr);
        g->banda = CreaBandes(bandes);
        ASSERT_NE(g->banda, nullptr);
        g->nBandes = bandes;
        for (uint32_t i = 0; i < bandes; i++) {
            g->banda[i].columnes = columnes + int32_t(i);
            g->banda[i].files = files;
        }
    }
    // Makes a table-based layer of the given object letter. The descriptor only has to be non-null
    // to mark the table as present; no table is opened behind it.
    void Vector(char objectes)
    {
        md->VisioGeneral.objects = objectes;
        md->taula.TipusBD = BD_DBF;
        md->taula.descriptor = &descriptor;
    }
    METADADES_CAPA *md = nullptr;
    int descriptor = 0;
};

} // namespace

TEST(ConvencioValorsMD, CopiesAndTheSharedEmptyText)
{
    // Null and empty both give the shared empty text, so a getter's result is never null through
    // this path.
    EXPECT_EQ(CopiaValorMD(nullptr), CadenaBuidaMD);
    EXPECT_EQ(CopiaValorMD(""), CadenaBuidaMD);
    char *c = CopiaValorMD("abc");
    ASSERT_NE(c, CadenaBuidaMD);
    EXPECT_STREQ(c, "abc");
    AlliberaValorMD(c);
    // Releasing accepts the shared text and null, so callers need not test a value before giving
    // it back.
    AlliberaValorMD(CadenaBuidaMD);
    AlliberaValorMD(nullptr);
}

TEST_F(ValorsMD, RasterDimensionsAndTheModalNote)
{
    // With two bands the layer's figures carry the modal note when the flag is 1. The object count
    // is 100 * 50 = 5000, band 1 has 101 * 50 = 5050, and band 2, past the end, gives an empty
    // value.
    Raster(2, 100, 50);
    EXPECT_EQ(tvtest::PrenValorMD(DonaNombreColumnesCapa(md, 1, IDIOMA_ANGLES)), "100 (modal data)");
    EXPECT_EQ(tvtest::PrenValorMD(DonaNombreColumnesCapa(md, 0, IDIOMA_ANGLES)), "100");
    EXPECT_EQ(tvtest::PrenValorMD(DonaNombreFilesCapa(md, 1, IDIOMA_ANGLES)), "50 (modal data)");
    EXPECT_EQ(tvtest::PrenValorMD(DonaNombreObjectesCapa(md, nullptr, IDIOMA_ANGLES)), "5000 (modal data)");
    EXPECT_EQ(tvtest::PrenValorMD(DonaNombreColumnesBanda(md, 1, IDIOMA_ANGLES)), "101");
    EXPECT_EQ(tvtest::PrenValorMD(DonaNombreObjectesBanda(md, 1, IDIOMA_ANGLES)), "5050");
    EXPECT_EQ(tvtest::PrenValorMD(DonaNombreFilesBanda(md, 2, IDIOMA_ANGLES)), "");
    // The grid size is one less than each dimension. Degrees put the rows first, 49 then 99;
    // metres put the columns first.
    strcpy(md->SRH.unitats, "deg");
    EXPECT_EQ(tvtest::PrenValorMD(DonaMidaGML(md)), "49 99");
    strcpy(md->SRH.unitats, "m");
    EXPECT_EQ(tvtest::PrenValorMD(DonaMidaGML(md)), "99 49");
    // The two-band table must be released before Raster builds another over the same field.
    AlliberaBD(&md->taula);
    Raster(1, 1, 50);
    // A single band needs no modal note even with the flag at 1. Its one column less one must come
    // out as "0", not as an empty value.
    EXPECT_EQ(tvtest::PrenValorMD(DonaNombreColumnesCapa(md, 1, IDIOMA_ANGLES)), "1");
    EXPECT_EQ(tvtest::PrenValorMD(DonaNombreColumnesMenysU(md)), "0");
    EXPECT_EQ(tvtest::PrenValorMD(DonaNombreFilesMenysU(md)), "49");
}

TEST_F(ValorsMD, BandGettersOutsideABandTable)
{
    // The four getters share one signature, so a table of pointers runs the same check on each. A
    // record without a table gives an empty value, whereas a vector layer, which has no bands by
    // nature, gives "Not applicable".
    char *(*const banda[])(const METADADES_CAPA *, uint32_t, int) = {
        DonaNombreColumnesBanda, DonaNombreFilesBanda, DonaNombreObjectesBanda, DonaResolucioEscanneigXBanda};
    for (auto f : banda) EXPECT_EQ(tvtest::PrenValorMD(f(md, 0, IDIOMA_ANGLES)), "");
    Vector('P');
    for (auto f : banda) EXPECT_EQ(tvtest::PrenValorMD(f(md, 0, IDIOMA_ANGLES)), "Not applicable");
}

TEST_F(ValorsMD, KindOfLayerFromTheRecord)
{
    // Points and nodes share the geometric type "point" but differ as objects. The unknown letter
    // 'X' leaves each column empty except the object kind, which answers "Not applicable".
    const struct {
        char objectes;
        const char *model, *general, *representacio, *objecte, *topologia, *geometric;
    } casos[] = {
        {'T', "Structured vector", "Vector", "vector", "Points", "geometryOnly", "point"},
        {'N', "Structured vector", "Vector", "vector", "Nodes", "geometryOnly", "point"},
        {'A', "Structured vector", "Vector", "vector", "Arcs", "geometryOnly", "curve"},
        {'P', "Structured vector", "Vector", "vector", "Polygons", "geometryOnly", "surface"},
        {'X', "", "", "", "Not applicable", "", ""},
    };
    for (const auto &c : casos) {
        Vector(c.objectes);
        EXPECT_EQ(tvtest::PrenValorMD(DonaModelDeDadesCapa(md, IDIOMA_ANGLES, 0, 0, nullptr)), c.model) << c.objectes;
        EXPECT_EQ(tvtest::PrenValorMD(DonaModelDeDadesCapa(md, IDIOMA_ANGLES, 1, 0, nullptr)), c.general) << c.objectes;
        EXPECT_EQ(tvtest::PrenValorMD(DonaTipusRepresentacioEspacial(md, nullptr, 0, IDIOMA_ANGLES, 0)), c.representacio)
            << c.objectes;
        EXPECT_EQ(tvtest::PrenValorMD(DonaTipusObjecteCapa(md, IDIOMA_ANGLES, 0, nullptr)), c.objecte) << c.objectes;
        EXPECT_EQ(tvtest::PrenValorMD(DonaNivellTopologia(md, nullptr, 0, IDIOMA_ANGLES)), c.topologia) << c.objectes;
        EXPECT_EQ(tvtest::PrenValorMD(DonaTipusObjecteGeometric(md, 0, IDIOMA_ANGLES)), c.geometric) << c.objectes;
    }
    // The flag picks between the code, such as "curve", and the readable message, such as "Curve".
    Vector('A');
    EXPECT_EQ(tvtest::PrenValorMD(DonaTipusObjecteGeometric(md, 1, IDIOMA_ANGLES)), "Curve");
    EXPECT_EQ(tvtest::PrenValorMD(DonaNivellTopologia(md, nullptr, 1, IDIOMA_ANGLES)), "Geometry only");
    // For a series the representation does not need a known object letter: 'X' gave an empty value
    // in a dataset but gives "Vector" here. With the table blanked there is nothing to represent
    // and the value is empty again.
    md->hierarchyLevel = MD_SCOPE_SERIES;
    Vector('X');
    EXPECT_EQ(tvtest::PrenValorMD(DonaTipusRepresentacioEspacial(md, nullptr, 0, IDIOMA_ANGLES, 1)), "Vector");
    md->taula = BD_TAULA{};
    EXPECT_EQ(tvtest::PrenValorMD(DonaTipusRepresentacioEspacial(md, nullptr, 0, IDIOMA_ANGLES, 0)), "");
}

TEST_F(ValorsMD, KindOfARaster)
{
    Raster(3, 10, 10);
    EXPECT_EQ(tvtest::PrenValorMD(DonaModelDeDadesCapa(md, IDIOMA_ANGLES, 0, 0, nullptr)), "Raster");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTipusRepresentacioEspacial(md, nullptr, 1, IDIOMA_ANGLES, 0)), "grid");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTipusRepresentacioEspacial(md, nullptr, 1, IDIOMA_ANGLES, 1)), "Grid");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTipusObjecteCapa(md, IDIOMA_ANGLES, 1, nullptr)), "Raster cells");
    // Topology and geometric type belong to vectors, so cells leave both empty.
    EXPECT_EQ(tvtest::PrenValorMD(DonaNivellTopologia(md, nullptr, 0, IDIOMA_ANGLES)), "");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTipusObjecteGeometric(md, 0, IDIOMA_ANGLES)), "");
    // The object letter and the kind of table are judged together: polygons in a band table are no
    // longer a structured vector and cannot have guaranteed topology.
    md->VisioGeneral.objects = 'P'; // polygons kept in a band table
    EXPECT_EQ(tvtest::PrenValorMD(DonaTipusObjecteCapa(md, IDIOMA_ANGLES, 1, nullptr)), "Polygons NOT guaranteed topology");
    EXPECT_EQ(tvtest::PrenValorMD(DonaModelDeDadesCapa(md, IDIOMA_ANGLES, 0, 0, nullptr)), "Non-structured vector");
}

TEST_F(ValorsMD, FileTypeAndScanningResolution)
{
    // Only 1 to 3 are known types; 0 and 4 check both ends of that range.
    const struct {
        int tipus;
        const char *esperat;
    } tipus[] = {{1, "Binary"}, {2, "Text (ASCII)"}, {3, "pack binary"}, {0, ""}, {4, ""}};
    for (const auto &c : tipus) EXPECT_EQ(tvtest::PrenValorMD(DonaTipusFitxer(c.tipus, IDIOMA_ANGLES)), c.esperat);
    Raster(2, 10, 10);
    md->VisioGeneral.AspectesTecnics.ResolucioEscanneig_DPI = 300;
    // So small a resolution counts as not set and gives an empty value instead of a number near
    // zero.
    md->VisioGeneral.AspectesTecnics.ResolucioEscanneig_Y_DPI = 1e-10;
    EXPECT_EQ(tvtest::PrenValorMD(DonaResolucioEscanneigX(md, IDIOMA_ANGLES)), "300 (modal data)");
    EXPECT_EQ(tvtest::PrenValorMD(DonaResolucioEscanneigY(md, IDIOMA_ANGLES)), "");
    // The band keeps its own resolution, so 600.5 appears without the note even though the layer's
    // Y value is empty.
    static_cast<BD_GENERICA *>(md->taula.descriptor)->banda[1].ResolucioEscanneigY = 600.5;
    EXPECT_EQ(tvtest::PrenValorMD(DonaResolucioEscanneigYBanda(md, 1, IDIOMA_ANGLES)), "600.5");
}

namespace {

// The 48-byte header of a polygon or arc file: kind, version "1.1", the topology flags, and zeros.
std::string CapcaleraVector(const char *tipus, uint8_t flags)
{
    // The three-letter kind and " 1.1" fill bytes 0 to 6, which puts the flags at byte 7.
    std::string h = std::string(tipus) + " 1.1";
    h += char(flags);
    h.resize(48, '\0');
    return h;
}

} // namespace

// The note of the object kind and the topology level come from the flags of the layer file's header.
TEST_F(ValorsMD, TopologyFromTheFileHeader)
{
    std::string carpeta = tvtest::NewFolder("topologia_md");
    // The .rel file itself is not written. Its path only leads to the layer file: "rivP.rel" loses
    // its last letter and gives "riv.pol".
    std::string rel = tvtest::W(carpeta + "/rivP.rel");
    // Bit 0x01 is the guaranteed topology, 0x40 groups in polygon zero and 0x08 groups in the
    // others, so 0x49 has all three. Without 0x01 the 0x40 bit has no say: 0x40 reads like 0x00,
    // and 0x48 like 0x08.
    const struct {
        uint8_t flags;
        const char *nota;
    } casos[] = {
        {0x01, "guaranteed topology"},
        {0x41, "cycled with guaranteed topology and with groups (or regions) only in the polygon zero"},
        {0x49, "cycled with guaranteed topology and with groups (or regions) both in the polygon zero and in other "
               "polygons"},
        {0x09, "cycled with guaranteed topology and with groups (or regions) in some of the polygons different from "
               "polygon zero"},
        {0x00, "NOT guaranteed topology"},
        {0x40, "NOT guaranteed topology"},
        {0x08, "groups WITHOUT guaranteed topology"},
        {0x48, "groups WITHOUT guaranteed topology"},
    };
    Vector('P');
    for (const auto &c : casos) {
        // The same file is rewritten in each round, so the getters must read the header afresh at
        // each call.
        tvtest::WriteFile(carpeta + "/riv.pol", CapcaleraVector("POL", c.flags));
        EXPECT_EQ(tvtest::PrenValorMD(DonaTipusObjecteCapa(md, IDIOMA_ANGLES, 1, rel.c_str())), std::string("Polygons (") + c.nota + ")")
            << int(c.flags);
        // Only the lowest bit decides the level; the group flags change the note above but not
        // this code.
        EXPECT_EQ(tvtest::PrenValorMD(DonaNivellTopologia(md, rel.c_str(), 0, IDIOMA_ANGLES)),
                  c.flags & 1 ? "fullPlanarGraph" : "geometryOnly")
            << int(c.flags);
        // Without the file name, the key reads nothing.
        EXPECT_EQ(tvtest::PrenValorMD(DonaNivellTopologia(md, nullptr, 0, IDIOMA_ANGLES)), "geometryOnly");
    }
    Vector('A');
    std::string rel_arc = tvtest::W(carpeta + "/rivA.rel");
    tvtest::WriteFile(carpeta + "/riv.arc", CapcaleraVector("ARC", 0x01));
    // Arcs with the same bit reach only the planar graph, not the full one of polygons.
    EXPECT_EQ(tvtest::PrenValorMD(DonaNivellTopologia(md, rel_arc.c_str(), 1, IDIOMA_ANGLES)), "Planar graph");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTipusObjecteCapa(md, IDIOMA_ANGLES, 1, rel_arc.c_str())), "Arcs (guaranteed topology)");
    // A file that cannot be read says so and keeps the bare kind.
    tvtest::WriteFile(carpeta + "/riv.arc", "ARC");
    // Earlier boxes are cleared so that the one checked below comes from reading this three-byte
    // file, far shorter than a header.
    tvtest::ResetUser();
    EXPECT_EQ(tvtest::PrenValorMD(DonaTipusObjecteCapa(md, IDIOMA_ANGLES, 1, rel_arc.c_str())), "Arcs");
    // This must stop the test when there is no box, because back() on an empty list is undefined.
    ASSERT_FALSE(tvtest::User().boxes.empty());
    EXPECT_NE(tvtest::User().boxes.back().text.find("riv.arc"), std::string::npos);
}

// The dimension of a vector layer comes from the 3D flag (0x10) of its file's header; a 2D file has no Z
// range.
TEST_F(ValorsMD, DimensionFromTheFileHeader)
{
    std::string carpeta = tvtest::NewFolder("dimensio_md");
    std::string rel = tvtest::W(carpeta + "/rivT.rel");
    Vector('T');
    tvtest::WriteFile(carpeta + "/riv.pnt", CapcaleraVector("PNT", 0x00));
    // The fourth argument asks for the dimension. It is added to the structured and the general
    // wording alike.
    EXPECT_EQ(tvtest::PrenValorMD(DonaModelDeDadesCapa(md, IDIOMA_ANGLES, 0, 1, rel.c_str())), "Structured vector (2D file)");
    EXPECT_EQ(tvtest::PrenValorMD(DonaModelDeDadesCapa(md, IDIOMA_ANGLES, 1, 1, rel.c_str())), "Vector (2D file)");
    EXPECT_EQ(tvtest::PrenValorMD(DonaZExtremCapa(md, rel.c_str(), 1)), "");
    EXPECT_EQ(tvtest::PrenValorMD(DonaZExtremCapa(md, rel.c_str(), 0)), "");
    tvtest::WriteFile(carpeta + "/riv.pnt", CapcaleraVector("PNT", 0x10));
    EXPECT_EQ(tvtest::PrenValorMD(DonaModelDeDadesCapa(md, IDIOMA_ANGLES, 0, 1, rel.c_str())), "Structured vector (3D file)");
    // Without the dimension flag nothing is read.
    EXPECT_EQ(tvtest::PrenValorMD(DonaModelDeDadesCapa(md, IDIOMA_ANGLES, 0, 0, rel.c_str())), "Structured vector");
    // A null record gives an empty value even when a file name is present.
    EXPECT_EQ(tvtest::PrenValorMD(DonaZExtremCapa(nullptr, rel.c_str(), 1)), "");
}

// The object count of a vector layer is that of its file (the header's count at byte 40, less the outer
// polygon of a polygon file); a layer made from a table or of a spatial database gives none.
TEST_F(ValorsMD, ObjectCountOfAVectorLayer)
{
    std::string carpeta = tvtest::NewFolder("objectes_md");
    // Writes the count at bytes 40 to 43, lowest byte first: 70000 is 0x11170 and becomes 70 11 01
    // 00. It needs more than 16 bits, so a reader that took only two bytes would fail.
    auto capcalera = [](const char *tipus, uint32_t n) {
        std::string h = CapcaleraVector(tipus, 0);
        for (int i = 0; i < 4; i++) h[40 + i] = char((n >> (8 * i)) & 0xFF);
        return h;
    };
    tvtest::WriteFile(carpeta + "/riv.pnt", capcalera("PNT", 70000));
    tvtest::WriteFile(carpeta + "/riv.pol", capcalera("POL", 13));
    Vector('T');
    EXPECT_EQ(tvtest::PrenValorMD(DonaNombreObjectesCapa(md, tvtest::W(carpeta + "/rivT.rel").c_str(), IDIOMA_ANGLES)), "70000");
    Vector('P');
    // The header counts 13 polygons including the outer one, which leaves 12.
    EXPECT_EQ(tvtest::PrenValorMD(DonaNombreObjectesCapa(md, tvtest::W(carpeta + "/rivP.rel").c_str(), IDIOMA_ANGLES)), "12");
    md->hierarchyLevelName = NIVELL_CAPA_FULL_PNT_DE_TAULA;
    EXPECT_EQ(tvtest::PrenValorMD(DonaNombreObjectesCapa(md, tvtest::W(carpeta + "/rivP.rel").c_str(), IDIOMA_ANGLES)), "");
    // The level name is put back first, so the empty value that follows is due to the series
    // alone.
    md->hierarchyLevelName = NIVELL_CAPA_FULL;
    md->hierarchyLevel = MD_SCOPE_SERIES;
    EXPECT_EQ(tvtest::PrenValorMD(DonaNombreObjectesCapa(md, tvtest::W(carpeta + "/rivP.rel").c_str(), IDIOMA_ANGLES)), "");
}
