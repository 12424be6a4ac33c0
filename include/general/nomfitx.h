// File-name checks and display forms: allowed characters, reserved device names, 8.3 names and their
// long forms, long-name support of a folder, network paths, shortened paths for display, the long-path
// note, wildcard matching and the canonical spelling of the extensions the library knows.
#pragma once

#include <cstddef>
#include <cstdint>

int EsCaracterValidNomFitxer(int c);
int EsCaracterValidPatro(int c);
int EsCaracterValidCami(int c);
// 1 (after message 102) when the file's name without extension is a reserved device name.
int EsNomReservatDispositiu(const char *path);
int EsNomFitxerValid(const char *name);
// Trims the path and removes its quotes in place; 1 when it is well formed and exists.
int EsCamiValidExistent(char *path, int extension_required);
bool SubstitueixCaractersNoValids(char *name, const char *replacement);
int EsNomCurt83(const char *path);
// In place, 260 bytes.
char *DonaNomCurt(char *path);
char *ExpandeixNomsCurts(char *path);
int ExisteixAmbNomPropi(const char *path);
bool AdmetNomsLlargs(const char *folder);
bool PotSerCamiDeXarxa(const char *path);
// In place: at most max_length characters (-1: unchanged), with "[...]" for what is left out.
char *EscurcaCamiPerMostrar(char *path, int16_t max_length);
char *AfegeixAvisCamiLlarg(const char *path, char *text, size_t size);
// '*' any run of characters (separators included), '?' one character, each pair of characters compared as
// `plega` folds them; never exponential (at most the text's length times the pattern's). With `punt_estrella`, a final "*.*" also
// matches what has no dot.
bool CoincideixComodins(const char *text, const char *patro, char (*plega)(char), bool punt_estrella = false);
// Wildcards '*' and '?', case ignored, several patterns separated by ';'. 1 match, 0 no match.
int CoincideixAmbPatro(const char *path, const char *pattern);
// 0 a same as b or c, 1 b same as c, -1 all different.
int ComprovaTresFitxersDiferents(const char *a, const char *b, const char *c);
// ".dbf", "T.rel", ... or "" for an extension the library does not know.
const char *DonaExtensioNormalitzada(const char *extension);
