// The methods of a metadata record's spatial-database source (ORIGEN_BD_ESPACIAL, rel/metadades_capa.h): the
// context of an ArcSDE (kind 1) or Oracle Spatial (kind 2) layer is made by the module of its kind, which stands
// above the REL and metadata layers, and that module puts its own methods beside it in the source. The REL
// reader and writer and the metadata model call the module through the source they hold, so a source exists
// only where its module is linked and needs no start-up call to be closed, copied or compared. Where no source
// is held yet (a layer's REL being read), the module of the kind opens one: each module names its methods for
// its own kind in its start-up call (EnllacaCapesBDEspacials, sde/enllac_sde.h); a kind never named cannot be
// opened, and says so.
#pragma once

#include <cstdint>

struct BDXP;
struct BD_GENERICA;
struct ENVOLUPANT;

// The REL keys of a layer context; the texts point into the context and live as long as it does.
struct CLAUS_REL_BD_ESPACIAL {
    const char *NomFitxer; // the connection description: ArcSDE's ".sds", Oracle Spatial's data source file
    const char *Taula;
    const char *AssociatRel; // the identifier column, or blank
    int32_t IdRaster; // ArcSDE raster column: the raster's id
};

// One kind's methods; every member is set by its module.
struct METODES_ORIGEN_BD_ESPACIAL {
    uint8_t tipus; // ORIGEN_BD_ESPACIAL_SDE or ORIGEN_BD_ESPACIAL_SDO
    // A new context opened from the layer's REL, or null after the messages.
    void *(*Obre)(const char *rel);
    // Closes and frees a context (null does nothing).
    void (*Tanca)(void *context);
    // A new copy of a context, or null after the message.
    void *(*Copia)(void *context);
    // 1 when the two contexts differ.
    int (*Compara)(const void *a, const void *b);
    // The layer's vector extension (".pnt", ".arc", ".pol", ".img"), or "".
    const char *(*DonaExtensio)(void *context);
    // The layer's reference system ("EPSG:n", a catalogue identifier or "plane") into id (80 bytes); 0 given,
    // 1 when the layer could not be asked (reported).
    int (*DonaIdSRH)(void *context, char *id);
    // The layer's extent; 0 given, 1 not (reported; env unchanged).
    int (*DonaAmbit)(void *context, ENVOLUPANT *env);
    // The description of the layer's attribute table: a new descriptor, or null after the messages.
    BDXP *(*DescripcioTaula)(void *context);
    // The band table of a raster column, its bands with their data types, sizes and extents: a new band table,
    // or null after the messages. Null for a kind without raster columns.
    BD_GENERICA *(*DescripcioBandes)(void *context);
    // The REL keys of the context. 0 given, 1 not.
    int (*DonaClausREL)(const void *context, CLAUS_REL_BD_ESPACIAL *claus);
};

// The methods that open layers of their kind (metodes->tipus); null forgets the kind given.
void EstableixMetodesOrigenBDEspacial(uint8_t tipus, const METODES_ORIGEN_BD_ESPACIAL *metodes);
// The methods named for the kind, or null when its module was not linked.
const METODES_ORIGEN_BD_ESPACIAL *DonaMetodesOrigenBDEspacial(uint8_t tipus);
