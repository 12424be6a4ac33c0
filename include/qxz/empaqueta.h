// Packing a dataset: every file that a map or a layer needs, found by the dataset file list, stored in an
// old package or a zip package with the references inside its maps and documentation files rewritten for
// wherever the package is unpacked, with certification companions and, in zip packages, the parts that
// describe the package. A second entry point packs the files that a pattern matches.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qxz/qxz.h"

// Naming modes: how a file's path in the package is made from its path.
#define NOM_PAQUET_CARPETA_COMUNA 0 // relative to the folder common to the listed files
#define NOM_PAQUET_CARPETA_BASE 1   // relative to the given base folder (mode 0 without one)
#define NOM_PAQUET_ABSOLUT 2        // the file's absolute path
#define NOM_PAQUET_CARPETES_USUARI 3 // shared folders as "$$" names, other outside files neutralised

// Packaging flags; the bits not listed here belong to the dataset file list and are handed to it.
#define EMPAQUETA_BD_ESPACIAL 0x0004 // spatial-database layers imported into temporary vector files
#define EMPAQUETA_CONJUNT 0x0100     // collect the whole dataset from the given file (also 0x0400)
#define EMPAQUETA_CONJUNT_SENSE_MAPA 0x0400
#define EMPAQUETA_PARTS_OPC 0x4000   // add the package-structure parts (zip packages)

// Packs the dataset of a file into a new package (".zip" or ".qxzx": a zip package; any other extension:
// the old container at the compression level 1-9). The package is written beside its path and put in its
// place only once whole: a failure leaves no partial package and an older package of that name as it
// was. The thumbnail: null makes one with the main program, "" means none, otherwise that JPEG file. The
// extraction arguments serve a dataset that is itself an old package. 0 written, 1 failure (reported).
int EmpaquetaConjuntDades(const char *paquet, const char *fitxer, const char *autor, int mode, const char *base,
                          int tipus_ubicacio, int nivell, const char *miniatura, uint32_t flags,
                          SECCIONS_QXZ *seccions, PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres,
                          void *context_sobreescriu, FUNCIO_SOBREESCRIU_QXZ funcio_sobreescriu,
                          intptr_t dada_reubicacio, FUNCIO_TRIA_DIRECTORI_QXZ funcio_tria_directori);

// Add the dataset's entries to the directory and store them in an archive opened with zipOpen2_64 (through
// the caller's copy buffer), or at the position of an old package open for writing (with a source entry of
// another old package, whose compressed data are copied as they are). An entry named like one already in
// the directory is not stored again. 0 done, 1 failure (reported; the directory stays the caller's).
int AfegeixConjuntDadesAZip(void *zip, const char *paquet, DIRECTORI_QXZ *directori, const char *fitxer,
                            const char *autor, int mode, const char *base, int tipus_ubicacio, void *buffer,
                            uint32_t mida_buffer, const char *miniatura, uint32_t flags,
                            PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres,
                            void *context_sobreescriu, FUNCIO_SOBREESCRIU_QXZ funcio_sobreescriu,
                            intptr_t dada_reubicacio, FUNCIO_TRIA_DIRECTORI_QXZ funcio_tria_directori);
int AfegeixConjuntDadesAQXZ(FILE *f, const char *paquet, DIRECTORI_QXZ *directori, const char *fitxer,
                            FILE *paquet_font, const ENTRADA_QXZ *entrada_font, const char *autor, int mode,
                            const char *base, int tipus_ubicacio, int nivell, const char *miniatura, uint32_t flags,
                            PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres,
                            void *context_sobreescriu, FUNCIO_SOBREESCRIU_QXZ funcio_sobreescriu,
                            intptr_t dada_reubicacio, FUNCIO_TRIA_DIRECTORI_QXZ funcio_tria_directori);

// Adds the entries of a dataset (or, with no file, of the source entry's file on disk alone) to the
// directory: the files to pack, their rewritten copies as working files, certification companions and the
// package-structure parts. *extret tells that the dataset was an old package extracted into *carpeta
// (a heap path, the stop folder of later removals). 0 done, 1 failure (reported).
int AfegeixConjuntDadesADirectori(DIRECTORI_QXZ *directori, const char *fitxer, const ENTRADA_QXZ *entrada_font,
                                  const char *autor, int mode, const char *base, int tipus_ubicacio, int *extret,
                                  char **carpeta, const char *miniatura, uint32_t flags,
                                  PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres,
                                  void *context_sobreescriu, FUNCIO_SOBREESCRIU_QXZ funcio_sobreescriu,
                                  intptr_t dada_reubicacio, FUNCIO_TRIA_DIRECTORI_QXZ funcio_tria_directori);

// The base folder of the paths in a package (a heap text), or null (mode 2, or no common folder). The
// mode may change: 1 without a base becomes 0.
char *DonaCarpetaBasePaquet(const char *base, int *mode, const char *const *noms, int32_t n);

// Removes the file of an entry made by the current operation (with the folders it leaves empty up to the
// working folder, for a dataset extracted from an old package).
void EsborraFitxerTreballEntrada(int extret, const char *carpeta, ENTRADA_QXZ *entrada);

struct PATRO_EMPAQUETA_QXZ {
    const char *paquet;
    const char *patro;            // a file, a folder (all its files) or a pattern
    int mode;
    const char *base;
    int tipus_ubicacio;
    int nivell;
    const char *miniatura;        // null or "": no package-structure parts
    int recursiu;
    PROGRES_DESCOMPRESSIO *progres;
    FUNCIO_PROGRES_QXZ funcio_progres;
};
// 0 written, 1 failure (reported).
int EmpaquetaPatroFitxers(const PATRO_EMPAQUETA_QXZ *p);
