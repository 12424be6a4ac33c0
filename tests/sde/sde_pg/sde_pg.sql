-- The catalogue of the tests' ArcSDE stand-in, in a PostGIS database.
CREATE EXTENSION IF NOT EXISTS postgis;
CREATE SCHEMA sde;
CREATE TABLE sde.layers (layer_id integer PRIMARY KEY, table_name text NOT NULL, spatial_column text NOT NULL,
                         shape_types integer NOT NULL, srid integer NOT NULL DEFAULT 0, is_3d boolean NOT NULL DEFAULT false);
CREATE TABLE sde.raster_columns (rastercolumn_id integer PRIMARY KEY, table_name text NOT NULL, column_name text NOT NULL,
                                 srid integer, description text);
CREATE TABLE sde.rasters (rastercolumn_id integer, raster_id integer, description text,
                          PRIMARY KEY (rastercolumn_id, raster_id));
CREATE TABLE sde.bands (rastercolumn_id integer, raster_id integer, band_id integer, band_number integer, name text,
                        width integer, height integer, pixel_type integer, compression integer, tile_width integer,
                        tile_height integer, origin_x double precision, origin_y double precision,
                        minx double precision, miny double precision, maxx double precision, maxy double precision,
                        max_level integer, colormap boolean, stats_min double precision, stats_max double precision);
-- National (wide) strings and character large objects, told apart by their domains.
CREATE DOMAIN nstring AS varchar(60);
CREATE DOMAIN clob AS text;
-- The levels of a raster's pyramid (level 0 defaults to the size and extent of its band 1) and its tiles:
-- per band number and level, tile column and row, the cells of the tile (tile rows from the top, each of the
-- row bytes of the pixel type) and, where some cells are invalid, their mask (one bit a cell, the first cell
-- in the highest bit, 1 valid).
CREATE TABLE sde.raster_levels (rastercolumn_id integer, raster_id integer, level integer, width integer,
                                height integer, minx double precision, miny double precision,
                                maxx double precision, maxy double precision, offset_x double precision,
                                offset_y double precision, PRIMARY KEY (rastercolumn_id, raster_id, level));
CREATE TABLE sde.raster_tiles (rastercolumn_id integer, raster_id integer, band_number integer, level integer,
                               tile_col integer, tile_row integer, pixels bytea NOT NULL, mask bytea,
                               PRIMARY KEY (rastercolumn_id, raster_id, band_number, level, tile_col, tile_row));
