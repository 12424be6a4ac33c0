// What the REL layer asks of the spatial-database layer, which stands above it: the attribute description of
// an Oracle Spatial layer's table (a REL whose "via" is "ODBC_SDO"), and the REL keys of the layer context that
// a metadata record holds as its spatial-database source. Handed over at start-up by the programs that link
// that layer (EnllacaCapesBDEspacials, sde/enllac_sde.h); until then such a table cannot be described and its
// reading or writing fails with a message that says so.
#pragma once

#include <cstdint>

struct BDXP;
struct BD_GENERICA;

// The REL keys of a layer context; the texts point into the context and live as long as it does.
struct CLAUS_REL_BD_ESPACIAL {
    const char *NomFitxer; // the connection description: ArcSDE's ".sds", Oracle Spatial's data source file
    const char *Taula;
    const char *AssociatRel; // the identifier column, or blank
    int32_t IdRaster; // ArcSDE raster column: the raster's id
};

struct FUNCIONS_BD_ESPACIAL_REL {
    // The description from the layer's context when one is given (a metadata record's source), else from a
    // context opened from the REL for the call. A new descriptor, or null after the messages.
    BDXP *(*DescripcioTaulaSDO)(void *context, const char *rel);
    // The same for an ArcSDE vector layer's table (a REL whose "via" is "SDE").
    BDXP *(*DescripcioTaulaSDE)(void *context, const char *rel);
    // The band table of an ArcSDE raster column (a band table whose "via" is "SDE"), its bands with their data
    // types, sizes and extents, from the context given or from one opened from the REL for the call. A new
    // band table, or null after the messages.
    BD_GENERICA *(*DescripcioBandesSDE)(void *context, const char *rel);
    // The REL keys of a context of the kind given (1 ArcSDE, 2 Oracle Spatial). 0 given, 1 not.
    int (*DonaClausRELCapaBD)(uint8_t tipus, void *context, CLAUS_REL_BD_ESPACIAL *claus);
};

extern FUNCIONS_BD_ESPACIAL_REL FuncionsBDEspacialREL;
// Takes the record given whole; null restores the default (none).
void EstableixFuncionsBDEspacialREL(const FUNCIONS_BD_ESPACIAL_REL *funcions);
