// What the section steps of the DIMAP reader share: the state of one reading, the element lookup with its
// reports of missing and repeated elements, numbers in texts and notes in the technical comments.
#pragma once

#include <cstddef>
#include <cstdint>

#include "general/docxml.h"

struct METADADES_CAPA;

// Element texts are read into buffers of this size.
#define MIDA_TEXT_DIMAP 512

// How an element is required: not at all, reported when missing, or reported and the reading ended.
enum REQUERIMENT_DIMAP { DIMAP_OPCIONAL = 0, DIMAP_REQUERIT = 1, DIMAP_REQUERIT_FINAL = 2 };

// Band rows of the instruments whose bands the document names (PAN, XS1, XS2, XS3, SWIR).
struct FILA_INSTRUMENT_DIMAP {
    double MinimumWavelength, MaximumWavelength, resolucio;
};
struct TAULA_INSTRUMENT_DIMAP {
    uint32_t nFiles;
    FILA_INSTRUMENT_DIMAP fila[5];
};

// One reading: the document's path for messages, the lineage process added by Production (-1 none), and
// the band table chosen by the instrument of the first source (null none). Reset by each reading.
struct ESTAT_LECTURA_DIMAP {
    const char *fitxer;
    int32_t ProcesProduccio;
    const TAULA_INSTRUMENT_DIMAP *TaulaInstrument;
};
extern ESTAT_LECTURA_DIMAP EstatLecturaDIMAP;

// The occurrences of a section anywhere in the document, or of a child below the first occurrence of its
// parent (a null parent finds nothing, silently). Null when none.
LLISTA_NODES_XML *CercaSeccionsDIMAP(DOM_XML *document, const char *nom);
LLISTA_NODES_XML *CercaFillsDIMAP(NODE_XML *pare, const char *nom);
// The first occurrence of the list, reporting a missing required element (message 463) or a repeated one
// (464 and 465) under message 462; the result becomes 1, or 2 for DIMAP_REQUERIT_FINAL when missing. The
// list is released.
NODE_XML *PrimeraOcurrenciaDIMAP(LLISTA_NODES_XML *llista, const char *cami, REQUERIMENT_DIMAP requeriment,
                                 int *resultat);
// Lookups with the checks above, of a section and of a child of a node.
NODE_XML *CercaSeccioDIMAP(DOM_XML *document, const char *nom, REQUERIMENT_DIMAP requeriment, int *resultat);
NODE_XML *CercaFillDIMAP(NODE_XML *pare, const char *nom, const char *cami, REQUERIMENT_DIMAP requeriment,
                         int *resultat);
// The text of a node in the internal code page; false (and nothing to use) for a missing node or a text
// that cannot be converted.
bool TextNodeDIMAP(NODE_XML *node, char *text, size_t mida);
// A child's text in one call: false when it is missing (reported as above) or unreadable.
bool TextFillDIMAP(NODE_XML *pare, const char *nom, const char *cami, REQUERIMENT_DIMAP requeriment,
                   int *resultat, char *text, size_t mida);
// A text that the base library classifies as an integer or a real number and that reads as one.
bool LlegeixRealDIMAP(const char *text, double *valor);
bool LlegeixEnterDIMAP(const char *text, long *valor);
// Message 462 with the document's path, a line break and the rest: one error box.
void MostraErrorContingutDIMAP(const char *resta);
// A line of the record's technical comments (first language slot).
void AfegeixNotaDIMAP(METADADES_CAPA *md, const char *nota);
// A date and time that can exist (month, day of the month, hour, minute, second, hundredths): a text of
// digits can spell one that cannot, which is never stored.
struct DATA_HORA;
bool DataHoraPossibleDIMAP(const DATA_HORA &h);
// The record's band count: 1 without a band table.
uint32_t NombreBandesDIMAP(const METADADES_CAPA *md);
