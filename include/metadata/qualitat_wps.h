// The process description that a program of the suite may ship beside its executable, in the response
// format of a WPS 1.0 DescribeProcess ("ProcessDescriptions"): finding the file in the user's language,
// choosing the variant that fits a recorded run, and mapping the run's parameters to the description's
// inputs and outputs (units, kind of value, direction), both ways.
#pragma once

#include <cstddef>
#include <cstdint>

#include "general/docxml.h"

struct PROCES_LLINATGE;
struct PARAMETRE_PROCES;

// The prefix of the identifiers of the process descriptions that apply to programs of the suite.
#define PREFIX_DESCRIPCIO_WPS "Talvera:"
// Identifiers and titles are read cut to this many characters.
#define MAX_TEXT_WPS 511

// out (260 bytes) := the program path with the description's extension (".wus" English, ".wes" Spanish,
// ".wca" otherwise), without a last folder "\NT" when the file is not there. 0 the file exists, 1 not.
int DonaNomDescripcioWPS(char *out, const char *programa);
// 1 when the program has a description file, else 0.
int ExisteixDescripcioWPS(const char *programa);
// 0 when the description exists and loads as XML; else 1 with the document empty. The caller releases
// the document (AlliberaDocumentXML).
int ObreDescripcioWPS(DOCUMENT_XML *document, const char *programa);
// The first "ProcessDescription" whose condition fits the process's parameters, or null.
NODE_XML *CercaDescripcioProcesWPS(DOCUMENT_XML *document, const PROCES_LLINATGE *proces);
// The index in the list of inputs and outputs of the parameter's node, or -1.
int CercaEntradaSortidaWPS(const LLISTA_NODES_XML *llista, const PARAMETRE_PROCES *parametre);
// The parameter's input or output node of a process description (or null), or null.
NODE_XML *DonaEntradaSortidaWPS(NODE_XML *descripcio, const PARAMETRE_PROCES *parametre);
// Units into unitats (at most mida - 1 characters; null: not read), kind into *tipus, direction into
// *sentit (when a parameter is given or *sentit is not 0 on entry), and with a default pointer and a kind
// other than 'S', a new text with the default value (or null).
void LlegeixTipusParametreWPS(NODE_XML *descripcio, NODE_XML *node, const PARAMETRE_PROCES *parametre,
                              char *unitats, size_t mida, char *tipus, uint8_t *sentit, char **defecte);
// The index of the input or output whose identifier is the name (a leading "/" dropped), or -1; when that
// node's title begins with "Param", the name (mida bytes) becomes the title.
int DonaNomPosicionalWPS(char *nom, size_t mida, NODE_XML *descripcio);
// The index of the input or output whose positional title is the name, the name becoming its identifier;
// or -1 with a "/" put before the name (cut to mida - 1 characters).
int DonaNomParametreWPS(char *nom, size_t mida, NODE_XML *descripcio);
// A new text: the process's purpose, else the "ows:Abstract" of the description that fits it; or null.
char *DonaDescripcioProces(const PROCES_LLINATGE *proces);
