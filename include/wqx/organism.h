// Dialogs that edit responsible parties: the organisation data dialog (the names and on-line resources of
// one party, either the installing user's organisation in the parameter file or a record of the caller)
// and the text entry dialog that asks for one text of a contact list.
#pragma once

#include <cstdint>

#include <windows.h>

#include "metadata/qualitat_organisme.h"

// Templates.
#define DLG_DADES_ORGANISME "DLG_DADES_ORGANISME"
#define DLG_DADES_ORGANISME_ICONES_NOVES "DLG_DADES_ORGANISME_ICONES_NOVES"
#define DLG_NOU_TEXT "DLG_NOU_TEXT"
#define DLG_NOU_TEXT_LLARG "DLG_NOU_TEXT_LLARG"

// The section of the parameter file that holds the installing user's organisation.
#define SECCIO_ORGANISME_USUARI "ORGANISME"

// One row of a code list of the party dialogs: 37 bytes.
#pragma pack(push, 1)
struct FILA_CODI_ORGANISME {
    uint16_t missatge; // general message of the display text
    uint8_t codi;      // ISO 19115 code
    char nom[34];      // code name
};
#pragma pack(pop)
static_assert(sizeof(FILA_CODI_ORGANISME) == 37, "rows of 37 bytes");

#define N_FUNCIONS_EN_LINIA 6
extern const FILA_CODI_ORGANISME FuncionsEnLinia[N_FUNCIONS_EN_LINIA];

// What the text entry dialog asks for.
#define MODE_NOU_TEXT_AFEGEIX 0
#define MODE_NOU_TEXT_DESCARTA 2 // out: the user chose to drop the text
struct PARAMETRES_NOU_TEXT {
    const char *titol;      // caption of the boxes the dialog shows
    uint32_t mida;          // size of the fixed buffer with its terminating zero; 0: a heap text
    uint16_t missatge_nom;  // message of the field's name
    uint32_t mode;          // in: 0 adding, else editing; out: 2 drop the text
    char *buffer;           // the fixed buffer (mida not 0)
    char **text;            // the heap text to edit and replace (mida 0)
};

// First mode: the parameter is the path of the parameter file; OK writes its [ORGANISME].
INT_PTR CALLBACK ProcDialegDadesOrganismeUsuari(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
// Second mode: the parameter is the caller's DADES_ORGANISME, replaced by the edited copy only on OK.
INT_PTR CALLBACK ProcDialegDadesOrganisme(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
void ActualitzaDialegDadesOrganisme(HWND dialeg, const DADES_ORGANISME *organisme, uint32_t i_recurs);
// Always 0.
int LlegeixNomsDialegOrganisme(HWND dialeg, DADES_ORGANISME *organisme);
// 0 done (or no such resource); 1 after a warning when no function is selected.
int LlegeixRecursEnLiniaDialegOrganisme(HWND dialeg, DADES_ORGANISME *organisme, uint32_t i_recurs);
// The parameter is a PARAMETRES_NOU_TEXT.
INT_PTR CALLBACK ProcDialegNouText(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
