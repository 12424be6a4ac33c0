// The reference system of a shapefile's ".prj" file: the well-known text is recognised by a fixed list of
// substrings and parameters (not parsed as a grammar) and turned into the catalogue's identifier.
#pragma once

#include <cstddef>

// Results of ReconeixSistemaReferenciaPrj.
#define PRJ_RECONEGUT 0
#define PRJ_NO_RECONEGUT 1
#define PRJ_PROJECCIO_MUNDIAL 2 // a world projection the catalogue has no identifier for (Eckert IV)

// id: at least 80 bytes. 0 recognised, 1 not recognised or no file, 2 Eckert IV (id empty).
int ReconeixSistemaReferenciaPrj(const char *prj, char *id);
// The ".prj" beside any file of a shapefile's set; a missing .prj leaves id as it was, an unrecognised one
// empties it. A blank path does nothing.
void DonaSistemaReferenciaShp(const char *cami, char *id);
// projeccio and datum: at least 80 bytes each. True when the text was recognised.
bool ReconeixProjeccioIDatumWKT(char *projeccio, char *datum, const char *wkt);
// 1 found (valor set), 0 not found.
int LlegeixParametrePrj(const char *prj, const char *parametre, char *valor, size_t mida);
// 1 found; 0 not found (valor emptied).
int ValorParametreWKT(const char *wkt, const char *parametre, char *valor, size_t mida);
// n is 2 or 3; zona at least 4 bytes. 1 found, 0 not found.
int DonaZonaUTMPrj(const char *linia, const char *seguent, int n, const char *clau, char *zona);
