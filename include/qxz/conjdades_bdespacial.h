// Spatial-database layers in dataset file lists: a layer that is a view of an Oracle Spatial table or of
// an ArcSDE layer is imported into temporary vector files of the product, which enter the list under
// names made from the layer's own name; the copies of their documentation files and of the map that shows
// the layer are rewritten to match. The import itself belongs to the spatial-database layer contexts,
// which hand their import over at start-up (EstableixFuncionsBDEspacialConjunt); until then, and for
// ArcSDE layers, the import answers that it is not available.
#pragma once

#include <cstdint>

#include "qxz/conjdades.h"
#include "qxz/qxz.h"

struct ENVOLUPANT;

// What the lists ask of the spatial-database layer, which stands above this one.
struct FUNCIONS_BD_ESPACIAL_CONJUNT {
    // Imports the Oracle Spatial layer of a REL, inside the envelope when one is given, into temporary files
    // of base "SDO!" and four digits; the main file's path goes to sortida (mida bytes). 0 done (the layer
    // may be empty); 1 the layer did not open; 2 the import failed (both reported).
    int (*ImportaCapaODBC_SDO)(const char *rel, const ENVOLUPANT *envolupant, char *sortida, size_t mida);
};
// Takes the non-null members of the record given; null restores the defaults (not available).
void EstableixFuncionsBDEspacialConjunt(const FUNCIONS_BD_ESPACIAL_CONJUNT *funcions);

// Imports the layer of a REL (or of a data-source file) into temporary vector files listed under the
// layer's names; *principal gets the index of the main file's entry. 0 done, 1 failure (reported).
int ImportaCapaBDEspacial(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *rel, const char *dsn, int32_t pare,
                          uint32_t tipus, int sde, int32_t *principal, const ENVOLUPANT *envolupant);
// The same for a layer of a map, within the map's view, and the map's entry given a copy whose key
// Fitxer of the section names the imported layer. 0 done, 1 failure.
int ImportaCapaBDEspacialDeMapa(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *seccio, const char *mapa,
                                const char *rel, const char *dsn, int32_t index_mapa, int32_t pare, uint32_t tipus,
                                int sde);
// Gives the entry named by the temporary base and suffix (looked for from the first index on) the name of
// the layer L with that suffix, the temporary file becoming its substitute. The entry's index, or the
// list's count when there is none.
int32_t ReanomenaFitxerImportat(LLISTA_FITXERS_CONJUNT_DADES *llista, int32_t primer, const char *base_temporal,
                                const char *sufix, const char *nom_capa);
// Rewrites the substitute of an entry into a new temporary copy whose references hold from the entry's
// name; the old substitute is removed. 0 done, 1 failure.
int ReescriuCopiaTemporal(LLISTA_FITXERS_CONJUNT_DADES *llista, int32_t index);
// The argument of ReubicaReferenciaACopia: the entry's name (the file the references hold from) and the
// folder of its substitute.
struct COPIA_TEMPORAL_CONJUNT {
    const char *nom;
    const char *carpeta_substitut;
};
// The relocation rule of those copies (arg: COPIA_TEMPORAL_CONJUNT). It reports no change.
int ReubicaReferenciaACopia(char *sortida, const char *referencia, const char *fitxer, const void *arg,
                            SECCIONS_QXZ *seccions, intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria);
