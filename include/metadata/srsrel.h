// The reference-system sections of a REL: "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL" and ":VERTICAL" with their
// quality subsections, read into and written from the SRH_CAPA and the vertical part of a record; the
// default systems offered when a file gives none, and the text that names a record's units.
#pragma once

#include "metadata/metadades.h"

#define SECCIO_SRH_REL "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL"
#define SECCIO_SRH_QUALITAT_REL "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:QUALITY"
#define SECCIO_SRV_REL "SPATIAL_REFERENCE_SYSTEM:VERTICAL"
#define SECCIO_SRV_QUALITAT_REL "SPATIAL_REFERENCE_SYSTEM:VERTICAL:QUALITY"
#define NOM_SRH_SENSE_GEOREF "Grafic-Talvera"

// Read flag: build the system of a cartographic record.
#define LLEGEIX_MD_CREA_SR 0x10
// Result bit: the system could not be built.
#define LLEGEIX_MD_SR_NO_CREAT 0x20

// The three keys that define a system. 0; 1 for a null SRH_CAPA.
int LlegeixSRHCapa(const char *rel, const char *seccio, const char *definicio_defecte, SRH_CAPA *srh,
                   int sense_georef_permes);
// 0; LLEGEIX_MD_SR_NO_CREAT. A REL of no metadata version 4 or later takes the system from its first
// data file's documentation header: 6 when it has no data file or that file is not there, 5 when the
// header cannot be read.
int LlegeixSistemesReferenciaMetadades(const char *rel, METADADES_CAPA *md, int flags);
// 0; 1 when a write failed or an argument is null.
int EscriuSRHCapa(const char *rel, const char *seccio, int tipus_defecte, const SRH_CAPA *srh, int sense_georef_permes,
                  int esborra);
// 0; 1 on any failure.
int EscriuSistemesReferenciaMetadades(const char *rel, METADADES_CAPA *md);
struct DOC_VECTOR;
// The horizontal system of a record from a vector documentation header: "plane" (local) and
// "Grafic-Talvera" (no georeference) with the header's units, any other name a catalogue system whose
// catalogue units win over the header's (message 1625 when they differ); unknown units are "?". The
// header's resolution and positional error too; the vertical units become empty.
void AssignaSRHDesDeDocVector(const DOC_VECTOR *doc, METADADES_CAPA *md);
// The parameter file's default system.
void AssignaSRHDeParametres(METADADES_CAPA *md);
// The default system, offering "lat/long-WGS84" first when asked.
void AssignaSRHPerDefecte(METADADES_CAPA *md, int pregunta);
// The units text of a record (at most 65 characters) in out, or in a static buffer when out is null.
char *DonaUnitatsSRHMetadades(char *out, const METADADES_CAPA *md, const char *rel);
// 1 when the kind is cartographic.
int EsSRHCartografic(const METADADES_CAPA *md);
