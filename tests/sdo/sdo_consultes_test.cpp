// The texts of the queries that read an Oracle Spatial layer, pinned, and run through the stand-in driver
// on PostGIS: the rows they give compared with what PostGIS answers by itself; names and values that hold
// quotes, semicolons and comment marks reach the database as names and values, in one statement.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dbf/fdbf_inc.h"
#include "dbf/odbc_dbf.h"
#include "general/memoria.h"
#include "oracle_pg.h"
#include "sdo/sdo_intern.h"
#include "sdo/sdo_slots.h"
#include "sdo/sdotop.h"

using namespace oracletest;

namespace {

struct Text {
    char *t = nullptr;
    ~Text() { AlliberaMemoriaGlobal(t); }
    std::string str() const { return t ? t : "<null>"; }
};

// A context filled by hand, without a connection (so names go between "[" and "]").
struct CapaMa {
    CAPA_SDO capa;
    BDXP *atributs;
    CapaMa()
    {
        IniciaCapaSDO(&capa);
        capa.Taula = strdup("gis.punts");
        strcpy(capa.CampGeometria, "GEOM");
        strcpy(capa.CampClauPrimaria, "ID");
        strcpy(capa.CampAssociacio, "ID");
        capa.NDimensions = 2;
        atributs = CreaBDXP(2);
        OmpleCampBDXP(&atributs->Camp[0], "NOM", nullptr, 'C', 40, 0, 1);
        OmpleCampBDXP(&atributs->Camp[1], "ALCADA", nullptr, 'N', 10, 2, 1);
        atributs->IdEntitat = 0;
    }
    ~CapaMa()
    {
        TancaIAlliberaBDXP(atributs);
        TancaCapaSDO(&capa);
    }
};

TEST(ConsultesSDO, SelectTextsAsOracleReadsThem)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    CapaMa m;
    Text t;
    ASSERT_EQ(ConstrueixSelectPuntsSDO(&m.capa, nullptr, m.atributs, &t.t), 0);
    EXPECT_EQ(t.str(), "SELECT KK.[NOM], KK.[ALCADA], KK.[GEOM].sdo_point.X, KK.[GEOM].sdo_point.Y FROM [GIS].[PUNTS] KK "
                       "WHERE KK.[GEOM].sdo_point IS NOT NULL");
    Text t2;
    ASSERT_EQ(ConstrueixSelectPuntsSDO(&m.capa, " WHERE (C)", nullptr, &t2.t), 0);
    // A condition that joins its parts with OR stays whole under the added part.
    EXPECT_EQ(t2.str(), "SELECT KK.[GEOM].sdo_point.X, KK.[GEOM].sdo_point.Y FROM [GIS].[PUNTS] KK WHERE ( (C)) AND "
                        "KK.[GEOM].sdo_point IS NOT NULL");
    Text t3;
    ASSERT_EQ(ConstrueixSelectElemInfoSDO(&m.capa, " WHERE (C)", &t3.t), 0);
    EXPECT_EQ(t3.str(), "SELECT KK.[ID], X.* FROM [GIS].[PUNTS] KK, TABLE(KK.[GEOM].SDO_ELEM_INFO) X  WHERE (C)");
    Text t4;
    ASSERT_EQ(ConstrueixSelectVertexsCampsSDO(&m.capa, nullptr, m.atributs, &t4.t), 0);
    EXPECT_EQ(t4.str(), "SELECT KK.[NOM], KK.[ALCADA],  T.X, T.Y FROM [GIS].[PUNTS] KK, "
                        "TABLE(SDO_UTIL.GETVERTICES(KK.[GEOM])) T");
    Text t5;
    ASSERT_EQ(ConstrueixSelectCampsSDO(&m.capa, " ", m.atributs, &t5.t), 0);
    EXPECT_EQ(t5.str(), "SELECT KK.[NOM], KK.[ALCADA] FROM [GIS].[PUNTS] KK");
    // Three dimensions bring Z; a query layer keeps its own ORDER BY inside its parentheses.
    m.capa.NDimensions = 3;
    m.capa.SubconsultaSQL = strdup("(SELECT * FROM T ORDER BY NOM)");
    Text t6;
    ASSERT_EQ(ConstrueixSelectVertexsClauSDO(&m.capa, nullptr, &t6.t), 0);
    EXPECT_EQ(t6.str(), "SELECT  KK.[ID], T.X, T.Y, T.Z FROM (SELECT * FROM T ORDER BY NOM) KK, "
                        "TABLE(SDO_UTIL.GETVERTICES(KK.[GEOM])) T");
    Text t7;
    ASSERT_EQ(ConstrueixSelectClausSDO(&m.capa, nullptr, &t7.t), 0);
    EXPECT_EQ(t7.str(), "SELECT KK.[ID] FROM (SELECT * FROM T ORDER BY NOM) KK ORDER BY [ID]");
    Text t8;
    ASSERT_EQ(ConstrueixSelectPuntsSDO(&m.capa, nullptr, nullptr, &t8.t), 0);
    EXPECT_EQ(t8.str(), "SELECT KK.[GEOM].sdo_point.X, KK.[GEOM].sdo_point.Y, KK.[GEOM].sdo_point.Z FROM "
                        "(SELECT * FROM T ORDER BY NOM) KK WHERE KK.[GEOM].sdo_point IS NOT NULL");
    // The attribute query reads the table even for a query layer.
    Text t9;
    ASSERT_EQ(ConstrueixSelectCampsSDO(&m.capa, nullptr, m.atributs, &t9.t), 0);
    EXPECT_EQ(t9.str(), "SELECT KK.[NOM], KK.[ALCADA] FROM [GIS].[PUNTS] KK");
}

TEST(ConsultesSDO, WhereTextsJoinSelectionWindowAndExtraCondition)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    CapaMa m;
    BD_TAULA taula{};
    taula.TipusBD = BD_DBF;
    taula.descriptor = m.atributs;
    SELECCIO_REGISTRES seleccio{};
    seleccio.estat = -1; // no condition: the keys alone
    const char *claus[] = {"a'b", "x; DROP TABLE t; --", "/* c */"};
    ENVOLUPANT finestra{1, 3, 2, 4}, coixa{1, 3, 2, VALOR_INDEFINIT};
    const std::string w = "SDO_FILTER(KK.[GEOM], MDSYS.SDO_GEOMETRY(2003, NULL, NULL,MDSYS.SDO_ELEM_INFO_ARRAY(1,1003,3),"
                          "MDSYS.SDO_ORDINATE_ARRAY(1.000000,2.000000,3.000000,4.000000)), 'querytype = WINDOW') = 'TRUE'";
    const std::string a = "KK.[ID]='a''b' OR KK.[ID]='x; DROP TABLE t; --' OR KK.[ID]='/* c */'";
    struct Cas {
        const ENVOLUPANT *finestra;
        bool claus;
        const char *extra;
        std::string text;
    } casos[] = {
        {nullptr, false, nullptr, "<null>"},
        {&coixa, false, nullptr, "<null>"}, // one undefined bound: no window
        {nullptr, false, "E", " WHERE E"},
        {&finestra, false, nullptr, " WHERE " + w},
        {&finestra, false, "E", " WHERE " + w + " AND E"},
        {nullptr, true, nullptr, " WHERE (" + a + ")"},
        {nullptr, true, "E", " WHERE ((" + a + ") AND (E))"},
        {&finestra, true, nullptr, " WHERE (" + a + ") OR " + w},
        // A block condition holds for the window's rows as well, or each block would repeat them.
        {&finestra, true, "E", " WHERE ((" + a + ") OR " + w + ") AND (E)"},
    };
    for (const Cas &c : casos) {
        Text t;
        EXPECT_EQ(ConstrueixWhereSDO(&m.capa, c.finestra, c.claus ? &seleccio : nullptr, c.claus ? &taula : nullptr,
                                     c.claus ? 3 : 0, claus, c.extra, &t.t),
                  0);
        EXPECT_EQ(t.str(), c.text);
    }
    // A numeric SRID goes into the window; anything else is sent as NULL.
    free(m.capa.TextSRID);
    m.capa.TextSRID = strdup("25831");
    Text s;
    ASSERT_EQ(ConstrueixWhereSDO(&m.capa, &finestra, nullptr, nullptr, 0, nullptr, nullptr, &s.t), 0);
    EXPECT_NE(s.str().find("MDSYS.SDO_GEOMETRY(2003, 25831, NULL,"), std::string::npos) << s.str();
    free(m.capa.TextSRID);
    m.capa.TextSRID = strdup("1) OR 1=1 --");
    Text s2;
    ASSERT_EQ(ConstrueixWhereSDO(&m.capa, &finestra, nullptr, nullptr, 0, nullptr, nullptr, &s2.t), 0);
    EXPECT_NE(s2.str().find("MDSYS.SDO_GEOMETRY(2003, NULL, NULL,"), std::string::npos) << s2.str();
    // Refusals: no out pointer, a selection without table, keys without an entity-identifier field.
    EXPECT_EQ(ConstrueixWhereSDO(&m.capa, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 1);
    char *t = (char *)1;
    EXPECT_EQ(ConstrueixWhereSDO(&m.capa, nullptr, &seleccio, nullptr, 0, nullptr, nullptr, &t), 1);
    m.atributs->IdEntitat = -1;
    EXPECT_EQ(ConstrueixWhereSDO(&m.capa, nullptr, &seleccio, &taula, 3, claus, nullptr, &t), 1);
}

// A one-field attribute table whose field is the entity identifier, with an empty record selection: the keys
// alone restrict the rows.
struct TaulaClausSDO {
    BD_TAULA taula{};
    BDXP *atributs;
    SELECCIO_REGISTRES seleccio{};
    explicit TaulaClausSDO(const char *camp)
    {
        atributs = CreaBDXP(1);
        OmpleCampBDXP(&atributs->Camp[0], camp, nullptr, 'C', 40, 0, 1);
        atributs->IdEntitat = 0;
        taula.TipusBD = BD_DBF;
        taula.descriptor = atributs;
        seleccio.estat = -1;
    }
    ~TaulaClausSDO() { TancaIAlliberaBDXP(atributs); }
};

// Layers of the stand-in database for the queries run on it.
const char kTaulesConsultes[] = R"SQL(
CREATE TABLE "GIS"."PUNTS" ("ID" integer PRIMARY KEY, "NOM" varchar(40), "GEOM" geometry);
INSERT INTO "GIS"."PUNTS" VALUES (1, 'u', ST_SetSRID(ST_MakePoint(1, 1), 25831)),
  (2, 'd''os', ST_SetSRID(ST_MakePoint(5, 5), 25831)), (3, 'tres', ST_SetSRID(ST_MakePoint(9, 9), 25831));
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'PUNTS', 'GEOM',
  ARRAY[ROW('X', 0, 10, 0.005)::sdo_dim_element, ROW('Y', 0, 10, 0.005)::sdo_dim_element], 25831);
CREATE TABLE "GIS"."CODIS" ("CODI" varchar(40) PRIMARY KEY, "GEOM" geometry);
INSERT INTO "GIS"."CODIS" VALUES ('k1', 'POINT(1 1)'), ('k2', 'POINT(2 2)'), ('x'' OR ''1''=''1', 'POINT(3 3)');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'CODIS', 'GEOM',
  ARRAY[ROW('X', 0, 10, 0.005)::sdo_dim_element, ROW('Y', 0, 10, 0.005)::sdo_dim_element], NULL);
CREATE TABLE "GIS"."ILLES" ("ID" integer PRIMARY KEY, "GEOM" geometry);
INSERT INTO "GIS"."ILLES" VALUES (7, 'POLYGON((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 4, 4 4, 2 2))'),
  (8, 'MULTIPOLYGON(((20 0, 30 0, 30 10, 20 0)), ((40 0, 50 0, 50 10, 40 0)))');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'ILLES', 'GEOM',
  ARRAY[ROW('X', 0, 50, 0.005)::sdo_dim_element, ROW('Y', 0, 10, 0.005)::sdo_dim_element], NULL);
)SQL";

class ConsultesSDOBase : public ProvaOracle {
  protected:
    void SetUp() override { ASSERT_TRUE(Prepara("consultes_sdo", kTaulesConsultes)); }
    bool Obre(CAPA_SDO *capa, const std::string &taula, const std::string &associat = "")
    {
        return ObreCapa(capa, taula, associat);
    }
    // Every row of a query run on its own slot, columns joined by "|".
    std::vector<std::string> Files(CAPA_SDO *capa, const char *sql)
    {
        std::vector<std::string> v;
        int32_t k = -1, j = -1;
        if (ExecutaConsultaSDO(capa->Connexio, sql, &k, &j, 0)) {
            ADD_FAILURE() << sql << ::testing::PrintToString(Caixes());
            return v;
        }
        const CONSULTA_SQL &q = capa->Connexio->consultes[k];
        for (uint32_t f = 0; f < q.NFiles; f++) {
            std::string fila;
            for (int32_t c = 0; c < q.descripcio->ncamps; c++) {
                const char *val = ValorFilaSDO(capa->Connexio, (uint32_t)k, f, c);
                fila += (c ? "|" : "") + std::string(val ? val : "");
            }
            v.push_back(fila);
        }
        AlliberaDarreraConsultaSDO(capa->Connexio, &k, j);
        return v;
    }
};

TEST_F(ConsultesSDOBase, WindowOrKeysSelectTheRowsPostGISSelects)
{
    CAPA_SDO capa;
    ASSERT_TRUE(Obre(&capa, "PUNTS"));
    TaulaClausSDO tc("NOM");
    BD_TAULA &taula = tc.taula;
    BDXP *atributs = tc.atributs;
    SELECCIO_REGISTRES &seleccio = tc.seleccio;
    const char *claus[] = {"3"};
    ENVOLUPANT finestra{0.5, 1.5, 0.5, 1.5};
    Text where, select;
    ASSERT_EQ(ConstrueixWhereSDO(&capa, &finestra, &seleccio, &taula, 1, claus, nullptr, &where.t), 0);
    ASSERT_EQ(ConstrueixSelectPuntsSDO(&capa, where.t, atributs, &select.t), 0);
    std::vector<std::string> files = Files(&capa, select.t);
    std::string pg = odbctest::PsqlPG(base, "SELECT \"NOM\" || '|' || ST_X(\"GEOM\") || '|' || ST_Y(\"GEOM\") FROM "
                                            "\"GIS\".\"PUNTS\" WHERE \"GEOM\" && ST_MakeEnvelope(0.5, 0.5, 1.5, 1.5, 25831) "
                                            "OR \"ID\" = 3 ORDER BY \"ID\"");
    std::string nostres;
    for (auto &f : files) nostres += f + "\n";
    EXPECT_EQ(nostres, pg);
    EXPECT_EQ(files.size(), 2u);
    TancaCapaSDO(&capa);
}

TEST_F(ConsultesSDOBase, KeysHoldingQuotesAndCommentsStayValues)
{
    CAPA_SDO capa;
    ASSERT_TRUE(Obre(&capa, "CODIS"));
    TaulaClausSDO tc("CODI");
    BD_TAULA &taula = tc.taula;
    BDXP *atributs = tc.atributs;
    SELECCIO_REGISTRES &seleccio = tc.seleccio;
    RegistreDriver registre(carpeta + "/driver.log");
    // A value that would widen the condition, one that would end the statement and one that would comment
    // out the rest: only the row whose key is that very text comes back, and one statement is sent.
    const char *claus[] = {"k1' OR '1'='1", "x'); DROP TABLE \"GIS\".\"CODIS\"; --", "x' OR '1'='1", "/* k2 */"};
    Text where, select;
    ASSERT_EQ(ConstrueixWhereSDO(&capa, nullptr, &seleccio, &taula, 4, claus, nullptr, &where.t), 0);
    ASSERT_EQ(ConstrueixSelectCampsSDO(&capa, where.t, atributs, &select.t), 0);
    std::vector<std::string> files = Files(&capa, select.t);
    EXPECT_EQ(files, std::vector<std::string>{"x' OR '1'='1"});
    ASSERT_EQ(registre.Textos().size(), 1u);
    EXPECT_EQ(registre.Textos()[0], select.str());
    EXPECT_EQ(odbctest::PsqlPG(base, "SELECT count(*) FROM \"GIS\".\"CODIS\""), "3\n");
    TancaCapaSDO(&capa);
}

TEST_F(ConsultesSDOBase, NamesFromTheRelReachTheDatabaseAsNames)
{
    RegistreDriver registre(carpeta + "/driver.log");
    struct Cas {
        const char *taula, *associat;
    } casos[] = {
        {"PUNTS'; DROP TABLE \"GIS\".\"CODIS\"; --", ""},
        {"PUNTS\" KK; DROP TABLE \"GIS\".\"CODIS\"; --", ""},
        {"PUNTS", "ID\" FROM x; DROP TABLE \"GIS\".\"CODIS\"; --"},
        {"SELECT * FROM PUNTS; DROP TABLE \"GIS\".\"CODIS\"", ""},
        {"SELECT * FROM PUNTS) KK; DROP TABLE \"GIS\".\"CODIS\"; --", ""},
        {"SELECT * FROM PUNTS -- x", ""},
    };
    for (const Cas &c : casos) {
        CAPA_SDO capa;
        IniciaCapaSDO(&capa);
        Caixes();
        bool obert = Obre(&capa, c.taula, c.associat);
        if (strncmp(c.taula, "SELECT", 6) == 0) {
            // A query layer that could reach past its parentheses is refused before any statement.
            EXPECT_FALSE(obert) << c.taula;
            EXPECT_EQ(Caixes(), std::vector<std::string>{FormataMissatge(9347, c.taula)}) << c.taula;
        }
        if (obert && *c.associat) {
            // The associated column comes as written; in a key condition it stays one name.
            EXPECT_STREQ(capa.CampAssociacio, c.associat);
            TaulaClausSDO tc("NOM");
            const char *claus[] = {"1"};
            Text where, select;
            ASSERT_EQ(ConstrueixWhereSDO(&capa, nullptr, &tc.seleccio, &tc.taula, 1, claus, nullptr, &where.t), 0);
            ASSERT_EQ(ConstrueixSelectCampsSDO(&capa, where.t, tc.atributs, &select.t), 0);
            int32_t k = -1, j = -1;
            EXPECT_NE(ExecutaConsultaSDO(capa.Connexio, select.t, &k, &j, 0), 0); // no such column
        }
        TancaCapaSDO(&capa);
        EXPECT_EQ(odbctest::PsqlPG(base, "SELECT count(*) FROM \"GIS\".\"CODIS\""), "3\n") << c.taula;
    }
    Caixes();
    for (const std::string &t : registre.Textos()) EXPECT_EQ(t.find("DROP TABLE \"GIS\".\"CODIS\"; --'"), std::string::npos) << t;
}

TEST_F(ConsultesSDOBase, ElementsAndVerticesAsOracleEncodesThem)
{
    CAPA_SDO capa;
    ASSERT_TRUE(Obre(&capa, "ILLES"));
    Text elem, vertexs;
    ASSERT_EQ(ConstrueixSelectElemInfoSDO(&capa, nullptr, &elem.t), 0);
    // A polygon with one hole: outer ring at ordinate 1, inner ring after the five outer vertices; two
    // polygons of a multipolygon are two outer rings.
    EXPECT_EQ(Files(&capa, elem.t), (std::vector<std::string>{"7|1", "7|1003", "7|1", "7|11", "7|2003", "7|1", "8|1",
                                                               "8|1003", "8|1", "8|9", "8|1003", "8|1"}));
    ASSERT_EQ(ConstrueixSelectVertexsClauSDO(&capa, nullptr, &vertexs.t), 0);
    std::vector<std::string> v = Files(&capa, vertexs.t);
    ASSERT_EQ(v.size(), 17u);
    EXPECT_EQ(v[0], "7|0|0");
    EXPECT_EQ(v[5], "7|2|2");
    EXPECT_EQ(v[9], "8|20|0");
    TancaCapaSDO(&capa);
}

} // namespace
