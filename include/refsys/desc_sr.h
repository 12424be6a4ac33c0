// Presentations of a loaded reference system: a plain-text description (names, descriptions, projection
// parameters, ellipsoid model) and the resizable information dialog that lists every property of the
// system as label/value rows and copies them to the clipboard.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "refsys/f_snyder.h"

// Flags of DonaTextDescripcioSistemaReferencia.
#define DESC_SR_NOMS 1
#define DESC_SR_DESCRIPCIONS 2
#define DESC_SR_PARAMETRES 4

#define MIDA_MAX_TEXT_DESCRIPCIO_SR 32767

// A new text (malloc; at most 32,767 bytes with the end), or null when it cannot be allocated.
char *DonaTextDescripcioSistemaReferencia(const SISTEMA_REFERENCIA *sr, int flags);

// The information dialog: template "DialegInfoSistemaReferencia", opened with the system as the
// initialisation parameter of DialogBoxParamA.
#define NOM_DIALEG_INFO_SR "DialegInfoSistemaReferencia"
#define ID_LLISTA_INFO_SR 101
#define ID_COPIA_INFO_SR 102
#define ID_AGAFADOR_INFO_SR 103
INT_PTR CALLBACK ProcDialegInfoSistemaReferencia(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);

// Fills a report list view with the rows of the system: 0 done, 1 when a column could not be inserted.
int OmpleLlistaInfoSistemaReferencia(HWND llista, const SISTEMA_REFERENCIA *sr);
void AfegeixFilaInfo(HWND llista, LVITEMA *element, int fila, const char *etiqueta, const char *valor);
// Remembers the two column widths for the next opening.
void DesaAmpladesColumnesInfo(HWND llista);

// The rows that the list shows, label and value, in order (a blank row has two empty texts).
std::vector<std::pair<std::string, std::string>> DonaFilesInfoSistemaReferencia(const SISTEMA_REFERENCIA *sr);
