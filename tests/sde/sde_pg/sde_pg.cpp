// The tests' stand-in for the ArcSDE client library ("sde.dll"): it exports every name the program binds,
// and keeps its layers, tables, streams and raster descriptions in a PostGIS database reached through
// libpq. A connection's server is the folder of the PostgreSQL socket, its instance the port, its database
// and user those of PostgreSQL. The catalogue lives in schema "sde" (sde_pg.sql): sde.layers,
// sde.raster_columns, sde.rasters, sde.bands, and a raster's pyramid levels and tiles in sde.raster_levels and
// sde.raster_tiles. Streams are cursors in the connection's transaction; a column bound to raster attributes
// gets the raster of its row, whose tiles the stream then hands out one at a time.
//
// Tests steer it through the environment:
//   TALVERA_SDE_PG_LOG     a file that gets one line per connection made or freed and per SQL text run
//                          (never a password);
//   TALVERA_SDE_PG_ERRORS  "name=code[@n],..." makes the function of that name return the code (on its n-th
//                          call only, counting from 1, when @n is given).
// Built without SE_stream_set_raster_constraint when SENSE_SET_RASTER_CONSTRAINT is defined, to stand for a
// client library that lacks one name.
#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>
#include <set>
#include <string>
#include <vector>

#include "sde/sde_api.h"

// C linkage keeps each exported symbol equal to its source name, so a program can look it up by
// that name. The visibility attribute keeps it exported even in a build that hides symbols by
// default.
#define EXPORTA extern "C" __attribute__((visibility("default")))

// One libpq session holding one long transaction, opened by SE_connection_create. Layer infos and
// streams keep a plain pointer to it, so it must outlive them.
struct SE_CONNECTION_S {
    PGconn *pg = nullptr;
    // Grows by one for each stream created and never goes down, so cursor names do not repeat
    // within the connection.
    int cursors = 0;
};
struct SE_COORDREF_S {
    int32_t srid = 0;
    bool te = false;
};
struct SE_LAYERINFO_S {
    // Kept so that SE_layerinfo_get_envelope can query without being handed a connection. Null
    // until the info is filled from a catalogue row or copied from one that was.
    SE_CONNECTION con = nullptr;
    int32_t id = 0;
    std::string taula, columna;
    int32_t tipus = 0;
    int32_t srid = 0;
    bool es3d = false;
};
struct SE_SHAPE_S {
    // The generators compute it. SE_stream_get_shape leaves it alone.
    SE_ENVELOPE env{};
    bool buida = true;
    // The geometry as the vendor's API hands it: parts (a point, a line or a polygon) own subparts (a line
    // piece or a ring, outer ring first), subparts own points.
    int32_t tipus = 0;
    // Start indexes: parts point into subparts, and subparts into punts. A polygon with an outer
    // ring of 5 points and a hole of 4 has parts {0}, subparts {0, 5} and 9 points.
    std::vector<int32_t> parts, subparts;
    std::vector<SE_POINT> punts;
    // Runs parallel to punts, with 0 where the source has no height.
    std::vector<double> z;
};
struct SE_QUERYINFO_S {
    std::vector<std::string> taules, columnes;
    std::string where;
    int32_t tipus = 0;
};
// One query and its progress. The text comes from SE_stream_query_with_info or
// SE_stream_prepare_sql, filters are appended to it, SE_stream_execute opens the cursor and
// SE_stream_fetch walks it. The same stream can be executed again, as its text and bindings
// survive the closing of the cursor.
struct SE_STREAM_S {
    SE_CONNECTION con = nullptr;
    // error holds the message of the last failed execute or fetch, for SE_stream_get_ext_error. A
    // later success does not clear it.
    std::string sql, cursor, error;
    bool obert = false;
    // The current batch of rows, owned by the stream. Text pointers from Valor point into it and
    // die with it.
    PGresult *lot = nullptr;
    // Row within lot, or -1 before its first row.
    int fila = -1;
    // Column number, from 1, to the caller's destination and indicator. The stream owns neither,
    // so both must stay valid for as long as rows are fetched.
    std::map<int16_t, std::pair<void *, int16_t *>> lligams;
    std::vector<std::string> espacials; // the query's spatial columns
    std::string taula;                  // the query's table
    // The raster of the last row fetched into raster attributes, and the tiles asked of it: bands (numbers
    // from 1, ascending), level, tile columns and rows; posicio counts the tiles handed out.
    int32_t ras_columna = -1, ras_id = -1;
    bool tesselles = false;
    std::vector<int32_t> bandes;
    // Both ranges include their ends, so c1 = -1 with c0 = 0 is an empty range.
    int32_t nivell = 0, c0 = 0, c1 = -1, r0 = 0, r1 = -1;
    int64_t posicio = 0;
};
struct SE_RASCOLINFO_S {
    int32_t id = -1;
    std::string taula, columna, descripcio;
    int32_t srid = -1; // -1: no coordinate reference
};
struct SE_RASBANDINFO_S {
    int32_t id = 0, numero = 0, amplada = 0, alcada = 0, tipus_pixel = 0, compressio = 0, tw = 0, th = 0, nivell = 0;
    double ox = 0, oy = 0;
    SE_ENVELOPE env{};
    std::string nom;
    bool mapa = false, estad = false;
    double min = 0, max = 0;
};
// A raster's attributes as a fetched row gives them: its id and, per level, size, extent and offsets.
struct NIVELL_RASTER_PG {
    int32_t amplada = 0, alcada = 0;
    SE_ENVELOPE env{};
    double ox = 0, oy = 0;
};
// Filled by OmpleAtributsRaster when a row is fetched into it. The -1 values mean that no raster
// has been loaded.
struct SE_RASTERATTR_S {
    int32_t columna = -1, id = -1, tipus_pixel = 0, tw = 0, th = 0, n_bandes = 0, nivell_maxim = 0;
    // Keyed by level. Level 0 comes from the first band's row in sde.bands and the others from
    // sde.raster_levels.
    std::map<int32_t, NIVELL_RASTER_PG> nivells;
};
// What SE_stream_query_raster_tile is asked for. The default envelope is empty and the band list
// too, so both must be set or the request is refused.
struct SE_RASCONSTRAINT_S {
    std::vector<int32_t> bandes;
    int32_t c0 = 0, r0 = 0, c1 = -1, r1 = -1, nivell = 0, intercalat = 0;
};
// Filled by SE_stream_get_raster_tile, which overwrites it on each call. The cells belong to this
// object.
struct SE_RASTILEINFO_S {
    int32_t banda = 0, nivell = 0, columna = 0, fila = 0;
    std::string dades; // the cells, then the mask when there is one
};
// A raster with its own copy of its bands. SE_raster_get_bands hands out further copies.
struct SE_RASTERINFO_S {
    int32_t columna = -1, id = -1;
    std::string descripcio;
    std::vector<SE_RASBANDINFO_S> bandes;
};

namespace {

// Calls counted per function name, shared by all connections and streams of the process.
std::map<std::string, int> &Comptes()
{
    static std::map<std::string, int> c;
    return c;
}

// The scripted code of a call, or 0: "name=code" always, "name=code@n" on the n-th call since the script was set.
int32_t Guio(const char *nom)
{
    // Calls are counted while a script is set.
    const char *e = getenv("TALVERA_SDE_PG_ERRORS");
    // The script text seen on the last call. A change in it clears the counts, so a test that sets
    // a new script starts again from call 1.
    static std::string guio;
    if (!e || guio != e) Comptes().clear();
    guio = e ? e : "";
    if (!e) return 0;
    // Counted even for a name the script does not list. With no script set, the return above comes
    // first and nothing is counted.
    int n = ++Comptes()[nom];
    std::string t = e;
    size_t i = 0;
    while (i < t.size()) {
        size_t fi = t.find(',', i);
        std::string item = t.substr(i, fi == std::string::npos ? std::string::npos : fi - i);
        i = fi == std::string::npos ? t.size() : fi + 1;
        size_t igual = item.find('=');
        // Skips entries without "=" and those for other functions. The loop goes on after a call
        // number that does not match, so one name can have several entries, as in
        // "f=-51@2,f=-4@5".
        if (igual == std::string::npos || item.substr(0, igual) != nom) continue;
        std::string valor = item.substr(igual + 1);
        size_t arrova = valor.find('@');
        // For "SE_stream_fetch=-51@3", valor is "-51@3" and arrova is 3, so codi is -51 and it is
        // returned on the third call alone. Without "@", substr takes the whole value.
        int32_t codi = (int32_t)atol(valor.substr(0, arrova).c_str());
        if (arrova == std::string::npos || atoi(valor.c_str() + arrova + 1) == n) return codi;
    }
    return 0;
}

// Opens, appends and closes for each line, so a test can read the log while the program still
// runs. A file that cannot be opened is passed over and does not fail the call.
void Registra(const std::string &linia)
{
    const char *f = getenv("TALVERA_SDE_PG_LOG");
    if (!f) return;
    FILE *fp = fopen(f, "a");
    if (!fp) return;
    fprintf(fp, "%s\n", linia.c_str());
    fclose(fp);
}

// Returns from the function that uses it, so it fits only functions returning a code. It stands
// first in each of them: a scripted failure then happens before anything is allocated, written or
// freed, and a scripted SE_stream_free leaves the stream alive.
#define GUIO(nom)                                                                                                  \
    do {                                                                                                           \
        int32_t codi_guio = Guio(#nom);                                                                            \
        if (codi_guio) return codi_guio;                                                                           \
    } while (0)

std::string Identificador(const std::string &nom)
{
    // Quoted names keep their case in PostgreSQL, so the spelling must match the catalogue. An
    // inner quote is doubled: a"b becomes "a""b".
    std::string r = "\"";
    for (char c : nom) r += c == '"' ? std::string("\"\"") : std::string(1, c);
    return r + "\"";
}

// A table name as the server qualifies it ("owner.table"): each part quoted.
std::string TaulaSQL(const std::string &nom)
{
    // Splits at each dot, so gis.roads becomes "gis"."roads". Quoting the whole name at once would
    // make it a single identifier with a dot inside.
    std::string r, part;
    for (char c : nom) {
        if (c == '.') {
            r += Identificador(part) + ".";
            part.clear();
        } else
            part += c;
    }
    return r + Identificador(part);
}

std::string Literal(PGconn *pg, const std::string &t)
{
    // libpq adds the surrounding quotes itself and needs the connection for its character
    // encoding. It gives null on failure, which becomes the empty literal.
    char *e = PQescapeLiteral(pg, t.c_str(), t.size());
    std::string r = e ? e : "''";
    PQfreemem(e);
    return r;
}

// Tells a plain column name from an expression. SE_stream_query_with_info quotes the first and
// passes the second, such as count(*), as it stands. Empty text and a leading digit are not
// identifiers.
bool EsIdentificador(const std::string &t)
{
    if (t.empty() || !(isalpha((unsigned char)t[0]) || t[0] == '_')) return false;
    for (char c : t)
        if (!(isalnum((unsigned char)c) || c == '_')) return false;
    return true;
}

// Runs one statement inside the connection's transaction. The result is the caller's to clear, and
// null means failure. It relies on a savepoint called sde being in place, and leaves one in place
// on both paths.
PGresult *Executa(SE_CONNECTION c, const std::string &sql, std::string *error = nullptr)
{
    Registra("sql " + sql);
    PGresult *r = PQexec(c->pg, sql.c_str());
    ExecStatusType s = PQresultStatus(r);
    // A SELECT or FETCH reports tuples, a DECLARE or CLOSE reports a finished command. Both count
    // as success.
    if (s != PGRES_TUPLES_OK && s != PGRES_COMMAND_OK) {
        // The message must be taken before the rollback below, because the next statement on the
        // connection replaces it.
        if (error) *error = PQerrorMessage(c->pg);
        PQclear(r);
        // The connection's transaction goes on after a failed statement.
        PQclear(PQexec(c->pg, "ROLLBACK TO SAVEPOINT sde"));
        return nullptr;
    }
    // Moves the savepoint past this statement. PostgreSQL drops cursors opened after a savepoint
    // when it rolls back to it, so with the old savepoint a later failure would also close the
    // cursors of other streams.
    PQclear(PQexec(c->pg, "RELEASE SAVEPOINT sde; SAVEPOINT sde"));
    return r;
}

// Cuts the text to mida - 1 characters and ends it with a zero, so mida must be the full size of
// the destination.
void Copia(char *desti, const std::string &t, size_t mida)
{
    snprintf(desti, mida, "%s", t.c_str());
}

} // namespace

// ---- Connections and errors ----

EXPORTA int32_t SE_connection_create(const char *server, const char *instance, const char *database, const char *user,
                                     const char *password, SE_ERROR *error, SE_CONNECTION *connection)
{
    GUIO(SE_connection_create);
    const char *claus[] = {"host", "port", "dbname", "user", "password", nullptr};
    // An absent or empty instance means port 5432. The order of the values must follow claus.
    const char *valors[] = {server, instance && *instance ? instance : "5432", database, user,
                            password && *password ? password : nullptr, nullptr};
    // libpq stops at the first null keyword, so without a password the list ends after "user".
    if (!valors[4]) claus[4] = nullptr;
    // The final 0 makes libpq take the database name literally and not as a connection string.
    PGconn *pg = PQconnectdbParams(claus, valors, 0);
    // libpq returns an object even when the connection fails, so it still has to be finished. Its
    // message is copied first because it belongs to that object.
    if (PQstatus(pg) != CONNECTION_OK) {
        std::string m = PQerrorMessage(pg);
        PQfinish(pg);
        // libpq's message can span several lines. The log keeps one line per event, so just the
        // first goes in.
        Registra("connection_refused " + m.substr(0, m.find('\n')));
        if (error) Copia(error->err_msg1, m, sizeof error->err_msg1);
        // The cause is told from the English wording of the message, two spaces after "FATAL:"
        // included, so a server set to another language would fall through to the last code. A
        // missing database is tested first, then any mention of a password. Everything else, such
        // as an absent socket, counts as a server that is not started.
        if (m.find("FATAL:  database") != std::string::npos && m.find("does not exist") != std::string::npos)
            return SE_INVALID_DATABASE;
        if (m.find("password") != std::string::npos) return SE_INVALID_USER;
        return SE_SDE_NOT_STARTED;
    }
    // Cursors live only inside a transaction, so one is opened here for the whole life of the
    // connection, together with the savepoint that Executa depends on.
    PQclear(PQexec(pg, "BEGIN; SAVEPOINT sde"));
    *connection = new SE_CONNECTION_S;
    (*connection)->pg = pg;
    Registra("connection_create");
    return 0;
}

// Free the streams first, since closing their cursors uses this connection. Nothing here commits,
// so ending the session also ends its transaction without keeping changes.
EXPORTA void SE_connection_free(SE_CONNECTION c)
{
    if (!c) return;
    PQfinish(c->pg);
    delete c;
    Registra("connection_free");
}

// Knows just the codes in its table. For another code it returns -1 and leaves text untouched. The
// caller's buffer must hold the longest of these texts.
EXPORTA int32_t SE_error_get_string(int32_t code, char *text)
{
    GUIO(SE_error_get_string);
    static const struct {
        int32_t codi;
        const char *text;
    } textos[] = {{-51, "Underlying DBMS error"}, {-4, "No more rows"}, {-20, "Layer does not exist"},
                  {-37, "Table does not exist"}};
    for (const auto &t : textos)
        if (t.codi == code) {
            strcpy(text, t.text);
            return 0;
        }
    return -1;
}

// ---- Coordinate references ----

EXPORTA int32_t SE_coordref_create(SE_COORDREF *c)
{
    GUIO(SE_coordref_create);
    *c = new SE_COORDREF_S;
    return 0;
}
EXPORTA void SE_coordref_free(SE_COORDREF c) { delete c; }
EXPORTA int32_t SE_coordref_get_id(SE_COORDREF c, int32_t *id)
{
    GUIO(SE_coordref_get_id);
    *id = c->srid;
    return 0;
}

// ---- Layers ----

namespace {

// Reads by position, so the order must match kColumnesLayers. Values arrive as text, a boolean as
// "t" or "f".
SE_LAYERINFO_S LayerDeFila(SE_CONNECTION c, PGresult *r, int i)
{
    SE_LAYERINFO_S l;
    l.con = c;
    l.id = atoi(PQgetvalue(r, i, 0));
    l.taula = PQgetvalue(r, i, 1);
    l.columna = PQgetvalue(r, i, 2);
    l.tipus = atoi(PQgetvalue(r, i, 3));
    l.srid = atoi(PQgetvalue(r, i, 4));
    l.es3d = PQgetvalue(r, i, 5)[0] == 't';
    return l;
}

// Shared by the list and the lookup by id, so that LayerDeFila serves both. Adding or moving a
// column means changing that function too.
const char kColumnesLayers[] = "SELECT layer_id, table_name, spatial_column, shape_types, srid, is_3d FROM sde.layers";

} // namespace

EXPORTA int32_t SE_layer_get_info_list(SE_CONNECTION c, SE_LAYERINFO **llista, int32_t *n)
{
    GUIO(SE_layer_get_info_list);
    PGresult *r = Executa(c, std::string(kColumnesLayers) + " ORDER BY layer_id");
    // On failure the list and the count are left unset, so the caller has nothing to free.
    if (!r) return -51;
    *n = PQntuples(r);
    *llista = new SE_LAYERINFO[*n > 0 ? *n : 1];
    // Each entry is a separate allocation inside an array that has at least one slot, even for an
    // empty catalogue. SE_layer_free_info_list releases both and needs the same count.
    for (int i = 0; i < *n; i++) (*llista)[i] = new SE_LAYERINFO_S(LayerDeFila(c, r, i));
    PQclear(r);
    return 0;
}
EXPORTA void SE_layer_free_info_list(int32_t n, SE_LAYERINFO *llista)
{
    if (!llista) return;
    for (int32_t i = 0; i < n; i++) delete llista[i];
    delete[] llista;
}
// Gives an empty info without a connection. It has to be filled by SE_layer_get_info_by_id or
// SE_layerinfo_duplicate before its envelope is asked for.
EXPORTA int32_t SE_layerinfo_create(SE_COORDREF, SE_LAYERINFO *l)
{
    GUIO(SE_layerinfo_create);
    *l = new SE_LAYERINFO_S;
    return 0;
}
EXPORTA void SE_layerinfo_free(SE_LAYERINFO l) { delete l; }
EXPORTA int32_t SE_layerinfo_get_id(SE_LAYERINFO l, int32_t *id)
{
    GUIO(SE_layerinfo_get_id);
    *id = l->id;
    return 0;
}
// Copies every field, the connection pointer included. The two infos are then freed separately.
EXPORTA int32_t SE_layerinfo_duplicate(SE_LAYERINFO origen, SE_LAYERINFO desti)
{
    GUIO(SE_layerinfo_duplicate);
    *desti = *origen;
    return 0;
}
EXPORTA int32_t SE_layer_get_info_by_id(SE_CONNECTION c, int32_t id, SE_LAYERINFO l)
{
    GUIO(SE_layer_get_info_by_id);
    PGresult *r = Executa(c, std::string(kColumnesLayers) + " WHERE layer_id = " + std::to_string(id));
    if (!r) return -51;
    // An unknown id is not an SQL error, so it gets its own code, the one SE_error_get_string
    // gives as "Layer does not exist".
    if (PQntuples(r) != 1) {
        PQclear(r);
        return -20;
    }
    *l = LayerDeFila(c, r, 0);
    PQclear(r);
    return 0;
}
// The buffers must have room for SE_MAX_TABLE_LEN and SE_MAX_COLUMN_LEN characters. Longer names
// are cut.
EXPORTA int32_t SE_layerinfo_get_spatial_column(SE_LAYERINFO l, char *taula, char *columna)
{
    GUIO(SE_layerinfo_get_spatial_column);
    Copia(taula, l->taula, SE_MAX_TABLE_LEN);
    Copia(columna, l->columna, SE_MAX_COLUMN_LEN);
    return 0;
}
EXPORTA int32_t SE_layerinfo_get_shape_types(SE_LAYERINFO l, int32_t *mascara)
{
    GUIO(SE_layerinfo_get_shape_types);
    *mascara = l->tipus;
    return 0;
}
EXPORTA int32_t SE_layerinfo_get_envelope(SE_LAYERINFO l, SE_ENVELOPE *e)
{
    GUIO(SE_layerinfo_get_envelope);
    // Computed from the rows at each call, so it follows the table's current contents and reads
    // the whole table. The aggregate returns one row even for an empty table, with null values
    // that read as "" and become 0, 0, 0, 0.
    PGresult *r = Executa(l->con, "SELECT ST_XMin(e), ST_YMin(e), ST_XMax(e), ST_YMax(e) FROM (SELECT ST_Extent(" +
                                      Identificador(l->columna) + ") AS e FROM " + TaulaSQL(l->taula) + ") AS x");
    if (!r) return -51;
    e->minx = atof(PQgetvalue(r, 0, 0));
    e->miny = atof(PQgetvalue(r, 0, 1));
    e->maxx = atof(PQgetvalue(r, 0, 2));
    e->maxy = atof(PQgetvalue(r, 0, 3));
    PQclear(r);
    return 0;
}
// Returns the answer itself rather than a code, so the error script has no effect on it.
EXPORTA int32_t SE_layerinfo_is_3D(SE_LAYERINFO l) { return l->es3d ? 1 : 0; }
EXPORTA int32_t SE_layerinfo_get_coordref(SE_LAYERINFO l, SE_COORDREF c)
{
    GUIO(SE_layerinfo_get_coordref);
    c->srid = l->srid;
    c->te = true;
    return 0;
}

// ---- Tables ----

EXPORTA int32_t SE_table_describe(SE_CONNECTION c, const char *taula, int16_t *n, SE_COLUMN_DEF **defs)
{
    GUIO(SE_table_describe);
    // The table's columns in their order, their types (a domain by its own name), sizes and the key.
    std::string sql =
        "SELECT a.attname, t.typname, bt.typname, CASE WHEN a.atttypmod = -1 THEN t.typtypmod ELSE a.atttypmod END, "
        "COALESCE((SELECT true FROM pg_index i WHERE i.indrelid = a.attrelid AND i.indisprimary AND a.attnum = "
        "ANY(i.indkey)), false), "
        "EXISTS (SELECT 1 FROM sde.raster_columns rc WHERE rc.table_name = " +
        Literal(c->pg, taula) +
        " AND rc.column_name = a.attname) "
        "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid LEFT JOIN pg_type bt ON bt.oid = t.typbasetype "
        "WHERE a.attrelid = " +
        Literal(c->pg, TaulaSQL(taula)) + "::regclass AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum";
    PGresult *r = Executa(c, sql);
    // A table that does not exist makes the regclass cast fail, so it arrives here as a failed
    // statement and becomes -37.
    if (!r) return -37;
    int k = PQntuples(r);
    *n = (int16_t)k;
    *defs = new SE_COLUMN_DEF[k > 0 ? k : 1]();
    for (int i = 0; i < k; i++) {
        // The array was value-initialised, so fields not set below, such as decimal_digits for
        // most types, stay 0.
        SE_COLUMN_DEF &d = (*defs)[i];
        Copia(d.column_name, PQgetvalue(r, i, 0), sizeof d.column_name);
        // For a column whose type is not a domain the base type is null, which reads as an empty
        // string.
        std::string tipus = PQgetvalue(r, i, 1), base = PQgetvalue(r, i, 2);
        // For a domain the query takes the modifier from the type itself, because the length is
        // declared there and not on the column.
        int32_t mod = atoi(PQgetvalue(r, i, 3));
        // Reported as nullable whatever the table declares.
        d.nulls_allowed = 1;
        // Set on every column of the primary key, so a key of two columns marks both.
        d.row_id_type = PQgetvalue(r, i, 4)[0] == 't' ? 1 : 0;
        // Tested before the type names. The table stores just a raster's number in such a column,
        // and by its stored type it would be described as an ordinary one.
        if (PQgetvalue(r, i, 5)[0] == 't') {
            d.sde_type = SE_RASTER_TYPE;
            d.size = 4;
        } else if (tipus == "nstring") {
            d.sde_type = SE_NSTRING_TYPE;
            // PostgreSQL stores a varchar length plus 4, so a length of 50 has modifier 54 and
            // gives 50. A length that was not declared has modifier -1 and gives 255.
            d.size = base == "varchar" && mod > 4 ? mod - 4 : 255;
        } else if (tipus == "clob") {
            d.sde_type = SE_CLOB_TYPE;
            d.size = 0;
        } else if (tipus == "int2") {
            d.sde_type = SE_SMALLINT_TYPE;
            d.size = 5;
        } else if (tipus == "int4") {
            d.sde_type = SE_INTEGER_TYPE;
            d.size = 10;
        } else if (tipus == "int8") {
            d.sde_type = SE_INT64_TYPE;
            d.size = 19;
        } else if (tipus == "float4") {
            d.sde_type = SE_FLOAT_TYPE;
            d.size = 7;
            d.decimal_digits = 3;
        } else if (tipus == "float8") {
            d.sde_type = SE_DOUBLE_TYPE;
            d.size = 15;
            d.decimal_digits = 6;
        } else if (tipus == "numeric") {
            d.sde_type = SE_DOUBLE_TYPE;
            // The modifier packs the precision in the high 16 bits and the scale in the low ones,
            // plus 4. For numeric(10,2) it is 655366: less 4 is 655362, whose high part is 10 and
            // low part 2.
            d.size = mod > 4 ? ((mod - 4) >> 16) & 0xFFFF : 15;
            d.decimal_digits = (int16_t)(mod > 4 ? (mod - 4) & 0xFFFF : 6);
        } else if (tipus == "varchar" || tipus == "bpchar") {
            d.sde_type = SE_STRING_TYPE;
            d.size = mod > 4 ? mod - 4 : 255;
        } else if (tipus == "text") {
            d.sde_type = SE_STRING_TYPE;
            d.size = 255;
        } else if (tipus == "bytea") {
            d.sde_type = SE_BLOB_TYPE;
            d.size = 255;
        } else if (tipus == "date" || tipus == "timestamp" || tipus == "timestamptz") {
            d.sde_type = SE_DATE_TYPE;
            d.size = 0;
        } else if (tipus == "geometry") {
            d.sde_type = SE_SHAPE_TYPE;
            d.size = 0;
        } else {
            // A type outside the list, uuid for example, gets code 99 and size 0. The describe
            // call still succeeds for the table's other columns.
            d.sde_type = 99;
            d.size = 0;
        }
    }
    PQclear(r);
    return 0;
}
EXPORTA void SE_table_free_descriptions(SE_COLUMN_DEF *d) { delete[] d; }

// ---- Queries and streams ----

EXPORTA int32_t SE_queryinfo_create(SE_QUERYINFO *q)
{
    GUIO(SE_queryinfo_create);
    *q = new SE_QUERYINFO_S;
    return 0;
}
EXPORTA void SE_queryinfo_free(SE_QUERYINFO q) { delete q; }
// The names are copied, so the caller's arrays can go right after the call. The last argument is
// ignored.
EXPORTA int32_t SE_queryinfo_set_tables(SE_QUERYINFO q, int32_t n, const char **taules, const char **)
{
    GUIO(SE_queryinfo_set_tables);
    q->taules.assign(taules, taules + n);
    return 0;
}
EXPORTA int32_t SE_queryinfo_set_columns(SE_QUERYINFO q, int32_t n, const char **columnes)
{
    GUIO(SE_queryinfo_set_columns);
    q->columnes.assign(columnes, columnes + n);
    return 0;
}
EXPORTA int32_t SE_queryinfo_set_query_type(SE_QUERYINFO q, int32_t t)
{
    GUIO(SE_queryinfo_set_query_type);
    q->tipus = t;
    return 0;
}
// A null clause counts as none. The clause is logged when it is set, whether or not the query ever
// runs.
EXPORTA int32_t SE_queryinfo_set_where_clause(SE_QUERYINFO q, const char *w)
{
    GUIO(SE_queryinfo_set_where_clause);
    q->where = w ? w : "";
    Registra(std::string("where ") + q->where);
    return 0;
}

EXPORTA int32_t SE_stream_create(SE_CONNECTION c, SE_STREAM *s)
{
    // The name given below, sde_cursor_1 for a connection's first stream, lets several streams
    // stay open in one transaction.
    GUIO(SE_stream_create);
    *s = new SE_STREAM_S;
    (*s)->con = c;
    (*s)->cursor = "sde_cursor_" + std::to_string(++c->cursors);
    return 0;
}

namespace {

// Drops the batch and closes the cursor, and does nothing on a stream that is already closed. This
// lets SE_stream_close, SE_stream_free and SE_stream_execute all call it in any order.
void TancaCursor(SE_STREAM s)
{
    if (s->lot) PQclear(s->lot);
    s->lot = nullptr;
    s->fila = -1;
    if (s->obert) PQclear(Executa(s->con, "CLOSE " + s->cursor));
    s->obert = false;
}

} // namespace

EXPORTA int32_t SE_stream_close(SE_STREAM s, int32_t)
{
    GUIO(SE_stream_close);
    TancaCursor(s);
    return 0;
}
// Closes the cursor first, so a separate SE_stream_close is not required. The connection must
// still be alive.
EXPORTA int32_t SE_stream_free(SE_STREAM s)
{
    GUIO(SE_stream_free);
    TancaCursor(s);
    delete s;
    return 0;
}
EXPORTA int32_t SE_stream_query_with_info(SE_STREAM s, SE_QUERYINFO q)
{
    GUIO(SE_stream_query_with_info);
    // Exactly one table is served. A join or an empty list is refused before any SQL runs.
    if (q->taules.size() != 1) return -66;
    // The spatial column of the table, sent as well-known binary.
    std::string espacial;
    // The name has to be spelled as in sde.layers. With no match, or with several spatial columns,
    // espacial stays empty and the table's columns are selected without conversion.
    PGresult *r = Executa(s->con, "SELECT spatial_column FROM sde.layers WHERE table_name = " +
                                      Literal(s->con->pg, q->taules[0]));
    if (r && PQntuples(r) == 1) espacial = PQgetvalue(r, 0, 0);
    if (r) PQclear(r);
    // The raster column as the server names it, whatever the case it is asked in.
    std::string raster;
    r = Executa(s->con, "SELECT column_name FROM sde.raster_columns WHERE table_name = " +
                            Literal(s->con->pg, q->taules[0]));
    if (r && PQntuples(r) == 1) raster = PQgetvalue(r, 0, 0);
    if (r) PQclear(r);
    // Kept for OmpleAtributsRaster, which looks up the raster column by table name.
    s->taula = q->taules[0];
    std::string cols;
    // Taken by value because the next lines may replace it with the catalogue's spelling.
    for (std::string c : q->columnes) {
        if (!cols.empty()) cols += ", ";
        // A quoted name is case sensitive, so a column asked for as RASTER must be written raster
        // if that is how the catalogue has it.
        if (!raster.empty() && strcasecmp(c.c_str(), raster.c_str()) == 0) c = raster;
        if (c == espacial)
            cols += "ST_AsBinary(" + Identificador(c) + ")";
        else
            cols += EsIdentificador(c) ? Identificador(c) : c;
    }
    s->sql = "SELECT " + cols + " FROM " + TaulaSQL(q->taules[0]);
    // The parentheses keep an OR in the caller's clause from mixing with the conditions added
    // later by AND. SE_stream_set_spatial_constraints also looks for the exact text " WHERE (" to
    // choose between WHERE and AND, so the two must change together.
    if (!q->where.empty()) s->sql += " WHERE (" + q->where + ")";
    s->espacials.assign(1, espacial);
    return 0;
}
namespace {
// Declared ahead because the spatial filters need it before its definition further down.
std::string GeometriaForma(SE_SHAPE s);
}

// The filters asked are recorded one a line in TALVERA_SDE_PG_FILTRES: method, envelope, column.
EXPORTA int32_t SE_stream_set_spatial_constraints(SE_STREAM s, int16_t, int32_t, int16_t n, const SE_FILTER *f)
{
    // Appends to the stream's text, so it has to come after the query is set and before
    // SE_stream_execute. Setting the query again discards the filters.
    GUIO(SE_stream_set_spatial_constraints);
    for (int16_t i = 0; i < n; i++) {
        const SE_ENVELOPE &e = f[i].shape->env;
        char caixa[256];
        // 17 significant digits bring a double back unchanged, so the box in the SQL is exactly
        // the one asked for.
        snprintf(caixa, sizeof caixa, "ST_MakeEnvelope(%.17g, %.17g, %.17g, %.17g)", e.minx, e.miny, e.maxx, e.maxy);
        // Compares bounding boxes only. It stands for a shape made as a rectangle, whose tipus is
        // 0. Other shapes replace it below with an exact test on their points, giving them the
        // SRID of the column because PostGIS refuses to mix SRIDs there.
        std::string cond = Identificador(f[i].column) + " && " + caixa;
        // A shape of points, lines or rings: what meets it, by PostGIS's own test.
        if (f[i].shape->tipus)
            cond = "ST_Intersects(" + Identificador(f[i].column) + ", ST_SetSRID(" + GeometriaForma(f[i].shape) +
                   ", ST_SRID(" + Identificador(f[i].column) + ")))";
        if (const char *r = getenv("TALVERA_SDE_PG_FILTRES")) {
            if (FILE *fr = fopen(r, "a")) {
                fprintf(fr, "%d %.17g %.17g %.17g %.17g %s\n", (int)f[i].method, e.minx, e.miny, e.maxx, e.maxy,
                        f[i].column);
                fclose(fr);
            }
        }
        s->sql += s->sql.find(" WHERE (") != std::string::npos ? " AND " + cond : " WHERE " + cond;
    }
    return 0;
}
// The text is kept as given, without quoting or conversion to binary. The table name is not set
// here, so raster attributes are not looked up for such a query.
EXPORTA int32_t SE_stream_prepare_sql(SE_STREAM s, const char *sql)
{
    GUIO(SE_stream_prepare_sql);
    s->sql = sql;
    return 0;
}
EXPORTA int32_t SE_stream_bind_output_column(SE_STREAM s, int16_t col, void *dada, int16_t *indicador)
{
    GUIO(SE_stream_bind_output_column);
    // Binding a column again replaces its earlier destination. Nothing is written until a row is
    // fetched.
    s->lligams[col] = {dada, indicador};
    return 0;
}
EXPORTA int32_t SE_stream_execute(SE_STREAM s)
{
    GUIO(SE_stream_execute);
    // The cursor's name is fixed for the stream, so an earlier run must be closed before the name
    // can be declared again.
    TancaCursor(s);
    // The text runs as the server gets it: what it says is what runs.
    PGresult *r = Executa(s->con, "DECLARE " + s->cursor + " NO SCROLL CURSOR FOR " + s->sql, &s->error);
    // The server's message is already in s->error, where SE_stream_get_ext_error finds it.
    if (!r) return -51;
    PQclear(r);
    s->obert = true;
    return 0;
}
namespace {

// The raster attributes made and not yet freed: a column bound to one of them gets the row's raster.
std::set<SE_RASTERATTR> &AtributsRaster()
{
    // Bindings carry an untyped pointer. Finding its address in this set is the only way
    // SE_stream_fetch can tell raster attributes from a plain integer.
    static std::set<SE_RASTERATTR> a;
    return a;
}

// The attributes of raster id of the stream's table: its levels, pixel type, tile size and bands. 0 or -51.
int32_t OmpleAtributsRaster(SE_STREAM s, SE_RASTERATTR a, int32_t id)
{
    *a = SE_RASTERATTR_S{};
    // The whole object has just been reset, so the levels of the previous row's raster do not
    // linger when the caller binds one object for all rows.
    a->id = id;
    PGresult *r = Executa(s->con, "SELECT rastercolumn_id FROM sde.raster_columns WHERE table_name = " +
                                      Literal(s->con->pg, s->taula));
    if (!r) return -51;
    // A table without exactly one raster column leaves columna at -1.
    if (PQntuples(r) == 1) a->columna = atoi(PQgetvalue(r, 0, 0));
    PQclear(r);
    const std::string clau =
        " WHERE rastercolumn_id = " + std::to_string(a->columna) + " AND raster_id = " + std::to_string(id);
    // The lowest-numbered band speaks for the whole raster in size, extent, pixel type and tiles.
    // The subquery adds the number of bands as column 10.
    r = Executa(s->con, "SELECT width, height, minx, miny, maxx, maxy, pixel_type, tile_width, tile_height, max_level, "
                        "(SELECT count(*) FROM sde.bands" + clau + ") FROM sde.bands" + clau +
                        " ORDER BY band_number LIMIT 1");
    if (!r) return -51;
    // A raster without bands gets no level 0, and the getters by level then answer -147.
    if (PQntuples(r) == 1) {
        auto I = [&](int k) { return atoi(PQgetvalue(r, 0, k)); };
        auto D = [&](int k) { return atof(PQgetvalue(r, 0, k)); };
        NIVELL_RASTER_PG n;
        n.amplada = I(0);
        n.alcada = I(1);
        n.env = {D(2), D(3), D(4), D(5)};
        // Level 0 is the full image and keeps offsets of 0. It goes in before the pyramid, so a
        // row for level 0 in sde.raster_levels would replace it.
        a->nivells[0] = n;
        a->tipus_pixel = I(6);
        a->tw = I(7);
        a->th = I(8);
        a->nivell_maxim = I(9);
        a->n_bandes = I(10);
    }
    PQclear(r);
    r = Executa(s->con, "SELECT level, width, height, minx, miny, maxx, maxy, offset_x, offset_y FROM sde.raster_levels" +
                            clau);
    if (!r) return -51;
    for (int i = 0; i < PQntuples(r); i++) {
        auto I = [&](int k) { return atoi(PQgetvalue(r, i, k)); };
        auto D = [&](int k) { return atof(PQgetvalue(r, i, k)); };
        NIVELL_RASTER_PG n;
        n.amplada = I(1);
        n.alcada = I(2);
        n.env = {D(3), D(4), D(5), D(6)};
        n.ox = D(7);
        n.oy = D(8);
        a->nivells[I(0)] = n;
    }
    PQclear(r);
    // Remembered for SE_stream_query_raster_tile, and only once all the queries above have
    // succeeded.
    s->ras_columna = a->columna;
    s->ras_id = id;
    return 0;
}

} // namespace

EXPORTA int32_t SE_stream_fetch(SE_STREAM s)
{
    GUIO(SE_stream_fetch);
    if (!s->obert) return -26;
    // True before the first row and after the last row of a batch. With 2000 rows, fila 1999 is
    // the last, and the next call asks for another batch.
    if (!s->lot || s->fila + 1 >= PQntuples(s->lot)) {
        if (s->lot) PQclear(s->lot);
        s->lot = Executa(s->con, "FETCH FORWARD 2000 FROM " + s->cursor, &s->error);
        // Set back so that the increment below lands on row 0 of the new batch.
        s->fila = -1;
        if (!s->lot) return -51;
        // An empty batch means the cursor is used up. It stays open, so further calls come back
        // here and give the same answer, and with no current row the value getters return -65.
        if (PQntuples(s->lot) == 0) return SE_FINISHED;
    }
    s->fila++;
    // Bound columns alone are written here. The others are read on demand by the SE_stream_get
    // functions.
    for (auto &l : s->lligams) {
        // Columns count from 1 in this interface and from 0 in libpq.
        int c = l.first - 1;
        bool nul = PQgetisnull(s->lot, s->fila, c);
        // The vendor's indicators: 1 a null value, 2 a value.
        if (l.second.second) *l.second.second = nul ? 1 : 2;
        // A null leaves the destination with what the previous row put there, so the caller has to
        // look at the indicator.
        if (nul || !l.second.first) continue;
        const int32_t v = atoi(PQgetvalue(s->lot, s->fila, c));
        // For raster attributes the column's value is the raster's id, and filling them costs
        // three more queries per row. Any other destination is taken to be a 32-bit integer.
        if (AtributsRaster().count((SE_RASTERATTR)l.second.first)) {
            const int32_t codi = OmpleAtributsRaster(s, (SE_RASTERATTR)l.second.first, v);
            if (codi) return codi;
        } else
            *(int32_t *)l.second.first = v;
    }
    return 0;
}
EXPORTA int32_t SE_stream_get_ext_error(SE_STREAM s, SE_ERROR *e)
{
    GUIO(SE_stream_get_ext_error);
    // With no failure recorded there is nothing to report, and e is left untouched.
    if (s->error.empty()) return -1;
    e->sde_error = -51;
    e->ext_error = 1;
    Copia(e->err_msg1, s->error, sizeof e->err_msg1);
    e->err_msg2[0] = 0;
    return 0;
}

namespace {

// The text of a column of the current row; null for a null value or a column that is not there.
const char *Valor(SE_STREAM s, int16_t col, int32_t *codi)
{
    *codi = 0;
    // Covers a stream that was not fetched, one that has run out of rows, and a column number
    // outside 1 to the number of fields.
    if (!s->lot || s->fila < 0 || col < 1 || col > PQnfields(s->lot)) {
        *codi = -65;
        return nullptr;
    }
    if (PQgetisnull(s->lot, s->fila, col - 1)) {
        *codi = SE_NULL_VALUE;
        return nullptr;
    }
    // Points into the current batch, so it must be used or copied before the next fetch or close.
    return PQgetvalue(s->lot, s->fila, col - 1);
}

} // namespace

// Declares codi and v in the body of the function and expects its parameters to be called s and
// col. It is not wrapped in a block, because v has to stay visible after it. A null value returns
// SE_NULL_VALUE and leaves the output untouched.
#define LLEGEIX_VALOR(nom)                                                                                         \
    GUIO(nom);                                                                                                     \
    int32_t codi;                                                                                                  \
    const char *v = Valor(s, col, &codi);                                                                          \
    if (!v) return codi;

EXPORTA int32_t SE_stream_get_smallint(SE_STREAM s, int16_t col, int16_t *x)
{
    LLEGEIX_VALOR(SE_stream_get_smallint);
    *x = (int16_t)atoi(v);
    return 0;
}
EXPORTA int32_t SE_stream_get_integer(SE_STREAM s, int16_t col, int32_t *x)
{
    LLEGEIX_VALOR(SE_stream_get_integer);
    *x = (int32_t)atol(v);
    return 0;
}
EXPORTA int32_t SE_stream_get_int64(SE_STREAM s, int16_t col, int64_t *x)
{
    LLEGEIX_VALOR(SE_stream_get_int64);
    *x = atoll(v);
    return 0;
}
EXPORTA int32_t SE_stream_get_float(SE_STREAM s, int16_t col, float *x)
{
    LLEGEIX_VALOR(SE_stream_get_float);
    *x = strtof(v, nullptr);
    return 0;
}
EXPORTA int32_t SE_stream_get_double(SE_STREAM s, int16_t col, double *x)
{
    LLEGEIX_VALOR(SE_stream_get_double);
    *x = strtod(v, nullptr);
    return 0;
}
EXPORTA int32_t SE_stream_get_string(SE_STREAM s, int16_t col, char *x)
{
    LLEGEIX_VALOR(SE_stream_get_string);
    // No size is passed in, so the caller's buffer must hold the whole text and its final zero.
    strcpy(x, v);
    return 0;
}
EXPORTA int32_t SE_stream_get_nstring(SE_STREAM s, int16_t col, WCHAR *x)
{
    LLEGEIX_VALOR(SE_stream_get_nstring);
    // UTF-8 to UTF-16 (the plane 0 only: the tests' texts).
    size_t j = 0;
    // Each branch checks that the following bytes are not the final zero before it steps over
    // them, so a cut sequence ends the loop and keeps the text so far.
    for (const unsigned char *p = (const unsigned char *)v; *p;) {
        uint32_t u;
        if (*p < 0x80)
            u = *p++;
        else if ((*p & 0xE0) == 0xC0 && p[1]) {
            // Two bytes: C3 A9 gives 3 << 6 | 0x29 = 0xE9, the letter é.
            u = (uint32_t)(*p & 0x1F) << 6 | (p[1] & 0x3F);
            p += 2;
        } else if (p[1] && p[2]) {
            // Three bytes: E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC, the euro sign.
            u = (uint32_t)(*p & 0x0F) << 12 | (uint32_t)(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            p += 3;
        } else
            break;
        x[j++] = (WCHAR)u;
    }
    x[j] = 0;
    return 0;
}
EXPORTA int32_t SE_stream_get_blob(SE_STREAM s, int16_t col, SE_BLOB_INFO *b)
{
    GUIO(SE_stream_get_blob);
    if (!s) {
        // A description without a stream: no length to give.
        b->blob_length = 255; // the stand-in's width for a binary column
        b->blob_buffer = nullptr;
        return 0;
    }
    int32_t codi;
    const char *v = Valor(s, col, &codi);
    if (!v) return codi;
    size_t n = 0;
    // The row holds the bytes as escaped text, so the real length is known only after decoding.
    unsigned char *d = PQunescapeBytea((const unsigned char *)v, &n);
    b->blob_length = (int32_t)n;
    // The buffer passes to the caller. An empty blob still gets one byte, so its pointer differs
    // from that of a call with no stream.
    b->blob_buffer = (char *)malloc(n ? n : 1);
    memcpy(b->blob_buffer, d, n);
    PQfreemem(d);
    return 0;
}
EXPORTA int32_t SE_stream_get_date(SE_STREAM s, int16_t col, struct tm *t)
{
    LLEGEIX_VALOR(SE_stream_get_date);
    memset(t, 0, sizeof *t);
    // "%d-%d-%d %d:%d:%d" read as sscanf would, without its cost on every row: each number after the
    // whitespace it skips, each separator matched, the first mismatch ending the reading.
    int camps[6] = {0, 0, 0, 0, 0, 0};
    const char *p = v;
    // "2024-03-15 10:20:30.5" fills 2024, 3, 15, 10, 20, 30 and drops the fraction. A plain
    // "2024-03-15" stops at the fourth number, which leaves the time at midnight. The order of the
    // fields relies on the server writing dates in ISO style.
    for (int i = 0; i < 6; i++) {
        if (i) {
            // Separator i - 1 comes before number i: "-" before the month and the day, a space
            // before the hour, ":" before the minutes and the seconds.
            const char sep = "-- ::"[i - 1];
            if (sep == ' ') {
                while (isspace((unsigned char)*p)) p++;
            } else if (*p == sep) {
                p++;
            } else {
                break;
            }
        }
        char *fi = nullptr;
        long x = strtol(p, &fi, 10);
        if (fi == p) break;
        camps[i] = (int)x;
        p = fi;
    }
    const int a = camps[0], m = camps[1], d = camps[2], h = camps[3], mi = camps[4], se = camps[5];
    // struct tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    // The weekday and the day of the year stay 0.
    t->tm_year = a - 1900;
    t->tm_mon = m - 1;
    t->tm_mday = d;
    t->tm_hour = h;
    t->tm_min = mi;
    t->tm_sec = se;
    return 0;
}
EXPORTA int32_t SE_stream_describe_column(SE_STREAM s, int16_t col, SE_COLUMN_DEF *d)
{
    GUIO(SE_stream_describe_column);
    // The description comes from the current batch, so at least one fetch must have been made.
    if (!s->lot || col < 1 || col > PQnfields(s->lot)) return -65;
    memset(d, 0, sizeof *d);
    Copia(d->column_name, PQfname(s->lot, col - 1), sizeof d->column_name);
    // Goes by the result's own types and not by the catalogue, so a raster column is described
    // here by the type it is stored in, unlike in SE_table_describe.
    Oid t = PQftype(s->lot, col - 1);
    // Built-in type numbers of PostgreSQL.
    switch (t) {
    case 21: d->sde_type = SE_SMALLINT_TYPE; d->size = 5; break;
    case 23: d->sde_type = SE_INTEGER_TYPE; d->size = 10; break;
    case 20: d->sde_type = SE_INT64_TYPE; d->size = 19; break;
    case 700: d->sde_type = SE_FLOAT_TYPE; d->size = 7; break;
    case 701:
    case 1700: d->sde_type = SE_DOUBLE_TYPE; d->size = 15; break;
    case 1082:
    case 1114:
    case 1184: d->sde_type = SE_DATE_TYPE; d->size = 0; break;
    // Geometries arrive as bytea through ST_AsBinary. SE_stream_query_with_info fills espacials,
    // so its bytea columns are described as shapes. A stream given only prepared SQL leaves it
    // empty and gets a blob.
    case 17: d->sde_type = s->espacials.empty() ? SE_BLOB_TYPE : SE_SHAPE_TYPE; d->size = 0; break;
    // As in SE_table_describe, a declared length comes back after taking 4 off the modifier, and
    // 255 stands for none.
    default: d->sde_type = SE_STRING_TYPE; d->size = PQfmod(s->lot, col - 1) > 4 ? PQfmod(s->lot, col - 1) - 4 : 255;
    }
    return 0;
}

// ---- Shapes: envelopes for spatial filters, and the geometries of rows ----

EXPORTA int32_t SE_shape_create(SE_COORDREF, SE_SHAPE *s)
{
    GUIO(SE_shape_create);
    *s = new SE_SHAPE_S;
    return 0;
}
EXPORTA void SE_shape_free(SE_SHAPE s) { delete s; }
// Stores the box alone, without points or a type. A fresh shape thus keeps tipus 0, which makes
// the spatial filter use its bounding box test.
EXPORTA int32_t SE_shape_generate_rectangle(const SE_ENVELOPE *e, SE_SHAPE s)
{
    GUIO(SE_shape_generate_rectangle);
    s->env = *e;
    s->buida = false;
    return 0;
}

namespace {

// A generated shape's points and envelope; its parts start at parts (none for points).
int32_t GeneraForma(SE_SHAPE s, int32_t tipus, int32_t n_parts, const int32_t *parts, int32_t n, const SE_POINT *p)
{
    // Everything is checked before the shape is touched, so a refused call leaves it as it was.
    // Points need no list of parts.
    if (n <= 0 || !p || (tipus != 1 && (n_parts <= 0 || !parts))) return -154;
    // Starts must lie within the points and strictly increase: {0, 5} is accepted for 9 points and
    // {0, 0} is not.
    for (int32_t i = 0; tipus != 1 && i < n_parts; i++)
        if (parts[i] < 0 || parts[i] >= n || (i && parts[i] <= parts[i - 1])) return -154;
    s->tipus = tipus;
    // A generated shape is always one part, and the starts passed in become its subparts.
    s->parts.assign(1, 0);
    s->subparts.clear();
    // Each point is a subpart of its own: three points give {0, 1, 2}.
    if (tipus == 1)
        for (int32_t i = 0; i < n; i++) s->subparts.push_back(i);
    else
        s->subparts.assign(parts, parts + n_parts);
    s->punts.assign(p, p + n);
    // Heights and measures given to the generators are not kept, so z is all zeros.
    s->z.assign(n, 0);
    // Starts from the first point and not from zeros, which would stretch every envelope to the
    // origin.
    s->env = {p[0].x, p[0].y, p[0].x, p[0].y};
    for (int32_t i = 1; i < n; i++) {
        s->env.minx = std::min(s->env.minx, p[i].x);
        s->env.miny = std::min(s->env.miny, p[i].y);
        s->env.maxx = std::max(s->env.maxx, p[i].x);
        s->env.maxy = std::max(s->env.maxy, p[i].y);
    }
    s->buida = false;
    return 0;
}

// The shape as PostGIS builds it: points a multipoint, lines a multilinestring, the rings of a polygon the
// area they bound (holes by nesting, as the vendor's polygons).
std::string GeometriaForma(SE_SHAPE s)
{
    // Two numbers of up to 24 characters, a space and the final zero fit in it.
    char t[64];
    std::string w;
    auto punt = [&](size_t i) {
        snprintf(t, sizeof t, "%.17g %.17g", s->punts[i].x, s->punts[i].y);
        w += t;
    };
    if (s->tipus == 1) {
        // Two points come out as MULTIPOINT((1 2),(3 4)).
        w = "MULTIPOINT(";
        for (size_t i = 0; i < s->punts.size(); i++) {
            if (i) w += ",";
            w += "(";
            punt(i);
            w += ")";
        }
        return "ST_GeomFromText('" + w + ")')";
    }
    w = "MULTILINESTRING(";
    for (size_t k = 0; k < s->subparts.size(); k++) {
        // A subpart ends where the next one starts, and the last ends with the points. With
        // subparts {0, 5} and 9 points, the runs are 0 to 4 and 5 to 8.
        size_t fi = k + 1 < s->subparts.size() ? (size_t)s->subparts[k + 1] : s->punts.size();
        w += k ? ",(" : "(";
        for (size_t i = (size_t)s->subparts[k]; i < fi; i++) {
            if (i > (size_t)s->subparts[k]) w += ",";
            punt(i);
        }
        w += ")";
    }
    w = "ST_GeomFromText('" + w + ")')";
    // Rings are written as closed lines, and ST_BuildArea works out which are outer and which are
    // holes, so their order does not matter.
    return s->tipus == 8 ? "ST_BuildArea(" + w + ")" : w;
}

} // namespace

EXPORTA int32_t SE_shape_generate_point(int32_t n, const SE_POINT *p, const double *, const double *, SE_SHAPE s)
{
    GUIO(SE_shape_generate_point);
    return GeneraForma(s, 1, 0, nullptr, n, p);
}
EXPORTA int32_t SE_shape_generate_line(int32_t n, int32_t n_parts, const int32_t *parts, const SE_POINT *p,
                                       const double *, const double *, SE_SHAPE s)
{
    GUIO(SE_shape_generate_line);
    return GeneraForma(s, 4, n_parts, parts, n, p);
}
// Rings that do not close, or of fewer than four points, are refused as the vendor refuses them (-154).
EXPORTA int32_t SE_shape_generate_polygon(int32_t n, int32_t n_parts, const int32_t *parts, const SE_POINT *p,
                                          const double *, const double *, SE_SHAPE s)
{
    GUIO(SE_shape_generate_polygon);
    // With a null parts or p the loop does not run, and GeneraForma refuses the call with the same
    // code.
    for (int32_t k = 0; parts && p && k < n_parts; k++) {
        // The last ring runs to the end of the points. A triangle needs 4 of them, the first
        // repeated exactly at the end.
        int32_t i = parts[k], fi = k + 1 < n_parts ? parts[k + 1] : n;
        if (fi - i < 4 || fi > n || p[i].x != p[fi - 1].x || p[i].y != p[fi - 1].y) return -154;
    }
    return GeneraForma(s, 8, n_parts, parts, n, p);
}

namespace {

// A reader of well-known binary (ISO or extended), as ST_AsBinary sends it in hexadecimal text.
struct LectorWKB {
    // The whole geometry as bytes, with i the next one to read.
    std::vector<unsigned char> b;
    size_t i = 0;
    // Once false it stays false, and reads past the end give 0. Callers can therefore read on and
    // check it once at the end.
    bool ok = true;
    // Set by each header, because every geometry inside a multi-geometry carries its own byte
    // order.
    bool little = true;
    uint32_t U32()
    {
        if (i + 4 > b.size()) {
            ok = false;
            return 0;
        }
        uint32_t v = 0;
        // Takes the least significant byte first: 01 00 00 00 in little order and 00 00 00 01 in
        // big order both give 1, whatever the host's own order.
        for (int k = 0; k < 4; k++) v |= (uint32_t)b[i + (little ? k : 3 - k)] << (8 * k);
        i += 4;
        return v;
    }
    double F64()
    {
        if (i + 8 > b.size()) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int k = 0; k < 8; k++) v |= (uint64_t)b[i + (little ? k : 7 - k)] << (8 * k);
        i += 8;
        double d;
        // Copies the bits as they are. A conversion would turn the integer's value into a number
        // instead.
        memcpy(&d, &v, sizeof d);
        return d;
    }
    // Reads one geometry's header: its base type (1 to 7) and dimensions.
    uint32_t Capcalera(bool *te_z, bool *te_m)
    {
        if (i >= b.size()) {
            ok = false;
            return 0;
        }
        little = b[i++] == 1;
        // Dimensions come in two styles. The extended form sets high bits, so 0x80000001 is a
        // point with z. The ISO form adds thousands, so 1001 is the same point and 3001 one with z
        // and m.
        uint32_t t = U32();
        *te_z = (t & 0x80000000u) != 0;
        *te_m = (t & 0x40000000u) != 0;
        // Read only to step over its four bytes. The flag has to be tested before the mask below
        // removes it.
        if (t & 0x20000000u) U32(); // SRID
        t &= 0x0FFFFFFFu;
        // Largest first, as 3001 would also pass the tests for 2000 and 1000.
        if (t >= 3000) {
            *te_z = *te_m = true;
            t -= 3000;
        } else if (t >= 2000) {
            *te_m = true;
            t -= 2000;
        } else if (t >= 1000) {
            *te_z = true;
            t -= 1000;
        }
        return t;
    }
    void Punt(SE_SHAPE s, bool te_z, bool te_m)
    {
        SE_POINT p;
        p.x = F64();
        p.y = F64();
        double zv = te_z ? F64() : 0;
        // The measure is not kept, but its 8 bytes must be read to reach the next point.
        if (te_m) F64();
        s->punts.push_back(p);
        s->z.push_back(zv);
    }
    void Anell(SE_SHAPE s, bool te_z, bool te_m)
    {
        uint32_t n = U32();
        // A point takes at least 16 bytes, so a count above the size of the whole buffer cannot be
        // right and is refused before the loop.
        if (!ok || n > b.size()) {
            ok = false;
            return;
        }
        // The start is recorded before the points are added.
        s->subparts.push_back((int32_t)s->punts.size());
        for (uint32_t k = 0; k < n && ok; k++) Punt(s, te_z, te_m);
    }
    // One simple geometry of base type t (1, 2 or 3) as one part.
    void Simple(SE_SHAPE s, uint32_t t, bool te_z, bool te_m)
    {
        // The part starts at the next subpart to be added. After a first polygon of two rings, the
        // second one gets 2.
        s->parts.push_back((int32_t)s->subparts.size());
        if (t == 1) {
            // A point is a part with one subpart of one point.
            s->subparts.push_back((int32_t)s->punts.size());
            Punt(s, te_z, te_m);
        } else if (t == 2)
            Anell(s, te_z, te_m);
        else {
            uint32_t n = U32();
            if (!ok || n > b.size()) {
                ok = false;
                return;
            }
            for (uint32_t k = 0; k < n && ok; k++) Anell(s, te_z, te_m);
        }
    }
};

// Expects a hexadecimal digit of either case: "c" gives 2 + 10 = 12. Other characters are not
// checked.
int Xifra(char c) { return isdigit((unsigned char)c) ? c - '0' : tolower((unsigned char)c) - 'a' + 10; }

} // namespace

EXPORTA int32_t SE_stream_get_shape(SE_STREAM s, int16_t col, SE_SHAPE forma)
{
    GUIO(SE_stream_get_shape);
    int32_t codi = 0;
    const char *v = Valor(s, col, &codi);
    if (!v) return codi;
    LectorWKB l;
    if (v[0] == '\\' && v[1] == 'x') v += 2;
    // Two digits make a byte: "3f" is 3 * 16 + 15 = 63. An odd last digit is ignored.
    for (size_t n = strlen(v); n >= 2; n -= 2, v += 2) l.b.push_back((unsigned char)(Xifra(v[0]) * 16 + Xifra(v[1])));
    // Callers can reuse one shape for all rows, so what the last one left is removed first.
    forma->parts.clear();
    forma->subparts.clear();
    forma->punts.clear();
    forma->z.clear();
    bool te_z = false, te_m = false;
    uint32_t t = l.Capcalera(&te_z, &te_m);
    uint32_t base = t;
    if (t >= 1 && t <= 3)
        l.Simple(forma, t, te_z, te_m);
    else if (t >= 4 && t <= 6) {
        // A multi-geometry is a count followed by complete geometries, each with its own header.
        uint32_t n = l.U32();
        // Types 4, 5 and 6 hold members of types 1, 2 and 3. A member of another type marks the
        // data as bad.
        base = t - 3;
        for (uint32_t k = 0; k < n && l.ok; k++) {
            bool z2 = false, m2 = false;
            uint32_t t2 = l.Capcalera(&z2, &m2);
            if (t2 != base) l.ok = false;
            if (l.ok) l.Simple(forma, t2, z2, m2);
        }
    } else
        return -2000; // a geometry collection has no shape type
    // Points read before the error stay in the shape, so it is to be used only after a return of
    // 0.
    if (!l.ok) return -2000;
    // An empty geometry, or a point stored as NaN coordinates, is the nil shape.
    bool buida = forma->punts.empty() || (base == 1 && forma->punts.size() == 1 && forma->punts[0].x != forma->punts[0].x);
    // Comparing x with itself is the NaN test, as no other number differs from itself. The nil
    // shape has type 0 and no parts.
    if (buida) {
        forma->parts.clear();
        forma->subparts.clear();
        forma->punts.clear();
        forma->z.clear();
        forma->tipus = 0;
    } else {
        // Indexed by base type, with slot 0 as filler. A polygon has base 3 and gives 8. A
        // multipolygon is type 6, again base 3, and gives 264, which is 256 + 8.
        static const int32_t simples[] = {0, 1, 4, 8}, multiples[] = {0, 257, 260, 264};
        forma->tipus = t >= 4 ? multiples[base] : simples[base];
    }
    forma->buida = buida;
    return 0;
}
EXPORTA int32_t SE_shape_get_type(SE_SHAPE s, int32_t *t)
{
    GUIO(SE_shape_get_type);
    *t = s->tipus;
    return 0;
}
// Call this and SE_shape_get_num_points first: they give the array sizes that
// SE_shape_get_all_points needs.
EXPORTA int32_t SE_shape_get_num_parts(SE_SHAPE s, int32_t *parts, int32_t *subparts)
{
    GUIO(SE_shape_get_num_parts);
    *parts = (int32_t)s->parts.size();
    *subparts = (int32_t)s->subparts.size();
    return 0;
}
EXPORTA int32_t SE_shape_get_num_points(SE_SHAPE s, int32_t part, int32_t subpart, int32_t *n)
{
    GUIO(SE_shape_get_num_points);
    // Only the pair 0, 0 is served, and it answers with the points of the whole shape, not of its
    // first ring.
    if (part != 0 || subpart != 0) return -2000;
    *n = (int32_t)s->punts.size();
    return 0;
}
// An array passed as null is skipped. The others must hold as many entries as the counts reported
// for the shape. Measures come out as 0 because they are not kept when reading.
EXPORTA int32_t SE_shape_get_all_points(SE_SHAPE s, int32_t, int32_t *parts, int32_t *subparts, SE_POINT *punts,
                                        double *z, double *m)
{
    GUIO(SE_shape_get_all_points);
    for (size_t k = 0; k < s->parts.size(); k++)
        if (parts) parts[k] = s->parts[k];
    for (size_t k = 0; k < s->subparts.size(); k++)
        if (subparts) subparts[k] = s->subparts[k];
    for (size_t k = 0; k < s->punts.size(); k++) {
        if (punts) punts[k] = s->punts[k];
        if (z) z[k] = s->z[k];
        if (m) m[k] = 0;
    }
    return 0;
}

// ---- Raster columns ----

namespace {

SE_RASCOLINFO_S RasColDeFila(PGresult *r, int i)
{
    SE_RASCOLINFO_S c;
    c.id = atoi(PQgetvalue(r, i, 0));
    c.taula = PQgetvalue(r, i, 1);
    c.columna = PQgetvalue(r, i, 2);
    // A null SRID becomes -1, which SE_rascolinfo_get_coordref reports as SE_NO_COORDREF. Read as
    // a number it would pass for SRID 0.
    c.srid = PQgetisnull(r, i, 3) ? -1 : atoi(PQgetvalue(r, i, 3));
    c.descripcio = PQgetvalue(r, i, 4);
    return c;
}
// RasColDeFila reads these by position, so the two change together.
const char kColumnesRaster[] =
    "SELECT rastercolumn_id, table_name, column_name, srid, COALESCE(description, '') FROM sde.raster_columns";

} // namespace

EXPORTA int32_t SE_rastercolumn_get_info_list(SE_CONNECTION c, SE_RASCOLINFO **llista, int32_t *n)
{
    GUIO(SE_rastercolumn_get_info_list);
    PGresult *r = Executa(c, std::string(kColumnesRaster) + " ORDER BY rastercolumn_id");
    if (!r) return -51;
    *n = PQntuples(r);
    *llista = new SE_RASCOLINFO[*n > 0 ? *n : 1];
    // Allocated as in the list of layers: one object per entry, released by
    // SE_rastercolumn_free_info_list with the same count.
    for (int i = 0; i < *n; i++) (*llista)[i] = new SE_RASCOLINFO_S(RasColDeFila(r, i));
    PQclear(r);
    return 0;
}
EXPORTA void SE_rastercolumn_free_info_list(int32_t n, SE_RASCOLINFO *llista)
{
    if (!llista) return;
    for (int32_t i = 0; i < n; i++) delete llista[i];
    delete[] llista;
}
EXPORTA int32_t SE_rastercolumn_get_info_by_id(SE_CONNECTION c, int32_t id, SE_RASCOLINFO info)
{
    GUIO(SE_rastercolumn_get_info_by_id);
    PGresult *r = Executa(c, std::string(kColumnesRaster) + " WHERE rastercolumn_id = " + std::to_string(id));
    if (!r) return -51;
    if (PQntuples(r) != 1) {
        PQclear(r);
        return -20;
    }
    *info = RasColDeFila(r, 0);
    PQclear(r);
    return 0;
}
EXPORTA int32_t SE_rascolinfo_create(SE_RASCOLINFO *i)
{
    GUIO(SE_rascolinfo_create);
    *i = new SE_RASCOLINFO_S;
    return 0;
}
EXPORTA void SE_rascolinfo_free(SE_RASCOLINFO i) { delete i; }
EXPORTA int32_t SE_rascolinfo_get_raster_column(SE_RASCOLINFO i, char *taula, char *columna)
{
    GUIO(SE_rascolinfo_get_raster_column);
    Copia(taula, i->taula, SE_MAX_TABLE_LEN);
    Copia(columna, i->columna, SE_MAX_COLUMN_LEN);
    return 0;
}
EXPORTA int32_t SE_rascolinfo_get_id(SE_RASCOLINFO i, int32_t *id)
{
    GUIO(SE_rascolinfo_get_id);
    *id = i->id;
    return 0;
}
EXPORTA int32_t SE_rascolinfo_get_coordref(SE_RASCOLINFO i, SE_COORDREF c)
{
    GUIO(SE_rascolinfo_get_coordref);
    // The caller's reference is left untouched in this case.
    if (i->srid < 0) return SE_NO_COORDREF;
    c->srid = i->srid;
    c->te = true;
    return 0;
}
EXPORTA int32_t SE_rasterinfo_create(SE_RASTERINFO *i)
{
    GUIO(SE_rasterinfo_create);
    *i = new SE_RASTERINFO_S;
    return 0;
}
EXPORTA void SE_rasterinfo_free(SE_RASTERINFO i) { delete i; }
EXPORTA int32_t SE_rasterinfo_get_description(SE_RASTERINFO i, char *d)
{
    GUIO(SE_rasterinfo_get_description);
    Copia(d, i->descripcio, SE_MAX_DESCRIPTION_LEN);
    return 0;
}
EXPORTA int32_t SE_raster_get_info_by_id(SE_CONNECTION c, int32_t columna, int32_t id, SE_RASTERINFO info)
{
    GUIO(SE_raster_get_info_by_id);
    std::string clau = " WHERE rastercolumn_id = " + std::to_string(columna) + " AND raster_id = " + std::to_string(id);
    // Looks for the raster itself first, so an unknown id gives -20 while a raster without bands
    // succeeds with an empty list.
    PGresult *r = Executa(c, "SELECT COALESCE(description, '') FROM sde.rasters" + clau);
    if (!r) return -51;
    if (PQntuples(r) != 1) {
        PQclear(r);
        return -20;
    }
    info->columna = columna;
    info->id = id;
    info->descripcio = PQgetvalue(r, 0, 0);
    PQclear(r);
    r = Executa(c, "SELECT band_id, band_number, name, width, height, pixel_type, compression, tile_width, tile_height, "
                   "origin_x, origin_y, minx, miny, maxx, maxy, max_level, colormap, stats_min, stats_max FROM sde.bands" +
                       clau + " ORDER BY band_number");
    if (!r) return -51;
    // Cleared after the query has succeeded, so an info used for a second raster does not keep the
    // bands of the first.
    info->bandes.clear();
    for (int i = 0; i < PQntuples(r); i++) {
        SE_RASBANDINFO_S b;
        // The numbers below are positions in the SELECT list above, 0 to 18. A column inserted in
        // the middle shifts all those after it.
        auto I = [&](int k) { return atoi(PQgetvalue(r, i, k)); };
        auto D = [&](int k) { return atof(PQgetvalue(r, i, k)); };
        b.id = I(0);
        b.numero = I(1);
        b.nom = PQgetvalue(r, i, 2);
        b.amplada = I(3);
        b.alcada = I(4);
        b.tipus_pixel = I(5);
        b.compressio = I(6);
        b.tw = I(7);
        b.th = I(8);
        b.ox = D(9);
        b.oy = D(10);
        b.env = {D(11), D(12), D(13), D(14)};
        b.nivell = I(15);
        b.mapa = PQgetvalue(r, i, 16)[0] == 't';
        // The minimum alone decides whether there are statistics. A null one reads as 0 in min, so
        // ask SE_rasbandinfo_has_stats before trusting the values.
        b.estad = !PQgetisnull(r, i, 17);
        b.min = D(17);
        b.max = D(18);
        info->bandes.push_back(b);
    }
    PQclear(r);
    return 0;
}
EXPORTA int32_t SE_raster_get_bands(SE_CONNECTION, SE_RASTERINFO info, SE_RASBANDINFO **bandes, int32_t *n)
{
    GUIO(SE_raster_get_bands);
    *n = (int32_t)info->bandes.size();
    *bandes = new SE_RASBANDINFO[*n > 0 ? *n : 1];
    // Copies, so the list stays valid after the raster info is freed. SE_rasterband_free_info_list
    // releases it.
    for (int32_t i = 0; i < *n; i++) (*bandes)[i] = new SE_RASBANDINFO_S(info->bandes[i]);
    return 0;
}
EXPORTA void SE_rasterband_free_info_list(int32_t n, SE_RASBANDINFO *bandes)
{
    if (!bandes) return;
    for (int32_t i = 0; i < n; i++) delete bandes[i];
    delete[] bandes;
}
EXPORTA int32_t SE_rasbandinfo_create(SE_RASBANDINFO *b)
{
    GUIO(SE_rasbandinfo_create);
    *b = new SE_RASBANDINFO_S;
    return 0;
}
EXPORTA int32_t SE_rasbandinfo_duplicate(SE_RASBANDINFO o, SE_RASBANDINFO d)
{
    GUIO(SE_rasbandinfo_duplicate);
    *d = *o;
    return 0;
}
EXPORTA void SE_rasbandinfo_free(SE_RASBANDINFO b) { delete b; }

// Defines a whole exported getter. The expression must use b, the name of the parameter inside the
// macro. The function's name also becomes its key in the error script.
#define GETTER_BANDA(nom, tipus, expr)                                                                             \
    EXPORTA int32_t nom(SE_RASBANDINFO b, tipus *x)                                                                \
    {                                                                                                              \
        GUIO(nom);                                                                                                 \
        *x = expr;                                                                                                 \
        return 0;                                                                                                  \
    }
GETTER_BANDA(SE_rasbandinfo_get_id, int32_t, b->id)
GETTER_BANDA(SE_rasbandinfo_get_pixel_type, int32_t, b->tipus_pixel)
GETTER_BANDA(SE_rasbandinfo_get_compression_type, int32_t, b->compressio)
GETTER_BANDA(SE_rasbandinfo_get_band_number, int32_t, b->numero)
GETTER_BANDA(SE_rasbandinfo_get_max_level, int32_t, b->nivell)
GETTER_BANDA(SE_rasbandinfo_get_extent, SE_ENVELOPE, b->env)
GETTER_BANDA(SE_rasbandinfo_get_stats_min, double, b->min)
GETTER_BANDA(SE_rasbandinfo_get_stats_max, double, b->max)

EXPORTA int32_t SE_rasbandinfo_get_tile_size(SE_RASBANDINFO b, int32_t *w, int32_t *h)
{
    GUIO(SE_rasbandinfo_get_tile_size);
    *w = b->tw;
    *h = b->th;
    return 0;
}
EXPORTA int32_t SE_rasbandinfo_get_band_size(SE_RASBANDINFO b, int32_t *w, int32_t *h)
{
    GUIO(SE_rasbandinfo_get_band_size);
    *w = b->amplada;
    *h = b->alcada;
    return 0;
}
EXPORTA int32_t SE_rasbandinfo_get_tile_origin(SE_RASBANDINFO b, double *x, double *y)
{
    GUIO(SE_rasbandinfo_get_tile_origin);
    *x = b->ox;
    *y = b->oy;
    return 0;
}
EXPORTA int32_t SE_rasbandinfo_get_time(SE_RASBANDINFO, int32_t, struct tm *t)
{
    GUIO(SE_rasbandinfo_get_time);
    // No times are kept for bands, so a zeroed structure is returned whichever time is asked for.
    memset(t, 0, sizeof *t);
    return 0;
}
EXPORTA int32_t SE_rasbandinfo_get_band_name(SE_RASBANDINFO b, char *nom)
{
    GUIO(SE_rasbandinfo_get_band_name);
    Copia(nom, b->nom, SE_MAX_DESCRIPTION_LEN);
    return 0;
}
EXPORTA int32_t SE_rasbandinfo_has_colormap(SE_RASBANDINFO b) { return b->mapa; }
EXPORTA int32_t SE_rasbandinfo_has_stats(SE_RASBANDINFO b) { return b->estad; }
EXPORTA int32_t SE_rasbandinfo_has_transform_list(SE_RASBANDINFO) { return 0; }

// ---- Names bound and not served here: they answer with a failure ----

#define NO_SERVIDA(nom)                                                                                            \
    EXPORTA int32_t nom(void) { return SE_FAILURE; }
// These take no parameters, yet callers can pass the real ones: a C symbol carries no types, and
// the arguments are not looked at. Outputs stay unwritten, and the error script does not reach
// these functions.
NO_SERVIDA(SE_database_list)
NO_SERVIDA(SE_database_free_list)
NO_SERVIDA(SE_layer_get_info)
NO_SERVIDA(SE_sql_construct_free)
NO_SERVIDA(SE_sql_construct_alloc)
NO_SERVIDA(SE_table_calculate_stats)
NO_SERVIDA(SE_shape_generate_circle)
NO_SERVIDA(SE_stream_num_result_columns)
NO_SERVIDA(SE_layerinfo_get_description)
NO_SERVIDA(SE_shape_get_points)
NO_SERVIDA(SE_shape_is_point)
NO_SERVIDA(SE_shape_get_num_subparts)
NO_SERVIDA(SE_columninfo_get_object_id)
NO_SERVIDA(SE_columninfo_create)
NO_SERVIDA(SE_layer_shape_attribute_name)
NO_SERVIDA(SE_metadata_get_info_list)
NO_SERVIDA(SE_metadata_free_info_list)
NO_SERVIDA(SE_metadatainfo_get_classname)
NO_SERVIDA(SE_metadatainfo_get_object_name)
NO_SERVIDA(SE_table_parse_qualified_name)
NO_SERVIDA(SE_queryinfo_set_by_clause)
NO_SERVIDA(SE_shape_intersect)
NO_SERVIDA(SE_layer_get_statistics)
NO_SERVIDA(SE_queryinfo_set_entity_type)
NO_SERVIDA(SE_stream_calculate_table_statistics)
NO_SERVIDA(SE_columninfo_free)
NO_SERVIDA(SE_shape_get_extent)
NO_SERVIDA(SE_rastercolumn_get_info_by_name)
NO_SERVIDA(SE_rascolinfo_get_description)
NO_SERVIDA(SE_rasterinfo_get_raster_id)
NO_SERVIDA(SE_rasterattr_get_num_bands)
NO_SERVIDA(SE_rasconstraint_reset)
NO_SERVIDA(SE_rastileinfo_get_band_id)
NO_SERVIDA(SE_rastileinfo_get_rowcol)
NO_SERVIDA(SE_rastileinfo_get_level)
#ifndef SENSE_SET_RASTER_CONSTRAINT
NO_SERVIDA(SE_stream_set_raster_constraint)
#endif

// ---- Raster tiles ----

EXPORTA int32_t SE_rasterattr_create(SE_RASTERATTR *a, int32_t)
{
    GUIO(SE_rasterattr_create);
    *a = new SE_RASTERATTR_S;
    // Without this entry SE_stream_fetch would treat the bound object as an integer and write the
    // raster's id over its first bytes.
    AtributsRaster().insert(*a);
    return 0;
}
EXPORTA void SE_rasterattr_free(SE_RASTERATTR a)
{
    // The address can be used again after the delete. If it stayed in the set, an integer bound
    // there later would be filled as raster attributes.
    AtributsRaster().erase(a);
    delete a;
}
EXPORTA int32_t SE_rasterattr_get_raster_id(SE_RASTERATTR a, int32_t *id)
{
    GUIO(SE_rasterattr_get_raster_id);
    *id = a->id;
    return 0;
}
EXPORTA int32_t SE_rasterattr_get_max_level(SE_RASTERATTR a, int32_t *nivell, int32_t *salta_nivell_1)
{
    GUIO(SE_rasterattr_get_max_level);
    *nivell = a->nivell_maxim;
    if (salta_nivell_1) *salta_nivell_1 = 0;
    return 0;
}
EXPORTA int32_t SE_rasterattr_get_image_size_by_level(SE_RASTERATTR a, int32_t *w, int32_t *h, int32_t *ox,
                                                      int32_t *oy, int32_t *bandes, int32_t nivell)
{
    GUIO(SE_rasterattr_get_image_size_by_level);
    auto n = a->nivells.find(nivell);
    if (n == a->nivells.end()) return -147; // no such level
    *w = n->second.amplada;
    *h = n->second.alcada;
    // The offsets within the image are always 0 here. The stored ones come from
    // SE_rasterattr_get_extent_by_level. These three outputs may be null, while the width and
    // height may not.
    if (ox) *ox = 0;
    if (oy) *oy = 0;
    if (bandes) *bandes = a->n_bandes;
    return 0;
}
EXPORTA int32_t SE_rasterattr_get_extent_by_level(SE_RASTERATTR a, SE_ENVELOPE *e, double *ox, double *oy, int32_t nivell)
{
    GUIO(SE_rasterattr_get_extent_by_level);
    auto n = a->nivells.find(nivell);
    // Levels exist only after a row has been fetched into the attributes. Unlike in the function
    // above, all outputs here are required.
    if (n == a->nivells.end()) return -147;
    *e = n->second.env;
    *ox = n->second.ox;
    *oy = n->second.oy;
    return 0;
}
EXPORTA int32_t SE_rasterattr_get_tile_size(SE_RASTERATTR a, int32_t *w, int32_t *h)
{
    GUIO(SE_rasterattr_get_tile_size);
    *w = a->tw;
    *h = a->th;
    return 0;
}
EXPORTA int32_t SE_rasterattr_get_pixel_type(SE_RASTERATTR a, int32_t *t)
{
    GUIO(SE_rasterattr_get_pixel_type);
    *t = a->tipus_pixel;
    return 0;
}

EXPORTA int32_t SE_rasconstraint_create(SE_RASCONSTRAINT *c)
{
    GUIO(SE_rasconstraint_create);
    *c = new SE_RASCONSTRAINT_S;
    return 0;
}
EXPORTA void SE_rasconstraint_free(SE_RASCONSTRAINT c) { delete c; }
EXPORTA int32_t SE_rasconstraint_set_bands(SE_RASCONSTRAINT c, int32_t n, const int32_t *bandes)
{
    GUIO(SE_rasconstraint_set_bands);
    if (n <= 0 || !bandes) return -66;
    c->bandes.assign(bandes, bandes + n);
    return 0;
}
// Tile columns and rows, not pixels, with both ends included: 0, 0, 1, 1 asks for four tiles per
// band.
EXPORTA int32_t SE_rasconstraint_set_envelope(SE_RASCONSTRAINT c, int32_t c0, int32_t r0, int32_t c1, int32_t r1)
{
    GUIO(SE_rasconstraint_set_envelope);
    c->c0 = c0;
    c->r0 = r0;
    c->c1 = c1;
    c->r1 = r1;
    return 0;
}
EXPORTA int32_t SE_rasconstraint_set_level(SE_RASCONSTRAINT c, int32_t nivell)
{
    GUIO(SE_rasconstraint_set_level);
    c->nivell = nivell;
    return 0;
}
EXPORTA int32_t SE_rasconstraint_set_interleave(SE_RASCONSTRAINT c, int32_t intercalat)
{
    GUIO(SE_rasconstraint_set_interleave);
    c->intercalat = intercalat;
    return 0;
}

EXPORTA int32_t SE_rastileinfo_create(SE_RASTILEINFO *t)
{
    GUIO(SE_rastileinfo_create);
    *t = new SE_RASTILEINFO_S;
    return 0;
}
EXPORTA void SE_rastileinfo_free(SE_RASTILEINFO t) { delete t; }
// Hands out a pointer into the tile object, valid until that object is filled again or freed. A
// tile without cells gives null and length 0.
EXPORTA int32_t SE_rastileinfo_get_pixel_data(SE_RASTILEINFO t, void **dades, int32_t *longitud)
{
    GUIO(SE_rastileinfo_get_pixel_data);
    *dades = t->dades.empty() ? nullptr : (void *)t->dades.data();
    *longitud = (int32_t)t->dades.size();
    return 0;
}

// The tiles of the raster of the last row fetched: band by band (ascending), row by row, column by column
// over the envelope; a position that the server holds no tile for comes with no cells.
EXPORTA int32_t SE_stream_query_raster_tile(SE_STREAM s, SE_RASCONSTRAINT c)
{
    GUIO(SE_stream_query_raster_tile);
    // A row must have been fetched into raster attributes first, since ras_id comes from there. An
    // envelope never set is empty and is refused here too.
    if (s->ras_id < 0 || c->bandes.empty() || c->c1 < c->c0 || c->r1 < c->r0) return -66;
    // Copied along with the rest, so the constraint can be changed or freed while the tiles are
    // read.
    s->bandes = c->bandes;
    std::sort(s->bandes.begin(), s->bandes.end());
    s->nivell = c->nivell;
    s->c0 = c->c0;
    s->c1 = c->c1;
    s->r0 = c->r0;
    s->r1 = c->r1;
    // Starting from 0 lets a second request be made on the same row, for another level for
    // example.
    s->posicio = 0;
    s->tesselles = true;
    Registra("raster_tiles " + std::to_string(c->c0) + " " + std::to_string(c->r0) + " " + std::to_string(c->c1) + " " +
             std::to_string(c->r1) + " level " + std::to_string(c->nivell));
    return 0;
}
EXPORTA int32_t SE_stream_get_raster_tile(SE_STREAM s, SE_RASTILEINFO t)
{
    GUIO(SE_stream_get_raster_tile);
    if (!s->tesselles) return -26;
    // Columns 2 to 4 and rows 1 to 2 give 3 columns, 2 rows and 6 tiles per band.
    const int64_t columnes = s->c1 - s->c0 + 1, files = s->r1 - s->r0 + 1, per_banda = columnes * files;
    if (s->posicio >= per_banda * (int64_t)s->bandes.size()) return SE_FINISHED;
    // Moves on before the query runs, so after a failure the next call goes to the following tile.
    const int64_t k = s->posicio++;
    // With those 6 tiles per band and bands {1, 3}, k = 8 is 8 / 6 = 1, band 3. Then 8 % 6 / 3 = 0
    // gives row 1, and 8 % 3 = 2 gives column 4.
    t->banda = s->bandes[(size_t)(k / per_banda)];
    t->nivell = s->nivell;
    t->fila = s->r0 + (int32_t)(k % per_banda / columnes);
    t->columna = s->c0 + (int32_t)(k % columnes);
    t->dades.clear();
    PGresult *r = Executa(s->con, "SELECT pixels, mask FROM sde.raster_tiles WHERE rastercolumn_id = " +
                                      std::to_string(s->ras_columna) + " AND raster_id = " + std::to_string(s->ras_id) +
                                      " AND band_number = " + std::to_string(t->banda) + " AND level = " +
                                      std::to_string(t->nivell) + " AND tile_col = " + std::to_string(t->columna) +
                                      " AND tile_row = " + std::to_string(t->fila));
    if (!r) return -51;
    // Appends the pixels and then the mask, in that order, as dades promises. With no row for the
    // position the loop does not run, so the tile keeps its place and has no cells.
    for (int col = 0; PQntuples(r) == 1 && col < 2; col++) {
        if (PQgetisnull(r, 0, col)) continue;
        size_t n = 0;
        unsigned char *d = PQunescapeBytea((const unsigned char *)PQgetvalue(r, 0, col), &n);
        if (d) t->dades.append((const char *)d, n);
        PQfreemem(d);
    }
    PQclear(r);
    return 0;
}
