// The metadata-document module's state (one context per document run) and its text buffers: heap texts that grow while a value is assembled, the test for a text
// that shows something, and the count of responsible parties with a role.
#pragma once

#include <cstddef>
#include <cstdint>

struct DADES_ORGANISME;

// The state that ties one document run (the template expansion) to the keys resolved during it. A run owns
// one and makes it current on its thread for the run's length, so two documents written one after the
// other, or by two threads, never see each other's stop request or counters. Outside a run the names
// below reach an idle context of the calling thread. The fields carry the names without their "MD" so that
// the names of the module's state, which stand for the current context's fields, are free for them.
struct CONTEXT_DOCUMENT_MD {
    int IconesUsades;            // the document received a thematic tree: copy the icon files beside it
    unsigned ComptadorID;        // identifiers unique within a document
    int AturaGeneracio;          // stop request of the sufficiency check
    int ContinuaAmbInsuficients; // go on despite insufficient metadata
    char **InformeInsuficients;  // where the sufficiency report goes instead of a box, or null
    int DinsCoordinador, DinsPromotor, DinsEditor, DinsDistribuidor;
    int NParamsProjeccio;
    char TextTreball[512]; // the getters' shared work text, valid until the next getter runs
    void *Identitats;        // the run's numbering of the objects that anchors name (engine-owned)
};

// The context of the run in progress on this thread, or the thread's idle one.
CONTEXT_DOCUMENT_MD *DonaContextDocumentMD(void);
// Makes a context current on this thread (null: the idle one again); the previous one is returned.
CONTEXT_DOCUMENT_MD *EstableixContextDocumentMD(CONTEXT_DOCUMENT_MD *context);

#define IconesMDUsades (DonaContextDocumentMD()->IconesUsades)
#define ComptadorIDMD (DonaContextDocumentMD()->ComptadorID)
#define AturaGeneracioMD (DonaContextDocumentMD()->AturaGeneracio)
#define ContinuaAmbMDInsuficients (DonaContextDocumentMD()->ContinuaAmbInsuficients)
#define InformeMDInsuficients (DonaContextDocumentMD()->InformeInsuficients)
#define DinsCoordinadorMD (DonaContextDocumentMD()->DinsCoordinador)
#define DinsPromotorMD (DonaContextDocumentMD()->DinsPromotor)
#define DinsEditorMD (DonaContextDocumentMD()->DinsEditor)
#define DinsDistribuidorMD (DonaContextDocumentMD()->DinsDistribuidor)
#define NParamsProjeccioMD (DonaContextDocumentMD()->NParamsProjeccio)
#define TextTreballMD (DonaContextDocumentMD()->TextTreball)

// The folder before the "icons/" paths: set by a host program only, so shared by the whole process.
extern char DirectoriIconesMD[261];
// The shared empty text of the getters' results: never freed.
extern char CadenaBuidaMD[1];

// 0 when the capacity suffices or the text was enlarged to hold the needed length (the capacity becomes
// it); 1 after message 264, the text as it was.
int AmpliaTextDinamic(char **text, size_t *capacitat, size_t necessari);
// 1 when the text holds a character other than blank, tab and line feed (a carriage return counts).
int TeContingutText(const char *text);
// The number of parties with the role; *primer (when given) takes the first one's position, untouched
// when there is none.
uint32_t ComptaOrganismesAmbRol(uint8_t rol, uint32_t n, const DADES_ORGANISME *organismes, uint32_t *primer);
