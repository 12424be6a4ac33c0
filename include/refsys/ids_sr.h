// Reference-system identifiers: the catalogue identifier (ID_GEODES) that records, REL files and settings
// store, and the official names other software uses ("EPSG:25831", "CRS:84", OGC URNs and addresses of
// the OGC definition service). Conversions between the forms, a system's list of official identifiers,
// the summary that lists show, and the fixed classification of a few well-known identifiers.
// Identifiers come from files and users: every conversion writes at most size - 1 characters and an end,
// and never uses an identifier as a format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "refsys/f_snyder.h"

// The host of the OGC definition service in the addresses made here; input addresses are accepted with
// this host or with "opengis.net" / "www.opengis.net".
extern char HostDefinicionsCRS[128];

// Flags of ConverteixAIdGeodes and ConverteixURLAIdOficial.
#define ID_GEODES_ACCEPTA_CATALEG 1

int ConverteixAIdGeodes(char *id, size_t size, const char *rel, int flags);
int SonMateixSistemaReferencia(const char *a, const char *b, int estricte);
int DonaIdOficialDeIdGeodes(char *id, size_t size, const char *prefix);
int TreuSufixIdOficial(char *id);
int DonaCodiEPSGDeIdGeodes(char *id, size_t size);
int ConverteixIdAURL(char *id, size_t size);
int ConverteixIdEntreClaudators(char *id, size_t size);
int ConverteixURLAIdOficial(char *id, size_t size, int flags);
int ConverteixURNAIdOficial(char *id, size_t size);
int ConverteixIdOficialAURN(char *id, size_t size);

int LlegeixIdsOficials(ID_OFICIAL_SR **llista, uint32_t *n, const char *id_geodes);
int CreaLlistaIdsOficialsEPSG(ID_OFICIAL_SR **llista, uint32_t *n);
// AlliberaLlistaIdsOficials is declared in f_snyder.h.

// Summary flags: RESUM_SR_* of f_snyder.h; flag 0x10 admits output-only systems.
int OmpleResumSistemaReferencia(RESUM_SISTEMA_REFERENCIA *resum, const char *id_geodes, const char *rel,
                                uint32_t flags);

int DonaFusUTMDeIdGeodes(const char *id);
int EsSistemaReferenciaPredefinit(const char *id);
int DonaFamiliaDatumDeIdGeodes(const char *id);
