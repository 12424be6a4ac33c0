// Data quality (ISO 19115 DQ_DataQuality) as a tree of parameters, indicators and measures, each named by
// a label that is a message of the message tables or a literal text; the catalogue of known quality
// elements; reading, writing, comparing and releasing trees and labels.
#pragma once

#include <cstdint>

#define ETIQUETA_STB_NUMERO 0
#define ETIQUETA_STB_DESCRIPTOR 1
#define ETIQUETA_STB_LITERAL 2

// A message identifier (kind 0), or an owned text: a message descriptor (kind 1) or a literal (kind 2).
struct ETIQUETA_STB {
    uint8_t tipus;
    char *text;          // kinds 1 and 2, owned
    uint16_t IdMissatge; // kind 0
};

#define MIDA_VALOR_MESURA 512
#define MIDA_UNITATS_MESURA 66

struct MESURA_QUALITAT {
    ETIQUETA_STB etiqueta;
    char TipusValor; // 'C' character, 'L' logical, 'N' numeric, 'F' floating point
    char valor[MIDA_VALOR_MESURA];
    char unitats[MIDA_UNITATS_MESURA]; // "?" unknown units
    uint8_t Marca;   // set by the code that adds and merges measures; both set: not written
    uint8_t Marca2;
};

struct INDICADOR_QUALITAT {
    ETIQUETA_STB etiqueta;
    uint32_t nMesures;
    MESURA_QUALITAT *Mesures;
};

struct PARAMETRE_QUALITAT {
    ETIQUETA_STB etiqueta;
    uint32_t nIndicadors;
    INDICADOR_QUALITAT *Indicadors;
};

struct PARAMETRES_QUALITAT {
    uint32_t n;
    PARAMETRE_QUALITAT *Parametres;
};

// One known (parameter, indicator, measure) combination of message identifiers; a row of zeros ends the table.
struct ELEMENT_QUALITAT_CONEGUT {
    uint16_t parametre, indicador, mesura;
};
extern const ELEMENT_QUALITAT_CONEGUT ELEMENTS_QUALITAT_CONEGUTS[];

// ---- Labels ----
// 0, or 1 out of memory (message 264). The label's previous text is released first.
int LlegeixEtiquetaSTB(const char *fitxer, const char *seccio, const char *clau, ETIQUETA_STB *e);
// 0, or 1 when the write failed (message 24) or memory ran out.
int EscriuEtiquetaSTB(const char *fitxer, const char *seccio, const char *clau, const ETIQUETA_STB *e);
// The label's text in the current (or a given) language; kinds 0 and 1 live in the message module's
// result buffer until the next lookup.
const char *DonaTextEtiquetaSTB(const ETIQUETA_STB *e);
const char *DonaTextEtiquetaSTBLlengua(const ETIQUETA_STB *e, int idioma);
// Kind 2 with an empty literal; 1 after message 264.
int InicialitzaEtiquetaSTB(ETIQUETA_STB *e);
// Duplicates the text of kinds 1 and 2; 1 after message 264.
int CopiaEtiquetaSTB(ETIQUETA_STB *desti, const ETIQUETA_STB *origen);
// 0 when their texts are equal ignoring case; 1 otherwise.
int ComparaEtiquetesSTB(const ETIQUETA_STB *a, const ETIQUETA_STB *b);
// 0 when kind and value are the same (exact).
int ComparaEtiquetaSTB(const ETIQUETA_STB *a, const ETIQUETA_STB *b);
void AlliberaEtiquetaSTB(ETIQUETA_STB *e);
// 0 when two names of quality elements are equal ignoring case; a no-break space (the tables keep one after
// "%" so that no text reads as a format) counts as a blank.
int ComparaNomsQualitat(const char *a, const char *b);
// The message identifier a label names (kind 0, or the identifier of a kind 1 descriptor); 0 for none.
uint16_t DonaIdEtiquetaSTB(const ETIQUETA_STB *e);

// ---- Trees ----
// Fills an empty tree from the section; reports its failures itself. 0, or 1 when memory ran out (the
// tree keeps the entries completed).
int LlegeixQualitat(PARAMETRES_QUALITAT *tree, const char *seccio, const char *fitxer);
// Writes the tree, renumbered, and deletes the keys left over. 0, or 1 when a write failed.
int EscriuQualitat(const PARAMETRES_QUALITAT *tree, const char *seccio, const char *fitxer);
// 1 when the trees agree, 0 when they differ.
int ComparaQualitat(const PARAMETRES_QUALITAT *a, const PARAMETRES_QUALITAT *b);
void AlliberaQualitat(PARAMETRES_QUALITAT *tree);
void AlliberaParametreQualitat(PARAMETRE_QUALITAT *p);
void AlliberaIndicadorQualitat(INDICADOR_QUALITAT *ind);
void AlliberaEtiquetaMesura(MESURA_QUALITAT *m);
int IndicadorSenseMesuresAEscriure(const INDICADOR_QUALITAT *ind);
int ParametreSenseMesuresAEscriure(const PARAMETRE_QUALITAT *p);
// Clears both flags of every measure.
void DesmarcaQualitat(PARAMETRES_QUALITAT *tree);

// ---- Measures ----
// The value of the first measure whose three label texts are those (ignoring case); "" when none.
const char *DonaValorMesuraQualitat(const PARAMETRES_QUALITAT *tree, const char *parametre, const char *indicador,
                                    const char *mesura);
// Adds the measure or replaces the value of the one found by its labels. 0 done, 1 out of memory.
int AfegeixMesuraQualitat(PARAMETRES_QUALITAT *tree, const char *parametre, const char *indicador, const char *mesura,
                          char tipus, const char *valor, const char *unitats, uint8_t marca, uint8_t marca2, int forca);
// Adds every measure of the source to the target (with force); both flags from the flag value when given.
int CopiaMesuresQualitat(PARAMETRES_QUALITAT *desti, const PARAMETRES_QUALITAT *origen, const uint8_t *marca);
// Merges the source's measures into the target keeping the larger value. 0.
int FusionaMesuresQualitatMaxim(PARAMETRES_QUALITAT *desti, const PARAMETRES_QUALITAT *origen);

// ---- ISO 19115 data-quality elements and label texts ----
int DonaNumElementDQ(const PARAMETRE_QUALITAT *p, uint32_t i_indicador);
const char *DonaNomElementDQ(const PARAMETRE_QUALITAT *p, uint32_t i_indicador);
// New texts (the caller frees them); null after message 264.
char *DuplicaTextEtiquetaSTB(const ETIQUETA_STB *e);
char *DuplicaTextEtiquetaSTB2(const ETIQUETA_STB *e);
char *DuplicaTextEtiquetaSTBFormat(const ETIQUETA_STB *e);
char *DonaNomIndicadorQualitat(const PARAMETRE_QUALITAT *p, uint32_t i_indicador);
char *DonaNomMesuraQualitat(const PARAMETRE_QUALITAT *p, uint32_t i_indicador, uint32_t i_mesura);
char *DonaNomMesuraIndicador(const INDICADOR_QUALITAT *ind, uint32_t i_mesura);
