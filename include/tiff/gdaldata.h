// GDAL's data folder for the MrSID library: the environment variable GDAL_DATA made to name a folder that
// holds GDAL's coordinate-system tables ("gcs.csv"), the program's own when no usable one is set.
#pragma once

// The base address of the product's download site; remote paths are joined to it. Empty: no downloads.
extern char AdrecaLlocDescarregues[260];

// Sets the variable in the user's environment (never the machine's), keeping a setting, machine-wide or the
// user's, that already names a usable folder; the value buffer (260 bytes) then receives that setting. 0 when
// the variable names a usable folder or was written, 1 otherwise (silent but for message 264).
int EscriuVariableEntorn(const char *nom, char *valor);
// 0 when the folder GDAL_DATA names holds the tables, or they have been downloaded and unpacked into the
// program's own "gdalLibs\share\gdal" below the given folder; 1 otherwise.
int PreparaDadesGDAL(const char *carpeta);
