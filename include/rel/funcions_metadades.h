// What the REL layer asks of the metadata layer, which stands above it: the reading and writing of a band's
// radiometry, which reads and checks values as the metadata sections do. (The metadata records the REL
// layer reads into are made and released by their callers: their release frees parts of layers above.) The
// metadata layer hands these functions over at start-up (EnllacaCapes, vector/enllac_capes.h). Until then
// the first use stops the program, naming the function that was not handed over (general/enllac.h).
#pragma once

struct DESCRIPCIO_BANDA;
struct DEFECTES_RADIOMETRIA;

struct FUNCIONS_METADADES_REL {
    int (*LlegeixRadiometriaBanda)(DESCRIPCIO_BANDA *banda, const char *seccio, const char *rel,
                                   const DEFECTES_RADIOMETRIA *defectes);
    int (*EscriuRadiometriaBanda)(const DESCRIPCIO_BANDA *banda, const char *seccio, const char *rel,
                                  const DEFECTES_RADIOMETRIA *defectes);
};

// The functions in use; each member is never null.
extern FUNCIONS_METADADES_REL FuncionsMetadadesREL;
// Takes the non-null members of the record given; null leaves every member unset (the state before start-up).
void EstableixFuncionsMetadadesREL(const FUNCIONS_METADADES_REL *funcions);
