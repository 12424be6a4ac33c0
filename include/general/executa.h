// Launching programs and documents: a process started and waited for, a program or document opened
// through the shell with its window looked for, a program spawned with an argument list, a program of the
// suite started with the shared switches, a document opened with the program that suits it, an HTML file
// in the browser, batch files and argument files for long command lines.
//
// Programs start without a command interpreter; argument lists are quoted so that each argument reaches
// the program as one argument, whatever characters it holds.
#pragma once

#include <cstdint>

#include <windows.h>

// The value the last WinExec of this module returned (below 32: failure).
extern UINT DarrerResultatWinExec;

// ObreDocumentAmbPrograma's kinds.
#define DOC_RES_CAP 0
#define DOC_ES_PROGRAMA 1
#define DOC_PROGRAMA_ASSOCIAT 2
#define DOC_MAPA 3
#define DOC_FITXER_PRODUCTE 4
#define DOC_TAULA_DBF 5
#define DOC_URL 6

DWORD ExecutaIEsperaProces(const char *linia, DWORD limit_ms);
int ObreAmbShellExecute(const char *fitxer, const char *parametres, int mostra);
// flags: 1 through the shell, 2 look for a running copy first.
HWND ExecutaIDonaFinestra(const char *linia, const char *classe, DWORD limit_ms, int flags);
// linia is a heap text that the call takes over. 2147483647 on failure, after a message.
intptr_t ExecutaProgramaAmbLinia(int mode, const char *programa, char *linia);
intptr_t ExecutaProgramaAmbArguments(int mode, const char *programa, ...);
intptr_t ExecutaProgramaAmbVectorArguments(int mode, int n, const char *const *arguments);
// Starts arguments[0] with the argument list (no command interpreter, no search), hidden, and waits at most
// limit_ms; a program still running then is ended. 0 it ended by itself, its exit code in *codi; 1 it could
// not be started; 2 it was ended at the time-out.
int ExecutaIEsperaArgumentsAmbLimit(int n, const char *const *arguments, DWORD limit_ms, DWORD *codi);
// *linia is a heap text that may be replaced. 1 done or nothing to do, 0 failure.
int PassaArgumentsAFitxer(char **linia, size_t tall, size_t maxim);
int ExecutaProgramaSuite(const char *fitxer, const char *arguments, int mode);
// referencia: 260 bytes (changed and restored); programa: 260; ordre: 520. llanca 0 only classifies.
uint8_t ObreDocumentAmbPrograma(char *referencia, char *programa, char *ordre, const char *cami_defecte,
                                uint8_t llanca);
uint8_t ObreDocument(const char *referencia);
int ObreFitxerHTM(const char *fitxer);
int TrobaProgramaVeid(void);
const char *DonaCamiProgramaVeid(void);
int EscriuFitxerBatch(const char *ordre, const char *fitxer, const char *mode);
