// Helpers shared by the readers and writers of vector and raster documentation files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "geometry/env.h" // EsDoubleDefinit: VALOR_INDEFINIT_DOC is the system's undefined value

// The undefined value of an extent or a range; its negative marks the other end.
#define VALOR_INDEFINIT_DOC 2.9e301
static_assert(VALOR_INDEFINIT_DOC == VALOR_INDEFINIT);

namespace docdvc {

// The extension of the last component of a path, without its dot ("" for none).
std::string ExtensioCami(const char *path);
// A text through the read hook of text files, and through the write hook.
std::string Llegit(const char *text);
std::string AEscriure(const char *text);
// One blank-free token of the current line (blanks and tabs before it skipped); false when there is none or
// it does not fit in the buffer.
bool LlegeixMotDoc(FILE *f, char *buffer, size_t size);
// Finds the key and reads one bound: its mantissa completed to 17 digits, then "%lf". Messages as the
// documentation readers give them.
bool LlegeixLimitDoc(FILE *f, const char *key, double *out, const char *path);
// The comment block: every remaining line of 14 characters or more, each ended by "\n".
void LlegeixComentarisDoc(FILE *f, char **comments);
// "\n" and the comments through the write hook ending in "\n", or "\n" alone.
std::string BlocComentarisDoc(const char *comments);
// Writes a documentation file beside and renames it over the old one: 0 done, or 2, 3, 4 after the
// message of the failure.
int EscriuDocAlCostat(const char *nom, const std::string &text);
// The lines from "ref. system" to "pos'n error" that both kinds of documentation file write alike.
std::string LiniesReferenciaDoc(const char *system, const char *units, float unit, double min_x, double max_x,
                                double min_y, double max_y, const char *position_error);
// Whether path, made absolute, lies inside folder (made absolute) or one of its subfolders.
bool CamiDinsCarpeta(const char *folder, const char *path);
// A documentation file's title (a field of 255 bytes): the text, or its first 251 bytes and "..." when it is
// longer than 254.
void AssignaTitolDoc(char *titol, const char *text);
// Adds a line to a documentation file's comments: 0, or 1 after the out-of-memory message.
int AfegeixComentariDoc(char **comentaris, const char *text);
// The comments of a raster or vector documentation record released and emptied.
template <class Doc> void BuidaComentarisDoc(Doc *doc)
{
    if (!doc) return;
    free(doc->comentaris);
    doc->comentaris = nullptr;
}

} // namespace docdvc
