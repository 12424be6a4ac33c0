// The ArcSDE C interface as this module calls it: the client library is not linked but loaded at run time
// and its functions bound by name into one table (sde_client.cpp). The types are those the interface passes:
// opaque handles made by a create function and released by the matching free function, and a few plain
// records. Every function returns 0 or a negative code.
#pragma once

#include <cstdint>
#include <ctime>

#include <windows.h>

// The handle structs from here on are never defined, so code can only hold pointers to them and
// can't read or copy their contents. One tag per kind keeps the pointer types distinct: passing a
// stream where a layer description is expected fails to compile, which a shared void pointer would
// let through.
struct SE_CONNECTION_S;
struct SE_LAYERINFO_S;
struct SE_COORDREF_S;
struct SE_SHAPE_S;
struct SE_STREAM_S;
struct SE_QUERYINFO_S;
struct SE_RASCOLINFO_S;
struct SE_RASTERINFO_S;
struct SE_RASBANDINFO_S;
struct SE_RASTERATTR_S;
struct SE_RASCONSTRAINT_S;
struct SE_RASTILEINFO_S;
// The handles are plain pointers with no destructor, so each path out of a function must call the
// matching free, error paths included. SE_connection_free takes the handle by value and can't
// clear the caller's variable, which has to be reset by hand if it may be tested or freed again.
typedef SE_CONNECTION_S *SE_CONNECTION;
// A layer description comes either singly, from SE_layerinfo_create, or in the list that
// SE_layer_get_info_list allocates. A list is released whole by SE_layer_free_info_list with its
// count, so an entry that must outlive it is first copied with SE_layerinfo_duplicate into a
// handle of the caller's own.
typedef SE_LAYERINFO_S *SE_LAYERINFO;
// SE_layerinfo_get_coordref and SE_rascolinfo_get_coordref take this handle by value and fill it,
// so SE_coordref_create must have made it beforehand.
typedef SE_COORDREF_S *SE_COORDREF;
// A shape is created on a coordinate reference, so the reference has to be obtained first. The
// generate functions and SE_stream_get_shape then fill an existing shape and don't create one.
typedef SE_SHAPE_S *SE_SHAPE;
// A stream belongs to one connection and carries one query at a time. CompteSDESel shows the
// order: create it, run the query, close it only if it was executed, then free it in either case.
typedef SE_STREAM_S *SE_STREAM;
// Tables, columns, where clause and query type are set on this object before
// SE_stream_query_with_info gives it to a stream; the query runs at SE_stream_execute.
typedef SE_QUERYINFO_S *SE_QUERYINFO;
typedef SE_RASCOLINFO_S *SE_RASCOLINFO;
typedef SE_RASTERINFO_S *SE_RASTERINFO;
// SE_raster_get_bands returns an array of these with its count, to be released together by
// SE_rasterband_free_info_list. SE_rasbandinfo_duplicate copies a band that is needed after that
// into a handle from SE_rasbandinfo_create.
typedef SE_RASBANDINFO_S *SE_RASBANDINFO;
typedef SE_RASTERATTR_S *SE_RASTERATTR;
// It limits a tile query to certain bands, a block of tiles and a pyramid level, so it is filled
// before SE_stream_query_raster_tile. The tiles are then read one by one with
// SE_stream_get_raster_tile.
typedef SE_RASCONSTRAINT_S *SE_RASCONSTRAINT;
typedef SE_RASTILEINFO_S *SE_RASTILEINFO;

// Sizes of the interface's name buffers (each with its terminating zero).
#define SE_MAX_TABLE_LEN 226
// The terminating zero counts, so the longest column name is 31 characters; a table name, by the
// same rule, has at most 225.
#define SE_MAX_COLUMN_LEN 32
#define SE_MAX_DESCRIPTION_LEN 65
// SE_error_get_string receives no buffer size, so the buffer passed to it must have at least this
// many bytes.
#define SE_MAX_MESSAGE_LENGTH 512
#define SE_MAX_SQL_MESSAGE_LENGTH 4096

// Return codes this module treats apart.
#define SE_SUCCESS 0
// The parentheses keep the minus sign with the number wherever the macro is expanded. Failures are
// negative, so a test for a nonzero result catches them, but the release functions typed void give
// no result to test.
#define SE_FAILURE (-1)
// This one is negative without being a failure: a fetch answers it when no rows are left. A
// reading loop must test for it before treating other nonzero codes as errors, or every complete
// read would end in an error message.
#define SE_FINISHED (-4)
// This code and the ones for user, server, service and database concern opening a connection. No
// stream exists at that point, so the details come in the SE_ERROR given to SE_connection_create,
// not from SE_stream_get_ext_error.
#define SE_TOO_MANY_CONNECTIONS (-7)
#define SE_INVALID_USER (-9)
#define SE_SDE_NOT_STARTED (-100)
#define SE_SERVICE_NOT_FOUND (-102)
#define SE_INVALID_DATABASE (-162)
#define SE_NO_COORDREF (-278)
// A column getter answers this when the row holds no value in that column. It concerns one field
// only: the row is valid and its other columns can still be read.
#define SE_NULL_VALUE (-1004)

// Column type codes of a table description.
#define SE_SMALLINT_TYPE 1
// The code decides both the getter and the width of the variable it writes: int16_t for
// SE_SMALLINT_TYPE, int32_t here, int64_t for SE_INT64_TYPE. A variable that is too narrow would
// be overrun.
#define SE_INTEGER_TYPE 2
#define SE_FLOAT_TYPE 3
#define SE_DOUBLE_TYPE 4
// The getter is given no buffer size, so the buffer must hold the column's size plus the
// terminating zero: a column of size 20 needs 21 bytes.
#define SE_STRING_TYPE 5
#define SE_BLOB_TYPE 6
// Read into a struct tm, whose years count from 1900 and months from 0: January 2024 is tm_year
// 124 and tm_mon 0.
#define SE_DATE_TYPE 7
#define SE_SHAPE_TYPE 8
#define SE_RASTER_TYPE 9
// The numbering has gaps: 10 and 12 have no name here. A switch over column types therefore needs
// a default branch for a column it doesn't know.
#define SE_INT64_TYPE 11
#define SE_CLOB_TYPE 13
// Text in WCHAR units, read with SE_stream_get_nstring. A column of size 20 needs 21 units, which
// is 42 bytes on Windows, so a buffer sized as for SE_STRING_TYPE would be too small.
#define SE_NSTRING_TYPE 14

// The order is both minimums, then both maximums, which matters when it is initialised by
// position. SE_rasconstraint_set_envelope doesn't take this record but four integers, which count
// tiles and not map units.
struct SE_ENVELOPE {
    double minx, miny, maxx, maxy;
};
// Heights and measures are not part of the point: they travel in separate arrays of doubles
// parallel to the points. The parts of a shape are given by offsets into the point array, so parts
// of 5 and 4 points have offsets 0 and 5.
struct SE_POINT {
    double x, y;
};
// The caller supplies the record and the library fills it, through SE_connection_create or, for a
// failed stream operation, SE_stream_get_ext_error. It takes 4 + 4 + 512 + 4096 = 4616 bytes.
struct SE_ERROR {
    int32_t sde_error;
    // The code of the database underneath, as opposed to the ArcSDE code in sde_error.
    int32_t ext_error;
    char err_msg1[SE_MAX_MESSAGE_LENGTH];
    char err_msg2[SE_MAX_SQL_MESSAGE_LENGTH];
};
// SE_table_describe allocates an array of these, to be released whole with
// SE_table_free_descriptions, while SE_stream_describe_column fills a single record of the
// caller's. Stream columns are numbered from 1, so if all columns are selected in table order,
// entry 0 of the array is stream column 1.
struct SE_COLUMN_DEF {
    char column_name[SE_MAX_TABLE_LEN];
    int32_t sde_type;
    int32_t size;
    int16_t decimal_digits;
    // When this is nonzero, the reader must be ready for SE_NULL_VALUE from the column's getter.
    int32_t nulls_allowed;
    int16_t row_id_type; // 1: the row id kept by the server
};
// The content is binary and may contain zero bytes, so its extent is given only by blob_length and
// string functions must not be used on the buffer.
struct SE_BLOB_INFO {
    int32_t blob_length;
    char *blob_buffer;
};
// A spatial filter: a shape against the layer's spatial column.
struct SE_FILTER {
    // Table and column together name the spatial column to test, and
    // SE_layerinfo_get_spatial_column gives both. Being fixed arrays, they must be filled with a
    // bounded copy.
    char table[SE_MAX_TABLE_LEN];
    char column[SE_MAX_COLUMN_LEN];
    int32_t filter_type; // 1: a shape
    // Only the handle is stored and the record has no destructor, so whoever created the shape
    // still has to free it.
    SE_SHAPE shape;
    int32_t method;
    // Nonzero keeps the features that satisfy the relation in method; zero keeps those that don't.
    int32_t truth;
};

// The bound functions that the module calls, with their types; the names it binds and never calls are kept
// as bare addresses. One X(name, result, arguments) per typed function.
#define SDE_FUNCIONS_TIPADES(X)                                                                                   \
    X(SE_stream_prepare_sql, int32_t, (SE_STREAM, const char *))                                                  \
    X(SE_stream_get_ext_error, int32_t, (SE_STREAM, SE_ERROR *))                                                  \
    X(SE_error_get_string, int32_t, (int32_t, char *))                                                            \
    X(SE_connection_create, int32_t,                                                                              \
      (const char *, const char *, const char *, const char *, const char *, SE_ERROR *, SE_CONNECTION *))          \
    X(SE_connection_free, void, (SE_CONNECTION))                                                                  \
    X(SE_layer_get_info_list, int32_t, (SE_CONNECTION, SE_LAYERINFO **, int32_t *))                               \
    X(SE_layerinfo_create, int32_t, (SE_COORDREF, SE_LAYERINFO *))                                                \
    X(SE_layerinfo_free, void, (SE_LAYERINFO))                                                                    \
    X(SE_layerinfo_get_id, int32_t, (SE_LAYERINFO, int32_t *))                                                    \
    X(SE_layerinfo_duplicate, int32_t, (SE_LAYERINFO, SE_LAYERINFO))                                              \
    X(SE_layer_free_info_list, void, (int32_t, SE_LAYERINFO *))                                                   \
    X(SE_layer_get_info_by_id, int32_t, (SE_CONNECTION, int32_t, SE_LAYERINFO))                                   \
    X(SE_layerinfo_get_spatial_column, int32_t, (SE_LAYERINFO, char *, char *))                                   \
    X(SE_stream_query_with_info, int32_t, (SE_STREAM, SE_QUERYINFO))                                              \
    X(SE_stream_set_spatial_constraints, int32_t, (SE_STREAM, int16_t, int32_t, int16_t, const SE_FILTER *))      \
    X(SE_shape_generate_rectangle, int32_t, (const SE_ENVELOPE *, SE_SHAPE))                                      \
    X(SE_shape_generate_polygon, int32_t,                                                                         \
      (int32_t, int32_t, const int32_t *, const SE_POINT *, const double *, const double *, SE_SHAPE))            \
    X(SE_shape_generate_line, int32_t,                                                                            \
      (int32_t, int32_t, const int32_t *, const SE_POINT *, const double *, const double *, SE_SHAPE))            \
    X(SE_shape_generate_point, int32_t, (int32_t, const SE_POINT *, const double *, const double *, SE_SHAPE))    \
    X(SE_stream_execute, int32_t, (SE_STREAM))                                                                    \
    X(SE_stream_free, int32_t, (SE_STREAM))                                                                       \
    X(SE_stream_close, int32_t, (SE_STREAM, int32_t))                                                             \
    X(SE_stream_create, int32_t, (SE_CONNECTION, SE_STREAM *))                                                    \
    X(SE_stream_describe_column, int32_t, (SE_STREAM, int16_t, SE_COLUMN_DEF *))                                  \
    X(SE_stream_bind_output_column, int32_t, (SE_STREAM, int16_t, void *, int16_t *))                             \
    X(SE_stream_fetch, int32_t, (SE_STREAM))                                                                      \
    X(SE_layerinfo_get_envelope, int32_t, (SE_LAYERINFO, SE_ENVELOPE *))                                          \
    X(SE_layerinfo_get_shape_types, int32_t, (SE_LAYERINFO, int32_t *))                                           \
    X(SE_shape_create, int32_t, (SE_COORDREF, SE_SHAPE *))                                                        \
    X(SE_shape_free, void, (SE_SHAPE))                                                                            \
    X(SE_shape_get_num_points, int32_t, (SE_SHAPE, int32_t, int32_t, int32_t *))                                  \
    X(SE_shape_get_all_points, int32_t, (SE_SHAPE, int32_t, int32_t *, int32_t *, SE_POINT *, double *, double *)) \
    X(SE_stream_get_shape, int32_t, (SE_STREAM, int16_t, SE_SHAPE))                                               \
    X(SE_shape_get_type, int32_t, (SE_SHAPE, int32_t *))                                                          \
    X(SE_shape_get_num_parts, int32_t, (SE_SHAPE, int32_t *, int32_t *))                                          \
    X(SE_stream_get_smallint, int32_t, (SE_STREAM, int16_t, int16_t *))                                           \
    X(SE_stream_get_integer, int32_t, (SE_STREAM, int16_t, int32_t *))                                            \
    X(SE_stream_get_int64, int32_t, (SE_STREAM, int16_t, int64_t *))                                              \
    X(SE_stream_get_float, int32_t, (SE_STREAM, int16_t, float *))                                                \
    X(SE_stream_get_double, int32_t, (SE_STREAM, int16_t, double *))                                              \
    X(SE_stream_get_string, int32_t, (SE_STREAM, int16_t, char *))                                                \
    X(SE_stream_get_nstring, int32_t, (SE_STREAM, int16_t, WCHAR *))                                              \
    X(SE_stream_get_blob, int32_t, (SE_STREAM, int16_t, SE_BLOB_INFO *))                                          \
    X(SE_stream_get_date, int32_t, (SE_STREAM, int16_t, struct tm *))                                             \
    X(SE_layerinfo_get_coordref, int32_t, (SE_LAYERINFO, SE_COORDREF))                                            \
    X(SE_coordref_create, int32_t, (SE_COORDREF *))                                                               \
    X(SE_coordref_free, void, (SE_COORDREF))                                                                      \
    X(SE_coordref_get_id, int32_t, (SE_COORDREF, int32_t *))                                                      \
    X(SE_queryinfo_create, int32_t, (SE_QUERYINFO *))                                                             \
    X(SE_queryinfo_set_tables, int32_t, (SE_QUERYINFO, int32_t, const char **, const char **))                    \
    X(SE_queryinfo_set_columns, int32_t, (SE_QUERYINFO, int32_t, const char **))                                  \
    X(SE_queryinfo_set_query_type, int32_t, (SE_QUERYINFO, int32_t))                                              \
    X(SE_queryinfo_free, void, (SE_QUERYINFO))                                                                    \
    X(SE_queryinfo_set_where_clause, int32_t, (SE_QUERYINFO, const char *))                                       \
    X(SE_table_describe, int32_t, (SE_CONNECTION, const char *, int16_t *, SE_COLUMN_DEF **))                     \
    X(SE_table_free_descriptions, void, (SE_COLUMN_DEF *))                                                        \
    X(SE_layerinfo_is_3D, int32_t, (SE_LAYERINFO))                                                                \
    X(SE_rastercolumn_get_info_list, int32_t, (SE_CONNECTION, SE_RASCOLINFO **, int32_t *))                       \
    X(SE_rastercolumn_get_info_by_id, int32_t, (SE_CONNECTION, int32_t, SE_RASCOLINFO))                           \
    X(SE_rastercolumn_free_info_list, void, (int32_t, SE_RASCOLINFO *))                                           \
    X(SE_rascolinfo_create, int32_t, (SE_RASCOLINFO *))                                                           \
    X(SE_rascolinfo_free, void, (SE_RASCOLINFO))                                                                  \
    X(SE_rascolinfo_get_raster_column, int32_t, (SE_RASCOLINFO, char *, char *))                                  \
    X(SE_rascolinfo_get_id, int32_t, (SE_RASCOLINFO, int32_t *))                                                  \
    X(SE_rascolinfo_get_coordref, int32_t, (SE_RASCOLINFO, SE_COORDREF))                                          \
    X(SE_rasterinfo_create, int32_t, (SE_RASTERINFO *))                                                           \
    X(SE_rasterinfo_free, void, (SE_RASTERINFO))                                                                  \
    X(SE_rasterinfo_get_description, int32_t, (SE_RASTERINFO, char *))                                            \
    X(SE_raster_get_info_by_id, int32_t, (SE_CONNECTION, int32_t, int32_t, SE_RASTERINFO))                        \
    X(SE_raster_get_bands, int32_t, (SE_CONNECTION, SE_RASTERINFO, SE_RASBANDINFO **, int32_t *))                 \
    X(SE_rasterband_free_info_list, void, (int32_t, SE_RASBANDINFO *))                                            \
    X(SE_rasbandinfo_create, int32_t, (SE_RASBANDINFO *))                                                         \
    X(SE_rasbandinfo_duplicate, int32_t, (SE_RASBANDINFO, SE_RASBANDINFO))                                        \
    X(SE_rasbandinfo_free, void, (SE_RASBANDINFO))                                                                \
    X(SE_rasbandinfo_get_id, int32_t, (SE_RASBANDINFO, int32_t *))                                                \
    X(SE_rasbandinfo_get_pixel_type, int32_t, (SE_RASBANDINFO, int32_t *))                                        \
    X(SE_rasbandinfo_get_compression_type, int32_t, (SE_RASBANDINFO, int32_t *))                                  \
    X(SE_rasbandinfo_get_tile_size, int32_t, (SE_RASBANDINFO, int32_t *, int32_t *))                              \
    X(SE_rasbandinfo_get_band_number, int32_t, (SE_RASBANDINFO, int32_t *))                                       \
    X(SE_rasbandinfo_get_time, int32_t, (SE_RASBANDINFO, int32_t, struct tm *))                                   \
    X(SE_rasbandinfo_get_band_size, int32_t, (SE_RASBANDINFO, int32_t *, int32_t *))                              \
    X(SE_rasbandinfo_get_extent, int32_t, (SE_RASBANDINFO, SE_ENVELOPE *))                                        \
    X(SE_rasbandinfo_get_max_level, int32_t, (SE_RASBANDINFO, int32_t *))                                         \
    X(SE_rasbandinfo_get_band_name, int32_t, (SE_RASBANDINFO, char *))                                            \
    X(SE_rasbandinfo_has_colormap, int32_t, (SE_RASBANDINFO))                                                     \
    X(SE_rasbandinfo_has_stats, int32_t, (SE_RASBANDINFO))                                                        \
    X(SE_rasbandinfo_has_transform_list, int32_t, (SE_RASBANDINFO))                                               \
    X(SE_rasbandinfo_get_tile_origin, int32_t, (SE_RASBANDINFO, double *, double *))                              \
    X(SE_rasbandinfo_get_stats_min, int32_t, (SE_RASBANDINFO, double *))                                          \
    X(SE_rasbandinfo_get_stats_max, int32_t, (SE_RASBANDINFO, double *))                                          \
    X(SE_rasterattr_create, int32_t, (SE_RASTERATTR *, int32_t))                                                  \
    X(SE_rasterattr_free, void, (SE_RASTERATTR))                                                                  \
    X(SE_rasterattr_get_raster_id, int32_t, (SE_RASTERATTR, int32_t *))                                           \
    X(SE_rasterattr_get_image_size_by_level, int32_t,                                                             \
      (SE_RASTERATTR, int32_t *, int32_t *, int32_t *, int32_t *, int32_t *, int32_t))                            \
    X(SE_rasterattr_get_max_level, int32_t, (SE_RASTERATTR, int32_t *, int32_t *))                                \
    X(SE_rasterattr_get_extent_by_level, int32_t, (SE_RASTERATTR, SE_ENVELOPE *, double *, double *, int32_t))    \
    X(SE_rasterattr_get_tile_size, int32_t, (SE_RASTERATTR, int32_t *, int32_t *))                                \
    X(SE_rasterattr_get_pixel_type, int32_t, (SE_RASTERATTR, int32_t *))                                          \
    X(SE_rasconstraint_create, int32_t, (SE_RASCONSTRAINT *))                                                     \
    X(SE_rasconstraint_free, void, (SE_RASCONSTRAINT))                                                            \
    X(SE_rasconstraint_set_bands, int32_t, (SE_RASCONSTRAINT, int32_t, const int32_t *))                          \
    X(SE_rasconstraint_set_envelope, int32_t, (SE_RASCONSTRAINT, int32_t, int32_t, int32_t, int32_t))             \
    X(SE_rasconstraint_set_level, int32_t, (SE_RASCONSTRAINT, int32_t))                                           \
    X(SE_rasconstraint_set_interleave, int32_t, (SE_RASCONSTRAINT, int32_t))                                      \
    X(SE_rastileinfo_create, int32_t, (SE_RASTILEINFO *))                                                         \
    X(SE_rastileinfo_free, void, (SE_RASTILEINFO))                                                                \
    X(SE_rastileinfo_get_pixel_data, int32_t, (SE_RASTILEINFO, void **, int32_t *))                               \
    X(SE_stream_query_raster_tile, int32_t, (SE_STREAM, SE_RASCONSTRAINT))                                        \
    X(SE_stream_get_raster_tile, int32_t, (SE_STREAM, SE_RASTILEINFO))

// The argument list arrives with its own parentheses, so its commas don't split the macro
// argument. X(SE_stream_execute, int32_t, (SE_STREAM)) becomes a typedef PFN_SE_stream_execute for
// a pointer to a function that takes an SE_STREAM and returns int32_t. A wrong signature in the
// list would compile and fail only when called, since the address is bound by name at run time.
#define SDE_TIPUS_FUNCIO(nom, resultat, arguments) typedef resultat(*PFN_##nom) arguments;
// There is no semicolon because the macro already ends each typedef with one.
SDE_FUNCIONS_TIPADES(SDE_TIPUS_FUNCIO)
#undef SDE_TIPUS_FUNCIO

// The binding table: a typed pointer per function that is called, and the bare addresses of the names that
// nothing calls, which must be found all the same.
#define SDE_N_ADRECES_SENSE_TIPUS 36
struct FUNCIONS_SDE {
// The member has the function's own name, so a call reads like the plain interface, as in
// FnSDE.SE_stream_create(...), and is checked against the typed signature.
#define SDE_MEMBRE_FUNCIO(nom, resultat, arguments) PFN_##nom nom;
    // The list gives 109 typed members, which with the 36 bare addresses make 145 slots; the name
    // that is bound twice brings the bindings to 146. Starting to call a function kept as a bare
    // address means adding its X line, lowering SDE_N_ADRECES_SENSE_TIPUS and keeping the binding
    // in step.
    SDE_FUNCIONS_TIPADES(SDE_MEMBRE_FUNCIO)
#undef SDE_MEMBRE_FUNCIO
    FARPROC altres[SDE_N_ADRECES_SENSE_TIPUS];
};
// One table serves the whole process. Its pointers are usable only after the client library has
// been loaded and bound, so code must pass through that step first: CompteSDESel calls
// AsseguraCapaSDE before it touches the table.
extern FUNCIONS_SDE FnSDE;

// The names in binding order (146 bindings, one name twice), and the number of them.
extern const char *const NomsFuncionsSDE[];
// The array above is declared without a size, so sizeof can't give its length outside the file
// that defines it; loops over the names need this count.
extern const unsigned NNomsFuncionsSDE;
