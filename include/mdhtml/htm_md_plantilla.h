// The template engine of the metadata documents: a template (literal text with key markers, conditional
// regions and repeated blocks written as comments) expanded for one metadata record into the text of an
// HTML page or an ISO 19139 XML document, and the writing of that text to a file with the pictures of the
// thematic tree beside it.
#pragma once

#include <cstdint>

struct METADADES_CAPA;

// The longest template line, its line break included.
#define MAX_LINIA_PLANTILLA_MD 655338u
// Tables associated with tables are described down to this depth; a deeper or cyclic association stops
// the document.
#define MAX_NIVELLS_TAULES_MD 99

// *Informe (when given) is set to null at the start and takes the report of the sufficiency check as a
// global block that the caller releases with AlliberaMemoriaGlobal.
// The document text (heap, the caller frees it), or null: a failure already reported, an orderly stop for
// insufficient metadata, or a template that produced nothing.
char *ExpandeixPlantillaMD(const METADADES_CAPA *Metadades, const char *NomPlantilla, const char *NomFitxerDades,
                           int AvaluaCondicionals, const char *ParamClauText, int OpcioClaus, const char *TitolErrors,
                           int IndexLlengua, int IconesAmbCami, int Continua,
                           char **Informe);

// Expands and writes the document: 0 done, 1 failed (reported). The document's lines end in CR LF on every
// platform, whatever the template's line ends.
int EscriuDocumentMD(const METADADES_CAPA *Metadades, const char *NomDocument, const char *NomPlantilla,
                     const char *NomFitxerDades, int AvaluaCondicionals, const char *ParamClauText, int OpcioClaus,
                     const char *TitolErrors, int IndexLlengua, int IconesAmbCami, int Continua,
                     char **Informe);
// The twelve pictures of the thematic tree copied from the template folder beside the document, when the
// latest document of this thread received a tree: 0 done or nothing to do, 1 a copy failed.
int CopiaIconesMD(const char *NomDocument);
// Removes those pictures from the document's folder; always 0.
int EsborraIconesMD(const char *NomDocument);
// The largest number of decimals that the four values need (the last three count when not 0.0).
int DonaMaxDecimals4Valors(double a, double b, double c, double d);
