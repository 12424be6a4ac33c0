// Path variables and the relocation rules of file references: how a reference is written when its file is
// packed (marked relative '*' or absolute '?', or through a path variable "%NAME%\...") and how it is
// rewritten when the package is unpacked, to where the file now lies.
#pragma once

#include <cstdint>

#include "qxz/conjdades.h"
#include "qxz/qxz.h"

// The rules, given to ReubicaReferenciesFitxer. Packing in naming mode 3: arg is the base folder; in the
// other modes the base folder or null; unpacking: the substitution table (TAULA_REUBICACIO).
int ReubicaReferenciaAPaquetCarpetaBase(char *sortida, const char *referencia, const char *fitxer, const void *arg,
                                        SECCIONS_QXZ *seccions, intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria);
int ReubicaReferenciaAPaquet(char *sortida, const char *referencia, const char *fitxer, const void *arg,
                             SECCIONS_QXZ *seccions, intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria);
// Unpacking. A reference is written only when the file it then names lies inside the folder the package
// was unpacked into (the table's carpeta_desti), through no link; any other is reduced to its file name.
int ReubicaReferenciaDesDePaquet(char *sortida, const char *referencia, const char *fitxer, const void *arg,
                                 SECCIONS_QXZ *seccions, intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria);

// 0 when the first n characters match ('/' and '\' alike, case ignored), else the first difference.
int ComparaPrefixCami(const char *cami, const char *carpeta, size_t n);
// 1 when the path lies inside the folder of one of the package's variables.
int EsDinsVariableCami(const char *cami, const SECCIONS_QXZ *seccions);
// Puts "%NAME%" in place of the folder of the first variable that holds the path: 1 done, else 0.
int PosaVariableCami(char *cami, const SECCIONS_QXZ *seccions);
// Replaces a leading "%NAME%\" by the folder of that variable: its value already chosen, else the environment
// variable of that name, else its key in the parameter file's "VARIABLES_PATH", else its candidate folders,
// else the folder the user chooses (tria), each tried only while the file is not found: 1 resolved, 0 not.
int ResolVariableCami(char *cami, SECCIONS_QXZ *seccions, intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria);
// 0 found (cami becomes the file), -1 a web address, 1 not found (no value yet), 2 not found (with value).
int ProvaCarpetaVariableCami(char *cami, const char *carpeta, VARIABLE_CAMI_QXZ *variable, const char *text,
                             intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria);
// The folder of [VARIABLES_PATH] NAME in the parameter file (heap text), or null.
char *LlegeixVariableCamiParametres(const char *nom);
int EscriuVariableCamiParametres(const char *nom, const char *carpeta);
// Gives back to a rewritten reference the anchor, "/R" switch or "<ARG=...>" marker of the one found.
void RestitueixSufixReferencia(char *reescrita, const char *trobada, const char *extensio);
// The folder common to the files (out, 260 bytes) with the main file m, or null.
char *DonaCarpetaComunaFitxers(char *sortida, const char *const *fitxers, int32_t n, int32_t m);
// A file's name inside a package written from a base folder (out, 260 bytes).
char *DonaNomDinsPaquetCarpetaBase(char *sortida, const char *fitxer, const char *carpeta_base);
// While one is open (on this thread), a folder that the checks below found free of links is not asked
// again: for a pass that makes no links, such as rewriting the references of the files just unpacked.
class AmbitCarpetesSenseEnllacos {
  public:
    AmbitCarpetesSenseEnllacos();
    ~AmbitCarpetesSenseEnllacos();
    AmbitCarpetesSenseEnllacos(const AmbitCarpetesSenseEnllacos &) = delete;
    AmbitCarpetesSenseEnllacos &operator=(const AmbitCarpetesSenseEnllacos &) = delete;
    // Keeps a file the caller itself made (a regular file, not a link) as free of links, by its path as
    // written: nothing is asked of it while the scope lasts. Nothing when none is open.
    static void RecordaFitxer(const char *cami);

  private:
    void *anterior_, *propies_;
};
// 1 when the file's path, as the system will open it, lies inside the folder through no link on disk; a
// relative path lies nowhere.
int EsFitxerDinsCarpetaReal(const char *cami, const char *carpeta);
// 1 when the path lies inside the folder (text only: case ignored, both separators).
int EsCamiDinsCarpetaText(const char *cami, const char *carpeta);
