// Quality and lineage, responsible parties, on-line resources and message labels, in the least form that
// the metadata record and the table engine need: their records, release, copy and comparison. Reading
// and writing their REL sections comes with the rest of the module.
//
// The quality parameters of a field or a record: the full tree of parameters, indicators and measures is
// kept flat here (one entry per measure).
#pragma once

#include <cstdint>

#include "dbf/text4ll.h"
#include "general/datahora.h"

struct METADADES_CAPA;

struct MESURA_QUALITAT {
    char *parametre;  // heap texts, possibly null
    char *indicador;
    char *mesura;
    double valor;     // numeric measure
    uint8_t Marca;    // taken over from another record
    uint8_t MarcaOrigen;
};

struct PARAMETRES_QUALITAT {
    uint32_t n;
    MESURA_QUALITAT *mesures; // heap array of n
};

// Merges every measure of the source into the destination (a measure with the same three names is
// replaced); an empty destination gets a copy. 0 done, 1 out of memory (message 264). The third
// argument is kept for the callers and not used here.
int CopiaMesuresQualitat(PARAMETRES_QUALITAT *dest, const PARAMETRES_QUALITAT *src, const void *flag);
// Non-zero when both trees hold the same measures (names equal; values within 25 float epsilons,
// relative), 0 when they differ.
int ComparaQualitat(const PARAMETRES_QUALITAT *a, const PARAMETRES_QUALITAT *b);
// Frees every measure; the count becomes 0.
void AlliberaQualitat(PARAMETRES_QUALITAT *tree);
// Clears the marks of every measure.
void DesmarcaQualitat(PARAMETRES_QUALITAT *tree);
// Reads the tree of a quality section ("Parameter" i, "Indicator" j, "Measure" k and the measure's
// "ResultValue") into an empty tree; an absent section gives an empty tree. 0; 1 out of memory.
int LlegeixQualitat(PARAMETRES_QUALITAT *tree, const char *seccio, const char *fitxer);
// Writes the tree into its section, numbered afresh; an empty tree clears the section. 0; 1 when a write
// failed.
int EscriuQualitat(const PARAMETRES_QUALITAT *tree, const char *seccio, const char *fitxer);

#include "metadata/qualitat_organisme.h"

// ---- Labels: a literal or a message ----

#define ETIQUETA_STB_NUMERO 0
#define ETIQUETA_STB_DESCRIPTOR 1
#define ETIQUETA_STB_LITERAL 2

struct ETIQUETA_STB {
    uint8_t tipus;
    char *text;         // kinds 1 and 2, owned
    uint16_t IdMissatge; // kind 0
};

// Kind 2 with an empty literal; 1 after message 264.
int InicialitzaEtiquetaSTB(ETIQUETA_STB *e);
// Duplicates the text of kinds 1 and 2; 1 after message 264.
int CopiaEtiquetaSTB(ETIQUETA_STB *desti, const ETIQUETA_STB *origen);
void AlliberaEtiquetaSTB(ETIQUETA_STB *e);
int ComparaEtiquetaSTB(const ETIQUETA_STB *a, const ETIQUETA_STB *b);

// ---- Lineage ----

#define MIDA_NOM_PARAMETRE_PROCES 21

struct PARAMETRE_PROCES {
    char nom[MIDA_NOM_PARAMETRE_PROCES];
    double valor;
};

struct PROCES_LLINATGE {
    uint32_t nOrganismes;
    DADES_ORGANISME *Organismes;
    char *LiniaComanda;    // owned
    char *DescripcioProgramari;
    PERIODE data;
    uint32_t nParametres;
    PARAMETRE_PROCES *Parametres;
    uint8_t Marca;
    uint8_t Origen;
};

struct FONT_LLINATGE {
    TEXT_4_LLENGUES description;
    uint8_t Marca;
    uint8_t Origen;
};

struct LLINATGE {
    TEXT_4_LLENGUES statement;
    uint8_t MarcaStatement;
    TEXT_4_LLENGUES statement2;
    uint8_t MarcaStatement2;
    uint32_t nProcessos;
    PROCES_LLINATGE *Processos;
    uint32_t nFonts;
    FONT_LLINATGE *Fonts;
};

void AlliberaProcessosLlinatge(PROCES_LLINATGE **processos, uint32_t *n);
void AlliberaLlinatge(LLINATGE *ll);
// 0 done; 1 after message 264, with the destination left empty.
int CopiaLlinatge(LLINATGE *desti, const LLINATGE *origen, int flags);
// 0 when equal.
int ComparaLlinatge(const LLINATGE *a, const LLINATGE *b, int flags);
void DesmarcaLlinatge(LLINATGE *ll);
