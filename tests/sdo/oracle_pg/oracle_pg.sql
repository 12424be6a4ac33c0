-- What the tests' stand-in for an Oracle database answers with: Oracle's dictionary views of spatial
-- metadata, constraints and columns, DUAL and the session's NLS parameters, the MDSYS constructors,
-- SDO_FILTER, and the SDO_GEOMETRY accessors that driver_oracle.cpp rewrites into function calls, all over
-- PostGIS. Tables of the layers live in the schema "GIS", the Oracle owner of the tests' layers; names are
-- upper case, as Oracle keeps them.
CREATE EXTENSION IF NOT EXISTS postgis;
CREATE SCHEMA "GIS";
CREATE SCHEMA "ALTRE";

CREATE TYPE sdo_dim_element AS (sdo_dimname text, sdo_lb double precision, sdo_ub double precision,
                                sdo_tolerance double precision);
CREATE TYPE vertex_type AS (x double precision, y double precision, z double precision, w double precision,
                            id integer);

-- Registered layers, as Oracle's MDSYS keeps them for USER_SDO_GEOM_METADATA.
CREATE TABLE sdo_geom_metadata_table (owner text, table_name text, column_name text,
                                      diminfo sdo_dim_element[], srid integer);
CREATE VIEW user_sdo_geom_metadata AS
  SELECT table_name, column_name, diminfo, srid FROM sdo_geom_metadata_table WHERE owner = current_schema();
CREATE VIEW all_sdo_geom_metadata AS
  SELECT owner, table_name, column_name, diminfo, srid FROM sdo_geom_metadata_table;

CREATE VIEW dual AS SELECT 'X'::text AS dummy, '19.0.0.0.0'::text AS sdo_version;
-- The session's numeric characters: a setting of the connection ("talvera.nls_numeric_characters"), ".,"
-- without it.
CREATE VIEW nls_session_parameters AS
  SELECT 'NLS_NUMERIC_CHARACTERS'::text AS parameter,
         coalesce(nullif(current_setting('talvera.nls_numeric_characters', true), ''), '.,') AS value;

CREATE VIEW all_constraints AS
  SELECT n.nspname::text AS owner, c.conname::text AS constraint_name, upper(c.contype::text) AS constraint_type,
         t.relname::text AS table_name
  FROM pg_constraint c JOIN pg_class t ON c.conrelid = t.oid JOIN pg_namespace n ON t.relnamespace = n.oid;
CREATE VIEW all_cons_columns AS
  SELECT n.nspname::text AS owner, c.conname::text AS constraint_name, t.relname::text AS table_name,
         a.attname::text AS column_name, k.ord::integer AS position
  FROM pg_constraint c JOIN pg_class t ON c.conrelid = t.oid JOIN pg_namespace n ON t.relnamespace = n.oid
  CROSS JOIN LATERAL unnest(c.conkey) WITH ORDINALITY AS k(attnum, ord)
  JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.attnum
  ORDER BY 1, 2, 5;

-- Column types as Oracle names them (DATA_LENGTH 22 for numbers, TIMESTAMP with its precision).
CREATE VIEW all_tab_columns AS
  SELECT n.nspname::text AS owner, t.relname::text AS table_name, a.attname::text AS column_name,
         CASE WHEN ty.typname IN ('varchar') THEN 'VARCHAR2'
              WHEN ty.typname IN ('bpchar') THEN 'CHAR'
              WHEN ty.typname IN ('text') THEN 'CLOB'
              WHEN ty.typname IN ('numeric', 'int2', 'int4', 'int8') THEN 'NUMBER'
              WHEN ty.typname IN ('float4', 'float8') THEN 'FLOAT'
              WHEN ty.typname = 'date' THEN 'DATE'
              WHEN ty.typname = 'timestamp' THEN 'TIMESTAMP(6)'
              WHEN ty.typname = 'timestamptz' THEN 'TIMESTAMP(6) WITH TIME ZONE'
              WHEN ty.typname = 'bool' THEN 'BOOLEAN'
              WHEN ty.typname = 'geometry' THEN 'SDO_GEOMETRY'
              WHEN ty.typname = 'bytea' THEN 'BLOB'
              ELSE upper(ty.typname) END AS data_type,
         CASE WHEN ty.typname IN ('varchar', 'bpchar') AND a.atttypmod > 4 THEN a.atttypmod - 4
              WHEN ty.typname IN ('numeric', 'int2', 'int4', 'int8', 'float4', 'float8') THEN 22
              WHEN ty.typname = 'date' THEN 7
              WHEN ty.typname = 'timestamp' THEN 11
              WHEN ty.typname = 'timestamptz' THEN 13
              WHEN ty.typname = 'text' THEN 4000
              ELSE 1 END AS data_length,
         CASE WHEN ty.typname = 'numeric' AND a.atttypmod > 4 THEN ((a.atttypmod - 4) >> 16)
              WHEN ty.typname IN ('int2', 'int4', 'int8') THEN 38 END AS data_precision,
         CASE WHEN ty.typname = 'numeric' AND a.atttypmod > 4 THEN ((a.atttypmod - 4) & 65535)
              WHEN ty.typname IN ('int2', 'int4', 'int8') THEN 0 END AS data_scale,
         a.attnum::integer AS column_id
  FROM pg_attribute a JOIN pg_class t ON a.attrelid = t.oid JOIN pg_namespace n ON t.relnamespace = n.oid
  JOIN pg_type ty ON a.atttypid = ty.oid
  WHERE a.attnum > 0 AND NOT a.attisdropped AND t.relkind IN ('r', 'v')
  ORDER BY 1, 2, a.attnum;

-- SDO_GEOMETRY's methods and attributes over a PostGIS geometry.
CREATE FUNCTION sdo_get_dims(g geometry) RETURNS integer LANGUAGE sql IMMUTABLE AS
  $$ SELECT CASE WHEN g IS NULL THEN NULL ELSE ST_NDims(g) END $$;
CREATE FUNCTION sdo_get_gtype(g geometry) RETURNS integer LANGUAGE sql IMMUTABLE AS
  $$ SELECT CASE GeometryType(g) WHEN 'POINT' THEN 1 WHEN 'LINESTRING' THEN 2 WHEN 'POLYGON' THEN 3
                 WHEN 'GEOMETRYCOLLECTION' THEN 4 WHEN 'MULTIPOINT' THEN 5 WHEN 'MULTILINESTRING' THEN 6
                 WHEN 'MULTIPOLYGON' THEN 7 END $$;
-- A single point is kept in SDO_POINT; every other geometry in its ordinates.
CREATE FUNCTION sdo_te_punt(g geometry) RETURNS boolean LANGUAGE sql IMMUTABLE AS
  $$ SELECT coalesce(GeometryType(g) = 'POINT', false) $$;
CREATE FUNCTION sdo_punt_x(g geometry) RETURNS double precision LANGUAGE sql IMMUTABLE AS
  $$ SELECT CASE WHEN sdo_te_punt(g) THEN ST_X(g) END $$;
CREATE FUNCTION sdo_punt_y(g geometry) RETURNS double precision LANGUAGE sql IMMUTABLE AS
  $$ SELECT CASE WHEN sdo_te_punt(g) THEN ST_Y(g) END $$;
CREATE FUNCTION sdo_punt_z(g geometry) RETURNS double precision LANGUAGE sql IMMUTABLE AS
  $$ SELECT CASE WHEN sdo_te_punt(g) THEN ST_Z(g) END $$;

-- Oracle's element information: triplets of starting offset (1-based, in ordinates), element type and
-- interpretation; outer rings counter-clockwise (1003), inner rings clockwise (2003).
CREATE FUNCTION sdo_elem_info_des(g geometry, inici integer) RETURNS integer[] LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  r integer[] := '{}';
  d integer := ST_NDims(g);
  o integer := inici;
  i integer;
  j integer;
  p geometry;
BEGIN
  CASE GeometryType(g)
  WHEN 'POINT' THEN r := ARRAY[o, 1, 1];
  WHEN 'MULTIPOINT' THEN r := ARRAY[o, 1, ST_NumGeometries(g)];
  WHEN 'LINESTRING' THEN r := ARRAY[o, 2, 1];
  WHEN 'POLYGON' THEN
    r := ARRAY[o, 1003, 1];
    o := o + d * ST_NPoints(ST_ExteriorRing(g));
    FOR i IN 1 .. ST_NumInteriorRings(g) LOOP
      r := r || ARRAY[o, 2003, 1];
      o := o + d * ST_NPoints(ST_InteriorRingN(g, i));
    END LOOP;
  ELSE
    FOR j IN 1 .. ST_NumGeometries(g) LOOP
      p := ST_GeometryN(g, j);
      r := r || sdo_elem_info_des(p, o);
      o := o + d * ST_NPoints(p);
    END LOOP;
  END CASE;
  RETURN r;
END $$;
CREATE FUNCTION sdo_elem_info(g geometry) RETURNS integer[] LANGUAGE sql IMMUTABLE AS
  $$ SELECT CASE WHEN g IS NULL OR sdo_te_punt(g) THEN NULL ELSE sdo_elem_info_des(g, 1) END $$;

CREATE SCHEMA sdo_util;
-- Vertices in their stored order; rings oriented as Oracle keeps them.
CREATE FUNCTION sdo_util.getvertices(g geometry) RETURNS vertex_type[] LANGUAGE sql IMMUTABLE AS $$
  SELECT array_agg(ROW(ST_X(d.geom), ST_Y(d.geom), ST_Z(d.geom), NULL, d.n::integer)::vertex_type ORDER BY d.n)
  FROM ST_DumpPoints(CASE WHEN GeometryType(g) IN ('POLYGON', 'MULTIPOLYGON') THEN ST_ForcePolygonCCW(g) ELSE g END)
       WITH ORDINALITY AS d(path, geom, n)
$$;

CREATE SCHEMA mdsys;
CREATE FUNCTION mdsys.sdo_elem_info_array(VARIADIC e integer[]) RETURNS integer[] LANGUAGE sql IMMUTABLE AS
  $$ SELECT e $$;
CREATE FUNCTION mdsys.sdo_ordinate_array(VARIADIC o double precision[]) RETURNS double precision[]
  LANGUAGE sql IMMUTABLE AS $$ SELECT o $$;
-- Only the optimized rectangle of a query window.
CREATE FUNCTION mdsys.sdo_geometry(gtype integer, srid integer, punt text, e integer[], o double precision[])
  RETURNS geometry LANGUAGE sql IMMUTABLE AS
  $$ SELECT CASE WHEN e = ARRAY[1, 1003, 3] THEN ST_MakeEnvelope(o[1], o[2], o[3], o[4], coalesce(srid, 0)) END $$;
CREATE FUNCTION sdo_filter(g geometry, finestra geometry, parametres text) RETURNS text LANGUAGE sql IMMUTABLE AS
  $$ SELECT CASE WHEN g && ST_SetSRID(finestra, ST_SRID(g)) THEN 'TRUE' ELSE 'FALSE' END $$;
