// Small helpers around the controls of a dialog: edit fields read as numbers or texts with the program's
// error messages, progress that keeps repainting during a long loop, placing controls after a resize,
// report-style list views, tooltips, repainting, the common controls and mouse-leave tracking.
// The texts these functions compose live in one module buffer, valid until the next call of any of them.
#pragma once

#include <cstdint>
#include <string>

#include <windows.h>

// Option bits of the edit-field readers.
#define LLEGEIX_CONTROL_OBLIGATORI 1 // a value is required
#define LLEGEIX_CONTROL_SELECCIONA 2 // on error, select the field's text and give it the focus
#define LLEGEIX_CONTROL_NETEJA 4     // texts: trim trailing blanks and refuse line breaks

// The undefined values stored for an empty optional field.
extern const double VALOR_REAL_INDEFINIT_CONTROL; // -2.9e301
#define VALOR_ENTER_INDEFINIT_CONTROL INT32_MIN

// Edit-field readers: 0 read (or the default stored), 1 refused after an error box (the output unchanged).
int LlegeixRealControl(HWND dialeg, int id, double *valor, double defecte, const char *nom, int opcions);
int LlegeixLongControl(HWND dialeg, int id, int32_t *valor, int32_t defecte, const char *nom, int opcions);
int LlegeixShortControl(HWND dialeg, int id, int16_t *valor, int16_t defecte, const char *nom, int opcions);
int LlegeixEnterControl(HWND dialeg, int id, int *valor, int defecte, const char *nom, int opcions);
int LlegeixRealControlIndefinit(HWND dialeg, int id, double *valor, const char *nom, int opcions);
int LlegeixEnterControlIndefinit(HWND dialeg, int id, int32_t *valor, const char *nom, int opcions);
// Reads the field into a heap text (*text is released and replaced; null for an empty field). Without a
// pointer, option 4 only cleans the field itself.
int LlegeixCadenaControl(HWND dialeg, int id, char **text, const char *nom, int opcions);

// Sends the message to the control, then dispatches every message waiting for the dialog.
LRESULT EnviaMissatgeDlgIProcessaCua(HWND dialeg, int id, UINT missatge, WPARAM wparam, LPARAM lparam);
// Appends the text and a line break at the end of an edit control and scrolls to it.
void AfegeixLiniaControlEdicio(HWND dialeg, int id, const char *text);
// The control's rectangle (the dialog's own for id -1) in the dialog's client coordinates, grown by the margin.
void DonaRectangleControl(HWND dialeg, int id, RECT *rectangle, int marge);
// Moves the control to the bottom right corner of the dialog's client area, keeping its size.
void MouControlCantonadaInferiorDreta(HWND dialeg, int id);
void CanviaBotoPerDefecte(HWND dialeg, int id_focus, int id_nou, int id_antic);
// The logical font height of a point size on the window's device.
int DonaAlcadaFontPunts(HWND finestra, int punts);
BOOL IniciaControlsComuns(DWORD classes);
// Asks for one mouse-leave notification when the flag is set, and clears it.
void DemanaAvisSortidaRatoli(HWND finestra, char *pendent);
void RepintaFinestra(HWND finestra);
void EsborraFonsControl(HWND dialeg, int id);

// Report-style list views.
void BuidaLlistaVista(HWND llista);
int PreparaColumnaUnicaLlistaVista(HWND dialeg, int id, int n_columnes, int amplada, int alineacio);
void SeleccionaElementLlistaVista(HWND llista, int index);
int DonaPrimerSeleccionatLlistaVista(HWND llista, int n, int *index);
int DonaSeleccionatsLlistaVista(HWND llista, int n, int **indexs, int *n_seleccionats);
LPARAM DonaParamElementLlistaVista(HWND llista, int index);

// Tooltips.
HWND CreaIndicadorSeguiment(HWND propietari, HINSTANCE instancia, const char *text, int globus);
void MostraIndicadorSeguiment(HWND indicador, HINSTANCE instancia, HWND propietari, POINT punt, char *mostrat,
                              const char *text, int amplada_maxima, int icona_titol, const char *titol,
                              const COLORREF *color_fons, const COLORREF *color_text);
void AmagaIndicadorSeguiment(HWND indicador, HWND propietari, char *mostrat, char *segon);
HWND CreaIndicadorRectangle(HWND propietari, HINSTANCE instancia, const char *text, int esquerra, int dalt,
                            int dreta, int baix, UINT_PTR id_eina, int activa);
HWND CreaIndicadorControl(HWND dialeg, HINSTANCE instancia, const char *text, int id_control, int activa);
BOOL AfegeixEinaIndicador(HWND indicador, HWND propietari, HINSTANCE instancia, const char *text, int esquerra,
                          int dalt, int dreta, int baix, UINT_PTR id_eina);
BOOL AfegeixIndicadorControl(HWND indicador, HWND dialeg, HINSTANCE instancia, const char *text, int id_control);
void CanviaTextIndicadorControl(HWND indicador, HWND dialeg, HINSTANCE instancia, const char *text, int id_control);
void ActivaIndicador(HWND indicador);
void DesactivaIndicador(HWND indicador);
// Icon 0 none, 1 information, 2 warning, 3 error; other values do nothing and give 0.
BOOL PosaTitolIndicador(HWND indicador, int icona, const char *titol);
COLORREF DonaColorTextIndicador(HWND indicador);
void PosaColorTextIndicador(HWND indicador, COLORREF color);
COLORREF DonaColorFonsIndicador(HWND indicador);
void PosaColorFonsIndicador(HWND indicador, COLORREF color);

// The whole text of a dialog's control ("" when the dialog has no such control).
std::string DonaTextControl(HWND dialeg, int id);
// Sets the text of a dialog's control; enables or disables it; shows or hides it.
void PosaTextControl(HWND dialeg, int id, const std::string &text);
void ActivaControl(HWND dialeg, int id, bool activa);
void MostraControl(HWND dialeg, int id, bool mostra);
