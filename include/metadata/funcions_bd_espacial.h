// What the metadata model asks of the spatial-database layer, which stands above it: the layer context of an
// Oracle Spatial layer (kind 2) or of an ArcSDE layer (kind 1) that a record holds as its spatial-database
// source: opened from the layer's REL, copied, compared and closed, and the facts the reader takes from it.
// The start-up call of the programs that link that layer hands these over (EnllacaCapesBDEspacials,
// sde/enllac_sde.h); until then such a layer answers that it is not available. Each member is null until
// handed over.
#pragma once

#include <cstdint>

struct ENVOLUPANT;

struct FUNCIONS_BD_ESPACIAL_METADADES {
    // A new context opened from the REL, or null after the messages.
    void *(*ObreCapaSDO)(const char *rel);
    // Closes and frees a context (null does nothing).
    void (*TancaCapaSDO)(void *context);
    // A new copy of a context, or null after the message.
    void *(*CopiaCapaSDO)(void *context);
    // 1 when the two contexts differ.
    int (*ComparaCapaSDO)(const void *a, const void *b);
    // The layer's vector extension (".pnt", ".arc", ".pol"), or "".
    const char *(*DonaExtensioCapaSDO)(void *context);
    // The layer's reference system ("ORA:n", "EPSG:n" or "plane") into id (80 bytes).
    void (*DonaIdSRHCapaSDO)(void *context, char *id);
    // The layer's extent as its context holds it.
    void (*DonaAmbitCapaSDO)(void *context, ENVOLUPANT *env);
    // The same for an ArcSDE layer's context. The reference system and the extent answer 0 when given.
    void (*TancaCapaSDE)(void *context);
    void *(*CopiaCapaSDE)(void *context);
    int (*ComparaCapaSDE)(const void *a, const void *b);
    void *(*ObreCapaSDE)(const char *rel);
    const char *(*DonaExtensioCapaSDE)(void *context);
    int (*DonaIdSRHCapaSDE)(void *context, char *id);
    int (*DonaAmbitCapaSDE)(void *context, ENVOLUPANT *env);
};

extern FUNCIONS_BD_ESPACIAL_METADADES FuncionsBDEspacialMetadades;
// Takes the record given whole; null restores the defaults (none).
void EstableixFuncionsBDEspacialMetadades(const FUNCIONS_BD_ESPACIAL_METADADES *funcions);
