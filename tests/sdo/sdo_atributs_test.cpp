// The attributes of an Oracle Spatial layer as a DBF table: Oracle's column types, the description read
// from the dictionary of the stand-in, fitted to a fetched block, and rows turned into records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "general/memoria.h"
#include "oracle_pg.h"
#include "sdo/sdo_intern.h"
#include "sdo/sdo_slots.h"
#include "sdo/sdotop.h"

using namespace oracletest;

namespace {

// The name has to match as a whole, without regard to case: "numeric" is accepted, while
// "NUMBER(10)" and the cut-off "TIMESTAMP(6) WITH" fall to '-', the answer for a type without a
// DBF form. A bare "TIMESTAMP" gives 'C', but with a numeric precision it gives 'D'.
TEST(AtributsSDO, OracleTypesAsDbfTypes)
{
    struct Cas {
        const char *tipus;
        char dbf;
    } casos[] = {{"CHAR", 'C'},          {"character", 'C'}, {"VARCHAR2", 'C'},  {"NVARCHAR2", 'C'}, {"LONG", 'C'},
                 {"CLOB", 'C'},          {"NCLOB", 'C'},     {"TIMESTAMP", 'C'}, {"TIMESTAMP(6)", 'D'},
                 {"TIMESTAMP(6) WITH TIME ZONE", 'D'}, {"TIMESTAMP(9) WITH LOCAL TIME ZONE", 'D'}, {"TIMESTAMP(X)", '-'},
                 {"TIMESTAMP(6) WITH", '-'}, {"BOOLEAN", 'L'},
                 {"DATE", 'D'},          {"TIME", 'D'},      {"NUMBER", 'N'},    {"numeric", 'N'},   {"DEC", 'N'},
                 {"DOUBLE PRECISION", 'N'}, {"FLOAT", 'N'},  {"BIT", 'L'},       {"BLOB", '-'},      {"SDO_GEOMETRY", '-'},
                 {"NUMBER(10)", '-'},    {"", '-'}};
    for (const Cas &c : casos) EXPECT_EQ(TipusDBFDeTipusOracle(c.tipus), c.dbf) << c.tipus;
    EXPECT_EQ(TipusDBFDeTipusOracle(nullptr), '-');
}

// GEOM stands in the middle, so leaving it out shifts the fields after it: QUAN is column 5
// counted from 0, but attribute 4. The tests also rely on the nulls and on the differing decimals
// of PES.
const char kTaulaAtributs[] = R"SQL(
CREATE TABLE "GIS"."FITES" ("ID" integer PRIMARY KEY, "NOM" varchar(4000), "CODI" char(6), "ALCADA" numeric(8,2),
  "GEOM" geometry, "QUAN" date, "MOMENT" timestamp, "PES" double precision, "NOTA" text);
INSERT INTO "GIS"."FITES" VALUES
  (1, 'Puig d''en Costa', 'A1', 512.25, 'POINT(1 1)', '2024-03-05', '2024-03-05 10:11:12', 0.5, 'n'),
  (2, 'Turó', 'B22', 3.5, 'POINT(2 2)', '1999-12-31', NULL, -0.125, NULL),
  (3, NULL, NULL, NULL, 'POINT(3 3)', NULL, NULL, 12, 'x');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'FITES', 'GEOM',
  ARRAY[ROW('X', 0, 10, 0.005)::sdo_dim_element, ROW('Y', 0, 10, 0.005)::sdo_dim_element], NULL);
)SQL";

// Opens the layer FITES afresh for each test. IniciaCapaSDO comes before the assertions because
// googletest runs TearDown even when SetUp stops at one, and TancaCapaSDO then needs a context
// with defined contents.
class AtributsSDOBase : public ProvaOracle {
  protected:
    CAPA_SDO capa;
    void SetUp() override
    {
        IniciaCapaSDO(&capa);
        ASSERT_TRUE(Prepara("atributs_sdo", kTaulaAtributs));
        ASSERT_TRUE(ObreCapa(&capa, "FITES")) << ::testing::PrintToString(Caixes());
    }
    void TearDown() override { TancaCapaSDO(&capa); }
};

TEST_F(AtributsSDOBase, DescriptionFromTheColumnDictionary)
{
    BDXP *b = nullptr;
    ASSERT_EQ(LlegeixCampsTaulaSDO(&capa, &b), 0);
    ASSERT_NE(b, nullptr);
    // The geometry is left out, the timestamp (named with its precision) is a date; widths are capped, 21 for
    // numbers.
    struct Camp {
        // These are the widths before any block is fetched: varchar(4000) is cut to 254, char(6)
        // keeps its 6, and PES has 0 decimals since a double declares no scale.
        // AjustaCampsTaulaSDO adapts the fields later to the values.
        const char *nom;
        char tipus;
        uint32_t amplada;
        uint8_t decimals;
    } esperats[] = {{"ID", 'N', 21, 0},   {"NOM", 'C', 254, 0}, {"CODI", 'C', 6, 0}, {"ALCADA", 'N', 21, 2},
                    {"QUAN", 'D', 7, 0},  {"MOMENT", 'D', 11, 0}, {"PES", 'N', 21, 0},  {"NOTA", 'C', 254, 0}};
    // Fatal on a mismatch, because the loop below indexes esperats up to ncamps.
    ASSERT_EQ(b->ncamps, sizeof esperats / sizeof esperats[0]);
    for (uint32_t i = 0; i < b->ncamps; i++) {
        EXPECT_STREQ(b->Camp[i].NomCamp, esperats[i].nom);
        EXPECT_EQ(b->Camp[i].tipus, esperats[i].tipus) << esperats[i].nom;
        EXPECT_EQ(b->Camp[i].BytesPerCamp, esperats[i].amplada) << esperats[i].nom;
        EXPECT_EQ(b->Camp[i].decimals, esperats[i].decimals) << esperats[i].nom;
    }
    EXPECT_STREQ(b->NomFitxer, "FITES.dbf");
    TancaIAlliberaBDXP(b);
    CAPA_SDO buida;
    IniciaCapaSDO(&buida);
    EXPECT_EQ(LlegeixCampsTaulaSDO(&buida, &b), 1); // no connection
    EXPECT_EQ(LlegeixCampsTaulaSDO(&capa, nullptr), 1);
}

// The order of the steps matters: the select is built from the description, the fit needs the
// fetched block, and the record buffers are sized from the BytesPerRegistre that the fit leaves.
TEST_F(AtributsSDOBase, RowsBecomeRecordsFittedToTheBlock)
{
    BDXP *atributs = nullptr;
    ASSERT_EQ(LlegeixCampsTaulaSDO(&capa, &atributs), 0);
    // The output table: the graphic identifier, then the attribute fields.
    BDXP *sortida = CreaBDXP(atributs->ncamps + 1);
    // The identifier takes field 0, so attribute i is field i + 1 of the output: the date is
    // Camp[4] in one table and Camp[5] in the other.
    OmpleCampBDXP(&sortida->Camp[0], "ID_GRAFIC", nullptr, 'N', 20, 0, 1);
    for (uint32_t i = 0; i < atributs->ncamps; i++) {
        const CAMP_BDXP &c = atributs->Camp[i];
        OmpleCampBDXP(&sortida->Camp[i + 1], c.NomCamp, nullptr, c.tipus, c.BytesPerCamp, c.decimals, 1);
    }
    char *sql = nullptr;
    ASSERT_EQ(ConstrueixSelectPuntsSDO(&capa, nullptr, atributs, &sql), 0);
    std::string text = sql;
    AlliberaMemoriaGlobal(sql);
    // Without an order the server may return the rows in any sequence, and the checks below take
    // row 0 to be ID 1.
    text += " ORDER BY KK.\"ID\"";
    int32_t k = -1, j = -1;
    ASSERT_EQ(ExecutaConsultaSDO(capa.Connexio, text.c_str(), &k, &j, 5000), 0) << ::testing::PrintToString(Caixes());
    ASSERT_EQ(capa.Connexio->consultes[k].NFiles, 3u);
    ASSERT_EQ(AjustaCampsTaulaSDO(&capa, (uint32_t)k, atributs, sortida, 1, 2), 1) << ::testing::PrintToString(Caixes());
    // The date becomes a text of 23; the double column gets the decimals of its values (0.5, -0.125, 12).
    EXPECT_EQ(atributs->Camp[4].tipus, 'C');
    EXPECT_EQ(atributs->Camp[4].BytesPerCamp, 23u);
    EXPECT_EQ(sortida->Camp[5].BytesPerCamp, 23u);
    // The largest count in the block wins: 1, 3 and 0 decimals give 3, set in both tables.
    EXPECT_EQ(atributs->Camp[6].decimals, 3);
    EXPECT_EQ(sortida->Camp[7].decimals, 3);
    EXPECT_EQ(atributs->Camp[0].BytesAcumulats, 0u); // no deletion flag in the attribute record
    uint32_t llarg = 0;
    for (uint32_t i = 0; i < atributs->ncamps; i++) llarg += atributs->Camp[i].BytesPerCamp;
    EXPECT_EQ(atributs->BytesPerRegistre, llarg);
    // Allocated after the fit, with one byte more than the record. The reader gets the addresses
    // of the pointers, so what is released at the end is what they hold then, not h1 and h2 by
    // name.
    HGLOBAL h1 = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, atributs->BytesPerRegistre + 1);
    HGLOBAL h2 = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sortida->BytesPerRegistre + 1);
    char *registre = (char *)GlobalLock(h1), *registre_sortida = (char *)GlobalLock(h2), *valor = nullptr;
    size_t mida_valor = 0;
    std::vector<std::string> registres;
    for (uint32_t f = 0; f < 3; f++) {
        ASSERT_EQ(LlegeixRegistreTaulaSDO(&capa, (uint32_t)k, sortida, 1, atributs, f, &registre, &registre_sortida,
                                          &valor, &mida_valor),
                  1);
        // The next row goes into the same buffer, so the record is copied now, by its length.
        registres.emplace_back(registre, atributs->BytesPerRegistre);
    }
    // Cuts field i out of record f by offset and width and trims both ends, so the checks do not
    // depend on how a value is aligned. An all-blank field, which is how a null arrives, gives an
    // empty text.
    auto cella = [&](uint32_t f, uint32_t i) {
        const CAMP_BDXP &c = atributs->Camp[i];
        std::string s = registres[f].substr(c.BytesAcumulats, c.BytesPerCamp);
        size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    EXPECT_EQ(cella(0, 0), "1");
    EXPECT_EQ(cella(0, 1), "Puig d'en Costa");
    EXPECT_EQ(cella(0, 3), "512.25");
    EXPECT_EQ(cella(0, 4), "05-03-2024 00:00:00");
    // Values keep their own digits although the field now has 3 decimals: 0.5 is not padded to
    // 0.500.
    EXPECT_EQ(cella(0, 6), "0.5");
    EXPECT_EQ(cella(1, 6), "-0.125");
    EXPECT_EQ(cella(2, 6), "12");
    EXPECT_EQ(cella(2, 1), "");
    EXPECT_EQ(cella(2, 3), "");
    AlliberaMemoriaGlobal(registre);
    AlliberaMemoriaGlobal(registre_sortida);
    AlliberaMemoriaGlobal(valor);
    AlliberaDarreraConsultaSDO(capa.Connexio, &k, j);
    TancaIAlliberaBDXP(atributs);
    TancaIAlliberaBDXP(sortida);
}

} // namespace

#include "dbf/accescamp.h"
#include "dbf/odbc_dbf.h"

namespace {

// The result tells which output was filled: 2 for numbers in nombres, 1 for texts in textos, 3
// when the path is not served. The null counts as one of the n distinct values.
TEST_F(AtributsSDOBase, DistinctValuesOfAField)
{
    BDXP *atributs = nullptr;
    ASSERT_EQ(LlegeixCampsTaulaSDO(&capa, &atributs), 0);
    BD_TAULA taula{};
    taula.TipusBD = BD_DBF;
    taula.descriptor = atributs;
    PAS_ACCES_CAMP_BD4 pas{3, -1}; // ALCADA
    AccesACampBD4 acces{1, &pas};
    char **textos = nullptr;
    double *nombres = nullptr;
    uint32_t n = 0, no_numerics = 9, amplada = 0;
    uint8_t decimals = 9;
    ASSERT_EQ(DonaValorsDistintsCampSDO(&capa, &textos, &nombres, &n, &no_numerics, &amplada, &decimals, &taula, &acces), 2)
        << ::testing::PrintToString(Caixes());
    // 3.5, 512.25 and a null, which does not read as a number: the numbers packed, ascending.
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(no_numerics, 1u);
    ASSERT_NE(nombres, nullptr);
    EXPECT_EQ(nombres[0], 3.5);
    EXPECT_EQ(nombres[1], 512.25);
    // The null's place comes after the n - no_numerics = 2 real numbers and holds 0.
    EXPECT_EQ(nombres[2], 0);
    EXPECT_EQ(decimals, 2);
    EXPECT_EQ(textos, nullptr);
    free(nombres);
    // acces points at pas, so changing the field here redirects the next call.
    pas.camp = 2; // CODI
    ASSERT_EQ(DonaValorsDistintsCampSDO(&capa, &textos, &nombres, &n, &no_numerics, &amplada, &decimals, &taula, &acces), 1);
    ASSERT_EQ(n, 3u);
    ASSERT_NE(textos, nullptr);
    EXPECT_STREQ(textos[0], "A1");
    EXPECT_STREQ(textos[1], "B22");
    EXPECT_STREQ(textos[2], "");
    // The texts take two releases, the block at textos[0] and then the pointer array; the other
    // entries are not freed on their own.
    free(textos[0]);
    free(textos);
    // A path through a related table touches nothing.
    PAS_ACCES_CAMP_BD4 dos[2] = {{1, 0}, {0, -1}};
    AccesACampBD4 relacionat{2, dos};
    // A marker: 7 must survive the call, which shows that the output was left alone.
    decimals = 7;
    EXPECT_EQ(DonaValorsDistintsCampSDO(&capa, &textos, &nombres, &n, &no_numerics, &amplada, &decimals, &taula, &relacionat), 3);
    EXPECT_EQ(decimals, 7);
    TancaIAlliberaBDXP(atributs);
}

} // namespace

#include "sdo/sdo_geometria.h"

namespace {

// One sorted query stays open while keys are asked for one at a time. consumides, fila and
// llegides carry the position from call to call, so the three calls have to run in this order on
// the same variables.
TEST_F(AtributsSDOBase, AttributeRowsOfKeysInStepAndOutOfStep)
{
    BDXP *atributs = nullptr;
    ASSERT_EQ(LlegeixCampsTaulaSDO(&capa, &atributs), 0);
    BDXP *sortida = CreaBDXP(atributs->ncamps + 1);
    OmpleCampBDXP(&sortida->Camp[0], "ID_GRAFIC", nullptr, 'N', 20, 0, 1);
    for (uint32_t i = 0; i < atributs->ncamps; i++) {
        const CAMP_BDXP &c = atributs->Camp[i];
        OmpleCampBDXP(&sortida->Camp[i + 1], c.NomCamp, nullptr, c.tipus, c.BytesPerCamp, c.decimals, 1);
    }
    sortida->IdEntitat = 1; // "ID"
    char *sql = nullptr;
    // The rows must come in key order, 1, 2, 3, for a key to be in step with the reading.
    ASSERT_EQ(ConstrueixSelectCampsSDO(&capa, "ORDER BY KK.\"ID\"", atributs, &sql), 0);
    int32_t k = -1, j = -1;
    ASSERT_EQ(ReexecutaConsultaSDO(capa.Connexio, sql, &k, &j), 0);
    AlliberaMemoriaGlobal(sql);
    ASSERT_EQ(AjustaCampsTaulaSDO(&capa, (uint32_t)k, atributs, sortida, 1, 0), 1) << ::testing::PrintToString(Caixes());
    HGLOBAL h1 = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, atributs->BytesPerRegistre + 1);
    HGLOBAL h2 = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sortida->BytesPerRegistre + 1);
    char *registre = (char *)GlobalLock(h1), *registre_sortida = (char *)GlobalLock(h2), *valor = nullptr;
    size_t mida_valor = 0, mida_bloc = 0;
    uint32_t consumides = 0, fila = 0, llegides = 0;
    auto nom = [&]() {
        const CAMP_BDXP &c = atributs->Camp[1];
        std::string s(registre + c.BytesAcumulats, c.BytesPerCamp);
        size_t b = s.find_last_not_of(' ');
        return b == std::string::npos ? std::string() : s.substr(0, b + 1);
    };
    ASSERT_EQ(LlegeixAtributsGeometriaSDO(&capa, &consumides, &fila, &llegides, k, j, atributs, sortida, &registre_sortida,
                                          &registre, &valor, &mida_valor, 1, "1", nullptr, &mida_bloc),
              0);
    EXPECT_EQ(nom(), "Puig d'en Costa");
    // Key 3 asked where key 2's row stands: its own query reads it, and the reading goes on.
    ASSERT_EQ(LlegeixAtributsGeometriaSDO(&capa, &consumides, &fila, &llegides, k, j, atributs, sortida, &registre_sortida,
                                          &registre, &valor, &mida_valor, 1, "3", " WHERE KK.\"ID\" = 3", &mida_bloc),
              0)
        << ::testing::PrintToString(Caixes());
    // NOM is null for key 3; had the row of key 2 been taken instead, the name would be "Turó".
    EXPECT_EQ(nom(), "");
    // The row passed over counts as consumed: rows 1 and 2 give 2, and the next call stands on row
    // 3.
    EXPECT_EQ(consumides, 2u);
    ASSERT_EQ(LlegeixAtributsGeometriaSDO(&capa, &consumides, &fila, &llegides, k, j, atributs, sortida, &registre_sortida,
                                          &registre, &valor, &mida_valor, 1, "3", nullptr, &mida_bloc),
              0);
    EXPECT_EQ(consumides, 3u);
    AlliberaMemoriaGlobal(registre);
    AlliberaMemoriaGlobal(registre_sortida);
    AlliberaMemoriaGlobal(valor);
    TancaConsultaSDO(capa.Connexio, &k, j);
    TancaIAlliberaBDXP(atributs);
    TancaIAlliberaBDXP(sortida);
}

} // namespace
