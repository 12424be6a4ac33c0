// Map files and the file references inside maps, REL, data-source, DBF, documentation and HTML files:
// copying a file while every reference passes through a relocation rule, adding a vector layer to a map,
// and the cycle lists, program companions and dataset removal that work on dataset file lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qxz/conjdades.h"
#include "qxz/qxz.h"

// A relocation rule: (out reference, 260 bytes; the reference as found; the file that holds it; the rule's
// own argument; the package's sections or null; the caller's integer; folder-selection callback or null)
// -> nonzero when the out reference differs from the reference. The out reference is always set.
typedef int (*FUNCIO_REUBICACIO_QXZ)(char *sortida, const char *referencia, const char *fitxer, const void *arg,
                                     SECCIONS_QXZ *seccions, intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria);

struct ENVOLUPANT;
// A map's extent from its section seccio ("VISTA_GENERAL", "VISTA"); a missing maximum leaves its minimum
// undefined too.
void LlegeixVistaMapaQXZ(const char *mapa, const char *seccio, ENVOLUPANT *e);

// 1 when the file is of a kind that carries references (map, REL, data-source, documentation, HTML, table).
int EsFitxerAmbReferencies(const char *cami);
// Copies font into desti (they may name the same file) passing every reference through the rule: -1 the
// extension carries no references (nothing done), 0 done, 1 failure (reported). The destination is
// written beside itself and put in place whole: a failure leaves the file that was there as it was.
int ReubicaReferenciesFitxer(const char *desti, const char *font, const char *base, const void *arg,
                             SECCIONS_QXZ *seccions, intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria,
                             FUNCIO_REUBICACIO_QXZ regla);
// The same rewrite of a file in place, read once: `cal_llegir` (or null) looks at its text first (false: the
// file is not taken apart as references), and `cal_escriure` (or null) tells after the rule has seen every
// reference whether the rewritten text is to be written. -1 nothing written (also when the file does not
// open), 0 written, 1 failure (reported). The file keeps its date, attributes and mode.
// `escriu` (or null: written beside and renamed over) puts the rewritten text in place, given the date and
// attributes the file's reading saw (amb_dates telling whether it saw them): 0 done, 1 failure (reported).
typedef int (*FUNCIO_ESCRIU_REUBICAT_QXZ)(const char *fitxer, const std::string &text, const ENTRADA_QXZ *dates,
                                          bool amb_dates, void *context);
int ReubicaReferenciesFitxerSiCal(const char *fitxer, const void *arg, SECCIONS_QXZ *seccions, intptr_t dada,
                                  FUNCIO_TRIA_DIRECTORI_QXZ tria, FUNCIO_REUBICACIO_QXZ regla,
                                  bool (*cal_llegir)(const std::string &text), bool (*cal_escriure)(const void *arg),
                                  FUNCIO_ESCRIU_REUBICAT_QXZ escriu = nullptr, void *context = nullptr);
// The same rewrite of a text the caller holds (the whole file that is to be written under `fitxer`), with
// the date and attributes the file is to have: -1 nothing written (`escriu` not called), 0 written, 1 failure
// (reported).
int ReubicaReferenciesTextSiCal(const char *fitxer, const std::string &text, const ENTRADA_QXZ *dates,
                                const void *arg, SECCIONS_QXZ *seccions, intptr_t dada,
                                FUNCIO_TRIA_DIRECTORI_QXZ tria, FUNCIO_REUBICACIO_QXZ regla,
                                bool (*cal_llegir)(const std::string &text), bool (*cal_escriure)(const void *arg),
                                FUNCIO_ESCRIU_REUBICAT_QXZ escriu, void *context);
// The same rewrite into a new working file of the temporary folder, made only when some reference changes:
// -1 nothing to rewrite (no file made), 0 *copia names the new file (the caller's to free and remove),
// 1 failure (reported).
int ReubicaReferenciesACopiaTemporal(char **copia, const char *font, const void *arg, SECCIONS_QXZ *seccions,
                                     FUNCIO_REUBICACIO_QXZ regla);
// The same rewrite kept in memory, for a caller that stores the text itself: -1 nothing to rewrite (*text
// holds the file as it is, read once for both, or is empty for a kind that carries no references), 0 *text holds the rewritten file, 1 failure (reported).
// *dates (when given) gets the file's date and attributes as its reading saw them, *amb_dates telling so.
int ReubicaReferenciesAMemoria(std::string *text, const char *font, const void *arg, SECCIONS_QXZ *seccions,
                               FUNCIO_REUBICACIO_QXZ regla, ENTRADA_QXZ *dates = nullptr, bool *amb_dates = nullptr);
// The symbolisation key that begins the line ("Paleta=", "Color_Paleta=", ...), or null.
const char *DonaClauSimbolitzacio(const char *linia);
// The length of the reference-bearing key of a map line (Fitxer=, FitxerR=, FitxerG=, FitxerB=,
// SerieColorTextVisuLlegenda= and the symbolisation keys) in *llarg; null when the line has none.
const char *DonaClauReferenciaMapa(const char *linia, size_t *llarg);
// 1 when a value begins, after blanks and tabs, with "<Automatic>".
int EsValorAutomatic(const char *valor);

// Flags of AfegeixCapaVectorMapa.
#define CAPA_MAPA_PRIMERA 1
#define CAPA_MAPA_COLOR 2
#define CAPA_MAPA_GRUIX 4
int AfegeixCapaVectorMapa(const char *mapa, const char *capa, COLORREF color, double gruix, int flags);

// The polygon files of an arc layer's documentation: kept only when they exist, relative to the .dva,
// renumbered. The new number, or -1 after reporting (the .dva left as it was).
int RevisaCiclatsDVA(const char *dva);
// 0 every count matches its lines, 1 it does not (message 568), -1 the file cannot be opened (message 3).
int ComprovaCiclatsDVA(const char *dva);
// An executable with its message tables, help page, manifest and the files of its list file: 0 or 1.
int AfegeixFitxersPrograma(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *exe, int32_t pare, uint32_t tipus);
int AfegeixLlistaFitxersPrograma(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *llista_fitxers, int32_t pare,
                                 uint32_t tipus);
// Removes the files of a dataset or map; with keep-maps 1, maps stay and emptied folders go. 0 or 1.
int EsborraFitxersConjunt(const char *fitxer, int conserva_mapes);
