// XML documents: a document handle opened from a local file, from a URL (downloaded first to a temporary
// copy) or from a text; getters and setters of names, texts and attributes; selection of nodes by XPath;
// writers of elements and attributes in the order a schema wants; the XML declaration; XSL
// transformations; and text helpers for XML. The tree is libxml2's; texts cross in the internal code page.
//
// Documents come from outside: they are parsed with network access and external entities off, within
// libxml2's limits (no entity expansion bomb), and style sheets may read local files but nothing from the
// network, and write nothing.
#pragma once

#include <cstddef>
#include <cstdint>

struct DOM_XML;                    // a parsed document
typedef struct _xmlNode NODE_XML;  // any node of a document
struct LLISTA_NODES_XML;           // the nodes of a selection

struct DOCUMENT_XML {
    DOM_XML *DocumentDOM;
    int32_t EsCopiaTemporal;
    char *NomFitxerLocal;
    NODE_XML *NodeArrel;
};

struct ATRIBUT_XML {
    char Prefix[512];
    char Nom[50];
    const char *Valor; // null or blank: the attribute is removed
};

typedef char NOM_ORDRE_XML[50]; // one entry of an element order table

// Flags of the selection operations.
#define XML_INFORMA_NO_TROBAT 1
#define XML_INFORMA_MEMORIA 2
#define XML_DONA_NOM 4
// Flags of ObreDocumentXML.
#define XML_MOSTRA_ERROR_PARSER 1
#define XML_VALIDA 2
#define XML_PREGUNTA_SENSE_VALIDAR 4

// Document.
void InicialitzaDocumentXML(DOCUMENT_XML *document);
int ObreDocumentXML(DOCUMENT_XML *document, const char *cami, const char *text, char *text_error, int flags);
void AlliberaDocumentXML(DOCUMENT_XML *document);
int DesaDocumentXML(DOM_XML *document, const char *cami);
int DonaArrelDocumentXML(DOM_XML *document, NODE_XML **node, int flags);
void MostraErrorParserXML(DOM_XML *document, char *text_error);

// Nodes and lists belong to their document: releasing them only forgets them.
void AlliberaNodeXML(NODE_XML **node);
void AlliberaLlistaNodesXML(LLISTA_NODES_XML **llista);
uint32_t DonaNombreNodesXML(const LLISTA_NODES_XML *llista);
NODE_XML *DonaNodeLlistaXML(const LLISTA_NODES_XML *llista, uint32_t i);
// The document a node belongs to.
DOM_XML *DonaDocumentNodeXML(NODE_XML *node);

// Getters.
int CopiaNomNodeXML(NODE_XML *node, char *sortida, size_t mida);
int CopiaTextNodeXML(NODE_XML *node, char *sortida, size_t mida);
int DonaNomBaseNodeXML(NODE_XML *node, char *sortida, size_t mida);
int DonaNomNodeXML(NODE_XML *node, char **sortida);
int DonaTextNodeXML(NODE_XML *node, char **sortida);
int DonaPrefixNodeXML(NODE_XML *node, char *sortida);
int LlegeixAtributXML(NODE_XML *element, const char *nom, char *sortida, size_t mida);
int DonaPareNodeXML(NODE_XML *node, NODE_XML **pare, int flags);
int DonaFillElementXML(NODE_XML *node, NODE_XML **fill, uint32_t index, int flags);
int DonaTextXMLNode(NODE_XML *node, char **sortida, int flags);

// Setters.
int PosaTextNodeXML(NODE_XML *node, const char *text);
int InsereixNodeXML(NODE_XML *pare, NODE_XML *nou, NODE_XML *referencia);
int SubstitueixNodeXML(NODE_XML *pare, NODE_XML *antic, NODE_XML *nou);
int ClonaNodeXML(NODE_XML *node, NODE_XML **clon, int profund);
int EsborraFillXML(NODE_XML *pare, NODE_XML *fill);

// Selection by XPath, from a node or from the document.
int SeleccionaNodeXML(NODE_XML *node, NODE_XML **sortida, const char *cami, int flags);
int HiHaNodesXML(NODE_XML *node, LLISTA_NODES_XML **llista, const char *cami, int flags);
int LlegeixTextNodeXML(NODE_XML *node, char *sortida, size_t mida, const char *cami, int flags);
int LlegeixTextNodeXMLAlloc(NODE_XML *node, char **sortida, const char *cami, int flags);
int LlegeixTextsNodesXML(NODE_XML *node, char ***textos, uint32_t *n, const char *cami, int flags);
int SeleccionaNodeXML(DOM_XML *document, NODE_XML **sortida, const char *cami, int flags);
int HiHaNodesXML(DOM_XML *document, LLISTA_NODES_XML **llista, const char *cami, int flags);
int LlegeixTextNodeXML(DOM_XML *document, char *sortida, size_t mida, const char *cami, int flags);
int LlegeixTextNodeXMLAlloc(DOM_XML *document, char **sortida, const char *cami, int flags);
int LlegeixTextsNodesXML(DOM_XML *document, char ***textos, uint32_t *n, const char *cami, int flags);
int EsborraNodesXML(NODE_XML *node, const char *cami, int *esborrat);
// Any XPath on a document: a node set gives the text of each node, a number, a text or a truth gives one
// text. At most max_resultats texts, each cut to max_llargada bytes; the evaluation has a bounded amount
// of work. 0 done (*resultats a heap array of heap texts,
// null when none; free each text and the array), 1 the query failed or went over a bound, 9 out of memory.
int AvaluaXPathDocumentXML(DOCUMENT_XML *document, const char *xpath, char ***resultats, uint32_t *n,
                           uint32_t max_resultats, size_t max_llargada);

// Writers.
int CreaElementXML(DOM_XML *document, const char *nom, const char *prefix, NODE_XML **node);
int CreaAtributXML(DOM_XML *document, const char *nom, const char *prefix, NODE_XML **node);
int AfegeixAtributXML(DOM_XML *document, NODE_XML *element, const char *nom, const char *prefix, const char *valor);
int EsborraAtributXML(NODE_XML *element, const char *nom, const char *prefix);
int EscriuAtributXML(const ATRIBUT_XML *atribut, NODE_XML *element, DOM_XML *document);
int EsborraElementXMLSiBuit(NODE_XML *pare, const char *nom, const char *valor, const char *prefix, int mante);
int DonaReferenciaOrdreXML(NODE_XML **referencia, NODE_XML *pare, const char *nom, const char *prefix, uint32_t n,
                           const NOM_ORDRE_XML *ordre);
int EscriuElementXML(const char *nom, const char *prefix, const char *valor, const ATRIBUT_XML *atributs,
                     uint32_t n_atributs, NODE_XML *pare, DOM_XML *document, int mante, uint32_t n_ordre,
                     const NOM_ORDRE_XML *ordre);
int AfegeixElementXML(NODE_XML **nou, const char *nom, const char *prefix, const char *valor,
                      const ATRIBUT_XML *atributs, uint32_t n_atributs, NODE_XML *pare, DOM_XML *document,
                      uint32_t n_ordre, const NOM_ORDRE_XML *ordre);
int EscriuNodeXML(NODE_XML *node, const char *valor, const ATRIBUT_XML *atributs, uint32_t n_atributs,
                  DOM_XML *document);
int EscriuElementXMLDosNivells(const char *nom_extern, const char *prefix_extern, const char *nom_intern,
                               const char *prefix_intern, const char *valor_intern, const ATRIBUT_XML *atributs,
                               uint32_t n_atributs, NODE_XML *pare, DOM_XML *document, int mante, uint32_t n_ordre,
                               const NOM_ORDRE_XML *ordre);
int AfegeixElementXMLDosNivells(NODE_XML **intern, const char *nom_extern, const char *prefix_extern,
                                const char *nom_intern, const char *prefix_intern, const char *valor_intern,
                                const ATRIBUT_XML *atributs, uint32_t n_atributs, NODE_XML *pare, DOM_XML *document,
                                uint32_t n_ordre, const NOM_ORDRE_XML *ordre);
// The qualified name of a name and a prefix (a new heap text).
char *DonaNomQualificatXML(const char *nom, const char *prefix);

// The XML declaration.
int DonaDeclaracioXML(DOM_XML *document, NODE_XML **node, int flags);
int DonaTextDeclaracioXML(DOM_XML *document, char **text, int flags);
int DonaCodificacioXML(DOM_XML *document, char *sortida, size_t mida, int flags);
int PosaDeclaracioXML(DOM_XML *document, const char *dades, int flags);

// Whole documents.
int TransformaXMLAmbXSL(char **sortida, const char *xml, const char *xsl, int flags);
int DonaTextXMLFitxer(char **sortida, const char *xml, int flags);

// Text helpers.
size_t MidaTextXMLEscapat(const char *text);
int EscapaTextXMLCompletEnLloc(char *text, size_t mida);
size_t MidaTextXMLEscapatBasic(const char *text);
int EscapaTextXMLEnLloc(char *text, size_t mida);
int EmbolcallaCDATA(char **text, size_t *capacitat);
// The text of a section wrapped by EmbolcallaCDATA, in place (the profile cache reads it back so).
char *DesembolcallaCDATA(char *text);
char *DonaNomXMLDeText(const char *text);
char *DonaNomXMLDeTextOEM(const char *text);
