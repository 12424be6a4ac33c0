// ArcSDE columns as DBF fields, counts and rows read through the query builder, and raster columns,
// against the stand-in library over PostGIS; what is read is compared with what psql reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dbf/fdbf_inc.h"
#include "dbf/odbc_dbf.h"
#include "general/missatge.h"
#include "general/memoria.h"
#include "sde_pg.h"

using namespace sdetest;

namespace {

// Row 2 is null in everything but its key and its shape. Row 3 has a negative h and row 1 a gran
// of 9000000000, too large for 32 bits. The table sense_forma is registered as a layer although it
// has no shape column.
const char kTaulaSDE[] =
    "CREATE TABLE parcs (objectid integer PRIMARY KEY, nom varchar(20), area numeric(12,2), alta date,"
    " foto bytea, retol nstring, notes clob, shape geometry(Point, 25831), h smallint, gran bigint);"
    "INSERT INTO parcs VALUES (1, 'Ciutadella', 1.5, '2024-03-09', '\\x4142', 'caf\u00e9', 'n', "
    " ST_SetSRID(ST_MakePoint(431000, 4582000), 25831), 3, 9000000000),"
    " (2, NULL, NULL, NULL, NULL, NULL, NULL, ST_SetSRID(ST_MakePoint(432500, 4583100), 25831), NULL, NULL),"
    " (3, 'Turó', 2, '1999-12-31', NULL, 'x', NULL, ST_SetSRID(ST_MakePoint(429000, 4579000), 25831), -2, 7);"
    "CREATE TABLE sense_forma (id integer, nom varchar(5));"
    "INSERT INTO sde.layers VALUES (1, 'parcs', 'shape', 2, 25831), (2, 'sense_forma', 'shape', 2, 0);";

class ConsultesSDE : public ProvaSDE {
  protected:
    CAPA_SDE capa;
    // Cleared before the test body runs, so that TearDown can close the context even when Obre
    // stopped halfway.
    ConsultesSDE() { IniciaCapaSDE(&capa); }
    // Prepares the database, then connects as the test user and looks up the layer. A false result
    // at either step should end the test, since capa is not usable then.
    bool Obre(const char *sql, const char *taula)
    {
        if (!Prepara(sql)) return false;
        OmpleConnexio(&capa);
        CopiaCadenaAcotada(capa.Taula, taula, sizeof capa.Taula);
        return ConnectaCapaSDE(&capa) == 0;
    }
    void TearDown() override
    {
        // The context is closed before the base class takes down its own part, because the layer
        // was opened on what ProvaSDE prepared.
        TancaCapaSDE(&capa);
        ProvaSDE::TearDown();
    }
};

} // namespace

TEST_F(ConsultesSDE, ColumnsBecomeFieldsAsPsqlDescribesThem)
{
    ASSERT_TRUE(Obre(kTaulaSDE, "parcs"));
    strcpy(capa.NomFitxerSortida, "parcs.pnt");
    BDXP *taula = nullptr;
    int16_t forma = 0;
    // Allocated by the function with one entry for each field, and handed over to the caller, who
    // releases it with AlliberaMemoriaGlobal.
    int32_t *tipus = nullptr;
    uint32_t text = 0;
    ASSERT_EQ(DescriuColumnesTaulaSDE(&capa, &taula, &forma, &tipus, &text, 1), 0);
    // psql's list of the columns, without the shape and the character large object.
    std::string columnes = Psql(base, "SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = "
                                      "'parcs'::regclass AND attnum > 0 AND atttypid NOT IN ('geometry'::regtype, "
                                      "'clob'::regtype)");
    std::string noms;
    // Joined with commas to match string_agg; psql ends its output with a line break, which is
    // added in the comparison.
    for (uint32_t i = 0; i < taula->ncamps; i++) noms += (i ? "," : "") + std::string(taula->Camp[i].NomCamp);
    EXPECT_EQ(noms + "\n", columnes);
    // The shape is the 7th of the importable columns and the shape: the clob before it does not count.
    EXPECT_EQ(forma, 7);
    struct Esperat {
        const char *nom;
        char tipus;
        uint32_t amplada;
        int decimals;
    } esperats[] = {// Numbers as wide as the widest value of their type, sign included: -2147483648, numeric(12,2)
                    // with its point and sign, -32768, -9223372036854775808.
                    {"objectid", 'N', 11, 0}, {"nom", 'C', 20, 0},  {"area", 'N', 14, 2}, {"alta", 'D', 23, 0},
                    {"foto", 'C', 255, 0},    {"retol", 'C', 60, 0}, {"h", 'N', 6, 0},     {"gran", 'N', 20, 0}};
    ASSERT_EQ(taula->ncamps, 8u);
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ(taula->Camp[i].tipus, esperats[i].tipus) << esperats[i].nom;
        EXPECT_EQ(taula->Camp[i].BytesPerCamp, esperats[i].amplada) << esperats[i].nom;
        EXPECT_EQ(taula->Camp[i].decimals, esperats[i].decimals) << esperats[i].nom;
    }
    // A measure column on a point layer: described by its message, not a plain field.
    EXPECT_STREQ(taula->Camp[2].DescripcioCamp[0], "ArcSDE area");
    EXPECT_EQ(taula->Camp[2].visible, 0);
    EXPECT_EQ(taula->Camp[2].simbolitzable, 0);
    EXPECT_EQ(taula->Camp[1].visible, 1);
    // The types are indexed by field and not by table column: the clob and the shape take no place
    // in this list.
    EXPECT_EQ(tipus[3], SE_DATE_TYPE);
    EXPECT_EQ(tipus[5], SE_NSTRING_TYPE);
    // The size needed to hold the widest text field, which here is foto with 255, against 20 for
    // nom and 60 for retol.
    EXPECT_EQ(text, 255u);
    // The first byte is the deletion mark that opens each DBF record; with the eight widths the
    // record takes 410 bytes.
    EXPECT_EQ(taula->BytesPerRegistre, 1u + 11 + 20 + 14 + 23 + 255 + 60 + 6 + 20);
    AlliberaMemoriaGlobal(tipus);
    AlliberaBDXP(taula);
    // The key column is found through the server and its name is left in the context.
    ASSERT_EQ(DonaCampClauPrimariaSDE(&capa), 1);
    EXPECT_STREQ(capa.CampAssociacio, "objectid");
}

TEST_F(ConsultesSDE, ATableWithoutShapeIsRefused)
{
    // Connecting works, because the table is listed among the layers; the missing shape is noticed
    // only when the columns are described.
    ASSERT_TRUE(Obre(kTaulaSDE, "sense_forma"));
    BDXP *taula = nullptr;
    EXPECT_EQ(DescriuColumnesTaulaSDE(&capa, &taula, nullptr, nullptr, nullptr, 1), 1);
    // After a refusal nothing is handed over, so the caller has nothing to release.
    EXPECT_EQ(taula, nullptr);
    EXPECT_EQ(Caixes().back(), "Cannot get the field name that contains the graphic objects of the layer.");
}

TEST_F(ConsultesSDE, CountsAndRowsMatchPsql)
{
    ASSERT_TRUE(Obre(kTaulaSDE, "parcs"));
    RegistreSDE registre(carpeta + "/sde.log");
    SE_STREAM stream = nullptr;
    ASSERT_EQ(FnSDE.SE_stream_create(capa.Connexio, &stream), 0);
    // Starts at -2, because -1 is the count that stands for a failure.
    int32_t n = -2;
    int executat = 0;
    // Without a table the query is a count; the result 1 means that it ran and n is valid. The
    // same function reads rows when it is given a table, as further down.
    ASSERT_EQ(ConsultaRecompteSDE(&capa, nullptr, 0, nullptr, stream, nullptr, nullptr, nullptr, nullptr, 0, &n, &executat), 1);
    EXPECT_EQ(std::to_string(n) + "\n", Psql(base, "SELECT count(shape) FROM parcs"));
    EXPECT_NE(registre.Text().find("COUNT(shape)"), std::string::npos);
    // The stream is closed and not freed, since the same one serves for the next query.
    FnSDE.SE_stream_close(stream, 1);

    // A window: the count of the rows whose shape meets it, as PostGIS counts them.
    SE_SHAPE rectangle = nullptr;
    ASSERT_EQ(FnSDE.SE_shape_create(nullptr, &rectangle), 0);
    // The window holds the points of rows 1 and 2. Row 3, at 429000, 4579000, lies outside it, so
    // the count is 2.
    SE_ENVELOPE e{430000, 4580000, 433000, 4584000};
    ASSERT_EQ(FnSDE.SE_shape_generate_rectangle(&e, rectangle), 0);
    // Zeroed first, so that the members not set below have a defined value.
    SE_FILTER filtre{};
    strcpy(filtre.table, "parcs");
    strcpy(filtre.column, "shape");
    filtre.filter_type = 1;
    filtre.shape = rectangle;
    ASSERT_EQ(ConsultaRecompteSDE(&capa, nullptr, 0, nullptr, stream, nullptr, &filtre, nullptr, nullptr, 0, &n, &executat), 1);
    EXPECT_EQ(std::to_string(n) + "\n",
              Psql(base, "SELECT count(*) FROM parcs WHERE shape && ST_MakeEnvelope(430000, 4580000, 433000, 4584000)"));
    FnSDE.SE_stream_close(stream, 1);

    // A count whose row cannot be fetched is a failure, with the count -1.
    {
        // Makes the query run and its fetch fail, to separate a count that failed from a count of
        // 0.
        ErrorsSDE errors("SE_stream_fetch=-51");
        EXPECT_EQ(ConsultaRecompteSDE(&capa, nullptr, 0, nullptr, stream, nullptr, nullptr, nullptr, nullptr, 0, &n, &executat), 0);
        EXPECT_EQ(n, -1);
    }
    FnSDE.SE_stream_close(stream, 1);

    // The rows of the attribute table, written into records, as psql reads them.
    BDXP *taula = nullptr;
    int32_t *tipus = nullptr;
    ASSERT_EQ(DescriuColumnesTaulaSDE(&capa, &taula, nullptr, &tipus, nullptr, 1), 0);
    int16_t columna_forma = 0;
    // Given the table and a null count, it asks for the fields themselves. The shape is requested
    // after the eight fields, hence column 9.
    ASSERT_EQ(ConsultaRecompteSDE(&capa, taula, 0, &columna_forma, stream, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                  &executat),
              1);
    EXPECT_EQ(columna_forma, 9);
    std::string llegit;
    std::vector<char> registre_dbf(taula->BytesPerRegistre + 1, 0), text(4096);
    std::vector<WCHAR> ample(4096);
    // The loop ends at the first result other than 0; the comparison with psql at the end would
    // reveal rows that were lost.
    while (FnSDE.SE_stream_fetch(stream) == 0) {
        // The fields count from 0 and the stream's columns from 1, hence the i + 1.
        for (uint32_t i = 0; i < taula->ncamps; i++)
            ASSERT_EQ(EscriuValorColumnaSDE(i, tipus[i], stream, (int16_t)(i + 1), taula, registre_dbf.data(), text.data(),
                                            ample.data(), 0),
                      0);
        // objectid, nom, area and h are compared as text; the date has its own check below.
        for (uint32_t i : {0u, 1u, 2u, 6u}) {
            std::string v(registre_dbf.data() + taula->Camp[i].BytesAcumulats, taula->Camp[i].BytesPerCamp);
            // Numbers are padded on the left and texts on the right, so both ends are trimmed. A
            // field of nothing but blanks ends up empty, as a null name does in the query.
            v.erase(0, v.find_first_not_of(' '));
            v.erase(v.find_last_not_of(' ') + 1);
            // Builds the layout psql prints: bars between the values and a line break after the
            // last one, h.
            llegit += v + (i == 6 ? "\n" : "|");
        }
        // Only row 2 has no date. The key is right-aligned in its field, so the field's last
        // character is the row's digit, and ten blanks in the date must coincide with a '2' there.
        EXPECT_EQ(std::string(registre_dbf.data() + taula->Camp[3].BytesAcumulats, 10) == std::string(10, ' '),
                  registre_dbf[taula->Camp[0].BytesAcumulats + taula->Camp[0].BytesPerCamp - 1] == '2');
    }
    // Null numbers are 0, null texts empty; texts in the program's code page (1252), read back in UTF-8.
    std::vector<WCHAR> llegit_ample(llegit.size() + 1);
    // A length of -1 includes the terminator in the conversion and in the returned count, which is
    // why one is subtracted when utf8 is cut to size.
    int n_ample = MultiByteToWideChar(1252, 0, llegit.c_str(), -1, llegit_ample.data(), (int)llegit_ample.size());
    std::string utf8(4 * llegit.size() + 1, '\0');
    int n_utf8 = WideCharToMultiByte(CP_UTF8, 0, llegit_ample.data(), n_ample, utf8.data(), (int)utf8.size(), nullptr, nullptr);
    utf8.resize(n_utf8 > 0 ? (size_t)n_utf8 - 1 : 0);
    // The query copies the conversions made on reading: null numbers as 0, a null name as empty
    // text, and the area with two decimals, so that 1.5 becomes 1.50.
    EXPECT_EQ(utf8, Psql(base, "SELECT objectid, COALESCE(nom, ''), to_char(COALESCE(area, 0), 'FM999999990.00'), "
                               "COALESCE(h, 0) FROM parcs ORDER BY objectid"));
    // The stream, the rectangle, the types and the table are each released by the function that
    // belongs to them; the connection stays with capa until TearDown.
    FnSDE.SE_stream_free(stream);
    FnSDE.SE_shape_free(rectangle);
    AlliberaMemoriaGlobal(tipus);
    AlliberaBDXP(taula);
}

TEST_F(ConsultesSDE, APositiveSelectionWithoutConditionsAsksNothing)
{
    ASSERT_TRUE(Obre(kTaulaSDE, "parcs"));
    RegistreSDE registre(carpeta + "/sde.log");
    SE_STREAM stream = nullptr;
    ASSERT_EQ(FnSDE.SE_stream_create(capa.Connexio, &stream), 0);
    // An empty selection: no conditions are filled in, only its state.
    SELECCIO_REGISTRES seleccio{};
    seleccio.estat = -1;
    // Both outputs start at values other than the expected zeros, to show that they are really
    // written.
    int32_t n = 5;
    int executat = 1;
    // The result 2 stands apart from 1, ran, and 0, failed: the answer is known to be no rows, so
    // no query is sent and executat stays 0.
    EXPECT_EQ(ConsultaRecompteSDE(&capa, nullptr, 0, nullptr, stream, nullptr, nullptr, &seleccio, nullptr, 1, &n, &executat),
              2);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(executat, 0);
    // The record is empty, which shows that the query did not reach the library.
    EXPECT_EQ(registre.Text(), "");
    FnSDE.SE_stream_free(stream);
}

TEST(RasterSDE, PixelTypesAndTileNames)
{
    tvtest::OpenMessageTables();
    tvtest::ResetUser();
    // An unlisted code is not necessarily an error: 0x999 gets type 2 with 2 bytes, the same as
    // 0x81, whereas 0x41, 0x20 and 0x100 are refused. Type and size are separate results: types 3
    // and 4 both take 4 bytes.
    const struct {
        int32_t pixel;
        int resultat;
        int tipus, bytes;
    } casos[] = {{0x08, 0, 0, 1},  {0x40, 0, 1, 1},  {0x80, 0, 5, 2},   {0x81, 0, 2, 2},  {0x101, 0, 3, 4},
                 {0x102, 0, 4, 4}, {0x200, 0, 8, 8}, {0x999, 0, 2, 2},  {0x41, 1, -1, -1}, {0x20, 1, -1, -1},
                 {0x100, 1, -1, -1}};
    for (const auto &c : casos) {
        // 0xFF is not among the expected values, so an output left unwritten is noticed.
        uint8_t tipus = 0xFF, bytes = 0xFF;
        EXPECT_EQ(DonaTipusDadaPixelSDE(c.pixel, &tipus, &bytes), c.resultat) << c.pixel;
        if (c.resultat == 0) {
            EXPECT_EQ(tipus, c.tipus) << c.pixel;
            EXPECT_EQ(bytes, c.bytes) << c.pixel;
        }
    }
    // One box for each of the three refused codes and none for the others.
    EXPECT_EQ(Caixes().size(), 3u);
    char cami[MAX_PATH];
    // The dot in the table name becomes an underscore, so the only dot left in the file name is
    // the one of the extension. The numbers follow in the order given: raster 3, band 0, level 1,
    // then 2 and 7.
    DonaNomFitxerTessellaSDE(cami, "C:\\t", "RSDE_", "ROADS.DEM", 3, 0, 1, 2, 7, ".img");
    EXPECT_STREQ(cami, "C:\\t\\RSDE_ROADS_DEM_r3_b0_l1_i2_j7.img");
}

namespace {

// Raster columns whose table names hold quotes, semicolons and comment marks; a victim table that a
// statement made of such a name would drop.
std::string TaulesRaster(const std::string &nom)
{
    // The name is needed in two forms: as a literal, with single quotes doubled, and as an
    // identifier, with double quotes doubled. A name such as dem"; then stays inside its quotes in
    // this setup, and the victim table can only be lost through the code under test.
    std::string literal, ident = "\"", esquema;
    for (char c : nom) {
        literal += c == '\'' ? std::string("''") : std::string(1, c);
        // Only the first dot divides owner and table; once esquema is filled, later dots stay in
        // the table name. GIS.dem -- x becomes "GIS"."dem -- x".
        if (c == '.' && esquema.empty()) {
            // "owner.table": the owner is a schema.
            esquema = ident + "\"";
            ident = esquema + ".\"";
            continue;
        }
        ident += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    ident += "\"";
    // The middle row has a null raster, so three rows hold only two rasters, 3 and 7.
    std::string sql = (esquema.empty() ? "" : "CREATE SCHEMA " + esquema + ";") +
                      "CREATE TABLE victima (x integer); INSERT INTO victima VALUES (1);"
                      "CREATE TABLE " + ident + " (fid serial, raster integer);"
                      "INSERT INTO " + ident + " (raster) VALUES (3), (NULL), (7);"
                      "INSERT INTO sde.raster_columns VALUES (1, '" + literal + "', 'raster', NULL, 'elevacions');";
    // Each raster gets a description, r3 or r7, and one band 100 wide and 50 high, which the tests
    // below rely on.
    for (int r : {3, 7}) {
        sql += "INSERT INTO sde.rasters VALUES (1, " + std::to_string(r) + ", 'r" + std::to_string(r) + "');";
        sql += "INSERT INTO sde.bands VALUES (1, " + std::to_string(r) +
               ", 11, 1, 'b1', 100, 50, 129, 0, 128, 128, 0, 49, 0, 0, 99, 49, 3, false, NULL, NULL);";
    }
    return sql;
}

} // namespace

TEST_F(ConsultesSDE, RasterColumnsOfTablesWithAnyName)
{
    for (const char *nom : {"dem\"; DROP TABLE victima; --", "dem'; DROP TABLE victima; /*", "GIS.dem -- x"}) {
        SCOPED_TRACE(nom);
        // The context still belongs to the previous name, so it is closed before being filled
        // again.
        TancaCapaSDE(&capa);
        ASSERT_TRUE(Prepara(TaulesRaster(nom).c_str()));
        OmpleConnexio(&capa);
        ASSERT_EQ(ConnectaSDE(&capa, nullptr, 0), 0);
        COLUMNA_RASTER_LLISTA_SDE columna{};
        CopiaCadenaAcotada(columna.Taula, nom, sizeof columna.Taula);
        // Only the table's name is given; the number is left as unknown and the function has to
        // find the column itself, as the check on ColumnaRaster shows.
        columna.IdColumnaRaster = -1;
        EXPECT_EQ(LlegeixColumnesRasterSDE(&capa, &columna), 0) << ::testing::PrintToString(Caixes());
        // The row whose raster is null is not counted.
        ASSERT_EQ(columna.NRasters, 2);
        EXPECT_EQ(columna.Rasters[0].IdRaster, 3);
        EXPECT_EQ(columna.Rasters[1].IdRaster, 7);
        EXPECT_STREQ(columna.Rasters[1].DescripcioRaster, "r7");
        ASSERT_EQ(columna.Rasters[0].NBandes, 1);
        EXPECT_EQ(columna.Rasters[0].Bandes[0].Amplada, 100);
        EXPECT_STREQ(columna.ColumnaRaster, "raster");
        AlliberaColumnaRasterLlistaSDE(&columna);
        // The victim still has its row, so nothing hidden in the name was executed as a statement.
        EXPECT_EQ(Psql(base, "SELECT count(*) FROM victima"), "1\n");
        // Empties the cache, so that the next round does not get a connection opened for this
        // round's tables.
        TancaConnexionsSDE();
    }
}

TEST_F(ConsultesSDE, AFetchFailureIsNotTheEndOfTheRasters)
{
    ASSERT_TRUE(Prepara(TaulesRaster("dem").c_str()));
    OmpleConnexio(&capa);
    ASSERT_EQ(ConnectaSDE(&capa, nullptr, 0), 0);
    COLUMNA_RASTER_LLISTA_SDE columna{};
    strcpy(columna.Taula, "dem");
    columna.IdColumnaRaster = -1;
    {
        // The number after @ chooses which fetch fails, so the reading is already under way when
        // the error arrives. The result has to be an error and not a shorter list.
        ErrorsSDE errors("SE_stream_fetch=-51@3");
        EXPECT_EQ(LlegeixColumnesRasterSDE(&capa, &columna), 1);
    }
    EXPECT_EQ(Caixes().back(), "ERROR (-51): \"Underlying DBMS error\"");
    // Needed after the failure as well, since the list may already hold the rasters read before
    // it.
    AlliberaColumnaRasterLlistaSDE(&columna);
}

TEST_F(ConsultesSDE, ARasterBandItsExtentAndReferenceSystem)
{
    ASSERT_TRUE(Prepara(TaulesRaster("dem").c_str()));
    OmpleConnexio(&capa);
    strcpy(capa.Taula, "dem");
    capa.TipusCapa = 1;
    // The context carries the raster as allocated memory. The test does not free it itself and
    // leaves the closing of the context to TearDown.
    capa.Raster = (RASTER_SDE *)calloc(1, sizeof(RASTER_SDE));
    IniciaRasterSDE(capa.Raster);
    // Chooses one of the two rasters in the column, before connecting.
    capa.Raster->IdRaster = 7;
    ASSERT_EQ(ConnectaCapaRasterSDE(&capa), 0) << ::testing::PrintToString(Caixes());
    ASSERT_EQ(capa.Raster->NBandes, 1);
    const BANDA_SDE &b = capa.Raster->Bandes[0];
    EXPECT_EQ(b.MidaCel, 1.0);
    // The band was entered without statistics, so the minimum and maximum keep the inside-out
    // values that mean none are known.
    EXPECT_EQ(b.MinimEstadistic, 2.9e301);
    EXPECT_EQ(b.MaximEstadistic, -2.9e301);
    ENVOLUPANT env;
    ASSERT_EQ(DonaAmbitRasterSDE(&capa, 0, &env), 0);
    // The stored coordinates run from 0 to 99 and from 0 to 49 and refer to cell centres. With
    // cells of size 1 the extent reaches half a cell further on each side: -0.5 to 99.5 and -0.5
    // to 49.5.
    EXPECT_EQ(env.MinX, -0.5);
    EXPECT_EQ(env.MaxX, 99.5);
    EXPECT_EQ(env.MinY, -0.5);
    EXPECT_EQ(env.MaxY, 49.5);
    char sr[80];
    // The column has no reference system, which is given as "plane" with EPSG code 0; this differs
    // from the -1 of a context that has not been read.
    EXPECT_STREQ(DonaSistemaReferenciaRasterSDE(&capa, sr), "plane");
    EXPECT_EQ(capa.CodiEPSGRaster, 0);
    // A copy compares equal and holds no handle of its own.
    CAPA_SDE copia;
    IniciaCapaSDE(&copia);
    CopiaCapaSDE(&copia, &capa, 0);
    EXPECT_EQ(ComparaCapaSDE(&copia, &capa), 0);
    // The information handle stays with the original. The comparison above ignores it, so the copy
    // still counts as equal.
    EXPECT_EQ(copia.Raster->Bandes[0].InfoBanda, nullptr);
    TancaCapaSDE(&copia);
}

TEST_F(ConsultesSDE, AColumnOfManyRastersGrowsByTen)
{
    // Adds 23 rasters, 100 to 122, to the two already there; they have no bands.
    std::string sql = TaulesRaster("dem") + "INSERT INTO dem (raster) SELECT g FROM generate_series(100, 122) AS g;"
                                            "INSERT INTO sde.rasters SELECT 1, g, 'r' FROM generate_series(100, 122) AS g;";
    ASSERT_TRUE(Prepara(sql.c_str()));
    OmpleConnexio(&capa);
    ASSERT_EQ(ConnectaSDE(&capa, nullptr, 0), 0);
    COLUMNA_RASTER_LLISTA_SDE columna{};
    strcpy(columna.Taula, "dem");
    columna.IdColumnaRaster = -1;
    EXPECT_EQ(LlegeixColumnesRasterSDE(&capa, &columna), 0);
    EXPECT_EQ(columna.NRasters, 25);
    // The list grows by ten entries at a time, so 25 rasters need three steps and leave room for
    // 30.
    EXPECT_EQ(columna.CapacitatRasters, 30);
    AlliberaColumnaRasterLlistaSDE(&columna);
}

TEST(BuffersFormaSDE, GrowBySteps)
{
    int32_t cp = 0, cs = 0, cpt = 0, cpt2 = 0;
    int32_t *op = nullptr, *os = nullptr;
    SE_POINT *xy = nullptr, *xy2 = nullptr;
    double *x = nullptr, *y = nullptr, *z = nullptr, *m = nullptr, *extra = nullptr;
    // Parts and subparts get one entry more than asked, 5 giving 6 and 3 giving 4, whereas the
    // points get exactly the 10 requested.
    ASSERT_EQ(ReservaBuffersFormaSDE(5, &cp, 3, &cs, 10, &cpt, &op, &os, &xy, &x, &y, &z, &m, &xy2, &extra), 0);
    EXPECT_EQ(cp, 6);
    EXPECT_EQ(cs, 4);
    EXPECT_EQ(cpt, 10);
    cpt2 = 10;
    // A shape of 6 parts with a capacity of 6: 6 + 5 + 1 entries.
    ASSERT_EQ(AmpliaBuffersFormaSDE(6, 5, &cp, 3, 5, &cs, 25, 4, 100, &cpt, &cpt2, &op, &os, &xy, &x, &y, &z, &m, &xy2, &extra), 0);
    EXPECT_EQ(cp, 12);
    // The subparts follow the same rule as the parts, 3 + 5 + 1, and the points grow from the 25
    // needed by a step of 100. The second point buffer is left as it was.
    EXPECT_EQ(cs, 9);
    EXPECT_EQ(cpt, 125);
    EXPECT_EQ(cpt2, 10);
    // Writes to the last of the 125 entries, which exists only if the array really grew.
    xy[124] = {7, 8};
    SeparaCoordenadesXY(xy, x, y, 125);
    EXPECT_EQ(x[124], 7);
    EXPECT_EQ(y[124], 8);
    // Entry 123 was never filled, so the 0 shows that the added room comes zeroed.
    EXPECT_EQ(y[123], 0);
    // Takes the addresses of the pointers so that it can null them, which prevents their use after
    // the release.
    AlliberaBuffersFormaSDE(&op, &os, &xy, &x, &y, &z, &m, &xy2, &extra);
    EXPECT_EQ(op, nullptr);
    EXPECT_EQ(extra, nullptr);
}

TEST_F(ConsultesSDE, DistinctValuesOfAFieldAsPsqlReadsThem)
{
    ASSERT_TRUE(Obre("CREATE TABLE mesures (objectid integer PRIMARY KEY, v numeric(6,2), nom varchar(8), shape geometry);"
                     "INSERT INTO mesures VALUES (1, 1.5, 'b'), (2, 1.5, 'a'), (3, 2, 'b'), (4, NULL, NULL);"
                     "INSERT INTO sde.layers VALUES (1, 'mesures', 'shape', 2, 0);",
                     "mesures"));
    BDXP *taula = nullptr;
    ASSERT_EQ(DescriuColumnesTaulaSDE(&capa, &taula, nullptr, nullptr, nullptr, 1), 0);
    // Describes the table just read as a DBF of the layer, because the fields to read are given as
    // a path through such tables.
    BD_TAULA bd{};
    InicialitzaBD(&bd, BD_DBF, taula, RELACIO_1_N_DICC);
    // Chooses field 1, v; the -1 says that no further table follows it.
    PAS_ACCES_CAMP_BD4 pas{1, -1};
    AccesACampBD4 acces{1, &pas};
    double *nombres = nullptr;
    char **textos = nullptr;
    uint32_t n = 0, no_numerics = 9, amplada = 0;
    uint8_t decimals = 0;
    // The result tells which output was filled: 2 for numbers, 1 for texts, 0 for a failure and 3
    // for a path this function does not read.
    ASSERT_EQ(LlegeixValorsCampSDE(&capa, &textos, &nombres, &n, &no_numerics, &amplada, &decimals, &bd, &acces), 2);
    std::string llegits;
    // Gives 0.00, 1.50 and 2.00: the repeated 1.5 appears once, and the values come in ascending
    // order.
    for (uint32_t i = 0; i < n; i++) llegits += FormataText("%.2f\n", nombres[i]);
    // A null value counts as 0.
    EXPECT_EQ(llegits, Psql(base, "SELECT DISTINCT to_char(COALESCE(v, 0), 'FM0.00') FROM mesures ORDER BY 1"));
    EXPECT_EQ(no_numerics, 0u);
    EXPECT_EQ(decimals, 2);
    EXPECT_EQ(amplada, 8u); // numeric(6,2): six digits, the point and a sign
    free(nombres);
    pas.camp = 2;
    ASSERT_EQ(LlegeixValorsCampSDE(&capa, &textos, &nombres, &n, nullptr, nullptr, nullptr, &bd, &acces), 1);
    ASSERT_EQ(n, 3u);
    // Texts are padded to the width of the field, 8. The null becomes eight blanks, which sorts
    // before the letters and counts as a value of its own.
    EXPECT_EQ(std::string(textos[0]), std::string(8, ' '));
    EXPECT_EQ(std::string(textos[1]), "a       ");
    EXPECT_EQ(std::string(textos[2]), "b       ");
    // The texts lie in a single block that starts at the first one, so two calls release
    // everything; the others must not be freed separately.
    free(textos[0]);
    free(textos);
    // A failed fetch is a failure, not the end of the values.
    {
        // The failure comes after the reading has begun, so taking it for the end of the data
        // would return an incomplete list as if it were whole.
        ErrorsSDE errors("SE_stream_fetch=-51@2");
        EXPECT_EQ(LlegeixValorsCampSDE(&capa, &textos, &nombres, &n, nullptr, nullptr, nullptr, &bd, &acces), 0);
    }
    EXPECT_EQ(Caixes().back(), "ERROR (-51): \"Underlying DBMS error\"");
    // A path of two steps, from field 1 to another table, which is answered with 3.
    PAS_ACCES_CAMP_BD4 dos[2] = {{1, 0}, {0, -1}};
    AccesACampBD4 llarg{2, dos};
    EXPECT_EQ(LlegeixValorsCampSDE(&capa, &textos, &nombres, &n, nullptr, nullptr, nullptr, &bd, &llarg), 3);
    AlliberaBDXP(taula);
}

TEST_F(ConsultesSDE, TheSelectedFieldsInTheTablesOrder)
{
    ASSERT_TRUE(Obre("CREATE TABLE quatre (a integer PRIMARY KEY, b varchar(5), c date, d numeric(8,3), shape geometry);"
                     "INSERT INTO sde.layers VALUES (1, 'quatre', 'shape', 2, 0);",
                     "quatre"));
    // The layer's table kept in the context (as its REL would give it).
    ASSERT_EQ(DescriuColumnesTaulaSDE(&capa, &capa.TaulaAtributs, nullptr, nullptr, nullptr, 1), 0);
    // A second description of the same table, separate from the one kept in the context; the
    // selection below refers to this one.
    BDXP *capa_taula = nullptr;
    ASSERT_EQ(DescriuColumnesTaulaSDE(&capa, &capa_taula, nullptr, nullptr, nullptr, 1), 0);
    BD_TAULA bd{};
    InicialitzaBD(&bd, BD_DBF, capa_taula, RELACIO_1_N_DICC);
    // The fields are asked for as d and then b, while the result must follow the table, b and then
    // d.
    PAS_ACCES_CAMP_BD4 d{3, -1}, b{1, -1};
    AccesACampBD4 triats[2] = {{1, &d}, {1, &b}};
    BDXP *atributs = nullptr;
    int16_t forma = 0;
    int32_t *tipus = nullptr;
    uint32_t text = 0;
    ASSERT_EQ(PreparaTaulaAtributsSDE(&capa, &atributs, &bd, 2, triats, &forma, &tipus, &text), 0);
    ASSERT_EQ(atributs->ncamps, 2u);
    EXPECT_STREQ(atributs->Camp[0].NomCamp, "b");
    EXPECT_STREQ(atributs->Camp[1].NomCamp, "d");
    // The types are reordered along with the fields, so each still describes the field at its
    // index.
    EXPECT_EQ(tipus[0], SE_STRING_TYPE);
    EXPECT_EQ(tipus[1], SE_DOUBLE_TYPE);
    // The shape's position is counted among the table's columns, a, b, c, d and shape, and not
    // among the two selected fields, where it would be 3.
    EXPECT_EQ(forma, 5);
    EXPECT_EQ(capa.TaulaAtributs->ncamps, 4u); // the kept table is not changed
    AlliberaMemoriaGlobal(tipus);
    AlliberaBDXP(atributs);
    AlliberaBDXP(capa_taula);
}
