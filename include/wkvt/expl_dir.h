// Folder and file choosers shared by the suite's programs: a folder browser with a status line, a list
// box of folders none of which lies inside another, and typed open and save choosers whose filters come
// from message texts and which remember the last file and the last filter chosen for the whole process.
#pragma once

#include <cstdint>

#include <windows.h>
#include <shtypes.h>

// Flags of the file choosers (their last argument).
#define TRIA_SENSE_EXTENSIO 0x1     // return the name without its extension
#define TRIA_HA_D_EXISTIR 0x2       // the file must exist
#define TRIA_PROPOSA_NOM 0x4        // propose the caller's name instead of the last file
#define TRIA_DESA 0x8               // a save dialog instead of an open dialog
#define TRIA_TOTS_FITXERS 0x10      // append "All files (*.*)"
#define TRIA_RECENTS 0x20           // the recent-files chooser instead of the system dialog
#define TRIA_AMB_REL 0x200          // layers and masks: also REL files
#define TRIA_AMB_SHP 0x400          // layers and masks: also shapefiles
#define TRIA_ICONES_ESCALADES 0x1000 // recent-files chooser: the template with scaled icons

// 1 when the path became a shell item list (free it with CoTaskMemFree), 0 otherwise.
int DonaIDListDeCami(LPITEMIDLIST *llista, const char *cami);
// The folder browser's callback; its data is an item list to select, or 0.
int CALLBACK RetornTriaDirectori(HWND finestra, UINT missatge, LPARAM lparam, LPARAM dades);
// 0 when a folder was chosen (written into the 260-byte path), 1 when cancelled or out of memory.
int TriaDirectori(HWND propietari, const char *titol, char *cami);
// Browses from the control's text and writes the folder chosen into it.
int TriaDirectoriControl(HWND dialeg, int control, int flag);
// 0 added, 1 invalid folder (message shown), 2 already listed.
int AfegeixDirectoriLlista(HWND dialeg, int llista, const char *directori);

// Each returns 1 when a file was chosen, 0 when cancelled, when the dialog failed or out of memory.
int TriaFitxer(HWND propietari, const char *titol, const char *descripcio, const char *extensio, char *cami,
               uint32_t flags);
int TriaFitxerControl(HWND dialeg, int control, const char *titol, const char *descripcio, const char *extensio,
                      uint32_t flags);
// parells: n pairs of general message identifiers {description, pattern}.
int TriaFitxerAmbFiltres(HWND dialeg, int control, const char *titol, int n, const uint16_t *parells,
                         const char *extensio_defecte, uint32_t flags);
int TriaTaulaBD(HWND dialeg, int control, uint32_t flags);
int TriaTaulaOFontSDS(HWND dialeg, int control, uint32_t flags);
int TriaPaleta(HWND dialeg, int control, uint32_t flags);
int TriaLlistaFitxers(HWND dialeg, int control, uint32_t flags);
int TriaFitxerText(HWND dialeg, int control, const char *titol, uint32_t flags);
int TriaVectorEstructurat(HWND dialeg, int control, uint32_t flags);
// cami (260 bytes, may be null) also receives the name chosen.
int TriaCapa(HWND dialeg, int control, char *cami, uint32_t flags);
int TriaCapaBasica(HWND dialeg, int control, uint32_t flags);
int TriaMascara(HWND dialeg, int control, uint32_t flags);
int TriaRaster(HWND dialeg, int control, uint32_t flags);

// A new filter list (pairs of texts ended by an empty text, freed with free) from n pairs of general
// message identifiers; null after message 264.
char *ConstrueixFiltreMissatges(int n, const uint16_t *parells);
// Frees the heap block the pointer points to and sets the pointer to null.
void AlliberaPunter(void **punter);

// ---------------------------------------------------------------------------------------------------------
// Recent-file lists of the suite's launcher ("DirectQX.par"): the lists, their entries and the notification
// a program sends the launcher's window (class "Director Talvera") when it opens, reads or writes a file.

#define N_MAX_ENTRADES_RECENTS 50
#define LLISTA_RECENTS_OBERTS 0
#define LLISTA_RECENTS_USATS 1
#define LLISTA_RECENTS_CREATS 2

// One numbered section of a list: its keys.
struct ENTRADA_RECENT {
    char file[MAX_PATH];
    char date[32];
    char session[16];
    char hwnd[32];
};

// The section prefix of a list ("OPEN_FILE_", "RECENT_USED_FILE_", "RECENT_UPDATED_FILE_"), null for none.
const char *PrefixLlistaRecents(int llista);
// 0, or 1 when no notification file could be made or the lists could not be written back. sessio -1 and a
// null window are left out.
int NotificaFitxerRecent(const char *fitxer, int sessio, HWND finestra, int llista, int accio, int espera);
// A read file (not a "RERIZ_" one) reported without waiting; 0.
int NotificaFitxerLlegit(const char *fitxer, int sessio, HWND finestra);
// Applies a notification file to the lists (1 add or refresh, 0 remove); 1 when it names no file, 2 when the
// lists could not be written back (after a message naming the file and the cause).
int ActualitzaLlistaRecents(const char *notificacio, int accio);

// ---------------------------------------------------------------------------------------------------------
// The recent-files chooser offered by the file choosers with TRIA_RECENTS.

struct tagOFNA;
// 1 when a file was chosen (in the record's file buffer), 0 when cancelled. The flags go to the record's
// custom data.
int MostraDialegRecents(tagOFNA *ofn, uint32_t flags);
INT_PTR CALLBACK ProcDialegRecents(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
void IniciaLlistaRecents(HWND dialeg, const char *patrons, const char *actual);
void OmpleLlistaRecents(HWND dialeg, const char *patrons, const char *actual);
// 0 when a row was added, 1 when the entry was passed over.
int AfegeixEntradaRecent(HWND llista, const char *perfil, const char *seccio, int fila, uint16_t missatge_tipus,
                         const char *patrons, int files_comparar, const char *actual);
void RefrescaLlistaRecents(HWND dialeg, const char *patrons, const char *actual, int estat);
void OrdenaLlistaRecents(HWND llista, int estat);
void EscriuCapcaleresRecents(HWND llista, int estat);
// 0 with the path of the first selected row (260 bytes), 1 when none is selected.
int DonaFitxerRecentTriat(HWND dialeg, char *cami);
void DesaAmpladesRecents(HWND llista);
