// Conventions shared by the REL readers and writers of the metadata: the languages of the metadata
// ("METADADES" "MDIdiom" and "language"), the shown language, the check that keeps the languages of a
// hierarchy equal, the superior-level slots, the hierarchy-level keys and the "VERSIO" section.
#pragma once

#include <cstdint>
#include <string>

#include "metadata/metadades.h"

#define SECCIO_METADADES_REL "METADADES"
#define SECCIO_VERSIO_REL "VERSIO"
// More codes than this in "language" are refused by the writer.
#define MAX_IDIOMES_LLISTA_MD 127

// Fills the slots and their indexes from "MDIdiom" and chooses the shown slot; always 0.
int LlegeixMDIdiom(const char *rel, IDIOMES_METADADES *idiomes);
// The codes of a list key, each once and known to the language table; null with *n 0 for none. The
// previous array, when given, is reused or freed.
IDIOMA_DADES *LlegeixLlistaIdiomes(uint32_t *n, IDIOMA_DADES *anterior, const char *seccio, const char *clau,
                                   const char *rel);
// Puts the code of every used slot at the slot's position of the language list. 0; 1 out of memory.
int OrdenaIdiomesMetadades(METADADES_CAPA *md);
// Moves item `de` of the list to position `a`. 0; 1 when a position is outside the list.
int MouIdiomaLlista(SECCIO_METADADES *s, uint32_t de, uint32_t a);
// "MDIdiom" from the used slots (deleted when none). 0 written; 1 the write failed.
int EscriuMDIdiom(const char *rel, const METADADES_CAPA *md);
// The codes joined by ","; a heap text the caller frees; null for none.
char *DonaTextLlistaIdiomes(uint32_t n, const IDIOMA_DADES *codis);
// The codes of the used slots joined by ", " (static buffer).
const char *DonaTextIdiomesMDIdiom(const IDIOMES_METADADES *idiomes);
// The slot of an interface language (IDIOMA_CATALA, IDIOMA_ANGLES, IDIOMA_CASTELLA), else the shown slot.
int DonaSlotIdiomaInterficie(const METADADES_CAPA *md, int idioma);
// "hierarchyLevel" and "hierarchyLevelName". 0; 1 when a write failed.
int EscriuNivellJerarquic(const char *rel, const METADADES_CAPA *md);
// "VersMetaDades" 5 and "SubVersMetaDades" 0: 1 when both were written, else 0.
int EscriuVersioMetadades(const char *rel);
// Allocates the four superior-level slots (names and records). 0; 1 out of memory (message 264).
int CreaBlocsJerarquia(METADADES_CAPA *md);
// Keeps the languages of a superior level equal to those of the Multiseries: 0 go on; 5 out of memory;
// 6 the user stopped. The record stays the caller's in every case.
int ComprovaIdiomesNivellsJerarquics(METADADES_CAPA *md, IDIOMES_METADADES *nivell, unsigned id_nom_nivell);
// 1 for a word meaning unknown ("unknown", "desconegut", ...).
int EsTextDesconegut(const char *text);

// Reading and writing helpers shared by the section readers and writers.
// A key's value (default when absent or blank), trimmed at both ends, cut to mida - 1.
void LlegeixClauMD(const char *rel, const char *seccio, const char *clau, const char *per_defecte, char *buffer,
                   uint32_t mida);
// EscriuClauMD: rel/metadades_capa.h.
// A name from one of the REL's keys composed with the REL's folder ("." and ".." resolved) and made
// absolute; the composed name when it cannot be made absolute, the value itself when it cannot be composed.
std::string CamiAbsolutDesDeRelMD(const char *rel, const char *valor);
// TextRealMD: rel/metadades_capa.h.
// Shows message 398 for a wrong value of a key.
void MostraValorErroniMD(const char *valor, const char *clau, const char *seccio, const char *rel);
