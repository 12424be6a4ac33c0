// A layer's citation taken from its documentary database: a catalogue of documents (title, alternate
// title, abstract, publisher, authors, file size) reached by SQL over ODBC from the data file that the
// metadata names, for the document that the metadata identifies.
#pragma once

#include <cstdint>

struct METADADES_CAPA;

// Part codes.
#define CITACIO_BD_EXISTEIX 0
#define CITACIO_BD_OMPLE_TOT 1
#define CITACIO_BD_TITOL 2
#define CITACIO_BD_TITOL_ALTERNATIU 3
#define CITACIO_BD_AUTORS 4
#define CITACIO_BD_EDITOR 5
#define CITACIO_BD_RESUM 6
#define CITACIO_BD_MIDA_FITXER 7
#define CITACIO_BD_COMPARA 8

// Fills (or, with code 8, checks against the database) the part of the record that the code names; index
// is that of the alternate title or responsible party for codes 3, 4 and 5. 0 done, 1 done with gaps (a
// value missing, or duplicates accepted), 2 failure. Each call opens its own connection and closes it.
int OmpleCitacioDesDeBDDocumental(uint8_t part, METADADES_CAPA *md, uint32_t index);
