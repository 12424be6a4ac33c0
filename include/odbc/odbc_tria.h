// The table-or-SQL choice: a modal dialog in which the user picks one of a database's tables and views or
// types a statement, remembering the last choice for the whole run.
#pragma once

#include <cstdint>

#include "odbc/odbc_c.h"

#define NOM_DIALEG_TRIA_TAULA_O_SQL "TriaTaula_o_SQL_DlgBox"

// What the dialog is given: the connection whose catalogue is listed and where a typed statement goes (the
// caller's pointer, its old text released), or a command ("reserva TEXT", "allibera") that only changes
// the memory. A typed record in place of pointers written into a text.
struct PARAMETRES_TRIA_TAULA_O_SQL {
    const char *ordre;         // null for the dialog itself
    CONNEXIO_ODBC *connexions; // the first one is used
    char **sentencia;
    HBRUSH pinzell;
    COLORREF *color;
};

// 0 cancelled, n >= 1 catalogue entry n - 1 chosen, -1 a statement typed into *sentencia.
INT_PTR MostraTriaTaulaOSQL(HWND propietari, PARAMETRES_TRIA_TAULA_O_SQL *p);
INT_PTR CALLBACK ProcDlgTriaTaulaOSQL(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
int ReservaTriaTaulaOSQL(const char *text);
void AlliberaTriaTaulaOSQL(void);
char DonaLletraTipusTaulaODBC(const TAULA_ODBC *t);
