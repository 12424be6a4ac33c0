// What the REL layer asks of the metadata layer, which stands above it: a metadata record to read a REL
// into, the spatial description and radiometry of a band. The metadata layer hands these functions over at
// start-up (EnllacaCapes, vector/enllac_capes.h). Until then the first use stops the program, naming the
// function that was not handed over (general/enllac.h).
#pragma once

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
};

// The functions in use; each member is never null.
extern FUNCIONS_METADADES_REL FuncionsMetadadesREL;
// Takes the non-null members of the record given; null leaves every member unset (the state before start-up).
void EstableixFuncionsMetadadesREL(const FUNCIONS_METADADES_REL *funcions);
