// Windows and system wrappers: the version of Windows and its width, ghost windows, the screen's
// resolution and scale, the clipboard, COM start and end, the system's text for the last error, sorted
// lists of distinct texts, blocks of texts ended by an empty text, and one-line wrappers of window,
// dialog, list, menu, drawing, file and common-dialog calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>
#include <commdlg.h>
#include <shtypes.h>

// Codes of DonaVersioWindows.
#define VERSIO_WINDOWS_95 323295
#define VERSIO_WINDOWS_98 323298
#define VERSIO_WINDOWS_ME 32321000
#define VERSIO_WINDOWS_NT4 2
#define VERSIO_WINDOWS_2000 32322000
#define VERSIO_WINDOWS_XP 32322001
#define VERSIO_WINDOWS_2003 32322003
#define VERSIO_WINDOWS_VISTA 32322007
#define VERSIO_WINDOWS_2008 32322008
#define VERSIO_WINDOWS_7 32327
#define VERSIO_WINDOWS_2008_R2 323220082
#define VERSIO_WINDOWS_8 32328
#define VERSIO_WINDOWS_2012 32322012
#define VERSIO_WINDOWS_8_1 323281
#define VERSIO_WINDOWS_2012_R2 323220122
#define VERSIO_WINDOWS_10 646410
#define VERSIO_WINDOWS_2016 64642016
#define VERSIO_WINDOWS_DESCONEGUDA 1010

// Operating system.
// The platform identifier and the version code (code may be null); 1010 for both when the version
// cannot be read. A version of the 9x or NT platforms not listed leaves *code as it was.
void DonaVersioWindows(DWORD *platform, DWORD *code);
// A new heap record (released with free); null after message 264.
OSVERSIONINFOA *DonaInfoVersioSO(void);
int EsWindowsXPOPosterior(void);
int EsProces32BitsEnWindows64(void);
// 0 done, 1 failed (reported when the entry point is missing).
int DonaInfoNativaSistema(SYSTEM_INFO *info);
// 32, 64, or 0 for another or unknown processor.
int DonaBitsSistema(void);
int DetectaPlataformaPerFitxers(void);
void AvisaFitxerMassaGran(void);
int IniciaCOM(void);
void FinalitzaCOM(void);

// Windows and screen.
LONG CanviaEstilFinestra(HWND window, LONG style);
void DesactivaFantasmesFinestres(void);
extern int ResolucioHoritzontalPantalla;
extern int ResolucioVerticalPantalla;
void DonaResolucioPantalla(int show);
double DonaFactorEscalaPantalla(double *vertical);

// Clipboard. The block read is a new global block, released with AlliberaMemoriaGlobal.
int CopiaTextAPortaretalls(const char *text, size_t bytes);
int LlegeixTextPortaretalls(char **block, size_t *bytes);

// Texts.
// 0 done, 1 when the system has no text for the last error.
int DonaTextDarrerErrorSistema(char *buffer, size_t size);
// Sorted in byte order with one of each run of equal texts kept; 1 done, 0 after message 264.
int OrdenaIEliminaRepetitsCadenes(char ***array, uint32_t *count);
// Calls the function on each text of a block of texts ended by an empty text; returns the block.
char *RecorreLlistaCadenesDobleNul(char *block, char *(*function)(char *text));
char *FuncioIdentitat(char *text);
char *CopiaCadenaAmbMida(char *dest, const char *src, size_t size);

// One-line wrappers; each returns what the system call returns.
LRESULT EnviaMissatgeFinestra(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Message WM_USER + 1, posted when post is set, else sent.
LRESULT EnviaMissatgeUsuari(HWND window, WPARAM wparam, LPARAM lparam, int post);
int LlegeixTextFinestra(HWND window, char *buffer, int size);
BOOL EscriuTextFinestra(HWND window, const char *text);
UINT LlegeixTextControlDialeg(HWND dialog, int control, char *buffer, int size);
BOOL EscriuTextControlDialeg(HWND dialog, int control, const char *text);
LRESULT LlegeixTextLlistaControl(HWND dialog, int control, int item, char *buffer);
LRESULT EscriuTextItemLlistaVista(HWND list_view, int item, int subitem, const char *text);
LRESULT LlegeixTextItemLlistaVista(HWND list_view, int item, int subitem, char *buffer, int size);
INT_PTR ObreDialegModal(HINSTANCE instance, const char *template_name, HWND owner, DLGPROC procedure, LPARAM param);
int DibuixaText(HDC dc, const char *text, int length, RECT *rect, UINT format);
int DibuixaCadena(HDC dc, const char *text, RECT *rect, UINT format);
BOOL EscriuTextDC(HDC dc, int x, int y, const char *text, int length);
BOOL EscriuCadenaDC(HDC dc, int x, int y, const char *text);
BOOL MesuraText(HDC dc, const char *text, int length, SIZE *size);
HWND ObreFinestraEx(DWORD ex_style, const char *class_name, const char *window_name, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL AfegeixItemMenu(HMENU menu, UINT flags, UINT_PTR identifier, const char *text);
BOOL InsereixItemMenu(HMENU menu, UINT position, UINT flags, UINT_PTR identifier, const char *text);
DWORD DonaCamiModul(HMODULE module, char *buffer, DWORD size);
HANDLE ObreFitxerSistema(const char *path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                         DWORD disposition, DWORD flags, HANDLE template_file);
BOOL DialegObrirFitxer(OPENFILENAMEA *ofn);
BOOL DialegDesarFitxer(OPENFILENAMEA *ofn);
BOOL DonaCamiDeIDList(LPCITEMIDLIST list, char *buffer);
