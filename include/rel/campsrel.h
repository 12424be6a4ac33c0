// Field descriptions of a DBF table's REL following the edits of its structure: fields removed, added,
// renamed, described anew or given a display width. A REL4 is changed through the profile cache; an old
// REL1 is loaded whole as blocks of lines, edited and written back beside the old file, then renamed over
// it, so that a failed write leaves the old REL whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Blocks are multi-strings: each line with its own line end and a NUL, an empty text at the end.
struct DOCUMENT_REL1 {
    char *NomFitxer;
    FILE *pf;
    char *principal;
    uint16_t nEnllacos;
    char **enllacos;
    char *color;
    char *resta;
};

// A new document, or null (reported).
DOCUMENT_REL1 *LlegeixDocumentREL1(const char *dbf);
// The document, or null (reported).
DOCUMENT_REL1 *AfegeixBlocDocumentREL1(DOCUMENT_REL1 *document, const char *bloc, size_t mida);
// 1 written, 0 failure (reported).
int EscriuDocumentREL1(DOCUMENT_REL1 *document);
void AlliberaDocumentREL1(DOCUMENT_REL1 *document, void *extra);
// "%s=%s" and "\r\n", with ";" in front when hidden is 1; null after message 264.
char *FormaLiniaREL1(const char *nom, const char *valor, int amagat);

// 1 done, 0 failure (reported).
int EsborraDescripcioCampREL(const char *dbf, const char *nom, uint32_t index);
int AfegeixDescripcioCampREL(const char *dbf, const char *nom, const char *descripcio, int amagat);
int CanviaNomCampREL(const char *dbf, uint32_t index, const char *nou_nom);
int CanviaDescriptorCampREL(const char *dbf, uint32_t index, const char *descripcio);
int CanviaAmpleVisualitzacioCampREL(const char *rel, const char *nom, int ample);
