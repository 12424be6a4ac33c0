// REL file names: the REL that documents a data file (its name is the data file's stem followed by a
// letter of the kind of data and ".rel"), the way back from a REL to its data files, and, for rasters,
// the search of the folder for the multi-band REL that really documents a band.
#pragma once

#include <cstdint>
#include <memory>

#include <windows.h>

typedef char NOM_FITXER_REL[MAX_PATH];

// Options of DonaNomFitxerRELCercant.
#define CERCA_REL_TOTS 1       // look for every REL that documents the file and warn when there are several
#define CERCA_REL_NOM_ESPERAT 2 // the expected name only, without looking into any file

// Flags of LlistaFitxersDadesDeREL.
#define LLISTA_REL_CERCA_DIRECTORI 1
#define LLISTA_REL_IDRISI 2
#define LLISTA_REL_AVISA_BANDES 4

// The REL path in a static buffer, or the empty text on failure (never null). The suffix ("I.rel", ...)
// goes to sufix (6 bytes or more) when given, the empty text on failure.
char *DonaNomFitxerREL(const char *dades, char *sufix, int mostra);
char *DonaNomFitxerRELCercant(const char *dades, char *sufix, int mostra, int opcions);

// While one lives, the search for the REL of a raster keeps what it learnt of each folder (its REL files and
// the bands each one names), so that a folder of many rasters is listed, and each of its RELs read, once
// for all of them instead of once per raster. Whoever collects many files at once (a dataset list) opens
// one around the collection; nested ones share the outermost's memory, which goes with it. Files must not
// be added to, or removed from, the folders searched while it lives.
class AmbitCercaREL {
  public:
    AmbitCercaREL();
    ~AmbitCercaREL();
    AmbitCercaREL(const AmbitCercaREL &) = delete;
    AmbitCercaREL &operator=(const AmbitCercaREL &) = delete;
    // A slot of the open scope's memory for another search to keep what it learns under its own key (null
    // when no scope is open); what it holds goes with the outermost scope.
    static std::shared_ptr<void> *Memoria(const void *clau);
    // Whether a REL file is there, as the open scope's listing of its folder tells: 1 there, 0 not there,
    // -1 when the scope cannot tell (none open, or the name is not one its listing answers for).
    static int ExisteixREL(const char *rel);
};
// The suffix of an extension (with or without its dot), "" when unknown; vec and bmp are not known here.
const char *DonaSufixRELDExtensio(const char *extensio);
// The suffix and the data-file extension (with its dot) of a REL; null when unknown (message 41 when asked).
const char *DonaSufixRELDeNomREL(const char *rel, int mostra);
const char *DonaExtensioDeNomREL(const char *rel, int mostra);
// The data files of a REL as a new heap array of *n names (freed by the caller with free), also stored in
// *llista; null on failure. rel is a 260-byte buffer that may be edited (flag 2).
NOM_FITXER_REL *LlistaFitxersDadesDeREL(char *rel, char *extensio, NOM_FITXER_REL **llista, uint32_t *n, int flags);
// The data files of a raster REL as a new heap array: 0 from the band keys, 1 derived from the REL's name
// (or an ArcSDE layer), 2 out of memory (message 264).
int LlegeixFitxersBandesDeREL(NOM_FITXER_REL **llista, uint32_t *n, const char *rel);
