// File associations, the uninstall entry and the product key.
//
// The association table holds one row per extension that the product opens or reads (what program opens
// it, with which verbs, icon, ProgID and MIME type). The wizard shows it in a paged dialog, then writes the
// decisions into HKEY_CLASSES_ROOT, the user's Explorer choices, WIN.INI and the browsers' viewer lists;
// a value that is replaced is kept beside it under "Talvera.bak" and put back at uninstall. Every command
// written quotes the program path, so that a folder with blanks cannot run another program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

// One row of the association table. Texts are heap strings owned by the row (null where empty);
// AlliberaFilaExtensio frees them.
struct FILA_EXTENSIO {
    char *Extensio;       // without the dot, in the case written to the registry
    char *Descripcio;     // description of the class
    char *Programa;       // command of the program that opens the file
    char *ProgramaActual; // program registered now, when it is shown or kept
    uint32_t BitsUsuari;  // BITS_USUARI_*
    char *TextOpcions;    // options label of the dialog
    char *NomPrograma;    // display name of the program
    uint32_t EstatEnllac; // ESTAT_ENLLAC_*
    uint32_t OpcionsRegistre; // OPCIO_REGISTRE_*
    char *IdPrograma;     // ProgID
    char *FitxerIcona;    // file holding the icon; null = the program itself
    uint32_t IndexIcona;  // index of the icon; SENSE_ICONA = write none
    char *NomIcona;       // icon resource of the installer shown in the dialog
    char *TipusMIME;
    char *Arguments;      // put before the file in the open and print commands
    char *ProgramaEdicio; // program of the edit verb
    char *EtiquetaVerb2, *OrdreVerb2;
    char *EtiquetaVerb3, *OrdreVerb3;
};

#define N_FILES_EXTENSIONS 43
#define SENSE_ICONA 0xFFFFFFFFu

struct TAULA_EXTENSIONS {
    FILA_EXTENSIO Fila[N_FILES_EXTENSIONS];
    uint32_t NomesUsuariActual; // bit 0: register only the current user's Explorer choice
};

// BitsUsuari.
#define BITS_USUARI_TE_APLICACIO 0x1 // the user has an Explorer choice of his own
#define BITS_USUARI_TREU_APLICACIO 0x2 // remove that choice when registering
#define BITS_USUARI_MOSTRA_EXTENSIO 0x4 // write "AlwaysShowExt" on the class
#define BITS_USUARI_DESA_CLASSE 0x8 // keep the previous class in "Talvera.bak"

// EstatEnllac: two low bits, and exactly one of the three choices.
#define ESTAT_ENLLAC_RES_A_CONSERVAR 0x01
#define ESTAT_ENLLAC_SEMPRE 0x02
#define ESTAT_ENLLAC_ENLLACA 0x10
#define ESTAT_ENLLAC_CONSERVA 0x20
#define ESTAT_ENLLAC_NO_ENLLACA 0x40
#define ESTAT_ENLLAC_TRIES 0x70

// OpcionsRegistre.
#define OPCIO_REGISTRE_CLASSE 0x1
#define OPCIO_REGISTRE_EDITA 0x2
#define OPCIO_REGISTRE_IMPRIMEIX 0x4
#define OPCIO_REGISTRE_OBRE_AMB 0x8
#define OPCIO_REGISTRE_EDIT_FLAGS 0x100
#define OPCIO_REGISTRE_SENSE_TIPUS 0x1000
#define OPCIO_REGISTRE_BASE_MIME 0x2000

// Flags of EnllacaExtensions.
#define ENLLACA_PREGUNTA 0x1
#define ENLLACA_WIN32_COMPLET 0x2
#define ENLLACA_NOMES_OBRE_AMB 0x4
#define ENLLACA_NOMES_OBRE_AMB_2 0x8

// The association table and its dialog.
// 0 done; 1 after an internal-error box when the table does not hold its 43 rows.
int OmpleTaulaExtensions(TAULA_EXTENSIONS *taula, const char *nom_producte, const char *dir_programa,
                         const char *dir_configuracio, int win32_complet);
// Copies the texts into the zeroed row and works out its state; 0.
int OmpleFilaExtensio(FILA_EXTENSIO *fila, const char *extensio, const char *programa, const char *nom_programa,
                      const char *descripcio, uint32_t opcions, const char *ordre_verb2,
                      const char *etiqueta_verb2, const char *ordre_verb3, const char *etiqueta_verb3,
                      const char *id_programa, const char *fitxer_icona, uint32_t index_icona,
                      const char *nom_icona, const char *tipus_mime, const char *arguments,
                      const char *programa_edicio);
// The wizard's entry point: IDOK, IDCANCEL, or IDABORT after one box naming the key that could not be written.
int EnllacaExtensions(const char *nom_producte, const char *dir_programa, const char *dir_configuracio,
                      uint32_t flags);
// Procedure of the dialog "DialegEnllacExtensions"; its creation parameter is the TAULA_EXTENSIONS.
INT_PTR CALLBACK ProcDialegEnllacExtensions(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
// Shows the five row slots of a page starting at the given row.
void MostraPlanaExtensions(HWND dialeg, FILA_EXTENSIO *files, int primera_fila, int usuari_actual);
void MostraFilaExtensio(HWND dialeg, FILA_EXTENSIO *fila, int posicio, int usuari_actual);
void BuidaFilaExtensio(HWND dialeg, int posicio);

// Registering and removing associations.
int RegistraFilaExtensio(FILA_EXTENSIO *fila);
// 1 done, 0 failed. index_icona -1 writes no icon.
int RegistraExtensio(const char *extensio, const char *id_programa, const char *programa,
                     const char *nom_programa, const char *fitxer_icona, int32_t index_icona, uint32_t opcions,
                     const char *descripcio, const char *tipus_mime, const char *arguments,
                     const char *programa_edicio, uint32_t bits_usuari);
int AfegeixVerbExtensio(const char *extensio, const char *ordre, const char *etiqueta);
int EstableixAplicacioUsuari(const char *extensio, const char *programa, int conserva_antiga);
int TreuAplicacioUsuari(const char *extensio, int conserva_antiga);
int RestauraAplicacioUsuari(const char *extensio);
// Nonzero done (1 also when "iexplore.ini" cannot be written), 0 failed.
int RegistraVisorIExplore(const char *dir_programa, const char *descripcio, const char *extensio,
                          const char *tipus_mime);
// 0 done, 1 failed.
int RegistraVisorNetscape(const char *extensio, int registre, const char *tipus_mime);
int RegistraPropietatsOPC(const char *extensio);
// 1, or 0 when writing the previous class back failed.
int DesfesEnllacExtensio(const char *extensio, uint32_t opcions, const char *id_programa);
int DesfesEnllacosExtensions(void);
void AlliberaFilaExtensio(FILA_EXTENSIO *fila);

// The uninstall entry and the product key.
// 0 written; 1 after one box naming the key, when the entry could not be written whole.
int RegistraDesinstalacio(const char *nom_visible, const char *nom_clau, const char *dir_programa,
                          const char *nom_instalador, const char *versio);
// 0 removed or nothing to remove, 1 when the Uninstall key cannot be opened.
int EsborraDesinstalacio(const char *nom_clau);
// 1 when the machine has an uninstall entry of that name, else 0.
int ExisteixDesinstalacio(const char *nom_clau);
// The program folder the uninstall entry of that name runs its installer on (its "/DT=" switch): 0 with the
// folder, 1 (an empty text) when there is no such entry or it names no folder that fits.
int LlegeixCarpetaDesinstalacio(const char *nom_clau, char *carpeta, size_t mida);
// The folders above or beside the program folder that an installation made (its parents, the maps folder),
// kept in its uninstall entry so that the uninstall removes those, and only those, once they are empty.
// `registrades` says whether the entry keeps such a list at all (installations before it kept none).
std::vector<std::string> LlegeixCarpetesFetesInstalacio(const char *nom_clau, bool *registrades);
// 0 written; 1 after one box naming the key.
int EscriuCarpetesFetesInstalacio(const char *nom_clau, const std::vector<std::string> &carpetes);
// 1 when associations made by an earlier installation are recorded, else 0.
int ExisteixRegistreEnllacos(void);
// Nonzero while an installation re-registers associations an earlier one recorded: each value and key is
// then put back as it was before the run if the installation fails.
void DesfesValorsEnllacos(int desfes);
// Notes the values of a key (or that it is absent) so that a failed installation puts them back.
void AnotaEstatClau(HKEY arrel, const char *cami);
// Before a run that finds no associations recorded makes its own: a failed or killed run undoes them from
// their record.
void AnotaDesferEnllacosNous(void);
// The registration's steps are written ahead into the run's journal: a line of one (its type and its
// text) put back by the next run after a kill. 1 when it was such a line.
int DesfesPasDiariRegistre(char tipus, const char *linia);
// Around the undo of a run's registry changes: the hives are written once at the end; a write that fails
// (a full disk) makes one box naming the key or file and the cause, and 1 comes back.
void ComencaDesferRegistre(void);
int EscriuRegistreDesfet(void);
int EscriuClauSetup(const char *text);
// 0 when the product key exists (the buffer holds at least max_longitud + 1 bytes); 1 with an empty text
// when it does not.
int LlegeixClauSetup(char *text, size_t max_longitud);
