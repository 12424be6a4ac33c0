// Controls that show a colour the user chose: size grips painted on a background colour and colour swatches
// (a button or static whose face shows the colour as an inset rectangle), and the colour dialog with a list
// of recently chosen colours.
#pragma once

#include <cstdint>

#include <windows.h>

#include <commdlg.h>

// A colour value that paints nothing.
#define SENSE_COLOR_CONTROL 0xFFFFFFFFu

// Registers the control in its register and replaces its window procedure by the given one; the colour
// pointer (the caller's) becomes the control's user data. 0 done, 1 out of memory after message 264.
int SubclassificaAgafadorColor(HWND control, COLORREF *color, int *index, WNDPROC procediment);
int SubclassificaMostraColor(HWND control, COLORREF *color, int *index, WNDPROC procediment);
// Puts the previous procedure back; the index of the first entry still in use, 0 when the register is empty.
int DessubclassificaAgafadorColor(int index);
int DessubclassificaMostraColor(int index);
LRESULT CALLBACK ProcAgafadorColor(HWND finestra, UINT missatge, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK ProcControlMostraColor(HWND finestra, UINT missatge, WPARAM wparam, LPARAM lparam);

// The rectangle filled with the colour and outlined with the current pen; 1 when the brush fails.
int PintaRectangleColor(HDC dc, const RECT *rectangle, COLORREF color);
void PreparaTriaColor(HWND propietari, CHOOSECOLORA *registre, COLORREF colors[16]);
// Mode 2 puts the colour first among the recent ones; any other mode undoes the last such push.
void ActualitzaColorsPersonalitzats(int mode, COLORREF color);
// The colour dialog of the shared record on *color; TRUE when the user chose one.
BOOL TriaColor(COLORREF *color);
// A colour dialog of its own with the recent colours; 1 chosen, 0 cancelled.
int TriaColorAmbHistorial(HWND propietari, COLORREF *color);
// The 16 recent colours, most recent first.
const COLORREF *DonaColorsRecents(void);
