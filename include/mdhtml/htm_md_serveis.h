// What the template engine and the key resolution take from the formatting helpers, the value getters and
// the sufficiency check of the metadata-document module, declared once under their own names.
#pragma once

#include <cstdint>

struct METADADES_CAPA;
struct IDIOMES_METADADES;

// Getter results: a new heap text, or the shared empty text (never freed).
char *CopiaValorMD(const char *text);
void AlliberaValorMD(char *text);
// The text escaped for the output kind (1 HTML, 2 XML, other kinds untouched); may reallocate the argument.
// The shared empty text after message 264.
char *EscapaTextPerSortida(char *text, uint8_t TipusSortida);
// The message language (0 Catalan, 1 English, 2 Spanish) for the texts written in a language slot.
int DonaLlenguaMissatgesMD(const IDIOMES_METADADES *idiomes, int slot);
// "vector", "grid", "tin" (name form) or their readable names; empty without a main table.
char *DonaTipusRepresentacioEspacial(const METADADES_CAPA *md, const char *NomFitxerDades, int OpcioClaus,
                                     int llengua, int llegible);
// The sufficiency check of a record for an XML profile (0, 1 or 2) with its report: 1 sufficient, 0 not.
int AvisaMDSuficientsXML(const METADADES_CAPA *md, const char *TitolErrors, int IndexLlengua, int linia_idioma,
                         int perfil, const char *NomFitxerDades, int OpcioClaus);
