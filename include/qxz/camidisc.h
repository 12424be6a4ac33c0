// Where the members of a package land on disk: each entry's path on disk derives from its path in the
// package by its placement kind (or the caller's extraction mode), the folder common to the entries, and
// the neutralised form of absolute paths.
#pragma once

#include "qxz/qxz.h"

// Gives every entry its path on disk under the target folder (or null) with the mode: 0 each entry's own
// kind, 1 to 4 that kind for every entry except those of kind 5. 0 done, 1 out of memory (reported;
// entries already done keep their new paths).
int AssignaCamiDiscEntradesQXZ(DIRECTORI_QXZ *directori, const char *carpeta_desti, int mode);
// The folder that the root entry shares with the others, into a 260-byte buffer; null when there is none.
char *DonaCarpetaComunaEntradesQXZ(char *sortida, const DIRECTORI_QXZ *directori);
// In place: a drive "C:" becomes "C$", a leading "\\" becomes "$\", a leading "." becomes "$".
char *NeutralitzaCamiAbsolut(char *cami);
// The last n + 1 components of a path, or the whole path when it has fewer; static until the next call.
char *DonaFinalCami(const char *cami, int n);
