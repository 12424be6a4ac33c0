// Helpers of raster layers described by a REL: band numbers, the bands of each file, and joining files into a
// multiband layer; with the cell sizes (rel/mides_cella.h).
#pragma once

#include <cstdint>

#include "rel/mides_cella.h"

struct BD_GENERICA;
struct DESCRIPCIO_BANDA;
struct METADADES_CAPA;

// The band's number: the leading digits of its name without extension, else its position plus 1.
int32_t DonaNumeroBanda(const DESCRIPCIO_BANDA *banda, uint32_t posicio);
// The same for band i of a layer; band 8A of Sentinel-2A's MSI is numbered 13, after band 12.
int32_t DonaNumeroBandaDeCapa(const METADADES_CAPA *md, uint32_t i);
// 1 when one of the REL's band files is the data file.
int RELDocumentaFitxer(const char *fitxer, const char *rel);
// The number of distinct band files.
uint32_t CompteFitxersDiferents(const BD_GENERICA *bd);
// Keeps the bands of band p's file (renamed to nou when given): 0, or 1 out of memory.
int RestringeixBandesAUnFitxer(METADADES_CAPA *md, const char *nou, uint32_t p);
// Removes band p and the bands of its file: 0, or 1 for a position beyond the bands or out of memory.
int EliminaBandesDeFitxer(METADADES_CAPA *md, uint32_t p);
// 1 for a file that may be a band of a multiband layer; 0 after an error box with the caption.
int EsFitxerBandaAcceptable(const char *fitxer, const char *titol);
// Copies the source's bands into the target, with keys and names made free: the number added, or -1.
int32_t AfegeixBandesAMetadades(METADADES_CAPA *desti, const METADADES_CAPA *origen, const char *titol, uint32_t *n);
// The REL path (in and out, MAX_PATH) given a name not in use, keeping its suffix letter and extension.
void FaNomRELUnic(char *rel);
// Joins the files' bands to the layer and writes it: 0 done or declined, 1 failure. The files' own RELs
// are deleted only once the layer's REL is written.
int AfegeixFitxersARELMultibanda(METADADES_CAPA *md, const char *rel, uint32_t n, const char *const *fitxers,
                                 int versio, int pregunta, const char *titol);
// Gives the bands at the positions (or, when they are all the files or all but one, every file) RELs of
// their own and writes what remains: 0 done, 1 failure. A band file whose REL would lie outside the
// multiband REL's folder is not separated.
int SeparaBandesDeRELMultibanda(METADADES_CAPA *md, const char *rel, uint32_t n, const uint32_t *posicions, int versio,
                                const char *titol);
// The same by files (n -1: every file) of the REL's description: 0 done or nothing to do, 1 failure.
int SeparaFitxersDeRELMultibanda(const char *rel, int32_t n, const char *const *fitxers);
// A multiband REL made (or, with a REL, extended with flag 1 or replaced with flag 2) from the files: 0
// done, 1 failure. The files' own RELs go only once the multiband REL is written.
int CreaRELMultibanda(const char *rel, uint32_t n, const char *const *fitxers, int flags);
