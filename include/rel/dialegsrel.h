// The open and save dialogs of the REL reading module, set up for its three kinds of file: REL files, DBF
// tables and tables reached through ODBC. Each dialog keeps, for the whole process, its last answer (the
// initial name of its next call when the caller gives none) and the filter last chosen.
#pragma once

#include <cstddef>

#include <windows.h>

// Modes of DialegFitxerREL.
#define DIALEG_REL_OBRE 1
#define DIALEG_REL_CREA 2
#define DIALEG_REL_LOCALITZA 3

// The chosen path (a static text), or the empty text.
const char *DialegFitxerREL(HWND propietari, int mode, const char *nom_inicial);
// The kind of the chosen REL (EsRELDeCapa), or 1 (REL_NO_EXISTEIX) when nothing was chosen. Flag bit 0:
// locate the file named in the buffer.
int LocalitzaFitxerREL(HWND propietari, char *nom, size_t mida, int flags);
const char *DialegObrirTaulaDBF(HWND propietari, int ha_d_existir);
// mode 2: save; another non-zero mode: open an existing file; 0: plain open.
const char *DialegObrirTaulaBD(HWND propietari, int mode);
