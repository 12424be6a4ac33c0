// Shapefile import on shapefiles written with shapelib, against literal values: repeated vertices and
// one-vertex parts, refusals and non-finite coordinates that leave no layer, the size limit, the services that
// tell a shapefile's kind, extent and metadata, float fields and the copy of polygon numbers.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_importshp.h"
#include "metadata/metadades.h"
#include "testenv.h"
#include "vector/importshp.h"

namespace importshp_prova {
namespace {

TEST_F(ImportaShp, RepeatedVerticesAndOneVertexParts)
{
    EscriuShp(dir + "/rep", SHPT_ARC,
              {{{{3, 3}, {3, 3}, {5, 5}}}, {{{3, 3}, {3, 3}}}, {{{9, 9}}, {{1, 1}, {2, 2}}}, {}, {{{6, 6}}}}, 5);
    ASSERT_EQ(Importa("rep", "rep"), 0) << Caixes();
    CapaLlegida c = Llegeix("rep", false);
    ASSERT_EQ(c.arcs.size(), 3u);
    ASSERT_EQ(c.arcs[0].v.size(), 2u); // the repeat dropped
    EXPECT_EQ(c.arcs[0].v[1].x, 5.0);
    ASSERT_EQ(c.arcs[1].v.size(), 2u); // the repeat kept, moved
    EXPECT_EQ(c.arcs[1].v[1].x, 3.000005);
    // The one-vertex part draws nothing; the shape's other part is its arc.
    ASSERT_EQ(c.arcs[2].v.size(), 2u);
    EXPECT_EQ(c.arcs[2].v[0].x, 1.0);
    DBFHandle d = DBFOpen((dir + "/repA.dbf").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(DBFGetRecordCount(d), 3);
    const int k = DBFGetFieldIndex(d, "k");
    EXPECT_EQ(DBFReadIntegerAttribute(d, 0, k), 100);
    EXPECT_EQ(DBFReadIntegerAttribute(d, 1, k), 101);
    EXPECT_EQ(DBFReadIntegerAttribute(d, 2, k), 102);
    DBFClose(d);
}

TEST_F(ImportaShp, RefusalsLeaveNoLayer)
{
    // Fewer records than shapes, for every kind; MultiPatch; an extension the shapes do not make.
    EscriuShp(dir + "/curt", SHPT_ARC, {{{{0, 0}, {1, 1}}}, {{{2, 2}, {3, 3}}}}, 1);
    EXPECT_EQ(Importa("curt", "o1"), 1);
    EXPECT_NE(Caixes().find("The number of records in table"), std::string::npos) << Caixes();
    EscriuShp(dir + "/llarg", SHPT_POLYGON, {{{{0, 0}, {0, 1}, {1, 1}, {0, 0}}}}, 2);
    tvtest::ResetUser();
    EXPECT_EQ(Importa("llarg", "o2"), 1);
    EXPECT_NE(Caixes().find("(2) is different from the number of objects"), std::string::npos) << Caixes();
    EscriuShp(dir + "/llarga", SHPT_ARC, {{{{0, 0}, {1, 1}}}}, 2);
    tvtest::ResetUser();
    EXPECT_EQ(Importa("llarga", "o3"), 0) << Caixes(); // the extra record is never read
    EscriuShp(dir + "/mp", SHPT_MULTIPATCH, {{{{0, 0}, {0, 1}, {1, 1}}}}, 1);
    tvtest::ResetUser();
    EXPECT_EQ(Importa("mp", "o4"), 1);
    EXPECT_EQ(Caixes(), "Still not implemented.;");
    PETICIO_IMPORTACIO_SHP p{};
    p.ExtensioSortida = ".arc";
    EscriuShp(dir + "/pnt", SHPT_POINT, {{{{0, 0}}}}, 1);
    tvtest::ResetUser();
    EXPECT_EQ(Importa("pnt", "o5", &p), 1);
    EXPECT_NE(Caixes().find("Wrong file extension"), std::string::npos) << Caixes();
    EXPECT_EQ(Fitxers("o"), (std::vector<std::string>{"o3.arc", "o3.nod", "o3A.dbf", "o3A.rel", "o3N.dbf", "o3N.rel"}));
}

TEST_F(ImportaShp, NonFiniteCoordinatesAreRefusedNamingTheShape)
{
    // Shapelib writes what it is given: a NaN or an infinity in one vertex of the second shape, of each kind.
    const double nan = std::nan(""), inf = HUGE_VAL;
    const struct {
        const char *nom;
        int tipus;
        double x, y;
    } casos[] = {
        {"arc_nan", SHPT_ARC, nan, 1},
        {"arc_inf", SHPT_ARC, 1, -inf},
        {"pol_nan", SHPT_POLYGON, 0.5, nan},
        {"pnt_nan", SHPT_POINT, nan, nan},
        {"mpt_inf", SHPT_MULTIPOINT, inf, 0},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nom);
        const bool punts = c.tipus == SHPT_POINT || c.tipus == SHPT_MULTIPOINT;
        const bool pol = c.tipus == SHPT_POLYGON;
        std::vector<std::vector<std::vector<PUNT_2D>>> formes;
        if (punts) formes = {{{{0, 0}}}, {{{c.x, c.y}}}};
        else if (pol) formes = {{{{0, 0}, {0, 1}, {1, 1}, {0, 0}}}, {{{2, 2}, {2, 3}, {c.x, c.y}, {2, 2}}}};
        else formes = {{{{0, 0}, {1, 1}}}, {{{2, 2}, {c.x, c.y}, {3, 3}}}};
        EscriuShp(dir + "/" + c.nom, c.tipus, formes, 2);
        tvtest::ResetUser();
        const std::string sortida = std::string("o_") + c.nom;
        EXPECT_EQ(Importa(c.nom, sortida), 1);
        EXPECT_NE(Caixes().find("Shape 1 of "), std::string::npos) << Caixes();
        EXPECT_NE(Caixes().find(std::string(c.nom) + ".shp has a coordinate that is not a finite number."), std::string::npos)
            << Caixes();
        EXPECT_EQ(Fitxers(sortida), std::vector<std::string>{});
    }
}

TEST_F(ImportaShp, SizeLimitKeepsWholeShapesOnly)
{
    // Shape 1's second ring passes the limit: shape 1 is left out whole, and no side names its polygon.
    const std::vector<PUNT_2D> q = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const std::vector<PUNT_2D> q2 = {{5, 5}, {5, 6}, {6, 6}, {6, 5}, {5, 5}};
    EscriuShp(dir + "/gran", SHPT_POLYGON, {{q}, {q, q2}, {q2}}, 3);
    const uint32_t abans = MidaMaximaFitxerVectorShp;
    // Room for the header, two arcs and their ten vertices.
    MidaMaximaFitxerVectorShp = MIDA_CAPCALERA_VECTOR + 2 * MIDA_REGISTRE_ARC + 10 * 16;
    const int r = Importa("gran", "g");
    MidaMaximaFitxerVectorShp = abans;
    EXPECT_EQ(r, IMPORTA_SHP_LIMIT_MIDA) << Caixes();
    EXPECT_NE(Caixes().find("(1 of 3)"), std::string::npos) << Caixes();
    CapaLlegida c = Llegeix("g", true);
    ASSERT_EQ(c.arcs.size(), 1u);
    ASSERT_EQ(c.pols.size(), 2u);
    for (auto &s : c.costats) EXPECT_LT(s.PolDret, 2);
    DBFHandle d = DBFOpen((dir + "/gP.dbf").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DBFGetRecordCount(d), 2);
    DBFClose(d);
}

TEST_F(ImportaShp, ServicesTellKindExtentZAndMetadata)
{
    EscriuShp(dir + "/roads", SHPT_ARC, {{{{1, 2}, {5, 7}}}}, 1);
    tvtest::WriteFile(dir + "/roads.prj",
                      "PROJCS[\"ETRS_1989_UTM_Zone_31N\",GEOGCS[\"GCS_ETRS_1989\",DATUM[\"D_ETRS_1989\"]],"
                      "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Northing\",0.0]]");
    std::filesystem::rename(dir + "/roads.shp", dir + "/roads.SHP");
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadadesShp(tvtest::W(dir + "/roads.SHP").c_str(), &md, 0), 0) << Caixes();
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->VisioGeneral.objects, 'A');
    EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    EXPECT_EQ(md->DescEspacial.env.MinX, 1.0);
    EXPECT_EQ(md->DescEspacial.env.MaxY, 7.0);
    EXPECT_NE(md->taula.descriptor, nullptr);
    AlliberaMetadades(md);
    md = nullptr;
    ASSERT_EQ(LlegeixMetadadesShp(tvtest::W(dir + "/roads.SHP").c_str(), &md, MD_SHP_SENSE_TAULA), 0);
    EXPECT_EQ(md->taula.descriptor, nullptr);
    AlliberaMetadades(md);
    md = nullptr;
    EXPECT_EQ(LlegeixMetadadesShp(tvtest::W(dir + "/roads.dbf").c_str(), &md, 0), 1);
    EXPECT_EQ(md, nullptr);
    EXPECT_EQ(Caixes(), "");
    ENVOLUPANT env;
    EXPECT_EQ(LlegeixEnvolupantShp(tvtest::W(dir + "/roads.SHP").c_str(), &env), 0);
    EXPECT_EQ(env.MinX, 1.0);
    EXPECT_EQ(env.MaxX, 5.0);

    EscriuShp(dir + "/pz", SHPT_POLYGONZ, {{{{0, 0}, {0, 1}, {1, 1}, {0, 0}}}}, 1);
    EXPECT_STREQ(DonaExtensioCapaShp(tvtest::W(dir + "/pz.shp").c_str()), ".pol");
    EscriuShp(dir + "/mpt", SHPT_MULTIPATCH, {{{{0, 0}, {0, 1}, {1, 1}}}}, 1);
    EXPECT_STREQ(DonaExtensioCapaShp(tvtest::W(dir + "/mpt.shp").c_str()), "");
    PETICIO_IMPORTACIO_SHP p{};
    p.TipusShp = SHPT_ARCM;
    p.MinLimits[2] = 1, p.MaxLimits[2] = 2;
    EXPECT_FALSE(EsShpAmbZ(&p));
    p.TipusShp = SHPT_POINTZ;
    p.MinLimits[2] = -INFINITY, p.MaxLimits[2] = INFINITY;
    EXPECT_TRUE(EsShpAmbZ(&p));
    p.MinLimits[2] = NAN;
    EXPECT_FALSE(EsShpAmbZ(&p));
    p.MinLimits[2] = p.MaxLimits[2] = 0;
    EXPECT_FALSE(EsShpAmbZ(&p));
}

TEST_F(ImportaShp, FloatFieldsBecomeNumericWithTheirDecimalsAndPolygonIdsAreCopied)
{
    const std::vector<PUNT_2D> q = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const std::vector<PUNT_2D> q2 = {{5, 5}, {5, 6}, {6, 6}, {6, 5}, {5, 5}};
    EscriuShp(dir + "/fl", SHPT_POLYGON, {{q}, {}, {q2}}, 3);
    // Texts as another writer leaves them: an exponent, a value without its decimals, a blank.
    EscriuTaulaShpProva(dir + "/fl", {{"r", 'F', 10, 3}, {"s", 'C', 6, 0}},
                        {{"1.5E+00", "a"}, {"7", "b"}, {"", "c"}});
    ASSERT_EQ(Importa("fl", "flo.pol", nullptr, 1), 0) << Caixes();
    DBFHandle d = DBFOpen((dir + "/floP.dbf").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(DBFGetRecordCount(d), 3); // polygon 0 and the two shapes with coordinates
    const int r = DBFGetFieldIndex(d, "r");
    ASSERT_GE(r, 0);
    EXPECT_EQ(DBFGetNativeFieldType(d, r), 'N');
    int amplada = 0, decimals = 0;
    DBFGetFieldInfo(d, r, nullptr, &amplada, &decimals);
    EXPECT_EQ(amplada, 10);
    EXPECT_EQ(decimals, 3);
    // The copy of the polygon number comes last, after the shapefile's fields.
    const int darrer = DBFGetFieldCount(d) - 1;
    char nom_darrer[12] = "";
    DBFGetFieldInfo(d, darrer, nom_darrer, nullptr, nullptr);
    EXPECT_EQ(std::string(nom_darrer).rfind("ID_GRAFIC", 0), 0u) << nom_darrer;
    EXPECT_NE(std::string(nom_darrer), "ID_GRAFIC");
    // Values as shapelib reads them; the blank stays blank (no value).
    const struct {
        int registre;
        double r;
        bool r_buit;
        const char *s, *id;
    } esperats[] = {{1, 1.5, false, "a", "1"}, {2, 0, true, "c", "2"}};
    for (auto &e : esperats) {
        EXPECT_EQ(DBFIsAttributeNULL(d, e.registre, r) != 0, e.r_buit) << e.registre;
        if (!e.r_buit) {
            EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(d, e.registre, r), e.r) << e.registre;
        }
        EXPECT_EQ(TextCampImportaShp(d, e.registre, "s"), e.s) << e.registre;
        EXPECT_EQ(TextCampImportaShp(d, e.registre, "ID_GRAFIC"), e.id) << e.registre;
        std::string id = DBFReadStringAttribute(d, e.registre, darrer);
        while (!id.empty() && id.front() == ' ') id.erase(id.begin());
        EXPECT_EQ(id, e.id) << e.registre;
    }
    DBFClose(d);
    // Without the copy, the shapefile's fields end the record.
    ASSERT_EQ(Importa("fl", "fls.pol"), 0) << Caixes();
    d = DBFOpen((dir + "/flsP.dbf").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    char nom[12] = "";
    DBFGetFieldInfo(d, DBFGetFieldCount(d) - 1, nom, nullptr, nullptr);
    EXPECT_STREQ(nom, "s");
    DBFClose(d);
}

TEST_F(ImportaShp, ARecordLengthTheFieldsCannotHoldIsRefused)
{
    EscriuShp(dir + "/ll", SHPT_ARC, {{{{0, 0}, {1, 1}}}}, 1);
    // The header's record length (bytes 10 and 11) made longer than its fields: one record and the end mark
    // still follow.
    std::string dbf = tvtest::ReadFile(dir + "/ll.dbf");
    ASSERT_GT(dbf.size(), 12u);
    const unsigned llarg = (unsigned char)dbf[10] + 256u * (unsigned char)dbf[11] + 4;
    dbf[10] = (char)(llarg & 0xFF);
    dbf[11] = (char)(llarg >> 8);
    dbf.insert(dbf.size() - 1, 4, ' ');
    tvtest::WriteFile(dir + "/ll.dbf", dbf);
    EXPECT_EQ(Importa("ll", "o"), 1);
    EXPECT_NE(Caixes().find("Error while importing"), std::string::npos) << Caixes();
    EXPECT_EQ(Fitxers("o"), std::vector<std::string>{});
}

} // namespace
} // namespace importshp_prova
