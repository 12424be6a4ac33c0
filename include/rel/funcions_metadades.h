// What the REL layer asks of the metadata layer, which stands above it: a metadata record to read a REL
// into, the spatial description and radiometry of a band, the most frequent size among a band table's files.
// The metadata layer hands these functions over at start-up (EnllacaCapes, vector/enllac_capes.h). Until
// then no record can be made (a REL is read without one), a band's spatial description and radiometry are
// neither read, written, copied nor released, and the most frequent value is the first.
#pragma once

#include <cstddef>
#include <cstdint>

struct METADADES_CAPA;
struct DESCRIPCIO_ESPACIAL;
struct DESCRIPCIO_BANDA;
struct RADIOMETRIA_BANDA;
struct DEFECTES_RADIOMETRIA;

struct FUNCIONS_METADADES_REL {
    METADADES_CAPA *(*CreaMetadades)(void);
    void (*AlliberaMetadades)(METADADES_CAPA *md);
    void (*BuidaDescripcioEspacial)(DESCRIPCIO_ESPACIAL *desc);
    int (*CopiaDescripcioEspacial)(DESCRIPCIO_ESPACIAL *desti, const DESCRIPCIO_ESPACIAL *origen);
    int (*ComparaDescripcioEspacial)(const DESCRIPCIO_ESPACIAL *a, const DESCRIPCIO_ESPACIAL *b);
    int (*CopiaRadiometriaBanda)(RADIOMETRIA_BANDA **desti, const RADIOMETRIA_BANDA *origen);
    int (*ComparaRadiometriaBanda)(const RADIOMETRIA_BANDA *a, const RADIOMETRIA_BANDA *b);
    int (*LlegeixRadiometriaBanda)(DESCRIPCIO_BANDA *banda, const char *seccio, const char *rel,
                                   const DEFECTES_RADIOMETRIA *defectes);
    int (*EscriuRadiometriaBanda)(const DESCRIPCIO_BANDA *banda, const char *seccio, const char *rel,
                                  const DEFECTES_RADIOMETRIA *defectes);
    const int32_t *(*DonaValorMesFrequentEnter)(const int32_t *primer, size_t pas, uint32_t n);
};

// The functions in use; each member is never null.
extern FUNCIONS_METADADES_REL FuncionsMetadadesREL;
// Takes the non-null members of the record given; null restores the defaults.
void EstableixFuncionsMetadadesREL(const FUNCIONS_METADADES_REL *funcions);
