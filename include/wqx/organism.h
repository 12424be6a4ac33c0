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

// ---------------------------------------------------------------------------------------------------------
// The complete organisation dialog: every part of one responsible party of a metadata record, edited in
// place with a backup that Cancel puts back.

#define DLG_DADES_ORGANISME_COMPLET "DLG_DADES_ORGANISME_COMPLET"
#define DLG_DADES_ORGANISME_COMPLET_ICONES_NOVES "DLG_DADES_ORGANISME_COMPLET_ICONES_NOVES"

#define N_ROLS_ORGANISME 14
#define ROL_ORGANISME_DESCONEGUT_COMPLET 13
extern const FILA_CODI_ORGANISME RolsOrganisme[N_ROLS_ORGANISME];

// Modes of the dialog.
#define MODE_ORGANISME_NOU 0
#define MODE_ORGANISME_EDITA 1
#define MODE_ORGANISME_BUIT 2  // out: the party was left empty and must be dropped
#define MODE_ORGANISME_COPIA 3 // a copied party whose role alone may be chosen

struct METADADES_CAPA;
struct IDIOMES_METADADES;

struct PARAMETRES_ORGANISME_COMPLET {
    const char *titol;         // caption of every box of the dialog and its sub-dialogs
    HICON *icona_enllac;       // button 1223; none disables it
    uint8_t icones_noves;
    HICON *icona_multilingue;
    HICON *icona_afegeix;
    HICON *icona_edita;
    HICON *icona_esborra;
    HICON *icona_reserva;
    HICON *icona_anterior;
    HICON *icona_seguent;
    uint32_t reserva[2];
    uint32_t mode;
    DADES_ORGANISME *organisme;
    int32_t bd_documental;     // 0 disables 1223
    int32_t rol_editable;      // 0 disables the role list; a new party then keeps its role
    METADADES_CAPA *metadades; // the record that owns the party (may be null)
    const IDIOMES_METADADES *idiomes;
    uint32_t posicio;
};

INT_PTR CALLBACK ProcDialegDadesOrganismeComplet(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
void ActualitzaDialegOrganismeComplet(HWND dialeg, const DADES_ORGANISME *organisme, uint32_t i_recurs,
                                      HICON icona_enllac, const IDIOMES_METADADES *idiomes, const char *titol);
void ActualitzaRecursEnLiniaComplet(HWND dialeg, const DADES_ORGANISME *organisme, uint32_t i_recurs,
                                    const IDIOMES_METADADES *idiomes);
// 1 when no function is selected (after a warning).
int LlegeixRecursEnLiniaComplet(HWND dialeg, DADES_ORGANISME *organisme, uint32_t i_recurs, const char *titol);
// 1 when the command must stop.
int LlegeixDialegOrganismeComplet(HWND dialeg, PARAMETRES_ORGANISME_COMPLET *parametres, int final);
// The reallocation the party's lists grow by (zero-filled growth, null with the old block kept); a test
// may put another in its place to play a failure.
extern void *(*ReassignaLlistaOrganisme)(void *bloc, size_t mida_nova, size_t mida_antiga);

// ---------------------------------------------------------------------------------------------------------
// The organisations list dialog: the parties of a record, a process or a citation in a list view, kept
// sorted, each edited through the complete organisation dialog; Cancel puts the list back as it was.

#define DLG_ORGANISME "DLG_ORGANISME"
#define N_COLUMNES_ORGANISMES 8

// Kinds of list.
#define LLISTA_ORGANISMES_CAPA 0
#define LLISTA_ORGANISMES_METADADES 1
#define LLISTA_ORGANISMES_PROCES 2
#define LLISTA_ORGANISMES_PROCES_HERETAT 3 // view only
#define LLISTA_ORGANISMES_CITACIO 4

struct PARAMETRES_LLISTA_ORGANISMES {
    const char *titol;
    uint8_t icones_noves; // the sub-dialog's template with the new icons
    HICON *icona_multilingue;
    HICON *icona_afegeix;
    HICON *icona_edita;
    HICON *icona_esborra;
    HICON *icona_reserva;
    HICON *icona_anterior;
    HICON *icona_seguent;
    uint32_t reserva;
    uint32_t *n;                  // number of parties
    DADES_ORGANISME **organismes; // the parties, kept sorted
    METADADES_CAPA **metadades;   // the record that owns them (may point to null)
    const IDIOMES_METADADES *idiomes;
    int32_t bd_documental;
    uint8_t tipus_llista;
};

INT_PTR CALLBACK ProcDialegOrganismes(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
// 1 when a column cannot be inserted.
int PreparaLlistaOrganismes(HWND llista, uint32_t n, const DADES_ORGANISME *organismes, const int *amplades, int omple,
                            const char *titol);
void OmpleLlistaOrganismes(HWND llista, uint32_t n, const DADES_ORGANISME *organismes);
void OmpleLlistaOrganismesNomesREL4(HWND llista);
void DesaAmpladesColumnesOrganismes(HWND llista, int *amplades);
// The deep copy the dialog keeps for Cancel (1 on failure, after its message, with what was copied whole);
// a test may put another in its place to play a failure.
extern int (*CopiaSeguretatOrganismes)(const DADES_ORGANISME *origen, uint32_t n, DADES_ORGANISME **desti,
                                       uint32_t *n_desti);
