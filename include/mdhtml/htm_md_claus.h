// Key resolution of the metadata documents: the record-level keys (ValorClauMetadades), the keys of table
// and field blocks (ValorClauTaulaCamp) and the quality-report keys. Every result is a text the caller
// releases with AlliberaValorMD: a new heap text or the shared empty text. Values that are not markup
// come back escaped for the output kind (1 HTML, 2 XML).
#pragma once

#include <cstddef>
#include <cstdint>

struct METADADES_CAPA;
struct BD_TAULA;
struct PARAMETRE_QUALITAT;
struct PARAMETRES_QUALITAT;

// Quality kinds (TipusQualitat).
#define QUALITAT_MD_HORITZONTAL 1
#define QUALITAT_MD_CAMP_PRINCIPAL 2
#define QUALITAT_MD_CAMP 4
#define QUALITAT_MD_VERTICAL 16
#define QUALITAT_MD_TEMPORAL 32
// The band index that names the layer itself.
#define BANDA_CAPA_MD 0xFFFF

char *ValorClauMetadades(const char *Clau, const METADADES_CAPA *Metadades, const char *NomFitxerDades,
                         uint32_t Index1, uint32_t Index2, uint32_t Index3, uint32_t Index4,
                         const char *ParamClauText, int OpcioClaus, const char *TitolErrors, uint8_t TipusSortida,
                         int LlenguaMissatges, uint32_t IndexLlengua, uint8_t TipusQualitat, char **BufferTreball,
                         uint32_t *MidaBufferTreball);
// The keys of the lineage and distribution family and the last answer of the chain: a key that no family
// knows yields its own text. *ValorSenseEscapar is set for markup.
char *ValorClauDistribucioILlinatge(const char *Clau, const METADADES_CAPA *Metadades, const char *NomFitxerDades,
                                    uint32_t Index1, uint32_t Index2, uint32_t Index3, uint32_t Index4,
                                    const char *ParamClauText, int OpcioClaus, const char *TitolErrors,
                                    uint8_t TipusSortida, int LlenguaMissatges, uint32_t IndexLlengua,
                                    uint8_t TipusQualitat, int *ValorSenseEscapar);
char *ValorClauTaulaCamp(const char *Clau, const BD_TAULA *Taula, uint32_t IndexCamp,
                         const PARAMETRE_QUALITAT *ParametreQualitat, uint32_t IndexIndicador, uint32_t IndexMesura,
                         int AmbAncores, const char *TitolErrors, uint8_t TipusSortida, int LlenguaMissatges,
                         uint32_t IndexLlengua, uint8_t TipusContingutCobertura);

// The quality tree of a kind: the layer's (band BANDA_CAPA_MD) or a band's horizontal or temporal list, a
// field's list of the main table (kinds 2 and 4), the vertical list; null for anything else.
const PARAMETRES_QUALITAT *DonaQualitatPerTipus(const METADADES_CAPA *md, uint8_t tipus, uint32_t banda);

// The identity that anchors print for an object: a number given in order of first use within the document
// run, so that a document is the same bytes on every run and platform.
const char *DonaIdentitatAncoraMD(const void *objecte, char *text, size_t mida);
