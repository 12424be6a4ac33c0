// The metadata-document module's state and text buffers.
#include "htm_md.h"

#include <cstdlib>

#include "general/cadenes.h"
#include "metadata/qualitat_organisme.h"

// Keeps, per thread, a pointer to the current context and an idle context to fall back on, so the
// header's state names always have a struct to reach. The text helpers work on the caller's data
// only.
char DirectoriIconesMD[261] = "";

namespace {
thread_local CONTEXT_DOCUMENT_MD ContextInactiuMD;
thread_local CONTEXT_DOCUMENT_MD *ContextActualMD = nullptr;
} // namespace

CONTEXT_DOCUMENT_MD *DonaContextDocumentMD(void)
{
    return ContextActualMD ? ContextActualMD : &ContextInactiuMD;
}

// A null result means the idle context was in use; handing it back here restores that state.
CONTEXT_DOCUMENT_MD *EstableixContextDocumentMD(CONTEXT_DOCUMENT_MD *context)
{
    CONTEXT_DOCUMENT_MD *abans = ContextActualMD;
    ContextActualMD = context;
    return abans;
}

char CadenaBuidaMD[1] = "";

int AmpliaTextDinamic(char **text, size_t *capacitat, size_t necessari)
{
    // A null text is allocated even when the capacity would suffice.
    if (*text && necessari <= *capacitat) return 0;
    char *nou = static_cast<char *>(realloc(*text, necessari + 1));
    if (!nou) {
        MostraErrorMancaMemoria();
        return 1;
    }
    // A fresh block is terminated so that text can be appended to it.
    if (!*text) nou[0] = '\0';
    *text = nou;
    *capacitat = necessari;
    return 0;
}

int TeContingutText(const char *text)
{
    for (const char *c = text; c && *c; c++)
        if (*c != ' ' && *c != '\t' && *c != '\n') return 1;
    return 0;
}

uint32_t ComptaOrganismesAmbRol(uint8_t rol, uint32_t n, const DADES_ORGANISME *organismes, uint32_t *primer)
{
    uint32_t compte = 0;
    for (uint32_t i = 0; organismes && i < n; i++) {
        if (organismes[i].role != rol) continue;
        if (compte++ == 0 && primer) *primer = i;
    }
    return compte;
}
